// MAC table: aging time, learning limits and modes, the MAC-table start-up,
// the listings of the processor's MAC table and the dynamic-entry
// deletions, observed in the simulated processor and on the console.
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bep_clock.h"
#include "bep_sim.h"
#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "test_fdb_support.h"
#include "vro_fdb.h"
#include "vro_services.h"

using fdb_test::contains;
using fdb_test::trace_with;

namespace {

// Base fixture for the MAC-table tests that need the prepared environment. SetUp routes the
// simulated driver's calls into a ring, which trace_with later filters by a part of the call's
// text, and TearDown turns a lock left taken on some return path into a test failure.
class FdbTest : public ::testing::Test {
protected:
    void SetUp() override {
        fdb_test::init_env();
        npd_sim::trace_to_ring(1 << 16);
    }
    // Runs after refusals and injected failures as well, so an early return that skips a lock
    // release shows up here even when the returned code was right.
    void TearDown() override { EXPECT_EQ(bep_sim::locks_held(), 0u); }
};

// ------------------------------------------------------------ aging

TEST_F(FdbTest, AgingTimeZeroSwitchesAgingOffOthersSetIt) {
    // The enable flag is derived from the time: 0 gives enable=0 seconds=0, while 300 gives
    // enable=1 with the 300 passed on unchanged.
    struct Case {
        int32_t time;
        const char *call;
        uint32_t enable, seconds;
    } cases[] = {{0, "Npd_Api_Mac_SetAgeTime(enable=0 seconds=0)", 0, 0},
                 {300, "Npd_Api_Mac_SetAgeTime(enable=1 seconds=300)", 1, 300},
                 {80, "Npd_Api_Mac_SetAgeTime(enable=1 seconds=80)", 1, 80}};
    for (const Case &c : cases) {
        // Clearing per case keeps the size check at one call and makes index 0 the call of this
        // pass.
        npd_sim::trace_clear();
        ConsoleCapture out;
        EXPECT_EQ(qmdrv_switch_set_agingtime(0, c.time), 0);
        EXPECT_EQ(out.text(), "time=" + std::to_string(c.time) + "\r\n");
        ASSERT_EQ(trace_with("SetAgeTime").size(), 1u);
        EXPECT_EQ(trace_with("SetAgeTime")[0], std::string(c.call) + " = 0x0");
        EXPECT_EQ(npd_sim::state().age_enable, c.enable);
        EXPECT_EQ(npd_sim::state().age_seconds, c.seconds);
    }
}

// The inner entry returns the driver's own code, while the qmdrv_ wrapper turns a failure into -1.
// An injected failure without the persistent argument hits a single call, so it is armed again
// before each attempt.
TEST_F(FdbTest, AgingTimeFailureReturnsTheDriverCodeWithTheFullWidthComma) {
    npd_sim::fail_call("Npd_Api_Mac_SetAgeTime", 0x704);
    ConsoleCapture out;
    EXPECT_EQ(switch_vro40735_set_agingtime(0, 300), 0x704);
    // 1796 is 0x704 in decimal. The literal is split after the two high bytes because a hex escape
    // takes in every hex digit that follows: joined with "aging_time", the leading "a" would
    // become part of the escape.
    EXPECT_EQ(out.text(), "time=300\r\nset agingtime disable failed, error code is 1796 \xA3\xAC"
                          "aging_time=300\n");
    npd_sim::fail_call("Npd_Api_Mac_SetAgeTime");
    EXPECT_EQ(qmdrv_switch_set_agingtime(0, 0), -1);
    // The start-up's entry reports the refusal too (the start-up goes on).
    npd_sim::fail_call("Npd_Api_Mac_SetAgeTime");
    EXPECT_EQ(switch_vro_set_agingtime(0, 80), SWITCH_E_FAIL);
}

TEST_F(FdbTest, AgingTimeIsReadFromTheProcessor) {
    ASSERT_EQ(switch_vro40735_set_agingtime(0, 120), 0);
    // Starts at a value that was not set before, so the later 120 can only come from the read.
    int32_t t = -1;
    std::string text;
    {
        ConsoleCapture out;
        EXPECT_EQ(qmdrv_switch_get_agingtime(0, &t), 0);
        text = out.text();
    }
    EXPECT_EQ(t, 120);
    // The time read is printed, not where it was written.
    EXPECT_EQ(text, "time = 120\r\n");

    // The read path prints the same wording as the set path, with 0x701 shown as 1793. The number
    // after "aging_time=" is left out of the expected text, so a failed read is not tied to a
    // particular value there.
    npd_sim::fail_call("Npd_Api_Mac_GetAgeTime", 0x701);
    {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_get_agingtime(0, &t), 0x701);
        EXPECT_TRUE(contains(out.text(), "set agingtime disable failed, error code is 1793 \xA3\xAC"
                                         "aging_time="));
    }
    // The reads above are in the trace already; without clearing it, the empty check below could
    // not show that a null pointer is refused before the driver is called.
    npd_sim::trace_clear();
    {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_get_agingtime(0, nullptr), SWITCH_E_PARAM);
        text = out.text();
    }
    EXPECT_TRUE(contains(text, "Input error, time is NULL")) << text;
    EXPECT_TRUE(trace_with("GetAgeTime").empty());
}

// The first call must leave age mode 1 in the processor. In the second, a refused SetAgeMode has
// to come back as SWITCH_E_FAIL together with a console line naming the function.
TEST_F(FdbTest, AgeModeAtStartUp) {
    EXPECT_EQ(switch_vro_fdb_init(0), 0);
    EXPECT_EQ(npd_sim::state().age_mode, 1u);
    npd_sim::fail_call("Npd_Api_Mac_SetAgeMode");
    ConsoleCapture out;
    EXPECT_EQ(switch_vro_fdb_init(0), SWITCH_E_FAIL);
    EXPECT_TRUE(contains(out.text(), "switch_vro_fdb_init:")) << out.text();
}

// ------------------------------------------------------------ learning limits

