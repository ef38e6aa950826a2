/*
 * Data path of the simulated processor: frames from the ONUs and from the
 * uplinks, and the driver's own sends, carried by the state the driver calls
 * created: classification to a flow by the port mappings of the GEM tunnel,
 * the flows' VLAN rules, learning and aging in the VS VLANs, the capture
 * rules and the to-CPU channels, forwarding by the MAC table, the multicast
 * groups and the broadcast lists, the uplink choice, counters and rate
 * limits on the model clock.  platform/npd/README.md ("Data path") gives
 * the rules this file follows.
 *
 * Everything runs under the simulator's lock; the CPU channels' callbacks
 * are made after it is released.
 *
 * Explaining a frame runs the same steps with a step log attached
 * (s_explain): each decision is written to it with the record that
 * made it, and nothing changes: no frame leaves (what would leave goes to
 * the log), no counter, rate-limit bucket, MAC entry, CPU queue or capture
 * is touched.  Without a log the steps cost one test of a pointer each.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <bitset>

#include "npd_frame.h"
#include "npd_internal.h"
#include "npd_pcapng.h"

namespace npd_sim::detail {

namespace {

/* ------------------------------------------------------------ reasons */
enum class Why : uint8_t {
    // The values index both kWhyNames and the drop counters, so a new reason needs its name at the
    // same position.
    BadFrame,
    BadPort,
    PortDisabled,
    Oversize,
    NoGemMapping,
    NoFlow,
    FlowRateLimit,
    IpSourceGuard,
    BadSourceMac,
    SmacFilter,
    MacLimitFlow,
    MacLimitVolt,
    MacTableFull,
    AclDrop,
    CpuChannelUnmapped,
    CpuRateLimit,
    CpuQueueFull,
    NoVsVlan,
    VlanRule,
    SameFlow,
    SamePort,
    UplinkDown,
    NoDestination,
    UnknownMulticast,
    McNoMembers,
    UnknownRateLimit,
    // Besides giving the number of reasons it means "no reason": learn() returns it when the frame
    // may go on, and to_flow starts from it.
    Count
};

constexpr const char *kWhyNames[] = {
    "bad-frame",       "bad-port",           "port-disabled",
    "oversize",        "no-gem-mapping",     "no-flow",
    "flow-rate-limit", "ip-source-guard",    "bad-source-mac",
    "smac-filter",     "mac-limit-flow",     "mac-limit-volt",
    "mac-table-full",  "acl-drop",           "cpu-channel-unmapped",
    "cpu-rate-limit",  "cpu-queue-full",     "no-vsvlan",
    "vlan-rule",       "same-flow",          "same-port",
    "uplink-down",     "no-destination",     "unknown-multicast",
    "mc-no-members",   "unknown-rate-limit",
};
// Catches a missing or surplus name, but not two names in the wrong order.
static_assert(sizeof(kWhyNames) / sizeof(kWhyNames[0]) == static_cast<size_t>(Why::Count), "a name per reason");

constexpr uint32_t kUplinkA = 52;
constexpr uint32_t kUplinkB = 48;
constexpr uint32_t kDirUp = 0;
constexpr uint32_t kDirDown = 1;
constexpr uint32_t kDownPtypeOffset = 512; /* packet types reported for downstream frames */
constexpr uint32_t kAlarmKeep = 1024;      /* MAC-move alarms waiting to be read */
constexpr uint32_t kUnknownMcKind = 1;     /* unknown-traffic kind of unknown multicast */
// Stands in for the GEM tunnel when the driver sends to a PON port without naming one.
constexpr uint16_t kBcastTunnel = 4095;
constexpr uint64_t kSweepEveryMs = 1000;
// These classes index unknown_buckets and are the keys of the suppression settings that flood()
// reads.
constexpr uint32_t kSuppressUnicast = 0, kSuppressMulticast = 1, kSuppressBroadcast = 2;

/* ------------------------------------------------------------ rate limits */
/* A token bucket on the model clock, full when first used. */
struct Bucket {
    bool primed = false;
    uint64_t at_ms = 0;
    uint64_t level = 0;
    // Refills for the time since the last call, then pays the cost or refuses without spending.
    // With the values spend_frame passes for 10 frames/s (refill 10, capacity 10000, cost 1000),
    // ten frames pass at once and the eleventh has to wait 100 ms.
    bool take(uint64_t now, uint64_t refill_per_ms, uint64_t capacity, uint64_t cost) {
        if (!primed) {
            primed = true;
            at_ms = now;
            level = capacity;
        }
        // The limit may have been lowered since the last frame. The clamp also keeps the
        // subtraction below from wrapping.
        if (level > capacity)
            level = capacity;
        if (now > at_ms) {
            const uint64_t gain = (now - at_ms) * refill_per_ms;
            // Compares the room left with the gain before adding, so the level cannot run past the
            // capacity.
            level = (capacity - level < gain) ? capacity : level + gain;
            at_ms = now;
        }
        if (level < cost)
            return false;
        level -= cost;
        return true;
    }
};

