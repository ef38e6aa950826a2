// Multicast groups and members: start-up, flow-id conversions, join and
// leave as the processor sees them, record allocation and release, the
// dumps, the consistency check and the root statistics registrations.
#include "test_mc_support.h"

#include "qmdrv_switch_api.h"

namespace {

using namespace mc_test;
using McGroups = McTest;
using Members = std::vector<std::pair<uint16_t, uint32_t>>;

// ------------------------------------------------------------ start-up

TEST_F(McGroups, StartUpCreatesEachPonPortsMulticastFlow) {
    // PON port p, counted from 1, owns flow 16367 + p, so ports 1 to 16 take flows 16368 to 16383.
    // The physical port, the SQ offset and the flood table count from 0, hence the p - 1: port 1
    // is physical port 0, has sub index 2048 and takes the first multicast queue.
    for (uint32_t p = 1; p <= 16; ++p) {
        const npd_sim::Flow *f = npd_sim::flow(16367 + p);
        ASSERT_NE(f, nullptr) << p;
        EXPECT_TRUE(f->multicast);
        EXPECT_EQ(f->mc_phy_port, p - 1);
        EXPECT_EQ(f->mc_gem_port, 4095u);
        EXPECT_EQ(f->mc_sub_idx, 2047 + p);
        EXPECT_EQ(npd_sim::qos().sub_idx_sq.at(2047 + p), npd_sim::kMcQueueSqBase + p - 1);
        EXPECT_EQ(g_switch_mc_flood_pon_enable[p - 1], 2u);
    }
    EXPECT_EQ(g_switch_mc_flood_enable, 2u);
    EXPECT_NE(g_switch_mc_op_lock, nullptr);
    EXPECT_NE(g_switch_mc_chip_op_lock, nullptr);
    EXPECT_NE(g_switch_mc_stats_lock, nullptr);
}

// Each of the three parts starts from npd_sim::reset(), which drops the flows SetUp created;
// without it the checks for absent flows would find the ones from the fixture's own start-up.
TEST_F(McGroups, StartUpStopsAtTheFirstFailure) {
    npd_sim::reset();
    npd_sim::fail_call("Npd_Api_Flow_SetSqID", npd_sim::kErrInjected, false, 3); // port 4
    ConsoleCapture out;
    EXPECT_EQ(switch_vro40735_multicast_group_init(), SWITCH_E_FAIL);
    EXPECT_TRUE(contains(out.text(), "call Npd_Api_Flow_SetSqID failed with errCode:0x7ff"));
    // For each port the flow is created before its SQ is set. The failure at port 4 therefore
    // leaves flow 16371 (16367 + 4) in place, with no rollback, while port 5 and its flow 16372
    // are not reached.
    EXPECT_NE(npd_sim::flow(16371), nullptr);
    EXPECT_EQ(npd_sim::flow(16372), nullptr);

    npd_sim::reset();
    npd_sim::fail_call("Npd_Api_Flow_McFlowInit");
    EXPECT_EQ(switch_vro40735_multicast_group_init(), SWITCH_E_FAIL);
    // Creating the flow is the step that fails here, at the first port, so not a single flow
    // exists afterwards.
    EXPECT_EQ(npd_sim::flow_count(), 0u);

    npd_sim::reset();
    // Start-up needs the port map to translate its port numbers. With the pointer null it is
    // refused as a parameter error before the processor gets any call, which the zero call total
    // after the reset proves.
    g_func_logicport_to_physicalport = nullptr;
    out.clear();
    EXPECT_EQ(switch_vro40735_multicast_group_init(), SWITCH_E_PARAM);
    EXPECT_TRUE(contains(out.text(), "port map failed!"));
    EXPECT_EQ(npd_sim::total_calls(), 0u);
}

// Plain conversions between port and flow id, run without the fixture. The cases sit on the edges
// of the port range 1 to 16 and the flow range 16368 to 16383, and the outputs start at 0 so that
// a refused call can be seen to leave them alone.
TEST(McFlowIds, MulticastFlowOfAPortAndBack) {
    struct Case {
        uint16_t port;
        int32_t rv;
        uint16_t flow;
    } to_flow[] = {{1, 0, 16368}, {16, 0, 16383}, {7, 0, 16374}, {0, -4, 0}, {17, -4, 0}};
    for (const auto &c : to_flow) {
        uint16_t flow = 0;
        // The second argument is 123 for each port, yet the result is 16367 + port: the multicast
        // flow depends on the port and not on this value.
        EXPECT_EQ(switch_vro40735_get_mc_flowid(c.port, 123, &flow), c.rv) << c.port;
        EXPECT_EQ(flow, c.flow) << c.port;
    }
    EXPECT_EQ(switch_vro40735_get_mc_flowid(1, 0, nullptr), SWITCH_E_PARAM);

    // Two kinds of refusal are told apart. Flows 100 and 16367 lie below the multicast range and
    // give -1; 16384 and 70000 lie above it and give -4. 70000 does not fit in 16 bits: cut down
    // to 4464 it would give -1, so its -4 shows that the full 32-bit value is tested.
    struct Back {
        uint32_t flow;
        int32_t rv;
        uint16_t port;
        uint32_t gem;
    } to_port[] = {{16368, 0, 1, 4095}, {16383, 0, 16, 4095}, {16367, -1, 0, 0},
                   {100, -1, 0, 0},     {16384, -4, 0, 0},    {70000, -4, 0, 0}};
    for (const auto &c : to_port) {
        uint16_t port = 0;
        uint32_t gem = 0;
        EXPECT_EQ(switch_vro40735_get_mc_port_by_flowid(c.flow, &port, &gem), c.rv) << c.flow;
        EXPECT_EQ(port, c.port) << c.flow;
        EXPECT_EQ(gem, c.gem) << c.flow;
    }
    uint16_t port = 0;
    uint32_t gem = 0;
    ConsoleCapture out;
    EXPECT_EQ(switch_vro40735_get_mc_port_by_flowid(16368, nullptr, &gem), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro40735_get_mc_port_by_flowid(16368, &port, nullptr), SWITCH_E_PARAM);
    EXPECT_TRUE(contains(out.text(), "Input error for flowid=16368"));
}

// ------------------------------------------------------------ join and leave

TEST_F(McGroups, FirstJoinCreatesTheGroupLaterJoinsAddPorts) {
    // Port 3 joins through its multicast flow 16367 + 3 = 16370. The group in the processor is
    // keyed by MAC and VS VLAN index, and that index is volt * 4096 + VLAN: 1 * 4096 + 100 = 4196
    // = 0x1064.
    ASSERT_EQ(join(1, 3, 4095, kGroupMac, 100), 0);
    EXPECT_EQ(hw_members(1, 100, kGroupMac), (std::vector<uint16_t>{16370}));
    ASSERT_NE(npd_sim::vsvlan(0x1064), nullptr);
    // The VS VLAN is reference counted, one reference for each group that uses it. Members do not
    // count, so later joins to this group leave the number alone.
    EXPECT_EQ(vsvlan_count(1, 100), 1u);
    ASSERT_EQ(group_index(1, 100, kGroupMac), 0);
    const switch_mc_group &g = g_vro_multicast_group[0];
    EXPECT_EQ(g.used, 1);
    EXPECT_EQ(g.volt, 1u);
    EXPECT_EQ(g.vlan, 100);
    EXPECT_TRUE(std::equal(kGroupMac, kGroupMac + 6, g.mac));
    EXPECT_EQ(members(0), (Members{{3, 4095}}));

    // The same port and tunnel again: nothing reaches the processor.
    const uint64_t calls = npd_sim::total_calls();
    EXPECT_EQ(join(1, 3, 4095, kGroupMac, 100), 0);
    EXPECT_EQ(npd_sim::total_calls(), calls);
    EXPECT_EQ(members(0), (Members{{3, 4095}}));

    // A further port goes into the existing group, and its flow 16367 + 5 = 16372 follows the
    // first one in the processor's list.
    ASSERT_EQ(join(1, 5, 4095, kGroupMac, 100), 0);
    EXPECT_EQ(hw_members(1, 100, kGroupMac), (std::vector<uint16_t>{16370, 16372}));
    // Another tunnel of PON 3 is a new member: the port's multicast flow is
    // added for it too, and the processor keeps one membership of the flow.
    const uint64_t adds = npd_sim::call_count("Npd_Api_Mc_AddFlowToMcGroup");
    ASSERT_EQ(join(1, 3, 7, kGroupMac, 100), 0);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Mc_AddFlowToMcGroup") - adds, 1u);
    // The table keeps members in join order, and a member is the pair of port and tunnel. Port 3
    // therefore appears twice here while its flow 16370 appears once in the processor.
    EXPECT_EQ(members(0), (Members{{3, 4095}, {5, 4095}, {3, 7}}));
    EXPECT_EQ(hw_members(1, 100, kGroupMac), (std::vector<uint16_t>{16370, 16372}));

    // The same MAC in another VLAN or volt is another group.
    ASSERT_EQ(join(2, 3, 4095, kGroupMac, 100), 0);
    // Volt 2 with VLAN 100 gives VS VLAN 0x2064 and volt 1 with VLAN 101 gives 0x1065. Both differ
    // from 0x1064, so the same MAC takes records 1 and 2 and two more groups in the processor.
    ASSERT_EQ(join(1, 3, 4095, kGroupMac, 101), 0);
    EXPECT_EQ(group_index(2, 100, kGroupMac), 1);
    EXPECT_EQ(group_index(1, 101, kGroupMac), 2);
    EXPECT_EQ(npd_sim::mc_group_count(), 3u);
}

// Follows a group down to its end: a leave that is not the last takes out one flow and one table
// entry, and the last one also releases the processor group, the table record and the VS VLAN
// reference.
TEST_F(McGroups, LastLeaveDeletesTheGroupRecordAndVsVlan) {
    ASSERT_EQ(join(1, 3, 4095, kGroupMac, 100), 0);
    ASSERT_EQ(join(1, 5, 4095, kGroupMac, 100), 0);
    EXPECT_EQ(leave(1, 3, 4095, kGroupMac, 100), 0);
    EXPECT_EQ(hw_members(1, 100, kGroupMac), (std::vector<uint16_t>{16372}));
    EXPECT_EQ(members(0), (Members{{5, 4095}}));

    // A port that is not a member changes nothing.
    EXPECT_EQ(leave(1, 6, 4095, kGroupMac, 100), 0);
    EXPECT_EQ(members(0), (Members{{5, 4095}}));

    // Port 5 is the last member. The VS VLAN goes away as well because this group held its one
    // reference; with another group in volt 1, VLAN 100 it would have to stay.
    EXPECT_EQ(leave(1, 5, 4095, kGroupMac, 100), 0);
    EXPECT_FALSE(hw_group(1, 100, kGroupMac));
    EXPECT_EQ(group_index(1, 100, kGroupMac), SWITCH_E_NOT_FOUND);
    EXPECT_EQ(g_vro_multicast_group[0].used, 0);
    EXPECT_EQ(npd_sim::vsvlan(0x1064), nullptr);
    EXPECT_EQ(vsvlan_count(1, 100), 0u);

    ConsoleCapture out;
    // Leaving a group that does not exist counts as success, so a repeated leave does no harm to
    // the caller; the console line is the one sign of it.
    EXPECT_EQ(leave(1, 5, 4095, kGroupMac, 100), 0);
    EXPECT_TRUE(contains(out.text(), "multicast group(volt_id=1 vlan=100 mac=0x01005e010203) is not found!\r\n"));
}

// Join and leave share their input checks and messages, but not every return value: a unicast MAC
// gives -4 on join and -1 on leave. Callers can tell the two apart, so the table spells out the
// value for each direction.
TEST_F(McGroups, BadRequestsAreRefusedBeforeAnythingChanges) {
    struct Case {
        bool is_join;
        uint16_t port;
        const uint8_t *mac;
        int32_t rv;
        const char *message;
    } cases[] = {
        {true, 3, kUnicastMac, -4, "mac is not mcast addr.\r\n"},
        {false, 3, kUnicastMac, -1, "mac is not mcast addr.\r\n"},
        {true, 17, kGroupMac, -4, "input port_no error for 17\r\n"},
        {false, 17, kGroupMac, -4, "input port_no error for 17\r\n"},
        {true, 0, kGroupMac, -4, "input port_no error for 0\r\n"},
        {false, 0, kGroupMac, -4, "input port_no error for 0\r\n"},
        {true, 3, nullptr, -4, "mac is NULL"},
        {false, 3, nullptr, -4, "mac is NULL"},
    };
    for (const auto &c : cases) {
        ConsoleCapture out;
        const int32_t rv = c.is_join ? join(1, c.port, 4095, c.mac, 100) : leave(1, c.port, 4095, c.mac, 100);
        EXPECT_EQ(rv, c.rv) << c.is_join << " " << c.port;
        EXPECT_TRUE(contains(out.text(), c.message)) << out.text();
    }
    // Checked once after the whole table: if one refused request had got past the checks, a group,
    // a call or a used record would be left over from it.
    EXPECT_EQ(npd_sim::mc_group_count(), 0u);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Mc_AddMcGroup"), 0u);
    EXPECT_EQ(g_vro_multicast_group[0].used, 0);
}

// The exported functions take the same arguments as the internal ones and must have the same
// effect in the processor. For the refused MAC the test asks for some error and does not fix which
// one.
TEST_F(McGroups, JoinThroughTheExportedApi) {
    EXPECT_EQ(qmdrv_switch_add_port_into_multicast_group(1, 3, 4095, kGroupMac, 100), 0);
    EXPECT_EQ(hw_members(1, 100, kGroupMac), (std::vector<uint16_t>{16370}));
    EXPECT_EQ(qmdrv_switch_delete_port_from_multicast_group(1, 3, 4095, kGroupMac, 100), 0);
    EXPECT_FALSE(hw_group(1, 100, kGroupMac));
    EXPECT_NE(qmdrv_switch_add_port_into_multicast_group(1, 3, 4095, kUnicastMac, 100), 0);
}

// The group must exist before a member can be added, so a failing first member leaves a new, empty
// group that the join has to take down again. The message names record 0, which shows that the
// record had already been allocated at that point.
TEST_F(McGroups, FailedFirstMemberRollsBackTheNewGroupOnly) {
    npd_sim::fail_call("Npd_Api_Mc_AddFlowToMcGroup");
    ConsoleCapture out;
    EXPECT_EQ(join(1, 3, 4095, kGroupMac, 100), SWITCH_E_FAIL);
    EXPECT_TRUE(contains(out.text(), "call switch_vro40735_multicast_member_alloc(0,3,4095,"));
    EXPECT_FALSE(hw_group(1, 100, kGroupMac));
    EXPECT_EQ(group_index(1, 100, kGroupMac), SWITCH_E_NOT_FOUND);
    EXPECT_EQ(npd_sim::vsvlan(0x1064), nullptr);
    EXPECT_EQ(vsvlan_count(1, 100), 0u);

    // A group that already has members stays as it was.
    ASSERT_EQ(join(1, 3, 4095, kGroupMac, 100), 0);
    npd_sim::fail_call("Npd_Api_Mc_AddFlowToMcGroup");
    // Here the group was there before the join. Rolling it back as in the first case would cut off
    // port 3, so the failure may undo no more than the new member.
    EXPECT_EQ(join(1, 5, 4095, kGroupMac, 100), SWITCH_E_FAIL);
    EXPECT_EQ(members(0), (Members{{3, 4095}}));
    EXPECT_EQ(hw_members(1, 100, kGroupMac), (std::vector<uint16_t>{16370}));

    // A failed group creation leaves no record and no VS VLAN reference.
    npd_sim::fail_call("Npd_Api_Mc_AddMcGroup");
    out.clear();
    EXPECT_EQ(join(1, 3, 4095, kGroupMac2, 100), SWITCH_E_FAIL);
    EXPECT_TRUE(contains(out.text(), "call switch_vro40735_multicast_group_alloc(1,0x01005e0a0b0c,100) failed"));
    EXPECT_EQ(group_index(1, 100, kGroupMac2), SWITCH_E_NOT_FOUND);
    // The remaining reference belongs to the first group, which shares volt 1 and VLAN 100. A
    // count of 2 would mean that the failed creation kept its reference, and 0 that it released
    // one too many.
    EXPECT_EQ(vsvlan_count(1, 100), 1u);
}

TEST_F(McGroups, ProcessorAbsentGroupStillFreesRecordAndVsVlan) {
    // The member removal reaches the processor first: with the group gone
    // there, the leave fails and the table keeps the member.
    ASSERT_EQ(join(1, 3, 4095, kGroupMac, 100), 0);
    const npd_mc_key_t k = key(1, 100, kGroupMac);
    ASSERT_EQ(Npd_Api_Mc_DelMcGroup(&k), 0u); // gone behind the table's back
    EXPECT_EQ(leave(1, 3, 4095, kGroupMac, 100), SWITCH_E_FAIL);
    EXPECT_EQ(members(0), (Members{{3, 4095}}));

    // Releasing a group the processor no longer has (0x701) frees the record and the VS VLAN.
    SwitchLockGuard guard(g_switch_mc_op_lock);
    uint32_t idx = 99;
    // Record 0 still holds the group whose leave failed above, so the new one takes record 1. VLAN
    // 300 in volt 2 gives VS VLAN 2 * 4096 + 300 = 8492 = 0x212C.
    ASSERT_EQ(switch_vro40735_multicast_group_alloc(2, kGroupMac2, 300, &idx), 0);
    ASSERT_EQ(idx, 1u);
    const npd_mc_key_t k2 = key(2, 300, kGroupMac2);
    ASSERT_EQ(Npd_Api_Mc_DelMcGroup(&k2), 0u);
    ASSERT_NE(npd_sim::vsvlan(0x212C), nullptr);
    EXPECT_EQ(switch_vro40735_multicast_group_free(2, kGroupMac2, 300, &idx), 0);
    // Two of the three deletes are the direct calls of this test and the third comes from the
    // release. The failed leave added none: it stopped at the member removal and did not go on to
    // delete the group.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Mc_DelMcGroup"), 3u);
    EXPECT_EQ(group_index(2, 300, kGroupMac2), SWITCH_E_NOT_FOUND);
    EXPECT_EQ(g_vro_multicast_group[1].used, 0);
    EXPECT_EQ(vsvlan_count(2, 300), 0u);
    EXPECT_EQ(npd_sim::vsvlan(0x212C), nullptr);
}

// An error such as 0x7ff, unlike 0x701, does not say that the group is gone. The record and the VS
// VLAN reference must then outlive the failed delete, or the processor would hold a group that the
// table no longer knows.
TEST_F(McGroups, OtherGroupDeleteFailureKeepsEverything) {
    ASSERT_EQ(join(1, 3, 4095, kGroupMac, 100), 0);
    npd_sim::fail_call("Npd_Api_Mc_DelMcGroup");
    ConsoleCapture out;
    EXPECT_EQ(leave(1, 3, 4095, kGroupMac, 100), SWITCH_E_FAIL);
    EXPECT_TRUE(contains(out.text(), "call Npd_Api_Mc_DelMcGroup(4196,0x01005e010203) rv=0x7ff"));
    EXPECT_EQ(group_index(1, 100, kGroupMac), 0);
    EXPECT_EQ(vsvlan_count(1, 100), 1u);
    EXPECT_TRUE(hw_group(1, 100, kGroupMac));
}

// ------------------------------------------------------------ records

TEST_F(McGroups, FullTableRefusesWithoutTouchingTheProcessorAndReusesTheLowestRecord) {
    SwitchLockGuard guard(g_switch_mc_op_lock);
    // Fills the whole table. Volt and VLAN are the same for all groups, so the MAC has to make
    // each one unique: its last two bytes carry the index, and 1000 = 0x03E8 becomes
    // 01:00:5E:00:03:E8.
    for (uint32_t i = 0; i < SWITCH_MC_GROUP_NUM; ++i) {
        const uint8_t mac[6] = {0x01, 0x00, 0x5E, 0x00, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
        uint32_t idx = 0xFFFF;
        ASSERT_EQ(switch_vro40735_multicast_group_alloc(3, mac, 200, &idx), 0) << i;
        ASSERT_EQ(idx, i);
    }
    const uint64_t calls = npd_sim::total_calls();
    ConsoleCapture out;
    uint32_t idx = 0xFFFF;
    EXPECT_EQ(switch_vro40735_multicast_group_alloc(3, kGroupMac, 200, &idx), SWITCH_E_FULL);
    // The index keeps its start value 0xFFFF and the call total stands still: the free record is
    // looked for first, so a full table leaves nothing to undo in the processor.
    EXPECT_EQ(idx, 0xFFFFu);
    EXPECT_EQ(npd_sim::total_calls(), calls);
    EXPECT_TRUE(contains(out.text(), "There is no enough resources to create mc group"));

    // Released records come back lowest first; every group is still found.
    for (uint32_t i : {4093u, 7u, 1000u}) {
        const uint8_t mac[6] = {0x01, 0x00, 0x5E, 0x00, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
        uint32_t at = i;
        ASSERT_EQ(switch_vro40735_multicast_group_free(3, mac, 200, &at), 0);
    }
    for (uint32_t want : {7u, 1000u, 4093u}) {
        // The fourth byte is 0x7F instead of 0x00, so that a hit in the search is the new group
        // and not a leftover of the one that held the record before.
        const uint8_t mac[6] = {0x01, 0x00, 0x5E, 0x7F, static_cast<uint8_t>(want >> 8), static_cast<uint8_t>(want)};
        ASSERT_EQ(switch_vro40735_multicast_group_alloc(3, mac, 200, &idx), 0);
        EXPECT_EQ(idx, want);
        EXPECT_EQ(group_index(3, 200, mac), static_cast<int32_t>(want));
    }
    // Looks up groups that were not released, among them the direct neighbours of the reused
    // records such as 6 and 8 around 7. Release and reuse must not disturb their entries.
    for (uint32_t i : {0u, 6u, 8u, 999u, 2047u, 4092u}) {
        const uint8_t mac[6] = {0x01, 0x00, 0x5E, 0x00, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
        EXPECT_EQ(group_index(3, 200, mac), static_cast<int32_t>(i));
    }
}

// The caller passes both the group and its record index, and the two have to agree. The record is
// compared before the delete is sent, because a mismatch found later would leave the processor
// group gone and its record still in use.
TEST_F(McGroups, GroupReleaseChecksTheRecordBeforeTheProcessor) {
    SwitchLockGuard guard(g_switch_mc_op_lock);
    uint32_t a = 0, b = 0;
    ASSERT_EQ(switch_vro40735_multicast_group_alloc(1, kGroupMac, 100, &a), 0);
    ASSERT_EQ(switch_vro40735_multicast_group_alloc(1, kGroupMac2, 100, &b), 0);
    ASSERT_EQ(vsvlan_count(1, 100), 2u);
    // Wrong record and out-of-range index: refused, nothing deleted.
    for (uint32_t wrong : {b, 4094u, 60000u}) {
        uint32_t at = wrong;
        EXPECT_EQ(switch_vro40735_multicast_group_free(1, kGroupMac, 100, &at), SWITCH_E_FAIL);
    }
    EXPECT_TRUE(hw_group(1, 100, kGroupMac));
    // Still one reference for each of the two groups. A refused release that had dropped one could
    // let the VS VLAN be deleted while a group still uses it.
    EXPECT_EQ(vsvlan_count(1, 100), 2u);
    // Without an index there is no record to check: refused, the group stays.
    EXPECT_EQ(switch_vro40735_multicast_group_free(1, kGroupMac, 100, nullptr), SWITCH_E_PARAM);
    EXPECT_TRUE(hw_group(1, 100, kGroupMac));
    EXPECT_EQ(group_index(1, 100, kGroupMac), 0);
    EXPECT_EQ(vsvlan_count(1, 100), 2u);
    // Without an index alloc creates in the processor only.
    EXPECT_EQ(switch_vro40735_multicast_group_alloc(1, kGroupMac2, 200, nullptr), 0);
    EXPECT_TRUE(hw_group(1, 200, kGroupMac2));
    EXPECT_EQ(switch_vro40735_multicast_group_search(1, nullptr, 100, &a), SWITCH_E_PARAM);
}

// The members of a group stay packed at the front of its array, in join order, and member_count
// bounds them. The test checks this first through leave and then through the member functions
// themselves.
TEST_F(McGroups, MemberReleaseClosesTheGap) {
    ASSERT_EQ(join(0, 1, 4095, kGroupMac, 10), 0);
    ASSERT_EQ(join(0, 2, 4095, kGroupMac, 10), 0);
    ASSERT_EQ(join(0, 3, 4095, kGroupMac, 10), 0);
    EXPECT_EQ(leave(0, 1, 4095, kGroupMac, 10), 0);
    // Ports 2 and 3 move down from entries 1 and 2 to entries 0 and 1, and the vacated entry 2 is
    // cleared to port 0, tunnel 0.
    EXPECT_EQ(members(0), (Members{{2, 4095}, {3, 4095}}));
    EXPECT_EQ(g_vro_multicast_group[0].member[2].port_no, 0);
    EXPECT_EQ(g_vro_multicast_group[0].member[2].tunnel_id, 0u);
    EXPECT_EQ(hw_members(0, 10, kGroupMac), (std::vector<uint16_t>{16369, 16370}));

    SwitchLockGuard guard(g_switch_mc_op_lock);
    // An index that does not hold the member: the table is kept, and so is
    // the flow of port 2, whose member is still in it.
    uint32_t at = 1;
    EXPECT_EQ(switch_vro40735_multicast_member_free(0, 2, 4095, &at), 0);
    EXPECT_EQ(members(0), (Members{{2, 4095}, {3, 4095}}));
    EXPECT_EQ(hw_members(0, 10, kGroupMac), (std::vector<uint16_t>{16369, 16370}));

    // Three ways to miss: group 4094 is one past the last record, group 5 is a valid record that
    // is not in use, and member index 16 is one past the last of the 16 entries.
    struct Case {
        uint32_t group, index;
        int32_t rv;
    } bad[] = {{4094, 0, -4}, {5, 0, -1}, {0, 16, -1}};
    for (const auto &c : bad) {
        at = c.index;
        EXPECT_EQ(switch_vro40735_multicast_member_free(c.group, 3, 4095, &at), c.rv) << c.group << "/" << c.index;
    }
    EXPECT_EQ(switch_vro40735_multicast_member_free(0, 3, 4095, nullptr), SWITCH_E_PARAM);
    uint32_t found = 99;
    EXPECT_EQ(switch_vro40735_multicast_member_search(0, 3, 4095, &found), 0);
    EXPECT_EQ(found, 1u);
    // Cleared entries hold exactly port 0 and tunnel 0, so this search would hit one if it ran
    // over the whole array. It has to stop at member_count.
    EXPECT_EQ(switch_vro40735_multicast_member_search(0, 0, 0, &found), SWITCH_E_NOT_FOUND); // unused entries
    EXPECT_EQ(switch_vro40735_multicast_member_search(5, 3, 4095, &found), SWITCH_E_FAIL);
    EXPECT_EQ(switch_vro40735_multicast_member_search(4094, 3, 4095, &found), SWITCH_E_FAIL);
}

TEST_F(McGroups, SeventeenthMemberIsRefusedWithoutAProcessorCall) {
    // The limit of 16 counts pairs of port and tunnel, not ports. Sixteen tunnels of port 1 fill
    // the group although they all share the one flow 16368.
    for (uint32_t t = 1; t <= 16; ++t)
        ASSERT_EQ(join(0, 1, t, kGroupMac, 10), 0) << t;
    EXPECT_EQ(g_vro_multicast_group[0].member_count, 16);
    const uint64_t adds = npd_sim::call_count("Npd_Api_Mc_AddFlowToMcGroup");
    ConsoleCapture out;
    EXPECT_EQ(join(0, 2, 4095, kGroupMac, 10), SWITCH_E_FAIL);
    EXPECT_TRUE(contains(out.text(), "MC GROUP[0] MEMBER count[16] is full"));
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Mc_AddFlowToMcGroup"), adds);
    SwitchLockGuard guard(g_switch_mc_op_lock);
    uint32_t m = 0;
    // The allocation itself reports the full group as SWITCH_E_FULL; the join above turned that
    // into SWITCH_E_FAIL.
    EXPECT_EQ(switch_vro40735_multicast_member_alloc(0, 2, 4095, &m), SWITCH_E_FULL);
    // Group 0 is still full here, so the parameter error shows that the port number is checked
    // before the room in the group.
    EXPECT_EQ(switch_vro40735_multicast_member_alloc(0, 17, 4095, &m), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro40735_multicast_member_alloc(3, 2, 4095, &m), SWITCH_E_FAIL);
    EXPECT_EQ(g_vro_multicast_group[0].member_count, 16);
}

// ------------------------------------------------------------ dumps and check

TEST_F(McGroups, DumpListsGroupsInIndexOrderWithTotals) {
    ASSERT_EQ(join(1, 3, 4095, kGroupMac, 100), 0);
    // Five members are one more than fit on a line of the dump: four are printed per line, so port
    // 5 starts a second one. The member total is 1 + 5 = 6.
    for (uint16_t p = 1; p <= 5; ++p)
        ASSERT_EQ(join(2, p, 4095, kGroupMac2, 4000), 0);
    ConsoleCapture out;
    EXPECT_EQ(switch_vro40735_dump_port_from_multicast_group(), 0);
    EXPECT_EQ(out.text(), "\r\n"
                          "[0000] VOLT_ID[1] VLAN[0100] MAC[0x01005e010203] Member_Count[0001]:\r\n"
                          "    P[03]T[4095]\r\n"
                          "[0001] VOLT_ID[2] VLAN[4000] MAC[0x01005e0a0b0c] Member_Count[0005]:\r\n"
                          "    P[01]T[4095]    P[02]T[4095]    P[03]T[4095]    P[04]T[4095]\r\n"
                          "    P[05]T[4095]\r\n"
                          "Multicast Group Total Count:2 | Member Total Count:6\r\n");
}

TEST_F(McGroups, ConsistencyCheckAgreesWhateverTheProcessorsOrder) {
    ASSERT_EQ(join(1, 1, 4095, kGroupMac, 100), 0);
    ASSERT_EQ(join(1, 2, 4095, kGroupMac, 100), 0);
    const npd_mc_key_t k = key(1, 100, kGroupMac);
    // Taking flow 16368 out and adding it again moves it to the end of the processor's list, while
    // the table still has port 1 first. The check has to compare the members as a set, and a lone
    // line break is its output when nothing differs.
    ASSERT_EQ(Npd_Api_Mc_DelFlowFromMcGroup(&k, 16368, 0), 0u);
    ASSERT_EQ(Npd_Api_Mc_AddFlowToMcGroup(&k, 16368, 0), 0u);
    ASSERT_EQ(hw_members(1, 100, kGroupMac), (std::vector<uint16_t>{16369, 16368}));
    ConsoleCapture out;
    EXPECT_EQ(switch_vro40735_check_status_multicast_group(), 0);
    EXPECT_EQ(out.text(), "\r\n");
}

// Several tunnels of one PON port are members of a group through the one
// multicast flow of the port: every new member adds it, it leaves with the
// port's last member, and the consistency check finds nothing to report.
TEST_F(McGroups, TheTunnelsOfAPortShareItsMulticastFlow) {
    // One join or leave of port 3 with the state expected after it. The processor's list is 16370
    // in each step; what varies is the table and the number of flow calls. Removing tunnel 100
    // makes no call, for instance, because tunnel 200 still needs the flow.
    struct Step {
        bool join;
        uint32_t tunnel;
        std::vector<uint16_t> hw;
        Members table;
        uint64_t calls; // flow additions and removals in the processor
    } steps[] = {
        {true, 100, {16370}, {{3, 100}}, 1},           {true, 200, {16370}, {{3, 100}, {3, 200}}, 1},
        {true, 200, {16370}, {{3, 100}, {3, 200}}, 0}, // the same member again
        {false, 100, {16370}, {{3, 200}}, 0},          {true, 4095, {16370}, {{3, 200}, {3, 4095}}, 1},
        {false, 200, {16370}, {{3, 4095}}, 0},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.tunnel);
        // Additions and removals are counted together as a difference around the step, so a
        // needless removal that is followed by a new addition would show up too, although the
        // member list would look unchanged.
        const uint64_t calls =
            npd_sim::call_count("Npd_Api_Mc_AddFlowToMcGroup") + npd_sim::call_count("Npd_Api_Mc_DelFlowFromMcGroup");
        ASSERT_EQ(st.join ? join(1, 3, st.tunnel, kGroupMac, 100) : leave(1, 3, st.tunnel, kGroupMac, 100), 0);
        EXPECT_EQ(hw_members(1, 100, kGroupMac), st.hw);
        EXPECT_EQ(members(0), st.table);
        const uint64_t now =
            npd_sim::call_count("Npd_Api_Mc_AddFlowToMcGroup") + npd_sim::call_count("Npd_Api_Mc_DelFlowFromMcGroup");
        EXPECT_EQ(now - calls, st.calls);
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_check_status_multicast_group(), 0);
        EXPECT_EQ(out.text(), "\r\n");
    }
    // Tunnel 4095 is the last member, so this leave takes the group out of the processor as well.
    ASSERT_EQ(leave(1, 3, 4095, kGroupMac, 100), 0);
    EXPECT_EQ(npd_sim::mc_group(switch_vsvlan_index(1, 100), kGroupMac), nullptr);
}

TEST_F(McGroups, ConsistencyCheckReportsDifferences) {
    ASSERT_EQ(join(1, 1, 4095, kGroupMac, 100), 0);
    ASSERT_EQ(join(1, 2, 4095, kGroupMac, 100), 0);
    const npd_mc_key_t k = key(1, 100, kGroupMac);

    // The processor lost one member.
    ASSERT_EQ(Npd_Api_Mc_DelFlowFromMcGroup(&k, 16369, 0), 0u);
    ConsoleCapture out;
    EXPECT_EQ(switch_vro40735_check_status_multicast_group(), 0);
    EXPECT_EQ(out.text(), "\r\n"
                          "The Member is different between Software and Hardware "
                          "volt:1 vlan:100 mac:0x01005e010203\r\n"
                          "Software:\r\n"
                          "    P[01]T[4095]    P[02]T[4095]\r\n"
                          "Hardware:\r\n"
                          "    P[01]T[4095]\r\n");

    // A flow that is no PON multicast flow.
    npd_flow_record_t rec{};
    rec.valid = 1;
    ASSERT_EQ(Npd_Api_Flow_AddFlow(100, &rec), 0u);
    ASSERT_EQ(Npd_Api_Mc_AddFlowToMcGroup(&k, 100, 0), 0u);
    out.clear();
    switch_vro40735_check_status_multicast_group();
    EXPECT_TRUE(contains(out.text(), "Hardware:\r\n    P[01]T[4095]    FLOW[00100] \r\n")) << out.text();

    // A member on another tunnel than the multicast GEM port is held by its
    // port's flow: no difference.
    ASSERT_EQ(Npd_Api_Mc_DelFlowFromMcGroup(&k, 100, 0), 0u);
    ASSERT_EQ(Npd_Api_Mc_AddFlowToMcGroup(&k, 16369, 0), 0u);
    ASSERT_EQ(leave(1, 2, 4095, kGroupMac, 100), 0);
    // The table now has port 2 on tunnel 300, while flow 16369 converts back to port 2 with GEM
    // port 4095. Comparing the tunnels would report a false difference, so it is the port that has
    // to match.
    ASSERT_EQ(join(1, 2, 300, kGroupMac, 100), 0);
    out.clear();
    switch_vro40735_check_status_multicast_group();
    EXPECT_EQ(out.text(), "\r\n");
    // A port of the table whose flow the processor lacks.
    ASSERT_EQ(Npd_Api_Mc_DelFlowFromMcGroup(&k, 16369, 0), 0u);
    out.clear();
    switch_vro40735_check_status_multicast_group();
    EXPECT_TRUE(contains(out.text(), "Software:\r\n    P[01]T[4095]    P[02]T[0300]\r\nHardware:\r\n    P[01]T[4095]"))
        << out.text();
    // Puts the flow back so that the two sides agree again and the next report can come from the
    // failed read alone.
    ASSERT_EQ(Npd_Api_Mc_AddFlowToMcGroup(&k, 16369, 0), 0u);

    // The member read-back fails.
    npd_sim::fail_call("Npd_Api_Mc_GetMemberFromMcGroup");
    out.clear();
    switch_vro40735_check_status_multicast_group();
    // Without the processor's list there is nothing to compare, but the members from the table are
    // still printed after the error.
    EXPECT_TRUE(contains(out.text(), "Get Member from Hardware error!volt:1 vlan:100 mac:0x01005e010203\r\n"
                                     "Software:\r\n"));
}

TEST_F(McGroups, ConsistencyCheckReportsAGroupMissingInTheProcessor) {
    ASSERT_EQ(join(1, 1, 4095, kGroupMac, 100), 0);
    const npd_mc_key_t k = key(1, 100, kGroupMac);
    ASSERT_EQ(Npd_Api_Mc_DelMcGroup(&k), 0u);
    ConsoleCapture out;
    EXPECT_EQ(switch_vro40735_check_status_multicast_group(), 0);
    EXPECT_TRUE(contains(out.text(), "Hardware MC ERROR: MC_Group(1,100,0x01005e010203) not exist in Hardware\r\n"));

    // A failed query is not an answer that the group is absent, so it gets a message of its own
    // with the return code and the VS VLAN index 1 * 4096 + 100 = 4196.
    npd_sim::fail_call("Npd_Api_Mc_CheckGrpMacEn");
    out.clear();
    switch_vro40735_check_status_multicast_group();
    EXPECT_TRUE(contains(out.text(), "call Npd_Api_Mc_CheckGrpMacEn vs:4196 mac:0x01005e010203 failed with ret=0x7ff"));
}

// ------------------------------------------------------------ statistics

TEST_F(McGroups, RootStatisticsRegistrationIsDroppedWithItsGroup) {
    ASSERT_EQ(join(1, 3, 4095, kGroupMac, 100), 0);
    ASSERT_EQ(join(1, 3, 4095, kGroupMac2, 100), 0);
    EXPECT_EQ(switch_vro40735_multicast_set_stat_on_mcast_enable(1, 100, 33, 0, kGroupMac, 1), 0);
    // Registering the same port and group twice counts once: the total of 2 below is made up of
    // port 33 on the first group and port 34 on the second.
    EXPECT_EQ(switch_vro40735_multicast_set_stat_on_mcast_enable(1, 100, 33, 0, kGroupMac, 1), 0);
    EXPECT_EQ(switch_vro40735_multicast_set_stat_on_mcast_enable(1, 100, 34, 0, kGroupMac2, 1), 0);
    EXPECT_EQ(g_switch_mc_stats_root_count, 2);
    // Starts at 7, neither on nor off, so that the 1 below must have been written by the call.
    uint8_t on = 7;
    EXPECT_EQ(switch_vro40735_multicast_get_stat_on_mcast(1, 100, 33, 0, kGroupMac, &on), 0);
    EXPECT_EQ(on, 1);

    // PON ports are accepted and not recorded; bad input and absent groups are refused.
    EXPECT_EQ(switch_vro40735_multicast_set_stat_on_mcast_enable(1, 100, 3, 0, kGroupMac, 1), 0);
    EXPECT_EQ(g_switch_mc_stats_root_count, 2);
    // The MAC is not rejected for being unicast; no group has it, so the search comes back empty.
    // The calls after it fail on volt 8, VLAN 0, port 40 and null pointers, which are parameter
    // errors.
    EXPECT_EQ(switch_vro40735_multicast_set_stat_on_mcast_enable(1, 100, 33, 0, kUnicastMac, 1), SWITCH_E_NOT_FOUND);
    EXPECT_EQ(switch_vro40735_multicast_set_stat_on_mcast_enable(8, 100, 33, 0, kGroupMac, 1), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro40735_multicast_set_stat_on_mcast_enable(1, 0, 33, 0, kGroupMac, 1), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro40735_multicast_set_stat_on_mcast_enable(1, 100, 40, 0, kGroupMac, 1), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro40735_multicast_set_stat_on_mcast_enable(1, 100, 33, 0, nullptr, 1), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro40735_multicast_get_stat_on_mcast(1, 100, 33, 0, kGroupMac, nullptr), SWITCH_E_PARAM);

    // The last leave frees the group together with its registration, and the total drops from 2 to
    // 1. The second group keeps its own.
    ASSERT_EQ(leave(1, 3, 4095, kGroupMac, 100), 0);
    EXPECT_EQ(g_switch_mc_stats_root_count, 1);
    // A new group in the same record starts unregistered.
    ASSERT_EQ(join(1, 3, 4095, kGroupMac, 100), 0);
    EXPECT_EQ(switch_vro40735_multicast_get_stat_on_mcast(1, 100, 33, 0, kGroupMac, &on), 0);
    EXPECT_EQ(on, 0);

    // A count already below 1 is kept and reported.
    g_switch_mc_stats_root_count = 0;
    ConsoleCapture out;
    ASSERT_EQ(leave(1, 3, 4095, kGroupMac2, 100), 0);
    EXPECT_EQ(g_switch_mc_stats_root_count, 0);
    EXPECT_TRUE(contains(out.text(), "Set Mc Group Root Stat Enable Count(0) Error! \r\n"));
}

} // namespace
