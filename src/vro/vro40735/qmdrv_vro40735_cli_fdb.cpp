/*
 * Command handlers: MAC table listings and search, aging, learning limits,
 * MAC move detection, SC-VLAN forwarding, the CPU software MAC table, IP
 * source binding and anti-spoofing.
 */
#include <arpa/inet.h>
#include <string.h>

#include "npd_api.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_cli.h"
#include "vro_cpu.h"
#include "vro_fdb.h"
#include "vro_security.h"
#include "vro_services.h"

namespace {

/* Entries one listing shows at most (one stack buffer). */
constexpr uint32_t kCliFdbListMax = 128u;
// Upper limit, in seconds, accepted by the aging time command.
constexpr uint32_t kCliAgingMax = 3600u;

/* The search by address does not give an entry's flow: its records start
 * with this flow id, which no flow has. */
constexpr uint16_t kCliFlowNotGiven = 0xFFFFu;

/*
 * The outer VLAN of an entry's traffic outside the card (its S-VLAN when it
 * is stacked): the outermost tag its flow's upstream rule adds; for a flow
 * that passes its tags, and an entry learnt on an uplink (no flow), the
 * entry's own outer VLAN as the listing gives it (0 untagged); for an entry
 * whose flow is not given, the VLAN it was learnt in, which its flow
 * forwards into on its outer VLAN.
 */
uint32_t cli_outer_vlan(const switch_fdb_entry_t &e) {
    if (e.port_no < 1 || e.port_no > SWITCH_PON_PORT_NUM)
        return e.o_svlan;
    if (e.flowid >= SWITCH_FLOWID_NUM)
        return e.vid;
    npd_vlan_oper_t up;
    memset(&up, 0, sizeof up);
    if (Npd_Api_Flow_GetUpVlanOperRule(e.flowid, &up) == 0 && up.add_rule != 0)
        return up.vlan1;
    return e.o_svlan;
}

void cli_print_fdb(struct vty *vty, const switch_fdb_entry_t *entries, uint32_t count) {
    vty_out(vty, "  MAC             VLAN  PORT  FLOW   GEM   FLAG  O_SVLAN\r\n");
    for (uint32_t i = 0; i < count && i < kCliFdbListMax; ++i) {
        const switch_fdb_entry_t &e = entries[i];
        vty_out(vty, "  %02x%02x.%02x%02x.%02x%02x  %4u  %4u  %5u  %4u  %4u  %5u\r\n", e.mac[0], e.mac[1], e.mac[2],
                e.mac[3], e.mac[4], e.mac[5], e.vid, e.port_no, e.flowid, e.tunnel_id, e.flag, cli_outer_vlan(e));
    }
    vty_out(vty, "total %u entries%s\r\n\r\n", count, count >= kCliFdbListMax ? " (listing full)" : "");
}

/* volt 0-7, PON port 1-16, ONU id 1-128 and (when veip_text is set) ONU
 * interface 1-16 from consecutive words: 0, else -4. */
int32_t cli_get_interface(const char *const *argv, bool with_veip, uint32_t *volt, uint32_t *port, uint32_t *onu,
                          uint32_t *veip) {
    // The checks run from left to right and stop at the first bad word, so on failure some outputs
    // may already be written and none should be used. volt counts from 0, while port and onu count
    // from 1; code that indexes a table with them must subtract 1.
    if (switch_cli_get_u32(argv[0], 0, SWITCH_VOLT_NUM - 1, volt) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 1, SWITCH_PON_PORT_NUM, port) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 1, SWITCH_ONU_NUM, onu) != SWITCH_OK)
        return SWITCH_E_PARAM;
    // argv[3] and veip are touched only when with_veip is true. Callers that require just three
    // words can therefore pass a null veip.
    if (with_veip && switch_cli_get_u32(argv[3], 1, 16, veip) != SWITCH_OK)
        return SWITCH_E_PARAM;
    return SWITCH_OK;
}

