/*
 * Port VLAN services (OLT QinQ): translations and stackings applied to every
 * ONU of one PON port at once, by re-programming the ONUs' transparent flows
 * or by PON-level QinQ extension flows, recorded in the port service table;
 * their removal by port, and the re-attachment of an ONU's flows to the VS
 * VLANs of a volt.  Everything runs under g_switch_vlan_op_lock.
 */
#include <array>

#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_services.h"
#include "vro_vlaninfo.h"

extern "C" {

uint16_t g_switch_qinq_field_mode = SWITCH_QINQ_FIELD_NONE;

} /* extern "C" */

namespace {

// As an incoming C-VLAN this stands for any VLAN, and as an outgoing one for keeping the entry's
// own. It is the largest 16-bit value, so the tests with >= accept nothing but this value.
constexpr uint16_t kVlanAny = 65535u;
// The highest volt accepted; zero is valid too.
constexpr uint32_t kVoltMax = 7u;

// These entries belong to an ONU service, and both the add and the removal by port pass over them.
bool cmd_is_onu_level(const vlan_transparent &e) {
    return (e.cmd & (SWITCH_TRANSPARENT_CMD_ONU_SERVICE | SWITCH_TRANSPARENT_CMD_ONU_RANGE)) != 0;
}

// Ports count from 1 while the tables are indexed with pon_port - 1. This test has to come before
// any such access, since port 0 would wrap round to a huge index.
bool port_in_range(uint32_t pon_port) { return pon_port >= 1u && pon_port <= SWITCH_PON_LOGIC_PORT_NUM; }

bool rate_enabled(const switch_rate_profile &r) { return (r.flag & SWITCH_RATE_ENABLE) != 0; }

/* Non-range match of tags (in_num, in_cvid, in_svid) against a tagged entry. */
bool tags_match_entry(uint32_t in_num, uint16_t in_cvid, uint16_t in_svid, const vlan_transparent &e) {
    if (in_num == 1u && e.in_vlan_num == 1u)
        return e.in_cvlan.vid == in_cvid || in_cvid >= kVlanAny;
    if (in_num == 2u && e.in_vlan_num == 2u)
        return e.in_svlan.vid == in_svid && e.in_cvlan.vid == in_cvid;
    return false;
}

/* VLAN the flow's VS VLAN record names for this volt, else the fallback. */
uint16_t attached_vlan(uint32_t volt, uint16_t flowid, uint16_t fallback) {
    if (flowid < SWITCH_FLOWID_NUM) {
        const switch_vs_vlan_flow &r = g_switch_vs_vlan_flow[flowid];
        if (r.used != 0 && r.volt == volt)
            return r.vlan_id;
    }
    return fallback;
}

void recompute_field_mode(uint32_t pon_port) {
    g_switch_qinq_field_mode = SWITCH_QINQ_FIELD_NONE;
    for (uint32_t i = 0; i < SWITCH_ONU_NUM && g_switch_qinq_field_mode == SWITCH_QINQ_FIELD_NONE; ++i) {
        const switch_onu_transparent_table &t = g_switch_onu_vlan_transparent[pon_port - 1u][i];
        if (t.used != 0)
            g_switch_qinq_field_mode = switch_qinq_field_mode_of(&t);
    }
}

// One requested service together with what prepare_service derives from it. The profile is the
// caller's and is only pointed to, so it must stay valid until the add has ended.
struct PortService {
    uint32_t volt;
    uint32_t pon_port;
    switch_vlan_xlate_profile *service;
    switch_service_vlan_info info;
    uint16_t vlanid_min;
    uint16_t vlanid_max;
};

/* The settings a port service gives an entry's flow: its rates and its
 * tags, the flow leaving the VS VLAN it was in for this volt. */
SwitchFlowSettings service_settings(const PortService &ps, const vlan_transparent &e, bool leave) {
    SwitchFlowSettings s;
    s.up_rate = &ps.service->up_rate;
    s.dn_rate = &ps.service->dn_rate;
    /* The service's rate limits on a flow it takes over, and none where it
     * gives none: what an earlier service put on the flow goes. */
    if (!rate_enabled(ps.service->up_rate) || !rate_enabled(ps.service->dn_rate))
        s.rate_off = SwitchRateOff::First;
    if (leave)
        s.leave_vid = attached_vlan(ps.volt, e.flowid, e.in_cvlan.vid);
    s.tags = switch_flow_tags_of(ps.info);
    return s;
}

/* A tagged entry matching a non-range service takes over its translation. */
int32_t retag_entry(const PortService &ps, uint32_t onu, vlan_transparent &e) {
    const switch_service_vlan_info &in = ps.info;
    e.out_vlan_num = static_cast<uint8_t>(in.out_num);
    e.out_cvlan.vid = in.out_cvlan.vid;
    e.out_svlan.vid = in.out_svlan.vid;
    e.flow_field = in.flow_field;
    e.cmd |= SWITCH_TRANSPARENT_CMD_PON_TLS;

    SwitchFlowSettings s = service_settings(ps, e, true);
    s.rule.enTagRmRule = in.in_num;
    s.rule.enTagAddRule = in.out_num;
    s.rule.in_cvid = e.in_cvlan.vid;
    s.rule.in_svid = e.in_svlan.vid;
    s.rule.out_cvid = (in.out_num == 2u && in.out_cvlan.vid >= kVlanAny) ? e.in_cvlan.vid : in.out_cvlan.vid;
    s.rule.out_svid = in.out_svlan.vid;
    s.join_vid = switch_outer_vlan(in.out_num, in.out_cvlan.vid, in.out_svlan.vid);
    return switch_program_flow(ps.volt, ps.pon_port, onu, e.flowid, s);
}

/* An untagged entry gets an S-VLAN on any single-tagged traffic. */
int32_t stack_untagged_entry(const PortService &ps, uint32_t onu, vlan_transparent &e) {
    const switch_service_vlan_info &in = ps.info;
    e.cmd |= SWITCH_TRANSPARENT_CMD_PON_TLS;
    e.out_vlan_num = 2;
    e.out_cvlan.vid = in.out_cvlan.vid;
    e.out_svlan.vid = in.out_svlan.vid;

    SwitchFlowSettings s = service_settings(ps, e, false);
    s.rule.enTagRmRule = 0;
    s.rule.enTagAddRule = 1;
    s.rule.out_cvid = in.out_svlan.vid;
    /* A flow an earlier service stacked forwards elsewhere: it leaves there
     * first, or the attachment would keep it where it is. */
    s.move = true;
    s.join_vid = in.out_svlan.vid;
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] , tunnel_id = %d, flowid = %d, svlan = %d.\n", e.tunnel_id, e.flowid,
               in.out_svlan.vid);
    return switch_program_flow(ps.volt, ps.pon_port, onu, e.flowid, s);
}

