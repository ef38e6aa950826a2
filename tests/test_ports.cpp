// Port control (uplink enable, unknown-packet suppression, temperature, chip
// information) and uplink link modes (link decisions, aggregation, NNI link
// mode and port capability), observed on the simulated processor.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_port.h"

namespace {

// Traced driver calls as "name(arguments)", out-pointers shown as "ptr",
// leaving out the calls of the names given.
std::vector<std::string> calls(const std::vector<std::string> &ignore = {}) {
    std::vector<std::string> out;
    for (const std::string &line : npd_sim::trace_lines()) {
        // A trace line holds a prefix, a space, the call and then its result. The last ") = 0x" is
        // taken as the end of the call, so the text kept stops at the closing parenthesis and the
        // result code never reaches a comparison.
        const size_t sp = line.find(' ');
        const size_t eq = line.rfind(") = 0x");
        // Lines without both marks are not call records and would give meaningless positions for
        // the cut below.
        if (sp == std::string::npos || eq == std::string::npos)
            continue;
        // Six or more hex digits count as a pointer, because addresses differ from run to run;
        // shorter hex values stay visible. The regex is static so that it is built once, not per
        // line.
        static const std::regex pointer("=0x[0-9a-f]{6,}");
        // The length eq + 1 - sp - 1 keeps the closing parenthesis. For "X f(a=1) = 0x0", sp is 1
        // and eq is 7, so six characters are taken: "f(a=1)".
        std::string text = std::regex_replace(line.substr(sp + 1, eq + 1 - sp - 1), pointer, "=ptr");
        bool skip = false;
        // rfind with position 0 is a starts-with test. The added "(" makes the whole name count,
        // so ignoring Npd_Api_Car_SetUnKnownPktCar would not also drop
        // Npd_Api_Car_SetUnKnownPktCarEnable.
        for (const std::string &name : ignore)
            skip |= text.rfind(name + "(", 0) == 0;
        if (!skip)
            out.push_back(text);
    }
    return out;
}

// Raw memory of the record, padding included. Two records compare equal only if their unused bytes
// agree too, so an expected record has to be zeroed before it is filled, as agg() does.
std::vector<uint8_t> bytes(const npd_agg_group_t &g) {
    const auto *p = reinterpret_cast<const uint8_t *>(&g);
    return std::vector<uint8_t>(p, p + sizeof(g));
}

// The aggregation record as it must reach the processor.
npd_agg_group_t agg(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t non_trunk) {
    // Cleared with memset rather than field by field, since bytes() also compares padding and the
    // fields not set here.
    npd_agg_group_t g;
    std::memset(&g, 0, sizeof(g));
    // The member count is 4 even when a single uplink carries the traffic; in that case the caller
    // passes port 52 four times instead of lowering the count.
    g.member_num = 4;
    g.non_trunk = non_trunk;
    const uint32_t ports[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i) {
        g.member[i].phy_port = ports[i];
        g.member_en[i] = 1;
    }
    return g;
}

// Single-uplink form: non_trunk is 1 and port 52 fills the four member places. The members stay 52
// even when 48 is the uplink that is still up; the port given to Npd_Api_Port_SetSwitchMode tells
// those two situations apart.
const std::string kAggSingle =
    "Npd_Api_Port_SetInnerAggGroup(group={num=4 non_trunk=1 members=52,52,52,52 en=1,1,1,1})";
// Both uplinks up: non_trunk is 0 and the member order is 52, 53, 48, 49. The order is part of the
// expectation, as calls() compares text and the record is also compared byte for byte.
const std::string kAggBoth = "Npd_Api_Port_SetInnerAggGroup(group={num=4 non_trunk=0 members=52,53,48,49 en=1,1,1,1})";

// Tests built on this fixture count on a fresh start: no port conversion registered, port mode 0,
// NNI port mode 4 and a call counter at zero. A test that needs conversions calls
// register_port_map() itself.
class PortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        npd_sim::reset();
        // calls() reads recorded trace lines, so tracing has to be on before the test body makes
        // its first driver call.
        npd_sim::trace_to_ring();
    }
    // Port conversions as start-up registers them.
    static void register_port_map() {
        // An ASSERT in a helper leaves only the helper. If registration fails the test is marked
        // failed but its body goes on, so later errors in the same test may just follow from this
        // one.
        ASSERT_EQ(qmdrv_switch_vro_portmap_init(), 0);
        ASSERT_EQ(switch_register_log2phy_port(qmdrv_switch_vro_log2phy_port), 0);
        ASSERT_EQ(switch_register_phy2log_port(qmdrv_switch_vro_phy2log_port), 0);
    }
    static void set_uplinks(bool enable) {
        // The starting state is written through the driver itself, not through the function under
        // test, so a mistake in that function cannot hide in the preparation.
        ASSERT_EQ(Npd_Api_Port_SetPortEnable(48, enable ? 1 : 0), 0u);
        ASSERT_EQ(Npd_Api_Port_SetPortEnable(52, enable ? 1 : 0), 0u);
        // Drops the two preparing calls from what calls() returns. The counters are separate and
        // keep them: npd_sim::total_calls() still reads 2 afterwards.
        npd_sim::trace_clear();
    }
};

// ------------------------------------------------------------ uplink enable

struct EnableCase {
    // Logical port number; 33 is the uplink, which stands for physical ports 48 and 52. It is 32
    // bits wide here and narrowed at the call.
    uint32_t port;
    // Raw request value. Only exactly 1 enables; 0, 2 and 0xFFFFFFFF disable.
    uint32_t enable;
    bool calls;    // the processor is asked
    bool expected; // state of both uplinks afterwards (when asked)
};
void PrintTo(const EnableCase &c, std::ostream *os) { *os << "port " << c.port << " enable " << c.enable; }

