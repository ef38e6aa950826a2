// SC-VLAN forwarding: the forwarding mode of a VS VLAN and the static
// (S-VLAN, C-VLAN) entries of an ONU, observed in the simulated processor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bep_sim.h"
#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "test_fdb_support.h"
#include "vro_fdb.h"
#include "vro_services.h"

using fdb_test::contains;
using fdb_test::trace_with;

namespace {

constexpr uint16_t kNone = 65535;
constexpr uint32_t kPon = 2; // physical port 1
constexpr uint16_t kOnu = 5; // index 3
// Service slots and the pair record are addressed by this index, while the API calls take the ONU
// number kOnu. The two must be changed together.
constexpr uint32_t kOnuIndex = 3;

class ScVlanTest : public ::testing::Test {
protected:
    // Flows 30 to 35 all lie on the test port with VLAN 10, each with its own number as GEM port.
    // Tests choose among them freely, but a higher flow number would need the loop extended.
    void SetUp() override {
        fdb_test::init_env();
        for (uint16_t f = 30; f < 36; ++f)
            fdb_test::make_flow(f, kPon, f, 10);
        npd_sim::trace_to_ring(1 << 16);
    }
    void TearDown() override { EXPECT_EQ(bep_sim::locks_held(), 0u); }

    // Marks service slot i as used by the flow and stores its input VLANs. The returned reference
    // points at the live slot, so a caller can go on to add TLS sub-flows to it.
    static vlan_transparent &service(uint32_t i, uint16_t flowid, uint16_t in_c, uint16_t in_s) {
        fdb_test::use_slot(kPon, kOnuIndex, i, flowid);
        vlan_transparent &e = fdb_test::slot(kPon, kOnuIndex, i);
        e.in_cvlan.vid = in_c;
        e.in_svlan.vid = in_s;
        return e;
    }
    // Sets what happens to upstream tags: rm tags are taken off, then add tags are put on, with v1
    // as the outer and v2 as the inner one. A failed ASSERT here leaves only this helper, not the
    // calling test.
    static void rule(uint16_t flowid, uint32_t rm, uint32_t add, uint16_t v1, uint16_t v2 = 0) {
        npd_vlan_oper_t r{};
        r.rm_rule = rm;
        r.add_rule = add;
        r.vlan1 = v1;
        r.vlan2 = v2;
        ASSERT_EQ(Npd_Api_Flow_SetUpVlanOperRule(flowid, &r), 0u);
    }
    static const switch_scvlan_info &record() { return g_switch_scvlan_info[kPon - 1][kOnuIndex]; }
    // Takes the list by value, so data() gives a writable pointer to a private copy, and derives
    // the count from the list itself.
    static int32_t set(std::vector<switch_scvlan_t> list, uint32_t volt = 1) {
        return switch_vro40735_set_scvlan_forward_info(volt, kPon, kOnu, static_cast<uint16_t>(list.size()),
                                                       list.data());
    }
    static const npd_sim::ScVlanEntry *entry(uint32_t vs, uint32_t c) { return npd_sim::scvlan_entry(vs, c); }
};

// ------------------------------------------------------------ forwarding mode

TEST_F(ScVlanTest, ModeIsSetOnceAndTheRecordedFlowsAreTakenOutAndBack) {
    ASSERT_EQ(switch_vro_add_vsvlan(1, 100), 0);
    ASSERT_EQ(switch_vro_set_flow_fwd_attribute(1, 100, 30), 0);
    npd_sim::trace_clear();
    // Flow 30 is already in the VLAN, which gives the mode change a recorded flow to take out and
    // put back.
    EXPECT_EQ(qmdrv_switch_set_svlan_fwd_mode(1, 100, 1), 0);
    std::vector<std::string> order;
    for (const std::string &l : npd_sim::trace_lines()) {
        // Cuts the call name out of a trace line: the text between the first blank and the first
        // opening bracket.
        const std::string name = l.substr(l.find(' ') + 1, l.find('(') - l.find(' ') - 1);
        if (contains(name, "FlowToVlan") || contains(name, "FlowFromVlan") || contains(name, "MacMode"))
            order.push_back(name);
    }
    // The flow leaves the VLAN before either MAC mode changes and returns only after both are set,
    // including its place in the broadcast list. Reordering these calls in the driver breaks this
    // expectation.
    EXPECT_EQ(order, (std::vector<std::string>{"Npd_Api_Flow_DelFlowFromVlan", "Npd_Api_Vlan_SetVlanUpMacMode",
                                               "Npd_Api_Vlan_SetVlanDnMacMode", "Npd_Api_Flow_AddFlowToVlan",
                                               "Npd_Api_Flow_AddFlowToVlanBcList"}));
    // The VS VLAN index combines the volt in the upper digits with the VLAN in the lower: 0x1000
    // for volt 1 plus 0x64 for VLAN 100 gives 0x1064.
    const npd_sim::VsVlan *v = npd_sim::vsvlan(0x1064);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->up_mac_mode, 1u);
    EXPECT_EQ(v->dn_mac_mode, 1u);
    EXPECT_EQ(v->members.count(30), 1u);
    EXPECT_EQ(v->bc_members.count(30), 1u);
    EXPECT_EQ(g_switch_vs_mac_vlan[1][100], 1);

