// Trap rules (internal VLANs, control protocols, ADP, EOC) and user ACLs:
// what each installs in the simulated processor, and the refusals.
#include <thread>
#include <vector>

#include "card_sim.h"

#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "test_acl_fixture.h"

namespace {

using acl_test::AclTest;
// Adds nothing to AclTest. The derived name only groups these tests into a suite of their own.
class AclTrapTest : public AclTest {};

// Rule of the installed list at position i (list order).
const switch_fp_rule *installed(uint32_t i) {
    // The list pointer can still be null, which counts as an empty list: the caller gets nullptr
    // for any position.
    if (g_switch_vro_fp_rule_list == nullptr)
        return nullptr;
    bep_sll_node_t *n = bep_sllGetFirst(g_switch_vro_fp_rule_list);
    // The post-decrement makes exactly i steps: with i = 2 the pointer moves from the first node
    // to the second and third, then 0 > 0 ends the loop. A list that is too short ends it through
    // n == nullptr instead.
    while (n != nullptr && i-- > 0)
        n = bep_sllGetNext(g_switch_vro_fp_rule_list, n, 0);
    // The cast needs the list link to sit at the start of switch_fp_rule_node. The result points
    // into the live list, so it must not be used after that rule is deleted.
    return n == nullptr ? nullptr : &reinterpret_cast<switch_fp_rule_node *>(n)->rule;
}

// One internal VLAN and the function that installs its rules when the second argument is 1 and
// removes them when it is 0. A null banner means the install must print nothing at all.
struct Group {
    uint32_t vlan;
    int32_t (*fn)(uint32_t, uint32_t);
    const char *banner; // printed whatever the debug flags
};

const Group kGroups[] = {
    {4087, switch_vro_set_acl_for_4087, nullptr},
    {4089, switch_vro_set_acl_for_4089, "switch_vro_set_acl_for_4089:"},
    {4091, switch_vro_set_acl_for_4091, "switch_vro_set_acl_for_4091:"},
};

// In cap() the second argument is the direction, 0 upstream and 1 downstream. The trailing 1 and
// index look the capture up in one VS VLAN instead of globally. Type 29 is the card MAC, type 56
// is ARP.
TEST_F(AclTrapTest, InternalVlanGroupsTrapCardMacAndArpPerVsVlan) {
    for (const auto &g : kGroups) {
        SCOPED_TRACE(g.vlan);
        // This clears the simulated processor but not the driver's rule list. The count of 4 below
        // holds for each group only because the previous turn removed its own rules.
        npd_sim::reset();
        ASSERT_EQ(switch_vro_add_vsvlan(0, g.vlan), 0);
        const uint16_t idx = vs(g.vlan);
        ConsoleCapture console;
        ASSERT_EQ(g.fn(0, 1), 0);
        if (g.banner != nullptr)
            EXPECT_NE(console.text().find(g.banner), std::string::npos) << console.text();
        else
            EXPECT_EQ(console.text(), "");
        for (uint32_t dir : {0u, 1u}) {
            EXPECT_EQ(cap(29, dir, 1, idx), 3) << dir;
            EXPECT_EQ(cap(56, dir, 1, idx), 3) << dir;
        }
        EXPECT_EQ(g_acl_vs_vlan_action_flag[idx].arp_up, 3);
        EXPECT_EQ(g_acl_vs_vlan_action_flag[idx].arp_dn, 3);
        EXPECT_EQ(rate(29), 1024);
        EXPECT_EQ(rate(56), 1024);
        // Downstream rates are kept under the packet type plus 512, so 568 is ARP (56) downstream.
        // The same offset gives 521 for type 9 and 545 for type 33 in later tests.
        EXPECT_EQ(rate(568), 1024);
        // Two patterns, ARP and card MAC, times two directions.
        EXPECT_EQ(switch_vro_fp_rule_count(), 4u);

        // ARP rules first, then the card-MAC rules; up before down.
        const switch_fp_rule *first = installed(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->qualify, SWITCH_FP_Q_OUTER_VLAN | SWITCH_FP_Q_ETH_TYPE);
        EXPECT_EQ(first->port_type, 3u);
        // Position 3 is the card-MAC down rule, the last of the four. Being downstream, it is tied
        // to the uplink, port 52.
        const switch_fp_rule *last = installed(3);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->qualify, SWITCH_FP_Q_OUTER_VLAN | SWITCH_FP_Q_DST_MAC);
        EXPECT_EQ(last->port_type, 4u);
        EXPECT_EQ(last->in_port, 52u);
        EXPECT_EQ(last->car_rate2, 1024u);

        // Installing must be repeatable: an equal rule already in the list is found and not added
        // a second time.
        ASSERT_EQ(g.fn(0, 1), 0); // again: nothing new
        EXPECT_EQ(switch_vro_fp_rule_count(), 4u);

        ASSERT_EQ(g.fn(0, 0), 0);
        EXPECT_EQ(switch_vro_fp_rule_count(), 0u);
        // After the removal the capture entries read 0, the action left behind by a delete.
        for (uint32_t dir : {0u, 1u}) {
            EXPECT_EQ(cap(29, dir, 1, idx), 0);
            EXPECT_EQ(cap(56, dir, 1, idx), 0);
        }
        EXPECT_EQ(switch_vro_del_vsvlan(0, g.vlan), 0);
    }
}

