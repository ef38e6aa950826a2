/*
 * Flow primitives: the steps every service builder assembles its flows from
 * (tunnel mapping, flow creation and deletion, VLAN operation rules, rate
 * limits, priority policy and TPIDs, subscriber queue, VS VLAN attachment).
 * None takes a lock: the builders hold g_switch_vlan_op_lock around them.
 */
#include "npd_api.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_qos.h"
#include "vro_security.h"
#include "vro_services.h"

// Tunnel ids run from 0 to 4095; tunnel_map refuses 4096 and above, before anything is sent to the
// processor. The two highest ids, 4095 and 4094, get numbers of their own in
// switch_vro_adjust_tunnel.
#define SWITCH_TUNNEL_LIMIT 4096u
#define SWITCH_TUNNEL_BC_ALL 4095u
#define SWITCH_TUNNEL_BC_MNG 4094u

extern "C" {

// Gives the tunnel number by which the management port knows a tunnel. When the PON port is its
// own management port the number is unchanged; otherwise 4094 becomes 4093, 4095 becomes 0 and the
// rest pass through. Creation and removal both go through this function, so that they name the
// same entry; a change here must suit both.
uint32_t switch_vro_adjust_tunnel(uint32_t mng_port, uint32_t phy_port, uint32_t tunnel) {
    if (mng_port == phy_port)
        return tunnel;
    if (tunnel == SWITCH_TUNNEL_BC_MNG)
        return SWITCH_TUNNEL_BC_MNG - 1u;
    if (tunnel == SWITCH_TUNNEL_BC_ALL)
        return 0;
    return tunnel;
}

// The ONU number written into the egress encapsulation: ONU 1 gives 129, ONU 128 gives 130, and
// the ids between them, such as 57, stay as they are. There is no range check, so a larger id is
// simply cut to 16 bits.
uint16_t switch_vro_encap_onu(uint32_t onu) {
    if (onu == 1u)
        return 129;
    if (onu == SWITCH_ONU_NUM)
        return 130;
    return static_cast<uint16_t>(onu);
}

/* A VLAN id of 0 or 65535 is absent and given to the processor as 0. */
uint16_t switch_vro_flow_vid(uint16_t vid) { return (vid == 0 || vid == SWITCH_VLAN_NONE) ? 0 : vid; }

/* Management port of a physical PON port; -1 (logged) when it has none. */
int32_t switch_vro_flow_mng_port(uint32_t phy_port, uint16_t *mng_port) {
    if (qmdrv_switch_vro_phy2mange_port(phy_port, mng_port) != 0) {
        SWITCH_LOG_AT(SWITCH_LOG_ERROR, "[%s %d] call qmdrv_switch_vro_phy2mange_port(%d) failed\r\n", phy_port);
        return SWITCH_E_FAIL;
    }
    return SWITCH_OK;
}

// Describes one GEM mapping: the key is the management port with the adjusted tunnel, and the pair
// holds the real PON port with the unadjusted one. Level 1 fills pair[0], level 2 fills pair[1],
// and the other pair stays zero. For example, PON port 5 under management port 1 with tunnel 4095
// gives tunnel 0, level 2 and pair[1] = {5, 4095}.
npd_gemport_map_t switch_vro_gem_map(uint32_t mng_port, uint32_t phy_port, uint32_t tunnel) {
    npd_gemport_map_t map{};
    map.mng_port = mng_port;
    map.tunnel = switch_vro_adjust_tunnel(mng_port, phy_port, tunnel);
    map.level = mng_port == phy_port ? 1u : 2u;
    map.pair[map.level - 1u].pon_port = phy_port;
    map.pair[map.level - 1u].tunnel = tunnel;
    return map;
}

/* --------------------------------------------------------- tunnels */

/* The start the mapping and the unmapping of a tunnel share: the tunnel
 * checked (in the caller's name), the management port looked up, the GEM
 * mapping record built.  0, -4 or -1. */
static int32_t tunnel_map(uint32_t phy_port, uint32_t tunnel, uint16_t *mng, npd_gemport_map_t *map, switch_site at) {
    if (tunnel >= SWITCH_TUNNEL_LIMIT)
        SWITCH_REFUSE_AT(at, SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] tunnel_id = %d out of range\r\n", tunnel);
    if (switch_vro_flow_mng_port(phy_port, mng) != SWITCH_OK)
        return SWITCH_E_FAIL;
    *map = switch_vro_gem_map(*mng, phy_port, tunnel);
    return SWITCH_OK;
}

// Makes the GEM mapping, then the link port, then, on request, the subscriber index. A failure
// returns at once and leaves the earlier pieces in place; switch_vro_del_flow_port can take them
// down, since it accepts that some were not made.
int32_t switch_vro_add_flow_port(uint32_t phy_port, uint32_t onu, uint32_t tunnel, uint32_t set_subidx) {
    uint16_t mng = 0;
    npd_gemport_map_t map{};
    const int32_t rv = tunnel_map(phy_port, tunnel, &mng, &map, SWITCH_HERE);
    if (rv != SWITCH_OK)
        return rv;
    npd_gemport_result_t result{};
    uint32_t ret = Npd_Api_Port_AddGemportMapping(&map, 0, &result);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    // The link port is keyed by the physical port but with the adjusted tunnel, the same pair that
    // switch_vro_del_flow_port removes.
    ret = Npd_Api_Port_AddLinkPort(phy_port, map.tunnel);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    // add_vlan_flow passes the request's range_flag as set_subidx, so in that path only range
    // flows get their index set on the port. Other values than 1 skip the step.
    if (set_subidx == 1u) {
        uint16_t logical = 0;
        // The queue lookup below wants the logical port, while the port calls above take the
        // physical one. The translation is a function pointer that may not be set, which is
        // answered like a failed translation, with the parameter error. The mapping and the link
        // port exist by then.
        if (g_func_physicalport_to_logicport == nullptr || g_func_physicalport_to_logicport(phy_port, &logical) != 0)
            SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] port map failed\n");
        uint16_t sqid = 0;
        const int32_t got = switch_get_sqid_by_onu(logical, onu, &sqid);
        if (got != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", got);
        ret = Npd_Api_Port_SetSubIdx(mng, map.tunnel, sqid);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    }
    return SWITCH_OK;
}

/* A removal the driver answers with "not found" had nothing left to remove. */
bool switch_vro_removed(uint32_t ret, bool missing_is_done) {
    return ret == 0 || (missing_is_done && ret == SWITCH_NPD_NOT_FOUND);
}

/* The link port first, then the GEM mapping; a tunnel piece the processor
 * does not have counts as removed (a flow creation may have stopped before
 * making it).  A link port the processor keeps keeps its mapping. */
int32_t switch_vro_del_flow_port(uint32_t phy_port, uint32_t tunnel) {
    uint16_t mng = 0;
    npd_gemport_map_t map{};
    const int32_t rv = tunnel_map(phy_port, tunnel, &mng, &map, SWITCH_HERE);
    if (rv != SWITCH_OK)
        return rv;
    uint32_t ret = Npd_Api_Port_DelLinkPort(phy_port, map.tunnel);
    if (!switch_vro_removed(ret, true))
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    npd_gemport_result_t gem{};
    ret = Npd_Api_Port_DelGemportMapping(&map, 0, &gem);
    if (!switch_vro_removed(ret, true))
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    return SWITCH_OK;
}

/* ----------------------------------------------------------- flows */
bool switch_vro_flow_type_has_second_vlan(uint32_t type) {
    // Of the flow types, these two carry a second VLAN. For the others flow_para2 is left out of
    // the port mapping, unless the flow is a range flow.
    return type == NPD_FLOW_TYPE_DOUBLE_TAG_2 || type == NPD_FLOW_TYPE_DOUBLE_TAG_3;
}

} // extern "C"

