/*
 * Command handlers: counters (flows, ONUs; the kinds the processor driver
 * does not count are reported as not available) and the chip temperature.
 */
#include <string.h>

#include "npd_api.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_cli.h"
#include "vro_cpu.h"
#include "vro_services.h"

namespace {

// Answers console commands that show counters, clear them, or read the chip temperature. The
// counter handlers check their arguments first, and a bad one ends in switch_cli_input_error
// before the driver is asked. Flow and ONU counters are then read into a zeroed local struct,
// printed, and cleared only on request; the other kinds stop at cli_not_available. A failed driver
// call is printed with its code and answered with CMD_WARNING.
const char *const s_cli_display_clear[] = {"display", "clear"};

/* What the processor's eight flow counters count (the ONU statistics add
 * up the first six the same way). */
const char *const s_cli_flow_counter_names[8] = {
    "up frames (from PON)", "down frames (to PON)", "up frames dropped",  "down frames dropped", "up bytes",
    "down bytes",           "counter 6 (unused)",   "counter 7 (unused)",
};

// Widening hi before the shift keeps its bits: hi = 1 and lo = 5 give 4294967301.
uint64_t cli_counter(const npd_counter64_t &c) { return (static_cast<uint64_t>(c.hi) << 32) | c.lo; }

/* display|clear word: 0 with *clear set, else -4. */
int32_t cli_get_display_clear(const char *text, uint32_t *clear) {
    // The 2 must match the number of words in the table. Handlers treat a nonzero result as a
    // request to clear, so "display" has to stay the word that yields 0.
    return switch_cli_get_word(text, s_cli_display_clear, 2, clear);
}

/* A display this card cannot give: said so, and answered as a warning. */
int cli_not_available(struct vty *vty, const char *what) {
    vty_out(vty, "%s counters are not available\r\n\r\n", what);
    return CMD_WARNING;
}

} // namespace

extern "C" {

int cl_get_switch_temperature_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    int32_t celsius = 0;
    int32_t ret = qmdrv_switch_get_temperature(0, &celsius);
    return switch_cli_result_line(vty, "get temperature", ret, "switch temperature: %d\r\n", celsius);
}

int cl_show_flow_stat_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t flowid = 0, clear = 0;
    if (switch_cli_get_u32(argv[0], 0, SWITCH_FLOWID_NUM - 1, &flowid) != SWITCH_OK ||
        cli_get_display_clear(argv[1], &clear) != SWITCH_OK)
        return switch_cli_input_error(vty);
    npd_flow_stat_t stat;
    memset(&stat, 0, sizeof stat);
    uint32_t ret = Npd_Api_Stat_GetFlowStat(flowid, &stat);
    if (ret != 0) {
        vty_out(vty, "get flow %u counters failed, ret = 0x%x\r\n\r\n", flowid, ret);
        return CMD_WARNING;
    }
    vty_out(vty, "flow %u counters:\r\n", flowid);
    for (uint32_t i = 0; i < 8; ++i)
        vty_out(vty, "  %-22s = %llu\r\n", s_cli_flow_counter_names[i],
                static_cast<unsigned long long>(cli_counter(stat.counter[i])));
    if (clear != 0) {
        ret = Npd_Api_Stat_ClearFlowStat(flowid);
        if (ret != 0) {
            vty_out(vty, "clear flow %u counters failed, ret = 0x%x\r\n\r\n", flowid, ret);
            return CMD_WARNING;
        }
        vty_out(vty, "flow %u counters cleared\r\n", flowid);
    }
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

// The arguments are checked although no counter can be shown, so a wrong volt or VLAN gets an
// input error instead of the "not available" answer.
int cl_show_vlan_stat_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(3);
    uint32_t volt = 0, vlan = 0, clear = 0;
    if (switch_cli_get_u32(argv[0], 0, SWITCH_VOLT_NUM - 1, &volt) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 1, 4095, &vlan) != SWITCH_OK || cli_get_display_clear(argv[2], &clear) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return cli_not_available(vty, "vlan");
}

/* The frames the library's CPU path dropped, by reason; the processor's own
 * CPU counters are not available. */
int cl_show_cputr_stat_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t clear = 0;
    if (cli_get_display_clear(argv[0], &clear) != SWITCH_OK)
        return switch_cli_input_error(vty);
    vty_out(vty, "cpu path frames dropped:\r\n");
    for (uint32_t r = 0; r < SWITCH_CPU_DROP_NUM; ++r)
        vty_out(vty, "  %-14s = %u\r\n", switch_cpu_drop_name(r), switch_cpu_drop_count(r));
    if (clear != 0) {
        switch_cpu_clear_drops();
        vty_out(vty, "counters cleared\r\n");
    }
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

int cl_show_ptype_stat_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t clear = 0;
    if (cli_get_display_clear(argv[0], &clear) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return cli_not_available(vty, "uni");
}

int cl_show_nni_port_stat_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t clear = 0;
    if (cli_get_display_clear(argv[0], &clear) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return cli_not_available(vty, "nni");
}

// Unlike the handlers above, this one takes the clear flag as a number, 0 or 1, not as a word.
int cl_show_port_stat_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t port = 0, clear = 0;
    if (switch_cli_get_u32(argv[0], 0, SWITCH_PORT_MAP_SIZE - 1, &port) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 0, 1, &clear) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return cli_not_available(vty, "port");
}

int cl_show_switch_onu_stat_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(3);
    uint32_t port = 0, onu = 0, clear = 0;
    if (switch_cli_get_u32(argv[0], 1, SWITCH_PON_PORT_NUM, &port) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 1, SWITCH_ONU_NUM, &onu) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 0, 1, &clear) != SWITCH_OK)
        return switch_cli_input_error(vty);
    switch_onu_statis_t stat;
    memset(&stat, 0, sizeof stat);
    int32_t ret = qmdrv_switch_get_onu_statis(port, onu, &stat);
    if (ret != 0)
        return switch_cli_result(vty, "get onu counters", ret);
    static const struct {
        uint32_t index;
        const char *name;
    } kShown[] = {
        {SWITCH_STATIS_RX_OCTETS, "rx octets"},   {SWITCH_STATIS_RX_FRAMES, "rx frames"},
        {SWITCH_STATIS_RX_DROPPED, "rx dropped"}, {SWITCH_STATIS_TX_OCTETS, "tx octets"},
        {SWITCH_STATIS_TX_FRAMES, "tx frames"},   {SWITCH_STATIS_TX_DROPPED, "tx dropped"},
    };
    vty_out(vty, "pon %u onu %u counters:\r\n", port, onu);
    for (const auto &c : kShown)
        vty_out(vty, "  %-10s = %llu\r\n", c.name, static_cast<unsigned long long>(stat.counter[c.index]));
    if (clear != 0) {
        ret = qmdrv_switch_clear_onu_statis(port, onu);
        return switch_cli_result_line(vty, "clear onu counters", ret, "counters cleared\r\n");
    }
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

} /* extern "C" */
