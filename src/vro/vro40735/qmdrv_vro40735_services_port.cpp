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

uint16_t g_switch_qinq_field_mode = 0;

} /* extern "C" */

namespace {

constexpr uint16_t kVlanAny = 65535u;
constexpr uint32_t kVoltMax = 7u;

/* Result of an operation that takes every step and reports whether all of
 * them were taken: -1 after the first refused one. */
struct Steps {
    int32_t rv = SWITCH_OK;
    void operator()(int32_t r) {
        if (r != SWITCH_OK && rv == SWITCH_OK)
            rv = SWITCH_E_FAIL;
    }
};

bool cmd_is_onu_level(const vlan_transparent &e) {
    return (e.cmd & (SWITCH_TRANSPARENT_CMD_ONU_SERVICE | SWITCH_TRANSPARENT_CMD_ONU_RANGE)) != 0;
}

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

/* The service's rate limits on a flow it takes over, and none where it
 * gives none: what an earlier service put on the flow goes. */
void apply_rates(Steps &step, uint16_t flowid, const switch_vlan_xlate_profile &service) {
    if (!rate_enabled(service.up_rate) || !rate_enabled(service.dn_rate))
        step(switch_disable_flow_car(flowid));
    if (rate_enabled(service.up_rate))
        step(switch_set_flow_car(flowid, SWITCH_FLOW_DIR_UP, &service.up_rate));
    if (rate_enabled(service.dn_rate))
        step(switch_set_flow_car(flowid, SWITCH_FLOW_DIR_DN, &service.dn_rate));
}

void recompute_field_mode(uint32_t pon_port) {
    g_switch_qinq_field_mode = 0;
    for (uint32_t i = 0; i < SWITCH_ONU_NUM && g_switch_qinq_field_mode == 0; ++i) {
        const switch_onu_transparent_table &t = g_switch_onu_vlan_transparent[pon_port - 1u][i];
        if (t.used != 0)
            g_switch_qinq_field_mode = switch_qinq_field_mode_of(&t);
    }
}

struct PortService {
    uint32_t volt;
    uint32_t pon_port;
    switch_vlan_xlate_profile *service;
    switch_service_vlan_info info;
    uint16_t vlanid_min;
    uint16_t vlanid_max;
};

/* A tagged entry matching a non-range service takes over its translation. */
int32_t retag_entry(const PortService &ps, uint32_t onu, vlan_transparent &e) {
    Steps step;
    const switch_service_vlan_info &in = ps.info;
    e.out_vlan_num = static_cast<uint8_t>(in.out_num);
    e.out_cvlan.vid = in.out_cvlan.vid;
    e.out_svlan.vid = in.out_svlan.vid;
    e.flow_field = in.flow_field;
    e.cmd |= SWITCH_TRANSPARENT_CMD_PON_TLS;

    vlan_oper_rule rule{};
    rule.ulFlowID = e.flowid;
    rule.enTagRmRule = in.in_num;
    rule.enTagAddRule = in.out_num;
    rule.in_cvid = e.in_cvlan.vid;
    rule.in_svid = e.in_svlan.vid;
    rule.out_cvid = (in.out_num == 2u && in.out_cvlan.vid >= kVlanAny) ? e.in_cvlan.vid : in.out_cvlan.vid;
    rule.out_svid = in.out_svlan.vid;
    step(switch_update_vlan_oper_rule(&rule));
    apply_rates(step, e.flowid, *ps.service);
    step(switch_vro_set_hqos(ps.pon_port, onu, e.flowid));
    step(switch_vro_del_flow_fwd_attribute(ps.volt, attached_vlan(ps.volt, e.flowid, e.in_cvlan.vid), e.flowid));
    if (in.out_num == 2u)
        step(switch_vro_set_flow_fwd_attribute(ps.volt, in.out_svlan.vid, e.flowid));
    else if (in.out_num == 1u)
        step(switch_vro_set_flow_fwd_attribute(ps.volt, in.out_cvlan.vid, e.flowid));
    step(switch_vro_set_vlan_pri_and_tpid(e.flowid, in.in_svlan, in.in_cvlan, in.out_svlan, in.out_cvlan));
    return step.rv;
}

/* An untagged entry gets an S-VLAN on any single-tagged traffic. */
int32_t stack_untagged_entry(const PortService &ps, uint32_t onu, vlan_transparent &e) {
    Steps step;
    const switch_service_vlan_info &in = ps.info;
    e.cmd |= SWITCH_TRANSPARENT_CMD_PON_TLS;
    e.out_vlan_num = 2;
    e.out_cvlan.vid = in.out_cvlan.vid;
    e.out_svlan.vid = in.out_svlan.vid;

    vlan_oper_rule rule{};
    rule.ulFlowID = e.flowid;
    rule.enTagRmRule = 0;
    rule.enTagAddRule = 1;
    rule.out_cvid = in.out_svlan.vid;
    step(switch_update_vlan_oper_rule(&rule));
    SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] , tunnel_id = %d, flowid = %d, svlan = %d.\n", __func__, __LINE__,
                 e.tunnel_id, e.flowid, in.out_svlan.vid);
    apply_rates(step, e.flowid, *ps.service);
    step(switch_vro_set_hqos(ps.pon_port, onu, e.flowid));
    /* A flow an earlier service stacked forwards elsewhere: it leaves there
     * first, or the attachment would keep it where it is. */
    if (e.flowid < SWITCH_FLOWID_NUM) {
        const switch_vs_vlan_flow &now = g_switch_vs_vlan_flow[e.flowid];
        if (now.used != 0 && (now.volt != ps.volt || now.vlan_id != in.out_svlan.vid))
            step(switch_vro_del_flow_fwd_attribute(now.volt, now.vlan_id, e.flowid));
    }
    step(switch_vro_set_flow_fwd_attribute(ps.volt, in.out_svlan.vid, e.flowid));
    step(switch_vro_set_vlan_pri_and_tpid(e.flowid, in.in_svlan, in.in_cvlan, in.out_svlan, in.out_cvlan));
    return step.rv;
}

