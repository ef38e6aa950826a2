// Host-shell stand-in: registration per node, command matching of every
// token kind, the words handed to handlers, the answers to lines that do
// not fit, the shell's own commands and nodes, session output and scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console_capture.h"
#include "host_shell.h"
#include "shell_sim.h"

namespace {

// Checks the simulated host shell by registering small command records and running text lines
// against them. A handler common to nearly all the tests notes each call and prints the record's
// name, so a test can compare the shell's result code, the words handed over and the session
// output. The notes and the handler's result are globals which the fixture resets, together with
// the shell's registry, around every test. A command must be installed in a node, or for every
// node, before a line can reach it, and the node a session stands in decides which commands its
// lines can match. Most tests are tables of lines with their expected answers; the last one feeds
// whole scripts through the shell's reader.
struct Call {
    cmd_element *self;
    struct vty *vty;
    std::vector<std::string> argv;
};
// Calls in the order the handlers ran. The self and vty pointers are borrowed from the test's own
// records and sessions, so an entry may only be followed while those are alive.
std::vector<Call> g_calls;
// What recording_handler answers to the shell. SetUp puts it back to success, so a test that sets
// a warning does not affect the next one.
int g_result = CMD_SUCCESS;

// Stands in for a real command handler. It copies the words into strings, so a test can compare
// them after the shell has returned from the call, and prints one fixed line that shows in the
// session's output which record ran.
int recording_handler(cmd_element *self, struct vty *vty, int argc, const char *argv[]) {
    Call c{self, vty, {}};
    for (int i = 0; i < argc; ++i)
        c.argv.emplace_back(argv[i]);
    // The word array ends with a null pointer after the last word, as the argv of main does, so a
    // handler may also walk it without argc.
    EXPECT_EQ(argv[argc], nullptr);
    g_calls.push_back(c);
    vty_out(vty, "ran %s\r\n", self->name);
    return g_result;
}

// The record only points at the two strings, so they must outlive it. The help text holds a single
// line, which describes just the first word of a command; tests of help texts build their own
// records.
cmd_element make_cmd(const char *string, const char *name) {
    return cmd_element{string, recording_handler, "help\n", {}, name};
}

// Runs a line with no calls recorded and no output kept from before.
int run_fresh(shell_sim::Session &session, const char *line) {
    // The calls and the output are emptied before the line runs, not after, so a test can still
    // look at both when this returns.
    g_calls.clear();
    session.clear();
    return session.run(line);
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry keeps the addresses of the records, as shown by installed() giving back the
        // same pointers. The reset here gives each test an empty registry whatever ran before.
        shell_sim::reset();
        g_calls.clear();
        g_result = CMD_SUCCESS;
    }
    // Most records are locals of the test body and are gone by now. This reset makes the shell
    // forget them, so no later line can be matched against a dead record.
    void TearDown() override { shell_sim::reset(); }
};

// ---------------------------------------------------------------- matching

struct MatchCase {
    // One command string, one line typed against it and the outcome. Each case is run with its
    // command as the only one installed.
    const char *command;
    const char *line;
    int result;
    std::vector<std::string> argv; // when the handler ran
};

