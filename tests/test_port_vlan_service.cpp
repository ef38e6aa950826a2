// Port VLAN services over the ONUs of one PON port, observed in the simulated
// processor (flows' VLAN rules, VS VLAN membership, extension flows), in the
// ONU transparent tables and in the port service table.  Transparent entries
// are set up directly in the table, their flows made by the flow primitives.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bep_sim.h"
#include "console_capture.h"
#include "qmdrv_switch_api.h"
#include "npd_sim.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "service_requests.h"
#include "switch_common.h"
#include "vro_services.h"
#include "vro_vlaninfo.h"

namespace {

constexpr uint32_t kVolt = 1;
constexpr uint16_t kPon = 4; // physical port 3
constexpr uint32_t kPhy = 3;
constexpr uint32_t kOnu = 5;   // internal ONU number
constexpr uint16_t kOnuId = 6; // host ONU id of internal ONU 5
// Stands for an absent tag in table entries and for any C-VLAN in a stacking service.
constexpr uint16_t kNone = 65535;

using svc_req::tag;

// Owns the service array handed to the driver as pointer and count.
struct Services {
    std::vector<switch_vlan_xlate_profile> v;
    explicit Services(size_t n = 0) : v(n) {}
    // The reference is valid until the next add(), since growth of the vector may move the
    // elements. Tests therefore pass it straight to a builder and later reach a service through
    // v[i].
    switch_vlan_xlate_profile &add() {
        v.emplace_back();
        return v.back();
    }
    switch_vlan_xlate_profile *data() { return v.data(); }
    uint32_t size() const { return static_cast<uint32_t>(v.size()); }
};

void replace_service(switch_vlan_xlate_profile &p, uint16_t cvid, uint16_t ncvid) {
    p = svc_req::translate(cvid, ncvid);
}
void stack_service(switch_vlan_xlate_profile &p, uint16_t cvid, uint16_t svid) { p = svc_req::stack(cvid, svid); }
void range_service(switch_vlan_xlate_profile &p, uint16_t lo, uint16_t hi, uint16_t svid) {
    p = svc_req::range(lo, hi, svid);
}

// Both accessors return the live driver globals, so a test can seed them and then see what a
// service wrote. Port 4 and ONU 5 give row [3][4].
switch_onu_transparent_table &onu_table() { return g_switch_onu_vlan_transparent[kPon - 1][kOnu - 1]; }
switch_port_resource &port_table() { return g_switch_port_resource[kPon - 1]; }

// A VS VLAN that does not exist counts as not joined, so a false result covers both a missing VLAN
// and a missing member.
bool in_vsvlan(uint32_t vid, uint32_t flowid, uint32_t volt = kVolt) {
    const npd_sim::VsVlan *v = npd_sim::vsvlan(switch_vsvlan_index(volt, vid));
    return v != nullptr && v->members.count(static_cast<uint16_t>(flowid)) != 0;
}

// Counts the flags in the slots themselves and does not consult the entry's tls_used field.
int used_tls_slots(const vlan_transparent &e) {
    int n = 0;
    for (const auto &s : e.tls_slot)
        n += s.used ? 1 : 0;
    return n;
}

int used_range_slots(const vlan_transparent &e) {
    int n = 0;
    for (const auto &s : e.range_slot)
        n += s.used ? 1 : 0;
    return n;
}

// Where g_switch_vlan_op_lock was last taken.
std::string last_take() {
    bep_sim::LockState st;
    // An unreadable lock state and a lock that was not taken yet both give an empty string.
    if (!bep_sim::lock_state(g_switch_vlan_op_lock, &st) || st.last_take_file == nullptr)
        return "";
    return std::string(st.last_take_file) + ":" + std::to_string(st.last_take_line);
}

bool port_record_is_zero() {
    static const switch_port_resource zero{};
    // The comparison is by bytes over the whole record, so a leftover in any field is noticed, not
    // just a set valid flag.
    return std::memcmp(&port_table(), &zero, sizeof zero) == 0;
}

class PortVlanServiceTest : public ::testing::Test {
protected:
    // The simulator is reset before the driver is initialised on top of it. The baseline is read
    // last, so flows made during initialisation are left out of the counts the tests expect. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override {
        npd_sim::reset();
        ASSERT_EQ(qmdrv_switch_services_init(), 0);
        ASSERT_EQ(switch_vro_vlan_service_init(), 0);
        ASSERT_EQ(switch_vro40735_init_vs_acl_vlan_action_flag(), 0);
        baseline_ = npd_sim::flow_count();
    }
    // Runs after each test and catches a service that returned with a lock still held, including
    // on its error paths.
    void TearDown() override { EXPECT_EQ(bep_sim::locks_held(), 0u); }

