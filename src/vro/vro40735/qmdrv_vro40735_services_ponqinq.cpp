/*
 * PON QinQ services: the extension flows through which a port VLAN service
 * reaches the tunnels of every ONU of its PON port, in the same range and
 * TLS slots as the ONU QinQ services but yielding to them (a tunnel that an
 * ONU service owns, cmd bits 0 and 1, is never touched here).  Per-entry add
 * and remove for the port services, and the two builders that apply a port
 * service to a tunnel whose transparent flow is just being created.
 *
 * No builder takes a lock: the callers hold g_switch_vlan_op_lock.
 */
#include <string.h>

#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_services.h"
#include "vro_vlaninfo.h"

#define SWITCH_QINQ_ONU_OWNED (SWITCH_TRANSPARENT_CMD_ONU_SERVICE | SWITCH_TRANSPARENT_CMD_ONU_RANGE)

extern "C" {

/* ------------------------------------------------------ per entry */

int32_t switch_add_vlanrange_pon_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                      const switch_vlan_xlate_profile *service) {
    if (switch_qinq_check_input(volt, pon_port, onu, entry, service, __func__, __LINE__) != SWITCH_OK)
        return SWITCH_E_PARAM;
    switch_service_vlan_info info{};
    if (switch_qinq_derive(service, &info, __func__, __LINE__) != SWITCH_OK)
        return SWITCH_E_FAIL;
    SWITCH_TRACE(SWITCH_DEBUG_VLAN,
                 "[%s %d] in_cvid = %d, in_svid = %d, out_cvid = %d, out_svid = %d, in_num = %d, out_num = %d\r\n",
                 __func__, __LINE__, info.in_cvlan.vid, info.in_svlan.vid, info.out_cvlan.vid, info.out_svlan.vid,
                 info.in_num, info.out_num);
    uint16_t vlanid_min = 0, vlanid_max = 0;
    const int32_t range = switch_check_vlanrange_service(service, &vlanid_min, &vlanid_max);
    if (info.in_num != 1 && !range) {
        switch_console("[%s %d], onu qinq is not vlan range !\n", __func__, __LINE__);
        return SWITCH_OK;
    }
    uint16_t phy = 0;
    uint16_t ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, __func__, __LINE__));
    if (ret != 0)
        return ret;
    if (entry->cmd & SWITCH_QINQ_ONU_OWNED)
        return SWITCH_OK;
    ret = static_cast<uint16_t>(switch_qinq_add_range_flow(volt, pon_port, onu, phy, entry, &info, service,
                                                           vlanid_min, vlanid_max, SWITCH_TRANSPARENT_CMD_PON_RANGE,
                                                           __func__));
    return ret;
}

int32_t switch_del_vlanrange_pon_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry) {
    if (switch_qinq_check_input(volt, pon_port, onu, entry, entry, __func__, __LINE__) != SWITCH_OK)
        return SWITCH_E_PARAM;
    uint16_t phy = 0;
    uint16_t ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, __func__, __LINE__));
    if (ret != 0)
        return ret;
    ret = static_cast<uint16_t>(switch_qinq_del_range_slots(volt, phy, onu, entry, __func__));
    if (ret != 0)
        return ret;
    entry->cmd = static_cast<uint8_t>(entry->cmd & ~SWITCH_TRANSPARENT_CMD_PON_RANGE);
    return SWITCH_OK;
}