/* The lines of a flow primitive in the name of the public function that ran it. */
#define SWITCH_FLOW_AT (switch_site{at.func, __LINE__})

/* The creation steps; with may_exist, a flow the processor answers with
 * "already exists" is taken as made (its later steps are not sent). */
static int32_t add_vlan_flow(switch_site at, uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *info,
                             bool may_exist) {
    if (info == nullptr || info->flowid >= SWITCH_FLOWID_NUM)
        SWITCH_REFUSE_AT(SWITCH_FLOW_AT, SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input error, flow request %s\r\n",
                         info == nullptr ? "is NULL" : "has no valid flowid");
    // The ids are normalised once and used for the log line, the port mapping and the flow record
    // alike, so that an absent VLAN is 0 in each of them.
    const uint16_t vid1 = switch_vro_flow_vid(info->flow_para1);
    const uint16_t vid2 = switch_vro_flow_vid(info->flow_para2);
    SWITCH_SAY_AT(SWITCH_FLOW_AT, SWITCH_DEBUG_VLAN,
                  "%s:%d, onuid = %d, port_no = %d, tunnel_id = %d, flowid = %d, flow_para1(cvid) = %d, "
                  "flow_para2(svid) = %d, enFlowType = %d, enUnTagFlg = %d, enPtag = %d.\r\n",
                  info->ulOnuID, phy_port, tunnel, info->flowid, vid1, vid2, info->enFlowType, info->enUnTagFlg,
                  info->enPtag);

    /* The id stays allocated on every failure: the caller that allocated it
     * takes down what was made (switch_vro_undo_flow_creation) and frees it. */
    int32_t rv = switch_vro_add_flow_port(phy_port, info->ulOnuID, tunnel, info->range_flag);
    // The code is passed on unchanged, so the caller can tell a bad tunnel or port map (parameter
    // error) from a refusal by the processor (-1).
    if (rv != SWITCH_OK)
        SWITCH_REFUSE_AT(SWITCH_FLOW_AT, rv, SWITCH_ALWAYS,
                         "[%s %d] add flow error:flowid:%d tunnel_id:%d, ret = %d !\n", info->flowid, tunnel, rv);

    uint16_t mng = 0;
    if (switch_vro_flow_mng_port(phy_port, &mng) != SWITCH_OK)
        return SWITCH_E_FAIL;
    // From here on the flow is addressed by management port and adjusted tunnel. The unadjusted
    // tunnel is still needed for the encapsulation below, which is stored under the adjusted
    // number but carries the real one.
    const uint32_t adj = switch_vro_adjust_tunnel(mng, phy_port, tunnel);

    npd_egress_encap_t encap{};
    encap.onu = switch_vro_encap_onu(info->ulOnuID);
    encap.tunnel = static_cast<uint16_t>(tunnel);
    uint32_t ret = Npd_Api_Port_SetEgressEncap(mng, adj, &encap);
    if (ret != 0)
        SWITCH_REFUSE_AT(SWITCH_FLOW_AT, SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);

    npd_port_mapping_t mapping{};
    mapping.mng_port = mng;
    mapping.tunnel = adj;
    mapping.flow_type = info->enFlowType;
    // Three cases are told apart. An untagged flow leaves both VLANs 0, even if the request names
    // some. A range flow passes both VLANs whatever its type, with both range bounds 1. Any other
    // flow passes the first VLAN, and the second only for a double-tag type: with 100 and 200
    // given, another type is mapped as 100 and 0.
    if (info->enUnTagFlg == NPD_UNTAG_UNTAGGED) {
        mapping.untag = NPD_UNTAG_UNTAGGED;
    } else if (info->range_flag == 1u) {
        mapping.range_lo = 1;
        mapping.range_hi = 1;
        mapping.vlan1 = vid1;
        mapping.vlan2 = vid2;
    } else {
        mapping.vlan1 = vid1;
        mapping.vlan2 = switch_vro_flow_type_has_second_vlan(info->enFlowType) ? vid2 : 0;
    }
    ret = Npd_Api_Flow_AddPortMapping(info->flowid, 0, &mapping);
    if (ret != 0)
        SWITCH_REFUSE_AT(SWITCH_FLOW_AT, SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);

    // The record takes its port, tunnel, type and VLANs from the mapping just sent, not from the
    // request again, so that the two descriptions of the flow agree. A new rule for the VLANs
    // therefore belongs in the mapping above.
    npd_flow_record_t record{};
    record.mng_port = mapping.mng_port;
    record.tunnel = mapping.tunnel;
    record.flow_type = mapping.flow_type;
    record.vlan1 = mapping.vlan1;
    record.vlan2 = mapping.vlan2;
    record.valid = 1;
    record.untag = info->enUnTagFlg == NPD_UNTAG_UNTAGGED ? NPD_UNTAG_UNTAGGED : NPD_UNTAG_TAGGED;
    if (info->enUnTagFlg != NPD_UNTAG_UNTAGGED && info->range_flag == 1u) {
        record.range_lo = 1;
        record.range_hi = 1;
    }
    ret = Npd_Api_Flow_AddFlow(info->flowid, &record);
    // Only this step tolerates an existing flow. The tunnel, encapsulation and port mapping steps
    // before it have been sent and must each have answered 0, whatever may_exist says.
    if (may_exist && ret == SWITCH_NPD_EXISTS)
        return SWITCH_OK;
    if (ret != 0)
        SWITCH_REFUSE_AT(SWITCH_FLOW_AT, SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    // The address limit is set by flow id, so it comes after the flow is made. If it is refused
    // the whole creation counts as failed although the flow exists, and the caller has to take it
    // down.
    ret = Npd_Api_Flow_SetFlowMaxMacNum(info->flowid, SWITCH_FLOW_MAX_MAC_NUM);
    if (ret != 0)
        SWITCH_REFUSE_AT(SWITCH_FLOW_AT, SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    return SWITCH_OK;
}

/* The removal steps, every one run; -1 when one was refused.  With
 * missing_is_done a piece the processor does not have counts as removed. */
static int32_t del_vlan_flow(switch_site at, uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *info,
                             bool missing_is_done) {
    if (info == nullptr || info->flowid >= SWITCH_FLOWID_NUM)
        SWITCH_REFUSE_AT(SWITCH_FLOW_AT, SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input error, flow request %s\r\n",
                         info == nullptr ? "is NULL" : "has no valid flowid");
    SWITCH_SAY_AT(SWITCH_FLOW_AT, SWITCH_DEBUG_VLAN, "[%s %d] flowid = %d, tunnel_id = %d\n", info->flowid, tunnel);
    int32_t result = SWITCH_OK;
    // The flow goes first and its port mapping last, the reverse of creation. The GEM mapping,
    // link port and encapsulation are not touched here, because other flows may use the same
    // tunnel; switch_vro_del_flow_port unmaps it when the caller asks.
    uint32_t ret = Npd_Api_Flow_DelFlow(info->flowid);
    if (!switch_vro_removed(ret, missing_is_done)) {
        SWITCH_SAY_AT(SWITCH_FLOW_AT, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
        result = SWITCH_E_FAIL;
    } else {
        switch_vro_forget_flow_ip_binds(info->flowid); /* gone with the flow */
    }

    npd_flow_key_t key{};
    key.flowid = info->flowid;
    // Both IP types, 0 and 1, are switched off, the second even if the first was refused. A
    // refusal is kept in result, so the caller learns of it after the remaining steps have run.
    for (uint32_t ip_type = 0; ip_type < 2u; ++ip_type) {
        ret = Npd_Api_Security_SetIPBindSwitch(key, ip_type, 0);
        if (!switch_vro_removed(ret, missing_is_done)) {
            SWITCH_SAY_AT(SWITCH_FLOW_AT, SWITCH_ALWAYS,
                          "[%s %d] Set IPv4 Spoofing Disable Failed. FlowID = %d Enable:%d ret = %d \r\n", info->flowid,
                          0, ret);
            result = SWITCH_E_FAIL;
        }
    }

    uint16_t mng = 0;
    // Without a management port the mapping below cannot be addressed, so this one failure ends
    // the walk early. The -1 tells the caller that the port mapping may still be there and the id
    // must be kept.
    if (switch_vro_flow_mng_port(phy_port, &mng) != SWITCH_OK)
        return SWITCH_E_FAIL;

    // The mapping is rebuilt from the request, with no lookup of what creation sent. The caller
    // must therefore hand in the port, tunnel, type and VLANs the flow was made with.
    npd_port_mapping_t mapping{};
    mapping.mng_port = mng;
    mapping.tunnel = switch_vro_adjust_tunnel(mng, phy_port, tunnel);
    mapping.flow_type = info->enFlowType;
    mapping.untag = info->enUnTagFlg;
    mapping.range_lo = info->range_flag;
    mapping.vlan1 = switch_vro_flow_vid(info->flow_para1);
    if (switch_vro_flow_type_has_second_vlan(info->enFlowType)) {
        mapping.vlan2 = switch_vro_flow_vid(info->flow_para2);
    } else if (info->range_flag == 1u) {
        mapping.vlan2 = switch_vro_flow_vid(info->flow_para2);
        mapping.range_lo = 1;
        mapping.range_hi = 1;
    }
    ret = Npd_Api_Flow_DelPortMapping(info->flowid, 0, &mapping);
    if (!switch_vro_removed(ret, missing_is_done)) {
        SWITCH_SAY_AT(SWITCH_FLOW_AT, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
        result = SWITCH_E_FAIL;
    }
    return result;
}

extern "C" {

int32_t switch_add_vlan_flow(uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *info) {
    return add_vlan_flow(SWITCH_HERE, phy_port, tunnel, info, false);
}

// Runs the same steps as switch_add_vlan_flow but succeeds when the processor already has the
// flow. The existing flow's record and address limit are then left as they are, even if the
// request differs from them.
int32_t switch_add_vlan_flow_or_keep(uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *info) {
    return add_vlan_flow(SWITCH_HERE, phy_port, tunnel, info, true);
}

/* For a flow marked incomplete a piece the processor does not have counts as
 * removed. */
int32_t switch_del_vlan_flow(uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *info) {
    // The request is tested for null before its flow id is read; del_vlan_flow then refuses a null
    // request itself. For a flow not marked incomplete, a missing piece is an error, since a
    // finished flow should have them all.
    const bool missing_is_done = info != nullptr && switch_vro_flowid_incomplete(info->flowid) != 0;
    return del_vlan_flow(SWITCH_HERE, phy_port, tunnel, info, missing_is_done);
}

// Accepts missing pieces for any flow, marked incomplete or not. It suits a removal where it is
// not known whether the flow was ever made.
int32_t switch_del_vlan_flow_if_there(uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *info) {
    return del_vlan_flow(SWITCH_HERE, phy_port, tunnel, info, true);
}

// Takes down what a failed creation left and frees the flow id. On failure the id stays allocated
// and marked incomplete, so that a later removal can name the flow and try again. An id that is
// not allocated is refused before anything is removed.
int32_t switch_vro_undo_flow_creation(uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *info,
                                      uint32_t unmap_tunnel) {
    if (info == nullptr || !switch_vro_flowid_is_used(info->flowid))
        return SWITCH_E_PARAM;
    // The mark must be set before the delete: switch_del_vlan_flow reads it to accept pieces that
    // are not there. Without it, a creation that stopped before the flow itself was made would be
    // answered as a failed removal and its id would stay taken.
    switch_vro_set_flowid_incomplete(info->flowid, 1);
    int32_t rv = switch_del_vlan_flow(phy_port, tunnel, info);
    // The tunnel is unmapped even if the flow's removal was refused, and either failure keeps the
    // id. A caller whose tunnel serves other flows passes 0, since unmapping it would cut them
    // off.
    if (unmap_tunnel && switch_vro_del_flow_port(phy_port, tunnel) != SWITCH_OK)
        rv = SWITCH_E_FAIL;
    if (rv != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                      "[%s %d] flowid = %d, tunnel_id = %d not taken down, kept for its removal\r\n", info->flowid,
                      tunnel);
    (void)switch_vro_free_flowid(info->flowid);
    return SWITCH_OK;
}

// Removes a service flow in order: out of its VS VLAN, then the flow, then its id. The id is freed
// last, so that it cannot be given to a new flow while the old one still exists.
int32_t switch_vro_remove_flow(uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *info) {
    if (info == nullptr || info->flowid >= SWITCH_FLOWID_SERVICE_NUM)
        return SWITCH_E_PARAM;
    const uint16_t flowid = info->flowid;
    // A reference, not a copy: the second test of rec.used below must see whether the detach
    // cleared the record.
    const switch_vs_vlan_flow &rec = g_switch_vs_vlan_flow[flowid];
    int32_t result = SWITCH_OK;
    if (rec.used) {
        // The detach can fail and still clear the record, when only giving back the VS VLAN
        // reference was refused. The flow is then out of the VLAN, so its removal goes on and the
        // -1 is returned at the end, with the id already freed.
        result = switch_vro_del_flow_fwd_attribute(rec.volt, rec.vlan_id, flowid);
        if (rec.used) {
            /* Still in its VS VLAN: deleting it would leave the attachment
             * record and the VS VLAN's reference behind. */
            return SWITCH_E_FAIL;
        }
    }
    if (switch_del_vlan_flow(phy_port, tunnel, info) != SWITCH_OK) {
        /* (An id that is not allocated has no record to keep it by.) */
        switch_vro_set_flowid_incomplete(flowid, 1);
        return SWITCH_E_FAIL;
    }
    (void)switch_vro_free_flowid(flowid);
    return result;
}

/* ------------------------------------------------ VLAN operation rules */
int32_t switch_update_vlan_oper_rule(const vlan_oper_rule *rule) {
    if (rule == nullptr) {
        switch_console(" vlan oper rule para is error!!!");
        return SWITCH_E_PARAM;
    }
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "%s:%d, ulFlowID = %d, enTagRmRule = %d, enTagAddRule = %d \r\n", rule->ulFlowID,
               rule->enTagRmRule, rule->enTagAddRule);
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "%s:%d, in_cvid = %d, in_svid = %d, out_cvid = %d, out_svid = %d\r\n", rule->in_cvid,
               rule->in_svid, rule->out_cvid, rule->out_svid);
    const uint32_t rm = rule->enTagRmRule;
    const uint32_t add = rule->enTagAddRule;
    /* The downstream rule cannot put back more than one removed tag: such a
     * request is refused before either direction is programmed, so that no
     * flow is left translated one way only. */
    if (rm > 1u || add > 2u)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, add vlan tag num is error! \r\n");
    const uint16_t c_in = switch_vro_flow_vid(rule->in_cvid);
    const uint16_t c_out = switch_vro_flow_vid(rule->out_cvid);
    const uint16_t s_out = switch_vro_flow_vid(rule->out_svid);
    // The customer tag counts as unchanged when both ids are equal or no outgoing one is given
    // (65535). The raw ids are compared, before 0 and 65535 are folded together, so an outgoing 0
    // is a change unless the incoming id is 0 too.
    const bool same_c = rule->in_cvid == rule->out_cvid || rule->out_cvid == SWITCH_VLAN_NONE;

    npd_vlan_oper_t up{};
    switch (add) {
    case 0:
        up = {rm, 0, 0, 0};
        break;
    case 1:
        up = {rm, 1, c_out, 0};
        break;
    default: /* 2 */
        // Swapping one tag for two needs no removal if the customer tag stays. With incoming 100
        // and outgoing 100 and 200, the rule is {0, 1, 200, 0}: the service tag is put on top.
        // With outgoing 300 and 200 it is {1, 2, 200, 300}: the old tag comes off and both are
        // added, service tag first.
        if (rm == 1u)
            up = same_c ? npd_vlan_oper_t{0, 1, s_out, 0} : npd_vlan_oper_t{1, 2, s_out, c_out};
        else
            up = {rm, 2, s_out, c_out};
        break;
    }
    uint32_t ret = Npd_Api_Flow_SetUpVlanOperRule(rule->ulFlowID, &up);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);

    npd_vlan_oper_t dn{};
    // Downstream reverses the upstream rule. If upstream removed nothing, the added tags are just
    // taken off. Otherwise the incoming customer tag is put back: for incoming 100 and outgoing
    // 300 and 200 that is {2, 1, 100, 0}, while an unchanged customer tag needs only the service
    // tag removed, {1, 0, 0, 0}.
    if (rm == 0u) {
        dn = {add, 0, 0, 0};
    } else {
        dn = (add == 2u && same_c) ? npd_vlan_oper_t{1, 0, 0, 0} : npd_vlan_oper_t{add, 1, c_in, 0};
    }
    ret = Npd_Api_Flow_SetDnVlanOperRule(rule->ulFlowID, &dn);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    return SWITCH_OK;
}

/* ------------------------------------------------------- rate limits */
int32_t switch_set_flow_car(uint32_t flowid, uint32_t direction, const switch_rate_profile *rate) {
    if (rate == nullptr) {
        switch_console(" vlan oper rule para is error!!!");
        return SWITCH_E_PARAM;
    }
    // The directions are the two values from SWITCH_FLOW_DIR_UP to SWITCH_FLOW_DIR_DN, the same
    // span switch_disable_flow_car loops over; anything above is refused before the limiter is
    // enabled.
    if (direction > SWITCH_FLOW_DIR_DN)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "%s:%d, direction = %d error\r\n", direction);
    uint32_t ret = Npd_Api_Car_SetFlowCarEnable(flowid, direction, 1);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    npd_car_t car{};
    // A value above the maximum is lowered to it, not refused, so a caller gets success although
    // the limit in force is smaller than the one asked for. Each of the four is capped on its own.
    car.cir = rate->cir > SWITCH_RATE_MAX ? SWITCH_RATE_MAX : rate->cir;
    car.pir = rate->pir > SWITCH_RATE_MAX ? SWITCH_RATE_MAX : rate->pir;
    car.cbs = rate->cbs > SWITCH_BURST_MAX ? SWITCH_BURST_MAX : rate->cbs;
    car.ebs = rate->ebs > SWITCH_BURST_MAX ? SWITCH_BURST_MAX : rate->ebs;
    ret = Npd_Api_Car_SetFlowCar(flowid, direction, &car);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    return SWITCH_OK;
}

// Switches limiting off upstream, then downstream. The first refusal ends the loop, so after a
// failure upstream the downstream limiter has not been touched.
int32_t switch_disable_flow_car(uint32_t flowid) {
    for (uint32_t direction = SWITCH_FLOW_DIR_UP; direction <= SWITCH_FLOW_DIR_DN; ++direction) {
        const uint32_t ret = Npd_Api_Car_SetFlowCarEnable(flowid, direction, 0);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    }
    return SWITCH_OK;
}

/* ------------------------------------------------ priorities and TPIDs */
#define SWITCH_PRI_SRC_VALUE 4u
// Used for a tag without a priority of its own (SWITCH_COS_NONE); the matching priority field then
// keeps its zero from the empty policy.
#define SWITCH_PRI_SRC_COPY 1u

/* A tag's priority into P0 (or P1) with its source word; P2 too under trust mode 2. */
void switch_vro_pri_from_tag(const vlan_info &tag, uint8_t *pri, uint32_t *src, npd_pri_policy_t &policy) {
    if (tag.cos != SWITCH_COS_NONE) {
        *pri = tag.cos;
        *src = SWITCH_PRI_SRC_VALUE;
        // With two tags this runs once per tag, service tag first, so the customer tag's priority
        // wins. Priorities 5 and 3 give {5, 3, 3}; if the customer tag has none, the third value
        // stays 5.
        if (g_switch_trust_mode == 2u)
            policy.pri[2] = tag.cos;
    } else {
        *src = SWITCH_PRI_SRC_COPY;
    }
}

int32_t switch_set_flow_pri_policy(uint32_t flowid, uint32_t direction, vlan_info svlan, vlan_info cvlan) {
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] ulFlowID=%d svlan=%d svlan_cos=%d cvlan=%d cvlan_cos=%d enDirection=%d\r\n",
               flowid, svlan.vid, svlan.cos, cvlan.vid, cvlan.cos, direction);
    const bool s_valid = switch_check_vlan_valid(svlan.vid) != 0;
    const bool c_valid = switch_check_vlan_valid(cvlan.vid) != 0;
    // Without a valid VLAN nothing is sent and the call succeeds; a policy set earlier for this
    // flow and direction stays in force.
    if (!s_valid && !c_valid)
        return SWITCH_OK;

    npd_pri_policy_t policy{};
    // With two tags the service tag takes the first slot and the customer tag the second. A single
    // tag goes into the first slot whichever it is, so the slot number alone does not tell which
    // tag it came from.
    if (s_valid && c_valid) {
        switch_vro_pri_from_tag(svlan, &policy.pri[0], &policy.src1, policy);
        switch_vro_pri_from_tag(cvlan, &policy.pri[1], &policy.src2, policy);
    } else if (s_valid) {
        switch_vro_pri_from_tag(svlan, &policy.pri[0], &policy.src1, policy);
    } else {
        switch_vro_pri_from_tag(cvlan, &policy.pri[0], &policy.src1, policy);
    }
    // Trust mode 0 gives policy mode 8 and trust mode 1 gives 0. Trust mode 2 gives 3 downstream
    // and also clears both source words filled in above, while the priorities stay. Upstream in
    // mode 2, and in any other mode, the policy keeps mode 0 and its source words.
    switch (g_switch_trust_mode) {
    case 0:
        policy.mode = 8;
        break;
    case 1:
        policy.mode = 0;
        break;
    case 2:
        if (direction == SWITCH_FLOW_DIR_DN) {
            policy.mode = 3;
            policy.src1 = 0;
            policy.src2 = 0;
        }
        break;
    default:
        break;
    }
    const uint32_t ret = Npd_Api_Flow_SetFlowPriPolicy(flowid, direction, &policy);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    return SWITCH_OK;
}

