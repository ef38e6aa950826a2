/* Flow family: flows, port mappings, VLAN rules, policies, VS VLAN membership. */
#include <string.h>

#include "npd_internal.h"

using namespace npd_sim;
using namespace npd_sim::detail;

namespace npd_sim::detail {

// Undoes the memberships of a flow from the flow's own side: its sets name the VS VLANs and
// multicast groups that refer to it, so no table has to be scanned. The caller must pass a flowid
// below kFlowNum. The port mapping and the tunnel index are left alone.
void detach_flow_everywhere(uint32_t flowid) {
    Flow &f = st().flows.row(flowid);
    for (uint16_t v : f.vsvlans)
        st().vsvlans.row(v).members.erase(static_cast<uint16_t>(flowid));
    for (uint16_t v : f.bc_vsvlans)
        st().vsvlans.row(v).bc_members.erase(static_cast<uint16_t>(flowid));
    // Cleared only after both loops, because erasing from a set while walking it would invalidate
    // the loop's iterator.
    f.vsvlans.clear();
    f.bc_vsvlans.clear();
    for (uint64_t k : f.mc_groups) {
        auto it = st().mc_groups.find(k);
        // A key whose group is no longer in the table is skipped, as there is no member list left
        // to clean.
        if (it == st().mc_groups.end())
            continue;
        auto &m = it->second.members;
        for (size_t i = 0; i < m.size(); ++i)
            if (m[i] == flowid) {
                // Erasing shifts the later members down and changes the size, so the loop stops at
                // the first match instead of going on with a stale index.
                m.erase(m.begin() + static_cast<long>(i));
                break;
            }
    }
    f.mc_groups.clear();
    // Learned MAC entries are flushed here too, so callers get this together with the membership
    // cleanup.
    flush_macs_of_flow(flowid);
}

} // namespace npd_sim::detail

namespace {

uint32_t check_mapping(const npd_port_mapping_t *m) {
    if (m->mng_port >= kPortNum || m->tunnel >= kTunnelNum || m->untag > NPD_UNTAG_BOTH || m->range_lo > 1 ||
        m->range_hi > 1)
        return kErrParam;
    return kOk;
}

// Compares field by field, so padding bytes in the structure cannot make equal mappings look
// different. Npd_Api_Flow_AddPortMapping uses it to tell a repeated request from a conflicting
// one.
bool same_mapping(const npd_port_mapping_t &a, const npd_port_mapping_t &b) {
    return a.mng_port == b.mng_port && a.tunnel == b.tunnel && a.flow_type == b.flow_type && a.vlan1 == b.vlan1 &&
           a.vlan2 == b.vlan2 && a.untag == b.untag && a.range_lo == b.range_lo && a.range_hi == b.range_hi;
}

uint32_t check_rule(const npd_vlan_oper_t *r) {
    if (r->rm_rule > 2 || r->add_rule > 2)
        return kErrParam;
    return kOk;
}

/* The upstream or downstream VLAN rule of a flow, set or read. */
uint32_t set_vlan_oper_rule(uint32_t flowid, const npd_vlan_oper_t *rule, bool up) {
    if (!rule)
        return kErrNull;
    if (flowid >= kFlowNum)
        return kErrParam;
    // The rule is checked before the flow is looked up, so a bad rule on a missing flow gives
    // kErrParam and not kErrNotFound.
    if (uint32_t e = check_rule(rule))
        return e;
    Flow *f = live_flow(flowid);
    if (!f)
        return kErrNotFound;
    (up ? f->up_rule_set : f->dn_rule_set) = true;
    (up ? f->up_rule : f->dn_rule) = *rule;
    return kOk;
}

uint32_t get_vlan_oper_rule(uint32_t flowid, npd_vlan_oper_t *rule, bool up) {
    if (!rule)
        return kErrNull;
    if (flowid >= kFlowNum)
        return kErrParam;
    // The set flag is not consulted: for a live flow without a configured rule, the call returns
    // kOk with the rule currently held in the row. On an error the caller's structure is left
    // untouched.
    const Flow *f = live_flow(flowid);
    if (!f)
        return kErrNotFound;
    *rule = up ? f->up_rule : f->dn_rule;
    return kOk;
}

/* A flow joins a VS VLAN as a member or on its broadcast list. */
uint32_t add_flow_to_vsvlan(uint32_t unit, uint32_t vsvlan, uint32_t flowid, bool bc) {
    if (unit >= kUnitNum || vsvlan >= kVsVlanNum || flowid >= kFlowNum)
        return kErrParam;
    VsVlan *v = live_vsvlan(vsvlan);
    Flow *f = live_flow(flowid);
    // Both rows must be live before either set is changed. The membership is stored twice, in the
    // VS VLAN and in the flow, and detach_flow_everywhere relies on the flow's copy to find the
    // other one. Adding the same pair again changes nothing and returns kOk.
    if (!v || !f)
        return kErrNotFound;
    (bc ? v->bc_members : v->members).insert(static_cast<uint16_t>(flowid));
    (bc ? f->bc_vsvlans : f->vsvlans).insert(static_cast<uint16_t>(vsvlan));
    return kOk;
}

} // namespace

