// Flow primitives, observed in the simulated processor: tunnel mapping,
// flow creation and deletion, VLAN operation rules, rate limits, priority
// policy and TPIDs, subscriber queue, VS VLAN attachment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_qos.h"
#include "vro_services.h"

namespace {

// kPhy and kPon name one port in two countings, from zero and from one, so they must change
// together. The queue number depends on kPon: ONU 5 gets (4 - 1) * 128 + 4 = 388.
constexpr uint32_t kPhy = 3; // PON port 4
constexpr uint32_t kPon = 4;
const uint8_t kMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// Value-initialised first, so that any member not set here is zero.
vlan_info tag(uint16_t tpid, uint8_t cos, uint16_t vid) {
    vlan_info t{};
    t.tpid = tpid;
    t.cos = cos;
    t.vid = vid;
    return t;
}
// Priority 255 stands for "no priority given" and VLAN 65535 for "no VLAN". The calls tested below
// take a vlan_info with both as an absent tag.
const vlan_info kNoTag = tag(0x8100, 255, 65535);

// Gives each case an empty simulated processor behind initialised service tables, plus helpers
// that create a flow through the primitives and read back what the processor then holds.
class FlowTest : public ::testing::Test {
protected:
    // The order matters: the start-up calls fill the processor with flows of their own, so the
    // second reset has to come after them. Cases that expect total_calls() or call_count() to
    // start at zero depend on it.
    void SetUp() override {
        npd_sim::reset();
        ASSERT_EQ(qmdrv_switch_kpra_vro_init(), 0);
        ASSERT_EQ(switch_vro_vlan_service_init(), 0);
        ASSERT_EQ(switch_vro40735_init_vs_acl_vlan_action_flag(), 0);
        // The trust mode is a global that outlives a case. PriAndTpidProgramsBothDirections, for
        // one, leaves it at 1, which would change the priority policy a later case gets.
        g_switch_trust_mode = 0;
        // Start from a processor holding only what the case creates (the
        // port-map start-up also sets up the PON multicast flows).
        npd_sim::reset();
    }

    // The meaning of the two VLAN arguments depends on the type: with the default type 1, only
    // cvid ends up in the processor's mapping, while type 2 uses both.
    static vlan_flow_info request(uint16_t flowid, uint16_t onu, uint16_t cvid, uint16_t svid = 0, uint32_t type = 1) {
        vlan_flow_info f{};
        f.ulOnuID = onu;
        f.flowid = flowid;
        f.enFlowType = type;
        f.flow_para1 = cvid;
        f.flow_para2 = svid;
        return f;
    }

    // A flow on (kPhy, tunnel), created through the primitives.
    static void make_flow(uint16_t flowid, uint32_t tunnel) {
        // ONU 5 and C-VLAN 100 are fixed, as the callers care only about the flow existing. A
        // failed ASSERT leaves just this helper; the calling case runs on and fails at its next
        // look at the flow.
        const vlan_flow_info f = request(flowid, 5, 100);
        ASSERT_EQ(switch_add_vlan_flow(kPhy, tunnel, &f), 0);
    }

    // Returns the simulator's own entry by reference, not a copy. Look the flow up again after a
    // call that may delete it.
    static const npd_sim::Flow &flow(uint32_t id) {
        const npd_sim::Flow *f = npd_sim::flow(id);
        EXPECT_NE(f, nullptr) << id;
        // An unknown flow is reported by the EXPECT above, and the empty entry lets the caller's
        // remaining checks run without a null pointer. It is static because a reference to it
        // leaves the function.
        static const npd_sim::Flow none;
        return f ? *f : none;
    }
};

// ------------------------------------------------------------- tunnels

TEST(TunnelAdjust, BroadcastTunnelsMoveOnlyWhenTheManagementPortDiffers) {
    // With equal ports (3 and 3) every listed tunnel comes back as it is. With 2 and 3, 4094
    // becomes 4093 and 4095 becomes 0, while 4093, 0 and 100 stay, so different inputs can share a
    // result.
    struct Case {
        uint32_t mng, phy, tunnel, expect;
    } cases[] = {{3, 3, 4094, 4094}, {3, 3, 4095, 4095}, {3, 3, 7, 7}, {2, 3, 4094, 4093},
                 {2, 3, 4095, 0},    {2, 3, 4093, 4093}, {2, 3, 0, 0}, {2, 3, 100, 100}};
    for (const auto &c : cases)
        EXPECT_EQ(switch_vro_adjust_tunnel(c.mng, c.phy, c.tunnel), c.expect) << c.mng << "/" << c.tunnel;
}

TEST(TunnelAdjust, OnuNumberAsThePonSideKnowsIt) {
    // Only the two end numbers are replaced: 1 becomes 129 and 128 becomes 130, both above the
    // highest ONU number that switch_vro_set_hqos accepts. Their neighbours 2 and 127 show that
    // the match is exact.
    struct Case {
        uint32_t onu;
        uint16_t expect;
    } cases[] = {{1, 129}, {128, 130}, {5, 5}, {2, 2}, {127, 127}};
    for (const auto &c : cases)
        EXPECT_EQ(switch_vro_encap_onu(c.onu), c.expect) << c.onu;
}

TEST_F(FlowTest, TunnelMappingPairsPonPortAndTunnelAndSetsTheQueue) {
    // The last argument is stored as the mapping's level. A level of 1 also gives the tunnel the
    // subscriber queue of the ONU; level 0, used for tunnel 20 below, leaves the queue unset.
    ASSERT_EQ(switch_vro_add_flow_port(kPhy, 5, 4094, 1), 0);
    const npd_sim::Tunnel *t = npd_sim::gem_mapping(kPhy, 4094);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->gem_map.mng_port, kPhy);
    EXPECT_EQ(t->gem_map.level, 1u);
    EXPECT_EQ(t->gem_map.pair[0].pon_port, kPhy);
    EXPECT_EQ(t->gem_map.pair[0].tunnel, 4094u);
    // A mapping of one tunnel fills the first pair only.
    EXPECT_EQ(t->gem_map.pair[1].tunnel, 0u);
    EXPECT_TRUE(npd_sim::link_port(kPhy, 4094));
    uint16_t sqid = 0;
    // The queue is asked for with the port counted from one, unlike the mapping call, which takes
    // kPhy. Both have to arrive at 388 for ONU 5.
    ASSERT_EQ(switch_get_sqid_by_onu(kPon, 5, &sqid), 0);
    EXPECT_EQ(sqid, 388);
    EXPECT_TRUE(t->sub_idx_set);
    EXPECT_EQ(t->sqid, 388u);

