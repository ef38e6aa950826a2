/*
 * Command handlers: service tables, flows and VS VLANs, and the test
 * commands that build services and VLAN rules directly.
 *
 * The test commands build their requests in one request buffer under
 * g_switch_cli_lock (a service record is 42744 bytes, too big for the
 * stack of a shell task).
 */
#include <string.h>

#include "npd_api.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_cli.h"
#include "vro_qos.h"
#include "vro_services.h"

/* Room for one ONU VLAN service request of one service, or one port service. */
constexpr size_t kCliRequestSize = offsetof(onu_vlan_service, services) + sizeof(switch_vlan_xlate_profile);
// The buffer size adds one service record to this header. With the record size given at the top of
// the file that is 44 + 42744 = 42788 bytes. If the header layout changes, the build stops here.
static_assert(offsetof(onu_vlan_service, services) == 44, "one service follows the request header");

/* Parameters of the performance test. */
struct switch_cli_perf_test {
    // Set by the enable command alone; the set command carries it over. While it is nonzero, each
    // set command also runs a timed address look-up.
    uint32_t enable;
    // Becomes 1 once parameters have been stored, so the dump can leave out values that were never
    // entered.
    uint32_t set;
    uint32_t pon;
    uint32_t onu;
    uint32_t tunnel;
    uint32_t vlan;
    uint8_t mac[6];
};

extern "C" {
/* Request buffer of the test commands, under g_switch_cli_lock. */
alignas(8) uint8_t s_cli_request[kCliRequestSize];
/* PON ports per volt that the olt_qinq tests gave services to (bit p - 1),
 * under g_switch_cli_lock. */
uint16_t s_cli_oltqinq_ports[SWITCH_VOLT_NUM];
// Read and written under g_switch_cli_lock, like the request buffer.
switch_cli_perf_test s_cli_perf_test;
}