TEST_F(FdbTest, VoltLimitIsClampedTo32000AndPassedOnUnchecked) {
    // Negative limits and those above 32000 both become 32000, so -1 acts as "the maximum", not as
    // a huge unsigned number. 0 is kept as a real limit and is not replaced by the maximum.
    struct Case {
        int32_t limit;
        uint32_t expect;
    } cases[] = {{-1, 32000}, {40000, 32000}, {32001, 32000}, {0, 0}, {32000, 32000}, {77, 77}};
    for (const Case &c : cases) {
        EXPECT_EQ(qmdrv_switch_set_volt_mac_learn_limit(3, c.limit), 0) << c.limit;
        EXPECT_EQ(npd_sim::state().volt_max_mac[3], c.expect) << c.limit;
    }
    // Volt 9 reaches the driver, which refuses it; its code is returned.
    npd_sim::trace_clear();
    // The limit is clamped before the volt is judged: -1 shows up as 32000 in the refused call.
    // The volt number is not range-checked on the way, so the refusal is the driver's 0x703.
    EXPECT_EQ(switch_vro40735_set_volt_mac_learn_limit(9, -1), static_cast<int32_t>(npd_sim::kErrParam));
    EXPECT_EQ(trace_with("SetVsMaxMacNum"),
              std::vector<std::string>{"Npd_Api_Global_SetVsMaxMacNum(volt=9 limit=32000) = 0x703"});
    EXPECT_EQ(qmdrv_switch_set_volt_mac_learn_limit(9, 10), -1);
}

TEST_F(FdbTest, VoltLimitFailureIsLoggedAtLevelOne) {
    // The level is set explicitly so that the error line expected below does not depend on the
    // level in force before the test.
    ASSERT_EQ(qmdrv_switch_log_set_level(SWITCH_LOG_ERROR), 0);
    npd_sim::fail_call("Npd_Api_Global_SetVsMaxMacNum");
    ConsoleCapture out;
    // The message carries the clamped value: 50000 was asked for and 32000 is printed. The
    // driver's code is returned unchanged.
    EXPECT_EQ(switch_vro40735_set_volt_mac_learn_limit(2, 50000), static_cast<int32_t>(npd_sim::kErrInjected));
    EXPECT_TRUE(contains(out.text(), "call Npd_Api_Global_SetVsMaxMacNum voltid:2 limit:32000 failed!")) << out.text();
}

TEST_F(FdbTest, OnuLimitWalksTheOnusRecordByInternalIndex) {
    // The records are indexed by an internal number that is the ONU number minus 2, wrapped around
    // 128: ONU 2 is index 0, ONU 64 is 62, ONU 128 is 126, and ONU 1 wraps to 127.
    struct Case {
        uint16_t onu;
        uint32_t index;
    } cases[] = {{1, 127}, {2, 0}, {128, 126}, {64, 62}};
    // Every slot gets the flow number 1000 plus its index, so the traced flow tells which record
    // was read; ONU 1 must give flow 1127. All slots are filled before the first walk, so a wrong
    // index would produce a wrong flow and not silence.
    for (const Case &c : cases)
        fdb_test::use_slot(3, c.index, 7, static_cast<uint16_t>(1000 + c.index));
    for (const Case &c : cases) {
        npd_sim::trace_clear();
        // These flows were not created in the processor, so the driver answers 0x701. The limit
        // call still returns 0, since a recorded flow that the processor lacks does not count as a
        // failure.
        EXPECT_EQ(qmdrv_switch_set_onu_mac_learn_limit(0, 3, c.onu, 40), 0);
        EXPECT_EQ(trace_with("SetFlowMaxMacNum"),
                  std::vector<std::string>{"Npd_Api_Flow_SetFlowMaxMacNum(flowid=" + std::to_string(1000 + c.index) +
                                           " num=40) = 0x701"})
            << "ONU " << c.onu;
    }
}

// Checks the extent and the order of the walk: each service slot in use is followed by its own TLS
// sub-flows in use before the next slot is visited. Flow 300 is the one flow here that exists in
// the processor, so it alone can show the stored limit.
TEST_F(FdbTest, OnuLimitReachesEveryFlowAndEveryTlsSubFlowInUse) {
    fdb_test::make_flow(300, 5, 30, 100);
    fdb_test::use_slot(5, 8, 0, 300); // ONU 10
    fdb_test::use_slot(5, 8, 4, 310);
    fdb_test::use_slot(5, 9, 0, 330); // ONU 11
    vlan_transparent &tls = fdb_test::slot(5, 8, 4);
    fdb_test::use_tls(tls, 0, 311);
    fdb_test::use_tls(tls, 47, 312);
    // The flow number is written without use_tls, so the entry holds a plausible flow but no
    // in-use mark. The walk has to go by the mark, not by a non-zero flow number; flow 320 below
    // does the same for a service slot.
    tls.tls_slot[3].flowid = 313; // not in use
    npd_sim::trace_clear();
    fdb_test::slot(5, 8, 8).flowid = 320; // slot not in use

    // The second call fails; the walk goes on and the failure is answered
    // (flows the processor does not have, answering 0x701, are no failure).
    npd_sim::fail_call("Npd_Api_Flow_SetFlowMaxMacNum", 0x7FF, false, 1);
    // ONU 10 is index 8, so flow 330 at index 9 must not appear. The limit -3 goes out as 32000 in
    // all four calls.
    EXPECT_EQ(switch_vro40735_set_onu_mac_learn_limit(4, 5, 10, -3), SWITCH_E_FAIL);
    const std::vector<std::string> expect = {
        "Npd_Api_Flow_SetFlowMaxMacNum(flowid=300 num=32000) = 0x0",
        "Npd_Api_Flow_SetFlowMaxMacNum(flowid=310 num=32000) = 0x7ff [injected]",
        "Npd_Api_Flow_SetFlowMaxMacNum(flowid=311 num=32000) = 0x701",
        "Npd_Api_Flow_SetFlowMaxMacNum(flowid=312 num=32000) = 0x701",
    };
    EXPECT_EQ(trace_with("SetFlowMaxMacNum"), expect);
    EXPECT_EQ(npd_sim::flow(300)->max_mac, 32000u);
}

