// Frames in the simulator's shell: "sim inject pon|uplink ... HEX" puts a
// frame into the simulated processor's data path, "sim explain" shows the
// way it would take, step by step, without sending it, "sim egress" prints
// and clears what left (decoded, or as hex), "sim drops" counts the drops
// by reason, "sim pcap FILE" records every frame in and out.  The pump that
// takes what left the processor lives here too: it feeds the TAP devices
// (sim_tap.cpp) and keeps the records "sim egress" prints.
//
// "sim traffic start [pps N]" starts the traffic generator: for every
// unicast service of the card's ONUs (each tunnel's flow and its extension
// flows, as the library's transparent tables record them when it starts) it
// sends N frames a second each way on a thread of its own, upstream from
// the ONU's GEM tunnel with the tags the ONU sends, downstream from the
// network on the uplink with the tags the service carries there, and counts
// each frame that arrives where the service says it goes (upstream: an
// uplink, with the service's tags toward the network; downstream: the
// ONU's PON port and GEM tunnel, with the ONU's tags).  Everything else is
// lost: dropped, sent elsewhere, or with other tags.  The generator's frames
// (Ethernet type 0x88b5, marked) are counted by it, not shown by sim egress
// or given to the TAP devices.  It reads the library only when it starts,
// so it goes on across a restart of the control process.
#include "sim_traffic.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qmdrv_switch_port.h"
#include "sim_commands.h"
#include "switch_common.h"
#include "vro_cli.h"
#include "vro_services.h"

