// CPU receive path: start-up, handler registration and order, the handling
// of one packet (logical port, learning, rewrite, IP stack), the receive
// tasks with their batches and the poll.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console_capture.h"
#include "qmdrv_switch_impl.h"
#include "switch_common.h"
#include "test_cpu_support.h"
#include "vro_acl.h"
#include "vro_services.h"

using namespace cpu_test;

namespace {

// Each test runs on a started CPU path. Most pass one packet straight to the receive handling
// through handle(), in the test's own thread; the later ones queue frames in the simulated
// processor and let the receive tasks fetch them. What the handlers saw is read from RxRecorder,
// what went up to the IP stack from vnetdev_sim.
class CpuRx : public ::testing::Test {
protected:
    void SetUp() override { start_cpu_path(); }
    // A receive task may still be finishing the frame a test saw handled:
    // its lock is given back within moments, a lock kept never is.
    void TearDown() override {
        EXPECT_TRUE(eventually([] { return bep_sim::locks_held() == 0; }, 5)) << bep_sim::locks_held() << " held";
    }

    // Describes where a packet came from. An uplink test needs only the port; a PON test also
    // passes the flow and GEM port, because both are checked against the flow's tunnel.
    static npd_pkt_info_t info(uint32_t src_port, uint32_t flowid = 0, uint32_t gem = 0, uint32_t ptype = 29) {
        npd_pkt_info_t i{};
        i.src_port = src_port;
        i.flowid = flowid;
        i.gem_port = gem;
        i.ptype = ptype;
        return i;
    }
    // The frame is taken by value because the receive handling gets a writable pointer. The
    // caller's frame stays as it was and can be compared with what a handler saw.
    static int32_t handle(uint32_t channel, std::vector<uint8_t> frame, npd_pkt_info_t i) {
        return switch_vro_rx_handle(channel, frame.data(), &i, static_cast<uint32_t>(frame.size()));
    }
};

// Checks what start-up leaves behind, then starts again and expects the same locks, tasks and
// handlers rather than a second set.
TEST_F(CpuRx, StartupCreatesLocksTasksAndDeviceHandlersOnce) {
    EXPECT_NE(g_switch_rx_lock, nullptr);
    EXPECT_NE(g_switch_tx_lock, nullptr);
    EXPECT_NE(g_switch_acl_lock, nullptr);
    EXPECT_NE(g_switch_cpu_fdb_lock, nullptr);

    struct Want {
        const char *name;
        uint32_t stack;
    } want[] = {{"tNPD_Rx0", 0x300000}, {"tNPD_Rx1", 0x300000}, {"tNPD_Rx_Polling", 65535}, {"tNPD_Tx", 0x300000}};
    std::vector<bep_sim::TaskState> tasks = bep_sim::tasks();
    ASSERT_EQ(tasks.size(), 4u);
    // Tasks are compared by position, so the order of creation counts as well as the names.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tasks[i].name, want[i].name);
        EXPECT_EQ(tasks[i].priority, 90);
        EXPECT_EQ(tasks[i].options, 8);
        EXPECT_EQ(tasks[i].stack_size, want[i].stack);
    }
    auto rx = vnetdev_sim::rx_handlers();
    auto tx = vnetdev_sim::tx_handlers();
    ASSERT_EQ(rx.size(), 1u);
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(rx[0].priority, 10u);
    EXPECT_EQ(rx[0].fn, &vnetdev_default_vlan_remove);
    EXPECT_EQ(tx[0].priority, 10u);
    EXPECT_EQ(tx[0].fn, &vnetdev_default_vlan_add);

    // A second start-up keeps the running path.
    bep_sem_t rx_lock = g_switch_rx_lock;
    EXPECT_EQ(switch_vro_cpu_init(0), 0);
    // An unchanged handle shows that the lock was not replaced under the tasks that are already
    // using it.
    EXPECT_EQ(g_switch_rx_lock, rx_lock);
    EXPECT_EQ(bep_sim::tasks().size(), 4u);
    EXPECT_EQ(vnetdev_sim::rx_handlers().size(), 1u);
}

// Priorities 5, 9 and 5 are registered for handlers 1, 2 and 3. The walk is 2, 1, 3: the highest
// first, and of the two equal ones the earlier registration.
TEST_F(CpuRx, HandlersRunInDescendingPriorityEqualOnesInRegistrationOrder) {
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<1>), 0);
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 9, recording_handler<2>), 0);
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<3>), 0);

    // No handler takes the packet and VLAN 100 does not go to the IP stack, so the result is a
    // failure although all three handlers ran.
    EXPECT_EQ(handle(1, make_frame(kCardMac, kPeerMac, 100, 80), info(52)), SWITCH_E_FAIL);
    auto calls = RxRecorder::get().snapshot();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].id, 2);
    EXPECT_EQ(calls[1].id, 1);
    EXPECT_EQ(calls[2].id, 3);

    // The first handler that consumes the packet ends the walk.
    RxRecorder::get().clear();
    // Handler 2 still runs first and declines, handler 1 takes the packet, and handler 3 is not
    // called: two records in all.
    RxRecorder::get().consume_id = 1;
    EXPECT_EQ(handle(1, make_frame(kCardMac, kPeerMac, 100, 80), info(52)), 1);
    calls = RxRecorder::get().snapshot();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].id, 1);
}

