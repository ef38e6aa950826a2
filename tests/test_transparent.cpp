// Transparent services (one flow per GEM tunnel of an ONU) and the
// private-communication services, observed in the simulated processor
// (flows, port mappings, VLAN rules, VS VLAN membership), in the ONU's
// transparent table and tunnel list, and in the flow-id pool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bep_sim.h"
#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"
#include "service_requests.h"
#include "switch_common.h"
#include "vro_services.h"

namespace {

// The same volt goes into the service calls and into switch_vsvlan_index, so a VS VLAN is looked
// up under the volt its flow was added with. A replacement value must be one the add accepts; 8 is
// refused further down.
constexpr uint32_t kVolt = 1;
constexpr uint16_t kPon = 4; // physical port 3
// The simulator is keyed by the zero-based physical port and the service calls by the one-based
// port, so this must stay kPon - 1. If only one of the two changes, the tunnel and flow lookups
// read a different port from the one the services wrote.
constexpr uint32_t kPhy = 3;
constexpr uint16_t kOnuId = 6; // internal ONU number 5
// Kept at kOnuId - 1. The table accessors below subtract one more, so request id 6 is internal
// number 5 and lives in row 4 of the per-ONU tables.
constexpr uint32_t kOnu = 5;
// Stands for an absent tag in a request. An element with both VLANs set to it describes untagged
// traffic.
constexpr uint16_t kNone = 65535;

using svc_req::elem;
using svc_req::tag;

// Returns a reference into the global table, so a test can also write through it, as the no_create
// test does.
switch_onu_transparent_table &onu_table() { return g_switch_onu_vlan_transparent[kPon - 1][kOnu - 1]; }
switch_onu_tunnel_entry *tunnel_list() { return g_switch_onu_transparent_tunnelid[kPon - 1][kOnu - 1]; }

// The pointers lead into the live table and are not copies. After a delete they show the changed
// entries, so a test that needs flow ids afterwards has to copy them first. The order is that of
// the table index.
std::vector<const vlan_transparent *> used_entries() {
    std::vector<const vlan_transparent *> out;
    for (const vlan_transparent &e : onu_table().entry)
        if (e.used)
            out.push_back(&e);
    return out;
}

// Answers false both when the VLAN has no VS VLAN and when the VS VLAN exists without this flow.
// An EXPECT_FALSE on it therefore does not prove that the VLAN exists.
bool in_vsvlan(uint32_t vid, uint32_t flowid) {
    const npd_sim::VsVlan *v = npd_sim::vsvlan(switch_vsvlan_index(kVolt, vid));
    return v != nullptr && v->members.count(static_cast<uint16_t>(flowid)) != 0;
}

// Takes the vector by value so that the service gets a writable array that lives through the call.
// The count is narrowed to 16 bits, which limits a list to 65535 elements.
int32_t add(std::vector<switch_transparent_elem> elems) {
    return switch_vro40735_add_transparent_service(kVolt, kPon, kOnuId, elems.data(),
                                                   static_cast<uint16_t>(elems.size()), 0, 0);
}

class TransparentTest : public ::testing::Test {
protected:
    // The simulator is reset before the init calls run against it, and the baseline is read after
    // them. Flows present once init is done are thus left out of new_flows(), and the tests can
    // state plain counts such as 1 or 4.
    void SetUp() override {
        npd_sim::reset();
        ASSERT_EQ(qmdrv_switch_services_init(), 0);
        ASSERT_EQ(switch_vro_vlan_service_init(), 0);
        ASSERT_EQ(switch_vro40735_init_vs_acl_vlan_action_flag(), 0);
        baseline_ = npd_sim::flow_count();
    }
    // Runs after each test, so a service path that returns early while still holding a simulated
    // lock fails here even if its results were right.
    void TearDown() override { EXPECT_EQ(bep_sim::locks_held(), 0u); }

    // The subtraction is unsigned. If flows of the baseline were lost, the result would wrap to a
    // huge number and fail the comparison with a small expected count.
    uint32_t new_flows() const { return npd_sim::flow_count() - baseline_; }
    uint32_t baseline_ = 0;
};

TEST_F(TransparentTest, UntaggedElementCreatesPassThroughFlowAndRecordsIt) {
    // The arguments come back below as tunnel 100 and VEIP index 3. With both VLANs absent, the
    // recorded tag counts are 0 in each direction.
    switch_transparent_elem e = elem(100, kNone, kNone, 3);
    ASSERT_EQ(add({e}), 0);
    ASSERT_EQ(new_flows(), 1u);
    auto used = used_entries();
    ASSERT_EQ(used.size(), 1u);
    const vlan_transparent &t = *used[0];
    EXPECT_EQ(t.in_vlan_num, 0);
    EXPECT_EQ(t.out_vlan_num, 0);
    EXPECT_EQ(t.tunnel_id, 100);
    EXPECT_EQ(t.volt, kVolt);
    EXPECT_EQ(t.veip_index, 3);
    EXPECT_EQ(t.cmd, 0);
    EXPECT_EQ(onu_table().used, 1);

    const npd_sim::Flow *f = npd_sim::flow(t.flowid);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->exists);
    EXPECT_TRUE(f->mapped);
    EXPECT_EQ(f->mapping.untag, 1u);
    EXPECT_EQ(f->record.untag, 1u);
    // Checked before the rule's contents, because zero counts alone could also come from a rule
    // that was never written. With the rule set and nothing to remove or add, upstream frames keep
    // their form.
    ASSERT_TRUE(f->up_rule_set);
    EXPECT_EQ(f->up_rule.rm_rule, 0u);
    EXPECT_EQ(f->up_rule.add_rule, 0u);
    EXPECT_TRUE(f->vsvlans.empty()); // no outer VLAN to forward in
    EXPECT_TRUE(f->ip_bind[0]);
    EXPECT_TRUE(f->sub_idx_set);
    // Compares the whole list, so the new flow must be there and must also be the single flow on
    // tunnel 100.
    EXPECT_EQ(npd_sim::flows_on_tunnel(kPhy, 100), std::vector<uint16_t>{t.flowid});

