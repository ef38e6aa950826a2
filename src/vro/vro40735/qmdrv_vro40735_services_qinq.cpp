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

namespace {

/* A port service that stacks an S-VLAN on any single-tagged traffic. */
bool stacks_on_any(const SwitchQinqService &svc) {
    return svc.in_num == 1u && svc.out_num == 2u && svc.tags.in_cvlan.vid >= SWITCH_VLAN_NONE;
}

/* tls_used of an entry after a removal: 1 while a TLS slot is left. */
void note_tls_left(vlan_transparent &entry) {
    entry.tls_used = 0;
    for (const switch_tls_slot &s : entry.tls_slot)
        if (s.used)
            entry.tls_used = 1;
}

/*
 * Brings the PON port's services back onto an entry whose ONU-level flows
 * went: restore TLS, the services an untagged tunnel carries as TLS flows;
 * restore RANGE, its range services (stack_in_cvid as the range restore
 * takes it).  The first failure is returned once every service was tried,
 * except that a flow which cannot be made stops the restore.
 */
uint16_t restore_port_services(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent &entry,
                               uint32_t restore, uint32_t stack_in_cvid, switch_site at) {
    uint16_t result = 0;
    const switch_port_resource &port = g_switch_port_resource[pon_port - 1u];
    for (const switch_port_service_entry &svc : port.service) {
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
            if (switch_qinq_tls_slot_match(switch_qinq_onu_table(pon_port, onu), entry.tunnel_id, svc.inVlanNum,
                                           svc.in_cvlan.vid, svc.in_svlan.vid))
                continue;
        } else {
            if (!svc.vlanrange)
                continue;
            if (!switch_check_vlanrange_overlap(svc.in_vlanid_min, svc.in_vlanid_max, &entry)) {
                SWITCH_SAY_AT(at, SWITCH_DEBUG_VLAN, "[%s %d] vlan range overlap or full\n");
                continue;
            }
        }
        uint16_t phy = 0;
        uint16_t ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, at));
        if (ret != 0)
            return ret;
        /* The slot is found before the flow is made, so that no flow is
         * left in the processor without a slot to remove it by. */
        bool made = false;
        if (!tls) {
            if (switch_qinq_free_range_slot(&entry) < 0)
                return result;
            /* Restored with the port's TLS services, a range service stacks
             * as when it was added to the port. */
            const uint32_t stack = restore == SWITCH_QINQ_RESTORE_ALL ? 0u : stack_in_cvid;
            ret = static_cast<uint16_t>(
                switch_qinq_restore_port_range(volt, pon_port, onu, phy, &entry, &svc, stack, &made, at.func));
        } else {
            const int32_t slot = switch_qinq_free_tls_slot(&entry);
            if (slot < 0)
                SWITCH_REFUSE_AT(at, result, SWITCH_DEBUG_VLAN, "[%s %d] TLS extend flows exceed the size\r\n");
            ret = static_cast<uint16_t>(switch_qinq_restore_port_tls(volt, pon_port, onu, phy, &entry, &svc,
                                                                     static_cast<uint32_t>(slot), &made, at.func));
        }
        if (switch_qinq_restore_stops(ret, made, &result))
            return result;
    }
    return result;
}

/* Takes the flow of every used slot down (one a flow-field removal took
 * down already has none), each with the request request() completes, and
 * clears the slots whose flow is gone.  0, or the first failure: the slots
 * after it are left. */
template <typename Slot, size_t N, typename Request>
int32_t del_slot_flows(Slot (&slots)[N], uint32_t phy_port, uint32_t onu, const char *caller, Request request) {
    for (Slot &s : slots) {
        if (!s.used)
            continue;
        bool gone = true;
        int32_t rv = SWITCH_OK;
        if (s.flowid != SWITCH_QINQ_NO_FLOW) {
            vlan_flow_info req{};
            req.ulOnuID = static_cast<uint16_t>(onu);
            req.flowid = s.flowid;
            request(s, req);
            rv = switch_qinq_del_extension_flow(phy_port, s.tunnel_id, &req, &gone, caller);
        }
        if (gone)
            memset(&s, 0, sizeof(s));
        if (rv != SWITCH_OK)
            return rv;
    }
    return SWITCH_OK;
}

/* The start of recovery and of the flow-field variants: the input checked,
 * the port converted, and the entry's cmd as each wants it (want_cmd: set,
 * else clear).  False when the builder ends there, with *result. */
bool field_start(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry, const void *required,
                 bool want_cmd, switch_site at, uint16_t *phy, int32_t *result) {
    if (switch_qinq_check_input(volt, pon_port, onu, entry, required, at) != SWITCH_OK) {
        *result = SWITCH_E_PARAM;
        return false;
    }
    *result = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, phy, at));
    if (*result != 0)
        return false;
    if (want_cmd && entry->cmd == 0) {
        SWITCH_SAY_AT(at, SWITCH_ALWAYS, "[%s %d], onu qinq already deleted !\n");
        return false;
    }
    if (!want_cmd && entry->cmd != 0) {
        SWITCH_SAY_AT(at, SWITCH_ALWAYS, "[%s %d], onu qinq already matched !\n");
        return false;
    }
    return true;
}

