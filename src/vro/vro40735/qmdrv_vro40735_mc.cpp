/*
 * Multicast: the shadow table of groups and their PON-port members, the
 * groups and memberships in the network processor, each PON port's
 * multicast flow, join and leave, dumps and the consistency check, flooding
 * of unknown multicast by VLAN, and the root statistics registrations.
 *
 * The group table is searched through a hash index keyed by (volt, VLAN,
 * MAC) whose chains are kept in ascending record order, and free records are
 * found through a two-level bitmap, so both keep "lowest index" answers at a
 * cost that does not grow with the number of groups.
 */
#include <string.h>

#include "npd_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_mc.h"
#include "vro_services.h"

namespace {

// Group state is kept twice, in g_vro_multicast_group and in the processor, and the code changes
// the processor first so that a refusal leaves the record as it was. A join searches the hash
// index, allocates a group if needed and appends a member; a leave does the reverse and frees the
// group with its last member. g_switch_mc_op_lock covers table and index; the chip and statistics
// locks are taken inside it. Flooding is separate: it runs under g_switch_vlan_op_lock, moves a
// VLAN's ordinary flows and attaches or detaches a flood flow per PON port.
constexpr uint32_t kPonPortMax = SWITCH_PON_PORT_NUM;
constexpr uint32_t kVlanMax = 4095u;
constexpr uint32_t kTunnelMax = 4095u;
constexpr uint32_t kFlowIdLimit = SWITCH_FLOWID_NUM;
// Room for the forwarding entries that the consistency check asks for when a group is absent from
// the processor.
constexpr uint32_t kFdbByMacMax = 10u;
// Must stay a power of two: group_hash reduces its value with a mask of kHashBuckets - 1.
constexpr uint32_t kHashBuckets = 4096u;
constexpr uint32_t kUsedWords = (SWITCH_MC_GROUP_NUM + 31u) / 32u;  /* 128 */
constexpr uint32_t kFullWords = (kUsedWords + 31u) / 32u;           /* 4 */
constexpr uint32_t kFlowMapWords = SWITCH_FLOWID_SERVICE_NUM / 32u; /* 511 */
constexpr uint16_t kLportNni = SWITCH_LPORT_UPLINK;
constexpr uint16_t kLportNni2 = SWITCH_LPORT_UPLINK2;

// kFlowMapWords divides without rounding up. If the flow count were not a multiple of 32, the
// highest flows would index past the end of the flood map; 511 words cover flows 0 to 16351.
static_assert(SWITCH_FLOWID_SERVICE_NUM % 32u == 0, "flood flow map is whole words");

} // namespace

extern "C" {

// A record is live only while used is set, its index links are in place and its bit in
// s_mc_used_map is set. index_link and index_unlink keep the last two in step.
switch_mc_group g_vro_multicast_group[SWITCH_MC_GROUP_NUM];
// Guards the group table, the hash index and the bitmaps. The search, alloc and free functions do
// not take it themselves, so their caller must hold it.
bep_sem_t g_switch_mc_op_lock = nullptr;
// Makes a group change and its VS VLAN reference one step towards the processor. It is taken
// inside the group lock, not the other way round.
bep_sem_t g_switch_mc_chip_op_lock = nullptr;
// Guards the root statistics flags and their count. Where the group lock is needed too, that one
// is taken first.
bep_sem_t g_switch_mc_stats_lock = nullptr;
uint32_t g_switch_mc_flood_enable = SWITCH_MC_FLOOD_OFF;
// Indexed by PON port minus 1.
uint32_t g_switch_mc_flood_pon_enable[16];
/* A flood operation whose processor steps were not all done: its mode is
 * stored, and the same mode asked again is not taken as done. */
uint8_t s_mc_flood_incomplete;
uint8_t s_mc_flood_pon_incomplete[16];
// Equals the number of flags set in s_mc_root_stat; both change together under the statistics
// lock.
int32_t g_switch_mc_stats_root_count = 0;

/* Look-up index beside the group table (guarded like the table). */
uint16_t s_mc_hash_head[kHashBuckets];        /* first record + 1 of each chain, 0 empty */
// Links hold the record number plus 1 so that zeroed memory means empty chains: a link of 6 leads
// to record 5.
uint16_t s_mc_hash_next[SWITCH_MC_GROUP_NUM]; /* next record + 1 in the chain, ascending */
// Record 1060 is bit 4 of word 33 here, and word 33 is bit 1 of word 1 in s_mc_full_map.
uint32_t s_mc_used_map[kUsedWords];           /* bit per record in use */
uint32_t s_mc_full_map[kFullWords];           /* bit per word of s_mc_used_map that is full */
/* Root statistics registration per group record (under g_switch_mc_stats_lock). */
uint8_t s_mc_root_stat[SWITCH_MC_GROUP_NUM];
/* VS VLAN references held by the processor-side groups (changed under the
 * chip lock, read by the flood operations without it). */
uint16_t s_mc_vsvlan_refs[SWITCH_VSVLAN_NUM];
/* Ordinary flows of the VLAN being flooded (under g_switch_vlan_op_lock; all
 * bits are clear again when the flood operation returns). */
uint32_t s_mc_flood_flow_map[kFlowMapWords];

} // extern "C"

