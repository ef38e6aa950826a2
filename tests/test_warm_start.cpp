// Warm start: a restart of the control process while the processor keeps
// its state.  The library's memory after the end of a process is its load
// image; a warm start after each kind of request (services, deletes,
// refused requests, failed ones) writes nothing to the processor and
// rebuilds the same records, and the same requests afterwards give a card
// never restarted its state; a restart at any processor call of a request
// finishes it; the simulator's script shows no frame lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bep_sim.h"
#include "card_sim.h"
#include "console_capture.h"
#include "fault_scenarios.h"
#include "fault_sweep_support.h"
#include "library_image.h"
#include "qmdrv_switch_host.h"
#include "qmdrv_switch_journal.h"
#include "qmdrv_switch_port.h"
#include "qmdrv_switch_start.h"
#include "shell_sim.h"
#include "sim_app.h"
#include "sim_journal.h"
#include "sim_library.h"
#include "sim_restart.h"
#include "vnetdev_sim.h"

namespace {

using namespace scenario;
using fault_sweep::Snapshot;
using fault_sweep::snapshot;

#ifndef QMDRV_WARM_CRASH_STRIDE
// Step between the processor calls at which WarmCrash stops a request. With 1, a request of 25
// calls is restarted at calls 1, 2, 3 and so on to 25; built with 10, it is restarted at calls 1,
// 11 and 21. A larger step shortens the run and leaves the calls between untested.
#define QMDRV_WARM_CRASH_STRIDE 1
#endif

// The process id and the counter keep paths apart: two calls with the same name in one process
// give different files, and so do a test and the child process it starts. With TMPDIR unset or
// empty, the first path for "a" in process 1234 is /tmp/qmdrv_warm_1234_1_a. Nothing is created
// here.
std::string temp_path(const std::string &name) {
    static unsigned n = 0;
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/qmdrv_warm_" + std::to_string(getpid()) +
           "_" + std::to_string(++n) + "_" + name;
}

// The card as the simulator starts it, its tasks asleep (their clock does
// not move), writing a warm-start journal.
void start_warm_card(const std::string &journal) {
    // The simulators are cleared first, so that nothing of an earlier test in this process reaches
    // the new card. The clock and the journal's path are set before the start, since the journal
    // has to begin with the cold stage 1 to be usable for a warm start.
    npd_sim::reset();
    card_sim_reset();
    vnetdev_sim::reset();
    shell_sim::reset();
    (void)cpu_test::ManualClock::get();
    cpu_test::ManualClock::install();
    sim_set_warm_journal(journal);
    svc_req::Quiet quiet;
    // A failed ASSERT leaves this helper, not the test that called it. A caller that must not go
    // on without a card has to ask HasFatalFailure() itself.
    ASSERT_TRUE(sim_start_card(true));
}

// The console is silenced for the whole restart. A test that reads what a restart prints calls
// sim_restart() itself, inside a ConsoleCapture.
SimRestartResult restart(bool warm) {
    svc_req::Quiet quiet;
    return sim_restart(warm);
}

qmdrv_start_report report() {
    // Zeroed first, so a failed call gives a report of zeros and not of stray memory. The check is
    // an EXPECT because ASSERT can't be used in a function that returns a value.
    qmdrv_start_report r{};
    EXPECT_EQ(qmdrv_switch_get_start_report(&r), 0);
    return r;
}

// Each line starts on a new, indented line, so the result can follow a message directly. An empty
// list gives an empty string.
std::string joined(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &l : v)
        s += "\n  " + l;
    return s;
}

// ------------------------------------------------------------ the requests

void with_tunnels() { ASSERT_EQ(add_tunnels(four_tunnels()), 0); }

// One service of each kind: a translation, a stacking, a range of C-VLANs and a tag for untagged
// frames. The list is built at the first call and shared by reference, so adding the services
// again after their inverse uses the same values.
const std::vector<switch_vlan_xlate_profile> &port_services() {
    static const std::vector<switch_vlan_xlate_profile> v = {translate(100, 1000), stack(kNone, 2000),
                                                             range(10, 250, 3000), tag_untagged(500)};
    return v;
}

// A request of the host, with what it needs before and its inverse.
struct Request {
    // Used for the test's name, by way of request_name(), and in the crash summary. Two names that
    // differ only in punctuation would give the same test name, which googletest refuses.
    const char *name;
    // May be null for a request that needs nothing before it; provision() tests for that, as
    // calling an empty std::function throws.
    std::function<void()> setup;
    // Has to return 0 after the setup, and again after the inverse: the crash test measures and
    // interrupts that second run.
    std::function<int32_t()> operation;
    // Takes the operation back so that it can run again. WarmCrash demands 0 from it; WarmRequest
    // merely compares its result with that of the card never restarted.
    std::function<int32_t()> inverse;
};

// googletest finds this by the argument's type and prints the request's name in its messages.
// Without it the struct would be shown as raw bytes.
void PrintTo(const Request &r, std::ostream *os) { *os << r.name; }

// A request's name as a test's: letters and digits, the rest '_'.
std::string request_name(const ::testing::TestParamInfo<Request> &param) {
    // googletest accepts letters, digits and underscores in a parameter's name, so "multicast
    // join" becomes "multicast_join". The cast to unsigned char is needed because isalnum() is
    // undefined for negative values, which a plain char may hold.
    std::string n;
    for (const char *c = param.param.name; *c != '\0'; ++c)
        n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return n;
}

