// Host-shell stand-in: registration per node, command matching of every
// token kind, the words handed to handlers, and session output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console_capture.h"
#include "host_shell.h"
#include "shell_sim.h"

namespace {

struct Call {
    cmd_element *self;
    struct vty *vty;
    std::vector<std::string> argv;
};
std::vector<Call> g_calls;
int g_result = CMD_SUCCESS;

int recording_handler(cmd_element *self, struct vty *vty, int argc, const char *argv[]) {
    Call c{self, vty, {}};
    for (int i = 0; i < argc; ++i)
        c.argv.emplace_back(argv[i]);
    EXPECT_EQ(argv[argc], nullptr);
    g_calls.push_back(c);
    vty_out(vty, "ran %s\r\n", self->name);
    return g_result;
}

cmd_element make_cmd(const char *string, const char *name) {
    return cmd_element{string, recording_handler, "help\n", {}, name};
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell_sim::reset();
        g_calls.clear();
        g_result = CMD_SUCCESS;
    }
    void TearDown() override { shell_sim::reset(); }
};

// ---------------------------------------------------------------- matching

struct MatchCase {
    const char *command;
    const char *line;
    int result;
    std::vector<std::string> argv;  // when the handler ran
};

TEST_F(ShellTest, TokenKinds) {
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
        {"debug [error|warn|rx|tx] [on|off]", "debug rx o", CMD_ERR_NO_MATCH, {}},
        {"debug [error|warn|rx|tx] [on|off]", "debug bogus on", CMD_ERR_NO_MATCH, {}},
        {"set debug_level [ info | warn | error |none ]", "set debug_level none", CMD_SUCCESS, {"none"}},
        {"set switch nni_link_mode [normal |gold|trunk_normal |100g]", "set switch nni_link_mode trunk_normal",
         CMD_SUCCESS, {"trunk_normal"}},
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
        {"set cpu_packet rx {[all]}*1 {[vlan] [<1-4095>]}*1 {[port] [<0-255>]}*1", "set cpu_packet rx", CMD_SUCCESS,
         {}},
        {"set cpu_packet rx {[all]}*1 {[vlan] [<1-4095>]}*1 {[port] [<0-255>]}*1", "set cpu_packet rx vlan 10 port 3",
         CMD_SUCCESS, {"vlan", "10", "port", "3"}},
        {"set cpu_packet rx {[all]}*1 {[vlan] [<1-4095>]}*1 {[port] [<0-255>]}*1", "set cpu_packet rx port 255",
         CMD_SUCCESS, {"port", "255"}},
        {"set cpu_packet rx {[all]}*1 {[vlan] [<1-4095>]}*1 {[port] [<0-255>]}*1", "set cpu_packet rx all",
         CMD_SUCCESS, {"all"}},
        {"set cpu_packet rx {[all]}*1 {[vlan] [<1-4095>]}*1 {[port] [<0-255>]}*1",
         "set cpu_packet rx vlan 10 vlan 11", CMD_ERR_NO_MATCH, {}},
        {"set cpu_packet rx {[all]}*1 {[vlan] [<1-4095>]}*1 {[port] [<0-255>]}*1",
         "set cpu_packet rx port 3 vlan 10", CMD_ERR_NO_MATCH, {}},
        {"set cpu_packet rx {[all]}*1 {[vlan] [<1-4095>]}*1 {[port] [<0-255>]}*1", "set cpu_packet rx vlan",
         CMD_ERR_INCOMPLETE, {}},
        {"acl add {[sip|dip| dscp] <value>}*2 done", "acl add sip 1 dscp 2 done", CMD_SUCCESS,
         {"sip", "1", "dscp", "2"}},
        {"acl add {[sip|dip| dscp] <value>}*2 done", "acl add done", CMD_SUCCESS, {}},
        {"acl add {[sip|dip| dscp] <value>}*2 done", "acl add sip 1 dip 2 dscp 3 done", CMD_ERR_NO_MATCH, {}},
        {"group {a <x>} b", "group a 1 b", CMD_SUCCESS, {"1"}},
        // line feeds separate tokens in the command string, tabs in the line
        {"show\nswitch  temperature", "show\tswitch temperature\n", CMD_SUCCESS, {}},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " <- " + c.line);
        shell_sim::reset();
        g_calls.clear();
        cmd_element cmd = make_cmd(c.command, "cl_case_cmd");
        ASSERT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &cmd), 0);
        shell_sim::Session session;
        EXPECT_EQ(session.run(c.line), c.result);
        if (c.result == CMD_SUCCESS) {
            ASSERT_EQ(g_calls.size(), 1u);
            EXPECT_EQ(g_calls[0].argv, c.argv);
            EXPECT_EQ(g_calls[0].self, &cmd);
            EXPECT_EQ(g_calls[0].vty, session.vty());
        } else {
            EXPECT_TRUE(g_calls.empty());
            EXPECT_NE(session.output().find("% "), std::string::npos) << session.output();
        }
    }
}

// Among several commands the best match per word wins; equal matches are ambiguous.
TEST_F(ShellTest, ChoiceBetweenCommands) {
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
        g_calls.clear();
        session.clear();
        EXPECT_EQ(session.run(row.line), row.result);
        if (row.ran == nullptr) {
            EXPECT_TRUE(g_calls.empty());
        } else {
            ASSERT_EQ(g_calls.size(), 1u);
            EXPECT_STREQ(g_calls[0].self->name, row.ran);
            EXPECT_EQ(session.output(), std::string("ran ") + row.ran + "\r\n");
        }
    }
}

