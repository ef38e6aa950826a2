// Cost of the service building blocks with a full card provisioned: flow-id
// allocation and release, and attaching flows to a VS VLAN that already holds
// many. The simulated processor runs in null mode so the library alone is
// measured.
#include <benchmark/benchmark.h>

#include <vector>

#include "npd_sim.h"
#include "qmdrv_switch_port.h"
#include "vro_services.h"

namespace {

void card_up() {
    npd_sim::reset();
    npd_sim::set_null_mode(true);
    qmdrv_switch_services_init();
    switch_vro_vlan_service_init();
}

// Allocate and free one id while 16000 ids are in use.
void BM_FlowIdAllocFreeOnFullPool(benchmark::State &state) {
    card_up();
    uint16_t id = 0;
    for (int i = 0; i < 16000; ++i)
        switch_vro_alloc_flowid(&id);
    for (auto _ : state) {
        switch_vro_alloc_flowid(&id);
        switch_vro_free_flowid(id);
    }
}
BENCHMARK(BM_FlowIdAllocFreeOnFullPool);

// Attach and detach one flow on a VS VLAN that holds state.range(0) flows.
void BM_AttachDetachOnBusyVsVlan(benchmark::State &state) {
    card_up();
    const auto held = static_cast<uint32_t>(state.range(0));
    for (uint32_t f = 0; f < held; ++f)
        switch_vro_set_flow_fwd_attribute(1, 100, f);
    // Other VS VLANs in use too, so a walk over the records would show.
    for (uint32_t v = 200; v < 1200; ++v)
        switch_vro_set_flow_fwd_attribute(2, v, 2000 + v);
    const uint32_t flow = 16000;
    for (auto _ : state) {
        switch_vro_set_flow_fwd_attribute(1, 100, flow);
        switch_vro_del_flow_fwd_attribute(1, 100, flow);
    }
}
BENCHMARK(BM_AttachDetachOnBusyVsVlan)->Arg(1)->Arg(100)->Arg(999);

} // namespace

BENCHMARK_MAIN();