/* ------------------------------------------------------------ step log */
std::string text(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string text(const char *fmt, ...) {
    // Texts are cut at 255 characters; longer ones, such as lists of flows, are joined from
    // pieces.
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

/* ------------------------------------------------------------ classifier */
/* The flows of one (management port, tunnel) by what they match; every
 * list sorted by its key, one flow per key: the one mapped last, as a
 * service added on a tunnel takes its traffic from the flows before it. */
using KeyFlows = std::vector<std::pair<uint32_t, uint16_t>>;

// Both bounds belong to the range; build_index puts the smaller one in lo.
struct RangeFlow {
    uint16_t lo, hi, flow;
};

struct TunnelIndex {
    uint32_t untagged = kNoFlow; /* untagged frames */
    uint32_t any = kNoFlow;
    /* Tagged frames nothing more specific takes: of the untagged and the
     * any flow, the one mapped last (both are the tunnel's default flow). */
    uint32_t fallback = kNoFlow;
    uint32_t sole_vid = 0, sole_flow = kNoFlow; /* `single` when it holds one entry (most tunnels) */
    KeyFlows pair;                              /* double tag: outer << 12 | inner */
    KeyFlows inner;                             /* double tag, any outer: inner VLAN */
    KeyFlows single;                            /* outer VLAN */
    std::vector<RangeFlow> ranges;              /* narrowest first, then lowest id */
    KeyFlows ethertype;                         /* Ethernet type after the tags */
};

/* What a port mapping takes, by its untagged flag and its flow type. */
enum class Takes { Untagged, Any, Range, OuterVlan, Ethertype, DoubleTag, Nothing };

// The untagged flag decides before the flow type. For the VLAN type, range_lo and range_hi only
// mark a range; its bounds come from vlan1 and vlan2. Without the mark, a vlan1 of 100 takes outer
// VLAN 100, and a vlan1 of 0 takes any frame.
Takes takes(const npd_port_mapping_t &m) {
    if (m.untag == NPD_UNTAG_UNTAGGED)
        return Takes::Untagged;
    if (m.untag == NPD_UNTAG_BOTH)
        return Takes::Any;
    switch (m.flow_type) {
    case NPD_FLOW_TYPE_VLAN:
        return (m.range_lo || m.range_hi) ? Takes::Range : m.vlan1 != 0 ? Takes::OuterVlan : Takes::Any;
    case NPD_FLOW_TYPE_ETHERTYPE:
        return Takes::Ethertype;
    case NPD_FLOW_TYPE_DOUBLE_TAG_2:
    case NPD_FLOW_TYPE_DOUBLE_TAG_3:
    case NPD_FLOW_TYPE_DOUBLE_TAG:
        return Takes::DoubleTag;
    default:
        return Takes::Nothing;
    }
}

// A larger number means mapped later. A flow that is gone counts as 0 and so loses against live
// ones.
uint64_t map_seq(uint32_t id) {
    const Flow *f = live_flow(id);
    return f != nullptr ? f->map_seq : 0;
}

/* Of two flows matching the same frames, the one mapped last. */
uint32_t newer(uint32_t cur, uint16_t id) { return cur == kNoFlow || map_seq(id) > map_seq(cur) ? id : cur; }

// Sorting puts the newest flow first among equal keys, and unique keeps the first of each run. If
// flow 3 (sequence 5) and flow 8 (sequence 9) both take VLAN 100, flow 8 remains.
void finish(KeyFlows &v) {
    std::sort(v.begin(), v.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : map_seq(a.second) > map_seq(b.second);
    });
    v.erase(std::unique(v.begin(), v.end(), [](const auto &a, const auto &b) { return a.first == b.first; }), v.end());
}

// A binary search, so the list must have gone through finish() first.
uint32_t find_key(const KeyFlows &v, uint32_t key) {
    auto it = std::lower_bound(v.begin(), v.end(), key, [](const auto &e, uint32_t k) { return e.first < k; });
    return (it != v.end() && it->first == key) ? it->second : kNoFlow;
}

// Builds the index from the flows listed for the tunnel, leaving out flows that are gone or not
// mapped. An unknown tunnel gives an empty index, with which classify returns kNoFlow.
TunnelIndex build_index(uint32_t key) {
    TunnelIndex ti;
    auto it = st().flows_by_tunnel.find(key);
    if (it == st().flows_by_tunnel.end())
        return ti;
    for (uint16_t id : it->second) {
        const Flow *f = live_flow(id);
        if (!f || !f->mapped)
            continue;
        const npd_port_mapping_t &m = f->mapping;
        switch (takes(m)) {
        case Takes::Untagged:
            ti.untagged = newer(ti.untagged, id);
            break;
        case Takes::Any:
            ti.any = newer(ti.any, id);
            break;
        case Takes::Range:
            // The two bounds may come in either order.
            ti.ranges.push_back({std::min(m.vlan1, m.vlan2), std::max(m.vlan1, m.vlan2), id});
            break;
        case Takes::OuterVlan:
            ti.single.emplace_back(m.vlan1 & 0xFFFu, id);
            break;
        case Takes::Ethertype:
            // For this flow type vlan1 carries the Ethernet type; 0 names none and is left out.
            if (m.vlan1 != 0)
                ti.ethertype.emplace_back(m.vlan1, id);
            break;
        case Takes::DoubleTag:
            /* first VLAN the inner (C) tag, second the outer (S) tag or any */
            if (m.vlan2 != 0)
                ti.pair.emplace_back(((m.vlan2 & 0xFFFu) << 12) | (m.vlan1 & 0xFFFu), id);
            else
                ti.inner.emplace_back(m.vlan1 & 0xFFFu, id);
            break;
        case Takes::Nothing:
            break;
        }
    }
    // The newer of the two default flows becomes the fallback; with just one present it is that
    // one, with none it stays kNoFlow.
    if (ti.untagged == kNoFlow || (ti.any != kNoFlow && map_seq(ti.any) > map_seq(ti.untagged)))
        ti.fallback = ti.any;
    else
        ti.fallback = ti.untagged;
    finish(ti.pair);
    finish(ti.inner);
    finish(ti.single);
    finish(ti.ethertype);
    // Checked after finish(), so several flows on the same VLAN have already shrunk to the newest
    // one.
    if (ti.single.size() == 1) {
        ti.sole_vid = ti.single[0].first;
        ti.sole_flow = ti.single[0].second;
    }
    // Lets classify stop at the first hit: for VLAN 105 the range 100-110 comes before 1-4000.
    // Among ranges of equal width the flow mapped last comes first.
    std::sort(ti.ranges.begin(), ti.ranges.end(), [](const RangeFlow &a, const RangeFlow &b) {
        const int wa = a.hi - a.lo, wb = b.hi - b.lo;
        return wa != wb ? wa < wb : map_seq(a.flow) > map_seq(b.flow);
    });
    return ti;
}

/* Most specific first: both tags, inner tag, outer VLAN, VLAN range,
 * Ethernet type, untagged, then the default flows. */
uint32_t classify(const TunnelIndex &ti, const FrameView &v) {
    uint32_t id;
    if (v.ntags >= 2) {
        // The key is built as in build_index: outer VLAN 200 over inner VLAN 100 gives 200 << 12 |
        // 100 = 819300.
        if ((id = find_key(ti.pair, (uint32_t{v.vid(0)} << 12) | v.vid(1))) != kNoFlow)
            return id;
        if ((id = find_key(ti.inner, v.vid(1))) != kNoFlow)
            return id;
    }
    if (v.ntags >= 1) {
        // With a single outer-VLAN entry one comparison replaces the search. When it does not
        // match, the frame goes on to the ranges, as after a failed search.
        if (ti.sole_flow != kNoFlow) {
            if (ti.sole_vid == v.vid(0))
                return ti.sole_flow;
        } else if ((id = find_key(ti.single, v.vid(0))) != kNoFlow) {
            return id;
        }
        for (const RangeFlow &r : ti.ranges)
            if (v.vid(0) >= r.lo && v.vid(0) <= r.hi)
                return r.flow;
    }
    // Tried for tagged and untagged frames alike; v.ethertype is the type behind the tags.
    if ((id = find_key(ti.ethertype, v.ethertype)) != kNoFlow)
        return id;
    if (v.ntags == 0 && ti.untagged != kNoFlow)
        return ti.untagged;
    // A tagged frame can end up on the untagged flow here, when that is the tunnel's newest
    // default flow. An untagged frame gets here only if no untagged flow exists, so it takes the
    // "any" flow or none.
    return ti.fallback;
}

/* ------------------------------------------------------------ state */
struct Notice {
    // The callback was already counted by callback_taken, so an entry must either be called or be
    // given back through dp_drop_notices.
    npd_pkt_notify_fn fn;
    uint32_t channel;
};

/* What the data path reads of a flow, in one cache line: rebuilt when a
 * driver call was made since (any call may change a flow). */
struct alignas(64) FlowFast {
    uint64_t gen = 0; /* driver calls made when built, plus one; 0 never built */
    npd_vlan_oper_t up{}, dn{};
    TagPlan up_plan{}, dn_plan{};
    uint32_t last_mac = UINT32_MAX; /* position of the source entry it learnt last (checked before use) */
    uint16_t vs = kVsVlanNum;       /* the lowest VS VLAN it is a member of */
    uint16_t pon = 0, gem = 0;      /* where it leaves */
    uint8_t live = 0, has_target = 0;
    uint8_t guard = 0; /* bit 0 IPv4, bit 1 IPv6 source check */
    uint8_t car = 0;   /* bit d: rate limit of direction d */
};
// With the 64-byte alignment, one field too many would double the size of each entry; the build
// stops instead.
static_assert(sizeof(FlowFast) == 64, "one cache line per flow");

/* The classifier of one (management port, tunnel), found from its GEM tunnels. */
struct TunnelSlot {
    // Clearing `built` is how a change is announced; tunnel_index then rebuilds the index at the
    // next frame.
    uint32_t key = 0;
    bool built = false;
    TunnelIndex index;
};

// The table is indexed by PON port << 12 | GEM, which matches this size only while kTunnelNum is
// 4096.
constexpr uint32_t kGemSlots = kPonPortNum * kTunnelNum;

// What the data path keeps beside State: indexes and cached flows derived from it, plus its own
// clock, buckets, counters and output queue. The simulator lock guards all of it.
struct DataPath {
    std::vector<uint32_t> gem_slot; /* PON port << 12 | GEM -> slot + 1; 0 none */
    // Lets dp_power_on clear just the written entries instead of the whole table.
    std::vector<uint32_t> gem_used; /* entries of gem_slot written */
    std::vector<TunnelSlot> slots;
    std::unordered_map<uint32_t, uint32_t> slot_of; /* tunnel_key(mng, adjusted) -> slot */
    std::vector<FlowFast> fast;                     /* by flow id, allocated when first used */
    std::bitset<kSubIdxNum> mc_sub_idx;
    std::deque<Egress> egress;
    std::array<uint64_t, static_cast<size_t>(Why::Count)> drops{};
    // False selects the manual clock, which stands still between calls of advance_clock.
    bool real_clock = false;
    uint64_t manual_ms = 0;
    uint64_t real_base_ms = 0, real_offset_ms = 0;
    uint64_t last_sweep_ms = 0;
    uint64_t last_ts_us = 0;
    std::unordered_map<uint32_t, Bucket> cpu_buckets; /* packet type */
    std::array<Bucket, 3> unknown_buckets;            /* unknown-packet class */
    std::unordered_map<uint32_t, Bucket> car_buckets; /* flow << 1 | direction */
    PcapNg pcap;
    std::vector<Notice> notices;                       /* callbacks to make after the lock */
    std::vector<uint8_t> net_frame, flow_frame;        /* rewrite buffers: upstream, per destination flow */
    uint32_t uplink_mac[2] = {UINT32_MAX, UINT32_MAX}; /* the uplinks' last learnt source (52, 48) */
    bool egress_added = false;                         /* records added since the last notice */
};

std::atomic<EgressNotifyFn> s_egress_notify{nullptr}; /* kept across reset */
std::atomic<PortNumberFn> s_port_number{nullptr};     /* kept across reset */
Explanation *s_explain = nullptr;                     /* the step log of a frame being explained (under the lock) */

// Tells the compiler that a log is rare, so the normal path stays straight.
inline bool explaining() { return __builtin_expect(s_explain != nullptr, 0); }

DataPath &dp() {
    static DataPath *d = new DataPath(); /* never destroyed: tasks may still use it at exit */
    return *d;
}

// Monotonic, unlike now_us(): a change of the wall clock does not disturb aging or rate limits.
uint64_t host_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

TagTpids tag_tpids() {
    TagTpids t;
    t.stacking_outer = static_cast<uint16_t>(st().stacking_outer_tpid);
    t.stacking_inner = static_cast<uint16_t>(st().stacking_inner_tpid);
    return t;
}

/* ------------------------------------------------------------ output */
/* The number the card gives a physical port (set_port_numbers), else the physical one. */
uint32_t port_number(uint32_t phy) {
    // UINT32_MAX from the function means that the port has no number of its own, and the physical
    // one is shown.
    const PortNumberFn fn = s_port_number.load();
    const uint32_t n = fn != nullptr ? fn(phy) : UINT32_MAX;
    return n != UINT32_MAX ? n : phy;
}

/* "pon 1 [0]" / "uplink 33 [52]" (the card's number, the physical port in brackets), or "port 7". */
std::string port_text(uint32_t phy) {
    const uint32_t n = port_number(phy);
    const char *kind = phy < kPonPortNum ? "pon" : (phy == kUplinkA || phy == kUplinkB) ? "uplink" : "port";
    return n != phy || s_port_number.load() != nullptr ? text("%s %u [%u]", kind, n, phy) : text("%s %u", kind, phy);
}

// Also serves as the interface name in the capture file. Arriving and leaving frames of a port use
// the same name and so share an interface.
std::string port_name(Egress::Kind kind, uint32_t port) {
    switch (kind) {
    case Egress::Uplink:
        return "uplink-" + std::to_string(port_number(port));
    case Egress::Pon:
        return "pon-" + std::to_string(port_number(port));
    case Egress::Cpu:
        return "cpu";
    default:
        return "drop";
    }
}

/* One decision of a frame being explained; the strings are built only then. */
__attribute__((cold, noinline)) void step(const char *name, std::string detail, std::string record) {
    // Writes through s_explain, so it may be called only when explaining() is true.
    s_explain->steps.push_back(ExplainStep{name, std::move(detail), std::move(record)});
}

std::string mac_text(const uint8_t *m) {
    return text("%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

/* The tags of a frame: "vlan 100 (0x8100), vlan 200 (0x88a8)", or "untagged". */
std::string tags_text(const FrameView &v) {
    if (v.ntags == 0)
        return "untagged";
    std::string s;
    for (uint32_t i = 0; i < v.ntags; ++i)
        s += text("%svlan %u pri %u (0x%04x)", i ? ", " : "", v.vid(i), v.pcp(i), v.tpid[i]);
    return s;
}

const char *ethertype_name(uint16_t t) {
    switch (t) {
    case 0x0800:
        return "IPv4";
    case 0x0806:
        return "ARP";
    case 0x86DD:
        return "IPv6";
    case 0x8863:
        return "PPPoE discovery";
    case 0x8864:
        return "PPPoE session";
    case 0x888E:
        return "EAPOL";
    case 0x8809:
        return "slow protocols";
    case 0x88CC:
        return "LLDP";
    default:
        return nullptr;
    }
}

/* "src > dst, vlan 200 pri 0 (0x8100), ethertype IPv4 (0x0800), length 64" */
std::string summary_text(const FrameView &v) {
    std::string s = mac_text(v.src()) + " > " + mac_text(v.dst()) + ", ";
    if (v.ntags)
        s += tags_text(v) + ", ";
    const char *name = ethertype_name(v.ethertype);
    s += name ? text("ethertype %s (0x%04x)", name, v.ethertype) : text("ethertype 0x%04x", v.ethertype);
    return s + text(", length %zu", v.len);
}

std::string vsvlan_text(uint32_t vs) { return text("VS VLAN %u (volt %u, VLAN %u)", vs, vs >> 12, vs & 0xFFFu); }

std::string rule_text(const char *dir, uint32_t flowid, const npd_vlan_oper_t &r, const TagPlan &p) {
    std::string s = text("%s rule of flow %u: remove %u, add %u", dir, flowid, r.rm_rule, r.add_rule);
    if (r.add_rule >= 1)
        s += text(" (vlan %u TPID 0x%04x", r.vlan1, p.tpid[0]);
    if (r.add_rule >= 2)
        s += text(", vlan %u TPID 0x%04x", r.vlan2, p.tpid[1]);
    return r.add_rule >= 1 ? s + ")" : s;
}

void record(const std::string &iface, bool inbound, const uint8_t *data, size_t len, const std::string &comment) {
    DataPath &d = dp();
    if (!d.pcap.is_open() || explaining())
        return;
    // Forces rising time stamps even if the wall clock repeats or steps back: after a stamp of
    // 1000, a frame at 1000 gets 1001. Readers that sort by time then keep the order of the steps.
    d.last_ts_us = std::max(d.last_ts_us + 1, now_us());
    d.pcap.packet(iface, inbound, d.last_ts_us, data, len, comment);
}

void emit(Egress &&e) {
    DataPath &d = dp();
    // Every outgoing, CPU and drop record passes through here, so this one test keeps an explained
    // frame out of the capture file and the output queue.
    if (explaining()) {
        s_explain->egress.push_back(std::move(e));
        return;
    }
    if (d.pcap.is_open()) {
        std::string comment;
        if (e.kind == Egress::Pon)
            comment = "gem " + std::to_string(e.tunnel);
        else if (e.kind == Egress::Cpu)
            comment = "channel " + std::to_string(e.tunnel) + " ptype " + std::to_string(e.ptype);
        else if (e.kind == Egress::Drop)
            comment = e.reason;
        record(port_name(e.kind, e.port), false, e.frame.data(), e.frame.size(), comment);
    }
    d.egress.push_back(std::move(e));
    // If nobody collects the records, the oldest are lost first.
    while (d.egress.size() > kEgressKeep)
        d.egress.pop_front();
    // Marks news for dp_egress_notice, which turns several records into a single notice.
    d.egress_added = true;
}

// Copies the bytes into the record, so the shared rewrite buffers can be used again straight away.
void emit_frame(Egress::Kind kind, uint32_t port, uint32_t tunnel, uint32_t flowid, const uint8_t *data, size_t len,
                uint32_t ptype = 0) {
    Egress e;
    e.kind = kind;
    e.port = port;
    e.tunnel = tunnel;
    e.flowid = flowid;
    e.ptype = ptype;
    e.frame.assign(data, data + len);
    emit(std::move(e));
}

// Counts the reason and leaves a record holding the frame, so a drop appears in the output queue
// like a frame that left. It returns nothing, which lets callers end a step with "return
// drop(...)".
void drop(Why why, uint32_t port, uint32_t tunnel, uint32_t flowid, const uint8_t *data, size_t len) {
    if (!explaining())
        ++dp().drops[static_cast<size_t>(why)];
    Egress e;
    e.kind = Egress::Drop;
    e.port = port;
    e.tunnel = tunnel;
    e.flowid = flowid;
    e.reason = kWhyNames[static_cast<size_t>(why)];
    e.frame.assign(data, data + len);
    emit(std::move(e));
}

/* ------------------------------------------------------------ lookups */
/* Where a flow's frames leave: its PON port and GEM tunnel. */
bool flow_target(const Flow &f, uint32_t *pon, uint32_t *gem) {
    // The mapping comes first, so a multicast flow that also has one leaves through its GEM
    // tunnel. On false the outputs are not written; callers set them to 0 beforehand.
    if (f.mapped) {
        const Tunnel *t = find_tunnel(f.mapping.mng_port, f.mapping.tunnel);
        if (!t || !t->gem)
            return false;
        *pon = t->pon_port;
        *gem = t->gem_port;
        return true;
    }
    if (f.multicast) {
        *pon = f.mc_phy_port;
        *gem = f.mc_gem_port;
        return true;
    }
    return false;
}

/* The classifier of the tunnel a frame came in on, or null when it has no GEM mapping. */
const TunnelIndex *tunnel_index(uint32_t pon, uint32_t gem) {
    DataPath &d = dp();
    // The table is allocated by the first GEM mapping; before that no frame can have one.
    if (d.gem_slot.empty())
        return nullptr;
    const uint32_t slot = d.gem_slot[(pon << 12) | gem];
    if (slot == 0)
        return nullptr;
    TunnelSlot &t = d.slots[slot - 1];
    // Built at the first frame after a change, so a long run of mapping calls costs one build and
    // not one per call. The returned pointer is good only under the lock, as a new slot can move
    // the vector.
    if (!t.built) {
        t.index = build_index(t.key);
        t.built = true;
    }
    return &t.index;
}

// Finds or creates the slot of a tunnel. Slots are not removed before the next power-on, so the
// numbers stored in gem_slot stay right.
uint32_t slot_for(uint32_t key) {
    DataPath &d = dp();
    auto it = d.slot_of.find(key);
    if (it != d.slot_of.end())
        return it->second;
    d.slots.emplace_back();
    d.slots.back().key = key;
    const uint32_t slot = static_cast<uint32_t>(d.slots.size() - 1);
    d.slot_of.emplace(key, slot);
    return slot;
}

TagPlan plan_of(const Flow &f, uint32_t dir);

/* Where a flow's frames leave: its PON port and GEM tunnel. */
bool flow_target(const Flow &f, uint32_t *pon, uint32_t *gem);

const FlowFast &fast_flow(uint32_t id) {
    DataPath &d = dp();
    // Sized once and not grown, so references returned earlier survive later calls; upstream holds
    // one while it looks up the destination flow.
    if (d.fast.empty())
        d.fast.resize(kFlowNum);
    FlowFast &ff = d.fast[id];
    // Each driver call raises the total and thereby outdates all cached flows. The added 1 keeps 0
    // free for "never built": with 41 calls made the generation is 42. reset() restarts the total,
    // so dp_power_on has to throw the cache away.
    const uint64_t gen = ctl().total + 1;
    if (ff.gen == gen)
        return ff;
    // Survives the rebuild because it is just a hint: learn() checks the entry at that position
    // before using it.
    const uint32_t last_mac = ff.last_mac;
    ff = FlowFast{};
    ff.gen = gen;
    ff.last_mac = last_mac;
    const Flow *f = live_flow(id);
    if (!f)
        return ff;
    ff.live = 1;
    // Stays at kVsVlanNum when the flow is a member of no VS VLAN; otherwise the lowest one wins.
    uint32_t vs = kVsVlanNum;
    for (uint16_t v : f->vsvlans)
        vs = std::min<uint32_t>(vs, v);
    ff.vs = static_cast<uint16_t>(vs);
    if (f->up_rule_set)
        ff.up = f->up_rule;
    if (f->dn_rule_set)
        ff.dn = f->dn_rule;
    ff.up_plan = plan_of(*f, kDirUp);
    ff.dn_plan = plan_of(*f, kDirDown);
    uint32_t pon = 0, gem = 0;
    ff.has_target = flow_target(*f, &pon, &gem) ? 1 : 0;
    ff.pon = static_cast<uint16_t>(pon);
    ff.gem = static_cast<uint16_t>(gem);
    ff.guard = static_cast<uint8_t>((f->ip_bind[0] ? 1 : 0) | (f->ip_bind[1] ? 2 : 0));
    // A direction is limited only if its limit is both set and enabled. Bit 0 is upstream, bit 1
    // downstream.
    for (uint32_t dir = 0; dir < 2; ++dir)
        if (f->car_enable[dir] && f->car_set[dir])
            ff.car = static_cast<uint8_t>(ff.car | (1u << dir));
    return ff;
}

/* Whether a flow is a member of a VS VLAN (its lowest one answers at once). */
bool in_vsvlan(const FlowFast &ff, const Flow &f, uint32_t vs) {
    return ff.vs == vs || f.vsvlans.count(static_cast<uint16_t>(vs)) != 0;
}

/* The capture action of a packet type for a direction: the VS VLAN's rule
 * before the global one, the direction's before "both" and "unspecified". */
using CaptureKey = std::array<uint32_t, 4>; /* (type, direction, scope, VS VLAN) */

uint32_t capture_action(uint32_t ptype, uint32_t dir, uint32_t vs, CaptureKey *which) {
    const auto &caps = st().captures;
    if (caps.empty())
        return 0;
    // The order of the search: for an upstream frame the directions tried are 0, 2 and 3, first
    // among the rules of the VS VLAN and then among the global ones.
    const uint32_t dirs[3] = {dir, 2, 3};
    if (vs < kVsVlanNum)
        for (uint32_t d : dirs) {
            auto it = caps.find({ptype, d, 1, vs});
            if (it != caps.end()) {
                *which = it->first;
                // The first rule found ends the search even when its action is 0. A "forward" rule
                // of the VS VLAN thus hides a global "drop" for the same packet type. *which is
                // written only when a rule was found.
                return it->second.action;
            }
        }
    for (uint32_t d : dirs) {
        auto it = caps.find({ptype, d, 0, 0});
        if (it != caps.end()) {
            *which = it->first;
            return it->second.action;
        }
    }
    return 0;
}

// Its default of action 0 means that the frame takes its normal way.
struct Capture {
    uint32_t action = 0; /* 0 forward, 1 copy to the CPU, 2 drop, 3 trap to the CPU */
    uint32_t ptype = 0;
};

/* The first of the frame's packet types with a capture action decides. */
/* The capture step of a frame being explained. */
__attribute__((cold, noinline)) void capture_step(const uint16_t *types, uint32_t n, const Capture &c,
                                                  const CaptureKey &k) {
    static const char *const kActions[] = {"forward", "copy to the CPU and forward", "drop", "trap to the CPU"};
    std::string list;
    for (uint32_t i = 0; i < n; ++i)
        list += text("%s%u", i ? ", " : "", types[i]);
    if (n == 0)
        return step("captures", "no packet type of the capture rules", "packet types of the frame");
    if (c.action == 0)
        return step("captures", "packet types " + list + ": forward", "no capture rule for them");
    step("captures",
         text("packet types %s: type %u, %s", list.c_str(), c.ptype, c.action < 4 ? kActions[c.action] : "?"),
         k[2] == 1 ? text("capture rule of type %u, direction %u, in %s", k[0], k[1], vsvlan_text(k[3]).c_str())
                   : text("global capture rule of type %u, direction %u", k[0], k[1]));
}

Capture decide_capture(const FrameView &v, uint32_t dir, uint32_t vs) {
    const State &s = st();
    uint16_t types[kMaxPtypes];
    // Passes null for the local address while none has been set.
    const uint32_t n = packet_types(v, s.local_mac_set ? s.local_mac : nullptr, s.ring_check_type, types);
    CaptureKey which{};
    Capture c;
    // Types are tried in the order packet_types gives them. One with action 0 does not end the
    // loop, so a later type can still trap or drop the frame.
    for (uint32_t i = 0; i < n && c.action == 0; ++i) {
        const uint32_t a = capture_action(types[i], dir, vs, &which);
        if (a != 0)
            c = Capture{a, types[i]};
    }
    if (explaining())
        capture_step(types, n, c, which);
    return c;
}

// Reads without operator[], which would add an entry for each key asked for.
template <typename M> auto map_value(const M &m, uint32_t key, typename M::mapped_type dflt) {
    auto it = m.find(key);
    return it == m.end() ? dflt : it->second;
}

/* A rate limit's answer on the model clock; a frame being explained asks a
 * copy of the bucket, so that it spends nothing. */
bool spend(Bucket &b, uint64_t refill_per_ms, uint64_t capacity, uint64_t cost) {
    // The copy is refilled and charged like the real bucket, so the answer is the one the next
    // real frame would get.
    if (explaining()) {
        Bucket copy = b;
        return copy.take(dp_now_ms(), refill_per_ms, capacity, cost);
    }
    return b.take(dp_now_ms(), refill_per_ms, capacity, cost);
}

/* rate frames per second: milli-frames refill at rate per ms, one second's worth held. */
bool spend_frame(Bucket &b, uint32_t rate) { return spend(b, rate, uint64_t{rate} * 1000u, 1000u); }

/* ------------------------------------------------------------ steps */
/* To a CPU channel through the to-CPU map and its rate limit. */
void to_cpu(uint32_t ptype, const FrameView &v, uint32_t flowid, uint32_t src_port, uint32_t gem) {
    State &s = st();
    DataPath &d = dp();
    // The map stores channel + 1, so 0 means no channel. Types beyond the table, which the
    // downstream offset can produce, are treated as unmapped.
    const uint32_t ch1 = ptype < kPtypeNum ? s.ptype_channel[ptype] : 0;
    if (explaining())
        step("to the CPU",
             ch1 ? text("packet type %u goes to CPU channel %u", ptype, ch1 - 1)
                 : text("packet type %u has no CPU channel", ptype),
             text("to-CPU map of packet type %u", ptype));
    if (ch1 == 0)
        return drop(Why::CpuChannelUnmapped, src_port, gem, flowid, v.data, v.len);
    // A limit that is enabled without a rate counts as 0 frames/s: the bucket then holds nothing
    // and no frame passes.
    if (map_value(s.car.to_cpu_enable, ptype, false)) {
        const uint32_t rate = map_value(s.car.to_cpu_rate, ptype, 0u);
        const bool passes = spend_frame(d.cpu_buckets[ptype], rate);
        if (explaining())
            step("rate limit", passes ? "within the to-CPU rate limit" : "over the to-CPU rate limit",
                 text("to-CPU rate limit of packet type %u: %u frames/s", ptype, rate));
        if (!passes)
            return drop(Why::CpuRateLimit, src_port, gem, flowid, v.data, v.len);
    }
    npd_pkt_notify_fn notify = nullptr;
    // An explained frame must not be queued, so fullness is tested here with the same bound that
    // queue_rx uses.
    if (explaining()) {
        const bool full = s.channels[ch1 - 1].queue.size() >= kRxQueueMax;
        step("CPU queue", full ? "the channel's queue is full" : "queued for the CPU",
             text("receive queue of CPU channel %u: %zu frames waiting", ch1 - 1, s.channels[ch1 - 1].queue.size()));
        if (full)
            return drop(Why::CpuQueueFull, src_port, gem, flowid, v.data, v.len);
    } else if (queue_rx(ch1 - 1, v.data, static_cast<uint32_t>(v.len), ptype, flowid, src_port, gem, &notify) != kOk) {
        return drop(Why::CpuQueueFull, src_port, gem, flowid, v.data, v.len);
    }
    // Recorded only once the queue has accepted the frame. The tunnel field of the record carries
    // the CPU channel.
    emit_frame(Egress::Cpu, src_port, ch1 - 1, flowid, v.data, v.len, ptype);
    // Kept for run_unlocked_notices, which makes the call after the lock is released.
    if (notify)
        d.notices.push_back(Notice{notify, ch1 - 1});
}

/* A flow's rate limit of one direction: a bucket of cbs + ebs bytes filled
 * at the larger of cir and pir, in kbit/s (one bit per millisecond each). */
bool car_passes(const Flow &f, uint32_t flowid, uint32_t dir, size_t len) {
    if (!f.car_enable[dir] || !f.car_set[dir])
        return true;
    const npd_car_t &c = f.car[dir];
    // 1 kbit/s is 1 bit per millisecond, so the configured rate is the refill without conversion.
    // With a rate of 8000, cbs 1500 and ebs 500 the bucket holds 16000 bits: two 1000-byte frames
    // pass at once, a third 1 ms later.
    const uint64_t bits_per_ms = std::max(c.cir, c.pir);
    const uint64_t capacity = (uint64_t{c.cbs} + c.ebs) * 8u;
    // Each direction has its own bucket: flow 5 uses key 10 upstream and 11 downstream.
    const bool passes = spend(dp().car_buckets[(flowid << 1) | dir], bits_per_ms, capacity, uint64_t{len} * 8u);
    if (explaining())
        step("rate limit", passes ? text("%zu bytes within the flow's rate limit", len) : "over the flow's rate limit",
             text("CAR of flow %u %s: cir %u pir %u cbs %u ebs %u", flowid, dir == kDirUp ? "up" : "down", c.cir, c.pir,
                  c.cbs, c.ebs));
    return passes;
}

/* The IP anti-spoofing check of a flow: an IPv4 source (or ARP sender)
 * must be bound to it; 0.0.0.0 and :: always pass. */
bool ip_source_allowed(const Flow &f, const FrameView &v) {
    uint32_t addr = 0;
    // With the check on, an empty binding list refuses each IPv4 source except 0.0.0.0. Frames
    // without an IPv4 source go on to the IPv6 check, and other traffic passes.
    if (f.ip_bind[0] && ipv4_source(v, &addr) && addr != 0) {
        for (const npd_ipv4_bind_t &b : f.ipv4_binds) {
            // A length of 24 gives 0xFFFFFF00, and 0 gives a mask of 0 that matches every address.
            // 32 and more are handled apart, because shifting a 32-bit value by 32 is undefined.
            const uint32_t mask = b.mask_len >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> b.mask_len);
            if ((addr & mask) == (b.addr & mask))
                return true;
        }
        return false;
    }
    bool unspecified = false;
    if (f.ip_bind[1] && ipv6_source_unspecified(v, &unspecified))
        return unspecified; /* the driver binds no IPv6 source */
    return true;
}

void raise_move_alarm(const uint8_t *mac, uint32_t flowid) {
    auto &q = st().pfe_alarms;
    // When the list is full the new alarm is dropped and the older ones stay until they are read.
    if (q.size() >= kAlarmKeep)
        return;
    npd_pfe_alarm_t a;
    memset(&a, 0, sizeof a);
    memcpy(a.mac, mac, 6);
    a.flowid = flowid;
    q.push_back(a);
}

/* Learns (or refreshes) the source address in a VS VLAN; Why::Count when
 * it may go on.  *hint is the position the flow's address was last at. */
/* The learning step of a frame being explained. */
__attribute__((cold, noinline)) void learn_step(const char *what, uint32_t vs, const uint8_t *mac,
                                                const std::string &record) {
    step("learning", text("source %s %s", mac_text(mac).c_str(), what), record + " in " + vsvlan_text(vs));
}

std::string owner_text(uint32_t flowid) {
    return flowid == kNoFlow ? std::string("the uplink") : text("flow %u", flowid);
}

Why learn(uint32_t vs, const uint8_t *mac, uint32_t flowid, uint32_t port, uint32_t *hint) {
    State &s = st();
    const uint64_t now = dp_now_ms();
    const bool x = explaining();
    // The common case, a known source on its old place, needs no hash look-up. Every field is
    // compared because a removal moves entries, so the position may belong to another address by
    // now.
    if (*hint < s.macs.size() && !x) {
        MacEntry &e = s.macs[*hint];
        if (e.type == kMacTypeDynamic && e.vsvlan == vs && e.flowid == flowid && e.port == port &&
            memcmp(e.mac, mac, 6) == 0) {
            e.seen_ms = now;
            return Why::Count;
        }
    }
    auto it = s.mac_index.find(mac_key(vs, mac));
    const MacEntry *known = it == s.mac_index.end() ? nullptr : &s.macs[it->second];
    // Only dynamic entries can be refreshed or moved. The frame goes on, but the table stays as it
    // is.
    if (known && known->type != kMacTypeDynamic) {
        if (x)
            learn_step("is a multicast-kind entry: not learnt over", vs, mac, "MAC entry");
        return Why::Count; /* a multicast-kind entry is not learnt over */
    }
    if (known && known->flowid == flowid && known->port == port) {
        if (x) {
            learn_step(("known on " + owner_text(flowid) + ": refreshed").c_str(), vs, mac, "MAC entry");
            return Why::Count;
        }
        s.macs[it->second].seen_ms = now;
        *hint = it->second;
        return Why::Count;
    }
    // The filter refuses a known address that turns up elsewhere. An address not yet in the table
    // is still learnt.
    if (known && s.vsvlans.row(vs).smac_filter) {
        if (x)
            learn_step(("known on " + owner_text(known->flowid) + ", the source-MAC filter keeps it there").c_str(), vs,
                       mac, "source-MAC filter of the VS VLAN and the MAC entry");
        return Why::SmacFilter;
    }
    // An address seen on an uplink comes with kNoFlow and so has no flow for the limit check.
    const Flow *f = flowid < kFlowNum ? live_flow(flowid) : nullptr;
    const LearnLimit limit = learn_limit(vs, f, flowid, known);
    if (x) {
        static const char *const kLimit[] = {"may be learnt", "is over the flow's learning limit",
                                             "is over the volt's learning limit", "finds the MAC table full"};
        static const char *const kRecord[] = {"MAC limits", "MAC limit of the flow", "MAC limit of the volt",
                                              "MAC table"};
        // The two text tables are indexed by LearnLimit, so their order has to follow that enum.
        const uint32_t k = static_cast<uint32_t>(limit);
        if (limit != LearnLimit::Ok)
            learn_step(kLimit[k], vs, mac, kRecord[k]);
        else if (known)
            learn_step(("moves from " + owner_text(known->flowid) + " to " + owner_text(flowid) +
                        (s.mac_spoof ? ", raising a MAC-move alarm" : ""))
                           .c_str(),
                       vs, mac, "MAC entry");
        else
            learn_step(("is learnt on " + owner_text(flowid)).c_str(), vs, mac, "MAC table");
    }
    switch (limit) {
    case LearnLimit::Flow:
        return Why::MacLimitFlow;
    case LearnLimit::Volt:
        return Why::MacLimitVolt;
    case LearnLimit::Table:
        return Why::MacTableFull;
    case LearnLimit::Ok:
        break;
    }
    // An explained frame has its answer by now and must leave before the table is changed.
    if (x)
        return Why::Count;
    // A move is a removal followed by a fresh insert. Nothing may use `known` after the removal,
    // as it points into the table that is being rearranged.
    if (known) {
        if (s.mac_spoof)
            raise_move_alarm(mac, flowid);
        remove_mac_at(it->second);
    }
    *hint = insert_new_mac(kMacTypeDynamic, vs, mac, flowid, port);
    return Why::Count;
}

/* Source checks and learning of an arriving frame; false when it was dropped. */
bool admit_source(const FrameView &v, uint32_t vs, uint32_t mac_mode, uint32_t flowid, uint32_t port, uint32_t gem,
                  uint32_t *hint) {
    // A group or zero address cannot be a real sender. Learning one would send later frames for
    // that address to a single flow.
    if (is_group_mac(v.src()) || is_zero_mac(v.src())) {
        if (explaining())
            step("learning", "source " + mac_text(v.src()) + " is a group or zero address", "the frame's source");
        drop(Why::BadSourceMac, port, gem, flowid, v.data, v.len);
        return false;
    }
    // Without a VS VLAN, or with a MAC mode other than 0, nothing is learnt and the frame still
    // goes on. The missing VS VLAN is dealt with by the caller.
    if (vs >= kVsVlanNum || mac_mode != 0) {
        if (explaining() && vs < kVsVlanNum)
            step("learning", text("none: MAC mode %u", mac_mode), "MAC mode of " + vsvlan_text(vs));
        return true;
    }
    const Why why = learn(vs, v.src(), flowid, port, hint);
    if (why == Why::Count)
        return true;
    drop(why, port, gem, flowid, v.data, v.len);
    return false;
}

TagPlan plan_of(const Flow &f, uint32_t dir) {
    TagPlan p;
    // TPID modes are applied upstream only; a downstream plan keeps the defaults of TagPlan.
    if (dir == kDirUp) {
        const TagTpids tpids = tag_tpids();
        for (uint32_t k = 0; k < kMaxTags; ++k)
            if (f.tpid_set[k])
                p.tpid[k] = tpid_of_mode(f.tpid_mode[k], k, tpids);
    }
    if (f.pri_set[dir]) {
        const uint32_t src[kMaxTags] = {f.pri[dir].src1, f.pri[dir].src2};
        for (uint32_t k = 0; k < kMaxTags; ++k) {
            // Priority sources 1 and 4 are kept and other values are turned into 0.
            p.pri_src[k] = static_cast<uint8_t>(src[k] == 4 || src[k] == 1 ? src[k] : 0);
            p.pri[k] = f.pri[dir].pri[k];
        }
    }
    return p;
}

__attribute__((cold, noinline)) void egress_port_step(uint32_t pon, bool disabled, size_t len) {
    const Port &port = st().ports[pon];
    step("egress port", disabled ? "disabled" : text("%zu bytes: too long", len),
         text("%s: enable %u, frame max %u", port_text(pon).c_str(), port.enable ? 1u : 0u, port.frame_max));
}

__attribute__((cold, noinline)) void egress_step(uint32_t flowid, uint32_t pon, uint32_t gem) {
    step("egress", text("%s GEM %u", port_text(pon).c_str(), gem),
         text("GEM tunnel of flow %u's port mapping", flowid));
}

/* The VLAN-rule step of a frame being explained: the tags before and after. */
__attribute__((cold, noinline)) void rule_step(const char *dir, uint32_t flowid, const FrameView &v, bool applied,
                                               const std::vector<uint8_t> &out, const npd_vlan_oper_t &r,
                                               const TagPlan &p) {
    // Parses the rewritten frame again, so the log shows the tags really present in the result and
    // not what the rule was meant to do.
    step("VLAN rule",
         applied ? tags_text(v) + " becomes " + tags_text(parse_frame(out.data(), out.size(), tag_tpids()))
                 : "removes more tags than the frame has: " + tags_text(v),
         rule_text(dir, flowid, r, p));
}

/* Out through a flow to its PON port and tunnel, with its downstream rule. */
void to_flow(uint32_t flowid, const FlowFast &ff, const FrameView &v) {
    Flow *f = live_flow(flowid);
    // ff has to come from fast_flow for the same flow. The flow itself is fetched again because
    // its counters are written below.
    if (!f || !ff.has_target)
        return drop(Why::NoGemMapping, ff.pon, ff.gem, flowid, v.data, v.len);
    // One shared buffer, overwritten for each destination flow. v must therefore not point into
    // it, which is why upstream rewrites into net_frame.
    std::vector<uint8_t> &out = dp().flow_frame;
    out.clear();
    const Port &port = st().ports[ff.pon];
    const bool x = explaining();
    Why why = apply_vlan_rule(v, ff.dn, ff.dn_plan, out) ? Why::Count : Why::VlanRule;
    if (x)
        rule_step("down", flowid, v, why == Why::Count, out, ff.dn, ff.dn_plan);
    // The rate limit is asked last, so a frame refused for the port or its length spends no
    // tokens. Length and tokens are both measured on the rewritten frame.
    if (why == Why::Count) {
        if (ff.pon >= kPonPortNum || !port.enable)
            why = Why::PortDisabled;
        else if (out.size() > port.frame_max)
            why = Why::Oversize;
        else if ((ff.car & (1u << kDirDown)) && !car_passes(*f, flowid, kDirDown, out.size()))
            why = Why::FlowRateLimit;
    }
    if (x && (why == Why::PortDisabled || why == Why::Oversize))
        egress_port_step(ff.pon, why == Why::PortDisabled, out.size());
    if (why != Why::Count) {
        if (!x)
            ++f->counter[3];
        // Reports the rewritten frame if there is one, else the frame as it came.
        return drop(why, ff.pon, ff.gem, flowid, out.empty() ? v.data : out.data(), out.empty() ? v.len : out.size());
    }
    if (x)
        egress_step(flowid, ff.pon, ff.gem);
    else {
        // Flow counters as used here: 0 frames up, 1 frames down, 2 drops up, 3 drops down, 4
        // bytes up, 5 bytes down. Downstream bytes are counted after the VLAN rule.
        ++f->counter[1];
        f->counter[5] += out.size();
    }
    emit_frame(Egress::Pon, ff.pon, ff.gem, flowid, out.data(), out.size());
}

void to_flow(uint32_t flowid, const FrameView &v) { to_flow(flowid, fast_flow(flowid), v); }

bool uplink_usable(uint32_t port) {
    const Port &p = st().ports[port];
    return p.enable && p.link != 0;
}

/* The uplinks a frame may leave by, in order of preference: one uplink in
 * single-uplink switch mode, else the aggregation's uplinks with the first
 * chosen by the addresses' parity, else 52. */
uint32_t uplink_candidates(const uint8_t *frame, uint32_t out[2]) {
    const State &s = st();
    // Leaves a single candidate, so there is no fallback when that uplink is down. A configured
    // port other than 48 means 52.
    if (s.switch_mode_set && s.switch_mode_last == 1) {
        out[0] = s.switch_mode_last_port == kUplinkB ? kUplinkB : kUplinkA;
        return 1;
    }
    uint32_t n = 0;
    if (s.agg_set)
        for (uint32_t i = 0; i < s.agg_group.member_num && i < 4; ++i) {
            const uint32_t p = s.agg_group.member[i].phy_port;
            // Members other than the two uplinks and repeated members are skipped, so out never
            // holds the same port twice.
            if ((p == kUplinkA || p == kUplinkB) && (n == 0 || out[0] != p))
                out[n++] = p;
            if (n == 2)
                break;
        }
    if (n == 0)
        out[n++] = kUplinkA;
    if (n == 2) {
        // Sums the 12 bytes of the destination and source addresses. The same pair of stations
        // thus keeps to one uplink, and its frames stay in order. With members 52 and 48, a sum of
        // 341 is odd and 48 is tried first.
        uint32_t sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += frame[i];
        if (sum & 1u)
            std::swap(out[0], out[1]);
    }
    return n;
}

/* The record that chose the uplinks, for a frame being explained. */
std::string uplink_choice_text(uint32_t n, const uint32_t cand[2]) {
    const State &s = st();
    std::string links;
    for (uint32_t i = 0; i < n; ++i) {
        const Port &p = s.ports[cand[i]];
        links += text("%s%s %s, link %s", i ? "; " : "", port_text(cand[i]).c_str(), p.enable ? "enabled" : "disabled",
                      p.link ? "up" : "down");
    }
    if (s.switch_mode_set && s.switch_mode_last == 1)
        return "switch mode 1 (single uplink); " + links;
    return (s.agg_set ? "aggregation of the uplinks; " : "no aggregation; ") + links;
}

__attribute__((cold, noinline)) void uplink_step(uint32_t chosen, uint32_t n, const uint32_t cand[2]) {
    step("uplink", chosen == UINT32_MAX ? std::string("none usable") : port_text(chosen), uplink_choice_text(n, cand));
}

void to_uplink(const uint8_t *data, size_t len, uint32_t flowid) {
    uint32_t cand[2];
    // There is at least one candidate, so cand[0] is set for the report at the end.
    const uint32_t n = uplink_candidates(data, cand);
    for (uint32_t i = 0; i < n; ++i) {
        if (!uplink_usable(cand[i]))
            continue;
        if (explaining())
            uplink_step(cand[i], n, cand);
        // Judged on the first usable uplink only: a frame too long for it is dropped and not tried
        // on the other one.
        if (len > st().ports[cand[i]].frame_max)
            return drop(Why::Oversize, cand[i], 0, flowid, data, len);
        return emit_frame(Egress::Uplink, cand[i], 0, flowid, data, len);
    }
    if (explaining())
        uplink_step(UINT32_MAX, n, cand);
    // Reported under the preferred uplink, as none was usable.
    drop(Why::UplinkDown, cand[0], 0, flowid, data, len);
}

__attribute__((cold, noinline)) void ingress_step(uint32_t port, size_t len) {
    const Port &p = st().ports[port];
    step("ingress", text("%s: %zu bytes", port_text(port).c_str(), len),
         text("%s: %s, frame max %u", port_text(port).c_str(), p.enable ? "enabled" : "disabled", p.frame_max));
}

bool ingress_ok(uint32_t port, uint32_t gem, const uint8_t *frame, size_t len) {
    if (explaining())
        ingress_step(port, len);
    // The callers have checked the port number already, as it indexes the table here. The flow is
    // unknown at this point, so both drops carry kNoFlow.
    if (!st().ports[port].enable) {
        drop(Why::PortDisabled, port, gem, kNoFlow, frame, len);
        return false;
    }
    if (len > st().ports[port].frame_max) {
        drop(Why::Oversize, port, gem, kNoFlow, frame, len);
        return false;
    }
    return true;
}

void count_vsvlan(uint32_t vs, uint32_t dir, size_t len) {
    if (explaining())
        return;
    // Counters 0 and 1 hold the frames up and down, 2 and 3 the bytes up and down.
    VsVlan &v = st().vsvlans.row(vs);
    ++v.counter[dir];
    v.counter[2 + dir] += len;
}

void maybe_sweep() {
    DataPath &d = dp();
    // With the real clock, aging is driven by arriving frames, at most once per kSweepEveryMs.
    // With the manual clock, advance_clock does it.
    if (d.real_clock && dp_now_ms() - d.last_sweep_ms >= kSweepEveryMs)
        run_aging();
}

/* The GEM-mapping step of a frame being explained. */
__attribute__((cold, noinline)) void gem_step(uint32_t pon, uint32_t gem, bool found) {
    const std::string record = text("GEM mapping of %s GEM %u", port_text(pon).c_str(), gem);
    if (!found)
        return step("GEM mapping", "none", record);
    const DataPath &d = dp();
    // Undoes the tunnel key: the low 12 bits are the tunnel, the rest the management port, so
    // 0x3005 is tunnel 5 of port 3.
    const uint32_t key = d.slots[d.gem_slot[(pon << 12) | gem] - 1].key;
    step("GEM mapping", text("tunnel %u of management port %u", key & 0xFFFu, key >> 12), record);
}

// Goes through takes(), like build_index, so the explanation cannot differ from the
// classification.
std::string mapping_text(const npd_port_mapping_t &m) {
    switch (takes(m)) {
    case Takes::Untagged:
        return "untagged frames";
    case Takes::Any:
        return "any frame (the tunnel's default flow)";
    case Takes::Range:
        return text("outer VLAN %u-%u", std::min(m.vlan1, m.vlan2), std::max(m.vlan1, m.vlan2));
    case Takes::OuterVlan:
        return text("outer VLAN %u", m.vlan1);
    case Takes::Ethertype:
        return text("Ethernet type 0x%04x", m.vlan1);
    case Takes::DoubleTag:
        return m.vlan2 ? text("outer VLAN %u over inner VLAN %u", m.vlan2, m.vlan1)
                       : text("inner VLAN %u, any outer", m.vlan1);
    case Takes::Nothing:
        break;
    }
    return text("flow type %u (takes nothing)", m.flow_type);
}

/* The classification step of a frame being explained. */
__attribute__((cold, noinline)) void classify_step(const FrameView &v, uint32_t pon, uint32_t gem, uint32_t flowid) {
    const DataPath &d = dp();
    const uint32_t key = d.slots[d.gem_slot[(pon << 12) | gem] - 1].key;
    // Only here is the number of listed flows given, to tell an empty tunnel from one whose flows
    // take other tags.
    if (flowid == kNoFlow) {
        auto it = st().flows_by_tunnel.find(key);
        const size_t n = it == st().flows_by_tunnel.end() ? 0 : it->second.size();
        return step("classify", "no flow takes " + tags_text(v),
                    text("port mappings of tunnel %u of management port %u: %zu flows", key & 0xFFFu, key >> 12, n));
    }
    const Flow *f = live_flow(flowid);
    step("classify", text("flow %u takes ", flowid) + tags_text(v),
         text("port mapping of flow %u: ", flowid) + mapping_text(f->mapping));
}

__attribute__((cold, noinline)) void vs_step(uint32_t vs, uint32_t flowid) {
    step("VS VLAN", vs < kVsVlanNum ? vsvlan_text(vs) : std::string("none"),
         text("VS VLAN membership of flow %u (the lowest)", flowid));
}

/* The look-up of a unicast destination: learnt on `to` (kNoFlow the uplink), or not learnt (kNoFlow - 1). */
__attribute__((cold, noinline)) void fdb_step(const uint8_t *dst, uint32_t vs, uint32_t to) {
    // kNoFlow already stands for the uplink, so the value below it marks an address that is not in
    // the table.
    if (to == kNoFlow - 1)
        return step("FDB", "destination " + mac_text(dst) + " is not learnt: to the uplink",
                    "MAC table of " + vsvlan_text(vs));
    step("FDB", "destination " + mac_text(dst) + " is learnt on " + owner_text(to), "MAC entry in " + vsvlan_text(vs));
}

__attribute__((cold, noinline)) void fdb_up_step(const uint8_t *dst, uint32_t vs, uint32_t mac_mode) {
    step("FDB", is_group_mac(dst) ? "group destination: to the uplink" : text("MAC mode %u: to the uplink", mac_mode),
         "upstream forwarding of " + vsvlan_text(vs));
}

/* ------------------------------------------------------------ upstream */
void upstream(uint32_t pon, uint32_t gem, const uint8_t *frame, size_t len) {
    State &s = st();
    // Written before any check, so the capture file also holds frames that are dropped right away.
    if (dp().pcap.is_open())
        record(port_name(Egress::Pon, pon), true, frame, len, "gem " + std::to_string(gem));
    // Must come before the port table and gem_slot are indexed with these values.
    if (pon >= kPonPortNum || gem >= kTunnelNum)
        return drop(Why::BadPort, pon, gem, kNoFlow, frame, len);
    if (!ingress_ok(pon, gem, frame, len))
        return;
    const FrameView v = parse_frame(frame, len, tag_tpids());
    const bool x = explaining();
    const TunnelIndex *ti = tunnel_index(pon, gem);
    if (x)
        gem_step(pon, gem, ti != nullptr);
    if (!ti)
        return drop(Why::NoGemMapping, pon, gem, kNoFlow, frame, len);
    const uint32_t flowid = classify(*ti, v);
    // The cast is needed because learning writes last_mac, the one field of the cached entry that
    // changes between rebuilds.
    FlowFast *ffp = flowid == kNoFlow ? nullptr : const_cast<FlowFast *>(&fast_flow(flowid));
    if (x)
        classify_step(v, pon, gem, ffp && ffp->live ? flowid : kNoFlow);
    if (!ffp || !ffp->live)
        return drop(Why::NoFlow, pon, gem, kNoFlow, frame, len);
    FlowFast &ff = *ffp;
    Flow &f = *live_flow(flowid);
    // Received frames are counted as soon as their flow is known, including those dropped later;
    // the bytes are those before the VLAN rule.
    if (!x) {
        ++f.counter[0];
        f.counter[4] += len;
    }
    // For drops that count against the flow: raises the upstream drop counter and records the
    // frame as it arrived, even after a rewrite.
    const auto rx_drop = [&](Why why) {
        if (!x)
            ++f.counter[2];
        drop(why, pon, gem, flowid, frame, len);
    };
    // Comes before the source checks, so a frame over the limit teaches the MAC table nothing.
    if ((ff.car & (1u << kDirUp)) && !car_passes(f, flowid, kDirUp, len))
        return rx_drop(Why::FlowRateLimit);
    // Before learning, so an address the flow may not use cannot draw traffic to it.
    if (ff.guard) {
        const bool allowed = ip_source_allowed(f, v);
        if (x)
            step("IP source guard", allowed ? "the source may send" : "the source is not bound to the flow",
                 text("IP bindings of flow %u (%zu IPv4)", flowid, f.ipv4_binds.size()));
        if (!allowed)
            return rx_drop(Why::IpSourceGuard);
    }
    const uint32_t vs = ff.vs;
    if (x)
        vs_step(vs, flowid);
    const uint32_t mac_mode = vs < kVsVlanNum ? s.vsvlans.row(vs).up_mac_mode : 0;
    if (!admit_source(v, vs, mac_mode, flowid, pon, gem, &ff.last_mac)) {
        // admit_source has recorded the drop already; just the flow's counter is missing.
        if (!x)
            ++f.counter[2];
        return;
    }
    // Capture is decided before the VS VLAN is required, so frames of a flow without one can still
    // reach the CPU.
    const Capture cap = decide_capture(v, kDirUp, vs);
    if (cap.action == 3)
        return to_cpu(cap.ptype, v, flowid, pon, gem);
    if (cap.action == 2)
        return rx_drop(Why::AclDrop);
    // The CPU gets the frame with the tags it arrived with, as the VLAN rule runs later. The copy
    // may be dropped on its way without stopping the original.
    if (cap.action == 1)
        to_cpu(cap.ptype, v, flowid, pon, gem);
    if (vs >= kVsVlanNum)
        return rx_drop(Why::NoVsVlan);
    // A buffer separate from flow_frame: the result is parsed again and passed to to_flow, which
    // fills flow_frame.
    std::vector<uint8_t> &out = dp().net_frame;
    const bool rewritten = apply_vlan_rule(v, ff.up, ff.up_plan, out);
    if (x)
        rule_step("up", flowid, v, rewritten, out, ff.up, ff.up_plan);
    if (!rewritten)
        return rx_drop(Why::VlanRule);
    // Counts the rewritten length: a 64-byte frame that gains one tag counts as 68 bytes.
    count_vsvlan(vs, kDirUp, out.size());

    /* Another flow of the VS VLAN that knows the destination, else the uplink. */
    const uint8_t *dst = out.data();
    // A group destination, or a MAC mode other than 0, goes to the uplink without a look-up.
    if (!is_group_mac(dst) && mac_mode == 0) {
        auto it = s.mac_index.find(mac_key(vs, dst));
        if (it != s.mac_index.end() && s.macs[it->second].type == kMacTypeDynamic) {
            const uint32_t to = s.macs[it->second].flowid;
            if (x)
                fdb_step(dst, vs, to);
            // The destination sits behind the flow the frame came from, so sending it on would
            // only return it to its sender.
            if (to == flowid)
                return drop(Why::SameFlow, pon, gem, flowid, out.data(), out.size());
            // An address learnt on an uplink has kNoFlow as its owner, fails this test and leaves
            // by the uplink.
            if (to < kFlowNum) {
                const FlowFast &gf = fast_flow(to);
                const Flow *g = live_flow(to);
                // The entry may be older than a change of the flow. If the flow is gone or has
                // left the VS VLAN, the frame goes to the uplink instead.
                if (g && in_vsvlan(gf, *g, vs))
                    return to_flow(to, gf, parse_frame(out.data(), out.size(), tag_tpids()));
            }
        } else if (x) {
            fdb_step(dst, vs, kNoFlow - 1);
        }
    } else if (x) {
        fdb_up_step(dst, vs, mac_mode);
    }
    to_uplink(out.data(), out.size(), flowid);
}

/* ------------------------------------------------------------ downstream */
/* The VS VLAN of a frame from an uplink: its outer VLAN in the lowest volt that has it. */
uint32_t uplink_vsvlan(const FrameView &v) {
    // VLAN ID 0 marks a frame that carries only a priority, so it names no VLAN, just like an
    // untagged frame.
    if (v.ntags == 0 || v.vid(0) == 0)
        return kVsVlanNum;
    // The number is volt << 12 | VLAN. If VLAN 100 exists in volts 1 and 3, the frame belongs to 1
    // << 12 | 100 = 4196.
    for (uint32_t volt = 0; volt < kVoltNum; ++volt) {
        const uint32_t idx = (volt << 12) | v.vid(0);
        if (live_vsvlan(idx))
            return idx;
    }
    return kVsVlanNum;
}

// A flood flow is one whose sub-index was marked through dp_mc_sub_idx.
bool is_flood_flow(const Flow &f) { return f.sub_idx_set && f.sub_idx < kSubIdxNum && dp().mc_sub_idx.test(f.sub_idx); }

/* Copies to the VS VLAN's broadcast list, in flow order. */
void flood(uint32_t vs, uint32_t cls, bool flood_flows_only, const FrameView &v, uint32_t port, Why none) {
    State &s = st();
    const bool x = explaining();
    // The suppression is charged once per frame and not per copy, before the list is looked at.
    if (map_value(s.car.unknown_enable, cls, false)) {
        const uint32_t rate = map_value(s.car.unknown_rate, cls, 0u);
        const bool passes = spend_frame(dp().unknown_buckets[cls], rate);
        if (x)
            step("rate limit", passes ? "within the unknown-packet suppression" : "over the unknown-packet suppression",
                 text("unknown-packet suppression of class %u: %u frames/s", cls, rate));
        if (!passes)
            return drop(Why::UnknownRateLimit, port, 0, kNoFlow, v.data, v.len);
    }
    const VsVlan &row = s.vsvlans.row(vs);
    std::vector<uint16_t> to;
    to.reserve(row.bc_members.size());
    for (uint16_t id : row.bc_members) {
        const Flow *f = live_flow(id);
        if (f && (!flood_flows_only || is_flood_flow(*f)))
            to.push_back(id);
    }
    // Sorted by flow id, so the copies leave in the same order whatever the order in which members
    // were added.
    std::sort(to.begin(), to.end());
    if (x) {
        std::string list;
        for (uint16_t id : to)
            list += text("%s%u", list.empty() ? "" : ", ", id);
        step("flood", to.empty() ? std::string("no flow to flood to") : "to flows " + list,
             std::string(flood_flows_only ? "multicast flood flows of the broadcast list of " : "broadcast list of ") +
                 vsvlan_text(vs));
    }
    // The caller chooses the reason, so an unknown group is told apart from a destination with
    // nobody to receive it.
    if (to.empty())
        return drop(none, port, 0, kNoFlow, v.data, v.len);
    for (uint16_t id : to)
        to_flow(id, v);
}

void to_group(uint32_t vs, const FrameView &v, uint32_t port) {
    State &s = st();
    auto it = s.mc_groups.find(mc_key(vs, v.dst()));
    if (it == s.mc_groups.end()) {
        // Policy 1 floods the whole broadcast list. With another value, or none set, the flood is
        // limited to the flood flows.
        const bool all = map_value(s.vsvlans.row(vs).unknown_policy, kUnknownMcKind, 0u) == 1;
        if (explaining())
            step("multicast",
                 "no group " + mac_text(v.dst()) + (all ? ": floods the whole list" : ": floods the flood flows"),
                 text("unknown-multicast policy of %s: %u", vsvlan_text(vs).c_str(), all ? 1u : 0u));
        return flood(vs, kSuppressMulticast, !all, v, port, Why::UnknownMulticast);
    }
    const std::vector<uint16_t> members = it->second.members; /* copy: to_flow never changes groups */
    if (explaining()) {
        std::string list;
        for (uint16_t id : members)
            list += text("%s%u", list.empty() ? "" : ", ", id);
        step("multicast", members.empty() ? std::string("the group has no members") : "to member flows " + list,
             "multicast group " + mac_text(v.dst()) + " in " + vsvlan_text(vs));
    }
    // A group that exists without members gets its own reason and is not flooded, unlike an
    // unknown group.
    if (members.empty())
        return drop(Why::McNoMembers, port, 0, kNoFlow, v.data, v.len);
    for (uint16_t id : members)
        to_flow(id, v);
}

void downstream(uint32_t port, const uint8_t *frame, size_t len) {
    State &s = st();
    DataPath &d = dp();
    if (dp().pcap.is_open())
        record(port_name(Egress::Uplink, port), true, frame, len, "");
    // The ports 52 and 48 are the only ones accepted as a source here.
    if (port != kUplinkA && port != kUplinkB)
        return drop(Why::BadPort, port, 0, kNoFlow, frame, len);
    if (!ingress_ok(port, 0, frame, len))
        return;
    const FrameView v = parse_frame(frame, len, tag_tpids());
    const bool x = explaining();
    const uint32_t vs = uplink_vsvlan(v);
    if (x)
        step("VS VLAN", vs < kVsVlanNum ? vsvlan_text(vs) : "none for " + tags_text(v),
             v.ntags ? text("VS VLANs of VLAN %u (the lowest volt that has it)", v.vid(0))
                     : std::string("an untagged frame has none"));
    if (vs >= kVsVlanNum)
        return drop(Why::NoVsVlan, port, 0, kNoFlow, frame, len);
    const VsVlan &row = s.vsvlans.row(vs);
    // Each uplink remembers the position of its last learnt source. learn() may change the hint,
    // so it is written back even when the frame is refused.
    uint32_t hint = port == kUplinkA ? d.uplink_mac[0] : d.uplink_mac[1];
    // Learning with kNoFlow puts the address on the uplink. Later upstream frames for it then go
    // to the uplink, and downstream ones are dropped as SamePort.
    const bool admitted = admit_source(v, vs, row.dn_mac_mode, kNoFlow, port, 0, &hint);
    (port == kUplinkA ? d.uplink_mac[0] : d.uplink_mac[1]) = hint;
    if (!admitted)
        return;
    const Capture cap = decide_capture(v, kDirDown, vs);
    // The driver sees downstream packet types shifted: type 7 arrives as 519 and uses the channel
    // and rate limit of 519.
    if (cap.action == 3)
        return to_cpu(cap.ptype + kDownPtypeOffset, v, kNoFlow, port, 0);
    if (cap.action == 2)
        return drop(Why::AclDrop, port, 0, kNoFlow, frame, len);
    if (cap.action == 1)
        to_cpu(cap.ptype + kDownPtypeOffset, v, kNoFlow, port, 0);
    // Counted as received, before the rules of the destination flows, and once however many copies
    // are made.
    count_vsvlan(vs, kDirDown, len);

    const uint8_t *dst = v.dst();
    // Broadcast has to be tested first, because its address is a group address as well.
    if (is_broadcast_mac(dst))
        return flood(vs, kSuppressBroadcast, false, v, port, Why::NoDestination);
    if (is_group_mac(dst))
        return to_group(vs, v, port);
    if (row.dn_mac_mode == 1) {
        /* forwarding by the (S-VLAN, C-VLAN) pair of the static SC-VLAN entries */
        if (v.ntags >= 2) {
            // The key is VS VLAN << 16 | inner VLAN: VS VLAN 100 with inner VLAN 200 gives
            // 6553800. An entry whose flow is gone counts as a miss and floods.
            auto sc = s.scvlan.find((vs << 16) | v.vid(1));
            const bool hit = sc != s.scvlan.end() && live_flow(sc->second.flowid);
            if (x)
                step("FDB",
                     hit ? text("SC-VLAN entry: flow %u", sc->second.flowid) : std::string("no SC-VLAN entry: flood"),
                     text("SC-VLAN entry of %s, inner VLAN %u", vsvlan_text(vs).c_str(), v.vid(1)));
            if (hit)
                return to_flow(sc->second.flowid, v);
        } else if (x) {
            step("FDB", "not double-tagged: flood", "downstream MAC mode 1 of " + vsvlan_text(vs));
        }
        return flood(vs, kSuppressUnicast, false, v, port, Why::NoDestination);
    }
    auto it = s.mac_index.find(mac_key(vs, dst));
    // Other kinds of entries do not steer unicast frames; they count as not learnt.
    const bool hit = it != s.mac_index.end() && s.macs[it->second].type == kMacTypeDynamic;
    if (x)
        step("FDB",
             hit ? "destination " + mac_text(dst) + " is learnt on " + owner_text(s.macs[it->second].flowid)
                 : "destination " + mac_text(dst) + " is not learnt: flood",
             (hit ? "MAC entry in " : "MAC table of ") + vsvlan_text(vs));
    if (hit) {
        const uint32_t to = s.macs[it->second].flowid;
        // The destination was learnt on an uplink, so a frame coming from an uplink is not sent
        // back there, whichever of the two it is.
        if (to == kNoFlow)
            return drop(Why::SamePort, port, 0, kNoFlow, frame, len);
        if (to < kFlowNum) {
            const FlowFast &gf = fast_flow(to);
            const Flow *g = live_flow(to);
            // A flow that is gone or no longer a member of the VS VLAN is passed over, and the
            // frame is flooded as if the address were unknown.
            if (g && in_vsvlan(gf, *g, vs))
                return to_flow(to, gf, v);
        }
    }
    flood(vs, kSuppressUnicast, false, v, port, Why::NoDestination);
}

/* Runs one injected frame and makes the CPU callbacks it raised. */
template <typename Fn> void run_unlocked_notices(Fn &&body) {
    std::vector<Notice> notices;
    EgressNotifyFn egress = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(mtx());
        // Before the frame is handled, so it is not forwarded by an entry whose time has run out.
        maybe_sweep();
        body();
        // Moved out under the lock, so another thread's frame cannot take or repeat these
        // callbacks.
        notices.swap(dp().notices);
        egress = dp_egress_notice();
    }
    // The lock is free here, so a callback can read its frame at once. Each call is paired with
    // callback_made, for which detach_library waits.
    for (const Notice &n : notices) {
        n.fn(n.channel);
        callback_made();
    }
    if (egress)
        egress();
}

// The parser and the look-ups read the header without further length checks, so both injectors and
// both explain functions test this first.
bool frame_sound(const uint8_t *frame, size_t len) { return frame != nullptr && len >= kEthHeader && len <= kFrameMax; }

} // namespace