    // A transparent entry with its flow created and, when tagged, attached to
    // the VS VLAN of its outer tag, as the transparent service leaves it.
    static uint16_t make_flow(uint16_t tunnel, uint8_t in_num, uint16_t cvid, uint16_t svid) {
        uint16_t id = 0;
        EXPECT_EQ(switch_vro_alloc_flowid(&id), 0);
        vlan_flow_info f{};
        f.ulOnuID = kOnu;
        f.flowid = id;
        // An untagged flow is marked by a flag. A tagged one matches on its outer tag: C-VLAN 200
        // with S-VLAN 2000 gives flow_para1 2000, and a single C-VLAN 50 gives 50.
        if (in_num == 0)
            f.enUnTagFlg = 1;
        else
            f.flow_para1 = in_num == 2 ? svid : cvid;
        EXPECT_EQ(switch_add_vlan_flow(kPhy, tunnel, &f), 0);
        return id;
    }

    static vlan_transparent &make_entry(uint32_t index, uint16_t tunnel, uint8_t in_num = 0, uint16_t cvid = kNone,
                                        uint16_t svid = kNone, bool attach = true) {
        vlan_transparent &e = onu_table().entry[index];
        const uint16_t id = make_flow(tunnel, in_num, cvid, svid);
        // Untagged entries have no outer VLAN to join. Tests of the volt services pass attach as
        // false, because there the attachment is the result under test.
        if (in_num != 0 && attach) {
            EXPECT_EQ(switch_vro_set_flow_fwd_attribute(kVolt, in_num == 2 ? svid : cvid, id), 0);
        }
        onu_table().used = 1;
        e.used = 1;
        e.volt = kVolt;
        e.tunnel_id = tunnel;
        e.flowid = id;
        e.in_vlan_num = in_num;
        // Output starts equal to input, meaning no translation. This is also the state that a
        // delete has to restore.
        e.out_vlan_num = in_num;
        e.in_cvlan = tag(cvid);
        e.in_svlan = tag(svid);
        e.out_cvlan = e.in_cvlan;
        e.out_svlan = e.in_svlan;
        // The reference points into the global table, so it shows later changes made by the
        // services without a new lookup.
        return e;
    }

    static const npd_sim::Flow &flow(uint32_t id) {
        const npd_sim::Flow *f = npd_sim::flow(id);
        // A missing flow fails the test here, but an empty flow is returned so that the remaining
        // checks run without dereferencing null.
        EXPECT_NE(f, nullptr) << id;
        static const npd_sim::Flow none;
        return f ? *f : none;
    }

    // The count includes the entry's own flow, so an entry without extension flows gives 1.
    static size_t tunnel_flows(uint16_t tunnel) { return npd_sim::flows_on_tunnel(kPhy, tunnel).size(); }

    // Flow count after initialisation; tests add the number of flows they expect to exist beyond
    // it.
    uint32_t baseline_ = 0;
};

// ------------------------------------------------------------- input

TEST_F(PortVlanServiceTest, RefusedInputChangesNothing) {
    vlan_transparent &e = make_entry(0, 100, 1, 100);
    Services many(49);
    for (auto &p : many.v)
        replace_service(p, 100, 101);
    struct Case {
        const char *what;
        uint32_t volt;
        uint16_t pon;
        switch_vlan_xlate_profile *services;
        uint32_t count;
    } cases[] = {
        {"49 services", kVolt, kPon, many.data(), 49}, {"null services", kVolt, kPon, nullptr, 1},
        {"port 0", kVolt, 0, many.data(), 1},          {"port 17", kVolt, 17, many.data(), 1},
        {"volt 8", 8, kPon, many.data(), 1},
    };
    const uint64_t calls = npd_sim::total_calls();
    const std::string taken = last_take();
    for (const auto &c : cases) {
        ConsoleCapture cap;
        EXPECT_EQ(switch_vro40735_add_port_vlan_service(c.volt, c.pon, c.services, c.count), SWITCH_E_PARAM) << c.what;
        EXPECT_NE(cap.text().find("Input error!"), std::string::npos) << c.what;
    }
    EXPECT_EQ(npd_sim::total_calls(), calls);
    EXPECT_EQ(last_take(), taken);
    EXPECT_EQ(e.cmd, 0);
    EXPECT_TRUE(port_record_is_zero());
    EXPECT_TRUE(in_vsvlan(100, e.flowid));
}