/* TPID mode of a tag: 0-3, or -1 for a TPID the processor has no mode for. */
int32_t switch_vro_tpid_mode(uint16_t tpid) {
    switch (tpid) {
    case 0x8100:
        return 0;
    case 0x9100:
        return 1;
    case 0x9200:
        return 2;
    case 0x88A8:
        return 3;
    default:
        return -1;
    }
}

/* Outer-tag TPID mode, with the global stacking TPIDs first for mode 3. */
int32_t switch_vro_set_outer_tpid(uint32_t flowid, uint16_t tpid, uint32_t mode) {
    uint32_t ret;
    // The two TPID writes change a global setting, not one of this flow, so they reach beyond the
    // flow being set up. Mode 3 comes from TPID 0x88A8. If either write is refused, the flow's own
    // mode is left unchanged.
    if (mode == 3u) {
        ret = Npd_Api_Vlan_SetGlobalStackingVlanInnerTPID(0, tpid);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
        ret = Npd_Api_Vlan_SetGlobalStackingVlanOuterTPID(0, tpid);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    }
    ret = Npd_Api_Flow_SetUpFlowTpidMode(flowid, 0, mode);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    return SWITCH_OK;
}

int32_t switch_vro_set_vlan_pri_and_tpid(uint32_t flowid, vlan_info in_svlan, vlan_info in_cvlan, vlan_info out_svlan,
                                         vlan_info out_cvlan) {
    /* Both policies and the TPID modes are programmed whatever the first
     * ones answered; the result tells whether all of them were taken. */
    int32_t result = switch_set_flow_pri_policy(flowid, SWITCH_FLOW_DIR_DN, in_svlan, in_cvlan);
    if (switch_set_flow_pri_policy(flowid, SWITCH_FLOW_DIR_UP, out_svlan, out_cvlan) != SWITCH_OK)
        result = SWITCH_E_FAIL;
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] , flowid = %d, out_cvlan.vid = %d, out_svlan.vid = %d \r\n", flowid,
               out_cvlan.vid, out_svlan.vid);
    const bool s_valid = switch_check_vlan_valid(out_svlan.vid) != 0;
    const bool c_valid = switch_check_vlan_valid(out_cvlan.vid) != 0;
    if (!s_valid && !c_valid)
        return result;

    // A TPID without a mode is not an error: the function returns what the policies answered and
    // sends no TPID mode. With two tags both TPIDs are looked up before the first mode is sent, so
    // an unknown one does not leave just the inner tag set.
    const int32_t c_mode = switch_vro_tpid_mode(out_cvlan.tpid);
    if (c_mode < 0)
        return result;
    if (s_valid && c_valid) {
        const int32_t s_mode = switch_vro_tpid_mode(out_svlan.tpid);
        if (s_mode < 0)
            return result;
        const uint32_t ret = Npd_Api_Flow_SetUpFlowTpidMode(flowid, 1, static_cast<uint32_t>(c_mode));
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
        if (switch_vro_set_outer_tpid(flowid, out_svlan.tpid, static_cast<uint32_t>(s_mode)) != SWITCH_OK)
            return SWITCH_E_FAIL;
        return result;
    }
    /* One tag: its mode comes from out_cvlan whichever tag carries the VLAN. */
    if (switch_vro_set_outer_tpid(flowid, out_cvlan.tpid, static_cast<uint32_t>(c_mode)) != SWITCH_OK)
        return SWITCH_E_FAIL;
    return result;
}

