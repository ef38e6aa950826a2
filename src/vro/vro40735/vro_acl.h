/*
 * Field-processor rule store, trap rules and user ACLs (internal).
 *
 * Every packet-classification rule the library wants is described as a
 * field-processor rule (switch_fp_rule).  The rule store keeps one copy of
 * each installed rule in g_switch_vro_fp_rule_list and maps it onto the
 * processor's packet types (capture action per type and direction, to-CPU
 * rate per type).
 *
 * Lock: g_switch_acl_lock guards the list and every programming done through
 * it; it is taken before g_switch_vlan_op_lock (the VS VLAN used-info query)
 * and g_switch_vs_vlan_op_lock (the capture records), order: switch_common.h.
 */
#ifndef VRO_ACL_H
#define VRO_ACL_H

#include <stddef.h>
#include <stdint.h>

#include "bep_os.h"
#include "qmdrv_switch_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Guards the rule list and its programming; created by the CPU start-up. */
extern bep_sem_t g_switch_acl_lock;

/* ------------------------------------------------------------ rule layout */

/* Qualifier values (and masks, same layout up to pattern/q17). */
typedef struct switch_fp_fields {
    uint8_t src_mac[6];      /* 0 */
    uint8_t dst_mac[6];      /* 6 */
    uint32_t src_ip;         /* 12 */
    uint32_t dst_ip;         /* 16 */
    uint8_t ipv6_src[16];    /* 20 */
    uint8_t ipv6_dst[16];    /* 36 */
    uint16_t outer_vlan;     /* 52 */
    uint8_t outer_pri;       /* 54 */
    uint8_t rsv0;            /* 55 */
    uint16_t inner_vlan;     /* 56 */
    uint16_t eth_type;       /* 58 */
    uint8_t protocol;        /* 60: IP protocol / IPv6 next header */
    uint8_t q10;             /* 61: one-byte qualifier (bit 10) */
    uint16_t l4_src;         /* 62 */
    uint16_t l4_dst;         /* 64 */
    uint8_t ttl;             /* 66 */
    uint8_t rsv1;            /* 67 */
    uint32_t packet_res;     /* 68 */
    uint8_t q18;             /* 72: one-byte qualifier (bit 18) */
    uint8_t ipv6_tc;         /* 73 */
    uint8_t rsv2[2];         /* 74 */
    uint32_t ipv6_flowlabel; /* 76 */
    uint32_t pattern_aux;    /* 80: word of the byte pattern (bit 14) */
    uint8_t pattern[64];     /* 84: byte pattern (bit 14) */
    uint32_t pattern_len;    /* 148: length of the pattern */
    uint32_t q17;            /* 152: word qualifier (bit 17) */
    uint8_t rsv3[12];        /* 156 */
} switch_fp_fields;

/* Value area (244 bytes): the qualifier values and the in-port words. */
typedef struct switch_fp_values {
    switch_fp_fields f; /* 0 */
    uint32_t rsv0;      /* 168 */
    uint32_t in_port;   /* 172: compared for stage 2 */
    uint32_t in_port2;  /* 176: compared for stage 1 */
    uint8_t rsv1[64];   /* 180 */
} switch_fp_values;

#define SWITCH_FP_PATTERN_MAX 64u

/* Field-processor rule (736 bytes). */
typedef struct switch_fp_rule {
    uint32_t rsv0[3];       /* 0 */
    uint32_t unit;          /* 12 */
    uint32_t stage;         /* 16: 0 ingress, 1 egress, 2 by in-port */
    uint32_t rsv1;          /* 20 */
    uint32_t entry;         /* 24: reported in traces */
    uint32_t port_type;     /* 28: 1, 5, 6 both; 2, 3 upstream; 4 downstream */
    uint32_t rsv2[12];      /* 32 */
    uint32_t prio;          /* 80 */
    uint32_t qualify;       /* 84: SWITCH_FP_Q_* */
    uint32_t in_port;       /* 88: 0xFFFFFFFF any */
    uint32_t out_port;      /* 92 */
    uint32_t rsv3[16];      /* 96 */
    switch_fp_values value; /* 160 */
    switch_fp_fields mask;  /* 404 */
    uint32_t action;        /* 572: SWITCH_FP_A_* */
    uint32_t car_rate;      /* 576: to-CPU rate with SWITCH_FP_A_CAR */
    uint32_t car_rate2;     /* 580 */
    uint32_t rsv4;          /* 584 */
    uint32_t act_word4;     /* 588 */
    uint32_t act_word5;     /* 592 */
    uint32_t rsv5[2];       /* 596 */
    uint32_t redirect_port; /* 604: compared with action bit 6 */
    uint32_t redirect_word; /* 608: compared with action bit 6 */
    uint32_t rsv6[16];      /* 612 */
    uint32_t act_word14;    /* 676 */
    uint32_t rsv7;          /* 680 */
    uint32_t act_word7;     /* 684 */
    uint32_t act_word9;     /* 688 */
    uint32_t rsv8;          /* 692 */
    uint32_t act_word13;    /* 696 */
    uint32_t rsv9[9];       /* 700 */
} switch_fp_rule;

