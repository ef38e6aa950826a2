/*
 * Dispatch table: one writable function pointer per API operation, bound
 * when the library is loaded to this card's chip implementation
 * (switch_vro40735_*).  Another chip is served by binding these to its own
 * functions; the API wrappers do not change.
 */
#ifndef QMDRV_SWITCH_DISPATCH_H
#define QMDRV_SWITCH_DISPATCH_H

#include <stdint.h>

#include "qmdrv_switch_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* acl family */
typedef int32_t (*switch_set_acl_fn_t)(uint32_t unit, in_port_info *port_info, acl_rule *rule);
/* The extern line declares the pointer and reserves no storage, so one source file has to define
   it. It is not const, which is what lets a binding be replaced at run time. A replacement must
   match the typedef exactly, because calling a function through a pointer of an incompatible type
   is undefined behaviour in C. */
extern switch_set_acl_fn_t switch_set_acl_dispatch;
/* Deletion takes the same two descriptors as the set operation and no handle, so a caller that
   wants to remove a rule later must still be able to present its port_info and rule. */
typedef int32_t (*switch_delete_acl_fn_t)(uint32_t unit, in_port_info *port_info, acl_rule *rule);
extern switch_delete_acl_fn_t switch_delete_acl_dispatch;
/* The enable, disable, get and clear operations share these first four parameters, so one argument
   set serves them all. The 16-bit ones are narrowed silently from wider values: 65537 arrives as
   1. */
typedef int32_t (*switch_stat_on_mcast_enable_fn_t)(uint32_t a1, uint16_t a2, uint32_t a3, uint16_t a4);
extern switch_stat_on_mcast_enable_fn_t switch_stat_on_mcast_enable_dispatch;
typedef int32_t (*switch_stat_on_mcast_disable_fn_t)(uint32_t a1, uint16_t a2, uint32_t a3, uint16_t a4);
extern switch_stat_on_mcast_disable_fn_t switch_stat_on_mcast_disable_dispatch;
/* out is untyped, so the compiler cannot check the buffer against what the bound function writes.
   Caller and implementation must agree on its size and layout. The same holds for the other void
   pointers in this table. */
typedef int32_t (*switch_stat_on_mcast_get_fn_t)(uint32_t a1, uint16_t a2, uint32_t a3, uint16_t a4, void *out);
extern switch_stat_on_mcast_get_fn_t switch_stat_on_mcast_get_dispatch;
typedef int32_t (*switch_stat_on_mcast_clear_fn_t)(uint32_t a1, uint16_t a2, uint32_t a3, uint16_t a4);
extern switch_stat_on_mcast_clear_fn_t switch_stat_on_mcast_clear_dispatch;
/* The enable value comes first here, while the set and delete operations above open with unit.
   Both are uint32_t, so a call with the arguments in the wrong order still compiles. */
typedef int32_t (*switch_set_acl_eoc_enable_fn_t)(uint32_t enable, uint32_t a2);
extern switch_set_acl_eoc_enable_fn_t switch_set_acl_eoc_enable_dispatch;

/* common family */
typedef int32_t (*switch_init_fn_t)(uint32_t unit, uint32_t stage);
/* Initialisation goes through a single pointer with the stage as an argument, so an implementation
   that does different work per stage has to branch on it internally. */
extern switch_init_fn_t switch_init_dispatch;
typedef int32_t (*switch_set_mirror_fn_t)(uint32_t a1, uint32_t a2, uint16_t a3, uint16_t a4, uint16_t a5);
extern switch_set_mirror_fn_t switch_set_mirror_dispatch;
typedef int32_t (*switch_get_chip_info_fn_t)(uint32_t unit, uint8_t *a, uint8_t *b);
extern switch_get_chip_info_fn_t switch_get_chip_info_dispatch;
/* No buffer length goes with name, so the bound function cannot tell how much room it has. The
   caller must supply space for the longest name the implementation can write. */
typedef int32_t (*switch_get_virtual_eth_name_fn_t)(uint32_t unit, uint8_t index, char *name);
extern switch_get_virtual_eth_name_fn_t switch_get_virtual_eth_name_dispatch;
/* The reading is signed, so values below zero can be represented. Keep it in an int32_t: copied to
   a uint32_t, -5 would become 4294967291. */