int32_t switch_add_tls_pon_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                const switch_vlan_xlate_profile *service) {
    if (switch_qinq_check_input(volt, pon_port, onu, entry, service, __func__, __LINE__) != SWITCH_OK)
        return SWITCH_E_PARAM;
    switch_service_vlan_info info{};
    if (switch_qinq_derive(service, &info, __func__, __LINE__) != SWITCH_OK)
        return SWITCH_E_FAIL;
    const uint16_t in_cvid = info.in_cvlan.vid;
    const uint16_t in_svid = info.in_svlan.vid;
    SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] in_cvid=%d in_svid=%d out_cvid=%d out_svid=%d in_num=%d out_num=%d\r\n",
                 __func__, __LINE__, in_cvid, in_svid, info.out_cvlan.vid, info.out_svlan.vid, info.in_num,
                 info.out_num);
    uint16_t phy = 0;
    uint16_t ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, __func__, __LINE__));
    if (ret != 0)
        return ret;
    const switch_onu_transparent_table *table = switch_qinq_onu_table(pon_port, onu);
    if (switch_qinq_tls_slot_match(table, entry->tunnel_id, info.in_num, in_cvid, in_svid)) {
        SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d], vlan service match, tunnel_id = %d.\n", __func__, __LINE__,
                     entry->tunnel_id);
        return SWITCH_OK;
    }
    if (entry->cmd & SWITCH_QINQ_ONU_OWNED)
        return SWITCH_OK;
    /* The slot is found before the flow is made, so that no flow is left in
     * the processor without a slot to remove it by. */
    const int32_t slot = switch_qinq_free_tls_slot(entry);
    if (slot < 0) {
        SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] TLS extend flows exceed the size\r\n", __func__, __LINE__);
        return SWITCH_OK;
    }

    uint16_t flowid = SWITCH_QINQ_NO_FLOW;
    ret = static_cast<uint16_t>(
        switch_qinq_make_tls_flow(volt, pon_port, onu, phy, entry, &info, service, __func__, &flowid));
    if (flowid == SWITCH_QINQ_NO_FLOW)
        return ret;
    SWITCH_TRACE(SWITCH_DEBUG_VLAN,
                 "[%s %d] tunnel_id=%d flowid=%d in_cvlan=%d in_svlan=%d out_cvlan=%d out_svlan=%d\r\n", __func__,
                 __LINE__, entry->tunnel_id, flowid, in_cvid, in_svid, info.out_cvlan.vid, info.out_svlan.vid);

    entry->cmd = static_cast<uint8_t>(entry->cmd | SWITCH_TRANSPARENT_CMD_PON_TLS);
    switch_qinq_record_tls_slot(entry, static_cast<uint32_t>(slot), flowid, &info);
    entry->tls_slot[slot].flow_field = info.flow_field;
    return ret;
}

int32_t switch_del_tls_pon_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry) {
    if (switch_qinq_check_input(volt, pon_port, onu, entry, entry, __func__, __LINE__) != SWITCH_OK)
        return SWITCH_E_PARAM;
    uint16_t phy = 0;
    uint16_t ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, __func__, __LINE__));
    if (ret != 0)
        return ret;
    ret = static_cast<uint16_t>(switch_qinq_del_tls_slots(volt, phy, onu, entry, __func__));
    if (ret != 0)
        return ret;
    entry->tls_used = 0;
    entry->cmd = static_cast<uint8_t>(entry->cmd & ~SWITCH_TRANSPARENT_CMD_PON_TLS);
    return SWITCH_OK;
}

/* ------------------------------------------------------ new tunnels */

/* A set-up on the record's tunnel with the record's tags, no rate limits. */
void switch_qinq_setup_from_record(switch_qinq_flow_setup *setup, uint32_t volt, uint32_t pon_port, uint32_t onu,
                                   uint16_t phy, const switch_pon_qinq_record *record, const char *caller) {
    memset(setup, 0, sizeof(*setup));
    setup->volt = volt;
    setup->pon_port = pon_port;
    setup->onu = onu;
    setup->phy_port = phy;
    setup->tunnel = record->tunnel_id;
    setup->request.ulOnuID = static_cast<uint16_t>(onu);
    setup->set_tags = 1;
    setup->in_svlan = record->in_svlan;
    setup->in_cvlan = record->in_cvlan;
    setup->out_svlan = record->out_svlan;
    setup->out_cvlan = record->out_cvlan;
    setup->caller = caller;
}

int32_t switch_add_flow_for_ponqinq(uint32_t volt, uint32_t pon_port, uint32_t onu,
                                    const switch_pon_qinq_record *record) {
    return switch_add_flow_for_ponqinq_rated(volt, pon_port, onu, record, nullptr);
}

