// IP source binding and anti-spoofing of ONU interfaces, observed in the
// simulated processor (bindings and switches per flow, calls made), in the
// binding table and on the console.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console_capture.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "test_security_support.h"
#include "vro_security.h"

namespace {

using namespace sec_test;

// These values, and the port, appear as plain numbers in expected console texts such as "Pon: 4
// OnuID: 6 VeipIndex: 3", so changing one means changing those texts too.
constexpr uint16_t kOnu = 6;
constexpr uint8_t kVeip = 3;

// The address is a plain 32-bit number, first octet highest: 0x0A000001 is printed by the driver
// as 167772161. No range check is made here, so tests can also build a mask length of 33.
ip_addr_detail v4(uint32_t addr, uint32_t mask_len) {
    ip_addr_detail r{};
    r.ip_type = 0;
    r.ipv4_addr = addr;
    r.ipv4_mask_len = mask_len;
    return r;
}

// A well-formed IPv6 record; the tests that use it expect it to be accepted and passed over.
ip_addr_detail v6() {
    ip_addr_detail r{};
    r.ip_type = 1;
    r.ipv6_addr[0] = 0x20;
    r.ipv6_addr[15] = 1;
    r.ipv6_prefix_len = 64;
    return r;
}

// Points into the driver's live table, which is indexed by flow id and not by ONU or interface, so
// reading through it after a call shows the new state.
const switch_security_ip_entry *row(uint32_t flowid) { return g_switch_security_ip_info[flowid]; }

// Counts over the whole row and not up to the first gap, because entries fill from the top and an
// unbind can leave a hole.
int used_entries(uint32_t flowid) {
    int n = 0;
    for (uint32_t i = 0; i < SWITCH_IP_BIND_NUM; ++i)
        n += row(flowid)[i].used ? 1 : 0;
    return n;
}

// Stricter than used_entries() == 0: an address or mask left behind in an entry no longer marked
// used also fails.
bool row_is_zero(uint32_t flowid) {
    static const switch_security_ip_entry zero[SWITCH_IP_BIND_NUM] = {};
    return std::memcmp(row(flowid), zero, sizeof zero) == 0;
}

// Returns a copy of the simulated processor's side. A flow the simulator does not know also gives
// an empty list, so tests that expect emptiness first show that a binding was there.
std::vector<npd_ipv4_bind_t> npd_binds(uint32_t flowid) {
    const npd_sim::Flow *f = npd_sim::flow(flowid);
    return f ? f->ipv4_binds : std::vector<npd_ipv4_bind_t>{};
}

// Both address and mask length must match, so this also shows which mask length really reached the
// processor.
bool npd_has(uint32_t flowid, uint32_t addr, uint32_t mask_len) {
    for (const auto &b : npd_binds(flowid))
        if (b.addr == addr && b.mask_len == mask_len)
            return true;
    return false;
}

// rfind with position 0 is a prefix test. Taking the sum before and after a step shows that no
// security call was made at all, whichever function it would have been.
uint64_t security_calls() {
    uint64_t n = 0;
    for (const auto &kv : npd_sim::call_counts())
        if (kv.first.rfind("Npd_Api_Security_", 0) == 0)
            n += kv.second;
    return n;
}

// Both helpers fix the card, port and ONU, so a test varies only the records and the interface.
class IpBindTest : public CardTest {
protected:
    // The list is taken by value so that tests can pass a braced list and still give the driver a
    // non-const pointer.
    int32_t bind(std::vector<ip_addr_detail> list, uint8_t veip = kVeip) {
        return switch_vro40735_fdb_ip_addr_bind_by_veip_index(kVolt, kPon, kOnu, veip, list.data(),
                                                              static_cast<uint16_t>(list.size()));
    }
    // The record is a copy because the driver wants an address and the callers pass temporaries.
    int32_t unbind_one(ip_addr_detail rec, uint8_t veip = kVeip) {
        return switch_vro40735_fdb_single_ipaddr_unbind_by_veip_index(kVolt, kPon, kOnu, veip, &rec);
    }
};

// ------------------------------------------------------------ look-up

TEST_F(IpBindTest, InterfaceFlowIsTheFirstUsedEntryWithTheVeipIndex) {
    // Four entries compete: 1 has the right index but is not in use, 4 is in use with another
    // index, 9 and 20 both match. The lowest match in use, 9, must win.
    make_entry(kOnu, 4, 2);
    const vlan_transparent &first = make_entry(kOnu, 9, kVeip);
    make_entry(kOnu, 20, kVeip);
    vlan_transparent &unused = onu_table(kOnu).entry[1];
    unused.veip_index = kVeip; // not in use: ignored
    unused.flowid = 77;

    uint16_t flowid = 0;
    EXPECT_EQ(switch_vro40735_fdb_get_flowid_by_onu_veip_index(kVolt, kPon, kOnu, kVeip, &flowid), 0);
    EXPECT_EQ(flowid, first.flowid);
    // No match is not an error: the result is 0 and the id is 0xFFFF, so a caller has to check the
    // id as well as the return value.
    EXPECT_EQ(switch_vro40735_fdb_get_flowid_by_onu_veip_index(kVolt, kPon, kOnu, 9, &flowid), 0);
    EXPECT_EQ(flowid, 0xFFFF);
    // Another port or ONU has its own table.
    EXPECT_EQ(switch_vro40735_fdb_get_flowid_by_onu_veip_index(kVolt, kPon + 1, kOnu, kVeip, &flowid), 0);
    EXPECT_EQ(flowid, 0xFFFF);
    EXPECT_EQ(switch_vro40735_fdb_get_flowid_by_onu_veip_index(kVolt, kPon, kOnu, kVeip, nullptr), -4);
}

TEST_F(IpBindTest, OnuIdOneIsTheLastRowOfThePort) {
    const vlan_transparent &e = make_entry(1, 0, kVeip);
    // ONU ids start at 2 in row 0, so id 1 goes to the end: id 2 is row 0, id 128 is row 126 and
    // id 1 is row 127.
    ASSERT_EQ(&onu_table(1), &g_switch_onu_vlan_transparent[kPon - 1][127]);
    uint16_t flowid = 0;
    EXPECT_EQ(switch_vro40735_fdb_get_flowid_by_onu_veip_index(kVolt, kPon, 1, kVeip, &flowid), 0);
    EXPECT_EQ(flowid, e.flowid);
}

// ------------------------------------------------------------ bind

TEST_F(IpBindTest, BindsFromTheHighestFreeEntryDown) {
    const uint16_t f = make_entry(kOnu, 0, kVeip).flowid;
    // A row has eight entries, 0 to 7, and the search for a free one starts at 7, so the first
    // address lands there and the second in entry 6.
    ASSERT_EQ(bind({v4(0x0A000001, 24)}), 0);
    EXPECT_EQ(row(f)[7].used, 1);
    EXPECT_EQ(row(f)[7].ip_type, 0u);
    EXPECT_EQ(row(f)[7].ipv4_addr, 0x0A000001u);
    EXPECT_EQ(row(f)[7].mask_len, 24u);
    ASSERT_EQ(bind({v4(0x0A000002, 32)}), 0);
    EXPECT_EQ(row(f)[6].used, 1);
    EXPECT_EQ(row(f)[6].ipv4_addr, 0x0A000002u);
    EXPECT_EQ(used_entries(f), 2);
    EXPECT_TRUE(npd_has(f, 0x0A000001, 24));
    EXPECT_TRUE(npd_has(f, 0x0A000002, 32));

    // A freed entry is the next one used.
    ASSERT_EQ(unbind_one(v4(0x0A000001, 24)), 0);
    EXPECT_EQ(row(f)[7].used, 0);
    // Entry 6 is still taken and 7 is free again. The search starts from the top each time, so the
    // new address goes to 7 and not to 5.
    ASSERT_EQ(bind({v4(0x0A000003, 32)}), 0);
    EXPECT_EQ(row(f)[7].ipv4_addr, 0x0A000003u);
}

TEST_F(IpBindTest, EightAddressesFillTheRowAndANinthBindsNothing) {
    const uint16_t f = make_entry(kOnu, 0, kVeip).flowid;
    std::vector<ip_addr_detail> eight;
    for (uint32_t i = 0; i < 8; ++i)
        eight.push_back(v4(0xC0A80100 + i, 32));
    // Eight is also the longest list one call takes; nine records are refused as bad input.
    ASSERT_EQ(bind(eight), 0);
    EXPECT_EQ(used_entries(f), 8);
    EXPECT_EQ(npd_binds(f).size(), 8u);

    // Taken before the ninth address, so an unchanged count shows that the full row is noticed
    // before the processor is asked.
    const uint64_t adds = npd_sim::call_count("Npd_Api_Security_AddIPv4Bind");
    ConsoleCapture cap;
    // The outer call reports -11 for the failed step, and the inner reason, -6 for a full row, is
    // seen only on the console.
    EXPECT_EQ(bind({v4(0xC0A80200, 32)}), -11);
    EXPECT_NE(cap.text().find("Normal IP Addr Bind Veip Index Failed."), std::string::npos);
    EXPECT_NE(cap.text().find("ret = -6"), std::string::npos);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Security_AddIPv4Bind"), adds);
    EXPECT_EQ(npd_binds(f).size(), 8u);
    EXPECT_FALSE(npd_has(f, 0xC0A80200, 32));

    // The inner form gives the reason; an address already bound still passes.
    ip_addr_detail again[2] = {v4(0xC0A80103, 32), v4(0xC0A80201, 32)};
    {
        // The inner form is called with both locks already held, the VLAN lock taken before the
        // MAC lock. The braces end the guards' scope before the table is read again.
        SwitchLockGuard vlan(g_switch_vlan_op_lock);
        SwitchLockGuard mac(g_switch_mac_op_lock);
        // The count of 1 passes only the first record. That address is already bound, so it needs
        // no free entry and a full row does not matter.
        EXPECT_EQ(switch_vro40735_fdb_normal_ip_addr_bind_veip_index(kVolt, kPon, kOnu, kVeip, again, 1), 0);
        // Now the second record is looked at too. It is new and finds no free entry, which gives
        // -6.
        EXPECT_EQ(switch_vro40735_fdb_normal_ip_addr_bind_veip_index(kVolt, kPon, kOnu, kVeip, again, 2), -6);
    }
    EXPECT_EQ(used_entries(f), 8);
}

TEST_F(IpBindTest, TheSameAddressIsStoredOnceWithOneProcessorCall) {
    const uint16_t f = make_entry(kOnu, 0, kVeip).flowid;
    // The repeat inside one list is caught as well as the repeat across calls, so the first record
    // must be in the table before the second is checked.
    ASSERT_EQ(bind({v4(0x0A000001, 24), v4(0x0A000001, 24)}), 0);
    ASSERT_EQ(bind({v4(0x0A000001, 24)}), 0);
    EXPECT_EQ(used_entries(f), 1);
    // Three requests made one call, so the driver's table answers repeats without asking the
    // processor.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Security_AddIPv4Bind"), 1u);
    // Another mask length is another binding.
    ASSERT_EQ(bind({v4(0x0A000001, 16)}), 0);
    // A binding is identified by address and mask length together: the same address with 24 and
    // with 16 takes two entries.
    EXPECT_EQ(used_entries(f), 2);
}

TEST_F(IpBindTest, MaskLengthZeroIsBoundAsThirtyTwoAndFoundAsSuch) {
    const uint16_t f = make_entry(kOnu, 0, kVeip).flowid;
    ASSERT_EQ(bind({v4(0x0A000009, 0)}), 0);
    // The 0 is turned into 32 before it is stored, so the table and the processor hold the same
    // value.
    EXPECT_EQ(row(f)[7].mask_len, 32u);
    EXPECT_TRUE(npd_has(f, 0x0A000009, 32));

    // Requests giving 0 or 32 both meet the stored binding.
    ASSERT_EQ(bind({v4(0x0A000009, 0), v4(0x0A000009, 32)}), 0);
    EXPECT_EQ(used_entries(f), 1);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Security_AddIPv4Bind"), 1u);
    ip_addr_detail probe = v4(0x0A000009, 0);
    // The index is preset to 99, outside the row, so the 7 expected below can only have been
    // written by the check.
    uint32_t found = 0, index = 99;
    EXPECT_EQ(switch_vro40735_fdb_check_flow_ip_bind(f, &probe, &found, &index), 0);
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(index, 7u);

    // The unbind has to turn 0 into 32 as well, or it would not find the entry it should free.
    ASSERT_EQ(unbind_one(v4(0x0A000009, 0)), 0);
    EXPECT_EQ(used_entries(f), 0);
    EXPECT_TRUE(npd_binds(f).empty());
}

TEST_F(IpBindTest, IPv6RecordsTakeNoPlace) {
    const uint16_t f = make_entry(kOnu, 0, kVeip).flowid;
    // The IPv6 record sits between two IPv4 ones to show that skipping it leaves no gap: they take
    // entries 7 and 6.
    ASSERT_EQ(bind({v4(0x0A000001, 32), v6(), v4(0x0A000002, 32)}), 0);
    EXPECT_EQ(used_entries(f), 2);
    EXPECT_EQ(row(f)[7].ipv4_addr, 0x0A000001u);
    EXPECT_EQ(row(f)[6].ipv4_addr, 0x0A000002u);
    EXPECT_EQ(npd_binds(f).size(), 2u);

    // Nor do they need a free place: a full row still accepts them.
    std::vector<ip_addr_detail> six;
    // Two entries are in use already, so six more fill the row of eight.
    for (uint32_t i = 0; i < 6; ++i)
        six.push_back(v4(0x0B000000 + i, 32));
    ASSERT_EQ(bind(six), 0);
    ASSERT_EQ(used_entries(f), 8);
    // A new IPv4 address would fail here for want of an entry; the IPv6 record returns 0.
    EXPECT_EQ(bind({v6()}), 0);
    // Single unbind of an IPv6 record has nothing to do.
    const uint64_t calls = security_calls();
    // Success without any processor call, unlike an IPv4 address that was never bound, which gives
    // -11.
    EXPECT_EQ(unbind_one(v6()), 0);
    EXPECT_EQ(security_calls(), calls);
}

TEST_F(IpBindTest, AProcessorRefusalStopsTheListKeepingWhatWasBound) {
    const uint16_t f = make_entry(kOnu, 0, kVeip).flowid;
    // The last argument lets one call through before the refusal, so the first address is bound
    // and the second is refused.
    npd_sim::fail_call("Npd_Api_Security_AddIPv4Bind", npd_sim::kErrInjected, false, 1);
    ConsoleCapture cap;
    EXPECT_EQ(bind({v4(0x0A000001, 32), v4(0x0A000002, 32), v4(0x0A000003, 32)}), -11);
    EXPECT_NE(cap.text().find("Add IPv4 Bind Failed."), std::string::npos);
    // There is no roll-back: after -11 the addresses before the refused one stay bound in both the
    // table and the processor.
    EXPECT_EQ(used_entries(f), 1);
    EXPECT_EQ(row(f)[7].ipv4_addr, 0x0A000001u);
    EXPECT_EQ(npd_binds(f).size(), 1u);
    // One call succeeded and one was refused; the third address was not tried.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Security_AddIPv4Bind"), 2u);
}

TEST_F(IpBindTest, ReachedThroughTheExportedApi) {
    const uint16_t f = make_entry(kOnu, 0, kVeip).flowid;
    ip_addr_detail rec = v4(0x0A000001, 24);
    // The exported functions are checked by their effect on the simulated processor, which shows
    // that the arguments arrive in the right order.
    EXPECT_EQ(qmdrv_switch_fdb_ip_addr_bind_by_veip_index(kVolt, kPon, kOnu, kVeip, &rec, 1), 0);
    EXPECT_TRUE(npd_has(f, 0x0A000001, 24));
    // The last two arguments are the IP type and then the switch: 0, 1 turns IPv4 checking on.
    EXPECT_EQ(qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnu, kVeip, 0, 1), 0);
    EXPECT_TRUE(npd_sim::flow(f)->ip_bind[0]);
    EXPECT_EQ(qmdrv_switch_fdb_single_ipaddr_unbind_by_veip_index(kVolt, kPon, kOnu, kVeip, &rec), 0);
    EXPECT_TRUE(npd_binds(f).empty());
}

