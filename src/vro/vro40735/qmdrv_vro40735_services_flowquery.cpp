/*
 * Per-flow queries and switches of the services: MAC learning on the flows
 * of one ONU tunnel.  The VLAN information of a flow, its downstream VLAN
 * information and forwarding by tunnel id have no record this card's host
 * and library agree on; they refuse.
 */
#include "npd_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_services.h"

namespace {

constexpr uint32_t kTunnelLimit = 4096u;

/* Sets the learning limit of one flow; the failure is printed. */
int32_t set_flow_learning(uint32_t flowid, uint32_t limit) {
    if (flowid >= SWITCH_FLOWID_NUM || !switch_vro_flowid_is_used(flowid))
        return SWITCH_OK;
    const uint32_t ret = Npd_Api_Flow_SetFlowMaxMacNum(flowid, limit);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int>(ret));
    return SWITCH_OK;
}

} // namespace

extern "C" {

/*
 * flag 0: the flows of the ONU's tunnel learn no address; flag 1: they learn
 * again, up to the limit every flow is created with.  The tunnel's own
 * transparent flows and the extension flows on it alike.  0, -4 for bad
 * input, -7 when the ONU has no flow on the tunnel, -1 when a step failed.
 */
int32_t switch_vro40735_set_transparent_flow_learn_flag(uint32_t volt, uint16_t pon_port, uint16_t onu_id,
                                                        uint32_t tunnel, uint16_t flag) {
    uint16_t onu = 0;
    if (volt >= SWITCH_VOLT_NUM || pon_port < 1u || pon_port > SWITCH_PON_PORT_NUM || onu_id < 1u ||
        onu_id > SWITCH_ONU_NUM || tunnel >= kTunnelLimit || flag > 1u ||
        switch_vro40735_get_switch_internal_onuid(onu_id, &onu) != SWITCH_OK || onu == 0u || onu > SWITCH_ONU_NUM) {
        SWITCH_SAY(SWITCH_DEBUG_ERROR, "[%s %d] volt=%u port_no=%u onu_id=%u tunnel=%u flag=%u Input error!\r\n", volt,
                   pon_port, onu_id, tunnel, flag);
        return SWITCH_E_PARAM;
    }
    const uint32_t limit = flag != 0 ? SWITCH_FLOW_MAX_MAC_NUM : 0u;
    int32_t result = SWITCH_OK;
    bool found = false;
    SwitchLockGuard lock(g_switch_vlan_op_lock);
    const switch_onu_transparent_table &table = g_switch_onu_vlan_transparent[pon_port - 1u][onu - 1u];
    for (const vlan_transparent &e : table.entry) {
        if (e.used == 0 || e.tunnel_id != tunnel)
            continue;
        found = true;
        if (set_flow_learning(e.flowid, limit) != SWITCH_OK)
            result = SWITCH_E_FAIL;
        for (const switch_tls_slot &s : e.tls_slot)
            if (s.used != 0 && set_flow_learning(s.flowid, limit) != SWITCH_OK)
                result = SWITCH_E_FAIL;
        for (const switch_vlanrange_slot &s : e.range_slot)
            if (s.used != 0 && set_flow_learning(s.flowid, limit) != SWITCH_OK)
                result = SWITCH_E_FAIL;
    }
    if (!found)
        SWITCH_REFUSE(SWITCH_E_NOT_FOUND, SWITCH_DEBUG_ERROR, "[%s %d] port_no=%u onu_id=%u: no flow on tunnel %u\r\n",
                      pon_port, onu_id, tunnel);
    return result;
}

int32_t switch_vro40735_get_vlan_info_by_flow(uint32_t, uint16_t, uint16_t, uint16_t, void *, void *) {
    SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_DEBUG_ERROR, "[%s %d] not supported\r\n");
}

int32_t switch_vro40735_get_dn_vlan_info_by_flow(uint32_t, uint16_t, uint16_t, uint16_t, void *) {
    SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_DEBUG_ERROR, "[%s %d] not supported\r\n");
}

int32_t switch_vro40735_set_tunnel_id_forward(uint16_t, uint16_t, uint16_t, uint16_t) {
    SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_DEBUG_ERROR, "[%s %d] not supported\r\n");
}

} /* extern "C" */
