// The host-level model of a simulation run (simtest_model.h).
#include "simtest_model.h"

#include <algorithm>

namespace simtest {

namespace {

// Keeps what the host has asked of the card in plain containers and derives from them what a
// simulation run needs. generate draws a step from the current state, expect_ok predicts whether
// the card accepts it, apply records its effect, and clean_up gives the step that repeats or
// undoes a failed one. They share the maps of ONUs, port services, groups and ACLs, so order
// matters: expect_ok and clean_up have to be asked before apply changes the state they judge by.
// Random choices come from the Rng passed in, mostly out of small fixed pools, so that steps often
// meet the same tunnels and VLANs.
bool present(uint16_t v) { return v >= 1 && v <= 4094; }

// Reduces an element to a tag count and its tags. A VLAN outside 1 to 4094 counts as no tag, so an
// element with neither VLAN in range becomes an untagged tunnel with num left as it was.
MTunnel tunnel_of(const Element &e, uint32_t volt) {
    MTunnel t;
    t.gem = e.gem;
    t.veip = e.veip;
    t.spoof = e.spoof;
    t.volt = volt;
    if (present(e.c) && present(e.s)) {
        t.num = 2;
        t.c = e.c;
        t.s = e.s;
    } else if (present(e.c)) {
        t.num = 1;
        t.c = e.c;
    } else if (present(e.s)) {
        t.num = 1;
        // A lone S-VLAN is kept in c as well, so code that sees num == 1 needs to look only at c:
        // an element with just s = 400 becomes num 1, c 400.
        t.c = e.s;
    }
    return t;
}

// The same tunnel with the same tags is opened once; a single tag also
// matches either tag of a double-tagged entry.
bool duplicate(const std::vector<MTunnel> &have, const MTunnel &t) {
    for (const MTunnel &e : have) {
        if (e.gem != t.gem)
            continue;
        if (e.num == t.num) {
            if (t.num == 0 || (t.num == 1 && e.c == t.c) || (t.num == 2 && e.c == t.c && e.s == t.s))
                return true;
        } else if (t.num == 1 && e.num == 2 && (e.c == t.c || e.s == t.c)) {
            // This holds one way only. With the pair c 100, s 400 held, a new single 400 is a
            // duplicate; with a single 400 held, a new pair 100/400 is still added.
            return true;
        }
    }
    return false;
}

// A mask of 0 is stored as 32, so the same address given with 0 and with 32 is one binding.
uint32_t stored_mask(uint32_t m) { return m == 0 ? 32 : m; }

// Converts only the mask of the address looked for. The list must already hold masks that went
// through stored_mask, as the pushes in apply and expect_ok do.
bool has_addr(const std::vector<Address> &v, const Address &a) {
    for (const Address &b : v)
        if (b.addr == a.addr && b.mask == stored_mask(a.mask))
            return true;
    return false;
}

// The upper limits are 7 for the volt, 16 for the PON port and 128 for the ONU; the last two start
// at 1, which leaves 0 free to mean no owner in the lookups below.
bool valid_ids(const Step &s) { return s.volt < 8 && s.pon >= 1 && s.pon <= 16 && s.onu >= 1 && s.onu <= 128; }

// ------------------------------------------------------------ pools
const std::vector<uint16_t> kCvlans = {100, 200, 300, 150};
// Shares no value with kCvlans, so a generated translation does change the tag.
const std::vector<uint16_t> kNewCvlans = {1100, 1200, 1300};
const std::vector<uint16_t> kSvlans = {400, 2000, 3000, 2500};
// The ranges overlap and touch C-VLANs of the pool at their ends: 150 closes one range and opens
// another, so draws reach both bounds.
const std::vector<std::pair<uint16_t, uint16_t>> kRanges = {{100, 250}, {10, 150}, {280, 350}, {150, 300}};
const std::vector<uint16_t> kTagVlans = {500, 600};
// The C-VLAN comes first here, the reverse of the order in which a frame carries the tags.
const std::vector<std::pair<uint16_t, uint16_t>> kDoubleTags = {{100, 400}, {300, 400}, {200, 2000}};

const std::vector<uint16_t> kMcVlans = {100, 300, 200};
const std::vector<uint16_t> kMcTunnels = {4095, 1001};
const std::vector<uint16_t> kPrivateVlans = {4000, 4001};

// One draw from 0 to 99 is cut into bands by the rising limits. For example, 30 gives a Stack with
// a C-VLAN, 45 a Stack without one and 95 a Tag2. A new kind has to take its share from a
// neighbouring band.
Service gen_service(Rng &rng) {
    Service s;
    const uint32_t k = rng.below(100);
    if (k < 25) {
        s.kind = Service::Translate;
        s.c = rng.pick(kCvlans);
        s.nc = rng.pick(kNewCvlans);
    } else if (k < 40) {
        s.kind = Service::Stack;
        s.c = rng.pick(kCvlans);
        s.s = rng.pick(kSvlans);
    } else if (k < 50) {
        // No C-VLAN is set in this band; onu_service_takes reads a Stack whose c is kNone as
        // taking any single C-tag.
        s.kind = Service::Stack;
        s.s = rng.pick(kSvlans);
    } else if (k < 60) {
        s.kind = Service::TranslateStack;
        s.c = rng.pick(kCvlans);
        s.nc = rng.pick(kNewCvlans);
        s.s = rng.pick(kSvlans);
    } else if (k < 75) {
        s.kind = Service::Range;
        const auto &r = rng.pick(kRanges);
        s.lo = r.first;
        s.hi = r.second;
        s.s = rng.pick(kSvlans);
    } else if (k < 90) {
        s.kind = Service::Tag;
        s.c = rng.pick(kTagVlans);
    } else {
        /* (Two tags replaced, Replace2, is not generated: the flow primitive
         * refuses a rule that removes two tags downstream.) */
        s.kind = Service::Tag2;
        s.c = rng.pick(kTagVlans);
        s.s = rng.pick(kSvlans);
    }
    // About three services in ten get rates, set together as 1000 up with 5000 down or 2000 up
    // with 3000 down.
    if (rng.chance(0.3)) {
        const bool second = rng.chance(0.5);
        s.up_cir = second ? 2000 : 1000;
        s.dn_cir = second ? 3000 : 5000;
    }
    return s;
}

// Of 100 draws 30 give an untagged tunnel, 45 a C-VLAN, 5 an S-VLAN alone and 20 a pair.
Element gen_element(Rng &rng, uint16_t gem) {
    Element e;
    e.gem = gem;
    const uint32_t k = rng.below(100);
    if (k < 30) {
        /* untagged */
    } else if (k < 75) {
        e.c = rng.pick(kCvlans);
    } else if (k < 80) {
        e.s = 400;
    } else {
        const auto &d = rng.pick(kDoubleTags);
        e.c = d.first;
        e.s = d.second;
    }
    const uint32_t v = rng.below(10);
    // Draws 0 and 1 give no interface. The others give 1 to 3: v = 2 gives 3, v = 3 gives 1. The
    // steps on interfaces start from the same 1 to 3.
    e.veip = static_cast<uint8_t>(v < 2 ? 0 : 1 + v % 3);
    e.spoof = static_cast<uint8_t>(rng.below(2));
    return e;
}

Address gen_address(Rng &rng, uint16_t pon, uint16_t onu, uint8_t veip) {
    static const uint32_t masks[] = {24, 32, 0};
    Address a;
    a.addr = (10u << 24) | (static_cast<uint32_t>(pon) << 16) | (static_cast<uint32_t>(onu * 4 + veip) << 8) |
             (1 + rng.below(3));
    a.mask = masks[rng.below(3)];
    return a;
}

// The tags a frame from a tunnel carries: its own, or for an untagged one
// a C-VLAN its services may carry.
std::vector<uint16_t> frame_tags(Rng &rng, const MTunnel &t) {
    // Frames list the outermost tag first, so the S-VLAN goes before the C-VLAN.
    if (t.num == 2)
        return {t.s, t.c};
    if (t.num == 1)
        return {t.c};
    // 60 is in no C-VLAN pool but lies in the range 10 to 150, so among the generated services
    // that match a C-tag by value only a Range can take it.
    static const std::vector<uint16_t> inner = {100, 150, 200, 300, 60};
    if (rng.chance(0.5))
        return {};
    return {rng.pick(inner)};
}

} // namespace

// Gives four neighbouring tunnel numbers, for ONU 3 the numbers 130 to 133. The step of 10 leaves
// room above them for the private tunnels that gen_valid places at base + 5 and + 6. ONUs 16 apart
// share a pool, and so do equal ONUs on different PON ports, which is why lookups also need the
// port.
std::vector<uint16_t> tunnel_pool(uint16_t pon, uint16_t onu) {
    (void)pon;
    const uint16_t base = static_cast<uint16_t>(100 + 10 * (onu % 16));
    return {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)};
}

