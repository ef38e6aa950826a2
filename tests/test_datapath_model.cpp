// The data path's own rules, on a processor programmed directly through the
// driver calls: which flow of a tunnel takes a frame, how the flows' rules,
// TPID modes and priorities rewrite it, the capture actions and the to-CPU
// map, learning, aging, rate limits, flooding and the uplink choice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "npd_sim.h"
#include "test_datapath_support.h"

namespace {

using namespace dp_test;
using npd_sim::Egress;

// Sets up the simulated processor with driver calls, puts frames in at a PON tunnel or an uplink
// and compares the egress records, in which drops appear with their reason. Upstream, the tunnel
// and the tags select a flow, and the flow's membership gives the VS VLAN; downstream, the outer
// tag gives the VS VLAN, and learned or static entries or the broadcast list give the flows.
// Reading the records empties them, so a check sees what has left since the one before. Aging and
// rate limits follow the simulated clock, which the tests move with advance_clock.
constexpr uint32_t kPonPhy = 2;
// The volt stands above the 12 bits of the VLAN: 1 * 4096 + 100 = 0x1064.
constexpr uint16_t kVs = 0x1064; // volt 1, VLAN 100

// The helpers build a service from the bottom up: tunnel, flow, VS VLAN, membership. They are void
// functions with ASSERT checks, so a failed call ends the helper and is reported, while the test
// that called it runs on.
class Model : public ::testing::Test {
protected:
    void SetUp() override { npd_sim::reset(); }