// Ports are accepted from 1 to 16 and ONUs from 1 to 128; the values just outside are tried. The
// returned codes differ by cause: SWITCH_E_FAIL for a number out of range, SWITCH_E_PARAM when the
// port cannot be mapped.
TEST_F(FdbTest, OnuLimitRefusals) {
    fdb_test::use_slot(3, 0, 0, 5);
    {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_set_onu_mac_learn_limit(0, 0, 2, 10), SWITCH_E_FAIL);
        EXPECT_EQ(switch_vro40735_set_onu_mac_learn_limit(0, 17, 2, 10), SWITCH_E_FAIL);
        EXPECT_EQ(out.text(), ""); // silent without the vlan flag
    }
    // The port message depends on this debug flag, while the returned code is the same with and
    // without it. The flag is switched off again so that the following blocks run without its
    // output.
    switch_debug_control(SWITCH_DEBUG_VLAN, 1);
    {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_set_onu_mac_learn_limit(0, 0, 2, 10), SWITCH_E_FAIL);
        EXPECT_EQ(out.text(), "port_no para error!port_no=0\n");
    }
    switch_debug_control(SWITCH_DEBUG_VLAN, 0);
    {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_set_onu_mac_learn_limit(0, 3, 129, 10), SWITCH_E_FAIL);
        EXPECT_EQ(switch_vro40735_set_onu_mac_learn_limit(0, 3, 0, 10), SWITCH_E_FAIL);
        EXPECT_TRUE(contains(out.text(), "onu id 129 error")) << out.text();
    }
    // Port 3 and ONU 2 are valid, so the missing mapping hook is the one reason left for a
    // refusal.
    g_func_logicport_to_physicalport = nullptr;
    {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_set_onu_mac_learn_limit(0, 3, 2, 10), SWITCH_E_PARAM);
        EXPECT_TRUE(contains(out.text(), "port map failed")) << out.text();
    }
    // Covers all the calls above: each refusal has to come before the first driver call, although
    // a service with flow 5 is recorded for ONU 2 of port 3.
    EXPECT_EQ(npd_sim::total_calls(), 0u);
}

TEST_F(FdbTest, OnuLimitOfAnOnuWithoutServicesOnlyTakesTheLock) {
    bep_sim::LockState before, after;
    ASSERT_TRUE(bep_sim::lock_state(g_switch_mac_op_lock, &before));
    EXPECT_EQ(switch_vro40735_set_onu_mac_learn_limit(0, 2, 7, 10), 0);
    ASSERT_TRUE(bep_sim::lock_state(g_switch_mac_op_lock, &after));
    // A recorded file for both take and give, with held false, stands for a completed lock cycle.
    // The lock is therefore used even when the ONU has no flow to set and the result is 0 without
    // a driver call.
    EXPECT_NE(after.last_take_file, nullptr);
    EXPECT_NE(after.last_give_file, nullptr);
    EXPECT_FALSE(after.held);
    EXPECT_EQ(npd_sim::total_calls(), 0u);
}

// The same mode is written for both directions on row 0. The downstream write comes first and its
// failure stops the sequence, so the upstream call is absent from the trace; a failure of the
// upstream write is answered with the same SWITCH_E_FAIL.
TEST_F(FdbTest, LearningModeIsSetDownstreamThenUpstreamOnIndexZero) {
    EXPECT_EQ(switch_vro40735_set_mac_learning_mode(2), 0);
    EXPECT_EQ(npd_sim::vsvlan_row(0).dn_mac_mode, 2u);
    EXPECT_EQ(npd_sim::vsvlan_row(0).up_mac_mode, 2u);

    npd_sim::trace_clear();
    npd_sim::fail_call("Npd_Api_Vlan_SetVlanDnMacMode");
    ConsoleCapture out;
    EXPECT_EQ(switch_vro40735_set_mac_learning_mode(3), SWITCH_E_FAIL);
    EXPECT_TRUE(trace_with("SetVlanUpMacMode").empty());
    EXPECT_TRUE(contains(out.text(), "switch_vro40735_set_mac_learning_mode:")) << out.text();
    // This time the downstream write succeeds, which lets the injected failure of the upstream one
    // be reached.
    npd_sim::fail_call("Npd_Api_Vlan_SetVlanUpMacMode");
    EXPECT_EQ(switch_vro40735_set_mac_learning_mode(3), SWITCH_E_FAIL);
}

TEST_F(FdbTest, EntriesThatDoNothing) {
    // Marker values: these entries return 0 without touching the outputs, so 77 and 55 must
    // survive. Callers cannot take the 0 as a sign that mode or count was filled in.
    uint32_t mode = 77, count = 55;
    switch_fdb_entry_t e{};
    EXPECT_EQ(qmdrv_switch_get_port_mac_learning_mode(0, 3, &mode), 0);
    EXPECT_EQ(mode, 77u);
    EXPECT_EQ(qmdrv_switch_get_fdb_by_vlan(0, 100, 10, &count, &e), 0);
    EXPECT_EQ(count, 55u);
    EXPECT_EQ(qmdrv_switch_flush_port_fdb_entries(0, 3), 0);
    EXPECT_EQ(qmdrv_switch_set_port_mac_learning_mode(0, 3, 1), 0);
    EXPECT_EQ(qmdrv_switch_set_port_learn_limit(1, 2, 3), 0);
    EXPECT_EQ(qmdrv_switch_add_port_fdb_entry(0, 3, &e), 0);
    EXPECT_EQ(qmdrv_switch_delete_port_fdb_entry(0, 3, &e), 0);
    EXPECT_EQ(switch_vro40735_set_onu_mac_learning_limit(0, 3, 4, 5), 0);
    EXPECT_EQ(switch_vro_set_port_learn(0, 3, 1), 0);
    EXPECT_EQ(switch_vro40735_dump_multicast_entries(0), 0);
    EXPECT_EQ(switch_vro40735_dump_port_fdb(0, 3), 0);
    EXPECT_EQ(npd_sim::total_calls(), 0u);
}

// ------------------------------------------------------------ start-up

// A clock whose sleeps block until the test process ends, so that the
// spawned detection task stays in its first sleep.
struct ParkedClock {
    static int32_t rate() { return 100; }
    static uint64_t now() { return 0; }
    static void sleep(uint32_t) {
        // pause() returns once a signal handler has run, so the loop is needed to keep the task
        // parked.
        for (;;)
            pause();
    }
    // Timed waits give up at once and do not hang: with now() fixed at 0 a deadline would not
    // come.
    static int wait_until(pthread_cond_t *, pthread_mutex_t *, uint64_t) { return ETIMEDOUT; }
    // Static storage matters here, because the address is handed to bep_clock_install and the
    // parked task may still be inside sleep when the test body has ended.
    static constexpr bep_clock_ops ops = {rate, now, sleep, wait_until};
};

