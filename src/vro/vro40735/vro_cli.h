/*
 * Diagnostic command line (internal): the command table, the argument
 * parsers and the helpers the command handlers share.
 *
 * The whole command table lives in SWITCH_CLI_COMMAND_TABLE below, one row
 * per command record in registration order:
 *   X(registered, node, record, handler, command string, help string)
 * The record is exported as <record>_cmd; the help string has one line per
 * token of the command string.  CL_UNREG rows are defined and not registered.
 */
#ifndef VRO_CLI_H
#define VRO_CLI_H

#include <stdint.h>

#include "bep_os.h"
#include "host_shell.h"

/* Marks a row whose command the host shell gets to see. A command travels from its row in
   SWITCH_CLI_COMMAND_TABLE, through the declarations expanded from that row, to
   switch_cli_cmd_init, which registers the record; the handler then reads its words with the
   parsers and ends through a result helper. As the flag is 1 and its counterpart 0, the column can
   be tested or summed: over the present table it adds up to 112. SWITCH_CLI_REGISTERED_NUM states
   that sum as a literal and does not follow the table, so a row added or removed with this flag
   needs the literal changed too. */
#define CL_REG 1
/* Keeps a command's record and handler in the program while leaving the command out of the shell.
   One row carries it, the last: the listing of IP source bindings by flow id. The declaration
   macro below does not look at this column, so that row still yields an extern record and a
   handler prototype, and the table holds 113 rows for 112 registered commands. Turning the row
   into a CL_REG one would make SWITCH_CLI_REGISTERED_NUM 113u. */
#define CL_UNREG 0
/* Shell node of the three "show fdb_switch" rows: by port, by VLAN and by port with "all". The
   CL_NODE_ names are aliases of the host shell's constants, so a node renamed there is taken up
   here once and not in 113 rows. The node goes by row and not by subject: "find mac" and "set
   scvlan fdb" also deal with MAC entries, yet both sit under CL_NODE_SWITCH. */
#define CL_NODE_FDB HOST_SHELL_NODE_FDB
/* Shell node of a single row, "show stats_switch portno <portno> flag [0|1]". The other "show
   stats_switch" rows, for flow, VLAN, CPU channel, UNI and NNI counters, use CL_NODE_SWITCH. So
   does the closest relative, "show stats_switch portno <portno> <onuid> flag [0|1]", which differs
   by one extra token. The two have separate records, handlers and nodes, so a change to the shared
   words or to the clear flag has to be made in both rows. */
#define CL_NODE_PORT_STATS HOST_SHELL_NODE_PORT_STATS
/* Shell node of the other 109 rows, the unregistered one included. Rows are not grouped by node:
   the CL_NODE_FDB rows stand ninth to eleventh and the CL_NODE_PORT_STATS row twenty-fifth,
   between rows of this node. Code that expands the table therefore has to take the node from the
   row at hand and cannot carry it over from the row before. */
#define CL_NODE_SWITCH HOST_SHELL_NODE_SWITCH

/* clang-format off */
/* Help lines that several commands share, one per token in order. */
#define CL_HELP_MC_HARDWARE \
    "Set configuration\n" "Switch chip\n" "Multicast\n" "Add or delete\n" "Processor only, without the group table\n"
/* Help for the six tokens "volt <voltid> vlan <vlanid> group_mac <mac>", which name a multicast
   group; a keyword and its value take one line apiece. Three rows use it: cl_set_igmp_member,
   cl_set_igmp_group and cl_set_igmp_group_member. Lines belong to tokens by position alone, so a
   token added to one of these commands cannot get its line here without shifting the help of the
   other two. The MAC text names the two spellings that switch_cli_get_mac takes, so the help and
   that parser have to change together. */
#define CL_HELP_MC_GROUP \
    "Virtual OLT\n" "Volt id (0-7)\n" "VLAN\n" "VLAN id\n" "Group MAC address\n" \
    "MAC address, 12 hex digits or xx-xx-xx-xx-xx-xx\n"
/* Help for the four tokens "pon <pon> tunnel <tunnel>", which pick the member of a multicast
   group. It is separate from CL_HELP_MC_GROUP because cl_set_igmp_group names a group without a
   member and stops before these tokens. The pieces add up to the length of the command:
   cl_set_igmp_member has 5 lines from CL_HELP_MC_HARDWARE, 6 from CL_HELP_MC_GROUP and 4 from
   here, 15 for its 15 tokens. cl_set_igmp_group_member lacks the word "hardware", so it spells out
   its first four lines and comes to 14. */
#define CL_HELP_MC_MEMBER "PON port\n" "PON port number (1-16)\n" "GEM tunnel\n" "GEM tunnel id\n"
/* Help for the four bare values "<0-7> <pon_no> <0-128> <1-16>" that address one ONU interface in
   the IP source binding and anti-spoofing commands. Five rows use it. Two neighbours look alike
   and spell out their own lines: the listing by veip_index, whose ONU id runs from 1 and not from
   0, and the unbinding by ONU, which has no interface token. Check a command's ranges before using
   this macro in it, as the texts state the ranges to the operator and nothing compares them with
   the command string. */
#define CL_HELP_ONU_INTERFACE "Volt id (0-7)\n" "PON port number (1-16)\n" "ONU id (0-128)\n" "ONU interface (1-16)\n"
/* Help for the eight leading tokens "set olt_qinq volt <0-7> pon <portid> tunnelID <0-4096>" of
   the five numbered test commands, cl_switch_set_oltqinq_test1 to test5. The ninth token,
   vlan_translate, vlan_stacking or vlan_transparent, differs between them, so its line stays in
   the row and follows this macro directly. "set olt_qinq test_finish" shares just the first two
   words and writes its three lines itself. */
#define CL_HELP_OLTQINQ_TUNNEL \
    "Set configuration\n" "Port VLAN service test\n" "Virtual OLT\n" "Volt id (0-7)\n" "PON port\n" \
    "PON port number (1-16)\n" "GEM tunnel\n" "GEM tunnel id (0-4096)\n"
/* Help for the six tokens "count <1-4095> old_mode increase old_start <1-4095>", used by tests 1
   to 4. Test 5 has the same keywords with other ranges, count 1-4096 and first VLAN 0-4095, and so
   spells out its own six lines. For test 1 the sum is 8 lines from CL_HELP_OLTQINQ_TUNNEL, 1 for
   vlan_translate, 6 from here and 6 for the new VLANs and the ONU type, 21 for 21 tokens; test 3,
   with inner and outer new VLANs, comes to 25. */
#define CL_HELP_OLTQINQ_OLD_VLANS \
    "Count\n" "Number of VLANs (1-4095)\n" "Order of the old VLANs\n" "Increasing\n" "First old VLAN\n" \
    "First old VLAN (1-4095)\n"
/* Help for the twelve tokens from "rm_rule <0-2>" to "outsvlan <1-4096>", shared by the VLAN rule
   tests on a GEM tunnel and on a flow. The order is tags removed, tags added, inner C, inner S,
   outer C, outer S, and it has to match the order in both command strings: swapping incvlan and
   insvlan in a string alone would still compile and show the wrong help. The macro closes its row
   in both cases, after 7 lines of the tunnel command (19 in all) or 5 of the flow command (17 in
   all). */
