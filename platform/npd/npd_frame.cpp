/* Frames of the simulated data path: tags, VLAN rewrite, packet types, IP sources. */
#include "npd_frame.h"

#include <string.h>

namespace npd_sim::detail {

namespace {

/* Packet types of the capture rules (the processor driver's numbering). */
enum : uint16_t {
    kPtRing = 2, /* the ring-check Ethernet type */
    kPtEapol = 3,
    kPtIeee = 9,       /* 01:80:C2 reserved addresses */
    kPtPppoeIgmp = 11, /* IGMP inside a PPPoE session */
    kPtRip = 12,
    kPtOspf = 13,
    kPtDhcpClient = 15, /* UDP 68 -> 67 */
    kPtDhcpServer = 16, /* UDP 67 -> 68 */
    kPtIcmp6 = 18,      /* other ICMPv6 to a 33:33 address (neighbour discovery) */
    kPtDhcp6 = 19,
    kPtPppoe = 25,
    kPtCardMac = 29,
    kPtAdp = 33,
    kPtArp = 56,
    kPtIgmp = 57,
    kPtMld = 58,
};

constexpr uint16_t kEthIpv4 = 0x0800;
constexpr uint16_t kEthArp = 0x0806;
constexpr uint16_t kEthIpv6 = 0x86DD;
constexpr uint16_t kEthPppoeDisc = 0x8863;
constexpr uint16_t kEthPppoeSess = 0x8864;
constexpr uint16_t kEthEapol = 0x888E;
constexpr uint16_t kEthRing = 0x8004;
constexpr uint16_t kEthAdp = 0x7800;
constexpr uint8_t kProtoIgmp = 2;
constexpr uint8_t kProtoUdp = 17;
constexpr uint8_t kProtoIcmp6 = 58;
constexpr uint8_t kProtoOspf = 89;

/* The IP header a frame carries: IPv4, IPv6, or IPv4 inside a PPPoE session. */
struct IpView {
    int version = 0; /* 0 none, 4, 6 */
    // Points into the frame's own bytes, nothing is copied, so a view is usable only while the
    // frame buffer lives. Null when version is 0.
    const uint8_t *hdr = nullptr;
    // For IPv6 this is the first next-header value, so a packet with an extension header shows
    // that header's number here.
    uint8_t proto = 0;
    const uint8_t *l4 = nullptr; /* null when not in the frame (short, fragment) */
    size_t l4_len = 0;
};

/* The IPv4 or IPv6 header at p, with its transport header when the frame holds it. */
IpView ip_at(const uint8_t *p, size_t room, int version) {
    IpView ip;
    // The room test comes first so that p[0] is read only when a whole minimal header is present.
    if (room < (version == 4 ? 20u : 40u) || (p[0] >> 4) != version)
        return ip;
    ip.version = version;
    ip.hdr = p;
    ip.proto = p[version == 4 ? 9 : 6];
    size_t l4 = 40; /* IPv6: no extension headers are followed */
    bool whole = true;
    if (version == 4) {
        // The header length is counted in 32-bit words: a first byte of 0x45 gives 5 * 4 = 20,
        // 0x46 gives 24 with options.
        l4 = static_cast<size_t>(p[0] & 0x0F) * 4u;
        // A later fragment holds payload where ports would be, so it keeps version and proto but
        // gets no l4. Tests on proto alone still match it, tests on ports do not.
        whole = l4 >= 20 && l4 <= room && (be16(p + 6) & 0x1FFFu) == 0; /* first fragment */
    }
    if (whole) {
        ip.l4 = p + l4;
        // Runs to the end of the frame, not to the IP total length, so Ethernet padding is
        // included.
        ip.l4_len = room - l4;
    }
    return ip;
}

IpView ip_of(const FrameView &v) {
    const size_t off = v.l3_off();
    // Without this test the unsigned subtraction below would wrap to a huge room. Equality is
    // fine: room 0 is refused by ip_at.
    if (off > v.len)
        return IpView{};
    const uint8_t *p = v.data + off;
    const size_t room = v.len - off;
    if (v.ethertype == kEthIpv4)
        return ip_at(p, room, 4);
    if (v.ethertype == kEthIpv6)
        return ip_at(p, room, 6);
    // Six bytes of PPPoE header and two of PPP protocol precede the IP header, hence the offset of
    // 8. Any other PPP protocol yields version 0.
    if (v.ethertype == kEthPppoeSess && room >= 8 && be16(p + 6) == 0x0021) /* PPP: IPv4 */
        return ip_at(p + 8, room - 8, 4);
    return IpView{};
}

bool udp_ports(const IpView &ip, uint16_t *src, uint16_t *dst) {
    // On false the outputs are left as they were, so callers set them beforehand.
    if (ip.proto != kProtoUdp || !ip.l4 || ip.l4_len < 8)
        return false;
    *src = be16(ip.l4);
    *dst = be16(ip.l4 + 2);
    return true;
}

void put_tag(uint8_t *at, uint16_t tpid, uint16_t tci) {
    at[0] = static_cast<uint8_t>(tpid >> 8);
    at[1] = static_cast<uint8_t>(tpid);
    at[2] = static_cast<uint8_t>(tci >> 8);
    at[3] = static_cast<uint8_t>(tci);
}

/* Priority of added tag k: the value, the frame's own (tag k, else its outer tag), or 0. */
uint8_t added_priority(const FrameView &in, const TagPlan &plan, uint32_t k) {
    // Masked to three bits so that the shift by 13 in apply_vlan_rule stays within the tag.
    if (plan.pri_src[k] == 4u)
        return static_cast<uint8_t>(plan.pri[k] & 7u);
    // With one tag on the frame, added tags 0 and 1 both copy that tag's priority; with two, each
    // copies the tag at its own position.
    if (plan.pri_src[k] == 1u && in.ntags > 0)
        return in.pcp(k < in.ntags ? k : 0);
    return 0;
}

} // namespace

FrameView parse_frame(const uint8_t *data, size_t len, const TagTpids &tpids) {
    FrameView v;
    v.data = data;
    v.len = len;
    size_t at = kAddrBytes;
    // The two extra bytes keep the type after the tag inside the frame: a first tag needs len >=
    // 18. On a shorter frame the TPID itself is taken as the Ethernet type, as is the TPID of a
    // third tag.
    while (v.ntags < kMaxTags && at + kTagBytes + 2 <= len && tpids.is_tag(be16(data + at))) {
        v.tpid[v.ntags] = be16(data + at);
        v.tci[v.ntags] = be16(data + at + 2);
        ++v.ntags;
        at += kTagBytes;
    }
    v.type_off = at;
    v.ethertype = be16(data + at);
    return v;
}

bool is_broadcast_mac(const uint8_t *mac) {
    static const uint8_t all[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return memcmp(mac, all, 6) == 0;
}

bool is_zero_mac(const uint8_t *mac) {
    static const uint8_t zero[6] = {0, 0, 0, 0, 0, 0};
    return memcmp(mac, zero, 6) == 0;
}

uint16_t tpid_of_mode(uint32_t mode, uint32_t tag, const TagTpids &tpids) {
    switch (mode) {
    case 1:
        return 0x9100;
    case 2:
        return 0x9200;
    case 3:
        // Tag 0 is the outermost. Modes other than 1 to 3 fall to the default 0x8100.
        return tag == 0 ? tpids.stacking_outer : tpids.stacking_inner;
    default:
        return 0x8100;
    }
}

bool apply_vlan_rule(const FrameView &in, const npd_vlan_oper_t &rule, const TagPlan &plan, std::vector<uint8_t> &out) {
    // Tested before out is touched, and it also keeps k inside the two-entry arrays used below.
    if (rule.rm_rule > in.ntags || rule.add_rule > kMaxTags)
        return false;
    // Example: a 64-byte frame, one tag removed and two added. keep_from is 16, added is 8, out
    // becomes 64 - 4 + 8 = 68 bytes, and the 48 bytes from offset 16 land at offset 20.
    const size_t keep_from = kAddrBytes + kTagBytes * rule.rm_rule;
    const size_t added = kTagBytes * rule.add_rule;
    // in.data must not point into out: the resize may move the buffer, and memcpy needs separate
    // ranges.
    out.resize(in.len - (keep_from - kAddrBytes) + added);
    memcpy(out.data(), in.data, kAddrBytes);
    const uint16_t vlan[kMaxTags] = {rule.vlan1, rule.vlan2};
    for (uint32_t k = 0; k < rule.add_rule; ++k) {
        // Priority 5 with VLAN 100 gives 0xA000 | 0x064 = 0xA064; bit 12 stays clear.
        const uint16_t tci = static_cast<uint16_t>((added_priority(in, plan, k) << 13) | (vlan[k] & 0x0FFFu));
        put_tag(out.data() + kAddrBytes + kTagBytes * k, plan.tpid[k], tci);
    }
    memcpy(out.data() + kAddrBytes + added, in.data + keep_from, in.len - keep_from);
    return true;
}

uint32_t packet_types(const FrameView &v, const uint8_t *local_mac, uint32_t ring_check_type,
                      uint16_t out[kMaxPtypes]) {
    uint32_t n = 0;
    // Types beyond kMaxPtypes are dropped, so the earlier tests win when a frame matches many.
    auto add = [&](uint16_t t) {
        if (n < kMaxPtypes)
            out[n++] = t;
    };
    const uint8_t *dst = v.dst();
    const IpView ip = ip_of(v);
    uint16_t sport = 0, dport = 0;
    const bool udp = udp_ports(ip, &sport, &dport);

    if (ip.version == 6 && ip.proto == kProtoIcmp6 && dst[0] == 0x33 && dst[1] == 0x33 && ip.l4 && ip.l4_len >= 1) {
        const uint8_t type = ip.l4[0];
        // 130 to 132 and 143 are the multicast listener messages; a neighbour solicitation, type
        // 135, goes to kPtIcmp6.
        add((type >= 130 && type <= 132) || type == 143 ? kPtMld : kPtIcmp6);
    }
    if (v.ethertype == kEthAdp)
        add(kPtAdp);
    // The IP version is not tested, so IPv6 and IPv4 inside PPPoE match as well.
    if (udp && dport == 520)
        add(kPtRip);
    if (v.ethertype == kEthEapol)
        add(kPtEapol);
    // Zero means no extra type is configured. The built-in type matches whatever the setting.
    if (v.ethertype == kEthRing || (ring_check_type != 0 && v.ethertype == ring_check_type))
        add(kPtRing);
    if (dst[0] == 0x01 && dst[1] == 0x80 && dst[2] == 0xC2)
        add(kPtIeee);
    // ip.version is 4 for PPPoE payloads too, so the Ethernet type keeps this case apart from the
    // next.
    if (ip.version == 4 && ip.proto == kProtoIgmp && v.ethertype == kEthIpv4 && dst[0] == 0x01 && dst[1] == 0x00 &&
        dst[2] == 0x5E)
        add(kPtIgmp);
    if (ip.version == 4 && ip.proto == kProtoIgmp && v.ethertype == kEthPppoeSess)
        add(kPtPppoeIgmp);
    if (udp && ip.version == 4 && sport == 68 && dport == 67)
        add(kPtDhcpClient);
    if (udp && ip.version == 4 && sport == 67 && dport == 68)
        add(kPtDhcpServer);
    // Only traffic towards the server port matches; replies to the client port 546 do not.
    if (udp && ip.version == 6 && dport == 547)
        add(kPtDhcp6);
    // A session frame carrying IGMP has already got kPtPppoeIgmp and gets this type as well.
    if (v.ethertype == kEthPppoeDisc || v.ethertype == kEthPppoeSess)
        add(kPtPppoe);
    if (ip.version != 0 && ip.proto == kProtoOspf)
        add(kPtOspf);
    if (v.ethertype == kEthArp)
        add(kPtArp);
    if (local_mac && memcmp(dst, local_mac, 6) == 0)
        add(kPtCardMac);
    return n;
}

bool ipv4_source(const FrameView &v, uint32_t *addr) {
    const size_t off = v.l3_off();
    // The sender IP fills bytes 14 to 17 of the ARP body, so an untagged frame needs 14 + 18 = 32
    // bytes.
    if (v.ethertype == kEthArp) {
        /* hardware type, protocol type 0x0800, sizes 6 and 4, operation, sender MAC, sender IP */
        if (off + 18 > v.len || be16(v.data + off + 2) != kEthIpv4 || v.data[off + 5] != 4)
            return false;
        *addr = be32(v.data + off + 14);
        return true;
    }
    const IpView ip = ip_of(v);
    // IPv4 inside a PPPoE session is refused here, although ip_of finds its header.
    if (ip.version != 4 || v.ethertype != kEthIpv4)
        return false;
    *addr = be32(ip.hdr + 12);
    return true;
}

bool ipv6_source_unspecified(const FrameView &v, bool *unspecified) {
    const IpView ip = ip_of(v);
    // Version 6 implies the full 40-byte header is in the frame, so the 16 source bytes at offset
    // 8 can be read. On false *unspecified is untouched.
    if (ip.version != 6)
        return false;
    static const uint8_t zero[16] = {};
    *unspecified = memcmp(ip.hdr + 8, zero, 16) == 0;
    return true;
}

} // namespace npd_sim::detail