    npd_sim::trace_clear();
    // The stored mode is already 1, so the call succeeds without reaching the processor.
    EXPECT_EQ(switch_vro40735_set_svlan_fwd_mode(1, 100, 1), 0);
    EXPECT_TRUE(npd_sim::trace_lines().empty());
    EXPECT_EQ(switch_vro40735_set_svlan_fwd_mode(1, 100, 0), 0);
    EXPECT_EQ(npd_sim::vsvlan(0x1064)->up_mac_mode, 0u);
}

// Mode 1 holds one reference of its VS VLAN, mode 0 gives it back: on/off
// cycles leave the count where it was, with or without flows in the VLAN.
TEST_F(ScVlanTest, ModeOneHoldsOneReferenceUntilModeZero) {
    // Reads the reference count of a VLAN on volt 1. The start value 99 would show up in the
    // comparison if the getter succeeded without writing.
    auto count = [](uint32_t vlan) {
        uint32_t c = 99;
        EXPECT_EQ(switch_vro_get_vsvlan(1, vlan, &c), 0);
        return c;
    };
    ASSERT_EQ(switch_vro_add_vsvlan(1, 100), 0);
    ASSERT_EQ(switch_vro_set_flow_fwd_attribute(1, 100, 30), 0);
    // VLAN 100 starts with two references, one from adding it and one from its flow. VLAN 200
    // starts with none, so there mode 1 has to create the VS VLAN and mode 0 has to remove it.
    struct Case {
        uint16_t vlan;
        uint32_t base; // references without the mode
    } cases[] = {{100, 2}, {200, 0}};
    for (const Case &c : cases) {
        // Repeating the cycle exposes a reference lost or gained per round, which a single on and
        // off could hide.
        for (int cycle = 0; cycle < 3; ++cycle) {
            ASSERT_EQ(switch_vro40735_set_svlan_fwd_mode(1, c.vlan, 1), 0);
            EXPECT_EQ(count(c.vlan), c.base + 1) << c.vlan;
            EXPECT_NE(npd_sim::vsvlan(switch_vsvlan_index(1, c.vlan)), nullptr);
            ASSERT_EQ(switch_vro40735_set_svlan_fwd_mode(1, c.vlan, 0), 0);
            EXPECT_EQ(count(c.vlan), c.base) << c.vlan;
        }
        // After the last cycle VLAN 100 must still exist through its two other references, while
        // VLAN 200 must be gone.
        EXPECT_EQ(npd_sim::vsvlan(switch_vsvlan_index(1, c.vlan)) != nullptr, c.base != 0) << c.vlan;
    }

    // A refused step is reported; the mode is stored with its reference and
    // mode 0 still gives it back.
    // (The first Up MAC mode call belongs to the VS VLAN's creation.)
    npd_sim::fail_call("Npd_Api_Vlan_SetVlanUpMacMode", npd_sim::kErrInjected, false, 1);
    {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_set_svlan_fwd_mode(1, 200, 1), SWITCH_E_FAIL);
    }
    EXPECT_EQ(g_switch_vs_mac_vlan[1][200], 1);
    // The downstream mode is set although the upstream step before it was refused, so one failure
    // does not cut the sequence short.
    EXPECT_EQ(npd_sim::vsvlan(switch_vsvlan_index(1, 200))->dn_mac_mode, 1u);
    EXPECT_EQ(count(200), 1u);
    EXPECT_EQ(switch_vro40735_set_svlan_fwd_mode(1, 200, 0), 0);
    EXPECT_EQ(count(200), 0u);
    EXPECT_EQ(npd_sim::vsvlan(switch_vsvlan_index(1, 200)), nullptr);
}

