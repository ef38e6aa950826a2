/* Read access to the modelled objects. */
#include <algorithm>

#include "npd_internal.h"

namespace npd_sim {

using namespace detail;

// A row counts here when it exists or is only mapped, so a caller can get a flow whose exists is
// false; flow_count is stricter. The lock ends with the call, so the returned pointer is read
// outside it.
const Flow *flow(uint32_t flowid) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    const Flow *f = st().flows.get(flowid);
    return (f && (f->exists || f->mapped)) ? f : nullptr;
}

const VsVlan *vsvlan(uint32_t index) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    return live_vsvlan(index);
}

// Unlike vsvlan, this also returns a row that is not live, such as one the mode setters wrote
// before the VLAN was added. Without a row the caller gets one shared default object, so the
// reference is always valid to read.
const VsVlan &vsvlan_row(uint32_t index) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    static const VsVlan absent;
    const VsVlan *v = st().vsvlans.get(index);
    return v ? *v : absent;
}

const Tunnel *tunnel(uint32_t port, uint32_t tun) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    if (port >= kPortNum || tun >= kTunnelNum)
        return nullptr;
    return find_tunnel(port, tun);
}

const Tunnel *gem_mapping(uint32_t mng_port, uint32_t tun) {
    const Tunnel *t = tunnel(mng_port, tun);
    return (t && t->gem) ? t : nullptr;
}

bool link_port(uint32_t phy_port, uint32_t tun) {
    const Tunnel *t = tunnel(phy_port, tun);
    return t && t->link;
}

std::vector<uint16_t> flows_on_tunnel(uint32_t mng_port, uint32_t tun) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    std::vector<uint16_t> v;
    auto it = st().flows_by_tunnel.find(tunnel_key(mng_port, tun));
    if (it != st().flows_by_tunnel.end())
        v.assign(it->second.begin(), it->second.end());
    // Sorting gives callers ascending flow ids whatever order the index holds them in.
    std::sort(v.begin(), v.end());
    return v;
}

uint32_t flow_count() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    uint32_t n = 0;
    // Rows in use can have exists false, so each one is tested instead of counting the rows.
    for (uint32_t id : st().flows.used())
        n += st().flows.get(id)->exists ? 1 : 0;
    return n;
}

uint32_t vsvlan_count() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    uint32_t n = 0;
    for (uint32_t idx : st().vsvlans.used())
        n += st().vsvlans.get(idx)->exists ? 1 : 0;
    return n;
}

const MacEntry *mac_entry(uint32_t vs, const uint8_t mac[6]) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    if (!mac)
        return nullptr;
    auto it = st().mac_index.find(mac_key(vs, mac));
    // The pointer goes straight into the macs vector. An insert may reallocate it and a removal
    // may move another entry into this slot, so use the pointer only until the table next changes.
    return it == st().mac_index.end() ? nullptr : &st().macs[it->second];
}

uint32_t mac_count() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    return static_cast<uint32_t>(st().macs.size());
}

const ScVlanEntry *scvlan_entry(uint32_t vs, uint32_t cvlan) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    // The VLAN fills the upper 16 bits and the inner VLAN the lower 16: vs 0x1002 with cvlan 5
    // gives 0x10020005. This must match the key built in Npd_Api_Mac_AddMacBySCVlan.
    auto it = st().scvlan.find((vs << 16) | (cvlan & 0xFFFFu));
    return it == st().scvlan.end() ? nullptr : &it->second;
}

const McGroup *mc_group(uint32_t vs, const uint8_t mac[6]) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    if (!mac)
        return nullptr;
    auto it = st().mc_groups.find(mc_key(vs, mac));
    return it == st().mc_groups.end() ? nullptr : &it->second;
}

uint32_t mc_group_count() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    return static_cast<uint32_t>(st().mc_groups.size());
}

int capture_action(uint32_t ptype, uint32_t direction, uint32_t scope, uint32_t vs) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    // The VLAN is part of the key for scope 1 only; other scopes are looked up with 0, so vs has
    // no effect on them.
    auto it = st().captures.find({ptype, direction, scope, scope == 1 ? vs : 0});
    return it == st().captures.end() ? -1 : static_cast<int>(it->second.action);
}

int ptype_channel(uint32_t ptype) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    if (ptype >= kPtypeNum)
        return -1;
    // The table stores the channel plus one, so a stored 3 returns 2 and a stored 0 returns -1,
    // the same result as an out-of-range ptype.
    return static_cast<int>(st().ptype_channel[ptype]) - 1;
}

const Port *port(uint32_t phy_port) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    return phy_port < kPortNum ? &st().ports[phy_port] : nullptr;
}

const Qos &qos() { return st().qos; }

const Car &car() { return st().car; }

const Channel *channel(uint32_t ch) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    return ch < kChannelNum ? &st().channels[ch] : nullptr;
}

} // namespace npd_sim
