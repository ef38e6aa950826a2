/* Card services of the host process used by the switch driver library. */
#ifndef CARD_SERVICES_H
#define CARD_SERVICES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Slot number of this card. */
uint8_t qmpon_main_get_slotno(void);
/* Writes 1 to *id for a slave card, 0 for the host card; returns 0. */
int32_t qmdrv_kdrv_get_host_slave_id(uint32_t *id);
/* Registers the driver's error-record callbacks (see npd_api.h). */
int32_t Fem_Api_Dfx_ErrRecord_Reg(uint32_t unit, const void *record);

#ifdef __cplusplus
}
#endif

#endif /* CARD_SERVICES_H */