extern "C" {

uint32_t Npd_Api_Flow_AddFlow(uint32_t flowid, const npd_flow_record_t *record) {
    NPD_CALL(Npd_Api_Flow_AddFlow, "flowid=%u record=%s", flowid, d_flowrec(record).c_str());
    if (!record)
        NPD_RET(kErrNull);
    if (flowid >= kFlowNum || record->valid != 1 || record->mng_port >= kPortNum || record->tunnel >= kTunnelNum ||
        record->untag > NPD_UNTAG_BOTH)
        NPD_RET(kErrParam);
    Flow &f = st().flows.row(flowid);
    if (f.exists)
        NPD_RET(kErrExists);
    f.exists = true;
    f.record = *record;
    if (f.mapped)
        dp_tunnel_changed(tunnel_key(f.mapping.mng_port, f.mapping.tunnel));
    NPD_RET(kOk);
}

// Deletes the flow but keeps its port mapping, which has its own add and delete calls. A later
// Npd_Api_Flow_AddFlow with the same flowid finds the mapping still in place.
uint32_t Npd_Api_Flow_DelFlow(uint32_t flowid) {
    NPD_CALL(Npd_Api_Flow_DelFlow, "flowid=%u", flowid);
    if (flowid >= kFlowNum)
        NPD_RET(kErrParam);
    Flow *fp = live_flow(flowid);
    if (!fp)
        NPD_RET(kErrNotFound);
    Flow &f = *fp;
    // Must run before the row is reset, because it walks the membership sets that the reset
    // empties. Otherwise VS VLANs and groups would go on listing a deleted flow.
    detach_flow_everywhere(flowid);
    // The mapping fields are copied out, the whole row is reset, and the copies are put back. The
    // entry in flows_by_tunnel is not touched, so mapped and mapping must survive for the row and
    // the index to agree.
    bool mapped = f.mapped;
    npd_port_mapping_t mapping = f.mapping;
    const uint64_t map_seq = f.map_seq;
    f = Flow();
    f.mapped = mapped;
    f.mapping = mapping;
    f.map_seq = map_seq;
    // Reported after the reset, so that the tunnel is looked at with the flow already gone.
    if (mapped)
        dp_tunnel_changed(tunnel_key(mapping.mng_port, mapping.tunnel));
    NPD_RET(kOk);
}

// Binds a flowid to a port and tunnel. The flow itself need not exist: the row is taken with row()
// and exists is not tested.
uint32_t Npd_Api_Flow_AddPortMapping(uint32_t flowid, uint32_t unit, const npd_port_mapping_t *mapping) {
    NPD_CALL(Npd_Api_Flow_AddPortMapping, "flowid=%u unit=%u mapping=%s", flowid, unit, d_portmap(mapping).c_str());
    if (!mapping)
        NPD_RET(kErrNull);
    if (flowid >= kFlowNum || unit >= kUnitNum)
        NPD_RET(kErrParam);
    if (uint32_t e = check_mapping(mapping))
        NPD_RET(e);
    Flow &f = st().flows.row(flowid);
    // A repeated request is harmless, a different one is refused. If the flow is mapped with
    // vlan1=100, the same mapping again gives kOk, while one with vlan1=200 gives kErrExists until
    // the old one is deleted. Neither case changes map_seq.
    if (f.mapped)
        NPD_RET(same_mapping(f.mapping, *mapping) ? kOk : kErrExists);
    f.mapped = true;
    f.mapping = *mapping;
    // The shared counter is raised first and then stored, so a mapping added later carries a
    // higher number. Npd_Api_Flow_DelFlow preserves this number along with the mapping.
    f.map_seq = ++st().seq;
    // The index must hold the flow before dp_tunnel_changed runs, so that the row and the index
    // tell the same story.
    st().flows_by_tunnel[tunnel_key(mapping->mng_port, mapping->tunnel)].insert(static_cast<uint16_t>(flowid));
    dp_tunnel_changed(tunnel_key(mapping->mng_port, mapping->tunnel));
    NPD_RET(kOk);
}

uint32_t Npd_Api_Flow_DelPortMapping(uint32_t flowid, uint32_t unit, const npd_port_mapping_t *mapping) {
    NPD_CALL(Npd_Api_Flow_DelPortMapping, "flowid=%u unit=%u mapping=%s", flowid, unit, d_portmap(mapping).c_str());
    if (!mapping)
        NPD_RET(kErrNull);
    if (flowid >= kFlowNum || unit >= kUnitNum)
        NPD_RET(kErrParam);
    Flow *fp = st().flows.get(flowid);
    // Port and tunnel alone identify the mapping to remove. A mapping of port 3, tunnel 7,
    // vlan1=100 is also removed by a request for port 3, tunnel 7, vlan1=200.
    if (!fp || !fp->mapped || fp->mapping.mng_port != mapping->mng_port || fp->mapping.tunnel != mapping->tunnel)
        NPD_RET(kErrNotFound);
    Flow &f = *fp;
    // The key is taken by value while the mapping is still intact. It is needed again below, after
    // the mapping has been cleared.
    uint32_t key = tunnel_key(f.mapping.mng_port, f.mapping.tunnel);
    auto it = st().flows_by_tunnel.find(key);
    if (it != st().flows_by_tunnel.end()) {
        it->second.erase(static_cast<uint16_t>(flowid));
        // The index entry goes away with its last flow, so no empty set stays behind for a tunnel.
        if (it->second.empty())
            st().flows_by_tunnel.erase(it);
    }
    f.mapped = false;
    f.mapping = npd_port_mapping_t{};
    // Comes last, when both the index and the row no longer show the mapping. The flow, if it
    // exists, stays, and Npd_Api_Flow_GetFlowInfo then falls back to its other fields.
    dp_tunnel_changed(key);
    NPD_RET(kOk);
}

uint32_t Npd_Api_Flow_SetFlowMaxMacNum(uint32_t flowid, uint32_t num) {
    NPD_CALL(Npd_Api_Flow_SetFlowMaxMacNum, "flowid=%u num=%u", flowid, num);
    if (flowid >= kFlowNum || num > 65535)
        NPD_RET(kErrParam);
    Flow *f = live_flow(flowid);
    if (!f)
        NPD_RET(kErrNotFound);
    // The separate flag keeps a configured limit of 0 distinct from no configured limit.
    f->max_mac_set = true;
    f->max_mac = num;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Flow_SetUpVlanOperRule(uint32_t flowid, const npd_vlan_oper_t *rule) {
    NPD_CALL(Npd_Api_Flow_SetUpVlanOperRule, "flowid=%u rule=%s", flowid, d_rule(rule).c_str());
    // The shared helper does the checks and returns a plain code, which NPD_RET hands back. The
    // last argument picks the upstream rule when true and the downstream rule when false.
    NPD_RET(set_vlan_oper_rule(flowid, rule, true));
}

uint32_t Npd_Api_Flow_SetDnVlanOperRule(uint32_t flowid, const npd_vlan_oper_t *rule) {
    NPD_CALL(Npd_Api_Flow_SetDnVlanOperRule, "flowid=%u rule=%s", flowid, d_rule(rule).c_str());
    NPD_RET(set_vlan_oper_rule(flowid, rule, false));
}

uint32_t Npd_Api_Flow_GetUpVlanOperRule(uint32_t flowid, npd_vlan_oper_t *rule) {
    NPD_CALL(Npd_Api_Flow_GetUpVlanOperRule, "flowid=%u rule=%s", flowid, d_ptr(rule).c_str());
    NPD_RET(get_vlan_oper_rule(flowid, rule, true));
}

uint32_t Npd_Api_Flow_GetDnVlanOperRule(uint32_t flowid, npd_vlan_oper_t *rule) {
    NPD_CALL(Npd_Api_Flow_GetDnVlanOperRule, "flowid=%u rule=%s", flowid, d_ptr(rule).c_str());
    NPD_RET(get_vlan_oper_rule(flowid, rule, false));
}

uint32_t Npd_Api_Flow_SetFlowPriPolicy(uint32_t flowid, uint32_t direction, const npd_pri_policy_t *policy) {
    NPD_CALL(Npd_Api_Flow_SetFlowPriPolicy, "flowid=%u direction=%u policy=%s", flowid, direction,
             d_pri(policy).c_str());
    if (!policy)
        NPD_RET(kErrNull);
    // The direction indexes the two arrays below, so values above 1 must be turned away before
    // they are used.
    if (flowid >= kFlowNum || direction > 1)
        NPD_RET(kErrParam);
    Flow *f = live_flow(flowid);
    if (!f)
        NPD_RET(kErrNotFound);
    f->pri_set[direction] = true;
    f->pri[direction] = *policy;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Flow_GetFlowPriPolicy(uint32_t flowid, uint32_t direction, npd_pri_policy_t *policy) {
    NPD_CALL(Npd_Api_Flow_GetFlowPriPolicy, "flowid=%u direction=%u policy=%s", flowid, direction,
             d_ptr(policy).c_str());
    if (!policy)
        NPD_RET(kErrNull);
    if (flowid >= kFlowNum || direction > 1)
        NPD_RET(kErrParam);
    // As with the VLAN rules, pri_set is not consulted, so kOk does not tell whether a policy was
    // ever configured for this direction.
    const Flow *f = live_flow(flowid);
    if (!f)
        NPD_RET(kErrNotFound);
    *policy = f->pri[direction];
    NPD_RET(kOk);
}

uint32_t Npd_Api_Flow_SetUpFlowTpidMode(uint32_t flowid, uint32_t tag, uint32_t mode) {
    NPD_CALL(Npd_Api_Flow_SetUpFlowTpidMode, "flowid=%u tag=%u mode=%u", flowid, tag, mode);
    // The tag is an index into tpid_set and tpid_mode and must be 0 or 1, while mode may be 0 to
    // 3. Each tag keeps its own mode, so setting one leaves the other unchanged.
    if (flowid >= kFlowNum || tag > 1 || mode > 3)
        NPD_RET(kErrParam);
    Flow *f = live_flow(flowid);
    if (!f)
        NPD_RET(kErrNotFound);
    f->tpid_set[tag] = true;
    f->tpid_mode[tag] = mode;
    NPD_RET(kOk);
}

// Gives the flow an index into the table that Npd_Api_Flow_SetSqID fills. After SetSubIdx(10, 4)
// and SetSqID(4, 9), flow 10 has sub_idx 4 and entry 4 holds 9.
uint32_t Npd_Api_Flow_SetSubIdx(uint32_t flowid, uint32_t sub_idx) {
    NPD_CALL(Npd_Api_Flow_SetSubIdx, "flowid=%u sub_idx=%u", flowid, sub_idx);
    if (flowid >= kFlowNum || sub_idx >= kSubIdxNum)
        NPD_RET(kErrParam);
    Flow *f = live_flow(flowid);
    if (!f)
        NPD_RET(kErrNotFound);
    f->sub_idx_set = true;
    f->sub_idx = sub_idx;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Flow_SetSqID(uint32_t sub_idx, uint32_t sqid) {
    NPD_CALL(Npd_Api_Flow_SetSqID, "sub_idx=%u sqid=%u", sub_idx, sqid);
    if (sub_idx >= kSubIdxNum || sqid >= kSqNum)
        NPD_RET(kErrParam);
    // The entry belongs to the sub_idx and not to a flow, so no flow is looked up, and a change
    // applies to the entry shared by all flows with that sub_idx. A later call overwrites the
    // earlier value.
    st().qos.sub_idx_sq[sub_idx] = sqid;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Flow_AddFlowToVlan(uint32_t unit, uint32_t vsvlan, uint32_t flowid) {
    NPD_CALL(Npd_Api_Flow_AddFlowToVlan, "unit=%u vsvlan=0x%x flowid=%u", unit, vsvlan, flowid);
    NPD_RET(add_flow_to_vsvlan(unit, vsvlan, flowid, false));
}

// The parameter order differs from Npd_Api_Flow_AddFlowToVlan, which takes unit first. All three
// are uint32_t, so the compiler will not notice swapped arguments.
uint32_t Npd_Api_Flow_AddFlowToVlanBcList(uint32_t vsvlan, uint32_t flowid, uint32_t unit) {
    NPD_CALL(Npd_Api_Flow_AddFlowToVlanBcList, "vsvlan=0x%x flowid=%u unit=%u", vsvlan, flowid, unit);
    NPD_RET(add_flow_to_vsvlan(unit, vsvlan, flowid, true));
}

uint32_t Npd_Api_Flow_DelFlowFromVlan(uint32_t vsvlan, uint32_t flowid, uint32_t unit) {
    NPD_CALL(Npd_Api_Flow_DelFlowFromVlan, "vsvlan=0x%x flowid=%u unit=%u", vsvlan, flowid, unit);
    if (unit >= kUnitNum || vsvlan >= kVsVlanNum || flowid >= kFlowNum)
        NPD_RET(kErrParam);
    VsVlan *v = live_vsvlan(vsvlan);
    Flow *f = live_flow(flowid);
    if (!v || !f)
        NPD_RET(kErrNotFound);
    // Both erases run as separate statements, because joining them with || would skip the second
    // when the first succeeds. A flow on both lists leaves both in one call, and being on just one
    // of them is enough for kOk.
    bool member = v->members.erase(static_cast<uint16_t>(flowid)) > 0;
    bool bc = v->bc_members.erase(static_cast<uint16_t>(flowid)) > 0;
    if (!member && !bc)
        NPD_RET(kErrNotFound);
    // The flow's side is cleared to match. Erasing a value that is not in a set does nothing, so
    // neither list needs a test.
    f->vsvlans.erase(static_cast<uint16_t>(vsvlan));
    f->bc_vsvlans.erase(static_cast<uint16_t>(vsvlan));
    NPD_RET(kOk);
}

uint32_t Npd_Api_Flow_GetFlowInfo(uint32_t flowid, npd_flow_info_t *info) {
    NPD_CALL(Npd_Api_Flow_GetFlowInfo, "flowid=%u info=%s", flowid, d_ptr(info).c_str());
    if (!info)
        NPD_RET(kErrNull);
    if (flowid >= kFlowNum)
        NPD_RET(kErrParam);
    const Flow *f = live_flow(flowid);
    if (!f)
        NPD_RET(kErrNotFound);
    if (f->mapped) {
        info->port = f->mapping.mng_port;
        info->sub_port = f->mapping.tunnel;
        info->para1 = f->mapping.vlan1;
        info->para2 = f->mapping.vlan2;
        info->untag = f->mapping.untag;
    } else if (f->multicast) {
        info->port = f->mc_phy_port;
        info->sub_port = f->mc_gem_port;
        info->para1 = 0;
        info->para2 = 0;
        info->untag = NPD_UNTAG_TAGGED;
    } else {
        info->port = f->record.mng_port;
        info->sub_port = f->record.tunnel;
        info->para1 = f->record.vlan1;
        info->para2 = f->record.vlan2;
        info->untag = f->record.untag;
    }
    NPD_RET(kOk);
}

// Creates a multicast flow or reconfigures an existing one. No flow record is needed beforehand.
uint32_t Npd_Api_Flow_McFlowInit(uint32_t flowid, uint32_t phy_port, uint32_t gem_port, uint32_t sub_idx) {
    NPD_CALL(Npd_Api_Flow_McFlowInit, "flowid=%u phy_port=%u gem_port=%u sub_idx=%u", flowid, phy_port, gem_port,
             sub_idx);
    if (flowid >= kFlowNum || phy_port >= kPonPortNum || gem_port >= kTunnelNum || sub_idx >= kSubIdxNum)
        NPD_RET(kErrParam);
    Flow &f = st().flows.row(flowid);
    // An ordinary flow is not converted and must be deleted first. A flow that is already
    // multicast passes, and its port, GEM port and sub_idx are overwritten.
    if (f.exists && !f.multicast)
        NPD_RET(kErrExists);
    f.exists = true;
    f.multicast = true;
    f.mc_phy_port = phy_port;
    f.mc_gem_port = gem_port;
    f.mc_sub_idx = sub_idx;
    // The index is also stored in the general field, as Npd_Api_Flow_SetSubIdx would do. That call
    // can later change sub_idx while mc_sub_idx keeps the value given here.
    f.sub_idx_set = true;
    f.sub_idx = sub_idx;
    dp_mc_sub_idx(sub_idx);
    NPD_RET(kOk);
}

uint32_t Npd_Api_Flow_SetMcGemPort(uint32_t flowid, uint32_t gem_port) {
    NPD_CALL(Npd_Api_Flow_SetMcGemPort, "flowid=%u gem_port=%u", flowid, gem_port);
    if (flowid >= kFlowNum || gem_port >= kTunnelNum)
        NPD_RET(kErrParam);
    Flow *f = live_flow(flowid);
    if (!f)
        NPD_RET(kErrNotFound);
    // A live flow that is not multicast gives kErrParam, which sets it apart from a missing flow
    // with kErrNotFound.
    if (!f->multicast)
        NPD_RET(kErrParam);
    f->mc_gem_port = gem_port;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Flow_SetUpFlowFwdMode(uint32_t flowid, uint32_t mode) {
    NPD_CALL(Npd_Api_Flow_SetUpFlowFwdMode, "flowid=%u mode=%u", flowid, mode);
    // Accepts modes 0 to 15. The check comes before the lookup, so mode 16 gives kErrParam even
    // when the flow does not exist.
    if (flowid >= kFlowNum || mode > 15)
        NPD_RET(kErrParam);
    Flow *f = live_flow(flowid);
    if (!f)
        NPD_RET(kErrNotFound);
    f->fwd_mode_set = true;
    f->fwd_mode = mode;
    NPD_RET(kOk);
}

} // extern "C"
