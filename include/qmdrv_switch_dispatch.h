/**
 * @file qmdrv_switch_dispatch.h
 * @brief Dispatch table: one writable function pointer per API operation.
 *
 * Each exported wrapper of qmdrv_switch_api.h calls one entry of this table.
 * On this card every entry is bound, when the library is loaded, to its chip
 * implementation (switch_vro40735_*, qmdrv_switch_impl.h); nothing in the
 * library changes the binding.  Another chip is served by binding these to
 * its own functions; the wrappers do not change.  A host does not need the
 * table to use the library: call the wrappers.  An entry's function takes the
 * wrapper's arguments in the same order, the positions the wrapper narrows
 * declared 16 or 8 bits wide, and answers a result code of
 * qmdrv_switch_result.h.
 */
#ifndef QMDRV_SWITCH_DISPATCH_H
#define QMDRV_SWITCH_DISPATCH_H

#include <stdint.h>

#include "qmdrv_switch_result.h"
#include "qmdrv_switch_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* acl family */
/** Signature of ::switch_set_acl_dispatch, the entry of qmdrv_switch_set_acl() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_acl_fn_t)(uint32_t unit, in_port_info *port_info, acl_rule *rule);
/** Entry of qmdrv_switch_set_acl(); bound at load to switch_vro40735_set_acl(). */
extern switch_set_acl_fn_t switch_set_acl_dispatch;
/** Signature of ::switch_delete_acl_dispatch, the entry of qmdrv_switch_delete_acl() (narrowed positions declared narrow). */
typedef int32_t (*switch_delete_acl_fn_t)(uint32_t unit, in_port_info *port_info, acl_rule *rule);
/** Entry of qmdrv_switch_delete_acl(); bound at load to switch_vro40735_delete_acl(). */
extern switch_delete_acl_fn_t switch_delete_acl_dispatch;
/** Signature of ::switch_stat_on_mcast_enable_dispatch, the entry of qmdrv_switch_stat_on_mcast_enable() (narrowed positions declared narrow). */
typedef int32_t (*switch_stat_on_mcast_enable_fn_t)(uint32_t unused_1, uint16_t unused_2, uint32_t unused_3, uint16_t unused_4);
/** Entry of qmdrv_switch_stat_on_mcast_enable(); bound at load to switch_vro40735_stat_on_mcast_enable(). */
extern switch_stat_on_mcast_enable_fn_t switch_stat_on_mcast_enable_dispatch;
/** Signature of ::switch_stat_on_mcast_disable_dispatch, the entry of qmdrv_switch_stat_on_mcast_disable() (narrowed positions declared narrow). */
typedef int32_t (*switch_stat_on_mcast_disable_fn_t)(uint32_t unused_1, uint16_t unused_2, uint32_t unused_3, uint16_t unused_4);
/** Entry of qmdrv_switch_stat_on_mcast_disable(); bound at load to switch_vro40735_stat_on_mcast_disable(). */
extern switch_stat_on_mcast_disable_fn_t switch_stat_on_mcast_disable_dispatch;
/** Signature of ::switch_stat_on_mcast_get_dispatch, the entry of qmdrv_switch_stat_on_mcast_get() (narrowed positions declared narrow). */
typedef int32_t (*switch_stat_on_mcast_get_fn_t)(uint32_t unused_1, uint16_t unused_2, uint32_t unused_3, uint16_t unused_4, void *out);
/** Entry of qmdrv_switch_stat_on_mcast_get(); bound at load to switch_vro40735_stat_on_mcast_get(). */
extern switch_stat_on_mcast_get_fn_t switch_stat_on_mcast_get_dispatch;
/** Signature of ::switch_stat_on_mcast_clear_dispatch, the entry of qmdrv_switch_stat_on_mcast_clear() (narrowed positions declared narrow). */
typedef int32_t (*switch_stat_on_mcast_clear_fn_t)(uint32_t unused_1, uint16_t unused_2, uint32_t unused_3, uint16_t unused_4);
/** Entry of qmdrv_switch_stat_on_mcast_clear(); bound at load to switch_vro40735_stat_on_mcast_clear(). */
extern switch_stat_on_mcast_clear_fn_t switch_stat_on_mcast_clear_dispatch;
/** Signature of ::switch_set_acl_eoc_enable_dispatch, the entry of qmdrv_switch_set_acl_eoc_enable() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_acl_eoc_enable_fn_t)(uint32_t enable, uint32_t unused_2);
/** Entry of qmdrv_switch_set_acl_eoc_enable(); bound at load to switch_vro40735_set_acl_eoc_enable(). */
extern switch_set_acl_eoc_enable_fn_t switch_set_acl_eoc_enable_dispatch;

/* common family */
/** Signature of ::switch_init_dispatch, the entry of qmdrv_switch_init() (narrowed positions declared narrow). */
typedef int32_t (*switch_init_fn_t)(uint32_t unit, uint32_t stage);
/** Entry of qmdrv_switch_init(); bound at load to switch_vro40735_init(). */
extern switch_init_fn_t switch_init_dispatch;
/** Signature of ::switch_set_mirror_dispatch, the entry of qmdrv_switch_set_mirror() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_mirror_fn_t)(uint32_t unused_1, uint32_t unused_2, uint16_t unused_3, uint16_t unused_4, uint16_t unused_5);
/** Entry of qmdrv_switch_set_mirror(); bound at load to switch_vro40735_set_mirror(). */
extern switch_set_mirror_fn_t switch_set_mirror_dispatch;
/** Signature of ::switch_get_chip_info_dispatch, the entry of qmdrv_switch_get_chip_info() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_chip_info_fn_t)(uint32_t unit, uint8_t *out_first, uint8_t *out_second);
/** Entry of qmdrv_switch_get_chip_info(); bound at load to switch_vro40735_get_chip_info(). */
extern switch_get_chip_info_fn_t switch_get_chip_info_dispatch;
/** Signature of ::switch_get_virtual_eth_name_dispatch, the entry of qmdrv_switch_get_virtual_eth_name() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_virtual_eth_name_fn_t)(uint32_t unit, uint8_t index, char *name);
/** Entry of qmdrv_switch_get_virtual_eth_name(); bound at load to switch_vro40735_get_virtual_eth_name(). */
extern switch_get_virtual_eth_name_fn_t switch_get_virtual_eth_name_dispatch;
/** Signature of ::switch_get_temperature_dispatch, the entry of qmdrv_switch_get_temperature() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_temperature_fn_t)(uint32_t unit, int32_t *out);
/** Entry of qmdrv_switch_get_temperature(); bound at load to switch_vro40735_get_temperature(). */
extern switch_get_temperature_fn_t switch_get_temperature_dispatch;
/** Signature of ::switch_get_nni_port_capability_dispatch, the entry of qmdrv_switch_get_nni_port_capability() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_nni_port_capability_fn_t)(uint32_t unit, switch_port_capability_t *entry);
/** Entry of qmdrv_switch_get_nni_port_capability(); bound at load to switch_vro40735_get_nni_port_capability(). */
extern switch_get_nni_port_capability_fn_t switch_get_nni_port_capability_dispatch;
/** Signature of ::switch_set_nni_port_capability_dispatch, the entry of qmdrv_switch_set_nni_port_capability() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_nni_port_capability_fn_t)(uint32_t unit, switch_port_capability_t *entries,
                                                       uint32_t count);
/** Entry of qmdrv_switch_set_nni_port_capability(); bound at load to switch_vro40735_set_nni_port_capability(). */
extern switch_set_nni_port_capability_fn_t switch_set_nni_port_capability_dispatch;