// A group runs its ARP step and then its MAC step, and gives up at the first error. Rules listed
// before the error stay in the list, so a retry continues from them and a later delete can find
// them.
TEST_F(AclTrapTest, GroupStopsAtTheFirstFailure) {
    // Level 2 lets the "failed with rv" lines through. The last part of this test sets level 0 and
    // expects the same failure to return -1 without them.
    g_acl_severity_lvl = 2;
    ASSERT_EQ(switch_vro_add_vsvlan(0, 4089), 0);
    ConsoleCapture console;
    npd_sim::fail_call("Npd_Api_Pa_SetCapture");
    EXPECT_EQ(switch_vro_set_acl_for_4089(0, 1), -1);
    EXPECT_NE(console.text().find("call vro_set_acl_for_4089_arp failed with rv:-1.\n"), std::string::npos)
        << console.text();
    // The failed ARP up rule is kept for its delete; the MAC rules were not tried.
    EXPECT_EQ(switch_vro_fp_rule_count(), 1u);
    // The MAC step would print its own name, so the missing text shows that it was never entered.
    EXPECT_EQ(console.text().find("vro_set_acl_for_4089_mac:"), std::string::npos);

    console.clear();
    // ARP up programmed again, ARP down, then the MAC up rule fails.
    npd_sim::fail_call("Npd_Api_Pa_SetCapture", npd_sim::kErrInjected, false, 2);
    // The final 2 given to fail_call lets two capture calls pass, so the third one fails. Those
    // two are ARP up and ARP down.
    EXPECT_EQ(switch_vro_set_acl_for_4089(0, 1), -1);
    EXPECT_NE(console.text().find("call vro_set_acl_for_4089_mac failed with rv:-1.\n"), std::string::npos)
        << console.text();
    // ARP up was already listed by the first attempt; this one adds ARP down and the MAC up rule
    // that failed. MAC down was not reached, otherwise the count would be 4.
    EXPECT_EQ(switch_vro_fp_rule_count(), 3u);
    EXPECT_EQ(npd_sim::capture_action(56, 0, 1, 4089), 3);
    EXPECT_EQ(npd_sim::capture_action(56, 1, 1, 4089), 3);

    g_acl_severity_lvl = 0;
    console.clear();
    npd_sim::fail_call("Npd_Api_Pa_SetCapture");
    EXPECT_EQ(switch_vro_set_acl_for_4091(0, 1), -1);
    // With severity 0 only the message disappears; the error still reaches the caller as the -1
    // checked above.
    EXPECT_EQ(console.text().find("failed with rv"), std::string::npos);
}

