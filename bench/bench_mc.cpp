// Multicast: a PON port joining and then leaving groups that already have a
// member, the joins spread over 10 groups and over all 4094 the card holds,
// the processor answering at once so that the library's own work (group and
// member search, member records, VS VLAN references) is measured; and the
// whole cycle of a group created by its first join and deleted by its last
// leave.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_card.h"

namespace {

constexpr uint32_t kMaxGroups = 4094;

struct Group {
    uint8_t mac[6];
    uint16_t vlan;
};

Group group(uint32_t g) {
    return Group{{0x01, 0x00, 0x5E, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g), 1},
                 static_cast<uint16_t>(1 + g % 4000)};
}

int join(uint32_t port, uint32_t g) {
    Group x = group(g);
    return qmdrv_switch_add_port_into_multicast_group(bench::kVolt, port, 4095, x.mac, x.vlan);
}

int leave(uint32_t port, uint32_t g) {
    Group x = group(g);
    return qmdrv_switch_delete_port_from_multicast_group(bench::kVolt, port, 4095, x.mac, x.vlan);
}

// Join and leave of port 2 on groups 0 .. groups-1, each holding port 1.
void BM_JoinLeave(benchmark::State &state) {
    bench::card_up();
    const uint32_t groups = static_cast<uint32_t>(state.range(0));
    npd_sim::set_null_mode(true);
    int bad = 0;
    bench::quietly([&] {
        for (uint32_t g = 0; g < groups; ++g)
            bad |= join(1, g);
        return 0;
    });
    /* One round over every group first, untimed: the figure is the steady
     * cost, not the first touch of the groups' records. */
    for (uint32_t k = 0; k < groups; ++k) {
        bad |= join(2, k);
        bad |= leave(2, k);
    }
    uint32_t g = 0;
    for (auto _ : state) {
        bad |= join(2, g);
        bad |= leave(2, g);
        g = g + 1 == groups ? 0 : g + 1;
    }
    bench::quietly([&] {
        for (uint32_t k = 0; k < groups; ++k)
            bad |= leave(1, k);
        return 0;
    });
    npd_sim::set_null_mode(false);
    if (bad != 0)
        state.SkipWithError("a join or leave failed");
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_JoinLeave)->Arg(10)->Arg(kMaxGroups);

// A group created by its first join and deleted by its last leave, while
// groups - 1 other groups exist.
void BM_GroupCycle(benchmark::State &state) {
    bench::card_up();
    const uint32_t groups = static_cast<uint32_t>(state.range(0));
    npd_sim::set_null_mode(true);
    int bad = 0;
    bench::quietly([&] {
        for (uint32_t g = 1; g < groups; ++g)
            bad |= join(1, g);
        return 0;
    });
    for (auto _ : state) {
        bad |= join(3, 0);
        bad |= leave(3, 0);
    }
    bench::quietly([&] {
        for (uint32_t g = 1; g < groups; ++g)
            bad |= leave(1, g);
        return 0;
    });
    npd_sim::set_null_mode(false);
    if (bad != 0)
        state.SkipWithError("a join or leave failed");
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_GroupCycle)->Arg(10)->Arg(kMaxGroups);

} // namespace

BENCHMARK_MAIN();
