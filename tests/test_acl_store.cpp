// Field-processor rule store: the packet patterns and what each programs,
// to-CPU rates, equality of rules, create/delete, the IEEE reserved and ARP
// per-VS-VLAN handling and the module start-up.
#include <vector>

#include "test_acl_fixture.h"

namespace {

using acl_test::AclTest;
// Adds nothing to the shared fixture but a suite name of its own. The tests read the simulated
// processor back through cap for a capture action and rate for a to-CPU rate.
class AclStoreTest : public AclTest {};
using acl_test::kCardMac;

// The two bits add up to the capture action: bit 0 alone gives 2, bit 2 alone gives 1, and both
// give 3.
constexpr uint32_t kCap3 = SWITCH_FP_A_BIT0 | SWITCH_FP_A_BIT2; // capture action 3

// Starts from the initialised rule and sets no qualifier, so the rule names no packet field yet.
// The set_ helpers each add their own qualifier bit with |=, so they can be combined in any order.
switch_fp_rule make_rule(uint32_t port_type, uint32_t action = kCap3) {
    switch_fp_rule r;
    switch_vro_init_fp_rule(&r);
    r.port_type = port_type;
    r.action = action;
    return r;
}

// The value and its qualifier bit are set together because a value that is not qualified is
// ignored when rules are compared.
void set_eth(switch_fp_rule &r, uint16_t type) {
    r.qualify |= SWITCH_FP_Q_ETH_TYPE;
    r.value.f.eth_type = type;
}
void set_proto(switch_fp_rule &r, uint8_t proto) {
    r.qualify |= SWITCH_FP_Q_PROTOCOL;
    r.value.f.protocol = proto;
}
// Copies the bytes in order from the first one on. The list must not be longer than the address
// field; the callers here pass six bytes.
void set_dmac(switch_fp_rule &r, std::initializer_list<uint8_t> mac) {
    r.qualify |= SWITCH_FP_Q_DST_MAC;
    size_t i = 0;
    for (uint8_t b : mac)
        r.value.f.dst_mac[i++] = b;
}
// For most patterns this moves the capture from global scope to the VS VLAN of that number.
void set_vlan(switch_fp_rule &r, uint16_t vlan) {
    r.qualify |= SWITCH_FP_Q_OUTER_VLAN;
    r.value.f.outer_vlan = vlan;
}
// A negative number leaves that port out of the rule, which is why the parameters are int: 0 to
// 65535 are all possible ports. set_l4(x, -1, 520) qualifies the destination port only.
void set_l4(switch_fp_rule &r, int src, int dst) {
    if (src >= 0) {
        r.qualify |= SWITCH_FP_Q_L4_SRC;
        r.value.f.l4_src = static_cast<uint16_t>(src);
    }
    if (dst >= 0) {
        r.qualify |= SWITCH_FP_Q_L4_DST;
        r.value.f.l4_dst = static_cast<uint16_t>(dst);
    }
}

// The four arguments of cap in their order. Scope 0 with vs 0 is a global capture, scope 1 belongs
// to one VS VLAN. The cases run on volt 0 and write the VLAN number directly as the VS VLAN index.
struct Capture {
    uint32_t ptype, dir, scope, vs;
};

// A rule with everything it must program. An empty list means that nothing of that kind may be
// programmed, because the test compares the counts as well.
struct PatternCase {
    const char *name;
    switch_fp_rule rule;
    std::vector<Capture> captures;    // each programmed with action 3
    std::vector<uint32_t> rate_types; // each with rate 700
};

// Each case installs one rule and then checks the captures and rates the processor holds. In the
// expected rates, a type that depends on the direction appears with 512 added for downstream, so
// ARP's 56 becomes 568.
TEST_F(AclStoreTest, EachPatternProgramsItsPacketTypes) {
    // Adds the rate-limit action to the usual capture action, so every case that matches a pattern
    // must show both a capture and a rate.
    auto r = [](uint32_t port_type) {
        switch_fp_rule x = make_rule(port_type, kCap3 | SWITCH_FP_A_CAR);
        x.car_rate = 700;
        x.car_rate2 = 700;
        return x;
    };
    std::vector<PatternCase> cases;
    {
        // Protocol 58 is ICMPv6, and 33:33 begins an IPv6 multicast MAC address. This one rule
        // programs two packet types, and each of them gets the capture and the rate.
        auto x = r(3);
        set_proto(x, 58);
        set_dmac(x, {0x33, 0x33, 0, 0, 0, 1});
        set_eth(x, 0x86DD);
        cases.push_back({"mld", x, {{58, 0, 0, 0}, {18, 0, 0, 0}}, {58, 18}});
    }
    {
        // Port type 4 gives direction 1, and the rate goes to type 33 + 512 = 545 while the
        // capture keeps type 33.
        auto x = r(4);
        set_eth(x, 0x7800);
        cases.push_back({"adp downstream", x, {{33, 1, 0, 0}}, {545}});
    }
    {
        // UDP (protocol 17) to port 520. The capture and the rate use different types here, 12 and
        // 20.
        auto x = r(1);
        set_proto(x, 17);
        set_l4(x, -1, 520);
        cases.push_back({"rip", x, {{12, 2, 0, 0}}, {20}});
    }
    {
        auto x = r(3);
        set_eth(x, 0x888E);
        set_vlan(x, 100); // EAPOL is always global
        cases.push_back({"eapol", x, {{3, 0, 0, 0}}, {3}});
    }
    {
        auto x = r(2);
        set_eth(x, 0x8004);
        cases.push_back({"ring", x, {{2, 0, 0, 0}}, {2}});
    }
    {
        // The rate type is again shifted for direction 1: 9 + 512 = 521.
        auto x = r(4);
        set_dmac(x, {0x01, 0x80, 0xC2, 0, 0, 0x0E});
        cases.push_back({"ieee reserved", x, {{9, 1, 0, 0}}, {521}});
    }
    {
        auto x = r(3);
        set_proto(x, 2);
        set_dmac(x, {0x01, 0x00, 0x5E, 0, 0, 0x16});
        cases.push_back({"igmp", x, {{57, 0, 0, 0}}, {57}});
    }
    {
        // Two patterns match at once, protocol 2 and the PPPoE session Ethernet type. Matching one
        // must not stop the other, so types 11 and 25 both appear.
        auto x = r(3);
        set_proto(x, 2);
        set_eth(x, 0x8864); // also the PPPoE pattern
        cases.push_back({"igmp over pppoe", x, {{11, 0, 0, 0}, {25, 0, 0, 0}}, {11, 25}});
    }
    {
        // No protocol is qualified: the port pair from client 68 to server 67 is enough, and it
        // programs two types.
        auto x = r(6);
        set_l4(x, 68, 67);
        cases.push_back({"dhcp", x, {{15, 2, 0, 0}, {16, 2, 0, 0}}, {15, 16}});
    }
    {
        auto x = r(3);
        set_eth(x, 0x86DD);
        set_l4(x, -1, 547);
        cases.push_back({"dhcpv6", x, {{19, 0, 0, 0}}, {19}});
    }
    {
        // The same type 25 as for Ethernet type 0x8864. Direction 2 adds no second rate type here,
        // unlike for ARP and type 33.
        auto x = r(5);
        set_eth(x, 0x8863);
        cases.push_back({"pppoe discovery", x, {{25, 2, 0, 0}}, {25}});
    }
    {
        // The VLAN moves the capture to scope 1, but the rate stays with packet type 13 alone.
        auto x = r(3);
        set_proto(x, 89);
        set_vlan(x, 300);
        cases.push_back({"ospf in a vs vlan", x, {{13, 0, 1, 300}}, {13}});
    }
    {
        auto x = r(4);
        set_eth(x, 0x0806);
        cases.push_back({"arp global", x, {{56, 1, 0, 0}}, {568}});
    }
    {
        // The destination is the card's own address, so the rule is recognised by its MAC value
        // alone, with no Ethernet type or protocol.
        auto x = r(3);
        set_dmac(x, {kCardMac[0], kCardMac[1], kCardMac[2], kCardMac[3], kCardMac[4], kCardMac[5]});
        set_vlan(x, 200);
        cases.push_back({"card mac", x, {{29, 0, 1, 200}}, {29}});
    }
    {
        // A rule that matches no pattern is still accepted: the create must answer 0 and leave the
        // processor without captures and rates.
        auto x = r(5);
        set_eth(x, 0x88B7);
        cases.push_back({"no pattern", x, {}, {}});
    }
    {
        auto x = r(3);
        set_l4(x, 67, 68); // the reverse of the DHCP pattern
        cases.push_back({"dhcp ports reversed", x, {}, {}});
    }

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the simulated processor so that the counts below belong to this case alone.
        npd_sim::reset();
        ASSERT_EQ(switch_vro_create_fp_rule(0, &c.rule), 0);
        // The count comes with the single checks because those look only at the expected captures
        // and would miss an extra one.
        EXPECT_EQ(capture_count(), c.captures.size());
        for (const auto &k : c.captures)
            EXPECT_EQ(cap(k.ptype, k.dir, k.scope, k.vs), 3) << k.ptype;
        EXPECT_EQ(npd_sim::car().to_cpu_enable.size(), c.rate_types.size());
        for (uint32_t t : c.rate_types)
            EXPECT_EQ(rate(t), 700) << t;
    }
}

