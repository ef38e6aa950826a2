// Card start-up: the stage-1 sequence as the processor and the card see it,
// its failures, and stages 2 and 3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "bep_sim.h"
#include "card_sim.h"
#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "qmdrv_switch_result.h"
#include "service_requests.h"
#include "shell_sim.h"
#include "switch_common.h"
#include "vro_cpu.h"
#include "vro_port.h"
#include "vro_services.h"

namespace {

// One traced driver call: "name(arguments)" and its result.
struct Call {
    std::string name;
    std::string text; // name(arguments)
    uint32_t result = 0;
};

// Turns the trace back into calls. For "5 Npd_F(a=1) = 0x733" the name is "Npd_F", the text is
// "Npd_F(a=1)" and the result is 0x733.
std::vector<Call> traced_calls() {
    std::vector<Call> calls;
    for (const std::string &line : npd_sim::trace_lines()) {
        const size_t sp = line.find(' ');
        const size_t paren = line.find('(', sp);
        // Searched from the end, since the result closes the line and the arguments before it may
        // hold brackets of their own.
        const size_t eq = line.rfind(") = 0x");
        // Lines without all three marks are not calls with a result and are passed over, so the
        // list may be shorter than the trace.
        if (sp == std::string::npos || paren == std::string::npos || eq == std::string::npos)
            continue;
        Call c;
        c.name = line.substr(sp + 1, paren - sp - 1);
        c.text = line.substr(sp + 1, eq + 1 - sp - 1);
        // The mark ") = 0x" is six characters long, so the hexadecimal digits start at eq + 6.
        c.result = static_cast<uint32_t>(std::stoul(line.substr(eq + 6), nullptr, 16));
        calls.push_back(c);
    }
    return calls;
}

// The channel map in the order it must be programmed.
std::vector<std::pair<uint32_t, uint32_t>> expected_channel_map() {
    // Six types go to channel 0 first, then the ranges to channel 1. The ranges include both ends
    // and leave out the six, so no type comes twice: 6 + 92 gives 98 entries.
    std::vector<std::pair<uint32_t, uint32_t>> map;
    for (uint32_t t : {541u, 29u, 545u, 33u, 56u, 568u})
        map.emplace_back(t, 0);
    const std::pair<uint32_t, uint32_t> ranges[] = {{0, 28},    {30, 32},   {57, 58},   {193, 200}, {512, 540},
                                                    {542, 544}, {569, 570}, {706, 717}, {719, 722}};
    for (const auto &r : ranges)
        for (uint32_t t = r.first; t <= r.second; ++t)
            map.emplace_back(t, 1);
    return map;
}

class StartupTest : public ::testing::Test {
protected:
    // Processor and card start empty for each test. The trace must be on before the first library
    // call, because traced_calls() reads the sequence from it.
    void SetUp() override {
        npd_sim::reset();
        card_sim_reset();
        npd_sim::trace_to_ring(1u << 20);
    }
};

TEST_F(StartupTest, StageOneProgramsTheProcessorAndTheCard) {
    ConsoleCapture console;
    ASSERT_EQ(qmdrv_switch_init(0, 1), 0);
    // The text is taken and the output restored before the checks, so that messages of failed
    // expectations reach the real console and not the capture.
    const std::string out = console.text();
    console.restore();
    EXPECT_NE(out.find("Npd_Api_Common_InitAll:enNpdProductType = 10 \n"), std::string::npos) << out;

    // Initialisation record, byte for byte.
    uint8_t expected[56] = {};
    // Every byte not set here has to be 0, so a field that is newly filled in the record shows up
    // as a difference too.
    expected[0] = 10;
    expected[25] = 16;
    expected[26] = 128;
    expected[28] = 1;
    expected[32] = 1;
    expected[40] = 8;
    const npd_sim::State &st = npd_sim::state();
    ASSERT_TRUE(st.initialised);
    uint8_t got[56];
    // Copied as raw bytes, which makes the comparison independent of the names and types of the
    // record's fields.
    std::memcpy(got, &st.init_record, sizeof(got));
    EXPECT_EQ(std::vector<uint8_t>(got, got + 56), std::vector<uint8_t>(expected, expected + 56));

    // Error record: the five print functions, then a zero word, for unit 0.
    npd_err_record_t rec{};
    // Asserted, because the checks that follow would otherwise only look at the zeroed record from
    // the line above.
    ASSERT_NE(card_sim_err_record_copy(&rec), 0);
    EXPECT_EQ(card_sim_err_record_unit(), 0u);
    EXPECT_EQ(rec.print1, &switch_sdk_print1);
    EXPECT_EQ(rec.print2, &switch_sdk_print2);
    EXPECT_EQ(rec.print3, &switch_sdk_print3);
    EXPECT_EQ(rec.print4, &switch_sdk_print4);
    EXPECT_EQ(rec.print5, &switch_sdk_print5);
    EXPECT_EQ(rec.end, 0u);

    // Hooks.
    uint32_t r = 0;
    // The watchdog hook hands its argument back: 1234 in, 1234 out.
    ASSERT_TRUE(npd_sim::call_watchdog_hook(1234, &r));
    EXPECT_EQ(r, 1234u);
    // Set to a value the hook does not give, so that the 0 checked afterwards must have been
    // written by the call.
    r = 99;
    ASSERT_TRUE(npd_sim::call_protect_switch_hook(&r));
    EXPECT_EQ(r, 0u);

    // Channel map: every type once, in the stated order; others unmapped.
    const std::vector<Call> calls = traced_calls();
    std::vector<std::pair<uint32_t, uint32_t>> programmed;
    for (const Call &c : calls) {
        // The 9s are values that no correct call carries, and sscanf must fill all three fields
        // before a call is counted.
        unsigned ptype = 0, unit = 9, channel = 9;
        if (c.name == "Npd_Api_Cputr_SetToCpuChannelID" &&
            std::sscanf(c.text.c_str(), "Npd_Api_Cputr_SetToCpuChannelID(ptype=%u unit=%u channel=%u)", &ptype, &unit,
                        &channel) == 3) {
            EXPECT_EQ(unit, 0u);
            programmed.emplace_back(ptype, channel);
        }
    }
    // Comparing the lists whole checks the order, the channels, and that nothing is missing,
    // doubled or added.
    EXPECT_EQ(programmed, expected_channel_map());
    // The calls were checked above; this asks the processor for the result, at the ends of some
    // ranges and at 29, which sits between two channel 1 ranges but belongs to channel 0.
    for (uint32_t t : {29u, 540u, 722u, 0u})
        EXPECT_EQ(npd_sim::ptype_channel(t), t == 29 ? 0 : 1) << t;
    // Neighbours of the mapped types: 201 follows 200, 511 precedes 512, 546 follows 545, 718 is
    // the gap between 717 and 719, and 723 is past the end.
    for (uint32_t t : {201u, 511u, 546u, 718u, 723u})
        EXPECT_EQ(npd_sim::ptype_channel(t), -1) << t;

    // Both channel callbacks.
    for (uint32_t ch = 0; ch < 2; ++ch) {
        // Asserted before the pointer is used, since a channel that does not exist would end the
        // whole program.
        ASSERT_NE(npd_sim::channel(ch), nullptr);
        EXPECT_EQ(npd_sim::channel(ch)->notify, &switch_vro_rx_handler_by_channel) << ch;
    }

    // Default VS VLANs of volt 0, each referenced once, and the TPIDs.
    for (uint32_t vlan : {4089u, 4087u, 4091u}) {
        // In the trace further down the same three appear in hexadecimal: 4089 is 0xff9, 4087 is
        // 0xff7 and 4091 is 0xffb.
        EXPECT_NE(npd_sim::vsvlan(switch_vsvlan_index(0, vlan)), nullptr) << vlan;
        EXPECT_EQ(g_switch_vs_vlan[switch_vsvlan_index(0, vlan)], 1) << vlan;
    }
    for (uint32_t a = 0; a < 2; ++a)
        for (uint32_t b = 0; b < 2; ++b)
            EXPECT_EQ(st.default_tpid[a][b], 0x88A8u) << a << b;

    // Frame size of the PON ports only; both uplinks disabled.
    for (uint32_t p = 0; p < 16; ++p)
        EXPECT_EQ(npd_sim::port(p)->frame_max, 32700u) << p;
    // Ports outside 0 to 15 must keep another size, which shows that the loop over the PON ports
    // stops where it should.
    EXPECT_NE(npd_sim::port(16)->frame_max, 32700u);
    EXPECT_NE(npd_sim::port(200)->frame_max, 32700u);
    EXPECT_FALSE(npd_sim::port(48)->enable);
    EXPECT_FALSE(npd_sim::port(52)->enable);

    // Uplink link mode 0.
    ASSERT_TRUE(st.agg_set);
    // In this mode the group is marked as no trunk and all four member slots name the same port,
    // 52.
    EXPECT_EQ(st.agg_group.non_trunk, 1u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(st.agg_group.member[i].phy_port, 52u);

    // The steps of this area in their order.
    const std::vector<std::string> order = {
        "Npd_Api_Common_InitAll",
        "Npd_Api_Port_SetPortEnable(phy_port=48 enable=0)",
        "Npd_Api_Port_SetPortEnable(phy_port=52 enable=0)",
        "Npd_GLB_ClearWatchDogHook",
        "Npd_Api_Port_RegisterProtectSwitchHook",
        "Npd_Api_Cputr_SetToCpuChannelID(ptype=541 unit=0 channel=0)",
        "Npd_Api_Cputr_SetToCpuChannelID(ptype=722 unit=0 channel=1)",
        "Npd_Api_Cputr_PacketNotifyReg(channel=0",
        "Npd_Api_Cputr_PacketNotifyReg(channel=1",
        "Npd_Api_Vlan_AddVsVlan(vsvlan=0xff9)",
        "Npd_Api_Vlan_AddVsVlan(vsvlan=0xff7)",
        "Npd_Api_Vlan_AddVsVlan(vsvlan=0xffb)",
        "Npd_Api_Global_SetDefaultTpId(a=0 b=0 tpid=0x88a8)",
        "Npd_Api_Global_SetDefaultTpId(a=0 b=1 tpid=0x88a8)",
        "Npd_Api_Global_SetDefaultTpId(a=1 b=0 tpid=0x88a8)",
        "Npd_Api_Global_SetDefaultTpId(a=1 b=1 tpid=0x88a8)",
        "Npd_Api_Port_SetFrameMax(phy_port=0 size=32700)",
        "Npd_Api_Port_SetFrameMax(phy_port=15 size=32700)",
        "Npd_Api_Port_SetInnerAggGroup",
    };
    // The index of the last step found. Each search starts just after it, so other calls may lie
    // between two steps but no step may come before its predecessor.
    long last = -1;
    for (const std::string &step : order) {
        long pos = -1;
        // A step is compared as a prefix, so an entry may leave out the arguments that do not
        // matter, as the PacketNotifyReg entries do after the channel.
        for (size_t i = static_cast<size_t>(last + 1); i < calls.size(); ++i)
            if (calls[i].text.rfind(step, 0) == 0) {
                pos = static_cast<long>(i);
                break;
            }
        // A missing step leaves pos at -1 and fails here, but last keeps its value, so the
        // remaining steps are still checked from the same place.
        EXPECT_GT(pos, last) << step << " missing or out of order";
        if (pos > last)
            last = pos;
    }
    // Start-up must give back each lock it takes, or the next caller would wait for it.
    EXPECT_EQ(bep_sim::locks_held_by_caller(), 0u);
}

// A failure at each step of the sequence: steps 3, 5, 6, 8 and 9 stop it with
// their message and the driver's code; steps 4 and 7 report and the sequence
// goes on to its end, then answers -1.
struct StepFailure {
    const char *call;
    // The number of calls of that name that succeed first: 0 fails the first call, 1 the second.
    uint64_t skip;
    // A format without a conversion is allowed; the code passed with it is then ignored.
    const char *message; // printf format with the code
    // True when the sequence returns at this failure, false when it reports it and runs to its
    // end.
    bool stops;
};
// Found by the test framework by its name; without it a failing case would be shown as the bytes
// of the struct.
void PrintTo(const StepFailure &f, std::ostream *os) { *os << f.call << " after " << f.skip; }

class StartupStepFailure : public StartupTest, public ::testing::WithParamInterface<StepFailure> {};

TEST_P(StartupStepFailure, StopsWithItsMessageOrGoesOn) {
    const StepFailure &f = GetParam();
    const uint32_t code = 0x733;
    // The failure hits a single call. With a skip of 40 the 41st channel mapping fails and the
    // ones after it succeed again.
    npd_sim::fail_call(f.call, code, false, f.skip);
    ConsoleCapture console;
    // Called directly and not through qmdrv_switch_init, which answers -1 for a failed stage 1 and
    // so hides the driver's code that is checked below.
    const int32_t ret = qmdrv_switch_vro_init();
    const std::string out = console.text();
    console.restore();

    char message[160];
    // The code is printed in decimal, so 0x733 is looked for as 1843.
    std::snprintf(message, sizeof(message), f.message, static_cast<int>(code));
    EXPECT_NE(out.find(message), std::string::npos) << out;

    const std::vector<Call> calls = traced_calls();
    // Guards calls.back() below, which must not be used on an empty list.
    ASSERT_FALSE(calls.empty());
    if (f.stops) {
        EXPECT_EQ(ret, static_cast<int32_t>(code));
        // The failed call is the last thing the sequence did.
        EXPECT_EQ(calls.back().name, f.call);
        EXPECT_EQ(calls.back().result, code);
        // Neither a task nor the uplink group may exist yet, because both come after the steps
        // that can stop the sequence.
        EXPECT_TRUE(bep_sim::tasks().empty());
        EXPECT_FALSE(npd_sim::state().agg_set);
    } else {
        EXPECT_EQ(ret, SWITCH_E_FAIL);
        // The callback of channel 1 and the uplink group are set up after the failed step, so
        // finding them proves that the sequence went on.
        EXPECT_EQ(npd_sim::channel(1)->notify, &switch_vro_rx_handler_by_channel);
        EXPECT_TRUE(npd_sim::state().agg_set);
        // All 98 mappings are tried, the failed one included: one refused type does not cost the
        // others their channel.
        EXPECT_EQ(npd_sim::call_count("Npd_Api_Cputr_SetToCpuChannelID"), expected_channel_map().size());
    }
}

// PacketNotifyReg appears twice, with a skip of 0 and of 1, because each channel has its own
// message. The 40 for the channel map puts the failure well inside the 98 calls.
INSTANTIATE_TEST_SUITE_P(
    Steps, StartupStepFailure,
    ::testing::Values(
        StepFailure{"Npd_Api_Common_InitAll", 0, "Npd_Api_Common_InitAll failed, error code is %d \n", true},
        StepFailure{"Npd_Api_Port_SetPortEnable", 0, ", ret = %d\r\n", false},
        StepFailure{"Npd_GLB_ClearWatchDogHook", 0,
                    "qmdrv_switch_vro_init clear watch dog hook failed, error code is %d \n", true},
        StepFailure{"Npd_Api_Port_RegisterProtectSwitchHook", 0,
                    "switch_vro_port_protect_switch failed, error code is %d \n", true},
        StepFailure{"Npd_Api_Cputr_SetToCpuChannelID", 40, "vro set pkt to cpu channel id failed!", false},
        StepFailure{"Npd_Api_Cputr_PacketNotifyReg", 0,
                    "qmdrv_switch_vro_init set channel0 failed, error code is %d \n", true},
        StepFailure{"Npd_Api_Cputr_PacketNotifyReg", 1,
                    "qmdrv_switch_vro_init set channel1 failed, error code is %d \n", true}));

TEST_F(StartupTest, FailedServicesInitStopsBeforeTheAreaSetUps) {
    // The multicast tables are part of the services set-up.
    npd_sim::fail_call("Npd_Api_Flow_McFlowInit");
    ConsoleCapture console;
    EXPECT_EQ(qmdrv_switch_vro_init(), -1);
    // The pattern is tied to the end of the text, so nothing may be printed after the failure
    // message.
    EXPECT_TRUE(std::regex_search(console.text(),
                                  std::regex("\\[qmdrv_switch_vro_init [0-9]+\\] call qmdrv_switch_services_init "
                                             "failed\n$")))
        << console.text();
    console.restore();
    // Brackets the place of the services set-up: the default VS VLANs are there already, while the
    // frame sizes, the uplink group and the tasks have not been touched.
    EXPECT_NE(npd_sim::vsvlan(4089), nullptr); // step 10 ran
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Port_SetFrameMax"), 0u);
    EXPECT_FALSE(npd_sim::state().agg_set);
    EXPECT_TRUE(bep_sim::tasks().empty());
}

TEST_F(StartupTest, FailedInitAllGivesMinusOneThroughTheApiAndRegistersNothing) {
    npd_sim::fail_call("Npd_Api_Common_InitAll");
    ConsoleCapture console;
    EXPECT_EQ(qmdrv_switch_init(0, 1), -1);
    const std::string out = console.text();
    console.restore();
    // The caller gets -1, so the console is where the driver's code can be read: 2047, which is
    // 0x7FF, first from the sequence and then from the API function.
    EXPECT_TRUE(std::regex_search(out, std::regex("Npd_Api_Common_InitAll failed, error code is 2047 \n"
                                                  "qmdrv_switch_init[0-9]+, ret = 2047 \n$")))
        << out;
    EXPECT_EQ(npd_sim::channel(0)->notify, nullptr);
    EXPECT_EQ(npd_sim::channel(1)->notify, nullptr);
    EXPECT_EQ(npd_sim::state().watchdog_hook, nullptr);
    EXPECT_EQ(npd_sim::state().protect_switch_hook, nullptr);
    // The failed initialisation is the one call made, so nothing was attempted on a processor that
    // is not up.
    EXPECT_EQ(npd_sim::total_calls(), 1u);
}

// Registering commands needs no processor, which the zero calls at the end prove. A host may
// therefore run stage 2 first.
TEST_F(StartupTest, StageTwoRegistersTheCommandsEvenBeforeStageOne) {
    ConsoleCapture console;
    EXPECT_EQ(qmdrv_switch_init(0, 2), 0);
    EXPECT_TRUE(std::regex_search(console.text(), std::regex("second stage over!\n$"))) << console.text();
    console.restore();
    EXPECT_FALSE(shell_sim::installed(HOST_SHELL_NODE_SWITCH).empty());
    EXPECT_FALSE(shell_sim::installed(HOST_SHELL_NODE_FDB).empty());
    EXPECT_EQ(npd_sim::total_calls(), 0u);
}

// With the log hook and the console sink set, nothing of the library reaches
// standard output or standard error: the start-up lines, a wrapper's failure
// message and a provisioning's traces all go to the host's printers.
std::string g_sink_text;
// The hooks are plain function pointers and a lambda passed as one cannot capture, so the texts
// are gathered in globals. They keep growing for as long as the process runs.
std::string g_log_text;

TEST_F(StartupTest, WithBothHooksSetNothingReachesStandardOutputOrError) {
    // The two descriptors are captured one by one, so a failure tells which of them the stray text
    // came from.
    ConsoleCapture out(STDOUT_FILENO);
    ConsoleCapture err(STDERR_FILENO);
    ASSERT_EQ(qmdrv_switch_log_init([](const char *text) -> int32_t {
                  g_log_text += text;
                  return 0;
              }),
              QMDRV_OK);
    ASSERT_EQ(qmdrv_switch_console_init([](const char *text) -> int32_t {
                  g_sink_text += text;
                  return 0;
              }),
              QMDRV_OK);
    // The level and the debug switches are raised so that the traces really are produced; with
    // them off, empty outputs would prove little.
    ASSERT_EQ(qmdrv_switch_log_set_level(SWITCH_LOG_INFO), QMDRV_OK);
    switch_debug_control(SWITCH_DEBUG_PARAM | SWITCH_DEBUG_VLAN, 1);

    ASSERT_EQ(qmdrv_switch_init(0, 1), QMDRV_OK);
    ASSERT_EQ(qmdrv_switch_init(0, 2), QMDRV_OK);
    // Refused: PON port 0.
    svc_req::Request refused(2, {svc_req::translate(100, 200, {17})});
    // The refusal is wanted for its message: the wrapper's "ret =" line is looked for in the sink
    // below.
    EXPECT_EQ(qmdrv_switch_add_onu_vlan_service(0, 0, refused.get()), QMDRV_E_FAIL);
    // Working: a transparent tunnel, then its translation.
    switch_transparent_elem e = svc_req::elem(17, 100);
    ASSERT_EQ(qmdrv_switch_add_transparent_service(0, 1, 2, &e, 1, 0, 0), QMDRV_OK);
    svc_req::Request working(2, {svc_req::translate(100, 200, {17})});
    ASSERT_EQ(qmdrv_switch_add_onu_vlan_service(0, 1, working.get()), QMDRV_OK);
    qmdrv_switch_onu_vlan_service_log(working.get());
    // Called as the processor's driver would call it through the error record. The code comes out
    // padded to eight digits, 0x00002047, and in the log, not in the sink.
    switch_sdk_print1("npd.c", 7, 0x2047);

    const std::string stdout_text = out.text();
    const std::string stderr_text = err.text();
    out.restore();
    err.restore();
    EXPECT_EQ(stdout_text, "");
    EXPECT_EQ(stderr_text, "");
    // The empty outputs alone could also mean that nothing was printed, so each kind of text is
    // now looked for where it should have gone.
    EXPECT_NE(g_sink_text.find("Npd_Api_Common_InitAll:enNpdProductType = 10 \n"), std::string::npos) << g_sink_text;
    EXPECT_NE(g_sink_text.find("second stage over!\n"), std::string::npos) << g_sink_text;
    EXPECT_TRUE(
        std::regex_search(g_sink_text, std::regex("qmdrv_switch_add_onu_vlan_service[0-9]+, ret = -?[0-9]+ \n")))
        << g_sink_text;
    EXPECT_NE(g_sink_text.find("Params: "), std::string::npos) << g_sink_text;
    EXPECT_NE(g_log_text.find("onu_vlan_service->onu_id = 2"), std::string::npos) << g_log_text;
    EXPECT_NE(g_log_text.find("[Ret]:0x00002047"), std::string::npos) << g_log_text;
}

// Starts from a process in which no sink is set and g_sink_text is empty, as its first and last
// checks compare with exactly that.
TEST_F(StartupTest, ConsoleSinkRefusesNullAndKeepsTheSinkSet) {
    EXPECT_EQ(qmdrv_switch_console_init(nullptr), QMDRV_E_FAIL);
    EXPECT_EQ(g_func_switch_console, nullptr);
    auto sink = [](const char *text) -> int32_t {
        g_sink_text += text;
        return 0;
    };
    ASSERT_EQ(qmdrv_switch_console_init(sink), QMDRV_OK);
    // The refusal has to leave the earlier sink in place, so a mistaken call does not send the
    // console back to standard output.
    EXPECT_EQ(qmdrv_switch_console_init(nullptr), QMDRV_E_FAIL);
    EXPECT_NE(g_func_switch_console, nullptr);
    // A console text longer than any fixed buffer reaches the sink whole.
    const std::string longer(3000, 'x');
    ConsoleCapture out;
    // The sink must get 3001 characters, the 3000 and the newline, with nothing cut off and
    // nothing on standard output.
    switch_console("%s\n", longer.c_str());
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(g_sink_text, longer + "\n");
}

// Stage 3 and the two values given to switch_vro40735_init succeed without a trace: no text, no
// processor call, no command and no error record.
TEST_F(StartupTest, OtherStagesDoNothing) {
    ConsoleCapture console;
    EXPECT_EQ(qmdrv_switch_init(0, 3), 0);
    EXPECT_EQ(switch_vro40735_init(0, 0), 0);
    EXPECT_EQ(switch_vro40735_init(0, 0xFFFFFFFF), 0);
    EXPECT_EQ(console.text(), "");
    console.restore();
    EXPECT_EQ(npd_sim::total_calls(), 0u);
    EXPECT_TRUE(shell_sim::installed(HOST_SHELL_NODE_SWITCH).empty());
    EXPECT_EQ(card_sim_err_record(), nullptr);
}

TEST_F(StartupTest, DefaultVlansAndTpidsStopAtTheFirstFailure) {
    // Lets one call through and fails the second, which is the one for a=0 b=1.
    npd_sim::fail_call("Npd_Api_Global_SetDefaultTpId", npd_sim::kErrInjected, false, 1);
    ConsoleCapture console;
    EXPECT_EQ(switch_vro40735_add_volt_default_vlan_and_tpid(), -1);
    EXPECT_TRUE(std::regex_search(
        console.text(), std::regex("^switch_vro40735_add_volt_default_vlan_and_tpid:[0-9]+, ret = 2047\r\n$")))
        << console.text();
    console.restore();
    EXPECT_EQ(npd_sim::state().default_tpid[0][0], 0x88A8u);
    EXPECT_EQ(npd_sim::state().default_tpid[0][1], 0x8100u); // the failed one
    // Two calls, one good and one failed: the pairs with a=1 were not tried.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Global_SetDefaultTpId"), 2u);
    // Run again, the VS VLANs are not referenced a second time.
    EXPECT_EQ(switch_vro40735_add_volt_default_vlan_and_tpid(), 0);
    for (uint32_t vlan : {4089u, 4087u, 4091u})
        EXPECT_EQ(g_switch_vs_vlan[switch_vsvlan_index(0, vlan)], 1) << vlan;
    // Three after both runs, one for each default VLAN, so the second run asked the processor for
    // none of them again.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Vlan_AddVsVlan"), 3u);
}

TEST_F(StartupTest, DefaultVsVlanThatCannotBeCreatedStopsBeforeTheTpids) {
    // The VLANs are created in the order 4089, 4087, 4091. With one call let through, 4089 exists,
    // 4087 fails and 4091 is not reached.
    npd_sim::fail_call("Npd_Api_Vlan_AddVsVlan", npd_sim::kErrInjected, false, 1);
    ConsoleCapture console2;
    EXPECT_EQ(switch_vro40735_add_volt_default_vlan_and_tpid(), -1);
    EXPECT_TRUE(std::regex_search(console2.text(),
                                  std::regex("switch_vro40735_add_volt_default_vlan_and_tpid:[0-9]+, ret = -1\r\n$")))
        << console2.text();
    console2.restore();
    EXPECT_NE(npd_sim::vsvlan(4089), nullptr);
    EXPECT_EQ(npd_sim::vsvlan(4087), nullptr);
    EXPECT_EQ(npd_sim::vsvlan(4091), nullptr);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Global_SetDefaultTpId"), 0u);
    // Run again, it references each default VS VLAN once: 4089 is not taken twice.
    EXPECT_EQ(switch_vro40735_add_volt_default_vlan_and_tpid(), 0);
    // A 1 for 4087 also shows that its failed creation left no count behind; with one left over,
    // the second run would give 2.
    for (uint32_t vlan : {4089u, 4087u, 4091u})
        EXPECT_EQ(g_switch_vs_vlan[switch_vsvlan_index(0, vlan)], 1) << vlan;
}

// A stage 1 that failed is run again in full and completes the start-up; a
// second stage 1 after a complete one is refused (it would clear the VS VLAN
// counts and the service tables under objects in the processor) without a
// processor call.
TEST_F(StartupTest, FailedStageOneRunsAgainACompleteOneRefusesASecond) {
    // Five sizes are set and the sixth call, for port 5, fails. This is one of the late steps that
    // report and go on, so much of the card is already set up when the stage answers -1.
    npd_sim::fail_call("Npd_Api_Port_SetFrameMax", npd_sim::kErrInjected, false, 5);
    {
        ConsoleCapture console;
        EXPECT_EQ(qmdrv_switch_init(0, 1), -1);
    }
    EXPECT_TRUE(npd_sim::state().agg_set); // the steps that go on ran to the end
    // The second run meets everything the first one left, and must complete the ports without
    // counting VLANs or starting tasks twice.
    ASSERT_EQ(qmdrv_switch_init(0, 1), 0);
    for (uint32_t p = 0; p < 16; ++p)
        EXPECT_EQ(npd_sim::port(p)->frame_max, 32700u) << p;
    for (uint32_t vlan : {4089u, 4087u, 4091u})
        EXPECT_EQ(g_switch_vs_vlan[switch_vsvlan_index(0, vlan)], 1) << vlan;
    std::vector<std::string> names = bep_sim::task_names();
    // Sorting puts equal names side by side, which is what adjacent_find needs to notice a task
    // that was started twice.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a task was started twice";

    // Raises the count of 4089 from 1 to 2, so that a stage 1 which wrongly ran again would show
    // by setting it back.
    ASSERT_EQ(switch_vro_add_vsvlan(0, 4089), 0); // a service's reference
    const uint64_t calls = npd_sim::total_calls();
    ConsoleCapture console;
    EXPECT_EQ(qmdrv_switch_vro_init(), SWITCH_E_FAIL);
    EXPECT_TRUE(std::regex_search(console.text(),
                                  std::regex("\\[qmdrv_switch_vro_init [0-9]+\\] switch already started, stage 1 "
                                             "refused\r\n$")))
        << console.text();
    console.restore();
    // An unchanged call count and the 2 still in place show that the refusal came before any work
    // was done.
    EXPECT_EQ(npd_sim::total_calls(), calls);
    EXPECT_EQ(g_switch_vs_vlan[switch_vsvlan_index(0, 4089)], 2);
}

TEST_F(StartupTest, MaxFrameSizeNeedsThePortMapAndStopsAtTheFirstFailure) {
    {
        ConsoleCapture console;
        // Without a port map the function answers -4, a code of its own, and makes no processor
        // call, as it cannot tell which physical ports to set.
        EXPECT_EQ(switch_vro40735_set_port_max_mtu(), -4);
        EXPECT_TRUE(std::regex_match(console.text(),
                                     std::regex("\\[switch_vro40735_set_port_max_mtu [0-9]+\\] port map failed!\n")))
            << console.text();
    }
    EXPECT_EQ(npd_sim::total_calls(), 0u);

    // Both steps are needed: the map is filled first, then the lookup function that reads it is
    // registered.
    ASSERT_EQ(qmdrv_switch_vro_portmap_init(), 0);
    ASSERT_EQ(switch_register_log2phy_port(qmdrv_switch_vro_log2phy_port), 0);
    // Ports 0, 1 and 2 succeed and the fourth call, for port 3, fails.
    npd_sim::fail_call("Npd_Api_Port_SetFrameMax", npd_sim::kErrInjected, false, 3);
    ConsoleCapture console;
    EXPECT_EQ(switch_vro40735_set_port_max_mtu(), -1);
    EXPECT_TRUE(std::regex_match(console.text(), std::regex("switch_vro40735_set_port_max_mtu:[0-9]+, ret = 2047\r\n")))
        << console.text();
    console.restore();
    // Two truth values are compared, so both sides are covered: ports 0 to 2 must have the new
    // size and ports 3 to 15 must not.
    for (uint32_t p = 0; p < 16; ++p)
        EXPECT_EQ(npd_sim::port(p)->frame_max == 32700u, p < 3) << p;
    // Three good calls and the failed one; the ports after it were not tried.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Port_SetFrameMax"), 4u);
}

} // namespace