/* A set-up of the C form on a tunnel, priorities and TPIDs from its tags. */
void fill_c_setup(switch_qinq_flow_setup *setup, uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                  uint16_t tunnel, const char *caller) {
    memset(setup, 0, sizeof(*setup));
    setup->volt = volt;
    setup->pon_port = pon_port;
    setup->onu = onu;
    setup->phy_port = phy;
    setup->tunnel = tunnel;
    setup->request.ulOnuID = static_cast<uint16_t>(onu);
    setup->set_tags = 1;
    setup->caller = caller;
}

/* Recovery and the flow-field add: the TLS slots of an entry whose cmd is
 * clear are made again (switch_qinq_rebuild_tls_slots), required being the
 * pointer the input check asks for. */
int32_t rebuild_entry(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry, const void *required,
                      const switch_onu_vlan_resource *record, uint32_t flow_field, switch_site at) {
    uint16_t phy = 0;
    int32_t result = SWITCH_OK;
    if (!field_start(volt, pon_port, onu, entry, required, false, at, &phy, &result))
        return result;
    return static_cast<uint16_t>(
        switch_qinq_rebuild_tls_slots(volt, pon_port, onu, phy, entry, record, flow_field, at.func));
}

} // namespace

/* ------------------------------------------------------ shared pieces */

SwitchExtensionFlow switch_extension_flow_on(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                             uint16_t tunnel, switch_site at) {
    SwitchExtensionFlow flow;
    flow.volt = volt;
    flow.pon_port = pon_port;
    flow.onu = onu;
    flow.phy_port = phy;
    flow.tunnel = tunnel;
    flow.request.ulOnuID = static_cast<uint16_t>(onu);
    flow.at = at;
    return flow;
}

int32_t switch_make_extension_flow(SwitchExtensionFlow &flow, uint16_t *flowid) {
    bool left = false;
    const int32_t rv =
        switch_create_flow(flow.phy_port, flow.tunnel, flow.request, false, flow.short_fail_line, flow.at, &left);
    if (rv != SWITCH_OK) {
        if (left)
            *flowid = flow.request.flowid;
        return rv;
    }
    *flowid = flow.request.flowid;
    return switch_program_flow(flow.volt, flow.pon_port, flow.onu, flow.request.flowid, flow.settings);
}

SwitchQinqService switch_qinq_service_of(const switch_service_vlan_info &info,
                                         const switch_vlan_xlate_profile *service) {
    return SwitchQinqService{info.in_num, info.out_num, switch_flow_tags_of(info),
                             service != nullptr ? &service->up_rate : nullptr,
                             service != nullptr ? &service->dn_rate : nullptr};
}

SwitchQinqService switch_qinq_service_of(uint32_t pon_port, const switch_port_service_entry &svc) {
    const switch_port_service_rate &rates = switch_port_service_rates(pon_port, svc);
    return SwitchQinqService{svc.inVlanNum, svc.outVlanNum, switch_flow_tags_of(svc), &rates.up_rate, &rates.dn_rate};
}

SwitchQinqService switch_qinq_service_of(const switch_pon_qinq_record &record, const switch_port_service_rate *rates) {
    return SwitchQinqService{record.in_num, record.out_num, switch_flow_tags_of(record),
                             rates != nullptr ? &rates->up_rate : nullptr,
                             rates != nullptr ? &rates->dn_rate : nullptr};
}

void switch_qinq_tls_settings(SwitchFlowSettings &settings, const SwitchQinqService &svc) {
    const SwitchFlowTags &t = svc.tags;
    vlan_oper_rule &rule = settings.rule;
    rule.enTagRmRule = svc.in_num;
    rule.enTagAddRule = svc.out_num;
    rule.in_cvid = t.in_cvlan.vid;
    rule.in_svid = t.in_svlan.vid;
    rule.out_cvid = t.out_cvlan.vid;
    rule.out_svid = t.out_svlan.vid;
    settings.join_vid = switch_outer_vlan(svc.out_num, t.out_cvlan.vid, t.out_svlan.vid);
    settings.up_rate = svc.up_rate;
    settings.dn_rate = svc.dn_rate;
    settings.tags = t;
}

void switch_qinq_port_tls_request(vlan_flow_info *req, uint32_t in_num, uint16_t in_cvid) {
    req->enFlowType = NPD_FLOW_TYPE_VLAN;
    if (in_num == 0)
        req->enUnTagFlg = NPD_UNTAG_UNTAGGED;
    else if (in_num == 1)
        req->flow_para1 = in_cvid;
}