/* A tagged entry inside a range service's VLANs is stacked in place. */
int32_t stack_range_entry(const PortService &ps, uint32_t onu, vlan_transparent &e) {
    const switch_service_vlan_info &in = ps.info;
    e.cmd |= SWITCH_TRANSPARENT_CMD_PON_TLS;
    e.out_vlan_num = static_cast<uint8_t>(in.out_num);
    e.out_cvlan.vid = e.in_cvlan.vid;
    e.out_svlan.vid = in.out_svlan.vid;

    SwitchFlowSettings s = service_settings(ps, e, true);
    s.rule.enTagRmRule = in.in_num;
    s.rule.enTagAddRule = in.out_num;
    s.rule.out_cvid = in.out_cvlan.vid;
    s.rule.out_svid = in.out_svlan.vid;
    s.join_vid = in.out_svlan.vid;
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] , tunnel_id = %d, flowid = %d, cvlan = %d, svlan = %d.\n", e.tunnel_id,
               e.flowid, e.out_cvlan.vid, in.out_svlan.vid);
    return switch_program_flow(ps.volt, ps.pon_port, onu, e.flowid, s);
}

/* Applies one derived service to every ONU of the port: 0, or -1 when any
 * step of it failed (the other entries are still served). */
int32_t apply_service(PortService &ps, bool range) {
    SwitchSteps step;
    int32_t ret = SWITCH_OK;
    const switch_service_vlan_info &in = ps.info;
    for (uint32_t i = 0; i < SWITCH_ONU_NUM; ++i) {
        switch_onu_transparent_table &t = g_switch_onu_vlan_transparent[ps.pon_port - 1u][i];
        if (t.used == 0)
            continue;
        const uint32_t onu = i + 1u;
        for (vlan_transparent &e : t.entry) {
            if (e.used == 0 || cmd_is_onu_level(e))
                continue;
            if (range) {
                SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] vlan_cmd = %d, tunnel_id = %d, vlan_min = %d, vlan_max = %d\r\n",
                           e.cmd, e.tunnel_id, ps.vlanid_min, ps.vlanid_max);
                if (e.in_vlan_num == 0u && in.in_num == 1u) {
                    ret = switch_add_vlanrange_pon_qinq(ps.volt, ps.pon_port, onu, &e, ps.service);
                    if (ret != 0)
                        SWITCH_SAY(SWITCH_AS_ERROR, "%s%d, vlan operation not support \r\n");
                    step(ret);
                    e.cmd |= SWITCH_TRANSPARENT_CMD_PON_RANGE;
                } else if (in.in_num == 1u && e.in_vlan_num == 1u && e.in_cvlan.vid >= ps.vlanid_min &&
                           e.in_cvlan.vid <= ps.vlanid_max) {
                    /* Single-tagged traffic in the range is stacked (a
                     * double-tagged entry is not: its outer tag is an S-tag). */
                    step(stack_range_entry(ps, onu, e));
                }
                continue;
            }
            if (e.in_vlan_num != 0u) {
                if (tags_match_entry(in.in_num, in.in_cvlan.vid, in.in_svlan.vid, e))
                    step(retag_entry(ps, onu, e));
            } else if (in.in_num == 0u || (in.in_num == 1u && switch_check_vlan_valid(in.in_cvlan.vid))) {
                ret = switch_add_tls_pon_qinq(ps.volt, ps.pon_port, onu, &e, ps.service);
                if (ret != 0)
                    SWITCH_SAY(SWITCH_AS_ERROR, "%s%d, vlan operation not support \r\n");
                step(ret);
            } else if (in.in_num == 1u && in.out_num == 2u && in.in_cvlan.vid >= kVlanAny) {
                step(stack_untagged_entry(ps, onu, e));
            }
        }
    }
    return step.fail_code();
}