/* A tagged entry inside a range service's VLANs is stacked in place. */
int32_t stack_range_entry(const PortService &ps, uint32_t onu, vlan_transparent &e) {
    Steps step;
    const switch_service_vlan_info &in = ps.info;
    e.cmd |= SWITCH_TRANSPARENT_CMD_PON_TLS;
    e.out_vlan_num = static_cast<uint8_t>(in.out_num);
    e.out_cvlan.vid = e.in_cvlan.vid;
    e.out_svlan.vid = in.out_svlan.vid;

    vlan_oper_rule rule{};
    rule.ulFlowID = e.flowid;
    rule.enTagRmRule = in.in_num;
    rule.enTagAddRule = in.out_num;
    rule.out_cvid = in.out_cvlan.vid;
    rule.out_svid = in.out_svlan.vid;
    step(switch_update_vlan_oper_rule(&rule));
    SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] , tunnel_id = %d, flowid = %d, cvlan = %d, svlan = %d.\n", __func__,
                 __LINE__, e.tunnel_id, e.flowid, e.out_cvlan.vid, in.out_svlan.vid);
    apply_rates(step, e.flowid, *ps.service);
    step(switch_vro_set_hqos(ps.pon_port, onu, e.flowid));
    step(switch_vro_del_flow_fwd_attribute(ps.volt, attached_vlan(ps.volt, e.flowid, e.in_cvlan.vid), e.flowid));
    step(switch_vro_set_flow_fwd_attribute(ps.volt, in.out_svlan.vid, e.flowid));
    step(switch_vro_set_vlan_pri_and_tpid(e.flowid, in.in_svlan, in.in_cvlan, in.out_svlan, in.out_cvlan));
    return step.rv;
}

/* Applies one derived service to every ONU of the port: 0, or -1 when any
 * step of it failed (the other entries are still served). */
