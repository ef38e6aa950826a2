/*
 * MAC table: aging time, learning limits and modes, the MAC-table start-up,
 * the listings of the processor's MAC table and the deletion of the
 * dynamic entries of an ONU's or a PON port's flows.
 *
 * The processor learns and ages the table itself; the library keeps no copy
 * of it.  The listings read it page by page (at most 40 entries into one
 * stack buffer) and yield one tick whenever a walk has run for more than
 * 99 ms, so that long listings do not starve other tasks.
 */
#include <string.h>
#include <time.h>

#include "npd_api.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "switch_host_calls.h"
#include "vro_cpu.h"
#include "vro_fdb.h"
#include "vro_services.h"

extern "C" {

// Sets how the processor learns and ages MAC addresses, lists its table and deletes the dynamic
// entries of chosen flows. The listings share fdb_walk, which reads pages and passes each entry to
// a filter that resolves the entry's flow to a GEM port and logical port where needed. The ONU
// learning limit and the deletions go the other way: they collect flow ids from the provisioning
// tables, so they hold g_switch_vlan_op_lock while walking them. This lock is null until
// switch_vro40735_fdb_init creates it, and where both are needed it is taken second.
bep_sem_t g_switch_mac_op_lock = nullptr;

} // extern "C"

namespace {

constexpr uint32_t kVlanMask = 0xFFFu;

// A negative or too large limit means the largest one allowed, so -1 serves as no particular
// limit; 0 is kept as 0.
int32_t clamp_learn_limit(int32_t limit) {
    return (limit < 0 || limit > SWITCH_MAC_LEARN_LIMIT_MAX) ? SWITCH_MAC_LEARN_LIMIT_MAX : limit;
}

/* Milliseconds of the monotonic clock, 32 bits. */
uint32_t monotonic_ms() {
    // The value wraps after about 49.7 days. Callers must only subtract two readings as unsigned
    // numbers, which gives the right interval across a wrap too.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(ts.tv_sec) * 1000u + static_cast<uint32_t>(ts.tv_nsec / 1000000);
}

/* The transparent table of an ONU (port 1-16, ONU id 1-128, both checked). */
switch_onu_transparent_table &onu_table(uint32_t port_no, uint16_t sw_onu) {
    // Both numbers count from 1, so port 1 and ONU 1 lead to [0][0], and a 0 would index far
    // outside the table. The reference points into the live table, so the caller needs
    // g_switch_vlan_op_lock for as long as it uses it.
    return g_switch_onu_vlan_transparent[port_no - 1u][sw_onu - 1u];
}

// Ids at or above SWITCH_FLOWID_NUM mean that a record holds no usable flow; callers test this
// before giving an id to the driver.
bool is_flow(uint32_t flowid) { return flowid < SWITCH_FLOWID_NUM; }

uint32_t del_dynamic_by_flow(uint32_t flowid) {
    npd_flow_key_t key{};
    key.rsv = 0;
    key.flowid = flowid;
    return Npd_Api_Mac_DelDynamicMacByFlowID(&key);
}

/* ----------------------------------------------------------- table walk */

enum class Walk { Unicast, All, ByMac, ByVlan, Multicast };

struct FdbQuery {
    uint16_t port_no;
    uint8_t mac[6];
    uint16_t vid; /* by VLAN */
};

/* Where an entry's flow leads: its GEM port and logical port.  An entry
 * learnt on an uplink has no flow: only its port (gem.phy_port) is known. */
struct FlowPlace {
    npd_flow_info_t info;
    npd_gemport_result_t gem;
    uint16_t logical;
    bool uplink;
};

// The two failures are kept apart because the per-port listings treat them differently: an entry
// without a GEM mapping is passed over, while a port that cannot be mapped ends the walk. The
// search by MAC passes over both.
enum class Resolve { Ok, NoGem, NoPort };

Resolve resolve_flow(uint32_t flowid, FlowPlace *place) {
    memset(&place->info, 0, sizeof place->info);
    uint32_t ret = Npd_Api_Flow_GetFlowInfo(flowid, &place->info);
    if (ret != 0) {
        /* The flow is gone (its entries age out): it has no tunnel to ask about. */
        SWITCH_SAY(SWITCH_DEBUG_PARAM, "%s, %d, Ret = %d\r\n", static_cast<int>(ret));
        return Resolve::NoGem;
    }
    npd_gemport_query_t query{};
    query.port = place->info.port;
    query.sub_port = place->info.sub_port;
    memset(&place->gem, 0, sizeof place->gem);
    ret = Npd_Api_Port_GetGemportMapping(0, &query, &place->gem);
    if (ret != 0) {
        SWITCH_SAY_LIMITED("[%s %d] Npd_Api_Port_GetGemportMapping is error!\n");
        return Resolve::NoGem;
    }
    place->logical = 0;
    const int32_t rv =
        switch_vro40735_physicalport_to_logicport(static_cast<uint16_t>(place->gem.phy_port), &place->logical);
    if (rv != SWITCH_OK)
        SWITCH_REFUSE(Resolve::NoPort, SWITCH_ALWAYS, "%s, %d, Ret = %d\r\n", rv);
    return Resolve::Ok;
}

// The processor packs the volt into bits 12 to 15 above the VLAN: 0x2064 is volt 2, VLAN 100.
uint16_t entry_vid(const npd_mac_entry_t &e) { return static_cast<uint16_t>(e.vlan & kVlanMask); }
uint32_t entry_volt(const npd_mac_entry_t &e) { return (e.vlan >> 12) & 0xFu; }

/*
 * Where a table entry was learnt.  An entry with a flow is resolved through
 * it; one without a flow was learnt on an uplink, whose port the table keeps
 * with the address.  A multicast-kind entry without a flow has no place.
 */
Resolve resolve_entry(const npd_mac_entry_t &e, FlowPlace *place) {
    if (is_flow(e.flowid))
        return resolve_flow(e.flowid, place);
    memset(place, 0, sizeof *place);
    if (e.type == NPD_MAC_TYPE_MC)
        return Resolve::NoGem;
    npd_mac_lookup_t found{};
    uint32_t kind = 0;
    if (Npd_Api_Mac_GetFlowIDByVlanMac(e.vlan & 0xFFFFu, e.mac, &found, &kind) != 0 ||
        !switch_pkt_is_from_nni(found.port))
        return Resolve::NoGem;
    place->uplink = true;
    place->gem.phy_port = found.port;
    const int32_t rv = switch_vro40735_physicalport_to_logicport(static_cast<uint16_t>(found.port), &place->logical);
    if (rv != SWITCH_OK) {
        SWITCH_REFUSE(Resolve::NoPort, SWITCH_ALWAYS, "%s, %d, Ret = %d\r\n", rv);
    }
    return Resolve::Ok;
}

/* The VLAN the entry's traffic carries outside the card: its own for an
 * uplink entry, else its flow's (0 for an untagged flow). */
uint16_t entry_o_svlan(const npd_mac_entry_t &e, const FlowPlace &p) {
    if (p.uplink)
        return entry_vid(e);
    return p.info.untag == NPD_UNTAG_UNTAGGED ? 0 : static_cast<uint16_t>(p.info.para1);
}

void fill_full(switch_fdb_entry_t *out, const npd_mac_entry_t &e, const FlowPlace &p) {
    out->vid = entry_vid(e);
    memcpy(out->mac, e.mac, sizeof out->mac);
    out->port_no = p.logical;
    out->flowid = static_cast<uint16_t>(e.flowid);
    out->flag = static_cast<uint8_t>(e.flag);
    out->tunnel_id = p.gem.gem_port;
    out->o_cvlan = 0xFFFF;
    out->o_svlan = entry_o_svlan(e, p);
}

/*
 * Per-port listings: the entry's flow must lead to the queried logical port
 * and the entry be of the queried volt.  A missing or failing port hook ends
 * the walk with -1.  Returns 1 when the entry was examined (its GEM mapping
 * answered), 0 when not, -1 to end the walk.
 */
int32_t walk_port_entry(Walk kind, uint32_t volt, const FdbQuery &q, const npd_mac_entry_t &e, uint32_t *count,
                        switch_fdb_entry_t *entries) {
    FlowPlace place{};
    const Resolve r = resolve_entry(e, &place);
    if (r == Resolve::NoGem)
        return 0;
    if (r == Resolve::NoPort)
        return -1;
    SWITCH_SAY(SWITCH_DEBUG_PARAM, "%s, %d, query->port_no = %d, logic_port = %d \n", q.port_no, place.logical);
    if (place.logical != q.port_no || entry_volt(e) != (volt & 0xFFu))
        return 1;
    if (kind == Walk::Unicast && e.type == NPD_MAC_TYPE_MC)
        return 1;
    if (kind == Walk::Unicast)
        SWITCH_SAY_PLAIN(SWITCH_DEBUG_PARAM, "MAC:%02x%02x.%02x%02x.%02x%02x, Gem:%d, VLAN:%d, FlowID:%d\r\n", e.mac[0],
                         e.mac[1], e.mac[2], e.mac[3], e.mac[4], e.mac[5], place.gem.gem_port, entry_vid(e), e.flowid);
    else
        SWITCH_SAY_PLAIN(SWITCH_DEBUG_PARAM, "MAC:%02x%02x.%02x%02x.%02x%02x, VLAN:%d, FlowID:%d\r\n", e.mac[0],
                         e.mac[1], e.mac[2], e.mac[3], e.mac[4], e.mac[5], entry_vid(e), e.flowid);
    SWITCH_SAY(SWITCH_DEBUG_PARAM, "%s, %d, enMacType = %d\r\n", e.type);
    fill_full(&entries[*count], e, place);
    ++*count;
    return 1;
}

/* The searches: by MAC any volt and port, by VLAN the VLAN of one volt. */
bool search_matches(Walk kind, uint32_t volt, const FdbQuery &q, const npd_mac_entry_t &e) {
    if (kind == Walk::ByMac)
        return memcmp(e.mac, q.mac, 6) == 0;
    return entry_vid(e) == q.vid && entry_volt(e) == (volt & 0xFFu);
}

/* By MAC: any volt, any port.  A multicast-kind entry of flag 1 has no flow
 * to resolve and no single port: its port is written as 0.  By VLAN: the
 * same, with every field of a resolved entry written. */
void walk_search_entry(Walk kind, uint32_t volt, const FdbQuery &q, const npd_mac_entry_t &e, uint32_t *count,
                       switch_fdb_entry_t *entries) {
    switch_fdb_entry_t *out = &entries[*count];
    if (kind == Walk::ByVlan && !search_matches(kind, volt, q, e))
        return;
    if (e.type == NPD_MAC_TYPE_MC && e.flag == 1u) {
        if (!search_matches(kind, volt, q, e))
            return;
        out->vid = entry_vid(e);
        memcpy(out->mac, e.mac, sizeof out->mac);
        out->port_no = 0;
        out->tunnel_id = 0;
        out->o_cvlan = 0xFFFF;
        out->o_svlan = out->vid;
        ++*count;
        return;
    }
    FlowPlace place{};
    if (resolve_entry(e, &place) != Resolve::Ok)
        return;
    if (!search_matches(kind, volt, q, e))
        return;
    SWITCH_SAY_PLAIN(SWITCH_DEBUG_PARAM, "MAC:%02x%02x.%02x%02x.%02x%02x, VLAN:%d, FlowID:%d PortId:%d\r\n", e.mac[0],
                     e.mac[1], e.mac[2], e.mac[3], e.mac[4], e.mac[5], entry_vid(e), e.flowid, place.logical);
    if (kind == Walk::ByVlan) {
        fill_full(out, e, place);
        ++*count;
        return;
    }
    out->vid = entry_vid(e);
    memcpy(out->mac, e.mac, sizeof out->mac);
    out->port_no = place.logical;
    out->tunnel_id = place.gem.gem_port;
    out->o_cvlan = 0xFFFF;
    out->o_svlan = entry_o_svlan(e, place);
    ++*count;
}

/* Multicast addresses (01:00:5E) of the volt: VLAN and address only. */
void walk_mc_entry(uint32_t volt, const npd_mac_entry_t &e, uint32_t *count, switch_mc_entry_t *entries) {
    if (e.mac[0] != 0x01 || e.mac[1] != 0x00 || e.mac[2] != 0x5E || entry_volt(e) != (volt & 0xFFu))
        return;
    SWITCH_SAY_PLAIN(SWITCH_DEBUG_PARAM, "MAC:%02x%02x.%02x%02x.%02x%02x, VLAN:%d, FlowID:%d\r\n", e.mac[0], e.mac[1],
                     e.mac[2], e.mac[3], e.mac[4], e.mac[5], entry_vid(e), e.flowid);
    entries[*count].vid = entry_vid(e);
    memcpy(entries[*count].mac, e.mac, sizeof entries[*count].mac);
    ++*count;
}

/*
 * The walk common to the listings.  entries holds max_size records (FDB
 * entry records, or multicast records for Walk::Multicast); *count is the
 * number written so far.
 */
int32_t fdb_walk(Walk kind, uint32_t volt, const FdbQuery &q, uint32_t max_size, uint32_t *count, void *entries) {
    if (entries == nullptr || count == nullptr)
        return SWITCH_E_PARAM;
    SWITCH_SAY_PLAIN(SWITCH_DEBUG_PARAM, kind == Walk::ByMac ? "----------begin_get_fdb_entry------\r"
                                                             : "----------begin_get_fdb_entry------");
    npd_mac_page_hdr_t header{};
    npd_mac_entry_t page[SWITCH_FDB_PAGE_MAX];
    uint32_t start = 0;
    uint32_t examined = 0;
    bool done = false;
    uint32_t last_pause = monotonic_ms();
    while (!done) {
        if (monotonic_ms() - last_pause > SWITCH_FDB_PAUSE_MS) {
            bep_taskDelayEx(1);
            last_pause = monotonic_ms();
        }
        uint32_t length = SWITCH_FDB_PAGE_MAX;
        if (kind != Walk::ByMac && kind != Walk::ByVlan) {
            const uint32_t left = max_size > examined ? max_size - examined : 0;
            length = left < SWITCH_FDB_PAGE_MAX ? left : SWITCH_FDB_PAGE_MAX;
            if (length == 0)
                return SWITCH_OK; /* as many entries examined as the caller has room for */
        }
        memset(&header, 0, sizeof header);
        memset(page, 0, sizeof page);
        const uint32_t ret = Npd_Api_Mac_GetUcMacTable(start, static_cast<uint8_t>(length), &header, page);
        if (ret != 0) {
            if (kind == Walk::ByMac)
                SWITCH_SAY(SWITCH_ALWAYS, "%s, %d, Ret = %d,ulStart=%d,ucMacInfoLen=%d\r\n", static_cast<int>(ret),
                           start, length);
            else if (kind == Walk::Multicast)
                SWITCH_SAY_PLAIN(SWITCH_DEBUG_PARAM, "ulRet = %d\r\n", static_cast<int>(ret));
            else
                SWITCH_SAY(SWITCH_DEBUG_PARAM, "%s, %d, ret = %d , start = %d, len = %d\r\n", static_cast<int>(ret),
                           start, length);
            memset(&header, 0, sizeof header); /* a failed page ends the walk */
        }
        uint32_t next = header.next;
        uint32_t returned = header.count & 0xFFu;
        if (header.last != 0)
            done = true;
        if (returned > SWITCH_FDB_PAGE_MAX) {
            returned = SWITCH_FDB_PAGE_MAX;
            done = true;
        }
        if (next <= start) {
            next = 0;
            done = true;
        }
        SWITCH_SAY_PLAIN(SWITCH_DEBUG_PARAM, "count = %d\r\n", returned);
        for (uint32_t i = 0; i < returned; ++i) {
            if (*count >= max_size) {
                SWITCH_SAY_PLAIN(SWITCH_DEBUG_PARAM, "----------switch_vro40735_get_fdb_entry end------");
                return SWITCH_OK;
            }
            const uint32_t before = *count;
            switch (kind) {
            case Walk::Unicast:
            case Walk::All: {
                const int32_t r =
                    walk_port_entry(kind, volt, q, page[i], count, static_cast<switch_fdb_entry_t *>(entries));
                if (r < 0)
                    return SWITCH_E_FAIL;
                examined += static_cast<uint32_t>(r);
                break;
            }
            case Walk::ByMac:
            case Walk::ByVlan:
                walk_search_entry(kind, volt, q, page[i], count, static_cast<switch_fdb_entry_t *>(entries));
                break;
            case Walk::Multicast:
                walk_mc_entry(volt, page[i], count, static_cast<switch_mc_entry_t *>(entries));
                ++examined;
                break;
            }
            if (*count != before)
                memset(&page[i], 0, sizeof page[i]);
        }
        if (kind == Walk::ByMac)
            SWITCH_SAY(SWITCH_DEBUG_PARAM, "[%s %d] ulStart=%d ulEnd=%d enLastFlag=%d\r\n", start, next, header.last);
        if (start >= next)
            return SWITCH_OK;
        start = next;
    }
    return SWITCH_OK;
}

/* A listing of a volt that does not exist is refused rather than found empty. */
bool volt_valid(uint32_t volt, switch_site at) {
    if (volt < SWITCH_VOLT_NUM)
        return true;
    SWITCH_SAY_AT(at, SWITCH_ALWAYS, "[%s %d] volt_id para error! volt_id = %u \r\n", volt);
    return false;
}

/* The count and the records of a listing must be given; the report names
 * the caller (at). */
bool records_given(const uint32_t *count, const void *entries, switch_site at) {
    if (count == nullptr) {
        switch_error_report(at.func, at.line, "%s(%d)%s%s(%d)\r\n", "count", 0, "==", "NULL", 0);
        return false;
    }
    if (entries == nullptr) {
        switch_error_report(at.func, at.line, "%s(%d)%s%s(%d)\r\n", "var", 0, "==", "NULL", 0);
        return false;
    }
    return true;
}

int32_t port_listing(Walk kind, uint32_t volt, uint16_t port_no, uint32_t max_size, uint32_t *count,
                     switch_fdb_entry_t *entries, switch_site at) {
    if (!records_given(count, entries, SWITCH_HERE))
        return SWITCH_E_PARAM;
    if (!volt_valid(volt, at))
        return SWITCH_E_PARAM;
    /* Entries are learnt on the PON ports and the uplinks only. */
    const bool pon = port_no >= 1u && port_no <= SWITCH_PON_PORT_NUM;
    if (!pon && port_no != SWITCH_LPORT_UPLINK && port_no != SWITCH_LPORT_UPLINK2)
        SWITCH_REFUSE_AT(at, SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] port_no para error! port_no = %u \r\n", port_no);
    SWITCH_SAY_PLAIN(SWITCH_DEBUG_PARAM, "port_no=%d, max_size=%d \n", port_no, max_size);
    *count = 0;
    FdbQuery q{};
    q.port_no = port_no;
    const int32_t ret = fdb_walk(kind, volt, q, max_size, count, entries);
    if (ret < 0)
        switch_console("%s\n", "get fdb entry failed\r");
    if (*count > max_size)
        *count = max_size;
    SWITCH_SAY_PLAIN(SWITCH_DEBUG_PARAM, "end get port fdb  entries!  port_no=%d, count=%d \n", port_no, *count);
    return ret;
}

} // namespace

