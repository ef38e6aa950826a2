// ONU VLAN services through the exported API: the ONU transparent-service
// entries trace their parameters and change no flow, and the per-service
// delete leaves everything as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bep_sim.h"
#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_services.h"

namespace {

class OnuVlanServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        npd_sim::reset();
        ASSERT_EQ(qmdrv_switch_services_init(), 0);
        ASSERT_EQ(switch_vro_vlan_service_init(), 0);
    }
    void TearDown() override {
        g_switch_debug_flags = 0;
        EXPECT_EQ(bep_sim::locks_held(), 0u);
    }
};

TEST_F(OnuVlanServiceTest, TransparentEntriesTraceTheirParametersAndChangeNoFlow) {
    const uint32_t flows = npd_sim::flow_count();
    g_switch_debug_flags = SWITCH_DEBUG_PARAM;
    ConsoleCapture cap;
    EXPECT_EQ(qmdrv_switch_add_onu_transparent_service(1, 4, 7), 0);
    EXPECT_EQ(qmdrv_switch_delete_onu_transparent_service(2, 5, 9), 0);
    const std::string out = cap.text();
    EXPECT_NE(out.find("Params: switch_vro40735_add_onu_transparent_service"), std::string::npos) << out;
    EXPECT_NE(out.find("volt = 1, pon_port = 4, tunnel = 7"), std::string::npos) << out;
    EXPECT_NE(out.find("Params: switch_vro40735_delete_onu_transparent_service"), std::string::npos) << out;
    EXPECT_NE(out.find("volt = 2, pon_port = 5, tunnel = 9"), std::string::npos) << out;
    EXPECT_EQ(npd_sim::flow_count(), flows);

    g_switch_debug_flags = 0;
    ConsoleCapture quiet;
    EXPECT_EQ(qmdrv_switch_add_onu_transparent_service(1, 4, 7), 0);
    EXPECT_EQ(quiet.text(), "");
}

TEST_F(OnuVlanServiceTest, PerServiceDeleteChangesNothing) {
    g_switch_onu_vlan_resource[3][4].valid = 1;
    g_switch_onu_vlan_resource[3][4].service[0].used = 1;
    g_switch_onu_vlan_resource[3][4].service[0].tunnel_id = 3;
    switch_onu_vlan_resource before;
    std::memcpy(&before, &g_switch_onu_vlan_resource[3][4], sizeof before);
    const uint32_t flows = npd_sim::flow_count();

    onu_vlan_service request{};
    request.onu_id = 6;
    EXPECT_EQ(qmdrv_switch_delete_onu_vlan_service(1, 4, &request), 0);
    EXPECT_EQ(qmdrv_switch_delete_onu_vlan_service(1, 4, nullptr), 0);
    EXPECT_EQ(std::memcmp(&before, &g_switch_onu_vlan_resource[3][4], sizeof before), 0);
    EXPECT_EQ(npd_sim::flow_count(), flows);
    EXPECT_EQ(switch_onu_add_vlanrange_service_dispatch(), 0);
}

}  // namespace