/* cpu family */
/** Signature of ::switch_send_packet_dispatch, the entry of qmdrv_switch_send_packet() (narrowed positions declared narrow). */
typedef int32_t (*switch_send_packet_fn_t)(uint32_t unit, tx_info *request);
/** Entry of qmdrv_switch_send_packet(); bound at load to switch_vro40735_send_packet(). */
extern switch_send_packet_fn_t switch_send_packet_dispatch;
/** Signature of ::switch_reg_rx_handle_dispatch, the entry of qmdrv_switch_reg_rx_handle() (narrowed positions declared narrow). */
typedef int32_t (*switch_reg_rx_handle_fn_t)(uint32_t unit, uint32_t priority, switch_rx_handler_t handler);
/** Entry of qmdrv_switch_reg_rx_handle(); bound at load to switch_vro40735_reg_rx_handle(). */
extern switch_reg_rx_handle_fn_t switch_reg_rx_handle_dispatch;
/** Signature of ::switch_set_voice_manage_mode_dispatch, the entry of qmdrv_switch_set_voice_manage_mode() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_voice_manage_mode_fn_t)(uint32_t unit, switch_manage_mode_t *mode);
/** Entry of qmdrv_switch_set_voice_manage_mode(); bound at load to switch_vro40735_set_voice_manage_mode(). */
extern switch_set_voice_manage_mode_fn_t switch_set_voice_manage_mode_dispatch;
/** Signature of ::switch_set_manage_vlan_mode_dispatch, the entry of qmdrv_switch_set_manage_vlan_mode() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_manage_vlan_mode_fn_t)(uint32_t unit, uint32_t mode);
/** Entry of qmdrv_switch_set_manage_vlan_mode(); bound at load to switch_vro40735_set_manage_vlan_mode(). */
extern switch_set_manage_vlan_mode_fn_t switch_set_manage_vlan_mode_dispatch;

/* fdb family */
/** Signature of ::switch_set_agingtime_dispatch, the entry of qmdrv_switch_set_agingtime() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_agingtime_fn_t)(uint32_t unit, int32_t aging_time);
/** Entry of qmdrv_switch_set_agingtime(); bound at load to switch_vro40735_set_agingtime(). */
extern switch_set_agingtime_fn_t switch_set_agingtime_dispatch;
/** Signature of ::switch_get_agingtime_dispatch, the entry of qmdrv_switch_get_agingtime() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_agingtime_fn_t)(uint32_t unit, int32_t *out);
/** Entry of qmdrv_switch_get_agingtime(); bound at load to switch_vro40735_get_agingtime(). */
extern switch_get_agingtime_fn_t switch_get_agingtime_dispatch;
/** Signature of ::switch_add_port_fdb_entry_dispatch, the entry of qmdrv_switch_add_port_fdb_entry() (narrowed positions declared narrow). */
typedef int32_t (*switch_add_port_fdb_entry_fn_t)(uint32_t unit, uint16_t port, switch_fdb_entry_t *entry);
/** Entry of qmdrv_switch_add_port_fdb_entry(); bound at load to switch_vro40735_add_port_fdb_entry(). */
extern switch_add_port_fdb_entry_fn_t switch_add_port_fdb_entry_dispatch;
/** Signature of ::switch_delete_port_fdb_entry_dispatch, the entry of qmdrv_switch_delete_port_fdb_entry() (narrowed positions declared narrow). */
typedef int32_t (*switch_delete_port_fdb_entry_fn_t)(uint32_t unit, uint16_t port, switch_fdb_entry_t *entry);
/** Entry of qmdrv_switch_delete_port_fdb_entry(); bound at load to switch_vro40735_delete_port_fdb_entry(). */
extern switch_delete_port_fdb_entry_fn_t switch_delete_port_fdb_entry_dispatch;
/** Signature of ::switch_flush_port_fdb_entries_dispatch, the entry of qmdrv_switch_flush_port_fdb_entries() (narrowed positions declared narrow). */
typedef int32_t (*switch_flush_port_fdb_entries_fn_t)(uint32_t unit, uint16_t port);
/** Entry of qmdrv_switch_flush_port_fdb_entries(); bound at load to switch_vro40735_flush_port_fdb_entries(). */
extern switch_flush_port_fdb_entries_fn_t switch_flush_port_fdb_entries_dispatch;
/** Signature of ::switch_get_port_fdb_entries_dispatch, the entry of qmdrv_switch_get_port_fdb_entries() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_port_fdb_entries_fn_t)(uint32_t volt, uint16_t port_no, uint32_t max_size, uint32_t *count,
                                                    switch_fdb_entry_t *entries);
/** Entry of qmdrv_switch_get_port_fdb_entries(); bound at load to switch_vro40735_get_port_fdb_entries(). */
extern switch_get_port_fdb_entries_fn_t switch_get_port_fdb_entries_dispatch;
/** Signature of ::switch_delete_port_dynamic_fdb_entry_dispatch, the entry of qmdrv_switch_delete_port_dynamic_fdb_entry() (narrowed positions declared narrow). */
typedef int32_t (*switch_delete_port_dynamic_fdb_entry_fn_t)(uint32_t volt, uint16_t port_no);
/** Entry of qmdrv_switch_delete_port_dynamic_fdb_entry(); bound at load to switch_vro40735_delete_port_dynamic_fdb_entry(). */
extern switch_delete_port_dynamic_fdb_entry_fn_t switch_delete_port_dynamic_fdb_entry_dispatch;
/** Signature of ::switch_set_port_mac_learning_mode_dispatch, the entry of qmdrv_switch_set_port_mac_learning_mode() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_port_mac_learning_mode_fn_t)(uint32_t unit, uint16_t port, uint32_t mode);
/** Entry of qmdrv_switch_set_port_mac_learning_mode(); bound at load to switch_vro40735_set_port_mac_learning_mode(). */
extern switch_set_port_mac_learning_mode_fn_t switch_set_port_mac_learning_mode_dispatch;
/** Signature of ::switch_get_port_mac_learning_mode_dispatch, the entry of qmdrv_switch_get_port_mac_learning_mode() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_port_mac_learning_mode_fn_t)(uint32_t unit, uint16_t port, uint32_t *mode);
/** Entry of qmdrv_switch_get_port_mac_learning_mode(); bound at load to switch_vro40735_get_port_mac_learning_mode(). */
extern switch_get_port_mac_learning_mode_fn_t switch_get_port_mac_learning_mode_dispatch;
/** Signature of ::switch_get_fdb_by_mac_dispatch, the entry of qmdrv_switch_get_fdb_by_mac() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_fdb_by_mac_fn_t)(uint32_t unit, const uint8_t *mac, uint32_t max_size, uint32_t *count,
                                              switch_fdb_entry_t *entries);
/** Entry of qmdrv_switch_get_fdb_by_mac(); bound at load to switch_vro40735_get_fdb_by_mac(). */
extern switch_get_fdb_by_mac_fn_t switch_get_fdb_by_mac_dispatch;
/** Signature of ::switch_get_fdb_by_vlan_dispatch, the entry of qmdrv_switch_get_fdb_by_vlan() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_fdb_by_vlan_fn_t)(uint32_t unit, uint16_t vlan, uint32_t max_size, uint32_t *count,
                                               switch_fdb_entry_t *entries);
/** Entry of qmdrv_switch_get_fdb_by_vlan(); bound at load to switch_vro40735_get_fdb_by_vlan(). */
extern switch_get_fdb_by_vlan_fn_t switch_get_fdb_by_vlan_dispatch;
/** Signature of ::switch_get_multicast_entries_dispatch, the entry of qmdrv_switch_get_multicast_entries() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_multicast_entries_fn_t)(uint32_t volt, uint32_t max_size, uint32_t *count,
                                                     switch_mc_entry_t *entries);
/** Entry of qmdrv_switch_get_multicast_entries(); bound at load to switch_vro40735_get_multicast_entries(). */
extern switch_get_multicast_entries_fn_t switch_get_multicast_entries_dispatch;
/** Signature of ::switch_l2_move_detect_dispatch, the entry of qmdrv_switch_l2_move_detect() (narrowed positions declared narrow). */
typedef int32_t (*switch_l2_move_detect_fn_t)(uint32_t unit, uint32_t detect_enable, uint32_t drop_flag, uint32_t unused_4,
                                              uint32_t unused_5);
