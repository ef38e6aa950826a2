/*
 * What the writes a warm start holds stand for, and their check against
 * the processor.
 *
 * A write held while the journal is replayed is not compared when it is
 * made: a later operation may have changed or removed what it wrote.  Each
 * is taken instead as the processor's present state of what it names; once
 * the replay is over, everything a read of the driver can give back is read
 * and compared with what the writes left:
 *
 *   write                                       read back
 *   Flow_AddFlow, Flow_McFlowInit, Flow_DelFlow  Flow_GetFlowInfo (the flow is there, or is not)
 *   Flow_AddPortMapping, Flow_DelPortMapping     Flow_GetFlowInfo (port, sub-port, VLAN, untagged flag)
 *   Flow_SetUp/DnVlanOperRule                    Flow_GetUp/DnVlanOperRule
 *   Flow_SetFlowPriPolicy                        Flow_GetFlowPriPolicy
 *   Port_Add/DelGemportMapping                   Port_GetGemportMapping
 *   Port_SetPortEnable                           Port_GetPortEnable
 *   Mac_SetAgeTime                               Mac_GetAgeTime
 *   Qos_SetQueueWeight                           Qos_GetQueueWeight
 *   Qos_SetPortShaper, Qos_ClearPortShaper       Qos_GetPortShaper
 *   Qos_SetQueueMap                              Qos_GetQueueMap
 *   Car_SetUnKnownPktCarEnable, ..Car            Car_GetUnKnownPktCarEnable, ..Car
 *   Security_SetIPBindSwitch                     Security_GetIPBindSwitch
 *   Security_SetMacSpfSwitch                     Security_GetMacSpfSwitch
 *   Mc_Add/DelMcGroup                            Mc_CheckGrpMacEn
 *   Mc_Add/DelFlowFromMcGroup                    Mc_GetMemberFromMcGroup
 *
 * Since the replay starts with the start-up's Npd_Api_Common_InitAll, a
 * flow no held write created must be absent too.  The rest of what the
 * writes set (VS VLANs and their members, link ports, sub-indexes, queues,
 * shapers other than the ports', CAR, TPID modes, captures, the to-CPU map,
 * MAC limits, static entries) has no read in the driver and is not checked.
 *
 * The state is kept in temporary buffers for the length of the warm start.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "switch_common.h"
#include "switch_npd_op.h"

namespace {

// kUnknown must stay 0: calloc and value initialisation both give it, so a record nothing has
// written to reads as "no held write named this". kGone is stronger, since a held removal named
// the object and the processor must not have it.
enum : uint8_t { kUnknown = 0, kPresent = 1, kGone = 2 };

// Flow ids run from 0 to 16383, which is exactly 14 bits. member_key packs the id into 14 bits, so
// raising this number means widening that key as well.
constexpr uint32_t kFlowNum = 16384;
constexpr uint32_t kPortNum = 256;
constexpr uint32_t kQueueMapKinds = 8;
constexpr uint32_t kPktClasses = 3;
// Must not exceed the length of GroupX::read, which check_groups fills with up to this many flow
// ids.
constexpr uint32_t kMcMembersRead = 64;

// One record per flow id, found by direct index. Each value guarded by a _set flag means something
// only while that flag is 1. In pri, index 0 is upstream and 1 downstream; in bind, index 0 is
// IPv4 and 1 is IPv6.
struct FlowX {
    uint8_t state;
    uint8_t multicast;
    // Kept apart from state because a mapping and its flow come and go separately. It also picks
    // what the port is compared with: the map_ fields for kPresent, the rec_ fields for kUnknown,
    // nothing for kGone.
    uint8_t mapped; /* kUnknown, kPresent, kGone */
    uint8_t up_set, dn_set;
    uint8_t pri_set[2];
    uint8_t bind_set[2];
    uint8_t bind[2];
    // Lets a group membership be tied to one creation of the flow. Say flow 5 is created (gen 1),
    // joins a group, is deleted and created again (gen 2): the membership noted with flow_gen 1 is
    // then no longer expected.
    uint32_t gen;                  /* creations of the id so far */
    uint32_t rec_port, rec_tunnel; /* the flow record, or the multicast flow's port and GEM port */
    uint32_t map_port, map_tunnel, map_untag;
    uint16_t map_vlan1;
    npd_vlan_oper_t up, dn;
    npd_pri_policy_t pri[2];
};