/* IPv4 record from an address and a mask length. */
int32_t cli_get_ipv4(const char *addr_text, const char *mask_text, ip_addr_detail *record) {
    // The mask is a prefix length from 0 to 32, not a dotted mask. Both texts are parsed before
    // the record is touched, so a refused one leaves it unwritten.
    uint32_t addr = 0, mask = 0;
    if (_IpStringToAddr(&addr, addr_text) != SWITCH_OK || switch_cli_get_u32(mask_text, 0, 32, &mask) != SWITCH_OK)
        return SWITCH_E_PARAM;
    // Clears the whole record so that the fields not used for IPv4 are zero when the driver gets
    // it.
    memset(record, 0, sizeof *record);
    record->ip_type = 0;
    record->ipv4_addr = ntohl(addr);
    record->ipv4_mask_len = mask;
    return SWITCH_OK;
}

/* The addresses bound to a flow (the flow's row of the binding table). */
void cli_show_ip_bind(struct vty *vty, uint32_t flowid) {
    uint32_t n = 0;
    // Both locks are held for the whole walk so the row cannot change between two printed lines
    // under code that takes them. Keep the order, VLAN lock before MAC lock: taking the same two
    // locks in opposite orders can deadlock.
    SwitchLockGuard vlan_guard(g_switch_vlan_op_lock);
    SwitchLockGuard mac_guard(g_switch_mac_op_lock);
    for (uint32_t i = 0; i < SWITCH_IP_BIND_NUM; ++i) {
        // flowid indexes the table without a check here, so the caller must pass one within its
        // rows.
        const switch_security_ip_entry &e = g_switch_security_ip_info[flowid][i];
        // Free slots can lie between used ones, so the walk skips them rather than stopping. The
        // number in brackets is the slot, and n counts the used ones.
        if (e.used == 0)
            continue;
        // The address is in host byte order, so the top byte is the first part: 0xC0A80101 prints
        // as 192.168.1.1.
        vty_out(vty, "  [%u] %u.%u.%u.%u/%u\r\n", i, (e.ipv4_addr >> 24) & 0xFFu, (e.ipv4_addr >> 16) & 0xFFu,
                (e.ipv4_addr >> 8) & 0xFFu, e.ipv4_addr & 0xFFu, e.mask_len);
        ++n;
    }
    vty_out(vty, "  %u addresses bound\r\n", n);
}

/* Both anti-spoofing switches of an interface; the last failed read, or 0. */
int32_t cli_show_spoof(struct vty *vty, uint32_t volt, uint32_t port, uint32_t onu, uint32_t veip) {
    int32_t result = SWITCH_OK;
    for (uint32_t type = 0; type < 2; ++type) {
        uint8_t enable = 0;
        int32_t ret = switch_vro40735_fdb_get_ip_spoof_enable_by_veip_index(
            volt, static_cast<uint16_t>(port), static_cast<uint16_t>(onu), static_cast<uint8_t>(veip), type, &enable);
        if (ret != SWITCH_OK) {
            vty_out(vty, "  %s anti-spoofing: unknown (ret = %d)\r\n", type == 0 ? "IPv4" : "IPv6", ret);
            result = ret;
        } else {
            vty_out(vty, "  %s anti-spoofing: %s\r\n", type == 0 ? "IPv4" : "IPv6", enable != 0 ? "on" : "off");
        }
    }
    return result;
}

} // namespace

extern "C" {

/* ------------------------------------------------------------ MAC table */
int cl_find_address_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint8_t mac[6];
    if (switch_cli_get_mac(argv[0], mac) != SWITCH_OK)
        return switch_cli_input_error(vty);
    switch_fdb_entry_t entries[kCliFdbListMax];
    memset(entries, 0, sizeof entries);
    for (switch_fdb_entry_t &e : entries)
        e.flowid = kCliFlowNotGiven;
    uint32_t count = 0;
    int32_t ret = qmdrv_switch_get_fdb_by_mac(0, mac, kCliFdbListMax, &count, entries);
    if (ret != 0)
        return switch_cli_result(vty, "find mac", ret);
    cli_print_fdb(vty, entries, count);
    return CMD_SUCCESS;
}

