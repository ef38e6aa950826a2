// CPU packet path of the simulated network processor: frames trapped to the
// channels, received, sent, and written to pcap files.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "npd_api.h"
#include "npd_sim.h"

namespace {

using namespace npd_sim;

// Drives the simulated processor from both ends: the npd_sim calls inject or trap frames and read
// back what was sent, while the Npd_Api_Cputr calls register callbacks, receive and send as a
// driver would. An injected frame waits in its channel's queue, the registered callback is told
// the channel number, and a receive takes the frame out with its metadata. The fixture resets the
// simulator around each test and empties the list of notified channels. The drained flow list is
// left alone by the fixture, so the test that uses it clears it first.
std::vector<uint32_t> notified; // channels the notification callback was called for

void on_packet(uint32_t channel) { notified.push_back(channel); }

class NpdSimCpu : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        notified.clear();
    }
    void TearDown() override { reset(); }
};

// Builds a broadcast frame with EtherType 0x0806 whose payload bytes equal their own offset modulo
// 256, so a shifted or cut copy fails a memcmp. The last source byte tells frames apart. The
// header is written without a length check, so len must be at least 14.
std::vector<uint8_t> frame(uint8_t src_last, size_t len) {
    std::vector<uint8_t> f(len, 0);
    const uint8_t dst[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const uint8_t src[6] = {0x00, 0x11, 0x22, 0x33, 0x44, src_last};
    memcpy(f.data(), dst, 6);
    memcpy(f.data() + 6, src, 6);
    f[12] = 0x08;
    f[13] = 0x06;
    for (size_t i = 14; i < len; ++i)
        f[i] = static_cast<uint8_t>(i);
    return f;
}

TEST_F(NpdSimCpu, InjectedFramesNotifyAndAreReceivedInOrder) {
    ASSERT_EQ(0u, Npd_Api_Cputr_PacketNotifyReg(1, on_packet));
    // Channel 0 is valid, so the error can come from the null callback alone.
    EXPECT_EQ(kErrNull, Npd_Api_Cputr_PacketNotifyReg(0, nullptr));
    EXPECT_EQ(kErrParam, Npd_Api_Cputr_PacketNotifyReg(2, on_packet));
    std::vector<uint8_t> a = frame(1, 64), b = frame(2, 1500);
    ASSERT_EQ(0u, inject_packet(1, a.data(), 64, 56, 100, 3, 200));
    ASSERT_EQ(0u, inject_packet(1, b.data(), 1500, 29, 16368, 52, 0));
    EXPECT_EQ((std::vector<uint32_t>{1, 1}), notified);
    EXPECT_EQ(2u, rx_pending(1));

    std::vector<uint8_t> buf(2500, 0xEE);
    npd_pkt_info_t info;
    // The nonzero fill makes the later check of rsv0 meaningful: zero there means the receive
    // wrote the field.
    memset(&info, 0xAB, sizeof info);
    // The length works both ways: buffer capacity on entry, frame length on return. It has to be
    // set again before the next receive, or the 64 left by the first frame would be taken as the
    // capacity.
    uint32_t len = 2500;
    ASSERT_EQ(0u, Npd_Api_Cputr_ReceivePkt(1, buf.data(), &info, &len));
    EXPECT_EQ(64u, len);
    EXPECT_EQ(0, memcmp(a.data(), buf.data(), 64));
    EXPECT_EQ(56u, info.ptype);
    EXPECT_EQ(100u, info.flowid);
    EXPECT_EQ(3u, info.src_port);
    EXPECT_EQ(200u, info.gem_port);
    EXPECT_EQ(0u, info.rsv0);

    // A buffer too small is refused and the frame stays first in the queue.
    len = 1000;
    EXPECT_EQ(kErrTooSmall, Npd_Api_Cputr_ReceivePkt(1, buf.data(), &info, &len));
    EXPECT_EQ(1u, rx_pending(1));
    len = 2500;
    ASSERT_EQ(0u, Npd_Api_Cputr_ReceivePkt(1, buf.data(), &info, &len));
    EXPECT_EQ(1500u, len);
    EXPECT_EQ(0, memcmp(b.data(), buf.data(), 1500));
    EXPECT_EQ(16368u, info.flowid);
    EXPECT_EQ(kErrEmpty, Npd_Api_Cputr_ReceivePkt(1, buf.data(), &info, &len));
    EXPECT_EQ(kErrNull, Npd_Api_Cputr_ReceivePkt(1, nullptr, &info, &len));
    // Two frames were delivered; the receives refused for a small buffer, an empty queue and a
    // null pointer are not counted.
    EXPECT_EQ(2u, channel(1)->received);
}

// The callback runs outside the simulator's lock: it may fetch the frame at once.
std::vector<uint32_t> drained_flows;
void drain_now(uint32_t channel) {
    uint8_t buf[2500];
    npd_pkt_info_t info{};
    uint32_t len = sizeof buf;
    while (Npd_Api_Cputr_ReceivePkt(channel, buf, &info, &len) == 0) {
        drained_flows.push_back(info.flowid);
        // The receive has just replaced the capacity with the frame's length, so it is restored
        // before the next turn. The loop ends at the first nonzero result, which an empty queue
        // gives.
        len = sizeof buf;
    }
}

TEST_F(NpdSimCpu, CallbackMayReceiveAtOnce) {
    drained_flows.clear();
    ASSERT_EQ(0u, Npd_Api_Cputr_PacketNotifyReg(0, drain_now));
    std::vector<uint8_t> a = frame(1, 60);
    ASSERT_EQ(0u, inject_packet(0, a.data(), 60, 29, 11, 52, 0));
    ASSERT_EQ(0u, inject_packet(0, a.data(), 60, 29, 12, 52, 0));
    // The test body makes no receive call of its own, so these flows can only come from the
    // callback.
    EXPECT_EQ((std::vector<uint32_t>{11, 12}), drained_flows);
    EXPECT_EQ(0u, rx_pending(0));
}

TEST_F(NpdSimCpu, ResumeRaisesTheInterruptAgainWhileFramesWait) {
    ASSERT_EQ(0u, Npd_Api_Cputr_PacketNotifyReg(0, on_packet));
    std::vector<uint8_t> a = frame(1, 60);
    ASSERT_EQ(0u, inject_packet(0, a.data(), 60, 29, 1, 52, 0));
    ASSERT_EQ(0u, inject_packet(0, a.data(), 60, 29, 1, 52, 0));
    // Drops the calls made by the two injections, leaving those made by the resumes below.
    notified.clear();
    uint8_t buf[2500];
    npd_pkt_info_t info{};
    uint32_t len = sizeof buf;
    ASSERT_EQ(0u, Npd_Api_Cputr_ReceivePkt(0, buf, &info, &len));
    ASSERT_EQ(0u, Npd_Api_Cputr_RxIntrResume(0));
    EXPECT_EQ(std::vector<uint32_t>{0}, notified); // one left
    len = sizeof buf;
    ASSERT_EQ(0u, Npd_Api_Cputr_ReceivePkt(0, buf, &info, &len));
    ASSERT_EQ(0u, Npd_Api_Cputr_RxIntrResume(0));
    EXPECT_EQ(std::vector<uint32_t>{0}, notified); // queue empty: no new call
    // Both resumes count, including the one that raised no call.
    EXPECT_EQ(2u, channel(0)->resumed);
}

TEST_F(NpdSimCpu, TrapFollowsThePacketTypeMapAndInjectionRefusesBadFrames) {
    ASSERT_EQ(0u, Npd_Api_Cputr_SetToCpuChannelID(541, 0, 0));
    ASSERT_EQ(0u, Npd_Api_Cputr_SetToCpuChannelID(30, 0, 1));
    EXPECT_EQ(kErrParam, Npd_Api_Cputr_SetToCpuChannelID(30, 0, 2));
    // The refused mapping to channel 2 has left the earlier one in force.
    EXPECT_EQ(1, ptype_channel(30));
    EXPECT_EQ(-1, ptype_channel(31));
    std::vector<uint8_t> a = frame(1, 60);
    ASSERT_EQ(0u, trap_packet(541, a.data(), 60, 7, 1, 7));
    ASSERT_EQ(0u, trap_packet(30, a.data(), 60, 7, 1, 7));
    EXPECT_EQ(kErrNotFound, trap_packet(31, a.data(), 60, 7, 1, 7));
    EXPECT_EQ(1u, rx_pending(0));
    EXPECT_EQ(1u, rx_pending(1));
    EXPECT_EQ(kErrNull, inject_packet(0, nullptr, 60, 1, 1, 1, 1));
    EXPECT_EQ(kErrParam, inject_packet(0, a.data(), 0, 1, 1, 1, 1));
    EXPECT_EQ(kErrParam, inject_packet(2, a.data(), 60, 1, 1, 1, 1));
    // Still the one trapped frame: the refused injections queued nothing.
    EXPECT_EQ(1u, rx_pending(0));
}

TEST_F(NpdSimCpu, SentFramesAreKeptWithTheirParameters) {
    npd_flow_record_t r{};
    r.mng_port = 2;
    r.tunnel = 7;
    r.valid = 1;
    // Flow 9 is the one record added here, which is why sending by flow 9 works below and by flow
    // 10 gives kErrNotFound.
    ASSERT_EQ(0u, Npd_Api_Flow_AddFlow(9, &r));
    std::vector<uint8_t> a = frame(1, 64), b = frame(2, 100);
    // The initialisers are positional: the second value is read back below as flowid, the fourth
    // as phy_port, the fifth as tunnel and the seventh as bc_tunnel.
    struct Case {
        npd_send_param_t p;
        uint32_t rc;
    } cases[] = {
        {{NPD_SEND_TO_PORT, 0, 0, 52, 0, 0, 0, {}}, 0},
        {{NPD_SEND_BY_FLOW, 9, 0, 0, 0, 0, 0, {}}, 0},
        {{NPD_SEND_TO_GEM, 0, 0, 3, 4094, 0, 1, {}}, 0},
        {{NPD_SEND_BY_FLOW, 10, 0, 0, 0, 0, 0, {}}, kErrNotFound},
        {{NPD_SEND_TO_GEM, 0, 0, 52, 4094, 0, 1, {}}, kErrParam},
        {{4, 0, 0, 52, 0, 0, 0, {}}, kErrParam},
    };
    for (const Case &c : cases) {
        uint32_t len = 64;
        EXPECT_EQ(c.rc, Npd_Api_Cputr_SendPkt(0, &c.p, a.data(), &len)) << c.p.mode;
    }
    uint32_t zero = 0;
    EXPECT_EQ(kErrParam, Npd_Api_Cputr_SendPkt(0, &cases[0].p, a.data(), &zero));
    uint32_t len = 100;
    ASSERT_EQ(0u, Npd_Api_Cputr_SendPkt(0, &cases[0].p, b.data(), &len));
    const auto &out = sent();
    // Three of the six cases succeed and the 100-byte frame makes four; refused sends leave no
    // record.
    ASSERT_EQ(4u, out.size());
    EXPECT_EQ(52u, out[0].param.phy_port);
    EXPECT_EQ(9u, out[1].param.flowid);
    EXPECT_EQ(4094u, out[2].param.tunnel);
    EXPECT_EQ(1u, out[2].param.bc_tunnel);
    EXPECT_EQ(b, out[3].frame);
    EXPECT_EQ(4u, state().sent_total);
    clear_sent();
    EXPECT_TRUE(sent().empty());
}

TEST_F(NpdSimCpu, PcapFileHoldsBothDirectionsIntact) {
    if (!pcap_available())
        GTEST_SKIP() << "built without libpcap";
    std::vector<uint8_t> in = frame(0x0a, 60), out = frame(0x0b, 98);
    ASSERT_EQ(0u, inject_packet(0, in.data(), 60, 29, 1, 52, 0));
    npd_send_param_t p{};
    p.mode = NPD_SEND_TO_PORT;
    p.phy_port = 48;
    uint32_t len = 98;
    ASSERT_EQ(0u, Npd_Api_Cputr_SendPkt(0, &p, out.data(), &len));
    const std::string path = std::string(NPD_TEST_TMPDIR) + "/npd_cpu_test.pcap";
    // Removes a file left by an earlier run, which could otherwise pass for the new one.
    remove(path.c_str());
    ASSERT_TRUE(write_pcap(path, PcapDir::Both));
#ifdef NPD_TSHARK
    std::string cmd = std::string(NPD_TSHARK) + " -r " + path + " -T fields -e frame.len -e eth.src 2>/dev/null";
    FILE *pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string text;
    char buf[256];
    while (fgets(buf, sizeof buf, pipe))
        text += buf;
    pclose(pipe);
    EXPECT_EQ("60\t00:11:22:33:44:0a\n98\t00:11:22:33:44:0b\n", text);
#else
    GTEST_SKIP() << "tshark not found";
#endif
    ASSERT_TRUE(write_pcap(path, PcapDir::FromCpu));
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    fseek(f, 0, SEEK_END);
    // 24 + 16 + 98 = 138 bytes. The injected 60-byte frame would add another 76, so the size shows
    // that it was left out.
    EXPECT_EQ(24 + 16 + 98, ftell(f)); // file header, one record header, the frame
    fclose(f);
    remove(path.c_str());
}

} // namespace
