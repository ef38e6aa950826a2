// Steps: their text form (one line each) and the API call each makes.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_host.h"
#include "service_requests.h"
#include "simtest.h"
#include "simtest_run.h"
#include "simtest_frames.h"

namespace simtest {

namespace {

// Which fields a step of each kind carries in its text.
enum Field : uint32_t {
    // The bits only steer format(). parse() never looks at them, so it takes a known key on a step
    // of any kind, whether or not that kind prints it.
    kVolt = 1u << 0,
    kPon = 1u << 1,
    kOnu = 1u << 2,
    kElems = 1u << 3,
    kServices = 1u << 4,
    kPrivates = 1u << 5,
    kAddrs = 1u << 6,
    kGem = 1u << 7,
    kVlan = 1u << 8,
    kGroup = 1u << 9,
    kVeip = 1u << 10,
    kAcl = 1u << 11,
    // Printed as val= but read differently by op in execute(): the ingress port of an ACL, the
    // link state of an uplink, an enable flag for ip_spoof and uplink_enable.
    kValue = 1u << 12,
    kIpType = 1u << 13,
    kTags = 1u << 14,
    kPort = 1u << 15, // an uplink's physical port
    // g= and host= both land in Step::group, so a row must not carry kGroup and kHost together:
    // the two keys would overwrite each other when read back.
    kHost = 1u << 16, // the group field as a host address index
    kAmount = 1u << 17,
};

// One row per step kind, reached in two ways: by position from an Op through row(), and by name
// from text in parse(). Both must lead to the same row.
struct OpRow {
    Op op;
    const char *name;
    uint32_t fields;
    bool changes; // replayed by the reference card when it answered 0
    bool deletes; // cleaned up by a retry (or, for some, the inverse)
};

// Row order must follow the order of enum Op, because row() uses the enum value as the index and
// does not compare the op field. A new Op needs its row at the matching position, or steps print
// and replay under another kind's name and flags.
const OpRow kOps[] = {
    {Op::AddTunnels, "add_transparent", kVolt | kPon | kOnu | kElems, true, false},
    {Op::DelTunnels, "del_transparent", kVolt | kPon | kOnu, true, true},
    {Op::AddPort, "add_port", kVolt | kPon | kServices, true, false},
    {Op::DelPort, "del_port", kVolt | kPon, true, true},
    {Op::AddOnu, "add_onu", kVolt | kPon | kOnu | kServices, true, false},
    {Op::DelOnu, "del_onu", kVolt | kPon | kOnu, true, true},
    {Op::AddPrivate, "add_private", kVolt | kPon | kOnu | kPrivates, true, false},
    {Op::DelPrivate, "del_private", kVolt | kPon | kOnu, true, true},
    {Op::Join, "join", kVolt | kPon | kGem | kGroup | kVlan, true, false},
    {Op::Leave, "leave", kVolt | kPon | kGem | kGroup | kVlan, true, true},
    {Op::Bind, "bind", kVolt | kPon | kOnu | kVeip | kAddrs, true, false},
    {Op::UnbindOne, "unbind_one", kVolt | kPon | kOnu | kVeip | kAddrs, true, true},
    {Op::UnbindVeip, "unbind_veip", kVolt | kPon | kOnu | kVeip, true, true},
    {Op::UnbindOnu, "unbind_onu", kVolt | kPon | kOnu, true, true},
    {Op::Spoof, "ip_spoof", kVolt | kPon | kOnu | kVeip | kIpType | kValue, true, false},
    {Op::SetAcl, "set_acl", kAcl | kValue, true, false},
    {Op::DelAcl, "delete_acl", kAcl | kValue, true, true},
    {Op::FlushPort, "flush_port", kVolt | kPon, false, true},
    {Op::DelMac, "del_mac", kVlan | kPon | kOnu | kGem | kHost, false, true},
    {Op::FrameUp, "frame_up", kPon | kOnu | kGem | kTags | kHost, false, false},
    {Op::FrameDown, "frame_down", kPort | kPon | kOnu | kGem | kTags | kHost, false, false},
    {Op::Trap, "trap", kPon | kOnu | kGem | kVlan | kHost | kValue, false, false},
    {Op::Send, "send", kPon | kOnu | kGem | kValue | kVlan | kHost, false, false},
    {Op::Link, "link", kPort | kValue, true, true},
    {Op::UplinkEnable, "uplink_enable", kValue, true, true},
    {Op::Restart, "restart", 0, false, false},
    /* Settings: a failed one is set again. */
    {Op::ScVlan, "scvlan", kVolt | kPon | kOnu | kTags, true, true},
    {Op::OnuLearn, "onu_learn_limit", kVolt | kPon | kOnu | kAmount, true, true},
    {Op::VoltLearn, "volt_learn_limit", kVolt | kAmount, true, true},
    {Op::OnuShaper, "onu_shaper", kVolt | kPon | kOnu | kValue | kAmount, true, true},
};

const OpRow &row(Op op) { return kOps[static_cast<size_t>(op)]; }

// The absent VLAN prints as "-", which Cursor::vlan() turns back into kNone.
std::string vid(uint16_t v) { return v == kNone ? "-" : std::to_string(v); }

// Indexed by Service::Kind, and parse_service() casts the position back to a Kind, so the order
// must follow that enum. Names are compared whole, so "t" and "t2" do not clash.
const char *const kKindNames[] = {"x", "s", "xs", "r", "t", "t2", "d"};

std::string service_text(const Service &s) {
    std::string t = kKindNames[s.kind];
    t += ":";
    switch (s.kind) {
    case Service::Translate:
        t += vid(s.c) + ">" + vid(s.nc);
        break;
    case Service::Stack:
        // A stack service on any C-VLAN shows as "s:*+300". The star and the dash read back alike,
        // the star is just clearer here.
        t += (s.c == kNone ? std::string("*") : vid(s.c)) + "+" + vid(s.s);
        break;
    case Service::TranslateStack:
        t += vid(s.c) + ">" + vid(s.nc) + "+" + vid(s.s);
        break;
    case Service::Range:
        t += std::to_string(s.lo) + "-" + std::to_string(s.hi) + "+" + vid(s.s);
        break;
    case Service::Tag:
        t += vid(s.c);
        break;
    case Service::Tag2:
        t += vid(s.c) + "+" + vid(s.s);
        break;
    case Service::Replace2:
        t += vid(s.c) + "/" + vid(s.s) + ">" + vid(s.nc) + "/" + vid(s.ns);
        break;
    }
    // If either rate is set both are written, as the parser insists on the slash: a downstream
    // rate of 512 alone gives "~0/512". Zero means no rate and survives the round trip.
    if (s.up_cir != 0 || s.dn_cir != 0)
        t += "~" + std::to_string(s.up_cir) + "/" + std::to_string(s.dn_cir);
    // Tunnels are joined by dots because commas already separate the services of a svcs= list and
    // blanks separate the fields of a step.
    if (!s.tunnels.empty()) {
        t += "@";
        for (size_t i = 0; i < s.tunnels.size(); ++i)
            t += (i ? "." : "") + std::to_string(s.tunnels[i]);
    }
    return t;
}

std::string addr_text(const Address &a) {
    // The longest text is 15 characters of address, a slash and a ten-digit mask: 26 plus the
    // terminator, which fits.
    char b[32];
    std::snprintf(b, sizeof b, "%u.%u.%u.%u/%u", a.addr >> 24, (a.addr >> 16) & 255u, (a.addr >> 8) & 255u,
                  a.addr & 255u, a.mask);
    return b;
}

// ------------------------------------------------------------ parsing
struct Cursor {
    // Held by reference, so the string must outlive the cursor. The parsers below pass their own
    // parameter, which does.
    const std::string &s;
    size_t at = 0;
    // Sticky: once false it stays false. Reads go on after a failure and return values of no use,
    // so a caller tests ok and end() once, after the last read, before it uses anything.
    bool ok = true;
    bool end() const { return at >= s.size(); }
    // For optional parts: a mismatch leaves both the position and ok as they were. expect() is the
    // form for characters that must be there.
    bool eat(char c) {
        if (at < s.size() && s[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    void expect(char c) { ok = ok && eat(c); }
    // Reads unsigned decimal digits only; a sign, a blank or an empty rest clears ok and gives 0.
    uint32_t number() {
        if (at >= s.size() || s[at] < '0' || s[at] > '9') {
            ok = false;
            return 0;
        }
        // Accumulated in 64 bits, and the loop stops once the value reaches 2^32, so a long run of
        // digits cannot wrap round to something that looks valid. "4294967295" passes;
        // "4294967296" stops just above the limit and clears ok.
        uint64_t v = 0;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9' && v < 0x100000000ull)
            v = v * 10 + static_cast<uint64_t>(s[at++] - '0');
        if (v > 0xFFFFFFFFull)
            ok = false;
        return static_cast<uint32_t>(v);
    }
    // Bounded by 16 bits and not by the 4095 of a real VLAN tag, so steps can hand out-of-range
    // VLANs to the API. 65536 fails.
    uint16_t vlan() {
        if (eat('-') || eat('*'))
            return kNone;
        const uint32_t v = number();
        if (v > 0xFFFF)
            ok = false;
        return static_cast<uint16_t>(v);
    }
};

// The inverse of service_text(). It works on a local Service and copies it to out only on full
// success, so out is untouched on failure.
bool parse_service(const std::string &text, Service &out) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string kind = text.substr(0, colon);
    Service s;
    bool known = false;
    for (uint8_t k = 0; k < sizeof kKindNames / sizeof kKindNames[0]; ++k)
        if (kind == kKindNames[k]) {
            s.kind = static_cast<Service::Kind>(k);
            known = true;
        }
    if (!known)
        return false;
    Cursor c{text, colon + 1};
    // These cases must read the same separators in the same order as service_text() writes them.
    switch (s.kind) {
    case Service::Translate:
        s.c = c.vlan();
        c.expect('>');
        s.nc = c.vlan();
        break;
    case Service::Stack:
        s.c = c.vlan();
        c.expect('+');
        s.s = c.vlan();
        break;
    case Service::TranslateStack:
        s.c = c.vlan();
        c.expect('>');
        s.nc = c.vlan();
        c.expect('+');
        s.s = c.vlan();
        break;
    case Service::Range:
        s.lo = static_cast<uint16_t>(c.number());
        c.expect('-');
        s.hi = static_cast<uint16_t>(c.number());
        c.expect('+');
        s.s = c.vlan();
        break;
    case Service::Tag:
        s.c = c.vlan();
        break;
    case Service::Tag2:
        s.c = c.vlan();
        c.expect('+');
        s.s = c.vlan();
        break;
    case Service::Replace2:
        s.c = c.vlan();
        c.expect('/');
        s.s = c.vlan();
        c.expect('>');
        s.nc = c.vlan();
        c.expect('/');
        s.ns = c.vlan();
        break;
    }
    // The suffixes are optional but ordered, rates before tunnels. In "t:100@1~64/64" the tunnel
    // list ends at the tilde, the cursor is not at the end, and the text is refused.
    if (c.eat('~')) {
        s.up_cir = c.number();
        c.expect('/');
        s.dn_cir = c.number();
    }
    if (c.eat('@')) {
        // A do loop because "@" needs at least one tunnel: with nothing after it number() clears
        // ok and the loop ends.
        do
            s.tunnels.push_back(static_cast<uint16_t>(c.number()));
        while (c.ok && c.eat('.'));
    }
    // Trailing characters count as an error, so a typo cannot be dropped unseen.
    if (!c.ok || !c.end())
        return false;
    out = s;
    return true;
}

// Reads gem:c:s:veip:spoof, all five parts required, as format() writes them. "1025:100:-:0:1" is
// tunnel 1025, C-VLAN 100, no S-VLAN, veip 0, spoof 1.
bool parse_element(const std::string &text, Element &out) {
    Cursor c{text};
    Element e;
    e.gem = static_cast<uint16_t>(c.number());
    c.expect(':');
    e.c = c.vlan();
    c.expect(':');
    e.s = c.vlan();
    c.expect(':');
    e.veip = static_cast<uint8_t>(c.number());
    c.expect(':');
    e.spoof = static_cast<uint8_t>(c.number());
    if (!c.ok || !c.end())
        return false;
    out = e;
    return true;
}

// Unlike the two parsers above, this one fills out before its last check, so out may be used only
// when the result is true.
bool parse_address(const std::string &text, Address &out) {
    Cursor c{text};
    uint32_t a = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t b = c.number();
        if (b > 255)
            return false;
        a = (a << 8) | b;
        if (i < 3)
            c.expect('.');
    }
    c.expect('/');
    out.addr = a;
    out.mask = c.number();
    return c.ok && c.end();
}

// Keeps empty pieces: "a,,b" gives three, and an empty string gives one empty piece, not none.
// That is why parse() tests a list value for emptiness before it splits.
std::vector<std::string> split(const std::string &s, char by) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        const size_t next = s.find(by, at);
        out.push_back(s.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos)
            return out;
        at = next + 1;
    }
}

// The whole text must be one number, so "12x" fails. out is written even then and must be ignored
// on false.
bool number_of(const std::string &v, uint32_t &out) {
    Cursor c{v};
    out = c.number();
    return c.ok && c.end();
}

} // namespace

