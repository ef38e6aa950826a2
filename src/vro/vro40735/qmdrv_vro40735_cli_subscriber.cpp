/*
 * Command handlers: one subscriber in one view.  "show subscriber pon P onu
 * N" gathers everything of one ONU from the library's records (the ONU's
 * transparent table and service record, the port's services, the flows'
 * VS VLAN records, the multicast group table) and reads the processor back
 * through the driver (flow information, VLAN rules, priority policies,
 * counters, multicast members, the MAC table), and says where the two
 * disagree.  "show subscriber pon P" gives one line per ONU; "... dot FILE"
 * writes the ONU's tunnels, flows, VS VLANs and uplinks as a Graphviz graph.
 *
 * The records are read under their own locks, one at a time (the service
 * lock, then the multicast lock); the MAC table is read page by page
 * without a lock, as the listings of the MAC table do.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <bitset>
#include <new>

#include "npd_api.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_cli.h"
#include "vro_fdb.h"
#include "vro_mc.h"
#include "vro_qos.h"
#include "vro_services.h"

namespace {

// Compares what the library recorded for an ONU with what the network processor reports, and
// prints the result, tallies it or draws it. A View carries the session, the verbose switch and
// the running Finding through the show and check functions, so one walk serves both the full
// listing and the one-line summary. The records must be walked first, because that step fills the
// flow set and tunnel list which the multicast, MAC and counter steps use after the service lock
// is released. The graph command makes its own walk over the same entries and compares nothing.
constexpr uint32_t kMacsShown = 64u; /* MAC addresses listed at most */
// A VLAN tag has 12 bits for the id, so values from 4096 up can stand in a record but never in a
// frame.
constexpr uint16_t kVlanAny = 4095u; /* a VLAN id above it means any */

using FlowSet = std::bitset<SWITCH_FLOWID_NUM>;

/* What one look at an ONU found. */
struct Finding {
    uint32_t tunnels = 0;
    // Counted as each main, range or extension flow is met, so a flow id found in two entries
    // counts twice here but once in the FlowSet.
    uint32_t flows = 0;
    uint32_t services = 0; /* ONU VLAN services recorded */
    // Only disagree() raises it; zero is what both listings report as agreement.
    uint32_t disagreements = 0;
    char first[48] = "-"; /* the first tunnel: "17: 100 > 200" */
};

/* Writes to the session only when verbose; disagreements are always counted. */
struct View {
    struct vty *vty;
    // When false the walk still reads the processor and fills found, but prints nothing through
    // say() or disagree().
    bool verbose;
    Finding found;
};

