/*
 * Chip implementations of an area not built yet (ACL and protocol trapping).
 * Each reports success meanwhile; the area's own unit replaces this file.
 */
#include "qmdrv_switch_impl.h"
#include "switch_common.h"
#include "vro_acl.h"

extern "C" {

bep_sem_t g_switch_acl_lock = nullptr; /* not built yet: belongs to the rule store */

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

int32_t switch_vro_fp_module_init(uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro_set_acl_for_4087(uint32_t, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro_set_acl_for_4089(uint32_t, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro_set_acl_for_4091(uint32_t, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro_set_acl_for_adp(uint32_t, uint32_t)
{
    return SWITCH_OK; /* not built yet */
}

int32_t switch_vro_set_acl_for_special_packet(void)
{
    return SWITCH_OK; /* not built yet */
}

} /* extern "C" */