namespace {

// The first four address bytes as one number. Together with mac_lo it prints an address in one
// run: 01:00:5e:01:02:03 gives 0x01005e01 and 0x0203.
uint32_t mac_hi(const uint8_t *mac) {
    return (static_cast<uint32_t>(mac[0]) << 24) | (static_cast<uint32_t>(mac[1]) << 16) |
           (static_cast<uint32_t>(mac[2]) << 8) | mac[3];
}

uint32_t mac_lo(const uint8_t *mac) { return (static_cast<uint32_t>(mac[4]) << 8) | mac[5]; }

// Ports count from 1. Callers rely on this check before they use port - 1 as an array index or a
// bit number.
bool is_pon_port(uint32_t port) { return port >= 1u && port <= kPonPortMax; }

npd_mc_key_t group_key(uint32_t volt, uint16_t vlan, const uint8_t *mac) {
    npd_mc_key_t key;
    // Clears the whole structure, so that padding and unset fields hold the same bytes whenever
    // the same group is looked up.
    memset(&key, 0, sizeof key);
    key.vsvlan = switch_vsvlan_index(volt, vlan);
    memcpy(key.mac, mac, sizeof key.mac);
    return key;
}

/* ------------------------------------------------------------ index */
uint32_t group_hash(uint32_t volt, uint16_t vlan, const uint8_t *mac) {
    // 32-bit FNV-1a over the six address bytes, the VLAN and the volt, one byte at a time.
    uint32_t h = 2166136261u;
    auto mix = [&h](uint32_t byte) { h = (h ^ (byte & 0xFFu)) * 16777619u; };
    for (int i = 0; i < 6; ++i)
        mix(mac[i]);
    mix(vlan);
    mix(vlan >> 8);
    mix(volt);
    mix(volt >> 8);
    mix(volt >> 16);
    mix(volt >> 24);
    // Only the low 12 bits select the bucket, so the upper half is folded in first to let it
    // influence the choice.
    return (h ^ (h >> 16)) & (kHashBuckets - 1u);
}

// The used flag is tested as well as the key, so a cleared record does not match.
bool group_matches(const switch_mc_group &g, uint32_t volt, uint16_t vlan, const uint8_t *mac) {
    return g.used && g.volt == volt && g.vlan == vlan && memcmp(g.mac, mac, 6) == 0;
}

// Walks one chain and returns the record number, or -1 when no record has this key.
int32_t index_find(uint32_t volt, uint16_t vlan, const uint8_t *mac) {
    for (uint32_t link = s_mc_hash_head[group_hash(volt, vlan, mac)]; link != 0; link = s_mc_hash_next[link - 1u])
        if (group_matches(g_vro_multicast_group[link - 1u], volt, vlan, mac))
            return static_cast<int32_t>(link - 1u);
    return -1;
}

// Puts a record into its chain and marks it in the bitmaps. The key fields must be filled in
// already, since the chain is chosen from them.
void index_link(uint32_t idx) {
    const switch_mc_group &g = g_vro_multicast_group[idx];
    uint16_t *at = &s_mc_hash_head[group_hash(g.volt, g.vlan, g.mac)];
    // at points to the link itself rather than to a record, so inserting at the head needs no
    // special case. With records 3 and 9 in the chain, record 5 stops at the link that leads to 9.
    while (*at != 0 && *at - 1u < idx)
        at = &s_mc_hash_next[*at - 1u];
    // The new record takes over the rest of the chain before the link in front of it is
    // redirected; the other order would lose the tail.
    s_mc_hash_next[idx] = *at;
    *at = static_cast<uint16_t>(idx + 1u);
    s_mc_used_map[idx / 32u] |= 1u << (idx % 32u);
    // The word's last free bit has just been taken, so the upper level marks the word for
    // lowest_free_record to pass over.
    if (s_mc_used_map[idx / 32u] == 0xFFFFFFFFu)
        s_mc_full_map[idx / 1024u] |= 1u << ((idx / 32u) % 32u);
}

/* Before the record is cleared: its key finds its chain. */
void index_unlink(uint32_t idx) {
    const switch_mc_group &g = g_vro_multicast_group[idx];
    uint16_t *at = &s_mc_hash_head[group_hash(g.volt, g.vlan, g.mac)];
    // Stops at the link that leads to this record, or at the end of the chain if the record is not
    // on it, in which case the chain stays untouched.
    while (*at != 0 && *at - 1u != idx)
        at = &s_mc_hash_next[*at - 1u];
    if (*at != 0)
        *at = s_mc_hash_next[idx];
    s_mc_hash_next[idx] = 0;
    s_mc_used_map[idx / 32u] &= ~(1u << (idx % 32u));
    // The word has at least one free bit now, so its full mark goes whether or not it was set.
    s_mc_full_map[idx / 1024u] &= ~(1u << ((idx / 32u) % 32u));
}

// Two bit scans find the answer: the first word not marked full, then the first clear bit in it.
// With records 0 to 40 in use, word 0 is full, word 1 has bits 0 to 8 set, and the result is 32 +
// 9 = 41.
int32_t lowest_free_record(void) {
    for (uint32_t s = 0; s < kFullWords; ++s) {
        const uint32_t open = ~s_mc_full_map[s];
        // Besides skipping 1024 used records at once, this keeps a zero away from __builtin_ctz,
        // whose result for 0 is undefined.
        if (open == 0)
            continue;
        const uint32_t w = s * 32u + static_cast<uint32_t>(__builtin_ctz(open));
        // Bits of the last upper-level word may stand for words beyond the bitmap; reaching one
        // means that the words before it are full.
        if (w >= kUsedWords)
            return -1;
        // The inverted word cannot be zero here, because a word with no free bit would carry its
        // full mark.
        const uint32_t idx = w * 32u + static_cast<uint32_t>(__builtin_ctz(~s_mc_used_map[w]));
        return idx < SWITCH_MC_GROUP_NUM ? static_cast<int32_t>(idx) : -1;
    }
    return -1;
}

/* Calls fn(index) for every record in use, in index order. */
template <typename F> void for_each_group(F &&fn) {
    // Works on a copy of each word and drops its lowest set bit per turn: 1010 in binary yields
    // bit 1, then bit 3. Unused words cost one test.
    for (uint32_t w = 0; w < kUsedWords; ++w)
        for (uint32_t bits = s_mc_used_map[w]; bits != 0; bits &= bits - 1u)
            fn(w * 32u + static_cast<uint32_t>(__builtin_ctz(bits)));
}

bool valid_group(uint32_t group) { return group < SWITCH_MC_GROUP_NUM && g_vro_multicast_group[group].used; }

// Caps a stored count at the array size, so that loops over member cannot run past its end.
uint32_t member_count(const switch_mc_group &g) {
    return g.member_count > SWITCH_MC_MEMBER_NUM ? SWITCH_MC_MEMBER_NUM : g.member_count;
}

/* Drops the root statistics registration of a record being freed. */
void drop_root_stat(uint32_t idx) {
    SwitchLockGuard guard(g_switch_mc_stats_lock);
    // A record without a registration leaves the count alone; only a flag that was set is counted
    // down.
    if (!s_mc_root_stat[idx])
        return;
    s_mc_root_stat[idx] = 0;
    // The count is not taken below zero; a mismatch is logged with the flag already cleared.
    if (g_switch_mc_stats_root_count < 1) {
        SWITCH_SAY(SWITCH_DEBUG_ERROR, "[%s %d] Set Mc Group Root Stat Enable Count(%d) Error! \r\n",
                   g_switch_mc_stats_root_count);
        return;
    }
    --g_switch_mc_stats_root_count;
}

/* ------------------------------------------------------------ flood */
void flood_flow_map_set(uint32_t flowid) {
    // Flow ids outside the ordinary range have no bit in the map and are ignored. Flow 70 is bit 6
    // of word 2.
    if (flowid < SWITCH_FLOWID_SERVICE_NUM)
        s_mc_flood_flow_map[flowid / 32u] |= 1u << (flowid % 32u);
}

/*
 * Collects into s_mc_flood_flow_map the ordinary flows (0-16351) attached to
 * the VLAN in any volt, from the per-VS-VLAN flow records.  False when those
 * records may be incomplete (a record at its capacity, or a VS VLAN with
 * references that neither its record nor the multicast groups account for);
 * the caller then walks the flow records instead.
 */
bool collect_vlan_flows(uint16_t vlan) {
    for (uint32_t volt = 0; volt < SWITCH_VOLT_NUM; ++volt) {
        const uint16_t vs = switch_vsvlan_index(volt, vlan);
        const switch_fid_flow_info *rec = switch_vro_find_flow_in_fid(vs);
        // No flow record should mean no flows. The reference count tests that: references beyond
        // those held by multicast groups point to a user that is not recorded.
        if (rec == nullptr) {
            int32_t refs = 0;
            {
                // The inner block releases this lock before the references are compared.
                SwitchLockGuard guard(g_switch_vs_vlan_op_lock);
                refs = g_switch_vs_vlan[vs];
            }
            // With 3 references and 1 multicast group, 2 are unexplained and the fast path is
            // given up. The load is atomic because the counter changes under the chip lock, which
            // is not held here.
            if (refs > static_cast<int32_t>(__atomic_load_n(&s_mc_vsvlan_refs[vs], __ATOMIC_RELAXED)))
                return false;
            continue;
        }
        // A full record may have had no room for further flows, so it cannot be relied on as a
        // complete list.
        if (rec->vs_vlan_count >= SWITCH_FID_FLOW_MAX)
            return false;
        for (uint32_t i = 0; i < rec->vs_vlan_count; ++i)
            flood_flow_map_set(rec->flowid[i]);
    }
    return true;
}

/* A flow's VS VLAN membership asked of the processor: adding one that is a
 * member already, or taking out one that is not, finds the work done. */
bool vlan_step_done(uint32_t ret, bool add) {
    return ret == 0 || ret == (add ? SWITCH_NPD_EXISTS : SWITCH_NPD_NOT_FOUND);
}

bool add_to_vlan(uint16_t vs, uint32_t flowid) {
    // Both results are computed before they are combined, so the broadcast list step runs even
    // when the membership step was refused.
    const bool member = vlan_step_done(Npd_Api_Flow_AddFlowToVlan(0, vs, flowid), true);
    const bool listed = vlan_step_done(Npd_Api_Flow_AddFlowToVlanBcList(vs, flowid, 0), true);
    return member && listed;
}

bool del_from_vlan(uint16_t vs, uint32_t flowid) {
    return vlan_step_done(Npd_Api_Flow_DelFlowFromVlan(vs, flowid, 0), false);
}

/* Step over the ordinary flows of a VLAN: with flooding off they go back into
 * their VS VLAN and its broadcast list, with flooding on they leave it.
 * False when the processor refused a step. */
bool flood_vlan_flow(uint32_t mode, uint16_t vlan, uint32_t flowid) {
    const switch_vs_vlan_flow &rec = g_switch_vs_vlan_flow[flowid];
    // The flow's own record decides: an unused flow, or one on another VLAN, needs no step and
    // counts as done.
    if (!rec.used || rec.vlan_id != vlan)
        return true;
    // The volt comes from the flow's record, since one VLAN number stands for a different VS VLAN
    // in each volt.
    const uint16_t vs = switch_vsvlan_index(rec.volt, vlan);
    return mode == SWITCH_MC_FLOOD_OFF ? add_to_vlan(vs, flowid) : del_from_vlan(vs, flowid);
}

/* Every flow of the VLAN is stepped over; -1 (with one line) when the
 * processor refused some. */
int32_t flood_vlan_flows(switch_site at, uint32_t mode, uint16_t vlan) {
    uint32_t refused = 0;
    if (!collect_vlan_flows(vlan)) {
        // The collection stopped part-way and may have set bits already. They are cleared so that
        // the next operation does not pick up flows of this VLAN.
        memset(s_mc_flood_flow_map, 0, sizeof s_mc_flood_flow_map);
        for (uint32_t flowid = 0; flowid < SWITCH_FLOWID_SERVICE_NUM; ++flowid)
            refused += flood_vlan_flow(mode, vlan, flowid) ? 0u : 1u;
    } else {
        for (uint32_t w = 0; w < kFlowMapWords; ++w) {
            for (uint32_t bits = s_mc_flood_flow_map[w]; bits != 0; bits &= bits - 1u)
                refused += flood_vlan_flow(mode, vlan, w * 32u + static_cast<uint32_t>(__builtin_ctz(bits))) ? 0u : 1u;
            // Clearing word by word leaves the map empty for the next operation without a separate
            // pass.
            s_mc_flood_flow_map[w] = 0;
        }
    }
    // Refusals are counted and reported in one line, so a VLAN with many flows does not flood the
    // console.
    if (refused != 0)
        SWITCH_REFUSE_AT(at, SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d] vlan=%d: %d flow(s) not %s the vlan\r\n", vlan,
                         refused, mode == SWITCH_MC_FLOOD_OFF ? "put back into" : "taken out of");
    return SWITCH_OK;
}

