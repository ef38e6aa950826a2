/*
 * Command handlers: unknown-packet suppression, uplink link mode, the soft
 * VLAN rates, TPIDs, packet capture, user ACLs, the installed rule list and
 * the protocol actions per VS VLAN.
 */
#include <arpa/inet.h>
#include <string.h>

#include "npd_api.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_acl.h"
#include "vro_cli.h"
#include "vro_port.h"
#include "vro_services.h"

namespace {

// Parses port, capture and ACL commands, calls the driver and prints what came back. Most word
// tables double as number tables: the position of a word is the value used afterwards, so their
// order matters. The packet limit commands share one parser and expand "all" into single types;
// the ACL command builds a rule from field and value pairs with the help of a field table. The
// listings read driver state directly, and the rule list and the uplink mode are read under their
// locks.
const char *const s_cli_pkt_types[] = {"broadcast", "multicast", "unknown", "all"};
// Index of "all" in s_cli_pkt_types. It is no packet type of its own: the handlers turn it into
// the loop 0 to 2 before calling the driver.
constexpr uint32_t kCliPktTypeAll = 3u;
// The index is the mode number given to switch_vro40735_set_port_link, so entries must keep their
// places. Words beyond SWITCH_NNI_LINK_MODE_MAX are recognised but refused.
const char *const s_cli_link_modes[] = {"normal", "gold",      "trunk_normal", "trunk_gold",
                                        "80g",    "trunk_80g", "100g",         "trunk_100g"};
constexpr uint32_t kCliLinkModeNum = sizeof s_cli_link_modes / sizeof s_cli_link_modes[0];
/* Rules one listing walks at most. */
constexpr uint32_t kCliAclListMax = 4096u;

// Accepts every port of the port map, not just the uplink, and may return type 3 for "all".
// Callers have to deal with both.
int32_t cli_get_port_and_type(const char *port_text, const char *type_text, uint32_t *port, uint32_t *type) {
    if (switch_cli_get_u32(port_text, 0, SWITCH_PORT_MAP_SIZE - 1, port) != SWITCH_OK ||
        switch_cli_get_word(type_text, s_cli_pkt_types, 4, type) != SWITCH_OK)
        return SWITCH_E_PARAM;
    return SWITCH_OK;
}

int cli_set_packet_limit(struct vty *vty, uint32_t port, uint32_t type, uint32_t enable, uint32_t pps) {
    if (port != SWITCH_LPORT_UPLINK) {
        vty_out(vty, "port %u has no packet limit: only port %u has one\r\n\r\n", port, SWITCH_LPORT_UPLINK);
        return CMD_WARNING;
    }
    uint32_t first = type == kCliPktTypeAll ? 0 : type;
    uint32_t last = type == kCliPktTypeAll ? 2 : type;
    int32_t result = 0;
    for (uint32_t t = first; t <= last; ++t) {
        switch_pktsuppress_t request = {enable, pps};
        int32_t ret = qmdrv_switch_set_port_pktsuppress(0, port, t, &request);
        if (ret != 0) {
            vty_out(vty, "set %s packet limit failed, ret = %d\r\n", s_cli_pkt_types[t], ret);
            result = ret;
        }
    }
    return switch_cli_result(vty, "set packet limit", result);
}

/* ACL match fields of the "acl add" command. */
enum cli_acl_value { CLI_ACL_U32, CLI_ACL_MAC, CLI_ACL_IPV4, CLI_ACL_IPV6, CLI_ACL_PORT };
// Maps a field word to the way its value is parsed and where it goes. Rows of kind CLI_ACL_PORT
// describe the port information of the rule; the others become match clauses.
struct cli_acl_field {
    const char *name;
    // Zero in the port rows, which never become a clause.
    uint32_t field_type;
    cli_acl_value kind;
    // Highest accepted number, and also the width of the field: up to 0xFF is stored as one byte,
    // above that as two. Address rows leave it 0, as their parsers do not look at it.
    uint32_t max;
    uint32_t port_type; /* CLI_ACL_PORT: port type of the port information */
};
const cli_acl_field s_cli_acl_fields[] = {
    {"lsrcport", 0, CLI_ACL_PORT, 0xFFFF, 1},
    {"uni", 0, CLI_ACL_PORT, 0xFFFF, 1},
    {"nni", 0, CLI_ACL_PORT, 0xFFFF, 3},
    {"ovlan", SWITCH_FIELD_SVLAN, CLI_ACL_U32, 4095, 0},
    {"ovlan_pri", SWITCH_FIELD_SCOS, CLI_ACL_U32, 7, 0},
    {"ivlan", SWITCH_FIELD_CVLAN, CLI_ACL_U32, 4095, 0},
    {"smac", SWITCH_FIELD_SRC_MAC, CLI_ACL_MAC, 0, 0},
    {"dmac", SWITCH_FIELD_DST_MAC, CLI_ACL_MAC, 0, 0},
    {"ethtype", SWITCH_FIELD_ETH_TYPE, CLI_ACL_U32, 0xFFFF, 0},
    {"sip", SWITCH_FIELD_SRC_IP, CLI_ACL_IPV4, 0, 0},
    {"dip", SWITCH_FIELD_DST_IP, CLI_ACL_IPV4, 0, 0},
    {"dscp", SWITCH_FIELD_DSCP, CLI_ACL_U32, 63, 0},
    {"l3protocol", SWITCH_FIELD_PROTOCOL_TYPE, CLI_ACL_U32, 255, 0},
    {"l4srcport", SWITCH_FIELD_L4_SRCPORT, CLI_ACL_U32, 0xFFFF, 0},
    {"l4dstport", SWITCH_FIELD_L4_DSTPORT, CLI_ACL_U32, 0xFFFF, 0},
    {"sipv6", SWITCH_FIELD_IPV6_SRC, CLI_ACL_IPV6, 0, 0},
    {"dipv6", SWITCH_FIELD_IPV6_DST, CLI_ACL_IPV6, 0, 0},
};

// Exact, case-sensitive search; an unknown name gives nullptr. The name must not be null, which
// the caller checks first. The result points into the static table and stays valid.
const cli_acl_field *cli_find_acl_field(const char *name) {
    for (const auto &f : s_cli_acl_fields)
        if (strcmp(f.name, name) == 0)
            return &f;
    return nullptr;
}

/* One clause of the rule from a field and its value word: 0, else -4. */
int32_t cli_fill_acl_clause(const cli_acl_field &f, const char *text, switch_profile_t *clause) {
    // Bytes the value does not fill stay 0, whatever the clause held before.
    memset(clause, 0, sizeof *clause);
    clause->field_type = f.field_type;
    clause->field_op = SWITCH_OP_EQUAL;
    switch_rule_field &v = clause->field_value;
    uint32_t value = 0;
    switch (f.kind) {
    case CLI_ACL_MAC:
        if (switch_cli_get_mac(text, f.field_type == SWITCH_FIELD_SRC_MAC ? v.src_mac : v.dst_mac) != SWITCH_OK)
            return SWITCH_E_PARAM;
        break;
    case CLI_ACL_IPV4: {
        uint32_t addr = 0;
        if (_IpStringToAddr(&addr, text) != SWITCH_OK)
            return SWITCH_E_PARAM;
        v.src_ip = ntohl(addr); /* src_ip and dst_ip share the place */
        break;
    }
    case CLI_ACL_IPV6: {
        uint32_t words[4];
        if (_IpV6StringToAddr(text, words) != SWITCH_OK)
            return SWITCH_E_PARAM;
        // Unlike IPv4, the address is kept as bytes in network order: each word is swapped if the
        // host needs it and copied to its byte offset, word 2 to bytes 8 to 11. sipv6 and dipv6
        // are both written through ipv6_src, and field_type tells them apart.
        for (uint32_t i = 0; i < 4; ++i) {
            uint32_t be = htonl(words[i]);
            memcpy(v.ipv6_src + i * 4, &be, 4);
        }
        break;
    }
    // Port fields are handled by the caller before it gets here; their label keeps the switch
    // complete.
    case CLI_ACL_U32:
    case CLI_ACL_PORT:
        if (switch_cli_get_u32(text, 0, f.max, &value) != SWITCH_OK)
            return SWITCH_E_PARAM;
        // The limit selects the width: dscp (63) is written as one byte, ovlan (4095) as two.
        // Writing a one-byte field as 16 bits would put the value into the second byte on a
        // big-endian host.
        if (f.max <= 0xFF)
            v.ccos = static_cast<uint8_t>(value); /* every one-byte field is at offset 0 */
        else
            v.cvlan = static_cast<uint16_t>(value); /* every two-byte field is at offset 0 */
        break;
    }
    // All mask bits are set, so a clause matches the exact value; the command has no word for a
    // partial mask.
    memset(&clause->field_mask, 0xFF, sizeof clause->field_mask);
    return SWITCH_OK;
}

} // namespace