TEST_F(AclTrapTest, SpecialPacketStartUpSet) {
    ASSERT_EQ(switch_vro_set_acl_for_special_packet(), 0);
    EXPECT_EQ(npd_sim::state().ring_check_type, 0x8004u);
    EXPECT_EQ(switch_vro_fp_rule_count(), 12u); // six pairs

    // Protocols with a pattern: captured globally in both directions with
    // action 0; special type 1 and ICMPv6 fit no pattern.
    for (uint32_t ptype : {3u, 13u, 9u, 12u}) {
        EXPECT_EQ(cap(ptype, 0), 0) << ptype;
        EXPECT_EQ(cap(ptype, 1), 0) << ptype;
    }
    // Four matched types times two directions. The other two pairs are in the rule list but have
    // no capture entry, which is why 12 rules give only 8 captures.
    EXPECT_EQ(capture_count(), 8u);
    EXPECT_EQ(rate(20), -2);  // RIP rate on type 20, switched off
    EXPECT_EQ(rate(521), -2); // IEEE downstream
    // IEEE traffic also keeps its global action per direction in g_acl_action_mode, and that has
    // to agree with the action 0 programmed above.
    EXPECT_EQ(g_acl_action_mode[SWITCH_ACL_MODE_IEEE_UP], 0);
    EXPECT_EQ(g_acl_action_mode[SWITCH_ACL_MODE_IEEE_DN], 0);

    // Priorities in start-up order; up rules towards the uplink.
    const uint32_t prios[] = {0, 0, 1, 3, 4, 6};
    // Each protocol adds its up rule and then its down rule, so protocol i sits at 2i and 2i + 1.
    // The priorities 2 and 5 missing from the table turn up on user ACLs and on ADP in other
    // tests.
    for (uint32_t i = 0; i < 6; ++i) {
        const switch_fp_rule *up = installed(2 * i);
        const switch_fp_rule *down = installed(2 * i + 1);
        ASSERT_NE(up, nullptr);
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(up->prio, prios[i]) << i;
        EXPECT_EQ(up->action, SWITCH_FP_A_REDIRECT);
        EXPECT_EQ(up->redirect_port, 52u);
        EXPECT_EQ(down->action, SWITCH_FP_A_BIT14);
        EXPECT_EQ(down->in_port, 52u);
    }
    // Position 7 is 2 * 3 + 1, the down rule of the pair with priority 3. Reading it without a
    // null check is fine here because the loop has already asserted that position.
    EXPECT_EQ(installed(7)->redirect_port, 52u); // the IEEE down rule too

    // Calling it again installs nothing new.
    ASSERT_EQ(switch_vro_set_acl_for_special_packet(), 0);
    EXPECT_EQ(switch_vro_fp_rule_count(), 12u);
}

// A failed ring check makes the whole call return -1 but does not stop the rules: all 12 are still
// installed. The injected 0x703 is printed in decimal, 7 * 256 + 3 = 1795.
TEST_F(AclTrapTest, SpecialPacketRingCheckFailureIsReported) {
    ConsoleCapture console;
    npd_sim::fail_call("Npd_Api_Pa_SetRingCheckType", 0x703);
    EXPECT_EQ(switch_vro_set_acl_for_special_packet(), -1);
    EXPECT_NE(console.text().find("switch_vro_set_acl_for_special_packet:"), std::string::npos);
    EXPECT_NE(console.text().find(", ret = 1795\r\n"), std::string::npos);
    EXPECT_EQ(switch_vro_fp_rule_count(), 12u);
}

TEST_F(AclTrapTest, AdpRulesTrapInVlan4089WithSeparateDownstreamRate) {
    ASSERT_EQ(switch_vro_add_vsvlan(0, 4089), 0);
    ASSERT_EQ(switch_vro_set_acl_for_adp(0, 1), 0);
    EXPECT_EQ(cap(33, 0, 1, vs(4089)), 3);
    EXPECT_EQ(cap(33, 1, 1, vs(4089)), 3);
    EXPECT_EQ(rate(33), 1024);
    // 545 is 33 + 512, the downstream side of ADP. It is programmed as 0, unlike the 1024
    // upstream.
    EXPECT_EQ(rate(545), 0);
    EXPECT_EQ(switch_vro_fp_rule_count(), 2u);
    EXPECT_EQ(installed(0)->prio, 5u);

    ASSERT_EQ(switch_vro_set_acl_for_adp(0, 0), 0);
    EXPECT_EQ(switch_vro_fp_rule_count(), 0u);
    EXPECT_EQ(cap(33, 0, 1, vs(4089)), 0);
}