TEST_F(PortVlanServiceTest, ZeroServicesOnlyRecomputeTheFieldMode) {
    struct Case {
        uint8_t mode;
        uint8_t in_num;
        uint16_t expected;
    } cases[] = {{1, 0, 3}, {1, 1, 1}, {2, 1, 2}, {2, 0, 0}, {0, 1, 0}};
    vlan_transparent &e = make_entry(0, 100, 1, 100);
    // One element keeps the pointer non-null, so the zero count is what is exercised and not the
    // null check.
    Services none(1);
    for (const auto &c : cases) {
        e.flow_field.flow_field_flag = c.mode;
        e.in_vlan_num = c.in_num;
        // 9 is not an expected result in the table, so a call that leaves the global alone fails
        // even where 0 is expected.
        g_switch_qinq_field_mode = 9;
        const uint64_t calls = npd_sim::total_calls();
        EXPECT_EQ(switch_vro40735_add_port_vlan_service(kVolt, kPon, none.data(), 0), 0);
        // The lock is taken in the port service source even though there is nothing to build.
        EXPECT_NE(last_take().find("qmdrv_vro40735_services_port.cpp"), std::string::npos) << last_take();
        EXPECT_EQ(g_switch_qinq_field_mode, c.expected) << int(c.mode) << "/" << int(c.in_num);
        EXPECT_EQ(npd_sim::total_calls(), calls);
    }
    EXPECT_TRUE(port_record_is_zero());
}

TEST_F(PortVlanServiceTest, FirstDecidingEntryOfThePortSetsTheFieldMode) {
    vlan_transparent &a = make_entry(0, 100, 1, 100);
    vlan_transparent &b = make_entry(1, 101, 0);
    a.flow_field.flow_field_flag = 2;
    a.in_vlan_num = 0; // does not decide
    b.flow_field.flow_field_flag = 1;
    Services none(1);
    EXPECT_EQ(switch_vro40735_add_port_vlan_service(kVolt, kPon, none.data(), 0), 0);
    EXPECT_EQ(g_switch_qinq_field_mode, 3);
}

// -------------------------------------------------------------- add

TEST_F(PortVlanServiceTest, OnuLevelEntriesKeepTheirFlows) {
    vlan_transparent &tagged = make_entry(0, 100, 1, 100);
    vlan_transparent &untagged = make_entry(1, 101, 0);
    // Without these marks the services below would apply: 100 to 101 matches the tagged entry, and
    // the other entry would receive extension flows. The ONU-level mark takes precedence over port
    // services.
    tagged.cmd = SWITCH_TRANSPARENT_CMD_ONU_SERVICE;
    untagged.cmd = SWITCH_TRANSPARENT_CMD_ONU_RANGE;
    Services s;
    replace_service(s.add(), 100, 101);
    stack_service(s.add(), 200, 300);
    range_service(s.add(), 10, 20, 301);
    EXPECT_EQ(switch_vro40735_add_port_vlan_service(kVolt, kPon, s.data(), s.size()), 0);
    EXPECT_EQ(tagged.cmd, SWITCH_TRANSPARENT_CMD_ONU_SERVICE);
    EXPECT_EQ(untagged.cmd, SWITCH_TRANSPARENT_CMD_ONU_RANGE);
    EXPECT_FALSE(flow(tagged.flowid).up_rule_set);
    EXPECT_FALSE(flow(untagged.flowid).up_rule_set);
    EXPECT_TRUE(in_vsvlan(100, tagged.flowid));
    EXPECT_FALSE(in_vsvlan(101, tagged.flowid));
    // The two flows are the entries' own; no extension flow was added.
    EXPECT_EQ(npd_sim::flow_count(), baseline_ + 2);
    EXPECT_EQ(used_tls_slots(untagged) + used_range_slots(untagged), 0);
    // The services are recorded all the same.
    EXPECT_EQ(port_table().valid, 1);
    EXPECT_TRUE(port_table().service[2].used);
}

