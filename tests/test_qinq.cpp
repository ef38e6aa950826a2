// QinQ extension flows of the ONU and PON levels, observed in the simulated
// processor (flows, port mappings, VLAN rules, VS VLAN membership) and in the
// range and TLS slots of the transparent entry.  The transparent entries and
// the port services are set up directly in the tables.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_services.h"
#include "vro_vlaninfo.h"

namespace {

constexpr uint32_t kVolt = 1;
// Logical number, counting from 1. The tables are indexed with kPon - 1, while driver calls and
// simulator lookups take kPhy.
constexpr uint32_t kPon = 4; // physical port 3
constexpr uint32_t kPhy = 3;
constexpr uint32_t kOnu = 5; // internal ONU number
constexpr uint16_t kTunnel = 100;
// Marks an unused VLAN field. Tags and profile actions carry it wherever there is no VLAN to match
// or to write.
constexpr uint16_t kNone = 65535;
// 65532 is -4 cut to 16 bits, and 65535 below is -1 in the same form. Failures inside a builder
// come back this way, while argument errors come back as the plain SWITCH_E_ codes.
constexpr int32_t kPortMapFailed = 65532;
constexpr int32_t kStepFailed = 65535;

vlan_info tag(uint16_t vid, uint16_t tpid = 0x8100) {
    // Value-initialised first, so that fields not set here are zero and whole entries can be
    // compared with memcmp.
    vlan_info t{};
    t.tpid = tpid;
    t.cos = 255;
    t.vid = vid;
    return t;
}

using Profile = std::unique_ptr<switch_vlan_xlate_profile>;

Profile new_profile(std::initializer_list<uint16_t> tunnels) {
    // make_unique zeroes the profile: no actions, clauses or rates until a caller adds them. An
    // empty tunnel list leaves the tunnel count at 0.
    Profile p = std::make_unique<switch_vlan_xlate_profile>();
    for (uint16_t t : tunnels)
        p->vlan_tunnel_id[p->vlan_tunnel_num++] = t;
    return p;
}

// Stacks S-VLAN svid on C-VLANs lo..hi.
Profile range_profile(uint16_t lo, uint16_t hi, uint16_t svid, std::initializer_list<uint16_t> tunnels = {kTunnel}) {
    Profile p = new_profile(tunnels);
    // The first action passes the customer's tag unchanged and names no VLAN; the second adds svid
    // as outer tag. Because no single C-VLAN is named, the range has to come from the clauses.
    p->vlan_action_num = 2;
    p->vlan_action[0] = {0x8100, 0x8100, kNone, kNone, 255, 255, {0, 0}, SWITCH_VLAN_CMD_TRANSPARENT};
    p->vlan_action[1] = {0x8100, 0x8100, kNone, svid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_ADD};
    // The two clauses give inclusive bounds: range_profile(10, 20, 300) covers VLANs 10 and 20
    // themselves. The bounds are set on the SVLAN field although they describe the customer's
    // VLAN.
    p->up_clauses_num = 2;
    p->up_clauses[0].field_type = SWITCH_FIELD_SVLAN;
    p->up_clauses[0].field_op = SWITCH_OP_AT_LEAST;
    p->up_clauses[0].field_value.svlan = lo;
    p->up_clauses[1].field_type = SWITCH_FIELD_SVLAN;
    p->up_clauses[1].field_op = SWITCH_OP_AT_MOST;
    p->up_clauses[1].field_value.svlan = hi;
    return p;
}

// Stacks S-VLAN svid on C-VLAN cvid (one tag in, two out).
Profile stack_profile(uint16_t cvid, uint16_t svid, std::initializer_list<uint16_t> tunnels = {kTunnel}) {
    Profile p = new_profile(tunnels);
    // Unlike in range_profile, the first action names the C-VLAN and there are no clauses.
    // stack_profile(100, 300) ends up in a slot with in_cvid 100, out_cvid 100 and out_svid 300.
    p->vlan_action_num = 2;
    p->vlan_action[0] = {0x8100, 0x8100, cvid, kNone, 255, 255, {0, 0}, SWITCH_VLAN_CMD_TRANSPARENT};
    p->vlan_action[1] = {0x8100, 0x8100, kNone, svid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_ADD};
    return p;
}

// Replaces C-VLAN cvid by ncvid (one tag in, one out).
Profile replace_profile(uint16_t cvid, uint16_t ncvid, std::initializer_list<uint16_t> tunnels = {kTunnel}) {
    Profile p = new_profile(tunnels);
    // A single action holds both the old and the new VLAN, so the tag count stays at one in each
    // direction.
    p->vlan_action_num = 1;
    p->vlan_action[0] = {0x8100, 0x8100, cvid, ncvid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_REPLACE};
    return p;
}

// Port and ONU numbers count from 1 and the table from 0, so PON 4 and ONU 5 live at [3][4].
switch_onu_transparent_table &onu_table() { return g_switch_onu_vlan_transparent[kPon - 1][kOnu - 1]; }
switch_port_resource &port_table() { return g_switch_port_resource[kPon - 1]; }

bool in_vsvlan(uint32_t vid, uint32_t flowid, uint32_t volt = kVolt) {
    // A VS VLAN without members is absent from the simulator, so a null result simply means that
    // the flow is not in it.
    const npd_sim::VsVlan *v = npd_sim::vsvlan(switch_vsvlan_index(volt, vid));
    return v != nullptr && v->members.count(static_cast<uint16_t>(flowid)) != 0;
}

// Counts the used flags rather than looking at a fixed position, because removal can leave gaps
// between used slots.
int used_range_slots(const vlan_transparent &e) {
    int n = 0;
    for (const auto &s : e.range_slot)
        n += s.used ? 1 : 0;
    return n;
}

int used_tls_slots(const vlan_transparent &e) {
    int n = 0;
    for (const auto &s : e.tls_slot)
        n += s.used ? 1 : 0;
    return n;
}

// A port service entry, recorded as the port service orchestration does.
void add_port_service(uint32_t index, bool range, uint8_t in_num, uint8_t out_num, uint16_t in_c, uint16_t in_s,
                      uint16_t out_c, uint16_t out_s, uint16_t lo = 0, uint16_t hi = 0) {
    // Writes straight into the port's table and makes no driver call. The entry has an effect only
    // when a removal with restore, or a test, goes through the port's services.
    switch_port_service_entry &s = port_table().service[index];
    s.used = 1;
    s.volt_id = kVolt;
    s.vlanrange = range ? 1 : 0;
    // The tag counts are masked to two bits; the tests use 0, 1 and 2.
    s.inVlanNum = in_num & 3u;
    s.outVlanNum = out_num & 3u;
    // The bounds matter for range services only. Plain translations leave them at 0 and describe
    // their match in the tags.
    s.in_vlanid_min = lo;
    s.in_vlanid_max = hi;
    s.in_cvlan = tag(in_c);
    s.in_svlan = tag(in_s);
    s.out_cvlan = tag(out_c);
    s.out_svlan = tag(out_s);
    port_table().valid = 1;
}

class QinqTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first, as the initialisers build on empty tables. It also leaves no port
        // conversion registered, which QinqNoPortConversion relies on by running without the three
        // calls below.
        npd_sim::reset();
        ASSERT_EQ(qmdrv_switch_services_init(), 0);
        ASSERT_EQ(switch_vro_vlan_service_init(), 0);
        ASSERT_EQ(switch_vro40735_init_vs_acl_vlan_action_flag(), 0);
    }

    // A transparent entry with its flow created in the processor.
    static vlan_transparent &make_entry(uint32_t index, uint16_t tunnel, uint8_t in_num = 0, uint16_t cvid = kNone,
                                        uint16_t svid = kNone) {
        vlan_transparent &e = onu_table().entry[index];
        uint16_t id = 0;
        // EXPECT instead of ASSERT, since ASSERT returns without a value and this function has to
        // return a reference.
        EXPECT_EQ(switch_vro_alloc_flowid(&id), 0);
        vlan_flow_info f{};
        f.ulOnuID = kOnu;
        f.flowid = id;
        // The flow has to match what the entry says it carries: untagged frames for 0 tags, the
        // outer S-VLAN for 2 tags, the C-VLAN otherwise.
        if (in_num == 0)
            f.enUnTagFlg = 1;
        else
            f.flow_para1 = in_num == 2 ? svid : cvid;
        // The entry's own flow now sits on the tunnel. Later counts of tunnel_flows() therefore
        // start at 1 and grow by one per extension flow.
        EXPECT_EQ(switch_add_vlan_flow(kPhy, tunnel, &f), 0);
        onu_table().used = 1;
        e.used = 1;
        e.volt = kVolt;
        e.tunnel_id = tunnel;
        e.flowid = id;
        e.in_vlan_num = in_num;
        // Tags leave as they came in, which makes the entry transparent. Tests that need another
        // outgoing shape change these fields afterwards.
        e.out_vlan_num = in_num;
        e.in_cvlan = tag(cvid);
        e.in_svlan = tag(svid);
        e.out_cvlan = e.in_cvlan;
        e.out_svlan = e.in_svlan;
        return e;
    }

    // Contains the flow of the transparent entry as well as the extension flows, so an empty
    // extension shows as one element and not as none.
    static std::vector<uint16_t> tunnel_flows(uint16_t tunnel = kTunnel) {
        return npd_sim::flows_on_tunnel(kPhy, tunnel);
    }

    static const npd_sim::Flow &flow(uint32_t id) {
        const npd_sim::Flow *f = npd_sim::flow(id);
        // A missing flow is reported here, and an empty one is returned so that the checks in the
        // caller fail on values and do not follow a null pointer.
        EXPECT_NE(f, nullptr) << id;
        static const npd_sim::Flow none;
        return f ? *f : none;
    }

    static void expect_rule(const npd_vlan_oper_t &r, uint32_t rm, uint32_t add, uint16_t v1, uint16_t v2) {
        // The counts say how many tags are taken off and put on. Stacking 300 gives 0, 1, 300
        // upstream and 1, 0 downstream; replacing 200 by 201 gives 1, 1, 201 upstream and 1, 1,
        // 200 downstream.
        EXPECT_EQ(r.rm_rule, rm);
        EXPECT_EQ(r.add_rule, add);
        EXPECT_EQ(r.vlan1, v1);
        EXPECT_EQ(r.vlan2, v2);
    }

    // Asserts a flow is gone with its id freed and its VS VLAN released.
    static void expect_flow_gone(uint16_t id, uint16_t vid) {
        const npd_sim::Flow *f = npd_sim::flow(id);
        // The simulator may keep a record of a deleted flow, so either no record or one that
        // neither exists nor is mapped counts as gone.
        EXPECT_TRUE(f == nullptr || (!f->exists && !f->mapped)) << id;
        EXPECT_FALSE(switch_vro_flowid_is_used(id)) << id;
        EXPECT_EQ(g_switch_vs_vlan_flow[id].used, 0) << id;
        // The VS VLAN must have disappeared altogether, so vid may not be shared with a flow that
        // is meant to stay.
        EXPECT_EQ(npd_sim::vsvlan(switch_vsvlan_index(kVolt, vid)), nullptr) << vid;
    }
};

