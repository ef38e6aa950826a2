/*
 * Service provisioning, shared pieces (internal): the flow-identifier pool,
 * the flow-in-FID records, the virtual-switch VLANs, the flow primitives
 * every service builder assembles its flows from, the service tables the
 * service initialisation clears, and the provisioning locks.
 *
 * Lock order: switch_common.h.  The flow-id pool, the flow-in-FID records
 * and the flow primitives take no lock: their callers hold
 * g_switch_vlan_op_lock (the pool's entries are also read, atomically and
 * without the lock, by the receive tasks).
 */
#ifndef VRO_SERVICES_H
#define VRO_SERVICES_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "bep_os.h"
#include "npd_api.h"
#include "qmdrv_switch_types.h"
#include "vro_vlaninfo.h"

#ifdef __cplusplus
#include <atomic>
#include <optional>
#include <span>

#include "switch_common.h"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------ locks */
extern bep_sem_t g_switch_vlan_op_lock;                           /* all service provisioning */
extern bep_sem_t g_switch_vs_vlan_op_lock;                        /* VS VLAN reference counts */
extern bep_sem_t g_switch_vlan_global_l2_smac_filter_enable_lock; /* global source-MAC filter switch */

/* ------------------------------------------------------ flow identifiers */
#define SWITCH_FLOWID_NUM 16384u           /* flow ids known to the processor */
#define SWITCH_FLOWID_POOL_NUM 16368u      /* ids 0-16367: free and look-ups */
#define SWITCH_FLOWID_SERVICE_NUM 16352u   /* ids 0-16351: handed out to services */
#define SWITCH_FLOWID_MC_FLOOD_BASE 16352u /* 16352-16383: multicast flooding and flows */

/*
 * One pool entry (4 bytes).  Bit 0 of word: used.  Bits 1-15 of word hold the
 * entry's flow id XORed with its position, so a zero entry stands for
 * "unused, flow id = position" and the pool needs no start-up writes.  Read
 * and write the pool through the functions below only.
 */
typedef struct switch_flowid_entry {
    uint16_t word;
    uint8_t veip_index; /* ONU interface 1-16 the flow serves, 0 none */
    uint8_t flags;      /* SWITCH_FLOWID_INCOMPLETE */
} switch_flowid_entry;

/* The flow of an allocated id whose creation or removal the processor did
 * not complete: some of its pieces may be missing, so removing it again
 * takes "not found" answers as done.  Cleared when the id is freed. */
#define SWITCH_FLOWID_INCOMPLETE 0x1u

extern switch_flowid_entry s_flowid_resource[SWITCH_FLOWID_NUM];

int32_t qmdrv_vro_init_flowid(void);
/* 0 with *flowid written; -6 (pool exhausted) or -4 (null) with *flowid untouched. */
int32_t switch_vro_alloc_flowid(uint16_t *flowid);
/* 0; an id that is not allocated changes nothing.  Clears the veip byte. */
int32_t switch_vro_free_flowid(uint16_t flowid);
/* 1 when the id is allocated, 0 otherwise. */
int32_t switch_vro_flowid_is_used(uint32_t flowid);
/* Marks (or unmarks) the flow of an allocated id as incomplete; 1 when it is. */
void switch_vro_set_flowid_incomplete(uint32_t flowid, uint32_t incomplete);
int32_t switch_vro_flowid_incomplete(uint32_t flowid);
/* veip byte of a pool id (0-16367): 0, or -4 for an id outside the pool / null out. */
int32_t switch_vro_set_flowid_veip_index(uint32_t flowid, uint8_t veip_index);
int32_t switch_vro_get_flowid_veip_index(uint32_t flowid, uint8_t *veip_index);

/* ----------------------------------------------------- flow-in-FID records */
#define SWITCH_FID_RECORD_NUM 4096u
#define SWITCH_FID_FLOW_MAX 1000u

typedef struct switch_fid_flow_info {
    uint8_t used;                         /* 0: 1 while the record holds a flow */
    uint8_t rsv;                          /* 1 */
    uint16_t vs_vlanid;                   /* 2: VS VLAN index */
    uint16_t vs_vlan_count;               /* 4: valid entries of flowid, 0-1000 */
    uint16_t flowid[SWITCH_FID_FLOW_MAX]; /* 6: in the order recorded */
} switch_fid_flow_info;

extern switch_fid_flow_info g_switch_fid_flow_info[SWITCH_FID_RECORD_NUM];

/* Both always return 0 (see the log for a full record or table). */
int32_t switch_vro_record_flow_in_fid(uint16_t vs_vlanid, uint16_t flowid);
int32_t switch_vro_delete_flow_in_fid(uint16_t vs_vlanid, uint16_t flowid);
/* The used record of a VS VLAN, or null.  Caller holds g_switch_vlan_op_lock. */
const switch_fid_flow_info *switch_vro_find_flow_in_fid(uint16_t vs_vlanid);
/* Clears every record (and the look-up index over them).  Use this, not a
 * plain clear of g_switch_fid_flow_info. */
void switch_vro_clear_flow_in_fid(void);

/* One-time initialisation of the provisioning tables and locks; 0 or -1. */
int32_t switch_vro_vlan_service_init(void);

/* --------------------------------------------------------- VS VLANs */
#define SWITCH_VSVLAN_NUM 32768u
#define SWITCH_VSVLAN_KEEP_VLAN 4089u /* never removed once created */
#define SWITCH_ACL_ACTION_MODE_NUM 70u
#define SWITCH_ACL_MODE_IEEE_UP 18u
#define SWITCH_ACL_MODE_IEEE_DN 19u
#define SWITCH_CAPTURE_IEEE_RSV 9u
#define SWITCH_CAPTURE_ARP 56u

/* VS VLAN index: volt in bits 12-14, the VLAN's low 12 bits in bits 0-11. */
static inline uint16_t switch_vsvlan_index(uint32_t volt, uint32_t vlan) {
    return (uint16_t)(((volt & 0x7u) << 12) | (vlan & 0xFFFu));
}

/* VS VLAN a flow forwards into (6 bytes). */
typedef struct switch_vs_vlan_flow {
    uint8_t used;       /* 0 */
    uint8_t volt;       /* 1 */
    uint8_t incomplete; /* 2: 1 when the flow is in the VS VLAN but not in its broadcast list; cleared on release */
    uint8_t rsv1;       /* 3 */
    uint16_t vlan_id;   /* 4 */
} switch_vs_vlan_flow;

/* Capture actions chosen per VS VLAN by the field-processor rule store. */
typedef struct switch_vs_vlan_action_flag {
    uint8_t ieee_up; /* capture type 9 upstream */
    uint8_t ieee_dn; /* capture type 9 downstream */
    uint8_t arp_up;  /* capture type 56 upstream */
    uint8_t arp_dn;  /* capture type 56 downstream */
} switch_vs_vlan_action_flag;

extern int32_t g_switch_vs_vlan[SWITCH_VSVLAN_NUM];
extern switch_vs_vlan_flow g_switch_vs_vlan_flow[SWITCH_FLOWID_NUM];
extern switch_vs_vlan_action_flag g_acl_vs_vlan_action_flag[SWITCH_VSVLAN_NUM];
extern uint8_t g_acl_action_mode[SWITCH_ACL_ACTION_MODE_NUM];
extern uint32_t g_switch_vlan_global_l2_smac_filter_enable;

