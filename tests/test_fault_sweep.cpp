// Fault-injection sweeps: each operation of the table below is run once on a
// started card to count its processor calls N; then, for every k in 1..N,
// the k-th call is failed (once, and separately every call from the k-th
// on).  Each time the operation must answer a failure (or, where the failed
// call is one it may take as done, answer 0 with the state of the fault-free
// run), leave no lock held,
// leave the processor and the library's records agreeing (fault_sweep::
// disagreements), and its inverse followed by the operation again must give
// exactly the state of the fault-free run - and the inverse once more the
// state before it.  A delete is swept a second time with the host's other
// clean-up: the same delete again must give the state of its fault-free run
// (and the inverse then the state before).  Start-up is swept too, each run in a process of its own,
// with a second stage 1 as its "inverse then again"; where a process costs
// most (the sanitizer and ARM builds) it takes every fourth call of the
// start-up (QMDRV_STARTUP_SWEEP_STRIDE), the host build every call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bep_sim.h"
#include "qmdrv_switch_host.h"
#include "fault_scenarios.h"
#include "fault_sweep_support.h"

namespace {

using namespace scenario;
using fault_sweep::first_difference;
using fault_sweep::held_locks;
using fault_sweep::in_child;
using fault_sweep::injected_calls;
using fault_sweep::QuietConsole;
using fault_sweep::snapshot;
using fault_sweep::Snapshot;
using fault_sweep::snapshot_from;
using fault_sweep::snapshot_text;

// One operation of the sweep: a fault-free set-up on the started card, the
// operation and its inverse (each answering 0 without faults).  After a
// failure the host cleans up with the inverse, or, for a delete (retry), with
// the same delete again.
struct SweepOp {
    const char *name;
    std::function<void()> setup;
    std::function<int32_t()> operation;
    std::function<int32_t()> inverse;
    bool retry = false;
};

void PrintTo(const SweepOp &op, std::ostream *os) { *os << op.name; }

// What a sweep accepts, with the reason: a failed call an operation may
// answer with success, or a disagreement (a text of
// fault_sweep::disagreements) it may leave after a failure.  Empty
// operation: any.
struct Documented {
    // Selects how the text is compared: Success wants the whole name of the failed call,
    // Disagreement only a part of the reported line, since those lines may carry details that
    // differ from run to run.
    enum Kind { Success, Disagreement } kind;
    const char *operation;
    const char *what;
    const char *reason;
};
const Documented kDocumented[] = {
    {Documented::Success, "", "Npd_Api_Mac_DelDynamicMacByVlan",
     "flushing a VS VLAN's learned addresses before it is deleted is best effort: deleting it drops them"},
    {Documented::Success, "flows of an ONU attached to their volt again", "Npd_Api_Vlan_DelVsVlan",
     "taking a flow out of its VS VLAN to attach it again gives back the VS VLAN's last reference: one the "
     "processor refused to delete is recorded as left in it and taken again at once, as the request wants"},
    {Documented::Success, "flows of a PON port attached to their volt again", "Npd_Api_Vlan_DelVsVlan",
     "as for the flows of an ONU"},
    {Documented::Disagreement, "SC-VLAN forwarding mode on", "but not its member",
     "the mode change takes the VLAN's flows out and puts them back: one the processor refuses to take back "
     "stays out, recorded, until the next mode change puts it back"},
    {Documented::Disagreement, "SC-VLAN forwarding mode off", "but not its member", "as for forwarding mode on"},
};

// An empty operation in the table matches each caller, including the start-up sweep, which passes
// "start-up" and so meets only those general entries.
bool documented(Documented::Kind kind, const std::string &operation, const std::string &text) {
    for (const Documented &d : kDocumented)
        if (d.kind == kind && (d.operation[0] == '\0' || operation == d.operation) &&
            (kind == Documented::Success ? text == d.what : text.find(d.what) != std::string::npos))
            return true;
    return false;
}

// Each line starts with its own newline, so the result can follow a heading directly. An empty
// list gives an empty string, and lines after the sixth are left out to keep a failure readable.
std::string join_lines(const std::vector<std::string> &v) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < 6; ++i)
        s += "\n    " + v[i];
    return s;
}

