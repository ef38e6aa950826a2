// Objects of the simulated network processor: creation, change, deletion and
// refusal, seen through the driver calls and the query interface.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "npd_api.h"
#include "npd_sim.h"

#if NPD_SIM_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

namespace {

using namespace npd_sim;

// Drives a simulated network processor through its driver calls and checks the outcome from two
// sides: the return code (0 for success, a kErr code for refusal) and the simulator's own query
// functions, which expose the stored objects. The simulator state is global, so the fixture resets
// it before and after each test and no test may rely on what another one built. Small helpers fill
// zeroed argument structures that agree with one another, and a longer one runs the full set-up of
// a flow for the tests that need it. Many checks come in pairs: a call is refused, then a query
// shows that the stored value is still the earlier one. Others repeat a call, to fix which
// operations tolerate repetition and which report a missing object.
class NpdSim : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
};

// The dump without the call counters: what the calls built.
std::string model_json() {
#if NPD_SIM_HAVE_JSON
    nlohmann::json j = nlohmann::json::parse(dump_json(-1));
    // The counters advance even on refused calls, so leaving them in would make two dumps of the
    // same model differ.
    j.erase("calls");
    return j.dump();
#else
    // Without the JSON library the fingerprint is just three counts, so it tells apart only states
    // that differ in the number of flows, VS VLANs or MAC entries.
    return std::to_string(flow_count()) + "/" + std::to_string(vsvlan_count()) + "/" + std::to_string(mac_count());
#endif
}

// Builds a level-1 mapping, where the management port and tunnel must equal pair[0]; a level-1 map
// whose pair differs is refused with kErrParam, as the GEM mapping test shows.
npd_gemport_map_t gem_map(uint32_t pon, uint32_t tunnel) {
    npd_gemport_map_t m{};
    m.mng_port = pon;
    m.tunnel = tunnel;
    m.level = 1;
    m.pair[0] = {pon, tunnel};
    return m;
}

// An untagged mapping carries vlan1 0 whatever VLAN is passed, so port_map(20, 4093, 0, 1) and
// port_map(20, 4093, 100, 1) build the same structure.
npd_port_mapping_t port_map(uint32_t port, uint32_t tunnel, uint16_t vlan, uint32_t untag = 0) {
    npd_port_mapping_t m{};
    m.mng_port = port;
    m.tunnel = tunnel;
    m.vlan1 = untag ? 0 : vlan;
    m.untag = untag;
    return m;
}

// Copies the classification fields from the port mapping, so that the flow and its mapping
// describe the same traffic. The record must have valid set, because flow creation refuses valid 0
// with kErrParam.
npd_flow_record_t flow_rec(const npd_port_mapping_t &m) {
    npd_flow_record_t r{};
    r.mng_port = m.mng_port;
    r.tunnel = m.tunnel;
    r.flow_type = m.flow_type;
    r.vlan1 = m.vlan1;
    r.vlan2 = m.vlan2;
    r.valid = 1;
    r.untag = m.untag;
    return r;
}

// The caller's array must hold six readable bytes; they are copied, so the key does not depend on
// the array afterwards.
npd_mc_key_t mc_key_of(uint16_t vs, const uint8_t mac[6]) {
    npd_mc_key_t k{};
    k.vsvlan = vs;
    memcpy(k.mac, mac, 6);
    return k;
}

// The tunnel and flow set-up of the library's flow creation, in its order:
// GEM mapping, link port, sub-index, egress encapsulation, port mapping, flow,
// MAC limit; then VS VLAN creation and attachment.
void provision(uint32_t pon, uint32_t tunnel, uint32_t flowid, uint16_t vlan, uint32_t vs) {
    // A failing ASSERT returns only from this helper, which is why it must be void. The calling
    // test carries on with a partly built flow, and its own checks then fail as well.
    npd_gemport_map_t g = gem_map(pon, tunnel);
    npd_gemport_result_t res{};
    ASSERT_EQ(0u, Npd_Api_Port_AddGemportMapping(&g, 0, &res));
    ASSERT_EQ(0u, Npd_Api_Port_AddLinkPort(pon, tunnel));
    // This call and the encapsulation below return kErrNotFound for a tunnel without a GEM
    // mapping, so the mapping has to come first.
    ASSERT_EQ(0u, Npd_Api_Port_SetSubIdx(pon, tunnel, 5));
    npd_egress_encap_t enc{5, static_cast<uint16_t>(tunnel), 0};
    ASSERT_EQ(0u, Npd_Api_Port_SetEgressEncap(pon, tunnel, &enc));
    npd_port_mapping_t m = port_map(pon, tunnel, vlan);
    // The port mapping may come before the flow, as here, or after it, as in the creation refusal
    // test; both orders are accepted.
    ASSERT_EQ(0u, Npd_Api_Flow_AddPortMapping(flowid, 0, &m));
    npd_flow_record_t r = flow_rec(m);
    ASSERT_EQ(0u, Npd_Api_Flow_AddFlow(flowid, &r));
    ASSERT_EQ(0u, Npd_Api_Flow_SetFlowMaxMacNum(flowid, 32000));
    ASSERT_EQ(0u, Npd_Api_Vlan_AddVsVlan(vs));
    ASSERT_EQ(0u, Npd_Api_Vlan_SetVlanDnMacMode(vs, 0));
    ASSERT_EQ(0u, Npd_Api_Vlan_SetVlanUpMacMode(vs, 0));
    // Attachment needs both objects: an absent flow and an absent VS VLAN each give kErrNotFound,
    // so it comes after both creations.
    ASSERT_EQ(0u, Npd_Api_Flow_AddFlowToVlan(0, vs, flowid));
    // The broadcast list is kept apart from the member set, so being a member does not replace
    // this call.
    ASSERT_EQ(0u, Npd_Api_Flow_AddFlowToVlanBcList(vs, flowid, 0));
}

