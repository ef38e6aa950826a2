/*
 * IP source binding and anti-spoofing of ONU interfaces.
 *
 * Permitted IPv4 source addresses (with a mask length) are bound to the flow
 * that serves an ONU interface; the processor's anti-spoofing check of that
 * flow is switched per IP version.  g_switch_security_ip_info mirrors the
 * bindings per flow: it refuses duplicates, finds free places (highest index
 * first) and lets single bindings be undone.  It changes only after the
 * processor accepted a change.
 *
 * A mask length of 0 is bound as 32, and a request that gives 0 finds the
 * entry stored as 32 (duplicates and single unbinds).
 *
 * Every outer operation takes g_switch_vlan_op_lock, then
 * g_switch_mac_op_lock; guards release them in the reverse order on every
 * path.  The look-ups take g_switch_vlan_op_lock again (recursive).
 */
#include <stdint.h>
#include <string.h>

#include "npd_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_fdb.h"
#include "vro_security.h"
#include "vro_services.h"

extern "C" {

// Row index is the flow number, column is one of the flow's binding places. Static storage starts
// zeroed, so every place begins as free (used 0). A row must match what the processor holds for
// that flow, because duplicate checks, the choice of a free place and single unbinds read only
// this table and never ask the processor.
switch_security_ip_entry g_switch_security_ip_info[SWITCH_IP_BIND_FLOW_NUM][SWITCH_IP_BIND_NUM];

} // extern "C"

