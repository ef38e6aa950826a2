// Diagnostic commands of the areas, run through a shell session and checked
// against the simulated processor: aging, QoS settings, multicast hardware
// groups, refusal of bad words without any change, refusal of what the card
// does not do, and the progress of the long test commands.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "bep_clock.h"
#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "shell_sim.h"
#include "vro_cli.h"
#include "vro_cpu.h"
#include "vro_mc.h"
#include "vro_qos.h"
#include "vro_services.h"

namespace {

// Each test gets a fresh fixture, so it starts with reset simulators and an empty session. A test
// drives the library through run() or by calling a handler directly, then compares three things:
// the result code, the text from out(), and the state or call count kept by npd_sim. Library
// globals such as g_switch_hqos_model are read directly, because a setting can be held there
// instead of in the simulated processor.
class CliAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both simulators are reset before anything of the library is set up, so no faults, flows
        // or recorded state of the previous test reach this one.
        npd_sim::reset();
        shell_sim::reset();
        qmdrv_switch_vro_portmap_init();
        // The two translators must be registered before any command names a port: logical port 33
        // has to become processor port 52 for the port rate test to find its shaper.
        switch_register_log2phy_port(qmdrv_switch_vro_log2phy_port);
        switch_register_phy2log_port(qmdrv_switch_vro_phy2log_port);
        // A fatal assertion in SetUp makes gtest skip the test body, so a failed command
        // registration shows up once here and not as a row of unmatched commands.
        ASSERT_EQ(switch_cli_cmd_init(), 0);
    }
    // Runs a line; the console output of the library is kept out of the test log.
    int run(const std::string &line) {
        ConsoleCapture console;
        // The session gathers output until it is cleared. Clearing it first means that out()
        // afterwards holds the answer to this one line, which the tests comparing the whole text
        // depend on.
        session_.clear();
        return session_.run(line);
    }
    std::string out() const { return session_.output(); }
    // Taken before and after a command, the total shows whether the command reached the processor
    // at all. An equal count proves more than unchanged state, since a read or a rewrite of the
    // same value would also raise it.
    static uint64_t npd_calls() { return npd_sim::total_calls(); }
    // Compares all four values at once, so a shaper with the right rates but a wrong burst size
    // still fails.
    static bool shaper_is(const npd_shaper_t &s, uint32_t cir, uint32_t cbs, uint32_t pir, uint32_t pbs) {
        return s.cir == cir && s.cbs == cbs && s.pir == pir && s.pbs == pbs;
    }

    shell_sim::Session session_;
};

// A bad word gives "Input error!" and result 2, and the processor sees no call.
struct BadLine {
    const char *line;
};

TEST_F(CliAreaTest, BadWordsAreRefusedWithoutAnyCall) {
    // Most rows sit just past a limit or break one word: 3601 seconds, a 33-bit 0x100000000, queue
    // 8 in the top byte of a cos map, a group address of 11 digits, volt 8, VLAN 4096, PON 17,
    // flow 16384. Others carry stray letters in a number or an incomplete IP address. The rest of
    // each line is well formed, so the refusal comes from that one word.
    const BadLine cases[] = {
        {"set switch aging_time 3601"},
        {"set switch aging_time 12ab"},
        {"set switch schedule 0x1zz 0"},
        {"set switch schedule 0x100000000 0"},
        {"set switch cos_map 0x08000000 0"},
        {"set switch port_rate 300 port_tpye 1g egress 10 0"},
        {"set switch port_rate x port_tpye 1g egress 10 0"},
        {"set switch onu_q_rate downstream 17 1 0 100 0"},
        {"set switch queue_depth 1 0 x 2"},
        {"set switch multicast add hardware volt 0 vlan 100 group_mac 01005e01010"},
        {"set switch multicast add hardware volt 8 vlan 100 group_mac 01005e010101"},
        {"set switch multicast add hardware volt 0 vlan 4096 group_mac 01005e010101"},
        {"set switch multicast add hardware volt 0 vlan 100 group_mac 01005e010101 pon 17 tunnel 4095"},
        {"find mac 0011223344zz"},
        {"show stats_switch flow 16384 display"},
        {"set security ip_bind veip_index 0 1 1 1 10.0.0.300 24"},
        {"set security ip_bind veip_index 0 1 0 1 10.0.0.3 24"},
        {"set flow 16384 max_mac_num 10"},
        {"set switch flow_vlanopera_test flowid 16384 rm_rule 0 add_rule 0 incvlan 1 insvlan 1 outcvlan 1 "
         "outsvlan 1"},
        {"acl add ing 1 1 redir_port uni vlan_pri 0 int_pri 0 tos 0 assure_rate 0 peak_cell_rate 0 ovlan 5000"},
        {"acl add ing 1 1 redir_port uni vlan_pri 0 int_pri 0 tos 0 assure_rate 0 peak_cell_rate 0 sip 1.2.3"},
    };
    for (const auto &c : cases) {
        const uint64_t before = npd_calls();
        EXPECT_EQ(run(c.line), CMD_WARNING) << c.line;
        // the handler's answer, and the shell's reminder of the syntax
        EXPECT_EQ(out().rfind("Input error!\r\n% Syntax: ", 0), 0u) << c.line << out();
        // The count is compared per line, so a command that sent part of its settings before
        // reaching the bad word would be caught.
        EXPECT_EQ(npd_calls(), before) << c.line;
    }
}