// ------------------------------------------------------ ONU VLAN range

TEST_F(QinqTest, RangeFlowStacksTheSVlanOnTheRange) {
    // With the default arguments the entry takes untagged frames, the kind of entry that extension
    // flows attach to.
    vlan_transparent &e = make_entry(0, kTunnel);
    Profile p = range_profile(10, 20, 300);
    // Only the upstream rate is enabled, so the upstream limiter must be on with 2000 and the
    // downstream one must stay off.
    p->up_rate = {SWITCH_RATE_ENABLE, 2000, 3000, 4000, 5000};
    ASSERT_EQ(switch_add_vlanrange_onu_qinq(kVolt, kPon, kOnu, &e, p.get()), 0);

    ASSERT_EQ(used_range_slots(e), 1);
    const switch_vlanrange_slot &s = e.range_slot[0];
    EXPECT_EQ(s.tunnel_id, kTunnel);
    EXPECT_EQ(s.vlanid_min, 10);
    EXPECT_EQ(s.vlanid_max, 20);
    EXPECT_EQ(s.out_svid, 300);
    EXPECT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_ONU_RANGE);
    // One flow belongs to the transparent entry, the other to the range.
    EXPECT_EQ(tunnel_flows().size(), 2u);

    const npd_sim::Flow &f = flow(s.flowid);
    EXPECT_TRUE(f.exists);
    // The two range marks make vlan1 and vlan2 the bounds 10 and 20 of one mapping, where other
    // flows keep a single VLAN in vlan1.
    EXPECT_EQ(f.mapping.range_lo, 1u);
    EXPECT_EQ(f.mapping.range_hi, 1u);
    EXPECT_EQ(f.mapping.vlan1, 10);
    EXPECT_EQ(f.mapping.vlan2, 20);
    // Upstream nothing is removed and 300 is added; downstream one tag is removed and nothing is
    // put in its place.
    expect_rule(f.up_rule, 0, 1, 300, 0);
    expect_rule(f.dn_rule, 1, 0, 0, 0);
    // Index 0 is the upstream limiter and index 1 the downstream one; the recovery test further
    // down checks index 1 with a downstream rate.
    EXPECT_TRUE(f.car_enable[0]);
    EXPECT_EQ(f.car[0].cir, 2000u);
    EXPECT_FALSE(f.car_enable[1]);
    EXPECT_TRUE(in_vsvlan(300, s.flowid));
}

TEST_F(QinqTest, RangeNotOnTheServicesTunnelsAddsNothing) {
    vlan_transparent &e = make_entry(0, kTunnel);
    // The profile lists tunnels 101 and 102 while the entry is on 100. That is no error: the
    // result is 0 and neither slot, owner bit nor flow changes.
    Profile p = range_profile(10, 20, 300, {101, 102});
    ASSERT_EQ(switch_add_vlanrange_onu_qinq(kVolt, kPon, kOnu, &e, p.get()), 0);
    EXPECT_EQ(used_range_slots(e), 0);
    EXPECT_EQ(e.cmd, 0);
    EXPECT_EQ(tunnel_flows().size(), 1u);
}

TEST_F(QinqTest, OverlappingTouchingOrFourthRangeAddsNothing) {
    struct Case {
        const char *what;
        uint16_t lo, hi;
        // Whether the range is taken. The function returns 0 in either case, so slots and driver
        // calls are the only way to see the difference.
        bool added;
    } cases[] = {
        {"overlaps", 15, 25, false},       {"touches the top", 20, 30, false}, {"touches the bottom", 5, 10, false},
        {"single VLAN", 40, 40, false},    {"inside", 12, 13, false},          {"beside", 21, 30, true},
        {"fourth range", 100, 110, false},
    };
    vlan_transparent &e = make_entry(0, kTunnel);
    Profile first = range_profile(10, 20, 300);
    ASSERT_EQ(switch_add_vlanrange_onu_qinq(kVolt, kPon, kOnu, &e, first.get()), 0);
    Profile third = range_profile(50, 60, 302);
    int expected = 1;
    for (const auto &c : cases) {
        // The third slot is filled just before the last row. 100..110 overlaps none of the three
        // ranges, so only the lack of a slot can keep it out.
        if (std::string(c.what) == "fourth range") {
            ASSERT_EQ(switch_add_vlanrange_onu_qinq(kVolt, kPon, kOnu, &e, third.get()), 0);
            ++expected;
            ASSERT_EQ(used_range_slots(e), 3);
        }
        Profile p = range_profile(c.lo, c.hi, 301);
        // Read after the third range was added, so that flow is not charged to the row under test.
        const uint64_t calls = npd_sim::call_count("Npd_Api_Flow_AddFlow");
        EXPECT_EQ(switch_add_vlanrange_onu_qinq(kVolt, kPon, kOnu, &e, p.get()), 0) << c.what;
        if (c.added)
            ++expected;
        EXPECT_EQ(used_range_slots(e), expected) << c.what;
        // A refused range must not even start a flow; building one and removing it again would
        // show up in this count.
        EXPECT_EQ(npd_sim::call_count("Npd_Api_Flow_AddFlow"), calls + (c.added ? 1 : 0)) << c.what;
    }
}

