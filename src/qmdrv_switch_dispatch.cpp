/*
 * The dispatch table of this card, bound statically: every entry holds its
 * implementation's address from the moment the library is loaded, before any
 * call, and nothing in the library changes it.
 */
#include "qmdrv_switch_dispatch.h"

#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"

extern "C" {

/* Every entry, from the operation list. */
#define SWITCH_API_OP(family, op, form, kind, dispatch, impl, params) constinit switch_##op##_fn_t dispatch = impl;
#include "qmdrv_switch_ops.def"
#undef SWITCH_API_OP

/* Reserved areas and their end markers (zero at load, never touched here). */
uint8_t qmpJumpTableEntryBegin_0[SWITCH_JUMP_TABLE_AREA_SIZE];
uint8_t qmpJumpTableEntryEnd_0[1];
uint8_t qmpJumpTableEntryBegin_1[SWITCH_JUMP_TABLE_AREA_SIZE];
uint8_t qmpJumpTableEntryEnd_1[1];

} /* extern "C" */