TEST_F(AclTrapTest, EocDisableLeavesAdpInstalled) {
    ASSERT_EQ(switch_vro_set_acl_for_adp(0, 1), 0);
    // The enable flag comes first in this function, whereas switch_vro_set_acl_for_adp takes it
    // second. Swapping the arguments here would turn an enable into a disable.
    ASSERT_EQ(switch_vro40735_set_acl_eoc_enable(1, 0), 0);
    // Two ADP rules plus a single EOC rule; EOC is not installed as an up and down pair.
    EXPECT_EQ(switch_vro_fp_rule_count(), 3u);
    const switch_fp_rule *eoc = installed(2);
    ASSERT_NE(eoc, nullptr);
    EXPECT_EQ(eoc->port_type, 5u);
    EXPECT_EQ(eoc->value.f.eth_type, 0x88B7);

    // Wiping the processor while the rule list survives means that any ADP capture seen below was
    // programmed by the calls after this line, not left over from the first install.
    npd_sim::reset();
    ASSERT_EQ(switch_vro40735_set_acl_eoc_enable(0, 0), 0);
    EXPECT_EQ(switch_vro_fp_rule_count(), 2u);
    // The disable has already put the ADP pair back, so this install finds both rules and the
    // count stays at 2.
    EXPECT_EQ(switch_vro_set_acl_for_adp(0, 1), 0);
    EXPECT_EQ(switch_vro_fp_rule_count(), 2u);
    // ADP removed and installed again: its captures are programmed.
    EXPECT_EQ(cap(33, 0, 1, vs(4089)), 3);
    EXPECT_EQ(cap(33, 1, 1, vs(4089)), 3);
    EXPECT_EQ(rate(33), 1024);

    // Only 0 and 1 are valid enable values. The refusal leaves the list alone, so the enable
    // through the API brings it from 2 to 3.
    EXPECT_EQ(switch_vro40735_set_acl_eoc_enable(2, 0), -1);
    EXPECT_EQ(qmdrv_switch_set_acl_eoc_enable(1, 0), 0);
    EXPECT_EQ(switch_vro_fp_rule_count(), 3u);
}

