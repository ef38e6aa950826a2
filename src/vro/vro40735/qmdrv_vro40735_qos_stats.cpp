/*
 * ONU statistics: the sum of the processor's counters of every flow that
 * carries an ONU's traffic, i.e. the flow of each used transparent entry and
 * the QinQ extension flows kept in its slots (the TLS slots when the entry
 * has TLS flows, else the range slots when range flows exist).
 *
 * Both operations walk the ONU's transparent table under
 * g_switch_vlan_op_lock, so that provisioning cannot change the flows
 * meanwhile.
 */
#include <stdint.h>
#include <string.h>

#include "npd_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_services.h"

namespace {

bool is_flow(uint32_t flowid) { return flowid < SWITCH_FLOWID_NUM; }

/* Internal ONU number: ONU id 1 is 128, n is n - 1. */
uint16_t internal_onu(uint16_t onu_id) { return onu_id == 1u ? static_cast<uint16_t>(SWITCH_ONU_NUM) : onu_id - 1u; }

/* The port and ONU checks shared by the get and the clear: 0 or -1. */
int32_t check_onu(switch_site at, uint16_t pon_port, uint16_t onu_id, bool out_ok) {
    if (pon_port == 0u || pon_port > SWITCH_PON_PORT_NUM)
        SWITCH_REFUSE_PLAIN(SWITCH_E_FAIL, SWITCH_DEBUG_VLAN, "port_no para error!port_no=%d\n", pon_port);
    if (!out_ok)
        SWITCH_REFUSE_PLAIN(SWITCH_E_FAIL, SWITCH_DEBUG_VLAN, "out para error!out=NULL\n");
    if (onu_id == 0u || onu_id > SWITCH_ONU_NUM)
        SWITCH_REFUSE_AT(at, SWITCH_E_FAIL, SWITCH_AS_ERROR, "%s%d, onu id %d error \n", onu_id);
    return SWITCH_OK;
}

/* Calls fn(flowid) for every flow of the ONU, in entry order: the entry's
 * own flow, then its TLS or range slots in slot order. */
template <typename Fn> void for_each_onu_flow(uint16_t pon_port, uint16_t onu_id, Fn fn) {
    const switch_onu_transparent_table &table = g_switch_onu_vlan_transparent[pon_port - 1u][internal_onu(onu_id) - 1u];
    for (uint32_t i = 0; i < SWITCH_TUNNEL_NUM; ++i) {
        const vlan_transparent &entry = table.entry[i];
        if (!entry.used)
            continue;
        if (is_flow(entry.flowid))
            fn(entry.flowid);
        if (entry.tls_used == 1u) {
            for (uint32_t t = 0; t < SWITCH_TLS_SLOT_NUM; ++t)
                if (entry.tls_slot[t].used && is_flow(entry.tls_slot[t].flowid))
                    fn(entry.tls_slot[t].flowid);
        } else if ((entry.cmd & (SWITCH_TRANSPARENT_CMD_ONU_RANGE | SWITCH_TRANSPARENT_CMD_PON_RANGE)) != 0u) {
            for (uint32_t r = 0; r < SWITCH_VLANRANGE_SLOT_NUM; ++r)
                if (entry.range_slot[r].used && is_flow(entry.range_slot[r].flowid))
                    fn(entry.range_slot[r].flowid);
        }
    }
}

uint64_t counter64(const npd_counter64_t &c) { return (static_cast<uint64_t>(c.hi) << 32) | c.lo; }

} // namespace

extern "C" {

int32_t switch_vro40735_get_onu_statis(uint16_t pon_port, uint16_t onu_id, switch_onu_statis_t *out) {
    if (check_onu(SWITCH_HERE, pon_port, onu_id, out != nullptr) != SWITCH_OK)
        return SWITCH_E_FAIL;
    memset(out, 0, sizeof *out);
    SwitchLockGuard vlan_guard(g_switch_vlan_op_lock);
    for_each_onu_flow(pon_port, onu_id, [out](uint32_t flowid) {
        npd_flow_stat_t stat{};
        const uint32_t ret = Npd_Api_Stat_GetFlowStat(flowid, &stat);
        if (ret != 0) {
            switch_param_trace("switch_vro40735_get_onu_statis", __LINE__, "%s:%d, ret = %d\n",
                               "switch_vro40735_get_onu_statis", __LINE__, static_cast<int>(ret));
            return;
        }
        out->counter[SWITCH_STATIS_RX_OCTETS] += counter64(stat.counter[4]);
        out->counter[SWITCH_STATIS_RX_FRAMES] += counter64(stat.counter[0]);
        out->counter[SWITCH_STATIS_RX_DROPPED] += counter64(stat.counter[2]);
        out->counter[SWITCH_STATIS_TX_OCTETS] += counter64(stat.counter[5]);
        out->counter[SWITCH_STATIS_TX_FRAMES] += counter64(stat.counter[1]);
        out->counter[SWITCH_STATIS_TX_DROPPED] += counter64(stat.counter[3]);
    });
    return SWITCH_OK;
}

int32_t switch_vro40735_clear_onu_statis(uint16_t pon_port, uint16_t onu_id) {
    if (check_onu(SWITCH_HERE, pon_port, onu_id, true) != SWITCH_OK)
        return SWITCH_E_FAIL;
    SwitchLockGuard vlan_guard(g_switch_vlan_op_lock);
    /* Every flow is cleared; a clear the processor refused is answered with
     * -1 after the walk (the same call again clears them all).  A flow the
     * processor does not have has no counters to clear. */
    uint32_t last = 0;
    int32_t result = SWITCH_OK;
    for_each_onu_flow(pon_port, onu_id, [&last, &result](uint32_t flowid) {
        last = Npd_Api_Stat_ClearFlowStat(flowid);
        if (last != 0 && last != SWITCH_NPD_NOT_FOUND)
            result = SWITCH_E_FAIL;
    });
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] , ret = %d\n", static_cast<int>(last));
    return result;
}

} // extern "C"