TEST_F(CpuRx, RegistrationRefusesNullAndKeepsOneNodePerHandler) {
    ConsoleCapture cap;
    EXPECT_EQ(switch_vro40735_reg_rx_handle(0, 5, nullptr), SWITCH_E_PARAM);
    EXPECT_NE(cap.text().find("Input error for hdl is NULL\n"), std::string::npos);
    // The refused registration must not create the list either.
    EXPECT_EQ(g_switch_rx_handler_list, nullptr);

    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<1>), 0);
    cap.clear();
    // Registering the same function again returns 0 but adds no node, not even with another
    // priority. Otherwise the handler would see each packet twice.
    EXPECT_EQ(switch_vro40735_reg_rx_handle(0, 7, recording_handler<1>), 0);
    EXPECT_NE(cap.text().find("The input handler is already existed\n"), std::string::npos);
    EXPECT_EQ(bep_sllLength(g_switch_rx_handler_list), 1u);

    handle(1, make_frame(kCardMac, kPeerMac, 100, 80), info(52));
    EXPECT_EQ(RxRecorder::get().size(), 1u);
}

TEST_F(CpuRx, WithoutHandlerListPacketIsDropped) {
    ConsoleCapture cap;
    // The VLAN is a management one, yet nothing is delivered: without a handler list the packet is
    // dropped before the IP stack is considered.
    EXPECT_EQ(handle(1, make_frame(kCardMac, kPeerMac, 4091, 80), info(52)), SWITCH_E_FAIL);
    EXPECT_NE(cap.text().find("g_switch_rx_handler_list is error!\n"), std::string::npos);
    EXPECT_EQ(vnetdev_sim::delivered_count(), 0u);

    cap.clear();
    npd_pkt_info_t i = info(52);
    uint8_t byte = 0;
    // A missing frame or a missing packet description is refused before either is read.
    EXPECT_EQ(switch_vro_rx_handle(1, nullptr, &i, 60), SWITCH_E_FAIL);
    EXPECT_EQ(switch_vro_rx_handle(1, &byte, nullptr, 1), SWITCH_E_FAIL);
    EXPECT_NE(cap.text().find("para is error!\n"), std::string::npos);
}

// One handler that declines is registered, so each packet gets as far as the decision about the IP
// stack. VLANs 4087, 4089 and 4091 go up and return 0; the others end as a failure.
TEST_F(CpuRx, UnconsumedUplinkPacketsReachTheIpStackOnlyOnManagementVlans) {
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<1>), 0);
    struct Case {
        int vlan;
        bool up;
    } cases[] = {{4091, true}, {4089, true}, {4087, true}, {100, false}, {-1, false}};
    for (const auto &c : cases) {
        vnetdev_sim::clear_delivered();
        RxRecorder::get().clear();
        const std::vector<uint8_t> f = make_frame(kCardMac, kPeerMac, c.vlan, 90);
        EXPECT_EQ(handle(1, f, info(52)), c.up ? 0 : SWITCH_E_FAIL) << c.vlan;
        // The handler saw the packet as received, from the uplink.
        auto calls = RxRecorder::get().snapshot();
        ASSERT_EQ(calls.size(), 1u);
        // Physical port 52 is shown to handlers as logical port 33, the uplink.
        EXPECT_EQ(calls[0].logical_port, 33u);
        EXPECT_EQ(calls[0].packet, f);
        auto up = vnetdev_sim::delivered();
        ASSERT_EQ(up.size(), c.up ? 1u : 0u) << c.vlan;
        if (c.up) {
            EXPECT_EQ(up[0].raw, f);
            // The host's default handler took the management tag off.
            std::vector<uint8_t> untagged(f.begin(), f.begin() + 12);
            // The tag is bytes 12 to 15, so the 90-byte frame arrives as 86 bytes: both addresses,
            // then everything from byte 16 on.
            untagged.insert(untagged.end(), f.begin() + 16, f.end());
            EXPECT_EQ(up[0].frame, untagged);
        }
    }
    // A consumed management packet stays with its handler.
    vnetdev_sim::clear_delivered();
    RxRecorder::get().consume_id = 1;
    // The result 1 is the handler's own. Although VLAN 4091 would qualify, a packet that was taken
    // must not be delivered a second time through the IP stack.
    EXPECT_EQ(handle(0, make_frame(kCardMac, kPeerMac, 4091, 90), info(48)), 1);
    EXPECT_EQ(vnetdev_sim::delivered_count(), 0u);
}

TEST_F(CpuRx, UplinkPacketsWithoutAFlowPrintNothing) {
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<1>), 0);
    // Error output is switched on, so an empty capture shows that flow id 0xFFFF on the uplink
    // does not lead to an error line.
    g_switch_debug_flags = SWITCH_DEBUG_ERROR;
    ConsoleCapture cap;
    EXPECT_EQ(handle(1, make_frame(kCardMac, kPeerMac, 4091, 90), info(52, 0xFFFF)), 0);
    EXPECT_EQ(cap.text(), "");
    EXPECT_EQ(RxRecorder::get().snapshot().size(), 1u);
}

