/*
 * Chip implementations of an area not built yet (CPU packet path).
 * Each reports success meanwhile; the area's own unit replaces this file.
 */
#include "qmdrv_switch_impl.h"
#include "switch_common.h"
#include "vro_cpu.h"

extern "C" {

bep_sll_t *g_switch_rx_handler_list = nullptr; /* not built yet */

int32_t switch_vro40735_get_virtual_eth_name(uint32_t, uint8_t, char *)
{
    return SWITCH_OK; /* not built yet */
}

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

int32_t switch_vro_cpu_init(uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

void switch_vro_rx_handler_by_channel(uint32_t)
{
    /* not built yet */
}

} /* extern "C" */