// What one sweep found; the failures carry their first details.
struct Findings {
    uint64_t calls = 0;
    uint64_t runs = 0;
    // Sums the hits of all runs. A run that fails every call from the k-th on can add more than
    // one, so this may exceed the number of runs.
    uint64_t injected = 0;
    uint64_t failures = 0;
    std::vector<std::string> details;
    // Counts the finding even when its text is no longer kept, so the total stays right after six
    // details. One run can add several findings.
    void add(std::string what) {
        if (details.size() < 6)
            details.push_back(std::move(what));
        ++failures;
    }
};

// How the host cleans up after a failed operation.
enum class CleanUp { Inverse, Retry };

Findings sweep(const SweepOp &op, const Snapshot &before, const Snapshot &after, uint64_t calls) {
    Findings found;
    found.calls = calls;
    std::vector<CleanUp> clean_ups = {CleanUp::Inverse};
    if (op.retry)
        clean_ups.push_back(CleanUp::Retry);
    for (const CleanUp clean_up : clean_ups) {
        for (const bool persistent : {false, true}) {
            for (uint64_t k = 1; k <= calls; ++k) {
                ++found.runs;
                const std::string at = std::string(op.name) + ", call " + std::to_string(k) +
                                       (persistent ? " and every later one" : "") + " failed" +
                                       (clean_up == CleanUp::Retry ? ", retried" : "");
                npd_sim::trace_to_ring(4096);
                npd_sim::trace_clear();
                const int id = npd_sim::fail_nth(k, npd_sim::kErrInjected, persistent);
                const int32_t rc = op.operation();
                const uint64_t hits = npd_sim::fault_hits(id);
                npd_sim::clear_faults();
                const std::vector<std::string> failed = injected_calls();
                npd_sim::trace_off();
                found.injected += hits;

                if (hits == 0)
                    found.add(at + ": the call was not reached");
                bool reported = rc != 0;
                if (!reported) {
                    /* Success only when every failed call is a documented one. */
                    reported = !failed.empty();
                    for (const std::string &name : failed)
                        reported = reported && documented(Documented::Success, op.name, name);
                }
                if (!reported)
                    found.add(at + " (" + (failed.empty() ? std::string("?") : failed.front()) +
                              "): the operation answered 0");
                if (rc == 0) {
                    /* A documented success must have done the whole work. */
                    const Snapshot done = snapshot();
                    if (done != after)
                        found.add(at + ": answered 0 but differs from the fault-free run at " +
                                  first_difference(after, done));
                }
                if (bep_sim::locks_held() != 0)
                    found.add(at + ": a lock is held\n" + held_locks());
                std::vector<std::string> problems;
                for (const std::string &p : fault_sweep::disagreements())
                    if (!documented(Documented::Disagreement, op.name, p))
                        problems.push_back(p);
                if (!problems.empty())
                    found.add(at + ": processor and records disagree:" + join_lines(problems));

                if (clean_up == CleanUp::Retry) {
                    /* The same delete again finishes what the failed one left. */
                    if (op.operation() != 0)
                        found.add(at + ": the retry failed");
                    const Snapshot retried = snapshot();
                    if (retried != after)
                        found.add(at + ": the retry differs from the fault-free run at " +
                                  first_difference(after, retried));
                } else {
                    (void)op.inverse();
                    (void)op.operation();
                    const Snapshot again = snapshot();
                    if (again != after)
                        found.add(at + ": inverse and operation again differ from the fault-free run at " +
                                  first_difference(after, again));
                }
                (void)op.inverse();
                const Snapshot back = snapshot();
                if (back != before) {
                    found.add(at + ": the inverse does not give back the state before at " +
                              first_difference(before, back));
                    return found; /* later runs would start elsewhere */
                }
            }
        }
    }
    return found;
}

class FaultSweep : public ::testing::TestWithParam<SweepOp> {
protected:
    // A fatal failure here keeps the test body from running, so no sweep starts on a card that did
    // not come up.
    void SetUp() override { ASSERT_EQ(start_card(), 0); }
};