static int cli_show_fdb_by_port(struct vty *vty, int argc, const char *argv[], bool all) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t port = 0, volt = 0;
    if (switch_cli_get_u32(argv[0], 0, SWITCH_PORT_MAP_SIZE - 1, &port) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 0, SWITCH_VOLT_NUM - 1, &volt) != SWITCH_OK)
        return switch_cli_input_error(vty);
    switch_fdb_entry_t entries[kCliFdbListMax];
    memset(entries, 0, sizeof entries);
    uint32_t count = 0;
    int32_t ret = all ? switch_vro40735_get_port_all_fdb_entries(volt, static_cast<uint16_t>(port), kCliFdbListMax,
                                                                 &count, entries)
                      : qmdrv_switch_get_port_fdb_entries(volt, port, kCliFdbListMax, &count, entries);
    if (ret != 0)
        return switch_cli_result(vty, "get fdb entries", ret);
    cli_print_fdb(vty, entries, count);
    return CMD_SUCCESS;
}

// Uses qmdrv_switch_get_port_fdb_entries through the shared body.
int cl_show_fdb_entry_by_port_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    return cli_show_fdb_by_port(vty, argc, argv, false);
}

// Uses switch_vro40735_get_port_all_fdb_entries through the shared body.
int cl_show_fdb_entry_by_port_all_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    return cli_show_fdb_by_port(vty, argc, argv, true);
}

int cl_show_fdb_entry_by_vlan_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t vlan = 0, volt = 0;
    if (switch_cli_get_u32(argv[0], 1, 4095, &vlan) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 0, SWITCH_VOLT_NUM - 1, &volt) != SWITCH_OK)
        return switch_cli_input_error(vty);
    switch_fdb_entry_t entries[kCliFdbListMax];
    memset(entries, 0, sizeof entries);
    uint32_t count = 0;
    int32_t ret =
        switch_vro40735_get_vlan_fdb_entries(volt, static_cast<uint16_t>(vlan), kCliFdbListMax, &count, entries);
    if (ret != 0)
        return switch_cli_result(vty, "get fdb entries", ret);
    cli_print_fdb(vty, entries, count < kCliFdbListMax ? count : kCliFdbListMax);
    return CMD_SUCCESS;
}

int cl_switch_set_age_time(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t seconds = 0;
    if (switch_cli_get_u32(argv[0], 0, kCliAgingMax, &seconds) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return switch_cli_result(vty, "set aging time", qmdrv_switch_set_agingtime(0, static_cast<int32_t>(seconds)));
}

int cl_switch_show_age_time(struct cmd_element *, struct vty *vty, int, const char *[]) {
    int32_t seconds = 0;
    int32_t ret = qmdrv_switch_get_agingtime(0, &seconds);
    if (ret != 0)
        return switch_cli_result(vty, "get aging time", ret);
    vty_out(vty, "aging time = %d seconds%s\r\n\r\n", seconds, seconds == 0 ? " (aging off)" : "");
    return CMD_SUCCESS;
}

int cl_security_get_mac_move_config_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    uint32_t enable = 0;
    int32_t ret = qmdrv_switch_get_l2_move_enable(0, &enable);
    if (ret != 0)
        return switch_cli_result(vty, "get mac move config", ret);
    vty_out(vty, "mac move detect: %s\r\n\r\n", enable == 1 ? "enable" : "disable");
    return CMD_SUCCESS;
}

// The listing function gets no vty and its result is dropped, so all this handler itself writes to
// the session is the closing empty line.
int cl_switch_show_cpu_mac(struct cmd_element *, struct vty *vty, int, const char *[]) {
    (void)switch_vro40735_show_cpu_soft_fdb();
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

int cl_set_flow_max_mac_num_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t flowid = 0, num = 0;
    if (switch_cli_get_u32(argv[0], 0, SWITCH_FLOWID_NUM - 1, &flowid) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 0, 40000, &num) != SWITCH_OK)
        return switch_cli_input_error(vty);
    if (num > SWITCH_MAC_LEARN_LIMIT_MAX)
        num = SWITCH_MAC_LEARN_LIMIT_MAX;
    uint32_t ret = Npd_Api_Flow_SetFlowMaxMacNum(flowid, num);
    if (ret != 0)
        return switch_cli_result(vty, "set flow max mac num", static_cast<int32_t>(ret));
    vty_out(vty, "flow %u max mac num = %u\r\n\r\n", flowid, num);
    return CMD_SUCCESS;
}

