/*
 * Flow identifiers, flow-in-FID records and the one-time initialisation of
 * the service-provisioning tables and locks.
 *
 * The pool keeps, beside its 4-byte entries, a two-level bitmap of the ids
 * in use, so allocation finds the lowest free id in a few word operations
 * and the pool needs no writes at start-up.  Provisioning changes the pool
 * under g_switch_vlan_op_lock; the receive tasks and the show commands look
 * a flow's used bit and VEIP byte up without that lock, so every access to
 * an entry is a single atomic load or store and a received frame never
 * waits behind a provisioning call.  The flow-in-FID records are
 * reached through an index from VS VLAN to record and a bitmap of the
 * records in use; neither needs a walk over the 4096 records.
 */
#include <cstring>

#include "qmdrv_switch_log.h"
#include "switch_common.h"
#include "vro_services.h"

extern "C" {

/* ------------------------------------------------------------ tables */
bep_sem_t g_switch_vlan_op_lock;
bep_sem_t g_switch_vs_vlan_op_lock;
bep_sem_t g_switch_vlan_global_l2_smac_filter_enable_lock;

switch_flowid_entry s_flowid_resource[SWITCH_FLOWID_NUM];
/* Bit i: id i in use.  Summary bit w: word w of the used map is full. */
uint32_t s_flowid_used_map[SWITCH_FLOWID_NUM / 32u];
uint32_t s_flowid_full_map[SWITCH_FLOWID_NUM / 32u / 32u];

switch_fid_flow_info g_switch_fid_flow_info[SWITCH_FID_RECORD_NUM];
/* Record number + 1 of a VS VLAN's used record, 0 when it has none. */
uint16_t s_fid_vsvlan_index[SWITCH_VSVLAN_NUM];
uint32_t s_fid_used_map[SWITCH_FID_RECORD_NUM / 32u];
uint32_t s_fid_full_map[SWITCH_FID_RECORD_NUM / 32u / 32u];

switch_onu_transparent_table g_switch_onu_vlan_transparent[SWITCH_PON_PORT_NUM][SWITCH_ONU_NUM];
switch_onu_vlan_resource g_switch_onu_vlan_resource[SWITCH_PON_PORT_NUM][SWITCH_ONU_NUM];
switch_onu_tunnel_entry g_switch_onu_transparent_tunnelid[SWITCH_PON_PORT_NUM][SWITCH_ONU_NUM][SWITCH_TUNNEL_NUM];
uint8_t g_switch_pon_tunnel_owner[SWITCH_PON_PORT_NUM][SWITCH_PON_TUNNEL_NUM];
switch_onu_communicate_info g_switch_onu_communicate_info[SWITCH_PON_PORT_NUM][SWITCH_ONU_NUM];
switch_onu_communicate_tunnelid g_switch_onu_communicate_tunnelid[SWITCH_PON_PORT_NUM][SWITCH_ONU_NUM];
switch_port_resource g_switch_port_resource[SWITCH_PON_PORT_NUM];
switch_port_service_rate g_switch_port_service_rate[SWITCH_PON_PORT_NUM][SWITCH_PORT_SERVICE_NUM];
switch_pon_logic_port g_pon_logic_port[SWITCH_PON_PORT_NUM][SWITCH_PON_LOGIC_PORT_NUM];

/* ------------------------------------------------------------ bitmaps */
static_assert(SWITCH_FLOWID_SERVICE_NUM % 32u == 0, "service ids end on a word");

/* Lowest clear bit of a two-level map, searching words below word_limit; -1 when none. */
int32_t switch_vro_bitmap_first_clear(const uint32_t *map, const uint32_t *full, uint32_t word_limit) {
    const uint32_t summary_words = (word_limit + 31u) / 32u;
    for (uint32_t s = 0; s < summary_words; ++s) {
        uint32_t open = ~full[s];
        const uint32_t first_word = s * 32u;
        if (word_limit - first_word < 32u)
            open &= (1u << (word_limit - first_word)) - 1u;
        if (open == 0)
            continue;
        const uint32_t w = first_word + static_cast<uint32_t>(__builtin_ctz(open));
        return static_cast<int32_t>(w * 32u + static_cast<uint32_t>(__builtin_ctz(~map[w])));
    }
    return -1;
}

void switch_vro_bitmap_set(uint32_t *map, uint32_t *full, uint32_t bit) {
    const uint32_t w = bit / 32u;
    map[w] |= 1u << (bit % 32u);
    if (map[w] == 0xFFFFFFFFu)
        full[w / 32u] |= 1u << (w % 32u);
}

void switch_vro_bitmap_clear(uint32_t *map, uint32_t *full, uint32_t bit) {
    const uint32_t w = bit / 32u;
    map[w] &= ~(1u << (bit % 32u));
    full[w / 32u] &= ~(1u << (w % 32u));
}

/* Lowest set bit of a map of `words` words; -1 when none. */
int32_t switch_vro_bitmap_first_set(const uint32_t *map, uint32_t words) {
    for (uint32_t w = 0; w < words; ++w)
        if (map[w] != 0)
            return static_cast<int32_t>(w * 32u + static_cast<uint32_t>(__builtin_ctz(map[w])));
    return -1;
}

/* ---------------------------------------------------- flow identifiers */
static inline uint16_t flowid_word(uint32_t pos) {
    return __atomic_load_n(&s_flowid_resource[pos].word, __ATOMIC_RELAXED);
}
static inline void set_flowid_word(uint32_t pos, uint16_t word) {
    __atomic_store_n(&s_flowid_resource[pos].word, word, __ATOMIC_RELAXED);
}
static inline uint8_t flowid_veip(uint32_t pos) {
    return __atomic_load_n(&s_flowid_resource[pos].veip_index, __ATOMIC_RELAXED);
}
static inline void set_flowid_veip(uint32_t pos, uint8_t veip) {
    __atomic_store_n(&s_flowid_resource[pos].veip_index, veip, __ATOMIC_RELAXED);
}

uint32_t switch_vro_flowid_of(uint32_t pos) { return pos ^ (static_cast<uint32_t>(flowid_word(pos)) >> 1); }

int32_t qmdrv_vro_init_flowid(void) {
    /* Only entries in use differ from "unused, own position". */
    for (uint32_t w = 0; w < SWITCH_FLOWID_NUM / 32u; ++w) {
        uint32_t bits = s_flowid_used_map[w];
        while (bits != 0) {
            const uint32_t pos = w * 32u + static_cast<uint32_t>(__builtin_ctz(bits));
            bits &= bits - 1u;
            set_flowid_word(pos, 0);
        }
        if (s_flowid_used_map[w] != 0)
            s_flowid_used_map[w] = 0;
    }
    for (auto &f : s_flowid_full_map)
        if (f != 0)
            f = 0;
    return SWITCH_OK;
}

int32_t switch_vro_alloc_flowid(uint16_t *flowid) {
    if (flowid == nullptr)
        return SWITCH_E_PARAM;
    const int32_t pos =
        switch_vro_bitmap_first_clear(s_flowid_used_map, s_flowid_full_map, SWITCH_FLOWID_SERVICE_NUM / 32u);
    if (pos < 0) {
        SWITCH_LOG_AT(SWITCH_LOG_ERROR, "[%s %d] no free flow id\n");
        return SWITCH_E_FULL;
    }
    const uint32_t p = static_cast<uint32_t>(pos);
    set_flowid_word(p, static_cast<uint16_t>(flowid_word(p) | 1u));
    switch_vro_bitmap_set(s_flowid_used_map, s_flowid_full_map, p);
    *flowid = static_cast<uint16_t>(switch_vro_flowid_of(p));
    return SWITCH_OK;
}

int32_t switch_vro_free_flowid(uint16_t flowid) {
    /* Every entry stands for its own position, so the id is its position. */
    const uint32_t pos = flowid;
    if (pos >= SWITCH_FLOWID_POOL_NUM || switch_vro_flowid_of(pos) != flowid)
        return SWITCH_OK;
    const uint16_t word = flowid_word(pos);
    if (word & 1u) {
        set_flowid_word(pos, static_cast<uint16_t>(word & ~1u));
        switch_vro_bitmap_clear(s_flowid_used_map, s_flowid_full_map, pos);
    }
    if (flowid_veip(pos) != 0)
        set_flowid_veip(pos, 0);
    if (s_flowid_resource[pos].flags != 0) /* provisioning's own, under its lock */
        s_flowid_resource[pos].flags = 0;
    return SWITCH_OK;
}

void switch_vro_set_flowid_incomplete(uint32_t flowid, uint32_t incomplete) {
    if (!switch_vro_flowid_is_used(flowid))
        return;
    uint8_t &flags = s_flowid_resource[flowid].flags;
    flags = static_cast<uint8_t>(incomplete ? (flags | SWITCH_FLOWID_INCOMPLETE) : (flags & ~SWITCH_FLOWID_INCOMPLETE));
}

int32_t switch_vro_flowid_incomplete(uint32_t flowid) {
    if (!switch_vro_flowid_is_used(flowid))
        return 0;
    return (s_flowid_resource[flowid].flags & SWITCH_FLOWID_INCOMPLETE) ? 1 : 0;
}

int32_t switch_vro_flowid_is_used(uint32_t flowid) {
    if (flowid >= SWITCH_FLOWID_NUM)
        return 0;
    return (flowid_word(flowid) & 1u) ? 1 : 0;
}

int32_t switch_vro_set_flowid_veip_index(uint32_t flowid, uint8_t veip_index) {
    if (flowid >= SWITCH_FLOWID_POOL_NUM)
        return SWITCH_E_PARAM;
    set_flowid_veip(flowid, veip_index);
    return SWITCH_OK;
}

int32_t switch_vro_get_flowid_veip_index(uint32_t flowid, uint8_t *veip_index) {
    if (flowid >= SWITCH_FLOWID_POOL_NUM || veip_index == nullptr)
        return SWITCH_E_PARAM;
    *veip_index = flowid_veip(flowid);
    return SWITCH_OK;
}

/* ---------------------------------------------------- flow-in-FID records */

/*
 * The used record of a VS VLAN.  An index entry that no longer matches its
 * record (the table was cleared under it) is dropped.
 */
switch_fid_flow_info *switch_vro_fid_lookup(uint16_t vs_vlanid) {
    if (vs_vlanid >= SWITCH_VSVLAN_NUM)
        return nullptr;
    const uint32_t slot = s_fid_vsvlan_index[vs_vlanid];
    if (slot == 0)
        return nullptr;
    switch_fid_flow_info *rec = &g_switch_fid_flow_info[slot - 1u];
    if (rec->used && rec->vs_vlanid == vs_vlanid)
        return rec;
    s_fid_vsvlan_index[vs_vlanid] = 0;
    if (!rec->used)
        switch_vro_bitmap_clear(s_fid_used_map, s_fid_full_map, slot - 1u);
    return nullptr;
}

/* Lowest unused record, or -1 when all are in use. */
int32_t switch_vro_fid_first_free(void) {
    /* A cleared table shows first in its lowest used record: bring the map back in line. */
    const int32_t lowest = switch_vro_bitmap_first_set(s_fid_used_map, SWITCH_FID_RECORD_NUM / 32u);
    if (lowest >= 0 && !g_switch_fid_flow_info[lowest].used) {
        for (uint32_t r = static_cast<uint32_t>(lowest); r < SWITCH_FID_RECORD_NUM; ++r)
            if ((s_fid_used_map[r / 32u] >> (r % 32u)) & 1u)
                if (!g_switch_fid_flow_info[r].used)
                    switch_vro_bitmap_clear(s_fid_used_map, s_fid_full_map, r);
    }
    return switch_vro_bitmap_first_clear(s_fid_used_map, s_fid_full_map, SWITCH_FID_RECORD_NUM / 32u);
}

const switch_fid_flow_info *switch_vro_find_flow_in_fid(uint16_t vs_vlanid) { return switch_vro_fid_lookup(vs_vlanid); }

void switch_vro_clear_flow_in_fid(void) {
    switch_zero_table(g_switch_fid_flow_info, sizeof(g_switch_fid_flow_info));
    switch_zero_table(s_fid_vsvlan_index, sizeof(s_fid_vsvlan_index));
    std::memset(s_fid_used_map, 0, sizeof(s_fid_used_map));
    std::memset(s_fid_full_map, 0, sizeof(s_fid_full_map));
}

int32_t switch_vro_record_flow_in_fid(uint16_t vs_vlanid, uint16_t flowid) {
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "%s:%d, vs_vlanid=%d,flowid =%d\r\n", vs_vlanid, flowid);
    if (vs_vlanid >= SWITCH_VSVLAN_NUM) {
        SWITCH_LOG_AT(SWITCH_LOG_ERROR, "[%s %d] vs_vlanid=%d out of range\n", vs_vlanid);
        return SWITCH_OK;
    }
    switch_fid_flow_info *rec = switch_vro_fid_lookup(vs_vlanid);
    if (rec != nullptr) {
        SWITCH_SAY(SWITCH_DEBUG_VLAN, "%s:%d, vs_vlan_count =%d\r\n", rec->vs_vlan_count);
        if (rec->vs_vlan_count >= SWITCH_FID_FLOW_MAX) {
            SWITCH_LOG_AT(SWITCH_LOG_ERROR, "[%s %d] vs_vlan_count more than max num!,vs_vlan_count=%d\n",
                          rec->vs_vlan_count);
            return SWITCH_OK;
        }
        rec->flowid[rec->vs_vlan_count] = flowid;
        rec->vs_vlan_count = static_cast<uint16_t>(rec->vs_vlan_count + 1u);
        SWITCH_SAY(SWITCH_DEBUG_VLAN, "%s:%d, fid_exsit_flag =%d\r\n", 1);
        return SWITCH_OK;
    }

    const int32_t r = switch_vro_fid_first_free();
    if (r < 0) {
        SWITCH_LOG_AT(SWITCH_LOG_ERROR, "[%s %d] no free flow record, vs_vlanid=%d flowid=%d not recorded\n", vs_vlanid,
                      flowid);
        return SWITCH_OK;
    }
    rec = &g_switch_fid_flow_info[r];
    rec->vs_vlan_count = 0;
    rec->flowid[0] = flowid;
    rec->vs_vlan_count = 1;
    rec->used = 1;
    rec->vs_vlanid = vs_vlanid;
    s_fid_vsvlan_index[vs_vlanid] = static_cast<uint16_t>(r + 1);
    switch_vro_bitmap_set(s_fid_used_map, s_fid_full_map, static_cast<uint32_t>(r));
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "%s:%d, flowid =%d\r\n", rec->flowid[0]);
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "%s:%d, vs_vlan_count =%d\r\n", rec->vs_vlan_count);
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "%s:%d, used =%d\r\n", rec->used);
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "%s:%d, vs_vlanid =%d\r\n", rec->vs_vlanid);
    return SWITCH_OK;
}

