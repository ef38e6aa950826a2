/*
 * Command handlers: HQoS model, shapers, port and queue rate limits,
 * scheduling weights, priority map and queue depths.
 */
#include <string.h>

#include "qmdrv_switch_api.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_cli.h"
#include "vro_qos.h"

namespace {

// Highest value accepted for the rate and burst words of these handlers. The two shaper commands
// start at 1, so a peak rate of 0 is an input error there, while the port and queue limits also
// take 0.
constexpr uint32_t kCliRateMax = 10000000u;
// The position in this list is the type number handed to the driver, 0 for 1g and 1 for 10g, so
// the order of the words matters.
const char *const s_cli_port_types[] = {"1g", "10g"};

/* PON port 1-16 and ONU id 1-128 from two words: 0, else -4. */
int32_t cli_get_pon_onu(const char *port_text, const char *onu_text, uint32_t *port, uint32_t *onu) {
    // The port is parsed first and a bad port leaves *onu unwritten, so callers start both at 0
    // and return on an error before using either.
    if (switch_cli_get_u32(port_text, 1, SWITCH_PON_PORT_NUM, port) != SWITCH_OK ||
        switch_cli_get_u32(onu_text, 1, SWITCH_ONU_NUM, onu) != SWITCH_OK)
        return SWITCH_E_PARAM;
    return SWITCH_OK;
}

/* Queue ids of a checked PON port and ONU id. */
void cli_queue_ids(uint32_t port, uint32_t onu_id, uint16_t *sqid, uint16_t *gqid) {
    // The look-ups take the internal ONU number, not the id typed by the user. Their return codes
    // are ignored, so both results are cleared first and a look-up that fails without writing
    // leaves 0.
    uint32_t onu = switch_vro_qos_internal_onu(onu_id);
    *sqid = 0;
    *gqid = 0;
    (void)switch_get_sqid_by_onu(port, onu, sqid);
    (void)switch_get_gqid_by_onu(port, onu, gqid);
}

/* Four bytes of a word, most significant first, into out[3..0]. */
void cli_unpack_bytes(uint32_t word, uint8_t *out) {
    // For example, 0x04030201 gives out[3] = 4, out[2] = 3, out[1] = 2 and out[0] = 1, so the
    // rightmost byte of a typed word belongs to the lowest index.
    out[3] = static_cast<uint8_t>(word >> 24);
    out[2] = static_cast<uint8_t>(word >> 16);
    out[1] = static_cast<uint8_t>(word >> 8);
    out[0] = static_cast<uint8_t>(word);
}

// Inverse of cli_unpack_bytes, so a word printed by a show command can be typed back into the
// matching set command. The bytes are widened to uint32_t before the shift; as plain int, a byte
// of 0x80 or more shifted by 24 would run into the sign bit.
uint32_t cli_pack_bytes(const uint8_t *in) {
    return (static_cast<uint32_t>(in[3]) << 24) | (static_cast<uint32_t>(in[2]) << 16) |
           (static_cast<uint32_t>(in[1]) << 8) | in[0];
}

} // namespace

extern "C" {

int cl_switch_set_hqosmode_fun(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t model = 0;
    if (strcmp(argv[0], "normal") == 0)
        model = SWITCH_HQOS_MODEL_NORMAL;
    else if (strcmp(argv[0], "advanced") == 0)
        model = SWITCH_HQOS_MODEL_ADVANCED;
    else
        return switch_cli_input_error(vty);
    return switch_cli_result(vty, "set hqos mode", qmdrv_switch_set_hqos_model(0, model));
}

int cl_switch_get_hqosmode_fun(struct cmd_element *, struct vty *vty, int, const char *[]) {
    uint32_t model = 0;
    if (qmdrv_switch_get_hqos_model(0, &model) != 0)
        return switch_cli_result(vty, "get hqos mode", -1);
    vty_out(vty, "HQoS MODE: %s\r\n", model == SWITCH_HQOS_MODEL_NORMAL ? "normal" : "advanced");
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

int cl_set_onu_shaper_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(4);
    uint32_t port = 0, onu = 0, type = 0, pir = 0;
    if (cli_get_pon_onu(argv[0], argv[1], &port, &onu) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 0, 2, &type) != SWITCH_OK ||
        switch_cli_get_u32(argv[3], 1, kCliRateMax, &pir) != SWITCH_OK)
        return switch_cli_input_error(vty);
    switch_rate_t rate = {0, 0, pir, 0};
    return switch_cli_result(vty, "set onu shaper", qmdrv_switch_set_onu_shaper(0, port, onu, type, 0, &rate));
}