class PortEnableTest : public PortsTest, public ::testing::WithParamInterface<EnableCase> {};

// No conversion is registered for these cases: setting the uplink works without the port map,
// unlike reading it back in GetPortEnable.
TEST_P(PortEnableTest, OnlyTheUplinkAndOnlyValueOneEnables) {
    const EnableCase &c = GetParam();
    // The uplinks start in the opposite state, so a call that did nothing could not pass. For port
    // 33 with enable 2 they start enabled, and both must be written with 0.
    set_uplinks(!c.expected);
    EXPECT_EQ(switch_vro40735_set_port_enable(0, static_cast<uint16_t>(c.port), c.enable), 0);
    if (!c.calls) {
        EXPECT_EQ(npd_sim::total_calls(), 2u); // the two of set_uplinks
        // A port that is not the uplink is accepted with result 0 but changes nothing: port 5 with
        // enable 1 starts from disabled uplinks and leaves them disabled.
        EXPECT_EQ(npd_sim::port(48)->enable, !c.expected);
        return;
    }
    const std::string v = c.expected ? "1" : "0";
    // Port 48 is written before 52. PortEnableStopsAtTheFirstFailedUplink depends on this order
    // when it lets the first write pass and fails the second.
    EXPECT_EQ(calls(), (std::vector<std::string>{"Npd_Api_Port_SetPortEnable(phy_port=48 enable=" + v + ")",
                                                 "Npd_Api_Port_SetPortEnable(phy_port=52 enable=" + v + ")"}));
    EXPECT_EQ(npd_sim::port(48)->enable, c.expected);
    EXPECT_EQ(npd_sim::port(52)->enable, c.expected);
}

// The neighbour 34, an ordinary port 5 and port 0 show that 33 alone is treated as the uplink; the
// values around 1 show that enable is not a plain non-zero test.
INSTANTIATE_TEST_SUITE_P(Values, PortEnableTest,
                         ::testing::Values(EnableCase{33, 1, true, true}, EnableCase{33, 0, true, false},
                                           EnableCase{33, 2, true, false}, EnableCase{33, 0xFFFFFFFF, true, false},
                                           EnableCase{5, 1, false, true}, EnableCase{34, 0, false, false},
                                           EnableCase{0, 1, false, true}));

TEST_F(PortsTest, PortEnableThroughTheApiUsesTheLow16BitsOfThePort) {
    set_uplinks(false);
    // 0x10021 is 0x10000 + 33. Cut to 16 bits it becomes 33, so the request reaches the uplinks
    // although the full number is no valid port.
    EXPECT_EQ(qmdrv_switch_set_port_enable(0, 0x10021, 1), 0);
    EXPECT_TRUE(npd_sim::port(48)->enable);
    EXPECT_TRUE(npd_sim::port(52)->enable);
}

TEST_F(PortsTest, PortEnableStopsAtTheFirstFailedUplink) {
    set_uplinks(false);
    // The last argument lets one call through before the failure, so port 48 succeeds and port 52
    // is refused. The code 0x733 is the 1843 that the console line shows in decimal.
    npd_sim::fail_call("Npd_Api_Port_SetPortEnable", 0x733, false, 1);
    ConsoleCapture console;
    EXPECT_EQ(switch_vro40735_set_port_enable(0, 33, 1), -1);
    EXPECT_TRUE(std::regex_match(console.text(), std::regex("switch_vro40735_set_port_enable:[0-9]+, ret = 1843\r\n")))
        << console.text();
    console.restore();
    // The first write is not undone when the second fails: after result -1 the two uplinks differ,
    // 48 enabled and 52 still disabled.
    EXPECT_TRUE(npd_sim::port(48)->enable);
    EXPECT_FALSE(npd_sim::port(52)->enable);
}

TEST_F(PortsTest, PortEnableParameterTrace) {
    // The debug flags are a global that outlives the test, so the earlier value is kept and put
    // back below.
    const uint32_t saved = g_switch_debug_flags;
    ConsoleCapture console;
    g_switch_debug_flags = SWITCH_DEBUG_ERROR | SWITCH_DEBUG_PARAM;
    // Enable 2 is printed as 0, which shows that the value is reduced to 0 or 1 before the trace.
    // Port 5 is no uplink, so the trace also comes ahead of the decision to do nothing.
    EXPECT_EQ(switch_vro40735_set_port_enable(0, 5, 2), 0);
    EXPECT_TRUE(std::regex_match(
        console.text(), std::regex("Params: switch_vro40735_set_port_enable line,[0-9]+\r\nport = 5, enable = 0\r\n")))
        << console.text();
    console.clear();
    // With the task flag added, one more line appears in front of the parameter lines. regex_match
    // has to cover the whole text, so additional output would fail the check.
    g_switch_debug_flags = SWITCH_DEBUG_ERROR | SWITCH_DEBUG_PARAM | SWITCH_DEBUG_TASK;
    EXPECT_EQ(switch_vro40735_set_port_enable(0, 5, 1), 0);
    EXPECT_TRUE(std::regex_match(console.text(), std::regex("Task: !!!NOTE!!! No taskName systemc function\r\n"
                                                            "Params: switch_vro40735_set_port_enable line,[0-9]+\r\n"
                                                            "port = 5, enable = 1\r\n")))
        << console.text();
    console.clear();
    g_switch_debug_flags = saved;
    // The saved flags are active again here, and without the parameter flag the same call prints
    // nothing.
    EXPECT_EQ(switch_vro40735_set_port_enable(0, 5, 1), 0);
    EXPECT_EQ(console.text(), "");
}

