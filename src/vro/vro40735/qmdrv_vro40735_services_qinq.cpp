/*
 * ONU QinQ services: extension flows on the tunnel of an ONU transparent
 * entry, for traffic one transparent flow cannot carry.  Up to three
 * VLAN-range flows (an outer tag stacked on a range of C-VLANs) and up to 48
 * TLS flows (one per VLAN service) per entry, their removal (which can bring
 * the PON port's services back onto the tunnel), their recovery after a
 * flow-field service, and the flow-field variants.  Also the pieces the PON
 * builders share with them.
 *
 * No builder takes a lock: the callers hold g_switch_vlan_op_lock.
 */
#include <string.h>

#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_services.h"
#include "vro_vlaninfo.h"

extern "C" {

/* ------------------------------------------------------ shared pieces */

switch_onu_transparent_table *switch_qinq_onu_table(uint32_t pon_port, uint32_t onu) {
    if (pon_port == 0 || pon_port > SWITCH_PON_PORT_NUM || onu == 0 || onu > SWITCH_ONU_NUM)
        return nullptr;
    return &g_switch_onu_vlan_transparent[pon_port - 1u][onu - 1u];
}

int32_t switch_qinq_check_input(uint32_t volt, uint32_t pon_port, uint32_t onu, const void *entry,
                                const void *required, const char *caller, int line) {
    if (volt >= SWITCH_VOLT_NUM || switch_qinq_onu_table(pon_port, onu) == nullptr || entry == nullptr ||
        required == nullptr) {
        SWITCH_TRACE(SWITCH_DEBUG_ERROR, "[%s %d] Input error!\n", caller, line);
        return SWITCH_E_PARAM;
    }
    return SWITCH_OK;
}

int32_t switch_qinq_convert_port(uint32_t pon_port, uint16_t *phy, const char *caller, int line) {
    if (g_func_logicport_to_physicalport == nullptr || g_func_logicport_to_physicalport(pon_port, phy) != 0) {
        switch_console("[%s %d] port map failed\n", caller, line);
        return SWITCH_E_PARAM;
    }
    return SWITCH_OK;
}

int32_t switch_qinq_derive(const switch_vlan_xlate_profile *service, switch_service_vlan_info *info,
                           const char *caller, int line) {
    /* The derivation writes into the descriptor only to gather a merged
     * tunnel list from the descriptor's own lists, which gives the same list
     * every time; the callers have merged it already. */
    auto *svc = const_cast<switch_vlan_xlate_profile *>(service);
    if (switch_convert_vlan_for_service(svc, &info->in_cvlan, &info->in_svlan, &info->out_cvlan, &info->out_svlan,
                                        &info->flow_field, &info->in_num, &info->out_num) != SWITCH_OK) {
        SWITCH_TRACE(SWITCH_DEBUG_ERROR, "%s%d, vlan operation not support \r\n", caller, line);
        return SWITCH_E_FAIL;
    }
    return SWITCH_OK;
}

int32_t switch_qinq_tunnel_in_profile(const switch_vlan_xlate_profile *service, uint32_t tunnel) {
    const uint32_t n = service->vlan_tunnel_num < SWITCH_TUNNEL_NUM ? service->vlan_tunnel_num : SWITCH_TUNNEL_NUM;
    for (uint32_t i = 0; i < n; i++)
        if (service->vlan_tunnel_id[i] == tunnel)
            return 1;
    return 0;
}

int32_t switch_qinq_free_range_slot(const vlan_transparent *entry) {
    for (uint32_t i = 0; i < SWITCH_VLANRANGE_SLOT_NUM; i++)
        if (!entry->range_slot[i].used)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t switch_qinq_free_tls_slot(const vlan_transparent *entry) {
    for (uint32_t i = 0; i < SWITCH_TLS_SLOT_NUM; i++)
        if (!entry->tls_slot[i].used)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t switch_qinq_tags_match(uint32_t in_num, uint16_t in_cvid, uint16_t in_svid, uint32_t have_num,
                               uint16_t have_c, uint16_t have_s) {
    if (in_num == 1u && have_num == 1u && have_c == in_cvid)
        return 1;
    if (in_num == 2u && have_num == 2u && have_s == in_svid)
        return 1;
    if (in_num == 2u && have_num == 1u && have_c == in_svid)
        return 1;
    if (in_num == 1u && have_num == 2u && have_s == in_cvid)
        return 1;
    return 0;
}

int32_t switch_qinq_tls_slot_match(const switch_onu_transparent_table *table, uint32_t tunnel, uint32_t in_num,
                                   uint16_t in_cvid, uint16_t in_svid) {
    for (const vlan_transparent &entry : switch_onu_entries(*table)) {
        /* Every slot is written with the tunnel of its own entry. */
        if (!entry.used || entry.tunnel_id != tunnel)
            continue;
        /* A tagged entry of the tunnel carries its tags with its own flow
         * (under whatever service took it): a TLS flow there would take its
         * traffic from it. */
        if (switch_qinq_tags_match(in_num, in_cvid, in_svid, entry.in_vlan_num, entry.in_cvlan.vid,
                                   entry.in_svlan.vid))
            return 1;
        for (uint32_t i = 0; i < SWITCH_TLS_SLOT_NUM; i++) {
            const switch_tls_slot &s = entry.tls_slot[i];
            if (!s.used || s.tunnel_id != tunnel)
                continue;
            if ((in_num == 0 && s.in_num == 0) ||
                switch_qinq_tags_match(in_num, in_cvid, in_svid, s.in_num, s.in_cvid, s.in_svid))
                return 1;
        }
    }
    return 0;
}

int32_t switch_qinq_setup_flow(switch_qinq_flow_setup *setup, uint16_t *flowid) {
    uint16_t id = 0;
    int32_t rv = switch_vro_alloc_flowid(&id);
    if (rv != SWITCH_OK) {
        switch_console("[%s %d] alloc flowid failed, tunnel_id:%d, ret = %d !\n", setup->caller, __LINE__,
                       setup->tunnel, rv);
        return rv;
    }
    setup->request.flowid = id;
    rv = switch_add_vlan_flow(setup->phy_port, setup->tunnel, &setup->request);
    if (rv != SWITCH_OK) {
        if (setup->short_fail_line)
            switch_console("[%s %d] add flow error: flowid= %d, tunnel_id = %d, ret = %d !\n", setup->caller,
                           __LINE__, id, setup->tunnel, rv);
        else
            switch_console("[%s %d] add flow error:flowid:%d tunnel_id:%d, ret = %d !\n", setup->caller, __LINE__,
                           id, setup->tunnel, rv);
        /* The tunnel belongs to the entry's own flow and stays mapped.  What
         * the processor would not take down is the caller's to record. */
        if (switch_vro_undo_flow_creation(setup->phy_port, setup->tunnel, &setup->request, 0) != SWITCH_OK)
            *flowid = id;
        return rv;
    }
    /* Every step is taken; the result tells whether all of them were. */
    int32_t result = SWITCH_OK;
    auto step = [&result](int32_t r) {
        if (r != SWITCH_OK)
            result = SWITCH_E_FAIL;
    };
    setup->rule.ulFlowID = id;
    step(switch_update_vlan_oper_rule(&setup->rule));
    if (setup->up_rate != nullptr && (setup->up_rate->flag & SWITCH_RATE_ENABLE))
        step(switch_set_flow_car(id, SWITCH_FLOW_DIR_UP, setup->up_rate));
    if (setup->dn_rate != nullptr && (setup->dn_rate->flag & SWITCH_RATE_ENABLE))
        step(switch_set_flow_car(id, SWITCH_FLOW_DIR_DN, setup->dn_rate));
    step(switch_vro_set_hqos(setup->pon_port, setup->onu, id));
    if (setup->attach)
        step(switch_vro_set_flow_fwd_attribute(setup->volt, setup->outer_vid, id));
    if (setup->set_tags)
        step(switch_vro_set_vlan_pri_and_tpid(id, setup->in_svlan, setup->in_cvlan, setup->out_svlan,
                                              setup->out_cvlan));
    *flowid = id;
    return result;
}

bool switch_qinq_flow_made(uint16_t flowid) {
    return flowid != SWITCH_QINQ_NO_FLOW && !switch_vro_flowid_incomplete(flowid);
}

int32_t switch_qinq_del_extension_flow(uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *req, bool *gone,
                                       const char *caller) {
    const int32_t rv = switch_vro_remove_flow(phy_port, tunnel, req);
    *gone = !switch_vro_flowid_is_used(req->flowid);
    if (rv != SWITCH_OK)
        switch_console("[%s %d] del flow error:flowid:%d tunnel_id:%d, ret = %d !\n", caller, __LINE__, req->flowid,
                       tunnel, rv);
    return rv;
}

int32_t switch_qinq_del_range_slots(uint32_t volt, uint32_t phy_port, uint32_t onu, vlan_transparent *entry,
                                    const char *caller) {
    (void)volt;
    for (uint32_t i = 0; i < SWITCH_VLANRANGE_SLOT_NUM; i++) {
        switch_vlanrange_slot &s = entry->range_slot[i];
        if (!s.used)
            continue;
        vlan_flow_info req{};
        req.ulOnuID = static_cast<uint16_t>(onu);
        req.flowid = s.flowid;
        req.enFlowType = 0;
        req.range_flag = 1;
        req.flow_para1 = s.vlanid_min;
        req.flow_para2 = s.vlanid_max;
        bool gone = false;
        const int32_t rv = switch_qinq_del_extension_flow(phy_port, s.tunnel_id, &req, &gone, caller);
        if (gone)
            memset(&s, 0, sizeof(s));
        if (rv != SWITCH_OK)
            return rv;
    }
    return SWITCH_OK;
}

/* tls_used of an entry after a removal: 1 while a TLS slot is left. */
void switch_qinq_note_tls_left(vlan_transparent *entry) {
    entry->tls_used = 0;
    for (const switch_tls_slot &s : entry->tls_slot)
        if (s.used)
            entry->tls_used = 1;
}

int32_t switch_qinq_del_tls_slots(uint32_t volt, uint32_t phy_port, uint32_t onu, vlan_transparent *entry,
                                  const char *caller) {
    (void)volt;
    for (uint32_t i = 0; i < SWITCH_TLS_SLOT_NUM; i++) {
        switch_tls_slot &s = entry->tls_slot[i];
        if (!s.used)
            continue;
        bool gone = true;
        int32_t rv = SWITCH_OK;
        if (s.flowid != SWITCH_QINQ_NO_FLOW) {
            vlan_flow_info req{};
            req.ulOnuID = static_cast<uint16_t>(onu);
            req.flowid = s.flowid;
            req.enFlowType = 0;
            if (s.in_num == 0) {
                req.enUnTagFlg = 1;
            } else if (s.in_num == 1) {
                req.flow_para1 = s.in_cvid;
            } else {
                req.flow_para1 = s.in_svid;
            }
            rv = switch_qinq_del_extension_flow(phy_port, s.tunnel_id, &req, &gone, caller);
        }
        if (gone)
            memset(&s, 0, sizeof(s));
        if (rv != SWITCH_OK) {
            switch_qinq_note_tls_left(entry);
            return rv;
        }
    }
    return SWITCH_OK;
}

/* Set-up of a new extension flow on the entry's tunnel from a derived service. */
void switch_qinq_setup_from_service(switch_qinq_flow_setup *setup, uint32_t volt, uint32_t pon_port, uint32_t onu,
                                    uint16_t phy, const vlan_transparent *entry, const switch_service_vlan_info *info,
                                    const switch_vlan_xlate_profile *service, const char *caller) {
    memset(setup, 0, sizeof(*setup));
    setup->volt = volt;
    setup->pon_port = pon_port;
    setup->onu = onu;
    setup->phy_port = phy;
    setup->tunnel = entry->tunnel_id;
    setup->request.ulOnuID = static_cast<uint16_t>(onu);
    setup->up_rate = service != nullptr ? &service->up_rate : nullptr;
    setup->dn_rate = service != nullptr ? &service->dn_rate : nullptr;
    setup->set_tags = 1;
    setup->in_svlan = info->in_svlan;
    setup->in_cvlan = info->in_cvlan;
    setup->out_svlan = info->out_svlan;
    setup->out_cvlan = info->out_cvlan;
    setup->caller = caller;
}

/* TLS request by the number of inner tags: untagged, one C-VLAN, or C and S. */
void switch_qinq_tls_request(vlan_flow_info *req, uint32_t in_num, uint16_t in_cvid, uint16_t in_svid) {
    req->enFlowType = 0;
    if (in_num == 0) {
        req->enUnTagFlg = 1;
    } else if (in_num == 1) {
        req->flow_para1 = in_cvid;
    } else {
        req->enFlowType = 5;
        req->flow_para1 = in_cvid;
        req->flow_para2 = in_svid;
    }
}

/* TLS flow of a derived service on the entry's tunnel: the request by the
 * inner tags, the rule from the inner to the outer tags. */
int32_t switch_qinq_make_tls_flow(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                  const vlan_transparent *entry, const switch_service_vlan_info *info,
                                  const switch_vlan_xlate_profile *service, const char *caller, uint16_t *flowid) {
    const uint16_t in_cvid = info->in_cvlan.vid;
    const uint16_t in_svid = info->in_svlan.vid;
    switch_qinq_flow_setup setup;
    switch_qinq_setup_from_service(&setup, volt, pon_port, onu, phy, entry, info, service, caller);
    switch_qinq_tls_request(&setup.request, info->in_num, in_cvid, in_svid);
    setup.rule.enTagRmRule = info->in_num;
    setup.rule.enTagAddRule = info->out_num;
    setup.rule.in_cvid = in_cvid;
    setup.rule.in_svid = in_svid;
    setup.rule.out_cvid = info->out_cvlan.vid;
    setup.rule.out_svid = info->out_svlan.vid;
    setup.attach = (info->out_num == 1 || info->out_num == 2) ? 1u : 0u;
    setup.outer_vid = info->out_num == 2 ? info->out_svlan.vid : info->out_cvlan.vid;
    return switch_qinq_setup_flow(&setup, flowid);
}

/* Records a new TLS flow in the entry's slot (no flow field) and marks the entry's TLS in use. */
void switch_qinq_record_tls_slot(vlan_transparent *entry, uint32_t slot, uint16_t flowid,
                                 const switch_service_vlan_info *info) {
    switch_tls_slot &s = entry->tls_slot[slot];
    memset(&s, 0, sizeof(s));
    s.used = 1;
    s.flowid = flowid;
    s.tunnel_id = entry->tunnel_id;
    s.in_num = static_cast<uint8_t>(info->in_num);
    s.out_num = static_cast<uint8_t>(info->out_num);
    s.in_cvid = info->in_cvlan.vid;
    s.in_svid = info->in_svlan.vid;
    s.out_cvid = info->out_cvlan.vid;
    s.out_svid = info->out_svlan.vid;
    entry->tls_used = 1;
}

/* Range flow of a derived service, recorded in a range slot with cmd_bit. */
int32_t switch_qinq_add_range_flow(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                   vlan_transparent *entry, const switch_service_vlan_info *info,
                                   const switch_vlan_xlate_profile *service, uint16_t vlanid_min, uint16_t vlanid_max,
                                   uint8_t cmd_bit, const char *caller) {
    if (!switch_check_vlanrange_overlap(vlanid_min, vlanid_max, entry)) {
        SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] vlan range overlap or full\n", caller, __LINE__);
        return SWITCH_OK;
    }
    const int32_t slot = switch_qinq_free_range_slot(entry);
    if (slot < 0)
        return SWITCH_OK;
    switch_qinq_flow_setup setup;
    switch_qinq_setup_from_service(&setup, volt, pon_port, onu, phy, entry, info, service, caller);
    setup.request.enFlowType = 0;
    setup.request.range_flag = 1;
    setup.request.flow_para1 = vlanid_min;
    setup.request.flow_para2 = vlanid_max;
    setup.rule.enTagRmRule = 0;
    setup.rule.enTagAddRule = 1;
    setup.rule.out_cvid = info->out_svlan.vid;
    setup.attach = 1;
    setup.outer_vid = info->out_svlan.vid;
    uint16_t flowid = SWITCH_QINQ_NO_FLOW;
    const int32_t rv = switch_qinq_setup_flow(&setup, &flowid);
    if (flowid == SWITCH_QINQ_NO_FLOW)
        return rv;
    switch_vlanrange_slot &s = entry->range_slot[slot];
    memset(&s, 0, sizeof(s));
    s.used = 1;
    s.flowid = flowid;
    s.tunnel_id = entry->tunnel_id;
    s.vlanid_min = vlanid_min;
    s.vlanid_max = vlanid_max;
    s.out_svid = info->out_svlan.vid;
    s.out_cvid = info->out_cvlan.vid; /* as a restore of the port's range service records it */
    entry->cmd = static_cast<uint8_t>(entry->cmd | cmd_bit);
    return rv;
}

/* The result of one service of a restore: a flow that was made goes on to
 * the next service (its failure kept in *result, the first one), one that
 * could not be made stops the restore with its failure. */
bool switch_qinq_restore_stops(uint16_t ret, bool made, uint16_t *result) {
    if (ret == 0)
        return false;
    if (!made) {
        *result = ret;
        return true;
    }
    if (*result == 0)
        *result = ret;
    return false;
}

/* Brings one range service of the PON port back onto the entry. */
/* stack_in_cvid: a service stacking an S-VLAN on any C-VLAN gives its
 * S-VLAN as the rule's inner C-VLAN (the TLS removal's restore). */
int32_t switch_qinq_restore_port_range(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                       vlan_transparent *entry, const switch_port_service_entry *svc,
                                       uint32_t stack_in_cvid, bool *made, const char *caller) {
    switch_qinq_flow_setup setup{};
    setup.volt = volt;
    setup.pon_port = pon_port;
    setup.onu = onu;
    setup.phy_port = phy;
    setup.tunnel = entry->tunnel_id;
    setup.caller = caller;
    setup.request.ulOnuID = static_cast<uint16_t>(onu);
    setup.request.enFlowType = 0;
    setup.request.range_flag = 1;
    setup.request.flow_para1 = svc->in_vlanid_min;
    setup.request.flow_para2 = svc->in_vlanid_max;
    setup.rule.enTagRmRule = 0;
    setup.rule.enTagAddRule = 1;
    setup.rule.out_cvid = svc->out_svlan.vid;
    if (stack_in_cvid && svc->inVlanNum == 1 && svc->outVlanNum == 2 && svc->in_cvlan.vid >= SWITCH_VLAN_NONE)
        setup.rule.in_cvid = svc->in_svlan.vid;
    setup.attach = (svc->outVlanNum == 1 || svc->outVlanNum == 2) ? 1u : 0u;
    setup.outer_vid = svc->outVlanNum == 2 ? svc->out_svlan.vid : svc->out_cvlan.vid;
    /* The port service's rate limits, as when it was added. */
    const switch_port_service_rate &rates = switch_port_service_rates(pon_port, *svc);
    setup.up_rate = &rates.up_rate;
    setup.dn_rate = &rates.dn_rate;
    setup.set_tags = 1;
    setup.in_svlan = svc->in_svlan;
    setup.in_cvlan = svc->in_cvlan;
    setup.out_svlan = svc->out_svlan;
    setup.out_cvlan = svc->out_cvlan;
    *made = false;
    const int32_t slot = switch_qinq_free_range_slot(entry);
    if (slot < 0)
        return SWITCH_OK;
    uint16_t flowid = SWITCH_QINQ_NO_FLOW;
    const int32_t rv = switch_qinq_setup_flow(&setup, &flowid);
    *made = switch_qinq_flow_made(flowid);
    if (flowid == SWITCH_QINQ_NO_FLOW)
        return rv;
    switch_vlanrange_slot &s = entry->range_slot[slot];
    memset(&s, 0, sizeof(s));
    s.used = 1;
    s.flowid = flowid;
    s.tunnel_id = entry->tunnel_id;
    s.vlanid_min = svc->in_vlanid_min;
    s.vlanid_max = svc->in_vlanid_max;
    s.out_svid = svc->out_svlan.vid;
    s.out_cvid = svc->out_cvlan.vid;
    /* As the port's range services leave a tunnel they are added to: the
     * range slots are counted and walked by cmd bit 3, tls_used speaks of
     * the TLS slots only. */
    entry->cmd = static_cast<uint8_t>(entry->cmd | SWITCH_TRANSPARENT_CMD_PON_RANGE);
    return rv;
}

/* Brings one non-range service of the PON port back onto the entry as a TLS flow. */
int32_t switch_qinq_restore_port_tls(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                     vlan_transparent *entry, const switch_port_service_entry *svc, uint32_t slot,
                                     bool *made, const char *caller) {
    switch_qinq_flow_setup setup{};
    setup.volt = volt;
    setup.pon_port = pon_port;
    setup.onu = onu;
    setup.phy_port = phy;
    setup.tunnel = entry->tunnel_id;
    setup.caller = caller;
    setup.request.ulOnuID = static_cast<uint16_t>(onu);
    setup.request.enFlowType = 0;
    if (svc->inVlanNum == 0)
        setup.request.enUnTagFlg = 1;
    else if (svc->inVlanNum == 1)
        setup.request.flow_para1 = svc->in_cvlan.vid;
    setup.rule.enTagRmRule = svc->inVlanNum;
    setup.rule.enTagAddRule = svc->outVlanNum;
    setup.rule.in_cvid = svc->in_cvlan.vid;
    setup.rule.in_svid = svc->in_svlan.vid;
    setup.rule.out_cvid = svc->out_cvlan.vid;
    setup.rule.out_svid = svc->out_svlan.vid;
    if (svc->inVlanNum == 1 && svc->outVlanNum == 2 && svc->in_cvlan.vid >= SWITCH_VLAN_NONE) {
        setup.rule.enTagRmRule = 0;
        setup.rule.enTagAddRule = 1;
        setup.rule.in_cvid = svc->in_svlan.vid;
    }
    setup.attach = (svc->outVlanNum == 1 || svc->outVlanNum == 2) ? 1u : 0u;
    setup.outer_vid = svc->outVlanNum == 2 ? svc->out_svlan.vid : svc->out_cvlan.vid;
    /* The port service's rate limits, as when it was added. */
    const switch_port_service_rate &rates = switch_port_service_rates(pon_port, *svc);
    setup.up_rate = &rates.up_rate;
    setup.dn_rate = &rates.dn_rate;
    setup.set_tags = 1;
    setup.in_svlan = svc->in_svlan;
    setup.in_cvlan = svc->in_cvlan;
    setup.out_svlan = svc->out_svlan;
    setup.out_cvlan = svc->out_cvlan;
    uint16_t flowid = SWITCH_QINQ_NO_FLOW;
    const int32_t rv = switch_qinq_setup_flow(&setup, &flowid);
    *made = switch_qinq_flow_made(flowid);
    if (flowid == SWITCH_QINQ_NO_FLOW)
        return rv;
    switch_tls_slot &s = entry->tls_slot[slot];
    memset(&s, 0, sizeof(s));
    s.used = 1;
    s.flowid = flowid;
    s.tunnel_id = entry->tunnel_id;
    s.in_num = svc->inVlanNum;
    s.out_num = svc->outVlanNum;
    s.in_cvid = svc->in_cvlan.vid;
    s.in_svid = svc->in_svlan.vid;
    s.out_cvid = svc->out_cvlan.vid;
    s.out_svid = svc->out_svlan.vid;
    entry->cmd = static_cast<uint8_t>(entry->cmd | SWITCH_TRANSPARENT_CMD_PON_TLS);
    entry->tls_used = 1;
    return rv;
}

/* Removes the PON-level flows of an entry before an ONU service takes it;
 * 0, or the first removal failure in 16 bits (the ONU service goes on). */
uint16_t switch_qinq_drop_pon_flows(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry) {
    uint16_t result = 0;
    if (entry->cmd & SWITCH_TRANSPARENT_CMD_PON_TLS)
        result = static_cast<uint16_t>(switch_del_tls_pon_qinq(volt, pon_port, onu, entry));
    if (entry->cmd & SWITCH_TRANSPARENT_CMD_PON_RANGE) {
        const uint16_t rv = static_cast<uint16_t>(switch_del_vlanrange_pon_qinq(volt, pon_port, onu, entry));
        if (result == 0)
            result = rv;
    }
    return result;
}

/* ------------------------------------------------------ VLAN range */

int32_t switch_add_vlanrange_onu_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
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
    const uint16_t dropped = switch_qinq_drop_pon_flows(volt, pon_port, onu, entry);
    if (!switch_qinq_tunnel_in_profile(service, entry->tunnel_id))
        return dropped;
    ret = static_cast<uint16_t>(switch_qinq_add_range_flow(volt, pon_port, onu, phy, entry, &info, service,
                                                           vlanid_min, vlanid_max, SWITCH_TRANSPARENT_CMD_ONU_RANGE,
                                                           __func__));
    return ret != 0 ? ret : dropped;
}

int32_t switch_del_vlanrange_onu_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                      uint32_t restore) {
    if (switch_qinq_check_input(volt, pon_port, onu, entry, entry, __func__, __LINE__) != SWITCH_OK)
        return SWITCH_E_PARAM;
    uint16_t phy = 0;
    uint16_t ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, __func__, __LINE__));
    if (ret != 0)
        return ret;
    ret = static_cast<uint16_t>(switch_qinq_del_range_slots(volt, phy, onu, entry, __func__));
    if (ret != 0)
        return ret;
    entry->cmd = static_cast<uint8_t>(entry->cmd & ~SWITCH_TRANSPARENT_CMD_ONU_RANGE);
    if (restore != SWITCH_QINQ_RESTORE_RANGE)
        return SWITCH_OK;

    uint16_t result = 0;
    const switch_port_resource &port = g_switch_port_resource[pon_port - 1u];
    for (uint32_t i = 0; i < SWITCH_PORT_SERVICE_NUM; i++) {
        const switch_port_service_entry &svc = port.service[i];
        if (!svc.used || !svc.vlanrange)
            continue;
        ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, __func__, __LINE__));
        if (ret != 0)
            return ret;
        if (!switch_check_vlanrange_overlap(svc.in_vlanid_min, svc.in_vlanid_max, entry)) {
            SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] vlan range overlap or full\n", __func__, __LINE__);
            continue;
        }
        if (switch_qinq_free_range_slot(entry) < 0)
            return result;
        bool made = false;
        ret = static_cast<uint16_t>(
            switch_qinq_restore_port_range(volt, pon_port, onu, phy, entry, &svc, 0, &made, __func__));
        if (switch_qinq_restore_stops(ret, made, &result))
            return result;
    }
    return result;
}

