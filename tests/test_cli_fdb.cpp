// MAC-table commands (node 13) and the MAC search, against addresses learnt
// on flows of the simulated processor.
#include <gtest/gtest.h>

#include <cstring>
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

// An address learnt on an uplink: a frame from the uplink on VLAN 100 (volt 0).
void learn_on_uplink(const uint8_t mac[6]) {
    ASSERT_EQ(Npd_Api_Port_SetPortEnable(SWITCH_PPORT_UPLINK, 1), 0u);
    ASSERT_EQ(Npd_Api_Port_SetFrameMax(SWITCH_PPORT_UPLINK, 2000), 0u);
    uint8_t frame[64] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    std::memcpy(frame + 6, mac, 6);
    const uint8_t tag[6] = {0x81, 0x00, 0x00, 100, 0x08, 0x00};
    std::memcpy(frame + 12, tag, sizeof tag);
    npd_sim::inject_downstream(SWITCH_PPORT_UPLINK, frame, sizeof frame);
    (void)npd_sim::take_egress();
}

const uint8_t kMacUp[6] = {0x00, 0x25, 0x90, 0xaa, 0xbb, 0xcc};

// Every listing finds the addresses learnt on the uplinks, on their logical
// port, with no line about a PON mapping they cannot have.
TEST_F(CliFdbTest, EntriesLearntOnAnUplinkAreListed) {
    learn_on_uplink(kMacUp);
    const struct {
        shell_sim::Session *session;
        const char *line;
        const char *shows;
        uint32_t total;
    } cases[] = {
        {&fdb_, "show fdb_switch portno 33 0", "0025.90aa.bbcc   100    33  65535     0     0    100", 1},
        {&fdb_, "show fdb_switch all portno 33 0", "0025.90aa.bbcc   100    33  65535     0     0    100", 1},
        {&sw_, "find mac 002590aabbcc", "0025.90aa.bbcc   100    33", 1},
        {&fdb_, "show fdb_switch portno 3 0", "0011.2233.4455   100     3     10     7", 1},
        {&fdb_, "show fdb_switch portno 34 0", "total 0 entries", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::string console;
        {
            ConsoleCapture capture;
            c.session->clear();
            ASSERT_EQ(c.session->run(c.line), CMD_SUCCESS);
            console = capture.text();
        }
        EXPECT_NE(c.session->output().find(c.shows), std::string::npos) << c.session->output();
        EXPECT_NE(c.session->output().find("total " + std::to_string(c.total) + " entries"), std::string::npos)
            << c.session->output();
        EXPECT_EQ(console.find("GetGemportMapping is error"), std::string::npos) << console;
    }
}

// A VLAN's listing has its entries on every port, of its volt only.
TEST_F(CliFdbTest, VlanListingShowsTheVlansEntries) {
    learn_on_uplink(kMacUp);
    ASSERT_EQ(run(fdb_, "show fdb_switch vlan 100 0"), CMD_SUCCESS) << fdb_.output();
    EXPECT_NE(fdb_.output().find("0011.2233.4455   100     3     10     7     0    100"), std::string::npos)
        << fdb_.output();
    EXPECT_NE(fdb_.output().find("0025.90aa.bbcc   100    33"), std::string::npos) << fdb_.output();
    EXPECT_NE(fdb_.output().find("0100.5e00.0009   100     0"), std::string::npos) << fdb_.output(); // no single port
    EXPECT_NE(fdb_.output().find("total 3 entries"), std::string::npos) << fdb_.output();
    EXPECT_EQ(fdb_.output().find("0011.2233.4466"), std::string::npos);
    ASSERT_EQ(run(fdb_, "show fdb_switch vlan 200 1"), CMD_SUCCESS);
    EXPECT_NE(fdb_.output().find("0011.2233.4466   200     4     11     8"), std::string::npos) << fdb_.output();
    EXPECT_NE(fdb_.output().find("total 1 entries"), std::string::npos) << fdb_.output();
    ASSERT_EQ(run(fdb_, "show fdb_switch vlan 200 0"), CMD_SUCCESS);
    EXPECT_NE(fdb_.output().find("total 0 entries"), std::string::npos) << fdb_.output();
}

// O_SVLAN is the outer VLAN of the entry's traffic outside the card: the
// one its flow's upstream rule puts on, not the C-VLAN the flow matches.
TEST_F(CliFdbTest, OuterVlanColumnShowsTheOuterVlan) {
    const struct {
        npd_vlan_oper_t up;
        const char *row;
    } cases[] = {
        {{0, 0, 0, 0}, "0011.2233.4455   100     3     10     7     0    100\r\n"},   // passes its C-VLAN
        {{1, 1, 200, 0}, "0011.2233.4455   100     3     10     7     0    200\r\n"}, // translated to 200
        {{0, 1, 500, 0}, "0011.2233.4455   100     3     10     7     0    500\r\n"}, // S-VLAN 500 stacked
        {{1, 2, 600, 300}, "0011.2233.4455   100     3     10     7     0    600\r\n"},
    };
    for (const auto &c : cases) {
        npd_vlan_oper_t up = c.up;
        ASSERT_EQ(Npd_Api_Flow_SetUpVlanOperRule(10, &up), 0u);
        ASSERT_EQ(run(fdb_, "show fdb_switch portno 3 0"), CMD_SUCCESS);
        EXPECT_NE(fdb_.output().find(c.row), std::string::npos) << fdb_.output();
    }
}

TEST_F(CliFdbTest, BadPortOrVoltChangesNothing) {
    for (const char *line : {"show fdb_switch portno 3 8", "show fdb_switch portno 257 0", "show fdb_switch vlan 0 0",
                             "show fdb_switch all portno x 0"}) {
        ASSERT_EQ(run(fdb_, line), CMD_WARNING) << line;
        EXPECT_EQ(fdb_.output(),
                  "Input error!\r\n% Syntax: " + shell_sim::syntax(shell_sim::resolve(fdb_.vty(), line)) + "\r\n")
            << line;
    }
}

} // namespace
