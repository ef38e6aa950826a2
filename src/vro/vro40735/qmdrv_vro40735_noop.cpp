/*
 * Operations this chip does not offer.  Their dispatch entries are bound to
 * these functions, which ignore their arguments and report success; ONU and
 * port VLAN services are removed by delete_onuqinq_service_by_onu and
 * delete_oltqinq_service_by_port instead.
 */
#include "qmdrv_switch_impl.h"
#include "switch_common.h"

extern "C" {

/* acl family */
int32_t switch_vro40735_stat_on_mcast_enable(uint32_t, uint16_t, uint32_t, uint16_t) { return SWITCH_OK; }
int32_t switch_vro40735_stat_on_mcast_disable(uint32_t, uint16_t, uint32_t, uint16_t) { return SWITCH_OK; }
// Nothing is written through the void pointer, so after SWITCH_OK the caller's buffer still holds
// its earlier contents; clear it beforehand if it will be read.
int32_t switch_vro40735_stat_on_mcast_get(uint32_t, uint16_t, uint32_t, uint16_t, void *) { return SWITCH_OK; }
int32_t switch_vro40735_stat_on_mcast_clear(uint32_t, uint16_t, uint32_t, uint16_t) { return SWITCH_OK; }

/* common family */
int32_t switch_vro40735_set_mirror(uint32_t, uint32_t, uint16_t, uint16_t, uint16_t) { return SWITCH_OK; }

/* fdb family */
int32_t switch_vro40735_add_port_fdb_entry(uint32_t, uint16_t, switch_fdb_entry_t *) { return SWITCH_OK; }
int32_t switch_vro40735_delete_port_fdb_entry(uint32_t, uint16_t, switch_fdb_entry_t *) { return SWITCH_OK; }
int32_t switch_vro40735_set_port_mac_learning_mode(uint32_t, uint16_t, uint32_t) { return SWITCH_OK; }
// The mode given to the setter is not kept, and the output is left alone: a caller that presets
// its variable to 7 reads back 7, whatever was set before.
int32_t switch_vro40735_get_port_mac_learning_mode(uint32_t, uint16_t, uint32_t *) { return SWITCH_OK; }
// Neither the uint32_t output nor the entry array is filled. A caller that takes the former as an
// entry count must preset it to 0 to see an empty result.
int32_t switch_vro40735_get_fdb_by_vlan(uint32_t, uint16_t, uint32_t, uint32_t *, switch_fdb_entry_t *) {
    return SWITCH_OK;
}
int32_t switch_vro40735_set_port_learn_limit(uint32_t, uint32_t, uint32_t) { return SWITCH_OK; }

/* port family */
int32_t switch_vro40735_set_port_ingress_ratelimit(uint32_t, uint16_t, uint32_t, uint32_t, uint32_t) {
    return SWITCH_OK;
}
// Both output pointers stay unread and unwritten, so null is accepted here and SWITCH_OK does not
// mean that rates were delivered.
int32_t switch_vro40735_get_port_ingress_ratelimit(uint32_t, uint16_t, uint32_t, uint32_t *, uint32_t *) {
    return SWITCH_OK;
}
int32_t switch_vro40735_get_port_statis(uint32_t, uint16_t, void *) { return SWITCH_OK; }
int32_t switch_vro40735_clear_port_statis(uint32_t, uint16_t) { return SWITCH_OK; }
int32_t switch_vro40735_set_pon_port_isolation(uint32_t, uint32_t) { return SWITCH_OK; }
// Success carries no isolation state; the caller's variable keeps its value from before the call.
int32_t switch_vro40735_get_pon_port_isolation(uint32_t, uint32_t *) { return SWITCH_OK; }
int32_t switch_vro40735_set_port_vlan_nonisolated(uint32_t, uint32_t, uint32_t) { return SWITCH_OK; }
int32_t switch_vro40735_set_route_connect(uint32_t, uint32_t, uint16_t, uint16_t, uint32_t) { return SWITCH_OK; }

/* qos family */
int32_t switch_vro40735_get_port_queue_stats(uint32_t, uint16_t, uint8_t, void *) { return SWITCH_OK; }
// The buffer is left as passed in, as in the port queue variant.
int32_t switch_vro40735_get_onu_queue_stats(uint32_t, uint16_t, uint16_t, uint8_t, void *) { return SWITCH_OK; }

/* services family */
int32_t switch_vro40735_delete_onu_vlan_service(uint32_t, uint16_t, onu_vlan_service *) { return SWITCH_OK; }
// The profile is neither read, kept nor freed, so it remains the caller's.
int32_t switch_vro40735_delete_port_vlan_service(uint32_t, uint16_t, switch_vlan_xlate_profile *) { return SWITCH_OK; }
int32_t switch_vro40735_set_soft_vlan_enable(uint32_t, uint32_t, uint32_t) { return SWITCH_OK; }

} /* extern "C" */
