/*
 * Chip implementations of an area not built yet (IP source binding, anti-spoofing and ONU statistics).
 * Each reports success meanwhile; the area's own unit replaces this file.
 */
#include "qmdrv_switch_impl.h"
#include "switch_common.h"

extern "C" {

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

int32_t switch_vro40735_get_onu_statis(uint16_t, uint16_t, switch_onu_statis_t *)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro40735_clear_onu_statis(uint16_t, uint16_t)
{
    return SWITCH_OK; /* not built yet */
}

} /* extern "C" */
