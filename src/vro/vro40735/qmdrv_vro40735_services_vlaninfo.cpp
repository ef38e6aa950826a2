/*
 * VLAN analysis of service descriptors.
 *
 * Every service builder starts here: a translate profile is reduced to the
 * tags the traffic carries on the ONU side and must carry on the uplink side
 * (switch_convert_vlan_for_service), its VLAN range if it stacks an outer tag
 * on one, and, for flow-field matching, a rule-field set.  The dumps at the
 * end print the descriptors a provisioning call was given (vlan debug flag).
 */
#include <string.h>

#include <utility>

#include "qmdrv_switch_port.h"
#include "qmdrv_switch_types.h"
#include "switch_common.h"
#include "vro_services.h"
#include "vro_vlaninfo.h"

extern "C" {

// Clamps a clause count to SWITCH_CLAUSE_NUM, so a clause loop stays within that limit even when a
// descriptor declares more. The excess is dropped silently here, whereas
// switch_check_service_descriptor refuses such a descriptor outright.
uint32_t switch_clause_count(uint32_t count) { return count < SWITCH_CLAUSE_NUM ? count : SWITCH_CLAUSE_NUM; }

// Returns 1 for the two commands under which a tagged frame comes in and a tag goes out in its
// place. The converter uses this to decide that an action stands for an incoming tag. Add is
// tested separately there, and delete yields 0.
int32_t switch_vlan_cmd_keeps_tag(uint32_t cmd) {
    return cmd == SWITCH_VLAN_CMD_REPLACE || cmd == SWITCH_VLAN_CMD_TRANSPARENT;
}

// Takes the match side of an action, meaning the tag as it arrives. All three fields are
// overwritten together, so a VLAN id found earlier in the clauses is lost. rsv is not written, so
// the tag has to go through switch_init_vlan_info first.
void switch_copy_action_match(vlan_info *tag, const switch_vlan_xlate_action *action) {
    tag->tpid = action->tpid;
    tag->cos = action->cos;
    tag->vid = action->vid;
}

// Takes the new_ side of an action, meaning the tag as it leaves. The copy is unconditional, so an
// action without a new VLAN puts its "none" value into the result.
void switch_copy_action_result(vlan_info *tag, const switch_vlan_xlate_action *action) {
    tag->tpid = action->new_tpid;
    tag->cos = action->new_cos;
    tag->vid = action->new_vid;
}

/*
 * Lists in order, a list of more than 143 tunnels skipped whole, at most 144
 * ids gathered.
 */
void switch_merge_ul_tunnels(switch_vlan_xlate_profile *service) {
    uint32_t lists = service->ul_tunnel_list_num;
    if (lists > SWITCH_TUNNEL_NUM)
        lists = SWITCH_TUNNEL_NUM;
    uint32_t count = 0;
    for (uint32_t i = 0; i < lists && count < SWITCH_TUNNEL_NUM; i++) {
        const switch_ul_tunnel_list *list = &service->ul_tunnel_list[i];
        SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] ul_tunnel_num = %d\r\n", list->ul_tunnel_num);
        if (list->ul_tunnel_num > SWITCH_TUNNEL_NUM - 1)
            continue;
        for (uint32_t j = 0; j < list->ul_tunnel_num && count < SWITCH_TUNNEL_NUM; j++)
            service->vlan_tunnel_id[count++] = list->ul_tunnel_id[j];
    }
    service->vlan_tunnel_num = static_cast<uint16_t>(count);
    if (switch_debug_on(SWITCH_DEBUG_VLAN)) {
        SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] tunnel_count = %d", count);
        for (uint32_t i = 0; i < count; i++)
            switch_console(" %d", service->vlan_tunnel_id[i]);
        switch_console("\r\n");
    }
}