TEST_F(ScVlanTest, ModeRefusals) {
    struct Case {
        uint32_t volt;
        uint16_t vlan;
        uint32_t mode;
    } cases[] = {{1, 100, 2}, {1, 4096, 1}, {8, 100, 1}};
    for (const Case &c : cases) {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_set_svlan_fwd_mode(c.volt, c.vlan, c.mode), SWITCH_E_PARAM);
        EXPECT_TRUE(contains(out.text(),
                             "Input error for volt_id=" + std::to_string(c.volt) + " svlan=" + std::to_string(c.vlan)))
            << out.text();
    }
    EXPECT_TRUE(npd_sim::trace_lines().empty());

    // A VS VLAN that cannot be created: nothing is stored.
    npd_sim::fail_call("Npd_Api_Vlan_AddVsVlan");
    EXPECT_EQ(switch_vro40735_set_svlan_fwd_mode(2, 300, 1), SWITCH_E_FAIL);
    EXPECT_EQ(g_switch_vs_mac_vlan[2][300], 0);
    EXPECT_EQ(qmdrv_switch_set_svlan_fwd_mode(2, 300, 1), 0);
    EXPECT_EQ(g_switch_vs_mac_vlan[2][300], 1);
}

TEST_F(ScVlanTest, FlowInFidHelpers) {
    uint32_t flag = 7;
    EXPECT_EQ(switch_vro_check_flow_in_fid(0x1064, &flag), 0);
    EXPECT_EQ(flag, 0u);
    // Only notes the flow for this VLAN. Membership in the processor is separate, which is why
    // taking it out a few lines below finds nothing to do.
    ASSERT_EQ(switch_vro_record_flow_in_fid(0x1064, 31), 0);
    EXPECT_EQ(switch_vro_check_flow_in_fid(0x1064, &flag), 0);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(switch_vro_check_flow_in_fid(0x1064, nullptr), SWITCH_E_PARAM);
    // The second argument selects the direction: 0 takes the recorded flows out, 1 puts them back.
    // Other values such as 2 are refused.
    EXPECT_EQ(switch_vro_unband_flow_in_fid(0x1064, 2), SWITCH_E_PARAM);
    // Flow 31 is not a member: taking it out has nothing to do.
    EXPECT_EQ(switch_vro_unband_flow_in_fid(0x1064, 0), 0);
    ASSERT_EQ(Npd_Api_Vlan_AddVsVlan(0x1064), 0u);
    // Flow 31 joins the VLAN because it was recorded above, not because this call names it.
    EXPECT_EQ(switch_vro_unband_flow_in_fid(0x1064, 1), 0);
    EXPECT_EQ(npd_sim::vsvlan(0x1064)->members.count(31), 1u);
    EXPECT_EQ(switch_vro_unband_flow_in_fid(0x1064, 0), 0);
    EXPECT_EQ(npd_sim::vsvlan(0x1064)->members.count(31), 0u);

    // A refused flow is reported and the others are still taken.
    ASSERT_EQ(switch_vro_record_flow_in_fid(0x1064, 32), 0);
    npd_sim::fail_call("Npd_Api_Flow_AddFlowToVlan");
    {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro_unband_flow_in_fid(0x1064, 1), SWITCH_E_FAIL);
        // 4196 is 0x1064 in decimal. The single injected failure hits flow 31, and flow 32,
        // recorded after it, is still added.
        EXPECT_TRUE(contains(out.text(), "vs_vlanid = 4196, flowid=31\r\n")) << out.text();
    }
    EXPECT_EQ(npd_sim::vsvlan(0x1064)->members.count(31), 0u);
    EXPECT_EQ(npd_sim::vsvlan(0x1064)->members.count(32), 1u);
    npd_sim::fail_call("Npd_Api_Flow_DelFlowFromVlan");
    {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro_unband_flow_in_fid(0x1064, 0), SWITCH_E_FAIL);
    }
    // The refused removal was the one for flow 31, as flow 32 did leave. The error is remembered
    // and returned after the loop has gone through the rest.
    EXPECT_EQ(npd_sim::vsvlan(0x1064)->members.count(32), 0u);
}