TEST_F(PortVlanServiceTest, TranslationReprogramsTheMatchingTaggedEntry) {
    vlan_transparent &hit = make_entry(0, 100, 1, 100);
    vlan_transparent &miss = make_entry(1, 101, 1, 200);
    Services s;
    replace_service(s.add(), 100, 101);
    // Only the upstream rate is set, so the checks below expect car[0] enabled and car[1] off.
    s.v[0].up_rate = {SWITCH_RATE_ENABLE, 2000, 3000, 4000, 5000};
    EXPECT_EQ(switch_vro40735_add_port_vlan_service(kVolt, kPon, s.data(), s.size()), 0);

    EXPECT_EQ(hit.cmd, SWITCH_TRANSPARENT_CMD_PON_TLS);
    EXPECT_EQ(hit.out_vlan_num, 1);
    EXPECT_EQ(hit.out_cvlan.vid, 101);
    const npd_sim::Flow &f = flow(hit.flowid);
    ASSERT_TRUE(f.up_rule_set);
    // One tag removed and one added makes a replacement: 100 goes out and 101 comes in.
    EXPECT_EQ(f.up_rule.rm_rule, 1u);
    EXPECT_EQ(f.up_rule.add_rule, 1u);
    EXPECT_EQ(f.up_rule.vlan1, 101);
    EXPECT_TRUE(f.car_enable[0]);
    EXPECT_EQ(f.car[0].cir, 2000u);
    EXPECT_FALSE(f.car_enable[1]);
    // Membership has to follow the new outer tag. Staying in 100 as well would leave the flow in
    // two VS VLANs.
    EXPECT_FALSE(in_vsvlan(100, hit.flowid));
    EXPECT_TRUE(in_vsvlan(101, hit.flowid));

    // VLAN 200 does not match the service's 100, so the entry keeps its flow, mark and membership.
    EXPECT_EQ(miss.cmd, 0);
    EXPECT_FALSE(flow(miss.flowid).up_rule_set);
    EXPECT_TRUE(in_vsvlan(200, miss.flowid));
    EXPECT_EQ(npd_sim::flow_count(), baseline_ + 2);

    const switch_port_service_entry &r = port_table().service[0];
    EXPECT_EQ(port_table().valid, 1);
    EXPECT_TRUE(r.used);
    EXPECT_FALSE(r.vlanrange);
    EXPECT_EQ(r.volt_id, kVolt);
    EXPECT_EQ(r.inVlanNum, 1);
    EXPECT_EQ(r.outVlanNum, 1);
    EXPECT_EQ(r.in_cvlan.vid, 100);
    EXPECT_EQ(r.out_cvlan.vid, 101);
    EXPECT_FALSE(port_table().service[1].used);
}

TEST_F(PortVlanServiceTest, UntaggedEntryGetsPonExtensionFlows) {
    vlan_transparent &e = make_entry(0, 100, 0);
    Services s;
    stack_service(s.add(), 200, 300);
    range_service(s.add(), 10, 20, 301);
    EXPECT_EQ(switch_vro40735_add_port_vlan_service(kVolt, kPon, s.data(), s.size()), 0);
    EXPECT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_PON_TLS | SWITCH_TRANSPARENT_CMD_PON_RANGE);
    ASSERT_EQ(used_tls_slots(e), 1);
    ASSERT_EQ(used_range_slots(e), 1);
    EXPECT_TRUE(in_vsvlan(300, e.tls_slot[0].flowid));
    EXPECT_TRUE(in_vsvlan(301, e.range_slot[0].flowid));
    EXPECT_EQ(tunnel_flows(100), 3u);
    EXPECT_FALSE(flow(e.flowid).up_rule_set); // the entry's own flow is untouched
    EXPECT_TRUE(port_table().service[1].vlanrange);
    EXPECT_EQ(port_table().service[1].in_vlanid_min, 10);
    EXPECT_EQ(port_table().service[1].in_vlanid_max, 20);
}

TEST_F(PortVlanServiceTest, SVlanOnAnySingleTagStacksOnTheUntaggedFlow) {
    vlan_transparent &e = make_entry(0, 100, 0);
    Services s;
    // With any C-VLAN accepted, there is no single tag to match in an extension flow, so the
    // entry's own flow is programmed instead.
    stack_service(s.add(), kNone, 500);
    EXPECT_EQ(switch_vro40735_add_port_vlan_service(kVolt, kPon, s.data(), s.size()), 0);
    EXPECT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_PON_TLS);
    // Counts the subscriber's tag plus the pushed S-VLAN, while the rule itself adds one tag and
    // removes none.
    EXPECT_EQ(e.out_vlan_num, 2);
    EXPECT_EQ(e.out_svlan.vid, 500);
    const npd_sim::Flow &f = flow(e.flowid);
    ASSERT_TRUE(f.up_rule_set);
    EXPECT_EQ(f.up_rule.rm_rule, 0u);
    EXPECT_EQ(f.up_rule.add_rule, 1u);
    EXPECT_EQ(f.up_rule.vlan1, 500);
    EXPECT_TRUE(in_vsvlan(500, e.flowid));
    EXPECT_EQ(tunnel_flows(100), 1u);
}

