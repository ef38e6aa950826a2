// MAC-move detection: the switch and its state, one poll of the detection
// task, the report frame offered to the receive handlers, and the task
// itself running on a fake clock.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bep_clock.h"
#include "bep_sim.h"
#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "switch_common.h"
#include "test_fdb_support.h"
#include "vro_cpu.h"
#include "vro_fdb.h"

using fdb_test::contains;

namespace {

// The address used in the alarms below that are meant to cause a report. Its bytes reappear as the
// source address, bytes 6 to 11, of the expected frame.
const uint8_t kMoved[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// The frame as it must reach the handlers for kMoved on a flow with GEM
// port 10 and VLAN 100.
std::vector<uint8_t> expected_frame() {
    std::vector<uint8_t> f = {0x00, 0x10, 0x94, 0x00, 0x00, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x92, 0x00,
                              0x00, 0x0A, 0x81, 0x00, 0x00, 0x64, 0x08, 0x00, 0x45, 0x00, 0x00, 0x6A, 0xE3, 0x14,
                              0x00, 0x00, 0xFF, 0xFD, 0x56, 0x29, 0xC0, 0x55, 0x01, 0x02, 0xC0, 0x00, 0x00, 0x01};
    f.resize(108, 0x00);
    const uint8_t trailer[24] = {0xA8, 0xD6, 0x31, 0x4B, 0x4B, 0xC4, 0x36, 0xCB, 0xDE, 0xA4, 0x59, 0x23,
                                 0x8F, 0xAE, 0xEA, 0xB9, 0xE3, 0xCF, 0x0D, 0x4E, 0x6E, 0x7C, 0xDD, 0x7F};
    f.insert(f.end(), trailer, trailer + 24);
    return f;
}

// One call of a handler. Packet and info are held as copies, so they can be compared after the
// caller has reused or dropped its buffers.
struct Delivery {
    int handler;
    uint32_t unit, port, length;
    std::vector<uint8_t> frame, info;
};

// Guards g_deliveries, because in the task test the handlers run from the spawned task and not
// from the test body.
std::mutex g_mu;
std::vector<Delivery> g_deliveries;

template <int N> int32_t handler(uint32_t unit, uint32_t port, uint8_t *packet, uint32_t length, void *info) {
    std::lock_guard<std::mutex> g(g_mu);
    Delivery d{N,
               unit,
               port,
               length,
               std::vector<uint8_t>(packet, packet + length),
               std::vector<uint8_t>(static_cast<uint8_t *>(info), static_cast<uint8_t *>(info) + 24)};
    g_deliveries.push_back(d);
    return N == 1 ? 1 : 0; // the first consumes the packet; the others are still called
}

// The list links these nodes by address and does not own them, so they need static storage that
// outlives the registering test body.
switch_rx_handler_node g_nodes[3];

// Index i must be 0 to 2 and may be used once per list, since putting the same node in twice would
// corrupt the links.
void register_handler(int i, switch_rx_handler_t h) {
    // The list is created on first use, which leaves the pointer null for a test that registers
    // nothing.
    if (g_switch_rx_handler_list == nullptr)
        g_switch_rx_handler_list = bep_sllCreate();
    g_nodes[i].handler = h;
    // Adding at the tail makes the call order equal to the registration order, which the list
    // order test depends on.
    bep_sllPutAtTail(g_switch_rx_handler_list, &g_nodes[i].node);
}

// Returns a copy taken under the lock, so a test can examine the records while holding nothing.
std::vector<Delivery> deliveries() {
    std::lock_guard<std::mutex> g(g_mu);
    return g_deliveries;
}

class L2MoveTest : public ::testing::Test {
protected:
    // Leaves detection on and one flow ready, so a test only has to raise an alarm. Detection is
    // switched on before the call baseline is taken.
    void SetUp() override {
        fdb_test::init_env();
        // Flow 10 on port 3 with GEM port 10 and VLAN 100. Alarms name the flow, and the report is
        // expected to carry the other three values.
        fdb_test::make_flow(10, 3, 10, 100);
        ASSERT_EQ(Npd_Api_Security_SetMacSpfSwitch(1), 0u);
        npd_sim::trace_to_ring(4096);
        // Taken last among the processor calls, so that calls() does not count those made by the
        // setup itself.
        base_calls_ = npd_sim::total_calls();
        memset(&alarm_, 0, sizeof alarm_);
    }
    // Runs after each test of the fixture, so a path that returns early with a lock still taken
    // fails here even if its results were right.
    void TearDown() override { EXPECT_EQ(bep_sim::locks_held(), 0u); }
    uint64_t calls() const { return npd_sim::total_calls() - base_calls_; }
    uint64_t base_calls_ = 0;
    npd_pfe_alarm_t alarm_;
};

// Drives one switch through both API layers. SetUp left it on, so the first call has to turn it
// off, and the start value 7 shows that the getter really writes its result.
TEST_F(L2MoveTest, SwitchIsSetAndReadInTheProcessor) {
    EXPECT_EQ(qmdrv_switch_l2_move_detect(0, 0, 1, 0, 0), 0);
    EXPECT_FALSE(npd_sim::state().mac_spoof);
    uint32_t on = 7;
    EXPECT_EQ(qmdrv_switch_get_l2_move_enable(7, &on), 0);
    EXPECT_EQ(on, 0u);
    // The setter succeeds with 9 as its first argument and 5 and 6 as its last two, while the
    // getter refuses 8 as a first argument.
    EXPECT_EQ(switch_vro40735_l2_move_detect(9, 1, 0, 5, 6), 0);
    EXPECT_TRUE(npd_sim::state().mac_spoof);
    EXPECT_EQ(switch_vro40735_get_l2_move_enable(0, &on), 0);
    EXPECT_EQ(on, 1u);
}

TEST_F(L2MoveTest, BadArgumentsAreRefusedWithoutProcessorCalls) {
    struct Case {
        uint32_t enable, drop;
        const char *text;
    } cases[] = {{1, 2, "drop_flag = 2 error \r\n"},
                 {2, 0, "detect_enable = 2 error \r\n"},
                 {0xFFFFFFFFu, 0, "detect_enable = -1 error \r\n"}};
    for (const Case &c : cases) {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_l2_move_detect(0, c.enable, c.drop, 0, 0), SWITCH_E_FAIL);
        EXPECT_EQ(out.text(), c.text);
        EXPECT_EQ(qmdrv_switch_l2_move_detect(0, c.enable, c.drop, 0, 0), -1);
    }
    uint32_t on = 5;
    {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_get_l2_move_enable(8, &on), SWITCH_E_FAIL);
        EXPECT_TRUE(contains(out.text(), "input error! volt_id = 8 \r\n")) << out.text();
    }
    EXPECT_EQ(switch_vro40735_get_l2_move_enable(0, nullptr), SWITCH_E_PARAM);
    EXPECT_EQ(on, 5u);
    EXPECT_EQ(calls(), 0u);
}

