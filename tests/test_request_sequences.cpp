// Request sequences as a host sends them, with a processor call failing now
// and then.  After a request whose processor step failed the request answers
// a failure, and the host's clean-up - its inverse, or the same delete again -
// must leave the card (the simulated processor and the library's records)
// exactly as the successful requests alone leave it: that state is built on
// a fresh card in a child process, or taken before the failed request where
// its clean-up is meant to give it back.  The sequences without a failure
// check the state the requests are meant to give.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bep_sim.h"
#include "fault_scenarios.h"
#include "fault_sweep_support.h"
#include "vro_security.h"

namespace {

using fault_sweep::first_difference;
using fault_sweep::QuietConsole;
using fault_sweep::snapshot;
using fault_sweep::Snapshot;
using svc_req::elem;
using svc_req::kNone;
using svc_req::range;
using svc_req::stack;
using svc_req::tag_untagged;
using svc_req::translate;

using Elems = std::vector<switch_transparent_elem>;
using Services = std::vector<switch_vlan_xlate_profile>;

int32_t add_tunnels(uint32_t volt, uint16_t pon, uint16_t onu, Elems e) {
    return qmdrv_switch_add_transparent_service(volt, pon, onu, e.data(), static_cast<uint16_t>(e.size()), 0, 0);
}
int32_t del_tunnels(uint32_t volt, uint16_t pon, uint16_t onu) {
    return qmdrv_switch_del_transparent_service(volt, pon, onu, 0);
}
int32_t add_port(uint32_t volt, uint16_t pon, Services s) {
    return qmdrv_switch_add_port_vlan_service(volt, pon, s.data(), static_cast<uint32_t>(s.size()));
}
int32_t del_port(uint32_t volt, uint16_t pon) { return qmdrv_switch_delete_oltqinq_service_by_port(volt, pon); }
int32_t add_onu(uint32_t volt, uint16_t pon, uint16_t onu, const Services &s) {
    svc_req::Request request(onu, s);
    return qmdrv_switch_add_onu_vlan_service(volt, pon, request.get());
}
int32_t del_onu(uint32_t volt, uint16_t pon, uint16_t onu) {
    return qmdrv_switch_delete_onuqinq_service_by_onu(volt, pon, onu);
}

switch_vlan_xlate_profile rate_limited(switch_vlan_xlate_profile p, uint32_t up_cir, uint32_t dn_cir) {
    p.up_rate = {SWITCH_RATE_ENABLE, up_cir, 2000, up_cir * 2, 2000};
    p.dn_rate = {SWITCH_RATE_ENABLE, dn_cir, 2000, dn_cir * 2, 2000};
    return p;
}

// The state the requests give on a fresh card, built in a child process
// (before this process starts its own card).  requests answers whether each
// of them answered as it should.
Snapshot reference(const std::function<bool()> &requests) {
    const std::string out = fault_sweep::in_child([&requests] {
        bool ok;
        {
            QuietConsole quiet;
            ok = scenario::start_card() == 0 && requests();
        }
        return std::string(ok ? "ok\n" : "failed\n") + fault_sweep::snapshot_text(snapshot());
    });
    EXPECT_EQ(out.substr(0, 3), "ok\n") << "the reference requests did not answer as they should";
    return fault_sweep::snapshot_from(out.substr(out.find('\n') + 1));
}

// Runs a request with the (skip+1)-th call of that name failed; the result,
// with a check that the call was reached.
int32_t with_failed(const std::string &call, uint64_t skip, const std::function<int32_t()> &request,
                    uint32_t code = npd_sim::kErrInjected) {
    npd_sim::trace_to_ring(4096);
    npd_sim::trace_clear();
    const int id = npd_sim::fail_call(call, code, false, skip);
    int32_t rc;
    {
        QuietConsole quiet;
        rc = request();
    }
    EXPECT_EQ(npd_sim::fault_hits(id), 1u) << call << " was not reached";
    npd_sim::clear_faults();
    npd_sim::trace_off();
    return rc;
}

int32_t quietly(const std::function<int32_t()> &request) {
    QuietConsole quiet;
    return request();
}

void expect_agreement() {
    const std::vector<std::string> problems = fault_sweep::disagreements();
    std::string all;
    for (const std::string &p : problems)
        all += "\n    " + p;
    EXPECT_TRUE(problems.empty()) << "processor and records disagree:" << all;
}

#define EXPECT_STATE(want) EXPECT_TRUE(snapshot() == (want)) << first_difference((want), snapshot())

// What a service and its removal must give back: the processor's flows, VS
// VLANs, MAC table, multicast groups and the to-CPU rates in force, and the
// library's records.  (The settings the processor keeps that are not in
// force - the capture of action 0 each new VS VLAN is given, the subscriber
// queues of tunnels and queues, the rate value of a packet type without a
// rate limit, the inner-tag TPID of a flow that adds one tag - stay out.)
Snapshot services_part(const Snapshot &s) {
    const nlohmann::json all = nlohmann::json::parse(s.processor);
    nlohmann::json part;
    for (const char *key : {"flows", "vsvlans", "mac_table", "mc_groups"})
        part[key] = all[key];
    for (nlohmann::json &f : part["flows"])
        if (f.contains("tpid_mode") && f.value("up_rule", nlohmann::json::object()).value("add", 0) < 2)
            f["tpid_mode"].erase("inner");
    const nlohmann::json car = all.value("car", nlohmann::json::object());
    const nlohmann::json enable = car.value("to_cpu_enable", nlohmann::json::object());
    const nlohmann::json rate = car.value("to_cpu_rate", nlohmann::json::object());
    for (const auto &[type, on] : enable.items())
        if (on.is_boolean() && on.get<bool>())
            part["to_cpu_rates"][type] = rate.value(type, 0u);
    return Snapshot{part.dump(), s.records};
}

#define EXPECT_SERVICES(want)                                                                                          \
    EXPECT_TRUE(services_part(snapshot()) == services_part(want))                                                      \
        << first_difference(services_part(want), services_part(snapshot()))

class RequestSequence : public ::testing::Test {
protected:
    void start() { ASSERT_EQ(quietly(scenario::start_card), 0); }
    void TearDown() override { EXPECT_EQ(bep_sim::locks_held(), 0u); }
};

// ------------------------------------------------------------------ deletes by port

// The delete by port restores the C200 tunnel's flow into VS VLAN 200, whose
// creation is refused: the retry finishes it.
TEST_F(RequestSequence, FailedDeleteByPortIsFinishedByItsRetry) {
    const Elems tunnels = {elem(121, 100, 400), elem(120, 200)};
    const Services services = {translate(200, 1200)};
    const Snapshot want = reference(
        [&] { return add_tunnels(1, 2, 7, tunnels) == 0 && add_port(1, 2, services) == 0 && del_port(1, 2) == 0; });
    start();
    ASSERT_EQ(quietly([&] { return add_tunnels(1, 2, 7, tunnels); }), 0);
    ASSERT_EQ(quietly([&] { return add_port(1, 2, services); }), 0);
    EXPECT_NE(with_failed("Npd_Api_Vlan_SetVlanDnMacMode", 0, [] { return del_port(1, 2); }), 0);
    expect_agreement();
    EXPECT_EQ(quietly([] { return del_port(1, 2); }), 0);
    EXPECT_STATE(want);
}

// A rate limit, a downstream rule or an extension flow that the delete by
// port could not take down is taken down by the retry.
TEST_F(RequestSequence, EveryFailedStepOfADeleteByPortIsRetried) {
    const Elems tunnels = {elem(120, 200), elem(122)};
    const Services services = {rate_limited(translate(200, 1200), 1000, 5000), tag_untagged(500)};
    const Snapshot want = reference(
        [&] { return add_tunnels(1, 2, 7, tunnels) == 0 && add_port(1, 2, services) == 0 && del_port(1, 2) == 0; });
    const struct {
        const char *call;
        uint64_t skip;
    } failures[] = {{"Npd_Api_Car_SetFlowCarEnable", 0},
                    {"Npd_Api_Flow_SetDnVlanOperRule", 0},
                    {"Npd_Api_Flow_DelFlow", 0},
                    {"Npd_Api_Flow_DelFlowFromVlan", 1}};
    start();
    ASSERT_EQ(quietly([&] { return add_tunnels(1, 2, 7, tunnels); }), 0);
    for (const auto &f : failures) {
        SCOPED_TRACE(f.call);
        ASSERT_EQ(quietly([&] { return add_port(1, 2, services); }), 0);
        EXPECT_NE(with_failed(f.call, f.skip, [] { return del_port(1, 2); }), 0);
        expect_agreement();
        EXPECT_EQ(quietly([] { return del_port(1, 2); }), 0);
        EXPECT_STATE(want);
    }
}

// ------------------------------------------------------------------ deletes by ONU

// The give-back of the untagged tunnel 110 brings the port's TLS flow back;
// its creation is refused, and the retry creates it.
TEST_F(RequestSequence, FailedDeleteByOnuIsFinishedByItsRetry) {
    const Elems tunnels = {elem(110), elem(113, 200), elem(111, 200)};
    const Services onu = {svc_req::on_tunnels(rate_limited(translate(200, 1200), 2000, 3000), {110, 113})};
    const Services port = {translate(200, 1200), rate_limited(translate(200, 1200), 1000, 5000)};
    const auto setup = [&] {
        return add_tunnels(2, 4, 6, tunnels) == 0 && add_onu(2, 4, 6, onu) == 0 && add_port(2, 4, port) == 0;
    };
    const Snapshot want = reference([&] { return setup() && del_onu(2, 4, 6) == 0; });
    start();
    ASSERT_TRUE(quietly([&] { return setup() ? 0 : -1; }) == 0);
    EXPECT_NE(with_failed("Npd_Api_Port_AddGemportMapping", 0, [] { return del_onu(2, 4, 6); }), 0);
    expect_agreement();
    EXPECT_EQ(quietly([] { return del_onu(2, 4, 6); }), 0);
    EXPECT_STATE(want);
}

// ------------------------------------------------------------------ multicast

TEST_F(RequestSequence, FailedLeaveOfTheLastMemberReleasesTheGroupOnItsRetry) {
    static const uint8_t group[6] = {0x01, 0x00, 0x5e, 0x0a, 0x0b, 0x0c};
    const auto join = [] { return qmdrv_switch_add_port_into_multicast_group(2, 4, 4095, group, 100); };
    const auto leave = [] { return qmdrv_switch_delete_port_from_multicast_group(2, 4, 4095, group, 100); };
    const Snapshot want = reference([&] { return join() == 0 && leave() == 0; });
    start();
    ASSERT_EQ(quietly(join), 0);
    EXPECT_NE(with_failed("Npd_Api_Mc_DelMcGroup", 0, leave), 0);
    expect_agreement();
    EXPECT_EQ(quietly(leave), 0);
    EXPECT_STATE(want);
}

// ------------------------------------------------------------------ transparent services

// The add fails at its first flow; its delete must leave the ONU's table
// unused, and the next add walks only the entries it records.
TEST_F(RequestSequence, FailedTransparentAddAndItsDeleteLeaveTheTableUnused) {
    const Elems tunnels = {elem(103), elem(103, 200), elem(101, 100)};
    const Snapshot want = reference([&] { return add_tunnels(1, 3, 1, tunnels) == 0; });
    start();
    const Snapshot before = snapshot();
    EXPECT_NE(with_failed("Npd_Api_Port_AddLinkPort", 0, [&] { return add_tunnels(1, 3, 1, tunnels); }), 0);
    EXPECT_EQ(quietly([] { return del_tunnels(1, 3, 1); }), 0);
    EXPECT_STATE(before);
    ASSERT_EQ(quietly([&] { return add_tunnels(1, 3, 1, tunnels); }), 0);
    EXPECT_EQ(g_switch_onu_vlan_transparent[3 - 1][128 - 1].entry_end, 3u);
    EXPECT_STATE(want);
}

// The flow goes with its IP bindings: a flow given the same id later starts
// without them, and a binding of one of the addresses reaches the processor.
TEST_F(RequestSequence, IpBindingsGoWithTheirFlow) {
    const Elems tunnels = {elem(121, 200, kNone, 3), elem(121, kNone, kNone, 1)};
    static ip_addr_detail list[3]{};
    list[0].ipv4_addr = 0x0A000001;
    list[0].ipv4_mask_len = 24;
    list[1].ipv4_addr = 0x0A000109;
    list[1].ipv4_mask_len = 0;
    list[2].ipv4_addr = 0x0A000002;
    list[2].ipv4_mask_len = 32;
    const auto bind = [] { return qmdrv_switch_fdb_ip_addr_bind_by_veip_index(1, 2, 7, 3, list, 3); };
    const Snapshot want =
        reference([&] { return add_tunnels(1, 2, 7, tunnels) == 0 && bind() == 0 && del_tunnels(1, 2, 7) == 0; });
    start();
    ASSERT_EQ(quietly([&] { return add_tunnels(1, 2, 7, tunnels); }), 0);
    ASSERT_EQ(quietly(bind), 0);
    EXPECT_NE(with_failed("Npd_Api_Security_ClearIPBind", 0, [] { return del_tunnels(1, 2, 7); }), 0);
    EXPECT_EQ(quietly([] { return del_tunnels(1, 2, 7); }), 0);
    EXPECT_STATE(want);

    ASSERT_EQ(quietly([&] { return add_tunnels(1, 2, 7, tunnels); }), 0);
    ASSERT_EQ(quietly([&] { return qmdrv_switch_fdb_ip_addr_bind_by_veip_index(1, 2, 7, 3, &list[2], 1); }), 0);
    const uint16_t flowid = g_switch_onu_vlan_transparent[2 - 1][6 - 1].entry[0].flowid;
    const npd_sim::Flow *f = npd_sim::flow(flowid);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->ipv4_binds.size(), 1u);
    EXPECT_EQ(f->ipv4_binds[0].addr, 0x0A000002u);
    expect_agreement();
}

