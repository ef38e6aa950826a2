/*
 * ONU VLAN services: one ONU's translations, stackings and VLAN ranges,
 * built by re-programming the transparent flows of its tunnels or by ONU
 * QinQ extension flows on them, recorded in the ONU's service record; their
 * removal by ONU, which gives each tunnel back to the port services that
 * still cover it or to pass-through.  Also the ONU transparent-service
 * entries, the flow-field services and the no-op entries kept for callers.
 *
 * Everything that changes a flow or a table runs under g_switch_vlan_op_lock.
 */
#include <string.h>

#include <array>

#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_services.h"
#include "vro_vlaninfo.h"

namespace {

constexpr uint32_t kVoltMax = 7u;
constexpr uint8_t kOnuOwned = SWITCH_TRANSPARENT_CMD_ONU_SERVICE | SWITCH_TRANSPARENT_CMD_ONU_RANGE;
constexpr uint8_t kPonOwned = SWITCH_TRANSPARENT_CMD_PON_TLS | SWITCH_TRANSPARENT_CMD_PON_RANGE;

bool vlan_any(uint16_t vid) { return vid >= SWITCH_VLAN_NONE; }

void clamp_rate(switch_rate_profile &r) {
    if (r.cir > SWITCH_RATE_MAX)
        r.cir = SWITCH_RATE_MAX;
    if (r.pir > SWITCH_RATE_MAX)
        r.pir = SWITCH_RATE_MAX;
    if (r.cbs > SWITCH_BURST_MAX)
        r.cbs = SWITCH_BURST_MAX;
    if (r.ebs > SWITCH_BURST_MAX)
        r.ebs = SWITCH_BURST_MAX;
}

/* Tunnels a service applies to (its list merged by the derivation). */
uint32_t service_tunnels(const switch_vlan_xlate_profile &s) {
    return s.vlan_tunnel_num < SWITCH_TUNNEL_NUM ? s.vlan_tunnel_num : SWITCH_TUNNEL_NUM;
}

/* ------------------------------------------------ re-programming a flow */

/* Programs a transparent entry's flow with new settings.  The flow leaves the
 * VS VLAN it is attached to (whatever its entry believed) unless that is the
 * one it is to forward into.  The flow carries the rates it is given and no
 * other: a direction given none is switched off, whatever an earlier service
 * put there. */
int32_t reprogram(uint32_t volt, uint32_t pon_port, uint32_t onu, const vlan_transparent &e, SwitchFlowSettings s) {
    s.move = true;
    const auto enabled = [](const switch_rate_profile *rate) {
        return rate != nullptr && (rate->flag & SWITCH_RATE_ENABLE) != 0;
    };
    if (s.rate_off == SwitchRateOff::None && (!enabled(s.up_rate) || !enabled(s.dn_rate)))
        s.rate_off = SwitchRateOff::First;
    return switch_program_flow(volt, pon_port, onu, e.flowid, s);
}

/* The VS VLAN a re-programmed flow with out_num uplink tags joins. */
std::optional<uint16_t> join_vlan(uint32_t out_num, const vlan_info &out_c, const vlan_info &out_s) {
    return switch_attachable_vlan(switch_outer_vlan(out_num, out_c.vid, out_s.vid));
}

/* The settings of a port service's translation: its rates (the ONU
 * service's switched off first) and its tags. */
SwitchFlowSettings port_service_settings(uint32_t pon_port, const switch_port_service_entry &p) {
    SwitchFlowSettings s;
    s.rate_off = SwitchRateOff::First; /* the ONU service's go, the port service's come back */
    const switch_port_service_rate &rates = switch_port_service_rates(pon_port, p);
    s.up_rate = &rates.up_rate;
    s.dn_rate = &rates.dn_rate;
    s.tags = switch_flow_tags_of(p);
    return s;
}

/* The entry's flow passes its own tags again, attached as a new transparent
 * flow would be. */
int32_t restore_pass_through(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent &e) {
    e.out_vlan_num = e.in_vlan_num;
    e.out_cvlan = e.in_cvlan;
    e.out_svlan = e.in_svlan;
    SwitchFlowSettings s;
    s.rate_off = SwitchRateOff::First;
    if (e.in_vlan_num != 0u) {
        s.join_vid = join_vlan(e.in_vlan_num, e.in_cvlan, e.in_svlan);
        s.tags = switch_flow_tags_of(e);
    }
    return reprogram(volt, pon_port, onu, e, s);
}

/* ------------------------------------------------------- the add */

/* One service of a request, derived. */
struct DerivedService {
    switch_vlan_xlate_profile *service;
    switch_service_vlan_info info;
    bool range;
    bool skip;
    uint16_t vlanid_min;
    uint16_t vlanid_max;
};

struct OnuContext {
    uint32_t volt;
    uint32_t pon_port;
    uint32_t onu; /* internal ONU number */
    switch_onu_transparent_table *table;
    switch_onu_vlan_resource *record;
};

/* A tagged entry whose inner tags are the service's takes its translation. */
bool inner_tags_match(const switch_service_vlan_info &in, const vlan_transparent &e) {
    if (in.in_num != e.in_vlan_num)
        return false;
    if (in.in_num == 1u)
        return e.in_cvlan.vid == in.in_cvlan.vid || vlan_any(in.in_cvlan.vid);
    return e.in_cvlan.vid == in.in_cvlan.vid && e.in_svlan.vid == in.in_svlan.vid;
}

/* An entry's flow takes an ONU service's outer tags.  An outer C-VLAN of
 * "any" keeps the entry's own C-VLAN. */
int32_t take_onu_translation(const OnuContext &c, const DerivedService &d, uint32_t in_num, vlan_transparent &e) {
    const switch_service_vlan_info &in = d.info;
    vlan_info out_c = in.out_cvlan;
    if (vlan_any(out_c.vid) && e.in_vlan_num != 0u)
        out_c.vid = e.in_cvlan.vid;
    e.out_vlan_num = static_cast<uint8_t>(in.out_num);
    e.out_cvlan = out_c;
    e.out_svlan = in.out_svlan;
    e.flow_field = in.flow_field;
    e.cmd = static_cast<uint8_t>((e.cmd & ~SWITCH_TRANSPARENT_CMD_PON_TLS) | SWITCH_TRANSPARENT_CMD_ONU_SERVICE);

    SwitchFlowSettings s;
    s.rule.enTagRmRule = in_num;
    s.rule.enTagAddRule = in.out_num;
    s.rule.in_cvid = e.in_cvlan.vid;
    s.rule.in_svid = e.in_svlan.vid;
    s.rule.out_cvid = out_c.vid;
    s.rule.out_svid = in.out_svlan.vid;
    s.up_rate = &d.service->up_rate;
    s.dn_rate = &d.service->dn_rate;
    s.join_vid = join_vlan(in.out_num, out_c, in.out_svlan);
    s.tags = switch_flow_tags_of(e); /* its own inner tags, the service's outer ones */
    return reprogram(c.volt, c.pon_port, c.onu, e, s);
}

/* An untagged entry's flow stacks the service's S-VLAN on any single-tagged
 * traffic; the port's extension flows on the tunnel give way first. */
int32_t stack_any_on_untagged(const OnuContext &c, const DerivedService &d, vlan_transparent &e) {
    const switch_service_vlan_info &in = d.info;
    SwitchSteps steps;
    if ((e.cmd & SWITCH_TRANSPARENT_CMD_PON_TLS) != 0 && e.tls_used == 1u)
        steps(switch_del_tls_pon_qinq(c.volt, c.pon_port, c.onu, &e));
    if ((e.cmd & SWITCH_TRANSPARENT_CMD_PON_RANGE) != 0)
        steps(switch_del_vlanrange_pon_qinq(c.volt, c.pon_port, c.onu, &e));
    e.out_vlan_num = 2;
    e.out_cvlan = in.out_cvlan;
    e.out_svlan = in.out_svlan;
    e.flow_field = in.flow_field;
    e.cmd = static_cast<uint8_t>((e.cmd & ~kPonOwned) | SWITCH_TRANSPARENT_CMD_ONU_SERVICE);

    SwitchFlowSettings s;
    s.rule.enTagRmRule = 0;
    s.rule.enTagAddRule = 1;
    s.rule.out_cvid = in.out_svlan.vid;
    s.up_rate = &d.service->up_rate;
    s.dn_rate = &d.service->dn_rate;
    s.join_vid = switch_attachable_vlan(in.out_svlan.vid);
    s.tags = switch_flow_tags_of(in);
    steps(reprogram(c.volt, c.pon_port, c.onu, e, s));
    return steps.code();
}

/* A service that is not a VLAN range, over the ONU's transparent entries. */
int32_t apply_single(const OnuContext &c, const DerivedService &d) {
    const switch_service_vlan_info &in = d.info;
    const bool any_c = in.in_num == 1u && vlan_any(in.in_cvlan.vid);
    SwitchSteps steps;
    for (vlan_transparent &e : switch_onu_entries(*c.table)) {
        if (e.used == 0)
            continue;
        const bool by_tunnel = switch_qinq_tunnel_in_profile(d.service, e.tunnel_id) != 0;
        const bool by_vlan = any_c && e.in_vlan_num == 1u && switch_check_vlan_valid(e.in_cvlan.vid);
        if (!by_tunnel && !by_vlan)
            continue;
        if (e.in_vlan_num != 0u) {
            if (inner_tags_match(in, e))
                steps(take_onu_translation(c, d, e.in_vlan_num, e));
        } else if (in.in_num == 0u || (in.in_num == 1u && switch_check_vlan_valid(in.in_cvlan.vid))) {
            steps(switch_add_tls_onu_qinq(c.volt, c.pon_port, c.onu, &e, d.service));
            if ((e.cmd & SWITCH_TRANSPARENT_CMD_ONU_SERVICE) != 0)
                e.flow_field = in.flow_field;
        } else if (any_c && in.out_num == 2u) {
            steps(stack_any_on_untagged(c, d, e));
        }
    }
    return steps.code();
}

/* A VLAN-range service: range flows on untagged tunnels, and the
 * single-tagged entries whose C-VLAN lies in the range stacked in place. */
int32_t apply_range(const OnuContext &c, const DerivedService &d) {
    const switch_service_vlan_info &in = d.info;
    SwitchSteps steps;
    for (vlan_transparent &e : switch_onu_entries(*c.table)) {
        if (e.used == 0 || !switch_qinq_tunnel_in_profile(d.service, e.tunnel_id))
            continue;
        if (e.in_vlan_num == 0u && in.in_num == 1u) {
            steps(switch_add_vlanrange_onu_qinq(c.volt, c.pon_port, c.onu, &e, d.service));
        } else if (e.in_vlan_num == 1u && e.in_cvlan.vid >= d.vlanid_min && e.in_cvlan.vid <= d.vlanid_max) {
            /* (Single-tagged: a double-tagged entry's outer tag is an S-tag.) */
            steps(take_onu_translation(c, d, in.in_num, e));
        }
    }
    return steps.code();
}

/* Service entries are taken first free and cleared only with the whole
 * record, so the used ones are always the first: their number is the
 * position of the first free entry, found without reading the rest. */
uint32_t services_in_use(const switch_onu_vlan_resource &record) {
    uint32_t n = 0;
    while (n < SWITCH_TUNNEL_NUM && record.service[n].used != 0)
        ++n;
    return n;
}

uint32_t free_service_entries(const switch_onu_vlan_resource &record) {
    return SWITCH_TUNNEL_NUM - services_in_use(record);
}

/* The service entry a tunnel of a derived service is recorded as. */
switch_onu_service_entry service_entry(const OnuContext &c, const DerivedService &d, uint16_t tunnel) {
    switch_onu_service_entry s;
    memset(&s, 0, sizeof s);
    s.used = 1;
    s.volt = static_cast<uint8_t>(c.volt);
    s.tunnel_id = tunnel;
    s.vlanrange = d.range ? 1u : 0u;
    s.in_vlan_num = d.info.in_num & 3u;
    s.out_vlan_num = d.info.out_num & 3u;
    s.vlanid_min = d.vlanid_min;
    s.vlanid_max = d.vlanid_max;
    switch_copy_tags(s, d.info);
    return s;
}

/* Whether the record holds the entry already: the same service is not recorded twice. */
bool entry_recorded(const switch_onu_vlan_resource &record, const switch_onu_service_entry &s) {
    for (uint32_t i = 0, n = services_in_use(record); i < n; i++)
        if (memcmp(&record.service[i], &s, sizeof s) == 0)
            return true;
    return false;
}

/* Entries a derived service adds to the record: its tunnels not recorded yet. */
uint32_t new_entries(const OnuContext &c, const DerivedService &d) {
    uint32_t n = 0;
    for (uint32_t t = 0, tunnels = service_tunnels(*d.service); t < tunnels; t++)
        n += entry_recorded(*c.record, service_entry(c, d, d.service->vlan_tunnel_id[t])) ? 0u : 1u;
    return n;
}

void record_service(const OnuContext &c, const DerivedService &d) {
    switch_onu_vlan_resource &rec = *c.record;
    const switch_vlan_xlate_profile &svc = *d.service;
    const uint32_t tunnels = service_tunnels(svc);
    uint32_t next = 0;
    bool filled = false;
    for (uint32_t t = 0; t < tunnels; t++) {
        const switch_onu_service_entry s = service_entry(c, d, svc.vlan_tunnel_id[t]);
        if (entry_recorded(rec, s)) {
            filled = true; /* recorded before: the rates are the service's again */
            continue;
        }
        while (next < SWITCH_TUNNEL_NUM && rec.service[next].used != 0)
            ++next;
        if (next == SWITCH_TUNNEL_NUM)
            break; /* checked before anything changed; cannot happen */
        rec.service[next] = s;
        filled = true;
    }
    if (filled) {
        rec.up_rate = svc.up_rate;
        rec.dn_rate = svc.dn_rate;
    }
}

/* Derived services of the request being provisioned, under g_switch_vlan_op_lock. */
std::array<DerivedService, SWITCH_TUNNEL_NUM> s_onu_derived;

/*
 * Gives the derived services' room back to zero when the request is done,
 * however it ends: provisioned, refused for want of room, or stopped at a
 * service that cannot be derived.  Each entry points into the caller's
 * request, which the caller may free or reuse once the call returns, so no
 * entry may keep that pointer past the call.  The entry of a service whose
 * derivation failed is cleared too: derive_services wrote its pointer before
 * the derivation refused it, and does not count it.  Only the entries
 * written are cleared (the table is never written whole), under the lock,
 * and the next request finds them zero.
 */
struct DerivedScratch {
    uint32_t used;
    ~DerivedScratch() {
        const uint32_t n = used < SWITCH_TUNNEL_NUM ? used + 1u : SWITCH_TUNNEL_NUM; /* and the one that failed */
        memset(s_onu_derived.data(), 0, n * sizeof(DerivedService));
    }
};

/*
 * Derives the services in order up to the first that cannot be derived and
 * decides which are skipped.  Returns how many were derived; *tunnels gets
 * the number of service entries they will take.
 */
uint32_t derive_services(onu_vlan_service *request, uint32_t *tunnels) {
    *tunnels = 0;
    uint32_t n = 0;
    for (; n < request->onu_service_num; n++) {
        DerivedService &d = s_onu_derived[n];
        memset(&d, 0, sizeof d);
        d.service = &request->services[n];
        const switch_service_derivation derived = switch_derive_and_merge(*d.service);
        if (derived.result != SWITCH_OK)
            break;
        d.info = derived.info;
        const switch_service_vlan_info &in = d.info;
        d.range = switch_check_vlanrange_service(d.service, &d.vlanid_min, &d.vlanid_max) != 0;
        if (!d.range) {
            const bool inverted = d.vlanid_max != 0u && d.vlanid_min > d.vlanid_max;
            const bool outside = d.vlanid_min != 0u &&
                                 (in.in_cvlan.vid < d.vlanid_min || in.in_cvlan.vid > d.vlanid_max);
            d.skip = inverted || outside;
        }
        if (!d.skip)
            *tunnels += service_tunnels(*d.service);
    }
    return n;
}

/* ------------------------------------------------------- the delete */

/*
 * Whether the ONU's services touched the entry: a tagged entry is changed
 * only by taking an ONU translation (cmd bit 0); the ONU extension-flow
 * builders clear an untagged entry's port flows first even where they then
 * find nothing to add, so a service on its tunnel is enough.
 */
bool onu_touched(const switch_onu_vlan_resource &record, const vlan_transparent &e) {
    if ((e.cmd & kOnuOwned) != 0 || e.give_back != 0)
        return true;
    /* A retry gives back only what the failed delete left. */
    if (e.in_vlan_num != 0u || record.give_back != 0)
        return false;
    for (uint32_t i = 0, n = services_in_use(record); i < n; i++)
        if (record.service[i].tunnel_id == e.tunnel_id)
            return true;
    return false;
}

bool port_stacks_any(const switch_port_service_entry &s) {
    return s.vlanrange == 0 && s.inVlanNum == 1u && s.outVlanNum == 2u && vlan_any(s.in_cvlan.vid);
}

/*
 * The port service that still covers a tagged entry, or null: the last one
 * in table order that the port add would have applied to it (a range on its
 * C-VLAN, or a service with its inner tags, one C-VLAN of "any" matching
 * every single-tagged entry).
 */
const switch_port_service_entry *tagged_cover(const switch_port_resource &port, const vlan_transparent &e) {
    const switch_port_service_entry *cover = nullptr;
    for (const switch_port_service_entry &s : port.service) {
        if (s.used == 0 || s.inVlanNum != e.in_vlan_num)
            continue;
        bool match;
        if (s.vlanrange != 0)
            match = s.inVlanNum == 1u && e.in_cvlan.vid >= s.in_vlanid_min && e.in_cvlan.vid <= s.in_vlanid_max;
        else if (s.inVlanNum == 1u)
            match = s.in_cvlan.vid == e.in_cvlan.vid || vlan_any(s.in_cvlan.vid);
        else
            match = s.in_cvlan.vid == e.in_cvlan.vid && s.in_svlan.vid == e.in_svlan.vid;
        if (match)
            cover = &s;
    }
    return cover;
}

/* A tagged entry takes the translation of the port service covering it. */
int32_t take_port_translation(const OnuContext &c, const switch_port_service_entry &p, vlan_transparent &e) {
    SwitchFlowSettings s = port_service_settings(c.pon_port, p);
    e.out_vlan_num = p.outVlanNum;
    if (p.vlanrange != 0) {
        e.out_cvlan = e.in_cvlan;
        e.out_svlan.vid = p.out_svlan.vid;
        s.rule.out_cvid = p.out_cvlan.vid;
    } else {
        e.out_cvlan.vid = p.out_cvlan.vid;
        e.out_svlan.vid = p.out_svlan.vid;
        s.rule.in_cvid = e.in_cvlan.vid;
        s.rule.in_svid = e.in_svlan.vid;
        s.rule.out_cvid = (p.outVlanNum == 2u && vlan_any(p.out_cvlan.vid)) ? e.in_cvlan.vid : p.out_cvlan.vid;
    }
    e.cmd = SWITCH_TRANSPARENT_CMD_PON_TLS;
    s.rule.enTagRmRule = p.inVlanNum;
    s.rule.enTagAddRule = p.outVlanNum;
    s.rule.out_svid = p.out_svlan.vid;
    s.join_vid = join_vlan(p.outVlanNum, p.out_cvlan, p.out_svlan);
    return reprogram(c.volt, c.pon_port, c.onu, e, s);
}

/*
 * An untagged entry: its ONU extension flows go and the port's services come
 * back onto the tunnel as they would onto a new one; its own flow stacks the
 * S-VLAN of a port service that stacks on any C-VLAN, else passes through.
 * What is not given back is noted in the entry for the retry, which gives
 * back only that (on a retry, give_back of the record), so that the flows
 * brought back before keep their ids; when the TLS flows cannot all be given
 * back the rest waits, so that the retry gives back in the same order.
 */
int32_t give_back_untagged(const OnuContext &c, const switch_port_resource &port, vlan_transparent &e) {
    const bool all = c.record->give_back == 0;
    constexpr uint8_t kOnuFlows = SWITCH_TRANSPARENT_CMD_ONU_SERVICE | SWITCH_TRANSPARENT_CMD_ONU_RANGE;
    SwitchSteps steps;
    if (all || (e.cmd & kOnuFlows) != 0 || (e.give_back & (SWITCH_GIVE_BACK_TLS | SWITCH_GIVE_BACK_RANGE)) != 0) {
        /* The ONU's range flows go first; then its TLS flows, and the port's
         * TLS and range services come back in the port's order. */
        if (switch_del_vlanrange_onu_qinq(c.volt, c.pon_port, c.onu, &e, SWITCH_QINQ_RESTORE_NONE) != 0) {
            SWITCH_SAY(SWITCH_ALWAYS, "%s%d, call switch_del_vlanrange_onu_qinq failed \r\n");
            e.give_back = SWITCH_GIVE_BACK_TLS | SWITCH_GIVE_BACK_RANGE | SWITCH_GIVE_BACK_FLOW;
            return SWITCH_E_FAIL;
        }
        if (switch_del_tls_onu_qinq(c.volt, c.pon_port, c.onu, &e, SWITCH_QINQ_RESTORE_ALL) != 0) {
            SWITCH_SAY(SWITCH_ALWAYS, "%s%d, call switch_del_tls_onu_qinq failed \r\n");
            e.give_back = SWITCH_GIVE_BACK_TLS | SWITCH_GIVE_BACK_RANGE | SWITCH_GIVE_BACK_FLOW;
            return SWITCH_E_FAIL;
        }
        e.give_back = static_cast<uint8_t>(e.give_back & ~(SWITCH_GIVE_BACK_TLS | SWITCH_GIVE_BACK_RANGE));
    }
    e.flow_field = switch_flow_field_t{};
    const switch_port_service_entry *stack = nullptr;
    for (const switch_port_service_entry &s : port.service)
        if (s.used != 0 && port_stacks_any(s))
            stack = &s;
    int32_t flow = SWITCH_OK;
    if (stack == nullptr) {
        flow = restore_pass_through(c.volt, c.pon_port, c.onu, e);
    } else {
        e.out_vlan_num = 2;
        e.out_cvlan.vid = stack->out_cvlan.vid;
        e.out_svlan.vid = stack->out_svlan.vid;
        e.cmd = static_cast<uint8_t>(e.cmd | SWITCH_TRANSPARENT_CMD_PON_TLS);
        SwitchFlowSettings s = port_service_settings(c.pon_port, *stack);
        s.rule.enTagRmRule = 0;
        s.rule.enTagAddRule = 1;
        s.rule.out_cvid = stack->out_svlan.vid;
        s.join_vid = switch_attachable_vlan(stack->out_svlan.vid);
        flow = reprogram(c.volt, c.pon_port, c.onu, e, s);
    }
    steps(flow);
    if (flow != SWITCH_OK)
        e.give_back = static_cast<uint8_t>(e.give_back | SWITCH_GIVE_BACK_FLOW);
    else
        e.give_back = static_cast<uint8_t>(e.give_back & ~SWITCH_GIVE_BACK_FLOW);
    return steps.code();
}

/* A tagged entry no port service covers passes its own tags again. */
int32_t restore_pass_through_tagged(const OnuContext &c, vlan_transparent &e) {
    e.cmd = 0;
    return restore_pass_through(c.volt, c.pon_port, c.onu, e);
}

int32_t give_back_tagged(const OnuContext &c, const switch_port_resource &port, vlan_transparent &e) {
    e.flow_field = switch_flow_field_t{};
    const switch_port_service_entry *cover = tagged_cover(port, e);
    const int32_t rv = cover != nullptr ? take_port_translation(c, *cover, e) : restore_pass_through_tagged(c, e);
    e.give_back = rv == SWITCH_OK ? 0u : SWITCH_GIVE_BACK_FLOW;
    return rv;
}

int32_t give_back_entry(const OnuContext &c, const switch_port_resource &port, vlan_transparent &e) {
    return e.in_vlan_num == 0u ? give_back_untagged(c, port, e) : give_back_tagged(c, port, e);
}

bool port_in_range(uint32_t pon_port) { return pon_port >= 1u && pon_port <= SWITCH_PON_PORT_NUM; }

} // namespace

