// Virtual-switch VLANs: reference counts, creation and removal in the
// processor, capture actions, the source-MAC filter and the conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "switch_common.h"
#include "vro_services.h"

namespace {

// These tests add and release references to virtual-switch VLANs and compare two views: the count
// held by the driver and the state of a simulated processor. The simulation stores what was
// programmed, counts and traces the calls and can be told to fail one. Creation takes several
// calls, so much of the work here is to show what remains when one of them fails. Many checks also
// change global tables or filter settings, which is why the fixture resets the simulation first
// and then runs both initialisations before each test.
const uint8_t kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

class VsVlanTest : public ::testing::Test {
protected:
    // Neither initialisation may call the processor after the reset, because one test below
    // expects a total of 0 calls. A failed assertion here keeps the test body from running.
    void SetUp() override {
        npd_sim::reset();
        ASSERT_EQ(switch_vro_vlan_service_init(), 0);
        ASSERT_EQ(switch_vro40735_init_vs_acl_vlan_action_flag(), 0);
    }

    // Starts at 0xFFFF so that a failed read is not mistaken for a count of 0. It uses EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    static uint32_t count(uint32_t volt, uint32_t vlan) {
        uint32_t c = 0xFFFF;
        EXPECT_EQ(switch_vro_get_vsvlan(volt, vlan, &c), 0);
        return c;
    }

    // Names of the driver calls traced since trace_to_ring().
    static std::vector<std::string> calls() {
        std::vector<std::string> names;
        for (const auto &line : npd_sim::trace_lines()) {
            const auto sp = line.find(' ');
            const auto paren = line.find('(');
            names.push_back(line.substr(sp + 1, paren - sp - 1));
        }
        return names;
    }

    // A flow in the processor to learn addresses on.
    static void make_flow(uint32_t flowid) {
        npd_flow_record_t rec{};
        rec.valid = 1;
        ASSERT_EQ(Npd_Api_Flow_AddFlow(flowid, &rec), 0u);
    }
};

TEST_F(VsVlanTest, CountsCreateOnFirstAndRemoveOnLastReference) {
    // The index holds the volt number above twelve bits of VLAN: 1 * 4096 + 100 = 0x1064.
    const uint16_t idx = 0x1064; // volt 1, VLAN 100
    EXPECT_EQ(switch_vro_add_vsvlan(1, 100), 0);
    EXPECT_EQ(switch_vro_add_vsvlan(1, 100), 0);
    EXPECT_EQ(count(1, 100), 2u);
    // Two references need just one creation in the processor.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Vlan_AddVsVlan"), 1u);
    EXPECT_EQ(switch_vro_del_vsvlan(1, 100), 0);
    // The first release only lowers the count, so the VS VLAN has to be still there.
    ASSERT_NE(npd_sim::vsvlan(idx), nullptr);
    EXPECT_EQ(count(1, 100), 1u);
    uint8_t used = 0;
    EXPECT_EQ(qmdrv_switch_vro40735_get_vsvlan_used_info(1, 100, &used), 0);
    EXPECT_EQ(used, 1);

    make_flow(20);
    ASSERT_EQ(npd_sim::add_mac(idx, kMac, 20), 0u);
    // Tracing starts this late so that the list holds the calls of the last release and nothing
    // from the creation.
    npd_sim::trace_to_ring();
    EXPECT_EQ(switch_vro_del_vsvlan(1, 100), 0);
    // The learned addresses go before the VS VLAN they belong to, and the order is part of the
    // check.
    EXPECT_EQ(calls(), (std::vector<std::string>{"Npd_Api_Mac_DelDynamicMacByVlan", "Npd_Api_Vlan_DelVsVlan"}));
    EXPECT_EQ(npd_sim::vsvlan(idx), nullptr);
    EXPECT_EQ(npd_sim::mac_entry(idx, kMac), nullptr);
    EXPECT_EQ(count(1, 100), 0u);
    EXPECT_EQ(qmdrv_switch_vro40735_get_vsvlan_used_info(1, 100, &used), 0);
    EXPECT_EQ(used, 0);
}