/* ------------------------------------------------------------ TLS */

int32_t switch_add_tls_onu_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                const switch_vlan_xlate_profile *service) {
    if (switch_qinq_check_input(volt, pon_port, onu, entry, service, __func__, __LINE__) != SWITCH_OK)
        return SWITCH_E_PARAM;
    switch_service_vlan_info info{};
    if (switch_qinq_derive(service, &info, __func__, __LINE__) != SWITCH_OK)
        return SWITCH_E_FAIL;
    uint16_t phy = 0;
    uint16_t ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, __func__, __LINE__));
    if (ret != 0)
        return ret;
    /* From here ret holds the removal's failure, returned once the service is built. */
    ret = switch_qinq_drop_pon_flows(volt, pon_port, onu, entry);

    const uint16_t in_cvid = info.in_cvlan.vid;
    const uint16_t in_svid = info.in_svlan.vid;
    const switch_onu_transparent_table *table = switch_qinq_onu_table(pon_port, onu);
    bool match = false;
    for (uint32_t e = 0, end = switch_onu_entry_end(*table); e < end && !match; e++) {
        const vlan_transparent &other = table->entry[e];
        if (other.used && other.tunnel_id == entry->tunnel_id &&
            switch_qinq_tags_match(info.in_num, in_cvid, in_svid, other.in_vlan_num, other.in_cvlan.vid,
                                   other.in_svlan.vid))
            match = true;
    }
    if (!match)
        match = switch_qinq_tls_slot_match(table, entry->tunnel_id, info.in_num, in_cvid, in_svid) != 0;
    if (match) {
        SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d], vlan service match, tunnel_id = %d.\n", __func__, __LINE__,
                     entry->tunnel_id);
        return ret;
    }
    if (!switch_qinq_tunnel_in_profile(service, entry->tunnel_id))
        return ret;
    const int32_t slot = switch_qinq_free_tls_slot(entry);
    if (slot < 0) {
        SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] TLS extend flows exceed the size\r\n", __func__, __LINE__);
        return ret;
    }

    uint16_t flowid = SWITCH_QINQ_NO_FLOW;
    const uint16_t made = static_cast<uint16_t>(
        switch_qinq_make_tls_flow(volt, pon_port, onu, phy, entry, &info, service, __func__, &flowid));
    if (flowid == SWITCH_QINQ_NO_FLOW)
        return made;

    entry->cmd = static_cast<uint8_t>(entry->cmd | SWITCH_TRANSPARENT_CMD_ONU_SERVICE);
    switch_qinq_record_tls_slot(entry, static_cast<uint32_t>(slot), flowid, &info);
    return made != 0 ? made : ret;
}

