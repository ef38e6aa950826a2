/*
 * The driver-call shim's slow road (switch_npd.h): the answers noted for a
 * warm start, writes held and taken as the processor's state while a warm
 * start replays its journal, the operation left unfinished run again, and
 * the callbacks and tasks kept until the start is ready.
 */
#include "switch_npd_op.h"

#include <pthread.h>
#include <string.h>

#include "switch_common.h"

extern "C" {

uint32_t g_switch_npd_mode;
switch_npd_counts g_switch_npd_counts;

} /* extern "C" */

namespace {

constexpr switch_npd_kind kKinds[SWITCH_NPD_ID_COUNT] = {
#define NPD_API_CALL(kind, name) SWITCH_NPD_##kind,
#include "npd_api_calls.def"
#undef NPD_API_CALL
};

constexpr const char *kNames[SWITCH_NPD_ID_COUNT] = {
#define NPD_API_CALL(kind, name) #name,
#include "npd_api_calls.def"
#undef NPD_API_CALL
};

/* Every row names a call of npd_api.h with the driver's own type. */
#define NPD_API_CALL(kind, name) static_assert(sizeof(&(name)) == sizeof(void (*)()), #name);
#include "npd_api_calls.def"
#undef NPD_API_CALL

/* The operation the calling thread serves, when one is being noted or replayed. */
thread_local switch_npd_op *t_op = nullptr;

/* Callbacks for the driver and tasks kept while writes are held. */
struct KeptHook {
    uint32_t id;
    uintptr_t a0, a1;
};
struct KeptTask {
    const char *name;
    int32_t priority, options;
    uint32_t stack_size;
    bep_task_entry_t entry;
    uintptr_t args[10];
};
constexpr uint32_t kKeptMax = 8;
KeptHook s_hooks[kKeptMax];
uint32_t s_hook_num;
KeptTask s_tasks[kKeptMax];
uint32_t s_task_num;

uint32_t mode() { return __atomic_load_n(&g_switch_npd_mode, __ATOMIC_RELAXED); }

/* The answer noted for a call of the operation being replayed, or null. */
const switch_npd_note *noted(switch_npd_op *op, uint32_t index) {
    while (op->next < op->nnotes && op->notes[op->next].index < index)
        ++op->next;
    if (op->next < op->nnotes && op->notes[op->next].index == index)
        return &op->notes[op->next];
    return nullptr;
}

/* A read answered as noted: its outputs as they were returned. */
uint32_t give_read(const switch_npd_request &r, const switch_npd_note &n) {
    uint32_t at = 0;
    for (uint32_t i = 0; i < r.nout && at < n.bytes; ++i) {
        const uint32_t take = r.out[i].bytes < n.bytes - at ? r.out[i].bytes : n.bytes - at;
        memcpy(r.out[i].at, n.data + at, take);
        at += take;
    }
    return n.code;
}

void note(switch_npd_op *op, uint32_t index, uint32_t code, const switch_npd_request *read) {
    /* An operation run again notes what it had not noted before: a refusal
     * the driver gives now (given back, one noted before is never sent), and
     * a read past those noted (one noted by its answer alone is read again). */
    if (op->sink == nullptr || (read != nullptr && index <= op->noted_upto))
        return;
    uint32_t bytes = 0;
    if (read != nullptr)
        for (uint32_t i = 0; i < read->nout; ++i)
            bytes += read->out[i].bytes;
    if (bytes > SWITCH_NPD_NOTE_BYTES_MAX) {
        bytes = 0; /* a listing: its answer alone */
        read = nullptr;
    }
    op->sink(*op, index, code, read != nullptr ? read->out : nullptr, read != nullptr ? read->nout : 0);
}

void keep_hook(const switch_npd_request &r) {
    if (s_hook_num < kKeptMax)
        s_hooks[s_hook_num++] = KeptHook{r.id, r.nwords > 0 ? r.words[0] : 0, r.nwords > 1 ? r.words[1] : 0};
}

bool is_write(switch_npd_kind k) {
    return k == SWITCH_NPD_INIT || k == SWITCH_NPD_SET || k == SWITCH_NPD_ADD || k == SWITCH_NPD_DEL;
}

} // namespace