TEST_F(QinqTest, RangeRemovalWithRestoreBringsThePortsRangesBack) {
    vlan_transparent &e = make_entry(0, kTunnel);
    Profile p = range_profile(10, 20, 300);
    ASSERT_EQ(switch_add_vlanrange_onu_qinq(kVolt, kPon, kOnu, &e, p.get()), 0);
    // The id is remembered because removal clears the slot and the restored range can take over
    // the same id.
    const uint16_t onu_flow = e.range_slot[0].flowid;
    // The port's services: two ranges and a plain translation (not restored).
    add_port_service(0, true, 1, 2, kNone, kNone, kNone, 400, 100, 200);
    add_port_service(1, false, 1, 1, 30, kNone, 31, kNone);
    add_port_service(2, true, 1, 2, kNone, kNone, kNone, 401, 300, 350);

    ASSERT_EQ(switch_del_vlanrange_onu_qinq(kVolt, kPon, kOnu, &e, SWITCH_QINQ_RESTORE_RANGE), 0);
    // The ONU flow's id is taken again by the first restored range.
    EXPECT_EQ(e.range_slot[0].flowid, onu_flow);
    // The id is in use again, so its use alone proves nothing. Membership does: the flow has left
    // VLAN 300 and joined the VLAN of the restored service.
    EXPECT_FALSE(in_vsvlan(300, onu_flow));
    EXPECT_EQ(npd_sim::vsvlan(switch_vsvlan_index(kVolt, 300)), nullptr);
    // Ownership passes from the ONU level to the PON level; the ONU bit must not remain, or PON
    // services would go on yielding to it.
    EXPECT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_PON_RANGE);
    EXPECT_EQ(e.tls_used, 0); // range slots go by cmd bit 3, as when the port added them
    // Two of the three port services are ranges. The translation from 30 to 31 is passed over.
    ASSERT_EQ(used_range_slots(e), 2);
    EXPECT_EQ(tunnel_flows().size(), 3u);
    const uint16_t vids[2] = {400, 401};
    const uint16_t lows[2] = {100, 300};
    // The slots follow the order of the services in the port table: 100..200 with 400 comes first,
    // then 300..350 with 401.
    for (int i = 0; i < 2; i++) {
        const switch_vlanrange_slot &s = e.range_slot[i];
        EXPECT_EQ(s.vlanid_min, lows[i]);
        EXPECT_EQ(s.out_svid, vids[i]);
        const npd_sim::Flow &f = flow(s.flowid);
        EXPECT_EQ(f.mapping.vlan1, lows[i]);
        EXPECT_EQ(f.mapping.range_lo, 1u);
        expect_rule(f.up_rule, 0, 1, vids[i], 0);
        EXPECT_TRUE(in_vsvlan(vids[i], s.flowid));
    }
}

TEST_F(QinqTest, RangeRemovalWithoutRestoreOnlyRemoves) {
    vlan_transparent &e = make_entry(0, kTunnel);
    Profile a = range_profile(10, 20, 300);
    Profile b = range_profile(30, 40, 300);
    ASSERT_EQ(switch_add_vlanrange_onu_qinq(kVolt, kPon, kOnu, &e, a.get()), 0);
    ASSERT_EQ(switch_add_vlanrange_onu_qinq(kVolt, kPon, kOnu, &e, b.get()), 0);
    // Both ids are saved now, as the slots no longer hold them after the removal.
    const uint16_t ids[2] = {e.range_slot[0].flowid, e.range_slot[1].flowid};
    // A port range that could be restored is present, so an unchanged flow count shows that the
    // restore argument was obeyed.
    add_port_service(0, true, 1, 2, kNone, kNone, kNone, 400, 100, 200);
    ASSERT_EQ(switch_del_vlanrange_onu_qinq(kVolt, kPon, kOnu, &e, SWITCH_QINQ_RESTORE_NONE), 0);
    // Both ranges share S-VLAN 300. The VS VLAN can go only once the second flow has left it, so
    // it is checked after the complete removal.
    for (uint16_t id : ids)
        expect_flow_gone(id, 300);
    EXPECT_EQ(used_range_slots(e), 0);
    EXPECT_EQ(e.cmd, 0);
    ASSERT_EQ(tunnel_flows().size(), 1u);
    EXPECT_EQ(tunnel_flows()[0], e.flowid); // the transparent flow keeps its tunnel
    // The link port was used by the removed flows too, but the transparent flow still needs it and
    // would lose its tunnel without it.
    EXPECT_TRUE(npd_sim::link_port(kPhy, kTunnel));
}

// ------------------------------------------------------------ ONU TLS

TEST_F(QinqTest, TlsFlowTakesItsCVlanAndRecordsTheSlot) {
    vlan_transparent &e = make_entry(0, kTunnel);
    Profile p = stack_profile(100, 300);
    ASSERT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &e, p.get()), 0);
    ASSERT_EQ(used_tls_slots(e), 1);
    const switch_tls_slot &s = e.tls_slot[0];
    // One tag in and two out follow from the two actions: the first keeps C-VLAN 100 and the
    // second adds 300, so the C-VLAN is recorded on both sides.
    EXPECT_EQ(s.in_num, 1);
    EXPECT_EQ(s.out_num, 2);
    EXPECT_EQ(s.in_cvid, 100);
    EXPECT_EQ(s.out_cvid, 100);
    EXPECT_EQ(s.out_svid, 300);
    EXPECT_EQ(s.tunnel_id, kTunnel);
    // For the ONU level the owner bit and tls_used are set together; the restore tests check both
    // as well.
    EXPECT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_ONU_SERVICE);
    EXPECT_EQ(e.tls_used, 1);
    const npd_sim::Flow &f = flow(s.flowid);
    // The match is on C-VLAN 100 itself, so the untagged mark must be off although the transparent
    // entry takes untagged frames.
    EXPECT_EQ(f.mapping.vlan1, 100);
    EXPECT_EQ(f.mapping.untag, 0u);
    expect_rule(f.up_rule, 0, 1, 300, 0);
    EXPECT_TRUE(in_vsvlan(300, s.flowid));

    // A replace service of another C-VLAN: one tag in and out.
    Profile r = replace_profile(200, 201);
    ASSERT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &e, r.get()), 0);
    ASSERT_EQ(used_tls_slots(e), 2);
    const npd_sim::Flow &g = flow(e.tls_slot[1].flowid);
    // Replacing means one tag off and one on in both directions. Downstream the customer's own 200
    // is put back, so the slot has to remember the incoming VLAN.
    expect_rule(g.up_rule, 1, 1, 201, 0);
    expect_rule(g.dn_rule, 1, 1, 200, 0);
    EXPECT_TRUE(in_vsvlan(201, e.tls_slot[1].flowid));
}

TEST_F(QinqTest, TlsServiceAlreadyCarriedAddsNothing) {
    // The reason for adding nothing is printed only with the VLAN debug flag; the return value is
    // 0 as for a service that was added.
    switch_debug_control(SWITCH_DEBUG_VLAN, 1);
    // The tunnel's entry itself carries C-VLAN 100.
    vlan_transparent &tagged = make_entry(0, kTunnel, 1, 100);
    Profile p = stack_profile(100, 300);
    {
        ConsoleCapture cap;
        EXPECT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &tagged, p.get()), 0);
        EXPECT_NE(cap.text().find("vlan service match, tunnel_id = 100."), std::string::npos);
    }
    EXPECT_EQ(used_tls_slots(tagged), 0);
    EXPECT_EQ(tunnel_flows().size(), 1u);

    // A TLS slot of the tunnel carries it: the same service twice.
    vlan_transparent &untagged = make_entry(1, 101);
    Profile q = stack_profile(100, 300, {101});
    ASSERT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &untagged, q.get()), 0);
    ASSERT_EQ(used_tls_slots(untagged), 1);
    {
        ConsoleCapture cap;
        // The same profile again. The match is found in the slot this time, not in the entry's own
        // tags.
        EXPECT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &untagged, q.get()), 0);
        EXPECT_NE(cap.text().find("vlan service match, tunnel_id = 101."), std::string::npos);
    }
    EXPECT_EQ(used_tls_slots(untagged), 1);
    // The entry's flow and the first service; the repeated request left no third one.
    EXPECT_EQ(tunnel_flows(101).size(), 2u);
}