const char *op_name(Op op) { return row(op).name; }
bool changes_state(Op op) { return row(op).changes; }
bool is_delete(Op op) { return row(op).deletes; }

// Fields come out in a fixed order, zeros included, so equal steps give equal text. parse() does
// not depend on the order. Deleting ONU 2 on PON 1 of volt 0 reads "del_onu v=0 p=1 o=2".
std::string format(const Step &s) {
    const OpRow &r = row(s.op);
    std::ostringstream o;
    o << r.name;
    const uint32_t f = r.fields;
    if (f & kVolt)
        o << " v=" << s.volt;
    if (f & kPon)
        o << " p=" << s.pon;
    if (f & kOnu)
        o << " o=" << s.onu;
    if (f & kGem)
        o << " gem=" << s.gem;
    if (f & kPort)
        o << " port=" << s.port;
    // The int() casts here and below are needed for 8-bit fields, since a stream would write a
    // uint8_t as a character.
    if (f & kGroup)
        o << " g=" << int(s.group);
    if (f & kVlan)
        o << " vlan=" << s.vlan;
    if (f & kHost)
        o << " host=" << int(s.group);
    if (f & kVeip)
        o << " veip=" << int(s.veip);
    if (f & kAcl)
        o << " acl=" << acl_name(s.acl);
    if (f & kIpType)
        o << " type=" << int(s.ip_type);
    if (f & kValue)
        o << " val=" << int(s.value);
    if (f & kAmount)
        o << " n=" << s.amount;
    // No tags is written as "-"; parse() would refuse an empty value here, though it accepts one
    // for the list fields below.
    if (f & kTags) {
        o << " tags=";
        if (s.tags.empty())
            o << "-";
        for (size_t i = 0; i < s.tags.size(); ++i)
            o << (i ? "/" : "") << s.tags[i];
    }
    // An empty list leaves a bare "elems=", which parse() reads back as no elements.
    if (f & kElems) {
        o << " elems=";
        for (size_t i = 0; i < s.elems.size(); ++i) {
            const Element &e = s.elems[i];
            o << (i ? "," : "") << e.gem << ":" << vid(e.c) << ":" << vid(e.s) << ":" << int(e.veip) << ":"
              << int(e.spoof);
        }
    }
    if (f & kServices) {
        o << " svcs=";
        for (size_t i = 0; i < s.services.size(); ++i)
            o << (i ? "," : "") << service_text(s.services[i]);
    }
    if (f & kPrivates) {
        o << " privs=";
        for (size_t i = 0; i < s.privates.size(); ++i)
            o << (i ? "," : "") << s.privates[i].vlan << "@" << s.privates[i].gem;
    }
    if (f & kAddrs) {
        o << " ips=";
        for (size_t i = 0; i < s.addrs.size(); ++i)
            o << (i ? "," : "") << addr_text(s.addrs[i]);
    }
    // The fault key has two forms, a plain number and a call name. They are independent: with both
    // set, two fault= tokens are printed and parse() restores each to its own field.
    if (s.fault != 0)
        o << " fault=" << s.fault;
    if (!s.fault_call.empty())
        o << " fault=" << s.fault_call << (s.fault_skip != 0 ? "#" + std::to_string(s.fault_skip) : "");
    // Only retry is spelled out, and only on a faulted step. For an inverse clean-up nothing is
    // printed, so a step read back keeps the value Step starts with.
    if (s.faulted() && s.clean_up == CleanUp::Retry)
        o << " clean=retry";
    return o.str();
}