TEST_F(PortsTest, GetPortEnable) {
    // 7 is a marker no successful read gives; finding it later proves that a refused or failed
    // read did not write the output.
    uint32_t out = 7;
    {
        ConsoleCapture console;
        EXPECT_EQ(switch_vro40735_get_port_enable(0, 33, &out), -4); // no conversion registered
        EXPECT_TRUE(std::regex_match(console.text(),
                                     std::regex("\\[switch_vro40735_get_port_enable [0-9]+\\] port map failed\n")))
            << console.text();
    }
    EXPECT_EQ(out, 7u);
    register_port_map();
    // The map is registered now, yet logical port 17 has no physical counterpart, so the result is
    // the same -4 as without a map.
    EXPECT_EQ(switch_vro40735_get_port_enable(0, 17, &out), -4); // unmapped
    EXPECT_EQ(switch_vro40735_get_port_enable(0, 33, nullptr), -4);
    // The refusals above, for a missing map, an unmapped port and a null output, come before the
    // processor is asked.
    EXPECT_EQ(npd_sim::total_calls(), 0u);

    set_uplinks(true);
    EXPECT_EQ(switch_vro40735_get_port_enable(0, 33, &out), 0);
    EXPECT_EQ(out, 1u);
    // Reading the uplink asks port 52 alone, although setting it writes 48 and 52. When the two
    // differ, the answer is the state of 52.
    EXPECT_EQ(calls(), (std::vector<std::string>{"Npd_Api_Port_GetPortEnable(phy_port=52 enable=ptr)"}));
    // Logical port 4 maps to physical port 3, so the state is prepared on 3 and read back through
    // 4. The output must go from 1 to 0, which proves the second read wrote it.
    ASSERT_EQ(Npd_Api_Port_SetPortEnable(3, 0), 0u);
    EXPECT_EQ(switch_vro40735_get_port_enable(0, 4, &out), 0);
    EXPECT_EQ(out, 0u);

    npd_sim::fail_call("Npd_Api_Port_GetPortEnable", 0x733);
    out = 7;
    ConsoleCapture console;
    // The error line names the physical port 52, not the 33 the caller passed, and the output
    // keeps its marker.
    EXPECT_EQ(switch_vro40735_get_port_enable(0, 33, &out), -1);
    EXPECT_TRUE(
        std::regex_match(console.text(), std::regex("switch_vro40735_get_port_enable:[0-9]+ 52, ret = 1843\r\n")))
        << console.text();
    EXPECT_EQ(out, 7u);
}

// ------------------------------------------------------ unknown-packet limits

struct SuppressCase {
    uint16_t port;
    // Types 0, 1 and 2 select processor classes 2, 1 and 0, that is 2 minus the type. Other types
    // are refused on the uplink.
    uint32_t packet_type;
    uint32_t enable;
    // The type is judged only for port 33. Port 34 with type 3 gives 0, while port 33 with type 3
    // gives -4.
    int32_t result;
    // Expected driver calls in order: enable first, then the rate. A request that disables sends
    // no rate.
    std::vector<std::string> calls;
};
void PrintTo(const SuppressCase &c, std::ostream *os) {
    *os << "port " << c.port << " type " << c.packet_type << " enable " << c.enable;
}

class PktSuppressSetTest : public PortsTest, public ::testing::WithParamInterface<SuppressCase> {};

TEST_P(PktSuppressSetTest, ProgramsTheClassOfThePacketType) {
    const SuppressCase &c = GetParam();
    // The rate is 500 in each case, including the disabling ones, so a missing rate call there is
    // due to the enable value and not to a missing rate.
    switch_pktsuppress_t req{c.enable, 500};
    EXPECT_EQ(switch_vro40735_set_port_pktsuppress(0, c.port, c.packet_type, &req), c.result);
    EXPECT_EQ(calls(), c.calls);
}

// Enable 2 is sent as 0 here as well, the same exact-1 rule as for the port enable. 0xFFFFFFFF as
// type covers a value that would turn negative if it were treated as signed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PktSuppressSetTest,
    ::testing::Values(SuppressCase{33,
                                   0,
                                   1,
                                   0,
                                   {"Npd_Api_Car_SetUnKnownPktCarEnable(class=2 enable=1)",
                                    "Npd_Api_Car_SetUnKnownPktCar(class=2 rate=500)"}},
                      SuppressCase{33,
                                   1,
                                   1,
                                   0,
                                   {"Npd_Api_Car_SetUnKnownPktCarEnable(class=1 enable=1)",
                                    "Npd_Api_Car_SetUnKnownPktCar(class=1 rate=500)"}},
                      SuppressCase{33,
                                   2,
                                   1,
                                   0,
                                   {"Npd_Api_Car_SetUnKnownPktCarEnable(class=0 enable=1)",
                                    "Npd_Api_Car_SetUnKnownPktCar(class=0 rate=500)"}},
                      SuppressCase{33, 0, 0, 0, {"Npd_Api_Car_SetUnKnownPktCarEnable(class=2 enable=0)"}},
                      SuppressCase{33, 1, 2, 0, {"Npd_Api_Car_SetUnKnownPktCarEnable(class=1 enable=0)"}},
                      SuppressCase{33, 3, 1, -4, {}}, SuppressCase{33, 0xFFFFFFFF, 1, -4, {}},
                      SuppressCase{1, 0, 1, 0, {}}, SuppressCase{34, 3, 1, 0, {}}));