TEST_F(QinqTest, FortyNinthTlsServiceAddsNothing) {
    vlan_transparent &e = make_entry(0, kTunnel);
    for (uint16_t i = 0; i < SWITCH_TLS_SLOT_NUM; i++) {
        // Each round uses a C-VLAN of its own, 1000 to 1047, so no request is taken for a service
        // already carried and each fills one slot.
        Profile p = replace_profile(static_cast<uint16_t>(1000 + i), static_cast<uint16_t>(2000 + i));
        ASSERT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &e, p.get()), 0) << i;
    }
    ASSERT_EQ(used_tls_slots(e), 48);
    const uint64_t flows = npd_sim::flow_count();
    switch_debug_control(SWITCH_DEBUG_VLAN, 1);
    // C-VLAN 3000 is new to the tunnel, so the full slot table is the only reason to refuse it.
    // The result is still 0.
    Profile p = replace_profile(3000, 3001);
    ConsoleCapture cap;
    EXPECT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &e, p.get()), 0);
    EXPECT_NE(cap.text().find("TLS extend flows exceed the size"), std::string::npos);
    EXPECT_EQ(npd_sim::flow_count(), flows);
}

TEST_F(QinqTest, OnuTlsTakesTheTunnelFromThePonFlows) {
    vlan_transparent &e = make_entry(0, kTunnel);
    Profile pon = stack_profile(100, 300);
    ASSERT_EQ(switch_add_tls_pon_qinq(kVolt, kPon, kOnu, &e, pon.get()), 0);
    Profile range = range_profile(500, 600, 302);
    ASSERT_EQ(switch_add_vlanrange_pon_qinq(kVolt, kPon, kOnu, &e, range.get()), 0);
    // Saved before the ONU service replaces them; both slots are rewritten or cleared afterwards.
    const uint16_t pon_tls = e.tls_slot[0].flowid, pon_range = e.range_slot[0].flowid;
    ASSERT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_PON_TLS | SWITCH_TRANSPARENT_CMD_PON_RANGE);

    // The same C-VLAN at the ONU level: the PON flows go, the ONU flow comes.
    Profile onu = stack_profile(100, 310);
    ASSERT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &e, onu.get()), 0);
    expect_flow_gone(pon_range, 302);
    // The ONU flow may take over the id that the PON flow gave back. The id may therefore be in
    // use, but then it must be a member of the new S-VLAN 310.
    EXPECT_FALSE(switch_vro_flowid_is_used(pon_tls) && !in_vsvlan(310, pon_tls));
    EXPECT_EQ(npd_sim::vsvlan(switch_vsvlan_index(kVolt, 300)), nullptr);
    // Both PON bits are gone and only the ONU service bit is left, in step with the slots.
    EXPECT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_ONU_SERVICE);
    EXPECT_EQ(used_range_slots(e), 0);
    ASSERT_EQ(used_tls_slots(e), 1);
    EXPECT_EQ(e.tls_slot[0].out_svid, 310);
    EXPECT_TRUE(in_vsvlan(310, e.tls_slot[0].flowid));
    EXPECT_EQ(tunnel_flows().size(), 2u);
}

// The ONU range is built even when the PON range flow it replaces could not be
// removed, and the removal's failure is what the caller hears.
TEST_F(QinqTest, OnuRangeReportsAFailedRemovalOfThePonFlows) {
    vlan_transparent &e = make_entry(0, kTunnel);
    Profile pon = range_profile(500, 600, 302);
    ASSERT_EQ(switch_add_vlanrange_pon_qinq(kVolt, kPon, kOnu, &e, pon.get()), 0);
    const uint16_t pon_range = e.range_slot[0].flowid;

    // Refuses the deletion of the old flow while the steps that create the new one still work.
    npd_sim::fail_call("Npd_Api_Flow_DelFlow");
    Profile onu = range_profile(10, 20, 300);
    // The result reports the failed removal and does not mean that nothing was built; a caller
    // cannot conclude from it that the ONU range is missing.
    EXPECT_EQ(switch_add_vlanrange_onu_qinq(kVolt, kPon, kOnu, &e, onu.get()), kStepFailed);
    npd_sim::clear_faults();
    EXPECT_TRUE(flow(pon_range).exists);
    // Tested as a bit, since the owner byte may still hold other bits after the incomplete
    // removal.
    EXPECT_NE(e.cmd & SWITCH_TRANSPARENT_CMD_ONU_RANGE, 0);
    bool built = false;
    // The new range is looked up by its bounds, because the flow that could not be removed may
    // still occupy the first slot.
    for (const auto &s : e.range_slot)
        if (s.used && s.vlanid_min == 10 && s.vlanid_max == 20) {
            built = true;
            EXPECT_TRUE(flow(s.flowid).exists);
            EXPECT_TRUE(in_vsvlan(300, s.flowid));
        }
    EXPECT_TRUE(built);
}

TEST_F(QinqTest, TlsRemovalWithRestoreBringsThePortsTlsServicesBack) {
    vlan_transparent &e = make_entry(0, kTunnel);
    Profile p = stack_profile(100, 300);
    ASSERT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &e, p.get()), 0);
    // The first restored service reuses this id, so it is kept for comparing memberships before
    // and after.
    const uint16_t onu_flow = e.tls_slot[0].flowid;
    add_port_service(0, false, 1, 2, 50, kNone, 50, 500);              // stack on C-VLAN 50: restored
    add_port_service(1, true, 1, 2, kNone, kNone, kNone, 501, 10, 20); // range: not with restore 1
    add_port_service(2, false, 1, 2, kNone, kNone, kNone, 502);        // stack on any C-VLAN: not restored
    add_port_service(3, false, 0, 1, kNone, kNone, 60, kNone);         // untagged gets C-VLAN 60: restored

    ASSERT_EQ(switch_del_tls_onu_qinq(kVolt, kPon, kOnu, &e, SWITCH_QINQ_RESTORE_TLS), 0);
    EXPECT_EQ(e.tls_slot[0].flowid, onu_flow); // its id is taken again
    EXPECT_FALSE(in_vsvlan(300, onu_flow));
    EXPECT_EQ(npd_sim::vsvlan(switch_vsvlan_index(kVolt, 300)), nullptr);
    EXPECT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_PON_TLS);
    // Stays 1 although the ONU service is gone, because restored port services occupy the TLS
    // slots now.
    EXPECT_EQ(e.tls_used, 1);
    // Two of the four services qualify. Services 0 and 3 fill slots 0 and 1 in table order, with
    // no gap for those passed over.
    ASSERT_EQ(used_tls_slots(e), 2);
    EXPECT_EQ(used_range_slots(e), 0);
    const switch_tls_slot &a = e.tls_slot[0];
    EXPECT_EQ(a.in_cvid, 50);
    EXPECT_EQ(a.out_svid, 500);
    EXPECT_EQ(flow(a.flowid).mapping.vlan1, 50);
    EXPECT_TRUE(in_vsvlan(500, a.flowid));
    const switch_tls_slot &b = e.tls_slot[1];
    EXPECT_EQ(b.in_num, 0);
    // With no tag in, the flow matches untagged frames and adds C-VLAN 60 as the only tag, so its
    // VS VLAN is 60 and not an S-VLAN.
    EXPECT_EQ(flow(b.flowid).mapping.untag, 1u);
    expect_rule(flow(b.flowid).up_rule, 0, 1, 60, 0);
    EXPECT_TRUE(in_vsvlan(60, b.flowid));
    // The transparent flow and the two restored ones.
    EXPECT_EQ(tunnel_flows().size(), 3u);
}