    // Starts at 0, which differs from the expected 3, so a lookup that reports success without
    // writing its output is noticed.
    uint8_t veip = 0;
    ASSERT_EQ(switch_vro_get_flowid_veip_index(t.flowid, &veip), 0);
    EXPECT_EQ(veip, 3);
    // The tunnel list is a second record beside the entry table. The add has to fill both, and the
    // delete test checks that both are emptied.
    EXPECT_EQ(tunnel_list()[0].used, 1);
    EXPECT_EQ(tunnel_list()[0].tunnel_id, 100);

    // The same request again creates nothing.
    ASSERT_EQ(add({e}), 0);
    EXPECT_EQ(new_flows(), 1u);
    EXPECT_EQ(used_entries().size(), 1u);
}

// One request and what it must lead to. num is expected for both the arriving and the outgoing tag
// count, rec_c and rec_s are the recorded arriving tags, match is the VLAN in the flow's port
// mapping, and attach is the VLAN whose VS VLAN the flow joins.
struct TagCase {
    const char *name;
    uint16_t cvid, svid;
    uint8_t num;
    uint16_t rec_c, rec_s, match, attach;
};

TEST_F(TransparentTest, TaggedElementsMatchTheirOuterTagAndJoinItsVlan) {
    // In the double tag row, 300 and 400 are recorded as inner and outer tag, while matching and
    // membership both use the outer 400. A lone S-tag of 200 is recorded as the C-tag with the
    // S-tag absent, so a single tag has one form whichever field it came in.
    const TagCase cases[] = {
        {"c-tag", 100, kNone, 1, 100, kNone, 100, 100},
        {"lone s-tag used as c-tag", kNone, 200, 1, 200, kNone, 200, 200},
        {"double tag", 300, 400, 2, 300, 400, 400, 400},
        {"c-tag on VLAN 1", 1, kNone, 1, 1, kNone, 1, 1},
    };
    // Each case gets its own tunnel, 10 to 13, which lets the loop find its entry by tunnel id.
    // The duplicate check after the loop relies on the double tag case being third, on tunnel 12,
    // so reordering the rows means changing that number.
    uint16_t tunnel = 10;
    for (const TagCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(add({elem(tunnel, c.cvid, c.svid)}), 0);
        // Cleared for each case so that a missing entry is reported instead of the previous case's
        // entry being checked again.
        const vlan_transparent *t = nullptr;
        for (const vlan_transparent &e : onu_table().entry)
            if (e.used && e.tunnel_id == tunnel)
                t = &e;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->in_vlan_num, c.num);
        EXPECT_EQ(t->out_vlan_num, c.num);
        EXPECT_EQ(t->in_cvlan.vid, c.rec_c);
        EXPECT_EQ(t->in_svlan.vid, c.rec_s);
        const npd_sim::Flow *f = npd_sim::flow(t->flowid);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->mapping.untag, 0u);
        EXPECT_EQ(f->mapping.vlan1, c.match);
        EXPECT_TRUE(in_vsvlan(c.attach, t->flowid));
        ++tunnel;
    }
    EXPECT_EQ(new_flows(), 4u);
    // A single tag already carried by the double-tag entry's tunnel is a duplicate.
    ASSERT_EQ(add({elem(12, 400)}), 0);
    EXPECT_EQ(new_flows(), 4u);
}

TEST_F(TransparentTest, LearningSwitchReachesTheLastPonPort) {
    // 16 is the highest port the add takes; 17 is refused in the bad input test. It indexes row
    // 15, which would show a learning switch that searched one port too few.
    constexpr uint16_t kLastPon = 16;
    switch_transparent_elem e = elem(100, 200);
    ASSERT_EQ(switch_vro40735_add_transparent_service(kVolt, kLastPon, kOnuId, &e, 1, 0, 0), 0);
    // This ONU's table starts empty, so the first element is expected in entry 0. The two asserts
    // that follow confirm it before the flow id is used.
    const vlan_transparent &t = g_switch_onu_vlan_transparent[kLastPon - 1][kOnu - 1].entry[0];
    ASSERT_EQ(t.used, 1);
    ASSERT_EQ(t.tunnel_id, 100);
    ASSERT_NE(npd_sim::flow(t.flowid), nullptr);
    // Switching learning off is seen as a MAC limit of 0 on the flow, and switching it on restores
    // SWITCH_FLOW_MAX_MAC_NUM. The flow is looked up again after each call, so the current state
    // is read.
    ASSERT_EQ(qmdrv_switch_set_transparent_flow_learn_flag(kVolt, kLastPon, kOnuId, 100, 0), 0);
    EXPECT_EQ(npd_sim::flow(t.flowid)->max_mac, 0u);
    ASSERT_EQ(qmdrv_switch_set_transparent_flow_learn_flag(kVolt, kLastPon, kOnuId, 100, 1), 0);
    EXPECT_EQ(npd_sim::flow(t.flowid)->max_mac, SWITCH_FLOW_MAX_MAC_NUM);
}