#define CL_HELP_VLAN_RULE \
    "Tags removed\n" "Tags removed (0-2)\n" "Tags added\n" "Tags added (0-2)\n" "Inner C-VLAN\n" \
    "Inner C-VLAN (1-4096)\n" "Inner S-VLAN\n" "Inner S-VLAN (1-4096)\n" "Outer C-VLAN\n" \
    "Outer C-VLAN (1-4096)\n" "Outer S-VLAN\n" "Outer S-VLAN (1-4096)\n"
/* X is called once per row, so one list can feed several expansions that cannot drift apart. A
   help text is a single macro argument: its literals join because no comma stands between them,
   and a missing "\n" merges the lines of two tokens. A bracketed choice counts as one token, even
   with blanks inside, while braces and "*n" add none: the ACL row has 17 fixed tokens and one
   repeated pair, hence 19 lines. The backslashes join the table into one logical line, so a //
   comment inside would swallow the rows after it. */
#define SWITCH_CLI_COMMAND_TABLE(X) \
    X(CL_REG, CL_NODE_SWITCH, cl_debug, cl_debug_func, \
      "debug [error|warn|rx|tx|param|port|mac|upbak|task|verbose|l2move|mc|acl|vlan|softvlan|sdkerror] [on|off]", \
      "Debug information of the switch driver\n" \
      "Debug flag\n" \
      "Switch on or off\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_debug_show, cl_debug_show_func, \
      "debug show", \
      "Debug information of the switch driver\n" \
      "Show running information\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_send_packet_cli, cl_send_packet_cli_func, \
      "test", \
      "Test\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_set_debug_rx, cl_set_debug_rx_func, \
      "debug rx [enable|disable]", \
      "Debug information of the switch driver\n" \
      "Received packets\n" \
      "Enable or disable\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_find_address, cl_find_address_func, \
      "find mac <mac>", \
      "Find an entry\n" \
      "MAC address\n" \
      "MAC address, 12 hex digits or xx-xx-xx-xx-xx-xx\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_packet_limit, cl_switch_set_packet_limit_func, \
      "set switch packet_limit <portno> [broadcast|multicast|unknown|all] <0-131071>", \
      "Set configuration\n" \
      "Switch chip\n" \
      "Unknown-packet suppression\n" \
      "Logical port number\n" \
      "Packet type\n" \
      "Packets per second (0-131071)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_disable_packet_limit, cl_switch_disable_packet_limit_func, \
      "set switch packet_limit <portno> [broadcast|multicast|unknown|all] disable", \
      "Set configuration\n" \
      "Switch chip\n" \
      "Unknown-packet suppression\n" \
      "Logical port number\n" \
      "Packet type\n" \
      "Disable\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_show_packet_limit, cl_switch_show_packet_limit_func, \
      "show switch packet_limit <portno> [broadcast|multicast|unknown|all]", \
      "Show running information\n" \
      "Switch chip\n" \
      "Unknown-packet suppression\n" \
      "Logical port number\n" \
      "Packet type\n") \
    X(CL_REG, CL_NODE_FDB, cl_show_fdb_entry_by_port, cl_show_fdb_entry_by_port_func, \
      "show fdb_switch portno <portno> <voltid>", \
      "Show running information\n" \
      "MAC table of the switch chip\n" \
      "Logical port\n" \
      "Logical port number\n" \
      "Volt id (0-7)\n") \
    X(CL_REG, CL_NODE_FDB, cl_show_fdb_entry_by_vlan, cl_show_fdb_entry_by_vlan_func, \
      "show fdb_switch vlan <vlanid> <voltid>", \
      "Show running information\n" \
      "MAC table of the switch chip\n" \
      "VLAN\n" \
      "VLAN id\n" \
      "Volt id (0-7)\n") \
    X(CL_REG, CL_NODE_FDB, cl_show_fdb_entry_by_port_all, cl_show_fdb_entry_by_port_all_func, \
      "show fdb_switch all portno <portno> <voltid>", \
      "Show running information\n" \
      "MAC table of the switch chip\n" \
      "All entries\n" \
      "Logical port\n" \
      "Logical port number\n" \
      "Volt id (0-7)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_get_switch_temperature, cl_get_switch_temperature_func, \
      "show switch temperature", \
      "Show running information\n" \
      "Switch chip\n" \
      "Chip temperature\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_flow_stat, cl_show_flow_stat_func, \
      "show stats_switch flow <flowid> [display|clear]", \
      "Show running information\n" \
      "Counters of the switch chip\n" \
      "Flow\n" \
      "Flow id\n" \
      "Display, or display and clear\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_vlan_stat, cl_show_vlan_stat_func, \
      "show stats_switch vlan <voltid> <vlanid> [display|clear]", \
      "Show running information\n" \
      "Counters of the switch chip\n" \
      "VLAN\n" \
      "Volt id (0-7)\n" \
      "VLAN id\n" \
      "Display, or display and clear\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_cputr_stat, cl_show_cputr_stat_func, \
      "show stats_switch cputr [display|clear]", \
      "Show running information\n" \
      "Counters of the switch chip\n" \
      "CPU channel counters\n" \
      "Display, or display and clear\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_ptype_stat, cl_show_ptype_stat_func, \
      "show stats_switch uni [display|clear]", \
      "Show running information\n" \
      "Counters of the switch chip\n" \
      "UNI side\n" \
      "Display, or display and clear\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_nni_port_stat, cl_show_nni_port_stat_func, \
      "show stats_switch nni [display|clear]", \
      "Show running information\n" \
      "Counters of the switch chip\n" \
      "NNI side\n" \
      "Display, or display and clear\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_set_soft_vlan_rate, cl_set_soft_vlan_rate_func, \
      "set softvlan type [arp|dhcp] rate <0-10000000> <0-10000000>", \
      "Set configuration\n" \
      "Soft VLAN packets to the CPU\n" \
      "Packet type\n" \
      "Packet type\n" \
      "Rate\n" \
      "First rate word (0-10000000)\n" \
      "Second rate word (0-10000000)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_set_igmp_member, cl_set_igmp_member_func, \
      "set switch multicast [add|delete] hardware volt <voltid> vlan <vlanid> group_mac <mac> pon <pon> tunnel <tunnel>", \
      CL_HELP_MC_HARDWARE \
      CL_HELP_MC_GROUP \
      CL_HELP_MC_MEMBER) \
    X(CL_REG, CL_NODE_SWITCH, cl_set_igmp_group, cl_set_igmp_group_func, \
      "set switch multicast [add|delete] hardware volt <voltid> vlan <vlanid> group_mac <mac>", \
      CL_HELP_MC_HARDWARE \
      CL_HELP_MC_GROUP) \
    X(CL_REG, CL_NODE_SWITCH, cl_set_igmp_group_member, cl_set_igmp_group_member_func, \
      "set switch multicast [add|delete] volt <voltid> vlan <vlanid> group_mac <mac> pon <pon> tunnel <tunnel>", \
      "Set configuration\n" \
      "Switch chip\n" \
      "Multicast\n" \
      "Add or delete\n" \
      CL_HELP_MC_GROUP \
      CL_HELP_MC_MEMBER) \
    X(CL_REG, CL_NODE_SWITCH, cl_show_igmp_group_status, cl_show_igmp_group_status_func, \
      "show switch multicast status", \
      "Show running information\n" \
      "Switch chip\n" \
      "Multicast\n" \
      "Consistency with the processor\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_igmp_group, cl_show_igmp_group_func, \
      "show switch multicast all", \
      "Show running information\n" \
      "Switch chip\n" \
      "Multicast\n" \
      "All entries\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_igmp_info, cl_show_igmp_info_func, \
      "show igmp info <voltid> <svlanid> <dmac>", \
      "Show running information\n" \
      "Multicast snooping information\n" \
      "Information\n" \
      "Volt id (0-7)\n" \
      "S-VLAN id\n" \
      "Group MAC address\n") \
    X(CL_REG, CL_NODE_PORT_STATS, cl_show_port_stat, cl_show_port_stat_func, \
      "show stats_switch portno <portno> flag [0|1]", \
      "Show running information\n" \
      "Counters of the switch chip\n" \
      "Logical port\n" \
      "Logical port number\n" \
      "Clear flag\n" \
      "Keep (0) or clear (1) the counters\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_bind_onuqinq, cl_show_bind_onuqinq_func, \
      "show bind_onuqinq <pon> <1-128>", \
      "Show running information\n" \
      "ONU service record\n" \
      "PON port number (1-16)\n" \
      "ONU id (1-128)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_bind_ponqinq, cl_show_bind_ponqinq_func, \
      "show bind_ponqinq <pon>", \
      "Show running information\n" \
      "Port service record\n" \
      "PON port number (1-16)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_bind_onu_transparent, cl_show_bind_onu_transparent_func, \
      "show bind_onu_transparent <pon> <1-128>", \
      "Show running information\n" \
      "ONU transparent table\n" \
      "PON port number (1-16)\n" \
      "ONU id (1-128)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_flow_in_vlan, cl_show_flow_in_vlan_func, \
      "show flow_in_vlan <voltid> <vlanid>", \
      "Show running information\n" \
      "Flows of a VS VLAN\n" \
      "Volt id (0-7)\n" \
      "VLAN id\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_flow_info, cl_show_flow_info_func, \
      "show flow_info flowid <flowid>", \
      "Show running information\n" \
      "Flow information\n" \
      "Flow id\n" \
      "Flow id\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_vlan_info, cl_show_vlan_info_func, \
      "show vlan_info <voltid> <vlanid>", \
      "Show running information\n" \
      "VS VLAN information\n" \
      "Volt id (0-7)\n" \
      "VLAN id\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_age_time, cl_switch_set_age_time, \
      "set switch aging_time <seconds>", \
      "Set configuration\n" \
      "Switch chip\n" \
      "MAC aging time\n" \
      "Aging time in seconds (0-3600)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_show_age_time, cl_switch_show_age_time, \
      "show switch aging_time", \
      "Show running information\n" \
      "Switch chip\n" \
      "MAC aging time\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_security_get_mac_move_config, cl_security_get_mac_move_config_func, \
      "show security mac_move_config", \
      "Show running information\n" \
      "Source security\n" \
      "MAC move detection\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_show_cpu_mac, cl_switch_show_cpu_mac, \
      "show switch cpu_mac", \
      "Show running information\n" \
      "Switch chip\n" \
      "CPU software MAC table\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_test_vlanservice, cl_switch_test_vlanservice, \
      "switch test vlanservice <1-16> <1-256> <tunnel_id> <cvid> <svid>", \
      "Switch chip\n" \
      "Test\n" \
      "ONU VLAN service\n" \
      "PON port number (1-16)\n" \
      "ONU id (1-256)\n" \
      "GEM tunnel id\n" \
      "C-VLAN id\n" \
      "S-VLAN id\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_del_vlanservice, cl_switch_del_vlanservice, \
      "switch del vlanservice <1-16> <1-128>", \
      "Switch chip\n" \
      "Delete\n" \
      "ONU VLAN service\n" \
      "PON port number (1-16)\n" \
      "ONU id (1-128)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_test_onuqinq, cl_switch_test_onuqinq, \
      "switch test onuqinq <0-7> <1-16> <1-128> <vlan_action_num> <tunnel_id> <old_vid> <new_vid1> <vlan_cmd1> <new_vid2> <vlan_cmd2>", \
      "Switch chip\n" \
      "Test\n" \
      "ONU QinQ service\n" \
      "Volt id (0-7)\n" \
      "PON port number (1-16)\n" \
      "ONU id (1-128)\n" \
      "Number of VLAN actions (1-2)\n" \
      "GEM tunnel id\n" \
      "Old VLAN id\n" \
      "First new VLAN id\n" \
      "First VLAN command (0 add, 1 delete, 2 replace, 3 transparent)\n" \
      "Second new VLAN id\n" \
      "Second VLAN command (0 add, 1 delete, 2 replace, 3 transparent)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_vlan_global_tpid, cl_switch_vlan_global_tpid, \
      "switch vlan tpid <1-2> <1-2>", \
      "Switch chip\n" \
      "VLAN\n" \
      "TPID\n" \
      "Tag (1 outer, 2 inner) (1-2)\n" \
      "TPID (1 0x8100, 2 0x88a8) (1-2)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_nni_linkmode, cl_switch_set_nni_linkmode, \
      "set switch nni_link_mode [normal |gold|trunk_normal |trunk_gold |80g |trunk_80g |100g |trunk_100g]", \
      "Set configuration\n" \
      "Switch chip\n" \
      "NNI link mode\n" \
      "NNI link mode\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_set_onu_shaper, cl_set_onu_shaper_func, \
      "set onu shaper <1-16> <1-128> <0-2> <1-10000000>", \
      "Set configuration\n" \
      "ONU\n" \
      "Shaper\n" \
      "PON port number (1-16)\n" \
      "ONU id (1-128)\n" \
      "ONU type (0 1G1G, 1 1G10G, 2 10G10G) (0-2)\n" \
      "Peak rate (1-10000000)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_cpu_packet_rx_stat, cl_cpu_packet_rx_stat_func, \
      "set cpu_packet rx {[all]}*1 {[vlan] [<1-4095>]}*1 {[port] [<0-255>]}*1 {[ptype] <0-1024>}*1 {[count] [<0-255>]}*1", \
      "Set configuration\n" \
      "Dump of CPU packets\n" \
      "Received packets\n" \
      "All packets\n" \
      "By VLAN\n" \
      "VLAN id\n" \
      "By port\n" \
      "Logical port\n" \
      "By packet type\n" \
      "Packet type (0-1024)\n" \
      "Number of packets\n" \
      "Number of packets to dump\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_cpu_packet_tx_stat, cl_cpu_packet_tx_stat_func, \
      "set cpu_packet tx {[all]}*1 {[vlan] [<1-4095>]}*1 {[ethtype] [<0-65535>]}*1 {[ptype] <0-1024>}*1 {[count] [<0-255>]}*1", \
      "Set configuration\n" \
      "Dump of CPU packets\n" \
      "Transmitted packets\n" \
      "All packets\n" \
      "By VLAN\n" \
      "VLAN id\n" \
      "By Ethernet type\n" \
      "Ethernet type\n" \
      "By packet type\n" \
      "Packet type (0-1024)\n" \
      "Number of packets\n" \
      "Number of packets to dump\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_hqos_gqid_status, cl_show_hqos_gqid_status_func, \
      "show onu shaper <1-16> <1-128>", \
      "Show running information\n" \
      "ONU\n" \
      "Shaper\n" \
      "PON port number (1-16)\n" \
      "ONU id (1-128)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_soft_acl, cl_show_soft_acl_func, \
      "show soft acl all", \
      "Show running information\n" \
      "Software\n" \
      "ACL rules\n" \
      "All entries\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_set_flow_max_mac_num, cl_set_flow_max_mac_num_func, \
      "set flow <0-18000> max_mac_num <0-40000>", \
      "Set configuration\n" \
      "Flow\n" \
      "Flow id (0-18000)\n" \
      "Most MAC addresses learned\n" \
      "Most MAC addresses (0-40000)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_port_rate, cl_switch_set_port_rate, \
      "set switch port_rate <portno> port_tpye [1g|10g] egress [0|<1-10000000>] [0|<1-10000000>]", \
      "Set configuration\n" \
      "Switch chip\n" \
      "Port rate limit\n" \
      "Logical port number\n" \
      "Port type\n" \
      "Port type\n" \
      "Egress direction\n" \
      "Rate, 0 for no limit\n" \
      "Burst, 0 for the default\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_show_port_rate, cl_switch_show_port_rate, \
      "show switch port_rate <portno> port_tpye [1g|10g] egress", \
      "Show running information\n" \
      "Switch chip\n" \
      "Port rate limit\n" \
      "Logical port number\n" \
      "Port type\n" \
      "Port type\n" \
      "Egress direction\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_set_onu_q_ratelimit, cl_set_onu_q_ratelimit_func, \
      "set switch onu_q_rate downstream <portno> <1-128> <0-7> [0|<1-10000000>] [0|<1-10000000>]", \
      "Set configuration\n" \
      "Switch chip\n" \
      "ONU queue rate limit\n" \
      "Downstream direction\n" \
      "Logical port number\n" \
      "ONU id (1-128)\n" \
      "Queue (0-7)\n" \
      "Rate, 0 for no limit\n" \
      "Burst, 0 for the default\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_set_onu_scvlan_fdb, cl_set_onu_scvlan_fdb_func, \
      "set scvlan fdb <1-16> <1-128> <1-4095> <1-4095>", \
      "Set configuration\n" \
      "SC-VLAN\n" \
      "Static MAC entries\n" \
      "PON port number (1-16)\n" \
      "ONU id (1-128)\n" \
      "S-VLAN id (1-4095)\n" \
      "C-VLAN id (1-4095)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_get_switch_debug, cl_get_switch_debug_func, \
      "show debug_level", \
      "Show running information\n" \
      "Log level\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_set_switch_debug, cl_set_switch_debug_func, \
      "set debug_level [ info | warn | error |none ]", \
      "Set configuration\n" \
      "Log level\n" \
      "Log level\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_version, cl_show_version_func, \
      "show version", \
      "Show running information\n" \
      "Driver version\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_set_ptype_capture, cl_set_ptype_capture_func, \
      "set switch ptype_capture <0-1> <0-3> <0-16384> <0-1024> <1-15>", \
      "Set configuration\n" \
      "Switch chip\n" \
      "Packet capture action\n" \
      "Scope (0 global, 1 one VS VLAN) (0-1)\n" \
      "Direction (0 up, 1 down, 2 both, 3 unspecified) (0-3)\n" \
      "VS VLAN index (0-16384)\n" \
      "Packet type (0-1024)\n" \
      "Capture action (1-15)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_set_sq_shaper, cl_set_sq_shaper_func, \
      "set sq shaper <1-16> <1-128> <1-10000000>", \
      "Set configuration\n" \
      "Subscriber queue\n" \
      "Shaper\n" \
      "PON port number (1-16)\n" \
      "ONU id (1-128)\n" \
      "Peak rate (1-10000000)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_sq_status, cl_show_sq_status_func, \
      "show sq shaper <1-16> <1-128>", \
      "Show running information\n" \
      "Subscriber queue\n" \
      "Shaper\n" \
      "PON port number (1-16)\n" \
      "ONU id (1-128)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_set_schedule_mode, cl_set_schedule_mode_func, \
      "set switch schedule <qweight8_5> <qweight4_1>", \
      "Set configuration\n" \
      "Switch chip\n" \
      "Queue scheduling weights\n" \
      "Weights of queues 7-4, one byte each, queue 7 first (0x07060504)\n" \
      "Weights of queues 3-0, one byte each, queue 3 first\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_get_schedule_mode, cl_get_schedule_mode_func, \
      "show switch schedule", \
      "Show running information\n" \
      "Switch chip\n" \
      "Queue scheduling weights\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_port_cos_map, cl_switch_set_port_cos_map_fun, \
      "set switch cos_map <cosmap7_4> <cosmap3_0>", \
      "Set configuration\n" \
      "Switch chip\n" \
      "Priority to queue map\n" \
      "Queues of priorities 7-4, one byte each, priority 7 first\n" \
      "Queues of priorities 3-0, one byte each, priority 3 first\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_get_port_cos_map, cl_switch_get_port_cos_map_fun, \
      "show switch cos_map", \
      "Show running information\n" \
      "Switch chip\n" \
      "Priority to queue map\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_hqosmode, cl_switch_set_hqosmode_fun, \
      "set switch hqos_mode [normal|advanced]", \
      "Set configuration\n" \
      "Switch chip\n" \
      "HQoS model\n" \
      "Normal (one queue per PON port) or advanced (one queue per ONU) model\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_get_hqosmode, cl_switch_get_hqosmode_fun, \
      "show switch hqos_mode", \
      "Show running information\n" \
      "Switch chip\n" \
      "HQoS model\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_set_tls_vlan, cl_set_tls_vlan_func, \
      "set tls vlan <0-7> <1-16> <1-128> <0-1>", \
      "Set configuration\n" \
      "TLS\n" \
      "VLAN\n" \
      "Volt id (0-7)\n" \
      "PON port number (1-16)\n" \
      "ONU id (1-128)\n" \
      "TLS off (0) or on (1)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_sc_vlan_info, cl_show_sc_vlan_info_func, \
      "show sc vlan <0-7> <1-8> <1-128>", \
      "Show running information\n" \
      "SC-VLAN\n" \
      "VLAN\n" \
      "Volt id (0-7)\n" \
      "PON port number (1-8)\n" \
      "ONU id (1-128)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_multicast_flood_mode, cl_switch_set_multicast_flood_mode, \
      "set switch multicast vlan <1-4095> flood [enable|disable]", \
      "Set configuration\n" \
      "Switch chip\n" \
      "Multicast\n" \
      "VLAN\n" \
      "VLAN id (1-4095)\n" \
      "Flooding of unknown multicast\n" \
      "Enable or disable\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_multicast_flood_port_mode, cl_switch_set_multicast_flood_port_mode, \
      "set switch multicast vlan <1-4095> tunnelid <0-65535> portno <1-16> onu_type [1g1g|1g10g|10g10g] flood [enable|disable]", \
      "Set configuration\n" \
      "Switch chip\n" \
      "Multicast\n" \
      "VLAN\n" \
      "VLAN id (1-4095)\n" \
      "GEM tunnel\n" \
      "GEM tunnel id (0-65535)\n" \
      "Logical port\n" \
      "PON port number (1-16)\n" \
      "ONU type\n" \
      "ONU type\n" \
      "Flooding of unknown multicast\n" \
      "Enable or disable\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_port_map, cl_show_port_map_func, \
      "show port map", \
      "Show running information\n" \
      "Port\n" \
      "Port map\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_add_acl_cli, cl_add_acl_cli_func, \
      "acl add [ing|egr] <fwd_action> <acl_flag> redir_port [uni|nni|cpu] vlan_pri <0-7> int_pri <0-7> tos <0-7> assure_rate <assure_rate> peak_cell_rate <peak_cell_rate> {[lsrcport|uni|nni|ovlan|ovlan_pri|ivlan|smac|dmac|ethtype|sip|dip|dscp| l3protocol|l4srcport|l4dstport|sipv6|dipv6] <value>}*8", \
      "ACL rules\n" \
      "Add\n" \
      "Ingress or egress\n" \
      "Forwarding mode (0-5)\n" \
      "Install (1) or delete (0) the rule\n" \
      "Redirection port\n" \
      "Redirection port\n" \
      "VLAN priority\n" \
      "VLAN priority (0-7)\n" \
      "Internal priority\n" \
      "Internal priority (0-7)\n" \
      "Type of service\n" \
      "Type of service (0-7)\n" \
      "Assured rate\n" \
      "Assured rate (0: no meter)\n" \
      "Peak rate\n" \
      "Peak rate\n" \
      "Field to match (up to 8 fields)\n" \
      "Value of the field\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_set_queue_depth, cl_set_queue_depth_func, \
      "set switch queue_depth <queue_type> <channel_type> <min> <max>", \
      "Set configuration\n" \
      "Switch chip\n" \
      "Queue depth\n" \
      "Queue type\n" \
      "Port type\n" \
      "Single-direction depth\n" \
      "Both-direction depth\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_get_switch_port_mode, cl_get_switch_port_mode_func, \
      "switch get switch_port_mode", \
      "Switch chip\n" \
      "Get\n" \
      "NNI port mode\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_switch_onu_stat, cl_show_switch_onu_stat_func, \
      "show stats_switch portno <portno> <onuid> flag [0|1]", \
      "Show running information\n" \
      "Counters of the switch chip\n" \
      "Logical port\n" \
      "Logical port number\n" \
      "ONU id (1-128)\n" \
      "Clear flag\n" \
      "Keep (0) or clear (1) the counters\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_service_mac_learn, cl_switch_set_service_mac_learn, \
      "switch set mac_learn service <1-16> <1-256> <tunnel_id> <cvid> <svid> flag [0|1]", \
      "Switch chip\n" \
      "Set configuration\n" \
      "MAC learning\n" \
      "Service\n" \
      "PON port number (1-16)\n" \
      "ONU id (1-256)\n" \
      "GEM tunnel id\n" \
      "C-VLAN id\n" \
      "S-VLAN id\n" \
      "Learning flag\n" \
      "Learn nothing (0) or learn again (1)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_mc_show_nni_stat_status_info, cl_mc_show_nni_stat_status_info_func, \
      "show mc nni stat status info", \
      "Show running information\n" \
      "Multicast\n" \
      "NNI side\n" \
      "Statistics\n" \
      "Consistency with the processor\n" \
      "Information\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_mc_show_uni_stat_status_info, cl_mc_show_uni_stat_status_info_func, \
      "show mc uni stat status info", \
      "Show running information\n" \
      "Multicast\n" \
      "UNI side\n" \
      "Statistics\n" \
      "Consistency with the processor\n" \
      "Information\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_mc_set_stat_on_mulitcast_group_enable, cl_mc_set_stat_on_mulitcast_group_enable_func, \
      "set mc stat_enable <0-7> <0-4095> <port_no> <0-1> <group_mac> <0-1>", \
      "Set configuration\n" \
      "Multicast\n" \
      "Statistics of a group\n" \
      "Volt id (0-7)\n" \
      "VLAN id (0-4095)\n" \
      "Logical port number\n" \
      "Kind (0-1)\n" \
      "Group MAC address\n" \
      "Disable (0) or enable (1)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_mc_show_stat_on_mulitcast_group, cl_mc_show_stat_on_mulitcast_group_func, \
      "show mc stat <0-7> <0-4095> <port_no> <0-1> <group_mac>", \
      "Show running information\n" \
      "Multicast\n" \
      "Statistics\n" \
      "Volt id (0-7)\n" \
      "VLAN id (0-4095)\n" \
      "Logical port number\n" \
      "Kind (0-1)\n" \
      "Group MAC address\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_vlan_get_dn_vlan_info, cl_vlan_get_dn_vlan_info_func, \
      "show vlan dn_vlan_info flow <0-16383>", \
      "Show running information\n" \
      "VLAN\n" \
      "Downstream VLAN rule\n" \
      "Flow\n" \
      "Flow id (0-16383)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_security_get_ip_bind_list_by_veip_index, cl_security_get_ip_bind_list_by_veip_index_func, \
      "show security ip_bind list by veip_index <0-7> <1-16> <1-128> <1-16>", \
      "Show running information\n" \
      "Source security\n" \
      "IP source binding\n" \
      "List\n" \
      "By\n" \
      "ONU interface\n" \
      "Volt id (0-7)\n" \
      "PON port number (1-16)\n" \
      "ONU id (1-128)\n" \
      "ONU interface (1-16)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_security_ip_bind_veip_index, cl_security_ip_bind_veip_index_func, \
      "set security ip_bind veip_index <0-7> <pon_no> <0-128> <1-16> <A.B.C.D> <0-32>", \
      "Set configuration\n" \
      "Source security\n" \
      "IP source binding\n" \
      "ONU interface\n" \
      CL_HELP_ONU_INTERFACE \
      "IPv4 address\n" \
      "Mask length (0-32)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_security_ip_unbind_by_veip_index, cl_security_ip_unbind_by_veip_index_func, \
      "set security ip_unbind by_veip_index <0-7> <pon_no> <0-128> <1-16>", \
      "Set configuration\n" \
      "Source security\n" \
      "IP source unbinding\n" \
      "By ONU interface\n" \
      CL_HELP_ONU_INTERFACE) \
    X(CL_REG, CL_NODE_SWITCH, cl_security_ip_unbind_veip_index_by_onu, cl_security_ip_unbind_veip_index_by_onu_func, \
      "set security ip_unbind by_onu <0-7> <pon_no> <0-128>", \
      "Set configuration\n" \
      "Source security\n" \
      "IP source unbinding\n" \
      "By ONU\n" \
      "Volt id (0-7)\n" \
      "PON port number (1-16)\n" \
      "ONU id (0-128)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_security_ip_unbind_signle_ip_from_veip_index, cl_security_ip_unbind_signle_ip_from_veip_index_func, \
      "set security ip_unbind single_ip from veip_index <0-7> <pon_no> <0-128> <1-16> <A.B.C.D> <0-32>", \
      "Set configuration\n" \
      "Source security\n" \
      "IP source unbinding\n" \
      "One address\n" \
      "From\n" \
      "ONU interface\n" \
      CL_HELP_ONU_INTERFACE \
      "IPv4 address\n" \
      "Mask length (0-32)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_security_get_ip_spoof_by_veip_index, cl_security_get_ip_spoof_by_veip_index_func, \
      "show security ip_spoof by veip_index <0-7> <pon_no> <0-128> <1-16>", \
      "Show running information\n" \
      "Source security\n" \
      "IP anti-spoofing\n" \
      "By\n" \
      "ONU interface\n" \
      CL_HELP_ONU_INTERFACE) \
    X(CL_REG, CL_NODE_SWITCH, cl_security_set_ip_spoof_by_veip_index, cl_security_set_ip_spoof_by_veip_index_func, \
      "set security ip_spoof by veip_index <0-7> <pon_no> <0-128> <1-16> <0-1> <0-1>", \
      "Set configuration\n" \
      "Source security\n" \
      "IP anti-spoofing\n" \
      "By\n" \
      "ONU interface\n" \
      CL_HELP_ONU_INTERFACE \
      "IP type (0 IPv4, 1 IPv6) (0-1)\n" \
      "Disable (0) or enable (1) (0-1)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_get_switch_global_protocol_action, cl_get_switch_global_protocol_action_func, \
      "show switch protocol_action [cfm|pause|ringcheck|eapol|mstp|nac|lacp|efm|vdp_cdp|dmac_0180c2|vbas|igmp_over_pppoe|rip|ospf|l3protocol|dhcp_req|dhcp_ack|icmp|mld|dhcp_v6|rip_ng|nd_rsra|nd_ns|nd_na|nd_redirect|pppoe_discovery|lcp_config_req|lcp_terminate_req|lcp_echo_reply|local_mac|smac_multi|dmac_mc_not_igmp|tdm_not_local_dmac|adp|arp|igmp_over_ipoe|mld_iptv] direction [uni|nni|all] mode <vlanid> volt <volt_id>", \
      "Show running information\n" \
      "Switch chip\n" \
      "Protocol packet action\n" \
      "Protocol\n" \
      "Direction\n" \
      "Direction\n" \
      "Mode\n" \
      "VLAN id\n" \
      "Virtual OLT\n" \
      "Volt id (0-7)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_get_switch_vlan_protocol_action_form, cl_get_switch_vlan_protocol_action_form_func, \
      "show switch protocol_action_form [dmac_0180c2|arp] volt <volt_id> vlan <vlan_id>", \
      "Show running information\n" \
      "Switch chip\n" \
      "Protocol packet action per VS VLAN\n" \
      "Protocol\n" \
      "Virtual OLT\n" \
      "Volt id (0-7)\n" \
      "VLAN\n" \
      "VLAN id\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_oltqinq_test1, cl_switch_set_oltqinq_test1_fun, \
      "set olt_qinq volt <0-7> pon <portid> tunnelID <0-4096> vlan_translate count <1-4095> old_mode increase old_start <1-4095> new_mode increase new_start <1-4095> onu_type [1g1g|1g10g|10g10g]", \
      CL_HELP_OLTQINQ_TUNNEL \
      "VLAN translation\n" \
      CL_HELP_OLTQINQ_OLD_VLANS \
      "Order of the new VLANs\n" \
      "Increasing\n" \
      "First new VLAN\n" \
      "First new VLAN (1-4095)\n" \
      "ONU type\n" \
      "ONU type\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_oltqinq_test2, cl_switch_set_oltqinq_test2_fun, \
      "set olt_qinq volt <0-7> pon <portid> tunnelID <0-4096> vlan_translate count <1-4095> old_mode increase old_start <1-4095> new_mode decrease new_start <1-4095> onu_type [1g1g|1g10g|10g10g]", \
      CL_HELP_OLTQINQ_TUNNEL \
      "VLAN translation\n" \
      CL_HELP_OLTQINQ_OLD_VLANS \
      "Order of the new VLANs\n" \
      "Decreasing\n" \
      "First new VLAN\n" \
      "First new VLAN (1-4095)\n" \
      "ONU type\n" \
      "ONU type\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_oltqinq_test3, cl_switch_set_oltqinq_test3_fun, \
      "set olt_qinq volt <0-7> pon <portid> tunnelID <0-4096> vlan_stacking count <1-4095> old_mode increase old_start <1-4095> new_inner_mode decrease new_inner_start <1-4095> new_outer_mode repeat new_outer_start <1-4095> onu_type [1g1g|1g10g|10g10g]", \
      CL_HELP_OLTQINQ_TUNNEL \
      "VLAN stacking\n" \
      CL_HELP_OLTQINQ_OLD_VLANS \
      "Order of the new inner VLANs\n" \
      "Decreasing\n" \
      "First new inner VLAN\n" \
      "First new inner VLAN (1-4095)\n" \
      "Order of the new outer VLANs\n" \
      "Repeated\n" \
      "First new outer VLAN\n" \
      "First new outer VLAN (1-4095)\n" \
      "ONU type\n" \
      "ONU type\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_oltqinq_test4, cl_switch_set_oltqinq_test4_fun, \
      "set olt_qinq volt <0-7> pon <portid> tunnelID <0-4096> vlan_translate count <1-4095> old_mode increase old_start <1-4095> new_mode repeat new_start <1-4095> onu_type [1g1g|1g10g|10g10g]", \
      CL_HELP_OLTQINQ_TUNNEL \
      "VLAN translation\n" \
      CL_HELP_OLTQINQ_OLD_VLANS \
      "Order of the new VLANs\n" \
      "Repeated\n" \
      "First new VLAN\n" \
      "First new VLAN (1-4095)\n" \
      "ONU type\n" \
      "ONU type\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_oltqinq_test5, cl_switch_set_oltqinq_test5_fun, \
      "set olt_qinq volt <0-7> pon <portid> tunnelID <0-4096> vlan_transparent count <1-4096> old_mode increase old_start <0-4095> onu_type [1g1g|1g10g|10g10g]", \
      CL_HELP_OLTQINQ_TUNNEL \
      "Transparent VLANs\n" \
      "Count\n" \
      "Number of VLANs (1-4096)\n" \
      "Order of the old VLANs\n" \
      "Increasing\n" \
      "First old VLAN\n" \
      "First old VLAN (0-4095)\n" \
      "ONU type\n" \
      "ONU type\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_oltqinq_testdone, cl_switch_set_oltqinq_testdone_fun, \
      "set olt_qinq test_finish", \
      "Set configuration\n" \
      "Port VLAN service test\n" \
      "Remove the test services\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_performance_test_enable, cl_switch_set_performance_test_enable_func, \
      "set switch performace_test [enable|disable]", \
      "Set configuration\n" \
      "Switch chip\n" \
      "Performance test\n" \
      "Enable or disable\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_performance_test_dump, cl_switch_set_performance_test_dump_func, \
      "show switch performace_test", \
      "Show running information\n" \
      "Switch chip\n" \
      "Performance test\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_performance_test_set, cl_switch_set_performance_test_set_func, \
      "set switch performace_test pon <portno> onu <1-128> tunnelid <0-4095> vlan <0-4095> srcMac <mac>", \
      "Set configuration\n" \
      "Switch chip\n" \
      "Performance test\n" \
      "PON port\n" \
      "Logical port number\n" \
      "ONU\n" \
      "ONU id (1-128)\n" \
      "GEM tunnel\n" \
      "GEM tunnel id (0-4095)\n" \
      "VLAN\n" \
      "VLAN id (0-4095)\n" \
      "Source MAC address\n" \
      "MAC address, 12 hex digits or xx-xx-xx-xx-xx-xx\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_gemport_vlanopera_test_set, cl_switch_set_gemport_vlanopera_test_set_func, \
      "set switch gemport_vlanopera_test pon <portno> tunnelid <0-4095> rm_rule <0-2> add_rule <0-2> incvlan <1-4096> insvlan <1-4096> outcvlan <1-4096> outsvlan <1-4096>", \
      "Set configuration\n" \
      "Switch chip\n" \
      "VLAN rule test on a GEM tunnel\n" \
      "PON port\n" \
      "Logical port number\n" \
      "GEM tunnel\n" \
      "GEM tunnel id (0-4095)\n" \
      CL_HELP_VLAN_RULE) \
    X(CL_REG, CL_NODE_SWITCH, cl_switch_set_flow_vlanopera_test_set, cl_switch_set_flow_vlanopera_test_set_func, \
      "set switch flow_vlanopera_test flowid <0-16384> rm_rule <0-2> add_rule <0-2> incvlan <1-4096> insvlan <1-4096> outcvlan <1-4096> outsvlan <1-4096>", \
      "Set configuration\n" \
      "Switch chip\n" \
      "VLAN rule test on a flow\n" \
      "Flow id\n" \
      "Flow id (0-16384)\n" \
      CL_HELP_VLAN_RULE) \
    X(CL_REG, CL_NODE_SWITCH, cl_set_test_tls_vlan, cl_set_test_tls_vlan_func, \
      "set test tls vlan <0-7> <1-16> startonuid <1-128> endonuid <1-128> <0-1>", \
      "Set configuration\n" \
      "Test\n" \
      "TLS\n" \
      "VLAN\n" \
      "Volt id (0-7)\n" \
      "PON port number (1-16)\n" \
      "First ONU\n" \
      "First ONU id (1-128)\n" \
      "Last ONU\n" \
      "Last ONU id (1-128)\n" \
      "TLS off (0) or on (1)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_subscriber_onu, cl_show_subscriber_onu_func, \
      "show subscriber pon <1-16> onu <1-128>", \
      "Show running information\n" \
      "One subscriber: records and processor side by side\n" \
      "PON port\n" \
      "PON port number (1-16)\n" \
      "ONU\n" \
      "ONU id (1-128)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_subscriber_dot, cl_show_subscriber_dot_func, \
      "show subscriber pon <1-16> onu <1-128> dot <file>", \
      "Show running information\n" \
      "One subscriber: records and processor side by side\n" \
      "PON port\n" \
      "PON port number (1-16)\n" \
      "ONU\n" \
      "ONU id (1-128)\n" \
      "As a Graphviz graph of its tunnels, flows, VS VLANs and uplinks\n" \
      "File to write\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_subscriber_pon, cl_show_subscriber_pon_func, \
      "show subscriber pon <1-16>", \
      "Show running information\n" \
      "One subscriber: records and processor side by side\n" \
      "PON port\n" \
      "PON port number (1-16), one line per ONU\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_journal_ring, cl_journal_ring_func, \
      "journal ring <0-4096>", \
      "The journal of the calls that change the card's state\n" \
      "The lines kept in memory\n" \
      "How many of the latest lines (0: off)\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_journal_file, cl_journal_file_func, \
      "journal file <file>", \
      "The journal of the calls that change the card's state\n" \
      "Also into a file, rotated at 16 MB, 3 kept, lines buffered\n" \
      "File to write; one there already is kept as FILE.1\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_journal_file_options, cl_journal_file_options_func, \
      "journal file <file> size <4096-4294967295> keep <1-99> flush [buffered|line|sync]", \
      "The journal of the calls that change the card's state\n" \
      "Also into a file\n" \
      "File to write; one there already is kept as FILE.1\n" \
      "Size limit\n" \
      "Bytes at which the file is rotated\n" \
      "Rotated files kept\n" \
      "FILE.1 to FILE.n\n" \
      "When lines reach the file\n" \
      "Buffered; every line at once; every line synchronised to the storage\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_journal_close, cl_journal_close_func, \
      "journal close", \
      "The journal of the calls that change the card's state\n" \
      "Close the file\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_journal_flush, cl_journal_flush_func, \
      "journal flush", \
      "The journal of the calls that change the card's state\n" \
      "Hand what the file collected to the system now\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_journal_write, cl_journal_write_func, \
      "journal write <file>", \
      "The journal of the calls that change the card's state\n" \
      "The lines kept in memory, as a journal file\n" \
      "File to write\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_journal, cl_show_journal_func, \
      "show journal", \
      "Show running information\n" \
      "The journal's lines kept in memory\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_journal_last, cl_show_journal_last_func, \
      "show journal last <1-4096>", \
      "Show running information\n" \
      "The journal's lines kept in memory\n" \
      "The latest\n" \
      "Number of lines\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_journal_status, cl_show_journal_status_func, \
      "show journal status", \
      "Show running information\n" \
      "The journal of the calls that change the card's state\n" \
      "Its ring, its file and the running configuration\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_show_running_config, cl_show_running_config_func, \
      "show running-config", \
      "Show running information\n" \
      "The calls that rebuild the card's state from a fresh start, as a script\n") \
    X(CL_REG, CL_NODE_SWITCH, cl_write_running_config, cl_write_running_config_func, \
      "write running-config <file>", \
      "Write to a file\n" \
      "The calls that rebuild the card's state from a fresh start, as a script\n" \
      "File to write\n") \
    X(CL_UNREG, CL_NODE_SWITCH, cl_security_get_ip_bind_list_by_flowid, cl_security_get_ip_bind_list_by_flowid_func, \
      "show security ip_bind list by flowid <0-16383>", \
      "Show running information\n" \
      "Source security\n" \
      "IP source binding\n" \
      "List\n" \
      "By\n" \
      "Flow id\n" \
      "Flow id (0-16383)\n")