TEST_F(QinqTest, TlsRemovalWithRangeRestoreTakesOnlyRanges) {
    vlan_transparent &e = make_entry(0, kTunnel);
    Profile p = replace_profile(100, 101);
    ASSERT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &e, p.get()), 0);
    // A plain stacking service that a TLS restore would bring back; with the range restore it has
    // to stay out.
    add_port_service(0, false, 1, 2, 50, kNone, 50, 500);
    add_port_service(1, true, 1, 2, kNone, kNone, kNone, 501, 10, 20);
    ASSERT_EQ(switch_del_tls_onu_qinq(kVolt, kPon, kOnu, &e, SWITCH_QINQ_RESTORE_RANGE), 0);
    EXPECT_EQ(used_tls_slots(e), 0);
    ASSERT_EQ(used_range_slots(e), 1);
    EXPECT_EQ(e.range_slot[0].vlanid_min, 10);
    // The TLS service was removed but a range was restored, so the owner becomes the PON range
    // alone.
    EXPECT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_PON_RANGE);
    expect_rule(flow(e.range_slot[0].flowid).up_rule, 0, 1, 501, 0);
    EXPECT_TRUE(in_vsvlan(501, e.range_slot[0].flowid));
}

// ------------------------------------------- recovery and flow fields

TEST_F(QinqTest, FlowFieldRemovalKeepsTheSlotsAndRecoveryRebuildsThem) {
    vlan_transparent &e = make_entry(0, kTunnel);
    Profile p = stack_profile(100, 300);
    ASSERT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &e, p.get()), 0);
    const uint16_t old_flow = e.tls_slot[0].flowid;
    // Gives the entry two outgoing tags while it still takes untagged frames; its own S-VLAN stays
    // unset.
    e.out_vlan_num = 2;

    // Takes the flow out of the processor but keeps the slot with its VLANs, so the service can be
    // rebuilt later. SWITCH_QINQ_NO_FLOW stands in the slot until then.
    ASSERT_EQ(switch_del_flow_field_qinq(kVolt, kPon, kOnu, &e), 0);
    expect_flow_gone(old_flow, 300);
    EXPECT_EQ(used_tls_slots(e), 1);
    EXPECT_EQ(e.tls_slot[0].flowid, SWITCH_QINQ_NO_FLOW);

    // The freed id goes to another flow; a second removal leaves it alone.
    uint16_t other = 0;
    // The pool hands out the id just freed. A slot that still remembered it would make the next
    // removal destroy this unrelated flow.
    ASSERT_EQ(switch_vro_alloc_flowid(&other), 0);
    EXPECT_EQ(other, old_flow);
    ASSERT_EQ(switch_del_flow_field_qinq(kVolt, kPon, kOnu, &e), 0);
    EXPECT_TRUE(switch_vro_flowid_is_used(other));

    {
        ConsoleCapture cap;
        // The ONU service bit is still set, so recovery regards the tunnel as served and does
        // nothing, although the slot has no flow.
        EXPECT_EQ(switch_recover_tls_onu_qinq(kVolt, kPon, kOnu, &e, &g_switch_onu_vlan_resource[kPon - 1][kOnu - 1]),
                  0);
        EXPECT_NE(cap.text().find("onu qinq already matched !"), std::string::npos);
    }
    EXPECT_EQ(e.tls_slot[0].flowid, SWITCH_QINQ_NO_FLOW);

    // Clearing the owner is what allows the recovery below to go ahead.
    e.cmd = 0;
    switch_onu_vlan_resource &rec = g_switch_onu_vlan_resource[kPon - 1][kOnu - 1];
    // Recovery takes its rates from the ONU resource record, since no profile is passed to it.
    // Downstream is enabled with 7000, which appears in limiter 1.
    rec.dn_rate = {SWITCH_RATE_ENABLE, 7000, 0, 8000, 0};
    ASSERT_EQ(switch_recover_tls_onu_qinq(kVolt, kPon, kOnu, &e, &rec), 0);
    const uint16_t id = e.tls_slot[0].flowid;
    ASSERT_NE(id, SWITCH_QINQ_NO_FLOW);
    EXPECT_NE(id, other);
    const npd_sim::Flow &f = flow(id);
    // The rebuilt flow maps untagged frames, where the flow made from the profile matched C-VLAN
    // 100. S-VLAN 300 comes from the slot, as the entry itself holds none.
    EXPECT_EQ(f.mapping.untag, 1u);
    expect_rule(f.up_rule, 0, 1, 300, 0);
    EXPECT_TRUE(f.car_enable[1]);
    EXPECT_EQ(f.car[1].cir, 7000u);
    // No priority is set for a slot without a flow field; the Ethernet type test below expects the
    // opposite.
    EXPECT_FALSE(f.pri_set[0]);
    EXPECT_TRUE(in_vsvlan(300, id));

    // A slot whose flow is there is not built again.
    const uint64_t flows = npd_sim::flow_count();
    ASSERT_EQ(switch_recover_tls_onu_qinq(kVolt, kPon, kOnu, &e, &rec), 0);
    EXPECT_EQ(npd_sim::flow_count(), flows);
    EXPECT_EQ(e.tls_slot[0].flowid, id);
}

TEST_F(QinqTest, FlowFieldFlowMatchesTheEthernetType) {
    vlan_transparent &e = make_entry(0, kTunnel);
    e.out_vlan_num = 1;
    e.out_cvlan = tag(700);
    // The slot is filled by hand as used but without a flow, the state in which
    // switch_add_flow_field_qinq is expected to build one.
    switch_tls_slot &s = e.tls_slot[0];
    s.used = 1;
    s.flowid = SWITCH_QINQ_NO_FLOW;
    s.tunnel_id = kTunnel;
    s.in_num = 0;
    s.out_num = 1;
    s.out_cvid = 700;
    s.out_svid = kNone;
    // 0x0806 is the Ethernet type of ARP. The flag says which part of the field counts; the middle
    // value stays 0.
    s.flow_field = {0x0806, 0, SWITCH_FLOW_FIELD_ETH_TYPE};
    ASSERT_EQ(switch_add_flow_field_qinq(kVolt, kPon, kOnu, &e), 0);
    const uint16_t id = s.flowid;
    ASSERT_NE(id, SWITCH_QINQ_NO_FLOW);
    const npd_sim::Flow &f = flow(id);
    EXPECT_EQ(f.mapping.flow_type, 1u);
    // With flow type 1 the vlan1 field carries the Ethernet type and not a VLAN. The outgoing
    // C-VLAN 700 appears only in the rule and the membership.
    EXPECT_EQ(f.mapping.vlan1, 0x0806);
    EXPECT_EQ(f.mapping.untag, 0u);
    expect_rule(f.up_rule, 0, 1, 700, 0);
    EXPECT_TRUE(f.pri_set[0]);
    EXPECT_TRUE(in_vsvlan(700, id));

    // Removal acts only while the owner byte shows an ONU service. Set to 0 further down, the same
    // call merely prints that it was already deleted and still returns 0.
    e.cmd = SWITCH_TRANSPARENT_CMD_ONU_SERVICE;
    ASSERT_EQ(switch_del_flow_field_qinq(kVolt, kPon, kOnu, &e), 0);
    expect_flow_gone(id, 700);
    e.cmd = 0;
    ConsoleCapture cap;
    EXPECT_EQ(switch_del_flow_field_qinq(kVolt, kPon, kOnu, &e), 0);
    EXPECT_NE(cap.text().find("onu qinq already deleted !"), std::string::npos);
}

// ----------------------------------------------------------- PON level

