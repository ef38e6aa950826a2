// A busy card: host threads provision services on ONUs of their own, one
// lists the MAC table, reads statistics and runs show commands through the
// shell, one joins and leaves multicast groups, one installs and removes
// ACLs and reports uplink link changes, while frames move through the
// receive and transmit tasks and the MAC-move task reports.  Run for a
// bounded time (QMDRV_STRESS_SECONDS, a few seconds by default): every
// thread must keep making progress (a watchdog stops the test with the held
// locks and where they were taken when one does not), and once every
// thread has taken its services down the card must be as it was.  Built
// with the thread sanitizer it also proves the run free of data races.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bep_sim.h"
#include "card_sim.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"
#include "service_inputs.h"
#include "shell_sim.h"
#include "test_card_support.h"
#include "test_cpu_support.h"
#include "vnetdev_sim.h"
#include "vro_acl.h"
#include "vro_fdb.h"
#include "vro_mc.h"
#include "vro_port.h"
#include "vro_services.h"

namespace {

using Clock = std::chrono::steady_clock;

using svc::kNone;
const uint8_t kGroupMac[6] = {0x01, 0x00, 0x5e, 0x07, 0x08, 0x09};

int setting(const char *name, int fallback) {
    const char *v = std::getenv(name);
    return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Standard output to nowhere while the card is busy: the library's traces
// of refused frames and of failed look-ups would only slow the run.
using QuietConsole = svc::Quiet;

switch_transparent_elem elem(uint16_t tunnel, uint16_t cvid, uint8_t veip) {
    return svc::elem(tunnel, cvid, kNone, veip);
}

std::atomic<uint64_t> g_received{0};
int32_t count_frames(uint32_t, uint32_t, uint8_t *, uint32_t, void *) {
    g_received.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// One host thread: its body runs until stop, one iteration at a time.
struct Worker {
    std::string name;
    std::function<void()> iteration;
    std::atomic<uint64_t> rounds{0};
    std::thread thread;
};

// An ONU's services, built and taken down again: two tunnels (one with an
// IP binding on its interface), the learning limit, statistics, SC-VLAN
// pairs, a private-communication VLAN and a shaper.
void onu_round(uint16_t pon, uint16_t onu, uint16_t cvid) {
    switch_transparent_elem elems[2] = {elem(100, kNone, 1), elem(101, cvid, 2)};
    (void)qmdrv_switch_add_transparent_service(0, pon, onu, elems, 2, 0, 0);
    ip_addr_detail ip{};
    ip.ipv4_addr = 0x0A000000u + (static_cast<uint32_t>(pon) << 8) + onu;
    ip.ipv4_mask_len = 32;
    (void)qmdrv_switch_fdb_ip_addr_bind_by_veip_index(0, pon, onu, 2, &ip, 1);
    (void)qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index(0, pon, onu, 2, 0, 1);
    (void)qmdrv_switch_set_onu_mac_learn_limit(0, pon, onu, 64);
    switch_onu_statis_t stats{};
    (void)qmdrv_switch_get_onu_statis(pon, onu, &stats);
    switch_scvlan_t pair{500, cvid};
    (void)qmdrv_switch_set_scvlan_forward_info(0, pon, onu, 1, &pair);
    switch_private_service priv{static_cast<uint16_t>(3000 + pon), 120};
    (void)qmdrv_switch_add_onu_private_communicate_service(0, pon, onu, &priv, 1);
    switch_rate_t rate{1000, 2000, 1000, 2000};
    (void)qmdrv_switch_set_onu_shaper(0, pon, onu, 0, 0, &rate);
    (void)qmdrv_switch_clear_onu_statis(pon, onu);
    (void)switch_vro40735_delete_scvlan_forward_info(0, pon, onu);
    (void)qmdrv_switch_del_onu_private_communicate_service(0, pon, onu);
    (void)qmdrv_switch_fdb_ipaddr_unbind_by_veip_index(0, pon, onu, 2);
    (void)qmdrv_switch_del_transparent_service(0, pon, onu, 0);
}

// A port service stacking S-VLAN 500 on every C-VLAN of the port, with an
// ONU's tunnels under it.
void port_round(uint16_t pon, uint16_t onu) {
    switch_vlan_xlate_profile stack{};
    svc::stack_service(stack, kNone, 500);
    (void)qmdrv_switch_add_port_vlan_service(0, pon, &stack, 1);
    onu_round(pon, onu, 200);
    (void)qmdrv_switch_set_ponvolt_service(pon, 0, 0);
    (void)qmdrv_switch_delete_oltqinq_service_by_port(0, pon);
}

std::vector<uint8_t> frame(uint16_t vlan, uint8_t src_last, size_t length = 96) {
    std::vector<uint8_t> f(length, 0x5A);
    const uint8_t dst[6] = {0x02, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e};
    const uint8_t src[6] = {0x00, 0x11, 0x22, 0x33, 0x44, src_last};
    std::memcpy(&f[0], dst, 6);
    std::memcpy(&f[6], src, 6);
    f[12] = 0x81;
    f[13] = 0x00;
    f[14] = static_cast<uint8_t>(vlan >> 8);
    f[15] = static_cast<uint8_t>(vlan);
    f[16] = 0x08;
    f[17] = 0x00;
    return f;
}

class Stress : public ::testing::Test {
protected:
    void SetUp() override {
        start_card_on_manual_clock();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(qmdrv_switch_reg_rx_handle(0, 5, count_frames), 0);
        baseline_flows_ = npd_sim::flow_count();
        baseline_vsvlans_ = npd_sim::vsvlan_count();
        baseline_rules_ = switch_vro_fp_rule_count();
    }

    uint32_t baseline_rules_ = 0;
    uint32_t baseline_flows_ = 0;
    uint32_t baseline_vsvlans_ = 0;
};

TEST_F(Stress, BusyCardKeepsProgressingAndEndsClean) {
    const int seconds = setting("QMDRV_STRESS_SECONDS", 3);
    const int stall = setting("QMDRV_STRESS_STALL_SECONDS", 30);
    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<Worker>> workers;
    auto add = [&](const std::string &name, std::function<void()> body) {
        workers.push_back(std::make_unique<Worker>());
        workers.back()->name = name;
        workers.back()->iteration = std::move(body);
    };

    for (uint16_t pon : {1, 3, 4}) {
        add("provision PON " + std::to_string(pon), [pon] {
            for (uint16_t onu : {2, 3})
                onu_round(pon, onu, static_cast<uint16_t>(100 + onu));
        });
    }
    add("port services PON 2", [] { port_round(2, 5); });
    add("list and show", [] {
        static shell_sim::Session *session = new shell_sim::Session;
        std::vector<switch_fdb_entry_t> fdb(32);
        uint32_t count = 0;
        (void)qmdrv_switch_get_port_fdb_entries(0, 1, 32, &count, fdb.data());
        const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x01};
        (void)qmdrv_switch_get_fdb_by_mac(0, mac, 32, &count, fdb.data());
        std::vector<switch_mc_entry_t> mc(8);
        (void)qmdrv_switch_get_multicast_entries(0, 8, &count, mc.data());
        switch_onu_statis_t stats{};
        (void)qmdrv_switch_get_onu_statis(1, 2, &stats);
        for (const char *line :
             {"show flow_info flowid 1", "show bind_onu_transparent 1 2", "show bind_onuqinq 2 5",
              "show bind_ponqinq 2", "show flow_in_vlan 0 101", "show vlan_info 0 500", "show switch multicast all",
              "show switch multicast status", "show switch cpu_mac", "switch get switch_port_mode",
              "show security ip_bind list by veip_index 0 1 2 2", "show onu shaper 1 2", "show sc vlan 0 1 2",
              "show stats_switch portno 1 2 flag 0", "show soft acl all", "show switch aging_time"}) {
            session->run(line);
            session->clear();
        }
    });
    add("multicast", [] {
        for (uint16_t pon = 1; pon <= 4; ++pon)
            (void)qmdrv_switch_add_port_into_multicast_group(0, pon, 4095, kGroupMac, 101);
        (void)switch_vro40735_dump_port_from_multicast_group();
        for (uint16_t pon = 1; pon <= 4; ++pon)
            (void)qmdrv_switch_delete_port_from_multicast_group(0, pon, 4095, kGroupMac, 101);
    });
    add("acl and uplinks", [] {
        acl_rule arp{};
        arp.clause_num = 2;
        arp.clauses[0].field_type = SWITCH_FIELD_SVLAN;
        arp.clauses[0].field_value.svlan = 101;
        arp.clauses[0].field_mask.svlan = 0xFFFF;
        arp.clauses[0].field_op = SWITCH_OP_EQUAL;
        arp.clauses[1].field_type = SWITCH_FIELD_ETH_TYPE;
        arp.clauses[1].field_value.eth_type = 0x0806;
        arp.clauses[1].field_mask.eth_type = 0xFFFF;
        arp.clauses[1].field_op = SWITCH_OP_EQUAL;
        arp.action_num = 1;
        arp.actions[0].type = 1;
        arp.actions[0].flags = 1;
        in_port_info port{0, 0};
        (void)qmdrv_switch_set_acl(0, &port, &arp);
        (void)qmdrv_switch_delete_acl(0, &port, &arp);
        for (uint32_t link : {1u, 0u}) {
            uint32_t l = link;
            (void)switch_set_load_balance_port_link(52, &l);
        }
        (void)switch_set_nni_port_link_status();
    });
    add("receive", [] {
        static uint8_t n = 0;
        ++n;
        // Management VLAN frames from the uplink teach the CPU FDB; PON
        // frames name flows that come and go with the services.
        std::vector<uint8_t> f = frame(4091, static_cast<uint8_t>(n % 8));
        (void)npd_sim::inject_packet(0, f.data(), static_cast<uint32_t>(f.size()), 29, 0, 52, 0);
        f = frame(101, static_cast<uint8_t>(n % 8));
        (void)npd_sim::inject_packet(1, f.data(), static_cast<uint32_t>(f.size()), 5, n % 8, 0, 101);
        if (n % 16 == 0) {
            const uint8_t moved[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x02};
            npd_sim::raise_pfe_alarm(moved, n % 8);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    add("transmit", [] {
        static uint8_t n = 0;
        ++n;
        std::vector<uint8_t> f = frame(4091, 0);
        f[5] = static_cast<uint8_t>(n % 8); // a learned peer, or none
        tx_info req{};
        req.mode = n % 2 == 0 ? 3 : 1;
        req.dest_kind = 1 + n % 5;
        req.port_no = 1;
        req.pkt = f.data();
        req.length = static_cast<uint32_t>(f.size());
        (void)qmdrv_switch_send_packet(0, &req);
        (void)vnetdev_sim::push_to_card(f.data(), f.size());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    add("clock", [] {
        // Ten seconds of the card's clock per millisecond: the polling and
        // the MAC-move tasks run over and over.
        cpu_test::ManualClock::get().advance(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });

    {
        QuietConsole quiet;
        for (auto &worker : workers)
            worker->thread = std::thread([w = worker.get(), &stop] {
                while (!stop.load(std::memory_order_relaxed)) {
                    w->iteration();
                    w->rounds.fetch_add(1, std::memory_order_relaxed);
                }
            });

        // The watchdog: every thread must finish a round within `stall`.
        std::vector<uint64_t> seen(workers.size(), 0);
        std::vector<Clock::time_point> moved(workers.size(), Clock::now());
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        bool stopping = false;
        const auto stop_by = [&] { return end + std::chrono::seconds(stall); };
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto now = Clock::now();
            if (!stopping && now >= end) {
                stop = true;
                stopping = true;
            }
            bool all_done = stopping;
            for (size_t i = 0; i < workers.size(); ++i) {
                const uint64_t r = workers[i]->rounds.load(std::memory_order_relaxed);
                if (r != seen[i]) {
                    seen[i] = r;
                    moved[i] = now;
                }
                const bool stuck = now - moved[i] > std::chrono::seconds(stall) || (stopping && now > stop_by());
                if (stuck) {
                    std::fprintf(stderr, "watchdog: \"%s\" made no progress for %d s; locks held:\n",
                                 workers[i]->name.c_str(), stall);
                    bep_sim::report_held_locks(stderr);
                    std::fflush(stderr);
                    std::abort();
                }
            }
            if (all_done) {
                for (auto &w : workers)
                    w->thread.join();
                break;
            }
        }
        // Whatever the tasks still hold in their queues goes through.
        ASSERT_TRUE(cpu_test::eventually([] {
            auto g = npd_sim::lock_state();
            return npd_sim::rx_pending(0) == 0 && npd_sim::rx_pending(1) == 0 && vnetdev_sim::pending_to_card() == 0;
        }));
        ASSERT_TRUE(cpu_test::eventually([] { return bep_sim::locks_held() == 0; }));
    }

    for (const auto &w : workers) {
        EXPECT_GT(w->rounds.load(), 0u) << w->name;
        std::printf("%-22s %8llu rounds\n", w->name.c_str(), static_cast<unsigned long long>(w->rounds.load()));
    }
    EXPECT_GT(g_received.load(), 0u);
    EXPECT_GT(vnetdev_sim::taken_by_card(), 0u);

    // Every service is down again: the processor holds what it held after
    // start-up, and so do the library's tables.
    EXPECT_EQ(npd_sim::flow_count(), baseline_flows_);
    EXPECT_EQ(npd_sim::vsvlan_count(), baseline_vsvlans_);
    EXPECT_EQ(npd_sim::mc_group_count(), 0u);
    EXPECT_EQ(npd_sim::state().scvlan.size(), 0u);
    for (uint32_t id = 0; id < SWITCH_FLOWID_SERVICE_NUM; ++id)
        ASSERT_EQ(switch_vro_flowid_is_used(id), 0) << "flow id " << id;
    for (uint32_t vlan : {100u, 101u, 102u, 103u, 200u, 500u, 3001u, 3002u, 3003u, 3004u})
        EXPECT_EQ(g_switch_vs_vlan[switch_vsvlan_index(0, vlan)], 0) << "VS VLAN of VLAN " << vlan;
    EXPECT_EQ(switch_vro_fp_rule_count(), baseline_rules_);
    EXPECT_EQ(bep_sim::lock_order_violations(), 0u);
}

} // namespace