TEST(FdbInit, StartsTheTaskSwitchesDetectionOnSetsLimitsAndClearsTheTables) {
    npd_sim::reset();
    // Has to be installed before the start-up, which spawns the detection task; otherwise the task
    // could run past its first sleep and disturb the checks.
    bep_clock_install(&ParkedClock::ops);
    ASSERT_EQ(switch_vro_vlan_service_init(), 0);
    // Gives volt 3 a limit other than 32000 and leaves marks in three tables, so the checks at the
    // end see real changes and not values that were there from the start.
    ASSERT_EQ(Npd_Api_Global_SetVsMaxMacNum(3, 5), 0u);
    g_switch_vs_mac_vlan[1][100] = 1;
    g_switch_scvlan_info[2][3].count = 4;
    ASSERT_EQ(switch_vro_record_flow_in_fid(0x1064, 12), 0);
    ASSERT_NE(switch_vro_find_flow_in_fid(0x1064), nullptr);
    // The lock must not exist yet; its state being readable after the call then shows that the
    // start-up created it.
    ASSERT_EQ(g_switch_mac_op_lock, nullptr);

    EXPECT_EQ(switch_vro40735_fdb_init(), 0);

    const std::vector<bep_sim::TaskState> tasks = bep_sim::tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].name, "tNPD_l2moveDet");
    EXPECT_EQ(tasks[0].priority, 248);
    EXPECT_EQ(tasks[0].options, 8);
    // 3145728 bytes are 3 MiB, 3 * 1024 * 1024.
    EXPECT_EQ(tasks[0].stack_size, 3145728u);
    EXPECT_TRUE(npd_sim::state().mac_spoof);
    for (uint32_t v = 0; v < SWITCH_VOLT_NUM; ++v)
        EXPECT_EQ(npd_sim::state().volt_max_mac[v], 32000u) << v;
    // The count includes the test's own call for volt 3 above, which leaves eight, one for each
    // volt from 0 to 7.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Global_SetVsMaxMacNum"), 9u);
    bep_sim::LockState ls;
    ASSERT_TRUE(bep_sim::lock_state(g_switch_mac_op_lock, &ls));
    EXPECT_TRUE(ls.mutex);
    EXPECT_EQ(g_switch_vs_mac_vlan[1][100], 0);
    EXPECT_EQ(g_switch_scvlan_info[2][3].count, 0);
    EXPECT_EQ(switch_vro_find_flow_in_fid(0x1064), nullptr);
}

// Pins the order of the start-up: anti-spoofing comes before the volt limits, the creation of the
// lock and the clearing of the tables. When it fails, none of these has happened, and the mark in
// g_switch_vs_mac_vlan is still there.
TEST(FdbInit, AntiSpoofingFailureStopsTheStartUp) {
    npd_sim::reset();
    bep_clock_install(&ParkedClock::ops);
    npd_sim::fail_call("Npd_Api_Security_SetMacSpfSwitch");
    g_switch_vs_mac_vlan[1][100] = 1;
    ConsoleCapture out;
    EXPECT_EQ(switch_vro40735_fdb_init(), SWITCH_E_FAIL);
    EXPECT_TRUE(contains(out.text(), "switch_vro40735_fdb_init:")) << out.text();
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Global_SetVsMaxMacNum"), 0u);
    EXPECT_EQ(g_switch_mac_op_lock, nullptr);
    EXPECT_EQ(g_switch_vs_mac_vlan[1][100], 1);
}

// ------------------------------------------------------------ listings

// Flows: 10 on PON 3 tunnel 10 tagged 100, 11 on PON 3 tunnel 11 untagged,
// 12 on PON 4 tunnel 12 tagged 200.  VS VLANs of volt 1 and 2, VLAN 100.
class FdbListTest : public FdbTest {
protected:
    // A VS VLAN key holds the volt above the lower 12 bits and the VLAN within them: 0x1064 is
    // volt 1 with 0x064 = 100, and 0x2064 is volt 2 with the same VLAN.
    static constexpr uint32_t kVs1 = 0x1064, kVs2 = 0x2064;
    void SetUp() override {
        FdbTest::SetUp();
        fdb_test::make_flow(10, 3, 10, 100);
        fdb_test::make_flow(11, 3, 11, 0);
        fdb_test::make_flow(12, 4, 12, 200);
        fdb_test::make_vsvlan(kVs1);
        fdb_test::make_vsvlan(kVs2);
        // Fills the records with a pattern, so a field the listing leaves alone reads 0xAB, or
        // 0xABAB when it is 16 bits wide. The tests use this to find unwritten fields and records
        // past the count.
        memset(buf, 0xAB, sizeof buf);
    }
    // Builds 02:00:00:00:a:b, a locally administered unicast address, so that a test can tell
    // entries apart by the last two bytes.
    static void mac(uint8_t *m, uint8_t a, uint8_t b) {
        const uint8_t v[6] = {0x02, 0x00, 0x00, 0x00, a, b};
        memcpy(m, v, 6);
    }
    // The assertion leaves only this helper when it fails; the calling test is marked as failed
    // but runs on.
    static void learn(uint32_t vs, uint8_t a, uint8_t b, uint32_t flow, uint32_t flag = 0) {
        uint8_t m[6];
        mac(m, a, b);
        ASSERT_EQ(npd_sim::add_mac(vs, m, flow, UINT32_MAX, flag), 0u);
    }
    // Returns the requested length of each table read in call order, taken from the traced text.
    // The 7 skips "length=", and stoul stops at the first character that is not a digit.
    static std::vector<uint32_t> page_lengths() {
        std::vector<uint32_t> v;
        for (const std::string &l : trace_with("Npd_Api_Mac_GetUcMacTable(")) {
            const size_t p = l.find("length=");
            v.push_back(static_cast<uint32_t>(std::stoul(l.substr(p + 7))));
        }
        return v;
    }
    // Holds 64 records. Tests that pass a larger max_size must bring their own vector, since a
    // listing may fill up to max_size records.
    switch_fdb_entry_t buf[64];
};