// A removal of a tunnel's link port that the processor refuses keeps its GEM
// mapping: the retry takes both down.
TEST_F(RequestSequence, RefusedLinkPortRemovalKeepsTheTunnelsMapping) {
    const Elems tunnels = {elem(121, 200)};
    const Snapshot want = reference([&] { return add_tunnels(1, 2, 7, tunnels) == 0 && del_tunnels(1, 2, 7) == 0; });
    start();
    ASSERT_EQ(quietly([&] { return add_tunnels(1, 2, 7, tunnels); }), 0);
    EXPECT_NE(with_failed("Npd_Api_Port_DelLinkPort", 0, [] { return del_tunnels(1, 2, 7); }), 0);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Port_DelGemportMapping"), 0u);
    expect_agreement();
    EXPECT_EQ(quietly([] { return del_tunnels(1, 2, 7); }), 0);
    EXPECT_STATE(want);
}

// ------------------------------------------------------------------ MAC flushes

const uint8_t kLearnt[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x11};

uint16_t first_flow(uint16_t pon, uint16_t onu_id) {
    const uint16_t onu = onu_id == 1 ? 128 : onu_id - 1;
    return g_switch_onu_vlan_transparent[pon - 1][onu - 1].entry[0].flowid;
}

// The card learns an address on the flow of ONU 7's tunnel.
bool learn(uint32_t volt, uint16_t pon, uint16_t onu_id, uint16_t vlan) {
    return npd_sim::add_mac(switch_vsvlan_index(volt, vlan), kLearnt, first_flow(pon, onu_id)) == 0;
}