namespace {

constexpr uint32_t kTunnelLimit = 4096u; /* GEM tunnels 0-4095 */

/* A VLAN id as a descriptor may carry it: a tag, or none. */
bool descriptor_vlan_ok(uint32_t vid) { return vid == 0 || vid == SWITCH_VLAN_NONE || switch_check_vlan_tag(vid); }

// Accepts 4095 and refuses 4096. An empty list passes. The count is not limited here, so the
// caller must bound it before the ids are read.
bool tunnels_ok(const uint16_t *ids, uint32_t count) {
    for (uint32_t i = 0; i < count; i++)
        if (ids[i] >= kTunnelLimit)
            return false;
    return true;
}

// Checks the VLAN values of a clause array, whose count the caller must already have limited.
// Clauses on other fields, and VLAN clauses with some other operator, pass unexamined.
bool vlan_clauses_ok(const switch_profile_t *clauses, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        const switch_profile_t &c = clauses[i];
        // These are the operators under which this code reads a VLAN from a clause: equality in
        // the tag and rule-field conversions, the two bounds in switch_check_vlanrange_service. If
        // another operator starts to be used there, it belongs in this test too.
        const bool op = c.field_op == SWITCH_OP_EQUAL || c.field_op == SWITCH_OP_AT_MOST ||
                        c.field_op == SWITCH_OP_AT_LEAST;
        if (op && c.field_type == SWITCH_FIELD_SVLAN && !descriptor_vlan_ok(c.field_value.svlan))
            return false;
        if (op && c.field_type == SWITCH_FIELD_CVLAN && !descriptor_vlan_ok(c.field_value.cvlan))
            return false;
    }
    return true;
}

} // namespace

int32_t switch_check_service_descriptor(const switch_vlan_xlate_profile *service) {
    if (service == nullptr || service->up_clauses_num > SWITCH_CLAUSE_NUM ||
        service->dn_clauses_num > SWITCH_CLAUSE_NUM)
        return 0;
    if (service->vlan_action_flag & SWITCH_UL_TUNNEL_MERGE) {
        if (service->ul_tunnel_list_num > SWITCH_TUNNEL_NUM)
            return 0;
        for (uint32_t i = 0; i < service->ul_tunnel_list_num; i++) {
            const switch_ul_tunnel_list &l = service->ul_tunnel_list[i];
            if (l.ul_tunnel_num < SWITCH_TUNNEL_NUM && !tunnels_ok(l.ul_tunnel_id, l.ul_tunnel_num))
                return 0;
        }
    } else if (service->vlan_tunnel_num > SWITCH_TUNNEL_NUM ||
               !tunnels_ok(service->vlan_tunnel_id, service->vlan_tunnel_num)) {
        return 0;
    }
    const uint32_t actions = service->vlan_action_num < 2u ? service->vlan_action_num : 2u;
    for (uint32_t i = 0; i < actions; i++)
        if (!descriptor_vlan_ok(service->vlan_action[i].vid) || !descriptor_vlan_ok(service->vlan_action[i].new_vid))
            return 0;
    return vlan_clauses_ok(service->up_clauses, service->up_clauses_num) &&
                   vlan_clauses_ok(service->dn_clauses, service->dn_clauses_num)
               ? 1
               : 0;
}

/* eol: "\r\n" for the ONU service dump (a disabled rate ends in "\r"), "\n" for the port dump. */
void switch_show_rate(const char *name, const switch_rate_profile *rate, const char *eol) {
    if (rate->flag & SWITCH_RATE_ENABLE)
        switch_console("%s: cir %d cbs %d pir %d ebs %d%s", name, rate->cir, rate->cbs, rate->pir, rate->ebs, eol);
    else
        switch_console("%s disabled%s", name, eol[0] == '\r' ? "\r" : eol);
}