// The port side chooses the direction: 2 and 3 give 0, 4 gives 1, while 1, 5 and 6 give 2, and
// none gives 3. The forced action captures with 3 whatever other bits are set, and a redirect
// alone captures with 0.
TEST_F(AclStoreTest, PortSideAndActionBitsGiveDirectionAndCaptureAction) {
    struct Case {
        uint32_t port_type, action, dir, capture;
    } cases[] = {
        {1, kCap3, 2, 3},
        {2, kCap3, 0, 3},
        {3, SWITCH_FP_A_BIT0, 0, 2},
        {4, SWITCH_FP_A_BIT2, 1, 1},
        {5, SWITCH_FP_A_FORCE, 2, 3},
        {6, SWITCH_FP_A_FORCE | SWITCH_FP_A_BIT2, 2, 3},
        {3, SWITCH_FP_A_REDIRECT, 0, 0},
        {0, SWITCH_FP_A_BIT0, 3, 2}, // no port side
    };
    // The VLAN counts up from 10 to 17 over the eight cases. Each case then has its own capture
    // slot as well, so no reset is needed between them.
    uint16_t vlan = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "port_type " << c.port_type << " action " << c.action);
        switch_fp_rule x = make_rule(c.port_type, c.action);
        set_proto(x, 89);
        set_vlan(x, vlan); // a different rule each time
        ASSERT_EQ(switch_vro_create_fp_rule(0, &x), 0);
        EXPECT_EQ(cap(13, c.dir, 1, vlan), static_cast<int>(c.capture));
        ++vlan;
    }
}

