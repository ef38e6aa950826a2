// Replays the fuzz targets over deterministic inputs: descriptors whose
// counts and commands run past every limit, and pseudo-random ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "qmdrv_switch_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

constexpr size_t kRecord = offsetof(onu_vlan_service, services) + sizeof(switch_vlan_xlate_profile);

TEST(FuzzReplay, DescriptorsWithEveryCountAtItsMaximum) {
    std::vector<uint8_t> buf(kRecord, 0xFF);
    EXPECT_EQ(0, LLVMFuzzerTestOneInput(buf.data(), buf.size()));
    std::memset(buf.data(), 0, buf.size());
    auto *req = reinterpret_cast<onu_vlan_service *>(buf.data());
    switch_vlan_xlate_profile &s = req->services[0];
    s.vlan_action_flag = SWITCH_UL_TUNNEL_MERGE;
    s.ul_tunnel_list_num = 0xFFFF;
    for (auto &l : s.ul_tunnel_list)
        l.ul_tunnel_num = 143;
    s.vlan_tunnel_num = 0xFFFF;
    s.vlan_action_num = 2;
    s.up_clauses_num = s.dn_clauses_num = 0xFFFF;
    for (auto &c : s.up_clauses) {
        c.field_type = SWITCH_FIELD_SVLAN;
        c.field_op = SWITCH_OP_AT_LEAST;
    }
    EXPECT_EQ(0, LLVMFuzzerTestOneInput(buf.data(), buf.size()));
}

TEST(FuzzReplay, PseudoRandomDescriptors) {
    std::mt19937 rng(12345);
    std::vector<uint8_t> buf(kRecord);
    for (int round = 0; round < 300; ++round) {
        for (auto &b : buf)
            b = static_cast<uint8_t>(rng());
        // Keep some counts small so the deeper paths run too.
        auto *req = reinterpret_cast<onu_vlan_service *>(buf.data());
        switch_vlan_xlate_profile &s = req->services[0];
        if (round % 2 == 0) {
            s.vlan_action_num = static_cast<uint16_t>(1 + rng() % 2);
            s.up_clauses_num = static_cast<uint16_t>(rng() % 5);
            s.ul_tunnel_list_num = static_cast<uint16_t>(rng() % 4);
            for (auto &a : s.vlan_action)
                a.vlan_cmd = rng() % 4;
        }
        size_t size = round % 3 == 0 ? rng() % kRecord : kRecord;
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(buf.data(), size));
    }
}

}  // namespace