// ------------------------------------------------------------ unbind

TEST_F(IpBindTest, UnbindingAnAddressNeverBoundCallsNothing) {
    const uint16_t f = make_entry(kOnu, 0, kVeip).flowid;
    ASSERT_EQ(bind({v4(0x0A000001, 24)}), 0);
    const uint64_t calls = security_calls();
    // Neither another address nor another mask length matches the stored pair. The table is
    // searched first, so the processor is not asked to delete what it does not have.
    EXPECT_EQ(unbind_one(v4(0x0A000002, 24)), -11);
    EXPECT_EQ(unbind_one(v4(0x0A000001, 25)), -11);
    EXPECT_EQ(security_calls(), calls);
    EXPECT_EQ(used_entries(f), 1);
}

TEST_F(IpBindTest, AFailedDeleteKeepsTheEntry) {
    const uint16_t f = make_entry(kOnu, 0, kVeip).flowid;
    ASSERT_EQ(bind({v4(0x0A000001, 24)}), 0);
    // Given only the name, the simulator refuses one call; the repeated unbind below succeeds.
    npd_sim::fail_call("Npd_Api_Security_DelIPv4Bind");
    ConsoleCapture cap;
    EXPECT_EQ(unbind_one(v4(0x0A000001, 24)), -11);
    // The address is printed as a decimal number: 0x0A000001 is 167772161.
    EXPECT_NE(cap.text().find("Del IPv4 Bind Failed(Pon: 4 OnuID: 6 VeipIndex: 3 IP_Addr: 167772161/24)!"),
              std::string::npos);
    // The entry is freed only once the processor has agreed. Were it freed first, the retry would
    // find nothing to unbind and the processor would keep the binding.
    EXPECT_EQ(row(f)[7].used, 1);
    EXPECT_EQ(unbind_one(v4(0x0A000001, 24)), 0);
    EXPECT_EQ(row(f)[7].used, 0);
}