// Prints one descriptor for both dumps. onu_style selects the line endings and also whether an
// unset share flag gets a line of its own; the port dump stays silent about it. index and total
// are only printed and limit nothing.
void switch_show_service(const switch_vlan_xlate_profile *s, uint32_t index, uint32_t total, uint32_t onu_style) {
    const char *eol = onu_style ? "\r\n" : "\n";
    switch_console("**********service[%d/%d]: N:1 flag: %d**********%s", index, total,
                   (s->vlan_action_flag & SWITCH_VLAN_XLATE_NTO1) ? 1 : 0, eol);
    // The loop is clamped, but the lines below print the raw vlan_tunnel_num as the total, so an
    // oversized count remains visible in the dump.
    uint32_t tunnels = s->vlan_tunnel_num < SWITCH_TUNNEL_NUM ? s->vlan_tunnel_num : SWITCH_TUNNEL_NUM;
    for (uint32_t t = 0; t < tunnels; t++)
        switch_console("tunnel[%d/%d]: %d%s", t, s->vlan_tunnel_num, s->vlan_tunnel_id[t], eol);
    switch_console("up clauses num: %d%s", s->up_clauses_num, eol);
    switch_show_clause(switch_clause_count(s->up_clauses_num), s->up_clauses);
    switch_console("dn clauses num: %d%s", s->dn_clauses_num, eol);
    switch_show_clause(switch_clause_count(s->dn_clauses_num), s->dn_clauses);
    switch_console("vlan action num: %d%s", s->vlan_action_num, eol);
    // Both entries are printed regardless of vlan_action_num, so with a count of 1 the second pair
    // of lines shows data the converter does not use.
    for (uint32_t a = 0; a < 2; a++) {
        const switch_vlan_xlate_action *act = &s->vlan_action[a];
        switch_console("vlan action[%d] cmd: %d(0-add, 1-del, 2-replace, 3-transparent)%s", a, act->vlan_cmd, eol);
        switch_console("[%x %d %d]->[%x %d %d] %s", act->tpid, act->cos, act->vid, act->new_tpid, act->new_cos,
                       act->new_vid, eol);
    }
    const char *share_eol = onu_style ? "\r" : "\n";
    if (s->vlan_action_flag & SWITCH_SHARE_ONU_UP_RATE)
        switch_console("share onu up rate %s", share_eol);
    else if (onu_style)
        switch_console("no share onu up rate%s", share_eol);
    if (s->vlan_action_flag & SWITCH_SHARE_ONU_DN_RATE)
        switch_console("share onu dn rate %s", share_eol);
    else if (onu_style)
        switch_console("no share onu dn rate%s", share_eol);
    switch_show_rate("single service up rate", &s->up_rate, eol);
    switch_show_rate("single service dn rate", &s->dn_rate, eol);
}

// Puts a tag into the "no tag" state. Whatever no clause or action fills in later keeps these
// values, which is how a reader of the result tells an absent VLAN from a real one. A null pointer
// is ignored.
void switch_init_vlan_info(vlan_info *info) {
    if (info == nullptr)
        return;
    info->tpid = SWITCH_TPID_DEFAULT;
    info->cos = SWITCH_COS_NONE;
    info->rsv = 0;
    info->vid = SWITCH_VLAN_NONE;
}

// Priority 0 counts as valid, so "no priority" has to be expressed by a value of SWITCH_COS_NUM or
// above and not by zero.
int32_t switch_check_cos_valid(uint32_t cos) { return cos < SWITCH_COS_NUM ? 1 : 0; }

int32_t switch_get_vlan_from_clauses(uint32_t count, const switch_profile_t *clauses, vlan_info *in_cvlan,
                                     vlan_info * /*in_svlan*/, switch_flow_field_t *flow_field) {
    if (clauses == nullptr || in_cvlan == nullptr || flow_field == nullptr)
        return SWITCH_E_PARAM;
    uint32_t n = switch_clause_count(static_cast<uint8_t>(count));
    for (uint32_t i = 0; i < n; i++) {
        const switch_profile_t *c = &clauses[i];
        if (c->field_op != SWITCH_OP_EQUAL)
            continue;
        if (c->field_type == SWITCH_FIELD_SVLAN) {
            SWITCH_SAY_PLAIN(SWITCH_DEBUG_VLAN,
                             "===================1get into <<switch_get_vlan_from_clauses>>=============\r\n");
            SWITCH_SAY_PLAIN(SWITCH_DEBUG_VLAN, "clauses[i].field_value.cvlan=%d\r\n", c->field_value.cvlan);
            in_cvlan->vid = c->field_value.svlan;
        } else if (c->field_type == SWITCH_FIELD_CCOS) {
            SWITCH_SAY_PLAIN(SWITCH_DEBUG_VLAN,
                             "===================2get into <<switch_get_vlan_from_clauses>>=============\r\n");
            SWITCH_SAY_PLAIN(SWITCH_DEBUG_VLAN, "clauses[i].field_value.ccos=%d\r\n", c->field_value.ccos);
            flow_field->vlan_pri = c->field_value.ccos;
            flow_field->flow_field_flag = SWITCH_FLOW_FIELD_VLAN_PRI;
            break;
        } else if (c->field_type == SWITCH_FIELD_ETH_TYPE) {
            SWITCH_SAY_PLAIN(SWITCH_DEBUG_VLAN,
                             "===================3get into <<switch_get_vlan_from_clauses>>=============\r\n");
            SWITCH_SAY_PLAIN(SWITCH_DEBUG_VLAN, "clauses[i].field_value.eth_type=%d\r\n", c->field_value.eth_type);
            flow_field->eth_type = c->field_value.eth_type;
            flow_field->flow_field_flag = SWITCH_FLOW_FIELD_ETH_TYPE;
            break;
        }
    }
    return SWITCH_OK;
}

