/**
 * @file qmdrv_switch_types.h
 * @brief Records shared with the host process, and the card's limits.
 *
 * The records are a binary interface: field order, widths and byte offsets
 * are binding on the card (32-bit ARM, little-endian) and asserted at the end
 * of this file.  The numbers in the field comments are byte offsets.  Records
 * that hold a pointer keep their natural layout on 64-bit hosts.  The host
 * builds them in its own memory; the library keeps no pointer into one after
 * the call returns.
 */
#ifndef QMDRV_SWITCH_TYPES_H
#define QMDRV_SWITCH_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** @name Limits of the card
 * @{ */
#define SWITCH_PON_PORT_NUM 16u     /**< PON ports, logical 1-16. */
#define SWITCH_ONU_NUM 128u         /**< ONUs per PON port, 1-128. */
#define SWITCH_VOLT_NUM 8u          /**< Virtual OLTs, 0-7. */
#define SWITCH_TUNNEL_NUM 144u      /**< GEM tunnels per ONU (and per service). */
#define SWITCH_CLAUSE_NUM 4u        /**< Clauses per direction of a service. */
#define SWITCH_PORT_SERVICE_NUM 48u /**< Services of one port VLAN service. */
#define SWITCH_VLAN_NONE 65535u     /**< "No VLAN" (0 means the same in translate actions). */
#define SWITCH_COS_NONE 255u        /**< "No priority"; every value from 8 up means the same. */
/** @} */

/* ------------------------------------------------- service descriptors */

/** Field types of a clause: which member of ::switch_rule_field a clause compares. */
enum switch_rule_field_type {
    SWITCH_FIELD_SRC_MAC = 0,             /**< Source MAC address. */
    SWITCH_FIELD_DST_MAC = 1,             /**< Destination MAC address. */
    SWITCH_FIELD_CTPID = 2,               /**< Inner (customer) tag TPID. */
    SWITCH_FIELD_CVLAN = 3,               /**< Inner VLAN id. */
    SWITCH_FIELD_CCOS = 4,                /**< Inner tag priority. */
    SWITCH_FIELD_STPID = 5,               /**< Outer (service) tag TPID. */
    SWITCH_FIELD_SVLAN = 6,               /**< Outer VLAN id. */
    SWITCH_FIELD_SCOS = 7,                /**< Outer tag priority. */
    SWITCH_FIELD_ETH_TYPE = 8,            /**< Ethernet type. */
    SWITCH_FIELD_PROTOCOL_TYPE = 9,       /**< IP protocol number. */
    SWITCH_FIELD_SRC_IP = 10,             /**< IPv4 source address. */
    SWITCH_FIELD_DST_IP = 11,             /**< IPv4 destination address. */
    SWITCH_FIELD_DSCP = 12,               /**< DSCP. */
    SWITCH_FIELD_L4_SRCPORT = 13,         /**< L4 source port. */
    SWITCH_FIELD_L4_DSTPORT = 14,         /**< L4 destination port. */
    SWITCH_FIELD_TTL = 15,                /**< IP TTL. */
    SWITCH_FIELD_IPV6_TRAFFIC_CLASS = 16, /**< IPv6 traffic class. */
    SWITCH_FIELD_IP_VERSION = 17,         /**< IP version. */
    SWITCH_FIELD_IPV6_FLOWLABEL = 18,     /**< IPv6 flow label. */
    SWITCH_FIELD_IPV6_SRC = 19,           /**< IPv6 source address. */
    SWITCH_FIELD_IPV6_DST = 20,           /**< IPv6 destination address. */
    SWITCH_FIELD_IPV6_SRC_PREFIX = 21,    /**< IPv6 source prefix length. */
    SWITCH_FIELD_IPV6_DST_PREFIX = 22,    /**< IPv6 destination prefix length. */
    SWITCH_FIELD_IPV6_NEXTHEADER = 23,    /**< IPv6 next header. */
    SWITCH_FIELD_TYPE_MAX = 23            /**< The highest field type; a higher one is refused. */
};

/** @name Clause operators
 * The operators the library acts on; a clause with any other is carried and ignored.
 * @{ */
#define SWITCH_OP_EQUAL 1u    /**< The field equals the value. */
#define SWITCH_OP_AT_MOST 3u  /**< The value is an upper bound (top of a VLAN range on svlan or cvlan). */
#define SWITCH_OP_AT_LEAST 4u /**< The value is a lower bound (bottom of a VLAN range). */
/** @} */

/** One match value (16 bytes); the clause's field type says which member is meant.  Every member starts at 0; MAC and IPv6 addresses are in wire order. */
typedef union switch_rule_field {
    uint8_t src_mac[6];         /**< Source MAC address. */
    uint8_t dst_mac[6];         /**< Destination MAC address. */
    uint16_t ctpid;             /**< Inner tag TPID. */
    uint16_t cvlan;             /**< Inner VLAN id. */
    uint8_t ccos;               /**< Inner tag priority. */
    uint16_t stpid;             /**< Outer tag TPID. */
    uint16_t svlan;             /**< Outer VLAN id. */
    uint8_t scos;               /**< Outer tag priority. */
    uint16_t eth_type;          /**< Ethernet type. */
    uint8_t protocol_type;      /**< IP protocol number. */
    uint32_t src_ip;            /**< IPv4 source address. */
    uint32_t dst_ip;            /**< IPv4 destination address. */
    uint8_t dscp;               /**< DSCP. */
    uint16_t l4_srcport;        /**< L4 source port. */
    uint16_t l4_dstport;        /**< L4 destination port. */
    uint8_t ttl;                /**< IP TTL. */
    uint8_t ipv6_traffic_class; /**< IPv6 traffic class. */
    uint8_t ip_version;         /**< IP version. */
    uint32_t ipv6_flowlabel;    /**< IPv6 flow label. */
    uint8_t ipv6_src[16];       /**< IPv6 source address. */
    uint8_t ipv6_dst[16];       /**< IPv6 destination address. */
    uint8_t ipv6_src_prefix;    /**< IPv6 source prefix length. */
    uint8_t ipv6_dst_prefix;    /**< IPv6 destination prefix length. */
    uint8_t ipv6_nextheader;    /**< IPv6 next header. */
} switch_rule_field;

/** Clause (40 bytes): one comparison of a service's classification or of an ACL. */
typedef struct switch_profile_t {
    uint32_t field_type;           /**< 0: SWITCH_FIELD_* (0-23). */
    switch_rule_field field_value; /**< 4: the value to compare. */
    switch_rule_field field_mask;  /**< 20: the mask (ACLs only). */
    uint32_t field_op;             /**< 36: SWITCH_OP_* operator. */
} switch_profile_t;

/** Bit 0 of a rate profile's flag: the rate limit is enabled. */
#define SWITCH_RATE_ENABLE 0x1u
/** Largest cir and pir that reach the processor; larger ones are taken as this. */
#define SWITCH_RATE_MAX 100000000u
/** Largest cbs and ebs that reach the processor; larger ones are taken as this. */
#define SWITCH_BURST_MAX 128000000u
/** Rate profile (20 bytes), in the units of the processor driver's rate limits. */
typedef struct switch_rate_profile {
    uint32_t flag; /**< 0: bit 0 (#SWITCH_RATE_ENABLE) enabled; a disabled profile is not programmed. */
    uint32_t cir;  /**< 4: committed information rate, at most #SWITCH_RATE_MAX. */
    uint32_t cbs;  /**< 8: committed burst size, at most #SWITCH_BURST_MAX. */
    uint32_t pir;  /**< 12: peak information rate, at most #SWITCH_RATE_MAX. */
    uint32_t ebs;  /**< 16: excess burst size, at most #SWITCH_BURST_MAX. */
} switch_rate_profile;

/** @name VLAN commands of a translate action
 * @{ */
#define SWITCH_VLAN_CMD_ADD 0u         /**< Push a tag (new_vid). */
#define SWITCH_VLAN_CMD_DELETE 1u      /**< Remove the tag matched. */
#define SWITCH_VLAN_CMD_REPLACE 2u     /**< Replace vid by new_vid. */
#define SWITCH_VLAN_CMD_TRANSPARENT 3u /**< Keep the tag matched. */
/** @} */

/** VLAN translate action (16 bytes): what happens to one tag, upstream (downstream is the reverse). */
typedef struct switch_vlan_xlate_action {
    uint16_t tpid;     /**< 0: TPID of the tag matched. */
    uint16_t new_tpid; /**< 2: TPID of the tag produced. */
    uint16_t vid;      /**< 4: VLAN id matched; 0 or 65535 none (any). */
    uint16_t new_vid;  /**< 6: VLAN id produced; 0 or 65535 none. */
    uint8_t cos;       /**< 8: priority matched; 255 none. */
    uint8_t new_cos;   /**< 9: priority produced; 255 none. */
    uint8_t rsv[2];    /**< 10: reserved. */
    uint32_t vlan_cmd; /**< 12: SWITCH_VLAN_CMD_*. */
} switch_vlan_xlate_action;

/** One tunnel list to merge (292 bytes). */
typedef struct switch_ul_tunnel_list {
    uint16_t rsv;                             /**< 0: the host's; not read by the library. */
    uint16_t ul_tunnel_num;                   /**< 2: valid entries of ul_tunnel_id. */
    uint16_t ul_tunnel_id[SWITCH_TUNNEL_NUM]; /**< 4: GEM tunnels 0-4095. */
} switch_ul_tunnel_list;

/** @name Bits of vlan_action_flag
 * @{ */
#define SWITCH_VLAN_XLATE_NTO1 0x1u   /**< vlan_xlate_Nto1: traced and carried. */
#define SWITCH_SHARE_ONU_UP_RATE 0x2u /**< share_onu_up_rate: traced and carried. */
#define SWITCH_SHARE_ONU_DN_RATE 0x4u /**< share_onu_dn_rate: traced and carried. */
#define SWITCH_UL_TUNNEL_MERGE                                                                                         \
    0x8u /**< ul_tunnel_merge: vlan_tunnel_id is rebuilt from ul_tunnel_list (written back). */
/** @} */

/**
 * VLAN translate profile: one service (42744 bytes).
 *
 * vlan_action[0] is the inner (or only) tag, vlan_action[1] the outer tag.
 * A C-VLAN translation is one action of #SWITCH_VLAN_CMD_REPLACE; an S-VLAN
 * stacking is a #SWITCH_VLAN_CMD_TRANSPARENT inner action and a
 * #SWITCH_VLAN_CMD_ADD outer one; a VLAN range is given by up_clauses on
 * svlan or cvlan with #SWITCH_OP_AT_LEAST and #SWITCH_OP_AT_MOST (examples in
 * qmdrv_switch_api.h).
 */
typedef struct switch_vlan_xlate_profile {
    uint32_t vlan_action_flag;                  /**< 0: SWITCH_VLAN_XLATE_NTO1 and the other bits above. */
    uint16_t vlan_tunnel_num;                   /**< 4: valid entries of vlan_tunnel_id. */
    uint16_t vlan_tunnel_id[SWITCH_TUNNEL_NUM]; /**< 6: the ONU's GEM tunnels (0-4095) that carry the service. */
    uint16_t ul_tunnel_list_num;                /**< 294: valid entries of ul_tunnel_list. */
    switch_ul_tunnel_list
        ul_tunnel_list[SWITCH_TUNNEL_NUM];          /**< 296: lists merged when #SWITCH_UL_TUNNEL_MERGE is set. */
    uint16_t vlan_action_num;                       /**< 42344: 1 or 2 valid vlan_action entries. */
    uint16_t up_clauses_num;                        /**< 42346: valid up_clauses, at most 4. */
    uint16_t dn_clauses_num;                        /**< 42348: valid dn_clauses, at most 4. */
    uint16_t rsv;                                   /**< 42350: reserved. */
    switch_profile_t up_clauses[SWITCH_CLAUSE_NUM]; /**< 42352: upstream classification. */
    switch_profile_t dn_clauses[SWITCH_CLAUSE_NUM]; /**< 42512: downstream classification. */
    switch_rate_profile up_rate;                    /**< 42672: upstream rate limit (clamped values written back). */
    switch_rate_profile dn_rate;                    /**< 42692: downstream rate limit (clamped values written back). */
    switch_vlan_xlate_action vlan_action[2];        /**< 42712: inner, then outer tag. */
} switch_vlan_xlate_profile;

/*
 * The services follow the header as a flexible array member, standard C.
 * C++ has none; g++ and clang++ accept it as an extension, and the header
 * asks them not to warn about it under -pedantic.
 */
#if defined(__cplusplus) && defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
/**
 * ONU VLAN service: a header and onu_service_num services laid out after it.
 * Allocate offsetof(onu_vlan_service, services) + n * sizeof(switch_vlan_xlate_profile) bytes.
 */
typedef struct onu_vlan_service {
    uint16_t onu_id;                      /**< 0: ONU 1-128 of the PON port. */
    uint16_t onu_service_num;             /**< 2: number of services. */
    switch_rate_profile up_rate;          /**< 4: ONU-wide upstream rate. */
    switch_rate_profile dn_rate;          /**< 24: ONU-wide downstream rate. */
    switch_vlan_xlate_profile services[]; /**< 44: the services, contiguous. */
} onu_vlan_service;
#if defined(__cplusplus) && defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

/** One VLAN tag (6 bytes); "none" is TPID 0x8100, cos 255, vid 65535. */
typedef struct vlan_info {
    uint16_t tpid; /**< 0: TPID. */
    uint8_t cos;   /**< 2: priority; 255 none. */
    uint8_t rsv;   /**< 3: reserved. */
    uint16_t vid;  /**< 4: VLAN id; 65535 no tag. */
} vlan_info;

/* ---------------------------------------------- transparent services */

/** One GEM tunnel of an ONU for qmdrv_switch_add_transparent_service() (24 bytes). */
typedef struct switch_transparent_elem {
    uint8_t veip_index;  /**< 0: ONU interface 1-16; 0 none. */
    uint8_t rsv0;        /**< 1: reserved. */
    vlan_info in_cvlan;  /**< 2: the C-tag the ONU sends (vid at 6; 65535 none). */
    vlan_info in_svlan;  /**< 8: the S-tag the ONU sends (vid at 12; 65535 none). */
    uint16_t tunnel_id;  /**< 14: the GEM tunnel, 0-4095. */
    uint8_t ip_type;     /**< 16: IP version of the source check: 0 IPv4, 1 IPv6; another value leaves it alone. */
    uint8_t rsv1[3];     /**< 17: reserved. */
    uint8_t ip_spoof_en; /**< 20: IP source check 0 off, 1 on; another value leaves it alone. */
    uint8_t rsv2[3];     /**< 21: reserved. */
} switch_transparent_elem;

/** One private-communication service: a VLAN on a tunnel. */
typedef struct switch_private_service {
    uint16_t vlan_id;   /**< VLAN 1-4094. */
    uint16_t tunnel_id; /**< GEM tunnel 0-4095. */
} switch_private_service;

/* ------------------------------------------------------------- MAC table */

/** FDB entry (24 bytes), filled by the MAC-table listings. */
typedef struct switch_fdb_entry_t {
    uint16_t vid;       /**< 0: VLAN id (bits 0-11 of the table's VLAN word). */
    uint8_t mac[6];     /**< 2: MAC address, network order. */
    uint8_t port_type;  /**< 8: never written. */
    uint8_t rsv0;       /**< 9: not written. */
    uint16_t port_no;   /**< 10: logical port of the entry's flow. */
    uint16_t flowid;    /**< 12: flow identifier (low 16 bits). */
    uint8_t flag;       /**< 14: the table entry's flag (low 8 bits). */
    uint8_t rsv1;       /**< 15: not written. */
    uint32_t tunnel_id; /**< 16: GEM port of the entry's flow. */
    uint16_t o_cvlan;   /**< 20: always 0xFFFF. */
    uint16_t o_svlan;   /**< 22: 0 on an untagged flow, else the flow's VLAN. */
} switch_fdb_entry_t;

/** Multicast entry (144 bytes); only vid and mac are written. */
typedef struct switch_mc_entry_t {
    uint16_t vid;     /**< 0: VLAN id. */
    uint8_t mac[6];   /**< 2: the group's MAC address. */
    uint8_t rsv[136]; /**< 8: left as the caller had it. */
} switch_mc_entry_t;

/** One (S-VLAN, C-VLAN) pair of SC-VLAN forwarding. */
typedef struct switch_scvlan_t {
    uint16_t svlan; /**< S-VLAN 1-4095. */
    uint16_t cvlan; /**< C-VLAN 1-4095. */
} switch_scvlan_t;

/** IP address record (32 bytes) of the IP source bindings. */
typedef struct ip_addr_detail {
    uint32_t ip_type;         /**< 0: 0 IPv4, 1 IPv6. */
    uint32_t ipv4_addr;       /**< 4: IPv4 address, host byte order. */
    uint32_t ipv4_mask_len;   /**< 8: mask length 1-32. */
    uint8_t ipv6_addr[16];    /**< 12: IPv6 address, network order. */
    uint32_t ipv6_prefix_len; /**< 28: IPv6 prefix length. */
} ip_addr_detail;

/* ------------------------------------------------------------------ QoS */

/** Rate record of the ONU and queue shapers, in the driver's units. */
typedef struct switch_rate_t {
    uint32_t cir; /**< Committed rate. */
    uint32_t cbs; /**< Committed burst. */
    uint32_t pir; /**< Peak rate. */
    uint32_t ebs; /**< Excess burst. */
} switch_rate_t;

/** Counters of the ONU statistics record. */
#define SWITCH_ONU_STATIS_NUM 35u
/** ONU statistics record (280 bytes): 35 counters, six of them written (SWITCH_STATIS_*), the others 0. */
typedef struct switch_onu_statis_t {
    uint64_t counter[SWITCH_ONU_STATIS_NUM]; /**< Counters by index. */
} switch_onu_statis_t;
/** @name Counters written in ::switch_onu_statis_t
 * @{ */
#define SWITCH_STATIS_RX_OCTETS 1u   /**< Octets received from the ONU. */
#define SWITCH_STATIS_RX_FRAMES 2u   /**< Frames received from the ONU. */
#define SWITCH_STATIS_RX_DROPPED 17u /**< Frames from the ONU dropped. */
#define SWITCH_STATIS_TX_OCTETS 18u  /**< Octets sent to the ONU. */
#define SWITCH_STATIS_TX_FRAMES 19u  /**< Frames sent to the ONU. */
#define SWITCH_STATIS_TX_DROPPED 34u /**< Frames to the ONU dropped. */
/** @} */

/* ------------------------------------------------------------------ ACL */

#define SWITCH_ACL_CLAUSE_NUM 8u /**< Clauses of a user ACL. */
#define SWITCH_ACL_ACTION_NUM 8u /**< Actions of a user ACL. */

/** One action of a user ACL (24 bytes). */
typedef struct switch_acl_action {
    uint32_t type;     /**< 0: 1 forwarding (param[0] is the mode), 0 meter (param[0] is the committed rate). */
    uint8_t flags;     /**< 4: bit 0 enabled. */
    uint8_t rsv[3];    /**< 5: reserved. */
    uint32_t param[4]; /**< 8: parameters. */
} switch_acl_action;

/** User ACL (516 bytes): clauses and actions. */
typedef struct acl_rule {
    uint8_t clause_num;                               /**< 0: valid clauses, at most 8. */
    uint8_t action_num;                               /**< 1: valid actions, at most 8. */
    uint8_t rsv[2];                                   /**< 2: reserved. */
    switch_profile_t clauses[SWITCH_ACL_CLAUSE_NUM];  /**< 4: the match; clauses with #SWITCH_OP_EQUAL are used. */
    switch_acl_action actions[SWITCH_ACL_ACTION_NUM]; /**< 324: the actions. */
} acl_rule;

/** Where an ACL applies. */
typedef struct in_port_info {
    uint32_t port_type; /**< 0: 0 any port, 1 the logical port below, 2 upstream, 3 downstream, 4 EOC, 6 as is. */
    uint32_t port;      /**< 4: logical port (port type 1). */
} in_port_info;

/* ------------------------------------------------------------- CPU path */

/** Send request of qmdrv_switch_send_packet() (164 bytes on the card). */
typedef struct tx_info {
    uint32_t mode; /**< 0: bits 0-1: 3 the library finds the destination, 1 by dest_kind; 0 and 2 send nothing. */
    uint32_t
        dest_kind; /**< 4: with mode 1: 1 port_no, 2 PON ports 1-4, 3 and 5 the uplink, 4 PON ports 1-4 and the uplink. */
    uint16_t port_no;   /**< 8: logical port (dest_kind 1). */
    uint16_t rsv0;      /**< 10: reserved. */
    uint16_t vlan;      /**< 12: traced only. */
    uint8_t rsv1[134];  /**< 14: reserved, zero. */
    uint8_t *pkt;       /**< 148 on the card: the Ethernet frame. */
    uint32_t length;    /**< 152 on the card: its length, at most 2400 bytes. */
    uint16_t tunnel_id; /**< 156 on the card: GEM tunnel. */
    uint16_t rsv2;      /**< 158: reserved. */
    uint32_t down_type; /**< 160 on the card: traced only. */
} tx_info;

/**
 * @brief Handler of received frames, registered with qmdrv_switch_reg_rx_handle().
 *
 * Called from a receive task ("tNPD_Rx0", "tNPD_Rx1") or the MAC-move task,
 * with the receive lock held, for every frame the processor sends to the
 * CPU: a frame from a PON port arrives with its flow's upstream VLAN rule
 * undone and a tag carrying its GEM port in front, an uplink frame as
 * received.  The handler may call the API (a send, a provisioning call) but
 * must not block, must not register handlers and must not keep @p packet.
 * @param unit 0.
 * @param logical_port the logical port the frame came in on.
 * @param packet the frame; valid during the call only, may be changed in place.
 * @param length its length in bytes.
 * @param info the driver's packet information (88 bytes).
 * @return 1 when the handler consumed the frame (no later handler sees it), else 0.
 */
typedef int32_t (*switch_rx_handler_t)(uint32_t unit, uint32_t logical_port, uint8_t *packet, uint32_t length,
                                       void *info);

/** Voice management mode record. */
typedef struct switch_manage_mode_t {
    uint32_t mode;  /**< 0 or 1 (1 installs the trap rules of VLAN 4087). */
    uint32_t word1; /**< Stored with the mode. */
    uint32_t word2; /**< Stored with the mode. */
} switch_manage_mode_t;

/* ---------------------------------------------------------------- ports */

/** Unknown-packet suppression request. */
typedef struct switch_pktsuppress_t {
    uint32_t enable; /**< 1 on; anything else off. */
    uint32_t pps;    /**< Rate in packets per second. */
} switch_pktsuppress_t;

/** Capability entry. */
typedef struct switch_port_capability_t {
    uint32_t type;  /**< 3: NNI port mode (the only type this card reads). */
    uint32_t value; /**< 4 or 8. */
} switch_port_capability_t;

#ifdef __cplusplus
}
#endif