/* Whether the library holds VS VLAN vs in the processor. */
bool vsvlan_held(uint16_t vs) {
    // The count is read under the lock that guards it; the answer can be out of date once the lock
    // is released.
    SwitchLockGuard guard(g_switch_vs_vlan_op_lock);
    return g_switch_vs_vlan[vs] > 0;
}

/* A flood flow joins the VLAN's VS VLAN of volt 0 (the VLAN number is the
 * index the processor is given).  When the library holds no such VS VLAN the
 * processor's "not found" says there is nothing to flood into: no failure. */
bool add_flood_flow_to_vlan(uint16_t vlan, uint32_t flowid) {
    const uint32_t member = Npd_Api_Flow_AddFlowToVlan(0, vlan, flowid);
    const uint32_t listed = Npd_Api_Flow_AddFlowToVlanBcList(vlan, flowid, 0);
    if (vlan_step_done(member, true) && vlan_step_done(listed, true))
        return true;
    // Both answers must be success or "not found". Another error is a real refusal even when the
    // VS VLAN is not held.
    const bool absent = (member == 0 || member == SWITCH_NPD_NOT_FOUND) &&
                        (listed == 0 || listed == SWITCH_NPD_NOT_FOUND);
    // "Not found" is excused only when the library holds no reference; for a held VS VLAN it is a
    // failure.
    return absent && !vsvlan_held(vlan);
}

/*
 * The flood flow of one PON port.  keep_flow: the flow is the port's
 * multicast flow, which the start-up made and its multicast groups still
 * use, so turning flooding on finds it made and turning it off only takes
 * it out of the VLAN.  Every step is run; -1 when one was refused.  A flood
 * flow whose creation failed is taken down again, so that the operation
 * asked again makes it whole.
 */
int32_t flood_port_flow(uint32_t mode, uint16_t vlan, uint32_t phy_port, uint32_t tunnel_id, uint32_t flowid,
                        uint32_t sub_idx, bool keep_flow) {
    // One description serves both adding and deleting, so turning flooding off names the flow
    // exactly as turning it on did.
    vlan_flow_info info;
    memset(&info, 0, sizeof info);
    info.ulOnuID = SWITCH_MC_FLOOD_ONU;
    info.flowid = static_cast<uint16_t>(flowid);
    info.enFlowType = NPD_FLOW_TYPE_VLAN;
    info.flow_para1 = vlan;
    int32_t result = SWITCH_OK;
    if (mode != SWITCH_MC_FLOOD_OFF) {
        int32_t rv = switch_add_vlan_flow_or_keep(phy_port, tunnel_id, &info);
        if (rv != SWITCH_OK) {
            SWITCH_LOG_AT(SWITCH_LOG_ERROR,
                          "[%s %d] call switch_add_vlan_flow failed with flowid:%d tunnel_id:%d, ret = %d !\n", flowid,
                          tunnel_id, rv);
            // A flow made only for flooding is removed again after a failure. The port's multicast
            // flow has to stay, so there the failure is noted and the remaining steps still run.
            if (!keep_flow) {
                (void)switch_del_vlan_flow_if_there(phy_port, tunnel_id, &info);
                return SWITCH_E_FAIL;
            }
            result = SWITCH_E_FAIL;
        }
        // Apart from the flow id the rule is all zero, which replaces whatever rule the flow had.
        vlan_oper_rule rule;
        memset(&rule, 0, sizeof rule);
        rule.ulFlowID = static_cast<uint16_t>(flowid);
        if (switch_update_vlan_oper_rule(&rule) != SWITCH_OK)
            result = SWITCH_E_FAIL;
        if (Npd_Api_Flow_SetSubIdx(flowid, sub_idx) != 0)
            result = SWITCH_E_FAIL;
        if (!add_flood_flow_to_vlan(vlan, flowid))
            result = SWITCH_E_FAIL;
        return result;
    }
    // A dedicated flood flow is deleted outright; the multicast flow loses only what flooding
    // added to it.
    if (!keep_flow) {
        int32_t rv = switch_del_vlan_flow_if_there(phy_port, tunnel_id, &info);
        if (rv != SWITCH_OK) {
            SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] del flow error:flowid:%d tunnel_id:%d, ret = %d !\n", flowid, tunnel_id,
                       rv);
            result = SWITCH_E_FAIL;
        }
    } else {
        /* Only the port mapping that turning flooding on gave the flow. */
        uint16_t mng = 0;
        if (qmdrv_switch_vro_phy2mange_port(phy_port, &mng) != SWITCH_OK) {
            result = SWITCH_E_FAIL;
        } else {
            // The mapping to remove is described by management port, adjusted tunnel and VLAN. One
            // that is already gone counts as removed, so the step can be repeated.
            npd_port_mapping_t mapping;
            memset(&mapping, 0, sizeof mapping);
            mapping.mng_port = mng;
            mapping.tunnel = switch_vro_adjust_tunnel(mng, phy_port, tunnel_id);
            mapping.vlan1 = vlan;
            if (!vlan_step_done(Npd_Api_Flow_DelPortMapping(flowid, 0, &mapping), false))
                result = SWITCH_E_FAIL;
        }
    }
    // Done for both kinds of flow. "Not found" is accepted, so it does no harm if the membership
    // went away with the flow deleted above.
    if (!del_from_vlan(vlan, flowid))
        result = SWITCH_E_FAIL;
    return result;
}

/* The VS VLAN of a group: volt 0-7, VLAN 1-4095. */
bool group_vsvlan_valid(switch_site at, uint32_t volt, uint16_t vlan) {
    // VLAN 0 is refused along with values above 4095. The volt limit keeps the VS VLAN index
    // within s_mc_vsvlan_refs.
    if (volt < SWITCH_VOLT_NUM && vlan != 0 && vlan <= kVlanMax)
        return true;
    SWITCH_SAY_AT(at, SWITCH_ALWAYS, "[%s %d] Input error for volt_id=%d vlan=%d\r\n", volt, vlan);
    return false;
}

/* A group lives in one VS VLAN (volt 0-7, VLAN 1-4095); members are GEM tunnels 0-4095. */
bool group_args_valid(switch_site at, uint32_t volt, uint16_t vlan, uint32_t tunnel_id) {
    // Wider than group_vsvlan_valid by the tunnel, which only the join and leave calls have.
    if (volt >= SWITCH_VOLT_NUM || vlan == 0 || vlan > kVlanMax || tunnel_id > kTunnelMax)
        SWITCH_REFUSE_AT(at, false, SWITCH_ALWAYS, "[%s %d] Input error for volt_id=%d vlan=%d tunnel_id=%d\r\n", volt,
                         vlan, tunnel_id);
    return true;
}

bool flood_args_valid(switch_site at, uint16_t vlan, uint32_t tunnel_id) {
    if (vlan == 0 || vlan > kVlanMax || tunnel_id > kTunnelMax)
        SWITCH_REFUSE_AT(at, false, SWITCH_ALWAYS, "[%s %d] Input error for vlan=%d tunnel_id=%d\r\n", vlan, tunnel_id);
    return true;
}

} // namespace