// Handlers called with values outside their token's range (the shell would
// not match them) refuse them as well.
TEST_F(CliAreaTest, HandlersCheckRangesThemselves) {
    // Holds a handler and the words the shell would have cut out of the line for it, without the
    // fixed keywords.
    struct Direct {
        cmd_func_t func;
        std::vector<const char *> argv;
    };
    // The limits are approached one at a time: ONU 129, PON 0 or 17, shaper type 3, queue 8, and a
    // rate of 10000001, one above the 10000000 that the SQ shaper test sets with success. The last
    // row has the right values but one word too few, so it tests the argument count.
    const Direct cases[] = {
        {cl_set_onu_shaper_func, {"3", "129", "0", "100"}},
        {cl_set_onu_shaper_func, {"0", "5", "0", "100"}},
        {cl_set_onu_shaper_func, {"3", "5", "3", "100"}},
        {cl_set_onu_shaper_func, {"3", "5", "0", "10000001"}},
        {cl_set_sq_shaper_func, {"17", "5", "100"}},
        {cl_set_sq_shaper_func, {"3", "5", "0"}},
        {cl_set_onu_q_ratelimit_func, {"3", "5", "8", "100", "0"}},
        {cl_switch_set_hqosmode_fun, {"fast"}},
        {cl_switch_set_port_rate, {"33", "40g", "10", "0"}},
        {cl_set_queue_depth_func, {"1", "0", "2"}},
    };
    for (const auto &c : cases) {
        std::vector<const char *> argv = c.argv;
        // The list ends with a null pointer as the shell's own would, but the count passed below
        // comes from c.argv and leaves it out. A handler reading one word too far then meets a
        // null and not stray memory.
        argv.push_back(nullptr);
        session_.clear();
        const uint64_t before = npd_calls();
        EXPECT_EQ(c.func(nullptr, session_.vty(), static_cast<int>(c.argv.size()), argv.data()), CMD_WARNING)
            << c.argv[0];
        // The whole text is compared here. The syntax reminder is added by the shell, so a direct
        // call must give the handler's line alone.
        EXPECT_EQ(out(), "Input error!\r\n");
        EXPECT_EQ(npd_calls(), before);
    }
    // Checked after the loop for the row with "fast": an unknown mode name must not have switched
    // the model.
    EXPECT_EQ(g_switch_hqos_model[0], SWITCH_HQOS_MODEL_ADVANCED);
}

TEST_F(CliAreaTest, AgingTimeSetAndShow) {
    ASSERT_EQ(run("set switch aging_time 300"), CMD_SUCCESS);
    // A nonzero time does two things in the processor: it stores the seconds and turns aging on.
    // The enable flag is checked separately because 0 uses it to turn aging off further down.
    EXPECT_EQ(npd_sim::state().age_enable, 1u);
    EXPECT_EQ(npd_sim::state().age_seconds, 300u);
    // The session and the console both show the time, not an address.
    std::string console;
    {
        // run() throws the console text away, so this test makes its own capture and calls the
        // session directly. It must therefore also clear the session itself, and copy the text out
        // while the capture still exists.
        ConsoleCapture capture;
        session_.clear();
        ASSERT_EQ(session_.run("show switch aging_time"), CMD_SUCCESS);
        console = capture.text();
    }
    EXPECT_EQ(out(), "aging time = 300 seconds\r\n\r\n");
    // The console line and the session line are worded differently and are matched exactly, so
    // printing a pointer in place of the value would fail in either place.
    EXPECT_EQ(console, "time = 300\r\n");
    ASSERT_EQ(run("set switch aging_time 0"), CMD_SUCCESS);
    EXPECT_EQ(npd_sim::state().age_enable, 0u);
    ASSERT_EQ(run("show switch aging_time"), CMD_SUCCESS);
    // A time of 0 is not shown as a bare number: the text also says that aging is off.
    EXPECT_NE(out().find("aging time = 0 seconds (aging off)"), std::string::npos) << out();
}

TEST_F(CliAreaTest, HqosModeSetAndShow) {
    // The mode is switched both ways, so the test does not pass merely because the mode asked for
    // was already the one in force.
    ASSERT_EQ(run("set switch hqos_mode normal"), CMD_SUCCESS);
    EXPECT_EQ(g_switch_hqos_model[0], SWITCH_HQOS_MODEL_NORMAL);
    ASSERT_EQ(run("show switch hqos_mode"), CMD_SUCCESS);
    EXPECT_EQ(out(), "HQoS MODE: normal\r\n\r\n");
    ASSERT_EQ(run("set switch hqos_mode advanced"), CMD_SUCCESS);
    EXPECT_EQ(g_switch_hqos_model[0], SWITCH_HQOS_MODEL_ADVANCED);
    ASSERT_EQ(run("show switch hqos_mode"), CMD_SUCCESS);
    EXPECT_EQ(out(), "HQoS MODE: advanced\r\n\r\n");
}

TEST_F(CliAreaTest, ScheduleWeightsPackedByQueue) {
    // qweight8_5 holds queues 7-4, qweight4_1 queues 3-0, the highest queue first.
    ASSERT_EQ(run("set switch schedule 0 0x00010101"), CMD_SUCCESS);
    // The processor gets shares that add up to 100, not the raw weights. Three queues of weight 1
    // would each get 100 / 3 = 33, which makes 99, and the remaining 1 goes to queue 2, the last
    // one with a weight.
    const std::array<uint8_t, 8> hw = {33, 33, 34, 0, 0, 0, 0, 0};
    EXPECT_EQ(npd_sim::qos().weight, hw);
    ASSERT_EQ(run("show switch schedule"), CMD_SUCCESS);
    // The display gives the weights as they were entered, queue 0 first, and not the 33, 33, 34
    // written to the processor. The two words are then repeated in the form the set command takes.
    EXPECT_NE(out().find("1 1 1 0 0 0 0 0"), std::string::npos) << out();
    EXPECT_NE(out().find("qweight8_5 = 0x00000000, qweight4_1 = 0x00010101"), std::string::npos) << out();

    // The top byte of the first word is queue 7. Its weight of 5 is the only one, so its share is
    // the full 100: only the proportion between weights counts.
    ASSERT_EQ(run("set switch schedule 0x05000000 0"), CMD_SUCCESS);
    const std::array<uint8_t, 8> last = {0, 0, 0, 0, 0, 0, 0, 100};
    EXPECT_EQ(npd_sim::qos().weight, last);
}