// The first argument installs or removes, the second becomes the rule's priority. Passing 7 and 8
// lets the loop check 7 + i against the list order.
TEST_F(AclTrapTest, BroadcastRulesTakeTheDefaultPatchRates) {
    ASSERT_EQ(vro_set_acl_for_broadcast_arp(1, 7), 0);
    ASSERT_EQ(vro_set_acl_for_broadcast_dhcp(1, 8), 0);
    ASSERT_EQ(switch_vro_fp_rule_count(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const switch_fp_rule *r = installed(i);
        EXPECT_EQ(r->car_rate, 256u);
        EXPECT_EQ(r->car_rate2, 1000u);
        EXPECT_EQ(r->prio, 7u + i);
        EXPECT_EQ(r->port_type, 4u);
        EXPECT_EQ(r->action, SWITCH_FP_A_BIT2);
    }
    // ARP: global capture downstream, rate limit off; DHCP fits no pattern.
    EXPECT_EQ(cap(56, 1), 1);
    EXPECT_EQ(capture_count(), 1u);
    EXPECT_EQ(rate(568), -2);

    ASSERT_EQ(vro_set_acl_for_broadcast_arp(0, 7), 0);
    ASSERT_EQ(vro_set_acl_for_broadcast_dhcp(0, 8), 0);
    EXPECT_EQ(switch_vro_fp_rule_count(), 0u);
}

// ------------------------------------------------------------ user ACLs

acl_rule make_acl(std::initializer_list<switch_acl_action> actions) {
    // Value-initialised so that counts start at 0 and unused entries stay zero. The list given
    // must fit acl.actions, as its length is not checked here.
    acl_rule acl{};
    for (const auto &a : actions)
        acl.actions[acl.action_num++] = a;
    return acl;
}

// Type 0 is a meter whose p0 is the CIR; type 1 is a forwarding action whose p0 is the mode. Bit 0
// of flags marks the action as enabled.
switch_acl_action action(uint32_t type, uint32_t p0, bool enabled = true) {
    switch_acl_action a{};
    a.type = type;
    a.flags = enabled ? 1 : 0;
    a.param[0] = p0;
    return a;
}

// Appends a clause with a zero value and an all-ones mask, an exact match. The caller then fills
// in the value, and the mask where only some bits should count, through the clause's index.
void add_clause(acl_rule &acl, uint32_t field_type, uint32_t op = SWITCH_OP_EQUAL) {
    switch_profile_t &c = acl.clauses[acl.clause_num++];
    c.field_type = field_type;
    c.field_op = op;
    memset(&c.field_mask, 0xFF, sizeof(c.field_mask));
}

// IP protocol 89 is OSPF, which the processor captures as packet type 13. A single exact protocol
// clause is enough to fit that pattern, so most user ACL tests start from this one.
acl_rule ospf_acl(uint32_t mode) {
    acl_rule acl = make_acl({action(1, mode)});
    add_clause(acl, SWITCH_FIELD_PROTOCOL_TYPE);
    acl.clauses[0].field_value.protocol_type = 89;
    return acl;
}

TEST_F(AclTrapTest, UserAclModeAndPortTypeGiveCaptureAndDirection) {
    struct Case {
        uint32_t port_type, mode, dir;
        int capture;
    } cases[] = {
        {2, 0, 0, 2}, {2, 1, 0, 0}, {2, 2, 0, 3}, {2, 3, 0, 3}, {2, 4, 0, 3},
        {2, 5, 0, 2}, {0, 5, 2, 2}, {3, 5, 1, 2}, {4, 5, 2, 2}, {6, 5, 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "port type " << c.port_type << " mode " << c.mode);
        npd_sim::reset();
        in_port_info port{c.port_type, 0};
        acl_rule acl = ospf_acl(c.mode);
        ASSERT_EQ(switch_vro40735_set_acl(0, &port, &acl), 0);
        EXPECT_EQ(cap(13, c.dir), c.capture);
        EXPECT_EQ(capture_count(), 1u);
        ASSERT_EQ(switch_vro40735_delete_acl(0, &port, &acl), 0);
        EXPECT_EQ(cap(13, c.dir), 0);
    }
    EXPECT_EQ(switch_vro_fp_rule_count(), 0u);
}

// What the library adds to an ACL that only names a protocol: priority 2, stage 0 and, upstream, a
// redirect to the uplink. ACL port types and rule port types are numbered differently, so ACL type
// 2 becomes rule type 3.
TEST_F(AclTrapTest, UserAclRuleCompletion) {
    in_port_info port{2, 0};
    acl_rule acl = ospf_acl(1);
    ASSERT_EQ(switch_vro40735_set_acl(0, &port, &acl), 0);
    const switch_fp_rule *r = installed(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->prio, 2u);
    EXPECT_EQ(r->port_type, 3u);
    EXPECT_EQ(r->stage, 0u);
    EXPECT_EQ(r->action, SWITCH_FP_A_REDIRECT);
    EXPECT_EQ(r->redirect_port, 52u);
    EXPECT_EQ(r->qualify, SWITCH_FP_Q_PROTOCOL);
    EXPECT_EQ(r->mask.protocol, 0xFF);

    // Same clauses on the downstream side. The port is part of what makes a rule distinct, so this
    // becomes a second rule, matched on the uplink as its source and without a redirect target.
    in_port_info down{3, 0};
    ASSERT_EQ(switch_vro40735_set_acl(0, &down, &acl), 0);
    EXPECT_EQ(installed(1)->in_port, 52u);
    EXPECT_EQ(installed(1)->redirect_port, 0u);
}

// The largest 23-bit value is 0x7FFFFF. Twice 0x3FFFFF is 0x7FFFFE and still fits; twice 0x400000
// is 0x800000, one too many, so it is held at the maximum.
TEST_F(AclTrapTest, UserAclMeterSetsTwiceTheCirHeldTo23Bits) {
    struct Case {
        uint32_t cir;
        int64_t rate;
    } cases[] = {{500, 1000}, {0x3FFFFF, 0x7FFFFE}, {0x400000, 0x7FFFFF}, {0xFFFFFFFFu, 0x7FFFFF}};
    uint32_t port_no = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cir);
        npd_sim::reset();
        in_port_info port{2, port_no++};
        acl_rule acl = make_acl({action(0, c.cir), action(1, 3)});
        add_clause(acl, SWITCH_FIELD_PROTOCOL_TYPE);
        acl.clauses[0].field_value.protocol_type = 89;
        // port_no was already incremented above, so the masks run from 0xF1 to 0xF4. Earlier rules
        // stay in the list across the reset, and an equal rule would be shared instead of
        // programmed with the new rate.
        acl.clauses[0].field_mask.protocol_type = static_cast<uint8_t>(0xF0 + port_no); // a new rule each time
        ASSERT_EQ(switch_vro40735_set_acl(0, &port, &acl), 0);
        EXPECT_EQ(rate(13), c.rate);
    }
}