/* An open-addressing table of 64-bit keys (never 0) and small values, in a temporary buffer. */
template <typename V> class Table {
public:
    // Key 0 marks a free row, which is why the key builders add 1. Single rows are not removed,
    // only the whole table is cleared, so a probe may stop at the first free row.
    struct Row {
        uint64_t key;
        V value;
    };
    // Doubles the table, starting at 256 rows. The size has to stay a power of two because
    // positions are taken with a mask of cap_ - 1. When memory runs out the old table is left as
    // it was. On success the pointers given out before by get and find are dead.
    bool grow() {
        const uint32_t cap = cap_ == 0 ? 256u : cap_ * 2u;
        Row *rows = static_cast<Row *>(calloc(cap, sizeof(Row)));
        if (rows == nullptr)
            return false;
        Row *old = rows_;
        const uint32_t old_cap = cap_;
        rows_ = rows;
        cap_ = cap;
        // slot counts each row it hands out as new, so the count restarts at 0 and the loop below
        // builds it up again. rows_ and cap_ must already be the new ones, as slot works on them.
        used_ = 0;
        for (uint32_t i = 0; i < old_cap; ++i)
            if (old[i].key != 0)
                *slot(old[i].key) = old[i];
        free(old);
        return true;
    }
    /* The row of a key, made when absent (null: no memory). */
    V *get(uint64_t key) {
        // Keeps at least a quarter of the rows free, so that the probing loops always meet a free
        // row and end. With 256 rows, 192 keys fit and the next call grows the table, since 193 *
        // 4 = 772 is over 768. An empty table (4 > 0) gets its first rows here too.
        if ((used_ + 1u) * 4u > cap_ * 3u && !grow())
            return nullptr;
        Row *r = slot(key);
        if (r->key == 0) {
            r->key = key;
            // A new row starts with state kUnknown and zero counters, which the callers rely on
            // when they test number or raise gen.
            r->value = V{};
        }
        return &r->value;
    }
    // Looks a key up without making a row. The pointer allows changes to the value although the
    // method is const, and it holds until the next get that grows the table.
    V *find(uint64_t key) const {
        // With no rows, cap_ - 1 would wrap round and rows_ is null, so the loop must not be
        // entered.
        if (cap_ == 0)
            return nullptr;
        for (uint32_t i = hash(key) & (cap_ - 1u);; i = (i + 1u) & (cap_ - 1u)) {
            if (rows_[i].key == key)
                return &rows_[i].value;
            if (rows_[i].key == 0)
                return nullptr;
        }
    }
    // Visits the rows in hash order, not in the order they were made. The function passed in must
    // not call get on the same table: growing would free the rows being walked.
    template <typename F> void each(F f) {
        for (uint32_t i = 0; i < cap_; ++i)
            if (rows_[i].key != 0)
                f(rows_[i].key, rows_[i].value);
    }
    template <typename F> void each(F f) const {
        for (uint32_t i = 0; i < cap_; ++i)
            if (rows_[i].key != 0)
                f(rows_[i].key, rows_[i].value);
    }
    // Leaves the table as it was at the start, so a later get can allocate again. It has to be
    // called explicitly, because the tables live in calloc memory released with free and no
    // destructor runs.
    void clear() {
        free(rows_);
        rows_ = nullptr;
        cap_ = used_ = 0;
    }

private:
    // Mixes the high bits into the low ones. Only the low bits choose a row, while group keys
    // carry the VS VLAN from bit 48 up and would otherwise collide for the same MAC.
    static uint32_t hash(uint64_t k) {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdull;
        k ^= k >> 33;
        return static_cast<uint32_t>(k);
    }
    // Finds the key's row, or the free row where it belongs, by stepping on from the hashed
    // position. A free row is counted as used at once, so the caller must write the key into it.
    // The table must have a free row, which the test in get ensures.
    Row *slot(uint64_t key) {
        uint32_t i = hash(key) & (cap_ - 1u);
        while (rows_[i].key != 0 && rows_[i].key != key)
            i = (i + 1u) & (cap_ - 1u);
        if (rows_[i].key == 0)
            ++used_;
        return &rows_[i];
    }
    Row *rows_ = nullptr;
    uint32_t cap_ = 0, used_ = 0;
};

// The PON port and GEM port that one management port and tunnel lead to. The port and tunnel
// themselves are only in the table key, from which check_gems takes them back.
struct GemX {
    uint8_t state;
    uint32_t pon, gem;
};
struct GroupX {
    uint8_t state;
    uint8_t mac[6];
    uint16_t vsvlan;
    uint32_t gen;    /* creations of the group so far */
    // Stands in for the group in member_key, because a group's own key fills 64 bits and leaves no
    // room for a flow id. 0 means not numbered yet.
    uint32_t number; /* from 1, in the order groups were first named */
    /* the check: what the processor holds */
    bool there;
    // Filled by the first pass of check_groups, counted up by the second and compared by the
    // third. They mean nothing while there is false.
    uint32_t read_num, expected;
    uint16_t read[64];
};
// A membership together with the generations of flow and group at the time of the write. It is
// expected at the end only if both are still present in those same generations.
struct MemberX {
    uint8_t state;
    uint32_t flow_gen, group_gen;
    // The key in Expected::groups, kept so that the check can get from the member back to its
    // group.
    uint64_t group;
    uint32_t flowid;
};

// Allocated with calloc and released with free, so no constructor runs: all zero bytes must be a
// valid start for every field, the tables included.
struct Expected {
    bool power_on; /* the replay started the processor afresh */
    bool failed;   /* out of memory: nothing can be checked */
    FlowX *flows;
    Table<GemX> gems;       /* mng_port << 12 | tunnel, + 1 */
    Table<GroupX> groups;   /* vsvlan << 48 | MAC, + 1 */
    Table<MemberX> members; /* member_key */
    uint32_t group_numbers;
    uint8_t port_enable_set[kPortNum], port_enable[kPortNum];
    uint8_t port_shaper_set[kPortNum];
    npd_shaper_t port_shaper[kPortNum];
    bool age_set;
    uint32_t age_enable, age_seconds;
    bool weight_set;
    uint8_t weight[NPD_QUEUE_NUM];
    uint8_t qmap_set[kQueueMapKinds];
    uint8_t qmap[kQueueMapKinds][NPD_QUEUE_NUM];
    uint8_t unk_en_set[kPktClasses], unk_rate_set[kPktClasses];
    uint32_t unk_en[kPktClasses], unk_rate[kPktClasses];
    bool spf_set;
    uint32_t spf;
};