TEST_F(NpdSim, FlowProvisioningAndTeardownAsTheLibraryOrdersThem) {
    provision(3, 200, 100, 100, 0x1064);
    const Flow *f = flow(100);
    // The pointer is read again after the setters further down, so the test relies on it showing
    // live state and not a snapshot. It is not used once the flow has been deleted.
    ASSERT_NE(nullptr, f);
    EXPECT_TRUE(f->exists);
    EXPECT_TRUE(f->mapped);
    EXPECT_EQ(32000u, f->max_mac);
    EXPECT_EQ(1u, f->vsvlans.count(0x1064));
    EXPECT_EQ(1u, vsvlan(0x1064)->members.count(100));
    EXPECT_EQ(1u, vsvlan(0x1064)->bc_members.count(100));
    EXPECT_EQ(std::vector<uint16_t>{100}, flows_on_tunnel(3, 200));
    ASSERT_NE(nullptr, gem_mapping(3, 200));
    // The two fives come from different calls: this one from the tunnel's sub-index, the next from
    // the first field of the egress encapsulation.
    EXPECT_EQ(5u, tunnel(3, 200)->sqid);
    EXPECT_EQ(5u, tunnel(3, 200)->encap.onu);

    // Rules, policies and limits of a provisioned flow.
    npd_vlan_oper_t up{1, 2, 300, 100}, dn{2, 1, 100, 0};
    EXPECT_EQ(0u, Npd_Api_Flow_SetUpVlanOperRule(100, &up));
    EXPECT_EQ(0u, Npd_Api_Flow_SetDnVlanOperRule(100, &dn));
    npd_vlan_oper_t rd{};
    EXPECT_EQ(0u, Npd_Api_Flow_GetUpVlanOperRule(100, &rd));
    EXPECT_EQ(0, memcmp(&up, &rd, sizeof rd));
    // rd still holds the up rule here, so the comparison that follows passes only if this call
    // overwrites it with the down rule.
    EXPECT_EQ(0u, Npd_Api_Flow_GetDnVlanOperRule(100, &rd));
    EXPECT_EQ(0, memcmp(&dn, &rd, sizeof rd));
    npd_pri_policy_t pol{{5, 0, 0}, 0, 8, 4, 1, 0};
    EXPECT_EQ(0u, Npd_Api_Flow_SetFlowPriPolicy(100, 1, &pol));
    npd_pri_policy_t prd{};
    EXPECT_EQ(0u, Npd_Api_Flow_GetFlowPriPolicy(100, 1, &prd));
    EXPECT_EQ(0, memcmp(&pol, &prd, sizeof prd));
    EXPECT_EQ(0u, Npd_Api_Flow_GetFlowPriPolicy(100, 0, &prd)); // never set: zero policy
    EXPECT_EQ(0u, prd.mode);
    EXPECT_EQ(0u, Npd_Api_Flow_SetUpFlowTpidMode(100, 0, 3));
    EXPECT_EQ(0u, Npd_Api_Flow_SetSubIdx(100, 260));
    // The first argument is a sub-index, not a flow as in the call above. The pair therefore lands
    // in the shared QoS table and is read back through qos(), not through the flow.
    EXPECT_EQ(0u, Npd_Api_Flow_SetSqID(260, 260));
    EXPECT_EQ(0u, Npd_Api_Car_SetFlowCarEnable(100, 0, 1));
    npd_car_t car{1000, 2000, 3000, 4000, 0};
    EXPECT_EQ(0u, Npd_Api_Car_SetFlowCar(100, 0, &car));
    EXPECT_EQ(0u, Npd_Api_Flow_SetUpFlowFwdMode(100, 1));
    // Index 0 in these arrays is the second argument of the CAR and TPID calls above. The pir of
    // 2000 is the second value of the car initialiser.
    EXPECT_TRUE(f->car_enable[0]);
    EXPECT_EQ(2000u, f->car[0].pir);
    EXPECT_EQ(3u, f->tpid_mode[0]);
    EXPECT_EQ(260u, f->sub_idx);
    EXPECT_EQ(260u, qos().sub_idx_sq.at(260));

    // Teardown: detach, flush, delete the flow, switch binding off on the
    // deleted flow, remove its port mapping, then the tunnel.
    npd_flow_key_t key{0, 100};
    // No address was learned in this test; flushing a flow without entries still returns 0.
    EXPECT_EQ(0u, Npd_Api_Mac_DelDynamicMacByFlowID(&key));
    EXPECT_EQ(0u, Npd_Api_Flow_DelFlowFromVlan(0x1064, 100, 0));
    EXPECT_EQ(0u, Npd_Api_Flow_DelFlow(100));
    // Switching off is accepted although flow 100 has just been deleted, whereas switching on for
    // an absent flow is refused with kErrNotFound. Only this asymmetry lets the teardown delete
    // the flow first.
    EXPECT_EQ(0u, Npd_Api_Security_SetIPBindSwitch(key, 0, 0));
    EXPECT_EQ(0u, Npd_Api_Security_SetIPBindSwitch(key, 1, 0));
    // Removal compares the mapping with the stored one, and a different tunnel gives kErrNotFound,
    // so the structure is rebuilt with the values used in provisioning.
    npd_port_mapping_t del = port_map(3, 200, 100);
    EXPECT_EQ(0u, Npd_Api_Flow_DelPortMapping(100, 0, &del));
    // The lookup is made only now, when both the flow and its port mapping are gone.
    EXPECT_EQ(nullptr, flow(100));
    EXPECT_EQ(0u, Npd_Api_Port_DelLinkPort(3, 200));
    npd_gemport_map_t g = gem_map(3, 200);
    npd_gemport_result_t res{};
    EXPECT_EQ(0u, Npd_Api_Port_DelGemportMapping(&g, 0, &res));
    // The tunnel lookup yields null once the link port and the GEM mapping, added separately, have
    // both been removed.
    EXPECT_EQ(nullptr, tunnel(3, 200));
    EXPECT_TRUE(vsvlan(0x1064)->members.empty());
    EXPECT_EQ(0u, Npd_Api_Mac_DelDynamicMacByVlan(0x1064));
    EXPECT_EQ(0u, Npd_Api_Vlan_DelVsVlan(0x1064));
    EXPECT_EQ(nullptr, vsvlan(0x1064));
}

// Every call that names a flow refuses an absent flow with 0x701, an id out
// of range with 0x703, and changes nothing.
TEST_F(NpdSim, CallsOnAbsentOrOutOfRangeFlowsAreRefused) {
    // VS VLAN 10 exists so that the membership cases below can fail only because of the flow; an
    // absent VS VLAN would return the same kErrNotFound.
    ASSERT_EQ(0u, Npd_Api_Vlan_AddVsVlan(10));
    npd_vlan_oper_t rule{};
    npd_pri_policy_t pol{};
    npd_car_t car{};
    npd_flow_info_t info{};
    npd_flow_stat_t stat{};
    // The second value must not be 0 here: such a binding is refused with kErrParam, which could
    // hide the kErrNotFound expected for the absent flow.
    npd_ipv4_bind_t bind{0x0A000001, 32};
    uint32_t word = 0;
    struct Case {
        const char *name;
        // Each call is reduced to a function of the flow id alone, so that one loop can run it
        // with an absent id and with an out-of-range id. Some lambdas capture the locals above by
        // reference, so those must outlive the loop.
        std::function<uint32_t(uint32_t)> call;
    } cases[] = {
        {"DelFlow", [](uint32_t id) { return Npd_Api_Flow_DelFlow(id); }},
        {"SetFlowMaxMacNum", [](uint32_t id) { return Npd_Api_Flow_SetFlowMaxMacNum(id, 10); }},
        {"SetUpVlanOperRule", [&](uint32_t id) { return Npd_Api_Flow_SetUpVlanOperRule(id, &rule); }},
        {"SetDnVlanOperRule", [&](uint32_t id) { return Npd_Api_Flow_SetDnVlanOperRule(id, &rule); }},
        {"GetUpVlanOperRule", [&](uint32_t id) { return Npd_Api_Flow_GetUpVlanOperRule(id, &rule); }},
        {"GetDnVlanOperRule", [&](uint32_t id) { return Npd_Api_Flow_GetDnVlanOperRule(id, &rule); }},
        {"SetFlowPriPolicy", [&](uint32_t id) { return Npd_Api_Flow_SetFlowPriPolicy(id, 0, &pol); }},
        {"GetFlowPriPolicy", [&](uint32_t id) { return Npd_Api_Flow_GetFlowPriPolicy(id, 1, &pol); }},
        {"SetUpFlowTpidMode", [](uint32_t id) { return Npd_Api_Flow_SetUpFlowTpidMode(id, 1, 0); }},
        {"SetSubIdx", [](uint32_t id) { return Npd_Api_Flow_SetSubIdx(id, 1); }},
        {"AddFlowToVlan", [](uint32_t id) { return Npd_Api_Flow_AddFlowToVlan(0, 10, id); }},
        {"AddFlowToVlanBcList", [](uint32_t id) { return Npd_Api_Flow_AddFlowToVlanBcList(10, id, 0); }},
        {"DelFlowFromVlan", [](uint32_t id) { return Npd_Api_Flow_DelFlowFromVlan(10, id, 0); }},
        {"GetFlowInfo", [&](uint32_t id) { return Npd_Api_Flow_GetFlowInfo(id, &info); }},
        {"SetMcGemPort", [](uint32_t id) { return Npd_Api_Flow_SetMcGemPort(id, 4095); }},
        {"SetUpFlowFwdMode", [](uint32_t id) { return Npd_Api_Flow_SetUpFlowFwdMode(id, 1); }},
        {"SetFlowCarEnable", [](uint32_t id) { return Npd_Api_Car_SetFlowCarEnable(id, 0, 1); }},
        {"SetFlowCar", [&](uint32_t id) { return Npd_Api_Car_SetFlowCar(id, 1, &car); }},
        {"SetIPBindSwitch on",
         [](uint32_t id) {
             return Npd_Api_Security_SetIPBindSwitch({0, id}, 0, 1);
         }},
        {"GetIPBindSwitch",
         [&](uint32_t id) {
             return Npd_Api_Security_GetIPBindSwitch({0, id}, 0, &word);
         }},
        {"AddIPv4Bind",
         [&](uint32_t id) {
             return Npd_Api_Security_AddIPv4Bind({0, id}, &bind);
         }},
        {"DelIPv4Bind",
         [&](uint32_t id) {
             return Npd_Api_Security_DelIPv4Bind({0, id}, &bind);
         }},
        {"GetFlowStat", [&](uint32_t id) { return Npd_Api_Stat_GetFlowStat(id, &stat); }},
        {"ClearFlowStat", [](uint32_t id) { return Npd_Api_Stat_ClearFlowStat(id); }},
    };
    // Taken after VS VLAN 10 is created, so the only thing that could alter the fingerprint is a
    // refused call that changed something.
    const std::string before = model_json();
    for (const Case &c : cases) {
        // Id 77 is within range but was never created, while kFlowNum is the first id past the
        // range, hence the two different codes.
        EXPECT_EQ(kErrNotFound, c.call(77)) << c.name;
        EXPECT_EQ(kErrParam, c.call(kFlowNum)) << c.name;
    }
    EXPECT_EQ(nullptr, flow(77));
    EXPECT_TRUE(vsvlan(10)->members.empty());
    EXPECT_EQ(before, model_json()); // only the call counters moved
}