TEST_F(TransparentTest, BadInputIsRefusedAndChangesNothing) {
    // One element more than the 144 accepted at the end of this test. The array really holds 145
    // elements, so the count is the one thing wrong with the call.
    std::vector<switch_transparent_elem> many(145, elem(100));
    EXPECT_EQ(switch_vro40735_add_transparent_service(kVolt, kPon, kOnuId, many.data(), 145, 0, 0), -4);
    EXPECT_EQ(switch_vro40735_add_transparent_service(kVolt, kPon, kOnuId, nullptr, 1, 0, 0), -4);
    // From here each add differs from a valid call in one argument, so a refusal belongs to that
    // argument: ports 0 and 17, ONU ids 0 and 129, and volt 8.
    switch_transparent_elem e = elem(100);
    EXPECT_EQ(switch_vro40735_add_transparent_service(kVolt, 0, kOnuId, &e, 1, 0, 0), -4);
    EXPECT_EQ(switch_vro40735_add_transparent_service(kVolt, 17, kOnuId, &e, 1, 0, 0), -4);
    EXPECT_EQ(switch_vro40735_add_transparent_service(kVolt, kPon, 0, &e, 1, 0, 0), -4);
    EXPECT_EQ(switch_vro40735_add_transparent_service(kVolt, kPon, 129, &e, 1, 0, 0), -4);
    EXPECT_EQ(switch_vro40735_add_transparent_service(8, kPon, kOnuId, &e, 1, 0, 0), -4);
    EXPECT_EQ(switch_vro40735_del_transparent_service(kVolt, 0, kOnuId, 0), -4);
    EXPECT_EQ(switch_vro40735_del_transparent_service(kVolt, kPon, 129, 0), -4);
    EXPECT_EQ(new_flows(), 0u);
    EXPECT_TRUE(used_entries().empty());

    // 144 elements are accepted.
    std::vector<switch_transparent_elem> full;
    // The tunnels run from 200 to 343, all different, so no element is dropped as a duplicate and
    // 144 elements must give 144 flows.
    for (uint16_t i = 0; i < 144; i++)
        full.push_back(elem(static_cast<uint16_t>(200 + i)));
    EXPECT_EQ(add(full), 0);
    EXPECT_EQ(new_flows(), 144u);
}

TEST_F(TransparentTest, VeipIndexAbove16SkipsThatElementOnly) {
    ConsoleCapture cap;
    // The bad element comes first, so the good one is reached only if the loop goes on after the
    // skip. The call still returns 0, which leaves the console message as the caller's one sign
    // that tunnel 100 was not set up.
    ASSERT_EQ(add({elem(100, 10, kNone, 17), elem(101, 11, kNone, 16)}), 0);
    EXPECT_NE(cap.text().find("veip_index = 17 error!"), std::string::npos);
    auto used = used_entries();
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0]->tunnel_id, 101);
    EXPECT_EQ(new_flows(), 1u);
}

TEST_F(TransparentTest, HeaderFlagMakesRequestsBeIgnored) {
    // The flag is set directly in the ONU's table. The add then returns 0 without creating a flow,
    // so its return value does not tell an ignored request from a served one.
    onu_table().no_create = 1;
    ConsoleCapture cap;
    ASSERT_EQ(add({elem(100)}), 0);
    EXPECT_NE(cap.text().find("flow is not need created!"), std::string::npos);
    EXPECT_EQ(new_flows(), 0u);
}