// The codes separate the causes: -4 for null pointers, bad counts, port types and fields, -12 for
// an ACL without an enabled forwarding action, -1 for a port that cannot be converted.
TEST_F(AclTrapTest, UserAclRefusals) {
    // The null pointer messages compared below are printed only while the error debug flag is on.
    switch_debug_control(SWITCH_DEBUG_ERROR, 1);
    in_port_info port{2, 0};
    acl_rule acl = ospf_acl(3);
    {
        ConsoleCapture console;
        EXPECT_EQ(switch_vro40735_set_acl(0, nullptr, &acl), -4);
        EXPECT_EQ(switch_vro40735_delete_acl(0, &port, nullptr), -4);
        EXPECT_EQ(console.text(), "in_port_info(0)==NULL(0)\r\nacl_rule(0)==NULL(0)\r\n");
    }
    // No enabled forwarding action.
    acl_rule meter_only = make_acl({action(0, 100)});
    EXPECT_EQ(switch_vro40735_set_acl(0, &port, &meter_only), -12);
    acl_rule disabled = make_acl({action(1, 3, false), action(0, 100)});
    EXPECT_EQ(switch_vro40735_set_acl(0, &port, &disabled), -12);
    acl_rule none = ospf_acl(3);
    // The forwarding action is still in the array, but the count governs what is read, so the ACL
    // is treated as having none. Delete applies the same check as set.
    none.action_num = 0;
    EXPECT_EQ(switch_vro40735_delete_acl(0, &port, &none), -12);
    // A count beyond its array is refused, not cut to the array.
    acl_rule many = make_acl({action(0, 1)});
    many.action_num = 200;
    EXPECT_EQ(switch_vro40735_set_acl(0, &port, &many), -4);
    acl_rule clauses = ospf_acl(3);
    clauses.clause_num = 9;
    EXPECT_EQ(switch_vro40735_set_acl(0, &port, &clauses), -4);
    // A port type without a port side.
    in_port_info bad_port{5, 0};
    EXPECT_EQ(switch_vro40735_set_acl(0, &bad_port, &acl), -4);
    // A field type the library does not know.
    acl_rule unknown = ospf_acl(3);
    add_clause(unknown, 24);
    {
        ConsoleCapture console;
        EXPECT_EQ(switch_vro40735_set_acl(0, &port, &unknown), -4);
        EXPECT_NE(console.text().find("not support! error rule_field:24\n"), std::string::npos);
    }
    // A logical port that does not convert.
    in_port_info phy_port{1, 1};
    EXPECT_EQ(switch_vro40735_set_acl(0, &phy_port, &acl), -1);

    // Every refusal above has to come before any side effect: no rule in the list and no call to
    // the processor.
    EXPECT_EQ(switch_vro_fp_rule_count(), 0u);
    EXPECT_EQ(npd_sim::total_calls(), 0u);

    // Through the API every refusal is -1.
    EXPECT_EQ(qmdrv_switch_set_acl(0, nullptr, &acl), -1);
    EXPECT_EQ(qmdrv_switch_set_acl(0, &port, &meter_only), -1);
}

TEST_F(AclTrapTest, UserAclUnsupportedModeInstallsNothing) {
    switch_debug_control(SWITCH_DEBUG_ACL, 1);
    in_port_info port{2, 0};
    acl_rule acl = ospf_acl(7);
    ConsoleCapture console;
    // An unknown forwarding mode is not an error to the caller. The ACL is skipped with 0, and
    // only the debug text tells it apart from a successful install.
    EXPECT_EQ(switch_vro40735_set_acl(0, &port, &acl), 0);
    EXPECT_NE(console.text().find("acl is not supported!\r\n"), std::string::npos);
    EXPECT_EQ(switch_vro_fp_rule_count(), 0u);
    EXPECT_EQ(npd_sim::total_calls(), 0u);
}

TEST_F(AclTrapTest, SameUserAclTwiceIsInstalledOnce) {
    in_port_info port{0, 0};
    acl_rule acl = ospf_acl(3);
    EXPECT_EQ(qmdrv_switch_set_acl(0, &port, &acl), 0);
    // Comparing the number of capture calls, not just the rule count, shows that the second
    // install did not even reprogram the processor.
    const uint64_t programmed = captures_called();
    EXPECT_EQ(qmdrv_switch_set_acl(0, &port, &acl), 0);
    EXPECT_EQ(captures_called(), programmed);
    EXPECT_EQ(switch_vro_fp_rule_count(), 1u);
    EXPECT_EQ(qmdrv_switch_delete_acl(0, &port, &acl), 0);
    EXPECT_EQ(switch_vro_fp_rule_count(), 0u);
    EXPECT_EQ(qmdrv_switch_delete_acl(0, &port, &acl), 0); // nothing left: still 0
}