int32_t switch_del_tls_onu_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                uint32_t restore) {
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
    entry->cmd = static_cast<uint8_t>(entry->cmd & ~SWITCH_TRANSPARENT_CMD_ONU_SERVICE);
    if (restore != SWITCH_QINQ_RESTORE_TLS && restore != SWITCH_QINQ_RESTORE_RANGE &&
        restore != SWITCH_QINQ_RESTORE_ALL)
        return SWITCH_OK;

    uint16_t result = 0;
    const switch_port_resource &port = g_switch_port_resource[pon_port - 1u];
    for (uint32_t i = 0; i < SWITCH_PORT_SERVICE_NUM; i++) {
        const switch_port_service_entry &svc = port.service[i];
        if (!svc.used)
            continue;
        /* This service, as a TLS flow or as a range flow. */
        const bool tls = restore == SWITCH_QINQ_RESTORE_TLS || (restore == SWITCH_QINQ_RESTORE_ALL && !svc.vlanrange);
        if (tls) {
            /* What the port services give an untagged tunnel as TLS flows:
             * untagged traffic, or one given C-VLAN.  (An S-VLAN on any
             * C-VLAN is carried by the entry's own flow, other services
             * have nothing to match on an untagged tunnel.) */
            if (svc.vlanrange)
                continue;
            if (svc.inVlanNum != 0 && !(svc.inVlanNum == 1 && switch_check_vlan_valid(svc.in_cvlan.vid)))
                continue;
            /* A service whose traffic a TLS flow on the tunnel carries
             * already adds nothing, as when the port service was added. */
            if (switch_qinq_tls_slot_match(switch_qinq_onu_table(pon_port, onu), entry->tunnel_id, svc.inVlanNum,
                                           svc.in_cvlan.vid, svc.in_svlan.vid))
                continue;
        } else {
            if (!svc.vlanrange)
                continue;
            if (!switch_check_vlanrange_overlap(svc.in_vlanid_min, svc.in_vlanid_max, entry)) {
                SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] vlan range overlap or full\n", __func__, __LINE__);
                continue;
            }
        }
        ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, __func__, __LINE__));
        if (ret != 0)
            return ret;
        /* The slot is found before the flow is made, so that no flow is
         * left in the processor without a slot to remove it by. */
        bool made = false;
        if (!tls) {
            if (switch_qinq_free_range_slot(entry) < 0)
                return result;
            ret = static_cast<uint16_t>(switch_qinq_restore_port_range(
                volt, pon_port, onu, phy, entry, &svc, restore == SWITCH_QINQ_RESTORE_RANGE ? 1u : 0u, &made,
                __func__));
        } else {
            const int32_t slot = switch_qinq_free_tls_slot(entry);
            if (slot < 0) {
                SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] TLS extend flows exceed the size\r\n", __func__, __LINE__);
                return result;
            }
            ret = static_cast<uint16_t>(switch_qinq_restore_port_tls(volt, pon_port, onu, phy, entry, &svc,
                                                                     static_cast<uint32_t>(slot), &made, __func__));
        }
        if (switch_qinq_restore_stops(ret, made, &result))
            return result;
    }
    return result;
}

