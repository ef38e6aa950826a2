/*
 * Chip implementations of an area not built yet (card start-up, ports and uplinks).
 * Each reports success meanwhile; the area's own unit replaces this file.
 */
#include "qmdrv_switch_impl.h"
#include "switch_common.h"

extern "C" {

int32_t switch_vro40735_init(uint32_t, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_get_chip_info(uint32_t, uint8_t *, uint8_t *)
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

int32_t switch_vro40735_set_vlan_tpid(uint32_t, uint32_t, uint16_t, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

} /* extern "C" */