    ASSERT_EQ(switch_vro_add_flow_port(kPhy, 5, 20, 0), 0);
    ASSERT_NE(npd_sim::gem_mapping(kPhy, 20), nullptr);
    EXPECT_FALSE(npd_sim::gem_mapping(kPhy, 20)->sub_idx_set);

    // Deletion has to take down both halves, the mapping and the link port that was added with it.
    ASSERT_EQ(switch_vro_del_flow_port(kPhy, 4094), 0);
    EXPECT_EQ(npd_sim::gem_mapping(kPhy, 4094), nullptr);
    EXPECT_FALSE(npd_sim::link_port(kPhy, 4094));
}

TEST_F(FlowTest, TunnelMappingFailures) {
    // Not a PON port: no management port.
    EXPECT_EQ(switch_vro_add_flow_port(SWITCH_PPORT_UPLINK, 5, 10, 0), SWITCH_E_FAIL);
    // Deletion needs the management port just as creation does, so it refuses the uplink in the
    // same way.
    EXPECT_EQ(switch_vro_del_flow_port(SWITCH_PPORT_UPLINK, 10), SWITCH_E_FAIL);
    // 4096 is one above 4095, the highest tunnel used in these cases, and it is refused as a
    // parameter error rather than as a processor failure.
    EXPECT_EQ(switch_vro_add_flow_port(kPhy, 5, 4096, 0), SWITCH_E_PARAM);
    // The three refusals must come before the first processor call, so that a bad request leaves
    // nothing half made.
    EXPECT_EQ(npd_sim::total_calls(), 0u);

    // The mapping stays when the link port is refused.
    npd_sim::fail_call("Npd_Api_Port_AddLinkPort");
    // The mapping is made before the link port and is not rolled back here. A caller that gets
    // this failure has to remove it, as switch_vro_undo_flow_creation does.
    EXPECT_EQ(switch_vro_add_flow_port(kPhy, 5, 11, 0), SWITCH_E_FAIL);
    EXPECT_NE(npd_sim::gem_mapping(kPhy, 11), nullptr);

    // Nothing in this case puts the port map back, so a later case in the same process depends on
    // its own SetUp to have one.
    g_func_physicalport_to_logicport = nullptr;
    ConsoleCapture cap;
    // Level 1 asks for a subscriber queue, and without the port map the request ends in a
    // parameter error with a message on the console.
    EXPECT_EQ(switch_vro_add_flow_port(kPhy, 5, 12, 1), SWITCH_E_PARAM);
    EXPECT_NE(cap.text().find("port map failed"), std::string::npos);
}

// --------------------------------------------------------------- flows

TEST_F(FlowTest, FlowCreationBuildsMappingAndRecord) {
    // Type 1 passes on para1 alone, type 2 both ids and type 3 para2 as vlan2. The untag flag
    // clears both, the range flag passes both on even for type 1 (10 and 20), and an absent id of
    // 65535 becomes 0.
    struct Case {
        const char *name;
        uint32_t type, untag, range;
        uint16_t para1, para2;
        uint16_t vlan1, vlan2;
    } cases[] = {
        {"single tag", 1, 0, 0, 100, 200, 100, 0}, {"double tag", 2, 0, 0, 100, 200, 100, 200},
        {"type 3", 3, 0, 0, 65535, 300, 0, 300},   {"untagged", 2, 1, 0, 100, 200, 0, 0},
        {"range", 1, 0, 1, 10, 20, 10, 20},        {"absent ids", 2, 0, 0, 0, 65535, 0, 0},
    };
    uint16_t id = 100;
    for (const auto &c : cases) {
        vlan_flow_info f = request(id, 5, c.para1, c.para2, c.type);
        f.enUnTagFlg = c.untag;
        f.range_flag = c.range;
        // Each flow gets a tunnel of its own, numbered like the flow. On a shared tunnel, the
        // queue set by the range case would still be there when the next case expects none.
        const uint32_t tunnel = id;
        ASSERT_EQ(switch_add_vlan_flow(kPhy, tunnel, &f), 0) << c.name;
        const npd_sim::Flow &fl = flow(id);
        EXPECT_TRUE(fl.exists) << c.name;
        EXPECT_TRUE(fl.mapped) << c.name;
        EXPECT_EQ(fl.mapping.mng_port, kPhy) << c.name;
        EXPECT_EQ(fl.mapping.tunnel, tunnel) << c.name;
        EXPECT_EQ(fl.mapping.flow_type, c.type) << c.name;
        EXPECT_EQ(fl.mapping.vlan1, c.vlan1) << c.name;
        EXPECT_EQ(fl.mapping.vlan2, c.vlan2) << c.name;
        EXPECT_EQ(fl.mapping.untag, c.untag) << c.name;
        // range_lo and range_hi receive the flag, not the ends of the range. For the range case
        // they are both 1, while the ends 10 and 20 travel in vlan1 and vlan2.
        EXPECT_EQ(fl.mapping.range_lo, c.range) << c.name;
        EXPECT_EQ(fl.mapping.range_hi, c.range) << c.name;
        // The mapping and the flow record are programmed by separate processor calls from the same
        // request, so every shared value is checked in both.
        EXPECT_EQ(fl.record.mng_port, kPhy) << c.name;
        EXPECT_EQ(fl.record.tunnel, tunnel) << c.name;
        EXPECT_EQ(fl.record.vlan1, c.vlan1) << c.name;
        EXPECT_EQ(fl.record.vlan2, c.vlan2) << c.name;
        EXPECT_EQ(fl.record.valid, 1u) << c.name;
        EXPECT_EQ(fl.record.untag, c.untag) << c.name;
        EXPECT_EQ(fl.record.range_lo, c.range) << c.name;
        EXPECT_EQ(fl.record.range_hi, c.range) << c.name;
        EXPECT_TRUE(fl.max_mac_set) << c.name;
        // The address limit is the same for every flow kind in the table; it does not come from
        // the request.
        EXPECT_EQ(fl.max_mac, 32000u) << c.name;
        // The range flag also sets the tunnel's queue.
        EXPECT_EQ(npd_sim::gem_mapping(kPhy, tunnel)->sub_idx_set, c.range == 1) << c.name;
        ++id;
    }
}