    static void gem(uint32_t tunnel, uint32_t pon = kPonPhy) {
        npd_gemport_map_t m{};
        m.mng_port = pon;
        m.tunnel = tunnel;
        m.level = 1;
        m.pair[0] = {pon, tunnel};
        npd_gemport_result_t r{};
        ASSERT_EQ(Npd_Api_Port_AddGemportMapping(&m, 0, &r), 0u);
    }
    // A flow on the tunnel with a port mapping of the given match.
    static void flow(uint32_t id, uint32_t tunnel, uint32_t type, uint16_t v1, uint16_t v2 = 0, uint32_t untag = 0,
                     bool range = false, uint32_t pon = kPonPhy) {
        npd_port_mapping_t m{};
        m.mng_port = pon;
        m.tunnel = tunnel;
        m.flow_type = type;
        m.vlan1 = v1;
        m.vlan2 = v2;
        m.untag = untag;
        // With both marks set, vlan1 and vlan2 are the ends of a range, such as 90 and 110.
        // Without them they are the VLANs of one or two tags.
        m.range_lo = m.range_hi = range ? 1 : 0;
        ASSERT_EQ(Npd_Api_Flow_AddPortMapping(id, 0, &m), 0u);
        npd_flow_record_t r{};
        r.mng_port = pon;
        r.tunnel = tunnel;
        // The flow needs both parts: the port mapping above selects it for a frame, and this
        // record makes the flow itself.
        r.valid = 1;
        ASSERT_EQ(Npd_Api_Flow_AddFlow(id, &r), 0u);
    }
    static void vsvlan(uint32_t vs = kVs) { ASSERT_EQ(Npd_Api_Vlan_AddVsVlan(vs), 0u); }
    // Two lists are kept: the membership ties the flow to the VS VLAN, and the broadcast list
    // names the flows that receive downstream floods. The two calls take the flow number at
    // different places.
    static void member(uint32_t id, uint32_t vs = kVs) {
        ASSERT_EQ(Npd_Api_Flow_AddFlowToVlan(0, vs, id), 0u);
        ASSERT_EQ(Npd_Api_Flow_AddFlowToVlanBcList(vs, id, 0), 0u);
    }
    static void rules(uint32_t id, npd_vlan_oper_t up, npd_vlan_oper_t dn) {
        ASSERT_EQ(Npd_Api_Flow_SetUpVlanOperRule(id, &up), 0u);
        ASSERT_EQ(Npd_Api_Flow_SetDnVlanOperRule(id, &dn), 0u);
    }
    // As the tests use them, direction 0 is upstream and 1 downstream, and 2 takes in both. Scope
    // 0 is the global rule and 1 the rule of one VS VLAN. The actions are 0 forward, 1 copy to the
    // CPU, 2 drop and 3 trap.
    static void capture(uint32_t ptype, uint32_t dir, uint32_t scope, uint32_t vs, uint32_t action) {
        npd_capture_t c{ptype, dir, scope, vs, action};
        ASSERT_EQ(Npd_Api_Pa_SetCapture(&c), 0u);
    }
    // A flow in VS VLAN kVs on tunnel 10 taking VLAN 100 as it is, and the uplink 52 up.
    static void plain_service(uint32_t id = 1) {
        gem(10);
        flow(id, 10, 0, 100);
        vsvlan();
        member(id);
        npd_sim::set_link(52, 1);
    }
    static void up(uint32_t tunnel, const Bytes &f) { npd_sim::inject_upstream(kPonPhy, tunnel, f.data(), f.size()); }
    static void down(const Bytes &f, uint32_t port = 52) { npd_sim::inject_downstream(port, f.data(), f.size()); }
    // Expects a single record and returns its flow, whatever became of the frame. With no record
    // it returns kNoFlow, so the caller's comparison fails without reading an empty list.
    static uint32_t flow_of_next() {
        const std::vector<Egress> out = npd_sim::take_egress();
        EXPECT_EQ(out.size(), 1u) << ::testing::PrintToString(out);
        return out.empty() ? npd_sim::kNoFlow : out[0].flowid;
    }
};

// ------------------------------------------------------------ classification

TEST_F(Model, TheMostSpecificMappingOfTheTunnelTakesTheFrame) {
    gem(10);
    flow(1, 10, 0, 0, 0, 1);          // untagged: also the tunnel's default flow
    flow(2, 10, 0, 100);              // outer VLAN 100
    flow(3, 10, 0, 90, 110, 0, true); // VLAN range 90-110
    flow(4, 10, 0, 95, 105, 0, true); // a narrower range
    flow(5, 10, 5, 300);              // double tag, inner 300, any outer
    flow(6, 10, 5, 300, 400);         // double tag 400 / 300
    flow(7, 10, 1, 0x8863);           // Ethernet type
    flow(8, 10, 0, 100);              // same match as flow 2, mapped later: it takes the frames
    struct Case {
        const char *what;
        Tags tags;
        uint16_t type;
        uint32_t flow;
    } cases[] = {
        {"both tags", {{400}, {300}}, kEthData, 6},
        {"inner tag under any outer", {{401}, {300}}, kEthData, 5},
        {"outer VLAN, inner not taken", {{100}, {301}}, kEthData, 8},
        {"outer VLAN", {{100}}, kEthData, 8},
        {"narrower range", {{97}}, kEthData, 4},
        {"wider range", {{91}}, kEthData, 3},
        {"Ethernet type of a tagged frame", {{7}}, 0x8863, 7},
        {"Ethernet type of an untagged frame", {}, 0x8863, 7},
        {"untagged", {}, kEthData, 1},
        {"tagged, nothing else: the default flow", {{7}}, kEthData, 1},
        {"an 802.1ad outer tag counts as a tag", {{400, 0x88A8}, {300}}, kEthData, 6},
    };
    for (const Case &c : cases) {
        up(10, eth(kServerMac, kOnuMac, c.tags, c.type, counting(46)));
        const std::vector<Egress> out = npd_sim::take_egress();
        ASSERT_EQ(out.size(), 1u) << c.what;
        // No VS VLAN anywhere: every frame stops there, with the flow it was taken by.
        EXPECT_EQ(out[0].reason, "no-vsvlan") << c.what;
        EXPECT_EQ(out[0].flowid, c.flow) << c.what;
        EXPECT_EQ(npd_sim::flow(c.flow)->counter[0], npd_sim::flow(c.flow)->counter[2]) << c.what;
    }
}

// The untagged flow and a flow of any frame are both the tunnel's default
// flow for a tagged frame nothing else takes: the one mapped last takes it,
// whatever their ids (a service added on the tunnel takes the traffic of the
// flows before it).  Untagged frames stay with the untagged flow.
TEST_F(Model, OfTheDefaultFlowsTheOneMappedLastTakesTaggedFrames) {
    struct Case {
        const char *what;
        uint32_t first, second; // mapped in this order
        bool first_untagged;    // the first is the untagged flow, the second the any flow
    } cases[] = {
        {"any flow mapped after the untagged flow, lower id", 9, 1, true},
        {"any flow mapped after the untagged flow, higher id", 1, 9, true},
        {"untagged flow mapped after the any flow, lower id", 9, 1, false},
        {"untagged flow mapped after the any flow, higher id", 1, 9, false},
    };
    for (const Case &c : cases) {
        npd_sim::reset();
        gem(10);
        flow(c.first, 10, 0, 0, 0, c.first_untagged ? 1 : 0);
        flow(c.second, 10, 0, 0, 0, c.first_untagged ? 0 : 1);
        const uint32_t untagged = c.first_untagged ? c.first : c.second;
        up(10, data_frame(kServerMac, kOnuMac, {{7}}));
        EXPECT_EQ(flow_of_next(), c.second) << c.what << ": tagged frame";
        up(10, data_frame(kServerMac, kOnuMac, {}));
        EXPECT_EQ(flow_of_next(), untagged) << c.what << ": untagged frame";
    }
}

TEST_F(Model, MappingChangesTakeEffectOnTheNextFrame) {
    plain_service();
    const Bytes f = data_frame(kServerMac, kOnuMac, {{100}});
    up(10, f);
    EXPECT_EQ(flow_of_next(), 1u);
    flow(2, 10, 5, 100, 0); // a more specific flow is not taken by a single tag
    flow(3, 10, 0, 100);    // the same match as flow 1, mapped later: it takes the frames
    up(10, f);
    // Flow 3 belongs to no VS VLAN, so its frame is not forwarded, but the record still names the
    // flow that took it.
    EXPECT_EQ(flow_of_next(), 3u);
    npd_port_mapping_t m = npd_sim::flow(3)->mapping;
    // Without its mapping flow 3 no longer takes frames, and flow 1 does so again, though it was
    // not touched.
    ASSERT_EQ(Npd_Api_Flow_DelPortMapping(3, 0, &m), 0u);
    up(10, f);
    EXPECT_EQ(flow_of_next(), 1u);
    ASSERT_EQ(Npd_Api_Flow_DelFlow(1), 0u);
    // Flow 2 wants two tags and flow 3 has no mapping any more, so with flow 1 gone nothing takes
    // VLAN 100.
    up(10, f);
    expect_egress({dropped("no-flow", kPonPhy, f, 10)});
}

// ------------------------------------------------------------ rewrite

TEST_F(Model, RulesTpidModesAndPrioritiesRewriteTheTags) {
    struct Case {
        const char *what;
        npd_vlan_oper_t rule;
        uint32_t tpid_outer, tpid_inner; // modes, 9 unset
        uint32_t src1, src2;             // priority sources
        uint8_t p0, p1;
        Tags in, out;
    } cases[] = {
        {"push one tag, mode 3",
         {0, 1, 300, 0},
         3,
         9,
         0,
         0,
         0,
         0,
         {{100, 0x8100, 6}},
         {{300, 0x88A8}, {100, 0x8100, 6}}},
        {"push copies the priority",
         {0, 1, 300, 0},
         9,
         9,
         1,
         0,
         0,
         0,
         {{100, 0x8100, 6}},
         {{300, 0x8100, 6}, {100, 0x8100, 6}}},
        {"replace with a set priority", {1, 1, 101, 0}, 1, 9, 4, 0, 3, 0, {{100}}, {{101, 0x9100, 3}}},
        {"one tag to two",
         {1, 2, 500, 101},
         2,
         0,
         4,
         1,
         5,
         0,
         {{100, 0x8100, 2}},
         {{500, 0x9200, 5}, {101, 0x8100, 2}}},
        {"two tags to one", {2, 1, 700, 0}, 9, 9, 0, 0, 0, 0, {{400}, {300}}, {{700}}},
        {"nothing to do", {0, 0, 0, 0}, 3, 3, 4, 4, 7, 7, {{100, 0x8100, 1}}, {{100, 0x8100, 1}}},
    };
    for (const Case &c : cases) {
        npd_sim::reset();
        plain_service();
        rules(1, c.rule, npd_vlan_oper_t{});
        if (c.tpid_outer != 9) {
            ASSERT_EQ(Npd_Api_Flow_SetUpFlowTpidMode(1, 0, c.tpid_outer), 0u);
        }
        if (c.tpid_inner != 9) {
            ASSERT_EQ(Npd_Api_Flow_SetUpFlowTpidMode(1, 1, c.tpid_inner), 0u);
        }
        npd_pri_policy_t pol{};
        pol.pri[0] = c.p0;
        pol.pri[1] = c.p1;
        pol.src1 = c.src1;
        pol.src2 = c.src2;
        ASSERT_EQ(Npd_Api_Flow_SetFlowPriPolicy(1, 0, &pol), 0u);
        Tags in = c.in;
        in[0].vid = 100; // the flow takes outer VLAN 100
        Bytes f = data_frame(kServerMac, kOnuMac, in);
        up(10, f);
        expect_egress({uplink(data_frame(kServerMac, kOnuMac, c.out))}, c.what);
    }
}

TEST_F(Model, ARuleThatStripsMoreTagsThanTheFrameHasDropsIt) {
    gem(10);
    flow(1, 10, 0, 0, 0, 1);
    vsvlan();
    member(1);
    // The flow takes untagged frames and the rule wants one tag off, so there is nothing to remove
    // and the frame is dropped as it came.
    rules(1, {1, 0, 0, 0}, {0, 0, 0, 0});
    npd_sim::set_link(52, 1);
    const Bytes f = data_frame(kServerMac, kOnuMac, {});
    up(10, f);
    expect_egress({dropped("vlan-rule", kPonPhy, f, 10)});
    // This counter holds the flow's upstream drops: the flow had already taken the frame when the
    // rule failed.
    EXPECT_EQ(npd_sim::flow(1)->counter[2], 1u);
}

TEST_F(Model, DownstreamTheDestinationFlowsRuleAndPriorityApply) {
    gem(10);
    flow(1, 10, 0, 100);
    // 1 * 4096 + 300 = 0x112C.
    const uint16_t vs = 0x112C; // volt 1, S-VLAN 300
    vsvlan(vs);
    member(1, vs);
    // The two rules mirror each other: VLAN 100 goes up as 300 with 100 inside, and both tags come
    // down as the single VLAN 100.
    rules(1, {1, 2, 300, 100}, {2, 1, 100, 0});
    npd_pri_policy_t pol{};
    pol.pri[0] = 4;
    pol.src1 = 4;
    ASSERT_EQ(Npd_Api_Flow_SetFlowPriPolicy(1, 1, &pol), 0u);
    npd_sim::set_link(52, 1);
    const Bytes f = data_frame(kServerMac, kOnuMac, {{100}});
    // Sent first so that kOnuMac is learned on flow 1 before the downstream frame looks for it.
    up(10, f);
    expect_egress({uplink(data_frame(kServerMac, kOnuMac, {{300}, {100}}))});
    down(data_frame(kOnuMac, kServerMac, {{300}, {100}}));
    // The new tag's priority 4 comes from the downstream policy, as the frame itself came with
    // priority 0.
    expect_egress({pon(kPonPhy, 10, data_frame(kOnuMac, kServerMac, {{100, 0x8100, 4}}))});
}

// ------------------------------------------------------------ captures

TEST_F(Model, CaptureActionsCopyDropOrTrapByTheMostSpecificRule) {
    plain_service();
    ASSERT_EQ(Npd_Api_Cputr_SetToCpuChannelID(56, 0, 1), 0u);
    ASSERT_EQ(Npd_Api_Cputr_SetToCpuChannelID(3, 0, 0), 0u);
    const Bytes arp = eth(kBroadcast, kOnuMac, {{100}}, 0x0806, arp_request(kOnuMac, 0x0A000002, 0x0A000001));
    const Bytes eapol = eth(kServerMac, kOnuMac, {{100}}, 0x888E, counting(46));
    // The kinds are in the order of the records: with a copy the CPU's comes before the one that
    // is forwarded. A rule of the VS VLAN with action 0 wins over a global trap, so it works as an
    // exception for that VLAN.
    struct Case {
        const char *what;
        std::vector<std::array<uint32_t, 5>> captures; // ptype, dir, scope, vs, action
        const Bytes *frame;
        std::vector<Egress::Kind> kinds;
    } cases[] = {
        {"no rule: forwarded", {}, &arp, {Egress::Uplink}},
        {"global trap", {{56, 0, 0, 0, 3}}, &arp, {Egress::Cpu}},
        {"copy", {{56, 2, 0, 0, 1}}, &arp, {Egress::Cpu, Egress::Uplink}},
        {"drop", {{56, 3, 0, 0, 2}}, &arp, {Egress::Drop}},
        {"the VS VLAN's rule before the global one", {{56, 0, 0, 0, 3}, {56, 0, 1, kVs, 0}}, &arp, {Egress::Uplink}},
        {"another VS VLAN's rule does not count", {{56, 0, 1, kVs + 1, 3}}, &arp, {Egress::Uplink}},
        {"the other direction does not count", {{56, 1, 0, 0, 3}}, &arp, {Egress::Uplink}},
        {"EAPOL", {{3, 0, 0, 0, 3}}, &eapol, {Egress::Cpu}},
    };
    for (const Case &c : cases) {
        // The reset removes the captures of the case before and the channels with them, so service
        // and channels are set up again.
        npd_sim::reset();
        plain_service();
        ASSERT_EQ(Npd_Api_Cputr_SetToCpuChannelID(56, 0, 1), 0u);
        ASSERT_EQ(Npd_Api_Cputr_SetToCpuChannelID(3, 0, 0), 0u);
        for (const auto &k : c.captures)
            capture(k[0], k[1], k[2], k[3], k[4]);
        up(10, *c.frame);
        const std::vector<Egress> out = npd_sim::take_egress();
        ASSERT_EQ(out.size(), c.kinds.size()) << c.what << ::testing::PrintToString(out);
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i].kind, c.kinds[i]) << c.what;
        if (out[0].kind == Egress::Cpu) {
            const uint32_t ptype = c.frame == &arp ? 56 : 3;
            EXPECT_EQ(out[0].ptype, ptype) << c.what;
            // In a CPU record the tunnel field holds the channel: ARP was given channel 1 and
            // EAPOL channel 0.
            EXPECT_EQ(out[0].tunnel, c.frame == &arp ? 1u : 0u) << c.what;
            // The record alone is not enough: the frame must also be waiting in that channel for
            // the host to read.
            EXPECT_EQ(npd_sim::rx_pending(out[0].tunnel), 1u) << c.what;
        }
        if (out[0].kind == Egress::Drop) {
            EXPECT_EQ(out[0].reason, "acl-drop");
        }
    }
}

