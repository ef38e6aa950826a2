/* Common and Port families: initialisation, hooks, ports, GEM and link-port mappings. */
#include <string.h>

#include "npd_internal.h"

using namespace npd_sim;
using namespace npd_sim::detail;

namespace {

/* Checks a GEM-port mapping record; 0 when it is sound. */
uint32_t check_gemmap(const npd_gemport_map_t *m) {
    // mng_port is held to kPortNum, but the pair's port below is held to the kPonPortNum limit, so
    // the two checks are not interchangeable.
    if (m->mng_port >= kPortNum || m->tunnel >= kTunnelNum)
        return kErrParam;
    // This check must come before the pair is read, because level - 1 is the index: level 1
    // selects pair[0] and level 2 selects pair[1].
    if (m->level != 1 && m->level != 2)
        return kErrParam;
    const npd_gem_pair_t &p = m->pair[m->level - 1];
    if (p.pon_port >= kPonPortNum || p.tunnel >= kTunnelNum)
        return kErrParam;
    // At level 1 the pair has to repeat the managing port and tunnel. For example, mng_port 2 and
    // tunnel 100 need pair[0] to be {2, 100}. At level 2, pair[1] may name another port and GEM
    // port.
    if (m->level == 1 && (p.pon_port != m->mng_port || p.tunnel != m->tunnel))
        return kErrParam;
    return kOk;
}

// Compares only the pair that the level selects, so two records that differ in the unused pair
// count as equal. The level test stands before the pair tests, and both levels must be 1 or 2, as
// check_gemmap ensures for an incoming map.
bool same_gemmap(const npd_gemport_map_t &a, const npd_gemport_map_t &b) {
    return a.mng_port == b.mng_port && a.tunnel == b.tunnel && a.level == b.level &&
           a.pair[a.level - 1].pon_port == b.pair[b.level - 1].pon_port &&
           a.pair[a.level - 1].tunnel == b.pair[b.level - 1].tunnel;
}

} // namespace

