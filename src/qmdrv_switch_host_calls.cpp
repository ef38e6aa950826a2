/*
 * The host's calls that change state (qmdrv_switch_host.h), one per row of
 * qmdrv_switch_host_ops.def: each records the call and its result in the
 * journal and answers its implementation's result unchanged.
 */
#include "qmdrv_switch_host.h"

#include "switch_host_calls.h"
#include "switch_journal.h"

/* A parameter as the journal takes it (a word). */
#define SWITCH_HOST_PARAM_WORD(role, public_type, impl_type, name, count) switch_journal_word(name)

extern "C" {

#define SWITCH_HOST_OP(family, name, kind, params)                                                                     \
    int32_t name(SWITCH_API_PARAMS(SWITCH_API_PARAM_PUBLIC, params)) {                                                 \
        const uintptr_t words[] = {SWITCH_API_PARAMS(SWITCH_HOST_PARAM_WORD, params)};                                 \
        SwitchJournalCall journal(swj::SWJ_OP_##name, words);                                                          \
        return journal.done(SwitchHostCall::name(SWITCH_API_PARAMS(SWITCH_API_PARAM_NAME, params)));                   \
    }
#define SWITCH_HOST_OP0(family, name, kind)                                                                            \
    int32_t name(void) {                                                                                               \
        SwitchJournalCall journal(swj::SWJ_OP_##name, nullptr);                                                        \
        return journal.done(SwitchHostCall::name());                                                                   \
    }
#include "qmdrv_switch_host_ops.def"
#undef SWITCH_HOST_OP
#undef SWITCH_HOST_OP0

} /* extern "C" */
