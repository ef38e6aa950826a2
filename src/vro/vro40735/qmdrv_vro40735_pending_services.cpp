/*
 * Chip implementations of an area not built yet (ONU and port VLAN services, QinQ, transparent and private-communication services, volt services and the per-flow queries).
 * Each reports success meanwhile; the area's own unit replaces this file.
 */
#include "qmdrv_switch_impl.h"
#include "switch_common.h"

extern "C" {

int32_t switch_vro40735_add_onu_vlan_service(uint32_t, uint16_t, onu_vlan_service *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_delete_onuqinq_service_by_onu(uint32_t, uint16_t, uint16_t)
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

} /* extern "C" */