extern "C" {

/* ------------------------------------------------------------------ aging */

int32_t switch_vro40735_set_agingtime(uint32_t unit, int32_t aging_time) {
    (void)unit;
    switch_console("time=%d\r\n", aging_time);
    // Time 0 switches aging off with mode 0; other values switch it on with mode 1, so 300 becomes
    // the call (1, 300).
    const uint32_t ret = aging_time != 0 ? Npd_Api_Mac_SetAgeTime(1, static_cast<uint32_t>(aging_time))
                                         : Npd_Api_Mac_SetAgeTime(0, 0);
    if (ret != 0) {
        // The literal is cut in two on purpose. A hex escape takes in all the hex digits that
        // follow it, so the first letter of aging_time would become part of the escape if the
        // halves were joined.
        switch_console("set agingtime disable failed, error code is %d \xA3\xAC"
                       "aging_time=%d\n",
                       static_cast<int>(ret), aging_time);
        // The driver's own code is returned, not a SWITCH_E_ value; callers that need 0 or -1 use
        // switch_vro_set_agingtime.
        return static_cast<int32_t>(ret);
    }
    return SWITCH_OK;
}

int32_t switch_vro40735_get_agingtime(uint32_t unit, int32_t *out) {
    (void)unit;
    if (out == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input error, time is NULL\r\n");
    uint32_t mode = 1; /* what the driver writes here is not used */
    const uint32_t ret = Npd_Api_Mac_GetAgeTime(&mode, out);
    if (ret != 0) {
        switch_console("set agingtime disable failed, error code is %d \xA3\xAC"
                       "aging_time=%d\n",
                       static_cast<int>(ret), static_cast<int>(*out));
        return static_cast<int32_t>(ret);
    }
    /* The time read, as the set operation prints the time it sets. */
    switch_console("time = %d\r\n", static_cast<int>(*out));
    return SWITCH_OK;
}

/* Start-up entries: 0, or -1 when the processor refused the setting. */
int32_t switch_vro_set_agingtime(uint32_t unit, int32_t aging_time) {
    (void)unit;
    return switch_vro40735_set_agingtime(0, aging_time) == SWITCH_OK ? SWITCH_OK : SWITCH_E_FAIL;
}

int32_t switch_vro_fdb_init(uint32_t unit) {
    (void)unit;
    const uint32_t ret = Npd_Api_Mac_SetAgeMode(1);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int>(ret));
    return SWITCH_OK;
}

/* --------------------------------------------------------------- learning */

int32_t switch_vro40735_set_volt_mac_learn_limit(uint32_t volt, int32_t limit) {
    limit = clamp_learn_limit(limit);
    const uint32_t ret = Npd_Api_Global_SetVsMaxMacNum(volt, static_cast<uint32_t>(limit));
    if (ret != 0) {
        SWITCH_LOG_AT(SWITCH_LOG_ERROR, "[%s %d] call Npd_Api_Global_SetVsMaxMacNum voltid:%d limit:%d failed!\n", volt,
                      limit);
        return static_cast<int32_t>(ret);
    }
    return SWITCH_OK;
}

int32_t switch_vro40735_set_onu_mac_learn_limit(uint32_t volt, uint16_t port_no, uint16_t onu_id, int32_t num) {
    SWITCH_SAY(SWITCH_DEBUG_PARAM, "%s:%d, volt_id = %d\n", volt);
    SWITCH_SAY(SWITCH_DEBUG_PARAM, "%s:%d, port_no = %d\n", port_no);
    SWITCH_SAY(SWITCH_DEBUG_PARAM, "%s:%d, onu_id = %d\n", onu_id);
    SWITCH_SAY(SWITCH_DEBUG_PARAM, "%s:%d, num = %d\n", num);
    if (port_no < 1u || port_no > SWITCH_PON_PORT_NUM)
        SWITCH_REFUSE_PLAIN(SWITCH_E_FAIL, SWITCH_DEBUG_VLAN, "port_no para error!port_no=%d\n", port_no);
    if (onu_id < 1u || onu_id > SWITCH_ONU_NUM)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_AS_ERROR, "%s%d, onu id %d error \n", onu_id);
    uint16_t phy = 0;
    if (switch_vro40735_logicport_to_physicalport(port_no, &phy) != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_AS_ERROR, "[%s %d] port map failed\n");
    num = clamp_learn_limit(num);
    uint16_t sw_onu = 0;
    if (switch_vro40735_get_switch_internal_onuid(onu_id, &sw_onu) != SWITCH_OK)
        return SWITCH_E_FAIL;

    /* The ONU's flows are provisioning's: its lock first (order: switch_common.h). */
    SwitchLockGuard provisioning(g_switch_vlan_op_lock);
    SwitchLockGuard guard(g_switch_mac_op_lock);
    const switch_onu_transparent_table &table = onu_table(port_no, sw_onu);
    const switch_site at = SWITCH_HERE;
    /* Every flow is given the limit; a refusal is traced, the walk goes on,
     * and the call answers -1 (the same call again sets the limit anew).  A
     * flow the processor does not have has nothing to limit. */
    int32_t result = SWITCH_OK;
    auto apply = [num, at, &result](uint32_t flowid) {
        if (!is_flow(flowid))
            return;
        SWITCH_SAY_AT(at, SWITCH_DEBUG_PARAM, "%s:%d, flowid = %d\n", flowid);
        const uint32_t ret = Npd_Api_Flow_SetFlowMaxMacNum(flowid, static_cast<uint32_t>(num));
        if (ret != 0) {
            SWITCH_SAY_AT(at, SWITCH_DEBUG_PARAM, "%s:%d, ret = %d\n", static_cast<int>(ret));
            if (ret != SWITCH_NPD_NOT_FOUND)
                result = SWITCH_E_FAIL;
        }
    };
    for (uint32_t i = 0; i < SWITCH_TUNNEL_NUM; ++i) {
        const vlan_transparent &entry = table.entry[i];
        if (!entry.used)
            continue;
        apply(entry.flowid);
        if (entry.tls_used == 1u)
            for (uint32_t t = 0; t < SWITCH_TLS_SLOT_NUM; ++t)
                if (entry.tls_slot[t].used)
                    apply(entry.tls_slot[t].flowid);
    }
    return result;
}