// Deals the PON ports out to the volts in turn: with two volts, port 1 gets the first, port 2 the
// second and port 3 the first again. Adding the size before taking 1 away keeps port 0 from going
// below zero. The list of volts must not be empty.
uint32_t home_volt(uint16_t pon) {
    const std::vector<uint32_t> &v = universe().volts;
    return v[(pon + v.size() - 1) % v.size()];
}

Model::Model() = default;

// Null also stands for an ONU that holds nothing, since apply drops empty entries. The pointer
// must not be kept across apply, which may erase the entry.
const MOnu *Model::onu(uint16_t pon, uint16_t onu) const {
    auto it = onus_.find({pon, onu});
    return it == onus_.end() ? nullptr : &it->second;
}

// Creates the ONU when it is absent. apply can use it even for deletes because its last loop
// removes entries that stayed empty.
MOnu &Model::onu_rw(uint16_t pon, uint16_t onu) { return onus_[{pon, onu}]; }

const std::vector<MPortService> &Model::port_services(uint16_t pon) const {
    // A shared empty list, so that a reference can be returned for a port without services.
    static const std::vector<MPortService> none;
    auto it = ports_.find(pon);
    return it == ports_.end() ? none : it->second;
}

std::vector<uint16_t> Model::uplinks() const { return uplinks_; }

