/*
 * Command handlers: debug flags and log level, CPU packet dumps, the test
 * packet, the version and the port map.
 */
#include <string.h>

#include "qmdrv_switch_api.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_cli.h"
#include "vro_cpu.h"

#define SWITCH_CLI_VERSION "vro40735 switch driver 1.0.0"

namespace {

// The position of a name is the numeric level passed to and read from the log module, so "warn" is
// 2. Reordering the list changes what the commands set.
const char *const s_cli_log_level_names[] = {"none", "error", "warn", "info"};
// Derived from the array so that the range check on a level and the word search follow the list
// when it grows.
constexpr uint32_t kCliLogLevelNum = sizeof s_cli_log_level_names / sizeof s_cli_log_level_names[0];

/*
 * Fills a dump filter from the optional words of "set cpu_packet rx|tx":
 * all, vlan <id>, port <n>, ptype|ethtype <n>, count <n>.  type_word is
 * "ptype" or "ethtype".  0, or -4 for a word out of place or a bad number.
 */
int32_t cli_fill_debug_filter(int argc, const char *argv[], const char *type_word, uint32_t type_max,
                              switch_cpu_debug_filter *filter, bool *any) {
    // Initialised before any word is read, so fields the operator does not mention keep the values
    // set there.
    switch_cpu_debug_struct_init(filter);
    *any = false;
    for (int i = 0; i < argc; ++i) {
        const char *w = argv[i];
        if (w == nullptr)
            return SWITCH_E_PARAM;
        // The only word without a value, so the loop moves on by a single position.
        if (strcmp(w, "all") == 0) {
            filter->all = 1;
            *any = true;
            continue;
        }
        // Each keyword sets the range its value must lie in, and lo stays 0 for all but vlan. The
        // limits also make the narrowing casts below lossless: count, at most 255, goes into 8
        // bits.
        uint32_t lo = 0, hi = 0;
        uint32_t v = 0;
        if (strcmp(w, "vlan") == 0) {
            lo = 1;
            hi = 4095;
        } else if (strcmp(w, "port") == 0 || strcmp(w, "count") == 0) {
            hi = 255;
        } else if (strcmp(w, type_word) == 0) {
            hi = type_max;
        } else {
            // This also refuses the other direction's type word, since only the type_word passed
            // by the caller is matched.
            return SWITCH_E_PARAM;
        }
        // The bound on i is tested first, so a keyword at the end of the line is refused without
        // reading past argv.
        if (i + 1 >= argc || switch_cli_get_u32(argv[i + 1], lo, hi, &v) != SWITCH_OK)
            return SWITCH_E_PARAM;
        // The word already matched a known keyword, so its first letters are enough to pick the
        // field. The second letter is needed only to tell "port" from "ptype"; what remains is the
        // type word, "ptype" or "ethtype".
        if (w[0] == 'v')
            filter->vlan = static_cast<uint16_t>(v);
        else if (w[0] == 'p' && w[1] == 'o')
            filter->port = static_cast<uint16_t>(v);
        else if (w[0] == 'c')
            filter->count = static_cast<uint8_t>(v);
        else
            filter->ptype = static_cast<uint16_t>(v);
        *any = true;
        // Steps over the value just used. For "vlan 100 port 3" the loop sees vlan at index 0 and
        // port at index 2.
        ++i;
    }
    return SWITCH_OK;
}

void cli_show_filter(struct vty *vty, const char *dir, const char *type_word, const switch_cpu_debug_filter &f) {
    vty_out(vty, "%s dump: all=%u vlan=%u port=%u %s=%u count=%u\r\n", dir, f.all, f.vlan, f.port, type_word, f.ptype,
            f.count);
}

} // namespace

extern "C" {

// Both words are checked before any flag changes, so a wrong on/off word or a name that maps to no
// flag leaves the debug state as it was.
int cl_debug_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t flags = switch_debug_name_to_flags(argv[0]);
    uint32_t on = 0;
    if (strcmp(argv[1], "on") == 0)
        on = 1;
    else if (strcmp(argv[1], "off") != 0)
        return switch_cli_input_error(vty);
    if (flags == 0)
        return switch_cli_input_error(vty);
    switch_debug_control(flags, on);
    vty_out(vty, "debug %s %s\r\n", argv[0], on != 0 ? "on" : "off");
    return CMD_SUCCESS;
}

int cl_debug_show_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    vty_out(vty, "debug flags 0x%04x: ", g_switch_debug_flags);
    switch_debug_show(vty);
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

// Works on the single flag SWITCH_DEBUG_RX through the same switch_debug_control as the general
// debug command, but its words are enable and disable instead of on and off.
int cl_set_debug_rx_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t on = 0;
    if (strcmp(argv[0], "enable") == 0)
        on = 1;
    else if (strcmp(argv[0], "disable") != 0)
        return switch_cli_input_error(vty);
    switch_debug_control(SWITCH_DEBUG_RX, on);
    vty_out(vty, "debug rx %s\r\n\r\n", on != 0 ? "enable" : "disable");
    return CMD_SUCCESS;
}