int32_t switch_vro_delete_flow_in_fid(uint16_t vs_vlanid, uint16_t flowid) {
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "%s:%d, vs_vlanid =%d,flowid=%d\r\n", vs_vlanid, flowid);
    switch_fid_flow_info *rec = switch_vro_fid_lookup(vs_vlanid);
    if (rec == nullptr)
        return SWITCH_OK;
    uint32_t count = rec->vs_vlan_count;
    if (count > SWITCH_FID_FLOW_MAX)
        count = SWITCH_FID_FLOW_MAX;
    uint32_t pos = 0;
    while (pos < count && rec->flowid[pos] != flowid)
        ++pos;
    if (pos == count)
        return SWITCH_OK;
    std::memmove(&rec->flowid[pos], &rec->flowid[pos + 1u], (count - pos - 1u) * sizeof(rec->flowid[0]));
    rec->vs_vlan_count = static_cast<uint16_t>(count - 1u);
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "%s:%d, count = %d\r\n", rec->vs_vlan_count);
    if (rec->vs_vlan_count == 0) {
        const uint32_t r = static_cast<uint32_t>(rec - g_switch_fid_flow_info);
        rec->used = 0;
        s_fid_vsvlan_index[vs_vlanid] = 0;
        switch_vro_bitmap_clear(s_fid_used_map, s_fid_full_map, r);
    }
    return SWITCH_OK;
}

