// What the warm-start journal costs the provisioning: the 2048 ONUs of a
// card (bench_card.h) provisioned right after start-up with the warm-start
// journal written (every call's lines and the driver's answers noted,
// handed to the system before each call returns), the processor answering
// at once (null mode), as bench_provision's first pass measures it without
// the journal.  One pass in a fresh process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_card.h"
#include "qmdrv_switch_start.h"

namespace {

void BM_ProvisionWithWarmJournal(benchmark::State &state) {
    const char *dir = std::getenv("TMPDIR");
    const std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/bench_warm_journal_" +
                             std::to_string(getpid()) + ".journal";
    for (auto _ : state) {
        npd_sim::reset();
        npd_sim::set_null_mode(true);
        const bool up = bench::quietly([&] {
            return qmdrv_switch_set_start_mode(QMDRV_START_COLD, path.c_str()) == 0 && qmdrv_switch_init(0, 1) == 0 &&
                   qmdrv_switch_init(0, 2) == 0;
        });
        if (!up) {
            state.SkipWithError("start-up failed");
            break;
        }
        const uint64_t t0 = bench::thread_ns();
        const int bad = bench::provision(bench::kCardOnus);
        const uint64_t t = bench::thread_ns() - t0;
        if (bad != 0) {
            state.SkipWithError("provisioning failed");
            break;
        }
        state.SetIterationTime(static_cast<double>(t) / 1e9);
        state.counters["onus_per_s"] = bench::kCardOnus * 1e9 / static_cast<double>(t);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_ProvisionWithWarmJournal)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