// Plain keywords are matched but not handed over; bracketed choices, ranges and free words are, in
// line order. So "debug e of" against "debug [error|warn|rx|tx] [on|off]" gives "error" and "off",
// the full choices, while "debug rx o" is ambiguous because "o" begins both on and off.
TEST_F(ShellTest, TokenKinds) {
    // A group in braces may be left out, and the number after the star is the most times it may
    // occur. With *2, "sip 1 dscp 2" fits and a third pair does not. Successive groups keep their
    // order: "vlan 10 port 3" fits, "port 3 vlan 10" does not. A number must be plain decimal
    // within the range, so 0x1, -1 and a value too long for an integer are refused like 17 in
    // <1-16>.
    const MatchCase cases[] = {
        // keywords, whole or abbreviated
        {"debug show", "debug show", CMD_SUCCESS, {}},
        {"debug show", "deb  sh", CMD_SUCCESS, {}},
        {"debug show", "debug showx", CMD_ERR_NO_MATCH, {}},
        {"debug show", "debug show now", CMD_ERR_NO_MATCH, {}},
        {"debug show", "debug", CMD_ERR_INCOMPLETE, {}},
        // alternatives hand over the full choice
        {"debug [error|warn|rx|tx] [on|off]", "debug rx on", CMD_SUCCESS, {"rx", "on"}},
        {"debug [error|warn|rx|tx] [on|off]", "debug e of", CMD_SUCCESS, {"error", "off"}},
        {"debug [error|warn|rx|tx] [on|off]", "debug rx o", CMD_ERR_AMBIGUOUS, {}},
        {"debug [error|warn|rx|tx] [on|off]", "debug bogus on", CMD_ERR_NO_MATCH, {}},
        {"set debug_level [ info | warn | error |none ]", "set debug_level none", CMD_SUCCESS, {"none"}},
        {"set switch nni_link_mode [normal |gold|trunk_normal |100g]",
         "set switch nni_link_mode trunk_normal",
         CMD_SUCCESS,
         {"trunk_normal"}},
        // numeric ranges
        {"set onu shaper <1-16> <1-128> <0-2>", "set onu shaper 16 1 0", CMD_SUCCESS, {"16", "1", "0"}},
        {"set onu shaper <1-16> <1-128> <0-2>", "set onu shaper 17 1 0", CMD_ERR_NO_MATCH, {}},
        {"set onu shaper <1-16> <1-128> <0-2>", "set onu shaper 0 1 0", CMD_ERR_NO_MATCH, {}},
        {"set onu shaper <1-16> <1-128> <0-2>", "set onu shaper 0x1 1 0", CMD_ERR_NO_MATCH, {}},
        {"set onu shaper <1-16> <1-128> <0-2>", "set onu shaper -1 1 0", CMD_ERR_NO_MATCH, {}},
        {"set onu shaper <1-16> <1-128> <0-2>", "set onu shaper 99999999999999999999999 1 0", CMD_ERR_NO_MATCH, {}},
        {"set onu shaper <1-16> <1-128> <0-2>", "set onu shaper 3 4", CMD_ERR_INCOMPLETE, {}},
        {"port [0|<1-10000000>]", "port 0", CMD_SUCCESS, {"0"}},
        {"port [0|<1-10000000>]", "port 10000000", CMD_SUCCESS, {"10000000"}},
        {"port [0|<1-10000000>]", "port 10000001", CMD_ERR_NO_MATCH, {}},
        // free words
        {"find mac <mac>", "find mac 00-11-22-33-44-55", CMD_SUCCESS, {"00-11-22-33-44-55"}},
        {"bind <A.B.C.D> <0-32>", "bind 10.0.0.1 24", CMD_SUCCESS, {"10.0.0.1", "24"}},
        {"bind A.B.C.D", "bind 10.0.0.1", CMD_SUCCESS, {"10.0.0.1"}},
        // optional groups
        {"set cpu_packet rx {[all]}*1 {[vlan] [<1-4095>]}*1 {[port] [<0-255>]}*1",
         "set cpu_packet rx",
         CMD_SUCCESS,
         {}},
        {"set cpu_packet rx {[all]}*1 {[vlan] [<1-4095>]}*1 {[port] [<0-255>]}*1",
         "set cpu_packet rx vlan 10 port 3",
         CMD_SUCCESS,
         {"vlan", "10", "port", "3"}},
        {"set cpu_packet rx {[all]}*1 {[vlan] [<1-4095>]}*1 {[port] [<0-255>]}*1",
         "set cpu_packet rx port 255",
         CMD_SUCCESS,
         {"port", "255"}},
        {"set cpu_packet rx {[all]}*1 {[vlan] [<1-4095>]}*1 {[port] [<0-255>]}*1",
         "set cpu_packet rx all",
         CMD_SUCCESS,
         {"all"}},
        {"set cpu_packet rx {[all]}*1 {[vlan] [<1-4095>]}*1 {[port] [<0-255>]}*1",
         "set cpu_packet rx vlan 10 vlan 11",
         CMD_ERR_NO_MATCH,
         {}},
        {"set cpu_packet rx {[all]}*1 {[vlan] [<1-4095>]}*1 {[port] [<0-255>]}*1",
         "set cpu_packet rx port 3 vlan 10",
         CMD_ERR_NO_MATCH,
         {}},
        {"set cpu_packet rx {[all]}*1 {[vlan] [<1-4095>]}*1 {[port] [<0-255>]}*1",
         "set cpu_packet rx vlan",
         CMD_ERR_INCOMPLETE,
         {}},
        {"acl add {[sip|dip| dscp] <value>}*2 done",
         "acl add sip 1 dscp 2 done",
         CMD_SUCCESS,
         {"sip", "1", "dscp", "2"}},
        {"acl add {[sip|dip| dscp] <value>}*2 done", "acl add done", CMD_SUCCESS, {}},
        {"acl add {[sip|dip| dscp] <value>}*2 done", "acl add sip 1 dip 2 dscp 3 done", CMD_ERR_NO_MATCH, {}},
        {"group {a <x>} b", "group a 1 b", CMD_SUCCESS, {"1"}},
        // line feeds separate tokens in the command string, tabs in the line
        {"show\nswitch  temperature", "show\tswitch temperature\n", CMD_SUCCESS, {}},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " <- " + c.line);
        // The record of the previous case died with its loop pass, and its string might match this
        // line too, so the registry is emptied before the next one is installed.
        shell_sim::reset();
        g_calls.clear();
        cmd_element cmd = make_cmd(c.command, "cl_case_cmd");
        ASSERT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &cmd), 0);
        shell_sim::Session session;
        EXPECT_EQ(session.run(c.line), c.result);
        if (c.result == CMD_SUCCESS) {
            // This has to be an ASSERT, since the checks after it read g_calls[0]. It ends the
            // whole test, so the remaining cases are not tried.
            ASSERT_EQ(g_calls.size(), 1u);
            EXPECT_EQ(g_calls[0].argv, c.argv);
            EXPECT_EQ(g_calls[0].self, &cmd);
            EXPECT_EQ(g_calls[0].vty, session.vty());
        } else {
            // A line that does not fit must reach no handler, and the user must be told: the
            // shell's own messages start with a percent sign and a space.
            EXPECT_TRUE(g_calls.empty());
            EXPECT_NE(session.output().find("% "), std::string::npos) << session.output();
        }
    }
}

