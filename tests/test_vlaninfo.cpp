// VLAN analysis of service descriptors: tag derivation, VLAN ranges, the
// overlap of range slots, clause conversion and the vlan-flag dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console_capture.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_types.h"
#include "vro_services.h"
#include "vro_vlaninfo.h"

namespace {

// The mark for no VLAN, 65535, which is also the VLAN id that switch_init_vlan_info leaves in a
// fresh tag.
constexpr uint16_t N = SWITCH_VLAN_NONE;

// Short form of a VLAN action for the tables below. Commands are 0 add, 1 delete, 2 replace and 3
// transparent. A row that stops after new_vid gets no priority and TPID 0x8100 on both sides, so
// rows spell out the rest only where it matters.
struct Action {
    uint32_t cmd;
    uint16_t vid;
    uint16_t new_vid;
    uint8_t cos = SWITCH_COS_NONE;
    uint8_t new_cos = SWITCH_COS_NONE;
    uint16_t tpid = 0x8100;
    uint16_t new_tpid = 0x8100;
};

// Hands out a descriptor with every byte zero, padding included. A count, flag or clause that a
// test does not set is therefore 0.
std::unique_ptr<switch_vlan_xlate_profile> make_profile() {
    auto p = std::make_unique<switch_vlan_xlate_profile>();
    std::memset(p.get(), 0, sizeof(*p));
    return p;
}

// Overwrites all seven fields, so an action can be set again in the middle of a test without
// keeping anything from its former use.
void set_action(switch_vlan_xlate_action *a, const Action &s) {
    a->vlan_cmd = s.cmd;
    a->vid = s.vid;
    a->new_vid = s.new_vid;
    a->cos = s.cos;
    a->new_cos = s.new_cos;
    a->tpid = s.tpid;
    a->new_tpid = s.new_tpid;
}

// Clears the clause before filling it, so no bytes of an earlier value remain. Values that are not
// 16 bits wide, such as priorities, DSCP or MAC addresses, are written by the tests afterwards
// through their own member.
void set_clause(switch_profile_t *c, uint32_t type, uint32_t op, uint16_t value) {
    std::memset(c, 0, sizeof(*c));
    c->field_type = type;
    c->field_op = op;
    c->field_value.svlan = value; // every 16-bit member starts at offset 0
}

// Collects everything one derivation returns. The counts start at 0xEEEE, a value no derivation
// gives, so a refused descriptor can be seen to have left them unwritten.
struct Derived {
    int32_t ret;
    vlan_info in_c, in_s, out_c, out_s;
    switch_flow_field_t ff;
    uint16_t in_num = 0xEEEE, out_num = 0xEEEE;
};

// The descriptor is not const because this form of the derivation also merges the uplink tunnel
// lists into it when its flag asks for that.
Derived derive(switch_vlan_xlate_profile *p) {
    Derived d{};
    d.in_num = d.out_num = 0xEEEE;
    d.ret = switch_convert_vlan_for_service(p, &d.in_c, &d.in_s, &d.out_c, &d.out_s, &d.ff, &d.in_num, &d.out_num);
    return d;
}

class VlanInfoTest : public ::testing::Test {
protected:
    // The debug flags are global and some tests change them. Setting them here keeps one test's
    // choice from reaching the next: errors are printed and the VLAN dumps stay silent.
    void SetUp() override { g_switch_debug_flags = SWITCH_DEBUG_ERROR; }
};

// ------------------------------------------------------------- derivation

struct DeriveCase {
    const char *name;
    uint16_t action_num;
    Action a0, a1;
    int32_t ret;
    // For refused rows these hold 0xEEEE, since the counts must not be written when the result is
    // -1.
    uint16_t in_num, out_num;
    uint16_t in_c, in_s, out_c, out_s; // VLAN ids
};

// Example: replace_then_add turns 100 into 200 and then adds 300, so one tag, 100, arrives and two
// leave, 200 inside and 300 outside. In add_two no tag arrives, so the count is 0, yet the first
// action's VLAN 7 still shows up in the arriving outer tag.
const DeriveCase kDeriveCases[] = {
    {"replace_one", 1, {2, 100, 200}, {0, N, N}, 0, 1, 1, 100, N, 200, N},
    {"transparent_one_no_vid", 1, {3, N, N}, {0, N, N}, 0, 1, 1, N, N, N, N},
    {"transparent_one", 1, {3, 100, 100}, {0, N, N}, 0, 1, 1, 100, N, 100, N},
    {"add_one", 1, {0, N, 300}, {0, N, N}, 0, 0, 1, N, N, 300, N},
    {"delete_one_refused", 1, {1, 100, N}, {0, N, N}, -1, 0xEEEE, 0xEEEE, N, N, N, N},
    {"replace_two", 2, {2, 100, 200}, {2, 10, 20}, 0, 2, 2, 100, 10, 200, 20},
    {"transparent_two", 2, {3, 100, 100}, {3, 10, 10}, 0, 2, 2, 100, 10, 100, 10},
    {"replace_then_add", 2, {2, 100, 200}, {0, N, 300}, 0, 1, 2, 100, N, 200, 300},
    {"transparent_then_add", 2, {3, 100, N}, {0, N, 300}, 0, 1, 2, 100, N, 100, 300},
    {"transparent_no_vid_then_add", 2, {3, N, N}, {0, N, 300}, 0, 1, 2, N, N, N, 300},
    {"add_two", 2, {0, 7, 100}, {0, N, 200}, 0, 0, 2, N, 7, 100, 200},
    {"delete_then_add", 2, {1, N, 100}, {0, N, 200}, 0, 0, 2, N, N, 100, 200},
    {"add_then_replace", 2, {0, N, 100}, {2, 5, 200}, 0, 0, 2, N, N, 100, 200},
    {"delete_then_replace_refused", 2, {1, 100, N}, {2, 10, 20}, -1, 0xEEEE, 0xEEEE, N, N, N, N},
    {"replace_then_delete_refused", 2, {2, 100, 200}, {1, 10, N}, -1, 0xEEEE, 0xEEEE, N, N, N, N},
    // A transparent second action without any VLAN (0 counts as none) is dropped.
    {"second_transparent_empty_is_one", 2, {2, 100, 200}, {3, 0, N}, 0, 1, 1, 100, N, 200, N},
    {"second_transparent_empty_then_delete", 2, {1, 100, N}, {3, N, 0}, -1, 0xEEEE, 0xEEEE, N, N, N, N},
    {"action_count_0", 0, {2, 100, 200}, {0, N, N}, -1, 0xEEEE, 0xEEEE, N, N, N, N},
    {"action_count_3", 3, {2, 100, 200}, {2, 10, 20}, -1, 0xEEEE, 0xEEEE, N, N, N, N},
};

// Not derived from VlanInfoTest, so the debug flags are not set for these cases. They check
// results and tags, not console text.
class DeriveTest : public ::testing::TestWithParam<DeriveCase> {};

TEST_P(DeriveTest, TagsAndCounts) {
    const DeriveCase &c = GetParam();
    auto p = make_profile();
    p->vlan_action_num = c.action_num;
    set_action(&p->vlan_action[0], c.a0);
    set_action(&p->vlan_action[1], c.a1);
    Derived d = derive(p.get());
    ASSERT_EQ(d.ret, c.ret);
    EXPECT_EQ(d.in_num, c.in_num);
    EXPECT_EQ(d.out_num, c.out_num);
    // After a refusal the tags have no expected value; the return code and the untouched counts
    // are the whole contract.
    if (c.ret != 0)
        return;
    EXPECT_EQ(d.in_c.vid, c.in_c);
    EXPECT_EQ(d.in_s.vid, c.in_s);
    EXPECT_EQ(d.out_c.vid, c.out_c);
    EXPECT_EQ(d.out_s.vid, c.out_s);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, DeriveTest, ::testing::ValuesIn(kDeriveCases),
                         [](const ::testing::TestParamInfo<DeriveCase> &i) { return std::string(i.param.name); });

TEST_F(VlanInfoTest, DerivedTagsCarryTpidAndPriority) {
    auto p = make_profile();
    p->vlan_action_num = 2;
    // The new priority 6 and new TPID 0x9200 differ from the arriving 5 and 0x9100. The checks can
    // thus tell that a transparent action takes nothing from its new values.
    set_action(&p->vlan_action[0], {3, 100, 100, 5, 6, 0x9100, 0x9200});
    set_action(&p->vlan_action[1], {0, N, 300, SWITCH_COS_NONE, 4, 0x8100, 0x88A8});
    Derived d = derive(p.get());
    ASSERT_EQ(d.ret, 0);
    EXPECT_EQ(d.in_c.tpid, 0x9100);
    EXPECT_EQ(d.in_c.cos, 5);
    // Transparent inner tag: the uplink keeps the arriving TPID and VLAN, no priority.
    EXPECT_EQ(d.out_c.tpid, 0x9100);
    EXPECT_EQ(d.out_c.cos, SWITCH_COS_NONE);
    EXPECT_EQ(d.out_c.vid, 100);
    EXPECT_EQ(d.out_s.tpid, 0x88A8);
    EXPECT_EQ(d.out_s.cos, 4);
    // Untouched tags keep their initial form.
    EXPECT_EQ(d.in_s.tpid, 0x8100);
    EXPECT_EQ(d.in_s.cos, SWITCH_COS_NONE);
    EXPECT_EQ(d.in_s.vid, N);
}

TEST_F(VlanInfoTest, ClauseVlanFeedsInnerTagUnlessActionMatchesOne) {
    auto p = make_profile();
    p->vlan_action_num = 1;
    p->up_clauses_num = 1;
    // The action names no VLAN of its own, so the 77 of the clause becomes the arriving inner
    // VLAN.
    set_clause(&p->up_clauses[0], SWITCH_FIELD_SVLAN, SWITCH_OP_EQUAL, 77);
    set_action(&p->vlan_action[0], {3, N, N});
    Derived d = derive(p.get());
    ASSERT_EQ(d.ret, 0);
    EXPECT_EQ(d.in_c.vid, 77);

    // The clause with 77 is still in the descriptor. Now the action matches VLAN 100 itself and
    // takes precedence.
    set_action(&p->vlan_action[0], {2, 100, 200});
    d = derive(p.get());
    EXPECT_EQ(d.in_c.vid, 100);
}

TEST_F(VlanInfoTest, NullArgumentsRefused) {
    auto p = make_profile();
    p->vlan_action_num = 1;
    // One tag serves for all four outputs and nothing is initialised, since only the refusal is
    // looked at and no output is read.
    vlan_info t;
    switch_flow_field_t ff;
    uint16_t n1, n2;
    EXPECT_NE(switch_convert_vlan_for_service(nullptr, &t, &t, &t, &t, &ff, &n1, &n2), 0);
    EXPECT_NE(switch_convert_vlan_for_service(p.get(), &t, &t, &t, nullptr, &ff, &n1, &n2), 0);
    EXPECT_NE(switch_convert_vlan_for_service(p.get(), &t, &t, &t, &t, &ff, &n1, nullptr), 0);
}

TEST_F(VlanInfoTest, UnsupportedCommandReportedUnderErrorFlag) {
    auto p = make_profile();
    p->vlan_action_num = 1;
    set_action(&p->vlan_action[0], {1, 100, N});
    ConsoleCapture cap;
    EXPECT_EQ(derive(p.get()).ret, -1);
    EXPECT_NE(cap.text().find("single vlan cmd 1 no supported!\n"), std::string::npos);
    // The first action is still the delete from above, so the pair reported is 1, 2.
    p->vlan_action_num = 2;
    set_action(&p->vlan_action[1], {2, 10, 20});
    EXPECT_EQ(derive(p.get()).ret, -1);
    EXPECT_NE(cap.text().find("vlan cmd 1, 2 no supported!\n"), std::string::npos);
    p->vlan_action_num = 5;
    EXPECT_EQ(derive(p.get()).ret, -1);
    EXPECT_NE(cap.text().find("vlan action number 5 no supported!\n"), std::string::npos);

    // The error flag controls the message and not the outcome: with it clear the same descriptor
    // is still refused, silently.
    g_switch_debug_flags = 0;
    cap.clear();
    EXPECT_EQ(derive(p.get()).ret, -1);
    EXPECT_EQ(cap.text(), "");
}

// ------------------------------------------------------------ clause scan

TEST_F(VlanInfoTest, ClauseScanTakesEqualMatchesOnly) {
    // Only the last clause can give the VLAN. The Ethernet type clause has operator 0, so it must
    // not count either; if it did, the scan would end there and never reach 42.
    switch_profile_t cl[4];
    set_clause(&cl[0], SWITCH_FIELD_SVLAN, 2, 10); // operator 2: ignored
    set_clause(&cl[1], SWITCH_FIELD_SVLAN, SWITCH_OP_AT_LEAST, 11);
    set_clause(&cl[2], SWITCH_FIELD_ETH_TYPE, 0, 0x0800);
    set_clause(&cl[3], SWITCH_FIELD_SVLAN, SWITCH_OP_EQUAL, 42);
    vlan_info in_c, in_s;
    switch_init_vlan_info(&in_c);
    switch_init_vlan_info(&in_s);
    switch_flow_field_t ff{};
    EXPECT_EQ(switch_get_vlan_from_clauses(4, cl, &in_c, &in_s, &ff), 0);
    EXPECT_EQ(in_c.vid, 42);
    EXPECT_EQ(in_c.tpid, 0x8100);
    EXPECT_EQ(in_s.vid, N);
    EXPECT_EQ(ff.flow_field_flag, SWITCH_FLOW_FIELD_NONE);
}

TEST_F(VlanInfoTest, ClauseScanStopsAtPriorityOrEthernetType) {
    switch_profile_t cl[3];
    // The value is set to 0 here and the priority is then written through its own member of the
    // union.
    set_clause(&cl[0], SWITCH_FIELD_CCOS, SWITCH_OP_EQUAL, 0);
    cl[0].field_value.ccos = 5;
    set_clause(&cl[1], SWITCH_FIELD_SVLAN, SWITCH_OP_EQUAL, 42);
    set_clause(&cl[2], SWITCH_FIELD_ETH_TYPE, SWITCH_OP_EQUAL, 0x0800);
    vlan_info in_c;
    switch_init_vlan_info(&in_c);
    switch_flow_field_t ff{};
    // The outer tag may be null, unlike in the full derivation, where a missing output is refused.
    switch_get_vlan_from_clauses(3, cl, &in_c, nullptr, &ff);
    EXPECT_EQ(ff.flow_field_flag, SWITCH_FLOW_FIELD_VLAN_PRI);
    EXPECT_EQ(ff.vlan_pri, 5);
    // Still 0 because the scan ended at the first clause and did not reach the Ethernet type in
    // the third.
    EXPECT_EQ(ff.eth_type, 0);
    EXPECT_EQ(in_c.vid, N); // the later svlan clause is not taken

    set_clause(&cl[0], SWITCH_FIELD_ETH_TYPE, SWITCH_OP_EQUAL, 0x88CC);
    ff = {};
    switch_get_vlan_from_clauses(3, cl, &in_c, nullptr, &ff);
    EXPECT_EQ(ff.flow_field_flag, SWITCH_FLOW_FIELD_ETH_TYPE);
    EXPECT_EQ(ff.eth_type, 0x88CC);
    EXPECT_EQ(in_c.vid, N);
}

TEST_F(VlanInfoTest, ClauseScanReadsAtMostFourClauses) {
    switch_profile_t cl[5];
    for (auto &c : cl)
        set_clause(&c, SWITCH_FIELD_DSCP, SWITCH_OP_EQUAL, 1);
    // The fifth clause holds the single VLAN match, so any count that let the scan go past four
    // would give 42.
    set_clause(&cl[4], SWITCH_FIELD_SVLAN, SWITCH_OP_EQUAL, 42);
    vlan_info in_c;
    switch_flow_field_t ff{};
    // The low eight bits of these counts are 5, 255, 5 and 0. The first three are cut to four
    // clauses and the last reads none, so no case may reach the fifth.
    for (uint32_t count : {5u, 255u, 0x105u, 0x100u}) {
        switch_init_vlan_info(&in_c);
        switch_get_vlan_from_clauses(count, cl, &in_c, nullptr, &ff);
        EXPECT_EQ(in_c.vid, N) << count;
    }
    // The count is taken as 8 bits: 0x103 reads three clauses.
    set_clause(&cl[2], SWITCH_FIELD_SVLAN, SWITCH_OP_EQUAL, 9);
    switch_init_vlan_info(&in_c);
    switch_get_vlan_from_clauses(0x103, cl, &in_c, nullptr, &ff);
    EXPECT_EQ(in_c.vid, 9);
}

TEST_F(VlanInfoTest, DerivationTakesFlowFieldFromUpClauses) {
    auto p = make_profile();
    p->vlan_action_num = 1;
    set_action(&p->vlan_action[0], {2, 100, 200});
    // 300 is 44 in eight bits, which is still more than the scan reads, so the bound of four
    // applies here as well.
    p->up_clauses_num = 300; // bounded by the array
    for (auto &c : p->up_clauses)
        set_clause(&c, SWITCH_FIELD_TTL, SWITCH_OP_EQUAL, 1);
    // Placed in the last slot that is read. The TTL clauses before it match on equality but
    // neither fill the flow field nor stop the scan, so the priority is still found.
    set_clause(&p->up_clauses[3], SWITCH_FIELD_CCOS, SWITCH_OP_EQUAL, 0);
    p->up_clauses[3].field_value.ccos = 6;
    Derived d = derive(p.get());
    ASSERT_EQ(d.ret, 0);
    EXPECT_EQ(d.ff.flow_field_flag, SWITCH_FLOW_FIELD_VLAN_PRI);
    EXPECT_EQ(d.ff.vlan_pri, 6);
}

// ------------------------------------------------------------ tunnel merge

class TunnelMergeTest : public VlanInfoTest {
protected:
    // The descriptor starts with two tunnels of its own, 4000 and 4001. They show the outcome at
    // once: a merge replaces them, and a derivation that does not merge must leave them in place.
    void SetUp() override {
        VlanInfoTest::SetUp();
        p = make_profile();
        p->vlan_action_num = 1;
        set_action(&p->vlan_action[0], {2, 100, 200});
        p->vlan_action_flag = SWITCH_UL_TUNNEL_MERGE;
        p->vlan_tunnel_num = 2;
        p->vlan_tunnel_id[0] = 4000;
        p->vlan_tunnel_id[1] = 4001;
    }
    // Fills the whole id array whatever num says. Ids past the count look real, so a merge that
    // copied too many would show up as wrong values.
    void fill_list(uint32_t i, uint16_t num, uint16_t base) {
        p->ul_tunnel_list[i].ul_tunnel_num = num;
        for (uint32_t j = 0; j < SWITCH_TUNNEL_NUM; j++)
            p->ul_tunnel_list[i].ul_tunnel_id[j] = static_cast<uint16_t>(base + j);
    }
    std::unique_ptr<switch_vlan_xlate_profile> p;
};

// 100 and 60 make 160, which is 16 too many. The second list is cut, not dropped: its first 44 ids
// fill positions 100 to 143.
TEST_F(TunnelMergeTest, ListsConcatenatedUpTo144) {
    p->ul_tunnel_list_num = 2;
    fill_list(0, 100, 1000);
    fill_list(1, 60, 2000);
    ASSERT_EQ(derive(p.get()).ret, 0);
    ASSERT_EQ(p->vlan_tunnel_num, 144);
    for (uint32_t i = 0; i < 100; i++)
        EXPECT_EQ(p->vlan_tunnel_id[i], 1000 + i);
    for (uint32_t i = 0; i < 44; i++)
        EXPECT_EQ(p->vlan_tunnel_id[100 + i], 2000 + i);
}

TEST_F(TunnelMergeTest, OversizedListSkippedWhole) {
    p->ul_tunnel_list_num = 3;
    fill_list(0, 3, 100);
    // A list that claims 144 tunnels is left out entirely, while one with 143 is taken. After the
    // first 3 ids there is room for 141 of the third list, so the last position holds 900 + 140.
    fill_list(1, 144, 500);
    fill_list(2, 143, 900);
    ASSERT_EQ(derive(p.get()).ret, 0);
    ASSERT_EQ(p->vlan_tunnel_num, 144);
    EXPECT_EQ(p->vlan_tunnel_id[0], 100);
    EXPECT_EQ(p->vlan_tunnel_id[2], 102);
    EXPECT_EQ(p->vlan_tunnel_id[3], 900);
    EXPECT_EQ(p->vlan_tunnel_id[143], 900 + 140);
}

TEST_F(TunnelMergeTest, CountsPastArraysAreBounded) {
    // The list count is far beyond the array. With one tunnel in each existing list the merge ends
    // at 144, and the last id is 143 * 10 = 1430.
    p->ul_tunnel_list_num = 65535;
    for (uint32_t i = 0; i < SWITCH_TUNNEL_NUM; i++)
        fill_list(i, 1, static_cast<uint16_t>(i * 10));
    ASSERT_EQ(derive(p.get()).ret, 0);
    EXPECT_EQ(p->vlan_tunnel_num, 144);
    EXPECT_EQ(p->vlan_tunnel_id[143], 1430);
}

TEST_F(TunnelMergeTest, NoListsGivesEmptyTunnelList) {
    // Merging no lists still counts as a merge: the descriptor's own two tunnels are dropped and
    // the tunnel count becomes 0.
    p->ul_tunnel_list_num = 0;
    ASSERT_EQ(derive(p.get()).ret, 0);
    EXPECT_EQ(p->vlan_tunnel_num, 0);
}

// The builders derive a descriptor they are handed without writing it: the
// derivation of a const descriptor gives the same record as the entry that
// merges, and leaves the tunnel list as it was; the orchestrators' form
// merges it.
TEST_F(TunnelMergeTest, DerivationOfAConstDescriptorLeavesItAsItIs) {
    p->ul_tunnel_list_num = 1;
    fill_list(0, 5, 100);
    switch_vlan_xlate_profile before;
    // A byte copy carries the padding too, so the memcmp after the derivation compares like with
    // like.
    std::memcpy(&before, p.get(), sizeof before);
    // std::as_const selects the overload that takes a const descriptor. The merge flag is set
    // here, so an untouched descriptor shows that this form ignores the flag.
    const switch_service_derivation d = switch_convert_vlan_for_service(std::as_const(*p));
    EXPECT_EQ(std::memcmp(&before, p.get(), sizeof before), 0);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.info.in_num, 1);
    EXPECT_EQ(d.info.out_num, 1);
    EXPECT_EQ(d.info.in_cvlan.vid, 100);
    EXPECT_EQ(d.info.out_cvlan.vid, 200);

