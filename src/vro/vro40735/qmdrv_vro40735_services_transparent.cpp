/*
 * Transparent services (one flow per GEM tunnel of an ONU, recorded in the
 * ONU's transparent table) and private-communication services (flows of
 * ONU-to-ONU management traffic on one VLAN).  Everything runs under
 * g_switch_vlan_op_lock.
 */
#include <string.h>

#include "npd_api.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_fdb.h"
#include "vro_services.h"

namespace {

constexpr uint16_t kUntagMatch = 0xFFFEu; /* match value of an untagged flow */
constexpr uint32_t kTunnelLimit = 4096u;  /* GEM tunnels a port knows */
constexpr uint32_t kUpFwdModeNormal = 0u; /* normal upstream forwarding */

// Both 0 and 65535 count as no tag. The upper bound is wider than a VLAN ID, so a caller that
// needs a usable VLAN must test further, as the forwarding step of the add does with its vid <
// 4095.
bool tag_present(uint16_t vid) { return vid >= 1u && vid <= 65534u; }

/* An element's tag carries a VLAN (1-4095) or none (0 or 65535). */
bool elem_vlan_ok(uint16_t vid) { return vid == 0 || vid == SWITCH_VLAN_NONE || switch_check_vlan_tag(vid) != 0; }

void print_tag(const char *name, const vlan_info &t) {
    switch_console("    %s: tpid=0x%x cos=%u vid=%u\r\n", name, t.tpid, t.cos, t.vid);
}

/* The element's tags as the table keeps them: count, C-VLAN, S-VLAN (a lone
 * S-tag is used as the C-tag). */
struct ElemTags {
    uint8_t in_num;
    vlan_info cvlan;
    vlan_info svlan;
};

ElemTags elem_tags(const switch_transparent_elem &e) {
    ElemTags t{};
    const bool c = tag_present(e.in_cvlan.vid);
    const bool s = tag_present(e.in_svlan.vid);
    t.cvlan = e.in_cvlan;
    t.svlan = e.in_svlan;
    if (c && s) {
        t.in_num = 2;
    } else if (c) {
        t.in_num = 1;
    } else if (s) {
        t.in_num = 1;
        t.cvlan = e.in_svlan;
        t.svlan = e.in_cvlan;
    } else {
        t.in_num = 0;
    }
    return t;
}

bool is_duplicate(const switch_onu_transparent_table &table, uint16_t tunnel, const ElemTags &t) {
    for (const vlan_transparent &e : switch_onu_entries(table)) {
        if (!e.used || e.tunnel_id != tunnel)
            continue;
        if (e.in_vlan_num == t.in_num) {
            if (t.in_num == 0)
                return true;
            if (t.in_num == 1 && e.in_cvlan.vid == t.cvlan.vid)
                return true;
            if (t.in_num == 2 && e.in_cvlan.vid == t.cvlan.vid && e.in_svlan.vid == t.svlan.vid)
                return true;
        } else if (t.in_num == 1 && e.in_vlan_num == 2 &&
                   (e.in_cvlan.vid == t.cvlan.vid || e.in_svlan.vid == t.cvlan.vid)) {
            return true;
        }
    }
    return false;
}

bool is_stack_any(const switch_port_service_entry &s) {
    // A service that takes one tag, sends two and names no input VLAN: it matches whatever VLAN
    // arrives. Range services are excluded because their bounds are in other fields.
    return !s.vlanrange && s.inVlanNum == 1 && s.outVlanNum == 2 && !tag_present(s.in_cvlan.vid);
}

struct Cover {
    // Points into the port's service array and is null when nothing covers the element. Use it
    // while the VLAN lock is held, as the array may change afterwards.
    const switch_port_service_entry *svc;
    uint8_t cmd;
    bool range;
};

/* The last used service of the port that covers the element.  An untagged
 * element's own flow is covered by a service that stacks an S-VLAN on any
 * C-VLAN alone (the last one, as the port services leave it); a range
 * service only marks it for its range flows (cmd bit 3). */
Cover find_cover(const switch_port_resource &port, const ElemTags &t) {
    Cover cover{nullptr, 0, false};
    if (t.in_num == 0) {
        for (const switch_port_service_entry &s : port.service) {
            if (s.used && s.vlanrange && s.inVlanNum == 1) {
                cover.cmd = static_cast<uint8_t>(cover.cmd | SWITCH_TRANSPARENT_CMD_PON_RANGE);
            } else if (s.used && is_stack_any(s)) {
                cover.svc = &s;
                cover.cmd = static_cast<uint8_t>(cover.cmd | SWITCH_TRANSPARENT_CMD_PON_TLS);
            }
        }
        return cover;
    }
    for (const switch_port_service_entry &s : port.service) {
        if (!s.used)
            continue;
        uint8_t cmd = 0;
        if (s.vlanrange) {
            if (s.inVlanNum == 1 && t.in_num == 0)
                cmd = SWITCH_TRANSPARENT_CMD_PON_RANGE;
            else if (t.in_num == 1 && t.cvlan.vid >= s.in_vlanid_min && t.cvlan.vid <= s.in_vlanid_max)
                cmd = SWITCH_TRANSPARENT_CMD_PON_TLS;
        } else if (is_stack_any(s)) {
            if (t.in_num <= 1)
                cmd = SWITCH_TRANSPARENT_CMD_PON_TLS;
        } else if (s.inVlanNum == 1) {
            if (t.in_num == 1 && s.in_cvlan.vid == t.cvlan.vid)
                cmd = SWITCH_TRANSPARENT_CMD_PON_TLS;
        } else if (s.inVlanNum == 2) {
            if (t.in_num == 2 && s.in_cvlan.vid == t.cvlan.vid && s.in_svlan.vid == t.svlan.vid)
                cmd = SWITCH_TRANSPARENT_CMD_PON_TLS;
        }
        if (cmd != 0)
            cover = Cover{&s, cmd, s.vlanrange != 0};
    }
    return cover;
}

/* Flow request of a transparent entry (creation and deletion alike). */
vlan_flow_info transparent_request(uint32_t onu, uint16_t flowid, uint8_t in_num, uint16_t cvid, uint16_t svid,
                                   uint32_t ptag) {
    vlan_flow_info req{};
    req.ulOnuID = static_cast<uint16_t>(onu);
    req.flowid = flowid;
    req.enPtag = ptag;
    if (in_num == 0) {
        req.enUnTagFlg = NPD_UNTAG_UNTAGGED;
        req.flow_para1 = kUntagMatch;
    } else {
        req.flow_para1 = in_num == 2 ? svid : cvid;
    }
    return req;
}

// Picks the VLAN in which the flow is forwarded, which is the outermost outgoing tag. For C 100
// and S 300 with out_num 2 the answer is 300.
uint16_t attach_vid(uint8_t out_num, const vlan_info &out_c, const vlan_info &out_s) {
    if (out_num == 2)
        return out_s.vid;
    // A single outgoing tag may sit in either field, so the S-VLAN is the fallback when the C-VLAN
    // is absent.
    if (out_num == 1)
        return tag_present(out_c.vid) ? out_c.vid : out_s.vid;
    return static_cast<uint16_t>(SWITCH_VLAN_NONE);
}

/* Enters a tunnel in the ONU's list; the tunnel is the ONU's from then on. */
void enter_tunnel(switch_onu_tunnel_entry (&list)[SWITCH_TUNNEL_NUM], uint32_t pon_port, uint32_t onu,
                  uint16_t tunnel) {
    g_switch_pon_tunnel_owner[pon_port - 1u][tunnel % SWITCH_PON_TUNNEL_NUM] = static_cast<uint8_t>(onu);
    for (const switch_onu_tunnel_entry &t : list)
        if (t.used && t.tunnel_id == tunnel)
            return;
    for (switch_onu_tunnel_entry &t : list) {
        if (!t.used) {
            t.used = 1;
            t.tunnel_id = tunnel;
            return;
        }
    }
}

// Keeps the first entry of a tunnel and clears the later ones. The delete asks for a mapping
// removal per used entry, so a second entry would ask for the same mapping twice.
void drop_duplicate_tunnels(switch_onu_tunnel_entry (&list)[SWITCH_TUNNEL_NUM]) {
    for (uint32_t i = 0; i < SWITCH_TUNNEL_NUM; i++) {
        if (!list[i].used)
            continue;
        for (uint32_t j = i + 1; j < SWITCH_TUNNEL_NUM; j++)
            if (list[j].used && list[j].tunnel_id == list[i].tunnel_id)
                list[j] = switch_onu_tunnel_entry{};
    }
}

/* The tunnel leaves the ONU's list; no ONU holds it any more. */
void release_tunnel(switch_onu_tunnel_entry &entry, uint32_t pon_port, uint32_t onu) {
    uint8_t &owner = g_switch_pon_tunnel_owner[pon_port - 1u][entry.tunnel_id % SWITCH_PON_TUNNEL_NUM];
    if (owner == onu)
        owner = 0;
    entry = switch_onu_tunnel_entry{};
}

/* The first element whose tunnel another ONU of the port holds, or null. */
const switch_transparent_elem *taken_tunnel(const switch_transparent_elem *elems, uint32_t count, uint32_t pon_port,
                                            uint32_t onu, uint8_t *owner) {
    for (uint32_t i = 0; i < count; i++) {
        *owner = g_switch_pon_tunnel_owner[pon_port - 1u][elems[i].tunnel_id % SWITCH_PON_TUNNEL_NUM];
        if (*owner != 0 && *owner != onu)
            return &elems[i];
    }
    return nullptr;
}

// Looks at the tunnel list and not at the flow table, so a tunnel whose mapping removal failed
// still counts as held by the transparent services.
bool tunnel_listed(const switch_onu_tunnel_entry (&list)[SWITCH_TUNNEL_NUM], uint16_t tunnel) {
    for (const switch_onu_tunnel_entry &t : list)
        if (t.used && t.tunnel_id == tunnel)
            return true;
    return false;
}

/* ONUs of each PON port (index port - 1) whose private-communication record
 * the services below enabled.  A clear of the records elsewhere leaves the
 * count high, which only costs the walk below. */
uint8_t s_port_private_onus[SWITCH_PON_PORT_NUM];

/* Any used private-communication flow of the port on the tunnel. */
bool private_tunnel_in_use(uint32_t pon_port, uint16_t tunnel) {
    // The shortcut relies on the count never being too low: record_private raises it whenever it
    // turns a record on. Other code that sets enabled must raise it as well, or tunnels in use
    // would look free here.
    if (s_port_private_onus[pon_port - 1u] == 0)
        return false; /* no ONU of the port has private services */
    for (uint32_t o = 0; o < SWITCH_ONU_NUM; o++) {
        const switch_onu_communicate_info &info = g_switch_onu_communicate_info[pon_port - 1u][o];
        const switch_onu_communicate_tunnelid &tun = g_switch_onu_communicate_tunnelid[pon_port - 1u][o];
        if (!info.enabled)
            continue;
        // Flow and tunnel are paired by index k, and both must be used. A tunnel entry that is
        // left without a flow, as the record of a failed mapping removal, does not count as use.
        for (uint32_t k = 0; k < SWITCH_COMMUNICATE_NUM; k++)
            if (info.flow[k].used && tun.tunnel[k].used && tun.tunnel[k].tunnel_id == tunnel)
                return true;
    }
    return false;
}

/* The ONU (internal number) another than onu whose private-communication
 * flows use the tunnel, or 0. */
uint32_t other_private_owner(uint32_t pon_port, uint32_t onu, uint16_t tunnel) {
    if (s_port_private_onus[pon_port - 1u] == 0)
        return 0;
    for (uint32_t o = 0; o < SWITCH_ONU_NUM; o++) {
        const switch_onu_communicate_info &info = g_switch_onu_communicate_info[pon_port - 1u][o];
        const switch_onu_communicate_tunnelid &tun = g_switch_onu_communicate_tunnelid[pon_port - 1u][o];
        if (!info.enabled || o + 1u == onu)
            continue;
        for (uint32_t k = 0; k < SWITCH_COMMUNICATE_NUM; k++)
            if (info.flow[k].used && tun.tunnel[k].used && tun.tunnel[k].tunnel_id == tunnel)
                return o + 1u;
    }
    return 0;
}

/* True when a transparent entry of the ONU or a private-communication flow
 * of the port has the tunnel: its mapping is then not one flow's own. */
bool tunnel_shared(const switch_onu_transparent_table &table, uint32_t pon_port, uint16_t tunnel) {
    for (const vlan_transparent &e : switch_onu_entries(table))
        if (e.used && e.tunnel_id == tunnel)
            return true;
    return private_tunnel_in_use(pon_port, tunnel);
}

/* Applies the port's services to the new untagged tunnel of the ONU; 0, or
 * -1 when one of them failed (the others are still applied). */
int32_t apply_port_services(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t tunnel) {
    int32_t result = SWITCH_OK;
    const switch_port_resource &port = g_switch_port_resource[pon_port - 1u];
    for (const switch_port_service_entry &s : port.service) {
        if (!s.used)
            continue;
        /* The service's flows carry its rate limits, as when it was added. */
        const switch_port_service_rate &rates = switch_port_service_rates(pon_port, s);
        switch_pon_qinq_record rec{};
        rec.tunnel_id = tunnel;
        rec.in_num = s.inVlanNum;
        rec.out_num = s.outVlanNum;
        switch_copy_tags(rec, s);
        int32_t rv;
        if (s.vlanrange && s.inVlanNum == 1) {
            rec.in_cvlan.vid = s.in_vlanid_min;
            rec.in_svlan.vid = s.in_vlanid_max;
            rv = switch_add_vlanrange_for_pon_qinq_rated(volt, pon_port, onu, &rec, &rates);
        } else {
            rv = switch_add_flow_for_ponqinq_rated(volt, pon_port, onu, &rec, &rates);
        }
        if (rv != 0) {
            SWITCH_SAY(SWITCH_ALWAYS, "%s%d, flow create failed! \r\n");
            result = SWITCH_E_FAIL;
        }
    }
    return result;
}

/*
 * A tagged entry just made on a tunnel whose untagged entry has a port
 * service's TLS flow for the same tags: that flow would take the entry's
 * traffic from it, so the port's services are applied to the untagged entry
 * again, and leave those tags to the entry.  0, or -1 when one step failed.
 */
int32_t leave_tags_to_entry(uint32_t volt, uint32_t pon_port, uint32_t onu, switch_onu_transparent_table &table,
                            const vlan_transparent &tagged) {
    constexpr uint8_t kOnuOwned = SWITCH_TRANSPARENT_CMD_ONU_SERVICE | SWITCH_TRANSPARENT_CMD_ONU_RANGE;
    for (vlan_transparent &u : switch_onu_entries(table)) {
        if (!u.used || u.in_vlan_num != 0 || u.tunnel_id != tagged.tunnel_id || (u.cmd & kOnuOwned) != 0 ||
            (u.cmd & SWITCH_TRANSPARENT_CMD_PON_TLS) == 0)
            continue;
        bool duplicated = false;
        for (const switch_tls_slot &s : u.tls_slot)
            duplicated = duplicated ||
                         (s.used && switch_qinq_tags_match(s.in_num, s.in_cvid, s.in_svid, tagged.in_vlan_num,
                                                           tagged.in_cvlan.vid, tagged.in_svlan.vid) != 0);
        if (!duplicated)
            return SWITCH_OK;
        if (switch_del_tls_pon_qinq(volt, pon_port, onu, &u) != 0)
            return SWITCH_E_FAIL;
        /* (Its own flow, stacked by a port service on any C-VLAN, stays so.) */
        if (u.out_vlan_num == 2)
            u.cmd = static_cast<uint8_t>(u.cmd | SWITCH_TRANSPARENT_CMD_PON_TLS);
        return apply_port_services(volt, pon_port, onu, tagged.tunnel_id);
    }
    return SWITCH_OK;
}

vlan_transparent *free_entry(switch_onu_transparent_table &table) {
    // Searches the entire array instead of the span given by switch_onu_entries, since a free
    // place need not lie among the entries already recorded.
    for (vlan_transparent &e : table.entry)
        if (!e.used)
            return &e;
    return nullptr;
}

/* Records an element's flow in a free entry e of the transparent table. */
void record_entry(switch_onu_transparent_table &table, vlan_transparent &e, const switch_transparent_elem &el,
                  const ElemTags &t, uint32_t volt, uint8_t cmd, uint16_t flowid, uint8_t out_num,
                  const vlan_info &out_c, const vlan_info &out_s) {
    memset(&e, 0, sizeof(e));
    e.used = 1;
    e.veip_index = el.veip_index;
    e.volt = static_cast<uint8_t>(volt);
    e.cmd = cmd;
    e.flowid = flowid;
    e.in_vlan_num = t.in_num;
    e.out_vlan_num = out_num;
    e.tunnel_id = el.tunnel_id;
    e.in_cvlan = t.cvlan;
    e.in_svlan = t.svlan;
    e.out_cvlan = out_c;
    e.out_svlan = out_s;
    (void)switch_vro_set_flowid_veip_index(flowid, el.veip_index);
    switch_onu_entry_recorded(table, e);
}

bool entry_recorded(const switch_onu_transparent_table &table) {
    for (const vlan_transparent &e : switch_onu_entries(table))
        if (e.used)
            return true;
    return false;
}

bool entry_on_tunnel(const switch_onu_transparent_table &table, uint16_t tunnel) {
    // Asked after the entries have been taken down: what still matches is an entry that could not
    // be removed, and its tunnel must keep the mapping.
    for (const vlan_transparent &e : switch_onu_entries(table))
        if (e.used && e.tunnel_id == tunnel)
            return true;
    return false;
}

/*
 * Takes one transparent entry down: its extension flows, then its own flow.
 * The entry is cleared once its flow is gone; while extension flows are left
 * on its tunnel, or its flow could not be taken down, it stays.  0 or -1.
 */
int32_t remove_entry(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy, vlan_transparent &e,
                     switch_site at) {
    bool extensions_gone = true;
    if (e.in_vlan_num == 0) {
        extensions_gone = switch_del_tls_onu_qinq(volt, pon_port, onu, &e, SWITCH_QINQ_RESTORE_NONE) == 0;
        extensions_gone = switch_del_vlanrange_onu_qinq(volt, pon_port, onu, &e, SWITCH_QINQ_RESTORE_NONE) == 0 &&
                          extensions_gone;
    }
    /* Whatever extension flows are left on the entry (PON level) go too. */
    extensions_gone = switch_qinq_del_range_slots(e.volt, phy, onu, &e, at.func) == SWITCH_OK && extensions_gone;
    extensions_gone = switch_qinq_del_tls_slots(e.volt, phy, onu, &e, at.func) == SWITCH_OK && extensions_gone;
    if (!extensions_gone)
        return SWITCH_E_FAIL;

    int32_t result = SWITCH_OK;
    if (e.flowid < SWITCH_FLOWID_NUM && switch_vro_flowid_is_used(e.flowid)) {
        const vlan_flow_info req = transparent_request(onu, e.flowid, e.in_vlan_num, e.in_cvlan.vid, e.in_svlan.vid, 0);
        result = switch_vro_remove_flow(phy, e.tunnel_id, &req);
        if (result != SWITCH_OK)
            SWITCH_SAY_AT(at, SWITCH_ALWAYS, "[%s %d] del flow error:flowid:%d tunnel_id:%d, ret = %d !\n", e.flowid,
                          e.tunnel_id, result);
        if (switch_vro_flowid_is_used(e.flowid))
            return SWITCH_E_FAIL;
    }
    memset(&e, 0, sizeof(e));
    return result;
}

void record_private(uint32_t pon_port, switch_onu_communicate_info &info, switch_onu_communicate_tunnelid &tun,
                    uint32_t slot, uint16_t flowid, const switch_private_service &svc) {
    // The same slot index ties the flow to its tunnel in the two parallel records, so both halves
    // have to be written together.
    switch_communicate_flow &f = info.flow[slot];
    f.used = 1;
    f.flowid = flowid;
    f.vlan_id = svc.vlan_id;
    tun.tunnel[slot].used = 1;
    tun.tunnel[slot].tunnel_id = svc.tunnel_id;
    // Must run before enabled is set: the counter counts ONUs and not flows, so it rises on the
    // change from 0 to 1 alone. A second service of the same ONU leaves it unchanged.
    if (info.enabled == 0)
        s_port_private_onus[pon_port - 1u]++;
    info.enabled = 1;
    tun.enabled = 1;
}

/*
 * Checks the ONU of a delete request and converts its port; reports in the
 * caller's name.  0, or -4 with nothing changed.
 */
int32_t check_onu_delete(uint32_t volt, uint16_t pon_port, uint16_t onu_id, uint16_t *phy, uint16_t *onu,
                         switch_site at) {
    if (switch_check_request(volt, pon_port, nullptr, nullptr, at) != SWITCH_OK)
        return SWITCH_E_PARAM;
    if (onu_id == 0 || onu_id > SWITCH_ONU_NUM)
        SWITCH_REFUSE_AT(at, SWITCH_E_PARAM, SWITCH_DEBUG_ERROR, "[%s %d], onu_id = %d, Input error!\n", onu_id);
    if (switch_qinq_convert_port(pon_port, phy, at) != SWITCH_OK)
        return SWITCH_E_PARAM;
    if (switch_vro40735_get_switch_internal_onuid(onu_id, onu) != 0 || *onu == 0 || *onu > SWITCH_ONU_NUM)
        return SWITCH_E_PARAM;
    return SWITCH_OK;
}

} /* namespace */