extern "C" {

// The objects are powered on afresh only when the state was initialised already and new_process is
// set. The first call, or a repeated call within one process, just replaces the record and keeps
// what has been configured.
uint32_t Npd_Api_Common_InitAll(const npd_init_record_t *record) {
    NPD_CALL(Npd_Api_Common_InitAll, "record=%s", d_init(record).c_str());
    if (!record)
        NPD_RET(kErrNull);
    if (record->pon_port_num > kPonPortNum || record->volt_num > kVoltNum || record->dev_num > kUnitNum)
        NPD_RET(kErrParam);
    if (st().initialised && st().new_process) /* a new process initialises it afresh */
        power_on_objects();
    // Cleared so that a second call from the same process does not wipe the objects again.
    st().new_process = false;
    st().init_record = *record;
    st().initialised = true;
    NPD_RET(kOk);
}

// Stores the hook it is given. Null is accepted here and leaves no hook registered, whereas
// Npd_Api_Port_RegisterProtectSwitchHook refuses null.
uint32_t Npd_GLB_ClearWatchDogHook(npd_watchdog_hook_t hook) {
    NPD_CALL(Npd_GLB_ClearWatchDogHook, "hook=%s", d_ptr(reinterpret_cast<const void *>(hook)).c_str());
    st().watchdog_hook = hook;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Port_SetPortEnable(uint32_t phy_port, uint32_t enable) {
    NPD_CALL(Npd_Api_Port_SetPortEnable, "phy_port=%u enable=%u", phy_port, enable);
    if (phy_port >= kPortNum || enable > 1)
        NPD_RET(kErrParam);
    st().ports[phy_port].enable = enable == 1;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Port_GetPortEnable(uint32_t phy_port, uint32_t *enable) {
    NPD_CALL(Npd_Api_Port_GetPortEnable, "phy_port=%u enable=%s", phy_port, d_ptr(enable).c_str());
    if (!enable)
        NPD_RET(kErrNull);
    if (phy_port >= kPortNum)
        NPD_RET(kErrParam);
    *enable = st().ports[phy_port].enable ? 1 : 0;
    NPD_RET(kOk);
}

// Accepts sizes from 64 to 65535 inclusive; a rejected size leaves the port's earlier value in
// place.
uint32_t Npd_Api_Port_SetFrameMax(uint32_t phy_port, uint32_t size) {
    NPD_CALL(Npd_Api_Port_SetFrameMax, "phy_port=%u size=%u", phy_port, size);
    if (phy_port >= kPortNum || size < 64 || size > 65535)
        NPD_RET(kErrParam);
    st().ports[phy_port].frame_max = size;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Port_GetLinkStatus(uint32_t phy_port, uint32_t *link) {
    NPD_CALL(Npd_Api_Port_GetLinkStatus, "phy_port=%u link=%s", phy_port, d_ptr(link).c_str());
    if (!link)
        NPD_RET(kErrNull);
    if (phy_port >= kPortNum)
        NPD_RET(kErrParam);
    *link = st().ports[phy_port].link;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Port_RegisterProtectSwitchHook(npd_protect_switch_hook_t hook) {
    NPD_CALL(Npd_Api_Port_RegisterProtectSwitchHook, "hook=%s", d_ptr(reinterpret_cast<const void *>(hook)).c_str());
    if (!hook)
        NPD_RET(kErrNull);
    st().protect_switch_hook = hook;
    NPD_RET(kOk);
}

// Maps (mng_port, tunnel) to the PON port and GEM port of the selected pair. Adding an equal
// mapping again succeeds, while a different one for the same key gives kErrExists and has to be
// deleted first.
uint32_t Npd_Api_Port_AddGemportMapping(const npd_gemport_map_t *map, uint32_t unit, npd_gemport_result_t *result) {
    NPD_CALL(Npd_Api_Port_AddGemportMapping, "map=%s unit=%u result=%s", d_gemmap(map).c_str(), unit,
             d_ptr(result).c_str());
    if (!map)
        NPD_RET(kErrNull);
    if (unit >= kUnitNum)
        NPD_RET(kErrParam);
    if (uint32_t e = check_gemmap(map))
        NPD_RET(e);
    Tunnel *t = find_tunnel(map->mng_port, map->tunnel);
    // A record may exist without a GEM mapping, since Npd_Api_Port_AddLinkPort uses the same
    // table; in that case the mapping is added to it.
    if (t && t->gem && !same_gemmap(t->gem_map, *map))
        NPD_RET(kErrExists);
    if (!t) {
        t = &st().tunnels[tunnel_key(map->mng_port, map->tunnel)];
        // A new record must carry its own port and tunnel, as its creation through the key does
        // not fill these fields.
        t->port = map->mng_port;
        t->tunnel = map->tunnel;
    }
    t->gem = true;
    t->gem_map = *map;
    t->pon_port = map->pair[map->level - 1].pon_port;
    t->gem_port = map->pair[map->level - 1].tunnel;
    // The data path is told after the record is filled in, with the resolved PON side and the key
    // that leads back to this record.
    dp_gem_mapped(t->pon_port, t->gem_port, tunnel_key(map->mng_port, map->tunnel));
    if (result) {
        result->phy_port = t->pon_port;
        result->gem_port = t->gem_port;
    }
    NPD_RET(kOk);
}

// Finds the mapping by mng_port and tunnel alone. The pair must pass check_gemmap but is not
// compared with the stored one, so the result reports what was really mapped.
uint32_t Npd_Api_Port_DelGemportMapping(const npd_gemport_map_t *map, uint32_t unit, npd_gemport_result_t *result) {
    NPD_CALL(Npd_Api_Port_DelGemportMapping, "map=%s unit=%u result=%s", d_gemmap(map).c_str(), unit,
             d_ptr(result).c_str());
    if (!map)
        NPD_RET(kErrNull);
    if (unit >= kUnitNum)
        NPD_RET(kErrParam);
    if (uint32_t e = check_gemmap(map))
        NPD_RET(e);
    Tunnel *t = find_tunnel(map->mng_port, map->tunnel);
    if (!t || !t->gem)
        NPD_RET(kErrNotFound);
    // The result is copied while the record is certain to exist, as the last step may drop it.
    if (result) {
        result->phy_port = t->pon_port;
        result->gem_port = t->gem_port;
    }
    dp_gem_unmapped(t->pon_port, t->gem_port, tunnel_key(map->mng_port, map->tunnel));
    t->gem = false;
    t->gem_map = npd_gemport_map_t{};
    // The queue index and the encapsulation belong to the mapping, so a later mapping of the same
    // tunnel starts without them.
    t->sub_idx_set = false;
    t->encap_set = false;
    // The record stays when something else, such as a link port, still uses it. Do not use t after
    // this call.
    drop_tunnel_if_empty(map->mng_port, map->tunnel);
    NPD_RET(kOk);
}

uint32_t Npd_Api_Port_GetGemportMapping(uint32_t unit, const npd_gemport_query_t *query, npd_gemport_result_t *result) {
    NPD_CALL(Npd_Api_Port_GetGemportMapping, "unit=%u port=%u sub_port=%u result=%s", unit, query ? query->port : 0,
             query ? query->sub_port : 0, d_ptr(result).c_str());
    if (!query || !result)
        NPD_RET(kErrNull);
    if (unit >= kUnitNum)
        NPD_RET(kErrParam);
    const Tunnel *t = find_tunnel(query->port, query->sub_port);
    // An out-of-range port or sub_port is reported as kErrNotFound here, not as kErrParam as in
    // the add and delete calls.
    if (query->port >= kPortNum || query->sub_port >= kTunnelNum || !t || !t->gem)
        NPD_RET(kErrNotFound);
    result->phy_port = t->pon_port;
    result->gem_port = t->gem_port;
    NPD_RET(kOk);
}

// Sets the link flag on the tunnel record, creating the record if needed. An existing GEM mapping
// on the same key is left as it is, and a repeated call changes nothing.
uint32_t Npd_Api_Port_AddLinkPort(uint32_t phy_port, uint32_t tunnel) {
    NPD_CALL(Npd_Api_Port_AddLinkPort, "phy_port=%u tunnel=%u", phy_port, tunnel);
    if (phy_port >= kPortNum || tunnel >= kTunnelNum)
        NPD_RET(kErrParam);
    Tunnel &t = st().tunnels[tunnel_key(phy_port, tunnel)];
    t.port = phy_port;
    t.tunnel = tunnel;
    t.link = true;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Port_DelLinkPort(uint32_t phy_port, uint32_t tunnel) {
    NPD_CALL(Npd_Api_Port_DelLinkPort, "phy_port=%u tunnel=%u", phy_port, tunnel);
    if (phy_port >= kPortNum || tunnel >= kTunnelNum)
        NPD_RET(kErrParam);
    Tunnel *t = find_tunnel(phy_port, tunnel);
    if (!t || !t->link)
        NPD_RET(kErrNotFound);
    t->link = false;
    // Only the link flag was cleared, so a record that still holds a GEM mapping has to survive
    // this.
    drop_tunnel_if_empty(phy_port, tunnel);
    NPD_RET(kOk);
}

// Needs a GEM mapping made first by Npd_Api_Port_AddGemportMapping; a record that is only a link
// port gives kErrNotFound.
uint32_t Npd_Api_Port_SetSubIdx(uint32_t mng_port, uint32_t tunnel, uint32_t sqid) {
    NPD_CALL(Npd_Api_Port_SetSubIdx, "mng_port=%u tunnel=%u sqid=%u", mng_port, tunnel, sqid);
    if (mng_port >= kPortNum || tunnel >= kTunnelNum || sqid >= kSqNum)
        NPD_RET(kErrParam);
    Tunnel *t = find_tunnel(mng_port, tunnel);
    if (!t || !t->gem)
        NPD_RET(kErrNotFound);
    t->sub_idx_set = true;
    t->sqid = sqid;
    NPD_RET(kOk);
}

// Like Npd_Api_Port_SetSubIdx, this needs an existing GEM mapping, and deleting that mapping
// cancels the setting. Only the tunnel of the encapsulation is range-checked, not its onu.
uint32_t Npd_Api_Port_SetEgressEncap(uint32_t mng_port, uint32_t tunnel, const npd_egress_encap_t *encap) {
    NPD_CALL(Npd_Api_Port_SetEgressEncap, "mng_port=%u tunnel=%u encap={onu=%u tunnel=%u}", mng_port, tunnel,
             encap ? encap->onu : 0, encap ? encap->tunnel : 0);
    if (!encap)
        NPD_RET(kErrNull);
    if (mng_port >= kPortNum || tunnel >= kTunnelNum || encap->tunnel >= kTunnelNum)
        NPD_RET(kErrParam);
    Tunnel *t = find_tunnel(mng_port, tunnel);
    if (!t || !t->gem)
        NPD_RET(kErrNotFound);
    t->encap_set = true;
    t->encap = *encap;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Port_SetSwitchMode(uint32_t mode, uint32_t port) {
    NPD_CALL(Npd_Api_Port_SetSwitchMode, "mode=%u port=%u", mode, port);
    if (mode > 1 || port >= kPortNum)
        NPD_RET(kErrParam);
    st().switch_mode[port] = mode;
    st().switch_mode_set = true;
    // The mode is kept per port, and the latest call is also remembered as a mode and port pair.
    st().switch_mode_last = mode;
    st().switch_mode_last_port = port;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Port_SetInnerAggGroup(const npd_agg_group_t *group) {
    NPD_CALL(Npd_Api_Port_SetInnerAggGroup, "group=%s", d_agg(group).c_str());
    if (!group)
        NPD_RET(kErrNull);
    if (group->member_num == 0 || group->member_num > 4 || group->non_trunk > 1)
        NPD_RET(kErrParam);
    // Only the first member_num entries are checked, although the whole record is stored; readers
    // must not go past member_num. The bound of 4 was tested above, before the arrays are indexed.
    for (uint32_t i = 0; i < group->member_num; ++i)
        if (group->member[i].phy_port >= kPortNum || group->member_en[i] > 1)
            NPD_RET(kErrParam);
    st().agg_set = true;
    st().agg_group = *group;
    NPD_RET(kOk);
}

} // extern "C"