    const switch_service_derivation merged = switch_derive_and_merge(*p);
    // Compares the two results byte by byte, so it holds only as long as both forms fill the whole
    // record in the same way.
    EXPECT_EQ(std::memcmp(&merged.info, &d.info, sizeof d.info), 0);
    EXPECT_EQ(p->vlan_tunnel_num, 5);
    EXPECT_EQ(p->vlan_tunnel_id[0], 100);
}

TEST_F(TunnelMergeTest, NotMergedWhenFlagClearOrDerivationFails) {
    p->ul_tunnel_list_num = 1;
    fill_list(0, 5, 100);
    p->vlan_action_flag = 0;
    ASSERT_EQ(derive(p.get()).ret, 0);
    EXPECT_EQ(p->vlan_tunnel_num, 2);
    EXPECT_EQ(p->vlan_tunnel_id[0], 4000);

    p->vlan_action_flag = SWITCH_UL_TUNNEL_MERGE;
    // The flag asks for a merge again, but a single delete is refused. The derivation must fail
    // before it touches the tunnel list, so the caller's 4000 stays.
    set_action(&p->vlan_action[0], {1, 100, N});
    ASSERT_EQ(derive(p.get()).ret, -1);
    EXPECT_EQ(p->vlan_tunnel_num, 2);
    EXPECT_EQ(p->vlan_tunnel_id[0], 4000);
}