TEST_F(FdbListTest, PortListingFillsTheRecordsOfThePortAndVoltOnly) {
    learn(kVs1, 1, 1, 10, 0x1F3);
    learn(kVs1, 1, 2, 11, 2);
    learn(kVs2, 1, 3, 10); // other volt
    learn(kVs1, 1, 4, 12); // other port
    const uint8_t grp[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x07};
    ASSERT_EQ(npd_sim::add_mc_mac(kVs1, grp, 1, 10), 0u); // multicast kind on the port
    // Preset to a value that is not the answer, which shows that the listing sets the count itself
    // and does not add to it.
    uint32_t count = 99;
    EXPECT_EQ(qmdrv_switch_get_port_fdb_entries(1, 3, 20, &count, buf), 0);
    ASSERT_EQ(count, 2u);

    const switch_fdb_entry_t &a = buf[0];
    EXPECT_EQ(a.vid, 100);
    EXPECT_EQ(a.mac[4], 1);
    EXPECT_EQ(a.mac[5], 1);
    EXPECT_EQ(a.port_no, 3);
    EXPECT_EQ(a.flowid, 10);
    // The record's flag is 8 bits wide: of the learned 0x1F3 the low byte 0xF3 is kept.
    EXPECT_EQ(a.flag, 0xF3);
    EXPECT_EQ(a.tunnel_id, 10u);
    // 0xFFFF stands in the inner VLAN field, while the outer one takes the flow's tag, 100 here
    // and 0 for the untagged flow 11 below.
    EXPECT_EQ(a.o_cvlan, 0xFFFF);
    EXPECT_EQ(a.o_svlan, 100);
    EXPECT_EQ(a.port_type, 0xAB); // never written
    EXPECT_EQ(a.rsv0, 0xAB);
    EXPECT_EQ(a.rsv1, 0xAB);

    const switch_fdb_entry_t &b = buf[1];
    EXPECT_EQ(b.mac[5], 2);
    EXPECT_EQ(b.flowid, 11);
    EXPECT_EQ(b.tunnel_id, 11u);
    EXPECT_EQ(b.o_svlan, 0); // untagged flow
    // The first record past the count must still show the fill pattern; the two filtered entries
    // may not leave traces there.
    EXPECT_EQ(buf[2].vid, 0xABAB);

    // The "all" listing keeps the multicast kind.
    EXPECT_EQ(switch_vro40735_get_port_all_fdb_entries(1, 3, 20, &count, buf), 0);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(memcmp(buf[2].mac, grp, 6), 0);
    EXPECT_EQ(buf[2].flowid, 10);
    EXPECT_EQ(buf[2].flag, 1);

    // Volt 2 on port 3 finds the other entry.
    EXPECT_EQ(switch_vro40735_get_port_fdb_entries(2, 3, 20, &count, buf), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(buf[0].mac[5], 3);
}

TEST_F(FdbListTest, PagesAskForAtMostMaxSizeMinusExamined) {
    // Three entries whose flow has no GEM mapping (not examined), then
    // twenty on port 3.
    npd_flow_record_t rec{};
    // Flow 50 uses tunnel 99, for which no GEM mapping is made. Its entries can be read from the
    // table, but their port cannot be resolved.
    rec.mng_port = 2;
    rec.tunnel = 99;
    rec.valid = 1;
    ASSERT_EQ(Npd_Api_Flow_AddFlow(50, &rec), 0u);
    for (uint8_t i = 0; i < 3; ++i)
        learn(kVs1, 9, i, 50);
    for (uint8_t i = 0; i < 20; ++i)
        learn(kVs1, 1, i, 10);
    uint32_t count = 0;
    std::string text;
    {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_get_port_fdb_entries(1, 3, 10, &count, buf), 0);
        text = out.text();
    }
    EXPECT_EQ(count, 10u);
    // The first page asks for 10 and gets the three unresolved entries plus seven of port 3. Seven
    // count as examined, so the second page asks for 10 - 7 = 3 and completes the ten.
    EXPECT_EQ(page_lengths(), (std::vector<uint32_t>{10, 3}));
    EXPECT_EQ(buf[0].mac[5], 0);
    EXPECT_EQ(buf[9].mac[5], 9);
    EXPECT_EQ(buf[10].vid, 0xABAB); // nothing beyond max_size
    EXPECT_TRUE(contains(text, "Npd_Api_Port_GetGemportMapping is error!"));
}

TEST_F(FdbListTest, ExaminedEntriesOfOtherPortsUseUpMaxSize) {
    for (uint8_t i = 0; i < 5; ++i)
        learn(kVs1, 4, i, 12);
    for (uint8_t i = 0; i < 20; ++i)
        learn(kVs1, 1, i, 10);
    uint32_t count = 0;
    EXPECT_EQ(switch_vro40735_get_port_fdb_entries(1, 3, 10, &count, buf), 0);
    // The single page of 10 holds five entries of port 4 and five of port 3. All ten count as
    // examined, so the walk is over with 5 found although 15 more exist. A count below max_size
    // therefore does not mean that the port has no further entries.
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(page_lengths(), (std::vector<uint32_t>{10}));
}

TEST_F(FdbListTest, LongListingsReadPagesOfForty) {
    for (uint8_t i = 0; i < 90; ++i)
        learn(kVs1, 1, i, 10);
    uint32_t count = 0;
    std::vector<switch_fdb_entry_t> big(200);
    EXPECT_EQ(switch_vro40735_get_port_fdb_entries(1, 3, 200, &count, big.data()), 0);
    EXPECT_EQ(count, 90u);
    // Each request is the smaller of 40 and what is left of max_size: 200, 160 and 120 are left,
    // so 40 is asked three times. The third page returns only 10, and being short it ends the
    // walk.
    EXPECT_EQ(page_lengths(), (std::vector<uint32_t>{40, 40, 40}));
    for (uint32_t i = 0; i < 90; ++i)
        EXPECT_EQ(big[i].mac[5], i);
}

TEST_F(FdbListTest, OverstatedPageCountIsCutToFortyAndEndsTheWalk) {
    for (uint8_t i = 0; i < 45; ++i)
        learn(kVs1, 1, i, 10);
    npd_sim::set_mac_page_overcount(1); // the first page reports 41
    uint32_t count = 0;
    std::vector<switch_fdb_entry_t> big(100);
    EXPECT_EQ(switch_vro40735_get_port_fdb_entries(1, 3, 100, &count, big.data()), 0);
    // A page has room for 40 entries, so the reported 41 must not be used as a loop bound. The
    // walk stops there with success: the other five entries stay unlisted although max_size leaves
    // room for 60.
    EXPECT_EQ(count, 40u);
    EXPECT_EQ(page_lengths(), (std::vector<uint32_t>{40}));
}

TEST_F(FdbListTest, FailedPageEndsTheWalkWithWhatWasCollected) {
    for (uint8_t i = 0; i < 50; ++i)
        learn(kVs1, 1, i, 10);
    // The last argument lets one call through before the failure, so the first page of 40 arrives
    // and the second is refused. The result is still 0, so the caller cannot tell this partial
    // listing from a complete one.
    npd_sim::fail_call("Npd_Api_Mac_GetUcMacTable", 0x7FF, false, 1);
    uint32_t count = 0;
    std::vector<switch_fdb_entry_t> big(100);
    EXPECT_EQ(switch_vro40735_get_port_fdb_entries(1, 3, 100, &count, big.data()), 0);
    EXPECT_EQ(count, 40u);
    // The first page failing gives nothing, still success.
    npd_sim::fail_call("Npd_Api_Mac_GetUcMacTable");
    EXPECT_EQ(qmdrv_switch_get_port_fdb_entries(1, 3, 100, &count, big.data()), 0);
    EXPECT_EQ(count, 0u);
}