/* clang-format on */

#define SWITCH_CLI_REGISTERED_NUM 112u

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------ records */
#define SWITCH_CLI_DECLARE_(reg, node, rec, func, str, doc)                                                            \
    extern struct cmd_element rec##_cmd;                                                                               \
    int func(struct cmd_element *self, struct vty *vty, int argc, const char *argv[]);
/* Expands the table into declarations. The first row becomes "extern struct cmd_element
   cl_debug_cmd;" and the prototype of cl_debug_func; flag, node and both strings are dropped. The
   handler has its own column because its name cannot be derived from the record's: some end in
   _func, some in _fun, and some equal the record name, which does not clash since the record gains
   _cmd. A handler whose definition differs from this common signature conflicts with the prototype
   wherever this header is included. The expansion stands inside the extern "C" block, so in C++
   the handlers and records have C linkage. */
SWITCH_CLI_COMMAND_TABLE(SWITCH_CLI_DECLARE_)
#undef SWITCH_CLI_DECLARE_

/* Registers the diagnostic commands with the host shell (start-up stage 2); 0. */
int32_t switch_cli_cmd_init(void);
/*
 * Registers the commands "api <call> <parameter>..." (after the table's), one
 * per recorded call that a line can give (those that take a function of the
 * host left out), made from the journal's table.  Their records are
 * cl_api_<call>_cmd.  0, or -1 when their texts do not fit their room.
 */
