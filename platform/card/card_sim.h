// Settings of the card-services stand-in (card_sim): the slot this card
// sits in, whether it is the host or the slave card, and the error record
// the driver registered.
#ifndef CARD_SIM_H
#define CARD_SIM_H

#include <stdint.h>

#include "card_services.h"
#include "npd_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Slot reported by qmpon_main_get_slotno (default 1). */
void card_sim_set_slot(uint8_t slot);
/* Identity reported by qmdrv_kdrv_get_host_slave_id: 1 slave, 0 host (default). */
void card_sim_set_slave(int slave);
/* The record given to Fem_Api_Dfx_ErrRecord_Reg, null when none was. */
const void *card_sim_err_record(void);
/* Unit it was registered for (0 when none was). */
uint32_t card_sim_err_record_unit(void);
/* Copy of the registered record taken at registration; 0 when none was. */
int card_sim_err_record_copy(npd_err_record_t *out);
/* Back to the defaults: slot 1, host card, no record. */
void card_sim_reset(void);

#ifdef __cplusplus
}
#endif

#endif /* CARD_SIM_H */
