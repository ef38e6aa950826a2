// Shared set-up of the field-processor rule store and trap-rule tests.
#ifndef QMDRV_TEST_ACL_FIXTURE_H
#define QMDRV_TEST_ACL_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "bep_sim.h"
#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_acl.h"
#include "vro_services.h"

namespace acl_test {

// Puts the simulated driver and the VS VLAN tables into a known state before a test, then reads
// back what the library programmed. SetUp resets the simulator first and runs the two initialisers
// after it, so whatever they do lands in the fresh state. The static helpers reduce the
// simulator's maps to single numbers, negative where nothing was set.
inline constexpr uint8_t kCardMac[6] = {0x00, 0x0A, 0x5A, 0x00, 0x01, 0x07};

class AclTest : public ::testing::Test {
protected:
    void SetUp() override {
        npd_sim::reset();
        ASSERT_EQ(switch_vro_vlan_service_init(), 0);
        ASSERT_EQ(switch_vro40735_init_vs_acl_vlan_action_flag(), 0);
        // The lock is kept from one test to the next and created again only if a test has cleared
        // the pointer.
        if (g_switch_acl_lock == nullptr)
            g_switch_acl_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
        ASSERT_NE(g_switch_acl_lock, nullptr);
        memcpy(g_cpu_addr, kCardMac, sizeof(kCardMac));
    }
    // A path that returns with a lock still held fails here, in the test that took it.
    void TearDown() override { EXPECT_EQ(bep_sim::locks_held_by_caller(), 0u); }

    // Capture action programmed for a packet type, or -1.
    static int cap(uint32_t ptype, uint32_t dir, uint32_t scope = 0, uint32_t vs = 0) {
        return npd_sim::capture_action(ptype, dir, scope, vs);
    }
    static size_t capture_count() { return npd_sim::state().captures.size(); }
    // To-CPU rate of a packet type: -1 never set, -2 switched off, else the rate.
    static int64_t rate(uint32_t ptype) {
        const auto &car = npd_sim::car();
        auto en = car.to_cpu_enable.find(ptype);
        if (en == car.to_cpu_enable.end())
            return -1;
        if (!en->second)
            return -2;
        auto r = car.to_cpu_rate.find(ptype);
        // Enabled but with no rate recorded also reads as -1.
        return r == car.to_cpu_rate.end() ? -1 : static_cast<int64_t>(r->second);
    }
    static uint64_t captures_called() { return npd_sim::call_count("Npd_Api_Pa_SetCapture"); }
    static uint16_t vs(uint32_t vlan) { return switch_vsvlan_index(0, vlan); }
};

} // namespace acl_test

#endif // QMDRV_TEST_ACL_FIXTURE_H