void switch_qinq_record_tls(vlan_transparent &entry, uint32_t slot, uint16_t flowid, const SwitchQinqService &svc) {
    switch_tls_slot &s = entry.tls_slot[slot];
    memset(&s, 0, sizeof(s));
    s.used = 1;
    s.flowid = flowid;
    s.tunnel_id = entry.tunnel_id;
    s.in_num = static_cast<uint8_t>(svc.in_num);
    s.out_num = static_cast<uint8_t>(svc.out_num);
    s.in_cvid = svc.tags.in_cvlan.vid;
    s.in_svid = svc.tags.in_svlan.vid;
    s.out_cvid = svc.tags.out_cvlan.vid;
    s.out_svid = svc.tags.out_svlan.vid;
    entry.tls_used = 1;
}

int32_t switch_qinq_range_flow(SwitchExtensionFlow &flow, vlan_transparent &entry, uint16_t min, uint16_t max,
                               uint16_t out_svid, uint16_t out_cvid, uint8_t cmd_bit, bool *made) {
    *made = false;
    const int32_t slot = switch_qinq_free_range_slot(&entry);
    if (slot < 0)
        return SWITCH_OK;
    flow.request.enFlowType = NPD_FLOW_TYPE_VLAN;
    flow.request.range_flag = 1;
    flow.request.flow_para1 = min;
    flow.request.flow_para2 = max;
    flow.settings.rule.enTagRmRule = 0;
    flow.settings.rule.enTagAddRule = 1;
    flow.settings.rule.out_cvid = out_svid;
    uint16_t flowid = SWITCH_QINQ_NO_FLOW;
    const int32_t rv = switch_make_extension_flow(flow, &flowid);
    *made = switch_qinq_flow_made(flowid);
    if (flowid == SWITCH_QINQ_NO_FLOW)
        return rv;
    switch_vlanrange_slot &s = entry.range_slot[slot];
    memset(&s, 0, sizeof(s));
    s.used = 1;
    s.flowid = flowid;
    s.tunnel_id = entry.tunnel_id;
    s.vlanid_min = min;
    s.vlanid_max = max;
    s.out_svid = out_svid;
    s.out_cvid = out_cvid;
    entry.cmd = static_cast<uint8_t>(entry.cmd | cmd_bit);
    return rv;
}

bool switch_qinq_range_start(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                             const switch_vlan_xlate_profile *service, switch_site at, SwitchQinqJob *job,
                             int32_t *result) {
    if (switch_qinq_check_input(volt, pon_port, onu, entry, service, at) != SWITCH_OK) {
        *result = SWITCH_E_PARAM;
        return false;
    }
    switch_service_vlan_info &info = job->info;
    if (switch_qinq_derive(service, &info, at) != SWITCH_OK) {
        *result = SWITCH_E_FAIL;
        return false;
    }
    SWITCH_SAY_AT(at, SWITCH_DEBUG_VLAN,
                  "[%s %d] in_cvid = %d, in_svid = %d, out_cvid = %d, out_svid = %d, in_num = %d, out_num = %d\r\n",
                  info.in_cvlan.vid, info.in_svlan.vid, info.out_cvlan.vid, info.out_svlan.vid, info.in_num,
                  info.out_num);
    const int32_t range = switch_check_vlanrange_service(service, &job->vlanid_min, &job->vlanid_max);
    if (info.in_num != 1 && !range) {
        SWITCH_SAY_AT(at, SWITCH_ALWAYS, "[%s %d], onu qinq is not vlan range !\n");
        *result = SWITCH_OK;
        return false;
    }
    *result = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &job->phy, at));
    return *result == 0;
}

int32_t switch_qinq_tls_flow(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy, vlan_transparent *entry,
                             const switch_service_vlan_info &info, const switch_vlan_xlate_profile *service,
                             uint8_t cmd_bit, switch_site at, int32_t *slot, uint16_t *flowid) {
    *slot = switch_qinq_free_tls_slot(entry);
    if (*slot < 0) {
        SWITCH_SAY_AT(at, SWITCH_DEBUG_VLAN, "[%s %d] TLS extend flows exceed the size\r\n");
        return SWITCH_OK;
    }
    const int32_t rv = switch_qinq_make_tls_flow(volt, pon_port, onu, phy, entry, &info, service, at.func, flowid);
    if (*flowid == SWITCH_QINQ_NO_FLOW)
        return rv;
    entry->cmd = static_cast<uint8_t>(entry->cmd | cmd_bit);
    switch_qinq_record_tls_slot(entry, static_cast<uint32_t>(*slot), *flowid, &info);
    return rv;
}