TEST_F(Model, PacketTypesOfTheCaptureRules) {
    plain_service();
    const uint8_t card[6] = {0x00, 0x0e, 0x5e, 0x11, 0x22, 0x33};
    ASSERT_EQ(Npd_Api_Global_SetLocalMac(card), 0u);
    const Mac card_mac = {card[0], card[1], card[2], card[3], card[4], card[5]};
    // A PPPoE header of six bytes and the PPP protocol 0x0021, IPv4. The IP header follows at byte
    // 8, which is why its protocol field is at 8 + 9.
    Bytes pppoe_igmp = {0x11, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x21};
    const Bytes igmp_ip = ipv4_udp(0x0A000002, 0xE0000001, 0, 0, {});
    pppoe_igmp.insert(pppoe_igmp.end(), igmp_ip.begin(), igmp_ip.end());
    pppoe_igmp[8 + 9] = 2; // IP protocol IGMP
    Bytes igmp = igmp_ip;
    igmp[9] = 2;
    Bytes ospf = igmp_ip;
    ospf[9] = 89;
    Bytes icmp6(48, 0);
    // A bare IPv6 header of 40 bytes: the first byte holds version 6, and byte 6 names ICMPv6, 58,
    // as the next header. The message type is then byte 40, where 131 is a multicast listener
    // report and 135 a neighbour solicitation.
    icmp6[0] = 0x60;
    icmp6[6] = 58;
    Bytes mld = icmp6, nd = icmp6;
    mld[40] = 131;
    nd[40] = 135;
    const Mac ipv4_mc = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01}, ipv6_mc = {0x33, 0x33, 0, 0, 0, 1};
    const Mac ieee = {0x01, 0x80, 0xc2, 0x00, 0x00, 0x02};
    struct Case {
        const char *what;
        Bytes frame;
        uint32_t ptype;
    } cases[] = {
        {"MLD", eth(ipv6_mc, kOnuMac, {{100}}, 0x86DD, mld), 58},
        {"neighbour discovery", eth(ipv6_mc, kOnuMac, {{100}}, 0x86DD, nd), 18},
        {"ADP", eth(kServerMac, kOnuMac, {{100}}, 0x7800, counting(46)), 33},
        {"RIP", eth(kServerMac, kOnuMac, {{100}}, 0x0800, ipv4_udp(1, 2, 520, 520, {})), 12},
        {"EAPOL", eth(kServerMac, kOnuMac, {{100}}, 0x888E, counting(46)), 3},
        {"ring check", eth(kServerMac, kOnuMac, {{100}}, 0x8004, counting(46)), 2},
        {"IEEE reserved", eth(ieee, kOnuMac, {{100}}, kEthData, counting(46)), 9},
        {"IGMP", eth(ipv4_mc, kOnuMac, {{100}}, 0x0800, igmp), 57},
        {"IGMP in PPPoE", eth(kServerMac, kOnuMac, {{100}}, 0x8864, pppoe_igmp), 11},
        {"DHCP from a client", eth(kBroadcast, kOnuMac, {{100}}, 0x0800, dhcp_discover(kOnuMac)), 15},
        {"DHCP from a server", eth(kOnuMac, kServerMac, {{100}}, 0x0800, ipv4_udp(1, 2, 67, 68, {})), 16},
        {"PPPoE discovery", eth(kBroadcast, kOnuMac, {{100}}, 0x8863, counting(46)), 25},
        {"OSPF", eth(kServerMac, kOnuMac, {{100}}, 0x0800, ospf), 13},
        {"ARP", eth(kBroadcast, kOnuMac, {{100}}, 0x0806, arp_request(kOnuMac, 1, 2)), 56},
        {"the card's address", data_frame(card_mac, kOnuMac, {{100}}), 29},
        {"ARP to the card: ARP is tested first", eth(card_mac, kOnuMac, {{100}}, 0x0806, arp_request(kOnuMac, 1, 2)),
         56},
    };
    // Every type in the table is trapped, so a frame put under a wrong type from this list would
    // still reach the CPU and show up by its number.
    for (uint32_t t : {2u, 3u, 9u, 11u, 12u, 13u, 15u, 16u, 18u, 25u, 29u, 33u, 56u, 57u, 58u}) {
        capture(t, 2, 0, 0, 3);
        ASSERT_EQ(Npd_Api_Cputr_SetToCpuChannelID(t, 0, 1), 0u);
    }
    for (const Case &c : cases) {
        up(10, c.frame);
        const std::vector<Egress> out = npd_sim::take_egress();
        ASSERT_EQ(out.size(), 1u) << c.what << ::testing::PrintToString(out);
        EXPECT_EQ(out[0].kind, Egress::Cpu) << c.what;
        EXPECT_EQ(out[0].ptype, c.ptype) << c.what;
    }
    // From the uplink the type is reported 512 higher, on that type's channel.
    ASSERT_EQ(Npd_Api_Cputr_SetToCpuChannelID(568, 0, 0), 0u);
    // The capture for type 56 covers both directions, but the channel is looked up by the reported
    // type, 56 + 512 = 568. Type 56 uses channel 1 and 568 channel 0, so the tunnel of 0 below
    // shows which one was used.
    down(eth(kBroadcast, kServerMac, {{100}}, 0x0806, arp_request(kServerMac, 1, 2)));
    const std::vector<Egress> out = npd_sim::take_egress();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].ptype, 568u);
    EXPECT_EQ(out[0].tunnel, 0u);
    EXPECT_EQ(out[0].port, 52u);
}

