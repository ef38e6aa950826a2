/*
 * Network-processor driver (NPD) interface as the switch driver library uses
 * it: every call, and every record the library builds or reads, in one place.
 *
 * Conventions: every call returns 0 on success and a non-zero driver code on
 * failure.  Identifiers are the library's own (physical ports, flow ids,
 * virtual-switch VLAN indexes, GEM tunnels, queue ids).  Records are
 * little-endian 32-bit words unless a field says otherwise; offsets in the
 * comments are byte offsets and are asserted below.
 *
 * On the card the real driver resolves these symbols; on a development host
 * the simulated processor in platform/npd does.
 */
#ifndef NPD_API_H
#define NPD_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- records */

/* Initialisation record handed to Npd_Api_Common_InitAll (56 bytes). */
typedef struct npd_init_record {
    uint32_t product_type; /* 0: 10 for this card */
    uint8_t rsv0[21];      /* 4 */
    uint8_t pon_port_num;  /* 25: 16 */
    uint16_t onu_per_pon;  /* 26: 128 */
    uint8_t dev_num;       /* 28: 1 */
    uint8_t rsv1[3];       /* 29 */
    uint32_t uplink_mode;  /* 32: 1 */
    uint32_t rsv2;         /* 36 */
    uint32_t volt_num;     /* 40: 8 */
    uint32_t rsv3[3];      /* 44 */
} npd_init_record_t;

/* SDK print callbacks (report of a failed driver call). */
typedef void (*npd_print1_fn)(const char *file, uint32_t line, uint32_t ret);
typedef void (*npd_print2_fn)(const char *file, uint32_t line, uint32_t ret, uint32_t u2);
typedef void (*npd_print3_fn)(const char *file, uint32_t line, uint32_t ret, uint32_t u2, uint32_t u3);
typedef void (*npd_print4_fn)(const char *file, uint32_t line, uint32_t ret, uint32_t u2, uint32_t u3, uint32_t u4);
typedef void (*npd_print5_fn)(const char *file, uint32_t line, uint32_t ret, uint32_t u2, uint32_t u3, uint32_t u4,
                              uint32_t u5, uint32_t u6, uint32_t u7, uint32_t u8, uint32_t u9);

/* Error-record registration (24 bytes on the card). */
typedef struct npd_err_record {
    npd_print1_fn print1;
    npd_print2_fn print2;
    npd_print3_fn print3;
    npd_print4_fn print4;
    npd_print5_fn print5;
    uintptr_t end; /* 0 */
} npd_err_record_t;

typedef uint32_t (*npd_watchdog_hook_t)(uint32_t value);
typedef uint32_t (*npd_protect_switch_hook_t)(void);
typedef void (*npd_pkt_notify_fn)(uint32_t channel);

/* GEM-port mapping (eight words). */
typedef struct npd_gem_pair {
    uint32_t pon_port; /* PON port */
    uint32_t tunnel;   /* unadjusted tunnel */
} npd_gem_pair_t;

typedef struct npd_gemport_map {
    uint32_t mng_port;      /* 0: management port */
    uint32_t tunnel;        /* 4: adjusted tunnel */
    uint32_t level;         /* 8: 1 when the management port is the PON port, else 2 */
    npd_gem_pair_t pair[2]; /* 12: pair[level - 1] holds the PON port and unadjusted tunnel */
    uint32_t rsv;           /* 28 */
} npd_gemport_map_t;

/* Result of the GEM-port mapping calls (12 bytes). */
typedef struct npd_gemport_result {
    uint32_t rsv;      /* 0 */
    uint32_t phy_port; /* 4: physical port */
    uint32_t gem_port; /* 8: GEM port */
} npd_gemport_result_t;

/* Query of Npd_Api_Port_GetGemportMapping: a flow's port and sub-port. */
typedef struct npd_gemport_query {
    uint32_t port;
    uint32_t sub_port;
} npd_gemport_query_t;

/* Egress encapsulation (three half-words). */
typedef struct npd_egress_encap {
    uint16_t onu;    /* ONU as the PON side knows it (1 -> 129, 128 -> 130) */
    uint16_t tunnel; /* unadjusted tunnel */
    uint16_t rsv;
} npd_egress_encap_t;