extern "C" {

/* ------------------------------------------------------------ start-up */
int32_t switch_vro40735_multicast_group_init(void) {
    /* The locks live as long as the process: a second start-up keeps them. */
    if (g_switch_mc_op_lock == nullptr) {
        g_switch_mc_op_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
        if (g_switch_mc_op_lock == nullptr) {
            switch_console("semMCreate g_switch_mc_op_lock failed!\r\n");
            return SWITCH_E_FAIL;
        }
    }
    if (g_switch_mc_chip_op_lock == nullptr) {
        g_switch_mc_chip_op_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
        if (g_switch_mc_chip_op_lock == nullptr) {
            switch_console("semMCreate g_switch_mc_chip_op_lock failed!\r\n");
            return SWITCH_E_FAIL;
        }
    }
    if (g_switch_mc_stats_lock == nullptr) {
        g_switch_mc_stats_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
        if (g_switch_mc_stats_lock == nullptr) {
            switch_console("semMCreate g_switch_mc_stats_lock failed!\r\n");
            return SWITCH_E_FAIL;
        }
    }

    {
        // Table, links and bitmaps are emptied under one lock: a link left from before would lead
        // into a cleared record.
        SwitchLockGuard guard(g_switch_mc_op_lock);
        switch_zero_table(g_vro_multicast_group, sizeof(g_vro_multicast_group));
        switch_zero_table(s_mc_hash_head, sizeof(s_mc_hash_head));
        switch_zero_table(s_mc_hash_next, sizeof(s_mc_hash_next));
        memset(s_mc_used_map, 0, sizeof(s_mc_used_map));
        memset(s_mc_full_map, 0, sizeof(s_mc_full_map));
        // Taken while the group lock is held, the same order as in the calls that change a
        // registration.
        SwitchLockGuard stats(g_switch_mc_stats_lock);
        switch_zero_table(s_mc_root_stat, sizeof(s_mc_root_stat));
        g_switch_mc_stats_root_count = 0;
    }

    // Prepares one multicast flow per PON port: the flow and its GEM port first, then the port's
    // multicast queue is looked up and bound to the flow's sub-index. The first refusal ends the
    // start-up call.
    for (uint32_t port = 1; port <= kPonPortMax; ++port) {
        uint16_t phy = 0;
        if (switch_vro40735_logicport_to_physicalport(static_cast<uint16_t>(port), &phy) != SWITCH_OK)
            SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] port map failed!\n");
        g_switch_mc_flood_pon_enable[port - 1u] = SWITCH_MC_FLOOD_OFF;
        s_mc_flood_pon_incomplete[port - 1u] = 0;
        // Ids start at base + 1, because ports count from 1. switch_vro40735_get_mc_port_by_flowid
        // relies on this to turn a flow back into a port.
        const uint32_t flowid = SWITCH_MC_FLOW_BASE + port;
        const uint32_t sub_idx = SWITCH_MC_SUBIDX_BASE + port;
        uint32_t ret = Npd_Api_Flow_McFlowInit(flowid, phy, SWITCH_MC_GEM_PORT, sub_idx);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
        ret = Npd_Api_Flow_SetMcGemPort(flowid, SWITCH_MC_GEM_PORT);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
        uint32_t sqid = 0;
        ret = Npd_Api_Qos_GetMcQueueSQID(phy, &sqid);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                          "[%s %d] call Npd_Api_Qos_GetMcQueueSQID failed with errCode:0x%x\r\n", ret);
        // Binds the sub-index given to the flow above, not the flow id, to the queue.
        ret = Npd_Api_Flow_SetSqID(sub_idx, sqid);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                          "[%s %d] call Npd_Api_Flow_SetSqID failed with errCode:0x%x\r\n", ret);
    }
    return SWITCH_OK;
}

/* ------------------------------------------------------------ flow ids */
int32_t switch_vro40735_get_mc_flowid(uint16_t port_no, uint32_t tunnel_id, uint16_t *flowid) {
    (void)tunnel_id;
    // The flow depends on the port alone; tunnels of one port share it.
    if (flowid == nullptr || !is_pon_port(port_no))
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s:%d] Input error for port_no=%d flowid=%p\r\n", port_no,
                      static_cast<void *>(flowid));
    *flowid = static_cast<uint16_t>(SWITCH_MC_FLOW_BASE + port_no);
    return SWITCH_OK;
}

int32_t switch_vro40735_get_mc_port_by_flowid(uint32_t flowid, uint16_t *port_no, uint32_t *gemport) {
    if (port_no == nullptr || gemport == nullptr || flowid >= kFlowIdLimit)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s:%d] Input error for flowid=%d port_no=%p gemport =%p\r\n",
                      flowid, static_cast<void *>(port_no), static_cast<void *>(gemport));
    // The base itself belongs to no port, as port 1 is base + 1. There is no upper port check
    // here: a larger id gives a number beyond the PON ports, so the caller has to check the range.
    if (flowid <= SWITCH_MC_FLOW_BASE)
        return SWITCH_E_FAIL;
    *port_no = static_cast<uint16_t>(flowid - SWITCH_MC_FLOW_BASE);
    *gemport = SWITCH_MC_GEM_PORT;
    return SWITCH_OK;
}

/* ------------------------------------------------------------ processor side */
int32_t switch_vro40735_multicast_group_add(uint32_t volt, uint16_t vlan, const uint8_t *mac) {
    // Creates the group in the processor only; the shadow record is the work of
    // switch_vro40735_multicast_group_alloc.
    if (mac == nullptr || !group_vsvlan_valid(SWITCH_HERE, volt, vlan))
        return SWITCH_E_PARAM;
    SwitchLockGuard guard(g_switch_mc_chip_op_lock);
    // The group lives in the VS VLAN, so a reference is taken first and held until group_del gives
    // it back.
    if (switch_vro_add_vsvlan(volt, vlan) != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d] call switch_vro_add_vsvlan(%d,%d) failed\r\n", volt, vlan);
    const npd_mc_key_t key = group_key(volt, vlan, mac);
    const uint32_t ret = Npd_Api_Mc_AddMcGroup(&key);
    // On refusal the reference taken above is returned, so that a failed add leaves nothing
    // behind.
    if (ret != 0) {
        SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] call Npd_Api_Mc_AddMcGroup vs:%d mac:0x%8.8x%4.4x failed with ret=0x%x\r\n",
                   key.vsvlan, mac_hi(mac), mac_lo(mac), ret);
        (void)switch_vro_del_vsvlan(volt, vlan);
        return SWITCH_E_FAIL;
    }
    // Lets collect_vlan_flows tell references held by groups from those held by flows.
    __atomic_fetch_add(&s_mc_vsvlan_refs[key.vsvlan], 1, __ATOMIC_RELAXED);
    return SWITCH_OK;
}

} // extern "C"

namespace {

/* The processor-side group delete; *gone tells whether the group is gone
 * (its VS VLAN reference is then given back, even when -1 reports that the
 * VS VLAN itself could not be deleted). */
int32_t group_del(uint32_t volt, uint16_t vlan, const uint8_t *mac, bool *gone, switch_site at) {
    SwitchLockGuard guard(g_switch_mc_chip_op_lock);
    *gone = false;
    const npd_mc_key_t key = group_key(volt, vlan, mac);
    const uint32_t ret = Npd_Api_Mc_DelMcGroup(&key);
    // A group that the processor does not know is treated as deleted; otherwise its record could
    // not be freed any more.
    if (ret != 0 && ret != SWITCH_MC_NPD_NOT_FOUND) {
        SWITCH_REFUSE_AT(at, SWITCH_E_FAIL, SWITCH_ALWAYS,
                         "[%s %d] call Npd_Api_Mc_DelMcGroup(%d,0x%8.8x%4.4x) rv=0x%x\r\n", key.vsvlan, mac_hi(mac),
                         mac_lo(mac), ret);
    }
    *gone = true;
    // Tested first so that the unsigned counter cannot wrap below zero.
    if (__atomic_load_n(&s_mc_vsvlan_refs[key.vsvlan], __ATOMIC_RELAXED) > 0)
        __atomic_fetch_sub(&s_mc_vsvlan_refs[key.vsvlan], 1, __ATOMIC_RELAXED);
    // Comes after *gone is set: the caller may drop its record although this reports a failure.
    if (switch_vro_del_vsvlan(volt, vlan) != SWITCH_OK) {
        SWITCH_REFUSE_AT(at, SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d] call switch_vro_del_vsvlan(%d,%d) failed\r\n", volt,
                         vlan);
    }
    return SWITCH_OK;
}