int32_t switch_check_request(uint32_t volt, uint32_t pon_port, const void *items, const char *name, switch_site at) {
    if (pon_port == 0 || pon_port > SWITCH_PON_PORT_NUM)
        SWITCH_REFUSE_AT(at, SWITCH_E_PARAM, SWITCH_DEBUG_ERROR, "[%s %d], port_no = %d, Input error!\n", pon_port);
    if (name != nullptr && items == nullptr)
        SWITCH_REFUSE_AT(at, SWITCH_E_PARAM, SWITCH_DEBUG_ERROR, "[%s %d], %s is NULL, Input error!\n", name);
    if (volt >= SWITCH_VOLT_NUM)
        SWITCH_REFUSE_AT(at, SWITCH_E_PARAM, SWITCH_DEBUG_ERROR, "[%s %d], volt_id = %u, Input error!\n", volt);
    return SWITCH_OK;
}

extern "C" {

int32_t switch_vro40735_add_transparent_service(uint32_t volt, uint16_t pon_port, uint16_t onu_id,
                                                switch_transparent_elem *elems, uint16_t count, uint16_t bcflag,
                                                uint16_t ptag) {
    if (switch_check_request(volt, pon_port, elems, "elements", SWITCH_HERE) != SWITCH_OK)
        return SWITCH_E_PARAM;
    if (onu_id == 0 || onu_id > SWITCH_ONU_NUM || count > SWITCH_TUNNEL_NUM)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_DEBUG_ERROR, "[%s %d] onu_id=%d num=%d Input error!\n", onu_id, count);
    /* Every element is checked before the first flow is made. */
    for (uint32_t i = 0; i < count; i++) {
        const switch_transparent_elem &el = elems[i];
        if (el.tunnel_id >= kTunnelLimit || !elem_vlan_ok(el.in_cvlan.vid) || !elem_vlan_ok(el.in_svlan.vid))
            SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_DEBUG_ERROR,
                          "[%s %d] tunnel_id = %d cvlan = %d svlan = %d Input error!\n", el.tunnel_id, el.in_cvlan.vid,
                          el.in_svlan.vid);
    }
    uint16_t phy = 0;
    if (switch_qinq_convert_port(pon_port, &phy, SWITCH_HERE) != SWITCH_OK)
        return SWITCH_E_PARAM;
    uint16_t onu = 0;
    if (switch_vro40735_get_switch_internal_onuid(onu_id, &onu) != 0 || onu == 0 || onu > SWITCH_ONU_NUM)
        return SWITCH_E_PARAM;
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] volt=%d port=%d onu=%d num=%d bcflag=%d ptag=%d\r\n", volt, pon_port, onu_id,
               count, bcflag, ptag);

    SwitchLockGuard lock(g_switch_vlan_op_lock);
    switch_onu_transparent_table &table = g_switch_onu_vlan_transparent[pon_port - 1u][onu - 1u];
    switch_touch_for_write(table.rsv[0]);
    if (table.no_create == 1) {
        SWITCH_SAY(SWITCH_ALWAYS, "[%s %d]:flow is not need created!\n");
        return SWITCH_OK;
    }
    /* A tunnel belongs to one ONU of its port: another ONU's (its transparent
     * or private-communication flows') is refused whole. */
    uint8_t owner = 0;
    if (const switch_transparent_elem *taken = taken_tunnel(elems, count, pon_port, onu, &owner))
        SWITCH_REFUSE(SWITCH_E_FULL, SWITCH_ALWAYS, "[%s %d] tunnel_id = %d belongs to onu %d of port %d, refused\r\n",
                      taken->tunnel_id, owner == SWITCH_ONU_NUM ? 1 : owner + 1, pon_port);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t other = other_private_owner(pon_port, onu, elems[i].tunnel_id);
        if (other != 0)
            SWITCH_REFUSE(SWITCH_E_FULL, SWITCH_ALWAYS,
                          "[%s %d] tunnel_id = %d belongs to onu %d of port %d, refused\r\n", elems[i].tunnel_id,
                          other == SWITCH_ONU_NUM ? 1 : other + 1, pon_port);
    }
    const switch_port_resource &port = g_switch_port_resource[pon_port - 1u];
    switch_onu_tunnel_entry(&tunnels)[SWITCH_TUNNEL_NUM] = g_switch_onu_transparent_tunnelid[pon_port - 1u][onu - 1u];

    /* Every element is tried; the result is the first failure.  A flow that
     * cannot be created ends the request (after the table's bookkeeping). */
    int32_t result = SWITCH_OK;
    const auto step = [&result](int32_t r) {
        if (r != SWITCH_OK && result == SWITCH_OK)
            result = SWITCH_E_FAIL;
    };
    for (uint32_t i = 0; i < count; i++) {
        const switch_transparent_elem &el = elems[i];
        if (el.veip_index > 16u) {
            SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] veip_index = %u error! \r\n", el.veip_index);
            print_tag("in_cvlan", el.in_cvlan);
            print_tag("in_svlan", el.in_svlan);
            continue;
        }
        const bool ip_switch = el.veip_index != 0 && el.ip_type <= 1u && el.ip_spoof_en <= 1u;
        const ElemTags t = elem_tags(el);
        if (is_duplicate(table, el.tunnel_id, t))
            continue;
        /* The entry is found before the flow is made: no flow without a record. */
        vlan_transparent *slot = free_entry(table);
        if (slot == nullptr) {
            SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] no free transparent entry, tunnel_id = %d refused\r\n", el.tunnel_id);
            if (result == SWITCH_OK)
                result = SWITCH_E_FULL;
            continue;
        }
        const Cover cover = find_cover(port, t);

        vlan_flow_info req = transparent_request(onu, 0, t.in_num, t.cvlan.vid, t.svlan.vid, ptag);
        const bool own_tunnel = !tunnel_shared(table, pon_port, el.tunnel_id);
        bool left = false;
        const int32_t rv = switch_create_flow(phy, el.tunnel_id, req, own_tunnel, false, SWITCH_HERE, &left);
        const uint16_t flowid = req.flowid;
        if (rv != SWITCH_OK) {
            result = rv;
            /* What the processor would not take down is recorded, so that
             * the delete finishes it. */
            if (left) {
                record_entry(table, *slot, el, t, volt, 0, flowid, t.in_num, t.cvlan, t.svlan);
                enter_tunnel(tunnels, pon_port, onu, el.tunnel_id);
            }
            break;
        }
        if (ip_switch) {
            npd_flow_key_t key{};
            key.flowid = flowid;
            const uint32_t ret = Npd_Api_Security_SetIPBindSwitch(key, el.ip_type, el.ip_spoof_en);
            if (ret != 0) {
                switch_console("Ip Spoof Enable Error:0x%xVeip_Index:%u FlowID:%u IP_Type:%u IP_Spoof_En:%u. \r\n", ret,
                               el.veip_index, flowid, el.ip_type, el.ip_spoof_en);
                step(SWITCH_E_FAIL);
            }
        }

        /* Outer tags: the cover's, or the element's own when passed through. */
        uint8_t out_num = t.in_num;
        vlan_info out_c = t.cvlan;
        vlan_info out_s = t.svlan;
        SwitchFlowSettings settings;
        vlan_oper_rule &rule = settings.rule;
        rule.in_cvid = t.cvlan.vid;
        rule.out_cvid = static_cast<uint16_t>(SWITCH_VLAN_NONE);
        rule.out_svid = static_cast<uint16_t>(SWITCH_VLAN_NONE);
        if (cover.svc != nullptr) {
            out_num = cover.svc->outVlanNum;
            out_c = cover.svc->out_cvlan;
            out_s = cover.svc->out_svlan;
            if (t.in_num != 0) {
                rule.enTagRmRule = t.in_num;
                rule.enTagAddRule = out_num;
                rule.out_cvid = out_c.vid;
                rule.out_svid = out_s.vid;
            } else if (!cover.range) {
                /* One tag added, the S-VLAN; recorded with the service's two
                 * outer tags, as the port service's add records it. */
                rule.enTagAddRule = 1;
                rule.out_cvid = cover.svc->out_svlan.vid;
            }
        }
        if (cover.svc != nullptr) {
            /* The covering port service's rate limits, as when it was added. */
            const switch_port_service_rate &rates = switch_port_service_rates(pon_port, *cover.svc);
            settings.up_rate = &rates.up_rate;
            settings.dn_rate = &rates.dn_rate;
        }
        settings.join_vid = switch_attachable_vlan(attach_vid(out_num, out_c, out_s));
        settings.tags = SwitchFlowTags{t.svlan, t.cvlan, out_s, out_c};
        step(switch_program_flow(volt, pon_port, onu, flowid, settings));

        /* A tagged element stacked by a range service keeps its own C-VLAN
         * inside the S-VLAN, and is recorded so, as the port services record it. */
        const vlan_info recorded_c = cover.range && t.in_num != 0 ? t.cvlan : out_c;
        record_entry(table, *slot, el, t, volt, cover.cmd, flowid, out_num, recorded_c, out_s);
        switch_touch_for_write(tunnels[0].rsv);
        enter_tunnel(tunnels, pon_port, onu, el.tunnel_id);
        if (t.in_num == 0)
            step(apply_port_services(volt, pon_port, onu, el.tunnel_id));
        else
            step(leave_tags_to_entry(volt, pon_port, onu, table, *slot));
    }
    drop_duplicate_tunnels(tunnels);
    /* In use once it records an entry: a table with none stays unused. */
    if (entry_recorded(table))
        table.used = 1;
    SWITCH_SAY_PLAIN(SWITCH_DEBUG_VLAN, "------End: add VOLT:%d PON:%d ONU:%d transparent service------\r\n", volt,
                     pon_port, onu_id);
    return result;
}