typedef int32_t (*switch_get_temperature_fn_t)(uint32_t unit, int32_t *out);
extern switch_get_temperature_fn_t switch_get_temperature_dispatch;
typedef int32_t (*switch_get_nni_port_capability_fn_t)(uint32_t unit, switch_port_capability_t *entry);
extern switch_get_nni_port_capability_fn_t switch_get_nni_port_capability_dispatch;
/* count travels with entries because a pointer parameter carries no length. A count larger than
   the array would let the bound function read past its end. The get counterpart has no such
   argument. */
typedef int32_t (*switch_set_nni_port_capability_fn_t)(uint32_t unit, switch_port_capability_t *entries,
                                                       uint32_t count);
extern switch_set_nni_port_capability_fn_t switch_set_nni_port_capability_dispatch;

/* cpu family */
typedef int32_t (*switch_send_packet_fn_t)(uint32_t unit, tx_info *request);
/* request is not const, so the signature lets an implementation modify the tx_info. A caller that
   reuses one descriptor for several packets should not assume from the type that it comes back
   unchanged. */
extern switch_send_packet_fn_t switch_send_packet_dispatch;
/* Registration takes no context pointer, so state that a handler needs must come from its own
   arguments or from static data. The cpu family has no separate unregister pointer. */
typedef int32_t (*switch_reg_rx_handle_fn_t)(uint32_t unit, uint32_t priority, switch_rx_handler_t handler);
extern switch_reg_rx_handle_fn_t switch_reg_rx_handle_dispatch;
/* This mode is a structure passed by pointer, whereas the VLAN mode below is a plain word passed
   by value. */
typedef int32_t (*switch_set_voice_manage_mode_fn_t)(uint32_t unit, switch_manage_mode_t *mode);
extern switch_set_voice_manage_mode_fn_t switch_set_voice_manage_mode_dispatch;
typedef int32_t (*switch_set_manage_vlan_mode_fn_t)(uint32_t unit, uint32_t mode);
extern switch_set_manage_vlan_mode_fn_t switch_set_manage_vlan_mode_dispatch;

/* fdb family */
typedef int32_t (*switch_set_agingtime_fn_t)(uint32_t unit, int32_t aging_time);
/* Set and get both use int32_t, so a value that was read can be handed back without conversion.
   Negative numbers fit the type, and refusing them is left to the code behind the pointer. */
extern switch_set_agingtime_fn_t switch_set_agingtime_dispatch;
typedef int32_t (*switch_get_agingtime_fn_t)(uint32_t unit, int32_t *out);
extern switch_get_agingtime_fn_t switch_get_agingtime_dispatch;
typedef int32_t (*switch_add_port_fdb_entry_fn_t)(uint32_t unit, uint16_t port, switch_fdb_entry_t *entry);
extern switch_add_port_fdb_entry_fn_t switch_add_port_fdb_entry_dispatch;
/* The entry is identified by a whole switch_fdb_entry_t, as in the add operation, and not by an
   index. Both pointers have the same function type, so the compiler does not notice if the two
   bindings are exchanged. */
typedef int32_t (*switch_delete_port_fdb_entry_fn_t)(uint32_t unit, uint16_t port, switch_fdb_entry_t *entry);
extern switch_delete_port_fdb_entry_fn_t switch_delete_port_fdb_entry_dispatch;
typedef int32_t (*switch_flush_port_fdb_entries_fn_t)(uint32_t unit, uint16_t port);
extern switch_flush_port_fdb_entries_fn_t switch_flush_port_fdb_entries_dispatch;
/* entries carries no length of its own, so max_size is what tells the implementation how much room
   there is, and count is a pointer so that a number can come back. Keep max_size no larger than
   the array really is. */
typedef int32_t (*switch_get_port_fdb_entries_fn_t)(uint32_t volt, uint16_t port_no, uint32_t max_size, uint32_t *count,
                                                    switch_fdb_entry_t *entries);
extern switch_get_port_fdb_entries_fn_t switch_get_port_fdb_entries_dispatch;
/* This has the same function type as switch_flush_port_fdb_entries_fn_t: a 32-bit word, then a
   16-bit port. Binding one in place of the other compiles, so the assignment itself needs checking
   when another chip is added. */
