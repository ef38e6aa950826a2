// Locks and wake-up semaphores of the OS layer on POSIX threads.
//
// A mutual-exclusion lock may be taken again by its holder; it is free once
// every take has been matched by a give.  A give by a thread that does not
// hold it is refused.  A binary semaphore is full or empty: a give fills it
// and wakes one waiter, a take waits until it is full and empties it.
//
// Timeouts: -1 waits for ever, 0 tries once, a positive value is a number
// of ticks of the OS-layer clock.  Results: 0 taken or given, -1 refused,
// timed out or bad handle.
//
// Lock order: the stand-in knows the switch driver library's named locks in
// the order the library documents (src/switch_common.h) and finds their
// handles by the names of the library's globals.  A thread that takes a
// named lock while it holds one that comes later in the order is stopped
// before it waits: the take is reported with every lock held and where it
// was taken, and the process aborts (or, for a test of the check itself,
// the violation is only counted).
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "bep_clock.h"
#include "bep_os.h"
#include "bep_sim.h"
#include "bep_stop.h"

namespace {

constexpr uint32_t kSemMagic = 0x62657053u; // "bepS"

struct BepSem {
    uint32_t magic = kSemMagic;
    bool mutex = false;
    pthread_mutex_t m;
    pthread_cond_t cv;
    // Mutual-exclusion state.
    bool held = false;
    pthread_t owner{};
    pid_t owner_tid = 0;
    uint32_t depth = 0;
    const char *first_file = nullptr;
    uint32_t first_line = 0;
    // Binary state.
    bool full = false;
    // Both.
    uint32_t waiters = 0;
    const char *last_take_file = nullptr;
    uint32_t last_take_line = 0;
    const char *last_give_file = nullptr;
    uint32_t last_give_line = 0;
    const char *created_file = nullptr;
    uint32_t created_line = 0;
    // Place of a named lock of the library in the lock order, -1 unknown.
    std::atomic<int32_t> rank{-1};
    // Its process ended (forget_locks): it no longer counts as held.
    bool forgotten = false;
};

// The library's named locks, in the order they must be taken.
constexpr const char *kLockOrder[] = {
    "g_switch_rx_lock",         "g_switch_cli_lock",        "g_switch_acl_lock",
    "g_switch_vlan_op_lock",    "g_switch_mac_op_lock",     "g_switch_mc_op_lock",
    "g_switch_mc_chip_op_lock", "g_switch_vs_vlan_op_lock", "g_switch_vlan_global_l2_smac_filter_enable_lock",
    "g_switch_mc_stats_lock",   "g_switch_hqos_op_lock",    "g_switch_uplink_lock",
    "g_switch_tx_lock",         "g_switch_cpu_fdb_lock",    "g_switch_journal_lock",
};
constexpr int32_t kLockOrderNum = static_cast<int32_t>(sizeof kLockOrder / sizeof kLockOrder[0]);

// A named lock the calling thread holds (the first take of it).
struct HeldNamed {
    const void *sem;
    int32_t rank;
    const char *file;
    uint32_t line;
};

// Every handle ever created.  Handles live as long as the process, and so
// does the registry: it is never destroyed, so that tasks still running at
// exit can use their locks.
std::mutex g_registry_lock;
std::vector<BepSem *> &registry() {
    static auto *r = new std::vector<BepSem *>;
    return *r;
}

std::atomic<uint32_t> g_locks_held{0};
std::atomic<uint64_t> g_refused_gives{0};
BEP_THREAD_LOCAL uint32_t t_locks_held = 0;

/* The calling thread's id, asked of the kernel once per thread; the child
 * of a fork asks again. */
BEP_THREAD_LOCAL pid_t t_tid = 0;
[[maybe_unused]] const int g_tid_atfork = pthread_atfork(nullptr, nullptr, [] { t_tid = 0; });
pid_t current_tid() {
    if (t_tid == 0)
        t_tid = static_cast<pid_t>(syscall(SYS_gettid));
    return t_tid;
}
std::atomic<bool> g_order_fatal{true};
std::atomic<uint64_t> g_order_violations{0};
std::mutex g_order_report_lock;
std::string &last_violation() {
    static auto *s = new std::string;
    return *s;
}
// The named locks the calling thread holds, in the order taken: a plain
// array, so that it needs no allocation and no destruction at thread exit.
constexpr uint32_t kHeldNamedMax = 32;
BEP_THREAD_LOCAL HeldNamed t_held_named[kHeldNamedMax];
BEP_THREAD_LOCAL uint32_t t_held_named_num = 0;

// Addresses of the library's lock globals, found once (null when the
// library is not loaded).
bep_sem_t *const *lock_globals() {
    static bep_sem_t *const *globals = [] {
        auto **g = new bep_sem_t *[kLockOrderNum];
        for (int32_t i = 0; i < kLockOrderNum; ++i)
            g[i] = static_cast<bep_sem_t *>(dlsym(RTLD_DEFAULT, kLockOrder[i]));
        return g;
    }();
    return globals;
}

// Reads a lock global of the library.  The library writes it once, while it
// starts up, with a plain store that may run beside this read on another
// thread; a handle is one word, so the read sees it whole or not yet.
__attribute__((no_sanitize("thread"), noinline)) bep_sem_t read_global(bep_sem_t *global) {
    return *static_cast<bep_sem_t volatile *>(global);
}

// The place of a lock in the order, -1 for a lock that is none of the
// library's named locks (yet: the global is set after the lock is created).
int32_t lock_rank(BepSem *s) {
    int32_t r = s->rank.load(std::memory_order_relaxed);
    if (r >= 0)
        return r;
    bep_sem_t *const *g = lock_globals();
    for (int32_t i = 0; i < kLockOrderNum; ++i) {
        if (g[i] != nullptr && read_global(g[i]) == static_cast<bep_sem_t>(s)) {
            s->rank.store(i, std::memory_order_relaxed);
            return i;
        }
    }
    return -1;
}

// Stops a take that comes before a lock the thread holds in the order.  A
// lock the thread holds already is taken again without waiting: no order.
void check_order(BepSem *s, int32_t rank, const char *file, uint32_t line) {
    for (uint32_t i = 0; i < t_held_named_num; ++i)
        if (t_held_named[i].sem == s)
            return;
    for (uint32_t i = 0; i < t_held_named_num; ++i) {
        const HeldNamed &h = t_held_named[i];
        if (h.rank <= rank)
            continue;
        char text[512];
        std::snprintf(text, sizeof text,
                      "lock order: %s taken at %s:%u while holding %s, taken at %s:%u (%s comes first)",
                      kLockOrder[rank], file ? file : "?", line, kLockOrder[h.rank], h.file ? h.file : "?", h.line,
                      kLockOrder[rank]);
        g_order_violations.fetch_add(1, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> g(g_order_report_lock);
            last_violation() = text;
        }
        if (g_order_fatal.load(std::memory_order_relaxed)) {
            std::fprintf(stderr, "%s\n", text);
            bep_sim::report_held_locks(stderr);
            std::fflush(stderr);
            std::abort();
        }
        return;
    }
}

void note_taken(BepSem *s, int32_t rank, const char *file, uint32_t line) {
    if (t_held_named_num < kHeldNamedMax)
        t_held_named[t_held_named_num++] = HeldNamed{s, rank, file, line};
}

void note_given(BepSem *s) {
    for (uint32_t i = t_held_named_num; i-- > 0;) {
        if (t_held_named[i].sem == s) {
            for (uint32_t j = i + 1; j < t_held_named_num; ++j)
                t_held_named[j - 1] = t_held_named[j];
            --t_held_named_num;
            return;
        }
    }
}

BepSem *from_handle(bep_sem_t sem) {
    auto *s = static_cast<BepSem *>(sem);
    if (s == nullptr || s->magic != kSemMagic)
        return nullptr;
    return s;
}

// Creations still to succeed before one fails; -1: none fails.
std::atomic<int32_t> g_fail_create{-1};

bool creation_fails() {
    int32_t n = g_fail_create.load();
    while (n >= 0 && !g_fail_create.compare_exchange_weak(n, n - 1)) {
    }
    return n == 0;
}

bep_sem_t create(bool mutex, bool full, const char *file, uint32_t line) {
    if (creation_fails())
        return nullptr;
    auto *s = new (std::nothrow) BepSem;
    if (s == nullptr)
        return nullptr;
    if (pthread_mutex_init(&s->m, nullptr) != 0) {
        delete s;
        return nullptr;
    }
    if (bep_clock_cond_init(&s->cv) != 0) {
        pthread_mutex_destroy(&s->m);
        delete s;
        return nullptr;
    }
    s->mutex = mutex;
    s->full = full;
    s->created_file = file;
    s->created_line = line;
    {
        std::lock_guard<std::mutex> g(g_registry_lock);
        registry().push_back(s);
    }
    return s;
}

// Waits, with s->m held, until ready(s) or the timeout runs out.
template <typename Ready> bool wait_for(BepSem *s, int32_t timeout, Ready ready) {
    if (ready(s))
        return true;
    if (timeout == 0)
        return false;
    const bep_clock_ops *clock = bep_clock();
    uint64_t deadline = timeout > 0 ? clock->now() + static_cast<uint64_t>(timeout) : 0;
    s->waiters++;
    bool ok = true;
    while (!ready(s)) {
        if (timeout < 0) {
            pthread_cond_wait(&s->cv, &s->m);
        } else if (clock->wait_until(&s->cv, &s->m, deadline) == ETIMEDOUT) {
            ok = ready(s);
            break;
        }
    }
    s->waiters--;
    return ok;
}

} // namespace

