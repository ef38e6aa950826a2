/**
 * @file qmdrv_switch_ops.h
 * @brief The operation list of the API and the macros that read it.
 *
 * qmdrv_switch_ops.def describes every operation of the exported API once,
 * one row each, in the order of qmdrv_switch_api.h: its family, its name, the
 * form of its wrapper's result, its kind, its dispatch entry, the
 * implementation bound to the entry and its parameters with their roles (the
 * list's own comment explains every column).  The wrappers, the dispatch
 * table and the declarations of qmdrv_switch_dispatch.h and
 * qmdrv_switch_impl.h are made from it; qmdrv_switch_api.h is written by hand
 * and held to the list by the compiler and by a test.
 *
 * A user of the list defines
 * `SWITCH_API_OP(family, op, form, kind, dispatch, impl, params)`, includes
 * qmdrv_switch_ops.def and undefines the macro again.  Inside it,
 * #SWITCH_API_PARAMS(m, params) gives
 * `m(role, public_type, impl_type, name, count)` for every parameter of the
 * row, separated by commas:
 * - role: U32, I32, N16, N8, IN, IN_N, OUT, OUT_N, MAC or FN (and U16, a
 *   16-bit value taken as it is, which only the host's calls of
 *   qmdrv_switch_host_ops.def have);
 * - public_type: the parameter's type in qmdrv_switch_api.h;
 * - impl_type: its type in the dispatch entry and the implementation (16 or
 *   8 bits wide where the wrapper narrows it);
 * - name: its name in qmdrv_switch_api.h;
 * - count: how many records a pointer reaches: 1, the name of another
 *   parameter of the row, or a number (6 for a MAC address); 0 for a value or
 *   a callback.
 *
 * Plain C (C11) as well as C++.
 *
 * The list:
 * @verbinclude qmdrv_switch_ops.def
 */
#ifndef QMDRV_SWITCH_OPS_H
#define QMDRV_SWITCH_OPS_H

#include <stdint.h>

/**
 * @brief `m(role, public_type, impl_type, name, count)` for every parameter
 *        of a row, separated by commas.
 * @param m a macro of five parameters, such as #SWITCH_API_PARAM_PUBLIC.
 * @param params the row's parameter column, with its parentheses.
 */
#define SWITCH_API_PARAMS(m, params) SWITCH_API_EACH_(m, SWITCH_API_UNPAREN_ params)

/** For #SWITCH_API_PARAMS: the parameter as the wrapper declares it (`public_type name`). */
#define SWITCH_API_PARAM_PUBLIC(role, public_type, impl_type, name, count) public_type name
/** For #SWITCH_API_PARAMS: the parameter as the entry and the implementation declare it (`impl_type name`). */
#define SWITCH_API_PARAM_IMPL(role, public_type, impl_type, name, count) impl_type name
/** For #SWITCH_API_PARAMS: the parameter's name, as the argument of a call. */
#define SWITCH_API_PARAM_NAME(role, public_type, impl_type, name, count) name

/** @cond */
/* The roles of the list, each as (role, public_type, impl_type, name, count). */
#define SWITCH_API_ROLE_U32(name) (U32, uint32_t, uint32_t, name, 0)
#define SWITCH_API_ROLE_I32(name) (I32, int32_t, int32_t, name, 0)
#define SWITCH_API_ROLE_N16(name) (N16, uint32_t, uint16_t, name, 0)
#define SWITCH_API_ROLE_N8(name) (N8, uint32_t, uint8_t, name, 0)
#define SWITCH_API_ROLE_IN(type, name) (IN, type, type, name, 1)
#define SWITCH_API_ROLE_IN_N(type, name, count) (IN_N, type, type, name, count)
#define SWITCH_API_ROLE_OUT(type, name) (OUT, type, type, name, 1)
#define SWITCH_API_ROLE_OUT_N(type, name, count) (OUT_N, type, type, name, count)
#define SWITCH_API_ROLE_MAC(name) (MAC, const uint8_t *, const uint8_t *, name, 6)
#define SWITCH_API_ROLE_U16(name) (U16, uint16_t, uint16_t, name, 0)
#define SWITCH_API_ROLE_FN(type, name) (FN, type, type, name, 0)

/* m applied to each parameter of a row (a row has one to eight). */
#define SWITCH_API_UNPAREN_(...) __VA_ARGS__
#define SWITCH_API_APPLY_(m, described) m described
#define SWITCH_API_ONE_(m, param) SWITCH_API_APPLY_(m, SWITCH_API_ROLE_##param)
#define SWITCH_API_CAT_(a, b) a##b
#define SWITCH_API_NTH_(a, b) SWITCH_API_CAT_(a, b)
#define SWITCH_API_COUNT_(...) SWITCH_API_COUNT_OF_(__VA_ARGS__, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define SWITCH_API_COUNT_OF_(p1, p2, p3, p4, p5, p6, p7, p8, n, ...) n
#define SWITCH_API_EACH_(m, ...) SWITCH_API_NTH_(SWITCH_API_EACH_, SWITCH_API_COUNT_(__VA_ARGS__))(m, __VA_ARGS__)
#define SWITCH_API_EACH_1(m, p) SWITCH_API_ONE_(m, p)
#define SWITCH_API_EACH_2(m, p, ...) SWITCH_API_ONE_(m, p), SWITCH_API_EACH_1(m, __VA_ARGS__)
#define SWITCH_API_EACH_3(m, p, ...) SWITCH_API_ONE_(m, p), SWITCH_API_EACH_2(m, __VA_ARGS__)
#define SWITCH_API_EACH_4(m, p, ...) SWITCH_API_ONE_(m, p), SWITCH_API_EACH_3(m, __VA_ARGS__)
#define SWITCH_API_EACH_5(m, p, ...) SWITCH_API_ONE_(m, p), SWITCH_API_EACH_4(m, __VA_ARGS__)
#define SWITCH_API_EACH_6(m, p, ...) SWITCH_API_ONE_(m, p), SWITCH_API_EACH_5(m, __VA_ARGS__)
#define SWITCH_API_EACH_7(m, p, ...) SWITCH_API_ONE_(m, p), SWITCH_API_EACH_6(m, __VA_ARGS__)
#define SWITCH_API_EACH_8(m, p, ...) SWITCH_API_ONE_(m, p), SWITCH_API_EACH_7(m, __VA_ARGS__)
/** @endcond */

#endif /* QMDRV_SWITCH_OPS_H */