/* ------------------------------------------- recovery and flow fields */

/*
 * Re-creates the flow of every used TLS slot of an entry whose flows were
 * taken down.  flow_field selects the flow-field form (match by Ethernet
 * type or any tag, priorities and TPIDs from the entry) over the recovery
 * form (untagged, no priorities).  A slot whose flow is still there is left
 * alone: a new id would lose the only record of the old flow.
 */
int32_t switch_qinq_rebuild_tls_slots(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                      vlan_transparent *entry, const switch_onu_vlan_resource *record,
                                      uint32_t flow_field, const char *caller) {
    int32_t result = SWITCH_OK;
    for (uint32_t i = 0; i < SWITCH_TLS_SLOT_NUM; i++) {
        switch_tls_slot &s = entry->tls_slot[i];
        if (!s.used)
            continue;
        if (s.flowid != SWITCH_QINQ_NO_FLOW && switch_vro_flowid_is_used(s.flowid)) {
            SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] flowid = %d, tunnel_id = %d still in use\r\n", caller,
                         __LINE__, s.flowid, s.tunnel_id);
            continue;
        }
        switch_qinq_flow_setup setup{};
        setup.volt = volt;
        setup.pon_port = pon_port;
        setup.onu = onu;
        setup.phy_port = phy;
        setup.tunnel = s.tunnel_id;
        setup.caller = caller;
        setup.request.ulOnuID = static_cast<uint16_t>(onu);
        if (flow_field) {
            if (s.flow_field.flow_field_flag == SWITCH_FLOW_FIELD_ETH_TYPE) {
                setup.request.enFlowType = 1;
                setup.request.flow_para1 = s.flow_field.eth_type;
            }
            setup.set_tags = 1;
            setup.in_svlan = entry->in_svlan;
            setup.in_cvlan = entry->in_cvlan;
            setup.out_svlan = entry->out_svlan;
            setup.out_cvlan = entry->out_cvlan;
        } else {
            setup.request.enUnTagFlg = 1;
        }
        setup.rule.enTagRmRule = s.in_num;
        setup.rule.enTagAddRule = s.out_num;
        setup.rule.in_cvid = s.in_cvid;
        setup.rule.in_svid = s.in_svid;
        setup.rule.out_cvid = s.out_cvid;
        setup.rule.out_svid = s.out_svid;
        setup.up_rate = &record->up_rate;
        setup.dn_rate = &record->dn_rate;
        setup.attach = (entry->out_vlan_num == 1 || entry->out_vlan_num == 2) ? 1u : 0u;
        setup.outer_vid = entry->out_vlan_num == 2 ? s.out_svid : s.out_cvid;
        uint16_t flowid = SWITCH_QINQ_NO_FLOW;
        const int32_t rv = switch_qinq_setup_flow(&setup, &flowid);
        if (flowid != SWITCH_QINQ_NO_FLOW)
            s.flowid = flowid;
        if (rv != SWITCH_OK) {
            result = rv;
            if (!switch_qinq_flow_made(flowid))
                return rv;
        }
    }
    return result;
}