/* Members of a group on a PON port other than the one at index skip. */
bool port_has_other_member(const switch_mc_group &g, uint16_t port_no, uint32_t skip) {
    // Passing SWITCH_MC_MEMBER_NUM as skip excludes no member, since valid indexes lie below it.
    const uint32_t count = member_count(g);
    for (uint32_t i = 0; i < count; ++i)
        if (i != skip && g.member[i].port_no == port_no)
            return true;
    return false;
}

} // namespace

extern "C" {

// For callers without a shadow record. The result alone does not tell whether the group is gone,
// so switch_vro40735_multicast_group_free uses group_del directly.
int32_t switch_vro40735_multicast_group_del(uint32_t volt, uint16_t vlan, const uint8_t *mac) {
    if (mac == nullptr)
        return SWITCH_E_PARAM;
    bool gone = false;
    return group_del(volt, vlan, mac, &gone, SWITCH_HERE);
}

int32_t switch_vro40735_multicast_member_add(uint32_t volt, uint16_t vlan, const uint8_t *mac, uint32_t flowid) {
    if (mac == nullptr)
        return SWITCH_E_PARAM;
    SwitchLockGuard guard(g_switch_mc_chip_op_lock);
    const npd_mc_key_t key = group_key(volt, vlan, mac);
    // The flow is a port's multicast flow id, not a tunnel; the last argument is the bundle number
    // printed in the message below.
    const uint32_t ret = Npd_Api_Mc_AddFlowToMcGroup(&key, flowid, 0);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                      "[%s %d] call Npd_Api_Mc_AddFlowToMcGroup(0x%8.8x%4.4x vs:%d flowid:%d Bundle:%d) rv=0x%x\r\n",
                      mac_hi(mac), mac_lo(mac), key.vsvlan, flowid, 0, ret);
    return SWITCH_OK;
}

int32_t switch_vro40735_multicast_member_del(uint32_t volt, uint16_t vlan, const uint8_t *mac, uint32_t flowid) {
    if (mac == nullptr)
        return SWITCH_E_PARAM;
    SwitchLockGuard guard(g_switch_mc_chip_op_lock);
    const npd_mc_key_t key = group_key(volt, vlan, mac);
    // Here any non-zero answer is a failure, "not found" included.
    const uint32_t ret = Npd_Api_Mc_DelFlowFromMcGroup(&key, flowid, 0);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                      "[%s %d] call Npd_Api_Mc_DelFlowFromMcGroup(0x%8.8x%4.4x vs:%d flowid:%d Bundle:%d) rv=0x%x\r\n",
                      mac_hi(mac), mac_lo(mac), key.vsvlan, flowid, 0, ret);
    return SWITCH_OK;
}

/* ------------------------------------------------------------ group records */
int32_t switch_vro40735_multicast_group_search(uint32_t volt, const uint8_t *mac, uint16_t vlan, uint32_t *index) {
    if (mac == nullptr || index == nullptr)
        return SWITCH_E_PARAM;
    const int32_t idx = index_find(volt, vlan, mac);
    // A missing group has its own code, apart from the one for bad arguments.
    if (idx < 0)
        return SWITCH_E_NOT_FOUND;
    *index = static_cast<uint32_t>(idx);
    return SWITCH_OK;
}

// Creates a group in the processor and, when index is given, its record. With a null index only
// the processor side is made and no record is taken.
int32_t switch_vro40735_multicast_group_alloc(uint32_t volt, const uint8_t *mac, uint16_t vlan, uint32_t *index) {
    if (mac == nullptr || !group_vsvlan_valid(SWITCH_HERE, volt, vlan))
        return SWITCH_E_PARAM;
    SWITCH_SAY(SWITCH_DEBUG_MC, "[%s %d] vsid=%d vid=%d mac:0x%8.8x%4.4x\r\n", volt, vlan, mac_hi(mac), mac_lo(mac));
    int32_t idx = -1;
    if (index != nullptr) {
        // The slot is found before the processor is touched, so a full table is refused with
        // nothing to undo.
        idx = lowest_free_record();
        if (idx < 0)
            SWITCH_REFUSE(SWITCH_E_FULL, SWITCH_ALWAYS, "[%s %d] There is no enough resources to create mc group\r\n");
    }
    if (switch_vro40735_multicast_group_add(volt, vlan, mac) != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                      "[%s %d] call switch_vro40735_multicast_group_add(%d,%d,0x%8.8x%4.4x) failed\r\n", volt, vlan,
                      mac_hi(mac), mac_lo(mac));
    if (index == nullptr)
        return SWITCH_OK;
    switch_mc_group &g = g_vro_multicast_group[idx];
    // The key is written in full before index_link runs, because the chain is chosen by volt, VLAN
    // and address.
    memset(&g, 0, sizeof g);
    memcpy(g.mac, mac, sizeof g.mac);
    g.vlan = vlan;
    g.volt = volt;
    g.used = 1;
    index_link(static_cast<uint32_t>(idx));
    *index = static_cast<uint32_t>(idx);
    return SWITCH_OK;
}

int32_t switch_vro40735_multicast_group_free(uint32_t volt, const uint8_t *mac, uint16_t vlan, uint32_t *index) {
    if (mac == nullptr)
        return SWITCH_E_PARAM;
    SWITCH_SAY_PLAIN(SWITCH_DEBUG_MC, "vsid=%d vid=%d mac=0x%8.8x%4.4x\n", volt, vlan, mac_hi(mac), mac_lo(mac));
    /* A record that is not this group's is refused before the processor is
     * touched: deleting there first would release the VS VLAN reference a
     * second time when the real record is freed later. */
    if (index == nullptr)
        return SWITCH_E_PARAM;
    // The range is tested before the record is read. The key must match too, so a stale index
    // cannot free a different group.
    if (*index >= SWITCH_MC_GROUP_NUM || !group_matches(g_vro_multicast_group[*index], volt, vlan, mac))
        return SWITCH_E_FAIL;
    bool gone = false;
    // Two answers come back: gone decides whether the record is freed, while rv is passed on even
    // when only the VS VLAN could not be deleted.
    const int32_t rv = group_del(volt, vlan, mac, &gone, SWITCH_HERE);
    if (rv != SWITCH_OK)
        SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] call switch_vro40735_multicast_group_del(%d,%d,0x%8.8x%4.4x) failed\r\n",
                   volt, vlan, mac_hi(mac), mac_lo(mac));
    if (!gone)
        return SWITCH_E_FAIL;
    /* The group is gone from the processor: so is its record. */
    const uint32_t idx = *index;
    // The unlink has to come before the memset, since a cleared key would hash to another chain
    // and leave this link behind.
    index_unlink(idx);
    memset(&g_vro_multicast_group[idx], 0, sizeof g_vro_multicast_group[idx]);
    // The next group to get this slot would otherwise inherit the registration.
    drop_root_stat(idx);
    return rv;
}

/* ------------------------------------------------------------ member records */
int32_t switch_vro40735_multicast_member_search(uint32_t group, uint16_t port_no, uint32_t tunnel_id,
                                                uint32_t *member) {
    // The group must be live: this also protects the table access below from an index out of
    // range.
    if (member == nullptr || !valid_group(group))
        return SWITCH_E_FAIL;
    const switch_mc_group &g = g_vro_multicast_group[group];
    const uint32_t count = member_count(g);
    // A member is the pair of port and tunnel, so one port may appear several times.
    for (uint32_t i = 0; i < count; ++i)
        if (g.member[i].port_no == port_no && g.member[i].tunnel_id == tunnel_id) {
            *member = i;
            return SWITCH_OK;
        }
    return SWITCH_E_NOT_FOUND;
}

int32_t switch_vro40735_multicast_member_alloc(uint32_t group, uint16_t port_no, uint32_t tunnel_id, uint32_t *member) {
    if (group >= SWITCH_MC_GROUP_NUM || member == nullptr || !is_pon_port(port_no))
        return SWITCH_E_PARAM;
    switch_mc_group &g = g_vro_multicast_group[group];
    if (!g.used)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d] MC GROUP[%d] Not Used\r\n", group);
    // Refused before the processor is asked, so that no flow joins the group without a member
    // record.
    if (g.member_count >= SWITCH_MC_MEMBER_NUM)
        SWITCH_REFUSE(SWITCH_E_FULL, SWITCH_ALWAYS, "[%s %d] MC GROUP[%d] MEMBER count[%d] is full\r\n", group,
                      g.member_count);
    /* The processor knows the PON port's multicast flow only: every new
     * member adds it (the tunnels of a port share it, and adding it again
     * changes nothing there). */
    uint16_t flowid = 0;
    (void)switch_vro40735_get_mc_flowid(port_no, tunnel_id, &flowid);
    // The processor goes first; on refusal the member list is unchanged. The flow id is valid here
    // because the port was checked above.
    if (switch_vro40735_multicast_member_add(g.volt, g.vlan, g.mac, flowid) != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                      "[%s %d] call switch_vro40735_multicast_member_add(%d,%d,0x%8.8x%4.4x,%d) failed\r\n", g.volt,
                      g.vlan, mac_hi(g.mac), mac_lo(g.mac), flowid);
    // Members are kept packed: the new one goes to the first slot after those in use.
    const uint32_t i = g.member_count;
    g.member[i].port_no = port_no;
    g.member[i].tunnel_id = tunnel_id;
    g.member_count = static_cast<uint8_t>(i + 1u);
    *member = i;
    return SWITCH_OK;
}

