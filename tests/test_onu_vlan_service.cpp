// ONU VLAN services through the exported API, observed in the simulated
// processor (VLAN rules, rate limits, VS VLAN membership, extension flows on
// the tunnels), in the ONU's transparent table and in its service record.
// The ONU's tunnels are opened by the transparent service first, as the host
// does; port VLAN services are added and removed through their own API.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#if NPD_SIM_HAVE_JSON
#include <nlohmann/json.hpp>
#endif
#include <set>
#include <string>
#include <vector>

#include "bep_sim.h"
#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "test_service_support.h"
#include "vro_fdb.h"
#include "vro_services.h"
#include "vro_vlaninfo.h"

namespace {

// Three numberings meet in these constants. The API takes port 4 and ONU id 6, the driver's tables
// are indexed by port - 1 and internal ONU - 1, and the simulator's tunnel lookups take physical
// port 3. Change kPon together with kPhy, and kOnuId together with kOnu.
constexpr uint32_t kVolt = 1;
constexpr uint16_t kPon = 4; // physical port 3
constexpr uint32_t kPhy = 3;
constexpr uint16_t kOnuId = 6; // internal ONU 5
constexpr uint32_t kOnu = 5;
constexpr uint16_t kNone = svc_test::kNone;

// Tunnels of the ONU under test and what the transparent service opens on them.
constexpr uint16_t kUntagged = 10; // untagged
constexpr uint16_t kCTag = 11;     // C-VLAN 100
constexpr uint16_t kDouble = 12;   // C-VLAN 300 under S-VLAN 400
// One tunnel with two transparent entries, so a tunnel id alone does not identify an entry; the
// C-VLAN is needed too. The tests of ranges, learning and give-back rely on this pair.
constexpr uint16_t kRangeTun = 13; // untagged, and C-VLAN 15

using svc_test::elem;
using svc_test::range;
using svc_test::Request;
using svc_test::stack;
using svc_test::translate;
using svc_test::untagged_tls;

// Takes the internal ONU number, counted from 1, not the id given to the API: 5 for ONU id 6, and
// 128 for ONU id 1. The default reaches g_switch_onu_vlan_transparent[3][4].
switch_onu_transparent_table &onu_table(uint32_t onu = kOnu) {
    return g_switch_onu_vlan_transparent[kPon - 1][onu - 1];
}
switch_onu_vlan_resource &onu_record(uint32_t onu = kOnu) { return g_switch_onu_vlan_resource[kPon - 1][onu - 1]; }

// The transparent entry of a tunnel with a C-VLAN (kNone: untagged).
vlan_transparent &entry(uint16_t tunnel, uint16_t cvid = kNone) {
    // Matches the incoming C-VLAN and ignores the S-VLAN, so entry(kDouble, 300) finds the entry
    // under S-VLAN 400. A tagged tunnel needs its VID: entry(kCTag) alone looks for an untagged
    // entry and fails. On a miss the test is marked failed and a shared zero entry is returned, so
    // that the caller's next checks can run without a null reference.
    for (vlan_transparent &e : onu_table().entry)
        if (e.used && e.tunnel_id == tunnel && e.in_cvlan.vid == cvid)
            return e;
    ADD_FAILURE() << "no entry on tunnel " << tunnel << " C-VLAN " << cvid;
    static vlan_transparent none{};
    return none;
}

const npd_sim::Flow &flow(uint32_t id) {
    const npd_sim::Flow *f = npd_sim::flow(id);
    // Non-fatal on purpose, because a function that returns a value cannot use ASSERT. For an id
    // without a record a default flow is returned, so later comparisons run on defaults and may
    // add failures of their own.
    EXPECT_TRUE(f != nullptr && f->exists) << "flow " << id;
    static const npd_sim::Flow none;
    return f ? *f : none;
}

bool in_vsvlan(uint32_t vid, uint32_t flowid) {
    // Membership is looked up by the VS VLAN index derived from volt and VID, not by the VID
    // itself. A VS VLAN that does not exist counts as not containing the flow, so EXPECT_FALSE
    // also holds once the VLAN has been removed.
    const npd_sim::VsVlan *v = npd_sim::vsvlan(switch_vsvlan_index(kVolt, vid));
    return v != nullptr && v->members.count(static_cast<uint16_t>(flowid)) != 0;
}

std::vector<uint16_t> used_tls_flows(const vlan_transparent &e) {
    // Flows come back in slot order, so element 0 belongs to the lowest used slot. Tests that
    // index the result check its size first or use at().
    std::vector<uint16_t> out;
    for (const switch_tls_slot &s : e.tls_slot)
        if (s.used)
            out.push_back(s.flowid);
    return out;
}

std::vector<uint16_t> used_range_flows(const vlan_transparent &e) {
    std::vector<uint16_t> out;
    for (const switch_vlanrange_slot &s : e.range_slot)
        if (s.used)
            out.push_back(s.flowid);
    return out;
}

uint32_t used_record_entries(const switch_onu_vlan_resource &r) {
    uint32_t n = 0;
    for (const switch_onu_service_entry &s : r.service)
        n += s.used ? 1u : 0u;
    return n;
}

// The simulated processor's state without its call counters ("" when the
// JSON dump is not built in).
std::string processor_state() {
#if NPD_SIM_HAVE_JSON
    // The call counters are dropped because a driver may read or rewrite without changing
    // anything. Left in, they would make a repeated request look like a change of state.
    nlohmann::json j = nlohmann::json::parse(npd_sim::dump_json(-1));
    j.erase("calls");
    return j.dump();
#else
    return "";
#endif
}

std::set<uint16_t> processor_flows() {
    std::set<uint16_t> out;
    // The guard is held until the function returns, so the id list and the flows are read from one
    // consistent state.
    auto guard = npd_sim::lock_state();
    const npd_sim::State &st = npd_sim::state();
    for (uint32_t id : st.flows.used()) {
        const npd_sim::Flow *f = st.flows.get(id);
        if (f != nullptr && f->exists)
            out.insert(static_cast<uint16_t>(id));
    }
    return out;
}

std::set<uint16_t> pool_ids() {
    std::set<uint16_t> out;
    for (uint32_t id = 0; id < SWITCH_FLOWID_POOL_NUM; ++id)
        if (switch_vro_flowid_is_used(id))
            out.insert(static_cast<uint16_t>(id));
    return out;
}

class OnuVlanServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulator is reset before the driver starts, so that its start-up programs a clean
        // processor. A failed ASSERT here keeps the test body from running on a half-built card.
        npd_sim::reset();
        ASSERT_EQ(qmdrv_switch_services_init(), 0);
        ASSERT_EQ(switch_vro_vlan_service_init(), 0);
        ASSERT_EQ(switch_vro40735_init_vs_acl_vlan_action_flag(), 0);
        // Taken after start-up, because start-up may itself create flows, pool ids and VS VLANs.
        // The later checks compare with this baseline and not with an empty processor.
        start_flows_ = processor_flows();
        start_pool_ = pool_ids();
        start_vsvlans_ = npd_sim::vsvlan_count();
        start_counts_.assign(g_switch_vs_vlan, g_switch_vs_vlan + SWITCH_VSVLAN_NUM);
    }
    void TearDown() override {
        // Several tests overwrite the global debug flags and do not restore them; putting them
        // back here keeps their tracing out of the next test. The lock check below then catches a
        // return path that kept a lock.
        g_switch_debug_flags = SWITCH_DEBUG_ERROR;
        EXPECT_EQ(bep_sim::locks_held(), 0u);
    }

    // The ONU's tunnels: untagged, C-tag, double tag, and an untagged plus a
    // C-tagged element on a fourth tunnel.
    static void open_tunnels(uint16_t onu_id = kOnuId) {
        // Five elements make five entries on four tunnels. They take passing-through flows in VS
        // VLANs named by the outer tag: 100 for kCTag, but 400 and not 300 for kDouble. The id is
        // the external one, as for the API.
        std::vector<switch_transparent_elem> elems = {elem(kUntagged, kNone, kNone, 1, 0), elem(kCTag, 100),
                                                      elem(kDouble, 300, 400), elem(kRangeTun), elem(kRangeTun, 15)};
        ASSERT_EQ(qmdrv_switch_add_transparent_service(kVolt, kPon, onu_id, elems.data(),
                                                       static_cast<uint16_t>(elems.size()), 0, 0),
                  0);
    }

    static int32_t add(Request &r) { return switch_vro40735_add_onu_vlan_service(kVolt, kPon, r.get()); }
    static int32_t remove(uint16_t onu_id = kOnuId) {
        return switch_vro40735_delete_onuqinq_service_by_onu(kVolt, kPon, onu_id);
    }

    // Every flow the processor holds beyond the start-up's own belongs to a
    // transparent entry or one of its slots of the given ONUs, every flow
    // they name exists, and the pool holds exactly those ids.
    void expect_flows_owned(std::vector<uint32_t> onus = {kOnu}) const {
        // Works in both directions: a flow the driver forgot shows up in the processor's set only,
        // and a stale id in the table shows up in the owned set only. The pool is compared as
        // well, since an id can leak there after its flow is gone. Pass the internal number of
        // each ONU that has tunnels open, or its flows are taken for leaks.
        std::set<uint16_t> owned;
        for (uint32_t onu : onus) {
            for (const vlan_transparent &e : onu_table(onu).entry) {
                if (!e.used)
                    continue;
                owned.insert(e.flowid);
                for (uint16_t id : used_tls_flows(e))
                    owned.insert(id);
                for (uint16_t id : used_range_flows(e))
                    owned.insert(id);
            }
        }
        std::set<uint16_t> extra;
        for (uint16_t id : processor_flows())
            if (start_flows_.count(id) == 0)
                extra.insert(id);
        EXPECT_EQ(extra, owned);
        std::set<uint16_t> pool = start_pool_;
        pool.insert(owned.begin(), owned.end());
        EXPECT_EQ(pool_ids(), pool);
    }

    // Nothing left but what the start-up made.
    void expect_start_state() const {
        EXPECT_EQ(processor_flows(), start_flows_);
        EXPECT_EQ(pool_ids(), start_pool_);
        EXPECT_EQ(npd_sim::vsvlan_count(), start_vsvlans_);
        // Compares the driver's own VS VLAN array element by element. A count left too high for
        // one VLAN would not show in the simulator's total.
        EXPECT_TRUE(std::equal(start_counts_.begin(), start_counts_.end(), g_switch_vs_vlan));
    }

    std::set<uint16_t> start_flows_, start_pool_;
    uint32_t start_vsvlans_ = 0;
    std::vector<int32_t> start_counts_;
};