// Set from switch_npd_expect_begin to switch_npd_expect_end, null otherwise. The helpers below use
// it untested; the entry points test it for them.
Expected *s_x;

// Reads an argument as a record. The shim stores a pointer and the address of a structure passed
// by value in the same way, so both come out here. The result is null for a missing argument or a
// null pointer. The record may live only as long as the call, so held copies what it needs.
template <typename T> const T *rec(const switch_npd_request &r, uint32_t i) {
    return i < r.nwords ? reinterpret_cast<const T *>(r.words[i]) : nullptr;
}
uint32_t val(const switch_npd_request &r, uint32_t i) { return i < r.nwords ? static_cast<uint32_t>(r.words[i]) : 0; }

// Null for an id outside the table; held then leaves the write out.
FlowX *flow(uint32_t id) { return id < kFlowNum ? &s_x->flows[id] : nullptr; }

// Puts the VS VLAN in the top 16 bits and the MAC, first byte highest, in the low 48. VS VLAN 5
// with 01:00:5e:00:00:01 gives 0x000501005e000001, and 0x000501005e000002 after the 1 is added.
// Without that 1, VS VLAN 0 with a zero MAC would look like a free row.
uint64_t group_key(const npd_mc_key_t *k) {
    uint64_t key = static_cast<uint64_t>(k->vsvlan) << 48;
    for (int i = 0; i < 6; ++i)
        key |= static_cast<uint64_t>(k->mac[i]) << (8 * (5 - i));
    return key + 1u;
}
/* A member's key: the number of its group and its flow (never 0). */
uint64_t member_key(uint32_t group_number, uint32_t flowid) {
    // Group number 2 and flow 5 give 2 * 16384 + 5 = 32773, plus 1 is 32774.
    return (static_cast<uint64_t>(group_number) << 14 | (flowid & 0x3FFFu)) + 1u;
}

/* The flow's id takes a new state: what the processor held of the flow is
 * forgotten, its generation and its port mapping kept (a port mapping may
 * be made before its flow, and stays when the flow goes). */
void flow_anew(FlowX &f, uint8_t state, uint32_t gen) {
    // The copy must be taken before the reset, which wipes the mapping too. The generation arrives
    // by value, so the caller's reading of f.gen survives it.
    const FlowX keep = f;
    f = FlowX{};
    f.state = state;
    f.gen = gen;
    f.mapped = keep.mapped;
    f.map_port = keep.map_port;
    f.map_tunnel = keep.map_tunnel;
    f.map_untag = keep.map_untag;
    f.map_vlan1 = keep.map_vlan1;
}

// Used for both kinds of creation. Rules, priorities and guard switches noted for an earlier flow
// of this id are dropped, so only those written after the creation are expected.
void flow_created(FlowX &f, bool multicast, uint32_t port, uint32_t tunnel) {
    flow_anew(f, kPresent, f.gen + 1u);
    f.multicast = multicast ? 1 : 0;
    f.rec_port = port;
    f.rec_tunnel = tunnel;
}