TEST_F(IpBindTest, UnbindOfAnInterfaceClearsItsFlowOnly) {
    const uint16_t f = make_entry(kOnu, 0, kVeip).flowid;
    // A second interface of the same ONU with its own flow, there to show that the clearing does
    // not spread.
    const uint16_t g = make_entry(kOnu, 1, kVeip + 1).flowid;
    ASSERT_EQ(bind({v4(0x0A000001, 24), v4(0x0A000002, 24)}), 0);
    ASSERT_EQ(bind({v4(0x0A000003, 24)}, kVeip + 1), 0);

    // The refused clear must leave the row as it was. Outside it is -11, with the inner -7 on the
    // console.
    npd_sim::fail_call("Npd_Api_Security_ClearIPBind");
    {
        ConsoleCapture cap;
        EXPECT_EQ(switch_vro40735_fdb_ipaddr_unbind_by_veip_index(kVolt, kPon, kOnu, kVeip), -11);
        EXPECT_NE(cap.text().find("Unbind IP Addr by Veip Index Failed."), std::string::npos);
        EXPECT_NE(cap.text().find("ret = -7"), std::string::npos);
    }
    EXPECT_EQ(used_entries(f), 2);

    EXPECT_EQ(switch_vro40735_fdb_ipaddr_unbind_by_veip_index(kVolt, kPon, kOnu, kVeip), 0);
    // The whole row is wiped, not just marked unused, which a count of used entries would not
    // show.
    EXPECT_TRUE(row_is_zero(f));
    EXPECT_TRUE(npd_binds(f).empty());
    EXPECT_EQ(used_entries(g), 1);
    EXPECT_EQ(npd_binds(g).size(), 1u);
}