extern "C" {

// A rate of 0 is accepted and still sent with enable 1. Removing the limit is the job of the
// disable command, which sends enable 0.
int cl_switch_set_packet_limit_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(3);
    uint32_t port = 0, type = 0, pps = 0;
    if (cli_get_port_and_type(argv[0], argv[1], &port, &type) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 0, 131071, &pps) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return cli_set_packet_limit(vty, port, type, 1, pps);
}

int cl_switch_disable_packet_limit_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t port = 0, type = 0;
    if (cli_get_port_and_type(argv[0], argv[1], &port, &type) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return cli_set_packet_limit(vty, port, type, 0, 0);
}

// Does not restrict the port to the uplink as setting does: any port in range is asked for, and a
// refusal by the driver shows up as an error line per type.
int cl_switch_show_packet_limit_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t port = 0, type = 0;
    if (cli_get_port_and_type(argv[0], argv[1], &port, &type) != SWITCH_OK)
        return switch_cli_input_error(vty);
    uint32_t first = type == kCliPktTypeAll ? 0 : type;
    uint32_t last = type == kCliPktTypeAll ? 2 : type;
    int result = CMD_SUCCESS;
    for (uint32_t t = first; t <= last; ++t) {
        switch_pktsuppress_t state = {0, 0};
        int32_t ret = qmdrv_switch_get_port_pktsuppress(0, port, t, &state);
        if (ret != 0) {
            vty_out(vty, "get %s packet limit failed, ret = %d\r\n", s_cli_pkt_types[t], ret);
            result = CMD_WARNING;
            // Goes on to the next type, so one failed read does not hide the others; the command
            // still ends with CMD_WARNING.
            continue;
        }
        // Exactly 1 counts as enabled; any other value is printed as disable and the rate is left
        // out.
        if (state.enable == 1)
            vty_out(vty, "port %u %s packet limit: %u pps\r\n", port, s_cli_pkt_types[t], state.pps);
        else
            vty_out(vty, "port %u %s packet limit: disable\r\n", port, s_cli_pkt_types[t]);
    }
    vty_out(vty, "\r\n");
    return result;
}