/* ------------------------------------------------------------ hooks */
void dp_drop_notices() {
    DataPath &d = dp();
    // These callbacks will not be made, so their counts are given back; otherwise detach_library
    // would wait for ever.
    for (size_t i = 0; i < d.notices.size(); ++i)
        callback_made();
    d.notices.clear();
}

void dp_power_on() {
    DataPath &d = dp();
    // The table keeps its memory. Its entries must be cleared together with the slots, as they
    // would point at slots that no longer exist.
    for (uint32_t i : d.gem_used)
        d.gem_slot[i] = 0;
    d.gem_used.clear();
    d.slots.clear();
    d.slot_of.clear();
    // Frees the cached flows instead of marking them. The generation can start again after
    // reset(), and an old entry could then look current.
    std::vector<FlowFast>().swap(d.fast);
    d.mc_sub_idx.reset();
    d.cpu_buckets.clear();
    d.unknown_buckets = {};
    d.car_buckets.clear();
    d.uplink_mac[0] = d.uplink_mac[1] = UINT32_MAX;
}

// Goes further than a power-on: it also ends the capture and clears the output, the drop counts
// and the clock. The egress notice and the port numbers stay registered.
void dp_reset() {
    DataPath &d = dp();
    d.pcap.close();
    dp_power_on();
    d.egress.clear();
    d.drops.fill(0);
    d.real_clock = false;
    d.manual_ms = 0;
    d.last_sweep_ms = 0;
    d.last_ts_us = 0;
    dp_drop_notices();
    d.egress_added = false;
}