// The handler gets the packet with two tags put in after the addresses: first the GEM port, then
// the tag from the flow's upstream rule. The frame's own tag follows, since this rule strips none.
TEST_F(CpuRx, PonPacketReachesHandlersWithGemTagAndUpstreamRule) {
    make_pon_flow(10, 3, 1200);
    // Strip no tag, add one with VLAN 4089.
    npd_vlan_oper_t up = rule(0, 1, 4089, 0);
    ASSERT_EQ(Npd_Api_Flow_SetUpVlanOperRule(10, &up), 0u);
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<1>), 0);

    const std::vector<uint8_t> f = make_frame(kCardMac, kPeerMac, 100, 100);
    EXPECT_EQ(handle(0, f, info(3, 10, 1200)), SWITCH_E_FAIL); // VLAN 100: not for the IP stack
    auto calls = RxRecorder::get().snapshot();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].logical_port, 4u); // physical 3
    const std::vector<uint8_t> &p = calls[0].packet;
    // Four bytes for the GEM tag and four for the added VLAN tag.
    ASSERT_EQ(p.size(), f.size() + 8);
    EXPECT_TRUE(std::equal(f.begin(), f.begin() + 12, p.begin()));
    EXPECT_EQ(be16(p, 12), 0x9200);
    // GEM port 1200 is 0x04B0.
    EXPECT_EQ(be16(p, 14), 0x04B0);
    EXPECT_EQ(be16(p, 16), 0x8100);
    // VLAN 4089 is 0x0FF9, with the priority bits at 0.
    EXPECT_EQ(be16(p, 18), 0x0FF9);
    // Bytes 12 to 19 of the result are the two new tags, so the rest of the original frame starts
    // at 20.
    EXPECT_TRUE(std::equal(f.begin() + 12, f.end(), p.begin() + 20));
    EXPECT_EQ(vnetdev_sim::delivered_count(), 0u);
}

// Runs the same frame through each combination of tags stripped (0 to 2) and added (0 to 2) and
// rebuilds the expected packet from the row.
TEST_F(CpuRx, UpstreamRulesOfEveryShape) {
    make_pon_flow(10, 3, 1200);
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<1>), 0);
    const std::vector<uint8_t> f = make_frame(kCardMac, kPeerMac, 100, 100);
    struct Case {
        // In the row 1, 2 the frame's tag in bytes 12 to 15 goes, 300 and 400 are added, and the
        // copy resumes at byte 16. Stripping two resumes at 20, whatever bytes 16 to 19 hold.
        uint32_t strip, add;
        std::vector<uint16_t> tags; // tag controls after the GEM tag
        size_t from;                // byte of the frame that follows
    } cases[] = {
        {0, 0, {}, 12},         {0, 2, {300, 400}, 12}, {1, 1, {300}, 16}, {1, 2, {300, 400}, 16},
        {2, 2, {300, 400}, 20}, {1, 0, {}, 16},         {2, 0, {}, 20},    {2, 1, {300}, 20},
    };
    for (const auto &c : cases) {
        npd_vlan_oper_t up = rule(c.strip, c.add, 300, 400);
        ASSERT_EQ(Npd_Api_Flow_SetUpVlanOperRule(10, &up), 0u);
        RxRecorder::get().clear();
        handle(0, f, info(3, 10, 1200));
        auto calls = RxRecorder::get().snapshot();
        ASSERT_EQ(calls.size(), 1u);
        const std::vector<uint8_t> &p = calls[0].packet;
        // 16 is the two addresses plus the GEM tag. For the 100-byte frame, rule 0/2 gives 16 + 8
        // + 88 = 112 bytes and rule 2/0 gives 16 + 0 + 80 = 96.
        const size_t expect_len = 16 + 4 * c.tags.size() + (f.size() - c.from);
        ASSERT_EQ(p.size(), expect_len) << c.strip << "/" << c.add;
        EXPECT_EQ(be16(p, 12), 0x9200);
        EXPECT_EQ(be16(p, 14), 1200);
        for (size_t t = 0; t < c.tags.size(); ++t) {
            EXPECT_EQ(be16(p, 16 + 4 * t), 0x8100);
            EXPECT_EQ(be16(p, 18 + 4 * t), c.tags[t]);
        }
        EXPECT_TRUE(std::equal(f.begin() + static_cast<long>(c.from), f.end(),
                               p.begin() + 16 + 4 * static_cast<long>(c.tags.size())))
            << c.strip << "/" << c.add;
    }
}

TEST_F(CpuRx, RewriteNeverPassesTheBufferEnd) {
    make_pon_flow(10, 3, 1200);
    npd_vlan_oper_t up = rule(0, 2, 300, 400);
    ASSERT_EQ(Npd_Api_Flow_SetUpVlanOperRule(10, &up), 0u);
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<1>), 0);

    // 16 + 8 + (length - 12) bytes: 2488 fills the buffer exactly, 2489 and a
    // whole buffer do not fit and are dropped.
    handle(0, make_frame(kCardMac, kPeerMac, 100, 2488), info(3, 10, 1200));
    auto calls = RxRecorder::get().snapshot();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].packet.size(), 2500u);
    {
        ConsoleCapture cap; // the second line comes within a second of the first: left out
        // 2489 bytes would become 16 + 8 + 2477 = 2501, one more than the buffer's 2500. Such a
        // frame is dropped whole, not cut, and no handler sees it.
        for (size_t len : {2489u, 2500u}) {
            RxRecorder::get().clear();
            EXPECT_EQ(handle(0, make_frame(kCardMac, kPeerMac, 100, len), info(3, 10, 1200)), SWITCH_E_FAIL);
            EXPECT_EQ(RxRecorder::get().size(), 0u) << len;
        }
        EXPECT_NE(cap.text().find("too long for the receive buffer, dropped"), std::string::npos);
    }
    // A frame shorter than the tags the rule strips.
    up = rule(2, 0, 0, 0);
    ASSERT_EQ(Npd_Api_Flow_SetUpVlanOperRule(10, &up), 0u);
    ConsoleCapture cap;
    // Stripping two tags needs 12 + 8 = 20 bytes and the frame has 18. Without this refusal the
    // length left to copy would fall below zero.
    EXPECT_EQ(handle(0, make_frame(kCardMac, kPeerMac, 100, 18), info(3, 10, 1200)), SWITCH_E_FAIL);
    EXPECT_NE(cap.text().find("too short for the rule"), std::string::npos);
    EXPECT_EQ(RxRecorder::get().size(), 0u);
}