namespace {

// Interface numbers run from 1 to 16; 0 is refused like 17, although the uint8_t parameters could
// carry up to 255.
constexpr uint32_t kVeipMax = 16u;

// Port and ONU numbers are 1-based. The callers later use port_no - 1 as a table index, so a port
// of 0 must be stopped here before the subtraction wraps. The parameters are 32 bits wide, so the
// narrower arguments of the public functions widen without loss.
bool ids_valid(uint32_t volt, uint32_t port_no, uint32_t onu_id) {
    return volt < SWITCH_VOLT_NUM && port_no >= 1u && port_no <= SWITCH_PON_PORT_NUM && onu_id >= 1u &&
           onu_id <= SWITCH_ONU_NUM;
}

// Adds the interface range to the check above; operations that cover a whole ONU use the
// three-argument form instead.
bool ids_valid(uint32_t volt, uint32_t port_no, uint32_t onu_id, uint32_t veip_index) {
    return ids_valid(volt, port_no, onu_id) && veip_index >= 1u && veip_index <= kVeipMax;
}

// Guards every index into the binding table. Flow 0 is a real flow, so a missing flow has to be
// recognised by this range test and not by comparing with zero.
bool is_flow(uint32_t flowid) { return flowid < SWITCH_IP_BIND_FLOW_NUM; }

// Builds the key that each processor call in this file takes. Value initialisation clears the
// whole structure first, so no member reaches the processor with an indeterminate value.
npd_flow_key_t flow_key(uint32_t flowid) {
    npd_flow_key_t key{};
    key.rsv = 0;
    key.flowid = flowid;
    return key;
}

/* Mask length as it is bound and stored. */
uint32_t stored_mask_len(uint32_t mask_len) { return mask_len == 0u ? SWITCH_IP_MASK_LEN_MAX : mask_len; }

/* Binding list check: num 1-8, a list, and every IPv4 mask length 0-32. */
bool bind_list_valid(const ip_addr_detail *list, uint16_t num) {
    // The null test comes first, so the loop below never reads through a missing list. The upper
    // limit equals the number of places in one row, so a longer list could not fit even into an
    // empty row.
    if (list == nullptr || num < 1u || num > SWITCH_IP_BIND_NUM)
        return false;
    // One bad IPv4 length, such as 33, rejects the whole list before anything is bound. Records of
    // other types pass with any length because the bind loop skips them.
    for (uint32_t i = 0; i < num; ++i)
        if (list[i].ip_type == SWITCH_IP_TYPE_V4 && list[i].ipv4_mask_len > SWITCH_IP_MASK_LEN_MAX)
            return false;
    return true;
}

void bind_input_error(switch_site at, uint32_t volt, uint32_t port_no, uint32_t onu_id, uint32_t veip_index,
                      uint32_t num) {
    SWITCH_SAY_AT(at, SWITCH_ALWAYS,
                  "[%s %d] Input Error. Volt_ID = %u Log_Port = %u OnuID = %u Veip_Index = %u \r\n Num = %u or "
                  "IP_List_Addr is Null.! \r\n",
                  volt, port_no, onu_id, veip_index, num);
}

void unbind_input_error(switch_site at, uint32_t volt, uint32_t port_no, uint32_t onu_id, uint32_t veip_index) {
    SWITCH_SAY_AT(at, SWITCH_ALWAYS, "[%s %d] Input Error. Volt_ID = %u Log_Port = %u OnuID = %u Veip_Index = %u \r\n ",
                  volt, port_no, onu_id, veip_index);
}

/* Internal ONU number of a valid ONU id, with the "Smaller than 1" report
 * when there is none: 0 or -4. */
int32_t internal_onu(switch_site at, uint16_t port_no, uint16_t onu_id, uint16_t *sw_onu) {
    *sw_onu = 0;
    (void)switch_vro40735_get_switch_internal_onuid(onu_id, sw_onu);
    if (*sw_onu < 1u || *sw_onu > SWITCH_ONU_NUM)
        SWITCH_REFUSE_AT(at, SWITCH_E_PARAM, SWITCH_ALWAYS,
                         "[%s %d] Log Port(%d) or SW ONUID(%d) is Smaller than 1 \r\n", port_no, *sw_onu);
    return SWITCH_OK;
}

/* Free entry of a flow's row with the highest index, or -1. */
int32_t free_entry(uint32_t flowid) {
    // The index is signed so that the loop can end below 0. With 8 places an empty row yields 7,
    // then 6, and so on; if place 7 is released while 6 and 5 are in use, the next search yields 7
    // again. The result is only a candidate: the place stays free until the caller sets used.
    for (int32_t i = static_cast<int32_t>(SWITCH_IP_BIND_NUM) - 1; i >= 0; --i)
        if (g_switch_security_ip_info[flowid][i].used == 0u)
            return i;
    return -1;
}

// The size is that of one whole row, so all places of this flow become free and the other flows
// are untouched. The caller must have checked flowid with is_flow and should have had the
// processor drop the bindings first.
void clear_row(uint32_t flowid) { memset(g_switch_security_ip_info[flowid], 0, sizeof g_switch_security_ip_info[0]); }

/*
 * Flow of an interface for the outer operations, with their reports: 0 with
 * *flowid a flow, -11 when the look-up failed, -4 when the ONU has no
 * service flow on the interface.
 */
int32_t interface_flow(switch_site at, uint32_t volt, uint16_t port_no, uint16_t onu_id, uint8_t veip_index,
                       uint16_t *flowid) {
    const int32_t rv = switch_vro40735_fdb_get_flowid_by_onu_veip_index(volt, port_no, onu_id, veip_index, flowid);
    if (rv != SWITCH_OK)
        SWITCH_REFUSE_AT(at, SWITCH_E_NPD_STEP, SWITCH_ALWAYS,
                         "[%s %d] FlowID cannot Find (Pon: %u OnuID: %u VeipIndex: %u)! Ret = %d\r\n", port_no, onu_id,
                         veip_index, rv);
    return is_flow(*flowid) ? SWITCH_OK : SWITCH_E_PARAM;
}

} // namespace