int32_t switch_cli_journal_init(void);
/* How many there are; the records, in registration order (null past them). */
uint32_t switch_cli_api_count(void);
/* Gives access by index to the records of the "api" commands, which are made from the journal's
   table and so appear neither in SWITCH_CLI_COMMAND_TABLE nor in SWITCH_CLI_REGISTERED_NUM. Valid
   indexes run from 0 to switch_cli_api_count() - 1; with a count of 50, index 49 gives the last
   record and 50 gives null, so a loop can stop on either. As i is unsigned, a -1 passed by mistake
   becomes 0xFFFFFFFF and also gives null. The records share the handler cl_api_func, which learns
   the call from its self argument, so the record passed there has to be the one that belongs to
   the command. */
struct cmd_element *switch_cli_api_record(uint32_t i);
/* Their handler: the record says which call. */
int cl_api_func(struct cmd_element *self, struct vty *vty, int argc, const char *argv[]);

/* ------------------------------------------------------------ parsers */
/* '0'-'9' 0-9, 'A'-'F' / 'a'-'f' 10-15, anything else -1. */
int32_t char_to_val(char c);
/* Decimal, or hexadecimal after 0x / 0X, up to the first character that is
 * not a digit of the base; saturates at 0xFFFFFFFF.  Null reads 0. */