TEST_F(NpdSim, FlowCreationRefusalsKeepTheFirstFlow) {
    npd_port_mapping_t m = port_map(1, 10, 100);
    npd_flow_record_t r = flow_rec(m);
    ASSERT_EQ(0u, Npd_Api_Flow_AddFlow(5, &r));
    // Only the VLAN differs, 200 instead of 100, so the stored record shows whether the refused
    // call overwrote it.
    npd_flow_record_t other = r;
    other.vlan1 = 200;
    EXPECT_EQ(kErrExists, Npd_Api_Flow_AddFlow(5, &other));
    EXPECT_EQ(100u, flow(5)->record.vlan1);
    // A copy of the accepted record with one field changed, used under the free id 6, so neither a
    // duplicate id nor another field can cause the refusal.
    npd_flow_record_t invalid = r;
    invalid.valid = 0;
    EXPECT_EQ(kErrParam, Npd_Api_Flow_AddFlow(6, &invalid));
    EXPECT_EQ(kErrNull, Npd_Api_Flow_AddFlow(6, nullptr));
    EXPECT_EQ(nullptr, flow(6));

    // One port mapping per flow: the same again is accepted, another is not.
    EXPECT_EQ(0u, Npd_Api_Flow_AddPortMapping(5, 0, &m));
    EXPECT_EQ(0u, Npd_Api_Flow_AddPortMapping(5, 0, &m));
    // Same port and VLAN as m, with tunnel 11 instead of 10: the tunnel alone makes it another
    // mapping, both when adding and when deleting.
    npd_port_mapping_t m2 = port_map(1, 11, 100);
    EXPECT_EQ(kErrExists, Npd_Api_Flow_AddPortMapping(5, 0, &m2));
    EXPECT_EQ(10u, flow(5)->mapping.tunnel);
    EXPECT_EQ(kErrNotFound, Npd_Api_Flow_DelPortMapping(5, 0, &m2)); // other tunnel
    EXPECT_EQ(kErrParam, Npd_Api_Flow_AddPortMapping(5, 1, &m));     // unit 1
    // Two accepted adds and the refused calls leave flow 5 listed once on its tunnel.
    EXPECT_EQ(std::vector<uint16_t>{5}, flows_on_tunnel(1, 10));

    // A rule with three tags is refused and the previous rule stays.
    npd_vlan_oper_t ok{0, 1, 100, 0}, bad{0, 3, 100, 0};
    ASSERT_EQ(0u, Npd_Api_Flow_SetUpVlanOperRule(5, &ok));
    EXPECT_EQ(kErrParam, Npd_Api_Flow_SetUpVlanOperRule(5, &bad));
    // add_rule is the second value of the initialiser, 1 in the accepted rule and 3 in the refused
    // one, so reading 1 proves that the refused rule was not stored.
    EXPECT_EQ(1u, flow(5)->up_rule.add_rule);
    npd_car_t over{100000001, 0, 0, 0, 0};
    EXPECT_EQ(kErrParam, Npd_Api_Car_SetFlowCar(5, 0, &over));
    // Flow 5 exists, so the refusal above is due to the value, and no part of the refused limits
    // is marked as set.
    EXPECT_FALSE(flow(5)->car_set[0]);
}

TEST_F(NpdSim, FlowInformationComesFromThePortMappingAndGemMapping) {
    // Level-2 GEM mapping: management port 20, adjusted tunnel 4093 for PON 2 tunnel 4094.
    npd_gemport_map_t g{};
    g.mng_port = 20;
    g.tunnel = 4093;
    g.level = 2;
    // Level 2 takes its physical port and tunnel from pair[1], and these may differ from the
    // management side: port 20 with tunnel 4093 resolves to port 2 with tunnel 4094, as the result
    // below shows.
    g.pair[1] = {2, 4094};
    npd_gemport_result_t res{};
    ASSERT_EQ(0u, Npd_Api_Port_AddGemportMapping(&g, 0, &res));
    EXPECT_EQ(2u, res.phy_port);
    EXPECT_EQ(4094u, res.gem_port);
    npd_port_mapping_t m = port_map(20, 4093, 0, 1);
    ASSERT_EQ(0u, Npd_Api_Flow_AddPortMapping(9, 0, &m));
    npd_flow_record_t r = flow_rec(m);
    ASSERT_EQ(0u, Npd_Api_Flow_AddFlow(9, &r));

    npd_flow_info_t info{};
    ASSERT_EQ(0u, Npd_Api_Flow_GetFlowInfo(9, &info));
    EXPECT_EQ(20u, info.port);
    EXPECT_EQ(4093u, info.sub_port);
    EXPECT_EQ(0u, info.para1);
    EXPECT_EQ(1u, info.untag);
    // The flow information gives the management pair, 20 and 4093. Reaching the physical pair, 2
    // and 4094, takes this second lookup with the first result as its key.
    npd_gemport_query_t q{info.port, info.sub_port};
    npd_gemport_result_t out{};
    ASSERT_EQ(0u, Npd_Api_Port_GetGemportMapping(0, &q, &out));
    EXPECT_EQ(2u, out.phy_port);
    EXPECT_EQ(4094u, out.gem_port);
    npd_gemport_query_t none{20, 4000};
    EXPECT_EQ(kErrNotFound, Npd_Api_Port_GetGemportMapping(0, &none, &out));

    // Multicast flow: port and GEM port of its initialisation.
    ASSERT_EQ(0u, Npd_Api_Flow_McFlowInit(16370, 2, 4095, 2050));
    ASSERT_EQ(0u, Npd_Api_Flow_SetMcGemPort(16370, 4095));
    ASSERT_EQ(0u, Npd_Api_Flow_GetFlowInfo(16370, &info));
    EXPECT_EQ(2u, info.port);
    EXPECT_EQ(4095u, info.sub_port);
    EXPECT_EQ(kErrExists, Npd_Api_Flow_McFlowInit(9, 2, 4095, 2050)); // an ordinary flow
    // Flow 9 exists, so the answer is kErrParam and not kErrNotFound: the multicast GEM port can
    // be set on flow 16370 because McFlowInit created it.
    EXPECT_EQ(kErrParam, Npd_Api_Flow_SetMcGemPort(9, 4095));
}