TEST_F(VsVlanTest, CreationProgramsMacModesCapturesAndFilter) {
    const uint16_t idx = switch_vsvlan_index(2, 300);
    // Four different values, so that a mix-up of protocol or direction would show. They must be in
    // place before the first reference, as the creation is what programs them.
    g_acl_vs_vlan_action_flag[idx] = {3, 0, 1, 2}; // ieee up/dn, arp up/dn
    npd_sim::trace_to_ring();
    ASSERT_EQ(switch_vro_add_vsvlan(2, 300), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"Npd_Api_Vlan_AddVsVlan", "Npd_Api_Vlan_SetVlanDnMacMode",
                                                 "Npd_Api_Vlan_SetVlanUpMacMode", "Npd_Api_Pa_SetCapture",
                                                 "Npd_Api_Pa_SetCapture", "Npd_Api_Pa_SetCapture",
                                                 "Npd_Api_Pa_SetCapture", "Npd_Api_Vlan_SetL2SmacFilterEnable"}));
    const npd_sim::VsVlan *v = npd_sim::vsvlan(idx);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->up_mac_mode, 0u);
    EXPECT_EQ(v->dn_mac_mode, 0u);
    EXPECT_FALSE(v->smac_filter);
    // Capture type 56 carries the arp values and type 9 the ieee values, with 0 for up and 1 for
    // dn in the second argument. The ieee up value 3 must therefore appear under type 9, direction
    // 0.
    EXPECT_EQ(npd_sim::capture_action(56, 0, 1, idx), 1);
    EXPECT_EQ(npd_sim::capture_action(56, 1, 1, idx), 2);
    EXPECT_EQ(npd_sim::capture_action(9, 0, 1, idx), 3);
    EXPECT_EQ(npd_sim::capture_action(9, 1, 1, idx), 0);

    // A further reference programs only the filter.
    npd_sim::trace_clear();
    ASSERT_EQ(switch_vro_add_vsvlan(2, 300), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"Npd_Api_Vlan_SetL2SmacFilterEnable"}));
}

// Each direction has its own mode. With the mode off no ieee capture is programmed and the
// simulation answers -1, while the arp capture is still programmed with 0.
TEST_F(VsVlanTest, IeeeCapturesFollowTheActionModes) {
    struct Case {
        uint8_t up, dn;
        int expect_up, expect_dn;
    } cases[] = {{1, 1, 1, 1}, {1, 0, 1, -1}, {0, 1, -1, 1}, {0, 0, -1, -1}};
    uint32_t vlan = 10;
    for (const auto &c : cases) {
        g_acl_action_mode[SWITCH_ACL_MODE_IEEE_UP] = c.up;
        g_acl_action_mode[SWITCH_ACL_MODE_IEEE_DN] = c.dn;
        const uint16_t idx = switch_vsvlan_index(0, vlan);
        g_acl_vs_vlan_action_flag[idx].ieee_up = 1;
        g_acl_vs_vlan_action_flag[idx].ieee_dn = 1;
        ASSERT_EQ(switch_vro_add_vsvlan(0, vlan), 0);
        EXPECT_EQ(npd_sim::capture_action(9, 0, 1, idx), c.expect_up) << vlan;
        EXPECT_EQ(npd_sim::capture_action(9, 1, 1, idx), c.expect_dn) << vlan;
        EXPECT_EQ(npd_sim::capture_action(56, 0, 1, idx), 0) << vlan;
        // Every case needs a VLAN without references, because captures are programmed at creation
        // and not when another reference is added.
        ++vlan;
    }
}

TEST_F(VsVlanTest, GlobalSourceMacFilterReachesNewAndExistingVsVlans) {
    ASSERT_EQ(switch_vro_add_vsvlan(0, 5), 0);
    // The setting is global: it reaches the VS VLAN that exists already and is also stored for
    // those created later.
    ASSERT_EQ(switch_vro40735_vlan_set_l2_smac_filter_enable(1, 255, 0, 1), 0);
    uint32_t en = 7;
    EXPECT_EQ(switch_vro40735_vlan_get_l2_smac_filter_enable(1, 0, 5, &en), 0);
    EXPECT_EQ(en, 1u);
    EXPECT_TRUE(npd_sim::vsvlan(switch_vsvlan_index(0, 5))->smac_filter);
    ASSERT_EQ(switch_vro_add_vsvlan(4, 6), 0);
    EXPECT_TRUE(npd_sim::vsvlan(switch_vsvlan_index(4, 6))->smac_filter);
    // Volt 0 is given here, yet the filter of a VS VLAN on volt 4 goes off as well.
    ASSERT_EQ(switch_vro40735_vlan_set_l2_smac_filter_enable(1, 0, 0, 0), 0);
    EXPECT_FALSE(npd_sim::vsvlan(switch_vsvlan_index(4, 6))->smac_filter);
    ASSERT_EQ(switch_vro_add_vsvlan(4, 7), 0);
    EXPECT_FALSE(npd_sim::vsvlan(switch_vsvlan_index(4, 7))->smac_filter);
}