// To be called when the flows of a tunnel change, or frames keep being classified by the old
// index. A tunnel without a GEM mapping has no slot and needs nothing.
void dp_tunnel_changed(uint32_t key) {
    auto it = dp().slot_of.find(key);
    if (it != dp().slot_of.end())
        dp().slots[it->second].built = false;
}

void dp_gem_mapped(uint32_t pon_port, uint32_t gem_port, uint32_t key) {
    DataPath &d = dp();
    if (pon_port >= kPonPortNum || gem_port >= kTunnelNum)
        return;
    if (d.gem_slot.empty())
        d.gem_slot.assign(kGemSlots, 0);
    // Several GEM tunnels can lead to the same slot and then share one index.
    const uint32_t slot = slot_for(key);
    const uint32_t at = (pon_port << 12) | gem_port;
    if (d.gem_slot[at] == 0)
        d.gem_used.push_back(at);
    // Stored plus one, so that a zeroed table means "no mapping".
    d.gem_slot[at] = slot + 1;
    d.slots[slot].built = false;
}

void dp_gem_unmapped(uint32_t pon_port, uint32_t gem_port, uint32_t key) {
    DataPath &d = dp();
    auto it = d.slot_of.find(key);
    if (it == d.slot_of.end() || d.gem_slot.empty() || pon_port >= kPonPortNum || gem_port >= kTunnelNum)
        return;
    uint32_t &at = d.gem_slot[(pon_port << 12) | gem_port];
    // The entry is cleared only if it still belongs to this tunnel. Had the GEM been mapped to
    // another tunnel meanwhile, clearing it would cut off the new one.
    if (at == it->second + 1)
        at = 0;
    d.slots[it->second].built = false;
}