// A port listing cannot compare ports without the hook, so it fails and sets the count to 0. The
// MAC search merely skips the entries it cannot resolve and goes on.
TEST_F(FdbListTest, NoPortHookEndsAPortListingButNotTheMacSearch) {
    learn(kVs1, 1, 1, 10);
    const uint8_t m[6] = {0x02, 0x00, 0x00, 0x00, 0x01, 0x01};
    ASSERT_EQ(npd_sim::add_mc_mac(kVs2, m, 1), 0u);       // type 5, flag 1: no resolution
    ASSERT_EQ(npd_sim::add_mc_mac(0x3064, m, 0, 10), 0u); // type 5, flag 0: resolved
    g_func_physicalport_to_logicport = nullptr;
    uint32_t count = 7;
    {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_get_port_fdb_entries(1, 3, 10, &count, buf), SWITCH_E_FAIL);
        EXPECT_EQ(count, 0u);
        EXPECT_TRUE(contains(out.text(), "get fdb entry failed\r\n")) << out.text();
        EXPECT_EQ(qmdrv_switch_get_port_fdb_entries(1, 3, 10, &count, buf), -1);
    }
    EXPECT_EQ(qmdrv_switch_get_fdb_by_mac(0, m, 10, &count, buf), 0);
    // Three entries carry this address. The learned one and the one with flag 0 need the hook and
    // are dropped; the flag 1 entry in volt 2 remains, with port and tunnel 0 and the VLAN
    // repeated as outer VLAN.
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(buf[0].vid, 100);
    EXPECT_EQ(buf[0].port_no, 0);
    EXPECT_EQ(buf[0].tunnel_id, 0u);
    EXPECT_EQ(buf[0].o_cvlan, 0xFFFF);
    EXPECT_EQ(buf[0].o_svlan, 100);
}

TEST_F(FdbListTest, MacSearchFindsTheAddressInEveryVoltAndPort) {
    fdb_test::make_vsvlan(0x30C8);
    learn(kVs1, 1, 1, 10);   // tagged flow on port 3
    learn(kVs2, 1, 1, 11);   // untagged flow on port 3
    learn(0x30C8, 1, 1, 12); // port 4, volt 3
    learn(kVs1, 1, 2, 12);   // another address
    const uint8_t m[6] = {0x02, 0x00, 0x00, 0x00, 0x01, 0x01};
    uint32_t count = 0;
    // The first argument does not restrict the search: 5 is passed, and entries of volts 1, 2 and
    // 3 are found. 0x30C8 is volt 3 with VLAN 0x0C8 = 200.
    EXPECT_EQ(switch_vro40735_get_fdb_by_mac(5, m, 10, &count, buf), 0);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(buf[0].vid, 100);
    EXPECT_EQ(buf[0].port_no, 3);
    EXPECT_EQ(buf[0].tunnel_id, 10u);
    EXPECT_EQ(buf[0].o_svlan, 100);
    EXPECT_EQ(buf[0].o_cvlan, 0xFFFF);
    EXPECT_EQ(buf[0].flowid, 0xABAB); // neither flow nor flag is written
    EXPECT_EQ(buf[0].flag, 0xAB);
    EXPECT_EQ(buf[1].tunnel_id, 11u);
    EXPECT_EQ(buf[1].o_svlan, 0);
    EXPECT_EQ(buf[2].vid, 200);
    EXPECT_EQ(buf[2].port_no, 4);
    EXPECT_EQ(buf[2].o_svlan, 200);

    // Cut at max_size.
    EXPECT_EQ(switch_vro40735_get_fdb_by_mac(0, m, 2, &count, buf), 0);
    EXPECT_EQ(count, 2u);
    // The search reads full pages of 40 even when max_size is 2, where a port listing would ask
    // for 2. Here max_size limits the matches stored and not the entries asked for.
    EXPECT_EQ(page_lengths().back(), 40u);
}

TEST_F(FdbListTest, NullPointersAreRefused) {
    const uint8_t m[6] = {0x02, 0, 0, 0, 1, 1};
    uint32_t count = 5;
    // A snapshot is compared instead of 0, because the flows and VS VLANs set up by the fixture
    // may already have called the driver.
    const uint64_t before = npd_sim::total_calls();
    std::string text;
    switch_mc_entry_t mc[2];
    {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_get_port_fdb_entries(1, 3, 10, nullptr, buf), SWITCH_E_PARAM);
        EXPECT_EQ(switch_vro40735_get_port_fdb_entries(1, 3, 10, &count, nullptr), SWITCH_E_PARAM);
        EXPECT_EQ(switch_vro40735_get_port_all_fdb_entries(1, 3, 10, &count, nullptr), SWITCH_E_PARAM);
        EXPECT_EQ(switch_vro40735_get_fdb_by_mac(0, m, 10, nullptr, buf), SWITCH_E_PARAM);
        EXPECT_EQ(switch_vro40735_get_fdb_by_mac(0, m, 10, &count, nullptr), SWITCH_E_PARAM);
        EXPECT_EQ(switch_vro40735_get_fdb_by_mac(0, nullptr, 10, &count, buf), SWITCH_E_PARAM);
        EXPECT_EQ(qmdrv_switch_get_fdb_by_mac(0, nullptr, 10, &count, buf), -1);
        EXPECT_EQ(switch_vro40735_get_multicast_entries(1, 2, nullptr, mc), SWITCH_E_PARAM);
        // The pointer checks come before the count is touched, so 5 survives the refusals above.
        // The multicast listing differs for a null entry array: it answers SWITCH_E_FAIL and has
        // set the count to 0.
        EXPECT_EQ(count, 5u);
        EXPECT_EQ(switch_vro40735_get_multicast_entries(1, 2, &count, nullptr), SWITCH_E_FAIL);
        EXPECT_EQ(count, 0u);
        text = out.text();
    }
    EXPECT_TRUE(contains(text, "count(0)==NULL(0)\r\n")) << text;
    EXPECT_TRUE(contains(text, "var(0)==NULL(0)\r\n"));
    EXPECT_TRUE(contains(text, "get fdb entry failed!\r\n"));
    EXPECT_EQ(npd_sim::total_calls(), before);
}