extern "C" {

/* ------------------------------------------------------------ look-ups */

int32_t switch_vro40735_fdb_get_flowid_by_onu_veip_index(uint32_t volt, uint16_t port_no, uint16_t onu_id,
                                                         uint8_t veip_index, uint16_t *flowid) {
    if (!ids_valid(volt, port_no, onu_id, veip_index) || flowid == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS,
                      "[%s %d] Input Error. \r\nVolt_ID = %u Log_Port = %u OnuID = %u Veip_Index = %u or "
                      "p_Flow_Id is Null! \r\n",
                      volt, port_no, onu_id, veip_index);
    *flowid = SWITCH_IP_NO_FLOW;
    SwitchLockGuard vlan_guard(g_switch_vlan_op_lock);
    uint16_t phy = 0;
    int32_t rv = switch_vro40735_logicport_to_physicalport(port_no, &phy);
    if (rv != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                      "[%s %d] LogicPort to Physical Port failed. Log Port = %d ret = %d \r\n", port_no, rv);
    uint16_t sw_onu = 0;
    rv = switch_vro40735_get_switch_internal_onuid(onu_id, &sw_onu);
    if (rv != SWITCH_OK || sw_onu < 1u || sw_onu > SWITCH_ONU_NUM)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d] Get SW_OnuID failed. Onu_ID = %d ret = %d \r\n", onu_id,
                      rv);
    const switch_onu_transparent_table &table = g_switch_onu_vlan_transparent[port_no - 1u][sw_onu - 1u];
    for (const vlan_transparent &entry : switch_onu_entries(table)) {
        if (entry.used && entry.veip_index == veip_index) {
            *flowid = entry.flowid;
            break;
        }
    }
    return SWITCH_OK;
}

int32_t switch_vro40735_fdb_check_flow_ip_bind(uint32_t flowid, const ip_addr_detail *candidate, uint32_t *found,
                                               uint32_t *index) {
    if (!is_flow(flowid) || candidate == nullptr || found == nullptr || index == nullptr)
        SWITCH_REFUSE_PLAIN(SWITCH_E_PARAM, SWITCH_AS_ERROR,
                            "Input Error. FlowID = %u p_IP_Addr_Info is Null p_IP_List_Addr is Null or p_Index is "
                            "Null! \r\n",
                            flowid);
    *found = 0;
    const uint32_t mask_len = candidate->ip_type == SWITCH_IP_TYPE_V4 ? stored_mask_len(candidate->ipv4_mask_len)
                                                                      : candidate->ipv4_mask_len;
    SwitchLockGuard vlan_guard(g_switch_vlan_op_lock);
    for (uint32_t i = 0; i < SWITCH_IP_BIND_NUM; ++i) {
        const switch_security_ip_entry &e = g_switch_security_ip_info[flowid][i];
        if (e.used && e.ip_type == candidate->ip_type && e.ipv4_addr == candidate->ipv4_addr &&
            e.mask_len == mask_len) {
            *found = 1;
            *index = i;
            break;
        }
    }
    return SWITCH_OK;
}

/* ------------------------------------------------------------ bind */

int32_t switch_vro40735_fdb_normal_ip_addr_bind_veip_index(uint32_t volt, uint16_t port_no, uint16_t onu_id,
                                                           uint8_t veip_index, ip_addr_detail *list, uint16_t num) {
    if (!ids_valid(volt, port_no, onu_id, veip_index) || !bind_list_valid(list, num)) {
        bind_input_error(SWITCH_HERE, volt, port_no, onu_id, veip_index, num);
        return SWITCH_E_PARAM;
    }
    uint16_t phy = 0;
    int32_t rv = switch_vro40735_logicport_to_physicalport(port_no, &phy);
    if (rv != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                      "[%s %d] LogicPort to Physical Port failed. Log Port = %d ret = %d \r\n", port_no, rv);
    uint16_t sw_onu = 0;
    rv = switch_vro40735_get_switch_internal_onuid(onu_id, &sw_onu);
    if (rv != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d] Get SW_OnuID failed. Onu_ID = %d ret = %d \r\n", onu_id,
                      rv);
    uint16_t flowid = SWITCH_IP_NO_FLOW;
    rv = switch_vro40735_fdb_get_flowid_by_onu_veip_index(volt, port_no, onu_id, veip_index, &flowid);
    if (rv != SWITCH_OK)
        return rv;
    if (!is_flow(flowid))
        SWITCH_REFUSE(SWITCH_E_NOT_FOUND, SWITCH_DEBUG_MAC,
                      "[%s %d] Veip ID is not Find. Volt_ID = %d Log_Port = %d OnuID = %d Veip_Indes = %d \r\n", volt,
                      port_no, onu_id, veip_index);

    for (uint32_t i = 0; i < num; ++i) {
        const ip_addr_detail &rec = list[i];
        /* Only IPv4 records are bound; the others take no place. */
        if (rec.ip_type != SWITCH_IP_TYPE_V4)
            continue;
        uint32_t found = 0, index = 0;
        /* Free entries are taken from the last one on. */
        switch_touch_for_write(g_switch_security_ip_info[flowid][SWITCH_IP_BIND_NUM - 1u].rsv[0]);
        rv = switch_vro40735_fdb_check_flow_ip_bind(flowid, &rec, &found, &index);
        if (rv != SWITCH_OK)
            return rv;
        if (found)
            continue;
        const int32_t slot = free_entry(flowid);
        if (slot < 0)
            return SWITCH_E_FULL;
        npd_ipv4_bind_t bind{};
        bind.addr = rec.ipv4_addr;
        bind.mask_len = stored_mask_len(rec.ipv4_mask_len);
        const uint32_t ret = Npd_Api_Security_AddIPv4Bind(flow_key(flowid), &bind);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_NPD_STEP, SWITCH_AS_ERROR,
                          "[%s %d] Add IPv4 Bind Failed. Veip Index = %u Flowid = %d ret = 0x%x \r\n", veip_index,
                          flowid, ret);
        switch_security_ip_entry &e = g_switch_security_ip_info[flowid][slot];
        e.ip_type = SWITCH_IP_TYPE_V4;
        e.ipv4_addr = bind.addr;
        e.mask_len = bind.mask_len;
        e.used = 1;
    }
    return SWITCH_OK;
}