TEST_F(Model, TrappedFramesNeedAChannelAndKeepToTheirRateLimit) {
    plain_service();
    // A trap without a channel has nowhere to put the frame: it is dropped and does not go on to
    // the uplink either.
    capture(56, 0, 0, 0, 3);
    const Bytes arp = eth(kBroadcast, kOnuMac, {{100}}, 0x0806, arp_request(kOnuMac, 1, 2));
    up(10, arp);
    expect_egress({dropped("cpu-channel-unmapped", kPonPhy, arp, 10)});
    ASSERT_EQ(Npd_Api_Cputr_SetToCpuChannelID(56, 0, 0), 0u);
    ASSERT_EQ(Npd_Api_Car_SetToCpuPtypeCarEnable(56, 1), 0u);
    ASSERT_EQ(Npd_Api_Car_SetToCpuPtypeCar(56, 2), 0u); // two a second
    // No time passes between the three, so the allowance of two is used up and the third is
    // dropped.
    for (int i = 0; i < 3; ++i)
        up(10, arp);
    expect_egress({cpu(kPonPhy, 0, arp), cpu(kPonPhy, 0, arp), dropped("cpu-rate-limit", kPonPhy, arp, 10)});
    // Half a second at two frames a second brings back one frame, so of the next two just the
    // first is taken.
    npd_sim::advance_clock(500);
    up(10, arp);
    up(10, arp);
    expect_egress({cpu(kPonPhy, 0, arp), dropped("cpu-rate-limit", kPonPhy, arp, 10)});
    // Two from the first burst and one from the second. Dropped frames never enter the queue.
    EXPECT_EQ(npd_sim::rx_pending(0), 3u);
    const npd_sim::Channel *ch = npd_sim::channel(0);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->queue.back().info.ptype, 56u);
    EXPECT_EQ(ch->queue.back().info.flowid, 1u);
    EXPECT_EQ(ch->queue.back().info.src_port, kPonPhy);
    EXPECT_EQ(ch->queue.back().info.gem_port, 10u);
}

