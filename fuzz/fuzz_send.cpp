// Fuzz target: a send request as a host module could pass it (mode,
// destination kind, port, tunnel and the frame), to peers the CPU FDB knows
// behind flows with downstream rules, to the uplink, or to nobody known.
// The frame is a buffer of exactly its length, so a read past it is caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "vro_cpu.h"

int fuzz_send(const uint8_t *data, size_t size) {
    static bool once = [] {
        fuzz::start_card();
        fuzz::Quiet quiet;
        // Peers 00:11:22:33:44:0k on VLAN 4091: k 0-3 behind ONU 2's flows,
        // k 4 on the uplink.
        const npd_vlan_oper_t rules[4] = {{1, 1, 100, 0}, {1, 2, 300, 400}, {2, 2, 500, 600}, {0, 2, 700, 800}};
        for (uint16_t k = 0; k < 5; ++k) {
            const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, static_cast<uint8_t>(k)};
            if (k < 4)
                (void)Npd_Api_Flow_SetDnVlanOperRule(k, &rules[k]);
            (void)switch_cpu_create_sw_fdb_entry(4091, mac, k < 4 ? 0 : 52, k, static_cast<uint16_t>(100 + k));
        }
        return true;
    }();
    (void)once;
    fuzz::Input in(data, size);
    const uint8_t mode = in.take<uint8_t>();
    const uint8_t kind = in.take<uint8_t>();
    const uint16_t port = in.take<uint16_t>();
    const uint16_t tunnel = in.take<uint16_t>();
    std::vector<uint8_t> frame = in.rest();
    tx_info req{};
    req.mode = mode;
    req.dest_kind = kind % 8u;
    req.port_no = port;
    req.tunnel_id = tunnel;
    req.pkt = frame.empty() ? nullptr : frame.data();
    req.length = static_cast<uint32_t>(frame.size());

    fuzz::Quiet quiet;
    (void)qmdrv_switch_send_packet(0, &req);
    npd_sim::clear_sent();
    (void)npd_sim::take_egress(); /* what left through the data path, too */
    return 0;
}

QMDRV_FUZZ_ENTRY(fuzz_send)