// The words are checked in full although nothing is set, so a wrong type or a rate above 10000000
// gets the input error and not the message about the card.
int cl_set_soft_vlan_rate_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(3);
    static const char *const kTypes[] = {"arp", "dhcp"};
    uint32_t type = 0, first = 0, second = 0;
    if (switch_cli_get_word(argv[0], kTypes, 2, &type) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 0, 10000000, &first) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 0, 10000000, &second) != SWITCH_OK)
        return switch_cli_input_error(vty);
    /* the processor driver takes no soft VLAN rate on this card: the trap
     * rules keep the rates they were installed with */
    vty_out(vty, "softvlan %s rate: not supported on this card, nothing set\r\n\r\n", kTypes[type]);
    return CMD_WARNING;
}

// Both numbers serve the message: "2 1" passes the range checks and reports the inner tag with
// 0x8100, "1 2" the outer tag with 0x88A8.
int cl_switch_vlan_global_tpid(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t tag = 0, which = 0;
    if (switch_cli_get_u32(argv[0], 1, 2, &tag) != SWITCH_OK || switch_cli_get_u32(argv[1], 1, 2, &which) != SWITCH_OK)
        return switch_cli_input_error(vty);
    /* the default TPIDs are set at start-up; this card changes them no further */
    vty_out(vty, "%s tag tpid 0x%04x: not supported on this card, nothing set\r\n\r\n", tag == 1 ? "outer" : "inner",
            which == 1 ? 0x8100u : 0x88A8u);
    return CMD_WARNING;
}

int cl_switch_set_nni_linkmode(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t mode = 0;
    if (switch_cli_get_word(argv[0], s_cli_link_modes, kCliLinkModeNum, &mode) != SWITCH_OK)
        return switch_cli_input_error(vty);
    if (mode > SWITCH_NNI_LINK_MODE_MAX) {
        vty_out(vty, "nni link mode %s is not supported on this card\r\n\r\n", s_cli_link_modes[mode]);
        return CMD_WARNING;
    }
    return switch_cli_result(vty, "set nni link mode", switch_vro40735_set_port_link(mode));
}

int cl_get_switch_port_mode_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    switch_port_capability_t cap = {SWITCH_PORT_CAP_NNI_MODE, 0};
    int32_t ret = qmdrv_switch_get_nni_port_capability(0, &cap);
    uint16_t mode = 0;
    {
        SwitchLockGuard guard(g_switch_uplink_lock);
        mode = g_switch_switch_port_mode;
    }
    vty_out(vty, "uplinks %s, nni port mode %u\r\n", mode == 1 ? "aggregated" : "single", g_switch_nni_port_mode);
    return switch_cli_result_line(vty, "get nni port capability", ret, "capability type %u value %u\r\n", cap.type,
                                  cap.value);
}