int32_t switch_vro40735_fdb_ip_addr_bind_by_veip_index(uint32_t volt, uint16_t port_no, uint16_t onu_id,
                                                       uint8_t veip_index, ip_addr_detail *list, uint16_t num) {
    if (!ids_valid(volt, port_no, onu_id, veip_index) || !bind_list_valid(list, num)) {
        bind_input_error(SWITCH_HERE, volt, port_no, onu_id, veip_index, num);
        return SWITCH_E_PARAM;
    }
    SwitchLockGuard vlan_guard(g_switch_vlan_op_lock);
    SwitchLockGuard mac_guard(g_switch_mac_op_lock);
    const int32_t rv = switch_vro40735_fdb_normal_ip_addr_bind_veip_index(volt, port_no, onu_id, veip_index, list, num);
    if (rv != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_NPD_STEP, SWITCH_ALWAYS,
                      "[%s %d] Normal IP Addr Bind Veip Index Failed. VoltID = %d LogPort = %d OnuID = %d \r\nVeip "
                      "Index = %d IP List Addr = 0x%x Len = %d ret = %d \r\n",
                      volt, port_no, onu_id, veip_index, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(list)), num,
                      rv);
    return SWITCH_OK;
}

/* ------------------------------------------------------------ unbind */

int32_t switch_vro40735_fdb_single_ipaddr_unbind_by_veip_index(uint32_t volt, uint16_t port_no, uint16_t onu_id,
                                                               uint8_t veip_index, ip_addr_detail *record) {
    if (!ids_valid(volt, port_no, onu_id, veip_index) || record == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS,
                      "[%s %d] Input Error. Volt_ID = %u Log_Port = %u OnuID = %u Veip_Index = %u \r\nor IP Addr is "
                      "NULL \r\n",
                      volt, port_no, onu_id, veip_index);
    if (record->ip_type != SWITCH_IP_TYPE_V4 && record->ip_type != SWITCH_IP_TYPE_V6)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input Error. IP Type = %u \r\n", record->ip_type);
    SwitchLockGuard vlan_guard(g_switch_vlan_op_lock);
    SwitchLockGuard mac_guard(g_switch_mac_op_lock);
    uint16_t flowid = SWITCH_IP_NO_FLOW;
    int32_t rv = interface_flow(SWITCH_HERE, volt, port_no, onu_id, veip_index, &flowid);
    if (rv != SWITCH_OK)
        return rv;
    if (record->ip_type == SWITCH_IP_TYPE_V6)
        return SWITCH_OK;
    uint32_t found = 0, index = 0;
    rv = switch_vro40735_fdb_check_flow_ip_bind(flowid, record, &found, &index);
    if (rv != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_NPD_STEP, SWITCH_ALWAYS,
                      "[%s %d] Check Flow IP Bind Failed. (Pon: %u OnuID: %u VeipIndex: %u)! Ret = %d\r\n", port_no,
                      onu_id, veip_index, rv);
    if (!found)
        return SWITCH_E_NPD_STEP;
    switch_security_ip_entry &e = g_switch_security_ip_info[flowid][index];
    npd_ipv4_bind_t bind{};
    bind.addr = e.ipv4_addr;
    bind.mask_len = e.mask_len;
    const uint32_t ret = Npd_Api_Security_DelIPv4Bind(flow_key(flowid), &bind);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_NPD_STEP, SWITCH_ALWAYS,
                      "[%s %d] Del IPv4 Bind Failed(Pon: %u OnuID: %u VeipIndex: %u IP_Addr: %u/%u)! Ret = %d\r\n",
                      port_no, onu_id, veip_index, bind.addr, bind.mask_len, static_cast<int>(ret));
    memset(&e, 0, sizeof e);
    return SWITCH_OK;
}