// Reads the step name, then key=value tokens in any order. A repeated scalar key takes the last
// value, while repeated list keys add up. out is assigned only at the end, so a failed parse
// leaves it alone; error may be null.
bool parse(const std::string &line, Step &out, std::string *error) {
    // Returns false so that a failing branch can store the reason and leave in one statement.
    auto fail = [error](const std::string &why) {
        if (error)
            *error = why;
        return false;
    };
    std::istringstream in(line);
    std::string name;
    in >> name;
    Step s;
    bool known = false;
    for (const OpRow &r : kOps)
        if (name == r.name) {
            s.op = r.op;
            known = true;
        }
    if (!known)
        return fail("unknown step \"" + name + "\"");
    for (std::string tok; in >> tok;) {
        // Cut at the first "=", so a value may hold further ones. It cannot hold blanks, because
        // tokens are split at white space.
        const size_t eq = tok.find('=');
        if (eq == std::string::npos)
            return fail("\"" + tok + "\" is not key=value");
        const std::string k = tok.substr(0, eq), v = tok.substr(eq + 1);
        uint32_t n = 0;
        // Tried on every token up front. A numeric key with a bad value, such as "v=abc", then
        // matches no branch and ends at the "bad field" error at the bottom of the chain.
        const bool num = number_of(v, n);
        if (k == "v" && num)
            s.volt = n;
        else if (k == "p" && num)
            s.pon = static_cast<uint16_t>(n);
        else if (k == "o" && num)
            s.onu = static_cast<uint16_t>(n);
        else if (k == "gem" && num)
            s.gem = static_cast<uint16_t>(n);
        else if (k == "port" && num)
            s.port = static_cast<uint16_t>(n);
        else if ((k == "g" || k == "host") && num)
            s.group = static_cast<uint8_t>(n);
        else if (k == "vlan" && num)
            s.vlan = static_cast<uint16_t>(n);
        else if (k == "veip" && num)
            s.veip = static_cast<uint8_t>(n);
        else if (k == "type" && num)
            s.ip_type = static_cast<uint8_t>(n);
        else if (k == "val" && num)
            s.value = static_cast<uint8_t>(n);
        else if (k == "n" && num)
            s.amount = n;
        else if (k == "fault" && num)
            s.fault = n;
        else if (k == "fault" && v.rfind("Npd_", 0) == 0) {
            // "Npd_X#2" gives the call Npd_X and a skip of 2. Without a "#" the whole value is the
            // name and the skip stays as it was.
            const size_t hash = v.find('#');
            s.fault_call = v.substr(0, hash);
            if (hash != std::string::npos && !number_of(v.substr(hash + 1), s.fault_skip))
                return fail("bad fault \"" + v + "\"");
        } else if (k == "clean" && (v == "retry" || v == "inverse"))
            s.clean_up = v == "retry" ? CleanUp::Retry : CleanUp::Inverse;
        else if (k == "acl") {
            // ACLs are written by name and stored as an index, so stored sequences survive a
            // reordering of kAclRows but not a renaming.
            bool found = false;
            for (uint8_t a = 0; a < kAclNum; ++a)
                if (v == acl_name(a)) {
                    s.acl = a;
                    found = true;
                }
            if (!found)
                return fail("unknown ACL \"" + v + "\"");
        } else if (k == "tags") {
            // Outermost or first tag comes first: "400/100" gives {400, 100}. Unlike
            // Cursor::vlan(), this holds tags to the 12 bits a VLAN tag has room for.
            if (v != "-")
                for (const std::string &t : split(v, '/')) {
                    if (!number_of(t, n) || n > 4095)
                        return fail("bad tag \"" + t + "\"");
                    s.tags.push_back(static_cast<uint16_t>(n));
                }
        } else if (k == "elems") {
            if (!v.empty())
                for (const std::string &t : split(v, ',')) {
                    Element e;
                    if (!parse_element(t, e))
                        return fail("bad element \"" + t + "\"");
                    s.elems.push_back(e);
                }
        } else if (k == "svcs") {
            if (!v.empty())
                for (const std::string &t : split(v, ',')) {
                    Service sv;
                    if (!parse_service(t, sv))
                        return fail("bad service \"" + t + "\"");
                    s.services.push_back(sv);
                }
        } else if (k == "privs") {
            if (!v.empty())
                for (const std::string &t : split(v, ',')) {
                    // The VLAN stands before the "@" and the tunnel after it, so "200@1025" is
                    // VLAN 200 on tunnel 1025.
                    const size_t at = t.find('@');
                    uint32_t vl = 0, gem = 0;
                    if (at == std::string::npos || !number_of(t.substr(0, at), vl) || !number_of(t.substr(at + 1), gem))
                        return fail("bad private service \"" + t + "\"");
                    s.privates.push_back(Private{static_cast<uint16_t>(vl), static_cast<uint16_t>(gem)});
                }
        } else if (k == "ips") {
            if (!v.empty())
                for (const std::string &t : split(v, ',')) {
                    Address a;
                    if (!parse_address(t, a))
                        return fail("bad address \"" + t + "\"");
                    s.addrs.push_back(a);
                }
        } else {
            return fail("bad field \"" + tok + "\"");
        }
    }
    out = s;
    return true;
}