// Among several commands the best match per word wins; equal matches are ambiguous.
TEST_F(ShellTest, ChoiceBetweenCommands) {
    // The records overlap on purpose. "show switch c" fits cos_map and cpu_mac equally, and "show
    // flow all" fits both a keyword and the free word <flowid>.
    cmd_element schedule = make_cmd("show switch schedule", "schedule");
    cmd_element cos_map = make_cmd("show switch cos_map", "cos_map");
    cmd_element cpu_mac = make_cmd("show switch cpu_mac", "cpu_mac");
    cmd_element flow_all = make_cmd("show flow all", "flow_all");
    cmd_element flow_id = make_cmd("show flow <flowid>", "flow_id");
    cmd_element limit = make_cmd("set limit <portno> [broadcast|all] <0-131071>", "limit");
    cmd_element limit_off = make_cmd("set limit <portno> [broadcast|all] disable", "limit_off");
    cmd_element debug = make_cmd("debug [error|rx] [on|off]", "debug");
    cmd_element debug_rx = make_cmd("debug rx [enable|disable]", "debug_rx");
    for (cmd_element *c : {&schedule, &cos_map, &cpu_mac, &flow_all, &flow_id, &limit, &limit_off, &debug, &debug_rx})
        ASSERT_EQ(install_element(HOST_SHELL_NODE_SWITCH, c), 0);

    // A keyword beats a free word even when abbreviated, so "show flow al" runs flow_all and only
    // "show flow 17" reaches flow_id. Later words can decide as well: after "debug rx" both debug
    // records are still possible, then "on" fits only the choice [on|off] and "enable" only
    // [enable|disable]. A null name in the last column means that no handler may run.
    const struct {
        const char *line;
        int result;
        const char *ran;
    } table[] = {
        {"show switch s", CMD_SUCCESS, "schedule"},
        {"show switch co", CMD_SUCCESS, "cos_map"},
        {"show switch c", CMD_ERR_AMBIGUOUS, nullptr},
        {"show switch cpu", CMD_SUCCESS, "cpu_mac"},
        {"show flow all", CMD_SUCCESS, "flow_all"},
        {"show flow 17", CMD_SUCCESS, "flow_id"},
        {"show flow al", CMD_SUCCESS, "flow_all"},
        {"set limit 3 all 500", CMD_SUCCESS, "limit"},
        {"set limit 3 all disable", CMD_SUCCESS, "limit_off"},
        {"debug rx on", CMD_SUCCESS, "debug"},
        {"debug rx enable", CMD_SUCCESS, "debug_rx"},
        {"show", CMD_ERR_INCOMPLETE, nullptr},
        {"nothing here", CMD_ERR_NO_MATCH, nullptr},
    };
    shell_sim::Session session;
    for (const auto &row : table) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(run_fresh(session, row.line), row.result);
        if (row.ran == nullptr) {
            EXPECT_TRUE(g_calls.empty());
        } else {
            ASSERT_EQ(g_calls.size(), 1u);
            EXPECT_STREQ(g_calls[0].self->name, row.ran);
            // Comparing the whole output also shows that the shell adds nothing of its own after a
            // successful command.
            EXPECT_EQ(session.output(), std::string("ran ") + row.ran + "\r\n");
        }
    }
}

TEST_F(ShellTest, HandlerResultAndArgumentOrder) {
    cmd_element cmd = make_cmd("switch test onuqinq <0-7> <1-16> <1-128> <vlan_action_num> <tunnel_id> [add|del]",
                               "cl_switch_test_onuqinq_cmd");
    ASSERT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &cmd), 0);
    shell_sim::Session session;
    // A warning is neither success nor one of the shell's matching errors, so seeing it come back
    // from run shows that the handler's own result is passed through.
    g_result = CMD_WARNING;
    EXPECT_EQ(session.run("switch test onuqinq 7 16 128 2 4095 d"), CMD_WARNING);
    ASSERT_EQ(g_calls.size(), 1u);
    // The three leading keywords are missing from the words, and the typed "d" arrives as "del",
    // so a handler can compare against the full choice only.
    EXPECT_EQ(g_calls[0].argv, (std::vector<std::string>{"7", "16", "128", "2", "4095", "del"}));
    EXPECT_EQ(session.output(), "ran cl_switch_test_onuqinq_cmd\r\n");
}

// -------------------------------------------------------- nodes and records

TEST_F(ShellTest, NodesAreSeparate) {
    cmd_element fdb = make_cmd("show fdb_switch portno <portno> <voltid>", "fdb");
    // Two records share one command string but sit in different nodes; only their names tell which
    // one ran.
    cmd_element stats = make_cmd("show stats_switch portno <portno> flag [0|1]", "stats14");
    cmd_element stats16 = make_cmd("show stats_switch portno <portno> flag [0|1]", "stats16");
    cmd_element version = make_cmd("show version", "version");
    ASSERT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &version), 0);
    ASSERT_EQ(install_element(HOST_SHELL_NODE_FDB, &fdb), 0);
    ASSERT_EQ(install_element(HOST_SHELL_NODE_PORT_STATS, &stats), 0);
    ASSERT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &stats16), 0);

    EXPECT_EQ(shell_sim::installed_strings(HOST_SHELL_NODE_SWITCH),
              (std::vector<std::string>{"show version", "show stats_switch portno <portno> flag [0|1]"}));
    EXPECT_EQ(shell_sim::installed(HOST_SHELL_NODE_FDB), std::vector<const cmd_element *>{&fdb});
    EXPECT_EQ(shell_sim::installed(HOST_SHELL_NODE_PORT_STATS), std::vector<const cmd_element *>{&stats});
    // A node without commands and numbers outside the range on either side all give an empty list,
    // so callers need not check the number first.
    EXPECT_TRUE(shell_sim::installed(0).empty());
    EXPECT_TRUE(shell_sim::installed(-1).empty());
    EXPECT_TRUE(shell_sim::installed(HOST_SHELL_NODE_NUM).empty());

    shell_sim::Session session; // node 16
    EXPECT_EQ(session.run("show fdb_switch portno 1 0"), CMD_ERR_NO_MATCH);
    EXPECT_EQ(session.run("show stats_switch portno 3 flag 1"), CMD_SUCCESS);
    ASSERT_EQ(shell_sim::set_node(session.vty(), HOST_SHELL_NODE_PORT_STATS), 0);
    EXPECT_EQ(session.run("show stats_switch portno 3 flag 0"), CMD_SUCCESS);
    EXPECT_EQ(session.run("show version"), CMD_ERR_NO_MATCH);
    ASSERT_EQ(shell_sim::set_node(session.vty(), HOST_SHELL_NODE_FDB), 0);
    EXPECT_EQ(session.run("show fdb_switch portno 1 0"), CMD_SUCCESS);
    // HOST_SHELL_NODE_NUM is one past the last node. The refused change leaves the session in the
    // node it was in.
    EXPECT_EQ(shell_sim::set_node(session.vty(), HOST_SHELL_NODE_NUM), -1);
    EXPECT_EQ(shell_sim::node(session.vty()), HOST_SHELL_NODE_FDB);

    // Five lines were run and two of them named a command of another node, which leaves three
    // calls. The order stats16, stats14, fdb follows the session's way through the nodes.
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_STREQ(g_calls[0].self->name, "stats16");
    EXPECT_STREQ(g_calls[1].self->name, "stats14");
    EXPECT_STREQ(g_calls[2].self->name, "fdb");
    EXPECT_EQ(g_calls[2].argv, (std::vector<std::string>{"1", "0"}));
}

