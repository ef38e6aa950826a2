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
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_services.h"
#include "vro_vlaninfo.h"

namespace {

constexpr uint8_t kOnuOwned = SWITCH_TRANSPARENT_CMD_ONU_SERVICE | SWITCH_TRANSPARENT_CMD_ONU_RANGE;

} // namespace

extern "C" {

/* ------------------------------------------------------ per entry */

int32_t switch_add_vlanrange_pon_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                      const switch_vlan_xlate_profile *service) {
    SwitchQinqJob job{};
    int32_t result = SWITCH_OK;
    if (!switch_qinq_range_start(volt, pon_port, onu, entry, service, SWITCH_HERE, &job, &result))
        return result;
    if (entry->cmd & kOnuOwned)
        return SWITCH_OK;
    return static_cast<uint16_t>(switch_qinq_add_range_flow(volt, pon_port, onu, job.phy, entry, &job.info, service,
                                                            job.vlanid_min, job.vlanid_max,
                                                            SWITCH_TRANSPARENT_CMD_PON_RANGE, __func__));
}

int32_t switch_del_vlanrange_pon_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry) {
    return switch_qinq_remove_slots(volt, pon_port, onu, entry, true, SWITCH_TRANSPARENT_CMD_PON_RANGE, SWITCH_HERE);
}

int32_t switch_add_tls_pon_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                const switch_vlan_xlate_profile *service) {
    SwitchQinqJob job{};
    int32_t result = SWITCH_OK;
    if (!switch_qinq_tls_start(volt, pon_port, onu, entry, service, true, SWITCH_HERE, &job, &result))
        return result;
    const switch_service_vlan_info &info = job.info;
    const uint16_t in_cvid = info.in_cvlan.vid;
    const uint16_t in_svid = info.in_svlan.vid;
    const switch_onu_transparent_table *table = switch_qinq_onu_table(pon_port, onu);
    if (switch_qinq_tls_slot_match(table, entry->tunnel_id, info.in_num, in_cvid, in_svid)) {
        SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d], vlan service match, tunnel_id = %d.\n", entry->tunnel_id);
        return SWITCH_OK;
    }
    if (entry->cmd & kOnuOwned)
        return SWITCH_OK;
    int32_t slot = -1;
    uint16_t flowid = SWITCH_QINQ_NO_FLOW;
    const uint16_t ret =
        static_cast<uint16_t>(switch_qinq_tls_flow(volt, pon_port, onu, job.phy, entry, info, service,
                                                   SWITCH_TRANSPARENT_CMD_PON_TLS, SWITCH_HERE, &slot, &flowid));
    if (flowid == SWITCH_QINQ_NO_FLOW)
        return ret;
    SWITCH_SAY(SWITCH_DEBUG_VLAN,
               "[%s %d] tunnel_id=%d flowid=%d in_cvlan=%d in_svlan=%d out_cvlan=%d out_svlan=%d\r\n", entry->tunnel_id,
               flowid, in_cvid, in_svid, info.out_cvlan.vid, info.out_svlan.vid);
    entry->tls_slot[slot].flow_field = info.flow_field;
    return ret;
}

int32_t switch_del_tls_pon_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry) {
    return switch_qinq_remove_slots(volt, pon_port, onu, entry, false, SWITCH_TRANSPARENT_CMD_PON_TLS, SWITCH_HERE);
}

/* ------------------------------------------------------ new tunnels */

int32_t switch_add_flow_for_ponqinq(uint32_t volt, uint32_t pon_port, uint32_t onu,
                                    const switch_pon_qinq_record *record) {
    return switch_add_flow_for_ponqinq_rated(volt, pon_port, onu, record, nullptr);
}