TEST_F(TransparentTest, PortServiceCoveringTheElementTranslatesItsFlow) {
    switch_port_resource &port = g_switch_port_resource[kPon - 1];
    // The port service is written straight into the port's resource table, so no port service flow
    // exists and the two flows counted below come from the transparent add alone.
    switch_port_service_entry &s = port.service[0];
    s.used = 1;
    s.volt_id = kVolt;
    s.inVlanNum = 1;
    s.outVlanNum = 1;
    s.in_cvlan = tag(100);
    s.in_svlan = tag(kNone);
    s.out_cvlan = tag(200);
    s.out_svlan = tag(kNone);
    port.valid = 1;
    // The flow takes the covering port service's rate limits, not those of
    // the ONU's own services.
    switch_port_service_rate &rates = g_switch_port_service_rate[kPon - 1][0];
    rates.up_rate.flag = SWITCH_RATE_ENABLE;
    rates.up_rate.cir = 1000;
    rates.up_rate.pir = 2000;
    switch_onu_vlan_resource &rec = g_switch_onu_vlan_resource[kPon - 1][kOnu - 1];
    // A decoy in the other direction: if the ONU's own limits were used, the downstream limiter,
    // index 1 of car, would be enabled. It is expected to stay off because the port service sets
    // the upstream rate only.
    rec.dn_rate.flag = SWITCH_RATE_ENABLE;
    rec.dn_rate.cir = 3000;
    rec.dn_rate.pir = 4000;

    ASSERT_EQ(add({elem(100, 100), elem(101, 150)}), 0);
    ASSERT_EQ(new_flows(), 2u);
    const vlan_transparent *covered = nullptr, *plain = nullptr;
    // The conditional picks which pointer to assign, so an entry not on tunnel 100 goes to plain.
    // The asserts after the loop make sure that both were found.
    for (const vlan_transparent *e : used_entries())
        (e->tunnel_id == 100 ? covered : plain) = e;
    ASSERT_NE(covered, nullptr);
    ASSERT_NE(plain, nullptr);

    EXPECT_EQ(covered->cmd, SWITCH_TRANSPARENT_CMD_PON_TLS);
    EXPECT_EQ(covered->out_vlan_num, 1);
    EXPECT_EQ(covered->out_cvlan.vid, 200);
    const npd_sim::Flow *f = npd_sim::flow(covered->flowid);
    ASSERT_NE(f, nullptr);
    // The flow matches the arriving VLAN 100, removes that tag and adds 200. It must then be a
    // member of VLAN 200 and not of 100, because forwarding takes place with the tag it has after
    // translation.
    EXPECT_EQ(f->mapping.vlan1, 100u);
    EXPECT_EQ(f->up_rule.rm_rule, 1u);
    EXPECT_EQ(f->up_rule.add_rule, 1u);
    EXPECT_EQ(f->up_rule.vlan1, 200u);
    EXPECT_TRUE(f->car_enable[0]);
    EXPECT_EQ(f->car[0].cir, 1000u);
    EXPECT_FALSE(f->car_enable[1]);
    EXPECT_TRUE(in_vsvlan(200, covered->flowid));
    EXPECT_FALSE(in_vsvlan(100, covered->flowid));

    // VLAN 150 on tunnel 101 does not match the service's arriving VLAN 100. That flow gets no
    // command, translation or upstream limit, and joins its own VLAN.
    EXPECT_EQ(plain->cmd, 0);
    const npd_sim::Flow *g = npd_sim::flow(plain->flowid);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->up_rule.add_rule, 0u);
    EXPECT_FALSE(g->car_enable[0]);
    EXPECT_TRUE(in_vsvlan(150, plain->flowid));
}

// A port service entry as the port service orchestration records it.
void port_service(uint32_t index, bool range, uint8_t in_num, uint8_t out_num, uint16_t in_c, uint16_t out_c,
                  uint16_t out_s, uint16_t lo = 0, uint16_t hi = 0) {
    switch_port_resource &port = g_switch_port_resource[kPon - 1];
    switch_port_service_entry &s = port.service[index];
    s.used = 1;
    s.volt_id = kVolt;
    s.vlanrange = range ? 1 : 0;
    // Both counts are cut to their low two bits, so 3 is the largest that can be given; 4 would be
    // stored as 0.
    s.inVlanNum = in_num & 3u;
    s.outVlanNum = out_num & 3u;
    s.in_vlanid_min = lo;
    s.in_vlanid_max = hi;
    s.in_cvlan = tag(in_c);
    // The helper has no parameter for an arriving S-tag, so the services it makes can match on the
    // C-tag or the C-VLAN range but not on an outer tag.
    s.in_svlan = tag(kNone);
    s.out_cvlan = tag(out_c);
    s.out_svlan = tag(out_s);
    port.valid = 1;
}

TEST_F(TransparentTest, UntaggedTunnelUnderPortServices) {
    // A range service stacking S-VLAN 500 on C-VLANs 10-20: the untagged
    // flow passes through and the range flow is built on the new tunnel.
    port_service(0, true, 1, 2, kNone, kNone, 500, 10, 20);
    ASSERT_EQ(add({elem(100)}), 0);
    auto used = used_entries();
    ASSERT_EQ(used.size(), 1u);
    const vlan_transparent &t = *used[0];
    // Tested as a bit, so other command bits may be set beside it. The stacking test below
    // compares the whole command instead.
    EXPECT_TRUE(t.cmd & SWITCH_TRANSPARENT_CMD_PON_RANGE);
    const npd_sim::Flow *f = npd_sim::flow(t.flowid);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->up_rule.add_rule, 0u);
    // Counts over all slots, so the test does not depend on which slot the add picks. One slot and
    // two flows on the tunnel mean one transparent flow and one range flow.
    int slots = 0;
    for (const auto &r : t.range_slot)
        slots += r.used ? 1 : 0;
    EXPECT_EQ(slots, 1);
    EXPECT_EQ(new_flows(), 2u);
    EXPECT_EQ(npd_sim::flows_on_tunnel(kPhy, 100).size(), 2u);

    // The delete takes the extension flow down with the transparent one.
    ASSERT_EQ(switch_vro40735_del_transparent_service(kVolt, kPon, kOnuId, 0), 0);
    EXPECT_EQ(new_flows(), 0u);
    EXPECT_EQ(npd_sim::tunnel(kPhy, 100), nullptr);
    EXPECT_EQ(npd_sim::vsvlan(switch_vsvlan_index(kVolt, 500)), nullptr);
}