TEST_F(QinqTest, PonRangeYieldsToAnOnuService) {
    struct Case {
        uint8_t cmd;
        // Both ONU bits, range and service, block the PON range; only an entry without an owner
        // takes it.
        bool added;
    } cases[] = {{SWITCH_TRANSPARENT_CMD_ONU_RANGE, false}, {SWITCH_TRANSPARENT_CMD_ONU_SERVICE, false}, {0, true}};
    Profile p = range_profile(10, 20, 300, {}); // no tunnel list: offered to every tunnel
    uint16_t tunnel = kTunnel;
    for (const auto &c : cases) {
        // Each row gets an entry and a tunnel of its own, 100, 101 and 102 at indexes 0, 1 and 2,
        // so flows of one row cannot disturb the next.
        vlan_transparent &e = make_entry(tunnel - kTunnel, tunnel);
        e.cmd = c.cmd;
        EXPECT_EQ(switch_add_vlanrange_pon_qinq(kVolt, kPon, kOnu, &e, p.get()), 0);
        // The owner byte is converted to int for the message, as a uint8_t would be printed as a
        // character.
        EXPECT_EQ(used_range_slots(e), c.added ? 1 : 0) << int(c.cmd);
        EXPECT_EQ(tunnel_flows(tunnel).size(), c.added ? 2u : 1u) << int(c.cmd);
        if (c.added) {
            EXPECT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_PON_RANGE);
            EXPECT_TRUE(in_vsvlan(300, e.range_slot[0].flowid));
            // Removal brings back the state before the range: no owner bit, no used slot and only
            // the transparent flow.
            ASSERT_EQ(switch_del_vlanrange_pon_qinq(kVolt, kPon, kOnu, &e), 0);
            EXPECT_EQ(e.cmd, 0);
            EXPECT_EQ(used_range_slots(e), 0);
            EXPECT_EQ(tunnel_flows(tunnel).size(), 1u);
        }
        ++tunnel;
    }
}

TEST_F(QinqTest, PonTlsMatchingASlotAddsNothing) {
    switch_debug_control(SWITCH_DEBUG_VLAN, 1);
    vlan_transparent &e = make_entry(0, kTunnel);
    Profile onu = replace_profile(100, 101);
    ASSERT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &e, onu.get()), 0);
    e.cmd = 0; // slot rules apply whoever owns the tunnel
    // The incoming C-VLAN decides about a match. The ONU slot replaces 100 by 101 and this profile
    // stacks 300 on 100, yet the two count as the same service.
    Profile pon = stack_profile(100, 300);
    ConsoleCapture cap;
    EXPECT_EQ(switch_add_tls_pon_qinq(kVolt, kPon, kOnu, &e, pon.get()), 0);
    EXPECT_NE(cap.text().find("vlan service match, tunnel_id = 100."), std::string::npos);
    EXPECT_EQ(used_tls_slots(e), 1);
    // When nothing is added, the PON bit is not set either; otherwise a later removal would act on
    // services the PON level never made.
    EXPECT_EQ(e.cmd, 0);
    EXPECT_EQ(tunnel_flows().size(), 2u);
}

TEST_F(QinqTest, PonTlsRecordsItsFlowFieldAndYieldsToOnuServices) {
    vlan_transparent &e = make_entry(0, kTunnel);
    Profile pon = stack_profile(100, 300);
    // One clause matches an Ethernet type and not a VLAN. It has to be recorded in the slot,
    // because flows rebuilt from slots have no profile to look at.
    pon->up_clauses_num = 1;
    pon->up_clauses[0].field_type = SWITCH_FIELD_ETH_TYPE;
    pon->up_clauses[0].field_op = SWITCH_OP_EQUAL;
    pon->up_clauses[0].field_value.eth_type = 0x8863;
    ASSERT_EQ(switch_add_tls_pon_qinq(kVolt, kPon, kOnu, &e, pon.get()), 0);
    ASSERT_EQ(used_tls_slots(e), 1);
    EXPECT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_PON_TLS);
    EXPECT_EQ(e.tls_slot[0].flow_field.eth_type, 0x8863);
    EXPECT_EQ(e.tls_slot[0].flow_field.flow_field_flag, SWITCH_FLOW_FIELD_ETH_TYPE);
    EXPECT_TRUE(in_vsvlan(300, e.tls_slot[0].flowid));

    // The ONU bit is added next to the PON bit. C-VLAN 200 matches no slot and free slots remain,
    // so only the ONU bit can stop the second service.
    e.cmd |= SWITCH_TRANSPARENT_CMD_ONU_SERVICE;
    Profile other = stack_profile(200, 300);
    EXPECT_EQ(switch_add_tls_pon_qinq(kVolt, kPon, kOnu, &e, other.get()), 0);
    EXPECT_EQ(used_tls_slots(e), 1);
}

TEST_F(QinqTest, PonTlsWithNoFreeSlotMakesNoFlow) {
    vlan_transparent &e = make_entry(0, kTunnel);
    for (uint16_t i = 0; i < SWITCH_TLS_SLOT_NUM; i++) {
        // The slots are marked used directly, without flows, and their C-VLANs 1000 to 1047 differ
        // from the requested 100. The lack of a slot is thus the only obstacle.
        switch_tls_slot &s = e.tls_slot[i];
        s.used = 1;
        s.flowid = SWITCH_QINQ_NO_FLOW;
        s.tunnel_id = kTunnel;
        s.in_num = 1;
        s.in_cvid = static_cast<uint16_t>(1000 + i);
    }
    Profile pon = stack_profile(100, 300);
    const uint64_t calls = npd_sim::total_calls();
    EXPECT_EQ(switch_add_tls_pon_qinq(kVolt, kPon, kOnu, &e, pon.get()), 0);
    // The counter covers every driver call, so the search for a free slot must come before the
    // first step of building a flow.
    EXPECT_EQ(npd_sim::total_calls(), calls);
    EXPECT_EQ(e.cmd, 0);
}

TEST_F(QinqTest, PonTlsRemovalClearsEverySlot) {
    vlan_transparent &e = make_entry(0, kTunnel);
    Profile onu = replace_profile(100, 101);
    ASSERT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &e, onu.get()), 0);
    // Clearing the owner lets the PON service in beside the ONU one, giving the entry one slot
    // from each level.
    e.cmd = 0;
    Profile pon = stack_profile(200, 300);
    ASSERT_EQ(switch_add_tls_pon_qinq(kVolt, kPon, kOnu, &e, pon.get()), 0);
    ASSERT_EQ(used_tls_slots(e), 2);
    const uint16_t a = e.tls_slot[0].flowid, b = e.tls_slot[1].flowid;
    // Removal goes by the slots and not by who filled them: the ONU flow on VLAN 101 goes together
    // with the PON flow on 300.
    ASSERT_EQ(switch_del_tls_pon_qinq(kVolt, kPon, kOnu, &e), 0);
    EXPECT_EQ(used_tls_slots(e), 0);
    EXPECT_EQ(e.tls_used, 0);
    EXPECT_EQ(e.cmd, 0);
    expect_flow_gone(a, 101);
    expect_flow_gone(b, 300);
    EXPECT_EQ(tunnel_flows().size(), 1u);
}