int cl_show_hqos_gqid_status_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t port = 0, onu = 0;
    if (cli_get_pon_onu(argv[0], argv[1], &port, &onu) != SWITCH_OK)
        return switch_cli_input_error(vty);
    uint16_t sqid = 0, gqid = 0;
    cli_queue_ids(port, onu, &sqid, &gqid);
    uint16_t phy = 0;
    // A port without a mapping does not fail the command. The queue ids are still printed, and phy
    // is used only when the look-up succeeded.
    int32_t mapped = switch_vro40735_logicport_to_physicalport(static_cast<uint16_t>(port), &phy);
    vty_out(vty, "pon %u onu %u: gqid %u -> sqid %u, physical port ", port, onu, gqid, sqid);
    if (mapped == SWITCH_OK)
        vty_out(vty, "%u\r\n", phy);
    else
        vty_out(vty, "not mapped\r\n");
    // The mode comes straight from entry 0 of the global table here, while
    // cl_switch_get_hqosmode_fun asks the driver call for it.
    vty_out(vty, "HQoS MODE: %s\r\n\r\n", g_switch_hqos_model[0] == SWITCH_HQOS_MODEL_NORMAL ? "normal" : "advanced");
    return CMD_SUCCESS;
}

int cl_set_sq_shaper_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(3);
    uint32_t port = 0, onu = 0, pir = 0;
    if (cli_get_pon_onu(argv[0], argv[1], &port, &onu) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 1, kCliRateMax, &pir) != SWITCH_OK)
        return switch_cli_input_error(vty);
    switch_rate_t rate = {0, 0, pir, 0};
    return switch_cli_result(
        vty, "set sq shaper",
        switch_vro40735_set_sq_shaper(0, static_cast<uint16_t>(port), static_cast<uint16_t>(onu), 0, &rate));
}

int cl_show_sq_status_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t port = 0, onu = 0;
    if (cli_get_pon_onu(argv[0], argv[1], &port, &onu) != SWITCH_OK)
        return switch_cli_input_error(vty);
    uint16_t sqid = 0, gqid = 0;
    cli_queue_ids(port, onu, &sqid, &gqid);
    vty_out(vty, "pon %u onu %u: sqid %u (feeds gqid %u)\r\n\r\n", port, onu, sqid, gqid);
    return CMD_SUCCESS;
}

int cl_switch_set_port_rate(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(4);
    uint32_t port = 0, type = 0, rate = 0, burst = 0;
    if (switch_cli_get_u32(argv[0], 0, SWITCH_PORT_MAP_SIZE - 1, &port) != SWITCH_OK ||
        switch_cli_get_word(argv[1], s_cli_port_types, 2, &type) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 0, kCliRateMax, &rate) != SWITCH_OK ||
        switch_cli_get_u32(argv[3], 0, kCliRateMax, &burst) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return switch_cli_result(vty, "set port rate", qmdrv_switch_set_port_egress_ratelimit(0, port, type, rate, burst));
}

int cl_switch_show_port_rate(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t port = 0, type = 0;
    if (switch_cli_get_u32(argv[0], 0, SWITCH_PORT_MAP_SIZE - 1, &port) != SWITCH_OK ||
        switch_cli_get_word(argv[1], s_cli_port_types, 2, &type) != SWITCH_OK)
        return switch_cli_input_error(vty);
    uint32_t rate = 0, burst = 0;
    if (qmdrv_switch_get_port_egress_ratelimit(0, port, type, &rate, &burst) != 0)
        return switch_cli_result(vty, "get port rate", -1);
    vty_out(vty, "port %u egress rate = %u, burst = %u\r\n\r\n", port, rate, burst);
    return CMD_SUCCESS;
}