TEST_F(PortVlanServiceTest, RangeStacksTaggedEntriesInsideIt) {
    // 15 lies inside 10..20 and 25 outside, so the same service must change one entry and leave
    // the other.
    vlan_transparent &in = make_entry(0, 100, 1, 15);
    vlan_transparent &out = make_entry(1, 101, 1, 25);
    Services s;
    range_service(s.add(), 10, 20, 301);
    EXPECT_EQ(switch_vro40735_add_port_vlan_service(kVolt, kPon, s.data(), s.size()), 0);
    // A tagged entry inside the range has its own flow reprogrammed, so it gets the plain mark and
    // not the range mark, which belongs to extension flows on untagged entries.
    EXPECT_EQ(in.cmd, SWITCH_TRANSPARENT_CMD_PON_TLS);
    EXPECT_EQ(in.out_vlan_num, 2);
    EXPECT_EQ(in.out_cvlan.vid, 15);
    EXPECT_EQ(in.out_svlan.vid, 301);
    EXPECT_FALSE(in_vsvlan(15, in.flowid));
    EXPECT_TRUE(in_vsvlan(301, in.flowid));
    EXPECT_EQ(out.cmd, 0);
    EXPECT_TRUE(in_vsvlan(25, out.flowid));
    EXPECT_EQ(npd_sim::flow_count(), baseline_ + 2);
}

TEST_F(PortVlanServiceTest, RangeOnUntaggedEntryMarksItEvenWhenTheBuilderFails) {
    vlan_transparent &e = make_entry(0, 100, 0);
    Services s;
    range_service(s.add(), 10, 20, 301);
    switch_debug_control(SWITCH_DEBUG_ERROR, 1);
    npd_sim::fail_pattern("Npd_Api_Flow_*", npd_sim::kErrInjected, true);
    {
        ConsoleCapture cap;
        EXPECT_NE(switch_vro40735_add_port_vlan_service(kVolt, kPon, s.data(), s.size()), 0);
        EXPECT_NE(cap.text().find("vlan operation not support"), std::string::npos);
    }
    npd_sim::clear_faults();
    EXPECT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_PON_RANGE);
    EXPECT_EQ(tunnel_flows(100), 1u);
    EXPECT_TRUE(port_table().service[0].used);
    // The range flow that could be neither made nor taken down is kept in its
    // slot, marked incomplete, and the delete by port finishes it.
    ASSERT_EQ(used_range_slots(e), 1);
    const uint16_t id = e.range_slot[0].flowid;
    EXPECT_EQ(switch_vro_flowid_incomplete(id), 1);
    EXPECT_EQ(switch_vro40735_delete_oltqinq_service_by_port(kVolt, kPon), 0);
    EXPECT_EQ(used_range_slots(e), 0);
    EXPECT_EQ(switch_vro_flowid_is_used(id), 0);
    EXPECT_EQ(npd_sim::flow(id), nullptr);
}

// A service the port's table could not record could not be taken down by
// the delete by port: a request that would need more entries than are free
// is refused before anything is built.
TEST_F(PortVlanServiceTest, ServicesBeyondTheTableAreRefusedBeforeAnythingIsBuilt) {
    vlan_transparent &e = make_entry(0, 100, 1, 100);
    Services first;
    for (uint16_t v = 0; v < 40; ++v)
        replace_service(first.add(), static_cast<uint16_t>(2000 + v), static_cast<uint16_t>(3000 + v));
    ASSERT_EQ(switch_vro40735_add_port_vlan_service(kVolt, kPon, first.data(), first.size()), 0);
    const switch_port_resource before = port_table();
    const uint64_t calls = npd_sim::total_calls();
    struct Case {
        uint32_t count;
        int32_t result;
    } cases[] = {{9, SWITCH_E_FULL}, {8, 0}};
    for (const Case &c : cases) {
        Services s;
        replace_service(s.add(), 100, 101);
        for (uint32_t i = 1; i < c.count; ++i)
            replace_service(s.add(), static_cast<uint16_t>(100 + i), static_cast<uint16_t>(200 + i));
        ConsoleCapture cap;
        EXPECT_EQ(switch_vro40735_add_port_vlan_service(kVolt, kPon, s.data(), s.size()), c.result) << c.count;
        if (c.result == SWITCH_E_FULL) {
            EXPECT_NE(cap.text().find("9 services, 8 free entries, refused"), std::string::npos) << cap.text();
            EXPECT_EQ(npd_sim::total_calls(), calls);
            EXPECT_EQ(std::memcmp(&before, &port_table(), sizeof before), 0);
            EXPECT_EQ(e.cmd, 0);
        }
    }
    EXPECT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_PON_TLS);
    EXPECT_TRUE(in_vsvlan(101, e.flowid));
    for (const auto &r : port_table().service)
        EXPECT_TRUE(r.used);
    // So the delete by port can restore every flow it changed.
    EXPECT_EQ(switch_vro40735_delete_oltqinq_service_by_port(kVolt, kPon), 0);
    EXPECT_EQ(e.cmd, 0);
    EXPECT_TRUE(in_vsvlan(100, e.flowid));
}

