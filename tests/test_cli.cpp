// Diagnostic command line: the command table as registered, the argument
// parsers, the debug-flag and log-level commands run through a shell
// session, and the shell on the table: every command reachable in its node,
// the trickiest strings matched, answered and helped.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_ops.h"
#include "qmdrv_switch_port.h"
#include "shell_sim.h"
#include "vro_cli.h"

namespace {

struct ExpectedCommand {
    int node;
    const char *string;
};

// Joins any number of parts by a fold that starts from an empty string, so a call without parts is
// valid and gives "".
template <typename... T> std::string join(T... parts) { return (std::string() + ... + std::string(parts)); }

// The commands in registration order, with their nodes.
const ExpectedCommand kExpected[] = {
    {16, "debug [error|warn|rx|tx|param|port|mac|upbak|task|verbose|l2move|mc|acl|vlan|softvlan|sdkerror] [on|off]"},
    {16, "debug show"},
    {16, "test"},
    {16, "debug rx [enable|disable]"},
    {16, "find mac <mac>"},
    {16, "set switch packet_limit <portno> [broadcast|multicast|unknown|all] <0-131071>"},
    {16, "set switch packet_limit <portno> [broadcast|multicast|unknown|all] disable"},
    {16, "show switch packet_limit <portno> [broadcast|multicast|unknown|all]"},
    {13, "show fdb_switch portno <portno> <voltid>"},
    {13, "show fdb_switch vlan <vlanid> <voltid>"},
    {13, "show fdb_switch all portno <portno> <voltid>"},
    {16, "show switch temperature"},
    {16, "show stats_switch flow <flowid> [display|clear]"},
    {16, "show stats_switch vlan <voltid> <vlanid> [display|clear]"},
    {16, "show stats_switch cputr [display|clear]"},
    {16, "show stats_switch uni [display|clear]"},
    {16, "show stats_switch nni [display|clear]"},
    {16, "set softvlan type [arp|dhcp] rate <0-10000000> <0-10000000>"},
    {16,
     "set switch multicast [add|delete] hardware volt <voltid> vlan <vlanid> group_mac <mac> pon <pon> tunnel <tunnel>"},
    {16, "set switch multicast [add|delete] hardware volt <voltid> vlan <vlanid> group_mac <mac>"},
    {16, "set switch multicast [add|delete] volt <voltid> vlan <vlanid> group_mac <mac> pon <pon> tunnel <tunnel>"},
    {16, "show switch multicast status"},
    {16, "show switch multicast all"},
    {16, "show igmp info <voltid> <svlanid> <dmac>"},
    {14, "show stats_switch portno <portno> flag [0|1]"},
    {16, "show bind_onuqinq <pon> <1-128>"},
    {16, "show bind_ponqinq <pon>"},
    {16, "show bind_onu_transparent <pon> <1-128>"},
    {16, "show flow_in_vlan <voltid> <vlanid>"},
    {16, "show flow_info flowid <flowid>"},
    {16, "show vlan_info <voltid> <vlanid>"},
    {16, "set switch aging_time <seconds>"},
    {16, "show switch aging_time"},
    {16, "show security mac_move_config"},
    {16, "show switch cpu_mac"},
    {16, "switch test vlanservice <1-16> <1-256> <tunnel_id> <cvid> <svid>"},
    {16, "switch del vlanservice <1-16> <1-128>"},
    {16,
     "switch test onuqinq <0-7> <1-16> <1-128> <vlan_action_num> <tunnel_id> <old_vid> <new_vid1> <vlan_cmd1> <new_vid2> <vlan_cmd2>"},
    {16, "switch vlan tpid <1-2> <1-2>"},
    {16, "set switch nni_link_mode [normal |gold|trunk_normal |trunk_gold |80g |trunk_80g |100g |trunk_100g]"},
    {16, "set onu shaper <1-16> <1-128> <0-2> <1-10000000>"},
    {16,
     "set cpu_packet rx {[all]}*1 {[vlan] [<1-4095>]}*1 {[port] [<0-255>]}*1 {[ptype] <0-1024>}*1 {[count] [<0-255>]}*1"},
    {16,
     "set cpu_packet tx {[all]}*1 {[vlan] [<1-4095>]}*1 {[ethtype] [<0-65535>]}*1 {[ptype] <0-1024>}*1 {[count] [<0-255>]}*1"},
    {16, "show onu shaper <1-16> <1-128>"},
    {16, "show soft acl all"},
    {16, "set flow <0-18000> max_mac_num <0-40000>"},
    {16, "set switch port_rate <portno> port_tpye [1g|10g] egress [0|<1-10000000>] [0|<1-10000000>]"},
    {16, "show switch port_rate <portno> port_tpye [1g|10g] egress"},
    {16, "set switch onu_q_rate downstream <portno> <1-128> <0-7> [0|<1-10000000>] [0|<1-10000000>]"},
    {16, "set scvlan fdb <1-16> <1-128> <1-4095> <1-4095>"},
    {16, "show debug_level"},
    {16, "set debug_level [ info | warn | error |none ]"},
    {16, "show version"},
    {16, "set switch ptype_capture <0-1> <0-3> <0-16384> <0-1024> <1-15>"},
    {16, "set sq shaper <1-16> <1-128> <1-10000000>"},
    {16, "show sq shaper <1-16> <1-128>"},
    {16, "set switch schedule <qweight8_5> <qweight4_1>"},
    {16, "show switch schedule"},
    {16, "set switch cos_map <cosmap7_4> <cosmap3_0>"},
    {16, "show switch cos_map"},
    {16, "set switch hqos_mode [normal|advanced]"},
    {16, "show switch hqos_mode"},
    {16, "set tls vlan <0-7> <1-16> <1-128> <0-1>"},
    {16, "show sc vlan <0-7> <1-8> <1-128>"},
    {16, "set switch multicast vlan <1-4095> flood [enable|disable]"},
    {16,
     "set switch multicast vlan <1-4095> tunnelid <0-65535> portno <1-16> onu_type [1g1g|1g10g|10g10g] flood [enable|disable]"},
    {16, "show port map"},
    {16,
     "acl add [ing|egr] <fwd_action> <acl_flag> redir_port [uni|nni|cpu] vlan_pri <0-7> int_pri <0-7> tos <0-7> assure_rate <assure_rate> peak_cell_rate <peak_cell_rate> {[lsrcport|uni|nni|ovlan|ovlan_pri|ivlan|smac|dmac|ethtype|sip|dip|dscp| l3protocol|l4srcport|l4dstport|sipv6|dipv6] <value>}*8"},
    {16, "set switch queue_depth <queue_type> <channel_type> <min> <max>"},
    {16, "switch get switch_port_mode"},
    {16, "show stats_switch portno <portno> <onuid> flag [0|1]"},
    {16, "switch set mac_learn service <1-16> <1-256> <tunnel_id> <cvid> <svid> flag [0|1]"},
    {16, "show mc nni stat status info"},
    {16, "show mc uni stat status info"},
    {16, "set mc stat_enable <0-7> <0-4095> <port_no> <0-1> <group_mac> <0-1>"},
    {16, "show mc stat <0-7> <0-4095> <port_no> <0-1> <group_mac>"},
    {16, "show vlan dn_vlan_info flow <0-16383>"},
    {16, "show security ip_bind list by veip_index <0-7> <1-16> <1-128> <1-16>"},
    {16, "set security ip_bind veip_index <0-7> <pon_no> <0-128> <1-16> <A.B.C.D> <0-32>"},
    {16, "set security ip_unbind by_veip_index <0-7> <pon_no> <0-128> <1-16>"},
    {16, "set security ip_unbind by_onu <0-7> <pon_no> <0-128>"},
    {16, "set security ip_unbind single_ip from veip_index <0-7> <pon_no> <0-128> <1-16> <A.B.C.D> <0-32>"},
    {16, "show security ip_spoof by veip_index <0-7> <pon_no> <0-128> <1-16>"},
    {16, "set security ip_spoof by veip_index <0-7> <pon_no> <0-128> <1-16> <0-1> <0-1>"},
    {16,
     "show switch protocol_action [cfm|pause|ringcheck|eapol|mstp|nac|lacp|efm|vdp_cdp|dmac_0180c2|vbas|igmp_over_pppoe|rip|ospf|l3protocol|dhcp_req|dhcp_ack|icmp|mld|dhcp_v6|rip_ng|nd_rsra|nd_ns|nd_na|nd_redirect|pppoe_discovery|lcp_config_req|lcp_terminate_req|lcp_echo_reply|local_mac|smac_multi|dmac_mc_not_igmp|tdm_not_local_dmac|adp|arp|igmp_over_ipoe|mld_iptv] direction [uni|nni|all] mode <vlanid> volt <volt_id>"},
    {16, "show switch protocol_action_form [dmac_0180c2|arp] volt <volt_id> vlan <vlan_id>"},
    {16,
     "set olt_qinq volt <0-7> pon <portid> tunnelID <0-4096> vlan_translate count <1-4095> old_mode increase old_start <1-4095> new_mode increase new_start <1-4095> onu_type [1g1g|1g10g|10g10g]"},
    {16,
     "set olt_qinq volt <0-7> pon <portid> tunnelID <0-4096> vlan_translate count <1-4095> old_mode increase old_start <1-4095> new_mode decrease new_start <1-4095> onu_type [1g1g|1g10g|10g10g]"},
    {16,
     "set olt_qinq volt <0-7> pon <portid> tunnelID <0-4096> vlan_stacking count <1-4095> old_mode increase old_start <1-4095> new_inner_mode decrease new_inner_start <1-4095> new_outer_mode repeat new_outer_start <1-4095> onu_type [1g1g|1g10g|10g10g]"},
    {16,
     "set olt_qinq volt <0-7> pon <portid> tunnelID <0-4096> vlan_translate count <1-4095> old_mode increase old_start <1-4095> new_mode repeat new_start <1-4095> onu_type [1g1g|1g10g|10g10g]"},
    {16,
     "set olt_qinq volt <0-7> pon <portid> tunnelID <0-4096> vlan_transparent count <1-4096> old_mode increase old_start <0-4095> onu_type [1g1g|1g10g|10g10g]"},
    {16, "set olt_qinq test_finish"},
    {16, "set switch performace_test [enable|disable]"},
    {16, "show switch performace_test"},
    {16, "set switch performace_test pon <portno> onu <1-128> tunnelid <0-4095> vlan <0-4095> srcMac <mac>"},
    {16,
     "set switch gemport_vlanopera_test pon <portno> tunnelid <0-4095> rm_rule <0-2> add_rule <0-2> incvlan <1-4096> insvlan <1-4096> outcvlan <1-4096> outsvlan <1-4096>"},
    {16,
     "set switch flow_vlanopera_test flowid <0-16384> rm_rule <0-2> add_rule <0-2> incvlan <1-4096> insvlan <1-4096> outcvlan <1-4096> outsvlan <1-4096>"},
    {16, "set test tls vlan <0-7> <1-16> startonuid <1-128> endonuid <1-128> <0-1>"},
    {16, "show subscriber pon <1-16> onu <1-128>"},
    {16, "show subscriber pon <1-16> onu <1-128> dot <file>"},
    {16, "show subscriber pon <1-16>"},
    {16, "journal ring <0-4096>"},
    {16, "journal file <file>"},
    {16, "journal file <file> size <4096-4294967295> keep <1-99> flush [buffered|line|sync]"},
    {16, "journal close"},
    {16, "journal flush"},
    {16, "journal write <file>"},
    {16, "show journal"},
    {16, "show journal last <1-4096>"},
    {16, "show journal status"},
    {16, "show running-config"},
    {16, "write running-config <file>"},
};

// After the table, "api <call> <parameter>...": one command per call the
// journal records (the CHANGE rows of the operation list, then the host's
// calls), but the one that hands over a function of the host.
std::vector<std::string> expected_api_commands() {
    // The two .def files are expanded with macros that append one string per row, so the expected
    // list follows the operation lists by itself. A row named op with the parameters a and b
    // becomes "api op <a> <b>".
    std::vector<std::string> out;
// Keeps the name of a parameter and drops its role, types and count, because the command string
// shows nothing else.
#define P_(role, public_type, impl_type, name, count) " <" #name ">"
// The kind and the name of the operation are compared as text at run time, which lets rows of
// other kinds pass through the same macro and add nothing.
#define SWITCH_API_OP(family, op, form, kind, dispatch, impl, params)                                                  \
    if (std::string(#kind) == "CHANGE" && std::string(#op) != "reg_rx_handle")                                         \
        out.push_back(std::string("api " #op) + join(SWITCH_API_PARAMS(P_, params)));
#include "qmdrv_switch_ops.def"
#undef SWITCH_API_OP
// Host rows are added without a filter on their kind, and after the switch rows, because the
// comparison of installed strings depends on that order.
#define SWITCH_HOST_OP(family, name, kind, params)                                                                     \
    out.push_back(std::string("api " #name) + join(SWITCH_API_PARAMS(P_, params)));
// Rows without parameters have a macro of their own, so there is no list to expand and the string
// ends after the name.
#define SWITCH_HOST_OP0(family, name, kind) out.push_back("api " #name);
#include "qmdrv_switch_host_ops.def"
#undef SWITCH_HOST_OP
#undef SWITCH_HOST_OP0
#undef P_
    return out;
}

// Tokens of a command string as its help string counts them: [..], <..> and
// plain words; the braces of an optional group are not tokens.
size_t count_tokens(const std::string &s) {
    // For "{[vlan] [<1-4095>]}*1" the braces and the "*1" are skipped and the two bracketed parts
    // are counted, which gives 2.
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        if (c == ' ' || c == '\n' || c == '{') {
            ++i;
        } else if (c == '}') {
            ++i;
            // Skips the repeat mark behind a group, such as "*1" or "*8", which would otherwise be
            // counted as a plain word.
            while (i < s.size() && (s[i] == '*' || std::isdigit(static_cast<unsigned char>(s[i]))))
                ++i;
        } else if (c == '[' || c == '<') {
            // Jumps behind the matching closing sign, so "[0|<1-10000000>]" is one token although
            // it has a range inside. The command string has to contain that closing sign.
            i = s.find(c == '[' ? ']' : '>', i) + 1;
            ++n;
        } else {
            // A plain word ends at a blank, a newline or any bracket, so a word written directly
            // against a bracket is still counted apart from it.
            while (i < s.size() && std::strchr(" \n[]<>{}", s[i]) == nullptr)
                ++i;
            ++n;
        }
    }
    return n;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        npd_sim::reset();
        // The shell has to be emptied before the commands are registered: it refuses records that
        // are already in, and those of the previous test would still be there.
        shell_sim::reset();
        ASSERT_EQ(switch_cli_cmd_init(), 0);
    }
    shell_sim::Session session_;
};

TEST_F(CliTest, RegistersEveryCommandInOrderAndNode) {
    // One list per node, filled in table order. The shell reports its commands node by node, so
    // the order can be checked only within a node.
    std::vector<std::string> want[HOST_SHELL_NODE_NUM];
    for (const auto &c : kExpected)
        want[c.node].emplace_back(c.string);
    // The 112 entries are 3 in node 13, 1 in node 14 and 108 in node 16. A new command has to be
    // added to the table and to this number.
    ASSERT_EQ(sizeof kExpected / sizeof kExpected[0], 112u);
    const std::vector<std::string> api = expected_api_commands();
    EXPECT_EQ(api.size(), 52u);
    // The api commands belong behind the table's own entries, since they are registered after them
    // in the same node.
    want[HOST_SHELL_NODE_SWITCH].insert(want[HOST_SHELL_NODE_SWITCH].end(), api.begin(), api.end());
    for (int node : {HOST_SHELL_NODE_FDB, HOST_SHELL_NODE_PORT_STATS, HOST_SHELL_NODE_SWITCH})
        EXPECT_EQ(shell_sim::installed_strings(node), want[node]) << "node " << node;
    size_t total = 0;
    // Adds up every node, not just the three that are expected to be used, so a command installed
    // in a wrong node shows up as a surplus. With 52 api commands the total is 164.
    for (int node = 0; node < static_cast<int>(HOST_SHELL_NODE_NUM); ++node)
        total += shell_sim::installed(node).size();
    EXPECT_EQ(total, 112u + api.size());
    EXPECT_EQ(switch_cli_api_count(), api.size());
}

TEST_F(CliTest, RecordsCarryNameHandlerAndOneHelpLinePerToken) {
    for (int node : {HOST_SHELL_NODE_FDB, HOST_SHELL_NODE_PORT_STATS, HOST_SHELL_NODE_SWITCH}) {
        for (const cmd_element *rec : shell_sim::installed(node)) {
            // Three assertions and not expectations, because the code below builds strings from
            // name and doc and would be undefined on null.
            ASSERT_NE(rec->func, nullptr);
            ASSERT_NE(rec->doc, nullptr);
            ASSERT_NE(rec->name, nullptr);
            std::string name = rec->name;
            // rfind with position 0 can match at the very start alone, so this tests for a prefix
            // without searching the whole name.
            EXPECT_EQ(name.rfind("cl_", 0), 0u) << name;
            EXPECT_EQ(name.substr(name.size() - 4), "_cmd") << name;
            std::string doc = rec->doc;
            size_t lines = 0;
            for (char c : doc)
                lines += c == '\n';
            // The help text has one line per token, so "show switch aging_time" needs three. A
            // missing or extra line would shift the help of the words after it.
            EXPECT_EQ(lines, count_tokens(rec->string)) << rec->string;
            EXPECT_EQ(doc.back(), '\n') << rec->string;
        }
    }
    EXPECT_STREQ(cl_debug_cmd.name, "cl_debug_cmd");
    // Handlers do not share one name ending: here they end in _func, in _fun or in neither. The
    // record therefore has to be checked by function address and not by a name built from its own.
    EXPECT_EQ(cl_debug_cmd.func, &cl_debug_func);
    EXPECT_EQ(cl_switch_set_port_cos_map_cmd.func, &cl_switch_set_port_cos_map_fun);
    EXPECT_EQ(cl_switch_set_age_time_cmd.func, &cl_switch_set_age_time);
}

TEST_F(CliTest, FlowIdBindListRecordExistsUnregistered) {
    const std::string s = cl_security_get_ip_bind_list_by_flowid_cmd.string;
    EXPECT_EQ(s, "show security ip_bind list by flowid <0-16383>");
    // Compares addresses over all nodes, so the record must not have been installed anywhere, even
    // under a different node than the other bind commands.
    for (int node = 0; node < static_cast<int>(HOST_SHELL_NODE_NUM); ++node)
        for (const cmd_element *rec : shell_sim::installed(node))
            EXPECT_NE(rec, &cl_security_get_ip_bind_list_by_flowid_cmd);
    EXPECT_EQ(session_.run("show security ip_bind list by flowid 5"), CMD_ERR_NO_MATCH);
    // Its handler still works when called.
    const char *argv[] = {"5", nullptr};
    // Called directly because the shell cannot reach it. Flow 5 has no binding after the reset in
    // SetUp, hence the "free" expected below.
    EXPECT_EQ(cl_security_get_ip_bind_list_by_flowid_func(&cl_security_get_ip_bind_list_by_flowid_cmd, session_.vty(),
                                                          1, argv),
              CMD_SUCCESS);
    EXPECT_NE(session_.output().find("flow 5: free"), std::string::npos) << session_.output();
}

TEST_F(CliTest, RegisteringTwiceKeepsOneCopy) {
    ASSERT_EQ(switch_cli_cmd_init(), 0); // the shell refuses records already in
    // The second call still reports success, and the node keeps its 108 table commands plus the
    // api commands instead of twice as many.
    EXPECT_EQ(shell_sim::installed(HOST_SHELL_NODE_SWITCH).size(), 108u + switch_cli_api_count());
}

// ---------------------------------------------------------------- parsers

TEST(CliParsers, CharToValAndCvtCharToNum) {
    // The refused characters include the direct neighbours of the valid ranges in ASCII: '/' and
    // ':' around the digits, '@' before 'A', '`' before 'a', and 'G' and 'g' after the last hex
    // letters. An off-by-one bound would accept one of them.
    const struct {
        char c;
        int32_t val;
    } cases[] = {{'0', 0},  {'9', 9},  {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15}, {'g', -1},
                 {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}};
    for (const auto &c : cases) {
        EXPECT_EQ(char_to_val(c.c), c.val) << c.c;
        // This variant has no error value: a character that is not a hex digit gives 0, the same
        // as '0'. Code that must tell the two apart needs char_to_val and its -1.
        EXPECT_EQ(_CvtCharToNum(c.c), c.val < 0 ? 0u : static_cast<uint32_t>(c.val)) << c.c;
    }
}

TEST(CliParsers, StrToUi) {
    // The parser is lenient: it reads up to the first character that does not fit, so "12ab" gives
    // 12 and "abc" gives 0. Values past 32 bits stop at the maximum instead of wrapping:
    // 4294967296 would wrap to 0 but gives 0xFFFFFFFF.
    const struct {
        const char *text;
        uint32_t value;
    } cases[] = {
        {"0x1F", 31},
        {"0X1f", 31},
        {"12ab", 12},
        {"99999999999", 0xFFFFFFFFu},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu},
        {"0xFFFFFFFF", 0xFFFFFFFFu},
        {"0x123456789", 0xFFFFFFFFu},
        {"0", 0},
        {"", 0},
        {"abc", 0},
        {"0x", 0},
        {"0xg", 0},
        {"007", 7},
        {"-5", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(str_to_ui(c.text), c.value) << c.text;
    EXPECT_EQ(str_to_ui(nullptr), 0u);
}

TEST(CliParsers, StrToMac) {
    uint8_t mac[6];
    ASSERT_EQ(str_to_mac("00112233445566", mac), 0); // 14 digits: the first 12
    EXPECT_EQ(std::memcmp(mac, "\x00\x11\x22\x33\x44\x55", 6), 0);
    ASSERT_EQ(str_to_mac("a0B1c2D3e4F5", mac), 0);
    EXPECT_EQ(std::memcmp(mac, "\xa0\xb1\xc2\xd3\xe4\xf5", 6), 0);
    // Digits fill each byte from its high half, so "123" becomes 0x12 and then 0x30, not 0x01 and
    // 0x23.
    ASSERT_EQ(str_to_mac("123", mac), 0); // missing digits leave zero bytes
    EXPECT_EQ(std::memcmp(mac, "\x12\x30\x00\x00\x00\x00", 6), 0);

    // The fill makes a partial write visible. In "0011223344g5" the bad character is the 11th,
    // behind five complete bytes, so the parser has to check the text before it stores anything.
    std::memset(mac, 0xEE, sizeof mac);
    EXPECT_EQ(str_to_mac("0011223344g5", mac), -1);
    // This parser takes bare digits and refuses separators, while _StringToHexMac, tested below,
    // takes the form with separators.
    EXPECT_EQ(str_to_mac("00-11-22-33-44-55", mac), -1);
    EXPECT_EQ(str_to_mac(nullptr, mac), -1);
    EXPECT_EQ(str_to_mac("001122334455", nullptr), -1);
    for (uint8_t b : mac)
        EXPECT_EQ(b, 0xEE);                          // a refused text writes nothing
    EXPECT_EQ(str_to_mac("001122334455zz", mac), 0); // past the 12th digit is not read
}

TEST(CliParsers, StringToHexAndMac) {
    uint32_t v = 7;
    // In spite of the name the base follows the prefix: "0x10" is 16 and "10" is 10.
    EXPECT_EQ(_StringToHex(&v, "0x10"), 0);
    EXPECT_EQ(v, 16u);
    EXPECT_EQ(_StringToHex(&v, "10"), 0);
    EXPECT_EQ(v, 10u);
    EXPECT_EQ(_StringToHex(&v, nullptr), -4);
    EXPECT_EQ(_StringToHex(nullptr, "1"), -4);

    // _StringToHexMac prints the address it has accepted, so the capture checks two things:
    // nothing is printed for refused texts and one line for the good one.
    ConsoleCapture console;
    uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    // The text must have exactly 17 characters, six pairs and five separators; this one is a
    // character short and the next a character too long.
    EXPECT_EQ(_StringToHexMac(mac, "00-11-22-33-44-5"), -4); // 16 characters
    EXPECT_EQ(_StringToHexMac(mac, "00-11-22-33-44-555"), -4);
    EXPECT_EQ(_StringToHexMac(mac, "0g:11:22:33:44:55"), -4);
    EXPECT_EQ(_StringToHexMac(mac, nullptr), -4);
    // The starting bytes 1 to 6 are still there after four refusals, one of which fails on the
    // second character of a text of the right length.
    EXPECT_EQ(std::memcmp(mac, "\x01\x02\x03\x04\x05\x06", 6), 0);
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(_StringToHexMac(mac, "0A:1b.22-33_44 55"), 0); // any separator
    EXPECT_EQ(std::memcmp(mac, "\x0a\x1b\x22\x33\x44\x55", 6), 0);
    EXPECT_EQ(console.text(), "\r\nMAC= 0x0a-1b-22-33-44-55 \r\n");
}

TEST(CliParsers, IpAddresses) {
    uint32_t addr = 0;
    ASSERT_EQ(_IpStringToAddr(&addr, "192.168.1.2"), 0);
    // Looks at the bytes in memory instead of the number, so the check gives the same result on
    // little-endian and big-endian machines.
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&addr); // network order in memory
    EXPECT_EQ(b[0], 192);
    EXPECT_EQ(b[3], 2);
    // Covers too few parts, a part above 255, letters, an empty text and a fifth part. Each is
    // refused outright, and no part of the address is guessed.
    for (const char *bad : {"192.168.1", "256.1.1.1", "a.b.c.d", "", "1.2.3.4.5"})
        EXPECT_EQ(_IpStringToAddr(&addr, bad), -4) << bad;
    EXPECT_EQ(_IpStringToAddr(&addr, nullptr), -4);

    ConsoleCapture console;
    uint32_t w[4] = {9, 9, 9, 9};
    // The form is four 32-bit words separated by colons, each decimal or with 0x in hex, and not
    // the usual eight groups of hex digits. So "255" at the end means 255, which is printed as
    // 0xff.
    ASSERT_EQ(_IpV6StringToAddr("0x20010db8:0:0x10:255", w), 0);
    EXPECT_EQ(w[0], 0x20010db8u);
    EXPECT_EQ(w[1], 0u);
    EXPECT_EQ(w[2], 0x10u);
    EXPECT_EQ(w[3], 255u);
    EXPECT_EQ(console.text(), "\n0x20010db8,0x0,0x10,0xff\r\n");
    // Stays at 9 through every bad text, which shows that a word parsed before the error, such as
    // the 1 in "1:2::4", is not stored.
    uint32_t keep[4] = {9, 9, 9, 9};
    for (const char *bad : {"1:2:3", "1:2:3:4:5", "1:2::4", "1:2:3:", ":1:2:3", "", "0x123456789ab:1:2:3"})
        EXPECT_EQ(_IpV6StringToAddr(bad, keep), -4) << bad;
    for (uint32_t k : keep)
        EXPECT_EQ(k, 9u);

    // One byte more than the longest word, for the terminating zero.
    char word[SWITCH_CLI_IPV6_WORD_MAX + 1];
    uint32_t used = 0;
    ASSERT_EQ(_stringcut("0x12:34", word, &used), 0);
    EXPECT_STREQ(word, "0x12");
    // used counts the colon as well: four characters of "0x12" and the separator make 5, which is
    // where the next word starts. The last word has no colon, so "34" gives 2.
    EXPECT_EQ(used, 5u);
    ASSERT_EQ(_stringcut("34", word, &used), 0);
    EXPECT_EQ(used, 2u);
    // The first word has 11 characters; the cut has to be refused before it writes past the end of
    // word.
    EXPECT_EQ(_stringcut("12345678901:1", word, &used), -4); // longer than the word buffer
    EXPECT_EQ(_stringcut(":1", word, &used), -4);
}

TEST(CliParsers, StrictNumbersOfHandlers) {
    uint32_t v = 77;
    // Unlike str_to_ui, this parser accepts the whole text or nothing and checks a range whose
    // ends count as valid. It refuses "12ab" instead of reading 12, and 99999999999 instead of
    // limiting it.
    EXPECT_EQ(switch_cli_get_u32("12", 0, 100, &v), 0);
    EXPECT_EQ(v, 12u);
    EXPECT_EQ(switch_cli_get_u32("0x1F", 0, 100, &v), 0);
    EXPECT_EQ(v, 31u);
    EXPECT_EQ(switch_cli_get_u32("4294967295", 0, 0xFFFFFFFFu, &v), 0);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    // Set again because the accepted calls above changed v; the check after the loop then shows
    // that no refused text wrote to it.
    v = 77;
    for (const char *bad : {"12ab", "", "0x", "101", "-1", "99999999999", "4294967296", " 1"})
        EXPECT_EQ(switch_cli_get_u32(bad, 0, 100, &v), -4) << bad;
    EXPECT_EQ(v, 77u);
}

// ---------------------------------------------------------------- debug and log

TEST_F(CliTest, DebugFlagsOnOffAndShow) {
    EXPECT_EQ(session_.run("debug mac on"), CMD_SUCCESS);
    EXPECT_EQ(session_.run("debug sdkerror on"), CMD_SUCCESS);
    // ERROR is part of the result although the test did not switch it on: it is set by default,
    // and each command adds its own bit to what is there.
    EXPECT_EQ(g_switch_debug_flags, SWITCH_DEBUG_ERROR | SWITCH_DEBUG_MAC | SWITCH_DEBUG_SDKERROR);
    // The session collects output from all lines run so far, so it is emptied to search the answer
    // of the next command alone.
    session_.clear();
    EXPECT_EQ(session_.run("debug show"), CMD_SUCCESS);
    // The names come in the order of the flags, not in the order they were switched on, and each
    // is followed by a blank, the last one too.
    EXPECT_NE(session_.output().find("error mac sdkerror \r\n"), std::string::npos) << session_.output();
    EXPECT_EQ(session_.run("debug error off"), CMD_SUCCESS);
    // Switching a flag off clears its own bit and leaves the two others set.
    EXPECT_EQ(g_switch_debug_flags, SWITCH_DEBUG_MAC | SWITCH_DEBUG_SDKERROR);
    EXPECT_EQ(session_.run("debug rx enable"), CMD_SUCCESS);
    // "debug rx enable" and "debug rx on" are different commands; this one has to set the same RX
    // bit. The mask keeps the flags set earlier in the test out of the comparison.
    EXPECT_EQ(g_switch_debug_flags & SWITCH_DEBUG_RX, SWITCH_DEBUG_RX);
    EXPECT_EQ(session_.run("debug rx disable"), CMD_SUCCESS);
    EXPECT_EQ(g_switch_debug_flags & SWITCH_DEBUG_RX, 0u);
}

TEST_F(CliTest, DebugRefusesUnknownWordsAndChangesNothing) {
    // The shell matches only the listed names; a handler called with another
    // word refuses it.
    EXPECT_EQ(session_.run("debug bogus on"), CMD_ERR_NO_MATCH);
    // "errors" begins with a valid name and "" is the beginning of all of them, so the handler has
    // to compare whole words and must not accept prefixes as the shell does.
    const struct {
        const char *flag, *state;
    } cases[] = {{"bogus", "on"}, {"", "on"}, {"mac", "maybe"}, {"errors", "off"}};
    for (const auto &c : cases) {
        session_.clear();
        const char *argv[] = {c.flag, c.state, nullptr};
        EXPECT_EQ(cl_debug_func(&cl_debug_cmd, session_.vty(), 2, argv), CMD_WARNING) << c.flag;
        EXPECT_EQ(session_.output(), "Input error!\r\n");
    }
    const char *argv[] = {"mac", nullptr};
    EXPECT_EQ(cl_debug_func(&cl_debug_cmd, session_.vty(), 1, argv), CMD_WARNING); // one word short
    // argc claims two words but there is no array, so the handler has to test argv before it reads
    // from it.
    EXPECT_EQ(cl_debug_func(&cl_debug_cmd, session_.vty(), 2, nullptr), CMD_WARNING);
    // The default ERROR flag alone is left, so none of the refused calls set or cleared a bit.
    EXPECT_EQ(g_switch_debug_flags, SWITCH_DEBUG_ERROR);
}

TEST_F(CliTest, DebugLevelSetAndShow) {
    const struct {
        const char *word;
        uint32_t level;
    } cases[] = {{"info", 3}, {"warn", 2}, {"error", 1}, {"none", 0}};
    for (const auto &c : cases) {
        session_.clear();
        // The registered string has blanks around its alternatives, "[ info | warn | error |none
        // ]", and the bare words still have to match.
        EXPECT_EQ(session_.run(std::string("set debug_level ") + c.word), CMD_SUCCESS);
        EXPECT_EQ(g_switch_log_level, c.level);
        session_.clear();
        EXPECT_EQ(session_.run("show debug_level"), CMD_SUCCESS);
        // Compares the whole output, which shows that the number stored by the set command is
        // turned back into the same word.
        EXPECT_EQ(session_.output(), std::string("debug level ") + c.word + "\r\n");
    }
    // Puts the level at a known value, 2, so that a refused word which changed it anyway would be
    // seen at the end.
    ASSERT_EQ(session_.run("set debug_level warn"), CMD_SUCCESS);
    // "INFO" is refused, so the handler's comparison depends on case.
    for (const char *bad : {"debug", "INFO", ""}) {
        session_.clear();
        const char *argv[] = {bad, nullptr};
        EXPECT_EQ(cl_set_switch_debug_func(&cl_set_switch_debug_cmd, session_.vty(), 1, argv), CMD_WARNING);
        EXPECT_EQ(session_.output(), "Input error!\r\n");
    }
    EXPECT_EQ(g_switch_log_level, 2u);
}

TEST_F(CliTest, VersionAndPortMap) {
    EXPECT_EQ(session_.run("show version"), CMD_SUCCESS);
    EXPECT_NE(session_.output().find("switch driver"), std::string::npos);
    // Fills the port map that the next command prints, so it has to run first.
    qmdrv_switch_vro_portmap_init();
    session_.clear();
    EXPECT_EQ(session_.run("show port map"), CMD_SUCCESS);
    const std::string out = session_.output();
    // The blanks are part of the search: they tie both numbers to their columns in one row. A
    // plain search for "33" could also hit another number.
    EXPECT_NE(out.find("     33        52"), std::string::npos) << out;
    EXPECT_NE(out.find("      0       200"), std::string::npos) << out;
    EXPECT_NE(out.find("     16        15"), std::string::npos) << out;
    // Port 17 must have no row. The trailing blank keeps longer numbers that begin with 17 from
    // matching.
    EXPECT_EQ(out.find("     17 "), std::string::npos) << out;
    EXPECT_NE(out.find("9=10G-KR"), std::string::npos) << out;
}

// ---------------------------------------------------------------- in the shell

// A line for a command built from its tokens: the first (or last)
// alternative, the low (or high) end of each range, "7" for a free word.
std::string sample_line(const cmd_element *c, bool high) {
    std::string line;
    // Taken by value, because the steps below rewrite the token until it is a word that can be
    // typed.
    for (std::string t : shell_sim::tokens(c)) {
        if (t.front() == '{') {
            const std::string inner = t.substr(1, t.size() - 2);
            const size_t cut = high ? inner.rfind('|') : inner.find('|');
            t = cut == std::string::npos ? inner : (high ? inner.substr(cut + 1) : inner.substr(0, cut));
        }
        // Not an else branch, because the chosen alternative can be a range itself:
        // {0|<1-10000000>} gives <1-10000000> for the high line, which then becomes 10000000 here.
        if (t.front() == '<') {
            const size_t dash = t.find('-');
            // A dash alone does not make a range; a digit has to follow the '<'. For "<1-128>" the
            // dash is at 2, so the low end is the one character from 1 and the high end the three
            // characters from 3.
            if (dash != std::string::npos && std::isdigit(static_cast<unsigned char>(t[1])))
                t = high ? t.substr(dash + 1, t.size() - dash - 2) : t.substr(1, dash - 1);
            else
                t = "7";
        } else if (std::isupper(static_cast<unsigned char>(t.front()))) {
            // A capital first letter marks a placeholder, so fixed words have to begin with a
            // small letter or a digit, as tunnelID and srcMac do.
            t = "7";
        }
        line += (line.empty() ? "" : " ") + t;
    }
    return line;
}

TEST_F(CliTest, EveryCommandIsReachableInItsNode) {
    size_t reached = 0;
    for (const shell_sim::NodeInfo &n : shell_sim::named_nodes()) {
        // Lines are looked up in the session's current node, so it has to be switched before the
        // commands of that node are tried.
        ASSERT_EQ(shell_sim::set_node(session_.vty(), n.node), 0);
        for (const cmd_element *c : shell_sim::installed(n.node)) {
            for (bool high : {false, true}) {
                const std::string line = sample_line(c, high);
                // Compares the record itself, so a line that is accepted but leads to another
                // command with similar words fails as well.
                EXPECT_EQ(shell_sim::resolve(session_.vty(), line), c) << "node " << n.node << ": " << line;
                ++reached;
            }
        }
    }
    // Two lines per command. Without this count the test would also pass if the nodes were empty
    // and the loops never ran.
    EXPECT_EQ(reached, 2 * (SWITCH_CLI_REGISTERED_NUM + switch_cli_api_count()));
}

TEST_F(CliTest, TrickyLines) {
    // Each row has either a command or an answer, not both. Words may be shortened while they stay
    // unique: "pe" can only be performace_test, but "p" fits four words and is refused with a list
    // of them. The acl rows show the limit of "*8": eight pairs of option and value are taken and
    // the ninth, l4srcport, is refused.
    const struct {
        int node;
        const char *line;
        const cmd_element *runs; // null: refused with `answer`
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
        // Set for each row, because the same words mean different things: "show stats_switch
        // portno 3 flag 1" is complete in node 14 but is refused in node 16.
        ASSERT_EQ(shell_sim::set_node(session_.vty(), row.node), 0);
        EXPECT_EQ(shell_sim::resolve(session_.vty(), row.line), row.runs);
        // Rows that resolve to a command stop here and are not run, so the table can hold lines
        // that change settings without calling their handlers.
        if (row.answer == nullptr)
            continue;
        session_.clear();
        EXPECT_NE(session_.run(row.line), CMD_SUCCESS);
        // Searches for the answer inside the output, so the shell may print other text around it,
        // such as the marker line above an error.
        EXPECT_NE(session_.output().find(row.answer), std::string::npos) << session_.output();
    }
}

TEST_F(CliTest, HelpFromTheRecords) {
    // A typed text that ends in a blank asks for the words that can follow, and one without a
    // blank for the words that complete the last one. The expected lines are sorted: after "vlan
    // 10" count comes before port and ptype, although the command lists it last. <cr> appears
    // there too because the remaining groups are optional.
    const struct {
        int node;
        const char *typed;
        std::vector<std::string> lines; // each appears in the help, in this order
    } table[] = {
        {16, "show onu shaper ", {"  <1-16>  PON port number (1-16)\r\n"}},
        {16, "show onu shaper 16 128 ", {"  <cr>\r\n"}},
        {16,
         "set switch p",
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
        // Each search starts behind the previous hit, so the lines have to appear in the given
        // order and one line of help cannot satisfy two entries.
        size_t at = 0;
        for (const std::string &l : row.lines) {
            const size_t found = help.find(l, at);
            // Stops at the first missing line, since the next start position is computed from
            // found and would be meaningless without a hit.
            ASSERT_NE(found, std::string::npos) << l << " in\n" << help;
            at = found + l.size();
        }
    }
}

} // namespace
