// Traffic in the simulator: frames put in and read out with the shell's sim
// commands, the capture file, the host's relay of trapped frames, and the
// TAP devices that carry real frames of the kernel to and from the card
// (those need root and /dev/net/tun, and are skipped without them).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_port.h"
#include "shell_sim.h"
#include "sim_commands.h"
#include "sim_relay.h"
#include "sim_tap.h"
#include "sim_traffic.h"
#include "test_datapath_support.h"
#include "test_service_support.h"
#include "vnetdev_sim.h"

namespace {

using namespace dp_test;
using npd_sim::Egress;

Mac card_mac() { return Mac{g_cpu_addr[0], g_cpu_addr[1], g_cpu_addr[2], g_cpu_addr[3], g_cpu_addr[4], g_cpu_addr[5]}; }

// Waits (real time) until the condition holds; false after 10 seconds.
template <typename Fn> bool eventually(Fn &&fn) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fn()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// ------------------------------------------------------------ hex

TEST(SimHex, FramesAreHexPairsWithOptionalSeparators) {
    const struct {
        const char *text;
        bool ok;
        Bytes bytes;
    } cases[] = {
        {"0010ff", true, {0x00, 0x10, 0xff}},
        {"00:10:FF", true, {0x00, 0x10, 0xff}},
        {"00-10:ff", true, {0x00, 0x10, 0xff}},
        {"0010:ff", true, {0x00, 0x10, 0xff}},
        {"", false, {}},
        {"001", false, {}},
        {"0:010", false, {}}, // a separator inside a byte
        {":0010", false, {}},
        {"0010:", false, {}},
        {"00::10", false, {}},
        {"00 10", false, {}},
        {"00g0", false, {}},
        {"0x0010", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Bytes out = {0x55};
        EXPECT_EQ(sim_parse_hex(c.text, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.bytes : Bytes{0x55});
    }
    EXPECT_EQ(sim_hex({0x00, 0xab, 0x10}), "00ab10");
}

// ------------------------------------------------------------ the shell

// The card as the simulator brings it up: both stages, the uplink enabled
// with link, the relay registered, the sim commands in the shell.
class SimTraffic : public ::testing::Test {
protected:
    void SetUp() override {
        {
            ConsoleCapture quiet;
            ASSERT_EQ(qmdrv_switch_init(0, 1), 0);
            ASSERT_EQ(qmdrv_switch_init(0, 2), 0);
        }
        ASSERT_EQ(sim_install_commands(), 0);
        ASSERT_EQ(qmdrv_switch_set_port_enable(0, SWITCH_LPORT_UPLINK, 1), 0);
        npd_sim::set_link(52, 1);
        ASSERT_EQ(sim_relay_start(), 0);
        npd_sim::take_egress();
    }
    void TearDown() override { sim_tap_remove_all(); }
    int run(const std::string &line) {
        session_.clear();
        ConsoleCapture quiet; // the library's own messages
        return session_.run(line);
    }
    std::string out() const { return session_.output(); }
    // Runs a line that must succeed; its output.
    std::string ok(const std::string &line) {
        EXPECT_EQ(run(line), CMD_SUCCESS) << line << "\n" << out();
        return out();
    }
    // ONU 3 of PON port 1 on the management VLAN 4089, tunnel 30 (volt 0).
    static void management_tunnel() {
        switch_transparent_elem e = svc_test::elem(30, 4089, svc_test::kNone, 1, 0);
        ASSERT_EQ(qmdrv_switch_add_transparent_service(0, 1, 3, &e, 1, 0, 0), 0);
    }
    // ONU 2 of PON port 1, tunnel 17, C-VLAN 100 translated to 200 (volt 0).
    void translation() {
        ASSERT_NE(ok("switch test vlanservice 1 2 17 100 200").find("translated to 200"), std::string::npos);
    }
    shell_sim::Session session_;
};

TEST_F(SimTraffic, AFrameGoesUpTranslatedAndTheAnswerComesBack) {
    translation();
    const Bytes up = data_frame(kServerMac, kOnuMac, {{100}});
    EXPECT_EQ(ok("sim inject pon 1 gem 17 " + sim_hex(up)), "in at pon 1 gem 17: 64 bytes\r\n");
    EXPECT_EQ(ok("sim egress hex"), "uplink 33 " + sim_hex(data_frame(kServerMac, kOnuMac, {{200}})) + "\r\n");
    EXPECT_EQ(ok("sim egress"), "nothing left the card since the last sim egress\r\n");
    // The answer, with colons this time.
    std::string text = sim_hex(data_frame(kOnuMac, kServerMac, {{200}}, 7));
    for (size_t i = text.size() - 2; i > 0; i -= 2)
        text.insert(i, ":");
    EXPECT_EQ(ok("sim inject uplink 33 " + text), "in at uplink 33: 64 bytes\r\n");
    EXPECT_EQ(ok("sim egress hex"), "pon 1 gem 17 " + sim_hex(data_frame(kOnuMac, kServerMac, {{100}}, 7)) + "\r\n");
}

// What left, decoded: where (the card's numbers, the physical port in
// brackets), the addresses, the tags with their TPIDs, the type, the length.
TEST_F(SimTraffic, EgressIsDecodedOneLineAFrame) {
    translation();
    ok("sim inject pon 1 gem 17 " + sim_hex(data_frame(kServerMac, kOnuMac, {{100}})));
    EXPECT_EQ(ok("sim egress"), "uplink 33 [52]: 00:10:94:00:01:01 > 00:25:90:aa:bb:cc, vlan 200 pri 0 (0x8100), "
                                "ethertype 0x88b5, length 64\r\n");
    ok("sim inject uplink 33 " + sim_hex(data_frame(kOnuMac, kServerMac, {{200}})));
    EXPECT_EQ(ok("sim egress"), "pon 1 [0] gem 17 flow 0: 00:25:90:aa:bb:cc > 00:10:94:00:01:01, vlan 100 pri 0 "
                                "(0x8100), ethertype 0x88b5, length 64\r\n");
    ok("sim inject pon 1 gem 17 " + sim_hex(data_frame(kServerMac, kOnuMac, {{300}})));
    EXPECT_EQ(ok("sim egress"), "drop no-flow at pon 1 [0] gem 17: 00:10:94:00:01:01 > 00:25:90:aa:bb:cc, vlan 300 "
                                "pri 0 (0x8100), ethertype 0x88b5, length 64\r\n");
}

// Drops by reason since start-up, and again from a clear.
TEST_F(SimTraffic, DropsAreCountedByReason) {
    EXPECT_EQ(ok("sim drops"), "no frame dropped since start-up\r\n");
    translation();
    const Bytes other = data_frame(kServerMac, kOnuMac, {{300}});
    ok("sim inject pon 1 gem 17 " + sim_hex(other));
    EXPECT_EQ(ok("sim drops"), "frames dropped since start-up, by reason:\r\n  no-flow                1\r\n"
                               "  total                  1\r\n");
    ok("sim inject pon 1 gem 18 " + sim_hex(other));
    ok("sim inject pon 1 gem 17 " + sim_hex(other));
    EXPECT_NE(
        ok("sim drops").find("  no-flow                2\r\n  no-gem-mapping         1\r\n  total                  3"),
        std::string::npos)
        << out();
    EXPECT_EQ(ok("sim drops clear"), "drop counts cleared\r\n");
    EXPECT_EQ(ok("sim drops"), "no frame dropped since the last sim drops clear\r\n");
    EXPECT_TRUE(npd_sim::drop_counts().empty());
}

// A frame's way, step by step, each step naming its record; nothing is sent,
// counted, learnt or recorded.
TEST_F(SimTraffic, ExplainShowsTheWayAndChangesNothing) {
    translation();
    const Bytes up = data_frame(kServerMac, kOnuMac, {{100}});
    const std::string json = npd_sim::dump_json(0);
    const std::string x = ok("sim explain pon 1 gem 17 " + sim_hex(up));
    for (const char *says : {"classify: flow 0 takes vlan 100", "by port mapping of flow 0: outer VLAN 100",
                             "VS VLAN: VS VLAN 200 (volt 0, VLAN 200)", "becomes vlan 200 pri 0 (0x8100)",
                             "by up rule of flow 0: remove 1, add 1 (vlan 200 TPID 0x8100)", "uplink: uplink 33 [52]",
                             "learning: source 00:10:94:00:01:01 is learnt on flow 0",
                             "result: uplink 33 [52]: 00:10:94:00:01:01 > 00:25:90:aa:bb:cc, vlan 200"})
        EXPECT_NE(x.find(says), std::string::npos) << says << "\n" << x;
    size_t steps = 0;
    for (size_t at = x.find("       by "); at != std::string::npos; at = x.find("       by ", at + 1))
        ++steps;
    EXPECT_GE(steps, 3u) << x;
    EXPECT_EQ(npd_sim::dump_json(0), json); // no counter, MAC entry or anything else moved
    EXPECT_EQ(npd_sim::egress_pending(), 0u);
    EXPECT_EQ(ok("sim egress"), "nothing left the card since the last sim egress\r\n");
    EXPECT_TRUE(npd_sim::drop_counts().empty());
    // The same frame sent goes the way explained.
    ok("sim inject pon 1 gem 17 " + sim_hex(up));
    EXPECT_NE(x.find("result: " + ok("sim egress")), std::string::npos) << x;
    // Down: the learnt address leads to the flow; a VLAN the card does not carry has no VS VLAN.
    const std::string d = ok("sim explain uplink 33 " + sim_hex(data_frame(kOnuMac, kServerMac, {{200}})));
    EXPECT_NE(d.find("FDB: destination 00:10:94:00:01:01 is learnt on flow 0"), std::string::npos) << d;
    EXPECT_NE(d.find("by down rule of flow 0: remove 1, add 1 (vlan 100 TPID 0x8100)"), std::string::npos) << d;
    EXPECT_NE(d.find("result: pon 1 [0] gem 17 flow 0:"), std::string::npos) << d;
    const std::string none = ok("sim explain uplink 33 " + sim_hex(data_frame(kOnuMac, kServerMac, {{999}})));
    EXPECT_NE(none.find("result: drop no-vsvlan at uplink 33 [52]"), std::string::npos) << none;
    const std::string lost = ok("sim explain pon 1 gem 17 " + sim_hex(data_frame(kServerMac, kOnuMac, {{300}})));
    EXPECT_NE(lost.find("classify: no flow takes vlan 300"), std::string::npos) << lost;
    EXPECT_NE(lost.find("result: drop no-flow"), std::string::npos) << lost;
    EXPECT_TRUE(npd_sim::drop_counts().empty());
    EXPECT_EQ(run("sim explain pon 1 gem 17 0011"), CMD_WARNING);
}

TEST_F(SimTraffic, DropsAndTrappedFramesAreShownWithWhereTheyWent) {
    translation();
    const Bytes other = data_frame(kServerMac, kOnuMac, {{300}});
    ok("sim inject pon 1 gem 17 " + sim_hex(other));
    ok("sim inject pon 1 gem 18 " + sim_hex(other));
    // To the card's own address on the management VLAN: trapped to channel 0.
    ASSERT_EQ(run("sim relay off"), CMD_SUCCESS);
    management_tunnel();
    const Bytes to_card = data_frame(card_mac(), kOnuMac, {{4089}});
    ok("sim inject pon 1 gem 30 " + sim_hex(to_card));
    EXPECT_EQ(ok("sim egress hex"), "drop no-flow " + sim_hex(other) + "\r\n" + "drop no-gem-mapping " +
                                        sim_hex(other) + "\r\n" + "cpu " + std::to_string(npd_sim::ptype_channel(29)) +
                                        " " + sim_hex(to_card) + "\r\n");
}

TEST_F(SimTraffic, BadInjectionsAreRefusedAndChangeNothing) {
    const Bytes f = data_frame(kServerMac, kOnuMac, {{100}});
    const struct {
        std::string line;
        int result;
        const char *says;
    } cases[] = {
        {"sim inject pon 1 gem 17 00112", CMD_WARNING, "% the frame is hex digits, two a byte"},
        {"sim inject pon 1 gem 17 0011:2233:", CMD_WARNING, "% the frame is hex digits"},
        {"sim inject uplink 33 0011223344556677889900aabb", CMD_WARNING,
         "% a frame is 14 to 16384 bytes; this one has 13"},
        {"sim inject pon 17 gem 17 " + sim_hex(f), CMD_ERR_NO_MATCH, "% Expected <1-16>"},
        {"sim inject pon 1 gem 4096 " + sim_hex(f), CMD_ERR_NO_MATCH, "% Expected <0-4095>"},
        {"sim inject uplink 35 " + sim_hex(f), CMD_ERR_NO_MATCH, "% Expected <33-34>"},
        {"sim inject pon 1 gem 17", CMD_ERR_INCOMPLETE, "% Command incomplete."},
        {"sim pcap /nonexistent-dir/x.pcapng", CMD_WARNING, "% cannot write /nonexistent-dir/x.pcapng"},
        {"sim pcap off", CMD_WARNING, "% no capture is running"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), c.result);
        EXPECT_NE(out().find(c.says), std::string::npos) << out();
    }
    EXPECT_EQ(npd_sim::egress_pending(), 0u);
    EXPECT_TRUE(npd_sim::drop_counts().empty());
}

TEST_F(SimTraffic, ACaptureHasAnInterfacePerPort) {
    translation();
    const std::string path = std::string(SIM_TRAFFIC_TMPDIR) + "/sim_traffic_" + std::to_string(getpid()) + ".pcapng";
    EXPECT_NE(ok("sim pcap " + path).find("every frame in and out goes to " + path), std::string::npos);
    ok("sim inject pon 1 gem 17 " + sim_hex(data_frame(kServerMac, kOnuMac, {{100}})));
    ok("sim inject uplink 33 " + sim_hex(data_frame(kOnuMac, kServerMac, {{200}})));
    EXPECT_EQ(ok("sim pcap off"), "capture closed\r\n");
#ifdef SIM_TRAFFIC_TSHARK
    std::string text;
    if (FILE *p =
            popen((std::string(SIM_TRAFFIC_TSHARK) + " -r " + path +
                   " -T fields -e frame.interface_name -e vlan.id -e frame.comment -e frame.time_epoch 2>/dev/null")
                      .c_str(),
                  "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            text += buf;
        pclose(p);
    }
    std::remove(path.c_str());
    // The card's numbers, and the host's real time (within a minute of now).
    std::string names;
    const double now = static_cast<double>(time(nullptr));
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.rfind('\t');
        names += line.substr(0, tab) + "\n";
        const double stamp = std::atof(line.substr(tab + 1).c_str());
        EXPECT_LT(std::abs(stamp - now), 60.0) << line;
    }
    EXPECT_EQ(names, "pon-1\t100\tgem 17\n"
                     "uplink-33\t200\t\n"
                     "uplink-33\t200\t\n"
                     "pon-1\t100\tgem 17\n");
#else
    std::remove(path.c_str());
    GTEST_SKIP() << "tshark not found";
#endif
}

// ------------------------------------------------------------ relay

TEST_F(SimTraffic, TrappedFramesAreRelayedTowardWhereTheyWereGoing) {
    management_tunnel();
    const Mac peer = {0x00, 0x25, 0x90, 0x11, 0x22, 0x33};
    // An ONU's ARP request on the management VLAN: trapped, sent on by the
    // library's choice (unknown: the uplink and every PON port), and left to
    // the card's IP stack as well.
    const Bytes arp = eth(kBroadcast, kOnuMac, {{4089}}, 0x0806, arp_request(kOnuMac, 0xC0000205, 0xC0000201));
    npd_sim::inject_upstream(0, 30, arp.data(), arp.size());
    ASSERT_TRUE(eventually([] { return sim_relay_counts().relayed == 1; }));
    ASSERT_TRUE(vnetdev_sim::wait_delivered(1, 10000));
    std::vector<Egress> out = npd_sim::take_egress();
    ASSERT_EQ(out.size(), 18u) << ::testing::PrintToString(out); // trapped, the uplink, 16 PON ports
    EXPECT_EQ(out[0].kind, Egress::Cpu);
    Bytes padded = arp;
    padded.resize(64, 0);
    EXPECT_EQ(out[1].kind, Egress::Uplink);
    EXPECT_EQ(hex(out[1].frame), hex(padded));
    EXPECT_EQ(out[2].kind, Egress::Pon);
    EXPECT_EQ(out[2].tunnel, 4094u);
    EXPECT_EQ(hex(vnetdev_sim::delivered()[0].frame),
              hex(eth(kBroadcast, kOnuMac, {}, 0x0806, arp_request(kOnuMac, 0xC0000205, 0xC0000201))));

    // The peer's answer from the uplink goes to the ONU it was for, on its tunnel.
    const Bytes reply = eth(kOnuMac, peer, {{4089}}, 0x0806, arp_request(peer, 0xC0000201, 0xC0000205));
    npd_sim::inject_downstream(52, reply.data(), reply.size());
    ASSERT_TRUE(eventually([] { return sim_relay_counts().relayed == 2; }));
    out = npd_sim::take_egress();
    ASSERT_EQ(out.size(), 2u) << ::testing::PrintToString(out);
    EXPECT_EQ(out[0].kind, Egress::Cpu);
    Bytes padded_reply = reply;
    padded_reply.resize(64, 0);
    EXPECT_EQ(out[1].kind, Egress::Pon);
    EXPECT_EQ(out[1].port, 0u);
    EXPECT_EQ(out[1].tunnel, 30u);
    EXPECT_EQ(hex(out[1].frame), hex(padded_reply));

    // A frame for the card itself stays with the card.
    const Bytes to_card = data_frame(card_mac(), kOnuMac, {{4089}});
    npd_sim::inject_upstream(0, 30, to_card.data(), to_card.size());
    ASSERT_TRUE(vnetdev_sim::wait_delivered(2, 10000));
    EXPECT_EQ(sim_relay_counts().relayed, 2u);
    EXPECT_EQ(sim_relay_counts().to_stack, 2u);
    EXPECT_EQ(ok("sim relay"), "relay of trapped frames on: 2 sent on, 2 left to the card's IP stack, 0 failed\r\n");

    // Off: the trapped frame goes nowhere else.
    EXPECT_EQ(ok("sim relay off"), "relay of trapped frames off\r\n");
    npd_sim::take_egress();
    npd_sim::inject_downstream(52, reply.data(), reply.size());
    ASSERT_TRUE(vnetdev_sim::wait_delivered(3, 10000)); // no handler took it: the stack has it
    EXPECT_EQ(npd_sim::take_egress().size(), 1u);
    EXPECT_EQ(sim_relay_counts().relayed, 2u);
}

// ------------------------------------------------------------ TAP devices

// A packet socket on an interface: the kernel's side of a TAP device.
class Wire {
public:
    explicit Wire(const std::string &ifname) {
        fd_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
        sockaddr_ll a{};
        a.sll_family = AF_PACKET;
        a.sll_protocol = htons(ETH_P_ALL);
        a.sll_ifindex = static_cast<int>(if_nametoindex(ifname.c_str()));
        index_ = a.sll_ifindex;
        const int on = 1;
        if (fd_ >= 0 && (bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
                         setsockopt(fd_, SOL_PACKET, PACKET_AUXDATA, &on, sizeof on) != 0)) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Wire() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool good() const { return fd_ >= 0 && index_ > 0; }
    bool send(const Bytes &f) { return ::send(fd_, f.data(), f.size(), 0) == static_cast<ssize_t>(f.size()); }
    // Waits up to 10 seconds for the card to write `want` to the TAP; the
    // frame, or else the last other frame seen (the kernel's own are passed over).
    Bytes receive(const Bytes &want) {
        Bytes last;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            Bytes b = next();
            if (b.empty())
                continue;
            if (b == want)
                return b;
            last = std::move(b);
        }
        return last;
    }

private:
    // One frame the card wrote, with the VLAN tag the kernel took off put
    // back in; empty for the kernel's own outgoing frames.
    Bytes next() {
        sockaddr_ll from{};
        Bytes b(16384);
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(tpacket_auxdata))];
        iovec iov{b.data(), b.size()};
        msghdr m{};
        m.msg_name = &from;
        m.msg_namelen = sizeof from;
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd_, &m, 0);
        if (n < 14 || from.sll_pkttype == PACKET_OUTGOING)
            return {};
        b.resize(static_cast<size_t>(n));
        for (cmsghdr *c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level != SOL_PACKET || c->cmsg_type != PACKET_AUXDATA)
                continue;
            tpacket_auxdata aux;
            std::memcpy(&aux, CMSG_DATA(c), sizeof aux);
            if (aux.tp_status & TP_STATUS_VLAN_VALID) {
                const uint16_t tpid = (aux.tp_status & TP_STATUS_VLAN_TPID_VALID) ? aux.tp_vlan_tpid : 0x8100;
                const uint8_t tag[4] = {static_cast<uint8_t>(tpid >> 8), static_cast<uint8_t>(tpid),
                                        static_cast<uint8_t>(aux.tp_vlan_tci >> 8),
                                        static_cast<uint8_t>(aux.tp_vlan_tci)};
                b.insert(b.begin() + 12, tag, tag + 4);
            }
        }
        return b;
    }

    int fd_ = -1;
    int index_ = 0;
};

