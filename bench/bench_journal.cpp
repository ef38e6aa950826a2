// What recording costs: the 2048 ONUs of a card provisioned with the
// journal not recording, then keeping the running configuration alone (the
// ring off), recording into its ring (as at load), into the ring and a file
// under each flush policy, with the processor answering at once (null mode)
// so that the library's own work is measured: as after a reboot (the first
// provisioning after start-up, each in a fresh process), and again and
// again once the tables are touched; the first provisioning also with the
// simulated processor doing its work.  Each benchmark reports the ONUs
// provisioned per second; bench/run sets the recording ones against the one
// that does not record.  The running configuration's text is counted too,
// in bytes per ONU.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench_card.h"
#include "qmdrv_switch_journal.h"

namespace {

using bench::kCardOnus;

enum class Sink { Off, Ring, Buffered, Line, Sync, ConfigOnly };

std::string journal_path() { return "/tmp/qmdrv_bench_journal_" + std::to_string(getpid()); }

void remove_files() {
    const std::string p = journal_path();
    for (const std::string &f : {p, p + ".1", p + ".2", p + ".3"})
        std::remove(f.c_str());
}

// The journal as a sink says; false when its file cannot be written.
bool set_sink(Sink sink) {
    remove_files();
    (void)qmdrv_switch_journal_recording(sink == Sink::Off ? 0 : 1);
    (void)qmdrv_switch_journal_ring(sink == Sink::ConfigOnly ? 0 : QMDRV_JOURNAL_RING_DEFAULT_LINES);
    if (sink < Sink::Buffered || sink == Sink::ConfigOnly)
        return true;
    const uint32_t flush = sink == Sink::Buffered ? QMDRV_JOURNAL_FLUSH_BUFFERED
                           : sink == Sink::Line   ? QMDRV_JOURNAL_FLUSH_LINE
                                                  : QMDRV_JOURNAL_FLUSH_SYNC;
    return qmdrv_switch_journal_file(journal_path().c_str(), 0, 1, flush) == QMDRV_OK;
}

// The first provisioning of the card after start-up, in a process of its
// own (the library's tables as after a reboot): nanoseconds of processor
// time, or 0 when something failed.
uint64_t first_pass(Sink sink, bool null_mode) {
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        bench::card_up();
        uint64_t ns = 0;
        if (set_sink(sink)) {
            npd_sim::set_null_mode(null_mode);
            bench::Card card;
            const uint64_t t0 = bench::thread_ns();
            const int bad = bench::quietly([&] {
                int b = 0;
                for (uint32_t n = 0; n < kCardOnus; ++n)
                    b += card.add(n);
                return b;
            });
            ns = bad == 0 ? bench::thread_ns() - t0 : 0;
        }
        (void)qmdrv_switch_journal_file(nullptr, 0, 0, 0);
        remove_files();
        if (write(fds[1], &ns, sizeof ns) != sizeof ns)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    uint64_t ns = 0;
    if (pid < 0 || read(fds[0], &ns, sizeof ns) != sizeof ns)
        ns = 0;
    close(fds[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return ns;
}

void first_provision(benchmark::State &state, bool null_mode) {
    const Sink sink = static_cast<Sink>(state.range(0));
    uint64_t best = 0;
    for (auto _ : state) {
        const uint64_t ns = first_pass(sink, null_mode);
        if (ns == 0) {
            state.SkipWithError("the provisioning or the journal file failed");
            return;
        }
        best = best == 0 || ns < best ? ns : best;
        state.SetIterationTime(static_cast<double>(ns) / 1e9);
    }
    state.counters["onus_per_s"] = best ? kCardOnus * 1e9 / static_cast<double>(best) : 0.0;
}

void BM_FirstProvisionRecorded(benchmark::State &state) { first_provision(state, true); }
BENCHMARK(BM_FirstProvisionRecorded)
    ->ArgName("sink")
    ->Arg(static_cast<int>(Sink::Off))
    ->Arg(static_cast<int>(Sink::ConfigOnly))
    ->Arg(static_cast<int>(Sink::Ring))
    ->Arg(static_cast<int>(Sink::Buffered))
    ->Arg(static_cast<int>(Sink::Line))
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same with the simulated processor programming what it is asked (its
// own work counted too, as a card's processor driver takes its time).
void BM_FirstProvisionProcessorSimulated(benchmark::State &state) { first_provision(state, false); }
BENCHMARK(BM_FirstProvisionProcessorSimulated)
    ->ArgName("sink")
    ->Arg(static_cast<int>(Sink::Off))
    ->Arg(static_cast<int>(Sink::Ring))
    ->Arg(static_cast<int>(Sink::Buffered))
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ProvisionRecorded(benchmark::State &state) {
    const Sink sink = static_cast<Sink>(state.range(0));
    bench::card_up();
    npd_sim::set_null_mode(true);
    if (!set_sink(sink)) {
        state.SkipWithError("the journal file cannot be written");
        return;
    }
    bench::Card card;
    int bad = 0;
    uint64_t ns = 0, rounds = 0;
    qmdrv_journal_status before{}, after{};
    for (auto _ : state) {
        (void)qmdrv_switch_journal_get_status(&before);
        const uint64_t t0 = bench::thread_ns();
        bad += bench::quietly([&] {
            int b = 0;
            for (uint32_t n = 0; n < kCardOnus; ++n)
                b += card.add(n);
            return b;
        });
        ns += bench::thread_ns() - t0;
        ++rounds;
        (void)qmdrv_switch_journal_get_status(&after);
        state.PauseTiming();
        bad += bench::unprovision(kCardOnus);
        state.ResumeTiming();
    }
    (void)qmdrv_switch_journal_file(nullptr, 0, 0, 0);
    (void)qmdrv_switch_journal_recording(1);
    remove_files();
    npd_sim::set_null_mode(false);
    if (bad != 0) {
        state.SkipWithError((std::to_string(bad) + " requests refused").c_str());
        return;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCardOnus);
    state.counters["onus_per_s"] = ns ? static_cast<double>(rounds) * kCardOnus * 1e9 / static_cast<double>(ns) : 0.0;
    state.counters["config_bytes_per_onu"] = static_cast<double>(after.config_bytes) / kCardOnus;
}
BENCHMARK(BM_ProvisionRecorded)
    ->ArgName("sink")
    ->Arg(static_cast<int>(Sink::Off))
    ->Arg(static_cast<int>(Sink::Ring))
    ->Arg(static_cast<int>(Sink::Buffered))
    ->Arg(static_cast<int>(Sink::Line))
    ->Arg(static_cast<int>(Sink::Sync))
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
