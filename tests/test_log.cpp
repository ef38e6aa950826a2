// Levelled log, debug flags, console trace helpers, driver print callbacks,
// descriptor dumps and table clearing.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "console_capture.h"
#include "host_shell.h"
#include "qmdrv_switch_log.h"
#include "shell_sim.h"
#include "switch_common.h"

namespace {

// Everything the hook receives, one entry per call.
std::vector<std::string> g_hook_texts;
// 77 lies outside the log levels 0 to 3 and differs from the status codes 0 and -1, so a test that
// sees it knows the value came back from the hook.
int32_t g_hook_result = 77;

int32_t recording_hook(const char *text) {
    // Building a std::string copies the characters, so an entry stays valid after the caller
    // reuses its text buffer.
    g_hook_texts.emplace_back(text);
    return g_hook_result;
}

// Joins all recorded calls. Dump tests compare this string and so do not depend on how a dump is
// cut into hook calls; tests that compare g_hook_texts itself do fix the cut.
std::string hook_text() {
    std::string all;
    for (const auto &t : g_hook_texts)
        all += t;
    return all;
}

// Starts every case from the load-time state, also when the cases share a process.
class LogTest : public ::testing::Test {
protected:
    // Writes the globals directly because the API cannot remove a hook:
    // qmdrv_switch_log_init(nullptr) returns -1 and keeps the old one. A new global used by these
    // tests must be reset here too, or one case would leak into the next.
    void SetUp() override {
        g_switch_log_level = SWITCH_LOG_NONE;
        g_func_switch_print = nullptr;
        g_switch_debug_flags = SWITCH_DEBUG_ERROR;
        g_hook_texts.clear();
        g_hook_result = 77;
    }
    // Log at the given level into the recording hook.
    static void use_hook(uint32_t level) {
        // A failed ASSERT returns from this helper only, so the calling test would still run on.
        ASSERT_EQ(qmdrv_switch_log_init(recording_hook), 0);
        ASSERT_EQ(qmdrv_switch_log_set_level(level), 0);
    }
};

// ------------------------------------------------------------ levelled log

TEST_F(LogTest, LoadTimeState) {
    // Ties the constants that SetUp stores to their numbers: SWITCH_LOG_NONE is 0 and
    // SWITCH_DEBUG_ERROR is 1.
    EXPECT_EQ(g_switch_log_level, 0u);
    EXPECT_EQ(g_func_switch_print, nullptr);
    EXPECT_EQ(g_switch_debug_flags, 1u);
}

TEST_F(LogTest, LevelZeroPrintsNothing) {
    ConsoleCapture console;
    // A suppressed call returns the level it was given. Level 0 is suppressed too, although it
    // does not exceed the threshold of 0.
    for (uint32_t level = 0; level <= 3; ++level)
        EXPECT_EQ(qmdrv_switch_log(level, "text %u", level), static_cast<int32_t>(level));
    switch_sdk_print1("f.c", 1, 2);
    switch_rate_profile rate{};
    qmdrv_switch_rate_profile_log(&rate);
    EXPECT_EQ(console.text(), "");

    // Installing a hook does not raise the level, so the same calls must leave the hook as silent
    // as the console.
    ASSERT_EQ(qmdrv_switch_log_init(recording_hook), 0);
    for (uint32_t level = 0; level <= 3; ++level)
        qmdrv_switch_log(level, "text %u", level);
    qmdrv_switch_rate_profile_log(&rate);
    EXPECT_TRUE(g_hook_texts.empty());
    EXPECT_EQ(console.text(), "");
}

TEST_F(LogTest, LevelFiltersAboveThreshold) {
    // The threshold is 2. INFO (3) lies above it, so the call returns its own level 3 and skips
    // the hook; WARN and ERROR reach the hook and return its 77.
    use_hook(SWITCH_LOG_WARN);
    EXPECT_EQ(qmdrv_switch_log(SWITCH_LOG_INFO, "info"), 3);
    EXPECT_EQ(qmdrv_switch_log(SWITCH_LOG_WARN, "warn"), 77);
    EXPECT_EQ(qmdrv_switch_log(SWITCH_LOG_ERROR, "error"), 77);
    EXPECT_EQ(g_hook_texts, (std::vector<std::string>{"warn", "error"}));
}

TEST_F(LogTest, TextOf1024OrMoreIsDroppedWhole) {
    use_hook(SWITCH_LOG_INFO);
    // 1023 characters plus the terminating zero make 1024 bytes, so these two strings sit on
    // either side of the limit.
    const std::string fits(1023, 'a'), too_long(1024, 'b');
    qmdrv_switch_log(SWITCH_LOG_INFO, "%s", fits.c_str());
    ASSERT_EQ(g_hook_texts.size(), 1u);
    EXPECT_EQ(g_hook_texts[0], fits);
    qmdrv_switch_log(SWITCH_LOG_INFO, "%s", too_long.c_str());
    // Neither argument is too long by itself; the formatted result of 2046 characters is what
    // counts.
    qmdrv_switch_log(SWITCH_LOG_INFO, "%s%s", fits.c_str(), fits.c_str());
    // An empty text is dropped as well, so the single entry from the first call must still be the
    // only one after all three.
    qmdrv_switch_log(SWITCH_LOG_INFO, "%s", "");
    EXPECT_EQ(g_hook_texts.size(), 1u);
}

TEST_F(LogTest, HookGetsTextAndItsResultIsReturned) {
    use_hook(SWITCH_LOG_ERROR);
    // A negative hook result must come back unchanged, not be turned into a level or a general
    // error code.
    g_hook_result = -9;
    EXPECT_EQ(qmdrv_switch_log(SWITCH_LOG_ERROR, "port %d vlan %u", 3, 100u), -9);
    EXPECT_EQ(g_hook_texts, std::vector<std::string>{"port 3 vlan 100"});
}

TEST_F(LogTest, WithoutHookConsoleGetsTextAndNewline) {
    ASSERT_EQ(qmdrv_switch_log_set_level(SWITCH_LOG_INFO), 0);
    ConsoleCapture console;
    const std::string fits(1023, 'c');
    // The result counts the added newline: 1023 characters plus 1 gives 1024.
    EXPECT_EQ(qmdrv_switch_log(SWITCH_LOG_INFO, "%s", fits.c_str()), 1024);
    EXPECT_EQ(console.text(), fits + "\n");
    console.clear();
    // A text that is too long is dropped together with its newline, so the console stays empty
    // rather than showing a blank line.
    qmdrv_switch_log(SWITCH_LOG_INFO, "%s", std::string(1024, 'd').c_str());
    EXPECT_EQ(console.text(), "");
}

TEST_F(LogTest, SetGetLevelAndInitChecks) {
    // The order matters at its end: 2 is set last, and the loop over bad levels relies on finding
    // it still stored.
    for (uint32_t level : {3u, 0u, 1u, 2u}) {
        EXPECT_EQ(qmdrv_switch_log_set_level(level), 0);
        // 99 is not a level, so a getter that returned 0 without writing would be noticed.
        uint32_t got = 99;
        EXPECT_EQ(qmdrv_switch_log_get_level(&got), 0);
        EXPECT_EQ(got, level);
    }
    // 4 is the first value above SWITCH_LOG_INFO and 0xFFFFFFFF is the largest one. Both are
    // refused without changing the stored level.
    for (uint32_t bad : {4u, 0xFFFFFFFFu}) {
        EXPECT_EQ(qmdrv_switch_log_set_level(bad), -1);
        EXPECT_EQ(g_switch_log_level, 2u);
    }
    EXPECT_EQ(qmdrv_switch_log_get_level(nullptr), -1);

    EXPECT_EQ(qmdrv_switch_log_init(recording_hook), 0);
    // The refused null must leave the earlier hook installed, which the next check confirms.
    EXPECT_EQ(qmdrv_switch_log_init(nullptr), -1);
    EXPECT_EQ(g_func_switch_print, &recording_hook);
}

// --------------------------------------------------------------- debug flags

using DebugFlags = LogTest;
using Traces = LogTest;

TEST_F(DebugFlags, NamesAndFlags) {
    // The position in this table is the bit number: "softvlan" at index 14 has the flag 1 << 14 =
    // 0x4000. The library's switch_debug_names must keep the same order.
    const struct {
        const char *name;
        uint32_t flag;
    } table[] = {
        {"error", 0x0001}, {"warn", 0x0002},    {"rx", 0x0004},       {"tx", 0x0008},
        {"param", 0x0010}, {"port", 0x0020},    {"mac", 0x0040},      {"upbak", 0x0080},
        {"task", 0x0100},  {"verbose", 0x0200}, {"l2move", 0x0400},   {"mc", 0x0800},
        {"acl", 0x1000},   {"vlan", 0x2000},    {"softvlan", 0x4000}, {"sdkerror", 0x8000},
    };
    // Keeps the loop below inside this table and makes a newly added flag fail to compile until it
    // gets a row here.
    static_assert(sizeof table / sizeof table[0] == SWITCH_DEBUG_FLAG_NUM);
    for (uint32_t i = 0; i < SWITCH_DEBUG_FLAG_NUM; ++i) {
        EXPECT_STREQ(switch_debug_names[i], table[i].name);
        EXPECT_EQ(table[i].flag, 1u << i);
        EXPECT_EQ(switch_debug_name_to_flags(table[i].name), table[i].flag) << table[i].name;
    }
    // Names match only as a whole and in exact case: a capital letter, a shortened or lengthened
    // word and a stray space before or after each give no flag.
    for (const char *bad : {"", "unknown", "Error", "err", "errors", "sdkerror ", " rx"})
        EXPECT_EQ(switch_debug_name_to_flags(bad), 0u) << '"' << bad << '"';
    EXPECT_EQ(switch_debug_name_to_flags(nullptr), 0u);
}

TEST_F(DebugFlags, ControlSetsAndClearsOnlyGivenBits) {
    // SetUp leaves ERROR (0x0001) on. Adding RX (0x0004) and MC (0x0800) gives 0x0805; clearing
    // ERROR and MC then leaves 0x0004.
    switch_debug_control(SWITCH_DEBUG_RX | SWITCH_DEBUG_MC, 1);
    EXPECT_EQ(g_switch_debug_flags, 0x0805u);
    switch_debug_control(SWITCH_DEBUG_ERROR | SWITCH_DEBUG_MC, 0);
    EXPECT_EQ(g_switch_debug_flags, 0x0004u);
    // The second argument is a switch, not a value: 7 turns the bit on just as 1 does, and 0x0004
    // becomes 0x8004.
    switch_debug_control(SWITCH_DEBUG_SDKERROR, 7);
    EXPECT_EQ(g_switch_debug_flags, 0x8004u);
    // An unknown name maps to no bits, so switching it changes nothing.
    switch_debug_control(switch_debug_name_to_flags("bogus"), 1);
    switch_debug_control(switch_debug_name_to_flags("bogus"), 0);
    EXPECT_EQ(g_switch_debug_flags, 0x8004u);
}

TEST_F(DebugFlags, ShowListsSetFlagsToConsoleOrSession) {
    ConsoleCapture console;
    // A null session sends the list to the console. Each name is followed by a space, so one
    // precedes the line end too.
    switch_debug_show(nullptr);
    EXPECT_EQ(console.text(), "error \r\n");

    console.clear();
    // The flags are combined in ascending bit order, and the names appear in that order as well.
    g_switch_debug_flags = SWITCH_DEBUG_ERROR | SWITCH_DEBUG_RX | SWITCH_DEBUG_TASK | SWITCH_DEBUG_SDKERROR;
    switch_debug_show(nullptr);
    EXPECT_EQ(console.text(), "error rx task sdkerror \r\n");

    console.clear();
    g_switch_debug_flags = 0xFFFFu;
    shell_sim::Session session;
    // With a session the whole list goes there, and the console, cleared just before, must stay
    // empty.
    switch_debug_show(session.vty());
    EXPECT_EQ(session.output(),
              "error warn rx tx param port mac upbak task verbose l2move mc acl vlan softvlan sdkerror \r\n");
    EXPECT_EQ(console.text(), "");

    // With no flags set the line end is still written, so the user gets an empty line rather than
    // no answer.
    g_switch_debug_flags = 0;
    session.clear();
    switch_debug_show(session.vty());
    EXPECT_EQ(session.output(), "\r\n");
}

// ------------------------------------------------------------ console traces

TEST_F(Traces, ParamTraceFollowsParamAndTaskFlags) {
    // The PARAM bit (0x010) decides whether anything is printed. The TASK bit (0x100) only adds a
    // line in front, so 0x100 alone prints nothing while 0x111 prints both the task line and the
    // parameters.
    const struct {
        uint32_t flags;
        const char *expected;
    } table[] = {
        {0x001, ""},
        {0x100, ""},
        {0x011, "Params: my_func line,42\r\nunit=1, enable=0\r\n"},
        {0x111, "Task: !!!NOTE!!! No taskName systemc function\r\nParams: my_func line,42\r\nunit=1, enable=0\r\n"},
    };
    ConsoleCapture console;
    for (const auto &row : table) {
        console.clear();
        g_switch_debug_flags = row.flags;
        switch_param_trace("my_func", 42, "unit=%d, enable=%d\r\n", 1, 0);
        EXPECT_EQ(console.text(), row.expected) << std::hex << row.flags;
    }
    console.clear();
    g_switch_debug_flags = SWITCH_DEBUG_PARAM;
    // A null format is allowed: the header with function and line is printed and nothing follows
    // it.
    switch_param_trace("f", 7, nullptr);
    EXPECT_EQ(console.text(), "Params: f line,7\r\n");
}

TEST_F(Traces, ErrorReportOnlyWithErrorFlag) {
    ConsoleCapture console;
    // Prints because SetUp has left the ERROR flag on.
    switch_error_report("do_thing", 120, "port %d not valid\r\n", 99);
    EXPECT_EQ(console.text(), "Error: do_thing line,120\r\nport 99 not valid\r\n");
    console.clear();
    // Leaves every flag but ERROR set (0xFFFE), which shows that no other flag can let an error
    // report through.
    g_switch_debug_flags = 0xFFFFu & ~SWITCH_DEBUG_ERROR;
    switch_error_report("do_thing", 120, "port %d not valid\r\n", 99);
    EXPECT_EQ(console.text(), "");
}

TEST_F(Traces, TraceMacroAndConsole) {
    ConsoleCapture console;
    // RX is still off here, so this line must be missing from the final text.
    SWITCH_TRACE(SWITCH_DEBUG_RX, "rx %d\r\n", 1);
    g_switch_debug_flags |= SWITCH_DEBUG_RX;
    // One shared bit is enough: only RX of the two requested flags is set, and the line is
    // printed.
    SWITCH_TRACE(SWITCH_DEBUG_RX | SWITCH_DEBUG_TX, "rx %d\r\n", 2);
    // switch_console takes no flag and returns the number of characters written, here 3.
    EXPECT_EQ(switch_console("%s", "abc"), 3);
    EXPECT_EQ(console.text(), "rx 2\r\nabc");
}

// The library's one reporting call: each way of saying a line, with the
// function and line the macros supply (said from say_here, line 7).
void say_here(uint32_t how) { switch_say(how, "say_here", 7, "[%s %d] port %d\r\n", "say_here", 7, 3); }

TEST_F(Traces, SayEachWay) {
    // Each row pairs the debug flags with a way of saying the line. SWITCH_ALWAYS prints even with
    // no flags, a flag mask needs one bit in common, and the error and parameter ways add their
    // header only when their own flag is set. 0x110 puts the task line before the parameter
    // header.
    struct Row {
        uint32_t flags;
        uint32_t how;
        const char *expected;
    } table[] = {
        {0x000, SWITCH_ALWAYS, "[say_here 7] port 3\r\n"},
        {0x000, SWITCH_DEBUG_RX, ""},
        {0x004, SWITCH_DEBUG_RX | SWITCH_DEBUG_TX, "[say_here 7] port 3\r\n"},
        {0x000, SWITCH_AS_ERROR, ""},
        {0x001, SWITCH_AS_ERROR, "Error: say_here line,7\r\n[say_here 7] port 3\r\n"},
        {0x010, SWITCH_AS_PARAMS, "Params: say_here line,7\r\n[say_here 7] port 3\r\n"},
        {0x110, SWITCH_AS_PARAMS,
         "Task: !!!NOTE!!! No taskName systemc function\r\nParams: say_here line,7\r\n[say_here 7] port 3\r\n"},
    };
    ConsoleCapture console;
    for (const Row &row : table) {
        console.clear();
        g_switch_debug_flags = row.flags;
        say_here(row.how);
        EXPECT_EQ(console.text(), row.expected) << std::hex << row.flags << " " << row.how;
    }
}

// A refusal says its line, with the function and line it is refused from,
// and returns its code.
int32_t refuse_port(int port) { SWITCH_REFUSE(-4, SWITCH_ALWAYS, "[%s %d] port %d refused\r\n", port); }

TEST_F(Traces, RefusalSaysWhereAndReturnsItsCode) {
    ConsoleCapture console;
    EXPECT_EQ(refuse_port(17), -4);
    // The pattern accepts any line number, so moving refuse_port within the file does not break
    // the test. The function name and line come from the macro, since refuse_port passes only the
    // port for a format with three conversions.
    EXPECT_TRUE(std::regex_match(console.text(), std::regex("\\[refuse_port [0-9]+\\] port 17 refused\r\n")))
        << console.text();
}

// --------------------------------------------------- driver print callbacks

TEST_F(LogTest, SdkPrintFormats) {
    // WARN is the lowest threshold that lets these prints through: they arrive here and vanish
    // when the level is lowered to ERROR further down.
    use_hook(SWITCH_LOG_WARN);
    // The return value is padded to eight hex digits, so 0xabcd shows as 0x0000abcd.
    const std::string head = "\r\n[File]:npd.c \r\n[Line]:12 \r\n[Ret]:0x0000abcd ";
    switch_sdk_print1("npd.c", 12, 0xabcd);
    switch_sdk_print2("npd.c", 12, 0xabcd, 2);
    switch_sdk_print3("npd.c", 12, 0xabcd, 2, 3);
    switch_sdk_print4("npd.c", 12, 0xabcd, 2, 3, 4);
    // Despite the 5 in its name this variant takes eight values after the return code, shown as
    // ulong2 to ulong9.
    switch_sdk_print5("npd.c", 12, 0xabcd, 2, 3, 4, 5, 6, 7, 8, 0xffffffffu);
    const std::vector<std::string> expected = {
        head + "\r\n",
        head + "[ulong2]:0x00000002 \r\n",
        head + "[ulong2]:0x00000002 [ulong3]:0x00000003 \r\n",
        head + "[ulong2]:0x00000002  [ulong3]:0x00000003  [ulong4]:0x00000004 \r\n",
        head + "[ulong2]        :0x00000002  [ulong3]:0x00000003  [ulong4]:0x00000004 [ulong5]:0x00000005  "
               "[ulong6]        :0x00000006  [ulong7]:0x00000007  [ulong8]:0x00000008  [ulong9]:0xffffffff \r\n",
    };
    // Comparing the list rather than the joined text also checks that each print makes exactly one
    // hook call. The uneven spaces between fields belong to the format and must match.
    EXPECT_EQ(g_hook_texts, expected);

    g_hook_texts.clear();
    ASSERT_EQ(qmdrv_switch_log_set_level(SWITCH_LOG_ERROR), 0);
    switch_sdk_print1("npd.c", 12, 1);
    switch_sdk_print5("npd.c", 12, 1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_TRUE(g_hook_texts.empty());
}

// ----------------------------------------------------------- descriptor dumps

TEST_F(LogTest, RuleFieldLineOfEveryType) {
    use_hook(SWITCH_LOG_INFO);
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x5f};
    // The bytes are in the order they are printed: the dump shows them as four groups of four, so
    // 20 01 0d b8 reads 20010db8.
    const uint8_t ip6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0xfe, 0x80, 0, 0, 0xde, 0xad, 0xbe, 0xef};
    struct Row {
        uint32_t type;
        const char *expected;
    };
    // The expected number tells the width of the member read: 17 is 0x11 from one byte, 4369 is
    // 0x1111 from two, and 3232235777 is 0xC0A80101 from four. Types from 24 up have no field and
    // print nothing.
    const Row rows[] = {
        {0, "switch_rule_field->src_mac = 0x00112233445f\r\n"},
        {1, "switch_rule_field->dst_mac = 0x00112233445f\r\n"},
        {2, "switch_rule_field->ctpid = 4369\r\n"},
        {3, "switch_rule_field->cvlan = 4369\r\n"},
        {4, "switch_rule_field->ccos = 17\r\n"},
        {5, "switch_rule_field->stpid = 4369\r\n"},
        {6, "switch_rule_field->svlan = 4369\r\n"},
        {7, "switch_rule_field->scos = 17\r\n"},
        {8, "switch_rule_field->eth_type = 4369\r\n"},
        {9, "switch_rule_field->protocol_type = 17\r\n"},
        {10, "switch_rule_field->src_ip = 3232235777\r\n"},
        {11, "switch_rule_field->dst_ip = 3232235777\r\n"},
        {12, "switch_rule_field->dscp = 17\r\n"},
        {13, "switch_rule_field->l4_srcport = 4369\r\n"},
        {14, "switch_rule_field->l4_dstport = 4369\r\n"},
        {15, "switch_rule_field->ttl = 17\r\n"},
        {16, "switch_rule_field->ipv6_traffic_class = 17\r\n"},
        {17, "switch_rule_field->ip_version = 17\r\n"},
        {18, "switch_rule_field->ipv6_flowlabel = 3232235777\r\n"},
        {19, "switch_rule_field->ipv6_src = 0x20010db8 00000001 fe800000 deadbeef\r\n"},
        {20, "switch_rule_field->ipv6_dst = 0x20010db8 00000001 fe800000 deadbeef\r\n"},
        {21, "switch_rule_field->ipv6_src_prefix = 17\r\n"},
        {22, "switch_rule_field->ipv6_dst_prefix = 17\r\n"},
        {23, "switch_rule_field->ipv6_nextheader = 17\r\n"},
        {24, ""},
        {0xFFFFFFFFu, ""},
    };
    for (const Row &row : rows) {
        switch_rule_field v;
        // Clears the whole value first, so a dump that read a wider member than expected would
        // find zeros, not leftovers of the previous row.
        std::memset(&v, 0, sizeof v);
        if (row.type <= 1) {
            // The members share their storage, so filling src_mac also supplies the dst_mac that
            // type 1 prints. The IPv6 and 32-bit branches rely on the same overlap.
            std::memcpy(v.src_mac, mac, sizeof mac);
        } else if (row.type == 19 || row.type == 20) {
            std::memcpy(v.ipv6_src, ip6, sizeof ip6);
        } else if (row.type == 10 || row.type == 11 || row.type == 18) {
            // Printed as a signed number this would come out negative, so the row fails if the
            // format loses the unsigned conversion.
            v.src_ip = 0xC0A80101u; // above the signed range
        } else {
            // Both bytes are 0x11, so a one-byte member at the start reads the same on a machine
            // of either byte order.
            v.ctpid = 0x1111; // the u8 members read 0x11
        }
        g_hook_texts.clear();
        qmdrv_switch_rule_field_log(row.type, &v);
        EXPECT_EQ(hook_text(), row.expected) << "type " << row.type;
    }
    g_hook_texts.clear();
    // Type 3 is valid, so it is the null pointer alone that keeps the dump silent.
    qmdrv_switch_rule_field_log(3, nullptr);
    EXPECT_TRUE(g_hook_texts.empty());
}