TEST_F(TransparentTest, UntaggedTunnelUnderStackingServiceGetsItsSVlan) {
    // A single-tag service stacking S-VLAN 600 on any C-VLAN.
    port_service(0, false, 1, 2, kNone, kNone, 600);
    ASSERT_EQ(add({elem(100)}), 0);
    auto used = used_entries();
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0]->cmd, SWITCH_TRANSPARENT_CMD_PON_TLS);
    // Recorded with the service's two outer tags, as the port service's add
    // and a give-back to it record it; its flow adds the one S-tag.
    EXPECT_EQ(used[0]->out_vlan_num, 2);
    const npd_sim::Flow *f = npd_sim::flow(used[0]->flowid);
    ASSERT_NE(f, nullptr);
    // The service turns one tag into two, so nothing is removed and one tag, 600, is added. The
    // recorded count of 2 and the rule's count of 1 are both right and must not be made equal.
    EXPECT_EQ(f->up_rule.rm_rule, 0u);
    EXPECT_EQ(f->up_rule.add_rule, 1u);
    EXPECT_EQ(f->up_rule.vlan1, 600u);
    EXPECT_TRUE(in_vsvlan(600, used[0]->flowid));
    EXPECT_EQ(new_flows(), 1u);
    ASSERT_EQ(switch_vro40735_del_transparent_service(kVolt, kPon, kOnuId, 0), 0);
    EXPECT_EQ(new_flows(), 0u);
    EXPECT_EQ(npd_sim::vsvlan(switch_vsvlan_index(kVolt, 600)), nullptr);
}

TEST_F(TransparentTest, DeleteRemovesFlowsMappingsAndIds) {
    // Four elements on three tunnels. Tunnel 101 appears with VLANs 10 and 11, which are different
    // services and not duplicates, so the delete must remove two flows before that tunnel can go.
    ASSERT_EQ(add({elem(100), elem(101, 10), elem(102, 20, 30), elem(101, 11)}), 0);
    ASSERT_EQ(new_flows(), 4u);
    // The ids are copied out now because used_entries() points into the table that the delete is
    // about to clear.
    std::vector<uint16_t> ids;
    for (const vlan_transparent *e : used_entries())
        ids.push_back(e->flowid);
    ASSERT_EQ(ids.size(), 4u);

    ASSERT_EQ(switch_vro40735_del_transparent_service(kVolt, kPon, kOnuId, 0), 0);
    EXPECT_EQ(new_flows(), 0u);
    for (uint16_t id : ids) {
        EXPECT_EQ(switch_vro_flowid_is_used(id), 0);
        const npd_sim::Flow *f = npd_sim::flow(id);
        // Accepts either outcome in the simulator: the flow's record is gone, or it remains but is
        // neither existing nor mapped.
        EXPECT_TRUE(f == nullptr || (!f->exists && !f->mapped));
    }
    for (uint16_t t : {100, 101, 102}) {
        EXPECT_TRUE(npd_sim::flows_on_tunnel(kPhy, t).empty());
        EXPECT_EQ(npd_sim::tunnel(kPhy, t), nullptr);
    }
    EXPECT_EQ(npd_sim::vsvlan(switch_vsvlan_index(kVolt, 10)), nullptr);
    EXPECT_EQ(npd_sim::vsvlan(switch_vsvlan_index(kVolt, 30)), nullptr);
    EXPECT_TRUE(used_entries().empty());
    for (uint32_t i = 0; i < SWITCH_TUNNEL_NUM; i++)
        EXPECT_EQ(tunnel_list()[i].used, 0);

    // Deleting again is harmless: it returns 0 and reports on the console that there was nothing
    // to delete.
    ConsoleCapture cap;
    ASSERT_EQ(switch_vro40735_del_transparent_service(kVolt, kPon, kOnuId, 0), 0);
    EXPECT_NE(cap.text().find("flow is not need delete!"), std::string::npos);

    // The tunnels can be opened again.
    ASSERT_EQ(add({elem(100)}), 0);
    EXPECT_EQ(new_flows(), 1u);
}

