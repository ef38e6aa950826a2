// Warm start: a restart of the control process while the processor keeps
// its state.  The library's memory after the end of a process is its load
// image; a warm start after each kind of request (services, deletes,
// refused requests, failed ones) writes nothing to the processor and
// rebuilds the same records, and the same requests afterwards give a card
// never restarted its state; a restart at any processor call of a request
// finishes it; the simulator's script shows no frame lost.
#include <gtest/gtest.h>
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
#include "console_capture.h"
#include "fault_scenarios.h"
#include "fault_sweep_support.h"
#include "library_image.h"
#include "qmdrv_switch_host.h"
#include "qmdrv_switch_journal.h"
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
#define QMDRV_WARM_CRASH_STRIDE 1
#endif

std::string temp_path(const std::string &name) {
    static unsigned n = 0;
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/qmdrv_warm_" + std::to_string(getpid()) +
           "_" + std::to_string(++n) + "_" + name;
}

// The card as the simulator starts it, its tasks asleep (their clock does
// not move), writing a warm-start journal.
void start_warm_card(const std::string &journal) {
    npd_sim::reset();
    card_sim_reset();
    vnetdev_sim::reset();
    shell_sim::reset();
    (void)cpu_test::ManualClock::get();
    cpu_test::ManualClock::install();
    sim_set_warm_journal(journal);
    svc_req::Quiet quiet;
    ASSERT_TRUE(sim_start_card(true));
}

SimRestartResult restart(bool warm) {
    svc_req::Quiet quiet;
    return sim_restart(warm);
}

qmdrv_start_report report() {
    qmdrv_start_report r{};
    EXPECT_EQ(qmdrv_switch_get_start_report(&r), 0);
    return r;
}

std::string joined(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &l : v)
        s += "\n  " + l;
    return s;
}

// ------------------------------------------------------------ the requests

void with_tunnels() { ASSERT_EQ(add_tunnels(four_tunnels()), 0); }

const std::vector<switch_vlan_xlate_profile> &port_services() {
    static const std::vector<switch_vlan_xlate_profile> v = {translate(100, 1000), stack(kNone, 2000),
                                                             range(10, 250, 3000), tag_untagged(500)};
    return v;
}

// A request of the host, with what it needs before and its inverse.
struct Request {
    const char *name;
    std::function<void()> setup;
    std::function<int32_t()> operation;
    std::function<int32_t()> inverse;
};

void PrintTo(const Request &r, std::ostream *os) { *os << r.name; }

// A request's name as a test's: letters and digits, the rest '_'.
std::string request_name(const ::testing::TestParamInfo<Request> &param) {
    std::string n;
    for (const char *c = param.param.name; *c != '\0'; ++c)
        n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return n;
}

