// CPU transmit path: the send request, destination choice, the send records
// handed to the processor, the downstream rewrite by flow, and the transmit
// task fed by the host's IP stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "switch_common.h"
#include "test_cpu_support.h"

using namespace cpu_test;

namespace {

// Sends frames through switch_vro40735_send_packet and the transmit task, then compares the frames
// and parameters the simulated driver recorded. A request in mode 1 names its destination kind,
// while in mode 3 the destination is looked up by the frame's VLAN and address in the software FDB
// or the processor's MAC table, and an unknown one is flooded. A destination on a PON port leaves
// by its flow (send mode 3), other frames leave by port (5) or by tunnel (6). The records add up
// until clear_sent(), so a test that sends again either clears them or counts the sum. No lock may
// be held when a test ends.
class CpuTx : public ::testing::Test {
protected:
    void SetUp() override { start_cpu_path(); }
    void TearDown() override { EXPECT_EQ(bep_sim::locks_held(), 0u); }

    // Keeps the frame alive for the request.
    struct Request {
        std::vector<uint8_t> frame;
        tx_info info{};
        // Pointer and length are filled in here and not in request(), so a Request that was copied
        // or moved points to its own frame. Each call writes pkt again and undoes a value a test
        // has put there.
        tx_info *get() {
            info.pkt = frame.data();
            info.length = static_cast<uint32_t>(frame.size());
            return &info;
        }
    };
    static Request request(uint32_t mode, uint32_t kind, std::vector<uint8_t> frame, uint16_t port = 0,
                           uint16_t tunnel = 0) {
        Request r;
        r.frame = std::move(frame);
        r.info.mode = mode;
        r.info.dest_kind = kind;
        r.info.port_no = port;
        r.info.tunnel_id = tunnel;
        return r;
    }
    // Takes the request by value, so a temporary can be passed and its frame lives until the send
    // has returned.
    static int32_t send(Request r) { return switch_vro40735_send_packet(0, r.get()); }
    // The length counts the VLAN tag: peer_frame(60) is 60 bytes in all. The same arguments give
    // the same bytes, which lets the tests build the expected frame by a second call.
    static std::vector<uint8_t> peer_frame(size_t length = 100, int vlan = 4091, uint8_t pcp = 0) {
        return make_frame(kPeerMac, kCardMac, vlan, length, pcp);
    }
};

// The limit is 2400 bytes: 2401 is refused with SWITCH_E_PARAM and leaves no record, 2400 goes out
// whole.
TEST_F(CpuTx, RequestIsCheckedBeforeAnythingIsSent) {
    ConsoleCapture cap;
    EXPECT_EQ(switch_vro40735_send_packet(0, nullptr), SWITCH_E_PARAM);
    EXPECT_NE(cap.text().find("Null pointer tx_info!"), std::string::npos);
    Request r = request(1, 3, peer_frame(2401));
    EXPECT_EQ(switch_vro40735_send_packet(0, r.get()), SWITCH_E_PARAM);
    r.get()->pkt = nullptr;
    // The info is passed directly, since another get() would replace the null pointer with the
    // frame's address.
    EXPECT_EQ(switch_vro40735_send_packet(0, &r.info), SWITCH_E_PARAM);
    EXPECT_EQ(sent_count(), 0u);

    EXPECT_EQ(send(request(1, 3, peer_frame(2400))), 0);
    auto sent = sent_copy();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].frame.size(), 2400u);

    // Without the port conversion function the send is refused as a bad parameter. The count below
    // stays 1 from the 2400 byte frame, as nothing was cleared in between.
    g_func_logicport_to_physicalport = nullptr;
    EXPECT_EQ(send(request(1, 3, peer_frame())), SWITCH_E_PARAM);
    EXPECT_EQ(sent_count(), 1u);
}

