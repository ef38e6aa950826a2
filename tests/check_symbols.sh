#!/usr/bin/env bash
# Checks the symbol table and dynamic section of the built library:
#   (a) every API wrapper (function), dispatch entry (writable data) and the
#       reserved jump-table areas with their end markers are defined and
#       exported;
#   (b) no platform symbol is defined in it (those it uses stay undefined);
#   (c) it has a SONAME and records no dependency on a stand-in library.
# Usage: check_symbols.sh <library> <nm> [<readelf> | -] [<objdump>]
set -euo pipefail

lib=$1
nm=$2
readelf=${3:--}
objdump=${4:-}
status=0
fail() { echo "FAIL: $*"; status=1; }

[ -f "$lib" ] || { echo "FAIL: no library at $lib"; exit 1; }

# "name type size" of every defined dynamic symbol, version suffix removed.
defined=$("$nm" -D -S --defined-only "$lib" | awk '
  NF == 4 { n = $4; sub(/@.*/, "", n); print n, $3, $2 }
  NF == 3 { n = $3; sub(/@.*/, "", n); print n, $2, "-" }')
undefined=$("$nm" -D --undefined-only "$lib" | awk '{ n = $NF; sub(/@.*/, "", n); print n }')

# check <name> <allowed types (regex)> [<size>]
check() {
  local line type size
  line=$(awk -v n="$1" '$1 == n' <<<"$defined")
  if [ -z "$line" ]; then
    fail "$1 is not defined and exported"
    return
  fi
  read -r _ type size <<<"$line"
  [[ $type =~ ^($2)$ ]] || fail "$1 has symbol type $type, expected $2"
  if [ -n "${3:-}" ] && { [ "$size" = "-" ] || [ $((16#$size)) -ne $(($3)) ]; }; then
    fail "$1 has size $size, expected $3"
  fi
}

wrappers="
qmdrv_switch_set_acl
qmdrv_switch_delete_acl
qmdrv_switch_stat_on_mcast_enable
qmdrv_switch_stat_on_mcast_disable
qmdrv_switch_stat_on_mcast_get
qmdrv_switch_stat_on_mcast_clear
qmdrv_switch_set_acl_eoc_enable
qmdrv_switch_init
qmdrv_switch_set_mirror
qmdrv_switch_get_chip_info
qmdrv_switch_get_virtual_eth_name
qmdrv_switch_get_temperature
qmdrv_switch_get_nni_port_capability
qmdrv_switch_set_nni_port_capability
qmdrv_switch_send_packet
qmdrv_switch_reg_rx_handle
qmdrv_switch_set_voice_manage_mode
qmdrv_switch_set_manage_vlan_mode
qmdrv_switch_set_agingtime
qmdrv_switch_get_agingtime
qmdrv_switch_add_port_fdb_entry
qmdrv_switch_delete_port_fdb_entry
qmdrv_switch_flush_port_fdb_entries
qmdrv_switch_get_port_fdb_entries
qmdrv_switch_delete_port_dynamic_fdb_entry
qmdrv_switch_set_port_mac_learning_mode
qmdrv_switch_get_port_mac_learning_mode
qmdrv_switch_get_fdb_by_mac
qmdrv_switch_get_fdb_by_vlan
qmdrv_switch_get_multicast_entries
qmdrv_switch_l2_move_detect
qmdrv_switch_get_l2_move_enable
qmdrv_switch_set_port_learn_limit
qmdrv_switch_set_volt_mac_learn_limit
qmdrv_switch_set_onu_mac_learn_limit
qmdrv_switch_set_scvlan_forward_info
qmdrv_switch_set_svlan_fwd_mode
qmdrv_switch_del_mac_by_vlanmac
qmdrv_switch_fdb_ip_addr_bind_by_veip_index
qmdrv_switch_fdb_single_ipaddr_unbind_by_veip_index
qmdrv_switch_fdb_ipaddr_unbind_by_veip_index
qmdrv_switch_fdb_ipaddr_unbind_veip_index_by_onu
qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index
qmdrv_switch_add_port_into_multicast_group
qmdrv_switch_delete_port_from_multicast_group
qmdrv_switch_set_mc_flood_by_vlan
qmdrv_switch_get_port_multicast_stats
qmdrv_switch_multicast_set_stat_on_mcast_enable
qmdrv_switch_multicast_get_stat_on_mcast
qmdrv_switch_set_port_ingress_ratelimit
qmdrv_switch_get_port_ingress_ratelimit
qmdrv_switch_set_port_egress_ratelimit
qmdrv_switch_get_port_egress_ratelimit
qmdrv_switch_set_port_pktsuppress
qmdrv_switch_get_port_pktsuppress
qmdrv_switch_get_port_statis
qmdrv_switch_clear_port_statis
qmdrv_switch_set_pon_port_isolation
qmdrv_switch_get_pon_port_isolation
qmdrv_switch_set_port_vlan_nonisolated
qmdrv_switch_set_port_enable
qmdrv_switch_get_port_enable
qmdrv_switch_set_route_connect
qmdrv_switch_logicport_to_physicalport
qmdrv_switch_physicalport_to_logicport
qmdrv_switch_set_port_schedule_mode
qmdrv_switch_get_port_schedule_mode
qmdrv_switch_set_trust_mode
qmdrv_switch_get_trust_mode
qmdrv_switch_set_onu_shaper
qmdrv_switch_get_port_queue_stats
qmdrv_switch_get_onu_queue_stats
qmdrv_switch_get_onu_statis
qmdrv_switch_clear_onu_statis
qmdrv_switch_set_hqos_model
qmdrv_switch_get_hqos_model
qmdrv_switch_add_onu_transparent_service
qmdrv_switch_delete_onu_transparent_service
qmdrv_switch_add_onu_vlan_service
qmdrv_switch_delete_onu_vlan_service
qmdrv_switch_delete_onuqinq_service_by_onu
qmdrv_switch_add_port_vlan_service
qmdrv_switch_delete_port_vlan_service
qmdrv_switch_delete_oltqinq_service_by_port
qmdrv_switch_set_softvlan
qmdrv_switch_set_vlan_tpid
qmdrv_switch_set_ponvolt_service
qmdrv_switch_set_onuvolt_service
qmdrv_switch_add_transparent_service
qmdrv_switch_del_transparent_service
qmdrv_switch_add_onu_private_communicate_service
qmdrv_switch_del_onu_private_communicate_service
qmdrv_switch_get_vlan_info_by_flow
qmdrv_switch_set_transparent_flow_learn_flag
qmdrv_switch_port_vlan_priority_map_set
qmdrv_switch_port_vlan_priority_map_get
qmdrv_switch_set_tunnel_id_forward
qmdrv_switch_vlan_get_l2_smac_filter_enable
qmdrv_switch_vlan_set_l2_smac_filter_enable
qmdrv_switch_get_dn_vlan_info_by_flow
qmdrv_switch_vro_field_filter
qmdrv_switch_vro_field_filter_type
qmdrv_switch_vro_onu_service_init
"
entries="
switch_set_acl_dispatch
switch_delete_acl_dispatch
switch_stat_on_mcast_enable_dispatch
switch_stat_on_mcast_disable_dispatch
switch_stat_on_mcast_get_dispatch
switch_stat_on_mcast_clear_dispatch
switch_set_acl_eoc_enable_dispatch
switch_init_dispatch
switch_set_mirror_dispatch
switch_get_chip_info_dispatch
switch_get_virtual_eth_name_dispatch
switch_get_temperature_dispatch
switch_get_nni_port_capability_dispatch
switch_set_nni_port_capability_dispatch
switch_send_packet_dispatch
switch_reg_rx_handle_dispatch
switch_set_voice_manage_mode_dispatch
switch_set_manage_vlan_mode_dispatch
switch_set_agingtime_dispatch
switch_get_agingtime_dispatch
switch_add_port_fdb_entry_dispatch
switch_delete_port_fdb_entry_dispatch
switch_flush_port_fdb_entries_dispatch
switch_get_port_fdb_entries_dispatch
switch_delete_port_dynamic_fdb_entry_dispatch
switch_set_port_mac_learning_mode_dispatch
switch_get_port_mac_learning_mode_dispatch
switch_get_fdb_by_mac_dispatch
switch_get_fdb_by_vlan_dispatch
switch_get_multicast_entries_dispatch
switch_l2_move_detect_dispatch
switch_get_l2_move_enable_dispatch
switch_set_port_learn_limit_dispatch
switch_set_volt_mac_learn_limit_dispatch
switch_set_onu_mac_learn_limit_dispatch
switch_set_scvlan_forward_info_dispatch
switch_set_svlan_fwd_mode_dispatch
switch_del_mac_by_vlanmac_dispatch
switch_fdb_ip_addr_bind_by_veip_index_dispatch
switch_fdb_single_ipaddr_unbind_by_veip_index_dispatch
switch_fdb_ipaddr_unbind_by_veip_index_dispatch
switch_fdb_ipaddr_unbind_veip_index_by_onu_dispatch
switch_fdb_set_ip_spoof_enable_by_veip_index_dispatch
switch_add_port_into_multicast_group_dispatch
switch_delete_port_from_multicast_group_dispatch
switch_set_mc_flood_by_vlan_dispatch
switch_get_port_multicast_stats_dispatch
switch_multicast_set_stat_on_mcast_enable_dispatch
switch_multicast_get_stat_on_mcast_dispatch
switch_set_port_ingress_ratelimit_dispatch
switch_get_port_ingress_ratelimit_dispatch
switch_set_port_egress_ratelimit_dispatch
switch_get_port_egress_ratelimit_dispatch
switch_set_port_pktsuppress_dispatch
switch_get_port_pktsuppress_dispatch
switch_get_port_statis_dispatch
switch_clear_port_statis_dispatch
switch_set_pon_port_isolation_dispatch
switch_get_pon_port_isolation_dispatch
switch_set_port_vlan_nonisolated_dispatch
switch_set_port_enable_dispatch
switch_get_port_enable_dispatch
switch_set_route_connect_dispatch
switch_logicport_to_physicalport_dispatch
switch_physicalport_to_logicport_dispatch
switch_set_port_schedule_mode_dispatch
switch_get_port_schedule_mode_dispatch
switch_set_trust_mode_dispatch
switch_get_trust_mode_dispatch
switch_set_onu_shaper_dispatch
switch_get_port_queue_stats_dispatch
switch_get_onu_queue_stats_dispatch
switch_get_onu_statis
switch_clear_onu_statis
switch_set_hqos_model_dispatch
switch_get_hqos_model_dispatch
switch_add_onu_transparent_service_dispatch
switch_delete_onu_transparent_service_dispatch
switch_add_onu_vlan_service_dispatch
switch_delete_onu_vlan_service_dispatch
switch_delete_onuqinq_service_by_onu_dispatch
switch_add_port_vlan_service_dispatch
switch_delete_port_vlan_service_dispatch
switch_delete_oltqinq_service_by_port_dispatch
switch_set_softvlan_dispatch
switch_set_vlan_tpid_dispatch
switch_set_ponvolt_service_dispatch
switch_set_onuvolt_service_dispatch
switch_add_transparent_service_dispatch
switch_del_transparent_service_dispatch
switch_add_onu_private_communicate_service_dispatch
switch_del_onu_private_communicate_service_dispatch
switch_get_vlan_info_by_flow_dispatch
switch_set_transparent_flow_learn_flag_dispatch
switch_port_vlan_priority_map_set_dispatch
switch_port_vlan_priority_map_get_dispatch
switch_set_tunnel_id_forward_dispatch
switch_vlan_get_l2_smac_filter_enable_dispatch
switch_vlan_set_l2_smac_filter_enable_dispatch
switch_get_dn_vlan_info_by_flow_dispatch
"

# (a)
n=0
for s in $wrappers; do check "$s" 'T'; n=$((n + 1)); done
[ "$n" -eq 103 ] || fail "expected 103 wrapper names in this script, found $n"
n=0
for s in $entries; do check "$s" 'D'; n=$((n + 1)); done
[ "$n" -eq 100 ] || fail "expected 100 dispatch entry names in this script, found $n"
check qmpJumpTableEntryBegin_0 'B|D' 0x2000
check qmpJumpTableEntryBegin_1 'B|D' 0x2000
check qmpJumpTableEntryEnd_0 'B|D' 1
check qmpJumpTableEntryEnd_1 'B|D' 1

# (b)
platform='^(Npd_Api_.*|Npd_GLB_.*|bep_.*|virtualNetDev.*|install_element|vty_out|vty_direct_out|Hs_CLI_CmdProcString|vnetdev_default_vlan_add|vnetdev_default_vlan_remove|qmpon_main_get_slotno|qmdrv_kdrv_get_host_slave_id|Fem_Api_Dfx_ErrRecord_Reg)$'
bad=$(awk '{ print $1 }' <<<"$defined" | grep -E "$platform" || true)
[ -z "$bad" ] || fail "platform symbols defined in the library:" $bad
used=$(grep -cE "$platform" <<<"$undefined" || true)
echo "platform symbols used, all undefined: $used"

# (c)
if [ "$readelf" != "-" ]; then
  dyn=$("$readelf" -d "$lib")
  soname=$(grep -E '\(SONAME\)' <<<"$dyn" || true)
  needed=$(grep -E '\(NEEDED\)' <<<"$dyn" || true)
else
  dyn=$("$objdump" -p "$lib")
  soname=$(grep -E '^ *SONAME ' <<<"$dyn" || true)
  needed=$(grep -E '^ *NEEDED ' <<<"$dyn" || true)
fi
[ -n "$soname" ] || fail "no SONAME"
stand_in=$(grep -E 'lib(npd_sim|bep_posix|card_sim|shell_sim)\.so' <<<"$needed" || true)
[ -z "$stand_in" ] || fail "depends on a stand-in library: $stand_in"

if [ "$status" -eq 0 ]; then
  echo "symbols: OK"
fi
exit "$status"
