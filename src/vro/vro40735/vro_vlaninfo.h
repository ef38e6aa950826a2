/*
 * VLAN analysis of service descriptors: the derived tag record every service
 * builder works from, the VLAN-range tests, the conversion of clauses into a
 * rule-field set and the descriptor dumps of the vlan debug flag (internal).
 */
#ifndef VRO_VLANINFO_H
#define VRO_VLANINFO_H

#include <stddef.h>
#include <stdint.h>

#include "qmdrv_switch_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a service selects its traffic by, besides its VLANs. */
#define SWITCH_FLOW_FIELD_NONE 0u
#define SWITCH_FLOW_FIELD_ETH_TYPE 1u
#define SWITCH_FLOW_FIELD_VLAN_PRI 2u

/* Flow-field record (4 bytes). */
typedef struct switch_flow_field_t {
    uint16_t eth_type;       /* 0: when flow_field_flag is 1 */
    uint8_t vlan_pri;        /* 2: inner priority, when flow_field_flag is 2 */
    uint8_t flow_field_flag; /* 3: SWITCH_FLOW_FIELD_* */
} switch_flow_field_t;

/* Operation modes of a service: how many tags it takes and gives. */
#define SWITCH_VLAN_OPER_UNTAG_ADD1 1u  /* 0 -> 1 */
#define SWITCH_VLAN_OPER_UNTAG_ADD2 2u  /* 0 -> 2 */
#define SWITCH_VLAN_OPER_SINGLE 3u      /* 1 -> 1 */
#define SWITCH_VLAN_OPER_DOUBLE 4u      /* 2 -> 2 */
#define SWITCH_VLAN_OPER_SINGLE_ADD1 5u /* 1 -> 2 */

/*
 * Derived VLAN information of one service, as switch_convert_vlan_for_service
 * fills it: the tags on the ONU side (in_*) and on the uplink side (out_*).
 */
typedef struct switch_service_vlan_info {
    vlan_info in_cvlan;
    vlan_info in_svlan;
    vlan_info out_cvlan;
    vlan_info out_svlan;
    uint16_t in_num;  /* tags on the ONU side, 0-2 */
    uint16_t out_num; /* tags on the uplink side, 1-2 */
    switch_flow_field_t flow_field;
} switch_service_vlan_info;

/*
 * Rule-field set (116 bytes): clauses as flow-field matching takes them.
 * valid[] is in the set's own order: SWITCH_RULE_VALID_* below, and index n
 * for field type n from 8 to 23.
 */
#define SWITCH_RULE_VALID_NUM 24u
#define SWITCH_RULE_VALID_SRC_MAC 0u
#define SWITCH_RULE_VALID_DST_MAC 1u
#define SWITCH_RULE_VALID_STPID 2u
#define SWITCH_RULE_VALID_SVLAN 3u
#define SWITCH_RULE_VALID_SCOS 4u
#define SWITCH_RULE_VALID_CTPID 5u
#define SWITCH_RULE_VALID_CVLAN 6u
#define SWITCH_RULE_VALID_CCOS 7u

typedef struct switch_rule_field_set {
    uint8_t src_mac[6];                   /* 0 */
    uint8_t dst_mac[6];                   /* 6 */
    uint16_t ctpid;                       /* 12 */
    uint16_t cvlan;                       /* 14 */
    uint8_t ccos;                         /* 16 */
    uint8_t rsv0;                         /* 17 */
    uint16_t stpid;                       /* 18 */
    uint16_t svlan;                       /* 20 */
    uint8_t scos;                         /* 22 */
    uint8_t rsv1;                         /* 23 */
    uint16_t eth_type;                    /* 24 */
    uint8_t protocol_type;                /* 26 */
    uint8_t rsv2;                         /* 27 */
    uint32_t src_ip;                      /* 28 */
    uint32_t dst_ip;                      /* 32 */
    uint8_t dscp;                         /* 36 */
    uint8_t rsv3[3];                      /* 37 */
    uint32_t l4_srcport;                  /* 40 */
    uint32_t l4_dstport;                  /* 44 */
    uint8_t ttl;                          /* 48 */
    uint8_t ipv6_traffic_class;           /* 49 */
    uint8_t ip_version;                   /* 50 */
    uint8_t rsv4;                         /* 51 */
    uint32_t ipv6_flowlabel;              /* 52 */
    uint8_t ipv6_src[16];                 /* 56 */
    uint8_t ipv6_dst[16];                 /* 72 */
    uint8_t ipv6_src_prefix;              /* 88 */
    uint8_t ipv6_dst_prefix;              /* 89 */
    uint8_t ipv6_nextheader;              /* 90 */
    uint8_t rsv5;                         /* 91 */
    uint8_t valid[SWITCH_RULE_VALID_NUM]; /* 92: 1 = match the field */
} switch_rule_field_set;