/** Entry of qmdrv_switch_l2_move_detect(); bound at load to switch_vro40735_l2_move_detect(). */
extern switch_l2_move_detect_fn_t switch_l2_move_detect_dispatch;
/** Signature of ::switch_get_l2_move_enable_dispatch, the entry of qmdrv_switch_get_l2_move_enable() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_l2_move_enable_fn_t)(uint32_t volt_id, uint32_t *enable);
/** Entry of qmdrv_switch_get_l2_move_enable(); bound at load to switch_vro40735_get_l2_move_enable(). */
extern switch_get_l2_move_enable_fn_t switch_get_l2_move_enable_dispatch;
/** Signature of ::switch_set_port_learn_limit_dispatch, the entry of qmdrv_switch_set_port_learn_limit() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_port_learn_limit_fn_t)(uint32_t unused_1, uint32_t unused_2, uint32_t unused_3);
/** Entry of qmdrv_switch_set_port_learn_limit(); bound at load to switch_vro40735_set_port_learn_limit(). */
extern switch_set_port_learn_limit_fn_t switch_set_port_learn_limit_dispatch;
/** Signature of ::switch_set_volt_mac_learn_limit_dispatch, the entry of qmdrv_switch_set_volt_mac_learn_limit() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_volt_mac_learn_limit_fn_t)(uint32_t volt, int32_t limit);
/** Entry of qmdrv_switch_set_volt_mac_learn_limit(); bound at load to switch_vro40735_set_volt_mac_learn_limit(). */
extern switch_set_volt_mac_learn_limit_fn_t switch_set_volt_mac_learn_limit_dispatch;
/** Signature of ::switch_set_onu_mac_learn_limit_dispatch, the entry of qmdrv_switch_set_onu_mac_learn_limit() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_onu_mac_learn_limit_fn_t)(uint32_t volt, uint16_t port_no, uint16_t onu_id, int32_t num);
/** Entry of qmdrv_switch_set_onu_mac_learn_limit(); bound at load to switch_vro40735_set_onu_mac_learn_limit(). */
extern switch_set_onu_mac_learn_limit_fn_t switch_set_onu_mac_learn_limit_dispatch;
/** Signature of ::switch_set_scvlan_forward_info_dispatch, the entry of qmdrv_switch_set_scvlan_forward_info() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_scvlan_forward_info_fn_t)(uint32_t volt, uint16_t port_no, uint16_t onu_id,
                                                       uint16_t scvlan_count, switch_scvlan_t *list);
/** Entry of qmdrv_switch_set_scvlan_forward_info(); bound at load to switch_vro40735_set_scvlan_forward_info(). */
extern switch_set_scvlan_forward_info_fn_t switch_set_scvlan_forward_info_dispatch;
/** Signature of ::switch_set_svlan_fwd_mode_dispatch, the entry of qmdrv_switch_set_svlan_fwd_mode() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_svlan_fwd_mode_fn_t)(uint32_t volt, uint16_t vlan, uint32_t mode);
/** Entry of qmdrv_switch_set_svlan_fwd_mode(); bound at load to switch_vro40735_set_svlan_fwd_mode(). */
extern switch_set_svlan_fwd_mode_fn_t switch_set_svlan_fwd_mode_dispatch;
/** Signature of ::switch_del_mac_by_vlanmac_dispatch, the entry of qmdrv_switch_del_mac_by_vlanmac() (narrowed positions declared narrow). */
typedef int32_t (*switch_del_mac_by_vlanmac_fn_t)(uint16_t vlan, const uint8_t *mac);
/** Entry of qmdrv_switch_del_mac_by_vlanmac(); bound at load to switch_vro40735_del_mac_by_vlanmac(). */
extern switch_del_mac_by_vlanmac_fn_t switch_del_mac_by_vlanmac_dispatch;
/** Signature of ::switch_fdb_ip_addr_bind_by_veip_index_dispatch, the entry of qmdrv_switch_fdb_ip_addr_bind_by_veip_index() (narrowed positions declared narrow). */
typedef int32_t (*switch_fdb_ip_addr_bind_by_veip_index_fn_t)(uint32_t volt, uint16_t port_no, uint16_t onu_id,
        uint8_t veip_index, ip_addr_detail *list, uint16_t num);