extern "C" {

bep_sem_t bep_semMCreateEx(uint32_t options, const char *file, uint32_t line) {
    (void)options;
    return create(true, false, file, line);
}

bep_sem_t bep_semBCreateEx(uint32_t options, uint32_t initial_state, const char *file, uint32_t line) {
    (void)options;
    return create(false, initial_state != BEP_SEM_EMPTY, file, line);
}

int32_t bep_semTakeEx(bep_sem_t sem, int32_t timeout, const char *file, uint32_t line) {
    bep_detail::OsCall os;
    BepSem *s = from_handle(sem);
    if (s == nullptr || timeout < BEP_WAIT_FOREVER)
        return -1;
    const int32_t rank = s->mutex ? lock_rank(s) : -1;
    if (rank >= 0)
        check_order(s, rank, file, line);
    pthread_mutex_lock(&s->m);
    int32_t rc = -1;
    bool first_take = false;
    if (s->mutex) {
        pthread_t self = pthread_self();
        if (s->held && pthread_equal(s->owner, self)) {
            if (s->depth != UINT32_MAX) {
                s->depth++;
                rc = 0;
            }
        } else if (wait_for(s, timeout, [](BepSem *x) { return !x->held; })) {
            s->held = true;
            s->owner = self;
            s->owner_tid = current_tid();
            s->depth = 1;
            s->first_file = file;
            s->first_line = line;
            if (!s->forgotten)
                g_locks_held.fetch_add(1, std::memory_order_relaxed);
            t_locks_held++;
            first_take = true;
            rc = 0;
        }
    } else if (wait_for(s, timeout, [](BepSem *x) { return x->full; })) {
        s->full = false;
        rc = 0;
    }
    if (rc == 0) {
        s->last_take_file = file;
        s->last_take_line = line;
    }
    pthread_mutex_unlock(&s->m);
    if (first_take && rank >= 0)
        note_taken(s, rank, file, line);
    return rc;
}

int32_t bep_semGiveEx(bep_sem_t sem, const char *file, uint32_t line) {
    bep_detail::OsCall os;
    BepSem *s = from_handle(sem);
    if (s == nullptr) {
        g_refused_gives.fetch_add(1, std::memory_order_relaxed);
        return -1;
    }
    pthread_mutex_lock(&s->m);
    int32_t rc = 0;
    bool released = false;
    if (s->mutex) {
        if (!s->held || !pthread_equal(s->owner, pthread_self())) {
            rc = -1;
        } else if (--s->depth == 0) {
            released = true;
            s->held = false;
            s->owner_tid = 0;
            s->first_file = nullptr;
            s->first_line = 0;
            if (!s->forgotten)
                g_locks_held.fetch_sub(1, std::memory_order_relaxed);
            t_locks_held--;
            if (s->waiters != 0)
                pthread_cond_signal(&s->cv);
        }
    } else {
        s->full = true;
        if (s->waiters != 0)
            pthread_cond_signal(&s->cv);
    }
    if (rc == 0) {
        s->last_give_file = file;
        s->last_give_line = line;
    } else {
        g_refused_gives.fetch_add(1, std::memory_order_relaxed);
    }
    pthread_mutex_unlock(&s->m);
    if (released && s->rank.load(std::memory_order_relaxed) >= 0)
        note_given(s);
    return rc;
}

} // extern "C"