TEST_F(FlowTest, EgressEncapsulationKeepsTheTunnelAndMapsTheOnu) {
    struct Case {
        uint16_t onu, expect;
    } cases[] = {{1, 129}, {128, 130}, {5, 5}};
    uint16_t id = 1;
    for (const auto &c : cases) {
        const vlan_flow_info f = request(id, c.onu, 100);
        // These tunnels sit directly below the broadcast numbers and must still reach the
        // encapsulation unchanged, while the ONU number beside them goes through the 1 to 129 and
        // 128 to 130 mapping.
        const uint32_t tunnel = 4094 - id; // 4093, 4092, 4091
        ASSERT_EQ(switch_add_vlan_flow(kPhy, tunnel, &f), 0);
        const npd_sim::Tunnel *t = npd_sim::tunnel(kPhy, tunnel);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->encap_set);
        EXPECT_EQ(t->encap.onu, c.expect) << c.onu;
        EXPECT_EQ(t->encap.tunnel, tunnel);
        EXPECT_EQ(t->encap.rsv, 0);
        ++id;
    }
    // Broadcast tunnel on its own PON port: unadjusted everywhere.
    const vlan_flow_info f = request(9, 7, 100);
    // The management port of kPhy is kPhy itself, so switch_vro_adjust_tunnel keeps 4095. With a
    // different management port the same tunnel would have turned into 0.
    ASSERT_EQ(switch_add_vlan_flow(kPhy, 4095, &f), 0);
    EXPECT_EQ(flow(9).mapping.tunnel, 4095u);
    EXPECT_EQ(npd_sim::tunnel(kPhy, 4095)->encap.tunnel, 4095);
    EXPECT_EQ(npd_sim::gem_mapping(kPhy, 4095)->gem_map.pair[0].tunnel, 4095u);
}

// A failed creation leaves the id allocated for its caller, whose undo takes
// down whatever the creation made (the tunnel too, when it is the flow's own)
// and frees the id; when the undo is refused the id stays, marked incomplete,
// and removing the flow later finishes the work.
TEST_F(FlowTest, FailedCreationIsTakenDownByItsUndo) {
    // Refusing a different call on each pass makes the undo meet a different amount of finished
    // work, from no tunnel mapping at all to a flow that lacks only its address limit.
    const char *steps[] = {"Npd_Api_Port_AddGemportMapping", "Npd_Api_Port_AddLinkPort",
                           "Npd_Api_Port_SetEgressEncap",    "Npd_Api_Flow_AddPortMapping",
                           "Npd_Api_Flow_AddFlow",           "Npd_Api_Flow_SetFlowMaxMacNum"};
    // A fresh tunnel for each step keeps leftovers of one pass from hiding in the next.
    uint32_t tunnel = 30;
    for (const char *step : steps) {
        SCOPED_TRACE(step);
        uint16_t id = 0;
        // The id comes from the pool here, as it would from a service. switch_add_vlan_flow
        // neither allocates nor frees it, which is why it still counts as used after the failure
        // below.
        ASSERT_EQ(switch_vro_alloc_flowid(&id), 0);
        const vlan_flow_info f = request(id, 5, 100);
        // Without further arguments, a fault set by fail_call is spent by a single refusal. The
        // undo after it therefore meets a processor that works again.
        npd_sim::fail_call(step);
        ConsoleCapture cap;
        EXPECT_EQ(switch_add_vlan_flow(kPhy, tunnel, &f), SWITCH_E_FAIL);
        EXPECT_EQ(switch_vro_flowid_is_used(id), 1);
        // The final 1 says that the tunnel belongs to this flow alone, so the undo removes the
        // tunnel as well.
        EXPECT_EQ(switch_vro_undo_flow_creation(kPhy, tunnel, &f, 1), 0);
        cap.restore();
        EXPECT_EQ(switch_vro_flowid_is_used(id), 0);
        // The simulator keeps an entry as long as any piece of a flow is left, even a port mapping
        // without a flow, so null means that both are gone.
        EXPECT_EQ(npd_sim::flow(id), nullptr);
        EXPECT_EQ(npd_sim::tunnel(kPhy, tunnel), nullptr);
        ++tunnel;
    }
    EXPECT_NE(switch_add_vlan_flow(kPhy, 31, nullptr), 0);

    // Everything refused from the flow creation on: the undo cannot take the
    // port mapping down, so the id is kept, marked incomplete.
    uint16_t id = 0;
    ASSERT_EQ(switch_vro_alloc_flowid(&id), 0);
    const vlan_flow_info f = request(id, 5, 100);
    npd_sim::fail_call("Npd_Api_Flow_AddFlow");
    // The pattern refuses the delete calls as a group, because the undo makes several of them. It
    // stays in force until clear_faults.
    npd_sim::fail_pattern("Npd_Api_*Del*", npd_sim::kErrInjected, true);
    {
        ConsoleCapture cap;
        EXPECT_EQ(switch_add_vlan_flow(kPhy, 40, &f), SWITCH_E_FAIL);
        // The id must not go back to the pool while the processor still holds a mapping for it; a
        // new flow given the same id would collide with that mapping.
        EXPECT_EQ(switch_vro_undo_flow_creation(kPhy, 40, &f, 1), SWITCH_E_FAIL);
    }
    npd_sim::clear_faults();
    EXPECT_EQ(switch_vro_flowid_incomplete(id), 1);
    EXPECT_TRUE(flow(id).mapped);
    // Removing it later takes the missing pieces as removed.
    EXPECT_EQ(switch_vro_remove_flow(kPhy, 40, &f), 0);
    EXPECT_EQ(switch_vro_flowid_is_used(id), 0);
    EXPECT_EQ(npd_sim::flow(id), nullptr);

    uint16_t bad = 0;
    ASSERT_EQ(switch_vro_alloc_flowid(&bad), 0);
    vlan_flow_info g = request(bad, 5, 100);
    // An id of 16384 is out of range and gives a parameter error. An id that is in range but
    // unknown, such as 9000 in other cases, is refused by the processor and gives SWITCH_E_FAIL.
    g.flowid = 16384;
    EXPECT_EQ(switch_add_vlan_flow(kPhy, 31, &g), SWITCH_E_PARAM);
}