int cl_switch_set_service_mac_learn(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(6);
    uint32_t port = 0, onu = 0, tunnel = 0, cvid = 0, svid = 0, flag = 0;
    if (switch_cli_get_u32(argv[0], 1, SWITCH_PON_PORT_NUM, &port) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 1, SWITCH_ONU_NUM, &onu) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 0, 65535, &tunnel) != SWITCH_OK ||
        switch_cli_get_u32(argv[3], 0, 65535, &cvid) != SWITCH_OK ||
        switch_cli_get_u32(argv[4], 0, 65535, &svid) != SWITCH_OK ||
        switch_cli_get_u32(argv[5], 0, 1, &flag) != SWITCH_OK)
        return switch_cli_input_error(vty);
    const int32_t ret = qmdrv_switch_set_transparent_flow_learn_flag(0, port, onu, tunnel, flag);
    return switch_cli_result_line(vty, "set mac learn", ret,
                                  "pon %u onu %u tunnel %u (cvid %u svid %u): learning %s\r\n", port, onu, tunnel, cvid,
                                  svid, flag != 0 ? "on" : "off");
}

/* ------------------------------------------------------------ SC-VLAN */
int cl_set_onu_scvlan_fdb_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(4);
    uint32_t port = 0, onu = 0, svlan = 0, cvlan = 0;
    if (switch_cli_get_u32(argv[0], 1, SWITCH_PON_PORT_NUM, &port) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 1, SWITCH_ONU_NUM, &onu) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 1, 4095, &svlan) != SWITCH_OK ||
        switch_cli_get_u32(argv[3], 1, 4095, &cvlan) != SWITCH_OK)
        return switch_cli_input_error(vty);
    switch_scvlan_t pair = {static_cast<uint16_t>(svlan), static_cast<uint16_t>(cvlan)};
    return switch_cli_result(vty, "set scvlan fdb", qmdrv_switch_set_scvlan_forward_info(0, port, onu, 1, &pair));
}

int cl_show_sc_vlan_info_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(3);
    uint32_t volt = 0, port = 0, onu_id = 0;
    // false means only volt, port and onu are read, so the null last argument is not used.
    if (cli_get_interface(argv, false, &volt, &port, &onu_id, nullptr) != SWITCH_OK)
        return switch_cli_input_error(vty);
    uint16_t onu = 0;
    // The id typed by the operator is translated to the internal number before it selects a table
    // row. The output keeps printing the typed id.
    if (switch_vro40735_get_switch_internal_onuid(onu_id, &onu) != SWITCH_OK)
        return switch_cli_input_error(vty);
    // info is a reference into the shared table, not a copy, so the lock has to stay held until
    // the last pair is printed.
    SwitchLockGuard guard(g_switch_mac_op_lock);
    // Port and internal ONU number count from 1 and the table from 0: port 1 with internal number
    // 1 is row [0][0].
    const switch_scvlan_info &info = g_switch_scvlan_info[port - 1][onu - 1];
    // The stored count is limited to the size of the pair array, so the loop below stays within it
    // whatever the count holds.
    uint32_t count = info.count < SWITCH_SCVLAN_PAIR_NUM ? info.count : SWITCH_SCVLAN_PAIR_NUM;
    vty_out(vty, "volt %u pon %u onu %u: installed in volt %u, %u pairs\r\n", volt, port, onu_id, info.volt, count);
    for (uint32_t i = 0; i < count; ++i)
        vty_out(vty, "  [%u] svlan %u cvlan %u\r\n", i, info.pair[i].svlan, info.pair[i].cvlan);
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

/* ------------------------------------------------------------ IP binding */
int cl_security_get_ip_bind_list_by_veip_index_func(struct cmd_element *, struct vty *vty, int argc,
                                                    const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(4);
    uint32_t volt = 0, port = 0, onu = 0, veip = 0;
    if (cli_get_interface(argv, true, &volt, &port, &onu, &veip) != SWITCH_OK)
        return switch_cli_input_error(vty);
    uint16_t flowid = 0xFFFF;
    int32_t ret = switch_vro40735_fdb_get_flowid_by_onu_veip_index(
        volt, static_cast<uint16_t>(port), static_cast<uint16_t>(onu), static_cast<uint8_t>(veip), &flowid);
    if (ret != SWITCH_OK)
        return switch_cli_result(vty, "get flow of interface", ret);
    if (flowid == 0xFFFF) {
        vty_out(vty, "volt %u pon %u onu %u veip %u: no service flow\r\n\r\n", volt, port, onu, veip);
        return CMD_SUCCESS;
    }
    vty_out(vty, "volt %u pon %u onu %u veip %u: flow %u\r\n", volt, port, onu, veip, flowid);
    cli_show_ip_bind(vty, flowid);
    return switch_cli_result(vty, "get anti-spoofing", cli_show_spoof(vty, volt, port, onu, veip));
}