int32_t switch_convert_vlan_for_service(switch_vlan_xlate_profile *service, vlan_info *in_cvlan, vlan_info *in_svlan,
                                        vlan_info *out_cvlan, vlan_info *out_svlan, switch_flow_field_t *flow_field,
                                        uint16_t *in_num, uint16_t *out_num) {
    if (service == nullptr || in_cvlan == nullptr || in_svlan == nullptr || out_cvlan == nullptr ||
        out_svlan == nullptr || flow_field == nullptr || in_num == nullptr || out_num == nullptr) {
        SWITCH_SAY(SWITCH_DEBUG_ERROR, "%s:%d, null param!\n");
        return SWITCH_E_PARAM;
    }
    const switch_service_derivation d = switch_derive_and_merge(*service);
    *in_cvlan = d.info.in_cvlan;
    *in_svlan = d.info.in_svlan;
    *out_cvlan = d.info.out_cvlan;
    *out_svlan = d.info.out_svlan;
    *flow_field = d.info.flow_field;
    if (d.result != SWITCH_OK)
        return d.result; /* the counts are written only for a service derived */
    *in_num = d.info.in_num;
    *out_num = d.info.out_num;
    return SWITCH_OK;
}

int32_t switch_check_vlanrange_service(const switch_vlan_xlate_profile *service, uint16_t *vlanid_min,
                                       uint16_t *vlanid_max) {
    if (service == nullptr || vlanid_min == nullptr || vlanid_max == nullptr)
        return 0;
    *vlanid_min = 0;
    *vlanid_max = 0;

    bool have_min = false;
    bool have_max = false;
    uint32_t n = switch_clause_count(service->up_clauses_num);
    for (uint32_t i = 0; i < n; i++) {
        const switch_profile_t *c = &service->up_clauses[i];
        if (c->field_type != SWITCH_FIELD_SVLAN && c->field_type != SWITCH_FIELD_CVLAN)
            continue;
        /* svlan and cvlan share the same bytes of the value. */
        uint16_t vid = c->field_value.svlan;
        if (c->field_op == SWITCH_OP_AT_MOST) {
            *vlanid_max = vid;
            have_max = true;
            SWITCH_SAY_PLAIN(SWITCH_DEBUG_VLAN, "vlan range vlan_max=%d\n", vid);
        } else if (c->field_op == SWITCH_OP_AT_LEAST) {
            *vlanid_min = vid;
            have_min = true;
            SWITCH_SAY_PLAIN(SWITCH_DEBUG_VLAN, "vlan range vlan_min=%d\n", vid);
        }
    }

    if (have_max && !have_min)
        *vlanid_min = 1;
    else if (have_min && !have_max)
        *vlanid_max = SWITCH_VLANRANGE_MAX;
    else if (!have_min || *vlanid_min > *vlanid_max)
        return 0;

    const switch_vlan_xlate_action *a0 = &service->vlan_action[0];
    const switch_vlan_xlate_action *a1 = &service->vlan_action[1];
    if (a0->vlan_cmd == SWITCH_VLAN_CMD_TRANSPARENT && !switch_check_vlan_valid(a0->vid) &&
        a1->vlan_cmd == SWITCH_VLAN_CMD_ADD && switch_check_vlan_valid(a1->new_vid)) {
        if (*vlanid_min == 0)
            *vlanid_min = 1;
        return 1;
    }
    return 0;
}

// Returns 1 when the range can be added to this entry, that is, when it touches no used slot and a
// slot is free. A 0 covers an overlap, a full table, a null entry, and a range whose minimum is
// not below its maximum, so a single VLAN such as 100-100 is refused.
int32_t switch_check_vlanrange_overlap(uint16_t vlanid_min, uint16_t vlanid_max, const vlan_transparent *entry) {
    if (entry == nullptr || vlanid_min >= vlanid_max)
        return 0;
    uint32_t used = 0;
    for (uint32_t i = 0; i < SWITCH_VLANRANGE_SLOT_NUM; i++) {
        const switch_vlanrange_slot *s = &entry->range_slot[i];
        if (!s->used)
            continue;
        used++;
        // Both ends are inclusive. Against a stored 100-200, a new 200-300 collides on VLAN 200,
        // while 201-300 does not.
        if (s->vlanid_min <= vlanid_max && vlanid_min <= s->vlanid_max)
            return 0;
    }
    return used < SWITCH_VLANRANGE_SLOT_NUM ? 1 : 0;
}