TEST_F(PortsTest, PktSuppressFailures) {
    switch_pktsuppress_t req{1, 800};
    // A first successful request gives class 2 the rate 800, so the checks below can tell an old
    // rate from the refused 900.
    ASSERT_EQ(switch_vro40735_set_port_pktsuppress(0, 33, 0, &req), 0);

    // A refused rate leaves the class enabled with its previous rate.
    npd_sim::fail_call("Npd_Api_Car_SetUnKnownPktCar", 0x733);
    req.pps = 900;
    {
        ConsoleCapture console;
        EXPECT_EQ(switch_vro40735_set_port_pktsuppress(0, 33, 0, &req), -1);
        EXPECT_TRUE(
            std::regex_match(console.text(), std::regex("switch_vro40735_set_port_pktsuppress:[0-9]+, ret = 1843\r\n")))
            << console.text();
    }
    EXPECT_TRUE(npd_sim::car().unknown_enable.at(2));
    EXPECT_EQ(npd_sim::car().unknown_rate.at(2), 800u);

    npd_sim::fail_call("Npd_Api_Car_SetUnKnownPktCarEnable", 0x733);
    // Now the first of the two calls fails. The class stays enabled, which shows that a refused
    // disable is reported and not taken as done.
    req.enable = 0;
    EXPECT_EQ(switch_vro40735_set_port_pktsuppress(0, 33, 0, &req), -1);
    EXPECT_TRUE(npd_sim::car().unknown_enable.at(2));
    EXPECT_EQ(switch_vro40735_set_port_pktsuppress(0, 33, 0, nullptr), -4);
}

TEST_F(PortsTest, PktSuppressTypeErrorIsPrintedWithTheParamFlag) {
    switch_pktsuppress_t req{1, 10};
    ConsoleCapture console;
    EXPECT_EQ(switch_vro40735_set_port_pktsuppress(0, 33, 3, &req), -4);
    // Without the parameter flag a wrong type is visible only in the result. The capture is not
    // cleared afterwards, so the full match below also confirms that this first call added no
    // text.
    EXPECT_EQ(console.text(), "");
    const uint32_t saved = g_switch_debug_flags;
    // The flag is added to those already set, and the old value is restored before the checks so
    // that a failing check cannot leave it on.
    g_switch_debug_flags |= SWITCH_DEBUG_PARAM;
    EXPECT_EQ(switch_vro40735_set_port_pktsuppress(0, 33, 3, &req), -4);
    g_switch_debug_flags = saved;
    // The parameter lines come before the type error, so the rejected value appears in both. The
    // parameter lines end in \r\n and the error line in \n alone; the pattern keeps the two apart.
    EXPECT_TRUE(
        std::regex_match(console.text(), std::regex("Params: switch_vro40735_set_port_pktsuppress line,[0-9]+\r\n"
                                                    "port = 33, packet_type = 3, enable = 1, pps = 10\r\n"
                                                    "\\[switch_vro40735_set_port_pktsuppress [0-9]+\\] Input error for "
                                                    "packet_type:3\n")))
        << console.text();
}

TEST_F(PortsTest, GetPktSuppress) {
    switch_pktsuppress_t out{7, 7};
    // Reading needs the port conversion even for the uplink, while the setter in the tests above
    // works without it.
    EXPECT_EQ(switch_vro40735_get_port_pktsuppress(0, 33, 0, &out), -4); // no conversion registered
    register_port_map();

    // Another port: enable 0 without asking the processor.
    EXPECT_EQ(switch_vro40735_get_port_pktsuppress(0, 1, 0, &out), 0);
    EXPECT_EQ(out.enable, 0u);
    // Only enable is written for another port; pps keeps its 7. A caller has to look at enable
    // before using the rate.
    EXPECT_EQ(out.pps, 7u);
    EXPECT_EQ(switch_vro40735_get_port_pktsuppress(0, 33, 3, &out), -4);
    EXPECT_EQ(switch_vro40735_get_port_pktsuppress(0, 33, 0, nullptr), -4);
    EXPECT_EQ(npd_sim::total_calls(), 0u);

    // Off: enable and rate 0.
    out = {7, 7};
    EXPECT_EQ(switch_vro40735_get_port_pktsuppress(0, 33, 1, &out), 0);
    EXPECT_EQ(out.enable, 0u);
    EXPECT_EQ(out.pps, 0u);

    // On: the class of the type and its rate.
    switch_pktsuppress_t req{1, 1234};
    ASSERT_EQ(switch_vro40735_set_port_pktsuppress(0, 33, 2, &req), 0);
    // Leaves just the two reads in the trace, without the enable and rate calls of the
    // preparation.
    npd_sim::trace_clear();
    EXPECT_EQ(switch_vro40735_get_port_pktsuppress(0, 33, 2, &out), 0);
    EXPECT_EQ(out.enable, 1u);
    EXPECT_EQ(out.pps, 1234u);
    EXPECT_EQ(calls(), (std::vector<std::string>{"Npd_Api_Car_GetUnKnownPktCarEnable(class=0 enable=ptr)",
                                                 "Npd_Api_Car_GetUnKnownPktCar(class=0 rate=ptr)"}));

    // In the second round the enable read succeeds and the rate read fails, yet enable still shows
    // 7. The output is therefore filled only after both reads have succeeded, and a caller never
    // sees a half-filled result.
    for (const char *fn : {"Npd_Api_Car_GetUnKnownPktCarEnable", "Npd_Api_Car_GetUnKnownPktCar"}) {
        npd_sim::fail_call(fn, 0x733);
        out = {7, 7};
        EXPECT_EQ(switch_vro40735_get_port_pktsuppress(0, 33, 2, &out), -1) << fn;
        EXPECT_EQ(out.enable, 7u) << fn;
        EXPECT_EQ(out.pps, 7u) << fn;
    }
}

