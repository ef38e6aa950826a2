// The traffic check at the end of a run: frames through the simulated data
// path for every live service the model holds, each way, and frames on the
// tunnels that were closed.  What a frame must become comes from the model
// (the services as the host asked for them), never from the library's
// records; where the model cannot tell which of two flows takes a frame
// (two of them match it alike), the frame only has to come back as it went.
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "npd_sim.h"
#include "simtest_frames.h"
#include "simtest_oracle.h"
#include "vro_services.h"

namespace simtest {

namespace {

// What a frame up from a tunnel must give.
struct Expect {
    enum Kind { Unknown, Drop, Up } kind = Unknown;
    std::vector<uint16_t> tags; // Up: the tags on the uplink, outermost first
};

Expect up(std::vector<uint16_t> tags) { return Expect{Expect::Up, std::move(tags)}; }
Expect drop() { return Expect{Expect::Drop, {}}; }
Expect unknown() { return Expect{}; }

// A single-tagged C-VLAN c under a service that takes it: its tags up.
std::optional<std::vector<uint16_t>> single_under(const Service &svc, uint16_t c) {
    switch (svc.kind) {
    case Service::Translate:
        if (svc.c == c)
            return std::vector<uint16_t>{svc.nc};
        break;
    case Service::Stack:
        if (svc.c == c || svc.c == kNone)
            return std::vector<uint16_t>{svc.s, c};
        break;
    case Service::TranslateStack:
        if (svc.c == c)
            return std::vector<uint16_t>{svc.s, svc.nc};
        break;
    case Service::Range:
        if (c >= svc.lo && c <= svc.hi)
            return std::vector<uint16_t>{svc.s, c};
        break;
    default:
        break;
    }
    return std::nullopt;
}

bool tls_kind(const Service &s) {
    return s.kind == Service::Translate || s.kind == Service::TranslateStack ||
           (s.kind == Service::Stack && s.c != kNone);
}
bool untagged_kind(const Service &s) { return s.kind == Service::Tag || s.kind == Service::Tag2; }
std::vector<uint16_t> untagged_out(const Service &s) {
    return s.kind == Service::Tag ? std::vector<uint16_t>{s.c} : std::vector<uint16_t>{s.s, s.c};
}

// The range services an untagged tunnel carries flows for: in the port's
// order, those that overlap none before them, three at most.
std::vector<const Service *> built_ranges(const std::vector<MPortService> &port) {
    std::vector<const Service *> out;
    for (const MPortService &p : port) {
        const Service &s = p.svc;
        if (s.kind != Service::Range || s.lo >= s.hi || out.size() >= 3)
            continue;
        bool overlap = false;
        for (const Service *o : out)
            overlap = overlap || (o->lo <= s.hi && s.lo <= o->hi);
        if (!overlap)
            out.push_back(&s);
    }
    return out;
}

// One frame of the check: where it goes in, with which tags, and what it
// must give.
struct Trip {
    uint16_t pon, onu, gem;
    std::vector<uint16_t> tags;
    Expect expect;
    std::string what;
};

// The frames of one live tunnel entry; `taken` counts, per tunnel and
// classification key, the flows that match it, so that ambiguous frames
// are only sent both ways.
void trips_of(const Model &model, uint16_t pon, uint16_t onu, const MTunnel &t, std::vector<Trip> &out) {
    const std::vector<MPortService> &port = model.port_services(pon);
    const std::string at =
        "pon " + std::to_string(pon) + " onu " + std::to_string(onu) + " gem " + std::to_string(t.gem);
    if (t.num != 0) {
        std::vector<uint16_t> tags = t.num == 2 ? std::vector<uint16_t>{t.s, t.c} : std::vector<uint16_t>{t.c};
        Expect e = up(tags);
        if (!t.onu_services.empty()) {
            /* The last ONU service that took the entry decides. */
            e = unknown();
            for (const Service &svc : t.onu_services)
                if (t.num == 1)
                    if (auto o = single_under(svc, t.c))
                        e = up(*o);
        } else if (t.num == 1) {
            for (const MPortService &p : port)
                if (auto o = single_under(p.svc, t.c))
                    e = up(*o);
        }
        out.push_back(Trip{pon, onu, t.gem, tags, e, at + " tags " + std::to_string(t.num)});
        return;
    }
    if (!t.onu_services.empty()) {
        /* Taken by the ONU's services: only both ways. */
        out.push_back(Trip{pon, onu, t.gem, {}, unknown(), at + " untagged (ONU services)"});
        return;
    }
    /* Untagged frames: the first service of the port for untagged traffic
     * (its flow is the newer of the two untagged ones), else the tunnel's
     * own flow under the last port service stacking on any C-VLAN. */
    Expect plain = drop();
    for (const MPortService &p : port)
        if (p.svc.kind == Service::Stack && p.svc.c == kNone)
            plain = up({p.svc.s});
    for (const MPortService &p : port)
        if (untagged_kind(p.svc)) {
            plain = up(untagged_out(p.svc));
            break;
        }
    out.push_back(Trip{pon, onu, t.gem, {}, plain, at + " untagged"});
    /* C-tagged frames: the first TLS service of the port for that C-VLAN,
     * else the range that holds it. */
    std::set<uint16_t> cs;
    for (const MPortService &p : port)
        if (tls_kind(p.svc))
            cs.insert(p.svc.c);
    const std::vector<const Service *> ranges = built_ranges(port);
    for (const Service *r : ranges)
        cs.insert(r->lo);
    for (uint16_t c : cs) {
        Expect e = unknown();
        for (const MPortService &p : port)
            if (tls_kind(p.svc) && p.svc.c == c) {
                e = up(*single_under(p.svc, c));
                break;
            }
        if (e.kind == Expect::Unknown)
            for (const Service *r : ranges)
                if (c >= r->lo && c <= r->hi)
                    e = up({r->s, c});
        out.push_back(Trip{pon, onu, t.gem, {c}, e, at + " untagged tunnel, C-VLAN " + std::to_string(c)});
    }
}

std::string tags_text(const std::vector<uint16_t> &v) {
    if (v.empty())
        return "untagged";
    std::string s;
    for (size_t i = 0; i < v.size(); ++i)
        s += (i ? "/" : "") + std::to_string(v[i]);
    return s;
}

// A frame's classification key on its tunnel: what another flow of the
// tunnel could take it by too.
std::string key_of(const std::vector<uint16_t> &tags) { return tags.empty() ? "untagged" : std::to_string(tags[0]); }

} // namespace

Finding check_traffic(const Model &model, uint32_t *checked) {
    std::vector<Trip> trips;
    /* Classification keys of the tunnels: frames two flows of a tunnel take
     * alike go both ways unchecked. */
    std::map<std::tuple<uint16_t, uint16_t>, std::map<std::string, uint32_t>> keys;
    for (const auto &[where, o] : model.onus()) {
        for (const MTunnel &t : o.tunnels) {
            const size_t before = trips.size();
            trips_of(model, where.first, where.second, t, trips);
            for (size_t i = before; i < trips.size(); ++i)
                if (t.num != 0 || !trips[i].tags.empty())
                    ++keys[{where.first, t.gem}][key_of(trips[i].tags)];
        }
        for (const Private &p : o.privates)
            ++keys[{where.first, p.gem}][std::to_string(p.vlan)];
    }
    for (Trip &t : trips)
        if (keys[{t.pon, t.gem}][key_of(t.tags)] > 1)
            t.expect = unknown();

    npd_sim::advance_clock(10000); /* rate-limit buckets full again */
    (void)npd_sim::take_egress();
    uint32_t n = 0;
    uint8_t host = 100;
    for (const Trip &t : trips) {
        const uint16_t phy = pon_phy(t.pon);
        const Mac me = host_mac(t.pon, t.onu, t.gem, host++);
        const uint8_t seed = static_cast<uint8_t>(n);
        const Bytes f = data_frame(kServerMac, me, t.tags, kEthData, seed);
        npd_sim::inject_upstream(phy, t.gem, f.data(), f.size());
        const std::vector<npd_sim::Egress> out = npd_sim::take_egress();
        ++n;
        const npd_sim::Egress *uplink = nullptr;
        uint32_t uplinks = 0;
        std::string dropped;
        /* (What else left meanwhile - the card's own sends - is not the trip's.) */
        for (const npd_sim::Egress &e : out) {
            if (e.kind == npd_sim::Egress::Uplink && same_payload(e.frame, seed)) {
                uplink = &e;
                ++uplinks;
            } else if (e.kind == npd_sim::Egress::Drop) {
                dropped = e.reason;
            }
        }
        const std::string trip = t.what + ", frame " + tags_text(t.tags);
        if (t.expect.kind == Expect::Drop) {
            if (uplinks != 0)
                return {"traffic", trip + ": reached the uplink with tags " + tags_text(frame_vlans(uplink->frame)) +
                                       ", the model says it is dropped"};
            continue;
        }
        if (uplinks != 1) {
            if (t.expect.kind == Expect::Up)
                return {"traffic", trip + ": " +
                                       (uplinks == 0   ? "dropped (" + dropped + ")"
                                        : uplinks == 1 ? "went up as " + npd_sim::frame_summary(uplink->frame.data(),
                                                                                                uplink->frame.size())
                                                       : "went up " + std::to_string(uplinks) + " times") +
                                       ", the model says it goes up with tags " + tags_text(t.expect.tags)};
            continue; /* unknown and not carried: nothing to bring back */
        }
        const std::vector<uint16_t> got = frame_vlans(uplink->frame);
        if (t.expect.kind == Expect::Up && got != t.expect.tags)
            return {"traffic",
                    trip + ": went up with tags " + tags_text(got) + ", the model says " + tags_text(t.expect.tags)};
        /* Down again, to the address just learnt, unless a lower volt's VS
         * VLAN of the outer VLAN takes downstream frames of that VLAN. */
        if (got.empty())
            continue;
        const uint32_t volt = home_volt(t.pon);
        bool shadowed = false;
        for (uint32_t v = 0; v < volt; ++v)
            shadowed = shadowed || npd_sim::vsvlan(switch_vsvlan_index(v, got[0])) != nullptr;
        if (shadowed)
            continue;
        const Bytes d = data_frame(me, kServerMac, got, kEthData, static_cast<uint8_t>(seed + 1));
        npd_sim::inject_downstream(uplink->port, d.data(), d.size());
        const std::vector<npd_sim::Egress> back = npd_sim::take_egress();
        ++n;
        uint32_t arrived = 0;
        std::string seen;
        for (const npd_sim::Egress &e : back) {
            if (e.kind == npd_sim::Egress::Pon && e.port == phy && e.tunnel == t.gem &&
                same_payload(e.frame, static_cast<uint8_t>(seed + 1))) {
                ++arrived;
                seen = tags_text(frame_vlans(e.frame));
                if (frame_vlans(e.frame) != t.tags)
                    return {"traffic",
                            trip + ": the answer came back with tags " + seen + ", not " + tags_text(t.tags)};
            } else if (e.kind == npd_sim::Egress::Drop) {
                seen = "dropped (" + e.reason + ")";
            }
        }
        if (arrived != 1)
            return {"traffic", trip + ": the answer down with tags " + tags_text(got) + " came back " +
                                   std::to_string(arrived) + " times" + (seen.empty() ? "" : ", " + seen)};
    }
    /* Closed tunnels carry nothing (unless another ONU of the port opened
     * the tunnel since, or a private service keeps it). */
    for (const auto &[pon, onu, gem] : model.closed()) {
        if (model.tunnel_owner(pon, gem) != 0)
            continue;
        bool kept = false;
        for (const auto &[where, o] : model.onus())
            for (const Private &p : o.privates)
                kept = kept || (where.first == pon && p.gem == gem);
        if (kept)
            continue;
        for (const std::vector<uint16_t> &tags :
             {std::vector<uint16_t>{}, std::vector<uint16_t>{100}, std::vector<uint16_t>{400, 100}}) {
            const Bytes f = data_frame(kServerMac, host_mac(pon, onu, gem, host++), tags);
            npd_sim::inject_upstream(pon_phy(pon), gem, f.data(), f.size());
            ++n;
            for (const npd_sim::Egress &e : npd_sim::take_egress())
                if (e.kind == npd_sim::Egress::Uplink)
                    return {"traffic", "pon " + std::to_string(pon) + " onu " + std::to_string(onu) + " gem " +
                                           std::to_string(gem) + " was closed, yet a frame " + tags_text(tags) +
                                           " on it reached the uplink"};
        }
    }
    if (checked)
        *checked = n;
    return {};
}

} // namespace simtest