TEST_F(LogTest, RateProfileDump) {
    use_hook(SWITCH_LOG_INFO);
    // Bit 0 of the flag decides: 0x3 has it and shows the four rates, while 0x2 lacks it and shows
    // DISABLE without the values 1 to 4.
    switch_rate_profile on{0x3, 1000, 2000, 3000, 4000};
    switch_rate_profile off{0x2, 1, 2, 3, 4};
    qmdrv_switch_rate_profile_log(&on);
    qmdrv_switch_rate_profile_log(&off);
    qmdrv_switch_rate_profile_log(nullptr);
    // Each dump makes two hook calls, one for the flag and one for the rate, and the null profile
    // adds none.
    EXPECT_EQ(g_hook_texts, (std::vector<std::string>{"RATE FLAG [0x00000003]\r\n",
                                                      "    RATE - ENABLE [cir=1000 cbs=2000 pir=3000 ebs=4000] \r\n",
                                                      "RATE FLAG [0x00000002]\r\n", "    RATE - DISABLE \r\n"}));
}

TEST_F(LogTest, DumpsOnConsoleEndEachPieceWithNewline) {
    // No hook is installed here. The console path adds "\n" to each piece, so a piece that already
    // ends in "\r\n" is followed by an empty line.
    ASSERT_EQ(qmdrv_switch_log_set_level(SWITCH_LOG_INFO), 0);
    ConsoleCapture console;
    switch_rate_profile off{};
    qmdrv_switch_rate_profile_log(&off);
    EXPECT_EQ(console.text(), "RATE FLAG [0x00000000]\r\n\n    RATE - DISABLE \r\n\n");
    // Below info level the dumps stay silent.
    console.clear();
    ASSERT_EQ(qmdrv_switch_log_set_level(SWITCH_LOG_WARN), 0);
    qmdrv_switch_rate_profile_log(&off);
    EXPECT_EQ(console.text(), "");
}