TEST_F(CliAreaTest, CosMapSetAndShow) {
    ASSERT_EQ(run("set switch cos_map 0x00010203 0x04050607"), CMD_SUCCESS);
    auto it = npd_sim::qos().queue_map.find(1);
    ASSERT_NE(it, npd_sim::qos().queue_map.end());
    // Bytes run from the highest class down, as with the weights. The top byte of the first word,
    // 0x00, is class 7 and gives queue 0; the lowest byte of the second, 0x07, is class 0 and
    // gives queue 7. The reversed order shows that the bytes are not simply copied through.
    const std::array<uint8_t, 8> map = {7, 6, 5, 4, 3, 2, 1, 0};
    EXPECT_EQ(it->second, map);
    ASSERT_EQ(run("show switch cos_map"), CMD_SUCCESS);
    EXPECT_NE(out().find("7 6 5 4 3 2 1 0"), std::string::npos) << out();
    EXPECT_NE(out().find("cosmap7_4 = 0x00010203, cosmap3_0 = 0x04050607"), std::string::npos) << out();
}

TEST_F(CliAreaTest, PortRateSetShowAndClear) {
    // The last word is the burst, and 0 leaves its choice to the library.
    ASSERT_EQ(run("set switch port_rate 33 port_tpye 10g egress 10000 0"), CMD_SUCCESS);
    const npd_sim::Port *p = npd_sim::port(52);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->shaper_set);
    // The chosen burst follows from the rate as rate / 16 + 2048: 10000 / 16 = 625, and 625 + 2048
    // = 2673. The same sum gives 3298 for 20000 and 627048 for 10000000 in the shaper tests below.
    EXPECT_TRUE(shaper_is(p->shaper, 10000, 2673, 10000, 2673));
    ASSERT_EQ(run("show switch port_rate 33 port_tpye 10g egress"), CMD_SUCCESS);
    EXPECT_NE(out().find("rate = 10000, burst = 2673"), std::string::npos) << out();
    // A rate of 0 removes the shaper, even though a burst of 500 is given with it.
    ASSERT_EQ(run("set switch port_rate 33 port_tpye 10g egress 0 500"), CMD_SUCCESS);
    EXPECT_FALSE(npd_sim::port(52)->shaper_set);
    // An unmapped port is refused by the library and reported.
    ASSERT_EQ(run("set switch port_rate 20 port_tpye 1g egress 100 0"), CMD_WARNING);
    EXPECT_NE(out().find("failed"), std::string::npos) << out();
}

TEST_F(CliAreaTest, OnuShaperMapsAndShapesTheGroupQueue) {
    ASSERT_EQ(run("set onu shaper 3 5 0 20000"), CMD_SUCCESS);
    // PON 3, ONU 5 (internal 4), advanced model: GQID = SQID = 2 * 128 + 3.
    const auto &q = npd_sim::qos();
    // The count is asserted before at() is used, since at() throws on a missing key and would hide
    // which queue number was wrong.
    ASSERT_EQ(q.onu_shaper.count(259), 1u);
    EXPECT_TRUE(shaper_is(q.onu_shaper.at(259).shaper, 20000, 3298, 20000, 3298));
    // Setting the shaper also builds the path for the queue: group queue 259 is tied to physical
    // port 2, which is PON 3 counted from 0, and subscriber queue 259 to the group queue of the
    // same number.
    EXPECT_EQ(q.onu_map.at(259), 2u);
    EXPECT_EQ(q.subscriber_map.at(259), 259u);
    ASSERT_EQ(run("show onu shaper 3 5"), CMD_SUCCESS);
    EXPECT_NE(out().find("gqid 259 -> sqid 259, physical port 2"), std::string::npos) << out();
}

TEST_F(CliAreaTest, SqShaperAndQueueRate) {
    ASSERT_EQ(run("set sq shaper 1 1 10000000"), CMD_SUCCESS);
    // ONU 1 is internal number 128: SQID 127.
    const auto &q = npd_sim::qos();
    // PON 1 adds 0 * 128, and internal number 128 adds 127, so this is the highest queue of the
    // first PON. ONU 1 tests the wrap: the others map to their number less one.
    ASSERT_EQ(q.subscriber_shaper.count(127), 1u);
    EXPECT_EQ(q.subscriber_shaper.at(127).shaper.pir, 10000000u);
    EXPECT_EQ(q.subscriber_shaper.at(127).shaper.pbs, 627048u);
    ASSERT_EQ(run("show sq shaper 1 1"), CMD_SUCCESS);
    EXPECT_NE(out().find("sqid 127"), std::string::npos) << out();

    ASSERT_EQ(run("set switch onu_q_rate downstream 1 1 3 5000 0"), CMD_SUCCESS);
    // Queue shapers are keyed by subscriber queue and queue number packed together, with the low
    // three bits for the queue: 127 * 8 + 3 = 1019.
    ASSERT_EQ(q.sq_queue_shaper.count(127u << 3 | 3u), 1u);
    EXPECT_EQ(q.sq_queue_shaper.at(127u << 3 | 3u).pir, 5000u);
    ASSERT_EQ(run("set switch onu_q_rate downstream 1 1 3 0 0"), CMD_SUCCESS);
    // A rate of 0 must delete the entry. A shaper left behind with rate 0 would still be counted
    // here.
    EXPECT_EQ(q.sq_queue_shaper.count(127u << 3 | 3u), 0u);
}