TEST_P(FaultSweep, EveryFailureIsReportedAndRecoverable) {
    const SweepOp &op = GetParam();
    if (op.setup) {
        QuietConsole quiet;
        op.setup();
    }
    ASSERT_FALSE(HasFatalFailure());

    int32_t first = 0, undo = 0, again = 0;
    Snapshot done, before, after, back;
    uint64_t calls = 0;
    std::vector<std::string> problems;
    {
        QuietConsole quiet;
        first = op.operation();
        done = snapshot();
        problems = fault_sweep::disagreements();
        undo = op.inverse();
        before = snapshot();
        const uint64_t start = npd_sim::total_calls();
        again = op.operation();
        calls = npd_sim::total_calls() - start;
        after = snapshot();
        (void)op.inverse();
        back = snapshot();
    }
    ASSERT_EQ(first, 0) << "the fault-free operation failed";
    ASSERT_EQ(undo, 0) << "the fault-free inverse failed";
    ASSERT_EQ(again, 0);
    ASSERT_TRUE(problems.empty()) << "fault-free:" << join_lines(problems);
    ASSERT_EQ(done, after) << first_difference(done, after);
    ASSERT_EQ(before, back) << first_difference(before, back);
    ASSERT_GT(calls, 0u);

    Findings found;
    {
        QuietConsole quiet;
        found = sweep(op, before, after, calls);
    }
    std::printf("[ sweep ] %s: %llu calls, %llu runs, %llu failures injected\n", op.name,
                static_cast<unsigned long long>(found.calls), static_cast<unsigned long long>(found.runs),
                static_cast<unsigned long long>(found.injected));
    EXPECT_EQ(found.failures, 0u) << join_lines(found.details);
    EXPECT_EQ(bep_sim::locks_held(), 0u);
}

// One service of each kind: translating, stacking on any C-VLAN, a VLAN range and tagging of
// untagged traffic. Set-ups and the operations that add the services again share this list, so a
// delete and its inverse deal with the same services.
const std::vector<switch_vlan_xlate_profile> &all_port_services() {
    static const std::vector<switch_vlan_xlate_profile> v = {translate(100, 1000), stack(kNone, 2000),
                                                             range(10, 250, 3000), tag_untagged(500)};
    return v;
}

// Returns void because ASSERT_EQ needs that. A failure ends only this function; the set-up that
// called it goes on until the test checks for fatal failures.
void with_tunnels() { ASSERT_EQ(add_tunnels(four_tunnels()), 0); }

// The tunnels, on a card where only this PON port and the next one map: the
// flooding of every PON port then floods two (each the same calls).
void with_tunnels_on_two_ports() {
    with_tunnels();
    for (uint16_t p = 1; p <= SWITCH_PON_PORT_NUM; ++p)
        if (p != kPon && p != kPon + 1)
            g_array_log2phy_port[p] = SWITCH_PORT_UNMAPPED;
}

// An untagged tunnel and a C-tagged one: every kind of port service meets
// them, in fewer calls than four tunnels take.
std::vector<switch_transparent_elem> two_tunnels() { return {elem(100, kNone, kNone, 1), elem(101, 100, kNone, 2)}; }

// Two C-tag tunnels (C-VLANs 100 and 300) and an untagged one under a port
// service stacking S-VLAN 2000 on any C-VLAN: the C-tag tunnels' flows give
// the pairs (2000, 100) and (2000, 300).
void with_stacked_tunnels() {
    ASSERT_EQ(add_tunnels({elem(100, kNone, kNone, 1), elem(101, 100, kNone, 2), elem(104, 300, kNone, 3)}), 0);
    ASSERT_EQ(add_port_services({stack(kNone, 2000)}), 0);
}

const std::vector<switch_scvlan_t> kTwoPairs = {{2000, 100}, {2000, 300}};

int32_t set_scvlan_pairs(std::vector<switch_scvlan_t> pairs) {
    return qmdrv_switch_set_scvlan_forward_info(kVolt, kPon, kOnuId, static_cast<uint32_t>(pairs.size()),
                                                pairs.empty() ? nullptr : pairs.data());
}

// The transparent entries of the sweeps' ONU (internal ONU kOnuId - 1).
const switch_onu_transparent_table &onu_entries() { return g_switch_onu_vlan_transparent[kPon - 1][kOnuId - 2]; }

// An address the C-tag tunnel's flow learnt in VS VLAN (1, 100); learning it
// again is the inverse of its deletion.
constexpr uint32_t kLearnedVsVlan = (kVolt << 12) | 100u;
const uint8_t kLearnedMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x11};

int32_t learn_address() {
    for (const vlan_transparent &e : onu_entries().entry)
        if (e.used && e.tunnel_id == 101)
            return npd_sim::add_mac(kLearnedVsVlan, kLearnedMac, e.flowid) == 0 ? 0 : -1;
    return -1;
}