switch_profile_t make_clause(uint32_t type, uint16_t value, uint16_t mask, uint32_t op) {
    switch_profile_t c;
    // Zeroes the parts of the value and mask that svlan does not cover, so a dump under another
    // type reads defined bytes.
    std::memset(&c, 0, sizeof c);
    c.field_type = type;
    // The value is always stored through svlan, whatever the type; the type only selects the
    // member the dump prints.
    c.field_value.svlan = value;
    c.field_mask.svlan = mask;
    c.field_op = op;
    return c;
}

const char kClause0[] = "switch_profile_t[0].field_type = 6 \r\n"
                        "switch_profile_t[0].field_op = 4 \r\n"
                        "switch_profile_t[0].CLAUSES DATA:\r\n"
                        "switch_rule_field->svlan = 100\r\n"
                        "switch_profile_t[0].CLAUSES MASK:\r\n"
                        "switch_rule_field->svlan = 4095\r\n";

TEST_F(LogTest, ClauseAndActionDumps) {
    use_hook(SWITCH_LOG_INFO);
    // Type 30 names no rule field, so the second clause prints its DATA and MASK headings with no
    // field line under them.
    switch_profile_t clauses[2] = {make_clause(6, 100, 4095, 4), make_clause(30, 1, 1, 1)};
    qmdrv_switch_profile_log(clauses, 2);
    EXPECT_EQ(hook_text(), std::string(kClause0) + "switch_profile_t[1].field_type = 30 \r\n"
                                                   "switch_profile_t[1].field_op = 1 \r\n"
                                                   "switch_profile_t[1].CLAUSES DATA:\r\n"
                                                   "switch_profile_t[1].CLAUSES MASK:\r\n");

    g_hook_texts.clear();
    // The initialisers alternate between old and new values, while the dump groups them. In the
    // first action 10 and 255 are the old VID and COS, and 200 and 3 are the new ones.
    switch_vlan_xlate_action actions[2] = {{0x8100, 0x88a8, 10, 200, 255, 3, {0, 0}, 2},
                                           {0x9100, 0x8100, 65535, 0, 7, 0, {0, 0}, 0}};
    qmdrv_switch_vlan_xlate_action_log(actions, 2);
    EXPECT_EQ(hook_text(), "    [0] TPID:0x8100 (VID:10,COS:255) [OP:2] N_TPID:0x88a8 (N_VID:200,N_COS:3)\r\n"
                           "    [1] TPID:0x9100 (VID:65535,COS:7) [OP:0] N_TPID:0x8100 (N_VID:0,N_COS:0)\r\n");
}

