// Fuzz target: a frame trapped to the CPU, with the packet information the
// processor gives it (channel, packet type, flow, source port, GEM port), as
// the receive path handles it: the flow's upstream rule undone, the CPU FDB
// taught, the handlers offered the result.  The handler reads every byte it
// is given, so a frame rewritten past its buffer is caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "vnetdev_sim.h"
#include "vro_cpu.h"

namespace {

volatile uint32_t g_sum = 0;

int32_t read_all(uint32_t, uint32_t, uint8_t *packet, uint32_t length, void *) {
    uint32_t s = 0;
    for (uint32_t i = 0; i < length; ++i)
        s += packet[i];
    g_sum = g_sum + s;
    return 0;
}

} // namespace

int fuzz_rx_frame(const uint8_t *data, size_t size) {
    static bool once = [] {
        fuzz::start_card();
        fuzz::Quiet quiet;
        (void)qmdrv_switch_reg_rx_handle(0, 7, read_all);
        // Every strip / add count the processor may report on ONU 2's flows.
        const npd_vlan_oper_t rules[4] = {{0, 1, 4089, 0}, {1, 2, 300, 400}, {2, 2, 500, 600}, {1, 0, 0, 0}};
        for (uint32_t f = 0; f < 4; ++f)
            (void)Npd_Api_Flow_SetUpVlanOperRule(f, &rules[f]);
        return true;
    }();
    (void)once;
    fuzz::Input in(data, size);
    const uint8_t channel = in.take<uint8_t>();
    const uint8_t ptype = in.take<uint8_t>();
    const uint8_t flow = in.take<uint8_t>();
    const uint8_t src = in.take<uint8_t>();
    const uint16_t gem = in.take<uint16_t>();
    std::vector<uint8_t> frame = in.rest();
    npd_pkt_info_t info{};
    info.ptype = ptype;
    info.flowid = (flow & 0x80u) ? flow * 131u : flow % 6u;
    info.src_port = (src & 0x80u) ? src : (src & 1u) ? 52u : src % 4u;
    info.gem_port = gem;

    fuzz::Quiet quiet;
    (void)switch_vro_rx_handle(channel & 1u, frame.empty() ? nullptr : frame.data(), &info,
                               static_cast<uint32_t>(frame.size()));
    vnetdev_sim::clear_delivered(); // what reached the IP stack is not kept
    return 0;
}

QMDRV_FUZZ_ENTRY(fuzz_rx_frame)
