/*
 * Chip implementations of the areas not built yet.  Each reports success so
 * that the API and its dispatch table are complete meanwhile.
 *
 * Pending areas:
 *   - ACL and protocol trapping (set_acl, delete_acl, set_acl_eoc_enable);
 *   - card start-up, chip information, temperature, virtual Ethernet name,
 *     uplink capabilities, port enable and unknown-packet suppression;
 *   - CPU packet path (send_packet, reg_rx_handle, voice and management VLAN
 *     modes);
 *   - MAC table: aging, learning limits, FDB queries and deletion, MAC move
 *     detection, SC-VLAN forwarding, IP source binding and anti-spoofing;
 *   - multicast groups, members, flooding and statistics, and the multicast
 *     start-up (switch_vro40735_multicast_group_init);
 *   - ONU statistics;
 *   - service provisioning: ONU and port VLAN services, QinQ, transparent and
 *     private-communication services, VLAN TPID, volt services and the
 *     per-flow queries and switches.
 */
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"

extern "C" {

/* acl family */
int32_t switch_vro40735_set_acl(uint32_t, in_port_info *, acl_rule *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_delete_acl(uint32_t, in_port_info *, acl_rule *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_set_acl_eoc_enable(uint32_t, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}


/* common family */
int32_t switch_vro40735_init(uint32_t, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_get_chip_info(uint32_t, uint8_t *, uint8_t *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_get_virtual_eth_name(uint32_t, uint8_t, char *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_get_temperature(uint32_t, int32_t *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_get_nni_port_capability(uint32_t, switch_port_capability_t *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_set_nni_port_capability(uint32_t, switch_port_capability_t *, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}


/* cpu family */
int32_t switch_vro40735_send_packet(uint32_t, tx_info *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_reg_rx_handle(uint32_t, uint32_t, switch_rx_handler_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_set_voice_manage_mode(uint32_t, switch_manage_mode_t *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_set_manage_vlan_mode(uint32_t, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}


/* fdb family */
int32_t switch_vro40735_set_agingtime(uint32_t, int32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_get_agingtime(uint32_t, int32_t *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_flush_port_fdb_entries(uint32_t, uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_get_port_fdb_entries(uint32_t, uint16_t, uint32_t, uint32_t *, switch_fdb_entry_t *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_delete_port_dynamic_fdb_entry(uint32_t, uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_get_fdb_by_mac(uint32_t, const uint8_t *, uint32_t, uint32_t *, switch_fdb_entry_t *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_get_multicast_entries(uint32_t, uint32_t, uint32_t *, switch_mc_entry_t *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_l2_move_detect(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_get_l2_move_enable(uint32_t, uint32_t *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_set_volt_mac_learn_limit(uint32_t, int32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_set_onu_mac_learn_limit(uint32_t, uint16_t, uint16_t, int32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_set_scvlan_forward_info(uint32_t, uint16_t, uint16_t, uint16_t, switch_scvlan_t *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_set_svlan_fwd_mode(uint32_t, uint16_t, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_del_mac_by_vlanmac(uint16_t, const uint8_t *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_fdb_ip_addr_bind_by_veip_index(uint32_t, uint16_t, uint16_t, uint8_t, ip_addr_detail *,
                                                       uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_fdb_single_ipaddr_unbind_by_veip_index(uint32_t, uint16_t, uint16_t, uint8_t, ip_addr_detail *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_fdb_ipaddr_unbind_by_veip_index(uint32_t, uint16_t, uint16_t, uint8_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_fdb_ipaddr_unbind_veip_index_by_onu(uint32_t, uint16_t, uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_fdb_set_ip_spoof_enable_by_veip_index(uint32_t, uint16_t, uint16_t, uint8_t, uint32_t, uint8_t)
{
    return SWITCH_OK; /* not built yet */
}


/* mc family */
int32_t switch_vro40735_add_port_into_multicast_group(uint32_t, uint16_t, uint32_t, const uint8_t *, uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_delete_port_from_multicast_group(uint32_t, uint16_t, uint32_t, const uint8_t *, uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_set_mc_flood_by_vlan(uint32_t, uint32_t, uint16_t, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_get_port_multicast_stats(uint32_t, uint16_t, uint32_t, void *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_multicast_set_stat_on_mcast_enable(uint32_t, uint16_t, uint32_t, uint16_t, const uint8_t *,
                                                           uint8_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_multicast_get_stat_on_mcast(uint32_t, uint16_t, uint32_t, uint16_t, const uint8_t *, void *)
{
    return SWITCH_OK; /* not built yet */
}


/* port family */
int32_t switch_vro40735_set_port_pktsuppress(uint32_t, uint16_t, uint32_t, switch_pktsuppress_t *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_get_port_pktsuppress(uint32_t, uint16_t, uint32_t, switch_pktsuppress_t *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_set_port_enable(uint32_t, uint16_t, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_get_port_enable(uint32_t, uint16_t, uint32_t *)
{
    return SWITCH_OK; /* not built yet */
}


/* qos family */
int32_t switch_vro40735_get_onu_statis(uint16_t, uint16_t, switch_onu_statis_t *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_clear_onu_statis(uint16_t, uint16_t)
{
    return SWITCH_OK; /* not built yet */
}


/* services family */
int32_t switch_vro40735_add_onu_transparent_service(uint32_t, uint16_t, uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_delete_onu_transparent_service(uint32_t, uint16_t, uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_add_onu_vlan_service(uint32_t, uint16_t, onu_vlan_service *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_delete_onuqinq_service_by_onu(uint32_t, uint16_t, uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_add_port_vlan_service(uint32_t, uint16_t, switch_vlan_xlate_profile *, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_delete_oltqinq_service_by_port(uint32_t, uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_set_vlan_tpid(uint32_t, uint32_t, uint16_t, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_set_ponvolt_service(uint16_t, uint32_t, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_set_onuvolt_service(uint16_t, uint16_t, uint32_t, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_add_transparent_service(uint32_t, uint16_t, uint16_t, switch_transparent_elem *, uint16_t,
                                                uint16_t, uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_del_transparent_service(uint32_t, uint16_t, uint16_t, uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_add_onu_private_communicate_service(uint32_t, uint16_t, uint16_t, switch_private_service *,
                                                            uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_del_onu_private_communicate_service(uint32_t, uint16_t, uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_get_vlan_info_by_flow(uint32_t, uint16_t, uint16_t, uint16_t, void *, void *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_set_transparent_flow_learn_flag(uint32_t, uint16_t, uint16_t, uint32_t, uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_set_tunnel_id_forward(uint16_t, uint16_t, uint16_t, uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_get_dn_vlan_info_by_flow(uint32_t, uint16_t, uint16_t, uint16_t, void *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_multicast_group_init(void)
{
    return SWITCH_OK; /* not built yet */
}

/* Weak fallbacks. */

/* port family */

/* qos family */

/* services family */
} /* extern "C" */