TEST_F(L2MoveTest, ProcessorFailuresOfTheSwitch) {
    // The pattern matches both the setter and the getter, and the failure has to last for two
    // calls. The code 0x7FF appears in the getter's message as decimal 2047.
    npd_sim::fail_pattern("Npd_Api_Security_*MacSpfSwitch", 0x7FF, true);
    ConsoleCapture out;
    EXPECT_EQ(switch_vro40735_l2_move_detect(0, 1, 1, 0, 0), SWITCH_E_FAIL);
    EXPECT_TRUE(contains(out.text(), "switch_vro40735_l2_move_detect:")) << out.text();
    uint32_t on = 0;
    EXPECT_EQ(switch_vro40735_get_l2_move_enable(3, &on), SWITCH_E_FAIL);
    EXPECT_TRUE(contains(out.text(), "Npd_Api_Security_GetMacSpfSwitch Failed, volt_id = 3, ret = 2047\r\n"));
}

TEST_F(L2MoveTest, WithDetectionOffAPollMakesOneCallAndLeavesTheAlarm) {
    ASSERT_EQ(Npd_Api_Security_SetMacSpfSwitch(0), 0u);
    npd_sim::raise_pfe_alarm(kMoved, 10);
    register_handler(0, handler<0>);
    // The baseline is taken again because switching detection off was itself a processor call.
    // Three polls must then add exactly three calls, one read of the switch each.
    base_calls_ = npd_sim::total_calls();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(switch_vro_l2_move_detect_poll(&alarm_), 0);
    EXPECT_EQ(calls(), 3u);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Security_GetPfeAlarm"), 0u);
    // The alarm is still queued, so a poll with detection off does not consume it.
    EXPECT_EQ(npd_sim::state().pfe_alarms.size(), 1u);
    EXPECT_TRUE(deliveries().empty());
}

