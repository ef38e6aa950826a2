/*
 * MAC-move detection: the processor's anti-spoofing switch, and the task
 * that polls its alarm every 30 seconds and reports a moved address to the
 * host's receive handlers as a test frame arriving on the logical port
 * where the address is now seen.
 */
#include <string.h>

#include "npd_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_cpu.h"
#include "vro_fdb.h"

extern "C" {

// A processor alarm becomes one synthetic received frame. switch_l2_move_detect sleeps, then calls
// switch_vro_l2_move_detect_poll, which follows a chain of look-ups: alarm to flow, flow to port
// and sub-port, those to a physical port, and that to a logical port. The frame is built on the
// stack from kReportTemplate and handed to the handlers on g_switch_rx_handler_list while
// g_switch_rx_lock is held. The switch that switch_vro40735_l2_move_detect sets is read again at
// the start of a poll, so it turns reporting on or off without restarting the task.
uint8_t g_loop_move_mac[6] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x01};

} // extern "C"

namespace {

/* The report frame as sent: the source address, both tags and their values
 * are patched for each report. */
constexpr uint8_t kReportTemplate[SWITCH_L2MOVE_FRAME_LEN] = {
    /* 0: destination, source */
    0x00,
    0x10,
    0x94,
    0x00,
    0x00,
    0x01,
    0x00,
    0x00,
    0x01,
    0x00,
    0x00,
    0x01,
    /* 12: outer and inner tag */
    0x81,
    0x00,
    0x00,
    0x00,
    0x81,
    0x00,
    0x00,
    0xC8,
    /* 20: IPv4 */
    0x08,
    0x00,
    /* 22: IPv4 header, 192.85.1.2 to 192.0.0.1 */
    0x45,
    0x00,
    0x00,
    0x6A,
    0xE3,
    0x14,
    0x00,
    0x00,
    0xFF,
    0xFD,
    0x56,
    0x29,
    0xC0,
    0x55,
    0x01,
    0x02,
    0xC0,
    0x00,
    0x00,
    0x01,
    /* 42: 66 zero bytes */
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    /* 108: trailer */
    0xA8,
    0xD6,
    0x31,
    0x4B,
    0x4B,
    0xC4,
    0x36,
    0xCB,
    0xDE,
    0xA4,
    0x59,
    0x23,
    0x8F,
    0xAE,
    0xEA,
    0xB9,
    0xE3,
    0xCF,
    0x0D,
    0x4E,
    0x6E,
    0x7C,
    0xDD,
    0x7F,
};

// Written over the 0x8100 that the template carries at bytes 12 and 13.
constexpr uint32_t kOuterTpid = 0x9200;
constexpr uint32_t kInnerTpid = 0x8100;
constexpr uint8_t kInfoKind = 8;

// Stores the low 16 bits of v, high byte first as on the wire: 0x9200 becomes 0x92, 0x00. Higher
// bits are dropped.
void put_be16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// The poll takes an all-zero address to mean that there is no move to report.
bool mac_is_zero(const uint8_t *mac) {
    for (int i = 0; i < 6; ++i)
        if (mac[i] != 0)
            return false;
    return true;
}

} // namespace

extern "C" {

int32_t switch_vro40735_l2_move_detect(uint32_t unit, uint32_t detect_enable, uint32_t drop_flag, uint32_t a4,
                                       uint32_t a5) {
    (void)unit;
    (void)a4;
    (void)a5;
    if (detect_enable > 1u) {
        switch_console("detect_enable = %d error \r\n", detect_enable);
        return SWITCH_E_FAIL;
    }
    if (drop_flag > 1u) {
        switch_console("drop_flag = %d error \r\n", drop_flag);
        return SWITCH_E_FAIL;
    }
    const uint32_t ret = Npd_Api_Security_SetMacSpfSwitch(detect_enable);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int>(ret));
    return SWITCH_OK;
}

// The volt is only range-checked: the processor call takes none, so valid volts get the same
// answer.
int32_t switch_vro40735_get_l2_move_enable(uint32_t volt_id, uint32_t *enable) {
    if (volt_id >= SWITCH_VOLT_NUM)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d] input error! volt_id = %d \r\n", volt_id);
    if (enable == nullptr)
        SWITCH_REFUSE_PLAIN(SWITCH_E_PARAM, SWITCH_AS_ERROR, "%s(%d)%s%s(%d)\r\n", "enable", 0, "==", "NULL", 0);
    const uint32_t ret = Npd_Api_Security_GetMacSpfSwitch(enable);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                      "[%s %d] Npd_Api_Security_GetMacSpfSwitch Failed, volt_id = %d, ret = %d\r\n", volt_id,
                      static_cast<int>(ret));
    return SWITCH_OK;
}