int cl_security_get_ip_bind_list_by_flowid_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t flowid = 0;
    if (switch_cli_get_u32(argv[0], 0, SWITCH_IP_BIND_FLOW_NUM - 1, &flowid) != SWITCH_OK)
        return switch_cli_input_error(vty);
    uint8_t veip = 0;
    (void)switch_vro_get_flowid_veip_index(flowid, &veip);
    vty_out(vty, "flow %u: %s, veip index %u\r\n", flowid, switch_vro_flowid_is_used(flowid) ? "used" : "free", veip);
    cli_show_ip_bind(vty, flowid);
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

int cl_security_ip_bind_veip_index_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(6);
    uint32_t volt = 0, port = 0, onu = 0, veip = 0;
    ip_addr_detail record;
    if (cli_get_interface(argv, true, &volt, &port, &onu, &veip) != SWITCH_OK ||
        cli_get_ipv4(argv[4], argv[5], &record) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return switch_cli_result(vty, "ip bind",
                             qmdrv_switch_fdb_ip_addr_bind_by_veip_index(volt, port, onu, veip, &record, 1));
}

int cl_security_ip_unbind_by_veip_index_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(4);
    uint32_t volt = 0, port = 0, onu = 0, veip = 0;
    if (cli_get_interface(argv, true, &volt, &port, &onu, &veip) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return switch_cli_result(vty, "ip unbind", qmdrv_switch_fdb_ipaddr_unbind_by_veip_index(volt, port, onu, veip));
}

int cl_security_ip_unbind_veip_index_by_onu_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(3);
    uint32_t volt = 0, port = 0, onu = 0;
    if (cli_get_interface(argv, false, &volt, &port, &onu, nullptr) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return switch_cli_result(vty, "ip unbind", qmdrv_switch_fdb_ipaddr_unbind_veip_index_by_onu(volt, port, onu));
}

int cl_security_ip_unbind_signle_ip_from_veip_index_func(struct cmd_element *, struct vty *vty, int argc,
                                                         const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(6);
    uint32_t volt = 0, port = 0, onu = 0, veip = 0;
    ip_addr_detail record;
    if (cli_get_interface(argv, true, &volt, &port, &onu, &veip) != SWITCH_OK ||
        cli_get_ipv4(argv[4], argv[5], &record) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return switch_cli_result(vty, "ip unbind",
                             qmdrv_switch_fdb_single_ipaddr_unbind_by_veip_index(volt, port, onu, veip, &record));
}

int cl_security_get_ip_spoof_by_veip_index_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(4);
    uint32_t volt = 0, port = 0, onu = 0, veip = 0;
    if (cli_get_interface(argv, true, &volt, &port, &onu, &veip) != SWITCH_OK)
        return switch_cli_input_error(vty);
    vty_out(vty, "volt %u pon %u onu %u veip %u:\r\n", volt, port, onu, veip);
    return switch_cli_result(vty, "get anti-spoofing", cli_show_spoof(vty, volt, port, onu, veip));
}

int cl_security_set_ip_spoof_by_veip_index_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(6);
    uint32_t volt = 0, port = 0, onu = 0, veip = 0, type = 0, enable = 0;
    if (cli_get_interface(argv, true, &volt, &port, &onu, &veip) != SWITCH_OK ||
        switch_cli_get_u32(argv[4], 0, 1, &type) != SWITCH_OK ||
        switch_cli_get_u32(argv[5], 0, 1, &enable) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return switch_cli_result(vty, "set ip spoof",
                             qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index(volt, port, onu, veip, type, enable));
}

} /* extern "C" */