/* -------------------------------------------------- subscriber queue */
int32_t switch_vro_set_hqos(uint32_t pon_port, uint32_t onu, uint32_t flowid) {
    const bool bad = pon_port == 0 || pon_port > SWITCH_PON_PORT_NUM || flowid >= SWITCH_FLOWID_NUM || onu == 0 ||
                     onu > SWITCH_ONU_NUM;
    // Bad arguments are logged whatever the debug setting, good ones only while VLAN debugging is
    // on.
    if (bad || switch_debug_on(SWITCH_DEBUG_VLAN))
        SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, port_no = %d, flowid = %d, onuid = %d\r\n", pon_port, flowid, onu);
    if (bad)
        return SWITCH_E_FAIL;
    uint16_t sqid = 0;
    // The port goes into the queue lookup as it is, whereas switch_vro_add_flow_port translates a
    // physical port first. Callers must pass the logical port here.
    const int32_t rv = switch_get_sqid_by_onu(pon_port, onu, &sqid);
    if (rv != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", rv);
    uint32_t ret = Npd_Api_Flow_SetSubIdx(flowid, sqid);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    ret = Npd_Api_Flow_SetSqID(sqid, sqid);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    return SWITCH_OK;
}

/* ------------------------------------------------- VS VLAN attachment */
int32_t switch_vro_set_flow_fwd_attribute(uint32_t volt, uint32_t vid, uint32_t flowid) {
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] volt_id=%d vid=%d flowid=%d\r\n", volt, vid, flowid);
    if (volt >= SWITCH_VOLT_NUM || vid >= 4096u || vid == 0 || flowid >= SWITCH_FLOWID_NUM)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s:%d] Input error for volt_id=%d vid=%d flowid=%d\r\n", volt,
                      vid, flowid);
    switch_vs_vlan_flow &rec = g_switch_vs_vlan_flow[flowid];
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] flowid=%d flow_used=%d flow_ori_voltid=%d flow_ori_vlanid=%d\r\n", flowid,
               rec.used, rec.volt, rec.vlan_id);

    // A flow already in the requested VS VLAN is taken out and attached afresh, which also repairs
    // an incomplete attachment. For a flow in another VS VLAN the detach does nothing, since its
    // record does not match, and rec.used stays set.
    if (rec.used) {
        (void)switch_vro_del_flow_fwd_attribute(volt, vid, flowid);
        if (rec.used) {
            /* Attached to another VS VLAN: left as it is.  Still in this one:
             * the processor refused to take it out to attach it again. */
            const bool here = rec.volt == volt && rec.vlan_id == vid;
            return here ? SWITCH_E_FAIL : SWITCH_OK;
        }
    }
    // This takes a reference on the VS VLAN that the attached flow holds until its detach. Each
    // failure below must give it back, unless the flow stays recorded as attached.
    if (switch_vro_add_vsvlan(volt, vid) != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s:%d] call switch_vro_add_vsvlan(%d,%d) failed\r\n", volt, vid);
    const uint16_t vsvlan = switch_vsvlan_index(volt, vid);
    uint32_t ret = Npd_Api_Flow_AddFlowToVlan(0, vsvlan, flowid);
    if (ret != 0) {
        SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
        (void)switch_vro_del_vsvlan(volt, vid); /* give back the reference taken above */
        return SWITCH_E_FAIL;
    }
    (void)switch_vro_record_flow_in_fid(vsvlan, static_cast<uint16_t>(flowid));
    // The record is filled in before the broadcast list step because the detach that undoes a
    // failure there compares volt and VLAN with it. With the record still empty, that detach would
    // return success and leave the flow in the VS VLAN.
    rec.volt = static_cast<uint8_t>(volt);
    rec.vlan_id = static_cast<uint16_t>(vid);
    rec.used = 1;
    rec.incomplete = 0;
    ret = Npd_Api_Flow_AddFlowToVlanBcList(vsvlan, flowid, 0);
    if (ret != 0) {
        SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
        /* Out of the VS VLAN again; when even that is refused the flow stays
         * recorded as attached (with its reference), for its detach, and as
         * incomplete, for its next attachment. */
        (void)switch_vro_del_flow_fwd_attribute(volt, vid, flowid);
        if (rec.used)
            rec.incomplete = 1;
        return SWITCH_E_FAIL;
    }
    return SWITCH_OK;
}