TEST_F(NpdSim, GemMappingsAndLinkPortsAreSets) {
    npd_gemport_map_t g = gem_map(4, 300);
    npd_gemport_result_t res{};
    ASSERT_EQ(0u, Npd_Api_Port_AddGemportMapping(&g, 0, &res));
    EXPECT_EQ(0u, Npd_Api_Port_AddGemportMapping(&g, 0, &res)); // second flow on the tunnel
    ASSERT_EQ(0u, Npd_Api_Port_AddLinkPort(4, 300));
    EXPECT_EQ(0u, Npd_Api_Port_AddLinkPort(4, 300));
    // The GEM mapping and the link port share one tunnel entry, and the repeated adds created no
    // second one.
    EXPECT_EQ(1u, state().tunnels.size());

    npd_gemport_map_t other = gem_map(4, 300);
    // Keeps management port 4 and tunnel 300 but points them at physical port 5. The same key with
    // another target is a conflict, not a repeat, and the stored PON port stays 4.
    other.level = 2;
    other.mng_port = 4;
    other.pair[1] = {5, 300};
    EXPECT_EQ(kErrExists, Npd_Api_Port_AddGemportMapping(&other, 0, &res));
    EXPECT_EQ(4u, gem_mapping(4, 300)->pon_port);

    struct Bad {
        const char *what;
        npd_gemport_map_t map;
    } bad[] = {
        {"level 0",
         [] {
             // The lambda is called on the spot, so the array holds finished maps, each starting
             // from gem_map's form and breaking one rule.
             auto m = gem_map(1, 1);
             m.level = 0;
             return m;
         }()},
        {"level 1 pair differs",
         [] {
             auto m = gem_map(1, 1);
             m.pair[0].tunnel = 2;
             return m;
         }()},
        {"tunnel 4096", gem_map(1, 4096)},
        {"PON port 16", gem_map(16, 1)},
    };
    for (const Bad &b : bad)
        EXPECT_EQ(kErrParam, Npd_Api_Port_AddGemportMapping(&b.map, 0, &res)) << b.what;
    EXPECT_EQ(kErrNull, Npd_Api_Port_AddGemportMapping(nullptr, 0, &res));
    // The map is the one accepted twice above, so the second argument, 1 instead of 0, is what
    // gets refused.
    EXPECT_EQ(kErrParam, Npd_Api_Port_AddGemportMapping(&g, 1, &res));
    EXPECT_EQ(1u, state().tunnels.size());

    // Sub-index and encapsulation need the GEM mapping.
    EXPECT_EQ(kErrNotFound, Npd_Api_Port_SetSubIdx(4, 301, 1));
    npd_egress_encap_t enc{129, 301, 0};
    EXPECT_EQ(kErrNotFound, Npd_Api_Port_SetEgressEncap(4, 301, &enc));

    // One deletion undoes both adds, since repeats are not counted; the next deletion finds
    // nothing. The GEM mapping below behaves the same way.
    EXPECT_EQ(0u, Npd_Api_Port_DelLinkPort(4, 300));
    EXPECT_EQ(kErrNotFound, Npd_Api_Port_DelLinkPort(4, 300));
    EXPECT_EQ(0u, Npd_Api_Port_DelGemportMapping(&g, 0, &res));
    EXPECT_EQ(kErrNotFound, Npd_Api_Port_DelGemportMapping(&g, 0, &res));
    EXPECT_TRUE(state().tunnels.empty());
}

TEST_F(NpdSim, VsVlansAndMembership) {
    EXPECT_EQ(0u, Npd_Api_Vlan_AddVsVlan(0x1064));
    EXPECT_EQ(0u, Npd_Api_Vlan_AddVsVlan(0x1064)); // present: accepted
    EXPECT_EQ(kErrParam, Npd_Api_Vlan_AddVsVlan(kVsVlanNum));
    EXPECT_EQ(kErrNotFound, Npd_Api_Vlan_DelVsVlan(0x1065));
    EXPECT_EQ(1u, vsvlan_count());

    npd_port_mapping_t m = port_map(0, 1, 100);
    npd_flow_record_t r = flow_rec(m);
    // The flow is created without a port mapping or a GEM mapping, as membership needs only the
    // flow and the VS VLAN.
    ASSERT_EQ(0u, Npd_Api_Flow_AddFlow(1, &r));
    EXPECT_EQ(kErrNotFound, Npd_Api_Flow_AddFlowToVlan(0, 0x1065, 1)); // absent VS VLAN
    EXPECT_EQ(kErrNotFound, Npd_Api_Flow_AddFlowToVlanBcList(0x1065, 1, 0));
    // Membership is recorded on both sides, in the VS VLAN's members and in the flow's vsvlans. A
    // refused attachment must touch neither, nor create the VS VLAN on the way.
    EXPECT_EQ(nullptr, vsvlan(0x1065));
    EXPECT_TRUE(flow(1)->vsvlans.empty());
    ASSERT_EQ(0u, Npd_Api_Flow_AddFlowToVlan(0, 0x1064, 1));
    // Attaching twice is accepted and stored once, while detaching twice is refused below, so a
    // caller may repeat the first but not the second.
    EXPECT_EQ(0u, Npd_Api_Flow_AddFlowToVlan(0, 0x1064, 1));
    EXPECT_EQ(1u, vsvlan(0x1064)->members.size());
    EXPECT_EQ(0u, Npd_Api_Flow_DelFlowFromVlan(0x1064, 1, 0));
    EXPECT_EQ(kErrNotFound, Npd_Api_Flow_DelFlowFromVlan(0x1064, 1, 0)); // no longer a member

    // Attributes; the learning mode of index 0 is accepted without a VS VLAN.
    EXPECT_EQ(0u, Npd_Api_Vlan_SetVlanDnMacMode(0, 1));
    EXPECT_EQ(0u, Npd_Api_Vlan_SetVlanUpMacMode(0, 1));
    // The row is read by index, because vsvlan() yields null for a VS VLAN that has not been
    // created.
    EXPECT_EQ(1u, vsvlan_row(0).up_mac_mode);
    EXPECT_EQ(0u, Npd_Api_Vlan_SetL2SmacFilterEnable(0x1064, 1));
    EXPECT_EQ(kErrParam, Npd_Api_Vlan_SetL2SmacFilterEnable(0x1064, 2));
    EXPECT_EQ(0u, Npd_Api_Vlan_SetUnKnownTrafficPolicy(0x1064, 1, 1));
    EXPECT_TRUE(vsvlan(0x1064)->smac_filter);
    EXPECT_EQ(1u, vsvlan(0x1064)->unknown_policy.at(1));

    // Deleting takes the remaining members out; a VS VLAN holding a
    // multicast group is in use.
    ASSERT_EQ(0u, Npd_Api_Flow_AddFlowToVlan(0, 0x1064, 1));
    const uint8_t grp[6] = {0x01, 0x00, 0x5e, 0x01, 0x02, 0x03};
    npd_mc_key_t k = mc_key_of(0x1064, grp);
    ASSERT_EQ(0u, Npd_Api_Mc_AddMcGroup(&k));
    EXPECT_EQ(kErrBusy, Npd_Api_Vlan_DelVsVlan(0x1064));
    ASSERT_EQ(0u, Npd_Api_Mc_DelMcGroup(&k));
    // Flow 1 is still a member here and does not block the deletion; removing the group was
    // enough. The flow's own list must lose the entry too.
    EXPECT_EQ(0u, Npd_Api_Vlan_DelVsVlan(0x1064));
    EXPECT_TRUE(flow(1)->vsvlans.empty());
    EXPECT_EQ(0u, Npd_Api_Vlan_AddVsVlan(0x1064)); // created again, with defaults
    EXPECT_FALSE(vsvlan(0x1064)->smac_filter);
}

