// Diagnostics of the OS-layer stand-in (bep_posix): state of locks and
// semaphores, locks left held, and the tasks that were spawned.
#ifndef BEP_SIM_H
#define BEP_SIM_H

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "bep_os.h"

namespace bep_sim {

struct LockState {
    bool mutex = false;               // mutual-exclusion lock (else binary semaphore)
    bool held = false;                // mutex: held by a thread; binary: full
    pthread_t holder{};               // mutex: the holding thread (valid when held)
    pid_t holder_tid = 0;             // mutex: kernel thread id of the holder
    uint32_t depth = 0;               // mutex: takes not yet matched by gives
    const char *taken_file = nullptr; // mutex: the holder's first take
    uint32_t taken_line = 0;
    const char *last_take_file = nullptr; // most recent take (any kind)
    uint32_t last_take_line = 0;
    const char *last_give_file = nullptr; // most recent accepted give
    uint32_t last_give_line = 0;
    const char *created_file = nullptr;
    uint32_t created_line = 0;
    uint32_t waiters = 0; // threads blocked in a take
};

// State of a handle returned by bep_semMCreateEx / bep_semBCreateEx; false
// for any other value.
bool lock_state(bep_sem_t sem, LockState *out);

// The lock or semaphore creation after `skip` more successful ones fails
// (bep_semMCreateEx / bep_semBCreateEx answer null), once; a negative skip
// clears a failure not yet reached.
void fail_create(int32_t skip);

// Mutual-exclusion locks currently held by any thread / by the caller.
uint32_t locks_held(void);
uint32_t locks_held_by_caller(void);

// Gives that were refused (non-holder, nothing held, bad handle).
uint64_t refused_gives(void);

// Prints every held lock with its holder and where it was first taken;
// returns how many were printed.
uint32_t report_held_locks(FILE *out);

// The switch driver library's named locks (its globals' names), in the
// order a thread must take them.  A take of one of them while the thread
// holds one that comes later is a lock-order violation: it is reported on
// standard error with the held locks and their sites and the process
// aborts, unless set_lock_order_fatal(false) (a test of the check itself),
// which only counts it and keeps its text.
std::vector<std::string> lock_order(void);
void set_lock_order_fatal(bool fatal);
uint64_t lock_order_violations(void);
std::string last_lock_order_violation(void);

struct TaskState {
    int32_t id = 0;
    std::string name; // as given (the thread name is its first 15 characters)
    int32_t priority = 0;
    int32_t options = 0;
    uint32_t stack_size = 0; // as requested
    pid_t tid = 0;           // kernel thread id once the task runs
    bool finished = false;   // the entry function returned
    bool stopped = false;    // stop_tasks stopped it
};

// Tasks spawned successfully, in spawn order.
std::vector<TaskState> tasks(void);
std::vector<std::string> task_names(void);

// The process the tasks belong to ends (a simulated restart of the control
// process): every task spawned so far that has not returned is stopped.  A
// stopped task never comes back out of the OS layer: one inside a call of it
// (waiting for a lock or a wake-up, sleeping) stays there, one running parks
// at its next call.  True once every one of them is inside the layer or
// parked, false when one is not after timeout_ms (it runs code that calls
// no function of the layer).  Tasks spawned later run as usual.
bool stop_tasks(uint32_t timeout_ms);

// The locks and semaphores of the ended process are forgotten: none created
// so far counts as held any more (locks_held, report_held_locks).
void forget_locks(void);

} // namespace bep_sim

#endif // BEP_SIM_H
