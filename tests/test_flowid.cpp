// Flow-identifier pool, flow-in-FID records and the service initialisation.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bep_sim.h"
#include "console_capture.h"
#include "qmdrv_switch_log.h"
#include "switch_common.h"
#include "vro_services.h"

namespace {

// The log sink is a plain function without a context argument, so the lines it collects need
// storage at file level.
std::vector<std::string> g_log;

int32_t collect_log(const char *text) {
    g_log.emplace_back(text);
    return 0;
}

// Starts each case with every flow id free and an empty log. The flow-in-FID records are not
// cleared by the service initialisation, so cases that name record numbers need a table without
// leftovers.
class FlowIdTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(switch_vro_vlan_service_init(), 0);
        // Cleared after the initialisation, so that its own messages cannot satisfy a later
        // logged() check.
        g_log.clear();
        ASSERT_EQ(qmdrv_switch_log_init(collect_log), 0);
        ASSERT_EQ(qmdrv_switch_log_set_level(SWITCH_LOG_ERROR), 0);
    }

    // Returns the id so that it can be compared directly. EXPECT is used since ASSERT needs a
    // function returning void; after a failure the caller sees 0xFFFF, which is not a pool id.
    static uint16_t alloc() {
        uint16_t id = 0xFFFF;
        EXPECT_EQ(switch_vro_alloc_flowid(&id), 0);
        return id;
    }

    static std::vector<uint16_t> flows_of(uint16_t vsvlan) {
        const switch_fid_flow_info *rec = switch_vro_find_flow_in_fid(vsvlan);
        if (rec == nullptr)
            return {};
        // Pointers do not convert to uint16_t, so the braces choose the range constructor and copy
        // vs_vlan_count flows, not a list of two values.
        return {rec->flowid, rec->flowid + rec->vs_vlan_count};
    }

    static int record_index(uint16_t vsvlan) {
        const switch_fid_flow_info *rec = switch_vro_find_flow_in_fid(vsvlan);
        // The distance from the start of the table is the record number; -1 means that the VS VLAN
        // has no record.
        return rec == nullptr ? -1 : static_cast<int>(rec - g_switch_fid_flow_info);
    }

    // Matches a part of any collected line, so the tests do not depend on what the logger puts
    // around the message.
    static bool logged(const std::string &part) {
        for (const auto &l : g_log)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// ------------------------------------------------------------------ pool

TEST_F(FlowIdTest, HandsOutLowestFreeIdAndReusesFreedOnes) {
    EXPECT_EQ(alloc(), 0);
    EXPECT_EQ(alloc(), 1);
    EXPECT_EQ(alloc(), 2);
    EXPECT_EQ(switch_vro_free_flowid(1), 0);
    EXPECT_EQ(switch_vro_flowid_is_used(1), 0);
    EXPECT_EQ(alloc(), 1);
    EXPECT_EQ(alloc(), 3);
    // Lowest first, also across words of the free map.
    for (int i = 4; i < 100; ++i)
        EXPECT_EQ(alloc(), i);
    // 70 is freed before 33, yet 33 comes back first: the order is by number, not by time of
    // release. After both, the next id is 100.
    EXPECT_EQ(switch_vro_free_flowid(70), 0);
    EXPECT_EQ(switch_vro_free_flowid(33), 0);
    EXPECT_EQ(alloc(), 33);
    EXPECT_EQ(alloc(), 70);
    EXPECT_EQ(alloc(), 100);
}

TEST_F(FlowIdTest, ExhaustionReturnsFullLeavesIdUntouchedAndNeverGivesFloodIds) {
    std::set<uint16_t> seen;
    for (uint32_t i = 0; i < SWITCH_FLOWID_SERVICE_NUM; ++i) {
        uint16_t id = 0xFFFF;
        ASSERT_EQ(switch_vro_alloc_flowid(&id), 0) << i;
        // In an empty pool the ids come in counting order, so the loop also shows that none is
        // skipped.
        ASSERT_EQ(id, i);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 16352u);
    // The last service id is 16351. The flood ids from 16352 to 16367 lie outside the pool and
    // must not be handed out even when it is empty.
    EXPECT_LT(*seen.rbegin(), 16352);

    uint16_t id = 0xBEEF;
    EXPECT_EQ(switch_vro_alloc_flowid(&id), SWITCH_E_FULL);
    // A refused allocation must not write to the caller's variable.
    EXPECT_EQ(id, 0xBEEF);
    EXPECT_EQ(switch_vro_alloc_flowid(&id), SWITCH_E_FULL);
    for (uint32_t flood = 16352; flood < 16368; ++flood)
        EXPECT_EQ(switch_vro_flowid_is_used(flood), 0) << flood;

    EXPECT_EQ(switch_vro_free_flowid(12345), 0);
    EXPECT_EQ(alloc(), 12345);
    EXPECT_EQ(switch_vro_alloc_flowid(&id), SWITCH_E_FULL);
    EXPECT_EQ(switch_vro_alloc_flowid(nullptr), SWITCH_E_PARAM);
}

TEST_F(FlowIdTest, FreeClearsVeipAndIgnoresIdsNotAllocated) {
    const uint16_t a = alloc(), b = alloc();
    // The second id carries an index of its own, to show that freeing the first one leaves its
    // neighbour alone.
    ASSERT_EQ(switch_vro_set_flowid_veip_index(a, 5), 0);
    ASSERT_EQ(switch_vro_set_flowid_veip_index(b, 7), 0);
    EXPECT_EQ(switch_vro_free_flowid(a), 0);
    uint8_t veip = 0xFF;
    ASSERT_EQ(switch_vro_get_flowid_veip_index(a, &veip), 0);
    EXPECT_EQ(veip, 0);

    // Ids not allocated, or outside the pool, change nothing.
    EXPECT_EQ(switch_vro_free_flowid(a), 0);
    EXPECT_EQ(switch_vro_free_flowid(16368), 0);
    EXPECT_EQ(switch_vro_free_flowid(0xFFFF), 0);
    ASSERT_EQ(switch_vro_get_flowid_veip_index(b, &veip), 0);
    EXPECT_EQ(veip, 7);
    EXPECT_EQ(switch_vro_flowid_is_used(b), 1);
    // The repeated release has not disturbed the pool: the lowest free id is still the one freed.
    EXPECT_EQ(alloc(), a);

    EXPECT_EQ(switch_vro_set_flowid_veip_index(16368, 1), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro_get_flowid_veip_index(16368, &veip), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro_get_flowid_veip_index(0, nullptr), SWITCH_E_PARAM);
}

TEST_F(FlowIdTest, InitialisationFreesEveryIdAndKeepsTheOtherBytes) {
    for (int i = 0; i < 40; ++i)
        alloc();
    ASSERT_EQ(switch_vro_set_flowid_veip_index(39, 9), 0);
    EXPECT_EQ(qmdrv_vro_init_flowid(), 0);
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(switch_vro_flowid_is_used(i), 0) << i;
    uint8_t veip = 0;
    ASSERT_EQ(switch_vro_get_flowid_veip_index(39, &veip), 0);
    // Initialisation drops only the used mark, so the veip index survives. switch_vro_free_flowid,
    // by contrast, clears it.
    EXPECT_EQ(veip, 9);
    EXPECT_EQ(alloc(), 0);
}

TEST_F(FlowIdTest, PoolNeedsNoWritesAtInitialisation) {
    // A fresh pool reads "unused, own position" from all-zero entries.
    for (const auto &e : s_flowid_resource)
        ASSERT_EQ(e.word, 0);
    EXPECT_EQ(alloc(), 0);
    // Allocation sets the lowest bit and leaves the rest of the entry zero; the neighbouring entry
    // is not written.
    EXPECT_EQ(s_flowid_resource[0].word, 1);
    EXPECT_EQ(s_flowid_resource[1].word, 0);
}

// ------------------------------------------------------ flow-in-FID records

TEST_F(FlowIdTest, RecordKeepsOrderAndDeleteClosesTheGap) {
    const uint16_t v = switch_vsvlan_index(1, 100);
    for (uint16_t f : {5, 7, 9})
        EXPECT_EQ(switch_vro_record_flow_in_fid(v, f), 0);
    EXPECT_EQ(flows_of(v), (std::vector<uint16_t>{5, 7, 9}));
    // Removing the middle flow moves 9 down into its place, so the valid flows stay in one block
    // at the front.
    EXPECT_EQ(switch_vro_delete_flow_in_fid(v, 7), 0);
    EXPECT_EQ(flows_of(v), (std::vector<uint16_t>{5, 9}));
    EXPECT_EQ(g_switch_fid_flow_info[record_index(v)].vs_vlan_count, 2);

    // Deleting what the record does not hold, or from another VS VLAN, changes nothing.
    EXPECT_EQ(switch_vro_delete_flow_in_fid(v, 7), 0);
    EXPECT_EQ(switch_vro_delete_flow_in_fid(switch_vsvlan_index(1, 101), 5), 0);
    EXPECT_EQ(flows_of(v), (std::vector<uint16_t>{5, 9}));

    EXPECT_EQ(switch_vro_delete_flow_in_fid(v, 5), 0);
    EXPECT_EQ(switch_vro_delete_flow_in_fid(v, 9), 0);
    // The record becomes unused with its last flow but keeps the VS VLAN number, so a search must
    // check the used mark as well as the number.
    EXPECT_EQ(switch_vro_find_flow_in_fid(v), nullptr);
    EXPECT_EQ(g_switch_fid_flow_info[0].used, 0);
    EXPECT_EQ(g_switch_fid_flow_info[0].vs_vlanid, v); // kept by an unused record
}

TEST_F(FlowIdTest, DuplicatesAreAppendedAndRemovedOneAtATime) {
    const uint16_t v = switch_vsvlan_index(0, 10);
    EXPECT_EQ(switch_vro_record_flow_in_fid(v, 3), 0);
    EXPECT_EQ(switch_vro_record_flow_in_fid(v, 4), 0);
    EXPECT_EQ(switch_vro_record_flow_in_fid(v, 3), 0);
    EXPECT_EQ(flows_of(v), (std::vector<uint16_t>{3, 4, 3}));
    // Only the first match goes: {3, 4, 3} becomes {4, 3}. A flow recorded twice needs two
    // deletes.
    EXPECT_EQ(switch_vro_delete_flow_in_fid(v, 3), 0);
    EXPECT_EQ(flows_of(v), (std::vector<uint16_t>{4, 3}));
}

TEST_F(FlowIdTest, NewVsVlanTakesLowestFreeRecord) {
    const uint16_t a = switch_vsvlan_index(0, 1), b = switch_vsvlan_index(0, 2), c = switch_vsvlan_index(0, 3);
    switch_vro_record_flow_in_fid(a, 1);
    switch_vro_record_flow_in_fid(b, 2);
    switch_vro_record_flow_in_fid(c, 3);
    EXPECT_EQ(record_index(a), 0);
    EXPECT_EQ(record_index(b), 1);
    EXPECT_EQ(record_index(c), 2);
    // Record 1 is freed before record 0, yet the next VS VLAN gets record 0: the lowest number
    // wins, not the one freed first.
    switch_vro_delete_flow_in_fid(b, 2);
    switch_vro_delete_flow_in_fid(a, 1);
    const uint16_t d = switch_vsvlan_index(2, 4), e = switch_vsvlan_index(2, 5);
    switch_vro_record_flow_in_fid(d, 4);
    switch_vro_record_flow_in_fid(e, 5);
    EXPECT_EQ(record_index(d), 0);
    EXPECT_EQ(record_index(e), 1);
    // Each VS VLAN keeps a single record.
    switch_vro_record_flow_in_fid(d, 6);
    EXPECT_EQ(record_index(d), 0);
    EXPECT_EQ(flows_of(d), (std::vector<uint16_t>{4, 6}));
}

TEST_F(FlowIdTest, ThousandAndFirstFlowIsLoggedAndNotRecorded) {
    const uint16_t v = switch_vsvlan_index(3, 300);
    for (uint16_t f = 0; f < SWITCH_FID_FLOW_MAX; ++f)
        ASSERT_EQ(switch_vro_record_flow_in_fid(v, f), 0);
    EXPECT_FALSE(logged("vs_vlan_count more than max num!"));
    // The call answers 0 although the flow is dropped, so the log line is the only sign that the
    // record is full.
    EXPECT_EQ(switch_vro_record_flow_in_fid(v, 5000), 0);
    EXPECT_TRUE(logged("vs_vlan_count more than max num!,vs_vlan_count=1000"));
    const auto flows = flows_of(v);
    ASSERT_EQ(flows.size(), 1000u);
    EXPECT_EQ(flows.back(), 999);
    // Removing the first moves all others down, in order.
    switch_vro_delete_flow_in_fid(v, 0);
    const auto after = flows_of(v);
    ASSERT_EQ(after.size(), 999u);
    EXPECT_EQ(after.front(), 1);
    EXPECT_EQ(after.back(), 999);
}

TEST_F(FlowIdTest, FullTableRecordsNothingNewAndRecoversWhenARecordFrees) {
    for (uint32_t i = 0; i < SWITCH_FID_RECORD_NUM; ++i)
        ASSERT_EQ(switch_vro_record_flow_in_fid(static_cast<uint16_t>(i), static_cast<uint16_t>(i)), 0);
    EXPECT_FALSE(logged("no free flow record"));
    const uint16_t extra = switch_vsvlan_index(5, 77);
    // The case only works if the extra VS VLAN is not among those that already have a record.
    ASSERT_GE(extra, SWITCH_FID_RECORD_NUM);
    EXPECT_EQ(switch_vro_record_flow_in_fid(extra, 1), 0);
    EXPECT_TRUE(logged("no free flow record"));
    EXPECT_EQ(switch_vro_find_flow_in_fid(extra), nullptr);
    for (uint32_t i = 0; i < SWITCH_FID_RECORD_NUM; ++i) {
        // The refused entry must not have overwritten an existing record.
        ASSERT_EQ(g_switch_fid_flow_info[i].vs_vlanid, i);
        ASSERT_EQ(g_switch_fid_flow_info[i].vs_vlan_count, 1);
    }
    // Existing VS VLANs still append.
    EXPECT_EQ(switch_vro_record_flow_in_fid(7, 8), 0);
    EXPECT_EQ(flows_of(7), (std::vector<uint16_t>{7, 8}));

    // VS VLAN 2000 holds a single flow, so this frees record 2000, the only free one for the extra
    // VS VLAN to take.
    switch_vro_delete_flow_in_fid(2000, 2000);
    EXPECT_EQ(switch_vro_record_flow_in_fid(extra, 1), 0);
    EXPECT_EQ(record_index(extra), 2000);
}

TEST_F(FlowIdTest, TableClearedUnderneathIsNoticed) {
    const uint16_t a = switch_vsvlan_index(0, 50), b = switch_vsvlan_index(0, 51);
    switch_vro_record_flow_in_fid(a, 1);
    switch_vro_record_flow_in_fid(b, 2);
    // The MAC-table start-up clears the records as a whole.
    switch_zero_table(g_switch_fid_flow_info, sizeof(g_switch_fid_flow_info));
    EXPECT_EQ(switch_vro_find_flow_in_fid(a), nullptr);
    const uint16_t c = switch_vsvlan_index(1, 52);
    switch_vro_record_flow_in_fid(c, 3);
    EXPECT_EQ(record_index(c), 0);
    switch_vro_record_flow_in_fid(b, 4);
    EXPECT_EQ(record_index(b), 1);
    // VS VLAN b had flow 2 before the table was cleared. Only flow 4 may show, so its record was
    // made anew and not found again.
    EXPECT_EQ(flows_of(b), (std::vector<uint16_t>{4}));

    switch_vro_clear_flow_in_fid();
    EXPECT_EQ(switch_vro_find_flow_in_fid(c), nullptr);
    switch_vro_record_flow_in_fid(a, 9);
    EXPECT_EQ(record_index(a), 0);
}

// ----------------------------------------------------------- initialisation

TEST_F(FlowIdTest, ServiceInitialisationClearsTablesAndCreatesLocks) {
    EXPECT_NE(g_switch_vlan_op_lock, nullptr);
    EXPECT_NE(g_switch_vs_vlan_op_lock, nullptr);
    EXPECT_NE(g_switch_vlan_global_l2_smac_filter_enable_lock, nullptr);
    const bep_sem_t lock = g_switch_vlan_op_lock;

    // The marks sit at high indexes as well as at the first entry, so a clear that stops short of
    // the end would be noticed.
    g_switch_onu_vlan_resource[3][4].valid = 1;
    g_switch_port_resource[15].service[47].in_vlanid_max = 9;
    g_switch_onu_vlan_transparent[15][127].entry[143].out_svlan.vid = 7;
    g_switch_onu_transparent_tunnelid[0][0][0].used = 1;
    g_switch_onu_communicate_info[1][1].enabled = 1;
    g_switch_onu_communicate_tunnelid[2][2].tunnel[127].tunnel_id = 5;
    g_switch_vs_vlan_flow[16383].used = 1;
    g_pon_logic_port[15][15].flowid = 3;
    g_switch_fid_flow_info[0].used = 1; // not cleared here
    const uint16_t id = alloc();

    EXPECT_EQ(switch_vro_vlan_service_init(), 0);
    EXPECT_EQ(g_switch_onu_vlan_resource[3][4].valid, 0);
    EXPECT_EQ(g_switch_port_resource[15].service[47].in_vlanid_max, 0);
    EXPECT_EQ(g_switch_onu_vlan_transparent[15][127].entry[143].out_svlan.vid, 0);
    EXPECT_EQ(g_switch_onu_transparent_tunnelid[0][0][0].used, 0);
    EXPECT_EQ(g_switch_onu_communicate_info[1][1].enabled, 0);
    EXPECT_EQ(g_switch_onu_communicate_tunnelid[2][2].tunnel[127].tunnel_id, 0);
    EXPECT_EQ(g_switch_vs_vlan_flow[16383].used, 0);
    EXPECT_EQ(g_pon_logic_port[15][15].flowid, 0);
    EXPECT_EQ(g_switch_fid_flow_info[0].used, 1);
    EXPECT_EQ(switch_vro_flowid_is_used(id), 0);
    // Running the initialisation again must keep the existing lock, since replacing the handle
    // would separate a task that holds it from those that wait for it.
    EXPECT_EQ(g_switch_vlan_op_lock, lock);
}

// A lock the initialisation cannot create stops it with -1 and its name on
// the console; the locks after it are not made.
TEST(ServiceInitialisation, FailedLockCreationStopsIt) {
    // The handles are set aside because the case clears the globals to force their creation. They
    // may be null if nothing has initialised the service yet.
    const bep_sem_t kept[] = {g_switch_vlan_op_lock, g_switch_vs_vlan_op_lock,
                              g_switch_vlan_global_l2_smac_filter_enable_lock};
    g_switch_vlan_op_lock = nullptr;
    g_switch_vs_vlan_op_lock = nullptr;
    g_switch_vlan_global_l2_smac_filter_enable_lock = nullptr;
    // The argument counts creations from zero, so the first lock succeeds.
    bep_sim::fail_create(1); // the second
    std::string text;
    int32_t rv = 0;
    {
        ConsoleCapture cap;
        rv = switch_vro_vlan_service_init();
        text = cap.text();
    }
    // Creation works again from here on, for the second initialisation below.
    bep_sim::fail_create(-1);
    EXPECT_EQ(rv, SWITCH_E_FAIL);
    EXPECT_EQ(text, "semMCreate g_switch_vs_vlan_op_lock failed!\r");
    EXPECT_NE(g_switch_vlan_op_lock, nullptr);
    EXPECT_EQ(g_switch_vs_vlan_op_lock, nullptr);
    EXPECT_EQ(g_switch_vlan_global_l2_smac_filter_enable_lock, nullptr);

    // The next initialisation makes the locks still missing and keeps the first.
    const bep_sem_t first = g_switch_vlan_op_lock;
    EXPECT_EQ(switch_vro_vlan_service_init(), 0);
    EXPECT_EQ(g_switch_vlan_op_lock, first);
    EXPECT_NE(g_switch_vs_vlan_op_lock, nullptr);
    EXPECT_NE(g_switch_vlan_global_l2_smac_filter_enable_lock, nullptr);
    // Earlier locks are put back for the cases that follow. Without any, the ones just made stay
    // in place.
    if (kept[0] != nullptr) {
        g_switch_vlan_op_lock = kept[0];
        g_switch_vs_vlan_op_lock = kept[1];
        g_switch_vlan_global_l2_smac_filter_enable_lock = kept[2];
    }
}

// Where bit-fields sit in a byte is up to the compiler, so the raw byte is compared for each
// record.
TEST(ServiceRecords, FlagBitsSitWhereTheRecordsSayAndCombinedBytesHold) {
    switch_port_service_entry p{};
    p.used = 1;
    p.vlanrange = 1;
    p.inVlanNum = 2;
    p.outVlanNum = 1;
    uint8_t b = 0;
    std::memcpy(&b, &p, 1);
    // 0x02 + 0x08 + 0x20 + 0x40 = 0x6A: the two flags at bits 1 and 3, the incoming count from bit
    // 4 and the outgoing count from bit 6.
    EXPECT_EQ(b, 0x02 | 0x08 | (2 << 4) | (1 << 6));

    switch_onu_service_entry o{};
    o.vlanrange = 1;
    o.in_vlan_num = 1;
    o.out_vlan_num = 2;
    // In this record the combined byte is the fifth, at offset 4; the expected value is 0x08 +
    // 0x10 + 0x80 = 0x98.
    std::memcpy(&b, reinterpret_cast<const uint8_t *>(&o) + 4, 1);
    EXPECT_EQ(b, 0x08 | (1 << 4) | (2 << 6));
}

} // namespace