/* Qualifier bits of switch_fp_rule.qualify. */
#define SWITCH_FP_Q_SRC_MAC (1u << 0)
#define SWITCH_FP_Q_DST_MAC (1u << 1)
#define SWITCH_FP_Q_SRC_IP (1u << 2)
#define SWITCH_FP_Q_DST_IP (1u << 3)
#define SWITCH_FP_Q_IPV6_SRC (1u << 4)
#define SWITCH_FP_Q_IPV6_DST (1u << 5)
#define SWITCH_FP_Q_OUTER_VLAN (1u << 6)
#define SWITCH_FP_Q_OUTER_PRI (1u << 7)
#define SWITCH_FP_Q_ETH_TYPE (1u << 8)
#define SWITCH_FP_Q_PROTOCOL (1u << 9)
#define SWITCH_FP_Q_BYTE10 (1u << 10)
#define SWITCH_FP_Q_L4_SRC (1u << 11)
#define SWITCH_FP_Q_L4_DST (1u << 12)
#define SWITCH_FP_Q_TTL (1u << 13)
#define SWITCH_FP_Q_PATTERN (1u << 14)
#define SWITCH_FP_Q_INNER_VLAN (1u << 15)
#define FP_QUALIFY_PACKETRES (1u << 16)
#define SWITCH_FP_Q_WORD17 (1u << 17)
#define SWITCH_FP_Q_BYTE18 (1u << 18)
#define SWITCH_FP_Q_IPV6_TC (1u << 21)
#define SWITCH_FP_Q_IPV6_FLOWLABEL (1u << 22)

/* Action bits of switch_fp_rule.action. */
#define SWITCH_FP_A_BIT0 (1u << 0) /* capture action 2 */
#define SWITCH_FP_A_BIT1 (1u << 1)
#define SWITCH_FP_A_BIT2 (1u << 2) /* capture action 1 (with bit 0: 3) */
#define SWITCH_FP_A_CAR (1u << 3)  /* to-CPU rate car_rate */
#define SWITCH_FP_A_BIT4 (1u << 4)
#define SWITCH_FP_A_BIT5 (1u << 5)
#define SWITCH_FP_A_REDIRECT (1u << 6) /* compares redirect_port/redirect_word */
#define SWITCH_FP_A_BIT7 (1u << 7)
#define SWITCH_FP_A_BIT9 (1u << 9)
#define SWITCH_FP_A_BIT13 (1u << 13)
#define SWITCH_FP_A_BIT14 (1u << 14)
#define SWITCH_FP_A_FORCE (1u << 16) /* capture action 3 */

#define SWITCH_FP_ANY_PORT 0xFFFFFFFFu
#define SWITCH_FP_UPLINK_PORT 52u      /* in_port of the rules on the uplink side */
#define SWITCH_FP_DN_PTYPE_OFFSET 512u /* downstream to-CPU rate of a packet type */

/* Capture directions. */
#define SWITCH_FP_DIR_UP 0u
#define SWITCH_FP_DIR_DN 1u
#define SWITCH_FP_DIR_BOTH 2u
#define SWITCH_FP_DIR_NONE 3u

/* Results of the look-up and comparison. */
#define SWITCH_FP_EQUAL 2

/*
 * Installed-rule list (nodes hold a copy of the rule); created on first use.
 * A rule is installed by the card (its trap rules) or by the host (user
 * ACLs), or by both when their rules are equal; each deletes only its own,
 * and the rule is withdrawn when neither holds it any more.
 */
#define SWITCH_FP_OWNER_CARD 0x1u
#define SWITCH_FP_OWNER_USER 0x2u
typedef struct switch_fp_rule_node {
    bep_sll_node_t node;
    switch_fp_rule rule;
    /* 1 while the rule's programming is not complete (a failed install): the
     * next install of an equal rule programs it again, a delete withdraws it. */
    uint32_t incomplete;
    uint32_t owners; /* SWITCH_FP_OWNER_* */
} switch_fp_rule_node;