// ------------------------------------------------------------ service kinds

struct KindCase {
    const char *name;
    // build fills the single profile of the request, and check_added runs between the add and the
    // delete. Both capture nothing and find what they need through the global tables, so the cases
    // can be listed before the tunnels are opened.
    std::function<void(switch_vlan_xlate_profile &)> build;
    std::function<void()> check_added;
};

TEST_F(OnuVlanServiceTest, EachServiceKindProgramsTheProcessorAndItsDeleteRestoresPassThrough) {
    const KindCase cases[] = {
        {"translation", [](switch_vlan_xlate_profile &p) { translate(p, {kCTag}, 100, 200); },
         [] {
             const vlan_transparent &e = entry(kCTag, 100);
             EXPECT_EQ(e.cmd, SWITCH_TRANSPARENT_CMD_ONU_SERVICE);
             EXPECT_EQ(e.out_vlan_num, 1);
             EXPECT_EQ(e.out_cvlan.vid, 200);
             const npd_sim::Flow &f = flow(e.flowid);
             EXPECT_EQ(f.up_rule.rm_rule, 1u);
             EXPECT_EQ(f.up_rule.add_rule, 1u);
             // Translating 100 to 200 swaps a tag in both directions: upstream one tag is removed
             // and 200 added, downstream one is removed and 100 added. The flow must also leave VS
             // VLAN 100 for 200, otherwise it would be a member of both.
             EXPECT_EQ(f.up_rule.vlan1, 200u);
             EXPECT_EQ(f.dn_rule.rm_rule, 1u);
             EXPECT_EQ(f.dn_rule.add_rule, 1u);
             EXPECT_EQ(f.dn_rule.vlan1, 100u);
             EXPECT_TRUE(in_vsvlan(200, e.flowid));
             EXPECT_FALSE(in_vsvlan(100, e.flowid));
         }},
        {"stacking on a given C-VLAN", [](switch_vlan_xlate_profile &p) { stack(p, {kCTag}, 100, 300); },
         [] {
             const vlan_transparent &e = entry(kCTag, 100);
             EXPECT_EQ(e.out_vlan_num, 2);
             EXPECT_EQ(e.out_cvlan.vid, 100);
             EXPECT_EQ(e.out_svlan.vid, 300);
             const npd_sim::Flow &f = flow(e.flowid);
             // Stacking is not a swap. Upstream the frame keeps its tag 100 and gets 300 on top;
             // downstream one tag is removed and nothing added. The flow joins the VS VLAN of the
             // outer tag, 300.
             EXPECT_EQ(f.up_rule.rm_rule, 0u); // one tag added, none removed
             EXPECT_EQ(f.up_rule.add_rule, 1u);
             EXPECT_EQ(f.up_rule.vlan1, 300u);
             EXPECT_EQ(f.dn_rule.rm_rule, 1u);
             EXPECT_EQ(f.dn_rule.add_rule, 0u);
             EXPECT_TRUE(in_vsvlan(300, e.flowid));
         }},
        {"stacking on any C-VLAN", [](switch_vlan_xlate_profile &p) { stack(p, {kUntagged}, kNone, 500); },
         [] {
             // every single-tagged entry of the ONU, and the untagged flow of the tunnel named
             for (const vlan_transparent *e : {&entry(kCTag, 100), &entry(kRangeTun, 15)}) {
                 // The request names only tunnel kUntagged, yet with no C-VLAN given the service
                 // reaches the single-tagged entries of kCTag and kRangeTun as well. Tunnel
                 // membership limits only the untagged side.
                 EXPECT_EQ(e->cmd, SWITCH_TRANSPARENT_CMD_ONU_SERVICE);
                 EXPECT_EQ(e->out_svlan.vid, 500);
                 EXPECT_EQ(flow(e->flowid).up_rule.vlan1, 500u);
                 EXPECT_TRUE(in_vsvlan(500, e->flowid));
             }
             const vlan_transparent &u = entry(kUntagged);
             EXPECT_EQ(u.cmd, SWITCH_TRANSPARENT_CMD_ONU_SERVICE);
             EXPECT_EQ(flow(u.flowid).up_rule.rm_rule, 0u);
             EXPECT_EQ(flow(u.flowid).up_rule.add_rule, 1u);
             EXPECT_EQ(flow(u.flowid).up_rule.vlan1, 500u);
             EXPECT_TRUE(in_vsvlan(500, u.flowid));
             EXPECT_EQ(entry(kDouble, 300).cmd, 0); // two tags: not covered
             EXPECT_EQ(entry(kRangeTun).cmd, 0);    // untagged on another tunnel
         }},
        {"VLAN range under an S-VLAN", [](switch_vlan_xlate_profile &p) { range(p, {kRangeTun}, 10, 20, 600); },
         [] {
             const vlan_transparent &u = entry(kRangeTun);
             // The untagged entry is the owner of the range: its cmd gets the range bit, and the
             // bounds 10 and 20 go into a range slot with a flow of its own. The entry's own flow
             // is kept beside it.
             EXPECT_EQ(u.cmd, SWITCH_TRANSPARENT_CMD_ONU_RANGE);
             const std::vector<uint16_t> ranges = used_range_flows(u);
             ASSERT_EQ(ranges.size(), 1u);
             EXPECT_EQ(u.range_slot[0].vlanid_min, 10);
             EXPECT_EQ(u.range_slot[0].vlanid_max, 20);
             const npd_sim::Flow &r = flow(ranges[0]);
             EXPECT_EQ(r.mapping.vlan1, 10u);
             EXPECT_EQ(r.mapping.vlan2, 20u);
             EXPECT_EQ(r.up_rule.add_rule, 1u);
             EXPECT_EQ(r.up_rule.vlan1, 600u);
             EXPECT_TRUE(in_vsvlan(600, ranges[0]));
             // the C-tagged element inside the range is stacked in place
             const vlan_transparent &c = entry(kRangeTun, 15);
             EXPECT_EQ(c.cmd, SWITCH_TRANSPARENT_CMD_ONU_SERVICE);
             EXPECT_EQ(c.out_svlan.vid, 600);
             EXPECT_EQ(flow(c.flowid).up_rule.vlan1, 600u);
             EXPECT_TRUE(in_vsvlan(600, c.flowid));
             // Three flows: those of the untagged entry and of the C-VLAN 15 entry, both opened
             // with the tunnel, and the one new range flow. A fourth would mean that C-VLAN 15 had
             // been given an extra flow although its entry carries it.
             EXPECT_EQ(npd_sim::flows_on_tunnel(kPhy, kRangeTun).size(), 3u);
         }},
        {"untagged TLS", [](switch_vlan_xlate_profile &p) { untagged_tls(p, {kUntagged}, 700); },
         [] {
             const vlan_transparent &u = entry(kUntagged);
             EXPECT_EQ(u.cmd, SWITCH_TRANSPARENT_CMD_ONU_SERVICE);
             // The tag for untagged traffic is added by a new flow in a TLS slot. tls_used has to
             // be set with it, because the readers of the table use that field to decide whether
             // the slots count.
             EXPECT_EQ(u.tls_used, 1);
             const std::vector<uint16_t> tls = used_tls_flows(u);
             ASSERT_EQ(tls.size(), 1u);
             const npd_sim::Flow &t = flow(tls[0]);
             EXPECT_EQ(t.mapping.untag, 1u);
             EXPECT_EQ(t.up_rule.add_rule, 1u);
             EXPECT_EQ(t.up_rule.vlan1, 700u);
             EXPECT_TRUE(in_vsvlan(700, tls[0]));
             EXPECT_FALSE(flow(u.flowid).up_rule.add_rule); // the tunnel's own flow stays as it was
             EXPECT_EQ(npd_sim::flows_on_tunnel(kPhy, kUntagged).size(), 2u);
         }},
    };
    // Opened once for the whole loop, so each case starts from what the previous delete left. The
    // flow ids noted here must stay valid: the driver re-programs the entries' own flows in place
    // and does not replace them.
    open_tunnels();
    const uint32_t c_flow = entry(kCTag, 100).flowid;
    const uint32_t d_flow = entry(kDouble, 300).flowid;
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.name);
        Request r(kOnuId, 1);
        c.build(r[0]);
        ASSERT_EQ(add(r), 0);
        c.check_added();
        EXPECT_EQ(onu_record().valid, 1);
        EXPECT_EQ(used_record_entries(onu_record()), 1u);
        EXPECT_EQ(onu_record().service[0].tunnel_id, r[0].vlan_tunnel_id[0]);
        expect_flows_owned();

        // The delete has to undo three things per entry: the mark in cmd, the extension slots with
        // their flows, and the VLAN rules. An entry passes frames unchanged when its outgoing tag
        // count equals the incoming one, for example 2 and 2 on kDouble.
        ASSERT_EQ(qmdrv_switch_delete_onuqinq_service_by_onu(kVolt, kPon, kOnuId), 0);
        for (const vlan_transparent &e : onu_table().entry) {
            if (!e.used)
                continue;
            EXPECT_EQ(e.cmd, 0) << e.tunnel_id;
            EXPECT_EQ(e.out_vlan_num, e.in_vlan_num) << e.tunnel_id;
            EXPECT_TRUE(used_tls_flows(e).empty());
            EXPECT_TRUE(used_range_flows(e).empty());
            EXPECT_EQ(flow(e.flowid).up_rule.add_rule, 0u) << e.tunnel_id;
            EXPECT_EQ(flow(e.flowid).up_rule.rm_rule, 0u) << e.tunnel_id;
        }
        EXPECT_TRUE(in_vsvlan(100, c_flow));
        EXPECT_TRUE(in_vsvlan(400, d_flow));
        EXPECT_TRUE(in_vsvlan(15, entry(kRangeTun, 15).flowid));
        const switch_onu_vlan_resource zero{};
        // Compares the raw bytes, so the valid mark, the rates and each service entry must be
        // cleared, not just the entry that was in use.
        EXPECT_EQ(std::memcmp(&onu_record(), &zero, sizeof zero), 0);
        expect_flows_owned();
    }
    ASSERT_EQ(qmdrv_switch_del_transparent_service(kVolt, kPon, kOnuId, 0), 0);
    expect_start_state();
}