TEST_F(NpdSim, MacTablePagingLookupAndFlushes) {
    provision(0, 1, 1, 100, 0x0064);
    // The VS VLAN already exists from the first call; provisioning works a second time because
    // adding a present VS VLAN is accepted. Flow 1 now sits on PON port 0 and flow 2 on PON port
    // 1.
    provision(1, 2, 2, 100, 0x0064);
    uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x00};
    // Last bytes 0 to 29 go to flow 1 and 30 to 49 to flow 2, which makes 30 and 20 entries.
    for (int i = 0; i < 50; ++i) {
        mac[5] = static_cast<uint8_t>(i);
        ASSERT_EQ(0u, add_mac(0x0064, mac, i < 30 ? 1 : 2));
    }
    const uint8_t group[6] = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01};
    ASSERT_EQ(0u, add_mc_mac(0x0064, group));
    EXPECT_EQ(51u, mac_count());
    mac[5] = 0; // the address moves to flow 2
    ASSERT_EQ(0u, add_mac(0x0064, mac, 2));
    // An entry is identified by VS VLAN and address, so learning it on another flow moves it: the
    // total stays 51, flow 1 drops from 30 to 29 and flow 2 rises from 20 to 21.
    EXPECT_EQ(51u, mac_count());
    EXPECT_EQ(29u, flow(1)->mac_count);
    EXPECT_EQ(21u, flow(2)->mac_count);
    // The multicast-kind entry counts in the table's 51 but not in the VS VLAN's 50.
    EXPECT_EQ(50u, vsvlan(0x0064)->mac_count);

    // Pages of 40: 40, then 11 with the last-page flag.
    std::vector<npd_mac_entry_t> buf(NPD_MAC_PAGE_MAX);
    npd_mac_page_hdr_t h{};
    int mc_kind = 0;
    ASSERT_EQ(0u, Npd_Api_Mac_GetUcMacTable(0, 40, &h, buf.data()));
    EXPECT_EQ(40u, h.count);
    // next is the start index for the following call, here 0 + 40.
    EXPECT_EQ(40u, h.next);
    EXPECT_EQ(0u, h.last);
    for (uint32_t i = 0; i < h.count; ++i)
        mc_kind += buf[i].type == kMacTypeMc;
    ASSERT_EQ(0u, Npd_Api_Mac_GetUcMacTable(h.next, 40, &h, buf.data()));
    EXPECT_EQ(11u, h.count);
    EXPECT_NE(0u, h.last);
    for (uint32_t i = 0; i < h.count; ++i)
        mc_kind += buf[i].type == kMacTypeMc;
    // Summed over both pages, so the check holds whichever page the multicast-kind entry falls on.
    EXPECT_EQ(1, mc_kind);
    EXPECT_EQ(0u, Npd_Api_Mac_GetUcMacTable(0, 0, &h, buf.data())); // nothing wanted
    EXPECT_EQ(0u, h.count);
    EXPECT_EQ(kErrParam, Npd_Api_Mac_GetUcMacTable(0, 41, &h, buf.data()));

    // Steered to overstate its page count, the driver still writes only what it has.
    set_mac_page_overcount(1);
    // Clearing the buffer matters: slot 11 still holds an entry from the first page, and the check
    // below could not tell that from one written now.
    buf.assign(NPD_MAC_PAGE_MAX, npd_mac_entry_t{});
    ASSERT_EQ(0u, Npd_Api_Mac_GetUcMacTable(40, 40, &h, buf.data()));
    // The header claims 12 while 11 entries exist from index 40. next follows the real entries, 40
    // + 11 = 51, and buf[11], the twelfth slot, stays zero.
    EXPECT_EQ(12u, h.count);
    EXPECT_EQ(51u, h.next);
    EXPECT_EQ(0u, buf[11].type);
    set_mac_page_overcount(0);
    ASSERT_EQ(0u, Npd_Api_Mac_GetUcMacTable(40, 40, &h, buf.data()));
    EXPECT_EQ(11u, h.count);

    // Lookup gives the flow and the PON port it was seen on.
    mac[5] = 35;
    npd_mac_lookup_t lk{};
    uint32_t out = 0;
    ASSERT_EQ(0u, Npd_Api_Mac_GetFlowIDByVlanMac(0x0064, mac, &lk, &out));
    // Last byte 35 is in the range given to flow 2, which was provisioned on PON port 1.
    EXPECT_EQ(2u, lk.flowid);
    EXPECT_EQ(1u, lk.port);
    // The address is known only in VS VLAN 0x0064; the same address under another VS VLAN is a
    // different key.
    EXPECT_EQ(kErrNotFound, Npd_Api_Mac_GetFlowIDByVlanMac(0x0065, mac, &lk, &out));

    npd_flow_key_t key{0, 1};
    ASSERT_EQ(0u, Npd_Api_Mac_DelDynamicMacByFlowID(&key));
    // Of 51 entries the 29 of flow 1 go, leaving the 21 of flow 2 and the multicast-kind one.
    EXPECT_EQ(22u, mac_count());
    EXPECT_EQ(0u, flow(1)->mac_count);
    EXPECT_EQ(21u, flow(2)->mac_count);
    EXPECT_EQ(0u, Npd_Api_Mac_DelMacByVlanMac(0x0064, mac, 0));
    EXPECT_EQ(kErrNotFound, Npd_Api_Mac_DelMacByVlanMac(0x0064, mac, 0));
    ASSERT_EQ(0u, Npd_Api_Mac_DelDynamicMacByVlan(0x0064));
    EXPECT_EQ(1u, mac_count());                             // the multicast-kind entry stays
    EXPECT_EQ(0u, Npd_Api_Mac_DelDynamicMacByVlan(0x0064)); // empty flush
    EXPECT_EQ(0u, Npd_Api_Mac_DelDynamicMacByFlowID(&key));

    // Learning needs the VS VLAN and the flow, and respects the flow's limit.
    EXPECT_EQ(kErrNotFound, add_mac(0x0065, mac, 1));
    EXPECT_EQ(kErrNotFound, add_mac(0x0064, mac, 3));
    ASSERT_EQ(0u, Npd_Api_Flow_SetFlowMaxMacNum(1, 1));
    EXPECT_EQ(0u, add_mac(0x0064, mac, 1));
    mac[5] = 36;
    // Flow 1 has a limit of 1 and already holds the address ending in 35, so one ending in 36 is a
    // new entry and does not fit.
    EXPECT_EQ(kErrFull, add_mac(0x0064, mac, 1));
    EXPECT_EQ(1u, flow(1)->mac_count);
    ASSERT_EQ(0u, Npd_Api_Global_SetVsMaxMacNum(0, 1)); // volt 0 now holds 1 of 1
    // Flow 2 has no entries and a limit of 32000, so this refusal comes from the limit of the
    // volt, which counts the entry of flow 1.
    EXPECT_EQ(kErrFull, add_mac(0x0064, mac, 2));
    EXPECT_EQ(1u, state().volt_mac_count[0]);
    // Deleting the flow removes its entries.
    ASSERT_EQ(0u, Npd_Api_Flow_DelFlowFromVlan(0x0064, 1, 0));
    ASSERT_EQ(0u, Npd_Api_Flow_DelFlow(1));
    // Two entries were left before the deletion, flow 1's single address and the multicast-kind
    // one; only the latter survives.
    EXPECT_EQ(1u, mac_count());
}