int32_t switch_vro40735_vlan_convert_volt_and_vlan_to_vsvlan(uint32_t volt, uint32_t vlan, uint16_t *vsvlan);
/* Takes one reference: 0, or -1/-4 with no reference taken. */
int32_t switch_vro_add_vsvlan(uint32_t volt, uint32_t vlan);
/* Gives one reference back, also when it fails (-1: the processor kept the
 * VS VLAN, which stays left in the processor until its next reference). */
int32_t switch_vro_del_vsvlan(uint32_t volt, uint32_t vlan);
/* Deletes once more the VS VLANs left in the processor after the processor
 * refused their removal: 0, or -1 when it still refuses one.  The deletes of
 * the services call it, so that a delete retried after such a refusal
 * finishes it. */
int32_t switch_vro_release_left_vsvlans(void);
/* 1 when the VS VLAN is in the processor with no reference holding it. */
int32_t switch_vro_vsvlan_left_in_processor(uint32_t vsvlan);
int32_t switch_vro_get_vsvlan(uint32_t volt, uint32_t vlan, uint32_t *count);
int32_t qmdrv_switch_vro40735_get_vsvlan_used_info(uint32_t volt, uint32_t vlan, uint8_t *used);
int32_t switch_vro40735_init_vs_acl_vlan_action_flag(void);
/* switch_vro40735_vlan_get/set_l2_smac_filter_enable: qmdrv_switch_impl.h (mode 1: global). */
#define SWITCH_SMAC_FILTER_MODE_GLOBAL 1u

/* ------------------------------------------------------ flow primitives */

/* Flow request (60 bytes); zero except the fields a builder sets. */
typedef struct vlan_flow_info {
    uint16_t ulOnuID;    /* 0: internal ONU number 1-128 */
    uint16_t flowid;     /* 2 */
    uint32_t rsv0;       /* 4 */
    uint32_t enFlowType; /* 8: npd_flow_type_t; the double-tag types 2 and 3 carry a second VLAN */
    uint32_t rsv1;       /* 12 */
    uint16_t flow_para1; /* 16: C-VLAN, or the bottom of a range */
    uint16_t rsv2[2];    /* 18 */
    uint16_t flow_para2; /* 22: S-VLAN, or the top of a range */
    uint8_t rsv3[20];    /* 24 */
    uint32_t enUnTagFlg; /* 44: npd_untag_t, NPD_UNTAG_UNTAGGED for untagged traffic */
    uint32_t range_flag; /* 48: 1 the range flow_para1..flow_para2 */
    uint32_t rsv4;       /* 52 */
    uint32_t enPtag;     /* 56: traced only */
} vlan_flow_info;

/* VLAN operation request (20 bytes). */
typedef struct vlan_oper_rule {
    uint16_t ulFlowID;     /* 0 */
    uint16_t rsv;          /* 2 */
    uint32_t enTagRmRule;  /* 4: tags removed upstream, 0-2 */
    uint32_t enTagAddRule; /* 8: tags added upstream, 0-2 */
    uint16_t in_cvid;      /* 12 */
    uint16_t in_svid;      /* 14: not used */
    uint16_t out_cvid;     /* 16 */
    uint16_t out_svid;     /* 18 */
} vlan_oper_rule;

#define SWITCH_FLOW_MAX_MAC_NUM 32000u
#define SWITCH_FLOW_DIR_UP 0u
#define SWITCH_FLOW_DIR_DN 1u

/* Tunnel as the processor is given it: with a management port other than the
 * PON port, 4094 becomes 4093 and 4095 becomes 0. */
uint32_t switch_vro_adjust_tunnel(uint32_t mng_port, uint32_t phy_port, uint32_t tunnel);
/* ONU number as the PON side knows it: 1 -> 129, 128 -> 130, others unchanged. */
uint16_t switch_vro_encap_onu(uint32_t onu);

int32_t switch_vro_add_flow_port(uint32_t phy_port, uint32_t onu, uint32_t tunnel, uint32_t set_subidx);
/* The link port, then the GEM mapping; one the processor does not have counts
 * as removed.  -1 at the first refused: a kept link port keeps its mapping. */
int32_t switch_vro_del_flow_port(uint32_t phy_port, uint32_t tunnel);
/* 0 or the failing step's result; the id stays allocated on failure (see
 * switch_vro_undo_flow_creation). */
int32_t switch_add_vlan_flow(uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *info);
/* The same for a flow that may be there already (one an earlier request made,
 * or a multicast flow the start-up made): the processor answering the flow's
 * creation with "already exists" gives 0, the flow being made. */
int32_t switch_add_vlan_flow_or_keep(uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *info);
/* Runs every step; -1 when one was refused. */
int32_t switch_del_vlan_flow(uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *info);
/* The same for a flow that may be gone already: a piece the processor does
 * not have counts as removed. */
int32_t switch_del_vlan_flow_if_there(uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *info);
/*
 * After a failed switch_add_vlan_flow: takes down what the creation made (and
 * the tunnel mapping with unmap_tunnel, for a tunnel nothing else uses) and
 * frees the id: 0.  When the processor refuses part of that, -1: the id stays
 * allocated and marked incomplete, and the caller must record the flow so
 * that its removal finishes the work.
 */
int32_t switch_vro_undo_flow_creation(uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *info,
                                      uint32_t unmap_tunnel);
/*
 * Takes a recorded flow down: out of its VS VLAN, deleted with its port
 * mapping, its id freed.  0, or -1 when a step was refused.  The id is freed
 * only when the flow is gone; while it is still allocated the flow (still
 * attached, or marked incomplete) stays the caller's to record.
 */
int32_t switch_vro_remove_flow(uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *info);
int32_t switch_update_vlan_oper_rule(const vlan_oper_rule *rule);
int32_t switch_set_flow_car(uint32_t flowid, uint32_t direction, const switch_rate_profile *rate);
int32_t switch_disable_flow_car(uint32_t flowid);
int32_t switch_set_flow_pri_policy(uint32_t flowid, uint32_t direction, vlan_info svlan, vlan_info cvlan);
int32_t switch_vro_set_vlan_pri_and_tpid(uint32_t flowid, vlan_info in_svlan, vlan_info in_cvlan, vlan_info out_svlan,
                                         vlan_info out_cvlan);
int32_t switch_vro_set_hqos(uint32_t pon_port, uint32_t onu, uint32_t flowid);
int32_t switch_vro_set_flow_fwd_attribute(uint32_t volt, uint32_t vid, uint32_t flowid);
/* -1 with the flow still attached when the processor refuses to flush its
 * addresses or to take it out of the VS VLAN. */
int32_t switch_vro_del_flow_fwd_attribute(uint32_t volt, uint32_t vid, uint32_t flowid);

/* ------------------------------------------------------- service tables
 * The numbers of tags of a service or a flow, on the ONU side and on the
 * uplink side, go by one name in the code: in_num and out_num.  The records
 * keep the names their layouts are known by: in_vlan_num and out_vlan_num
 * in a transparent entry and an ONU service entry, inVlanNum and outVlanNum
 * in a port service entry, in_num and out_num in a TLS slot, a PON QinQ
 * record and a derived service (switch_qinq_service_of reads any of them
 * as in_num and out_num). */
#define SWITCH_TLS_SLOT_NUM 48u
#define SWITCH_COMMUNICATE_NUM 128u
#define SWITCH_PON_LOGIC_PORT_NUM 16u