uint32_t str_to_ui(const char *text);
/* At most 12 hexadecimal digits into six bytes, high nibble first; missing
 * digits leave zero bytes.  -1 for a non-hexadecimal character among them
 * or a null pointer, else 0. */
int32_t str_to_mac(const char *text, uint8_t *mac);
/* Like char_to_val, but 0 for any other character. */
uint32_t _CvtCharToNum(char c);
/* 0x / 0X: hexadecimal, else decimal (as str_to_ui); -4 for a null text or out. */
int32_t _StringToHex(uint32_t *out, const char *text);
/* Exactly 17 characters xx-xx-xx-xx-xx-xx (any separator, hexadecimal
 * pairs), else -4; prints the address on the console. */
int32_t _StringToHexMac(uint8_t *mac, const char *text);
/* Dotted IPv4 address to a 32-bit value in network order; -4 when unreadable. */
int32_t _IpStringToAddr(uint32_t *out, const char *text);
/* Copies the word of text up to the next ':' (or the end) into out, which
 * holds SWITCH_CLI_IPV6_WORD_MAX + 1 bytes, and writes how many characters
 * were consumed (the ':' included).  -4 for null pointers, an empty word or
 * one longer than SWITCH_CLI_IPV6_WORD_MAX characters. */
#define SWITCH_CLI_IPV6_WORD_MAX 10u
/* Takes one word per call, so a caller walks an address by adding consumed to text. With
   "0x20010db8:0:0:1" the first call yields "0x20010db8" and consumed 11, ten characters and the
   ':'; from there "0" gives 2, and the last word "1" gives 1, as no ':' follows. Ten characters
   are just enough for 0x with eight hexadecimal digits, or for 4294967295, the largest 32-bit
   value; the eleventh byte of out takes the terminator. Since an empty word is refused, the "::"
   shorthand of IPv6 fails here. */
