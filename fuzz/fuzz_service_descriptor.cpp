// Fuzz target: a service descriptor as the host could pass it, read by the
// VLAN analysis, the range test, the clause conversion and every dump, and,
// when the descriptor check accepts it, provisioned as a port VLAN service
// on a port whose ONU carries tunnels and taken down again.  Nothing may
// read past the descriptor or crash, whatever its counts say, and the port
// service must leave nothing behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "qmdrv_switch_log.h"
#include "vro_vlaninfo.h"

namespace {

int32_t drop_text(const char *) { return 0; }

} // namespace

int fuzz_service_descriptor(const uint8_t *data, size_t size) {
    static bool once = [] {
        qmdrv_switch_log_init(drop_text);
        qmdrv_switch_log_set_level(SWITCH_LOG_INFO);
        switch_debug_control(SWITCH_DEBUG_VLAN, 0);
        return true;
    }();
    (void)once;
    fuzz::start_card();

    // An ONU VLAN service of one service, exactly its size, on the heap so
    // that a read past its end is caught.
    const size_t record = offsetof(onu_vlan_service, services) + sizeof(switch_vlan_xlate_profile);
    std::vector<uint8_t> buf(record, 0);
    std::memcpy(buf.data(), data, size < record ? size : record);
    auto *request = reinterpret_cast<onu_vlan_service *>(buf.data());
    request->onu_service_num = 1;
    switch_vlan_xlate_profile *service = &request->services[0];

    fuzz::Quiet quiet;
    const bool acceptable = switch_check_service_descriptor(service) != 0;
    vlan_info in_c, in_s, out_c, out_s;
    switch_flow_field_t field{};
    uint16_t in_num = 0, out_num = 0, lo = 0, hi = 0;
    switch_convert_vlan_for_service(service, &in_c, &in_s, &out_c, &out_s, &field, &in_num, &out_num);
    switch_check_vlanrange_service(service, &lo, &hi);
    switch_rule_field_set set{};
    switch_convert_clause_to_rule_field(service->up_clauses_num, service->up_clauses, service->vlan_action_num,
                                        service->vlan_action, &set);
    qmdrv_switch_onu_vlan_service_log(request);
    // A bare clause array carries no count of its own: the caller bounds it.
    qmdrv_switch_profile_log(service->dn_clauses,
                             service->dn_clauses_num < SWITCH_CLAUSE_NUM ? service->dn_clauses_num : SWITCH_CLAUSE_NUM);

    // A descriptor the check accepts is one the port service may build: on
    // PON 1, whose ONU 2 has four tunnels, and then taken down by port.
    if (acceptable) {
        std::memcpy(buf.data(), data, size < record ? size : record);
        const fuzz::Footprint before = fuzz::footprint();
        (void)qmdrv_switch_add_port_vlan_service(0, 1, service, 1);
        (void)qmdrv_switch_delete_oltqinq_service_by_port(0, 1);
        fuzz::expect_footprint(before, "port VLAN service added and deleted by port");
    }
    return 0;
}

QMDRV_FUZZ_ENTRY(fuzz_service_descriptor)