/* Bits of vlan_transparent.cmd. */
#define SWITCH_TRANSPARENT_CMD_ONU_SERVICE 0x1u /* an ONU VLAN or TLS QinQ service applies */
#define SWITCH_TRANSPARENT_CMD_ONU_RANGE 0x2u   /* ONU VLAN-range QinQ flows exist */
#define SWITCH_TRANSPARENT_CMD_PON_TLS 0x4u     /* PON TLS QinQ flows exist */
#define SWITCH_TRANSPARENT_CMD_PON_RANGE 0x8u   /* PON VLAN-range QinQ flows exist */

/* What a delete by ONU has still to give back of a transparent entry, for
 * its retry: the port's TLS services and range services on an untagged
 * tunnel, the entry's own flow. */
#define SWITCH_GIVE_BACK_TLS 0x1u
#define SWITCH_GIVE_BACK_RANGE 0x2u
#define SWITCH_GIVE_BACK_FLOW 0x4u

/* TLS extension flow of a transparent entry (20 bytes). */
typedef struct switch_tls_slot {
    uint8_t used;                   /* 0 */
    uint8_t in_num;                 /* 1 */
    uint8_t out_num;                /* 2 */
    uint8_t rsv;                    /* 3 */
    uint16_t tunnel_id;             /* 4 */
    uint16_t flowid;                /* 6 */
    uint16_t in_svid;               /* 8 */
    uint16_t in_cvid;               /* 10 */
    uint16_t out_svid;              /* 12 */
    uint16_t out_cvid;              /* 14 */
    switch_flow_field_t flow_field; /* 16: PON TLS builder only */
} switch_tls_slot;

/* ONU transparent entry (1042 bytes). */
typedef struct vlan_transparent {
    uint8_t used;                                                /* 0 */
    uint8_t tls_used;                                            /* 1 */
    uint8_t volt;                                                /* 2 */
    uint8_t cmd;                                                 /* 3: SWITCH_TRANSPARENT_CMD_* */
    uint8_t in_vlan_num;                                         /* 4 */
    uint8_t out_vlan_num;                                        /* 5 */
    uint16_t tunnel_id;                                          /* 6 */
    uint16_t flowid;                                             /* 8 */
    uint8_t veip_index;                                          /* 10 */
    uint8_t give_back;                                           /* 11: SWITCH_GIVE_BACK_*, what a delete by ONU left */
    switch_flow_field_t flow_field;                              /* 12 */
    switch_vlanrange_slot range_slot[SWITCH_VLANRANGE_SLOT_NUM]; /* 16 */
    switch_tls_slot tls_slot[SWITCH_TLS_SLOT_NUM];               /* 58 */
    vlan_info in_cvlan;                                          /* 1018 */
    vlan_info in_svlan;                                          /* 1024 */
    vlan_info out_cvlan;                                         /* 1030 */
    vlan_info out_svlan;                                         /* 1036 */
} vlan_transparent;

/* Transparent table of one ONU: 8-byte header and 144 entries. */
typedef struct switch_onu_transparent_table {
    uint8_t used;      /* 0: non-zero when the ONU's table is in use */
    uint8_t no_create; /* 1: 1 makes transparent requests be ignored */
    uint8_t entry_end; /* 2: entries from here on are unused (kept by the transparent service) */
    uint8_t rsv[5];    /* 3 */
    vlan_transparent entry[SWITCH_TUNNEL_NUM]; /* 8 */
} switch_onu_transparent_table;

/* One service of an ONU service record (34 bytes). */
typedef struct switch_onu_service_entry {
    uint8_t used;             /* 0 */
    uint8_t volt;             /* 1 */
    uint16_t tunnel_id;       /* 2 */
    uint8_t rsv0 : 3;         /* 4: flags, bits 0-2 */
    uint8_t vlanrange : 1;    /*    bit 3 */
    uint8_t in_vlan_num : 2;  /*    bits 4-5 */
    uint8_t out_vlan_num : 2; /*    bits 6-7 */
    uint8_t rsv1;             /* 5 */
    uint16_t vlanid_min;      /* 6 */
    uint16_t vlanid_max;      /* 8 */
    vlan_info in_cvlan;       /* 10 */
    vlan_info in_svlan;       /* 16 */
    vlan_info out_cvlan;      /* 22 */
    vlan_info out_svlan;      /* 28 */
} switch_onu_service_entry;

/* ONU service record (4944 bytes). */
typedef struct switch_onu_vlan_resource {
    uint8_t valid;               /* 0 */
    uint8_t rsv0;                /* 1 */
    uint16_t pon_port;           /* 2 */
    uint16_t onu;                /* 4: internal ONU number */
    uint16_t give_back;          /* 6: 1 while a delete by ONU that did not complete is to be retried */
    switch_rate_profile up_rate; /* 8 */
    switch_rate_profile dn_rate; /* 28 */
    switch_onu_service_entry service[SWITCH_TUNNEL_NUM]; /* 48 */
} switch_onu_vlan_resource;

/* One service of a PON port (30 bytes). */
typedef struct switch_port_service_entry {
    uint8_t rsv0 : 1;       /* 0: flags, bit 0 */
    uint8_t used : 1;       /*    bit 1 */
    uint8_t rsv1 : 1;       /*    bit 2 */
    uint8_t vlanrange : 1;  /*    bit 3 */
    uint8_t inVlanNum : 2;  /*    bits 4-5 */
    uint8_t outVlanNum : 2; /*    bits 6-7 */
    uint8_t volt_id;        /* 1 */
    uint16_t in_vlanid_min; /* 2 */
    uint16_t in_vlanid_max; /* 4 */
    vlan_info in_cvlan;     /* 6 */
    vlan_info in_svlan;     /* 12 */
    vlan_info out_cvlan;    /* 18 */
    vlan_info out_svlan;    /* 24 */
} switch_port_service_entry;

/* Port service record of one PON port (1484 bytes). */
typedef struct switch_port_resource {
    uint8_t valid;                                              /* 0 */
    uint8_t rsv[3];                                             /* 1 */
    switch_rate_profile up_rate;                                /* 4 */
    switch_rate_profile dn_rate;                                /* 24 */
    switch_port_service_entry service[SWITCH_PORT_SERVICE_NUM]; /* 44 */
} switch_port_resource;

/* Rate limits of one port service: those of the request that recorded it,
 * which a tunnel given back to the service takes again (40 bytes). */
typedef struct switch_port_service_rate {
    switch_rate_profile up_rate; /* 0 */
    switch_rate_profile dn_rate; /* 20 */
} switch_port_service_rate;

/* ONU tunnel list entry (4 bytes). */
typedef struct switch_onu_tunnel_entry {
    uint8_t used;
    uint8_t rsv;
    uint16_t tunnel_id;
} switch_onu_tunnel_entry;

/* Private-communication flows of one ONU. */
typedef struct switch_communicate_flow {
    uint8_t used;     /* 0: 1 in use */
    uint8_t rsv;      /* 1 */
    uint16_t flowid;  /* 2 */
    uint16_t vlan_id; /* 4 */
} switch_communicate_flow;

typedef struct switch_onu_communicate_info {
    uint8_t enabled;                                      /* 0: 1 enabled */
    uint8_t rsv;                                          /* 1 */
    switch_communicate_flow flow[SWITCH_COMMUNICATE_NUM]; /* 2 */
} switch_onu_communicate_info;