// With two entries of one interface, the unbind of the interface clears the
// bindings where the bind made them: on the first entry's flow.
TEST_F(IpBindTest, UnbindOfAnInterfaceClearsTheFlowItsBindingsAreOn) {
    const uint16_t first = make_entry(kOnu, 0, kVeip).flowid;
    // Same interface, later entry. Bind and unbind must both settle on the first entry's flow;
    // clearing this one instead would leave the binding in force.
    const uint16_t second = make_entry(kOnu, 5, kVeip).flowid;
    ASSERT_EQ(bind({v4(0x0A000001, 24)}), 0);
    // Without this, the empty list expected after the unbind would prove nothing.
    ASSERT_EQ(npd_binds(first).size(), 1u);
    EXPECT_EQ(switch_vro40735_fdb_ipaddr_unbind_by_veip_index(kVolt, kPon, kOnu, kVeip), 0);
    EXPECT_TRUE(row_is_zero(first));
    EXPECT_TRUE(npd_binds(first).empty());
    EXPECT_TRUE(row_is_zero(second));
}

TEST_F(IpBindTest, UnbindByOnuClearsEveryServiceFlowAndGoesOnPastAFailure) {
    const uint16_t a = make_entry(kOnu, 0, kVeip).flowid;
    const uint16_t b = make_entry(kOnu, 1, kVeip + 1).flowid;
    const uint16_t c = make_entry(kOnu, 2, kVeip + 2).flowid;
    // The neighbouring ONU uses the same interface index, so only the ONU id keeps its binding
    // from being cleared.
    const uint16_t other = make_entry(kOnu + 1, 0, kVeip).flowid; // another ONU
    ASSERT_EQ(bind({v4(0x0A000001, 24)}), 0);
    ASSERT_EQ(bind({v4(0x0A000002, 24)}, kVeip + 1), 0);
    ASSERT_EQ(bind({v4(0x0A000003, 24)}, kVeip + 2), 0);
    ip_addr_detail rec = v4(0x0A000004, 24);
    ASSERT_EQ(switch_vro40735_fdb_ip_addr_bind_by_veip_index(kVolt, kPon, kOnu + 1, kVeip, &rec, 1), 0);

    // One call passes before the refusal. Flows are visited in entry order 0, 1, 2, so the refused
    // one is b.
    npd_sim::fail_call("Npd_Api_Security_ClearIPBind", npd_sim::kErrInjected, false, 1); // the second flow
    ConsoleCapture cap;
    // Every flow is cleared; the refused one is reported (-11) and keeps its bindings.
    EXPECT_EQ(switch_vro40735_fdb_ipaddr_unbind_veip_index_by_onu(kVolt, kPon, kOnu), SWITCH_E_NPD_STEP);
    EXPECT_NE(cap.text().find("Unbind IP Addr Failed. FlowID(" + std::to_string(b) + ")"), std::string::npos);
    EXPECT_TRUE(row_is_zero(a));
    EXPECT_TRUE(npd_binds(a).empty());
    EXPECT_EQ(used_entries(b), 1);
    EXPECT_EQ(npd_binds(b).size(), 1u);
    EXPECT_TRUE(row_is_zero(c));
    EXPECT_EQ(used_entries(other), 1);
    // Three calls, one for each flow of this ONU: the refusal did not end the loop, and the other
    // ONU's flow was not touched.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Security_ClearIPBind"), 3u);
}