bool can_make_taps() { return geteuid() == 0 && access("/dev/net/tun", R_OK | W_OK) == 0; }

std::string tap_name(const char *what) { return std::string("qms") + what + std::to_string(getpid() % 100000); }

// Up, without IPv6 (whose own frames would cross the card too).
bool link_up(const std::string &ifname) {
    const std::string quiet = " >/dev/null 2>&1";
    (void)std::system(("sysctl -qw net.ipv6.conf." + ifname + ".disable_ipv6=1" + quiet).c_str());
    return std::system(("ip link set dev " + ifname + " up" + quiet).c_str()) == 0;
}

TEST_F(SimTraffic, TapDevicesCarryTheKernelsFramesThroughTheCard) {
    if (!can_make_taps())
        GTEST_SKIP() << "TAP devices need root and /dev/net/tun";
#ifdef SIM_TRAFFIC_EMULATED
    GTEST_SKIP() << "the user-mode emulator does not carry the packet sockets this test reads the TAPs with; "
                    "the host builds run it";
#endif
    translation();
    const std::string onu = tap_name("o"), net = tap_name("u"), cpu = tap_name("c");
    EXPECT_NE(ok("sim tap pon 1 gem 17 " + onu + " vlan 100").find("TAP " + onu + " on pon 1 gem 17, UNI VLAN 100"),
              std::string::npos);
    EXPECT_NE(ok("sim tap uplink 33 " + net).find("on uplink 33 (physical 52)"), std::string::npos);
    EXPECT_NE(ok("sim tap cpu " + cpu).find("is the card's IP stack"), std::string::npos);
    ASSERT_TRUE(link_up(onu) && link_up(net) && link_up(cpu));
    Wire host(onu), network(net), stack(cpu);
    ASSERT_TRUE(host.good() && network.good() && stack.good());

    // Up untagged from the host: the ONU adds VLAN 100, the card translates it.
    ASSERT_TRUE(host.send(data_frame(kServerMac, kOnuMac, {})));
    const Bytes translated = data_frame(kServerMac, kOnuMac, {{200}});
    EXPECT_EQ(hex(network.receive(translated)), hex(translated));
    // And the answer comes back without the UNI's tag.
    ASSERT_TRUE(network.send(data_frame(kOnuMac, kServerMac, {{200}}, 5)));
    const Bytes answer = data_frame(kOnuMac, kServerMac, {}, 5);
    EXPECT_EQ(hex(host.receive(answer)), hex(answer));

    // The card's IP stack: a frame to the card's address on the management
    // VLAN reaches the kernel untagged, and the kernel's frame leaves through
    // the library's transmit path, tagged with the host's management VLAN.
    const Bytes to_card = data_frame(card_mac(), kServerMac, {{4091}}, 9);
    ASSERT_TRUE(network.send(to_card));
    const Bytes delivered = data_frame(card_mac(), kServerMac, {}, 9);
    EXPECT_EQ(hex(stack.receive(delivered)), hex(delivered));
    ASSERT_TRUE(stack.send(data_frame(kServerMac, card_mac(), {}, 11)));
    Bytes sent = data_frame(kServerMac, card_mac(), {{4091}}, 11);
    sent.resize(64, 0);
    EXPECT_EQ(hex(network.receive(sent)), hex(sent));

    const std::vector<SimTapInfo> list = sim_taps();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_GE(list[0].in, 1u);
    EXPECT_GE(list[0].out, 1u);
    EXPECT_EQ(ok("sim tap remove " + onu), "TAP " + onu + " removed\r\n");
    EXPECT_EQ(if_nametoindex(onu.c_str()), 0u); // gone with its descriptor
    EXPECT_EQ(sim_taps().size(), 2u);
}