int32_t SwitchHostCall::switch_vro40735_set_mac_learning_mode(uint32_t mode) {
    uint32_t ret = Npd_Api_Vlan_SetVlanDnMacMode(0, mode);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int>(ret));
    ret = Npd_Api_Vlan_SetVlanUpMacMode(0, mode);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int>(ret));
    return SWITCH_OK;
}

int32_t switch_vro40735_set_onu_mac_learning_limit(uint32_t, uint16_t, uint16_t, int32_t) { return SWITCH_OK; }

int32_t switch_vro_set_port_learn(uint32_t, uint32_t, uint32_t) { return SWITCH_OK; }

/* --------------------------------------------------------------- start-up */

/* Task entry of the MAC-move detection task; its ten arguments are unused. */
void switch_l2_move_detect_task(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                uintptr_t, uintptr_t) {
    switch_l2_move_detect();
}

int32_t switch_vro40735_fdb_init(void) {
    /* One detection task for the process, also when a failed start-up is run again. */
    static bool task_started = false;
    if (!task_started) {
        const int32_t task = bep_taskSpawnEx(SWITCH_L2MOVE_TASK_NAME, SWITCH_L2MOVE_TASK_PRIORITY,
                                             SWITCH_L2MOVE_TASK_OPTIONS, SWITCH_L2MOVE_TASK_STACK,
                                             switch_l2_move_detect_task, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        if (task == -1) {
            switch_console("%s\n", "NPD L2 MoveDetect task create failed");
            return SWITCH_E_FAIL;
        }
        task_started = true;
    }
    const uint32_t ret = Npd_Api_Security_SetMacSpfSwitch(1);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int>(ret));
    /* Every volt gets its limit; the result tells whether all did. */
    int32_t result = SWITCH_OK;
    for (uint32_t volt = 0; volt < SWITCH_VOLT_NUM; ++volt)
        if (qmdrv_switch_set_volt_mac_learn_limit(volt, SWITCH_MAC_LEARN_LIMIT_MAX) != 0)
            result = SWITCH_E_FAIL;
    if (g_switch_mac_op_lock == nullptr)
        g_switch_mac_op_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
    if (g_switch_mac_op_lock == nullptr) {
        switch_console("%s\n", "semMCreate g_switch_mac_op_lock failed!\r");
        return SWITCH_E_FAIL;
    }
    switch_zero_table(g_switch_vs_mac_vlan, sizeof(g_switch_vs_mac_vlan));
    switch_zero_table(g_switch_scvlan_info, sizeof(g_switch_scvlan_info));
    switch_vro_clear_flow_in_fid();
    return result;
}

