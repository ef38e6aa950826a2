/*
 * Records shared with the host process.  They are a binary interface: field
 * order, widths and byte offsets are binding on the card (32-bit ARM,
 * little-endian) and asserted at the end of this file.  Records that hold a
 * pointer keep their natural layout on 64-bit hosts.
 */
#ifndef QMDRV_SWITCH_TYPES_H
#define QMDRV_SWITCH_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------ limits */
#define SWITCH_PON_PORT_NUM 16u
#define SWITCH_ONU_NUM 128u
#define SWITCH_VOLT_NUM 8u
#define SWITCH_TUNNEL_NUM 144u       /* GEM tunnels per ONU */
#define SWITCH_CLAUSE_NUM 4u         /* clauses per direction of a service */
#define SWITCH_PORT_SERVICE_NUM 48u  /* services of one port VLAN service */
#define SWITCH_VLAN_NONE 65535u
#define SWITCH_COS_NONE 255u

/* ------------------------------------------------- service descriptors */

/* Field types of a clause. */
enum switch_rule_field_type {
    SWITCH_FIELD_SRC_MAC = 0,
    SWITCH_FIELD_DST_MAC = 1,
    SWITCH_FIELD_CTPID = 2,
    SWITCH_FIELD_CVLAN = 3,
    SWITCH_FIELD_CCOS = 4,
    SWITCH_FIELD_STPID = 5,
    SWITCH_FIELD_SVLAN = 6,
    SWITCH_FIELD_SCOS = 7,
    SWITCH_FIELD_ETH_TYPE = 8,
    SWITCH_FIELD_PROTOCOL_TYPE = 9,
    SWITCH_FIELD_SRC_IP = 10,
    SWITCH_FIELD_DST_IP = 11,
    SWITCH_FIELD_DSCP = 12,
    SWITCH_FIELD_L4_SRCPORT = 13,
    SWITCH_FIELD_L4_DSTPORT = 14,
    SWITCH_FIELD_TTL = 15,
    SWITCH_FIELD_IPV6_TRAFFIC_CLASS = 16,
    SWITCH_FIELD_IP_VERSION = 17,
    SWITCH_FIELD_IPV6_FLOWLABEL = 18,
    SWITCH_FIELD_IPV6_SRC = 19,
    SWITCH_FIELD_IPV6_DST = 20,
    SWITCH_FIELD_IPV6_SRC_PREFIX = 21,
    SWITCH_FIELD_IPV6_DST_PREFIX = 22,
    SWITCH_FIELD_IPV6_NEXTHEADER = 23,
    SWITCH_FIELD_TYPE_MAX = 23
};

/* Clause operators the library acts on; any other is carried and ignored. */
#define SWITCH_OP_EQUAL 1u
#define SWITCH_OP_AT_MOST 3u
#define SWITCH_OP_AT_LEAST 4u

/* One match value (16 bytes); the clause's field type says which member. */
typedef union switch_rule_field {
    uint8_t src_mac[6];
    uint8_t dst_mac[6];
    uint16_t ctpid;
    uint16_t cvlan;
    uint8_t ccos;
    uint16_t stpid;
    uint16_t svlan;
    uint8_t scos;
    uint16_t eth_type;
    uint8_t protocol_type;
    uint32_t src_ip;
    uint32_t dst_ip;
    uint8_t dscp;
    uint16_t l4_srcport;
    uint16_t l4_dstport;
    uint8_t ttl;
    uint8_t ipv6_traffic_class;
    uint8_t ip_version;
    uint32_t ipv6_flowlabel;
    uint8_t ipv6_src[16];
    uint8_t ipv6_dst[16];
    uint8_t ipv6_src_prefix;
    uint8_t ipv6_dst_prefix;
    uint8_t ipv6_nextheader;
} switch_rule_field;

/* Clause (40 bytes). */
typedef struct switch_profile_t {
    uint32_t field_type;             /* 0 */
    switch_rule_field field_value;   /* 4: the value to compare */
    switch_rule_field field_mask;    /* 20: the mask (ACL path) */
    uint32_t field_op;               /* 36 */
} switch_profile_t;