TEST_F(QinqTest, PortServiceOnANewTunnel) {
    vlan_transparent &e = make_entry(0, kTunnel);
    make_entry(1, kTunnel, 1, 100); // tagged entries of the tunnel take no extension flow

    // The four tags are incoming C and S, then outgoing C and S. Stacking with no C-VLAN given,
    // and a record with no tags at all, are accepted with 0 but make no flow.
    switch_pon_qinq_record stack_any{kTunnel, 1, 2, tag(kNone), tag(kNone), tag(kNone), tag(500)};
    switch_pon_qinq_record nothing{kTunnel, 0, 0, tag(kNone), tag(kNone), tag(kNone), tag(kNone)};
    const uint64_t calls = npd_sim::total_calls();
    EXPECT_EQ(switch_add_flow_for_ponqinq(kVolt, kPon, kOnu, &stack_any), 0);
    EXPECT_EQ(switch_add_flow_for_ponqinq(kVolt, kPon, kOnu, &nothing), 0);
    EXPECT_EQ(npd_sim::total_calls(), calls);

    switch_pon_qinq_record stack{kTunnel, 1, 2, tag(50), tag(kNone), tag(50), tag(500)};
    ASSERT_EQ(switch_add_flow_for_ponqinq(kVolt, kPon, kOnu, &stack), 0);
    ASSERT_EQ(used_tls_slots(e), 1);
    // Both entries are on tunnel 100. The record has no entry number, so the function has to pick
    // the untagged one itself.
    EXPECT_EQ(used_tls_slots(onu_table().entry[1]), 0);
    EXPECT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_PON_TLS);
    EXPECT_EQ(e.tls_used, 1);
    const switch_tls_slot &s = e.tls_slot[0];
    EXPECT_EQ(s.in_cvid, 50);
    EXPECT_EQ(s.out_svid, 500);
    const npd_sim::Flow &f = flow(s.flowid);
    EXPECT_EQ(f.mapping.vlan1, 50);
    expect_rule(f.up_rule, 0, 1, 500, 0);
    // The record carries no rates, so the limiter stays off, unlike flows built from a profile
    // with a rate enabled.
    EXPECT_FALSE(f.car_enable[0]);
    EXPECT_TRUE(in_vsvlan(500, s.flowid));

    // In a range record the two incoming tags hold the bounds: 10 in the C-VLAN place and 20 in
    // the S-VLAN place. The outgoing S-VLAN 501 is the tag to add.
    switch_pon_qinq_record range{kTunnel, 1, 2, tag(10), tag(20), tag(kNone), tag(501)};
    ASSERT_EQ(switch_add_vlanrange_for_pon_qinq(kVolt, kPon, kOnu, &range), 0);
    ASSERT_EQ(used_range_slots(e), 1);
    EXPECT_EQ(e.range_slot[0].vlanid_min, 10);
    EXPECT_EQ(e.range_slot[0].vlanid_max, 20);
    // TLS and range services of the port can share an entry; the range adds its bit without
    // clearing the other.
    EXPECT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_PON_TLS | SWITCH_TRANSPARENT_CMD_PON_RANGE);
    const npd_sim::Flow &g = flow(e.range_slot[0].flowid);
    EXPECT_EQ(g.mapping.range_lo, 1u);
    EXPECT_EQ(g.mapping.vlan2, 20);
    expect_rule(g.up_rule, 0, 1, 501, 0);
    EXPECT_TRUE(in_vsvlan(501, e.range_slot[0].flowid));
    // The same range again overlaps.
    EXPECT_EQ(switch_add_vlanrange_for_pon_qinq(kVolt, kPon, kOnu, &range), 0);
    EXPECT_EQ(used_range_slots(e), 1);
}

TEST_F(QinqTest, PortRangeOnATunnelWithoutUntaggedEntry) {
    // The tunnel exists, but its only entry is tagged, and extension flows need an untagged one.
    make_entry(0, kTunnel, 1, 100);
    const uint32_t flows = npd_sim::flow_count();
    switch_pon_qinq_record range{kTunnel, 1, 2, tag(10), tag(20), tag(kNone), tag(501)};
    // A range without a place is reported as an error, and for this code a tagged entry counts the
    // same as no entry. The TLS record further down answers 0 in the same situation.
    EXPECT_EQ(switch_add_vlanrange_for_pon_qinq(kVolt, kPon, kOnu, &range), SWITCH_E_NO_TRANSPARENT);
    range.tunnel_id = 999; // no entry at all
    EXPECT_EQ(switch_add_vlanrange_for_pon_qinq(kVolt, kPon, kOnu, &range), SWITCH_E_NO_TRANSPARENT);
    EXPECT_EQ(npd_sim::flow_count(), flows);
    // A TLS record with no untagged entry to record it in makes no flow either.
    switch_pon_qinq_record stack{kTunnel, 1, 2, tag(50), tag(kNone), tag(50), tag(500)};
    EXPECT_EQ(switch_add_flow_for_ponqinq(kVolt, kPon, kOnu, &stack), 0);
    EXPECT_EQ(npd_sim::flow_count(), flows);
}

// --------------------------------------------------- failures and input

// Every builder, run on entry 0 of the test ONU.
struct Builder {
    // Added to the check messages, so that a failure in the loop over the builders tells which one
    // it was.
    const char *name;
    std::function<int32_t(vlan_transparent *)> run;
};

// The lambdas copy the pointers and not what they point to, so profiles and records have to live
// as long as the returned list. The last two builders ignore the entry argument and find theirs
// through the tunnel in the record.
std::vector<Builder> all_builders(const switch_vlan_xlate_profile *range, const switch_vlan_xlate_profile *tls,
                                  const switch_pon_qinq_record *rec, const switch_pon_qinq_record *rrec) {
    const switch_onu_vlan_resource *res = &g_switch_onu_vlan_resource[kPon - 1][kOnu - 1];
    return {
        {"add range onu",
         [=](vlan_transparent *e) { return switch_add_vlanrange_onu_qinq(kVolt, kPon, kOnu, e, range); }},
        {"del range onu", [=](vlan_transparent *e) { return switch_del_vlanrange_onu_qinq(kVolt, kPon, kOnu, e, 2); }},
        {"add tls onu", [=](vlan_transparent *e) { return switch_add_tls_onu_qinq(kVolt, kPon, kOnu, e, tls); }},
        {"del tls onu", [=](vlan_transparent *e) { return switch_del_tls_onu_qinq(kVolt, kPon, kOnu, e, 1); }},
        {"recover tls", [=](vlan_transparent *e) { return switch_recover_tls_onu_qinq(kVolt, kPon, kOnu, e, res); }},
        {"add flow field", [=](vlan_transparent *e) { return switch_add_flow_field_qinq(kVolt, kPon, kOnu, e); }},
        {"del flow field", [=](vlan_transparent *e) { return switch_del_flow_field_qinq(kVolt, kPon, kOnu, e); }},
        {"add range pon",
         [=](vlan_transparent *e) { return switch_add_vlanrange_pon_qinq(kVolt, kPon, kOnu, e, range); }},
        {"del range pon", [=](vlan_transparent *e) { return switch_del_vlanrange_pon_qinq(kVolt, kPon, kOnu, e); }},
        {"add tls pon", [=](vlan_transparent *e) { return switch_add_tls_pon_qinq(kVolt, kPon, kOnu, e, tls); }},
        {"del tls pon", [=](vlan_transparent *e) { return switch_del_tls_pon_qinq(kVolt, kPon, kOnu, e); }},
        {"flow for ponqinq", [=](vlan_transparent *) { return switch_add_flow_for_ponqinq(kVolt, kPon, kOnu, rec); }},
        {"range for ponqinq",
         [=](vlan_transparent *) { return switch_add_vlanrange_for_pon_qinq(kVolt, kPon, kOnu, rrec); }},
    };
}

// A plain TEST without the QinqTest fixture, whose set-up would leave a usable port conversion
// behind. After the reset alone the conversion pointer is null.
TEST(QinqNoPortConversion, EveryBuilderFailsAndChangesNothing) {
    npd_sim::reset();
    ASSERT_EQ(g_func_logicport_to_physicalport, nullptr);
    vlan_transparent &e = onu_table().entry[0];
    onu_table().used = 1;
    e.used = 1;
    e.tunnel_id = kTunnel;
    e.in_cvlan = e.in_svlan = e.out_cvlan = e.out_svlan = tag(kNone);
    // One used range slot and one used TLS slot, with flow ids 7 and 8, give the removing and
    // rebuilding functions something they could change if they went on after the failed
    // conversion.
    e.range_slot[0] = {1, 0, kTunnel, 7, 100, 110, 300, kNone};
    e.tls_slot[0] = {1, 1, 2, 0, kTunnel, 8, kNone, 200, 301, 200, {0, 0, 0}};
    e.cmd = 0;
    Profile range = range_profile(10, 20, 300);
    Profile tls = stack_profile(100, 300);
    const switch_pon_qinq_record rec{kTunnel, 1, 2, tag(50), tag(kNone), tag(50), tag(500)};
    const switch_pon_qinq_record rrec{kTunnel, 1, 2, tag(30), tag(40), tag(kNone), tag(501)};
    const vlan_transparent before = e;
    for (const Builder &b : all_builders(range.get(), tls.get(), &rec, &rrec)) {
        ConsoleCapture cap;
        EXPECT_EQ(b.run(&e), kPortMapFailed) << b.name;
        EXPECT_NE(cap.text().find("port map failed"), std::string::npos) << b.name;
        // Compares the complete entry with its slots, so a change to a slot, an owner bit or a
        // flow id would be noticed whichever builder made it.
        EXPECT_EQ(std::memcmp(&before, &e, sizeof(e)), 0) << b.name;
    }
    EXPECT_EQ(npd_sim::total_calls(), 0u);
}