// Both parameterised suites run over these rows, so a new row gets the plain restart and the
// restart at its processor calls. Its operation must reach the processor at least once, or the
// crash test stops at its check for zero calls. A delete is tested by putting the matching add in
// the setup.
const Request kRequests[] = {
    {"transparent service of four tunnels", nullptr, [] { return add_tunnels(four_tunnels()); }, del_tunnels},
    {"transparent service delete", with_tunnels, del_tunnels, [] { return add_tunnels(four_tunnels()); }},
    {"port VLAN services of every kind", with_tunnels, [] { return add_port_services(port_services()); },
     del_port_services},
    {"port VLAN service delete by port",
     [] {
         // The tunnels come first, as the services are built on them. An ASSERT that fails here
         // leaves the lambda alone, so provision() still goes on to the operation; the test is
         // marked as failed all the same.
         with_tunnels();
         ASSERT_EQ(add_port_services(port_services()), 0);
     },
     del_port_services, [] { return add_port_services(port_services()); }},
    {"ONU VLAN services of every kind", with_tunnels, [] { return add_onu_services(onu_services()); },
     del_onu_services},
    {"ONU VLAN service stacking on a C-VLAN", with_tunnels,
     [] { return add_onu_services({on_tunnels(stack(100, 2100), {101})}); }, del_onu_services},
    {"ONU VLAN services over port VLAN services",
     [] {
         // With the port services in place first, the ONU services are added to a card that
         // already holds rules for the port, which the row with tunnels alone does not cover.
         with_tunnels();
         ASSERT_EQ(add_port_services(port_services()), 0);
     },
     [] { return add_onu_services(onu_services()); }, del_onu_services},
    {"ONU VLAN service delete by ONU",
     [] {
         with_tunnels();
         ASSERT_EQ(add_onu_services(onu_services()), 0);
     },
     del_onu_services, [] { return add_onu_services(onu_services()); }},
    {"private communication service", with_tunnels, add_private, del_private},
    {"multicast join", nullptr, [] { return join(4, 1001); }, [] { return leave(4, 1001); }},
    {"multicast leave of the last member", [] { ASSERT_EQ(join(4, 1001), 0); }, [] { return leave(4, 1001); },
     [] { return join(4, 1001); }},
    {"IP bind", with_tunnels, [] { return bind_two(); }, [] { return unbind_all(); }},
    {"SC-VLAN forwarding mode", with_tunnels, [] { return qmdrv_switch_set_svlan_fwd_mode(kVolt, 100, 1); },
     [] { return qmdrv_switch_set_svlan_fwd_mode(kVolt, 100, 0); }},
    {"user ACL", nullptr, [] { return set_acl(dhcp_acl()); }, [] { return delete_acl(dhcp_acl()); }},
    {"user ACL of IEEE addresses in one VLAN", with_tunnels, [] { return set_acl(ieee_vlan_acl(4089)); },
     [] { return delete_acl(ieee_vlan_acl(4089)); }},
    {"ONU shaper", with_tunnels, [] { return onu_shaper(20000); }, [] { return onu_shaper(0); }},
    {"aging time and learning limits", nullptr,
     [] {
         // Two library calls count as one operation. If the first fails, its error is returned and
         // the second is not made.
         const int32_t a = qmdrv_switch_set_agingtime(0, 300);
         return a != 0 ? a : qmdrv_switch_set_volt_mac_learn_limit(kVolt, 100);
     },
     [] { return qmdrv_switch_set_agingtime(0, 80); }},
    {"uplink link reports", nullptr,
     [] {
         // The simulated port changes before the library is told, so a look at the port during the
         // call finds the link the report speaks of. The inverse keeps the same order.
         npd_sim::set_link(52, 1);
         uint32_t up = 1;
         return switch_set_load_balance_port_link(52, &up);
     },
     [] {
         npd_sim::set_link(52, 0);
         uint32_t down = 0;
         return switch_set_load_balance_port_link(52, &down);
     }},
};

// Setup and operation of a request on a card started with a warm-start journal.
void provision(const Request &r, const std::string &journal) {
    start_warm_card(journal);
    svc_req::Quiet quiet;
    // An empty std::function tests as false; rows with a null setup go straight to the operation.
    if (r.setup)
        r.setup();
    ASSERT_EQ(r.operation(), 0);
}

// What the same requests after it give: the inverse, the operation again.
std::string afterwards(const Request &r) {
    // Both result codes and both states go into one text, so a single comparison covers the
    // inverse and the repeated operation. The codes are not checked for 0 here: what counts is
    // that the restarted card gives the same ones.
    svc_req::Quiet quiet;
    const int32_t undo = r.inverse();
    // Has to be taken between the two calls, as the operation that follows changes the state
    // again.
    const Snapshot undone = snapshot();
    const int32_t again = r.operation();
    return "inverse " + std::to_string(undo) + " again " + std::to_string(again) + "\n" +
           fault_sweep::snapshot_text(undone) + "\n" + fault_sweep::snapshot_text(snapshot());
}

class WarmRequest : public ::testing::TestWithParam<Request> {};

TEST_P(WarmRequest, RestartsWithoutAWriteAndGoesOnAsACardNeverRestarted) {
    const Request &r = GetParam();
    // The reference card lives in a child process, so its library memory and simulated processor
    // do not mix with those of the card under test. Its result comes back as text, which is why
    // afterwards() returns a string.
    const std::string never = fault_sweep::in_child([&] {
        provision(r, temp_path("never.journal"));
        return afterwards(r);
    });

    const std::string journal = temp_path("warm.journal");
    provision(r, journal);
    // An ASSERT in provision() ends that function alone. Without this check the test would restart
    // a card that was not provisioned and report misleading differences.
    ASSERT_FALSE(HasFatalFailure());
    const Snapshot before = snapshot();
    // Read before the restart, for comparison with the number of writes the replay held back.
    // Equal counts mean the replay came to as many writes as the card had really made.
    const uint64_t written = sim_processor_writes();
    const SimRestartResult restarted = restart(true);
    ASSERT_TRUE(restarted.ok) << restarted.error;
    EXPECT_EQ(restarted.writes, 0u);
    EXPECT_EQ(restarted.difference, "");
    const qmdrv_start_report rep = report();
    EXPECT_EQ(rep.mode, QMDRV_START_WARM);
    EXPECT_EQ(rep.result, 0);
    EXPECT_EQ(rep.differences, 0u) << rep.first_difference;
    EXPECT_EQ(rep.checked, 1u);
    EXPECT_EQ(rep.held, written); // every write the card made since its start, and no more
    EXPECT_EQ(snapshot(), before) << fault_sweep::first_difference(before, snapshot());
    // Compared with an empty list rather than tested for emptiness, so that a failure prints the
    // disagreements themselves.
    EXPECT_EQ(fault_sweep::disagreements(), std::vector<std::string>{});

    // Has to come last: it changes the card, and the comparisons with the state before the restart
    // would no longer hold after it. It shows that the rebuilt records also serve later requests,
    // not merely that they look equal.
    const std::string after = afterwards(r);
    EXPECT_EQ(after, never) << fault_sweep::first_line_difference(never, after);
    std::remove(journal.c_str());
}

// The names have the form EveryKind/WarmRequest.<test>/multicast_join, so a single request can be
// picked with a googletest filter.
INSTANTIATE_TEST_SUITE_P(EveryKind, WarmRequest, ::testing::ValuesIn(kRequests), request_name);

// ------------------------------------------------------------ refused and failed requests

