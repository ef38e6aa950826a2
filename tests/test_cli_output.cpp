// What the command handlers answer: what the card does not do is refused
// visibly (a warning, nothing sent to the processor), a failure is not
// reported as done, and the test commands that build many services report
// their progress while they run.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "bep_clock.h"
#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_port.h"
#include "shell_sim.h"
#include "vro_cli.h"
#include "vro_services.h"

namespace {

// Each test starts from reset simulators, registered port conversions and freshly registered
// commands. A test runs one command line, then compares the returned code and the session's text
// with what reached the simulated processor.
class CliOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        npd_sim::reset();
        shell_sim::reset();
        qmdrv_switch_vro_portmap_init();
        switch_register_log2phy_port(qmdrv_switch_vro_log2phy_port);
        switch_register_phy2log_port(qmdrv_switch_vro_phy2log_port);
        ASSERT_EQ(switch_cli_cmd_init(), 0);
    }
    // The session is cleared first, so out() afterwards holds the text of the last command only.
    // The console capture ends with this call and its text is dropped.
    int run(const std::string &line) {
        ConsoleCapture console;
        session_.clear();
        return session_.run(line);
    }
    std::string out() const { return session_.output(); }
    shell_sim::Session session_;
};

TEST_F(CliOutputTest, WhatTheCardDoesNotDoIsRefused) {
    const struct {
        const char *line;
        const char *says;
    } table[] = {
        {"set softvlan type arp rate 1 2", "softvlan arp rate: not supported on this card, nothing set"},
        {"switch vlan tpid 1 2", "outer tag tpid 0x88a8: not supported on this card, nothing set"},
        {"show stats_switch uni display", "uni counters are not available"},
        {"show mc uni stat status info", "uni multicast statistics are not available"},
        {"show switch protocol_action cfm direction all mode 1 volt 0", "protocol cfm: action is not kept per VS VLAN"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.line);
        // The count must be the same after the command, so even a processor call that only reads
        // would fail the row.
        const uint64_t calls = npd_sim::total_calls();
        EXPECT_EQ(run(row.line), CMD_WARNING);
        EXPECT_NE(out().find(row.says), std::string::npos) << out();
        EXPECT_EQ(out().find("% Syntax"), std::string::npos) << out();  // not an input error
        EXPECT_EQ(npd_sim::total_calls(), calls);
    }
}

TEST_F(CliOutputTest, FailuresAreNotReportedAsDone) {
    npd_sim::fail_call("Npd_Api_Cputr_SendPkt", npd_sim::kErrInjected, true);
    EXPECT_EQ(run("test"), CMD_WARNING);
    // The phrase stops at the minus sign: a negative code has to be shown, but its value is left
    // open.
    EXPECT_NE(out().find("send test packet, ret = -"), std::string::npos) << out();
    npd_sim::clear_faults();
}

// A clock that moves a quarter second each time it is read (or stands still).
struct SteppingClock {
    static inline std::atomic<uint64_t> now{1000};
    static inline std::atomic<uint64_t> step{25};
    static int32_t rate() { return 100; }
    // Returns the time before the step is added. With step 25 two reads give 1000 and 1025, and at
    // 100 ticks a second four reads make a second.
    static uint64_t tick() { return now.fetch_add(step.load()); }
    static void sleep(uint32_t ticks) { now += ticks; }
    // Does not block: the clock jumps to the deadline and a timeout is returned at once.
    static int wait_until(pthread_cond_t *, pthread_mutex_t *, uint64_t deadline) {
        now.store(deadline);
        return ETIMEDOUT;
    }
    static constexpr bep_clock_ops ops = {rate, tick, sleep, wait_until};
};

// Collects each report from its prefix up to the next line end. If no line end follows, substr
// stops at the end of the text.
std::vector<std::string> progress_lines(const std::string &text) {
    std::vector<std::string> lines;
    for (size_t at = text.find("port vlan services: "); at != std::string::npos;
         at = text.find("port vlan services: ", at + 1))
        lines.push_back(text.substr(at, text.find("\r\n", at) - at));
    return lines;
}

TEST_F(CliOutputTest, LongTestCommandsReportProgress) {
    {
        // The inner block ends this capture before run() opens its own.
        ConsoleCapture console;
        ASSERT_EQ(switch_vro_vlan_service_init(), 0);
    }
    const char *line = "set olt_qinq volt 0 pon 2 tunnelID 5 vlan_translate count 48 old_mode increase old_start 100 "
                       "new_mode increase new_start 200 onu_type 1g1g";
    bep_clock_install(&SteppingClock::ops);
    SteppingClock::step = 0;  // within a second: no report
    ASSERT_EQ(run(line), CMD_SUCCESS) << out();
    EXPECT_TRUE(progress_lines(out()).empty()) << out();
    ASSERT_EQ(run("set olt_qinq test_finish"), CMD_SUCCESS);

    SteppingClock::step = 25;  // several seconds: a report each second
    ASSERT_EQ(run(line), CMD_SUCCESS) << out();
    // The stepping clock is taken out before the checks, so a failed ASSERT below cannot leave it
    // to later tests.
    bep_clock_install(nullptr);
    const std::vector<std::string> lines = progress_lines(out());
    ASSERT_GE(lines.size(), 3u) << out();
    unsigned last = 0;
    for (const std::string &l : lines) {
        unsigned done = 0, total = 0;
        ASSERT_EQ(std::sscanf(l.c_str(), "port vlan services: %u of %u", &done, &total), 2) << l;
        EXPECT_EQ(total, 48u);
        // Starting from 0, the first report must show at least 1 and later ones must grow: 12
        // followed by 12 would fail. The last report may stay below 48, so completion is checked
        // through the summary line.
        EXPECT_GT(done, last);
        EXPECT_LE(done, 48u);
        last = done;
    }
    EXPECT_NE(out().find("48 services added"), std::string::npos) << out();
}

}  // namespace