TEST_F(ShellTest, RegistrationRefusesBadInput) {
    cmd_element ok = make_cmd("show version", "ok");
    EXPECT_EQ(install_element(-1, &ok), -1);
    EXPECT_EQ(install_element(HOST_SHELL_NODE_NUM, &ok), -1);
    EXPECT_EQ(install_element(HOST_SHELL_NODE_SWITCH, nullptr), -1);
    // A record needs both a handler and a command string; this one and the next each lack one of
    // them.
    cmd_element no_func = {"show version", nullptr, "", {}, "no_func"};
    EXPECT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &no_func), -1);
    cmd_element no_string = {nullptr, recording_handler, "", {}, "no_string"};
    EXPECT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &no_string), -1);
    // Strings the parser must refuse when the command is installed, not when a line is typed:
    // nothing to match, brackets left open or closed without a start, an empty choice, a range
    // without bounds or running backwards as in <16-1>, and a repeat count that is zero or not a
    // number.
    for (const char *bad : {"", "   ", "show [a|b", "show <1-", "show <>", "show [|]", "show {a}*0", "show a]",
                            "show {a", "show <16-1>", "show {a}*x", "show [a|<b]"}) {
        cmd_element c = make_cmd(bad, "bad");
        EXPECT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &c), -1) << '"' << bad << '"';
    }
    // None of the refused records may have been entered, not even in part.
    EXPECT_TRUE(shell_sim::installed(HOST_SHELL_NODE_SWITCH).empty());

    // Once per node; the same record may serve several nodes.
    EXPECT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &ok), 0);
    EXPECT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &ok), -1);
    EXPECT_EQ(install_element(HOST_SHELL_NODE_FDB, &ok), 0);
    EXPECT_EQ(shell_sim::installed(HOST_SHELL_NODE_SWITCH).size(), 1u);
    // Installing writes into the record itself: after the second registration shell[1] holds the
    // FDB node, although the switch node still lists the record too.
    EXPECT_EQ(ok.shell[1], static_cast<uint32_t>(HOST_SHELL_NODE_FDB));
}

// ------------------------------------------------------------------ sessions

TEST_F(ShellTest, SessionOutput) {
    shell_sim::Session session;
    // The answer is the number of characters written: "a=5 " is 4, and "b" with its line end on
    // the next call is 3.
    EXPECT_EQ(vty_out(session.vty(), "a=%d ", 5), 4);
    EXPECT_EQ(vty_direct_out(session.vty(), "%s\r\n", "b"), 3);
    // Longer than a typical formatting buffer, so text that was cut or dropped would show both in
    // the count and in the output taken below.
    const std::string big(5000, 'x');
    EXPECT_EQ(vty_out(session.vty(), "%s", big.c_str()), 5000);
    // Both output calls write into one buffer in call order, and take empties it, which the next
    // check relies on.
    EXPECT_EQ(session.take(), "a=5 b\r\n" + big);
    EXPECT_EQ(session.output(), "");
    EXPECT_EQ(vty_out(session.vty(), nullptr), -1);

    // The C library opens a temporary file for binary update, so the carriage returns come back
    // unchanged, and removes it when it is closed.
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // A session on a file writes straight to it and keeps nothing for output(). The file remains
    // the test's: it is still read after the session is destroyed and is closed by the test.
    struct vty *fs = shell_sim::create_file_session(f);
    EXPECT_EQ(vty_out(fs, "to %s\r\n", "file"), 9);
    EXPECT_EQ(vty_direct_out(fs, "!"), 1);
    EXPECT_EQ(shell_sim::output(fs), "");
    shell_sim::destroy_session(fs);
    // A stream that was just written must be repositioned before it is read; this also goes back
    // to the first byte.
    std::rewind(f);
    char buf[32] = {};
    // 9 characters from the first call and 1 from the second make 10. Reading at most 31 bytes
    // into the zeroed 32-byte buffer leaves a terminator for the string comparison.
    EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, f), 10u);
    EXPECT_STREQ(buf, "to file\r\n!");
    std::fclose(f);

    ConsoleCapture console;
    // With no session the text goes to the console, which is captured from the line above until
    // the test ends.
    EXPECT_EQ(vty_out(nullptr, "console %d\r\n", 1), 11);
    EXPECT_EQ(console.text(), "console 1\r\n");
}

