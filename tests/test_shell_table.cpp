// The host shell on the library's own command table: every registered
// command can be reached in its node, and the trickiest strings of the table
// (optional groups, long alternative lists, ranges at their bounds, shared
// prefixes) are matched, answered and helped as a router shell would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "npd_sim.h"
#include "shell_sim.h"
#include "vro_cli.h"

namespace {

// The command table that the library registers itself is checked against the shell's matcher,
// answers and help. The fixture resets both simulators and registers the table anew, then the
// tests move one session between nodes. Lines that should be accepted are only resolved to their
// record, so the real handlers stay out of it, while refused lines are run to collect the answer.
class ShellTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        npd_sim::reset();
        shell_sim::reset();
        // Has to follow the shell reset, which would forget the commands, and a second
        // registration without a reset would be refused.
        ASSERT_EQ(switch_cli_cmd_init(), 0);
    }
    shell_sim::Session session_;
};

// A line for a command built from its tokens: the first (or last)
// alternative, the low (or high) end of each range, "7" for a free word.
std::string sample_line(const cmd_element *c, bool high) {
    std::string line;
    // Each token is copied because it is rewritten in place into the word that will be typed.
    for (std::string t : shell_sim::tokens(c)) {
        if (t.front() == '[') {
            const std::string inner = t.substr(1, t.size() - 2);
            // Picks the first or last choice by cutting at the matching bar. A bracket with a
            // single word has no bar and is used whole.
            const size_t cut = high ? inner.rfind('|') : inner.find('|');
            t = cut == std::string::npos ? inner : (high ? inner.substr(cut + 1) : inner.substr(0, cut));
        }
        // Not an else branch, because the choice just picked may itself be a range: from
        // [0|<1-10000000>] the low line gets "0", and the high line gets <1-10000000>, which
        // becomes "10000000" here.
        if (t.front() == '<') {
            const size_t dash = t.find('-');
            // A dash alone does not make a range, since a free word's name may contain one, so the
            // first character must be a digit too. For <1-16> the dash is at index 2, which gives
            // "1" for the low end and "16" for the high end.
            if (dash != std::string::npos && std::isdigit(static_cast<unsigned char>(t[1])))
                t = high ? t.substr(dash + 1, t.size() - dash - 2) : t.substr(1, dash - 1);
            else
                t = "7";
        } else if (std::isupper(static_cast<unsigned char>(t.front()))) {
            t = "7";
        }
        line += (line.empty() ? "" : " ") + t;
    }
    return line;
}

// Turns each registered command into two sample lines and expects the matcher to find that same
// record again. A command hidden behind another one in its node, or made ambiguous by it, fails
// here.
TEST_F(ShellTableTest, EveryCommandIsReachableInItsNode) {
    size_t reached = 0;
    for (const shell_sim::NodeInfo &n : shell_sim::named_nodes()) {
        ASSERT_EQ(shell_sim::set_node(session_.vty(), n.node), 0);
        for (const cmd_element *c : shell_sim::installed(n.node)) {
            for (bool high : {false, true}) {
                const std::string line = sample_line(c, high);
                // Compares addresses, so a different record with an equal command string in
                // another node would not pass.
                EXPECT_EQ(shell_sim::resolve(session_.vty(), line), c) << "node " << n.node << ": " << line;
                ++reached;
            }
        }
    }
    // Two lines per registered command. The total also catches a command registered in a node that
    // named_nodes does not list, which the loops would pass over.
    EXPECT_EQ(reached, 2 * SWITCH_CLI_REGISTERED_NUM);
}