/* What a flow's port mapping matches (flow_type of npd_port_mapping_t and
 * npd_flow_record_t).  Types 2, 3 and 5 take double-tagged frames by the
 * inner VLAN (first VLAN) and the outer VLAN (second VLAN, 0 for any outer);
 * the library writes a second VLAN into the mapping for types 2 and 3 only. */
typedef enum npd_flow_type {
    NPD_FLOW_TYPE_VLAN = 0,         /* outer VLAN = first VLAN; with the range flags first..second VLAN;
                                        without a VLAN any frame (the tunnel's default flow) */
    NPD_FLOW_TYPE_ETHERTYPE = 1,    /* Ethernet type after the tags = first VLAN */
    NPD_FLOW_TYPE_DOUBLE_TAG_2 = 2, /* double-tagged frames */
    NPD_FLOW_TYPE_DOUBLE_TAG_3 = 3, /* double-tagged frames */
    NPD_FLOW_TYPE_DOUBLE_TAG = 5    /* double-tagged frames: the library's double-tag services */
} npd_flow_type_t;

/* The untagged flag of a port mapping, a flow record and the flow
 * information (untag). */
typedef enum npd_untag {
    NPD_UNTAG_TAGGED = 0,   /* the mapping matches by its flow type */
    NPD_UNTAG_UNTAGGED = 1, /* untagged frames; also the tunnel's default flow for tagged ones */
    NPD_UNTAG_BOTH = 2      /* any frame: the tunnel's default flow */
} npd_untag_t;

/* Flow port mapping (eight words). */
typedef struct npd_port_mapping {
    uint32_t rsv;       /* 0 */
    uint32_t mng_port;  /* 4 */
    uint32_t tunnel;    /* 8: adjusted tunnel */
    uint32_t flow_type; /* 12: npd_flow_type_t */
    uint16_t vlan1;     /* 16: first VLAN (low half) */
    uint16_t vlan2;     /* 18: second VLAN (high half) */
    uint32_t untag;     /* 20: npd_untag_t */
    uint32_t range_lo;  /* 24 */
    uint32_t range_hi;  /* 28 */
} npd_port_mapping_t;

/* Flow record (27 words). */
typedef struct npd_flow_record {
    uint32_t rsv0;      /* word 0 */
    uint32_t mng_port;  /* word 1 */
    uint32_t tunnel;    /* word 2 */
    uint32_t flow_type; /* word 3: npd_flow_type_t */
    uint16_t vlan1;     /* word 4, low half */
    uint16_t vlan2;     /* word 4, high half */
    uint32_t rsv1[14];  /* words 5-18 */
    uint32_t valid;     /* word 19: 1 */
    uint32_t rsv2;      /* word 20 */
    uint32_t untag;     /* word 21: npd_untag_t */
    uint32_t rsv3[2];   /* words 22-23 */
    uint32_t range_lo;  /* word 24 */
    uint32_t range_hi;  /* word 25 */
    uint32_t rsv4;      /* word 26 */
} npd_flow_record_t;

/* VLAN operation rule of a flow (12 bytes). */
typedef struct npd_vlan_oper {
    uint32_t rm_rule;  /* 0: tags removed */
    uint32_t add_rule; /* 4: tags added */
    uint16_t vlan1;    /* 8: first VLAN (outermost added) */
    uint16_t vlan2;    /* 10: second VLAN */
} npd_vlan_oper_t;

/* Priority policy of a flow (20 bytes). */
typedef struct npd_pri_policy {
    uint8_t pri[3]; /* 0: P0, P1, P2 */
    uint8_t rsv0;
    uint32_t mode; /* 4 */
    uint32_t src1; /* 8: first-tag priority source (4 value, 1 copy) */
    uint32_t src2; /* 12: second-tag priority source */
    uint32_t rsv1; /* 16 */
} npd_pri_policy_t;

/* Flow rate limit (five words). */
typedef struct npd_car {
    uint32_t cir;
    uint32_t pir;
    uint32_t cbs;
    uint32_t ebs;
    uint32_t rsv;
} npd_car_t;

/* Flow key of the security and MAC calls: 0 and the flow id. */
typedef struct npd_flow_key {
    uint32_t rsv;
    uint32_t flowid;
} npd_flow_key_t;

/* Packet-capture rule (five words). */
typedef struct npd_capture {
    uint32_t ptype;     /* packet type */
    uint32_t direction; /* 0 upstream, 1 downstream, 2 both, 3 unspecified */
    uint32_t scope;     /* 0 global, 1 one VS VLAN */
    uint32_t vsvlan;    /* VS VLAN index when scope is 1 */
    uint32_t action;    /* capture action 0-3 */
} npd_capture_t;