TEST(WarmStart, RefusedAndFailedRequestsAreTakenAgainAsThenAndWriteNothing) {
    const std::string journal = temp_path("failed.journal");
    start_warm_card(journal);
    // Starting at 0 makes the first two checks below fail if a call is left out or unexpectedly
    // succeeds.
    int32_t refused = 0, failed = 0, retried = 0;
    {
        svc_req::Quiet quiet;
        std::vector<switch_transparent_elem> elems = four_tunnels();
        // Made before the tunnels exist and expected to be turned down, as the check below
        // requires. The replay later meets a refused call ahead of those that succeed and must
        // carry on past it.
        refused = qmdrv_switch_add_transparent_service(8, kPon, kOnuId, elems.data(), 4, 0, 0);
        ASSERT_EQ(add_tunnels(four_tunnels()), 0);
        // The processor refuses the second flow of the request; the host retries it.
        npd_sim::fail_call("Npd_Api_Flow_AddFlow", npd_sim::kErrFull, false, 1);
        failed = add_onu_services(onu_services());
        // The injected fault has to be gone before the retry, or it could strike there or in the
        // restart that follows.
        npd_sim::clear_faults();
        retried = add_onu_services(onu_services());
    }
    EXPECT_NE(refused, 0);
    EXPECT_NE(failed, 0);
    EXPECT_EQ(retried, 0);
    // Taken after the retry, so it holds whatever the failed attempt left behind as well as the
    // services the second attempt made.
    const Snapshot before = snapshot();
    const SimRestartResult r = restart(true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.writes, 0u);
    EXPECT_EQ(r.difference, "");
    EXPECT_EQ(report().differences, 0u) << report().first_difference;
    EXPECT_EQ(snapshot(), before) << fault_sweep::first_difference(before, snapshot());
    std::remove(journal.c_str());
}

// The second restart depends on the calls made after the first one being in the journal too. If a
// process that started warm did not go on recording, the ONU services and the multicast member
// would be absent from the second replay and the states would differ.
TEST(WarmStart, TwoRestartsInARowAndRequestsBetweenThem) {
    const std::string journal = temp_path("twice.journal");
    start_warm_card(journal);
    {
        svc_req::Quiet quiet;
        ASSERT_EQ(add_tunnels(four_tunnels()), 0);
    }
    ASSERT_TRUE(restart(true).ok);
    {
        svc_req::Quiet quiet;
        ASSERT_EQ(add_onu_services(onu_services()), 0);
        ASSERT_EQ(join(4, 1001), 0);
    }
    const Snapshot before = snapshot();
    const SimRestartResult r = restart(true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.writes, 0u);
    EXPECT_EQ(r.difference, "");
    EXPECT_EQ(snapshot(), before) << fault_sweep::first_difference(before, snapshot());
    // A cold restart starts the card empty and the journal anew.
    const SimRestartResult cold = restart(false);
    ASSERT_TRUE(cold.ok);
    // The warm checks turned round: writes are counted and a difference is found when the state is
    // really lost. This shows that the zeros demanded of the warm restarts are not what these
    // measures give in every case.
    EXPECT_GT(cold.writes, 0u);
    EXPECT_NE(cold.difference, "");
    EXPECT_EQ(report().mode, QMDRV_START_COLD);
    std::remove(journal.c_str());
}

// ------------------------------------------------------------ what the warm start checks

TEST(WarmStart, ADifferenceInTheProcessorIsReportedWithWhatWasExpected) {
    // The restart is done by hand here instead of through restart(), because the processor's state
    // has to be changed between the end of the old process and the start of the new one.
    const std::string journal = temp_path("differs.journal");
    start_warm_card(journal);
    {
        svc_req::Quiet quiet;
        ASSERT_EQ(add_tunnels(four_tunnels()), 0);
        ASSERT_EQ(add_onu_services({on_tunnels(translate(100, 1100), {101})}), 0);
    }
    // While the process is down, something else changes the translated flow's rule.
    uint32_t flow = UINT32_MAX;
    // The flow's number is looked up in the library's own table, whose indexes start at 0 while
    // the PON and internal ONU numbers start at 1. This must precede sim_end_library(), which puts
    // the library's memory back to its load image and so empties the table. UINT32_MAX stands for
    // a flow not found.
    for (const vlan_transparent &e :
         g_switch_onu_vlan_transparent[kPon - 1][switch_vro_qos_internal_onu(kOnuId) - 1].entry)
        if (e.used && e.tunnel_id == 101)
            flow = e.flowid;
    ASSERT_NE(flow, UINT32_MAX);
    std::string error;
    {
        svc_req::Quiet quiet;
        ASSERT_TRUE(sim_end_library(error)) << error;
    }
    // Equal to the rule the service made except for the first VLAN: translate(100, 1100) gave
    // vlan1=1100, this one has 999. One changed field of one rule should give exactly one
    // difference.
    const npd_vlan_oper_t other{1, 1, 999, 0};
    // Goes straight to the processor and not through a library request, so the journal knows
    // nothing of it and the replay still expects 1100.
    ASSERT_EQ(Npd_Api_Flow_SetUpVlanOperRule(flow, &other), 0u);
    ConsoleCapture console;
    ASSERT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, journal.c_str()), 0);
    // Stage 1 returns 0 although the states differ: a difference is reported, and does not make
    // the start fail.
    ASSERT_EQ(qmdrv_switch_init(0, 1), 0);
    const qmdrv_start_report r = report();
    EXPECT_EQ(r.differences, 1u);
    const std::string want = "flow " + std::to_string(flow) +
                             " upstream rule: expected {rm=1 add=1 vlan1=1100 vlan2=0}"
                             ", the processor holds {rm=1 add=1 vlan1=999 vlan2=0}";
    EXPECT_EQ(std::string(r.first_difference), want);
    EXPECT_NE(console.text().find(want), std::string::npos) << console.text();
    std::remove(journal.c_str());
}

TEST(WarmStart, TheStartModeIsChosenBeforeStageOneAndTheJournalMustBeAColdStarts) {
    const std::string journal = temp_path("mode.journal");
    svc_req::Quiet quiet;
    // The first four calls have bad arguments and answer QMDRV_E_PARAM: an unknown mode, then a
    // null, an empty and an overlong path. A well-formed path whose file can't be used answers
    // QMDRV_E_FAIL instead, as the cases after them show.
    EXPECT_EQ(qmdrv_switch_set_start_mode(2, nullptr), QMDRV_E_PARAM);
    EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, nullptr), QMDRV_E_PARAM);
    EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, ""), QMDRV_E_PARAM);
    EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, std::string(300, 'a').c_str()), QMDRV_E_PARAM);
    EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, journal.c_str()), QMDRV_E_FAIL); // no file
    {
        std::ofstream f(journal);
        // The header is accepted elsewhere in this form; what is wrong is the first call, a change
        // of the aging time where a cold start's stage 1 is required.
        f << "# qmdrv_switch journal 1\n> 1 set_agingtime unit=0 time=300\n< 1 0\n";
    }
    EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, journal.c_str()), QMDRV_E_FAIL);
    {
        std::ofstream f(journal);
        // The reverse case: the first call is a stage 1, but the header carries the number 99
        // instead of 1.
        f << "# qmdrv_switch journal 99\n> 1 init unit=0 stage=1\n< 1 0\n";
    }
    EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, journal.c_str()), QMDRV_E_FAIL);
    EXPECT_EQ(qmdrv_switch_get_start_report(nullptr), QMDRV_E_PARAM);
    // The path still holds the refused file. The cold start begins the journal anew, so old
    // contents do not hinder it.
    start_warm_card(journal);
    EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_COLD, nullptr), QMDRV_E_FAIL); // started
    // The warm-start journal needs every call: recording stays on.
    EXPECT_EQ(qmdrv_switch_journal_recording(0), QMDRV_E_FAIL);
    EXPECT_EQ(qmdrv_switch_journal_recording(1), QMDRV_OK);
    std::remove(journal.c_str());
}