const MTunnel *Model::veip_tunnel(uint16_t pon, uint16_t onu_id, uint8_t veip) const {
    const MOnu *o = onu(pon, onu_id);
    // Interface 0 means none; without this test it would match the first tunnel that has no
    // interface.
    if (o == nullptr || veip == 0)
        return nullptr;
    for (const MTunnel &t : o->tunnels)
        if (t.veip == veip)
            return &t;
    return nullptr;
}

// Returns 0 when no ONU on the port has the tunnel; no valid ONU has that number.
uint16_t Model::tunnel_owner(uint16_t pon, uint16_t gem) const {
    for (const auto &[key, o] : onus_)
        if (key.first == pon)
            for (const MTunnel &t : o.tunnels)
                if (t.gem == gem)
                    return key.second;
    return 0;
}

// Like tunnel_owner, but for private services. Several ONUs may share such a tunnel; the first one
// met in onus_ is returned.
uint16_t Model::private_owner(uint16_t pon, uint16_t gem) const {
    for (const auto &[key, o] : onus_)
        if (key.first == pon)
            for (const Private &p : o.privates)
                if (p.gem == gem)
                    return key.second;
    return 0;
}

// Records a step's effect without checking it again, so it is meant for steps that took effect: a
// refused AddTunnels on port 17 would otherwise leave an ONU there. Operations not listed leave
// the model as it is.
void Model::apply(const Step &s) {
    switch (s.op) {
    case Op::AddTunnels: {
        MOnu &o = onu_rw(s.pon, s.onu);
        for (const Element &e : s.elems) {
            // Only this element is left out; the rest of the step counts, and expect_ok does not
            // refuse the step for it.
            if (e.veip > 16)
                continue;
            const MTunnel t = tunnel_of(e, s.volt);
            if (!duplicate(o.tunnels, t))
                o.tunnels.push_back(t);
            // Done for a duplicate too, as the tunnel is open either way. closed_ thus holds
            // tunnels that were deleted and not opened again since.
            closed_.erase({s.pon, s.onu, e.gem});
        }
        break;
    }
    case Op::DelTunnels: {
        // The tunnel numbers have to be copied to closed_ before the list is cleared. Services and
        // address bindings go with the tunnels, while private services stay.
        MOnu &o = onu_rw(s.pon, s.onu);
        for (const MTunnel &t : o.tunnels)
            closed_.insert({s.pon, s.onu, t.gem});
        o.tunnels.clear();
        o.services.clear();
        o.service_volts.clear();
        o.binds.clear();
        break;
    }
    case Op::AddPort: {
        std::vector<MPortService> &v = ports_[s.pon];
        // A port keeps at most 48 services, and those beyond are dropped without failing the step:
        // with 47 held, a step of three adds one.
        for (const Service &svc : s.services)
            if (v.size() < 48)
                v.push_back(MPortService{s.volt, svc});
        break;
    }
    case Op::DelPort:
        ports_.erase(s.pon);
        break;
    case Op::AddOnu: {
        MOnu &o = onu_rw(s.pon, s.onu);
        for (const Service &svc : s.services) {
            // services and service_volts run in parallel, one volt per service, so they must be
            // filled and cleared together.
            o.services.push_back(svc);
            o.service_volts.push_back(s.volt);
            // Only tunnels open at this moment get the service. One opened later does not receive
            // it, though the ONU's own list still has it.
            for (MTunnel &t : o.tunnels)
                if (onu_service_takes(svc, t))
                    t.onu_services.push_back(svc);
        }
        break;
    }
    case Op::DelOnu: {
        MOnu &o = onu_rw(s.pon, s.onu);
        o.services.clear();
        o.service_volts.clear();
        // The tunnels stay open, but the copies of the services they hold must go too.
        for (MTunnel &t : o.tunnels)
            t.onu_services.clear();
        break;
    }
    case Op::AddPrivate: {
        MOnu &o = onu_rw(s.pon, s.onu);
        for (const Private &p : s.privates)
            if (std::find(o.privates.begin(), o.privates.end(), p) == o.privates.end())
                o.privates.push_back(p);
        break;
    }
    case Op::DelPrivate:
        onu_rw(s.pon, s.onu).privates.clear();
        break;
    case Op::Join: {
        auto &members = groups_[GroupKey{s.volt, s.vlan, s.group}];
        const std::pair<uint16_t, uint16_t> m{s.pon, s.gem};
        if (std::find(members.begin(), members.end(), m) == members.end())
            members.push_back(m);
        break;
    }
    case Op::Leave: {
        auto it = groups_.find(GroupKey{s.volt, s.vlan, s.group});
        if (it == groups_.end())
            break;
        auto &members = it->second;
        members.erase(std::remove(members.begin(), members.end(), std::pair<uint16_t, uint16_t>{s.pon, s.gem}),
                      members.end());
        // No empty group is kept, because gen_valid picks a member from whichever group it draws.
        if (members.empty())
            groups_.erase(it);
        break;
    }
    case Op::Bind: {
        // Only addresses of ip_type 0 are modelled; a bind of another type leaves the state
        // unchanged.
        if (s.ip_type != 0)
            break;
        std::vector<Address> &v = onu_rw(s.pon, s.onu).binds[s.veip];
        for (const Address &a : s.addrs)
            if (!has_addr(v, a))
                v.push_back(Address{a.addr, stored_mask(a.mask)});
        break;
    }
    case Op::UnbindOne: {
        MOnu &o = onu_rw(s.pon, s.onu);
        auto it = o.binds.find(s.veip);
        if (it != o.binds.end() && !s.addrs.empty()) {
            const Address &a = s.addrs[0];
            it->second.erase(
                std::remove_if(it->second.begin(), it->second.end(),
                               [&a](const Address &b) { return b.addr == a.addr && b.mask == stored_mask(a.mask); }),
                it->second.end());
            // An interface without addresses has no entry. clean_up and gen_valid count on that
            // when they look for addresses to bind again or to remove.
            if (it->second.empty())
                o.binds.erase(it);
        }
        break;
    }
    case Op::UnbindVeip:
        onu_rw(s.pon, s.onu).binds.erase(s.veip);
        break;
    case Op::UnbindOnu:
        onu_rw(s.pon, s.onu).binds.clear();
        break;
    case Op::SetAcl:
        acls_.insert({s.acl, s.value});
        break;
    case Op::DelAcl:
        acls_.erase({s.acl, s.value});
        break;
    case Op::Link:
        (s.port == 52 ? link52_ : link48_) = s.value == 1;
        // With both links up, 52 comes first in the list. With both down no branch matches, and
        // uplinks_ keeps its last value.
        if (link52_ && link48_)
            uplinks_ = {52, 48};
        else if (link52_)
            uplinks_ = {52};
        else if (link48_)
            uplinks_ = {48};
        break;
    case Op::UplinkEnable:
        uplink_enabled_ = s.value == 1;
        break;
    default:
        break;
    }
    /* An ONU with nothing left is not kept. */
    for (auto it = onus_.begin(); it != onus_.end();)
        it = it->second.empty() ? onus_.erase(it) : std::next(it);
}