/* Tunnels mapped for the private-communication flows of one ONU. */
typedef struct switch_onu_communicate_tunnelid {
    uint8_t enabled;                                        /* 0 */
    uint8_t rsv;                                            /* 1 */
    switch_onu_tunnel_entry tunnel[SWITCH_COMMUNICATE_NUM]; /* 2 */
} switch_onu_communicate_tunnelid;

/* PON logical-port record (4 bytes). */
typedef struct switch_pon_logic_port {
    uint8_t used;    /* 0: 1 in use */
    uint8_t volt;    /* 1 */
    uint16_t flowid; /* 2 */
} switch_pon_logic_port;

/* Indexed [PON port - 1][internal ONU number - 1]. */
extern switch_onu_transparent_table g_switch_onu_vlan_transparent[SWITCH_PON_PORT_NUM][SWITCH_ONU_NUM];
extern switch_onu_vlan_resource g_switch_onu_vlan_resource[SWITCH_PON_PORT_NUM][SWITCH_ONU_NUM];
extern switch_onu_tunnel_entry g_switch_onu_transparent_tunnelid[SWITCH_PON_PORT_NUM][SWITCH_ONU_NUM]
                                                                [SWITCH_TUNNEL_NUM];
extern switch_onu_communicate_info g_switch_onu_communicate_info[SWITCH_PON_PORT_NUM][SWITCH_ONU_NUM];
extern switch_onu_communicate_tunnelid g_switch_onu_communicate_tunnelid[SWITCH_PON_PORT_NUM][SWITCH_ONU_NUM];
/* The ONU whose transparent services hold each GEM tunnel of a PON port:
 * its internal number, 0 for none.  Indexed [PON port - 1][tunnel]; a
 * tunnel belongs to one ONU of its port. */
#define SWITCH_PON_TUNNEL_NUM 4096u
extern uint8_t g_switch_pon_tunnel_owner[SWITCH_PON_PORT_NUM][SWITCH_PON_TUNNEL_NUM];
/* Indexed [PON port - 1]. */
extern switch_port_resource g_switch_port_resource[SWITCH_PON_PORT_NUM];
/* Indexed [PON port - 1][port service entry], beside g_switch_port_resource. */
extern switch_port_service_rate g_switch_port_service_rate[SWITCH_PON_PORT_NUM][SWITCH_PORT_SERVICE_NUM];
extern switch_pon_logic_port g_pon_logic_port[SWITCH_PON_PORT_NUM][SWITCH_PON_LOGIC_PORT_NUM];

#ifdef __cplusplus
}
#endif

/* --------------------------------------------------------------- layout */
#ifdef __cplusplus
#define SWITCH_SVC_ASSERT_(c, m) static_assert(c, m)
#else
#define SWITCH_SVC_ASSERT_(c, m) _Static_assert(c, m)
#endif
SWITCH_SVC_ASSERT_(sizeof(switch_flowid_entry) == 4 && offsetof(switch_flowid_entry, veip_index) == 2,
                   "flow-id entry layout");
SWITCH_SVC_ASSERT_(sizeof(switch_fid_flow_info) == 2006 && offsetof(switch_fid_flow_info, vs_vlanid) == 2 &&
                       offsetof(switch_fid_flow_info, vs_vlan_count) == 4 &&
                       offsetof(switch_fid_flow_info, flowid) == 6,
                   "flow-in-FID record layout");
SWITCH_SVC_ASSERT_(sizeof(switch_vs_vlan_flow) == 6 && offsetof(switch_vs_vlan_flow, vlan_id) == 4,
                   "VS VLAN flow record layout");
SWITCH_SVC_ASSERT_(sizeof(switch_vs_vlan_action_flag) == 4, "capture action record is 4 bytes");
SWITCH_SVC_ASSERT_(sizeof(vlan_flow_info) == 60, "flow request is 60 bytes");
SWITCH_SVC_ASSERT_(offsetof(vlan_flow_info, flowid) == 2 && offsetof(vlan_flow_info, enFlowType) == 8 &&
                       offsetof(vlan_flow_info, flow_para1) == 16 && offsetof(vlan_flow_info, flow_para2) == 22 &&
                       offsetof(vlan_flow_info, enUnTagFlg) == 44 && offsetof(vlan_flow_info, range_flag) == 48 &&
                       offsetof(vlan_flow_info, enPtag) == 56,
                   "flow request offsets");
SWITCH_SVC_ASSERT_(sizeof(vlan_oper_rule) == 20, "VLAN operation request is 20 bytes");
SWITCH_SVC_ASSERT_(offsetof(vlan_oper_rule, enTagRmRule) == 4 && offsetof(vlan_oper_rule, enTagAddRule) == 8 &&
                       offsetof(vlan_oper_rule, in_cvid) == 12 && offsetof(vlan_oper_rule, in_svid) == 14 &&
                       offsetof(vlan_oper_rule, out_cvid) == 16 && offsetof(vlan_oper_rule, out_svid) == 18,
                   "VLAN operation request offsets");
SWITCH_SVC_ASSERT_(sizeof(switch_tls_slot) == 20 && offsetof(switch_tls_slot, tunnel_id) == 4 &&
                       offsetof(switch_tls_slot, flowid) == 6 && offsetof(switch_tls_slot, out_cvid) == 14 &&
                       offsetof(switch_tls_slot, flow_field) == 16,
                   "TLS slot layout");
SWITCH_SVC_ASSERT_(sizeof(vlan_transparent) == 1042, "transparent entry is 1042 bytes");
SWITCH_SVC_ASSERT_(offsetof(vlan_transparent, in_vlan_num) == 4 && offsetof(vlan_transparent, tunnel_id) == 6 &&
                       offsetof(vlan_transparent, flowid) == 8 && offsetof(vlan_transparent, veip_index) == 10 &&
                       offsetof(vlan_transparent, give_back) == 11 && offsetof(vlan_transparent, flow_field) == 12 &&
                       offsetof(vlan_transparent, range_slot) == 16 && offsetof(vlan_transparent, tls_slot) == 58 &&
                       offsetof(vlan_transparent, in_cvlan) == 1018 && offsetof(vlan_transparent, in_svlan) == 1024 &&
                       offsetof(vlan_transparent, out_cvlan) == 1030 && offsetof(vlan_transparent, out_svlan) == 1036,
                   "transparent entry offsets");
SWITCH_SVC_ASSERT_(sizeof(switch_onu_transparent_table) == 8 + 144 * 1042 &&
                       offsetof(switch_onu_transparent_table, entry) == 8,
                   "ONU transparent table layout");
SWITCH_SVC_ASSERT_(sizeof(switch_onu_service_entry) == 34 && offsetof(switch_onu_service_entry, vlanid_min) == 6 &&
                       offsetof(switch_onu_service_entry, in_cvlan) == 10 &&
                       offsetof(switch_onu_service_entry, out_svlan) == 28,
                   "ONU service entry layout");
SWITCH_SVC_ASSERT_(offsetof(switch_onu_vlan_resource, pon_port) == 2 && offsetof(switch_onu_vlan_resource, onu) == 4 &&
                       offsetof(switch_onu_vlan_resource, give_back) == 6 &&
                       offsetof(switch_onu_vlan_resource, up_rate) == 8 &&
                       offsetof(switch_onu_vlan_resource, dn_rate) == 28 &&
                       offsetof(switch_onu_vlan_resource, service) == 48 &&
                       sizeof(switch_onu_vlan_resource) == 48 + 144 * 34,
                   "ONU service record layout");