extern "C" {

switch_npd_kind switch_npd_kind_of(uint32_t id) { return id < SWITCH_NPD_ID_COUNT ? kKinds[id] : SWITCH_NPD_IO; }

const char *switch_npd_name(uint32_t id) { return id < SWITCH_NPD_ID_COUNT ? kNames[id] : "?"; }

uint32_t switch_npd_find(const char *name) {
    if (name == nullptr)
        return SWITCH_NPD_ID_COUNT;
    for (uint32_t i = 0; i < SWITCH_NPD_ID_COUNT; ++i)
        if (strcmp(kNames[i], name) == 0)
            return i;
    return SWITCH_NPD_ID_COUNT;
}

void switch_npd_set_mode(uint32_t m) { __atomic_store_n(&g_switch_npd_mode, m, __ATOMIC_RELAXED); }

uint32_t switch_npd_get_mode(void) { return mode(); }

switch_npd_op *switch_npd_op_enter(switch_npd_op *op) {
    switch_npd_op *outer = t_op;
    t_op = op;
    return outer;
}

void switch_npd_op_leave(switch_npd_op *outer) { t_op = outer; }

switch_npd_op *switch_npd_op_current(void) { return t_op; }

int32_t switch_task_spawn(const char *name, int32_t priority, int32_t options, uint32_t stack_size,
                          bep_task_entry_t entry, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5,
                          uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10) {
    if ((mode() & SWITCH_NPD_MODE_HOLD) == 0)
        return (bep_taskSpawnEx)(name, priority, options, stack_size, entry, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10);
    if (entry == nullptr || s_task_num >= kKeptMax)
        return -1;
    s_tasks[s_task_num] =
        KeptTask{name, priority, options, stack_size, entry, {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10}};
    return static_cast<int32_t>(++s_task_num);
}

uint32_t switch_npd_release(void) {
    uint32_t failed = 0;
    for (uint32_t i = 0; i < s_hook_num; ++i) {
        const KeptHook &h = s_hooks[i];
        uint32_t ret = 0;
        switch (h.id) {
        case SWITCH_NPD_ID_Npd_GLB_ClearWatchDogHook:
            ret = Npd_GLB_ClearWatchDogHook(reinterpret_cast<npd_watchdog_hook_t>(h.a0));
            break;
        case SWITCH_NPD_ID_Npd_Api_Port_RegisterProtectSwitchHook:
            ret = Npd_Api_Port_RegisterProtectSwitchHook(reinterpret_cast<npd_protect_switch_hook_t>(h.a0));
            break;
        case SWITCH_NPD_ID_Npd_Api_Cputr_PacketNotifyReg:
            ret = Npd_Api_Cputr_PacketNotifyReg(static_cast<uint32_t>(h.a0), reinterpret_cast<npd_pkt_notify_fn>(h.a1));
            break;
        default:
            ret = 1;
            break;
        }
        if (ret != 0) {
            ++failed;
            switch_console("[%s %d] %s answered 0x%x\r\n", __func__, __LINE__, switch_npd_name(h.id), ret);
        }
    }
    memset(s_hooks, 0, sizeof s_hooks);
    s_hook_num = 0;
    for (uint32_t i = 0; i < s_task_num; ++i) {
        const KeptTask &t = s_tasks[i];
        if ((bep_taskSpawnEx)(t.name, t.priority, t.options, t.stack_size, t.entry, t.args[0], t.args[1], t.args[2],
                              t.args[3], t.args[4], t.args[5], t.args[6], t.args[7], t.args[8], t.args[9]) == -1) {
            ++failed;
            switch_console("[%s %d] task %s could not be started\r\n", __func__, __LINE__, t.name);
        }
    }
    memset(s_tasks, 0, sizeof s_tasks);
    s_task_num = 0;
    return failed;
}

} /* extern "C" */

uint32_t switch_npd_slow(const switch_npd_request &r) {
    const uint32_t m = mode();
    const switch_npd_kind kind = switch_npd_kind_of(r.id);
    switch_npd_op *op = t_op;
    const uint32_t index = op != nullptr ? ++op->calls : 0;
    const switch_npd_note *given =
        op != nullptr && (m & (SWITCH_NPD_MODE_HOLD | SWITCH_NPD_MODE_FINISH)) != 0 ? noted(op, index) : nullptr;
    const bool noting = op != nullptr && (m & SWITCH_NPD_MODE_NOTE) != 0;

    if (kind == SWITCH_NPD_IO)
        return r.call(r.thunk);
    if (kind == SWITCH_NPD_READ) {
        uint32_t bytes = 0;
        for (uint32_t i = 0; i < r.nout; ++i)
            bytes += r.out[i].bytes;
        /* a read noted by its answer alone (a listing) is read again */
        if (given != nullptr && given->bytes == bytes)
            return give_read(r, *given);
        const uint32_t ret = r.call(r.thunk);
        if (noting)
            note(op, index, ret, &r);
        return ret;
    }
    if ((m & SWITCH_NPD_MODE_HOLD) != 0) {
        if (kind != SWITCH_NPD_HOOK) /* a callback kept until ready is no write */
            ++g_switch_npd_counts.held;
        if (given != nullptr)
            return given->code; /* the processor refused it then: it did not take it */
        if (kind == SWITCH_NPD_HOOK)
            keep_hook(r);
        else
            switch_npd_expect(r);
        return 0;
    }
    if (given != nullptr)
        return given->code; /* the answer the operation had before it stopped */
    uint32_t ret = r.call(r.thunk);
    if ((m & SWITCH_NPD_MODE_COUNT) != 0) {
        if (is_write(kind))
            ++g_switch_npd_counts.sent;
        else
            ++g_switch_npd_counts.hooks;
    }
    if ((m & SWITCH_NPD_MODE_FINISH) != 0) {
        /* What the operation made before it stopped is there already. */
        if ((kind == SWITCH_NPD_ADD && ret == SWITCH_NPD_ANSWER_EXISTS) ||
            (kind == SWITCH_NPD_DEL && ret == SWITCH_NPD_ANSWER_NOT_FOUND))
            ret = 0;
        if (ret == 0 && is_write(kind))
            switch_npd_expect(r);
    }
    if (noting && ret != 0)
        note(op, index, ret, nullptr);
    return ret;
}