TEST_F(FlowTest, FlowDeletionRemovesFlowAndMappingAndIpBinding) {
    struct Case {
        // One row for each shape of flow: single tag, double tag, untagged and range. Deletion is
        // given the same request as creation.
        uint32_t type, untag, range;
    } cases[] = {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 0, 1}};
    uint16_t id = 40;
    for (const auto &c : cases) {
        vlan_flow_info f = request(id, 5, 100, 200, c.type);
        f.enUnTagFlg = c.untag;
        f.range_flag = c.range;
        ASSERT_EQ(switch_add_vlan_flow(kPhy, id, &f), 0);
        npd_flow_key_t key{0, id};
        // Switching the binding on gives the deletion something to take down besides the flow and
        // its mapping.
        ASSERT_EQ(Npd_Api_Security_SetIPBindSwitch(key, 0, 1), 0u);
        ConsoleCapture cap;
        EXPECT_EQ(switch_del_vlan_flow(kPhy, id, &f), 0);
        // The return value alone could hide a step that failed and only printed a message, so the
        // console has to stay empty too.
        EXPECT_EQ(cap.text(), "") << c.type << c.untag << c.range;
        EXPECT_EQ(npd_sim::flow(id), nullptr) << c.type << c.untag << c.range;
        // The tunnel mapping is the caller's to remove.
        EXPECT_NE(npd_sim::gem_mapping(kPhy, id), nullptr);
        ++id;
    }
    // Every step runs even when an earlier one fails, and the failure is reported.
    const vlan_flow_info f = request(50, 5, 100);
    ASSERT_EQ(switch_add_vlan_flow(kPhy, 50, &f), 0);
    // Only the flow deletion is refused. The port mapping must be gone all the same, which leaves
    // a flow that exists but is not mapped.
    npd_sim::fail_call("Npd_Api_Flow_DelFlow");
    {
        ConsoleCapture cap;
        EXPECT_EQ(switch_del_vlan_flow(kPhy, 50, &f), SWITCH_E_FAIL);
    }
    EXPECT_FALSE(flow(50).mapped);
    EXPECT_TRUE(flow(50).exists);
    // A piece already gone is a failure for a complete flow, not for one
    // marked incomplete.
    {
        ConsoleCapture cap;
        // This second call deletes the flow but finds no mapping, so it reports a failure although
        // nothing is left afterwards. Callers cannot read SWITCH_E_FAIL as "the flow is still
        // there".
        EXPECT_EQ(switch_del_vlan_flow(kPhy, 50, &f), SWITCH_E_FAIL);
    }
    EXPECT_EQ(npd_sim::flow(50), nullptr);
    EXPECT_EQ(switch_del_vlan_flow(SWITCH_PPORT_UPLINK, 50, &f), SWITCH_E_FAIL);
}

// ----------------------------------------------- VLAN operation rules

struct RuleCase {
    // rm and add are the numbers of tags the request takes off and puts on upstream.
    uint32_t rm, add;
    uint16_t in_cvid, out_cvid, out_svid;
    // Expected rules for the two directions, each written as tags removed, tags added, first VLAN,
    // second VLAN.
    npd_vlan_oper_t up, dn;
};