int cl_set_ptype_capture_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(5);
    npd_capture_t capture;
    memset(&capture, 0, sizeof capture);
    if (switch_cli_get_u32(argv[0], 0, 1, &capture.scope) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 0, 3, &capture.direction) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 0, 16384, &capture.vsvlan) != SWITCH_OK ||
        switch_cli_get_u32(argv[3], 0, 1024, &capture.ptype) != SWITCH_OK ||
        switch_cli_get_u32(argv[4], 1, 15, &capture.action) != SWITCH_OK)
        return switch_cli_input_error(vty);
    uint32_t ret = Npd_Api_Pa_SetCapture(&capture);
    return switch_cli_result(vty, "set packet capture", static_cast<int32_t>(ret));
}

int cl_add_acl_cli_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(9);
    static const char *const kDirs[] = {"ing", "egr"};
    static const char *const kRedirs[] = {"uni", "nni", "cpu"};
    static const uint32_t kRedirPortType[] = {0, 3, 4};
    uint32_t dir = 0, fwd = 0, flag = 0, redir = 0, vlan_pri = 0, int_pri = 0, tos = 0, assure = 0, peak = 0;
    if (switch_cli_get_word(argv[0], kDirs, 2, &dir) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 0, 5, &fwd) != SWITCH_OK || switch_cli_get_u32(argv[2], 0, 1, &flag) != SWITCH_OK ||
        switch_cli_get_word(argv[3], kRedirs, 3, &redir) != SWITCH_OK ||
        switch_cli_get_u32(argv[4], 0, 7, &vlan_pri) != SWITCH_OK ||
        switch_cli_get_u32(argv[5], 0, 7, &int_pri) != SWITCH_OK ||
        switch_cli_get_u32(argv[6], 0, 7, &tos) != SWITCH_OK ||
        switch_cli_get_u32(argv[7], 0, 0xFFFFFFFFu, &assure) != SWITCH_OK ||
        switch_cli_get_u32(argv[8], 0, 0xFFFFFFFFu, &peak) != SWITCH_OK)
        return switch_cli_input_error(vty);
    acl_rule rule;
    memset(&rule, 0, sizeof rule);
    in_port_info port = {kRedirPortType[redir], 0};
    /* the rest are (field, value) pairs */
    if ((argc - 9) % 2 != 0 || (argc - 9) / 2 > static_cast<int>(SWITCH_ACL_CLAUSE_NUM))
        return switch_cli_input_error(vty);
    for (int i = 9; i + 1 < argc; i += 2) {
        if (argv[i] == nullptr || argv[i + 1] == nullptr)
            return switch_cli_input_error(vty);
        const cli_acl_field *f = cli_find_acl_field(argv[i]);
        if (f == nullptr)
            return switch_cli_input_error(vty);
        if (f->kind == CLI_ACL_PORT) {
            uint32_t p = 0;
            if (switch_cli_get_u32(argv[i + 1], 0, f->max, &p) != SWITCH_OK)
                return switch_cli_input_error(vty);
            port.port_type = f->port_type;
            port.port = p;
            continue;
        }
        if (rule.clause_num >= SWITCH_ACL_CLAUSE_NUM ||
            cli_fill_acl_clause(*f, argv[i + 1], &rule.clauses[rule.clause_num]) != SWITCH_OK)
            return switch_cli_input_error(vty);
        ++rule.clause_num;
    }
    switch_acl_action &fwd_action = rule.actions[rule.action_num++];
    fwd_action.type = 1;
    fwd_action.flags = 1;
    fwd_action.param[0] = fwd;
    fwd_action.param[1] = vlan_pri;
    fwd_action.param[2] = int_pri;
    fwd_action.param[3] = tos;
    if (assure != 0) {
        switch_acl_action &meter = rule.actions[rule.action_num++];
        meter.type = 0;
        meter.flags = 1;
        meter.param[0] = assure;
        meter.param[1] = peak;
    }
    int32_t ret = flag != 0 ? qmdrv_switch_set_acl(0, &port, &rule) : qmdrv_switch_delete_acl(0, &port, &rule);
    return switch_cli_result_line(vty, flag != 0 ? "install acl" : "delete acl", ret,
                                  "acl (%s) %s: %u clauses, mode %u\r\n", kDirs[dir],
                                  flag != 0 ? "installed" : "deleted", rule.clause_num, fwd);
}