int32_t switch_vro40735_del_transparent_service(uint32_t volt, uint16_t pon_port, uint16_t onu_id, uint16_t tunnel) {
    (void)tunnel; /* every transparent flow of the ONU goes */
    uint16_t phy = 0, onu = 0;
    if (check_onu_delete(volt, pon_port, onu_id, &phy, &onu, SWITCH_HERE) != SWITCH_OK)
        return SWITCH_E_PARAM;

    /* Every step is taken; the result is -1 when one failed.  What could not
     * be taken down stays recorded, so that a later delete finishes it. */
    int32_t result = SWITCH_OK;
    int32_t rv = switch_vro40735_fdb_ipaddr_unbind_veip_index_by_onu(volt, pon_port, onu_id);
    if (rv != 0) {
        SWITCH_SAY(SWITCH_ALWAYS,
                   "[%s %d] ipaddr_unbind_veip_index_by_onu error:volt_id:%d port_no:%d onu_id:%d, ret = %d !\r\n",
                   volt, pon_port, onu_id, rv);
        result = SWITCH_E_FAIL;
    }
    if (qmdrv_switch_delete_onuqinq_service_by_onu(volt, pon_port, onu_id) != 0)
        result = SWITCH_E_FAIL;
    /* The ONU's SC-VLAN pairs name its flows, which go: the pairs go first,
     * or downstream traffic of a pair would reach whatever flow takes the id next. */
    const switch_scvlan_info &pairs = g_switch_scvlan_info[pon_port - 1u][onu - 1u];
    if (pairs.count != 0 && switch_vro40735_delete_scvlan_forward_info(pairs.volt, pon_port, onu_id) != SWITCH_OK)
        result = SWITCH_E_FAIL;

    SwitchLockGuard lock(g_switch_vlan_op_lock);
    switch_onu_transparent_table &table = g_switch_onu_vlan_transparent[pon_port - 1u][onu - 1u];
    switch_onu_tunnel_entry(&tunnels)[SWITCH_TUNNEL_NUM] = g_switch_onu_transparent_tunnelid[pon_port - 1u][onu - 1u];

    bool any = false, kept = false;
    for (vlan_transparent &e : switch_onu_entries(table)) {
        if (!e.used)
            continue;
        any = true;
        if (remove_entry(volt, pon_port, onu, phy, e, SWITCH_HERE) != SWITCH_OK)
            result = SWITCH_E_FAIL;
        kept = kept || e.used;
    }
    /* The tunnels' mappings, once no flow of the ONU is left on them. */
    for (switch_onu_tunnel_entry &t : tunnels) {
        if (!t.used)
            continue;
        any = true;
        if (entry_on_tunnel(table, t.tunnel_id))
            continue;
        if (!private_tunnel_in_use(pon_port, t.tunnel_id)) {
            rv = switch_vro_del_flow_port(phy, t.tunnel_id);
            if (rv != SWITCH_OK) {
                SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, del flow port error!. ret = %d\r\n", rv);
                result = SWITCH_E_FAIL;
                kept = true;
                continue;
            }
        }
        release_tunnel(t, pon_port, onu);
    }
    if (!any)
        SWITCH_SAY(SWITCH_ALWAYS, "[%s %d]:flow is not need delete!\n");
    if (!kept && (table.used != 0 || table.entry_end != 0)) {
        table.used = 0;
        table.entry_end = 0;
    }
    if (switch_vro_release_left_vsvlans() != SWITCH_OK)
        result = SWITCH_E_FAIL;
    return result;
}