bool switch_qinq_tls_start(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                           const switch_vlan_xlate_profile *service, bool trace, switch_site at, SwitchQinqJob *job,
                           int32_t *result) {
    if (switch_qinq_check_input(volt, pon_port, onu, entry, service, at) != SWITCH_OK) {
        *result = SWITCH_E_PARAM;
        return false;
    }
    if (switch_qinq_derive(service, &job->info, at) != SWITCH_OK) {
        *result = SWITCH_E_FAIL;
        return false;
    }
    const switch_service_vlan_info &info = job->info;
    if (trace)
        SWITCH_SAY_AT(
            at, SWITCH_DEBUG_VLAN, "[%s %d] in_cvid=%d in_svid=%d out_cvid=%d out_svid=%d in_num=%d out_num=%d\r\n",
            info.in_cvlan.vid, info.in_svlan.vid, info.out_cvlan.vid, info.out_svlan.vid, info.in_num, info.out_num);
    *result = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &job->phy, at));
    return *result == 0;
}

int32_t switch_qinq_remove_slots(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry, bool range,
                                 uint8_t cmd_bit, switch_site at) {
    if (switch_qinq_check_input(volt, pon_port, onu, entry, entry, at) != SWITCH_OK)
        return SWITCH_E_PARAM;
    uint16_t phy = 0;
    uint16_t ret = static_cast<uint16_t>(switch_qinq_convert_port(pon_port, &phy, at));
    if (ret != 0)
        return ret;
    ret = static_cast<uint16_t>(range ? switch_qinq_del_range_slots(volt, phy, onu, entry, at.func)
                                      : switch_qinq_del_tls_slots(volt, phy, onu, entry, at.func));
    if (ret != 0)
        return ret;
    if (!range)
        entry->tls_used = 0;
    entry->cmd = static_cast<uint8_t>(entry->cmd & ~cmd_bit);
    return SWITCH_OK;
}