// Turns one held write into state, the latest write to an object replacing the earlier ones. A
// write with an index out of range or a null record changes nothing, and calls not listed here end
// in the default case.
void held(const switch_npd_request &r) {
    Expected &x = *s_x;
    switch (r.id) {
    // The processor starts afresh, so everything taken from writes before this one is forgotten.
    // For the settings it is enough to drop the _set flags, since the values are read only behind
    // them.
    case SWITCH_NPD_ID_Npd_Api_Common_InitAll: {
        for (uint32_t i = 0; i < kFlowNum; ++i) {
            // The generation runs on across the restart, so two creations of one id do not share a
            // number.
            const uint32_t gen = x.flows[i].gen;
            x.flows[i] = FlowX{};
            x.flows[i].gen = gen;
        }
        x.gems.clear();
        // The groups lose their numbers here, but group_numbers is not reset. Numbers only have to
        // differ, not to start at 1 again.
        x.groups.clear();
        x.members.clear();
        memset(x.port_enable_set, 0, sizeof x.port_enable_set);
        memset(x.port_shaper_set, 0, sizeof x.port_shaper_set);
        x.age_set = x.weight_set = x.spf_set = false;
        memset(x.qmap_set, 0, sizeof x.qmap_set);
        memset(x.unk_en_set, 0, sizeof x.unk_en_set);
        memset(x.unk_rate_set, 0, sizeof x.unk_rate_set);
        x.power_on = true;
        return;
    }
    case SWITCH_NPD_ID_Npd_Api_Flow_AddFlow:
        if (FlowX *f = flow(val(r, 0)); f != nullptr && rec<npd_flow_record_t>(r, 1) != nullptr)
            flow_created(*f, false, rec<npd_flow_record_t>(r, 1)->mng_port, rec<npd_flow_record_t>(r, 1)->tunnel);
        return;
    case SWITCH_NPD_ID_Npd_Api_Flow_McFlowInit:
        if (FlowX *f = flow(val(r, 0)))
            flow_created(*f, true, val(r, 1), val(r, 2));
        return;
    case SWITCH_NPD_ID_Npd_Api_Flow_DelFlow:
        // The generation stays as it is. Memberships of the flow drop out of the check because its
        // state is no longer kPresent.
        if (FlowX *f = flow(val(r, 0)))
            flow_anew(*f, kGone, f->gen);
        return;
    case SWITCH_NPD_ID_Npd_Api_Flow_AddPortMapping:
        if (FlowX *f = flow(val(r, 0)); f != nullptr && rec<npd_port_mapping_t>(r, 2) != nullptr) {
            const npd_port_mapping_t &m = *rec<npd_port_mapping_t>(r, 2);
            f->mapped = kPresent;
            f->map_port = m.mng_port;
            f->map_tunnel = m.tunnel;
            f->map_vlan1 = m.vlan1;
            f->map_untag = m.untag;
        }
        return;
    case SWITCH_NPD_ID_Npd_Api_Flow_DelPortMapping:
        if (FlowX *f = flow(val(r, 0)))
            f->mapped = kGone;
        return;
    case SWITCH_NPD_ID_Npd_Api_Flow_SetUpVlanOperRule:
    case SWITCH_NPD_ID_Npd_Api_Flow_SetDnVlanOperRule:
        // A rule counts only when it follows the creation of its flow: flow_anew wipes it, and
        // check_flow looks at rules of present flows alone.
        if (FlowX *f = flow(val(r, 0)); f != nullptr && rec<npd_vlan_oper_t>(r, 1) != nullptr) {
            const bool up = r.id == SWITCH_NPD_ID_Npd_Api_Flow_SetUpVlanOperRule;
            (up ? f->up : f->dn) = *rec<npd_vlan_oper_t>(r, 1);
            (up ? f->up_set : f->dn_set) = 1;
        }
        return;
    case SWITCH_NPD_ID_Npd_Api_Flow_SetFlowPriPolicy:
        if (FlowX *f = flow(val(r, 0)); f != nullptr && val(r, 1) < 2u && rec<npd_pri_policy_t>(r, 2) != nullptr) {
            f->pri[val(r, 1)] = *rec<npd_pri_policy_t>(r, 2);
            f->pri_set[val(r, 1)] = 1;
        }
        return;
    case SWITCH_NPD_ID_Npd_Api_Security_SetIPBindSwitch:
        // The second argument indexes bind, so it must be 0 or 1. The switch is taken only for a
        // flow that is present at this point of the replay.
        if (const npd_flow_key_t *k = rec<npd_flow_key_t>(r, 0); k != nullptr && val(r, 1) < 2u)
            if (FlowX *f = flow(k->flowid); f != nullptr && f->state == kPresent) {
                f->bind_set[val(r, 1)] = 1;
                f->bind[val(r, 1)] = val(r, 2) != 0 ? 1 : 0;
            }
        return;
    case SWITCH_NPD_ID_Npd_Api_Port_AddGemportMapping:
    case SWITCH_NPD_ID_Npd_Api_Port_DelGemportMapping:
        // The level picks the pair that holds the mapping, counted from 1: level 2 reads pair[1].
        // Other levels would index outside the two accepted here and are left out.
        if (const npd_gemport_map_t *m = rec<npd_gemport_map_t>(r, 0);
            m != nullptr && m->level >= 1u && m->level <= 2u) {
            // Management port 3 and tunnel 0x105 give 0x3105, and 0x3106 after adding 1.
            // check_gems undoes exactly this packing, so the two must change together.
            GemX *g = x.gems.get((static_cast<uint64_t>(m->mng_port) << 12 | (m->tunnel & 0xFFFu)) + 1u);
            if (g == nullptr) {
                // With one write lost, the rest of the state can no longer be trusted to match.
                // The flag makes switch_npd_verify report this once in place of a list of false
                // differences.
                x.failed = true;
                return;
            }
            g->state = r.id == SWITCH_NPD_ID_Npd_Api_Port_AddGemportMapping ? kPresent : kGone;
            g->pon = m->pair[m->level - 1u].pon_port;
            g->gem = m->pair[m->level - 1u].tunnel;
        }
        return;
    case SWITCH_NPD_ID_Npd_Api_Port_SetPortEnable:
        if (val(r, 0) < kPortNum) {
            x.port_enable_set[val(r, 0)] = 1;
            // Brought to 0 or 1, because check_settings compares it for equality with the value
            // read back.
            x.port_enable[val(r, 0)] = val(r, 1) != 0 ? 1 : 0;
        }
        return;
    case SWITCH_NPD_ID_Npd_Api_Mac_SetAgeTime:
        x.age_set = true;
        x.age_enable = val(r, 0);
        x.age_seconds = val(r, 1);
        return;
    case SWITCH_NPD_ID_Npd_Api_Qos_SetQueueWeight:
        if (const uint8_t *w = rec<uint8_t>(r, 0)) {
            x.weight_set = true;
            memcpy(x.weight, w, NPD_QUEUE_NUM);
        }
        return;
    case SWITCH_NPD_ID_Npd_Api_Qos_SetPortShaper:
    case SWITCH_NPD_ID_Npd_Api_Qos_ClearPortShaper:
        if (val(r, 0) < kPortNum) {
            x.port_shaper_set[val(r, 0)] = 1;
            // Clearing is expected to read back as a shaper of all zeros, and a set call with a
            // null record is treated the same way.
            const npd_shaper_t *s = r.id == SWITCH_NPD_ID_Npd_Api_Qos_SetPortShaper ? rec<npd_shaper_t>(r, 1) : nullptr;
            x.port_shaper[val(r, 0)] = s != nullptr ? *s : npd_shaper_t{};
        }
        return;
    case SWITCH_NPD_ID_Npd_Api_Qos_SetQueueMap:
        if (const uint8_t *m = rec<uint8_t>(r, 1); m != nullptr && val(r, 0) < kQueueMapKinds) {
            x.qmap_set[val(r, 0)] = 1;
            memcpy(x.qmap[val(r, 0)], m, NPD_QUEUE_NUM);
        }
        return;
    case SWITCH_NPD_ID_Npd_Api_Car_SetUnKnownPktCarEnable:
        if (val(r, 0) < kPktClasses) {
            x.unk_en_set[val(r, 0)] = 1;
            x.unk_en[val(r, 0)] = val(r, 1);
        }
        return;
    case SWITCH_NPD_ID_Npd_Api_Car_SetUnKnownPktCar:
        if (val(r, 0) < kPktClasses) {
            x.unk_rate_set[val(r, 0)] = 1;
            x.unk_rate[val(r, 0)] = val(r, 1);
        }
        return;
    case SWITCH_NPD_ID_Npd_Api_Security_SetMacSpfSwitch:
        x.spf_set = true;
        x.spf = val(r, 0) != 0 ? 1u : 0u;
        return;
    case SWITCH_NPD_ID_Npd_Api_Mc_AddMcGroup:
    case SWITCH_NPD_ID_Npd_Api_Mc_DelMcGroup:
        if (const npd_mc_key_t *k = rec<npd_mc_key_t>(r, 0)) {
            GroupX *g = x.groups.get(group_key(k));
            if (g == nullptr) {
                x.failed = true;
                return;
            }
            // The number is given once and kept when the group is removed and made again. It is
            // the generation that separates the memberships of the two.
            if (g->number == 0)
                g->number = ++x.group_numbers;
            /* A group made again starts without members: those of before went with it. */
            g->state = r.id == SWITCH_NPD_ID_Npd_Api_Mc_AddMcGroup ? kPresent : kGone;
            // Removal leaves the generation alone. Members added to a removed group keep its old
            // generation, so they are not expected after the group is made again either.
            if (g->state == kPresent)
                ++g->gen;
            g->vsvlan = k->vsvlan;
            memcpy(g->mac, k->mac, 6);
        }
        return;
    case SWITCH_NPD_ID_Npd_Api_Mc_AddFlowToMcGroup:
    case SWITCH_NPD_ID_Npd_Api_Mc_DelFlowFromMcGroup:
        if (const npd_mc_key_t *k = rec<npd_mc_key_t>(r, 0); k != nullptr && val(r, 1) < kFlowNum) {
            const uint64_t group = group_key(k);
            const GroupX *g = x.groups.find(group);
            if (g == nullptr)
                return; /* a group the processor never had takes no member */
            // g stays valid across this call, because members and groups are separate tables and
            // only members can grow here.
            MemberX *m = x.members.get(member_key(g->number, val(r, 1)));
            if (m == nullptr) {
                x.failed = true;
                return;
            }
            m->state = r.id == SWITCH_NPD_ID_Npd_Api_Mc_AddFlowToMcGroup ? kPresent : kGone;
            // Notes which creation of flow and group this membership belongs to, for the
            // comparison in check_groups.
            m->flow_gen = x.flows[val(r, 1)].gen;
            m->group_gen = g->gen;
            m->group = group;
            m->flowid = val(r, 1);
        }
        return;
    default:
        return;
    }
}

