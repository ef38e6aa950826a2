/*
 * Ethernet frames as the simulated processor's data path sees them: the VLAN
 * tags it recognises, the rewrite by a flow's VLAN operation rule, the
 * packet types of the capture rules, and the IP source addresses the
 * anti-spoofing check reads.  Pure functions over bytes; no model state.
 */
#ifndef NPD_FRAME_H
#define NPD_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "npd_api.h"

namespace npd_sim::detail {

constexpr size_t kEthHeader = 14; /* addresses and Ethernet type */
constexpr size_t kAddrBytes = 12; /* destination and source address */
constexpr size_t kTagBytes = 4;
constexpr uint32_t kMaxTags = 2; /* tags parsed; a third is payload */

/* TPIDs that open a VLAN tag: the four TPID modes and the global stacking TPIDs. */
struct TagTpids {
    uint16_t stacking_outer = 0x88A8;
    uint16_t stacking_inner = 0x8100;
    bool is_tag(uint16_t tpid) const {
        return tpid == 0x8100 || tpid == 0x88A8 || tpid == 0x9100 || tpid == 0x9200 || tpid == stacking_outer ||
               tpid == stacking_inner;
    }
};

/* A parsed frame: its outer tags and where its Ethernet type is. */
struct FrameView {
    const uint8_t *data = nullptr;
    size_t len = 0;
    uint32_t ntags = 0; /* 0-2 */
    uint16_t tpid[kMaxTags] = {0, 0};
    uint16_t tci[kMaxTags] = {0, 0};
    size_t type_off = kAddrBytes; /* offset of the Ethernet type after the tags */
    uint16_t ethertype = 0;

    const uint8_t *dst() const { return data; }
    const uint8_t *src() const { return data + 6; }
    uint16_t vid(uint32_t i) const { return static_cast<uint16_t>(tci[i] & 0x0FFFu); }
    uint8_t pcp(uint32_t i) const { return static_cast<uint8_t>(tci[i] >> 13); }
    size_t l3_off() const { return type_off + 2; }
};

/* Parses a frame of at least kEthHeader bytes. */
FrameView parse_frame(const uint8_t *data, size_t len, const TagTpids &tpids);

inline bool is_group_mac(const uint8_t *mac) { return (mac[0] & 1u) != 0; }
bool is_broadcast_mac(const uint8_t *mac);
bool is_zero_mac(const uint8_t *mac);

/* How the tags a rule adds get their TPID and priority. */
struct TagPlan {
    uint16_t tpid[kMaxTags] = {0x8100, 0x8100}; /* added tag 0 (outermost), 1 */
    uint8_t pri_src[kMaxTags] = {0, 0};         /* 4: the value below, 1: copied, else 0 */
    uint8_t pri[kMaxTags] = {0, 0};
};

/* TPID of a flow's TPID mode: 0 0x8100, 1 0x9100, 2 0x9200, 3 the stacking TPID of the tag. */
uint16_t tpid_of_mode(uint32_t mode, uint32_t tag, const TagTpids &tpids);

/*
 * Applies a VLAN operation rule: removes rm_rule outer tags, then puts
 * add_rule tags in front (vlan1 outermost, vlan2 next).  False, with out
 * untouched, when the rule removes more tags than the frame carries.
 */
bool apply_vlan_rule(const FrameView &in, const npd_vlan_oper_t &rule, const TagPlan &plan, std::vector<uint8_t> &out);

/*
 * Packet types of the capture rules the frame belongs to, in the order the
 * types are tested (the order the card's driver programs its patterns in).
 * local_mac is null when the card's address is not set.  Returns the count.
 */
constexpr uint32_t kMaxPtypes = 8;
uint32_t packet_types(const FrameView &v, const uint8_t *local_mac, uint32_t ring_check_type, uint16_t out[kMaxPtypes]);

/* Source address of an IPv4 packet or the sender of an IPv4 ARP packet (host order). */
bool ipv4_source(const FrameView &v, uint32_t *addr);
/* Whether an IPv6 packet comes from the unspecified address (set only for IPv6). */
bool ipv6_source_unspecified(const FrameView &v, bool *unspecified);

inline uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t be32(const uint8_t *p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

} // namespace npd_sim::detail

#endif /* NPD_FRAME_H */
