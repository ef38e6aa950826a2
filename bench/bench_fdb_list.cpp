// MAC-table listing: 32,000 learnt entries in the simulated processor, on
// the flows of the ONUs of PON port 1, listed by port and searched by MAC
// (the walk of the whole table the by-MAC search makes).  The library's own
// share of a listing is its time less that of the processor calls it makes,
// which BM_ProcessorCallsOfListing makes alone, in the same order: the table
// pages and, per entry, the flow information and the GEM-port mapping.  The
// by-VLAN listing is accepted and finds nothing on this card (no table walk).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_card.h"
#include "vro_services.h"

namespace {

constexpr uint32_t kEntries = 32000;
constexpr uint32_t kOnus = 16; // ONUs of PON port 1
constexpr uint32_t kPage = 40;

// The card with kOnus ONUs on PON port 1 and kEntries addresses learnt on
// their flows that forward into a VS VLAN; once per process.
void setup() {
    static const bool done = [] {
        bench::card_up();
        bench::provision(kOnus);
        std::vector<uint32_t> flows;
        for (uint32_t id = 0; id < SWITCH_FLOWID_SERVICE_NUM; ++id)
            if (g_switch_vs_vlan_flow[id].used)
                flows.push_back(id);
        for (uint32_t i = 0; i < kEntries; ++i) {
            const uint32_t id = flows[i % flows.size()];
            const switch_vs_vlan_flow &r = g_switch_vs_vlan_flow[id];
            const uint8_t mac[6] = {
                0x02, 0x10, 0, static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
            npd_sim::add_mac(switch_vsvlan_index(r.volt, r.vlan_id), mac, id);
        }
        return true;
    }();
    (void)done;
}

void BM_ListByPort(benchmark::State &state) {
    setup();
    std::vector<switch_fdb_entry_t> out(kEntries);
    uint32_t count = 0;
    for (auto _ : state) {
        count = 0;
        if (qmdrv_switch_get_port_fdb_entries(bench::kVolt, 1, kEntries, &count, out.data()) != 0)
            state.SkipWithError("listing failed");
    }
    state.counters["entries"] = count;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_ListByPort)->Unit(benchmark::kMillisecond);

void BM_SearchByMac(benchmark::State &state) {
    setup();
    std::vector<switch_fdb_entry_t> out(16);
    const uint8_t mac[6] = {0x02, 0x10, 0, 0, 0x30, 0x39}; // entry 12345
    uint32_t count = 0;
    for (auto _ : state) {
        count = 0;
        if (qmdrv_switch_get_fdb_by_mac(0, mac, 16, &count, out.data()) != 0)
            state.SkipWithError("search failed");
    }
    state.counters["found"] = count;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * npd_sim::mac_count());
}
BENCHMARK(BM_SearchByMac)->Unit(benchmark::kMillisecond);

void BM_ListByVlan(benchmark::State &state) {
    setup();
    std::vector<switch_fdb_entry_t> out(kEntries);
    uint32_t count = 0;
    for (auto _ : state) {
        count = 0;
        benchmark::DoNotOptimize(qmdrv_switch_get_fdb_by_vlan(bench::kVolt, 2, kEntries, &count, out.data()));
    }
    state.counters["entries"] = count;
}
BENCHMARK(BM_ListByVlan);

// The processor calls of one listing of the whole table, made directly.
void BM_ProcessorCallsOfListing(benchmark::State &state) {
    setup();
    std::vector<npd_mac_entry_t> page(kPage);
    uint32_t seen = 0;
    for (auto _ : state) {
        seen = 0;
        uint32_t start = 0;
        for (;;) {
            npd_mac_page_hdr_t hdr{};
            memset(page.data(), 0, page.size() * sizeof(npd_mac_entry_t));
            if (Npd_Api_Mac_GetUcMacTable(start, kPage, &hdr, page.data()) != 0)
                break;
            const uint32_t n = (hdr.count & 0xFF) < kPage ? (hdr.count & 0xFF) : kPage;
            for (uint32_t i = 0; i < n; ++i) {
                npd_flow_info_t info{};
                Npd_Api_Flow_GetFlowInfo(page[i].flowid, &info);
                npd_gemport_query_t q{};
                q.port = info.port;
                q.sub_port = info.sub_port;
                npd_gemport_result_t r{};
                Npd_Api_Port_GetGemportMapping(0, &q, &r);
                ++seen;
            }
            if (hdr.last != 0 || hdr.next <= start)
                break;
            start = hdr.next;
        }
    }
    state.counters["entries"] = seen;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * seen);
}
BENCHMARK(BM_ProcessorCallsOfListing)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