TEST_F(PortsTest, GetPktSuppressTracesTheResultWithTheParamFlag) {
    register_port_map();
    switch_pktsuppress_t req{1, 1234};
    ASSERT_EQ(switch_vro40735_set_port_pktsuppress(0, 33, 2, &req), 0);
    const uint32_t saved = g_switch_debug_flags;
    // Set after the preparing request, so that its own parameter trace does not end up in the
    // compared text.
    g_switch_debug_flags = SWITCH_DEBUG_PARAM;
    switch_pktsuppress_t out{0, 0};
    ConsoleCapture console;
    EXPECT_EQ(switch_vro40735_get_port_pktsuppress(0, 33, 2, &out), 0);
    // For a wrong type the header line is followed directly by the error: there is no result to
    // print, so the line with enable and pps is missing.
    EXPECT_EQ(switch_vro40735_get_port_pktsuppress(0, 33, 5, &out), -4);
    g_switch_debug_flags = saved;
    EXPECT_TRUE(
        std::regex_match(console.text(), std::regex("Params: switch_vro40735_get_port_pktsuppress line,[0-9]+\r\n"
                                                    "port = 33, packet_type = 2, enable = 1, pps = 1234\r\n"
                                                    "Params: switch_vro40735_get_port_pktsuppress line,[0-9]+\r\n"
                                                    "\\[switch_vro40735_get_port_pktsuppress [0-9]+\\] Input error for "
                                                    "packet_type:5\n")))
        << console.text();
}

// ------------------------------------------------ temperature, chip, no-ops

