// Speed of the seeded simulation testing (tests/simtest): steps a second on
// one core with the whole oracle on (the checks after every step, the
// differential check at its interval and at the end, the traffic check at
// the end), the reference card's replay included.  Every iteration is one
// sequence of a fresh seed in a process of its own, pinned with its
// reference card to one processor.
#include <benchmark/benchmark.h>
#include <sched.h>

#include "simtest_run.h"

namespace {

void pin_to_one_core() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(c, &one);
            (void)sched_setaffinity(0, sizeof one, &one);
            return;
        }
}

// Arguments: steps per sequence, fault probability in percent.
void BM_SimulationSteps(benchmark::State &state) {
    pin_to_one_core();
    simtest::Options opt;
    opt.steps = static_cast<uint32_t>(state.range(0));
    opt.faults = static_cast<double>(state.range(1)) / 100.0;
    uint64_t seed = 1, steps = 0;
    double seconds = 0;
    for (auto _ : state) {
        const simtest::Result r = simtest::run_in_child(seed++, {}, opt);
        if (!r.ok) {
            state.SkipWithError(("seed failed: " + r.finding.check).c_str());
            break;
        }
        state.SetIterationTime(r.seconds);
        steps += r.done.size();
        seconds += r.seconds;
    }
    state.counters["steps_per_s"] = seconds > 0 ? static_cast<double>(steps) / seconds : 0.0;
}
BENCHMARK(BM_SimulationSteps)->Args({2000, 20})->Args({2000, 0})->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