TEST_F(IpBindTest, UnbindByOnuUnderTheCallersProvisioningLock) {
    const uint16_t a = make_entry(kOnu, 0, kVeip).flowid;
    ASSERT_EQ(bind({v4(0x0A000001, 24)}), 0);
    // The test task already holds this lock, so the unbind must work when called from inside a
    // provisioning step without blocking on its own caller.
    ASSERT_EQ(bep_semTakeEx(g_switch_vlan_op_lock, BEP_WAIT_FOREVER, __FILE__, __LINE__), 0);
    EXPECT_EQ(switch_vro40735_fdb_ipaddr_unbind_veip_index_by_onu(kVolt, kPon, kOnu), 0);
    bep_sim::LockState st;
    ASSERT_TRUE(bep_sim::lock_state(g_switch_vlan_op_lock, &st));
    // A depth of 1 is the test's own take, so any nested take inside the call was matched by a
    // give.
    EXPECT_EQ(st.depth, 1u);
    // No second lock was left behind either.
    EXPECT_EQ(bep_sim::locks_held_by_caller(), 1u);
    ASSERT_EQ(bep_semGiveEx(g_switch_vlan_op_lock, __FILE__, __LINE__), 0);
    EXPECT_TRUE(row_is_zero(a));
}

// ------------------------------------------------------------ anti-spoofing