int32_t switch_convert_clause_to_rule_field(uint32_t count, const switch_profile_t *clauses, uint32_t vlan_action_num,
                                            const switch_vlan_xlate_action *actions, switch_rule_field_set *rule) {
    if (rule == nullptr || (clauses == nullptr && count != 0))
        return SWITCH_E_PARAM;
    memset(rule, 0, sizeof(*rule));

    uint32_t n = switch_clause_count(count);
    for (uint32_t i = 0; i < n; i++) {
        const switch_profile_t *c = &clauses[i];
        if (c->field_op != SWITCH_OP_EQUAL)
            continue;
        const switch_rule_field *v = &c->field_value;
        uint32_t valid = c->field_type;
        switch (c->field_type) {
        case SWITCH_FIELD_SRC_MAC:
            memcpy(rule->src_mac, v->src_mac, sizeof(rule->src_mac));
            valid = SWITCH_RULE_VALID_SRC_MAC;
            break;
        case SWITCH_FIELD_DST_MAC:
            memcpy(rule->dst_mac, v->dst_mac, sizeof(rule->dst_mac));
            valid = SWITCH_RULE_VALID_DST_MAC;
            break;
        case SWITCH_FIELD_CTPID:
            rule->ctpid = v->ctpid;
            valid = SWITCH_RULE_VALID_CTPID;
            break;
        case SWITCH_FIELD_CVLAN:
            rule->cvlan = v->cvlan;
            valid = SWITCH_RULE_VALID_CVLAN;
            break;
        case SWITCH_FIELD_CCOS:
            rule->ccos = v->ccos;
            valid = SWITCH_RULE_VALID_CCOS;
            break;
        case SWITCH_FIELD_STPID:
            rule->stpid = v->stpid;
            valid = SWITCH_RULE_VALID_STPID;
            break;
        case SWITCH_FIELD_SVLAN:
            rule->svlan = v->svlan;
            valid = SWITCH_RULE_VALID_SVLAN;
            break;
        case SWITCH_FIELD_SCOS:
            rule->scos = v->scos;
            valid = SWITCH_RULE_VALID_SCOS;
            break;
        case SWITCH_FIELD_ETH_TYPE:
            rule->eth_type = v->eth_type;
            break;
        case SWITCH_FIELD_PROTOCOL_TYPE:
            rule->protocol_type = v->protocol_type;
            break;
        case SWITCH_FIELD_SRC_IP:
            rule->src_ip = v->src_ip;
            break;
        case SWITCH_FIELD_DST_IP:
            rule->dst_ip = v->dst_ip;
            break;
        case SWITCH_FIELD_DSCP:
            rule->dscp = v->dscp;
            break;
        case SWITCH_FIELD_L4_SRCPORT:
            rule->l4_srcport = v->l4_srcport;
            break;
        case SWITCH_FIELD_L4_DSTPORT:
            rule->l4_dstport = v->l4_dstport;
            break;
        case SWITCH_FIELD_TTL:
            rule->ttl = v->ttl;
            break;
        case SWITCH_FIELD_IPV6_TRAFFIC_CLASS:
            rule->ipv6_traffic_class = v->ipv6_traffic_class;
            break;
        case SWITCH_FIELD_IP_VERSION:
            rule->ip_version = v->ip_version;
            break;
        case SWITCH_FIELD_IPV6_FLOWLABEL:
            rule->ipv6_flowlabel = v->ipv6_flowlabel;
            break;
        case SWITCH_FIELD_IPV6_SRC:
            memcpy(rule->ipv6_src, v->ipv6_src, sizeof(rule->ipv6_src));
            break;
        case SWITCH_FIELD_IPV6_DST:
            memcpy(rule->ipv6_dst, v->ipv6_dst, sizeof(rule->ipv6_dst));
            break;
        case SWITCH_FIELD_IPV6_SRC_PREFIX:
            rule->ipv6_src_prefix = v->ipv6_src_prefix;
            break;
        case SWITCH_FIELD_IPV6_DST_PREFIX:
            rule->ipv6_dst_prefix = v->ipv6_dst_prefix;
            break;
        case SWITCH_FIELD_IPV6_NEXTHEADER:
            rule->ipv6_nextheader = v->ipv6_nextheader;
            break;
        default:
            SWITCH_ERROR_REPORT(nullptr);
            switch_console("not support! error rule_field:%d\n", c->field_type);
            continue;
        }
        rule->valid[valid] = 1;
    }

    if (actions == nullptr)
        return SWITCH_OK;
    const switch_vlan_xlate_action *a0 = &actions[0];
    if (vlan_action_num == 2) {
        const switch_vlan_xlate_action *a1 = &actions[1];
        if (switch_check_vlan_valid(a0->vid)) {
            rule->cvlan = a0->vid;
            rule->valid[SWITCH_RULE_VALID_CVLAN] = 1;
        }
        if (switch_check_cos_valid(a0->cos)) {
            rule->ccos = a0->cos;
            rule->valid[SWITCH_RULE_VALID_CCOS] = 1;
        }
        if (switch_check_vlan_valid(a1->vid)) {
            rule->svlan = a1->vid;
            rule->valid[SWITCH_RULE_VALID_SVLAN] = 1;
        }
        if (switch_check_cos_valid(a1->cos)) {
            rule->scos = a1->cos;
            rule->valid[SWITCH_RULE_VALID_SCOS] = 1;
        }
    } else if (vlan_action_num == 1) {
        if (switch_check_vlan_valid(a0->vid)) {
            rule->svlan = a0->vid;
            rule->valid[SWITCH_RULE_VALID_SVLAN] = 1;
        }
        if (switch_check_cos_valid(a0->cos)) {
            rule->scos = a0->cos;
            rule->valid[SWITCH_RULE_VALID_SCOS] = 1;
        }
    }
    return SWITCH_OK;
}