/* ---------------------------------------------------------------- listings */

int32_t switch_vro40735_get_port_fdb_entries(uint32_t volt, uint16_t port_no, uint32_t max_size, uint32_t *count,
                                             switch_fdb_entry_t *entries) {
    return port_listing(Walk::Unicast, volt, port_no, max_size, count, entries, SWITCH_HERE);
}

int32_t switch_vro40735_get_port_all_fdb_entries(uint32_t volt, uint16_t port_no, uint32_t max_size, uint32_t *count,
                                                 switch_fdb_entry_t *entries) {
    return port_listing(Walk::All, volt, port_no, max_size, count, entries, SWITCH_HERE);
}

int32_t switch_vro40735_get_fdb_by_mac(uint32_t unit, const uint8_t *mac, uint32_t max_size, uint32_t *count,
                                       switch_fdb_entry_t *entries) {
    (void)unit;
    if (!records_given(count, entries, SWITCH_HERE))
        return SWITCH_E_PARAM;
    if (mac == nullptr)
        SWITCH_REFUSE_PLAIN(SWITCH_E_PARAM, SWITCH_AS_ERROR, "%s(%d)%s%s(%d)\r\n", "mac", 0, "==", "NULL", 0);
    *count = 0;
    FdbQuery q{};
    memcpy(q.mac, mac, sizeof q.mac);
    if (fdb_walk(Walk::ByMac, 0, q, max_size, count, entries) < 0) {
        switch_console("%s\n", "get fdb entry failed\r");
        return SWITCH_E_FAIL;
    }
    if (*count > max_size)
        *count = max_size;
    SWITCH_SAY_PLAIN(SWITCH_DEBUG_PARAM, "count=%d max_size=%d\r\n", *count, max_size);
    return SWITCH_OK;
}