/* ------------------------------------------------------------ the check */

struct Check {
    switch_npd_difference_fn report;
    void *context;
    uint32_t differences;
    // Counts a difference and hands its text to the reporter. In the attribute the format is
    // argument 2, since the hidden this is argument 1.
    void say(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        // Counted before the reporter is tested, so a caller that passes no reporter still gets
        // the right total.
        ++differences;
        if (report == nullptr)
            return;
        // Longer texts are cut to fit. The line is on the stack, so the reporter must copy it if
        // it wants to keep it.
        char line[320];
        va_list ap;
        va_start(ap, format);
        vsnprintf(line, sizeof line, format, ap);
        va_end(ap);
        report(line, context);
    }
};

// Returns the caller's buffer so that it can stand directly among the arguments of say. Two texts
// in one message need two buffers, hence a and b in check_flow.
const char *rule_text(const npd_vlan_oper_t &r, char *buf, size_t n) {
    snprintf(buf, n, "{rm=%u add=%u vlan1=%u vlan2=%u}", r.rm_rule, r.add_rule, r.vlan1, r.vlan2);
    return buf;
}
const char *pri_text(const npd_pri_policy_t &p, char *buf, size_t n) {
    snprintf(buf, n, "{pri=%u,%u,%u mode=%u src1=%u src2=%u}", p.pri[0], p.pri[1], p.pri[2], p.mode, p.src1, p.src2);
    return buf;
}
bool same_pri(const npd_pri_policy_t &a, const npd_pri_policy_t &b) {
    return memcmp(a.pri, b.pri, 3) == 0 && a.mode == b.mode && a.src1 == b.src1 && a.src2 == b.src2;
}
// Compares field by field, so padding in the structure, if there is any, cannot show up as a
// difference.
bool same_rule(const npd_vlan_oper_t &a, const npd_vlan_oper_t &b) {
    return a.rm_rule == b.rm_rule && a.add_rule == b.add_rule && a.vlan1 == b.vlan1 && a.vlan2 == b.vlan2;
}