TEST_F(RequestSequence, RefusedFlushOfAPortsAddressesIsAnswered) {
    start();
    ASSERT_EQ(quietly([] { return add_tunnels(2, 4, 7, {elem(122, 100, 400)}); }), 0);
    ASSERT_TRUE(learn(2, 4, 7, 400));
    EXPECT_NE(with_failed("Npd_Api_Mac_DelDynamicMacByFlowID", 0,
                          [] { return qmdrv_switch_delete_port_dynamic_fdb_entry(2, 4); }),
              0);
    EXPECT_NE(npd_sim::mac_entry(switch_vsvlan_index(2, 400), kLearnt), nullptr);
    EXPECT_EQ(quietly([] { return qmdrv_switch_delete_port_dynamic_fdb_entry(2, 4); }), 0);
    EXPECT_EQ(npd_sim::mac_entry(switch_vsvlan_index(2, 400), kLearnt), nullptr);
}

// A service that moves a flow to another VS VLAN flushes the addresses it
// learnt in the old one.  A flush the processor refuses keeps the flow where
// it was, with its addresses, and is answered.  The inverse of the ONU
// service gives back the state before it; that of the port service takes the
// flow out of its VS VLAN and back, as after the service without a failure,
// which flushes its addresses.
TEST_F(RequestSequence, RefusedFlushOfAMovedFlowIsAnsweredAndTheInverseCleansUp) {
    const auto tunnels = [] { return add_tunnels(2, 4, 7, {elem(122, 100)}) == 0 && learn(2, 4, 7, 100); };
    const Snapshot want_port =
        reference([&] { return tunnels() && add_port(2, 4, {translate(100, 1000)}) == 0 && del_port(2, 4) == 0; });
    start();
    ASSERT_TRUE(tunnels());
    const Snapshot learnt = snapshot();
    EXPECT_NE(with_failed("Npd_Api_Mac_DelDynamicMacByFlowID", 0,
                          [] { return add_onu(2, 4, 7, {svc_req::on_tunnels(translate(100, 1100), {122})}); }),
              0);
    expect_agreement();
    EXPECT_EQ(quietly([] { return del_onu(2, 4, 7); }), 0);
    EXPECT_STATE(learnt);

    EXPECT_NE(
        with_failed("Npd_Api_Mac_DelDynamicMacByFlowID", 0, [] { return add_port(2, 4, {translate(100, 1000)}); }), 0);
    expect_agreement();
    EXPECT_EQ(quietly([] { return del_port(2, 4); }), 0);
    EXPECT_SERVICES(want_port);
}