// ------------------------------------------------------------ ONU pairs

TEST_F(ScVlanTest, AnOuterTagOverInnerTenInstallsOnlyThatPair) {
    service(0, 30, 10, kNone);
    rule(30, 0, 1, 100);
    // Flow 30 carries VLAN 10 and gains outer tag 100, so it produces (100, 10). The pair (100,
    // 11) is also requested, but no flow produces it and it is neither installed nor recorded.
    EXPECT_EQ(set({{100, 10}, {100, 11}}), 0);
    const npd_sim::ScVlanEntry *e = entry(0x1064, 10);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->phy_port, kPon - 1);
    EXPECT_EQ(e->flowid, 30u);
    EXPECT_EQ(entry(0x1064, 11), nullptr);
    EXPECT_EQ(npd_sim::state().scvlan.size(), 1u);
    EXPECT_EQ(record().count, 1);
    EXPECT_EQ(record().pair[0].svlan, 100);
    EXPECT_EQ(record().pair[0].cvlan, 10);
    EXPECT_EQ(record().volt, 1u);

    // Set again with a list that matches nothing: the previous pair goes.
    EXPECT_EQ(qmdrv_switch_set_scvlan_forward_info(1, kPon, kOnu, 1, std::vector<switch_scvlan_t>{{100, 11}}.data()),
              0);
    EXPECT_EQ(entry(0x1064, 10), nullptr);
    EXPECT_EQ(record().count, 0);
}

TEST_F(ScVlanTest, OutputPairOfEachRuleKind) {
    struct Case {
        uint32_t rm, add;
        uint16_t v1, v2, in_c, in_s;
        bool installs;
        uint16_t s, c;
    } cases[] = {
        {0, 1, 100, 0, 10, kNone, true, 100, 10},     // one tag over C
        {0, 1, 100, 0, 10, 20, true, 100, 20},        // one tag over S/C: the old outer is next
        {0, 1, 100, 0, kNone, 20, false, 0, 0},       // only S recorded
        {0, 1, 100, 0, 0, 0, false, 0, 0},            // untagged
        {0, 2, 200, 30, kNone, kNone, true, 200, 30}, // two tags added
        {1, 2, 200, 31, 10, kNone, true, 200, 31},
        {1, 1, 300, 0, 10, 20, true, 300, 10}, // outer replaced
        {1, 1, 300, 0, 10, kNone, false, 0, 0},
        {0, 0, 100, 0, 10, kNone, false, 0, 0}, // nothing added
        {2, 1, 100, 0, 10, 20, false, 0, 0},
    };
    for (const Case &c : cases) {
        npd_sim::reset();
        SetUp();
        service(0, 30, c.in_c, c.in_s);
        rule(30, c.rm, c.add, c.v1, c.v2);
        std::vector<switch_scvlan_t> probes;
        for (switch_scvlan_t p :
             {switch_scvlan_t{c.v1, c.in_c}, switch_scvlan_t{c.v1, c.in_s}, switch_scvlan_t{c.v1, c.v2}})
            if (switch_check_vlan_tag(p.svlan) && switch_check_vlan_tag(p.cvlan))
                probes.push_back(p); // pairs that are no VLANs are refused

        EXPECT_EQ(c.installs ? set({{c.s, c.c}}) : set(probes), 0);
        EXPECT_EQ(record().count, c.installs ? 1 : 0) << c.rm << "/" << c.add << " " << c.in_c << "/" << c.in_s;
        if (c.installs) {
            EXPECT_NE(entry(0x1000u + c.s, c.c), nullptr) << c.s << "/" << c.c;
        }
        EXPECT_EQ(npd_sim::state().scvlan.size(), c.installs ? 1u : 0u);
    }
}