const Request kRequests[] = {
    {"transparent service of four tunnels", nullptr, [] { return add_tunnels(four_tunnels()); }, del_tunnels},
    {"transparent service delete", with_tunnels, del_tunnels, [] { return add_tunnels(four_tunnels()); }},
    {"port VLAN services of every kind", with_tunnels, [] { return add_port_services(port_services()); },
     del_port_services},
    {"port VLAN service delete by port",
     [] {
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
         const int32_t a = qmdrv_switch_set_agingtime(0, 300);
         return a != 0 ? a : qmdrv_switch_set_volt_mac_learn_limit(kVolt, 100);
     },
     [] { return qmdrv_switch_set_agingtime(0, 80); }},
    {"uplink link reports", nullptr,
     [] {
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
    if (r.setup)
        r.setup();
    ASSERT_EQ(r.operation(), 0);
}

// What the same requests after it give: the inverse, the operation again.
std::string afterwards(const Request &r) {
    svc_req::Quiet quiet;
    const int32_t undo = r.inverse();
    const Snapshot undone = snapshot();
    const int32_t again = r.operation();
    return "inverse " + std::to_string(undo) + " again " + std::to_string(again) + "\n" +
           fault_sweep::snapshot_text(undone) + "\n" + fault_sweep::snapshot_text(snapshot());
}

class WarmRequest : public ::testing::TestWithParam<Request> {};

TEST_P(WarmRequest, RestartsWithoutAWriteAndGoesOnAsACardNeverRestarted) {
    const Request &r = GetParam();
    const std::string never = fault_sweep::in_child([&] {
        provision(r, temp_path("never.journal"));
        return afterwards(r);
    });

    const std::string journal = temp_path("warm.journal");
    provision(r, journal);
    ASSERT_FALSE(HasFatalFailure());
    const Snapshot before = snapshot();
    const SimRestartResult restarted = restart(true);
    ASSERT_TRUE(restarted.ok) << restarted.error;
    EXPECT_EQ(restarted.writes, 0u);
    EXPECT_EQ(restarted.difference, "");
    const qmdrv_start_report rep = report();
    EXPECT_EQ(rep.mode, QMDRV_START_WARM);
    EXPECT_EQ(rep.result, 0);
    EXPECT_EQ(rep.differences, 0u) << rep.first_difference;
    EXPECT_EQ(rep.checked, 1u);
    EXPECT_GT(rep.held, 0u);
    EXPECT_EQ(snapshot(), before) << fault_sweep::first_difference(before, snapshot());
    EXPECT_EQ(fault_sweep::disagreements(), std::vector<std::string>{});

    const std::string after = afterwards(r);
    EXPECT_EQ(after, never) << fault_sweep::first_line_difference(never, after);
    std::remove(journal.c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryKind, WarmRequest, ::testing::ValuesIn(kRequests), request_name);

// ------------------------------------------------------------ refused and failed requests

TEST(WarmStart, RefusedAndFailedRequestsAreTakenAgainAsThenAndWriteNothing) {
    const std::string journal = temp_path("failed.journal");
    start_warm_card(journal);
    int32_t refused = 0, failed = 0, retried = 0;
    {
        svc_req::Quiet quiet;
        std::vector<switch_transparent_elem> elems = four_tunnels();
        refused = qmdrv_switch_add_transparent_service(8, kPon, kOnuId, elems.data(), 4, 0, 0);
        ASSERT_EQ(add_tunnels(four_tunnels()), 0);
        // The processor refuses the second flow of the request; the host retries it.
        npd_sim::fail_call("Npd_Api_Flow_AddFlow", npd_sim::kErrFull, false, 1);
        failed = add_onu_services(onu_services());
        npd_sim::clear_faults();
        retried = add_onu_services(onu_services());
    }
    EXPECT_NE(refused, 0);
    EXPECT_NE(failed, 0);
    EXPECT_EQ(retried, 0);
    const Snapshot before = snapshot();
    const SimRestartResult r = restart(true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.writes, 0u);
    EXPECT_EQ(r.difference, "");
    EXPECT_EQ(report().differences, 0u) << report().first_difference;
    EXPECT_EQ(snapshot(), before) << fault_sweep::first_difference(before, snapshot());
    std::remove(journal.c_str());
}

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
    EXPECT_GT(cold.writes, 0u);
    EXPECT_NE(cold.difference, "");
    EXPECT_EQ(report().mode, QMDRV_START_COLD);
    std::remove(journal.c_str());
}

// ------------------------------------------------------------ what the warm start checks

TEST(WarmStart, ADifferenceInTheProcessorIsReportedWithWhatWasExpected) {
    const std::string journal = temp_path("differs.journal");
    start_warm_card(journal);
    {
        svc_req::Quiet quiet;
        ASSERT_EQ(add_tunnels(four_tunnels()), 0);
        ASSERT_EQ(add_onu_services({on_tunnels(translate(100, 1100), {101})}), 0);
    }
    // While the process is down, something else changes the translated flow's rule.
    uint32_t flow = UINT32_MAX;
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
    const npd_vlan_oper_t other{1, 1, 999, 0};
    ASSERT_EQ(Npd_Api_Flow_SetUpVlanOperRule(flow, &other), 0u);
    ConsoleCapture console;
    ASSERT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, journal.c_str()), 0);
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
    EXPECT_EQ(qmdrv_switch_set_start_mode(2, nullptr), QMDRV_E_PARAM);
    EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, nullptr), QMDRV_E_PARAM);
    EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, ""), QMDRV_E_PARAM);
    EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, std::string(300, 'a').c_str()), QMDRV_E_PARAM);
    EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, journal.c_str()), QMDRV_E_FAIL); // no file
    {
        std::ofstream f(journal);
        f << "# qmdrv_switch journal 1\n> 1 set_agingtime unit=0 time=300\n< 1 0\n";
    }
    EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, journal.c_str()), QMDRV_E_FAIL);
    {
        std::ofstream f(journal);
        f << "# qmdrv_switch journal 99\n> 1 init unit=0 stage=1\n< 1 0\n";
    }
    EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_WARM, journal.c_str()), QMDRV_E_FAIL);
    EXPECT_EQ(qmdrv_switch_get_start_report(nullptr), QMDRV_E_PARAM);
    start_warm_card(journal);
    EXPECT_EQ(qmdrv_switch_set_start_mode(QMDRV_START_COLD, nullptr), QMDRV_E_FAIL); // started
    // The warm-start journal needs every call: recording stays on.
    EXPECT_EQ(qmdrv_switch_journal_recording(0), QMDRV_E_FAIL);
    EXPECT_EQ(qmdrv_switch_journal_recording(1), QMDRV_OK);
    std::remove(journal.c_str());
}