// Upstream rules set the plain type, downstream rules the type plus 512 (56 + 512 = 568, 33 + 512
// = 545), and rules for both directions set the two of them.
TEST_F(AclStoreTest, DirectionDependentRatesUseThePlus512Type) {
    struct Case {
        uint32_t port_type;
        uint16_t eth;
        std::vector<uint32_t> set;
    } cases[] = {
        {3, 0x0806, {56}}, {4, 0x0806, {568}}, {1, 0x0806, {56, 568}},
        {2, 0x7800, {33}}, {4, 0x7800, {545}}, {5, 0x7800, {33, 545}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.port_type << " 0x" << std::hex << c.eth);
        npd_sim::reset();
        switch_fp_rule x = make_rule(c.port_type, kCap3 | SWITCH_FP_A_CAR);
        // The rate follows the port type, for example 304 for port type 4, so the value read back
        // can be tied to the rule that was installed.
        x.car_rate = 300 + c.port_type;
        set_eth(x, c.eth);
        ASSERT_EQ(switch_vro_create_fp_rule(0, &x), 0);
        EXPECT_EQ(npd_sim::car().to_cpu_enable.size(), c.set.size());
        for (uint32_t t : c.set)
            EXPECT_EQ(rate(t), 300 + c.port_type) << t;
    }

    // Without action bit 3 the rate limit of the type is switched off.
    npd_sim::reset();
    // This rule lacks the rate-limit action, and rate answers -2 for a type whose limit has been
    // switched off.
    switch_fp_rule x = make_rule(3, kCap3);
    set_proto(x, 89);
    ASSERT_EQ(switch_vro_create_fp_rule(0, &x), 0);
    EXPECT_EQ(rate(13), -2);
}

TEST_F(AclStoreTest, SameRuleTwiceIsProgrammedOnce) {
    switch_debug_control(SWITCH_DEBUG_ACL, 1);
    switch_fp_rule x = make_rule(3);
    set_eth(x, 0x888E);
    // The entry number only marks the rule, so that the console message and the stored rule can be
    // recognised below.
    x.entry = 17;
    ASSERT_EQ(switch_vro_create_fp_rule(0, &x), 0);
    const uint64_t programmed = captures_called();
    EXPECT_EQ(programmed, 1u);
    // Capturing starts after the first create, so the message checked can only come from the
    // second one.
    ConsoleCapture console;
    EXPECT_EQ(switch_vro_create_fp_rule(0, &x), 0);
    EXPECT_NE(console.text().find("fp rule exists, entry=17\r\n"), std::string::npos) << console.text();
    // The second create answers 0 like the first, so the unchanged call count is what shows that
    // nothing was programmed again.
    EXPECT_EQ(captures_called(), programmed);
    EXPECT_EQ(switch_vro_fp_rule_count(), 1u);

    switch_fp_rule *found = nullptr;
    // The answer is 2 for an equal rule and 0 for none, and the pointer is set to the stored rule.
    EXPECT_EQ(switch_find_fp_rule(&x, &found), 2);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->entry, 17u);
}

TEST_F(AclStoreTest, RulesDifferingOnlyInAMaskOrPortAreBothInstalled) {
    switch_fp_rule a = make_rule(3);
    set_eth(a, 0x0806);
    switch_fp_rule b = a;
    b.mask.eth_type = 0xFFF0;
    // With 1 as the last argument only the values are compared, so the differing mask does not
    // matter. With 0 the masks count too, and creating a rule uses that stricter equality.
    EXPECT_EQ(switch_compare_fp_rule(&a, &b, 1), 2); // same values
    EXPECT_EQ(switch_compare_fp_rule(&a, &b, 0), 0);
    switch_fp_rule c = a;
    c.port_type = 4;
    ASSERT_EQ(switch_vro_create_fp_rule(0, &a), 0);
    ASSERT_EQ(switch_vro_create_fp_rule(0, &b), 0);
    ASSERT_EQ(switch_vro_create_fp_rule(0, &c), 0);
    // All three are stored: a and b differ in one mask, a and c in the port type.
    EXPECT_EQ(switch_vro_fp_rule_count(), 3u);

    // Deleting one leaves the others.
    EXPECT_EQ(switch_vro_delete_fp_rule(0, &b), 0);
    EXPECT_EQ(switch_vro_fp_rule_count(), 2u);
    // The second argument may be null when only the answer is wanted.
    EXPECT_EQ(switch_find_fp_rule(&a, nullptr), 2);
    EXPECT_EQ(switch_find_fp_rule(&b, nullptr), 0);
}

