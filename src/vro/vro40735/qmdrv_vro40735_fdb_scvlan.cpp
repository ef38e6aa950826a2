/*
 * SC-VLAN forwarding: the forwarding mode (the processor's upstream and
 * downstream MAC mode) of each virtual-switch VLAN, and the static MAC-table
 * entries keyed by (S-VLAN, C-VLAN) that tie each pair an ONU uses to the
 * flow that produces it.  Every table here is guarded by
 * g_switch_mac_op_lock; the flow-in-FID records and the ONU tables it reads
 * belong to provisioning, so g_switch_vlan_op_lock is taken first (lock
 * order: switch_common.h).
 */
#include <string.h>

#include "npd_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_fdb.h"
#include "vro_services.h"

extern "C" {

// Two related jobs share the VS VLAN index. switch_vro40735_set_svlan_fwd_mode changes a VLAN's
// MAC modes with its flows taken out first and put back afterwards, and stores the mode here by
// volt and VLAN. switch_vro40735_set_scvlan_forward_info replaces an ONU's pairs: it deletes the
// recorded ones, then reads the upstream VLAN rule of the ONU's flows and installs an entry where
// a rule yields a wanted pair. The delete works from that record and also resets the MAC modes of
// VLANs that have no flows left.
uint16_t g_switch_vs_mac_vlan[SWITCH_VOLT_NUM][SWITCH_VS_MAC_VLAN_NUM];
// The pairs installed for an ONU, indexed by logical port minus 1 and internal ONU id minus 1. The
// delete relies on count and pair matching what the processor holds.
switch_scvlan_info g_switch_scvlan_info[SWITCH_PON_PORT_NUM][SWITCH_ONU_NUM];

} // extern "C"

namespace {

constexpr uint32_t kVlanLimit = 4096u;

bool vlan_valid(uint16_t vid) { return switch_check_vlan_valid(vid) == 1; }

// Each volt owns a block of 4096 indexes: volt 2, VLAN 100 gives 2 * 4096 + 100 = 8292. The masks
// cap the result at 65535, so it fits the 16-bit VS VLAN number.
uint32_t vs_index(uint32_t volt, uint32_t vlan) { return (volt & 0xFu) * kVlanLimit + (vlan & 0xFFFu); }

/* The pair (S', C') a flow produces upstream from the service's input
 * VLANs; false when it produces none this code installs. */
bool output_pair(const npd_vlan_oper_t &rule, uint16_t in_cvid, uint16_t in_svid, uint16_t *s, uint16_t *c) {
    const bool c_ok = vlan_valid(in_cvid);
    const bool s_ok = vlan_valid(in_svid);
    // One tag is pushed and none removed, so vlan1 becomes the outer tag and the former outermost
    // tag becomes the inner one. With vlan1 = 200, a frame tagged only C 10 leaves as (200, 10).
    if (rule.rm_rule == 0 && rule.add_rule == 1) {
        if (c_ok && !s_ok) {
            *s = rule.vlan1;
            *c = in_cvid;
            return true;
        }
        // With both tags present the old S-VLAN ends up directly under the new tag: S 100, C 10
        // and vlan1 = 200 give (200, 100), and C 10 is no longer part of the key.
        if (c_ok && s_ok) {
            *s = rule.vlan1;
            *c = in_svid;
            return true;
        }
        return false;
    }
    // Two pushed tags hide whatever came in, so the pair is taken from the rule alone and the
    // input VLANs are not checked.
    if (rule.add_rule == 2) {
        *s = rule.vlan1;
        *c = rule.vlan2;
        return true;
    }
    // The outer tag is swapped and the inner one kept: S 100, C 10 with vlan1 = 200 gives (200,
    // 10).
    if (rule.rm_rule == 1 && rule.add_rule == 1 && c_ok && s_ok) {
        *s = rule.vlan1;
        *c = in_cvid;
        return true;
    }
    return false;
}

// Next also covers a flow that has nothing to install; Fail makes the caller stop the whole list.
enum class Step { Next, Fail };

/*
 * Installs (S, C) for one flow when the flow produces that pair.  Called
 * with g_switch_mac_op_lock held.
 */
Step install_for_flow(uint32_t volt, uint32_t phy_port, uint32_t flowid, uint16_t in_cvid, uint16_t in_svid,
                      const switch_scvlan_t &want, switch_scvlan_info *rec) {
    if (flowid >= SWITCH_FLOWID_NUM)
        return Step::Next; /* no flow behind the slot */
    npd_vlan_oper_t rule{};
    const uint32_t ret = Npd_Api_Flow_GetUpVlanOperRule(flowid, &rule);
    if (ret != 0) {
        switch_console("%s:%d, ret = %d\r\n", "switch_vro40735_set_scvlan_forward_info", __LINE__,
                       static_cast<int>(ret));
        return Step::Fail;
    }
    uint16_t s = 0, c = 0;
    // A flow that yields no pair, or a different one, is passed over without an error: the caller
    // tries the wanted pair against the ONU's flows in turn.
    if (!output_pair(rule, in_cvid, in_svid, &s, &c) || s != want.svlan || c != want.cvlan)
        return Step::Next;
    // Checked before the processor is asked, because an entry without a record slot could not be
    // found again by the delete.
    if (rec->count >= SWITCH_SCVLAN_PAIR_NUM) {
        switch_console("[%s %d] scvlan record full, svlan = %d cvlan = %d flowid = %d\r\n",
                       "switch_vro40735_set_scvlan_forward_info", __LINE__, want.svlan, want.cvlan, flowid);
        return Step::Fail;
    }
    npd_scvlan_mac_t entry{};
    entry.phy_port = phy_port;
    entry.flowid = flowid;
    const uint32_t add = Npd_Api_Mac_AddMacBySCVlan(vs_index(volt, want.svlan), want.cvlan, &entry);
    if (add != 0) {
        switch_console("%s:%d, ret = %d\r\n", "switch_vro40735_set_scvlan_forward_info", __LINE__,
                       static_cast<int>(add));
        return Step::Fail;
    }
    // Recorded only after the processor accepted the entry, so after a failure part-way the record
    // still lists exactly what was installed.
    rec->pair[rec->count] = want;
    ++rec->count;
    return Step::Next;
}

} // namespace