TEST_F(ShellTest, RunningLines) {
    cmd_element version = make_cmd("show version", "version");
    ASSERT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &version), 0);

    // Without a session the line runs in the default node on the console.
    ConsoleCapture console;
    EXPECT_EQ(Hs_CLI_CmdProcString(nullptr, "show version"), CMD_SUCCESS);
    ASSERT_EQ(g_calls.size(), 1u);
    // The handler is given the same null session and passes it to vty_out, which is how its text
    // gets to the console.
    EXPECT_EQ(g_calls[0].vty, nullptr);
    EXPECT_EQ(console.text(), "ran version\r\n");

    shell_sim::Session session;
    // A null line is an error, while an empty or blank one succeeds without running anything; the
    // call count below is still the 1 from the console run.
    EXPECT_EQ(Hs_CLI_CmdProcString(session.vty(), nullptr), CMD_ERR_NO_MATCH);
    EXPECT_EQ(Hs_CLI_CmdProcString(session.vty(), ""), CMD_SUCCESS);
    EXPECT_EQ(Hs_CLI_CmdProcString(session.vty(), " \t\r\n"), CMD_SUCCESS);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(Hs_CLI_CmdProcString(session.vty(), "nothing here"), CMD_ERR_NO_MATCH);
    EXPECT_EQ(session.take(), "% Unknown command: nothing here\r\n");

    // One "show" and HOST_SHELL_ARGC_MAX times "version" make one word more than the limit. The
    // answer differs from the no-match that surplus words otherwise get, as in "show version now".
    std::string many = "show";
    for (int i = 0; i < HOST_SHELL_ARGC_MAX; ++i)
        many += " version";
    EXPECT_EQ(session.run(many), CMD_ERR_EXEED_ARGC_MAX);
    EXPECT_EQ(g_calls.size(), 1u);
}

// ------------------------------------------------------- answers and help

// A few commands with real help lines, the shapes that trouble a matcher.
class ShellAnswers : public ShellTest {
protected:
    void SetUp() override {
        // The base set-up empties the registry, so it has to come before the installs. The records
        // are members of the fixture and therefore stay in place for the whole test body.
        ShellTest::SetUp();
        for (cmd_element *c : {&shaper_, &version_, &limit_, &rate_, &perf_, &rx_})
            ASSERT_EQ(install_element(HOST_SHELL_NODE_SWITCH, c), 0);
    }
    // The help text has one line for each word of the command string, in order: five words here,
    // so <1-16> is described by "PON port" and <1-128> by "ONU id". The answers and the help below
    // quote these lines.
    cmd_element shaper_{"show onu shaper <1-16> <1-128>",
                        recording_handler,
                        "Show running information\nONU\nShaper\nPON port\nONU id\n",
                        {},
                        "shaper"};
    cmd_element version_{
        "show version", recording_handler, "Show running information\nDriver version\n", {}, "version"};
    cmd_element limit_{"set switch packet_limit <portno> [broadcast|all] <0-131071>",
                       recording_handler,
                       "Set configuration\nSwitch chip\nSuppression\nLogical port\nPacket type\nRate\n",
                       {},
                       "limit"};
    // A bracketed choice uses one help line for all its alternatives, so 1g and 10g share "Port
    // type". The typed word "1" begins both and is ambiguous, whereas "10" settles it.
    cmd_element rate_{"set switch port_rate <portno> [1g|10g]",
                      recording_handler,
                      "Set configuration\nSwitch chip\nPort rate\nLogical port\nPort type\n",
                      {},
                      "rate"};
    cmd_element perf_{"set switch performace_test [enable|disable]",
                      recording_handler,
                      "Set configuration\nSwitch chip\nPerformance test\nOn or off\n",
                      {},
                      "perf"};
    // The braces take no help line of their own: seven lines serve three keywords and the two
    // words of each group.
    cmd_element rx_{"set cpu_packet rx {[vlan] [<1-4095>]}*1 {[count] [<0-255>]}*1",
                    recording_handler,
                    "Set configuration\nCPU packets\nReceived\nBy VLAN\nVLAN id\nHow many\nCount\n",
                    {},
                    "rx"};
};