// Each of the three polls reads an alarm, but none goes on to look up the flow: the first has a
// zero address, the second is marked suppressed by the third argument, and the last finds nothing
// pending.
TEST_F(L2MoveTest, ZeroAddressOrSuppressedAlarmProducesNoReport) {
    register_handler(0, handler<0>);
    const uint8_t zero[6] = {0, 0, 0, 0, 0, 0};
    npd_sim::raise_pfe_alarm(zero, 10);
    EXPECT_EQ(switch_vro_l2_move_detect_poll(&alarm_), 0);
    npd_sim::raise_pfe_alarm(kMoved, 10, 1);
    EXPECT_EQ(switch_vro_l2_move_detect_poll(&alarm_), 0);
    EXPECT_EQ(switch_vro_l2_move_detect_poll(&alarm_), 0); // nothing pending: a zero address
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Security_GetPfeAlarm"), 3u);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Flow_GetFlowInfo"), 0u);
    EXPECT_TRUE(deliveries().empty());
}

// Handler 1 returns 1 and the other two return 0. All three must still receive identical data, so
// the return value does not stop the walk through the list.
TEST_F(L2MoveTest, AReportReachesEveryHandlerInListOrder) {
    register_handler(0, handler<1>);
    register_handler(1, handler<2>);
    register_handler(2, handler<3>);
    npd_sim::raise_pfe_alarm(kMoved, 10);
    EXPECT_EQ(switch_vro_l2_move_detect_poll(&alarm_), 0);
    const std::vector<Delivery> d = deliveries();
    ASSERT_EQ(d.size(), 3u);
    const std::vector<uint8_t> frame = expected_frame();
    std::vector<uint8_t> info(24, 0);
    // The info block is zero except for its first byte, and all 24 bytes are compared.
    info[0] = 8;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d[i].handler, i + 1);
        EXPECT_EQ(d[i].unit, 0u);
        EXPECT_EQ(d[i].port, 3u); // logical port of PON port 3
        EXPECT_EQ(d[i].length, 132u);
        EXPECT_EQ(d[i].frame, frame);
        EXPECT_EQ(d[i].info, info);
    }
}

TEST_F(L2MoveTest, WithoutHandlersTheAlarmIsReadAndMappedOnly) {
    npd_sim::raise_pfe_alarm(kMoved, 10);
    EXPECT_EQ(switch_vro_l2_move_detect_poll(&alarm_), 0);
    // The flow and GEM port lookups happen even with a null handler list, so a missing list only
    // suppresses the delivery.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Flow_GetFlowInfo"), 1u);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Port_GetGemportMapping"), 1u);
    g_switch_rx_handler_list = bep_sllCreate(); // created, still empty
    npd_sim::raise_pfe_alarm(kMoved, 10);
    EXPECT_EQ(switch_vro_l2_move_detect_poll(&alarm_), 0);
    EXPECT_TRUE(deliveries().empty());
}