// -------------------------------------------------------------- VLAN range

struct RangeClause {
    // Numeric types and operators as a descriptor carries them. In the table below operator 4 sets
    // the lower bound and operator 3 the upper one, on field 6 or field 3.
    uint32_t type, op;
    uint16_t vid;
};

struct RangeCase {
    const char *name;
    std::vector<RangeClause> clauses;
    Action a0, a1;
    int32_t ret;
    // The bounds are expected for every row, also where the result is 0, because they are written
    // even when the service is not a range service.
    uint16_t min, max;
};

// With kStack1 this makes the one action pair that the table accepts as a range service: pass the
// arriving tag whatever its VLAN, then add an outer tag. Giving this action a VLAN, or replacing
// instead, turns the answer to 0.
const Action kStack0{3, N, N};
const Action kStack1{0, N, 300};

// A bound that is not given is filled in: only_max yields 1 to 50 and only_min 4000 to 4085, while
// a lower bound of 0 is raised to 1. Reversed bounds are handed back as they came, 30 and 20, with
// result 0.
const RangeCase kRangeCases[] = {
    {"both_bounds", {{6, 4, 10}, {6, 3, 20}}, kStack0, kStack1, 1, 10, 20},
    {"inner_vlan_bounds", {{3, 3, 9}, {3, 4, 5}}, kStack0, kStack1, 1, 5, 9},
    {"only_max", {{6, 3, 50}}, kStack0, kStack1, 1, 1, 50},
    {"only_min", {{6, 4, 4000}}, kStack0, kStack1, 1, 4000, 4085},
    {"min_zero", {{6, 4, 0}, {6, 3, 50}}, kStack0, kStack1, 1, 1, 50},
    {"equal_bounds", {{6, 4, 30}, {6, 3, 30}}, kStack0, kStack1, 1, 30, 30},
    {"min_above_max", {{6, 4, 30}, {6, 3, 20}}, kStack0, kStack1, 0, 30, 20},
    {"later_clause_wins", {{6, 3, 50}, {6, 3, 40}, {6, 4, 5}}, kStack0, kStack1, 1, 5, 40},
    {"operator_2_ignored", {{6, 2, 10}, {6, 1, 20}}, kStack0, kStack1, 0, 0, 0},
    {"other_field_ignored", {{8, 3, 10}, {5, 4, 2}}, kStack0, kStack1, 0, 0, 0},
    {"no_clauses", {}, kStack0, kStack1, 0, 0, 0},
    {"transparent_with_vid", {{6, 4, 10}, {6, 3, 20}}, {3, 100, N}, kStack1, 0, 10, 20},
    {"replace_not_range", {{6, 4, 10}, {6, 3, 20}}, {2, N, 100}, kStack1, 0, 10, 20},
    {"add_without_vid", {{6, 4, 10}, {6, 3, 20}}, kStack0, {0, N, 0}, 0, 10, 20},
};

class RangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeTest, Bounds) {
    const RangeCase &c = GetParam();
    auto p = make_profile();
    p->vlan_action_num = 2;
    set_action(&p->vlan_action[0], c.a0);
    set_action(&p->vlan_action[1], c.a1);
    p->up_clauses_num = static_cast<uint16_t>(c.clauses.size());
    // Writes straight into the descriptor's clause array, so a row must not list more clauses than
    // that array holds.
    for (size_t i = 0; i < c.clauses.size(); i++)
        set_clause(&p->up_clauses[i], c.clauses[i].type, c.clauses[i].op, c.clauses[i].vid);
    // Neither start value is expected in any row, so a bound that was not written is noticed;
    // without clauses both must become 0.
    uint16_t min = 0xEEEE, max = 0xEEEE;
    EXPECT_EQ(switch_check_vlanrange_service(p.get(), &min, &max), c.ret);
    EXPECT_EQ(min, c.min);
    EXPECT_EQ(max, c.max);
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeTest, ::testing::ValuesIn(kRangeCases),
                         [](const ::testing::TestParamInfo<RangeCase> &i) { return std::string(i.param.name); });

TEST_F(VlanInfoTest, RangeClauseCountBoundedAndNullsAnswerZero) {
    auto p = make_profile();
    set_action(&p->vlan_action[0], kStack0);
    set_action(&p->vlan_action[1], kStack1);
    // The count is cut to the array, and the bound sits in the last clause of the four. The action
    // count is left at 0 here and the service is still recognised as a range, from the two actions
    // alone.
    p->up_clauses_num = 65535;
    set_clause(&p->up_clauses[3], SWITCH_FIELD_SVLAN, SWITCH_OP_AT_MOST, 60);
    uint16_t min = 0, max = 0;
    EXPECT_EQ(switch_check_vlanrange_service(p.get(), &min, &max), 1);
    EXPECT_EQ(max, 60);
    // A null argument gives the same 0 as a service that is not a range, so the caller cannot tell
    // the two apart by the result.
    EXPECT_EQ(switch_check_vlanrange_service(nullptr, &min, &max), 0);
    EXPECT_EQ(switch_check_vlanrange_service(p.get(), nullptr, &max), 0);
    EXPECT_EQ(switch_check_vlanrange_service(p.get(), &min, nullptr), 0);
}