// Starts with whether the flow exists and goes on to its details only when it is both expected and
// there. A missing flow thus gives one message, not one for each rule it should have had.
void check_flow(Check &c, uint32_t id, const FlowX &f) {
    npd_flow_info_t info{};
    const uint32_t ret = Npd_Api_Flow_GetFlowInfo(id, &info);
    if (f.state != kPresent) {
        // A removed flow must be absent in any case. One that no held write named must be absent
        // only if the replay began with a fresh start; otherwise it may have been there before.
        if (ret == 0 && (f.state == kGone || s_x->power_on))
            c.say("flow %u: expected none, the processor holds one (port %u sub-port %u)", id, info.port,
                  info.sub_port);
        return;
    }
    if (ret != 0) {
        c.say("flow %u: expected on port %u tunnel %u, the processor has none (0x%x)", id,
              f.mapped == kPresent ? f.map_port : f.rec_port, f.mapped == kPresent ? f.map_tunnel : f.rec_tunnel, ret);
        return;
    }
    if (f.mapped == kPresent) {
        // A port mapping takes precedence over the port and tunnel of the flow record, so with one
        // in place only the mapping is compared.
        if (info.port != f.map_port || info.sub_port != f.map_tunnel || info.para1 != f.map_vlan1 ||
            info.untag != f.map_untag)
            c.say("flow %u port mapping: expected port %u sub-port %u vlan %u untag %u, the processor holds port %u "
                  "sub-port %u vlan %u untag %u",
                  id, f.map_port, f.map_tunnel, f.map_vlan1, f.map_untag, info.port, info.sub_port, info.para1,
                  info.untag);
    } else if (f.mapped == kUnknown && (info.port != f.rec_port || info.sub_port != f.rec_tunnel)) {
        c.say("flow %u: expected port %u sub-port %u, the processor holds port %u sub-port %u", id, f.rec_port,
              f.rec_tunnel, info.port, info.sub_port);
    }
    char a[96], b[96];
    for (int dir = 0; dir < 2; ++dir) {
        if (!(dir == 0 ? f.up_set : f.dn_set))
            continue;
        npd_vlan_oper_t got{};
        const uint32_t r = dir == 0 ? Npd_Api_Flow_GetUpVlanOperRule(id, &got)
                                    : Npd_Api_Flow_GetDnVlanOperRule(id, &got);
        const npd_vlan_oper_t &want = dir == 0 ? f.up : f.dn;
        // A failed read counts as a difference too. The comma expression then writes the error
        // code into b and yields b, so the message shows the code where the rule read would stand.
        if (r != 0 || !same_rule(want, got))
            c.say("flow %u %s rule: expected %s, the processor %s %s", id, dir == 0 ? "upstream" : "downstream",
                  rule_text(want, a, sizeof a), r != 0 ? "answered" : "holds",
                  r != 0 ? (snprintf(b, sizeof b, "0x%x", r), b) : rule_text(got, b, sizeof b));
    }
    for (uint32_t dir = 0; dir < 2; ++dir) {
        if (!f.pri_set[dir])
            continue;
        npd_pri_policy_t got{};
        const uint32_t r = Npd_Api_Flow_GetFlowPriPolicy(id, dir, &got);
        if (r != 0 || !same_pri(f.pri[dir], got))
            c.say("flow %u %s priority: expected %s, the processor %s %s", id, dir == 0 ? "upstream" : "downstream",
                  pri_text(f.pri[dir], a, sizeof a), r != 0 ? "answered" : "holds",
                  r != 0 ? (snprintf(b, sizeof b, "0x%x", r), b) : pri_text(got, b, sizeof b));
    }
    for (uint32_t type = 0; type < 2; ++type) {
        if (!f.bind_set[type])
            continue;
        // Starts at 2, which is neither on nor off, so a read that answers 0 without filling it in
        // cannot pass for a match.
        uint32_t on = 2;
        const uint32_t r = Npd_Api_Security_GetIPBindSwitch(npd_flow_key_t{0, id}, type, &on);
        if (r != 0 || on != f.bind[type])
            c.say("flow %u IPv%u source guard: expected %s, the processor %s", id, type == 0 ? 4u : 6u,
                  f.bind[type] ? "on" : "off",
                  r != 0 ? "answered an error"
                  : on   ? "has it on"
                         : "has it off");
    }
}