void say(View &v, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void say(View &v, const char *fmt, ...) {
    if (!v.verbose)
        return;
    // A line longer than 511 characters is cut by vsnprintf, not written past the buffer.
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // The finished text goes out through "%s", so a percent sign inside it is not taken as a new
    // conversion.
    vty_out(v.vty, "%s", buf);
}

void disagree(View &v, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void disagree(View &v, const char *fmt, ...) {
    // Counted before the verbose test, so that the summary, which prints no details, still knows
    // how many there were.
    ++v.found.disagreements;
    if (!v.verbose)
        return;
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    vty_out(v.vty, "    ! records and processor disagree: %s\r\n", buf);
}

// Both 0 and values above 4095 mean that no particular VLAN is named: 100 and 4095 pass, 0 and
// 4096 do not.
bool vlan_given(uint16_t vid) { return vid != 0u && vid <= kVlanAny; }

/* "C-VLAN 100 (0x8100)", "C-VLAN any"; with the priority when one is given. */
void tag_text(char *out, size_t n, const char *kind, const vlan_info &t) {
    // Stays empty when no priority is set, so both forms below can insert it without another test;
    // with cos 5 the text becomes "C-VLAN 100 pri 5 (0x8100)".
    char pri[16] = "";
    if (t.cos != SWITCH_COS_NONE)
        snprintf(pri, sizeof pri, " pri %u", t.cos);
    if (vlan_given(t.vid))
        snprintf(out, n, "%s %u%s (0x%04x)", kind, t.vid, pri, t.tpid);
    else
        snprintf(out, n, "%s any%s (0x%04x)", kind, pri, t.tpid);
}

/* The tags of one side of an entry: untagged, one C tag, or an S tag over a C tag. */
void tags_text(char *out, size_t n, uint32_t count, const vlan_info &c, const vlan_info &s) {
    // Both tags are formatted whatever the count is, and the count then decides which are used. A
    // record with one tag may hold leftovers in its S tag without their being shown.
    char ct[48], st[48];
    tag_text(ct, sizeof ct, "C-VLAN", c);
    tag_text(st, sizeof st, "S-VLAN", s);
    if (count == 0u)
        snprintf(out, n, "untagged");
    else if (count == 1u)
        snprintf(out, n, "%s", ct);
    else
        snprintf(out, n, "%s over %s", st, ct);
}

void rule_text(char *out, size_t n, const npd_vlan_oper_t &r) {
    // Prints only the VLANs the rule really adds: remove 1, add 2 with 200 and 100 gives "remove
    // 1, add 2 (vlan 200, vlan 100)", while with add 0 neither VLAN field is shown.
    if (r.add_rule >= 2u)
        snprintf(out, n, "remove %u, add %u (vlan %u, vlan %u)", r.rm_rule, r.add_rule, r.vlan1, r.vlan2);
    else if (r.add_rule == 1u)
        snprintf(out, n, "remove %u, add %u (vlan %u)", r.rm_rule, r.add_rule, r.vlan1);
    else
        snprintf(out, n, "remove %u, add 0", r.rm_rule);
}

void rate_text(char *out, size_t n, const switch_rate_profile &r) {
    // Without the enable flag the four numbers are not in force, so they are left out even when
    // they are not zero.
    if ((r.flag & SWITCH_RATE_ENABLE) == 0u)
        snprintf(out, n, "none");
    else
        snprintf(out, n, "cir %u pir %u cbs %u ebs %u", r.cir, r.pir, r.cbs, r.ebs);
}

/* Priority policy of one direction, as the processor holds it. */
void policy_text(char *out, size_t n, uint32_t flowid, uint32_t dir) {
    // Reads one direction from the processor, 0 for up and 1 for down as show_entry() passes it. A
    // failed read becomes the text "unreadable" and is not counted as a disagreement.
    npd_pri_policy_t p;
    memset(&p, 0, sizeof p);
    if (Npd_Api_Flow_GetFlowPriPolicy(flowid, dir, &p) != 0) {
        snprintf(out, n, "unreadable");
        return;
    }
    // Source code 4 reads as "value" and 1 as "copied"; other codes print as "0". With src1 4 and
    // pri[0] 5 the first part is "tag 1 value 5".
    static const auto source = [](uint32_t s) { return s == 4u ? "value" : s == 1u ? "copied" : "0"; };
    snprintf(out, n, "mode %u, tag 1 %s %u, tag 2 %s %u", p.mode, source(p.src1), p.pri[0], source(p.src2), p.pri[1]);
}

/* The VLAN the entry's traffic carries toward the uplink by the records, 0 when none or any. */
uint16_t record_up_vlan(const vlan_transparent &e) {
    // The outermost tag decides: S 200 over C 100 gives 200, a lone C 100 gives 100. Untagged
    // output and an "any" id both give 0, which check_flow() takes as nothing to compare.
    const uint16_t vid = e.out_vlan_num == 2u ? e.out_svlan.vid : e.out_vlan_num == 1u ? e.out_cvlan.vid : 0u;
    return vlan_given(vid) ? vid : 0u;
}

/* "17: 100 > 200": the first tunnel with its inner and outer VLAN. */
void first_tunnel_text(char *out, size_t n, const vlan_transparent *e) {
    // Either side keeps "untagged" when it has no specific VLAN, so an entry matching any C-VLAN
    // also shows that word here.
    char in[16] = "untagged", up[16] = "untagged";
    if (e->in_vlan_num != 0u && vlan_given(e->in_cvlan.vid))
        snprintf(in, sizeof in, "%u", e->in_cvlan.vid);
    if (record_up_vlan(*e) != 0u)
        snprintf(up, sizeof up, "%u", record_up_vlan(*e));
    snprintf(out, n, "%u: %s > %s", e->tunnel_id, in, up);
}

/* The flow's own mapping, rules and VS VLAN against the entry's records. */
void check_flow(View &v, const vlan_transparent &e, uint16_t phy) {
    const uint32_t flowid = e.flowid;
    npd_flow_info_t info;
    memset(&info, 0, sizeof info);
    const uint32_t ret = Npd_Api_Flow_GetFlowInfo(flowid, &info);
    // A flow the processor does not know has no mapping or rules to compare, so one disagreement
    // is counted and the rest is skipped.
    if (ret != 0) {
        disagree(v, "flow %u of tunnel %u is not in the processor (0x%x)", flowid, e.tunnel_id, ret);
        return;
    }
    say(v, "    processor: port %u GEM %u, VLAN %u, untagged %u\r\n", info.port, info.sub_port, info.para1, info.untag);
    // The record gives the tunnel and the caller the physical port; both must match the processor.
    // A GEM difference alone is enough to report the flow.
    if (info.port != phy || info.sub_port != e.tunnel_id)
        disagree(v, "the processor maps flow %u to port %u GEM %u, the record to port %u GEM %u", flowid, info.port,
                 info.sub_port, phy, e.tunnel_id);
    // Compared only when the record asks for one tag with a specific id. Double-tagged, untagged
    // and "any" entries have no single C-VLAN to hold against para1.
    if (e.in_vlan_num == 1u && vlan_given(e.in_cvlan.vid) && info.para1 != e.in_cvlan.vid)
        disagree(v, "flow %u matches VLAN %u, the record's C-VLAN is %u", flowid, info.para1, e.in_cvlan.vid);

    npd_vlan_oper_t up, dn;
    // Both rules start zeroed, so one that cannot be read takes part in the comparisons below as a
    // rule that removes and adds nothing.
    memset(&up, 0, sizeof up);
    memset(&dn, 0, sizeof dn);
    char text[96];
    if (Npd_Api_Flow_GetUpVlanOperRule(flowid, &up) == 0) {
        rule_text(text, sizeof text, up);
        say(v, "    processor up rule: %s\r\n", text);
    }
    if (Npd_Api_Flow_GetDnVlanOperRule(flowid, &dn) == 0) {
        rule_text(text, sizeof text, dn);
        say(v, "    processor down rule: %s\r\n", text);
    }
    /* The outer VLAN going up: the first added tag, or the frame's own when nothing changes. */
    const uint16_t want = record_up_vlan(e);
    // Rule "remove 1, add 1 (vlan 200)" gives 200. With nothing removed or added the matched VLAN
    // in para1 goes up unchanged. A rule that only removes tags gives 0, which differs from every
    // wanted VLAN.
    const uint16_t have = up.add_rule >= 1u ? up.vlan1 : (up.rm_rule == 0u ? info.para1 : 0u);
    // With cmd 0 and no added tag the entry passes the frame's own tags, so the outer VLAN is not
    // set by a rule and is not compared.
    if (want != 0u && (e.cmd != 0u || up.add_rule != 0u) && have != want)
        disagree(v, "flow %u goes up on VLAN %u, the record's outer VLAN is %u", flowid, have, want);
    // Going down the first added tag must be the subscriber's C-VLAN again: for a record with
    // C-VLAN 100, a down rule adding 200 is reported.
    if (e.in_vlan_num == 1u && vlan_given(e.in_cvlan.vid) && dn.add_rule >= 1u && dn.vlan1 != e.in_cvlan.vid)
        disagree(v, "flow %u comes down on VLAN %u, the record's C-VLAN is %u", flowid, dn.vlan1, e.in_cvlan.vid);
    const switch_vs_vlan_flow &vs = g_switch_vs_vlan_flow[flowid];
    // A flow without a VS VLAN record is not reported here. The condition on cmd and the up rule
    // is the same as for the up VLAN above, since untouched tags give no fixed VLAN to expect.
    if (vs.used != 0u && want != 0u && vs.vlan_id != want && (e.cmd != 0u || up.add_rule != 0u))
        disagree(v, "flow %u forwards in VS VLAN %u, the record's outer VLAN is %u", flowid, vs.vlan_id, want);
}

/* An extension flow of a slot: present in the processor, its rule. */
void check_slot_flow(View &v, uint32_t flowid) {
    npd_flow_info_t info;
    memset(&info, 0, sizeof info);
    const uint32_t ret = Npd_Api_Flow_GetFlowInfo(flowid, &info);
    // Absence is the only thing counted as a disagreement for a slot's flow. Its port, VLAN and
    // rule are printed for the reader but not compared with the slot.
    if (ret != 0) {
        disagree(v, "extension flow %u is not in the processor (0x%x)", flowid, ret);
        return;
    }
    npd_vlan_oper_t up;
    memset(&up, 0, sizeof up);
    // Stays in place when the rule cannot be read, so the line is still printed with the mapping
    // that was read.
    char text[96] = "unreadable";
    if (Npd_Api_Flow_GetUpVlanOperRule(flowid, &up) == 0)
        rule_text(text, sizeof text, up);
    say(v, "      processor: port %u GEM %u, VLAN %u; up rule %s\r\n", info.port, info.sub_port, info.para1, text);
}

void vs_vlan_text(char *out, size_t n, uint32_t flowid) {
    const switch_vs_vlan_flow &vs = g_switch_vs_vlan_flow[flowid];
    if (vs.used != 0u)
        snprintf(out, n, "VS VLAN %u (volt %u)", vs.vlan_id, vs.volt);
    else
        snprintf(out, n, "no VS VLAN");
}

/* One used entry of the ONU's transparent table: its tunnel and flows. */
void show_entry(View &v, const vlan_transparent &e, uint16_t phy, FlowSet &flows) {
    char in[112], out[112], vs[48];
    tags_text(in, sizeof in, e.in_vlan_num, e.in_cvlan, e.in_svlan);
    tags_text(out, sizeof out, e.out_vlan_num, e.out_cvlan, e.out_svlan);
    vs_vlan_text(vs, sizeof vs, e.flowid);
    static const char *const kCmd[] = {"an ONU VLAN service", "ONU range flows", "a port service", "port range flows"};
    char cmd[96] = "passes its own tags";
    // Each of the low four bits of cmd adds one phrase: cmd 0x5 gives "under an ONU VLAN service a
    // port service". All four together take 73 characters, which fits the buffer.
    if (e.cmd != 0u) {
        size_t at = static_cast<size_t>(snprintf(cmd, sizeof cmd, "under"));
        // snprintf returns the length it wanted to write, so the position is checked before each
        // use; otherwise the remaining size could wrap below zero.
        for (uint32_t b = 0; b < 4; ++b)
            if ((e.cmd & (1u << b)) != 0u && at < sizeof cmd)
                at += static_cast<size_t>(snprintf(cmd + at, sizeof cmd - at, " %s", kCmd[b]));
    }
    say(v, "tunnel %u: flow %u, volt %u, veip %u, %s (cmd 0x%x)\r\n", e.tunnel_id, e.flowid, e.volt, e.veip_index, cmd,
        e.cmd);
    say(v, "    up:   %s -> %s, %s\r\n", in, out, vs);
    // The records hold one direction only, so the down line is the up line with its sides
    // exchanged.
    say(v, "    down: %s -> %s\r\n", out, in);
    if (e.flowid < SWITCH_FLOWID_NUM) {
        // The set is what the later MAC and counter steps know of this ONU, so a flow left out
        // here would be missing from both.
        flows.set(e.flowid);
        ++v.found.flows;
        // The policies are only printed, never compared, so the summary saves two driver reads for
        // each flow.
        if (v.verbose) {
            char up[96], dn[96];
            policy_text(up, sizeof up, e.flowid, 0);
            policy_text(dn, sizeof dn, e.flowid, 1);
            say(v, "    priority up: %s; down: %s\r\n", up, dn);
        }
        check_flow(v, e, phy);
    }
    // The slots hold further flows of the same tunnel. They are gathered and counted like the main
    // flow, whether or not that one was present.
    for (uint32_t k = 0; k < SWITCH_VLANRANGE_SLOT_NUM; ++k) {
        const switch_vlanrange_slot &r = e.range_slot[k];
        if (r.used == 0u || r.flowid >= SWITCH_FLOWID_NUM)
            continue;
        flows.set(r.flowid);
        ++v.found.flows;
        vs_vlan_text(vs, sizeof vs, r.flowid);
        say(v, "    range flow %u: C-VLAN %u-%u -> S-VLAN %u, %s\r\n", r.flowid, r.vlanid_min, r.vlanid_max, r.out_svid,
            vs);
        check_slot_flow(v, r.flowid);
    }
    for (uint32_t k = 0; k < SWITCH_TLS_SLOT_NUM; ++k) {
        const switch_tls_slot &s = e.tls_slot[k];
        if (s.used == 0u || s.flowid >= SWITCH_FLOWID_NUM)
            continue;
        flows.set(s.flowid);
        ++v.found.flows;
        vs_vlan_text(vs, sizeof vs, s.flowid);
        say(v, "    extension flow %u: %u tags (S %u, C %u) -> %u tags (S %u, C %u), %s\r\n", s.flowid, s.in_num,
            s.in_svid, s.in_cvid, s.out_num, s.out_svid, s.out_cvid, vs);
        check_slot_flow(v, s.flowid);
    }
}

/* Whether a port service covers an entry: its range holds the entry's
 * C-VLAN, or its inner tags are the entry's (any C-VLAN covers every
 * single-tagged entry), or the entry is untagged. */
bool port_service_covers(const switch_port_service_entry &s, const vlan_transparent &e) {
    // A range service is decided by the C-VLAN alone, both ends included: a range of 100 to 200
    // covers an entry with 200 but not one with 201.
    if (s.vlanrange != 0u)
        return e.in_cvlan.vid >= s.in_vlanid_min && e.in_cvlan.vid <= s.in_vlanid_max;
    if (e.in_vlan_num == 0u)
        return true;
    // Tag counts must match first: a service for a lone C 100 does not cover an entry with S 200
    // over C 100. The "any" id counts only for this single-tag form.
    if (s.inVlanNum == 1u && e.in_vlan_num == 1u)
        return e.in_cvlan.vid == s.in_cvlan.vid || s.in_cvlan.vid > kVlanAny;
    return s.inVlanNum == 2u && e.in_vlan_num == 2u && e.in_svlan.vid == s.in_svlan.vid &&
           e.in_cvlan.vid == s.in_cvlan.vid;
}

/* Tunnels, flows and services of one ONU from the records (service lock held). */
void show_records(View &v, uint32_t pon, uint32_t onu_id, uint16_t phy, FlowSet &flows, uint16_t *tunnels,
                  uint32_t *ntunnels) {
    // The internal ONU number and the PON number both count from 1, while the tables count from 0.
    const uint32_t onu = switch_vro_qos_internal_onu(onu_id) - 1u;
    const switch_onu_transparent_table &t = g_switch_onu_vlan_transparent[pon - 1u][onu];
    // Bounds the walk over the entries; unused ones can still lie before it, so used is tested
    // each time.
    const uint32_t end = switch_onu_entry_end(t);
    for (uint32_t i = 0; i < end; ++i) {
        const vlan_transparent &e = t.entry[i];
        if (e.used == 0u)
            continue;
        // Must stand before the increment: the zero count is what marks this entry as the first.
        if (v.found.tunnels == 0u)
            first_tunnel_text(v.found.first, sizeof v.found.first, &e);
        ++v.found.tunnels;
        // The caller's array holds SWITCH_TUNNEL_NUM ids. A tunnel beyond that is still counted
        // and shown, but is not looked for in the multicast groups.
        if (*ntunnels < SWITCH_TUNNEL_NUM)
            tunnels[(*ntunnels)++] = e.tunnel_id;
        show_entry(v, e, phy, flows);
    }
    if (v.found.tunnels == 0u)
        say(v, "no tunnels (no transparent flows recorded)\r\n");

    const switch_onu_vlan_resource &r = g_switch_onu_vlan_resource[pon - 1u][onu];
    char in[112], out[112];
    // Counted in a pass of its own so that the total can be printed above the list, and so that
    // the summary gets it too.
    for (const switch_onu_service_entry &s : r.service)
        v.found.services += s.used != 0u ? 1u : 0u;
    say(v, "ONU VLAN services: %u\r\n", v.found.services);
    for (uint32_t i = 0; i < SWITCH_TUNNEL_NUM; ++i) {
        const switch_onu_service_entry &s = r.service[i];
        if (s.used == 0u)
            continue;
        tags_text(in, sizeof in, s.in_vlan_num, s.in_cvlan, s.in_svlan);
        tags_text(out, sizeof out, s.out_vlan_num, s.out_cvlan, s.out_svlan);
        if (s.vlanrange != 0u)
            say(v, "  [%u] volt %u tunnel %u: C-VLAN %u-%u -> %s\r\n", i, s.volt, s.tunnel_id, s.vlanid_min,
                s.vlanid_max, out);
        else
            say(v, "  [%u] volt %u tunnel %u: %s -> %s\r\n", i, s.volt, s.tunnel_id, in, out);
    }
    // The rates belong to the ONU's VLAN services, so they are shown only when at least one is
    // recorded.
    if (v.found.services != 0u && v.verbose) {
        char up[80], dn[80];
        rate_text(up, sizeof up, r.up_rate);
        rate_text(dn, sizeof dn, r.dn_rate);
        say(v, "  rates: up %s; down %s\r\n", up, dn);
    }

    const switch_port_resource &p = g_switch_port_resource[pon - 1u];
    uint32_t covering = 0;
    for (uint32_t i = 0; i < SWITCH_PORT_SERVICE_NUM; ++i) {
        const switch_port_service_entry &s = p.service[i];
        if (s.used == 0u)
            continue;
        bool covers = false;
        // One covered entry is enough, and the loop stops there, so a service that covers several
        // tunnels is listed once.
        for (uint32_t k = 0; k < end && !covers; ++k)
            covers = t.entry[k].used != 0u && port_service_covers(s, t.entry[k]);
        if (!covers)
            continue;
        // The heading waits for the first covering service, which lets the zero count afterwards
        // print the "none" line instead.
        if (covering++ == 0u)
            say(v, "port services of pon %u that cover it:\r\n", pon);
        tags_text(in, sizeof in, s.inVlanNum, s.in_cvlan, s.in_svlan);
        tags_text(out, sizeof out, s.outVlanNum, s.out_cvlan, s.out_svlan);
        if (s.vlanrange != 0u)
            say(v, "  [%u] volt %u: C-VLAN %u-%u -> %s\r\n", i, s.volt_id, s.in_vlanid_min, s.in_vlanid_max, out);
        else
            say(v, "  [%u] volt %u: %s -> %s\r\n", i, s.volt_id, in, out);
    }
    if (covering == 0u)
        say(v, "port services of pon %u that cover it: none\r\n", pon);
}

/* Groups with a member on the ONU's tunnels or on the port's multicast GEM
 * port, and whether the processor has the port's multicast flow in them. */
void show_multicast(View &v, uint32_t pon, const uint16_t *tunnels, uint32_t ntunnels) {
    // Taken only after look_at_onu() has released the service lock, so the two locks are never
    // held together here. The tunnel ids come from the caller's copy.
    SwitchLockGuard guard(g_switch_mc_op_lock);
    uint32_t shown = 0;
    const uint16_t mc_flow = static_cast<uint16_t>(SWITCH_MC_FLOW_BASE + pon);
    for (uint32_t g = 0; g < SWITCH_MC_GROUP_NUM; ++g) {
        const switch_mc_group &grp = g_vro_multicast_group[g];
        if (grp.used == 0u)
            continue;
        for (uint32_t m = 0; m < grp.member_count && m < SWITCH_MC_MEMBER_NUM; ++m) {
            const switch_mc_member &mem = grp.member[m];
            // A member on the multicast GEM port reaches every ONU of the port, so it counts
            // without a look at the tunnels. Any other member must be on this port and on one of
            // the ONU's tunnels.
            bool ours = mem.port_no == pon && mem.tunnel_id == SWITCH_MC_GEM_PORT;
            for (uint32_t k = 0; k < ntunnels && !ours; ++k)
                ours = mem.port_no == pon && mem.tunnel_id == tunnels[k];
            if (!ours)
                continue;
            if (shown++ == 0u)
                say(v, "multicast:\r\n");
            say(v, "  group %02x:%02x:%02x:%02x:%02x:%02x volt %u VLAN %u, member on GEM %u%s\r\n", grp.mac[0],
                grp.mac[1], grp.mac[2], grp.mac[3], grp.mac[4], grp.mac[5], grp.volt, grp.vlan, mem.tunnel_id,
                mem.tunnel_id == SWITCH_MC_GEM_PORT ? " (every ONU of the port)" : "");
            npd_mc_key_t key;
            memset(&key, 0, sizeof key);
            // The processor finds a group by VS VLAN index and MAC address together, so the same
            // address in another VLAN or volt is another group.
            key.vsvlan = switch_vsvlan_index(grp.volt, grp.vlan);
            memcpy(key.mac, grp.mac, sizeof key.mac);
            npd_mc_member_t members[SWITCH_MC_HW_MEMBER_MAX];
            uint32_t count = 0;
            // Stays false when the group cannot be read as well as when the flow is not among its
            // members; both are reported as the flow missing.
            bool present = false;
            if (Npd_Api_Mc_GetMemberFromMcGroup(&key, SWITCH_MC_HW_MEMBER_MAX, &count, members) == 0)
                for (uint32_t k = 0; k < count && k < SWITCH_MC_HW_MEMBER_MAX; ++k)
                    present = present || members[k].flowid == mc_flow;
            if (!present)
                disagree(v, "the processor's group has not the port's multicast flow %u", mc_flow);
            // The first matching member settles the group, so each group gives one line and one
            // check even if the ONU has several members in it.
            break;
        }
    }
    if (shown == 0u)
        say(v, "multicast: none\r\n");
}

/* Calls fn(entry) for each unicast entry of the processor's MAC table, page
 * by page, giving up the processor for a tick now and then as the MAC-table
 * listings do. */
template <typename Fn> void walk_macs(Fn fn) {
    npd_mac_entry_t page[SWITCH_FDB_PAGE_MAX];
    uint32_t start = 0;
    // Ticks are compared by unsigned subtraction, which stays right when the tick counter wraps.
    uint32_t paused = bep_tickGetEx();
    const int32_t rate = bep_sysClkRateGetEx();
    // Turns the pause interval from milliseconds into ticks. The added 1 keeps a slow clock from
    // rounding it to zero, and a clock rate that is not positive falls back to 10 ticks.
    const uint32_t pause_ticks = rate > 0 ? static_cast<uint32_t>(rate) * SWITCH_FDB_PAUSE_MS / 1000u + 1u : 10u;
    for (;;) {
        if (bep_tickGetEx() - paused > pause_ticks) {
            bep_taskDelayEx(1);
            paused = bep_tickGetEx();
        }
        npd_mac_page_hdr_t hdr;
        memset(&hdr, 0, sizeof hdr);
        memset(page, 0, sizeof page);
        if (Npd_Api_Mac_GetUcMacTable(start, static_cast<uint8_t>(SWITCH_FDB_PAGE_MAX), &hdr, page) != 0)
            break;
        // The count is the low byte of the header field, held to the page size so that no entry
        // past the array is read.
        const uint32_t n = (hdr.count & 0xFFu) < SWITCH_FDB_PAGE_MAX ? (hdr.count & 0xFFu) : SWITCH_FDB_PAGE_MAX;
        // The callbacks index a bitset and an array by flow id without a test of their own, so ids
        // at or above SWITCH_FLOWID_NUM must be stopped here.
        for (uint32_t i = 0; i < n; ++i)
            if (page[i].type != NPD_MAC_TYPE_MC && page[i].flowid < SWITCH_FLOWID_NUM)
                fn(page[i]);
        // The next start must lie beyond the current one; a repeated or smaller value would make
        // the walk go round for ever.
        if (hdr.last != 0u || hdr.next <= start)
            break;
        start = hdr.next;
    }
}

/* The MAC addresses the processor learnt on the ONU's flows; their number. */
uint32_t show_macs(View &v, const FlowSet &flows) {
    uint32_t found = 0;
    walk_macs([&](const npd_mac_entry_t &e) {
        if (!flows.test(e.flowid))
            return;
        // Entries past the limit are still counted: with 70 addresses, 64 are listed and the rest
        // become "... 6 more". The VLAN word holds the VLAN in its low 12 bits and the volt in the
        // next 4, so 0x2064 is VLAN 100 in volt 2.
        if (found++ < kMacsShown)
            say(v, "  %02x:%02x:%02x:%02x:%02x:%02x VLAN %u volt %u on flow %u\r\n", e.mac[0], e.mac[1], e.mac[2],
                e.mac[3], e.mac[4], e.mac[5], e.vlan & 0xFFFu, (e.vlan >> 12) & 0xFu, e.flowid);
    });
    if (found > kMacsShown)
        say(v, "  ... %u more\r\n", found - kMacsShown);
    return found;
}

// The cast must come before the shift, or the high half would be lost: hi 1 and lo 5 give
// 4294967301.
uint64_t counter64(const npd_counter64_t &c) { return (static_cast<uint64_t>(c.hi) << 32) | c.lo; }

/* The ONU's counters: its flows' processor counters added up. */
void show_counters(View &v, const FlowSet &flows) {
    // Even indexes count up and odd ones down: 0 and 1 frames, 2 and 3 drops, 4 and 5 bytes.
    // Walking the set adds each flow once even if two entries name it.
    uint64_t sum[6] = {0, 0, 0, 0, 0, 0};
    for (uint32_t f = 0; f < SWITCH_FLOWID_NUM; ++f) {
        if (!flows.test(f))
            continue;
        npd_flow_stat_t stat;
        memset(&stat, 0, sizeof stat);
        // An unreadable flow adds nothing to the sums, so the totals can be short; the
        // disagreement count tells that this happened.
        if (Npd_Api_Stat_GetFlowStat(f, &stat) != 0) {
            disagree(v, "the counters of flow %u cannot be read", f);
            continue;
        }
        for (uint32_t i = 0; i < 6; ++i)
            sum[i] += counter64(stat.counter[i]);
    }
    say(v, "counters: up %llu frames %llu bytes %llu dropped; down %llu frames %llu bytes %llu dropped\r\n",
        static_cast<unsigned long long>(sum[0]), static_cast<unsigned long long>(sum[4]),
        static_cast<unsigned long long>(sum[2]), static_cast<unsigned long long>(sum[1]),
        static_cast<unsigned long long>(sum[5]), static_cast<unsigned long long>(sum[3]));
}

/* PON port and ONU id words; 0, else -4. */
int32_t get_pon_onu(int argc, const char *argv[], uint32_t *pon, uint32_t *onu) {
    // Each word must be a number from 1 to its limit. A null onu pointer means the command takes
    // the PON word alone, and the second word is then not looked at.
    if (argc < 1 || argv == nullptr || argv[0] == nullptr ||
        switch_cli_get_u32(argv[0], 1, SWITCH_PON_PORT_NUM, pon) != SWITCH_OK)
        return SWITCH_E_PARAM;
    if (onu != nullptr &&
        (argc < 2 || argv[1] == nullptr || switch_cli_get_u32(argv[1], 1, SWITCH_ONU_NUM, onu) != SWITCH_OK))
        return SWITCH_E_PARAM;
    return SWITCH_OK;
}

bool physical_pon(uint32_t pon, uint16_t *phy) {
    // The unmapped mark is tested besides the return code, because a conversion can succeed and
    // still give no real port.
    return qmdrv_switch_vro_log2phy_port(pon, phy) == SWITCH_OK && *phy != SWITCH_PORT_UNMAPPED;
}

/* ------------------------------------------------------------ the graph */
void dot_tags(FILE *f, uint32_t count, const vlan_info &c, const vlan_info &s) {
    char t[112];
    tags_text(t, sizeof t, count, c, s);
    fprintf(f, "%s", t);
}

/* The ONU's tunnels, flows, VS VLANs and the uplinks as a Graphviz graph (service lock held). */
bool write_dot(FILE *f, uint32_t pon, uint32_t onu_id) {
    const uint32_t onu = switch_vro_qos_internal_onu(onu_id) - 1u;
    const switch_onu_transparent_table &t = g_switch_onu_vlan_transparent[pon - 1u][onu];
    const uint32_t end = switch_onu_entry_end(t);
    // Remembers which VS VLAN nodes are written, since many flows can end in the same one; node
    // and uplink edge then appear once.
    std::bitset<SWITCH_VSVLAN_NUM> vsvlans;
    fprintf(f, "digraph subscriber {\n  rankdir=LR;\n  node [shape=box, fontname=\"Helvetica\", fontsize=10];\n"
               "  edge [fontname=\"Helvetica\", fontsize=9];\n");
    fprintf(f, "  onu [label=\"PON %u ONU %u\", shape=ellipse];\n", pon, onu_id);
    // Ends a flow at its VS VLAN. A flow with no VS VLAN record keeps its own node but gets no
    // edge onward, which shows in the graph as a dead end.
    const auto flow_node = [&](uint32_t flowid, const char *what) {
        const switch_vs_vlan_flow &vs = g_switch_vs_vlan_flow[flowid];
        if (vs.used == 0u)
            return;
        const uint32_t index = switch_vsvlan_index(vs.volt, vs.vlan_id);
        if (!vsvlans.test(index)) {
            vsvlans.set(index);
            fprintf(f, "  vs%u [label=\"VS VLAN %u\\nvolt %u\", shape=hexagon];\n  vs%u -> uplinks;\n", index,
                    vs.vlan_id, vs.volt, index);
        }
        fprintf(f, "  flow%u -> vs%u [label=\"%s\"];\n", flowid, index, what);
    };
    for (uint32_t i = 0; i < end; ++i) {
        const vlan_transparent &e = t.entry[i];
        if (e.used == 0u)
            continue;
        fprintf(f, "  gem%u [label=\"GEM tunnel %u\"];\n  onu -> gem%u;\n", e.tunnel_id, e.tunnel_id, e.tunnel_id);
        if (e.flowid < SWITCH_FLOWID_NUM) {
            fprintf(f, "  flow%u [label=\"flow %u\\n", e.flowid, e.flowid);
            dot_tags(f, e.in_vlan_num, e.in_cvlan, e.in_svlan);
            fprintf(f, "\\n-> ");
            dot_tags(f, e.out_vlan_num, e.out_cvlan, e.out_svlan);
            fprintf(f, "\"];\n  gem%u -> flow%u;\n", e.tunnel_id, e.flowid);
            flow_node(e.flowid, "up");
        }
        for (const switch_vlanrange_slot &r : e.range_slot) {
            if (r.used == 0u || r.flowid >= SWITCH_FLOWID_NUM)
                continue;
            fprintf(f, "  flow%u [label=\"range flow %u\\nC-VLAN %u-%u\\n-> S-VLAN %u\"];\n  gem%u -> flow%u;\n",
                    r.flowid, r.flowid, r.vlanid_min, r.vlanid_max, r.out_svid, e.tunnel_id, r.flowid);
            flow_node(r.flowid, "up");
        }
        for (const switch_tls_slot &s : e.tls_slot) {
            if (s.used == 0u || s.flowid >= SWITCH_FLOWID_NUM)
                continue;
            fprintf(f, "  flow%u [label=\"extension flow %u\\nS %u C %u -> S %u C %u\"];\n  gem%u -> flow%u;\n",
                    s.flowid, s.flowid, s.in_svid, s.in_cvid, s.out_svid, s.out_cvid, e.tunnel_id, s.flowid);
            flow_node(s.flowid, "up");
        }
    }
    // Both start at 0, so an uplink whose status cannot be read is drawn as "down".
    uint32_t link52 = 0, link48 = 0;
    (void)Npd_Api_Port_GetLinkStatus(SWITCH_PPORT_UPLINK, &link52);
    (void)Npd_Api_Port_GetLinkStatus(SWITCH_PPORT_UPLINK2, &link48);
    fprintf(f, "  uplinks [label=\"uplink 33 [%u] link %s\\nuplink 34 [%u] link %s\", shape=ellipse];\n}\n",
            SWITCH_PPORT_UPLINK, link52 ? "up" : "down", SWITCH_PPORT_UPLINK2, link48 ? "up" : "down");
    // The stream's error mark stays set after any failed write, so one test here covers all the
    // fprintf calls above. Buffered text can still fail later, at fclose.
    return ferror(f) == 0;
}

/* One ONU: everything of it (verbose), or what one line of the port's summary needs. */
Finding look_at_onu(struct vty *vty, bool verbose, uint32_t pon, uint32_t onu_id, uint16_t phy, FlowSet &flows) {
    View v{vty, verbose, {}};
    uint16_t tunnels[SWITCH_TUNNEL_NUM];
    uint32_t ntunnels = 0;
    {
        // Held for the whole record walk with its driver reads, so a change made under the same
        // lock cannot fall between a record and its comparison.
        SwitchLockGuard guard(g_switch_vlan_op_lock);
        show_records(v, pon, onu_id, phy, flows, tunnels, &ntunnels);
    }
    // Multicast is checked only here, so the summary's disagreement count does not include groups
    // missing the port's flow.
    if (verbose) {
        show_multicast(v, pon, tunnels, ntunnels);
        say(v, "MAC addresses learnt on its flows:\r\n");
        if (show_macs(v, flows) == 0u)
            say(v, "  none\r\n");
    }
    // Runs for the summary too: nothing is printed then, but counters that cannot be read are
    // still counted as disagreements.
    if (v.found.tunnels != 0u)
        show_counters(v, flows);
    if (v.found.disagreements == 0u)
        say(v, "records and processor agree\r\n");
    else
        say(v, "records and processor: %u disagreements\r\n", v.found.disagreements);
    return v.found;
}

} // namespace

extern "C" {

int cl_show_subscriber_onu_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    uint32_t pon = 0, onu_id = 0;
    uint16_t phy = 0;
    if (get_pon_onu(argc, argv, &pon, &onu_id) != SWITCH_OK)
        return switch_cli_input_error(vty);
    // Checked before any record is read, because check_flow() needs the physical port to compare
    // with the processor's mapping.
    if (!physical_pon(pon, &phy)) {
        vty_out(vty, "pon %u has no physical port (the port map is not built)\r\n\r\n", pon);
        return CMD_WARNING;
    }
    vty_out(vty, "subscriber pon %u onu %u (internal ONU %u, physical port %u)\r\n", pon, onu_id,
            switch_vro_qos_internal_onu(onu_id), phy);
    FlowSet flows;
    (void)look_at_onu(vty, true, pon, onu_id, phy, flows);
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

int cl_show_subscriber_dot_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    uint32_t pon = 0, onu_id = 0;
    if (get_pon_onu(argc, argv, &pon, &onu_id) != SWITCH_OK || argc < 3 || argv[2] == nullptr || argv[2][0] == '\0')
        return switch_cli_input_error(vty);
    FILE *f = fopen(argv[2], "w");
    if (f == nullptr) {
        vty_out(vty, "cannot write %s\r\n\r\n", argv[2]);
        return CMD_WARNING;
    }
    bool ok = false;
    {
        // Opening and closing the file stay outside the lock; only the writing needs the records
        // to hold still.
        SwitchLockGuard guard(g_switch_vlan_op_lock);
        ok = write_dot(f, pon, onu_id);
    }
    // fclose comes first in the expression so that it runs even after a failed write. It also
    // flushes, so its result is part of whether the file is complete.
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        vty_out(vty, "writing %s failed\r\n\r\n", argv[2]);
        return CMD_WARNING;
    }
    vty_out(vty, "pon %u onu %u written to %s (dot -Tsvg %s renders it)\r\n\r\n", pon, onu_id, argv[2], argv[2]);
    return CMD_SUCCESS;
}