// ------------------------------------------------------------ learning

TEST_F(Model, AnAddressThatMovesRaisesTheAlarmOrIsHeldByTheSourceFilter) {
    gem(10);
    gem(11);
    flow(1, 10, 0, 100);
    flow(2, 11, 0, 100);
    vsvlan();
    member(1);
    member(2);
    npd_sim::set_link(52, 1);
    ASSERT_EQ(Npd_Api_Security_SetMacSpfSwitch(1), 0u);
    const Bytes f = data_frame(kServerMac, kOnuMac, {{100}});
    up(10, f);
    // The same source address now comes from flow 2. The entry moves there, the frame is still
    // forwarded, and the alarm names the new flow.
    up(11, f);
    expect_egress({uplink(f), uplink(f)});
    EXPECT_EQ(npd_sim::mac_entry(kVs, kOnuMac.data())->flowid, 2u);
    npd_pfe_alarm_t a{};
    ASSERT_EQ(Npd_Api_Security_GetPfeAlarm(&a), 0u);
    EXPECT_EQ(0, std::memcmp(a.mac, kOnuMac.data(), 6));
    EXPECT_EQ(a.flowid, 2u);
    // From here on the address stays where it was last learned, on flow 2, and a frame that brings
    // it from flow 1 is dropped.
    ASSERT_EQ(Npd_Api_Vlan_SetL2SmacFilterEnable(kVs, 1), 0u);
    up(10, f);
    expect_egress({dropped("smac-filter", kPonPhy, f, 10)});
    EXPECT_EQ(npd_sim::mac_entry(kVs, kOnuMac.data())->flowid, 2u);
}