// One service of the given counts, alone in an exactly sized block so that a
// read past it is caught by the address sanitizer.
switch_vlan_xlate_profile *new_service(uint16_t tunnels, uint16_t actions, uint16_t up, uint16_t dn) {
    // The block starts as zeros, so whatever is not set below, such as the downstream rate, dumps
    // as zero or DISABLE. The caller must release it with std::free.
    auto *s = static_cast<switch_vlan_xlate_profile *>(std::calloc(1, sizeof(switch_vlan_xlate_profile)));
    // 5 sets bits 0 and 2. In kServiceDump two of the three decoded flags therefore read 1, and
    // share_onu_up_rate reads 0.
    s->vlan_action_flag = 0x5;
    s->vlan_tunnel_num = tunnels;
    // Fills the array to its end whatever the count, so a dump that went past a small count would
    // print visible extra lines.
    for (uint32_t i = 0; i < SWITCH_TUNNEL_NUM; ++i)
        s->vlan_tunnel_id[i] = static_cast<uint16_t>(1000 + i);
    // kServiceDump has no line for this count, so a dump that began to print it would fail the
    // exact comparison.
    s->ul_tunnel_list_num = 0xFFFF;
    s->vlan_action_num = actions;
    s->up_clauses_num = up;
    s->dn_clauses_num = dn;
    for (uint32_t i = 0; i < SWITCH_CLAUSE_NUM; ++i) {
        s->up_clauses[i] = make_clause(6, 100, 4095, 4);
        s->dn_clauses[i] = make_clause(6, 100, 4095, 4);
    }
    s->up_rate = {1, 10, 20, 30, 40};
    // Two actions are always filled in. With a count of 1 only the first may appear.
    s->vlan_action[0] = {0x8100, 0x8100, 10, 20, 255, 255, {0, 0}, 2};
    s->vlan_action[1] = {0x8100, 0x88a8, 65535, 300, 255, 1, {0, 0}, 0};
    return s;
}

