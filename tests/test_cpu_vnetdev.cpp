// The virtual network device stand-in: the host's default VLAN handlers,
// handler order, the frames going up, and the blocking send with its
// shut-down.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "test_cpu_support.h"

using namespace cpu_test;

namespace {

class Vnetdev : public ::testing::Test {
protected:
    void SetUp() override { vnetdev_sim::reset(); }
};

TEST_F(Vnetdev, DefaultRemoveTakesTheTagOffInPlace) {
    std::vector<uint8_t> f = make_frame(kPeerMac, kCardMac, 4089, 64);
    uint8_t *p = f.data();
    uint32_t len = 64;
    ASSERT_EQ(vnetdev_default_vlan_remove(&p, &len, 0), 0);
    // The addresses move four bytes up over the tag and the start follows them, so the data behind
    // the tag stays where it was.
    EXPECT_EQ(p, f.data() + 4);
    EXPECT_EQ(len, 60u);
    std::vector<uint8_t> want = make_frame(kPeerMac, kCardMac, -1, 60);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 14), std::vector<uint8_t>(want.begin(), want.begin() + 14));
    // Untagged passes; too short is dropped.
    std::vector<uint8_t> plain = make_frame(kPeerMac, kCardMac, -1, 60);
    p = plain.data();
    len = 60;
    EXPECT_EQ(vnetdev_default_vlan_remove(&p, &len, 0), 0);
    EXPECT_EQ(p, plain.data());
    EXPECT_EQ(len, 60u);
    // Shorter than the 12 bytes of the two addresses.
    len = 11;
    EXPECT_NE(vnetdev_default_vlan_remove(&p, &len, 0), 0);
    EXPECT_NE(vnetdev_default_vlan_remove(nullptr, &len, 0), 0);
}

TEST_F(Vnetdev, DefaultAddTagsUntaggedFramesWithTheManagementVlan) {
    std::vector<uint8_t> buf(100, 0);
    const std::vector<uint8_t> plain = make_frame(kPeerMac, kCardMac, -1, 60);
    std::copy(plain.begin(), plain.end(), buf.begin() + 20);
    uint8_t *p = buf.data() + 20;
    uint32_t len = 60;
    vnetdev_sim::set_manage_vlan(4089);
    ASSERT_EQ(vnetdev_default_vlan_add(&p, &len, 20), 0);
    // The third argument is the free room before the frame. Of the 20 bytes the tag uses four, so
    // the start moves from 20 to 16 and the length grows from 60 to 64.
    EXPECT_EQ(p, buf.data() + 16);
    EXPECT_EQ(len, 64u);
    std::vector<uint8_t> got(p, p + len);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 12, got.begin()));
    EXPECT_EQ(be16(got, 12), 0x8100);
    EXPECT_EQ(be16(got, 14), 4089);
    EXPECT_TRUE(std::equal(plain.begin() + 12, plain.end(), got.begin() + 16));
    // Already tagged: unchanged.  No headroom: dropped, nothing written.
    EXPECT_EQ(vnetdev_default_vlan_add(&p, &len, 16), 0);
    EXPECT_EQ(len, 64u);
    std::vector<uint8_t> tight = plain;
    p = tight.data();
    len = 60;
    // Three bytes of room cannot take a four byte tag, and the frame must come back untouched.
    EXPECT_NE(vnetdev_default_vlan_add(&p, &len, 3), 0);
    EXPECT_EQ(tight, plain);
}

// The handlers take no argument of the caller's, so they note their calls in this shared list. A
// test empties it before it sends a frame.
std::vector<int> g_order;
int32_t order_a(uint8_t **, uint32_t *, uint32_t) { return (g_order.push_back(1), 0); }
int32_t order_b(uint8_t **, uint32_t *, uint32_t) { return (g_order.push_back(2), 0); }
int32_t order_c(uint8_t **, uint32_t *, uint32_t) { return (g_order.push_back(3), 0); }
int32_t drop_all(uint8_t **, uint32_t *, uint32_t) { return 1; }
// Returns 0, so just the length it leaves behind, 1064 for a frame of 64, can give it away.
int32_t grow_past_end(uint8_t **, uint32_t *length, uint32_t) { return (*length += 1000, 0); }

// Added with priorities 5, 9 and 5, the handlers run as 2, 1, 3: the highest first, then the two
// equal ones as they were added. The null handler is refused and takes no place in the list.
TEST_F(Vnetdev, HandlersRunByDescendingPriorityEqualOnesInOrder) {
    EXPECT_NE(virtualNetDevPktHandlerRxAdd(5, nullptr), 0);
    ASSERT_EQ(virtualNetDevPktHandlerRxAdd(5, order_a), 0);
    ASSERT_EQ(virtualNetDevPktHandlerRxAdd(9, order_b), 0);
    ASSERT_EQ(virtualNetDevPktHandlerRxAdd(5, order_c), 0);
    EXPECT_EQ(vnetdev_sim::rx_handlers().size(), 3u);
    g_order.clear();
    std::vector<uint8_t> f = make_frame(kPeerMac, kCardMac, 4091, 64);
    uint32_t len = 64;
    ASSERT_EQ(virtualNetDevRecv(f.data(), &len), 0);
    EXPECT_EQ(g_order, (std::vector<int>{2, 1, 3}));
    auto up = vnetdev_sim::delivered();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].raw, f);
    EXPECT_EQ(up[0].frame, f);
}