TEST_F(FlowTest, VlanOperationRulesFollowBothTables) {
    // Downstream undoes upstream: {1, 1, 100, 300} swaps 100 for 300 going up and 300 for 100
    // coming down. With two tags added, the outer one comes first (1000, then 100). If the request
    // removes one tag and adds two, but out_cvid equals in_cvid or is 65535, the C tag stays in
    // place: upstream only adds 1000 and downstream only removes one tag. An out_cvid of 200
    // forces the full exchange.
    const RuleCase cases[] = {
        // add 0 / 1
        {0, 0, 100, 100, 65535, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {1, 0, 100, 65535, 65535, {1, 0, 0, 0}, {0, 1, 100, 0}},
        {0, 1, 65535, 300, 65535, {0, 1, 300, 0}, {1, 0, 0, 0}},
        {1, 1, 100, 300, 65535, {1, 1, 300, 0}, {1, 1, 100, 0}},
        {1, 1, 100, 0, 65535, {1, 1, 0, 0}, {1, 1, 100, 0}},
        // add 2
        {0, 2, 65535, 100, 1000, {0, 2, 1000, 100}, {2, 0, 0, 0}},
        {1, 2, 100, 100, 1000, {0, 1, 1000, 0}, {1, 0, 0, 0}},
        {1, 2, 100, 65535, 1000, {0, 1, 1000, 0}, {1, 0, 0, 0}},
        {1, 2, 100, 200, 1000, {1, 2, 1000, 200}, {2, 1, 100, 0}},
    };
    uint16_t id = 60;
    for (const auto &c : cases) {
        // A new flow per row, because a rule set by an earlier row would satisfy the up_rule_set
        // and dn_rule_set check below.
        make_flow(id, id);
        vlan_oper_rule r{};
        r.ulFlowID = id;
        r.enTagRmRule = c.rm;
        r.enTagAddRule = c.add;
        r.in_cvid = c.in_cvid;
        // No expected rule contains 4000, so any use of in_svid would show up as a wrong VLAN.
        r.in_svid = 4000; // never used
        r.out_cvid = c.out_cvid;
        r.out_svid = c.out_svid;
        ASSERT_EQ(switch_update_vlan_oper_rule(&r), 0) << c.rm << "/" << c.add;
        const npd_sim::Flow &f = flow(id);
        ASSERT_TRUE(f.up_rule_set && f.dn_rule_set);
        EXPECT_EQ(f.up_rule.rm_rule, c.up.rm_rule) << c.rm << "/" << c.add << "/" << c.out_cvid;
        EXPECT_EQ(f.up_rule.add_rule, c.up.add_rule) << c.rm << "/" << c.add << "/" << c.out_cvid;
        EXPECT_EQ(f.up_rule.vlan1, c.up.vlan1) << c.rm << "/" << c.add << "/" << c.out_cvid;
        EXPECT_EQ(f.up_rule.vlan2, c.up.vlan2) << c.rm << "/" << c.add << "/" << c.out_cvid;
        EXPECT_EQ(f.dn_rule.rm_rule, c.dn.rm_rule) << c.rm << "/" << c.add << "/" << c.out_cvid;
        EXPECT_EQ(f.dn_rule.add_rule, c.dn.add_rule) << c.rm << "/" << c.add << "/" << c.out_cvid;
        EXPECT_EQ(f.dn_rule.vlan1, c.dn.vlan1) << c.rm << "/" << c.add << "/" << c.out_cvid;
        EXPECT_EQ(f.dn_rule.vlan2, c.dn.vlan2) << c.rm << "/" << c.add << "/" << c.out_cvid;
        ++id;
    }
}

TEST_F(FlowTest, VlanOperationRuleRefusals) {
    make_flow(70, 70);
    vlan_oper_rule r{};
    r.ulFlowID = 70;
    // Three added tags exceed what either direction can express, and the request is refused before
    // any rule is sent.
    r.enTagAddRule = 3;
    {
        ConsoleCapture cap;
        EXPECT_EQ(switch_update_vlan_oper_rule(&r), SWITCH_E_FAIL);
        EXPECT_NE(cap.text().find("add vlan tag num is error!"), std::string::npos);
    }
    EXPECT_FALSE(flow(70).up_rule_set);
    EXPECT_FALSE(flow(70).dn_rule_set);

    // Two tags removed: the downstream rule could not put them back, so the
    // request is refused before either direction is programmed (no flow is
    // left translated one way only).
    uint16_t id = 71;
    // These add counts are all accepted when no tag or one tag is removed, so the refusal has to
    // come from the remove count of 2.
    for (uint32_t add : {0u, 1u, 2u}) {
        make_flow(id, id);
        // The rule variable is reused, so it is cleared to keep values of the previous request out
        // of this one.
        r = vlan_oper_rule{};
        r.ulFlowID = id;
        r.enTagRmRule = 2;
        r.enTagAddRule = add;
        r.in_cvid = 100;
        r.out_cvid = 200;
        r.out_svid = 1000;
        ConsoleCapture cap;
        EXPECT_EQ(switch_update_vlan_oper_rule(&r), SWITCH_E_FAIL) << add;
        EXPECT_NE(cap.text().find("add vlan tag num is error!"), std::string::npos);
        EXPECT_FALSE(flow(id).up_rule_set) << add;
        EXPECT_FALSE(flow(id).dn_rule_set) << add;
        ++id;
    }

    // A refused upstream rule keeps the downstream one from being sent.
    r = vlan_oper_rule{};
    r.ulFlowID = 9000; // no such flow
    EXPECT_EQ(switch_update_vlan_oper_rule(&r), SWITCH_E_FAIL);
    // The count runs from SetUp, so it also shows that none of the refused requests above reached
    // the downstream call.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Flow_SetDnVlanOperRule"), 0u);

    ConsoleCapture cap;
    EXPECT_EQ(switch_update_vlan_oper_rule(nullptr), SWITCH_E_PARAM);
    // The whole console text is compared, including the leading space and the missing line end.
    EXPECT_EQ(cap.text(), " vlan oper rule para is error!!!");
}

// ---------------------------------------------------------- rate limits

TEST_F(FlowTest, RateLimitsAreClampedNeverRefused) {
    make_flow(80, 80);
    struct Case {
        // Direction is 0 or 1 and also serves as the index into the simulator's car arrays.
        uint32_t direction;
        switch_rate_profile in;
        npd_car_t out;
    } cases[] = {
        {0, {1, 1000, 2000, 3000, 4000}, {1000, 3000, 2000, 4000, 0}},
        {1, {1, 200000000, 200000000, 100000001, 128000001}, {100000000, 100000000, 128000000, 128000000, 0}},
        {0, {0, 100000000, 128000000, 100000000, 128000000}, {100000000, 100000000, 128000000, 128000000, 0}},
    };
    for (const auto &c : cases) {
        // The rows share a flow, so the last one replaces the limit that the first one set in
        // direction 0.
        ASSERT_EQ(switch_set_flow_car(80, c.direction, &c.in), 0);
        const npd_sim::Flow &f = flow(80);
        EXPECT_TRUE(f.car_enable[c.direction]);
        EXPECT_EQ(f.car[c.direction].cir, c.out.cir);
        EXPECT_EQ(f.car[c.direction].pir, c.out.pir);
        EXPECT_EQ(f.car[c.direction].cbs, c.out.cbs);
        EXPECT_EQ(f.car[c.direction].ebs, c.out.ebs);
        EXPECT_EQ(f.car[c.direction].rsv, 0u);
    }
    // One call switches off both directions; it takes no direction argument.
    ASSERT_EQ(switch_disable_flow_car(80), 0);
    EXPECT_FALSE(flow(80).car_enable[0]);
    EXPECT_FALSE(flow(80).car_enable[1]);

    const switch_rate_profile rate{1, 1, 1, 1, 1};
    EXPECT_EQ(switch_set_flow_car(80, 2, &rate), SWITCH_E_PARAM);
    EXPECT_EQ(switch_set_flow_car(80, 0, nullptr), SWITCH_E_PARAM);
    // The direction and profile are valid here, so the refusal comes from the processor, which has
    // no flow 9000.
    EXPECT_EQ(switch_set_flow_car(9000, 0, &rate), SWITCH_E_FAIL);
    EXPECT_EQ(switch_disable_flow_car(9000), SWITCH_E_FAIL);
}

// ----------------------------------------------- priorities and TPIDs

TEST_F(FlowTest, PriorityPolicyPerTrustMode) {
    struct Case {
        uint32_t trust, direction;
        // The S tag and the C tag, in the order the call takes them.
        vlan_info s, c;
        npd_pri_policy_t expect;
    } cases[] = {
        {0, 0, tag(0x88A8, 5, 1000), tag(0x8100, 3, 100), {{5, 3, 0}, 0, 8, 4, 4, 0}},
        {1, 0, tag(0x88A8, 5, 1000), tag(0x8100, 3, 100), {{5, 3, 0}, 0, 0, 4, 4, 0}},
        {2, 0, tag(0x88A8, 5, 1000), tag(0x8100, 3, 100), {{5, 3, 3}, 0, 0, 4, 4, 0}},
        {2, 0, tag(0x88A8, 5, 1000), tag(0x8100, 255, 100), {{5, 0, 5}, 0, 0, 4, 1, 0}},
        {2, 1, tag(0x88A8, 5, 1000), tag(0x8100, 3, 100), {{5, 3, 3}, 0, 3, 0, 0, 0}},
        {0, 0, tag(0x88A8, 255, 1000), tag(0x8100, 255, 100), {{0, 0, 0}, 0, 8, 1, 1, 0}},
        {1, 1, tag(0x88A8, 6, 1000), kNoTag, {{6, 0, 0}, 0, 0, 4, 0, 0}},
        {2, 0, tag(0x88A8, 6, 1000), kNoTag, {{6, 0, 6}, 0, 0, 4, 0, 0}},
        {0, 1, kNoTag, tag(0x8100, 2, 100), {{2, 0, 0}, 0, 8, 4, 0, 0}},
        {0, 1, kNoTag, tag(0x8100, 255, 100), {{0, 0, 0}, 0, 8, 1, 0, 0}},
    };
    make_flow(90, 90);
    int n = 0;
    for (const auto &c : cases) {
        // The policy reads the global at the moment of the call, so it has to be set before each
        // row.
        g_switch_trust_mode = c.trust;
        ASSERT_EQ(switch_set_flow_pri_policy(90, c.direction, c.s, c.c), 0) << n;
        const npd_sim::Flow &f = flow(90);
        ASSERT_TRUE(f.pri_set[c.direction]) << n;
        const npd_pri_policy_t &p = f.pri[c.direction];
        EXPECT_EQ(p.pri[0], c.expect.pri[0]) << n;
        EXPECT_EQ(p.pri[1], c.expect.pri[1]) << n;
        EXPECT_EQ(p.pri[2], c.expect.pri[2]) << n;
        EXPECT_EQ(p.mode, c.expect.mode) << n;
        EXPECT_EQ(p.src1, c.expect.src1) << n;
        EXPECT_EQ(p.src2, c.expect.src2) << n;
        ++n;
    }
    const uint64_t before = npd_sim::call_count("Npd_Api_Flow_SetFlowPriPolicy");
    // No S tag and a C tag with VLAN 0: there is nothing to program, so the call succeeds without
    // touching the processor. The row's priority of 3 is not used.
    EXPECT_EQ(switch_set_flow_pri_policy(90, 0, kNoTag, tag(0x8100, 3, 0)), 0);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Flow_SetFlowPriPolicy"), before);
    // With VLAN 10 the request does go out, and the unknown flow is refused.
    EXPECT_EQ(switch_set_flow_pri_policy(9000, 0, kNoTag, tag(0x8100, 3, 10)), SWITCH_E_FAIL);
}

TEST_F(FlowTest, TpidModesAndStackingTpids) {
    struct Case {
        vlan_info out_s, out_c;
        // Tell whether each tag position gets a mode at all; outer and inner are compared only
        // where the matching flag is true.
        bool outer_set, inner_set;
        uint32_t outer, inner;
        uint32_t stacking; // 0: untouched
    } cases[] = {
        {tag(0x88A8, 255, 1000), tag(0x8100, 255, 100), true, true, 3, 0, 0x88A8},
        {tag(0x9100, 255, 1000), tag(0x9200, 255, 100), true, true, 1, 2, 0},
        {kNoTag, tag(0x9100, 255, 100), true, false, 1, 0, 0},
        {kNoTag, tag(0x88A8, 255, 100), true, false, 3, 0, 0x88A8},
        // One tag: the mode is read from out_cvlan's TPID.
        {tag(0x88A8, 255, 1000), tag(0x9200, 255, 65535), true, false, 2, 0, 0},
        {tag(0x1234, 255, 1000), tag(0x8100, 255, 100), false, false, 0, 0, 0},
        {tag(0x88A8, 255, 1000), tag(0x1234, 255, 100), false, false, 0, 0, 0},
        {kNoTag, kNoTag, false, false, 0, 0, 0},
    };
    uint16_t id = 100;
    for (const auto &c : cases) {
        // The stacking TPIDs are global to the processor and the calls are counted, so each row
        // needs a new start. The reset also drops the flow, which is why it is created inside the
        // loop.
        npd_sim::reset();
        const vlan_flow_info req = request(id, 5, 100);
        ASSERT_EQ(switch_add_vlan_flow(kPhy, id, &req), 0);
        ASSERT_EQ(switch_vro_set_vlan_pri_and_tpid(id, kNoTag, kNoTag, c.out_s, c.out_c), 0) << id;
        const npd_sim::Flow &f = flow(id);
        EXPECT_EQ(f.tpid_set[0], c.outer_set) << id;
        EXPECT_EQ(f.tpid_set[1], c.inner_set) << id;
        if (c.outer_set) {
            EXPECT_EQ(f.tpid_mode[0], c.outer) << id;
        }
        if (c.inner_set) {
            EXPECT_EQ(f.tpid_mode[1], c.inner) << id;
        }
        const auto lock = npd_sim::lock_state();
        const npd_sim::State &st = npd_sim::state();
        EXPECT_EQ(npd_sim::call_count("Npd_Api_Vlan_SetGlobalStackingVlanInnerTPID"), c.stacking ? 1u : 0u) << id;
        EXPECT_EQ(st.stacking_inner_tpid, c.stacking ? c.stacking : 0x8100u) << id;
        // The outer stacking TPID reads 0x88A8 whether or not it was written, so only the call
        // count below can tell the two apart.
        EXPECT_EQ(st.stacking_outer_tpid, 0x88A8u) << id;
        EXPECT_EQ(npd_sim::call_count("Npd_Api_Vlan_SetGlobalStackingVlanOuterTPID"), c.stacking ? 1u : 0u) << id;
        ++id;
    }
}

TEST_F(FlowTest, PriAndTpidProgramsBothDirections) {
    make_flow(120, 120);
    g_switch_trust_mode = 1;
    ASSERT_EQ(
        switch_vro_set_vlan_pri_and_tpid(120, kNoTag, tag(0x8100, 2, 10), tag(0x88A8, 4, 1000), tag(0x8100, 255, 10)),
        0);
    const npd_sim::Flow &f = flow(120);
    ASSERT_TRUE(f.pri_set[1]);
    EXPECT_EQ(f.pri[1].pri[0], 2);
    ASSERT_TRUE(f.pri_set[0]);
    EXPECT_EQ(f.pri[0].pri[0], 4);
    // The outgoing C tag has priority 255, which gives source 1, as in the policy table above.
    EXPECT_EQ(f.pri[0].src2, 1u);
    // The TPID step can fail after priorities have been programmed; the call has to report that
    // instead of answering for the priorities alone.
    npd_sim::fail_call("Npd_Api_Flow_SetUpFlowTpidMode");
    EXPECT_EQ(switch_vro_set_vlan_pri_and_tpid(120, kNoTag, kNoTag, tag(0x88A8, 4, 1000), tag(0x8100, 255, 10)),
              SWITCH_E_FAIL);
}

// ----------------------------------------------------- subscriber queue

TEST_F(FlowTest, SubscriberQueueOfTheOnu) {
    make_flow(130, 130);
    ASSERT_EQ(switch_vro_set_hqos(kPon, 128, 130), 0);
    // Each port owns 128 queues: port 4 starts at 3 * 128 = 384, and ONU 128, the last one, takes
    // 384 + 127 = 511.
    const uint32_t sqid = ((kPon - 1) << 7) + 127;
    EXPECT_TRUE(flow(130).sub_idx_set);
    EXPECT_EQ(flow(130).sub_idx, sqid);
    // The index stored in the flow is only a reference. The queue behind it has to be mapped as
    // well, here to its own number.
    EXPECT_EQ(npd_sim::qos().sub_idx_sq.at(sqid), sqid);

    struct Case {
        uint32_t port, onu, flowid;
    } bad[] = {{17, 1, 130}, {0, 1, 130}, {kPon, 0, 130}, {kPon, 129, 130}, {kPon, 1, 16384}};
    const uint64_t before = npd_sim::total_calls();
    for (const auto &c : bad) {
        ConsoleCapture cap;
        EXPECT_EQ(switch_vro_set_hqos(c.port, c.onu, c.flowid), SWITCH_E_FAIL);
        EXPECT_NE(cap.text().find("port_no = " + std::to_string(c.port)), std::string::npos);
    }
    EXPECT_EQ(npd_sim::total_calls(), before);
}

// ------------------------------------------------- VS VLAN attachment

class AttachTest : public FlowTest {
protected:
    void SetUp() override {
        // The base set-up resets the processor, so the two flows can only be made after it.
        FlowTest::SetUp();
        make_flow(200, 200);
        make_flow(201, 201);
    }
    // Reads the number of flows attached to a VS VLAN. The query must succeed even when none is
    // left, since cases call it after the last detach and expect 0.
    static uint32_t refs(uint32_t volt, uint32_t vid) {
        uint32_t c = 0;
        EXPECT_EQ(switch_vro_get_vsvlan(volt, vid, &c), 0);
        return c;
    }
    static std::vector<uint16_t> recorded(uint16_t vsvlan) {
        const switch_fid_flow_info *rec = switch_vro_find_flow_in_fid(vsvlan);
        // Only the first vs_vlan_count entries of the record are valid. A VS VLAN without a record
        // gives an empty list, so a missing record compares like an empty one.
        return rec ? std::vector<uint16_t>(rec->flowid, rec->flowid + rec->vs_vlan_count) : std::vector<uint16_t>{};
    }
};

TEST_F(AttachTest, AttachPutsTheFlowInTheVsVlanAndItsBroadcastList) {
    const uint16_t idx = switch_vsvlan_index(2, 100);
    ASSERT_EQ(switch_vro_set_flow_fwd_attribute(2, 100, 200), 0);
    const npd_sim::VsVlan *v = npd_sim::vsvlan(idx);
    // One attachment shows in four places that have to agree: membership and broadcast list in the
    // processor, the flow-in-FID record, the flow's own entry and the reference count.
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->members.count(200), 1u);
    EXPECT_EQ(v->bc_members.count(200), 1u);
    EXPECT_EQ(recorded(idx), (std::vector<uint16_t>{200}));
    EXPECT_EQ(g_switch_vs_vlan_flow[200].used, 1);
    EXPECT_EQ(g_switch_vs_vlan_flow[200].volt, 2);
    EXPECT_EQ(g_switch_vs_vlan_flow[200].vlan_id, 100);
    EXPECT_EQ(refs(2, 100), 1u);

    // Attached elsewhere: nothing changes.
    const uint64_t before = npd_sim::total_calls();
    // A flow belongs to one VS VLAN at a time. The call answers 0 although it did not move the
    // flow, so a caller has to detach it first to move it.
    EXPECT_EQ(switch_vro_set_flow_fwd_attribute(2, 101, 200), 0);
    EXPECT_EQ(npd_sim::total_calls(), before);
    EXPECT_EQ(npd_sim::vsvlan(switch_vsvlan_index(2, 101)), nullptr);
    EXPECT_EQ(g_switch_vs_vlan_flow[200].vlan_id, 100);

    // Again to the same: detached and attached again, one reference.
    EXPECT_EQ(switch_vro_set_flow_fwd_attribute(2, 100, 200), 0);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Flow_DelFlowFromVlan"), 1u);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Flow_AddFlowToVlan"), 2u);
    ASSERT_NE(npd_sim::vsvlan(idx), nullptr);
    EXPECT_EQ(npd_sim::vsvlan(idx)->members.count(200), 1u);
    EXPECT_EQ(npd_sim::vsvlan(idx)->bc_members.count(200), 1u);
    EXPECT_EQ(recorded(idx), (std::vector<uint16_t>{200}));
    EXPECT_EQ(refs(2, 100), 1u);
}