// Each row breaks one step further along the path: flow lookup, GEM port mapping, then port
// translation. A row only reaches its step because the failure injected for the row before applied
// to a single call.
TEST_F(L2MoveTest, ResolutionFailuresSkipTheReport) {
    register_handler(0, handler<0>);
    struct Case {
        const char *fail;
        const char *text;
    } cases[] = {{"Npd_Api_Flow_GetFlowInfo", "switch_l2_move_detect:"},
                 {"Npd_Api_Port_GetGemportMapping", "Npd_Api_Port_GetGemportMapping is error!\n"},
                 {nullptr, "port map failed\n"}};
    for (const Case &c : cases) {
        if (c.fail != nullptr)
            npd_sim::fail_call(c.fail);
        else
            g_func_physicalport_to_logicport = nullptr;
        npd_sim::raise_pfe_alarm(kMoved, 10);
        ConsoleCapture out;
        // A report that cannot be built still yields 0. The task ends on a failing poll, so one
        // unresolvable alarm does not stop detection.
        EXPECT_EQ(switch_vro_l2_move_detect_poll(&alarm_), 0);
        EXPECT_TRUE(contains(out.text(), c.text)) << out.text();
    }
    EXPECT_TRUE(deliveries().empty());
    // An alarm on a flow that does not exist.
    ASSERT_EQ(switch_register_phy2log_port(qmdrv_switch_vro_phy2log_port), 0);
    // The port translation is registered again first, which leaves the missing flow as the only
    // obstacle. SetUp created flow 10 and no flow 4000.
    npd_sim::raise_pfe_alarm(kMoved, 4000);
    EXPECT_EQ(switch_vro_l2_move_detect_poll(&alarm_), 0);
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(L2MoveTest, ASwitchReadFailureEndsThePolling) {
    npd_sim::fail_call("Npd_Api_Security_GetMacSpfSwitch");
    ConsoleCapture out;
    // Unlike the lookup failures, a failed read of the switch is passed to the caller, and the
    // alarm is not read at all.
    EXPECT_EQ(switch_vro_l2_move_detect_poll(&alarm_), SWITCH_E_FAIL);
    EXPECT_TRUE(contains(out.text(), "switch_l2_move_detect:")) << out.text();
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Security_GetPfeAlarm"), 0u);
}

// A clock whose sleeps pass at once and are recorded.
struct InstantClock {
    static inline std::mutex mu;
    static inline std::vector<uint32_t> sleeps;
    // At 100 ticks a second, a sleep of 30 seconds is recorded as 3000 ticks.
    static int32_t rate() { return 100; }
    static uint64_t now() { return 0; }
    // Called from the task while the test may be waiting, hence the lock around the record.
    static void sleep(uint32_t ticks) {
        std::lock_guard<std::mutex> g(mu);
        sleeps.push_back(ticks);
    }
    static int wait_until(pthread_cond_t *, pthread_mutex_t *, uint64_t) { return 110; /* ETIMEDOUT */ }
    // The clock is installed by pointer, so the table has static storage and stays valid for as
    // long as the task may use it.
    static constexpr bep_clock_ops ops = {rate, now, sleep, wait_until};
};

TEST_F(L2MoveTest, TheSpawnedTaskSleepsThirtySecondsReportsAndEndsOnAReadFailure) {
    register_handler(0, handler<0>);
    npd_sim::raise_pfe_alarm(kMoved, 10);
    // The first poll reads the switch; the second read fails and ends the task.
    npd_sim::fail_call("Npd_Api_Security_GetMacSpfSwitch", 0x7FF, true, 1);
    // Installed before the spawn, so that the task's very first sleep already passes at once. The
    // alarm and the failure are also prepared beforehand, as the task may run immediately.
    bep_clock_install(&InstantClock::ops);
    ConsoleCapture out;
    ASSERT_NE(bep_taskSpawnEx(SWITCH_L2MOVE_TASK_NAME, SWITCH_L2MOVE_TASK_PRIORITY, SWITCH_L2MOVE_TASK_OPTIONS,
                              SWITCH_L2MOVE_TASK_STACK, switch_l2_move_detect_task, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
              -1);
    bool finished = false;
    // Waits in real time, about a millisecond a round and at most 30000 rounds. It ends early once
    // the only task in the simulator has finished.
    for (int i = 0; i < 30000 && !finished; ++i) {
        const std::vector<bep_sim::TaskState> t = bep_sim::tasks();
        finished = t.size() == 1 && t[0].finished;
        if (!finished)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The real clock comes back before the assertion, because a failed ASSERT leaves the test at
    // once and would skip this step.
    bep_clock_install(nullptr);
    ASSERT_TRUE(finished);
    {
        std::lock_guard<std::mutex> g(InstantClock::mu);
        // The task sleeps before each poll. The first sleep leads to the report, the second to the
        // failed read that ends the task, so there is no third.
        EXPECT_EQ(InstantClock::sleeps, (std::vector<uint32_t>{3000, 3000}));
    }
    const std::vector<Delivery> d = deliveries();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].frame, expected_frame());
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Security_GetMacSpfSwitch"), 2u);
    EXPECT_TRUE(contains(out.text(), "switch_l2_move_detect:")) << out.text();
}

// A plain TEST without the fixture, so the address is compared without init_env having been run by
// this test.
TEST(L2MoveMac, LoopMoveAddressAtLoad) {
    const uint8_t expect[6] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x01};
    EXPECT_EQ(memcmp(g_loop_move_mac, expect, 6), 0);
}

} // namespace
