// Golden traces: for canonical scenarios the simulated processor's decoded
// call trace is compared line by line with the one kept in tests/golden/,
// and the first differing line is shown.  A changed trace is taken only by
// the update command (tools/update-golden.sh, which sets
// QMDRV_UPDATE_GOLDEN=1) and a reviewed diff, never by the test itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "fault_scenarios.h"
#include "npd_sim.h"
#include "test_cpu_support.h"
#include "vro_acl.h"
#include "vro_cpu.h"

// Under the thread sanitizer a process whose tasks still run sleeps a second
// before it ends; each scenario's process would pay it.
extern "C" const char *__tsan_default_options() { return "atexit_sleep_ms=0"; }

namespace {

using namespace scenario;

// One scenario: what is set up first (not traced), then what is traced.
struct Golden {
    // Also becomes the test's name suffix through the instantiation below, so it must be unique
    // and hold only letters, digits and underscores.
    const char *name; // tests/golden/<name>.trace
    // May be null when a started card is all the scenario needs; the test checks it before calling
    // it.
    std::function<void()> setup;
    // Must be set: it is called without a check, and calling an empty std::function throws.
    std::function<void()> traced;
};

// GoogleTest finds this by argument-dependent lookup and prints the scenario's name for a
// parameter instead of the raw bytes of the struct.
void PrintTo(const Golden &g, std::ostream *os) { *os << g.name; }

// The trace without its sequence numbers, and with the addresses of the
// caller's buffers (which differ from run to run) as <ptr>.
std::vector<std::string> normalised_trace() {
    // Static, so both patterns are compiled once. This one is anchored to the line start: "#12 "
    // goes, a "#" further along stays.
    static const std::regex seq("^#[0-9]+ ");
    // Only parameters with these exact names are masked, and only hexadecimal values. The \b keeps
    // longer names intact: "hit_count=0x10" stays as it is, since the underscore is a word
    // character. A pointer traced under a name not in this list would make the trace differ
    // between runs, so new pointer parameters need their name added here.
    static const std::regex ptr("\\b(notify|buffer|info|frame|rule|policy|present|count|members|enable|alarm|stat|"
                                "celsius|hook|link|result|opt|sqid|weight|shaper|map|rate|mode|seconds|header|"
                                "entries|out)=0x[0-9a-f]+");
    std::vector<std::string> out;
    for (const std::string &line : npd_sim::trace_lines())
        out.push_back(std::regex_replace(std::regex_replace(line, seq, ""), ptr, "$1=<ptr>"));
    return out;
}

std::string golden_path(const char *name) { return std::string(QMDRV_GOLDEN_DIR) + "/" + name + ".trace"; }

// The found flag tells a file that could not be opened from one that is merely empty; both give an
// empty vector.
std::vector<std::string> read_lines(const std::string &path, bool *found) {
    std::ifstream in(path);
    *found = static_cast<bool>(in);
    std::vector<std::string> lines;
    // getline drops the newline, and a final newline yields no extra empty line, so this reads
    // back exactly what the update branch writes.
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

const char kUpdate[] = "if the change is intended: tools/update-golden.sh, then review git diff tests/golden";

// The request only points at the caller's bytes, so the frame must outlive it; the non-const
// reference keeps a temporary from being passed.
tx_info request(uint32_t mode, uint32_t kind, std::vector<uint8_t> &frame, uint16_t port = 0) {
    tx_info r{};
    r.mode = mode;
    r.dest_kind = kind;
    r.port_no = port;
    r.pkt = frame.data();
    r.length = static_cast<uint32_t>(frame.size());
    return r;
}

// The peer address and 4091 are the same values peer_on_a_flow puts in the FDB, which is what
// makes the two flooded/known scenarios differ by setup alone.
void send(uint32_t mode, uint32_t kind, uint16_t port = 0) {
    std::vector<uint8_t> f = cpu_test::make_frame(cpu_test::kPeerMac, cpu_test::kCardMac, 4091, 80);
    tx_info r = request(mode, kind, f, port);
    EXPECT_EQ(qmdrv_switch_send_packet(0, &r), 0);
}

// The peer is known on the C-tagged tunnel's flow.
void peer_on_a_flow() {
    ASSERT_EQ(add_tunnels(four_tunnels()), 0);
    // Ports index from 1 and ONU ids from 2 here: id 2 is row 0. The expression does not hold for
    // id 1, which has the last row.
    const switch_onu_transparent_table &t = g_switch_onu_vlan_transparent[kPon - 1][kOnuId - 2];
    // An entry not in use has no flow to point the FDB entry at, so the setup stops here.
    ASSERT_TRUE(t.entry[1].used);
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4091, cpu_test::kPeerMac, 3, t.entry[1].flowid, 101), 0);
}