// Learning depends on the VLAN, not on whether a handler takes the packet: the handler here
// declines all three frames.
TEST_F(CpuRx, ManagementSourcesAreLearnedWithWhereTheyWereSeen) {
    make_pon_flow(10, 3, 1200);
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<1>), 0);
    const uint8_t pon_peer[6] = {0x00, 0x00, 0x00, 0x00, 0x01, 0x01};
    handle(0, make_frame(kCardMac, pon_peer, 4089, 80), info(3, 10, 1200));
    handle(1, make_frame(kCardMac, kPeerMac, 4091, 80), info(52, 16383, 0));
    handle(1, make_frame(kCardMac, kPeerMac, 100, 80), info(52, 16383, 0)); // not a management VLAN

    uint16_t port = 0, flow = 0, gem = 0;
    ASSERT_EQ(switch_cpu_search_sw_fdb_entry(4089, pon_peer, &port, &flow, &gem), 0);
    // The table keeps the physical port 3, not the logical port 4 that handlers see. The send path
    // can therefore look up port, flow and GEM port together.
    EXPECT_EQ(port, 3);
    EXPECT_EQ(flow, 10);
    EXPECT_EQ(gem, 1200);
    ASSERT_EQ(switch_cpu_search_sw_fdb_entry(4091, kPeerMac, &port, &flow, &gem), 0);
    EXPECT_EQ(port, 52);
    EXPECT_NE(switch_cpu_search_sw_fdb_entry(100, kPeerMac, &port, &flow, &gem), 0);
    // Two entries for three frames: the one on VLAN 100 was not learned.
    EXPECT_EQ(g_vro_cpu_mac_index, 2u);
}

