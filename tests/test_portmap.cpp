// Port map, registered conversions, CPU MAC address and identifier checks.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "card_sim.h"
#include "console_capture.h"
#include "qmdrv_switch_port.h"

namespace {

// The physical port a logical port maps to, or -1 when it is unmapped.
int expected_physical(uint32_t logical) {
    // The expected map is written out here on its own, so the driver's tables are checked against
    // it and not against themselves. Logical 0 stands for physical 200, and every logical number
    // without a branch below counts as unmapped.
    if (logical == 0)
        return 200;
    // This range is shifted by one: logical 1 gives physical 0 and logical 16 gives physical 15.
    if (logical >= 1 && logical <= 16)
        return static_cast<int>(logical) - 1;
    if (logical == 33)
        return 52;
    if (logical == 34)
        return 48;
    return -1;
}

// Inverts expected_physical by trying each logical port, so the two directions cannot drift apart.
// No two logical ports share a physical one, so the first hit is the only one: 52 is found at l =
// 33. Do not pass 0xFFFFFFFF, which casts to -1 and would match the unmapped port 17.
int expected_logical(uint32_t physical) {
    for (uint32_t l = 0; l <= 256; l++)
        if (expected_physical(l) == static_cast<int>(physical))
            return static_cast<int>(l);
    return -1;
}

// Fails without writing its result. The code it returns, 1, differs from the driver's usual -4, so
// a test can tell whether the code is passed through or replaced.
int32_t fail_convert(uint32_t, uint16_t *) { return 1; }
int32_t plus_one_convert(uint32_t port, uint16_t *out) {
    *out = static_cast<uint16_t>(port + 1);
    return 0;
}

// Tests on this fixture start with the map built and registered. A failed ASSERT in SetUp makes
// the framework skip the test body, so no test runs on a half-built map.
class PortMap : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qmdrv_switch_kpra_vro_init(), 0); }
};

} // namespace

// ---------------------------------------------------------------------------
// Before the card set-up

TEST(PortMapUnset, EveryConversionFailsBeforeRegistration) {
    // These checks hold only while nothing in the same process has built the map or registered a
    // conversion. The list mixes mapped logical numbers, mapped physical numbers and both ends of
    // the ranges.
    for (uint16_t port : {0, 1, 15, 16, 33, 34, 48, 52, 200}) {
        SCOPED_TRACE(port);
        // 0xBEEF is no port of the map, so finding it again at the end proves that none of the
        // five calls wrote a result.
        uint16_t out = 0xBEEF;
        EXPECT_EQ(switch_vro40735_logicport_to_physicalport(port, &out), -4);
        EXPECT_EQ(switch_vro40735_physicalport_to_logicport(port, &out), -4);
        EXPECT_EQ(switch_vro40735_logicport_and_port_type_to_physicalport(port, 0, &out), -4);
        // Nor does the map answer before it is built.
        EXPECT_EQ(qmdrv_switch_vro_log2phy_port(port, &out), -4);
        EXPECT_EQ(qmdrv_switch_vro_phy2log_port(port, &out), -4);
        EXPECT_EQ(out, 0xBEEF);
    }
    EXPECT_EQ(g_func_logicport_to_physicalport, nullptr);
    EXPECT_EQ(g_func_physicalport_to_logicport, nullptr);
}

TEST(PortMapUnset, RegistrationDrivesTheChipConversions) {
    // A null function is refused, and the refusal must leave the slot empty instead of storing the
    // null as a registration.
    EXPECT_EQ(switch_register_log2phy_port(nullptr), -4);
    EXPECT_EQ(switch_register_phy2log_port(nullptr), -4);
    EXPECT_EQ(g_func_logicport_to_physicalport, nullptr);

    // Each conversion checks the function it calls.
    ASSERT_EQ(switch_register_log2phy_port(plus_one_convert), 0);
    uint16_t out = 0;
    EXPECT_EQ(switch_vro40735_logicport_to_physicalport(41, &out), 0);
    EXPECT_EQ(out, 42);
    EXPECT_EQ(switch_vro40735_logicport_and_port_type_to_physicalport(9, 3, &out), 0);
    EXPECT_EQ(out, 10);
    // Only one direction has been registered so far, so the opposite one still fails.
    EXPECT_EQ(switch_vro40735_physicalport_to_logicport(41, &out), -4);
    EXPECT_EQ(switch_vro40735_logicport_to_physicalport(41, nullptr), -4);

    // The registered function returns 1 but the caller sees -4: a conversion's own error code is
    // not handed on.
    ASSERT_EQ(switch_register_phy2log_port(fail_convert), 0);
    EXPECT_EQ(switch_vro40735_physicalport_to_logicport(1, &out), -4);
}