TEST_F(VsVlanTest, SourceMacFilterSwitchRefusesBadInput) {
    uint32_t en = 7;
    struct Case {
        uint32_t mode;
        uint16_t volt;
        uint32_t vlan;
        uint32_t *out;
    } cases[] = {{1, 8, 0, &en}, {1, 254, 0, &en}, {1, 0, 4096, &en}, {1, 0, 65534, &en},
                 {0, 0, 0, &en}, {2, 0, 0, &en},   {1, 0, 0, nullptr}};
    for (const auto &c : cases)
        EXPECT_EQ(switch_vro40735_vlan_get_l2_smac_filter_enable(c.mode, c.volt, c.vlan, c.out), SWITCH_E_PARAM)
            << c.mode << " " << c.volt << " " << c.vlan;
    EXPECT_EQ(en, 7u);
    EXPECT_EQ(switch_vro40735_vlan_get_l2_smac_filter_enable(1, 255, 65535, &en), 0);
    EXPECT_EQ(en, 0u);

    EXPECT_EQ(switch_vro40735_vlan_set_l2_smac_filter_enable(1, 0, 0, 2), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro40735_vlan_set_l2_smac_filter_enable(0, 0, 0, 1), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro40735_vlan_set_l2_smac_filter_enable(1, 9, 0, 1), SWITCH_E_PARAM);
    EXPECT_EQ(g_switch_vlan_global_l2_smac_filter_enable, 0u);

    g_switch_vlan_global_l2_smac_filter_enable = 2;
    ConsoleCapture cap;
    EXPECT_EQ(switch_vro40735_vlan_get_l2_smac_filter_enable(1, 0, 0, &en), SWITCH_E_PARAM);
    EXPECT_NE(cap.text().find("Saved Enable Param Error:2"), std::string::npos);
    // A VS VLAN created meanwhile is still created; its filter is left alone.
    cap.clear();
    EXPECT_EQ(switch_vro_add_vsvlan(0, 9), 0);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Vlan_SetL2SmacFilterEnable"), 0u);
}

TEST_F(VsVlanTest, DeleteOfAbsentVsVlanCallsNothing) {
    const uint64_t before = npd_sim::total_calls();
    EXPECT_EQ(switch_vro_del_vsvlan(3, 33), 0);
    EXPECT_EQ(npd_sim::total_calls(), before);
    // The counter is signed. A negative value is treated as no reference held: the release puts it
    // back to 0 and does not call the processor.
    g_switch_vs_vlan[switch_vsvlan_index(3, 33)] = -5;
    EXPECT_EQ(switch_vro_del_vsvlan(3, 33), 0);
    EXPECT_EQ(g_switch_vs_vlan[switch_vsvlan_index(3, 33)], 0);
    EXPECT_EQ(npd_sim::total_calls(), before);
}

// VLAN 4089 is the exception to removal on the last release. The count drops to 0, but the VS VLAN
// and its learned address stay in the processor.
TEST_F(VsVlanTest, Vlan4089IsKeptOnLastReleaseAndCreatedAgainLater) {
    const uint16_t idx = switch_vsvlan_index(6, 4089);
    ASSERT_EQ(switch_vro_add_vsvlan(6, 4089), 0);
    make_flow(3);
    ASSERT_EQ(npd_sim::add_mac(idx, kMac, 3), 0u);
    {
        ConsoleCapture cap;
        EXPECT_EQ(switch_vro_del_vsvlan(6, 4089), 0);
        EXPECT_NE(cap.text().find("system want to delete vlan=4089, but ignore this op!"), std::string::npos);
    }
    EXPECT_EQ(count(6, 4089), 0u);
    EXPECT_NE(npd_sim::vsvlan(idx), nullptr);
    EXPECT_NE(npd_sim::mac_entry(idx, kMac), nullptr);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Vlan_DelVsVlan"), 0u);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Mac_DelDynamicMacByVlan"), 0u);
    ASSERT_EQ(switch_vro_add_vsvlan(6, 4089), 0);
    // Unlike a VS VLAN left behind by a failed delete, this one is not remembered, so the next
    // first reference issues the creation call again.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Vlan_AddVsVlan"), 2u);
    EXPECT_EQ(count(6, 4089), 1u);
}

