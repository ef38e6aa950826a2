// CPU software FDB (learning, moves, replacement once full, look-ups in the
// processor's MAC table), its display, the management modes and the
// virtual Ethernet name query.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "qmdrv_switch_impl.h"
#include "switch_common.h"
#include "test_cpu_support.h"
#include "vro_acl.h"

using namespace cpu_test;

namespace {

// The table as start-up leaves it; no tasks are needed here.
class CpuFdb : public ::testing::Test {
protected:
    void SetUp() override {
        npd_sim::reset();
        // The tests compare g_vro_cpu_mac_index with exact values, so each one has to begin with
        // an empty table and the counter at 0.
        switch_cpu_fdb_clear();
    }
    // Refused and failing calls must give their locks back too, so this holds after each test.
    void TearDown() override { EXPECT_EQ(bep_sim::locks_held(), 0u); }

    // Puts n into the last four bytes, high byte first, so different numbers give different
    // addresses: 8191 (0x1FFF) becomes 02:00:00:00:1f:ff. The leading 0x02 marks a locally
    // administered unicast address.
    static std::array<uint8_t, 6> mac_of(uint32_t n) {
        return {0x02,
                0x00,
                static_cast<uint8_t>(n >> 24),
                static_cast<uint8_t>(n >> 16),
                static_cast<uint8_t>(n >> 8),
                static_cast<uint8_t>(n)};
    }
    // Tells only whether the key is in the table. The look-up refuses a null port pointer, so it
    // gets real variables whose values are then ignored.
    static bool known(uint16_t vlan, const uint8_t *mac) {
        uint16_t p = 0, f = 0, g = 0;
        return switch_cpu_search_sw_fdb_entry(vlan, mac, &p, &f, &g) == 0;
    }
};

// The key is VLAN and address together, so the second create does not overwrite the first and each
// look-up returns the values of its own VLAN.
TEST_F(CpuFdb, SameAddressOnTwoVlansIsTwoEntries) {
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4089, kPeerMac, 3, 100, 5), 0);
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4091, kPeerMac, 52, 7, 0), 0);
    EXPECT_EQ(g_vro_cpu_mac_index, 2u);

    uint16_t port = 0, flow = 0, gem = 0;
    ASSERT_EQ(switch_cpu_search_sw_fdb_entry(4089, kPeerMac, &port, &flow, &gem), 0);
    EXPECT_EQ(port, 3);
    EXPECT_EQ(flow, 100);
    EXPECT_EQ(gem, 5);
    ASSERT_EQ(switch_cpu_search_sw_fdb_entry(4091, kPeerMac, &port, &flow, &gem), 0);
    EXPECT_EQ(port, 52);
    EXPECT_EQ(flow, 7);
    EXPECT_EQ(gem, 0);

    // An unknown key writes nothing.
    port = flow = gem = 0xBEEF;
    EXPECT_NE(switch_cpu_search_sw_fdb_entry(4087, kPeerMac, &port, &flow, &gem), 0);
    EXPECT_NE(switch_cpu_search_sw_fdb_entry(4089, kCardMac, &port, &flow, &gem), 0);
    EXPECT_EQ(port, 0xBEEF);
    EXPECT_EQ(flow, 0xBEEF);
    EXPECT_EQ(gem, 0xBEEF);

    uint16_t index = 99;
    EXPECT_EQ(switch_cpu_get_fdb_entry(4091, kPeerMac, &index), 0);
    // Entries are handed out from 0 upwards, so the second key created sits at index 1.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(switch_cpu_get_fdb_entry(4087, kPeerMac, &index), SWITCH_E_NOT_FOUND);
}

// A second create with the same key rewrites entry 0 with the new port, flow and GEM port. The
// counter stays at 1 because no new entry is taken.
TEST_F(CpuFdb, MovedAddressIsUpdatedInPlace) {
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4089, kPeerMac, 3, 100, 5), 0);
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4089, kPeerMac, 52, 7, 9), 0);
    EXPECT_EQ(g_vro_cpu_mac_index, 1u);
    const switch_cpu_mac_entry &e = g_vro_cpu_mac_group[0];
    EXPECT_EQ(e.used, 1);
    EXPECT_EQ(memcmp(e.mac, kPeerMac, 6), 0);
    EXPECT_EQ(e.vlan, 4089);
    EXPECT_EQ(e.port, 52);
    EXPECT_EQ(e.flowid, 7);
    EXPECT_EQ(e.gem_port, 9);
}