TEST_F(AclTrapTest, UserAclClausesBecomeQualifiers) {
    ASSERT_EQ(qmdrv_switch_services_init(), 0);
    in_port_info port{1, 33}; // the uplink, by its logical port
    acl_rule acl = make_acl({action(1, 3)});
    add_clause(acl, SWITCH_FIELD_DST_MAC);
    const uint8_t mac[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x03};
    memcpy(acl.clauses[0].field_value.dst_mac, mac, 6);
    acl.clauses[0].field_mask.dst_mac[5] = 0xF0;
    add_clause(acl, SWITCH_FIELD_SVLAN);
    acl.clauses[1].field_value.svlan = 400;
    acl.clauses[1].field_mask.svlan = 0x0FFF;
    add_clause(acl, SWITCH_FIELD_DSCP);   // accepted, not matched
    add_clause(acl, SWITCH_FIELD_TTL, 2); // operator other than equal: ignored
    add_clause(acl, SWITCH_FIELD_IPV6_NEXTHEADER);
    acl.clauses[4].field_value.ipv6_nextheader = 6;
    add_clause(acl, SWITCH_FIELD_IPV6_SRC);
    acl.clauses[5].field_value.ipv6_src[15] = 1;
    add_clause(acl, SWITCH_FIELD_L4_SRCPORT);
    acl.clauses[6].field_value.l4_srcport = 1000;
    ASSERT_EQ(switch_vro_add_vsvlan(0, 400), 0);
    ASSERT_EQ(switch_vro40735_set_acl(0, &port, &acl), 0);

    const switch_fp_rule *r = installed(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->qualify, SWITCH_FP_Q_DST_MAC | SWITCH_FP_Q_OUTER_VLAN | SWITCH_FP_Q_PROTOCOL | SWITCH_FP_Q_IPV6_SRC |
                              SWITCH_FP_Q_L4_SRC);
    EXPECT_EQ(memcmp(r->value.f.dst_mac, mac, 6), 0);
    EXPECT_EQ(r->mask.dst_mac[5], 0xF0);
    EXPECT_EQ(r->value.f.outer_vlan, 400);
    EXPECT_EQ(r->mask.outer_vlan, 0x0FFF);
    EXPECT_EQ(r->value.f.protocol, 6);
    EXPECT_EQ(r->value.f.ipv6_src[15], 1);
    EXPECT_EQ(r->value.f.l4_src, 1000);
    EXPECT_EQ(r->port_type, 2u);
    EXPECT_EQ(r->in_port, 52u);

    // The IEEE reserved pattern in VS VLAN 400, upstream.
    EXPECT_EQ(cap(9, 0, 1, vs(400)), 3);
    EXPECT_EQ(g_acl_vs_vlan_action_flag[vs(400)].ieee_up, 3);
}

// The rule is recorded and the call returns 0 although nothing reaches the processor. The list
// count is therefore no proof that a capture was programmed.
TEST_F(AclTrapTest, UserAclOnInnerVlanOnlyProgramsNothing) {
    in_port_info port{0, 0};
    acl_rule acl = make_acl({action(1, 3)});
    add_clause(acl, SWITCH_FIELD_CVLAN);
    acl.clauses[0].field_value.cvlan = 55;
    ConsoleCapture console;
    EXPECT_EQ(switch_vro40735_set_acl(0, &port, &acl), 0);
    EXPECT_EQ(console.text(), "vro40735 not support match inner vlan!");
    EXPECT_EQ(npd_sim::total_calls(), 0u);
    EXPECT_EQ(switch_vro_fp_rule_count(), 1u);
}

// ------------------------------------------------------------ start-up

TEST_F(AclTrapTest, CardStartUpInstallsTheTrapRules) {
    card_sim_reset();
    ConsoleCapture console;
    ASSERT_EQ(qmdrv_switch_init(0, 1), 0);
    // Ends the capture before the checks, so that what they print is not swallowed by it.
    console.restore();
    ASSERT_NE(g_switch_acl_lock, nullptr);

    // Internal VLANs: card MAC and ARP trapped in their VS VLANs.
    for (uint32_t vlan : {4087u, 4089u, 4091u}) {
        for (uint32_t dir : {0u, 1u}) {
            EXPECT_EQ(cap(29, dir, 1, vs(vlan)), 3) << vlan << " " << dir;
            EXPECT_EQ(cap(56, dir, 1, vs(vlan)), 3) << vlan << " " << dir;
        }
    }
    // ADP in VLAN 4089, the control protocols, the ring check and the card MAC.
    EXPECT_EQ(cap(33, 0, 1, vs(4089)), 3);
    EXPECT_EQ(cap(33, 1, 1, vs(4089)), 3);
    EXPECT_EQ(cap(3, 0), 0);
    EXPECT_EQ(cap(13, 1), 0);
    EXPECT_EQ(npd_sim::state().ring_check_type, 0x8004u);
    EXPECT_TRUE(npd_sim::state().local_mac_set);
    EXPECT_EQ(memcmp(npd_sim::state().local_mac, g_cpu_addr, 6), 0);
    // Three internal VLANs with four rules each, two ADP rules and twelve for the control
    // protocols: 18 in total. A new start-up rule has to be added to this sum.
    EXPECT_EQ(switch_vro_fp_rule_count(), 3u * 4u + 2u + 12u);
    EXPECT_EQ(rate(33), 1024);
    EXPECT_EQ(rate(568), 1024);
}