extern "C" {

uint16_t switch_qinq_field_mode_of(const switch_onu_transparent_table *table) {
    for (const vlan_transparent &e : switch_onu_entries(*table)) {
        if (e.used == 0)
            continue;
        const uint8_t mode = e.flow_field.flow_field_flag;
        if (mode == SWITCH_FLOW_FIELD_ETH_TYPE && e.in_vlan_num == 0u)
            return SWITCH_QINQ_FIELD_ETH_TYPE_UNTAGGED;
        if (mode == SWITCH_FLOW_FIELD_ETH_TYPE && e.in_vlan_num == 1u)
            return SWITCH_QINQ_FIELD_ETH_TYPE_SINGLE;
        if (mode == SWITCH_FLOW_FIELD_VLAN_PRI && e.in_vlan_num == 1u)
            return SWITCH_QINQ_FIELD_PRI_SINGLE;
    }
    return SWITCH_QINQ_FIELD_NONE;
}

int32_t switch_vro40735_add_onu_vlan_service(uint32_t volt, uint16_t pon_port, onu_vlan_service *request) {
    if (switch_check_request(volt, pon_port, request, "request", SWITCH_HERE) != SWITCH_OK)
        return SWITCH_E_PARAM;
    /* The services follow the header back to back; more than one per tunnel
     * of the ONU cannot be meant and is not read. */
    if (request->onu_service_num > SWITCH_TUNNEL_NUM)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input error for onu_service_num:%d onu_id:%d!\r\n",
                      request->onu_service_num, request->onu_id);
    /* VLANs, tunnels and counts of every service are checked before the
     * first one is built. */
    for (uint32_t i = 0; i < request->onu_service_num; i++) {
        if (!switch_check_service_descriptor(&request->services[i]))
            SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_DEBUG_ERROR, "[%s %d], services[%u] is not valid, Input error!\n", i);
    }
    const SwitchBeginEnd trace(SWITCH_DEBUG_VLAN, "add VOLT:%d PON:%d ONU:%d qinq vlan service", volt, pon_port,
                               request->onu_id);
    switch_onu_vlan_service_input_params(pon_port, request);

    uint32_t total = 0;
    for (uint32_t i = 0; i < request->onu_service_num; i++)
        total += request->services[i].vlan_tunnel_num;
    uint16_t onu = 0;
    if (total > SWITCH_TUNNEL_NUM || request->onu_id < 1u || request->onu_id > SWITCH_ONU_NUM ||
        switch_vro40735_get_switch_internal_onuid(request->onu_id, &onu) != SWITCH_OK || onu == 0u ||
        onu > SWITCH_ONU_NUM)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input error for total services num:%d onu_id:%d!\r\n",
                      static_cast<int>(total), request->onu_id);

    SwitchSteps steps;
    {
        SwitchLockGuard lock(g_switch_vlan_op_lock);
        OnuContext c{volt, pon_port, onu, &g_switch_onu_vlan_transparent[pon_port - 1u][onu - 1u],
                     &g_switch_onu_vlan_resource[pon_port - 1u][onu - 1u]};
        switch_touch_for_write(c.record->rsv0);
        c.record->give_back = 0; /* a delete after this add gives back everything again */

        uint32_t tunnels = 0;
        const uint32_t derived = derive_services(request, &tunnels);
        DerivedScratch scratch{derived};
        /* Nothing provisioned, nothing recorded. */
        if (derived == 0 && request->onu_service_num != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_DEBUG_ERROR, "%s%d, vlan operation not support \r\n");
        /* A service recorded before takes no new entry. */
        tunnels = 0;
        for (uint32_t i = 0; i < derived; i++)
            tunnels += s_onu_derived[i].skip ? 0u : new_entries(c, s_onu_derived[i]);
        const uint32_t room = free_service_entries(*c.record);
        if (tunnels > room)
            SWITCH_REFUSE(SWITCH_E_FULL, SWITCH_ALWAYS,
                          "[%s %d] no free service entry for %d tunnels of onu_id:%d, %d free!\r\n",
                          static_cast<int>(tunnels), request->onu_id, static_cast<int>(room));
        c.record->pon_port = pon_port;
        c.record->onu = onu;
        for (uint32_t i = 0; i < derived; i++) {
            DerivedService &d = s_onu_derived[i];
            /* Clamped in the caller's request itself: every builder the
             * service reaches programs its flows from these profiles, and
             * the ONU's record copies its rates from them (record_service),
             * so one clamp makes the programmed, the recorded and the
             * request's rates the same values, and the host reads back in
             * its request the rates the card was given. */
            clamp_rate(d.service->up_rate);
            clamp_rate(d.service->dn_rate);
            if (d.skip)
                continue;
            steps(d.range ? apply_range(c, d) : apply_single(c, d));
            record_service(c, d);
        }
        if (derived < request->onu_service_num) {
            SWITCH_SAY(SWITCH_DEBUG_ERROR, "%s%d, vlan operation not support \r\n");
            steps(SWITCH_E_FAIL);
        }
        c.record->valid = 1;
        g_switch_qinq_field_mode = switch_qinq_field_mode_of(c.table);
    }
    return steps.code();
}