// The exact dump of new_service(2, 1, 1, 0), used by both the service test and the ONU test. A
// change to the values in new_service must be repeated here. The rate headings have no line end of
// their own, because the text of the rate profile dump follows on the same line.
const char kServiceDump[] = "SERVICE:[0]\r\n"
                            "  vlan_action_flag = 0x00000005 \r\n"
                            "  vlan_xlate_Nto1 = 1 \r\n"
                            "  share_onu_dn_rate = 1 \r\n"
                            "  share_onu_up_rate = 0 \r\n"
                            "  vlan_tunnel_num = 2 \r\n"
                            "    vlan_tunnel_id[0] = 1000 \r\n"
                            "    vlan_tunnel_id[1] = 1001 \r\n"
                            "  UP RATE[0]: "
                            "RATE FLAG [0x00000001]\r\n"
                            "    RATE - ENABLE [cir=10 cbs=20 pir=30 ebs=40] \r\n"
                            "  DN RATE[0]: "
                            "RATE FLAG [0x00000000]\r\n"
                            "    RATE - DISABLE \r\n"
                            "  vlan_action_num = 1 \r\n"
                            "    [0] TPID:0x8100 (VID:10,COS:255) [OP:2] N_TPID:0x8100 (N_VID:20,N_COS:255)\r\n"
                            "  up_clauses_num = 1 \r\n"
                            "switch_profile_t[0].field_type = 6 \r\n"
                            "switch_profile_t[0].field_op = 4 \r\n"
                            "switch_profile_t[0].CLAUSES DATA:\r\n"
                            "switch_rule_field->svlan = 100\r\n"
                            "switch_profile_t[0].CLAUSES MASK:\r\n"
                            "switch_rule_field->svlan = 4095\r\n"
                            "  dn_clauses_num = 0 \r\n";