// The result steers the task: SWITCH_E_FAIL ends its loop, SWITCH_OK lets it poll again. Only a
// null alarm or an unreadable switch fails; later look-up errors are logged and the report is
// dropped.
int32_t switch_vro_l2_move_detect_poll(npd_pfe_alarm_t *alarm) {
    if (alarm == nullptr)
        return SWITCH_E_FAIL;
    uint32_t enable = 0;
    uint32_t ret = Npd_Api_Security_GetMacSpfSwitch(&enable);
    if (ret != 0) {
        switch_console("%s:%d, ret = %d\r\n", "switch_l2_move_detect", __LINE__, static_cast<int>(ret));
        return SWITCH_E_FAIL;
    }
    if (enable == 0)
        return SWITCH_OK;
    // The order matters: the call fills the alarm before its address and suppress flag are tested.
    // A refused read ends the poll quietly, like having no alarm.
    if (Npd_Api_Security_GetPfeAlarm(alarm) != 0 || mac_is_zero(alarm->mac) || alarm->suppress == 1u)
        return SWITCH_OK;

    npd_flow_info_t info{};
    ret = Npd_Api_Flow_GetFlowInfo(alarm->flowid, &info);
    if (ret != 0) {
        switch_console("%s:%d, ret = %d\r\n", "switch_l2_move_detect", __LINE__, static_cast<int>(ret));
        return SWITCH_OK;
    }
    npd_gemport_query_t query{};
    query.port = info.port;
    query.sub_port = info.sub_port;
    npd_gemport_result_t gem{};
    if (Npd_Api_Port_GetGemportMapping(0, &query, &gem) != 0) {
        switch_console("[%s %d] Npd_Api_Port_GetGemportMapping is error!\n", "switch_l2_move_detect", __LINE__);
        return SWITCH_OK;
    }

    // A private copy, so patches for one report do not leak into the next.
    uint8_t frame[SWITCH_L2MOVE_FRAME_LEN];
    memcpy(frame, kReportTemplate, sizeof frame);
    memcpy(&frame[6], alarm->mac, 6);
    put_be16(&frame[12], kOuterTpid);
    // The tag values come from the flow: its sub-port goes into the outer tag, its para1 into the
    // inner one.
    put_be16(&frame[14], info.sub_port);
    put_be16(&frame[16], kInnerTpid);
    put_be16(&frame[18], info.para1);

    uint16_t logical = 0;
    if (switch_vro40735_physicalport_to_logicport(static_cast<uint16_t>(gem.phy_port), &logical) != SWITCH_OK) {
        switch_console("[%s %d] port map failed\n", "switch_l2_move_detect", __LINE__);
        return SWITCH_OK;
    }

    /* Registration changes the list under the receive lock; the handlers run under it as for a received frame. */
    SwitchLockGuard guard(g_switch_rx_lock);
    bep_sll_t *list = g_switch_rx_handler_list;
    if (list == nullptr)
        return SWITCH_OK;
    // Byte 0 holds the kind and the remaining bytes are zero.
    uint8_t report_info[SWITCH_L2MOVE_INFO_LEN] = {kInfoKind};
    for (bep_sll_node_t *n = bep_sllGetFirst(list); n != nullptr; n = bep_sllGetNext(list, n, 0)) {
        // The cast needs the list node to be the first member of switch_rx_handler_node.
        const switch_rx_handler_node *node = reinterpret_cast<const switch_rx_handler_node *>(n);
        // The handler's result is ignored, so one handler's answer does not keep the frame from
        // those after it.
        if (node->handler != nullptr)
            (void)node->handler(0, logical, frame, SWITCH_L2MOVE_FRAME_LEN, report_info);
    }
    return SWITCH_OK;
}

void switch_l2_move_detect(void) {
    npd_pfe_alarm_t alarm;
    memset(&alarm, 0, sizeof alarm);
    for (;;) {
        // The delay is in ticks: 30 seconds at 100 ticks a second is 3000. It comes before the
        // poll, so the first poll runs one full interval after the task starts.
        bep_taskDelayEx(static_cast<uint32_t>(SWITCH_L2MOVE_POLL_SECONDS * bep_sysClkRateGetEx()));
        if (switch_vro_l2_move_detect_poll(&alarm) != SWITCH_OK)
            return;
    }
}

} // extern "C"