/* Multicast group key (48 bytes). */
typedef struct npd_mc_key {
    uint8_t rsv0;     /* 0 */
    uint8_t rsv1;     /* 1 */
    uint16_t vsvlan;  /* 2 */
    uint8_t rsv2[36]; /* 4 */
    uint8_t mac[6];   /* 40 */
    uint8_t rsv3[2];  /* 46 */
} npd_mc_key_t;

/* Member of a multicast group as the driver returns it (8 bytes). */
typedef struct npd_mc_member {
    uint16_t flowid;
    uint16_t rsv0;
    uint32_t rsv1;
} npd_mc_member_t;

/* Shaper: committed rate, committed burst, peak rate, peak burst. */
typedef struct npd_shaper {
    uint32_t cir;
    uint32_t cbs;
    uint32_t pir;
    uint32_t pbs;
} npd_shaper_t;

typedef struct npd_shaper_opt {
    uint8_t opt[2];
} npd_shaper_opt_t;

/* Queue-depth selector of Npd_Api_Qos_SetQueueInitDepth. */
typedef struct npd_queue_depth_key {
    uint32_t queue_type;
    uint32_t port_type;
} npd_queue_depth_key_t;

#define NPD_QUEUE_NUM 8u

/* Depth table: eight single-direction depths, then eight both-direction depths. */
typedef struct npd_queue_depth {
    uint32_t single_depth[NPD_QUEUE_NUM];
    uint32_t both_depth[NPD_QUEUE_NUM];
} npd_queue_depth_t;

/* Send parameters of Npd_Api_Cputr_SendPkt (72 bytes). */
#define NPD_SEND_BY_FLOW 3u
#define NPD_SEND_TO_PORT 5u
#define NPD_SEND_TO_GEM 6u
typedef struct npd_send_param {
    uint32_t mode;      /* 0 */
    uint32_t flowid;    /* 4 (mode 3) */
    uint32_t rsv0;      /* 8 */
    uint32_t phy_port;  /* 12 (modes 5, 6) */
    uint32_t tunnel;    /* 16 (mode 6) */
    uint32_t rsv1;      /* 20 */
    uint32_t bc_tunnel; /* 24: 1 for tunnels 4094 and 4095 (mode 6) */
    uint32_t rsv2[11];  /* 28 */
} npd_send_param_t;

/* Information of a received packet (88 bytes). */
typedef struct npd_pkt_info {
    uint32_t rsv0;     /* 0 */
    uint32_t ptype;    /* 4: packet type */
    uint32_t rsv1[2];  /* 8 */
    uint32_t flowid;   /* 16 */
    uint32_t rsv2;     /* 20 */
    uint32_t src_port; /* 24: physical source port */
    uint32_t gem_port; /* 28 */
    uint32_t rsv3[14]; /* 32 */
} npd_pkt_info_t;

/* Inner aggregation group (56 bytes). */
typedef struct npd_agg_member {
    uint32_t rsv; /* 0 */
    uint32_t phy_port;
} npd_agg_member_t;

typedef struct npd_agg_group {
    uint32_t member_num;        /* 0: 4 */
    uint32_t non_trunk;         /* 4 */
    npd_agg_member_t member[4]; /* 8 */
    uint32_t member_en[4];      /* 40: 1 each */
} npd_agg_group_t;

/* MAC-table page. */
#define NPD_MAC_PAGE_MAX 40u
#define NPD_MAC_TYPE_MC 5u
typedef struct npd_mac_page_hdr {
    uint32_t next;  /* position at which the next page starts */
    uint32_t count; /* entries returned (low 8 bits used) */
    uint32_t last;  /* non-zero on the last page */
} npd_mac_page_hdr_t;

typedef struct npd_mac_entry {
    uint32_t type;    /* 0: entry type, 5 the multicast kind */
    uint32_t vlan;    /* 4: bits 12-15 volt, bits 0-11 VLAN */
    uint8_t mac[6];   /* 8 */
    uint8_t rsv0[6];  /* 14 */
    uint32_t flowid;  /* 20 */
    uint32_t rsv1[5]; /* 24 */
    uint32_t flag;    /* 44 */
} npd_mac_entry_t;