extern "C" {

/* Every recorded flow is taken; -1 when the processor refused one.  A flow
 * that is already out of the VS VLAN counts as taken out. */
int32_t switch_vro_unband_flow_in_fid(uint16_t vs_vlan, uint32_t enable) {
    if (enable > 1u)
        return SWITCH_E_PARAM;
    // A VS VLAN without a flow record has nothing to move, which counts as success.
    const switch_fid_flow_info *rec = switch_vro_find_flow_in_fid(vs_vlan);
    if (rec == nullptr)
        return SWITCH_OK;
    int32_t result = SWITCH_OK;
    // The count is capped at the array size, so the loop stays inside flowid even if the count is
    // larger.
    const uint32_t n = rec->vs_vlan_count < SWITCH_FID_FLOW_MAX ? rec->vs_vlan_count : SWITCH_FID_FLOW_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t flow = rec->flowid[i];
        if (enable == 1u) {
            uint32_t ret = Npd_Api_Flow_AddFlowToVlan(0, vs_vlan, flow);
            if (ret != 0) {
                SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, vs_vlanid = %d, flowid=%d\r\n", vs_vlan, flow);
                result = SWITCH_E_FAIL;
                // A flow that could not join the VLAN is not put on its broadcast list either; the
                // loop goes on with the next flow.
                continue;
            }
            ret = Npd_Api_Flow_AddFlowToVlanBcList(vs_vlan, flow, 0);
            if (ret != 0) {
                SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int>(ret));
                result = SWITCH_E_FAIL;
            }
        } else {
            const uint32_t ret = Npd_Api_Flow_DelFlowFromVlan(vs_vlan, flow, 0);
            if (ret != 0 && ret != SWITCH_NPD_NOT_FOUND) {
                SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, vs_vlanid = %d, flowid=%d\r\n", vs_vlan, flow);
                result = SWITCH_E_FAIL;
            }
        }
    }
    return result;
}