// Each row sends one frame and states whether the handler runs, which logical port it sees and
// which single drop counter moves. The flows made first give the rows their different failures: 10
// is complete, 11 has lost its flow, and 12 has no GEM mapping.
TEST_F(CpuRx, WhereAPacketComesFromAndWhenItIsDropped) {
    make_pon_flow(10, 3, 1200);
    make_pon_flow(11, 4, 1300);
    ASSERT_EQ(Npd_Api_Flow_DelFlow(11), 0u); // mapping stays, flow gone
    npd_flow_record_t rec{};
    rec.mng_port = 5;
    rec.tunnel = 99;
    rec.valid = 1;
    ASSERT_EQ(Npd_Api_Flow_AddFlow(12, &rec), 0u); // a flow without GEM mapping
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<1>), 0);

    // The value is one past the last drop reason, so the comparison with r at the end of the loop
    // is never true and all counters must stand still.
    constexpr uint32_t kKept = SWITCH_CPU_DROP_NUM; // not dropped, or not counted
    struct Case {
        uint32_t channel, src_port, flowid, gem;
        int vlan;
        int handled;         // handler called
        uint32_t logical;    // logical port seen
        uint32_t drop;       // the reason it is counted under
        const char *message; // said when the run first meets it (a message is printed once a second)
    } cases[] = {
        // offered to the handler, which does not take it (VLAN 100 is not for the IP stack)
        {0, 3, 10, 1200, 100, 1, 4, SWITCH_CPU_DROP_NOT_TAKEN, nullptr},
        {0, 52, 10, 1200, 100, 1, 33, SWITCH_CPU_DROP_NOT_TAKEN, nullptr},
        {0, 48, 10, 1200, 100, 1, 33, SWITCH_CPU_DROP_NOT_TAKEN, nullptr},
        {1, 50, 10, 1200, 100, 1, 33, SWITCH_CPU_DROP_NOT_TAKEN, nullptr}, // channel 1 from a port of 48 or more
        {0, 3, 10, 1200, 4089, 1, 4, kKept, nullptr},                      // to the IP stack
        {1, 50, 10, 1200, 4089, 0, 0, SWITCH_CPU_DROP_NO_PORT, nullptr}, // ... but on 4089 it counts as PON: port > 23
        {0, 50, 10, 1200, 100, 0, 0, SWITCH_CPU_DROP_NO_PORT, nullptr},  // channel 0: PON path, port > 23
        {0, 24, 10, 1200, 100, 0, 0, SWITCH_CPU_DROP_NO_PORT, nullptr},
        {0, 3, 11, 1200, 100, 0, 0, SWITCH_CPU_DROP_NO_FLOW, "Npd_Api_Flow_GetFlowInfo is error!\n"},
        {0, 3, 20000, 1200, 100, 0, 0, SWITCH_CPU_DROP_NO_FLOW, "Npd_Api_Flow_GetFlowInfo is error!\n"},
        {0, 3, 12, 1200, 100, 0, 0, SWITCH_CPU_DROP_NO_MAPPING, "Npd_Api_Port_GetGemportMapping is error!\n"},
        // not from the flow's tunnel: another GEM port, or another PON port
        {0, 3, 10, 1300, 100, 0, 0, SWITCH_CPU_DROP_STALE, nullptr},
        {0, 4, 10, 1200, 100, 0, 0, SWITCH_CPU_DROP_STALE, nullptr},
        {0, 4, 10, 1200, 4089, 0, 0, SWITCH_CPU_DROP_STALE, nullptr},
        // a channel that does not exist is refused, not counted
        {5, 3, 10, 1200, 100, 0, 0, kKept, "para is error!\n"},
    };
    // Collects the text of all rows so far. A message is limited to one a second, so a later row
    // with the same message may rightly print nothing.
    std::string said;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channel << "/" << c.src_port << "/" << c.flowid << "/" << c.gem);
        RxRecorder::get().clear();
        // The counters keep running from row to row, so each row is judged by the difference from
        // this snapshot.
        std::array<uint32_t, SWITCH_CPU_DROP_NUM> before{};
        for (uint32_t r = 0; r < SWITCH_CPU_DROP_NUM; ++r)
            before[r] = switch_cpu_drop_count(r);
        std::string text;
        {
            ConsoleCapture cap;
            handle(c.channel, make_frame(kCardMac, kPeerMac, c.vlan, 80), info(c.src_port, c.flowid, c.gem));
            text = cap.text();
        }
        auto calls = RxRecorder::get().snapshot();
        ASSERT_EQ(calls.size(), static_cast<size_t>(c.handled));
        if (c.handled) {
            EXPECT_EQ(calls[0].logical_port, c.logical);
        }
        // A message not met before must appear now, and a row without one must stay silent. For a
        // message that an earlier row already showed, both printing and silence are accepted.
        if (c.message && said.find(c.message) == std::string::npos) {
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        } else if (!c.message) {
            EXPECT_EQ(text, "");
        }
        said += text;
        for (uint32_t r = 0; r < SWITCH_CPU_DROP_NUM; ++r)
            EXPECT_EQ(switch_cpu_drop_count(r) - before[r], r == c.drop ? 1u : 0u) << switch_cpu_drop_name(r);
        // Most rows leave the handling early, so the locks are checked after each one and not just
        // at the end of the test.
        EXPECT_EQ(bep_sim::locks_held(), 0u);
    }
    // A stale management frame teaches the CPU's table nothing: what it knows
    // of the peer is the frame from the flow's own tunnel.
    uint16_t port = 0, flow = 0, gem = 0;
    ASSERT_EQ(switch_cpu_search_sw_fdb_entry(4089, kPeerMac, &port, &flow, &gem), 0);
    EXPECT_EQ(port, 3u);
    EXPECT_EQ(gem, 1200u);
}

// A flow id given to another tunnel while a frame of its former owner waits
// in the channel: the frame is not the new owner's.  It is dropped and
// counted as stale; the handlers never see it and its source is not learnt
// against the flow.
TEST_F(CpuRx, AFrameOfAFlowsFormerTunnelIsDroppedAsStale) {
    make_pon_flow(10, 3, 1200);
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<1>), 0);
    const std::vector<uint8_t> f = make_frame(kCardMac, kPeerMac, 4089, 80);
    // No notification is registered yet, so the frame stays in the channel, marked with flow 10,
    // port 3 and GEM port 1200.
    ASSERT_EQ(npd_sim::inject_packet(0, f.data(), static_cast<uint32_t>(f.size()), 29, 10, 3, 1200), 0u);

    // The flow changes hands before the receive task gets to the frame.
    ASSERT_EQ(Npd_Api_Flow_DelFlow(10), 0u);
    make_pon_flow(10, 5, 1500);
    // Registering only now is what keeps the order: with a notification in place earlier, the
    // receive task could have taken the frame before the flow moved to port 5 and GEM port 1500.
    ASSERT_EQ(Npd_Api_Cputr_PacketNotifyReg(0, switch_vro_rx_handler_by_channel), 0u);
    switch_vro_rx_handler_by_channel(0);
    // The counter also tells that the task is through with the frame. Without this wait the checks
    // below, which expect that nothing happened, would pass too early.
    ASSERT_TRUE(eventually([] { return switch_cpu_drop_count(SWITCH_CPU_DROP_STALE) == 1; }));
    EXPECT_EQ(RxRecorder::get().size(), 0u);
    uint16_t port = 0, flow = 0, gem = 0;
    EXPECT_NE(switch_cpu_search_sw_fdb_entry(4089, kPeerMac, &port, &flow, &gem), 0);
    EXPECT_EQ(vnetdev_sim::delivered_count(), 0u);

    // A frame of the new owner's tunnel is the new owner's.
    ASSERT_EQ(npd_sim::inject_packet(0, f.data(), static_cast<uint32_t>(f.size()), 29, 10, 5, 1500), 0u);
    switch_vro_rx_handler_by_channel(0);
    ASSERT_TRUE(eventually([] { return RxRecorder::get().size() == 1; }));
    // Physical port 5 is logical port 6.
    EXPECT_EQ(RxRecorder::get().snapshot()[0].logical_port, 6u);
    ASSERT_EQ(switch_cpu_search_sw_fdb_entry(4089, kPeerMac, &port, &flow, &gem), 0);
    EXPECT_EQ(port, 5u);
    EXPECT_EQ(gem, 1500u);
}

