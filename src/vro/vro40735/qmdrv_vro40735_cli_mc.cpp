/*
 * Command handlers: multicast groups and members (in the table, or in the
 * processor only), their dumps and consistency check, unknown-multicast
 * flooding and the multicast statistics registrations.
 */
#include <string.h>

#include "qmdrv_switch_api.h"
#include "switch_common.h"
#include "vro_cli.h"
#include "vro_mc.h"

namespace {

// Turns the words of multicast commands into numbers, hands them to the driver and reports the
// outcome on the terminal. Handlers with arguments check the word count first, then parse every
// word, and call the driver after the whole line has passed, so a mistyped word changes nothing.
// Results of changing commands go through cli_done, which picks both the text and the command
// status. Two show handlers read shared multicast state themselves and take its lock for that: one
// for the group table, one for the statistics count.
const char *const s_cli_add_delete[] = {"add", "delete"};
// The position decides the flood mode: index 0 (enable) becomes mode 0, index 1 (disable) becomes
// SWITCH_MC_FLOOD_OFF. Swapping the words would invert both flood commands.
const char *const s_cli_enable_disable[] = {"enable", "disable"};
// The driver gets the index plus one, so 1g1g is 1, 1g10g is 2 and 10g10g is 3. A new type has to
// go at the place its number asks for.
const char *const s_cli_onu_types[] = {"1g1g", "1g10g", "10g10g"};
constexpr uint32_t kCliTunnelMax = 4095; /* GEM tunnels of a PON port */

/* add|delete, volt, VLAN and group MAC from argv[0..3]: 0, else -4. */
int32_t cli_get_group(const char *const *argv, uint32_t *add, uint32_t *volt, uint32_t *vlan, uint8_t *mac) {
    // Index of the matched word, not the flag itself: "add" is index 0 and has to come out as 1,
    // "delete" is index 1 and comes out as 0. The flag is written after all four words have
    // passed; the other outputs may already be filled when -4 is returned, so callers must not use
    // them then.
    uint32_t which = 0;
    if (switch_cli_get_word(argv[0], s_cli_add_delete, 2, &which) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 0, SWITCH_VOLT_NUM - 1, volt) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 1, 4095, vlan) != SWITCH_OK || switch_cli_get_mac(argv[3], mac) != SWITCH_OK)
        return SWITCH_E_PARAM;
    *add = which == 0 ? 1u : 0u;
    return SWITCH_OK;
}

/* PON port 1-16 and tunnel 0-4095 from two words: 0, else -4. */
int32_t cli_get_pon_tunnel(const char *port_text, const char *tunnel_text, uint32_t *port, uint32_t *tunnel) {
    if (switch_cli_get_u32(port_text, 1, SWITCH_PON_PORT_NUM, port) != SWITCH_OK ||
        switch_cli_get_u32(tunnel_text, 0, kCliTunnelMax, tunnel) != SWITCH_OK)
        return SWITCH_E_PARAM;
    return SWITCH_OK;
}

} // namespace

extern "C" {

int cl_set_igmp_member_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(6);
    uint32_t add = 0, volt = 0, vlan = 0, port = 0, tunnel = 0;
    uint8_t mac[6];
    if (cli_get_group(argv, &add, &volt, &vlan, mac) != SWITCH_OK ||
        cli_get_pon_tunnel(argv[4], argv[5], &port, &tunnel) != SWITCH_OK)
        return switch_cli_input_error(vty);
    uint16_t flowid = 0;
    if (switch_vro40735_get_mc_flowid(static_cast<uint16_t>(port), tunnel, &flowid) != SWITCH_OK)
        return switch_cli_input_error(vty);
    int32_t ret = add != 0 ? switch_vro40735_multicast_member_add(volt, static_cast<uint16_t>(vlan), mac, flowid)
                           : switch_vro40735_multicast_member_del(volt, static_cast<uint16_t>(vlan), mac, flowid);
    return switch_cli_result(vty, add != 0 ? "add hardware member" : "delete hardware member", ret);
}

int cl_set_igmp_group_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(4);
    uint32_t add = 0, volt = 0, vlan = 0;
    uint8_t mac[6];
    if (cli_get_group(argv, &add, &volt, &vlan, mac) != SWITCH_OK)
        return switch_cli_input_error(vty);
    int32_t ret = add != 0 ? switch_vro40735_multicast_group_add(volt, static_cast<uint16_t>(vlan), mac)
                           : switch_vro40735_multicast_group_del(volt, static_cast<uint16_t>(vlan), mac);
    return switch_cli_result(vty, add != 0 ? "add hardware group" : "delete hardware group", ret);
}

int cl_set_igmp_group_member_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(6);
    uint32_t add = 0, volt = 0, vlan = 0, port = 0, tunnel = 0;
    uint8_t mac[6];
    if (cli_get_group(argv, &add, &volt, &vlan, mac) != SWITCH_OK ||
        cli_get_pon_tunnel(argv[4], argv[5], &port, &tunnel) != SWITCH_OK)
        return switch_cli_input_error(vty);
    int32_t ret = add != 0 ? qmdrv_switch_add_port_into_multicast_group(volt, port, tunnel, mac, vlan)
                           : qmdrv_switch_delete_port_from_multicast_group(volt, port, tunnel, mac, vlan);
    return switch_cli_result(vty, add != 0 ? "join multicast group" : "leave multicast group", ret);
}

// The check is not handed the vty and its result is dropped, so the command succeeds whatever it
// finds and the handler itself writes just an empty line.
int cl_show_igmp_group_status_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    (void)switch_vro40735_check_status_multicast_group();
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