TEST_F(ShellTest, HandlerResultAndArgumentOrder) {
    cmd_element cmd = make_cmd("switch test onuqinq <0-7> <1-16> <1-128> <vlan_action_num> <tunnel_id> [add|del]",
                               "cl_switch_test_onuqinq_cmd");
    ASSERT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &cmd), 0);
    shell_sim::Session session;
    g_result = CMD_WARNING;
    EXPECT_EQ(session.run("switch test onuqinq 7 16 128 2 4095 d"), CMD_WARNING);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].argv, (std::vector<std::string>{"7", "16", "128", "2", "4095", "del"}));
    EXPECT_EQ(session.output(), "ran cl_switch_test_onuqinq_cmd\r\n");
}

// -------------------------------------------------------- nodes and records

TEST_F(ShellTest, NodesAreSeparate) {
    cmd_element fdb = make_cmd("show fdb_switch portno <portno> <voltid>", "fdb");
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
    EXPECT_TRUE(shell_sim::installed(0).empty());
    EXPECT_TRUE(shell_sim::installed(-1).empty());
    EXPECT_TRUE(shell_sim::installed(HOST_SHELL_NODE_NUM).empty());

    shell_sim::Session session;  // node 16
    EXPECT_EQ(session.run("show fdb_switch portno 1 0"), CMD_ERR_NO_MATCH);
    EXPECT_EQ(session.run("show stats_switch portno 3 flag 1"), CMD_SUCCESS);
    ASSERT_EQ(shell_sim::set_node(session.vty(), HOST_SHELL_NODE_PORT_STATS), 0);
    EXPECT_EQ(session.run("show stats_switch portno 3 flag 0"), CMD_SUCCESS);
    EXPECT_EQ(session.run("show version"), CMD_ERR_NO_MATCH);
    ASSERT_EQ(shell_sim::set_node(session.vty(), HOST_SHELL_NODE_FDB), 0);
    EXPECT_EQ(session.run("show fdb_switch portno 1 0"), CMD_SUCCESS);
    EXPECT_EQ(shell_sim::set_node(session.vty(), HOST_SHELL_NODE_NUM), -1);
    EXPECT_EQ(shell_sim::node(session.vty()), HOST_SHELL_NODE_FDB);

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
    cmd_element no_func = {"show version", nullptr, "", {}, "no_func"};
    EXPECT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &no_func), -1);
    cmd_element no_string = {nullptr, recording_handler, "", {}, "no_string"};
    EXPECT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &no_string), -1);
    for (const char *bad : {"", "   ", "show [a|b", "show <1-", "show <>", "show [|]", "show {a}*0", "show a]",
                            "show {a", "show <16-1>", "show {a}*x", "show [a|<b]"}) {
        cmd_element c = make_cmd(bad, "bad");
        EXPECT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &c), -1) << '"' << bad << '"';
    }
    EXPECT_TRUE(shell_sim::installed(HOST_SHELL_NODE_SWITCH).empty());

    // Once per node; the same record may serve several nodes.
    EXPECT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &ok), 0);
    EXPECT_EQ(install_element(HOST_SHELL_NODE_SWITCH, &ok), -1);
    EXPECT_EQ(install_element(HOST_SHELL_NODE_FDB, &ok), 0);
    EXPECT_EQ(shell_sim::installed(HOST_SHELL_NODE_SWITCH).size(), 1u);
    EXPECT_EQ(ok.shell[1], static_cast<uint32_t>(HOST_SHELL_NODE_FDB));
}

// ------------------------------------------------------------------ sessions

TEST_F(ShellTest, SessionOutput) {
    shell_sim::Session session;
    EXPECT_EQ(vty_out(session.vty(), "a=%d ", 5), 4);
    EXPECT_EQ(vty_direct_out(session.vty(), "%s\r\n", "b"), 3);
    const std::string big(5000, 'x');
    EXPECT_EQ(vty_out(session.vty(), "%s", big.c_str()), 5000);
    EXPECT_EQ(session.take(), "a=5 b\r\n" + big);
    EXPECT_EQ(session.output(), "");
    EXPECT_EQ(vty_out(session.vty(), nullptr), -1);

    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    struct vty *fs = shell_sim::create_file_session(f);
    EXPECT_EQ(vty_out(fs, "to %s\r\n", "file"), 9);
    EXPECT_EQ(vty_direct_out(fs, "!"), 1);
    EXPECT_EQ(shell_sim::output(fs), "");
    shell_sim::destroy_session(fs);
    std::rewind(f);
    char buf[32] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, f), 10u);
    EXPECT_STREQ(buf, "to file\r\n!");
    std::fclose(f);

    ConsoleCapture console;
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
    EXPECT_EQ(g_calls[0].vty, nullptr);
    EXPECT_EQ(console.text(), "ran version\r\n");

    shell_sim::Session session;
    EXPECT_EQ(Hs_CLI_CmdProcString(session.vty(), nullptr), CMD_ERR_NO_MATCH);
    EXPECT_EQ(Hs_CLI_CmdProcString(session.vty(), ""), CMD_SUCCESS);
    EXPECT_EQ(Hs_CLI_CmdProcString(session.vty(), " \t\r\n"), CMD_SUCCESS);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(Hs_CLI_CmdProcString(session.vty(), "show nothing"), CMD_ERR_NO_MATCH);
    EXPECT_EQ(session.take(), "% Unknown command: show nothing\r\n");

    std::string many = "show";
    for (int i = 0; i < HOST_SHELL_ARGC_MAX; ++i)
        many += " version";
    EXPECT_EQ(session.run(many), CMD_ERR_EXEED_ARGC_MAX);
    EXPECT_EQ(g_calls.size(), 1u);
}

}  // namespace