// Frames whose flow is gone: the message is printed at most once a second,
// the next one with the number of lines left out, and every frame is
// counted.
TEST_F(CpuRx, DropMessagesAtMostOnceASecondWithTheLinesLeftOut) {
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<1>), 0);
    const std::vector<uint8_t> f = make_frame(kCardMac, kPeerMac, 100, 80);
    // Counts how often the text occurs, also within one line.
    auto lines_with = [](const std::string &text, const std::string &what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    // Sends frames of flow 77, which does not exist at first, and returns what was printed. Each
    // call has its own capture, so the texts can be compared run by run.
    auto run = [&f](int frames) {
        ConsoleCapture cap;
        for (int i = 0; i < frames; ++i)
            handle(0, f, info(3, 77, 1200));
        return cap.text();
    };
    // The first of the 50 frames prints the line and 49 are left out. The single frame after them
    // is left out as well, which makes the 50 that the next printed line reports.
    std::string text = run(50);
    EXPECT_EQ(lines_with(text, "Npd_Api_Flow_GetFlowInfo is error!"), 1u) << text;
    EXPECT_NE(text.find("Npd_Api_Flow_GetFlowInfo is error!\n"), std::string::npos) << text;
    EXPECT_EQ(run(1), "");
    // A second of the console's clock (the wall clock) later.
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    text = run(1);
    EXPECT_NE(text.find("Npd_Api_Flow_GetFlowInfo is error! (50 lines left out)\n"), std::string::npos) << text;
    // 50 + 1 + 1 frames: the limit holds back lines, not counts.
    EXPECT_EQ(switch_cpu_drop_count(SWITCH_CPU_DROP_NO_FLOW), 52u);
    // Another message has a limit of its own.
    npd_flow_record_t r{};
    r.valid = 1;
    r.mng_port = 3;
    r.tunnel = 1201;
    // Flow 77 now exists but has no GEM mapping, so the same frame fails one step later with
    // another message. It comes right after the first message was printed and must still appear.
    ASSERT_EQ(Npd_Api_Flow_AddFlow(77, &r), 0u);
    text = run(1);
    EXPECT_NE(text.find("Npd_Api_Port_GetGemportMapping is error!\n"), std::string::npos) << text;
}

// Lets the handler read what has been printed so far. It is set only while the capture of the
// running test exists and cleared before that capture ends.
ConsoleCapture *s_capture = nullptr;
bool s_printed_under_lock = false;

// A receive handler that sends to a destination whose flow has no rules:
// the send path's line comes while the receive lock is held.
int32_t sending_handler(uint32_t, uint32_t, uint8_t *, uint32_t, void *) {
    // The destination is the peer that the test put into the CPU's table with flow 300, so the
    // look-up succeeds and the failure comes afterwards, at the flow's downstream rule.
    std::vector<uint8_t> frame = make_frame(kPeerMac, kCardMac, 4089, 64);
    tx_info request{};
    request.mode = 3;
    request.pkt = frame.data();
    request.length = static_cast<uint32_t>(frame.size());
    (void)switch_vro40735_send_packet(0, &request);
    // Read while still inside the handler, and so under the receive lock: finding the line here
    // would mean it was not held back.
    s_printed_under_lock = s_capture->text().find("GetDnVlanOperRule is error!") != std::string::npos;
    return 1;
}

// The line about the failed send must be missing while the handler runs and present once the
// receive call has returned: held back, not lost.
TEST_F(CpuRx, NothingIsPrintedWhileTheReceiveLockIsHeld) {
    make_pon_flow(10, 3, 1200);
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4089, kPeerMac, 3, 300, 1200), 0); // flow 300 does not exist
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, sending_handler), 0);
    std::string text;
    int32_t rv = 0;
    {
        ConsoleCapture cap;
        s_capture = &cap;
        rv = handle(0, make_frame(kCardMac, kPeerMac, 100, 80), info(3, 10, 1200));
        s_capture = nullptr;
        text = cap.text();
    }
    EXPECT_EQ(rv, 1);
    EXPECT_FALSE(s_printed_under_lock);
    EXPECT_NE(text.find("[switch_cpu_modify_tx_packet_vlan_by_flowid "), std::string::npos) << text;
    EXPECT_NE(text.find("] Npd_Api_Flow_GetDnVlanOperRule is error!\n"), std::string::npos) << text;
    // The failed send is counted even though the received packet itself was taken.
    EXPECT_EQ(switch_cpu_drop_count(SWITCH_CPU_DROP_TX_RULE), 1u);
}

TEST_F(CpuRx, MissingPortConversionRefusesPonPackets) {
    make_pon_flow(10, 3, 1200);
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<1>), 0);
    g_func_physicalport_to_logicport = nullptr;
    // A PON packet needs the logical port before it can be shown to a handler. Without the
    // conversion function it is refused with a parameter error and the handler is not called.
    EXPECT_EQ(handle(0, make_frame(kCardMac, kPeerMac, 100, 80), info(3, 10, 1200)), SWITCH_E_PARAM);
    EXPECT_EQ(RxRecorder::get().size(), 0u);
}