int32_t switch_vro40735_multicast_member_free(uint32_t group, uint16_t port_no, uint32_t tunnel_id, uint32_t *member) {
    if (group >= SWITCH_MC_GROUP_NUM || member == nullptr || !is_pon_port(port_no))
        return SWITCH_E_PARAM;
    switch_mc_group &g = g_vro_multicast_group[group];
    if (!g.used)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d] MC GROUP[%d] Not Used\r\n", group);
    const uint32_t idx = *member;
    // Checked against the array size here; whether the slot really holds this member is decided by
    // listed below.
    if (idx >= SWITCH_MC_MEMBER_NUM)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d] MC GROUP[%d] member_idx(%d) error!\r\n", group, idx);
    if (g.member_count < 1u || g.member_count > SWITCH_MC_MEMBER_NUM)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d] MC GROUP[%d] MEMBER count[%d] is error\r\n", group,
                      g.member_count);
    /* The port's multicast flow leaves the group with the port's last member:
     * the other tunnels of the port keep their multicast. */
    const uint32_t count = g.member_count;
    // The caller's index counts only if that slot holds exactly this port and tunnel. If not, the
    // member list stays unchanged.
    const bool listed = idx < count && g.member[idx].port_no == port_no && g.member[idx].tunnel_id == tunnel_id;
    uint16_t flowid = 0;
    (void)switch_vro40735_get_mc_flowid(port_no, tunnel_id, &flowid);
    // With tunnels 10 and 11 on port 3, removing 10 leaves the flow in the group and removing 11
    // takes it out. If the processor refuses, the member stays listed and the leave can be
    // repeated.
    if (!port_has_other_member(g, port_no, listed ? idx : SWITCH_MC_MEMBER_NUM) &&
        switch_vro40735_multicast_member_del(g.volt, g.vlan, g.mac, flowid) != SWITCH_OK) {
        SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] call switch_vro40735_multicast_member_del(%d,%d,0x%8.8x%4.4x,%d) failed\r\n",
                   g.volt, g.vlan, mac_hi(g.mac), mac_lo(g.mac), flowid);
        return SWITCH_E_FAIL;
    }
    if (listed) {
        // Closes the gap and keeps the order: with 5 members and index 1, members 2 to 4 move down
        // one slot and slot 4 is cleared. The ranges overlap, hence memmove.
        memmove(&g.member[idx], &g.member[idx + 1u], (count - idx - 1u) * sizeof(g.member[0]));
        memset(&g.member[count - 1u], 0, sizeof(g.member[0]));
        g.member_count = static_cast<uint8_t>(count - 1u);
    }
    return SWITCH_OK;
}

/* ------------------------------------------------------------ dumps */
int32_t switch_vro40735_multicast_member_dump(uint32_t group) {
    if (group >= SWITCH_MC_GROUP_NUM)
        return SWITCH_OK;
    const switch_mc_group &g = g_vro_multicast_group[group];
    // Uses the capped count, whereas the group line prints the stored one, so a corrupted count
    // would show there.
    const uint32_t count = member_count(g);
    for (uint32_t i = 0; i < count; ++i) {
        switch_console("    P[%.2d]T[%.4d]", g.member[i].port_no, g.member[i].tunnel_id);
        // Breaks the line after four members.
        if ((i + 1u) % 4u == 0)
            switch_console("\r\n");
    }
    return SWITCH_OK;
}

int32_t switch_vro40735_multicast_group_dump(uint32_t group) {
    // An unused record is passed over without an error.
    if (!valid_group(group))
        return SWITCH_OK;
    const switch_mc_group &g = g_vro_multicast_group[group];
    switch_console("[%.4d] VOLT_ID[%.1d] VLAN[%.4d] MAC[0x%8.8x%4.4x] Member_Count[%.4d]:\r\n", group, g.volt, g.vlan,
                   mac_hi(g.mac), mac_lo(g.mac), g.member_count);
    (void)switch_vro40735_multicast_member_dump(group);
    switch_console("\r\n");
    return SWITCH_OK;
}

int32_t switch_vro40735_dump_port_from_multicast_group(void) {
    // Held for the whole listing, so that the totals agree with the lines printed above them.
    SwitchLockGuard guard(g_switch_mc_op_lock);
    switch_console("\r\n");
    uint32_t groups = 0, members = 0;
    for_each_group([&](uint32_t idx) {
        (void)switch_vro40735_multicast_group_dump(idx);
        ++groups;
        members += member_count(g_vro_multicast_group[idx]);
    });
    switch_console("Multicast Group Total Count:%d | Member Total Count:%d\r\n", groups, members);
    return SWITCH_OK;
}

/* ------------------------------------------------------------ consistency check */
int32_t switch_vro40735_check_status_multicast_member(uint32_t group) {
    if (!valid_group(group))
        return SWITCH_OK;
    const switch_mc_group &g = g_vro_multicast_group[group];
    const npd_mc_key_t key = group_key(g.volt, g.vlan, g.mac);
    npd_mc_member_t hw[SWITCH_MC_HW_MEMBER_MAX];
    memset(hw, 0, sizeof hw);
    uint32_t hw_count = 0;
    const uint32_t ret = Npd_Api_Mc_GetMemberFromMcGroup(&key, SWITCH_MC_HW_MEMBER_MAX, &hw_count, hw);
    if (ret != 0) {
        switch_console("Get Member from Hardware error!volt:%d vlan:%d mac:0x%8.8x%4.4x\r\n", g.volt, g.vlan,
                       mac_hi(g.mac), mac_lo(g.mac));
        switch_console("Software:\r\n");
        (void)switch_vro40735_multicast_member_dump(group);
        switch_console("\r\n");
        return SWITCH_OK;
    }
    // The returned count is not taken on trust: it bounds the loops over three local arrays.
    if (hw_count > SWITCH_MC_HW_MEMBER_MAX)
        hw_count = SWITCH_MC_HW_MEMBER_MAX;

    // hw_port and hw_gem are filled only where hw_ok is true, and the code below reads them only
    // after testing it.
    uint16_t hw_port[SWITCH_MC_HW_MEMBER_MAX];
    uint32_t hw_gem[SWITCH_MC_HW_MEMBER_MAX];
    bool hw_ok[SWITCH_MC_HW_MEMBER_MAX];
    for (uint32_t i = 0; i < hw_count; ++i)
        hw_ok[i] = switch_vro40735_get_mc_port_by_flowid(hw[i].flowid, &hw_port[i], &hw_gem[i]) == SWITCH_OK;

    /* The processor holds one multicast flow per member port, whatever the
     * tunnels: the two agree when every returned flow is the flow of a member
     * port and every member port has its flow, once. */
    const uint32_t count = member_count(g);
    bool same = true;
    uint32_t ports_seen = 0; /* bit p-1 for PON port p */
    for (uint32_t i = 0; same && i < hw_count; ++i) {
        // The range test comes before the shift, because the flow look-up can return numbers
        // beyond the PON ports. A bit that is already set means the same port came back twice,
        // which also counts as a difference.
        same = hw_ok[i] && hw_port[i] >= 1u && hw_port[i] <= kPonPortMax &&
               (ports_seen & (1u << (hw_port[i] - 1u))) == 0;
        if (same)
            ports_seen |= 1u << (hw_port[i] - 1u);
    }
    // Several tunnels on one port fall on one bit: members on ports 3, 3 and 5 give 0x14, which
    // matches two flows in the processor.
    uint32_t member_ports = 0;
    for (uint32_t m = 0; m < count; ++m)
        if (is_pon_port(g.member[m].port_no))
            member_ports |= 1u << (g.member[m].port_no - 1u);
        else
            same = false;
    same = same && member_ports == ports_seen;
    if (same)
        return SWITCH_OK;

    switch_console("The Member is different between Software and Hardware ");
    switch_console("volt:%d vlan:%d mac:0x%8.8x%4.4x\r\n", g.volt, g.vlan, mac_hi(g.mac), mac_lo(g.mac));
    switch_console("Software:\r\n");
    (void)switch_vro40735_multicast_member_dump(group);
    switch_console("\r\nHardware:\r\n");
    for (uint32_t i = 0; i < hw_count; ++i) {
        // A flow id that maps to no port is printed as a raw number instead.
        if (hw_ok[i])
            switch_console("    P[%.2d]T[%.4d]", hw_port[i], hw_gem[i]);
        else
            switch_console("    FLOW[%.5d] ", hw[i].flowid);
        if ((i + 1u) % 4u == 0)
            switch_console("\r\n");
    }
    switch_console("\r\n");
    return SWITCH_OK;
}