typedef int32_t (*switch_delete_port_dynamic_fdb_entry_fn_t)(uint32_t volt, uint16_t port_no);
extern switch_delete_port_dynamic_fdb_entry_fn_t switch_delete_port_dynamic_fdb_entry_dispatch;
typedef int32_t (*switch_set_port_mac_learning_mode_fn_t)(uint32_t unit, uint16_t port, uint32_t mode);
extern switch_set_port_mac_learning_mode_fn_t switch_set_port_mac_learning_mode_dispatch;
typedef int32_t (*switch_get_port_mac_learning_mode_fn_t)(uint32_t unit, uint16_t port, uint32_t *mode);
extern switch_get_port_mac_learning_mode_fn_t switch_get_port_mac_learning_mode_dispatch;
/* The same address can be present in more than one VLAN, hence the array and count in place of a
   single result. mac is a bare byte pointer, and an Ethernet address takes 6 readable bytes. */
typedef int32_t (*switch_get_fdb_by_mac_fn_t)(uint32_t unit, const uint8_t *mac, uint32_t max_size, uint32_t *count,
                                              switch_fdb_entry_t *entries);
extern switch_get_fdb_by_mac_fn_t switch_get_fdb_by_mac_dispatch;
/* uint16_t is wider than the 12-bit VLAN ID of 802.1Q, so the type does not reject 4096 and above.
   A range check has to be made in code. */
typedef int32_t (*switch_get_fdb_by_vlan_fn_t)(uint32_t unit, uint16_t vlan, uint32_t max_size, uint32_t *count,
                                               switch_fdb_entry_t *entries);
extern switch_get_fdb_by_vlan_fn_t switch_get_fdb_by_vlan_dispatch;
/* The result type is switch_mc_entry_t, not switch_fdb_entry_t, so buffers of the unicast queries
   cannot be reused here. There is no port argument to narrow the listing. */
typedef int32_t (*switch_get_multicast_entries_fn_t)(uint32_t volt, uint32_t max_size, uint32_t *count,
                                                     switch_mc_entry_t *entries);
extern switch_get_multicast_entries_fn_t switch_get_multicast_entries_dispatch;
/* Five consecutive uint32_t arguments give the compiler nothing to tell them apart: exchanging
   detect_enable and drop_flag would compile without a diagnostic. */
typedef int32_t (*switch_l2_move_detect_fn_t)(uint32_t unit, uint32_t detect_enable, uint32_t drop_flag, uint32_t a4,
                                              uint32_t a5);
extern switch_l2_move_detect_fn_t switch_l2_move_detect_dispatch;
/* One word comes back here, while the setter takes four after unit, so the pair does not work as a
   symmetric save and restore. */
typedef int32_t (*switch_get_l2_move_enable_fn_t)(uint32_t volt_id, uint32_t *enable);
extern switch_get_l2_move_enable_fn_t switch_get_l2_move_enable_dispatch;
typedef int32_t (*switch_set_port_learn_limit_fn_t)(uint32_t a1, uint32_t a2, uint32_t a3);
extern switch_set_port_learn_limit_fn_t switch_set_port_learn_limit_dispatch;
/* The limit is signed here and in the ONU variant below, but the port variant above takes unsigned
   words. A negative value passed there is converted: -1 becomes 4294967295. */
typedef int32_t (*switch_set_volt_mac_learn_limit_fn_t)(uint32_t volt, int32_t limit);
extern switch_set_volt_mac_learn_limit_fn_t switch_set_volt_mac_learn_limit_dispatch;
typedef int32_t (*switch_set_onu_mac_learn_limit_fn_t)(uint32_t volt, uint16_t port_no, uint16_t onu_id, int32_t num);
extern switch_set_onu_mac_learn_limit_fn_t switch_set_onu_mac_learn_limit_dispatch;
/* The element count is 16 bits wide and stands before the list. A count of 65536 would arrive as
   0, so a larger list must be bounded by the caller. */
typedef int32_t (*switch_set_scvlan_forward_info_fn_t)(uint32_t volt, uint16_t port_no, uint16_t onu_id,
                                                       uint16_t scvlan_count, switch_scvlan_t *list);
extern switch_set_scvlan_forward_info_fn_t switch_set_scvlan_forward_info_dispatch;
typedef int32_t (*switch_set_svlan_fwd_mode_fn_t)(uint32_t volt, uint16_t vlan, uint32_t mode);
extern switch_set_svlan_fwd_mode_fn_t switch_set_svlan_fwd_mode_dispatch;
/* There is no unit or volt argument, so the caller cannot say which unit is meant. The lookup key
   is the VLAN and address pair. */