TEST_F(PortVlanServiceTest, UnsupportedServiceStopsTheRequestAndKeepsEarlierOnes) {
    vlan_transparent &e = make_entry(0, 100, 1, 100);
    Services s;
    replace_service(s.add(), 100, 101);
    s.add(); // no VLAN action: cannot be derived
    replace_service(s.add(), 200, 201);
    switch_debug_control(SWITCH_DEBUG_ERROR, 1);
    ConsoleCapture cap;
    EXPECT_EQ(switch_vro40735_add_port_vlan_service(kVolt, kPon, s.data(), s.size()), SWITCH_E_FAIL);
    EXPECT_NE(cap.text().find("vlan operation not support"), std::string::npos);
    EXPECT_TRUE(in_vsvlan(101, e.flowid));
    EXPECT_TRUE(port_table().service[0].used);
    EXPECT_FALSE(port_table().service[1].used);
}

// The old VS VLAN of a re-tagged flow that the processor will not delete:
// the service reports it and the reference is given back, so the delete by
// port attaches the flow to it again with one reference, not two.
TEST_F(PortVlanServiceTest, RefusedVsVlanDeleteIsReportedAndItsReferenceGivenBack) {
    vlan_transparent &e = make_entry(0, 100, 1, 100);
    auto count = [](uint32_t vlan) {
        uint32_t c = 99;
        EXPECT_EQ(switch_vro_get_vsvlan(kVolt, vlan, &c), 0);
        return c;
    };
    const uint16_t old_vs = switch_vsvlan_index(kVolt, 100);
    Services s;
    replace_service(s.add(), 100, 101);
    npd_sim::fail_call("Npd_Api_Vlan_DelVsVlan");
    {
        ConsoleCapture cap;
        EXPECT_EQ(switch_vro40735_add_port_vlan_service(kVolt, kPon, s.data(), s.size()), SWITCH_E_FAIL);
    }
    EXPECT_EQ(count(100), 0u);
    EXPECT_EQ(count(101), 1u);
    EXPECT_NE(npd_sim::vsvlan(old_vs), nullptr);
    EXPECT_EQ(switch_vro_vsvlan_left_in_processor(old_vs), 1);
    EXPECT_TRUE(in_vsvlan(101, e.flowid));

    EXPECT_EQ(switch_vro40735_delete_oltqinq_service_by_port(kVolt, kPon), 0);
    EXPECT_EQ(count(100), 1u);
    EXPECT_EQ(count(101), 0u);
    EXPECT_EQ(switch_vro_vsvlan_left_in_processor(old_vs), 0);
    EXPECT_TRUE(in_vsvlan(100, e.flowid));
    EXPECT_EQ(npd_sim::vsvlan(switch_vsvlan_index(kVolt, 101)), nullptr);
}

// ---------------------------------------------------- delete by port

TEST_F(PortVlanServiceTest, DeleteByPortRestoresEveryEntryAndClearsTheRecord) {
    vlan_transparent &tagged = make_entry(0, 100, 1, 100);
    vlan_transparent &untagged = make_entry(1, 101, 0);
    vlan_transparent &ranged = make_entry(2, 102, 1, 15);
    vlan_transparent &onu_level = make_entry(3, 103, 1, 100);
    onu_level.cmd = SWITCH_TRANSPARENT_CMD_ONU_SERVICE;
    Services s;
    replace_service(s.add(), 100, 101);
    s.v[0].dn_rate = {SWITCH_RATE_ENABLE, 2000, 3000, 4000, 5000};
    stack_service(s.add(), 200, 300);
    range_service(s.add(), 10, 20, 301);
    ASSERT_EQ(switch_vro40735_add_port_vlan_service(kVolt, kPon, s.data(), s.size()), 0);
    ASSERT_EQ(used_tls_slots(untagged), 2); // both single-tag services
    ASSERT_EQ(used_range_slots(untagged), 1);
    ASSERT_TRUE(flow(tagged.flowid).car_enable[1]);

    EXPECT_EQ(switch_vro40735_delete_oltqinq_service_by_port(kVolt, kPon), 0);
    EXPECT_TRUE(port_record_is_zero());
    for (vlan_transparent *e : {&tagged, &untagged, &ranged}) {
        EXPECT_EQ(e->cmd, 0) << e->tunnel_id;
        EXPECT_EQ(e->out_vlan_num, e->in_vlan_num) << e->tunnel_id;
        EXPECT_EQ(e->out_cvlan.vid, e->in_cvlan.vid) << e->tunnel_id;
        const npd_sim::Flow &f = flow(e->flowid);
        EXPECT_EQ(f.up_rule.rm_rule, 0u) << e->tunnel_id;
        EXPECT_EQ(f.up_rule.add_rule, 0u) << e->tunnel_id;
    }
    EXPECT_FALSE(flow(tagged.flowid).car_enable[1]);
    EXPECT_TRUE(in_vsvlan(100, tagged.flowid));
    EXPECT_FALSE(in_vsvlan(101, tagged.flowid));
    EXPECT_TRUE(in_vsvlan(15, ranged.flowid));
    EXPECT_FALSE(in_vsvlan(301, ranged.flowid));
    EXPECT_EQ(used_tls_slots(untagged), 0);
    EXPECT_EQ(used_range_slots(untagged), 0);
    EXPECT_EQ(tunnel_flows(101), 1u);
    EXPECT_EQ(onu_level.cmd, SWITCH_TRANSPARENT_CMD_ONU_SERVICE);
    EXPECT_FALSE(flow(onu_level.flowid).up_rule_set);
    EXPECT_EQ(npd_sim::flow_count(), baseline_ + 4);
}