int32_t switch_vro40735_get_vlan_fdb_entries(uint32_t volt, uint16_t vlan, uint32_t max_size, uint32_t *count,
                                             switch_fdb_entry_t *entries) {
    if (!records_given(count, entries, SWITCH_HERE))
        return SWITCH_E_PARAM;
    if (!volt_valid(volt, SWITCH_HERE))
        return SWITCH_E_PARAM;
    if (vlan == 0 || vlan > kVlanMask)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] vlan para error! vlan = %u \r\n", vlan);
    *count = 0;
    FdbQuery q{};
    q.vid = vlan;
    if (fdb_walk(Walk::ByVlan, volt, q, max_size, count, entries) < 0) {
        switch_console("%s\n", "get fdb entry failed\r");
        return SWITCH_E_FAIL;
    }
    if (*count > max_size)
        *count = max_size;
    return SWITCH_OK;
}

int32_t switch_vro40735_get_multicast_entries(uint32_t volt, uint32_t max_size, uint32_t *count,
                                              switch_mc_entry_t *entries) {
    if (count == nullptr)
        SWITCH_REFUSE_PLAIN(SWITCH_E_PARAM, SWITCH_AS_ERROR, "%s(%d)%s%s(%d)\r\n", "count", 0, "==", "NULL", 0);
    if (!volt_valid(volt, SWITCH_HERE))
        return SWITCH_E_PARAM;
    *count = 0;
    FdbQuery q{};
    if (fdb_walk(Walk::Multicast, volt, q, max_size, count, entries) < 0) {
        switch_console("%s\n", "get fdb entry failed!\r");
        return SWITCH_E_FAIL;
    }
    if (*count > max_size)
        *count = max_size;
    return SWITCH_OK;
}