TEST_F(CpuTx, ModesAndDestinationKinds) {
    struct Send {
        uint32_t mode, port;
    };
    struct Case {
        uint32_t mode, kind;
        uint16_t port;
        int32_t result;
        std::vector<Send> sends;
    } cases[] = {
        {0, 3, 0, 0, {}},
        {2, 3, 0, 0, {}},
        {1, 9, 0, SWITCH_E_PARAM, {}}, // no such destination kind
        {1, 1, 5, 0, {{6, 4}}},
        {1, 1, 33, 0, {{5, 52}}},
        {1, 1, 34, 0, {{5, 48}}},
        {1, 1, 40, SWITCH_E_PARAM, {}}, // unmapped logical port
        {1, 2, 0, 0, {{6, 0}, {6, 1}, {6, 2}, {6, 3}}},
        {1, 3, 0, 0, {{5, 52}}},
        {1, 4, 0, 0, {{6, 0}, {6, 1}, {6, 2}, {6, 3}, {5, 52}}},
        {1, 5, 0, 0, {{5, 52}}},
        {5, 3, 0, 0, {{5, 52}}}, // only bits 0-1 are the mode
        {4, 3, 0, 0, {}},
    };
    for (const auto &c : cases) {
        npd_sim::clear_sent();
        EXPECT_EQ(send(request(c.mode, c.kind, peer_frame(), c.port, 300)), c.result) << c.mode << "/" << c.kind;
        auto sent = sent_copy();
        ASSERT_EQ(sent.size(), c.sends.size()) << c.mode << "/" << c.kind << "/" << c.port;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].param.mode, c.sends[i].mode) << i;
            EXPECT_EQ(sent[i].param.phy_port, c.sends[i].port) << i;
            EXPECT_EQ(sent[i].frame, peer_frame());
            if (c.sends[i].mode == 6) {
                EXPECT_EQ(sent[i].param.tunnel, 300u);
                EXPECT_EQ(sent[i].param.bc_tunnel, 0u);
            }
        }
    }
}

// The frame is padded at its end: the 60 given bytes stay as they are and bytes 60 to 63 are zero.
TEST_F(CpuTx, ShortFrameLeavesPaddedToSixtyFourBytes) {
    const std::vector<uint8_t> f = peer_frame(60);
    EXPECT_EQ(send(request(1, 3, f)), 0);
    auto sent = sent_copy();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].frame.size(), 64u);
    EXPECT_TRUE(std::equal(f.begin(), f.end(), sent[0].frame.begin()));
    for (size_t i = 60; i < 64; ++i)
        EXPECT_EQ(sent[0].frame[i], 0) << i;
}

// Nothing is in either MAC table, so mode 3 floods: one port send to uplink 52, then 16 tunnel
// sends to the physical ports 0 to 15, 17 records in all.
TEST_F(CpuTx, UnknownDestinationIsFloodedToTheUplinkAndEveryPonPort) {
    EXPECT_EQ(send(request(3, 0, peer_frame())), 0);
    auto sent = sent_copy();
    ASSERT_EQ(sent.size(), 17u);
    EXPECT_EQ(sent[0].param.mode, 5u);
    EXPECT_EQ(sent[0].param.phy_port, 52u);
    // Record 0 is the uplink, so record i belongs to PON port i - 1.
    for (uint32_t i = 1; i <= 16; ++i) {
        EXPECT_EQ(sent[i].param.mode, 6u);
        EXPECT_EQ(sent[i].param.phy_port, i - 1);
        EXPECT_EQ(sent[i].param.tunnel, 4094u);
        EXPECT_EQ(sent[i].param.bc_tunnel, 1u);
        EXPECT_EQ(sent[i].frame, peer_frame());
    }

    // A PON port without conversion is skipped, the others still get it.
    g_array_log2phy_port[7] = SWITCH_PORT_UNMAPPED;
    npd_sim::clear_sent();
    EXPECT_EQ(send(request(3, 0, peer_frame())), 0);
    sent = sent_copy();
    // The uplink and 15 PON ports. Logical port 7 is physical port 6, which must not appear, and
    // the flood still reports success.
    ASSERT_EQ(sent.size(), 16u);
    for (const auto &s : sent)
        EXPECT_NE(s.param.phy_port, 6u);
}