// A VS VLAN the processor will not delete: the reference is given back all
// the same (no caller holds it any more) and the VS VLAN is remembered as
// left in the processor: its next reference takes it back, or the next last
// release of any VS VLAN deletes it again.
TEST_F(VsVlanTest, FailedDeleteGivesTheReferenceBackAndTheVsVlanIsNotForgotten) {
    ASSERT_EQ(switch_vro_add_vsvlan(1, 200), 0);
    // The injected failure hits a single call. This is why the deletes near the end of the test
    // succeed without clearing anything.
    npd_sim::fail_call("Npd_Api_Vlan_DelVsVlan");
    {
        ConsoleCapture cap;
        EXPECT_EQ(switch_vro_del_vsvlan(1, 200), SWITCH_E_FAIL);
        EXPECT_NE(cap.text().find("call Npd_Api_Vlan_DelVsVlan(0x10c8) failed with ret=0x7ff"), std::string::npos);
    }
    EXPECT_EQ(count(1, 200), 0u);
    EXPECT_NE(npd_sim::vsvlan(0x10C8), nullptr);
    EXPECT_EQ(switch_vro_vsvlan_left_in_processor(0x10C8), 1);
    // The count is already 0, so this release returns success without another attempt to delete.
    EXPECT_EQ(switch_vro_del_vsvlan(1, 200), 0); // nothing held, nothing to do

    // Taken back by its next reference, without creating it again.
    const uint64_t adds = npd_sim::call_count("Npd_Api_Vlan_AddVsVlan");
    // The next reference finds the VS VLAN marked as left, so the number of creation calls must
    // not change.
    ASSERT_EQ(switch_vro_add_vsvlan(1, 200), 0);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Vlan_AddVsVlan"), adds);
    EXPECT_EQ(count(1, 200), 1u);
    EXPECT_EQ(switch_vro_vsvlan_left_in_processor(0x10C8), 0);
    EXPECT_EQ(npd_sim::capture_action(56, 0, 1, 0x10C8), 0);

    // Or deleted by the next last release of another VS VLAN.
    npd_sim::fail_call("Npd_Api_Vlan_DelVsVlan");
    {
        ConsoleCapture cap;
        EXPECT_EQ(switch_vro_del_vsvlan(1, 200), SWITCH_E_FAIL);
    }
    ASSERT_EQ(switch_vro_add_vsvlan(2, 300), 0);
    // This release has to delete two VS VLANs: its own, 0x212C, and the one left behind, 0x10C8.
    EXPECT_EQ(switch_vro_del_vsvlan(2, 300), 0);
    EXPECT_EQ(npd_sim::vsvlan(0x10C8), nullptr);
    EXPECT_EQ(npd_sim::vsvlan(0x212C), nullptr);
    EXPECT_EQ(switch_vro_vsvlan_left_in_processor(0x10C8), 0);
}