SWITCH_SVC_ASSERT_(sizeof(switch_port_service_entry) == 30 && offsetof(switch_port_service_entry, volt_id) == 1 &&
                       offsetof(switch_port_service_entry, in_vlanid_min) == 2 &&
                       offsetof(switch_port_service_entry, in_cvlan) == 6 &&
                       offsetof(switch_port_service_entry, out_svlan) == 24,
                   "port service entry layout");
SWITCH_SVC_ASSERT_(offsetof(switch_port_resource, up_rate) == 4 && offsetof(switch_port_resource, dn_rate) == 24 &&
                       offsetof(switch_port_resource, service) == 44 && sizeof(switch_port_resource) == 44 + 48 * 30,
                   "port service record layout");
SWITCH_SVC_ASSERT_(sizeof(switch_port_service_rate) == 40 && offsetof(switch_port_service_rate, dn_rate) == 20,
                   "port service rate layout");
SWITCH_SVC_ASSERT_(sizeof(switch_onu_tunnel_entry) == 4 && offsetof(switch_onu_tunnel_entry, tunnel_id) == 2,
                   "tunnel list entry layout");
SWITCH_SVC_ASSERT_(sizeof(switch_communicate_flow) == 6 && offsetof(switch_communicate_flow, flowid) == 2,
                   "private flow entry layout");
SWITCH_SVC_ASSERT_(offsetof(switch_onu_communicate_info, flow) == 2 &&
                       sizeof(switch_onu_communicate_info) == 2 + 128 * 6,
                   "private-communication record layout");
SWITCH_SVC_ASSERT_(offsetof(switch_onu_communicate_tunnelid, tunnel) == 2 &&
                       sizeof(switch_onu_communicate_tunnelid) == 2 + 128 * 4,
                   "private-communication tunnel record layout");
SWITCH_SVC_ASSERT_(sizeof(switch_pon_logic_port) == 4 && offsetof(switch_pon_logic_port, flowid) == 2,
                   "PON logical-port record layout");
#undef SWITCH_SVC_ASSERT_

/* --------------------------------------------- QinQ extension flows
 * Extra flows on the tunnel of an ONU transparent entry, kept in its range
 * and TLS slots: the ONU-level builders and the PON-level builders of the
 * port services.  None takes a lock: the callers hold g_switch_vlan_op_lock.
 * Results of the flow steps are kept in 16 bits: a failed port conversion
 * (-4) reaches the caller as 65532, a failed flow step (-1) as 65535, an
 * exhausted flow-id pool (-6) as 65530; input errors are -4, derivation
 * failures -1.  Callers test for non-zero.
 */
#ifdef __cplusplus
extern "C" {
#endif

/* Flow id of a TLS slot whose flow a flow-field removal took down; the slot
 * stays for the recovery, and no removal touches the processor for it. */
#define SWITCH_QINQ_NO_FLOW 0xFFFFu

/* Restore modes of the ONU QinQ removals. */
#define SWITCH_QINQ_RESTORE_NONE 0u
#define SWITCH_QINQ_RESTORE_TLS 1u
#define SWITCH_QINQ_RESTORE_RANGE 2u
/* Of the TLS removal: the port's TLS and range services both, in the port's
 * order, as a new tunnel takes them (so that their flows take the same ids). */
#define SWITCH_QINQ_RESTORE_ALL 3u

/* One port service applied to a new tunnel (30 bytes). */
typedef struct switch_pon_qinq_record {
    uint16_t tunnel_id;  /* 0 */
    uint16_t in_num;     /* 2 */
    uint16_t out_num;    /* 4 */
    vlan_info in_cvlan;  /* 6: for a range service its VLAN is the lowest of the range */
    vlan_info in_svlan;  /* 12: for a range service its VLAN is the highest of the range */
    vlan_info out_cvlan; /* 18 */
    vlan_info out_svlan; /* 24 */
} switch_pon_qinq_record;

/* ONU level.  pon_port 1-16, onu the internal ONU number 1-128, entry an
 * entry of that ONU's transparent table. */
int32_t switch_add_vlanrange_onu_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                      const switch_vlan_xlate_profile *service);
int32_t switch_del_vlanrange_onu_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                      uint32_t restore);
int32_t switch_add_tls_onu_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                const switch_vlan_xlate_profile *service);
int32_t switch_del_tls_onu_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                uint32_t restore);
int32_t switch_recover_tls_onu_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                    const switch_onu_vlan_resource *record);
int32_t switch_add_flow_field_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry);
int32_t switch_del_flow_field_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry);

/* PON level (port services). */
int32_t switch_add_vlanrange_pon_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                      const switch_vlan_xlate_profile *service);
int32_t switch_del_vlanrange_pon_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry);
int32_t switch_add_tls_pon_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                                const switch_vlan_xlate_profile *service);
int32_t switch_del_tls_pon_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry);
/* 0, -4, or a 16-bit step failure; the range variant -14 when the ONU has
 * no untagged transparent entry on the record's tunnel. */
int32_t switch_add_flow_for_ponqinq(uint32_t volt, uint32_t pon_port, uint32_t onu,
                                    const switch_pon_qinq_record *record);
int32_t switch_add_vlanrange_for_pon_qinq(uint32_t volt, uint32_t pon_port, uint32_t onu,
                                          const switch_pon_qinq_record *record);
/* The same with the port service's rate limits (applied when enabled). */
int32_t switch_add_flow_for_ponqinq_rated(uint32_t volt, uint32_t pon_port, uint32_t onu,
                                          const switch_pon_qinq_record *record, const switch_port_service_rate *rates);
int32_t switch_add_vlanrange_for_pon_qinq_rated(uint32_t volt, uint32_t pon_port, uint32_t onu,
                                                const switch_pon_qinq_record *record,
                                                const switch_port_service_rate *rates);

/* Pieces shared by the builders (the C++ ones below the C part of this
 * header).  Those that report name the builder they work for (caller). */

/* The transparent table of (pon_port 1-16, internal ONU 1-128), or null. */
switch_onu_transparent_table *switch_qinq_onu_table(uint32_t pon_port, uint32_t onu);
/* 0 with *phy written, or -4 after "port map failed" (caller's name and line). */
int32_t switch_qinq_convert_port(uint32_t pon_port, uint16_t *phy, const char *caller, int line);
/* 0, or -4 after "Input error!" (error flag) for a bad port, ONU, volt or null pointer. */
int32_t switch_qinq_check_input(uint32_t volt, uint32_t pon_port, uint32_t onu, const void *entry, const void *required,
                                const char *caller, int line);
/* 0, or -1 after "vlan operation not support" (error flag). */
int32_t switch_qinq_derive(const switch_vlan_xlate_profile *service, switch_service_vlan_info *info, const char *caller,
                           int line);
int32_t switch_qinq_tunnel_in_profile(const switch_vlan_xlate_profile *service, uint32_t tunnel);
int32_t switch_qinq_free_range_slot(const vlan_transparent *entry); /* index, or -1 */
int32_t switch_qinq_free_tls_slot(const vlan_transparent *entry);   /* index, or -1 */
/* 1 when a service of in_num tags (in_cvid, in_svid) is carried by tags
 * (have_num, have_c, have_s): same C-VLAN, same S-VLAN, or crossed. */
