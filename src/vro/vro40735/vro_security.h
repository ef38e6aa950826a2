/*
 * IP source binding and anti-spoofing of ONU interfaces (internal).
 *
 * An ONU interface (volt, PON port, ONU, veip_index) reaches the network
 * through the flow of the used transparent entry of the ONU that carries
 * that veip_index.  IPv4 source addresses are bound to that flow in the
 * processor; g_switch_security_ip_info keeps a copy of the bindings per flow.
 *
 * Locks (order: switch_common.h): g_switch_vlan_op_lock, then
 * g_switch_mac_op_lock, released in the reverse order.  Both are recursive;
 * the look-ups below take the VLAN lock again when their caller already
 * holds it.
 */
#ifndef VRO_SECURITY_H
#define VRO_SECURITY_H

#include <stdint.h>

#include "qmdrv_switch_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SWITCH_IP_BIND_NUM 8u          /* bindings per flow */
#define SWITCH_IP_BIND_FLOW_NUM 16384u /* rows: one per flow id */
#define SWITCH_IP_TYPE_V4 0u
#define SWITCH_IP_TYPE_V6 1u
#define SWITCH_IP_MASK_LEN_MAX 32u
#define SWITCH_IP_NO_FLOW 0xFFFFu /* the ONU has no service on the interface */

/* One binding (16 bytes). */
typedef struct switch_security_ip_entry {
    uint8_t used;       /* 0: 1 bound, 0 free */
    uint8_t rsv[3];     /* 1 */
    uint32_t ip_type;   /* 4: always 0 (IPv4) for a bound entry */
    uint32_t ipv4_addr; /* 8: host byte order */
    uint32_t mask_len;  /* 12: 1-32 */
} switch_security_ip_entry;

/* Indexed [flow id][entry]; zero at load. */
extern switch_security_ip_entry g_switch_security_ip_info[SWITCH_IP_BIND_FLOW_NUM][SWITCH_IP_BIND_NUM];

/* Flow of an ONU interface into *flowid (SWITCH_IP_NO_FLOW when the ONU has
 * no service on it): 0, -4 (bad input or null) or -1 (port or ONU
 * conversion failed). */
int32_t switch_vro40735_fdb_get_flowid_by_onu_veip_index(uint32_t volt, uint16_t port_no, uint16_t onu_id,
                                                         uint8_t veip_index, uint16_t *flowid);
/* Looks for a binding equal to the candidate's type, address and mask
 * length in the flow's row (a mask length of 0 stands for 32): *found 1 with
 * *index, or *found 0.  0, or -4 for a flow id above 16383 or a null pointer. */
int32_t switch_vro40735_fdb_check_flow_ip_bind(uint32_t flowid, const ip_addr_detail *candidate, uint32_t *found,
                                               uint32_t *index);
/* Anti-spoofing switch of an ONU interface for ip_type 0 / 1 into *enable
 * (1 on, 0 off): 0, -4 or -11. */
int32_t switch_vro40735_fdb_get_ip_spoof_enable_by_veip_index(uint32_t volt, uint16_t port_no, uint16_t onu_id,
                                                              uint8_t veip_index, uint32_t ip_type, uint8_t *enable);

/* The processor drops a flow's bindings with the flow: its row goes too (the
 * next flow given the id starts without them).  Caller holds
 * g_switch_vlan_op_lock. */
void switch_vro_forget_flow_ip_binds(uint32_t flowid);

/* Inner operations: called with g_switch_vlan_op_lock and g_switch_mac_op_lock held. */
int32_t switch_vro40735_fdb_normal_ip_addr_bind_veip_index(uint32_t volt, uint16_t port_no, uint16_t onu_id,
                                                           uint8_t veip_index, ip_addr_detail *list, uint16_t num);
int32_t switch_vro40735_fdb_normal_ipaddr_unbind_by_veip_index(uint32_t volt, uint16_t port_no, uint16_t onu_id,
                                                               uint8_t veip_index);
int32_t switch_vro40735_fdb_normal_ipaddr_unbind_veip_index_by_onu(uint32_t volt, uint16_t port_no, uint16_t onu_id);

#ifdef __cplusplus
}
static_assert(sizeof(switch_security_ip_entry) == 16, "binding entry is 16 bytes");
#endif

#endif /* VRO_SECURITY_H */