TEST_F(CliAreaTest, QueueDepth) {
    ASSERT_EQ(run("set switch queue_depth 2 1 100 0x200"), CMD_SUCCESS);
    // The first two words of the command form the key. The two depths that follow are written to
    // all eight entries, and the second is given in hexadecimal: 0x200 is 512.
    const auto &d = npd_sim::qos().queue_depth.at({2u, 1u});
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(d.single_depth[i], 100u);
        EXPECT_EQ(d.both_depth[i], 512u);
    }
    // The fault is set after a good write, so the test can tell a failed command from one that
    // never worked: the error must be reported and the earlier depth of 100 must still be there.
    npd_sim::fail_call("Npd_Api_Qos_SetQueueInitDepth");
    EXPECT_EQ(run("set switch queue_depth 2 1 5 5"), CMD_WARNING);
    EXPECT_NE(out().find("set queue depth failed, ret = -1"), std::string::npos) << out();
    EXPECT_EQ(npd_sim::qos().queue_depth.at({2u, 1u}).single_depth[0], 100u);
}

TEST_F(CliAreaTest, MulticastHardwareGroupAndMember) {
    const uint8_t mac[6] = {0x01, 0x00, 0x5e, 0x01, 0x01, 0x01};
    // Groups are keyed by volt and VLAN in one number, the VLAN in the low 12 bits. Volt 0 with
    // VLAN 100 gives 100; volt 1 would give 4196.
    const uint32_t vsvlan = (0u << 12) | 100u;
    {
        ConsoleCapture console;
        ASSERT_EQ(switch_vro40735_multicast_group_init(), 0); // the PON ports' multicast flows
    }
    ASSERT_EQ(run("set switch multicast add hardware volt 0 vlan 100 group_mac 01005e010101"), CMD_SUCCESS) << out();
    ASSERT_NE(npd_sim::mc_group(vsvlan, mac), nullptr);
    // Without the pon and tunnel words the command creates an empty group. The member is added by
    // a second command.
    EXPECT_TRUE(npd_sim::mc_group(vsvlan, mac)->members.empty());

    // The address is written with dashes this time and must lead to the same group, or the member
    // count below would stay 0.
    ASSERT_EQ(run("set switch multicast add hardware volt 0 vlan 100 group_mac 01-00-5e-01-01-01 pon 3 tunnel 4095"),
              CMD_SUCCESS)
        << out();
    ASSERT_EQ(npd_sim::mc_group(vsvlan, mac)->members.size(), 1u);
    EXPECT_EQ(npd_sim::mc_group(vsvlan, mac)->members[0], 16370u); // multicast flow of PON 3

    ASSERT_EQ(run("set switch multicast delete hardware volt 0 vlan 100 group_mac 01005e010101 pon 3 tunnel 4095"),
              CMD_SUCCESS)
        << out();
    // Deleting with pon and tunnel takes out the member but keeps the group, even when it was the
    // last member. Only the form without those words removes the group itself.
    EXPECT_TRUE(npd_sim::mc_group(vsvlan, mac)->members.empty());
    ASSERT_EQ(run("set switch multicast delete hardware volt 0 vlan 100 group_mac 01005e010101"), CMD_SUCCESS) << out();
    EXPECT_EQ(npd_sim::mc_group(vsvlan, mac), nullptr);
}

// A display the card cannot give says so and answers a warning, not success.
TEST_F(CliAreaTest, StatisticsWithoutADriverCallAreNotAvailable) {
    for (const char *line :
         {"show stats_switch vlan 0 100 display", "show stats_switch uni display", "show stats_switch nni display"}) {
        const uint64_t before = npd_calls();
        EXPECT_EQ(run(line), CMD_WARNING) << line;
        EXPECT_NE(out().find("counters are not available"), std::string::npos) << line;
        EXPECT_EQ(npd_calls(), before);
    }
    // The port counters command is run in a session opened in another shell node, so this one does
    // not use the fixture's session_.
    shell_sim::Session port_stats(HOST_SHELL_NODE_PORT_STATS);
    EXPECT_EQ(port_stats.run("show stats_switch portno 33 flag 0"), CMD_WARNING);
    EXPECT_NE(port_stats.output().find("port counters are not available"), std::string::npos);
}

// The CPU path's counters are the library's own: the frames it dropped, by reason.
TEST_F(CliAreaTest, CpuPathDropsDisplayAndClear) {
    // Two reasons get different counts, 3 and 1, so that a display mixing up its rows would not
    // match. The reason never counted must still be listed with 0.
    for (uint32_t i = 0; i < 3; ++i)
        switch_cpu_count_drop(SWITCH_CPU_DROP_STALE);
    switch_cpu_count_drop(SWITCH_CPU_DROP_NO_FLOW);
    const uint64_t before = npd_calls();
    ASSERT_EQ(run("show stats_switch cputr display"), CMD_SUCCESS) << out();
    EXPECT_NE(out().find("cpu path frames dropped:\r\n  stale          = 3\r\n  no flow        = 1\r\n"),
              std::string::npos)
        << out();
    EXPECT_NE(out().find("  send rule      = 0\r\n"), std::string::npos) << out();
    ASSERT_EQ(run("show stats_switch cputr clear"), CMD_SUCCESS) << out();
    EXPECT_NE(out().find("  stale          = 3\r\n"), std::string::npos) << out(); // shown, then cleared
    EXPECT_NE(out().find("counters cleared"), std::string::npos) << out();
    // Every reason is checked, not just the two that were raised, and a failure prints the name of
    // the reason.
    for (uint32_t r = 0; r < SWITCH_CPU_DROP_NUM; ++r)
        EXPECT_EQ(switch_cpu_drop_count(r), 0u) << switch_cpu_drop_name(r);
    // Neither showing nor clearing may reach the processor.
    EXPECT_EQ(npd_calls(), before);
}