TEST_F(AclStoreTest, ComparisonFollowsQualifiersActionWordsAndStage) {
    switch_fp_rule a = make_rule(3, kCap3 | SWITCH_FP_A_CAR);
    set_proto(a, 89);
    a.car_rate = 100;
    // The pattern of this test: b is copied from a, one thing is changed and the two are compared,
    // so each answer can be put down to that one change.
    switch_fp_rule b = a;
    EXPECT_EQ(switch_compare_fp_rule(&a, &b, 0), 2);

    b.car_rate = 200; // compared under action bit 3
    EXPECT_EQ(switch_compare_fp_rule(&a, &b, 0), 0);
    EXPECT_EQ(switch_compare_fp_rule(&a, &b, 1), 2);
    b = a;
    b.value.f.protocol = 17;
    EXPECT_EQ(switch_compare_fp_rule(&a, &b, 1), 0);
    b = a;
    b.qualify = SWITCH_FP_Q_ETH_TYPE; // nothing in common
    EXPECT_EQ(switch_compare_fp_rule(&a, &b, 1), 0);
    b = a;
    b.value.f.eth_type = 0x1234; // not qualified: not compared
    EXPECT_EQ(switch_compare_fp_rule(&a, &b, 0), 2);

    a.action |= SWITCH_FP_A_REDIRECT;
    b = a;
    // The redirect port counts because both rules carry the redirect action.
    b.redirect_port = 52;
    EXPECT_EQ(switch_compare_fp_rule(&a, &b, 0), 0);

    a = make_rule(3);
    a.qualify = SWITCH_FP_Q_PATTERN;
    a.value.f.pattern_len = 3;
    memcpy(a.value.f.pattern, "abc", 3);
    b = a;
    // The last byte within the length of 3 differs, so the rules are unequal. The change at index
    // 5 further down lies past the length and must not count.
    b.value.f.pattern[2] = 'x';
    EXPECT_EQ(switch_compare_fp_rule(&a, &b, 1), 0);
    b = a;
    b.value.f.pattern[5] = 'x'; // beyond the length
    EXPECT_EQ(switch_compare_fp_rule(&a, &b, 1), 2);
    a.value.f.pattern_len = 0xFFFFFFFFu; // held to the pattern area
    b = a;
    EXPECT_EQ(switch_compare_fp_rule(&a, &b, 1), 2);

    a = make_rule(3);
    set_proto(a, 89);
    // At stage 2 the in-port value takes part in the comparison although no qualifier bit names
    // it.
    a.stage = 2;
    b = a;
    b.value.in_port = 7;
    EXPECT_EQ(switch_compare_fp_rule(&a, &b, 0), 0);
}

// Each action word is compared under its own action bit: rules that differ
// in it are two rules, rules that agree are one (and an installed rule with
// the bit is found and deleted again).  Stage-1 rules are also told apart
// by the second in-port word.
TEST_F(AclStoreTest, ActionWordsAndTheSecondInPortTellRulesApart) {
    // Pairs an action bit with the member it governs. The member pointer lets one loop body serve
    // all the words.
    struct Word {
        uint32_t bit;
        uint32_t switch_fp_rule::*word;
    };
    const Word words[] = {
        {SWITCH_FP_A_BIT4, &switch_fp_rule::act_word4},   {SWITCH_FP_A_BIT5, &switch_fp_rule::act_word5},
        {SWITCH_FP_A_BIT7, &switch_fp_rule::act_word7},   {SWITCH_FP_A_BIT9, &switch_fp_rule::act_word9},
        {SWITCH_FP_A_BIT13, &switch_fp_rule::act_word13}, {SWITCH_FP_A_BIT14, &switch_fp_rule::act_word14}};
    for (const Word &w : words) {
        SCOPED_TRACE(w.bit);
        // The bit is set on both rules, since b is copied from a. Only the word's value, 11
        // against 12, can then make them differ.
        switch_fp_rule a = make_rule(3, kCap3 | w.bit);
        set_proto(a, 89);
        a.*w.word = 11;
        switch_fp_rule b = a;
        EXPECT_EQ(switch_compare_fp_rule(&a, &b, 0), 2);
        b.*w.word = 12;
        EXPECT_EQ(switch_compare_fp_rule(&a, &b, 0), 0);
        EXPECT_EQ(switch_compare_fp_rule(&a, &b, 1), 2); // values only: the action is not compared
        // Without the bit the word is not compared.
        a.action &= ~w.bit;
        // The action is copied over so that the two rules still agree in everything but the word,
        // which without its bit no longer matters.
        b.action = a.action;
        EXPECT_EQ(switch_compare_fp_rule(&a, &b, 0), 2);
        // Installed with the bit: found, and withdrawn by its delete (a rule
        // with another word is not that rule).
        a.action |= w.bit;
        b.action = a.action;
        ASSERT_EQ(switch_vro_create_fp_rule(0, &a), 0);
        switch_fp_rule *found = nullptr;
        EXPECT_EQ(switch_find_fp_rule(&a, &found), 2);
        // While a is installed with word 11, looking for b with word 12 must find nothing, or a
        // delete of b could withdraw a.
        EXPECT_EQ(switch_find_fp_rule(&b, &found), 0);
        // Also leaves the store without this rule before the next word is tried.
        ASSERT_EQ(switch_vro_delete_fp_rule(0, &a), 0);
        EXPECT_EQ(switch_find_fp_rule(&a, &found), 0);
    }

    switch_fp_rule a = make_rule(3);
    set_proto(a, 89);
    // Only the comparison is tested for stage 1, because creating a rule of that stage is refused.
    a.stage = 1;
    switch_fp_rule b = a;
    EXPECT_EQ(switch_compare_fp_rule(&a, &b, 0), 2);
    b.value.in_port2 = 5;
    EXPECT_EQ(switch_compare_fp_rule(&a, &b, 0), 0);
}