extern "C" {

switch_onu_transparent_table *switch_qinq_onu_table(uint32_t pon_port, uint32_t onu) {
    // Both numbers count from 1, so port 1 with ONU 1 maps to element [0][0]. Zero is refused
    // before the subtraction, because 0 - 1u would wrap to a huge index. Functions that have
    // passed switch_qinq_check_input can therefore index the per-port and per-ONU tables with the
    // number minus one.
    if (pon_port == 0 || pon_port > SWITCH_PON_PORT_NUM || onu == 0 || onu > SWITCH_ONU_NUM)
        return nullptr;
    return &g_switch_onu_vlan_transparent[pon_port - 1u][onu - 1u];
}

int32_t switch_qinq_check_input(uint32_t volt, uint32_t pon_port, uint32_t onu, const void *entry, const void *required,
                                const char *caller, int line) {
    if (volt >= SWITCH_VOLT_NUM || switch_qinq_onu_table(pon_port, onu) == nullptr || entry == nullptr ||
        required == nullptr) {
        SWITCH_SAY_AT((switch_site{caller, line}), SWITCH_DEBUG_ERROR, "[%s %d] Input error!\n");
        return SWITCH_E_PARAM;
    }
    return SWITCH_OK;
}

int32_t switch_qinq_convert_port(uint32_t pon_port, uint16_t *phy, const char *caller, int line) {
    if (g_func_logicport_to_physicalport == nullptr || g_func_logicport_to_physicalport(pon_port, phy) != 0) {
        SWITCH_SAY_AT((switch_site{caller, line}), SWITCH_ALWAYS, "[%s %d] port map failed\n");
        return SWITCH_E_PARAM;
    }
    return SWITCH_OK;
}

int32_t switch_qinq_derive(const switch_vlan_xlate_profile *service, switch_service_vlan_info *info, const char *caller,
                           int line) {
    const switch_service_derivation d = switch_convert_vlan_for_service(*service);
    *info = d.info;
    if (d.result != SWITCH_OK)
        SWITCH_REFUSE_AT((switch_site{caller, line}), SWITCH_E_FAIL, SWITCH_DEBUG_ERROR,
                         "%s%d, vlan operation not support \r\n");
    return SWITCH_OK;
}

int32_t switch_qinq_tunnel_in_profile(const switch_vlan_xlate_profile *service, uint32_t tunnel) {
    // The count is capped at the array size, so an oversized vlan_tunnel_num cannot carry the loop
    // past vlan_tunnel_id. A count of zero finds nothing, and the add functions then build no
    // flow.
    const uint32_t n = service->vlan_tunnel_num < SWITCH_TUNNEL_NUM ? service->vlan_tunnel_num : SWITCH_TUNNEL_NUM;
    for (uint32_t i = 0; i < n; i++)
        if (service->vlan_tunnel_id[i] == tunnel)
            return 1;
    return 0;
}

// Gives the lowest unused index, or -1 when the slots are full. Nothing is reserved: the slot is
// taken once the caller sets used, so the lock must be held from this search until the flow is
// recorded.
int32_t switch_qinq_free_range_slot(const vlan_transparent *entry) {
    for (uint32_t i = 0; i < SWITCH_VLANRANGE_SLOT_NUM; i++)
        if (!entry->range_slot[i].used)
            return static_cast<int32_t>(i);
    return -1;
}

// Same contract as the range search: the index is a suggestion until the caller fills the slot,
// and -1 means that no further TLS flow can be recorded on this entry.
int32_t switch_qinq_free_tls_slot(const vlan_transparent *entry) {
    for (uint32_t i = 0; i < SWITCH_TLS_SLOT_NUM; i++)
        if (!entry->tls_slot[i].used)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t switch_qinq_tags_match(uint32_t in_num, uint16_t in_cvid, uint16_t in_svid, uint32_t have_num, uint16_t have_c,
                               uint16_t have_s) {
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
        if (switch_qinq_tags_match(in_num, in_cvid, in_svid, entry.in_vlan_num, entry.in_cvlan.vid, entry.in_svlan.vid))
            return 1;
        for (const switch_tls_slot &s : entry.tls_slot) {
            if (!s.used || s.tunnel_id != tunnel)
                continue;
            if ((in_num == 0 && s.in_num == 0) ||
                switch_qinq_tags_match(in_num, in_cvid, in_svid, s.in_num, s.in_cvid, s.in_svid))
                return 1;
        }
    }
    return 0;
}

// Tells a usable flow from an id that was recorded merely so that its remains can be removed.
// Writing the slot depends on the id alone; this stricter test decides whether a restore or
// rebuild may go on after a failure.
bool switch_qinq_flow_made(uint16_t flowid) {
    return flowid != SWITCH_QINQ_NO_FLOW && !switch_vro_flowid_incomplete(flowid);
}

int32_t switch_qinq_del_extension_flow(uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *req, bool *gone,
                                       const char *caller) {
    const int32_t rv = switch_vro_remove_flow(phy_port, tunnel, req);
    *gone = !switch_vro_flowid_is_used(req->flowid);
    if (rv != SWITCH_OK)
        SWITCH_SAY_AT((switch_site{caller, __LINE__}), SWITCH_ALWAYS,
                      "[%s %d] del flow error:flowid:%d tunnel_id:%d, ret = %d !\n", req->flowid, tunnel, rv);
    return rv;
}

int32_t switch_qinq_del_range_slots(uint32_t, uint32_t phy_port, uint32_t onu, vlan_transparent *entry,
                                    const char *caller) {
    return del_slot_flows(entry->range_slot, phy_port, onu, caller,
                          [](const switch_vlanrange_slot &s, vlan_flow_info &req) {
                              req.range_flag = 1;
                              req.flow_para1 = s.vlanid_min;
                              req.flow_para2 = s.vlanid_max;
                          });
}

int32_t switch_qinq_del_tls_slots(uint32_t, uint32_t phy_port, uint32_t onu, vlan_transparent *entry,
                                  const char *caller) {
    const int32_t rv =
        del_slot_flows(entry->tls_slot, phy_port, onu, caller, [](const switch_tls_slot &s, vlan_flow_info &req) {
            if (s.in_num == 0)
                req.enUnTagFlg = NPD_UNTAG_UNTAGGED;
            else
                req.flow_para1 = s.in_num == 1 ? s.in_cvid : s.in_svid;
        });
    if (rv != SWITCH_OK)
        note_tls_left(*entry);
    return rv;
}

void switch_qinq_tls_request(vlan_flow_info *req, uint32_t in_num, uint16_t in_cvid, uint16_t in_svid) {
    req->enFlowType = NPD_FLOW_TYPE_VLAN;
    if (in_num == 0) {
        req->enUnTagFlg = NPD_UNTAG_UNTAGGED;
    } else if (in_num == 1) {
        req->flow_para1 = in_cvid;
    } else {
        req->enFlowType = NPD_FLOW_TYPE_DOUBLE_TAG;
        req->flow_para1 = in_cvid;
        req->flow_para2 = in_svid;
    }
}

int32_t switch_qinq_make_tls_flow(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                  const vlan_transparent *entry, const switch_service_vlan_info *info,
                                  const switch_vlan_xlate_profile *service, const char *caller, uint16_t *flowid) {
    SwitchExtensionFlow flow =
        switch_extension_flow_on(volt, pon_port, onu, phy, entry->tunnel_id, switch_site{caller, __LINE__});
    switch_qinq_tls_request(&flow.request, info->in_num, info->in_cvlan.vid, info->in_svlan.vid);
    switch_qinq_tls_settings(flow.settings, switch_qinq_service_of(*info, service));
    return switch_make_extension_flow(flow, flowid);
}

void switch_qinq_record_tls_slot(vlan_transparent *entry, uint32_t slot, uint16_t flowid,
                                 const switch_service_vlan_info *info) {
    switch_qinq_record_tls(*entry, slot, flowid, switch_qinq_service_of(*info, nullptr));
}

int32_t switch_qinq_add_range_flow(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                   vlan_transparent *entry, const switch_service_vlan_info *info,
                                   const switch_vlan_xlate_profile *service, uint16_t vlanid_min, uint16_t vlanid_max,
                                   uint8_t cmd_bit, const char *caller) {
    if (!switch_check_vlanrange_overlap(vlanid_min, vlanid_max, entry)) {
        SWITCH_SAY_AT((switch_site{caller, __LINE__}), SWITCH_DEBUG_VLAN, "[%s %d] vlan range overlap or full\n");
        return SWITCH_OK;
    }
    const SwitchQinqService svc = switch_qinq_service_of(*info, service);
    SwitchExtensionFlow flow =
        switch_extension_flow_on(volt, pon_port, onu, phy, entry->tunnel_id, switch_site{caller, __LINE__});
    flow.settings.up_rate = svc.up_rate;
    flow.settings.dn_rate = svc.dn_rate;
    flow.settings.join_vid = info->out_svlan.vid;
    flow.settings.tags = svc.tags;
    bool made = false;
    return switch_qinq_range_flow(flow, *entry, vlanid_min, vlanid_max, info->out_svlan.vid,
                                  info->out_cvlan.vid /* as a restore of the port's range service records it */,
                                  cmd_bit, &made);
}

/* Removes the PON-level flows of an entry before an ONU service takes it;
 * 0, or the first removal failure in 16 bits (the ONU service goes on). */
uint16_t switch_qinq_drop_pon_flows(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry) {
    // Both removals are tried even if the first fails. Results are narrowed to 16 bits, as in the
    // entry points below, so a code of -1 would come back as 65535: compare these values with 0
    // and not with a negative number.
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

int32_t switch_qinq_restore_port_range(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                       vlan_transparent *entry, const switch_port_service_entry *svc,
                                       uint32_t stack_in_cvid, bool *made, const char *caller) {
    const SwitchQinqService s = switch_qinq_service_of(pon_port, *svc);
    SwitchExtensionFlow flow =
        switch_extension_flow_on(volt, pon_port, onu, phy, entry->tunnel_id, switch_site{caller, __LINE__});
    if (stack_in_cvid && stacks_on_any(s))
        flow.settings.rule.in_cvid = svc->in_svlan.vid;
    flow.settings.join_vid = switch_outer_vlan(s.out_num, svc->out_cvlan.vid, svc->out_svlan.vid);
    /* The port service's rate limits, as when it was added. */
    flow.settings.up_rate = s.up_rate;
    flow.settings.dn_rate = s.dn_rate;
    flow.settings.tags = s.tags;
    /* As the port's range services leave a tunnel they are added to: the
     * range slots are counted and walked by cmd bit 3, tls_used speaks of
     * the TLS slots only. */
    return switch_qinq_range_flow(flow, *entry, svc->in_vlanid_min, svc->in_vlanid_max, svc->out_svlan.vid,
                                  svc->out_cvlan.vid, SWITCH_TRANSPARENT_CMD_PON_RANGE, made);
}

int32_t switch_qinq_restore_port_tls(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                     vlan_transparent *entry, const switch_port_service_entry *svc, uint32_t slot,
                                     bool *made, const char *caller) {
    const SwitchQinqService s = switch_qinq_service_of(pon_port, *svc);
    SwitchExtensionFlow flow =
        switch_extension_flow_on(volt, pon_port, onu, phy, entry->tunnel_id, switch_site{caller, __LINE__});
    switch_qinq_port_tls_request(&flow.request, s.in_num, svc->in_cvlan.vid);
    switch_qinq_tls_settings(flow.settings, s);
    if (stacks_on_any(s)) {
        /* Its S-VLAN as one tag on the untagged tunnel. */
        flow.settings.rule.enTagRmRule = 0;
        flow.settings.rule.enTagAddRule = 1;
        flow.settings.rule.in_cvid = svc->in_svlan.vid;
    }
    uint16_t flowid = SWITCH_QINQ_NO_FLOW;
    const int32_t rv = switch_make_extension_flow(flow, &flowid);
    *made = switch_qinq_flow_made(flowid);
    if (flowid == SWITCH_QINQ_NO_FLOW)
        return rv;
    switch_qinq_record_tls(*entry, slot, flowid, s);
    entry->cmd = static_cast<uint8_t>(entry->cmd | SWITCH_TRANSPARENT_CMD_PON_TLS);
    return rv;
}

/* The result of one service of a restore: a flow that was made goes on to
 * the next service (its failure kept in *result, the first one), one that
 * could not be made stops the restore with its failure. */
bool switch_qinq_restore_stops(uint16_t ret, bool made, uint16_t *result) {
    // Success goes on even when made is false, which is what a range restore returns when it finds
    // no free slot.
    if (ret == 0)
        return false;
    // The failure that stops the restore replaces one kept from an earlier service, whereas
    // failures of flows that were made do not replace each other.
    if (!made) {
        *result = ret;
        return true;
    }
    if (*result == 0)
        *result = ret;
    return false;
}

/*
 * flow_field selects the flow-field form (match by Ethernet type or any tag,
 * priorities and TPIDs from the entry) over the recovery form (untagged, no
 * priorities).  A slot whose flow is still there is left alone: a new id
 * would lose the only record of the old flow.
 */
int32_t switch_qinq_rebuild_tls_slots(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                      vlan_transparent *entry, const switch_onu_vlan_resource *record,
                                      uint32_t flow_field, const char *caller) {
    int32_t result = SWITCH_OK;
    for (switch_tls_slot &s : entry->tls_slot) {
        if (!s.used)
            continue;
        if (s.flowid != SWITCH_QINQ_NO_FLOW && switch_vro_flowid_is_used(s.flowid)) {
            SWITCH_SAY_AT((switch_site{caller, __LINE__}), SWITCH_DEBUG_VLAN,
                          "[%s %d] flowid = %d, tunnel_id = %d still in use\r\n", s.flowid, s.tunnel_id);
            continue;
        }
        SwitchExtensionFlow flow =
            switch_extension_flow_on(volt, pon_port, onu, phy, s.tunnel_id, switch_site{caller, __LINE__});
        SwitchFlowSettings &set = flow.settings;
        if (flow_field) {
            if (s.flow_field.flow_field_flag == SWITCH_FLOW_FIELD_ETH_TYPE) {
                flow.request.enFlowType = NPD_FLOW_TYPE_ETHERTYPE;
                flow.request.flow_para1 = s.flow_field.eth_type;
            }
            set.tags = switch_flow_tags_of(*entry);
        } else {
            flow.request.enUnTagFlg = NPD_UNTAG_UNTAGGED;
        }
        set.rule.enTagRmRule = s.in_num;
        set.rule.enTagAddRule = s.out_num;
        set.rule.in_cvid = s.in_cvid;
        set.rule.in_svid = s.in_svid;
        set.rule.out_cvid = s.out_cvid;
        set.rule.out_svid = s.out_svid;
        set.up_rate = &record->up_rate;
        set.dn_rate = &record->dn_rate;
        set.join_vid = switch_outer_vlan(entry->out_vlan_num, s.out_cvid, s.out_svid);
        uint16_t flowid = SWITCH_QINQ_NO_FLOW;
        const int32_t rv = switch_make_extension_flow(flow, &flowid);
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

/* ---------------------------------------- the C form of the set-up */

int32_t switch_qinq_setup_flow(switch_qinq_flow_setup *setup, uint16_t *flowid) {
    SwitchExtensionFlow flow =
        switch_extension_flow_on(setup->volt, setup->pon_port, setup->onu, static_cast<uint16_t>(setup->phy_port),
                                 static_cast<uint16_t>(setup->tunnel), switch_site{setup->caller, __LINE__});
    flow.phy_port = setup->phy_port;
    flow.tunnel = setup->tunnel;
    flow.request = setup->request;
    flow.short_fail_line = setup->short_fail_line != 0;
    flow.settings.rule = setup->rule;
    flow.settings.up_rate = setup->up_rate;
    flow.settings.dn_rate = setup->dn_rate;
    if (setup->attach)
        flow.settings.join_vid = static_cast<uint16_t>(setup->outer_vid);
    if (setup->set_tags)
        flow.settings.tags = SwitchFlowTags{setup->in_svlan, setup->in_cvlan, setup->out_svlan, setup->out_cvlan};
    const int32_t rv = switch_make_extension_flow(flow, flowid);
    setup->request.flowid = flow.request.flowid;
    setup->rule.ulFlowID = flow.settings.rule.ulFlowID;
    return rv;
}

void switch_qinq_setup_from_service(switch_qinq_flow_setup *setup, uint32_t volt, uint32_t pon_port, uint32_t onu,
                                    uint16_t phy, const vlan_transparent *entry, const switch_service_vlan_info *info,
                                    const switch_vlan_xlate_profile *service, const char *caller) {
    fill_c_setup(setup, volt, pon_port, onu, phy, entry->tunnel_id, caller);
    setup->up_rate = service != nullptr ? &service->up_rate : nullptr;
    setup->dn_rate = service != nullptr ? &service->dn_rate : nullptr;
    switch_copy_tags(*setup, *info);
}

void switch_qinq_setup_from_record(switch_qinq_flow_setup *setup, uint32_t volt, uint32_t pon_port, uint32_t onu,
                                   uint16_t phy, const switch_pon_qinq_record *record, const char *caller) {
    fill_c_setup(setup, volt, pon_port, onu, phy, record->tunnel_id, caller);
    switch_copy_tags(*setup, *record);
}

/* ------------------------------------------------------ VLAN range */

int32_t switch_add_vlanrange_onu_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                      const switch_vlan_xlate_profile *service) {
    SwitchQinqJob job{};
    int32_t result = SWITCH_OK;
    if (!switch_qinq_range_start(volt, pon_port, onu, entry, service, SWITCH_HERE, &job, &result))
        return result;
    const uint16_t dropped = switch_qinq_drop_pon_flows(volt, pon_port, onu, entry);
    if (!switch_qinq_tunnel_in_profile(service, entry->tunnel_id))
        return dropped;
    const uint16_t ret = static_cast<uint16_t>(
        switch_qinq_add_range_flow(volt, pon_port, onu, job.phy, entry, &job.info, service, job.vlanid_min,
                                   job.vlanid_max, SWITCH_TRANSPARENT_CMD_ONU_RANGE, __func__));
    return ret != 0 ? ret : dropped;
}

int32_t switch_del_vlanrange_onu_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                      uint32_t restore) {
    const int32_t ret =
        switch_qinq_remove_slots(volt, pon_port, onu, entry, true, SWITCH_TRANSPARENT_CMD_ONU_RANGE, SWITCH_HERE);
    if (ret != 0 || restore != SWITCH_QINQ_RESTORE_RANGE)
        return ret;
    return restore_port_services(volt, pon_port, onu, *entry, SWITCH_QINQ_RESTORE_RANGE, 0, SWITCH_HERE);
}

/* ------------------------------------------------------------ TLS */

int32_t switch_add_tls_onu_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                const switch_vlan_xlate_profile *service) {
    SwitchQinqJob job{};
    int32_t result = SWITCH_OK;
    if (!switch_qinq_tls_start(volt, pon_port, onu, entry, service, false, SWITCH_HERE, &job, &result))
        return result;
    const switch_service_vlan_info &info = job.info;
    /* From here ret holds the removal's failure, returned once the service is built. */
    const uint16_t ret = switch_qinq_drop_pon_flows(volt, pon_port, onu, entry);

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
        SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d], vlan service match, tunnel_id = %d.\n", entry->tunnel_id);
        return ret;
    }
    if (!switch_qinq_tunnel_in_profile(service, entry->tunnel_id))
        return ret;
    int32_t slot = -1;
    uint16_t flowid = SWITCH_QINQ_NO_FLOW;
    const uint16_t made =
        static_cast<uint16_t>(switch_qinq_tls_flow(volt, pon_port, onu, job.phy, entry, info, service,
                                                   SWITCH_TRANSPARENT_CMD_ONU_SERVICE, SWITCH_HERE, &slot, &flowid));
    if (flowid == SWITCH_QINQ_NO_FLOW)
        return slot < 0 ? ret : made;
    return made != 0 ? made : ret;
}