// The card runs in a child process and the test reads its file, so the replay at the end starts
// from a library in which none of the card's requests were made.
TEST(WarmStart, TheWarmStartJournalReadsAsAJournalOnADesk) {
    const std::string journal = temp_path("desk.journal");
    // The card in a process of its own: this one is the desk.
    const std::string card = fault_sweep::in_child([&] {
        // The path was chosen outside the child, so both processes know it. The child leaves the
        // file in place for the test to read and returns an empty string on success, or else the
        // step that went wrong.
        start_warm_card(journal);
        svc_req::Quiet quiet;
        if (add_tunnels(four_tunnels()) != 0)
            return std::string("the tunnels failed");
        npd_sim::fail_call("Npd_Api_Flow_AddFlow", npd_sim::kErrFull);
        const int32_t rc = add_onu_services(onu_services());
        npd_sim::clear_faults();
        return std::string(rc != 0 ? "" : "the services did not fail");
    });
    ASSERT_EQ(card, "");
    // As the card leaves it while it runs: the file grown in steps, its end zeros.
    std::ifstream in(journal, std::ios::binary);
    // The extra parentheses round the first iterator keep the line from being read as a function
    // declaration. A std::string can hold the zeros at the file's end, so they reach the parser
    // with the rest.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\n! "), std::string::npos) << "the refusal's answer is noted";
    EXPECT_NE(text.find("\n? "), std::string::npos) << "reads are noted";
    EXPECT_NE(text.find('\0'), std::string::npos);
    sim_journal::Journal j;
    std::string error;
    ASSERT_TRUE(sim_journal::parse(text, j, error)) << error;
    // The start, the tunnels and the ONU services make at least three calls. It is an ASSERT
    // because the lines below index the list and take its last element.
    ASSERT_GE(j.calls.size(), 3u);
    EXPECT_TRUE(j.calls[0].starts_the_card());
    EXPECT_EQ(j.calls.back().name(), "add_onu_vlan_service");
    // The last call has its result line and is therefore complete, though it failed: "returned"
    // tells an answered call from an interrupted one, not a success from a failure. The driver's
    // failures recorded with it are what the replay needs to fail at the same place.
    EXPECT_TRUE(j.calls.back().returned);
    EXPECT_NE(j.calls.back().result, 0);
    EXPECT_FALSE(j.calls.back().driver_failures.empty());
    // On a desk the refused call fails again at the driver call that failed
    // on the card, and answers as it did there.
    {
        svc_req::Quiet quiet;
        const sim_journal::ReplayResult r = sim_journal::replay(j, {});
        // The first difference is turned into text, or into an empty string when there is none, so
        // a failure prints the report and not just a count.
        EXPECT_EQ(r.differences.empty() ? std::string() : r.differences[0].report(), "");
    }
    std::remove(journal.c_str());
}

// ------------------------------------------------------------ what a warm start says

TEST(WarmStart, AWarmStartSaysWhatItDidInsteadOfTheLinesOfTheCallsItReplays) {
    const std::string journal = temp_path("console.journal");
    start_warm_card(journal);
    {
        svc_req::Quiet quiet;
        ASSERT_EQ(add_tunnels(four_tunnels()), 0);
        ASSERT_EQ(join(4, 1001), 0);
    }
    // Declared outside the block because the capture has to end before the checks run; otherwise
    // their own messages could be captured too.
    SimRestartResult r;
    std::string text;
    {
        ConsoleCapture console;
        // Called directly, since restart() would silence the lines this test is about.
        r = sim_restart(true);
        text = console.text();
    }
    ASSERT_TRUE(r.ok) << r.error << text;
    EXPECT_EQ(r.writes, 0u);
    const qmdrv_start_report rep = report();
    // The cold start's lines belong to the start that initialised the processor.
    EXPECT_EQ(text.find("enNpdProductType"), std::string::npos) << text;
    EXPECT_EQ(text.find("time=80"), std::string::npos) << text;
    const std::string held =
        "warm start: " + journal + ": Npd_Api_Common_InitAll held, the processor keeps its state\r\n";
    // The numbers of replayed calls and held writes come from the report, so the line has to agree
    // with it without fixing a figure here. The two zeros are fixed: no call was interrupted, so
    // nothing was left to finish or send.
    const std::string counts = "warm start: calls replayed " + std::to_string(rep.calls) + ", processor writes held " +
                               std::to_string(rep.held) + "; interrupted calls finished 0, processor writes sent 0\r\n";
    // Stops before the duration, which differs from run to run.
    const std::string ready = "warm start: what the driver reads back agrees with the journal; ready in ";
    EXPECT_NE(text.find(held), std::string::npos) << text;
    EXPECT_NE(text.find(counts), std::string::npos) << text;
    EXPECT_NE(text.find(ready), std::string::npos) << text;
    // The order matters too: the start first says that the processor keeps its state, and says
    // that it is ready after the check.
    EXPECT_LT(text.find(held), text.find(ready));
    EXPECT_NE(text.find("second stage over!"), std::string::npos) << "stage 2 is the host's, as always";
    std::remove(journal.c_str());
}

// ------------------------------------------------------------ journals a warm start refuses

// The card's journal as the end of the process leaves it, the library ended.
std::string provisioned_then_ended(const std::string &journal) {
    // The journal is read while the library still runs, and the zeros at its end are cut off. If
    // there were none, find() would give npos and substr() would keep the whole text. The checks
    // are EXPECTs, as the function returns a value, so a caller has to ask HasFailure() and not
    // HasFatalFailure().
    start_warm_card(journal);
    svc_req::Quiet quiet;
    EXPECT_EQ(join(4, 1001), 0);
    EXPECT_EQ(add_tunnels(four_tunnels()), 0);
    EXPECT_EQ(add_onu_services(onu_services()), 0);
    std::ifstream in(journal, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    EXPECT_TRUE(sim_end_library(error)) << error;
    return text.substr(0, text.find('\0'));
}

// A cold start in the same process after a refusal: what the host falls back to.
void falls_back_to_a_cold_start(const std::string &journal) {
    // The refused warm mode must not stick: the same process may choose the cold mode next, with
    // the path of the journal just refused, and gets a working card.
    svc_req::Quiet quiet;
    ASSERT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_COLD, journal.c_str()), QMDRV_OK);
    ASSERT_EQ(qmdrv_switch_init(0, 1), 0);
    EXPECT_EQ(report().mode, QMDRV_START_COLD);
    EXPECT_EQ(report().result, 0);
    EXPECT_EQ(fault_sweep::disagreements(), std::vector<std::string>{});
}