/** Entry of qmdrv_switch_fdb_ip_addr_bind_by_veip_index(); bound at load to switch_vro40735_fdb_ip_addr_bind_by_veip_index(). */
extern switch_fdb_ip_addr_bind_by_veip_index_fn_t switch_fdb_ip_addr_bind_by_veip_index_dispatch;
/** Signature of ::switch_fdb_single_ipaddr_unbind_by_veip_index_dispatch, the entry of qmdrv_switch_fdb_single_ipaddr_unbind_by_veip_index() (narrowed positions declared narrow). */
typedef int32_t (*switch_fdb_single_ipaddr_unbind_by_veip_index_fn_t)(uint32_t volt, uint16_t port_no, uint16_t onu_id,
        uint8_t veip_index, ip_addr_detail *record);
/** Entry of qmdrv_switch_fdb_single_ipaddr_unbind_by_veip_index(); bound at load to switch_vro40735_fdb_single_ipaddr_unbind_by_veip_index(). */
extern switch_fdb_single_ipaddr_unbind_by_veip_index_fn_t switch_fdb_single_ipaddr_unbind_by_veip_index_dispatch;
/** Signature of ::switch_fdb_ipaddr_unbind_by_veip_index_dispatch, the entry of qmdrv_switch_fdb_ipaddr_unbind_by_veip_index() (narrowed positions declared narrow). */
typedef int32_t (*switch_fdb_ipaddr_unbind_by_veip_index_fn_t)(uint32_t volt, uint16_t port_no, uint16_t onu_id,
        uint8_t veip_index);
/** Entry of qmdrv_switch_fdb_ipaddr_unbind_by_veip_index(); bound at load to switch_vro40735_fdb_ipaddr_unbind_by_veip_index(). */
extern switch_fdb_ipaddr_unbind_by_veip_index_fn_t switch_fdb_ipaddr_unbind_by_veip_index_dispatch;
/** Signature of ::switch_fdb_ipaddr_unbind_veip_index_by_onu_dispatch, the entry of qmdrv_switch_fdb_ipaddr_unbind_veip_index_by_onu() (narrowed positions declared narrow). */
typedef int32_t (*switch_fdb_ipaddr_unbind_veip_index_by_onu_fn_t)(uint32_t volt, uint16_t port_no, uint16_t onu_id);
/** Entry of qmdrv_switch_fdb_ipaddr_unbind_veip_index_by_onu(); bound at load to switch_vro40735_fdb_ipaddr_unbind_veip_index_by_onu(). */
extern switch_fdb_ipaddr_unbind_veip_index_by_onu_fn_t switch_fdb_ipaddr_unbind_veip_index_by_onu_dispatch;
/** Signature of ::switch_fdb_set_ip_spoof_enable_by_veip_index_dispatch, the entry of qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index() (narrowed positions declared narrow). */
typedef int32_t (*switch_fdb_set_ip_spoof_enable_by_veip_index_fn_t)(uint32_t volt, uint16_t port_no, uint16_t onu_id,
        uint8_t veip_index, uint32_t ip_type, uint8_t enable);
/** Entry of qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index(); bound at load to switch_vro40735_fdb_set_ip_spoof_enable_by_veip_index(). */
extern switch_fdb_set_ip_spoof_enable_by_veip_index_fn_t switch_fdb_set_ip_spoof_enable_by_veip_index_dispatch;

/* mc family */
/** Signature of ::switch_add_port_into_multicast_group_dispatch, the entry of qmdrv_switch_add_port_into_multicast_group() (narrowed positions declared narrow). */
typedef int32_t (*switch_add_port_into_multicast_group_fn_t)(uint32_t volt, uint16_t port_no, uint32_t tunnel_id,
        const uint8_t *mac, uint16_t vlan);
/** Entry of qmdrv_switch_add_port_into_multicast_group(); bound at load to switch_vro40735_add_port_into_multicast_group(). */
extern switch_add_port_into_multicast_group_fn_t switch_add_port_into_multicast_group_dispatch;
/** Signature of ::switch_delete_port_from_multicast_group_dispatch, the entry of qmdrv_switch_delete_port_from_multicast_group() (narrowed positions declared narrow). */
typedef int32_t (*switch_delete_port_from_multicast_group_fn_t)(uint32_t volt, uint16_t port_no, uint32_t tunnel_id,
        const uint8_t *mac, uint16_t vlan);
/** Entry of qmdrv_switch_delete_port_from_multicast_group(); bound at load to switch_vro40735_delete_port_from_multicast_group(). */
extern switch_delete_port_from_multicast_group_fn_t switch_delete_port_from_multicast_group_dispatch;
/** Signature of ::switch_set_mc_flood_by_vlan_dispatch, the entry of qmdrv_switch_set_mc_flood_by_vlan() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_mc_flood_by_vlan_fn_t)(uint32_t unit, uint32_t mode, uint16_t vlan, uint32_t tunnel_id);
/** Entry of qmdrv_switch_set_mc_flood_by_vlan(); bound at load to switch_vro40735_set_mc_flood_by_vlan(). */
extern switch_set_mc_flood_by_vlan_fn_t switch_set_mc_flood_by_vlan_dispatch;
/** Signature of ::switch_get_port_multicast_stats_dispatch, the entry of qmdrv_switch_get_port_multicast_stats() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_port_multicast_stats_fn_t)(uint32_t unused_1, uint16_t port_no, uint32_t unused_3, void *out);
/** Entry of qmdrv_switch_get_port_multicast_stats(); bound at load to switch_vro40735_get_port_multicast_stats(). */
extern switch_get_port_multicast_stats_fn_t switch_get_port_multicast_stats_dispatch;
/** Signature of ::switch_multicast_set_stat_on_mcast_enable_dispatch, the entry of qmdrv_switch_multicast_set_stat_on_mcast_enable() (narrowed positions declared narrow). */
typedef int32_t (*switch_multicast_set_stat_on_mcast_enable_fn_t)(uint32_t volt, uint16_t vlan, uint32_t port_no,
        uint16_t kind, const uint8_t *mac, uint8_t enable);
/** Entry of qmdrv_switch_multicast_set_stat_on_mcast_enable(); bound at load to switch_vro40735_multicast_set_stat_on_mcast_enable(). */
extern switch_multicast_set_stat_on_mcast_enable_fn_t switch_multicast_set_stat_on_mcast_enable_dispatch;
/** Signature of ::switch_multicast_get_stat_on_mcast_dispatch, the entry of qmdrv_switch_multicast_get_stat_on_mcast() (narrowed positions declared narrow). */
typedef int32_t (*switch_multicast_get_stat_on_mcast_fn_t)(uint32_t volt, uint16_t vlan, uint32_t port_no,
                                                           uint16_t kind, const uint8_t *mac, void *out);