int32_t switch_vro_del_flow_fwd_attribute(uint32_t volt, uint32_t vid, uint32_t flowid) {
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] volt_id=%d vid=%d flowid=%d\r\n", volt, vid, flowid);
    if (volt >= SWITCH_VOLT_NUM || vid >= 4096u || flowid >= SWITCH_FLOWID_NUM)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, volt_id = %d, vid = %d, flowid = %d\r\n", volt, vid,
                      flowid);
    if (vid == 0 || vid == SWITCH_VLAN_NONE)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d] vid = %d, flowid = %d \r\n", vid, flowid);
    switch_vs_vlan_flow &rec = g_switch_vs_vlan_flow[flowid];
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] flowid=%d flow_used=%d flow_ori_voltid=%d flow_ori_vlanid=%d\r\n", flowid,
               rec.used, rec.volt, rec.vlan_id);
    // A flow that is not in this VS VLAN counts as detached, so repeating a detach is harmless and
    // a flow in another VLAN is not disturbed. Success therefore does not mean the flow is in no
    // VLAN; callers look at rec.used for that.
    if (!rec.used || rec.volt != volt || rec.vlan_id != vid)
        return SWITCH_OK;

    npd_flow_key_t key{};
    key.flowid = flowid;
    uint32_t ret = Npd_Api_Mac_DelDynamicMacByFlowID(&key);
    if (ret != 0) {
        SWITCH_SAY(SWITCH_DEBUG_VLAN, "%s:%d,Npd_Api_Mac_DelDynamicMacByFlowID ret = %d\r\n", ret);
        /* The addresses it learnt here would stay in the VS VLAN without it:
         * the flow stays attached, and its next detach flushes them. */
        return SWITCH_E_FAIL;
    }
    const uint16_t vsvlan = switch_vsvlan_index(volt, vid);
    ret = Npd_Api_Flow_DelFlowFromVlan(vsvlan, flowid, 0);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                      "[%s:%d] call Npd_Api_Flow_DelFlowFromVlan(%d,%d,0) failed with ret=%d\r\n", vsvlan, flowid, ret);
    (void)switch_vro_delete_flow_in_fid(vsvlan, static_cast<uint16_t>(flowid));
    // The record is cleared once the processor has let the flow go, and before the reference is
    // given back. If that last step fails, the call returns -1 with rec.used at 0, and
    // switch_vro_remove_flow relies on this to go on deleting the flow.
    rec.used = 0;
    rec.volt = 0;
    rec.vlan_id = 0;
    rec.incomplete = 0;
    if (switch_vro_del_vsvlan(volt, vid) != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s:%d] call switch_vro_del_vsvlan(%d,%d) failed\r\n", volt, vid);
    return SWITCH_OK;
}

} /* extern "C" */