typedef int32_t (*switch_del_mac_by_vlanmac_fn_t)(uint16_t vlan, const uint8_t *mac);
extern switch_del_mac_by_vlanmac_fn_t switch_del_mac_by_vlanmac_dispatch;
/* Here the list comes before its length, the reverse of switch_set_scvlan_forward_info_fn_t. The
   target is named by four values from volt down to veip_index, and the 8-bit index wraps: 256
   arrives as 0. */
typedef int32_t (*switch_fdb_ip_addr_bind_by_veip_index_fn_t)(uint32_t volt, uint16_t port_no, uint16_t onu_id,
        uint8_t veip_index, ip_addr_detail *list, uint16_t num);
extern switch_fdb_ip_addr_bind_by_veip_index_fn_t switch_fdb_ip_addr_bind_by_veip_index_dispatch;
/* Unbinding comes in three scopes, told apart by how much of the key is passed: one address record
   here, a veip_index without a record next, and an ONU without a veip_index last. Leaving out an
   argument therefore widens what is addressed. */
typedef int32_t (*switch_fdb_single_ipaddr_unbind_by_veip_index_fn_t)(uint32_t volt, uint16_t port_no, uint16_t onu_id,
        uint8_t veip_index, ip_addr_detail *record);
extern switch_fdb_single_ipaddr_unbind_by_veip_index_fn_t switch_fdb_single_ipaddr_unbind_by_veip_index_dispatch;
typedef int32_t (*switch_fdb_ipaddr_unbind_by_veip_index_fn_t)(uint32_t volt, uint16_t port_no, uint16_t onu_id,
        uint8_t veip_index);
extern switch_fdb_ipaddr_unbind_by_veip_index_fn_t switch_fdb_ipaddr_unbind_by_veip_index_dispatch;
typedef int32_t (*switch_fdb_ipaddr_unbind_veip_index_by_onu_fn_t)(uint32_t volt, uint16_t port_no, uint16_t onu_id);
extern switch_fdb_ipaddr_unbind_veip_index_by_onu_fn_t switch_fdb_ipaddr_unbind_veip_index_by_onu_dispatch;
/* enable is 8 bits wide, so pass 0 or 1 and not a masked flag word: 0x100 would be narrowed to 0
   and read as disabled. ip_type is a separate selector, so each address type is given in its own
   call. */
typedef int32_t (*switch_fdb_set_ip_spoof_enable_by_veip_index_fn_t)(uint32_t volt, uint16_t port_no, uint16_t onu_id,
        uint8_t veip_index, uint32_t ip_type, uint8_t enable);
extern switch_fdb_set_ip_spoof_enable_by_veip_index_fn_t switch_fdb_set_ip_spoof_enable_by_veip_index_dispatch;

/* mc family */
typedef int32_t (*switch_add_port_into_multicast_group_fn_t)(uint32_t volt, uint16_t port_no, uint32_t tunnel_id,
        const uint8_t *mac, uint16_t vlan);
extern switch_add_port_into_multicast_group_fn_t switch_add_port_into_multicast_group_dispatch;
/* Leaving a group takes the same five arguments as joining it, so a caller can undo a join by
   repeating its argument set. The function types are identical too, which means exchanged bindings
   go unnoticed at compile time. */
typedef int32_t (*switch_delete_port_from_multicast_group_fn_t)(uint32_t volt, uint16_t port_no, uint32_t tunnel_id,
        const uint8_t *mac, uint16_t vlan);
extern switch_delete_port_from_multicast_group_fn_t switch_delete_port_from_multicast_group_dispatch;
/* tunnel_id is the last argument here, while the group operations above place it before the
   address. mode stands ahead of the VLAN it applies to. */
typedef int32_t (*switch_set_mc_flood_by_vlan_fn_t)(uint32_t unit, uint32_t mode, uint16_t vlan, uint32_t tunnel_id);
extern switch_set_mc_flood_by_vlan_fn_t switch_set_mc_flood_by_vlan_dispatch;
typedef int32_t (*switch_get_port_multicast_stats_fn_t)(uint32_t a1, uint16_t port_no, uint32_t a3, void *out);
extern switch_get_port_multicast_stats_fn_t switch_get_port_multicast_stats_dispatch;
/* The VLAN is second and a 32-bit port_no third, whereas joining a group takes a 16-bit port_no
   second. A call copied from there would compile with port and VLAN exchanged. */