/** Entry of qmdrv_switch_multicast_get_stat_on_mcast(); bound at load to switch_vro40735_multicast_get_stat_on_mcast(). */
extern switch_multicast_get_stat_on_mcast_fn_t switch_multicast_get_stat_on_mcast_dispatch;

/* port family */
/** Signature of ::switch_set_port_ingress_ratelimit_dispatch, the entry of qmdrv_switch_set_port_ingress_ratelimit() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_port_ingress_ratelimit_fn_t)(uint32_t unused_1, uint16_t port_no, uint32_t unused_3, uint32_t rate,
                                                          uint32_t burst);
/** Entry of qmdrv_switch_set_port_ingress_ratelimit(); bound at load to switch_vro40735_set_port_ingress_ratelimit(). */
extern switch_set_port_ingress_ratelimit_fn_t switch_set_port_ingress_ratelimit_dispatch;
/** Signature of ::switch_get_port_ingress_ratelimit_dispatch, the entry of qmdrv_switch_get_port_ingress_ratelimit() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_port_ingress_ratelimit_fn_t)(uint32_t unused_1, uint16_t port_no, uint32_t unused_3, uint32_t *rate,
                                                          uint32_t *burst);
/** Entry of qmdrv_switch_get_port_ingress_ratelimit(); bound at load to switch_vro40735_get_port_ingress_ratelimit(). */
extern switch_get_port_ingress_ratelimit_fn_t switch_get_port_ingress_ratelimit_dispatch;
/** Signature of ::switch_set_port_egress_ratelimit_dispatch, the entry of qmdrv_switch_set_port_egress_ratelimit() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_port_egress_ratelimit_fn_t)(uint32_t unused_1, uint16_t port_no, uint32_t unused_3, uint32_t rate,
                                                         uint32_t burst);
/** Entry of qmdrv_switch_set_port_egress_ratelimit(); bound at load to switch_vro40735_set_port_egress_ratelimit(). */
extern switch_set_port_egress_ratelimit_fn_t switch_set_port_egress_ratelimit_dispatch;
/** Signature of ::switch_get_port_egress_ratelimit_dispatch, the entry of qmdrv_switch_get_port_egress_ratelimit() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_port_egress_ratelimit_fn_t)(uint32_t unused_1, uint16_t port_no, uint32_t unused_3, uint32_t *rate,
                                                         uint32_t *burst);
/** Entry of qmdrv_switch_get_port_egress_ratelimit(); bound at load to switch_vro40735_get_port_egress_ratelimit(). */
extern switch_get_port_egress_ratelimit_fn_t switch_get_port_egress_ratelimit_dispatch;
/** Signature of ::switch_set_port_pktsuppress_dispatch, the entry of qmdrv_switch_set_port_pktsuppress() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_port_pktsuppress_fn_t)(uint32_t unit, uint16_t port, uint32_t packet_type,
                                                    switch_pktsuppress_t *request);
/** Entry of qmdrv_switch_set_port_pktsuppress(); bound at load to switch_vro40735_set_port_pktsuppress(). */
extern switch_set_port_pktsuppress_fn_t switch_set_port_pktsuppress_dispatch;
/** Signature of ::switch_get_port_pktsuppress_dispatch, the entry of qmdrv_switch_get_port_pktsuppress() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_port_pktsuppress_fn_t)(uint32_t unit, uint16_t port, uint32_t packet_type,
                                                    switch_pktsuppress_t *out);
/** Entry of qmdrv_switch_get_port_pktsuppress(); bound at load to switch_vro40735_get_port_pktsuppress(). */
extern switch_get_port_pktsuppress_fn_t switch_get_port_pktsuppress_dispatch;
/** Signature of ::switch_get_port_statis_dispatch, the entry of qmdrv_switch_get_port_statis() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_port_statis_fn_t)(uint32_t unit, uint16_t port, void *out);
/** Entry of qmdrv_switch_get_port_statis(); bound at load to switch_vro40735_get_port_statis(). */
extern switch_get_port_statis_fn_t switch_get_port_statis_dispatch;
/** Signature of ::switch_clear_port_statis_dispatch, the entry of qmdrv_switch_clear_port_statis() (narrowed positions declared narrow). */
typedef int32_t (*switch_clear_port_statis_fn_t)(uint32_t unit, uint16_t port);
/** Entry of qmdrv_switch_clear_port_statis(); bound at load to switch_vro40735_clear_port_statis(). */
extern switch_clear_port_statis_fn_t switch_clear_port_statis_dispatch;
/** Signature of ::switch_set_pon_port_isolation_dispatch, the entry of qmdrv_switch_set_pon_port_isolation() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_pon_port_isolation_fn_t)(uint32_t unit, uint32_t enable);
/** Entry of qmdrv_switch_set_pon_port_isolation(); bound at load to switch_vro40735_set_pon_port_isolation(). */
extern switch_set_pon_port_isolation_fn_t switch_set_pon_port_isolation_dispatch;
/** Signature of ::switch_get_pon_port_isolation_dispatch, the entry of qmdrv_switch_get_pon_port_isolation() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_pon_port_isolation_fn_t)(uint32_t unit, uint32_t *enable);
/** Entry of qmdrv_switch_get_pon_port_isolation(); bound at load to switch_vro40735_get_pon_port_isolation(). */
extern switch_get_pon_port_isolation_fn_t switch_get_pon_port_isolation_dispatch;
/** Signature of ::switch_set_port_vlan_nonisolated_dispatch, the entry of qmdrv_switch_set_port_vlan_nonisolated() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_port_vlan_nonisolated_fn_t)(uint32_t unused_1, uint32_t unused_2, uint32_t unused_3);
/** Entry of qmdrv_switch_set_port_vlan_nonisolated(); bound at load to switch_vro40735_set_port_vlan_nonisolated(). */
extern switch_set_port_vlan_nonisolated_fn_t switch_set_port_vlan_nonisolated_dispatch;
/** Signature of ::switch_set_port_enable_dispatch, the entry of qmdrv_switch_set_port_enable() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_port_enable_fn_t)(uint32_t unit, uint16_t port, uint32_t enable);
/** Entry of qmdrv_switch_set_port_enable(); bound at load to switch_vro40735_set_port_enable(). */
extern switch_set_port_enable_fn_t switch_set_port_enable_dispatch;
/** Signature of ::switch_get_port_enable_dispatch, the entry of qmdrv_switch_get_port_enable() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_port_enable_fn_t)(uint32_t unit, uint16_t port, uint32_t *out);
/** Entry of qmdrv_switch_get_port_enable(); bound at load to switch_vro40735_get_port_enable(). */
extern switch_get_port_enable_fn_t switch_get_port_enable_dispatch;
/** Signature of ::switch_set_route_connect_dispatch, the entry of qmdrv_switch_set_route_connect() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_route_connect_fn_t)(uint32_t unused_1, uint32_t unused_2, uint16_t unused_3, uint16_t unused_4, uint32_t unused_5);
/** Entry of qmdrv_switch_set_route_connect(); bound at load to switch_vro40735_set_route_connect(). */
extern switch_set_route_connect_fn_t switch_set_route_connect_dispatch;
/** Signature of ::switch_logicport_to_physicalport_dispatch, the entry of qmdrv_switch_logicport_to_physicalport() (narrowed positions declared narrow). */
typedef int32_t (*switch_logicport_to_physicalport_fn_t)(uint16_t port, uint16_t *out);
/** Entry of qmdrv_switch_logicport_to_physicalport(); bound at load to switch_vro40735_logicport_to_physicalport(). */
extern switch_logicport_to_physicalport_fn_t switch_logicport_to_physicalport_dispatch;
/** Signature of ::switch_physicalport_to_logicport_dispatch, the entry of qmdrv_switch_physicalport_to_logicport() (narrowed positions declared narrow). */
typedef int32_t (*switch_physicalport_to_logicport_fn_t)(uint16_t port, uint16_t *out);
/** Entry of qmdrv_switch_physicalport_to_logicport(); bound at load to switch_vro40735_physicalport_to_logicport(). */
extern switch_physicalport_to_logicport_fn_t switch_physicalport_to_logicport_dispatch;