void record_service(const PortService &ps, bool range) {
    switch_port_resource &port = g_switch_port_resource[ps.pon_port - 1u];
    for (switch_port_service_entry &s : port.service) {
        if (s.used != 0)
            continue;
        switch_port_service_rate &rates = g_switch_port_service_rate[ps.pon_port - 1u][&s - port.service];
        rates.up_rate = ps.service->up_rate;
        rates.dn_rate = ps.service->dn_rate;
        s.used = 1;
        s.volt_id = static_cast<uint8_t>(ps.volt);
        s.vlanrange = range ? 1u : 0u;
        s.inVlanNum = ps.info.in_num & 3u;
        s.outVlanNum = ps.info.out_num & 3u;
        s.in_vlanid_min = ps.vlanid_min;
        s.in_vlanid_max = ps.vlanid_max;
        switch_copy_tags(s, ps.info);
        port.valid = 1;
        return;
    }
}

/* The PON port converted (the physical port is not used further); false
 * after "port map failed" in the caller's name. */
bool convert_port(uint32_t pon_port, switch_site at) {
    uint16_t phy = 0;
    return switch_qinq_convert_port(pon_port, &phy, at) == SWITCH_OK;
}

/* Whether a port service covers an entry, for the removal by port. */
bool port_service_matches(const switch_port_service_entry &s, const vlan_transparent &e) {
    if (s.vlanrange != 0)
        return e.in_vlan_num == 1u && e.in_cvlan.vid >= s.in_vlanid_min && e.in_cvlan.vid <= s.in_vlanid_max;
    if (e.in_vlan_num == 0u)
        return true;
    return tags_match_entry(s.inVlanNum, s.in_cvlan.vid, s.in_svlan.vid, e);
}