TEST_F(AclStoreTest, DeletingAnUnknownRuleChangesNothing) {
    switch_debug_control(SWITCH_DEBUG_ACL, 1);
    switch_fp_rule x = make_rule(3);
    set_eth(x, 0x888E);
    ConsoleCapture console;
    const uint64_t before = npd_sim::total_calls();
    EXPECT_EQ(switch_vro_delete_fp_rule(0, &x), 0); // no list yet
    ASSERT_EQ(switch_vro_create_fp_rule(0, &x), 0);
    switch_fp_rule other = x;
    other.value.f.eth_type = 0x8004;
    // Taken after the install, so that any processor call made by deleting the unknown rule would
    // show.
    const uint64_t installed = npd_sim::total_calls();
    EXPECT_GT(installed, before);
    EXPECT_EQ(switch_vro_delete_fp_rule(0, &other), 0);
    EXPECT_EQ(npd_sim::total_calls(), installed);
    EXPECT_EQ(switch_vro_fp_rule_count(), 1u);
    // The rv = 0 in the message matches the answer of a lookup that found no rule.
    EXPECT_NE(console.text().find("fp rule is not found, rv = 0\r\n"), std::string::npos);
}

TEST_F(AclStoreTest, DeleteWithdrawsTheCaptureAndTheRule) {
    for (uint32_t port_type : {3u, 0u}) { // also a rule with no port side
        SCOPED_TRACE(port_type);
        switch_fp_rule x = make_rule(port_type);
        set_proto(x, 89);
        // The expected direction follows the port side: 0 for port type 3, and 3 for a rule
        // without one.
        const uint32_t dir = port_type == 3 ? 0 : 3;
        ASSERT_EQ(switch_vro_create_fp_rule(0, &x), 0);
        EXPECT_EQ(cap(13, dir), 3);
        EXPECT_EQ(switch_vro_delete_fp_rule(0, &x), 0);
        // The delete programs action 0. That is different from -1, which cap answers for a capture
        // that was not programmed.
        EXPECT_EQ(cap(13, dir), 0);
        EXPECT_EQ(switch_vro_fp_rule_count(), 0u);
        // And it can be installed again.
        ASSERT_EQ(switch_vro_create_fp_rule(0, &x), 0);
        // The capture has to be programmed anew. Had the delete left the rule in the store, the
        // create would have answered 0 and left the capture at 0.
        EXPECT_EQ(cap(13, dir), 3);
        EXPECT_EQ(switch_vro_delete_fp_rule(0, &x), 0);
    }
}

// A rule whose programming fails part way is stored all the same, so that
// what it programmed has a rule its delete withdraws; installing it again
// programs it whole.
TEST_F(AclStoreTest, ProgrammingFailuresKeepTheRuleForItsDeleteOrItsNextInstall) {
    switch_debug_control(SWITCH_DEBUG_ACL, 1);
    switch_fp_rule dhcp = make_rule(3);
    dhcp.qualify = SWITCH_FP_Q_L4_SRC | SWITCH_FP_Q_L4_DST;
    dhcp.value.f.l4_src = 68;
    dhcp.value.f.l4_dst = 67;
    struct Case {
        const char *call;
        // The number of calls let through before the failure. With 1, packet type 15 succeeds and
        // the failure hits type 16, so the rule stops half programmed.
        uint64_t skip;
    } cases[] = {{"Npd_Api_Pa_SetCapture", 1}, {"Npd_Api_Car_SetToCpuPtypeCarEnable", 1}};
    for (const Case &c : cases) {
        {
            ConsoleCapture console;
            npd_sim::fail_call(c.call, npd_sim::kErrInjected, false, c.skip);
            EXPECT_EQ(switch_vro_create_fp_rule(0, &dhcp), -1) << c.call;
            EXPECT_NE(console.text().find("create fp rule failed\r"), std::string::npos) << console.text();
        }
        // The failed create answers -1 and yet keeps the rule, so a caller that gives up still has
        // to delete it.
        EXPECT_EQ(switch_vro_fp_rule_count(), 1u) << c.call;
        EXPECT_EQ(cap(15, 0), 3) << c.call; // the first type was programmed
        // This create must not be cut short as a rule that already exists: type 16 is still
        // missing. The count below stays at 1 because the stored rule is completed, not added a
        // second time.
        ASSERT_EQ(switch_vro_create_fp_rule(0, &dhcp), 0) << c.call;
        EXPECT_EQ(cap(16, 0), 3) << c.call;
        EXPECT_EQ(switch_vro_fp_rule_count(), 1u);
        ASSERT_EQ(switch_vro_delete_fp_rule(0, &dhcp), 0);
        // Both types are withdrawn, the one from the failed attempt and the one from its
        // repetition, so the next case starts without the rule.
        EXPECT_EQ(cap(15, 0), 0) << c.call;
        EXPECT_EQ(cap(16, 0), 0) << c.call;
    }
    // Failed at the first step: stored too, and its delete withdraws it.
    npd_sim::fail_call("Npd_Api_Car_SetToCpuPtypeCarEnable");
    ConsoleCapture console;
    // No call is let through this time, so the create fails on its first rate call.
    EXPECT_EQ(switch_vro_create_fp_rule(0, &dhcp), -1);
    EXPECT_EQ(switch_vro_delete_fp_rule(0, &dhcp), 0);
    EXPECT_EQ(switch_vro_fp_rule_count(), 0u);
    console.restore();

    switch_fp_rule x = make_rule(3);
    set_proto(x, 89);
    ASSERT_EQ(switch_vro_create_fp_rule(0, &x), 0);
    // Now the delete itself fails. It must keep the rule, because its capture may still be in
    // force and only a stored rule can be withdrawn later.
    npd_sim::fail_call("Npd_Api_Pa_SetCapture");
    EXPECT_EQ(switch_vro_delete_fp_rule(0, &x), -1);
    EXPECT_EQ(switch_vro_fp_rule_count(), 1u); // still installed, a later delete tries again
    EXPECT_EQ(switch_vro_delete_fp_rule(0, &x), 0);
    EXPECT_EQ(switch_vro_fp_rule_count(), 0u);
}