// A GEM tunnel belongs to one ONU of a PON port: another ONU's request for
// it is refused whole (-6, nothing changed), the same tunnel on another PON
// port is another tunnel, and once the owner's services are gone the
// tunnel can be given to another ONU.
TEST_F(TransparentTest, AnotherOnusTunnelIsRefused) {
    ASSERT_EQ(add({elem(100, 10), elem(101)}), 0);
    const uint32_t flows = new_flows();
    const auto other = [](uint16_t pon, uint16_t onu_id, std::vector<switch_transparent_elem> elems) {
        return switch_vro40735_add_transparent_service(kVolt, pon, onu_id, elems.data(),
                                                       static_cast<uint16_t>(elems.size()), 0, 0);
    };
    // Row 6 belongs to ONU id 8, the requester used below: 8 less one is the internal number 7,
    // and less one more the row. It is a reference, so it shows the table as it is at each check.
    const switch_onu_transparent_table &second = g_switch_onu_vlan_transparent[kPon - 1][6];
    const struct {
        const char *what;
        std::vector<switch_transparent_elem> elems;
        uint16_t taken;
    } refused[] = {
        {"its tunnel with other tags", {elem(100, 20)}, 100},
        {"its tunnel untagged", {elem(101)}, 101},
        {"a new tunnel, then its", {elem(102), elem(100, 10)}, 100},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        // An unchanged call count is stricter than an unchanged flow count: a refused request must
        // not reach the processor at all, not even to create something and take it back.
        const uint64_t calls = npd_sim::total_calls();
        std::string text;
        {
            ConsoleCapture cap;
            EXPECT_EQ(other(kPon, 8, r.elems), SWITCH_E_FULL);
            text = cap.text();
        }
        EXPECT_NE(text.find("tunnel_id = " + std::to_string(r.taken) + " belongs to onu 6 of port 4, refused"),
                  std::string::npos)
            << text;
        EXPECT_EQ(npd_sim::total_calls(), calls);
        EXPECT_EQ(second.used, 0);
        EXPECT_EQ(new_flows(), flows);
    }
    // The owner itself, and another PON port, are not refused.
    EXPECT_EQ(add({elem(100, 20)}), 0);
    EXPECT_EQ(other(kPon + 1, 8, {elem(100, 10)}), 0);
    // The ONU's delete frees its tunnels.
    ASSERT_EQ(switch_vro40735_del_transparent_service(kVolt, kPon, kOnuId, 0), 0);
    EXPECT_EQ(other(kPon, 8, {elem(100, 10)}), 0);
    // Ownership has now moved to ONU 8, so the former owner's identical request is the one
    // refused.
    EXPECT_EQ(second.used, 1);
    EXPECT_EQ(add({elem(100, 10)}), SWITCH_E_FULL);
}

TEST_F(TransparentTest, ExhaustedPoolStopsCleanly) {
    std::vector<uint16_t> taken;
    uint16_t id = 0;
    // Empties the pool until an allocation fails, then gives one id back, so exactly one more flow
    // can be created whatever the size of the pool.
    while (switch_vro_alloc_flowid(&id) == 0)
        taken.push_back(id);
    ASSERT_FALSE(taken.empty());
    ASSERT_EQ(switch_vro_free_flowid(taken.back()), 0);

    // The first element takes the single id, the second finds none and ends the request with -6.
    // The finished first element stays in the table, so a caller that gets -6 may still have
    // services to delete.
    EXPECT_EQ(add({elem(100, 10), elem(101, 11), elem(102, 12)}), -6);
    EXPECT_EQ(new_flows(), 1u);
    auto used = used_entries();
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0]->tunnel_id, 100);
    EXPECT_EQ(npd_sim::flows_on_tunnel(kPhy, 101).size(), 0u);
}

// A flow whose creation fails at any step leaves nothing of itself on its
// tunnel - no GEM mapping, link port or egress encapsulation the delete could
// not find - while the elements before it stay recorded for the delete.
TEST_F(TransparentTest, FailedFlowCreationTakesItsTunnelDownAndKeepsTheEarlierElements) {
    // The processor calls made while building one flow and its tunnel. Breaking them one at a time
    // makes the cleanup start from a different half-built state in each round.
    const char *steps[] = {"Npd_Api_Port_AddGemportMapping", "Npd_Api_Port_AddLinkPort",
                           "Npd_Api_Port_SetEgressEncap",    "Npd_Api_Flow_AddPortMapping",
                           "Npd_Api_Flow_AddFlow",           "Npd_Api_Flow_SetFlowMaxMacNum"};
    for (const char *step : steps) {
        SCOPED_TRACE(step);
        // The final 1 lets the first element's call through and fails the next one, so element 100
        // is complete when element 101 breaks.
        npd_sim::fail_call(step, npd_sim::kErrInjected, false, 1); // the second element's
        {
            ConsoleCapture cap;
            EXPECT_NE(add({elem(100, 10), elem(101, 11)}), 0);
        }
        // Lifted before the checks and the delete, so that the delete itself runs without an
        // injected error.
        npd_sim::clear_faults();
        ASSERT_EQ(used_entries().size(), 1u);
        EXPECT_EQ(used_entries()[0]->tunnel_id, 100);
        EXPECT_EQ(onu_table().used, 1);
        EXPECT_EQ(npd_sim::tunnel(kPhy, 101), nullptr);
        EXPECT_EQ(new_flows(), 1u);
        // Each round must end empty because the next one sends the same elements. A leftover entry
        // for tunnel 100 would count as a duplicate, make no calls, and shift the fault to another
        // element.
        ASSERT_EQ(switch_vro40735_del_transparent_service(kVolt, kPon, kOnuId, 0), 0);
        EXPECT_EQ(npd_sim::tunnel(kPhy, 100), nullptr);
        EXPECT_EQ(new_flows(), 0u);
        EXPECT_TRUE(used_entries().empty());
    }
}