namespace {

// ------------------------------------------------------------ the pump

struct Pump {
    std::mutex mu;
    SimEgressSink sink = nullptr;
    std::deque<npd_sim::Egress> log;
    size_t lost = 0;
};

Pump &pump() {
    static Pump *p = new Pump; // lives as long as the process: TAP threads may pump at exit
    return *p;
}

// ------------------------------------------------------------ ports

// The card's logical port of a physical one, UINT32_MAX without one (the
// processor names its capture interfaces and explanations by it).
uint32_t card_number(uint32_t phy) {
    uint16_t logical = 0;
    if (qmdrv_switch_vro_phy2log_port(phy, &logical) != 0 || logical == SWITCH_PORT_UNMAPPED)
        return UINT32_MAX;
    return logical;
}

// The card's logical port of a physical one, as text ("phy N" without one).
std::string logical_of(uint32_t phy) {
    const uint32_t n = card_number(phy);
    return n == UINT32_MAX ? "phy " + std::to_string(phy) : std::to_string(n);
}

// "33 [52]": the logical port with the physical one in brackets.
std::string both_of(uint32_t phy) {
    const uint32_t n = card_number(phy);
    return n == UINT32_MAX ? "phy " + std::to_string(phy) : std::to_string(n) + " [" + std::to_string(phy) + "]";
}

// Where a drop happened or a CPU frame came from.
std::string place_of(const npd_sim::Egress &e) {
    if (e.port < npd_sim::kPonPortNum)
        return "pon " + both_of(e.port) + " gem " + std::to_string(e.tunnel);
    return "uplink " + both_of(e.port);
}

// Drops are counted from start-up or the last "sim drops clear".
bool s_drops_cleared = false;

int fail(struct vty *vty, const std::string &message) { return sim_fail(vty, message); }

// The physical port of a logical one the shell checked; false before the
// card's port map is built.
bool physical_of(uint32_t logical, uint16_t &phy) {
    return qmdrv_switch_vro_log2phy_port(logical, &phy) == 0 && phy != SWITCH_PORT_UNMAPPED;
}

// A frame the data path takes: hex, 14 to kFrameMax bytes.
bool get_frame(struct vty *vty, const char *text, std::vector<uint8_t> &frame) {
    if (!sim_parse_hex(text, frame)) {
        fail(vty, "the frame is hex digits, two a byte, optionally with : or - between bytes");
        return false;
    }
    if (frame.size() < 14 || frame.size() > npd_sim::kFrameMax) {
        fail(vty, "a frame is 14 to " + std::to_string(npd_sim::kFrameMax) + " bytes; this one has " +
                      std::to_string(frame.size()));
        return false;
    }
    return true;
}

// ------------------------------------------------------------ the traffic generator

constexpr uint16_t kTrafficType = 0x88B5;
constexpr uint8_t kTrafficMark[4] = {'q', 'm', 't', 'g'};
constexpr size_t kTrafficFrame = 64;
constexpr uint32_t kDefaultPps = 100;

// One service of the generator: where its frames go in and out, and their tags.
struct Flowing {
    uint16_t pon = 0;               // logical PON port
    uint16_t phy = 0;               // its physical port
    uint16_t tunnel = 0;            // GEM tunnel
    uint8_t slot = 0;               // 0 the tunnel's flow, 1... its extension flows
    std::vector<uint16_t> onu_tags; // VLANs as the ONU sends and gets them, outermost first
    std::vector<uint16_t> net_tags; // VLANs on the uplink
    uint8_t onu_mac[6] = {};
    uint8_t net_mac[6] = {};
};

struct Generator {
    std::mutex mu; // everything below but the counts
    std::thread thread;
    std::condition_variable wake; // stop was asked for
    bool running = false;
    bool stop = false;
    uint32_t pps = kDefaultPps;
    std::vector<Flowing> services;
    std::atomic<uint64_t> sent{0}, received{0};
};

Generator &gen() {
    static Generator *g = new Generator; // lives as long as the process
    return *g;
}

bool vlan_concrete(uint16_t vid) { return vid >= 1 && vid <= 4094; }

// The tags of one side of a transparent entry, outermost first; false for a side of "any" VLAN.
bool side_tags(uint32_t count, const vlan_info &c, const vlan_info &s, std::vector<uint16_t> &out) {
    out.clear();
    if (count >= 2) {
        if (!vlan_concrete(s.vid))
            return false;
        out.push_back(s.vid);
    }
    if (count >= 1) {
        if (!vlan_concrete(c.vid))
            return false;
        out.push_back(c.vid);
    }
    return true;
}

void make_macs(Flowing &f, uint32_t onu_index) {
    const uint8_t onu[6] = {0x02,
                            static_cast<uint8_t>(f.pon),
                            static_cast<uint8_t>(onu_index),
                            static_cast<uint8_t>(f.tunnel >> 8),
                            static_cast<uint8_t>(f.tunnel),
                            f.slot};
    std::memcpy(f.onu_mac, onu, 6);
    std::memcpy(f.net_mac, onu, 6);
    f.net_mac[0] = 0x06; // the network's host of the service
}

// The services of the card as the library's transparent tables record them.
std::vector<Flowing> read_services() {
    std::vector<Flowing> out;
    SwitchLockGuard guard(g_switch_vlan_op_lock);
    for (uint16_t pon = 1; pon <= SWITCH_PON_PORT_NUM; ++pon) {
        uint16_t phy = 0;
        if (!physical_of(pon, phy))
            continue;
        for (uint32_t n = 0; n < SWITCH_ONU_NUM; ++n) {
            const switch_onu_transparent_table &t = g_switch_onu_vlan_transparent[pon - 1][n];
            if (t.used == 0)
                continue;
            for (uint32_t i = 0; i < switch_onu_entry_end(t); ++i) {
                const vlan_transparent &e = t.entry[i];
                if (e.used == 0)
                    continue;
                auto service = [&](uint32_t slot) {
                    Flowing x;
                    x.pon = pon;
                    x.phy = phy;
                    x.tunnel = e.tunnel_id;
                    x.slot = static_cast<uint8_t>(slot);
                    return x;
                };
                Flowing f = service(0);
                const bool own = e.cmd == 0 || (e.out_vlan_num == 0 && e.in_vlan_num != 0);
                if (side_tags(e.in_vlan_num, e.in_cvlan, e.in_svlan, f.onu_tags) &&
                    (own ? (f.net_tags = f.onu_tags, true)
                         : side_tags(e.out_vlan_num, e.out_cvlan, e.out_svlan, f.net_tags))) {
                    make_macs(f, n);
                    out.push_back(f);
                }
                for (uint32_t k = 0; k < SWITCH_TLS_SLOT_NUM; ++k) {
                    const switch_tls_slot &sl = e.tls_slot[k];
                    if (sl.used == 0)
                        continue;
                    Flowing x = service(1 + k);
                    const vlan_info in_c{0x8100, 0, 0, sl.in_cvid}, in_s{0x8100, 0, 0, sl.in_svid};
                    const vlan_info out_c{0x8100, 0, 0, sl.out_cvid}, out_s{0x8100, 0, 0, sl.out_svid};
                    if (side_tags(sl.in_num, in_c, in_s, x.onu_tags) &&
                        side_tags(sl.out_num, out_c, out_s, x.net_tags)) {
                        make_macs(x, n);
                        out.push_back(x);
                    }
                }
                for (uint32_t k = 0; k < SWITCH_VLANRANGE_SLOT_NUM; ++k) {
                    const switch_vlanrange_slot &r = e.range_slot[k];
                    if (r.used == 0 || !vlan_concrete(r.vlanid_min) || !vlan_concrete(r.out_svid))
                        continue;
                    Flowing x = service(1 + SWITCH_TLS_SLOT_NUM + k);
                    x.onu_tags = {r.vlanid_min};
                    x.net_tags = {r.out_svid, r.vlanid_min};
                    make_macs(x, n);
                    out.push_back(x);
                }
            }
        }
    }
    return out;
}

// A frame of the generator: the service's index, its direction (0 up, 1 down) and a number.
std::vector<uint8_t> traffic_frame(const Flowing &f, uint32_t index, uint8_t down, uint32_t seq) {
    std::vector<uint8_t> b;
    b.reserve(kTrafficFrame);
    const uint8_t *dst = down ? f.onu_mac : f.net_mac, *src = down ? f.net_mac : f.onu_mac;
    b.insert(b.end(), dst, dst + 6);
    b.insert(b.end(), src, src + 6);
    for (uint16_t vid : down ? f.net_tags : f.onu_tags) {
        b.push_back(0x81);
        b.push_back(0x00);
        b.push_back(static_cast<uint8_t>(vid >> 8));
        b.push_back(static_cast<uint8_t>(vid));
    }
    b.push_back(kTrafficType >> 8);
    b.push_back(kTrafficType & 0xFF);
    b.insert(b.end(), kTrafficMark, kTrafficMark + 4);
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(index >> (8 * i)));
    b.push_back(down);
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(seq >> (8 * i)));
    b.resize(std::max(b.size(), kTrafficFrame), 0);
    return b;
}