// Appends to out without clearing it, and stops at the first bad line. Steps read before that line
// stay in out, so a caller must check the result before running them.
bool parse_sequence(const std::string &text, std::vector<Step> &out, std::string *error) {
    std::istringstream in(text);
    // Counts blank and comment lines as well, so the number in an error message matches the line
    // in the text.
    size_t n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        /* A printed sequence numbers its steps: "12: add_port ...". */
        std::string body = line.substr(first);
        // The prefix goes only if all before the first ": " is digits. In "12: add_port v=0" the
        // first non-digit is at 2, where the colon is, so "add_port v=0" remains.
        const size_t colon = body.find(": ");
        if (colon != std::string::npos && body.find_first_not_of("0123456789") == colon)
            body = body.substr(colon + 2);
        /* The clean-up a run printed after a step is derived again. */
        if (body.rfind("then ", 0) == 0 || body.rfind("-> ", 0) == 0)
            continue;
        // A remark needs a blank before its "#". Without that rule the skip count in
        // "fault=Npd_X#2" would be cut off.
        const size_t hash = body.find(" #");
        if (hash != std::string::npos)
            body = body.substr(0, hash);
        Step s;
        std::string why;
        if (!parse(body, s, &why)) {
            if (error)
                *error = "line " + std::to_string(n) + ": " + why;
            return false;
        }
        out.push_back(s);
    }
    return true;
}

