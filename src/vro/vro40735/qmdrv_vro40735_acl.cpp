/*
 * Field-processor rule store: the list of installed rules, rule equality,
 * and the mapping of a rule onto the processor's packet types (capture
 * action per type, direction and scope, to-CPU rate per type).
 */
#include <stdlib.h>
#include <string.h>

#include "npd_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_acl.h"
#include "vro_services.h"

extern "C" {

// Guards the rule list, and create and delete hold it across the processor calls as well, so the
// list and what is programmed change as one step. SwitchLockGuard skips a null lock, so nothing is
// serialised until this is set.
bep_sem_t g_switch_acl_lock = nullptr;
// Created by the first install that passes the refusal check. Null therefore means that no rule
// was ever stored, which find_node and the count treat as an empty list. Deleting the last rule
// leaves the list in place with length 0.
bep_sll_t *g_switch_vro_fp_rule_list = nullptr;

// The rule patterns compare only the first three bytes, so a rule for any address that begins
// 01:80:C2 counts as IEEE reserved.
uint8_t g_ieee_mac[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x00};
uint8_t g_ieee_mac_mask[6] = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
uint8_t g_special_mac[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x02};
uint8_t g_special_mac_mask[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
uint8_t g_broadcast_mac[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
uint8_t g_broadcast_mac_mask[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
uint32_t g_acl_severity_lvl = 0;

} /* extern "C" */

namespace {

/* Packet types the patterns program. */
constexpr uint32_t kPtypeEapol = 3;
constexpr uint32_t kPtypeRing = 2;
constexpr uint32_t kPtypeIeee = SWITCH_CAPTURE_IEEE_RSV; /* 9 */
constexpr uint32_t kPtypeIgmpPppoe = 11;
constexpr uint32_t kPtypeRip = 12;
// RIP is the one pattern with two types: its rate is set on 20 and its capture on 12. The other
// patterns use the same type for both.
constexpr uint32_t kPtypeRipRate = 20;
constexpr uint32_t kPtypeOspf = 13;
constexpr uint32_t kPtypeDhcp1 = 15;
constexpr uint32_t kPtypeDhcp2 = 16;
constexpr uint32_t kPtypeMld2 = 18;
constexpr uint32_t kPtypeDhcpv6 = 19;
constexpr uint32_t kPtypePppoe = 25;
constexpr uint32_t kPtypeLocalMac = 29;
constexpr uint32_t kPtypeAdp = 33;
constexpr uint32_t kPtypeArp = SWITCH_CAPTURE_ARP; /* 56 */
constexpr uint32_t kPtypeIgmp = 57;
constexpr uint32_t kPtypeMld = 58;

// With global scope set_capture sends VS VLAN index 0, whatever index the caller passes.
constexpr uint32_t kScopeGlobal = 0;
constexpr uint32_t kScopeVsVlan = 1;

// Needs all the bits, not just one of them: asked for L4_SRC | L4_DST, a rule that qualifies only
// the destination port gives false.
bool has(const switch_fp_rule *r, uint32_t bits) { return (r->qualify & bits) == bits; }

bool eth_is(const switch_fp_rule *r, uint16_t type) {
    return has(r, SWITCH_FP_Q_ETH_TYPE) && r->value.f.eth_type == type;
}
bool proto_is(const switch_fp_rule *r, uint8_t proto) {
    return has(r, SWITCH_FP_Q_PROTOCOL) && r->value.f.protocol == proto;
}
// Looks at the value alone; the rule's MAC mask plays no part. n must not exceed the six bytes of
// the address.
bool dmac_starts(const switch_fp_rule *r, const uint8_t *prefix, size_t n) {
    return has(r, SWITCH_FP_Q_DST_MAC) && memcmp(r->value.f.dst_mac, prefix, n) == 0;
}

// A direction of SWITCH_FP_DIR_NONE satisfies neither covers_up nor covers_dn. The per-VS-VLAN
// code tests for that case separately, or such a rule would program no capture.
bool covers_up(uint32_t dir) { return dir == SWITCH_FP_DIR_UP || dir == SWITCH_FP_DIR_BOTH; }
bool covers_dn(uint32_t dir) { return dir == SWITCH_FP_DIR_DN || dir == SWITCH_FP_DIR_BOTH; }

int32_t set_capture(uint32_t ptype, uint32_t dir, uint32_t scope, uint32_t vsvlan, uint32_t action,
                    const char *failure) {
    npd_capture_t cap{};
    cap.ptype = ptype;
    cap.direction = dir;
    cap.scope = scope;
    cap.vsvlan = scope == kScopeVsVlan ? vsvlan : 0;
    cap.action = action;
    const uint32_t ret = Npd_Api_Pa_SetCapture(&cap);
    if (ret != 0) {
        if (failure != nullptr)
            switch_console(failure, ret);
        else
            SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
        return SWITCH_E_FAIL;
    }
    return SWITCH_OK;
}

/* The to-CPU rate types a rule's patterns program, and its captures
 * (packet type, direction, scope, VS VLAN and action). */
struct RateTypes {
    uint32_t n = 0;
    uint32_t type[16]{};
    uint32_t captures = 0;
    uint32_t capture[16][5]{};
    void add(uint32_t t) {
        if (n < sizeof type / sizeof type[0])
            type[n++] = t;
    }
    bool has(uint32_t t) const {
        for (uint32_t i = 0; i < n; ++i)
            if (type[i] == t)
                return true;
        return false;
    }
    void add_capture(uint32_t ptype, uint32_t dir, uint32_t scope, uint32_t vsvlan, uint32_t action) {
        if (captures < sizeof capture / sizeof capture[0]) {
            const uint32_t c[5] = {ptype, dir, scope, scope == 1u ? vsvlan : 0u, action};
            memcpy(capture[captures++], c, sizeof c);
        }
    }
    /* The action of the capture on the key, when the rule programs it. */
    bool action_on(uint32_t ptype, uint32_t dir, uint32_t scope, uint32_t vsvlan, uint32_t *action) const {
        for (uint32_t i = 0; i < captures; ++i)
            if (capture[i][0] == ptype && capture[i][1] == dir && capture[i][2] == scope &&
                capture[i][3] == (scope == 1u ? vsvlan : 0u)) {
                *action = capture[i][4];
                return true;
            }
        return false;
    }
};

/* Programming context of one rule.  With collect the patterns only note the
 * rate types they would program, and program nothing. */
struct FpProgram {
    const switch_fp_rule *rule;
    uint32_t add;
    uint32_t dir;
    uint32_t capture;
    uint32_t scope;
    uint16_t vlan;   /* outer VLAN when scope is one VS VLAN */
    uint16_t vsvlan; /* its index on volt 0 */
    RateTypes *collect;
};

int32_t give_back_rate(const FpProgram &p, uint32_t type);
const switch_fp_rule *rule_in_force(const FpProgram &p, uint32_t type, bool after_only);
uint32_t capture_in_force(const FpProgram &p, uint32_t ptype, uint32_t dir, uint32_t scope, uint32_t vsvlan);

/* To-CPU rate of one type: the rule's own when it is programmed (or that of
 * a rule installed after it, which is in force, when an installed rule is
 * programmed again); when it is withdrawn, the rate in force before it. */
int32_t program_rate(const FpProgram &p, uint32_t type) {
    if (p.collect != nullptr) {
        p.collect->add(type);
        return SWITCH_OK;
    }
    if (p.add != 0) {
        const switch_fp_rule *later = rule_in_force(p, type, true);
        const switch_fp_rule *r = later != nullptr ? later : p.rule;
        return switch_vro_fp_pa_car(r->action, type, r->car_rate);
    }
    return give_back_rate(p, type);
}

/* One capture of the rule: noted when collecting; programmed with the
 * rule's action, or, when the rule is withdrawn, with the action of the
 * installed rule that is in force on the same capture without it (none: 0). */
int32_t capture(const FpProgram &p, uint32_t ptype, uint32_t dir, uint32_t scope, uint32_t vsvlan, uint32_t action,
                const char *failure) {
    if (p.collect != nullptr) {
        p.collect->add_capture(ptype, dir, scope, vsvlan, action);
        return SWITCH_OK;
    }
    if (p.add == 0)
        action = capture_in_force(p, ptype, dir, scope, vsvlan);
    return set_capture(ptype, dir, scope, vsvlan, action, failure);
}

/* To-CPU rate of a type whose downstream rate lives at type + 512. */
int32_t program_rate_by_direction(const FpProgram &p, uint32_t ptype) {
    if (p.dir == SWITCH_FP_DIR_DN)
        return program_rate(p, ptype + SWITCH_FP_DN_PTYPE_OFFSET);
    if (program_rate(p, ptype) != SWITCH_OK)
        return SWITCH_E_FAIL;
    if (p.dir == SWITCH_FP_DIR_BOTH)
        return program_rate(p, ptype + SWITCH_FP_DN_PTYPE_OFFSET);
    return SWITCH_OK;
}

/* Rate on rate_type, then the capture of ptype in the rule's scope. */
int32_t program_type(const FpProgram &p, uint32_t ptype, uint32_t rate_type, bool force_global = false) {
    if (program_rate(p, rate_type) != SWITCH_OK)
        return SWITCH_E_FAIL;
    const uint32_t scope = force_global ? kScopeGlobal : p.scope;
    return capture(p, ptype, p.dir, scope, p.vsvlan, p.capture, nullptr);
}

/* The captures a rule of type 9 or 56 makes, noted: global, or per VS VLAN
 * and direction as the records of the VS VLAN keep them. */
int32_t collect_vsvlan_captures(const FpProgram &p, uint32_t ptype) {
    if (p.scope == kScopeGlobal || (!covers_up(p.dir) && !covers_dn(p.dir))) {
        p.collect->add_capture(ptype, p.dir, p.scope, p.vsvlan, p.capture);
        return SWITCH_OK;
    }
    if (covers_up(p.dir))
        p.collect->add_capture(ptype, SWITCH_FP_DIR_UP, kScopeVsVlan, p.vsvlan, p.capture);
    if (covers_dn(p.dir))
        p.collect->add_capture(ptype, SWITCH_FP_DIR_DN, kScopeVsVlan, p.vsvlan, p.capture);
    return SWITCH_OK;
}

void vsvlan_ieee_rules_left(const FpProgram &p, bool *up, bool *dn);

/* IEEE reserved addresses (type 9): global capture, or per VS VLAN. */
int32_t program_ieee(const FpProgram &p) {
    if (program_rate_by_direction(p, kPtypeIeee) != SWITCH_OK)
        return SWITCH_E_FAIL;
    if (p.collect != nullptr)
        return collect_vsvlan_captures(p, kPtypeIeee);
    if (p.scope == kScopeGlobal) {
        if (capture(p, kPtypeIeee, p.dir, kScopeGlobal, 0, p.capture, nullptr) != SWITCH_OK)
            return SWITCH_E_FAIL;
        SwitchLockGuard records(g_switch_vs_vlan_op_lock);
        if (covers_up(p.dir))
            g_acl_action_mode[SWITCH_ACL_MODE_IEEE_UP] = 0;
        if (covers_dn(p.dir))
            g_acl_action_mode[SWITCH_ACL_MODE_IEEE_DN] = 0;
        return SWITCH_OK;
    }

    switch_vs_vlan_action_flag &flag = g_acl_vs_vlan_action_flag[p.vsvlan];
    bool turn_on_up = false, turn_on_dn = false;
    /* Withdrawn, the VS VLAN's actions are those of the rules left on it. */
    const uint32_t up = p.add != 0 ? p.capture
                                   : capture_in_force(p, kPtypeIeee, SWITCH_FP_DIR_UP, kScopeVsVlan, p.vsvlan);
    const uint32_t dn = p.add != 0 ? p.capture
                                   : capture_in_force(p, kPtypeIeee, SWITCH_FP_DIR_DN, kScopeVsVlan, p.vsvlan);
    {
        /* A VS VLAN being created reads the records under its own lock. */
        SwitchLockGuard records(g_switch_vs_vlan_op_lock);
        if (covers_up(p.dir)) {
            flag.ieee_up = static_cast<uint8_t>(up);
            turn_on_up = p.add != 0 && g_acl_action_mode[SWITCH_ACL_MODE_IEEE_UP] == 0;
        }
        if (covers_dn(p.dir)) {
            flag.ieee_dn = static_cast<uint8_t>(dn);
            turn_on_dn = p.add != 0 && g_acl_action_mode[SWITCH_ACL_MODE_IEEE_DN] == 0;
        }
    }
    /* The per-VS-VLAN mode is switched on only once every VS VLAN carries its
     * recorded actions: after a failure part way the next programming walks
     * them all again. */

    if (turn_on_up || turn_on_dn) {
        /* Per-VS-VLAN mode switched on: every VS VLAN of volt 0 in use takes
         * its recorded actions. */
        for (uint32_t vlan = 1; vlan < 4096u; ++vlan) {
            uint8_t used = 0;
            const int32_t rv = qmdrv_switch_vro40735_get_vsvlan_used_info(0, vlan, &used);
            if (rv != SWITCH_OK) {
                switch_console("DMAC_0180c2 Get Vsvlan(VoltID:%u VlanID:%u) Used Info Failed. Ret = %d \r\n", 0u, vlan,
                               rv);
                return SWITCH_E_FAIL;
            }
            if (used == 0)
                continue;
            const uint16_t idx = switch_vsvlan_index(0, vlan);
            const switch_vs_vlan_action_flag &rec = g_acl_vs_vlan_action_flag[idx];
            if (turn_on_up && set_capture(kPtypeIeee, SWITCH_FP_DIR_UP, kScopeVsVlan, idx, rec.ieee_up,
                                          "Set Up PA Capture ret = %d \r\n") != SWITCH_OK)
                return SWITCH_E_FAIL;
            if (turn_on_dn && set_capture(kPtypeIeee, SWITCH_FP_DIR_DN, kScopeVsVlan, idx, rec.ieee_dn,
                                          "Set Dn PA Capture ret = %d \r\n") != SWITCH_OK)
                return SWITCH_E_FAIL;
        }
    }
    if (turn_on_up || turn_on_dn) {
        SwitchLockGuard records(g_switch_vs_vlan_op_lock);
        if (turn_on_up)
            g_acl_action_mode[SWITCH_ACL_MODE_IEEE_UP] = 1;
        if (turn_on_dn)
            g_acl_action_mode[SWITCH_ACL_MODE_IEEE_DN] = 1;
    }

    if (covers_up(p.dir) && set_capture(kPtypeIeee, SWITCH_FP_DIR_UP, kScopeVsVlan, p.vsvlan, flag.ieee_up,
                                        "Set Up PA Capture ret = %d \r\n") != SWITCH_OK)
        return SWITCH_E_FAIL;
    if (covers_dn(p.dir) && set_capture(kPtypeIeee, SWITCH_FP_DIR_DN, kScopeVsVlan, p.vsvlan, flag.ieee_dn,
                                        "Set Dn PA Capture ret = %d \r\n") != SWITCH_OK)
        return SWITCH_E_FAIL;
    if (!covers_up(p.dir) && !covers_dn(p.dir))
        return capture(p, kPtypeIeee, p.dir, kScopeVsVlan, p.vsvlan, p.capture, nullptr);
    if (p.add == 0) {
        /* The last rule of a direction on one VS VLAN gone, that direction
         * goes back to the global capture, as before the first of them. */
        bool left_up = false, left_dn = false;
        vsvlan_ieee_rules_left(p, &left_up, &left_dn);
        SwitchLockGuard records(g_switch_vs_vlan_op_lock);
        if (covers_up(p.dir) && !left_up)
            g_acl_action_mode[SWITCH_ACL_MODE_IEEE_UP] = 0;
        if (covers_dn(p.dir) && !left_dn)
            g_acl_action_mode[SWITCH_ACL_MODE_IEEE_DN] = 0;
    }
    return SWITCH_OK;
}

/* ARP (type 56): global capture, or recorded per VS VLAN and programmed
 * while the VS VLAN is in use (a VS VLAN created later takes the record). */
int32_t program_arp(const FpProgram &p) {
    if (program_rate_by_direction(p, kPtypeArp) != SWITCH_OK)
        return SWITCH_E_FAIL;
    if (p.collect != nullptr)
        return collect_vsvlan_captures(p, kPtypeArp);
    if (p.scope == kScopeGlobal)
        return capture(p, kPtypeArp, p.dir, kScopeGlobal, 0, p.capture, nullptr);

    switch_vs_vlan_action_flag &flag = g_acl_vs_vlan_action_flag[p.vsvlan];
    /* Withdrawn, the VS VLAN's actions are those of the rules left on it. */
    const uint32_t up = p.add != 0 ? p.capture
                                   : capture_in_force(p, kPtypeArp, SWITCH_FP_DIR_UP, kScopeVsVlan, p.vsvlan);
    const uint32_t dn = p.add != 0 ? p.capture
                                   : capture_in_force(p, kPtypeArp, SWITCH_FP_DIR_DN, kScopeVsVlan, p.vsvlan);
    {
        SwitchLockGuard records(g_switch_vs_vlan_op_lock);
        if (covers_up(p.dir))
            flag.arp_up = static_cast<uint8_t>(up);
        if (covers_dn(p.dir))
            flag.arp_dn = static_cast<uint8_t>(dn);
    }

    uint8_t used = 0;
    const int32_t rv = qmdrv_switch_vro40735_get_vsvlan_used_info(0, p.vlan, &used);
    if (rv != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                      "[%s %d] Arp Rule Get Vsvlan(VoltID:%u VlanID:%u) Used Info Failed. Ret = %d \r\n", 0u,
                      static_cast<uint32_t>(p.vlan), rv);
    if (used == 0)
        return SWITCH_OK;
    if (covers_up(p.dir) && set_capture(kPtypeArp, SWITCH_FP_DIR_UP, kScopeVsVlan, p.vsvlan, flag.arp_up,
                                        "Set Up PA Capture ret = %d \r\n") != SWITCH_OK)
        return SWITCH_E_FAIL;
    if (covers_dn(p.dir) && set_capture(kPtypeArp, SWITCH_FP_DIR_DN, kScopeVsVlan, p.vsvlan, flag.arp_dn,
                                        "Set Dn PA Capture ret = %d \r\n") != SWITCH_OK)
        return SWITCH_E_FAIL;
    if (!covers_up(p.dir) && !covers_dn(p.dir))
        return capture(p, kPtypeArp, p.dir, kScopeVsVlan, p.vsvlan, p.capture, nullptr);
    return SWITCH_OK;
}

void trace_rule(switch_site at, const switch_fp_rule *rule) {
    if (!switch_debug_on(SWITCH_DEBUG_ACL))
        return;
    SWITCH_SAY_AT(at, SWITCH_ALWAYS, "%s: %d, flag1 = %d, flag2 = %d\n", rule->qualify, rule->port_type);
    if (rule->qualify & SWITCH_FP_Q_OUTER_VLAN) {
        switch_console("qulify outer vid = %d\r\n", rule->value.f.outer_vlan);
        switch_console("qulify outer vid mask = %d\r\n", rule->mask.outer_vlan);
    }
    if (rule->qualify & SWITCH_FP_Q_L4_DST)
        switch_console("qulify l4dstport = %d\n", rule->value.f.l4_dst);
    if (rule->qualify & SWITCH_FP_Q_L4_SRC)
        switch_console("qulify l4srcport = %d\n", rule->value.f.l4_src);
    if (rule->qualify & SWITCH_FP_Q_ETH_TYPE)
        switch_console("qulify ethtype = %d\n", rule->value.f.eth_type);
}

/* Value (and, unless values_only, mask) of one qualifier equal in both. */
bool field_equal(const switch_fp_rule *a, const switch_fp_rule *b, size_t offset, size_t width, bool values_only) {
    // One offset serves both the value and the mask, because both are laid out as
    // switch_fp_fields.
    const uint8_t *va = reinterpret_cast<const uint8_t *>(&a->value.f) + offset;
    const uint8_t *vb = reinterpret_cast<const uint8_t *>(&b->value.f) + offset;
    if (memcmp(va, vb, width) != 0)
        return false;
    if (values_only)
        return true;
    const uint8_t *ma = reinterpret_cast<const uint8_t *>(&a->mask) + offset;
    const uint8_t *mb = reinterpret_cast<const uint8_t *>(&b->mask) + offset;
    return memcmp(ma, mb, width) == 0;
}

// Ties a qualifier bit to the bytes it governs, so that rule equality can run as a loop over a
// table.
struct QualifierField {
    uint32_t bit;
    size_t offset;
    size_t width;
};

// Each width must match the size of its member in bytes. The pattern and q17 are left out because
// they are compared apart: the pattern has a length of its own, and q17 is compared by value
// without a mask.
constexpr QualifierField kQualifierFields[] = {
    {SWITCH_FP_Q_SRC_MAC, offsetof(switch_fp_fields, src_mac), 6},
    {SWITCH_FP_Q_DST_MAC, offsetof(switch_fp_fields, dst_mac), 6},
    {SWITCH_FP_Q_SRC_IP, offsetof(switch_fp_fields, src_ip), 4},
    {SWITCH_FP_Q_DST_IP, offsetof(switch_fp_fields, dst_ip), 4},
    {SWITCH_FP_Q_IPV6_SRC, offsetof(switch_fp_fields, ipv6_src), 16},
    {SWITCH_FP_Q_IPV6_DST, offsetof(switch_fp_fields, ipv6_dst), 16},
    {SWITCH_FP_Q_OUTER_VLAN, offsetof(switch_fp_fields, outer_vlan), 2},
    {SWITCH_FP_Q_OUTER_PRI, offsetof(switch_fp_fields, outer_pri), 1},
    {SWITCH_FP_Q_ETH_TYPE, offsetof(switch_fp_fields, eth_type), 2},
    {SWITCH_FP_Q_PROTOCOL, offsetof(switch_fp_fields, protocol), 1},
    {SWITCH_FP_Q_BYTE10, offsetof(switch_fp_fields, q10), 1},
    {SWITCH_FP_Q_L4_SRC, offsetof(switch_fp_fields, l4_src), 2},
    {SWITCH_FP_Q_L4_DST, offsetof(switch_fp_fields, l4_dst), 2},
    {SWITCH_FP_Q_TTL, offsetof(switch_fp_fields, ttl), 1},
    {SWITCH_FP_Q_INNER_VLAN, offsetof(switch_fp_fields, inner_vlan), 2},
    {FP_QUALIFY_PACKETRES, offsetof(switch_fp_fields, packet_res), 4},
    {SWITCH_FP_Q_BYTE18, offsetof(switch_fp_fields, q18), 1},
    {SWITCH_FP_Q_IPV6_TC, offsetof(switch_fp_fields, ipv6_tc), 1},
    {SWITCH_FP_Q_IPV6_FLOWLABEL, offsetof(switch_fp_fields, ipv6_flowlabel), 4},
};

// Valid only while the list link is the first member of switch_fp_rule_node, since the cast
// applies no offset.
switch_fp_rule_node *node_of(bep_sll_node_t *n) { return reinterpret_cast<switch_fp_rule_node *>(n); }

/* Installed node equal to the rule, or null.  Caller holds g_switch_acl_lock. */
switch_fp_rule_node *find_node(const switch_fp_rule *rule) {
    // A linear search that returns the first full match, masks and action words included. Create
    // relies on it to keep equal rules in one node.
    if (g_switch_vro_fp_rule_list == nullptr)
        return nullptr;
    for (bep_sll_node_t *n = bep_sllGetFirst(g_switch_vro_fp_rule_list); n != nullptr;
         n = bep_sllGetNext(g_switch_vro_fp_rule_list, n, 0)) {
        if (switch_compare_fp_rule(rule, &node_of(n)->rule, 0) == SWITCH_FP_EQUAL)
            return node_of(n);
    }
    return nullptr;
}

} // namespace

extern "C" {

void switch_vro_init_fp_rule(switch_fp_rule *rule) {
    if (rule == nullptr)
        return;
    // Clears everything first, so qualifiers and actions start empty and only the fields set below
    // differ from zero.
    memset(rule, 0, sizeof(*rule));
    rule->unit = 0;
    rule->stage = 0;
    // Both ports start as the any-port value; callers narrow them as needed.
    rule->in_port = SWITCH_FP_ANY_PORT;
    rule->out_port = SWITCH_FP_ANY_PORT;
    rule->act_word5 = 0xFFFFFFFFu;
    rule->value.in_port = 0xFFFFFFFFu;
    rule->value.in_port2 = 0xFFFFFFFFu;

    // The masks set here start with all bits on, except packet_res. A caller that sets a value and
    // its qualifier bit gets an exact match without touching the mask.
    switch_fp_fields &m = rule->mask;
    memset(m.src_mac, 0xFF, sizeof(m.src_mac));
    memset(m.dst_mac, 0xFF, sizeof(m.dst_mac));
    m.src_ip = 0xFFFFFFFFu;
    m.dst_ip = 0xFFFFFFFFu;
    memset(m.ipv6_src, 0xFF, sizeof(m.ipv6_src));
    memset(m.ipv6_dst, 0xFF, sizeof(m.ipv6_dst));
    m.outer_vlan = 0xFFFFu;
    m.inner_vlan = 0xFFFFu;
    m.outer_pri = 0xFFu;
    m.eth_type = 0xFFFFu;
    m.protocol = 0xFFu;
    m.l4_src = 0xFFFFu;
    m.l4_dst = 0xFFFFu;
    m.ttl = 0xFFu;
    // Only the low four bits are on, unlike the full-width masks around it.
    m.packet_res = 15u;
    m.q18 = 0xFFu;
}

int32_t switch_compare_fp_rule(const switch_fp_rule *a, const switch_fp_rule *b, uint32_t values_only) {
    if (a == nullptr || b == nullptr)
        return 0;
    const uint32_t common = a->qualify & b->qualify;
    /* Rules without a qualifier in common differ; two rules without any
     * qualifier are compared on the rest, so that such a rule is found again. */
    if (common == 0 && (a->qualify != 0 || b->qualify != 0))
        return 0;
    const bool vo = values_only != 0;
    if (!vo) {
        if (a->unit != b->unit || a->stage != b->stage || a->in_port != b->in_port || a->out_port != b->out_port ||
            a->port_type != b->port_type || a->qualify != b->qualify)
            return 0;
    }
    if (common & SWITCH_FP_Q_PATTERN) {
        if (a->value.f.pattern_aux != b->value.f.pattern_aux)
            return 0;
        uint32_t len = a->value.f.pattern_len;
        if (len > SWITCH_FP_PATTERN_MAX)
            len = SWITCH_FP_PATTERN_MAX;
        if (memcmp(a->value.f.pattern, b->value.f.pattern, len) != 0)
            return 0;
    }
    if ((common & SWITCH_FP_Q_WORD17) && a->value.f.q17 != b->value.f.q17)
        return 0;
    for (const QualifierField &q : kQualifierFields) {
        if ((common & q.bit) && !field_equal(a, b, q.offset, q.width, vo))
            return 0;
    }
    if (vo)
        return SWITCH_FP_EQUAL;

    const uint32_t act = a->action;
    if ((act & SWITCH_FP_A_CAR) && (a->car_rate != b->car_rate || a->car_rate2 != b->car_rate2))
        return 0;
    if ((act & SWITCH_FP_A_BIT4) && a->act_word4 != b->act_word4)
        return 0;
    if ((act & SWITCH_FP_A_BIT5) && a->act_word5 != b->act_word5)
        return 0;
    if ((act & SWITCH_FP_A_BIT7) && a->act_word7 != b->act_word7)
        return 0;
    if ((act & SWITCH_FP_A_BIT9) && a->act_word9 != b->act_word9)
        return 0;
    if ((act & SWITCH_FP_A_REDIRECT) && (a->redirect_word != b->redirect_word || a->redirect_port != b->redirect_port))
        return 0;
    if ((act & SWITCH_FP_A_BIT14) && a->act_word14 != b->act_word14)
        return 0;
    if ((act & SWITCH_FP_A_BIT13) && a->act_word13 != b->act_word13)
        return 0;
    if (a->stage == 1 && (a->out_port != b->out_port || a->value.in_port2 != b->value.in_port2))
        return 0;
    if (a->stage == 2 && (a->in_port != b->in_port || a->value.in_port != b->value.in_port))
        return 0;
    return SWITCH_FP_EQUAL;
}

int32_t switch_find_fp_rule(const switch_fp_rule *rule, switch_fp_rule **found) {
    if (rule == nullptr)
        return 0;
    SwitchLockGuard guard(g_switch_acl_lock);
    switch_fp_rule_node *node = find_node(rule);
    if (node == nullptr)
        return 0;
    // Hands out a pointer into the stored node, not a copy. It is valid until a delete frees that
    // rule. A null found just asks whether the rule exists.
    if (found != nullptr)
        *found = &node->rule;
    return SWITCH_FP_EQUAL;
}

uint32_t switch_vro_fp_rule_count(void) {
    SwitchLockGuard guard(g_switch_acl_lock);
    // Rules stored as incomplete are counted too.
    return g_switch_vro_fp_rule_list == nullptr ? 0u : bep_sllLength(g_switch_vro_fp_rule_list);
}

void switch_vro_fp_port(const switch_fp_rule *rule, uint32_t *direction) {
    if (rule == nullptr || direction == nullptr)
        return;
    // An unlisted port type leaves *direction untouched, so callers must give it a starting value,
    // as switch_vro_set_fp_rule_internal does with SWITCH_FP_DIR_NONE.
    switch (rule->port_type) {
    case 1:
    case 5:
    case 6:
        *direction = SWITCH_FP_DIR_BOTH;
        break;
    case 2:
    case 3:
        *direction = SWITCH_FP_DIR_UP;
        break;
    case 4:
        *direction = SWITCH_FP_DIR_DN;
        break;
    default:
        break;
    }
}

void switch_vro_fp_action(uint32_t add, const switch_fp_rule *rule, uint32_t *capture_action) {
    if (capture_action == nullptr)
        return;
    // Withdrawing is programming with capture action 0, so add and delete share one path through
    // the patterns.
    if (add == 0 || rule == nullptr) {
        *capture_action = 0;
        return;
    }
    // Works on a copy, so the stored rule keeps its own bits. BIT0 with BIT2 counts as FORCE and
    // gives 3, BIT0 alone gives 2, BIT2 alone 1, and neither 0. FORCE wins over the others.
    uint32_t act = rule->action;
    if ((act & SWITCH_FP_A_BIT0) && (act & SWITCH_FP_A_BIT2))
        act |= SWITCH_FP_A_FORCE;
    if (act & SWITCH_FP_A_FORCE)
        *capture_action = 3;
    else if (act & SWITCH_FP_A_BIT0)
        *capture_action = 2;
    else if (act & SWITCH_FP_A_BIT2)
        *capture_action = 1;
    else
        *capture_action = 0;
}

int32_t switch_vro_fp_pa_car(uint32_t action, uint32_t ptype, uint32_t rate) {
    uint32_t ret;
    if (action & SWITCH_FP_A_CAR) {
        ret = Npd_Api_Car_SetToCpuPtypeCarEnable(ptype, 1);
        if (ret == 0)
            ret = Npd_Api_Car_SetToCpuPtypeCar(ptype, rate);
    } else {
        ret = Npd_Api_Car_SetToCpuPtypeCarEnable(ptype, 0);
    }
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    return SWITCH_OK;
}

} /* extern "C" */

namespace {

/* A rule nothing of which can be programmed: refused (with its message)
 * before anything reaches the processor. */
bool fp_rule_refused(const switch_fp_rule *rule) {
    // Called both by create, before it allocates, and by the programming function. A refused rule
    // is therefore neither stored as incomplete nor partly programmed.
    if (rule->qualify & FP_QUALIFY_PACKETRES) {
        switch_console("FP_QUALIFY_PACKETRES not support");
        return true;
    }
    if (rule->stage == 1) {
        switch_console("vro40735 not support egress acl action!");
        return true;
    }
    if (rule->qualify & SWITCH_FP_Q_OUTER_VLAN) {
        const uint16_t vlan = rule->value.f.outer_vlan;
        // Accepts 1 to 4095. The check has to come before the VLAN is turned into the index used
        // for the VS VLAN records.
        if (vlan == 0 || vlan > 4095u) {
            switch_console("[%s %d] outer vlan %u out of range\r\n", "switch_vro_set_fp_rule_internal", __LINE__,
                           static_cast<uint32_t>(vlan));
            return true;
        }
    }
    return false;
}

/* How a rule is programmed (add 1) or withdrawn (add 0): port side, capture
 * action and scope. */
FpProgram program_of(const switch_fp_rule *rule, uint32_t add) {
    FpProgram p{};
    p.rule = rule;
    p.add = add;
    p.dir = SWITCH_FP_DIR_NONE;
    if (rule->stage == 0)
        switch_vro_fp_port(rule, &p.dir);
    switch_vro_fp_action(add, rule, &p.capture);
    if (rule->qualify & SWITCH_FP_Q_OUTER_VLAN) {
        const uint16_t vlan = rule->value.f.outer_vlan;
        p.scope = kScopeVsVlan;
        p.vlan = vlan;
        p.vsvlan = switch_vsvlan_index(0, vlan);
    } else {
        p.scope = kScopeGlobal;
    }
    return p;
}

/* Every known packet pattern the rule fits, in order. */
int32_t program_patterns(const FpProgram &p) {
    const switch_fp_rule *rule = p.rule;
    static const uint8_t kMcV6[2] = {0x33, 0x33};
    static const uint8_t kMcV4[3] = {0x01, 0x00, 0x5E};

    if (proto_is(rule, 58) && dmac_starts(rule, kMcV6, sizeof(kMcV6)) && eth_is(rule, 0x86DD)) {
        if (program_type(p, kPtypeMld, kPtypeMld) != SWITCH_OK || program_type(p, kPtypeMld2, kPtypeMld2) != SWITCH_OK)
            return SWITCH_E_FAIL;
    }
    if (eth_is(rule, 0x7800)) {
        /* ADP: the downstream rate is kept apart from the upstream one. */
        if (program_rate_by_direction(p, kPtypeAdp) != SWITCH_OK ||
            capture(p, kPtypeAdp, p.dir, p.scope, p.vsvlan, p.capture, nullptr) != SWITCH_OK)
            return SWITCH_E_FAIL;
    }
    if (proto_is(rule, 17) && has(rule, SWITCH_FP_Q_L4_DST) && rule->value.f.l4_dst == 520) {
        if (program_type(p, kPtypeRip, kPtypeRipRate) != SWITCH_OK)
            return SWITCH_E_FAIL;
    }
    if (eth_is(rule, 0x888E)) {
        if (program_type(p, kPtypeEapol, kPtypeEapol, true) != SWITCH_OK)
            return SWITCH_E_FAIL;
    }
    if (eth_is(rule, 0x8004)) {
        if (program_type(p, kPtypeRing, kPtypeRing, true) != SWITCH_OK)
            return SWITCH_E_FAIL;
    }
    if (dmac_starts(rule, g_ieee_mac, 3)) {
        if (program_ieee(p) != SWITCH_OK)
            return SWITCH_E_FAIL;
    }
    if (proto_is(rule, 2) && dmac_starts(rule, kMcV4, sizeof(kMcV4))) {
        if (program_type(p, kPtypeIgmp, kPtypeIgmp) != SWITCH_OK)
            return SWITCH_E_FAIL;
    }
    if (proto_is(rule, 2) && eth_is(rule, 0x8864)) {
        if (program_type(p, kPtypeIgmpPppoe, kPtypeIgmpPppoe) != SWITCH_OK)
            return SWITCH_E_FAIL;
    }
    if (has(rule, SWITCH_FP_Q_L4_SRC | SWITCH_FP_Q_L4_DST) && rule->value.f.l4_src == 68 &&
        rule->value.f.l4_dst == 67) {
        if (program_type(p, kPtypeDhcp1, kPtypeDhcp1) != SWITCH_OK ||
            program_type(p, kPtypeDhcp2, kPtypeDhcp2) != SWITCH_OK)
            return SWITCH_E_FAIL;
    }
    if (eth_is(rule, 0x86DD) && has(rule, SWITCH_FP_Q_L4_DST) && rule->value.f.l4_dst == 547) {
        if (program_type(p, kPtypeDhcpv6, kPtypeDhcpv6) != SWITCH_OK)
            return SWITCH_E_FAIL;
    }
    if (eth_is(rule, 0x8863) || eth_is(rule, 0x8864)) {
        if (program_type(p, kPtypePppoe, kPtypePppoe) != SWITCH_OK)
            return SWITCH_E_FAIL;
    }
    if (proto_is(rule, 89)) {
        if (program_type(p, kPtypeOspf, kPtypeOspf) != SWITCH_OK)
            return SWITCH_E_FAIL;
    }
    if (eth_is(rule, 0x0806)) {
        if (program_arp(p) != SWITCH_OK)
            return SWITCH_E_FAIL;
    }
    if (dmac_starts(rule, g_cpu_addr, sizeof(g_cpu_addr))) {
        if (program_type(p, kPtypeLocalMac, kPtypeLocalMac) != SWITCH_OK)
            return SWITCH_E_FAIL;
    }
    return SWITCH_OK;
}

/*
 * The rate a withdrawn rule gives back on a type: that of the last installed
 * rule that programs the type too (the one in force had the withdrawn rule
 * not been there), or, with none, the start-up state: no rate limit.
 */
int32_t give_back_rate(const FpProgram &p, uint32_t type) {
    const switch_fp_rule *in_force = rule_in_force(p, type, false);
    if (in_force != nullptr)
        return switch_vro_fp_pa_car(in_force->action, type, in_force->car_rate);
    return switch_vro_fp_pa_car(0, type, 0);
}

/* Calls f with what each installed rule other than p's programs (as when it
 * is programmed), in list order; after_only: only the rules after p's. */
template <typename F> void each_other_rule(const FpProgram &p, bool after_only, F f) {
    if (g_switch_vro_fp_rule_list == nullptr)
        return;
    bool after = !after_only;
    for (bep_sll_node_t *n = bep_sllGetFirst(g_switch_vro_fp_rule_list); n != nullptr;
         n = bep_sllGetNext(g_switch_vro_fp_rule_list, n, 0)) {
        const switch_fp_rule *other = &reinterpret_cast<switch_fp_rule_node *>(n)->rule;
        if (other == p.rule) {
            after = true;
            continue;
        }
        if (!after)
            continue;
        RateTypes types;
        FpProgram q = program_of(other, 1);
        q.collect = &types;
        (void)program_patterns(q);
        f(other, q, types);
    }
}

/* The last installed rule other than p's that programs the rate type (with
 * after_only, one installed after p's rule; none when p's is not installed). */
const switch_fp_rule *rule_in_force(const FpProgram &p, uint32_t type, bool after_only) {
    const switch_fp_rule *in_force = nullptr;
    each_other_rule(p, after_only, [&](const switch_fp_rule *other, const FpProgram &, const RateTypes &t) {
        if (t.has(type))
            in_force = other;
    });
    return in_force;
}

uint32_t capture_in_force(const FpProgram &p, uint32_t ptype, uint32_t dir, uint32_t scope, uint32_t vsvlan) {
    uint32_t action = 0;
    each_other_rule(p, false, [&](const switch_fp_rule *, const FpProgram &, const RateTypes &t) {
        uint32_t a = 0;
        if (t.action_on(ptype, dir, scope, vsvlan, &a))
            action = a;
    });
    return action;
}

/* Whether another installed rule captures IEEE reserved addresses in one VS
 * VLAN, upstream and downstream. */
void vsvlan_ieee_rules_left(const FpProgram &p, bool *up, bool *dn) {
    each_other_rule(p, false, [&](const switch_fp_rule *other, const FpProgram &q, const RateTypes &) {
        if (q.scope == kScopeVsVlan && dmac_starts(other, g_ieee_mac, 3)) {
            *up = *up || covers_up(q.dir);
            *dn = *dn || covers_dn(q.dir);
        }
    });
}

} // namespace

extern "C" {

int32_t switch_vro_set_fp_rule_internal(uint32_t unit, uint32_t add, const switch_fp_rule *rule) {
    (void)unit;
    if (rule == nullptr || fp_rule_refused(rule))
        return SWITCH_E_FAIL;
    const FpProgram p = program_of(rule, add);
    if (rule->qualify & SWITCH_FP_Q_INNER_VLAN)
        switch_console("vro40735 not support match inner vlan!");
    return program_patterns(p);
}

/*
 * A rule whose programming fails part way is stored all the same, marked
 * incomplete, and the failure returned: what it programmed then has a stored
 * rule that a delete withdraws, and an install of an equal rule programs it
 * again.  A rule whose withdrawal fails part way stays, marked incomplete
 * the same way.
 */
int32_t switch_vro_create_fp_rule(uint32_t unit, const switch_fp_rule *rule) {
    // The plain create and delete act for the card owner; other owners pass their own bit to the
    // _of variants.
    return switch_vro_create_fp_rule_of(unit, rule, SWITCH_FP_OWNER_CARD);
}

int32_t switch_vro_delete_fp_rule(uint32_t unit, const switch_fp_rule *rule) {
    return switch_vro_delete_fp_rule_of(unit, rule, SWITCH_FP_OWNER_CARD);
}

int32_t switch_vro_create_fp_rule_of(uint32_t unit, const switch_fp_rule *rule, uint32_t owner) {
    if (rule == nullptr)
        return SWITCH_E_PARAM;
    trace_rule(SWITCH_HERE, rule);

    SwitchLockGuard guard(g_switch_acl_lock);
    switch_fp_rule_node *installed = find_node(rule);
    if (installed != nullptr) {
        installed->owners |= owner;
        if (!installed->incomplete) {
            SWITCH_SAY_PLAIN(SWITCH_DEBUG_ACL, "fp rule exists, entry=%d\r\n", installed->rule.entry);
            return SWITCH_OK;
        }
        const int32_t rv = switch_vro_set_fp_rule_internal(unit, 1, &installed->rule);
        if (rv != SWITCH_OK)
            SWITCH_REFUSE_PLAIN(rv, SWITCH_DEBUG_ACL, "create fp rule failed\r");
        installed->incomplete = 0;
        return SWITCH_OK;
    }

    if (fp_rule_refused(rule))
        SWITCH_REFUSE_PLAIN(SWITCH_E_FAIL, SWITCH_DEBUG_ACL, "create fp rule failed\r");
    auto *node = static_cast<switch_fp_rule_node *>(malloc(sizeof(switch_fp_rule_node)));
    if (node == nullptr)
        SWITCH_REFUSE_PLAIN(SWITCH_E_NOMEM, SWITCH_DEBUG_ACL, "allocate fp rule memory failed\r");
    if (g_switch_vro_fp_rule_list == nullptr) {
        bep_sll_t *list = bep_sllCreate();
        if (list == nullptr) {
            SWITCH_SAY(SWITCH_ALWAYS, "[%s][%d] call bep_dllCreate failed!\n");
            free(node);
            return SWITCH_E_FAIL;
        }
        bep_sllInit(list);
        g_switch_vro_fp_rule_list = list;
    }
    const int32_t rv = switch_vro_set_fp_rule_internal(unit, 1, rule);
    if (rv != SWITCH_OK)
        SWITCH_SAY_PLAIN(SWITCH_DEBUG_ACL, "create fp rule failed\r");
    else
        SWITCH_SAY_PLAIN(SWITCH_DEBUG_ACL, "fp rule %d created\r\n\r\n", rule->entry);
    memset(&node->node, 0, sizeof(node->node));
    memcpy(&node->rule, rule, sizeof(node->rule));
    node->incomplete = rv != SWITCH_OK ? 1u : 0u;
    node->owners = owner;
    if (bep_sllLength(g_switch_vro_fp_rule_list) == 0)
        bep_sllPutAtHead(g_switch_vro_fp_rule_list, &node->node);
    else
        bep_sllPutAtTail(g_switch_vro_fp_rule_list, &node->node);
    return rv;
}

int32_t switch_vro_delete_fp_rule_of(uint32_t unit, const switch_fp_rule *rule, uint32_t owner) {
    if (rule == nullptr)
        return SWITCH_E_PARAM;
    trace_rule(SWITCH_HERE, rule);

    SwitchLockGuard guard(g_switch_acl_lock);
    switch_fp_rule_node *installed = find_node(rule);
    /* An equal rule the caller did not install is not the caller's to delete. */
    if (installed == nullptr || (installed->owners & owner) == 0) {
        SWITCH_SAY_PLAIN(SWITCH_DEBUG_ACL, "fp rule is not found, rv = %d\r\n", 0);
        return SWITCH_OK;
    }
    installed->owners &= ~owner;
    if (installed->owners != 0)
        return SWITCH_OK;
    /* Whatever its port side, an installed rule can be withdrawn: one with no
     * port side was programmed with direction 3 and is withdrawn the same way. */
    const int32_t rv = switch_vro_set_fp_rule_internal(unit, 0, &installed->rule);
    if (rv == SWITCH_OK) {
        bep_sllDelete(g_switch_vro_fp_rule_list, &installed->node);
        free(installed);
    } else {
        /* Still installed, still the caller's; withdrawn part way, so an
         * install of an equal rule programs it whole again. */
        installed->owners |= owner;
        installed->incomplete = 1;
    }
    return rv;
}

int32_t switch_vro_destroy_acl_entry(uint32_t entry) {
    SWITCH_SAY_PLAIN(SWITCH_DEBUG_ACL, "release entry_id %d\n", entry);
    return SWITCH_OK;
}

int32_t switch_vro_fp_module_init(uint32_t unit) {
    (void)unit;
    uint8_t mac[6];
    // Passes a local copy to the driver. The address is read once, at this call, so g_cpu_addr
    // must hold its final value by then.
    memcpy(mac, g_cpu_addr, sizeof(mac));
    if (Npd_Api_Global_SetLocalMac(mac) != 0) {
        switch_console("vro set localmac failed!");
        return SWITCH_E_FAIL;
    }
    return SWITCH_OK;
}

} /* extern "C" */
