// Shared set-up of the IP-binding and ONU-statistics tests: a card with the
// port map, the provisioning tables and locks, and transparent entries
// written directly into an ONU's table with their flows created in the
// simulated processor.
#ifndef QMDRV_TEST_SECURITY_SUPPORT_H
#define QMDRV_TEST_SECURITY_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>

#include "bep_os.h"
#include "bep_sim.h"
#include "npd_sim.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_fdb.h"
#include "vro_services.h"

namespace sec_test {

constexpr uint32_t kVolt = 2;
constexpr uint16_t kPon = 4; // physical port 3
constexpr uint32_t kPhy = 3;

// Internal ONU number of an ONU id.
inline uint16_t internal_onu(uint16_t onu_id) { return onu_id == 1 ? 128 : static_cast<uint16_t>(onu_id - 1); }

inline switch_onu_transparent_table &onu_table(uint16_t onu_id, uint16_t pon = kPon) {
    return g_switch_onu_vlan_transparent[pon - 1][internal_onu(onu_id) - 1];
}

class CardTest : public ::testing::Test {
protected:
    void SetUp() override {
        npd_sim::reset();
        ASSERT_EQ(qmdrv_switch_kpra_vro_init(), 0);
        ASSERT_EQ(switch_vro_vlan_service_init(), 0);
        // The MAC-table lock belongs to the MAC-table start-up, which would
        // also start its task; the lock alone is enough here.
        if (g_switch_mac_op_lock == nullptr)
            g_switch_mac_op_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
        ASSERT_NE(g_switch_vlan_op_lock, nullptr);
        ASSERT_NE(g_switch_mac_op_lock, nullptr);
    }

    void TearDown() override { EXPECT_EQ(bep_sim::locks_held(), 0u) << "a lock was left held"; }

    // A flow created in the processor on its own tunnel; returns its id.
    static uint16_t make_flow() {
        static uint32_t next_tunnel = 200;
        uint16_t id = 0;
        EXPECT_EQ(switch_vro_alloc_flowid(&id), 0);
        vlan_flow_info f{};
        f.ulOnuID = 5;
        f.flowid = id;
        f.enUnTagFlg = 1;
        EXPECT_EQ(switch_add_vlan_flow(kPhy, next_tunnel++, &f), 0);
        return id;
    }

    // A used transparent entry of the ONU with a live flow.
    static vlan_transparent &make_entry(uint16_t onu_id, uint32_t index, uint8_t veip_index, uint16_t pon = kPon) {
        switch_onu_transparent_table &t = onu_table(onu_id, pon);
        vlan_transparent &e = t.entry[index];
        t.used = 1;
        e.used = 1;
        e.volt = kVolt;
        e.tunnel_id = static_cast<uint16_t>(100 + index);
        e.flowid = make_flow();
        e.veip_index = veip_index;
        return e;
    }
};

} // namespace sec_test

#endif // QMDRV_TEST_SECURITY_SUPPORT_H