TEST(WarmStart, TheJournalOfAnotherCardIsRefusedAndTheCardStartsCold) {
    const std::string journal = temp_path("other.journal");
    const std::string text = provisioned_then_ended(journal);
    ASSERT_FALSE(HasFailure());
    EXPECT_NE(text.find("\n# card: slot 1, slave 0\n"), std::string::npos) << text.substr(0, 200);
    // The simulated card is now a different one from the card that wrote the journal, while the
    // file itself is unchanged and complete.
    card_sim_set_slot(5);
    {
        ConsoleCapture console;
        EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, journal.c_str()), QMDRV_E_FAIL);
        EXPECT_NE(console.text().find("warm start: " + journal +
                                      " is the journal of the host card in slot 1; this is the host card in slot 5"),
                  std::string::npos)
            << console.text();
    }
    card_sim_set_slot(1);
    // With the slot right again, only the slave number differs, so this refusal shows that the
    // slave is compared as well.
    card_sim_set_slave(1);
    EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, journal.c_str()), QMDRV_E_FAIL);
    // Back to slave 0 in slot 5, so that the fall-back runs on the other card and not on the
    // journal's own.
    card_sim_set_slave(0);
    card_sim_set_slot(5);
    falls_back_to_a_cold_start(journal);
    std::remove(journal.c_str());
}

// Opening a FIFO for reading in the ordinary way blocks until something opens it for writing.
// Nothing does so here, so a start that opened the path before looking at its kind would hang this
// test.
TEST(WarmStart, WhatIsNoFileAtThePathIsRefusedWithoutWaitingOnIt) {
    const std::string dir = temp_path("dir");
    const std::string fifo = temp_path("fifo");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {dir, fifo}) {
        // Made anew in the loop, so that the message found for one path can't come from the other.
        ConsoleCapture console;
        EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, path.c_str()), QMDRV_E_FAIL) << path;
        EXPECT_NE(console.text().find("warm start: " + path + " is not a file"), std::string::npos) << console.text();
    }
    rmdir(dir.c_str());
    std::remove(fifo.c_str());
}

// Where a journal is cut: after every result line but the last (whole
// calls lost), within the line after each (a line lost in part), and in its
// header.
struct Cuts {
    // Each offset is the number of bytes to keep. The entry for the header is the last of
    // "within", and the cut-short test relies on that place.
    std::vector<size_t> whole, within;
};
// For "H\n> 1 a\n< 1 0\n> 2 b\n< 2 0\n", 26 bytes long, the first result line ends at byte 13. So
// "whole" gets 14, which keeps the first call complete, and "within" gets 18, which keeps "> 2 "
// of the next line too. The second result line ends the text and adds nothing, as a cut there
// would lose nothing. Then 10 is added for the header.
Cuts cuts_of(const std::string &text) {
    Cuts c;
    for (size_t at = text.find("\n< "); at != std::string::npos; at = text.find("\n< ", at + 1)) {
        const size_t end = text.find('\n', at + 1);
        if (end + 1 < text.size()) {
            c.whole.push_back(end + 1);
            c.within.push_back(end + 5);
        }
    }
    c.within.push_back(10);
    return c;
}

// A journal that lost its end: the warm start rebuilds what the journal has,
// finishes the call it ends in, and reports the flows of the processor the
// journal does not account for (here every call after a cut makes or
// changes flows).  Each start is a process of its own that provisions the
// card first (the journal's text is the same each time).
TEST(WarmStart, AJournalCutShortIsReportedAsSuchAndNothingBreaks) {
    // This first journal serves to count the cuts and to show their offsets in messages. The
    // children work out the offsets again from a journal of their own.
    const std::string text = fault_sweep::in_child([] { return provisioned_then_ended(temp_path("cut.journal")); });
    const Cuts cuts = cuts_of(text);
    ASSERT_GE(cuts.whole.size(), 3u) << text;
    // A cut is passed by its index and not by its offset, because the child applies it to the text
    // it has just produced. An index past the end means that the child's journal has fewer cuts,
    // and is reported as "another journal".
    auto warm_from = [](bool whole, size_t i) {
        return fault_sweep::in_child([whole, i] {
            const std::string journal = temp_path("cut.journal");
            const std::string mine = provisioned_then_ended(journal);
            std::remove(journal.c_str());
            const Cuts c = cuts_of(mine);
            const std::vector<size_t> &at = whole ? c.whole : c.within;
            if (i >= at.size())
                return std::string("another journal");
            const std::string part = temp_path("part.journal");
            {
                std::ofstream out(part, std::ios::binary);
                // Binary mode keeps the number of bytes written equal to the offset, with no
                // translation of line ends.
                out << mine.substr(0, at[i]);
            }
            svc_req::Quiet quiet;
            std::string got;
            if (qmdrv_switch_set_start_mode(QMDRV_START_WARM, part.c_str()) != QMDRV_OK) {
                got = "refused";
            } else {
                const int32_t rc = qmdrv_switch_init(0, 1);
                qmdrv_start_report rep{};
                (void)qmdrv_switch_get_start_report(&rep);
                got = "result " + std::to_string(rc) + " finished " + std::to_string(rep.finished) + " differences " +
                      std::to_string(rep.differences) + ": " + rep.first_difference;
            }
            std::remove(part.c_str());
            // Locks belong to the child and can't be looked at from the test, so a lock still held
            // is added to the text and searched for there.
            return got + (bep_sim::locks_held() != 0 ? " (a lock held)" : "");
        });
    };
    // A cut between calls leaves no call open, so nothing is finished and the start succeeds. The
    // flows of the lost calls are still in the processor, so the number of differences must not be
    // 0.
    for (size_t i = 0; i < cuts.whole.size(); ++i) {
        const std::string got = warm_from(true, i);
        EXPECT_TRUE(got.find("result 0 finished 0 differences ") == 0 &&
                    got.find(" differences 0:") == std::string::npos)
            << "cut at " << cuts.whole[i] << ": " << got;
    }
    for (size_t i = 0; i < cuts.within.size(); ++i) {
        // Either outcome is allowed when a line is cut in two: a refusal, or a start with whatever
        // result. What is ruled out is a child that gives no such answer or keeps a lock.
        const std::string got = warm_from(false, i);
        EXPECT_TRUE(got == "refused" || got.find("result ") == 0) << "cut at " << cuts.within[i] << ": " << got;
        EXPECT_EQ(got.find("lock held"), std::string::npos) << got;
    }
    EXPECT_EQ(warm_from(false, cuts.within.size() - 1), "refused") << "a journal cut in its header";
}