bool is_tpid(uint16_t t) { return t == 0x8100 || t == 0x88A8 || t == 0x9100 || t == 0x9200; }

// A frame the generator sent, as it left: its service, direction and the VLANs it carries; false for another frame.
bool traffic_parse(const std::vector<uint8_t> &b, uint32_t &index, uint8_t &down, std::vector<uint16_t> &tags) {
    size_t at = 12;
    tags.clear();
    while (at + 4 <= b.size() && is_tpid(static_cast<uint16_t>(b[at] << 8 | b[at + 1])) && tags.size() < 4) {
        tags.push_back(static_cast<uint16_t>((b[at + 2] << 8 | b[at + 3]) & 0x0FFF));
        at += 4;
    }
    if (at + 2 + 4 + 5 > b.size() || static_cast<uint16_t>(b[at] << 8 | b[at + 1]) != kTrafficType ||
        std::memcmp(&b[at + 2], kTrafficMark, 4) != 0)
        return false;
    at += 6;
    index = static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
            static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
    down = b[at + 4];
    return true;
}

// The pump's look at each record: a frame of the generator is counted (when
// it left where its service says) and kept from the log and the sinks.
bool traffic_take(const npd_sim::Egress &e) {
    uint32_t index = 0;
    uint8_t down = 0;
    std::vector<uint16_t> tags;
    if (e.frame.size() < 14 || !traffic_parse(e.frame, index, down, tags))
        return false;
    Generator &g = gen();
    bool arrived = false;
    {
        std::lock_guard<std::mutex> lock(g.mu);
        if (index < g.services.size()) {
            const Flowing &f = g.services[index];
            if (down)
                arrived = e.kind == npd_sim::Egress::Pon && e.port == f.phy && e.tunnel == f.tunnel &&
                          tags == f.onu_tags;
            else
                arrived = e.kind == npd_sim::Egress::Uplink && tags == f.net_tags;
        }
    }
    if (arrived)
        g.received.fetch_add(1);
    return true;
}