int32_t switch_add_flow_for_ponqinq_rated(uint32_t volt, uint32_t pon_port, uint32_t onu,
                                          const switch_pon_qinq_record *record, const switch_port_service_rate *rates) {
    if (switch_qinq_check_input(volt, pon_port, onu, record, record, __func__, __LINE__) != SWITCH_OK)
        return SWITCH_E_PARAM;
    SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] in_cvid=%d in_svid=%d out_cvid=%d out_svid=%d in_num=%d out_num=%d\r\n",
                 __func__, __LINE__, record->in_cvlan.vid, record->in_svlan.vid, record->out_cvlan.vid,
                 record->out_svlan.vid, record->in_num, record->out_num);
    uint16_t phy = 0;
    uint16_t ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, __func__, __LINE__));
    if (ret != 0)
        return ret;
    if (record->in_num == 1 && record->out_num == 2 && record->in_cvlan.vid >= SWITCH_VLAN_NONE)
        return SWITCH_OK; /* carried by the transparent flow itself */
    if (record->in_num == 0 && record->out_num == 0)
        return SWITCH_OK;

    /* The entries the flow is recorded in are found before it is made: with
     * none that has a free slot, no flow is made. */
    switch_onu_transparent_table *table = switch_qinq_onu_table(pon_port, onu);
    bool room = false;
    for (uint32_t e = 0; e < SWITCH_TUNNEL_NUM && !room; e++) {
        const vlan_transparent &entry = table->entry[e];
        room = entry.used && entry.in_vlan_num == 0 && entry.tunnel_id == record->tunnel_id &&
               switch_qinq_free_tls_slot(&entry) >= 0;
    }
    if (!room) {
        SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] no untagged entry with a free TLS slot, tunnel_id = %d\r\n",
                     __func__, __LINE__, record->tunnel_id);
        return SWITCH_OK;
    }
    /* A service whose traffic a TLS flow of the tunnel carries already (the
     * same service listed twice) adds nothing, as when it is added to the port. */
    if (switch_qinq_tls_slot_match(table, record->tunnel_id, record->in_num, record->in_cvlan.vid,
                                   record->in_svlan.vid)) {
        SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d], vlan service match, tunnel_id = %d.\n", __func__, __LINE__,
                     record->tunnel_id);
        return SWITCH_OK;
    }

    switch_qinq_flow_setup setup;
    switch_qinq_setup_from_record(&setup, volt, pon_port, onu, phy, record, __func__);
    setup.up_rate = rates != nullptr ? &rates->up_rate : nullptr;
    setup.dn_rate = rates != nullptr ? &rates->dn_rate : nullptr;
    setup.short_fail_line = 1;
    setup.request.enFlowType = 0;
    if (record->in_num == 0)
        setup.request.enUnTagFlg = 1;
    else if (record->in_num == 1)
        setup.request.flow_para1 = record->in_cvlan.vid;
    setup.rule.enTagRmRule = record->in_num;
    setup.rule.enTagAddRule = record->out_num;
    setup.rule.in_cvid = record->in_cvlan.vid;
    setup.rule.in_svid = record->in_svlan.vid;
    setup.rule.out_cvid = record->out_cvlan.vid;
    setup.rule.out_svid = record->out_svlan.vid;
    setup.attach = (record->out_num == 1 || record->out_num == 2) ? 1u : 0u;
    setup.outer_vid = record->out_num == 2 ? record->out_svlan.vid : record->out_cvlan.vid;
    uint16_t flowid = SWITCH_QINQ_NO_FLOW;
    ret = static_cast<uint16_t>(switch_qinq_setup_flow(&setup, &flowid));
    if (flowid == SWITCH_QINQ_NO_FLOW)
        return ret;
    SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] , tunnel_id = %d, flowid = %d, out_cvid = %d, out_svid = %d \n",
                 __func__, __LINE__, record->tunnel_id, flowid, record->out_cvlan.vid, record->out_svlan.vid);

    for (uint32_t e = 0; e < SWITCH_TUNNEL_NUM; e++) {
        vlan_transparent &entry = table->entry[e];
        if (!entry.used || entry.in_vlan_num != 0 || entry.tunnel_id != record->tunnel_id)
            continue;
        const int32_t slot = switch_qinq_free_tls_slot(&entry);
        if (slot < 0)
            continue;
        switch_tls_slot &s = entry.tls_slot[slot];
        memset(&s, 0, sizeof(s));
        s.used = 1;
        s.flowid = flowid;
        s.tunnel_id = record->tunnel_id;
        s.in_num = static_cast<uint8_t>(record->in_num);
        s.out_num = static_cast<uint8_t>(record->out_num);
        s.in_cvid = record->in_cvlan.vid;
        s.in_svid = record->in_svlan.vid;
        s.out_cvid = record->out_cvlan.vid;
        s.out_svid = record->out_svlan.vid;
        entry.cmd = static_cast<uint8_t>(entry.cmd | SWITCH_TRANSPARENT_CMD_PON_TLS);
        entry.tls_used = 1;
    }
    return ret;
}