TEST_F(FdbListTest, MulticastListingGivesTheVoltsIpv4GroupsOnly) {
    const uint8_t g1[6] = {0x01, 0x00, 0x5E, 0x01, 0x02, 0x03};
    const uint8_t g2[6] = {0x01, 0x00, 0x5E, 0x7F, 0x00, 0x01};
    const uint8_t v6[6] = {0x33, 0x33, 0x00, 0x00, 0x00, 0x01};
    // Differs from the IPv4 group prefix 01:00:5E in the third byte alone, so a check of just the
    // first two bytes would let it through.
    const uint8_t near[6] = {0x01, 0x00, 0x5F, 0x00, 0x00, 0x01};
    ASSERT_EQ(npd_sim::add_mc_mac(kVs1, g1), 0u);
    ASSERT_EQ(npd_sim::add_mc_mac(kVs2, g2), 0u); // other volt
    ASSERT_EQ(npd_sim::add_mc_mac(kVs1, v6), 0u);
    ASSERT_EQ(npd_sim::add_mc_mac(kVs1, near), 0u);
    learn(kVs1, 1, 1, 10);
    ASSERT_EQ(npd_sim::add_mc_mac(0x1065, g2), 0u);
    switch_mc_entry_t mc[8];
    memset(mc, 0xCD, sizeof mc);
    uint32_t count = 0;
    EXPECT_EQ(qmdrv_switch_get_multicast_entries(1, 8, &count, mc), 0);
    // Of the six entries, g1 in VLAN 100 and g2 in 0x1065, VLAN 101, qualify. The others fail by
    // volt, by prefix or by being a learned unicast address.
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(mc[0].vid, 100);
    EXPECT_EQ(memcmp(mc[0].mac, g1, 6), 0);
    EXPECT_EQ(mc[1].vid, 101);
    EXPECT_EQ(memcmp(mc[1].mac, g2, 6), 0);
    for (uint8_t b : mc[0].rsv)
        EXPECT_EQ(b, 0xCD);
    EXPECT_EQ(mc[2].vid, 0xCDCD);
    // Groups are listed from the table entry alone; no flow is looked up, so neither a flow nor a
    // port mapping is needed for them.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Flow_GetFlowInfo"), 0u);
    // Every entry counts as examined: four entries hold only the first group.
    EXPECT_EQ(switch_vro40735_get_multicast_entries(1, 4, &count, mc), 0);
    EXPECT_EQ(count, 1u);
}

// ------------------------------------------------------------ deletions

class FdbDeleteTest : public FdbListTest {
protected:
    // Looks into the processor's table directly, so the deletion tests check the effect and not
    // just the traced calls.
    static bool known(uint32_t vs, uint8_t a, uint8_t b) {
        uint8_t m[6];
        mac(m, a, b);
        return npd_sim::mac_entry(vs, m) != nullptr;
    }
};

TEST_F(FdbDeleteTest, OnuDeletionClearsItsFlowsTlsSubFlowsAndPrivateFlows) {
    fdb_test::make_flow(20, 3, 20, 300);
    fdb_test::make_flow(21, 3, 21, 301);
    fdb_test::make_flow(22, 3, 22, 302);
    fdb_test::make_flow(23, 3, 23, 303);
    for (uint32_t f = 10; f <= 12; ++f)
        learn(kVs1, 0, static_cast<uint8_t>(f), f);
    for (uint32_t f = 20; f <= 23; ++f)
        learn(kVs1, 0, static_cast<uint8_t>(f), f);
    // ONU 128 of port 3 is index 126; ONU 1 (index 127) must stay.
    fdb_test::use_slot(3, 126, 2, 10);
    fdb_test::use_tls(fdb_test::slot(3, 126, 2), 5, 20);
    fdb_test::use_slot(3, 127, 0, 12);
    // The first index is the port number minus 1, so [2] is port 3, while use_slot takes the port
    // number itself. The second is the internal ONU index, the same 126 as in the service records.
    switch_onu_communicate_info &priv = g_switch_onu_communicate_info[2][126];
    priv.enabled = 1;
    priv.flow[3].used = 1;
    priv.flow[3].flowid = 21;
    priv.flow[4].flowid = 22;                                      // not in use
    g_switch_onu_communicate_info[2][127].flow[0] = {1, 0, 23, 0}; // ONU 1, not enabled

    EXPECT_EQ(switch_vro40735_delete_onu_dynamic_fdb_entry(1, 3, 128), 0);
    // Service flow 10 comes first, then its TLS sub-flow 20, then private flow 21. Flow 22 lacks
    // the in-use mark, and 12 and 23 belong to ONU 1; their entries must outlive the deletion.
    EXPECT_EQ(trace_with("DelDynamicMacByFlowID"),
              (std::vector<std::string>{"Npd_Api_Mac_DelDynamicMacByFlowID(key={0,10}) = 0x0",
                                        "Npd_Api_Mac_DelDynamicMacByFlowID(key={0,20}) = 0x0",
                                        "Npd_Api_Mac_DelDynamicMacByFlowID(key={0,21}) = 0x0"}));
    EXPECT_FALSE(known(kVs1, 0, 10));
    EXPECT_FALSE(known(kVs1, 0, 20));
    EXPECT_FALSE(known(kVs1, 0, 21));
    EXPECT_TRUE(known(kVs1, 0, 11));
    EXPECT_TRUE(known(kVs1, 0, 12));
    EXPECT_TRUE(known(kVs1, 0, 22));
    EXPECT_TRUE(known(kVs1, 0, 23));
}

TEST_F(FdbDeleteTest, OnuDeletionRefusals) {
    // Each row has one bad value, so its message shows which check caught it. Volts end at 7 and
    // ports at 16. ONU 0 gets past the check that stops 129 and is refused by a later one with its
    // own text.
    struct Case {
        uint32_t volt;
        uint16_t port, onu;
        const char *text;
    } cases[] = {{8, 3, 2, "volt_id para error! volt_id = 8"},
                 {1, 0, 2, "port_no para error! port_no = 0"},
                 {1, 17, 2, "port_no para error! port_no = 17"},
                 {1, 3, 129, "onu_id para error! onu_id = 129"},
                 {1, 3, 0, "sw_onuid(0) error!"}};
    const uint64_t before = npd_sim::total_calls();
    for (const Case &c : cases) {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_delete_onu_dynamic_fdb_entry(c.volt, c.port, c.onu), SWITCH_E_PARAM);
        EXPECT_TRUE(contains(out.text(), c.text)) << out.text();
    }
    EXPECT_EQ(npd_sim::total_calls(), before);
}