TEST_F(Model, LearningLimitsOfTheVoltAndTheMacModes) {
    plain_service();
    // Volt 1 may hold one address. The first source takes the place, and a frame from a second
    // source is dropped, not sent on without learning.
    ASSERT_EQ(Npd_Api_Global_SetVsMaxMacNum(1, 1), 0u);
    const Bytes a = data_frame(kServerMac, kOnuMac, {{100}});
    const Bytes b = data_frame(kServerMac, kOnuMac2, {{100}});
    up(10, a);
    up(10, b);
    expect_egress({uplink(a), dropped("mac-limit-volt", kPonPhy, b, 10)});
    // A VS VLAN whose upstream MAC mode is not 0 learns nothing and always goes up.
    ASSERT_EQ(Npd_Api_Vlan_SetVlanUpMacMode(kVs, 1), 0u);
    // The volt is still full, but as nothing is to be learned the limit no longer matters.
    up(10, b);
    expect_egress({uplink(b)});
    EXPECT_EQ(npd_sim::mac_entry(kVs, kOnuMac2.data()), nullptr);
}

TEST_F(Model, AgingFollowsTheModeAndTheTime) {
    // The age limit is 100 s. At 110 s the entry was last seen 60 s ago, so it stays if a frame
    // renews its age and is gone in mode 2, where the age counts from learning.
    struct Case {
        uint32_t mode;
        bool refreshed_stays; // seen again at 50 s, looked at 110 s after learning
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, true}};
    for (const Case &c : cases) {
        npd_sim::reset();
        plain_service();
        ASSERT_EQ(Npd_Api_Mac_SetAgeMode(c.mode), 0u);
        ASSERT_EQ(Npd_Api_Mac_SetAgeTime(1, 100), 0u);
        const Bytes f = data_frame(kServerMac, kOnuMac, {{100}});
        up(10, f);
        npd_sim::advance_clock(50000);
        up(10, f);
        npd_sim::advance_clock(60000);
        EXPECT_EQ(npd_sim::mac_entry(kVs, kOnuMac.data()) != nullptr, c.refreshed_stays) << c.mode;
        npd_sim::advance_clock(100000);
        // At 210 s the last frame is 160 s old, beyond the limit for the modes that age. Mode 0
        // keeps the entry.
        EXPECT_EQ(npd_sim::mac_entry(kVs, kOnuMac.data()) != nullptr, c.mode == 0) << c.mode;
    }
    // Aging switched off keeps everything.
    npd_sim::reset();
    plain_service();
    ASSERT_EQ(Npd_Api_Mac_SetAgeMode(1), 0u);
    ASSERT_EQ(Npd_Api_Mac_SetAgeTime(0, 0), 0u);
    up(10, data_frame(kServerMac, kOnuMac, {{100}}));
    npd_sim::advance_clock(1000000);
    EXPECT_NE(npd_sim::mac_entry(kVs, kOnuMac.data()), nullptr);
}

// ------------------------------------------------------------ rate limits

TEST_F(Model, AFlowsRateLimitDropsWhatItsBucketCannotHold) {
    plain_service();
    npd_car_t car{};
    car.cir = 8;   // 8 kbit/s: one byte a millisecond
    car.cbs = 100; // with ebs, 160 bytes of burst
    car.ebs = 60;
    ASSERT_EQ(Npd_Api_Car_SetFlowCarEnable(1, 0, 1), 0u);
    ASSERT_EQ(Npd_Api_Car_SetFlowCar(1, 0, &car), 0u);
    const Bytes f = data_frame(kServerMac, kOnuMac, {{100}}); // 64 bytes
    up(10, f);
    up(10, f);
    up(10, f);
    expect_egress({uplink(f), uplink(f), dropped("flow-rate-limit", kPonPhy, f, 10)});
    npd_sim::advance_clock(40);
    up(10, f);
    expect_egress({uplink(f)});
    ASSERT_EQ(Npd_Api_Car_SetFlowCarEnable(1, 0, 0), 0u);
    up(10, f);
    expect_egress({uplink(f)});
}

TEST_F(Model, UnknownPacketSuppressionLimitsFloodsFromTheUplink) {
    plain_service();
    ASSERT_EQ(Npd_Api_Car_SetUnKnownPktCarEnable(2, 1), 0u);
    ASSERT_EQ(Npd_Api_Car_SetUnKnownPktCar(2, 1), 0u); // broadcast: one a second
    const Bytes bc = data_frame(kBroadcast, kServerMac, {{100}});
    const Bytes uc = data_frame(kOnuMac2, kServerMac, {{100}});
    down(bc);
    down(bc);
    // The limit is kept by kind: an unknown unicast frame is still flooded after the broadcast
    // allowance has run out.
    down(uc);
    expect_egress({pon(kPonPhy, 10, bc), dropped("unknown-rate-limit", 52, bc), pon(kPonPhy, 10, uc)});
}

// ------------------------------------------------------------ flooding, uplinks, sends