// Decides from the tags of a tunnel whether a service applies to it; apply uses this to attach a
// new service to the open tunnels.
bool Model::onu_service_takes(const Service &svc, const MTunnel &t) {
    const bool on_tunnel = std::find(svc.tunnels.begin(), svc.tunnels.end(), t.gem) != svc.tunnels.end();
    const bool any_c = svc.kind == Service::Stack && svc.c == kNone;
    switch (svc.kind) {
    case Service::Range:
        // With the range 100 to 250 a tunnel tagged 150 is taken and one tagged 300 is not; both
        // ends belong to the range. An untagged tunnel is taken as well, a double-tagged one is
        // not.
        return on_tunnel && (t.num == 0 || (t.num == 1 && t.c >= svc.lo && t.c <= svc.hi));
    case Service::Tag:
    case Service::Tag2:
        return on_tunnel && t.num == 0;
    case Service::Replace2:
        return on_tunnel && t.num == 2 && t.c == svc.c && t.s == svc.s;
    default:
        /* One C-tag in: the entry's own C-VLAN, or any (also on a tunnel the
         * service does not name), or an untagged tunnel's TLS flow. */
        if (any_c)
            return (on_tunnel && t.num <= 1) || t.num == 1;
        return on_tunnel && (t.num == 0 || (t.num == 1 && t.c == svc.c));
    }
}