// ----------------------------------------------------------- range overlap

struct OverlapCase {
    const char *name;
    std::vector<std::pair<uint16_t, uint16_t>> used; // used slots
    // The range asked for and the answer, where 1 means that it can be added to the entry and 0
    // that it cannot.
    uint16_t min, max;
    int32_t ret;
};

// Bounds are inclusive, so 20 to 30 collides with 10 to 20. A range of a single VLAN is refused
// even on an empty entry. In three_used_full, 100 to 200 overlaps nothing, but no slot is left to
// hold it, so the answer is again 0.
const OverlapCase kOverlapCases[] = {
    {"empty", {}, 10, 20, 1},
    {"equal_bounds_refused", {}, 10, 10, 0},
    {"min_above_max_refused", {}, 20, 10, 0},
    {"below", {{10, 20}}, 1, 9, 1},
    {"above", {{10, 20}}, 21, 30, 1},
    {"touching_top", {{10, 20}}, 20, 30, 0},
    {"touching_bottom", {{10, 20}}, 5, 10, 0},
    {"inside", {{10, 20}}, 12, 15, 0},
    {"around", {{10, 20}}, 1, 4085, 0},
    {"two_used_gap", {{10, 20}, {40, 50}}, 21, 39, 1},
    {"three_used_full", {{10, 20}, {40, 50}, {60, 70}}, 100, 200, 0},
};