/* Flow information (108 bytes). */
typedef struct npd_flow_info {
    uint32_t rsv0;     /* 0 */
    uint32_t port;     /* 4: port of the flow */
    uint32_t sub_port; /* 8: GEM port or LLID */
    uint32_t rsv1;     /* 12 */
    uint16_t para1;    /* 16: first flow parameter (its VLAN) */
    uint16_t para2;    /* 18 */
    uint32_t rsv2[16]; /* 20 */
    uint32_t untag;    /* 84: npd_untag_t */
    uint32_t rsv3[5];  /* 88 */
} npd_flow_info_t;

/* Static SC-VLAN entry (16 bytes). */
typedef struct npd_scvlan_mac {
    uint32_t rsv0;
    uint32_t phy_port;
    uint32_t rsv1;
    uint32_t flowid;
} npd_scvlan_mac_t;

/* Result of Npd_Api_Mac_GetFlowIDByVlanMac (28 bytes). */
typedef struct npd_mac_lookup {
    uint32_t rsv0;    /* 0 */
    uint32_t port;    /* 4 */
    uint32_t rsv1[4]; /* 8 */
    uint32_t flowid;  /* 24 */
} npd_mac_lookup_t;

/* MAC-move alarm (24 bytes). */
typedef struct npd_pfe_alarm {
    uint16_t rsv0;     /* 0 */
    uint8_t mac[6];    /* 2 */
    uint32_t rsv1[2];  /* 8 */
    uint32_t suppress; /* 16: 1 suppresses the report */
    uint32_t flowid;   /* 20 */
} npd_pfe_alarm_t;

/* Flow counters: eight 64-bit counters, each as two words, high first. */
typedef struct npd_counter64 {
    uint32_t hi;
    uint32_t lo;
} npd_counter64_t;

typedef struct npd_flow_stat {
    npd_counter64_t counter[8];
} npd_flow_stat_t;

/* IPv4 source binding. */
typedef struct npd_ipv4_bind {
    uint32_t addr; /* host byte order */
    uint32_t mask_len;
} npd_ipv4_bind_t;

/* ------------------------------------------------------------------ calls */

/* Common */
uint32_t Npd_Api_Common_InitAll(const npd_init_record_t *record);
uint32_t Npd_GLB_ClearWatchDogHook(npd_watchdog_hook_t hook);

/* Port */
uint32_t Npd_Api_Port_SetPortEnable(uint32_t phy_port, uint32_t enable);
uint32_t Npd_Api_Port_GetPortEnable(uint32_t phy_port, uint32_t *enable);
uint32_t Npd_Api_Port_SetFrameMax(uint32_t phy_port, uint32_t size);
uint32_t Npd_Api_Port_GetLinkStatus(uint32_t phy_port, uint32_t *link);
uint32_t Npd_Api_Port_RegisterProtectSwitchHook(npd_protect_switch_hook_t hook);
uint32_t Npd_Api_Port_AddGemportMapping(const npd_gemport_map_t *map, uint32_t unit, npd_gemport_result_t *result);
uint32_t Npd_Api_Port_DelGemportMapping(const npd_gemport_map_t *map, uint32_t unit, npd_gemport_result_t *result);
uint32_t Npd_Api_Port_GetGemportMapping(uint32_t unit, const npd_gemport_query_t *query, npd_gemport_result_t *result);
uint32_t Npd_Api_Port_AddLinkPort(uint32_t phy_port, uint32_t tunnel);
uint32_t Npd_Api_Port_DelLinkPort(uint32_t phy_port, uint32_t tunnel);
uint32_t Npd_Api_Port_SetSubIdx(uint32_t mng_port, uint32_t tunnel, uint32_t sqid);
uint32_t Npd_Api_Port_SetEgressEncap(uint32_t mng_port, uint32_t tunnel, const npd_egress_encap_t *encap);
uint32_t Npd_Api_Port_SetSwitchMode(uint32_t mode, uint32_t port);
uint32_t Npd_Api_Port_SetInnerAggGroup(const npd_agg_group_t *group);

