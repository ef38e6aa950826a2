// Shared fixture of the multicast tests: a card with the port map, the
// provisioning tables and the multicast tables set up on a fresh simulated
// processor, and helpers to read the groups back.
#ifndef QMDRV_TEST_MC_SUPPORT_H
#define QMDRV_TEST_MC_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bep_sim.h"
#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_mc.h"
#include "vro_services.h"

namespace mc_test {

constexpr uint8_t kGroupMac[6] = {0x01, 0x00, 0x5E, 0x01, 0x02, 0x03};
constexpr uint8_t kGroupMac2[6] = {0x01, 0x00, 0x5E, 0x0A, 0x0B, 0x0C};
constexpr uint8_t kUnicastMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

inline bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class McTest : public ::testing::Test {
protected:
    void SetUp() override {
        npd_sim::reset();
        ASSERT_EQ(switch_vro_vlan_service_init(), 0);
        ASSERT_EQ(switch_vro40735_init_vs_acl_vlan_action_flag(), 0);
        ASSERT_EQ(qmdrv_switch_kpra_vro_init(), 0); // port map, then the multicast tables
    }
    void TearDown() override { EXPECT_EQ(bep_sim::locks_held(), 0u); }

    static int32_t join(uint32_t volt, uint16_t port, uint32_t tunnel, const uint8_t *mac, uint16_t vlan) {
        return switch_vro40735_add_port_into_multicast_group(volt, port, tunnel, mac, vlan);
    }
    static int32_t leave(uint32_t volt, uint16_t port, uint32_t tunnel, const uint8_t *mac, uint16_t vlan) {
        return switch_vro40735_delete_port_from_multicast_group(volt, port, tunnel, mac, vlan);
    }

    // Member flows of the processor's group, in the processor's order; empty
    // when the group is absent.
    static std::vector<uint16_t> hw_members(uint32_t volt, uint16_t vlan, const uint8_t *mac) {
        const npd_sim::McGroup *g = npd_sim::mc_group(switch_vsvlan_index(volt, vlan), mac);
        return g ? g->members : std::vector<uint16_t>{};
    }
    static bool hw_group(uint32_t volt, uint16_t vlan, const uint8_t *mac) {
        return npd_sim::mc_group(switch_vsvlan_index(volt, vlan), mac) != nullptr;
    }
    static int32_t group_index(uint32_t volt, uint16_t vlan, const uint8_t *mac) {
        uint32_t idx = 0xFFFF;
        const int32_t rv = switch_vro40735_multicast_group_search(volt, mac, vlan, &idx);
        return rv == 0 ? static_cast<int32_t>(idx) : rv;
    }
    static std::vector<std::pair<uint16_t, uint32_t>> members(uint32_t group) {
        std::vector<std::pair<uint16_t, uint32_t>> v;
        const switch_mc_group &g = g_vro_multicast_group[group];
        for (uint32_t i = 0; i < g.member_count && i < SWITCH_MC_MEMBER_NUM; ++i)
            v.emplace_back(g.member[i].port_no, g.member[i].tunnel_id);
        return v;
    }
    static uint32_t vsvlan_count(uint32_t volt, uint32_t vlan) {
        uint32_t c = 0xFFFF;
        EXPECT_EQ(switch_vro_get_vsvlan(volt, vlan, &c), 0);
        return c;
    }
    static npd_mc_key_t key(uint32_t volt, uint16_t vlan, const uint8_t *mac) {
        npd_mc_key_t k{};
        k.vsvlan = switch_vsvlan_index(volt, vlan);
        std::copy(mac, mac + 6, k.mac);
        return k;
    }
    // Flow ids of the traced calls of one driver function, in call order.
    static std::vector<uint32_t> traced_flowids(const std::string &name) {
        std::vector<uint32_t> ids;
        for (const auto &line : npd_sim::trace_lines()) {
            if (line.find(" " + name + "(") == std::string::npos)
                continue;
            const auto at = line.find("flowid=");
            if (at != std::string::npos)
                ids.push_back(static_cast<uint32_t>(std::stoul(line.substr(at + 7))));
        }
        return ids;
    }
};

} // namespace mc_test

#endif