namespace {

// This view and cli_port_buffer cover the same bytes, so only one kind of request can exist at a
// time. Hold g_switch_cli_lock from filling the request until the driver call has returned.
onu_vlan_service *cli_onu_buffer() { return reinterpret_cast<onu_vlan_service *>(s_cli_request); }
switch_vlan_xlate_profile *cli_port_buffer() { return reinterpret_cast<switch_vlan_xlate_profile *>(s_cli_request); }

// 0x8100 is the IEEE 802.1Q tag type. It is written into both the old and the new tag of each
// action.
constexpr uint16_t kCliTpid = 0x8100u;

// Builds a record for one tunnel with neutral actions, which cli_set_action then fills in. tunnel
// is cut to 16 bits, so callers must limit it first; the test commands accept at most 65535.
void cli_init_service(switch_vlan_xlate_profile *s, uint32_t tunnel, uint32_t action_num) {
    switch_zero_table(s, sizeof *s);
    s->vlan_tunnel_num = 1;
    s->vlan_tunnel_id[0] = static_cast<uint16_t>(tunnel);
    s->vlan_action_num = static_cast<uint16_t>(action_num);
    // The whole action array is preset, not just the first action_num entries. After the clearing
    // above, an untouched VLAN or priority would read as 0, which is a value of its own, rather
    // than as none.
    for (auto &a : s->vlan_action) {
        a.tpid = kCliTpid;
        a.new_tpid = kCliTpid;
        a.vid = SWITCH_VLAN_NONE;
        a.new_vid = SWITCH_VLAN_NONE;
        a.cos = SWITCH_COS_NONE;
        a.new_cos = SWITCH_COS_NONE;
    }
}

// Changes only the two VLAN ids and the command. The tag types and the none priorities from
// cli_init_service stay, so that function has to run first.
void cli_set_action(switch_vlan_xlate_action *a, uint32_t vid, uint32_t new_vid, uint32_t cmd) {
    a->vid = static_cast<uint16_t>(vid);
    a->new_vid = static_cast<uint16_t>(new_vid);
    a->vlan_cmd = cmd;
}

/* ONU VLAN service request of one service in the request buffer. */
onu_vlan_service *cli_onu_request(uint32_t onu_id, uint32_t tunnel, uint32_t action_num) {
    onu_vlan_service *r = cli_onu_buffer();
    // Only the header is cleared here, because cli_init_service clears the large service record
    // itself. Leftovers of the previous request are gone once both have run.
    memset(r, 0, offsetof(onu_vlan_service, services));
    r->onu_id = static_cast<uint16_t>(onu_id);
    r->onu_service_num = 1;
    cli_init_service(&r->services[0], tunnel, action_num);
    return r;
}

// Prints a tag as type, priority and VLAN id, so a tag with type 0x8100, priority 3 and VLAN 100
// appears as name[0x8100 3 100].
void cli_print_tag(struct vty *vty, const char *name, const vlan_info &t) {
    vty_out(vty, " %s[0x%04x %u %u]", name, t.tpid, t.cos, t.vid);
}

/* The four tags of a record, and the end of its line. */
template <typename Record> void cli_print_tags(struct vty *vty, const Record &r) {
    cli_print_tag(vty, "in_c", r.in_cvlan);
    cli_print_tag(vty, "in_s", r.in_svlan);
    cli_print_tag(vty, "out_c", r.out_cvlan);
    cli_print_tag(vty, "out_s", r.out_svlan);
    vty_out(vty, "\r\n");
}

void cli_print_rate(struct vty *vty, const char *name, const switch_rate_profile &r) {
    vty_out(vty, "%s pir = %u \r\n%s cir = %u \r\n%s cbs = %u \r\n%s ebs = %u \r\n", name, r.pir, name, r.cir, name,
            r.cbs, name, r.ebs);
}

/* PON port and ONU id words of the display commands; onu via the internal number. */
int32_t cli_get_pon_onu_index(const char *port_text, const char *onu_text, uint32_t *port, uint32_t *onu_id,
                              uint16_t *onu) {
    // On success *onu_id keeps the number as typed, for printing, and *onu is the zero-based index
    // into the per-ONU tables. The two must not be swapped.
    if (switch_cli_get_u32(port_text, 1, SWITCH_PON_PORT_NUM, port) != SWITCH_OK ||
        switch_cli_get_u32(onu_text, 1, SWITCH_ONU_NUM, onu_id) != SWITCH_OK)
        return SWITCH_E_PARAM;
    *onu = static_cast<uint16_t>(switch_vro_qos_internal_onu(*onu_id) - 1); /* table index */
    return SWITCH_OK;
}

/* Checked PON port / ONU of the test commands: a number out of range prints
 * the test's own message (not the shell's input error) and the command
 * fails. */
int32_t cli_get_test_pon_onu(struct vty *vty, const char *port_text, const char *onu_text, uint32_t *port,
                             uint32_t *onu, bool *refused) {
    *refused = false;
    // Any 32-bit number passes here, so that the range checks below can answer with their own
    // message. Only a word that is not a number becomes an input error.
    if (switch_cli_get_u32(port_text, 0, 0xFFFFFFFFu, port) != SWITCH_OK ||
        switch_cli_get_u32(onu_text, 0, 0xFFFFFFFFu, onu) != SWITCH_OK)
        return SWITCH_E_PARAM;
    // At most one message is printed, as the ONU is looked at only when the port is in range.
    // SWITCH_OK is returned for a refused number too, so the caller has to test refused before
    // using the values. The signed print shows 4294967295 as -1.
    if (*port < 1 || *port > SWITCH_PON_PORT_NUM) {
        vty_out(vty, "para no error ,port_no = %d \r\n", static_cast<int>(*port));
        *refused = true;
    } else if (*onu < 1 || *onu > SWITCH_ONU_NUM) {
        vty_out(vty, "para no error ,onu_id = %d \r\n", static_cast<int>(*onu));
        *refused = true;
    }
    return SWITCH_OK;
}

/* One olt_qinq test: count services of one or two actions on one tunnel. */
struct cli_oltqinq_test {
    uint32_t actions;    /* 1 or 2 */
    uint32_t cmd0, cmd1; /* VLAN commands of the two actions */
    int32_t old_step;    /* +1 increase */
    int32_t new_step;    /* +1 increase, -1 decrease, 0 repeat (first action's result) */
    bool same_vlan;      /* transparent: the result is the old VLAN */
    uint32_t vlan_min;   /* lowest old VLAN accepted */
};

int cli_run_oltqinq(struct vty *vty, int argc, const char *argv[], const cli_oltqinq_test &t) {
    /* words: volt pon tunnel count old_start [new_start [outer_start]] onu_type */
    const int words = t.same_vlan ? 6 : (t.actions == 2 ? 8 : 7);
    SWITCH_CLI_NEED_ARGS(words);
    static const char *const kOnuTypes[] = {"1g1g", "1g10g", "10g10g"};
    uint32_t volt = 0, pon = 0, tunnel = 0, count = 0, old_start = 0, new_start = 0, outer = 0, type = 0;
    const uint32_t count_max = t.same_vlan ? 4096u : 4095u;
    if (switch_cli_get_u32(argv[0], 0, SWITCH_VOLT_NUM - 1, &volt) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 1, SWITCH_PON_PORT_NUM, &pon) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 0, 4096, &tunnel) != SWITCH_OK ||
        switch_cli_get_u32(argv[3], 1, count_max, &count) != SWITCH_OK ||
        switch_cli_get_u32(argv[4], t.vlan_min, 4095, &old_start) != SWITCH_OK ||
        (!t.same_vlan && switch_cli_get_u32(argv[5], 1, 4095, &new_start) != SWITCH_OK) ||
        (t.actions == 2 && switch_cli_get_u32(argv[6], 1, 4095, &outer) != SWITCH_OK) ||
        switch_cli_get_word(argv[words - 1], kOnuTypes, 3, &type) != SWITCH_OK)
        return switch_cli_input_error(vty);
    if (count > SWITCH_PORT_SERVICE_NUM) {
        vty_out(vty, "count %u limited to %u services\r\n", count, SWITCH_PORT_SERVICE_NUM);
        count = SWITCH_PORT_SERVICE_NUM;
    }
    SwitchLockGuard guard(g_switch_cli_lock);
    uint32_t added = 0;
    int32_t ret = 0;
    switch_cli_progress progress;
    switch_cli_progress_start(&progress, vty, "port vlan services", count);
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t old_vid = static_cast<int64_t>(old_start) + t.old_step * static_cast<int64_t>(i);
        const int64_t new_vid = t.same_vlan ? old_vid
                                            : static_cast<int64_t>(new_start) + t.new_step * static_cast<int64_t>(i);
        if (old_vid < t.vlan_min || old_vid > 4095 || new_vid < 1 || new_vid > 4095) {
            vty_out(vty, "vlan out of range after %u services\r\n", added);
            break;
        }
        switch_vlan_xlate_profile *s = cli_port_buffer();
        cli_init_service(s, tunnel, t.actions);
        cli_set_action(&s->vlan_action[0], static_cast<uint32_t>(old_vid), static_cast<uint32_t>(new_vid), t.cmd0);
        if (t.actions == 2)
            cli_set_action(&s->vlan_action[1], SWITCH_VLAN_NONE, outer, t.cmd1);
        ret = qmdrv_switch_add_port_vlan_service(volt, pon, s, 1);
        if (ret != 0)
            break;
        s_cli_oltqinq_ports[volt] = static_cast<uint16_t>(s_cli_oltqinq_ports[volt] | (1u << (pon - 1)));
        ++added;
        switch_cli_progress_step(&progress, added);
    }
    if (ret != 0)
        vty_out(vty, "volt %u pon %u tunnel %u (%s): stopped after %u services\r\n", volt, pon, tunnel, kOnuTypes[type],
                added);
    return switch_cli_result_line(vty, "add port vlan service", ret,
                                  "volt %u pon %u tunnel %u (%s): %u services added\r\n", volt, pon, tunnel,
                                  kOnuTypes[type], added);
}