/* Flow */
uint32_t Npd_Api_Flow_AddFlow(uint32_t flowid, const npd_flow_record_t *record);
uint32_t Npd_Api_Flow_DelFlow(uint32_t flowid);
uint32_t Npd_Api_Flow_AddPortMapping(uint32_t flowid, uint32_t unit, const npd_port_mapping_t *mapping);
uint32_t Npd_Api_Flow_DelPortMapping(uint32_t flowid, uint32_t unit, const npd_port_mapping_t *mapping);
uint32_t Npd_Api_Flow_SetFlowMaxMacNum(uint32_t flowid, uint32_t num);
uint32_t Npd_Api_Flow_SetUpVlanOperRule(uint32_t flowid, const npd_vlan_oper_t *rule);
uint32_t Npd_Api_Flow_SetDnVlanOperRule(uint32_t flowid, const npd_vlan_oper_t *rule);
uint32_t Npd_Api_Flow_GetUpVlanOperRule(uint32_t flowid, npd_vlan_oper_t *rule);
uint32_t Npd_Api_Flow_GetDnVlanOperRule(uint32_t flowid, npd_vlan_oper_t *rule);
uint32_t Npd_Api_Flow_SetFlowPriPolicy(uint32_t flowid, uint32_t direction, const npd_pri_policy_t *policy);
uint32_t Npd_Api_Flow_GetFlowPriPolicy(uint32_t flowid, uint32_t direction, npd_pri_policy_t *policy);
/* tag: 1 the inner (C) tag, 0 the outer (S) tag; mode 0 0x8100, 1 0x9100, 2 0x9200, 3 0x88A8 */
uint32_t Npd_Api_Flow_SetUpFlowTpidMode(uint32_t flowid, uint32_t tag, uint32_t mode);
uint32_t Npd_Api_Flow_SetSubIdx(uint32_t flowid, uint32_t sub_idx);
uint32_t Npd_Api_Flow_SetSqID(uint32_t sub_idx, uint32_t sqid);
uint32_t Npd_Api_Flow_AddFlowToVlan(uint32_t unit, uint32_t vsvlan, uint32_t flowid);
uint32_t Npd_Api_Flow_AddFlowToVlanBcList(uint32_t vsvlan, uint32_t flowid, uint32_t unit);
uint32_t Npd_Api_Flow_DelFlowFromVlan(uint32_t vsvlan, uint32_t flowid, uint32_t unit);
uint32_t Npd_Api_Flow_GetFlowInfo(uint32_t flowid, npd_flow_info_t *info);
uint32_t Npd_Api_Flow_McFlowInit(uint32_t flowid, uint32_t phy_port, uint32_t gem_port, uint32_t sub_idx);
uint32_t Npd_Api_Flow_SetMcGemPort(uint32_t flowid, uint32_t gem_port);
uint32_t Npd_Api_Flow_SetUpFlowFwdMode(uint32_t flowid, uint32_t mode);

/* Vlan */
uint32_t Npd_Api_Vlan_AddVsVlan(uint32_t vsvlan);
uint32_t Npd_Api_Vlan_DelVsVlan(uint32_t vsvlan);
uint32_t Npd_Api_Vlan_SetVlanUpMacMode(uint32_t vsvlan, uint32_t mode);
uint32_t Npd_Api_Vlan_SetVlanDnMacMode(uint32_t vsvlan, uint32_t mode);
uint32_t Npd_Api_Vlan_SetGlobalStackingVlanInnerTPID(uint32_t unit, uint32_t tpid);
uint32_t Npd_Api_Vlan_SetGlobalStackingVlanOuterTPID(uint32_t unit, uint32_t tpid);
uint32_t Npd_Api_Vlan_SetL2SmacFilterEnable(uint32_t vsvlan, uint32_t enable);
uint32_t Npd_Api_Vlan_SetUnKnownTrafficPolicy(uint32_t vsvlan, uint32_t kind, uint32_t policy);

/* Mac */
uint32_t Npd_Api_Mac_SetAgeTime(uint32_t enable, uint32_t seconds);
uint32_t Npd_Api_Mac_GetAgeTime(uint32_t *mode, int32_t *seconds);
uint32_t Npd_Api_Mac_SetAgeMode(uint32_t mode);
uint32_t Npd_Api_Mac_DelDynamicMacByVlan(uint32_t vsvlan);
uint32_t Npd_Api_Mac_DelDynamicMacByFlowID(const npd_flow_key_t *key);
uint32_t Npd_Api_Mac_GetUcMacTable(uint32_t start, uint8_t length, npd_mac_page_hdr_t *header,
                                   npd_mac_entry_t *entries);