TEST_F(ShellAnswers, LinesThatDoNotFit) {
    // The marker stands under the first word at fault, counted in the line as typed. In "show onu
    // shaper 17 1" the 17 starts at offset 16, and the two-space indent puts the caret after 18
    // spaces; the double space in the second row moves its caret along. Choices are listed in
    // sorted order, so 10g comes before 1g. "set switch p enable" stays ambiguous although only
    // performace_test would be complete with it, because the other two commands can take "enable"
    // as their <portno>.
    const struct {
        const char *line;
        int result;
        const char *answer;
    } table[] = {
        {"show onu shaper 17 1", CMD_ERR_NO_MATCH,
         "% Invalid input detected at '^' marker.\r\n"
         "  show onu shaper 17 1\r\n"
         "                  ^\r\n"
         "% Expected <1-16>: PON port\r\n"},
        {"show  onu shaper 16 x", CMD_ERR_NO_MATCH,
         "% Invalid input detected at '^' marker.\r\n"
         "  show  onu shaper 16 x\r\n"
         "                      ^\r\n"
         "% Expected <1-128>: ONU id\r\n"},
        {"show onu shaper 16 129", CMD_ERR_NO_MATCH, nullptr},
        {"show version now", CMD_ERR_NO_MATCH,
         "% Invalid input detected at '^' marker.\r\n"
         "  show version now\r\n"
         "               ^\r\n"
         "% Expected the end of the line\r\n"},
        {"set switch port_rate 3 x", CMD_ERR_NO_MATCH,
         "% Invalid input detected at '^' marker.\r\n"
         "  set switch port_rate 3 x\r\n"
         "                         ^\r\n"
         "% Expected one of: 10g 1g\r\n"},
        {"set cpu_packet rx count 1 vlan 2", CMD_ERR_NO_MATCH, nullptr},
        {"s", CMD_ERR_AMBIGUOUS, "% Ambiguous command: s\r\n%   \"s\" may be: set show\r\n"},
        {"set switch p enable", CMD_ERR_AMBIGUOUS,
         "% Ambiguous command: set switch p enable\r\n%   \"p\" may be: packet_limit performace_test port_rate\r\n"},
        {"set switch port_rate 3 1", CMD_ERR_AMBIGUOUS,
         "% Ambiguous command: set switch port_rate 3 1\r\n%   \"1\" may be: 10g 1g\r\n"},
        {"show onu", CMD_ERR_INCOMPLETE, "% Command incomplete.\r\n"},
        {"set cpu_packet", CMD_ERR_INCOMPLETE, "% Command incomplete.\r\n"},
        {"bogus", CMD_ERR_NO_MATCH, "% Unknown command: bogus\r\n"},
        // ranges at their bounds, unique abbreviations, optional groups
        {"show onu shaper 16 128", CMD_SUCCESS, "ran shaper\r\n"},
        {"sh on sh 1 1", CMD_SUCCESS, "ran shaper\r\n"},
        {"set sw pe e", CMD_SUCCESS, "ran perf\r\n"},
        {"set switch packet_limit 3 a 131071", CMD_SUCCESS, "ran limit\r\n"},
        {"set switch port_rate 3 10", CMD_SUCCESS, "ran rate\r\n"},
        {"set cpu_packet rx vlan 4095 count 0", CMD_SUCCESS, "ran rx\r\n"},
    };
    shell_sim::Session session;
    for (const auto &row : table) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(run_fresh(session, row.line), row.result);
        // A null answer means that only the result code and the absence of a call are checked.
        if (row.answer != nullptr) {
            EXPECT_EQ(session.output(), row.answer);
        }
        EXPECT_EQ(g_calls.size(), row.result == CMD_SUCCESS ? 1u : 0u);
    }
}

TEST_F(ShellAnswers, HelpAndCompletion) {
    // A trailing space asks for the next word, without it the last word is still being typed: "sh"
    // offers show, "show " offers onu and version. Ranges and free words appear in the help but
    // offer nothing to complete. <cr> stands where the line could end, so after "rx vlan 10 " both
    // count and <cr> are listed, and vlan is not since its group is used up. A wrong earlier word
    // gets the same marker answer as when the line is run.
    const struct {
        const char *typed;
        const char *help;
        std::vector<std::string> completions;
    } table[] = {
        {"show onu shaper ", "  <1-16>  PON port\r\n", {}},
        {"show onu shaper 16 128 ", "  <cr>\r\n", {}},
        {"show onu shaper 17 ",
         "% Invalid input detected at '^' marker.\r\n  show onu shaper 17\r\n                  ^\r\n"
         "% Expected <1-16>: PON port\r\n",
         {}},
        {"sh", "  show  Show running information\r\n", {"show"}},
        {"show ", "  onu      ONU\r\n  version  Driver version\r\n", {"onu", "version"}},
        {"set switch p",
         "  packet_limit     Suppression\r\n  performace_test  Performance test\r\n  port_rate        Port rate\r\n",
         {"packet_limit", "performace_test", "port_rate"}},
        {"set switch port_rate 3 ", "  10g  Port type\r\n  1g   Port type\r\n", {"10g", "1g"}},
        {"set cpu_packet rx ", "  count  How many\r\n  vlan   By VLAN\r\n  <cr>\r\n", {"count", "vlan"}},
        {"set cpu_packet rx vlan 10 ", "  count  How many\r\n  <cr>\r\n", {"count"}},
        {"set switch packet_limit ", "  <portno>  Logical port\r\n", {}},
        {"xyz", "% There is no matched command.\r\n", {}},
        {"s x ", "% Ambiguous command: s x\r\n%   \"s\" may be: set show\r\n", {}},
    };
    shell_sim::Session session;
    for (const auto &row : table) {
        SCOPED_TRACE(row.typed);
        session.clear();
        shell_sim::help(session.vty(), row.typed);
        EXPECT_EQ(session.output(), row.help);
        EXPECT_EQ(shell_sim::complete(session.vty(), row.typed).words, row.completions);
    }
    // The shell's own commands come with every node's help.
    session.clear();
    shell_sim::help(session.vty(), "");
    // Only the presence of each name is checked, because the six commands of the node are listed
    // in the same output.
    for (const char *own : {"  end ", "  exit ", "  help ", "  list ", "  node "})
        EXPECT_NE(session.output().find(own), std::string::npos) << own << session.output();
    EXPECT_TRUE(g_calls.empty());
}