// With every entry of the ONU's table in use, a further element is refused
// (-6) before its flow is made: no flow without a record.
TEST_F(TransparentTest, ElementBeyondAFullTableIsRefusedBeforeItsFlowIsMade) {
    // Tunnel ids from 1000 upward are all different, so every element takes an entry of its own.
    // Tunnel 100 lies outside them and therefore needs a new entry that the full table cannot
    // give.
    std::vector<switch_transparent_elem> all;
    for (uint16_t t = 0; t < SWITCH_TUNNEL_NUM; ++t)
        all.push_back(elem(static_cast<uint16_t>(1000 + t)));
    ASSERT_EQ(add(all), 0);
    ASSERT_EQ(used_entries().size(), SWITCH_TUNNEL_NUM);
    const uint32_t flows = new_flows();
    ConsoleCapture cap;
    EXPECT_EQ(add({elem(100, 10)}), SWITCH_E_FULL);
    EXPECT_NE(cap.text().find("no free transparent entry, tunnel_id = 100 refused"), std::string::npos) << cap.text();
    EXPECT_EQ(new_flows(), flows);
    EXPECT_EQ(npd_sim::tunnel(kPhy, 100), nullptr);
}

TEST_F(TransparentTest, FailedFlowCreationFreesItsIdAndStops) {
    // Without a skip count the fault hits the first element. As the request stops there, element
    // 101 is not tried, and the expected flow count is 0 and not 1.
    const int fault = npd_sim::fail_call("Npd_Api_Flow_AddFlow");
    EXPECT_NE(add({elem(100, 10), elem(101, 11)}), 0);
    npd_sim::clear_fault(fault);
    EXPECT_EQ(new_flows(), 0u);
    EXPECT_TRUE(used_entries().empty());
    EXPECT_TRUE(npd_sim::flows_on_tunnel(kPhy, 100).empty());
    // The id it took is free again: the next request gets it and succeeds.
    ASSERT_EQ(add({elem(100, 10)}), 0);
    EXPECT_EQ(new_flows(), 1u);
}

TEST_F(TransparentTest, PrivateCommunicationAddAndDeleteLeaveNothingBehind) {
    // Each pair is a VLAN followed by a tunnel. Two services share tunnel 20, so the three
    // services give three flows but only two tunnels.
    switch_private_service svc[] = {{300, 20}, {301, 20}, {302, 21}};
    ASSERT_EQ(switch_vro40735_add_onu_private_communicate_service(kVolt, kPon, kOnuId, svc, 3), 0);
    EXPECT_EQ(new_flows(), 3u);
    uint32_t num = 0;
    ASSERT_EQ(switch_vro_get_port_used_private_service_num(kPon, &num), 0);
    EXPECT_EQ(num, 3u);
    std::vector<uint16_t> ids = npd_sim::flows_on_tunnel(kPhy, 20);
    ASSERT_EQ(ids.size(), 2u);
    for (uint16_t id : ids) {
        const npd_sim::Flow *f = npd_sim::flow(id);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->fwd_mode_set);
        EXPECT_EQ(f->fwd_mode, 0u);
        // Uses the VLAN from the flow's own mapping, so the loop need not know which of the two
        // ids carries 300 and which 301.
        EXPECT_TRUE(in_vsvlan(f->mapping.vlan1, id));
    }

    {
        ConsoleCapture cap;
        ASSERT_EQ(switch_vro40735_add_onu_private_communicate_service(kVolt, kPon, kOnuId, svc, 1), 0);
        EXPECT_NE(cap.text().find("manage vlan already exist!"), std::string::npos);
        EXPECT_EQ(new_flows(), 3u);
    }

    // The delete takes no service list; it clears everything the ONU was given by the add.
    ASSERT_EQ(switch_vro40735_del_onu_private_communicate_service(kVolt, kPon, kOnuId), 0);
    EXPECT_EQ(new_flows(), 0u);
    for (uint16_t id : ids)
        EXPECT_EQ(switch_vro_flowid_is_used(id), 0);
    EXPECT_EQ(npd_sim::tunnel(kPhy, 20), nullptr);
    EXPECT_EQ(npd_sim::tunnel(kPhy, 21), nullptr);
    EXPECT_EQ(npd_sim::vsvlan(switch_vsvlan_index(kVolt, 300)), nullptr);
    ASSERT_EQ(switch_vro_get_port_used_private_service_num(kPon, &num), 0);
    EXPECT_EQ(num, 0u);
}