TEST_F(Model, UnknownMulticastGoesToTheFloodFlowsOfTheBroadcastList) {
    plain_service();
    ASSERT_EQ(Npd_Api_Flow_McFlowInit(16368, 0, 4095, 2048), 0u);
    // A second tunnel, so that the record shows which flow the multicast frame was sent by: 10 for
    // the ordinary flow 1, 12 for the flood flow 2.
    gem(12);
    flow(2, 12, 0, 100);
    ASSERT_EQ(Npd_Api_Flow_SetSubIdx(2, 2048), 0u); // a flood flow: the multicast sub-index
    member(2);
    const Mac group = {0x01, 0x00, 0x5e, 0x0a, 0x0b, 0x0c};
    const Bytes f = data_frame(group, kServerMac, {{100}});
    down(f);
    expect_egress({pon(kPonPhy, 12, f)}, "flood flows only");
    // With this policy the group is treated like other floods and goes to both flows of the
    // broadcast list.
    ASSERT_EQ(Npd_Api_Vlan_SetUnKnownTrafficPolicy(kVs, 1, 1), 0u);
    down(f);
    expect_egress({pon(kPonPhy, 10, f), pon(kPonPhy, 12, f)}, "the whole list");
}

TEST_F(Model, DownstreamSCVlanModeForwardsByThePairsStaticEntry) {
    gem(10);
    gem(11);
    flow(1, 10, 0, 200);
    flow(2, 11, 0, 201);
    const uint16_t vs = 0x112C; // volt 1, S-VLAN 300
    vsvlan(vs);
    member(1, vs);
    member(2, vs);
    // From here the VS VLAN and the inner VLAN decide, not the destination address: both frames
    // below are for kOnuMac and differ just in the inner tag.
    ASSERT_EQ(Npd_Api_Vlan_SetVlanDnMacMode(vs, 1), 0u);
    npd_scvlan_mac_t e{};
    e.phy_port = kPonPhy;
    e.flowid = 2;
    // The pair of S-VLAN 300 and inner VLAN 201 leads to flow 2, and so to tunnel 11. No rule is
    // set on the flows, so both tags stay on.
    ASSERT_EQ(Npd_Api_Mac_AddMacBySCVlan(vs, 201, &e), 0u);
    const Bytes to201 = data_frame(kOnuMac, kServerMac, {{300}, {201}});
    const Bytes to202 = data_frame(kOnuMac, kServerMac, {{300}, {202}});
    down(to201);
    expect_egress({pon(kPonPhy, 11, to201)});
    down(to202);
    // Without an entry for 202 the frame goes to both members, although neither flow was mapped
    // for that VLAN.
    expect_egress({pon(kPonPhy, 10, to202), pon(kPonPhy, 11, to202)}, "no entry: flooded");
}

TEST_F(Model, TheUplinkIsChosenBySwitchModeAndAggregation) {
    plain_service();
    npd_sim::set_link(48, 1);
    const Bytes even = data_frame(kServerMac, kOnuMac, {{100}});
    Mac odd_src = kOnuMac;
    // One changed bit in the source address is enough to move the frame to the other uplink.
    odd_src[5] ^= 1;
    const Bytes odd = data_frame(kServerMac, odd_src, {{100}});
    npd_agg_group_t both{};
    both.member_num = 4;
    // 53 and 49 are members without a link, so just 52 and 48 can be chosen.
    const uint32_t members[4] = {52, 53, 48, 49};
    for (int i = 0; i < 4; ++i) {
        both.member[i].phy_port = members[i];
        both.member_en[i] = 1;
    }
    ASSERT_EQ(Npd_Api_Port_SetInnerAggGroup(&both), 0u);
    up(10, even);
    up(10, odd);
    expect_egress({uplink(even, 52), uplink(odd, 48)}, "aggregated: by the addresses");
    npd_sim::set_link(48, 0);
    up(10, odd);
    expect_egress({uplink(odd, 52)}, "the other member when one has no link");
    npd_sim::set_link(48, 1);
    // The single uplink comes before the aggregation group, which is still set: the even frame
    // used 52 before and now leaves by 48.
    ASSERT_EQ(Npd_Api_Port_SetSwitchMode(1, 48), 0u);
    up(10, even);
    expect_egress({uplink(even, 48)}, "single uplink 48");
    ASSERT_EQ(Npd_Api_Port_SetSwitchMode(1, 55), 0u);
    up(10, odd);
    expect_egress({uplink(odd, 52)}, "single uplink 52");
    // The single uplink has no substitute: 48 still has its link, but the frame is dropped. The
    // record names the uplink that was chosen and not the PON port the frame came in by.
    ASSERT_EQ(Npd_Api_Port_SetPortEnable(52, 0), 0u);
    up(10, odd);
    expect_egress({dropped("uplink-down", 52, odd)});
}

TEST_F(Model, TheDriversSendsLeaveAsGiven) {
    plain_service();
    npd_sim::set_link(48, 1);
    const Bytes f = data_frame(kOnuMac, kServerMac, {{100}});
    // The fields used are the mode, the flow, the physical port in fourth place, the tunnel after
    // it, and the broadcast mark in seventh. A send to PON port 5 by port number has no tunnel of
    // its own and leaves on 4095.
    struct Case {
        npd_send_param_t p;
        Out out;
    } cases[] = {
        {{NPD_SEND_BY_FLOW, 1, 0, 0, 0, 0, 0, {}}, pon(kPonPhy, 10, f)},
        {{NPD_SEND_TO_PORT, 0, 0, 48, 0, 0, 0, {}}, uplink(f, 48)},
        {{NPD_SEND_TO_PORT, 0, 0, 5, 0, 0, 0, {}}, pon(5, 4095, f)},
        {{NPD_SEND_TO_PORT, 0, 0, 60, 0, 0, 0, {}}, dropped("bad-port", 60, f)},
        {{NPD_SEND_TO_GEM, 0, 0, 7, 4094, 0, 1, {}}, pon(7, 4094, f)},
    };
    for (const Case &c : cases) {
        uint32_t len = static_cast<uint32_t>(f.size());
        // The call returns 0 for port 60 as well, and the bad port shows just as a dropped record.
        ASSERT_EQ(Npd_Api_Cputr_SendPkt(0, &c.p, f.data(), &len), 0u);
        expect_egress({c.out}, "mode " + std::to_string(c.p.mode));
    }
    // Just the send by flow counts for flow 1: one downstream frame here, and its bytes in the
    // counter below.
    EXPECT_EQ(npd_sim::flow(1)->counter[1], 1u);
    EXPECT_EQ(npd_sim::flow(1)->counter[5], f.size());
}