TEST_F(AttachTest, LastDetachRemovesTheVsVlanAndFlushesItsAddresses) {
    const uint16_t idx = switch_vsvlan_index(0, 300);
    ASSERT_EQ(switch_vro_set_flow_fwd_attribute(0, 300, 200), 0);
    ASSERT_EQ(switch_vro_set_flow_fwd_attribute(0, 300, 201), 0);
    EXPECT_EQ(refs(0, 300), 2u);
    EXPECT_EQ(recorded(idx), (std::vector<uint16_t>{200, 201}));
    // An address learned on flow 200 makes the flush visible. A detach that skipped it would leave
    // the address pointing at a flow no longer in the VS VLAN.
    ASSERT_EQ(npd_sim::add_mac(idx, kMac, 200), 0u);

    // Detaching with another VS VLAN named changes nothing.
    EXPECT_EQ(switch_vro_del_flow_fwd_attribute(0, 301, 200), 0);
    EXPECT_EQ(switch_vro_del_flow_fwd_attribute(1, 300, 200), 0);
    EXPECT_EQ(g_switch_vs_vlan_flow[200].used, 1);

    EXPECT_EQ(switch_vro_del_flow_fwd_attribute(0, 300, 200), 0);
    EXPECT_EQ(npd_sim::mac_entry(idx, kMac), nullptr); // flushed by flow
    // Flow 201 is still attached, so the VS VLAN has to outlive the first detach.
    ASSERT_NE(npd_sim::vsvlan(idx), nullptr);
    EXPECT_EQ(npd_sim::vsvlan(idx)->members.count(200), 0u);
    EXPECT_EQ(recorded(idx), (std::vector<uint16_t>{201}));
    EXPECT_EQ(g_switch_vs_vlan_flow[200].used, 0);
    EXPECT_EQ(g_switch_vs_vlan_flow[200].vlan_id, 0);

    ASSERT_EQ(npd_sim::add_mac(idx, kMac, 201), 0u);
    npd_sim::trace_to_ring();
    EXPECT_EQ(switch_vro_del_flow_fwd_attribute(0, 300, 201), 0);
    EXPECT_EQ(npd_sim::vsvlan(idx), nullptr);
    // Counted since SetUp, so the flush of the whole VS VLAN ran for the last detach only; the
    // first one flushed by flow.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Mac_DelDynamicMacByVlan"), 1u);
    EXPECT_EQ(refs(0, 300), 0u);
    EXPECT_EQ(switch_vro_find_flow_in_fid(idx), nullptr);
    // The flows themselves stay.
    EXPECT_TRUE(flow(201).exists);
}