// Once a service has TLS slots in use, its sub-flows are evaluated and its own flow 30 is not.
// Flow 33 sits in a slot not marked as used and must be passed over, although its rule would yield
// a listed outer VLAN.
TEST_F(ScVlanTest, TlsSubFlowsUseTheirSlotsInputVlans) {
    vlan_transparent &e = service(4, 30, 10, kNone);
    fdb_test::use_tls(e, 0, 31);
    fdb_test::use_tls(e, 9, 32);
    e.tls_slot[2].flowid = 33; // not in use
    rule(30, 0, 1, 999);
    rule(31, 0, 1, 200);
    rule(32, 0, 2, 300, 20);
    rule(33, 0, 1, 200);
    service(6, 34, 10, kNone);
    rule(34, 0, 1, 200); // a second flow producing (200, 10)
    EXPECT_EQ(set({{200, 10}, {300, 20}}, 2), 0);
    // Flows 31 and 34 both give (200, 10) and flow 32 gives (300, 20). The record counts one pair
    // per flow, so it holds three while only two distinct pairs exist.
    EXPECT_EQ(record().count, 3);
    EXPECT_EQ(record().volt, 2u);
    // On volt 2 the index is 0x2000 plus the VLAN: 200 gives 0x20C8 and 300 gives 0x212C.
    ASSERT_NE(entry(0x20C8, 10), nullptr);
    EXPECT_EQ(entry(0x20C8, 10)->flowid, 34u); // the later flow programmed it last
    ASSERT_NE(entry(0x212C, 20), nullptr);
    EXPECT_EQ(entry(0x212C, 20)->flowid, 32u);
    // Shows that the rules of flows 30 and 33 were not even read, rather than read and found not
    // to match.
    for (const std::string &l : trace_with("GetUpVlanOperRule")) {
        EXPECT_FALSE(contains(l, "flowid=30 ")) << l;
        EXPECT_FALSE(contains(l, "flowid=33 ")) << l;
    }
}