// Stands in for the logical to physical port conversion and reports failure without writing the
// output.
int32_t failing_conversion(uint32_t, uint16_t *) { return -1; }

TEST_F(PortVlanServiceTest, DeleteByPortRefusesABadPortOrConversion) {
    vlan_transparent &e = make_entry(0, 100, 1, 100);
    Services s;
    replace_service(s.add(), 100, 101);
    ASSERT_EQ(switch_vro40735_add_port_vlan_service(kVolt, kPon, s.data(), s.size()), 0);
    const switch_port_resource before = port_table();
    // A bad port gives SWITCH_E_FAIL, while a bad volt or a failed conversion gives
    // SWITCH_E_PARAM.
    EXPECT_EQ(switch_vro40735_delete_oltqinq_service_by_port(kVolt, 0), SWITCH_E_FAIL);
    EXPECT_EQ(switch_vro40735_delete_oltqinq_service_by_port(kVolt, 17), SWITCH_E_FAIL);
    EXPECT_EQ(switch_vro40735_delete_oltqinq_service_by_port(8, kPon), SWITCH_E_PARAM);

    // The hook is global, so it must be put back for later tests. An ASSERT between the swap and
    // the restore could return early and leave the failing hook installed.
    switch_port_convert_fn saved = g_func_logicport_to_physicalport;
    g_func_logicport_to_physicalport = failing_conversion;
    ConsoleCapture cap;
    EXPECT_EQ(switch_vro40735_delete_oltqinq_service_by_port(kVolt, kPon), SWITCH_E_PARAM);
    g_func_logicport_to_physicalport = saved;
    EXPECT_NE(cap.text().find("port map failed"), std::string::npos);
    // Refused deletes must leave the service fully in place: record, mark and VS VLAN membership.
    EXPECT_EQ(std::memcmp(&before, &port_table(), sizeof before), 0);
    EXPECT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_PON_TLS);
    EXPECT_TRUE(in_vsvlan(101, e.flowid));
}

// The Begin trace of an add or a delete by port is ended however the call
// ends: a request stopped at a service that cannot be derived, and a delete
// refused for its port conversion, print their End too.
TEST_F(PortVlanServiceTest, RefusalAfterTheBeginTracePrintsItsEnd) {
    make_entry(0, 100, 1, 100);
    Services s;
    s.add(); // no VLAN action: cannot be derived
    switch_debug_control(SWITCH_DEBUG_VLAN, 1);
    const std::string add_begin = "------Begin: add VOLT:" + std::to_string(kVolt) + " PON:" + std::to_string(kPon);
    const std::string add_end = "------End: add VOLT:" + std::to_string(kVolt) + " PON:" + std::to_string(kPon);
    {
        ConsoleCapture cap;
        EXPECT_EQ(switch_vro40735_add_port_vlan_service(kVolt, kPon, s.data(), s.size()), SWITCH_E_FAIL);
        const std::string out = cap.text();
        ASSERT_NE(out.find(add_begin), std::string::npos) << out;
        EXPECT_NE(out.find(add_end, out.find(add_begin)), std::string::npos) << out;
    }
    switch_port_convert_fn saved = g_func_logicport_to_physicalport;
    g_func_logicport_to_physicalport = failing_conversion;
    ConsoleCapture cap;
    EXPECT_EQ(switch_vro40735_delete_oltqinq_service_by_port(kVolt, kPon), SWITCH_E_PARAM);
    g_func_logicport_to_physicalport = saved;
    const std::string out = cap.text();
    const size_t begin = out.find("------Begin: delete VOLT:");
    ASSERT_NE(begin, std::string::npos) << out;
    EXPECT_NE(out.find("port map failed", begin), std::string::npos) << out;
    EXPECT_NE(out.find("------End: delete VOLT:", begin), std::string::npos) << out;
}

// ------------------------------------------------------ volt services