// The service record keeps each service's tag counts: one C-tag translated
// and stacked (1 in, 2 out), a tag for untagged traffic (0 in, 1 out).
TEST_F(OnuVlanServiceTest, ServiceRecordKeepsTheTagCounts) {
    open_tunnels();
    Request r(kOnuId, 2);
    svc_test::translate_and_stack(r[0], {kCTag}, 100, 1100, 2100);
    untagged_tls(r[1], {kUntagged}, 600);
    ASSERT_EQ(add(r), 0);
    const switch_onu_vlan_resource &rec = onu_record();
    ASSERT_EQ(used_record_entries(rec), 2u);
    // The record is filled in request order, one entry per tunnel of a service, which is why the
    // translated tunnel is at index 0 and the untagged one at index 1.
    EXPECT_EQ(rec.service[0].tunnel_id, kCTag);
    EXPECT_EQ(rec.service[0].in_vlan_num, 1u);
    EXPECT_EQ(rec.service[0].out_vlan_num, 2u);
    EXPECT_EQ(rec.service[1].tunnel_id, kUntagged);
    EXPECT_EQ(rec.service[1].in_vlan_num, 0u);
    EXPECT_EQ(rec.service[1].out_vlan_num, 1u);
}

// An entry stacked under an S-VLAN on any C-VLAN keeps its own C-VLAN inside
// the S-VLAN: recorded as its out C-VLAN, and put on the frames upstream.
TEST_F(OnuVlanServiceTest, StackOnAnyCVlanKeepsTheEntrysOwnCVlan) {
    open_tunnels();
    Request r(kOnuId, 1);
    stack(r[0], {kCTag}, kNone, 2500);
    ASSERT_EQ(add(r), 0);
    const vlan_transparent &e = entry(kCTag, 100);
    EXPECT_EQ(e.out_vlan_num, 2u);
    // The request carries kNone as its C-VLAN. What must be recorded is the entry's own VID, 100;
    // copying the request's value would leave the record naming a VLAN the frames do not have.
    EXPECT_EQ(e.out_cvlan.vid, 100u);
    EXPECT_EQ(e.out_svlan.vid, 2500u);
    const npd_sim::Flow &f = flow(e.flowid);
    EXPECT_EQ(f.up_rule.add_rule, 1u); // the S-tag pushed on the frame's own C-tag
    EXPECT_EQ(f.up_rule.vlan1, 2500u);
    EXPECT_TRUE(in_vsvlan(2500, e.flowid));
    // Both tags up are the flow's: the C-tag's TPID and priority are set too.
    EXPECT_TRUE(f.tpid_set[1]);
    ASSERT_TRUE(f.pri_set[0]);
    EXPECT_EQ(f.pri[0].src1, 1u);
    EXPECT_EQ(f.pri[0].src2, 1u);
}

TEST_F(OnuVlanServiceTest, RatesAreClampedIntoTheRequestAndRecorded) {
    open_tunnels();
    Request r(kOnuId, 1);
    translate(r[0], {kCTag}, 100, 200);
    // The first three figures exceed their limits and are cut to SWITCH_RATE_MAX or
    // SWITCH_BURST_MAX; the last, 1000, fits and stays. The clamp writes into the caller's
    // request, so a caller that reuses the request sees the reduced figures.
    r[0].up_rate = {SWITCH_RATE_ENABLE, 200000000u, 300000000u, 150000000u, 1000u};
    r[0].dn_rate = {0, 500000000u, 0, 0, 0}; // not enabled: clamped, not programmed
    ASSERT_EQ(add(r), 0);
    EXPECT_EQ(r[0].up_rate.cir, SWITCH_RATE_MAX);
    EXPECT_EQ(r[0].up_rate.cbs, SWITCH_BURST_MAX);
    EXPECT_EQ(r[0].up_rate.pir, SWITCH_RATE_MAX);
    EXPECT_EQ(r[0].up_rate.ebs, 1000u);
    EXPECT_EQ(r[0].dn_rate.cir, SWITCH_RATE_MAX);
    const npd_sim::Flow &f = flow(entry(kCTag, 100).flowid);
    // Index 0 is the upstream limiter and 1 the downstream one. The downstream rate was clamped as
    // well, but its flag is 0, so nothing may be enabled for it.
    EXPECT_TRUE(f.car_enable[0]);
    EXPECT_EQ(f.car[0].cir, SWITCH_RATE_MAX);
    EXPECT_EQ(f.car[0].cbs, SWITCH_BURST_MAX);
    EXPECT_FALSE(f.car_enable[1]);
    EXPECT_EQ(onu_record().up_rate.cir, SWITCH_RATE_MAX);
    EXPECT_EQ(onu_record().dn_rate.flag, 0u);

    ASSERT_EQ(remove(), 0);
    // The entry's flow outlives the service, so the limiter has to be switched off explicitly;
    // otherwise the passing-through tunnel would stay limited.
    EXPECT_FALSE(flow(entry(kCTag, 100).flowid).car_enable[0]);
}

TEST_F(OnuVlanServiceTest, SecondRequestAddsToTheFirst) {
    open_tunnels();
    Request first(kOnuId, 1);
    translate(first[0], {kCTag}, 100, 200);
    ASSERT_EQ(add(first), 0);
    Request second(kOnuId, 2);
    untagged_tls(second[0], {kUntagged}, 700);
    range(second[1], {kRangeTun}, 10, 20, 600);
    ASSERT_EQ(add(second), 0);

    // One entry from the first request and two from the second, appended behind it. The order
    // matters to a reader of the record: index 0 is still the older service.
    EXPECT_EQ(used_record_entries(onu_record()), 3u);
    EXPECT_EQ(onu_record().service[0].tunnel_id, kCTag);
    EXPECT_EQ(onu_record().service[1].tunnel_id, kUntagged);
    EXPECT_EQ(onu_record().service[2].tunnel_id, kRangeTun);
    EXPECT_EQ(onu_record().service[2].vlanrange, 1);
    EXPECT_EQ(onu_record().service[2].vlanid_min, 10);
    EXPECT_EQ(onu_record().service[2].vlanid_max, 20);
    EXPECT_TRUE(in_vsvlan(200, entry(kCTag, 100).flowid));
    EXPECT_EQ(used_tls_flows(entry(kUntagged)).size(), 1u);
    EXPECT_EQ(used_range_flows(entry(kRangeTun)).size(), 1u);
    expect_flows_owned();

    ASSERT_EQ(remove(), 0);
    ASSERT_EQ(qmdrv_switch_del_transparent_service(kVolt, kPon, kOnuId, 0), 0);
    expect_start_state();
}