/*
 * One VLAN-range slot of an ONU transparent entry (14 bytes); an entry
 * carries SWITCH_VLANRANGE_SLOT_NUM of them.
 */
#define SWITCH_VLANRANGE_SLOT_NUM 3u
#define SWITCH_VLANRANGE_MAX 4085u /* top of a range given only its bottom */
typedef struct switch_vlanrange_slot {
    uint8_t used;        /* 0 */
    uint8_t rsv;         /* 1 */
    uint16_t tunnel_id;  /* 2 */
    uint16_t flowid;     /* 4 */
    uint16_t vlanid_min; /* 6 */
    uint16_t vlanid_max; /* 8 */
    uint16_t out_svid;   /* 10 */
    uint16_t out_cvid;   /* 12 */
} switch_vlanrange_slot;

#define SWITCH_TPID_DEFAULT 0x8100u
#define SWITCH_COS_NUM 8u /* priorities 0-7; any other value means none */

void switch_init_vlan_info(vlan_info *info);
int32_t switch_check_cos_valid(uint32_t cos);

/*
 * Scans the first count clauses (count taken as 8 bits, at most 4 read) for
 * an equal-match outer VLAN, inner priority or Ethernet type.  in_svlan is
 * not written and may be null.
 */
int32_t switch_get_vlan_from_clauses(uint32_t count, const switch_profile_t *clauses, vlan_info *in_cvlan,
                                     vlan_info *in_svlan, switch_flow_field_t *flow_field);

/*
 * Derives the tags of a service and merges its tunnel list: the derivation
 * (the form of the same name below) written into the out-pointers, then, when
 * it succeeded and ul_tunnel_merge is set, the profile's tunnel list rebuilt
 * from its ul_tunnel_list entries.  0, -1 for an unsupported action set, -4
 * for a null argument.
 */
int32_t switch_convert_vlan_for_service(switch_vlan_xlate_profile *service, vlan_info *in_cvlan, vlan_info *in_svlan,
                                        vlan_info *out_cvlan, vlan_info *out_svlan, switch_flow_field_t *flow_field,
                                        uint16_t *in_num, uint16_t *out_num);

/*
 * 1 when a descriptor can be provisioned as given: its counts within their
 * arrays (clauses 4 per direction, 144 tunnels or tunnel lists), every
 * tunnel 0-4095, and every VLAN id of its actions and of its VLAN clauses
 * either a tag (1-4095) or none (0, 65535).  Else 0; nothing is printed.
 */
int32_t switch_check_service_descriptor(const switch_vlan_xlate_profile *service);

/* 1 when the service stacks an outer tag on a VLAN range, else 0. */
int32_t switch_check_vlanrange_service(const switch_vlan_xlate_profile *service, uint16_t *vlanid_min,
                                       uint16_t *vlanid_max);

/* ONU transparent entry (vro_services.h); its range slots are read here. */
struct vlan_transparent;

/*
 * 1 when the range [vlanid_min, vlanid_max] overlaps none of the used range
 * slots of the entry and a slot is free, else 0.
 */
int32_t switch_check_vlanrange_overlap(uint16_t vlanid_min, uint16_t vlanid_max, const struct vlan_transparent *entry);

/* 0, or -4 for a null clause list or set.  The set is cleared first. */
int32_t switch_convert_clause_to_rule_field(uint32_t count, const switch_profile_t *clauses, uint32_t vlan_action_num,
                                            const switch_vlan_xlate_action *actions, switch_rule_field_set *rule);

/* Pieces of the derivation and of the dumps. */
uint32_t switch_clause_count(uint32_t count);    /* bounded by the clause array */
int32_t switch_vlan_cmd_keeps_tag(uint32_t cmd); /* replace or transparent */
void switch_copy_action_match(vlan_info *tag, const switch_vlan_xlate_action *action);
void switch_copy_action_result(vlan_info *tag, const switch_vlan_xlate_action *action);
void switch_merge_ul_tunnels(switch_vlan_xlate_profile *service);
void switch_show_rate(const char *name, const switch_rate_profile *rate, const char *eol);
void switch_show_service(const switch_vlan_xlate_profile *service, uint32_t index, uint32_t total, uint32_t onu_style);