typedef int32_t (*switch_multicast_set_stat_on_mcast_enable_fn_t)(uint32_t volt, uint16_t vlan, uint32_t port_no,
        uint16_t kind, const uint8_t *mac, uint8_t enable);
extern switch_multicast_set_stat_on_mcast_enable_fn_t switch_multicast_set_stat_on_mcast_enable_dispatch;
/* The key is the same as in the enable operation, from volt through mac, with the result buffer in
   place of the enable byte. Use the same five values to address the same statistics. */
typedef int32_t (*switch_multicast_get_stat_on_mcast_fn_t)(uint32_t volt, uint16_t vlan, uint32_t port_no,
                                                           uint16_t kind, const uint8_t *mac, void *out);
extern switch_multicast_get_stat_on_mcast_fn_t switch_multicast_get_stat_on_mcast_dispatch;

/* port family */
typedef int32_t (*switch_set_port_ingress_ratelimit_fn_t)(uint32_t a1, uint16_t port_no, uint32_t a3, uint32_t rate,
                                                          uint32_t burst);
extern switch_set_port_ingress_ratelimit_fn_t switch_set_port_ingress_ratelimit_dispatch;
/* The getter mirrors the setter, with rate and burst in the same order but passed by pointer. Both
   are uint32_t, so exchanging them is not diagnosed. */
typedef int32_t (*switch_get_port_ingress_ratelimit_fn_t)(uint32_t a1, uint16_t port_no, uint32_t a3, uint32_t *rate,
                                                          uint32_t *burst);
extern switch_get_port_ingress_ratelimit_fn_t switch_get_port_ingress_ratelimit_dispatch;
/* The egress pair has the same function types as the ingress pair, so a crossed binding would
   compile and limit the wrong direction. */
typedef int32_t (*switch_set_port_egress_ratelimit_fn_t)(uint32_t a1, uint16_t port_no, uint32_t a3, uint32_t rate,
                                                         uint32_t burst);
extern switch_set_port_egress_ratelimit_fn_t switch_set_port_egress_ratelimit_dispatch;
typedef int32_t (*switch_get_port_egress_ratelimit_fn_t)(uint32_t a1, uint16_t port_no, uint32_t a3, uint32_t *rate,
                                                         uint32_t *burst);
extern switch_get_port_egress_ratelimit_fn_t switch_get_port_egress_ratelimit_dispatch;
/* The setting is addressed by port and packet_type together, so covering several packet types on
   one port takes one call per type. */
typedef int32_t (*switch_set_port_pktsuppress_fn_t)(uint32_t unit, uint16_t port, uint32_t packet_type,
                                                    switch_pktsuppress_t *request);
extern switch_set_port_pktsuppress_fn_t switch_set_port_pktsuppress_dispatch;
typedef int32_t (*switch_get_port_pktsuppress_fn_t)(uint32_t unit, uint16_t port, uint32_t packet_type,
                                                    switch_pktsuppress_t *out);
extern switch_get_port_pktsuppress_fn_t switch_get_port_pktsuppress_dispatch;
typedef int32_t (*switch_get_port_statis_fn_t)(uint32_t unit, uint16_t port, void *out);
extern switch_get_port_statis_fn_t switch_get_port_statis_dispatch;
typedef int32_t (*switch_clear_port_statis_fn_t)(uint32_t unit, uint16_t port);
extern switch_clear_port_statis_fn_t switch_clear_port_statis_dispatch;
/* No port is passed, so isolation is switched for the unit as a whole and not for one PON port. */
typedef int32_t (*switch_set_pon_port_isolation_fn_t)(uint32_t unit, uint32_t enable);
extern switch_set_pon_port_isolation_fn_t switch_set_pon_port_isolation_dispatch;
typedef int32_t (*switch_get_pon_port_isolation_fn_t)(uint32_t unit, uint32_t *enable);
extern switch_get_pon_port_isolation_fn_t switch_get_pon_port_isolation_dispatch;
typedef int32_t (*switch_set_port_vlan_nonisolated_fn_t)(uint32_t a1, uint32_t a2, uint32_t a3);
extern switch_set_port_vlan_nonisolated_fn_t switch_set_port_vlan_nonisolated_dispatch;
typedef int32_t (*switch_set_port_enable_fn_t)(uint32_t unit, uint16_t port, uint32_t enable);
extern switch_set_port_enable_fn_t switch_set_port_enable_dispatch;
typedef int32_t (*switch_get_port_enable_fn_t)(uint32_t unit, uint16_t port, uint32_t *out);
extern switch_get_port_enable_fn_t switch_get_port_enable_dispatch;
typedef int32_t (*switch_set_route_connect_fn_t)(uint32_t a1, uint32_t a2, uint16_t a3, uint16_t a4, uint32_t a5);
extern switch_set_route_connect_fn_t switch_set_route_connect_dispatch;
/* The converted number is returned through out, which keeps it apart from the int32_t result. The
   reverse conversion has an identical type, so using the wrong one yields a wrong port number and
   no compile error. */