int32_t switch_vro_get_port_used_private_service_num(uint32_t pon_port, uint32_t *used_num) {
    if (used_num == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s:%d] Input error, used_num is NULL \r\n");
    if (pon_port == 0 || pon_port > SWITCH_PON_PORT_NUM)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_DEBUG_ERROR, "[%s %d], port_no = %d, Input error!\n", pon_port);
    SwitchLockGuard lock(g_switch_vlan_op_lock);
    uint32_t n = 0;
    for (uint32_t o = 0; o < SWITCH_ONU_NUM; o++) {
        const switch_onu_communicate_info &info = g_switch_onu_communicate_info[pon_port - 1u][o];
        if (!info.enabled)
            continue;
        for (const switch_communicate_flow &f : info.flow)
            n += f.used ? 1u : 0u;
    }
    *used_num = n;
    return SWITCH_OK;
}

int32_t switch_vro40735_add_onu_private_communicate_service(uint32_t volt, uint16_t pon_port, uint16_t onu_id,
                                                            switch_private_service *services, uint16_t count) {
    if (switch_check_request(volt, pon_port, services, "services", SWITCH_HERE) != SWITCH_OK)
        return SWITCH_E_PARAM;
    if (onu_id == 0 || onu_id > SWITCH_ONU_NUM || count > SWITCH_COMMUNICATE_NUM)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_DEBUG_ERROR, "[%s %d] onu_id=%d num=%d Input error!\n", onu_id, count);
    for (uint32_t i = 0; i < count; i++) {
        if (services[i].vlan_id == 0 || services[i].vlan_id > 4094u || services[i].tunnel_id >= kTunnelLimit)
            SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_DEBUG_ERROR, "[%s %d] vlan_id=%d tunnel_id=%d Input error!\n",
                          services[i].vlan_id, services[i].tunnel_id);
    }
    uint16_t phy = 0;
    if (switch_qinq_convert_port(pon_port, &phy, SWITCH_HERE) != SWITCH_OK)
        return SWITCH_E_PARAM;
    uint16_t onu = 0;
    if (switch_vro40735_get_switch_internal_onuid(onu_id, &onu) != 0 || onu == 0 || onu > SWITCH_ONU_NUM)
        return SWITCH_E_PARAM;

    SwitchLockGuard lock(g_switch_vlan_op_lock);
    /* A tunnel another ONU's transparent service holds is refused whole (the
     * private services of several ONUs may share one). */
    for (uint32_t i = 0; i < count; i++) {
        const uint16_t tunnel = services[i].tunnel_id;
        const uint8_t holder = g_switch_pon_tunnel_owner[pon_port - 1u][tunnel % SWITCH_PON_TUNNEL_NUM];
        const uint32_t other = holder != onu ? holder : 0;
        if (other != 0) {
            switch_console("[%s %d] tunnel_id = %d belongs to onu %d of port %d, refused\r\n", __func__, __LINE__,
                           tunnel, other == SWITCH_ONU_NUM ? 1 : other + 1, pon_port);
            return SWITCH_E_FULL;
        }
    }
    switch_onu_communicate_info &info = g_switch_onu_communicate_info[pon_port - 1u][onu - 1u];
    switch_onu_communicate_tunnelid &tun = g_switch_onu_communicate_tunnelid[pon_port - 1u][onu - 1u];
    const switch_onu_tunnel_entry(&transparent)[SWITCH_TUNNEL_NUM] =
        g_switch_onu_transparent_tunnelid[pon_port - 1u][onu - 1u];
    int32_t result = SWITCH_OK;
    auto step = [&result](int32_t r) {
        if (r != SWITCH_OK && result == SWITCH_OK)
            result = SWITCH_E_FAIL;
    };
    for (uint32_t i = 0; i < count; i++) {
        const switch_private_service &svc = services[i];
        bool exists = false;
        int32_t slot = -1;
        for (uint32_t k = 0; k < SWITCH_COMMUNICATE_NUM; k++) {
            if (info.flow[k].used && info.flow[k].vlan_id == svc.vlan_id && tun.tunnel[k].tunnel_id == svc.tunnel_id)
                exists = true;
            else if (!info.flow[k].used && !tun.tunnel[k].used && slot < 0)
                slot = static_cast<int32_t>(k);
        }
        if (exists) {
            SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] manage vlan already exist!\n");
            continue;
        }
        if (slot < 0)
            SWITCH_REFUSE(SWITCH_E_FULL, SWITCH_DEBUG_ERROR, "[%s %d] no free private service entry!\n");
        vlan_flow_info req = transparent_request(onu, 0, 1, svc.vlan_id, 0, 0);
        const bool own_tunnel = !tunnel_listed(transparent, svc.tunnel_id) &&
                                !private_tunnel_in_use(pon_port, svc.tunnel_id);
        bool left = false;
        const int32_t rv = switch_create_flow(phy, svc.tunnel_id, req, own_tunnel, false, SWITCH_HERE, &left);
        const uint16_t flowid = req.flowid;
        if (rv != SWITCH_OK) {
            /* Recorded when the processor would not take it down. */
            if (left)
                record_private(pon_port, info, tun, static_cast<uint32_t>(slot), flowid, svc);
            return rv;
        }
        const uint32_t ret = Npd_Api_Flow_SetUpFlowFwdMode(flowid, kUpFwdModeNormal);
        if (ret != 0) {
            SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
            step(SWITCH_E_FAIL);
        }
        SwitchFlowSettings settings;
        settings.rule.in_cvid = svc.vlan_id;
        settings.rule.out_cvid = static_cast<uint16_t>(SWITCH_VLAN_NONE);
        settings.rule.out_svid = static_cast<uint16_t>(SWITCH_VLAN_NONE);
        settings.join_vid = svc.vlan_id;
        step(switch_program_flow(volt, pon_port, onu, flowid, settings));
        record_private(pon_port, info, tun, static_cast<uint32_t>(slot), flowid, svc);
    }
    return result;
}