// Prints clause values when VLAN debugging is on. count is used as given, which is why
// switch_show_service passes it through switch_clause_count first. The operator is not printed, so
// "at most 200" on the outer VLAN looks the same as "equals 200".
void switch_show_clause(uint32_t count, const switch_profile_t *clauses) {
    if (!switch_debug_on(SWITCH_DEBUG_VLAN) || clauses == nullptr)
        return;
    for (uint32_t i = 0; i < count; i++) {
        const switch_profile_t *c = &clauses[i];
        const switch_rule_field *v = &c->field_value;
        switch_console("[%d / %d]\r\n", i, count);
        switch (c->field_type) {
        case SWITCH_FIELD_SRC_MAC:
            switch_console("src mac: %02x%02x%02x%02x%02x%02x\r\n", v->src_mac[0], v->src_mac[1], v->src_mac[2],
                           v->src_mac[3], v->src_mac[4], v->src_mac[5]);
            break;
        case SWITCH_FIELD_DST_MAC:
            switch_console("dst mac: %02x%02x%02x%02x%02x%02x\r\n", v->dst_mac[0], v->dst_mac[1], v->dst_mac[2],
                           v->dst_mac[3], v->dst_mac[4], v->dst_mac[5]);
            break;
        case SWITCH_FIELD_CTPID:
            switch_console("inner tpid: 0x%x\r\n", v->ctpid);
            break;
        case SWITCH_FIELD_CVLAN:
            switch_console("inner vid: %d\r\n", v->cvlan);
            break;
        case SWITCH_FIELD_CCOS:
            switch_console("inner cos: %d\r\n", v->ccos);
            break;
        case SWITCH_FIELD_STPID:
            switch_console("outer tpid: 0x%x\r\n", v->stpid);
            break;
        case SWITCH_FIELD_SVLAN:
            switch_console("outer vid: %d\r\n", v->svlan);
            break;
        case SWITCH_FIELD_SCOS:
            switch_console("outer cos: %d\r\n", v->scos);
            break;
        case SWITCH_FIELD_ETH_TYPE:
            switch_console("ethertype: %d\r\n", v->eth_type);
            break;
        case SWITCH_FIELD_PROTOCOL_TYPE:
            switch_console("protocol type: %d\r\n", v->protocol_type);
            break;
        case SWITCH_FIELD_SRC_IP:
            switch_console("src ip: 0x%x\r\n", v->src_ip);
            break;
        case SWITCH_FIELD_DST_IP:
            switch_console("dst ip: 0x%x\r\n", v->dst_ip);
            break;
        case SWITCH_FIELD_DSCP:
            switch_console("dscp: %d\r\n", v->dscp);
            break;
        case SWITCH_FIELD_L4_SRCPORT:
            switch_console("l4 src port: %d\r\n", v->l4_srcport);
            break;
        case SWITCH_FIELD_L4_DSTPORT:
            switch_console("l4 dst port: %d\r\n", v->l4_dstport);
            break;
        case SWITCH_FIELD_TTL:
            switch_console("ttl: %d\r\n", v->ttl);
            break;
        // Types without a case, among them the IPv6 fields, leave only their index line in the
        // dump.
        default:
            break;
        }
    }
}