// The result of warning_handler, set for each row. It is separate from g_result, and SetUp does
// not reset it.
int g_warning_text_result = 0;
// Prints its first word only, so the typed line decides the text and the global decides the
// result.
int warning_handler(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    vty_out(vty, "%s\r\n", argc > 0 ? argv[0] : "");
    return g_warning_text_result;
}

// A handler's "Input error!" is followed by the command's syntax; other
// warnings and successes are left as the handler wrote them.
TEST_F(ShellTest, InputErrorIsFollowedByTheSyntax) {
    cmd_element cmd = {"set   value [Input|other] <word>", warning_handler, "", {}, "value"};
    ASSERT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &cmd), 0);
    // The first row prints just "Input", which is not the full error text, so no syntax line may
    // follow even with a warning. The other two print the same text with either result and must
    // come out alike.
    const struct {
        const char *line;
        int result;
        const char *output;
    } table[] = {
        {"set value Input error!", CMD_WARNING, "Input\r\n"}, // only the first word goes out
        {"set value other x", CMD_WARNING, "other\r\n"},
        {"set value other x", CMD_SUCCESS, "other\r\n"},
    };
    shell_sim::Session session;
    for (const auto &row : table) {
        g_warning_text_result = row.result;
        session.clear();
        EXPECT_EQ(session.run(row.line), row.result);
        EXPECT_EQ(session.output(), row.output) << row.line;
    }
    cmd_element input_error = {"check <word>", recording_handler, "", {}, "check"};
    // Replaced before the record is installed. A lambda without captures converts to the plain
    // function pointer that the record holds.
    input_error.func = [](cmd_element *, struct vty *vty, int, const char *[]) {
        vty_out(vty, "Input error!\r\n");
        return CMD_WARNING;
    };
    ASSERT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &input_error), 0);
    session.clear();
    EXPECT_EQ(session.run("check 12ab"), CMD_WARNING);
    EXPECT_EQ(session.output(), "Input error!\r\n% Syntax: check <word>\r\n");
    session.clear();
    // The last row of the table left the handler's result at success. The output must hold no
    // trace of the "Input error!" printed by the command before it.
    EXPECT_EQ(session.run("set value other x"), CMD_SUCCESS); // the tail of the last command is gone
    EXPECT_EQ(session.output(), "other\r\n");
}

// ------------------------------------------------------ nodes and the shell's own

TEST_F(ShellTest, NodesPromptsAndTheShellsOwnCommands) {
    cmd_element fdb = make_cmd("show fdb_switch portno <portno> <voltid>", "fdb");
    cmd_element stats = make_cmd("show stats_switch portno <portno> flag [0|1]", "stats");
    cmd_element sim = make_cmd("sim state", "sim");
    ASSERT_EQ(install_element(HOST_SHELL_NODE_FDB, &fdb), 0);
    ASSERT_EQ(install_element(HOST_SHELL_NODE_PORT_STATS, &stats), 0);
    // A global command is found in whichever node the session is in; the steps run it from fdb and
    // from the switch node. Like one bound to a node, it can be installed only once.
    ASSERT_EQ(shell_sim::install_global(&sim), 0);
    EXPECT_EQ(shell_sim::install_global(&sim), -1);

    shell_sim::Session session;
    // The rows depend on each other: each starts in the node the previous one left. "no
    // port_stats" is "node" abbreviated, "node fdb" moves straight from one node to another, and a
    // bad node name changes nothing. The prompt names the node except in the switch node, where a
    // session starts.
    const struct {
        const char *line;
        int result;
        int node;
        const char *prompt;
        const char *ran; // handler that ran, if any
    } steps[] = {
        {"show fdb_switch portno 1 0", CMD_ERR_NO_MATCH, 16, "card# ", nullptr},
        {"node fdb", CMD_SUCCESS, 13, "card(fdb)# ", nullptr},
        {"show fdb_switch portno 1 0", CMD_SUCCESS, 13, "card(fdb)# ", "fdb"},
        {"sim state", CMD_SUCCESS, 13, "card(fdb)# ", "sim"},
        {"exit", CMD_SUCCESS, 16, "card# ", nullptr},
        {"no port_stats", CMD_SUCCESS, 14, "card(port_stats)# ", nullptr},
        {"show stats_switch portno 3 flag 1", CMD_SUCCESS, 14, "card(port_stats)# ", "stats"},
        {"node fdb", CMD_SUCCESS, 13, "card(fdb)# ", nullptr},
        {"end", CMD_SUCCESS, 16, "card# ", nullptr},
        {"node bogus", CMD_ERR_NO_MATCH, 16, "card# ", nullptr},
        {"sim state", CMD_SUCCESS, 16, "card# ", "sim"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.line);
        g_calls.clear();
        EXPECT_EQ(session.run(s.line), s.result);
        EXPECT_EQ(shell_sim::node(session.vty()), s.node);
        EXPECT_EQ(shell_sim::prompt(session.vty(), "card"), s.prompt);
        if (s.ran != nullptr) {
            ASSERT_EQ(g_calls.size(), 1u);
            EXPECT_STREQ(g_calls[0].self->name, s.ran);
        } else {
            EXPECT_TRUE(g_calls.empty());
        }
    }
    // The exit and end among the steps were given inside other nodes, where they only lead back to
    // the switch node.
    EXPECT_FALSE(shell_sim::leaving(session.vty()));

    // list: the node's commands, then those of every node.
    ASSERT_EQ(session.run("node fdb"), CMD_SUCCESS);
    session.clear();
    ASSERT_EQ(session.run("list"), CMD_SUCCESS);
    // The global sim command is listed after the shell's own five, in the section of commands that
    // hold everywhere.
    EXPECT_EQ(session.output(),
              "  show fdb_switch portno <portno> <voltid>\r\nCommands of every node:\r\n  help\r\n  list\r\n"
              "  node {fdb|port_stats|switch}\r\n  exit\r\n  end\r\n  sim state\r\n");
    EXPECT_EQ(session.run("help"), CMD_SUCCESS);
    EXPECT_NE(session.output().find("Tab "), std::string::npos);

    // exit leaves a node, then the shell.
    ASSERT_EQ(session.run("exit"), CMD_SUCCESS);
    EXPECT_FALSE(shell_sim::leaving(session.vty()));
    ASSERT_EQ(session.run("exit"), CMD_SUCCESS);
    EXPECT_TRUE(shell_sim::leaving(session.vty()));

    // reset keeps the shell's own commands, forgets the others.
    shell_sim::reset();
    EXPECT_EQ(shell_sim::shell_commands().size(), 5u);
    EXPECT_TRUE(shell_sim::installed_global().empty());
    // The same record was refused as a duplicate earlier in this test; it is accepted now because
    // the reset dropped its first registration.
    EXPECT_EQ(shell_sim::install_global(&sim), 0);
}