// Fills the table, then keeps adding keys to follow which entry each new one replaces. The counter
// grows only up to 8192; after that it no longer tells where the next key will go.
TEST_F(CpuFdb, FullTableReplacesFromEntryZeroAndStaysWithinIt) {
    // Keys 0 to 8190 take entries 0 to 8190, which leaves the counter at 8191.
    for (uint32_t n = 0; n < 8191; ++n)
        ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4089, mac_of(n).data(), 3, static_cast<uint16_t>(n), 0), 0);
    EXPECT_EQ(g_vro_cpu_mac_index, 8191u);
    EXPECT_TRUE(known(4089, mac_of(0).data()));

    // The key handed index 8191 lands in entry 0.
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4089, mac_of(8191).data(), 3, 8191, 0), 0);
    EXPECT_EQ(g_vro_cpu_mac_index, 8192u);
    EXPECT_FALSE(known(4089, mac_of(0).data()));
    uint16_t index = 99;
    ASSERT_EQ(switch_cpu_get_fdb_entry(4089, mac_of(8191).data(), &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(known(4089, mac_of(1).data()));

    // Later keys replace the entries after it, round-robin over the table.
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4089, mac_of(8192).data(), 3, 1, 0), 0);
    EXPECT_FALSE(known(4089, mac_of(1).data()));
    ASSERT_EQ(switch_cpu_get_fdb_entry(4089, mac_of(8192).data(), &index), 0);
    EXPECT_EQ(index, 1);
    for (uint32_t n = 8193; n < 30000; ++n)
        ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4089, mac_of(n).data(), 3, 1, 0), 0);
    EXPECT_EQ(g_vro_cpu_mac_index, 8192u);
    // The last 8192 keys are exactly what the table holds: 30000 - 8192 = 21808 is the oldest one
    // left, and 21807 has been overwritten.
    for (uint32_t n = 30000 - 8192; n < 30000; ++n)
        ASSERT_TRUE(known(4089, mac_of(n).data())) << n;
    EXPECT_FALSE(known(4089, mac_of(30000 - 8193).data()));
    // A known key is still updated in place, wherever it sits.
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4089, mac_of(29999).data(), 48, 2, 3), 0);
    uint16_t port = 0, flow = 0, gem = 0;
    ASSERT_EQ(switch_cpu_search_sw_fdb_entry(4089, mac_of(29999).data(), &port, &flow, &gem), 0);
    EXPECT_EQ(port, 48);
    // The neighbouring key is still present, so the update did not take a further entry from the
    // round.
    EXPECT_TRUE(known(4089, mac_of(29998).data()));
}

