// The lock order of the library's named locks, as the OS-layer stand-in
// checks it: the stand-in's order is the one the library documents, a take
// out of order is stopped with both sites, a lock taken again or in order
// passes.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "bep_sim.h"
#include "vro_services.h"

namespace {

// The numbered list of the lock-order comment, in its order.
std::vector<std::string> documented_order() {
    std::ifstream in(QMDRV_LOCK_ORDER_HEADER);
    std::vector<std::string> names;
    const std::regex item("^ \\*\\s+[0-9]+\\. (g_switch_[a-z0-9_]+_lock)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, item))
            names.push_back(m[1]);
    }
    return names;
}

class LockOrder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(switch_vro_vlan_service_init(), 0); }
    void TearDown() override { bep_sim::set_lock_order_fatal(true); }

    static void take(bep_sem_t s, int line) { ASSERT_EQ(bep_semTakeEx(s, BEP_WAIT_FOREVER, "here.cpp", line), 0); }
    static void give(bep_sem_t s) { ASSERT_EQ(bep_semGiveEx(s, "here.cpp", 0), 0); }
};

TEST_F(LockOrder, StandInKnowsTheDocumentedOrder) {
    const std::vector<std::string> doc = documented_order();
    ASSERT_GE(doc.size(), 10u);
    EXPECT_EQ(bep_sim::lock_order(), doc);
}

TEST_F(LockOrder, OutOfOrderTakeIsReportedWithBothSites) {
    bep_sim::set_lock_order_fatal(false);
    const uint64_t before = bep_sim::lock_order_violations();

    take(g_switch_vlan_op_lock, 10); // in order
    take(g_switch_vs_vlan_op_lock, 11);
    take(g_switch_vlan_op_lock, 12); // held already: taken again without waiting
    give(g_switch_vlan_op_lock);
    give(g_switch_vs_vlan_op_lock);
    give(g_switch_vlan_op_lock);
    EXPECT_EQ(bep_sim::lock_order_violations(), before);

    take(g_switch_vs_vlan_op_lock, 20);
    take(g_switch_vlan_op_lock, 21); // out of order
    give(g_switch_vlan_op_lock);
    give(g_switch_vs_vlan_op_lock);
    EXPECT_EQ(bep_sim::lock_order_violations(), before + 1);
    EXPECT_EQ(bep_sim::last_lock_order_violation(),
              "lock order: g_switch_vlan_op_lock taken at here.cpp:21 while holding g_switch_vs_vlan_op_lock, taken at "
              "here.cpp:20 (g_switch_vlan_op_lock comes first)");
    EXPECT_EQ(bep_sim::locks_held(), 0u);
}

TEST_F(LockOrder, OutOfOrderTakeStopsTheProcess) {
    // The process has no other thread: the child is forked, not started anew
    // (which the 32-bit target's emulator could not do).
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(
        {
            take(g_switch_vs_vlan_op_lock, 30);
            take(g_switch_vlan_op_lock, 31);
        },
        "lock order: g_switch_vlan_op_lock taken at here.cpp:31 while holding g_switch_vs_vlan_op_lock");
}

} // namespace
