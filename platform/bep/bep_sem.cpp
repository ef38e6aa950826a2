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
#include <errno.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "bep_clock.h"
#include "bep_os.h"
#include "bep_sim.h"

namespace {

constexpr uint32_t kSemMagic = 0x62657053u;  // "bepS"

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
thread_local uint32_t t_locks_held = 0;

/* The calling thread's id, asked of the kernel once per thread; the child
 * of a fork asks again. */
thread_local pid_t t_tid = 0;
[[maybe_unused]] const int g_tid_atfork = pthread_atfork(nullptr, nullptr, [] { t_tid = 0; });
pid_t current_tid() {
    if (t_tid == 0)
        t_tid = static_cast<pid_t>(syscall(SYS_gettid));
    return t_tid;
}

BepSem *from_handle(bep_sem_t sem) {
    auto *s = static_cast<BepSem *>(sem);
    if (s == nullptr || s->magic != kSemMagic)
        return nullptr;
    return s;
}

bep_sem_t create(bool mutex, bool full, const char *file, uint32_t line) {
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
template <typename Ready>
bool wait_for(BepSem *s, int32_t timeout, Ready ready) {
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
    BepSem *s = from_handle(sem);
    if (s == nullptr || timeout < BEP_WAIT_FOREVER)
        return -1;
    pthread_mutex_lock(&s->m);
    int32_t rc = -1;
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
            g_locks_held.fetch_add(1, std::memory_order_relaxed);
            t_locks_held++;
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
    return rc;
}

int32_t bep_semGiveEx(bep_sem_t sem, const char *file, uint32_t line) {
    BepSem *s = from_handle(sem);
    if (s == nullptr) {
        g_refused_gives.fetch_add(1, std::memory_order_relaxed);
        return -1;
    }
    pthread_mutex_lock(&s->m);
    int32_t rc = 0;
    if (s->mutex) {
        if (!s->held || !pthread_equal(s->owner, pthread_self())) {
            rc = -1;
        } else if (--s->depth == 0) {
            s->held = false;
            s->owner_tid = 0;
            s->first_file = nullptr;
            s->first_line = 0;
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
    return rc;
}

} // extern "C"

namespace bep_sim {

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
        if (s->held) {
            if (out != nullptr)
                fprintf(out, "lock %p (created %s:%u) held by thread %d, depth %u, taken at %s:%u, %u waiting\n",
                        static_cast<void *>(s), s->created_file ? s->created_file : "?", s->created_line,
                        static_cast<int>(s->owner_tid), s->depth, s->first_file ? s->first_file : "?",
                        s->first_line, s->waiters);
            n++;
        }
        pthread_mutex_unlock(&s->m);
    }
    return n;
}

} // namespace bep_sim