TEST_F(IpBindTest, SpoofingSwitchPerIpType) {
    const uint16_t f = make_entry(kOnu, 0, kVeip).flowid;
    // The preset 9 is neither 0 nor 1, so the reads below must really write their answer.
    uint8_t en = 9;
    EXPECT_EQ(switch_vro40735_fdb_set_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnu, kVeip, 1, 1), 0);
    EXPECT_TRUE(npd_sim::flow(f)->ip_bind[1]);
    // Type 1 is IPv6 and type 0 is IPv4; each flow has a separate switch for each, and setting one
    // leaves the other alone.
    EXPECT_FALSE(npd_sim::flow(f)->ip_bind[0]);
    EXPECT_EQ(switch_vro40735_fdb_get_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnu, kVeip, 1, &en), 0);
    EXPECT_EQ(en, 1);
    EXPECT_EQ(switch_vro40735_fdb_get_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnu, kVeip, 0, &en), 0);
    EXPECT_EQ(en, 0);
    EXPECT_EQ(switch_vro40735_fdb_set_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnu, kVeip, 1, 0), 0);
    EXPECT_FALSE(npd_sim::flow(f)->ip_bind[1]);
}

TEST_F(IpBindTest, SpoofingFlagOtherThanOneReadsAsOff) {
    make_entry(kOnu, 0, kVeip);
    // In null mode the processor answers 0 without writing the flag, which
    // keeps its preset value 2.
    npd_sim::set_null_mode(true);
    // Preset to 7 so that the 0 expected at the end is known to have been written and not just
    // left over.
    uint8_t en = 7;
    EXPECT_EQ(switch_vro40735_fdb_get_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnu, kVeip, 0, &en), 0);
    npd_sim::set_null_mode(false);
    // Only 1 counts as on. The processor's flag stays at 2 here, and 2 is reported as off.
    EXPECT_EQ(en, 0);
}

TEST_F(IpBindTest, SpoofingProcessorFailures) {
    make_entry(kOnu, 0, kVeip);
    // Every pairing of IP type and switch value has its own console message, so a swapped type or
    // value would be caught by the text.
    struct Case {
        uint32_t ip_type;
        uint8_t enable;
        const char *text;
    } cases[] = {{0, 1, "Set IPv4 Spoofing Enable Failed."},
                 {1, 1, "Set IPv6 Spoofing Enable Failed."},
                 {0, 0, "Set IPv4 Spoofing Disable Failed."},
                 {1, 0, "Set IPv6 Spoofing Disable Failed."}};
    for (const Case &c : cases) {
        // Armed again in each round, since an injected refusal is used up by one call.
        npd_sim::fail_call("Npd_Api_Security_SetIPBindSwitch");
        ConsoleCapture cap;
        EXPECT_EQ(switch_vro40735_fdb_set_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnu, kVeip, c.ip_type, c.enable),
                  -11);
        EXPECT_NE(cap.text().find(c.text), std::string::npos) << c.text;
    }
    npd_sim::fail_call("Npd_Api_Security_GetIPBindSwitch");
    uint8_t en = 7;
    EXPECT_EQ(switch_vro40735_fdb_get_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnu, kVeip, 0, &en), -11);
    // On a failed read the caller's variable keeps its old value, so it must not be used unless
    // the call returned 0.
    EXPECT_EQ(en, 7);
}

// ------------------------------------------------------------ refusals

TEST_F(IpBindTest, OnuWithoutAServiceOnTheInterface) {
    // One real binding on another interface serves as the control: none of the calls below may
    // disturb it.
    const uint16_t f = make_entry(kOnu, 0, kVeip).flowid;
    ASSERT_EQ(bind({v4(0x0A000001, 24)}), 0);
    const uint64_t calls = security_calls();
    // 9 is an acceptable interface index (0 and 17 are refused as input), so these calls get as
    // far as the look-up and fail there.
    constexpr uint8_t kNoVeip = 9;
    uint8_t en = 5;
    {
        ConsoleCapture cap;
        // The code for a missing service differs by function: the bind and the interface unbind
        // give -11 with -7 on the console, while the single unbind and the spoofing calls give -4.
        EXPECT_EQ(bind({v4(0x0A000002, 24)}, kNoVeip), -11);
        EXPECT_NE(cap.text().find("ret = -7"), std::string::npos);
    }
    EXPECT_EQ(unbind_one(v4(0x0A000001, 24), kNoVeip), -4);
    EXPECT_EQ(switch_vro40735_fdb_set_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnu, kNoVeip, 0, 1), -4);
    EXPECT_EQ(switch_vro40735_fdb_get_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnu, kNoVeip, 0, &en), -4);
    // The failed read has not written the flag.
    EXPECT_EQ(en, 5);
    {
        ConsoleCapture cap;
        EXPECT_EQ(switch_vro40735_fdb_ipaddr_unbind_by_veip_index(kVolt, kPon, kOnu, kNoVeip), -11);
        EXPECT_NE(cap.text().find("Normal IP Addr Unbind by Veip Index failed."), std::string::npos);
        EXPECT_NE(cap.text().find("ret = -7"), std::string::npos);
    }
    {
        SwitchLockGuard vlan(g_switch_vlan_op_lock);
        SwitchLockGuard mac(g_switch_mac_op_lock);
        // Called directly with the locks held, the inner form returns the -7 that the outer one
        // turns into -11.
        EXPECT_EQ(switch_vro40735_fdb_normal_ipaddr_unbind_by_veip_index(kVolt, kPon, kOnu, kNoVeip), -7);
    }
    // The count was taken before the first refused call, so this one check covers all of them.
    EXPECT_EQ(security_calls(), calls);
    EXPECT_EQ(used_entries(f), 1);
    EXPECT_TRUE(npd_has(f, 0x0A000001, 24));
}