int32_t switch_vro40735_delete_onuqinq_service_by_onu(uint32_t volt, uint16_t pon_port, uint16_t onu_id) {
    if (!port_in_range(pon_port))
        SWITCH_REFUSE_PLAIN(SWITCH_E_FAIL, SWITCH_AS_ERROR, "port_no para error! port_no=%d\n", pon_port);
    if (onu_id < 1u || onu_id > SWITCH_ONU_NUM)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_AS_ERROR, "%s%d, onu id %d error \n", onu_id);
    if (volt > kVoltMax)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_DEBUG_ERROR, "[%s %d] volt=%d Input error!\n", static_cast<int>(volt));
    uint16_t phy = 0;
    if (switch_qinq_convert_port(pon_port, &phy, SWITCH_HERE) != SWITCH_OK)
        return SWITCH_E_PARAM;
    uint16_t onu = 0;
    if (switch_vro40735_get_switch_internal_onuid(onu_id, &onu) != SWITCH_OK || onu == 0u || onu > SWITCH_ONU_NUM)
        return SWITCH_E_PARAM;
    const SwitchBeginEnd trace(SWITCH_DEBUG_VLAN, "delete VOLT:%d PON:%d ONU:%d qinq vlan service", volt, pon_port,
                               onu_id);

    SwitchSteps steps;
    {
        SwitchLockGuard lock(g_switch_vlan_op_lock);
        OnuContext c{volt, pon_port, onu, &g_switch_onu_vlan_transparent[pon_port - 1u][onu - 1u],
                     &g_switch_onu_vlan_resource[pon_port - 1u][onu - 1u]};
        const switch_port_resource &port = g_switch_port_resource[pon_port - 1u];
        for (vlan_transparent &e : switch_onu_entries(*c.table)) {
            if (e.used == 0)
                continue;
            if (!onu_touched(*c.record, e))
                continue;
            steps(give_back_entry(c, port, e));
        }
        /* The whole record is cleared (past its entries in use it is zero)
         * once every entry is given back; until then it stays, and the same
         * delete again gives back what its entries note as left. */
        if (!steps.failed()) {
            const size_t written = offsetof(switch_onu_vlan_resource, service) +
                                   services_in_use(*c.record) * sizeof(switch_onu_service_entry);
            memset(c.record, 0, written);
        } else {
            c.record->give_back = 1;
        }
        steps(switch_vro_release_left_vsvlans());
    }
    return steps.fail_code();
}