TEST_F(CliAreaTest, FlowCountersDisplayAndClear) {
    npd_flow_record_t record{};
    record.valid = 1;
    // The flow has to exist before the simulator can be given counters for it.
    ASSERT_EQ(Npd_Api_Flow_AddFlow(100, &record), 0u);
    // The fourth counter is larger than 32 bits hold. 0x100000004 must print as 4294967300; cut to
    // 32 bits it would print as 4.
    const uint64_t counters[8] = {1, 2, 3, 0x100000004ull, 5, 6, 7, 8};
    ASSERT_EQ(npd_sim::set_flow_counters(100, counters), 0u);
    ASSERT_EQ(run("show stats_switch flow 100 display"), CMD_SUCCESS) << out();
    EXPECT_NE(out().find("down frames dropped    = 4294967300"), std::string::npos) << out();
    ASSERT_EQ(run("show stats_switch flow 100 clear"), CMD_SUCCESS) << out();
    EXPECT_EQ(npd_sim::flow(100)->counter[3], 0u);
}

TEST_F(CliAreaTest, TemperatureAndPacketLimit) {
    npd_sim::set_temperature(61);
    ASSERT_EQ(run("show switch temperature"), CMD_SUCCESS);
    EXPECT_NE(out().find("switch temperature: 61"), std::string::npos) << out();

    ASSERT_EQ(run("set switch packet_limit 33 broadcast 1000"), CMD_SUCCESS) << out();
    // API packet type 0 is the processor's unknown-packet class 2.
    EXPECT_TRUE(npd_sim::car().unknown_enable.at(2));
    EXPECT_EQ(npd_sim::car().unknown_rate.at(2), 1000u);
    ASSERT_EQ(run("show switch packet_limit 33 broadcast"), CMD_SUCCESS);
    EXPECT_NE(out().find("broadcast packet limit: 1000 pps"), std::string::npos) << out();
    ASSERT_EQ(run("set switch packet_limit 33 all disable"), CMD_SUCCESS);
    // The word "all" covers classes 0 to 2, including those that were never enabled. at() also
    // fails the test if a class has no entry.
    for (uint32_t cls = 0; cls < 3; ++cls)
        EXPECT_FALSE(npd_sim::car().unknown_enable.at(cls)) << cls;
}

TEST_F(CliAreaTest, CpuPacketDumpFilters) {
    ASSERT_EQ(run("set cpu_packet rx vlan 100 ptype 56 count 5"), CMD_SUCCESS) << out();
    EXPECT_EQ(g_switch_rx_print_debug.vlan, 100u);
    EXPECT_EQ(g_switch_rx_print_debug.ptype, 56u);
    EXPECT_EQ(g_switch_rx_print_debug.count, 5u);
    // Naming a VLAN makes the filter selective, so the flag for all frames stays 0.
    EXPECT_EQ(g_switch_rx_print_debug.all, 0u);
    ASSERT_EQ(run("set cpu_packet tx all ethtype 2054 count 3"), CMD_SUCCESS) << out();
    EXPECT_EQ(g_switch_tx_print_debug.all, 1u);
    // The transmit filter keeps the ethtype in the same field that holds the packet type on the
    // receive side. 2054 is 0x0806, the ethertype of ARP.
    EXPECT_EQ(g_switch_tx_print_debug.ptype, 2054u);
    EXPECT_EQ(g_switch_tx_print_debug.vlan, 65535u);
    // Without words the filter is switched off.
    ASSERT_EQ(run("set cpu_packet rx"), CMD_SUCCESS) << out();
    EXPECT_EQ(g_switch_rx_print_debug.count, 0u);
    EXPECT_EQ(g_switch_rx_print_debug.vlan, 0u);
    // A word out of place changes nothing.
    const char *argv[] = {"vlan", nullptr};
    session_.clear();
    EXPECT_EQ(cl_cpu_packet_tx_stat_func(nullptr, session_.vty(), 1, argv), CMD_WARNING);
    EXPECT_EQ(out(), "Input error!\r\n");
    // "vlan" without its number is refused, and the transmit filter set earlier must survive: the
    // words have to be checked before the filter is overwritten.
    EXPECT_EQ(g_switch_tx_print_debug.all, 1u);
}