int32_t _stringcut(const char *text, char *out, uint32_t *consumed);
/* Four 32-bit words separated by ':' (each as for _StringToHex) into out[4];
 * prints the words on the console.  -4 for anything else. */
int32_t _IpV6StringToAddr(const char *text, uint32_t *out);

/* ------------------------------------------------------------ handler helpers */
/* Writes "Input error!\r\n" to the session; CMD_WARNING. */
int switch_cli_input_error(struct vty *vty);
/*
 * Ends a handler on the result of the library call it made, so that a call
 * that failed or was refused never reads as done: a result other than 0
 * prints "<what> failed, ret = <ret>" and fails the command's line
 * (CMD_WARNING; a script stops there); 0 prints the success line, when one
 * is given, and the empty line that ends a handler's output (CMD_SUCCESS).
 * Every handler that calls the library ends through one of the two.
 */
int switch_cli_result(struct vty *vty, const char *what, int32_t ret);
/* The variant for handlers with something to report on success. The attribute's numbers are
   argument positions counted from 1: format is the fourth and the first value to print the fifth,
   so a parameter inserted before format means changing both, or the compiler checks the wrong
   argument. The values after format are evaluated before the call even when ret is not 0, so they
   have to be readable after a failed library call too, for instance a result variable set before
   that call. With what "set rate" and ret -4, the session shows "set rate failed, ret = -4" and
   the format goes unused. */