// Prints the ONU's own rates and then each of its services. The services array must hold at least
// onu_service_num entries, as the loop takes that number as it is.
void switch_onu_vlan_service_input_params(uint32_t pon_port, const onu_vlan_service *request) {
    if (!switch_debug_on(SWITCH_DEBUG_VLAN) || request == nullptr)
        return;
    switch_console("---------------onu qinq vlan service---------------\r");
    // The request numbers ONUs from 1 and the dump from 0, so onu_id 1 is shown as 0.
    switch_console("port_no: %d, onu_id: %d\r\n", pon_port, request->onu_id - 1);
    switch_show_rate("onu up rate", &request->up_rate, "\r\n");
    switch_show_rate("onu dn rate", &request->dn_rate, "\r\n");
    for (uint32_t i = 0; i < request->onu_service_num; i++)
        switch_show_service(&request->services[i], i, request->onu_service_num, 1);
    switch_console("--------------onu qinq vlan service end-------------\r");
}

// Dumps the services of a port-level call, in the style without ONU rates. The port number is
// accepted but not printed.
void switch_port_vlan_service_input_params(uint32_t pon_port, const switch_vlan_xlate_profile *services,
                                           uint32_t count) {
    (void)pon_port;
    if (!switch_debug_on(SWITCH_DEBUG_VLAN) || services == nullptr)
        return;
    // At most SWITCH_PORT_SERVICE_NUM services are printed, while each header still shows the
    // caller's full count, so a shortened dump can be recognised by its last index.
    uint32_t n = count < SWITCH_PORT_SERVICE_NUM ? count : SWITCH_PORT_SERVICE_NUM;
    for (uint32_t i = 0; i < n; i++)
        switch_show_service(&services[i], i, count, 0);
    switch_console("---------------end---------------\r");
}

} // extern "C"

namespace {

/* The tag counts of each operation mode: ONU side, uplink side. */
struct ModeCounts {
    uint32_t mode;
    uint16_t in_num;
    uint16_t out_num;
};
constexpr ModeCounts kModeCounts[] = {
    {SWITCH_VLAN_OPER_UNTAG_ADD1, 0, 1}, {SWITCH_VLAN_OPER_UNTAG_ADD2, 0, 2},  {SWITCH_VLAN_OPER_SINGLE, 1, 1},
    {SWITCH_VLAN_OPER_DOUBLE, 2, 2},     {SWITCH_VLAN_OPER_SINGLE_ADD1, 1, 2},
};

/* The tag counts of an operation mode, false for a mode not known. */
bool mode_counts(uint32_t mode, switch_service_vlan_info &info) {
    for (const ModeCounts &m : kModeCounts) {
        if (m.mode == mode) {
            info.in_num = m.in_num;
            info.out_num = m.out_num;
            return true;
        }
    }
    return false;
}

} // namespace

/*
 * The tags on the ONU side are read from the up clauses and the match of the
 * actions, those on the uplink side from the actions' results; the operation
 * mode the actions make gives the tag counts.  Tags nothing sets keep VLAN
 * id 65535.
 */