int32_t switch_qinq_tags_match(uint32_t in_num, uint16_t in_cvid, uint16_t in_svid, uint32_t have_num, uint16_t have_c,
                               uint16_t have_s);
/* 1 when the tunnel carries the service's traffic already: a used TLS slot
 * on it, or a tagged entry of it with those tags, in any entry of the ONU. */
int32_t switch_qinq_tls_slot_match(const switch_onu_transparent_table *table, uint32_t tunnel, uint32_t in_num,
                                   uint16_t in_cvid, uint16_t in_svid);
/* Remove every used range / TLS slot's flow: detach, delete, free, clear.
 * 0 or the first removal failure: the slots before it are cleared, the
 * failing one stays with what is left of its flow.  (volt is not read.) */
int32_t switch_qinq_del_range_slots(uint32_t volt, uint32_t phy_port, uint32_t onu, vlan_transparent *entry,
                                    const char *caller);
int32_t switch_qinq_del_tls_slots(uint32_t volt, uint32_t phy_port, uint32_t onu, vlan_transparent *entry,
                                  const char *caller);
/* Takes one extension flow down (switch_vro_remove_flow); 0 or the failure.
 * *gone tells whether the flow and its id are gone, so that its slot goes too. */
int32_t switch_qinq_del_extension_flow(uint32_t phy_port, uint32_t tunnel, const vlan_flow_info *req, bool *gone,
                                       const char *caller);
/* True when the flow id a set-up wrote names a flow that was made. */
bool switch_qinq_flow_made(uint16_t flowid);
/* TLS flow request by the number of inner tags: untagged, one C-VLAN, or C
 * and S (a flow of type 5). */
void switch_qinq_tls_request(vlan_flow_info *req, uint32_t in_num, uint16_t in_cvid, uint16_t in_svid);
/* TLS flow of a derived service on the entry's tunnel, by its inner and outer tags. */
int32_t switch_qinq_make_tls_flow(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                  const vlan_transparent *entry, const switch_service_vlan_info *info,
                                  const switch_vlan_xlate_profile *service, const char *caller, uint16_t *flowid);
/* Records a new TLS flow of a derived service in slot of the entry (no flow
 * field); the entry's TLS slots are then in use. */
void switch_qinq_record_tls_slot(vlan_transparent *entry, uint32_t slot, uint16_t flowid,
                                 const switch_service_vlan_info *info);
/* Range flow of a derived service after the overlap test, recorded with cmd_bit; 0 also when refused. */
int32_t switch_qinq_add_range_flow(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                   vlan_transparent *entry, const switch_service_vlan_info *info,
                                   const switch_vlan_xlate_profile *service, uint16_t vlanid_min, uint16_t vlanid_max,
                                   uint8_t cmd_bit, const char *caller);
/* Removes the PON-level flows of an entry before an ONU service takes it;
 * 0, or the first removal failure in 16 bits (the ONU service goes on). */
uint16_t switch_qinq_drop_pon_flows(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry);
/* The restores of the ONU removals, one port service each: a range service
 * back onto the entry (stack_in_cvid: a service stacking an S-VLAN on any
 * C-VLAN gives its S-VLAN as the rule's inner C-VLAN), a non-range one as a
 * TLS flow in slot; *made tells whether a flow was made. */
int32_t switch_qinq_restore_port_range(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                       vlan_transparent *entry, const switch_port_service_entry *svc,
                                       uint32_t stack_in_cvid, bool *made, const char *caller);
int32_t switch_qinq_restore_port_tls(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                     vlan_transparent *entry, const switch_port_service_entry *svc, uint32_t slot,
                                     bool *made, const char *caller);
/* Whether a restore stops after one service's result: a flow that was made
 * goes on to the next service (its failure kept in *result, the first one),
 * one that could not be made stops the restore with its failure. */
bool switch_qinq_restore_stops(uint16_t ret, bool made, uint16_t *result);
/* Re-creates the flow of every used TLS slot of an entry whose flows were
 * taken down: the flow-field form (flow_field 1) or the recovery form. */
int32_t switch_qinq_rebuild_tls_slots(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                      vlan_transparent *entry, const switch_onu_vlan_resource *record,
                                      uint32_t flow_field, const char *caller);

/*
 * The C form of an extension flow's set-up, kept with its functions for the
 * names the library exports (its binary interface keeps every exported
 * function): switch_qinq_setup_flow makes the flow as switch_make_extension_flow
 * does with the same settings; the two fillers fill it as they always did.
 * The builders use the C++ form, SwitchExtensionFlow.
 */
typedef struct switch_qinq_flow_setup {
    uint32_t volt;
    uint32_t pon_port;
    uint32_t onu;
    uint32_t phy_port;
    uint32_t tunnel;
    vlan_flow_info request;             /* flowid written by the set-up */
    vlan_oper_rule rule;                /* ulFlowID written by the set-up */
    const switch_rate_profile *up_rate; /* applied when set and enabled */
    const switch_rate_profile *dn_rate;
    uint32_t attach; /* 1: attach to (volt, outer_vid) */
    uint32_t outer_vid;
    uint32_t set_tags; /* 1: priorities and TPIDs from the tags */
    vlan_info in_svlan;
    vlan_info in_cvlan;
    vlan_info out_svlan;
    vlan_info out_cvlan;
    const char *caller;       /* for the failure line */
    uint32_t short_fail_line; /* 1: the "flowid= %d" form of the failure line */
} switch_qinq_flow_setup;
int32_t switch_qinq_setup_flow(switch_qinq_flow_setup *setup, uint16_t *flowid);
void switch_qinq_setup_from_service(switch_qinq_flow_setup *setup, uint32_t volt, uint32_t pon_port, uint32_t onu,
                                    uint16_t phy, const vlan_transparent *entry, const switch_service_vlan_info *info,
                                    const switch_vlan_xlate_profile *service, const char *caller);
void switch_qinq_setup_from_record(switch_qinq_flow_setup *setup, uint32_t volt, uint32_t pon_port, uint32_t onu,
                                   uint16_t phy, const switch_pon_qinq_record *record, const char *caller);

/* --------------------------------------------------- port VLAN services
 * Field-matching modes of the services: what the flow-field services match
 * on besides the tunnel. */
typedef enum switch_qinq_field_mode_t {
    SWITCH_QINQ_FIELD_NONE = 0,             /* no service matches by a field */
    SWITCH_QINQ_FIELD_ETH_TYPE_SINGLE = 1,  /* Ethernet type of single-tagged traffic */
    SWITCH_QINQ_FIELD_PRI_SINGLE = 2,       /* inner priority of single-tagged traffic */
    SWITCH_QINQ_FIELD_ETH_TYPE_UNTAGGED = 3 /* Ethernet type of untagged traffic */
} switch_qinq_field_mode_t;
/* Field-matching mode (switch_qinq_field_mode_t) of the last service
 * request.  Guarded by g_switch_vlan_op_lock. */
extern uint16_t g_switch_qinq_field_mode;
/* Field-matching mode the first deciding entry of an ONU's table gives
 * (flow-field Ethernet type on an untagged entry, Ethernet type or priority
 * on a single-tagged one), SWITCH_QINQ_FIELD_NONE when no entry decides. */