TEST_F(CpuFdb, NullArgumentsAreRefused) {
    uint16_t a = 0, b = 0, c = 0;
    EXPECT_EQ(switch_cpu_create_sw_fdb_entry(4089, nullptr, 3, 1, 1), SWITCH_E_FAIL);
    EXPECT_EQ(switch_cpu_search_sw_fdb_entry(4089, nullptr, &a, &b, &c), SWITCH_E_FAIL);
    EXPECT_EQ(switch_cpu_search_sw_fdb_entry(4089, kPeerMac, nullptr, &b, &c), SWITCH_E_FAIL);
    EXPECT_EQ(switch_cpu_get_fdb_entry(4089, nullptr, &a), SWITCH_E_FAIL);
    EXPECT_EQ(switch_search_sw_fdb_entry_bysdk(4089, nullptr, &a, &b), SWITCH_E_FAIL);
    EXPECT_EQ(switch_cpu_get_fdb_alloc_inex(nullptr), SWITCH_E_FAIL);
    // None of the refused calls may use up an entry. The allocation that follows shows it: it
    // hands out index 0 and moves the counter to 1.
    EXPECT_EQ(g_vro_cpu_mac_index, 0u);
    EXPECT_EQ(switch_cpu_get_fdb_alloc_inex(&a), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(g_vro_cpu_mac_index, 1u);
}

TEST_F(CpuFdb, ProcessorMacTableLookup) {
    // The volt sits above the 12 VLAN bits: 0x1000 | 4089 is 8185. The VLAN and the flow are
    // created before the MAC entry that refers to them.
    ASSERT_EQ(Npd_Api_Vlan_AddVsVlan(0x1000 | 4089), 0u); // volt 1
    npd_flow_record_t rec{};
    rec.mng_port = 6;
    rec.tunnel = 40;
    rec.valid = 1;
    ASSERT_EQ(Npd_Api_Flow_AddFlow(321, &rec), 0u);
    ASSERT_EQ(npd_sim::add_mac(0x1000 | 4089, kPeerMac, 321, 6), 0u);
    uint16_t port = 0, flow = 0;
    ASSERT_EQ(switch_search_sw_fdb_entry_bysdk(0x1000 | 4089, kPeerMac, &port, &flow), 0);
    EXPECT_EQ(port, 6);
    EXPECT_EQ(flow, 321);
    port = flow = 0xBEEF;
    // The same address without the volt bits is another key and is not found; the port then keeps
    // its old value.
    EXPECT_EQ(switch_search_sw_fdb_entry_bysdk(4089, kPeerMac, &port, &flow), SWITCH_E_FAIL);
    EXPECT_EQ(port, 0xBEEF);
}

TEST_F(CpuFdb, ShowPrintsUsedEntriesInIndexOrder) {
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4089, kPeerMac, 3, 100, 5), 0);
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4091, kCardMac, 52, 7, 0), 0);
    ConsoleCapture cap;
    EXPECT_EQ(switch_vro40735_show_cpu_soft_fdb(), 0);
    // The whole text is compared, so spacing and column order count. The port comes last although
    // it is the third argument of the create call: 4089, 1, 100, 5 and then 3.
    EXPECT_EQ(cap.text(), "\n mac  vid  used    flowid    gemport_id   port \r\n"
                          "\n 0011.2233.4455. 4089, 1, 100, 5 3\r\n"
                          "\n 020a.0b0c.0d0e. 4091, 1, 7, 0 52\r\n");
}

// ------------------------------------------------------------ management modes

TEST_F(CpuFdb, VoiceManageModeChecksAndInstallsOnChangeOnly) {
    // Mode 1 installs trap rules, so the rule module is set up first.
    ASSERT_EQ(switch_vro_fp_module_init(0), 0);
    ConsoleCapture cap;
    EXPECT_EQ(switch_vro40735_set_voice_manage_mode(0, nullptr), SWITCH_E_PARAM);
    EXPECT_NE(cap.text().find("Null pointer:manage_mode!"), std::string::npos);
    switch_manage_mode_t m{2, 0, 0};
    cap.clear();
    EXPECT_EQ(switch_vro40735_set_voice_manage_mode(0, &m), SWITCH_E_PARAM);
    EXPECT_EQ(cap.text(), "error voice manage mode 2\r\n");
    // A refused mode must not be recorded, or a later call could find it unchanged.
    EXPECT_EQ(g_manage_mode.mode, 0u);

    m = {1, 11, 12};
    const int32_t first = switch_vro40735_set_voice_manage_mode(0, &m);
    EXPECT_EQ(g_manage_mode.mode, 1u);
    EXPECT_EQ(g_manage_mode.word1, 11u);
    EXPECT_EQ(g_manage_mode.word2, 12u);
    EXPECT_EQ(first, 0);

    // Unchanged: nothing reaches the processor and the other words stay.
    const uint64_t calls = npd_sim::total_calls();
    // Only the mode decides whether there is a change: the words 21 and 22 differ from the stored
    // 11 and 12 and are still not taken over.
    m = {1, 21, 22};
    cap.clear();
    EXPECT_EQ(switch_vro40735_set_voice_manage_mode(0, &m), 0);
    EXPECT_EQ(cap.text(), "Voice manage mode 1 do not change,return.\r\n");
    EXPECT_EQ(npd_sim::total_calls(), calls);
    EXPECT_EQ(g_manage_mode.word1, 11u);

    // Back to 0: recorded only.
    m = {0, 31, 32};
    // Leaving mode 1 is a change, so the new words are stored, but it makes no processor call.
    EXPECT_EQ(switch_vro40735_set_voice_manage_mode(0, &m), 0);
    EXPECT_EQ(npd_sim::total_calls(), calls);
    EXPECT_EQ(g_manage_mode.mode, 0u);
    EXPECT_EQ(g_manage_mode.word2, 32u);
}