/* qos family */
/** Signature of ::switch_set_port_schedule_mode_dispatch, the entry of qmdrv_switch_set_port_schedule_mode() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_port_schedule_mode_fn_t)(uint32_t volt, uint16_t port_no, uint8_t *sched_weight);
/** Entry of qmdrv_switch_set_port_schedule_mode(); bound at load to switch_vro40735_set_port_schedule_mode(). */
extern switch_set_port_schedule_mode_fn_t switch_set_port_schedule_mode_dispatch;
/** Signature of ::switch_get_port_schedule_mode_dispatch, the entry of qmdrv_switch_get_port_schedule_mode() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_port_schedule_mode_fn_t)(uint32_t volt, uint16_t port_no, uint8_t *out);
/** Entry of qmdrv_switch_get_port_schedule_mode(); bound at load to switch_vro40735_get_port_schedule_mode(). */
extern switch_get_port_schedule_mode_fn_t switch_get_port_schedule_mode_dispatch;
/** Signature of ::switch_set_trust_mode_dispatch, the entry of qmdrv_switch_set_trust_mode() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_trust_mode_fn_t)(uint32_t unused_1, uint32_t mode);
/** Entry of qmdrv_switch_set_trust_mode(); bound at load to switch_vro40735_set_trust_mode(). */
extern switch_set_trust_mode_fn_t switch_set_trust_mode_dispatch;
/** Signature of ::switch_get_trust_mode_dispatch, the entry of qmdrv_switch_get_trust_mode() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_trust_mode_fn_t)(uint32_t unused_1, uint32_t *out);
/** Entry of qmdrv_switch_get_trust_mode(); bound at load to switch_vro40735_get_trust_mode(). */
extern switch_get_trust_mode_fn_t switch_get_trust_mode_dispatch;
/** Signature of ::switch_set_onu_shaper_dispatch, the entry of qmdrv_switch_set_onu_shaper() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_onu_shaper_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id, uint32_t onu_type,
                                              uint32_t unused_5, switch_rate_t *dn_rate);
/** Entry of qmdrv_switch_set_onu_shaper(); bound at load to switch_vro40735_set_onu_shaper(). */
extern switch_set_onu_shaper_fn_t switch_set_onu_shaper_dispatch;
/** Signature of ::switch_get_port_queue_stats_dispatch, the entry of qmdrv_switch_get_port_queue_stats() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_port_queue_stats_fn_t)(uint32_t unused_1, uint16_t port_no, uint8_t queue, void *out);
/** Entry of qmdrv_switch_get_port_queue_stats(); bound at load to switch_vro40735_get_port_queue_stats(). */
extern switch_get_port_queue_stats_fn_t switch_get_port_queue_stats_dispatch;
/** Signature of ::switch_get_onu_queue_stats_dispatch, the entry of qmdrv_switch_get_onu_queue_stats() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_onu_queue_stats_fn_t)(uint32_t unused_1, uint16_t port_no, uint16_t onu_id, uint8_t queue,
                                                   void *out);
/** Entry of qmdrv_switch_get_onu_queue_stats(); bound at load to switch_vro40735_get_onu_queue_stats(). */
extern switch_get_onu_queue_stats_fn_t switch_get_onu_queue_stats_dispatch;
/** Signature of ::switch_get_onu_statis, the entry of qmdrv_switch_get_onu_statis() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_onu_statis_fn_t)(uint16_t pon_port, uint16_t onu_id, switch_onu_statis_t *out);
/** Entry of qmdrv_switch_get_onu_statis(); bound at load to switch_vro40735_get_onu_statis(). */
extern switch_get_onu_statis_fn_t switch_get_onu_statis;
/** Signature of ::switch_clear_onu_statis, the entry of qmdrv_switch_clear_onu_statis() (narrowed positions declared narrow). */
typedef int32_t (*switch_clear_onu_statis_fn_t)(uint16_t pon_port, uint16_t onu_id);
/** Entry of qmdrv_switch_clear_onu_statis(); bound at load to switch_vro40735_clear_onu_statis(). */
extern switch_clear_onu_statis_fn_t switch_clear_onu_statis;
/** Signature of ::switch_set_hqos_model_dispatch, the entry of qmdrv_switch_set_hqos_model() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_hqos_model_fn_t)(uint32_t volt, uint32_t model);
/** Entry of qmdrv_switch_set_hqos_model(); bound at load to switch_vro40735_set_hqos_model(). */
extern switch_set_hqos_model_fn_t switch_set_hqos_model_dispatch;
/** Signature of ::switch_get_hqos_model_dispatch, the entry of qmdrv_switch_get_hqos_model() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_hqos_model_fn_t)(uint32_t volt, uint32_t *out);
/** Entry of qmdrv_switch_get_hqos_model(); bound at load to switch_vro40735_get_hqos_model(). */
extern switch_get_hqos_model_fn_t switch_get_hqos_model_dispatch;