TEST_F(FdbDeleteTest, OnuDeletionFailuresArePrintedTheWalkGoesOnAndTheFailureIsAnswered) {
    fdb_test::use_slot(3, 0, 0, 10);
    fdb_test::use_tls(fdb_test::slot(3, 0, 0), 0, 11);
    fdb_test::use_slot(3, 0, 1, 12);
    g_switch_onu_communicate_info[2][0].enabled = 1;
    g_switch_onu_communicate_info[2][0].flow[0] = {1, 0, 10, 0};
    // The true makes the failure persistent, so all calls fail and each kind of flow prints its
    // own line; 0x7FF appears as 2047.
    npd_sim::fail_call("Npd_Api_Mac_DelDynamicMacByFlowID", 0x7FF, true);
    ConsoleCapture out;
    EXPECT_EQ(switch_vro40735_delete_onu_dynamic_fdb_entry(1, 3, 2), SWITCH_E_FAIL);
    // Four calls: service flows 10 and 12, TLS sub-flow 11 and private flow 10. Flow 10 is
    // recorded twice and is deleted twice, since the walk does not look for duplicates.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Mac_DelDynamicMacByFlowID"), 4u);
    const std::string t = out.text();
    EXPECT_TRUE(contains(t, "] Npd_Api_Mac_DelDynamicMacByFlowID failed, ret = 2047 \r\n")) << t;
    EXPECT_TRUE(contains(t, "] TLS Npd_Api_Mac_DelDynamicMacByFlowID failed, ret = 2047 \r\n"));
    EXPECT_TRUE(contains(t, "] Private Npd_Api_Mac_DelDynamicMacByFlowID failed, ret = 2047 \r\n"));
}

TEST_F(FdbDeleteTest, PortDeletionCoversEveryOnuAndTheLogicalPortsOfTheVolt) {
    fdb_test::make_flow(20, 3, 20, 300);
    fdb_test::make_flow(21, 3, 21, 301);
    fdb_test::make_flow(22, 3, 22, 302);
    for (uint32_t f : {10u, 11u, 12u, 20u, 21u, 22u})
        learn(kVs1, 0, static_cast<uint8_t>(f), f);
    fdb_test::use_slot(3, 0, 0, 10);   // ONU 2
    fdb_test::use_slot(3, 127, 5, 11); // ONU 1
    fdb_test::use_slot(4, 0, 0, 12);   // other port
    // The entries hold the in-use mark, the volt and the flow, in that order; the first index is
    // again the port number minus 1. Only flow 20 has both the mark and volt 1.
    g_pon_logic_port[2][0] = {1, 1, 20};
    g_pon_logic_port[2][1] = {1, 2, 21}; // other volt
    g_pon_logic_port[2][2] = {0, 1, 22}; // not in use
    EXPECT_EQ(qmdrv_switch_delete_port_dynamic_fdb_entry(1, 3), 0);
    // The ONUs are visited by number and not by internal index: ONU 1 at index 127 precedes ONU 2
    // at index 0. The logical ports follow after the ONUs.
    EXPECT_EQ(trace_with("DelDynamicMacByFlowID"),
              (std::vector<std::string>{"Npd_Api_Mac_DelDynamicMacByFlowID(key={0,11}) = 0x0", // ONU 1 first
                                        "Npd_Api_Mac_DelDynamicMacByFlowID(key={0,10}) = 0x0",
                                        "Npd_Api_Mac_DelDynamicMacByFlowID(key={0,20}) = 0x0"}));
    EXPECT_FALSE(known(kVs1, 0, 10));
    EXPECT_FALSE(known(kVs1, 0, 11));
    EXPECT_FALSE(known(kVs1, 0, 20));
    EXPECT_TRUE(known(kVs1, 0, 12));
    EXPECT_TRUE(known(kVs1, 0, 21));
    EXPECT_TRUE(known(kVs1, 0, 22));
    bep_sim::LockState ls;
    // This deletion works under the VLAN lock, unlike the ONU learning limit, which takes
    // g_switch_mac_op_lock.
    ASSERT_TRUE(bep_sim::lock_state(g_switch_vlan_op_lock, &ls));
    EXPECT_NE(ls.last_take_file, nullptr);
    EXPECT_FALSE(ls.held);

    ConsoleCapture out;
    EXPECT_EQ(switch_vro40735_delete_port_dynamic_fdb_entry(8, 3), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro40735_delete_port_dynamic_fdb_entry(1, 0), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro40735_delete_port_dynamic_fdb_entry(1, 17), SWITCH_E_PARAM);
    EXPECT_TRUE(contains(out.text(), "volt_id para error! volt_id=8 \r\n")) << out.text();
    EXPECT_TRUE(contains(out.text(), "port_no para error! port_no=17 \r\n"));
}

TEST_F(FdbDeleteTest, DeleteByVlanAndMacPassesTheDriversAnswer) {
    learn(kVs1, 1, 1, 10);
    uint8_t m[6];
    mac(m, 1, 1);
    EXPECT_EQ(switch_vro40735_del_mac_by_vlanmac(kVs1, m), 0);
    EXPECT_EQ(npd_sim::mac_entry(kVs1, m), nullptr);
    // The entry is gone after the first call, so repeating it yields the driver's not-found code,
    // which the wrapper reports as -1. Deleting an absent address is thus an error for the caller,
    // not a silent success.
    EXPECT_EQ(switch_vro40735_del_mac_by_vlanmac(kVs1, m), static_cast<int32_t>(npd_sim::kErrNotFound));
    EXPECT_EQ(qmdrv_switch_del_mac_by_vlanmac(kVs1, m), -1);
    EXPECT_EQ(trace_with("DelMacByVlanMac").front(),
              "Npd_Api_Mac_DelMacByVlanMac(vlan=0x1064 mac=02:00:00:00:01:01 unit=0) = 0x0");
    // Three deletions are in the trace by now; clearing it lets the empty check show that a null
    // address is refused before the driver.
    npd_sim::trace_clear();
    EXPECT_EQ(switch_vro40735_del_mac_by_vlanmac(kVs1, nullptr), SWITCH_E_PARAM);
    EXPECT_TRUE(trace_with("DelMacByVlanMac").empty());
}

TEST(FdbDump, OneEntryOnOneLine) {
    switch_fdb_entry_t e{};
    const uint8_t m[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0xff};
    memcpy(e.mac, m, 6);
    e.vid = 4095;
    ConsoleCapture out;
    EXPECT_EQ(switch_vro40735_dump_l2_entry(&e), 0);
    // The whole output is compared: bytes are two hex digits with leading zeros, the VLAN is
    // decimal, and no line end is written, so a caller that prints several entries has to separate
    // them itself.
    EXPECT_EQ(out.text(), "mac = 00:1a:2b:3c:4d:ff, vlan=4095");
    EXPECT_EQ(switch_vro40735_dump_l2_entry(nullptr), SWITCH_E_PARAM);
}

} // namespace
