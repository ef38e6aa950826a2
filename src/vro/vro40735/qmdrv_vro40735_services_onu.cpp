/*
 * ONU VLAN services: the ONU transparent-service entries and the no-op
 * entries kept for callers.
 */
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "switch_common.h"
#include "vro_services.h"

extern "C" {

/* Per-ONU transparent set-up and removal are carried by the transparent
 * services themselves; these hooks keep the entry points' contract. */
int32_t switch_vro_set_transparent(uint32_t, uint16_t, uint16_t) { return SWITCH_OK; }
int32_t switch_vro_del_transparent(uint32_t, uint16_t, uint16_t) { return SWITCH_OK; }

int32_t switch_vro40735_add_onu_transparent_service(uint32_t volt, uint16_t pon_port, uint16_t tunnel)
{
    SWITCH_PARAM_TRACE("volt = %u, pon_port = %u, tunnel = %u\r\n", static_cast<unsigned>(volt),
                       static_cast<unsigned>(pon_port), static_cast<unsigned>(tunnel));
    (void)switch_vro_set_transparent(volt, pon_port, tunnel);
    return SWITCH_OK;
}

int32_t switch_vro40735_delete_onu_transparent_service(uint32_t volt, uint16_t pon_port, uint16_t tunnel)
{
    SWITCH_PARAM_TRACE("volt = %u, pon_port = %u, tunnel = %u\r\n", static_cast<unsigned>(volt),
                       static_cast<unsigned>(pon_port), static_cast<unsigned>(tunnel));
    (void)switch_vro_del_transparent(volt, pon_port, tunnel);
    return SWITCH_OK;
}

int32_t switch_onu_add_vlanrange_service_dispatch(void) { return SWITCH_OK; }

} /* extern "C" */