uint32_t uplink_now() {
    const npd_sim::Port *p = npd_sim::port(SWITCH_PPORT_UPLINK);
    if (p != nullptr && p->link != 0)
        return SWITCH_PPORT_UPLINK;
    return SWITCH_PPORT_UPLINK2;
}

void send_round(Generator &g, const std::vector<Flowing> &services, uint32_t seq) {
    const uint32_t uplink = uplink_now();
    for (uint8_t down = 0; down < 2; ++down)
        for (uint32_t i = 0; i < services.size(); ++i) {
            const std::vector<uint8_t> f = traffic_frame(services[i], i, down, seq);
            if (down)
                npd_sim::inject_downstream(uplink, f.data(), f.size());
            else
                npd_sim::inject_upstream(services[i].phy, services[i].tunnel, f.data(), f.size());
            g.sent.fetch_add(1);
        }
    sim_egress_pump();
}

void traffic_thread(Generator *g) {
    std::vector<Flowing> services;
    uint32_t pps = 0;
    {
        std::lock_guard<std::mutex> lock(g->mu);
        services = g->services;
        pps = g->pps;
    }
    const auto start = std::chrono::steady_clock::now();
    uint32_t round = 0;
    for (;; ++round) {
        send_round(*g, services, round);
        std::unique_lock<std::mutex> lock(g->mu);
        if (g->wake.wait_until(lock, start + std::chrono::microseconds(1000000ull * (round + 1) / pps),
                               [g] { return g->stop; }))
            break;
    }
    /* A last round, so that the counts tell how the card forwards when it stops. */
    send_round(*g, services, round + 1);
}

std::string traffic_counts() {
    Generator &g = gen();
    const uint64_t sent = g.sent.load(), received = g.received.load();
    return "traffic: sent=" + std::to_string(sent) + " received=" + std::to_string(received) +
           " lost=" + std::to_string(sent - std::min(sent, received));
}

int cmd_traffic_start(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    Generator &g = gen();
    const uint32_t pps = argc >= 1 ? sim_number(argv[0]) : kDefaultPps;
    {
        std::lock_guard<std::mutex> lock(g.mu);
        if (g.running)
            return fail(vty, "the traffic generator runs already (sim traffic stop ends it)");
    }
    std::vector<Flowing> services = read_services();
    if (services.empty())
        return fail(vty, "no service to send frames for: provision one first");
    {
        std::lock_guard<std::mutex> lock(g.mu);
        g.services = std::move(services);
        g.pps = pps;
        g.stop = false;
        g.running = true;
        g.sent = 0;
        g.received = 0;
    }
    g.thread = std::thread(traffic_thread, &g);
    vty_out(vty, "traffic: %zu services, %u frames a second each way\r\n", g.services.size(), pps);
    return CMD_SUCCESS;
}

int cmd_traffic_stop(cmd_element *, struct vty *vty, int, const char *[]) {
    Generator &g = gen();
    {
        std::lock_guard<std::mutex> lock(g.mu);
        if (!g.running)
            return fail(vty, "the traffic generator does not run (sim traffic start starts it)");
        g.stop = true;
    }
    g.wake.notify_all();
    g.thread.join();
    {
        std::lock_guard<std::mutex> lock(g.mu);
        g.running = false;
    }
    vty_out(vty, "%s\r\n", traffic_counts().c_str());
    return CMD_SUCCESS;
}

int cmd_traffic(cmd_element *, struct vty *vty, int, const char *[]) {
    Generator &g = gen();
    bool running = false;
    size_t n = 0;
    {
        std::lock_guard<std::mutex> lock(g.mu);
        running = g.running;
        n = g.services.size();
    }
    vty_out(vty, "%s (%s, %zu services)\r\n", traffic_counts().c_str(), running ? "running" : "stopped", n);
    return CMD_SUCCESS;
}

// ------------------------------------------------------------ commands

// A frame in at a logical port: at a PON port's GEM tunnel (gem >= 0) or at an uplink.
int inject(struct vty *vty, uint32_t logical, long gem, const char *hex) {
    const std::string where = gem >= 0 ? "pon " + std::to_string(logical) + " gem " + std::to_string(gem)
                                       : "uplink " + std::to_string(logical);
    std::vector<uint8_t> frame;
    if (!get_frame(vty, hex, frame))
        return CMD_WARNING;
    uint16_t phy = 0;
    if (!physical_of(logical, phy))
        return fail(vty, where + " has no physical port (the card is not started)");
    if (gem >= 0)
        npd_sim::inject_upstream(phy, static_cast<uint32_t>(gem), frame.data(), frame.size());
    else
        npd_sim::inject_downstream(phy, frame.data(), frame.size());
    vty_out(vty, "in at %s: %zu bytes\r\n", where.c_str(), frame.size());
    return CMD_SUCCESS;
}