/* services family */
/** Signature of ::switch_add_onu_transparent_service_dispatch, the entry of qmdrv_switch_add_onu_transparent_service() (narrowed positions declared narrow). */
typedef int32_t (*switch_add_onu_transparent_service_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t tunnel);
/** Entry of qmdrv_switch_add_onu_transparent_service(); bound at load to switch_vro40735_add_onu_transparent_service(). */
extern switch_add_onu_transparent_service_fn_t switch_add_onu_transparent_service_dispatch;
/** Signature of ::switch_delete_onu_transparent_service_dispatch, the entry of qmdrv_switch_delete_onu_transparent_service() (narrowed positions declared narrow). */
typedef int32_t (*switch_delete_onu_transparent_service_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t tunnel);
/** Entry of qmdrv_switch_delete_onu_transparent_service(); bound at load to switch_vro40735_delete_onu_transparent_service(). */
extern switch_delete_onu_transparent_service_fn_t switch_delete_onu_transparent_service_dispatch;
/** Signature of ::switch_add_onu_vlan_service_dispatch, the entry of qmdrv_switch_add_onu_vlan_service() (narrowed positions declared narrow). */
typedef int32_t (*switch_add_onu_vlan_service_fn_t)(uint32_t volt, uint16_t pon_port, onu_vlan_service *request);
/** Entry of qmdrv_switch_add_onu_vlan_service(); bound at load to switch_vro40735_add_onu_vlan_service(). */
extern switch_add_onu_vlan_service_fn_t switch_add_onu_vlan_service_dispatch;
/** Signature of ::switch_delete_onu_vlan_service_dispatch, the entry of qmdrv_switch_delete_onu_vlan_service() (narrowed positions declared narrow). */
typedef int32_t (*switch_delete_onu_vlan_service_fn_t)(uint32_t volt, uint16_t pon_port, onu_vlan_service *request);
/** Entry of qmdrv_switch_delete_onu_vlan_service(); bound at load to switch_vro40735_delete_onu_vlan_service(). */
extern switch_delete_onu_vlan_service_fn_t switch_delete_onu_vlan_service_dispatch;
/** Signature of ::switch_delete_onuqinq_service_by_onu_dispatch, the entry of qmdrv_switch_delete_onuqinq_service_by_onu() (narrowed positions declared narrow). */
typedef int32_t (*switch_delete_onuqinq_service_by_onu_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id);
/** Entry of qmdrv_switch_delete_onuqinq_service_by_onu(); bound at load to switch_vro40735_delete_onuqinq_service_by_onu(). */
extern switch_delete_onuqinq_service_by_onu_fn_t switch_delete_onuqinq_service_by_onu_dispatch;
/** Signature of ::switch_add_port_vlan_service_dispatch, the entry of qmdrv_switch_add_port_vlan_service() (narrowed positions declared narrow). */
typedef int32_t (*switch_add_port_vlan_service_fn_t)(uint32_t volt, uint16_t pon_port,
                                                     switch_vlan_xlate_profile *services, uint32_t count);
/** Entry of qmdrv_switch_add_port_vlan_service(); bound at load to switch_vro40735_add_port_vlan_service(). */
extern switch_add_port_vlan_service_fn_t switch_add_port_vlan_service_dispatch;
/** Signature of ::switch_delete_port_vlan_service_dispatch, the entry of qmdrv_switch_delete_port_vlan_service() (narrowed positions declared narrow). */
typedef int32_t (*switch_delete_port_vlan_service_fn_t)(uint32_t volt, uint16_t pon_port,
                                                        switch_vlan_xlate_profile *services);
/** Entry of qmdrv_switch_delete_port_vlan_service(); bound at load to switch_vro40735_delete_port_vlan_service(). */
extern switch_delete_port_vlan_service_fn_t switch_delete_port_vlan_service_dispatch;
/** Signature of ::switch_delete_oltqinq_service_by_port_dispatch, the entry of qmdrv_switch_delete_oltqinq_service_by_port() (narrowed positions declared narrow). */
typedef int32_t (*switch_delete_oltqinq_service_by_port_fn_t)(uint32_t volt, uint16_t pon_port);
/** Entry of qmdrv_switch_delete_oltqinq_service_by_port(); bound at load to switch_vro40735_delete_oltqinq_service_by_port(). */
extern switch_delete_oltqinq_service_by_port_fn_t switch_delete_oltqinq_service_by_port_dispatch;
/** Signature of ::switch_set_softvlan_dispatch, the entry of qmdrv_switch_set_softvlan() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_softvlan_fn_t)(uint32_t unused_1, uint32_t unused_2, uint32_t unused_3);
/** Entry of qmdrv_switch_set_softvlan(); bound at load to switch_vro40735_set_soft_vlan_enable(). */
extern switch_set_softvlan_fn_t switch_set_softvlan_dispatch;
/** Signature of ::switch_set_vlan_tpid_dispatch, the entry of qmdrv_switch_set_vlan_tpid() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_vlan_tpid_fn_t)(uint32_t unused_1, uint32_t unused_2, uint16_t tpid, uint32_t unused_4);
/** Entry of qmdrv_switch_set_vlan_tpid(); bound at load to switch_vro40735_set_vlan_tpid(). */
extern switch_set_vlan_tpid_fn_t switch_set_vlan_tpid_dispatch;
/** Signature of ::switch_set_ponvolt_service_dispatch, the entry of qmdrv_switch_set_ponvolt_service() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_ponvolt_service_fn_t)(uint16_t pon_port, uint32_t value, uint32_t volt);
/** Entry of qmdrv_switch_set_ponvolt_service(); bound at load to switch_vro40735_set_ponvolt_service(). */
extern switch_set_ponvolt_service_fn_t switch_set_ponvolt_service_dispatch;
/** Signature of ::switch_set_onuvolt_service_dispatch, the entry of qmdrv_switch_set_onuvolt_service() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_onuvolt_service_fn_t)(uint16_t pon_port, uint16_t onu_id, uint32_t value, uint32_t volt);
/** Entry of qmdrv_switch_set_onuvolt_service(); bound at load to switch_vro40735_set_onuvolt_service(). */
extern switch_set_onuvolt_service_fn_t switch_set_onuvolt_service_dispatch;
/** Signature of ::switch_add_transparent_service_dispatch, the entry of qmdrv_switch_add_transparent_service() (narrowed positions declared narrow). */
typedef int32_t (*switch_add_transparent_service_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id,
                                                       switch_transparent_elem *elements, uint16_t count,
                                                       uint16_t bcflag, uint16_t ptag);
/** Entry of qmdrv_switch_add_transparent_service(); bound at load to switch_vro40735_add_transparent_service(). */
extern switch_add_transparent_service_fn_t switch_add_transparent_service_dispatch;
/** Signature of ::switch_del_transparent_service_dispatch, the entry of qmdrv_switch_del_transparent_service() (narrowed positions declared narrow). */
typedef int32_t (*switch_del_transparent_service_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id,
                                                       uint16_t tunnel);