// Used by four scenarios, as setup or as the traced step; changing a value or the order here can
// alter several kept traces at once.
std::vector<switch_vlan_xlate_profile> port_services() {
    return {translate(100, 1000), stack(kNone, 2000), range(10, 250, 3000), tag_untagged(500)};
}

// An ASSERT inside these lambdas returns from the lambda only; the test body looks for such
// failures after each of the two steps.
const Golden kGolden[] = {
    {"startup", nullptr, [] { ASSERT_EQ(qmdrv_switch_init(0, 1), 0); }},
    {"transparent_add", nullptr, [] { ASSERT_EQ(add_tunnels(four_tunnels()), 0); }},
    {"transparent_delete", [] { ASSERT_EQ(add_tunnels(four_tunnels()), 0); }, [] { ASSERT_EQ(del_tunnels(), 0); }},
    {"transparent_add_under_port_services", [] { ASSERT_EQ(add_port_services(port_services()), 0); },
     [] { ASSERT_EQ(add_tunnels(four_tunnels()), 0); }},
    {"port_services_add", [] { ASSERT_EQ(add_tunnels(four_tunnels()), 0); },
     [] { ASSERT_EQ(add_port_services(port_services()), 0); }},
    {"port_services_delete",
     [] {
         ASSERT_EQ(add_tunnels(four_tunnels()), 0);
         ASSERT_EQ(add_port_services(port_services()), 0);
     },
     [] { ASSERT_EQ(del_port_services(), 0); }},
    {"onu_services_add", [] { ASSERT_EQ(add_tunnels(four_tunnels()), 0); },
     [] { ASSERT_EQ(add_onu_services(onu_services()), 0); }},
    {"onu_services_delete",
     [] {
         ASSERT_EQ(add_tunnels(four_tunnels()), 0);
         ASSERT_EQ(add_port_services(port_services()), 0);
         ASSERT_EQ(add_onu_services(onu_services()), 0);
     },
     [] { ASSERT_EQ(del_onu_services(), 0); }},
    {"private_add", [] { ASSERT_EQ(add_tunnels(four_tunnels()), 0); }, [] { ASSERT_EQ(add_private(), 0); }},
    {"private_delete",
     [] {
         ASSERT_EQ(add_tunnels(four_tunnels()), 0);
         ASSERT_EQ(add_private(), 0);
     },
     [] { ASSERT_EQ(del_private(), 0); }},
    {"multicast_join", nullptr,
     [] {
         // The second join repeats the 4 and the third repeats the 1001, so the trace shows a
         // fresh pair, then each half shared with an earlier one.
         ASSERT_EQ(join(4, 1001), 0);
         ASSERT_EQ(join(4, 1002), 0);
         ASSERT_EQ(join(5, 1001), 0);
     }},
    {"multicast_leave",
     [] {
         ASSERT_EQ(join(4, 1001), 0);
         ASSERT_EQ(join(4, 1002), 0);
         ASSERT_EQ(join(5, 1001), 0);
     },
     [] {
         // After this leave both 4 and 1001 are still held by another join. The next one removes
         // the last use of 5 and of 1001, and the final one leaves nothing joined, so the order
         // decides what each step traces.
         ASSERT_EQ(leave(4, 1001), 0);
         ASSERT_EQ(leave(5, 1001), 0);
         ASSERT_EQ(leave(4, 1002), 0);
     }},
    {"user_acl_set", nullptr, [] { ASSERT_EQ(set_acl(dhcp_acl()), 0); }},
    {"user_acl_delete", [] { ASSERT_EQ(set_acl(dhcp_acl()), 0); }, [] { ASSERT_EQ(delete_acl(dhcp_acl()), 0); }},
    {"send_unknown_destination_flooded", nullptr, [] { send(3, 0); }},
    {"send_known_destination_on_a_flow", peer_on_a_flow, [] { send(3, 0); }},
    {"send_to_a_pon_port", nullptr, [] { send(1, 1, kPon); }},
    {"send_to_pon_ports_1_to_4", nullptr, [] { send(1, 2); }},
    {"send_to_the_uplink", nullptr, [] { send(1, 3); }},
    {"send_to_pon_ports_1_to_4_and_the_uplink", nullptr, [] { send(1, 4); }},
    {"send_to_the_uplink_kind_5", nullptr, [] { send(1, 5); }},
};