int cl_set_onu_q_ratelimit_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(5);
    uint32_t port = 0, onu = 0, cos = 0, pir = 0, ebs = 0;
    if (cli_get_pon_onu(argv[0], argv[1], &port, &onu) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 0, SWITCH_QOS_COS_NUM - 1, &cos) != SWITCH_OK ||
        switch_cli_get_u32(argv[3], 0, kCliRateMax, &pir) != SWITCH_OK ||
        switch_cli_get_u32(argv[4], 0, kCliRateMax, &ebs) != SWITCH_OK)
        return switch_cli_input_error(vty);
    switch_rate_t rate = {0, 0, pir, ebs};
    return switch_cli_result(vty, "set onu queue rate",
                             switch_vro40735_set_onu_queue_down_rate(0, static_cast<uint16_t>(port),
                                                                     static_cast<uint16_t>(onu),
                                                                     static_cast<uint8_t>(cos), &rate));
}

int cl_set_schedule_mode_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t high = 0, low = 0;
    if (switch_cli_get_u32(argv[0], 0, 0xFFFFFFFFu, &high) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 0, 0xFFFFFFFFu, &low) != SWITCH_OK)
        return switch_cli_input_error(vty);
    uint8_t weight[SWITCH_QOS_COS_NUM];
    cli_unpack_bytes(low, weight);
    cli_unpack_bytes(high, weight + 4);
    return switch_cli_result(vty, "set schedule", qmdrv_switch_set_port_schedule_mode(0, 0, weight));
}

int cl_get_schedule_mode_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    uint8_t weight[SWITCH_QOS_COS_NUM] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (qmdrv_switch_get_port_schedule_mode(0, 0, weight) != 0)
        return switch_cli_result(vty, "get schedule", -1);
    vty_out(vty, "SCHEDULE WEIGHT (queue 0-7): %u %u %u %u %u %u %u %u\r\n", weight[0], weight[1], weight[2], weight[3],
            weight[4], weight[5], weight[6], weight[7]);
    vty_out(vty, "qweight8_5 = 0x%08x, qweight4_1 = 0x%08x\r\n\r\n", cli_pack_bytes(weight + 4),
            cli_pack_bytes(weight));
    return CMD_SUCCESS;
}

int cl_switch_set_port_cos_map_fun(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t high = 0, low = 0;
    if (switch_cli_get_u32(argv[0], 0, 0xFFFFFFFFu, &high) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 0, 0xFFFFFFFFu, &low) != SWITCH_OK)
        return switch_cli_input_error(vty);
    uint8_t queue[SWITCH_QOS_COS_NUM];
    cli_unpack_bytes(low, queue);
    cli_unpack_bytes(high, queue + 4);
    uint32_t map[SWITCH_QOS_COS_NUM];
    for (uint32_t i = 0; i < SWITCH_QOS_COS_NUM; ++i) {
        if (queue[i] >= SWITCH_QOS_COS_NUM)
            return switch_cli_input_error(vty);
        map[i] = queue[i];
    }
    return switch_cli_result(vty, "set cos map", qmdrv_switch_port_vlan_priority_map_set(0, map));
}

int cl_switch_get_port_cos_map_fun(struct cmd_element *, struct vty *vty, int, const char *[]) {
    uint32_t map[SWITCH_QOS_COS_NUM] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (qmdrv_switch_port_vlan_priority_map_get(0, map) != 0)
        return switch_cli_result(vty, "get cos map", -1);
    uint8_t queue[SWITCH_QOS_COS_NUM];
    vty_out(vty, "COS MAP (priority 0-7 to queue):");
    for (uint32_t i = 0; i < SWITCH_QOS_COS_NUM; ++i) {
        queue[i] = static_cast<uint8_t>(map[i]);
        vty_out(vty, " %u", map[i]);
    }
    vty_out(vty, "\r\ncosmap7_4 = 0x%08x, cosmap3_0 = 0x%08x\r\n\r\n", cli_pack_bytes(queue + 4),
            cli_pack_bytes(queue));
    return CMD_SUCCESS;
}

int cl_set_queue_depth_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(4);
    uint32_t queue_type = 0, port_type = 0, single_depth = 0, both_depth = 0;
    if (switch_cli_get_u32(argv[0], 0, 0xFFFFFFFFu, &queue_type) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 0, 0xFFFFFFFFu, &port_type) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 0, 0xFFFFFFFFu, &single_depth) != SWITCH_OK ||
        switch_cli_get_u32(argv[3], 0, 0xFFFFFFFFu, &both_depth) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return switch_cli_result(vty, "set queue depth",
                             switch_set_hqos_info_queue_depth(queue_type, port_type, single_depth, both_depth));
}

} /* extern "C" */
