// Tasks and ticks of the OS layer.
//
// A task is a detached thread named after the task (the kernel keeps the
// first 15 characters of a thread name).  Priority and options are recorded
// only; the requested stack size is used, raised to at least
// PTHREAD_STACK_MIN and rounded up to whole pages.  Ticks come from the
// clock of bep_clock.h.
#include <limits.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "bep_clock.h"
#include "bep_os.h"
#include "bep_sim.h"
#include "bep_stop.h"

namespace {

constexpr size_t kThreadNameMax = 15;

// What stopping a task needs of it; never freed (a stopped task waits for ever).
struct TaskLife {
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> in_os{0}; // calls of the OS layer it is in
    bool parked = false;            // under g_stop_lock
};

struct TaskStart {
    int32_t id;
    TaskLife *life;
    char thread_name[kThreadNameMax + 1];
    bep_task_entry_t entry;
    uintptr_t args[10];
};

// Task records; never destroyed, since tasks may still run at exit.
std::mutex g_tasks_lock;
std::vector<bep_sim::TaskState> &task_records() {
    static auto *r = new std::vector<bep_sim::TaskState>;
    return *r;
}
int32_t g_next_task_id = 1;
// The life of every task spawned, in spawn order (under g_tasks_lock).
std::vector<TaskLife *> &task_lives() {
    static auto *v = new std::vector<TaskLife *>;
    return *v;
}
// Never destroyed: stopped tasks wait in them when the process exits.
struct Stopping {
    std::mutex lock;
    std::condition_variable parked; // a task parked
    std::condition_variable never;  // never signalled: where stopped tasks wait
};
Stopping &stopping() {
    static auto *s = new Stopping;
    return *s;
}
BEP_THREAD_LOCAL TaskLife *t_life = nullptr;

[[noreturn]] void park() {
    Stopping &s = stopping();
    std::unique_lock<std::mutex> g(s.lock);
    t_life->parked = true;
    s.parked.notify_all();
    for (;;)
        s.never.wait(g);
}

bep_sim::TaskState *find_task(int32_t id) {
    for (auto &t : task_records())
        if (t.id == id)
            return &t;
    return nullptr;
}

void *task_main(void *arg) {
    TaskStart start = *static_cast<TaskStart *>(arg);
    delete static_cast<TaskStart *>(arg);
    t_life = start.life;
    pthread_setname_np(pthread_self(), start.thread_name);
    {
        std::lock_guard<std::mutex> g(g_tasks_lock);
        if (bep_sim::TaskState *t = find_task(start.id))
            t->tid = static_cast<pid_t>(syscall(SYS_gettid));
    }
    const uintptr_t *a = start.args;
    start.entry(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
    {
        std::lock_guard<std::mutex> g(g_tasks_lock);
        if (bep_sim::TaskState *t = find_task(start.id))
            t->finished = true;
    }
    return nullptr;
}

size_t stack_bytes(uint32_t requested) {
    size_t size = requested;
    if (size < static_cast<size_t>(PTHREAD_STACK_MIN))
        size = static_cast<size_t>(PTHREAD_STACK_MIN);
    long page = sysconf(_SC_PAGESIZE);
    if (page > 0) {
        size_t p = static_cast<size_t>(page);
        size = (size + p - 1) / p * p;
    }
    return size;
}

} // namespace

extern "C" {

int32_t bep_taskSpawnEx(const char *name, int32_t priority, int32_t options, uint32_t stack_size,
                        bep_task_entry_t entry, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5,
                        uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10) {
    if (entry == nullptr)
        return -1;
    bep_detail::OsCall os;
    auto *start = new (std::nothrow) TaskStart{};
    if (start == nullptr)
        return -1;
    start->life = new (std::nothrow) TaskLife;
    if (start->life == nullptr) {
        delete start;
        return -1;
    }
    start->entry = entry;
    const uintptr_t args[10] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10};
    memcpy(start->args, args, sizeof(args));

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        delete start->life;
        delete start;
        return -1;
    }
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // A size the system refuses leaves the default stack.
    if (stack_size != 0)
        (void)pthread_attr_setstacksize(&attr, stack_bytes(stack_size));

    std::lock_guard<std::mutex> g(g_tasks_lock);
    int32_t id = g_next_task_id;
    start->id = id;
    bep_sim::TaskState rec;
    rec.id = id;
    rec.name = name != nullptr ? name : "t" + std::to_string(id);
    rec.priority = priority;
    rec.options = options;
    rec.stack_size = stack_size;
    rec.stopped = false;
    strncpy(start->thread_name, rec.name.c_str(), kThreadNameMax);
    start->thread_name[kThreadNameMax] = '\0';
    // Record first: the new thread looks itself up under the same lock.
    task_records().push_back(rec);

    TaskLife *life = start->life; // the new thread frees start
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, task_main, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        task_records().pop_back();
        delete life;
        delete start;
        return -1;
    }
    task_lives().push_back(life);
    g_next_task_id = id == INT32_MAX ? 1 : id + 1;
    return id;
}

void bep_taskDelayEx(uint32_t ticks) {
    bep_detail::OsCall os;
    bep_clock()->sleep(ticks);
}

int32_t bep_sysClkRateGetEx(void) {
    bep_detail::OsCall os;
    return bep_clock()->rate();
}

uint32_t bep_tickGetEx(void) {
    bep_detail::OsCall os;
    return static_cast<uint32_t>(bep_clock()->now());
}

} // extern "C"

namespace bep_detail {

OsCall::OsCall() {
    if (t_life == nullptr)
        return;
    if (t_life->stop.load())
        park();
    t_life->in_os.fetch_add(1);
}

OsCall::~OsCall() {
    if (t_life == nullptr)
        return;
    if (t_life->stop.load())
        park();
    t_life->in_os.fetch_sub(1);
}

} // namespace bep_detail

namespace bep_sim {

bool stop_tasks(uint32_t timeout_ms) {
    std::vector<TaskLife *> lives;
    {
        std::lock_guard<std::mutex> g(g_tasks_lock);
        const std::vector<TaskState> &records = task_records();
        for (size_t i = 0; i < records.size() && i < task_lives().size(); ++i)
            if (!records[i].finished)
                lives.push_back(task_lives()[i]);
    }
    for (TaskLife *l : lives)
        l->stop.store(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock<std::mutex> g(stopping().lock);
    for (;;) {
        bool all = true;
        for (TaskLife *l : lives)
            all = all && (l->parked || l->in_os.load() > 0);
        if (all)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        stopping().parked.wait_for(g, std::chrono::milliseconds(1));
    }
}

std::vector<TaskState> tasks(void) {
    std::lock_guard<std::mutex> g(g_tasks_lock);
    std::vector<TaskState> out = task_records();
    for (size_t i = 0; i < out.size() && i < task_lives().size(); ++i)
        out[i].stopped = task_lives()[i]->stop.load();
    return out;
}

std::vector<std::string> task_names(void) {
    std::lock_guard<std::mutex> g(g_tasks_lock);
    std::vector<std::string> names;
    names.reserve(task_records().size());
    for (const auto &t : task_records())
        names.push_back(t.name);
    return names;
}

} // namespace bep_sim
