// Shared pieces of the CPU packet path tests: a clock that moves only when a
// test advances it, frame builders, recording receive handlers, and waits
// for the path's tasks.
#ifndef QMDRV_TEST_CPU_SUPPORT_H
#define QMDRV_TEST_CPU_SUPPORT_H

#include <errno.h>
#include <pthread.h>
#include <time.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "bep_clock.h"
#include "bep_sim.h"
#include "npd_sim.h"
#include "qmdrv_switch_port.h"
#include "vnetdev_sim.h"
#include "vro_cpu.h"

namespace cpu_test {

// Ticks pass only through advance(); a task that sleeps blocks until then.
// Never destroyed: tasks still sleep on it when the process exits.
class ManualClock {
public:
    static ManualClock &get() {
        static ManualClock *c = new ManualClock;
        return *c;
    }
    static void install() { bep_clock_install(&ops_); }

    void advance(uint64_t ticks) {
        {
            std::lock_guard<std::mutex> g(m_);
            now_ += ticks;
        }
        cv_.notify_all();
    }
    uint32_t sleepers() {
        std::lock_guard<std::mutex> g(m_);
        return sleepers_;
    }

private:
    static int32_t rate() { return 100; }
    static uint64_t now() {
        std::lock_guard<std::mutex> g(get().m_);
        return get().now_;
    }
    static void sleep(uint32_t ticks) {
        ManualClock &c = get();
        std::unique_lock<std::mutex> g(c.m_);
        const uint64_t until = c.now_ + ticks;
        ++c.sleepers_;
        c.cv_.wait(g, [&c, until] { return c.now_ >= until; });
        --c.sleepers_;
    }
    static int wait_until(pthread_cond_t *cond, pthread_mutex_t *mutex, uint64_t deadline) {
        if (now() >= deadline)
            return ETIMEDOUT;
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        ts.tv_nsec += 1000000;
        if (ts.tv_nsec >= 1000000000) {
            ts.tv_nsec -= 1000000000;
            ++ts.tv_sec;
        }
        pthread_cond_timedwait(cond, mutex, &ts);
        return now() >= deadline ? ETIMEDOUT : 0;
    }
    static constexpr bep_clock_ops ops_ = {rate, now, sleep, wait_until};

    std::mutex m_;
    std::condition_variable cv_;
    uint64_t now_ = 1000;
    uint32_t sleepers_ = 0;
};

// Waits for a condition that another task brings about; the deadline only
// keeps a broken build from hanging.
inline bool eventually(const std::function<bool()> &cond, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline size_t sent_count() {
    auto g = npd_sim::lock_state();
    return npd_sim::sent().size();
}

inline std::vector<npd_sim::SentPacket> sent_copy() {
    auto g = npd_sim::lock_state();
    return std::vector<npd_sim::SentPacket>(npd_sim::sent().begin(), npd_sim::sent().end());
}

const uint8_t kPeerMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kCardMac[6] = {0x02, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e};

// An Ethernet frame of `length` bytes: addresses, an 802.1Q tag when vlan is
// not negative, then 0x0800 and a counting payload.
inline std::vector<uint8_t> make_frame(const uint8_t dst[6], const uint8_t src[6], int vlan, size_t length,
                                       uint8_t pcp = 0) {
    std::vector<uint8_t> f(length, 0);
    for (size_t i = 0; i < length; ++i)
        f[i] = static_cast<uint8_t>(i * 7 + 3);
    for (int i = 0; i < 6 && static_cast<size_t>(i) < length; ++i) {
        f[i] = dst[i];
        if (6u + i < length)
            f[6 + i] = src[i];
    }
    size_t at = 12;
    if (vlan >= 0 && length >= 16) {
        f[12] = 0x81;
        f[13] = 0x00;
        f[14] = static_cast<uint8_t>((pcp << 5) | ((vlan >> 8) & 0x0F));
        f[15] = static_cast<uint8_t>(vlan & 0xFF);
        at = 16;
    }
    if (length >= at + 2) {
        f[at] = 0x08;
        f[at + 1] = 0x00;
    }
    return f;
}

inline uint16_t be16(const std::vector<uint8_t> &v, size_t at) {
    return static_cast<uint16_t>((v[at] << 8) | v[at + 1]);
}

// Receive handlers that record each call.
struct RxCall {
    int id;
    uint32_t logical_port;
    std::vector<uint8_t> packet;
    uint64_t resumed; // resumes of channel 0 seen at the call
};

struct RxRecorder {
    std::mutex m;
    std::vector<RxCall> calls;
    int consume_id = 0; // the handler with this id returns 1

    static RxRecorder &get() {
        static RxRecorder *r = new RxRecorder;
        return *r;
    }
    std::vector<RxCall> snapshot() {
        std::lock_guard<std::mutex> g(m);
        return calls;
    }
    size_t size() {
        std::lock_guard<std::mutex> g(m);
        return calls.size();
    }
    void clear() {
        std::lock_guard<std::mutex> g(m);
        calls.clear();
    }
    int32_t record(int id, uint32_t port, const uint8_t *packet, uint32_t length) {
        uint64_t resumed;
        {
            auto lk = npd_sim::lock_state();
            resumed = npd_sim::channel(0)->resumed;
        }
        std::lock_guard<std::mutex> g(m);
        calls.push_back(RxCall{id, port, std::vector<uint8_t>(packet, packet + length), resumed});
        return id == consume_id ? 1 : 0;
    }
};

template <int Id> int32_t recording_handler(uint32_t, uint32_t port, uint8_t *packet, uint32_t length, void *) {
    return RxRecorder::get().record(Id, port, packet, length);
}

// The port map and conversions of start-up, then the CPU path itself.
inline void start_cpu_path() {
    npd_sim::reset();
    vnetdev_sim::reset();
    RxRecorder::get().clear();
    RxRecorder::get().consume_id = 0;
    ManualClock::install();
    ASSERT_EQ(qmdrv_switch_vro_portmap_init(), 0);
    ASSERT_EQ(switch_register_log2phy_port(qmdrv_switch_vro_log2phy_port), 0);
    ASSERT_EQ(switch_register_phy2log_port(qmdrv_switch_vro_phy2log_port), 0);
    ASSERT_EQ(switch_vro_cpu_init(0), 0);
}

// A flow on a PON port's GEM tunnel, as the processor knows it:
// a flow record on (phy_port, tunnel) and the tunnel's GEM mapping.
inline void make_pon_flow(uint32_t flowid, uint32_t phy_port, uint32_t tunnel) {
    npd_flow_record_t rec{};
    rec.mng_port = phy_port;
    rec.tunnel = tunnel;
    rec.valid = 1;
    ASSERT_EQ(Npd_Api_Flow_AddFlow(flowid, &rec), 0u);
    npd_gemport_map_t map{};
    map.mng_port = phy_port;
    map.tunnel = tunnel;
    map.level = 1;
    map.pair[0].pon_port = phy_port;
    map.pair[0].tunnel = tunnel;
    npd_gemport_result_t res{};
    ASSERT_EQ(Npd_Api_Port_AddGemportMapping(&map, 0, &res), 0u);
}

inline npd_vlan_oper_t rule(uint32_t strip, uint32_t add, uint16_t v1, uint16_t v2) {
    npd_vlan_oper_t r{};
    r.rm_rule = strip;
    r.add_rule = add;
    r.vlan1 = v1;
    r.vlan2 = v2;
    return r;
}

} // namespace cpu_test

#endif