/* --------------------------------------------------------------- layout */
/* The layout checks are compile-time assertions, not part of the reference. */
/** @cond */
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
                   offsetof(switch_rate_profile, ebs) == 16,
               "rate profile offsets");
SWITCH_ASSERT_(sizeof(switch_vlan_xlate_action) == 16, "translate action is 16 bytes");
SWITCH_ASSERT_(offsetof(switch_vlan_xlate_action, vid) == 4 && offsetof(switch_vlan_xlate_action, new_vid) == 6 &&
                   offsetof(switch_vlan_xlate_action, cos) == 8 && offsetof(switch_vlan_xlate_action, new_cos) == 9 &&
                   offsetof(switch_vlan_xlate_action, vlan_cmd) == 12,
               "translate action offsets");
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
SWITCH_ASSERT_(offsetof(switch_transparent_elem, tunnel_id) == 14 && offsetof(switch_transparent_elem, ip_type) == 16 &&
                   offsetof(switch_transparent_elem, ip_spoof_en) == 20,
               "transparent element offsets");
SWITCH_ASSERT_(sizeof(switch_fdb_entry_t) == 24, "FDB entry is 24 bytes");
SWITCH_ASSERT_(offsetof(switch_fdb_entry_t, mac) == 2 && offsetof(switch_fdb_entry_t, port_no) == 10 &&
                   offsetof(switch_fdb_entry_t, flowid) == 12 && offsetof(switch_fdb_entry_t, flag) == 14 &&
                   offsetof(switch_fdb_entry_t, tunnel_id) == 16 && offsetof(switch_fdb_entry_t, o_cvlan) == 20 &&
                   offsetof(switch_fdb_entry_t, o_svlan) == 22,
               "FDB entry offsets");