/* The entry passes its own tags again. */
int32_t restore_entry(uint32_t volt, uint32_t pon_port, uint32_t onu, const switch_port_service_entry &s,
                      vlan_transparent &e) {
    e.out_vlan_num = e.in_vlan_num;
    e.out_svlan = e.in_svlan;
    e.out_cvlan = e.in_cvlan;
    SwitchFlowSettings settings; /* no tag removed or added */
    settings.rate_off = SwitchRateOff::AfterQueue;
    settings.leave_vid = switch_outer_vlan(s.outVlanNum, s.out_cvlan.vid, s.out_svlan.vid);
    /* Into the VS VLAN of its outer tag, as a new transparent flow is. */
    const uint16_t outer = e.in_vlan_num == 2u ? e.in_svlan.vid : e.in_cvlan.vid;
    if (switch_check_vlan_valid(outer))
        settings.join_vid = outer;
    if (e.out_vlan_num == 1u || e.out_vlan_num == 2u)
        settings.tags = switch_flow_tags_of(e);
    return switch_program_flow(volt, pon_port, onu, e.flowid, settings);
}

/* An entry a port service retagged before an ONU's range flows came: the
 * range flows are the ONU's, the entry's own flow still carries the port
 * service's tags, and the port's delete gives it back. */
bool retagged_under_onu_range(const vlan_transparent &e) {
    return (e.cmd & SWITCH_TRANSPARENT_CMD_ONU_SERVICE) == 0 && (e.cmd & SWITCH_TRANSPARENT_CMD_ONU_RANGE) != 0 &&
           (e.out_vlan_num != e.in_vlan_num || e.out_cvlan.vid != e.in_cvlan.vid || e.out_svlan.vid != e.in_svlan.vid);
}

/* The PON-level bits an entry keeps after its port services went: those
 * whose extension flows could not all be taken down. */
uint8_t remaining_pon_bits(const vlan_transparent &e) {
    uint8_t bits = 0;
    for (const switch_tls_slot &t : e.tls_slot)
        if (t.used)
            bits |= SWITCH_TRANSPARENT_CMD_PON_TLS;
    for (const switch_vlanrange_slot &r : e.range_slot)
        if (r.used)
            bits |= SWITCH_TRANSPARENT_CMD_PON_RANGE;
    return bits;
}

// Failed ends the derivation of the request. Skipped is no error, but the service is neither built
// nor recorded, so it needs no table entry. Build is applied and recorded.
enum class Prepared { Failed, Skipped, Build };

/* Derives one service of a request and decides whether it is built. */
Prepared prepare_service(PortService &ps, bool *range) {
    const switch_service_derivation derived = switch_derive_and_merge(*ps.service);
    ps.info = derived.info;
    if (derived.result != SWITCH_OK)
        return Prepared::Failed;
    const switch_service_vlan_info &in = ps.info;
    *range = switch_check_vlanrange_service(ps.service, &ps.vlanid_min, &ps.vlanid_max) != 0;
    if (!*range) {
        const bool inverted = ps.vlanid_max != 0u && ps.vlanid_min > ps.vlanid_max;
        const bool outside = ps.vlanid_min != 0u &&
                             (in.in_cvlan.vid < ps.vlanid_min || in.in_cvlan.vid > ps.vlanid_max);
        if (inverted || outside)
            return Prepared::Skipped;
    }
    return Prepared::Build;
}

uint32_t free_service_entries(uint32_t pon_port) {
    uint32_t n = 0;
    for (const switch_port_service_entry &s : g_switch_port_resource[pon_port - 1u].service)
        n += s.used ? 0u : 1u;
    return n;
}

} // namespace