uint32_t Npd_Api_Mac_DelMacByVlanMac(uint32_t vlan, const uint8_t *mac, uint32_t unit);
uint32_t Npd_Api_Mac_AddMacBySCVlan(uint32_t vsvlan, uint32_t cvlan, const npd_scvlan_mac_t *entry);
uint32_t Npd_Api_Mac_DelMacBySCVlan(uint32_t vsvlan, uint32_t cvlan);
uint32_t Npd_Api_Mac_GetFlowIDByVlanMac(uint32_t vsvlan, const uint8_t *mac, npd_mac_lookup_t *result, uint32_t *out);

/* Mc */
uint32_t Npd_Api_Mc_AddMcGroup(const npd_mc_key_t *key);
uint32_t Npd_Api_Mc_DelMcGroup(const npd_mc_key_t *key);
uint32_t Npd_Api_Mc_AddFlowToMcGroup(const npd_mc_key_t *key, uint32_t flowid, uint32_t bundle);
uint32_t Npd_Api_Mc_DelFlowFromMcGroup(const npd_mc_key_t *key, uint32_t flowid, uint32_t bundle);
uint32_t Npd_Api_Mc_CheckGrpMacEn(const npd_mc_key_t *key, uint32_t *present);
uint32_t Npd_Api_Mc_GetMemberFromMcGroup(const npd_mc_key_t *key, uint32_t max, uint32_t *count,
                                         npd_mc_member_t *members);

/* Qos */
uint32_t Npd_Api_Qos_SetCpuShaper(uint32_t queue, const npd_shaper_t *shaper);
uint32_t Npd_Api_Qos_SetQueueInitDepth(const npd_queue_depth_key_t *key, const npd_queue_depth_t *depth);
uint32_t Npd_Api_Qos_SetSubscriberMap(uint32_t sqid, uint32_t gqid);
uint32_t Npd_Api_Qos_SetSubscriberShaper(uint32_t sqid, const npd_shaper_t *shaper, const npd_shaper_opt_t *opt);
uint32_t Npd_Api_Qos_SetOnuShaper(uint32_t gqid, const npd_shaper_t *shaper, const npd_shaper_opt_t *opt);
uint32_t Npd_Api_Qos_SetOnuMap(uint32_t gqid, uint32_t phy_port);
uint32_t Npd_Api_Qos_GetMcQueueSQID(uint32_t phy_port, uint32_t *sqid);
uint32_t Npd_Api_Qos_SetQueueWeight(const uint8_t weight[NPD_QUEUE_NUM]);
uint32_t Npd_Api_Qos_GetQueueWeight(uint32_t weight[NPD_QUEUE_NUM]);
uint32_t Npd_Api_Qos_SetPortShaper(uint32_t phy_port, const npd_shaper_t *shaper);
uint32_t Npd_Api_Qos_ClearPortShaper(uint32_t phy_port);
uint32_t Npd_Api_Qos_GetPortShaper(uint32_t phy_port, npd_shaper_t *shaper);
uint32_t Npd_Api_Qos_SetSQQueueShaper(uint32_t sqid, uint32_t cos, const npd_shaper_t *shaper);
uint32_t Npd_Api_Qos_ClearSQQueueShaper(uint32_t sqid, uint32_t cos);
uint32_t Npd_Api_Qos_SetQueueMap(uint32_t kind, const uint8_t map[NPD_QUEUE_NUM]);
uint32_t Npd_Api_Qos_GetQueueMap(uint32_t kind, uint8_t map[NPD_QUEUE_NUM]);

/* Car */
uint32_t Npd_Api_Car_SetFlowCarEnable(uint32_t flowid, uint32_t direction, uint32_t enable);
uint32_t Npd_Api_Car_SetFlowCar(uint32_t flowid, uint32_t direction, const npd_car_t *car);
uint32_t Npd_Api_Car_SetToCpuPtypeCarEnable(uint32_t ptype, uint32_t enable);
uint32_t Npd_Api_Car_SetToCpuPtypeCar(uint32_t ptype, uint32_t rate);
uint32_t Npd_Api_Car_SetUnKnownPktCarEnable(uint32_t pkt_class, uint32_t enable);
uint32_t Npd_Api_Car_SetUnKnownPktCar(uint32_t pkt_class, uint32_t rate);
uint32_t Npd_Api_Car_GetUnKnownPktCarEnable(uint32_t pkt_class, uint32_t *enable);
uint32_t Npd_Api_Car_GetUnKnownPktCar(uint32_t pkt_class, uint32_t *rate);