// ------------------------------------------------------------ the journal's other sinks

TEST(WarmStart, TheJournalsRingAndFileAreWrittenBesideTheWarmStartJournal) {
    const std::string journal = temp_path("beside.journal");
    const std::string file = temp_path("beside.file");
    start_warm_card(journal);
    ASSERT_EQ(qmdrv_switch_journal_ring(64), QMDRV_OK);
    // A small file, rotated while the card is provisioned.
    ASSERT_EQ(qmdrv_switch_journal_file(file.c_str(), QMDRV_JOURNAL_FILE_MIN_BYTES, 1, QMDRV_JOURNAL_FLUSH_LINE),
              QMDRV_OK);
    {
        svc_req::Quiet quiet;
        ASSERT_EQ(add_tunnels(four_tunnels()), 0);
        ASSERT_EQ(add_port_services(port_services()), 0);
        // The repeated adds and deletes produce enough lines to fill the small file, which the
        // check of "rotations" below confirms. The last round deletes the services, so the card
        // ends with the tunnels, the port services and the multicast member.
        for (int i = 0; i < 8; ++i) {
            ASSERT_EQ(add_onu_services(onu_services()), 0);
            ASSERT_EQ(del_onu_services(), 0);
        }
        ASSERT_EQ(join(4, 1001), 0);
    }
    qmdrv_journal_status status{};
    ASSERT_EQ(qmdrv_switch_journal_get_status(&status), QMDRV_OK);
    EXPECT_EQ(status.file_error, 0);
    EXPECT_GT(status.rotations, 0u);
    std::vector<char> ring(QMDRV_JOURNAL_RING_BYTES);
    uint32_t length = 0;
    ASSERT_EQ(qmdrv_switch_journal_read(0, ring.data(), static_cast<uint32_t>(ring.size()), &length), QMDRV_OK);
    // Built with the length the call gave; the rest of the buffer is not part of the journal.
    const std::string ring_text(ring.data(), length);
    std::ifstream f(file, std::ios::binary);
    const std::string file_text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::ifstream w(journal, std::ios::binary);
    std::string warm_text((std::istreambuf_iterator<char>(w)), std::istreambuf_iterator<char>());
    warm_text = warm_text.substr(0, warm_text.find('\0'));
    // The driver's answers are the warm-start journal's alone; every call and
    // result line of the others is in it, as they have it.
    for (const std::string &other : {ring_text, file_text}) {
        EXPECT_EQ(other.find("\n! "), std::string::npos);
        EXPECT_EQ(other.find("\n? "), std::string::npos);
        size_t lines = 0;
        // Walks through the lines. A last line without a newline ends at the text's size, and the
        // next position is then past the end and stops the loop: in "> a\n< b" the lines end at 3
        // and 7.
        for (size_t at = 0; at < other.size();) {
            size_t end = other.find('\n', at);
            if (end == std::string::npos)
                end = other.size();
            const std::string line = other.substr(at, end - at);
            // Other lines, such as headers, may differ between the journals and are skipped.
            if (!line.empty() && (line[0] == '>' || line[0] == '<')) {
                ++lines;
                // The newlines on both sides make this a match of the whole line. Without them "<
                // 1 0" would also be found inside "< 1 05".
                EXPECT_NE(warm_text.find("\n" + line + "\n"), std::string::npos) << line;
            }
            at = end + 1;
        }
        // Guards the loop above, which would pass without comparing anything if a journal were
        // empty.
        EXPECT_GT(lines, 4u);
    }
    // The rotation left the older part under the name with ".1", so there are two files to remove.
    // The restart below uses the warm-start journal alone.
    std::remove(file.c_str());
    std::remove((file + ".1").c_str());
    const Snapshot before = snapshot();
    const SimRestartResult r = restart(true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.writes, 0u);
    EXPECT_EQ(r.difference, "");
    EXPECT_EQ(snapshot(), before) << fault_sweep::first_difference(before, snapshot());
    std::remove(journal.c_str());
}

// ------------------------------------------------------------ a restart in the cold start

// The process ends during the cold stage 1 that began the journal: the warm
// start runs that stage 1 again, initialising the processor, and the card is
// as a cold start leaves it.
TEST(WarmStart, ARestartDuringTheColdStartRunsItAgainInFull) {
    const std::string cold = fault_sweep::in_child([] {
        start_warm_card(temp_path("cold.journal"));
        return fault_sweep::snapshot_text(snapshot());
    });
    std::vector<std::string> failures;
    // Numbers of processor calls within stage 1, from its very first to a late one. Should stage 1
    // ever make fewer than 280 calls, the last of them would not be reached and would be reported
    // as "no crash".
    for (const uint64_t k : {1u, 2u, 40u, 150u, 280u}) {
        const std::string got = fault_sweep::in_child([k] {
            const std::string journal = temp_path("stage1.journal");
            // These are the steps of start_warm_card() without its start: that would complete
            // stage 1, while here stage 1 has to run on the thread that is stopped.
            npd_sim::reset();
            card_sim_reset();
            vnetdev_sim::reset();
            shell_sim::reset();
            (void)cpu_test::ManualClock::get();
            cpu_test::ManualClock::install();
            sim_set_warm_journal(journal);
            svc_req::Quiet quiet;
            if (qmdrv_switch_set_start_mode(QMDRV_START_COLD, journal.c_str()) != QMDRV_OK)
                return std::string("no journal");
            // The stopped call does not return, so the thread is detached; a join would wait for
            // ever. The crash is armed on the thread just before stage 1, so that k counts from
            // its first call.
            std::thread([k] {
                npd_sim::crash_nth(k, true);
                (void)qmdrv_switch_init(0, 1);
            }).detach();
            // The wait has a limit, so a call number that is not reached ends as a failure with a
            // message and not as a hang.
            if (!npd_sim::wait_crashed(1, 20000))
                return std::string("no crash");
            ConsoleCapture console;
            const SimRestartResult rs = sim_restart(true);
            const std::string said = console.text();
            std::remove(journal.c_str());
            if (!rs.ok)
                return "restart: " + rs.error;
            qmdrv_start_report rep{};
            (void)qmdrv_switch_get_start_report(&rep);
            // A cold start after all: the host goes on as after one (it enables the uplinks).
            if (rep.mode != QMDRV_START_COLD || rep.result != 0 || rep.finished != 1 || rep.differences != 0 ||
                rep.writes == 0)
                return "mode " + std::to_string(rep.mode) + " result " + std::to_string(rep.result) + " finished " +
                       std::to_string(rep.finished) + " writes " + std::to_string(rep.writes) + ", differences " +
                       std::to_string(rep.differences) + ": " + rep.first_difference;
            // The states alone would not tell this apart from a silent second start; the console
            // also has to say that stage 1 ran again.
            if (said.find("it ran again and initialised the processor") == std::string::npos)
                return "not said: " + said;
            return fault_sweep::snapshot_text(snapshot());
        });
        // A text without a newline is one of the child's short error messages and is shown as it
        // is. A snapshot has many lines, so its first difference is shown instead.
        if (got != cold)
            failures.push_back("crash at call " + std::to_string(k) + ": " +
                               (got.find('\n') == std::string::npos
                                    ? got
                                    : fault_sweep::first_difference(fault_sweep::snapshot_from(cold),
                                                                    fault_sweep::snapshot_from(got))));
    }
    EXPECT_TRUE(failures.empty()) << joined(failures);
}