extern "C" {

int32_t switch_vro40735_add_port_vlan_service(uint32_t volt, uint16_t pon_port, switch_vlan_xlate_profile *services,
                                              uint32_t count) {
    if (!port_in_range(pon_port) || services == nullptr || count > SWITCH_PORT_SERVICE_NUM)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_AS_ERROR, "[%s %d] port_no=%d vlan_service=%p num=%d Input error!\n",
                      pon_port, static_cast<void *>(services), static_cast<int>(count));
    if (volt > kVoltMax)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_AS_ERROR, "[%s %d] volt=%d Input error!\n", static_cast<int>(volt));
    /* Every descriptor is checked before the first one is built. */
    for (uint32_t n = 0; n < count; ++n)
        if (!switch_check_service_descriptor(&services[n]))
            SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_AS_ERROR, "[%s %d] vlan_service[%u] is not valid, Input error!\n", n);
    const SwitchBeginEnd trace(SWITCH_DEBUG_VLAN, "add VOLT:%d PON:%d qinq vlan service", volt, pon_port);
    switch_port_vlan_service_input_params(pon_port, services, count);

    SwitchSteps step;
    {
        SwitchLockGuard lock(g_switch_vlan_op_lock);
        /* Every service built must be recorded, or the delete by port could
         * not take it down: a request the port's table cannot hold is
         * refused before anything is built.  The services are derived once,
         * up to the first that cannot be. */
        std::array<PortService, SWITCH_PORT_SERVICE_NUM> prepared{};
        std::array<Prepared, SWITCH_PORT_SERVICE_NUM> kind{};
        std::array<bool, SWITCH_PORT_SERVICE_NUM> ranges{};
        uint32_t derived = 0, needed = 0;
        for (; derived < count; ++derived) {
            PortService &ps = prepared[derived];
            ps.volt = volt;
            ps.pon_port = pon_port;
            ps.service = &services[derived];
            kind[derived] = prepare_service(ps, &ranges[derived]);
            if (kind[derived] == Prepared::Failed)
                break;
            needed += kind[derived] == Prepared::Build ? 1u : 0u;
        }
        if (needed > free_service_entries(pon_port))
            SWITCH_REFUSE(SWITCH_E_FULL, SWITCH_ALWAYS, "[%s %d] port_no=%d: %u services, %u free entries, refused\r\n",
                          pon_port, needed, free_service_entries(pon_port));

        for (uint32_t n = 0; n < derived; ++n) {
            PortService &ps = prepared[n];
            const bool range = ranges[n];
            const switch_service_vlan_info &in = ps.info;
            SWITCH_SAY(SWITCH_DEBUG_VLAN,
                       "[%s %d] in_cvid=%d in_svid=%d out_cvid=%d out_svid=%d in_num=%d out_num=%d "
                       "flow_field_flag=%d ethtype=%d vlanpri=%d\r\n",
                       in.in_cvlan.vid, in.in_svlan.vid, in.out_cvlan.vid, in.out_svlan.vid, in.in_num, in.out_num,
                       in.flow_field.flow_field_flag, in.flow_field.eth_type, in.flow_field.vlan_pri);
            SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] vlanrange_flag=%d in_cvlanid_min=%d in_cvlanid_max=%d\r\n",
                       range ? 1 : 0, ps.vlanid_min, ps.vlanid_max);
            if (kind[n] == Prepared::Skipped)
                continue;
            step(apply_service(ps, range));
            record_service(ps, range);
        }
        /* Services already provisioned stay; the guards release the lock and end the trace. */
        if (derived < count)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_AS_ERROR, "%s%d, vlan operation not support \n");
        recompute_field_mode(pon_port);
    }
    return step.fail_code();
}