TEST_F(OnuVlanServiceTest, TunnelsBeyondTheRecordAreRefusedBeforeAnyFlowChanges) {
    open_tunnels();
    Request full(kOnuId, 1);
    std::vector<uint16_t> tunnels(SWITCH_TUNNEL_NUM);
    // Fills the record to its last entry with made-up tunnels 1000 and up; just one, kCTag, is
    // open on this ONU. A listed tunnel takes a record entry whether or not a transparent entry
    // exists for it.
    for (uint16_t i = 0; i < SWITCH_TUNNEL_NUM; ++i)
        tunnels[i] = static_cast<uint16_t>(1000 + i);
    tunnels[0] = kCTag;
    translate(full[0], tunnels, 100, 200);
    ASSERT_EQ(add(full), 0);
    EXPECT_EQ(used_record_entries(onu_record()), SWITCH_TUNNEL_NUM);

    // one more tunnel, in a request of its own: nothing can record it
    switch_onu_vlan_resource before;
    // Copied with memcpy because it is later compared with memcmp: a byte copy also carries
    // padding, which a plain assignment need not do.
    std::memcpy(&before, &onu_record(), sizeof before);
    const uint64_t calls = npd_sim::total_calls();
    Request more(kOnuId, 1);
    untagged_tls(more[0], {kUntagged}, 700);
    ConsoleCapture cap;
    // The room is checked before the first flow is touched, so neither processor calls nor record
    // changes are left behind by the refusal. Checking later would leave a programmed service that
    // no delete could find in the record.
    EXPECT_EQ(add(more), SWITCH_E_FULL);
    EXPECT_NE(cap.text().find("no free service entry"), std::string::npos) << cap.text();
    EXPECT_EQ(npd_sim::total_calls(), calls);
    EXPECT_EQ(std::memcmp(&before, &onu_record(), sizeof before), 0);
    EXPECT_EQ(entry(kUntagged).cmd, 0);

    // the exported call reduces it to -1 with its message
    ConsoleCapture api;
    // The exported call hides the reason from its caller: SWITCH_E_FULL becomes -1, and its value,
    // -6, survives only in the printed message.
    EXPECT_EQ(qmdrv_switch_add_onu_vlan_service(kVolt, kPon, more.get()), -1);
    EXPECT_NE(api.text().find("qmdrv_switch_add_onu_vlan_service"), std::string::npos) << api.text();
    EXPECT_NE(api.text().find("ret = -6"), std::string::npos) << api.text();

    // merged tunnel lists count as merged
    ASSERT_EQ(remove(), 0);
    Request merged(kOnuId, 1);
    translate(merged[0], {}, 100, 200);
    // The two lists hold 100 and 60 different tunnels, 2000 to 2099 and 2100 to 2159. Merged that
    // makes 160, and the list is cut to SWITCH_TUNNEL_NUM without an error. The merged count is
    // written into the request, where the test reads it.
    merged[0].vlan_action_flag = SWITCH_UL_TUNNEL_MERGE;
    merged[0].ul_tunnel_list_num = 2;
    merged[0].ul_tunnel_list[0].ul_tunnel_num = 100;
    merged[0].ul_tunnel_list[1].ul_tunnel_num = 60;
    for (uint16_t i = 0; i < 100; ++i)
        merged[0].ul_tunnel_list[0].ul_tunnel_id[i] = static_cast<uint16_t>(2000 + i);
    for (uint16_t i = 0; i < 60; ++i)
        merged[0].ul_tunnel_list[1].ul_tunnel_id[i] = static_cast<uint16_t>(2100 + i);
    EXPECT_EQ(add(merged), 0);
    EXPECT_EQ(merged[0].vlan_tunnel_num, SWITCH_TUNNEL_NUM);
    EXPECT_EQ(used_record_entries(onu_record()), SWITCH_TUNNEL_NUM);
    // the same request again is recorded already: it needs no room
    EXPECT_EQ(add(merged), 0);
    EXPECT_EQ(used_record_entries(onu_record()), SWITCH_TUNNEL_NUM);
    // another one has none
    Request other(kOnuId, 1);
    translate(other[0], {kCTag}, 100, 300);
    // The record is still full. The repeated request above passed because its entries are already
    // there; this one differs in tunnel and VLANs, needs a new entry and is refused.
    EXPECT_EQ(add(other), SWITCH_E_FULL);
}

// The same ONU VLAN service sent twice is recorded once: the second request
// answers 0 and changes nothing, neither the record nor the processor.  A
// request that repeats one service and adds another records the new one only.
TEST_F(OnuVlanServiceTest, TheSameServiceTwiceIsRecordedOnce) {
    const struct {
        const char *name;
        std::function<void(switch_vlan_xlate_profile &)> build;
    } kinds[] = {
        {"translate", [](switch_vlan_xlate_profile &s) { translate(s, {kCTag}, 100, 200); }},
        {"stack", [](switch_vlan_xlate_profile &s) { stack(s, {kCTag}, 100, 500); }},
        {"untagged tls", [](switch_vlan_xlate_profile &s) { untagged_tls(s, {kUntagged}, 700); }},
        {"range", [](switch_vlan_xlate_profile &s) { range(s, {kRangeTun}, 10, 20, 600); }},
        {"two tunnels",
         [](switch_vlan_xlate_profile &s) {
             translate(s, {kCTag, kDouble}, 100, 200);
         }},
    };
    open_tunnels();
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        Request once(kOnuId, 1);
        k.build(once[0]);
        ASSERT_EQ(add(once), 0);
        switch_onu_vlan_resource recorded;
        // Taken after the first add, so the comparison covers just the second one. The transparent
        // table itself is not copied; the processor state and the pool show whether an extension
        // flow was built twice.
        std::memcpy(&recorded, &onu_record(), sizeof recorded);
        const std::string state = processor_state();
        const std::set<uint16_t> pool = pool_ids();

        // Built anew instead of sending the first request again, because an add may write clamped
        // rates and merged tunnels into the request it is given. This way the repeat is exactly
        // what a host would send.
        Request again(kOnuId, 1);
        k.build(again[0]);
        EXPECT_EQ(add(again), 0);
        EXPECT_EQ(std::memcmp(&recorded, &onu_record(), sizeof recorded), 0);
        EXPECT_EQ(processor_state(), state);
        EXPECT_EQ(pool_ids(), pool);
        ASSERT_EQ(remove(), 0);
    }

    Request first(kOnuId, 1);
    translate(first[0], {kCTag}, 100, 200);
    ASSERT_EQ(add(first), 0);
    Request both(kOnuId, 2);
    translate(both[0], {kCTag}, 100, 200);
    untagged_tls(both[1], {kUntagged}, 700);
    ASSERT_EQ(add(both), 0);
    // The repeated translation keeps its entry at index 0 and the new service takes index 1.
    // Recording the repeat again would give three.
    EXPECT_EQ(used_record_entries(onu_record()), 2u);
    EXPECT_EQ(onu_record().service[0].tunnel_id, kCTag);
    EXPECT_EQ(onu_record().service[1].tunnel_id, kUntagged);
    expect_flows_owned();
    ASSERT_EQ(remove(), 0);
    ASSERT_EQ(qmdrv_switch_del_transparent_service(kVolt, kPon, kOnuId, 0), 0);
    expect_start_state();
}