int32_t apply_service(PortService &ps, bool range) {
    Steps step;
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
                SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] vlan_cmd = %d, tunnel_id = %d, vlan_min = %d, vlan_max = %d\r\n",
                             __func__, __LINE__, e.cmd, e.tunnel_id, ps.vlanid_min, ps.vlanid_max);
                if (e.in_vlan_num == 0u && in.in_num == 1u) {
                    ret = switch_add_vlanrange_pon_qinq(ps.volt, ps.pon_port, onu, &e, ps.service);
                    if (ret != 0)
                        SWITCH_ERROR_REPORT("%s%d, vlan operation not support \r\n", __func__, __LINE__);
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
                    SWITCH_ERROR_REPORT("%s%d, vlan operation not support \r\n", __func__, __LINE__);
                step(ret);
            } else if (in.in_num == 1u && in.out_num == 2u && in.in_cvlan.vid >= kVlanAny) {
                step(stack_untagged_entry(ps, onu, e));
            }
        }
    }
    return step.rv;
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
        s.in_cvlan = ps.info.in_cvlan;
        s.in_svlan = ps.info.in_svlan;
        s.out_cvlan = ps.info.out_cvlan;
        s.out_svlan = ps.info.out_svlan;
        port.valid = 1;
        return;
    }
}

bool convert_port(uint32_t pon_port, const char *func, int line) {
    uint16_t phy = 0;
    if (g_func_logicport_to_physicalport == nullptr || g_func_logicport_to_physicalport(pon_port, &phy) != 0) {
        switch_console("[%s %d] port map failed\n", func, line);
        return false;
    }
    return true;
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
    Steps step;
    e.out_vlan_num = e.in_vlan_num;
    e.out_svlan = e.in_svlan;
    e.out_cvlan = e.in_cvlan;
    vlan_oper_rule rule{};
    rule.ulFlowID = e.flowid;
    step(switch_update_vlan_oper_rule(&rule));
    step(switch_vro_set_hqos(pon_port, onu, e.flowid));
    step(switch_disable_flow_car(e.flowid));
    if (s.outVlanNum == 1u)
        step(switch_vro_del_flow_fwd_attribute(volt, s.out_cvlan.vid, e.flowid));
    else if (s.outVlanNum == 2u)
        step(switch_vro_del_flow_fwd_attribute(volt, s.out_svlan.vid, e.flowid));
    /* Into the VS VLAN of its outer tag, as a new transparent flow is. */
    const uint16_t outer = e.in_vlan_num == 2u ? e.in_svlan.vid : e.in_cvlan.vid;
    if (switch_check_vlan_valid(outer))
        step(switch_vro_set_flow_fwd_attribute(volt, outer, e.flowid));
    if (e.out_vlan_num == 1u || e.out_vlan_num == 2u)
        step(switch_vro_set_vlan_pri_and_tpid(e.flowid, e.in_svlan, e.in_cvlan, e.in_svlan, e.in_cvlan));
    return step.rv;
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

enum class Prepared { Failed, Skipped, Build };

/* Derives one service of a request and decides whether it is built. */
Prepared prepare_service(PortService &ps, bool *range) {
    switch_service_vlan_info &in = ps.info;
    switch_init_vlan_info(&in.in_cvlan);
    switch_init_vlan_info(&in.in_svlan);
    switch_init_vlan_info(&in.out_cvlan);
    switch_init_vlan_info(&in.out_svlan);
    if (switch_convert_vlan_for_service(ps.service, &in.in_cvlan, &in.in_svlan, &in.out_cvlan, &in.out_svlan,
                                        &in.flow_field, &in.in_num, &in.out_num) != 0)
        return Prepared::Failed;
    *range = switch_check_vlanrange_service(ps.service, &ps.vlanid_min, &ps.vlanid_max) != 0;
    if (!*range) {
        const bool inverted = ps.vlanid_max != 0u && ps.vlanid_min > ps.vlanid_max;
        const bool outside =
            ps.vlanid_min != 0u && (in.in_cvlan.vid < ps.vlanid_min || in.in_cvlan.vid > ps.vlanid_max);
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
                                              uint32_t count)
{
    bool valid = port_in_range(pon_port) && services != nullptr && count <= SWITCH_PORT_SERVICE_NUM && volt <= kVoltMax;
    /* Every descriptor is checked before the first one is built. */
    for (uint32_t n = 0; valid && n < count; ++n)
        valid = switch_check_service_descriptor(&services[n]) != 0;
    if (!valid) {
        SWITCH_ERROR_REPORT("[%s %d] port_no=%d vlan_service=%p num=%d Input error!\n", __func__, __LINE__, pon_port,
                            static_cast<void *>(services), static_cast<int>(count));
        return SWITCH_E_PARAM;
    }
    SWITCH_TRACE(SWITCH_DEBUG_VLAN, "------Begin: add VOLT:%d PON:%d qinq vlan service------\r\n", volt, pon_port);
    switch_port_vlan_service_input_params(pon_port, services, count);

    Steps step;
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
        if (needed > free_service_entries(pon_port)) {
            switch_console("[%s %d] port_no=%d: %u services, %u free entries, refused\r\n", __func__, __LINE__,
                           pon_port, needed, free_service_entries(pon_port));
            return SWITCH_E_FULL;
        }

        for (uint32_t n = 0; n < derived; ++n) {
            PortService &ps = prepared[n];
            const bool range = ranges[n];
            const switch_service_vlan_info &in = ps.info;
            SWITCH_TRACE(SWITCH_DEBUG_VLAN,
                         "[%s %d] in_cvid=%d in_svid=%d out_cvid=%d out_svid=%d in_num=%d out_num=%d "
                         "flow_field_flag=%d ethtype=%d vlanpri=%d\r\n",
                         __func__, __LINE__, in.in_cvlan.vid, in.in_svlan.vid, in.out_cvlan.vid, in.out_svlan.vid,
                         in.in_num, in.out_num, in.flow_field.flow_field_flag, in.flow_field.eth_type,
                         in.flow_field.vlan_pri);
            SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] vlanrange_flag=%d in_cvlanid_min=%d in_cvlanid_max=%d\r\n",
                         __func__, __LINE__, range ? 1 : 0, ps.vlanid_min, ps.vlanid_max);
            if (kind[n] == Prepared::Skipped)
                continue;
            step(apply_service(ps, range));
            record_service(ps, range);
        }
        if (derived < count) {
            SWITCH_ERROR_REPORT("%s%d, vlan operation not support \n", __func__, __LINE__);
            return SWITCH_E_FAIL; /* the guard releases the lock */
        }
        recompute_field_mode(pon_port);
    }
    SWITCH_TRACE(SWITCH_DEBUG_VLAN, "------End: add VOLT:%d PON:%d qinq vlan service------\r\n", volt, pon_port);
    return step.rv;
}