// Sets the flag to 1 when the VS VLAN has at least one recorded flow. A missing record and an
// empty one both give 0.
int32_t switch_vro_check_flow_in_fid(uint16_t vs_vlan, uint32_t *flag) {
    if (flag == nullptr)
        return SWITCH_E_PARAM;
    const switch_fid_flow_info *rec = switch_vro_find_flow_in_fid(vs_vlan);
    *flag = (rec != nullptr && rec->vs_vlan_count != 0) ? 1u : 0u;
    return SWITCH_OK;
}

/*
 * Mode 1 holds one reference of the VS VLAN for as long as it is set, so
 * that the VS VLAN whose MAC modes it changed stays; mode 0 gives it back.
 * Every step is taken; the mode is stored (with its reference) once the VS
 * VLAN is held, and -1 reports a step the processor refused.
 */
int32_t switch_vro40735_set_svlan_fwd_mode(uint32_t volt, uint16_t vlan, uint32_t mode) {
    if (volt >= SWITCH_VOLT_NUM || !switch_check_vlan_tag(vlan) || mode > 1u)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s:%d] Input error for volt_id=%d svlan=%d fwd_mode=%d\r\n",
                      volt, vlan, mode);
    // Both locks are held to the end, so the flow records cannot change between taking the flows
    // out and putting them back.
    SwitchLockGuard provisioning(g_switch_vlan_op_lock);
    SwitchLockGuard guard(g_switch_mac_op_lock);
    uint16_t &stored = g_switch_vs_mac_vlan[volt][vlan];
    // Without this test, setting mode 1 twice would take a second reference that a single mode 0
    // could not give back.
    if (stored == mode)
        return SWITCH_OK;
    // The reference is taken before anything is changed; if it fails, the modes, the flows and the
    // stored value are as they were.
    if (mode == 1u) {
        const int32_t rv = switch_vro_add_vsvlan(volt, vlan);
        if (rv != SWITCH_OK)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_DEBUG_VLAN, "[%s:%d] call switch_vro_add_vsvlan failed with rv=0x%xr\n",
                          static_cast<unsigned>(rv));
    }
    int32_t result = SWITCH_OK;
    const uint16_t vs_vlan = static_cast<uint16_t>(vs_index(volt, vlan));
    // The flows leave the VS VLAN before its MAC modes change and come back once both directions
    // are set.
    if (switch_vro_unband_flow_in_fid(vs_vlan, 0) != SWITCH_OK)
        result = SWITCH_E_FAIL;
    uint32_t ret = Npd_Api_Vlan_SetVlanUpMacMode(vs_vlan, mode);
    if (ret != 0) {
        SWITCH_SAY(SWITCH_ALWAYS, "[%s:%d] call Npd_Api_Vlan_SetVlanUpMacMode failed with ret=0x%x\r\n", ret);
        result = SWITCH_E_FAIL;
    }
    ret = Npd_Api_Vlan_SetVlanDnMacMode(vs_vlan, mode);
    if (ret != 0) {
        SWITCH_SAY(SWITCH_ALWAYS, "[%s:%d] call Npd_Api_Vlan_SetVlanDnMacMode failed with ret=0x%x\r\n", ret);
        result = SWITCH_E_FAIL;
    }
    if (switch_vro_unband_flow_in_fid(vs_vlan, 1) != SWITCH_OK)
        result = SWITCH_E_FAIL;
    // The reference goes last, since the steps above still need the VS VLAN to exist.
    if (mode == 0u && switch_vro_del_vsvlan(volt, vlan) != SWITCH_OK)
        result = SWITCH_E_FAIL;
    stored = static_cast<uint16_t>(mode);
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s:%d] vs_svlanid=%d fwd_mode=%d\r\n", vs_vlan, mode);
    return result;
}