/* Rate profile (20 bytes). */
#define SWITCH_RATE_ENABLE 0x1u
#define SWITCH_RATE_MAX 100000000u   /* cir and pir */
#define SWITCH_BURST_MAX 128000000u  /* cbs and ebs */
typedef struct switch_rate_profile {
    uint32_t flag;   /* 0: bit 0 enabled */
    uint32_t cir;    /* 4 */
    uint32_t cbs;    /* 8 */
    uint32_t pir;    /* 12 */
    uint32_t ebs;    /* 16 */
} switch_rate_profile;

/* VLAN commands of a translate action. */
#define SWITCH_VLAN_CMD_ADD 0u
#define SWITCH_VLAN_CMD_DELETE 1u
#define SWITCH_VLAN_CMD_REPLACE 2u
#define SWITCH_VLAN_CMD_TRANSPARENT 3u

/* VLAN translate action (16 bytes). */
typedef struct switch_vlan_xlate_action {
    uint16_t tpid;       /* 0 */
    uint16_t new_tpid;   /* 2 */
    uint16_t vid;        /* 4: 0 or 65535 none */
    uint16_t new_vid;    /* 6 */
    uint8_t cos;         /* 8: 255 none */
    uint8_t new_cos;     /* 9 */
    uint8_t rsv[2];      /* 10 */
    uint32_t vlan_cmd;   /* 12 */
} switch_vlan_xlate_action;

/* One tunnel list to merge (292 bytes). */
typedef struct switch_ul_tunnel_list {
    uint16_t rsv;                                /* 0: not read by the library */
    uint16_t ul_tunnel_num;                      /* 2 */
    uint16_t ul_tunnel_id[SWITCH_TUNNEL_NUM];    /* 4 */
} switch_ul_tunnel_list;

/* Bits of vlan_action_flag. */
#define SWITCH_VLAN_XLATE_NTO1 0x1u
#define SWITCH_SHARE_ONU_UP_RATE 0x2u
#define SWITCH_SHARE_ONU_DN_RATE 0x4u
#define SWITCH_UL_TUNNEL_MERGE 0x8u

/* VLAN translate profile: one service (42744 bytes). */
typedef struct switch_vlan_xlate_profile {
    uint32_t vlan_action_flag;                             /* 0 */
    uint16_t vlan_tunnel_num;                              /* 4 */
    uint16_t vlan_tunnel_id[SWITCH_TUNNEL_NUM];            /* 6 */
    uint16_t ul_tunnel_list_num;                           /* 294 */
    switch_ul_tunnel_list ul_tunnel_list[SWITCH_TUNNEL_NUM]; /* 296 */
    uint16_t vlan_action_num;                              /* 42344 */
    uint16_t up_clauses_num;                               /* 42346 */
    uint16_t dn_clauses_num;                               /* 42348 */
    uint16_t rsv;                                          /* 42350 */
    switch_profile_t up_clauses[SWITCH_CLAUSE_NUM];        /* 42352 */
    switch_profile_t dn_clauses[SWITCH_CLAUSE_NUM];        /* 42512 */
    switch_rate_profile up_rate;                           /* 42672 */
    switch_rate_profile dn_rate;                           /* 42692 */
    switch_vlan_xlate_action vlan_action[2];               /* 42712 */
} switch_vlan_xlate_profile;

/* ONU VLAN service: header and onu_service_num contiguous services. */
typedef struct onu_vlan_service {
    uint16_t onu_id;                       /* 0: 1-128 */
    uint16_t onu_service_num;              /* 2 */
    switch_rate_profile up_rate;           /* 4 */
    switch_rate_profile dn_rate;           /* 24 */
    switch_vlan_xlate_profile services[];  /* 44 */
} onu_vlan_service;

/* One VLAN tag (6 bytes), initialised to 0x8100 / 255 / 65535. */
typedef struct vlan_info {
    uint16_t tpid;   /* 0 */
    uint8_t cos;     /* 2: 255 none */
    uint8_t rsv;     /* 3 */
    uint16_t vid;    /* 4: 65535 none */
} vlan_info;

/* ---------------------------------------------- transparent services */