TEST_F(OnuVlanServiceTest, RefusedRequestsChangeNothing) {
    open_tunnels();
    Request ok(kOnuId, 1);
    translate(ok[0], {kCTag}, 100, 200);
    Request bad_onu(0, 1), big_onu(129, 1);
    translate(bad_onu[0], {kCTag}, 100, 200);
    translate(big_onu[0], {kCTag}, 100, 200);
    Request many(kOnuId, 2);
    // The limit applies to the sum over all services: 100 + 45 = 145 tunnels, one more than
    // SWITCH_TUNNEL_NUM. Repeats count too, since both lists name the same tunnel throughout.
    translate(many[0], std::vector<uint16_t>(100, kCTag), 100, 200);
    translate(many[1], std::vector<uint16_t>(45, kCTag), 100, 200);
    Request too_many_services(kOnuId, 1);
    too_many_services.get()->onu_service_num = SWITCH_TUNNEL_NUM + 1; // not read beyond the header
    struct Case {
        const char *what;
        uint32_t volt;
        uint16_t pon;
        onu_vlan_service *request;
        const char *message;
    } cases[] = {
        {"port 0", kVolt, 0, ok.get(), "Input error!"},
        {"port 17", kVolt, 17, ok.get(), "Input error!"},
        {"null request", kVolt, kPon, nullptr, "Input error!"},
        {"volt 8", 8, kPon, ok.get(), "Input error!"},
        {"onu 0", kVolt, kPon, bad_onu.get(), "Input error for total services num:1 onu_id:0!"},
        {"onu 129", kVolt, kPon, big_onu.get(), "Input error for total services num:1 onu_id:129!"},
        {"145 tunnels", kVolt, kPon, many.get(), "Input error for total services num:145 onu_id:6!"},
        {"145 services", kVolt, kPon, too_many_services.get(), "Input error for onu_service_num:145"},
    };
    const uint64_t calls = npd_sim::total_calls();
    const std::string taken = svc_test::last_vlan_op_take();
    for (const Case &c : cases) {
        ConsoleCapture cap;
        EXPECT_EQ(switch_vro40735_add_onu_vlan_service(c.volt, c.pon, c.request), SWITCH_E_PARAM) << c.what;
        EXPECT_NE(cap.text().find(c.message), std::string::npos) << c.what << ": " << cap.text();
    }
    // The parameter checks come before any processor call, whichever argument is wrong. The
    // request that would have been valid, ok, therefore leaves no trace in the record or on the
    // entry either.
    EXPECT_EQ(npd_sim::total_calls(), calls);
    EXPECT_EQ(svc_test::last_vlan_op_take(), taken); // refused before the lock
    EXPECT_EQ(onu_record().valid, 0);
    EXPECT_EQ(entry(kCTag, 100).cmd, 0);

    struct DeleteCase {
        const char *what;
        uint32_t volt;
        uint16_t pon, onu_id;
        // The delete does not answer uniformly: a bad port or ONU id gives SWITCH_E_FAIL, while a
        // bad volt gives SWITCH_E_PARAM as the add does. Callers that look at the code have to
        // allow for both.
        int32_t result;
        const char *message;
    } deletes[] = {
        {"port 0", kVolt, 0, kOnuId, SWITCH_E_FAIL, "port_no para error! port_no=0"},
        {"port 17", kVolt, 17, kOnuId, SWITCH_E_FAIL, "port_no para error! port_no=17"},
        {"onu 0", kVolt, kPon, 0, SWITCH_E_FAIL, "onu id 0 error"},
        {"onu 129", kVolt, kPon, 129, SWITCH_E_FAIL, "onu id 129 error"},
        {"volt 8", 8, kPon, kOnuId, SWITCH_E_PARAM, "Input error!"},
    };
    for (const DeleteCase &c : deletes) {
        ConsoleCapture cap;
        EXPECT_EQ(switch_vro40735_delete_onuqinq_service_by_onu(c.volt, c.pon, c.onu_id), c.result) << c.what;
        EXPECT_NE(cap.text().find(c.message), std::string::npos) << c.what << ": " << cap.text();
    }
    EXPECT_EQ(npd_sim::total_calls(), calls);
    EXPECT_EQ(svc_test::last_vlan_op_take(), taken);

    // without a port conversion nothing can be found
    const auto saved = g_func_logicport_to_physicalport;
    // The conversion hook is global, so it must be restored before the test ends. The two checks
    // in between are EXPECTs, which lets the restore run even when they fail.
    g_func_logicport_to_physicalport = nullptr;
    ConsoleCapture cap;
    EXPECT_EQ(remove(), SWITCH_E_PARAM);
    EXPECT_NE(cap.text().find("port map failed"), std::string::npos);
    g_func_logicport_to_physicalport = saved;
}

TEST_F(OnuVlanServiceTest, OnuId1IsKeptUnderInternalOnu128) {
    std::vector<switch_transparent_elem> elems = {elem(kCTag, 100)};
    ASSERT_EQ(qmdrv_switch_add_transparent_service(kVolt, kPon, 1, elems.data(), 1, 0, 0), 0);
    Request r(1, 1);
    translate(r[0], {kCTag}, 100, 200);
    ASSERT_EQ(add(r), 0);
    // Ids are normally mapped by subtracting one, as 6 to 5 here; id 1 is the exception and goes
    // to 128. The record and the transparent table must use the same mapping, or services would
    // not find their tunnels. Internal ONU 1 is checked to stay empty.
    EXPECT_EQ(onu_record(128).valid, 1);
    EXPECT_EQ(onu_record(128).onu, 128);
    EXPECT_EQ(onu_record(128).pon_port, kPon);
    EXPECT_EQ(onu_record(128).service[0].tunnel_id, kCTag);
    EXPECT_EQ(onu_record(1).valid, 0);
    EXPECT_EQ(onu_table(128).entry[0].out_cvlan.vid, 200);
    ASSERT_EQ(remove(1), 0);
    EXPECT_EQ(onu_record(128).valid, 0);
    EXPECT_EQ(onu_table(128).entry[0].cmd, 0);
}

TEST_F(OnuVlanServiceTest, AnOnuWithoutTunnelsGetsItsServicesRecordedOnly) {
    Request r(kOnuId, 2);
    translate(r[0], {kCTag}, 100, 200);
    range(r[1], {kRangeTun, kUntagged}, 10, 20, 600);
    const uint64_t calls = npd_sim::total_calls();
    ASSERT_EQ(add(r), 0);
    EXPECT_EQ(npd_sim::total_calls(), calls);
    EXPECT_EQ(onu_record().valid, 1);
    EXPECT_EQ(onu_record().pon_port, kPon);
    EXPECT_EQ(onu_record().onu, kOnu);
    // One entry for the translation and two for the range, which names two tunnels. Without
    // transparent entries there is no flow to program, so neither the add nor the delete calls the
    // processor, yet both answer 0.
    EXPECT_EQ(used_record_entries(onu_record()), 3u);
    EXPECT_EQ(onu_record().service[2].tunnel_id, kUntagged);
    ASSERT_EQ(remove(), 0);
    EXPECT_EQ(onu_record().valid, 0);
    EXPECT_EQ(npd_sim::total_calls(), calls);
}

TEST_F(OnuVlanServiceTest, AFailingServiceStopsTheRequestAndKeepsTheOnesBefore) {
    open_tunnels();
    Request r(kOnuId, 3);
    translate(r[0], {kCTag}, 100, 200);
    translate(r[1], {kDouble}, 300, 301);
    // The action count makes the second service unsupported, and that is found only when its turn
    // comes, after the first has been programmed. The request is not rolled back: service one
    // stays active and recorded, the failing one is not recorded and the third is not tried. A
    // caller who wants none of them must delete by ONU.
    r[1].vlan_action_num = 3; // no such action set
    untagged_tls(r[2], {kUntagged}, 700);
    ConsoleCapture cap;
    EXPECT_EQ(add(r), SWITCH_E_FAIL);
    EXPECT_NE(cap.text().find("vlan operation not support"), std::string::npos) << cap.text();
    EXPECT_TRUE(in_vsvlan(200, entry(kCTag, 100).flowid));
    EXPECT_EQ(entry(kUntagged).cmd, 0);
    EXPECT_EQ(onu_record().valid, 1);
    EXPECT_EQ(used_record_entries(onu_record()), 1u);
    expect_flows_owned();
}

TEST_F(OnuVlanServiceTest, ServicesOutsideTheirOwnVlanBoundsAreSkipped) {
    open_tunnels();
    Request r(kOnuId, 2);
    translate(r[0], {kCTag}, 100, 200);
    // A service whose own bounds exclude its C-VLAN is passed over without an error: the add
    // answers 0, entry 100 keeps passing through, and nothing is recorded for it. The second
    // service therefore sits at index 0 of the record.
    r[0].up_clauses_num = 1; // C-VLAN 100 is not at least 150
    r[0].up_clauses[0].field_type = SWITCH_FIELD_CVLAN;
    r[0].up_clauses[0].field_op = SWITCH_OP_AT_LEAST;
    r[0].up_clauses[0].field_value.cvlan = 150;
    translate(r[1], {kRangeTun}, 15, 16);
    ASSERT_EQ(add(r), 0);
    EXPECT_EQ(entry(kCTag, 100).cmd, 0);
    EXPECT_TRUE(in_vsvlan(100, entry(kCTag, 100).flowid));
    EXPECT_TRUE(in_vsvlan(16, entry(kRangeTun, 15).flowid));
    EXPECT_EQ(used_record_entries(onu_record()), 1u);
    EXPECT_EQ(onu_record().service[0].tunnel_id, kRangeTun);
}

TEST_F(OnuVlanServiceTest, ProcessorFailuresAreReportedAndTheRestIsStillBuilt) {
    open_tunnels();
    Request r(kOnuId, 2);
    translate(r[0], {kCTag}, 100, 200);
    untagged_tls(r[1], {kUntagged}, 700);
    // The injected error hits the first upstream rule, that of the translation. Unlike an
    // unsupported service, a processor failure does not stop the request: both services are
    // recorded and the error is returned at the end. The caller then has to delete by ONU, which
    // must still free everything.
    npd_sim::fail_call("Npd_Api_Flow_SetUpVlanOperRule");
    EXPECT_NE(add(r), 0);
    EXPECT_EQ(used_tls_flows(entry(kUntagged)).size(), 1u); // the second service went on
    EXPECT_EQ(used_record_entries(onu_record()), 2u);
    expect_flows_owned();
    ASSERT_EQ(remove(), 0);
    ASSERT_EQ(qmdrv_switch_del_transparent_service(kVolt, kPon, kOnuId, 0), 0);
    expect_start_state();
}

// ------------------------------------------------------- with port services