// The entry's port decides the way out: 48 is an uplink, so the frame leaves by port and
// unchanged, although the entry also carries the number 7 where a PON entry has its flow.
TEST_F(CpuTx, KnownUplinkDestinationGoesToItsPortOnly) {
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4091, kPeerMac, 48, 7, 0), 0);
    EXPECT_EQ(send(request(3, 0, peer_frame())), 0);
    auto sent = sent_copy();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param.mode, 5u);
    EXPECT_EQ(sent[0].param.phy_port, 48u);
    EXPECT_EQ(sent[0].frame, peer_frame());
}

TEST_F(CpuTx, PonDestinationGoesThroughItsFlowTaggedByTheDownstreamRule) {
    make_pon_flow(300, 3, 500);
    npd_vlan_oper_t dn = rule(1, 2, 100, 200);
    ASSERT_EQ(Npd_Api_Flow_SetDnVlanOperRule(300, &dn), 0u);
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4091, kPeerMac, 3, 300, 500), 0);

    struct Case {
        uint8_t outer_val, inner_val;
        uint32_t outer_mode, inner_mode;
        uint8_t frame_pcp;
        uint16_t outer, inner;
    } cases[] = {
        {5, 0, 4, 0, 0, 0xA064, 0x00C8}, // outer priority from the value, inner none
        {0, 3, 1, 4, 6, 0xC064, 0x60C8}, // outer copied from the frame's tag
        {7, 7, 2, 3, 6, 0x0064, 0x00C8}, // other modes give priority 0
    };
    for (const auto &c : cases) {
        npd_pri_policy_t pol{};
        pol.pri[0] = c.outer_val;
        pol.pri[1] = c.inner_val;
        pol.src1 = c.outer_mode;
        pol.src2 = c.inner_mode;
        ASSERT_EQ(Npd_Api_Flow_SetFlowPriPolicy(300, 1, &pol), 0u);
        npd_sim::clear_sent();
        const std::vector<uint8_t> f = peer_frame(100, 4091, c.frame_pcp);
        EXPECT_EQ(send(request(3, 0, f)), 0);
        auto sent = sent_copy();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].param.mode, 3u);
        EXPECT_EQ(sent[0].param.flowid, 300u);
        const std::vector<uint8_t> &o = sent[0].frame;
        ASSERT_EQ(o.size(), 104u);
        EXPECT_TRUE(std::equal(f.begin(), f.begin() + 12, o.begin()));
        EXPECT_EQ(be16(o, 12), 0x8100);
        EXPECT_EQ(be16(o, 14), c.outer);
        EXPECT_EQ(be16(o, 16), 0x8100);
        EXPECT_EQ(be16(o, 18), c.inner);
        EXPECT_TRUE(std::equal(f.begin() + 16, f.end(), o.begin() + 20));
    }
}

// The padding goes by the length after the rewrite. The rule takes off two tags, so 70 - 8 = 62
// bytes remain and two zeros follow. The eight bytes after the addresses are taken whatever they
// hold: here the first four are the tag.
TEST_F(CpuTx, RewrittenFrameShorterThanSixtyFourIsPaddedWithZeros) {
    make_pon_flow(300, 3, 500);
    npd_vlan_oper_t dn = rule(2, 0, 0, 0);
    ASSERT_EQ(Npd_Api_Flow_SetDnVlanOperRule(300, &dn), 0u);
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4091, kPeerMac, 3, 300, 500), 0);
    const std::vector<uint8_t> f = peer_frame(70);
    EXPECT_EQ(send(request(3, 0, f)), 0);
    auto sent = sent_copy();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t> &o = sent[0].frame;
    ASSERT_EQ(o.size(), 64u);
    EXPECT_TRUE(std::equal(f.begin() + 20, f.end(), o.begin() + 12)); // 62 bytes of frame
    EXPECT_EQ(o[62], 0);
    EXPECT_EQ(o[63], 0);
}

