// IP source binding and anti-spoofing commands on an ONU interface, checked
// against the binding table and the simulated processor.
#include <gtest/gtest.h>

#include <string>

#include "console_capture.h"
#include "shell_sim.h"
#include "test_security_support.h"
#include "vro_cli.h"
#include "vro_security.h"

namespace {

// Builds on the card set-up of the base class and adds the shell commands and one service entry.
// Commands run through the session; their effect is then read from the simulated flow whose id is
// kept in flow_.
class CliSecurityTest : public sec_test::CardTest {
protected:
    void SetUp() override {
        sec_test::CardTest::SetUp();
        shell_sim::reset();
        ASSERT_EQ(switch_cli_cmd_init(), 0);
        // This entry is the interface that the commands below address as 2 4 3 1, so it has to
        // exist before they run.
        flow_ = make_entry(3, 0, 1).flowid;
    }
    int run(const std::string &line) {
        ConsoleCapture console;
        session_.clear();
        return session_.run(line);
    }
    std::string out() const { return session_.output(); }

    shell_sim::Session session_;
    uint16_t flow_ = 0;
};

// Two addresses are bound and listed, one is removed by its value and the other by clearing the
// whole interface. The flow is read again after each step.
TEST_F(CliSecurityTest, BindListAndUnbindOneAddress) {
    ASSERT_EQ(run("set security ip_bind veip_index 2 4 3 1 10.1.2.3 24"), CMD_SUCCESS) << out();
    ASSERT_EQ(run("set security ip_bind veip_index 2 4 3 1 192.168.0.1 32"), CMD_SUCCESS) << out();
    const npd_sim::Flow *f = npd_sim::flow(flow_);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->ipv4_binds.size(), 2u);

    ASSERT_EQ(run("show security ip_bind list by veip_index 2 4 3 1"), CMD_SUCCESS);
    EXPECT_NE(out().find("flow " + std::to_string(flow_)), std::string::npos) << out();
    EXPECT_NE(out().find("10.1.2.3/24"), std::string::npos) << out();
    EXPECT_NE(out().find("192.168.0.1/32"), std::string::npos) << out();
    EXPECT_NE(out().find("2 addresses bound"), std::string::npos) << out();

    ASSERT_EQ(run("set security ip_unbind single_ip from veip_index 2 4 3 1 10.1.2.3 24"), CMD_SUCCESS) << out();
    ASSERT_EQ(npd_sim::flow(flow_)->ipv4_binds.size(), 1u);
    EXPECT_EQ(npd_sim::flow(flow_)->ipv4_binds[0].addr, 0xC0A80001u);
    ASSERT_EQ(run("set security ip_unbind by_veip_index 2 4 3 1"), CMD_SUCCESS) << out();
    EXPECT_TRUE(npd_sim::flow(flow_)->ipv4_binds.empty());
    ASSERT_EQ(run("show security ip_bind list by veip_index 2 4 3 1"), CMD_SUCCESS);
    EXPECT_NE(out().find("0 addresses bound"), std::string::npos) << out();
}

// Interface index 5 has no entry. Listing it still succeeds with a notice, while binding to it is
// a warning because there is no flow to bind on.
TEST_F(CliSecurityTest, InterfaceWithoutServiceHasNoFlow) {
    ASSERT_EQ(run("show security ip_bind list by veip_index 2 4 3 5"), CMD_SUCCESS);
    EXPECT_NE(out().find("no service flow"), std::string::npos) << out();
    EXPECT_EQ(run("set security ip_bind veip_index 2 4 3 5 10.1.2.3 24"), CMD_WARNING);
    EXPECT_NE(out().find("ip bind failed"), std::string::npos) << out();
}

// A look-up of the interface's flow that fails (the port does not convert)
// is reported as a failure, not as an interface without a service flow.
TEST_F(CliSecurityTest, FailedFlowLookUpIsReported) {
    const switch_port_convert_fn saved = g_func_logicport_to_physicalport;
    g_func_logicport_to_physicalport = [](uint32_t, uint16_t *) -> int32_t { return -1; };
    const int rc = run("show security ip_bind list by veip_index 2 4 3 1");
    // The saved converter goes back before any check, so the failing one does not outlive this
    // command.
    g_func_logicport_to_physicalport = saved;
    EXPECT_EQ(rc, CMD_WARNING);
    // The converter's own -1 has to come through to the message.
    EXPECT_NE(out().find("get flow of interface failed, ret = -1"), std::string::npos) << out();
    EXPECT_EQ(out().find("no service flow"), std::string::npos) << out();
    EXPECT_EQ(out().find("addresses bound"), std::string::npos) << out();
}

// The last two arguments are the address family and the state: "0 1" turns IPv4 on and "0 0" turns
// it off. Element 0 of ip_bind is IPv4 and element 1 is IPv6, which must stay off throughout.
TEST_F(CliSecurityTest, AntiSpoofingSetAndShow) {
    ASSERT_EQ(run("set security ip_spoof by veip_index 2 4 3 1 0 1"), CMD_SUCCESS) << out();
    EXPECT_TRUE(npd_sim::flow(flow_)->ip_bind[0]);
    EXPECT_FALSE(npd_sim::flow(flow_)->ip_bind[1]);
    ASSERT_EQ(run("show security ip_spoof by veip_index 2 4 3 1"), CMD_SUCCESS);
    EXPECT_NE(out().find("IPv4 anti-spoofing: on"), std::string::npos) << out();
    EXPECT_NE(out().find("IPv6 anti-spoofing: off"), std::string::npos) << out();
    ASSERT_EQ(run("set security ip_spoof by veip_index 2 4 3 1 0 0"), CMD_SUCCESS) << out();
    EXPECT_FALSE(npd_sim::flow(flow_)->ip_bind[0]);
}

} // namespace
