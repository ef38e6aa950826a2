/*
 * Exported API of the switch driver library.  Every call enters one entry of
 * the dispatch table (qmdrv_switch_dispatch.h) and reduces its result to the
 * API's convention:
 *   - most calls print "<function><line>, ret = <result> \n" on a failure and
 *     return -1;
 *   - some return -1 on a failure without printing;
 *   - the per-flow queries and the source-MAC filter switches return the
 *     implementation's own result.
 * Arguments declared uint32_t here that the implementation takes narrower
 * are cut to their low 16 or 8 bits before the call.
 */
#ifndef QMDRV_SWITCH_API_H
#define QMDRV_SWITCH_API_H

#include <stdint.h>

#include "qmdrv_switch_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* acl family */
int32_t qmdrv_switch_set_acl(uint32_t unit, in_port_info *port_info, acl_rule *rule);
/* The signature carries no rule number, so whatever picks out the rule to remove has to be in
   port_info and rule. Keep or rebuild what was given to qmdrv_switch_set_acl. */
int32_t qmdrv_switch_delete_acl(uint32_t unit, in_port_info *port_info, acl_rule *rule);
int32_t qmdrv_switch_stat_on_mcast_enable(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4);
int32_t qmdrv_switch_stat_on_mcast_disable(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4);
/* out is untyped and no size goes with it: the compiler accepts a pointer to anything, so the
   caller must supply the layout and room the implementation writes. The four leading words line up
   with those of the enable, disable and clear calls. */
int32_t qmdrv_switch_stat_on_mcast_get(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, void *out);
int32_t qmdrv_switch_stat_on_mcast_clear(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4);
int32_t qmdrv_switch_set_acl_eoc_enable(uint32_t enable, uint32_t a2);

/* common family */
int32_t qmdrv_switch_init(uint32_t unit, uint32_t stage);
int32_t qmdrv_switch_set_mirror(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5);
int32_t qmdrv_switch_get_chip_info(uint32_t unit, uint8_t *a, uint8_t *b);
/* No buffer length is passed, so the callee cannot learn how much room name has; the caller must
   provide enough for the longest name and its terminator. */
int32_t qmdrv_switch_get_virtual_eth_name(uint32_t unit, uint32_t index, char *name);
/* The reading is signed and comes back through out, so a temperature of -1 stays distinct from the
   return value -1 that marks a failure. */
int32_t qmdrv_switch_get_temperature(uint32_t unit, int32_t *out);
int32_t qmdrv_switch_get_nni_port_capability(uint32_t unit, switch_port_capability_t *entry);
/* Takes an array and its length, while the getter takes a single entry pointer and no length; the
   two cannot be swapped one for one in a save and restore. */
int32_t qmdrv_switch_set_nni_port_capability(uint32_t unit, switch_port_capability_t *entries, uint32_t count);

/* cpu family */
int32_t qmdrv_switch_send_packet(uint32_t unit, tx_info *request);
/* No context pointer is taken at registration, so a handler that needs state must reach it by
   itself. This header declares no separate call to remove a handler, so keep the function callable
   once it is registered. */
int32_t qmdrv_switch_reg_rx_handle(uint32_t unit, uint32_t priority, switch_rx_handler_t handler);
int32_t qmdrv_switch_set_voice_manage_mode(uint32_t unit, switch_manage_mode_t *mode);
int32_t qmdrv_switch_set_manage_vlan_mode(uint32_t unit, uint32_t mode);

/* fdb family */
int32_t qmdrv_switch_set_agingtime(uint32_t unit, int32_t aging_time);
int32_t qmdrv_switch_get_agingtime(uint32_t unit, int32_t *out);
int32_t qmdrv_switch_add_port_fdb_entry(uint32_t unit, uint32_t port, switch_fdb_entry_t *entry);
int32_t qmdrv_switch_delete_port_fdb_entry(uint32_t unit, uint32_t port, switch_fdb_entry_t *entry);
int32_t qmdrv_switch_flush_port_fdb_entries(uint32_t unit, uint32_t port);
/* Addressed by volt and port_no, where the add, delete and flush calls above take unit and port;
   do not carry one pair of numbers over to the other. max_size is passed by value to bound
   entries, in elements rather than bytes. */