int cmd_inject_pon(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 3)
        return fail(vty, "sim inject pon needs a PON port, a GEM tunnel and the frame");
    return inject(vty, sim_number(argv[0]), sim_number(argv[1]), argv[2]);
}

int cmd_inject_uplink(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 2)
        return fail(vty, "sim inject uplink needs an uplink and the frame");
    return inject(vty, sim_number(argv[0]), -1, argv[1]);
}

int print_egress(struct vty *vty, std::string (*line)(const npd_sim::Egress &)) {
    sim_egress_pump();
    size_t lost = 0;
    const std::vector<npd_sim::Egress> log = sim_take_egress_log(&lost);
    if (lost != 0)
        vty_out(vty, "(%zu older records were dropped; %zu are kept)\r\n", lost, kLogKeep);
    if (log.empty() && lost == 0)
        vty_out(vty, "nothing left the card since the last sim egress\r\n");
    for (const npd_sim::Egress &e : log)
        vty_out(vty, "%s\r\n", line(e).c_str());
    return CMD_SUCCESS;
}

int cmd_egress(cmd_element *, struct vty *vty, int, const char *[]) { return print_egress(vty, sim_egress_line); }

int cmd_egress_hex(cmd_element *, struct vty *vty, int, const char *[]) {
    return print_egress(vty, sim_egress_hex_line);
}

// The way a frame would take: its steps, each with the record that decided it, and where it would leave.
int explain(struct vty *vty, uint32_t logical, long gem, const char *hex) {
    std::vector<uint8_t> frame;
    if (!get_frame(vty, hex, frame))
        return CMD_WARNING;
    uint16_t phy = 0;
    if (!physical_of(logical, phy))
        return fail(vty, "port " + std::to_string(logical) + " has no physical port (the card is not started)");
    const npd_sim::Explanation x =
        gem >= 0 ? npd_sim::explain_upstream(phy, static_cast<uint32_t>(gem), frame.data(), frame.size())
                 : npd_sim::explain_downstream(phy, frame.data(), frame.size());
    vty_out(vty, "frame %s\r\n", npd_sim::frame_summary(frame.data(), frame.size()).c_str());
    size_t n = 0;
    for (const npd_sim::ExplainStep &s : x.steps)
        vty_out(vty, "%3zu. %s: %s\r\n       by %s\r\n", ++n, s.step.c_str(), s.detail.c_str(), s.record.c_str());
    if (x.egress.empty())
        vty_out(vty, "result: nothing leaves\r\n");
    for (const npd_sim::Egress &e : x.egress)
        vty_out(vty, "result: %s\r\n", sim_egress_line(e).c_str());
    vty_out(vty, "(explained only: nothing was sent, counted or learnt)\r\n");
    return CMD_SUCCESS;
}

int cmd_explain_pon(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 3)
        return fail(vty, "sim explain pon needs a PON port, a GEM tunnel and the frame");
    return explain(vty, sim_number(argv[0]), sim_number(argv[1]), argv[2]);
}

int cmd_explain_uplink(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 2)
        return fail(vty, "sim explain uplink needs an uplink and the frame");
    return explain(vty, sim_number(argv[0]), -1, argv[1]);
}

int cmd_drops(cmd_element *, struct vty *vty, int, const char *[]) {
    const std::map<std::string, uint64_t> drops = npd_sim::drop_counts();
    const char *since = s_drops_cleared ? "since the last sim drops clear" : "since start-up";
    if (drops.empty()) {
        vty_out(vty, "no frame dropped %s\r\n", since);
        return CMD_SUCCESS;
    }
    uint64_t total = 0;
    vty_out(vty, "frames dropped %s, by reason:\r\n", since);
    for (const auto &[reason, n] : drops) {
        vty_out(vty, "  %-22s %llu\r\n", reason.c_str(), static_cast<unsigned long long>(n));
        total += n;
    }
    vty_out(vty, "  %-22s %llu\r\n", "total", static_cast<unsigned long long>(total));
    return CMD_SUCCESS;
}