TEST_F(OnuVlanServiceTest, OnuServiceOverridesThePortServiceAndItsDeleteGivesTheTunnelBack) {
    constexpr uint16_t kOther = 7; // a second ONU of the port, internal 6
    open_tunnels();
    // Tunnels 111 and 110, kept apart from those of the first ONU on the same port. This ONU gets
    // no services of its own and shows that its flows stay properly owned while the other's
    // change.
    std::vector<switch_transparent_elem> other = {elem(kCTag + 100, 100), elem(kUntagged + 100)};
    ASSERT_EQ(qmdrv_switch_add_transparent_service(kVolt, kPon, kOther, other.data(), 2, 0, 0), 0);

    // the port translates C-VLAN 100 to 150 on every ONU: tagged flows are
    // re-programmed, untagged tunnels get a PON TLS flow
    std::vector<switch_vlan_xlate_profile> port(1);
    // The empty tunnel list makes the service apply to the port's tunnels in general, where an ONU
    // service names its own.
    translate(port[0], {}, 100, 150);
    ASSERT_EQ(qmdrv_switch_add_port_vlan_service(kVolt, kPon, port.data(), 1), 0);
    const uint32_t c_flow = entry(kCTag, 100).flowid;
    ASSERT_TRUE(in_vsvlan(150, c_flow));
    ASSERT_EQ(entry(kUntagged).cmd, SWITCH_TRANSPARENT_CMD_PON_TLS);
    ASSERT_EQ(used_tls_flows(entry(kUntagged)).size(), 1u);

    // the ONU's own services win on its tunnels
    Request r(kOnuId, 2);
    translate(r[0], {kCTag}, 100, 200);
    untagged_tls(r[1], {kUntagged}, 700);
    ASSERT_EQ(add(r), 0);
    EXPECT_TRUE(in_vsvlan(200, c_flow));
    EXPECT_FALSE(in_vsvlan(150, c_flow));
    EXPECT_EQ(entry(kCTag, 100).cmd, SWITCH_TRANSPARENT_CMD_ONU_SERVICE);
    EXPECT_EQ(entry(kUntagged).cmd, SWITCH_TRANSPARENT_CMD_ONU_SERVICE);
    ASSERT_EQ(used_tls_flows(entry(kUntagged)).size(), 1u);
    // Looks at each flow on the tunnel and not at the table alone, so a port TLS flow that was
    // dropped from its slot but left in the processor would be found.
    for (uint16_t id : npd_sim::flows_on_tunnel(kPhy, kUntagged))
        EXPECT_FALSE(in_vsvlan(150, id)) << id; // the port's TLS flow gave way
    EXPECT_TRUE(in_vsvlan(700, used_tls_flows(entry(kUntagged))[0]));
    // Takes internal numbers, hence kOther - 1. The second ONU must be listed, since its flows
    // would otherwise count as leaked.
    expect_flows_owned({kOnu, kOther - 1u});

    // a later port service leaves the ONU's tunnels alone
    std::vector<switch_vlan_xlate_profile> port2(1);
    stack(port2[0], {}, 100, 900);
    ASSERT_EQ(qmdrv_switch_add_port_vlan_service(kVolt, kPon, port2.data(), 1), 0);
    // The port service is accepted, but the ONU's mark on the entry keeps it off this flow. It is
    // remembered for the port, as the delete below shows.
    EXPECT_TRUE(in_vsvlan(200, c_flow));

    // the delete by ONU gives the tunnels back to the port's services as
    // they would stand without the ONU's: the later stacking wins on the
    // tagged flow, the untagged tunnel carries C-VLAN 100 by one TLS flow
    ASSERT_EQ(remove(), 0);
    const vlan_transparent &c = entry(kCTag, 100);
    // The override did not erase the port's services. Once the ONU's are gone, the tagged flow
    // takes the later one (S-VLAN 900 over C-VLAN 100), while the untagged entry's TLS slot maps
    // 100 to 150 from the earlier one. Both port services must therefore have been kept in order.
    EXPECT_EQ(c.cmd, SWITCH_TRANSPARENT_CMD_PON_TLS);
    EXPECT_EQ(c.out_vlan_num, 2);
    EXPECT_EQ(c.out_svlan.vid, 900);
    EXPECT_EQ(flow(c_flow).up_rule.vlan1, 900u);
    EXPECT_TRUE(in_vsvlan(900, c_flow));
    EXPECT_FALSE(in_vsvlan(200, c_flow));
    const vlan_transparent &u = entry(kUntagged);
    EXPECT_EQ(u.cmd, SWITCH_TRANSPARENT_CMD_PON_TLS);
    const std::vector<uint16_t> tls = used_tls_flows(u);
    ASSERT_EQ(tls.size(), 1u);
    EXPECT_EQ(u.tls_slot[0].in_cvid, 100);
    EXPECT_EQ(u.tls_slot[0].out_cvid, 150);
    EXPECT_TRUE(in_vsvlan(150, tls[0]));
    expect_flows_owned({kOnu, kOther - 1u});

    // and the delete by port gives everything back to pass-through
    ASSERT_EQ(qmdrv_switch_delete_oltqinq_service_by_port(kVolt, kPon), 0);
    EXPECT_TRUE(in_vsvlan(100, c_flow));
    EXPECT_EQ(flow(c_flow).up_rule.add_rule, 0u);
    expect_flows_owned({kOnu, kOther - 1u});
    ASSERT_EQ(qmdrv_switch_del_transparent_service(kVolt, kPon, kOnuId, 0), 0);
    ASSERT_EQ(qmdrv_switch_del_transparent_service(kVolt, kPon, kOther, 0), 0);
    expect_start_state();
}

// What the ONU's tunnels carry, without flow ids: each entry's record and
// flow, and each extension flow, with their rules, limits and VS VLANs.
std::string describe_flow(uint16_t id) {
    const npd_sim::Flow *f = npd_sim::flow(id);
    if (f == nullptr || !f->exists)
        return "missing";
    // Sorted so that two equal memberships give the same text, whatever order the flow lists them
    // in.
    std::vector<uint16_t> vs(f->vsvlans.begin(), f->vsvlans.end());
    std::sort(vs.begin(), vs.end());
    // Flow ids are left out because an extension flow that is removed and built again may get
    // another id. Of the limiters only the enable marks are written, so two flows that differ just
    // in their rates read the same.
    std::string out = "map(" + std::to_string(f->mapping.flow_type) + "," + std::to_string(f->mapping.vlan1) + "," +
                      std::to_string(f->mapping.vlan2) + "," + std::to_string(f->mapping.untag) + "," +
                      std::to_string(f->mapping.range_lo) + ") up(" + std::to_string(f->up_rule.rm_rule) + "," +
                      std::to_string(f->up_rule.add_rule) + "," + std::to_string(f->up_rule.vlan1) + "," +
                      std::to_string(f->up_rule.vlan2) + ") dn(" + std::to_string(f->dn_rule.rm_rule) + "," +
                      std::to_string(f->dn_rule.add_rule) + "," + std::to_string(f->dn_rule.vlan1) + ") car(" +
                      std::to_string(f->car_enable[0]) + std::to_string(f->car_enable[1]) + ") vs";
    for (uint16_t v : vs)
        out += " " + std::to_string(v);
    return out;
}

std::string describe_onu() {
    std::string out;
    for (const vlan_transparent &e : onu_table().entry) {
        if (!e.used)
            continue;
        out += "entry t" + std::to_string(e.tunnel_id) + " c" + std::to_string(e.in_cvlan.vid) + " cmd" +
               std::to_string(e.cmd) + " tls" + std::to_string(e.tls_used) + " out" + std::to_string(e.out_vlan_num) +
               "/" + std::to_string(e.out_cvlan.vid) + "/" + std::to_string(e.out_svlan.vid) + ": " +
               describe_flow(e.flowid) + "\n";
        for (const switch_tls_slot &t : e.tls_slot)
            if (t.used)
                out += "  tls " + std::to_string(t.in_num) + "/" + std::to_string(t.in_cvid) + " -> " +
                       std::to_string(t.out_num) + "/" + std::to_string(t.out_cvid) + "/" + std::to_string(t.out_svid) +
                       ": " + describe_flow(t.flowid) + "\n";
        for (const switch_vlanrange_slot &r : e.range_slot)
            if (r.used)
                out += "  range " + std::to_string(r.vlanid_min) + "-" + std::to_string(r.vlanid_max) + " -> " +
                       std::to_string(r.out_svid) + ": " + describe_flow(r.flowid) + "\n";
    }
    // The totals at the end cover what the walk over this ONU's entries cannot see: a VS VLAN or a
    // flow left behind elsewhere changes the text.
    return out + "vsvlans " + std::to_string(npd_sim::vsvlan_count()) + " flows " +
           std::to_string(npd_sim::flow_count());
}

struct PortCase {
    const char *name;
    // Appends profiles to the vector in the order in which the port gets them. Order is part of
    // the case: the later of two services may win on a tagged flow.
    std::function<void(std::vector<switch_vlan_xlate_profile> &)> build;
};

