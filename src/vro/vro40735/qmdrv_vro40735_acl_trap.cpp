/*
 * Trap rules the library installs itself (the internal VLANs 4087, 4089 and
 * 4091, the control protocols, ADP and EOC) and the user ACLs of the API.
 * Every rule is built in a local rule and then created or deleted through
 * the rule store, which decides what reaches the processor.
 */
#include <string.h>

#include "npd_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_acl.h"
#include "vro_port.h"

namespace {

// Goes into both rate words through set_rate: the internal VLAN rules use it in both directions,
// the ADP pair only for its up copy.
constexpr uint32_t kTrapRate = 1024;
constexpr uint32_t kSoftVlanRate1 = 256;
constexpr uint32_t kSoftVlanRate2 = 1000;
constexpr uint32_t kAdpVlan = 4089;
constexpr uint32_t kAdpPrio = 5;
constexpr uint32_t kUserAclPrio = 2;
// Highest VLAN a user clause may carry, inclusive: 4095 passes and 4096 is refused.
constexpr uint32_t kAclVlanMax = 4095;
constexpr uint32_t kRingCheckType = 0x8004;
constexpr uint32_t kCarRateMax = 0x7FFFFFu; /* the rate field holds 23 bits */

/* Port types of the rules (switch_fp_rule.port_type). */
constexpr uint32_t kPortBoth = 1;
// The one type whose in_port is a looked-up physical port, so it must not be used without filling
// in_port as well.
constexpr uint32_t kPortUpPhy = 2;
constexpr uint32_t kPortUp = 3;
constexpr uint32_t kPortDown = 4;
constexpr uint32_t kPortBoth5 = 5;
constexpr uint32_t kPortBoth6 = 6;

// Action shared by the internal VLAN, ADP and EOC rules. Mode 3 of the user rules sets the same
// two bits.
constexpr uint32_t kCaptureBits = SWITCH_FP_A_BIT0 | SWITCH_FP_A_BIT2;

// Only the exact value 1 creates. Any other value, 2 included, takes the delete branch, so a
// caller must not pass an arbitrary nonzero number to mean on.
int32_t apply(uint32_t unit, uint32_t enable, const switch_fp_rule *rule) {
    return enable == 1 ? switch_vro_create_fp_rule(unit, rule) : switch_vro_delete_fp_rule(unit, rule);
}

void set_up(switch_fp_rule *rule) { rule->port_type = kPortUp; }

// The down type and the uplink as ingress port belong together, which is why one helper sets both
// fields.
void set_down(switch_fp_rule *rule) {
    rule->port_type = kPortDown;
    rule->in_port = SWITCH_FP_UPLINK_PORT;
}

// The bit is ORed into the action, so this has to run after the action is assigned. A later plain
// assignment would drop the CAR bit and leave the rates without it.
void set_rate(switch_fp_rule *rule, uint32_t rate) {
    rule->action |= SWITCH_FP_A_CAR;
    rule->car_rate = rate;
    rule->car_rate2 = rate;
}

/* Up and down copies of a rule, created or deleted; the first failure. */
int32_t apply_pair(uint32_t unit, uint32_t enable, switch_fp_rule *up, switch_fp_rule *down) {
    int32_t rv = apply(unit, enable, up);
    // A failed up copy ends the call before the down copy is tried. If the down copy fails
    // instead, the up copy has already been applied and is not rolled back here.
    if (rv != SWITCH_OK)
        return rv;
    return apply(unit, enable, down);
}

/* Card-MAC rule of an internal VLAN: type 29 in its VS VLAN. */
int32_t set_vlan_mac_rules(uint32_t unit, uint32_t enable, uint32_t vlan) {
    switch_fp_rule up;
    switch_vro_init_fp_rule(&up);
    up.qualify = SWITCH_FP_Q_DST_MAC | SWITCH_FP_Q_OUTER_VLAN;
    memcpy(up.value.f.dst_mac, g_cpu_addr, sizeof(up.value.f.dst_mac));
    // All six mask bytes are set, so the whole address is compared.
    memset(up.mask.dst_mac, 0xFF, sizeof(up.mask.dst_mac));
    up.value.f.outer_vlan = static_cast<uint16_t>(vlan);
    up.prio = 0;
    up.action = kCaptureBits;
    set_rate(&up, kTrapRate);
    // The copy is taken once match, priority, action and rates are complete, so the two rules
    // differ only in what set_up and set_down write. A field added below this line would reach one
    // direction only.
    switch_fp_rule down = up;
    set_up(&up);
    set_down(&down);
    return apply_pair(unit, enable, &up, &down);
}

/* ARP rule of an internal VLAN: type 56 in its VS VLAN. */
int32_t set_vlan_arp_rules(uint32_t unit, uint32_t enable, uint32_t vlan) {
    switch_fp_rule up;
    switch_vro_init_fp_rule(&up);
    up.qualify = SWITCH_FP_Q_OUTER_VLAN | SWITCH_FP_Q_ETH_TYPE;
    up.value.f.outer_vlan = static_cast<uint16_t>(vlan);
    up.mask.outer_vlan = 0xFFFF;
    up.value.f.eth_type = 0x0806;
    up.mask.eth_type = 0xFFFF;
    up.prio = 0;
    up.action = kCaptureBits;
    set_rate(&up, kTrapRate);
    // Copied after the common fields are filled, as in the MAC rule, so that both directions match
    // the same ARP frames at the same rate.
    switch_fp_rule down = up;
    set_up(&up);
    set_down(&down);
    return apply_pair(unit, enable, &up, &down);
}

/* Control-protocol pair: up with action bit 6 towards the uplink, down with
 * action bit 14.  The caller fills the qualifiers of base. */
int32_t set_protocol_rules(uint32_t enable, uint32_t prio, const switch_fp_rule &base, bool down_redirect) {
    // Both directions start from their own copy of base, so the caller's rule stays unchanged and
    // base needs neither a port type nor an action: both are overwritten here.
    switch_fp_rule up = base;
    up.prio = prio;
    set_up(&up);
    up.action = SWITCH_FP_A_REDIRECT;
    up.redirect_port = SWITCH_FP_UPLINK_PORT;
    switch_fp_rule down = base;
    down.prio = prio;
    set_down(&down);
    down.action = SWITCH_FP_A_BIT14;
    // Without the flag the down rule keeps the redirect port it got from base. Only the IEEE
    // reserved rule asks for it.
    if (down_redirect)
        down.redirect_port = SWITCH_FP_UPLINK_PORT;
    // The unit is fixed at 0, which is why the protocol functions take no unit argument.
    return apply_pair(0, enable, &up, &down);
}

/* Rate words of the broadcast rules: the soft-VLAN patch rates, 0 meaning
 * the defaults. */
void broadcast_rates(switch_fp_rule *rule) {
    // The result of the query is ignored. Starting from 0 means that a query that leaves these
    // untouched ends in the default rates.
    uint32_t first = 0, second = 0;
    (void)switch_vro40735_get_softvlan_patch_rate(0, &first, &second);
    // Each word falls back on its own: a first rate of 0 with a second rate of 500 gives 256 and
    // 500.
    rule->car_rate = first == 0 ? kSoftVlanRate1 : first;
    rule->car_rate2 = second == 0 ? kSoftVlanRate2 : second;
}

// Runs the ARP setter, then the MAC setter, for creation and deletion alike, and stops at the
// first failure, so a failing ARP step leaves the MAC rules untouched. The caller passes its own
// source position, so the log line points at the public function and not at this helper.
int32_t set_group(uint32_t unit, uint32_t enable, int32_t (*arp)(uint32_t, uint32_t),
                  int32_t (*mac)(uint32_t, uint32_t), const char *arp_name, const char *mac_name, switch_site at) {
    int32_t rv = arp(unit, enable);
    if (rv != SWITCH_OK) {
        // The severity level only decides whether the failure is logged; the code is returned
        // either way.
        if (g_acl_severity_lvl > 1)
            SWITCH_SAY_AT(at, SWITCH_ALWAYS, "[%s %d] call %s failed with rv:%d.\n", arp_name, rv);
        return rv;
    }
    rv = mac(unit, enable);
    if (rv != SWITCH_OK) {
        if (g_acl_severity_lvl > 1)
            SWITCH_SAY_AT(at, SWITCH_ALWAYS, "[%s %d] call %s failed with rv:%d.\n", mac_name, rv);
        return rv;
    }
    return SWITCH_OK;
}

// Must list the same types as the port switch in complete_trap_ifp_rule. These are the numbers of
// the API, not those of the rule: API type 4 is stored as 5, while API type 5 itself is refused.
bool port_type_known(uint32_t type) { return type <= 4 || type == 6; }

/* Completes a user or trap rule from the port and the mode, then creates
 * (add 1) or deletes it. */
int32_t complete_trap_ifp_rule(uint32_t unit, switch_fp_rule *rule, const in_port_info *port, uint32_t mode,
                               uint32_t meter_enable, uint32_t cir, uint32_t add) {
    // Logged ahead of the null check, which works because only the plain number arguments are
    // printed.
    SWITCH_SAY(SWITCH_DEBUG_ACL, "[%s %d] , mode = %d, meter enable = %d, cir = %d.\r\n", mode, meter_enable, cir);
    if (rule == nullptr || port == nullptr)
        return SWITCH_E_PARAM;

    // Translates the port type of the API into that of the rule, and the numbers do not line up:
    // API type 2 becomes 3, 3 becomes 4 and 4 becomes 5. Passing the API value straight through
    // would select another direction.
    switch (port->port_type) {
    case 0:
        rule->port_type = kPortBoth;
        break;
    case 1: {
        uint16_t phy = 0;
        // The order of the tests matters: the range is checked first, then that a mapping function
        // is installed, and only then is it called. A nonzero result means no mapping, and the
        // rule is refused before anything reaches the store.
        if (port->port > 0xFFFFu || g_func_logicport_to_physicalport == nullptr ||
            g_func_logicport_to_physicalport(port->port, &phy) != 0) {
            SWITCH_SAY(SWITCH_DEBUG_ACL, "[%s %d] port map failed\n");
            return SWITCH_E_PARAM;
        }
        rule->port_type = kPortUpPhy;
        rule->in_port = phy;
        break;
    }
    case 2:
        rule->port_type = kPortUp;
        break;
    case 3:
        rule->port_type = kPortDown;
        rule->in_port = SWITCH_FP_UPLINK_PORT;
        break;
    case 4:
        rule->port_type = kPortBoth5;
        break;
    case 6:
        rule->port_type = kPortBoth6;
        break;
    default:
        SWITCH_SAY(SWITCH_DEBUG_ACL, "[%s %d] port type %u not supported\r\n", port->port_type);
        return SWITCH_E_PARAM;
    }
    rule->stage = 0;

    // The mode adds bits to whatever action the rule already holds. Deletion passes through here
    // too, so the rule handed to the store is completed the same way in both cases.
    switch (mode) {
    case 0:
        rule->action |= SWITCH_FP_A_BIT0 | SWITCH_FP_A_BIT1;
        break;
    case 1:
        rule->action |= SWITCH_FP_A_REDIRECT;
        // The uplink is written as target only for API type 2, the up direction. For the other
        // types redirect_port keeps the value the rule came in with.
        if (port->port_type == 2)
            rule->redirect_port = SWITCH_FP_UPLINK_PORT;
        break;
    case 2:
    case 4:
        rule->action |= SWITCH_FP_A_BIT0 | SWITCH_FP_A_FORCE;
        break;
    case 3:
        rule->action |= SWITCH_FP_A_BIT0 | SWITCH_FP_A_BIT2;
        break;
    case 5:
        rule->action |= SWITCH_FP_A_BIT0;
        break;
    // An unknown mode is logged and ends with SWITCH_OK before any store call, so the return value
    // alone does not tell the caller that a rule was written.
    default:
        SWITCH_SAY(SWITCH_DEBUG_ACL, "%s:%d, acl is not supported!\r\n");
        return SWITCH_OK;
    }

    if (meter_enable) {
        /* Twice the cir, held at the largest rate the field takes (a rate
         * beyond it must not wrap to a small one). */
        uint64_t rate = static_cast<uint64_t>(cir) * 2u;
        // A cir of 5000 gives 10000. A cir of 4194304 doubles to 8388608, one above the limit, and
        // is held at 8388607. The 64-bit product matters for large input: 0x80000000 doubled in 32
        // bits would come out as 0.
        if (rate > kCarRateMax)
            rate = kCarRateMax;
        // Only the first rate word is filled here; car_rate2 stays as the rule brought it, unlike
        // in set_rate.
        rule->action |= SWITCH_FP_A_CAR;
        rule->car_rate = static_cast<uint32_t>(rate);
    }

    // User rules go to the store with an explicit owner, while the library's own rules use the
    // calls without one through apply. Here any nonzero add creates, not just 1.
    const int32_t rv = add ? switch_vro_create_fp_rule_of(unit, rule, SWITCH_FP_OWNER_USER)
                           : switch_vro_delete_fp_rule_of(unit, rule, SWITCH_FP_OWNER_USER);
    // Whatever code the store returns, the caller gets SWITCH_E_FAIL; the original code appears
    // only in the log.
    if (rv != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", rv);
    return SWITCH_OK;
}

/* Shared body of set_acl and delete_acl. */
int32_t user_acl(uint32_t unit, in_port_info *port, acl_rule *acl, uint32_t add, switch_site at) {
    // Both pointers are checked before the counts and port type are read from them.
    if (port == nullptr)
        SWITCH_REFUSE_PLAIN(SWITCH_E_PARAM, SWITCH_DEBUG_ERROR, "%s(%d)%s%s(%d)\r\n", "in_port_info", 0, "==", "NULL",
                            0);
    if (acl == nullptr)
        SWITCH_REFUSE_PLAIN(SWITCH_E_PARAM, SWITCH_DEBUG_ERROR, "%s(%d)%s%s(%d)\r\n", "acl_rule", 0, "==", "NULL", 0);
    /* A rule cut to the first eight would match, or remove, another rule. */
    if (acl->clause_num > SWITCH_ACL_CLAUSE_NUM || acl->action_num > SWITCH_ACL_ACTION_NUM) {
        SWITCH_REFUSE_AT(at, SWITCH_E_PARAM, SWITCH_DEBUG_ERROR, "%s: %d clause_num %u action_num %u more than %u\n",
                         acl->clause_num, acl->action_num, SWITCH_ACL_CLAUSE_NUM);
    }

    /* A VLAN past 4095 would scope the rule to another volt's VS VLAN. */
    for (uint32_t i = 0; i < acl->clause_num; ++i) {
        const switch_profile_t &c = acl->clauses[i];
        const bool vlan = c.field_type == SWITCH_FIELD_SVLAN || c.field_type == SWITCH_FIELD_CVLAN;
        // For a clause that is no VLAN at all this reads the cvlan member, but the value is used
        // only when the vlan flag is set.
        const uint16_t vid = c.field_type == SWITCH_FIELD_SVLAN ? c.field_value.svlan : c.field_value.cvlan;
        // Only equality clauses are tested, because switch_vro_convert_rule_field skips the others
        // and their VLAN never reaches the rule.
        if (vlan && c.field_op == SWITCH_OP_EQUAL && vid > kAclVlanMax)
            SWITCH_REFUSE_AT(at, SWITCH_E_PARAM, SWITCH_DEBUG_ERROR, "%s: %d vlan %u not supported\n", vid);
    }

    bool forward = false;
    uint32_t mode = 0, meter_enable = 0, cir = 0, p2 = 0, p3 = 0, p4 = 0;
    const uint32_t *meter_params = nullptr;
    const uint32_t actions = acl->action_num;
    for (uint32_t i = 0; i < actions; ++i) {
        const switch_acl_action &a = acl->actions[i];
        // Bit 0 of the flags marks an action as active; an entry without it is passed over
        // whatever its type.
        if ((a.flags & 0x1u) == 0)
            continue;
        // Type 1 is the forwarding action and its first parameter is the mode; type 0 is the meter
        // and its first parameter is the cir. A later entry of the same type replaces the earlier
        // one, so two active forwarding actions with modes 0 and 3 give mode 3. Other types are
        // ignored.
        if (a.type == 1) {
            forward = true;
            mode = a.param[0];
            meter_params = a.param;
        } else if (a.type == 0) {
            meter_enable = 1;
            cir = a.param[0];
            p2 = a.param[1];
            p3 = a.param[2];
            p4 = a.param[3];
        }
    }
    // A meter alone is not enough: without an active forwarding action there is no mode. This
    // holds for deletion as well, so the caller must pass that action again.
    if (!forward)
        return SWITCH_E_ACL_NO_FWD;
    // Refused here, before the rule is built, so that the log carries the position of the public
    // function.
    if (!port_type_known(port->port_type))
        SWITCH_REFUSE_AT(at, SWITCH_E_PARAM, SWITCH_DEBUG_ERROR, "%s: %d port type %u not supported\n",
                         port->port_type);

    switch_fp_rule rule;
    // Has to come before the conversion, which ORs qualifier bits into the rule and would
    // otherwise add them to stack garbage.
    switch_vro_init_fp_rule(&rule);
    if (switch_vro_convert_rule_field(unit, acl, &rule) != SWITCH_OK)
        return SWITCH_E_PARAM;
    // Set and delete build the rule through the same steps and part only at this call.
    const int32_t rv =
        add ? switch_vro_set_trap_ifp_rule(unit, &rule, port, meter_params, mode, meter_enable, cir, p2, p3, p4)
            : switch_vro_del_trap_ifp_rule(unit, &rule, port, meter_params, mode, meter_enable, cir, p2, p3, p4);
    if (rv != SWITCH_OK)
        SWITCH_REFUSE_AT(at, SWITCH_E_FAIL, SWITCH_DEBUG_ERROR, "%s: %d ret = %d \n", rv);
    return SWITCH_OK;
}

} // namespace

extern "C" {

/* ------------------------------------------------------ internal VLANs */

int32_t vro_set_acl_for_4087_mac(uint32_t unit, uint32_t enable) { return set_vlan_mac_rules(unit, enable, 4087); }

int32_t vro_set_acl_for_4087_arp(uint32_t unit, uint32_t enable) { return set_vlan_arp_rules(unit, enable, 4087); }

int32_t vro_set_acl_for_4089_mac(uint32_t unit, uint32_t enable) {
    SWITCH_SAY(SWITCH_ALWAYS, "%s:%d\r\n");
    return set_vlan_mac_rules(unit, enable, 4089);
}

int32_t vro_set_acl_for_4089_arp(uint32_t unit, uint32_t enable) { return set_vlan_arp_rules(unit, enable, 4089); }

int32_t vro_set_acl_for_4091_mac(uint32_t unit, uint32_t enable) {
    SWITCH_SAY(SWITCH_ALWAYS, "%s:%d\r\n");
    return set_vlan_mac_rules(unit, enable, 4091);
}

int32_t vro_set_acl_for_4091_arp(uint32_t unit, uint32_t enable) { return set_vlan_arp_rules(unit, enable, 4091); }

int32_t switch_vro_set_acl_for_4087(uint32_t unit, uint32_t enable) {
    return set_group(unit, enable, vro_set_acl_for_4087_arp, vro_set_acl_for_4087_mac, "vro_set_acl_for_4087_arp",
                     "vro_set_acl_for_4087_mac", SWITCH_HERE);
}

int32_t switch_vro_set_acl_for_4089(uint32_t unit, uint32_t enable) {
    SWITCH_SAY(SWITCH_ALWAYS, "%s:%d\r\n");
    return set_group(unit, enable, vro_set_acl_for_4089_arp, vro_set_acl_for_4089_mac, "vro_set_acl_for_4089_arp",
                     "vro_set_acl_for_4089_mac", SWITCH_HERE);
}

int32_t switch_vro_set_acl_for_4091(uint32_t unit, uint32_t enable) {
    SWITCH_SAY(SWITCH_ALWAYS, "%s:%d\r\n");
    return set_group(unit, enable, vro_set_acl_for_4091_arp, vro_set_acl_for_4091_mac, "vro_set_acl_for_4091_arp",
                     "vro_set_acl_for_4091_mac", SWITCH_HERE);
}

/* ------------------------------------------------------ control protocols */

int32_t vro_set_acl_for_broadcast_dhcp(uint32_t enable, uint32_t prio) {
    switch_fp_rule down;
    switch_vro_init_fp_rule(&down);
    down.qualify = SWITCH_FP_Q_DST_MAC | SWITCH_FP_Q_ETH_TYPE | SWITCH_FP_Q_L4_SRC | SWITCH_FP_Q_L4_DST;
    memcpy(down.value.f.dst_mac, g_broadcast_mac, sizeof(down.value.f.dst_mac));
    memcpy(down.mask.dst_mac, g_broadcast_mac_mask, sizeof(down.mask.dst_mac));
    down.value.f.eth_type = 0x0800;
    // DHCP servers send from UDP port 67 to clients on port 68, so this matches server replies
    // coming down and not client requests.
    down.value.f.l4_src = 67;
    down.value.f.l4_dst = 68;
    down.prio = prio;
    // The broadcast rules carry this bit alone, not the pair in kCaptureBits, and exist only in
    // the down direction.
    down.action = SWITCH_FP_A_BIT2;
    broadcast_rates(&down);
    set_down(&down);
    return apply(0, enable, &down);
}

int32_t vro_set_acl_for_broadcast_arp(uint32_t enable, uint32_t prio) {
    switch_fp_rule down;
    switch_vro_init_fp_rule(&down);
    down.qualify = SWITCH_FP_Q_DST_MAC | SWITCH_FP_Q_ETH_TYPE;
    memcpy(down.value.f.dst_mac, g_broadcast_mac, sizeof(down.value.f.dst_mac));
    memcpy(down.mask.dst_mac, g_broadcast_mac_mask, sizeof(down.mask.dst_mac));
    down.value.f.eth_type = 0x0806;
    down.prio = prio;
    down.action = SWITCH_FP_A_BIT2;
    broadcast_rates(&down);
    set_down(&down);
    return apply(0, enable, &down);
}

int32_t vro_set_acl_for_ospf(uint32_t enable, uint32_t prio) {
    switch_fp_rule base;
    switch_vro_init_fp_rule(&base);
    base.qualify = SWITCH_FP_Q_PROTOCOL;
    // 89 is the IP protocol number of OSPF.
    base.value.f.protocol = 89;
    return set_protocol_rules(enable, prio, base, false);
}

int32_t vro_set_acl_for_special_type1(uint32_t enable, uint32_t prio) {
    switch_fp_rule base;
    switch_vro_init_fp_rule(&base);
    base.qualify = SWITCH_FP_Q_DST_MAC;
    memcpy(base.value.f.dst_mac, g_special_mac, sizeof(base.value.f.dst_mac));
    memcpy(base.mask.dst_mac, g_special_mac_mask, sizeof(base.mask.dst_mac));
    return set_protocol_rules(enable, prio, base, false);
}

int32_t vro_set_acl_for_eapol(uint32_t enable, uint32_t prio) {
    switch_fp_rule base;
    switch_vro_init_fp_rule(&base);
    base.qualify = SWITCH_FP_Q_ETH_TYPE;
    // 0x888E is the EtherType of EAP over LAN, used by 802.1X port authentication.
    base.value.f.eth_type = 0x888E;
    return set_protocol_rules(enable, prio, base, false);
}

int32_t vro_set_acl_for_ieee_reserved(uint32_t enable, uint32_t prio) {
    switch_fp_rule base;
    switch_vro_init_fp_rule(&base);
    base.qualify = SWITCH_FP_Q_DST_MAC;
    memcpy(base.value.f.dst_mac, g_ieee_mac, sizeof(base.value.f.dst_mac));
    memcpy(base.mask.dst_mac, g_ieee_mac_mask, sizeof(base.mask.dst_mac));
    // The flag makes the down copy carry the uplink as redirect port too.
    return set_protocol_rules(enable, prio, base, true);
}

int32_t vro_set_acl_for_rip(uint32_t enable, uint32_t prio) {
    switch_fp_rule base;
    switch_vro_init_fp_rule(&base);
    base.qualify = SWITCH_FP_Q_PROTOCOL | SWITCH_FP_Q_L4_DST;
    // RIP runs over UDP, protocol 17, on port 520. Both qualifiers are needed, since the port
    // number alone could also belong to TCP.
    base.value.f.protocol = 17;
    base.value.f.l4_dst = 520;
    return set_protocol_rules(enable, prio, base, false);
}

int32_t vro_set_acl_for_icmpv6(uint32_t enable, uint32_t prio) {
    switch_fp_rule base;
    switch_vro_init_fp_rule(&base);
    base.qualify = SWITCH_FP_Q_PROTOCOL;
    // 58 is the IPv6 next-header value of ICMPv6; it goes into the same protocol field that holds
    // IPv4 protocol numbers.
    base.value.f.protocol = 58;
    return set_protocol_rules(enable, prio, base, false);
}

int32_t switch_vro_set_acl_for_adp(uint32_t unit, uint32_t enable) {
    switch_fp_rule up;
    switch_vro_init_fp_rule(&up);
    up.qualify = SWITCH_FP_Q_OUTER_VLAN | SWITCH_FP_Q_ETH_TYPE;
    // This is one of the internal VLANs, so these rules stand beside the MAC and ARP rules of 4089
    // but with priority 5 where those have 0.
    up.value.f.outer_vlan = kAdpVlan;
    up.value.f.eth_type = 0x7800;
    up.prio = kAdpPrio;
    up.action = kCaptureBits;
    switch_fp_rule down = up;
    set_rate(&up, kTrapRate);
    // The down copy still gets the CAR bit, with 0 in both rate words, while the up copy gets
    // 1024.
    set_rate(&down, 0);
    set_up(&up);
    set_down(&down);
    return apply_pair(unit, enable, &up, &down);
}

int32_t switch_vro_set_acl_for_eoc(uint32_t unit, uint32_t enable) {
    switch_fp_rule rule;
    switch_vro_init_fp_rule(&rule);
    rule.qualify = SWITCH_FP_Q_ETH_TYPE;
    rule.value.f.eth_type = 0x88B7;
    rule.prio = 0;
    rule.action = kCaptureBits;
    // A single rule with this type replaces the usual up and down pair, so one store call is
    // enough and no half-applied pair can arise.
    rule.port_type = kPortBoth5;
    return apply(unit, enable, &rule);
}

int32_t switch_vro_set_acl_for_special_packet(void) {
    int32_t result = SWITCH_OK;
    // A braced list is evaluated from left to right, so the rules are created in the order
    // written. All six calls run even when an early one fails, and the loop below then picks the
    // result.
    const int32_t rvs[] = {
        vro_set_acl_for_special_type1(1, 0), vro_set_acl_for_eapol(1, 0), vro_set_acl_for_ospf(1, 1),
        vro_set_acl_for_ieee_reserved(1, 3), vro_set_acl_for_rip(1, 4),   vro_set_acl_for_icmpv6(1, 6),
    };
    for (int32_t rv : rvs) {
        // Keeps the first failure; later ones do not overwrite it.
        if (rv != SWITCH_OK && result == SWITCH_OK)
            result = rv;
    }
    const uint32_t ret = Npd_Api_Pa_SetRingCheckType(kRingCheckType);
    // Only the low 16 bits decide: a return of 0x10000 counts as success. The ring check type is
    // set even if some rules failed, and its own failure is reported only when no rule failure
    // came first.
    if ((ret & 0xFFFFu) != 0) {
        SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
        if (result == SWITCH_OK)
            result = SWITCH_E_FAIL;
    }
    return result;
}

int32_t switch_vro40735_set_acl_eoc_enable(uint32_t enable, uint32_t a2) {
    (void)a2;
    if (enable == 1)
        return switch_vro_set_acl_for_eoc(0, 1);
    // Only 0 and 1 are accepted; any other value is refused before a rule is touched.
    if (enable != 0)
        return SWITCH_E_FAIL;
    int32_t rv = switch_vro_set_acl_for_eoc(0, 0);
    if (rv != SWITCH_OK)
        return rv;
    // Disabling EOC also deletes the ADP pair and creates it again, so on success the ADP rules
    // are in place afterwards. The order is fixed, and a failing step ends the sequence, so the
    // pair is recreated only after its deletion succeeded.
    rv = switch_vro_set_acl_for_adp(0, 0);
    if (rv != SWITCH_OK)
        return rv;
    return switch_vro_set_acl_for_adp(0, 1);
}

/* ------------------------------------------------------------ user ACLs */

int32_t switch_vro_convert_rule_field(uint32_t unit, const acl_rule *acl, switch_fp_rule *rule) {
    if (acl == nullptr || rule == nullptr)
        SWITCH_REFUSE_PLAIN(SWITCH_E_PARAM, SWITCH_DEBUG_ACL, "Input pamameter is null!");
    // Every user rule gets this one priority, whatever the rule held before.
    rule->prio = kUserAclPrio;
    rule->unit = unit;
    switch_fp_fields &v = rule->value.f;
    switch_fp_fields &m = rule->mask;
    // user_acl already refuses larger counts; the limit here keeps a direct caller of this
    // exported function from reading past the clause array.
    const uint32_t clauses = acl->clause_num < SWITCH_ACL_CLAUSE_NUM ? acl->clause_num : SWITCH_ACL_CLAUSE_NUM;
    for (uint32_t i = 0; i < clauses; ++i) {
        const switch_profile_t &c = acl->clauses[i];
        // Clauses with another operator add no qualifier and do not cause an error.
        if (c.field_op != SWITCH_OP_EQUAL)
            continue;
        const switch_rule_field &d = c.field_value;
        const switch_rule_field &k = c.field_mask;
        switch (c.field_type) {
        // Each handled field sets its qualifier bit and copies value and mask together. When a
        // field type occurs twice, the later clause replaces the earlier one, since the rule has
        // one slot per field.
        case SWITCH_FIELD_SRC_MAC:
            rule->qualify |= SWITCH_FP_Q_SRC_MAC;
            memcpy(v.src_mac, d.src_mac, 6);
            memcpy(m.src_mac, k.src_mac, 6);
            break;
        case SWITCH_FIELD_DST_MAC:
            rule->qualify |= SWITCH_FP_Q_DST_MAC;
            memcpy(v.dst_mac, d.dst_mac, 6);
            memcpy(m.dst_mac, k.dst_mac, 6);
            break;
        case SWITCH_FIELD_SRC_IP:
            rule->qualify |= SWITCH_FP_Q_SRC_IP;
            v.src_ip = d.src_ip;
            m.src_ip = k.src_ip;
            break;
        case SWITCH_FIELD_DST_IP:
            rule->qualify |= SWITCH_FP_Q_DST_IP;
            v.dst_ip = d.dst_ip;
            m.dst_ip = k.dst_ip;
            break;
        case SWITCH_FIELD_IPV6_SRC:
            rule->qualify |= SWITCH_FP_Q_IPV6_SRC;
            memcpy(v.ipv6_src, d.ipv6_src, 16);
            memcpy(m.ipv6_src, k.ipv6_src, 16);
            break;
        case SWITCH_FIELD_IPV6_DST:
            rule->qualify |= SWITCH_FP_Q_IPV6_DST;
            memcpy(v.ipv6_dst, d.ipv6_dst, 16);
            memcpy(m.ipv6_dst, k.ipv6_dst, 16);
            break;
        case SWITCH_FIELD_SVLAN:
            rule->qualify |= SWITCH_FP_Q_OUTER_VLAN;
            v.outer_vlan = d.svlan;
            m.outer_vlan = k.svlan;
            break;
        case SWITCH_FIELD_SCOS:
            rule->qualify |= SWITCH_FP_Q_OUTER_PRI;
            v.outer_pri = d.scos;
            m.outer_pri = k.scos;
            break;
        case SWITCH_FIELD_ETH_TYPE:
            rule->qualify |= SWITCH_FP_Q_ETH_TYPE;
            v.eth_type = d.eth_type;
            m.eth_type = k.eth_type;
            break;
        case SWITCH_FIELD_PROTOCOL_TYPE:
        // The IPv6 next header shares the qualifier and the slot of the IPv4 protocol, and is read
        // from the protocol_type member. If an ACL holds both clauses, the last one wins.
        case SWITCH_FIELD_IPV6_NEXTHEADER:
            rule->qualify |= SWITCH_FP_Q_PROTOCOL;
            v.protocol = d.protocol_type;
            m.protocol = k.protocol_type;
            break;
        case SWITCH_FIELD_L4_SRCPORT:
            rule->qualify |= SWITCH_FP_Q_L4_SRC;
            v.l4_src = d.l4_srcport;
            m.l4_src = k.l4_srcport;
            break;
        case SWITCH_FIELD_L4_DSTPORT:
            rule->qualify |= SWITCH_FP_Q_L4_DST;
            v.l4_dst = d.l4_dstport;
            m.l4_dst = k.l4_dstport;
            break;
        case SWITCH_FIELD_TTL:
            rule->qualify |= SWITCH_FP_Q_TTL;
            v.ttl = d.ttl;
            m.ttl = k.ttl;
            break;
        case SWITCH_FIELD_CVLAN:
            rule->qualify |= SWITCH_FP_Q_INNER_VLAN;
            v.inner_vlan = d.cvlan;
            m.inner_vlan = k.cvlan;
            break;
        case SWITCH_FIELD_IPV6_TRAFFIC_CLASS:
            rule->qualify |= SWITCH_FP_Q_IPV6_TC;
            v.ipv6_tc = d.ipv6_traffic_class;
            m.ipv6_tc = k.ipv6_traffic_class;
            break;
        case SWITCH_FIELD_IPV6_FLOWLABEL:
            rule->qualify |= SWITCH_FP_Q_IPV6_FLOWLABEL;
            v.ipv6_flowlabel = d.ipv6_flowlabel;
            m.ipv6_flowlabel = k.ipv6_flowlabel;
            break;
        // These known fields are accepted but leave the rule unchanged, so it does not test them.
        case SWITCH_FIELD_CTPID:
        case SWITCH_FIELD_CCOS:
        case SWITCH_FIELD_STPID:
        case SWITCH_FIELD_DSCP:
        case SWITCH_FIELD_IP_VERSION:
        case SWITCH_FIELD_IPV6_SRC_PREFIX:
        case SWITCH_FIELD_IPV6_DST_PREFIX:
            break;
        default:
            /* An unknown field would make the rule match more than asked. */
            switch_console("not support! error rule_field:%d\n", c.field_type);
            // Clauses handled before the unknown one are already in the rule, so the caller has to
            // discard it on failure, as user_acl does.
            return SWITCH_E_PARAM;
        }
    }
    return SWITCH_OK;
}

// The metering parameters beyond cir are accepted for the signature only; mode, meter switch and
// cir alone shape the rule.
int32_t switch_vro_set_trap_ifp_rule(uint32_t unit, switch_fp_rule *rule, const in_port_info *port,
                                     const uint32_t *meter_params, uint32_t mode, uint32_t meter_enable, uint32_t cir,
                                     uint32_t p2, uint32_t p3, uint32_t p4) {
    (void)meter_params;
    (void)p2;
    (void)p3;
    (void)p4;
    return complete_trap_ifp_rule(unit, rule, port, mode, meter_enable, cir, 1);
}

// Takes the same arguments as the set call and completes the rule the same way, then asks the
// store to delete it.
int32_t switch_vro_del_trap_ifp_rule(uint32_t unit, switch_fp_rule *rule, const in_port_info *port,
                                     const uint32_t *meter_params, uint32_t mode, uint32_t meter_enable, uint32_t cir,
                                     uint32_t p2, uint32_t p3, uint32_t p4) {
    (void)meter_params;
    (void)p2;
    (void)p3;
    (void)p4;
    return complete_trap_ifp_rule(unit, rule, port, mode, meter_enable, cir, 0);
}

// SWITCH_HERE is expanded in this function and the one below, so the messages logged in user_acl
// show which of the two was called.
int32_t switch_vro40735_set_acl(uint32_t unit, in_port_info *port_info, acl_rule *rule) {
    return user_acl(unit, port_info, rule, 1, SWITCH_HERE);
}

int32_t switch_vro40735_delete_acl(uint32_t unit, in_port_info *port_info, acl_rule *rule) {
    return user_acl(unit, port_info, rule, 0, SWITCH_HERE);
}

} /* extern "C" */