int cl_show_subscriber_pon_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    uint32_t pon = 0;
    uint16_t phy = 0;
    if (get_pon_onu(argc, argv, &pon, nullptr) != SWITCH_OK)
        return switch_cli_input_error(vty);
    if (!physical_pon(pon, &phy)) {
        vty_out(vty, "pon %u has no physical port (the port map is not built)\r\n\r\n", pon);
        return CMD_WARNING;
    }
    /* The ONUs first (a line each needs its flows), then one walk of the MAC table for all of them. */
    struct Line {
        Finding found;
        // Has no initial value of its own, unlike the fields of Finding, so the loop below must
        // set it before the MAC walk adds to it.
        uint32_t macs;
    };
    Line *lines = new (std::nothrow) Line[SWITCH_ONU_NUM];
    uint8_t *onu_of_flow = new (std::nothrow) uint8_t[SWITCH_FLOWID_NUM];
    // Either allocation may fail alone; delete[] accepts a null pointer, so both can be freed
    // without a test.
    if (lines == nullptr || onu_of_flow == nullptr) {
        delete[] lines;
        delete[] onu_of_flow;
        vty_out(vty, "no memory for the summary\r\n\r\n");
        return CMD_WARNING;
    }
    // Zero means that no ONU owns the flow, which works because ONU ids start at 1.
    memset(onu_of_flow, 0, SWITCH_FLOWID_NUM);
    uint32_t shown = 0;
    for (uint32_t onu_id = 1; onu_id <= SWITCH_ONU_NUM; ++onu_id) {
        Line &l = lines[onu_id - 1];
        // Declared inside the loop so that each ONU starts with an empty set and does not take
        // over the flows of the one before.
        FlowSet flows;
        l.found = look_at_onu(vty, false, pon, onu_id, phy, flows);
        l.macs = 0;
        // Turns the set round into a table from flow to ONU, so the MAC walk finds the owner with
        // one index. If two ONUs record the same flow, the later one gets its addresses.
        for (uint32_t f = 0; f < SWITCH_FLOWID_NUM; ++f)
            if (flows.test(f))
                onu_of_flow[f] = static_cast<uint8_t>(onu_id);
        // An ONU with services but no tunnels still gets a line; its first tunnel then stays "-".
        shown += l.found.tunnels != 0u || l.found.services != 0u ? 1u : 0u;
    }
    if (shown != 0u)
        walk_macs([&](const npd_mac_entry_t &e) {
            // The subtraction turns the ONU id back into an index of lines: flow 500 owned by ONU
            // 3 raises lines[2].macs.
            if (onu_of_flow[e.flowid] != 0u)
                ++lines[onu_of_flow[e.flowid] - 1].macs;
        });
    if (shown == 0u)
        vty_out(vty, "pon %u: no ONU has tunnels or services\r\n", pon);
    else
        vty_out(
            vty,
            "pon %u: %u ONUs\r\n  ONU  tunnels  flows  services  MACs  first tunnel         records and processor\r\n",
            pon, shown);
    for (uint32_t onu_id = 1; onu_id <= SWITCH_ONU_NUM && shown != 0u; ++onu_id) {
        const Line &l = lines[onu_id - 1];
        if (l.found.tunnels == 0u && l.found.services == 0u)
            continue;
        char state[48] = "agree";
        if (l.found.disagreements != 0u)
            snprintf(state, sizeof state, "%u disagreements", l.found.disagreements);
        vty_out(vty, "  %3u  %7u  %5u  %8u  %4u  %-19s  %s\r\n", onu_id, l.found.tunnels, l.found.flows,
                l.found.services, l.macs, l.found.first, state);
    }
    delete[] lines;
    delete[] onu_of_flow;
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

} /* extern "C" */