TEST_F(SimTraffic, TapCommandsRefuseWhatTheyCannotDo) {
    const struct {
        std::string line;
        const char *says;
    } cases[] = {
        {"sim tap uplink 33 name-that-is-too-long", "% a TAP name is 1 to 15 letters"},
        {"sim tap uplink 33 bad/name", "% a TAP name is 1 to 15 letters"},
        {"sim tap remove nothere", "% the card has no TAP called nothere"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), CMD_WARNING);
        EXPECT_NE(out().find(c.says), std::string::npos) << out();
    }
    EXPECT_EQ(ok("sim tap list"), "no TAP devices\r\n");
    if (!can_make_taps()) {
        EXPECT_EQ(run("sim tap uplink 33 qmsx"), CMD_WARNING);
        EXPECT_NE(out().find("% cannot"), std::string::npos) << out();
        return;
    }
    const std::string a = tap_name("a");
    ok("sim tap uplink 34 " + a);
    EXPECT_EQ(run("sim tap cpu " + a), CMD_WARNING);
    EXPECT_NE(out().find("% the card has a TAP called " + a + " already"), std::string::npos) << out();
    ok("sim tap cpu " + tap_name("b"));
    EXPECT_EQ(run("sim tap cpu " + tap_name("c")), CMD_WARNING);
    EXPECT_NE(out().find("% the CPU path has a TAP already"), std::string::npos) << out();
    EXPECT_EQ(sim_taps().size(), 2u);
}

} // namespace