/* ------------------------------------------------------ programming a flow */

int32_t switch_program_flow(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t flowid,
                            SwitchFlowSettings &settings) {
    if (flowid >= SWITCH_FLOWID_NUM)
        return SWITCH_E_PARAM;
    // A profile counts only if it is given and has its enable flag set. Otherwise that direction's
    // limiter is left as it is, unless rate_off switches it off.
    const auto enabled = [](const switch_rate_profile *r) { return r != nullptr && (r->flag & SWITCH_RATE_ENABLE); };
    SwitchSteps steps;
    // The caller's settings are changed here: the rule gets this flow's id, so one settings object
    // can serve several flows in turn. The steps that follow run whatever the earlier ones
    // answered, and their results are gathered in steps.
    settings.rule.ulFlowID = flowid;
    steps(switch_update_vlan_oper_rule(&settings.rule));
    // The moment matters. Switched off here, before the rates are set, old limits go and those of
    // an enabled profile remain in force. Switched off after the queue step further down, the
    // limiters end up disabled even if a profile has just enabled them.
    if (settings.rate_off == SwitchRateOff::First)
        steps(switch_disable_flow_car(flowid));
    if (enabled(settings.up_rate))
        steps(switch_set_flow_car(flowid, SWITCH_FLOW_DIR_UP, settings.up_rate));
    if (enabled(settings.dn_rate))
        steps(switch_set_flow_car(flowid, SWITCH_FLOW_DIR_DN, settings.dn_rate));
    steps(switch_vro_set_hqos(pon_port, onu, flowid));
    if (settings.rate_off == SwitchRateOff::AfterQueue)
        steps(switch_disable_flow_car(flowid));
    if (settings.move) {
        const switch_vs_vlan_flow &now = g_switch_vs_vlan_flow[flowid];
        // A flow that is completely attached to the wanted VS VLAN is left alone, which keeps the
        // addresses it has learnt. One marked incomplete does not qualify: it is detached and
        // attached again, so that the broadcast list step gets another try.
        const bool in_place = settings.join_vid && now.used != 0 && now.incomplete == 0 && now.volt == volt &&
                              now.vlan_id == *settings.join_vid;
        if (now.used != 0 && !in_place)
            steps(switch_vro_del_flow_fwd_attribute(now.volt, now.vlan_id, flowid));
        if (settings.join_vid && !in_place)
            steps(switch_vro_set_flow_fwd_attribute(volt, *settings.join_vid, flowid));
    } else {
        // Without move, only the VLAN named in leave_vid is left. If the flow sits in yet another
        // VLAN, the join below leaves it there and still answers success.
        if (settings.leave_vid)
            steps(switch_vro_del_flow_fwd_attribute(volt, *settings.leave_vid, flowid));
        if (settings.join_vid)
            steps(switch_vro_set_flow_fwd_attribute(volt, *settings.join_vid, flowid));
    }
    if (settings.tags) {
        const SwitchFlowTags &t = *settings.tags;
        steps(switch_vro_set_vlan_pri_and_tpid(flowid, t.in_svlan, t.in_cvlan, t.out_svlan, t.out_cvlan));
    }
    return steps.code();
}