TEST_F(LogTest, ServiceDump) {
    use_hook(SWITCH_LOG_INFO);
    switch_vlan_xlate_profile *s = new_service(2, 1, 1, 0);
    qmdrv_switch_vlan_xlate_profile_log(s, 1);
    EXPECT_EQ(hook_text(), kServiceDump);
    std::free(s);
}

TEST_F(LogTest, OnuVlanServiceDump) {
    use_hook(SWITCH_LOG_INFO);
    // The services follow the header of the request, so the block is sized as the offset of the
    // array plus one service. It has to agree with the onu_service_num of 1 set below.
    const size_t size = offsetof(onu_vlan_service, services) + sizeof(switch_vlan_xlate_profile);
    auto *req = static_cast<onu_vlan_service *>(std::calloc(1, size));
    switch_vlan_xlate_profile *s = new_service(2, 1, 1, 0);
    std::memcpy(req->services, s, sizeof *s);
    std::free(s);
    req->onu_id = 12;
    req->onu_service_num = 1;
    // Only the downstream rate is set. The upstream rate keeps the zeros from calloc and must dump
    // as DISABLE.
    req->dn_rate = {1, 5, 6, 7, 8};
    qmdrv_switch_onu_vlan_service_log(req);
    EXPECT_EQ(hook_text(), std::string("onu_vlan_service->onu_id = 12\r\n"
                                       "onu_vlan_service->onu_service_num = 1 \r\n"
                                       "UP RATE: RATE FLAG [0x00000000]\r\n"
                                       "    RATE - DISABLE \r\n"
                                       "DN RATE: RATE FLAG [0x00000001]\r\n"
                                       "    RATE - ENABLE [cir=5 cbs=6 pir=7 ebs=8] \r\n") +
                               kServiceDump);
    std::free(req);
    g_hook_texts.clear();
    qmdrv_switch_onu_vlan_service_log(nullptr);
    // A count of 3 with a null pointer must print nothing, not even a heading.
    qmdrv_switch_vlan_xlate_profile_log(nullptr, 3);
    EXPECT_TRUE(g_hook_texts.empty());
}