class GoldenTrace : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenTrace, MatchesTheKeptTrace) {
    const Golden &g = GetParam();
    // This scenario traces the initialisation itself, so the card must not be started beforehand;
    // the simulators and the clock are prepared by hand instead.
    if (std::string(g.name) == "startup") {
        npd_sim::reset();
        card_sim_reset();
        (void)cpu_test::ManualClock::get();
        cpu_test::ManualClock::install();
    } else {
        ASSERT_EQ(start_card(), 0);
    }
    if (g.setup)
        g.setup();
    // A failed setup would otherwise go on to trace a half-built state.
    ASSERT_FALSE(HasFatalFailure());
    // Tracing begins after the setup, and the clear drops older lines, so only the calls of the
    // traced step are compared.
    npd_sim::trace_to_ring(1u << 20);
    npd_sim::trace_clear();
    g.traced();
    const std::vector<std::string> got = normalised_trace();
    npd_sim::trace_off();
    // Checked before the update branch, so a scenario that failed cannot replace its kept trace.
    ASSERT_FALSE(HasFatalFailure());
    // Without this an empty trace would match an empty file, or be written as one.
    ASSERT_FALSE(got.empty());

    const std::string path = golden_path(g.name);
    const char *update = std::getenv("QMDRV_UPDATE_GOLDEN");
    // Only the exact value 1 updates; an empty or other value still compares.
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream outf(path, std::ios::trunc);
        for (const std::string &l : got)
            outf << l << "\n";
        ASSERT_TRUE(static_cast<bool>(outf)) << "cannot write " << path;
        std::printf("[ golden ] %s written (%zu lines)\n", path.c_str(), got.size());
        return;
    }
    bool found = false;
    const std::vector<std::string> want = read_lines(path, &found);
    ASSERT_TRUE(found) << path << " is missing; " << kUpdate;
    for (size_t i = 0; i < want.size() || i < got.size(); ++i) {
        const std::string kept = i < want.size() ? want[i] : "<end of trace>";
        const std::string traced = i < got.size() ? got[i] : "<end of trace>";
        // ASSERT stops at the first difference, since one added call would shift every line after
        // it and bury the cause.
        ASSERT_EQ(kept, traced) << path << " line " << i + 1 << " differs first (" << want.size() << " lines kept, "
                                << got.size() << " traced); " << kUpdate;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, GoldenTrace, ::testing::ValuesIn(kGolden),
                         [](const ::testing::TestParamInfo<Golden> &p) { return std::string(p.param.name); });

} // namespace
