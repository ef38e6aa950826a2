/**
 * @file qmdrv_switch_impl.h
 * @brief Chip implementations of this card, bound to the dispatch table.
 *
 * Each takes the API wrapper's arguments in the same order; the positions the
 * wrapper narrows are declared here with the narrowed width.  They answer the
 * codes of qmdrv_switch_result.h themselves, before a wrapper reduces them;
 * what each does is in the reference of its wrapper (qmdrv_switch_api.h).  A
 * host calls the wrappers; these are exported for tests and for a host that
 * wants the implementation's own code.
 *
 * Declared from the operation list (qmdrv_switch_ops.h), one for each
 * operation.  switch_vro40735_logicport_to_physicalport() and
 * switch_vro40735_physicalport_to_logicport() are declared in
 * qmdrv_switch_port.h as well.
 */
#ifndef QMDRV_SWITCH_IMPL_H
#define QMDRV_SWITCH_IMPL_H

#include <stdint.h>

#include "qmdrv_switch_ops.h"
#include "qmdrv_switch_result.h"
#include "qmdrv_switch_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** @cond */
#define SWITCH_API_OP(family, op, form, kind, dispatch, impl, params)                                                  \
    int32_t impl(SWITCH_API_PARAMS(SWITCH_API_PARAM_IMPL, params));
#include "qmdrv_switch_ops.def"
#undef SWITCH_API_OP
/** @endcond */

#ifdef __cplusplus
}
#endif

#endif /* QMDRV_SWITCH_IMPL_H */