// Replaces the ONU's pairs with the list. The arguments are checked and the ids mapped first, then
// the old pairs are deleted, then each wanted pair is tried against the flows of the ONU's used
// tunnel entries. A count of 0, for which list may be null, only removes the old pairs.
int32_t switch_vro40735_set_scvlan_forward_info(uint32_t volt, uint16_t port_no, uint16_t onu_id, uint16_t scvlan_count,
                                                switch_scvlan_t *list) {
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "%s:%d, volt_id = %d port_no = %d onu_id = %d scvlan_count = %d\r\n", volt, port_no,
               onu_id, scvlan_count);
    if (port_no < 1u || port_no > SWITCH_PON_PORT_NUM)
        SWITCH_REFUSE_PLAIN(SWITCH_E_FAIL, SWITCH_AS_ERROR, "port_no para error!port_no=%d\n", port_no);
    if (onu_id < 1u || onu_id > SWITCH_ONU_NUM)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_AS_ERROR, "%s%d, onu id %d error \n", onu_id);
    if (scvlan_count > SWITCH_SCVLAN_PAIR_NUM)
        SWITCH_REFUSE_PLAIN(SWITCH_E_FAIL, SWITCH_AS_ERROR, "scvlan_count para error!scvlan_count=%d\n", scvlan_count);
    if (volt >= SWITCH_VOLT_NUM)
        SWITCH_REFUSE_PLAIN(SWITCH_E_FAIL, SWITCH_AS_ERROR, "volt_id para error!volt_id=%d\n", volt);
    if (list == nullptr && scvlan_count != 0)
        SWITCH_REFUSE_PLAIN(SWITCH_E_PARAM, SWITCH_AS_ERROR, "%s(%d)%s%s(%d)\r\n", "list", 0, "==", "NULL", 0);
    /* Refused before the ONU's installed pairs are taken down. */
    for (uint32_t k = 0; k < scvlan_count; ++k) {
        if (!switch_check_vlan_tag(list[k].svlan) || !switch_check_vlan_tag(list[k].cvlan))
            SWITCH_REFUSE_PLAIN(SWITCH_E_PARAM, SWITCH_AS_ERROR, "scvlan para error!svlan=%d cvlan=%d\n", list[k].svlan,
                                list[k].cvlan);
    }
    uint16_t phy = 0;
    if (switch_vro40735_logicport_to_physicalport(port_no, &phy) != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_AS_ERROR, "[%s %d] port map failed\n");
    // The ONU id is translated to the internal number; that number minus 1 indexes the tables, not
    // the caller's id.
    uint16_t sw_onu = 0;
    if (switch_vro40735_get_switch_internal_onuid(onu_id, &sw_onu) != SWITCH_OK)
        return SWITCH_E_FAIL;

    // Held across the delete and the install, so the ONU's tunnel table stays the same between
    // them. The delete takes this lock again, which requires a lock that its owner can take twice.
    SwitchLockGuard provisioning(g_switch_vlan_op_lock);
    /* The previous pairs go first; while they cannot, nothing new is installed. */
    if (switch_vro40735_delete_scvlan_forward_info(volt, port_no, onu_id) != SWITCH_OK)
        return SWITCH_E_FAIL;

    SwitchLockGuard guard(g_switch_mac_op_lock);
    switch_scvlan_info &rec = g_switch_scvlan_info[port_no - 1u][sw_onu - 1u];
    const switch_onu_transparent_table &table = g_switch_onu_vlan_transparent[port_no - 1u][sw_onu - 1u];
    for (uint32_t k = 0; k < scvlan_count; ++k) {
        const switch_scvlan_t want = list[k];
        for (uint32_t i = 0; i < SWITCH_TUNNEL_NUM; ++i) {
            const vlan_transparent &entry = table.entry[i];
            if (!entry.used)
                continue;
            const uint16_t in_cvid = entry.in_cvlan.vid;
            const uint16_t in_svid = entry.in_svlan.vid;
            // An ordinary entry has one flow of its own. An entry with tls_used set to 1 keeps its
            // flows in slots instead, and they share the entry's input VLANs.
            if (entry.tls_used != 1u) {
                // Stopping here leaves the pairs already installed in the record, where the next
                // delete finds them.
                if (install_for_flow(volt, phy, entry.flowid, in_cvid, in_svid, want, &rec) == Step::Fail)
                    return SWITCH_E_FAIL;
                continue;
            }
            for (uint32_t t = 0; t < SWITCH_TLS_SLOT_NUM; ++t) {
                if (!entry.tls_slot[t].used)
                    continue;
                if (install_for_flow(volt, phy, entry.tls_slot[t].flowid, in_cvid, in_svid, want, &rec) == Step::Fail)
                    return SWITCH_E_FAIL;
            }
        }
    }
    rec.volt = volt;
    return SWITCH_OK;
}