int32_t switch_recover_tls_onu_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                    const switch_onu_vlan_resource *record) {
    if (switch_qinq_check_input(volt, pon_port, onu, entry, record, __func__, __LINE__) != SWITCH_OK)
        return SWITCH_E_PARAM;
    uint16_t phy = 0;
    uint16_t ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, __func__, __LINE__));
    if (ret != 0)
        return ret;
    if (entry->cmd != 0) {
        switch_console("[%s %d], onu qinq already matched !\n", __func__, __LINE__);
        return SWITCH_OK;
    }
    ret = static_cast<uint16_t>(switch_qinq_rebuild_tls_slots(volt, pon_port, onu, phy, entry, record, 0, __func__));
    return ret;
}

int32_t switch_add_flow_field_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry) {
    if (switch_qinq_check_input(volt, pon_port, onu, entry, entry, __func__, __LINE__) != SWITCH_OK)
        return SWITCH_E_PARAM;
    uint16_t phy = 0;
    uint16_t ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, __func__, __LINE__));
    if (ret != 0)
        return ret;
    if (entry->cmd != 0) {
        switch_console("[%s %d], onu qinq already matched !\n", __func__, __LINE__);
        return SWITCH_OK;
    }
    const switch_onu_vlan_resource *record = &g_switch_onu_vlan_resource[pon_port - 1u][onu - 1u];
    ret = static_cast<uint16_t>(switch_qinq_rebuild_tls_slots(volt, pon_port, onu, phy, entry, record, 1, __func__));
    return ret;
}

