// The tick clock of the OS-layer stand-in: 100 ticks per second from the
// monotonic clock, and the switch through which another clock can be used.
#include "bep_clock.h"

#include <errno.h>
#include <sched.h>
#include <time.h>

#include <atomic>

namespace {

// Supplies rate, current tick, sleep and timed wait as one table of functions, reached through an
// atomic pointer that starts at the monotonic table. Tick deadlines become absolute
// CLOCK_MONOTONIC times, so condition variables must come from bep_clock_cond_init before they are
// waited on.
constexpr int32_t kTicksPerSecond = 100;
constexpr int64_t kNsPerTick = 1000000000LL / kTicksPerSecond;

int32_t mono_rate() { return kTicksPerSecond; }

uint64_t mono_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Rounds down to a whole tick: 2 s and 345,000,000 ns give 200 + 34 = 234.
    return static_cast<uint64_t>(ts.tv_sec) * kTicksPerSecond + static_cast<uint64_t>(ts.tv_nsec / kNsPerTick);
}

timespec tick_to_timespec(uint64_t tick) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(tick / kTicksPerSecond);
    ts.tv_nsec = static_cast<long>((tick % kTicksPerSecond) * kNsPerTick);
    return ts;
}

void mono_sleep(uint32_t ticks) {
    if (ticks == 0) {
        sched_yield();
        return;
    }
    // Sleep to an absolute point so that signals do not stretch the delay.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The sum can exceed one second, so the carry goes into tv_sec below: 150 ticks from
    // 700,000,000 ns give 1,200,000,000, hence two seconds more and 200,000,000 ns.
    int64_t ns = static_cast<int64_t>(now.tv_nsec) + static_cast<int64_t>(ticks % kTicksPerSecond) * kNsPerTick;
    timespec until{};
    until.tv_sec = now.tv_sec + static_cast<time_t>(ticks / kTicksPerSecond) + static_cast<time_t>(ns / 1000000000LL);
    until.tv_nsec = static_cast<long>(ns % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

int mono_wait_until(pthread_cond_t *cond, pthread_mutex_t *mutex, uint64_t deadline) {
    // A deadline already reached returns at once, without releasing the mutex.
    if (mono_now() >= deadline)
        return ETIMEDOUT;
    timespec until = tick_to_timespec(deadline);
    int rc = pthread_cond_timedwait(cond, mutex, &until);
    // Any other error also counts as a wake-up, so the caller must recheck its condition.
    return rc == ETIMEDOUT ? ETIMEDOUT : 0;
}

std::atomic<const bep_clock_ops *> g_clock{&bep_clock_monotonic};

} // namespace

const bep_clock_ops bep_clock_monotonic = {mono_rate, mono_now, mono_sleep, mono_wait_until};

const bep_clock_ops *bep_clock(void) { return g_clock.load(std::memory_order_acquire); }

const bep_clock_ops *bep_clock_install(const bep_clock_ops *ops) {
    // Only the pointer is kept, so the table must outlive its use; the release half pairs with the
    // acquire load in bep_clock.
    return g_clock.exchange(ops != nullptr ? ops : &bep_clock_monotonic, std::memory_order_acq_rel);
}

int bep_clock_cond_init(pthread_cond_t *cond) {
    pthread_condattr_t attr;
    int rc = pthread_condattr_init(&attr);
    if (rc != 0)
        return rc;
    rc = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    if (rc == 0)
        rc = pthread_cond_init(cond, &attr);
    pthread_condattr_destroy(&attr);
    return rc;
}
