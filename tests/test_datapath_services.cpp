// Subscriber traffic through the simulated card: the card started by the
// library's start-up stage, services provisioned through the exported API,
// frames injected at the ONUs' tunnels and at the uplink, and what left
// compared byte for byte, with the learnt addresses and the counters.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "card_sim.h"
#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_types.h"
#include "test_datapath_support.h"
#include "test_service_support.h"
#include "vro_mc.h"
#include "vro_port.h"

namespace {

using namespace dp_test;
using npd_sim::Egress;
using svc_test::range;
using svc_test::stack;
using svc_test::translate;
using svc_test::untagged_tls;

// The management-VLAN tests are the exception: they provision their tunnel on volt 0.
constexpr uint32_t kVolt = 1;
constexpr uint16_t kPon = 4; // physical port 3
// The exported API is called with kPon while the simulator's injections, egress and MAC entries
// use this number, one lower. The multicast test follows the same step: API port 6 appears as 5 on
// the wire side.
constexpr uint32_t kPhy = 3;
// Stands for an absent tag in tunnel(), and for "whatever C-VLAN arrives" when passed to stack().
constexpr uint16_t kNone = 65535;

// The ONU number becomes the last byte, so numbers 256 apart would share an address. The number
// need not belong to an open ONU: the learning-limit test uses 16 as a second host behind ONU 6.
Mac onu_mac(uint16_t onu) { return Mac{0x00, 0x10, 0x94, 0x00, 0x00, static_cast<uint8_t>(onu)}; }

// One GEM tunnel of an ONU: its tags as the ONU sends them (none, C, or C and S).
switch_transparent_elem tunnel(uint16_t gem, uint16_t cvid = kNone, uint16_t svid = kNone) {
    // The C-VLAN comes first here, whereas the Tags lists run from the outer tag inwards. So
    // tunnel(11, 300, 400) carries frames written as {{400}, {300}}.
    return svc_test::elem(gem, cvid, svid, 1, 0);
}

// The tunnels of one ONU are opened together: open() passes the whole vector in a single call.
struct OnuTunnels {
    uint16_t onu;
    std::vector<switch_transparent_elem> elems;
};

// Services as the host describes them, each filled by a builder of svc_test.
using Build = std::function<void(switch_vlan_xlate_profile &)>;

// Provisioning through the exported API, on PON port kPon of volt kVolt.
void open(const OnuTunnels &t) {
    // The call gets a copy, so whatever it does to its array cannot reach the constant scenario
    // table.
    std::vector<switch_transparent_elem> e = t.elems;
    // A failed ASSERT in a void helper leaves only the helper. The test that called it carries on,
    // so later mismatches may be consequences of this first failure.
    ASSERT_EQ(qmdrv_switch_add_transparent_service(kVolt, kPon, t.onu, e.data(), static_cast<uint32_t>(e.size()), 0, 0),
              0);
}
void port_services(const std::vector<Build> &builds) {
    // Each profile starts value-initialised, so a builder only has to set the fields its service
    // needs.
    std::vector<switch_vlan_xlate_profile> s(builds.size());
    for (size_t i = 0; i < builds.size(); ++i)
        builds[i](s[i]);
    // No ONU is named: the service applies to the whole PON port, which is why the scenario with
    // ONUs 6 and 7 expects both to be stacked by one call.
    ASSERT_EQ(qmdrv_switch_add_port_vlan_service(kVolt, kPon, s.data(), static_cast<uint32_t>(s.size())), 0);
}
// Only the port identifies what to remove, so services added by several port_services() calls
// cannot be told apart here.
void remove_port_services() { ASSERT_EQ(qmdrv_switch_delete_oltqinq_service_by_port(kVolt, kPon), 0); }
void onu_services(uint16_t onu, const std::vector<Build> &builds) {
    // The ONU number is given to the request once and covers all the services built into it.
    svc_test::Request r(onu, builds.size());
    for (size_t i = 0; i < builds.size(); ++i)
        builds[i](r[i]);
    ASSERT_EQ(qmdrv_switch_add_onu_vlan_service(kVolt, kPon, r.get()), 0);
}
// The tunnels themselves stay open. A tagged tunnel is expected to pass its own VLAN again
// afterwards, while an untagged one is left with no VS VLAN for its frames.
void remove_onu_services(uint16_t onu) { ASSERT_EQ(qmdrv_switch_delete_onuqinq_service_by_onu(kVolt, kPon, onu), 0); }
// Works on the ONU number without naming a GEM; frames sent afterwards on its tunnel are expected
// to drop with "no-gem-mapping".
void close(uint16_t onu) { ASSERT_EQ(qmdrv_switch_del_transparent_service(kVolt, kPon, onu, 0), 0); }

// Returns a snapshot by value, so callers can subtract two of them. It checks with EXPECT because
// a fatal ASSERT cannot be used in a function that returns a value.
switch_onu_statis_t onu_stats(uint16_t onu) {
    switch_onu_statis_t s{};
    EXPECT_EQ(qmdrv_switch_get_onu_statis(kPon, onu, &s), 0);
    return s;
}

// The card: start-up stage 1, the uplinks enabled with link, nothing left over.
class Card : public ::testing::Test {
protected:
    // The simulator's state is shared by the tests in the process, so both resets must precede the
    // library's start-up; resetting later would wipe what start-up had programmed.
    void SetUp() override {
        npd_sim::reset();
        card_sim_reset();
        {
            // The inner block limits the console capture to the start-up call, so output from the
            // rest of the test is not swallowed.
            ConsoleCapture quiet;
            ASSERT_EQ(qmdrv_switch_init(0, 1), 0);
        }
        // The API knows the uplink as port 33, while the simulator reports frames on 52 or 48.
        // Passing 0 in place of the final 1 later makes upstream frames drop as "uplink-down".
        ASSERT_EQ(qmdrv_switch_set_port_enable(0, 33, 1), 0);
        npd_sim::set_link(52, 1);
        npd_sim::set_link(48, 1);
        // Discards anything emitted during start-up, so the first comparison in a test sees only
        // the frames that test injected.
        npd_sim::take_egress();
    }
};

// ------------------------------------------------------------ services

// A frame up from an ONU's tunnel and the answer back: `user` are the tags
// the ONU puts on, `net` the tags on the uplink.  With `drop_reason` the
// frame up must be dropped for that reason instead.
struct Trip {
    uint16_t onu;
    uint16_t gem;
    Tags user;
    // Must hold at least one tag when the frame is expected to pass, because run_trip() takes the
    // VS VLAN from the first one. It is left empty for drops, which return before that lookup.
    Tags net;
    const char *drop_reason = nullptr;
};

// The fields stand in the order the test uses them: open tunnels, provision, send `with`, remove,
// send `after`.
struct Scenario {
    const char *name;
    std::vector<OnuTunnels> tunnels;
    // Null when the tunnels alone are under test.
    std::function<void()> provision; // on top of the tunnels
    std::vector<Trip> with;
    // Called without a null check, so each scenario has to supply it.
    std::function<void()> remove;
    std::vector<Trip> after;
    const char *pending = nullptr; // why the frames cannot yet take the road they should
};

// Gives, for example, "onu 6 gem 11 user 400 300", outer tag first; an untagged trip ends at
// "user". Tag types and priorities are not shown.
std::string trip_name(const Trip &t) {
    std::string s = "onu " + std::to_string(t.onu) + " gem " + std::to_string(t.gem) + " user";
    for (const Tag &g : t.user)
        s += " " + std::to_string(g.vid);
    return s;
}

// Runs one trip; returns the address learnt (VS VLAN index), or 0 when none.
uint16_t run_trip(const Trip &t, uint8_t seed) {
    // Adds the trip to each failure message below, since one scenario runs several trips through
    // the same checks.
    SCOPED_TRACE(trip_name(t));
    const Mac me = onu_mac(t.onu);
    const Bytes up = data_frame(kServerMac, me, t.user, seed);
    // Counters accumulate over the trips of a scenario, so only the difference from this snapshot
    // can be checked.
    const switch_onu_statis_t before = onu_stats(t.onu);
    npd_sim::inject_upstream(kPhy, t.gem, up.data(), up.size());
    // The drop must be the sole event. Returning 0 tells the caller that there is no learnt
    // address to look for after removal.
    if (t.drop_reason) {
        expect_egress({dropped(t.drop_reason, kPhy, up, t.gem)});
        return 0;
    }
    const std::vector<Egress> out = npd_sim::take_egress();
    EXPECT_EQ(out.size(), 1u) << ::testing::PrintToString(out);
    // EXPECT does not stop the function, so without this return out[0] could be read from an empty
    // vector.
    if (out.size() != 1)
        return 0;
    EXPECT_EQ(out[0].kind, Egress::Uplink) << ::testing::PrintToString(out[0]);
    EXPECT_EQ(out[0].port, 52u);
    // The expected frame is rebuilt with the same seed and only the tags replaced, so a change to
    // the payload or addresses fails as well. Hex text makes a mismatch readable.
    EXPECT_EQ(hex(out[0].frame), hex(data_frame(kServerMac, me, t.net, seed)));

    // Learnt in the VS VLAN of the uplink's outer tag, on the flow it came by.
    const uint16_t vs = vs_index(kVolt, t.net.at(0).vid);
    // With C-VLAN 200 stacked under 300, the lookup is in the VS VLAN for 300, not 200. Looking
    // under the subscriber's tag would miss the entry.
    const npd_sim::MacEntry *learnt = npd_sim::mac_entry(vs, me.data());
    EXPECT_NE(learnt, nullptr);
    // A missing entry has already been reported above; this only prevents dereferencing the null
    // pointer.
    if (learnt) {
        EXPECT_EQ(learnt->flowid, out[0].flowid);
        EXPECT_EQ(learnt->port, kPhy);
    }

    // The answer has to follow the upstream frame: it relies on the address just learnt to reach
    // one tunnel instead of flooding the VS VLAN. Its seed is one higher, which distinguishes it
    // from the frame sent up.
    const Bytes down = data_frame(me, kServerMac, t.net, static_cast<uint8_t>(seed + 1));
    npd_sim::inject_downstream(52, down.data(), down.size());
    // The network tags must have been turned back into the user's own, so this checks the reverse
    // translation as well as the choice of tunnel.
    expect_egress({pon(kPhy, t.gem, data_frame(me, kServerMac, t.user, static_cast<uint8_t>(seed + 1)))}, "answer");

    // The ONU's counters show the two frames.
    const switch_onu_statis_t after = onu_stats(t.onu);
    // RX is counted from the card's side: frames received from the ONU. The answer sent towards it
    // counts as TX.
    EXPECT_EQ(after.counter[SWITCH_STATIS_RX_FRAMES] - before.counter[SWITCH_STATIS_RX_FRAMES], 1u);
    EXPECT_EQ(after.counter[SWITCH_STATIS_RX_OCTETS] - before.counter[SWITCH_STATIS_RX_OCTETS], up.size());
    EXPECT_EQ(after.counter[SWITCH_STATIS_TX_FRAMES] - before.counter[SWITCH_STATIS_TX_FRAMES], 1u);
    // Octets are counted as the frame appears on the PON side. For C-VLAN 200 stacked under 300,
    // that is one 4-byte tag less than on the uplink. The seed can be omitted because only the
    // length matters.
    EXPECT_EQ(after.counter[SWITCH_STATIS_TX_OCTETS] - before.counter[SWITCH_STATIS_TX_OCTETS],
              data_frame(me, kServerMac, t.user).size());
    return vs;
}

// In the row for stacking on one C-VLAN, 200 goes up as {300, 200} with type 0x88A8 on the outer
// tag, 201 matches nothing and drops, and after removal 200 drops too. Range rows test both ends
// and the value just outside: 10 and 20 pass, 21 does not. Tunnels opened without a tag depend
// entirely on a service, whereas tagged ones fall back to pass-through.
const Scenario kScenarios[] = {
    {"pass-through of a C-tagged tunnel",
     {{6, {tunnel(10, 100)}}},
     nullptr,
     {{6, 10, {{100}}, {{100}}}},
     [] { close(6); },
     {{6, 10, {{100}}, {}, "no-gem-mapping"}}},
    {"pass-through of a double-tagged tunnel",
     {{6, {tunnel(11, 300, 400)}}},
     nullptr,
     {{6, 11, {{400}, {300}}, {{400}, {300}}}},
     [] { close(6); },
     {{6, 11, {{400}, {300}}, {}, "no-gem-mapping"}}},
    {"C-VLAN translation of a tagged tunnel",
     {{6, {tunnel(10, 100)}}},
     [] { port_services({[](auto &p) { translate(p, {}, 100, 101); }}); },
     {{6, 10, {{100}}, {{101}}}},
     [] { remove_port_services(); },
     {{6, 10, {{100}}, {{100}}}}},
    {"TLS flow: C-VLAN translation on an untagged tunnel",
     {{6, {tunnel(20)}}},
     [] { port_services({[](auto &p) { translate(p, {}, 100, 101); }}); },
     {{6, 20, {{100}}, {{101}}}, {6, 20, {}, {}, "no-vsvlan"}},
     [] { remove_port_services(); },
     {{6, 20, {{100}}, {}, "no-vsvlan"}}},
    {"S-VLAN stacking on one C-VLAN",
     {{6, {tunnel(20)}}},
     [] { port_services({[](auto &p) { stack(p, {}, 200, 300, 0x88A8); }}); },
     {{6, 20, {{200}}, {{300, 0x88A8}, {200}}}, {6, 20, {{201}}, {}, "no-vsvlan"}},
     [] { remove_port_services(); },
     {{6, 20, {{200}}, {}, "no-vsvlan"}}},
    {"S-VLAN stacking on any C-VLAN",
     {{6, {tunnel(20)}}},
     [] { port_services({[](auto &p) { stack(p, {}, kNone, 500); }}); },
     {{6, 20, {{77}}, {{500}, {77}}}, {6, 20, {{78, 0x8100, 5}}, {{500, 0x8100, 5}, {78, 0x8100, 5}}}},
     [] { remove_port_services(); },
     {{6, 20, {{77}}, {}, "no-vsvlan"}}},
    {"VLAN range under an S-VLAN",
     {{6, {tunnel(20)}}},
     [] { port_services({[](auto &p) { range(p, {}, 10, 20, 301); }}); },
     {{6, 20, {{10}}, {{301}, {10}}}, {6, 20, {{20}}, {{301}, {20}}}, {6, 20, {{21}}, {}, "no-vsvlan"}},
     [] { remove_port_services(); },
     {{6, 20, {{15}}, {}, "no-vsvlan"}}},
    {"port VLAN service over every ONU of the port",
     {{6, {tunnel(20)}}, {7, {tunnel(21)}}},
     [] { port_services({[](auto &p) { stack(p, {}, 200, 300); }}); },
     {{6, 20, {{200}}, {{300}, {200}}}, {7, 21, {{200}}, {{300}, {200}}}},
     [] { remove_port_services(); },
     {{6, 20, {{200}}, {}, "no-vsvlan"}, {7, 21, {{200}}, {}, "no-vsvlan"}}},
    // ONU VLAN services: removing them gives the tunnels back their pass-through.
    {"ONU service: C-VLAN translation",
     {{6, {tunnel(10, 100)}}},
     [] { onu_services(6, {[](auto &p) { translate(p, {10}, 100, 200); }}); },
     {{6, 10, {{100}}, {{200}}}, {6, 10, {{101}}, {}, "no-flow"}},
     [] { remove_onu_services(6); },
     {{6, 10, {{100}}, {{100}}}}},
    {"ONU service: S-VLAN stacking on one C-VLAN",
     {{6, {tunnel(10, 100)}}},
     [] { onu_services(6, {[](auto &p) { stack(p, {10}, 100, 300, 0x88A8); }}); },
     {{6, 10, {{100, 0x8100, 3}}, {{300, 0x88A8, 3}, {100, 0x8100, 3}}}},
     [] { remove_onu_services(6); },
     {{6, 10, {{100}}, {{100}}}}},
    {"ONU service: S-VLAN stacking on any C-VLAN",
     {{6, {tunnel(10, 100), tunnel(20)}}},
     [] { onu_services(6, {[](auto &p) { stack(p, {20}, kNone, 500); }}); },
     {{6, 10, {{100}}, {{500}, {100}}}, {6, 20, {}, {{500}}}},
     [] { remove_onu_services(6); },
     {{6, 10, {{100}}, {{100}}}, {6, 20, {}, {}, "no-vsvlan"}}},
    {"ONU service: VLAN range under an S-VLAN",
     {{6, {tunnel(20)}}},
     [] { onu_services(6, {[](auto &p) { range(p, {20}, 10, 20, 600); }}); },
     {{6, 20, {{10}}, {{600}, {10}}}, {6, 20, {{20}}, {{600}, {20}}}, {6, 20, {{21}}, {}, "no-vsvlan"}},
     [] { remove_onu_services(6); },
     {{6, 20, {{15}}, {}, "no-vsvlan"}}},
    {"ONU service: untagged TLS",
     {{6, {tunnel(20)}}},
     [] { onu_services(6, {[](auto &p) { untagged_tls(p, {20}, 700); }}); },
     {{6, 20, {}, {{700}}}},
     [] { remove_onu_services(6); },
     {{6, 20, {}, {}, "no-vsvlan"}}},
    {"ONU service: C-VLAN translation and S-VLAN stacking",
     {{6, {tunnel(10, 100)}}},
     [] { onu_services(6, {[](auto &p) { svc_test::translate_and_stack(p, {10}, 100, 200, 300, 0x88A8); }}); },
     {{6, 10, {{100}}, {{300, 0x88A8}, {200}}}},
     [] { remove_onu_services(6); },
     {{6, 10, {{100}}, {{100}}}}},
    {"ONU service overriding a port service",
     {{6, {tunnel(10, 100)}}, {7, {tunnel(12, 100)}}},
     [] {
         // Both services match C-VLAN 100, and ONU 6 must come out as 200, not 150. Once its own
         // service is removed it falls back to the port's 150, the result ONU 7 also gets. The
         // port service stays in place until the next test's reset.
         port_services({[](auto &p) { translate(p, {}, 100, 150); }});
         onu_services(6, {[](auto &p) { translate(p, {10}, 100, 200); }});
     },
     {{6, 10, {{100}}, {{200}}}},
     [] { remove_onu_services(6); },
     {{6, 10, {{100}}, {{150}}}, {7, 12, {{100}}, {{150}}}}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Scenario. Without it, failures would print the parameter as raw bytes.
void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

// Card already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ServiceScenario : public Card, public ::testing::WithParamInterface<Scenario> {};

// Runs one row of the table: traffic with the service in place, removal, a check that the learnt
// addresses are gone, then traffic again.
TEST_P(ServiceScenario, FramesBothWaysThenTheServiceIsRemoved) {
    const Scenario &s = GetParam();
    if (s.pending)
        GTEST_SKIP() << "not carried yet: " << s.pending;
    // Tunnels come first because the services are laid over them, and the ONU services name their
    // GEM ports.
    for (const OnuTunnels &t : s.tunnels)
        open(t);
    if (s.provision)
        s.provision();
    std::vector<std::pair<uint16_t, Mac>> learnt;
    uint8_t seed = 1;
    for (const Trip &t : s.with) {
        // Zero covers both an expected drop and a failed trip, so only addresses actually looked
        // up in a VS VLAN are remembered.
        if (const uint16_t vs = run_trip(t, seed))
            learnt.emplace_back(vs, onu_mac(t.onu));
        // A trip uses its seed and the next one, so a step of 16 keeps trips apart: 1 and 2, then
        // 17 and 18. The cast makes the value wrap at 256.
        seed = static_cast<uint8_t>(seed + 16);
    }
    s.remove();
    // This check must come before the `after` trips, since those that pass teach addresses of
    // their own and could put an entry back.
    for (const auto &[vs, mac] : learnt)
        EXPECT_EQ(npd_sim::mac_entry(vs, mac.data()), nullptr) << "address left in VS VLAN " << vs;
    for (const Trip &t : s.after) {
        run_trip(t, seed);
        seed = static_cast<uint8_t>(seed + 16);
    }
}

INSTANTIATE_TEST_SUITE_P(Services, ServiceScenario, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario> &p) {
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so "ONU service: untagged TLS" becomes
                             // "ONU_service__untagged_TLS". Names must also be unique, so two
                             // scenarios may not differ in punctuation alone.
                             std::string n;
                             for (const char *c = p.param.name; *c; ++c)
                                 n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             // The cast above matters because isalnum() is undefined for negative
                             // char values.
                             return n;
                         });

// ------------------------------------------------------------ forwarding

TEST_F(Card, AFrameForAnotherOnuOfTheVsVlanGoesStraightToItsTunnel) {
    // Both tunnels carry VLAN 100 and therefore share a VS VLAN, which lets a frame pass from one
    // ONU to the other.
    open({6, {tunnel(10, 100)}});
    open({7, {tunnel(12, 100)}});
    const Bytes hello = data_frame(kServerMac, onu_mac(7), {{100}});
    // ONU 7 has to speak first; until its address is learnt, the card has no tunnel to choose for
    // it.
    npd_sim::inject_upstream(kPhy, 12, hello.data(), hello.size());
    expect_egress({uplink(hello)}, "ONU 7 learnt");
    const Bytes to7 = data_frame(onu_mac(7), onu_mac(6), {{100}}, 9);
    npd_sim::inject_upstream(kPhy, 10, to7.data(), to7.size());
    expect_egress({pon(kPhy, 12, to7)});
    // Back to the sender's own flow it cannot go.
    const Bytes to6 = data_frame(onu_mac(6), onu_mac(6), {{100}}, 10);
    // The previous frame taught address 6 on GEM 10. This one arrives there and is addressed to 6,
    // so the way out is the flow it came in by.
    npd_sim::inject_upstream(kPhy, 10, to6.data(), to6.size());
    expect_egress({dropped("same-flow", kPhy, to6, 10)});
}

TEST_F(Card, UnknownAndBroadcastFramesFromTheUplinkFloodTheVsVlan) {
    open({6, {tunnel(10, 100)}});
    open({7, {tunnel(12, 100)}});
    // ONU 8 is on VLAN 200 and serves as the control: a flood of VLAN 100 must not reach GEM 14.
    open({8, {tunnel(14, 200)}});
    // Neither destination has been learnt since the reset, so unicast and broadcast must flood
    // alike.
    for (const Mac &dst : {kOnuMac, kBroadcast}) {
        const Bytes f = data_frame(dst, kServerMac, {{100}});
        npd_sim::inject_downstream(52, f.data(), f.size());
        expect_egress({pon(kPhy, 10, f), pon(kPhy, 12, f)});
    }
}

TEST_F(Card, LearntAddressesAgeOutOnTheModelClock) {
    open({6, {tunnel(10, 100)}});
    // The second tunnel makes flooding visible: a known address yields one copy, an unknown one
    // yields two.
    open({7, {tunnel(12, 100)}});
    const uint16_t vs = vs_index(kVolt, 100);
    const Bytes up = data_frame(kServerMac, onu_mac(6), {{100}});
    const Bytes down = data_frame(onu_mac(6), kServerMac, {{100}});
    npd_sim::inject_upstream(kPhy, 10, up.data(), up.size());
    // Empties the egress list so that the later comparison holds only the second upstream frame.
    npd_sim::take_egress();
    // Start-up set 80 seconds; traffic keeps the address.
    npd_sim::advance_clock(79000);
    // Refreshes the entry at 79 s. At 158 s it is only 79 s old and still present, although more
    // than 80 s have passed since it was first learnt.
    npd_sim::inject_upstream(kPhy, 10, up.data(), up.size());
    npd_sim::advance_clock(79000);
    ASSERT_NE(npd_sim::mac_entry(vs, onu_mac(6).data()), nullptr);
    npd_sim::inject_downstream(52, down.data(), down.size());
    expect_egress({uplink(up), pon(kPhy, 10, down)});
    // This second brings the entry to 80 s since the ONU last sent. The downstream frame just
    // before it was addressed to the ONU and did not extend its life, as only source addresses
    // refresh an entry.
    npd_sim::advance_clock(1000);
    EXPECT_EQ(npd_sim::mac_entry(vs, onu_mac(6).data()), nullptr);
    // Unknown again: the answer floods the VS VLAN.
    npd_sim::inject_downstream(52, down.data(), down.size());
    expect_egress({pon(kPhy, 10, down), pon(kPhy, 12, down)});
}

TEST_F(Card, TheMacTableQueriesShowTheAddressesTrafficTaught) {
    open({6, {tunnel(10, 100)}});
    const Bytes up = data_frame(kServerMac, onu_mac(6), {{100}});
    npd_sim::inject_upstream(kPhy, 10, up.data(), up.size());
    const Bytes down = data_frame(onu_mac(6), kServerMac, {{100}});
    // Sent so that the server's address is learnt from its own traffic, on the uplink side.
    npd_sim::inject_downstream(52, down.data(), down.size());
    npd_sim::take_egress();
    switch_fdb_entry_t entries[8] = {};
    uint32_t count = 0;
    // The 8 passed here has to match the size of the entries array; count receives the number
    // found.
    ASSERT_EQ(qmdrv_switch_get_fdb_by_mac(0, onu_mac(6).data(), 8, &count, entries), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(entries[0].vid, 100);
    // The API reports the port in its own numbering, so this is 4, while the simulator's entry for
    // the same address would show 3.
    EXPECT_EQ(entries[0].port_no, kPon);
    EXPECT_EQ(entries[0].tunnel_id, 10u);
    // The server is learnt on the uplink.
    const npd_sim::MacEntry *server = npd_sim::mac_entry(vs_index(kVolt, 100), kServerMac.data());
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->port, 52u);
    // An address learnt on the uplink belongs to no ONU tunnel, so it has no flow.
    EXPECT_EQ(server->flowid, npd_sim::kNoFlow);
}

TEST_F(Card, TheOnuLearningLimitDropsFramesFromAddressesBeyondIt) {
    open({6, {tunnel(10, 100)}});
    // Set before any traffic, so the first address takes the only place.
    ASSERT_EQ(qmdrv_switch_set_onu_mac_learn_limit(kVolt, kPon, 6, 1), 0);
    const Bytes first = data_frame(kServerMac, onu_mac(6), {{100}});
    const Bytes second = data_frame(kServerMac, onu_mac(16), {{100}});
    npd_sim::inject_upstream(kPhy, 10, first.data(), first.size());
    npd_sim::inject_upstream(kPhy, 10, second.data(), second.size());
    // Repeating the first address shows that the limit blocks new addresses without shutting out
    // the one already learnt.
    npd_sim::inject_upstream(kPhy, 10, first.data(), first.size());
    expect_egress({uplink(first), dropped("mac-limit-flow", kPhy, second, 10), uplink(first)});
    // Read as an absolute value, which works because the fixture resets the card and only one
    // frame was dropped.
    EXPECT_EQ(onu_stats(6).counter[SWITCH_STATIS_RX_DROPPED], 1u);
}

TEST_F(Card, AnOnuBehindTheIpSourceGuardSendsOnlyFromItsBoundAddress) {
    switch_transparent_elem e = tunnel(10, 100);
    e.ip_type = 0;
    // With the guard on and no address bound, only the DHCP discover gets through, since a
    // subscriber needs it to obtain an address at all. IP and ARP drop alike.
    e.ip_spoof_en = 1;
    open({6, {e}});
    const uint32_t bound = 0x0A000005, other = 0x0A000009;
    const Bytes dhcp = eth(kBroadcast, onu_mac(6), {{100}}, 0x0800, dhcp_discover(onu_mac(6)));
    const Bytes good = eth(kServerMac, onu_mac(6), {{100}}, 0x0800, ipv4_udp(bound, 0x0A000001, 4000, 53, {}));
    const Bytes bad = eth(kServerMac, onu_mac(6), {{100}}, 0x0800, ipv4_udp(other, 0x0A000001, 4000, 53, {}));
    const Bytes arp = eth(kBroadcast, onu_mac(6), {{100}}, 0x0806, arp_request(onu_mac(6), other, 0x0A000001));
    for (const Bytes *f : {&dhcp, &good, &bad, &arp})
        npd_sim::inject_upstream(kPhy, 10, f->data(), f->size());
    expect_egress({uplink(dhcp), dropped("ip-source-guard", kPhy, good, 10), dropped("ip-source-guard", kPhy, bad, 10),
                   dropped("ip-source-guard", kPhy, arp, 10)},
                  "nothing bound");
    ip_addr_detail addr{};
    addr.ip_type = 0;
    addr.ipv4_addr = bound;
    // A 32-bit mask binds exactly one address, so the neighbouring one must still drop.
    addr.ipv4_mask_len = 32;
    ASSERT_EQ(qmdrv_switch_fdb_ip_addr_bind_by_veip_index(kVolt, kPon, 6, 1, &addr, 1), 0);
    for (const Bytes *f : {&good, &bad})
        npd_sim::inject_upstream(kPhy, 10, f->data(), f->size());
    expect_egress({uplink(good), dropped("ip-source-guard", kPhy, bad, 10)}, "one address bound");
}

TEST_F(Card, FramesWithNowhereToGoAreDroppedWithTheirReason) {
    open({6, {tunnel(10, 100)}});
    const Bytes other_vlan = data_frame(kServerMac, onu_mac(6), {{200}});
    const Bytes on_vlan = data_frame(kServerMac, onu_mac(6), {{100}});
    const Bytes down_unknown = data_frame(onu_mac(6), kServerMac, {{200}});
    const Bytes down_untagged = data_frame(onu_mac(6), kServerMac, {});
    const Bytes bad_source = data_frame(kServerMac, kBroadcast, {{100}});
    // The frames are chosen to stop at different points: a VLAN the tunnel does not carry, a GEM
    // never opened, a broadcast source address, an uplink VLAN with no service, and an untagged
    // uplink frame.
    npd_sim::inject_upstream(kPhy, 10, other_vlan.data(), other_vlan.size());
    npd_sim::inject_upstream(kPhy, 11, on_vlan.data(), on_vlan.size());
    npd_sim::inject_upstream(kPhy, 10, bad_source.data(), bad_source.size());
    npd_sim::inject_downstream(52, down_unknown.data(), down_unknown.size());
    npd_sim::inject_downstream(52, down_untagged.data(), down_untagged.size());
    // Thirteen bytes are one short of the 14-byte Ethernet header, so the frame cannot be parsed.
    npd_sim::inject_upstream(kPhy, 10, on_vlan.data(), 13);
    expect_egress({dropped("no-flow", kPhy, other_vlan, 10), dropped("no-gem-mapping", kPhy, on_vlan, 11),
                   dropped("bad-source-mac", kPhy, bad_source, 10), dropped("no-vsvlan", 52, down_unknown),
                   dropped("no-vsvlan", 52, down_untagged),
                   dropped("bad-frame", kPhy, Bytes(on_vlan.begin(), on_vlan.begin() + 13), 10)});
    // With the uplink switched off, nothing leaves by it.
    ASSERT_EQ(qmdrv_switch_set_port_enable(0, 33, 0), 0);
    npd_sim::inject_upstream(kPhy, 10, on_vlan.data(), on_vlan.size());
    // The drop is reported on port 52 without a GEM, unlike those above: the frame was accepted
    // from the tunnel and failed only on leaving.
    expect_egress({dropped("uplink-down", 52, on_vlan)});
    // The two downstream frames make up this count. The totals survive expect_egress(), which uses
    // up only the list of events.
    EXPECT_EQ(npd_sim::drop_counts().at("no-vsvlan"), 2u);
}

TEST_F(Card, UpstreamFollowsTheUplinkThatHasLink) {
    open({6, {tunnel(10, 100)}});
    const Bytes up = data_frame(kServerMac, onu_mac(6), {{100}});
    struct Case {
        uint32_t link52, link48, out;
    } cases[] = {{1, 0, 52}, {0, 1, 48}, {1, 0, 52}};
    // The third case repeats the first, so the return to port 52 is tested as well as the move
    // away from it.
    for (const Case &c : cases) {
        npd_sim::set_link(52, c.link52);
        npd_sim::set_link(48, c.link48);
        uint32_t link = c.link52;
        // set_link() changes the simulated port, while this call hands the state of port 52 to the
        // library. Both must agree before the frame is injected.
        ASSERT_EQ(switch_set_load_balance_port_link(52, &link), 0);
        npd_sim::inject_upstream(kPhy, 10, up.data(), up.size());
        expect_egress({uplink(up, c.out)}, "uplink " + std::to_string(c.out));
    }
}

// ------------------------------------------------------------ multicast

TEST_F(Card, MulticastReachesTheJoinedPonPortsUntilTheyLeave) {
    const Mac group = {0x01, 0x00, 0x5e, 0x01, 0x02, 0x03};
    // No tunnel is opened in this test: joining the group is what brings VLAN 100 into being. The
    // copies leave on tunnel 4095, the number given here.
    ASSERT_EQ(qmdrv_switch_add_port_into_multicast_group(kVolt, kPon, 4095, group.data(), 100), 0);
    ASSERT_EQ(qmdrv_switch_add_port_into_multicast_group(kVolt, 6, 4095, group.data(), 100), 0);
    const Bytes stream = data_frame(group, kServerMac, {{100}});
    npd_sim::inject_downstream(52, stream.data(), stream.size());
    expect_egress({pon(kPhy, 4095, stream), pon(5, 4095, stream)}, "two members");
    ASSERT_EQ(qmdrv_switch_delete_port_from_multicast_group(kVolt, kPon, 4095, group.data(), 100), 0);
    npd_sim::inject_downstream(52, stream.data(), stream.size());
    expect_egress({pon(5, 4095, stream)}, "one member");
    // The last member takes the VS VLAN with it, so the reason is "no-vsvlan". Had a tunnel still
    // held VLAN 100, the VS VLAN would have outlived the group.
    ASSERT_EQ(qmdrv_switch_delete_port_from_multicast_group(kVolt, 6, 4095, group.data(), 100), 0);
    npd_sim::inject_downstream(52, stream.data(), stream.size());
    expect_egress({dropped("no-vsvlan", 52, stream)}, "group gone with its VS VLAN");
}

TEST_F(Card, UnknownMulticastIsDroppedUntilItsVsVlanFloodsIt) {
    // The open tunnel keeps the VS VLAN in existence, so the stream is dropped for its unknown
    // group and not for lack of a VLAN.
    open({6, {tunnel(10, 100)}});
    const Mac group = {0x01, 0x00, 0x5e, 0x07, 0x08, 0x09};
    const Bytes stream = data_frame(group, kServerMac, {{100}});
    npd_sim::inject_downstream(52, stream.data(), stream.size());
    expect_egress({dropped("unknown-multicast", 52, stream)});
    // The setting belongs to one VS VLAN, addressed by its index and not by the VLAN ID.
    ASSERT_EQ(switch_vro40735_set_unknown_multicast_flood(vs_index(kVolt, 100), 1), 0);
    npd_sim::inject_downstream(52, stream.data(), stream.size());
    expect_egress({pon(kPhy, 10, stream)});
}

// ------------------------------------------------------------ CPU path

struct Handled {
    uint32_t port;
    // Holds its own copy of the bytes, so it stays valid after the handler has returned.
    Bytes packet;
};

// Guards g_handled: the handler can run on the receive path's thread while the test is polling.
std::mutex g_handled_lock;
std::vector<Handled> g_handled;

int32_t record_handler(uint32_t, uint32_t logical_port, uint8_t *packet, uint32_t length, void *) {
    std::lock_guard<std::mutex> g(g_handled_lock);
    g_handled.push_back(Handled{logical_port, Bytes(packet, packet + length)});
    return 1;
}

// Polls until n packets have arrived or 20 seconds have passed, and returns a copy in either case.
// A timeout therefore shows up as a wrong size in the caller.
std::vector<Handled> wait_handled(size_t n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        {
            std::lock_guard<std::mutex> g(g_handled_lock);
            if (g_handled.size() >= n || std::chrono::steady_clock::now() > end)
                return g_handled;
        }
        // Sleeps after the lock has been released, so the handler can add its packet in the
        // meantime.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

Bytes card_mac() {
    // The lock is held until the six bytes have been copied; callers then work on their own copy.
    auto g = npd_sim::lock_state();
    return Bytes(npd_sim::state().local_mac, npd_sim::state().local_mac + 6);
}

TEST_F(Card, AnArpOnTheManagementVlanIsTrappedAndTheAnswerGoesBackThroughItsFlow) {
    ASSERT_EQ(qmdrv_switch_reg_rx_handle(0, 10, record_handler), 0);
    switch_transparent_elem e = tunnel(30, 4089);
    ASSERT_EQ(qmdrv_switch_add_transparent_service(0, kPon, 6, &e, 1, 0, 0), 0);
    const Bytes arp = eth(kBroadcast, onu_mac(6), {{4089}}, 0x0806, arp_request(onu_mac(6), 0xC0A80105, 0xC0A80101));
    npd_sim::inject_upstream(kPhy, 30, arp.data(), arp.size());
    const std::vector<Egress> out = npd_sim::take_egress();
    ASSERT_EQ(out.size(), 1u) << ::testing::PrintToString(out);
    EXPECT_EQ(out[0].kind, Egress::Cpu);
    EXPECT_EQ(out[0].ptype, 56u);
    EXPECT_EQ(out[0].tunnel, static_cast<uint32_t>(npd_sim::ptype_channel(56)));
    EXPECT_EQ(out[0].tunnel, 0u);
    EXPECT_EQ(hex(out[0].frame), hex(arp));

    // The receive path hands it to the handler with the tunnel's tag in front.
    const std::vector<Handled> got = wait_handled(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].port, kPon);
    Bytes expect(arp.begin(), arp.begin() + 12);
    put16(expect, 0x9200);
    put16(expect, 30);
    expect.insert(expect.end(), arp.begin() + 12, arp.end());
    EXPECT_EQ(hex(got[0].packet), hex(expect));

    // The answer, sent by the host to the learnt peer, leaves on the ONU's tunnel.
    Bytes reply = eth(onu_mac(6),
                      Mac{card_mac()[0], card_mac()[1], card_mac()[2], card_mac()[3], card_mac()[4], card_mac()[5]},
                      {{4089}}, 0x0806, arp_request(onu_mac(6), 0xC0A80101, 0xC0A80105));
    tx_info req{};
    req.mode = 3;
    req.pkt = reply.data();
    req.length = static_cast<uint32_t>(reply.size());
    ASSERT_EQ(qmdrv_switch_send_packet(0, &req), 0);
    reply.resize(64, 0); // the transmit path pads to 64 bytes
    expect_egress({pon(kPhy, 30, reply)});
}

TEST_F(Card, DhcpIsTrappedOnlyWhereAStartUpRuleTakesIt) {
    switch_transparent_elem mgmt = tunnel(30, 4089);
    ASSERT_EQ(qmdrv_switch_add_transparent_service(0, kPon, 6, &mgmt, 1, 0, 0), 0);
    open({7, {tunnel(10, 100)}});
    // A request to the card's own address on the management VLAN: its address rule.
    const Bytes cm = card_mac();
    const Mac card = {cm[0], cm[1], cm[2], cm[3], cm[4], cm[5]};
    // Both frames carry a DHCP discover, so the different outcomes come from the destination
    // address and the VLAN, not from the payload.
    const Bytes to_card = eth(card, onu_mac(6), {{4089}}, 0x0800, dhcp_discover(onu_mac(6)));
    npd_sim::inject_upstream(kPhy, 30, to_card.data(), to_card.size());
    // A subscriber's broadcast discover: no start-up rule captures DHCP, it goes up.
    const Bytes discover = eth(kBroadcast, onu_mac(7), {{100}}, 0x0800, dhcp_discover(onu_mac(7)));
    npd_sim::inject_upstream(kPhy, 10, discover.data(), discover.size());
    const std::vector<Egress> out = npd_sim::take_egress();
    ASSERT_EQ(out.size(), 2u) << ::testing::PrintToString(out);
    EXPECT_EQ(out[0].kind, Egress::Cpu);
    // A different packet type from the 56 of the ARP test, showing that another rule took the
    // frame, although both arrive on tunnel 0.
    EXPECT_EQ(out[0].ptype, 29u);
    EXPECT_EQ(out[0].tunnel, 0u);
    EXPECT_EQ(hex(out[0].frame), hex(to_card));
    EXPECT_EQ(out[1].kind, Egress::Uplink);
    EXPECT_EQ(hex(out[1].frame), hex(discover));
}

// ------------------------------------------------------------ capture

#ifdef DATAPATH_TSHARK
std::string run(const std::string &cmd) {
    std::string text;
    FILE *pipe = popen(cmd.c_str(), "r");
    // If the command cannot be started, the empty text makes the caller's comparison fail.
    if (!pipe)
        return text;
    char buf[512];
    // Lines longer than the buffer arrive in pieces and are joined by the append.
    while (fgets(buf, sizeof buf, pipe))
        text += buf;
    pclose(pipe);
    return text;
}
#endif

TEST_F(Card, AStackingServiceCapturedToPcapngReadsBackWithItsTags) {
    open({6, {tunnel(20)}});
    port_services({[](auto &p) { stack(p, {}, 200, 300, 0x88A8); }});
    const std::string path = std::string(DATAPATH_TMPDIR) + "/datapath_stacking.pcapng";
    // Removes any file left by an earlier run, so old records cannot be mistaken for this capture.
    std::remove(path.c_str());
    ASSERT_TRUE(npd_sim::capture_start(path));
    const Bytes up = data_frame(kServerMac, onu_mac(6), {{200}});
    const Bytes down = data_frame(onu_mac(6), kServerMac, {{300, 0x88A8}, {200}});
    npd_sim::inject_upstream(kPhy, 20, up.data(), up.size());
    npd_sim::inject_downstream(52, down.data(), down.size());
    // The capture is closed before the file is read back below.
    npd_sim::capture_stop();
    expect_egress({uplink(data_frame(kServerMac, onu_mac(6), {{300, 0x88A8}, {200}})),
                   pon(kPhy, 20, data_frame(onu_mac(6), kServerMac, {{200}}))});
#ifdef DATAPATH_TSHARK
    const std::string text = run(std::string(DATAPATH_TSHARK) + " -r " + path +
                                 " -T fields -e frame.interface_name -e frame.packet_flags_direction"
                                 " -e ieee8021ad.id -e vlan.id -e frame.comment 2>/dev/null");
    // Each frame is recorded twice, on entering and on leaving, so two injections give four
    // records. Direction 1 is inbound and 2 outbound. The 0x88A8 tag fills the third column, which
    // stays empty on the PON side, and the comment carries the GEM number only there.
    EXPECT_EQ(text, "pon-3\t0x00000001\t\t200\tgem 20\n"
                    "uplink-52\t0x00000002\t300\t200\t\n"
                    "uplink-52\t0x00000001\t300\t200\t\n"
                    "pon-3\t0x00000002\t\t200\tgem 20\n");
#else
    // Reached after the egress comparison, so the forwarding has been checked even when the test
    // is reported as skipped.
    GTEST_SKIP() << "tshark not found";
#endif
}
} // namespace
