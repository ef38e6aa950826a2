// Frames through the simulated processor's data path on a card provisioned
// through the library's exported API: C-tagged transparent tunnels, eight per
// ONU, each its own flow in one of eight VS VLANs.  Upstream every frame is
// classified by its tunnel's mappings, learnt and sent to the uplink;
// downstream every frame finds its ONU's address and leaves by that flow.
// Each run holds 16 or 16,000 flows; frames visit the flows in a scattered
// order so that a table walk, or a cache that only holds a few flows, would
// show.  What left is taken every 1024 frames, as a consumer would.
//
//   build/host/bench/bench_datapath --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_port.h"
#include "vro_services.h"

namespace {

constexpr uint32_t kTunnelsPerOnu = 8;
constexpr uint16_t kFirstVlan = 100;

using Frame = std::vector<uint8_t>;

/* One flow's traffic: where it comes in and the bytes that differ per flow. */
struct Flow {
    uint32_t pon_phy;
    uint16_t gem;
    uint16_t vlan;
    uint8_t onu_mac[6];
};

struct Card {
    uint32_t flows = 0;
    std::vector<Flow> visit;                         // in scattered order
    std::vector<std::pair<uint32_t, uint32_t>> onus; // (PON port, ONU id) provisioned
};

const uint8_t kServer[6] = {0x00, 0x25, 0x90, 0xaa, 0xbb, 0xcc};

/* A 64-byte C-tagged frame; the addresses and VLAN are written per frame
 * into one buffer, as a receive ring would hand them over. */
class FrameBuffer {
public:
    FrameBuffer() : f_(64, 0) {
        f_[12] = 0x81;
        f_[16] = 0x88; /* a type no capture rule takes */
        f_[17] = 0xB5;
        for (size_t i = 18; i < f_.size(); ++i)
            f_[i] = static_cast<uint8_t>(i);
    }
    const Frame &up(const Flow &fl) { return fill(kServer, fl.onu_mac, fl.vlan); }
    const Frame &down(const Flow &fl) { return fill(fl.onu_mac, kServer, fl.vlan); }

private:
    const Frame &fill(const uint8_t dst[6], const uint8_t src[6], uint16_t vlan) {
        std::memcpy(f_.data(), dst, 6);
        std::memcpy(f_.data() + 6, src, 6);
        f_[14] = static_cast<uint8_t>(vlan >> 8);
        f_[15] = static_cast<uint8_t>(vlan);
        return f_;
    }
    Frame f_;
};

/* GEM ports are unique on a PON port: eight per ONU. */
uint16_t gem_of(uint32_t onu, uint32_t t) { return static_cast<uint16_t>(1 + (onu - 1) * kTunnelsPerOnu + t); }

vlan_info tag(uint16_t vid) {
    vlan_info t{};
    t.tpid = 0x8100;
    t.cos = 255;
    t.vid = vid;
    return t;
}

// The card with `flows` flows (a multiple of 8): ONUs 1.. on PON ports 1-16 in turn.
const Card &card(uint32_t flows) {
    static Card c;
    if (c.flows == flows)
        return c;
    if (c.flows == 0) {
        npd_sim::reset();
        qmdrv_switch_services_init();
        switch_vro_vlan_service_init();
        switch_vro40735_init_vs_acl_vlan_action_flag();
        npd_sim::set_link(52, 1);
    }
    /* The library keeps its tables for the process: the last card goes through the API. */
    for (const auto &[pon, onu] : c.onus)
        qmdrv_switch_del_transparent_service(0, pon, onu, 0);
    npd_sim::take_egress();
    c = Card{};
    c.flows = flows;
    const uint32_t onus = flows / kTunnelsPerOnu;
    for (uint32_t n = 0; n < onus; ++n) {
        const uint32_t pon = 1 + n % 16;
        const uint32_t onu = 1 + n / 16;
        std::vector<switch_transparent_elem> elems(kTunnelsPerOnu);
        for (uint32_t t = 0; t < kTunnelsPerOnu; ++t) {
            elems[t] = switch_transparent_elem{};
            elems[t].veip_index = 1;
            elems[t].in_cvlan = tag(static_cast<uint16_t>(kFirstVlan + t));
            elems[t].in_svlan = tag(65535);
            elems[t].tunnel_id = gem_of(onu, t);
        }
        if (qmdrv_switch_add_transparent_service(0, pon, onu, elems.data(), kTunnelsPerOnu, 0, 0) != 0)
            std::fprintf(stderr, "provisioning ONU %u of port %u failed\n", onu, pon);
        c.onus.emplace_back(pon, onu);
        uint16_t phy = 0;
        qmdrv_switch_logicport_to_physicalport(pon, &phy);
        for (uint32_t t = 0; t < kTunnelsPerOnu; ++t) {
            c.visit.push_back(Flow{phy,
                                   gem_of(onu, t),
                                   static_cast<uint16_t>(kFirstVlan + t),
                                   {0x00, 0x10, static_cast<uint8_t>(t), static_cast<uint8_t>(pon),
                                    static_cast<uint8_t>(onu >> 8), static_cast<uint8_t>(onu)}});
        }
    }
    std::mt19937 rng(13);
    std::shuffle(c.visit.begin(), c.visit.end(), rng);
    FrameBuffer buf;
    for (const Flow &f : c.visit) { /* learn every ONU address */
        const Frame &up = buf.up(f);
        npd_sim::inject_upstream(f.pon_phy, f.gem, up.data(), up.size());
    }
    npd_sim::take_egress();
    return c;
}

/* Frames of the first `active` flows in turn, taken every 64 frames. */
void run(benchmark::State &state, bool upstream) {
    const Card &c = card(static_cast<uint32_t>(state.range(0)));
    const size_t active = std::min<size_t>(static_cast<size_t>(state.range(1)), c.visit.size());
    FrameBuffer buf;
    size_t i = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        const Flow &f = c.visit[i];
        if (upstream) {
            const Frame &up = buf.up(f);
            npd_sim::inject_upstream(f.pon_phy, f.gem, up.data(), up.size());
        } else {
            const Frame &down = buf.down(f);
            npd_sim::inject_downstream(52, down.data(), down.size());
        }
        if (++i == active)
            i = 0;
        if ((++frames & 63) == 0)
            benchmark::DoNotOptimize(npd_sim::take_egress());
    }
    if (npd_sim::drop_counts().size() != 0)
        state.SkipWithError("frames were dropped");
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Frames from the ONUs: classified, learnt (refreshed), sent to the uplink.
void BM_Upstream(benchmark::State &state) { run(state, true); }
BENCHMARK(BM_Upstream)->ArgNames({"flows", "active"})->Args({16, 16})->Args({16000, 16})->Args({16000, 16000});

// Frames from the uplink to learnt ONU addresses: VS VLAN, address, flow, rewrite.
void BM_Downstream(benchmark::State &state) { run(state, false); }
BENCHMARK(BM_Downstream)->ArgNames({"flows", "active"})->Args({16, 16})->Args({16000, 16})->Args({16000, 16000});

} // namespace

BENCHMARK_MAIN();