size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

TEST_F(LogTest, ServiceDumpStopsAtArrayEnds) {
    use_hook(SWITCH_LOG_INFO);
    // Three counts are far larger than their arrays. The dump must show a count as stored but list
    // only the entries that exist.
    switch_vlan_xlate_profile *s = new_service(0xFFFF, 0xFFFF, 0xFFFF, 5);
    qmdrv_switch_vlan_xlate_profile_log(s, 1);
    const std::string text = hook_text();
    EXPECT_NE(text.find("  vlan_tunnel_num = 65535 \r\n"), std::string::npos);
    EXPECT_EQ(count_of(text, "vlan_tunnel_id["), SWITCH_TUNNEL_NUM);
    // Index 143 is the last of the array, and 1000 + 143 gives its value 1143.
    EXPECT_NE(text.find("    vlan_tunnel_id[143] = 1143 \r\n"), std::string::npos);
    EXPECT_EQ(count_of(text, "] TPID:"), 2u);
    // The total is reached only if both directions list a full array, so the downstream count of 5
    // must also be cut at SWITCH_CLAUSE_NUM.
    EXPECT_EQ(count_of(text, ".field_type = "), 2 * SWITCH_CLAUSE_NUM);
    EXPECT_NE(text.find("  dn_clauses_num = 5 \r\n"), std::string::npos);
    std::free(s);
}

// -------------------------------------------------------------- table clearing