int cl_get_switch_debug_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    uint32_t level = 0;
    // The range check protects the name lookup below. level starts at 0, so the message has a
    // defined number even if the call fails without writing it.
    if (qmdrv_switch_log_get_level(&level) != 0 || level >= kCliLogLevelNum) {
        vty_out(vty, "debug level unknown (%u)\r\n", level);
        return CMD_WARNING;
    }
    vty_out(vty, "debug level %s\r\n", s_cli_log_level_names[level]);
    return CMD_SUCCESS;
}

int cl_set_switch_debug_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t level = 0;
    // The index found is itself the level, and it is below kCliLogLevelNum, which makes the name
    // lookup in the reply valid.
    if (switch_cli_get_word(argv[0], s_cli_log_level_names, kCliLogLevelNum, &level) != SWITCH_OK)
        return switch_cli_input_error(vty);
    // A level the log module refuses is reported with the same message as a mistyped word.
    if (qmdrv_switch_log_set_level(level) != 0)
        return switch_cli_input_error(vty);
    vty_out(vty, "debug level %s\r\n", s_cli_log_level_names[level]);
    return CMD_SUCCESS;
}

int cl_show_version_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    vty_out(vty, "%s\r\n\r\n", SWITCH_CLI_VERSION);
    return CMD_SUCCESS;
}

// Walks the logical ports in order and prints only those that have a physical port. The second
// part lists the interface mode numbers with their names, independent of any port.
int cl_show_port_map_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    vty_out(vty, "logical  physical  mode\r\n");
    for (uint32_t port = 0; port < SWITCH_PORT_MAP_SIZE; ++port) {
        uint16_t phy = g_array_log2phy_port[port];
        // Unmapped entries hold a marker value instead of a port number, so they must not reach
        // the listing.
        if (phy == SWITCH_PORT_UNMAPPED)
            continue;
        /* the processor driver reports no interface mode on this card */
        vty_out(vty, "%7u  %8u  %s\r\n", port, phy, "-");
    }
    vty_out(vty, "interface modes:");
    for (uint32_t i = 0; i < SWITCH_INF_MODE_NUM; ++i)
        vty_out(vty, " %u=%s", i, g_qmdrv_switch_inf_mode[i]);
    vty_out(vty, "\r\n\r\n");
    return CMD_SUCCESS;
}

int cl_send_packet_cli_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    /* A broadcast frame from the card's CPU address out of the uplink. */
    uint8_t frame[64];
    memset(frame, 0, sizeof frame);
    memset(frame, 0xFF, 6);
    memcpy(frame + 6, g_cpu_addr, 6);
    frame[12] = 0x08;
    frame[13] = 0x06;
    tx_info request;
    memset(&request, 0, sizeof request);
    request.mode = 1;
    request.dest_kind = 3;
    request.pkt = frame;
    request.length = sizeof frame;
    int32_t ret = qmdrv_switch_send_packet(0, &request);
    return switch_cli_result_line(vty, "send test packet", ret, "send test packet, ret = %d\r\n", ret);
}

// All words are optional. Without any, any stays false, the driver gets 0 as second argument, and
// the line printed shows the stored filter g_switch_rx_print_debug instead of the local one.
int cl_cpu_packet_rx_stat_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    switch_cpu_debug_filter filter;
    bool any = false;
    // A null argv is acceptable only with argc 0, where the parser reads no word. This replaces a
    // fixed argument count, because the number of words varies.
    if (argc < 0 || (argc > 0 && argv == nullptr) ||
        cli_fill_debug_filter(argc, argv, "ptype", 1024, &filter, &any) != SWITCH_OK)
        return switch_cli_input_error(vty);
    switch_enable_rx_debug(&filter, any ? 1u : 0u);
    cli_show_filter(vty, "rx", "ptype", any ? filter : g_switch_rx_print_debug);
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

// Same flow as the receive command, with "ethtype" as type word and the full 16-bit range. Values
// may be given in hex, so "ethtype 0x0806" stores 2054.
int cl_cpu_packet_tx_stat_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    switch_cpu_debug_filter filter;
    bool any = false;
    /* the command string offers ptype, but a transmitted packet has no packet type */
    for (int i = 0; i < argc && argv != nullptr; ++i) {
        // This search runs before the parser, which would also refuse ptype but only with the
        // general input error. The operator gets the reason instead.
        if (argv[i] != nullptr && strcmp(argv[i], "ptype") == 0) {
            vty_out(vty, "the transmit dump filters by ethtype; ptype is for received packets\r\n\r\n");
            return CMD_WARNING;
        }
    }
    if (argc < 0 || (argc > 0 && argv == nullptr) ||
        cli_fill_debug_filter(argc, argv, "ethtype", 65535, &filter, &any) != SWITCH_OK)
        return switch_cli_input_error(vty);
    // The second argument tells whether any filter word was given, and the reply follows the same
    // choice between the new and the stored filter.
    switch_enable_tx_debug(&filter, any ? 1u : 0u);
    cli_show_filter(vty, "tx", "ethtype", any ? filter : g_switch_tx_print_debug);
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

} /* extern "C" */