TEST_F(CliAreaTest, OltQinqTestServicesRecordedAndRemoved) {
    {
        ConsoleCapture console;
        // The service tables are set up by a direct call, wrapped in a capture because it does not
        // go through run().
        ASSERT_EQ(switch_vro_vlan_service_init(), 0);
    }
    ASSERT_EQ(run("set olt_qinq volt 1 pon 2 tunnelID 5 vlan_translate count 3 old_mode increase old_start 100 "
                  "new_mode decrease new_start 200 onu_type 1g10g"),
              CMD_SUCCESS)
        << out();
    EXPECT_NE(out().find("3 services added"), std::string::npos) << out();
    // PON ports count from 1 in commands and from 0 in the table. The reference stays bound to the
    // library's entry, so the later checks see each change.
    const switch_port_resource &r = g_switch_port_resource[1];
    EXPECT_EQ(r.valid, 1u);
    // The old VLAN goes up and the new one down with each service: 100 to 200, 101 to 199, 102 to
    // 198.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.service[i].used, 1u);
        EXPECT_EQ(r.service[i].volt_id, 1u);
        EXPECT_EQ(r.service[i].in_cvlan.vid, 100 + i);
        EXPECT_EQ(r.service[i].out_cvlan.vid, 200 - i);
    }
    EXPECT_EQ(r.service[3].used, 0u);
    ASSERT_EQ(run("show bind_ponqinq 2"), CMD_SUCCESS);
    EXPECT_NE(out().find("up pir = 0 \r\nup cir = 0 \r\nup cbs = 0 \r\nup ebs = 0 \r\n"), std::string::npos) << out();
    EXPECT_NE(out().find("in_c[0x8100 255 102] in_s[0x8100 255 65535] out_c[0x8100 255 198]"), std::string::npos)
        << out();

    // A stacking whose inner VLANs would run below 1 stops there.
    ASSERT_EQ(run("set olt_qinq volt 1 pon 2 tunnelID 5 vlan_stacking count 5 old_mode increase old_start 300 "
                  "new_inner_mode decrease new_inner_start 2 new_outer_mode repeat new_outer_start 1000 "
                  "onu_type 1g1g"),
              CMD_SUCCESS)
        << out();
    // The inner VLAN starts at 2 and decreases: 2, then 1, then 0, which is not usable. Two of the
    // five services are therefore added, and the command still succeeds but says where it stopped.
    // They take slots 3 and 4 after the three translations, which leaves slot 5 free.
    EXPECT_NE(out().find("vlan out of range after 2 services"), std::string::npos) << out();
    EXPECT_EQ(r.service[4].used, 1u);
    EXPECT_EQ(r.service[4].out_svlan.vid, 1000u);
    EXPECT_EQ(r.service[5].used, 0u);

    ASSERT_EQ(run("set olt_qinq test_finish"), CMD_SUCCESS) << out();
    EXPECT_NE(out().find("port services of 1 ports removed"), std::string::npos) << out();
    EXPECT_EQ(r.valid, 0u);
    EXPECT_EQ(r.service[0].used, 0u);
    // Finishing a second time is not an error: it finds nothing to remove and reports 0 ports.
    ASSERT_EQ(run("set olt_qinq test_finish"), CMD_SUCCESS);
    EXPECT_NE(out().find("port services of 0 ports removed"), std::string::npos) << out();
}

TEST_F(CliAreaTest, OnuServiceCommandsSayWhatTheyDid) {
    {
        ConsoleCapture console;
        ASSERT_EQ(switch_vro_vlan_service_init(), 0);
    }
    // Deleting where nothing was recorded succeeds, but the text must say so and not claim a
    // removal.
    ASSERT_EQ(run("switch del vlanservice 1 2"), CMD_SUCCESS) << out();
    EXPECT_NE(out().find("pon 1 onu 2 has no ONU VLAN services"), std::string::npos) << out();

    ASSERT_EQ(run("switch test vlanservice 1 2 17 100 200"), CMD_SUCCESS) << out();
    EXPECT_NE(out().find("pon 1 onu 2 tunnel 17: C-VLAN 100 translated to 200"), std::string::npos) << out();
    // ONU 2 is internal number 1, and both PON and ONU count from 0 in the table, so PON 1 with
    // ONU 2 lands on the first entry.
    const vlan_transparent &e = g_switch_onu_vlan_transparent[0][0].entry[0];
    ASSERT_EQ(e.used, 1u);
    EXPECT_EQ(npd_sim::flow(e.flowid)->up_rule.vlan1, 200u);
    // The translation has to change two things together: the flow's upstream rule writes VLAN 200,
    // and the flow joins VLAN 200 of volt 0. The rule alone would put frames into a VLAN of which
    // the flow is no member.
    EXPECT_EQ(npd_sim::vsvlan(200)->members.count(e.flowid), 1u);

    ASSERT_EQ(run("switch test onuqinq 0 1 2 2 17 100 100 3 300 0"), CMD_SUCCESS) << out();
    EXPECT_NE(out().find("ONU VLAN service added, 2 services recorded"), std::string::npos) << out();
    // The second service uses the same tunnel, so the existing flow joins VLAN 300 as well and no
    // new flow is expected.
    EXPECT_EQ(npd_sim::vsvlan(300)->members.count(e.flowid), 1u);

    ASSERT_EQ(run("set tls vlan 0 1 3 1"), CMD_SUCCESS) << out();
    EXPECT_NE(out().find("onu 3 has no transparent flows"), std::string::npos) << out();

    ASSERT_EQ(run("switch del vlanservice 1 2"), CMD_SUCCESS) << out();
    EXPECT_NE(out().find("pon 1 onu 2: 2 ONU VLAN services removed"), std::string::npos) << out();
    // Removal takes the upstream rule away, and the flow is then found in VLAN 100.
    EXPECT_EQ(npd_sim::flow(e.flowid)->up_rule.add_rule, 0u);
    EXPECT_EQ(npd_sim::vsvlan(100)->members.count(e.flowid), 1u);

    const uint64_t calls = npd_calls();
    EXPECT_EQ(run("set switch packet_limit 5 broadcast 1000"), CMD_WARNING);
    EXPECT_NE(out().find("port 5 has no packet limit: only port 33 has one"), std::string::npos) << out();
    EXPECT_EQ(npd_calls(), calls);
}