/* One GEM tunnel of an ONU (24 bytes). */
typedef struct switch_transparent_elem {
    uint8_t veip_index;      /* 0: ONU interface 1-16, 0 none */
    uint8_t rsv0;            /* 1 */
    vlan_info in_cvlan;      /* 2: vid at 6 */
    vlan_info in_svlan;      /* 8: vid at 12 */
    uint16_t tunnel_id;      /* 14 */
    uint8_t ip_type;         /* 16 */
    uint8_t rsv1[3];         /* 17 */
    uint8_t ip_spoof_en;     /* 20 */
    uint8_t rsv2[3];         /* 21 */
} switch_transparent_elem;

/* One private-communication service: a VLAN on a tunnel. */
typedef struct switch_private_service {
    uint16_t vlan_id;
    uint16_t tunnel_id;
} switch_private_service;

/* ------------------------------------------------------------- MAC table */

/* FDB entry (24 bytes). */
typedef struct switch_fdb_entry_t {
    uint16_t vid;            /* 0 */
    uint8_t mac[6];          /* 2 */
    uint8_t port_type;       /* 8: never written */
    uint8_t rsv0;            /* 9 */
    uint16_t port_no;        /* 10: logical port */
    uint16_t flowid;         /* 12 */
    uint8_t flag;            /* 14 */
    uint8_t rsv1;            /* 15 */
    uint32_t tunnel_id;      /* 16: GEM port */
    uint16_t o_cvlan;        /* 20: always 0xFFFF */
    uint16_t o_svlan;        /* 22 */
} switch_fdb_entry_t;

/* Multicast entry (144 bytes); only vid and mac are written. */
typedef struct switch_mc_entry_t {
    uint16_t vid;            /* 0 */
    uint8_t mac[6];          /* 2 */
    uint8_t rsv[136];        /* 8 */
} switch_mc_entry_t;

/* One (S-VLAN, C-VLAN) pair. */
typedef struct switch_scvlan_t {
    uint16_t svlan;
    uint16_t cvlan;
} switch_scvlan_t;

/* IP address record (32 bytes). */
typedef struct ip_addr_detail {
    uint32_t ip_type;            /* 0: 0 IPv4, 1 IPv6 */
    uint32_t ipv4_addr;          /* 4: host byte order */
    uint32_t ipv4_mask_len;      /* 8: 0-32 */
    uint8_t ipv6_addr[16];       /* 12 */
    uint32_t ipv6_prefix_len;    /* 28 */
} ip_addr_detail;

/* ------------------------------------------------------------------ QoS */

/* Rate record of the SQ, ONU and queue shapers. */
typedef struct switch_rate_t {
    uint32_t cir;
    uint32_t cbs;
    uint32_t pir;
    uint32_t ebs;
} switch_rate_t;

/* ONU statistics record: 35 counters, six of them written. */
#define SWITCH_ONU_STATIS_NUM 35u
typedef struct switch_onu_statis_t {
    uint64_t counter[SWITCH_ONU_STATIS_NUM];
} switch_onu_statis_t;
#define SWITCH_STATIS_RX_OCTETS 1u
#define SWITCH_STATIS_RX_FRAMES 2u
#define SWITCH_STATIS_RX_DROPPED 17u
#define SWITCH_STATIS_TX_OCTETS 18u
#define SWITCH_STATIS_TX_FRAMES 19u
#define SWITCH_STATIS_TX_DROPPED 34u

/* ------------------------------------------------------------------ ACL */

#define SWITCH_ACL_CLAUSE_NUM 8u
#define SWITCH_ACL_ACTION_NUM 8u

typedef struct switch_acl_action {
    uint32_t type;       /* 0 */
    uint8_t flags;       /* 4: bit 0 enabled */
    uint8_t rsv[3];      /* 5 */
    uint32_t param[4];   /* 8 */
} switch_acl_action;

typedef struct acl_rule {
    uint8_t clause_num;                              /* 0 */
    uint8_t action_num;                              /* 1 */
    uint8_t rsv[2];                                  /* 2 */
    switch_profile_t clauses[SWITCH_ACL_CLAUSE_NUM]; /* 4 */
    switch_acl_action actions[SWITCH_ACL_ACTION_NUM]; /* 324 */
} acl_rule;

typedef struct in_port_info {
    uint32_t port_type;  /* 0 */
    uint32_t port;       /* 4: logical port */
} in_port_info;

/* ------------------------------------------------------------- CPU path */