namespace bep_sim {

void fail_create(int32_t skip) { g_fail_create.store(skip < 0 ? -1 : skip); }

bool lock_state(bep_sem_t sem, LockState *out) {
    if (out == nullptr)
        return false;
    BepSem *s = nullptr;
    {
        std::lock_guard<std::mutex> g(g_registry_lock);
        for (BepSem *r : registry()) {
            if (r == sem) {
                s = r;
                break;
            }
        }
    }
    if (s == nullptr)
        return false;
    pthread_mutex_lock(&s->m);
    LockState st;
    st.mutex = s->mutex;
    st.held = s->mutex ? s->held : s->full;
    st.holder = s->owner;
    st.holder_tid = s->owner_tid;
    st.depth = s->depth;
    st.taken_file = s->first_file;
    st.taken_line = s->first_line;
    st.last_take_file = s->last_take_file;
    st.last_take_line = s->last_take_line;
    st.last_give_file = s->last_give_file;
    st.last_give_line = s->last_give_line;
    st.created_file = s->created_file;
    st.created_line = s->created_line;
    st.waiters = s->waiters;
    pthread_mutex_unlock(&s->m);
    *out = st;
    return true;
}

uint32_t locks_held(void) { return g_locks_held.load(std::memory_order_relaxed); }

uint32_t locks_held_by_caller(void) { return t_locks_held; }

uint64_t refused_gives(void) { return g_refused_gives.load(std::memory_order_relaxed); }

std::vector<std::string> lock_order(void) { return std::vector<std::string>(kLockOrder, kLockOrder + kLockOrderNum); }

void set_lock_order_fatal(bool fatal) { g_order_fatal.store(fatal, std::memory_order_relaxed); }

uint64_t lock_order_violations(void) { return g_order_violations.load(std::memory_order_relaxed); }

std::string last_lock_order_violation(void) {
    std::lock_guard<std::mutex> g(g_order_report_lock);
    return last_violation();
}

uint32_t report_held_locks(FILE *out) {
    std::vector<BepSem *> all;
    {
        std::lock_guard<std::mutex> g(g_registry_lock);
        all = registry();
    }
    uint32_t n = 0;
    for (BepSem *s : all) {
        if (!s->mutex)
            continue;
        pthread_mutex_lock(&s->m);
        if (s->held && !s->forgotten) {
            if (out != nullptr)
                fprintf(out, "lock %p (created %s:%u) held by thread %d, depth %u, taken at %s:%u, %u waiting\n",
                        static_cast<void *>(s), s->created_file ? s->created_file : "?", s->created_line,
                        static_cast<int>(s->owner_tid), s->depth, s->first_file ? s->first_file : "?", s->first_line,
                        s->waiters);
            n++;
        }
        pthread_mutex_unlock(&s->m);
    }
    return n;
}

void forget_locks(void) {
    std::vector<BepSem *> all;
    {
        std::lock_guard<std::mutex> g(g_registry_lock);
        all = registry();
    }
    for (BepSem *s : all) {
        pthread_mutex_lock(&s->m);
        if (!s->forgotten && s->mutex && s->held)
            g_locks_held.fetch_sub(1, std::memory_order_relaxed);
        s->forgotten = true;
        pthread_mutex_unlock(&s->m);
    }
}

} // namespace bep_sim