int32_t switch_add_flow_for_ponqinq_rated(uint32_t volt, uint32_t pon_port, uint32_t onu,
                                          const switch_pon_qinq_record *record, const switch_port_service_rate *rates) {
    if (switch_qinq_check_input(volt, pon_port, onu, record, record, SWITCH_HERE) != SWITCH_OK)
        return SWITCH_E_PARAM;
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] in_cvid=%d in_svid=%d out_cvid=%d out_svid=%d in_num=%d out_num=%d\r\n",
               record->in_cvlan.vid, record->in_svlan.vid, record->out_cvlan.vid, record->out_svlan.vid, record->in_num,
               record->out_num);
    uint16_t phy = 0;
    uint16_t ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, SWITCH_HERE));
    if (ret != 0)
        return ret;
    if (record->in_num == 1 && record->out_num == 2 && record->in_cvlan.vid >= SWITCH_VLAN_NONE)
        return SWITCH_OK; /* carried by the transparent flow itself */
    if (record->in_num == 0 && record->out_num == 0)
        return SWITCH_OK;

    /* The entries the flow is recorded in are found before it is made: with
     * none that has a free slot, no flow is made. */
    switch_onu_transparent_table *table = switch_qinq_onu_table(pon_port, onu);
    const auto takes_it = [record](const vlan_transparent &entry) {
        return entry.used && entry.in_vlan_num == 0 && entry.tunnel_id == record->tunnel_id;
    };
    bool room = false;
    for (uint32_t e = 0; e < SWITCH_TUNNEL_NUM && !room; e++)
        room = takes_it(table->entry[e]) && switch_qinq_free_tls_slot(&table->entry[e]) >= 0;
    if (!room) {
        SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] no untagged entry with a free TLS slot, tunnel_id = %d\r\n",
                   record->tunnel_id);
        return SWITCH_OK;
    }
    /* A service whose traffic a TLS flow of the tunnel carries already (the
     * same service listed twice) adds nothing, as when it is added to the port. */
    if (switch_qinq_tls_slot_match(table, record->tunnel_id, record->in_num, record->in_cvlan.vid,
                                   record->in_svlan.vid)) {
        SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d], vlan service match, tunnel_id = %d.\n", record->tunnel_id);
        return SWITCH_OK;
    }

    const SwitchQinqService svc = switch_qinq_service_of(*record, rates);
    SwitchExtensionFlow setup = switch_extension_flow_on(volt, pon_port, onu, phy, record->tunnel_id, SWITCH_HERE);
    setup.short_fail_line = true;
    switch_qinq_port_tls_request(&setup.request, record->in_num, record->in_cvlan.vid);
    switch_qinq_tls_settings(setup.settings, svc);
    uint16_t flowid = SWITCH_QINQ_NO_FLOW;
    ret = static_cast<uint16_t>(switch_make_extension_flow(setup, &flowid));
    if (flowid == SWITCH_QINQ_NO_FLOW)
        return ret;
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] , tunnel_id = %d, flowid = %d, out_cvid = %d, out_svid = %d \n",
               record->tunnel_id, flowid, record->out_cvlan.vid, record->out_svlan.vid);

    for (vlan_transparent &entry : table->entry) {
        if (!takes_it(entry))
            continue;
        const int32_t slot = switch_qinq_free_tls_slot(&entry);
        if (slot < 0)
            continue;
        switch_qinq_record_tls(entry, static_cast<uint32_t>(slot), flowid, svc);
        entry.cmd = static_cast<uint8_t>(entry.cmd | SWITCH_TRANSPARENT_CMD_PON_TLS);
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
    if (switch_qinq_check_input(volt, pon_port, onu, record, record, SWITCH_HERE) != SWITCH_OK)
        return SWITCH_E_PARAM;
    const uint16_t lowest = record->in_cvlan.vid;
    const uint16_t highest = record->in_svlan.vid;
    SWITCH_SAY(SWITCH_DEBUG_VLAN,
               "[%s %d], in_cvid_min = %d, in_cvid_max = %d, out_cvid = %d, out_svid = %d, in_num = %d, "
               "out_num = %d\r\n",
               lowest, highest, record->out_cvlan.vid, record->out_svlan.vid, record->in_num, record->out_num);
    uint16_t phy = 0;
    const uint16_t ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, SWITCH_HERE));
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
        SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] vlan range overlap or full\n");
        return SWITCH_OK;
    }

    const SwitchQinqService svc = switch_qinq_service_of(*record, rates);
    SwitchExtensionFlow setup = switch_extension_flow_on(volt, pon_port, onu, phy, record->tunnel_id, SWITCH_HERE);
    setup.settings.up_rate = svc.up_rate;
    setup.settings.dn_rate = svc.dn_rate;
    setup.settings.join_vid = record->out_svlan.vid;
    setup.settings.tags = svc.tags;
    /* The record's inner tags carry the range's bounds, not tags: the
     * priorities come from the service's tags, which match any C-VLAN, as
     * when the service is added to the port. */
    setup.settings.tags->in_cvlan.vid = static_cast<uint16_t>(SWITCH_VLAN_NONE);
    setup.settings.tags->in_svlan.vid = static_cast<uint16_t>(SWITCH_VLAN_NONE);
    bool made = false;
    return static_cast<uint16_t>(switch_qinq_range_flow(setup, *entry, lowest, highest, record->out_svlan.vid,
                                                        record->out_cvlan.vid, SWITCH_TRANSPARENT_CMD_PON_RANGE,
                                                        &made));
}

} /* extern "C" */