TEST(PortMapUnset, CardSetUpBuildsAndRegistersQuietly) {
    // The capture has to start before the set-up call, or text printed during set-up would be
    // missed.
    ConsoleCapture console;
    EXPECT_EQ(qmdrv_switch_services_init(), 0);
    EXPECT_EQ(console.text(), "");
    // Comparing addresses shows that set-up installs the table lookups themselves, replacing any
    // function registered earlier.
    EXPECT_EQ(g_func_logicport_to_physicalport, &qmdrv_switch_vro_log2phy_port);
    EXPECT_EQ(g_func_physicalport_to_logicport, &qmdrv_switch_vro_phy2log_port);
    EXPECT_EQ(qmdrv_switch_kpra_config_init(), 0);
    EXPECT_EQ(qmdrv_switch_kpra_services_init(), 0);
    EXPECT_EQ(qmdrv_switch_vro_config_init(), 0);
}

// ---------------------------------------------------------------------------
// The map

TEST_F(PortMap, TablesHoldTheStartUpMap) {
    // Both tables are checked at every index, including the unmapped ones. Index 33, for example,
    // holds 52 in the logical table but 65535 in the physical one, because no logical port leads
    // to physical 33.
    for (uint32_t i = 0; i < SWITCH_PORT_MAP_SIZE; i++) {
        SCOPED_TRACE(i);
        int phy = expected_physical(i), log = expected_logical(i);
        // The tables mark an unmapped port with 65535 where the helpers return -1, hence the
        // translation.
        EXPECT_EQ(g_array_log2phy_port[i], phy < 0 ? 65535 : phy);
        EXPECT_EQ(g_array_phy2log_port[i], log < 0 ? 65535 : log);
    }
}

TEST_F(PortMap, LogicalToPhysicalAndBack) {
    // The loop ends at 256, the last number before the range that NamedPortsAndOutOfRange treats
    // as past the tables.
    for (uint32_t logical = 0; logical <= 256; logical++) {
        SCOPED_TRACE(logical);
        uint16_t phy = 0xBEEF, back = 0xBEEF;
        int expect = expected_physical(logical);
        int32_t rc = switch_vro40735_logicport_to_physicalport(static_cast<uint16_t>(logical), &phy);
        // The direct lookup must return the same code as the chip conversion. Its result in back
        // is only scratch, since the reverse conversion below overwrites it.
        EXPECT_EQ(qmdrv_switch_vro_log2phy_port(logical, &back), rc);
        // An unmapped port fails and leaves the caller's variable alone. There is no physical port
        // to convert back, so the round trip is skipped.
        if (expect < 0) {
            EXPECT_EQ(rc, -4);
            EXPECT_EQ(phy, 0xBEEF);
            continue;
        }
        // An ASSERT is needed because the reverse conversion uses phy as its input, which means
        // nothing after a failure.
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(phy, expect);
        ASSERT_EQ(switch_vro40735_physicalport_to_logicport(phy, &back), 0);
        EXPECT_EQ(back, logical);
    }
}

TEST_F(PortMap, NamedPortsAndOutOfRange) {
    uint16_t out = 0;
    ASSERT_EQ(switch_vro40735_logicport_to_physicalport(16, &out), 0);
    EXPECT_EQ(out, 15);
    ASSERT_EQ(switch_vro40735_physicalport_to_logicport(15, &out), 0);
    EXPECT_EQ(out, 16);
    ASSERT_EQ(switch_vro40735_physicalport_to_logicport(200, &out), 0);
    EXPECT_EQ(out, 0);
    // Port type 7 changes nothing: logical 33 gives 52 as it does without a type.
    EXPECT_EQ(switch_vro40735_logicport_and_port_type_to_physicalport(33, 7, &out), 0);
    EXPECT_EQ(out, 52);

    // Past the tables.
    for (uint32_t port : {257u, 1000u, 65535u, 0x10001u}) {
        SCOPED_TRACE(port);
        // The value 0x10001 would become the mapped port 1 if it were cut to 16 bits. Its failure
        // shows that these lookups compare the full 32-bit number.
        EXPECT_EQ(qmdrv_switch_vro_log2phy_port(port, &out), -4);
        EXPECT_EQ(qmdrv_switch_vro_phy2log_port(port, &out), -4);
        EXPECT_EQ(qmdrv_switch_vro_phy2mange_port(port, &out), -4);
    }
    EXPECT_EQ(switch_vro40735_logicport_to_physicalport(257, &out), -4);
    EXPECT_EQ(switch_vro40735_physicalport_to_logicport(65535, &out), -4);

    // Null results.
    EXPECT_EQ(qmdrv_switch_vro_log2phy_port(1, nullptr), -4);
    EXPECT_EQ(qmdrv_switch_vro_phy2log_port(0, nullptr), -4);
    EXPECT_EQ(qmdrv_switch_vro_phy2mange_port(0, nullptr), -4);
    EXPECT_EQ(switch_vro40735_logicport_to_physicalport(1, nullptr), -4);
    EXPECT_EQ(switch_vro40735_physicalport_to_logicport(0, nullptr), -4);
    EXPECT_EQ(switch_vro40735_logicport_and_port_type_to_physicalport(1, 0, nullptr), -4);
}