/** Entry of qmdrv_switch_del_transparent_service(); bound at load to switch_vro40735_del_transparent_service(). */
extern switch_del_transparent_service_fn_t switch_del_transparent_service_dispatch;
/** Signature of ::switch_add_onu_private_communicate_service_dispatch, the entry of qmdrv_switch_add_onu_private_communicate_service() (narrowed positions declared narrow). */
typedef int32_t (*switch_add_onu_private_communicate_service_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id,
        switch_private_service *services, uint16_t count);
/** Entry of qmdrv_switch_add_onu_private_communicate_service(); bound at load to switch_vro40735_add_onu_private_communicate_service(). */
extern switch_add_onu_private_communicate_service_fn_t switch_add_onu_private_communicate_service_dispatch;
/** Signature of ::switch_del_onu_private_communicate_service_dispatch, the entry of qmdrv_switch_del_onu_private_communicate_service() (narrowed positions declared narrow). */
typedef int32_t (*switch_del_onu_private_communicate_service_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id);
/** Entry of qmdrv_switch_del_onu_private_communicate_service(); bound at load to switch_vro40735_del_onu_private_communicate_service(). */
extern switch_del_onu_private_communicate_service_fn_t switch_del_onu_private_communicate_service_dispatch;
/** Signature of ::switch_get_vlan_info_by_flow_dispatch, the entry of qmdrv_switch_get_vlan_info_by_flow() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_vlan_info_by_flow_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id, uint16_t tunnel,
                                                     void *out1, void *out2);
/** Entry of qmdrv_switch_get_vlan_info_by_flow(); bound at load to switch_vro40735_get_vlan_info_by_flow(). */
extern switch_get_vlan_info_by_flow_fn_t switch_get_vlan_info_by_flow_dispatch;
/** Signature of ::switch_set_transparent_flow_learn_flag_dispatch, the entry of qmdrv_switch_set_transparent_flow_learn_flag() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_transparent_flow_learn_flag_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id,
        uint32_t tunnel, uint16_t flag);
/** Entry of qmdrv_switch_set_transparent_flow_learn_flag(); bound at load to switch_vro40735_set_transparent_flow_learn_flag(). */
extern switch_set_transparent_flow_learn_flag_fn_t switch_set_transparent_flow_learn_flag_dispatch;
/** Signature of ::switch_port_vlan_priority_map_set_dispatch, the entry of qmdrv_switch_port_vlan_priority_map_set() (narrowed positions declared narrow). */
typedef int32_t (*switch_port_vlan_priority_map_set_fn_t)(uint32_t port, uint32_t *map);
/** Entry of qmdrv_switch_port_vlan_priority_map_set(); bound at load to switch_vro40735_port_vlan_priority_map_set(). */
extern switch_port_vlan_priority_map_set_fn_t switch_port_vlan_priority_map_set_dispatch;
/** Signature of ::switch_port_vlan_priority_map_get_dispatch, the entry of qmdrv_switch_port_vlan_priority_map_get() (narrowed positions declared narrow). */
typedef int32_t (*switch_port_vlan_priority_map_get_fn_t)(uint32_t port, uint32_t *out);
/** Entry of qmdrv_switch_port_vlan_priority_map_get(); bound at load to switch_vro40735_port_vlan_priority_map_get(). */
extern switch_port_vlan_priority_map_get_fn_t switch_port_vlan_priority_map_get_dispatch;
/** Signature of ::switch_set_tunnel_id_forward_dispatch, the entry of qmdrv_switch_set_tunnel_id_forward() (narrowed positions declared narrow). */
typedef int32_t (*switch_set_tunnel_id_forward_fn_t)(uint16_t unused_1, uint16_t unused_2, uint16_t unused_3, uint16_t unused_4);
/** Entry of qmdrv_switch_set_tunnel_id_forward(); bound at load to switch_vro40735_set_tunnel_id_forward(). */
extern switch_set_tunnel_id_forward_fn_t switch_set_tunnel_id_forward_dispatch;
/** Signature of ::switch_vlan_get_l2_smac_filter_enable_dispatch, the entry of qmdrv_switch_vlan_get_l2_smac_filter_enable() (narrowed positions declared narrow). */
typedef int32_t (*switch_vlan_get_l2_smac_filter_enable_fn_t)(uint32_t mode, uint16_t volt, uint32_t vlan,
        uint32_t *enable);
/** Entry of qmdrv_switch_vlan_get_l2_smac_filter_enable(); bound at load to switch_vro40735_vlan_get_l2_smac_filter_enable(). */
extern switch_vlan_get_l2_smac_filter_enable_fn_t switch_vlan_get_l2_smac_filter_enable_dispatch;
/** Signature of ::switch_vlan_set_l2_smac_filter_enable_dispatch, the entry of qmdrv_switch_vlan_set_l2_smac_filter_enable() (narrowed positions declared narrow). */
typedef int32_t (*switch_vlan_set_l2_smac_filter_enable_fn_t)(uint32_t mode, uint16_t volt, uint32_t vlan,
        uint32_t enable);
/** Entry of qmdrv_switch_vlan_set_l2_smac_filter_enable(); bound at load to switch_vro40735_vlan_set_l2_smac_filter_enable(). */
extern switch_vlan_set_l2_smac_filter_enable_fn_t switch_vlan_set_l2_smac_filter_enable_dispatch;
/** Signature of ::switch_get_dn_vlan_info_by_flow_dispatch, the entry of qmdrv_switch_get_dn_vlan_info_by_flow() (narrowed positions declared narrow). */
typedef int32_t (*switch_get_dn_vlan_info_by_flow_fn_t)(uint32_t volt, uint16_t pon_port, uint16_t onu_id,
                                                        uint16_t tunnel, void *out);
/** Entry of qmdrv_switch_get_dn_vlan_info_by_flow(); bound at load to switch_vro40735_get_dn_vlan_info_by_flow(). */
extern switch_get_dn_vlan_info_by_flow_fn_t switch_get_dn_vlan_info_by_flow_dispatch;

/** @name Reserved areas
 * Kept for the host, zero at load; no code of the library reads or writes them.
 * @{ */
#define SWITCH_JUMP_TABLE_AREA_SIZE 8192u /**< Size of each reserved area in bytes. */
extern uint8_t qmpJumpTableEntryBegin_0[SWITCH_JUMP_TABLE_AREA_SIZE]; /**< First reserved area. */
extern uint8_t qmpJumpTableEntryEnd_0[1];                             /**< End marker of the first area. */
extern uint8_t qmpJumpTableEntryBegin_1[SWITCH_JUMP_TABLE_AREA_SIZE]; /**< Second reserved area. */
extern uint8_t qmpJumpTableEntryEnd_1[1];                             /**< End marker of the second area. */
/** @} */

#ifdef __cplusplus
}
#endif

#endif /* QMDRV_SWITCH_DISPATCH_H */
