// Full-card provisioning: the 2048 ONUs of a card (16 PON ports of 128)
// provisioned one after the other, then removed, with the processor
// answering at once (null mode) so that the library's own work is measured:
// first as after a reboot (the library's tables touched for the first time),
// then again and again.  Besides the rate, each benchmark reports how the cost of one ONU
// moves across the card's fill (the first and the last tenth, and one point
// per PON port), the processor calls issued per ONU and the library's time
// per call issued.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_card.h"

namespace {

using bench::kCardOnus;

enum class Phase { Add, Remove };

// Runs one phase over the whole card; per_onu[n] gets ONU n's nanoseconds of
// processor time.
// Returns the number of refused requests.
int run_phase(bench::Card &card, Phase phase, std::vector<uint64_t> &per_onu, uint64_t &calls) {
    int bad = 0;
    const uint64_t calls0 = npd_sim::total_calls();
    for (uint32_t n = 0; n < kCardOnus; ++n) {
        const uint64_t t0 = bench::thread_ns();
        bad += phase == Phase::Add ? card.add(n) : bench::Card::remove(n);
        per_onu[n] += bench::thread_ns() - t0;
    }
    calls += npd_sim::total_calls() - calls0;
    return bad;
}

// Figures of one phase: rate, the first and last tenth of the fill, calls
// per ONU, nanoseconds per call, and one point per PON port of the fill.
void report(benchmark::State &state, const std::string &prefix, const std::vector<uint64_t> &per_onu, uint64_t calls,
            double passes) {
    const uint32_t tenth = kCardOnus / 10;
    uint64_t first = 0, last = 0, total = 0;
    for (uint32_t n = 0; n < kCardOnus; ++n) {
        total += per_onu[n];
        if (n < tenth)
            first += per_onu[n];
        if (n >= kCardOnus - tenth)
            last += per_onu[n];
    }
    auto &c = state.counters;
    c[prefix + "onus_per_s"] = total ? passes * kCardOnus * 1e9 / static_cast<double>(total) : 0.0;
    c[prefix + "first_tenth_us"] = static_cast<double>(first) / passes / tenth / 1000.0;
    c[prefix + "last_tenth_us"] = static_cast<double>(last) / passes / tenth / 1000.0;
    c[prefix + "last_over_first"] = first ? static_cast<double>(last) / static_cast<double>(first) : 0.0;
    c[prefix + "calls_per_onu"] = static_cast<double>(calls) / passes / kCardOnus;
    c[prefix + "ns_per_call"] = calls ? static_cast<double>(total) / static_cast<double>(calls) : 0.0;
    for (uint32_t p = 0; p < bench::kPonPorts; ++p) {
        uint64_t sum = 0;
        for (uint32_t o = 0; o < bench::kOnusPerPort; ++o)
            sum += per_onu[p * bench::kOnusPerPort + o];
        char name[16];
        snprintf(name, sizeof name, "fill_%02u_us", p + 1);
        c[prefix + name] = static_cast<double>(sum) / passes / bench::kOnusPerPort / 1000.0;
    }
}

// The first provisioning of the card after start-up, as after a reboot: the
// library's tables are touched for the first time.  Then the removal.  One
// pass per process; the time shown is the provisioning's.
void BM_CardAfterStartUp(benchmark::State &state) {
    bench::card_up();
    npd_sim::set_null_mode(true);
    bench::Card card;
    std::vector<uint64_t> add(kCardOnus, 0), del(kCardOnus, 0);
    uint64_t add_calls = 0, del_calls = 0;
    int bad = 0;
    for (auto _ : state) {
        bad += bench::quietly([&] { return run_phase(card, Phase::Add, add, add_calls); });
        bad += bench::quietly([&] { return run_phase(card, Phase::Remove, del, del_calls); });
        uint64_t t = 0;
        for (uint64_t v : add)
            t += v;
        state.SetIterationTime(static_cast<double>(t) / 1e9);
    }
    npd_sim::set_null_mode(false);
    if (bad != 0) {
        state.SkipWithError((std::to_string(bad) + " requests refused").c_str());
        return;
    }
    report(state, "add_", add, add_calls, 1.0);
    report(state, "del_", del, del_calls, 1.0);
}
BENCHMARK(BM_CardAfterStartUp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same again and again once every page the card needs has been touched.
void measure(benchmark::State &state, Phase timed) {
    bench::card_up();
    npd_sim::set_null_mode(true);
    bench::Card card;
    std::vector<uint64_t> per_onu(kCardOnus, 0);
    uint64_t calls = 0;
    int bad = 0;
    for (auto _ : state) {
        if (timed == Phase::Remove) {
            state.PauseTiming();
            bad += bench::provision(kCardOnus);
            state.ResumeTiming();
        }
        bad += bench::quietly([&] { return run_phase(card, timed, per_onu, calls); });
        if (timed == Phase::Add) {
            state.PauseTiming();
            bad += bench::unprovision(kCardOnus);
            state.ResumeTiming();
        }
    }
    npd_sim::set_null_mode(false);
    if (bad != 0) {
        state.SkipWithError((std::to_string(bad) + " requests refused").c_str());
        return;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCardOnus);
    report(state, "", per_onu, calls, static_cast<double>(state.iterations()));
}

void BM_ProvisionFullCard(benchmark::State &state) { measure(state, Phase::Add); }
BENCHMARK(BM_ProvisionFullCard)->Unit(benchmark::kMillisecond);

void BM_RemoveFullCard(benchmark::State &state) { measure(state, Phase::Remove); }
BENCHMARK(BM_RemoveFullCard)->Unit(benchmark::kMillisecond);

// One call of the simulated driver answering at once, made directly: the
// share of "ns per call" above that is the stand-in's own entry (its lock).
void BM_NullModeCall(benchmark::State &state) {
    bench::card_up();
    npd_sim::set_null_mode(true);
    uint32_t flow = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Npd_Api_Flow_SetSqID(flow, flow));
        flow = (flow + 1) & 0xFFF;
    }
    npd_sim::set_null_mode(false);
}
BENCHMARK(BM_NullModeCall);

} // namespace

BENCHMARK_MAIN();