int32_t switch_del_flow_field_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry) {
    if (switch_qinq_check_input(volt, pon_port, onu, entry, entry, __func__, __LINE__) != SWITCH_OK)
        return SWITCH_E_PARAM;
    uint16_t phy = 0;
    uint16_t ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, __func__, __LINE__));
    if (ret != 0)
        return ret;
    if (entry->cmd == 0) {
        switch_console("[%s %d], onu qinq already deleted !\n", __func__, __LINE__);
        return SWITCH_OK;
    }
    for (uint32_t i = 0; i < SWITCH_TLS_SLOT_NUM; i++) {
        switch_tls_slot &s = entry->tls_slot[i];
        if (!s.used || s.flowid == SWITCH_QINQ_NO_FLOW)
            continue;
        vlan_flow_info req{};
        req.ulOnuID = static_cast<uint16_t>(onu);
        req.flowid = s.flowid;
        if (entry->in_vlan_num == 0) {
            req.enFlowType = 1;
            req.flow_para1 = s.flow_field.eth_type;
        }
        bool gone = false;
        ret = static_cast<uint16_t>(switch_qinq_del_extension_flow(phy, s.tunnel_id, &req, &gone, __func__));
        /* The slot stays for the recovery; once the flow is gone its id is no
         * longer ours. */
        if (gone)
            s.flowid = SWITCH_QINQ_NO_FLOW;
        if (ret != 0)
            return ret;
    }
    return SWITCH_OK;
}

} /* extern "C" */