// ------------------------------------------------------------------ without failures

// The delete by port gives a double-tagged tunnel its outer VLAN back.
TEST_F(RequestSequence, DeleteByPortGivesADoubleTaggedFlowItsOuterVlan) {
    start();
    ASSERT_EQ(quietly([] { return add_tunnels(1, 2, 7, {elem(121, 100, 400), elem(122)}); }), 0);
    const Snapshot tunnels_only = snapshot();
    ASSERT_EQ(quietly([] { return add_port(1, 2, {range(100, 250, 2500)}); }), 0);
    ASSERT_EQ(quietly([] { return del_port(1, 2); }), 0);
    const npd_sim::Flow *f = npd_sim::flow(first_flow(2, 7));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->vsvlans.count(switch_vsvlan_index(1, 400)), 1u);
    EXPECT_EQ(f->vsvlans.count(switch_vsvlan_index(1, 100)), 0u);
    EXPECT_SERVICES(tunnels_only);
}

acl_rule arp_to_cpu(uint16_t vlan, uint32_t meter) {
    acl_rule acl = scenario::trap_acl();
    scenario::add_clause(acl, SWITCH_FIELD_SVLAN);
    acl.clauses[0].field_value.svlan = vlan;
    scenario::add_clause(acl, SWITCH_FIELD_ETH_TYPE);
    acl.clauses[1].field_value.eth_type = 0x0806;
    switch_acl_action &m = acl.actions[acl.action_num++];
    m.type = 0;
    m.flags = 1;
    m.param[0] = meter;
    return acl;
}