int32_t switch_vro40735_delete_oltqinq_service_by_port(uint32_t volt, uint16_t pon_port) {
    if (!port_in_range(pon_port))
        SWITCH_REFUSE_PLAIN(SWITCH_E_FAIL, SWITCH_DEBUG_VLAN, "port_no para error!port_no=%d\n", pon_port);
    if (volt > kVoltMax)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_AS_ERROR, "[%s %d] volt=%d Input error!\n", static_cast<int>(volt));
    const SwitchBeginEnd trace(SWITCH_DEBUG_VLAN, "delete VOLT:%d PON:%d qinq vlan service", volt, pon_port);
    if (!convert_port(pon_port, SWITCH_HERE))
        return SWITCH_E_PARAM;

    /* Every step is taken; the result is -1 when one failed.  What could not
     * be done stays recorded for the same delete again: extension flows on
     * their entries with their bits, an entry whose flow was not fully given
     * back with its bit, and every service whose removal did not complete. */
    SwitchSteps step;
    {
        SwitchLockGuard lock(g_switch_vlan_op_lock);
        switch_port_resource &port = g_switch_port_resource[pon_port - 1u];
        bool kept = false;
        for (switch_port_service_entry &s : port.service) {
            if (s.used == 0)
                continue;
            SwitchSteps service;
            for (uint32_t i = 0; i < SWITCH_ONU_NUM; ++i) {
                switch_onu_transparent_table &t = g_switch_onu_vlan_transparent[pon_port - 1u][i];
                if (t.used == 0)
                    continue;
                const uint32_t onu = i + 1u;
                for (vlan_transparent &e : t.entry) {
                    if (e.used != 0 && retagged_under_onu_range(e) && port_service_matches(s, e)) {
                        /* Recorded as retagged until it is given back, for the delete again. */
                        const uint8_t out_num = e.out_vlan_num;
                        const vlan_info out_c = e.out_cvlan, out_s = e.out_svlan;
                        if (restore_entry(volt, pon_port, onu, s, e) != SWITCH_OK) {
                            e.out_vlan_num = out_num;
                            e.out_cvlan = out_c;
                            e.out_svlan = out_s;
                            service(SWITCH_E_FAIL);
                        }
                    }
                    if (e.used == 0 || cmd_is_onu_level(e))
                        continue;
                    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] , flowid = %d, vlan_transparent->in_vlan_num = %d,\n",
                               e.flowid, e.in_vlan_num);
                    SWITCH_SAY(SWITCH_DEBUG_VLAN,
                               "%s:%d, in_vlan_num1 = %d, in_vlan_num2 = %d, vid1 = %d, vid2 = %d.\r\n", s.inVlanNum,
                               e.in_vlan_num, s.in_cvlan.vid, e.in_cvlan.vid);
                    if (s.vlanrange != 0 && (e.cmd & SWITCH_TRANSPARENT_CMD_PON_RANGE) != 0 &&
                        switch_del_vlanrange_pon_qinq(volt, pon_port, onu, &e) != 0) {
                        SWITCH_SAY(SWITCH_AS_ERROR, "%s%d, vlan operation not support \r\n");
                        service(SWITCH_E_FAIL);
                    }
                    const uint8_t retagged = e.cmd & SWITCH_TRANSPARENT_CMD_PON_TLS;
                    bool given_back = true;
                    if (port_service_matches(s, e) && restore_entry(volt, pon_port, onu, s, e) != SWITCH_OK) {
                        given_back = false;
                        service(SWITCH_E_FAIL);
                    }
                    if (e.tls_used == 1u) {
                        if ((e.cmd & SWITCH_TRANSPARENT_CMD_PON_TLS) != 0 &&
                            switch_del_tls_pon_qinq(volt, pon_port, onu, &e) != 0) {
                            SWITCH_SAY(SWITCH_AS_ERROR, "%s%d, call switch_del_tls_pon_qinq failed\r\n");
                            service(SWITCH_E_FAIL);
                        }
                        if ((e.cmd & SWITCH_TRANSPARENT_CMD_PON_RANGE) != 0 &&
                            switch_del_vlanrange_pon_qinq(volt, pon_port, onu, &e) != 0) {
                            SWITCH_SAY(SWITCH_AS_ERROR, "%s%d, call switch_del_vlanrange_pon_qinq failed\r\n");
                            service(SWITCH_E_FAIL);
                        }
                    }
                    e.cmd = static_cast<uint8_t>(remaining_pon_bits(e) | (given_back ? 0u : retagged));
                }
            }
            step(service.fail_code());
            if (service.failed()) {
                kept = true;
                continue;
            }
            s = switch_port_service_entry{};
            g_switch_port_service_rate[pon_port - 1u][&s - port.service] = switch_port_service_rate{};
        }
        if (!kept)
            port = switch_port_resource{};
        step(switch_vro_release_left_vsvlans());
    }
    return step.fail_code();
}