// A refused trap rule leaves the previous mode: the same call again installs
// the rules instead of finding the mode unchanged.
TEST_F(CpuFdb, VoiceManageModeRefusedByTheProcessorIsCompletedByTheSameCallAgain) {
    // The first call runs with all matching processor calls failing, the second without faults.
    // Since the mode is recorded only after success, the second call still sees a change from 0 to
    // 1 and does the work.
    ASSERT_EQ(switch_vro_fp_module_init(0), 0);
    switch_manage_mode_t m{1, 11, 12};
    npd_sim::fail_pattern("Npd_Api_*", npd_sim::kErrInjected, false);
    int32_t rv;
    {
        ConsoleCapture quiet;
        rv = switch_vro40735_set_voice_manage_mode(0, &m);
    }
    npd_sim::clear_faults();
    EXPECT_NE(rv, 0);
    EXPECT_EQ(g_manage_mode.mode, 0u);
    EXPECT_EQ(g_manage_mode.word1, 0u);

    const uint64_t calls = npd_sim::total_calls();
    EXPECT_EQ(switch_vro40735_set_voice_manage_mode(0, &m), 0);
    // A return value of 0 alone could also mean "unchanged"; the grown call count proves that the
    // rules were sent.
    EXPECT_GT(npd_sim::total_calls(), calls);
    EXPECT_EQ(g_manage_mode.mode, 1u);
    EXPECT_EQ(g_manage_mode.word1, 11u);
    // Walks the whole rule list: after the retry no rule may still be marked as partly installed.
    // The cast relies on the list node being at the start of the rule node.
    for (bep_sll_node_t *n = bep_sllGetFirst(g_switch_vro_fp_rule_list); n != nullptr;
         n = bep_sllGetNext(g_switch_vro_fp_rule_list, n, 0))
        EXPECT_EQ(reinterpret_cast<const switch_fp_rule_node *>(n)->incomplete, 0u);
}

TEST_F(CpuFdb, ManageVlanModeOnlyActsOnZeroAndOne) {
    ASSERT_EQ(switch_vro_fp_module_init(0), 0);
    const uint64_t calls = npd_sim::total_calls();
    ConsoleCapture cap;
    // A mode other than 0 and 1 is not an error: it returns 0, prints nothing and makes no
    // processor call.
    EXPECT_EQ(switch_vro40735_set_manage_vlan_mode(0, 5), 0);
    EXPECT_EQ(npd_sim::total_calls(), calls);
    EXPECT_EQ(cap.text(), "");
    EXPECT_EQ(switch_vro40735_set_manage_vlan_mode(0, 1), 0);
    EXPECT_EQ(switch_vro40735_set_manage_vlan_mode(0, 0), 0);

    // When the rule programming fails, the mode call reports -1.
    npd_sim::fail_pattern("Npd_Api_*", npd_sim::kErrInjected, true);
    cap.clear();
    const int32_t rc = switch_vro40735_set_manage_vlan_mode(0, 1);
    npd_sim::clear_faults();
    // The expected result depends on whether a fault was really hit. With at least one failed
    // processor call the mode call must report it; without one there was nothing to fail and 0 is
    // right.
    if (npd_sim::injected_total() > 0) {
        EXPECT_EQ(rc, SWITCH_E_FAIL);
        EXPECT_NE(cap.text().find("], vro_set_manage_vlan_mode failed!\r\n"), std::string::npos);
    } else {
        EXPECT_EQ(rc, 0); // the rule store made no processor call
    }
}

TEST_F(CpuFdb, VirtualEthNameNeedsABuffer) {
    ConsoleCapture cap;
    EXPECT_EQ(switch_vro40735_get_virtual_eth_name(0, 1, nullptr), SWITCH_E_PARAM);
    EXPECT_NE(cap.text().find("Input parameter eth_name is NULL.\r\n"), std::string::npos);
    char name[8] = "keep";
    EXPECT_EQ(switch_vro40735_get_virtual_eth_name(0, 1, name), 0);
    // With a buffer the call succeeds but leaves the contents as they were.
    EXPECT_STREQ(name, "keep");
}

} // namespace