TEST_F(AclStoreTest, UnsupportedRulesAreRefusedOrProgramNothing) {
    ConsoleCapture console;
    // Packet result: refused.
    switch_fp_rule x = make_rule(3);
    // Assigned, not added with |=, so this is the rule's only qualifier.
    x.qualify = FP_QUALIFY_PACKETRES;
    EXPECT_EQ(switch_vro_create_fp_rule(0, &x), -1);
    EXPECT_NE(console.text().find("FP_QUALIFY_PACKETRES not support"), std::string::npos);
    // Egress: refused.
    x = make_rule(3);
    set_proto(x, 89);
    x.stage = 1;
    EXPECT_EQ(switch_vro_create_fp_rule(0, &x), -1);
    EXPECT_NE(console.text().find("vro40735 not support egress acl action!"), std::string::npos);
    // An outer VLAN that names no VS VLAN: refused.
    x = make_rule(3);
    set_proto(x, 89);
    // One above 4095, the largest number a 12-bit VLAN field can hold.
    set_vlan(x, 4096);
    EXPECT_EQ(switch_vro_create_fp_rule(0, &x), -1);
    EXPECT_EQ(switch_vro_fp_rule_count(), 0u);
    // After three refusals neither the store nor the processor has been touched, so a refused rule
    // needs no delete.
    EXPECT_EQ(npd_sim::total_calls(), 0u);

    // Inner VLAN only: stored, nothing programmed but the message.
    console.clear();
    x = make_rule(3);
    x.qualify = SWITCH_FP_Q_INNER_VLAN;
    x.value.f.inner_vlan = 100;
    EXPECT_EQ(switch_vro_create_fp_rule(0, &x), 0);
    // The whole text is compared, which works only because the console was cleared after the
    // refusals above.
    EXPECT_EQ(console.text(), "vro40735 not support match inner vlan!");
    EXPECT_EQ(npd_sim::total_calls(), 0u);
    // Unlike the refused rules this one is accepted and stored, so it has to be deleted again even
    // though it programs nothing.
    EXPECT_EQ(switch_vro_fp_rule_count(), 1u);
}

// Two rules that qualify nothing have no value to compare and must still count as equal. Otherwise
// a second create would store a duplicate and the delete would not find the rule.
TEST_F(AclStoreTest, RuleWithoutQualifiersIsFoundAgain) {
    switch_fp_rule x = make_rule(3);
    ASSERT_EQ(switch_vro_create_fp_rule(0, &x), 0);
    ASSERT_EQ(switch_vro_create_fp_rule(0, &x), 0);
    EXPECT_EQ(switch_vro_fp_rule_count(), 1u);
    EXPECT_EQ(switch_vro_delete_fp_rule(0, &x), 0);
    EXPECT_EQ(switch_vro_fp_rule_count(), 0u);
}