int32_t switch_vro40735_set_onuvolt_service(uint16_t pon_port, uint16_t onu_id, uint32_t value, uint32_t volt) {
    (void)value; /* the host's, carried only */
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d], volt_id = %d, onu_id = %d, port_id = %d.\r\n", volt, onu_id, pon_port);
    if (onu_id < 1u || onu_id > SWITCH_ONU_NUM || volt > kVoltMax)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_AS_ERROR, "[%s %d] onu_id=%d volt=%d Input error!\n", onu_id,
                      static_cast<int>(volt));
    if (!convert_port(pon_port, SWITCH_HERE) || !port_in_range(pon_port))
        return SWITCH_E_PARAM;
    const uint32_t onu = onu_id == 1u ? SWITCH_ONU_NUM : onu_id - 1u;

    /* Every attachment is tried; -1 when one was refused. */
    SwitchSteps step;
    SwitchLockGuard lock(g_switch_vlan_op_lock);
    switch_onu_transparent_table &t = g_switch_onu_vlan_transparent[pon_port - 1u][onu - 1u];
    for (const vlan_transparent &e : t.entry) {
        if (e.used == 0)
            continue;
        if (e.out_vlan_num == 0u && e.tls_used == 1u) {
            for (const switch_tls_slot &slot : e.tls_slot) {
                if (slot.used == 0 || slot.flowid == SWITCH_QINQ_NO_FLOW)
                    continue;
                if (slot.out_num == 1u)
                    step(switch_vro_set_flow_fwd_attribute(volt, slot.out_cvid, slot.flowid));
                else if (slot.out_num == 2u)
                    step(switch_vro_set_flow_fwd_attribute(volt, slot.out_svid, slot.flowid));
            }
        } else if (e.out_vlan_num == 1u) {
            step(switch_vro_set_flow_fwd_attribute(volt, e.cmd != 0 ? e.out_cvlan.vid : e.in_cvlan.vid, e.flowid));
        } else if (e.out_vlan_num == 2u) {
            step(switch_vro_set_flow_fwd_attribute(volt, e.cmd != 0 ? e.out_svlan.vid : e.in_svlan.vid, e.flowid));
        }
    }
    return step.fail_code();
}

int32_t switch_vro40735_set_ponvolt_service(uint16_t pon_port, uint32_t value, uint32_t volt) {
    if (!port_in_range(pon_port))
        SWITCH_REFUSE_PLAIN(SWITCH_E_FAIL, SWITCH_DEBUG_VLAN, "port_no para error!port_no=%d\n", pon_port);
    /* Refused once here rather than by each of the 128 ONUs. */
    if (volt > kVoltMax)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_AS_ERROR, "[%s %d] volt=%d Input error!\n", static_cast<int>(volt));
    SwitchSteps step;
    for (uint32_t onu_id = 1; onu_id <= SWITCH_ONU_NUM; ++onu_id)
        step(switch_vro40735_set_onuvolt_service(pon_port, static_cast<uint16_t>(onu_id), value, volt));
    return step.fail_code();
}

// This function and the two after it do nothing and report success, so their result says nothing
// about the hardware.
int32_t switch_vro_add_port_vlan(void) { return SWITCH_OK; }
int32_t switch_delete_vlanrange_service_dispatch(void) { return SWITCH_OK; }
int32_t switch_vro_set_port_pvid(void) { return SWITCH_OK; }

} /* extern "C" */
