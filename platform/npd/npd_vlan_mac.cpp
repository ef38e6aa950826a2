/* Vlan and Mac families: VS VLANs and the MAC table. */
#include <string.h>

#include "npd_internal.h"

using namespace npd_sim;
using namespace npd_sim::detail;

namespace npd_sim::detail {

namespace {

// Takes one key out of an index from id to keys. A missing id is ignored, and an id whose last key
// goes is erased too, so the index does not collect empty sets for flows and VLANs that no longer
// have entries.
void unindex(std::unordered_map<uint32_t, std::unordered_set<uint64_t>> &idx, uint32_t id, uint64_t key) {
    auto it = idx.find(id);
    if (it == idx.end())
        return;
    it->second.erase(key);
    if (it->second.empty())
        idx.erase(it);
}

/* Removes every entry whose key is in the set (a copy: removal edits it). */
uint32_t remove_keys(std::unordered_set<uint64_t> keys) {
    uint32_t n = 0;
    for (uint64_t k : keys) {
        // Each position is looked up afresh, because remove_mac_at moves another entry into the
        // freed slot and a position noted earlier could be stale.
        auto it = st().mac_index.find(k);
        if (it != st().mac_index.end()) {
            remove_mac_at(it->second);
            ++n;
        }
    }
    return n;
}

/* Appends an entry (its key is not in the table). */
void insert_mac(const MacEntry &e) {
    State &s = st();
    uint64_t k = mac_key(e.vsvlan, e.mac);
    // The size before the append is the position the new entry will take, so this line must stay
    // ahead of push_back.
    s.mac_index[k] = static_cast<uint32_t>(s.macs.size());
    s.macs.push_back(e);
    // Only dynamic entries enter the per-flow and per-VLAN indexes and the counters. remove_mac_at
    // applies the same test to undo this, so a change here needs its mirror there.
    if (e.type == kMacTypeDynamic) {
        s.macs_by_flow[e.flowid].insert(k);
        s.macs_by_vsvlan[e.vsvlan].insert(k);
        if (Flow *f = s.flows.get(e.flowid))
            ++f->mac_count;
        ++s.vsvlans.row(e.vsvlan).mac_count;
        // The bits of vsvlan from 12 upwards select the counter: 0x3005 >> 12 is 3. The mask keeps
        // the index within kVoltNum, which works when that is a power of two.
        ++s.volt_mac_count[(e.vsvlan >> 12) & (kVoltNum - 1)];
    }
}

} // namespace

// Builds an entry stamped with the current time, appends it and returns its position. The key must
// not be in the table yet, and no limit is checked here, so add_mac and add_mc_mac do both first.
// The position holds only until a removal, which may move entries.
uint32_t insert_new_mac(uint32_t type, uint32_t vsvlan, const uint8_t mac[6], uint32_t flowid, uint32_t port,
                        uint32_t flag) {
    MacEntry e;
    e.type = type;
    e.vsvlan = static_cast<uint16_t>(vsvlan);
    memcpy(e.mac, mac, 6);
    e.flowid = flowid;
    e.port = port;
    e.flag = flag;
    e.learnt_ms = e.seen_ms = dp_now_ms();
    insert_mac(e);
    return static_cast<uint32_t>(st().macs.size() - 1);
}

// Tells whether flowid may learn an address, and if not, which limit stops it; the flow's limit is
// tested first, then the volt's, then the table's. known is the entry now holding the address, or
// null for a new one. Nothing is changed.
LearnLimit learn_limit(uint32_t vsvlan, const Flow *f, uint32_t flowid, const MacEntry *known) {
    const State &s = st();
    const bool dynamic = known && known->type == kMacTypeDynamic;
    const bool same_flow = dynamic && known->flowid == flowid;
    // An address the flow already holds adds nothing to its count. With max_mac 2 and mac_count 2,
    // a third address is refused, while either of the two present ones passes.
    if (f && !same_flow && f->max_mac_set && f->mac_count >= f->max_mac)
        return LearnLimit::Flow;
    const uint32_t volt = (vsvlan >> 12) & (kVoltNum - 1);
    // A known dynamic entry is already counted for this volt, as the key includes the VLAN, so
    // moving it between flows leaves the count unchanged. A known entry of another type is not
    // counted yet and has to pass.
    if (!dynamic && s.volt_mac_count[volt] >= s.volt_max_mac[volt])
        return LearnLimit::Volt;
    // Replacing a known entry frees a slot first, so a full table stops only new addresses.
    if (!known && s.macs.size() >= kMacTableMax)
        return LearnLimit::Table;
    return LearnLimit::Ok;
}

// Removes the entry at pos in constant time on average by filling its slot with the last one. It
// first undoes the index and counter changes of insert_mac. pos must be a valid position, and
// positions held by callers may be stale afterwards.
void remove_mac_at(uint32_t pos) {
    State &s = st();
    // A copy, since the slot may be overwritten below while the removed entry's fields are still
    // needed.
    MacEntry e = s.macs[pos];
    uint64_t k = mac_key(e.vsvlan, e.mac);
    s.mac_index.erase(k);
    if (e.type == kMacTypeDynamic) {
        unindex(s.macs_by_flow, e.flowid, k);
        unindex(s.macs_by_vsvlan, e.vsvlan, k);
        // The flow may be gone already, and the counter is tested before the decrement so that it
        // cannot wrap below zero; the same care is taken for the VLAN and the volt.
        if (Flow *f = s.flows.get(e.flowid); f && f->mac_count)
            --f->mac_count;
        if (VsVlan *v = s.vsvlans.get(e.vsvlan); v && v->mac_count)
            --v->mac_count;
        if (uint32_t &n = s.volt_mac_count[(e.vsvlan >> 12) & (kVoltNum - 1)])
            --n;
    }
    uint32_t last = static_cast<uint32_t>(s.macs.size() - 1);
    // With five entries and pos 1, entry 4 moves to slot 1 and its index value becomes 1. When pos
    // is the last slot this must be skipped: it would put the key just erased back into mac_index.
    if (pos != last) {
        s.macs[pos] = s.macs[last];
        s.mac_index[mac_key(s.macs[pos].vsvlan, s.macs[pos].mac)] = pos;
    }
    s.macs.pop_back();
}

// Removes the dynamic entries learnt on the flow and returns how many went. Entries of other types
// are not in macs_by_flow and stay.
uint32_t flush_macs_of_flow(uint32_t flowid) {
    auto it = st().macs_by_flow.find(flowid);
    return it == st().macs_by_flow.end() ? 0 : remove_keys(it->second);
}

// Same as flush_macs_of_flow, but by VLAN; again only dynamic entries are indexed and so removed.
uint32_t flush_macs_of_vsvlan(uint32_t vsvlan) {
    auto it = st().macs_by_vsvlan.find(vsvlan);
    return it == st().macs_by_vsvlan.end() ? 0 : remove_keys(it->second);
}

} // namespace npd_sim::detail