int32_t switch_vro40735_delete_oltqinq_service_by_port(uint32_t volt, uint16_t pon_port)
{
    if (!port_in_range(pon_port)) {
        SWITCH_TRACE(SWITCH_DEBUG_VLAN, "port_no para error!port_no=%d\n", pon_port);
        return SWITCH_E_FAIL;
    }
    if (volt > kVoltMax) {
        SWITCH_ERROR_REPORT("[%s %d] volt=%d Input error!\n", __func__, __LINE__, static_cast<int>(volt));
        return SWITCH_E_PARAM;
    }
    SWITCH_TRACE(SWITCH_DEBUG_VLAN, "------Begin: delete VOLT:%d PON:%d qinq vlan service------\r\n", volt, pon_port);
    if (!convert_port(pon_port, __func__, __LINE__))
        return SWITCH_E_PARAM;

    /* Every step is taken; the result is -1 when one failed.  What could not
     * be done stays recorded for the same delete again: extension flows on
     * their entries with their bits, an entry whose flow was not fully given
     * back with its bit, and every service whose removal did not complete. */
    Steps step;
    {
        SwitchLockGuard lock(g_switch_vlan_op_lock);
        switch_port_resource &port = g_switch_port_resource[pon_port - 1u];
        bool kept = false;
        for (switch_port_service_entry &s : port.service) {
            if (s.used == 0)
                continue;
            Steps service;
            for (uint32_t i = 0; i < SWITCH_ONU_NUM; ++i) {
                switch_onu_transparent_table &t = g_switch_onu_vlan_transparent[pon_port - 1u][i];
                if (t.used == 0)
                    continue;
                const uint32_t onu = i + 1u;
                for (vlan_transparent &e : t.entry) {
                    if (e.used == 0 || cmd_is_onu_level(e))
                        continue;
                    SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d] , flowid = %d, vlan_transparent->in_vlan_num = %d,\n",
                                 __func__, __LINE__, e.flowid, e.in_vlan_num);
                    SWITCH_TRACE(SWITCH_DEBUG_VLAN, "%s:%d, in_vlan_num1 = %d, in_vlan_num2 = %d, vid1 = %d, vid2 = %d.\r\n",
                                 __func__, __LINE__, s.inVlanNum, e.in_vlan_num, s.in_cvlan.vid, e.in_cvlan.vid);
                    if (s.vlanrange != 0 && (e.cmd & SWITCH_TRANSPARENT_CMD_PON_RANGE) != 0 &&
                        switch_del_vlanrange_pon_qinq(volt, pon_port, onu, &e) != 0) {
                        SWITCH_ERROR_REPORT("%s%d, vlan operation not support \r\n", __func__, __LINE__);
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
                            SWITCH_ERROR_REPORT("%s%d, call switch_del_tls_pon_qinq failed\r\n", __func__, __LINE__);
                            service(SWITCH_E_FAIL);
                        }
                        if ((e.cmd & SWITCH_TRANSPARENT_CMD_PON_RANGE) != 0 &&
                            switch_del_vlanrange_pon_qinq(volt, pon_port, onu, &e) != 0) {
                            SWITCH_ERROR_REPORT("%s%d, call switch_del_vlanrange_pon_qinq failed\r\n", __func__,
                                                __LINE__);
                            service(SWITCH_E_FAIL);
                        }
                    }
                    e.cmd = static_cast<uint8_t>(remaining_pon_bits(e) | (given_back ? 0u : retagged));
                }
            }
            step(service.rv);
            if (service.rv != SWITCH_OK) {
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
    SWITCH_TRACE(SWITCH_DEBUG_VLAN, "------End: delete VOLT:%d PON:%d qinq vlan service------\r\n", volt, pon_port);
    return step.rv;
}