/* Each PON port the transparent entries of whose tunnel get a rule. */
int32_t cli_update_rule(struct vty *vty, vlan_oper_rule *rule) {
    // The line is printed for failures as well, with the code at its end, and the code is returned
    // so that a caller looping over flows can remember it. Both callers hold
    // g_switch_vlan_op_lock.
    int32_t ret = switch_update_vlan_oper_rule(rule);
    vty_out(vty, "flow %u: rm %u add %u in_cvid %u in_svid %u out_cvid %u out_svid %u, ret = %d\r\n", rule->ulFlowID,
            rule->enTagRmRule, rule->enTagAddRule, rule->in_cvid, rule->in_svid, rule->out_cvid, rule->out_svid, ret);
    return ret;
}

/* rm add incvlan insvlan outcvlan outsvlan from argv[0..5] into a rule. */
int32_t cli_get_rule(const char *const *argv, vlan_oper_rule *rule) {
    uint32_t v[6];
    const uint32_t lo[6] = {0, 0, 1, 1, 1, 1};
    /* The command strings offer 4096, which is no VLAN: it is refused here. */
    const uint32_t hi[6] = {2, 2, 4095, 4095, 4095, 4095};
    for (uint32_t i = 0; i < 6; ++i)
        if (switch_cli_get_u32(argv[i], lo[i], hi[i], &v[i]) != SWITCH_OK)
            return SWITCH_E_PARAM;
    memset(rule, 0, sizeof *rule);
    rule->enTagRmRule = v[0];
    rule->enTagAddRule = v[1];
    rule->in_cvid = static_cast<uint16_t>(v[2]);
    rule->in_svid = static_cast<uint16_t>(v[3]);
    rule->out_cvid = static_cast<uint16_t>(v[4]);
    rule->out_svid = static_cast<uint16_t>(v[5]);
    return SWITCH_OK;
}

/* Services in an ONU's service record, and whether it has transparent flows. */
uint32_t cli_onu_service_count(uint32_t port, uint32_t onu_id) {
    // The resource table counts ONUs from 0, so 1 is taken off the internal number.
    const uint32_t onu = switch_vro_qos_internal_onu(onu_id) - 1;
    // This function takes the lock itself. cl_switch_test_onuqinq calls it while holding
    // g_switch_cli_lock, so the order is g_switch_cli_lock first, then g_switch_vlan_op_lock;
    // taking them the other way round elsewhere could deadlock.
    SwitchLockGuard guard(g_switch_vlan_op_lock);
    uint32_t n = 0;
    for (const switch_onu_service_entry &s : g_switch_onu_vlan_resource[port - 1][onu].service)
        n += s.used != 0 ? 1u : 0u;
    return n;
}

// Tells whether at least one transparent entry of the ONU is in use, stopping at the first. The
// lock is released on return, so the answer describes the moment of the scan.
bool cli_onu_has_flows(uint32_t port, uint32_t onu_id) {
    const uint32_t onu = switch_vro_qos_internal_onu(onu_id) - 1;
    SwitchLockGuard guard(g_switch_vlan_op_lock);
    for (const vlan_transparent &e : g_switch_onu_vlan_transparent[port - 1][onu].entry)
        if (e.used != 0)
            return true;
    return false;
}