TEST_F(AttachTest, FailedAttachGivesBackItsReference) {
    const uint16_t idx = switch_vsvlan_index(1, 50);
    npd_sim::fail_call("Npd_Api_Flow_AddFlowToVlan");
    // The reference is taken before the flow joins, so the failure has to give it back and remove
    // the VS VLAN that was created for it.
    EXPECT_EQ(switch_vro_set_flow_fwd_attribute(1, 50, 200), SWITCH_E_FAIL);
    EXPECT_EQ(refs(1, 50), 0u);
    EXPECT_EQ(npd_sim::vsvlan(idx), nullptr);
    EXPECT_EQ(g_switch_vs_vlan_flow[200].used, 0);

    npd_sim::fail_call("Npd_Api_Flow_AddFlowToVlanBcList");
    // This time the flow has already joined when the broadcast list is refused, so the undo must
    // also take it out of the VS VLAN.
    EXPECT_EQ(switch_vro_set_flow_fwd_attribute(1, 50, 200), SWITCH_E_FAIL);
    EXPECT_EQ(refs(1, 50), 0u);
    EXPECT_EQ(npd_sim::vsvlan(idx), nullptr);
    EXPECT_EQ(switch_vro_find_flow_in_fid(idx), nullptr);
    EXPECT_EQ(flow(200).vsvlans.size(), 0u);

    // A flow the processor does not have.
    EXPECT_EQ(switch_vro_set_flow_fwd_attribute(1, 50, 999), SWITCH_E_FAIL);
    EXPECT_EQ(refs(1, 50), 0u);

    // Then it works.
    EXPECT_EQ(switch_vro_set_flow_fwd_attribute(1, 50, 200), 0);
    // Exactly one reference shows that the three failed attempts left no count behind.
    EXPECT_EQ(refs(1, 50), 1u);
}