extern bep_sll_t *g_switch_vro_fp_rule_list;

/* Addresses the trap rules and the packet patterns use. */
extern uint8_t g_ieee_mac[6];           /* 01:80:C2:00:00:00 */
extern uint8_t g_ieee_mac_mask[6];      /* FF:FF:FF:00:00:00 */
extern uint8_t g_special_mac[6];        /* 01:00:5E:00:00:02 */
extern uint8_t g_special_mac_mask[6];   /* all ones */
extern uint8_t g_broadcast_mac[6];      /* all ones */
extern uint8_t g_broadcast_mac_mask[6]; /* all ones */
/* Verbosity of the trap-group failure lines (printed above 1). */
extern uint32_t g_acl_severity_lvl;

/* ------------------------------------------------------------ rule store */
void switch_vro_init_fp_rule(switch_fp_rule *rule);
/* 2 when equal, else 0. */
int32_t switch_compare_fp_rule(const switch_fp_rule *a, const switch_fp_rule *b, uint32_t values_only);
/* 2 with *found set when an equal rule is installed, else 0. */
int32_t switch_find_fp_rule(const switch_fp_rule *rule, switch_fp_rule **found);
/* 0, -1, -2 (no memory), -4 (null) or the failure of the programming. */
int32_t switch_vro_create_fp_rule(uint32_t unit, const switch_fp_rule *rule);
/* 0, -4 (null) or the failure of the withdrawal. */
int32_t switch_vro_delete_fp_rule(uint32_t unit, const switch_fp_rule *rule);
/* The same for a rule of the given owner (the two above are the card's). */
int32_t switch_vro_create_fp_rule_of(uint32_t unit, const switch_fp_rule *rule, uint32_t owner);
int32_t switch_vro_delete_fp_rule_of(uint32_t unit, const switch_fp_rule *rule, uint32_t owner);
/* Programs (add 1) or withdraws (add 0) the packet types of a rule; 0 or -1. */
int32_t switch_vro_set_fp_rule_internal(uint32_t unit, uint32_t add, const switch_fp_rule *rule);
void switch_vro_fp_port(const switch_fp_rule *rule, uint32_t *direction);
void switch_vro_fp_action(uint32_t add, const switch_fp_rule *rule, uint32_t *capture_action);
/* Direction-independent form: rate of one packet type; 0 or -1. */
int32_t switch_vro_fp_pa_car(uint32_t action, uint32_t ptype, uint32_t rate);
/* Installed rules (for diagnostics and tests). */
uint32_t switch_vro_fp_rule_count(void);
int32_t switch_vro_destroy_acl_entry(uint32_t entry);
int32_t switch_vro_fp_module_init(uint32_t unit);

/* ------------------------------------------------------------ trap rules */
int32_t vro_set_acl_for_4087_mac(uint32_t unit, uint32_t enable);
int32_t vro_set_acl_for_4087_arp(uint32_t unit, uint32_t enable);
int32_t vro_set_acl_for_4089_mac(uint32_t unit, uint32_t enable);
int32_t vro_set_acl_for_4089_arp(uint32_t unit, uint32_t enable);
int32_t vro_set_acl_for_4091_mac(uint32_t unit, uint32_t enable);
int32_t vro_set_acl_for_4091_arp(uint32_t unit, uint32_t enable);
int32_t switch_vro_set_acl_for_4087(uint32_t unit, uint32_t enable);
int32_t switch_vro_set_acl_for_4089(uint32_t unit, uint32_t enable);
int32_t switch_vro_set_acl_for_4091(uint32_t unit, uint32_t enable);
int32_t vro_set_acl_for_broadcast_dhcp(uint32_t enable, uint32_t prio);
int32_t vro_set_acl_for_broadcast_arp(uint32_t enable, uint32_t prio);
int32_t vro_set_acl_for_ospf(uint32_t enable, uint32_t prio);
int32_t vro_set_acl_for_special_type1(uint32_t enable, uint32_t prio);
int32_t vro_set_acl_for_eapol(uint32_t enable, uint32_t prio);
int32_t vro_set_acl_for_ieee_reserved(uint32_t enable, uint32_t prio);
int32_t vro_set_acl_for_rip(uint32_t enable, uint32_t prio);
int32_t vro_set_acl_for_icmpv6(uint32_t enable, uint32_t prio);
int32_t switch_vro_set_acl_for_adp(uint32_t unit, uint32_t enable);
int32_t switch_vro_set_acl_for_eoc(uint32_t unit, uint32_t enable);
int32_t switch_vro_set_acl_for_special_packet(void);