int cmd_drops_clear(cmd_element *, struct vty *vty, int, const char *[]) {
    npd_sim::clear_drop_counts();
    s_drops_cleared = true;
    vty_out(vty, "drop counts cleared\r\n");
    return CMD_SUCCESS;
}

int cmd_pcap(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 1)
        return fail(vty, "sim pcap needs a file name");
    if (!npd_sim::capture_start(argv[0]))
        return fail(vty, std::string("cannot write ") + argv[0]);
    vty_out(vty, "every frame in and out goes to %s (pcapng, one interface per port)\r\n", argv[0]);
    return CMD_SUCCESS;
}

int cmd_pcap_off(cmd_element *, struct vty *vty, int, const char *[]) {
    if (!npd_sim::capturing())
        return fail(vty, "no capture is running");
    npd_sim::capture_stop();
    vty_out(vty, "capture closed\r\n");
    return CMD_SUCCESS;
}

#define SIM_DOC "Commands of the simulated card\n"
const SimCommand kTraffic[] = {
    {"sim inject pon <1-16> gem <0-4095> HEX",
     SIM_DOC "A frame into the card\nFrom an ONU, at a PON port\nPON port\nOn a GEM tunnel\nGEM tunnel\n"
             "The frame's bytes in hex (: or - between bytes allowed)\n",
     "a frame from an ONU into a PON port's GEM tunnel", cmd_inject_pon},
    {"sim inject uplink <33-34> HEX",
     SIM_DOC "A frame into the card\nFrom the network, at an uplink\nUplink (33 is physical 52, 34 is 48)\n"
             "The frame's bytes in hex (: or - between bytes allowed)\n",
     "a frame from the network into an uplink", cmd_inject_uplink},
    {"sim explain pon <1-16> gem <0-4095> HEX",
     SIM_DOC "The way a frame would take, step by step, without sending it\nFrom an ONU, at a PON port\nPON port\n"
             "On a GEM tunnel\nGEM tunnel\nThe frame's bytes in hex (: or - between bytes allowed)\n",
     "the way a frame from an ONU would take, step by step", cmd_explain_pon},
    {"sim explain uplink <33-34> HEX",
     SIM_DOC "The way a frame would take, step by step, without sending it\nFrom the network, at an uplink\n"
             "Uplink (33 is physical 52, 34 is 48)\nThe frame's bytes in hex (: or - between bytes allowed)\n",
     "the way a frame from the network would take, step by step", cmd_explain_uplink},
    {"sim egress", SIM_DOC "What left the card since the last time (and is then forgotten), one line each\n",
     "print and clear the frames that left, and the drops, decoded", cmd_egress},
    {"sim egress hex",
     SIM_DOC "What left the card since the last time (and is then forgotten), one line each\n"
             "The frames' bytes in hex\n",
     "the same with the frames' bytes in hex", cmd_egress_hex},
    {"sim drops", SIM_DOC "Frames dropped, by reason\n", "frames dropped by reason, since start-up or the last clear",
     cmd_drops},
    {"sim drops clear", SIM_DOC "Frames dropped, by reason\nStart counting again\n", "clear the drop counts",
     cmd_drops_clear},
    {"sim pcap FILE", SIM_DOC "Record every frame in and out (pcapng)\nFile to write\n",
     "record every frame in and out from now on into a pcapng file", cmd_pcap},
    {"sim pcap off", SIM_DOC "Record every frame in and out (pcapng)\nClose the capture\n", "close the capture",
     cmd_pcap_off},
    {"sim traffic", SIM_DOC "The traffic generator: frames for every service, both ways\n",
     "the traffic generator's counts: sent, received where the services say, lost", cmd_traffic},
    {"sim traffic start",
     SIM_DOC "The traffic generator: frames for every service, both ways\nStart it, 100 frames a second\n",
     "send frames for every unicast service of the ONUs, both ways, 100 a second each", cmd_traffic_start},
    {"sim traffic start pps <1-100000>",
     SIM_DOC "The traffic generator: frames for every service, both ways\nStart it\nFrames a second\n"
             "Frames a second, for each service and way\n",
     "the same at a rate of its own", cmd_traffic_start},
    {"sim traffic stop", SIM_DOC "The traffic generator: frames for every service, both ways\nStop it\n",
     "stop the traffic generator and print its counts", cmd_traffic_stop},
};
#undef SIM_DOC