class OverlapTest : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OverlapTest, Answer) {
    const OverlapCase &c = GetParam();
    vlan_transparent entry;
    std::memset(&entry, 0, sizeof(entry));
    // Used slots go last, so a free slot first must not hide them.
    size_t first = SWITCH_VLANRANGE_SLOT_NUM - c.used.size();
    for (size_t i = 0; i < c.used.size(); i++) {
        entry.range_slot[first + i].used = 1;
        entry.range_slot[first + i].vlanid_min = c.used[i].first;
        entry.range_slot[first + i].vlanid_max = c.used[i].second;
    }
    EXPECT_EQ(switch_check_vlanrange_overlap(c.min, c.max, &entry), c.ret);
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlapTest, ::testing::ValuesIn(kOverlapCases),
                         [](const ::testing::TestParamInfo<OverlapCase> &i) { return std::string(i.param.name); });

TEST_F(VlanInfoTest, OverlapIgnoresFreeSlotsAndNull) {
    vlan_transparent entry;
    std::memset(&entry, 0, sizeof(entry));
    // Slot 0 is not marked used, so its old range of 1 to 4000 must not block 10 to 20 although it
    // covers it.
    entry.range_slot[0].vlanid_min = 1; // stale values of a freed slot
    entry.range_slot[0].vlanid_max = 4000;
    EXPECT_EQ(switch_check_vlanrange_overlap(10, 20, &entry), 1);
    EXPECT_EQ(switch_check_vlanrange_overlap(10, 20, nullptr), 0);
}

// -------------------------------------------------------- clause conversion

TEST_F(VlanInfoTest, ClausesConvertIntoRuleFieldSet) {
    switch_profile_t cl[4];
    set_clause(&cl[0], SWITCH_FIELD_SRC_MAC, SWITCH_OP_EQUAL, 0);
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(cl[0].field_value.src_mac, mac, 6);
    set_clause(&cl[1], SWITCH_FIELD_STPID, SWITCH_OP_EQUAL, 0x88A8);
    set_clause(&cl[2], SWITCH_FIELD_L4_DSTPORT, SWITCH_OP_EQUAL, 8080);
    set_clause(&cl[3], SWITCH_FIELD_CVLAN, SWITCH_OP_AT_MOST, 99); // not an equal match
    switch_rule_field_set r;
    // Starts with garbage in every byte. The conversion has to clear the set itself for cvlan and
    // the remaining valid bytes to come out as 0.
    std::memset(&r, 0xAB, sizeof(r));
    ASSERT_EQ(switch_convert_clause_to_rule_field(4, cl, 0, nullptr, &r), 0);
    EXPECT_EQ(std::memcmp(r.src_mac, mac, 6), 0);
    EXPECT_EQ(r.stpid, 0x88A8);
    EXPECT_EQ(r.l4_dstport, 8080u);
    EXPECT_EQ(r.cvlan, 0);
    // Builds the complete expected valid array, so the comparison also catches a byte set for a
    // field that was not converted, such as the C-VLAN clause with the wrong operator.
    uint8_t want[SWITCH_RULE_VALID_NUM] = {};
    want[SWITCH_RULE_VALID_SRC_MAC] = 1;
    want[SWITCH_RULE_VALID_STPID] = 1; // set order: stpid is byte 2, not 5
    want[SWITCH_FIELD_L4_DSTPORT] = 1;
    EXPECT_EQ(std::memcmp(r.valid, want, sizeof(want)), 0);
}

struct TagFieldCase {
    uint32_t type;
    uint32_t valid;
};