// A creation that fails part way takes the VS VLAN out again and hands no
// reference to the caller, so the next add creates it with all its captures.
TEST_F(VsVlanTest, FailedCreationLeavesNoReferenceAndTheNextAddProgramsEverything) {
    struct Case {
        const char *call;
        // Number of calls that succeed before the failure. With 3 the fourth capture fails, after
        // the other three have been programmed.
        uint64_t skip;
        // Used as a format with the VS VLAN index as its argument. Messages without a conversion
        // simply ignore the extra argument.
        const char *message;
    } cases[] = {
        {"Npd_Api_Vlan_AddVsVlan", 0, "AddVsVlan(0x%x) failed"},
        {"Npd_Api_Vlan_SetVlanDnMacMode", 0, "SetVlanDnMacMode(0x%x,0x0) failed"},
        {"Npd_Api_Vlan_SetVlanUpMacMode", 0, "SetVlanUpMacMode(0x%x,0x0) failed"},
        {"Npd_Api_Pa_SetCapture", 0, "Set Capture Failed. ret = 0x7ff"},
        {"Npd_Api_Pa_SetCapture", 3, "Pa Set Capture Failed. ret = 0x7ff"},
        {"Npd_Api_Vlan_SetL2SmacFilterEnable", 0, "SetL2SmacFilterEnable(0x%x) failed"},
    };
    uint32_t vlan = 400;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.call) + " after " + std::to_string(c.skip));
        const uint16_t idx = switch_vsvlan_index(0, vlan);
        // Removes any fault left from the previous case, so that only the call named in this row
        // can fail.
        npd_sim::clear_faults();
        npd_sim::fail_call(c.call, npd_sim::kErrInjected, false, c.skip);
        {
            ConsoleCapture cap;
            EXPECT_EQ(switch_vro_add_vsvlan(0, vlan), SWITCH_E_FAIL);
            char want[80];
            std::snprintf(want, sizeof want, c.message, idx);
            EXPECT_NE(cap.text().find(want), std::string::npos) << cap.text();
        }
        EXPECT_EQ(count(0, vlan), 0u);
        // The steps that had succeeded before the failure must be undone, so the VS VLAN is gone
        // and not marked as left behind.
        EXPECT_EQ(npd_sim::vsvlan(idx), nullptr);
        EXPECT_EQ(switch_vro_vsvlan_left_in_processor(idx), 0);
        // No fault is armed any more, and all four captures must be there afterwards. A driver
        // that took the VS VLAN for an existing one would program only the filter and leave them
        // out.
        ASSERT_EQ(switch_vro_add_vsvlan(0, vlan), 0);
        EXPECT_EQ(count(0, vlan), 1u);
        for (uint32_t type : {9u, 56u})
            for (uint32_t dir : {0u, 1u})
                EXPECT_EQ(npd_sim::capture_action(type, dir, 1, idx), 0) << type << "/" << dir;
        ++vlan;
    }

    // When even taking it out is refused, the VS VLAN is remembered as left.
    npd_sim::clear_faults();
    npd_sim::fail_call("Npd_Api_Pa_SetCapture");
    // The second fault hits the delete that should undo the creation, so the half-programmed VS
    // VLAN remains.
    npd_sim::fail_call("Npd_Api_Vlan_DelVsVlan");
    {
        ConsoleCapture cap;
        EXPECT_EQ(switch_vro_add_vsvlan(0, 500), SWITCH_E_FAIL);
    }
    EXPECT_EQ(count(0, 500), 0u);
    EXPECT_NE(npd_sim::vsvlan(switch_vsvlan_index(0, 500)), nullptr);
    EXPECT_EQ(switch_vro_vsvlan_left_in_processor(switch_vsvlan_index(0, 500)), 1);
    ASSERT_EQ(switch_vro_add_vsvlan(0, 500), 0);
    EXPECT_EQ(switch_vro_vsvlan_left_in_processor(switch_vsvlan_index(0, 500)), 0);
    // Its first capture had failed, so taking the VS VLAN back must program the captures again and
    // not just count the reference.
    EXPECT_EQ(npd_sim::capture_action(56, 1, 1, switch_vsvlan_index(0, 500)), 0);
}

// Adding to an existing VS VLAN whose filter cannot be set takes no reference.
TEST_F(VsVlanTest, RefusedFilterOfAnExistingVsVlanTakesNoReference) {
    ASSERT_EQ(switch_vro_add_vsvlan(1, 100), 0);
    // Armed after the first add, which sets the filter too and would otherwise use up the fault.
    npd_sim::fail_call("Npd_Api_Vlan_SetL2SmacFilterEnable");
    ConsoleCapture cap;
    EXPECT_EQ(switch_vro_add_vsvlan(1, 100), SWITCH_E_FAIL);
    // The caller got an error, so it will not release anything. The count must stay at the one
    // reference that was granted.
    EXPECT_EQ(count(1, 100), 1u);
}