int32_t switch_vro40735_flush_port_fdb_entries(uint32_t, uint16_t) { return SWITCH_OK; }

int32_t switch_vro40735_dump_multicast_entries(uint32_t) { return SWITCH_OK; }

int32_t switch_vro40735_dump_port_fdb(uint32_t, uint16_t) { return SWITCH_OK; }

int32_t switch_vro40735_dump_l2_entry(const switch_fdb_entry_t *entry) {
    if (entry == nullptr)
        return SWITCH_E_PARAM;
    switch_console("mac = %02x:%02x:%02x:%02x:%02x:%02x, vlan=%d", entry->mac[0], entry->mac[1], entry->mac[2],
                   entry->mac[3], entry->mac[4], entry->mac[5], entry->vid);
    return SWITCH_OK;
}

/* --------------------------------------------------------------- deletion */

int32_t switch_vro40735_del_mac_by_vlanmac(uint16_t vlan, const uint8_t *mac) {
    if (mac == nullptr)
        return SWITCH_E_PARAM;
    // The result is the driver's own code, with 0 for success, so callers should compare it with 0
    // and not with the SWITCH_E_ values.
    return static_cast<int32_t>(Npd_Api_Mac_DelMacByVlanMac(vlan, mac, 0));
}

int32_t SwitchHostCall::switch_vro40735_delete_onu_dynamic_fdb_entry(uint32_t volt, uint16_t port_no, uint16_t onu_id) {
    if (volt >= SWITCH_VOLT_NUM)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] volt_id para error! volt_id = %d \r\n", volt);
    if (port_no == 0 || port_no > SWITCH_PON_PORT_NUM)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] port_no para error! port_no = %d \r\n", port_no);
    if (onu_id > SWITCH_ONU_NUM)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] onu_id para error! onu_id = %d \r\n", onu_id);
    uint16_t sw_onu = 0;
    if (switch_vro40735_get_switch_internal_onuid(onu_id, &sw_onu) != SWITCH_OK || sw_onu == 0)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_AS_ERROR, "[%s %d] sw_onuid(%d) error! \r\n", sw_onu);
    /* The service tables walked here change only under provisioning's lock.
     * Every flow is flushed; a flush the processor refused is answered. */
    SwitchLockGuard guard(g_switch_vlan_op_lock);
    int32_t result = SWITCH_OK;
    /* only as far as the table has entries: a port's flush looks at each of its ONUs */
    for (const vlan_transparent &entry : switch_onu_entries(onu_table(port_no, sw_onu))) {
        if (!entry.used)
            continue;
        if (is_flow(entry.flowid)) {
            const uint32_t ret = del_dynamic_by_flow(entry.flowid);
            if (ret != 0) {
                SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] Npd_Api_Mac_DelDynamicMacByFlowID failed, ret = %d \r\n",
                           static_cast<int>(ret));
                result = SWITCH_E_FAIL;
            }
        }
        if (entry.tls_used != 1u)
            continue;
        for (uint32_t t = 0; t < SWITCH_TLS_SLOT_NUM; ++t) {
            const switch_tls_slot &slot = entry.tls_slot[t];
            if (!slot.used || !is_flow(slot.flowid))
                continue;
            SWITCH_SAY(SWITCH_DEBUG_MAC, "[%s %d] TLS flowid = %d \r\n", slot.flowid);
            const uint32_t ret = del_dynamic_by_flow(slot.flowid);
            if (ret != 0) {
                SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] TLS Npd_Api_Mac_DelDynamicMacByFlowID failed, ret = %d \r\n",
                           static_cast<int>(ret));
                result = SWITCH_E_FAIL;
            }
        }
    }
    const switch_onu_communicate_info &priv = g_switch_onu_communicate_info[port_no - 1u][sw_onu - 1u];
    if (priv.enabled == 1u) {
        for (uint32_t i = 0; i < SWITCH_COMMUNICATE_NUM; ++i) {
            if (priv.flow[i].used != 1u || !is_flow(priv.flow[i].flowid))
                continue;
            const uint32_t ret = del_dynamic_by_flow(priv.flow[i].flowid);
            if (ret != 0) {
                SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] Private Npd_Api_Mac_DelDynamicMacByFlowID failed, ret = %d \r\n",
                           static_cast<int>(ret));
                result = SWITCH_E_FAIL;
            }
        }
    }
    return result;
}