acl_rule metered(acl_rule acl, uint32_t meter) {
    switch_acl_action &m = acl.actions[acl.action_num++];
    m.type = 0;
    m.flags = 1;
    m.param[0] = meter;
    return acl;
}

// A deleted ACL gives back the to-CPU rate that was in force before it: the
// trap rules' rate, or none.
TEST_F(RequestSequence, DeletedAclGivesBackTheToCpuRateBeforeIt) {
    in_port_info both{0, 0};
    start();
    const Snapshot before = snapshot();
    for (acl_rule acl : {arp_to_cpu(200, 64), metered(scenario::dhcp_acl(), 256)}) {
        ASSERT_EQ(quietly([&] { return qmdrv_switch_set_acl(0, &both, &acl); }), 0);
        ASSERT_EQ(quietly([&] { return qmdrv_switch_delete_acl(0, &both, &acl); }), 0);
        EXPECT_SERVICES(before);
    }
    EXPECT_EQ(npd_sim::car().to_cpu_rate.at(56), 1024u);
    EXPECT_EQ(npd_sim::car().to_cpu_rate.at(568), 1024u);

    // Of two rules on one packet type the one installed last is in force;
    // withdrawing it gives the other's rate back.
    acl_rule first = arp_to_cpu(200, 64), second = arp_to_cpu(300, 32);
    ASSERT_EQ(quietly([&] { return qmdrv_switch_set_acl(0, &both, &first); }), 0);
    ASSERT_EQ(quietly([&] { return qmdrv_switch_set_acl(0, &both, &second); }), 0);
    EXPECT_EQ(npd_sim::car().to_cpu_rate.at(56), 64u);
    ASSERT_EQ(quietly([&] { return qmdrv_switch_delete_acl(0, &both, &second); }), 0);
    EXPECT_EQ(npd_sim::car().to_cpu_rate.at(56), 128u);
    EXPECT_EQ(npd_sim::car().to_cpu_enable.at(568), true);
    ASSERT_EQ(quietly([&] { return qmdrv_switch_delete_acl(0, &both, &first); }), 0);
    EXPECT_SERVICES(before);
}