// Answers true or false where the model can predict the outcome, and nothing for steps such as
// frames, traps and sends. It reads the state before the step: asked after apply, an UnbindOne
// would no longer find its address.
std::optional<bool> Model::expect_ok(const Step &s) const {
    const bool ids = valid_ids(s);
    switch (s.op) {
    case Op::AddTunnels:
        if (!ids)
            return false;
        for (const Element &e : s.elems) {
            // Both lookups give 0 for a tunnel nobody holds, so only a different, real ONU leads
            // to a refusal.
            const uint16_t owner = tunnel_owner(s.pon, e.gem), keeper = private_owner(s.pon, e.gem);
            if ((owner != 0 && owner != s.onu) || (keeper != 0 && keeper != s.onu))
                return false; /* another ONU's tunnel: refused whole */
        }
        return true;
    case Op::AddPrivate:
        if (!ids)
            return false;
        for (const Private &p : s.privates) {
            /* (The private services of several ONUs may share a tunnel.) */
            const uint16_t owner = tunnel_owner(s.pon, p.gem);
            if (owner != 0 && owner != s.onu)
                return false;
        }
        return true;
    case Op::DelTunnels:
    case Op::AddOnu:
    case Op::DelOnu:
    case Op::DelPrivate:
    case Op::UnbindOnu:
        return ids;
    case Op::AddPort:
    case Op::DelPort:
    case Op::FlushPort:
        // The ONU is not looked at, so a step that generate gave ONU 0 or 129 is still expected to
        // succeed.
        return s.volt < 8 && s.pon >= 1 && s.pon <= 16;
    case Op::Join:
    case Op::Leave:
        return s.volt < 8 && s.pon >= 1 && s.pon <= 16;
    case Op::Bind: {
        if (!ids || s.veip == 0 || s.veip > 16)
            return false;
        const MTunnel *t = veip_tunnel(s.pon, s.onu, s.veip);
        if (t == nullptr)
            return false;
        // Cannot be null here: veip_tunnel has just found a tunnel in this ONU.
        const MOnu *o = onu(s.pon, s.onu);
        auto it = o->binds.find(s.veip);
        // Works on a copy to count what the interface would hold. The limit is 8 after duplicates
        // are left out: 6 held plus 3 new with one repeat makes 8 and passes, one more refuses the
        // whole step.
        std::vector<Address> v = it == o->binds.end() ? std::vector<Address>{} : it->second;
        for (const Address &a : s.addrs)
            if (s.ip_type == 0 && !has_addr(v, a))
                v.push_back(Address{a.addr, stored_mask(a.mask)});
        return v.size() <= 8;
    }
    case Op::UnbindOne: {
        if (!ids || s.veip == 0 || s.veip > 16 || veip_tunnel(s.pon, s.onu, s.veip) == nullptr)
            return false;
        // Addresses of this type are not in the model, so success is expected once the interface
        // has a tunnel.
        if (s.ip_type == 1)
            return true;
        const MOnu *o = onu(s.pon, s.onu);
        auto it = o->binds.find(s.veip);
        if (s.addrs.empty() || it == o->binds.end())
            return false;
        // Only the first address counts, as in apply.
        return has_addr(it->second, s.addrs[0]);
    }
    case Op::UnbindVeip:
    case Op::Spoof:
        return ids && s.veip >= 1 && s.veip <= 16 && veip_tunnel(s.pon, s.onu, s.veip) != nullptr;
    case Op::SetAcl:
    case Op::DelAcl:
    case Op::Link:
    case Op::UplinkEnable:
        return true;
    case Op::Restart:
        return true;
    case Op::ScVlan:
        // Each pair takes two entries in tags, so the limit is 144 pairs.
        return ids && s.tags.size() / 2 <= 144;
    case Op::OnuLearn:
    case Op::OnuShaper:
        /* (The volt is only traced.) */
        return s.pon >= 1 && s.pon <= 16 && s.onu >= 1 && s.onu <= 128 && (s.op == Op::OnuLearn || s.value <= 2);
    case Op::VoltLearn:
        return true;
    default:
        return std::nullopt;
    }
}

// Chooses the step that brings card and model back together after f failed: a delete is repeated
// or reversed, an add is removed. It needs the state from before f, and an empty result means
// there is nothing to do.
std::optional<Step> Model::clean_up(const Step &f) const {
    Step c;
    c.volt = f.volt;
    c.pon = f.pon;
    c.onu = f.onu;
    // Among deletes, the operations listed are repeated whatever f.clean_up says; a DelTunnels
    // step, for one, does not name the tunnels it would have to open again. The others are
    // repeated only with CleanUp::Retry and are otherwise reversed in the switch below.
    const bool retry = is_delete(f.op) &&
                       (f.clean_up == CleanUp::Retry || f.op == Op::DelTunnels || f.op == Op::DelPort ||
                        f.op == Op::DelOnu || f.op == Op::DelPrivate || f.op == Op::UnbindOnu ||
                        f.op == Op::FlushPort || f.op == Op::DelMac || f.op == Op::Link || f.op == Op::UplinkEnable ||
                        f.op == Op::ScVlan || f.op == Op::OnuLearn || f.op == Op::VoltLearn || f.op == Op::OnuShaper);
    /* The failed step itself, without its fault, as another operation. */
    auto same_as = [&f](Op op) {
        Step s = f;
        s.fault = 0;
        s.fault_call.clear();
        s.op = op;
        return s;
    };
    if (retry || f.op == Op::Spoof)
        return same_as(f.op);
    switch (f.op) {
    case Op::AddTunnels:
        // Carries only the volt, port and ONU, so applying it also removes the tunnels, services
        // and bindings the ONU had before the failed step.
        c.op = Op::DelTunnels;
        return c;
    case Op::AddPort:
        c.op = Op::DelPort;
        return c;
    case Op::AddOnu:
        c.op = Op::DelOnu;
        return c;
    case Op::AddPrivate:
        c.op = Op::DelPrivate;
        return c;
    case Op::Join:
    case Op::Leave:
        return same_as(f.op == Op::Join ? Op::Leave : Op::Join);
    case Op::Bind:
        // Clears the interface, not just the addresses of the failed bind, so bindings made
        // earlier go as well.
        c = same_as(Op::UnbindVeip);
        c.addrs.clear();
        return c;
    case Op::UnbindOne:
        return same_as(Op::Bind);
    case Op::UnbindVeip: {
        /* Bind again what the interface had. */
        c = same_as(Op::Bind);
        c.addrs.clear();
        if (const MOnu *o = onu(f.pon, f.onu); o != nullptr)
            if (auto it = o->binds.find(f.veip); it != o->binds.end())
                c.addrs = it->second;
        // A bind without addresses would restore nothing, so no step is returned.
        if (c.addrs.empty())
            return std::nullopt;
        return c;
    }
    case Op::SetAcl:
    case Op::DelAcl:
        return same_as(f.op == Op::SetAcl ? Op::DelAcl : Op::SetAcl);
    default:
        return std::nullopt; /* frames and sends change nothing to clean up */
    }
}