switch_service_derivation switch_convert_vlan_for_service(const switch_vlan_xlate_profile &service) {
    switch_service_derivation d{};
    switch_service_vlan_info &in = d.info;
    switch_init_vlan_info(&in.in_cvlan);
    switch_init_vlan_info(&in.in_svlan);
    switch_init_vlan_info(&in.out_cvlan);
    switch_init_vlan_info(&in.out_svlan);
    switch_get_vlan_from_clauses(service.up_clauses_num, service.up_clauses, &in.in_cvlan, &in.in_svlan,
                                 &in.flow_field);

    const switch_vlan_xlate_action *a0 = &service.vlan_action[0];
    const switch_vlan_xlate_action *a1 = &service.vlan_action[1];
    const uint32_t c0 = a0->vlan_cmd;
    const uint32_t c1 = a1->vlan_cmd;
    uint32_t action_num = service.vlan_action_num;

    /* A transparent second action without any VLAN adds nothing. */
    if (action_num == 2 && c1 == SWITCH_VLAN_CMD_TRANSPARENT && !switch_check_vlan_valid(a1->vid) &&
        !switch_check_vlan_valid(a1->new_vid))
        action_num = 1;

    if (switch_debug_on(SWITCH_DEBUG_VLAN)) {
        SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] service->vlan_action[0].vlan_cmd=%d service->vlan_action[1].vlan_cmd=%d\r\n",
                   c0, c1);
        SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] service->vlan_action[0].vid=%d service->vlan_action[0].new_vid=%d\r\n",
                   a0->vid, a0->new_vid);
        SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] service->vlan_action[1].vid=%d service->vlan_action[1].new_vid=%d\r\n",
                   a1->vid, a1->new_vid);
    }

    d.result = SWITCH_E_FAIL;
    uint32_t mode = 0;
    if (action_num == 1) {
        if (switch_vlan_cmd_keeps_tag(c0)) {
            if (switch_check_vlan_valid(a0->vid))
                switch_copy_action_match(&in.in_cvlan, a0);
            switch_copy_action_result(&in.out_cvlan, a0);
            mode = SWITCH_VLAN_OPER_SINGLE;
        } else if (c0 == SWITCH_VLAN_CMD_ADD) {
            in.in_cvlan.vid = a0->vid;
            switch_copy_action_result(&in.out_cvlan, a0);
            mode = SWITCH_VLAN_OPER_UNTAG_ADD1;
        } else {
            SWITCH_SAY(SWITCH_DEBUG_ERROR, "%s:%d, single vlan cmd %d no supported!\n", c0);
            return d;
        }
    } else if (action_num == 2) {
        if (switch_vlan_cmd_keeps_tag(c0) && switch_vlan_cmd_keeps_tag(c1)) {
            if (switch_check_vlan_valid(a0->vid))
                switch_copy_action_match(&in.in_cvlan, a0);
            if (switch_check_vlan_valid(a1->vid))
                switch_copy_action_match(&in.in_svlan, a1);
            switch_copy_action_result(&in.out_cvlan, a0);
            switch_copy_action_result(&in.out_svlan, a1);
            mode = SWITCH_VLAN_OPER_DOUBLE;
        } else if (switch_vlan_cmd_keeps_tag(c0) && c1 == SWITCH_VLAN_CMD_ADD) {
            switch_init_vlan_info(&in.in_cvlan);
            if (switch_check_vlan_valid(a0->vid))
                switch_copy_action_match(&in.in_cvlan, a0);
            if (c0 == SWITCH_VLAN_CMD_REPLACE) {
                switch_copy_action_result(&in.out_cvlan, a0);
            } else {
                in.out_cvlan.tpid = in.in_cvlan.tpid;
                in.out_cvlan.cos = SWITCH_COS_NONE;
                in.out_cvlan.vid = in.in_cvlan.vid;
            }
            switch_copy_action_result(&in.out_svlan, a1);
            mode = SWITCH_VLAN_OPER_SINGLE_ADD1;
        } else if (c0 != SWITCH_VLAN_CMD_ADD && c1 != SWITCH_VLAN_CMD_ADD) {
            SWITCH_SAY(SWITCH_DEBUG_ERROR, "%s:%d, vlan cmd %d, %d no supported!\n", c0, c1);
            return d;
        } else {
            switch_init_vlan_info(&in.in_cvlan);
            switch_init_vlan_info(&in.in_svlan);
            in.in_svlan.vid = a0->vid;
            switch_copy_action_result(&in.out_cvlan, a0);
            switch_copy_action_result(&in.out_svlan, a1);
            mode = SWITCH_VLAN_OPER_UNTAG_ADD2;
        }
    } else {
        SWITCH_SAY(SWITCH_DEBUG_ERROR, "%s:%d, vlan action number %d no supported!\n", action_num);
        return d;
    }
    if (!mode_counts(mode, in))
        SWITCH_REFUSE(d, SWITCH_DEBUG_ERROR, "%s:%d, vlan oper mode no supported!vlan_operation_mode = %d.\n", mode);
    d.result = SWITCH_OK;
    return d;
}

switch_service_derivation switch_derive_and_merge(switch_vlan_xlate_profile &service) {
    const switch_service_derivation d = switch_convert_vlan_for_service(std::as_const(service));
    if (d.result == SWITCH_OK && (service.vlan_action_flag & SWITCH_UL_TUNNEL_MERGE))
        switch_merge_ul_tunnels(&service);
    return d;
}