/* ------------------------------------------------------ initialisation */
int32_t switch_vro_vlan_service_init(void) {
    switch_zero_table(g_switch_onu_vlan_resource, sizeof(g_switch_onu_vlan_resource));
    switch_zero_table(g_switch_port_resource, sizeof(g_switch_port_resource));
    switch_zero_table(g_switch_port_service_rate, sizeof(g_switch_port_service_rate));
    switch_zero_table(g_switch_onu_vlan_transparent, sizeof(g_switch_onu_vlan_transparent));
    switch_zero_table(g_switch_onu_transparent_tunnelid, sizeof(g_switch_onu_transparent_tunnelid));
    switch_zero_table(g_switch_pon_tunnel_owner, sizeof(g_switch_pon_tunnel_owner));
    switch_zero_table(g_switch_onu_communicate_info, sizeof(g_switch_onu_communicate_info));
    switch_zero_table(g_switch_onu_communicate_tunnelid, sizeof(g_switch_onu_communicate_tunnelid));
    switch_zero_table(g_switch_vs_vlan_flow, sizeof(g_switch_vs_vlan_flow));
    switch_zero_table(g_pon_logic_port, sizeof(g_pon_logic_port));

    (void)qmdrv_vro_init_flowid();

    /* The locks live as long as the process: a second initialisation keeps them. */
    if (g_switch_vlan_op_lock == nullptr) {
        g_switch_vlan_op_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
        if (g_switch_vlan_op_lock == nullptr) {
            switch_console("semMCreate g_switch_vlan_op_lock failed!\r");
            return SWITCH_E_FAIL;
        }
    }
    if (g_switch_vs_vlan_op_lock == nullptr) {
        g_switch_vs_vlan_op_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
        if (g_switch_vs_vlan_op_lock == nullptr) {
            switch_console("semMCreate g_switch_vs_vlan_op_lock failed!\r");
            return SWITCH_E_FAIL;
        }
    }
    if (g_switch_vlan_global_l2_smac_filter_enable_lock == nullptr) {
        g_switch_vlan_global_l2_smac_filter_enable_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
        if (g_switch_vlan_global_l2_smac_filter_enable_lock == nullptr) {
            switch_console("semMCreate g_switch_vlan_global_l2_smac_filter_enable_lock failed!\r");
            return SWITCH_E_FAIL;
        }
    }
    return SWITCH_OK;
}

} /* extern "C" */