/* Cputr */
uint32_t Npd_Api_Cputr_SetToCpuChannelID(uint32_t ptype, uint32_t unit, uint32_t channel);
uint32_t Npd_Api_Cputr_PacketNotifyReg(uint32_t channel, npd_pkt_notify_fn notify);
uint32_t Npd_Api_Cputr_ReceivePkt(uint32_t channel, uint8_t *buffer, npd_pkt_info_t *info, uint32_t *length);
uint32_t Npd_Api_Cputr_RxIntrResume(uint32_t channel);
uint32_t Npd_Api_Cputr_SendPkt(uint32_t unit, const npd_send_param_t *param, const uint8_t *frame, uint32_t *length);

/* Pa */
uint32_t Npd_Api_Pa_SetCapture(const npd_capture_t *capture);
uint32_t Npd_Api_Pa_SetRingCheckType(uint32_t ether_type);

/* Security */
uint32_t Npd_Api_Security_SetIPBindSwitch(npd_flow_key_t key, uint32_t ip_type, uint32_t enable);
uint32_t Npd_Api_Security_GetIPBindSwitch(npd_flow_key_t key, uint32_t ip_type, uint32_t *enable);
uint32_t Npd_Api_Security_AddIPv4Bind(npd_flow_key_t key, const npd_ipv4_bind_t *bind);
uint32_t Npd_Api_Security_DelIPv4Bind(npd_flow_key_t key, const npd_ipv4_bind_t *bind);
uint32_t Npd_Api_Security_ClearIPBind(npd_flow_key_t key);
uint32_t Npd_Api_Security_SetMacSpfSwitch(uint32_t enable);
uint32_t Npd_Api_Security_GetMacSpfSwitch(uint32_t *enable);
uint32_t Npd_Api_Security_GetPfeAlarm(npd_pfe_alarm_t *alarm);

/* Stat */
uint32_t Npd_Api_Stat_GetFlowStat(uint32_t flowid, npd_flow_stat_t *stat);
uint32_t Npd_Api_Stat_ClearFlowStat(uint32_t flowid);

/* Global */
uint32_t Npd_Api_Global_SetDefaultTpId(uint32_t a, uint32_t b, uint32_t tpid);
uint32_t Npd_Api_Global_SetLocalMac(const uint8_t mac[6]);
uint32_t Npd_Api_Global_SetVsMaxMacNum(uint32_t volt, uint32_t limit);

/* Equip */
uint32_t Npd_Api_Equip_GetTemperature(int32_t *celsius);

#ifdef __cplusplus
}
#endif

/* ------------------------------------------------------------- layout */
#ifdef __cplusplus
#define NPD_ASSERT_(c, m) static_assert(c, m)
#else
#define NPD_ASSERT_(c, m) _Static_assert(c, m)
#endif
NPD_ASSERT_(sizeof(npd_init_record_t) == 56, "init record is 56 bytes");
NPD_ASSERT_(offsetof(npd_init_record_t, pon_port_num) == 25, "init record offset 25");
NPD_ASSERT_(offsetof(npd_init_record_t, onu_per_pon) == 26, "init record offset 26");
NPD_ASSERT_(offsetof(npd_init_record_t, dev_num) == 28, "init record offset 28");
NPD_ASSERT_(offsetof(npd_init_record_t, uplink_mode) == 32, "init record offset 32");
NPD_ASSERT_(offsetof(npd_init_record_t, volt_num) == 40, "init record offset 40");
NPD_ASSERT_(sizeof(npd_err_record_t) == 6 * sizeof(void *), "error record is six words");
NPD_ASSERT_(sizeof(npd_gemport_map_t) == 32, "GEM mapping is eight words");
NPD_ASSERT_(offsetof(npd_gemport_map_t, pair) == 12, "GEM pair at word 3");
NPD_ASSERT_(sizeof(npd_gemport_result_t) == 12, "GEM result is 12 bytes");
NPD_ASSERT_(sizeof(npd_egress_encap_t) == 6, "egress encap is three half-words");
NPD_ASSERT_(sizeof(npd_port_mapping_t) == 32, "port mapping is eight words");
NPD_ASSERT_(offsetof(npd_port_mapping_t, vlan1) == 16, "port mapping word 4");
NPD_ASSERT_(offsetof(npd_port_mapping_t, range_hi) == 28, "port mapping word 7");
NPD_ASSERT_(sizeof(npd_flow_record_t) == 27 * 4, "flow record is 27 words");
NPD_ASSERT_(offsetof(npd_flow_record_t, valid) == 19 * 4, "flow record word 19");
NPD_ASSERT_(offsetof(npd_flow_record_t, untag) == 21 * 4, "flow record word 21");
NPD_ASSERT_(offsetof(npd_flow_record_t, range_lo) == 24 * 4, "flow record word 24");
NPD_ASSERT_(sizeof(npd_vlan_oper_t) == 12, "VLAN operation rule is 12 bytes");
NPD_ASSERT_(sizeof(npd_pri_policy_t) == 20, "priority policy is 20 bytes");
NPD_ASSERT_(offsetof(npd_pri_policy_t, mode) == 4 && offsetof(npd_pri_policy_t, src1) == 8 &&
                offsetof(npd_pri_policy_t, src2) == 12,
            "priority policy words");