// Reads back only the settings that a held write gave. What the replay did not touch has no
// expected value.
void check_settings(Check &c) {
    const Expected &x = *s_x;
    for (uint32_t p = 0; p < kPortNum; ++p) {
        if (x.port_enable_set[p]) {
            uint32_t on = 2;
            const uint32_t r = Npd_Api_Port_GetPortEnable(p, &on);
            if (r != 0 || on != x.port_enable[p])
                c.say("port %u: expected %s, the processor has it %s", p, x.port_enable[p] ? "enabled" : "disabled",
                      r != 0 ? "unreadable"
                      : on   ? "enabled"
                             : "disabled");
        }
        if (x.port_shaper_set[p]) {
            npd_shaper_t s{};
            const uint32_t r = Npd_Api_Qos_GetPortShaper(p, &s);
            const npd_shaper_t &w = x.port_shaper[p];
            // Compares the whole structure, so a new field in npd_shaper_t would take part in the
            // check at once, while the message names just these four.
            if (r != 0 || memcmp(&s, &w, sizeof s) != 0)
                c.say("port %u shaper: expected cir %u cbs %u pir %u pbs %u, the processor holds cir %u cbs %u pir %u "
                      "pbs %u",
                      p, w.cir, w.cbs, w.pir, w.pbs, s.cir, s.cbs, s.pir, s.pbs);
        }
    }
    if (x.age_set) {
        uint32_t mode = 0;
        int32_t seconds = 0;
        const uint32_t r = Npd_Api_Mac_GetAgeTime(&mode, &seconds);
        // The driver returns the seconds signed, while the write was kept as an unsigned word. The
        // cast makes equal bit patterns compare equal.
        if (r != 0 || mode != x.age_enable || static_cast<uint32_t>(seconds) != x.age_seconds)
            c.say("aging: expected %u, %u s, the processor holds %u, %d s", x.age_enable, x.age_seconds, mode, seconds);
    }
    if (x.weight_set) {
        uint32_t w[NPD_QUEUE_NUM] = {0};
        const uint32_t r = Npd_Api_Qos_GetQueueWeight(w);
        // A failed read makes this false from the start and the loop is skipped. The weights are
        // written as bytes but read back as 32-bit words, so they are compared one by one and not
        // with memcmp.
        bool same = r == 0;
        for (uint32_t i = 0; same && i < NPD_QUEUE_NUM; ++i)
            same = w[i] == x.weight[i];
        // The message names eight entries, so NPD_QUEUE_NUM must be at least 8.
        if (!same)
            c.say("queue weights: expected %u %u %u %u %u %u %u %u, the processor holds %u %u %u %u %u %u %u %u",
                  x.weight[0], x.weight[1], x.weight[2], x.weight[3], x.weight[4], x.weight[5], x.weight[6],
                  x.weight[7], w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    }
    for (uint32_t k = 0; k < kQueueMapKinds; ++k) {
        if (!x.qmap_set[k])
            continue;
        uint8_t m[NPD_QUEUE_NUM] = {0};
        const uint32_t r = Npd_Api_Qos_GetQueueMap(k, m);
        if (r != 0 || memcmp(m, x.qmap[k], NPD_QUEUE_NUM) != 0)
            c.say("queue map %u: expected %u %u %u %u %u %u %u %u, the processor holds %u %u %u %u %u %u %u %u", k,
                  x.qmap[k][0], x.qmap[k][1], x.qmap[k][2], x.qmap[k][3], x.qmap[k][4], x.qmap[k][5], x.qmap[k][6],
                  x.qmap[k][7], m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]);
    }
    for (uint32_t cls = 0; cls < kPktClasses; ++cls) {
        if (x.unk_en_set[cls]) {
            uint32_t on = 2;
            const uint32_t r = Npd_Api_Car_GetUnKnownPktCarEnable(cls, &on);
            if (r != 0 || on != x.unk_en[cls])
                c.say("unknown-packet limit %u: expected %s, the processor has it %s", cls,
                      x.unk_en[cls] ? "on" : "off",
                      r != 0 ? "unreadable"
                      : on   ? "on"
                             : "off");
        }
        if (x.unk_rate_set[cls]) {
            uint32_t rate = 0;
            const uint32_t r = Npd_Api_Car_GetUnKnownPktCar(cls, &rate);
            if (r != 0 || rate != x.unk_rate[cls])
                c.say("unknown-packet rate %u: expected %u, the processor holds %u", cls, x.unk_rate[cls], rate);
        }
    }
    if (x.spf_set) {
        uint32_t on = 2;
        const uint32_t r = Npd_Api_Security_GetMacSpfSwitch(&on);
        if (r != 0 || on != x.spf)
            c.say("MAC anti-spoofing: expected %s, the processor has it %s", x.spf ? "on" : "off",
                  r != 0 ? "unreadable"
                  : on   ? "on"
                         : "off");
    }
}

void check_gems(Check &c) {
    s_x->gems.each([&](uint64_t key, const GemX &g) {
        // Takes the key apart again: 0x3106 less 1 is 0x3105, which is management port 3 and
        // tunnel 0x105.
        const uint32_t mng = static_cast<uint32_t>((key - 1u) >> 12),
                       tunnel = static_cast<uint32_t>((key - 1u) & 0xFFFu);
        npd_gemport_query_t q{mng, tunnel};
        npd_gemport_result_t res{};
        const uint32_t r = Npd_Api_Port_GetGemportMapping(0, &q, &res);
        // For an expected mapping an error answer is a difference, while for a removed one it is
        // the result wanted.
        if (g.state == kPresent && (r != 0 || res.phy_port != g.pon || res.gem_port != g.gem))
            c.say("GEM mapping %u/%u: expected PON port %u GEM %u, the processor %s", mng, tunnel, g.pon, g.gem,
                  r != 0 ? "has none" : "holds another");
        else if (g.state == kGone && r == 0)
            c.say("GEM mapping %u/%u: expected none, the processor holds PON port %u GEM %u", mng, tunnel, res.phy_port,
                  res.gem_port);
    });
}