// A user ACL equal to one of the card's trap rules (equality leaves the
// priority and the capture action aside) shares it: deleting the ACL leaves
// the card's rule installed and programmed, and the card's own delete
// still removes it.
TEST_F(AclTrapTest, UserAclEqualToATrapRuleDoesNotTakeItDown) {
    ASSERT_EQ(vro_set_acl_for_ieee_reserved(1, 3), 0);
    const uint32_t rules = switch_vro_fp_rule_count();
    const int down = cap(9, 1);
    // An entry must exist here, or the comparison after the delete would hold without proving
    // anything.
    ASSERT_NE(down, -1);
    // The down rule: uplink side, destination MAC 01:80:C2 under FF:FF:FF.
    acl_rule acl = make_acl({action(1, 2)});
    add_clause(acl, SWITCH_FIELD_DST_MAC);
    memcpy(acl.clauses[0].field_value.dst_mac, g_ieee_mac, 6);
    memcpy(acl.clauses[0].field_mask.dst_mac, g_ieee_mac_mask, 6);
    in_port_info port{3, 0};
    // Mode 2 would program action 3 for a rule of its own. Since an equal rule exists, the count
    // stays the same and the ACL only becomes another user of it.
    ASSERT_EQ(switch_vro40735_set_acl(0, &port, &acl), 0);
    EXPECT_EQ(switch_vro_fp_rule_count(), rules);
    ASSERT_EQ(switch_vro40735_delete_acl(0, &port, &acl), 0);
    EXPECT_EQ(switch_vro_fp_rule_count(), rules);
    EXPECT_EQ(cap(9, 1), down);
    ASSERT_EQ(vro_set_acl_for_ieee_reserved(0, 3), 0);
    // The card's delete removes its up and down rules, both of them, so the ACL's earlier delete
    // left no stale claim on the shared one.
    EXPECT_EQ(switch_vro_fp_rule_count(), rules - 2);
}

// ------------------------------------------------------------ concurrency

TEST_F(AclTrapTest, ConcurrentInstallsKeepTheListWhole) {
    // Must stay even: each worker deletes its even rounds and keeps the odd ones, which the
    // expected total counts as exactly half.
    constexpr int kRounds = 200;
    // Each worker uses its own protocol number and each round its own port, so no two rules are
    // equal and none is shared between threads. That makes the final count exact however the
    // threads interleave.
    auto worker = [](uint8_t proto) {
        in_port_info port{2, 0};
        for (int i = 0; i < kRounds; ++i) {
            acl_rule acl = make_acl({action(1, 3)});
            add_clause(acl, SWITCH_FIELD_PROTOCOL_TYPE);
            acl.clauses[0].field_value.protocol_type = proto;
            add_clause(acl, SWITCH_FIELD_L4_DSTPORT);
            acl.clauses[1].field_value.l4_dstport = static_cast<uint16_t>(i);
            EXPECT_EQ(switch_vro40735_set_acl(0, &port, &acl), 0);
            if (i % 2 == 0) {
                EXPECT_EQ(switch_vro40735_delete_acl(0, &port, &acl), 0);
            }
        }
    };
    std::thread a(worker, 6), b(worker, 17), c(worker, 132);
    a.join();
    b.join();
    c.join();
    // 100 rules left by each of three workers, 300 in all. A lost or doubled list update would
    // change the total.
    EXPECT_EQ(switch_vro_fp_rule_count(), 3u * kRounds / 2);
    // Each path through install and delete must have released the lock it took.
    EXPECT_EQ(bep_sim::locks_held(), 0u);
}

} // namespace