uint16_t switch_qinq_field_mode_of(const switch_onu_transparent_table *table);
/* No-ops kept for callers; each returns 0.  switch_delete_vlanrange_service_dispatch
 * is an exported function, not an entry of the dispatch table. */
int32_t switch_vro_add_port_vlan(void);
int32_t switch_delete_vlanrange_service_dispatch(void);
int32_t switch_vro_set_port_pvid(void);

/* ------------------------------------------------ ONU VLAN services */
/* A GEM tunnel made transparent on its own, the hooks of the ONU
 * transparent-service entries, and the services matched on fields other
 * than VLANs: not supported by this card; each answers -1 with a trace
 * under the error flag. */
int32_t switch_vro_set_transparent(uint32_t volt, uint16_t pon_port, uint16_t tunnel);
int32_t switch_vro_del_transparent(uint32_t volt, uint16_t pon_port, uint16_t tunnel);
int32_t switch_vro40735_add_flow_field_service(uint32_t volt, uint16_t pon_port, uint16_t onu_id);
int32_t switch_vro40735_del_flow_field_service(uint32_t volt, uint16_t pon_port, uint16_t onu_id);
/* No-op kept for callers; returns 0.  An exported function, not an entry of
 * the dispatch table, whatever its name says. */
int32_t switch_onu_add_vlanrange_service_dispatch(void);

/* ------------------------------------ transparent and private services */
/* Private-communication flows in use on a PON port (1-16): 0 with *used_num
 * written, or -4 for a bad port or null out. */
int32_t switch_vro_get_port_used_private_service_num(uint32_t pon_port, uint32_t *used_num);

#ifdef __cplusplus
}

/* The entries of an ONU's transparent table that a walk has to look at: up
 * to entry_end, as far as the transparent service has recorded entries, so
 * that untouched pages of the table stay untouched.  A table in use without
 * that record (filled by other means) is walked whole. */
inline uint32_t switch_onu_entry_end(const switch_onu_transparent_table &t) {
    if (t.entry_end != 0)
        return t.entry_end < SWITCH_TUNNEL_NUM ? t.entry_end : SWITCH_TUNNEL_NUM;
    return t.used != 0 ? SWITCH_TUNNEL_NUM : 0u;
}
inline std::span<vlan_transparent> switch_onu_entries(switch_onu_transparent_table &t) {
    return {t.entry, switch_onu_entry_end(t)};
}
inline std::span<const vlan_transparent> switch_onu_entries(const switch_onu_transparent_table &t) {
    return {t.entry, switch_onu_entry_end(t)};
}
/* The rates of a port service entry of a PON port (1-16). */
inline const switch_port_service_rate &switch_port_service_rates(uint32_t pon_port,
                                                                 const switch_port_service_entry &s) {
    const switch_port_service_entry *first = g_switch_port_resource[pon_port - 1u].service;
    return g_switch_port_service_rate[pon_port - 1u][&s - first];
}
/* Stores zero into a reserved byte of a record that a request is about to
 * write, before anything of the record is read: an untouched page of a
 * static table is then allocated by this first write, where a first read
 * would map the shared zero page and the write after it fault a second time
 * (the costlier fault, as the zero page's mapping must be flushed). */
inline void switch_touch_for_write(uint8_t &reserved) {
    reserved = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst); /* before the reads that follow */
}

/* Records that entry e of the table is in use. */
inline void switch_onu_entry_recorded(switch_onu_transparent_table &t, const vlan_transparent &e) {
    const uint32_t end = static_cast<uint32_t>(&e - t.entry) + 1u;
    if (t.entry_end == 0 && t.used != 0)
        t.entry_end = SWITCH_TUNNEL_NUM; /* extent unknown: keep walking it whole */
    else if (end > t.entry_end)
        t.entry_end = static_cast<uint8_t>(end);
}

/* ------------------------------------------------------ programming a flow
 * Every builder and orchestrator of the services configures a flow, one it
 * has just created or one it re-programs, in one way: switch_program_flow
 * with a settings record.  The steps are taken in this order, each where
 * the settings ask for it:
 *   1. the VLAN operation rule;
 *   2. the rate limits switched off (rate_off First);
 *   3. the upstream and the downstream rate limit, each when given and enabled;
 *   4. the subscriber queue of (PON port, ONU);
 *   5. the rate limits switched off (rate_off AfterQueue);
 *   6. the VS VLAN it forwards into: with move, it leaves the one it is in
 *      (whatever a record believed) and joins join_vid, both unless it is in
 *      join_vid already; without, it leaves leave_vid (if it is in that one)
 *      and then joins join_vid, each when given;
 *   7. the priority policies and TPID modes, when a tag set is given.
 * Result: every step is taken, also after one failed; the result is 0, or
 * the first failure (SwitchSteps).  Steps 2 and 5 are the two places the
 * removals switch a flow's rate limits off: before the rates it takes again
 * (the ONU removal), or after its queue (the port removal).
 */

/* The tags a flow's priority policies and TPID modes come from. */
struct SwitchFlowTags {
    vlan_info in_svlan;
    vlan_info in_cvlan;
    vlan_info out_svlan;
    vlan_info out_cvlan;
};

/* The four tags of a record that has them under their usual names: a
 * derived service, a port service entry, a PON QinQ record, a transparent
 * entry (its own tags as they are now). */
template <typename Record> SwitchFlowTags switch_flow_tags_of(const Record &r) {
    return SwitchFlowTags{r.in_svlan, r.in_cvlan, r.out_svlan, r.out_cvlan};
}

/* Copies the four tags of one such record into another. */
template <typename To, typename From> void switch_copy_tags(To &to, const From &from) {
    to.in_cvlan = from.in_cvlan;
    to.in_svlan = from.in_svlan;
    to.out_cvlan = from.out_cvlan;
    to.out_svlan = from.out_svlan;
}

enum class SwitchRateOff : uint8_t { None, First, AfterQueue };

struct SwitchFlowSettings {
    vlan_oper_rule rule{};                        /* ulFlowID written by switch_program_flow */
    const switch_rate_profile *up_rate = nullptr; /* applied when given and enabled */
    const switch_rate_profile *dn_rate = nullptr;
    SwitchRateOff rate_off = SwitchRateOff::None;
    bool move = false;
    std::optional<uint16_t> leave_vid;
    std::optional<uint16_t> join_vid;
    std::optional<SwitchFlowTags> tags;
};

int32_t switch_program_flow(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t flowid,
                            SwitchFlowSettings &settings);

/* The VLAN a flow with out_num uplink tags forwards into: the outer one of
 * out_cvid (one tag) and out_svid (two), none without tags. */
inline std::optional<uint16_t> switch_outer_vlan(uint32_t out_num, uint16_t out_cvid, uint16_t out_svid) {
    if (out_num == 2u)
        return out_svid;
    if (out_num == 1u)
        return out_cvid;
    return std::nullopt;
}

/* A VLAN a transparent flow is attached to: 1-4094; "any" and none leave it
 * unattached. */
inline std::optional<uint16_t> switch_attachable_vlan(std::optional<uint16_t> vid) {
    if (vid && *vid >= 1u && *vid < 4095u)
        return vid;
    return std::nullopt;
}