TEST_F(AclStoreTest, ArpRuleOnAnUnusedVlanIsTakenByTheVsVlanCreatedLater) {
    switch_fp_rule x = make_rule(1, SWITCH_FP_A_BIT0);
    set_vlan(x, 300);
    set_eth(x, 0x0806);
    ASSERT_EQ(switch_vro_create_fp_rule(0, &x), 0);
    // The VS VLAN is not in use yet, so no capture is programmed. The action 2 is only recorded,
    // for both directions because the port type is 1.
    EXPECT_EQ(cap(56, 0, 1, vs(300)), -1);
    EXPECT_EQ(cap(56, 1, 1, vs(300)), -1);
    EXPECT_EQ(g_acl_vs_vlan_action_flag[vs(300)].arp_up, 2);
    EXPECT_EQ(g_acl_vs_vlan_action_flag[vs(300)].arp_dn, 2);

    // Creating the VS VLAN reads the recorded actions and programs them, so the order of rule and
    // VLAN does not matter.
    ASSERT_EQ(switch_vro_add_vsvlan(0, 300), 0);
    EXPECT_EQ(cap(56, 0, 1, vs(300)), 2);
    EXPECT_EQ(cap(56, 1, 1, vs(300)), 2);

    // On a VS VLAN in use the capture is programmed at once, per direction.
    ASSERT_EQ(switch_vro_add_vsvlan(0, 301), 0);
    switch_fp_rule y = make_rule(4, kCap3);
    set_vlan(y, 301);
    set_eth(y, 0x0806);
    ASSERT_EQ(switch_vro_create_fp_rule(0, &y), 0);
    // Port type 4 covers direction 1 only; the upstream capture and record keep the 0 they had.
    EXPECT_EQ(cap(56, 1, 1, vs(301)), 3);
    EXPECT_EQ(cap(56, 0, 1, vs(301)), 0); // from the VS VLAN's creation
    EXPECT_EQ(g_acl_vs_vlan_action_flag[vs(301)].arp_up, 0);

    // Withdrawal records and programs action 0.
    EXPECT_EQ(switch_vro_delete_fp_rule(0, &y), 0);
    EXPECT_EQ(cap(56, 1, 1, vs(301)), 0);
    EXPECT_EQ(g_acl_vs_vlan_action_flag[vs(301)].arp_dn, 0);
}

TEST_F(AclStoreTest, IeeeReservedGlobalThenPerVlanMode) {
    // The per-VS-VLAN mode starts switched on in both directions.
    EXPECT_EQ(g_acl_action_mode[SWITCH_ACL_MODE_IEEE_UP], 1);
    EXPECT_EQ(g_acl_action_mode[SWITCH_ACL_MODE_IEEE_DN], 1);

    // A global upstream rule: global capture, per-VS-VLAN mode off upstream.
    switch_fp_rule g = make_rule(3, SWITCH_FP_A_BIT2);
    set_dmac(g, {0x01, 0x80, 0xC2, 0, 0, 0});
    ASSERT_EQ(switch_vro_create_fp_rule(0, &g), 0);
    // Port type 3 gives direction 0, so only the upstream mode changes and the downstream mode
    // stays at 1.
    EXPECT_EQ(cap(9, 0), 1);
    EXPECT_EQ(g_acl_action_mode[SWITCH_ACL_MODE_IEEE_UP], 0);
    EXPECT_EQ(g_acl_action_mode[SWITCH_ACL_MODE_IEEE_DN], 1);

    // VS VLANs created now take no per-VS-VLAN type 9 upstream capture.
    ASSERT_EQ(switch_vro_add_vsvlan(0, 200), 0);
    ASSERT_EQ(switch_vro_add_vsvlan(0, 201), 0);
    ASSERT_EQ(switch_vro_add_vsvlan(1, 200), 0); // another volt: not walked
    // Written directly so that the walk below has two different recorded actions to show: 2 for
    // VLAN 201, and still 0 for VLAN 200.
    g_acl_vs_vlan_action_flag[vs(201)].ieee_up = 2;
    EXPECT_EQ(cap(9, 0, 1, vs(200)), -1);
    EXPECT_EQ(cap(9, 0, 1, vs(201)), -1);
    // The downstream mode is still on, so creating the VS VLAN programmed its recorded action 0
    // there.
    EXPECT_EQ(cap(9, 1, 1, vs(200)), 0);

    // A per-VLAN upstream rule turns the mode on again: every VS VLAN of
    // volt 0 in use gets its recorded action, the rule's own VS VLAN its own.
    switch_fp_rule v = make_rule(3, kCap3);
    set_dmac(v, {0x01, 0x80, 0xC2, 0, 0, 2});
    set_vlan(v, 100);
    ASSERT_EQ(switch_vro_create_fp_rule(0, &v), 0);
    EXPECT_EQ(g_acl_action_mode[SWITCH_ACL_MODE_IEEE_UP], 1);
    EXPECT_EQ(g_acl_vs_vlan_action_flag[vs(100)].ieee_up, 3);
    // VLAN 100 was not created here, so the walk over those in use does not cover it; its capture
    // comes from the rule itself.
    EXPECT_EQ(cap(9, 0, 1, vs(100)), 3);
    EXPECT_EQ(cap(9, 0, 1, vs(200)), 0);
    EXPECT_EQ(cap(9, 0, 1, vs(201)), 2);
    // VLAN 200 of volt 1 has its own index and must stay untouched, since the rule was created on
    // volt 0.
    EXPECT_EQ(cap(9, 0, 1, switch_vsvlan_index(1, 200)), -1);

    // With the mode already on, another per-VLAN rule walks nothing.
    g_acl_vs_vlan_action_flag[vs(201)].ieee_up = 1;
    switch_fp_rule w = v;
    w.value.f.outer_vlan = 101;
    ASSERT_EQ(switch_vro_create_fp_rule(0, &w), 0);
    EXPECT_EQ(cap(9, 0, 1, vs(101)), 3);
    // The record now says 1 but the capture still has the 2 from the first walk, which proves that
    // no second walk took place.
    EXPECT_EQ(cap(9, 0, 1, vs(201)), 2);

    // A new global rule switches the mode off again.
    switch_fp_rule g2 = g;
    // Port type 1 covers both directions, so this one rule switches off the upstream and the
    // downstream mode.
    g2.port_type = 1;
    ASSERT_EQ(switch_vro_create_fp_rule(0, &g2), 0);
    EXPECT_EQ(cap(9, 2), 1);
    EXPECT_EQ(g_acl_action_mode[SWITCH_ACL_MODE_IEEE_UP], 0);
    EXPECT_EQ(g_acl_action_mode[SWITCH_ACL_MODE_IEEE_DN], 0);
}