const bool s_traffic = (sim_add_commands(kTraffic), true);
// The processor names ports by the card's numbers in its captures and explanations.
const bool s_numbers = (npd_sim::set_port_numbers(card_number), true);

} // namespace

bool sim_parse_hex(const std::string &text, std::vector<uint8_t> &out) {
    std::vector<uint8_t> bytes;
    size_t i = 0;
    while (i < text.size()) {
        if (!bytes.empty() && (text[i] == ':' || text[i] == '-'))
            ++i; // one separator between two bytes
        if (i + 1 >= text.size())
            return false; // an odd digit, or a separator at the end
        const int32_t hi = char_to_val(text[i]), lo = char_to_val(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
        i += 2;
    }
    if (bytes.empty())
        return false;
    out.swap(bytes);
    return true;
}

std::string sim_hex(const std::vector<uint8_t> &bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        s += kDigits[b >> 4];
        s += kDigits[b & 15];
    }
    return s;
}

std::string sim_egress_line(const npd_sim::Egress &e) {
    const std::string frame = npd_sim::frame_summary(e.frame.data(), e.frame.size());
    switch (e.kind) {
    case npd_sim::Egress::Uplink:
        return "uplink " + both_of(e.port) + ": " + frame;
    case npd_sim::Egress::Pon:
        return "pon " + both_of(e.port) + " gem " + std::to_string(e.tunnel) +
               (e.flowid != npd_sim::kNoFlow ? " flow " + std::to_string(e.flowid) : std::string()) + ": " + frame;
    case npd_sim::Egress::Cpu:
        return "cpu " + std::to_string(e.tunnel) + " (packet type " + std::to_string(e.ptype) + ", from " +
               place_of(e) + "): " + frame;
    case npd_sim::Egress::Drop:
        break;
    }
    return "drop " + e.reason + " at " + place_of(e) + ": " + frame;
}

std::string sim_egress_hex_line(const npd_sim::Egress &e) {
    switch (e.kind) {
    case npd_sim::Egress::Uplink:
        return "uplink " + logical_of(e.port) + " " + sim_hex(e.frame);
    case npd_sim::Egress::Pon:
        return "pon " + logical_of(e.port) + " gem " + std::to_string(e.tunnel) + " " + sim_hex(e.frame);
    case npd_sim::Egress::Cpu:
        return "cpu " + std::to_string(e.tunnel) + " " + sim_hex(e.frame);
    case npd_sim::Egress::Drop:
        break;
    }
    return "drop " + e.reason + " " + sim_hex(e.frame);
}

void sim_traffic_stop_all() {
    Generator &g = gen();
    {
        std::lock_guard<std::mutex> lock(g.mu);
        if (!g.running)
            return;
        g.stop = true;
    }
    g.wake.notify_all();
    g.thread.join();
    std::lock_guard<std::mutex> lock(g.mu);
    g.running = false;
}

void sim_set_egress_sink(SimEgressSink sink) {
    (void)s_traffic;
    (void)s_numbers;
    std::lock_guard<std::mutex> lock(pump().mu);
    pump().sink = sink;
}

void sim_egress_pump() {
    Pump &p = pump();
    std::lock_guard<std::mutex> lock(p.mu);
    for (npd_sim::Egress &e : npd_sim::take_egress()) {
        if (traffic_take(e))
            continue;
        if (p.sink != nullptr)
            p.sink(e);
        p.log.push_back(std::move(e));
        if (p.log.size() > kLogKeep) {
            p.log.pop_front();
            ++p.lost;
        }
    }
}

std::vector<npd_sim::Egress> sim_take_egress_log(size_t *lost) {
    Pump &p = pump();
    std::lock_guard<std::mutex> lock(p.mu);
    std::vector<npd_sim::Egress> out(std::make_move_iterator(p.log.begin()), std::make_move_iterator(p.log.end()));
    p.log.clear();
    if (lost != nullptr)
        *lost = p.lost;
    p.lost = 0;
    return out;
}