void with_learned_address() {
    with_tunnels();
    ASSERT_EQ(learn_address(), 0);
}

// Traffic counted on every flow of the ONU: the inverse of clearing its counters.
int32_t count_onu_traffic() {
    const uint64_t counters[8] = {10, 20, 1, 2, 1000, 2000, 0, 0};
    for (const vlan_transparent &e : onu_entries().entry)
        if (e.used && npd_sim::set_flow_counters(e.flowid, counters) != 0)
            return -1;
    return 0;
}

void with_counted_tunnels() {
    with_tunnels();
    ASSERT_EQ(count_onu_traffic(), 0);
}

// The host's report of an uplink's new link.
int32_t uplink_link_change(uint32_t port, uint32_t up) { return switch_set_load_balance_port_link(port, &up); }

// Uplink 52 with link, 48 reported down: the processor has been switched to 52 alone.
void with_uplink_52() {
    npd_sim::set_link(52, 1);
    ASSERT_EQ(uplink_link_change(48, 0), 0);
}

int32_t suppress_unknown(uint32_t enable, uint32_t pps) {
    switch_pktsuppress_t request{enable, pps};
    return qmdrv_switch_set_port_pktsuppress(0, SWITCH_LPORT_UPLINK, 0, &request);
}

int32_t voice_manage_mode(uint32_t mode) {
    switch_manage_mode_t record{mode, 0, 0};
    return qmdrv_switch_set_voice_manage_mode(0, &record);
}