TEST_F(PortMap, Phy2MangeAcceptsOnlyPonPorts) {
    for (uint32_t physical = 0; physical <= 256; physical++) {
        SCOPED_TRACE(physical);
        uint16_t out = 0xBEEF;
        int32_t rc = qmdrv_switch_vro_phy2mange_port(physical, &out);
        if (physical <= 15) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(out, physical); // the port itself, not its logical number
        } else {
            EXPECT_EQ(rc, -4); // 200 (CPU), 48 and 52 (uplinks), unmapped
            EXPECT_EQ(out, 0xBEEF);
        }
    }
}

TEST_F(PortMap, SetUpAgainKeepsTheMap) {
    g_array_log2phy_port[20] = 99; // stray entry: rebuilt away
    ASSERT_EQ(qmdrv_switch_kpra_vro_init(), 0);
    uint16_t out = 0;
    EXPECT_EQ(qmdrv_switch_vro_log2phy_port(20, &out), -4);
    EXPECT_EQ(qmdrv_switch_vro_log2phy_port(1, &out), 0);
    EXPECT_EQ(out, 0);
}

TEST(PortInfo, InterfaceModeNamesAndXgePorts) {
    // The position in this list is the mode number used as index, so the order matters as much as
    // the text.
    const char *names[] = {"FE", "GE", "XAUI", "DR-XAUI", "HIG", "HIG2", "XFI", "SGMII", "40G-KR", "10G-KR"};
    for (uint32_t i = 0; i < SWITCH_INF_MODE_NUM; i++)
        EXPECT_STREQ(g_qmdrv_switch_inf_mode[i], names[i]);

    ConsoleCapture console;
    // Valid numbers 0 to 7 give ports 16 to 23 and print nothing. Number 8 returns 0 and prints a
    // message; 0 is outside the valid results, so it can serve as the failure value.
    for (uint32_t n = 0; n <= 7; n++)
        EXPECT_EQ(switch_get_xge_port(n), 16 + n);
    EXPECT_EQ(switch_get_xge_port(7), 23u);
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(switch_get_xge_port(8), 0u);
    EXPECT_EQ(console.text(), "switch_get_xge_port failed, error port_no is 8 \n");
}

// ---------------------------------------------------------------------------
// CPU MAC address

namespace {

// The simulated card is shared between tests. Resetting it after each one lets HostCardInSlotOne
// rely on the default role and slot without setting them.
class CpuMac : public ::testing::Test {
protected:
    void TearDown() override { card_sim_reset(); }
    static constexpr uint8_t kPrefix[3] = {QMDRV_CPU_MAC_OUI};
};

} // namespace

TEST_F(CpuMac, SlaveCardInSlotFive) {
    // Role and slot must be set before the backplane is read, because that read is what fills
    // g_cpu_addr and g_card_slot.
    card_sim_set_slave(1);
    card_sim_set_slot(5);
    ASSERT_EQ(linecard_get_mac_addr_from_backplane(), 0);
    // After the three prefix bytes come a zero, a byte for the role (0x99 for a slave, 0x88 for a
    // host) and the slot number.
    const uint8_t expect[6] = {kPrefix[0], kPrefix[1], kPrefix[2], 0x00, 0x99, 0x05};
    uint8_t mac[6] = {};
    ASSERT_EQ(get_default_mac_addr(mac), 0);
    EXPECT_EQ(memcmp(mac, expect, 6), 0);
    EXPECT_EQ(memcmp(g_cpu_addr, expect, 6), 0);
    EXPECT_EQ(g_card_slot, 5);
}