/* A GEM tunnel made transparent on its own, outside the transparent services
 * of its ONU: not supported by this card. */
int32_t switch_vro_set_transparent(uint32_t, uint16_t, uint16_t) {
    SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_DEBUG_ERROR, "[%s %d] not supported\r\n");
}
int32_t switch_vro_del_transparent(uint32_t, uint16_t, uint16_t) {
    SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_DEBUG_ERROR, "[%s %d] not supported\r\n");
}

int32_t switch_vro40735_add_onu_transparent_service(uint32_t volt, uint16_t pon_port, uint16_t tunnel) {
    SWITCH_SAY_PLAIN(SWITCH_AS_PARAMS, "volt = %u, pon_port = %u, tunnel = %u\r\n", static_cast<unsigned>(volt),
                     static_cast<unsigned>(pon_port), static_cast<unsigned>(tunnel));
    return switch_vro_set_transparent(volt, pon_port, tunnel);
}

int32_t switch_vro40735_delete_onu_transparent_service(uint32_t volt, uint16_t pon_port, uint16_t tunnel) {
    SWITCH_SAY_PLAIN(SWITCH_AS_PARAMS, "volt = %u, pon_port = %u, tunnel = %u\r\n", static_cast<unsigned>(volt),
                     static_cast<unsigned>(pon_port), static_cast<unsigned>(tunnel));
    return switch_vro_del_transparent(volt, pon_port, tunnel);
}

/* Services matched on fields other than VLANs (Ethernet type, priority):
 * not supported by this card; the VLAN services carry their flow fields. */
int32_t switch_vro40735_add_flow_field_service(uint32_t, uint16_t, uint16_t) {
    SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_DEBUG_ERROR, "[%s %d] not supported\r\n");
}

int32_t switch_vro40735_del_flow_field_service(uint32_t, uint16_t, uint16_t) {
    SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_DEBUG_ERROR, "[%s %d] not supported\r\n");
}

int32_t switch_onu_add_vlanrange_service_dispatch(void) { return SWITCH_OK; }

} /* extern "C" */