/* Send request (164 bytes on the card). */
typedef struct tx_info {
    uint32_t mode;           /* 0: bits 0-1 */
    uint32_t dest_kind;      /* 4 */
    uint16_t port_no;        /* 8 */
    uint16_t rsv0;           /* 10 */
    uint16_t vlan;           /* 12: traced only */
    uint8_t rsv1[134];       /* 14 */
    uint8_t *pkt;            /* 148 on the card */
    uint32_t length;         /* 152 on the card: at most 2400 */
    uint16_t tunnel_id;      /* 156 on the card */
    uint16_t rsv2;           /* 158 */
    uint32_t down_type;      /* 160 on the card: traced only */
} tx_info;

/* Handler of received packets; returns 1 when it consumed the packet. */
typedef int32_t (*switch_rx_handler_t)(uint32_t unit, uint32_t logical_port, uint8_t *packet, uint32_t length,
                                       void *info);

/* Voice management mode record. */
typedef struct switch_manage_mode_t {
    uint32_t mode;
    uint32_t word1;
    uint32_t word2;
} switch_manage_mode_t;

/* ---------------------------------------------------------------- ports */

/* Unknown-packet suppression request. */
typedef struct switch_pktsuppress_t {
    uint32_t enable;     /* 1 on */
    uint32_t pps;
} switch_pktsuppress_t;

/* Capability entry. */
typedef struct switch_port_capability_t {
    uint32_t type;       /* 3: NNI port mode */
    uint32_t value;      /* 4 or 8 */
} switch_port_capability_t;

#ifdef __cplusplus
}
#endif

/* --------------------------------------------------------------- layout */
#ifdef __cplusplus
#define SWITCH_ASSERT_(c, m) static_assert(c, m)
#else
#define SWITCH_ASSERT_(c, m) _Static_assert(c, m)
#endif
SWITCH_ASSERT_(sizeof(switch_rule_field) == 16, "rule field is 16 bytes");
SWITCH_ASSERT_(sizeof(switch_profile_t) == 40, "clause is 40 bytes");
SWITCH_ASSERT_(offsetof(switch_profile_t, field_value) == 4, "clause data at 4");
SWITCH_ASSERT_(offsetof(switch_profile_t, field_mask) == 20, "clause mask at 20");
SWITCH_ASSERT_(offsetof(switch_profile_t, field_op) == 36, "clause operator at 36");
SWITCH_ASSERT_(sizeof(switch_rate_profile) == 20, "rate profile is 20 bytes");
SWITCH_ASSERT_(offsetof(switch_rate_profile, cbs) == 8 && offsetof(switch_rate_profile, pir) == 12 &&
                   offsetof(switch_rate_profile, ebs) == 16, "rate profile offsets");
SWITCH_ASSERT_(sizeof(switch_vlan_xlate_action) == 16, "translate action is 16 bytes");
SWITCH_ASSERT_(offsetof(switch_vlan_xlate_action, vid) == 4 && offsetof(switch_vlan_xlate_action, new_vid) == 6 &&
                   offsetof(switch_vlan_xlate_action, cos) == 8 && offsetof(switch_vlan_xlate_action, new_cos) == 9 &&
                   offsetof(switch_vlan_xlate_action, vlan_cmd) == 12, "translate action offsets");
