// Frames in the simulator's shell: "sim inject pon|uplink ... HEX" puts a
// frame into the simulated processor's data path, "sim explain" shows the
// way it would take, step by step, without sending it, "sim egress" prints
// and clears what left (decoded, or as hex), "sim drops" counts the drops
// by reason, "sim pcap FILE" records every frame in and out.  The pump that
// takes what left the processor lives here too: it feeds the TAP devices
// (sim_tap.cpp) and keeps the records "sim egress" prints.
#include "sim_traffic.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "qmdrv_switch_port.h"
#include "sim_commands.h"
#include "vro_cli.h"

namespace {

// ------------------------------------------------------------ the pump

struct Pump {
    std::mutex mu;
    SimEgressSink sink = nullptr;
    std::deque<npd_sim::Egress> log;
    size_t lost = 0;
};

Pump &pump() {
    static Pump *p = new Pump;  // lives as long as the process: TAP threads may pump at exit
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
    {"sim egress hex", SIM_DOC "What left the card since the last time (and is then forgotten), one line each\n"
                                "The frames' bytes in hex\n",
     "the same with the frames' bytes in hex", cmd_egress_hex},
    {"sim drops", SIM_DOC "Frames dropped, by reason\n", "frames dropped by reason, since start-up or the last clear",
     cmd_drops},
    {"sim drops clear", SIM_DOC "Frames dropped, by reason\nStart counting again\n", "clear the drop counts",
     cmd_drops_clear},
    {"sim pcap FILE", SIM_DOC "Record every frame in and out (pcapng)\nFile to write\n",
     "record every frame in and out from now on into a pcapng file", cmd_pcap},
    {"sim pcap off", SIM_DOC "Record every frame in and out (pcapng)\nClose the capture\n",
     "close the capture", cmd_pcap_off},
};
#undef SIM_DOC

const bool s_traffic = (sim_add_commands(kTraffic), true);
// The processor names ports by the card's numbers in its captures and explanations.
const bool s_numbers = (npd_sim::set_port_numbers(card_number), true);

}  // namespace

bool sim_parse_hex(const std::string &text, std::vector<uint8_t> &out) {
    std::vector<uint8_t> bytes;
    size_t i = 0;
    while (i < text.size()) {
        if (!bytes.empty() && (text[i] == ':' || text[i] == '-'))
            ++i;  // one separator between two bytes
        if (i + 1 >= text.size())
            return false;  // an odd digit, or a separator at the end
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