// Adding the ONU's services over the port's and deleting them again leaves
// the tunnels as the port's services alone leave them.
TEST_F(OnuVlanServiceTest, DeleteByOnuGivesTheStateThePortServicesAloneGive) {
    const PortCase cases[] = {
        {"translation", [](auto &v) { translate(v.emplace_back(), {}, 100, 150); }},
        {"stacking on any C-VLAN", [](auto &v) { stack(v.emplace_back(), {}, kNone, 500); }},
        {"range", [](auto &v) { range(v.emplace_back(), {}, 10, 20, 600); }},
        {"untagged TLS", [](auto &v) { untagged_tls(v.emplace_back(), {}, 800); }},
        {"translation then stacking",
         [](auto &v) {
             // emplace_back() hands out a reference to the new profile, which is used up within
             // the statement. Holding it across the next emplace_back() would be wrong, as the
             // vector may move its elements.
             translate(v.emplace_back(), {}, 100, 150);
             stack(v.emplace_back(), {}, 100, 900);
         }},
        {"range and stacking on any",
         [](auto &v) {
             range(v.emplace_back(), {}, 10, 20, 600);
             stack(v.emplace_back(), {}, kNone, 500);
         }},
    };
    // Port services go first and the tunnels under them after that, then the start state is
    // checked. It runs between the two halves of a case, so both build from the same ground and
    // their descriptions can be compared. A failed ASSERT inside leaves only the lambda.
    auto clear = [this] {
        ASSERT_EQ(qmdrv_switch_delete_oltqinq_service_by_port(kVolt, kPon), 0);
        ASSERT_EQ(qmdrv_switch_del_transparent_service(kVolt, kPon, kOnuId, 0), 0);
        expect_start_state();
    };
    for (const PortCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<switch_vlan_xlate_profile> port;
        c.build(port);
        open_tunnels();
        ASSERT_EQ(qmdrv_switch_add_port_vlan_service(kVolt, kPon, port.data(), static_cast<uint32_t>(port.size())), 0);
        const std::string alone = describe_onu();
        clear();

        open_tunnels();
        ASSERT_EQ(qmdrv_switch_add_port_vlan_service(kVolt, kPon, port.data(), static_cast<uint32_t>(port.size())), 0);
        Request r(kOnuId, 3);
        translate(r[0], {kCTag}, 100, 200);
        untagged_tls(r[1], {kUntagged}, 700);
        range(r[2], {kRangeTun}, 10, 20, 610);
        ASSERT_EQ(add(r), 0);
        // Makes sure that the ONU's services really changed the tunnels. Without it a driver that
        // ignored the add would pass the comparison after the delete.
        ASSERT_NE(describe_onu(), alone);
        ASSERT_EQ(remove(), 0);
        EXPECT_EQ(describe_onu(), alone);
        clear();
    }
}

// An ONU service on a tunnel whose untagged entry it adds no flow to (the
// tunnel's C-tagged entry carries that C-VLAN already) still took the port's
// TLS flow off the entry: the delete gives it back there, and leaves the
// untagged entry of a tunnel without ONU services, and its flow, alone.
TEST_F(OnuVlanServiceTest, DeleteByOnuGivesBackTheUntaggedEntriesItsServicesReached) {
    std::vector<switch_vlan_xlate_profile> port(1);
    untagged_tls(port[0], {}, 800);
    open_tunnels();
    ASSERT_EQ(qmdrv_switch_add_port_vlan_service(kVolt, kPon, port.data(), 1), 0);
    const std::string alone = describe_onu();
    // The flow ids themselves are kept, not just their number, because this tunnel must retain the
    // very same flow through the add and the delete.
    const std::vector<uint16_t> kept = used_tls_flows(entry(kUntagged));
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(used_tls_flows(entry(kRangeTun)).size(), 1u);

    Request r(kOnuId, 1);
    translate(r[0], {kRangeTun}, 15, 200);
    ASSERT_EQ(add(r), 0);
    ASSERT_TRUE(used_tls_flows(entry(kRangeTun)).empty());
    // The heart of the case: the untagged entry lost its port flow but bears neither mark of an
    // ONU service. A delete that went by those marks would pass it over, so it has to work from
    // the tunnels in the service record.
    ASSERT_EQ(entry(kRangeTun).cmd & (SWITCH_TRANSPARENT_CMD_ONU_SERVICE | SWITCH_TRANSPARENT_CMD_ONU_RANGE), 0);

    const uint64_t flows_made = npd_sim::call_count("Npd_Api_Flow_AddFlow");
    ASSERT_EQ(remove(), 0);
    EXPECT_EQ(describe_onu(), alone);
    EXPECT_EQ(used_tls_flows(entry(kRangeTun)).size(), 1u);
    EXPECT_EQ(used_tls_flows(entry(kUntagged)), kept);
    // Exactly one flow is created during the delete, the one for kRangeTun. Rebuilding the
    // kUntagged flow as well could end in the same description, but it would interrupt a tunnel
    // the ONU's services had not touched.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Flow_AddFlow"), flows_made + 1u); // the one given back
}

// --------------------------------------------- what reads the ONU's flows

class OnuWithExtensionFlows : public OnuVlanServiceTest {
protected:
    void SetUp() override {
        OnuVlanServiceTest::SetUp();
        open_tunnels();
        Request r(kOnuId, 2);
        untagged_tls(r[0], {kUntagged}, 700);
        range(r[1], {kRangeTun}, 10, 20, 600);
        ASSERT_EQ(add(r), 0);
        // at() throws when no slot is in use, which fails the test at this point; plain indexing
        // into an empty vector would be undefined.
        tls_ = used_tls_flows(entry(kUntagged)).at(0);
        range_ = used_range_flows(entry(kRangeTun)).at(0);
    }
    // The ONU's flows: each entry's own, its TLS flow and its range flow.
    std::vector<uint16_t> all_flows() const {
        std::vector<uint16_t> out;
        // Five entries give five flows, and with the TLS and the range flow the ONU has seven.
        for (const vlan_transparent &e : onu_table().entry)
            if (e.used)
                out.push_back(e.flowid);
        out.push_back(tls_);
        out.push_back(range_);
        return out;
    }
    uint16_t tls_ = 0, range_ = 0;
};

TEST_F(OnuWithExtensionFlows, StatisticsSumTheTlsAndRangeFlows) {
    uint64_t frames = 0;
    for (uint16_t id : all_flows()) {
        // Only counter 0, received frames, is set. The id + 1 differs from flow to flow and is not
        // zero even for id 0, so a flow left out changes the sum.
        const uint64_t counters[8] = {id + 1u, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_EQ(npd_sim::set_flow_counters(id, counters), 0u);
        frames += id + 1u;
    }
    switch_onu_statis_t stats{};
    ASSERT_EQ(qmdrv_switch_get_onu_statis(kPon, kOnuId, &stats), 0);
    EXPECT_EQ(stats.counter[SWITCH_STATIS_RX_FRAMES], frames);
}

TEST_F(OnuWithExtensionFlows, LearningLimitReachesTheTlsFlows) {
    ASSERT_EQ(qmdrv_switch_set_onu_mac_learn_limit(kVolt, kPon, kOnuId, 100), 0);
    for (const vlan_transparent &e : onu_table().entry) {
        if (e.used) {
            EXPECT_EQ(flow(e.flowid).max_mac, 100u) << e.tunnel_id;
        }
    }
    // The TLS flow hangs in a slot and is not an entry's own flow. If the limit skipped it,
    // untagged traffic on this tunnel could go on learning past 100 addresses.
    EXPECT_EQ(flow(tls_).max_mac, 100u);
}

TEST_F(OnuWithExtensionFlows, OnuFlushRemovesWhatTheTlsFlowsLearnt) {
    const uint8_t mac_tls[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x01};
    const uint8_t mac_own[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x02};
    // One address sits on the extension flow in VS VLAN 700, the other on an entry's own flow in
    // VS VLAN 100. The flush must reach both, so going through the entries' own flows alone would
    // leave the first behind.
    ASSERT_EQ(npd_sim::add_mac(switch_vsvlan_index(kVolt, 700), mac_tls, tls_), 0u);
    ASSERT_EQ(npd_sim::add_mac(switch_vsvlan_index(kVolt, 100), mac_own, entry(kCTag, 100).flowid), 0u);
    ASSERT_EQ(switch_vro40735_delete_onu_dynamic_fdb_entry(kVolt, kPon, kOnuId), 0);
    EXPECT_EQ(npd_sim::mac_entry(switch_vsvlan_index(kVolt, 700), mac_tls), nullptr);
    EXPECT_EQ(npd_sim::mac_entry(switch_vsvlan_index(kVolt, 100), mac_own), nullptr);
}

TEST_F(OnuWithExtensionFlows, IpUnbindClearsTheInterfaceFlowAndLeavesTheServicesBuilt) {
    ip_addr_detail rec{};
    rec.ip_type = 0;
    rec.ipv4_addr = 0x0A000001u;
    rec.ipv4_mask_len = 32;
    ASSERT_EQ(qmdrv_switch_fdb_ip_addr_bind_by_veip_index(kVolt, kPon, kOnuId, 1, &rec, 1), 0);
    const uint16_t owner = entry(kUntagged).flowid; // the first entry with the interface
    ASSERT_EQ(flow(owner).ipv4_binds.size(), 1u);
    ASSERT_EQ(qmdrv_switch_fdb_ipaddr_unbind_veip_index_by_onu(kVolt, kPon, kOnuId), 0);
    // The unbind has to clear the address from the flow that owns the binding and go no further:
    // the TLS and range flows stay in their VS VLANs, so the ONU's services continue to work.
    EXPECT_TRUE(flow(owner).ipv4_binds.empty());
    EXPECT_TRUE(in_vsvlan(700, tls_));
    EXPECT_TRUE(in_vsvlan(600, range_));
}

TEST_F(OnuWithExtensionFlows, LearningSwitchOfATunnelCoversItsExtensionFlows) {
    ASSERT_EQ(qmdrv_switch_set_transparent_flow_learn_flag(kVolt, kPon, kOnuId, kRangeTun, 0), 0);
    // Switching learning off sets the address limit to 0 on both entries of tunnel 13 and on the
    // range flow in its slot. The refused add_mac() below shows the effect on traffic: the
    // processor takes no new address there.
    EXPECT_EQ(flow(entry(kRangeTun).flowid).max_mac, 0u);
    EXPECT_EQ(flow(entry(kRangeTun, 15).flowid).max_mac, 0u);
    EXPECT_EQ(flow(range_).max_mac, 0u);
    EXPECT_EQ(flow(tls_).max_mac, SWITCH_FLOW_MAX_MAC_NUM); // another tunnel
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x03};
    EXPECT_NE(npd_sim::add_mac(switch_vsvlan_index(kVolt, 600), mac, range_), 0u);

    ASSERT_EQ(qmdrv_switch_set_transparent_flow_learn_flag(kVolt, kPon, kOnuId, kRangeTun, 1), 0);
    // Switching learning on again sets the limit to SWITCH_FLOW_MAX_MAC_NUM, after which the same
    // address is accepted.
    EXPECT_EQ(flow(range_).max_mac, SWITCH_FLOW_MAX_MAC_NUM);
    EXPECT_EQ(npd_sim::add_mac(switch_vsvlan_index(kVolt, 600), mac, range_), 0u);

    const uint64_t calls = npd_sim::total_calls();
    // Tunnel 99 is a permitted number that this ONU has not opened, hence SWITCH_E_NOT_FOUND; 4096
    // lies outside the range and is a parameter error like the bad flag, ONU and port. The
    // exported call turns both kinds into -1.
    EXPECT_EQ(switch_vro40735_set_transparent_flow_learn_flag(kVolt, kPon, kOnuId, 99, 0), SWITCH_E_NOT_FOUND);
    EXPECT_EQ(switch_vro40735_set_transparent_flow_learn_flag(kVolt, kPon, kOnuId, kRangeTun, 2), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro40735_set_transparent_flow_learn_flag(kVolt, kPon, 0, kRangeTun, 0), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro40735_set_transparent_flow_learn_flag(kVolt, 17, kOnuId, kRangeTun, 0), SWITCH_E_PARAM);
    EXPECT_EQ(switch_vro40735_set_transparent_flow_learn_flag(kVolt, kPon, kOnuId, 4096, 0), SWITCH_E_PARAM);
    EXPECT_EQ(qmdrv_switch_set_transparent_flow_learn_flag(kVolt, kPon, kOnuId, 99, 0), -1);
    EXPECT_EQ(npd_sim::total_calls(), calls);
}