// The host detaches an ONU's flows before moving them to another volt.
TEST_F(PortVlanServiceTest, OnuVoltReattachesEachEntryByItsOuterTag) {
    vlan_transparent &plain = make_entry(0, 100, 1, 100, kNone, false);
    // Two tags, so the S-VLAN 2000 decides the VS VLAN and not the C-VLAN 200.
    vlan_transparent &stacked = make_entry(1, 101, 2, 200, 2000, false);
    vlan_transparent &translated = make_entry(2, 102, 1, 300, kNone, false);
    translated.cmd = SWITCH_TRANSPARENT_CMD_PON_TLS;
    // The output tag differs from the input 300, which shows that attachment follows the
    // translated tag.
    translated.out_cvlan = tag(301);
    vlan_transparent &untagged = make_entry(3, 103, 0);
    untagged.tls_used = 1;
    untagged.tls_slot[0] = {};
    untagged.tls_slot[0].used = 1;
    untagged.tls_slot[0].out_num = 2;
    untagged.tls_slot[0].out_svid = 400;
    // The slot's flow matches VLAN 50 but has two output tags, so it belongs in VS VLAN 400, its
    // outer output tag.
    const uint16_t slot_flow = make_flow(103, 1, 50, kNone);
    untagged.tls_slot[0].flowid = slot_flow;
    constexpr uint32_t kVolt2 = 2;
    // Takes the host ONU id 6, while the entries sit in the row of internal ONU 5, so the service
    // has to map one to the other.
    EXPECT_EQ(switch_vro40735_set_onuvolt_service(kPon, kOnuId, 0, kVolt2), 0);
    EXPECT_TRUE(in_vsvlan(100, plain.flowid, kVolt2));
    EXPECT_TRUE(in_vsvlan(2000, stacked.flowid, kVolt2));
    EXPECT_TRUE(in_vsvlan(301, translated.flowid, kVolt2));
    EXPECT_TRUE(in_vsvlan(400, slot_flow, kVolt2));
    // The untagged entry's own flow has no outer tag and must not end up in VLAN 0.
    EXPECT_FALSE(in_vsvlan(0, untagged.flowid, kVolt2));
}

TEST_F(PortVlanServiceTest, VoltServicesRefuseBadPortsAndOnus) {
    make_entry(0, 100, 1, 100);
    const uint64_t calls = npd_sim::total_calls();
    // The expected port message is debug output of the VLAN category, which is turned off again at
    // the end of the test.
    switch_debug_control(SWITCH_DEBUG_VLAN, 1);
    ConsoleCapture cap;
    EXPECT_EQ(switch_vro40735_set_ponvolt_service(17, 0, 2), SWITCH_E_FAIL);
    EXPECT_EQ(switch_vro40735_set_ponvolt_service(0, 0, 2), SWITCH_E_FAIL);
    EXPECT_EQ(qmdrv_switch_set_ponvolt_service(17, 0, 2), SWITCH_E_FAIL);
    EXPECT_EQ(qmdrv_switch_set_onuvolt_service(kPon, 129, 0, 2), SWITCH_E_FAIL);
    EXPECT_NE(cap.text().find("port_no para error!port_no=17\n"), std::string::npos);
    // Called directly, the ONU service reports SWITCH_E_PARAM, whereas the qmdrv_switch wrapper
    // above returns SWITCH_E_FAIL for the same ONU 129.
    EXPECT_EQ(switch_vro40735_set_onuvolt_service(kPon, 0, 0, 2), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro40735_set_onuvolt_service(kPon, 129, 0, 2), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro40735_set_onuvolt_service(17, kOnuId, 0, 2), SWITCH_E_PARAM);
    EXPECT_EQ(npd_sim::total_calls(), calls);
    switch_debug_control(SWITCH_DEBUG_VLAN, 0);
}

TEST_F(PortVlanServiceTest, PonVoltReattachesEveryOnuOfThePort) {
    vlan_transparent &e = make_entry(0, 100, 1, 100, kNone, false);
    // First entry of internal ONU 1, a second row on the same port.
    vlan_transparent &other = g_switch_onu_vlan_transparent[kPon - 1][0].entry[0];
    g_switch_onu_vlan_transparent[kPon - 1][0].used = 1;
    other = e;
    // The copied entry needs a flow of its own. Sharing one would let the first ONU's attachment
    // satisfy both checks.
    other.flowid = make_flow(101, 1, 100, kNone);
    EXPECT_EQ(switch_vro40735_set_ponvolt_service(kPon, 0, 3), 0);
    EXPECT_TRUE(in_vsvlan(100, e.flowid, 3));
    EXPECT_TRUE(in_vsvlan(100, other.flowid, 3));
}

} // namespace