int32_t qmdrv_switch_get_port_fdb_entries(uint32_t volt, uint32_t port_no, uint32_t max_size, uint32_t *count,
                                          switch_fdb_entry_t *entries);
int32_t qmdrv_switch_delete_port_dynamic_fdb_entry(uint32_t volt, uint32_t port_no);
int32_t qmdrv_switch_set_port_mac_learning_mode(uint32_t unit, uint32_t port, uint32_t mode);
int32_t qmdrv_switch_get_port_mac_learning_mode(uint32_t unit, uint32_t port, uint32_t *mode);
/* The simulated MAC table is indexed by VS VLAN and address together, so one address can have an
   entry in several VLANs. That is why a lookup by a single MAC needs an array and a bound. */
int32_t qmdrv_switch_get_fdb_by_mac(uint32_t unit, const uint8_t *mac, uint32_t max_size, uint32_t *count,
                                    switch_fdb_entry_t *entries);
int32_t qmdrv_switch_get_fdb_by_vlan(uint32_t unit, uint32_t vlan, uint32_t max_size, uint32_t *count,
                                     switch_fdb_entry_t *entries);
int32_t qmdrv_switch_get_multicast_entries(uint32_t volt, uint32_t max_size, uint32_t *count,
                                           switch_mc_entry_t *entries);
int32_t qmdrv_switch_l2_move_detect(uint32_t unit, uint32_t detect_enable, uint32_t drop_flag, uint32_t a4,
                                    uint32_t a5);
/* Gives back the enable word alone; drop_flag, a4 and a5 of qmdrv_switch_l2_move_detect are not
   returned, so a caller that must restore them has to remember them. */
int32_t qmdrv_switch_get_l2_move_enable(uint32_t volt_id, uint32_t *enable);
int32_t qmdrv_switch_set_port_learn_limit(uint32_t a1, uint32_t a2, uint32_t a3);
/* The simulated driver holds a learning limit for a volt and another for a flow, and its add_mac
   answers 0x704 when either is reached. Raising one therefore does not help while the other is
   exhausted. */
int32_t qmdrv_switch_set_volt_mac_learn_limit(uint32_t volt, int32_t limit);
int32_t qmdrv_switch_set_onu_mac_learn_limit(uint32_t volt, uint32_t port_no, uint32_t onu_id, int32_t num);
/* The count comes before the list here, the reverse of the IP binding and service calls. The
   simulator keys these entries by vsvlan << 16 | cvlan, so a C VLAN has at most one entry within a
   VS VLAN. */
int32_t qmdrv_switch_set_scvlan_forward_info(uint32_t volt, uint32_t port_no, uint32_t onu_id, uint32_t scvlan_count,
                                             switch_scvlan_t *list);
/* Volt and VLAN together name one row in the simulated driver, volt << 12 | VLAN: volt 2 with VLAN
   100 gives 8192 + 100 = 8292. Volt 7 with VLAN 4095 gives 32767, the last of its 32768 rows. */
int32_t qmdrv_switch_set_svlan_fwd_mode(uint32_t volt, uint32_t vlan, uint32_t mode);
/* Takes neither unit, volt nor port: the VLAN number and the address are all that select the
   entry. */
int32_t qmdrv_switch_del_mac_by_vlanmac(uint32_t vlan, const uint8_t *mac);
int32_t qmdrv_switch_fdb_ip_addr_bind_by_veip_index(uint32_t volt, uint32_t port_no, uint32_t onu_id,
                                                    uint32_t veip_index, ip_addr_detail *list, uint32_t num);
