/*
 * CPU software FDB: where each management peer's MAC address was last seen
 * (physical port, flow, GEM port), keyed by (VLAN, MAC).  Entries are handed
 * out in index order and never freed; once every entry has been handed out,
 * new keys replace entries round-robin from entry 0.  A hash index beside
 * the table finds a key without walking it.  The table and its index are
 * guarded by g_switch_cpu_fdb_lock, taken inside the receive or transmit
 * lock.
 *
 * Also here: the two management modes of the API and the virtual Ethernet
 * name query.
 */
#include <string.h>

#include "npd_api.h"
#include "qmdrv_switch_impl.h"
#include "switch_common.h"
#include "vro_acl.h"
#include "vro_cpu.h"

extern "C" {

switch_cpu_mac_entry g_vro_cpu_mac_group[SWITCH_CPU_FDB_NUM];
uint16_t g_vro_cpu_mac_index = 0;
bep_sem_t g_switch_cpu_fdb_lock = nullptr;
switch_manage_mode_t g_manage_mode;

/* Hash index: chain heads per bucket and the next link per entry, both as
 * entry index + 1 (0 ends a chain), so a zero table is an empty index. */
uint16_t s_cpu_fdb_bucket[SWITCH_CPU_FDB_NUM];
uint16_t s_cpu_fdb_next[SWITCH_CPU_FDB_NUM];
/* Entry the next new key replaces once every entry has been handed out. */
uint16_t s_cpu_fdb_replace = 0;

static_assert(sizeof(switch_cpu_mac_entry) == 16, "software FDB entry is 16 bytes");
static_assert((SWITCH_CPU_FDB_NUM & (SWITCH_CPU_FDB_NUM - 1)) == 0, "bucket count is a power of two");

static inline uint32_t switch_cpu_fdb_hash(uint16_t vlan, const uint8_t *mac) {
    uint32_t h = 2166136261u ^ vlan;
    for (int i = 0; i < 6; ++i)
        h = (h ^ mac[i]) * 16777619u;
    h ^= h >> 13;
    return h & (SWITCH_CPU_FDB_NUM - 1);
}

/* Index of the used entry holding the key, or -1.  Lock held. */
static int32_t switch_cpu_fdb_find(uint16_t vlan, const uint8_t *mac) {
    for (uint16_t link = s_cpu_fdb_bucket[switch_cpu_fdb_hash(vlan, mac)]; link != 0; link = s_cpu_fdb_next[link - 1]) {
        const uint32_t i = link - 1u;
        const switch_cpu_mac_entry &e = g_vro_cpu_mac_group[i];
        if (i < g_vro_cpu_mac_index && e.used == 1 && e.vlan == vlan && memcmp(e.mac, mac, 6) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

static void switch_cpu_fdb_link(uint32_t i) {
    const switch_cpu_mac_entry &e = g_vro_cpu_mac_group[i];
    uint16_t &head = s_cpu_fdb_bucket[switch_cpu_fdb_hash(e.vlan, e.mac)];
    s_cpu_fdb_next[i] = head;
    head = static_cast<uint16_t>(i + 1);
}

static void switch_cpu_fdb_unlink(uint32_t i) {
    const switch_cpu_mac_entry &e = g_vro_cpu_mac_group[i];
    uint16_t *link = &s_cpu_fdb_bucket[switch_cpu_fdb_hash(e.vlan, e.mac)];
    while (*link != 0) {
        if (*link == i + 1) {
            *link = s_cpu_fdb_next[i];
            s_cpu_fdb_next[i] = 0;
            return;
        }
        link = &s_cpu_fdb_next[*link - 1];
    }
}

void switch_cpu_fdb_clear(void) {
    SwitchLockGuard guard(g_switch_cpu_fdb_lock);
    switch_zero_table(g_vro_cpu_mac_group, sizeof(g_vro_cpu_mac_group));
    switch_zero_table(s_cpu_fdb_bucket, sizeof(s_cpu_fdb_bucket));
    switch_zero_table(s_cpu_fdb_next, sizeof(s_cpu_fdb_next));
    g_vro_cpu_mac_index = 0;
    s_cpu_fdb_replace = 0;
}

int32_t switch_cpu_get_fdb_entry(uint16_t vlan, const uint8_t *mac, uint16_t *index) {
    if (mac == nullptr || index == nullptr)
        return SWITCH_E_FAIL;
    SwitchLockGuard guard(g_switch_cpu_fdb_lock);
    int32_t i = switch_cpu_fdb_find(vlan, mac);
    if (i < 0)
        return SWITCH_E_NOT_FOUND;
    *index = static_cast<uint16_t>(i);
    return SWITCH_OK;
}

int32_t switch_cpu_get_fdb_alloc_inex(uint16_t *index) {
    if (index == nullptr)
        return SWITCH_E_FAIL;
    SwitchLockGuard guard(g_switch_cpu_fdb_lock);
    *index = g_vro_cpu_mac_index;
    if (g_vro_cpu_mac_index < SWITCH_CPU_FDB_NUM)
        ++g_vro_cpu_mac_index;
    return SWITCH_OK;
}

int32_t switch_cpu_create_sw_fdb_entry(uint16_t vlan, const uint8_t *mac, uint16_t port, uint16_t flowid,
                                       uint16_t gem_port) {
    if (mac == nullptr)
        return SWITCH_E_FAIL;
    SwitchLockGuard guard(g_switch_cpu_fdb_lock);
    int32_t found = switch_cpu_fdb_find(vlan, mac);
    if (found >= 0) {
        switch_cpu_mac_entry &e = g_vro_cpu_mac_group[found];
        e.port = port;
        e.flowid = flowid;
        e.gem_port = gem_port;
        e.used = 1;
        return SWITCH_OK;
    }
    uint32_t i;
    if (g_vro_cpu_mac_index < SWITCH_CPU_FDB_NUM - 1) {
        i = g_vro_cpu_mac_index++;
    } else {
        /* The key handed index 8191 takes entry 0; later keys the entries after it. */
        i = s_cpu_fdb_replace;
        s_cpu_fdb_replace = static_cast<uint16_t>((s_cpu_fdb_replace + 1) % SWITCH_CPU_FDB_NUM);
        g_vro_cpu_mac_index = SWITCH_CPU_FDB_NUM;
        if (g_vro_cpu_mac_group[i].used)
            switch_cpu_fdb_unlink(i);
    }
    switch_cpu_mac_entry &e = g_vro_cpu_mac_group[i];
    e.used = 1;
    memcpy(e.mac, mac, 6);
    e.rsv = 0;
    e.vlan = vlan;
    e.port = port;
    e.flowid = flowid;
    e.gem_port = gem_port;
    switch_cpu_fdb_link(i);
    return SWITCH_OK;
}

int32_t switch_cpu_search_sw_fdb_entry(uint16_t vlan, const uint8_t *mac, uint16_t *port, uint16_t *flowid,
                                       uint16_t *gem_port) {
    if (mac == nullptr || port == nullptr || flowid == nullptr || gem_port == nullptr)
        return SWITCH_E_FAIL;
    SwitchLockGuard guard(g_switch_cpu_fdb_lock);
    int32_t i = switch_cpu_fdb_find(vlan, mac);
    if (i < 0)
        return SWITCH_E_NOT_FOUND;
    const switch_cpu_mac_entry &e = g_vro_cpu_mac_group[i];
    *port = e.port;
    *flowid = e.flowid;
    *gem_port = e.gem_port;
    return SWITCH_OK;
}

int32_t switch_search_sw_fdb_entry_bysdk(uint16_t vsvlan, const uint8_t *mac, uint16_t *port, uint16_t *flowid) {
    if (mac == nullptr || port == nullptr || flowid == nullptr)
        return SWITCH_E_FAIL;
    uint8_t addr[6];
    memcpy(addr, mac, sizeof(addr));
    npd_mac_lookup_t result;
    memset(&result, 0, sizeof(result));
    uint32_t out = 0;
    if (Npd_Api_Mac_GetFlowIDByVlanMac(vsvlan, addr, &result, &out) != 0)
        return SWITCH_E_FAIL;
    *port = static_cast<uint16_t>(result.port & 0xFFFFu);
    *flowid = static_cast<uint16_t>(result.flowid & 0xFFFFu);
    return SWITCH_OK;
}

int32_t switch_vro40735_show_cpu_soft_fdb(void) {
    switch_console("\n mac  vid  used    flowid    gemport_id   port \r\n");
    uint32_t count;
    {
        SwitchLockGuard guard(g_switch_cpu_fdb_lock);
        count = g_vro_cpu_mac_index;
    }
    for (uint32_t i = 0; i < count && i < SWITCH_CPU_FDB_NUM; ++i) {
        switch_cpu_mac_entry e;
        {
            SwitchLockGuard guard(g_switch_cpu_fdb_lock);
            e = g_vro_cpu_mac_group[i];
        }
        if (!e.used)
            continue;
        switch_console("\n %02x%02x.%02x%02x.%02x%02x. ", e.mac[0], e.mac[1], e.mac[2], e.mac[3], e.mac[4], e.mac[5]);
        switch_console("%d, %d, %d, %d %d\r\n", e.vlan, e.used, e.flowid, e.gem_port, e.port);
    }
    return SWITCH_OK;
}

/* ------------------------------------------------------------ management modes */

int32_t switch_vro40735_set_voice_manage_mode(uint32_t, switch_manage_mode_t *mode) {
    if (mode == nullptr) {
        switch_console("Null pointer:manage_mode!");
        return SWITCH_E_PARAM;
    }
    if (mode->mode != 0 && mode->mode != 1) {
        switch_console("error voice manage mode %lu\r\n", static_cast<unsigned long>(mode->mode));
        return SWITCH_E_PARAM;
    }
    if (mode->mode == g_manage_mode.mode) {
        switch_console("Voice manage mode %lu do not change,return.\r\n", static_cast<unsigned long>(mode->mode));
        return SWITCH_OK;
    }
    /* A mode whose trap rules the processor refused is not taken: the
     * previous record stays, so that the same call again installs them. */
    const switch_manage_mode_t previous = g_manage_mode;
    g_manage_mode = *mode;
    if (mode->mode != 1)
        return SWITCH_OK;
    const int32_t rv = switch_vro_set_acl_for_4087(0, 1);
    if (rv != SWITCH_OK)
        g_manage_mode = previous;
    return rv;
}

int32_t switch_vro40735_set_manage_vlan_mode(uint32_t, uint32_t mode) {
    int32_t rc = SWITCH_OK;
    if (mode == 1)
        rc = switch_vro_set_acl_for_4089(0, 1);
    else if (mode == 0)
        rc = switch_vro_set_acl_for_4089(0, 0);
    if (rc < 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d], vro_set_manage_vlan_mode failed!\r\n");
    return SWITCH_OK;
}

int32_t switch_vro40735_get_virtual_eth_name(uint32_t, uint8_t, char *name) {
    if (name == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d]Input parameter eth_name is NULL.\r\n");
    return SWITCH_OK;
}

} /* extern "C" */
