/*
 * The implementations of the host's calls that change state (internal), one
 * per row of qmdrv_switch_host_ops.def.  The exported functions of
 * qmdrv_switch_host.h (src/qmdrv_switch_host_calls.cpp) record the call in
 * the journal and run these; the library's own uses call these directly.
 * Each keeps its exported name, so that what it prints names it as before.
 */
#ifndef SWITCH_HOST_CALLS_H
#define SWITCH_HOST_CALLS_H

#include <stdint.h>

#include "qmdrv_switch_ops.h"

struct SwitchHostCall {
#define SWITCH_HOST_OP(family, name, kind, params)                                                                     \
    static int32_t name(SWITCH_API_PARAMS(SWITCH_API_PARAM_PUBLIC, params));
#define SWITCH_HOST_OP0(family, name, kind) static int32_t name(void);
#include "qmdrv_switch_host_ops.def"
#undef SWITCH_HOST_OP
#undef SWITCH_HOST_OP0
};

#endif /* SWITCH_HOST_CALLS_H */
