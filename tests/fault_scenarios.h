// The started card and the requests of the fault sweeps and golden traces:
// one ONU's tunnels, port VLAN services, private services, multicast
// groups, IP bindings and user ACLs, each as the host would send it.
#ifndef QMDRV_TEST_FAULT_SCENARIOS_H
#define QMDRV_TEST_FAULT_SCENARIOS_H

#include <cstddef>
#include <cstring>
#include <vector>

#include "card_sim.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "service_requests.h"
#include "test_cpu_support.h"
#include "vro_mc.h"
#include "vro_services.h"

namespace scenario {

constexpr uint32_t kVolt = 1;
constexpr uint16_t kPon = 4;   // physical port 3
constexpr uint16_t kOnuId = 6; // internal ONU 5
using svc_req::kNone;

// Stage 1 on a fresh processor, with the card's tasks asleep (their clock
// does not move) so that only the test's own calls reach the processor.
inline int32_t start_card() {
    npd_sim::reset();
    card_sim_reset();
    /* Made here, before any task exists, so that the tasks find it made. */
    (void)cpu_test::ManualClock::get();
    cpu_test::ManualClock::install();
    return qmdrv_switch_init(0, 1);
}

using svc_req::elem;
using svc_req::range;
using svc_req::stack;
using svc_req::tag;
using svc_req::tag_untagged;
using svc_req::translate;

// Four tunnels: untagged, one C-tag, a lone S-tag, two tags.
inline std::vector<switch_transparent_elem> four_tunnels() {
    return {elem(100, kNone, kNone, 1), elem(101, 100, kNone, 2), elem(102, kNone, 200, 3), elem(103, 300, 400, 4)};
}

inline int32_t add_tunnels(std::vector<switch_transparent_elem> elems) {
    return qmdrv_switch_add_transparent_service(kVolt, kPon, kOnuId, elems.data(), static_cast<uint16_t>(elems.size()),
                                                0, 0);
}

inline int32_t del_tunnels() { return qmdrv_switch_del_transparent_service(kVolt, kPon, kOnuId, 0); }

inline int32_t add_port_services(std::vector<switch_vlan_xlate_profile> services) {
    return qmdrv_switch_add_port_vlan_service(kVolt, kPon, services.data(), static_cast<uint32_t>(services.size()));
}

inline int32_t del_port_services() { return qmdrv_switch_delete_oltqinq_service_by_port(kVolt, kPon); }

using svc_req::on_tunnels;

// The ONU VLAN services of one request, laid out as the host lays them out.
inline int32_t add_onu_services(const std::vector<switch_vlan_xlate_profile> &services) {
    svc_req::Request request(kOnuId, services);
    return qmdrv_switch_add_onu_vlan_service(kVolt, kPon, request.get());
}

inline int32_t del_onu_services() { return qmdrv_switch_delete_onuqinq_service_by_onu(kVolt, kPon, kOnuId); }

// One service of each kind on the four tunnels below: a translation of the
// C-tag tunnel, a tag for untagged traffic and a VLAN range on the untagged one.
inline std::vector<switch_vlan_xlate_profile> onu_services() {
    return {on_tunnels(translate(100, 1100), {101}), on_tunnels(tag_untagged(600), {100}),
            on_tunnels(range(10, 250, 3100), {100})};
}

inline std::vector<switch_private_service> private_services() {
    std::vector<switch_private_service> v(2);
    v[0].vlan_id = 4000;
    v[0].tunnel_id = 110;
    v[1].vlan_id = 4001;
    v[1].tunnel_id = 100; // the untagged transparent tunnel's
    return v;
}

inline int32_t add_private() {
    std::vector<switch_private_service> v = private_services();
    return qmdrv_switch_add_onu_private_communicate_service(kVolt, kPon, kOnuId, v.data(),
                                                            static_cast<uint16_t>(v.size()));
}

inline int32_t del_private() { return qmdrv_switch_del_onu_private_communicate_service(kVolt, kPon, kOnuId); }

inline const uint8_t kGroup[6] = {0x01, 0x00, 0x5E, 0x01, 0x02, 0x03};

inline int32_t join(uint16_t port, uint32_t tunnel, uint16_t vlan = 100) {
    return qmdrv_switch_add_port_into_multicast_group(kVolt, port, tunnel, kGroup, vlan);
}

inline int32_t leave(uint16_t port, uint32_t tunnel, uint16_t vlan = 100) {
    return qmdrv_switch_delete_port_from_multicast_group(kVolt, port, tunnel, kGroup, vlan);
}

// Flooding of unknown multicast in a VLAN: on every PON port (the host's
// call), or on this PON port only (the shell's); mode 2 is off.
inline int32_t flood_by_vlan(uint32_t mode, uint16_t vlan) {
    return qmdrv_switch_set_mc_flood_by_vlan(0, mode, vlan, 4095);
}

inline int32_t flood_to_port(uint32_t mode, uint16_t vlan) {
    return switch_vro40735_set_mcflood_to_port_by_vlan(0, mode, vlan, kPon, 1, 4095);
}

inline int32_t bind_two(uint8_t veip = 2) {
    ip_addr_detail list[2]{};
    list[0].ip_type = 0;
    list[0].ipv4_addr = 0x0A000001;
    list[0].ipv4_mask_len = 32;
    list[1].ip_type = 0;
    list[1].ipv4_addr = 0x0A000100;
    list[1].ipv4_mask_len = 24;
    return qmdrv_switch_fdb_ip_addr_bind_by_veip_index(kVolt, kPon, kOnuId, veip, list, 2);
}

inline int32_t unbind_all(uint8_t veip = 2) {
    return qmdrv_switch_fdb_ipaddr_unbind_by_veip_index(kVolt, kPon, kOnuId, veip);
}

inline void add_clause(acl_rule &acl, uint32_t field_type) {
    switch_profile_t &c = acl.clauses[acl.clause_num++];
    c.field_type = field_type;
    c.field_op = SWITCH_OP_EQUAL;
    std::memset(&c.field_mask, 0xFF, sizeof(c.field_mask));
}

inline acl_rule trap_acl() {
    acl_rule acl{};
    switch_acl_action &a = acl.actions[acl.action_num++];
    a.type = 1;
    a.flags = 1;
    a.param[0] = 3; /* capture */
    return acl;
}

// DHCP requests to the CPU: two packet types.
inline acl_rule dhcp_acl() {
    acl_rule acl = trap_acl();
    add_clause(acl, SWITCH_FIELD_L4_SRCPORT);
    acl.clauses[0].field_value.l4_srcport = 68;
    add_clause(acl, SWITCH_FIELD_L4_DSTPORT);
    acl.clauses[1].field_value.l4_dstport = 67;
    return acl;
}

// IEEE reserved addresses in one VLAN: per-VS-VLAN captures.
inline acl_rule ieee_vlan_acl(uint16_t vlan) {
    acl_rule acl = trap_acl();
    add_clause(acl, SWITCH_FIELD_DST_MAC);
    const uint8_t ieee[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x00};
    std::memcpy(acl.clauses[0].field_value.dst_mac, ieee, 6);
    const uint8_t mask[6] = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
    std::memset(&acl.clauses[0].field_mask, 0, sizeof(acl.clauses[0].field_mask));
    std::memcpy(&acl.clauses[0].field_mask, mask, 6);
    add_clause(acl, SWITCH_FIELD_SVLAN);
    acl.clauses[1].field_value.svlan = vlan;
    return acl;
}

inline int32_t set_acl(acl_rule acl) {
    in_port_info port{2, 0};
    return qmdrv_switch_set_acl(0, &port, &acl);
}

inline int32_t delete_acl(acl_rule acl) {
    in_port_info port{2, 0};
    return qmdrv_switch_delete_acl(0, &port, &acl);
}

inline int32_t onu_shaper(uint32_t pir) {
    switch_rate_t rate{};
    rate.cir = pir / 2;
    rate.pir = pir;
    return qmdrv_switch_set_onu_shaper(kVolt, kPon, kOnuId, 0, 0, &rate);
}

} // namespace scenario

#endif // QMDRV_TEST_FAULT_SCENARIOS_H
