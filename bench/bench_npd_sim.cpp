// Cost of the simulated processor's calls: a full card's flows
// (16 PON ports x 128 ONUs x 8 tunnels) created, attached and torn down at
// the driver interface, and single calls on a loaded model.
#include <benchmark/benchmark.h>

#include "npd_api.h"
#include "npd_sim.h"

namespace {

// Both benchmarks reset the simulated processor, add the VS VLANs and map each tunnel before
// creating a flow on it. All state lives in the simulator, so create_flow and delete_flow must get
// the same id, port, tunnel and VLAN to act on the same flow. Ids run on across ports: port p,
// tunnel t has flow p * 1024 + t, up to 16383.
constexpr uint32_t kPon = 16, kOnu = 128, kTunnels = 8;

void map_tunnel(uint32_t pon, uint32_t tunnel) {
    npd_gemport_map_t map{};
    map.mng_port = pon;
    map.tunnel = tunnel;
    map.level = 1;
    map.pair[0].pon_port = pon;
    map.pair[0].tunnel = tunnel;
    npd_gemport_result_t res{};
    Npd_Api_Port_AddGemportMapping(&map, 0, &res);
    Npd_Api_Port_AddLinkPort(pon, tunnel);
}

void create_flow(uint32_t flowid, uint32_t pon, uint32_t tunnel, uint32_t vsvlan) {
    npd_port_mapping_t pm{};
    pm.mng_port = pon;
    pm.tunnel = tunnel;
    pm.vlan1 = static_cast<uint16_t>(vsvlan & 0xFFF);
    Npd_Api_Flow_AddPortMapping(flowid, 0, &pm);
    npd_flow_record_t rec{};
    rec.mng_port = pon;
    rec.tunnel = tunnel;
    rec.valid = 1;
    Npd_Api_Flow_AddFlow(flowid, &rec);
    Npd_Api_Flow_SetFlowMaxMacNum(flowid, 32000);
    npd_vlan_oper_t rule{};
    Npd_Api_Flow_SetUpVlanOperRule(flowid, &rule);
    Npd_Api_Flow_SetDnVlanOperRule(flowid, &rule);
    Npd_Api_Flow_AddFlowToVlan(0, vsvlan, flowid);
    Npd_Api_Flow_AddFlowToVlanBcList(vsvlan, flowid, 0);
}

// Undoes create_flow from the outside in: off the VLAN, then the flow itself, then its port
// mapping. The tunnel mapping stays, so the next pass can create the flow again without
// map_tunnel.
void delete_flow(uint32_t flowid, uint32_t pon, uint32_t tunnel, uint32_t vsvlan) {
    Npd_Api_Flow_DelFlowFromVlan(vsvlan, flowid, 0);
    Npd_Api_Flow_DelFlow(flowid);
    npd_port_mapping_t pm{};
    pm.mng_port = pon;
    pm.tunnel = tunnel;
    pm.vlan1 = static_cast<uint16_t>(vsvlan & 0xFFF);
    Npd_Api_Flow_DelPortMapping(flowid, 0, &pm);
}

// Creates and removes every flow of a full card; reports the cost per call.
void BM_FullCardFlows(benchmark::State &state) {
    npd_sim::reset();
    // These ids must cover 1 + t % 128 below. With 1024 tunnels on each of 16 ports, every VLAN
    // gets 128 flows.
    for (uint32_t v = 1; v <= 128; ++v)
        Npd_Api_Vlan_AddVsVlan(v);
    for (uint32_t p = 0; p < kPon; ++p)
        for (uint32_t t = 0; t < kOnu * kTunnels; ++t)
            map_tunnel(p, t);
    uint64_t calls = 0;
    for (auto _ : state) {
        // Counting by difference keeps the set-up calls out; a pass issues seven calls to create
        // and three to delete each flow.
        uint64_t before = npd_sim::total_calls();
        uint32_t id = 0;
        for (uint32_t p = 0; p < kPon; ++p)
            for (uint32_t t = 0; t < kOnu * kTunnels; ++t, ++id)
                create_flow(id, p, t, 1 + t % 128);
        id = 0;
        for (uint32_t p = 0; p < kPon; ++p)
            for (uint32_t t = 0; t < kOnu * kTunnels; ++t, ++id)
                delete_flow(id, p, t, 1 + t % 128);
        calls += npd_sim::total_calls() - before;
    }
    state.counters["calls"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
    // The inverted rate is in seconds per call: 50 ns is held as 5e-8.
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullCardFlows)->Unit(benchmark::kMillisecond);

// One query call on a model holding a full card's flows.
void BM_FlowInfoOnLoadedModel(benchmark::State &state) {
    npd_sim::reset();
    Npd_Api_Vlan_AddVsVlan(100);
    uint32_t id = 0;
    for (uint32_t p = 0; p < kPon; ++p)
        for (uint32_t t = 0; t < kOnu * kTunnels; ++t, ++id) {
            map_tunnel(p, t);
            create_flow(id, p, t, 100);
        }
    npd_flow_info_t info{};
    uint32_t f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Npd_Api_Flow_GetFlowInfo(f, &info));
        // id is now the flow count, 16384. The odd step shares no factor with it, so every flow is
        // queried once before any repeats: 0, 7919, 15838, 7373 and so on.
        f = (f + 7919) % id;
    }
}
BENCHMARK(BM_FlowInfoOnLoadedModel);

} // namespace

BENCHMARK_MAIN();
