// Steering and observation of the simulated network processor: call
// counters, fault injection, null mode, the trace and the JSON dump.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "npd_api.h"
#include "npd_sim.h"

#if NPD_SIM_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

namespace {

using namespace npd_sim;

// The simulator is one process-wide state behind free functions, so it is put back both before and
// after a test: nothing inherited from earlier, and no armed fault, null mode or trace left for
// whoever runs next.
class NpdSimControl : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
};

// Fields not set here stay zero, which is why the trace test expects type=0, vlan2=0 and untag=0
// in the printed record.
npd_flow_record_t rec(uint32_t port, uint32_t tunnel, uint16_t vlan) {
    npd_flow_record_t r{};
    r.mng_port = port;
    r.tunnel = tunnel;
    r.vlan1 = vlan;
    r.valid = 1;
    return r;
}

TEST_F(NpdSimControl, CountsCallsPerNameAndInAll) {
    npd_flow_record_t r = rec(1, 1, 10);
    EXPECT_EQ(0u, Npd_Api_Flow_AddFlow(1, &r));
    EXPECT_EQ(kErrExists, Npd_Api_Flow_AddFlow(1, &r)); // refused calls count too
    EXPECT_EQ(0u, Npd_Api_Vlan_AddVsVlan(5));
    EXPECT_EQ(2u, call_count("Npd_Api_Flow_AddFlow"));
    EXPECT_EQ(1u, call_count("Npd_Api_Vlan_AddVsVlan"));
    EXPECT_EQ(0u, call_count("Npd_Api_Flow_DelFlow"));
    // An unknown name reads as 0 instead of failing. Neither this lookup nor the one for the
    // uncalled DelFlow adds an entry, since the map size checked below is still 2.
    EXPECT_EQ(0u, call_count("no such call"));
    EXPECT_EQ(3u, total_calls());
    EXPECT_EQ(2u, call_counts().size());
    // This is the full list of simulated functions, not just those called so far, so the number
    // has to change when a function is added or removed.
    EXPECT_EQ(106u, function_names().size());
    reset();
    EXPECT_EQ(0u, total_calls());
    EXPECT_EQ(nullptr, flow(1));
}

#if NPD_SIM_HAVE_JSON
TEST_F(NpdSimControl, ResetReturnsEveryObjectToPowerOn) {
    // The whole state is compared as one string, so whatever the dump prints and reset() misses
    // shows up as a difference, without listing the fields here.
    const std::string power_on = dump_json(-1);
    npd_flow_record_t r = rec(1, 1, 10);
    npd_port_mapping_t m{};
    m.mng_port = 1;
    m.tunnel = 2;
    ASSERT_EQ(0u, Npd_Api_Flow_AddPortMapping(40, 0, &m)); // mapped, never created
    ASSERT_EQ(0u, Npd_Api_Flow_AddFlow(41, &r));
    ASSERT_EQ(0u, Npd_Api_Flow_McFlowInit(16368, 0, 4095, 2048));
    ASSERT_EQ(0u, Npd_Api_Vlan_SetVlanUpMacMode(0, 1)); // attribute of an absent row
    ASSERT_EQ(0u, Npd_Api_Vlan_SetUnKnownTrafficPolicy(7, 1, 1));
    ASSERT_EQ(0u, Npd_Api_Vlan_AddVsVlan(0x1064));
    ASSERT_EQ(0u, Npd_Api_Flow_AddFlowToVlan(0, 0x1064, 41));
    ASSERT_EQ(0u, Npd_Api_Port_SetPortEnable(52, 0));
    ASSERT_EQ(0u, Npd_Api_Mac_SetAgeTime(1, 80));
    ASSERT_EQ(0u, Npd_Api_Cputr_SetToCpuChannelID(29, 0, 0));
    set_null_mode(true);
    trace_to_ring();
    fail_nth(5);
    reset();
    EXPECT_EQ(power_on, dump_json(-1));
    EXPECT_FALSE(null_mode());
    EXPECT_FALSE(tracing());
    // Flow 41 was also added before the reset; had it survived, this call would answer kErrExists.
    EXPECT_EQ(0u, Npd_Api_Flow_AddFlow(41, &r)); // no fault armed any more
}
#endif