int cli_set_tls(struct vty *vty, uint32_t volt, uint32_t pon, uint32_t first, uint32_t last, uint32_t value) {
    int32_t result = 0;
    for (uint32_t onu = first; onu <= last; ++onu) {
        if (!cli_onu_has_flows(pon, onu)) {
            vty_out(vty, "onu %u has no transparent flows\r\n", onu);
            continue;
        }
        int32_t ret = qmdrv_switch_set_onuvolt_service(pon, onu, value, volt);
        if (ret != 0) {
            vty_out(vty, "onu %u: set tls vlan failed, ret = %d\r\n", onu, ret);
            result = ret;
        }
    }
    return switch_cli_result(vty, "set tls vlan", result);
}

} // namespace

extern "C" {

/* ------------------------------------------------------------ displays */
int cl_show_bind_onuqinq_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t port = 0, onu_id = 0;
    uint16_t onu = 0;
    if (cli_get_pon_onu_index(argv[0], argv[1], &port, &onu_id, &onu) != SWITCH_OK)
        return switch_cli_input_error(vty);
    SwitchLockGuard guard(g_switch_vlan_op_lock);
    const switch_onu_vlan_resource &r = g_switch_onu_vlan_resource[port - 1][onu];
    vty_out(vty, "pon %u onu %u: valid %u\r\n", port, onu_id, r.valid);
    cli_print_rate(vty, "up", r.up_rate);
    cli_print_rate(vty, "dn", r.dn_rate);
    for (uint32_t i = 0; i < SWITCH_TUNNEL_NUM; ++i) {
        const switch_onu_service_entry &s = r.service[i];
        if (s.used == 0)
            continue;
        vty_out(vty, "[%u] volt %u tunnel %u range %u (%u-%u) in %u out %u", i, s.volt, s.tunnel_id, s.vlanrange,
                s.vlanid_min, s.vlanid_max, s.in_vlan_num, s.out_vlan_num);
        cli_print_tags(vty, s);
    }
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

int cl_show_bind_ponqinq_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t port = 0;
    if (switch_cli_get_u32(argv[0], 1, SWITCH_PON_PORT_NUM, &port) != SWITCH_OK)
        return switch_cli_input_error(vty);
    SwitchLockGuard guard(g_switch_vlan_op_lock);
    const switch_port_resource &r = g_switch_port_resource[port - 1];
    vty_out(vty, "pon %u: valid %u\r\n", port, r.valid);
    cli_print_rate(vty, "up", r.up_rate);
    cli_print_rate(vty, "dn", r.dn_rate);
    for (uint32_t i = 0; i < SWITCH_PORT_SERVICE_NUM; ++i) {
        const switch_port_service_entry &s = r.service[i];
        if (s.used == 0)
            continue;
        vty_out(vty, "[%u] volt %u range %u (%u-%u) in %u out %u", i, s.volt_id, s.vlanrange, s.in_vlanid_min,
                s.in_vlanid_max, s.inVlanNum, s.outVlanNum);
        cli_print_tags(vty, s);
    }
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

int cl_show_bind_onu_transparent_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t port = 0, onu_id = 0;
    uint16_t onu = 0;
    if (cli_get_pon_onu_index(argv[0], argv[1], &port, &onu_id, &onu) != SWITCH_OK)
        return switch_cli_input_error(vty);
    SwitchLockGuard guard(g_switch_vlan_op_lock);
    const switch_onu_transparent_table &t = g_switch_onu_vlan_transparent[port - 1][onu];
    vty_out(vty, "pon %u onu %u: used %u no_create %u\r\n", port, onu_id, t.used, t.no_create);
    for (uint32_t i = 0; i < SWITCH_TUNNEL_NUM; ++i) {
        const vlan_transparent &e = t.entry[i];
        if (e.used == 0)
            continue;
        vty_out(vty, "[%u] volt %u tunnel %u flow %u veip %u cmd 0x%x in %u out %u", i, e.volt, e.tunnel_id, e.flowid,
                e.veip_index, e.cmd, e.in_vlan_num, e.out_vlan_num);
        cli_print_tags(vty, e);
        for (uint32_t k = 0; k < SWITCH_VLANRANGE_SLOT_NUM; ++k) {
            const switch_vlanrange_slot &r = e.range_slot[k];
            if (r.used != 0)
                vty_out(vty, "    range[%u] flow %u vlan %u-%u out_s %u out_c %u\r\n", k, r.flowid, r.vlanid_min,
                        r.vlanid_max, r.out_svid, r.out_cvid);
        }
        for (uint32_t k = 0; k < SWITCH_TLS_SLOT_NUM; ++k) {
            const switch_tls_slot &s = e.tls_slot[k];
            if (s.used != 0)
                vty_out(vty, "    tls[%u] flow %u in %u (%u/%u) out %u (%u/%u)\r\n", k, s.flowid, s.in_num, s.in_svid,
                        s.in_cvid, s.out_num, s.out_svid, s.out_cvid);
        }
    }
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

int cl_show_flow_in_vlan_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t volt = 0, vlan = 0;
    if (switch_cli_get_u32(argv[0], 0, SWITCH_VOLT_NUM - 1, &volt) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 1, 4095, &vlan) != SWITCH_OK)
        return switch_cli_input_error(vty);
    // The flow list is kept per VS VLAN, an index made from volt and VLAN together, so the same
    // VLAN on two volts is looked up separately.
    const uint16_t vsvlan = switch_vsvlan_index(volt, vlan);
    // Must be held from the search to the last print, because info points to the stored record and
    // is not a copy.
    SwitchLockGuard guard(g_switch_vlan_op_lock);
    const switch_fid_flow_info *info = switch_vro_find_flow_in_fid(vsvlan);
    uint32_t count = 0;
    // No record means 0 flows, not an error. The stored count is limited to SWITCH_FID_FLOW_MAX so
    // that the loop below stays inside the flowid array.
    if (info != nullptr)
        count = info->vs_vlan_count < SWITCH_FID_FLOW_MAX ? info->vs_vlan_count : SWITCH_FID_FLOW_MAX;
    vty_out(vty, "volt %u vlan %u (vs vlan %u): %u flows recorded\r\n", volt, vlan, vsvlan, count);
    // Ten flow numbers go on a line: with 23 flows the breaks come after i = 9 and i = 19, and the
    // last three stand on a third line.
    for (uint32_t i = 0; i < count; ++i)
        vty_out(vty, "%5u%s", info->flowid[i], (i % 10 == 9) ? "\r\n" : " ");
    vty_out(vty, "\r\n\r\n");
    return CMD_SUCCESS;
}

