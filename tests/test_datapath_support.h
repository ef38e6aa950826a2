// Shared pieces of the data path tests: frames built byte by byte, the
// egress a test expects, and a readable print of what left.
#ifndef QMDRV_TEST_DATAPATH_SUPPORT_H
#define QMDRV_TEST_DATAPATH_SUPPORT_H

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "npd_sim.h"

namespace npd_sim {
inline void PrintTo(const Egress &e, std::ostream *os) {
    static const char *const kinds[] = {"uplink", "pon", "cpu", "drop"};
    *os << kinds[e.kind] << " port " << e.port << " tunnel " << e.tunnel << " flow " << e.flowid;
    if (e.kind == Egress::Drop)
        *os << " reason " << e.reason;
    if (e.kind == Egress::Cpu)
        *os << " ptype " << e.ptype;
    *os << " [";
    for (size_t i = 0; i < e.frame.size() && i < 24; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02x", e.frame[i]);
        *os << (i ? " " : "") << b;
    }
    *os << (e.frame.size() > 24 ? " ...]" : "]") << " len " << e.frame.size();
}
} // namespace npd_sim

namespace dp_test {

using Bytes = std::vector<uint8_t>;
using Mac = std::array<uint8_t, 6>;

constexpr Mac kOnuMac = {0x00, 0x10, 0x94, 0x00, 0x01, 0x01};
constexpr Mac kOnuMac2 = {0x00, 0x10, 0x94, 0x00, 0x02, 0x02};
constexpr Mac kServerMac = {0x00, 0x25, 0x90, 0xaa, 0xbb, 0xcc};
constexpr Mac kBroadcast = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
constexpr uint16_t kEthData = 0x88B5; /* a local experimental type: no capture rule matches it */

struct Tag {
    uint16_t vid;
    uint16_t tpid = 0x8100;
    uint8_t pcp = 0;
};
using Tags = std::vector<Tag>;

inline void put16(Bytes &b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

inline void put32(Bytes &b, uint32_t v) {
    put16(b, static_cast<uint16_t>(v >> 16));
    put16(b, static_cast<uint16_t>(v));
}

// Addresses, tags in order (outermost first), the Ethernet type and the payload.
inline Bytes eth(const Mac &dst, const Mac &src, const Tags &tags, uint16_t type, const Bytes &payload) {
    Bytes b(dst.begin(), dst.end());
    b.insert(b.end(), src.begin(), src.end());
    for (const Tag &t : tags) {
        put16(b, t.tpid);
        put16(b, static_cast<uint16_t>((t.pcp << 13) | (t.vid & 0x0FFF)));
    }
    put16(b, type);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

inline Bytes counting(size_t n, uint8_t seed = 1) {
    Bytes p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(seed + i * 3);
    return p;
}

// A data frame that no capture rule takes: 46 bytes of counting payload.
inline Bytes data_frame(const Mac &dst, const Mac &src, const Tags &tags, uint8_t seed = 1) {
    return eth(dst, src, tags, kEthData, counting(46, seed));
}

// IPv4 header (no options, checksum left 0) and a UDP header with its payload.
inline Bytes ipv4_udp(uint32_t src, uint32_t dst, uint16_t sport, uint16_t dport, const Bytes &payload) {
    Bytes b;
    const uint16_t total = static_cast<uint16_t>(20 + 8 + payload.size());
    put16(b, 0x4500);
    put16(b, total);
    put32(b, 0x00004000); /* id 0, don't fragment */
    put16(b, 0x4011);     /* TTL 64, UDP */
    put16(b, 0);
    put32(b, src);
    put32(b, dst);
    put16(b, sport);
    put16(b, dport);
    put16(b, static_cast<uint16_t>(8 + payload.size()));
    put16(b, 0);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// An ARP request for target_ip from (sender, sender_ip).
inline Bytes arp_request(const Mac &sender, uint32_t sender_ip, uint32_t target_ip) {
    Bytes b;
    put16(b, 1);
    put16(b, 0x0800);
    b.push_back(6);
    b.push_back(4);
    put16(b, 1);
    b.insert(b.end(), sender.begin(), sender.end());
    put32(b, sender_ip);
    for (int i = 0; i < 6; ++i)
        b.push_back(0);
    put32(b, target_ip);
    return b;
}

// A DHCP discover from a client (UDP 68 -> 67, from 0.0.0.0 to the broadcast address).
inline Bytes dhcp_discover(const Mac &client) {
    Bytes bootp(240, 0);
    bootp[0] = 1; /* request */
    bootp[1] = 1;
    bootp[2] = 6;
    for (int i = 0; i < 6; ++i)
        bootp[28 + i] = client[i];
    bootp[236] = 0x63;
    bootp[237] = 0x82;
    bootp[238] = 0x53;
    bootp[239] = 0x63;
    return ipv4_udp(0, 0xFFFFFFFFu, 68, 67, bootp);
}

// Bytes as hex digits, a space every four bytes, for readable comparisons.
inline std::string hex(const Bytes &b) {
    std::string s;
    char d[3];
    for (size_t i = 0; i < b.size(); ++i) {
        if (i && i % 4 == 0)
            s += ' ';
        std::snprintf(d, sizeof d, "%02x", b[i]);
        s += d;
    }
    return s;
}

// What a test expects to leave.
struct Out {
    npd_sim::Egress::Kind kind;
    uint32_t port;
    uint32_t tunnel;
    Bytes frame;
    std::string reason = "";
};

inline Out uplink(const Bytes &f, uint32_t port = 52) { return Out{npd_sim::Egress::Uplink, port, 0, f}; }
inline Out pon(uint32_t port, uint32_t gem, const Bytes &f) { return Out{npd_sim::Egress::Pon, port, gem, f}; }
inline Out cpu(uint32_t in_port, uint32_t channel, const Bytes &f) {
    return Out{npd_sim::Egress::Cpu, in_port, channel, f};
}
inline Out dropped(const std::string &reason, uint32_t port, const Bytes &f, uint32_t tunnel = 0) {
    return Out{npd_sim::Egress::Drop, port, tunnel, f, reason};
}

// Takes what left and compares it with the expected frames, in order.
inline void expect_egress(const std::vector<Out> &want, const std::string &what = "") {
    const std::vector<npd_sim::Egress> got = npd_sim::take_egress();
    ASSERT_EQ(got.size(), want.size()) << what << ::testing::PrintToString(got);
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(what + " egress " + std::to_string(i) + ": " + ::testing::PrintToString(got[i]));
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].port, want[i].port);
        EXPECT_EQ(got[i].tunnel, want[i].tunnel);
        EXPECT_EQ(got[i].reason, want[i].reason);
        EXPECT_EQ(hex(got[i].frame), hex(want[i].frame));
    }
}

inline uint16_t vs_index(uint32_t volt, uint32_t vlan) { return static_cast<uint16_t>((volt << 12) | (vlan & 0xFFF)); }

} // namespace dp_test

#endif