// Thread t adds the ids t * 500 to t * 500 + 499, so the ranges never overlap (thread 7 has 3500
// to 3999) and no call is refused as a duplicate. A lost update in the flow table or in the
// counters would leave fewer than 4000.
TEST_F(NpdSimControl, CallsFromManyThreadsAreAllKept) {
    constexpr int kThreads = 8, kPer = 500;
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t)
        ts.emplace_back([t] {
            for (int i = 0; i < kPer; ++i) {
                npd_flow_record_t r = rec(0, static_cast<uint32_t>(i), 10);
                Npd_Api_Flow_AddFlow(static_cast<uint32_t>(t * kPer + i), &r);
            }
        });
    // All threads must be finished before the totals are read.
    for (auto &t : ts)
        t.join();
    EXPECT_EQ(static_cast<uint32_t>(kThreads * kPer), flow_count());
    EXPECT_EQ(static_cast<uint64_t>(kThreads * kPer), call_count("Npd_Api_Flow_AddFlow"));
}

// A failed call answers the injected code and changes nothing.
TEST_F(NpdSimControl, FaultsByCountNameAndPattern) {
    // One row is a way to arm a fault and the answers it should give to the calls AddFlow 1,
    // AddVsVlan 10, AddFlow 2, AddVsVlan 11 and AddVsVlan 12. With a fault on AddVsVlan that lets
    // one pass and then persists, VLAN 10 succeeds and 11 and 12 fail, giving {0, 0, 0,
    // kErrInjected, kErrInjected}.
    struct Case {
        const char *what;
        // Kept as a function, not as a ready fault id, because the loop resets the simulator first
        // and a fault armed while the table is built would be lost.
        std::function<int()> arm;
        std::vector<uint32_t> expect; // results of the five calls below
    } cases[] = {
        {"3rd call from now, once", [] { return fail_nth(3); }, {0, 0, kErrInjected, 0, 0}},
        {"3rd call from now, persistent", [] { return fail_nth(3, 0x123, true); }, {0, 0, 0x123, 0x123, 0x123}},
        {"by name, once", [] { return fail_call("Npd_Api_Vlan_AddVsVlan", 0x555); }, {0, 0x555, 0, 0, 0}},
        {"by name after one passes, persistent",
         [] { return fail_call("Npd_Api_Vlan_AddVsVlan", kErrInjected, true, 1); },
         {0, 0, 0, kErrInjected, kErrInjected}},
        {"by pattern", [] { return fail_pattern("Npd_Api_Vlan_*", 0x777, true); }, {0, 0x777, 0, 0x777, 0x777}},
        {"pattern matching nothing", [] { return fail_pattern("Npd_Api_Nothing*"); }, {0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        reset();
        int id = c.arm();
        npd_flow_record_t r = rec(1, 1, 10);
        std::vector<uint32_t> got;
        got.push_back(Npd_Api_Flow_AddFlow(1, &r));
        got.push_back(Npd_Api_Vlan_AddVsVlan(10));
        got.push_back(Npd_Api_Flow_AddFlow(2, &r));
        got.push_back(Npd_Api_Vlan_AddVsVlan(11));
        got.push_back(Npd_Api_Vlan_AddVsVlan(12));
        EXPECT_EQ(c.expect, got) << c.what;
        // The five calls are all valid on an empty simulator, so each non-zero answer must be an
        // injected one. With a single fault armed, its own hits and the overall total have to
        // agree: 3 for the persistent third-call fault.
        uint64_t failed = 0;
        for (uint32_t rc : got)
            failed += rc != 0;
        EXPECT_EQ(failed, fault_hits(id)) << c.what;
        EXPECT_EQ(failed, injected_total()) << c.what;
        // The failed calls built nothing.
        EXPECT_EQ(got[0] == 0, flow(1) != nullptr) << c.what;
        EXPECT_EQ(got[2] == 0, flow(2) != nullptr) << c.what;
        EXPECT_EQ(got[1] == 0, vsvlan(10) != nullptr) << c.what;
        EXPECT_EQ(got[4] == 0, vsvlan(12) != nullptr) << c.what;
        // Calls that were made to fail are counted like the others.
        EXPECT_EQ(5u, total_calls()) << c.what;
    }
}

TEST_F(NpdSimControl, ClearingFaultsRestoresNormalAnswers) {
    int a = fail_call("Npd_Api_Vlan_AddVsVlan", kErrInjected, true);
    fail_pattern("Npd_Api_Mac_*", 0x42, true);
    EXPECT_EQ(kErrInjected, Npd_Api_Vlan_AddVsVlan(1));
    clear_fault(a);
    // The same VLAN can be added now because the injected failure created nothing.
    EXPECT_EQ(0u, Npd_Api_Vlan_AddVsVlan(1));
    // The hit count of a fault can still be read by its id after the fault is cleared.
    EXPECT_EQ(1u, fault_hits(a));
    // Clearing one fault by id leaves the others armed.
    EXPECT_EQ(0x42u, Npd_Api_Mac_SetAgeMode(1));
    clear_faults();
    EXPECT_EQ(0u, Npd_Api_Mac_SetAgeMode(1));
    // One hit from each fault: clearing faults does not take back the total.
    EXPECT_EQ(2u, injected_total());
}

// A failure swept over every call of a sequence, as a scenario sweep does.
TEST_F(NpdSimControl, SweepingAFailureOverEveryCallOfASequence) {
    // The results are ORed and the sequence runs on after a failure, so one bad call anywhere
    // makes the return value non-zero.
    auto run = [] {
        npd_flow_record_t r = rec(1, 1, 10);
        uint32_t bad = 0;
        bad |= Npd_Api_Vlan_AddVsVlan(0x64);
        bad |= Npd_Api_Flow_AddFlow(3, &r);
        bad |= Npd_Api_Flow_AddFlowToVlan(0, 0x64, 3);
        bad |= Npd_Api_Flow_AddFlowToVlanBcList(0x64, 3, 0);
        return bad;
    };
    run();
    // The fault-free run measures the length of the sequence, which then bounds the sweep.
    const uint64_t calls = total_calls();
    ASSERT_EQ(4u, calls);
    for (uint64_t n = 1; n <= calls; ++n) {
        // The reset removes the VLAN and flow of the previous round, which would otherwise be
        // refused as duplicates. It has to come before fail_nth, which counts from the moment it
        // is armed.
        reset();
        fail_nth(n);
        EXPECT_NE(0u, run()) << n;
        // A non-zero result alone could also be an ordinary refusal; this shows that the fault
        // really fired, and just once.
        EXPECT_EQ(1u, injected_total()) << n;
    }
}

TEST_F(NpdSimControl, NullModeAnswersZeroAndKeepsNothing) {
    set_null_mode(true);
    EXPECT_TRUE(null_mode());
    npd_flow_record_t r = rec(1, 1, 10);
    EXPECT_EQ(0u, Npd_Api_Flow_AddFlow(1, &r));
    // A repeated id would normally answer kErrExists; null mode skips that check, and the null
    // record below is accepted as well.
    EXPECT_EQ(0u, Npd_Api_Flow_AddFlow(1, &r));
    EXPECT_EQ(0u, Npd_Api_Flow_DelFlow(999)); // would be refused otherwise
    EXPECT_EQ(0u, Npd_Api_Flow_AddFlow(1, nullptr));
    uint32_t link = 77;
    EXPECT_EQ(0u, Npd_Api_Port_GetLinkStatus(52, &link));
    EXPECT_EQ(77u, link); // outputs untouched
    EXPECT_EQ(nullptr, flow(1));
    EXPECT_EQ(3u, call_count("Npd_Api_Flow_AddFlow"));
    trace_to_ring();
    Npd_Api_Vlan_AddVsVlan(3);
    ASSERT_EQ(1u, trace_lines().size());
    // The number counts calls since the reset, not since tracing began: five calls came before
    // this one.
    EXPECT_EQ("#6 Npd_Api_Vlan_AddVsVlan(vsvlan=0x3) = 0x0 [null]", trace_lines()[0]);
    EXPECT_EQ(nullptr, vsvlan(3));
    set_null_mode(false);
    EXPECT_EQ(kErrNotFound, Npd_Api_Flow_DelFlow(999));
}

TEST_F(NpdSimControl, RequireInitRefusesCallsBeforeInitialisation) {
    set_require_init(true);
    EXPECT_EQ(kErrNotInit, Npd_Api_Vlan_AddVsVlan(1));
    EXPECT_EQ(nullptr, vsvlan(1));
    // InitAll itself passes the initialisation gate, so a null record gets its own error instead
    // of kErrNotInit, and a correct call can still follow.
    EXPECT_EQ(kErrNull, Npd_Api_Common_InitAll(nullptr));
    npd_init_record_t ir{};
    ir.product_type = 10;
    ir.pon_port_num = 16;
    ir.onu_per_pon = 128;
    ir.dev_num = 1;
    ir.uplink_mode = 1;
    ir.volt_num = 8;
    EXPECT_EQ(0u, Npd_Api_Common_InitAll(&ir));
    EXPECT_EQ(0u, Npd_Api_Vlan_AddVsVlan(1));
    EXPECT_TRUE(state().initialised);
    EXPECT_EQ(128u, state().init_record.onu_per_pon);
}

// The hooks are plain functions with no context argument, so they report through globals. reset()
// does not touch these.
uint32_t hook_arg = 0;
// Returns something other than its argument, so the test can tell the value passed in (41) from
// the value handed back (42).
uint32_t watchdog(uint32_t v) {
    hook_arg = v;
    return v + 1;
}
uint32_t protect() { return 7; }
uint32_t printed = 0;
void print1(const char *, uint32_t, uint32_t ret) { printed = ret; }

TEST_F(NpdSimControl, RegisteredHooksCanBeCalled) {
    uint32_t r = 0;
    EXPECT_FALSE(call_watchdog_hook(1, &r));
    // Despite its name, this call installs the hook: the invocation below reaches watchdog.
    EXPECT_EQ(0u, Npd_GLB_ClearWatchDogHook(watchdog));
    EXPECT_EQ(kErrNull, Npd_Api_Port_RegisterProtectSwitchHook(nullptr));
    EXPECT_EQ(0u, Npd_Api_Port_RegisterProtectSwitchHook(protect));
    EXPECT_TRUE(call_watchdog_hook(41, &r));
    EXPECT_EQ(41u, hook_arg);
    EXPECT_EQ(42u, r);
    EXPECT_TRUE(call_protect_switch_hook(&r));
    EXPECT_EQ(7u, r);
    npd_err_record_t er{};
    er.print1 = print1;
    // With no print callback set there is nobody to report to, and the answer is false.
    EXPECT_FALSE(report_failure("f.c", 1, 5));
    set_print_callbacks(&er);
    EXPECT_TRUE(report_failure("f.c", 1, 0x703));
    EXPECT_EQ(0x703u, printed);
}

TEST_F(NpdSimControl, TraceLinesCarryDecodedArgumentsAndResults) {
    EXPECT_FALSE(tracing());
    // Still takes number 1, so the first traced line starts at #2.
    Npd_Api_Vlan_AddVsVlan(1); // not traced
    trace_to_ring(3);
    EXPECT_TRUE(tracing());
    npd_vlan_oper_t rule{1, 2, 300, 100};
    npd_flow_record_t r = rec(2, 7, 10);
    Npd_Api_Flow_AddFlow(9, &r);
    Npd_Api_Flow_SetUpVlanOperRule(9, &rule);
    // Without an explicit code the fault answers 0x7ff, and the trace marks the line as injected.
    // The refusal of the unknown VLAN 2 further down is a genuine one and carries no mark.
    fail_call("Npd_Api_Flow_DelFlow");
    Npd_Api_Flow_DelFlow(9);
    std::vector<std::string> lines = trace_lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("#2 Npd_Api_Flow_AddFlow(flowid=9 record={mng_port=2 tunnel=7 type=0 vlan1=10 vlan2=0 valid=1 untag=0 "
              "range=0/0}) = 0x0",
              lines[0]);
    EXPECT_EQ("#3 Npd_Api_Flow_SetUpVlanOperRule(flowid=9 rule={rm=1 add=2 vlan1=300 vlan2=100}) = 0x0", lines[1]);
    EXPECT_EQ("#4 Npd_Api_Flow_DelFlow(flowid=9) = 0x7ff [injected]", lines[2]);
    Npd_Api_Vlan_DelVsVlan(2);
    lines = trace_lines();
    ASSERT_EQ(3u, lines.size()); // the ring keeps the newest
    // The fourth traced call pushes out line #2, and the newest line stands last.
    EXPECT_EQ("#5 Npd_Api_Vlan_DelVsVlan(vsvlan=0x2) = 0x701", lines[2]);

    const std::string path = std::string(NPD_TEST_TMPDIR) + "/npd_trace_test.txt";
    // A file left by an earlier run must not supply the first line read below.
    remove(path.c_str());
    ASSERT_TRUE(trace_to_file(path));
    Npd_Api_Vlan_AddVsVlan(0x1064);
    trace_off();
    Npd_Api_Vlan_AddVsVlan(0x1065);
    std::ifstream in(path);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ("#6 Npd_Api_Vlan_AddVsVlan(vsvlan=0x1064) = 0x0", line);
    // Call #7 came after trace_off, so the file ends after one line.
    EXPECT_FALSE(std::getline(in, line));
    remove(path.c_str());
}

#if NPD_SIM_HAVE_JSON
TEST_F(NpdSimControl, JsonDumpHoldsTheObjects) {
    // The key holds two numbers: 0x1064 is 1 above the low 12 bits and 0x64 within them, which the
    // dump shows as volt 1 and vlan 100.
    ASSERT_EQ(0u, Npd_Api_Vlan_AddVsVlan(0x1064));
    npd_flow_record_t r = rec(2, 7, 100);
    ASSERT_EQ(0u, Npd_Api_Flow_AddFlow(9, &r));
    ASSERT_EQ(0u, Npd_Api_Flow_AddFlowToVlan(0, 0x1064, 9));
    npd_vlan_oper_t rule{0, 1, 300, 0};
    ASSERT_EQ(0u, Npd_Api_Flow_SetUpVlanOperRule(9, &rule));
    npd_gemport_map_t g{};
    // Same port and tunnel as the flow record, so flow and GEM mapping share the single tunnel
    // entry expected in the dump.
    g.mng_port = 2;
    g.tunnel = 7;
    g.level = 1;
    g.pair[0] = {2, 7};
    npd_gemport_result_t res{};
    ASSERT_EQ(0u, Npd_Api_Port_AddGemportMapping(&g, 0, &res));
    const uint8_t mac[6] = {0, 1, 2, 3, 4, 5};
    ASSERT_EQ(0u, add_mac(0x1064, mac, 9));
    const uint8_t grp[6] = {0x01, 0x00, 0x5e, 0, 0, 1};
    npd_mc_key_t k{};
    k.vsvlan = 0x1064;
    memcpy(k.mac, grp, 6);
    ASSERT_EQ(0u, Npd_Api_Mc_AddMcGroup(&k));
    ASSERT_EQ(0u, Npd_Api_Mc_AddFlowToMcGroup(&k, 9, 0));
    ASSERT_EQ(0u, Npd_Api_Cputr_SetToCpuChannelID(56, 0, 0));

    // Parsed instead of compared as text, so the test depends on keys and values but not on
    // layout.
    nlohmann::json j = nlohmann::json::parse(dump_json());
    ASSERT_EQ(1u, j["flows"].size());
    const auto &f = j["flows"][0];
    EXPECT_EQ(9, f["id"]);
    EXPECT_EQ(300, f["up_rule"]["vlan1"]);
    EXPECT_EQ(std::vector<int>{0x1064}, f["vsvlans"].get<std::vector<int>>());
    ASSERT_EQ(1u, j["vsvlans"].size());
    EXPECT_EQ(1, j["vsvlans"][0]["volt"]);
    EXPECT_EQ(100, j["vsvlans"][0]["vlan"]);
    // Membership is dumped from both sides: the flow lists its VLAN and the VLAN lists flow 9.
    EXPECT_EQ(std::vector<int>{9}, j["vsvlans"][0]["members"].get<std::vector<int>>());
    ASSERT_EQ(1u, j["tunnels"].size());
    EXPECT_EQ(7, j["tunnels"][0]["gem"]["gem_port"]);
    ASSERT_EQ(1u, j["mac_table"].size());
    EXPECT_EQ("00:01:02:03:04:05", j["mac_table"][0]["mac"]);
    ASSERT_EQ(1u, j["mc_groups"].size());
    EXPECT_EQ("01:00:5e:00:00:01", j["mc_groups"][0]["mac"]);
    // JSON object keys are strings, hence "56" for the number passed above.
    EXPECT_EQ(0, j["cpu"]["ptype_channel"]["56"]);
    EXPECT_EQ(1, j["calls"]["by_name"]["Npd_Api_Flow_AddFlow"]);

    const std::string path = std::string(NPD_TEST_TMPDIR) + "/npd_dump_test.json";
    ASSERT_TRUE(dump_json_file(path));
    std::ifstream in(path);
    nlohmann::json back = nlohmann::json::parse(in);
    EXPECT_EQ(j["flows"], back["flows"]);
    remove(path.c_str());
}
#endif

} // namespace
