// Warm start of a full card: the 2048 fully provisioned ONUs of a card
// (bench_card.h) provisioned with the warm-start journal on, then the control
// process restarted warm as the simulator restarts it (its tasks stopped, its
// memory as at a process start) while the simulated processor keeps its
// state: the time from the start of the restart to ready, the warm stage 1
// alone, the processor writes it made (the processor's own counts), the
// differences the warm start's check found, and whether the library's state
// afterwards equals its state before (records, memory, running
// configuration; the processor's).  The processor keeps its state here (no
// null mode): the warm start reads it back.
// What the journal costs the provisioning: bench_warm_journal.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_card.h"
#include "qmdrv_switch_start.h"
#include "sim_app.h"
#include "sim_restart.h"

namespace {

std::string journal_path() {
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/bench_warm_" + std::to_string(getpid()) +
           ".journal";
}

// The card up as the simulator brings it up, cold, with the warm-start journal in path.
bool start_with_journal(const std::string &path) {
    sim_set_warm_journal(path);
    return bench::quietly([] { return sim_start_card(true); });
}

void BM_WarmStartFullCard(benchmark::State &state) {
    const std::string path = journal_path();
    for (auto _ : state) {
        npd_sim::reset();
        if (!start_with_journal(path) || bench::provision(bench::kCardOnus) != 0) {
            state.SkipWithError("provisioning failed");
            break;
        }
        const SimRestartResult r = bench::quietly([] { return sim_restart(true); });
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        qmdrv_start_report rep{};
        (void)qmdrv_switch_get_start_report(&rep);
        /* The journal's lines: the file up to its first zero (it grows in steps while it is written). */
        size_t journal_bytes = 0;
        if (FILE *f = std::fopen(path.c_str(), "rb")) {
            for (int c; (c = std::fgetc(f)) != EOF && c != 0;)
                ++journal_bytes;
            std::fclose(f);
        }
        state.SetIterationTime(r.ms / 1000.0);
        state.counters["restart_ms"] = r.ms;
        state.counters["stage1_ms"] = rep.microseconds / 1000.0;
        state.counters["writes"] = static_cast<double>(r.writes);
        state.counters["held"] = rep.held;
        state.counters["calls"] = rep.calls;
        state.counters["differences"] = rep.differences;
        state.counters["state_equal"] = r.difference.empty() && rep.differences == 0 ? 1.0 : 0.0;
        state.counters["journal_kb"] = static_cast<double>(journal_bytes) / 1024.0;
        if (!r.difference.empty())
            std::fprintf(stderr, "state differs: %s\n", r.difference.c_str());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_WarmStartFullCard)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