namespace npd_sim {

// Learns a dynamic address on a flow, as the data path would. Both the VLAN and the flow must be
// live. An address already in the table is replaced, whatever its type, and takes the new flow,
// port and times.
uint32_t add_mac(uint32_t vsvlan, const uint8_t mac[6], uint32_t flowid, uint32_t port, uint32_t flag) {
    // The state is shared, so the lock is held for the whole check-and-insert; being recursive, it
    // can be taken again by a thread that already holds it.
    std::lock_guard<std::recursive_mutex> g(mtx());
    State &s = st();
    if (!mac)
        return kErrNull;
    if (vsvlan >= kVsVlanNum || flowid >= kFlowNum)
        return kErrParam;
    Flow *f = live_flow(flowid);
    if (!live_vsvlan(vsvlan) || !f)
        return kErrNotFound;
    // UINT32_MAX means that the caller names no port, and the flow's PON port is used.
    if (port == UINT32_MAX) {
        bool found;
        port = flow_pon_port(*f, &found);
    }
    uint64_t k = mac_key(vsvlan, mac);
    auto it = s.mac_index.find(k);
    bool known = it != s.mac_index.end();
    // Tested before the old entry is removed, so a refused move leaves the address where it was.
    if (learn_limit(vsvlan, f, flowid, known ? &s.macs[it->second] : nullptr) != LearnLimit::Ok)
        return kErrFull;
    if (known)
        remove_mac_at(it->second); /* the address moved: learn it again */
    insert_new_mac(kMacTypeDynamic, vsvlan, mac, flowid, port, flag);
    return kOk;
}

// Adds an entry of the multicast type, replacing any entry with the same VLAN and address. It is
// held to the table size alone: the flow and volt limits count dynamic entries only. The port is
// stored as 0.
uint32_t add_mc_mac(uint32_t vsvlan, const uint8_t mac[6], uint32_t flag, uint32_t flowid) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    State &s = st();
    if (!mac)
        return kErrNull;
    if (vsvlan >= kVsVlanNum)
        return kErrParam;
    uint64_t k = mac_key(vsvlan, mac);
    auto it = s.mac_index.find(k);
    if (it == s.mac_index.end() && s.macs.size() >= kMacTableMax)
        return kErrFull;
    if (it != s.mac_index.end())
        remove_mac_at(it->second);
    insert_new_mac(kMacTypeMc, vsvlan, mac, flowid, 0, flag);
    return kOk;
}