int32_t switch_vro40735_set_onuvolt_service(uint16_t pon_port, uint16_t onu_id, uint32_t value, uint32_t volt)
{
    (void)value; /* the host's, carried only */
    SWITCH_TRACE(SWITCH_DEBUG_VLAN, "[%s %d], volt_id = %d, onu_id = %d, port_id = %d.\r\n", __func__, __LINE__,
                 volt, onu_id, pon_port);
    if (onu_id < 1u || onu_id > SWITCH_ONU_NUM || volt > kVoltMax) {
        SWITCH_ERROR_REPORT("[%s %d] onu_id=%d volt=%d Input error!\n", __func__, __LINE__, onu_id,
                            static_cast<int>(volt));
        return SWITCH_E_PARAM;
    }
    if (!convert_port(pon_port, __func__, __LINE__) || !port_in_range(pon_port))
        return SWITCH_E_PARAM;
    const uint32_t onu = onu_id == 1u ? SWITCH_ONU_NUM : onu_id - 1u;

    /* Every attachment is tried; -1 when one was refused. */
    Steps step;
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
    return step.rv;
}

int32_t switch_vro40735_set_ponvolt_service(uint16_t pon_port, uint32_t value, uint32_t volt)
{
    if (!port_in_range(pon_port)) {
        SWITCH_TRACE(SWITCH_DEBUG_VLAN, "port_no para error!port_no=%d\n", pon_port);
        return SWITCH_E_FAIL;
    }
    /* Refused once here rather than by each of the 128 ONUs. */
    if (volt > kVoltMax) {
        SWITCH_ERROR_REPORT("[%s %d] volt=%d Input error!\n", __func__, __LINE__, static_cast<int>(volt));
        return SWITCH_E_PARAM;
    }
    Steps step;
    for (uint32_t onu_id = 1; onu_id <= SWITCH_ONU_NUM; ++onu_id)
        step(switch_vro40735_set_onuvolt_service(pon_port, static_cast<uint16_t>(onu_id), value, volt));
    return step.rv;
}

int32_t switch_vro_add_port_vlan(void) { return SWITCH_OK; }
int32_t switch_delete_vlanrange_service_dispatch(void) { return SWITCH_OK; }
int32_t switch_vro_set_port_pvid(void) { return SWITCH_OK; }

} /* extern "C" */
