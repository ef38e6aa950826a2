// Flooding of unknown multicast: by VLAN on every PON port, by VLAN on one
// PON port, and the processor's unknown-multicast policy of a VS VLAN.
#include "test_mc_support.h"

#include "qmdrv_switch_api.h"

namespace {

using namespace mc_test;

class McFlood : public McTest {
protected:
    // An ordinary flow attached to (volt, vlan) the way the service builders do it.
    static void attach(uint32_t flowid, uint32_t volt, uint32_t vlan) {
        npd_flow_record_t rec{};
        rec.valid = 1;
        ASSERT_EQ(Npd_Api_Flow_AddFlow(flowid, &rec), 0u);
        SwitchLockGuard guard(g_switch_vlan_op_lock);
        ASSERT_EQ(switch_vro_set_flow_fwd_attribute(volt, vlan, flowid), 0);
    }
    static bool in_vlan(uint32_t vsvlan, uint32_t flowid) {
        const npd_sim::VsVlan *v = npd_sim::vsvlan(vsvlan);
        return v && v->members.count(static_cast<uint16_t>(flowid)) &&
               v->bc_members.count(static_cast<uint16_t>(flowid));
    }
    static bool out_of_vlan(uint32_t vsvlan, uint32_t flowid) {
        const npd_sim::VsVlan *v = npd_sim::vsvlan(vsvlan);
        return v && !v->members.count(static_cast<uint16_t>(flowid)) &&
               !v->bc_members.count(static_cast<uint16_t>(flowid));
    }
    static bool flow_exists(uint32_t flowid) {
        const npd_sim::Flow *f = npd_sim::flow(flowid);
        return f && f->exists;
    }
};

// Mode 2 is the state after start-up, so both requests ask for what is already set. The equal call
// counts show that they return before any processor call.
TEST_F(McFlood, ModeAlreadySetDoesNothing) {
    const uint64_t calls = npd_sim::total_calls();
    EXPECT_EQ(switch_vro40735_set_mc_flood_by_vlan(0, 2, 100, 4095), 0);
    EXPECT_EQ(switch_vro40735_set_mcflood_to_port_by_vlan(0, 2, 100, 3, 1, 4095), 0);
    EXPECT_EQ(npd_sim::total_calls(), calls);
}

TEST_F(McFlood, FloodByVlanCreatesFloodFlowsAndMovesTheVlansFlowsOut) {
    attach(20, 0, 100);
    attach(10, 0, 100);
    attach(30, 1, 100); // the same VLAN in another volt
    attach(40, 0, 200); // another VLAN
    // Logical port 5 loses its physical port. The flooding call must skip it, still return 0 and
    // serve the other 15 ports.
    g_array_log2phy_port[5] = SWITCH_PORT_UNMAPPED;

    npd_sim::trace_to_ring();
    EXPECT_EQ(switch_vro40735_set_mc_flood_by_vlan(0, 0, 100, 4095), 0);
    EXPECT_EQ(g_switch_mc_flood_enable, 0u);
    EXPECT_EQ(traced_flowids("Npd_Api_Flow_DelFlowFromVlan"), (std::vector<uint32_t>{10, 20, 30}));
    EXPECT_TRUE(out_of_vlan(100, 10));
    EXPECT_TRUE(out_of_vlan(100, 20));
    // A VS VLAN index is volt * 4096 + VLAN: volt 1 and VLAN 100 give 4196 = 0x1064. Flow 30 must
    // leave as well, because the VLAN is cleared of its flows in each volt that has it.
    EXPECT_TRUE(out_of_vlan(0x1064, 30));
    EXPECT_TRUE(in_vlan(200, 40));
    for (uint32_t p = 1; p <= 16; ++p) {
        // Flood flows take one id per logical port, 16352 for port 1 up to 16367 for port 16. They
        // end just below 16368, the multicast flow of port 1.
        const uint32_t f = 16352 + p - 1;
        if (p == 5) {
            EXPECT_FALSE(flow_exists(f));
            continue;
        }
        ASSERT_TRUE(flow_exists(f)) << p;
        const npd_sim::Flow &flow = *npd_sim::flow(f);
        EXPECT_EQ(flow.sub_idx, 2048 + p - 1);
        EXPECT_EQ(flow.mapping.mng_port, p - 1);
        EXPECT_EQ(flow.mapping.tunnel, 4095u);
        EXPECT_EQ(flow.mapping.vlan1, 100u);
        EXPECT_TRUE(flow.up_rule_set && flow.dn_rule_set);
        EXPECT_EQ(flow.up_rule.add_rule, 0u);
        EXPECT_TRUE(in_vlan(100, f)) << p;
    }

    // The mode is one for all VLANs: another VLAN with the same mode does nothing.
    const uint64_t calls = npd_sim::total_calls();
    EXPECT_EQ(switch_vro40735_set_mc_flood_by_vlan(0, 0, 300, 4095), 0);
    EXPECT_EQ(npd_sim::total_calls(), calls);

    // Flooding off: flood flows go, the VLAN's flows come back.
    npd_sim::trace_clear();
    EXPECT_EQ(qmdrv_switch_set_mc_flood_by_vlan(0, 2, 100, 4095), 0);
    EXPECT_EQ(g_switch_mc_flood_enable, 2u);
    EXPECT_EQ(traced_flowids("Npd_Api_Flow_AddFlowToVlan"), (std::vector<uint32_t>{10, 20, 30}));
    EXPECT_TRUE(in_vlan(100, 10));
    EXPECT_TRUE(in_vlan(100, 20));
    EXPECT_TRUE(in_vlan(0x1064, 30));
    // The range includes 16356, which was not created for the unmapped port 5. The second check
    // covers the mapping of tunnel 4095 on physical ports 0 to 15, which must go together with the
    // flow.
    for (uint32_t f = 16352; f <= 16367; ++f) {
        EXPECT_FALSE(flow_exists(f)) << f;
        EXPECT_TRUE(npd_sim::flows_on_tunnel(f - 16352, 4095).empty());
    }
}

TEST_F(McFlood, FloodByVlanFindsFlowsWithoutAFlowRecord) {
    // A flow whose VS VLAN has no per-VS-VLAN flow record (the record table
    // was full when it was attached): found by walking the flow records.
    attach(50, 2, 100);
    npd_flow_record_t rec{};
    rec.valid = 1;
    ASSERT_EQ(Npd_Api_Flow_AddFlow(60, &rec), 0u);
    {
        SwitchLockGuard guard(g_switch_vlan_op_lock);
        ASSERT_EQ(switch_vro_add_vsvlan(3, 100), 0);
    }
    ASSERT_EQ(Npd_Api_Flow_AddFlowToVlan(0, 0x3064, 60), 0u);
    ASSERT_EQ(Npd_Api_Flow_AddFlowToVlanBcList(0x3064, 60, 0), 0u);
    // The 3 and the 100 repeat the volt and VLAN of 0x3064. Flow 60 was put into the VS VLAN by
    // direct processor calls, so this entry is what lets the walk find it.
    g_switch_vs_vlan_flow[60] = {1, 3, 0, 0, 100};

    npd_sim::trace_to_ring();
    EXPECT_EQ(switch_vro40735_set_mc_flood_by_vlan(0, 0, 100, 4095), 0);
    EXPECT_EQ(traced_flowids("Npd_Api_Flow_DelFlowFromVlan"), (std::vector<uint32_t>{50, 60}));
    EXPECT_TRUE(out_of_vlan(0x2064, 50));
    EXPECT_TRUE(out_of_vlan(0x3064, 60));
}

// Flows are attached from 1001 down to 1, so the one that no longer fits the record is flow 1. It
// must still appear in the list of removals, and the last check looks at it by itself.
TEST_F(McFlood, FloodByVlanFindsFlowsBeyondAFullFlowRecord) {
    // A VS VLAN record holds 1000 flows; the 1001st is attached unrecorded.
    for (uint32_t f = 1001; f >= 1; --f)
        attach(f, 0, 100);
    const switch_fid_flow_info *rec = switch_vro_find_flow_in_fid(100);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(rec->vs_vlan_count, SWITCH_FID_FLOW_MAX);

    npd_sim::trace_to_ring(8192);
    EXPECT_EQ(switch_vro40735_set_mc_flood_by_vlan(0, 0, 100, 4095), 0);
    std::vector<uint32_t> want;
    for (uint32_t f = 1; f <= 1001; ++f)
        want.push_back(f);
    EXPECT_EQ(traced_flowids("Npd_Api_Flow_DelFlowFromVlan"), want);
    EXPECT_TRUE(out_of_vlan(100, 1));
}

TEST_F(McFlood, RefusedFloodStepsAreReportedAndTheSameModeAgainCompletesThem) {
    attach(10, 0, 100);
    npd_sim::fail_pattern("Npd_Api_Port_AddGemportMapping", npd_sim::kErrInjected, true);
    EXPECT_EQ(switch_vro40735_set_mc_flood_by_vlan(0, 0, 100, 4095), SWITCH_E_FAIL);
    EXPECT_EQ(g_switch_mc_flood_enable, 0u);
    EXPECT_FALSE(flow_exists(16352));
    EXPECT_TRUE(out_of_vlan(100, 10));
    npd_sim::clear_faults();

    // The mode is stored, but the same mode asked again is not taken as done.
    EXPECT_EQ(switch_vro40735_set_mc_flood_by_vlan(0, 0, 100, 4095), 0);
    for (uint32_t f = 16352; f <= 16367; ++f)
        EXPECT_TRUE(flow_exists(f) && in_vlan(100, f)) << f;
    const uint64_t calls = npd_sim::total_calls();
    EXPECT_EQ(switch_vro40735_set_mc_flood_by_vlan(0, 0, 100, 4095), 0);
    EXPECT_EQ(npd_sim::total_calls(), calls);
}

TEST_F(McFlood, RefusedFloodOffIsReportedAndItsUndoOrRetryFinishesIt) {
    attach(10, 0, 100);
    ASSERT_EQ(switch_vro40735_set_mc_flood_by_vlan(0, 0, 100, 4095), 0);
    npd_sim::fail_call("Npd_Api_Flow_AddFlowToVlan");
    EXPECT_EQ(switch_vro40735_set_mc_flood_by_vlan(0, 2, 100, 4095), SWITCH_E_FAIL);
    npd_sim::clear_faults();
    EXPECT_EQ(g_switch_mc_flood_enable, 2u);
    EXPECT_FALSE(in_vlan(100, 10));

    // The retry puts the flow back; the flood flows already gone count as removed.
    EXPECT_EQ(switch_vro40735_set_mc_flood_by_vlan(0, 2, 100, 4095), 0);
    EXPECT_TRUE(in_vlan(100, 10));
    for (uint32_t f = 16352; f <= 16367; ++f)
        EXPECT_FALSE(flow_exists(f)) << f;
}

TEST_F(McFlood, FloodIntoAVlanVolt0DoesNotHoldIsNoFailure) {
    // The flood flows join VS VLAN (0, 100), which nothing holds here: the
    // processor's "not found" is no failure; once it is held, it is one.
    attach(30, 1, 100);
    EXPECT_EQ(switch_vro40735_set_mc_flood_by_vlan(0, 0, 100, 4095), 0);
    EXPECT_TRUE(out_of_vlan(0x1064, 30));
    EXPECT_EQ(switch_vro40735_set_mc_flood_by_vlan(0, 2, 100, 4095), 0);
    attach(10, 0, 100);
    npd_sim::fail_call("Npd_Api_Flow_AddFlowToVlanBcList", npd_sim::kErrNotFound);
    EXPECT_EQ(switch_vro40735_set_mc_flood_by_vlan(0, 0, 100, 4095), SWITCH_E_FAIL);
}

TEST_F(McFlood, BadFloodArgumentsAreRefused) {
    struct Case {
        uint16_t vlan, port;
        uint32_t tunnel;
    } cases[] = {{0, 3, 4095}, {4096, 3, 4095}, {100, 3, 4096}, {100, 0, 4095}, {100, 17, 4095}};
    for (const auto &c : cases) {
        EXPECT_EQ(switch_vro40735_set_mcflood_to_port_by_vlan(0, 0, c.vlan, c.port, 1, c.tunnel), SWITCH_E_PARAM)
            << c.vlan << "/" << c.port << "/" << c.tunnel;
        // The all-port function takes no port, so just the cases with the valid port 3 are passed
        // to it. {100, 0, 4095} would be a good request there and would switch the mode to 0.
        if (c.port == 3) {
            EXPECT_EQ(switch_vro40735_set_mc_flood_by_vlan(0, 0, c.vlan, c.tunnel), SWITCH_E_PARAM);
        }
    }
    // The refused requests asked for mode 0, so one that slipped through would show here as a
    // changed mode.
    EXPECT_EQ(g_switch_mc_flood_enable, 2u);
    for (uint32_t p = 0; p < 16; ++p)
        EXPECT_EQ(g_switch_mc_flood_pon_enable[p], 2u);
}

TEST_F(McFlood, PerPortFloodUsesThePortsMulticastFlowAndKeepsIt) {
    attach(10, 0, 100);
    // The join puts flow 16370 (16367 + port 3) into a group before flooding starts, so the test
    // can show that switching flooding off leaves that group alone.
    ASSERT_EQ(join(0, 3, 4095, kGroupMac, 100), 0);

    EXPECT_EQ(switch_vro40735_set_mcflood_to_port_by_vlan(0, 0, 100, 3, 2, 4095), 0);
    // The mode array is indexed from 0, so logical port 3 is entry 2. Neither its neighbour nor
    // the all-port mode may change.
    EXPECT_EQ(g_switch_mc_flood_pon_enable[2], 0u);
    EXPECT_EQ(g_switch_mc_flood_pon_enable[3], 2u);
    EXPECT_EQ(g_switch_mc_flood_enable, 2u);
    EXPECT_TRUE(in_vlan(100, 16370));
    EXPECT_EQ(npd_sim::flow(16370)->sub_idx, 2050u);
    EXPECT_TRUE(out_of_vlan(100, 10));
    EXPECT_FALSE(flow_exists(16352 + 2)); // the all-port flood flow is not used
    EXPECT_FALSE(npd_sim::vsvlan(100)->members.count(16371));

    // Same mode again: nothing.
    const uint64_t calls = npd_sim::total_calls();
    EXPECT_EQ(switch_vro40735_set_mcflood_to_port_by_vlan(0, 0, 100, 3, 2, 4095), 0);
    EXPECT_EQ(npd_sim::total_calls(), calls);

    // Off: the multicast flow leaves the VLAN but stays, with its group.
    EXPECT_EQ(switch_vro40735_set_mcflood_to_port_by_vlan(0, 2, 100, 3, 2, 4095), 0);
    EXPECT_EQ(g_switch_mc_flood_pon_enable[2], 2u);
    EXPECT_TRUE(out_of_vlan(100, 16370));
    ASSERT_TRUE(flow_exists(16370));
    EXPECT_TRUE(npd_sim::flow(16370)->multicast);
    // Flooding off withdraws the mapping of tunnel 4095 on physical port 2 but not the flow, which
    // the group still needs.
    EXPECT_TRUE(npd_sim::flows_on_tunnel(2, 4095).empty());
    EXPECT_EQ(hw_members(0, 100, kGroupMac), (std::vector<uint16_t>{16370}));
    EXPECT_TRUE(in_vlan(100, 10));
    // A further tunnel of port 3 can still join and leave, so the group's table and the kept flow
    // remain usable after flooding.
    EXPECT_EQ(join(0, 3, 7, kGroupMac, 100), 0);
    EXPECT_EQ(leave(0, 3, 7, kGroupMac, 100), 0);
}

TEST_F(McFlood, UnknownMulticastPolicy) {
    // Any nonzero enable value must be stored as policy 1, so 5 and 0xFFFF are tried besides 1.
    // The 0 in between makes the later 1 a real change.
    struct Case {
        uint16_t enable;
        uint32_t policy;
    } cases[] = {{5, 1}, {0, 0}, {1, 1}, {0xFFFF, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(switch_vro40735_set_unknown_multicast_flood(0x1064, c.enable), 0) << c.enable;
        EXPECT_EQ(npd_sim::vsvlan_row(0x1064).unknown_policy.at(1), c.policy) << c.enable;
    }
    npd_sim::fail_call("Npd_Api_Vlan_SetUnKnownTrafficPolicy");
    ConsoleCapture out;
    // The injected processor error is 0x7ff, printed in decimal as 2047. The caller gets the
    // general SWITCH_E_FAIL, so the processor's own code appears in the console text alone.
    EXPECT_EQ(switch_vro40735_set_unknown_multicast_flood(0x1064, 1), SWITCH_E_FAIL);
    EXPECT_TRUE(contains(out.text(), "switch_vro40735_set_unknown_multicast_flood:"));
    EXPECT_TRUE(contains(out.text(), ", ret = 2047\r\n"));
}

} // namespace