const char *group_text(const GroupX &g, char *buf, size_t n) {
    snprintf(buf, n, "%02x:%02x:%02x:%02x:%02x:%02x in VS VLAN 0x%x", g.mac[0], g.mac[1], g.mac[2], g.mac[3], g.mac[4],
             g.mac[5], g.vsvlan);
    return buf;
}

// Works in three passes that depend on their order. The first asks the processor about each group
// and reads its members, the second looks for every member still expected and counts it, and the
// third reports groups with more members than that count.
void check_groups(Check &c) {
    Expected &x = *s_x;
    char t[64];
    x.groups.each([&](uint64_t, GroupX &g) {
        npd_mc_key_t k{};
        k.vsvlan = g.vsvlan;
        memcpy(k.mac, g.mac, 6);
        uint32_t present = 2;
        const uint32_t r = Npd_Api_Mc_CheckGrpMacEn(&k, &present);
        const uint32_t want = g.state == kPresent ? 1u : 0u;
        // Stays false unless the group is expected and found. The later passes then skip it, so a
        // missing group does not also report each of its members.
        g.there = false;
        if (r != 0 || present != want) {
            c.say("multicast group %s: expected %s, the processor %s", group_text(g, t, sizeof t),
                  want ? "there" : "none",
                  r != 0    ? "answered an error"
                  : present ? "holds it"
                            : "has none");
            return;
        }
        if (!want)
            return;
        npd_mc_member_t got[kMcMembersRead];
        uint32_t n = 0;
        // A member list that cannot be read is treated as empty, so every member expected in it is
        // reported by the second pass.
        if (Npd_Api_Mc_GetMemberFromMcGroup(&k, kMcMembersRead, &n, got) != 0)
            n = 0;
        g.there = true;
        // Bounds the count from the driver by the array, so the copy below stays inside got and
        // read.
        g.read_num = n < kMcMembersRead ? n : kMcMembersRead;
        g.expected = 0;
        for (uint32_t i = 0; i < g.read_num; ++i)
            g.read[i] = got[i].flowid;
    });
    x.members.each([&](uint64_t, const MemberX &m) {
        GroupX *g = x.groups.find(m.group);
        // Leaves out memberships that later writes undid: removed ones, those of a flow or group
        // that is gone, and those of an earlier creation. A member added in group generation 1 is
        // not expected once the group has been made again as generation 2.
        if (g == nullptr || !g->there || m.state != kPresent || m.group_gen != g->gen ||
            x.flows[m.flowid].state != kPresent || x.flows[m.flowid].gen != m.flow_gen)
            return;
        // Counted before the search, so a member that is missing is included in the number
        // expected.
        ++g->expected;
        for (uint32_t i = 0; i < g->read_num; ++i)
            if (g->read[i] == m.flowid)
                return;
        c.say("multicast group %s: expected member flow %u, the processor does not hold it",
              group_text(*g, t, sizeof t), m.flowid);
    });
    x.groups.each([&](uint64_t, const GroupX &g) {
        // Only a surplus is reported here, as each missing member already has its own message. Two
        // expected and three read gives one message with both numbers.
        if (g.there && g.read_num > g.expected)
            c.say("multicast group %s: expected %u members, the processor holds %u", group_text(g, t, sizeof t),
                  g.expected, g.read_num);
    });
}

} // namespace

extern "C" {

// Starts an empty record, first dropping one that is still open. On false there is no record:
// later writes are ignored and switch_npd_verify returns 0.
bool switch_npd_expect_begin(void) {
    switch_npd_expect_end();
    auto *x = static_cast<Expected *>(calloc(1, sizeof(Expected)));
    if (x == nullptr)
        return false;
    x->flows = static_cast<FlowX *>(calloc(kFlowNum, sizeof(FlowX)));
    if (x->flows == nullptr) {
        // s_x does not point to x yet, so switch_npd_expect_end could not release it.
        free(x);
        return false;
    }
    s_x = x;
    return true;
}

// May be called when nothing is open. The tables and the flow array must go before the structure
// that holds their pointers.
void switch_npd_expect_end(void) {
    if (s_x == nullptr)
        return;
    s_x->gems.clear();
    s_x->groups.clear();
    s_x->members.clear();
    free(s_x->flows);
    free(s_x);
    s_x = nullptr;
}

// Returns the number of differences and leaves the record in place, so switch_npd_expect_end is
// still needed. With no record open the result is 0 as well, which then means that nothing was
// compared.
uint32_t switch_npd_verify(switch_npd_difference_fn report, void *context) {
    Check c{report, context, 0};
    if (s_x == nullptr)
        return 0;
    // Counts as one difference, so that a check that could not be made does not come back as 0.
    if (s_x->failed) {
        c.say("the writes held could not all be kept (no memory): nothing was checked");
        return c.differences;
    }
    // Goes through all 16384 ids, not just those written, because after a fresh start a flow that
    // nobody created has to be reported too.
    for (uint32_t id = 0; id < kFlowNum; ++id)
        check_flow(c, id, s_x->flows[id]);
    check_gems(c);
    check_settings(c);
    check_groups(c);
    return c.differences;
}

} /* extern "C" */

// Takes in one held write. Outside the time between begin and end it does nothing.
void switch_npd_expect(const switch_npd_request &r) {
    if (s_x != nullptr)
        held(r);
}