// Allocates an id, creates the flow under it and, on failure, undoes what was made. own_tunnel
// says whether the tunnel was mapped for this flow alone and may be unmapped in the undo;
// short_line only chooses the spacing of the log text.
int32_t switch_create_flow(uint32_t phy_port, uint32_t tunnel, vlan_flow_info &req, bool own_tunnel, bool short_line,
                           switch_site at, bool *left) {
    *left = false;
    uint16_t id = 0;
    int32_t rv = switch_vro_alloc_flowid(&id);
    if (rv != SWITCH_OK) {
        SWITCH_SAY_AT(at, SWITCH_ALWAYS, "[%s %d] alloc flowid failed, tunnel_id:%d, ret = %d !\n", tunnel, rv);
        return rv;
    }
    // The id is stored before the creation because both the creation and its undo read it from the
    // request. It stays there after a failure too, even when it has been freed, so the caller must
    // go by *left to know whether the id is still taken.
    req.flowid = id;
    rv = switch_add_vlan_flow(phy_port, tunnel, &req);
    if (rv == SWITCH_OK)
        return SWITCH_OK;
    if (short_line)
        SWITCH_SAY_AT(at, SWITCH_ALWAYS, "[%s %d] add flow error: flowid= %d, tunnel_id = %d, ret = %d !\n", id, tunnel,
                      rv);
    else
        SWITCH_SAY_AT(at, SWITCH_ALWAYS, "[%s %d] add flow error:flowid:%d tunnel_id:%d, ret = %d !\n", id, tunnel, rv);
    *left = switch_vro_undo_flow_creation(phy_port, tunnel, &req, own_tunnel ? 1u : 0u) != SWITCH_OK;
    // The creation's own error is returned, not the undo's. A failed undo shows only in *left: the
    // id is then still allocated and marked incomplete, and the caller has to keep it for a later
    // removal.
    return rv;
}