// ------------------------------------------------------------ the universe
const Universe &universe() {
    // Built on the first call and shared read-only by all callers.
    static const Universe u;
    return u;
}

// The index wraps, so any group value in a step gives a valid address in static storage. Both
// start with 01:00:5e, the prefix for IPv4 multicast, followed by the low 23 bits of the group
// address.
const uint8_t *group_mac(uint8_t index) {
    static const uint8_t groups[kGroupNum][6] = {{0x01, 0x00, 0x5e, 0x0a, 0x0b, 0x0c},
                                                 {0x01, 0x00, 0x5e, 0x01, 0x02, 0x03}};
    return groups[index % kGroupNum];
}

namespace {

// Appends an equality clause with a full mask and leaves the value unset. The caller must fill in
// clauses[n] itself, where n follows the order of the add_clause() calls.
void add_clause(acl_rule &acl, uint32_t field_type) {
    switch_profile_t &c = acl.clauses[acl.clause_num++];
    c.field_type = field_type;
    c.field_op = SWITCH_OP_EQUAL;
    std::memset(&c.field_mask, 0xFF, sizeof(c.field_mask));
}

void add_action(acl_rule &acl, uint32_t type, uint32_t param) {
    switch_acl_action &a = acl.actions[acl.action_num++];
    a.type = type;
    a.flags = 1;
    a.param[0] = param;
}

// A builder instead of a stored rule, so each use gets a fresh acl_rule. The lambdas capture
// nothing, which is what lets them convert to a plain function pointer.
struct AclRow {
    const char *name;
    acl_rule (*build)();
};

// ARP frames (EtherType 0x0806) of one S-VLAN go to the CPU. A meter of 0 leaves out the second
// action; with 64, as in arp200m64, the rule has two clauses and two actions.
acl_rule arp_in(uint16_t vlan, uint32_t meter) {
    acl_rule acl{};
    add_action(acl, 1, 3); /* to the CPU */
    add_clause(acl, SWITCH_FIELD_SVLAN);
    acl.clauses[0].field_value.svlan = vlan;
    add_clause(acl, SWITCH_FIELD_ETH_TYPE);
    acl.clauses[1].field_value.eth_type = 0x0806;
    if (meter != 0)
        add_action(acl, 0, meter);
    return acl;
}

const AclRow kAclRows[kAclNum] = {
    {"arp200m64", [] { return arp_in(200, 64); }},
    {"arp300m32", [] { return arp_in(300, 32); }},
    {"arp",
     [] {
         // Written out because arp_in() puts in a VLAN clause whatever it is given, and this rule
         // must match ARP on any VLAN.
         acl_rule acl{};
         add_action(acl, 1, 3);
         add_clause(acl, SWITCH_FIELD_ETH_TYPE);
         acl.clauses[0].field_value.eth_type = 0x0806;
         return acl;
     }},
    {"dhcp_m256",
     [] {
         acl_rule acl{};
         add_action(acl, 1, 3);
         add_clause(acl, SWITCH_FIELD_L4_SRCPORT);
         // Source port 68 and destination port 67 are those of a DHCP client talking to a server,
         // so replies do not match.
         acl.clauses[0].field_value.l4_srcport = 68;
         add_clause(acl, SWITCH_FIELD_L4_DSTPORT);
         acl.clauses[1].field_value.l4_dstport = 67;
         add_action(acl, 0, 256);
         return acl;
     }},
    {"ieee100",
     [] {
         acl_rule acl{};
         add_action(acl, 1, 3);
         add_clause(acl, SWITCH_FIELD_DST_MAC);
         const uint8_t ieee[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x00};
         std::memcpy(acl.clauses[0].field_value.dst_mac, ieee, 6);
         // Must come after add_clause(), which sets the whole mask. Clearing it and setting three
         // bytes again compares just the 01:80:C2 prefix, so any address under it matches, not
         // only the one given.
         std::memset(&acl.clauses[0].field_mask, 0, sizeof(acl.clauses[0].field_mask));
         std::memset(&acl.clauses[0].field_mask, 0xFF, 3);
         add_clause(acl, SWITCH_FIELD_SVLAN);
         acl.clauses[1].field_value.svlan = 100;
         return acl;
     }},
    {"ospf_drop",
     [] {
         acl_rule acl{};
         // The same action type as in the rules that go to the CPU; the parameter, 0 instead of 3,
         // makes the difference. Protocol 89 is OSPF.
         add_action(acl, 1, 0); /* drop */
         add_clause(acl, SWITCH_FIELD_PROTOCOL_TYPE);
         acl.clauses[0].field_value.protocol_type = 89;
         return acl;
     }},
};

} // namespace