// Two flow ids are allocated and only one gets an index. Setting veip to 9 before each call shows
// whether the call wrote to it.
TEST_F(CpuRx, VeipIndexOfAFlow) {
    ASSERT_EQ(qmdrv_vro_init_flowid(), 0);
    uint16_t with = 0, without = 0;
    ASSERT_EQ(switch_vro_alloc_flowid(&with), 0);
    ASSERT_EQ(switch_vro_alloc_flowid(&without), 0);
    ASSERT_EQ(switch_vro_set_flowid_veip_index(with, 3), 0);

    uint8_t veip = 9;
    EXPECT_EQ(switch_vro40735_get_veip_index_by_flowid(with, &veip), 0);
    EXPECT_EQ(veip, 3);
    veip = 9;
    EXPECT_EQ(switch_vro40735_get_veip_index_by_flowid(without, &veip), SWITCH_E_NOT_FOUND);
    // "Not found" writes 0, so callers have to go by the return code and not by the value.
    EXPECT_EQ(veip, 0);
    veip = 9;
    EXPECT_EQ(switch_vro40735_get_veip_index_by_flowid(5000, &veip), SWITCH_E_NOT_FOUND); // not allocated
    EXPECT_EQ(veip, 0);
    ConsoleCapture cap;
    veip = 9;
    EXPECT_EQ(switch_vro40735_get_veip_index_by_flowid(16368, &veip), SWITCH_E_PARAM);
    // A flow id out of range is a parameter error, and here the output is left alone, unlike with
    // "not found".
    EXPECT_EQ(veip, 9);
    EXPECT_EQ(switch_vro40735_get_veip_index_by_flowid(with, nullptr), SWITCH_E_PARAM);
    EXPECT_NE(cap.text().find("FlowID(16368) Invalid or The Pointer of Veip Index is NULL. \r\n"), std::string::npos);
}

TEST_F(CpuRx, DebugFilterDumpsAsManyPacketsAsItsCount) {
    make_pon_flow(10, 3, 1200);
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<1>), 0);
    switch_cpu_debug_filter filter;
    switch_cpu_debug_struct_init(&filter);
    EXPECT_EQ(filter.vlan, 65535);
    filter.vlan = 4091;
    // Port and packet type are set to values that do not match the packets below, yet these are
    // dumped: matching the VLAN is enough.
    filter.port = 200; // no packet comes from it
    filter.ptype = 1000;
    filter.count = 2;
    switch_enable_rx_debug(&filter, 1);
    switch_debug_control(SWITCH_DEBUG_RX, 1);

    ConsoleCapture cap;
    for (int i = 0; i < 3; ++i)
        handle(1, make_frame(kCardMac, kPeerMac, 4091, 70), info(52));
    handle(1, make_frame(kCardMac, kPeerMac, 100, 70), info(52));
    std::string text = cap.text();
    size_t dumps = 0;
    for (size_t at = text.find("rx old data!"); at != std::string::npos; at = text.find("rx old data!", at + 1))
        ++dumps;
    // Three packets match and two are dumped, so the count is used up. The packet on VLAN 100
    // would not match in any case.
    EXPECT_EQ(dumps, 2u);
    EXPECT_NE(text.find("vid = 4091, port = 52,"), std::string::npos);

    // Re-enabling restarts the counter; a PON packet also shows its rewrite.
    filter.all = 1;
    // With "all" set, the VLAN 100 packet is dumped although the filter still names 4091. The
    // earlier two dumps do not count against the new limit of one.
    filter.count = 1;
    switch_enable_rx_debug(&filter, 1);
    cap.clear();
    // This packet comes from a PON port and is rewritten, so it is shown both as received and as
    // the handlers get it.
    handle(0, make_frame(kCardMac, kPeerMac, 100, 70), info(3, 10, 1200));
    text = cap.text();
    EXPECT_NE(text.find("rx old data!"), std::string::npos);
    EXPECT_NE(text.find("]: rx new data!\n"), std::string::npos);

    // Disabled: the filter is cleared and nothing is dumped.
    switch_enable_rx_debug(&filter, 0);
    cap.clear();
    handle(1, make_frame(kCardMac, kPeerMac, 4091, 70), info(52));
    EXPECT_EQ(cap.text().find("rx old data!"), std::string::npos);
    switch_debug_control(SWITCH_DEBUG_RX, 0);
}

// ------------------------------------------------------------ tasks

TEST_F(CpuRx, BurstIsTakenSixteenAtATimeThenTheRestAfterResume) {
    // Twenty frames wait in channel 0. One notification makes the task take 16 and resume the
    // channel; the 4 still waiting cause a second round and a second resume.
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<1>), 0);
    const std::vector<uint8_t> f = make_frame(kCardMac, kPeerMac, 100, 80);
    // Queued before the driver knows whom to notify.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(npd_sim::inject_packet(0, f.data(), static_cast<uint32_t>(f.size()), 29, 0, 52, 0), 0u);
    ASSERT_EQ(Npd_Api_Cputr_PacketNotifyReg(0, switch_vro_rx_handler_by_channel), 0u);
    switch_vro_rx_handler_by_channel(0); // the notification

    // Resuming with frames still waiting notifies again.
    ASSERT_TRUE(eventually([] { return RxRecorder::get().size() == 20; }));
    // Waiting for the handler calls is not enough, as the last resume follows the last frame. The
    // simulator's lock is held while the channel is read because the receive task changes it.
    ASSERT_TRUE(eventually([] {
        auto g = npd_sim::lock_state();
        return npd_sim::channel(0)->resumed == 2;
    }));
    auto calls = RxRecorder::get().snapshot();
    // Each record keeps how often the channel had been resumed when the frame was handled: 0 for
    // the first 16 and 1 for the last 4.
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(calls[i].resumed, i < 16 ? 0u : 1u) << i;
    EXPECT_EQ(npd_sim::rx_pending(0), 0u);
}

