// The transparent relay of trapped frames (see sim_relay.h) and its
// commands ("sim relay ...").  A frame from an ONU reaches the handler as the
// receive path rewrote it: the GEM tag in front, then the flow's upstream
// tags; less the GEM tag it is sent with the library's own choice of
// destination (send mode 3: the learnt flow with its downstream rewrite, the
// uplink, or a flood).  A frame from the uplink goes the same way when its
// destination is one address; a broadcast or multicast one goes to every
// PON port on the broadcast tunnel, not back to the uplink.
#include "sim_relay.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "qmdrv_switch_api.h"
#include "qmdrv_switch_port.h"
#include "sim_commands.h"

namespace {

constexpr uint32_t kPriority = 100;
constexpr uint32_t kSendMax = 2400;  // longest frame a send request takes
constexpr uint16_t kGemTag = 0x9200; // the receive path's tag of the GEM port
constexpr uint16_t kBroadcastTunnel = 4095;
constexpr uint16_t kLastPon = 16;

std::atomic<bool> s_on{false};
std::mutex s_mu;
SimRelayCounts s_counts;
bool s_registered = false;

void count(uint64_t SimRelayCounts::*field) {
    std::lock_guard<std::mutex> lock(s_mu);
    ++(s_counts.*field);
}

int32_t send(std::vector<uint8_t> &frame, uint32_t mode, uint16_t port = 0) {
    tx_info req{};
    req.mode = mode;
    req.dest_kind = mode == 1 ? 1u : 0u; // kind 1: one port
    req.port_no = port;
    req.tunnel_id = kBroadcastTunnel;
    req.pkt = frame.data();
    req.length = static_cast<uint32_t>(frame.size());
    return qmdrv_switch_send_packet(0, &req);
}

int32_t relay(uint32_t, uint32_t logical_port, uint8_t *packet, uint32_t length, void *) {
    if (!s_on.load() || packet == nullptr || length < 14)
        return 0;
    std::vector<uint8_t> frame(packet, packet + length);
    const bool from_pon = logical_port >= 1 && logical_port <= kLastPon;
    if (from_pon && frame.size() >= 18 && (frame[12] << 8 | frame[13]) == kGemTag)
        frame.erase(frame.begin() + 12, frame.begin() + 16);
    if (std::memcmp(frame.data(), g_cpu_addr, 6) == 0) {
        count(&SimRelayCounts::to_stack);
        return 0;
    }
    const bool group = (frame[0] & 1) != 0;
    int32_t rc = -1;
    if (frame.size() <= kSendMax) {
        if (from_pon || !group) {
            rc = send(frame, 3);
        } else {
            rc = 0;
            for (uint16_t p = 1; p <= kLastPon && rc == 0; ++p)
                rc = send(frame, 1, p);
        }
    }
    count(rc == 0 ? &SimRelayCounts::relayed : &SimRelayCounts::failed);
    if (group) {
        count(&SimRelayCounts::to_stack);
        return 0;
    }
    return 1;
}

// ------------------------------------------------------------ commands

int cmd_relay(cmd_element *, struct vty *vty, int, const char *[]) {
    const SimRelayCounts c = sim_relay_counts();
    vty_out(vty, "relay of trapped frames %s: %llu sent on, %llu left to the card's IP stack, %llu failed\r\n",
            sim_relay_on() ? "on" : "off", static_cast<unsigned long long>(c.relayed),
            static_cast<unsigned long long>(c.to_stack), static_cast<unsigned long long>(c.failed));
    return CMD_SUCCESS;
}

int cmd_relay_switch(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 1) {
        vty_out(vty, "%% sim relay needs on or off\r\n");
        return CMD_WARNING;
    }
    const bool on = std::strcmp(argv[0], "on") == 0;
    if (on && !s_registered) {
        const int32_t rc = sim_relay_start();
        if (rc != 0) {
            vty_out(vty, "%% the library refused the relay's receive handler (%d)\r\n", rc);
            return CMD_WARNING;
        }
    }
    sim_relay_set(on);
    vty_out(vty, "relay of trapped frames %s\r\n", on ? "on" : "off");
    return CMD_SUCCESS;
}

#define SIM_DOC "Commands of the simulated card\n"
#define RELAY_DOC SIM_DOC "The host's relay of frames the card traps to the CPU\n"
const SimCommand kRelay[] = {
    {"sim relay", RELAY_DOC, "the relay of trapped frames and its counts", cmd_relay},
    {"sim relay [on|off]", RELAY_DOC "On: trapped frames go on toward where they were going; off: not\n",
     "switch the relay of trapped frames on or off", cmd_relay_switch},
};
#undef RELAY_DOC
#undef SIM_DOC

const bool s_relay = (sim_add_commands(kRelay), true);

} // namespace

void sim_relay_library_restarted() { s_registered = false; }

int32_t sim_relay_start() {
    (void)s_relay;
    std::lock_guard<std::mutex> lock(s_mu);
    if (!s_registered) {
        const int32_t rc = qmdrv_switch_reg_rx_handle(0, kPriority, relay);
        if (rc != 0)
            return rc;
        s_registered = true;
    }
    s_on.store(true);
    return 0;
}

SimRelayCounts sim_relay_counts() {
    std::lock_guard<std::mutex> lock(s_mu);
    return s_counts;
}

void sim_relay_set(bool on) { s_on.store(on); }
bool sim_relay_on() { return s_on.load(); }