int cl_show_igmp_group_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    (void)switch_vro40735_dump_port_from_multicast_group();
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

// Has no add or delete word, so volt, VLAN and MAC start at argv[0] and cli_get_group, which
// expects them one place later, cannot be used.
int cl_show_igmp_info_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(3);
    uint32_t volt = 0, vlan = 0;
    uint8_t mac[6];
    if (switch_cli_get_u32(argv[0], 0, SWITCH_VOLT_NUM - 1, &volt) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 1, 4095, &vlan) != SWITCH_OK || switch_cli_get_mac(argv[2], mac) != SWITCH_OK)
        return switch_cli_input_error(vty);
    // Held from the search to the end of the dump, because the index found by the first is used by
    // the second and must still mean the same group. Every return below releases it.
    SwitchLockGuard guard(g_switch_mc_op_lock);
    uint32_t index = 0;
    // Any result other than SWITCH_OK is shown as a missing group. That is a valid answer to a
    // query, hence CMD_SUCCESS.
    if (switch_vro40735_multicast_group_search(volt, mac, static_cast<uint16_t>(vlan), &index) != SWITCH_OK) {
        vty_out(vty, "no multicast group %02x:%02x:%02x:%02x:%02x:%02x in volt %u vlan %u\r\n\r\n", mac[0], mac[1],
                mac[2], mac[3], mac[4], mac[5], volt, vlan);
        return CMD_SUCCESS;
    }
    vty_out(vty, "multicast group %u:\r\n", index);
    (void)switch_vro40735_multicast_group_dump(index);
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

int cl_switch_set_multicast_flood_mode(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t vlan = 0, which = 0;
    if (switch_cli_get_u32(argv[0], 1, 4095, &vlan) != SWITCH_OK ||
        switch_cli_get_word(argv[1], s_cli_enable_disable, 2, &which) != SWITCH_OK)
        return switch_cli_input_error(vty);
    uint32_t mode = which == 0 ? 0u : SWITCH_MC_FLOOD_OFF;
    return switch_cli_result(vty, "set multicast flood", qmdrv_switch_set_mc_flood_by_vlan(0, mode, vlan, 0));
}

int cl_switch_set_multicast_flood_port_mode(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(5);
    uint32_t vlan = 0, tunnel = 0, port = 0, type = 0, which = 0;
    if (switch_cli_get_u32(argv[0], 1, 4095, &vlan) != SWITCH_OK ||
        cli_get_pon_tunnel(argv[2], argv[1], &port, &tunnel) != SWITCH_OK ||
        switch_cli_get_word(argv[3], s_cli_onu_types, 3, &type) != SWITCH_OK ||
        switch_cli_get_word(argv[4], s_cli_enable_disable, 2, &which) != SWITCH_OK)
        return switch_cli_input_error(vty);
    uint32_t mode = which == 0 ? 0u : SWITCH_MC_FLOOD_OFF;
    return switch_cli_result(vty, "set multicast flood",
                             switch_vro40735_set_mcflood_to_port_by_vlan(
                                 0, mode, static_cast<uint16_t>(vlan), static_cast<uint16_t>(port), type + 1, tunnel));
}

int cl_mc_show_nni_stat_status_info_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    int32_t count = 0;
    {
        // The inner block limits the lock to copying the count; the terminal output happens after
        // it is released.
        SwitchLockGuard guard(g_switch_mc_stats_lock);
        count = g_switch_mc_stats_root_count;
    }
    vty_out(vty, "nni multicast statistics registrations: %d\r\n\r\n", count);
    return CMD_SUCCESS;
}

int cl_mc_show_uni_stat_status_info_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    vty_out(vty, "uni multicast statistics are not available\r\n\r\n");
    return CMD_WARNING;
}

int cl_mc_set_stat_on_mulitcast_group_enable_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(6);
    uint32_t volt = 0, vlan = 0, port = 0, kind = 0, enable = 0;
    uint8_t mac[6];
    if (switch_cli_get_u32(argv[0], 0, SWITCH_VOLT_NUM - 1, &volt) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 0, 4095, &vlan) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 0, 65535, &port) != SWITCH_OK ||
        switch_cli_get_u32(argv[3], 0, 1, &kind) != SWITCH_OK || switch_cli_get_mac(argv[4], mac) != SWITCH_OK ||
        switch_cli_get_u32(argv[5], 0, 1, &enable) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return switch_cli_result(vty, "set multicast statistics",
                             qmdrv_switch_multicast_set_stat_on_mcast_enable(volt, vlan, port, kind, mac, enable));
}

int cl_mc_show_stat_on_mulitcast_group_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(5);
    uint32_t volt = 0, vlan = 0, port = 0, kind = 0;
    uint8_t mac[6];
    if (switch_cli_get_u32(argv[0], 0, SWITCH_VOLT_NUM - 1, &volt) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 0, 4095, &vlan) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 0, 65535, &port) != SWITCH_OK ||
        switch_cli_get_u32(argv[3], 0, 1, &kind) != SWITCH_OK || switch_cli_get_mac(argv[4], mac) != SWITCH_OK)
        return switch_cli_input_error(vty);
    /* the registration state is one byte; the rest leaves room for counters */
    uint8_t out[64];
    memset(out, 0, sizeof out);
    int32_t ret = qmdrv_switch_multicast_get_stat_on_mcast(volt, vlan, port, kind, mac, out);
    if (ret != 0)
        return switch_cli_result(vty, "get multicast statistics", ret);
    vty_out(vty, "multicast statistics: %s\r\n\r\n", out[0] != 0 ? "registered" : "not registered");
    return CMD_SUCCESS;
}

} /* extern "C" */