TEST(WarmStart, TheWarmStartJournalReadsAsAJournalOnADesk) {
    const std::string journal = temp_path("desk.journal");
    // The card in a process of its own: this one is the desk.
    const std::string card = fault_sweep::in_child([&] {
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
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\n! "), std::string::npos) << "the refusal's answer is noted";
    EXPECT_NE(text.find("\n? "), std::string::npos) << "reads are noted";
    EXPECT_NE(text.find('\0'), std::string::npos);
    sim_journal::Journal j;
    std::string error;
    ASSERT_TRUE(sim_journal::parse(text, j, error)) << error;
    ASSERT_GE(j.calls.size(), 3u);
    EXPECT_TRUE(j.calls[0].starts_the_card());
    EXPECT_EQ(j.calls.back().name(), "add_onu_vlan_service");
    EXPECT_TRUE(j.calls.back().returned);
    EXPECT_NE(j.calls.back().result, 0);
    EXPECT_FALSE(j.calls.back().driver_failures.empty());
    // On a desk the refused call fails again at the driver call that failed
    // on the card, and answers as it did there.
    {
        svc_req::Quiet quiet;
        const sim_journal::ReplayResult r = sim_journal::replay(j, {});
        EXPECT_EQ(r.differences.empty() ? std::string() : r.differences[0].report(), "");
    }
    std::remove(journal.c_str());
}

// ------------------------------------------------------------ the library's memory

TEST(WarmStart, TheEndOfTheProcessGivesTheLibraryItsMemoryAsAtLoad) {
    ASSERT_TRUE(sim_library_image_taken());
    const LibraryImage at_load;
    start_warm_card(temp_path("memory.journal"));
    {
        svc_req::Quiet quiet;
        ASSERT_EQ(add_tunnels(four_tunnels()), 0);
        ASSERT_EQ(add_onu_services(onu_services()), 0);
        ASSERT_EQ(set_acl(dhcp_acl()), 0);
    }
    EXPECT_NE(at_load.difference(), "");
    std::string error;
    ASSERT_TRUE(sim_end_library(error)) << error;
    EXPECT_EQ(at_load.difference(), "");
    EXPECT_EQ(bep_sim::locks_held(), 0u);
    for (const bep_sim::TaskState &t : bep_sim::tasks())
        EXPECT_TRUE(t.stopped || t.finished) << t.name;
    // Started again, cold, it is a card as any other.
    svc_req::Quiet quiet;
    ASSERT_TRUE(sim_start_card(true));
    EXPECT_EQ(fault_sweep::disagreements(), std::vector<std::string>{});
}

// ------------------------------------------------------------ a restart in the middle of a request

const Request kCrashed[] = {
    kRequests[0],  // transparent service
    kRequests[1],  // its delete
    kRequests[2],  // port VLAN services
    kRequests[4],  // ONU VLAN services
    kRequests[7],  // their delete
    kRequests[8],  // private communication
    kRequests[9],  // multicast join
    kRequests[11], // IP bind
    kRequests[13], // user ACL
};

class WarmCrash : public ::testing::TestWithParam<Request> {};

// The request runs on a thread of its own that the processor stops for ever
// at its k-th call, as the end of the process would; the warm start then
// finishes it: the card is as the request done leaves it.
TEST_P(WarmCrash, ARestartAtAnyCallOfARequestFinishesIt) {
    const Request &r = GetParam();
    const std::string counted = fault_sweep::in_child([&] {
        provision(r, temp_path("count.journal"));
        svc_req::Quiet quiet;
        if (r.inverse() != 0)
            return std::string("the inverse failed");
        const uint64_t start = npd_sim::total_calls();
        if (r.operation() != 0)
            return std::string("the operation failed");
        return std::to_string(npd_sim::total_calls() - start) + "\n" + fault_sweep::snapshot_text(snapshot());
    });
    const size_t nl = counted.find('\n');
    ASSERT_NE(nl, std::string::npos) << counted;
    const uint64_t calls = std::stoull(counted.substr(0, nl));
    const std::string done = counted.substr(nl + 1);
    ASSERT_GT(calls, 0u);

    uint64_t runs = 0;
    std::vector<std::string> failures;
    for (uint64_t k = 1; k <= calls; k += QMDRV_WARM_CRASH_STRIDE) {
        const std::string got = fault_sweep::in_child([&] {
            const std::string journal = temp_path("crash.journal");
            provision(r, journal);
            svc_req::Quiet quiet;
            if (r.inverse() != 0)
                return std::string("the inverse failed");
            std::thread([k, &r] {
                npd_sim::crash_nth(k, true);
                (void)r.operation();
            }).detach();
            if (!npd_sim::wait_crashed(1, 20000))
                return std::string("no crash");
            const SimRestartResult rs = sim_restart(true);
            std::remove(journal.c_str());
            if (!rs.ok)
                return "restart: " + rs.error;
            qmdrv_start_report rep{};
            (void)qmdrv_switch_get_start_report(&rep);
            if (rep.finished != 1 || rep.differences != 0)
                return "finished " + std::to_string(rep.finished) + ", differences " + std::to_string(rep.differences) +
                       ": " + rep.first_difference;
            const std::vector<std::string> problems = fault_sweep::disagreements();
            if (!problems.empty())
                return "disagreements:" + joined(problems);
            return fault_sweep::snapshot_text(snapshot());
        });
        ++runs;
        if (got != done)
            failures.push_back("crash at call " + std::to_string(k) + ": " +
                               (got.find('\n') == std::string::npos || got.size() < 200
                                    ? got
                                    : fault_sweep::first_difference(fault_sweep::snapshot_from(done),
                                                                    fault_sweep::snapshot_from(got))));
    }
    std::printf("[ crash ] %s: %llu calls, %llu restarts\n", r.name, static_cast<unsigned long long>(calls),
                static_cast<unsigned long long>(runs));
    EXPECT_TRUE(failures.empty()) << joined(failures);
}

INSTANTIATE_TEST_SUITE_P(EachKind, WarmCrash, ::testing::ValuesIn(kCrashed), request_name);

// ------------------------------------------------------------ the simulator

TEST(WarmStart, TheSimulatorsScriptLosesNoFrameAcrossAWarmRestartAndSomeAcrossAColdOne) {
    const std::string script = temp_path("script.txt");
    {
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
    std::vector<std::string> args = {"qmdrv_sim", "--quiet", "--script", script};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ConsoleCapture out;
    const int status = qmdrv_sim_main(static_cast<int>(args.size()), argv.data());
    const std::string text = out.text();
    std::remove(script.c_str());
    EXPECT_EQ(status, 0) << text;
    const std::regex warm("restart warm: [0-9.]+ ms, 0 processor writes, state equal\r?\n");
    EXPECT_TRUE(std::regex_search(text, warm)) << text;
    std::smatch m;
    const std::regex traffic("traffic: sent=([0-9]+) received=([0-9]+) lost=([0-9]+)");
    std::vector<std::smatch> counts;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), traffic); it != std::sregex_iterator(); ++it)
        counts.push_back(*it);
    ASSERT_EQ(counts.size(), 2u) << text;
    EXPECT_GT(std::stoul(counts[0][1]), 0u);
    EXPECT_EQ(counts[0][1], counts[0][2]);
    EXPECT_EQ(counts[0][3], "0");
    EXPECT_GT(std::stoul(counts[1][3]), 0u) << "a cold restart loses the services' frames";
}

} // namespace