int cl_show_flow_info_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t flowid = 0;
    if (switch_cli_get_u32(argv[0], 0, SWITCH_FLOWID_NUM - 1, &flowid) != SWITCH_OK)
        return switch_cli_input_error(vty);
    uint8_t veip = 0;
    (void)switch_vro_get_flowid_veip_index(flowid, &veip);
    switch_vs_vlan_flow vs;
    {
        SwitchLockGuard guard(g_switch_vlan_op_lock);
        vs = g_switch_vs_vlan_flow[flowid];
    }
    vty_out(vty, "flow %u: pool %s, veip %u, vs vlan %s (volt %u vlan %u)\r\n", flowid,
            switch_vro_flowid_is_used(flowid) ? "used" : "free", veip, vs.used != 0 ? "attached" : "none", vs.volt,
            vs.vlan_id);
    npd_flow_info_t info;
    memset(&info, 0, sizeof info);
    uint32_t ret = Npd_Api_Flow_GetFlowInfo(flowid, &info);
    if (ret != 0) {
        vty_out(vty, "processor: no flow (ret = 0x%x)\r\n\r\n", ret);
        return CMD_SUCCESS;
    }
    vty_out(vty, "processor: port %u sub_port %u para1 %u para2 %u untag %u\r\n", info.port, info.sub_port, info.para1,
            info.para2, info.untag);
    npd_vlan_oper_t up, dn;
    memset(&up, 0, sizeof up);
    memset(&dn, 0, sizeof dn);
    if (Npd_Api_Flow_GetUpVlanOperRule(flowid, &up) == 0)
        vty_out(vty, "up rule: rm %u add %u vlan1 %u vlan2 %u\r\n", up.rm_rule, up.add_rule, up.vlan1, up.vlan2);
    if (Npd_Api_Flow_GetDnVlanOperRule(flowid, &dn) == 0)
        vty_out(vty, "dn rule: rm %u add %u vlan1 %u vlan2 %u\r\n", dn.rm_rule, dn.add_rule, dn.vlan1, dn.vlan2);
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

int cl_show_vlan_info_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t volt = 0, vlan = 0;
    if (switch_cli_get_u32(argv[0], 0, SWITCH_VOLT_NUM - 1, &volt) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 1, 4095, &vlan) != SWITCH_OK)
        return switch_cli_input_error(vty);
    uint32_t count = 0;
    // A failure of this look-up is answered like a mistyped number. On success count holds the
    // number of users, and 0 is shown as absent.
    if (switch_vro_get_vsvlan(volt, vlan, &count) != SWITCH_OK)
        return switch_cli_input_error(vty);
    const uint16_t vsvlan = switch_vsvlan_index(volt, vlan);
    vty_out(vty, "volt %u vlan %u: vs vlan %u, %s, %u users\r\n", volt, vlan, vsvlan, count > 0 ? "present" : "absent",
            count);
    const switch_vs_vlan_action_flag &f = g_acl_vs_vlan_action_flag[vsvlan];
    vty_out(vty, "capture actions: ieee up %u dn %u, arp up %u dn %u\r\n\r\n", f.ieee_up, f.ieee_dn, f.arp_up,
            f.arp_dn);
    return CMD_SUCCESS;
}