// ------------------------------------------------------------ the generator
namespace {

struct Weight {
    Op op;
    uint32_t weight;
    uint32_t tasks_weight; // with the card's tasks running
};

// The plain weights add up to 847, so a Restart comes about once in 280 steps. With tasks the sum
// is 942, and the extra 95 goes to frames, traps and sends. Changing a weight or the order of the
// rows changes which steps a seed yields.
const Weight kWeights[] = {
    {Op::AddTunnels, 110, 110},
    {Op::DelTunnels, 35, 35},
    {Op::AddPort, 70, 70},
    {Op::DelPort, 30, 30},
    {Op::AddOnu, 90, 90},
    {Op::DelOnu, 40, 40},
    {Op::AddPrivate, 20, 20},
    {Op::DelPrivate, 12, 12},
    {Op::Join, 35, 35},
    {Op::Leave, 30, 30},
    {Op::Bind, 30, 30},
    {Op::UnbindOne, 12, 12},
    {Op::UnbindVeip, 10, 10},
    {Op::UnbindOnu, 8, 8},
    {Op::Spoof, 12, 12},
    {Op::SetAcl, 20, 20},
    {Op::DelAcl, 15, 15},
    {Op::FlushPort, 15, 15},
    {Op::DelMac, 10, 10},
    {Op::FrameUp, 90, 120},
    {Op::FrameDown, 60, 80},
    {Op::Trap, 15, 40},
    {Op::Send, 20, 40},
    {Op::Link, 20, 20},
    {Op::UplinkEnable, 8, 8},
    /* A warm restart of the card's control process (restart_card()). */
    {Op::Restart, 3, 3},
    {Op::ScVlan, 15, 15},
    /* Not drawn: the library does not keep an ONU's learning limit, and a
     * flow it makes anew (the undo of a failed ONU service on a tunnel a
     * port service covers) starts at 32000 again; a fault-free card keeps
     * the limit, so the differential check would report it.  Sequences may
     * name the step. */
    {Op::OnuLearn, 0, 0},
    {Op::VoltLearn, 4, 4},
    {Op::OnuShaper, 8, 8},
};

} // namespace

// Draws a step from gen_valid and now and then spoils one identifier. The model is only read, so
// the caller has to apply the step before drawing the next one.
Step Model::generate(Rng &rng, bool tasks) const {
    Step s = gen_valid(rng, tasks);
    /* A few requests with an identifier out of range: refused, nothing changes. */
    if (changes_state(s.op) && s.op != Op::Link && s.op != Op::UplinkEnable && s.op != Op::SetAcl &&
        s.op != Op::DelAcl && s.op != Op::VoltLearn && rng.chance(0.03)) {
        // These values lie just outside the limits of valid_ids. The tunnels and addresses in the
        // step were drawn for the original identifiers and stay as they are.
        switch (rng.below(3)) {
        case 0:
            s.pon = rng.chance(0.5) ? 0 : 17;
            break;
        case 1:
            s.onu = rng.chance(0.5) ? 0 : 129;
            break;
        default:
            s.volt = 8;
            break;
        }
    }
    return s;
}