const SweepOp kSweep[] = {
    {"transparent service of four tunnels", nullptr, [] { return add_tunnels(four_tunnels()); }, del_tunnels},
    {"transparent service under port VLAN services", [] { ASSERT_EQ(add_port_services(all_port_services()), 0); },
     [] { return add_tunnels(two_tunnels()); }, del_tunnels},
    {"transparent service delete", with_tunnels, del_tunnels, [] { return add_tunnels(four_tunnels()); }, true},
    {"port VLAN service translating", with_tunnels, [] { return add_port_services({translate(100, 1000)}); },
     del_port_services},
    {"port VLAN service stacking on any C-VLAN", with_tunnels, [] { return add_port_services({stack(kNone, 2000)}); },
     del_port_services},
    {"port VLAN service of a VLAN range", with_tunnels, [] { return add_port_services({range(10, 250, 3000)}); },
     del_port_services},
    {"port VLAN service tagging untagged traffic", with_tunnels, [] { return add_port_services({tag_untagged(500)}); },
     del_port_services},
    {"port VLAN service delete by port",
     [] {
         ASSERT_EQ(add_tunnels(two_tunnels()), 0);
         ASSERT_EQ(add_port_services(all_port_services()), 0);
     },
     del_port_services, [] { return add_port_services(all_port_services()); }, true},
    {"ONU VLAN service translating", with_tunnels,
     [] { return add_onu_services({on_tunnels(translate(100, 1100), {101})}); }, del_onu_services},
    {"ONU VLAN service stacking on a C-VLAN", with_tunnels,
     [] { return add_onu_services({on_tunnels(stack(100, 2100), {101})}); }, del_onu_services},
    {"ONU VLAN service stacking on any C-VLAN", with_tunnels,
     [] { return add_onu_services({on_tunnels(stack(kNone, 2200), {100})}); }, del_onu_services},
    {"ONU VLAN service of a VLAN range", with_tunnels,
     [] { return add_onu_services({on_tunnels(range(10, 250, 3100), {100})}); }, del_onu_services},
    {"ONU VLAN service tagging untagged traffic", with_tunnels,
     [] { return add_onu_services({on_tunnels(tag_untagged(600), {100})}); }, del_onu_services},
    {"ONU VLAN services over port VLAN services",
     [] {
         with_tunnels();
         ASSERT_EQ(add_port_services(all_port_services()), 0);
     },
     [] { return add_onu_services(onu_services()); }, del_onu_services},
    {"ONU VLAN service delete by ONU",
     [] {
         with_tunnels();
         ASSERT_EQ(add_port_services(all_port_services()), 0);
         ASSERT_EQ(add_onu_services(onu_services()), 0);
     },
     del_onu_services, [] { return add_onu_services(onu_services()); }, true},
    {"private communication service", with_tunnels, add_private, del_private},
    {"private communication delete",
     [] {
         with_tunnels();
         ASSERT_EQ(add_private(), 0);
     },
     del_private, add_private, true},
    {"multicast join", nullptr, [] { return join(4, 1001); }, [] { return leave(4, 1001); }},
    {"multicast join of a second port", [] { ASSERT_EQ(join(4, 1001), 0); }, [] { return join(5, 1001); },
     [] { return leave(5, 1001); }},
    {"multicast leave",
     [] {
         ASSERT_EQ(join(4, 1001), 0);
         ASSERT_EQ(join(5, 1001), 0);
     },
     [] { return leave(4, 1001); }, [] { return join(4, 1001); }, true},
    {"multicast leave of the last member", [] { ASSERT_EQ(join(4, 1001), 0); }, [] { return leave(4, 1001); },
     [] { return join(4, 1001); }, true},
    {"IP bind", with_tunnels, [] { return bind_two(); }, [] { return unbind_all(); }},
    {"IP unbind",
     [] {
         with_tunnels();
         ASSERT_EQ(bind_two(), 0);
     },
     [] { return unbind_all(); }, [] { return bind_two(); }, true},
    {"SC-VLAN forwarding mode on", with_tunnels, [] { return qmdrv_switch_set_svlan_fwd_mode(kVolt, 100, 1); },
     [] { return qmdrv_switch_set_svlan_fwd_mode(kVolt, 100, 0); }},
    {"SC-VLAN forwarding mode off",
     [] {
         with_tunnels();
         ASSERT_EQ(qmdrv_switch_set_svlan_fwd_mode(kVolt, 100, 1), 0);
     },
     [] { return qmdrv_switch_set_svlan_fwd_mode(kVolt, 100, 0); },
     [] { return qmdrv_switch_set_svlan_fwd_mode(kVolt, 100, 1); }},
    {"user ACL of two packet types", nullptr, [] { return set_acl(dhcp_acl()); },
     [] { return delete_acl(dhcp_acl()); }},
    /* Its inverse installs the global IEEE trap rule again, which switches
     * the per-VS-VLAN mode off: each run walks the VS VLANs in use anew. */
    {"user ACL of IEEE addresses in one VLAN", with_tunnels, [] { return set_acl(ieee_vlan_acl(4089)); },
     [] {
         const int32_t rv = delete_acl(ieee_vlan_acl(4089));
         if (vro_set_acl_for_ieee_reserved(0, 3) != 0 || vro_set_acl_for_ieee_reserved(1, 3) != 0)
             return -1;
         return rv;
     }},
    {"user ACL delete", [] { ASSERT_EQ(set_acl(dhcp_acl()), 0); }, [] { return delete_acl(dhcp_acl()); },
     [] { return set_acl(dhcp_acl()); }, true},
    {"trap rules of VLAN 4089 off", nullptr, [] { return switch_vro_set_acl_for_4089(0, 0); },
     [] { return switch_vro_set_acl_for_4089(0, 1); }, true},
    {"ONU shaper", [] { ASSERT_EQ(onu_shaper(1000000), 0); }, [] { return onu_shaper(2000000); },
     [] { return onu_shaper(1000000); }},
    {"multicast flood by VLAN on", with_tunnels_on_two_ports, [] { return flood_by_vlan(0, 100); },
     [] { return flood_by_vlan(2, 100); }},
    {"multicast flood by VLAN off",
     [] {
         with_tunnels_on_two_ports();
         ASSERT_EQ(flood_by_vlan(0, 100), 0);
     },
     [] { return flood_by_vlan(2, 100); }, [] { return flood_by_vlan(0, 100); }, true},
    {"multicast flood to one PON port on",
     [] {
         with_tunnels();
         ASSERT_EQ(join(kPon, 4095), 0);
     },
     [] { return flood_to_port(0, 100); }, [] { return flood_to_port(2, 100); }},
    {"multicast flood to one PON port off",
     [] {
         with_tunnels();
         ASSERT_EQ(join(kPon, 4095), 0);
         ASSERT_EQ(flood_to_port(0, 100), 0);
     },
     [] { return flood_to_port(2, 100); }, [] { return flood_to_port(0, 100); }, true},
    {"MAC aging time", nullptr, [] { return qmdrv_switch_set_agingtime(0, 300); },
     [] { return qmdrv_switch_set_agingtime(0, 80); }},
    {"learning limit of a volt", with_tunnels, [] { return qmdrv_switch_set_volt_mac_learn_limit(kVolt, 100); },
     [] { return qmdrv_switch_set_volt_mac_learn_limit(kVolt, 0); }},
    {"learning limit of an ONU", with_tunnels,
     [] { return qmdrv_switch_set_onu_mac_learn_limit(kVolt, kPon, kOnuId, 100); },
     [] { return qmdrv_switch_set_onu_mac_learn_limit(kVolt, kPon, kOnuId, 0); }},
    {"MAC move detection on", nullptr, [] { return qmdrv_switch_l2_move_detect(0, 1, 1, 0, 0); },
     [] { return qmdrv_switch_l2_move_detect(0, 0, 0, 0, 0); }},
    {"learning off on a transparent flow", with_tunnels,
     [] { return qmdrv_switch_set_transparent_flow_learn_flag(kVolt, kPon, kOnuId, 101, 0); },
     [] { return qmdrv_switch_set_transparent_flow_learn_flag(kVolt, kPon, kOnuId, 101, 1); }},
    {"egress rate of a port", nullptr, [] { return qmdrv_switch_set_port_egress_ratelimit(0, 2, 0, 100000, 1000); },
     [] { return qmdrv_switch_set_port_egress_ratelimit(0, 2, 0, 0, 0); }},
    {"management VLAN trap rules off", nullptr, [] { return qmdrv_switch_set_manage_vlan_mode(0, 0); },
     [] { return qmdrv_switch_set_manage_vlan_mode(0, 1); }},
    {"IP source check on", with_tunnels,
     [] { return qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnuId, 2, 0, 1); },
     [] { return qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnuId, 2, 0, 0); }},
    {"MAC learning mode", nullptr, [] { return switch_vro40735_set_mac_learning_mode(1); },
     [] { return switch_vro40735_set_mac_learning_mode(0); }},
    {"IP unbind of one address",
     [] {
         with_tunnels();
         ASSERT_EQ(bind_two(), 0);
     },
     [] {
         ip_addr_detail r{};
         r.ipv4_addr = 0x0A000001;
         r.ipv4_mask_len = 32;
         return qmdrv_switch_fdb_single_ipaddr_unbind_by_veip_index(kVolt, kPon, kOnuId, 2, &r);
     },
     [] { return bind_two(); }, true},
    {"IP unbind of an ONU",
     [] {
         with_tunnels();
         ASSERT_EQ(bind_two(), 0);
     },
     [] { return qmdrv_switch_fdb_ipaddr_unbind_veip_index_by_onu(kVolt, kPon, kOnuId); }, [] { return bind_two(); },
     true},
    {"learned addresses of a PON port deleted", with_tunnels,
     [] { return qmdrv_switch_delete_port_dynamic_fdb_entry(kVolt, kPon); }, [] { return 0; }, true},
    {"learned addresses of an ONU deleted", with_tunnels,
     [] { return switch_vro40735_delete_onu_dynamic_fdb_entry(kVolt, kPon, kOnuId); }, [] { return 0; }, true},
    {"unknown multicast policy", nullptr, [] { return switch_vro40735_set_unknown_multicast_flood(0x1064, 1); },
     [] { return switch_vro40735_set_unknown_multicast_flood(0x1064, 0); }},
    {"SC-VLAN pairs of an ONU", with_stacked_tunnels, [] { return set_scvlan_pairs(kTwoPairs); },
     [] { return set_scvlan_pairs({}); }},
    {"SC-VLAN pairs of an ONU replaced",
     [] {
         with_stacked_tunnels();
         ASSERT_EQ(set_scvlan_pairs(kTwoPairs), 0);
     },
     [] { return set_scvlan_pairs({kTwoPairs[1]}); }, [] { return set_scvlan_pairs(kTwoPairs); }},
    {"learned address deleted by VLAN and MAC", with_learned_address,
     [] { return qmdrv_switch_del_mac_by_vlanmac(kLearnedVsVlan, kLearnedMac); }, learn_address, true},
    {"schedule weights", nullptr,
     [] {
         uint8_t weights[8] = {1, 1, 1, 0, 0, 0, 0, 5};
         return qmdrv_switch_set_port_schedule_mode(kVolt, kPon, weights);
     },
     [] {
         uint8_t weights[8] = {};
         return qmdrv_switch_set_port_schedule_mode(kVolt, kPon, weights);
     }},
    {"ONU counters cleared", with_counted_tunnels, [] { return qmdrv_switch_clear_onu_statis(kPon, kOnuId); },
     count_onu_traffic, true},
    {"priority-to-queue map", nullptr,
     [] {
         uint32_t map[8] = {7, 6, 5, 4, 3, 2, 1, 0};
         return qmdrv_switch_port_vlan_priority_map_set(kPon, map);
     },
     [] {
         uint32_t map[8] = {0, 1, 2, 3, 4, 5, 6, 7};
         return qmdrv_switch_port_vlan_priority_map_set(kPon, map);
     }},
    /* A flow attached in another volt stays there: only the flows' own
     * volt takes them out and puts them back.  The same call again is the
     * host's clean-up. */
    {"flows of an ONU attached to their volt again", with_tunnels,
     [] { return qmdrv_switch_set_onuvolt_service(kPon, kOnuId, 0, kVolt); },
     [] { return qmdrv_switch_set_onuvolt_service(kPon, kOnuId, 0, kVolt); }},
    {"flows of a PON port attached to their volt again", with_tunnels,
     [] { return qmdrv_switch_set_ponvolt_service(kPon, 0, kVolt); },
     [] { return qmdrv_switch_set_ponvolt_service(kPon, 0, kVolt); }},
    {"uplink 48 up beside 52", with_uplink_52, [] { return uplink_link_change(48, 1); },
     [] { return uplink_link_change(48, 0); }},
    {"uplink links read",
     [] {
         with_uplink_52();
         npd_sim::set_link(48, 1);
     },
     [] { return switch_set_nni_port_link_status(); }, [] { return uplink_link_change(48, 0); }},
    {"uplink enabled", nullptr, [] { return qmdrv_switch_set_port_enable(0, SWITCH_LPORT_UPLINK, 1); },
     [] { return qmdrv_switch_set_port_enable(0, SWITCH_LPORT_UPLINK, 0); }},
    {"unknown-packet suppression on the uplink", nullptr, [] { return suppress_unknown(1, 2000); },
     [] { return suppress_unknown(0, 0); }},
    /* Switching the EOC rule on programs nothing (no packet type matches it). */
    {"EOC trap rule off", [] { ASSERT_EQ(qmdrv_switch_set_acl_eoc_enable(1, 0), 0); },
     [] { return qmdrv_switch_set_acl_eoc_enable(0, 0); }, [] { return qmdrv_switch_set_acl_eoc_enable(1, 0); }},
    /* Start-up installs the rules of VLAN 4087: taken out first, so that the
     * mode installs them. */
    {"voice management mode on", [] { ASSERT_EQ(switch_vro_set_acl_for_4087(0, 0), 0); },
     [] { return voice_manage_mode(1); },
     [] {
         const int32_t rv = voice_manage_mode(0);
         return switch_vro_set_acl_for_4087(0, 0) != 0 ? -1 : rv;
     }},
    {"source-MAC filter of every VS VLAN", with_tunnels,
     [] { return qmdrv_switch_vlan_set_l2_smac_filter_enable(SWITCH_SMAC_FILTER_MODE_GLOBAL, kVolt, 100, 1); },
     [] { return qmdrv_switch_vlan_set_l2_smac_filter_enable(SWITCH_SMAC_FILTER_MODE_GLOBAL, kVolt, 100, 0); }},
};