TEST_F(TransparentTest, PrivateDeleteKeepsMappingsOthersStillUse) {
    // Another ONU of the port uses tunnel 20 too, and this ONU's transparent flow uses tunnel 21.
    switch_private_service mine[] = {{300, 20}, {301, 21}};
    switch_private_service other[] = {{302, 20}};
    // After these three calls tunnel 20 is shared by two ONUs and tunnel 21 by a private and a
    // transparent flow of one ONU. Of the four flows the delete takes two, and both tunnels must
    // survive for the flow that remains on each.
    ASSERT_EQ(switch_vro40735_add_onu_private_communicate_service(kVolt, kPon, kOnuId, mine, 2), 0);
    ASSERT_EQ(switch_vro40735_add_onu_private_communicate_service(kVolt, kPon, kOnuId + 1, other, 1), 0);
    ASSERT_EQ(add({elem(21)}), 0);
    ASSERT_EQ(switch_vro40735_del_onu_private_communicate_service(kVolt, kPon, kOnuId), 0);
    EXPECT_EQ(new_flows(), 2u);
    ASSERT_NE(npd_sim::tunnel(kPhy, 20), nullptr);
    EXPECT_TRUE(npd_sim::tunnel(kPhy, 20)->gem);
    ASSERT_NE(npd_sim::tunnel(kPhy, 21), nullptr);
    EXPECT_TRUE(npd_sim::tunnel(kPhy, 21)->gem);
    EXPECT_TRUE(npd_sim::link_port(kPhy, 20));
    EXPECT_TRUE(npd_sim::link_port(kPhy, 21));

    // Closing the transparent tunnel 21 keeps tunnel 20's mapping for the other ONU's private flow.
    ASSERT_EQ(switch_vro40735_add_transparent_service(kVolt, kPon, kOnuId + 1, nullptr, 0, 0, 0), -4);
    switch_transparent_elem e = elem(20, 40);
    // ONU 7 now has a private and a transparent flow on tunnel 20. Deleting the transparent one
    // must leave the private flow and its link port, and the tunnel goes only with the last
    // delete.
    ASSERT_EQ(switch_vro40735_add_transparent_service(kVolt, kPon, kOnuId + 1, &e, 1, 0, 0), 0);
    ASSERT_EQ(switch_vro40735_del_transparent_service(kVolt, kPon, kOnuId + 1, 0), 0);
    EXPECT_TRUE(npd_sim::link_port(kPhy, 20));
    EXPECT_EQ(npd_sim::flows_on_tunnel(kPhy, 20).size(), 1u);
    ASSERT_EQ(switch_vro40735_del_onu_private_communicate_service(kVolt, kPon, kOnuId + 1), 0);
    EXPECT_EQ(npd_sim::tunnel(kPhy, 20), nullptr);
}

// A private flow whose creation fails takes down only what it made: on a
// tunnel this ONU's transparent service or another ONU's private service
// uses, the link port and GEM mapping stay; on a tunnel of its own they go.
TEST_F(TransparentTest, FailedPrivateFlowKeepsTheTunnelOthersUse) {
    switch_private_service other[] = {{302, 21}};
    ASSERT_EQ(add({elem(20, 40)}), 0);
    ASSERT_EQ(switch_vro40735_add_onu_private_communicate_service(kVolt, kPon, kOnuId + 1, other, 1), 0);
    const uint32_t flows = new_flows();
    struct Case {
        uint16_t tunnel;
        bool kept;
    } cases[] = {{20, true}, {21, true}, {22, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tunnel);
        switch_private_service mine{300, c.tunnel};
        npd_sim::fail_call("Npd_Api_Flow_AddFlow");
        {
            ConsoleCapture cap;
            EXPECT_NE(switch_vro40735_add_onu_private_communicate_service(kVolt, kPon, kOnuId, &mine, 1), 0);
        }
        npd_sim::clear_faults();
        EXPECT_EQ(new_flows(), flows);
        EXPECT_EQ(npd_sim::link_port(kPhy, c.tunnel), c.kept);
        const npd_sim::Tunnel *t = npd_sim::tunnel(kPhy, c.tunnel);
        // For tunnel 22 either result is accepted: no tunnel record at all, or a record without a
        // GEM mapping.
        EXPECT_EQ(t != nullptr && t->gem, c.kept);
    }
    EXPECT_EQ(npd_sim::flows_on_tunnel(kPhy, 20).size(), 1u);
    EXPECT_EQ(npd_sim::flows_on_tunnel(kPhy, 21).size(), 1u);
}

TEST_F(TransparentTest, PrivateServiceInputErrors) {
    ConsoleCapture cap;
    EXPECT_EQ(switch_vro_get_port_used_private_service_num(kPon, nullptr), -4);
    EXPECT_NE(cap.text().find("Input error, used_num is NULL"), std::string::npos);
    std::vector<switch_private_service> many(129, switch_private_service{300, 20});
    EXPECT_EQ(switch_vro40735_add_onu_private_communicate_service(kVolt, kPon, kOnuId, many.data(), 129), -4);
    EXPECT_EQ(switch_vro40735_add_onu_private_communicate_service(kVolt, kPon, kOnuId, nullptr, 1), -4);
    // VLAN 0 is not accepted for a private service, although the tunnel and the count are in
    // order.
    switch_private_service bad{0, 20};
    EXPECT_EQ(switch_vro40735_add_onu_private_communicate_service(kVolt, kPon, kOnuId, &bad, 1), -4);
    EXPECT_EQ(switch_vro40735_add_onu_private_communicate_service(kVolt, 0, kOnuId, &bad, 1), -4);
    EXPECT_EQ(switch_vro40735_del_onu_private_communicate_service(kVolt, kPon, 0), -4);
    EXPECT_EQ(new_flows(), 0u);
}

} // namespace