int32_t switch_del_tls_onu_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                uint32_t restore) {
    const int32_t ret =
        switch_qinq_remove_slots(volt, pon_port, onu, entry, false, SWITCH_TRANSPARENT_CMD_ONU_SERVICE, SWITCH_HERE);
    if (ret != 0 || (restore != SWITCH_QINQ_RESTORE_TLS && restore != SWITCH_QINQ_RESTORE_RANGE &&
                     restore != SWITCH_QINQ_RESTORE_ALL))
        return ret;
    return restore_port_services(volt, pon_port, onu, *entry, restore, 1, SWITCH_HERE);
}

/* ------------------------------------------- recovery and flow fields */

int32_t switch_recover_tls_onu_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                    const switch_onu_vlan_resource *record) {
    return rebuild_entry(volt, pon_port, onu, entry, record, record, 0, SWITCH_HERE);
}

int32_t switch_add_flow_field_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry) {
    const switch_onu_vlan_resource *record = switch_qinq_onu_table(pon_port, onu) != nullptr
                                                 ? &g_switch_onu_vlan_resource[pon_port - 1u][onu - 1u]
                                                 : nullptr;
    return rebuild_entry(volt, pon_port, onu, entry, entry, record, 1, SWITCH_HERE);
}

int32_t switch_del_flow_field_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry) {
    uint16_t phy = 0;
    int32_t result = SWITCH_OK;
    if (!field_start(volt, pon_port, onu, entry, entry, true, SWITCH_HERE, &phy, &result))
        return result;
    for (switch_tls_slot &s : entry->tls_slot) {
        if (!s.used || s.flowid == SWITCH_QINQ_NO_FLOW)
            continue;
        vlan_flow_info req{};
        req.ulOnuID = static_cast<uint16_t>(onu);
        req.flowid = s.flowid;
        if (entry->in_vlan_num == 0) {
            req.enFlowType = NPD_FLOW_TYPE_ETHERTYPE;
            req.flow_para1 = s.flow_field.eth_type;
        }
        bool gone = false;
        const uint16_t ret =
            static_cast<uint16_t>(switch_qinq_del_extension_flow(phy, s.tunnel_id, &req, &gone, __func__));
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