// ------------------------------------------------------------ input

TEST_F(Model, BadInputIsDroppedWithItsReasonAndChangesNothing) {
    plain_service();
    const Bytes f = data_frame(kServerMac, kOnuMac, {{100}});
    npd_sim::inject_upstream(kPonPhy, 10, nullptr, 64);
    npd_sim::inject_upstream(kPonPhy, 10, f.data(), 0);
    // The values lie just outside the ranges: PON ports end at 15, tunnels at 4095, and 51 is not
    // an uplink.
    npd_sim::inject_upstream(16, 10, f.data(), f.size());
    npd_sim::inject_upstream(kPonPhy, 4096, f.data(), f.size());
    npd_sim::inject_downstream(51, f.data(), f.size());
    npd_sim::inject_downstream(52, nullptr, 100);
    ASSERT_EQ(Npd_Api_Port_SetFrameMax(kPonPhy, 64), 0u);
    // The second tag makes the frame 68 bytes, above the limit of 64 set for the port.
    const Bytes big = data_frame(kServerMac, kOnuMac, {{100}, {7}});
    npd_sim::inject_upstream(kPonPhy, 10, big.data(), big.size());
    ASSERT_EQ(Npd_Api_Port_SetPortEnable(kPonPhy, 0), 0u);
    npd_sim::inject_upstream(kPonPhy, 10, f.data(), f.size());
    expect_egress({dropped("bad-frame", kPonPhy, {}, 10), dropped("bad-frame", kPonPhy, {}, 10),
                   dropped("bad-port", 16, f, 10), dropped("bad-port", kPonPhy, f, 4096), dropped("bad-port", 51, f),
                   dropped("bad-frame", 52, {}), dropped("oversize", kPonPhy, big, 10),
                   dropped("port-disabled", kPonPhy, f, 10)});
    // The frames were refused before any learning or choice of a flow, so neither the MAC table
    // nor the flow's counter has changed.
    EXPECT_EQ(npd_sim::mac_count(), 0u);
    EXPECT_EQ(npd_sim::flow(1)->counter[0], 0u);
    // Two from the PON side, the null frame and the empty one, and one from the uplink.
    EXPECT_EQ(npd_sim::drop_counts().at("bad-frame"), 3u);
}

// The egress notification is made with the lock released: a reader may take the records at once.
std::vector<size_t> g_egress_seen;
// Takes the records away during the notice and notes how many there were, so one notice for one
// frame gives a 1.
void take_on_notice() { g_egress_seen.push_back(npd_sim::take_egress().size()); }

TEST_F(Model, TheEgressReaderIsToldOfEachFrameThatLeft) {
    plain_service();
    npd_sim::set_egress_notify(take_on_notice);
    const Bytes f = data_frame(kServerMac, kOnuMac, {{100}});
    up(10, f);
    up(999, f); // dropped: a record too
    npd_send_param_t p{NPD_SEND_BY_FLOW, 1, 0, 0, 0, 0, 0, {}};
    uint32_t len = static_cast<uint32_t>(f.size());
    ASSERT_EQ(Npd_Api_Cputr_SendPkt(0, &p, f.data(), &len), 0u);
    p.flowid = 2; // refused: nothing left
    ASSERT_EQ(Npd_Api_Cputr_SendPkt(0, &p, f.data(), &len), npd_sim::kErrNotFound);
    ASSERT_EQ(Npd_Api_Vlan_AddVsVlan(kVs + 1), 0u); // other calls tell nothing
    // The notice is switched off before the last frame, so nobody takes its record and it is still
    // pending at the end.
    npd_sim::set_egress_notify(nullptr);
    up(10, f);
    // Three notices: the forwarded frame, the dropped one and the accepted send. The refused send
    // and the VLAN call add no entry.
    EXPECT_EQ(g_egress_seen, (std::vector<size_t>{1, 1, 1}));
    EXPECT_EQ(npd_sim::egress_pending(), 1u);
}

// The queue stops growing at kEgressKeep records, five fewer than were sent, but the flow's
// counter has counted each frame.
TEST_F(Model, TheEgressQueueKeepsTheNewestFrames) {
    plain_service();
    const Bytes f = data_frame(kServerMac, kOnuMac, {{100}});
    for (uint32_t i = 0; i < npd_sim::kEgressKeep + 5; ++i)
        up(10, f);
    EXPECT_EQ(npd_sim::egress_pending(), npd_sim::kEgressKeep);
    EXPECT_EQ(npd_sim::take_egress().size(), npd_sim::kEgressKeep);
    EXPECT_EQ(npd_sim::egress_pending(), 0u);
    EXPECT_EQ(npd_sim::flow(1)->counter[0], npd_sim::kEgressKeep + 5);
}

} // namespace
