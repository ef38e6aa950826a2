/*
 * Cold and warm start (qmdrv_switch_start.h): stage 1 of start-up and the
 * warm-start journal.
 */
#ifndef SWITCH_WARM_H
#define SWITCH_WARM_H

#include <stdint.h>

#include "qmdrv_switch_start.h"

extern "C" {

/* Stage 1 as the start mode chose it: cold (qmdrv_switch_vro_init) or warm. */
int32_t switch_start_stage1(void);

} /* extern "C" */

#endif /* SWITCH_WARM_H */