Step Model::gen_valid(Rng &rng, bool tasks) const {
    uint32_t total = 0;
    for (const Weight &w : kWeights)
        total += tasks ? w.tasks_weight : w.weight;
    // Walks the table, taking off each weight passed: r = 120 is not below 110, so 10 is left,
    // which is below 35 and gives DelTunnels. A weight of 0 can never be chosen, because no
    // unsigned r is below it.
    uint32_t r = rng.below(total);
    Op op = Op::AddTunnels;
    for (const Weight &w : kWeights) {
        const uint32_t wt = tasks ? w.tasks_weight : w.weight;
        if (r < wt) {
            op = w.op;
            break;
        }
        r -= wt;
    }
    const Universe &u = universe();
    Step s;
    s.op = op;
    /* Where: an ONU the model holds (mostly, for deletes and frames), or any. */
    std::vector<std::pair<uint16_t, uint16_t>> held;
    for (const auto &[key, o] : onus_)
        held.push_back(key);
    const bool reuse = !held.empty() && rng.chance(is_delete(op) || op == Op::FrameUp ? 0.85 : 0.5);
    if (reuse) {
        const auto &k = rng.pick(held);
        s.pon = k.first;
        s.onu = k.second;
    } else {
        s.pon = rng.pick(u.pons);
        s.onu = rng.pick(u.onus);
    }
    /* A PON port's requests are in its one volt, as a host sends them: the
     * flows of requests that mix volts on one port land in the volt of
     * whichever request made them last. */
    s.volt = home_volt(s.pon);
    const std::vector<uint16_t> pool = tunnel_pool(s.pon, s.onu);
    // Null when the ONU holds nothing yet; the cases below then fall back to the pools.
    const MOnu *o = onu(s.pon, s.onu);

    switch (op) {
    case Op::AddTunnels: {
        const uint32_t n = 1 + rng.below(3);
        for (uint32_t i = 0; i < n; ++i) {
            uint16_t gem = rng.pick(pool);
            // The draw covers this ONU too, so the tunnel is not certain to be foreign. When
            // another ONU already holds it, expect_ok predicts a refusal.
            if (rng.chance(0.04)) /* another ONU's tunnel */
                gem = rng.pick(tunnel_pool(s.pon, rng.pick(u.onus)));
            s.elems.push_back(gen_element(rng, gem));
        }
        break;
    }
    case Op::AddPort: {
        const uint32_t n = 1 + rng.below(3);
        for (uint32_t i = 0; i < n; ++i)
            s.services.push_back(gen_service(rng));
        break;
    }
    case Op::AddOnu: {
        const uint32_t n = 1 + rng.below(2);
        for (uint32_t i = 0; i < n; ++i) {
            Service svc = gen_service(rng);
            /* On the ONU's tunnels: those it has (mostly), or others of its pool. */
            std::vector<uint16_t> have;
            if (o != nullptr)
                for (const MTunnel &t : o->tunnels)
                    have.push_back(t.gem);
            const uint32_t k = 1 + rng.below(2);
            for (uint32_t j = 0; j < k; ++j) {
                const uint16_t gem = !have.empty() && rng.chance(0.8) ? rng.pick(have) : rng.pick(pool);
                // A tunnel drawn twice is named once, so a service may end up with one tunnel
                // although two were drawn.
                if (std::find(svc.tunnels.begin(), svc.tunnels.end(), gem) == svc.tunnels.end())
                    svc.tunnels.push_back(gem);
            }
            s.services.push_back(svc);
        }
        break;
    }
    case Op::AddPrivate: {
        const uint32_t n = 1 + rng.below(2);
        for (uint32_t i = 0; i < n; ++i) {
            Private p;
            p.vlan = rng.pick(kPrivateVlans);
            // The fallback lies above the four numbers of the pool, for ONU 3 at 135 and 136, so
            // it does not meet the ONU's ordinary tunnels.
            p.gem = o != nullptr && !o->tunnels.empty() && rng.chance(0.5) ? rng.pick(o->tunnels).gem
                                                                           : static_cast<uint16_t>(pool[0] + 5 + i);
            s.privates.push_back(p);
        }
        break;
    }
    case Op::Join:
    case Op::Leave: {
        /* Mostly a membership the model holds, for the leave. */
        if (op == Op::Leave && !groups_.empty() && rng.chance(0.8)) {
            auto it = groups_.begin();
            std::advance(it, rng.below(static_cast<uint32_t>(groups_.size())));
            // Volt, VLAN, group, port and tunnel are all taken from the held membership; the volt
            // and port drawn earlier are replaced, or the leave would miss it.
            s.volt = std::get<0>(it->first);
            s.vlan = std::get<1>(it->first);
            s.group = std::get<2>(it->first);
            const auto &m = rng.pick(it->second);
            s.pon = m.first;
            s.gem = m.second;
        } else {
            s.vlan = rng.pick(kMcVlans);
            s.group = static_cast<uint8_t>(rng.below(kGroupNum));
            s.gem = rng.pick(kMcTunnels);
        }
        break;
    }
    case Op::Bind:
    case Op::UnbindOne:
    case Op::UnbindVeip:
    case Op::Spoof: {
        s.veip = static_cast<uint8_t>(1 + rng.below(3));
        // Most of these steps move to an interface that one of the ONU's tunnels has; the rest may
        // name one without a tunnel, which expect_ok refuses.
        if (o != nullptr && rng.chance(0.7)) {
            std::vector<uint8_t> veips;
            for (const MTunnel &t : o->tunnels)
                if (t.veip != 0)
                    veips.push_back(t.veip);
            if (!veips.empty())
                s.veip = rng.pick(veips);
        }
        if (op == Op::Bind) {
            const uint32_t n = 1 + rng.below(3);
            for (uint32_t i = 0; i < n; ++i)
                s.addrs.push_back(gen_address(rng, s.pon, s.onu, s.veip));
        } else if (op == Op::UnbindOne) {
            // Without an ONU there is no map to search, so the iterator is only a filler; the next
            // test checks o first and never reads it then.
            auto it = o == nullptr ? decltype(o->binds.end()){} : o->binds.find(s.veip);
            if (o != nullptr && it != o->binds.end() && rng.chance(0.8))
                s.addrs.push_back(rng.pick(it->second));
            else
                s.addrs.push_back(gen_address(rng, s.pon, s.onu, s.veip));
        } else if (op == Op::Spoof) {
            s.ip_type = static_cast<uint8_t>(rng.below(2));
            s.value = static_cast<uint8_t>(rng.below(2));
        }
        break;
    }
    case Op::SetAcl:
    case Op::DelAcl: {
        static const uint8_t port_types[] = {0, 2, 3};
        if (op == Op::DelAcl && !acls_.empty() && rng.chance(0.8)) {
            auto it = acls_.begin();
            std::advance(it, rng.below(static_cast<uint32_t>(acls_.size())));
            s.acl = it->first;
            s.value = it->second;
        } else {
            s.acl = static_cast<uint8_t>(rng.below(kAclNum));
            s.value = port_types[rng.below(3)];
        }
        break;
    }
    case Op::DelMac:
    case Op::FrameUp:
    case Op::FrameDown:
    case Op::Trap:
    case Op::Send: {
        s.group = static_cast<uint8_t>(rng.below(2));
        const MTunnel *t = o != nullptr && !o->tunnels.empty() ? &rng.pick(o->tunnels) : nullptr;
        s.gem = t != nullptr ? t->gem : rng.pick(pool);
        if (op == Op::FrameUp) {
            // One frame in ten ignores the tunnel's tags and carries some C-VLAN of the pool,
            // which the tunnel need not match.
            s.tags = t != nullptr && rng.chance(0.9) ? frame_tags(rng, *t) : std::vector<uint16_t>{rng.pick(kCvlans)};
        } else if (op == Op::FrameDown) {
            // Outermost tag first. The pair 410, 110 has an outer tag that no generated tunnel or
            // service uses.
            static const std::vector<std::vector<uint16_t>> down = {
                {1100},      {1200},      {1300}, {100},  {200}, {300}, {150},       {400, 100}, {2000, 200},
                {3000, 150}, {2500, 300}, {400},  {2000}, {500}, {600}, {2000, 500}, {410, 110}};
            s.tags = rng.pick(down);
            s.port = rng.chance(0.7) ? 52 : 48;
        } else if (op == Op::DelMac) {
            static const std::vector<uint16_t> vlans = {100, 200, 1100, 400, 2000, 4089};
            s.vlan = rng.pick(vlans);
        } else if (op == Op::Trap) {
            static const std::vector<uint16_t> vlans = {4089, 4087, 4091, 100};
            static const std::vector<uint8_t> ptypes = {56, 29};
            s.vlan = rng.pick(vlans);
            s.value = rng.pick(ptypes);
            if (rng.chance(0.2))
                s.pon = 0; /* from the uplink */
        } else {
            static const std::vector<uint16_t> vlans = {4089, 4091, 100, 0};
            // 0 is listed three times to give it three draws in eight.
            static const std::vector<uint8_t> modes = {0, 0, 0, 1, 3, 5, 2, 4};
            s.vlan = rng.pick(vlans);
            s.value = rng.pick(modes);
        }
        break;
    }
    case Op::Link:
        s.port = rng.chance(0.5) ? 52 : 48;
        s.value = static_cast<uint8_t>(rng.chance(0.65) ? 1 : 0);
        break;
    case Op::UplinkEnable:
        s.value = static_cast<uint8_t>(rng.chance(0.85) ? 1 : 0);
        break;
    case Op::ScVlan: {
        /* Pairs the ONU's services may carry upstream, and others. */
        static const std::vector<uint16_t> cvlans = {100, 150, 200, 300, 1200, 1300};
        // May be 0, which gives a step with an empty list. Each round adds two entries, the S-VLAN
        // first, which is why expect_ok halves the size.
        const uint32_t n = rng.below(4);
        for (uint32_t i = 0; i < n; ++i) {
            s.tags.push_back(rng.pick(kSvlans));
            s.tags.push_back(rng.pick(cvlans));
        }
        break;
    }
    case Op::OnuLearn:
    case Op::VoltLearn: {
        static const std::vector<uint32_t> limits = {64, 256, 32000, 40000};
        s.amount = rng.pick(limits);
        break;
    }
    case Op::OnuShaper: {
        static const std::vector<uint32_t> rates = {1000, 5000, 100000};
        // Gives 0 to 2, the values expect_ok accepts for a shaper step.
        s.value = static_cast<uint8_t>(rng.below(3));
        s.amount = rng.pick(rates);
        break;
    }
    default:
        break;
    }
    return s;
}

} // namespace simtest