int32_t switch_vro40735_check_status_multicast_group(void) {
    // Taken outside the lambda, so that the message logged inside it carries this function's
    // position.
    const switch_site at = SWITCH_HERE;
    SwitchLockGuard guard(g_switch_mc_op_lock);
    switch_console("\r\n");
    for_each_group([at](uint32_t idx) {
        const switch_mc_group &g = g_vro_multicast_group[idx];
        const npd_mc_key_t key = group_key(g.volt, g.vlan, g.mac);
        uint32_t present = 0;
        const uint32_t ret = Npd_Api_Mc_CheckGrpMacEn(&key, &present);
        // A failed query says nothing about the group, so it is logged and the walk goes on:
        // return leaves only the lambda.
        if (ret != 0) {
            SWITCH_SAY_AT(at, SWITCH_ALWAYS,
                          "[%s %d] call Npd_Api_Mc_CheckGrpMacEn vs:%d mac:0x%8.8x%4.4x failed with ret=0x%x\r\n",
                          key.vsvlan, mac_hi(g.mac), mac_lo(g.mac), ret);
            return;
        }
        // Members are compared only when the processor has the group.
        if (present == 1u) {
            (void)switch_vro40735_check_status_multicast_member(idx);
            return;
        }
        switch_console("Hardware MC ERROR: MC_Group(%d,%d,0x%8.8x%4.4x) not exist in Hardware\r\n", g.volt, g.vlan,
                       mac_hi(g.mac), mac_lo(g.mac));
        // The group is missing, so the forwarding table is searched for the same address under a
        // different VLAN, which would show where it ended up.
        switch_fdb_entry_t entries[kFdbByMacMax];
        memset(entries, 0, sizeof entries);
        uint32_t found = 0;
        if (switch_vro40735_get_fdb_by_mac(0, g.mac, kFdbByMacMax, &found, entries) != SWITCH_OK)
            return;
        if (found > kFdbByMacMax)
            found = kFdbByMacMax;
        for (uint32_t i = 0; i < found; ++i)
            if (entries[i].vid != g.vlan)
                switch_console("Hardware MC ERROR:     But Exist MC_MAC(0,%d,0x%8.8x%4.4x)\r\n", entries[i].vid,
                               mac_hi(entries[i].mac), mac_lo(entries[i].mac));
    });
    return SWITCH_OK;
}

/* ------------------------------------------------------------ join and leave */
int32_t switch_vro40735_add_port_into_multicast_group(uint32_t volt, uint16_t port_no, uint32_t tunnel_id,
                                                      const uint8_t *mac, uint16_t vlan) {
    if (mac == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] mac is NULL\r\n");
    SWITCH_SAY(SWITCH_DEBUG_MC, "[%s %d] volt_id=%d port_no=%d tunnel_id=%d vlan=%d mac=0x%8.8x%4.4x\r\n", volt,
               port_no, tunnel_id, vlan, mac_hi(mac), mac_lo(mac));
    // The lowest bit of the first byte marks a group address: 0x01 passes, 0x00 does not.
    if ((mac[0] & 1u) == 0) {
        switch_console("mac is not mcast addr.\r\n");
        return SWITCH_E_PARAM;
    }
    if (!is_pon_port(port_no))
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d]input port_no error for %d\r\n", port_no);
    if (!group_args_valid(SWITCH_HERE, volt, vlan, tunnel_id))
        return SWITCH_E_PARAM;

    // Held from the search to the last change, so that two joins cannot both miss the group and
    // create it twice.
    SwitchLockGuard guard(g_switch_mc_op_lock);
    uint32_t group = 0;
    // The group is created only when the search fails; either way its index is in group
    // afterwards.
    if (switch_vro40735_multicast_group_search(volt, mac, vlan, &group) != SWITCH_OK &&
        switch_vro40735_multicast_group_alloc(volt, mac, vlan, &group) != SWITCH_OK) {
        SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] call switch_vro40735_multicast_group_alloc(%d,0x%8.8x%4.4x,%d) failed\r\n",
                   volt, mac_hi(mac), mac_lo(mac), vlan);
        return SWITCH_E_FAIL;
    }
    uint32_t member = 0;
    // Joining again is no error and changes nothing.
    if (switch_vro40735_multicast_member_search(group, port_no, tunnel_id, &member) == SWITCH_OK)
        return SWITCH_OK;
    const int32_t rv = switch_vro40735_multicast_member_alloc(group, port_no, tunnel_id, &member);
    if (rv != SWITCH_OK) {
        SWITCH_SAY(SWITCH_ALWAYS,
                   "[%s %d] call switch_vro40735_multicast_member_alloc(%d,%d,%d,%p) failed with:0x%x\r\n", group,
                   port_no, tunnel_id, static_cast<void *>(&member), rv);
        // Removes a group that has no member, such as one created just above. A group with other
        // members stays.
        if (g_vro_multicast_group[group].member_count == 0)
            (void)switch_vro40735_multicast_group_free(volt, mac, vlan, &group);
        return SWITCH_E_FAIL;
    }
    return SWITCH_OK;
}

int32_t switch_vro40735_delete_port_from_multicast_group(uint32_t volt, uint16_t port_no, uint32_t tunnel_id,
                                                         const uint8_t *mac, uint16_t vlan) {
    if (mac == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] mac is NULL\r\n");
    SWITCH_SAY(SWITCH_DEBUG_MC, "[%s %d] volt_id=%d port_no=%d tunnel_id=%d vlan=%d mac=0x%8.8x%4.4x\r\n", volt,
               port_no, tunnel_id, vlan, mac_hi(mac), mac_lo(mac));
    if ((mac[0] & 1u) == 0) {
        switch_console("mac is not mcast addr.\r\n");
        return SWITCH_E_FAIL;
    }
    if (!is_pon_port(port_no))
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d]input port_no error for %d\r\n", port_no);
    if (!group_args_valid(SWITCH_HERE, volt, vlan, tunnel_id))
        return SWITCH_E_PARAM;

    SwitchLockGuard guard(g_switch_mc_op_lock);
    /* A VS VLAN whose removal the processor refused before goes first. */
    const int32_t left = switch_vro_release_left_vsvlans();
    uint32_t group = 0;
    // Leaving a group that does not exist is no failure by itself: the answer is the result of the
    // clean-up above.
    if (switch_vro40735_multicast_group_search(volt, mac, vlan, &group) != SWITCH_OK)
        SWITCH_REFUSE(left, SWITCH_ALWAYS,
                      "[%s %d] multicast group(volt_id=%d vlan=%d mac=0x%8.8x%4.4x) is not found!\r\n", volt, vlan,
                      mac_hi(mac), mac_lo(mac));
    uint32_t member = 0;
    // Leaving with an unknown member is accepted too.
    if (switch_vro40735_multicast_member_search(group, port_no, tunnel_id, &member) != SWITCH_OK) {
        /* A group left without members (its release was refused) goes now. */
        if (g_vro_multicast_group[group].member_count == 0 &&
            switch_vro40735_multicast_group_free(volt, mac, vlan, &group) != SWITCH_OK)
            return SWITCH_E_FAIL;
        return left;
    }
    // member was set by the search under the same lock, so it still points to the right slot.
    const int32_t rv = switch_vro40735_multicast_member_free(group, port_no, tunnel_id, &member);
    if (rv != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                      "[%s %d] call switch_vro40735_multicast_member_free(%d,%d,%d,%p) failed witch 0x%x\r\n", group,
                      port_no, tunnel_id, static_cast<void *>(&member), rv);
    // The last member takes the group with it. If that fails, the group stays without members and
    // a later leave removes it.
    if (g_vro_multicast_group[group].member_count == 0 &&
        switch_vro40735_multicast_group_free(volt, mac, vlan, &group) != SWITCH_OK)
        return SWITCH_E_FAIL;
    return left;
}

