// MAC-table commands (node 13) and the MAC search, against addresses learnt
// on flows of the simulated processor.
#include <gtest/gtest.h>

#include <string>

#include "console_capture.h"
#include "shell_sim.h"
#include "test_fdb_support.h"
#include "vro_cli.h"

namespace {

const uint8_t kMacA[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kMacB[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
const uint8_t kMcMac[6] = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x09};

class CliFdbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConsoleCapture console;
        fdb_test::init_env();
        shell_sim::reset();
        ASSERT_EQ(switch_cli_cmd_init(), 0);
        // Flow 10 on PON 3 tunnel 7 tagged 100 (volt 0), flow 11 on PON 4 (volt 1).
        fdb_test::make_flow(10, 3, 7, 100);
        fdb_test::make_flow(11, 4, 8, 0);
        fdb_test::make_vsvlan(100);
        fdb_test::make_vsvlan((1u << 12) | 200u);
        ASSERT_EQ(npd_sim::add_mac(100, kMacA, 10), 0u);
        ASSERT_EQ(npd_sim::add_mac((1u << 12) | 200u, kMacB, 11), 0u);
        ASSERT_EQ(npd_sim::add_mc_mac(100, kMcMac), 0u);
    }
    int run(shell_sim::Session &s, const std::string &line) {
        ConsoleCapture console;
        s.clear();
        return s.run(line);
    }

    shell_sim::Session fdb_{HOST_SHELL_NODE_FDB};
    shell_sim::Session sw_;
};

TEST_F(CliFdbTest, PortListingsByVolt) {
    ASSERT_EQ(run(fdb_, "show fdb_switch portno 3 0"), CMD_SUCCESS) << fdb_.output();
    EXPECT_NE(fdb_.output().find("0011.2233.4455   100     3     10     7"), std::string::npos) << fdb_.output();
    EXPECT_NE(fdb_.output().find("total 1 entries"), std::string::npos) << fdb_.output();
    EXPECT_EQ(fdb_.output().find("0011.2233.4466"), std::string::npos);

    // The same port in volt 1 has nothing; PON 4 in volt 1 has the second address.
    ASSERT_EQ(run(fdb_, "show fdb_switch portno 3 1"), CMD_SUCCESS);
    EXPECT_NE(fdb_.output().find("total 0 entries"), std::string::npos) << fdb_.output();
    ASSERT_EQ(run(fdb_, "show fdb_switch portno 4 1"), CMD_SUCCESS);
    EXPECT_NE(fdb_.output().find("0011.2233.4466"), std::string::npos) << fdb_.output();

    // The switch node does not have the MAC-table listings.
    EXPECT_EQ(run(sw_, "show fdb_switch portno 3 0"), CMD_ERR_NO_MATCH);
}

TEST_F(CliFdbTest, FindMacInEitherForm) {
    for (const char *form : {"find mac 001122334455", "find mac 00:11:22:33:44:55"}) {
        ASSERT_EQ(run(sw_, form), CMD_SUCCESS) << sw_.output();
        EXPECT_NE(sw_.output().find("0011.2233.4455   100     3"), std::string::npos) << form << sw_.output();
        EXPECT_NE(sw_.output().find("total 1 entries"), std::string::npos) << sw_.output();
    }
    ASSERT_EQ(run(sw_, "find mac 0011223344ff"), CMD_SUCCESS);
    EXPECT_NE(sw_.output().find("total 0 entries"), std::string::npos) << sw_.output();
}

TEST_F(CliFdbTest, BadPortOrVoltChangesNothing) {
    for (const char *line : {"show fdb_switch portno 3 8", "show fdb_switch portno 257 0", "show fdb_switch vlan 0 0",
                             "show fdb_switch all portno x 0"}) {
        ASSERT_EQ(run(fdb_, line), CMD_WARNING) << line;
        EXPECT_EQ(fdb_.output(), "Input error!\r\n% Syntax: " + shell_sim::syntax(shell_sim::resolve(fdb_.vty(), line)) +
                                     "\r\n")
            << line;
    }
}

}  // namespace