TEST_F(CliAreaTest, TestCommandsRefusePortsAndOnusOutOfRange) {
    // The shell matches PON ports 1-16 only; the handler checks by itself.
    // The test's own message, and the command fails (nothing was built).
    const char *argv[] = {"0", "17", "1", "1", "1", "100", "200", "2", "0", "0", nullptr};
    EXPECT_EQ(cl_switch_test_onuqinq(nullptr, session_.vty(), 10, argv), CMD_WARNING);
    EXPECT_EQ(out(), "para no error ,port_no = 17 \r\n");
    // ONU 200 does get through the shell's matching, so here the handler's own check answers even
    // for a typed line. The exact comparison also shows that no syntax reminder follows this kind
    // of refusal.
    EXPECT_EQ(run("switch test vlanservice 1 200 1 100 200"), CMD_WARNING);
    EXPECT_EQ(out(), "para no error ,onu_id = 200 \r\n");
    EXPECT_EQ(npd_sim::flow_count(), 0u);
}

// ------------------------------------------------------------ truth in output

// What the card does not do is refused visibly: a warning, nothing sent to the processor.
TEST_F(CliAreaTest, WhatTheCardDoesNotDoIsRefused) {
    // Each row pairs a command with the text that must explain the refusal. The trace in the loop
    // names the row, since all of them share the same checks.
    const struct {
        const char *line;
        const char *says;
    } table[] = {
        {"set softvlan type arp rate 1 2", "softvlan arp rate: not supported on this card, nothing set"},
        {"switch vlan tpid 1 2", "outer tag tpid 0x88a8: not supported on this card, nothing set"},
        {"show stats_switch uni display", "uni counters are not available"},
        {"show mc uni stat status info", "uni multicast statistics are not available"},
        {"show switch protocol_action cfm direction all mode 1 volt 0", "protocol cfm: action is not kept per VS VLAN"},
        {"set cpu_packet tx vlan 5 ptype 3", "the transmit dump filters by ethtype; ptype is for received packets"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.line);
        const uint64_t calls = npd_sim::total_calls();
        EXPECT_EQ(run(row.line), CMD_WARNING);
        EXPECT_NE(out().find(row.says), std::string::npos) << out();
        EXPECT_EQ(out().find("% Syntax"), std::string::npos) << out(); // not an input error
        EXPECT_EQ(npd_sim::total_calls(), calls);
    }
}

TEST_F(CliAreaTest, FailuresAreNotReportedAsDone) {
    // The fault stays in force through the test and is cleared at its end, so each attempt to send
    // fails however often the command tries.
    npd_sim::fail_call("Npd_Api_Cputr_SendPkt", npd_sim::kErrInjected, true);
    EXPECT_EQ(run("test"), CMD_WARNING);
    EXPECT_NE(out().find("send test packet failed, ret = -"), std::string::npos) << out();
    // The wording for success has a comma right after "packet", while the failure text has
    // "failed" there, so this search cannot match the failure line.
    EXPECT_EQ(out().find("send test packet, ret"), std::string::npos) << out();
    npd_sim::clear_faults();
}

// A clock that moves a quarter second each time it is read (or stands still).
struct SteppingClock {
    static inline std::atomic<uint64_t> now{1000};
    static inline std::atomic<uint64_t> step{25};
    // At 100 ticks a second, a step of 25 is a quarter second, so four readings make up one
    // second.
    static int32_t rate() { return 100; }
    // Returns the time before the step and then advances it, so the first reading after a change
    // of step is still the old time.
    static uint64_t tick() { return now.fetch_add(step.load()); }
    static void sleep(uint32_t ticks) { now += ticks; }
    // Jumps straight to the deadline and reports a timeout without blocking, so code that waits on
    // this clock finishes at once.
    static int wait_until(pthread_cond_t *, pthread_mutex_t *, uint64_t deadline) {
        now.store(deadline);
        return ETIMEDOUT;
    }
    static constexpr bep_clock_ops ops = {rate, tick, sleep, wait_until};
};

// Cuts each report out of the session text, from its opening words up to the line end. Searching
// on from one character past the last match keeps the loop from finding the same report again.
std::vector<std::string> progress_lines(const std::string &text) {
    std::vector<std::string> lines;
    for (size_t at = text.find("port vlan services: "); at != std::string::npos;
         at = text.find("port vlan services: ", at + 1))
        lines.push_back(text.substr(at, text.find("\r\n", at) - at));
    return lines;
}

TEST_F(CliAreaTest, LongTestCommandsReportProgress) {
    {
        ConsoleCapture console;
        ASSERT_EQ(switch_vro_vlan_service_init(), 0);
    }
    const char *line = "set olt_qinq volt 0 pon 2 tunnelID 5 vlan_translate count 48 old_mode increase old_start 100 "
                       "new_mode increase new_start 200 onu_type 1g1g";
    bep_clock_install(&SteppingClock::ops);
    // With a step of 0 the clock stands still however often it is read, so the same work must pass
    // without a report.
    SteppingClock::step = 0; // within a second: no report
    ASSERT_EQ(run(line), CMD_SUCCESS) << out();
    EXPECT_TRUE(progress_lines(out()).empty()) << out();
    // The first 48 services are removed so that the second run starts from an empty port and does
    // the same work again.
    ASSERT_EQ(run("set olt_qinq test_finish"), CMD_SUCCESS);

    SteppingClock::step = 25; // several seconds: a report each second
    ASSERT_EQ(run(line), CMD_SUCCESS) << out();
    // The stepping clock is taken out before the reports are judged, because a failed assertion
    // there would leave the test early and carry the clock into later tests.
    bep_clock_install(nullptr);
    const std::vector<std::string> lines = progress_lines(out());
    ASSERT_GE(lines.size(), 3u) << out();
    unsigned last = 0;
    for (const std::string &l : lines) {
        unsigned done = 0, total = 0;
        ASSERT_EQ(std::sscanf(l.c_str(), "port vlan services: %u of %u", &done, &total), 2) << l;
        EXPECT_EQ(total, 48u);
        // Each report must be further on than the one before, so a repeated or frozen count fails.
        // last starts at 0, so the first report must already show work done.
        EXPECT_GT(done, last);
        EXPECT_LE(done, 48u);
        last = done;
    }
    EXPECT_NE(out().find("48 services added"), std::string::npos) << out();
}

} // namespace