int cl_vlan_get_dn_vlan_info_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t flowid = 0;
    if (switch_cli_get_u32(argv[0], 0, SWITCH_FLOWID_NUM - 1, &flowid) != SWITCH_OK)
        return switch_cli_input_error(vty);
    npd_vlan_oper_t dn;
    memset(&dn, 0, sizeof dn);
    uint32_t ret = Npd_Api_Flow_GetDnVlanOperRule(flowid, &dn);
    // Here the rule is all that was asked for, so a missing one gives CMD_WARNING, unlike in
    // cl_show_flow_info_func.
    if (ret != 0) {
        vty_out(vty, "flow %u: no downstream rule (ret = 0x%x)\r\n\r\n", flowid, ret);
        return CMD_WARNING;
    }
    vty_out(vty, "flow %u dn rule: rm %u add %u vlan1 %u vlan2 %u\r\n\r\n", flowid, dn.rm_rule, dn.add_rule, dn.vlan1,
            dn.vlan2);
    return CMD_SUCCESS;
}

/* ------------------------------------------------------------ ONU services */
int cl_switch_test_vlanservice(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(5);
    uint32_t port = 0, onu = 0, tunnel = 0, cvid = 0, svid = 0;
    bool refused = false;
    if (cli_get_test_pon_onu(vty, argv[0], argv[1], &port, &onu, &refused) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 0, 65535, &tunnel) != SWITCH_OK ||
        switch_cli_get_u32(argv[3], 1, 4095, &cvid) != SWITCH_OK ||
        switch_cli_get_u32(argv[4], 1, 4095, &svid) != SWITCH_OK)
        return switch_cli_input_error(vty);
    if (refused)
        return CMD_WARNING;
    /* the tunnel's transparent flow first, then its translation */
    switch_transparent_elem elem;
    memset(&elem, 0, sizeof elem);
    switch_init_vlan_info(&elem.in_cvlan);
    switch_init_vlan_info(&elem.in_svlan);
    elem.in_cvlan.vid = static_cast<uint16_t>(cvid);
    elem.tunnel_id = static_cast<uint16_t>(tunnel);
    int32_t ret = qmdrv_switch_add_transparent_service(0, port, onu, &elem, 1, 0, 0);
    if (ret != 0)
        return switch_cli_result(vty, "add transparent service", ret);
    SwitchLockGuard guard(g_switch_cli_lock);
    onu_vlan_service *request = cli_onu_request(onu, tunnel, 1);
    cli_set_action(&request->services[0].vlan_action[0], cvid, svid, SWITCH_VLAN_CMD_REPLACE);
    ret = qmdrv_switch_add_onu_vlan_service(0, port, request);
    if (ret != 0)
        vty_out(vty, "switch_vro_vlanservice_test port %d onu_id %d\n", static_cast<int>(port), static_cast<int>(onu));
    return switch_cli_result_line(vty, "add onu vlan service", ret,
                                  "pon %u onu %u tunnel %u: C-VLAN %u translated to %u\r\n", port, onu, tunnel, cvid,
                                  svid);
}

int cl_switch_del_vlanservice(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(2);
    uint32_t port = 0, onu = 0;
    if (switch_cli_get_u32(argv[0], 1, SWITCH_PON_PORT_NUM, &port) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 1, SWITCH_ONU_NUM, &onu) != SWITCH_OK)
        return switch_cli_input_error(vty);
    const uint32_t services = cli_onu_service_count(port, onu);
    if (services == 0) {
        vty_out(vty, "pon %u onu %u has no ONU VLAN services\r\n\r\n", port, onu);
        return CMD_SUCCESS;
    }
    const int32_t ret = qmdrv_switch_delete_onuqinq_service_by_onu(0, port, onu);
    return switch_cli_result_line(vty, "delete onu services", ret, "pon %u onu %u: %u ONU VLAN services removed\r\n",
                                  port, onu, services);
}

int cl_switch_test_onuqinq(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(10);
    uint32_t volt = 0, port = 0, onu = 0, num = 0, tunnel = 0, old_vid = 0, vid1 = 0, cmd1 = 0, vid2 = 0, cmd2 = 0;
    bool refused = false;
    if (switch_cli_get_u32(argv[0], 0, SWITCH_VOLT_NUM - 1, &volt) != SWITCH_OK ||
        cli_get_test_pon_onu(vty, argv[1], argv[2], &port, &onu, &refused) != SWITCH_OK ||
        switch_cli_get_u32(argv[3], 1, 2, &num) != SWITCH_OK ||
        switch_cli_get_u32(argv[4], 0, 65535, &tunnel) != SWITCH_OK ||
        switch_cli_get_u32(argv[5], 0, 65535, &old_vid) != SWITCH_OK ||
        switch_cli_get_u32(argv[6], 0, 65535, &vid1) != SWITCH_OK ||
        switch_cli_get_u32(argv[7], 0, SWITCH_VLAN_CMD_TRANSPARENT, &cmd1) != SWITCH_OK ||
        switch_cli_get_u32(argv[8], 0, 65535, &vid2) != SWITCH_OK ||
        switch_cli_get_u32(argv[9], 0, SWITCH_VLAN_CMD_TRANSPARENT, &cmd2) != SWITCH_OK)
        return switch_cli_input_error(vty);
    if (refused)
        return CMD_WARNING;
    SwitchLockGuard guard(g_switch_cli_lock);
    onu_vlan_service *request = cli_onu_request(onu, tunnel, num);
    switch_vlan_xlate_profile &s = request->services[0];
    cli_set_action(&s.vlan_action[0], old_vid, vid1, cmd1);
    cli_set_action(&s.vlan_action[1], SWITCH_VLAN_NONE, vid2, cmd2);
    const int32_t ret = qmdrv_switch_add_onu_vlan_service(volt, port, request);
    if (ret != 0)
        vty_out(vty, "switch_vro_vlanservice_test port %d onu_id %d\n", static_cast<int>(port), static_cast<int>(onu));
    return switch_cli_result_line(vty, "add onu vlan service", ret,
                                  "volt %u pon %u onu %u tunnel %u: ONU VLAN service added, %u services recorded\r\n",
                                  volt, port, onu, tunnel, cli_onu_service_count(port, onu));
}