// The valid bytes do not follow the clause type numbers for the tag fields: the S-tag fields use
// bytes 2 to 4 and the C-tag fields 5 to 7. Code that indexes valid with a tag's field type would
// mark the wrong field.
TEST_F(VlanInfoTest, TagFieldsUseTheSetsOwnValidOrder) {
    const TagFieldCase cases[] = {
        {SWITCH_FIELD_CTPID, 5},   {SWITCH_FIELD_CVLAN, 6},     {SWITCH_FIELD_CCOS, 7},
        {SWITCH_FIELD_STPID, 2},   {SWITCH_FIELD_SVLAN, 3},     {SWITCH_FIELD_SCOS, 4},
        {SWITCH_FIELD_DST_MAC, 1}, {SWITCH_FIELD_IPV6_SRC, 19}, {SWITCH_FIELD_IPV6_NEXTHEADER, 23},
    };
    for (const auto &c : cases) {
        switch_profile_t cl;
        set_clause(&cl, c.type, SWITCH_OP_EQUAL, 7);
        switch_rule_field_set r;
        ASSERT_EQ(switch_convert_clause_to_rule_field(1, &cl, 0, nullptr, &r), 0);
        // Walks all valid bytes, so one clause must set its own byte and no other.
        for (uint32_t i = 0; i < SWITCH_RULE_VALID_NUM; i++)
            EXPECT_EQ(r.valid[i], i == c.valid ? 1 : 0) << "type " << c.type << " byte " << i;
    }
}

TEST_F(VlanInfoTest, UnknownFieldTypeSkippedWithMessage) {
    switch_profile_t cl[2];
    // The unknown type comes first, so the DSCP in the second clause shows that the loop
    // continues. The call returns 0, and only the message tells of the skipped clause.
    set_clause(&cl[0], 24, SWITCH_OP_EQUAL, 1);
    set_clause(&cl[1], SWITCH_FIELD_DSCP, SWITCH_OP_EQUAL, 0);
    cl[1].field_value.dscp = 46;
    switch_rule_field_set r;
    ConsoleCapture cap;
    ASSERT_EQ(switch_convert_clause_to_rule_field(2, cl, 0, nullptr, &r), 0);
    EXPECT_NE(cap.text().find("not support! error rule_field:24\n"), std::string::npos);
    EXPECT_EQ(r.dscp, 46);
    EXPECT_EQ(r.valid[SWITCH_FIELD_DSCP], 1);
}

TEST_F(VlanInfoTest, ActionTagsAddedToRuleFieldSet) {
    switch_vlan_xlate_action act[2] = {};
    act[0].vid = 10;
    act[0].cos = 3;
    act[1].vid = 20;
    act[1].cos = SWITCH_COS_NONE;
    switch_rule_field_set r;
    // With two actions the first gives the C-tag and the second the S-tag. The second has no
    // priority, so its VLAN is marked valid and its priority is not.
    ASSERT_EQ(switch_convert_clause_to_rule_field(0, nullptr, 2, act, &r), 0);
    EXPECT_EQ(r.cvlan, 10);
    EXPECT_EQ(r.ccos, 3);
    EXPECT_EQ(r.svlan, 20);
    EXPECT_EQ(r.valid[SWITCH_RULE_VALID_CVLAN], 1);
    EXPECT_EQ(r.valid[SWITCH_RULE_VALID_CCOS], 1);
    EXPECT_EQ(r.valid[SWITCH_RULE_VALID_SVLAN], 1);
    EXPECT_EQ(r.valid[SWITCH_RULE_VALID_SCOS], 0);

    // The same result set is used again, so the valid bytes left from the previous call must be
    // cleared. VLAN 0 and priority 8 count as absent.
    act[0].vid = 0; // no VLAN
    act[0].cos = 8; // no priority
    ASSERT_EQ(switch_convert_clause_to_rule_field(0, nullptr, 2, act, &r), 0);
    EXPECT_EQ(r.valid[SWITCH_RULE_VALID_CVLAN], 0);
    EXPECT_EQ(r.valid[SWITCH_RULE_VALID_CCOS], 0);

    act[0].vid = 30;
    act[0].cos = 7;
    // With a single action its tag goes to the S-tag fields and not to the C-tag, so the meaning
    // of act[0] depends on the count.
    ASSERT_EQ(switch_convert_clause_to_rule_field(0, nullptr, 1, act, &r), 0);
    EXPECT_EQ(r.svlan, 30);
    EXPECT_EQ(r.scos, 7);
    EXPECT_EQ(r.valid[SWITCH_RULE_VALID_SVLAN], 1);
    EXPECT_EQ(r.valid[SWITCH_RULE_VALID_SCOS], 1);
    EXPECT_EQ(r.valid[SWITCH_RULE_VALID_CVLAN], 0);

    EXPECT_NE(switch_convert_clause_to_rule_field(0, nullptr, 1, act, nullptr), 0);
}

TEST_F(VlanInfoTest, InitAndCosValidity) {
    vlan_info t;
    std::memset(&t, 0, sizeof(t));
    switch_init_vlan_info(&t);
    EXPECT_EQ(t.tpid, 0x8100);
    EXPECT_EQ(t.cos, 255);
    EXPECT_EQ(t.vid, 65535);
    // Must simply return; there is nothing to check beyond not crashing.
    switch_init_vlan_info(nullptr);
    EXPECT_EQ(switch_check_cos_valid(0), 1);
    EXPECT_EQ(switch_check_cos_valid(7), 1);
    EXPECT_EQ(switch_check_cos_valid(8), 0);
    EXPECT_EQ(switch_check_cos_valid(255), 0);
}

// ------------------------------------------------------------------ dumps

TEST_F(VlanInfoTest, ClauseDumpFormats) {
    switch_profile_t cl[3];
    set_clause(&cl[0], SWITCH_FIELD_STPID, SWITCH_OP_EQUAL, 0x88A8);
    set_clause(&cl[1], SWITCH_FIELD_DST_MAC, SWITCH_OP_EQUAL, 0);
    const uint8_t mac[6] = {0x00, 0x0e, 0x5e, 0xab, 0xcd, 0xef};
    std::memcpy(cl[1].field_value.dst_mac, mac, 6);
    set_clause(&cl[2], SWITCH_FIELD_IP_VERSION, SWITCH_OP_EQUAL, 4);
    ConsoleCapture cap;
    // Only the error flag is set at this point, so the dump must print nothing. That also leaves
    // the capture empty for the exact comparison below.
    switch_show_clause(3, cl);
    EXPECT_EQ(cap.text(), "");
    g_switch_debug_flags = SWITCH_DEBUG_VLAN;
    switch_show_clause(3, cl);
    // The IP version clause gets its header line but no value line, so a clause without a printed
    // form still appears in the numbering.
    EXPECT_EQ(cap.text(), "[0 / 3]\r\nouter tpid: 0x88a8\r\n[1 / 3]\r\ndst mac: 000e5eabcdef\r\n[2 / 3]\r\n");
}