TEST_F(VsVlanTest, OutOfRangeInputIsRefused) {
    uint32_t c = 0;
    uint8_t used = 0;
    // The reference calls name themselves and the refused volt and VLAN.
    struct Case {
        int32_t (*call)(uint32_t, uint32_t);
        const char *name;
        uint32_t volt, vlan;
    } cases[] = {{switch_vro_add_vsvlan, "switch_vro_add_vsvlan", 8, 1},
                 {switch_vro_add_vsvlan, "switch_vro_add_vsvlan", 0, 4096},
                 {switch_vro_del_vsvlan, "switch_vro_del_vsvlan", 0, 4096},
                 {switch_vro_del_vsvlan, "switch_vro_del_vsvlan", 8, 0}};
    for (const auto &k : cases) {
        ConsoleCapture one;
        EXPECT_EQ(k.call(k.volt, k.vlan), SWITCH_E_PARAM) << k.name;
        const std::string text = one.text();
        const std::string head = std::string("[") + k.name + ":";
        const std::string tail =
            "] Input error for volt_id=" + std::to_string(k.volt) + " vid =" + std::to_string(k.vlan) + "\r\n";
        EXPECT_EQ(text.rfind(head, 0), 0u) << text;
        EXPECT_TRUE(text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
            << text;
    }
    ConsoleCapture cap;
    EXPECT_EQ(switch_vro_get_vsvlan(0, 4096, &c), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro_get_vsvlan(8, 1, &c), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro_get_vsvlan(0, 1, nullptr), SWITCH_E_PARAM);
    EXPECT_EQ(qmdrv_switch_vro40735_get_vsvlan_used_info(8, 1, &used), SWITCH_E_PARAM);
    EXPECT_EQ(qmdrv_switch_vro40735_get_vsvlan_used_info(0, 4096, &used), SWITCH_E_PARAM);
    EXPECT_EQ(qmdrv_switch_vro40735_get_vsvlan_used_info(0, 1, nullptr), SWITCH_E_PARAM);
    EXPECT_EQ(npd_sim::total_calls(), 0u);
}

TEST_F(VsVlanTest, ConversionKeepsLowTwelveBitsOfAValidVlan) {
    struct Case {
        uint32_t volt, vlan;
        int32_t rv;
        uint16_t idx;
    } cases[] = {
        {0, 1, 0, 0x0001},        {7, 4095, 0, 0x7FFF},     {1, 100, 0, 0x1064}, {2, 4097, 0, 0x2001},
        {3, 65534, 0, 0x3FFE},    {8, 1, -4, 0xAAAA},       {0, 0, -4, 0xAAAA},  {0, 65535, -4, 0xAAAA},
        {0, 0x10001, -4, 0xAAAA}, {0x10000, 1, -4, 0xAAAA},
    };
    for (const auto &c : cases) {
        uint16_t idx = 0xAAAA;
        EXPECT_EQ(switch_vro40735_vlan_convert_volt_and_vlan_to_vsvlan(c.volt, c.vlan, &idx), c.rv)
            << c.volt << "/" << c.vlan;
        EXPECT_EQ(idx, c.idx) << c.volt << "/" << c.vlan;
    }
    EXPECT_EQ(switch_vro40735_vlan_convert_volt_and_vlan_to_vsvlan(0, 1, nullptr), SWITCH_E_PARAM);
    ConsoleCapture cap;
    uint16_t idx = 0;
    EXPECT_EQ(switch_vro40735_vlan_convert_volt_and_vlan_to_vsvlan(9, 5, &idx), SWITCH_E_PARAM);
    EXPECT_NE(cap.text().find("Input Error. VoltID(9) VlanID(5) or Pointer of Vsvlan is NULL."), std::string::npos);
}

TEST_F(VsVlanTest, ActionFlagInitialisationClearsAndEnablesIeeeScopes) {
    // 32767 is the index of volt 7, VLAN 4095, so a clearing loop that stopped short would be
    // noticed.
    g_acl_vs_vlan_action_flag[32767].arp_dn = 3;
    // Both modes are set to the opposite of their initial value, so the second initialisation has
    // something to correct in each direction.
    g_acl_action_mode[0] = 1;
    g_acl_action_mode[18] = 0;
    EXPECT_EQ(switch_vro40735_init_vs_acl_vlan_action_flag(), 0);
    EXPECT_EQ(g_acl_vs_vlan_action_flag[32767].arp_dn, 0);
    // Entries 18 and 19 start enabled and the rest start at 0. Checking the whole table also
    // catches a mode switched on by mistake.
    for (uint32_t i = 0; i < SWITCH_ACL_ACTION_MODE_NUM; ++i)
        EXPECT_EQ(g_acl_action_mode[i], (i == 18 || i == 19) ? 1 : 0) << i;
}

} // namespace