TEST_F(NpdSim, AgingAntiSpoofingAndStaticEntries) {
    // Output variables start with a value other than the expected one, here and in later tests, so
    // a getter that returns 0 without writing anything is caught.
    uint32_t mode = 7;
    int32_t secs = 0;
    ASSERT_EQ(0u, Npd_Api_Mac_SetAgeTime(1, 80));
    ASSERT_EQ(0u, Npd_Api_Mac_GetAgeTime(&mode, &secs));
    EXPECT_EQ(1u, mode);
    EXPECT_EQ(80, secs);
    EXPECT_EQ(0u, Npd_Api_Mac_SetAgeTime(0, 0));
    // Zero seconds is accepted only together with disabling. The state read next shows that the
    // refused call did not switch aging on.
    EXPECT_EQ(kErrParam, Npd_Api_Mac_SetAgeTime(1, 0));
    EXPECT_EQ(0u, state().age_enable);
    EXPECT_EQ(0u, Npd_Api_Mac_SetAgeMode(1));
    EXPECT_EQ(0u, Npd_Api_Global_SetVsMaxMacNum(7, 32000));
    EXPECT_EQ(kErrParam, Npd_Api_Global_SetVsMaxMacNum(8, 100));

    uint32_t on = 5;
    ASSERT_EQ(0u, Npd_Api_Security_SetMacSpfSwitch(1));
    ASSERT_EQ(0u, Npd_Api_Security_GetMacSpfSwitch(&on));
    EXPECT_EQ(1u, on);
    npd_pfe_alarm_t a{};
    // The call returns 0 even with no alarm pending, so a caller must look at the contents to tell
    // whether there was one.
    ASSERT_EQ(0u, Npd_Api_Security_GetPfeAlarm(&a));
    EXPECT_EQ(0, a.mac[0] | a.mac[5]); // none pending
    const uint8_t moved[6] = {0, 1, 2, 3, 4, 5};
    raise_pfe_alarm(moved, 42);
    ASSERT_EQ(0u, Npd_Api_Security_GetPfeAlarm(&a));
    EXPECT_EQ(0, memcmp(moved, a.mac, 6));
    EXPECT_EQ(42u, a.flowid);
    // Reading consumes the alarm: a still holds flow 42 from the previous read, and this call
    // overwrites it with zeros.
    ASSERT_EQ(0u, Npd_Api_Security_GetPfeAlarm(&a));
    EXPECT_EQ(0u, a.flowid);

    npd_port_mapping_t m = port_map(2, 7, 10);
    npd_flow_record_t r = flow_rec(m);
    ASSERT_EQ(0u, Npd_Api_Flow_AddFlow(7, &r));
    npd_scvlan_mac_t e{0, 2, 0, 7};
    // Neither a VS VLAN nor a port mapping was created in this test, yet the entry is accepted.
    // The flow in the last field must exist, which is why flow 8 is refused below.
    ASSERT_EQ(0u, Npd_Api_Mac_AddMacBySCVlan(0x1064, 20, &e));
    ASSERT_NE(nullptr, scvlan_entry(0x1064, 20));
    EXPECT_EQ(7u, scvlan_entry(0x1064, 20)->flowid);
    npd_scvlan_mac_t absent{0, 2, 0, 8};
    EXPECT_EQ(kErrNotFound, Npd_Api_Mac_AddMacBySCVlan(0x1064, 21, &absent));
    EXPECT_EQ(0u, Npd_Api_Mac_DelMacBySCVlan(0x1064, 20));
    // Deleting an entry that is already gone returns 0, unlike deletion by VLAN and address, which
    // reports kErrNotFound.
    EXPECT_EQ(0u, Npd_Api_Mac_DelMacBySCVlan(0x1064, 20));
    EXPECT_EQ(nullptr, scvlan_entry(0x1064, 20));
}

TEST_F(NpdSim, MulticastGroupsAndMembers) {
    const uint8_t grp[6] = {0x01, 0x00, 0x5e, 0x01, 0x02, 0x03};
    npd_mc_key_t k = mc_key_of(0x1064, grp);
    EXPECT_EQ(kErrNotFound, Npd_Api_Mc_AddMcGroup(&k)); // no VS VLAN
    ASSERT_EQ(0u, Npd_Api_Vlan_AddVsVlan(0x1064));
    ASSERT_EQ(0u, Npd_Api_Mc_AddMcGroup(&k));
    EXPECT_EQ(kErrExists, Npd_Api_Mc_AddMcGroup(&k));
    npd_mc_key_t uni = k;
    // Clears the lowest bit of the first byte, which marks an Ethernet address as a group address,
    // so the key now names a unicast address.
    uni.mac[0] = 0x00;
    EXPECT_EQ(kErrParam, Npd_Api_Mc_AddMcGroup(&uni));
    EXPECT_EQ(1u, mc_group_count());

    ASSERT_EQ(0u, Npd_Api_Flow_McFlowInit(16370, 2, 4095, 2050));
    ASSERT_EQ(0u, Npd_Api_Flow_McFlowInit(16372, 4, 4095, 2052));
    EXPECT_EQ(kErrNotFound, Npd_Api_Mc_AddFlowToMcGroup(&k, 16371, 0)); // flow absent
    ASSERT_EQ(0u, Npd_Api_Mc_AddFlowToMcGroup(&k, 16370, 0));
    EXPECT_EQ(0u, Npd_Api_Mc_AddFlowToMcGroup(&k, 16370, 0)); // second tunnel of PON 3
    ASSERT_EQ(0u, Npd_Api_Mc_AddFlowToMcGroup(&k, 16372, 0));
    // The repeated add left 16370 in the list once. The extra parentheses keep the macro from
    // splitting its arguments at the comma inside the braces.
    EXPECT_EQ((std::vector<uint16_t>{16370, 16372}), mc_group(0x1064, grp)->members);

    uint32_t present = 9, count = 0;
    npd_mc_member_t mem[32]{};
    ASSERT_EQ(0u, Npd_Api_Mc_CheckGrpMacEn(&k, &present));
    EXPECT_EQ(1u, present);
    ASSERT_EQ(0u, Npd_Api_Mc_GetMemberFromMcGroup(&k, 32, &count, mem));
    ASSERT_EQ(2u, count);
    EXPECT_EQ(16370u, mem[0].flowid);
    EXPECT_EQ(16372u, mem[1].flowid);
    // The second argument caps the answer: with room for one, count is 1 although the group has
    // two members.
    ASSERT_EQ(0u, Npd_Api_Mc_GetMemberFromMcGroup(&k, 1, &count, mem));
    EXPECT_EQ(1u, count);

    EXPECT_EQ(0u, Npd_Api_Mc_DelFlowFromMcGroup(&k, 16370, 0));
    EXPECT_EQ(0u, Npd_Api_Mc_DelFlowFromMcGroup(&k, 16370, 0)); // set: already out
    // Flow 16372 is still a member, and deleting the group must also clear the reference held by
    // the flow, which is checked further down.
    ASSERT_EQ(0u, Npd_Api_Mc_DelMcGroup(&k));
    EXPECT_EQ(kErrNotFound, Npd_Api_Mc_DelMcGroup(&k));
    EXPECT_EQ(kErrNotFound, Npd_Api_Mc_AddFlowToMcGroup(&k, 16372, 0));
    EXPECT_EQ(kErrNotFound, Npd_Api_Mc_DelFlowFromMcGroup(&k, 16372, 0));
    EXPECT_EQ(kErrNotFound, Npd_Api_Mc_GetMemberFromMcGroup(&k, 32, &count, mem));
    // Asking about a deleted group is not an error: the call returns 0 and reports the absence
    // through present.
    ASSERT_EQ(0u, Npd_Api_Mc_CheckGrpMacEn(&k, &present));
    EXPECT_EQ(0u, present);
    EXPECT_TRUE(flow(16372)->mc_groups.empty());
    EXPECT_EQ(0u, Npd_Api_Vlan_DelVsVlan(0x1064));
}

