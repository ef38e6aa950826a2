// Time source of the OS-layer stand-in.
//
// Every tick count, delay and timed wait of bep_posix goes through the
// clock installed here.  The default clock runs 100 ticks per second from
// the monotonic clock; a test can install another one (for instance a
// virtual clock that it advances by hand) to run long task loops without
// real waiting.
#ifndef BEP_CLOCK_H
#define BEP_CLOCK_H

#include <pthread.h>
#include <stdint.h>

struct bep_clock_ops {
    // Ticks per second.
    int32_t (*rate)(void);
    // Current tick count (wide; the OS layer hands out its low 32 bits).
    uint64_t (*now)(void);
    // Blocks the calling thread for the given number of ticks; 0 yields.
    void (*sleep)(uint32_t ticks);
    // Called with mutex held: waits on cond until it is signalled or the tick
    // count has reached deadline.  Returns 0 when woken (the caller rechecks
    // its condition; wake-ups may be spurious) and ETIMEDOUT once the
    // deadline has passed.  The condition variables handed in are created by
    // bep_clock_cond_init().
    int (*wait_until)(pthread_cond_t *cond, pthread_mutex_t *mutex, uint64_t deadline);
};

// The 100 Hz monotonic clock.
extern const bep_clock_ops bep_clock_monotonic;

// The clock in use.
const bep_clock_ops *bep_clock(void);
// Installs a clock (null restores the monotonic clock); returns the previous
// one.  Install before any task or timed wait uses time.
const bep_clock_ops *bep_clock_install(const bep_clock_ops *ops);
// Initialises a condition variable for use with wait_until (bound to the
// monotonic clock).  Returns 0 or an errno value.
int bep_clock_cond_init(pthread_cond_t *cond);

#endif // BEP_CLOCK_H