// A broadcast list the processor refuses, and then the flush of the detach
// that would undo the attachment: the flow stays attached, recorded as
// lacking its broadcast list, and the next attachment to that VS VLAN makes
// it whole.
TEST_F(AttachTest, AttachmentWithoutItsBroadcastListIsMadeAgain) {
    const uint16_t idx = switch_vsvlan_index(1, 60);
    npd_sim::fail_call("Npd_Api_Flow_AddFlowToVlanBcList");
    npd_sim::fail_call("Npd_Api_Mac_DelDynamicMacByFlowID");
    EXPECT_EQ(switch_vro_set_flow_fwd_attribute(1, 60, 200), SWITCH_E_FAIL);
    // The entry and the reference stay because the processor still has the flow as a member.
    // Clearing them would leave a membership that no later detach could find.
    EXPECT_EQ(g_switch_vs_vlan_flow[200].used, 1);
    EXPECT_EQ(g_switch_vs_vlan_flow[200].incomplete, 1);
    EXPECT_EQ(refs(1, 60), 1u);
    EXPECT_EQ(flow(200).bc_vsvlans.count(idx), 0u);

    // The repeated call detaches the flow and attaches it afresh, which supplies the broadcast
    // list without raising the reference count.
    EXPECT_EQ(switch_vro_set_flow_fwd_attribute(1, 60, 200), 0);
    EXPECT_EQ(g_switch_vs_vlan_flow[200].incomplete, 0);
    EXPECT_EQ(flow(200).bc_vsvlans.count(idx), 1u);
    EXPECT_EQ(refs(1, 60), 1u);

    // Attached again where it is, with the processor refusing to take it out
    // first: answered, and the flow stays as it was.
    npd_sim::fail_call("Npd_Api_Flow_DelFlowFromVlan");
    EXPECT_EQ(switch_vro_set_flow_fwd_attribute(1, 60, 200), SWITCH_E_FAIL);
    EXPECT_EQ(g_switch_vs_vlan_flow[200].used, 1);
    EXPECT_EQ(flow(200).bc_vsvlans.count(idx), 1u);
    EXPECT_EQ(refs(1, 60), 1u);
}

TEST_F(AttachTest, FailedDetachKeepsTheAttachment) {
    ASSERT_EQ(switch_vro_set_flow_fwd_attribute(3, 30, 200), 0);
    npd_sim::fail_call("Npd_Api_Flow_DelFlowFromVlan");
    // The detach stops at the refusal and leaves the tables matching the processor, so it can
    // simply be repeated.
    EXPECT_EQ(switch_vro_del_flow_fwd_attribute(3, 30, 200), SWITCH_E_FAIL);
    EXPECT_EQ(g_switch_vs_vlan_flow[200].used, 1);
    EXPECT_EQ(refs(3, 30), 1u);
    EXPECT_EQ(recorded(switch_vsvlan_index(3, 30)), (std::vector<uint16_t>{200}));

    // A failed address flush keeps the attachment too, so that the addresses
    // do not stay in the VS VLAN without the flow; the next detach flushes them.
    npd_sim::fail_call("Npd_Api_Mac_DelDynamicMacByFlowID");
    EXPECT_EQ(switch_vro_del_flow_fwd_attribute(3, 30, 200), SWITCH_E_FAIL);
    EXPECT_EQ(g_switch_vs_vlan_flow[200].used, 1);
    EXPECT_EQ(refs(3, 30), 1u);
    EXPECT_EQ(switch_vro_del_flow_fwd_attribute(3, 30, 200), 0);
    EXPECT_EQ(refs(3, 30), 0u);
}

TEST_F(AttachTest, OutOfRangeArgumentsAreRefused) {
    struct Case {
        uint32_t volt, vid, flowid;
    } cases[] = {{8, 10, 200}, {0, 4096, 200}, {0, 10, 16384}, {0, 0, 200}, {0, 65535, 200}};
    for (const auto &c : cases) {
        EXPECT_EQ(switch_vro_set_flow_fwd_attribute(c.volt, c.vid, c.flowid), SWITCH_E_FAIL);
        EXPECT_EQ(switch_vro_del_flow_fwd_attribute(c.volt, c.vid, c.flowid), SWITCH_E_FAIL);
    }
    // A refused request must not create a VS VLAN on its way out.
    EXPECT_EQ(npd_sim::vsvlan_count(), 0u);
    ConsoleCapture cap;
    EXPECT_EQ(switch_vro_del_flow_fwd_attribute(0, 0, 200), SWITCH_E_FAIL);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the function's name.
    EXPECT_EQ(cap.text().rfind("[switch_vro_del_flow_fwd_attribute ", 0), 0u);
    EXPECT_NE(cap.text().find("vid = 0, flowid = 200"), std::string::npos);
}

} // namespace