void dp_mc_sub_idx(uint32_t sub_idx) {
    // Marks stay until the next power-on.
    if (sub_idx < kSubIdxNum)
        dp().mc_sub_idx.set(sub_idx);
}

uint64_t dp_now_ms() {
    // The real clock continues from the model time at which it was switched on: switched at model
    // time 5000 and host time 90000, it reads 5250 at host time 90250.
    const DataPath &d = dp();
    return d.real_clock ? d.real_offset_ms + (host_ms() - d.real_base_ms) : d.manual_ms;
}

EgressNotifyFn dp_egress_notice() {
    DataPath &d = dp();
    if (!d.egress_added)
        return nullptr;
    // Cleared on reading, so a batch of records causes one notice. The caller holds the lock and
    // calls the returned function after releasing it.
    d.egress_added = false;
    return s_egress_notify.load();
}

/* The driver's sends leave as they are given (the driver rewrites the tags itself). */
void dp_cpu_send(const npd_send_param_t &param, const uint8_t *frame, uint32_t length) {
    State &s = st();
    // Recorded as arriving from the CPU, before the checks that may drop it.
    if (dp().pcap.is_open())
        record("cpu", true, frame, length, "send mode " + std::to_string(param.mode));
    switch (param.mode) {
    case NPD_SEND_BY_FLOW: {
        Flow *f = live_flow(param.flowid);
        uint32_t pon = 0, gem = 0;
        if (!f || !flow_target(*f, &pon, &gem))
            return drop(Why::NoGemMapping, pon, gem, param.flowid, frame, length);
        // The driver's own sends pass neither the VLAN rule nor the flow's rate limit, but they do
        // count in the flow's downstream counters.
        if (!s.ports[pon].enable) {
            ++f->counter[3];
            return drop(Why::PortDisabled, pon, gem, param.flowid, frame, length);
        }
        ++f->counter[1];
        f->counter[5] += length;
        return emit_frame(Egress::Pon, pon, gem, param.flowid, frame, length);
    }
    case NPD_SEND_TO_PORT:
        // An uplink named by the driver is used as given: no second uplink is tried when this one
        // is down.
        if (param.phy_port == kUplinkA || param.phy_port == kUplinkB) {
            if (!uplink_usable(param.phy_port))
                return drop(Why::UplinkDown, param.phy_port, 0, kNoFlow, frame, length);
            return emit_frame(Egress::Uplink, param.phy_port, 0, kNoFlow, frame, length);
        }
        if (param.phy_port < kPonPortNum) {
            if (!s.ports[param.phy_port].enable)
                return drop(Why::PortDisabled, param.phy_port, kBcastTunnel, kNoFlow, frame, length);
            return emit_frame(Egress::Pon, param.phy_port, kBcastTunnel, kNoFlow, frame, length);
        }
        return drop(Why::BadPort, param.phy_port, 0, kNoFlow, frame, length);
    case NPD_SEND_TO_GEM:
        if (!s.ports[param.phy_port].enable)
            return drop(Why::PortDisabled, param.phy_port, param.tunnel, kNoFlow, frame, length);
        return emit_frame(Egress::Pon, param.phy_port, param.tunnel, kNoFlow, frame, length);
    default:
        return;
    }
}

} // namespace npd_sim::detail