// The delete by ONU gives a tunnel back to the port service that covers it
// exactly as that service made it, rate limits included.
TEST_F(RequestSequence, DeleteByOnuGivesBackThePortServiceWithItsRates) {
    start();
    ASSERT_EQ(quietly([] { return add_tunnels(2, 4, 7, {elem(123, 200), elem(122), elem(123, 200)}); }), 0);
    ASSERT_EQ(quietly([] {
                  return add_port(2, 4, {rate_limited(translate(200, 1200), 1000, 5000), stack(300, 3000)});
              }),
              0);
    const Snapshot port_only = snapshot();
    ASSERT_EQ(quietly([] {
                  return add_onu(2, 4, 7,
                                 {svc_req::on_tunnels(stack(kNone, 2000), {120, 121}),
                                  svc_req::on_tunnels(translate(200, 1200), {122})});
              }),
              0);
    ASSERT_EQ(quietly([] { return del_onu(2, 4, 7); }), 0);
    const npd_sim::Flow *f = npd_sim::flow(first_flow(2, 7));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->car_enable[0] && f->car_enable[1]);
    EXPECT_EQ(f->car[0].cir, 1000u);
    EXPECT_EQ(f->car[1].cir, 5000u);
    EXPECT_SERVICES(port_only);
}

// Tunnels opened under a rate-limited port service carry its rate limits as
// the tunnels it meets when added do, and keep them through an ONU service
// and its removal.
TEST_F(RequestSequence, TunnelsOpenedUnderAPortServiceTakeItsRates) {
    start();
    ASSERT_EQ(quietly([] {
                  return add_port(2, 4, {rate_limited(translate(200, 1200), 1000, 5000), stack(300, 3000)});
              }),
              0);
    ASSERT_EQ(quietly([] { return add_tunnels(2, 4, 7, {elem(123, 200), elem(122)}); }), 0);
    const vlan_transparent &untagged = g_switch_onu_vlan_transparent[4 - 1][6 - 1].entry[1];
    ASSERT_TRUE(untagged.tls_slot[0].used);
    for (const uint16_t flowid : {first_flow(4, 7), untagged.tls_slot[0].flowid}) {
        const npd_sim::Flow *f = npd_sim::flow(flowid);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->car_enable[0] && f->car_enable[1]) << "flow " << flowid;
        EXPECT_EQ(f->car[0].cir, 1000u);
        EXPECT_EQ(f->car[1].cir, 5000u);
    }
    const Snapshot made = snapshot();
    ASSERT_EQ(quietly([] {
                  return add_onu(2, 4, 7,
                                 {svc_req::on_tunnels(translate(200, 1300), {123}),
                                  svc_req::on_tunnels(translate(200, 1200), {122})});
              }),
              0);
    ASSERT_EQ(quietly([] { return del_onu(2, 4, 7); }), 0);
    EXPECT_SERVICES(made);
}

// A tagged tunnel under a port range service records its own C-VLAN as its
// outer C-VLAN, whether it was made under the service or given back to it.
TEST_F(RequestSequence, TunnelUnderARangeServiceRecordsItsOwnCVlan) {
    start();
    ASSERT_EQ(quietly([] { return add_port(1, 2, {range(100, 250, 2500)}); }), 0);
    ASSERT_EQ(quietly([] { return add_tunnels(1, 2, 7, {elem(121, 150)}); }), 0);
    const vlan_transparent &e = g_switch_onu_vlan_transparent[2 - 1][6 - 1].entry[0];
    EXPECT_EQ(e.out_cvlan.vid, 150u);
    const Snapshot made = snapshot();
    ASSERT_EQ(quietly([] { return add_onu(1, 2, 7, {svc_req::on_tunnels(translate(150, 1150), {121})}); }), 0);
    ASSERT_EQ(quietly([] { return del_onu(1, 2, 7); }), 0);
    EXPECT_SERVICES(made);
}

// With one port service listed twice an untagged tunnel carries it by one
// flow, whether made under the services or given back to them.
TEST_F(RequestSequence, PortServiceListedTwiceGivesAnUntaggedTunnelOneFlow) {
    start();
    ASSERT_EQ(quietly([] { return add_port(1, 2, {tag_untagged(500), tag_untagged(500)}); }), 0);
    ASSERT_EQ(quietly([] { return add_tunnels(1, 2, 7, {elem(121)}); }), 0);
    const vlan_transparent &e = g_switch_onu_vlan_transparent[2 - 1][6 - 1].entry[0];
    EXPECT_TRUE(e.tls_slot[0].used);
    EXPECT_FALSE(e.tls_slot[1].used);
    const Snapshot made = snapshot();
    ASSERT_EQ(quietly([] { return add_onu(1, 2, 7, {svc_req::on_tunnels(tag_untagged(600), {121})}); }), 0);
    ASSERT_EQ(quietly([] { return del_onu(1, 2, 7); }), 0);
    EXPECT_SERVICES(made);
}

} // namespace