int32_t switch_add_vlanrange_for_pon_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu,
                                          const switch_pon_qinq_record *record) {
    return switch_add_vlanrange_for_pon_qinq_rated(volt, pon_port, onu, record, nullptr);
}

int32_t switch_add_vlanrange_for_pon_qinq_rated(uint32_t volt, uint32_t pon_port, uint32_t onu,
                                                const switch_pon_qinq_record *record,
                                                const switch_port_service_rate *rates) {
    if (switch_qinq_check_input(volt, pon_port, onu, record, record, __func__, __LINE__) != SWITCH_OK)
        return SWITCH_E_PARAM;
    const uint16_t lowest = record->in_cvlan.vid;
    const uint16_t highest = record->in_svlan.vid;
    SWITCH_TRACE(SWITCH_DEBUG_VLAN,
                 "[%s %d], in_cvid_min = %d, in_cvid_max = %d, out_cvid = %d, out_svid = %d, in_num = %d, "
                 "out_num = %d\r\n",
                 __func__, __LINE__, lowest, highest, record->out_cvlan.vid, record->out_svlan.vid, record->in_num,
                 record->out_num);
    uint16_t phy = 0;
    uint16_t ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, __func__, __LINE__));
    if (ret != 0)
        return ret;

    switch_onu_transparent_table *table = switch_qinq_onu_table(pon_port, onu);
    vlan_transparent *entry = nullptr;
    for (uint32_t e = 0; e < SWITCH_TUNNEL_NUM && entry == nullptr; e++) {
        vlan_transparent &candidate = table->entry[e];
        if (candidate.used && candidate.in_vlan_num == 0 && candidate.tunnel_id == record->tunnel_id)
            entry = &candidate;
    }
    if (entry == nullptr)
        return SWITCH_E_NO_TRANSPARENT;
    if (!switch_check_vlanrange_overlap(lowest, highest, entry)) {
        SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] vlan range overlap or full\n", __func__, __LINE__);
        return SWITCH_OK;
    }
    const int32_t slot = switch_qinq_free_range_slot(entry);
    if (slot < 0)
        return SWITCH_OK;

    switch_qinq_flow_setup setup;
    switch_qinq_setup_from_record(&setup, volt, pon_port, onu, phy, record, __func__);
    /* The record's inner tags carry the range's bounds, not tags: the
     * priorities come from the service's tags, which match any C-VLAN, as
     * when the service is added to the port. */
    setup.in_cvlan.vid = static_cast<uint16_t>(SWITCH_VLAN_NONE);
    setup.in_svlan.vid = static_cast<uint16_t>(SWITCH_VLAN_NONE);
    setup.up_rate = rates != nullptr ? &rates->up_rate : nullptr;
    setup.dn_rate = rates != nullptr ? &rates->dn_rate : nullptr;
    setup.request.enFlowType = 0;
    setup.request.range_flag = 1;
    setup.request.flow_para1 = lowest;
    setup.request.flow_para2 = highest;
    setup.rule.enTagRmRule = 0;
    setup.rule.enTagAddRule = 1;
    setup.rule.out_cvid = record->out_svlan.vid;
    setup.attach = 1;
    setup.outer_vid = record->out_svlan.vid;
    uint16_t flowid = SWITCH_QINQ_NO_FLOW;
    ret = static_cast<uint16_t>(switch_qinq_setup_flow(&setup, &flowid));
    if (flowid == SWITCH_QINQ_NO_FLOW)
        return ret;

    switch_vlanrange_slot &s = entry->range_slot[slot];
    memset(&s, 0, sizeof(s));
    s.used = 1;
    s.flowid = flowid;
    s.tunnel_id = record->tunnel_id;
    s.vlanid_min = lowest;
    s.vlanid_max = highest;
    s.out_svid = record->out_svlan.vid;
    s.out_cvid = record->out_cvlan.vid;
    entry->cmd = static_cast<uint8_t>(entry->cmd | SWITCH_TRANSPARENT_CMD_PON_RANGE);
    return ret;
}

} /* extern "C" */