int cl_set_tls_vlan_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(4);
    uint32_t volt = 0, port = 0, onu = 0, value = 0;
    if (switch_cli_get_u32(argv[0], 0, SWITCH_VOLT_NUM - 1, &volt) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 1, SWITCH_PON_PORT_NUM, &port) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 1, SWITCH_ONU_NUM, &onu) != SWITCH_OK ||
        switch_cli_get_u32(argv[3], 0, 1, &value) != SWITCH_OK)
        return switch_cli_input_error(vty);
    // A single ONU is a range whose first and last are the same.
    return cli_set_tls(vty, volt, port, onu, onu, value);
}

int cl_set_test_tls_vlan_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(5);
    uint32_t volt = 0, port = 0, first = 0, last = 0, value = 0;
    // A reversed range is an input error. Otherwise the loop in cli_set_tls would not run at all
    // and the command would report success with nothing done.
    if (switch_cli_get_u32(argv[0], 0, SWITCH_VOLT_NUM - 1, &volt) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 1, SWITCH_PON_PORT_NUM, &port) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 1, SWITCH_ONU_NUM, &first) != SWITCH_OK ||
        switch_cli_get_u32(argv[3], 1, SWITCH_ONU_NUM, &last) != SWITCH_OK ||
        switch_cli_get_u32(argv[4], 0, 1, &value) != SWITCH_OK || first > last)
        return switch_cli_input_error(vty);
    return cli_set_tls(vty, volt, port, first, last, value);
}

/* ------------------------------------------------------------ port services */
int cl_switch_set_oltqinq_test1_fun(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    // Old and new VLANs rise together: starts of 100 and 200 give 100 to 200, 101 to 201 and so
    // on.
    return cli_run_oltqinq(vty, argc, argv, {1, SWITCH_VLAN_CMD_REPLACE, 0, 1, 1, false, 1});
}

int cl_switch_set_oltqinq_test2_fun(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    // The old VLAN rises while the new one falls: starts of 100 and 200 give 100 to 200, 101 to
    // 199 and so on. The new start must therefore be at least the count, or the run ends early.
    return cli_run_oltqinq(vty, argc, argv, {1, SWITCH_VLAN_CMD_REPLACE, 0, 1, -1, false, 1});
}

int cl_switch_set_oltqinq_test3_fun(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    // As test 2, with a second action that adds the outer VLAN given as an extra word.
    return cli_run_oltqinq(vty, argc, argv, {2, SWITCH_VLAN_CMD_REPLACE, SWITCH_VLAN_CMD_ADD, 1, -1, false, 1});
}

int cl_switch_set_oltqinq_test4_fun(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    // Many to one: the old VLAN rises and each service is translated to the same new VLAN.
    return cli_run_oltqinq(vty, argc, argv, {1, SWITCH_VLAN_CMD_REPLACE, 0, 1, 0, false, 1});
}

int cl_switch_set_oltqinq_test5_fun(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    // The VLAN passes unchanged, so no new start is read. This is the one test that accepts VLAN
    // 0.
    return cli_run_oltqinq(vty, argc, argv, {1, SWITCH_VLAN_CMD_TRANSPARENT, 0, 1, 0, true, 0});
}

int cl_switch_set_oltqinq_testdone_fun(struct cmd_element *, struct vty *vty, int, const char *[]) {
    SwitchLockGuard guard(g_switch_cli_lock);
    int32_t result = 0;
    uint32_t ports = 0;
    for (uint32_t volt = 0; volt < SWITCH_VOLT_NUM; ++volt) {
        for (uint32_t pon = 1; pon <= SWITCH_PON_PORT_NUM; ++pon) {
            if ((s_cli_oltqinq_ports[volt] & (1u << (pon - 1))) == 0)
                continue;
            int32_t ret = qmdrv_switch_delete_oltqinq_service_by_port(volt, pon);
            if (ret != 0) {
                vty_out(vty, "volt %u pon %u: delete port services failed, ret = %d\r\n", volt, pon, ret);
                result = ret;
                continue;
            }
            s_cli_oltqinq_ports[volt] = static_cast<uint16_t>(s_cli_oltqinq_ports[volt] & ~(1u << (pon - 1)));
            ++ports;
        }
    }
    return switch_cli_result_line(vty, "olt qinq test finish", result, "port services of %u ports removed\r\n", ports);
}