/* ------------------------------------------------------------ user ACLs */
/* 0, or -4 (null argument, unsupported field type). */
int32_t switch_vro_convert_rule_field(uint32_t unit, const acl_rule *acl, switch_fp_rule *rule);
/* meter_params: the parameter words of the forwarding action (traced only). */
int32_t switch_vro_set_trap_ifp_rule(uint32_t unit, switch_fp_rule *rule, const in_port_info *port,
                                     const uint32_t *meter_params, uint32_t mode, uint32_t meter_enable, uint32_t cir,
                                     uint32_t p2, uint32_t p3, uint32_t p4);
int32_t switch_vro_del_trap_ifp_rule(uint32_t unit, switch_fp_rule *rule, const in_port_info *port,
                                     const uint32_t *meter_params, uint32_t mode, uint32_t meter_enable, uint32_t cir,
                                     uint32_t p2, uint32_t p3, uint32_t p4);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#define SWITCH_ACL_ASSERT_(c, m) static_assert(c, m)
#else
#define SWITCH_ACL_ASSERT_(c, m) _Static_assert(c, m)
#endif
SWITCH_ACL_ASSERT_(sizeof(switch_fp_fields) == 168 && offsetof(switch_fp_fields, outer_vlan) == 52 &&
                       offsetof(switch_fp_fields, inner_vlan) == 56 && offsetof(switch_fp_fields, eth_type) == 58 &&
                       offsetof(switch_fp_fields, protocol) == 60 && offsetof(switch_fp_fields, l4_src) == 62 &&
                       offsetof(switch_fp_fields, l4_dst) == 64 && offsetof(switch_fp_fields, ttl) == 66 &&
                       offsetof(switch_fp_fields, packet_res) == 68 && offsetof(switch_fp_fields, q18) == 72 &&
                       offsetof(switch_fp_fields, ipv6_tc) == 73 && offsetof(switch_fp_fields, ipv6_flowlabel) == 76,
                   "field-processor qualifier layout");
SWITCH_ACL_ASSERT_(sizeof(switch_fp_values) == 244 && offsetof(switch_fp_values, in_port) == 172 &&
                       offsetof(switch_fp_values, in_port2) == 176,
                   "field-processor value area");
SWITCH_ACL_ASSERT_(sizeof(switch_fp_rule) == 736 && offsetof(switch_fp_rule, unit) == 12 &&
                       offsetof(switch_fp_rule, stage) == 16 && offsetof(switch_fp_rule, entry) == 24 &&
                       offsetof(switch_fp_rule, port_type) == 28 && offsetof(switch_fp_rule, prio) == 80 &&
                       offsetof(switch_fp_rule, qualify) == 84 && offsetof(switch_fp_rule, in_port) == 88 &&
                       offsetof(switch_fp_rule, out_port) == 92 && offsetof(switch_fp_rule, value) == 160 &&
                       offsetof(switch_fp_rule, mask) == 404 && offsetof(switch_fp_rule, action) == 572 &&
                       offsetof(switch_fp_rule, car_rate) == 576 && offsetof(switch_fp_rule, car_rate2) == 580 &&
                       offsetof(switch_fp_rule, act_word4) == 588 && offsetof(switch_fp_rule, act_word5) == 592 &&
                       offsetof(switch_fp_rule, redirect_port) == 604 &&
                       offsetof(switch_fp_rule, redirect_word) == 608 && offsetof(switch_fp_rule, act_word14) == 676 &&
                       offsetof(switch_fp_rule, act_word7) == 684 && offsetof(switch_fp_rule, act_word9) == 688 &&
                       offsetof(switch_fp_rule, act_word13) == 696,
                   "field-processor rule layout");
SWITCH_ACL_ASSERT_(offsetof(switch_fp_rule, value) + offsetof(switch_fp_values, f) +
                               offsetof(switch_fp_fields, pattern_aux) ==
                           240 &&
                       offsetof(switch_fp_rule, value) + offsetof(switch_fp_fields, pattern) == 244 &&
                       offsetof(switch_fp_rule, value) + offsetof(switch_fp_fields, pattern_len) == 308 &&
                       offsetof(switch_fp_rule, value) + offsetof(switch_fp_fields, q17) == 312 &&
                       offsetof(switch_fp_rule, value) + offsetof(switch_fp_values, in_port) == 332 &&
                       offsetof(switch_fp_rule, value) + offsetof(switch_fp_values, in_port2) == 336,
                   "field-processor pattern and in-port words");
#undef SWITCH_ACL_ASSERT_

#endif /* VRO_ACL_H */
