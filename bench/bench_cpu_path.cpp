// CPU path: management frames (VLAN 4089) received from PON flows and type-3
// sends back to the peers that sent them, with 16 and with 8192 peers known
// to the software FDB.
//   BM_Receive         through the receive task: frames trapped to channel 0
//                      of the simulated processor, fetched by the task, handed
//                      to the library's handling (flow look-up, learning,
//                      VLAN rewrite) and to a host handler that takes them;
//                      the rate in wall time and per second of the task's
//                      own processor time.
//   BM_ReceiveHandling the library's handling of one frame alone (processor
//                      answering at once).
//   BM_Send            qmdrv_switch_send_packet to a known peer, the processor
//                      answering at once; BM_SendSimulated with the simulated
//                      processor keeping what is sent.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_card.h"
#include "vro_cpu.h"

namespace {

constexpr uint32_t kOnus = 16; // ONUs of PON port 1 whose flows send
constexpr uint16_t kManageVlan = 4089;
constexpr uint32_t kFrameLen = 64;

std::atomic<uint64_t> g_taken{0};

int32_t take_frame(uint32_t, uint32_t, uint8_t *, uint32_t, void *) {
    g_taken.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

// A management frame to the CPU from peer p (MAC 02:00:00:pp:pp:pp) or, for
// a send, from the CPU to peer p.  The benchmarks keep one frame and change
// its peer address, so that their own data is as small for 8192 peers as for
// 16.
constexpr uint32_t kPeerMacAt[2] = {6, 0}; // source when received, destination when sent

std::vector<uint8_t> frame(bool to_peer) {
    std::vector<uint8_t> f(kFrameLen, 0);
    const uint8_t cpu_mac[6] = {0x00, 0x0E, 0x5E, 0, 0, 1};
    memcpy(f.data() + (to_peer ? 6 : 0), cpu_mac, 6);
    f[12] = 0x81;
    f[13] = 0x00;
    f[14] = static_cast<uint8_t>(kManageVlan >> 8);
    f[15] = static_cast<uint8_t>(kManageVlan & 0xFF);
    f[16] = 0x08;
    f[17] = 0x00;
    return f;
}

void set_peer(std::vector<uint8_t> &f, bool to_peer, uint32_t peer) {
    uint8_t *mac = f.data() + kPeerMacAt[to_peer ? 1 : 0];
    mac[0] = 0x02;
    mac[1] = 0;
    mac[2] = 0;
    mac[3] = static_cast<uint8_t>(peer >> 16);
    mac[4] = static_cast<uint8_t>(peer >> 8);
    mac[5] = static_cast<uint8_t>(peer);
}

// The flow and tunnel of peer p: one of the transparent flows of the first
// kOnus ONUs of PON port 1 (physical port 0).
struct Source {
    uint32_t flowid;
    uint32_t gem;
};

const std::vector<Source> &sources() {
    static const std::vector<Source> s = [] {
        std::vector<Source> v;
        const auto &st = npd_sim::state();
        auto guard = npd_sim::lock_state();
        for (uint32_t id : st.flows.used()) {
            const npd_sim::Flow *f = st.flows.get(id);
            if (f != nullptr && f->exists && f->mapped && f->mapping.mng_port == 0)
                v.push_back({id, f->mapping.tunnel});
        }
        return v;
    }();
    return s;
}

// The card with kOnus ONUs provisioned on PON port 1 and the host handler
// registered; once per process.
void setup() {
    static const bool done = [] {
        bench::card_up();
        bench::provision(kOnus);
        qmdrv_switch_reg_rx_handle(0, 100, take_frame);
        return true;
    }();
    (void)done;
}

npd_pkt_info_t info_of(uint32_t peer) {
    const Source &s = sources()[peer % sources().size()];
    npd_pkt_info_t info{};
    info.ptype = 29;
    info.flowid = s.flowid;
    info.src_port = 0;
    info.gem_port = s.gem;
    return info;
}

// Makes the software FDB know peers 0 .. peers-1 (learnt from their frames).
void learn(uint32_t peers) {
    std::vector<uint8_t> f = frame(false);
    bench::quietly([&] {
        for (uint32_t p = 0; p < peers; ++p) {
            set_peer(f, false, p);
            npd_pkt_info_t info = info_of(p);
            switch_vro_rx_handle(0, f.data(), &info, kFrameLen);
        }
        return 0;
    });
}

// Processor time of the receive task of channel 0 (thread "tNPD_Rx0"), read
// through the thread's CPU clock; 0 when the thread is not found.
uint64_t receive_task_ns() {
    static const pid_t tid = [] {
        pid_t found = 0;
        if (DIR *d = opendir("/proc/self/task")) {
            while (dirent *e = readdir(d)) {
                std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
                std::string name;
                if (std::getline(comm, name) && name == "tNPD_Rx0")
                    found = static_cast<pid_t>(std::stol(e->d_name));
            }
            closedir(d);
        }
        return found;
    }();
    if (tid == 0)
        return 0;
    // The kernel's per-thread CPU clock of another thread of this process:
    // its id is built from the thread id as the C library builds it.
    const clockid_t clock = static_cast<clockid_t>((~static_cast<clockid_t>(tid) << 3) | 6);
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0)
        return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

void BM_Receive(benchmark::State &state) {
    setup();
    const uint32_t peers = static_cast<uint32_t>(state.range(0));
    learn(peers);
    std::vector<uint8_t> f = frame(false);
    constexpr uint32_t kBatch = 1000; // the simulated channel queues up to 1024
    uint32_t next = 0;
    uint64_t frames_done = 0;
    const uint64_t task0 = receive_task_ns();
    for (auto _ : state) {
        const uint64_t want = g_taken.load() + kBatch;
        {
            // The batch is trapped while the simulated processor is held, so
            // that the task then takes it without waiting on the trapping.
            auto hold = npd_sim::lock_state();
            for (uint32_t i = 0; i < kBatch; ++i, next = (next + 1) % peers) {
                const npd_pkt_info_t info = info_of(next);
                set_peer(f, false, next);
                npd_sim::inject_packet(0, f.data(), kFrameLen, info.ptype, info.flowid, info.src_port, info.gem_port);
            }
        }
        while (g_taken.load(std::memory_order_relaxed) < want)
            std::this_thread::yield();
        frames_done += kBatch;
    }
    const uint64_t task_ns = receive_task_ns() - task0;
    state.SetItemsProcessed(static_cast<int64_t>(frames_done));
    // Frames per second of the receive task's own processor time: the
    // library's task and handling with the simulated processor's calls,
    // without the thread hand-over, which the machine's load stretches.
    state.counters["task_frames_per_s"] = task_ns ? static_cast<double>(frames_done) * 1e9 / task_ns : 0.0;
}
BENCHMARK(BM_Receive)->Arg(16)->Arg(8192)->UseRealTime();

void BM_ReceiveHandling(benchmark::State &state) {
    setup();
    const uint32_t peers = static_cast<uint32_t>(state.range(0));
    learn(peers);
    std::vector<uint8_t> f = frame(false);
    npd_sim::set_null_mode(true);
    uint32_t p = 0;
    for (auto _ : state) {
        set_peer(f, false, p);
        npd_pkt_info_t info = info_of(p);
        benchmark::DoNotOptimize(switch_vro_rx_handle(0, f.data(), &info, kFrameLen));
        p = p + 1 == peers ? 0 : p + 1;
    }
    npd_sim::set_null_mode(false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiveHandling)->Arg(16)->Arg(8192);

void send(benchmark::State &state, bool null_mode) {
    setup();
    const uint32_t peers = static_cast<uint32_t>(state.range(0));
    learn(peers);
    std::vector<uint8_t> f = frame(true);
    tx_info req{};
    req.mode = 3;
    req.pkt = f.data();
    req.length = kFrameLen;
    npd_sim::set_null_mode(null_mode);
    uint32_t p = 0;
    int bad = 0;
    for (auto _ : state) {
        set_peer(f, true, p);
        bad |= qmdrv_switch_send_packet(0, &req);
        p = p + 1 == peers ? 0 : p + 1;
    }
    npd_sim::set_null_mode(false);
    npd_sim::clear_sent();
    if (bad != 0)
        state.SkipWithError("a send failed");
    state.SetItemsProcessed(state.iterations());
}

void BM_Send(benchmark::State &state) { send(state, true); }
BENCHMARK(BM_Send)->Arg(16)->Arg(8192);

void BM_SendSimulated(benchmark::State &state) { send(state, false); }
BENCHMARK(BM_SendSimulated)->Arg(16)->Arg(8192);

} // namespace

BENCHMARK_MAIN();