// Works in two passes: first the recorded MAC entries are removed, then MAC modes are reset for
// the VLANs concerned. The volt must be the one the pairs were installed with, because the entry
// keys are built again from it.
int32_t switch_vro40735_delete_scvlan_forward_info(uint32_t volt, uint16_t port_no, uint16_t onu_id) {
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s:%d] volt_id=%d port_no=%d onu_id=%d\r\n", volt, port_no, onu_id);
    if (volt >= SWITCH_VOLT_NUM || port_no < 1u || port_no > SWITCH_PON_PORT_NUM || onu_id < 1u ||
        onu_id > SWITCH_ONU_NUM) {
        SWITCH_SAY(SWITCH_ALWAYS, "[%s:%d] Input error for volt_id=%d port_no=%d onu_id=%d\r\n", volt, port_no, onu_id);
        return SWITCH_E_FAIL;
    }
    uint16_t phy = 0;
    if (switch_vro40735_logicport_to_physicalport(port_no, &phy) != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] port map failed\n");
    uint16_t sw_onu = 0;
    if (switch_vro40735_get_switch_internal_onuid(onu_id, &sw_onu) != SWITCH_OK)
        return SWITCH_E_FAIL;

    SwitchLockGuard provisioning(g_switch_vlan_op_lock);
    SwitchLockGuard guard(g_switch_mac_op_lock);
    switch_scvlan_info &rec = g_switch_scvlan_info[port_no - 1u][sw_onu - 1u];
    const uint32_t n = rec.count < SWITCH_SCVLAN_PAIR_NUM ? rec.count : SWITCH_SCVLAN_PAIR_NUM;
    for (uint32_t i = 0; i < n; ++i) {
        // A refusal returns before count is cleared, so the record keeps its pairs and the caller
        // sees that the delete is unfinished.
        const uint32_t ret = Npd_Api_Mac_DelMacBySCVlan(vs_index(volt, rec.pair[i].svlan), rec.pair[i].cvlan);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                          "[%s:%d] call Npd_Api_Mac_DelMacBySCVlan failed with  ret=0x%x\r\n", ret);
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t svlan = rec.pair[i].svlan & 0xFFFu;
        // Only a VLAN whose stored forwarding mode is 1 has modes to reset.
        if (g_switch_vs_mac_vlan[volt][svlan] != 1u)
            continue;
        const uint16_t vs_vlan = static_cast<uint16_t>(vs_index(volt, svlan));
        uint32_t has_flows = 0;
        (void)switch_vro_check_flow_in_fid(vs_vlan, &has_flows);
        // Flows still in the VS VLAN depend on its MAC mode, so it is left alone while there are
        // some.
        if (has_flows != 0)
            continue;
        uint32_t ret = Npd_Api_Vlan_SetVlanUpMacMode(vs_vlan, 0);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                          "[%s:%d] call Npd_Api_Vlan_SetVlanUpMacMode(%d,%d) failed with ret=0x%x\r\n", vs_vlan, 0,
                          ret);
        ret = Npd_Api_Vlan_SetVlanDnMacMode(vs_vlan, 0);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                          "[%s:%d] call Npd_Api_Vlan_SetVlanDnMacMode(%d,%d) failed with ret=0x%x\r\n", vs_vlan, 0,
                          ret);
    }
    // Reached only when no step was refused. Clearing the count is enough to empty the record, as
    // the pair slots are read only below it.
    rec.count = 0;
    return SWITCH_OK;
}

} // extern "C"