/* The three unbind calls widen in scope as arguments drop away: this one takes a single address
   record, the next a whole veip_index, and the last stops at the ONU. */
int32_t qmdrv_switch_fdb_single_ipaddr_unbind_by_veip_index(uint32_t volt, uint32_t port_no, uint32_t onu_id,
                                                            uint32_t veip_index, ip_addr_detail *record);
int32_t qmdrv_switch_fdb_ipaddr_unbind_by_veip_index(uint32_t volt, uint32_t port_no, uint32_t onu_id,
                                                     uint32_t veip_index);
int32_t qmdrv_switch_fdb_ipaddr_unbind_veip_index_by_onu(uint32_t volt, uint32_t port_no, uint32_t onu_id);
/* Separate from binding addresses: the simulated flow keeps its address list apart from its
   switches, and has one switch for IPv4 and one for IPv6. Each call carries one ip_type, so
   covering both takes two calls. */
int32_t qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index(uint32_t volt, uint32_t port_no, uint32_t onu_id,
                                                           uint32_t veip_index, uint32_t ip_type, uint32_t enable);

/* mc family */
int32_t qmdrv_switch_add_port_into_multicast_group(uint32_t volt, uint32_t port_no, uint32_t tunnel_id,
                                                   const uint8_t *mac, uint32_t vlan);
/* The simulated driver identifies a group by VS VLAN and MAC and keeps its member flows in a list.
   Pass the same mac and vlan as when adding, or a different group is addressed; port_no and
   tunnel_id tell which member is meant. */
int32_t qmdrv_switch_delete_port_from_multicast_group(uint32_t volt, uint32_t port_no, uint32_t tunnel_id,
                                                      const uint8_t *mac, uint32_t vlan);
int32_t qmdrv_switch_set_mc_flood_by_vlan(uint32_t unit, uint32_t mode, uint32_t vlan, uint32_t tunnel_id);
int32_t qmdrv_switch_get_port_multicast_stats(uint32_t a1, uint32_t port_no, uint32_t a3, void *out);
int32_t qmdrv_switch_multicast_set_stat_on_mcast_enable(uint32_t volt, uint32_t vlan, uint32_t port_no, uint32_t kind,
                                                        const uint8_t *mac, uint32_t enable);
/* The first five arguments match those of the enable call, so the same values address the same
   statistic. out has no size and no type to check against. */
int32_t qmdrv_switch_multicast_get_stat_on_mcast(uint32_t volt, uint32_t vlan, uint32_t port_no, uint32_t kind,
                                                 const uint8_t *mac, void *out);

/* port family */
int32_t qmdrv_switch_set_port_ingress_ratelimit(uint32_t a1, uint32_t port_no, uint32_t a3, uint32_t rate,
                                                uint32_t burst);
/* rate and burst come back in the order the setter takes them, so a pair read here can be written
   back unchanged. Both have the same type, and swapping them compiles silently. */
int32_t qmdrv_switch_get_port_ingress_ratelimit(uint32_t a1, uint32_t port_no, uint32_t a3, uint32_t *rate,
                                                uint32_t *burst);
int32_t qmdrv_switch_set_port_egress_ratelimit(uint32_t a1, uint32_t port_no, uint32_t a3, uint32_t rate,
                                               uint32_t burst);
int32_t qmdrv_switch_get_port_egress_ratelimit(uint32_t a1, uint32_t port_no, uint32_t a3, uint32_t *rate,
                                               uint32_t *burst);
int32_t qmdrv_switch_set_port_pktsuppress(uint32_t unit, uint32_t port, uint32_t packet_type,
                                          switch_pktsuppress_t *request);
int32_t qmdrv_switch_get_port_pktsuppress(uint32_t unit, uint32_t port, uint32_t packet_type,
                                          switch_pktsuppress_t *out);