TEST_F(QinqTest, BadInputIsRefusedAndChangesNothing) {
    vlan_transparent &e = make_entry(0, kTunnel);
    Profile p = stack_profile(100, 300);
    const vlan_transparent before = e;
    // Making the entry already used the driver, so the count is compared with this value and not
    // with zero.
    const uint64_t calls = npd_sim::total_calls();
    // PON numbers 0 and 17, ONU numbers 0 and 129 and VOLT 8 are refused. The numbers serve as
    // table indexes after 1 is subtracted, so 0 has to be caught before any lookup.
    EXPECT_EQ(switch_add_tls_onu_qinq(kVolt, 17, kOnu, &e, p.get()), SWITCH_E_PARAM);
    EXPECT_EQ(switch_add_tls_onu_qinq(kVolt, 0, kOnu, &e, p.get()), SWITCH_E_PARAM);
    EXPECT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, 0, &e, p.get()), SWITCH_E_PARAM);
    EXPECT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, 129, &e, p.get()), SWITCH_E_PARAM);
    EXPECT_EQ(switch_add_tls_onu_qinq(8, kPon, kOnu, &e, p.get()), SWITCH_E_PARAM);
    EXPECT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, nullptr, p.get()), SWITCH_E_PARAM);
    EXPECT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &e, nullptr), SWITCH_E_PARAM);
    EXPECT_EQ(switch_add_vlanrange_pon_qinq(kVolt, 17, kOnu, &e, p.get()), SWITCH_E_PARAM);
    EXPECT_EQ(switch_del_tls_onu_qinq(kVolt, 17, kOnu, &e, 1), SWITCH_E_PARAM);
    EXPECT_EQ(switch_recover_tls_onu_qinq(kVolt, kPon, kOnu, &e, nullptr), SWITCH_E_PARAM);
    EXPECT_EQ(switch_add_flow_for_ponqinq(kVolt, kPon, kOnu, nullptr), SWITCH_E_PARAM);
    EXPECT_EQ(switch_add_vlanrange_for_pon_qinq(kVolt, kPon, kOnu, nullptr), SWITCH_E_PARAM);
    // Three actions: not a supported derivation.
    p->vlan_action_num = 3;
    // Three actions pass the argument checks but have no supported meaning, hence SWITCH_E_FAIL
    // and not SWITCH_E_PARAM. The ONU TLS, ONU range and PON TLS functions agree on this.
    EXPECT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &e, p.get()), SWITCH_E_FAIL);
    EXPECT_EQ(switch_add_vlanrange_onu_qinq(kVolt, kPon, kOnu, &e, p.get()), SWITCH_E_FAIL);
    EXPECT_EQ(switch_add_tls_pon_qinq(kVolt, kPon, kOnu, &e, p.get()), SWITCH_E_FAIL);
    EXPECT_EQ(std::memcmp(&before, &e, sizeof(e)), 0);
    EXPECT_EQ(npd_sim::total_calls(), calls);
}

TEST_F(QinqTest, ExhaustedPoolStopsEveryAddCleanly) {
    vlan_transparent &e = make_entry(0, kTunnel);
    uint16_t id = 0;
    // Takes ids until none is left. The entry had to be made before this, as it needs an id of its
    // own.
    while (switch_vro_alloc_flowid(&id) == 0) {
    }
    Profile range = range_profile(10, 20, 300);
    Profile tls = stack_profile(100, 300);
    const switch_pon_qinq_record rec{kTunnel, 1, 2, tag(50), tag(kNone), tag(50), tag(500)};
    const switch_pon_qinq_record rrec{kTunnel, 1, 2, tag(30), tag(40), tag(kNone), tag(501)};
    // The pool's error reaches the caller cut to 16 bits, the same form as kPortMapFailed and
    // kStepFailed.
    const int32_t exhausted = static_cast<uint16_t>(SWITCH_E_FULL);
    const vlan_transparent before = e;
    const uint64_t calls = npd_sim::total_calls();
    EXPECT_EQ(switch_add_vlanrange_onu_qinq(kVolt, kPon, kOnu, &e, range.get()), exhausted);
    EXPECT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &e, tls.get()), exhausted);
    EXPECT_EQ(switch_add_vlanrange_pon_qinq(kVolt, kPon, kOnu, &e, range.get()), exhausted);
    EXPECT_EQ(switch_add_tls_pon_qinq(kVolt, kPon, kOnu, &e, tls.get()), exhausted);
    EXPECT_EQ(switch_add_flow_for_ponqinq(kVolt, kPon, kOnu, &rec), exhausted);
    EXPECT_EQ(switch_add_vlanrange_for_pon_qinq(kVolt, kPon, kOnu, &rrec), exhausted);
    // The entry has no range to remove, but a port range to restore. The restore needs an id, so
    // even a removal can end with the exhausted pool.
    add_port_service(0, true, 1, 2, kNone, kNone, kNone, 400, 100, 200);
    EXPECT_EQ(switch_del_vlanrange_onu_qinq(kVolt, kPon, kOnu, &e, SWITCH_QINQ_RESTORE_RANGE), exhausted);
    EXPECT_EQ(std::memcmp(&before, &e, sizeof(e)), 0);
    // No driver call was made: the id is taken before the first step in the processor, so there is
    // nothing to undo when the pool is empty.
    EXPECT_EQ(npd_sim::total_calls(), calls);
}

TEST_F(QinqTest, FailedFlowCreationFreesTheIdAndLeavesTheSlotFree) {
    struct Case {
        const char *call;
    } cases[] = {{"Npd_Api_Port_AddLinkPort"},
                 {"Npd_Api_Flow_AddPortMapping"},
                 {"Npd_Api_Flow_AddFlow"},
                 {"Npd_Api_Flow_SetFlowMaxMacNum"}};
    vlan_transparent &e = make_entry(0, kTunnel);
    Profile tls = stack_profile(100, 300);
    Profile range = range_profile(10, 20, 300);
    for (const auto &c : cases) {
        // Taking an id and giving it back shows which one the next builder will get, so its
        // release can be checked after the failure.
        uint16_t next = 0;
        ASSERT_EQ(switch_vro_alloc_flowid(&next), 0);
        ASSERT_EQ(switch_vro_free_flowid(next), 0);
        npd_sim::fail_call(c.call);
        EXPECT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &e, tls.get()), kStepFailed) << c.call;
        EXPECT_EQ(used_tls_slots(e), 0) << c.call;
        // The owner bit must not be set for a service that was not built, or the next PON service
        // would yield to nothing.
        EXPECT_EQ(e.cmd, 0) << c.call;
        EXPECT_FALSE(switch_vro_flowid_is_used(next)) << c.call;
        const npd_sim::Flow *f = npd_sim::flow(next);
        // Neither the flow nor its port mapping may remain in the processor; a leftover would meet
        // the next user of the same id.
        EXPECT_TRUE(f == nullptr || (!f->exists && !f->mapped)) << c.call;
        // The fault is set again for the PON range, so that both the ONU TLS and the PON range
        // path run into it.
        npd_sim::fail_call(c.call);
        EXPECT_EQ(switch_add_vlanrange_pon_qinq(kVolt, kPon, kOnu, &e, range.get()), kStepFailed) << c.call;
        EXPECT_EQ(used_range_slots(e), 0) << c.call;
        EXPECT_FALSE(switch_vro_flowid_is_used(next)) << c.call;
        npd_sim::clear_faults();
    }
    // The id is clean for its next use.
    ASSERT_EQ(switch_add_tls_onu_qinq(kVolt, kPon, kOnu, &e, tls.get()), 0);
    EXPECT_TRUE(flow(e.tls_slot[0].flowid).exists);
    EXPECT_TRUE(in_vsvlan(300, e.tls_slot[0].flowid));
}

} // namespace