TEST_F(CpuMac, HostCardInSlotOne) {
    ASSERT_EQ(linecard_get_mac_addr_from_backplane(), 0);
    const uint8_t expect[6] = {kPrefix[0], kPrefix[1], kPrefix[2], 0x00, 0x88, 0x01};
    uint8_t mac[6] = {};
    ASSERT_EQ(get_default_mac_addr(mac), 0);
    EXPECT_EQ(memcmp(mac, expect, 6), 0);
    EXPECT_EQ(g_card_slot, 1);
    // The address follows the card when it is read again.
    card_sim_set_slot(12);
    // Changing the slot is not enough; the backplane has to be read again. Only the last byte
    // follows the slot, while the role byte stays 0x88.
    ASSERT_EQ(linecard_get_mac_addr_from_backplane(), 0);
    EXPECT_EQ(g_cpu_addr[5], 12);
    EXPECT_EQ(g_cpu_addr[4], 0x88);
    EXPECT_EQ(get_default_mac_addr(nullptr), -4);
}

// ---------------------------------------------------------------------------
// Identifier checks

TEST(Identifiers, VoltAndVlanRanges) {
    struct Case {
        uint32_t value;
        int32_t expect;
    };
    // Identifiers 0 to 7 pass with 0 and the rest fail with -1, so 7 and 8 are the two sides of
    // the limit.
    for (Case c : {Case{0, 0}, Case{7, 0}, Case{8, -1}, Case{255, -1}, Case{65535, -1}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(switch_check_volt_id(static_cast<uint16_t>(c.value)), c.expect);
    }
    // This check answers 1 for valid and 0 for invalid, unlike its neighbours. Only the low 16
    // bits count: 0x10001 is judged as 1 and passes, 0x10000 as 0 and 0xFFFFFFFF as 65535, and
    // both fail. Values above 4095, up to 65534, are accepted.
    for (Case c : {Case{1, 1}, Case{4095, 1}, Case{65534, 1}, Case{0, 0}, Case{65535, 0}, Case{0x10001, 1},
                   Case{0x10000, 0}, Case{0xFFFFFFFF, 0}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(switch_check_vlan_valid(c.value), c.expect);
    }
}

TEST(Identifiers, OnuRangeWithItsMessage) {
    ConsoleCapture console;
    EXPECT_EQ(switch_check_onu_id(1), 0);
    EXPECT_EQ(switch_check_onu_id(128), 0);
    EXPECT_EQ(console.text(), "");
    struct Case {
        uint32_t onu;
        const char *message;
    };
    for (Case c : {Case{0, "Onu_ID(0) is Invalid. The Valid Onu_ID Range is 1 to 128 \r\n"},
                   Case{129, "Onu_ID(129) is Invalid. The Valid Onu_ID Range is 1 to 128 \r\n"}}) {
        // Clearing first lets each message be compared in full, without the text of the previous
        // case.
        console.clear();
        EXPECT_EQ(switch_check_onu_id(c.onu), -1);
        EXPECT_EQ(console.text(), c.message);
    }
}

TEST(Identifiers, InternalOnuNumbers) {
    ConsoleCapture console;
    struct Case {
        uint32_t onu;
        uint16_t internal;
    };
    for (Case c : {Case{1, 128}, Case{2, 1}, Case{64, 63}, Case{128, 127}}) {
        SCOPED_TRACE(c.onu);
        uint16_t out = 0;
        ASSERT_EQ(switch_vro40735_get_switch_internal_onuid(c.onu, &out), 0);
        EXPECT_EQ(out, c.internal);
    }
    EXPECT_EQ(console.text(), "");

    for (uint32_t bad : {0u, 129u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(bad);
        console.clear();
        uint16_t out = 0xBEEF;
        EXPECT_EQ(switch_vro40735_get_switch_internal_onuid(bad, &out), -4);
        EXPECT_EQ(out, 0xBEEF);
        std::string text = console.text();
        EXPECT_EQ(text.rfind("[switch_vro40735_get_switch_internal_onuid ", 0), 0u) << text;
        std::string detail =
            "] Input Error. In OnuID(" + std::to_string(static_cast<int>(bad)) + ") is Invalid SW_OnuID Addr = ";
        EXPECT_NE(text.find(detail), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.size() - 3), " \r\n");
    }

    console.clear();
    EXPECT_EQ(switch_vro40735_get_switch_internal_onuid(5, nullptr), -4);
    std::string text = console.text();
    EXPECT_EQ(text.rfind("[switch_vro40735_get_switch_internal_onuid ", 0), 0u) << text;
    EXPECT_NE(text.find("] outer onu id(0x5) is Null \r\n"), std::string::npos) << text;
}