/* ------------------------------------------------------------ flooding */
/*
 * The flood operations run every step and answer -1 when the processor
 * refused one.  The mode asked for is stored either way, marked incomplete
 * after a refusal: the host's undo (the other mode) then takes down what was
 * made, and the same mode asked again does the missing steps (what is there
 * already counts as done).
 */
int32_t switch_vro40735_set_mc_flood_by_vlan(uint32_t unit, uint32_t mode, uint16_t vlan, uint32_t tunnel_id) {
    (void)unit;
    SWITCH_SAY(SWITCH_DEBUG_MC, "[%s %d] mode=%d vlan=%d tunnel_id=%d\r\n", mode, vlan, tunnel_id);
    if (!flood_args_valid(SWITCH_HERE, vlan, tunnel_id))
        return SWITCH_E_PARAM;
    if (mode == g_switch_mc_flood_enable && !s_mc_flood_incomplete)
        return SWITCH_OK;
    // Also protects s_mc_flood_flow_map, which is shared by both flood operations.
    SwitchLockGuard guard(g_switch_vlan_op_lock);
    // The VLAN's ordinary flows are moved first, then the flood flow of each PON port is handled,
    // whatever the earlier result was.
    int32_t result = flood_vlan_flows(SWITCH_HERE, mode, vlan);
    for (uint32_t port = 1; port <= kPonPortMax; ++port) {
        uint16_t phy = 0;
        // A port without a physical counterpart is skipped and does not make the operation fail.
        if (switch_vro40735_logicport_to_physicalport(static_cast<uint16_t>(port), &phy) != SWITCH_OK)
            continue;
        // Flood flows count from the base itself, so port 1 has offset 0, unlike the multicast
        // flows. They exist only for flooding, so keep_flow is false.
        if (flood_port_flow(mode, vlan, phy, tunnel_id, SWITCH_MC_FLOOD_FLOW_BASE + port - 1u,
                            SWITCH_MC_FLOOD_SUBIDX_BASE + port - 1u, false) != SWITCH_OK)
            result = SWITCH_E_FAIL;
    }
    g_switch_mc_flood_enable = mode;
    s_mc_flood_incomplete = result != SWITCH_OK ? 1u : 0u;
    return result;
}

int32_t switch_vro40735_set_mcflood_to_port_by_vlan(uint32_t unit, uint32_t mode, uint16_t vlan, uint16_t port_no,
                                                    uint32_t onu_type, uint32_t tunnel_id) {
    (void)unit;
    (void)onu_type;
    SWITCH_SAY(SWITCH_DEBUG_MC, "[%s %d] mode=%d vlan=%d port_no=%d tunnel_id=%d\r\n", mode, vlan, port_no, tunnel_id);
    if (!is_pon_port(port_no))
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d]input port_no error for %d\r\n", port_no);
    if (!flood_args_valid(SWITCH_HERE, vlan, tunnel_id))
        return SWITCH_E_PARAM;
    // References into the per-port arrays, which the port check above makes valid; both are
    // written at the end.
    uint32_t &stored = g_switch_mc_flood_pon_enable[port_no - 1u];
    uint8_t &incomplete = s_mc_flood_pon_incomplete[port_no - 1u];
    if (mode == stored && !incomplete)
        return SWITCH_OK;
    SwitchLockGuard guard(g_switch_vlan_op_lock);
    // The ordinary flows of the whole VLAN are moved, not just those on this port.
    int32_t result = flood_vlan_flows(SWITCH_HERE, mode, vlan);
    uint16_t phy = 0;
    // Uses the port's multicast flow from start-up with keep_flow true, so turning flooding off
    // does not delete the flow that the groups need.
    if (switch_vro40735_logicport_to_physicalport(port_no, &phy) == SWITCH_OK &&
        flood_port_flow(mode, vlan, phy, tunnel_id, SWITCH_MC_FLOW_BASE + port_no, SWITCH_MC_SUBIDX_BASE + port_no,
                        true) != SWITCH_OK)
        result = SWITCH_E_FAIL;
    stored = mode;
    incomplete = result != SWITCH_OK ? 1u : 0u;
    return result;
}

int32_t switch_vro40735_set_unknown_multicast_flood(uint16_t vs_vlan, uint16_t enable) {
    if (vs_vlan >= SWITCH_VSVLAN_NUM)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input error for vs_vlan=%d\r\n", vs_vlan);
    // Any non-zero enable is passed on as 1.
    const uint32_t ret = Npd_Api_Vlan_SetUnKnownTrafficPolicy(vs_vlan, 1, enable != 0 ? 1u : 0u);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    return SWITCH_OK;
}

/* ------------------------------------------------------------ statistics */
int32_t switch_vro40735_get_port_multicast_stats(uint32_t a1, uint16_t port_no, uint32_t a3, void *out) {
    (void)a1;
    (void)port_no;
    (void)a3;
    (void)out;
    return SWITCH_OK;
}

int32_t switch_vro40735_multicast_set_stat_on_mcast_enable(uint32_t volt, uint16_t vlan, uint32_t port_no,
                                                           uint16_t kind, const uint8_t *mac, uint8_t enable) {
    (void)kind;
    uint16_t vs = 0;
    // The converted VS VLAN is not used afterwards: the conversion serves as the check of volt and
    // VLAN.
    if (mac == nullptr || switch_vro40735_vlan_convert_volt_and_vlan_to_vsvlan(volt, vlan, &vs) != SWITCH_OK ||
        (port_no != kLportNni && port_no != kLportNni2 && !is_pon_port(port_no))) {
        SWITCH_SAY(SWITCH_DEBUG_ERROR, "[%s %d] Input error for volt=%d vlan=%d port_no=%d mac=%p\r\n", volt, vlan,
                   port_no, static_cast<const void *>(mac));
        return SWITCH_E_PARAM;
    }
    // Registrations exist for the two uplinks only, so a request for a PON port is accepted
    // without recording anything.
    if (is_pon_port(port_no))
        return SWITCH_OK;
    SwitchLockGuard guard(g_switch_mc_op_lock);
    const int32_t idx = index_find(volt, vlan, mac);
    if (idx < 0)
        return SWITCH_E_NOT_FOUND;
    SwitchLockGuard stats(g_switch_mc_stats_lock);
    uint8_t &flag = s_mc_root_stat[idx];
    // Only a change of the flag moves the count: enabling twice adds 1, and disabling a record
    // that was not enabled subtracts nothing.
    if (enable != 0 && !flag) {
        flag = 1;
        ++g_switch_mc_stats_root_count;
    } else if (enable == 0 && flag) {
        flag = 0;
        if (g_switch_mc_stats_root_count < 1)
            SWITCH_SAY(SWITCH_DEBUG_ERROR, "[%s %d] Set Mc Group Root Stat Enable Count(%d) Error! \r\n",
                       g_switch_mc_stats_root_count);
        else
            --g_switch_mc_stats_root_count;
    }
    return SWITCH_OK;
}

int32_t switch_vro40735_multicast_get_stat_on_mcast(uint32_t volt, uint16_t vlan, uint32_t port_no, uint16_t kind,
                                                    const uint8_t *mac, void *out) {
    (void)kind;
    uint16_t vs = 0;
    if (mac == nullptr || out == nullptr ||
        switch_vro40735_vlan_convert_volt_and_vlan_to_vsvlan(volt, vlan, &vs) != SWITCH_OK ||
        (port_no != kLportNni && port_no != kLportNni2 && !is_pon_port(port_no))) {
        SWITCH_SAY(SWITCH_DEBUG_ERROR, "[%s %d] Input error for volt=%d vlan=%d port_no=%d mac=%p out=%p\r\n", volt,
                   vlan, port_no, static_cast<const void *>(mac), out);
        return SWITCH_E_PARAM;
    }
    // For a PON port the call succeeds without writing to out.
    if (is_pon_port(port_no))
        return SWITCH_OK;
    SwitchLockGuard guard(g_switch_mc_op_lock);
    const int32_t idx = index_find(volt, vlan, mac);
    if (idx < 0)
        return SWITCH_E_NOT_FOUND;
    // Taken after the group lock, which keeps the record at idx from being freed while its flag is
    // read.
    SwitchLockGuard stats(g_switch_mc_stats_lock);
    *static_cast<uint8_t *>(out) = s_mc_root_stat[idx] ? 1u : 0u;
    return SWITCH_OK;
}

} // extern "C"