// ------------------------------------------------------------ the host's port conversions

// The host's own conversions: PON ports 4 and 5 change places.
uint32_t swapped(uint32_t port) { return port == 4u ? 5u : port == 5u ? 4u : port; }
// Swaps before converting, while the reverse function swaps after, which makes the two inverse to
// each other: logical 4 gives the physical port of 5, and that port gives logical 5 and then 4
// again. Swapping at the same end in both would break this.
int32_t swapped_log2phy(uint32_t port, uint16_t *out) { return qmdrv_switch_vro_log2phy_port(swapped(port), out); }
int32_t swapped_phy2log(uint32_t port, uint16_t *out) {
    const int32_t r = qmdrv_switch_vro_phy2log_port(port, out);
    // On an error the output is left as the library's conversion left it, and the error is passed
    // on.
    if (r == 0)
        *out = static_cast<uint16_t>(swapped(*out));
    return r;
}

// A host with conversions of its own registers them before the warm stage 1
// too: the replay then converts every port as the card did.
// The card provisioned with the host's own conversions, its process ended.
void provisioned_with_swapped_ports(const std::string &journal) {
    start_warm_card(journal);
    // Registered before the first service, so that the ports of the tunnels and services are
    // converted by them. With the card merely started, nothing provisioned earlier uses the
    // library's own conversions.
    ASSERT_EQ(switch_register_log2phy_port(swapped_log2phy), 0);
    ASSERT_EQ(switch_register_phy2log_port(swapped_phy2log), 0);
    svc_req::Quiet quiet;
    ASSERT_EQ(add_tunnels(four_tunnels()), 0);
    ASSERT_EQ(add_onu_services(onu_services()), 0);
}

TEST(WarmStart, TheHostsPortConversionsRegisteredBeforeStageOneServeTheReplay) {
    // Without them the replay programs other ports than the processor has, and the check says so.
    const std::string without = fault_sweep::in_child([] {
        const std::string journal = temp_path("conversions.journal");
        provisioned_with_swapped_ports(journal);
        svc_req::Quiet quiet;
        std::string error;
        const bool ended = sim_end_library(error);
        // A step that fails keeps the later ones from running, and the result is then "no start"
        // instead of a count read from a report that means nothing.
        const bool started = ended && qmdrv_switch_set_start_mode(QMDRV_START_WARM, journal.c_str()) == 0 &&
                             qmdrv_switch_init(0, 1) == 0;
        std::remove(journal.c_str());
        return started ? "differences " + std::to_string(report().differences) : std::string("no start");
    });
    // Both checks are needed: "no start" is also unequal to "differences 0", so the first one
    // makes sure that a warm start really took place.
    EXPECT_EQ(without.find("differences "), 0u) << without;
    EXPECT_NE(without, "differences 0");

    const std::string journal = temp_path("conversions.journal");
    provisioned_with_swapped_ports(journal);
    ASSERT_FALSE(HasFatalFailure());
    const Snapshot before = snapshot();
    svc_req::Quiet quiet;
    std::string error;
    ASSERT_TRUE(sim_end_library(error)) << error;
    // The end of the library also wiped the registration, so the host has to make it again. It
    // comes before stage 1 because the journal is replayed within that call.
    ASSERT_EQ(switch_register_log2phy_port(swapped_log2phy), 0);
    ASSERT_EQ(switch_register_phy2log_port(swapped_phy2log), 0);
    ASSERT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, journal.c_str()), 0);
    ASSERT_EQ(qmdrv_switch_init(0, 1), 0);
    const qmdrv_start_report rep = report();
    EXPECT_EQ(rep.differences, 0u) << rep.first_difference;
    EXPECT_EQ(rep.writes, 0u);
    // The replay includes the card's own stage 1, which must not put the library's conversion back
    // over the one the host registered.
    EXPECT_EQ(g_func_logicport_to_physicalport, &swapped_log2phy);
    EXPECT_EQ(snapshot(), before) << fault_sweep::first_difference(before, snapshot());
    std::remove(journal.c_str());
}

// ------------------------------------------------------------ the library's memory

TEST(WarmStart, TheEndOfTheProcessGivesTheLibraryItsMemoryAsAtLoad) {
    // Without the image taken at load there is nothing for sim_end_library() to restore, and the
    // comparisons below would mean nothing.
    ASSERT_TRUE(sim_library_image_taken());
    // Built before the card starts, to compare the memory with later.
    const LibraryImage at_load;
    start_warm_card(temp_path("memory.journal"));
    {
        svc_req::Quiet quiet;
        ASSERT_EQ(add_tunnels(four_tunnels()), 0);
        ASSERT_EQ(add_onu_services(onu_services()), 0);
        ASSERT_EQ(set_acl(dhcp_acl()), 0);
    }
    // Shows that the comparison notices the card's records. Otherwise an equal result after the
    // end could come from a comparison that sees nothing.
    EXPECT_NE(at_load.difference(), "");
    std::string error;
    ASSERT_TRUE(sim_end_library(error)) << error;
    EXPECT_EQ(at_load.difference(), "");
    EXPECT_EQ(bep_sim::locks_held(), 0u);
    // A task still running would go on working on memory that has just been reset, so each has to
    // be stopped or finished.
    for (const bep_sim::TaskState &t : bep_sim::tasks())
        EXPECT_TRUE(t.stopped || t.finished) << t.name;
    // Started again, cold, it is a card as any other.
    svc_req::Quiet quiet;
    // The simulators are not reset first: the processor still holds the earlier services, and the
    // cold start has to clear them away for the records and the processor to agree.
    ASSERT_TRUE(sim_start_card(true));
    EXPECT_EQ(fault_sweep::disagreements(), std::vector<std::string>{});
}

// ------------------------------------------------------------ a restart in the middle of a request

class WarmCrash : public ::testing::TestWithParam<Request> {};