int32_t switch_vro40735_del_onu_private_communicate_service(uint32_t volt, uint16_t pon_port, uint16_t onu_id) {
    uint16_t phy = 0, onu = 0;
    if (check_onu_delete(volt, pon_port, onu_id, &phy, &onu, SWITCH_HERE) != SWITCH_OK)
        return SWITCH_E_PARAM;

    SwitchLockGuard lock(g_switch_vlan_op_lock);
    switch_onu_communicate_info &info = g_switch_onu_communicate_info[pon_port - 1u][onu - 1u];
    switch_onu_communicate_tunnelid &tun = g_switch_onu_communicate_tunnelid[pon_port - 1u][onu - 1u];
    const switch_onu_tunnel_entry(&transparent)[SWITCH_TUNNEL_NUM] =
        g_switch_onu_transparent_tunnelid[pon_port - 1u][onu - 1u];

    /* The flows first; a flow that cannot be taken down keeps its entry. */
    int32_t result = SWITCH_OK;
    for (uint32_t k = 0; k < SWITCH_COMMUNICATE_NUM; k++) {
        switch_communicate_flow &f = info.flow[k];
        if (!f.used)
            continue;
        const uint16_t tunnel_id = tun.tunnel[k].tunnel_id;
        if (f.flowid < SWITCH_FLOWID_NUM && switch_vro_flowid_is_used(f.flowid)) {
            const vlan_flow_info req = transparent_request(onu, f.flowid, 1, f.vlan_id, 0, 0);
            const int32_t rv = switch_vro_remove_flow(phy, tunnel_id, &req);
            if (rv != SWITCH_OK) {
                SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] del flow error:flowid:%d tunnel_id:%d, ret = %d !\n", f.flowid,
                           tunnel_id, rv);
                result = SWITCH_E_FAIL;
            }
            if (switch_vro_flowid_is_used(f.flowid))
                continue;
        }
        f = switch_communicate_flow{};
    }
    const uint8_t was_enabled = info.enabled;
    info.enabled = 0;
    for (const switch_communicate_flow &f : info.flow)
        info.enabled = static_cast<uint8_t>(info.enabled | f.used);
    if (was_enabled != 0 && info.enabled == 0 && s_port_private_onus[pon_port - 1u] != 0)
        s_port_private_onus[pon_port - 1u]--;

    /* Then the mapping of each tunnel no flow uses any more; an entry whose
     * mapping cannot be taken down stays as its record. */
    uint32_t in_use = 0;
    (void)switch_vro_get_port_used_private_service_num(pon_port, &in_use);
    for (uint32_t k = 0; k < SWITCH_COMMUNICATE_NUM; k++) {
        if (!tun.tunnel[k].used || info.flow[k].used)
            continue;
        const uint16_t tunnel_id = tun.tunnel[k].tunnel_id;
        /* The ONU's transparent flows use it, or another ONU of the port
         * opened it since. */
        const bool still_used = (in_use != 0 && private_tunnel_in_use(pon_port, tunnel_id)) ||
                                tunnel_listed(transparent, tunnel_id) ||
                                g_switch_pon_tunnel_owner[pon_port - 1u][tunnel_id % SWITCH_PON_TUNNEL_NUM] != 0;
        if (!still_used && switch_vro_del_flow_port(phy, tunnel_id) != SWITCH_OK) {
            SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] switch_vro_del_flow_port phy_portid:%d tunnel_id:%d !\r\n", phy,
                       tunnel_id);
            result = SWITCH_E_FAIL;
            continue;
        }
        for (uint32_t j = k; j < SWITCH_COMMUNICATE_NUM; j++)
            if (tun.tunnel[j].used && !info.flow[j].used && tun.tunnel[j].tunnel_id == tunnel_id)
                tun.tunnel[j] = switch_onu_tunnel_entry{};
    }
    tun.enabled = 0;
    for (const switch_onu_tunnel_entry &t : tun.tunnel)
        tun.enabled = static_cast<uint8_t>(tun.enabled | t.used);
    if (switch_vro_release_left_vsvlans() != SWITCH_OK)
        result = SWITCH_E_FAIL;
    return result;
}

} /* extern "C" */