TEST_F(NpdSim, QosAndRateSettingsReadBack) {
    npd_shaper_t s{1000, 2000, 3000, 4000}, rd{};
    ASSERT_EQ(0u, Npd_Api_Qos_SetPortShaper(52, &s));
    ASSERT_EQ(0u, Npd_Api_Qos_GetPortShaper(52, &rd));
    EXPECT_EQ(0, memcmp(&s, &rd, sizeof rd));
    // Clearing leaves a port whose shaper can still be read, with zero rates; rd held a pir of
    // 2000 before the second read.
    ASSERT_EQ(0u, Npd_Api_Qos_ClearPortShaper(52));
    ASSERT_EQ(0u, Npd_Api_Qos_GetPortShaper(52, &rd));
    EXPECT_EQ(0u, rd.pir);

    uint8_t w[NPD_QUEUE_NUM] = {1, 2, 3, 4, 5, 6, 7, 0};
    uint32_t wr[NPD_QUEUE_NUM]{};
    ASSERT_EQ(0u, Npd_Api_Qos_SetQueueWeight(w));
    ASSERT_EQ(0u, Npd_Api_Qos_GetQueueWeight(wr));
    // Weights are written as bytes and read back as 32-bit words, so they are compared one by one
    // and not with memcmp.
    for (uint32_t i = 0; i < NPD_QUEUE_NUM; ++i)
        EXPECT_EQ(w[i], wr[i]);

    uint8_t map[NPD_QUEUE_NUM]{}, mr[NPD_QUEUE_NUM]{};
    ASSERT_EQ(0u, Npd_Api_Qos_GetQueueMap(1, mr)); // power-on identity
    EXPECT_EQ(7u, mr[7]);
    // Reversing the order makes every entry differ from the power-on identity, for example 0
    // becomes 7, so a write that was ignored would show.
    for (uint32_t i = 0; i < NPD_QUEUE_NUM; ++i)
        map[i] = static_cast<uint8_t>(7 - i);
    ASSERT_EQ(0u, Npd_Api_Qos_SetQueueMap(1, map));
    ASSERT_EQ(0u, Npd_Api_Qos_GetQueueMap(1, mr));
    EXPECT_EQ(0, memcmp(map, mr, sizeof mr));
    map[0] = 8;
    EXPECT_EQ(kErrParam, Npd_Api_Qos_SetQueueMap(1, map));
    ASSERT_EQ(0u, Npd_Api_Qos_GetQueueMap(1, mr));
    // The refused map had 8 in entry 0, past the highest queue 7; the stored entry keeps its 7, so
    // the map is not applied in part.
    EXPECT_EQ(7u, mr[0]);

    npd_shaper_opt_t opt{};
    ASSERT_EQ(0u, Npd_Api_Qos_SetSubscriberShaper(260, &s, &opt));
    ASSERT_EQ(0u, Npd_Api_Qos_SetSubscriberMap(260, 260));
    ASSERT_EQ(0u, Npd_Api_Qos_SetOnuShaper(260, &s, &opt));
    ASSERT_EQ(0u, Npd_Api_Qos_SetOnuMap(260, 2));
    ASSERT_EQ(0u, Npd_Api_Qos_SetSQQueueShaper(260, 3, &s));
    EXPECT_EQ(260u, qos().subscriber_map.at(260));
    EXPECT_EQ(2u, qos().onu_map.at(260));
    // The key packs the queue into the low three bits below the SQ: 260 * 8 + 3 = 2083. Three bits
    // hold only 0 to 7, and cos 8 is refused in the table below.
    EXPECT_EQ(1u, qos().sq_queue_shaper.count((260u << 3) | 3));
    ASSERT_EQ(0u, Npd_Api_Qos_ClearSQQueueShaper(260, 3));
    EXPECT_EQ(0u, qos().sq_queue_shaper.count((260u << 3) | 3));
    ASSERT_EQ(0u, Npd_Api_Qos_SetCpuShaper(7, &s));
    EXPECT_EQ(kErrParam, Npd_Api_Qos_SetCpuShaper(8, &s));
    npd_queue_depth_key_t dk{4, 0};
    npd_queue_depth_t depth{};
    for (uint32_t i = 0; i < NPD_QUEUE_NUM; ++i) {
        depth.single_depth[i] = 512;
        depth.both_depth[i] = 65535;
    }
    ASSERT_EQ(0u, Npd_Api_Qos_SetQueueInitDepth(&dk, &depth));
    EXPECT_EQ(65535u, qos().queue_depth.at({4, 0}).both_depth[7]);
    uint32_t sq = 0;
    ASSERT_EQ(0u, Npd_Api_Qos_GetMcQueueSQID(3, &sq));
    EXPECT_EQ(kMcQueueSqBase + 3, sq);
    EXPECT_EQ(kErrParam, Npd_Api_Qos_GetMcQueueSQID(48, &sq));

    // The calls run while the array is being initialised; the loop afterwards only examines the
    // saved codes. It asks for any refusal, not for a particular code.
    struct Bad {
        const char *what;
        uint32_t rc;
    } bad[] = {
        {"SQ 4096", Npd_Api_Qos_SetSubscriberMap(4096, 1)},
        {"GQ 4096", Npd_Api_Qos_SetOnuShaper(4096, &s, &opt)},
        {"ONU map to uplink", Npd_Api_Qos_SetOnuMap(1, 52)},
        {"cos 8", Npd_Api_Qos_SetSQQueueShaper(1, 8, &s)},
        {"null shaper", Npd_Api_Qos_SetPortShaper(1, nullptr)},
        {"null options", Npd_Api_Qos_SetSubscriberShaper(1, &s, nullptr)},
    };
    for (const Bad &b : bad)
        EXPECT_NE(0u, b.rc) << b.what;

    uint32_t en = 9, rate = 9;
    ASSERT_EQ(0u, Npd_Api_Car_SetUnKnownPktCarEnable(2, 1));
    ASSERT_EQ(0u, Npd_Api_Car_SetUnKnownPktCar(2, 640));
    ASSERT_EQ(0u, Npd_Api_Car_GetUnKnownPktCarEnable(2, &en));
    ASSERT_EQ(0u, Npd_Api_Car_GetUnKnownPktCar(2, &rate));
    EXPECT_EQ(1u, en);
    EXPECT_EQ(640u, rate);
    // Type 1 was never enabled and must read 0 although type 2 is on; en still holds 1 from the
    // previous read.
    ASSERT_EQ(0u, Npd_Api_Car_GetUnKnownPktCarEnable(1, &en));
    EXPECT_EQ(0u, en);
    EXPECT_EQ(kErrParam, Npd_Api_Car_SetUnKnownPktCarEnable(3, 1));
    ASSERT_EQ(0u, Npd_Api_Car_SetToCpuPtypeCarEnable(568, 1));
    ASSERT_EQ(0u, Npd_Api_Car_SetToCpuPtypeCar(568, 100));
    EXPECT_TRUE(car().to_cpu_enable.at(568));
    EXPECT_EQ(100u, car().to_cpu_rate.at(568));
}