// The address is known to the processor alone, and the flow 300 found there is used just as one
// from the software FDB would be.
TEST_F(CpuTx, ProcessorMacTableIsAskedWhenTheSoftwareFdbDoesNotKnow) {
    make_pon_flow(300, 3, 500);
    // This rule removes and adds no tag, which is why the frame can be compared unchanged at the
    // end.
    npd_vlan_oper_t dn = rule(0, 0, 0, 0);
    ASSERT_EQ(Npd_Api_Flow_SetDnVlanOperRule(300, &dn), 0u);
    ASSERT_EQ(Npd_Api_Vlan_AddVsVlan(4091), 0u);
    ASSERT_EQ(npd_sim::add_mac(4091, kPeerMac, 300, 3), 0u);
    EXPECT_EQ(send(request(3, 0, peer_frame())), 0);
    auto sent = sent_copy();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param.mode, 3u);
    EXPECT_EQ(sent[0].param.flowid, 300u);
    EXPECT_EQ(sent[0].frame, peer_frame());
}

// With mode 1 and kind 1 the port is given, yet the destination is still looked up. An unknown one
// goes to the port's tunnel, with the broadcast mark for 4094 and 4095 and without it for others,
// 0 included.
TEST_F(CpuTx, SendToAPonPortUsesTheRequestTunnelUnlessTheDestinationIsKnown) {
    struct Case {
        uint16_t tunnel;
        uint32_t bc;
    } cases[] = {{4095, 1}, {4094, 1}, {300, 0}, {0, 0}};
    for (const auto &c : cases) {
        npd_sim::clear_sent();
        EXPECT_EQ(send(request(1, 1, peer_frame(), 5, c.tunnel)), 0);
        auto sent = sent_copy();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].param.mode, 6u);
        EXPECT_EQ(sent[0].param.phy_port, 4u);
        EXPECT_EQ(sent[0].param.tunnel, c.tunnel);
        EXPECT_EQ(sent[0].param.bc_tunnel, c.bc) << c.tunnel;
    }
    // Known: through its flow, the frame as given (no rewrite).
    make_pon_flow(300, 4, 500);
    // Applied to the frame, this rule would make it 104 bytes long, so an equal frame below shows
    // that it was left out here.
    npd_vlan_oper_t dn = rule(1, 2, 100, 200);
    ASSERT_EQ(Npd_Api_Flow_SetDnVlanOperRule(300, &dn), 0u);
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4091, kPeerMac, 4, 300, 500), 0);
    npd_sim::clear_sent();
    // The request's tunnel 4095 no longer counts: the known address leads to a send by flow 300.
    EXPECT_EQ(send(request(1, 1, peer_frame(), 5, 4095)), 0);
    auto sent = sent_copy();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param.mode, 3u);
    EXPECT_EQ(sent[0].param.flowid, 300u);
    EXPECT_EQ(sent[0].frame, peer_frame());
}

// The driver calls are made to fail one after the other. Whatever step fails, the send must give
// the lock back and return SWITCH_E_FAIL.
TEST_F(CpuTx, FailuresReleaseTheLockAndReportMinusOne) {
    // The driver refuses the send.
    int id = npd_sim::fail_call("Npd_Api_Cputr_SendPkt", npd_sim::kErrInjected, true);
    EXPECT_EQ(send(request(1, 3, peer_frame())), SWITCH_E_FAIL);
    EXPECT_EQ(bep_sim::locks_held(), 0u);
    npd_sim::clear_fault(id);

    // The first failure ends a flood: the uplink and PON port 1 went out.
    npd_sim::fail_call("Npd_Api_Cputr_SendPkt", npd_sim::kErrInjected, false, 2);
    EXPECT_EQ(send(request(3, 0, peer_frame())), SWITCH_E_FAIL);
    // The last argument of fail_call let two sends pass and the third failed. A refused send
    // leaves no record, so the failure further up adds nothing to this count.
    EXPECT_EQ(sent_count(), 2u);
    EXPECT_EQ(bep_sim::locks_held(), 0u);

    // Kind 4 adds the uplink's result to the last PON port's.
    npd_sim::clear_sent();
    // The four PON sends pass and the fifth, the uplink's, fails. The sum 0 + -1 gives
    // SWITCH_E_FAIL, although four frames have left.
    npd_sim::fail_call("Npd_Api_Cputr_SendPkt", npd_sim::kErrInjected, false, 4);
    EXPECT_EQ(send(request(1, 4, peer_frame())), SWITCH_E_FAIL);
    EXPECT_EQ(sent_count(), 4u);

    // The destination's flow cannot be read back.
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4091, kPeerMac, 3, 999, 0), 0);
    npd_sim::clear_sent();
    ConsoleCapture cap;
    EXPECT_EQ(send(request(3, 0, peer_frame())), SWITCH_E_FAIL);
    EXPECT_NE(cap.text().find("Npd_Api_Flow_GetDnVlanOperRule is error!\n"), std::string::npos);
    // Flow 999 now exists, so reading its rule succeeds and the send gets as far as the priority
    // policy, which is made to fail next.
    make_pon_flow(999, 3, 600);
    npd_sim::fail_call("Npd_Api_Flow_GetFlowPriPolicy");
    cap.clear();
    EXPECT_EQ(send(request(3, 0, peer_frame())), SWITCH_E_FAIL);
    EXPECT_NE(cap.text().find("Npd_Api_Flow_GetFlowPriPolicy is error!\n"), std::string::npos);
    EXPECT_EQ(sent_count(), 0u);
    EXPECT_EQ(bep_sim::locks_held(), 0u);
}