// Googletest takes only letters, digits and underscores in a test name, and the names must differ:
// "IP bind" becomes IP_bind. Two operations that differ only in punctuation would collide. The
// cast is needed because isalnum is undefined for negative char values.
std::string sweep_name(const ::testing::TestParamInfo<SweepOp> &info) {
    std::string s;
    for (const char *p = info.param.name; *p; ++p)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

// The tests are named like Operations/FaultSweep.EveryFailureIsReportedAndRecoverable/IP_bind,
// which a filter can use to run a single sweep.
INSTANTIATE_TEST_SUITE_P(Operations, FaultSweep, ::testing::ValuesIn(kSweep), sweep_name);

} // namespace

// Under the thread sanitizer a process that ends sleeps a second first (to
// catch late accesses), which each start-up run in a child would pay.
extern "C" const char *__tsan_default_options() { return "atexit_sleep_ms=0"; }

namespace {

// The start-up sweep passes this scope to its snapshots and disagreement checks; the operation
// sweep leaves the scope out.
constexpr fault_sweep::Scope Card = fault_sweep::Scope::Card;

// A stage 1 on a fresh processor in the child, quietly.
int32_t first_stage() {
    QuietConsole quiet;
    return start_card();
}

TEST(StartupFaultSweep, EveryFailureIsReportedAndARunAgainCompletesTheStartUp) {
    // The fault-free start-up, its calls and its state, from a child.
    const std::string reference = in_child([] {
        const int32_t rc = first_stage();
        const uint64_t calls = npd_sim::total_calls();
        const std::string state = snapshot_text(snapshot(Card));
        const std::vector<std::string> problems = fault_sweep::disagreements(Card);
        int32_t again;
        {
            QuietConsole quiet;
            again = qmdrv_switch_init(0, 1);
        }
        const bool refused = again != 0 && npd_sim::total_calls() == calls;
        return std::to_string(rc) + " " + std::to_string(calls) + " " + std::to_string(problems.size()) + " " +
               std::to_string(refused ? 1 : 0) + "\n" + state;
    });
    int rc = -99, problems = -1, refused = 0;
    unsigned long long calls = 0;
    ASSERT_EQ(std::sscanf(reference.c_str(), "%d %llu %d %d", &rc, &calls, &problems, &refused), 4) << reference;
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(problems, 0);
    ASSERT_EQ(refused, 1) << "a second stage 1 after a complete one must be refused without a call";
    const Snapshot after = snapshot_from(reference.substr(reference.find('\n') + 1));

    uint64_t failures = 0, injected = 0, runs = 0;
    std::vector<std::string> details;
    const uint64_t stride = QMDRV_STARTUP_SWEEP_STRIDE;
    for (const bool persistent : {false, true}) {
        for (uint64_t k = persistent ? 1 + stride / 2 : 1; k <= calls; k += stride) {
            ++runs;
            const std::string out = in_child([k, persistent, &after] {
                npd_sim::reset();
                const std::string at =
                    "stage 1, call " + std::to_string(k) + (persistent ? " and every later one" : "") + " failed";
                card_sim_reset();
                (void)cpu_test::ManualClock::get();
                cpu_test::ManualClock::install();
                npd_sim::trace_to_ring(8192);
                const int id = npd_sim::fail_nth(k, npd_sim::kErrInjected, persistent);
                int32_t rc1;
                {
                    QuietConsole quiet;
                    rc1 = qmdrv_switch_init(0, 1);
                }
                const uint64_t hits = npd_sim::fault_hits(id);
                npd_sim::clear_faults();
                const std::vector<std::string> failed = injected_calls();
                npd_sim::trace_off();
                std::string found = std::to_string(hits) + "\n";
                bool reported = rc1 != 0;
                if (!reported) {
                    reported = !failed.empty();
                    for (const std::string &name : failed)
                        reported = reported && documented(Documented::Success, "start-up", name);
                }
                if (!reported)
                    found +=
                        at + " (" + (failed.empty() ? std::string("?") : failed.front()) + "): stage 1 answered 0\n";
                if (bep_sim::locks_held() != 0)
                    found += at + ": a lock is held\n" + held_locks();
                const std::vector<std::string> disagree = fault_sweep::disagreements(Card);
                if (!disagree.empty())
                    found += at + ": processor and records disagree:" + join_lines(disagree) + "\n";
                int32_t rc2;
                {
                    QuietConsole quiet;
                    rc2 = qmdrv_switch_init(0, 1);
                }
                if (rc2 != 0)
                    found += at + ": stage 1 run again failed\n";
                const Snapshot state = snapshot(Card);
                if (state != after)
                    found += at + ": stage 1 run again differs from the fault-free start-up at " +
                             first_difference(after, state) + "\n";
                return found;
            });
            const size_t nl = out.find('\n');
            injected += std::strtoull(out.c_str(), nullptr, 10);
            const std::string what = nl == std::string::npos ? out : out.substr(nl + 1);
            if (!what.empty()) {
                ++failures;
                if (details.size() < 6)
                    details.push_back(what);
            }
        }
    }
    std::printf("[ sweep ] start-up: %llu calls, %llu runs, %llu failures injected\n", calls,
                static_cast<unsigned long long>(runs), static_cast<unsigned long long>(injected));
    EXPECT_EQ(failures, 0u) << join_lines(details);
}

} // namespace