TEST_F(CpuRx, PollWakesBothChannelsEveryTenSeconds) {
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<1>), 0);
    const std::vector<uint8_t> f = make_frame(kCardMac, kPeerMac, 100, 80);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(npd_sim::inject_packet(0, f.data(), static_cast<uint32_t>(f.size()), 29, 0, 52, 0), 0u);
    ASSERT_EQ(npd_sim::inject_packet(1, f.data(), static_cast<uint32_t>(f.size()), 5, 0, 52, 0), 0u);
    // No notification is registered: only the poll fetches them.
    ManualClock &clock = ManualClock::get();
    // The polling task has to be asleep on the manual clock before time is moved, or the advance
    // would come before its wait has begun.
    ASSERT_TRUE(eventually([&clock] { return clock.sleepers() == 1; }));
    EXPECT_EQ(npd_sim::rx_pending(0), 20u);
    // Ten seconds are 1000 ticks here. After 999 the task still sleeps and the queue is untouched;
    // the one tick more wakes it.
    clock.advance(999); // just short of ten seconds
    EXPECT_EQ(clock.sleepers(), 1u);
    EXPECT_EQ(npd_sim::rx_pending(0), 20u);
    clock.advance(1);

    // Reads the resume count under the simulator's lock, since the receive tasks update it from
    // their own threads.
    auto resumed = [](uint32_t ch) {
        auto g = npd_sim::lock_state();
        return npd_sim::channel(ch)->resumed;
    };
    ASSERT_TRUE(eventually([&] { return resumed(0) == 1 && resumed(1) == 1; }));
    // One wake-up is worth one batch: 20 - 16 = 4 frames stay in channel 0, while the only frame
    // of channel 1 is taken. That makes 17 handled.
    EXPECT_EQ(npd_sim::rx_pending(0), 4u);
    EXPECT_EQ(npd_sim::rx_pending(1), 0u);
    EXPECT_EQ(RxRecorder::get().size(), 17u);

    // The task must have gone back to sleep before the clock is moved again.
    ASSERT_TRUE(eventually([&clock] { return clock.sleepers() == 1; }));
    clock.advance(1000);
    ASSERT_TRUE(eventually([&] { return resumed(0) == 2; }));
    EXPECT_EQ(npd_sim::rx_pending(0), 0u);
    // The second poll brings the remaining 4: 17 + 4 = 21.
    EXPECT_EQ(RxRecorder::get().size(), 21u);
}

// The receive task adds 300 peers to the CPU's table while another thread sends to the same
// addresses. Both sides use the table at once, so this exercises the locking around it.
TEST_F(CpuRx, ReceiveTaskLearnsWhileASenderLooksUp) {
    ASSERT_EQ(switch_vro40735_reg_rx_handle(0, 5, recording_handler<1>), 0);
    // The handler takes the packets, so frames on management VLAN 4091 do not go on to the IP
    // stack.
    RxRecorder::get().consume_id = 1;
    ASSERT_EQ(Npd_Api_Cputr_PacketNotifyReg(0, switch_vro_rx_handler_by_channel), 0u);
    constexpr int kPeers = 300;
    auto peer = [](int n) {
        std::array<uint8_t, 6> m = {0x02, 0x00, 0x00, 0x00, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        return m;
    };
    std::thread sender([&peer] {
        for (int n = 0; n < kPeers; ++n) {
            std::vector<uint8_t> f = make_frame(peer(n).data(), kCardMac, 4091, 64);
            tx_info r{};
            r.mode = 3;
            r.pkt = f.data();
            r.length = static_cast<uint32_t>(f.size());
            // The send has to succeed whether or not the peer has been learned by then, because
            // the order of the two threads is not fixed.
            EXPECT_EQ(switch_vro40735_send_packet(0, &r), 0);
        }
    });
    for (int n = 0; n < kPeers; ++n) {
        std::vector<uint8_t> f = make_frame(kCardMac, peer(n).data(), 4091, 64);
        ASSERT_EQ(npd_sim::inject_packet(0, f.data(), 64, 29, 0, 52, 0), 0u);
    }
    // The sender ends before the table is checked, and the wait after it covers the frames the
    // receive task still has in hand.
    sender.join();
    ASSERT_TRUE(eventually([] { return RxRecorder::get().size() == kPeers; }));
    uint16_t port = 0, flow = 0, gem = 0;
    for (int n = 0; n < kPeers; ++n)
        EXPECT_EQ(switch_cpu_search_sw_fdb_entry(4091, peer(n).data(), &port, &flow, &gem), 0) << n;
    // Exactly one entry for each of the 300 peers: a lost update or an address entered twice would
    // change the count.
    EXPECT_EQ(g_vro_cpu_mac_index, static_cast<uint16_t>(kPeers));
    ASSERT_TRUE(eventually([] { return bep_sim::locks_held() == 0; }));
}

} // namespace