// The request runs on a thread of its own that the processor stops for ever
// at its k-th call, as the end of the process would; the warm start then
// finishes it: the card is as the request done leaves it.
TEST_P(WarmCrash, ARestartAtAnyCallOfARequestFinishesIt) {
    // The first child counts the processor calls of the request and records the state it leaves.
    // Then there is one child for each chosen call, in which the request stops at that call, the
    // card restarts warm and its state is compared with the recorded one.
    const Request &r = GetParam();
    const std::string counted = fault_sweep::in_child([&] {
        provision(r, temp_path("count.journal"));
        svc_req::Quiet quiet;
        // provision() has already run the operation once, so it is taken back and run again for
        // counting. The crash runs go through the same sequence, so that the calls have the same
        // numbers and the final states can be compared.
        if (r.inverse() != 0)
            return std::string("the inverse failed");
        const uint64_t start = npd_sim::total_calls();
        if (r.operation() != 0)
            return std::string("the operation failed");
        return std::to_string(npd_sim::total_calls() - start) + "\n" + fault_sweep::snapshot_text(snapshot());
    });
    // On success the text is the count, a newline and the snapshot. The child's error messages
    // have no newline, so the ASSERT catches them and prints them.
    const size_t nl = counted.find('\n');
    ASSERT_NE(nl, std::string::npos) << counted;
    const uint64_t calls = std::stoull(counted.substr(0, nl));
    const std::string done = counted.substr(nl + 1);
    // With no calls the loop below would not run at all, and the test would pass without a single
    // restart.
    ASSERT_GT(calls, 0u);

    uint64_t runs = 0;
    std::vector<std::string> failures;
    for (uint64_t k = 1; k <= calls; k += QMDRV_WARM_CRASH_STRIDE) {
        const std::string got = fault_sweep::in_child([&] {
            const std::string journal = temp_path("crash.journal");
            provision(r, journal);
            svc_req::Quiet quiet;
            // Finished before the crash is armed, so the inverse is complete in the journal and k
            // counts the calls of the operation alone.
            if (r.inverse() != 0)
                return std::string("the inverse failed");
            std::thread([k, &r] {
                npd_sim::crash_nth(k, true);
                (void)r.operation();
            }).detach();
            if (!npd_sim::wait_crashed(1, 20000))
                return std::string("no crash");
            // The stopped thread is still in the middle of its request here, as the restart has to
            // cope with a call that has no result in the journal.
            const SimRestartResult rs = sim_restart(true);
            std::remove(journal.c_str());
            if (!rs.ok)
                return "restart: " + rs.error;
            qmdrv_start_report rep{};
            (void)qmdrv_switch_get_start_report(&rep);
            // Exactly one call was open when the process ended, so one has to be finished. A 0
            // would mean that the replay took the request as complete or lost it.
            if (rep.finished != 1 || rep.differences != 0)
                return "finished " + std::to_string(rep.finished) + ", differences " + std::to_string(rep.differences) +
                       ": " + rep.first_difference;
            // Checked before the comparison of states, since a list of the records that do not fit
            // the processor says more than the first differing line.
            const std::vector<std::string> problems = fault_sweep::disagreements();
            if (!problems.empty())
                return "disagreements:" + joined(problems);
            return fault_sweep::snapshot_text(snapshot());
        });
        ++runs;
        // The size is tested as well as the newline because an error can have several lines, as
        // the list of disagreements does. Such a text is not a snapshot and must be shown as it
        // is; one of 200 characters or more with a newline is compared as a snapshot.
        if (got != done)
            failures.push_back("crash at call " + std::to_string(k) + ": " +
                               (got.find('\n') == std::string::npos || got.size() < 200
                                    ? got
                                    : fault_sweep::first_difference(fault_sweep::snapshot_from(done),
                                                                    fault_sweep::snapshot_from(got))));
    }
    // Shows how much was covered: with a stride above 1 the number of restarts falls below the
    // number of calls.
    std::printf("[ crash ] %s: %llu calls, %llu restarts\n", r.name, static_cast<unsigned long long>(calls),
                static_cast<unsigned long long>(runs));
    EXPECT_TRUE(failures.empty()) << joined(failures);
}

INSTANTIATE_TEST_SUITE_P(EachKind, WarmCrash, ::testing::ValuesIn(kRequests), request_name);

// ------------------------------------------------------------ the simulator

TEST(WarmStart, TheSimulatorsScriptLosesNoFrameAcrossAWarmRestartAndSomeAcrossAColdOne) {
    const std::string script = temp_path("script.txt");
    {
        // Each restart stands between its own start and stop of the traffic, so the output has two
        // lines of counts, the warm one first. The service added for VOLT 4 and deleted again puts
        // a delete into the journal to be replayed.
        std::ofstream f(script);
        f << "sim link 52 up\n"
             "switch test vlanservice 1 2 17 100 200\n"
             "switch test vlanservice 2 5 30 300 400\n"
             "switch test vlanservice 4 1 20 100 200\n"
             "switch del vlanservice 4 1\n"
             "switch test onuqinq 0 4 1 2 20 100 200 2 300 0\n"
             "set switch multicast add volt 1 vlan 200 group_mac 01:00:5e:01:02:03 pon 1 tunnel 17\n"
             "sim traffic start\n"
             "sim restart warm\n"
             "sim traffic stop\n"
             "sim traffic start\n"
             "sim restart cold\n"
             "sim traffic stop\n";
    }
    // Must outlive argv and stay unchanged while the simulator runs, because argv points into
    // these strings.
    std::vector<std::string> args = {"qmdrv_sim", "--quiet", "--script", script};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // The closing null pointer is what a main function may expect at argv[argc]; the count passed
    // below leaves it out.
    argv.push_back(nullptr);
    ConsoleCapture out;
    const int status = qmdrv_sim_main(static_cast<int>(args.size()), argv.data());
    const std::string text = out.text();
    std::remove(script.c_str());
    EXPECT_EQ(status, 0) << text;
    // The duration is left open, while 0 writes and an equal state are required. The optional
    // carriage return allows for either form of line end.
    const std::regex warm("restart warm: [0-9.]+ ms, 0 processor writes, state equal\r?\n");
    EXPECT_TRUE(std::regex_search(text, warm)) << text;
    std::smatch m;
    const std::regex traffic("traffic: sent=([0-9]+) received=([0-9]+) lost=([0-9]+)");
    // The matches refer to positions in "text" and hold no copies, so "text" must stay alive and
    // unchanged as long as they are used.
    std::vector<std::smatch> counts;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), traffic); it != std::sregex_iterator(); ++it)
        counts.push_back(*it);
    // An ASSERT, as both entries are indexed below: number 0 is the traffic over the warm restart,
    // number 1 that over the cold one.
    ASSERT_EQ(counts.size(), 2u) << text;
    // Without frames sent, equal counts and a loss of 0 would prove nothing.
    EXPECT_GT(std::stoul(counts[0][1]), 0u);
    EXPECT_EQ(counts[0][1], counts[0][2]);
    EXPECT_EQ(counts[0][3], "0");
    EXPECT_GT(std::stoul(counts[1][3]), 0u) << "a cold restart loses the services' frames";
}

} // namespace