/*
 * Allocates a flow id and creates the flow of req on (phy_port, tunnel); the
 * lines of a failure name the caller (at), the add line in its short form
 * with short_line.  0 with req.flowid the new flow's.  Else the failure: the
 * flow made so far is taken down again (with the tunnel's mapping when
 * own_tunnel says the tunnel is the flow's alone) and its id freed, unless
 * the processor refused that; then *left is set and req.flowid names the
 * flow, which the caller must record so that its delete finishes it.
 */
int32_t switch_create_flow(uint32_t phy_port, uint32_t tunnel, vlan_flow_info &req, bool own_tunnel, bool short_line,
                           switch_site at, bool *left);

/* The PON port (1-16), the array of a request (when name says what it is)
 * and the volt (0-7), each refused with -4 after a line of its own in the
 * caller's name (error flag): "port_no = %d", "<name> is NULL",
 * "volt_id = %u". */
int32_t switch_check_request(uint32_t volt, uint32_t pon_port, const void *items, const char *name, switch_site at);

/* ------------------------------------------ pieces of the QinQ builders
 * The builders report in their own names: these pieces take the builder's
 * site (SWITCH_HERE). */

inline int32_t switch_qinq_convert_port(uint32_t pon_port, uint16_t *phy, switch_site at) {
    return switch_qinq_convert_port(pon_port, phy, at.func, at.line);
}
inline int32_t switch_qinq_check_input(uint32_t volt, uint32_t pon_port, uint32_t onu, const void *entry,
                                       const void *required, switch_site at) {
    return switch_qinq_check_input(volt, pon_port, onu, entry, required, at.func, at.line);
}
inline int32_t switch_qinq_derive(const switch_vlan_xlate_profile *service, switch_service_vlan_info *info,
                                  switch_site at) {
    return switch_qinq_derive(service, info, at.func, at.line);
}

/* A new extension flow on a tunnel of an ONU: where it is made, its request
 * and its settings. */
struct SwitchExtensionFlow {
    uint32_t volt = 0;
    uint32_t pon_port = 0;
    uint32_t onu = 0;
    uint32_t phy_port = 0;
    uint32_t tunnel = 0;
    vlan_flow_info request{};    /* ulOnuID set; flowid written when the flow is made */
    SwitchFlowSettings settings; /* the rule's ulFlowID written when it is programmed */
    switch_site at{};            /* the builder, for the failure lines */
    bool short_fail_line = false;
};

/* A new extension flow on a tunnel of (PON port, internal ONU) in volt. */
SwitchExtensionFlow switch_extension_flow_on(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy,
                                             uint16_t tunnel, switch_site at);
/*
 * Creates the flow (switch_create_flow, the tunnel staying mapped: it is the
 * entry's own flow's) and programs it (switch_program_flow).  The result is
 * the creation's failure, or the programming's result.  *flowid is written
 * whenever a flow is left in the processor - programmed, or (when the
 * processor refused its removal) marked incomplete - and the caller then
 * records it, whatever the result.
 */
int32_t switch_make_extension_flow(SwitchExtensionFlow &flow, uint16_t *flowid);

/* What an extension flow carries, from the record that gives it: its tag
 * counts, its tags and its rate limits. */
struct SwitchQinqService {
    uint32_t in_num;
    uint32_t out_num;
    SwitchFlowTags tags;
    const switch_rate_profile *up_rate;
    const switch_rate_profile *dn_rate;
};
SwitchQinqService switch_qinq_service_of(const switch_service_vlan_info &info,
                                         const switch_vlan_xlate_profile *service);
/* A port service of a PON port (1-16) with the rate limits it was added with. */
SwitchQinqService switch_qinq_service_of(uint32_t pon_port, const switch_port_service_entry &svc);
SwitchQinqService switch_qinq_service_of(const switch_pon_qinq_record &record, const switch_port_service_rate *rates);

/* The settings of a TLS flow: the rule from the inner to the outer tags,
 * the service's rates and tags, attached to its outer VLAN. */
void switch_qinq_tls_settings(SwitchFlowSettings &settings, const SwitchQinqService &svc);
/* The TLS request in the port services' form: as switch_qinq_tls_request,
 * but two inner tags match no VLAN. */
void switch_qinq_port_tls_request(vlan_flow_info *req, uint32_t in_num, uint16_t in_cvid);
/* Records a new TLS flow in slot of the entry (no flow field); the entry's
 * TLS slots are then in use. */
void switch_qinq_record_tls(vlan_transparent &entry, uint32_t slot, uint16_t flowid, const SwitchQinqService &svc);
/* A range flow stacking out_svid on [min, max] with the flow's rates, tags
 * and attachment, recorded in a free range slot of the entry (with
 * out_cvid) and cmd_bit.  0 when no slot is free (nothing made); else the
 * set-up's result; *made tells whether a flow was made. */
int32_t switch_qinq_range_flow(SwitchExtensionFlow &flow, vlan_transparent &entry, uint16_t min, uint16_t max,
                               uint16_t out_svid, uint16_t out_cvid, uint8_t cmd_bit, bool *made);

/* The derived service of a builder, its VLAN range (the range builders)
 * and the physical port. */
struct SwitchQinqJob {
    switch_service_vlan_info info;
    uint16_t vlanid_min;
    uint16_t vlanid_max;
    uint16_t phy;
};
/* The start both VLAN-range builders share: the input checked, the service
 * derived (and traced), the range test, the port converted.  False when the
 * builder ends there, with *result. */
bool switch_qinq_range_start(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                             const switch_vlan_xlate_profile *service, switch_site at, SwitchQinqJob *job,
                             int32_t *result);
/* A TLS flow of a derived service in a free TLS slot of the entry, found
 * before the flow is made (so that no flow is left in the processor without
 * a slot to remove it by; none: traced, *slot -1, nothing made), recorded
 * with cmd_bit.  The set-up's result; *flowid as switch_make_extension_flow
 * writes it. */
int32_t switch_qinq_tls_flow(uint32_t volt, uint32_t pon_port, uint32_t onu, uint16_t phy, vlan_transparent *entry,
                             const switch_service_vlan_info &info, const switch_vlan_xlate_profile *service,
                             uint8_t cmd_bit, switch_site at, int32_t *slot, uint16_t *flowid);
/* The start both TLS builders share: the input checked, the service derived
 * (and traced with trace), the port converted.  False when the builder
 * ends there, with *result. */
bool switch_qinq_tls_start(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry,
                           const switch_vlan_xlate_profile *service, bool trace, switch_site at, SwitchQinqJob *job,
                           int32_t *result);
/* The four removals of an entry's extension flows: the input checked, the
 * port converted, every range (range) or TLS slot's flow taken down, and
 * then cmd_bit cleared (and, for the TLS slots, tls_used).  0, -4 for bad
 * input, or the failure in 16 bits. */
int32_t switch_qinq_remove_slots(uint32_t volt, uint32_t pon_port, uint32_t onu, vlan_transparent *entry, bool range,
                                 uint8_t cmd_bit, switch_site at);

static_assert(sizeof(switch_pon_qinq_record) == 30 && offsetof(switch_pon_qinq_record, in_cvlan) == 6 &&
                  offsetof(switch_pon_qinq_record, in_svlan) == 12 &&
                  offsetof(switch_pon_qinq_record, out_cvlan) == 18 &&
                  offsetof(switch_pon_qinq_record, out_svlan) == 24,
              "PON QinQ record layout");
#else
_Static_assert(sizeof(switch_pon_qinq_record) == 30, "PON QinQ record layout");
#endif

#endif /* VRO_SERVICES_H */