NPD_ASSERT_(sizeof(npd_car_t) == 20, "CAR is five words");
NPD_ASSERT_(sizeof(npd_flow_key_t) == 8, "flow key is two words");
NPD_ASSERT_(sizeof(npd_capture_t) == 20, "capture record is five words");
NPD_ASSERT_(sizeof(npd_mc_key_t) == 48 && offsetof(npd_mc_key_t, vsvlan) == 2 && offsetof(npd_mc_key_t, mac) == 40,
            "group key layout");
NPD_ASSERT_(sizeof(npd_mc_member_t) == 8, "group member is 8 bytes");
NPD_ASSERT_(sizeof(npd_shaper_t) == 16, "shaper is four words");
NPD_ASSERT_(sizeof(npd_shaper_opt_t) == 2, "shaper options are two bytes");
NPD_ASSERT_(sizeof(npd_queue_depth_t) == 64, "depth table is sixteen words");
NPD_ASSERT_(sizeof(npd_send_param_t) == 72 && offsetof(npd_send_param_t, phy_port) == 12 &&
                offsetof(npd_send_param_t, tunnel) == 16 && offsetof(npd_send_param_t, bc_tunnel) == 24,
            "send parameters layout");
NPD_ASSERT_(sizeof(npd_pkt_info_t) == 88 && offsetof(npd_pkt_info_t, ptype) == 4 &&
                offsetof(npd_pkt_info_t, flowid) == 16 && offsetof(npd_pkt_info_t, src_port) == 24 &&
                offsetof(npd_pkt_info_t, gem_port) == 28,
            "packet information layout");
NPD_ASSERT_(sizeof(npd_agg_group_t) == 56 && offsetof(npd_agg_group_t, member_en) == 40, "aggregation record layout");
NPD_ASSERT_(sizeof(npd_mac_page_hdr_t) == 12, "page header is three words");
NPD_ASSERT_(sizeof(npd_mac_entry_t) == 48 && offsetof(npd_mac_entry_t, mac) == 8 &&
                offsetof(npd_mac_entry_t, flowid) == 20 && offsetof(npd_mac_entry_t, flag) == 44,
            "MAC entry layout");
NPD_ASSERT_(sizeof(npd_flow_info_t) == 108 && offsetof(npd_flow_info_t, sub_port) == 8 &&
                offsetof(npd_flow_info_t, para1) == 16 && offsetof(npd_flow_info_t, untag) == 84,
            "flow information layout");
NPD_ASSERT_(sizeof(npd_scvlan_mac_t) == 16, "SC-VLAN entry is 16 bytes");
NPD_ASSERT_(sizeof(npd_mac_lookup_t) == 28 && offsetof(npd_mac_lookup_t, flowid) == 24, "lookup result layout");
NPD_ASSERT_(sizeof(npd_pfe_alarm_t) == 24 && offsetof(npd_pfe_alarm_t, mac) == 2 &&
                offsetof(npd_pfe_alarm_t, suppress) == 16 && offsetof(npd_pfe_alarm_t, flowid) == 20,
            "alarm layout");
NPD_ASSERT_(sizeof(npd_flow_stat_t) == 64, "flow counters are 64 bytes");
#undef NPD_ASSERT_

#endif /* NPD_API_H */