// Wraps the index exactly as acl_of() does, so the printed name and the rule used agree for any
// value.
const char *acl_name(uint8_t index) { return kAclRows[index % kAclNum].name; }

// ------------------------------------------------------------ execution
namespace {

// Touches only the directions with a rate; the other keeps what the profile was built with. The
// second rate is twice the first, so 1000 gives 1000 and 2000.
void rates(switch_vlan_xlate_profile &p, const Service &s) {
    if (s.up_cir != 0)
        p.up_rate = {SWITCH_RATE_ENABLE, s.up_cir, 2000, s.up_cir * 2, 2000};
    if (s.dn_cir != 0)
        p.dn_rate = {SWITCH_RATE_ENABLE, s.dn_cir, 2000, s.dn_cir * 2, 2000};
}

// p has no value until a case assigns it, so a new Service::Kind needs its own case here as well
// as in the text functions.
switch_vlan_xlate_profile profile(const Service &s) {
    switch_vlan_xlate_profile p;
    switch (s.kind) {
    case Service::Translate:
        p = svc_req::translate(s.c, s.nc, s.tunnels);
        break;
    case Service::Stack:
        p = svc_req::stack(s.c, s.s, s.tunnels);
        break;
    case Service::TranslateStack:
        p = svc_req::translate_and_stack(s.c, s.nc, s.s, s.tunnels);
        break;
    case Service::Range:
        p = svc_req::range(s.lo, s.hi, s.s, s.tunnels);
        break;
    case Service::Tag:
        p = svc_req::tag_untagged(s.c, s.tunnels);
        break;
    case Service::Tag2:
        p = svc_req::blank(s.tunnels);
        p.vlan_action_num = 2;
        // The C tag is added first and the S tag second; the traffic check expects the S tag
        // outermost on the uplink.
        p.vlan_action[0] = {0x8100, 0x8100, kNone, s.c, 255, 255, {0, 0}, SWITCH_VLAN_CMD_ADD};
        p.vlan_action[1] = {0x8100, 0x8100, kNone, s.s, 255, 255, {0, 0}, SWITCH_VLAN_CMD_ADD};
        break;
    case Service::Replace2:
        p = svc_req::blank(s.tunnels);
        p.vlan_action_num = 2;
        // Tags are replaced pairwise, c by nc and s by ns: "d:100/200>300/400" turns 100 into 300
        // and 200 into 400.
        p.vlan_action[0] = {0x8100, 0x8100, s.c, s.nc, 255, 255, {0, 0}, SWITCH_VLAN_CMD_REPLACE};
        p.vlan_action[1] = {0x8100, 0x8100, s.s, s.ns, 255, 255, {0, 0}, SWITCH_VLAN_CMD_REPLACE};
        break;
    }
    // Has to follow the switch, as each case assigns the whole profile and would wipe out the
    // rates.
    rates(p, s);
    return p;
}

// Keeps the step's order, which matters where services overlap: the traffic check picks the first
// or the last match depending on the kind of frame.
std::vector<switch_vlan_xlate_profile> profiles(const std::vector<Service> &v) {
    std::vector<switch_vlan_xlate_profile> out;
    out.reserve(v.size());
    for (const Service &s : v)
        out.push_back(profile(s));
    return out;
}

// All entries share the step's one ip_type. Fields not set here are zero, since the vector
// value-initialises its elements.
std::vector<ip_addr_detail> addresses(const Step &s) {
    std::vector<ip_addr_detail> out(s.addrs.size());
    for (size_t i = 0; i < s.addrs.size(); ++i) {
        out[i].ip_type = s.ip_type;
        out[i].ipv4_addr = s.addrs[i].addr;
        out[i].ipv4_mask_len = s.addrs[i].mask;
    }
    return out;
}

} // namespace