/* ------------------------------------------------------------ performance test */
int cl_switch_set_performance_test_enable_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t enable = 0;
    // enable is already 0, so the second comparison only has to reject words that are neither of
    // the two.
    if (strcmp(argv[0], "enable") == 0)
        enable = 1;
    else if (strcmp(argv[0], "disable") != 0)
        return switch_cli_input_error(vty);
    SwitchLockGuard guard(g_switch_cli_lock);
    s_cli_perf_test.enable = enable;
    vty_out(vty, "performance test %s\r\n\r\n", enable != 0 ? "enable" : "disable");
    return CMD_SUCCESS;
}

int cl_switch_set_performance_test_dump_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    SwitchLockGuard guard(g_switch_cli_lock);
    const switch_cli_perf_test &t = s_cli_perf_test;
    vty_out(vty, "performance test: %s\r\n", t.enable != 0 ? "enable" : "disable");
    if (t.set != 0)
        vty_out(vty, "pon %u onu %u tunnel %u vlan %u srcMac %02x:%02x:%02x:%02x:%02x:%02x\r\n", t.pon, t.onu, t.tunnel,
                t.vlan, t.mac[0], t.mac[1], t.mac[2], t.mac[3], t.mac[4], t.mac[5]);
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

int cl_switch_set_performance_test_set_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(5);
    switch_cli_perf_test t = {};
    if (switch_cli_get_u32(argv[0], 1, SWITCH_PON_PORT_NUM, &t.pon) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 1, SWITCH_ONU_NUM, &t.onu) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 0, 4095, &t.tunnel) != SWITCH_OK ||
        switch_cli_get_u32(argv[3], 0, 4095, &t.vlan) != SWITCH_OK || switch_cli_get_mac(argv[4], t.mac) != SWITCH_OK)
        return switch_cli_input_error(vty);
    SwitchLockGuard guard(g_switch_cli_lock);
    t.enable = s_cli_perf_test.enable;
    t.set = 1;
    s_cli_perf_test = t;
    if (t.enable != 0) {
        /* one look-up of the address, timed in ticks */
        switch_fdb_entry_t entries[8];
        memset(entries, 0, sizeof entries);
        uint32_t count = 0;
        uint32_t start = bep_tickGetEx();
        const int32_t ret = qmdrv_switch_get_fdb_by_mac(0, t.mac, 8, &count, entries);
        return switch_cli_result_line(vty, "look-up", ret, "look-up: ret = %d, %u entries, %u ticks\r\n", ret, count,
                                      bep_tickGetEx() - start);
    }
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

/* ------------------------------------------------------------ VLAN rule tests */
int cl_switch_set_gemport_vlanopera_test_set_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(8);
    uint32_t port = 0, tunnel = 0;
    vlan_oper_rule rule;
    if (switch_cli_get_u32(argv[0], 1, SWITCH_PON_PORT_NUM, &port) != SWITCH_OK ||
        switch_cli_get_u32(argv[1], 0, 4095, &tunnel) != SWITCH_OK || cli_get_rule(argv + 2, &rule) != SWITCH_OK)
        return switch_cli_input_error(vty);
    SwitchLockGuard guard(g_switch_vlan_op_lock);
    uint32_t flows = 0;
    int32_t result = 0;
    for (uint32_t onu = 0; onu < SWITCH_ONU_NUM; ++onu) {
        const switch_onu_transparent_table &t = g_switch_onu_vlan_transparent[port - 1][onu];
        if (t.used == 0)
            continue;
        for (uint32_t i = 0; i < SWITCH_TUNNEL_NUM; ++i) {
            const vlan_transparent &e = t.entry[i];
            if (e.used == 0 || e.tunnel_id != tunnel)
                continue;
            rule.ulFlowID = e.flowid;
            int32_t ret = cli_update_rule(vty, &rule);
            if (ret != 0)
                result = ret;
            ++flows;
        }
    }
    return switch_cli_result_line(vty, "set vlan rule", result, "pon %u tunnel %u: %u flows\r\n", port, tunnel, flows);
}

int cl_switch_set_flow_vlanopera_test_set_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(7);
    uint32_t flowid = 0;
    vlan_oper_rule rule;
    if (switch_cli_get_u32(argv[0], 0, SWITCH_FLOWID_NUM - 1, &flowid) != SWITCH_OK ||
        cli_get_rule(argv + 1, &rule) != SWITCH_OK)
        return switch_cli_input_error(vty);
    rule.ulFlowID = static_cast<uint16_t>(flowid);
    SwitchLockGuard guard(g_switch_vlan_op_lock);
    return switch_cli_result(vty, "set vlan rule", cli_update_rule(vty, &rule));
}

} /* extern "C" */