// A valid pair is installed first, so the end of the test can show that the arguments are checked
// before the old pairs are removed.
TEST_F(ScVlanTest, InputRefusalsChangeNothing) {
    service(0, 30, 10, kNone);
    rule(30, 0, 1, 100);
    ASSERT_EQ(set({{100, 10}}), 0);
    npd_sim::trace_clear();
    // One more than the 144 pairs an ONU record can hold. The remaining calls use the same array
    // with a count of 1.
    std::vector<switch_scvlan_t> many(145, switch_scvlan_t{100, 10});
    {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_set_scvlan_forward_info(1, kPon, kOnu, 145, many.data()), SWITCH_E_FAIL);
        EXPECT_EQ(switch_vro40735_set_scvlan_forward_info(1, 0, kOnu, 1, many.data()), SWITCH_E_FAIL);
        EXPECT_TRUE(contains(out.text(), "port_no para error!port_no=0\n")) << out.text();
        EXPECT_EQ(switch_vro40735_set_scvlan_forward_info(1, 17, kOnu, 1, many.data()), SWITCH_E_FAIL);
        EXPECT_EQ(switch_vro40735_set_scvlan_forward_info(1, kPon, 129, 1, many.data()), SWITCH_E_FAIL);
        EXPECT_TRUE(contains(out.text(), "onu id 129 error \n"));
        EXPECT_EQ(switch_vro40735_set_scvlan_forward_info(8, kPon, kOnu, 1, many.data()), SWITCH_E_FAIL);
        EXPECT_EQ(switch_vro40735_set_scvlan_forward_info(1, kPon, kOnu, 1, nullptr), SWITCH_E_PARAM);
    }
    // Without the port translation both setting and deleting return the parameter error, unlike a
    // port out of range, which gives the general failure.
    g_func_logicport_to_physicalport = nullptr;
    EXPECT_EQ(switch_vro40735_set_scvlan_forward_info(1, kPon, kOnu, 1, many.data()), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro40735_delete_scvlan_forward_info(1, kPon, kOnu), SWITCH_E_PARAM);
    EXPECT_TRUE(npd_sim::trace_lines().empty());
    EXPECT_EQ(record().count, 1);
    EXPECT_NE(entry(0x1064, 10), nullptr);
}

TEST_F(ScVlanTest, ProcessorFailuresEndTheInstallationWithTheLockReleased) {
    service(0, 30, 10, kNone);
    rule(30, 0, 1, 100);
    service(1, 31, 10, kNone);
    rule(31, 0, 1, 100);
    npd_sim::fail_call("Npd_Api_Flow_GetUpVlanOperRule", 0x7FF, false, 1);
    EXPECT_EQ(set({{100, 10}}), SWITCH_E_FAIL);
    // Two flows match, and the injected failure skips the first rule read. So flow 30 is installed
    // and recorded before the read for flow 31 ends the run, and that work is not undone.
    EXPECT_EQ(record().count, 1); // the first flow's pair stays recorded
    EXPECT_TRUE(fdb_test::lock_free(g_switch_mac_op_lock));
    npd_sim::fail_call("Npd_Api_Mac_AddMacBySCVlan");
    EXPECT_EQ(qmdrv_switch_set_scvlan_forward_info(1, kPon, kOnu, 1, std::vector<switch_scvlan_t>{{100, 10}}.data()),
              -1);
    // The old pair was dropped at the start of the call, and a pair whose installation the
    // processor refuses is not recorded, which leaves zero.
    EXPECT_EQ(record().count, 0);
    EXPECT_TRUE(fdb_test::lock_free(g_switch_mac_op_lock));
}

TEST_F(ScVlanTest, PairsBeyondTheRecordAreRefused) {
    // 73 services times two identical list entries ask for 146 installations, two more than the
    // record can hold.
    for (uint32_t i = 0; i < 73; ++i)
        service(i, 30, 10, kNone);
    rule(30, 0, 1, 100);
    ConsoleCapture out;
    EXPECT_EQ(set({{100, 10}, {100, 10}}), SWITCH_E_FAIL);
    EXPECT_EQ(record().count, 144);
    // Exactly 144 calls: the limit is checked before the processor is asked, so no entry is
    // installed that the record could not later remove.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Mac_AddMacBySCVlan"), 144u);
    EXPECT_TRUE(contains(out.text(), "scvlan record full")) << out.text();
    // All of them are removed again.
    EXPECT_EQ(switch_vro40735_delete_scvlan_forward_info(1, kPon, kOnu), 0);
    // All records name the same pair, yet each one gets its own delete call and the whole
    // operation returns 0.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Mac_DelMacBySCVlan"), 144u);
    EXPECT_EQ(record().count, 0);
}

