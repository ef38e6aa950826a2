// Frames of the simulation runs (simtest_frames.h).
#include "simtest_frames.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "bep_sim.h"
#include "qmdrv_switch_api.h"
#include "simtest.h"
#include "vnetdev_sim.h"
#include "vro_cpu.h"

namespace simtest {

// Builds Ethernet frames for the frame and send steps, puts them through the simulated processor
// or the library's send call, and keeps what came out for later checks. run_frame_step and
// send_step first discard egress left from earlier work, then store their own in s_last, which
// last_egress hands out by reference until the next step replaces it. Trapped frames are handled
// in the background, so a step that reaches the CPU ends only after wait_rx_idle. same_payload and
// frame_vlans take the resulting frames apart again.
const Mac kServerMac = {0x00, 0x25, 0x90, 0xaa, 0xbb, 0xcc};

// The address encodes its owner, so equal arguments give equal addresses: PON 2, ONU 7, tunnel
// 1030 (0x0406), host 1 gives 02:02:07:04:06:01. Only the low bytes of pon and onu go in, so
// values 256 apart would collide. The leading 0x02 marks a locally administered unicast address.
Mac host_mac(uint16_t pon, uint16_t onu, uint16_t gem, uint8_t host) {
    return {0x02,
            static_cast<uint8_t>(pon),
            static_cast<uint8_t>(onu),
            static_cast<uint8_t>(gem >> 8),
            static_cast<uint8_t>(gem),
            host};
}

Mac host_mac(const Step &s) { return host_mac(s.pon, s.onu, s.gem, s.group); }

// Tags go in outermost first, each with TPID 0x8100 and priority 0; VLAN 100 becomes 81 00 00 64.
Bytes data_frame(const Mac &dst, const Mac &src, const std::vector<uint16_t> &tags, uint16_t type, uint8_t seed) {
    Bytes b(dst.begin(), dst.end());
    b.insert(b.end(), src.begin(), src.end());
    for (uint16_t v : tags) {
        b.push_back(0x81);
        b.push_back(0x00);
        b.push_back(static_cast<uint8_t>((v >> 8) & 0x0F));
        b.push_back(static_cast<uint8_t>(v));
    }
    b.push_back(static_cast<uint8_t>(type >> 8));
    b.push_back(static_cast<uint8_t>(type));
    // 46 bytes is the smallest Ethernet payload, so an untagged frame has 60 bytes without its
    // checksum. The pattern wraps at 256 and must stay the same as in same_payload.
    for (int i = 0; i < 46; ++i)
        b.push_back(static_cast<uint8_t>(seed + i * 3));
    return b;
}

namespace {

bool is_tpid(uint16_t t) { return t == 0x8100 || t == 0x88A8 || t == 0x9100 || t == 0x9200; }

// Returns the offset of the EtherType, not of the bytes after it: 12 untagged, 16 with one tag, 20
// with two. A third tag is left in place and read as the type.
size_t payload_at(const Bytes &f, std::vector<uint16_t> *vlans) {
    size_t at = 12;
    for (int n = 0; n < 2 && at + 4 <= f.size(); ++n) {
        const uint16_t tpid = static_cast<uint16_t>((f[at] << 8) | f[at + 1]);
        if (!is_tpid(tpid))
            break;
        if (vlans)
            vlans->push_back(static_cast<uint16_t>(((f[at + 2] << 8) | f[at + 3]) & 0x0FFF));
        at += 4;
    }
    return at;
}

std::vector<npd_sim::Egress> s_last;
bool s_tasks = false;
std::atomic<uint64_t> s_rx_handled{0};

int32_t take_everything(uint32_t, uint32_t, uint8_t *, uint32_t, void *) {
    s_rx_handled.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

// The flow of a tunnel of an ONU as the processor would report it with a
// trapped frame: a flow mapped on the tunnel (the lowest id), or none.
uint32_t flow_on(uint16_t pon, uint16_t gem) {
    const uint16_t phy = pon_phy(pon);
    if (phy == 0xFFFF)
        return npd_sim::kNoFlow;
    std::vector<uint16_t> flows = npd_sim::flows_on_tunnel(phy, gem);
    // The minimum below works only if kNoFlow compares above every real flow id.
    uint32_t best = npd_sim::kNoFlow;
    for (uint16_t f : flows)
        best = std::min<uint32_t>(best, f);
    return best;
}

} // namespace

std::vector<uint16_t> frame_vlans(const Bytes &frame) {
    std::vector<uint16_t> v;
    (void)payload_at(frame, &v);
    return v;
}

// Looks behind the tags and ignores the addresses, so a frame still matches after its VLANs were
// translated, added or removed. Extra bytes at the end are accepted.
bool same_payload(const Bytes &frame, uint8_t seed) {
    const size_t at = payload_at(frame, nullptr);
    if (frame.size() < at + 2 + 46)
        return false;
    if (((frame[at] << 8) | frame[at + 1]) != kEthData)
        return false;
    for (int i = 0; i < 46; ++i)
        if (frame[at + 2 + i] != static_cast<uint8_t>(seed + i * 3))
            return false;
    return true;
}

uint16_t pon_phy(uint16_t pon) {
    uint16_t phy = 0xFFFF;
    if (qmdrv_switch_logicport_to_physicalport(pon, &phy) != 0)
        return 0xFFFF;
    return phy;
}

const std::vector<npd_sim::Egress> &last_egress() { return s_last; }

void set_tasks_running(bool on) { s_tasks = on; }
bool tasks_running() { return s_tasks; }

void register_rx_handler() { (void)qmdrv_switch_reg_rx_handle(0, 50, take_everything); }
uint64_t rx_handled() { return s_rx_handled.load(std::memory_order_relaxed); }

// An empty queue alone is not enough, since a task may still be handling the last frame it took;
// its semaphore must also be free with one waiter. Gives up after 20 seconds.
bool wait_rx_idle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        bool idle = true;
        for (uint32_t ch = 0; ch < 2 && idle; ++ch) {
            bep_sim::LockState st;
            const bep_sem_t sem = ch == 0 ? g_sem_rx_channel0 : g_sem_rx_channel1;
            idle = npd_sim::rx_pending(ch) == 0 &&
                   (sem == nullptr || (bep_sim::lock_state(sem, &st) && !st.held && st.waiters == 1));
        }
        if (idle)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
}

bool wait_tx_idle() {
    /* The transmit task is back waiting in the device with nothing queued. */
    return vnetdev_sim::wait_send_waiters(1, 20000);
}

int32_t run_frame_step(const Step &s) {
    s_last.clear();
    (void)npd_sim::take_egress();
    bool trapped = false;
    switch (s.op) {
    case Op::FrameUp: {
        const uint16_t phy = pon_phy(s.pon);
        if (phy == 0xFFFF)
            return -1;
        const Bytes f = data_frame(kServerMac, host_mac(s), s.tags);
        npd_sim::inject_upstream(phy, s.gem, f.data(), f.size());
        break;
    }
    case Op::FrameDown: {
        // The destination is the source address FrameUp uses for the same PON, ONU, tunnel and
        // host, so the frame can meet an entry learned earlier.
        const Bytes f = data_frame(host_mac(s), kServerMac, s.tags);
        npd_sim::inject_downstream(s.port, f.data(), f.size());
        break;
    }
    case Op::Trap: {
        /* A frame the processor traps to the CPU with its packet type: from a
         * subscriber's tunnel (PON port given) or from the uplink. */
        std::vector<uint16_t> tags;
        if (s.vlan != 0)
            tags.push_back(s.vlan);
        const Mac card = {0x02, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e};
        const Bytes f = data_frame(card, host_mac(s), tags, 0x0806);
        // PON 0 stands for the uplink: physical port 52 and no flow.
        const uint16_t phy = s.pon == 0 ? 52 : pon_phy(s.pon);
        const uint32_t flow = s.pon == 0 ? npd_sim::kNoFlow : flow_on(s.pon, s.gem);
        if (npd_sim::trap_packet(s.value, f.data(), static_cast<uint32_t>(f.size()), flow, phy, s.gem) != 0)
            return -1;
        trapped = true;
        break;
    }
    default:
        return -1;
    }
    s_last = npd_sim::take_egress();
    // Upstream and downstream frames can also end at the CPU, so they need the same wait as a trap
    // step.
    for (const npd_sim::Egress &e : s_last)
        trapped = trapped || e.kind == npd_sim::Egress::Cpu;
    if (trapped && !wait_rx_idle())
        return -1;
    return 0;
}

int32_t send_step(const Step &s) {
    s_last.clear();
    (void)npd_sim::take_egress();
    std::vector<uint16_t> tags;
    if (s.vlan != 0)
        tags.push_back(s.vlan);
    Bytes f = data_frame(host_mac(s), kServerMac, tags);
    /* With the card's tasks running, the host's IP stack sends the frame
     * too: the transmit task takes it (whenever it runs). */
    if (tasks_running())
        (void)vnetdev_sim::push_to_card(f.data(), f.size());
    tx_info req{};
    req.mode = s.value == 0 ? 3u : 1u;
    req.dest_kind = s.value;
    req.port_no = s.pon;
    // The request points into f, which must outlive the send call.
    req.pkt = f.data();
    req.length = static_cast<uint32_t>(f.size());
    req.tunnel_id = s.gem;
    const int32_t rv = qmdrv_switch_send_packet(0, &req);
    if (tasks_running())
        (void)wait_tx_idle();
    // Collected after the wait so that the transmit task's frame is included, and also when the
    // send call failed.
    s_last = npd_sim::take_egress();
    return rv;
}

} // namespace simtest