// ------------------------------------------------------------- refusals

TEST_F(OnuVlanServiceTest, EntriesThisCardDoesNotSupportRefuseVisibly) {
    struct Case {
        const char *name;
        std::function<int32_t()> call;
    } cases[] = {
        {"switch_vro40735_get_vlan_info_by_flow",
         [] {
             uint32_t a = 0, b = 0;
             return qmdrv_switch_get_vlan_info_by_flow(kVolt, kPon, kOnuId, kCTag, &a, &b);
         }},
        {"switch_vro40735_get_dn_vlan_info_by_flow",
         [] {
             uint32_t a = 0;
             return qmdrv_switch_get_dn_vlan_info_by_flow(kVolt, kPon, kOnuId, kCTag, &a);
         }},
        {"switch_vro40735_set_tunnel_id_forward", [] { return qmdrv_switch_set_tunnel_id_forward(1, 2, 3, 4); }},
        {"switch_vro_set_transparent", [] { return qmdrv_switch_add_onu_transparent_service(kVolt, kPon, kCTag); }},
        {"switch_vro_del_transparent", [] { return qmdrv_switch_delete_onu_transparent_service(kVolt, kPon, kCTag); }},
        {"switch_vro40735_add_flow_field_service",
         [] { return switch_vro40735_add_flow_field_service(kVolt, kPon, kOnuId); }},
        {"switch_vro40735_del_flow_field_service",
         [] { return switch_vro40735_del_flow_field_service(kVolt, kPon, kOnuId); }},
    };
    // With the tunnels open, tunnel kCTag really exists, so the refusals below cannot come from a
    // missing tunnel.
    open_tunnels();
    const uint64_t calls = npd_sim::total_calls();
    for (const Case &c : cases) {
        ConsoleCapture cap;
        EXPECT_EQ(c.call(), -1) << c.name;
        // The message names the inner function in brackets, which is not the exported name the
        // caller used. Someone searching a log for the exported name has to know this.
        EXPECT_NE(cap.text().find(std::string("[") + c.name), std::string::npos) << cap.text();
        EXPECT_NE(cap.text().find("not supported"), std::string::npos) << cap.text();
    }
    EXPECT_EQ(npd_sim::total_calls(), calls);
}

TEST_F(OnuVlanServiceTest, TransparentEntriesTraceTheirParameters) {
    // The calls themselves are refused, so their results are dropped; the trace must appear all
    // the same. The two calls use different values in each position, which would show swapped
    // arguments.
    g_switch_debug_flags = SWITCH_DEBUG_PARAM;
    ConsoleCapture cap;
    (void)qmdrv_switch_add_onu_transparent_service(1, 4, 7);
    (void)qmdrv_switch_delete_onu_transparent_service(2, 5, 9);
    const std::string out = cap.text();
    EXPECT_NE(out.find("Params: switch_vro40735_add_onu_transparent_service"), std::string::npos) << out;
    EXPECT_NE(out.find("volt = 1, pon_port = 4, tunnel = 7"), std::string::npos) << out;
    EXPECT_NE(out.find("Params: switch_vro40735_delete_onu_transparent_service"), std::string::npos) << out;
    EXPECT_NE(out.find("volt = 2, pon_port = 5, tunnel = 9"), std::string::npos) << out;
}

TEST_F(OnuVlanServiceTest, PerServiceDeleteChangesNothing) {
    open_tunnels();
    Request r(kOnuId, 1);
    translate(r[0], {kCTag}, 100, 200);
    ASSERT_EQ(add(r), 0);
    switch_onu_vlan_resource before;
    std::memcpy(&before, &onu_record(), sizeof before);
    const uint64_t calls = npd_sim::total_calls();
    // This call answers 0 without looking at the request, so even a null pointer is accepted and
    // the service stays active. Services are taken off with the delete by ONU; a caller must not
    // read the 0 as a removal.
    EXPECT_EQ(qmdrv_switch_delete_onu_vlan_service(kVolt, kPon, r.get()), 0);
    EXPECT_EQ(qmdrv_switch_delete_onu_vlan_service(kVolt, kPon, nullptr), 0);
    EXPECT_EQ(std::memcmp(&before, &onu_record(), sizeof before), 0);
    EXPECT_EQ(npd_sim::total_calls(), calls);
    EXPECT_EQ(switch_onu_add_vlanrange_service_dispatch(), 0);
}

// A request refused after its Begin trace (an ONU id that does not exist)
// prints the End, naming the same ONU as the Begin.
TEST_F(OnuVlanServiceTest, RefusalAfterTheBeginTracePrintsItsEnd) {
    Request r(129, 1);
    translate(r[0], {kCTag}, 100, 200);
    g_switch_debug_flags = SWITCH_DEBUG_VLAN;
    ConsoleCapture cap;
    EXPECT_EQ(add(r), SWITCH_E_PARAM);
    const std::string out = cap.text();
    const size_t begin = out.find("------Begin: add VOLT:1 PON:4 ONU:129 qinq vlan service------");
    // Fatal because the next search starts from this position: the End has to come after the
    // Begin, not merely somewhere in the text.
    ASSERT_NE(begin, std::string::npos) << out;
    EXPECT_NE(out.find("------End: add VOLT:1 PON:4 ONU:129 qinq vlan service------", begin), std::string::npos) << out;
}

TEST_F(OnuVlanServiceTest, VlanFlagTracesTheRequest) {
    open_tunnels();
    Request r(kOnuId, 1);
    translate(r[0], {kCTag}, 100, 200);
    // Set after the tunnels are opened, so their own tracing stays out of the capture. It replaces
    // the whole flag word; TearDown puts the default back.
    g_switch_debug_flags = SWITCH_DEBUG_VLAN;
    ConsoleCapture cap;
    ASSERT_EQ(add(r), 0);
    ASSERT_EQ(remove(), 0);
    const std::string out = cap.text();
    // The traces show the ONU id as the API received it, 6, and not the internal number 5.
    for (const char *line : {"------Begin: add VOLT:1 PON:4 ONU:6 qinq vlan service------",
                             "---------------onu qinq vlan service---------------",
                             "------End: add VOLT:1 PON:4 ONU:6 qinq vlan service------",
                             "------Begin: delete VOLT:1 PON:4 ONU:6 qinq vlan service------",
                             "------End: delete VOLT:1 PON:4 ONU:6 qinq vlan service------"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
}

} // namespace
