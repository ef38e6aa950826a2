/**
 * @file qmdrv_switch_dispatch.h
 * @brief Dispatch table: one writable function pointer per API operation.
 *
 * Each exported wrapper of qmdrv_switch_api.h calls one entry of this table.
 * On this card every entry is bound, when the library is loaded, to its chip
 * implementation (switch_vro40735_*, qmdrv_switch_impl.h); nothing in the
 * library changes the binding.  Another chip is served by binding these to
 * its own functions; the wrappers do not change.  A host does not need the
 * table to use the library: call the wrappers.  An entry's function takes the
 * wrapper's arguments in the same order, the positions the wrapper narrows
 * declared 16 or 8 bits wide, and answers a result code of
 * qmdrv_switch_result.h.
 *
 * Entries and their function types are declared from the operation list
 * (qmdrv_switch_ops.h): for each operation op, the type `switch_<op>_fn_t`
 * and the entry under its exported name, `switch_<op>_dispatch`
 * (switch_get_onu_statis and switch_clear_onu_statis have no suffix).  What
 * an entry's operation does is in the reference of its wrapper,
 * `qmdrv_switch_<op>()`.
 */
#ifndef QMDRV_SWITCH_DISPATCH_H
#define QMDRV_SWITCH_DISPATCH_H

#include <stdint.h>

#include "qmdrv_switch_ops.h"
#include "qmdrv_switch_result.h"
#include "qmdrv_switch_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** @cond */
#define SWITCH_API_OP(family, op, form, kind, dispatch, impl, params)                                                  \
    typedef int32_t (*switch_##op##_fn_t)(SWITCH_API_PARAMS(SWITCH_API_PARAM_IMPL, params));                           \
    extern switch_##op##_fn_t dispatch;
#include "qmdrv_switch_ops.def"
#undef SWITCH_API_OP
/** @endcond */

/** @name Reserved areas
 * Kept for the host, zero at load; no code of the library reads or writes them.
 * @{ */
#define SWITCH_JUMP_TABLE_AREA_SIZE 8192u                             /**< Size of each reserved area in bytes. */
extern uint8_t qmpJumpTableEntryBegin_0[SWITCH_JUMP_TABLE_AREA_SIZE]; /**< First reserved area. */
extern uint8_t qmpJumpTableEntryEnd_0[1];                             /**< End marker of the first area. */
extern uint8_t qmpJumpTableEntryBegin_1[SWITCH_JUMP_TABLE_AREA_SIZE]; /**< Second reserved area. */
extern uint8_t qmpJumpTableEntryEnd_1[1];                             /**< End marker of the second area. */
/** @} */

#ifdef __cplusplus
}
#endif

#endif /* QMDRV_SWITCH_DISPATCH_H */