// Shared prefixes, long lists of choices, range limits and optional groups are tried on the real
// strings. For example, "set switch p" fits four keywords while "pe" fits one, and flow 18000 is
// accepted where 18001 is refused with the range it should have been in.
TEST_F(ShellTableTest, TrickyLines) {
    const struct {
        int node;
        const char *line;
        const cmd_element *runs;  // null: refused with `answer`
        const char *answer;
    } table[] = {
        // prefixes shared by several commands
        {16, "s", nullptr, "%   \"s\" may be: set show switch\r\n"},
        {16, "set switch p enable", nullptr,
         "%   \"p\" may be: packet_limit performace_test port_rate ptype_capture\r\n"},
        {16, "set switch pe enable", &cl_switch_set_performance_test_enable_cmd, nullptr},
        {16, "debug s on", nullptr, "%   \"s\" may be: sdkerror show softvlan\r\n"},
        {16, "debug sd on", &cl_debug_cmd, nullptr},
        {16, "debug rx e", &cl_set_debug_rx_cmd, nullptr},
        {16, "debug rx on", &cl_debug_cmd, nullptr},
        // a long list of alternatives
        {16, "show switch protocol_action d direction all mode 1 volt 0", nullptr,
         "%   \"d\" may be: dhcp_ack dhcp_req dhcp_v6 dmac_0180c2 dmac_mc_not_igmp\r\n"},
        {16, "show switch protocol_action ar direction a mode 1 volt 0", &cl_get_switch_global_protocol_action_cmd,
         nullptr},
        {16, "show switch protocol_action mld_ direction all mode 1 volt 0", &cl_get_switch_global_protocol_action_cmd,
         nullptr},
        // ranges at their bounds, [0|<1-N>] choices
        {16, "show onu shaper 16 128", &cl_show_hqos_gqid_status_cmd, nullptr},
        {16, "show onu shaper 17 1", nullptr, "% Expected <1-16>: PON port number (1-16)\r\n"},
        {16, "show onu shaper 1 0", nullptr, "% Expected <1-128>: ONU id (1-128)\r\n"},
        {16, "set flow 18000 max_mac_num 40000", &cl_set_flow_max_mac_num_cmd, nullptr},
        {16, "set flow 18001 max_mac_num 1", nullptr, "% Expected <0-18000>: Flow id (0-18000)\r\n"},
        {16, "set switch port_rate 3 port_tpye 10 egress 0 10000000", &cl_switch_set_port_rate_cmd, nullptr},
        {16, "set switch port_rate 3 port_tpye 1g egress 10000001 0", nullptr, "% Expected one of: 0 <1-10000000>\r\n"},
        {16, "set switch port_rate 3 port_tpye 1 egress 0 0", nullptr, "%   \"1\" may be: 10g 1g\r\n"},
        // optional groups: any subset, in order, once each
        {16, "set cpu_packet rx", &cl_cpu_packet_rx_stat_cmd, nullptr},
        {16, "set cpu_packet rx all vlan 4095 port 255 ptype 1024 count 255", &cl_cpu_packet_rx_stat_cmd, nullptr},
        {16, "set cpu_packet rx count 1 vlan 2", nullptr, "% Expected the end of the line\r\n"},
        {16, "set cpu_packet tx ethtype 65535", &cl_cpu_packet_tx_stat_cmd, nullptr},
        {16, "set cpu_packet tx ethtype 65536", nullptr, "% Expected <0-65535>: Ethernet type\r\n"},
        {16,
         "acl add ing 1 1 redir_port uni vlan_pri 7 int_pri 7 tos 7 assure_rate 0 peak_cell_rate 0 sip 1.1.1.1 dip "
         "2.2.2.2 dscp 3 ethtype 2048 smac 001122334455 dmac 001122334466 ovlan 10 ivlan 20",
         &cl_add_acl_cli_cmd, nullptr},
        {16,
         "acl add ing 1 1 redir_port uni vlan_pri 7 int_pri 7 tos 7 assure_rate 0 peak_cell_rate 0 sip 1.1.1.1 dip "
         "2.2.2.2 dscp 3 ethtype 2048 smac 001122334455 dmac 001122334466 ovlan 10 ivlan 20 l4srcport 5",
         nullptr, "% Expected the end of the line\r\n"},
        {16, "acl add ing 1 1 redir_port uni vlan_pri 8", nullptr, "% Expected <0-7>: VLAN priority (0-7)\r\n"},
        // the same words in two nodes (in node 16 "flag" is taken for the ONU id)
        {16, "show stats_switch portno 3 flag 1", nullptr, "% Expected flag: Clear flag\r\n"},
        {14, "show stats_switch portno 3 flag 1", &cl_show_port_stat_cmd, nullptr},
        {16, "show fdb_switch portno 1 0", nullptr, "% Invalid input detected at '^' marker.\r\n"},
        {13, "show fdb_switch portno 1 0", &cl_show_fdb_entry_by_port_cmd, nullptr},
        {13, "show fdb_switch all portno 1 0", &cl_show_fdb_entry_by_port_all_cmd, nullptr},
        {13, "show version", nullptr, "% Invalid input detected at '^' marker.\r\n"},
        // incomplete lines
        {16, "show", nullptr, "% Command incomplete.\r\n"},
        {16, "set olt_qinq volt 0 pon 1 tunnelID 1 vlan_translate", nullptr, "% Command incomplete.\r\n"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.line);
        // Rows differ in their node, and the session keeps the one from the row before.
        ASSERT_EQ(shell_sim::set_node(session_.vty(), row.node), 0);
        EXPECT_EQ(shell_sim::resolve(session_.vty(), row.line), row.runs);
        // Accepted lines end here, since running them would call the library's real handlers.
        if (row.answer == nullptr)
            continue;
        session_.clear();
        EXPECT_NE(session_.run(row.line), CMD_SUCCESS);
        // Only a part of the answer is given in the table, as the echoed line and the caret may
        // stand before it.
        EXPECT_NE(session_.output().find(row.answer), std::string::npos) << session_.output();
    }
}

// The words offered and their descriptions come from the registered records. The rows list just
// the entries of interest, so help for commands added later does not disturb them as long as the
// order holds.
TEST_F(ShellTableTest, HelpFromTheRecords) {
    const struct {
        int node;
        const char *typed;
        std::vector<std::string> lines;  // each appears in the help, in this order
    } table[] = {
        {16, "show onu shaper ", {"  <1-16>  PON port number (1-16)\r\n"}},
        {16, "show onu shaper 16 128 ", {"  <cr>\r\n"}},
        {16, "set switch p",
         {"  packet_limit     Unknown-packet suppression\r\n", "  performace_test  Performance test\r\n",
          "  port_rate        Port rate limit\r\n", "  ptype_capture    Packet capture action\r\n"}},
        {16, "set cpu_packet rx vlan 10 ", {"  count ", "  port ", "  ptype ", "  <cr>\r\n"}},
        {16, "debug ", {"  acl ", "  error ", "  rx ", "  show ", "  vlan "}},
        {16, "show stats_switch ", {"  cputr ", "  flow ", "  nni ", "  portno ", "  uni ", "  vlan "}},
        {13, "show ", {"  fdb_switch  MAC table of the switch chip\r\n"}},
        {14, "show stats_switch portno 3 flag ", {"  0  Keep (0) or clear (1) the counters\r\n", "  1  "}},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.typed);
        ASSERT_EQ(shell_sim::set_node(session_.vty(), row.node), 0);
        session_.clear();
        shell_sim::help(session_.vty(), row.typed);
        const std::string help = session_.output();
        size_t at = 0;
        for (const std::string &l : row.lines) {
            // Searches from the end of the previous find, so the entries must appear in the listed
            // order and one piece of text cannot satisfy two of them.
            const size_t found = help.find(l, at);
            ASSERT_NE(found, std::string::npos) << l << " in\n" << help;
            at = found + l.size();
        }
    }
}

}  // namespace
