// Shared set-up of the MAC-table tests: the port map and its hooks, the
// provisioning tables and locks, the MAC-table lock, and flows made in the
// simulated processor through the flow primitives.
#ifndef QMDRV_TEST_FDB_SUPPORT_H
#define QMDRV_TEST_FDB_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bep_sim.h"
#include "npd_sim.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_fdb.h"
#include "vro_services.h"

namespace fdb_test {

inline void init_env() {
    npd_sim::reset();
    ASSERT_EQ(qmdrv_switch_vro_portmap_init(), 0);
    ASSERT_EQ(switch_register_log2phy_port(qmdrv_switch_vro_log2phy_port), 0);
    ASSERT_EQ(switch_register_phy2log_port(qmdrv_switch_vro_phy2log_port), 0);
    ASSERT_EQ(switch_vro_vlan_service_init(), 0);
    if (g_switch_mac_op_lock == nullptr)
        g_switch_mac_op_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
    ASSERT_NE(g_switch_mac_op_lock, nullptr);
}

// A flow on logical PON port pon, GEM tunnel tunnel: tagged with vid, or
// untagged when vid is 0.
inline void make_flow(uint16_t flowid, uint32_t pon, uint32_t tunnel, uint16_t vid) {
    vlan_flow_info f{};
    f.ulOnuID = 5;
    f.flowid = flowid;
    f.enFlowType = 1;
    f.flow_para1 = vid;
    f.enUnTagFlg = vid == 0 ? 1u : 0u;
    ASSERT_EQ(switch_add_vlan_flow(pon - 1u, tunnel, &f), 0) << "flow " << flowid;
}

inline void make_vsvlan(uint32_t vsvlan) { ASSERT_EQ(Npd_Api_Vlan_AddVsVlan(vsvlan), 0u); }

inline std::vector<std::string> trace_with(const std::string &needle) {
    std::vector<std::string> out;
    for (const std::string &l : npd_sim::trace_lines())
        if (l.find(needle) != std::string::npos)
            out.push_back(l.substr(l.find(' ') + 1)); // without the sequence number
    return out;
}

inline bool contains(const std::string &text, const std::string &needle) {
    return text.find(needle) != std::string::npos;
}

// The transparent entry of a service slot: [PON port - 1][internal ONU - 1].
inline vlan_transparent &slot(uint32_t pon, uint32_t onu_index, uint32_t i) {
    return g_switch_onu_vlan_transparent[pon - 1u][onu_index].entry[i];
}

// An entry in use, in a table in use (as the transparent service leaves it).
inline void use_slot(uint32_t pon, uint32_t onu_index, uint32_t i, uint16_t flowid) {
    vlan_transparent &e = slot(pon, onu_index, i);
    e.used = 1;
    e.flowid = flowid;
    g_switch_onu_vlan_transparent[pon - 1u][onu_index].used = 1;
}

inline void use_tls(vlan_transparent &e, uint32_t t, uint16_t flowid) {
    e.tls_used = 1;
    e.tls_slot[t].used = 1;
    e.tls_slot[t].flowid = flowid;
}

inline bool lock_free(bep_sem_t sem) {
    bep_sim::LockState st;
    return bep_sim::lock_state(sem, &st) && !st.held;
}

} // namespace fdb_test

#endif // QMDRV_TEST_FDB_SUPPORT_H
