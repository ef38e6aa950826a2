/*
 * The library's road to the network-processor driver.
 *
 * Every unit of the library is compiled with this header included first
 * (src/CMakeLists.txt), and every driver call Npd_Api_X(...) of its code is a
 * function-like macro made from the call list (include/npd_api_calls.def)
 * that calls switch_npd_call with the call's id and the real function (a
 * macro is not expanded again inside its own expansion, so the name there is
 * the driver's symbol).  The platform symbols stay undefined in the library.
 *
 * In the usual mode the shim calls the driver at the cost of one test of
 * g_switch_npd_mode.  The other modes serve the warm start
 * (switch_warm.cpp):
 *   NOTE    the answers a warm start needs to take the same decisions again
 *           are noted for the call the thread is serving (switch_npd_op):
 *           every answer other than 0 of a write, every read with what it
 *           returned
 *   HOLD    writes are not sent: each is taken as the processor's present
 *           state (switch_npd_expect.cpp, compared later where a read can
 *           check it) and answered as noted for its call, else 0; reads are
 *           answered as noted, else by the driver; callbacks handed to the
 *           driver and the tasks are kept until the start is ready
 *   FINISH  an operation that did not return is run again against the
 *           processor as it was left: answers noted before are given again,
 *           the rest are sent, and "already exists" of a creation or "not
 *           found" of a removal counts as done
 *   COUNT   writes sent are counted (the warm start's report)
 */
#ifndef SWITCH_NPD_H
#define SWITCH_NPD_H

#include <stddef.h>
#include <stdint.h>

#include "bep_os.h"
#include "npd_api.h"

#ifdef __cplusplus
#include <tuple>
#include <type_traits>
#include <utility>
#endif

/* What a call does to the processor (the kinds of npd_api_calls.def). */
typedef enum switch_npd_kind {
    SWITCH_NPD_INIT,
    SWITCH_NPD_SET,
    SWITCH_NPD_ADD,
    SWITCH_NPD_DEL,
    SWITCH_NPD_READ,
    SWITCH_NPD_HOOK,
    SWITCH_NPD_IO,
} switch_npd_kind;

typedef enum switch_npd_id {
#define NPD_API_CALL(kind, name) SWITCH_NPD_ID_##name,
#include "npd_api_calls.def"
#undef NPD_API_CALL
    SWITCH_NPD_ID_COUNT
} switch_npd_id;

#define SWITCH_NPD_MODE_NOTE 1u
#define SWITCH_NPD_MODE_HOLD 2u
#define SWITCH_NPD_MODE_FINISH 4u
#define SWITCH_NPD_MODE_COUNT 8u

/* The driver's answers the library relies on (every other one is a failure). */
#define SWITCH_NPD_ANSWER_NOT_FOUND 0x701u
#define SWITCH_NPD_ANSWER_EXISTS 0x702u

/* Most bytes a read's outputs are noted with; a larger read is noted by its answer only. */
#define SWITCH_NPD_NOTE_BYTES_MAX 2048u