namespace npd_sim {

using namespace detail;

void inject_upstream(uint32_t pon_phy, uint32_t tunnel, const uint8_t *frame, size_t len) {
    run_unlocked_notices([&] {
        // Even a malformed frame leaves a drop record. The stored part is cut to kFrameMax, and a
        // null frame is recorded with length 0.
        if (!frame_sound(frame, len))
            return drop(Why::BadFrame, pon_phy, tunnel, kNoFlow, frame, frame ? std::min(len, size_t{kFrameMax}) : 0);
        upstream(pon_phy, tunnel, frame, len);
    });
}

void inject_downstream(uint32_t uplink_phy, const uint8_t *frame, size_t len) {
    run_unlocked_notices([&] {
        if (!frame_sound(frame, len))
            return drop(Why::BadFrame, uplink_phy, 0, kNoFlow, frame, frame ? std::min(len, size_t{kFrameMax}) : 0);
        downstream(uplink_phy, frame, len);
    });
}

std::vector<Egress> take_egress() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    std::deque<Egress> q;
    // Empties the queue in one swap, so each record is handed out once.
    q.swap(dp().egress);
    return std::vector<Egress>(std::make_move_iterator(q.begin()), std::make_move_iterator(q.end()));
}

size_t egress_pending() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    return dp().egress.size();
}