int cl_show_soft_acl_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    // Held for the whole walk including the output, since the loop reads the nodes in place and
    // follows their links.
    SwitchLockGuard guard(g_switch_acl_lock);
    uint32_t n = 0;
    // A list that has not been created is reported as 0 rules, not as an error.
    if (g_switch_vro_fp_rule_list != nullptr) {
        // n is both the printed index and the brake: the walk ends after kCliAclListMax rules, and
        // the total then tells how many were printed, not how long the list is.
        for (bep_sll_node_t *node = bep_sllGetFirst(g_switch_vro_fp_rule_list); node != nullptr && n < kCliAclListMax;
             node = bep_sllGetNext(g_switch_vro_fp_rule_list, node, 0), ++n) {
            // The cast relies on the list link being at the start of switch_fp_rule_node; moving
            // it would make every printed field wrong.
            const switch_fp_rule &r = reinterpret_cast<const switch_fp_rule_node *>(node)->rule;
            vty_out(vty, "[%u] entry %u stage %u port_type %u prio %u qualify 0x%08x action 0x%08x in_port 0x%x\r\n", n,
                    r.entry, r.stage, r.port_type, r.prio, r.qualify, r.action, r.in_port);
        }
    }
    vty_out(vty, "total %u rules\r\n\r\n", n);
    return CMD_SUCCESS;
}

int cl_get_switch_global_protocol_action_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(4);
    static const char *const kDirs[] = {"uni", "nni", "all"};
    uint32_t dir = 0, vlan = 0, volt = 0;
    // Here the VLAN comes before the volt, the reverse of the form command below. The protocol in
    // argv[0] is compared later as plain text, so an unknown one gets its own message.
    if (switch_cli_get_word(argv[1], kDirs, 3, &dir) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 1, 4095, &vlan) != SWITCH_OK ||
        switch_cli_get_u32(argv[3], 0, SWITCH_VOLT_NUM - 1, &volt) != SWITCH_OK)
        return switch_cli_input_error(vty);
    const bool arp = strcmp(argv[0], "arp") == 0;
    const bool ieee = strcmp(argv[0], "dmac_0180c2") == 0;
    if (!arp && !ieee) {
        vty_out(vty, "protocol %s: action is not kept per VS VLAN\r\n\r\n", argv[0]);
        return CMD_WARNING;
    }
    // The index is built from volt and VLAN, which is why both ranges are checked before this
    // point.
    const switch_vs_vlan_action_flag &f = g_acl_vs_vlan_action_flag[switch_vsvlan_index(volt, vlan)];
    uint32_t up = arp ? f.arp_up : f.ieee_up;
    uint32_t dn = arp ? f.arp_dn : f.ieee_dn;
    vty_out(vty, "protocol %s volt %u vlan %u:", argv[0], volt, vlan);
    // The tests exclude instead of select: "uni" (0) fails the second and prints up, "nni" (1)
    // fails the first and prints dn, "all" (2) passes both.
    if (dir != 1)
        vty_out(vty, " uni action %u", up);
    if (dir != 0)
        vty_out(vty, " nni action %u", dn);
    vty_out(vty, "\r\n\r\n");
    return CMD_SUCCESS;
}

int cl_get_switch_vlan_protocol_action_form_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(3);
    static const char *const kProtocols[] = {"dmac_0180c2", "arp"};
    uint32_t protocol = 0, volt = 0, vlan = 0;
    if (switch_cli_get_word(argv[0], kProtocols, 2, &protocol) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 0, SWITCH_VOLT_NUM - 1, &volt) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 1, 4095, &vlan) != SWITCH_OK)
        return switch_cli_input_error(vty);
    const switch_vs_vlan_action_flag &f = g_acl_vs_vlan_action_flag[switch_vsvlan_index(volt, vlan)];
    if (protocol == 0)
        vty_out(vty, "dmac_0180c2 volt %u vlan %u: up %u dn %u (per VS VLAN: up %s, dn %s)\r\n", volt, vlan, f.ieee_up,
                f.ieee_dn, g_acl_action_mode[SWITCH_ACL_MODE_IEEE_UP] == 1 ? "on" : "off",
                g_acl_action_mode[SWITCH_ACL_MODE_IEEE_DN] == 1 ? "on" : "off");
    else
        vty_out(vty, "arp volt %u vlan %u: up %u dn %u\r\n", volt, vlan, f.arp_up, f.arp_dn);
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

} /* extern "C" */