namespace {

// ------------------------------------------------- displays of one thing

// The statistics registration of a group is read in the group's own volt:
// the same VLAN and address in another volt is another group.
TEST_F(CliAreaTest, MulticastStatisticsShowReadsItsVolt) {
    const uint8_t mac[6] = {0x01, 0x00, 0x5e, 0x01, 0x02, 0x03};
    {
        ConsoleCapture console;
        ASSERT_EQ(switch_vro_vlan_service_init(), 0);
        ASSERT_EQ(switch_vro40735_multicast_group_init(), 0);
        // The same address and VLAN are set up in volts 3 and 2, but statistics are registered for
        // volt 3 alone. A display that ignored the volt would give the same answer for both.
        ASSERT_EQ(qmdrv_switch_add_port_into_multicast_group(3, 4, 4095, mac, 100), 0);
        ASSERT_EQ(qmdrv_switch_add_port_into_multicast_group(2, 4, 4095, mac, 100), 0);
        ASSERT_EQ(qmdrv_switch_multicast_set_stat_on_mcast_enable(3, 100, 33, 0, mac, 1), 0);
    }
    ASSERT_EQ(run("show mc stat 3 100 33 0 01005e010203"), CMD_SUCCESS) << out();
    EXPECT_NE(out().find("multicast statistics: registered"), std::string::npos) << out();
    ASSERT_EQ(run("show mc stat 2 100 33 0 01005e010203"), CMD_SUCCESS) << out();
    EXPECT_NE(out().find("multicast statistics: not registered"), std::string::npos) << out();
    // A volt without the group: not found, and said so.
    ASSERT_EQ(run("show mc stat 4 100 33 0 01005e010203"), CMD_WARNING) << out();
    EXPECT_NE(out().find("get multicast statistics failed"), std::string::npos) << out();
}

// The downstream rule shown is the one of the flow named.
TEST_F(CliAreaTest, DownstreamVlanInfoIsTheNamedFlows) {
    npd_flow_record_t rec{};
    rec.valid = 1;
    ASSERT_EQ(Npd_Api_Flow_AddFlow(7, &rec), 0u);
    ASSERT_EQ(Npd_Api_Flow_AddFlow(8, &rec), 0u);
    // Flow 7 has a value in each field while flow 8 has just the removal set, so anything of flow
    // 7 left over in the second display would show as a number where 0 belongs.
    npd_vlan_oper_t seven{1, 2, 300, 400}, eight{1, 0, 0, 0};
    ASSERT_EQ(Npd_Api_Flow_SetDnVlanOperRule(7, &seven), 0u);
    ASSERT_EQ(Npd_Api_Flow_SetDnVlanOperRule(8, &eight), 0u);
    ASSERT_EQ(run("show vlan dn_vlan_info flow 7"), CMD_SUCCESS) << out();
    EXPECT_NE(out().find("flow 7 dn rule: rm 1 add 2 vlan1 300 vlan2 400"), std::string::npos) << out();
    ASSERT_EQ(run("show vlan dn_vlan_info flow 8"), CMD_SUCCESS) << out();
    EXPECT_NE(out().find("flow 8 dn rule: rm 1 add 0 vlan1 0 vlan2 0"), std::string::npos) << out();
    npd_sim::fail_call("Npd_Api_Flow_GetDnVlanOperRule");
    EXPECT_EQ(run("show vlan dn_vlan_info flow 7"), CMD_WARNING);
    EXPECT_NE(out().find("flow 7: no downstream rule (ret = 0x7ff)"), std::string::npos) << out();
    // After a failed read the error line must stand alone: a rule line printed as well would show
    // values that were never read.
    EXPECT_EQ(out().find("dn rule:"), std::string::npos) << out();
}

// A port the library cannot read the rate of is reported as a failure, not
// as a rate of 0; a port beyond the map is refused before the library.
TEST_F(CliAreaTest, PortRateShowOfABadPortFails) {
    EXPECT_EQ(run("show switch port_rate 20 port_tpye 1g egress"), CMD_WARNING);
    EXPECT_NE(out().find("get port rate failed, ret = -"), std::string::npos) << out();
    // The rate line must be missing altogether, since a reader could take "rate = 0" for a port
    // without a limit.
    EXPECT_EQ(out().find("egress rate ="), std::string::npos) << out();
    // The count is taken only now, because the command for port 20 may have made calls of its own.
    // Port 257 must add none.
    const uint64_t calls = npd_calls();
    EXPECT_EQ(run("show switch port_rate 257 port_tpye 1g egress"), CMD_WARNING);
    EXPECT_NE(out().find("Input error"), std::string::npos) << out();
    EXPECT_EQ(npd_calls(), calls);
}

// The weights the processor would not give are not shown as zeros.
TEST_F(CliAreaTest, ScheduleShowFailsWithTheWeightRead) {
    npd_sim::fail_call("Npd_Api_Qos_GetQueueWeight");
    EXPECT_EQ(run("show switch schedule"), CMD_WARNING);
    EXPECT_NE(out().find("get schedule failed, ret = -1"), std::string::npos) << out();
    // Even the table's heading must not appear, so the weights have to be read before any of the
    // display is printed.
    EXPECT_EQ(out().find("SCHEDULE WEIGHT"), std::string::npos) << out();
    npd_sim::clear_faults();
}

} // namespace