TEST_F(ScVlanTest, DeletingWithNothingRecordedOnlyTakesTheLock) {
    bep_sim::LockState before{}, after{};
    ASSERT_TRUE(bep_sim::lock_state(g_switch_mac_op_lock, &before));
    EXPECT_EQ(switch_vro40735_delete_scvlan_forward_info(1, kPon, kOnu), 0);
    ASSERT_TRUE(bep_sim::lock_state(g_switch_mac_op_lock, &after));
    EXPECT_NE(after.last_take_file, nullptr);
    EXPECT_NE(after.last_give_file, nullptr);
    EXPECT_FALSE(after.held);
    // The lock is taken and given back, but with an empty record no processor call is made, not
    // even for the MAC modes.
    EXPECT_TRUE(npd_sim::trace_lines().empty());
}

TEST_F(ScVlanTest, DeletingRestoresTheMacModesOfVlansLeftWithoutFlows) {
    service(0, 30, 10, kNone);
    rule(30, 0, 1, 100);
    service(1, 31, 11, kNone);
    rule(31, 0, 1, 200);
    ASSERT_EQ(switch_vro40735_set_svlan_fwd_mode(1, 100, 1), 0);
    ASSERT_EQ(switch_vro40735_set_svlan_fwd_mode(1, 200, 1), 0);
    ASSERT_EQ(switch_vro_record_flow_in_fid(0x10C8, 35), 0); // VLAN 200 still has a flow
    // Both VLANs are in mode 1 with one pair each. They differ only in flow 35, recorded for VLAN
    // 200, and that decides what deleting does to their modes.
    ASSERT_EQ(set({{100, 10}, {200, 11}}), 0);
    ASSERT_EQ(record().count, 2);
    EXPECT_EQ(switch_vro40735_delete_scvlan_forward_info(1, kPon, kOnu), 0);
    EXPECT_EQ(entry(0x1064, 10), nullptr);
    EXPECT_EQ(entry(0x10C8, 11), nullptr);
    // No flow is recorded for VLAN 100, so deleting its pair returns both MAC modes to 0. VLAN 200
    // keeps mode 1 because flow 35 still depends on it.
    EXPECT_EQ(npd_sim::vsvlan(0x1064)->up_mac_mode, 0u);
    EXPECT_EQ(npd_sim::vsvlan(0x1064)->dn_mac_mode, 0u);
    EXPECT_EQ(npd_sim::vsvlan(0x10C8)->up_mac_mode, 1u);
    EXPECT_EQ(g_switch_vs_mac_vlan[1][100], 1); // the stored mode is kept
    EXPECT_EQ(record().count, 0);
}

TEST_F(ScVlanTest, DeleteRefusalsAndFailures) {
    // One argument is out of range in each row: port 0 or 17, ONU 0 or 129, volt 8. All are
    // refused with the general failure before any processor call.
    struct Case {
        uint32_t volt;
        uint16_t port, onu;
    } cases[] = {{1, 0, 5}, {1, 17, 5}, {1, 2, 0}, {1, 2, 129}, {8, 2, 5}};
    for (const Case &c : cases) {
        ConsoleCapture out;
        EXPECT_EQ(switch_vro40735_delete_scvlan_forward_info(c.volt, c.port, c.onu), SWITCH_E_FAIL);
        EXPECT_TRUE(contains(out.text(), "Input error for volt_id=")) << out.text();
    }
    EXPECT_TRUE(npd_sim::trace_lines().empty());

    service(0, 30, 10, kNone);
    rule(30, 0, 1, 100);
    ASSERT_EQ(set({{100, 10}}), 0);
    npd_sim::fail_call("Npd_Api_Mac_DelMacBySCVlan");
    ConsoleCapture out;
    EXPECT_EQ(switch_vro40735_delete_scvlan_forward_info(1, kPon, kOnu), SWITCH_E_FAIL);
    EXPECT_TRUE(contains(out.text(), "call Npd_Api_Mac_DelMacBySCVlan failed with  ret=0x7ff\r\n")) << out.text();
    // The pair stays recorded when the processor refuses to delete it, so the driver does not lose
    // track of an entry that is still installed.
    EXPECT_EQ(record().count, 1);
    EXPECT_TRUE(fdb_test::lock_free(g_switch_mac_op_lock));
}

} // namespace
