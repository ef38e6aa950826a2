/*
 * Chip implementations of an area not built yet (multicast groups, members, flooding and statistics).
 * Each reports success meanwhile; the area's own unit replaces this file.
 */
#include "qmdrv_switch_impl.h"
#include "vro_mc.h"
#include "switch_common.h"

extern "C" {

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

int32_t switch_vro40735_multicast_group_init(void)
{
    return SWITCH_OK; /* not built yet */
}

} /* extern "C" */
