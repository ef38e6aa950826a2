/*
 * Exported API wrappers, one per row of the operation list
 * (qmdrv_switch_ops.def).  Each one narrows the arguments its entry takes
 * narrower, calls its dispatch entry once and applies its result form.  The
 * wrappers of the calls that change state (kind CHANGE) record the call and
 * its result in the journal (switch_journal.h); no other state is kept, and
 * no lock is taken but the journal's, around writing its lines.
 */
#include "qmdrv_switch_api.h"

#include <type_traits>

#include "qmdrv_switch_dispatch.h"
#include "qmdrv_switch_ops.h"
#include "switch_common.h"
#include "switch_journal.h"

/*
 * The public header is written by hand: it must declare every operation of
 * the list with the list's parameter types, in order.  (A wrapper defined
 * below with other types than the header's would already conflict with the
 * header's declaration; this also refuses an operation the header lacks.)
 */
#define SWITCH_API_OP(family, op, form, kind, dispatch, impl, params)                                                  \
    static_assert(                                                                                                     \
        std::is_same_v<decltype(qmdrv_switch_##op), int32_t(SWITCH_API_PARAMS(SWITCH_API_PARAM_PUBLIC, params))>,      \
        "qmdrv_switch_api.h declares qmdrv_switch_" #op " otherwise than qmdrv_switch_ops.def");
#include "qmdrv_switch_ops.def"
#undef SWITCH_API_OP

/*
 * Passes each argument as the entry's parameter type.  The only conversions
 * allowed are the narrowing of a 32-bit unsigned argument to the entry's 16-
 * or 8-bit parameter (keeping its low bits); every other argument must
 * already have the entry's type.
 */
template <typename To, typename From> constexpr To switch_api_arg(From value) {
    static_assert(std::is_same_v<To, From> ||
                      (std::is_same_v<From, uint32_t> && (std::is_same_v<To, uint16_t> || std::is_same_v<To, uint8_t>)),
                  "wrapper argument must match its entry or narrow a uint32_t");
    return static_cast<To>(value);
}

template <typename... Params, typename... Args>
inline int32_t switch_api_call(int32_t (*entry)(Params...), Args... args) {
    static_assert(sizeof...(Params) == sizeof...(Args), "wrapper and entry differ in arity");
    return entry(switch_api_arg<Params>(args)...);
}

extern "C" {

/* Form "message, -1": a failure is printed with the wrapper's name and line. */
int32_t switch_api_result_message(const char *func, int line, int32_t ret) {
    if (ret == SWITCH_OK)
        return SWITCH_OK;
    switch_console("%s%d, ret = %d \n", func, line, ret);
    return SWITCH_E_FAIL;
}

/* Form "-1": a failure becomes -1 silently. */
int32_t switch_api_result_fail(int32_t ret) { return ret == SWITCH_OK ? SWITCH_OK : SWITCH_E_FAIL; }

} /* extern "C" */

/* Form "-4 if the out-pointer is null, else -1": the out-pointer is the second argument. */
template <typename Entry, typename First, typename Out>
inline int32_t switch_api_nonnull_fail(const char *func, int line, Entry entry, First first, Out *out) {
    if (out == nullptr) {
        switch_console("[%s %d] Input error!\n", func, line);
        return SWITCH_E_PARAM;
    }
    return switch_api_result_fail(switch_api_call(entry, first, out));
}

/* The result forms of the list's form column. */
#define SWITCH_API_FORM_MESSAGE(entry, ...)                                                                            \
    switch_api_result_message(__func__, __LINE__, switch_api_call(entry, __VA_ARGS__))
#define SWITCH_API_FORM_FAIL(entry, ...) switch_api_result_fail(switch_api_call(entry, __VA_ARGS__))
#define SWITCH_API_FORM_RETURNED(entry, ...) switch_api_call(entry, __VA_ARGS__)
#define SWITCH_API_FORM_NONNULL_FAIL(entry, ...) switch_api_nonnull_fail(__func__, __LINE__, entry, __VA_ARGS__)

extern "C" {

/* A parameter as the journal takes it (a word). */
#define SWITCH_API_PARAM_WORD(role, public_type, impl_type, name, count) switch_journal_word(name)

/* What a wrapper of each kind does around its entry: the calls that change state are recorded. */
#define SWITCH_API_BODY_CHANGE(op, form, dispatch, params)                                                             \
    const uintptr_t journal_words_[] = {SWITCH_API_PARAMS(SWITCH_API_PARAM_WORD, params)};                             \
    SwitchJournalCall journal_(swj::SWJ_OP_##op, journal_words_);                                                      \
    return journal_.done(SWITCH_API_FORM_##form(dispatch, SWITCH_API_PARAMS(SWITCH_API_PARAM_NAME, params)));
#define SWITCH_API_BODY_PLAIN(op, form, dispatch, params)                                                              \
    return SWITCH_API_FORM_##form(dispatch, SWITCH_API_PARAMS(SWITCH_API_PARAM_NAME, params));
#define SWITCH_API_BODY_QUERY SWITCH_API_BODY_PLAIN
#define SWITCH_API_BODY_SEND SWITCH_API_BODY_PLAIN
#define SWITCH_API_BODY_NOOP SWITCH_API_BODY_PLAIN

/*
 * The wrappers.  __LINE__ in a wrapper is a line of its row in the list,
 * which its failure message prints.
 */
#define SWITCH_API_OP(family, op, form, kind, dispatch, impl, params)                                                  \
    int32_t qmdrv_switch_##op(SWITCH_API_PARAMS(SWITCH_API_PARAM_PUBLIC, params)) {                                    \
        SWITCH_API_BODY_##kind(op, form, dispatch, params)                                                             \
    }
#include "qmdrv_switch_ops.def"
#undef SWITCH_API_OP

/* Kept for the host's use. */

int32_t qmdrv_switch_vro_field_filter(void) { return SWITCH_OK; }

int32_t qmdrv_switch_vro_field_filter_type(void) { return SWITCH_OK; }

int32_t qmdrv_switch_vro_onu_service_init(void) { return SWITCH_OK; }

} /* extern "C" */
