/* Mc family: multicast groups and their member flows. */
#include <string.h>

#include "npd_internal.h"

using namespace npd_sim;
using namespace npd_sim::detail;

namespace {

// The null test comes first because the later tests read the key. The low bit of the first octet
// marks a group address in Ethernet, so a first octet of 0x01 passes and 0x00 gives kErrParam.
uint32_t check_key(const npd_mc_key_t *key) {
    if (!key)
        return kErrNull;
    if (key->vsvlan >= kVsVlanNum || (key->mac[0] & 1u) == 0)
        return kErrParam;
    return kOk;
}

// Reads the key without a null test, so callers run check_key first. The result points into
// st().mc_groups and must not be used once that group is erased.
McGroup *find_group(const npd_mc_key_t *key) {
    auto it = st().mc_groups.find(mc_key(key->vsvlan, key->mac));
    return it == st().mc_groups.end() ? nullptr : &it->second;
}

} // namespace

extern "C" {

uint32_t Npd_Api_Mc_AddMcGroup(const npd_mc_key_t *key) {
    NPD_CALL(Npd_Api_Mc_AddMcGroup, "key=%s", d_mckey(key).c_str());
    if (uint32_t e = check_key(key))
        NPD_RET(e);
    if (!live_vsvlan(key->vsvlan))
        NPD_RET(kErrNotFound);
    if (find_group(key))
        NPD_RET(kErrExists);
    // Tested after the duplicate check, so adding an existing group to a full table gives
    // kErrExists, not kErrFull.
    if (st().mc_groups.size() >= kMcGroupMax)
        NPD_RET(kErrFull);
    McGroup &g = st().mc_groups[mc_key(key->vsvlan, key->mac)];
    // The whole stored key is zeroed before vsvlan and mac are filled in, so nothing else from the
    // caller's record gets into the table.
    memset(&g.key, 0, sizeof g.key);
    g.key.vsvlan = key->vsvlan;
    memcpy(g.key.mac, key->mac, 6);
    // This count goes up once per new group and DelMcGroup takes it down; the error returns above
    // leave it unchanged.
    ++st().vsvlans.row(key->vsvlan).mc_groups;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Mc_DelMcGroup(const npd_mc_key_t *key) {
    NPD_CALL(Npd_Api_Mc_DelMcGroup, "key=%s", d_mckey(key).c_str());
    if (uint32_t e = check_key(key))
        NPD_RET(e);
    McGroup *g = find_group(key);
    if (!g)
        NPD_RET(kErrNotFound);
    uint64_t k = mc_key(key->vsvlan, key->mac);
    // Each member flow holds this group's key in its own set. The keys must go before the group
    // does, because the member list is lost with it. A key left behind would make AddFlowToMcGroup
    // report success on a recreated group without adding the flow.
    for (uint16_t fl : g->members)
        if (Flow *f = st().flows.get(fl))
            f->mc_groups.erase(k);
    if (VsVlan *v = st().vsvlans.get(key->vsvlan); v && v->mc_groups)
        --v->mc_groups;
    st().mc_groups.erase(k);
    NPD_RET(kOk);
}

uint32_t Npd_Api_Mc_AddFlowToMcGroup(const npd_mc_key_t *key, uint32_t flowid, uint32_t bundle) {
    NPD_CALL(Npd_Api_Mc_AddFlowToMcGroup, "key=%s flowid=%u bundle=%u", d_mckey(key).c_str(), flowid, bundle);
    if (uint32_t e = check_key(key))
        NPD_RET(e);
    if (flowid >= kFlowNum || bundle > 15)
        NPD_RET(kErrParam);
    McGroup *g = find_group(key);
    Flow *f = live_flow(flowid);
    if (!g || !f)
        NPD_RET(kErrNotFound);
    uint64_t k = mc_key(key->vsvlan, key->mac);
    // The flow's own set answers whether it is a member, so a repeated add succeeds without a
    // second entry, even when the group is full.
    if (f->mc_groups.count(k))
        NPD_RET(kOk);
    if (g->members.size() >= kMcMemberMax)
        NPD_RET(kErrFull);
    // Membership is recorded on both sides, in the group's list and in the flow's set. The two
    // must change together.
    g->members.push_back(static_cast<uint16_t>(flowid));
    f->mc_groups.insert(k);
    NPD_RET(kOk);
}

uint32_t Npd_Api_Mc_DelFlowFromMcGroup(const npd_mc_key_t *key, uint32_t flowid, uint32_t bundle) {
    NPD_CALL(Npd_Api_Mc_DelFlowFromMcGroup, "key=%s flowid=%u bundle=%u", d_mckey(key).c_str(), flowid, bundle);
    if (uint32_t e = check_key(key))
        NPD_RET(e);
    if (flowid >= kFlowNum || bundle > 15)
        NPD_RET(kErrParam);
    McGroup *g = find_group(key);
    if (!g)
        NPD_RET(kErrNotFound);
    /* Membership is a set: several tunnels of one PON port share its
     * multicast flow, so removing a flow that is no longer a member succeeds. */
    for (size_t i = 0; i < g->members.size(); ++i)
        if (g->members[i] == flowid) {
            g->members.erase(g->members.begin() + static_cast<long>(i));
            // One match is enough, since AddFlowToMcGroup does not list a flow twice.
            break;
        }
    if (Flow *f = st().flows.get(flowid))
        f->mc_groups.erase(mc_key(key->vsvlan, key->mac));
    NPD_RET(kOk);
}

uint32_t Npd_Api_Mc_CheckGrpMacEn(const npd_mc_key_t *key, uint32_t *present) {
    NPD_CALL(Npd_Api_Mc_CheckGrpMacEn, "key=%s present=%s", d_mckey(key).c_str(), d_ptr(present).c_str());
    if (!present)
        NPD_RET(kErrNull);
    if (uint32_t e = check_key(key))
        NPD_RET(e);
    *present = find_group(key) ? 1 : 0;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Mc_GetMemberFromMcGroup(const npd_mc_key_t *key, uint32_t max, uint32_t *count,
                                         npd_mc_member_t *members) {
    NPD_CALL(Npd_Api_Mc_GetMemberFromMcGroup, "key=%s max=%u count=%s members=%s", d_mckey(key).c_str(), max,
             d_ptr(count).c_str(), d_ptr(members).c_str());
    if (!count || (!members && max))
        NPD_RET(kErrNull);
    if (uint32_t e = check_key(key))
        NPD_RET(e);
    const McGroup *g = find_group(key);
    if (!g)
        NPD_RET(kErrNotFound);
    uint32_t n = 0;
    // Copying stops at max or at the end of the list, and count receives the number written, not
    // the group size. A group of 5 read with max 3 gives 3; with max 0 members may be null and the
    // count is 0.
    for (; n < max && n < g->members.size(); ++n) {
        memset(&members[n], 0, sizeof members[n]);
        members[n].flowid = g->members[n];
    }
    *count = n;
    NPD_RET(kOk);
}

} // extern "C"