int switch_cli_result_line(struct vty *vty, const char *what, int32_t ret, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
/* Whole-word number (decimal, or hexadecimal after 0x) within lo-hi: 0, else -4. */
int32_t switch_cli_get_u32(const char *text, uint32_t lo, uint32_t hi, uint32_t *out);
/* MAC address as 12 hexadecimal digits or xx-xx-xx-xx-xx-xx: 0, else -4. */
int32_t switch_cli_get_mac(const char *text, uint8_t *mac);
/* Index of text in words[0..n-1] (whole strings): 0, else -4. */
int32_t switch_cli_get_word(const char *text, const char *const *words, uint32_t n, uint32_t *index);
/* Guards the request buffers the test commands build their requests in;
 * created by switch_cli_cmd_init. */
extern bep_sem_t g_switch_cli_lock;

/* Progress of a command that builds many objects: once the command has run
 * for a second, "<what>: <done> of <total>" is written through to the
 * session, and again each further second. */
struct switch_cli_progress {
    /* Session that receives the reports. The pointer is kept from switch_cli_progress_start on,
       because switch_cli_progress_step is given no session of its own. The structure therefore
       belongs to one run of one command and has to be dropped before that session ends; it should
       not be kept for a later command, which may come from another session. */
    struct vty *vty;
    /* Text placed before the counts, as in "<what>: 40 of 128" once 40 of 128 objects are built.
       The structure holds a pointer and not a copy, so the characters have to stay valid and
       unchanged until the last step. A string literal meets that; a buffer that is refilled for
       each object would change the label from one report to the next. */
    const char *what;
    /* Number of objects the command sets out to build, given once at the start and printed as the
       second figure of a report. It has to count the same unit as the done argument of the steps:
       if a command builds 2 flows for each of 128 ONUs and steps once per flow, the total is 256,
       since with 128 the reports would run past it. */
    uint32_t total;
    /* One field serves both waits: it begins as the start tick, which holds back the first report
       for a second, and then moves on with each report, which spaces the following ones. With
       steps at 0.4, 1.1, 1.9 and 2.2 seconds, reports fall at 1.1 and 2.2, because 1.9 is just 0.8
       seconds after the report before it. A 32-bit tick wraps, and an unsigned difference remains
       right across the wrap: from 0xFFFFFFF0 to 0x10 it is 0x20 ticks, whereas comparing the two
       values directly would put the later one first. */
    uint32_t last;    /* tick of the start or of the last report */
    /* Remains 0 for a command that finishes within its first second, so a value other than 0 tells
       that progress lines already stand in the session's output ahead of the command's own result.
       It counts lines written and not steps taken: a thousand quick steps between two reports add
       one. */
    uint32_t reports; /* reports written */
};
/* Has to come before the first step, since a step receives just the structure and the count and
   takes session, label, total and start time from here. Call it right before the building loop, as
   time spent between this call and the loop counts towards the first second. The caller provides
   the structure, and a local variable of the handler lives long enough. There is no matching end
   call: the handler stops stepping and finishes through switch_cli_result or
   switch_cli_result_line. Reports arise from steps, so one object that takes five seconds shows
   nothing until the step after it. */
void switch_cli_progress_start(struct switch_cli_progress *p, struct vty *vty, const char *what, uint32_t total);
/* Called after each object: `done` of the total are built. */
void switch_cli_progress_step(struct switch_cli_progress *p, uint32_t done);

#ifdef __cplusplus
}
#endif

/* In a handler: fewer than n words (or a null one) gives "Input error!". */
#define SWITCH_CLI_NEED_ARGS(n)                                                                                        \
    do {                                                                                                               \
        if (argc < (n) || argv == nullptr)                                                                             \
            return switch_cli_input_error(vty);                                                                        \
        for (int cli_i_ = 0; cli_i_ < (n); ++cli_i_)                                                                   \
            if (argv[cli_i_] == nullptr)                                                                               \
                return switch_cli_input_error(vty);                                                                    \
    } while (0)

#endif /* VRO_CLI_H */
