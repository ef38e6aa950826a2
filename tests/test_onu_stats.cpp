// ONU statistics: the counters of every flow of an ONU's transparent
// entries and their extension slots, summed from the simulated processor's
// flow counters, and cleared flow by flow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console_capture.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "test_security_support.h"

namespace {

using namespace sec_test;

// External ONU id, counted from 1. The tests also use kOnu + 1 as a neighbour whose flows must
// stay out of the sums and clears, so both values have to be ids the driver accepts (0 and 129 are
// refused below). Id 1 would not do here, because it is kept under internal ONU 128.
constexpr uint16_t kOnu = 9;

// Counters 0-7 of a flow: base + i, with the high words set so that a sum
// kept in 32 bits would show.
void set_counters(uint16_t flowid, uint64_t base) {
    uint64_t c[8];
    // With base 1000, c[0] is 0x1000003E8 and c[4] is 0x5000003EC. Both halves depend on the
    // index, so a driver that picks the wrong counter for a field gives a visibly wrong value.
    for (int i = 0; i < 8; ++i)
        c[i] = (static_cast<uint64_t>(i + 1) << 32) + base + static_cast<uint64_t>(i);
    // A fatal assertion in a void helper leaves only the helper. The test that called it runs on
    // with the flow's counters not set, so the first failure printed is the one to read.
    ASSERT_EQ(npd_sim::set_flow_counters(flowid, c), 0u);
}

// What set_counters(…, base) contributes to the record.
switch_onu_statis_t expected(std::initializer_list<uint64_t> bases) {
    // Fixes the mapping from processor counter to record field: 0 and 1 are received and sent
    // frames, 2 and 3 the dropped ones, 4 and 5 the octets. Counters 6 and 7 are filled by
    // set_counters() but belong to no field here, so a driver that added them in would fail. Bases
    // are summed, one per flow expected to count.
    switch_onu_statis_t s{};
    auto counter = [](uint64_t base, int i) { return (static_cast<uint64_t>(i + 1) << 32) + base + i; };
    for (uint64_t b : bases) {
        s.counter[SWITCH_STATIS_RX_OCTETS] += counter(b, 4);
        s.counter[SWITCH_STATIS_RX_FRAMES] += counter(b, 0);
        s.counter[SWITCH_STATIS_RX_DROPPED] += counter(b, 2);
        s.counter[SWITCH_STATIS_TX_OCTETS] += counter(b, 5);
        s.counter[SWITCH_STATIS_TX_FRAMES] += counter(b, 1);
        s.counter[SWITCH_STATIS_TX_DROPPED] += counter(b, 3);
    }
    return s;
}

void expect_record(const switch_onu_statis_t &got, const switch_onu_statis_t &want) {
    // Walks the whole record, not just the six fields expected() fills, so a value that strayed
    // into another position would fail too.
    for (uint32_t i = 0; i < SWITCH_ONU_STATIS_NUM; ++i)
        EXPECT_EQ(got.counter[i], want.counter[i]) << "counter " << i;
}

bool counters_zero(uint16_t flowid) {
    const npd_sim::Flow *f = npd_sim::flow(flowid);
    // A missing flow answers false, so EXPECT_TRUE cannot pass on a flow that has vanished. A
    // false result alone does not tell whether counters remain or the flow is gone.
    if (f == nullptr)
        return false;
    for (uint64_t c : f->counter)
        if (c != 0)
            return false;
    return true;
}

class OnuStatsTest : public CardTest {
protected:
    // Writes the slot straight into the table, without a service call. It does not touch the
    // entry's cmd, so the test must set the range bit itself for the slot to count. The slot index
    // is not checked.
    static uint16_t add_range_slot(vlan_transparent &e, uint32_t slot) {
        e.range_slot[slot].used = 1;
        e.range_slot[slot].flowid = make_flow();
        return e.range_slot[slot].flowid;
    }
    // Leaves tls_used of the entry alone; the caller sets it, since that field is what makes the
    // TLS slots count.
    static uint16_t add_tls_slot(vlan_transparent &e, uint32_t slot) {
        e.tls_slot[slot].used = 1;
        e.tls_slot[slot].flowid = make_flow();
        return e.tls_slot[slot].flowid;
    }
};

TEST_F(OnuStatsTest, NoFlowsGiveAnAllZeroRecord) {
    make_entry(kOnu + 1, 0, 1); // another ONU's flow
    set_counters(onu_table(kOnu + 1).entry[0].flowid, 5);
    switch_onu_statis_t s;
    // The fill pattern proves that the call writes the zeros itself, instead of leaving a record
    // the caller had already cleared.
    std::memset(&s, 0xAB, sizeof s);
    EXPECT_EQ(switch_vro40735_get_onu_statis(kPon, kOnu, &s), 0);
    expect_record(s, switch_onu_statis_t{});
}

TEST_F(OnuStatsTest, SixCountersSummedInSixtyFourBits) {
    const uint16_t a = make_entry(kOnu, 0, 1).flowid;
    // Entry 7 leaves a gap after entry 0, so a walk that stopped at the first free entry would
    // lose this flow.
    const uint16_t b = make_entry(kOnu, 7, 2).flowid;
    set_counters(a, 1000);
    set_counters(b, 0xFFFFFFF0u); // low words overflow 32 bits when added
    switch_onu_statis_t s{};
    EXPECT_EQ(switch_vro40735_get_onu_statis(kPon, kOnu, &s), 0);
    // For received frames the two flows give 0x1000003E8 + 0x1FFFFFFF0 = 0x3000003D8. The carry
    // out of the low word has to reach the high word.
    expect_record(s, expected({1000, 0xFFFFFFF0u}));
    // Through the exported call too.
    switch_onu_statis_t t{};
    EXPECT_EQ(qmdrv_switch_get_onu_statis(kPon, kOnu, &t), 0);
    expect_record(t, s);
}

TEST_F(OnuStatsTest, AFlowWhoseCountersCannotBeReadAddsNothing) {
    const uint16_t a = make_entry(kOnu, 0, 1).flowid;
    const uint16_t b = make_entry(kOnu, 1, 1).flowid;
    set_counters(a, 10);
    set_counters(b, 20);
    npd_sim::fail_call("Npd_Api_Stat_GetFlowStat"); // the first flow, a
    switch_onu_statis_t s{};
    // The answer stays 0 although one flow could not be read, so a caller cannot tell from the
    // result that the sum is incomplete.
    EXPECT_EQ(switch_vro40735_get_onu_statis(kPon, kOnu, &s), 0);
    expect_record(s, expected({20}));
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Stat_GetFlowStat"), 2u);
}

TEST_F(OnuStatsTest, ExtensionSlotsCountByTheEntrysKind) {
    // TLS entry: its TLS flows count, its range slots never (even with the
    // PON range bit).
    vlan_transparent &tls = make_entry(kOnu, 0, 1);
    // tls_used decides before cmd does: the entry also carries the PON range bit, yet its range
    // slot must stay out. That slot's base of 1000 would shift the sums clearly if it were read.
    tls.tls_used = 1;
    tls.cmd = SWITCH_TRANSPARENT_CMD_PON_RANGE;
    set_counters(tls.flowid, 1);
    set_counters(add_tls_slot(tls, 0), 2);
    set_counters(add_tls_slot(tls, 47), 3);
    set_counters(add_range_slot(tls, 0), 1000);
    // Range entries: ONU range bit, PON range bit.
    vlan_transparent &onu_range = make_entry(kOnu, 1, 1);
    onu_range.cmd = SWITCH_TRANSPARENT_CMD_ONU_RANGE;
    set_counters(onu_range.flowid, 4);
    set_counters(add_range_slot(onu_range, 2), 5);
    vlan_transparent &pon_range = make_entry(kOnu, 2, 1);
    pon_range.cmd = SWITCH_TRANSPARENT_CMD_PON_RANGE | SWITCH_TRANSPARENT_CMD_ONU_SERVICE;
    set_counters(pon_range.flowid, 6);
    set_counters(add_range_slot(pon_range, 1), 7);
    // Neither: range slots are not looked at.
    vlan_transparent &plain = make_entry(kOnu, 3, 1);
    plain.cmd = SWITCH_TRANSPARENT_CMD_ONU_SERVICE | SWITCH_TRANSPARENT_CMD_PON_TLS;
    set_counters(plain.flowid, 8);
    set_counters(add_range_slot(plain, 0), 2000);
    // A TLS slot without a flow behind it.
    tls.tls_slot[5].used = 1;
    // The slot is marked used but names no flow. It must be skipped before the processor is asked,
    // or the call count below would be 9.
    tls.tls_slot[5].flowid = SWITCH_QINQ_NO_FLOW;

    switch_onu_statis_t s{};
    EXPECT_EQ(switch_vro40735_get_onu_statis(kPon, kOnu, &s), 0);
    expect_record(s, expected({1, 2, 3, 4, 5, 6, 7, 8}));
    // Eight reads: three for the TLS entry (its own flow and slots 0 and 47), two for each range
    // entry and one for the plain entry. The count also catches a read whose result was thrown
    // away.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Stat_GetFlowStat"), 8u);
}

TEST_F(OnuStatsTest, OnuIdOneReadsInternalOnu128) {
    const uint16_t a = make_entry(1, 0, 1).flowid;
    ASSERT_EQ(&onu_table(1), &g_switch_onu_vlan_transparent[kPon - 1][127]);
    set_counters(a, 42);
    switch_onu_statis_t s{};
    EXPECT_EQ(switch_vro40735_get_onu_statis(kPon, 1, &s), 0);
    expect_record(s, expected({42}));
}

TEST_F(OnuStatsTest, BadInputGivesMinusOneAndWritesNothing) {
    const uint16_t a = make_entry(kOnu, 0, 1).flowid;
    set_counters(a, 42);
    const uint32_t saved_flags = g_switch_debug_flags;
    // The flag word is global, so it is saved first and put back after the checks. Those in
    // between are EXPECTs, which do not leave the test early and so let the restore run.
    g_switch_debug_flags |= SWITCH_DEBUG_VLAN;
    const uint64_t calls = npd_sim::total_calls();
    struct Case {
        uint16_t port, onu;
        const char *text;
    } cases[] = {{0, kOnu, "port_no para error!port_no=0"},
                 {17, kOnu, "port_no para error!port_no=17"},
                 {kPon, 0, "onu id 0 error"},
                 {kPon, 129, "onu id 129 error"}};
    for (const Case &c : cases) {
        switch_onu_statis_t s;
        std::memset(&s, 0xAB, sizeof s);
        ConsoleCapture cap;
        EXPECT_EQ(switch_vro40735_get_onu_statis(c.port, c.onu, &s), -1) << c.port << "/" << c.onu;
        EXPECT_EQ(switch_vro40735_clear_onu_statis(c.port, c.onu), -1) << c.port << "/" << c.onu;
        EXPECT_NE(cap.text().find(c.text), std::string::npos) << cap.text();
        // Eight bytes of the 0xAB fill: the refused call left the caller's record as it was.
        EXPECT_EQ(s.counter[0], 0xABABABABABABABABull);
        EXPECT_EQ(s.counter[SWITCH_STATIS_RX_OCTETS], 0xABABABABABABABABull);
    }
    {
        ConsoleCapture cap;
        EXPECT_EQ(switch_vro40735_get_onu_statis(kPon, kOnu, nullptr), -1);
        EXPECT_NE(cap.text().find("out para error!out=NULL"), std::string::npos); // not the valid port
        EXPECT_EQ(cap.text().find("port_no para error"), std::string::npos);
    }
    g_switch_debug_flags = saved_flags;
    EXPECT_EQ(npd_sim::total_calls(), calls);
    EXPECT_FALSE(counters_zero(a));
}

TEST_F(OnuStatsTest, ClearCallsEveryFlowOfTheOnu) {
    vlan_transparent &tls = make_entry(kOnu, 0, 1);
    tls.tls_used = 1;
    const uint16_t t0 = add_tls_slot(tls, 3);
    vlan_transparent &range = make_entry(kOnu, 4, 1);
    range.cmd = SWITCH_TRANSPARENT_CMD_ONU_RANGE;
    const uint16_t r0 = add_range_slot(range, 0);
    const uint16_t other = make_entry(kOnu + 1, 0, 1).flowid;
    const std::vector<uint16_t> mine = {tls.flowid, t0, range.flowid, r0};
    for (uint16_t f : mine)
        set_counters(f, f);
    set_counters(other, 1);

    // A refused clear does not stop the others, and is answered.
    npd_sim::fail_call("Npd_Api_Stat_ClearFlowStat", npd_sim::kErrInjected, false, 1);
    EXPECT_EQ(switch_vro40735_clear_onu_statis(kPon, kOnu), SWITCH_E_FAIL);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Stat_ClearFlowStat"), 4u);
    EXPECT_TRUE(counters_zero(tls.flowid));
    EXPECT_FALSE(counters_zero(t0));
    EXPECT_TRUE(counters_zero(range.flowid));
    EXPECT_TRUE(counters_zero(r0));
    EXPECT_FALSE(counters_zero(other));

    EXPECT_EQ(qmdrv_switch_clear_onu_statis(kPon, kOnu), 0);
    for (uint16_t f : mine)
        EXPECT_TRUE(counters_zero(f)) << f;
    switch_onu_statis_t s{};
    EXPECT_EQ(switch_vro40735_get_onu_statis(kPon, kOnu, &s), 0);
    expect_record(s, switch_onu_statis_t{});

    // A recorded flow the processor does not have has nothing to clear.
    range.range_slot[1].used = 1;
    range.range_slot[1].flowid = 9000;
    ASSERT_EQ(npd_sim::flow(9000), nullptr);
    EXPECT_EQ(switch_vro40735_clear_onu_statis(kPon, kOnu), 0);
    // 4 calls in the first clear, 4 in the second and 5 in the third, which also tries flow 9000.
    // A flow the processor does not know is thus still called for, but unlike the injected error
    // it does not spoil the result.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Stat_ClearFlowStat"), 13u);
}

} // namespace