typedef int32_t (*switch_logicport_to_physicalport_fn_t)(uint16_t port, uint16_t *out);
extern switch_logicport_to_physicalport_fn_t switch_logicport_to_physicalport_dispatch;
typedef int32_t (*switch_physicalport_to_logicport_fn_t)(uint16_t port, uint16_t *out);
extern switch_physicalport_to_logicport_fn_t switch_physicalport_to_logicport_dispatch;

/* qos family */
typedef int32_t (*switch_set_port_schedule_mode_fn_t)(uint32_t volt, uint16_t port_no, uint8_t *sched_weight);
/* sched_weight is a bare byte pointer with no count. The number of weights is an agreement between
   caller and implementation, and a shorter array would be read past its end. */
extern switch_set_port_schedule_mode_fn_t switch_set_port_schedule_mode_dispatch;
typedef int32_t (*switch_get_port_schedule_mode_fn_t)(uint32_t volt, uint16_t port_no, uint8_t *out);
extern switch_get_port_schedule_mode_fn_t switch_get_port_schedule_mode_dispatch;
typedef int32_t (*switch_set_trust_mode_fn_t)(uint32_t a1, uint32_t mode);
extern switch_set_trust_mode_fn_t switch_set_trust_mode_dispatch;
typedef int32_t (*switch_get_trust_mode_fn_t)(uint32_t a1, uint32_t *out);
extern switch_get_trust_mode_fn_t switch_get_trust_mode_dispatch;
/* pon_port and onu_id are neighbouring uint16_t arguments, so exchanging them compiles. The same
   pair recurs throughout the ONU operations below. */
typedef int32_t (*switch_set_onu_shaper_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id, uint32_t onu_type,
                                              uint32_t a5, switch_rate_t *dn_rate);
extern switch_set_onu_shaper_fn_t switch_set_onu_shaper_dispatch;
/* The port and ONU queue counters are separate operations: the ONU form inserts onu_id before
   queue. queue is 8 bits wide in both. */
typedef int32_t (*switch_get_port_queue_stats_fn_t)(uint32_t a1, uint16_t port_no, uint8_t queue, void *out);
extern switch_get_port_queue_stats_fn_t switch_get_port_queue_stats_dispatch;
typedef int32_t (*switch_get_onu_queue_stats_fn_t)(uint32_t a1, uint16_t port_no, uint16_t onu_id, uint8_t queue,
                                                   void *out);
extern switch_get_onu_queue_stats_fn_t switch_get_onu_queue_stats_dispatch;
/* This pointer and the clear one below lack the _dispatch suffix. The plain operation name is thus
   already a variable, a call written with it goes straight through the pointer, and a function of
   the same name cannot be declared alongside this header. */
typedef int32_t (*switch_get_onu_statis_fn_t)(uint16_t pon_port, uint16_t onu_id, switch_onu_statis_t *out);
extern switch_get_onu_statis_fn_t switch_get_onu_statis;
typedef int32_t (*switch_clear_onu_statis_fn_t)(uint16_t pon_port, uint16_t onu_id);
extern switch_clear_onu_statis_fn_t switch_clear_onu_statis;
/* The model is chosen per volt, with no port or ONU argument to narrow it. */
typedef int32_t (*switch_set_hqos_model_fn_t)(uint32_t volt, uint32_t model);
extern switch_set_hqos_model_fn_t switch_set_hqos_model_dispatch;
typedef int32_t (*switch_get_hqos_model_fn_t)(uint32_t volt, uint32_t *out);
extern switch_get_hqos_model_fn_t switch_get_hqos_model_dispatch;

