// Pieces the fuzz targets share: the card started once, a reader over the
// input bytes, the console kept quiet while an input runs, and the checks
// that what an input built is gone again.
//
// Every target is one function fuzz_<name>(data, size) in fuzz_<name>.cpp.
// Built as a fuzzer (QMDRV_FUZZ_MAIN) the file also defines libFuzzer's
// entry; the test build links every target into one program that replays
// each over its seed corpus (fuzz/corpus/<name>) and generated inputs.
#ifndef QMDRV_FUZZ_SUPPORT_H
#define QMDRV_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_port.h"
#include "service_inputs.h"
#include "vro_services.h"

#ifdef QMDRV_FUZZ_MAIN
#define QMDRV_FUZZ_ENTRY(fn)                                                                                           \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return fn(data, size); }
#else
#define QMDRV_FUZZ_ENTRY(fn)
#endif

namespace fuzz {

using Quiet = svc::Quiet;

// Reads fixed-size values off the front of the input; past its end every
// value reads as zero.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    template <typename T> T take() {
        T v{};
        const size_t n = size_ - at_ < sizeof v ? size_ - at_ : sizeof v;
        if (n != 0)
            std::memcpy(&v, data_ + at_, n);
        at_ += n;
        return v;
    }
    // The rest of the input, as a buffer of exactly its size (so that a
    // read past its end is caught).
    std::vector<uint8_t> rest() {
        std::vector<uint8_t> v(data_ + at_, data_ + size_);
        at_ = size_;
        return v;
    }
    size_t left() const { return size_ - at_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

using svc::elem;

// Starts the card once (both start-up stages) with the services every
// target finds: on PON 1, ONU 2 has four tunnels (untagged, C-VLAN 100,
// C-VLAN 101 with S-VLAN 200, C-VLAN 102); PON 6 carries a port service
// stacking S-VLAN 500 on every C-VLAN and one stacking S-VLAN 600 on C-VLANs
// 10-20, and ONU 3 there has an untagged tunnel and one of C-VLAN 15.
inline void start_card() {
    static const bool started = [] {
        Quiet quiet;
        npd_sim::reset();
        if (qmdrv_switch_init(0, 1) != 0 || qmdrv_switch_init(0, 2) != 0)
            std::abort();
        switch_transparent_elem pon1[4] = {elem(100, 65535, 65535, 1), elem(101, 100, 65535, 2), elem(102, 101, 200, 3),
                                           elem(103, 102, 65535, 0)};
        if (qmdrv_switch_add_transparent_service(0, 1, 2, pon1, 4, 0, 0) != 0)
            std::abort();
        switch_vlan_xlate_profile port[2];
        svc::stack_service(port[0], svc::kNone, 500);
        svc::stack_service(port[1], svc::kNone, 600);
        svc::range_clauses(port[1], 10, 20);
        (void)qmdrv_switch_add_port_vlan_service(0, 6, port, 2);
        switch_transparent_elem pon6[2] = {elem(300, 65535, 65535, 1), elem(301, 15, 65535, 2)};
        if (qmdrv_switch_add_transparent_service(0, 6, 3, pon6, 2, 0, 0) != 0)
            std::abort();
        return true;
    }();
    (void)started;
}

// What the card holds once it is started; an input that takes down what it
// built must leave the card holding exactly this again.
struct Footprint {
    uint32_t flows = 0;
    uint32_t vsvlans = 0;
    uint32_t pool = 0;
    bool operator==(const Footprint &o) const { return flows == o.flows && vsvlans == o.vsvlans && pool == o.pool; }
};

inline Footprint footprint() {
    Footprint f;
    f.flows = npd_sim::flow_count();
    f.vsvlans = npd_sim::vsvlan_count();
    // VLAN 4089's VS VLAN of any volt stays once created, by design.
    for (uint32_t volt = 0; volt < SWITCH_VOLT_NUM; ++volt)
        if (npd_sim::vsvlan(switch_vsvlan_index(volt, SWITCH_VSVLAN_KEEP_VLAN)) != nullptr)
            --f.vsvlans;
    for (uint32_t id = 0; id < SWITCH_FLOWID_SERVICE_NUM; ++id)
        f.pool += static_cast<uint32_t>(switch_vro_flowid_is_used(id));
    return f;
}

// Stops the run (a finding) when the card does not hold what it held.
inline void expect_footprint(const Footprint &was, const char *what) {
    const Footprint now = footprint();
    if (now == was)
        return;
    std::fprintf(stderr, "%s: flows %u -> %u, VS VLANs %u -> %u, flow ids in use %u -> %u\n", what, was.flows,
                 now.flows, was.vsvlans, now.vsvlans, was.pool, now.pool);
    std::abort();
}

} // namespace fuzz

#endif