// Can be set without the simulator lock, because the pointer is atomic.
void set_egress_notify(EgressNotifyFn fn) { s_egress_notify.store(fn); }

Explanation explain_upstream(uint32_t pon_phy, uint32_t tunnel, const uint8_t *frame, size_t len) {
    Explanation out;
    std::lock_guard<std::recursive_mutex> g(mtx());
    // Set and cleared under the same hold of the lock. Frames injected by other threads wait, so
    // they do not end up in this log. No aging sweep runs first, so the MAC table is explained as
    // it stands.
    s_explain = &out;
    if (!frame_sound(frame, len))
        drop(Why::BadFrame, pon_phy, tunnel, kNoFlow, frame, frame ? std::min(len, size_t{kFrameMax}) : 0);
    else
        upstream(pon_phy, tunnel, frame, len);
    // Must happen before the function returns, as the pointer leads to a local object.
    s_explain = nullptr;
    return out;
}

Explanation explain_downstream(uint32_t uplink_phy, const uint8_t *frame, size_t len) {
    Explanation out;
    std::lock_guard<std::recursive_mutex> g(mtx());
    s_explain = &out;
    if (!frame_sound(frame, len))
        drop(Why::BadFrame, uplink_phy, 0, kNoFlow, frame, frame ? std::min(len, size_t{kFrameMax}) : 0);
    else
        downstream(uplink_phy, frame, len);
    s_explain = nullptr;
    return out;
}