SWITCH_ASSERT_(sizeof(switch_ul_tunnel_list) == 292, "tunnel list is 292 bytes");
SWITCH_ASSERT_(sizeof(switch_vlan_xlate_profile) == 42744, "translate profile is 42744 bytes");
SWITCH_ASSERT_(offsetof(switch_vlan_xlate_profile, vlan_tunnel_num) == 4, "vlan_tunnel_num at 4");
SWITCH_ASSERT_(offsetof(switch_vlan_xlate_profile, vlan_tunnel_id) == 6, "vlan_tunnel_id at 6");
SWITCH_ASSERT_(offsetof(switch_vlan_xlate_profile, ul_tunnel_list_num) == 294, "ul_tunnel_list_num at 294");
SWITCH_ASSERT_(offsetof(switch_vlan_xlate_profile, ul_tunnel_list) == 296, "ul_tunnel_list at 296");
SWITCH_ASSERT_(offsetof(switch_vlan_xlate_profile, vlan_action_num) == 42344, "vlan_action_num at 42344");
SWITCH_ASSERT_(offsetof(switch_vlan_xlate_profile, up_clauses_num) == 42346, "up_clauses_num at 42346");
SWITCH_ASSERT_(offsetof(switch_vlan_xlate_profile, dn_clauses_num) == 42348, "dn_clauses_num at 42348");
SWITCH_ASSERT_(offsetof(switch_vlan_xlate_profile, up_clauses) == 42352, "up_clauses at 42352");
SWITCH_ASSERT_(offsetof(switch_vlan_xlate_profile, dn_clauses) == 42512, "dn_clauses at 42512");
SWITCH_ASSERT_(offsetof(switch_vlan_xlate_profile, up_rate) == 42672, "up rate at 42672");
SWITCH_ASSERT_(offsetof(switch_vlan_xlate_profile, dn_rate) == 42692, "dn rate at 42692");
SWITCH_ASSERT_(offsetof(switch_vlan_xlate_profile, vlan_action) == 42712, "vlan_action at 42712");
SWITCH_ASSERT_(offsetof(onu_vlan_service, onu_service_num) == 2, "onu_service_num at 2");
SWITCH_ASSERT_(offsetof(onu_vlan_service, up_rate) == 4, "ONU up rate at 4");
SWITCH_ASSERT_(offsetof(onu_vlan_service, dn_rate) == 24, "ONU dn rate at 24");
SWITCH_ASSERT_(offsetof(onu_vlan_service, services) == 44, "services at 44");
SWITCH_ASSERT_(sizeof(vlan_info) == 6 && offsetof(vlan_info, cos) == 2 && offsetof(vlan_info, vid) == 4,
               "vlan info layout");
SWITCH_ASSERT_(sizeof(switch_transparent_elem) == 24, "transparent element is 24 bytes");
SWITCH_ASSERT_(offsetof(switch_transparent_elem, in_cvlan) + offsetof(vlan_info, vid) == 6, "C-VLAN id at 6");
SWITCH_ASSERT_(offsetof(switch_transparent_elem, in_svlan) + offsetof(vlan_info, vid) == 12, "S-VLAN id at 12");
SWITCH_ASSERT_(offsetof(switch_transparent_elem, tunnel_id) == 14 &&
                   offsetof(switch_transparent_elem, ip_type) == 16 &&
                   offsetof(switch_transparent_elem, ip_spoof_en) == 20, "transparent element offsets");
SWITCH_ASSERT_(sizeof(switch_fdb_entry_t) == 24, "FDB entry is 24 bytes");
SWITCH_ASSERT_(offsetof(switch_fdb_entry_t, mac) == 2 && offsetof(switch_fdb_entry_t, port_no) == 10 &&
                   offsetof(switch_fdb_entry_t, flowid) == 12 && offsetof(switch_fdb_entry_t, flag) == 14 &&
                   offsetof(switch_fdb_entry_t, tunnel_id) == 16 && offsetof(switch_fdb_entry_t, o_cvlan) == 20 &&
                   offsetof(switch_fdb_entry_t, o_svlan) == 22, "FDB entry offsets");
SWITCH_ASSERT_(sizeof(switch_mc_entry_t) == 144, "multicast entry is 144 bytes");
SWITCH_ASSERT_(sizeof(ip_addr_detail) == 32 && offsetof(ip_addr_detail, ipv6_addr) == 12 &&
                   offsetof(ip_addr_detail, ipv6_prefix_len) == 28, "IP address record layout");
SWITCH_ASSERT_(sizeof(switch_onu_statis_t) == 280, "ONU statistics are 280 bytes");
SWITCH_ASSERT_(offsetof(acl_rule, clauses) == 4 && offsetof(acl_rule, actions) == 324, "ACL rule layout");
SWITCH_ASSERT_(sizeof(switch_acl_action) == 24 && offsetof(switch_acl_action, param) == 8, "ACL action layout");
#if UINTPTR_MAX == 0xFFFFFFFFu
SWITCH_ASSERT_(offsetof(tx_info, pkt) == 148 && offsetof(tx_info, length) == 152 &&
                   offsetof(tx_info, tunnel_id) == 156 && offsetof(tx_info, down_type) == 160 && sizeof(tx_info) == 164,
               "send request layout on the card");
#endif
#undef SWITCH_ASSERT_

#endif /* QMDRV_SWITCH_TYPES_H */