// Taking two tags off needs the 12 address bytes and 8 more, so 19 bytes are one too few. The
// frame is refused before the output is written, and a missing output buffer gives the same
// result.
TEST_F(CpuTx, DownstreamRewriteRefusesFramesThatDoNotFit) {
    make_pon_flow(300, 3, 500);
    npd_vlan_oper_t dn = rule(2, 0, 0, 0);
    ASSERT_EQ(Npd_Api_Flow_SetDnVlanOperRule(300, &dn), 0u);
    // The fill value shows whether a refused rewrite has touched the output.
    std::vector<uint8_t> out(SWITCH_CPU_PKT_BUF_SIZE, 0xEE);
    uint32_t out_len = 0;
    const std::vector<uint8_t> f = peer_frame(19);
    EXPECT_EQ(switch_cpu_modify_tx_packet_vlan_by_flowid(300, f.data(), 19, out.data(), &out_len), SWITCH_E_FAIL);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(switch_cpu_modify_tx_packet_vlan_by_flowid(300, f.data(), 19, nullptr, &out_len), SWITCH_E_FAIL);
}

TEST_F(CpuTx, DebugTraceFollowsTheFilterCount) {
    switch_cpu_debug_filter filter;
    switch_cpu_debug_struct_init(&filter);
    filter.all = 1;
    // One frame may be traced. The first send uses the count up, and the second, the same frame,
    // prints no flood line although the debug switch is still on.
    filter.count = 1;
    switch_enable_tx_debug(&filter, 1);
    switch_debug_control(SWITCH_DEBUG_TX, 1);
    ConsoleCapture cap;
    EXPECT_EQ(send(request(3, 0, peer_frame())), 0);
    std::string text = cap.text();
    EXPECT_NE(text.find("], tick = "), std::string::npos);
    EXPECT_NE(text.find("vs_vlanid = 4091\r\n"), std::string::npos);
    EXPECT_NE(text.find("!!!!!!!!!!!!!!!!!!!!!!!!!, unknow pkt flood! \n"), std::string::npos);
    // The first trace is removed here, as the capture would otherwise still contain the text the
    // second check must not find.
    cap.clear();
    EXPECT_EQ(send(request(3, 0, peer_frame())), 0);
    EXPECT_EQ(cap.text().find("unknow pkt flood!"), std::string::npos);
    switch_debug_control(SWITCH_DEBUG_TX, 0);
}