int32_t switch_vro40735_fdb_normal_ipaddr_unbind_by_veip_index(uint32_t volt, uint16_t port_no, uint16_t onu_id,
                                                               uint8_t veip_index) {
    if (!ids_valid(volt, port_no, onu_id, veip_index)) {
        unbind_input_error(SWITCH_HERE, volt, port_no, onu_id, veip_index);
        return SWITCH_E_PARAM;
    }
    SWITCH_SAY_PLAIN(SWITCH_DEBUG_MAC, "%s\n", "ENTER FUNCTION IP Addr Normal Unbind by Veip Index \r");
    SWITCH_SAY_PLAIN(SWITCH_DEBUG_MAC, "VoltID:%d Port:%d OnuID:%d Veip_Index:%u\r\n", volt, port_no, onu_id,
                     veip_index);
    uint16_t sw_onu = 0;
    if (internal_onu(SWITCH_HERE, port_no, onu_id, &sw_onu) != SWITCH_OK)
        return SWITCH_E_PARAM;
    const switch_onu_transparent_table &table = g_switch_onu_vlan_transparent[port_no - 1u][sw_onu - 1u];
    /* The interface's flow is its first entry's, the one its bindings were
     * made on (several entries of one interface share its bindings there). */
    uint32_t flowid = SWITCH_IP_NO_FLOW;
    for (const vlan_transparent &entry : switch_onu_entries(table)) {
        if (entry.used && entry.veip_index == veip_index) {
            flowid = entry.flowid;
            break;
        }
    }
    if (!is_flow(flowid))
        return SWITCH_E_NOT_FOUND;
    const uint32_t ret = Npd_Api_Security_ClearIPBind(flow_key(flowid));
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_NOT_FOUND, SWITCH_ALWAYS,
                      "[%s %d] Unbind IP Addr by Veip Index Failed. Veip_Index(%u) Port(%u) Onu(%u) ret(0x%x). \r\n",
                      veip_index, port_no, onu_id, ret);
    clear_row(flowid);
    return SWITCH_OK;
}

int32_t switch_vro40735_fdb_ipaddr_unbind_by_veip_index(uint32_t volt, uint16_t port_no, uint16_t onu_id,
                                                        uint8_t veip_index) {
    if (!ids_valid(volt, port_no, onu_id, veip_index)) {
        unbind_input_error(SWITCH_HERE, volt, port_no, onu_id, veip_index);
        return SWITCH_E_PARAM;
    }
    SWITCH_SAY_PLAIN(SWITCH_DEBUG_MAC, "%s\n", "ENTER FUNCTION IP Addr Unbind by Veip Index \r");
    SWITCH_SAY_PLAIN(SWITCH_DEBUG_MAC, "VoltID:%u Port:%u OnuID:%u Veip_Index:%u\r\n", volt, port_no, onu_id,
                     veip_index);
    SwitchLockGuard vlan_guard(g_switch_vlan_op_lock);
    SwitchLockGuard mac_guard(g_switch_mac_op_lock);
    const int32_t rv = switch_vro40735_fdb_normal_ipaddr_unbind_by_veip_index(volt, port_no, onu_id, veip_index);
    if (rv != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_NPD_STEP, SWITCH_ALWAYS,
                      "[%s %d] Normal IP Addr Unbind by Veip Index failed. \r\nVoltID = %d LogPort = %d OnuID = %d "
                      "Veip_Index = %d ret = %d\r\n",
                      volt, port_no, onu_id, veip_index, rv);
    return SWITCH_OK;
}