TEST_F(Vnetdev, HandlerThatOverrunsItsFrameIsDropped) {
    ASSERT_EQ(virtualNetDevPktHandlerRxAdd(5, grow_past_end), 0);
    std::vector<uint8_t> f = make_frame(kPeerMac, kCardMac, 4091, 64);
    uint32_t len = 64;
    ASSERT_EQ(virtualNetDevRecv(f.data(), &len), 0);
    auto up = vnetdev_sim::delivered();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_TRUE(up[0].dropped);
}

// A null pointer or a length of 0 is an error and gives -1. A frame dropped by a handler still
// returns 0, and the drop shows just in the record, whose frame is empty.
TEST_F(Vnetdev, RecvRefusesBadFramesAndReportsDrops) {
    uint32_t len = 0;
    uint8_t byte = 0;
    EXPECT_EQ(virtualNetDevRecv(&byte, &len), -1);
    EXPECT_EQ(virtualNetDevRecv(nullptr, &len), -1);
    ASSERT_EQ(virtualNetDevPktHandlerRxAdd(1, drop_all), 0);
    std::vector<uint8_t> f = make_frame(kPeerMac, kCardMac, 4091, 64);
    len = 64;
    EXPECT_EQ(virtualNetDevRecv(f.data(), &len), 0);
    auto up = vnetdev_sim::delivered();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_TRUE(up[0].dropped);
    EXPECT_TRUE(up[0].frame.empty());
}

TEST_F(Vnetdev, SendWaitsForTheIpStackAndShutdownWakesIt) {
    std::vector<uint8_t> buf(300, 0);
    // 99 is none of the results checked here, so it shows a send that never returned.
    int32_t first = 99, second = 99;
    uint8_t *start = nullptr;
    uint32_t length = 0;
    // The first send blocks until a frame is pushed, the second until the shut-down. The second
    // has its own start and length, so the first one's results are still there to be checked.
    std::thread t([&] {
        start = buf.data() + 200;
        length = 100;
        first = virtualNetDevSend(buf.data(), 300, &start, &length);
        uint8_t *s2 = buf.data() + 200;
        uint32_t l2 = 100;
        second = virtualNetDevSend(buf.data(), 300, &s2, &l2);
    });
    ASSERT_TRUE(vnetdev_sim::wait_send_waiters(1, 20000));
    const std::vector<uint8_t> f = make_frame(kPeerMac, kCardMac, 4091, 80);
    ASSERT_TRUE(vnetdev_sim::push_to_card(f.data(), f.size()));
    ASSERT_TRUE(vnetdev_sim::wait_send_waiters(1, 20000));
    vnetdev_sim::shutdown();
    // The thread writes these variables without a lock, so they may be read only after the join.
    t.join();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(start, buf.data() + 200);
    // The length goes in as the room, 100, and comes back as the size of the frame.
    EXPECT_EQ(length, 80u);
    EXPECT_TRUE(std::equal(f.begin(), f.end(), buf.begin() + 200));
    EXPECT_EQ(second, -1);
    EXPECT_EQ(vnetdev_sim::taken_by_card(), 1u);

    // Too large for the room: refused and dropped.
    vnetdev_sim::reset();
    // One byte more than the room of 100.
    const std::vector<uint8_t> big = make_frame(kPeerMac, kCardMac, 4091, 101);
    ASSERT_TRUE(vnetdev_sim::push_to_card(big.data(), big.size()));
    start = buf.data() + 200;
    length = 100;
    EXPECT_EQ(virtualNetDevSend(buf.data(), 300, &start, &length), -2);
    EXPECT_EQ(vnetdev_sim::pending_to_card(), 0u);
    // A start outside the buffer is refused at once.
    start = buf.data() + 301;
    EXPECT_EQ(virtualNetDevSend(buf.data(), 300, &start, &length), -1);
}

TEST_F(Vnetdev, SendRunsTxHandlersWithinTheBuffer) {
    ASSERT_EQ(virtualNetDevPktHandlerTxAdd(10, vnetdev_default_vlan_add), 0);
    std::vector<uint8_t> buf(300, 0);
    const std::vector<uint8_t> plain = make_frame(kPeerMac, kCardMac, -1, 80);
    ASSERT_TRUE(vnetdev_sim::push_to_card(plain.data(), plain.size()));
    uint8_t *start = buf.data() + 200;
    uint32_t length = 100;
    ASSERT_EQ(virtualNetDevSend(buf.data(), 300, &start, &length), 0);
    // The tag is put before the frame at 200, in the buffer's own free room: the start becomes 196
    // and the length 84. The tag's VLAN then lies at bytes 14 and 15 of the frame.
    EXPECT_EQ(start, buf.data() + 196);
    EXPECT_EQ(length, 84u);
    EXPECT_EQ(buf[196 + 14], 0x0F);
    EXPECT_EQ(buf[196 + 15], 0xFB); // 4091
    // Without headroom the handler drops the frame.
    ASSERT_TRUE(vnetdev_sim::push_to_card(plain.data(), plain.size()));
    start = buf.data();
    length = 100;
    // At the buffer's first byte there is no room for a tag. The handler's drop is reported as -3,
    // apart from -2 for a frame that is too large and -1 for a bad start or a shut-down.
    EXPECT_EQ(virtualNetDevSend(buf.data(), 300, &start, &length), -3);
}

} // namespace