TEST_F(VlanInfoTest, OnuServiceDump) {
    // The request is a header followed by its services, so the buffer has room for one descriptor
    // beyond the header. It is zeroed, which leaves the rates and flags not set below as disabled.
    const size_t size = sizeof(onu_vlan_service) + sizeof(switch_vlan_xlate_profile);
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size]());
    auto *req = reinterpret_cast<onu_vlan_service *>(buf.get());
    // Printed as onu_id 4 in the expected text: the dump shows the internal number, one less than
    // the request's.
    req->onu_id = 5;
    req->onu_service_num = 1;
    req->up_rate = {1, 1000, 2000, 3000, 4000};
    switch_vlan_xlate_profile *s = &req->services[0];
    s->vlan_action_flag = SWITCH_VLAN_XLATE_NTO1 | SWITCH_SHARE_ONU_DN_RATE;
    s->vlan_tunnel_num = 1;
    s->vlan_tunnel_id[0] = 300;
    s->vlan_action_num = 1;
    // Appears as [8100 1 100]->[8100 2 200], which is TPID, priority and VLAN before and after the
    // action.
    set_action(&s->vlan_action[0], {2, 100, 200, 1, 2});
    s->dn_rate = {1, 5, 6, 7, 8};

    ConsoleCapture cap;
    switch_onu_vlan_service_input_params(3, req);
    EXPECT_EQ(cap.text(), "");
    g_switch_debug_flags = SWITCH_DEBUG_VLAN;
    switch_onu_vlan_service_input_params(3, req);
    const std::string t = cap.text();
    // The lines must come in this order. The second action is printed although the action count is
    // 1, and the ONU's downstream rate, never filled in, is reported as disabled.
    const char *expected[] = {
        "---------------onu qinq vlan service---------------\r",
        "port_no: 3, onu_id: 4\r\n",
        "onu up rate: cir 1000 cbs 2000 pir 3000 ebs 4000\r\n",
        "onu dn rate disabled\r",
        "**********service[0/1]: N:1 flag: 1**********\r\n",
        "tunnel[0/1]: 300\r\n",
        "vlan action num: 1\r\n",
        "vlan action[0] cmd: 2(0-add, 1-del, 2-replace, 3-transparent)\r\n",
        "[8100 1 100]->[8100 2 200] \r\n",
        "vlan action[1] cmd: 0(0-add, 1-del, 2-replace, 3-transparent)\r\n",
        "no share onu up rate\r",
        "share onu dn rate \r",
        "single service up rate disabled\r",
        "single service dn rate: cir 5 cbs 6 pir 7 ebs 8\r\n",
        "--------------onu qinq vlan service end-------------\r",
    };
    size_t pos = 0;
    for (const char *e : expected) {
        // Each search starts where the last match ended, which enforces the order. The final
        // comparison with the text's size shows that nothing follows the closing line.
        size_t at = t.find(e, pos);
        ASSERT_NE(at, std::string::npos) << e;
        pos = at + std::strlen(e);
    }
    EXPECT_EQ(pos, t.size());
}

TEST_F(VlanInfoTest, PortServiceDump) {
    auto s = make_profile();
    // The header of each tunnel line repeats the claimed 200, but the loop must end at index 143,
    // the last the array has.
    s->vlan_tunnel_num = 200; // bounded by the array
    s->vlan_action_num = 2;
    // Nine clauses are claimed, yet the dump may show only indexes 0 to 3, hence the check that no
    // line starts a clause 4.
    s->up_clauses_num = 9;
    set_clause(&s->up_clauses[0], SWITCH_FIELD_SVLAN, SWITCH_OP_EQUAL, 12);
    ConsoleCapture cap;
    g_switch_debug_flags = SWITCH_DEBUG_VLAN;
    switch_port_vlan_service_input_params(1, s.get(), 1);
    const std::string t = cap.text();
    EXPECT_NE(t.find("**********service[0/1]: N:1 flag: 0**********\n"), std::string::npos);
    EXPECT_NE(t.find("tunnel[143/200]: 0\n"), std::string::npos);
    EXPECT_EQ(t.find("tunnel[144/200]"), std::string::npos);
    EXPECT_NE(t.find("outer vid: 12\r\n"), std::string::npos);
    EXPECT_EQ(t.find("[4 / "), std::string::npos);
    EXPECT_NE(t.find("vlan action num: 2\n"), std::string::npos);
    EXPECT_NE(t.find("single service up rate disabled\n"), std::string::npos);
    // Unlike the ONU dump, which prints a line for sharing switched off, the port dump mentions
    // sharing only when its flag is set.
    EXPECT_EQ(t.find("share onu"), std::string::npos);
    EXPECT_EQ(t.find("\r\n**********"), std::string::npos);
    const std::string end = "---------------end---------------\r";
    // Needed before the substr: with a shorter text the unsigned difference would wrap and substr
    // would throw.
    ASSERT_GE(t.size(), end.size());
    EXPECT_EQ(t.substr(t.size() - end.size()), end);

    // Sets the upstream flag alone, so the upstream sharing line must appear and the downstream
    // one must not.
    s->vlan_action_flag = SWITCH_SHARE_ONU_UP_RATE;
    cap.clear();
    switch_port_vlan_service_input_params(1, s.get(), 1);
    EXPECT_NE(cap.text().find("share onu up rate \n"), std::string::npos);
    EXPECT_EQ(cap.text().find("dn rate \n"), std::string::npos);
}

} // namespace