// ------------------------------------------------------------------ scripts

struct ScriptCase {
    // A script's text, how it is to be read and what must come of it.
    const char *name;
    const char *text;
    bool keep_going;
    // Blank lines and comments, indented ones included, are not counted as run. A line that
    // matches no command counts as run and failed, like a handler's warning. first_failed is 0
    // when nothing failed.
    unsigned run, failed, first_failed;
    // Set only when a failure cut the script short; a script ended by exit, or read to its end in
    // spite of failures, leaves it false.
    bool stopped;
    std::vector<std::string> ran; // handlers, in order
    const char *transcript;       // when set: the whole output
};

// Rewound so the reader starts at the first line. The caller closes the file.
std::FILE *script_file(const char *text) {
    std::FILE *f = std::tmpfile();
    std::fputs(text, f);
    std::rewind(f);
    return f;
}

TEST_F(ShellTest, ScriptsEchoSkipAndStop) {
    cmd_element version = make_cmd("show version", "version");
    cmd_element fails = make_cmd("fail now", "fails");
    // This handler takes the place of recording_handler, so it has to note the call itself or the
    // case would miss "fails" in its list. Its warning is what makes the line count as failed.
    fails.func = [](cmd_element *self, struct vty *vty, int, const char *[]) {
        g_calls.push_back({self, vty, {}});
        vty_out(vty, "failed\r\n");
        return CMD_WARNING;
    };
    ASSERT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &version), 0);
    ASSERT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &fails), 0);
    // The transcripts show each line echoed behind the prompt and ending in a bare line feed,
    // while handler output ends in a carriage return and line feed. A last line without a line
    // feed still runs. "show ?" prints help and counts as run, not failed; "version" stands there
    // without a description because make_cmd supplies a help line for the first word only.
    const ScriptCase cases[] = {
        {"passing",
         "# comment\n\n   \nshow version\n  # indented comment\nshow version",
         false,
         2,
         0,
         0,
         false,
         {"version", "version"},
         "card# show version\nran version\r\ncard# show version\nran version\r\n"},
        {"stops",
         "show version\nfail now\nshow version\n",
         false,
         2,
         1,
         2,
         true,
         {"version", "fails"},
         "card# show version\nran version\r\ncard# fail now\nfailed\r\n"},
        {"keeps going", "fail now\nbogus\nshow version\n", true, 3, 2, 1, false, {"fails", "version"}, nullptr},
        {"no match stops", "show\nshow version\n", false, 1, 1, 1, true, {}, "card# show\n% Command incomplete.\r\n"},
        {"help lines pass",
         "show ?\nshow version\n",
         false,
         2,
         0,
         0,
         false,
         {"version"},
         "card# show ?\n  version\r\ncard# show version\nran version\r\n"},
        {"exit ends it", "show version\nexit\nshow version\n", false, 2, 0, 0, false, {"version"}, nullptr},
        {"nodes", "node fdb\nshow version\nexit\nshow version\n", false, 4, 1, 2, false, {"version"}, nullptr},
    };
    for (const ScriptCase &c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        // Each case needs a session of its own, since a script can leave one in another node or
        // marked as leaving.
        shell_sim::Session session;
        std::FILE *f = script_file(c.text);
        shell_sim::ReaderOptions o;
        // The "nodes" case has to read on after a failure too: its second line, "show version", is
        // unknown in the fdb node, and only the exit after it brings the last line back to where
        // the command exists. Hence 4 lines run, 1 failed, and the first failure at 2.
        o.keep_going = c.keep_going || std::string(c.name) == "nodes";
        const shell_sim::ScriptResult r = shell_sim::run_script(session.vty(), f, o);
        std::fclose(f);
        EXPECT_EQ(r.run, c.run);
        EXPECT_EQ(r.failed, c.failed);
        EXPECT_EQ(r.first_failed, c.first_failed);
        EXPECT_EQ(r.stopped, c.stopped);
        std::vector<std::string> ran;
        for (const Call &call : g_calls)
            ran.emplace_back(call.self->name);
        // Lines that matched nothing leave no entry, so "keeps going" lists two handlers for its
        // three lines.
        EXPECT_EQ(ran, c.ran);
        if (c.transcript != nullptr) {
            EXPECT_EQ(session.output(), c.transcript);
        }
    }
}

} // namespace