TEST_F(AclStoreTest, IeeeWalkFailureIsReported) {
    switch_fp_rule g = make_rule(3, SWITCH_FP_A_BIT2);
    set_dmac(g, {0x01, 0x80, 0xC2, 0, 0, 0});
    ASSERT_EQ(switch_vro_create_fp_rule(0, &g), 0);
    // Created while the upstream mode is off, so this VS VLAN has no upstream capture and depends
    // on the walk.
    ASSERT_EQ(switch_vro_add_vsvlan(0, 200), 0);

    switch_fp_rule v = make_rule(3, kCap3);
    set_dmac(v, {0x01, 0x80, 0xC2, 0, 0, 2});
    set_vlan(v, 100);
    {
        ConsoleCapture console;
        // The first capture call fails. Since VS VLAN 200 still reads -1 afterwards, the failure
        // came before the walk had programmed it.
        npd_sim::fail_call("Npd_Api_Pa_SetCapture");
        EXPECT_EQ(switch_vro_create_fp_rule(0, &v), -1);
        EXPECT_NE(console.text().find("Set Up PA Capture ret = 2047 \r\n"), std::string::npos) << console.text();
    }
    // Stored for its delete; the per-VS-VLAN mode stays off until the walk
    // over the VS VLANs in use completes, so installing it again walks them
    // all (VS VLAN 200 included) and then switches the mode on.
    EXPECT_EQ(switch_find_fp_rule(&v, nullptr), SWITCH_FP_EQUAL);
    EXPECT_EQ(g_acl_action_mode[SWITCH_ACL_MODE_IEEE_UP], 0);
    EXPECT_EQ(cap(9, 0, 1, vs(200)), -1);
    ASSERT_EQ(switch_vro_create_fp_rule(0, &v), 0);
    // This shows that the walk was repeated. Had the failed create already switched the mode on,
    // the second one would have skipped the walk and left this capture at -1.
    EXPECT_EQ(cap(9, 0, 1, vs(200)), 0);
    EXPECT_EQ(cap(9, 0, 1, vs(100)), 3);
    EXPECT_EQ(g_acl_action_mode[SWITCH_ACL_MODE_IEEE_UP], 1);
}

TEST_F(AclStoreTest, ModuleInitGivesTheCardMac) {
    ASSERT_EQ(switch_vro_fp_module_init(0), 0);
    EXPECT_TRUE(npd_sim::state().local_mac_set);
    // The address is handed over byte for byte, all six bytes, and rules for the card's own
    // address use the same kCardMac.
    EXPECT_EQ(memcmp(npd_sim::state().local_mac, kCardMac, 6), 0);

    ConsoleCapture console;
    // A refusal by the processor must come back as -1, with a message, so that start-up does not
    // go on as if the address were set.
    npd_sim::fail_call("Npd_Api_Global_SetLocalMac");
    EXPECT_EQ(switch_vro_fp_module_init(0), -1);
    EXPECT_EQ(console.text(), "vro set localmac failed!");
}

TEST_F(AclStoreTest, DestroyEntryTracesUnderTheAclFlag) {
    ConsoleCapture console;
    EXPECT_EQ(switch_vro_destroy_acl_entry(5), 0);
    // Without the debug flag the call does the same and answers 0, but prints nothing.
    EXPECT_EQ(console.text(), "");
    switch_debug_control(SWITCH_DEBUG_ACL, 1);
    EXPECT_EQ(switch_vro_destroy_acl_entry(5), 0);
    EXPECT_EQ(console.text(), "release entry_id 5\n");
}

TEST_F(AclStoreTest, RunsUnlockedUntilTheLockExists) {
    // Stands for the time before the lock is created: create and delete must then work without
    // taking it.
    g_switch_acl_lock = nullptr;
    switch_fp_rule x = make_rule(3);
    set_proto(x, 89);
    EXPECT_EQ(switch_vro_create_fp_rule(0, &x), 0);
    EXPECT_EQ(switch_vro_delete_fp_rule(0, &x), 0);
}

TEST_F(AclStoreTest, NullRulesAreRefused) {
    // A null rule has its own answer, -4, apart from the -1 of a failed create or delete. The
    // lookup answers 0, as for a rule that is not stored.
    EXPECT_EQ(switch_vro_create_fp_rule(0, nullptr), -4);
    EXPECT_EQ(switch_vro_delete_fp_rule(0, nullptr), -4);
    EXPECT_EQ(switch_find_fp_rule(nullptr, nullptr), 0);
    EXPECT_EQ(npd_sim::total_calls(), 0u);
}

} // namespace