acl_rule acl_of(uint8_t index) { return kAclRows[index % kAclNum].build(); }

// Makes the one call the step stands for and returns its answer unchanged, 0 being success. The
// arrays passed are locals that live until the call has returned.
int32_t execute(const Step &s) {
    switch (s.op) {
    case Op::AddTunnels: {
        // A step without elements still makes the call, with a count of 0 and a data() pointer
        // that may be null.
        std::vector<switch_transparent_elem> e;
        for (const Element &el : s.elems) {
            switch_transparent_elem x = svc_req::elem(el.gem, el.c, el.s, el.veip, el.spoof);
            e.push_back(x);
        }
        return qmdrv_switch_add_transparent_service(s.volt, s.pon, s.onu, e.data(), static_cast<uint16_t>(e.size()), 0,
                                                    0);
    }
    case Op::DelTunnels:
        return qmdrv_switch_del_transparent_service(s.volt, s.pon, s.onu, 0);
    case Op::AddPort: {
        std::vector<switch_vlan_xlate_profile> p = profiles(s.services);
        return qmdrv_switch_add_port_vlan_service(s.volt, s.pon, p.data(), static_cast<uint32_t>(p.size()));
    }
    case Op::DelPort:
        return qmdrv_switch_delete_oltqinq_service_by_port(s.volt, s.pon);
    case Op::AddOnu: {
        svc_req::Request request(s.onu, profiles(s.services));
        return qmdrv_switch_add_onu_vlan_service(s.volt, s.pon, request.get());
    }
    case Op::DelOnu:
        return qmdrv_switch_delete_onuqinq_service_by_onu(s.volt, s.pon, s.onu);
    case Op::AddPrivate: {
        std::vector<switch_private_service> v(s.privates.size());
        for (size_t i = 0; i < v.size(); ++i) {
            v[i].vlan_id = s.privates[i].vlan;
            v[i].tunnel_id = s.privates[i].gem;
        }
        return qmdrv_switch_add_onu_private_communicate_service(s.volt, s.pon, s.onu, v.data(),
                                                                static_cast<uint16_t>(v.size()));
    }
    case Op::DelPrivate:
        return qmdrv_switch_del_onu_private_communicate_service(s.volt, s.pon, s.onu);
    case Op::Join:
        return qmdrv_switch_add_port_into_multicast_group(s.volt, s.pon, s.gem, group_mac(s.group), s.vlan);
    case Op::Leave:
        return qmdrv_switch_delete_port_from_multicast_group(s.volt, s.pon, s.gem, group_mac(s.group), s.vlan);
    case Op::Bind: {
        std::vector<ip_addr_detail> a = addresses(s);
        return qmdrv_switch_fdb_ip_addr_bind_by_veip_index(s.volt, s.pon, s.onu, s.veip, a.data(),
                                                           static_cast<uint16_t>(a.size()));
    }
    case Op::UnbindOne: {
        std::vector<ip_addr_detail> a = addresses(s);
        // This call takes a pointer and no count, so one entry must exist to point at. With no
        // address in the step a zeroed entry is passed; with several, the pointer is to the first.
        if (a.empty())
            a.resize(1);
        return qmdrv_switch_fdb_single_ipaddr_unbind_by_veip_index(s.volt, s.pon, s.onu, s.veip, a.data());
    }
    case Op::UnbindVeip:
        return qmdrv_switch_fdb_ipaddr_unbind_by_veip_index(s.volt, s.pon, s.onu, s.veip);
    case Op::UnbindOnu:
        return qmdrv_switch_fdb_ipaddr_unbind_veip_index_by_onu(s.volt, s.pon, s.onu);
    case Op::Spoof:
        return qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index(s.volt, s.pon, s.onu, s.veip, s.ip_type, s.value);
    case Op::SetAcl:
    case Op::DelAcl: {
        // Set and delete build the rule from the same index, so the delete carries the same
        // contents as the set it undoes.
        acl_rule acl = acl_of(s.acl);
        in_port_info port{s.value, 0};
        return s.op == Op::SetAcl ? qmdrv_switch_set_acl(0, &port, &acl) : qmdrv_switch_delete_acl(0, &port, &acl);
    }
    case Op::FlushPort:
        return qmdrv_switch_delete_port_dynamic_fdb_entry(s.volt, s.pon);
    case Op::DelMac:
        return qmdrv_switch_del_mac_by_vlanmac(s.vlan, host_mac(s).data());
    case Op::FrameUp:
    case Op::FrameDown:
    case Op::Trap:
        return run_frame_step(s);
    case Op::Send:
        return send_step(s);
    case Op::Link: {
        // The simulated link changes before the library is told, so the library already finds the
        // new state if it looks at the port. The call takes a pointer, hence the 32-bit local.
        npd_sim::set_link(s.port, s.value);
        uint32_t link = s.value;
        return switch_set_load_balance_port_link(s.port, &link);
    }
    case Op::UplinkEnable:
        // The port is fixed here, which is why this step prints val= alone.
        return qmdrv_switch_set_port_enable(0, 33, s.value);
    case Op::Restart:
        /* The control process restarts warm; the card goes on as before. */
        return restart_card();
    case Op::ScVlan: {
        std::vector<switch_scvlan_t> pairs;
        // Tags are taken two by two: "100/200/300/400" gives the pairs {100, 200} and {300, 400}.
        // An odd last tag is ignored, and "-" makes the call with no pairs.
        for (size_t i = 0; i + 1 < s.tags.size(); i += 2)
            pairs.push_back(switch_scvlan_t{s.tags[i], s.tags[i + 1]});
        return qmdrv_switch_set_scvlan_forward_info(s.volt, s.pon, s.onu, static_cast<uint32_t>(pairs.size()),
                                                    pairs.data());
    }
    case Op::OnuLearn:
        // Step text has no minus sign; n=4294967295 becomes -1 through this cast, which is how a
        // step can ask for a negative limit.
        return qmdrv_switch_set_onu_mac_learn_limit(s.volt, s.pon, s.onu, static_cast<int32_t>(s.amount));
    case Op::VoltLearn:
        return qmdrv_switch_set_volt_mac_learn_limit(s.volt, static_cast<int32_t>(s.amount));
    case Op::OnuShaper: {
        // Both rates are the amount itself, unlike rates(), which doubles the second.
        switch_rate_t rate{s.amount, 2000, s.amount, 2000};
        return qmdrv_switch_set_onu_shaper(s.volt, s.pon, s.onu, s.value, 0, &rate);
    }
    }
    // Reached only by an op that has no case above, since each case returns.
    return -1;
}

} // namespace simtest