/* services family */
typedef int32_t (*switch_add_onu_transparent_service_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t tunnel);
extern switch_add_onu_transparent_service_fn_t switch_add_onu_transparent_service_dispatch;
/* The third argument is a tunnel, while switch_delete_onuqinq_service_by_onu_fn_t has an onu_id in
   that position. The function types are the same, so neither a mixed-up argument nor a mixed-up
   binding is diagnosed. */
typedef int32_t (*switch_delete_onu_transparent_service_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t tunnel);
extern switch_delete_onu_transparent_service_fn_t switch_delete_onu_transparent_service_dispatch;
typedef int32_t (*switch_add_onu_vlan_service_fn_t)(uint32_t volt, uint16_t pon_port, onu_vlan_service *request);
extern switch_add_onu_vlan_service_fn_t switch_add_onu_vlan_service_dispatch;
/* Deletion takes the full service descriptor again, so the caller must keep or rebuild the one it
   used for adding. */
typedef int32_t (*switch_delete_onu_vlan_service_fn_t)(uint32_t volt, uint16_t pon_port, onu_vlan_service *request);
extern switch_delete_onu_vlan_service_fn_t switch_delete_onu_vlan_service_dispatch;
typedef int32_t (*switch_delete_onuqinq_service_by_onu_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id);
extern switch_delete_onuqinq_service_by_onu_fn_t switch_delete_onuqinq_service_by_onu_dispatch;
typedef int32_t (*switch_add_port_vlan_service_fn_t)(uint32_t volt, uint16_t pon_port,
                                                     switch_vlan_xlate_profile *services, uint32_t count);
extern switch_add_port_vlan_service_fn_t switch_add_port_vlan_service_dispatch;
/* Unlike the add operation, this takes no count, so the signature does not say how many profiles
   are read. Establish that from the bound function before passing an array. */
typedef int32_t (*switch_delete_port_vlan_service_fn_t)(uint32_t volt, uint16_t pon_port,
                                                        switch_vlan_xlate_profile *services);
extern switch_delete_port_vlan_service_fn_t switch_delete_port_vlan_service_dispatch;
typedef int32_t (*switch_delete_oltqinq_service_by_port_fn_t)(uint32_t volt, uint16_t pon_port);
extern switch_delete_oltqinq_service_by_port_fn_t switch_delete_oltqinq_service_by_port_dispatch;
typedef int32_t (*switch_set_softvlan_fn_t)(uint32_t a1, uint32_t a2, uint32_t a3);
extern switch_set_softvlan_fn_t switch_set_softvlan_dispatch;
/* tpid is the 16-bit tag protocol identifier that precedes a VLAN tag, 0x8100 for a standard
   802.1Q tag. */
typedef int32_t (*switch_set_vlan_tpid_fn_t)(uint32_t a1, uint32_t a2, uint16_t tpid, uint32_t a4);
extern switch_set_vlan_tpid_fn_t switch_set_vlan_tpid_dispatch;
/* volt is the last argument here and in the ONU variant, while the neighbouring operations put it
   first. Passing it first compiles, but it is then narrowed to 16 bits and taken as the PON port. */
typedef int32_t (*switch_set_ponvolt_service_fn_t)(uint16_t pon_port, uint32_t value, uint32_t volt);
extern switch_set_ponvolt_service_fn_t switch_set_ponvolt_service_dispatch;
typedef int32_t (*switch_set_onuvolt_service_fn_t)(uint16_t pon_port, uint16_t onu_id, uint32_t value, uint32_t volt);
extern switch_set_onuvolt_service_fn_t switch_set_onuvolt_service_dispatch;
/* count, bcflag and ptag are three uint16_t values in a row, so their order is not checked. count
   belongs to elements and must not exceed the array. */
typedef int32_t (*switch_add_transparent_service_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id,
                                                       switch_transparent_elem *elements, uint16_t count,
                                                       uint16_t bcflag, uint16_t ptag);
extern switch_add_transparent_service_fn_t switch_add_transparent_service_dispatch;
/* One tunnel is named per call, whereas the add operation accepts an array. A single delete is
   therefore not the mirror image of an add with a count above 1. */