int32_t switch_vro40735_delete_port_dynamic_fdb_entry(uint32_t volt, uint16_t port_no) {
    SWITCH_SAY(SWITCH_DEBUG_MAC, "[%s %d] volt_id = %d \r\n", volt);
    SWITCH_SAY(SWITCH_DEBUG_MAC, "[%s %d] port_no = %d \r\n", port_no);
    if (volt >= SWITCH_VOLT_NUM)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] volt_id para error! volt_id=%d \r\n", volt);
    if (port_no == 0 || port_no > SWITCH_PON_PORT_NUM)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] port_no para error! port_no=%d \r\n", port_no);
    SwitchLockGuard guard(g_switch_vlan_op_lock);
    int32_t result = SWITCH_OK;
    for (uint32_t onu = 1; onu <= SWITCH_ONU_NUM; ++onu) {
        const int32_t ret =
            SwitchHostCall::switch_vro40735_delete_onu_dynamic_fdb_entry(volt, port_no, static_cast<uint16_t>(onu));
        if (ret != SWITCH_OK) {
            SWITCH_SAY(SWITCH_ALWAYS,
                       "[%s %d] delete_special_onu_dynamic_fdb_entry failed! \r\nport_no = %d onu_id = %d ret = %d "
                       "\r\n",
                       port_no, onu, ret);
            result = SWITCH_E_FAIL;
        }
    }
    for (uint32_t i = 0; i < SWITCH_PON_LOGIC_PORT_NUM; ++i) {
        const switch_pon_logic_port &rec = g_pon_logic_port[port_no - 1u][i];
        if (rec.used != 1u || rec.volt != volt || !is_flow(rec.flowid))
            continue;
        const uint32_t ret = del_dynamic_by_flow(rec.flowid);
        if (ret != 0) {
            SWITCH_SAY(SWITCH_DEBUG_MAC, "[%s %d] Private Npd_Api_Mac_DelDynamicMacByFlowID failed, ret = %d \r\n",
                       static_cast<int>(ret));
            result = SWITCH_E_FAIL;
        }
    }
    return result;
}

} // extern "C"
