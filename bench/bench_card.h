// What the card benchmarks share: the card brought up once per process
// through the library's two start-up stages, and the fully provisioned ONU
// of the footprint and provisioning figures (transparent service of four
// mixed-tag tunnels, one ONU VLAN service, one IP binding), added and removed
// through the exported API as the host does it.
#ifndef BENCH_CARD_H
#define BENCH_CARD_H

#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstddef>
#include <cstring>
#include <vector>

#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_types.h"

namespace bench {

constexpr uint32_t kPonPorts = 16;
constexpr uint32_t kOnusPerPort = 128;
constexpr uint32_t kCardOnus = kPonPorts * kOnusPerPort;
constexpr uint32_t kVolt = 0;
constexpr uint16_t kNoVlan = 65535;

inline uint64_t now_ns() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Processor time of the calling thread (its own work and the page faults it
// takes), which other programs on a busy machine do not stretch.
inline uint64_t thread_ns() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Runs fn with the library's console output (standard output) sent to
// /dev/null, so that the benchmark's own report stays readable.
template <typename Fn> auto quietly(Fn fn) {
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    FILE *null = fopen("/dev/null", "w");
    if (null != nullptr)
        dup2(fileno(null), STDOUT_FILENO);
    struct Restore {
        int saved;
        FILE *null;
        ~Restore() {
            fflush(stdout);
            if (saved >= 0) {
                dup2(saved, STDOUT_FILENO);
                close(saved);
            }
            if (null != nullptr)
                fclose(null);
        }
    } restore{saved, null};
    return fn();
}

struct StartUp {
    int32_t stage1 = -1, stage2 = -1;
    uint64_t stage1_ns = 0, stage2_ns = 0;
};

// Brings the card up once per process (the receive and transmit tasks it
// starts live as long as the process) and returns what the stages took.
inline const StartUp &card_up() {
    static const StartUp up = [] {
        StartUp s;
        npd_sim::reset();
        quietly([&] {
            uint64_t t0 = now_ns();
            s.stage1 = qmdrv_switch_init(0, 1);
            uint64_t t1 = now_ns();
            s.stage2 = qmdrv_switch_init(0, 2);
            uint64_t t2 = now_ns();
            s.stage1_ns = t1 - t0;
            s.stage2_ns = t2 - t1;
            return 0;
        });
        return s;
    }();
    return up;
}

inline vlan_info tag(uint16_t vid) {
    vlan_info t{};
    t.tpid = 0x8100;
    t.cos = 255;
    t.vid = vid;
    return t;
}

// ONU n of the card (0-2047): PON port 1 + n / 128, ONU id 1 + n % 128.
inline uint16_t pon_of(uint32_t n) { return static_cast<uint16_t>(1 + n / kOnusPerPort); }
inline uint16_t onu_of(uint32_t n) { return static_cast<uint16_t>(1 + n % kOnusPerPort); }

// VLANs of ONU n, spread so that no VS VLAN holds more than a few hundred flows.
struct OnuPlan {
    uint16_t tunnel[4]; // untagged, C-tag, double tag, another C-tag
    uint16_t cvlan;     // C-tag tunnel
    uint16_t dbl_cvlan, dbl_svlan;
    uint16_t cvlan2;   // the other C-tag tunnel
    uint16_t xlate_to; // the C-tag tunnel's VLAN after the ONU VLAN service
    uint16_t tls_vlan; // C-VLAN the ONU VLAN service gives untagged traffic
    uint32_t ip;       // the bound address
};

inline OnuPlan plan(uint32_t n) {
    OnuPlan p{};
    const uint16_t base = static_cast<uint16_t>(1 + (onu_of(n) - 1) * 4);
    for (uint16_t k = 0; k < 4; ++k)
        p.tunnel[k] = static_cast<uint16_t>(base + k);
    p.cvlan = static_cast<uint16_t>(2 + n % 1000);
    p.dbl_cvlan = static_cast<uint16_t>(1002 + n % 1000);
    p.dbl_svlan = static_cast<uint16_t>(2002 + n / kOnusPerPort);
    p.cvlan2 = static_cast<uint16_t>(3002 + n % 1000);
    p.xlate_to = static_cast<uint16_t>(4002 + n % 80);
    p.tls_vlan = static_cast<uint16_t>(2020 + n % 900);
    p.ip = 0x0A000001u + n;
    return p;
}

// The host's requests for the ONUs of the card.  One ONU VLAN service record
// (two services of 42744 bytes each) is kept and filled in per ONU.
class Card {
public:
    Card() : svc_(offsetof(onu_vlan_service, services) + 2 * sizeof(switch_vlan_xlate_profile)) {
        onu_vlan_service *r = request();
        r->onu_service_num = 2;
        // The C-tag tunnel's VLAN translated, with an upstream rate limit.
        switch_vlan_xlate_profile &x = r->services[0];
        x.vlan_tunnel_num = 1;
        x.vlan_action_num = 1;
        x.vlan_action[0] = {0x8100, 0x8100, 0, 0, 255, 255, {0, 0}, SWITCH_VLAN_CMD_REPLACE};
        x.up_rate = {SWITCH_RATE_ENABLE, 10000000, 64000, 20000000, 64000};
        // Untagged traffic of the untagged tunnel gets a C-VLAN (a TLS flow).
        switch_vlan_xlate_profile &u = r->services[1];
        u.vlan_tunnel_num = 1;
        u.vlan_action_num = 1;
        u.vlan_action[0] = {0x8100, 0x8100, kNoVlan, 0, 255, 255, {0, 0}, SWITCH_VLAN_CMD_ADD};
    }

    // Provisions ONU n (0-2047); 0 when every step was accepted.
    int add(uint32_t n) {
        const OnuPlan p = plan(n);
        const uint16_t pon = pon_of(n), onu = onu_of(n);
        auto elem = [&](uint16_t tunnel, uint16_t cvid, uint16_t svid) {
            switch_transparent_elem e{};
            e.veip_index = 1;
            e.in_cvlan = tag(cvid);
            e.in_svlan = tag(svid);
            e.tunnel_id = tunnel;
            e.ip_type = 0;
            e.ip_spoof_en = 1;
            return e;
        };
        switch_transparent_elem elems[4] = {elem(p.tunnel[0], kNoVlan, kNoVlan), elem(p.tunnel[1], p.cvlan, kNoVlan),
                                            elem(p.tunnel[2], p.dbl_cvlan, p.dbl_svlan),
                                            elem(p.tunnel[3], p.cvlan2, kNoVlan)};
        onu_vlan_service *r = request();
        r->onu_id = onu;
        r->services[0].vlan_tunnel_id[0] = p.tunnel[1];
        r->services[0].vlan_action[0].vid = p.cvlan;
        r->services[0].vlan_action[0].new_vid = p.xlate_to;
        r->services[1].vlan_tunnel_id[0] = p.tunnel[0];
        r->services[1].vlan_action[0].new_vid = p.tls_vlan;
        ip_addr_detail ip{};
        ip.ip_type = 0;
        ip.ipv4_addr = p.ip;
        ip.ipv4_mask_len = 32;

        int bad = 0;
        bad |= qmdrv_switch_add_transparent_service(kVolt, pon, onu, elems, 4, 0, 0) != 0;
        bad |= qmdrv_switch_add_onu_vlan_service(kVolt, pon, r) != 0;
        bad |= qmdrv_switch_fdb_ip_addr_bind_by_veip_index(kVolt, pon, onu, 1, &ip, 1) != 0;
        return bad;
    }

    // Closing the tunnels takes the binding and the ONU VLAN service with them.
    static int remove(uint32_t n) { return qmdrv_switch_del_transparent_service(kVolt, pon_of(n), onu_of(n), 0) != 0; }

private:
    onu_vlan_service *request() { return reinterpret_cast<onu_vlan_service *>(svc_.data()); }

    std::vector<uint8_t> svc_;
};

// Provisions ONUs 0 .. n-1 of the card (PON port 1 first) with the library's
// console quiet; returns how many requests were refused.
inline int provision(uint32_t n) {
    Card card;
    return quietly([&] {
        int bad = 0;
        for (uint32_t i = 0; i < n; ++i)
            bad += card.add(i);
        return bad;
    });
}

// Removes ONUs 0 .. n-1 again; returns how many requests were refused.
inline int unprovision(uint32_t n) {
    return quietly([&] {
        int bad = 0;
        for (uint32_t i = 0; i < n; ++i)
            bad += Card::remove(i);
        return bad;
    });
}

} // namespace bench

#endif // BENCH_CARD_H