size_t resident_pages(const void *addr, size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds the start up and the end down, because mincore needs an aligned address and pages
    // shared with neighbouring data must not count. With 4096-byte pages, a start of 0x1003 and a
    // size of 0x3000 give 0x2000 to 0x4000, which is two pages.
    uintptr_t first = (reinterpret_cast<uintptr_t>(addr) + page - 1) & ~(page - 1);
    uintptr_t last = (reinterpret_cast<uintptr_t>(addr) + size) & ~(page - 1);
    // A range without a whole page counts as 0. Returning here also keeps last - first from
    // wrapping around.
    if (last <= first)
        return 0;
    std::vector<unsigned char> vec((last - first) / page);
    // A failed query gives 0 too, so a result of 0 does not by itself prove that the pages are
    // gone.
    if (mincore(reinterpret_cast<void *>(first), last - first, vec.data()) != 0)
        return 0;
    size_t n = 0;
    // mincore fills one byte per page, of which only the lowest bit tells whether the page is
    // resident.
    for (unsigned char v : vec)
        n += v & 1;
    return n;
}

constexpr size_t kBigTable = 4u << 20;
unsigned char s_bss_table[kBigTable];

// A large table with contents from the file: its pages read the file again
// when given back, so clearing must still leave zeros.
constexpr size_t kDataTable = 128u * 1024u;
// constinit rejects an initialiser that would run at startup, so the 0x11 bytes must be part of
// the program's stored data.
constinit std::array<unsigned char, kDataTable> s_data_table = [] {
    std::array<unsigned char, kDataTable> a{};
    for (auto &b : a)
        b = 0x11;
    return a;
}();

// Clears the middle of a table and leaves head bytes before it and tail bytes after it. With size
// 100, head 1 and tail 1, bytes 1 to 98 are cleared. The fill must not be zero, or the checks
// would prove nothing, and head + tail must not exceed size, or the length would wrap around.
void expect_cleared(unsigned char *table, size_t size, size_t head, size_t tail, unsigned char fill) {
    // Writing every byte also brings the pages into memory, which gives the first count something
    // to measure.
    std::memset(table, fill, size);
    const size_t before = resident_pages(table + head, size - head - tail);
    switch_zero_table(table + head, size - head - tail);
    // Counted before reading the contents back, which maps the pages again.
    const size_t after = resident_pages(table + head, size - head - tail);
    // Counting first gives one failure message for a bad range instead of one for each of millions
    // of bytes.
    size_t nonzero = 0;
    for (size_t i = head; i < size - tail; ++i)
        nonzero += table[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    // Bytes next to the cleared range keep their contents.
    for (size_t i = 0; i < head; ++i)
        EXPECT_EQ(table[i], fill) << i;
    for (size_t i = size - tail; i < size; ++i)
        EXPECT_EQ(table[i], fill) << i;
    ::testing::Test::RecordProperty("resident_before", static_cast<int>(before));
    ::testing::Test::RecordProperty("resident_after", static_cast<int>(after));
    // Clearing may keep its pages or give them back; it only must not leave more of them resident.
    EXPECT_LE(after, before);
}

// The offsets 3 and 5 put both ends inside a page, so the partial pages at the edges must be
// cleared without touching the bytes beside them.
TEST(ZeroTable, LargeStaticTableReadsZero) { expect_cleared(s_bss_table, kBigTable, 3, 5, 0x5A); }

// Only the contents decide this test. Pages that stay resident lead to a printed note, not a
// failure.
TEST(ZeroTable, AlignedLargeTableGivesPagesBack) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    unsigned char *aligned =
        reinterpret_cast<unsigned char *>((reinterpret_cast<uintptr_t>(s_bss_table) + page - 1) & ~(page - 1));
    // Rounding up moves the start by at most one byte less than a page, so giving up one page
    // keeps the range inside s_bss_table.
    const size_t size = kBigTable - page;
    std::memset(aligned, 0xA5, size);
    switch_zero_table(aligned, size);
    // Has to come before the count of zeros, since reading the table brings its pages back.
    const size_t resident = resident_pages(aligned, size);
    EXPECT_EQ(std::count(aligned, aligned + size, 0), static_cast<long>(size));
    if (resident > size / page / 2)
        std::printf("note: %zu of %zu pages still resident after clearing\n", resident, size / page);
}

TEST(ZeroTable, FileBackedTableReadsZero) {
    expect_cleared(s_data_table.data(), kDataTable, 1, 1, 0x33);
    // Untouched contents from the file would read 0x11.
    EXPECT_EQ(s_data_table[kDataTable / 2], 0);
}

TEST(ZeroTable, HeapAndSmallTables) {
    std::vector<unsigned char> heap(3u << 20);
    expect_cleared(heap.data(), heap.size(), 7, 9, 0x42);
    // 100 bytes cannot contain a whole page, so both page counts are 0 and the content checks
    // alone decide.
    unsigned char small[100];
    expect_cleared(small, sizeof small, 1, 1, 0x42);
    // A null table is accepted even with a size that is not zero, and nothing is written.
    switch_zero_table(nullptr, 4096);
    // A size of 0 must write nothing: small[0] was outside the cleared range above and still holds
    // its 0x42 fill.
    switch_zero_table(small, 0);
    EXPECT_EQ(small[0], 0x42);
}

} // namespace
