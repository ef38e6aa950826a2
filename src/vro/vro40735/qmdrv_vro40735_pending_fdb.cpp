/*
 * Chip implementations of an area not built yet (MAC table: aging, learning limits, FDB queries and deletion, SC-VLAN forwarding).
 * Each reports success meanwhile; the area's own unit replaces this file.
 */
#include "qmdrv_switch_impl.h"
#include "switch_common.h"
#include "vro_fdb.h"

extern "C" {

bep_sem_t g_switch_mac_op_lock = nullptr; /* not built yet: belongs to the MAC-table start-up */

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

int32_t switch_vro_set_agingtime(uint32_t, int32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro_fdb_init(uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_fdb_init(void)
{
    return SWITCH_OK; /* not built yet */
}

} /* extern "C" */