int32_t switch_vro40735_fdb_normal_ipaddr_unbind_veip_index_by_onu(uint32_t volt, uint16_t port_no, uint16_t onu_id) {
    SWITCH_SAY_PLAIN(SWITCH_DEBUG_MAC, "%s\n", "ENTER FUNCTION Normal IP Addr Unbind Veip by OnuID \r");
    SWITCH_SAY_PLAIN(SWITCH_DEBUG_MAC, "volt_id:%d port_no:%d onu_id:%d \r\n", volt, port_no, onu_id);
    if (!ids_valid(volt, port_no, onu_id))
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input Error. Volt_ID = %u Log_Port = %u OnuID = %u \r\n ",
                      volt, port_no, onu_id);
    uint16_t sw_onu = 0;
    if (internal_onu(SWITCH_HERE, port_no, onu_id, &sw_onu) != SWITCH_OK)
        return SWITCH_E_PARAM;
    /* Every flow is cleared; -11 reports one the processor refused (its
     * bindings stay in the table). */
    int32_t result = SWITCH_OK;
    const switch_onu_transparent_table &table = g_switch_onu_vlan_transparent[port_no - 1u][sw_onu - 1u];
    for (const vlan_transparent &entry : switch_onu_entries(table)) {
        if (!entry.used || !is_flow(entry.flowid))
            continue;
        const uint32_t ret = Npd_Api_Security_ClearIPBind(flow_key(entry.flowid));
        if (ret != 0) {
            SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] Unbind IP Addr Failed. FlowID(%u) Port(%u) Onu(%u) ret(0x%x). \r\n",
                       entry.flowid, port_no, onu_id, ret);
            result = SWITCH_E_NPD_STEP;
            continue;
        }
        clear_row(entry.flowid);
    }
    return result;
}

int32_t switch_vro40735_fdb_ipaddr_unbind_veip_index_by_onu(uint32_t volt, uint16_t port_no, uint16_t onu_id) {
    if (!ids_valid(volt, port_no, onu_id))
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input Error. Volt_ID = %u Log_Port = %u OnuID = %u \r\n ",
                      volt, port_no, onu_id);
    SWITCH_SAY(SWITCH_DEBUG_MAC, "[%s %d] volt_id = %d, log_port = %d, onu_id = %d \r\n", volt, port_no, onu_id);
    SwitchLockGuard vlan_guard(g_switch_vlan_op_lock);
    SwitchLockGuard mac_guard(g_switch_mac_op_lock);
    const int32_t rv = switch_vro40735_fdb_normal_ipaddr_unbind_veip_index_by_onu(volt, port_no, onu_id);
    if (rv != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_NPD_STEP, SWITCH_ALWAYS,
                      "[%s %d] Normal IP Addr Unbind by OnuID failed, ret = %d LogPort = %d OnuID = %d \r\n", rv,
                      port_no, onu_id);
    return SWITCH_OK;
}

/* ------------------------------------------------------------ anti-spoofing */