/* Dumps, printed only with the vlan debug flag. */
void switch_show_clause(uint32_t count, const switch_profile_t *clauses);
void switch_onu_vlan_service_input_params(uint32_t pon_port, const onu_vlan_service *request);
void switch_port_vlan_service_input_params(uint32_t pon_port, const switch_vlan_xlate_profile *services,
                                           uint32_t count);

#ifdef __cplusplus
}

/* The derivation of one service: its result (0, or -1 for an action set
 * that is not supported, traced under the error flag) and its record. */
struct switch_service_derivation {
    int32_t result;
    switch_service_vlan_info info;
};

/*
 * The derivation every builder and orchestrator works from, returning its
 * record.  It reads the descriptor only: the tunnel list of a descriptor
 * that asks for its lists to be merged is the orchestrator's to merge first
 * (switch_derive_and_merge), and the builders it hands the descriptor to
 * find it merged.
 */
switch_service_derivation switch_convert_vlan_for_service(const switch_vlan_xlate_profile &service);
/* The derivation of a request's service, then, when it succeeded, the merge
 * of its tunnel lists into its tunnel list (switch_merge_ul_tunnels) when it
 * asks for it: what an orchestrator does with each service it is given. */
switch_service_derivation switch_derive_and_merge(switch_vlan_xlate_profile &service);
#endif

#ifdef __cplusplus
#define SWITCH_VLANINFO_ASSERT_(c, m) static_assert(c, m)
#else
#define SWITCH_VLANINFO_ASSERT_(c, m) _Static_assert(c, m)
#endif
SWITCH_VLANINFO_ASSERT_(sizeof(switch_flow_field_t) == 4, "flow-field record is 4 bytes");
SWITCH_VLANINFO_ASSERT_(sizeof(switch_vlanrange_slot) == 14, "range slot is 14 bytes");
SWITCH_VLANINFO_ASSERT_(offsetof(switch_vlanrange_slot, vlanid_min) == 6 &&
                            offsetof(switch_vlanrange_slot, vlanid_max) == 8 &&
                            offsetof(switch_vlanrange_slot, out_cvid) == 12,
                        "range slot offsets");
SWITCH_VLANINFO_ASSERT_(sizeof(switch_rule_field_set) == 116, "rule-field set is 116 bytes");
SWITCH_VLANINFO_ASSERT_(offsetof(switch_rule_field_set, dst_mac) == 6 && offsetof(switch_rule_field_set, ctpid) == 12 &&
                            offsetof(switch_rule_field_set, cvlan) == 14 &&
                            offsetof(switch_rule_field_set, ccos) == 16 &&
                            offsetof(switch_rule_field_set, stpid) == 18 &&
                            offsetof(switch_rule_field_set, svlan) == 20 &&
                            offsetof(switch_rule_field_set, scos) == 22 &&
                            offsetof(switch_rule_field_set, eth_type) == 24 &&
                            offsetof(switch_rule_field_set, protocol_type) == 26,
                        "rule-field set tag offsets");
SWITCH_VLANINFO_ASSERT_(
    offsetof(switch_rule_field_set, src_ip) == 28 && offsetof(switch_rule_field_set, dst_ip) == 32 &&
        offsetof(switch_rule_field_set, dscp) == 36 && offsetof(switch_rule_field_set, l4_srcport) == 40 &&
        offsetof(switch_rule_field_set, l4_dstport) == 44 && offsetof(switch_rule_field_set, ttl) == 48 &&
        offsetof(switch_rule_field_set, ipv6_traffic_class) == 49 &&
        offsetof(switch_rule_field_set, ip_version) == 50 && offsetof(switch_rule_field_set, ipv6_flowlabel) == 52,
    "rule-field set IP offsets");
SWITCH_VLANINFO_ASSERT_(offsetof(switch_rule_field_set, ipv6_src) == 56 &&
                            offsetof(switch_rule_field_set, ipv6_dst) == 72 &&
                            offsetof(switch_rule_field_set, ipv6_src_prefix) == 88 &&
                            offsetof(switch_rule_field_set, ipv6_dst_prefix) == 89 &&
                            offsetof(switch_rule_field_set, ipv6_nextheader) == 90 &&
                            offsetof(switch_rule_field_set, valid) == 92,
                        "rule-field set IPv6 offsets");
#undef SWITCH_VLANINFO_ASSERT_

#endif /* VRO_VLANINFO_H */