typedef int32_t (*switch_del_transparent_service_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id,
                                                       uint16_t tunnel);
extern switch_del_transparent_service_fn_t switch_del_transparent_service_dispatch;
typedef int32_t (*switch_add_onu_private_communicate_service_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id,
        switch_private_service *services, uint16_t count);
extern switch_add_onu_private_communicate_service_fn_t switch_add_onu_private_communicate_service_dispatch;
/* Private services are added as a list but deleted by ONU alone, so this table offers no way to
   name a single one for removal. */
typedef int32_t (*switch_del_onu_private_communicate_service_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id);
extern switch_del_onu_private_communicate_service_fn_t switch_del_onu_private_communicate_service_dispatch;
/* Two untyped results are returned here, against one in the dn variant further down. Both buffers
   have to be provided, each with the layout its implementation expects. */
typedef int32_t (*switch_get_vlan_info_by_flow_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id, uint16_t tunnel,
                                                     void *out1, void *out2);
extern switch_get_vlan_info_by_flow_fn_t switch_get_vlan_info_by_flow_dispatch;
typedef int32_t (*switch_set_transparent_flow_learn_flag_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id,
        uint32_t a4, uint16_t flag);
extern switch_set_transparent_flow_learn_flag_fn_t switch_set_transparent_flow_learn_flag_dispatch;
/* port is 32 bits wide here, unlike the 16-bit ports elsewhere in this family. map is a pointer to
   32-bit words without a length, so its element count is fixed by the implementation. */
typedef int32_t (*switch_port_vlan_priority_map_set_fn_t)(uint32_t port, uint32_t *map);
extern switch_port_vlan_priority_map_set_fn_t switch_port_vlan_priority_map_set_dispatch;
typedef int32_t (*switch_port_vlan_priority_map_get_fn_t)(uint32_t port, uint32_t *out);
extern switch_port_vlan_priority_map_get_fn_t switch_port_vlan_priority_map_get_dispatch;
typedef int32_t (*switch_set_tunnel_id_forward_fn_t)(uint16_t a1, uint16_t a2, uint16_t a3, uint16_t a4);
extern switch_set_tunnel_id_forward_fn_t switch_set_tunnel_id_forward_dispatch;
/* The widths are the reverse of the usual ones: volt is 16 bits and vlan 32 bits, with mode in
   front. A call written in the common volt-first order still compiles and passes the wrong values. */
typedef int32_t (*switch_vlan_get_l2_smac_filter_enable_fn_t)(uint32_t mode, uint16_t volt, uint32_t vlan,
        uint32_t *enable);
extern switch_vlan_get_l2_smac_filter_enable_fn_t switch_vlan_get_l2_smac_filter_enable_dispatch;
/* The first three arguments match the getter, so the same key can be used to read a setting,
   change it and restore it. */
typedef int32_t (*switch_vlan_set_l2_smac_filter_enable_fn_t)(uint32_t mode, uint16_t volt, uint32_t vlan,
        uint32_t enable);
extern switch_vlan_set_l2_smac_filter_enable_fn_t switch_vlan_set_l2_smac_filter_enable_dispatch;
typedef int32_t (*switch_get_dn_vlan_info_by_flow_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id,
                                                        uint16_t tunnel, void *out);
extern switch_get_dn_vlan_info_by_flow_fn_t switch_get_dn_vlan_info_by_flow_dispatch;

/* Reserved areas kept for the host, zero at load; the library never uses them. */
#define SWITCH_JUMP_TABLE_AREA_SIZE 8192u
/* Begin and End are separate objects, and C does not promise that End directly follows Begin in
   memory. Take the length from SWITCH_JUMP_TABLE_AREA_SIZE, 8192 bytes per area, and not from the
   difference of the two addresses. */
extern uint8_t qmpJumpTableEntryBegin_0[SWITCH_JUMP_TABLE_AREA_SIZE];
extern uint8_t qmpJumpTableEntryEnd_0[1];
extern uint8_t qmpJumpTableEntryBegin_1[SWITCH_JUMP_TABLE_AREA_SIZE];
extern uint8_t qmpJumpTableEntryEnd_1[1];

#ifdef __cplusplus
}
#endif

#endif /* QMDRV_SWITCH_DISPATCH_H */