#ifdef __cplusplus
extern "C" {
#endif

/* SWITCH_NPD_MODE_*; 0 in the usual mode. */
extern uint32_t g_switch_npd_mode;

/* Kind and name of a call. */
switch_npd_kind switch_npd_kind_of(uint32_t id);
const char *switch_npd_name(uint32_t id);
/* The id of a call's name, SWITCH_NPD_ID_COUNT for none. */
uint32_t switch_npd_find(const char *name);

/*
 * The tasks of the library are spawned through here: while writes are held
 * (a warm start replaying its journal) they are kept and spawned once the
 * start is ready (switch_npd_release), else spawned at once.
 */
int32_t switch_task_spawn(const char *name, int32_t priority, int32_t options, uint32_t stack_size,
                          bep_task_entry_t entry, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5,
                          uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus

/* An output of a read: where it is and how many bytes. */
struct switch_npd_out {
    void *at;
    uint32_t bytes;
};
constexpr size_t kSwitchNpdOutMax = 4;

/*
 * The slow road, out of line: every call while the mode is not 0.  The call
 * is made (when it is) through `call`, a thunk over the caller's arguments.
 */
struct switch_npd_request {
    uint32_t id;
    uint32_t nout;
    switch_npd_out out[kSwitchNpdOutMax]; /* READ: the outputs */
    const uintptr_t *words;               /* the arguments, one word each (structures by value: their address) */
    uint32_t nwords;
    uint32_t (*call)(const void *thunk);
    const void *thunk;
};
uint32_t switch_npd_slow(const switch_npd_request &r);

/* The shim's templates are each unit's own (internal linkage): the library
 * exports none of their instances. */
namespace {
namespace switch_npd_detail {

template <typename T>
constexpr bool is_output_v = std::is_pointer_v<T> && !std::is_const_v<std::remove_pointer_t<T>> &&
                             !std::is_function_v<std::remove_pointer_t<T>> && !std::is_void_v<std::remove_pointer_t<T>>;

/* Elements an output pointer reaches: one, or for the reads that fill arrays, the array. */
template <switch_npd_id Id, size_t I, typename... P> uint32_t out_count(const std::tuple<P...> &a) {
    if constexpr (Id == SWITCH_NPD_ID_Npd_Api_Qos_GetQueueWeight || Id == SWITCH_NPD_ID_Npd_Api_Qos_GetQueueMap)
        return NPD_QUEUE_NUM;
    else if constexpr (Id == SWITCH_NPD_ID_Npd_Api_Mac_GetUcMacTable && I == 3)
        return static_cast<uint32_t>(std::get<1>(a)); /* the page's length */
    else if constexpr (Id == SWITCH_NPD_ID_Npd_Api_Mc_GetMemberFromMcGroup && I == 3)
        return static_cast<uint32_t>(std::get<1>(a)); /* the most members */
    else
        return 1u;
}

template <typename T> uintptr_t word(const T &v) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(v);
    else if constexpr (std::is_class_v<T>)
        return reinterpret_cast<uintptr_t>(&v);
    else
        return static_cast<uintptr_t>(v);
}

template <switch_npd_id Id, typename... P, size_t... I>
void outputs(switch_npd_request &r, const std::tuple<P...> &a, std::index_sequence<I...>) {
    (
        [&] {
            using T = std::tuple_element_t<I, std::tuple<P...>>;
            if constexpr (is_output_v<T>) {
                if (r.nout < kSwitchNpdOutMax && std::get<I>(a) != nullptr)
                    r.out[r.nout++] =
                        switch_npd_out{static_cast<void *>(std::get<I>(a)),
                                       static_cast<uint32_t>(sizeof(*std::get<I>(a)) * out_count<Id, I>(a))};
            }
        }(),
        ...);
}

template <typename... P> struct Thunk {
    uint32_t (*fn)(P...);
    std::tuple<P...> args;
    static uint32_t call(const void *t) {
        const Thunk *self = static_cast<const Thunk *>(t);
        return std::apply(self->fn, self->args);
    }
};

template <typename... P, size_t... I>
void fill_words(uintptr_t *w, const std::tuple<P...> &a, std::index_sequence<I...>) {
    ((w[I] = word(std::get<I>(a))), ...);
}

template <switch_npd_id Id, typename... P> __attribute__((noinline)) uint32_t slow(uint32_t (*fn)(P...), P... a) {
    Thunk<P...> thunk{fn, std::tuple<P...>(a...)};
    uintptr_t words[sizeof...(P) + 1] = {0};
    fill_words(words, thunk.args, std::index_sequence_for<P...>{});
    switch_npd_request r{};
    r.id = Id;
    r.words = words;
    r.nwords = sizeof...(P);
    r.call = &Thunk<P...>::call;
    r.thunk = &thunk;
    outputs<Id>(r, thunk.args, std::index_sequence_for<P...>{});
    return switch_npd_slow(r);
}

} // namespace switch_npd_detail

/* One call of the driver: at once in the usual mode, else by the slow road. */
template <switch_npd_id Id, typename... P, typename... A>
inline uint32_t switch_npd_call(uint32_t (*fn)(P...), A &&...a) {
    if (__builtin_expect(__atomic_load_n(&g_switch_npd_mode, __ATOMIC_RELAXED) == 0, 1))
        return fn(std::forward<A>(a)...);
    return switch_npd_detail::slow<Id, P...>(fn, std::forward<A>(a)...);
}
} // namespace

#endif /* __cplusplus */

#endif /* SWITCH_NPD_H */