int32_t qmdrv_switch_get_port_statis(uint32_t unit, uint32_t port, void *out);
int32_t qmdrv_switch_clear_port_statis(uint32_t unit, uint32_t port);
int32_t qmdrv_switch_set_pon_port_isolation(uint32_t unit, uint32_t enable);
int32_t qmdrv_switch_get_pon_port_isolation(uint32_t unit, uint32_t *enable);
int32_t qmdrv_switch_set_port_vlan_nonisolated(uint32_t a1, uint32_t a2, uint32_t a3);
int32_t qmdrv_switch_set_port_enable(uint32_t unit, uint32_t port, uint32_t enable);
int32_t qmdrv_switch_get_port_enable(uint32_t unit, uint32_t port, uint32_t *out);
int32_t qmdrv_switch_set_route_connect(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5);
/* The result is stored through a uint16_t pointer, so pass 16-bit storage; a cast uint32_t would
   have only half of it written. The value can then go straight into a uint32_t port argument, as
   widening loses nothing. */
int32_t qmdrv_switch_logicport_to_physicalport(uint32_t port, uint16_t *out);
int32_t qmdrv_switch_physicalport_to_logicport(uint32_t port, uint16_t *out);

/* qos family */
int32_t qmdrv_switch_set_port_schedule_mode(uint32_t volt, uint32_t port_no, uint8_t *sched_weight);
/* No length is passed, here or in the setter, so both sides must agree on the number of weights
   and out must have room for all of them. One byte each limits a weight to 255. */
int32_t qmdrv_switch_get_port_schedule_mode(uint32_t volt, uint32_t port_no, uint8_t *out);
int32_t qmdrv_switch_set_trust_mode(uint32_t a1, uint32_t mode);
int32_t qmdrv_switch_get_trust_mode(uint32_t a1, uint32_t *out);
int32_t qmdrv_switch_set_onu_shaper(uint32_t volt, uint32_t pon_port, uint32_t onu_id, uint32_t onu_type, uint32_t a5,
                                    switch_rate_t *dn_rate);
int32_t qmdrv_switch_get_port_queue_stats(uint32_t a1, uint32_t port_no, uint32_t queue, void *out);
int32_t qmdrv_switch_get_onu_queue_stats(uint32_t a1, uint32_t port_no, uint32_t onu_id, uint32_t queue, void *out);
int32_t qmdrv_switch_get_onu_statis(uint32_t pon_port, uint32_t onu_id, switch_onu_statis_t *out);
int32_t qmdrv_switch_clear_onu_statis(uint32_t pon_port, uint32_t onu_id);
int32_t qmdrv_switch_set_hqos_model(uint32_t volt, uint32_t model);
int32_t qmdrv_switch_get_hqos_model(uint32_t volt, uint32_t *out);

/* services family */
int32_t qmdrv_switch_add_onu_transparent_service(uint32_t volt, uint32_t pon_port, uint32_t tunnel);
int32_t qmdrv_switch_delete_onu_transparent_service(uint32_t volt, uint32_t pon_port, uint32_t tunnel);
int32_t qmdrv_switch_add_onu_vlan_service(uint32_t volt, uint32_t pon_port, onu_vlan_service *request);
int32_t qmdrv_switch_delete_onu_vlan_service(uint32_t volt, uint32_t pon_port, onu_vlan_service *request);
int32_t qmdrv_switch_delete_onuqinq_service_by_onu(uint32_t volt, uint32_t pon_port, uint32_t onu_id);
int32_t qmdrv_switch_add_port_vlan_service(uint32_t volt, uint32_t pon_port, switch_vlan_xlate_profile *services,
                                           uint32_t count);
/* Unlike the add call this one takes no count, so an array length cannot be conveyed; pass one
   profile at a time. */