TEST_F(CpuTx, ExportedApiReachesTheCpuPath) {
    Request r = request(1, 4, peer_frame());
    EXPECT_EQ(qmdrv_switch_send_packet(0, r.get()), 0);
    EXPECT_EQ(sent_count(), 5u);
    Request big = request(1, 4, peer_frame(2401));
    // The exported call reports the frame that is too long as SWITCH_E_FAIL, where the direct call
    // in the first test returned SWITCH_E_PARAM.
    EXPECT_EQ(qmdrv_switch_send_packet(0, big.get()), SWITCH_E_FAIL);
    EXPECT_EQ(sent_count(), 5u);

    ASSERT_EQ(qmdrv_switch_reg_rx_handle(0, 3, recording_handler<4>), 0);
    npd_pkt_info_t i{};
    i.src_port = 52;
    std::vector<uint8_t> f = peer_frame();
    EXPECT_EQ(switch_vro_rx_handle(1, f.data(), &i, static_cast<uint32_t>(f.size())), 0); // VLAN 4091: IP stack
    // The registered handler and the IP stack both get the frame: one does not keep it from the
    // other.
    ASSERT_EQ(RxRecorder::get().size(), 1u);
    EXPECT_EQ(vnetdev_sim::delivered_count(), 1u);
}

// ------------------------------------------------------------ task

TEST_F(CpuTx, TransmitTaskSendsWhatTheIpStackHands) {
    // The task must be waiting in its device read before a frame is pushed. The same wait after
    // the sends shows that the task has finished with the frame and come back for the next.
    ASSERT_TRUE(vnetdev_sim::wait_send_waiters(1, 20000));
    // Untagged from the IP stack: the host's default handler tags it.
    const std::vector<uint8_t> plain = make_frame(kPeerMac, kCardMac, -1, 96);
    ASSERT_TRUE(vnetdev_sim::push_to_card(plain.data(), plain.size()));
    // No table knows the destination, so the single frame becomes the 17 sends of a flood.
    ASSERT_TRUE(eventually([] { return sent_count() == 17; }));
    ASSERT_TRUE(vnetdev_sim::wait_send_waiters(1, 20000));
    auto sent = sent_copy();
    std::vector<uint8_t> tagged(plain.begin(), plain.begin() + 12);
    // 0x0FFB is VLAN 4091 with priority 0. The tag goes in after the 12 address bytes, so 96 bytes
    // become 100.
    const uint8_t tag[4] = {0x81, 0x00, 0x0F, 0xFB};
    tagged.insert(tagged.end(), tag, tag + 4);
    tagged.insert(tagged.end(), plain.begin() + 12, plain.end());
    EXPECT_EQ(sent[0].param.phy_port, 52u);
    EXPECT_EQ(sent[0].frame, tagged);

    // A frame larger than the room is refused by the device; the task goes on.
    npd_sim::clear_sent();
    switch_debug_control(SWITCH_DEBUG_TX, 1);
    ConsoleCapture cap;
    // One byte more than the task's room: the 2300 byte frame further down passes.
    const std::vector<uint8_t> big = make_frame(kPeerMac, kCardMac, 4091, 2301);
    ASSERT_TRUE(vnetdev_sim::push_to_card(big.data(), big.size()));
    ASSERT_TRUE(eventually([] { return vnetdev_sim::send_failures() == 1; }));
    // After a failed read the task pauses a tick (the poll sleeps too).
    ASSERT_TRUE(eventually([] { return ManualClock::get().sleepers() == 2; }));
    EXPECT_NE(cap.text().find("read packt fail, rv = -2,!!!!!!!\n"), std::string::npos);
    switch_debug_control(SWITCH_DEBUG_TX, 0);
    // Time is moved by hand here. Without this tick the task would stay in its pause and never
    // read the next frame.
    ManualClock::get().advance(1);

    // With the destination known on uplink 52, the next frame gives one send in place of 17.
    ASSERT_EQ(switch_cpu_create_sw_fdb_entry(4091, kPeerMac, 52, 0, 0), 0);
    const std::vector<uint8_t> known = make_frame(kPeerMac, kCardMac, 4091, 2300);
    ASSERT_TRUE(vnetdev_sim::push_to_card(known.data(), known.size()));
    ASSERT_TRUE(eventually([] { return sent_count() == 1; }));
    sent = sent_copy();
    EXPECT_EQ(sent[0].param.mode, 5u);
    EXPECT_EQ(sent[0].frame, known);
    ASSERT_TRUE(vnetdev_sim::wait_send_waiters(1, 20000));
}

} // namespace