TEST_F(IpBindTest, AFailedPortConversionFailsTheLookUp) {
    const uint16_t f = make_entry(kOnu, 0, kVeip).flowid;
    // Bound while the port conversion still works, because the bind needs it too.
    ASSERT_EQ(bind({v4(0x0A000001, 24)}), 0);
    g_func_logicport_to_physicalport = nullptr; // no conversion registered
    const uint64_t calls = security_calls();
    uint16_t flowid = 0;
    uint8_t en = 5;
    {
        ConsoleCapture cap;
        // The conversion's own result, -4, is only printed; the look-up returns -1. That differs
        // from an interface without a service, where the look-up returns 0, although the id is
        // 0xFFFF in both cases.
        EXPECT_EQ(switch_vro40735_fdb_get_flowid_by_onu_veip_index(kVolt, kPon, kOnu, kVeip, &flowid), -1);
        EXPECT_EQ(flowid, 0xFFFF);
        EXPECT_NE(cap.text().find("LogicPort to Physical Port failed. Log Port = 4 ret = -4"), std::string::npos);
    }
    EXPECT_EQ(bind({v4(0x0A000002, 24)}), -11);
    {
        ConsoleCapture cap;
        EXPECT_EQ(unbind_one(v4(0x0A000001, 24)), -11);
        EXPECT_NE(cap.text().find("FlowID cannot Find (Pon: 4 OnuID: 6 VeipIndex: 3)! Ret = -1"), std::string::npos);
    }
    // -11 here against -4 for an interface without a service, so callers can tell a failed look-up
    // from one that found nothing.
    EXPECT_EQ(switch_vro40735_fdb_set_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnu, kVeip, 0, 1), -11);
    EXPECT_EQ(switch_vro40735_fdb_get_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnu, kVeip, 0, &en), -11);
    EXPECT_EQ(en, 5);
    EXPECT_EQ(security_calls(), calls);
    EXPECT_EQ(used_entries(f), 1);
}