TEST_F(PortsTest, TemperatureAndChipInformation) {
    // A temperature below zero checks that the sign survives the way through the driver and the
    // output pointer.
    npd_sim::set_temperature(-12);
    int32_t t = 0;
    EXPECT_EQ(switch_vro40735_get_temperature(0, &t), 0);
    EXPECT_EQ(t, -12);
    npd_sim::fail_call("Npd_Api_Equip_GetTemperature", 0x733);
    t = 99;
    {
        ConsoleCapture console;
        EXPECT_EQ(switch_vro40735_get_temperature(0, &t), -1);
        EXPECT_TRUE(
            std::regex_match(console.text(), std::regex("switch_vro40735_get_temperature:[0-9]+, ret = 1843\r\n")));
    }
    // 99 was stored before the failing call, so a failed read leaves the caller's earlier value in
    // place.
    EXPECT_EQ(t, 99);
    EXPECT_EQ(switch_vro40735_get_temperature(0, nullptr), -4);

    uint8_t a = 0, b = 0;
    EXPECT_EQ(qmdrv_switch_get_chip_info(0, &a, &b), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(switch_vro40735_get_chip_info(0, nullptr, &b), -4);
}

TEST_F(PortsTest, EntriesWithoutFunctionSucceedAndWriteNothing) {
    // Distinct starting values make any write to an output show up. These entries answer 0
    // although they fill nothing in, so a caller has to set the outputs beforehand.
    uint32_t first = 256, second = 1000, speed = 5;
    EXPECT_EQ(switch_vro40735_get_softvlan_patch_rate(0, &first, &second), 0);
    EXPECT_EQ(first, 256u);
    EXPECT_EQ(second, 1000u);
    EXPECT_EQ(switch_vro40735_set_softvlan_patch_rate(0, 1, 2), 0);
    EXPECT_EQ(switch_vro40735_set_port_speed(0, 33, 1000), 0);
    EXPECT_EQ(switch_vro40735_get_port_speed(0, 33, &speed), 0);
    EXPECT_EQ(speed, 5u);
    EXPECT_EQ(switch_vro40735_set_vlan_tpid(0, 0, 0x88A8, 0), 0);
    EXPECT_EQ(qmdrv_switch_set_vlan_tpid(0, 0, 0x9100, 0), 0);
    EXPECT_EQ(switch_vro40735_switch_master(), 0);
    EXPECT_EQ(npd_sim::total_calls(), 0u);
}

// -------------------------------------------------------- uplink decisions

struct LinkCase {
    const char *name;
    // Port mode 1 goes with the aggregation of both uplinks, 0 with a single uplink or none.
    uint16_t mode_before;
    uint32_t port;                       // port whose link changed
    uint32_t link;                       // its new link
    uint32_t other_link;                 // link the processor reports for the other uplink
    std::vector<std::string> programmed; // calls besides the link read
    uint16_t mode_after;
};
void PrintTo(const LinkCase &c, std::ostream *os) { *os << c.name; }

class UplinkDecisionTest : public PortsTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(UplinkDecisionTest, FollowsTheLinksOfBothUplinks) {
    const LinkCase &c = GetParam();
    // The mode is a global that the function reads and updates; it is set by hand so that a case
    // can start from either state.
    g_switch_switch_port_mode = c.mode_before;
    // These are physical port numbers. Logical uplink number 33 is not recognised here, which the
    // case Port33 checks.
    const bool uplink = c.port == 52 || c.port == 48;
    if (uplink)
        npd_sim::set_link(c.port == 52 ? 48 : 52, c.other_link);
    uint32_t link = c.link;
    EXPECT_EQ(switch_set_load_balance_port_link(c.port, &link), 0);
    EXPECT_EQ(calls({"Npd_Api_Port_GetLinkStatus"}), c.programmed);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Port_GetLinkStatus"), uplink ? 1u : 0u);
    EXPECT_EQ(g_switch_switch_port_mode, c.mode_after);

    // The record itself, byte for byte.
    const npd_sim::State &st = npd_sim::state();
    // Cases that program nothing end here; there is no record to compare.
    if (c.programmed.empty() || c.programmed.back().rfind("Npd_Api_Port_SetInnerAggGroup", 0) != 0)
        return;
    ASSERT_TRUE(st.agg_set);
    // The traced text shows selected fields only. Comparing the raw record also covers the rest of
    // the structure, which has to be zero.
    const npd_agg_group_t want = c.mode_after == 1 ? agg(52, 53, 48, 49, 0) : agg(52, 52, 52, 52, 1);
    EXPECT_EQ(bytes(st.agg_group), bytes(want));
}

// For Port52DownWhile48Up the caller reports 52 down and the processor reports 48 up, so the
// switch mode goes to port 48 and the mode falls from 1 to 0. With 48 down instead, port 55 is
// named. BothDown programs nothing yet still clears the mode. Link value 2 sends the single-uplink
// record without a switch mode.
INSTANTIATE_TEST_SUITE_P(
    Links, UplinkDecisionTest,
    ::testing::Values(
        LinkCase{"Port52UpWhile48Down", 0, 52, 1, 0, {"Npd_Api_Port_SetSwitchMode(mode=1 port=55)", kAggSingle}, 0},
        LinkCase{"Port48UpWhile52Up", 0, 48, 1, 1, {"Npd_Api_Port_SetSwitchMode(mode=0 port=52)", kAggBoth}, 1},
        LinkCase{"Port52UpWhile48Up", 0, 52, 1, 1, {"Npd_Api_Port_SetSwitchMode(mode=0 port=52)", kAggBoth}, 1},
        LinkCase{"Port48DownWhile52Up", 1, 48, 0, 1, {"Npd_Api_Port_SetSwitchMode(mode=1 port=55)", kAggSingle}, 0},
        LinkCase{"Port52DownWhile48Up", 1, 52, 0, 1, {"Npd_Api_Port_SetSwitchMode(mode=1 port=48)", kAggSingle}, 0},
        LinkCase{"Port48UpWhile52Down", 0, 48, 1, 0, {"Npd_Api_Port_SetSwitchMode(mode=1 port=48)", kAggSingle}, 0},
        LinkCase{"BothDown", 1, 52, 0, 0, {}, 0}, LinkCase{"UnknownLinkValue", 1, 52, 2, 0, {kAggSingle}, 0},
        LinkCase{"Port33", 1, 33, 1, 1, {}, 1}, LinkCase{"Port0", 0, 0, 1, 1, {}, 0}),
    [](const ::testing::TestParamInfo<LinkCase> &p) { return std::string(p.param.name); });

struct LinkFailure {
    const char *name;
    // link52 is handed to the function as the changed port's link, while link48 is what the
    // processor reports when asked.
    uint32_t link52, link48;
    const char *fail; // call made to fail
    // Each case starts from the mode a successful run would not leave: with both links up success
    // gives 1, so the case starts at 0, and with one or no link it starts at 1. An unchanged mode
    // therefore proves that the failure stopped the update.
    uint16_t mode_before;
    int32_t result;
    uint16_t mode_after;
    bool aggregated; // an aggregation record reached the processor
};
void PrintTo(const LinkFailure &c, std::ostream *os) { *os << c.name; }

class UplinkFailureTest : public PortsTest, public ::testing::WithParamInterface<LinkFailure> {};

TEST_P(UplinkFailureTest, FailedCallsLeaveThePortModeAsItWas) {
    const LinkFailure &c = GetParam();
    g_switch_switch_port_mode = c.mode_before;
    npd_sim::set_link(48, c.link48);
    uint32_t link = c.link52;
    npd_sim::fail_call(c.fail, 0x733);
    ConsoleCapture console;
    EXPECT_EQ(switch_set_load_balance_port_link(52, &link), c.result);
    const std::string out = console.text();
    console.restore();
    EXPECT_EQ(g_switch_switch_port_mode, c.mode_after);
    EXPECT_EQ(npd_sim::state().agg_set, c.aggregated);
    // Only the end of the line is matched, because the failing step, and with it the function name
    // printed in front, differs between the cases.
    EXPECT_NE(out.find(", ret = 1843\r\n"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, UplinkFailureTest,
    ::testing::Values(LinkFailure{"LinkRead", 1, 1, "Npd_Api_Port_GetLinkStatus", 0, -1, 0, false},
                      LinkFailure{"LinkReadWhileAggregated", 0, 0, "Npd_Api_Port_GetLinkStatus", 1, -1, 1, false},
                      LinkFailure{"Aggregation", 1, 1, "Npd_Api_Port_SetInnerAggGroup", 0, -1, 0, false},
                      LinkFailure{"SingleUplinkSwitchMode", 1, 0, "Npd_Api_Port_SetSwitchMode", 1, -1, 1, false},
                      // The switch mode of the aggregation and the link mode of a single
                      // uplink are answered too: the uplinks are not what the host was told.
                      LinkFailure{"AggregationSwitchMode", 1, 1, "Npd_Api_Port_SetSwitchMode", 0, -1, 0, false},
                      LinkFailure{"SingleUplinkLinkMode", 1, 0, "Npd_Api_Port_SetInnerAggGroup", 1, -1, 1, false}),
    [](const ::testing::TestParamInfo<LinkFailure> &p) { return std::string(p.param.name); });

TEST_F(PortsTest, AggregationFailureComesAfterTheSwitchMode) {
    npd_sim::set_link(48, 1);
    uint32_t link = 1;
    npd_sim::fail_call("Npd_Api_Port_SetInnerAggGroup", 0x733);
    EXPECT_EQ(switch_set_load_balance_port_link(52, &link), -1);
    // Switch mode 0 for port 52 has already reached the processor when the aggregation is refused,
    // and it is not taken back.
    EXPECT_EQ(npd_sim::state().switch_mode.at(52), 0u);
}

TEST_F(PortsTest, LoadBalanceNullLinkAndTrace) {
    {
        ConsoleCapture console;
        // A null link gives -1 here, not the -4 used by the port functions above, and the line is
        // printed without any debug flag.
        EXPECT_EQ(switch_set_load_balance_port_link(52, nullptr), -1);
        EXPECT_TRUE(std::regex_match(console.text(),
                                     std::regex("switch_set_load_balance_port_link:[0-9]+, para is error!\r\n")))
            << console.text();
    }
    EXPECT_EQ(npd_sim::total_calls(), 0u);

    const uint32_t saved = g_switch_debug_flags;
    g_switch_debug_flags = SWITCH_DEBUG_PARAM | SWITCH_DEBUG_TASK;
    // Mode 1 is set by hand so that the traced line has a value other than the starting 0 to show.
    g_switch_switch_port_mode = 1;
    uint32_t link = 0;
    ConsoleCapture console;
    // The change is traced even for port 33, which is no uplink for this function and leads to no
    // further action.
    EXPECT_EQ(switch_set_load_balance_port_link(33, &link), 0);
    g_switch_debug_flags = saved;
    EXPECT_TRUE(std::regex_match(console.text(),
                                 std::regex("Task: !!!NOTE!!! No taskName systemc function\r\n"
                                            "Params: switch_set_load_balance_port_link line,[0-9]+\r\n"
                                            "switch_set_load_balance_port_link:[0-9]+, port link status change: "
                                            "tick = -?[0-9]+, port = 33, link = 0, port mode = 1. \r\n")))
        << console.text();
}

TEST_F(PortsTest, NniLinkStatusReadsBothUplinks) {
    npd_sim::set_link(52, 1);
    npd_sim::set_link(48, 1);
    {
        ConsoleCapture console;
        EXPECT_EQ(switch_set_nni_port_link_status(), 0);
        // The line reports port mode 0, the value before the decision; the mode is 1 once the call
        // has returned. It is printed without setting a debug flag.
        EXPECT_TRUE(std::regex_match(console.text(),
                                     std::regex("switch_set_nni_port_link_status:[0-9]+, port link status change: "
                                                "tick = -?[0-9]+,  port mode = 0. \r\n")))
            << console.text();
    }
    // Here both links are read, 52 before 48, since no caller supplies one of them. The
    // programming that follows is the same as for a single reported change.
    EXPECT_EQ(calls(), (std::vector<std::string>{"Npd_Api_Port_GetLinkStatus(phy_port=52 link=ptr)",
                                                 "Npd_Api_Port_GetLinkStatus(phy_port=48 link=ptr)",
                                                 "Npd_Api_Port_SetSwitchMode(mode=0 port=52)", kAggBoth}));
    EXPECT_EQ(g_switch_switch_port_mode, 1);

    // Losing 52 while 48 stays up has to name port 48 in the switch mode and bring the mode back
    // to 0.
    npd_sim::set_link(52, 0);
    npd_sim::trace_clear();
    EXPECT_EQ(switch_set_nni_port_link_status(), 0);
    EXPECT_EQ(calls({"Npd_Api_Port_GetLinkStatus"}),
              (std::vector<std::string>{"Npd_Api_Port_SetSwitchMode(mode=1 port=48)", kAggSingle}));
    EXPECT_EQ(g_switch_switch_port_mode, 0);

    // The second read fails: nothing programmed.
    npd_sim::set_link(52, 1);
    g_switch_switch_port_mode = 1;
    npd_sim::trace_clear();
    // One read passes and the next fails, so 52 is known and 48 is not. A decision on half the
    // information would show up as a programming call.
    npd_sim::fail_call("Npd_Api_Port_GetLinkStatus", 0x733, false, 1);
    EXPECT_EQ(switch_set_nni_port_link_status(), -1);
    EXPECT_EQ(calls({"Npd_Api_Port_GetLinkStatus"}), std::vector<std::string>{});
    EXPECT_EQ(g_switch_switch_port_mode, 1);
}

// A flapping uplink: a burst of link reports gives one console line, not one
// per report.
TEST_F(PortsTest, NniLinkStatusLineLimitedUnderBurst) {
    npd_sim::set_link(52, 1);
    npd_sim::set_link(48, 1);
    ConsoleCapture console;
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(switch_set_nni_port_link_status(), 0);
    const std::string text = console.text();
    size_t lines = 0;
    // The search goes on one character behind the last hit, so repeated lines are counted once
    // each.
    for (size_t at = text.find("port link status change"); at != std::string::npos;
         at = text.find("port link status change", at + 1))
        ++lines;
    EXPECT_LE(lines, 2u) << text;
    EXPECT_GE(lines, 1u) << text;
}

// --------------------------------------------------------- NNI link modes

TEST_F(PortsTest, NniLinkModes) {
    // Expected non_trunk by mode: 1 for modes 0 and 1, 0 for modes 2 and 3. The members are port
    // 52 in all four modes.
    const uint32_t non_trunk[4] = {1, 1, 0, 0};
    for (uint32_t mode = 0; mode < 4; ++mode) {
        EXPECT_EQ(switch_vro40735_set_port_link(mode), 0) << mode;
        EXPECT_EQ(bytes(npd_sim::state().agg_group), bytes(agg(52, 52, 52, 52, non_trunk[mode]))) << mode;
    }
    const uint64_t before = npd_sim::total_calls();
    // Values above 3 are refused with -1 before a driver call, so the counter taken above must not
    // move.
    for (uint32_t mode : {4u, 5u, 7u, 8u, 0xFFFFFFFFu})
        EXPECT_EQ(switch_vro40735_set_port_link(mode), -1) << mode;
    EXPECT_EQ(npd_sim::total_calls(), before);

    npd_sim::fail_call("Npd_Api_Port_SetInnerAggGroup", 0x733);
    ConsoleCapture console;
    EXPECT_EQ(switch_vro40735_set_port_link(0), -1);
    EXPECT_TRUE(std::regex_match(console.text(), std::regex("switch_vro40735_set_port_link:[0-9]+, ret = 1843\r\n")))
        << console.text();
    // This function programs the record but does not touch the port mode, neither on success nor
    // on failure.
    EXPECT_EQ(g_switch_switch_port_mode, 0);
}

TEST_F(PortsTest, SwitchUplinkMode) {
    EXPECT_EQ(switch_set_switch_uplink_mode(1), 0);
    // The argument goes to the processor unchanged as the mode, and port 52 is the target in this
    // call.
    EXPECT_EQ(calls(), (std::vector<std::string>{"Npd_Api_Port_SetSwitchMode(mode=1 port=52)"}));
    npd_sim::fail_call("Npd_Api_Port_SetSwitchMode", 0x733);
    ConsoleCapture console;
    EXPECT_EQ(switch_set_switch_uplink_mode(0), -1);
    EXPECT_TRUE(std::regex_match(console.text(), std::regex("switch_set_switch_uplink_mode:[0-9]+, ret = 1843\r\n")))
        << console.text();
}

// ------------------------------------------------------ NNI port capability

struct CapabilityCase {
    std::vector<switch_port_capability_t> entries;
    uint32_t count;
    int32_t result;
};
void PrintTo(const CapabilityCase &c, std::ostream *os) {
    for (const auto &e : c.entries)
        *os << "(" << e.type << "," << e.value << ")";
    *os << " count " << c.count;
}

class CapabilityTest : public PortsTest, public ::testing::WithParamInterface<CapabilityCase> {};

TEST_P(CapabilityTest, FirstNniModeEntryDecides) {
    const CapabilityCase &c = GetParam();
    // A copy, because the case is constant. Adding one element also keeps data() from being null
    // for the case with no entries, where count is 0.
    std::vector<switch_port_capability_t> entries = c.entries;
    // Type 3 with value 6 would be refused with -4, so a case that expects 0 would fail if the
    // loop ran one entry too far.
    entries.push_back({3, 6}); // beyond count: never read
    EXPECT_EQ(switch_vro40735_set_nni_port_capability(0, entries.data(), c.count), c.result);
    // An accepted value is not stored: {3, 8} gives 0, yet the mode is 4 afterwards and is also
    // what the getter returns.
    EXPECT_EQ(g_switch_nni_port_mode, 4);
    switch_port_capability_t out{0, 0};
    EXPECT_EQ(switch_vro40735_get_nni_port_capability(0, &out), 0);
    EXPECT_EQ(out.type, 3u);
    EXPECT_EQ(out.value, 4u);
    // The mode was 4 already, so no link mode is programmed. The other branch is covered by
    // CapabilityRestoresModeFourAndTheLinkMode.
    EXPECT_EQ(npd_sim::total_calls(), 0u);
}

// {3, 4} followed by {3, 6} succeeds and {3, 0} followed by {3, 4} fails, so the first entry of
// type 3 settles the result. Entries of types 1 and 2 are skipped whatever their value.
INSTANTIATE_TEST_SUITE_P(Requests, CapabilityTest,
                         ::testing::Values(CapabilityCase{{}, 0, 0}, CapabilityCase{{{1, 6}, {2, 9}}, 2, 0},
                                           CapabilityCase{{{3, 6}}, 1, -4}, CapabilityCase{{{1, 1}, {3, 4}}, 2, 0},
                                           CapabilityCase{{{3, 8}}, 1, 0}, CapabilityCase{{{3, 4}, {3, 6}}, 2, 0},
                                           CapabilityCase{{{3, 0}, {3, 4}}, 2, -4}, CapabilityCase{{{1, 1}}, 1, 0}));

TEST_F(PortsTest, CapabilityNullPointersAndApi) {
    ConsoleCapture console;
    EXPECT_EQ(switch_vro40735_set_nni_port_capability(0, nullptr, 1), -4);
    EXPECT_EQ(switch_vro40735_get_nni_port_capability(0, nullptr), -4);
    EXPECT_TRUE(std::regex_match(console.text(),
                                 std::regex("\\[switch_vro40735_set_nni_port_capability [0-9]+\\] Input error!\n"
                                            "\\[switch_vro40735_get_nni_port_capability [0-9]+\\] Input error!\n")))
        << console.text();
    console.restore();
    switch_port_capability_t bad{3, 6};
    // The same entry gives -4 from the inner function; the API turns it into -1.
    EXPECT_EQ(qmdrv_switch_set_nni_port_capability(0, &bad, 1), -1);
    switch_port_capability_t out{0, 0};
    EXPECT_EQ(qmdrv_switch_get_nni_port_capability(0, &out), 0);
    EXPECT_EQ(out.value, 4u);
}

TEST_F(PortsTest, CapabilityRestoresModeFourAndTheLinkMode) {
    // Written directly, since the setter leaves 4 behind and cannot bring the mode to 8.
    g_switch_nni_port_mode = 8;
    switch_port_capability_t out{0, 0};
    EXPECT_EQ(switch_vro40735_get_nni_port_capability(0, &out), 0);
    EXPECT_EQ(out.value, 8u);
    switch_port_capability_t req{3, 8};
    EXPECT_EQ(switch_vro40735_set_nni_port_capability(0, &req, 1), 0);
    EXPECT_EQ(g_switch_nni_port_mode, 4);
    // Leaving mode 8 programs the single-uplink record exactly once, even though the request
    // itself asked for 8.
    EXPECT_EQ(calls(), (std::vector<std::string>{kAggSingle}));
}

} // namespace