SWITCH_ASSERT_(sizeof(switch_mc_entry_t) == 144, "multicast entry is 144 bytes");
SWITCH_ASSERT_(sizeof(ip_addr_detail) == 32 && offsetof(ip_addr_detail, ipv6_addr) == 12 &&
                   offsetof(ip_addr_detail, ipv6_prefix_len) == 28,
               "IP address record layout");
SWITCH_ASSERT_(sizeof(switch_onu_statis_t) == 280, "ONU statistics are 280 bytes");
SWITCH_ASSERT_(offsetof(acl_rule, clauses) == 4 && offsetof(acl_rule, actions) == 324, "ACL rule layout");
SWITCH_ASSERT_(sizeof(switch_acl_action) == 24 && offsetof(switch_acl_action, param) == 8, "ACL action layout");
#if UINTPTR_MAX == 0xFFFFFFFFu
SWITCH_ASSERT_(offsetof(tx_info, pkt) == 148 && offsetof(tx_info, length) == 152 &&
                   offsetof(tx_info, tunnel_id) == 156 && offsetof(tx_info, down_type) == 160 && sizeof(tx_info) == 164,
               "send request layout on the card");
#endif
#undef SWITCH_ASSERT_
/** @endcond */

#endif /* QMDRV_SWITCH_TYPES_H */