TEST_F(IpBindTest, BadInputIsRefusedBeforeAnything) {
    const uint16_t f = make_entry(kOnu, 0, kVeip).flowid;
    ASSERT_EQ(bind({v4(0x0A000001, 24)}), 0);
    ip_addr_detail ok = v4(0x0A000001, 24);
    ip_addr_detail bad_type = ok;
    // A copy of a valid record with only the type changed, so the type must be the reason for the
    // refusal.
    bad_type.ip_type = 2;
    ip_addr_detail list9[9];
    // All nine records are valid in themselves; only their number is too high.
    for (uint32_t i = 0; i < 9; ++i)
        list9[i] = v4(0x0C000000 + i, 32);
    // The bad mask comes second on purpose. The whole list has to be checked before anything is
    // bound, or the first address would already be in the row when 33 is found.
    ip_addr_detail bad_mask[2] = {v4(0x0C000001, 32), v4(0x0C000002, 33)};
    uint8_t en = 0;
    uint16_t flowid = 0;
    uint32_t found = 0, index = 0;

    // Each case breaks one argument, most of them just past a limit, such as ports 0 and 17 or
    // ONUs 0 and 129. All return -4, so the console text is what shows that the intended check
    // refused the call. The lambdas capture by reference, so the locals above must live until the
    // loop is done.
    struct Case {
        const char *what;
        std::function<int32_t()> call;
        const char *text;
    } cases[] = {
        {"bind null list",
         [&] { return switch_vro40735_fdb_ip_addr_bind_by_veip_index(kVolt, kPon, kOnu, kVeip, nullptr, 1); },
         "Num = 1 or IP_List_Addr is Null.!"},
        {"bind num 0",
         [&] { return switch_vro40735_fdb_ip_addr_bind_by_veip_index(kVolt, kPon, kOnu, kVeip, list9, 0); }, "Num = 0"},
        {"bind num 9",
         [&] { return switch_vro40735_fdb_ip_addr_bind_by_veip_index(kVolt, kPon, kOnu, kVeip, list9, 9); }, "Num = 9"},
        {"bind mask 33",
         [&] { return switch_vro40735_fdb_ip_addr_bind_by_veip_index(kVolt, kPon, kOnu, kVeip, bad_mask, 2); },
         "Input Error."},
        {"bind volt 8", [&] { return switch_vro40735_fdb_ip_addr_bind_by_veip_index(8, kPon, kOnu, kVeip, &ok, 1); },
         "Volt_ID = 8"},
        {"bind port 0", [&] { return switch_vro40735_fdb_ip_addr_bind_by_veip_index(kVolt, 0, kOnu, kVeip, &ok, 1); },
         "Log_Port = 0"},
        {"bind port 17", [&] { return switch_vro40735_fdb_ip_addr_bind_by_veip_index(kVolt, 17, kOnu, kVeip, &ok, 1); },
         "Log_Port = 17"},
        {"bind onu 0", [&] { return switch_vro40735_fdb_ip_addr_bind_by_veip_index(kVolt, kPon, 0, kVeip, &ok, 1); },
         "OnuID = 0"},
        {"bind onu 129",
         [&] { return switch_vro40735_fdb_ip_addr_bind_by_veip_index(kVolt, kPon, 129, kVeip, &ok, 1); },
         "OnuID = 129"},
        {"bind veip 0", [&] { return switch_vro40735_fdb_ip_addr_bind_by_veip_index(kVolt, kPon, kOnu, 0, &ok, 1); },
         "Veip_Index = 0"},
        {"bind veip 17", [&] { return switch_vro40735_fdb_ip_addr_bind_by_veip_index(kVolt, kPon, kOnu, 17, &ok, 1); },
         "Veip_Index = 17"},
        {"unbind null",
         [&] { return switch_vro40735_fdb_single_ipaddr_unbind_by_veip_index(kVolt, kPon, kOnu, kVeip, nullptr); },
         "or IP Addr is NULL"},
        {"unbind type 2",
         [&] { return switch_vro40735_fdb_single_ipaddr_unbind_by_veip_index(kVolt, kPon, kOnu, kVeip, &bad_type); },
         "Input Error. IP Type = 2"},
        {"unbind veip 17",
         [&] { return switch_vro40735_fdb_single_ipaddr_unbind_by_veip_index(kVolt, kPon, kOnu, 17, &ok); },
         "Veip_Index = 17"},
        {"unbind interface port 17",
         [&] { return switch_vro40735_fdb_ipaddr_unbind_by_veip_index(kVolt, 17, kOnu, kVeip); }, "Log_Port = 17"},
        {"unbind interface veip 0",
         [&] { return switch_vro40735_fdb_ipaddr_unbind_by_veip_index(kVolt, kPon, kOnu, 0); }, "Veip_Index = 0"},
        {"unbind onu volt 8", [&] { return switch_vro40735_fdb_ipaddr_unbind_veip_index_by_onu(8, kPon, kOnu); },
         "Volt_ID = 8"},
        {"unbind onu onu 0", [&] { return switch_vro40735_fdb_ipaddr_unbind_veip_index_by_onu(kVolt, kPon, 0); },
         "OnuID = 0"},
        {"spoof type 2",
         [&] { return switch_vro40735_fdb_set_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnu, kVeip, 2, 1); },
         "IP_Type = 2 Enable Flag = 1"},
        {"spoof enable 2",
         [&] { return switch_vro40735_fdb_set_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnu, kVeip, 0, 2); },
         "IP_Type = 0 Enable Flag = 2"},
        {"spoof onu 129",
         [&] { return switch_vro40735_fdb_set_ip_spoof_enable_by_veip_index(kVolt, kPon, 129, kVeip, 0, 1); },
         "OnuID = 129"},
        {"get null",
         [&] { return switch_vro40735_fdb_get_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnu, kVeip, 0, nullptr); },
         "Or p_Enable is Null"},
        {"get type 2",
         [&] { return switch_vro40735_fdb_get_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnu, kVeip, 2, &en); },
         "IP_Type = 2 Or p_Enable is Null"},
        {"lookup veip 17",
         [&] { return switch_vro40735_fdb_get_flowid_by_onu_veip_index(kVolt, kPon, kOnu, 17, &flowid); },
         "or p_Flow_Id is Null!"},
        {"check flow 16384", [&] { return switch_vro40735_fdb_check_flow_ip_bind(16384, &ok, &found, &index); },
         "Input Error. FlowID = 16384"},
        {"check null found", [&] { return switch_vro40735_fdb_check_flow_ip_bind(f, &ok, nullptr, &index); },
         "p_Index is Null!"},
    };
    // Counts every processor call and not just the security ones, and is taken after the binding
    // above so that only the refused calls can change it.
    const uint64_t calls = npd_sim::total_calls();
    for (const Case &c : cases) {
        // A new capture for each case, so a text printed by an earlier one cannot satisfy this
        // one.
        ConsoleCapture cap;
        EXPECT_EQ(c.call(), -4) << c.what;
        EXPECT_NE(cap.text().find(c.text), std::string::npos) << c.what << ": " << cap.text();
        // Each refusal must leave no lock held, whether it comes before or after the locks are
        // taken.
        EXPECT_EQ(bep_sim::locks_held(), 0u) << c.what;
    }
    EXPECT_EQ(npd_sim::total_calls(), calls);
    // The one binding made at the start is still there and still in entry 7, so no refused bind or
    // unbind changed the row.
    EXPECT_EQ(used_entries(f), 1);
    EXPECT_EQ(row(f)[7].ipv4_addr, 0x0A000001u);
    // The refused spoofing calls named this same interface, and its IPv4 switch is still off.
    EXPECT_FALSE(npd_sim::flow(f)->ip_bind[0]);
}

} // namespace