TEST_F(NpdSim, IpSourceBindings) {
    npd_port_mapping_t m = port_map(2, 7, 10);
    npd_flow_record_t r = flow_rec(m);
    ASSERT_EQ(0u, Npd_Api_Flow_AddFlow(7, &r));
    npd_flow_key_t key{0, 7};
    uint32_t on = 2;
    ASSERT_EQ(0u, Npd_Api_Security_SetIPBindSwitch(key, 0, 1));
    ASSERT_EQ(0u, Npd_Api_Security_GetIPBindSwitch(key, 0, &on));
    EXPECT_EQ(1u, on);
    // The two switches of a flow are independent: turning on number 0 leaves number 1 off.
    ASSERT_EQ(0u, Npd_Api_Security_GetIPBindSwitch(key, 1, &on));
    EXPECT_EQ(0u, on);
    npd_ipv4_bind_t b1{0xC0A80102, 32}, b2{0xC0A80200, 24}, zero{0xC0A80103, 0};
    ASSERT_EQ(0u, Npd_Api_Security_AddIPv4Bind(key, &b1));
    EXPECT_EQ(0u, Npd_Api_Security_AddIPv4Bind(key, &b1));
    ASSERT_EQ(0u, Npd_Api_Security_AddIPv4Bind(key, &b2));
    EXPECT_EQ(kErrParam, Npd_Api_Security_AddIPv4Bind(key, &zero));
    // The repeated b1 is stored once and the refused binding not at all, which leaves b1 and b2.
    EXPECT_EQ(2u, flow(7)->ipv4_binds.size());
    ASSERT_EQ(0u, Npd_Api_Security_DelIPv4Bind(key, &b1));
    EXPECT_EQ(kErrNotFound, Npd_Api_Security_DelIPv4Bind(key, &b1));
    ASSERT_EQ(0u, Npd_Api_Security_ClearIPBind(key));
    EXPECT_TRUE(flow(7)->ipv4_binds.empty());
    // Flow 8 was never created, and clearing it is still accepted, whereas adding or deleting a
    // single binding on an absent flow gives kErrNotFound.
    EXPECT_EQ(0u, Npd_Api_Security_ClearIPBind({0, 8})); // nothing bound there
}

TEST_F(NpdSim, PortsGlobalsAndCaptures) {
    uint32_t v = 9;
    ASSERT_EQ(0u, Npd_Api_Port_GetPortEnable(48, &v));
    EXPECT_EQ(1u, v); // enabled at power-on
    ASSERT_EQ(0u, Npd_Api_Port_SetPortEnable(48, 0));
    ASSERT_EQ(0u, Npd_Api_Port_GetPortEnable(48, &v));
    EXPECT_EQ(0u, v);
    EXPECT_EQ(kErrParam, Npd_Api_Port_SetPortEnable(256, 0));
    ASSERT_EQ(0u, Npd_Api_Port_SetFrameMax(15, 32700));
    EXPECT_EQ(32700u, port(15)->frame_max);
    ASSERT_EQ(0u, Npd_Api_Port_GetLinkStatus(52, &v));
    EXPECT_EQ(0u, v);
    // The link state is changed from the simulator's side, as a line would change it; the driver
    // calls used here only read it.
    set_link(52, 1);
    ASSERT_EQ(0u, Npd_Api_Port_GetLinkStatus(52, &v));
    EXPECT_EQ(1u, v);
    ASSERT_EQ(0u, Npd_Api_Port_SetSwitchMode(1, 55));
    EXPECT_EQ(1u, state().switch_mode.at(55));
    npd_agg_group_t agg{};
    agg.member_num = 4;
    agg.non_trunk = 1;
    for (int i = 0; i < 4; ++i) {
        agg.member[i].phy_port = 52;
        agg.member_en[i] = 1;
    }
    ASSERT_EQ(0u, Npd_Api_Port_SetInnerAggGroup(&agg));
    // Only the member count changes, so 5 is the reason for the refusal, and the stored group
    // keeps its 4 members.
    agg.member_num = 5;
    EXPECT_EQ(kErrParam, Npd_Api_Port_SetInnerAggGroup(&agg));
    EXPECT_EQ(4u, state().agg_group.member_num);

    int32_t t = 0;
    ASSERT_EQ(0u, Npd_Api_Equip_GetTemperature(&t));
    EXPECT_EQ(kDefaultTemperature, t);
    // A negative value checks that the reading stays signed on its way through the driver call.
    set_temperature(-5);
    ASSERT_EQ(0u, Npd_Api_Equip_GetTemperature(&t));
    EXPECT_EQ(-5, t);

    for (uint32_t a = 0; a < 2; ++a)
        for (uint32_t b = 0; b < 2; ++b)
            ASSERT_EQ(0u, Npd_Api_Global_SetDefaultTpId(a, b, 0x88A8));
    EXPECT_EQ(0x88A8u, state().default_tpid[1][1]);
    ASSERT_EQ(0u, Npd_Api_Vlan_SetGlobalStackingVlanInnerTPID(0, 0x88A8));
    ASSERT_EQ(0u, Npd_Api_Vlan_SetGlobalStackingVlanOuterTPID(0, 0x88A8));
    EXPECT_EQ(0x88A8u, state().stacking_inner_tpid);
    const uint8_t own[6] = {0x00, 0x0E, 0x5E, 0x88, 0x05, 0x00};
    ASSERT_EQ(0u, Npd_Api_Global_SetLocalMac(own));
    EXPECT_EQ(0, memcmp(own, state().local_mac, 6));

    npd_capture_t up{56, 0, 1, 0x0FF9, 2}, glob{9, 2, 0, 1234, 1};
    ASSERT_EQ(0u, Npd_Api_Pa_SetCapture(&up));
    ASSERT_EQ(0u, Npd_Api_Pa_SetCapture(&glob));
    // The first four values of a capture are what the lookup is given, and the fifth is the action
    // it returns; -1 means that no capture matches.
    EXPECT_EQ(2, capture_action(56, 0, 1, 0x0FF9));
    EXPECT_EQ(1, capture_action(9, 2, 0, 0)); // global scope ignores the index
    EXPECT_EQ(-1, capture_action(56, 1, 1, 0x0FF9));
    // Differs from the accepted capture only in its second value, 4 instead of 0.
    npd_capture_t bad{56, 4, 1, 0x0FF9, 2};
    EXPECT_EQ(kErrParam, Npd_Api_Pa_SetCapture(&bad));
    ASSERT_EQ(0u, Npd_Api_Pa_SetRingCheckType(0x8004));
    EXPECT_EQ(0x8004u, state().ring_check_type);
}

} // namespace