int32_t qmdrv_switch_delete_port_vlan_service(uint32_t volt, uint32_t pon_port, switch_vlan_xlate_profile *services);
int32_t qmdrv_switch_delete_oltqinq_service_by_port(uint32_t volt, uint32_t pon_port);
int32_t qmdrv_switch_set_softvlan(uint32_t a1, uint32_t a2, uint32_t a3);
/* A TPID is a 16-bit value such as 0x8100 or 0x88A8 and belongs in the low half of the argument. A
   whole tag word like 0x81000064, cut to 16 bits, would leave 0x0064, the tag's VLAN part. */
int32_t qmdrv_switch_set_vlan_tpid(uint32_t a1, uint32_t a2, uint32_t tpid, uint32_t a4);
/* volt comes last here and in the next call, though it leads in the neighbouring service calls.
   Written in the usual order, volt 1 and PON port 3 would be taken as PON port 1 and value 3, with
   no compiler warning. */
int32_t qmdrv_switch_set_ponvolt_service(uint32_t pon_port, uint32_t value, uint32_t volt);
int32_t qmdrv_switch_set_onuvolt_service(uint32_t pon_port, uint32_t onu_id, uint32_t value, uint32_t volt);
int32_t qmdrv_switch_add_transparent_service(uint32_t volt, uint32_t pon_port, uint32_t onu_id,
                                             switch_transparent_elem *elements, uint32_t count, uint32_t bcflag,
                                             uint32_t ptag);
/* Removal goes by one tunnel, while the add call takes an array of elements. */
int32_t qmdrv_switch_del_transparent_service(uint32_t volt, uint32_t pon_port, uint32_t onu_id, uint32_t tunnel);
int32_t qmdrv_switch_add_onu_private_communicate_service(uint32_t volt, uint32_t pon_port, uint32_t onu_id,
                                                         switch_private_service *services, uint32_t count);
int32_t qmdrv_switch_del_onu_private_communicate_service(uint32_t volt, uint32_t pon_port, uint32_t onu_id);
/* As a per-flow query it passes on the implementation's result, so test for nonzero rather than
   for -1. out1 and out2 are both untyped, and exchanging them goes unnoticed by the compiler. */
int32_t qmdrv_switch_get_vlan_info_by_flow(uint32_t volt, uint32_t pon_port, uint32_t onu_id, uint32_t tunnel,
                                           void *out1, void *out2);
int32_t qmdrv_switch_set_transparent_flow_learn_flag(uint32_t volt, uint32_t pon_port, uint32_t onu_id, uint32_t a4,
                                                     uint32_t flag);
/* The map is made of 32-bit words, not bytes like the schedule weights, and its length is not
   passed; the getter's buffer must be as long as the map set here. */
int32_t qmdrv_switch_port_vlan_priority_map_set(uint32_t port, uint32_t *map);
int32_t qmdrv_switch_port_vlan_priority_map_get(uint32_t port, uint32_t *out);
int32_t qmdrv_switch_set_tunnel_id_forward(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4);
int32_t qmdrv_switch_vlan_get_l2_smac_filter_enable(uint32_t mode, uint32_t volt, uint32_t vlan, uint32_t *enable);
/* enable is a value here and a pointer in the getter. Both return the implementation's own code,
   so a check for -1 alone can miss a failure. */
int32_t qmdrv_switch_vlan_set_l2_smac_filter_enable(uint32_t mode, uint32_t volt, uint32_t vlan, uint32_t enable);
int32_t qmdrv_switch_get_dn_vlan_info_by_flow(uint32_t volt, uint32_t pon_port, uint32_t onu_id, uint32_t tunnel,
                                              void *out);

/* Kept for the host's use; they do nothing and return 0. */
int32_t qmdrv_switch_vro_field_filter(void);
int32_t qmdrv_switch_vro_field_filter_type(void);
/* C linkage keeps the plain function name as the symbol, so a host can resolve it by that name; it
   also rules out overloads, which is why each variant has a name of its own. */
int32_t qmdrv_switch_vro_onu_service_init(void);

#ifdef __cplusplus
}
#endif

#endif /* QMDRV_SWITCH_API_H */