int32_t switch_vro40735_fdb_set_ip_spoof_enable_by_veip_index(uint32_t volt, uint16_t port_no, uint16_t onu_id,
                                                              uint8_t veip_index, uint32_t ip_type, uint8_t enable) {
    if (!ids_valid(volt, port_no, onu_id, veip_index) || ip_type > SWITCH_IP_TYPE_V6 || enable > 1u)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS,
                      "[%s %d] Input Error. Volt_ID = %u Log_Port = %u OnuID = %u Veip_Index = %u \r\nIP_Type = %u "
                      "Enable Flag = %u \r\n",
                      volt, port_no, onu_id, veip_index, ip_type, enable);
    SWITCH_SAY(SWITCH_DEBUG_MAC,
               "[%s %d] Volt_ID = %u Log_Port = %u OnuID = %u Veip_Index = %u IP_Type = %u Enable Flag = %u \r\n", volt,
               port_no, onu_id, veip_index, ip_type, enable);
    SwitchLockGuard vlan_guard(g_switch_vlan_op_lock);
    SwitchLockGuard mac_guard(g_switch_mac_op_lock);
    uint16_t flowid = SWITCH_IP_NO_FLOW;
    const int32_t rv = interface_flow(SWITCH_HERE, volt, port_no, onu_id, veip_index, &flowid);
    if (rv != SWITCH_OK)
        return rv;
    const uint32_t ret = Npd_Api_Security_SetIPBindSwitch(flow_key(flowid), ip_type, enable);
    if (ret != 0) {
        const int iret = static_cast<int>(ret);
        if (ip_type == SWITCH_IP_TYPE_V4 && enable)
            SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] Set IPv4 Spoofing Enable Failed. FlowID = %d Enable:%d ret = %d \r\n",
                       flowid, enable, iret);
        else if (enable)
            SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] Set IPv6 Spoofing Enable Failed. FlowID = %d Enable:%d ret = %d \r\n",
                       flowid, enable, iret);
        else if (ip_type == SWITCH_IP_TYPE_V4)
            SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] Set IPv4 Spoofing Disable Failed. FlowID = %d Enable:%d ret = %d \r\n",
                       flowid, enable, iret);
        else
            SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] Set IPv6 Spoofing Disable Failed. FlowID = %d Enable:%d ret = %d \r\n",
                       flowid, enable, iret);
        return SWITCH_E_NPD_STEP;
    }
    return SWITCH_OK;
}

int32_t switch_vro40735_fdb_get_ip_spoof_enable_by_veip_index(uint32_t volt, uint16_t port_no, uint16_t onu_id,
                                                              uint8_t veip_index, uint32_t ip_type, uint8_t *enable) {
    if (!ids_valid(volt, port_no, onu_id, veip_index) || ip_type > SWITCH_IP_TYPE_V6 || enable == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS,
                      "[%s %d] Input Error. Volt_ID = %u Log_Port = %u OnuID = %u Veip_Index = %u \r\nIP_Type = %u "
                      "Or p_Enable is Null \r\n",
                      volt, port_no, onu_id, veip_index, ip_type);
    SWITCH_SAY(SWITCH_DEBUG_MAC,
               "[%s %d] Volt_ID = %u Log_Port = %u OnuID = %u Veip_Index = %u IP_Type = %u p_Enable_Addr = %x \r\n",
               volt, port_no, onu_id, veip_index, ip_type, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(enable)));
    SwitchLockGuard vlan_guard(g_switch_vlan_op_lock);
    SwitchLockGuard mac_guard(g_switch_mac_op_lock);
    uint16_t flowid = SWITCH_IP_NO_FLOW;
    const int32_t rv = interface_flow(SWITCH_HERE, volt, port_no, onu_id, veip_index, &flowid);
    if (rv != SWITCH_OK)
        return rv;
    uint32_t flag = 2;
    const uint32_t ret = Npd_Api_Security_GetIPBindSwitch(flow_key(flowid), ip_type, &flag);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_NPD_STEP, SWITCH_ALWAYS,
                      "[%s %d] Get IPv%d Spoofing Enable Flag Failed. FlowID = %u ret = %d \r\n",
                      ip_type == SWITCH_IP_TYPE_V4 ? 4 : 6, flowid, static_cast<int>(ret));
    if (ip_type == SWITCH_IP_TYPE_V4)
        SWITCH_SAY(SWITCH_DEBUG_MAC, "[%s %d] Get IPv4 Spoofing Enable Flag FlowID = %u En = %u \r\n", flowid, flag);
    else
        SWITCH_SAY(SWITCH_DEBUG_MAC, "[%s %d] Get IPv6 Spoofing Enable Flag. FlowID = %u En = %u \r\n", flowid, flag);
    *enable = flag == 1u ? 1u : 0u;
    return SWITCH_OK;
}

void switch_vro_forget_flow_ip_binds(uint32_t flowid) {
    if (flowid >= SWITCH_IP_BIND_FLOW_NUM)
        return;
    SwitchLockGuard mac_guard(g_switch_mac_op_lock);
    for (const switch_security_ip_entry &e : g_switch_security_ip_info[flowid])
        if (e.used != 0u) {
            clear_row(flowid);
            return;
        }
}

} // extern "C"