// Makes Npd_Api_Mac_GetUcMacTable report this many more entries in its header than it wrote; 0
// restores the true count.
void set_mac_page_overcount(uint32_t extra) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    st().mac_page_overcount = extra;
}

} // namespace npd_sim

extern "C" {

/* ------------------------------------------------------------------ Vlan */
uint32_t Npd_Api_Vlan_AddVsVlan(uint32_t vsvlan) {
    NPD_CALL(Npd_Api_Vlan_AddVsVlan, "vsvlan=0x%x", vsvlan);
    if (vsvlan >= kVsVlanNum)
        NPD_RET(kErrParam);
    VsVlan &v = st().vsvlans.row(vsvlan);
    if (!v.exists) {
        // The row is reset on creation. The per-VLAN setters below write to the row without asking
        // whether the VLAN exists, so settings made before this call are lost; create the VLAN
        // first.
        v = VsVlan();
        v.exists = true;
    }
    NPD_RET(kOk);
}

// Refuses with kErrBusy while multicast groups use the VLAN. Otherwise it unlinks the flows,
// flushes the dynamic addresses and resets the row.
uint32_t Npd_Api_Vlan_DelVsVlan(uint32_t vsvlan) {
    NPD_CALL(Npd_Api_Vlan_DelVsVlan, "vsvlan=0x%x", vsvlan);
    if (vsvlan >= kVsVlanNum)
        NPD_RET(kErrParam);
    VsVlan *v = live_vsvlan(vsvlan);
    if (!v)
        NPD_RET(kErrNotFound);
    if (v->mc_groups)
        NPD_RET(kErrBusy);
    // Membership is recorded on both sides, so the VLAN has to be taken out of each flow's own
    // set. The loop edits the flows' sets and not the list it walks.
    for (uint16_t fl : v->members)
        st().flows.row(fl).vsvlans.erase(static_cast<uint16_t>(vsvlan));
    for (uint16_t fl : v->bc_members)
        st().flows.row(fl).bc_vsvlans.erase(static_cast<uint16_t>(vsvlan));
    // Runs before the row is reset, as remove_mac_at still lowers the row's address count.
    flush_macs_of_vsvlan(vsvlan);
    *v = VsVlan();
    NPD_RET(kOk);
}

uint32_t Npd_Api_Vlan_SetVlanUpMacMode(uint32_t vsvlan, uint32_t mode) {
    NPD_CALL(Npd_Api_Vlan_SetVlanUpMacMode, "vsvlan=0x%x mode=%u", vsvlan, mode);
    if (vsvlan >= kVsVlanNum || mode > 15)
        NPD_RET(kErrParam);
    st().vsvlans.row(vsvlan).up_mac_mode = mode;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Vlan_SetVlanDnMacMode(uint32_t vsvlan, uint32_t mode) {
    NPD_CALL(Npd_Api_Vlan_SetVlanDnMacMode, "vsvlan=0x%x mode=%u", vsvlan, mode);
    if (vsvlan >= kVsVlanNum || mode > 15)
        NPD_RET(kErrParam);
    st().vsvlans.row(vsvlan).dn_mac_mode = mode;
    NPD_RET(kOk);
}

// The setting is global: unit is range-checked but does not select a separate value. The same
// holds for the outer TPID.
uint32_t Npd_Api_Vlan_SetGlobalStackingVlanInnerTPID(uint32_t unit, uint32_t tpid) {
    NPD_CALL(Npd_Api_Vlan_SetGlobalStackingVlanInnerTPID, "unit=%u tpid=0x%x", unit, tpid);
    if (unit >= kUnitNum || tpid > 0xFFFF)
        NPD_RET(kErrParam);
    st().stacking_inner_tpid = tpid;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Vlan_SetGlobalStackingVlanOuterTPID(uint32_t unit, uint32_t tpid) {
    NPD_CALL(Npd_Api_Vlan_SetGlobalStackingVlanOuterTPID, "unit=%u tpid=0x%x", unit, tpid);
    if (unit >= kUnitNum || tpid > 0xFFFF)
        NPD_RET(kErrParam);
    st().stacking_outer_tpid = tpid;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Vlan_SetL2SmacFilterEnable(uint32_t vsvlan, uint32_t enable) {
    NPD_CALL(Npd_Api_Vlan_SetL2SmacFilterEnable, "vsvlan=0x%x enable=%u", vsvlan, enable);
    if (vsvlan >= kVsVlanNum || enable > 1)
        NPD_RET(kErrParam);
    st().vsvlans.row(vsvlan).smac_filter = enable == 1;
    NPD_RET(kOk);
}

// Keeps one policy for each kind of unknown traffic, with both numbers from 0 to 7; the range
// check also guards the array index.
uint32_t Npd_Api_Vlan_SetUnKnownTrafficPolicy(uint32_t vsvlan, uint32_t kind, uint32_t policy) {
    NPD_CALL(Npd_Api_Vlan_SetUnKnownTrafficPolicy, "vsvlan=0x%x kind=%u policy=%u", vsvlan, kind, policy);
    if (vsvlan >= kVsVlanNum || kind > 7 || policy > 7)
        NPD_RET(kErrParam);
    st().vsvlans.row(vsvlan).unknown_policy[kind] = policy;
    NPD_RET(kOk);
}

/* ------------------------------------------------------------------- Mac */
uint32_t Npd_Api_Mac_SetAgeTime(uint32_t enable, uint32_t seconds) {
    NPD_CALL(Npd_Api_Mac_SetAgeTime, "enable=%u seconds=%u", enable, seconds);
    // Ageing cannot be enabled with a time of 0, but 0 is fine when it is disabled. The upper
    // bound keeps the value within the int32_t that Npd_Api_Mac_GetAgeTime returns.
    if (enable > 1 || (enable == 1 && seconds == 0) || seconds > 0x7FFFFFFFu)
        NPD_RET(kErrParam);
    st().age_enable = enable;
    st().age_seconds = seconds;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Mac_GetAgeTime(uint32_t *mode, int32_t *seconds) {
    NPD_CALL(Npd_Api_Mac_GetAgeTime, "mode=%s seconds=%s", d_ptr(mode).c_str(), d_ptr(seconds).c_str());
    if (!mode || !seconds)
        NPD_RET(kErrNull);
    *mode = st().age_enable;
    *seconds = static_cast<int32_t>(st().age_seconds);
    NPD_RET(kOk);
}

uint32_t Npd_Api_Mac_SetAgeMode(uint32_t mode) {
    NPD_CALL(Npd_Api_Mac_SetAgeMode, "mode=%u", mode);
    if (mode > 3)
        NPD_RET(kErrParam);
    st().age_mode = mode;
    NPD_RET(kOk);
}

// Succeeds even when the VLAN has no dynamic addresses or does not exist, since the number flushed
// is not reported.
uint32_t Npd_Api_Mac_DelDynamicMacByVlan(uint32_t vsvlan) {
    NPD_CALL(Npd_Api_Mac_DelDynamicMacByVlan, "vsvlan=0x%x", vsvlan);
    if (vsvlan >= kVsVlanNum)
        NPD_RET(kErrParam);
    flush_macs_of_vsvlan(vsvlan);
    NPD_RET(kOk);
}

uint32_t Npd_Api_Mac_DelDynamicMacByFlowID(const npd_flow_key_t *key) {
    NPD_CALL(Npd_Api_Mac_DelDynamicMacByFlowID, "key={%u,%u}", key ? key->rsv : 0, key ? key->flowid : 0);
    if (!key)
        NPD_RET(kErrNull);
    if (key->flowid >= kFlowNum)
        NPD_RET(kErrParam);
    flush_macs_of_flow(key->flowid);
    NPD_RET(kOk);
}

// Reads the table page by page: start is a position, and the caller passes header->next as the
// next start until header->last is 1. Removing entries between pages shifts positions, because the
// last entry fills the gap.
uint32_t Npd_Api_Mac_GetUcMacTable(uint32_t start, uint8_t length, npd_mac_page_hdr_t *header,
                                   npd_mac_entry_t *entries) {
    NPD_CALL(Npd_Api_Mac_GetUcMacTable, "start=%u length=%u header=%s entries=%s", start, length, d_ptr(header).c_str(),
             d_ptr(entries).c_str());
    // A null entries pointer is allowed with length 0, which returns only the header.
    if (!header || (!entries && length))
        NPD_RET(kErrNull);
    if (length > NPD_MAC_PAGE_MAX)
        NPD_RET(kErrParam);
    const State &s = st();
    uint32_t size = static_cast<uint32_t>(s.macs.size());
    uint32_t n = 0;
    for (uint32_t pos = start; pos < size && n < length; ++pos, ++n) {
        const MacEntry &e = s.macs[pos];
        npd_mac_entry_t &o = entries[n];
        memset(&o, 0, sizeof o);
        o.type = e.type;
        o.vlan = e.vsvlan;
        memcpy(o.mac, e.mac, 6);
        o.flowid = e.flowid;
        o.flag = e.flag;
    }
    // With 10 entries and length 4, start 4 gives next 8 and last 0; start 8 copies 2 and gives
    // next 10 and last 1. A start beyond the end copies nothing and also sets last.
    header->next = start + n;
    header->count = n + s.mac_page_overcount;
    header->last = (start + n >= size) ? 1 : 0;
    NPD_RET(kOk);
}

// Deletes the entry whatever its type, unlike the flush calls. unit is only range-checked.
uint32_t Npd_Api_Mac_DelMacByVlanMac(uint32_t vlan, const uint8_t *mac, uint32_t unit) {
    NPD_CALL(Npd_Api_Mac_DelMacByVlanMac, "vlan=0x%x mac=%s unit=%u", vlan, d_mac(mac).c_str(), unit);
    if (!mac)
        NPD_RET(kErrNull);
    if (vlan >= kVsVlanNum || unit >= kUnitNum)
        NPD_RET(kErrParam);
    auto it = st().mac_index.find(mac_key(vlan, mac));
    if (it == st().mac_index.end())
        NPD_RET(kErrNotFound);
    remove_mac_at(it->second);
    NPD_RET(kOk);
}

// Programs a static entry in the (S, C) table, which is separate from the MAC table and does not
// count towards its limits. The flow must be live; the VLAN is checked for range only.
uint32_t Npd_Api_Mac_AddMacBySCVlan(uint32_t vsvlan, uint32_t cvlan, const npd_scvlan_mac_t *entry) {
    NPD_CALL(Npd_Api_Mac_AddMacBySCVlan, "vsvlan=0x%x cvlan=%u entry={phy_port=%u flowid=%u}", vsvlan, cvlan,
             entry ? entry->phy_port : 0, entry ? entry->flowid : 0);
    if (!entry)
        NPD_RET(kErrNull);
    if (vsvlan >= kVsVlanNum || cvlan >= kTunnelNum || entry->phy_port >= kPortNum || entry->flowid >= kFlowNum)
        NPD_RET(kErrParam);
    if (!live_flow(entry->flowid))
        NPD_RET(kErrNotFound);
    // The key has vsvlan above bit 16 and cvlan below it: 0x1002 and 5 give 0x10020005. An
    // existing pair is overwritten, so the last caller's port and flow hold.
    ScVlanEntry &e = st().scvlan[(vsvlan << 16) | cvlan];
    e.vsvlan = static_cast<uint16_t>(vsvlan);
    e.cvlan = cvlan;
    e.phy_port = entry->phy_port;
    e.flowid = entry->flowid;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Mac_DelMacBySCVlan(uint32_t vsvlan, uint32_t cvlan) {
    NPD_CALL(Npd_Api_Mac_DelMacBySCVlan, "vsvlan=0x%x cvlan=%u", vsvlan, cvlan);
    if (vsvlan >= kVsVlanNum || cvlan >= kTunnelNum)
        NPD_RET(kErrParam);
    /* Removing a static entry that is not there succeeds, like a flush:
     * two flows of one ONU may program the same (S, C) pair. */
    st().scvlan.erase((vsvlan << 16) | cvlan);
    NPD_RET(kOk);
}

// Looks an address up in the MAC table without refreshing its times. out is optional and receives
// the entry's type; result is required.
uint32_t Npd_Api_Mac_GetFlowIDByVlanMac(uint32_t vsvlan, const uint8_t *mac, npd_mac_lookup_t *result, uint32_t *out) {
    NPD_CALL(Npd_Api_Mac_GetFlowIDByVlanMac, "vsvlan=0x%x mac=%s result=%s out=%s", vsvlan, d_mac(mac).c_str(),
             d_ptr(result).c_str(), d_ptr(out).c_str());
    if (!mac || !result)
        NPD_RET(kErrNull);
    if (vsvlan >= kVsVlanNum)
        NPD_RET(kErrParam);
    auto it = st().mac_index.find(mac_key(vsvlan, mac));
    if (it == st().mac_index.end())
        NPD_RET(kErrNotFound);
    const MacEntry &e = st().macs[it->second];
    result->port = e.port;
    result->flowid = e.flowid;
    if (out)
        *out = e.type;
    NPD_RET(kOk);
}

} // extern "C"