std::string frame_summary(const uint8_t *frame, size_t len) {
    if (frame == nullptr || len < kEthHeader)
        return text("%zu bytes, too short for an Ethernet header", frame ? len : 0);
    std::lock_guard<std::recursive_mutex> g(mtx());
    return summary_text(parse_frame(frame, len, tag_tpids()));
}

void clear_drop_counts() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    dp().drops.fill(0);
}

void set_port_numbers(PortNumberFn fn) { s_port_number.store(fn); }

std::map<std::string, uint64_t> drop_counts() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    std::map<std::string, uint64_t> m;
    // Reasons that have not occurred are left out, so an empty map means no drops.
    for (size_t i = 0; i < dp().drops.size(); ++i)
        if (dp().drops[i])
            m[kWhyNames[i]] = dp().drops[i];
    return m;
}

uint64_t clock_ms() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    return dp_now_ms();
}

void advance_clock(uint64_t ms) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    // The real clock cannot be pushed forward, so the request is ignored.
    if (dp().real_clock)
        return;
    dp().manual_ms += ms;
    // Aging is applied at once, so entries due by the new time are gone when this returns.
    run_aging();
}

void use_real_clock(bool on) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    DataPath &d = dp();
    // Switching to the clock already in use must not take a new base.
    if (on == d.real_clock)
        return;
    // Read before the switch, so the time goes on from the same value in either direction and ages
    // and buckets see no jump.
    const uint64_t now = dp_now_ms();
    d.real_clock = on;
    if (on) {
        d.real_base_ms = host_ms();
        d.real_offset_ms = now;
    } else {
        d.manual_ms = now;
    }
}

/* Aging mode 0: entries stay; 2: an entry goes its aging time after it was
 * learnt; any other mode: its aging time after it was last seen. */
void run_aging() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    State &s = st();
    DataPath &d = dp();
    const uint64_t now = dp_now_ms();
    // Noted even when aging is off, so maybe_sweep does not come back for each frame.
    d.last_sweep_ms = now;
    if (s.age_mode == 0 || s.age_enable == 0 || s.age_seconds == 0)
        return;
    const uint64_t age_ms = uint64_t{s.age_seconds} * 1000u;
    /* backwards: a removal moves the last entry, already looked at, into the hole */
    for (size_t i = s.macs.size(); i-- > 0;) {
        const MacEntry &e = s.macs[i];
        if (e.type != kMacTypeDynamic)
            continue;
        const uint64_t since = s.age_mode == 2 ? e.learnt_ms : e.seen_ms;
        // The first test keeps the unsigned subtraction from wrapping. With 300 s set, an entry
        // last seen at 10000 ms goes at 310000 ms.
        if (now >= since && now - since >= age_ms)
            remove_mac_at(static_cast<uint32_t>(i));
    }
}

bool capture_start(const std::string &path) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    // From now on record() and emit() write each real frame to the file; explained frames are left
    // out.
    return dp().pcap.open(path);
}

void capture_stop() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    dp().pcap.close();
}

bool capturing() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    return dp().pcap.is_open();
}

} // namespace npd_sim
