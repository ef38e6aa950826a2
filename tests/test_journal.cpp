// The journal: every call that changes the card's state as a line, read
// back to the same arguments; the errors of a line that does not read; what
// is recorded and what is not; the ring and the file (rotation, flush
// policies, a call that did not return); many threads at once; the running
// configuration rebuilding the card (a small card's shell script, every
// service kind, deletes, refused requests, injected failures and their
// undo, random sequences); the replay of a journal and the comparison of
// its trace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bep_sim.h"
#include "console_capture.h"
#include "fault_scenarios.h"
#include "fault_sweep_support.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_dispatch.h"
#include "qmdrv_switch_host.h"
#include "qmdrv_switch_journal.h"
#include "shell_sim.h"
#include "sim_app.h"
#include "sim_commands.h"
#include "sim_journal.h"
#include "sim_replay.h"
#include "switch_journal.h"

// Drives the switch library on a simulated processor and checks what its journal writes, reads
// back, stores and replays. Format tests make arguments from the library's own table of calls,
// write them as text, read the text and compare the bytes. State tests bring up a card, often in a
// child process so that the library's globals start fresh, and return a text picture that the
// parent compares. A card must be started before calls are made on it. The one option set here is
// for ThreadSanitizer's runtime and removes its pause when a process exits.
extern "C" const char *__tsan_default_options() { return "atexit_sleep_ms=0"; }

namespace {

using swj::Op;
using swj::Param;
using swj::Record;
using swj::Role;

// A file that is missing or cannot be opened reads as an empty string, not as an error. Tests that
// search the result for a line therefore fail on the search itself when the file was not made.
std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A newline at the end adds no empty last element, so back() on a running configuration is its
// last call. Empty text gives an empty vector, which is why callers check the size before they
// index.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// The process id keeps test processes that run side by side out of each other's files. It also
// means that a child calling this gets another path than its parent, so a path that both must use
// is computed before the child starts and captured.
std::string temp_path(const std::string &name) {
    return std::string(QMDRV_JOURNAL_TMPDIR) + "/" + name + "_" + std::to_string(getpid());
}

// The text a call writes, as the journal writes it.
std::string call_text(uint16_t op, const uintptr_t *words) {
    // The 256 bytes are no limit on the line: the guide's stacking on a range of C-VLANs is longer
    // than that and is still expected whole.
    char b[256];
    swj::Text t(b, sizeof b);
    swj::write_call(t, swj::op(op), words);
    return t.c_str();
}

// Lines kept compact with a name of two bytes (past the first 127 names).
size_t g_two_byte_names = 0;

// The same written compact, as the journal keeps it, and made readable again.
std::string compact_call_text(uint16_t op, const uintptr_t *words, size_t *compact_size) {
    // Writes in the compact form and expands it again through a callback that appends the pieces.
    // The readable length is checked from two sides, the one the writer kept while writing and the
    // one computed from the compact bytes alone, and both must match what the expansion gave.
    char b[256];
    swj::Text t(b, sizeof b, true);
    swj::write_call(t, swj::op(op), words);
    std::string out;
    swj::expand_pieces(t.c_str(), t.size(), [&out](const char *p, size_t n) { out.append(p, n); });
    EXPECT_EQ(out.size(), t.readable_size());
    EXPECT_EQ(swj::readable_length(t.c_str(), t.size()), t.readable_size());
    *compact_size = t.size();
    // A 0xFF byte in the compact text is taken as the mark of a two-byte name. One such line
    // raises the counter by one, however many of these names it holds; the format test only asks
    // that the counter is not zero at its end.
    if (std::memchr(t.c_str(), 0xFF, t.size()) != nullptr)
        ++g_two_byte_names;
    return out;
}

// ------------------------------------------------------------ records made up

// Records filled with values of every kind, zero here and there, counted
// arrays as long as their count, so that what the journal writes of them is
// all of them.
class Maker {
public:
    // The same seed gives the same arguments in every run, so a failing call can be made again
    // from its operation and seed alone.
    explicit Maker(uint32_t seed) : rng_(seed) {}

    uint32_t u32() { return rng_(); }
    bool chance(unsigned percent) { return rng_() % 100u < percent; }
    // The bound itself is not reached: below(4) gives 0 to 3. A bound of 0 gives 0 and so avoids a
    // division by zero.
    uint32_t below(uint32_t n) { return n == 0 ? 0 : rng_() % n; }

    // A value of `size` bytes, zero now and then.
    uint32_t value(size_t size) {
        // Zeros are frequent on purpose: a zero field is left out of a record's text and has to
        // come back as zero from its absence.
        if (chance(25))
            return 0;
        const uint32_t v = u32();
        // Cuts the value to the field's width, for example to 0xFFFF for two bytes. Four bytes
        // take the other branch because shifting a 32-bit one by 32 is undefined.
        return size >= 4 ? v : v & ((1u << (8 * size)) - 1u);
    }

    // Works in two passes. The first puts made-up values in every field that is not flexible,
    // count fields included; the second chooses each counted array's real length and overwrites
    // the count. The order matters, since a count set first would be replaced by a random value.
    // Records nested in a field come back here through fill_value.
    void fill_record(const Record &r, uint8_t *rec) {
        if (r.scalar) {
            store(rec, r.fields[0].size, value(r.fields[0].size));
            return;
        }
        for (uint8_t i = 0; i < r.nfields; ++i) {
            const swj::Field &f = r.fields[i];
            if (f.flexible)
                continue; // the caller fills them
            for (uint32_t k = 0; k < f.count; ++k)
                fill_value(f, rec, rec + f.offset + static_cast<size_t>(f.size) * k);
        }
        // Counted arrays: as long as their count, zero past it.
        for (uint8_t i = 0; i < r.nfields; ++i) {
            // A rule's value also has a reference to another field, but that one holds its type
            // and not a count, so it is left out here. Treating it as a count would overwrite the
            // type that fill_value chose.
            const swj::Field &f = r.fields[i];
            if (f.flexible || f.ref_offset == UINT32_MAX || f.codec == swj::Codec::RULE)
                continue;
            // With a count of 2, the first two elements keep the values of the first pass and the
            // rest are cleared. Elements past the count are not written to the line, so they read
            // back as zero, and anything left there would fail the byte comparison.
            const uint32_t n = below(4);
            store(rec + f.ref_offset, f.ref_size, n);
            std::memset(rec + f.offset + static_cast<size_t>(f.size) * n, 0,
                        static_cast<size_t>(f.size) * (f.count - n));
        }
    }

    void fill_value(const swj::Field &f, uint8_t *rec, uint8_t *p) {
        using swj::Codec;
        // One field in five is cleared whole, whatever its kind. For a rule's value this leaves
        // the type field as the earlier pass filled it, so a type with an all-zero value is
        // covered too.
        if (chance(20)) {
            std::memset(p, 0, f.size);
            return;
        }
        switch (f.codec) {
        case Codec::RECORD:
            fill_record(*f.sub, p);
            break;
        case Codec::TAG: {
            vlan_info t{static_cast<uint16_t>(u32()), static_cast<uint8_t>(u32()), static_cast<uint8_t>(u32()),
                        static_cast<uint16_t>(u32())};
            // The remaining four in ten tags keep random parts and cannot be given by their VLAN
            // alone, so the long form with tpid, cos and vid is read back as well. The reserved
            // byte has to be cleared for the short form, which has no place for it.
            if (chance(60)) { // the usual tag: written as its VLAN alone
                t.tpid = 0x8100;
                t.cos = SWITCH_COS_NONE;
                t.rsv = 0;
                if (chance(30))
                    t.vid = SWITCH_VLAN_NONE;
            }
            std::memcpy(p, &t, sizeof t);
            break;
        }
        case Codec::RULE: {
            // A field type the clause names, the member written; or bytes the type does not explain.
            const uint32_t type = chance(80) ? below(SWITCH_FIELD_TYPE_MAX + 1) : 24u + below(10);
            // The type is stored in the enclosing record at the referred offset, replacing what
            // the enum case put there. This relies on the type field coming before the value in
            // the record's field order; otherwise the later pass over the type would break the
            // pairing.
            std::memcpy(rec + f.ref_offset, &type, 4);
            for (size_t b = 0; b < sizeof(switch_rule_field); ++b)
                p[b] = static_cast<uint8_t>(u32());
            // Clearing what lies past the type's member lets the member's name and value carry all
            // the bytes. In the other cases stray bytes stay behind it, or the type has no member
            // at all, and the text must still give every byte back because the test compares the
            // whole record.
            if (type <= SWITCH_FIELD_TYPE_MAX && chance(80)) {
                const size_t size = swj::kRuleMembers[type].size;
                std::memset(p + size, 0, sizeof(switch_rule_field) - size);
            }
            break;
        }
        case Codec::ENUM:
            // below(nnames + 2) reaches two values past the number of names, and three in ten
            // cases take any value of the field's width. Values without a name must survive the
            // round trip as well as the named ones.
            store(p, f.size, chance(70) ? below(f.nnames + 2u) : value(f.size));
            break;
        case Codec::MAC:
        case Codec::IPV6:
            for (size_t b = 0; b < f.size; ++b)
                p[b] = static_cast<uint8_t>(u32());
            break;
        default:
            store(p, f.size, value(f.size));
            break;
        }
    }

    // Copies with memcpy because the records lie in plain byte buffers, where a cast to a wider
    // type would break the aliasing rules. Sizes other than 1 and 2 are written as four bytes, so
    // a field must be at least that wide to land in the last branch.
    static void store(uint8_t *p, size_t size, uint32_t v) {
        if (size == 1)
            *p = static_cast<uint8_t>(v);
        else if (size == 2) {
            const uint16_t w = static_cast<uint16_t>(v);
            std::memcpy(p, &w, 2);
        } else
            std::memcpy(p, &v, 4);
    }

private:
    std::mt19937 rng_;
};

// A recorded call with made-up arguments, its records kept alive.
struct MadeCall {
    uint16_t op = 0;
    // Eight words are the room for one call's parameters, as in the array that the format test
    // passes to read_line. A recorded call with more parameters needs both arrays enlarged.
    uintptr_t words[8] = {0};
    // The pointer parameters in words lead into these buffers. Moving a MadeCall keeps the buffers
    // where they are, so returning one by value is fine, but a copy would still point into the
    // buffers of the object it was copied from.
    std::vector<std::vector<uint8_t>> records;
    std::vector<size_t> bytes; // per parameter: bytes its pointer reaches that the journal writes
};

// A list's length is either fixed by the table or taken from another parameter, cut to that
// parameter's width. A word of 0x10002 in a 16-bit count parameter therefore stands for 2 records.
uint32_t count_value(const Op &o, const Param &p, const uintptr_t *words) {
    if (p.count_param < 0)
        return p.count_fixed;
    const Role r = o.params[p.count_param].role;
    uint32_t n = static_cast<uint32_t>(words[p.count_param]);
    return r == Role::N16 || r == Role::U16 ? n & 0xFFFFu : r == Role::N8 ? n & 0xFFu : n;
}

MadeCall make_call(uint16_t op, Maker &m) {
    MadeCall c;
    // The arguments are made in three passes: plain values, then list counts over them, then the
    // records. The last pass reads the counts through count_value, so it has to come after both
    // others. Pointer and function parameters stay 0 in the first pass, and a record skipped later
    // is thus a null argument.
    c.op = op;
    const Op &o = swj::op(op);
    c.records.resize(o.nparams);
    c.bytes.assign(o.nparams, 0);
    // Values first: the counts of the lists among them.
    for (uint8_t i = 0; i < o.nparams; ++i) {
        const Param &p = o.params[i];
        if (p.role == Role::U16)
            c.words[i] = m.u32() & 0xFFFFu;
        else if (p.role != Role::IN && p.role != Role::IN_N && p.role != Role::MAC && p.role != Role::FN)
            c.words[i] = m.value(4);
    }
    for (uint8_t i = 0; i < o.nparams; ++i) {
        const Param &p = o.params[i];
        // One list in ten gets a count from 1 to 100 above what the call takes, the others up to 5
        // or the list's limit if that is lower. Small counts keep the lines short, while the large
        // ones exercise the form that names no elements.
        if (p.role == Role::IN_N && p.count_param >= 0)
            c.words[p.count_param] = m.chance(10) ? p.most + 1u + m.below(100)
                                                  : m.below(std::min<uint32_t>(p.most, 5) + 1);
    }
    for (uint8_t i = 0; i < o.nparams; ++i) {
        const Param &p = o.params[i];
        if (p.role == Role::MAC) {
            if (m.chance(10))
                continue;
            c.records[i].resize(6);
            for (uint8_t &b : c.records[i])
                b = static_cast<uint8_t>(m.u32());
            c.bytes[i] = 6;
        } else if (p.role == Role::IN) {
            if (m.chance(5))
                continue;
            // A record that ends in an array of open length carries its elements right behind it.
            // Such a field can only be the last one, so looking at the last field is enough.
            const swj::Field *flex = p.record->nfields > 0 && p.record->fields[p.record->nfields - 1].flexible
                                         ? &p.record->fields[p.record->nfields - 1]
                                         : nullptr;
            // One record in ten counts 145 to 164 elements. Whenever the count is above
            // SWITCH_TUNNEL_NUM, held is 0 and no element is allocated, so a writer that followed
            // the count would read past the buffer.
            const uint32_t n = flex == nullptr ? 0 : m.chance(10) ? 145u + m.below(20) : m.below(3);
            const uint32_t held = n > SWITCH_TUNNEL_NUM ? 0 : n;
            c.records[i].assign(p.record->size + (flex != nullptr ? flex->size * held : 0), 0);
            m.fill_record(*p.record, c.records[i].data());
            if (flex != nullptr) {
                // The count is stored after fill_record because that filled the count field with a
                // made-up value like any other. The elements then go directly behind the record,
                // the first one at the record's size.
                Maker::store(c.records[i].data() + flex->ref_offset, flex->ref_size, n);
                for (uint32_t k = 0; k < held; ++k)
                    m.fill_record(*flex->sub, c.records[i].data() + p.record->size + flex->size * k);
            }
            c.bytes[i] = c.records[i].size();
        } else if (p.role == Role::IN_N) {
            if (m.chance(5))
                continue;
            const uint32_t n = count_value(o, p, c.words);
            const uint32_t held = n > p.most ? 0 : n;
            // At least one byte is allocated so that an empty list still has a non-null address;
            // data() of an empty vector may be null. The test tells a null list from an empty one
            // and expects each to read back as what it was.
            c.records[i].assign(std::max<size_t>(1, static_cast<size_t>(p.record->size) * held), 0);
            for (uint32_t k = 0; k < held; ++k)
                m.fill_record(*p.record, c.records[i].data() + p.record->size * k);
            // For an empty or oversized list this is 0. The test then compares no bytes but still
            // demands a pointer that is not null.
            c.bytes[i] = static_cast<size_t>(p.record->size) * held;
        } else {
            continue;
        }
        // Reached only by the three pointer roles that made a record; plain values and null
        // arguments have left the loop iteration before.
        c.words[i] = reinterpret_cast<uintptr_t>(c.records[i].data());
    }
    return c;
}

// Calls that take a function of the host are left out of the round trip, since a line has no way
// to give one. The table of unreadable lines checks that such a call is refused.
bool takes_a_function(const Op &o) {
    for (uint8_t i = 0; i < o.nparams; ++i)
        if (o.params[i].role == Role::FN)
            return true;
    return false;
}

// ------------------------------------------------------------ the format

// Every recorded call, with arguments of every kind, written and read back:
// the same values and the same records, and the same text written again.
TEST(JournalFormat, EveryRecordedCallReadsBackToItsArguments) {
    size_t calls = 0;
    size_t compact_bytes = 0, readable_bytes = 0;
    for (uint16_t k = 0; k < swj::op_count(); ++k) {
        const Op &o = swj::op(k);
        SCOPED_TRACE(o.name);
        if (takes_a_function(o))
            continue;
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            // The operation's number is part of the seed, so neighbouring calls do not get the
            // same sequence: operation 3 with seed 2 starts from 15841.
            Maker m(seed * 7919u + k);
            MadeCall c = make_call(k, m);
            const std::string text = call_text(k, c.words);
            SCOPED_TRACE(text);
            // One word for the call and one for each parameter: a value has no blank in it.
            EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), ' ')), static_cast<size_t>(o.nparams));
            // The arena is declared inside the loop so that it outlives the comparisons and the
            // second writing, which both follow the pointers in words, and is given up before the
            // next call.
            swj::Arena arena;
            // Starts at a value that is no valid operation, so a reader that forgets to set it is
            // noticed.
            uint16_t op = 0xFFFF;
            uintptr_t words[8] = {0};
            char error[256] = {0};
            ASSERT_TRUE(swj::read_line(text.c_str(), &op, words, arena, error, sizeof error)) << error;
            ASSERT_EQ(op, k);
            for (uint8_t i = 0; i < o.nparams; ++i) {
                const Param &p = o.params[i];
                SCOPED_TRACE(p.name);
                if (c.bytes[i] == 0 && p.role != Role::IN && p.role != Role::IN_N && p.role != Role::MAC) {
                    // Only the low 32 bits are compared, as a word may be wider than any value a
                    // line carries.
                    EXPECT_EQ(static_cast<uint32_t>(words[i]), static_cast<uint32_t>(c.words[i]));
                    continue;
                }
                if (c.words[i] == 0) {
                    EXPECT_EQ(words[i], 0u) << "null reads back null";
                    continue;
                }
                ASSERT_NE(words[i], 0u);
                // The raw bytes are compared, padding included. That works because make_call
                // starts from zeroed buffers, and it asks the reader to do the same with the
                // records it builds.
                EXPECT_EQ(std::memcmp(reinterpret_cast<const void *>(words[i]), c.records[i].data(), c.bytes[i]), 0)
                    << "the record reads back otherwise";
            }
            EXPECT_EQ(call_text(k, words), text) << "written again otherwise";
            size_t compact = 0;
            EXPECT_EQ(compact_call_text(k, words, &compact), text) << "kept compact, read otherwise";
            compact_bytes += compact;
            readable_bytes += text.size();
            ++calls;
        }
    }
    // Guards against the loop passing over most calls: at 40 seeds each, more than 1500 round
    // trips need at least 38 calls of the table.
    EXPECT_GT(calls, 1500u);
    // Names are most of a line: kept compact, a line takes at most two thirds of its bytes.
    EXPECT_LT(compact_bytes * 3, readable_bytes * 2);
    EXPECT_GT(g_two_byte_names, 0u) << "names past the first 127 are two bytes";
}

struct Written {
    const char *what;
    // The text is made inside a function so that the local records whose addresses go into the
    // words are alive while the line is written. The result is a string of its own and does not
    // refer to them.
    std::function<std::string()> line;
    const char *want;
};

// Lines as docs/journal.md shows them.
TEST(JournalFormat, LinesAsTheGuideWritesThem) {
    // Each expected text is compared with the writer's output and then looked up in the guide, so
    // a change of the format has to be made in three places together: the library, this table and
    // docs/journal.md.
    const Written table[] = {
        {"a C-tag tunnel and an untagged one",
         [] {
             switch_transparent_elem e[2] = {svc_req::elem(17, 100, svc_req::kNone, 1, 0),
                                             svc_req::elem(18, svc_req::kNone, svc_req::kNone, 0, 0)};
             const uintptr_t w[] = {0, 1, 2, reinterpret_cast<uintptr_t>(e), 2, 0, 0};
             return call_text(swj::SWJ_OP_add_transparent_service, w);
         },
         "add_transparent_service volt=0 pon_port=1 onu_id=2 elements=[{veip_index=1,in_cvlan=100,in_svlan=none,"
         "tunnel_id=17},{in_cvlan=none,in_svlan=none,tunnel_id=18}] count=2 bcflag=0 ptag=0"},
        {"a translation as an ONU VLAN service",
         [] {
             svc_req::Request r(2, {svc_req::translate(100, 200, {17})});
             const uintptr_t w[] = {0, 1, reinterpret_cast<uintptr_t>(r.get())};
             return call_text(swj::SWJ_OP_add_onu_vlan_service, w);
         },
         "add_onu_vlan_service volt=0 pon_port=1 request={onu_id=2,onu_service_num=1,services=[{vlan_tunnel_num=1,"
         "vlan_tunnel_id=[17],vlan_action_num=1,vlan_action=[{tpid=0x8100,new_tpid=0x8100,vid=100,new_vid=200,"
         "cos=255,new_cos=255,vlan_cmd=replace}]}]}"},
        {"a stacking on a range of C-VLANs",
         [] {
             // The range 10 to 20 turns into two clauses, at_least 10 and at_most 20, and into two
             // actions. The second action carries new_vid=300 and shows no vlan_cmd, because a
             // field whose value is zero is left out of the text.
             svc_req::Request r(2, {svc_req::range(10, 20, 300, {17})});
             const uintptr_t w[] = {0, 1, reinterpret_cast<uintptr_t>(r.get())};
             return call_text(swj::SWJ_OP_add_onu_vlan_service, w);
         },
         "add_onu_vlan_service volt=0 pon_port=1 request={onu_id=2,onu_service_num=1,services=[{vlan_tunnel_num=1,"
         "vlan_tunnel_id=[17],vlan_action_num=2,up_clauses_num=2,up_clauses=[{field_type=svlan,field_value={svlan=10},"
         "field_op=at_least},{field_type=svlan,field_value={svlan=20},field_op=at_most}],vlan_action=[{tpid=0x8100,"
         "new_tpid=0x8100,vid=65535,new_vid=65535,cos=255,new_cos=255,vlan_cmd=transparent},{tpid=0x8100,"
         "new_tpid=0x8100,vid=65535,new_vid=300,cos=255,new_cos=255}]}]}"},
        {"a join",
         [] {
             const uintptr_t w[] = {1, 1, 17, reinterpret_cast<uintptr_t>(scenario::kGroup), 200};
             return call_text(swj::SWJ_OP_add_port_into_multicast_group, w);
         },
         "add_port_into_multicast_group volt=1 port_no=1 tunnel_id=17 mac=01:00:5e:01:02:03 vlan=200"},
        {"an IP binding",
         [] {
             ip_addr_detail ip{};
             // The most significant byte is the first part of the address: 0x0A000001 is written
             // as 10.0.0.1.
             ip.ipv4_addr = 0x0A000001;
             ip.ipv4_mask_len = 32;
             const uintptr_t w[] = {0, 1, 2, 1, reinterpret_cast<uintptr_t>(&ip), 1};
             return call_text(swj::SWJ_OP_fdb_ip_addr_bind_by_veip_index, w);
         },
         "fdb_ip_addr_bind_by_veip_index volt=0 port_no=1 onu_id=2 veip_index=1 list=[{ipv4_addr=10.0.0.1,"
         "ipv4_mask_len=32}] num=1"},
        {"a user ACL: DHCP to the CPU",
         [] {
             acl_rule acl = scenario::dhcp_acl();
             in_port_info port{2, 0};
             const uintptr_t w[] = {0, reinterpret_cast<uintptr_t>(&port), reinterpret_cast<uintptr_t>(&acl)};
             return call_text(swj::SWJ_OP_set_acl, w);
         },
         "set_acl unit=0 port_info={port_type=2} rule={clause_num=2,action_num=1,clauses=[{field_type=l4_srcport,"
         "field_value={l4_srcport=68},field_mask={raw=0xffffffffffffffffffffffffffffffff},field_op=equal},"
         "{field_type=l4_dstport,field_value={l4_dstport=67},field_mask={raw=0xffffffffffffffffffffffffffffffff},"
         "field_op=equal}],actions=[{type=1,flags=0x1,param=[3]}]}"},
        {"more elements than the call takes",
         [] {
             // The array holds one element while the count says 145, one more than the call takes.
             // The writer has to give up on the list without touching it, since following the
             // count would run far past the array, and it puts unread in its place.
             switch_transparent_elem e[1] = {svc_req::elem(17)};
             const uintptr_t w[] = {0, 1, 2, reinterpret_cast<uintptr_t>(e), 145, 0, 0};
             return call_text(swj::SWJ_OP_add_transparent_service, w);
         },
         "add_transparent_service volt=0 pon_port=1 onu_id=2 elements=unread count=145 bcflag=0 ptag=0"},
        {"a null record",
         [] {
             const uintptr_t w[] = {0, 1, 0};
             return call_text(swj::SWJ_OP_add_onu_vlan_service, w);
         },
         "add_onu_vlan_service volt=0 pon_port=1 request=null"},
        {"an uplink's link",
         [] {
             // The call takes the link by pointer, yet the line shows the number behind it and no
             // braces, as the record is a single value without named fields.
             uint32_t link = 1;
             const uintptr_t w[] = {52, reinterpret_cast<uintptr_t>(&link)};
             return call_text(swj::SWJ_OP_switch_set_load_balance_port_link, w);
         },
         "switch_set_load_balance_port_link port=52 link=1"},
    };
    const std::string guide = read_file(QMDRV_SOURCE_DIR "/docs/journal.md");
    for (const Written &w : table) {
        EXPECT_EQ(w.line(), w.want) << w.what;
        // The newlines on both sides make the guide show exactly this line on its own; a longer
        // line that merely contains it does not count.
        EXPECT_NE(guide.find(std::string("\n") + w.want + "\n"), std::string::npos)
            << "docs/journal.md shows " << w.what;
    }
}

// ------------------------------------------------------------ lines that do not read

struct BadLine {
    const char *line;
    const char *error;
};

// A line that does not read names the column, the field and what is wrong,
// and nothing is done: no processor call, nothing recorded.
TEST(JournalLine, ALineThatDoesNotReadSaysWhereAndDoesNothing) {
    ASSERT_EQ(scenario::start_card(), 0);
    // Columns count from 1 and point at the piece that is wrong. In the call that lacks its tunnel
    // the text is 50 characters long, so the missing parameter is reported at 51, one past the
    // end. An unknown or repeated parameter is reported where its name starts (onu at 43), a bad
    // value where the value starts (pon_port=x at 41).
    const BadLine table[] = {
        {"add_transparant_service volt=0", "column 1: no recorded call of that name (api ? lists them)"},
        {"", "column 1: a call's name is expected"},
        {"del_transparent_service volt=0 pon_port=1 onu_id=2", "column 51: the parameter tunnel is missing"},
        {"del_transparent_service volt=0 pon_port=1 onu=2 tunnel=0",
         "column 43: no parameter onu of del_transparent_service"},
        {"del_transparent_service volt=0 volt=1 pon_port=1 onu_id=2 tunnel=0", "column 32: a parameter given twice"},
        {"del_transparent_service volt=0 pon_port=x onu_id=2 tunnel=0", "column 41: pon_port: a number is expected"},
        {"del_transparent_service volt=0 pon_port=1, onu_id=2 tunnel=0",
         "column 42: pon_port: a blank is expected after the value"},
        {"del_transparent_service volt=-1 pon_port=1 onu_id=2 tunnel=0", "column 30: volt: a number is expected"},
        {"set_agingtime unit=0 aging_time=2147483648", "column 33: aging_time: a number up to 2147483647 is expected"},
        {"switch_vro40735_delete_onu_dynamic_fdb_entry volt=0 port_no=65536 onu_id=1",
         "column 61: port_no: a number up to 65535 is expected"},
        {"add_transparent_service volt=0 pon_port=1 onu_id=2 elements=[{tunnel=17}] count=1 bcflag=0 ptag=0",
         "column 63: elements[0]: no field tunnel in switch_transparent_elem"},
        {"add_transparent_service volt=0 pon_port=1 onu_id=2 elements=[{tunnel_id=17,tunnel_id=18}] count=1 bcflag=0 "
         "ptag=0",
         "column 76: elements[0]: a field given twice"},
        {"add_transparent_service volt=0 pon_port=1 onu_id=2 elements=[{in_cvlan=any}] count=1 bcflag=0 ptag=0",
         "column 72: elements[0].in_cvlan: a VLAN tag is expected: its VLAN id, none, or {tpid=..,cos=..,vid=..}"},
        {"add_transparent_service volt=0 pon_port=1 onu_id=2 elements=[{tunnel_id=70000}] count=1 bcflag=0 ptag=0",
         "column 73: elements[0].tunnel_id: a number up to 65535 is expected"},
        {"add_transparent_service volt=0 pon_port=1 onu_id=2 elements=[{},{}] count=1 bcflag=0 ptag=0",
         "column 61: elements: 2 records given, count says 1"},
        {"add_transparent_service volt=0 pon_port=1 onu_id=2 elements={} count=1 bcflag=0 ptag=0",
         "column 61: elements: a list [...] is expected"},
        {"add_transparent_service volt=0 pon_port=1 onu_id=2 elements=unread count=1 bcflag=0 ptag=0",
         "column 61: elements: unread stands for more records than the call takes; count says 1"},
        {"add_port_into_multicast_group volt=0 port_no=1 tunnel_id=17 mac=01:00:5e:01:02 vlan=200",
         "column 65: mac: a MAC address aa:bb:cc:dd:ee:ff is expected"},
        {"fdb_ip_addr_bind_by_veip_index volt=0 port_no=1 onu_id=2 veip_index=1 list=[{ipv4_addr=10.0.0.256}] num=1",
         "column 88: list[0].ipv4_addr: an IPv4 address a.b.c.d is expected"},
        {"add_onu_vlan_service volt=0 pon_port=1 request={onu_id=2,onu_service_num=1,services=[{vlan_action_num=1,"
         "vlan_action=[{vlan_cmd=swap}]}]}",
         "column 128: request.services[0].vlan_action[0].vlan_cmd: not one of the names this field takes"},
        {"add_onu_vlan_service volt=0 pon_port=1 request={onu_id=2,onu_service_num=300}",
         "column 48: request: counts 300 elements of services; a line gives at most 256"},
        {"set_acl unit=0 port_info={} rule={clauses=[{field_value={vlan=3}}]}",
         "column 58: rule.clauses[0].field_value: no such member of a match value"},
        {"set_port_enable unit=0 port=33 enable=1x", "column 39: enable: a number is expected"},
        {"set_port_enable unit=0 port=33 enable=null", "column 39: enable: a number is expected"},
        {"reg_rx_handle unit=0 priority=1 handler=0x1234",
         "column 41: handler: is a function of the host: a line cannot give it, and the call is not performed"},
    };
    for (const BadLine &b : table) {
        SCOPED_TRACE(b.line);
        // The simulator's count of processor calls and the journal's count of entries are taken
        // before each line and must be the same after it. That shows that the line was refused
        // before anything was performed or recorded.
        const uint64_t calls = npd_sim::total_calls();
        qmdrv_journal_status before, after;
        ASSERT_EQ(qmdrv_switch_journal_get_status(&before), 0);
        char error[256] = {0};
        // A value no call answers, so that any write to the result of a line that was not
        // performed shows up.
        int32_t result = 12345;
        EXPECT_EQ(qmdrv_switch_journal_perform(b.line, &result, error, sizeof error), QMDRV_E_PARAM);
        EXPECT_STREQ(error, b.error);
        EXPECT_EQ(result, 12345);
        EXPECT_EQ(npd_sim::total_calls(), calls) << "a processor call was made";
        ASSERT_EQ(qmdrv_switch_journal_get_status(&after), 0);
        EXPECT_EQ(after.entries, before.entries) << "something was recorded";
    }
}

// A line checked is read and written back as the library writes it (the
// fields in their order, zeros left out), and nothing is performed.
TEST(JournalLine, ACheckedLineIsWrittenBackAsTheLibraryWritesIt) {
    ASSERT_EQ(scenario::start_card(), 0);
    const uint64_t calls = npd_sim::total_calls();
    // The line differs from the library's own form in each way the reader accepts: leading and
    // doubled blanks, the word api in front, two parameters swapped, record fields in another
    // order and a zero given explicitly.
    const char *given = "  api add_transparent_service   volt=0 onu_id=2 pon_port=1 "
                        "elements=[{tunnel_id=17,in_svlan=none,in_cvlan=100,ip_type=0}] count=1 bcflag=0 ptag=0";
    const std::string want = "add_transparent_service volt=0 pon_port=1 onu_id=2 "
                             "elements=[{in_cvlan=100,in_svlan=none,tunnel_id=17}] count=1 bcflag=0 ptag=0";
    char out[512] = {0};
    char error[128] = {0};
    uint32_t length = 0;
    EXPECT_EQ(qmdrv_switch_journal_check(given, out, sizeof out, &length, error, sizeof error), QMDRV_OK) << error;
    EXPECT_EQ(std::string(out), want);
    EXPECT_EQ(length, want.size());
    // Ten bytes are too few, so the call answers that the buffer is full and still reports the
    // full length without the terminating zero. A caller can ask with no buffer and size 0 first
    // and allocate length + 1 bytes; a null buffer with a size other than 0 is an error of the
    // arguments.
    EXPECT_EQ(qmdrv_switch_journal_check(given, out, 10, &length, error, sizeof error), QMDRV_E_FULL);
    EXPECT_EQ(length, want.size()) << "the length it needs";
    EXPECT_EQ(qmdrv_switch_journal_check(given, nullptr, 0, &length, error, sizeof error), QMDRV_E_FULL);
    EXPECT_EQ(qmdrv_switch_journal_check(given, nullptr, 5, &length, error, sizeof error), QMDRV_E_PARAM);
    EXPECT_EQ(qmdrv_switch_journal_check(nullptr, out, sizeof out, &length, error, sizeof error), QMDRV_E_PARAM);
    EXPECT_STREQ(error, "no line");
    EXPECT_EQ(qmdrv_switch_journal_check("set_port_enable unit=0", out, sizeof out, &length, error, sizeof error),
              QMDRV_E_PARAM);
    EXPECT_NE(std::string(error), "");
    int32_t result = 7;
    EXPECT_EQ(qmdrv_switch_journal_perform(nullptr, &result, error, sizeof error), QMDRV_E_PARAM);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(npd_sim::total_calls(), calls) << "a check performs nothing";
}

// The shell's "api ..." says the same and fails the script line.
class ApiCommand : public ::testing::Test {
protected:
    // The card has to be up before the commands are installed. The capture is confined to the
    // inner block, so it covers the output of the start-up and nothing after it.
    void SetUp() override {
        {
            ConsoleCapture quiet;
            ASSERT_TRUE(sim_start_card(true));
        }
        ASSERT_EQ(sim_install_commands(), 0);
    }
    // The session's earlier output is dropped first, so out() afterwards holds only what this one
    // line printed.
    int run(const std::string &line) {
        session_.clear();
        ConsoleCapture quiet;
        return session_.run(line);
    }
    std::string out() const {
        // Console lines end in carriage return and newline; dropping the carriage returns lets the
        // tests compare with plain newlines.
        std::string s = session_.output();
        s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
        return s;
    }
    shell_sim::Session session_;
};

TEST_F(ApiCommand, PerformsALineAndAnswersItsResult) {
    EXPECT_EQ(run("api add_transparent_service volt=0 pon_port=1 onu_id=2 elements=[{in_cvlan=100,in_svlan=none,"
                  "tunnel_id=17}] count=1 bcflag=0 ptag=0"),
              CMD_SUCCESS);
    EXPECT_EQ(out(), "add_transparent_service: 0\n");
    // Looks into the library's own table to show that the call was really made: OLT 0 and PON 1
    // are found at the indices 0 and 0.
    EXPECT_EQ(g_switch_onu_vlan_transparent[0][0].entry[0].tunnel_id, 17u);
    // Refused by the library: its result, and the script line fails.
    EXPECT_EQ(run("api del_transparent_service volt=0 pon_port=17 onu_id=2 tunnel=0"), CMD_WARNING);
    EXPECT_EQ(out(), "del_transparent_service: -1\n");
    // Does not read: nothing done.
    EXPECT_EQ(run("api del_transparent_service volt=0 pon_port=1 onu_id=two tunnel=0"), CMD_WARNING);
    // The column is counted from the call's name and not from the word api before it: the value
    // two begins at character 50 of the call, which would be 54 of the whole command.
    EXPECT_EQ(out(), "% column 50: onu_id: a number is expected; nothing was done\n");
    // The tunnel added at the start is still there, so neither the refused delete nor the
    // unreadable one touched it.
    EXPECT_EQ(g_switch_onu_vlan_transparent[0][0].entry[0].tunnel_id, 17u);
}

TEST_F(ApiCommand, QuestionMarkListsTheCallsAndTheirArguments) {
    shell_sim::help(session_.vty(), "api ");
    const std::string calls = out();
    for (const char *call : {"add_transparent_service", "add_onu_vlan_service", "set_acl",
                             "delete_oltqinq_service_by_port", "switch_set_load_balance_port_link"})
        EXPECT_NE(calls.find(call), std::string::npos) << call << "\n" << calls;
    EXPECT_EQ(calls.find("reg_rx_handle"), std::string::npos) << "a call given a function of the host is not offered";
    EXPECT_EQ(calls.find("get_agingtime"), std::string::npos) << "a query is not recorded";
    session_.clear();
    // With three parameters already given, the help moves on to the fourth. It lists the fields of
    // its records and tells which parameter carries the count and how large that may be.
    shell_sim::help(session_.vty(), "api add_transparent_service volt=0 pon_port=1 onu_id=2 ");
    EXPECT_NE(out().find("elements=[{veip_index,in_cvlan,in_svlan,tunnel_id,ip_type,ip_spoof_en},...]: count of them "
                         "(at most 144), or null"),
              std::string::npos)
        << out();
    const shell_sim::Completion c = shell_sim::complete(session_.vty(), "api add_transp");
    EXPECT_EQ(c.words, std::vector<std::string>{"add_transparent_service"});
}

// ------------------------------------------------------------ what is recorded

// The latest entries of the ring, parsed.
std::vector<sim_journal::Call> latest(uint32_t lines) {
    // The argument counts lines, not calls, and a call that returned takes two: one starting with
    // > for the call and one starting with < for its result. Asking for 2 lines therefore gives
    // exactly the last call with its answer.
    sim_journal::Journal j;
    std::string error;
    EXPECT_TRUE(sim_journal::parse(sim_journal::ring_text(lines), j, error)) << error;
    return j.calls;
}

TEST(JournalRecording, EveryCallThatChangesStateOnceWithItsResult) {
    ASSERT_EQ(scenario::start_card(), 0);
    ConsoleCapture quiet;
    // Refused, failed and done calls alike.
    EXPECT_NE(qmdrv_switch_del_transparent_service(0, 17, 2, 0), 0);
    std::vector<sim_journal::Call> c = latest(2);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].text, "del_transparent_service volt=0 pon_port=17 onu_id=2 tunnel=0");
    EXPECT_TRUE(c[0].returned);
    EXPECT_EQ(c[0].result, -1);
    // Makes the processor refuse the aging time, so the library call gets as far as the hardware
    // and fails there. The entry is written all the same, with -1 as its result.
    npd_sim::fail_call("Npd_Api_Mac_SetAgeTime");
    EXPECT_NE(qmdrv_switch_set_agingtime(0, 300), 0);
    c = latest(2);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].text, "set_agingtime unit=0 aging_time=300");
    EXPECT_EQ(c[0].result, -1);
    // Queries, sends and no-ops: not recorded.
    qmdrv_journal_status s;
    ASSERT_EQ(qmdrv_switch_journal_get_status(&s), 0);
    int32_t aging = 0;
    (void)qmdrv_switch_get_agingtime(0, &aging);
    (void)qmdrv_switch_set_mirror(0, 0, 0, 0, 0);
    qmdrv_journal_status t;
    ASSERT_EQ(qmdrv_switch_journal_get_status(&t), 0);
    // An unchanged entry count is the proof here; looking at the last entry alone would not show
    // an extra one in between.
    EXPECT_EQ(t.entries, s.entries);
    // The calls the library makes of its own API while serving one are part of it.
    ASSERT_EQ(scenario::add_tunnels(scenario::four_tunnels()), 0);
    ASSERT_EQ(scenario::add_onu_services(scenario::onu_services()), 0);
    ASSERT_EQ(scenario::del_tunnels(), 0);
    c = latest(2);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].name(), "del_transparent_service") << "the ONU services' delete inside it is not recorded again";
    // The host's calls outside the dispatch table.
    uint32_t link = 1;
    (void)switch_set_load_balance_port_link(52, &link);
    c = latest(2);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].text, "switch_set_load_balance_port_link port=52 link=1");
}

// A call that does not return (the process ends in it) is an entry without
// its result: the journal tells a call that did not complete.
TEST(JournalRecording, ACallThatDidNotReturnHasNoResult) {
    const std::string path = temp_path("unreturned");
    // The path was made in the parent and is captured, so the child writes the file that the
    // parent reads afterwards. The child is needed because the last call ends its process.
    const std::string out = fault_sweep::in_child([&] {
        if (scenario::start_card() != 0)
            return std::string("start-up failed");
        // Flushing each line is essential here. _exit skips the handlers and stream flushing of a
        // normal exit, so a buffered line would be lost and the unfinished call with it.
        if (qmdrv_switch_journal_file(path.c_str(), 0, 0, QMDRV_JOURNAL_FLUSH_LINE) != 0)
            return std::string("no file");
        (void)qmdrv_switch_set_agingtime(0, 200);
        // Replaces the function behind the API with one that ends the process. The call line has
        // to be in the file before the library dispatches, otherwise the entry for 100 would be
        // missing. The child's empty answer confirms that it did not come back.
        switch_set_agingtime_dispatch = [](uint32_t, int32_t) -> int32_t { _exit(0); };
        (void)qmdrv_switch_set_agingtime(0, 100);
        return std::string("returned");
    });
    EXPECT_EQ(out, "");
    sim_journal::Journal j;
    std::string error;
    ASSERT_TRUE(sim_journal::read_file(path, j, error)) << error;
    // Only the last two calls are looked at, since a file may begin with the calls of its
    // checkpoint.
    ASSERT_GE(j.calls.size(), 2u);
    EXPECT_EQ(j.calls[j.calls.size() - 2].text, "set_agingtime unit=0 aging_time=200");
    EXPECT_TRUE(j.calls[j.calls.size() - 2].returned);
    EXPECT_EQ(j.calls.back().text, "set_agingtime unit=0 aging_time=100");
    EXPECT_FALSE(j.calls.back().returned);
    std::remove(path.c_str());
}

// ------------------------------------------------------------ the ring and the file

// Switched off, nothing is recorded, and the running configuration says
// that it misses calls; switched on again, recording goes on.
TEST(JournalRecording, SwitchedOffRecordsNothingAndTheRunningConfigurationSaysItIsIncomplete) {
    ASSERT_EQ(scenario::start_card(), 0);
    EXPECT_EQ(qmdrv_switch_journal_recording(2), QMDRV_E_PARAM);
    qmdrv_journal_status before{}, s{};
    ASSERT_EQ(qmdrv_switch_journal_get_status(&before), 0);
    EXPECT_EQ(before.recording, 1u);
    EXPECT_EQ(before.lost, 0u);
    // The aging time 301 is set while recording is off: the card changes, but neither the entries
    // nor the calls of the running configuration grow. Only lost tells of it, and it stays set
    // after recording resumes and 302 is recorded as usual.
    ASSERT_EQ(qmdrv_switch_journal_recording(0), 0);
    ASSERT_EQ(qmdrv_switch_set_agingtime(0, 301), 0);
    ASSERT_EQ(qmdrv_switch_journal_get_status(&s), 0);
    EXPECT_EQ(s.recording, 0u);
    EXPECT_EQ(s.entries, before.entries);
    EXPECT_EQ(s.config_calls, before.config_calls);
    EXPECT_NE(s.lost, 0u);
    EXPECT_EQ(sim_journal::ring_text().find("aging_time=301"), std::string::npos);
    EXPECT_NE(sim_journal::running_config().find("incomplete: calls were made while the journal was not recording"),
              std::string::npos);
    ASSERT_EQ(qmdrv_switch_journal_recording(1), 0);
    ASSERT_EQ(qmdrv_switch_set_agingtime(0, 302), 0);
    EXPECT_NE(sim_journal::ring_text().find("set_agingtime unit=0 aging_time=302"), std::string::npos);
    ASSERT_EQ(qmdrv_switch_journal_get_status(&s), 0);
    EXPECT_EQ(s.recording, 1u);
    EXPECT_NE(s.lost, 0u) << "what was missed stays missed";
}

TEST(JournalRing, KeepsTheLatestLines) {
    ASSERT_EQ(scenario::start_card(), 0);
    EXPECT_EQ(qmdrv_switch_journal_ring(QMDRV_JOURNAL_RING_MAX_LINES + 1), QMDRV_E_PARAM);
    // The limit is 3 lines, not 3 calls. Three calls write six lines, so what stays is the result
    // of the second call and both lines of the third. A ring can therefore begin with a result
    // whose call is no longer there.
    ASSERT_EQ(qmdrv_switch_journal_ring(3), 0);
    for (int32_t t : {101, 102, 103})
        ASSERT_EQ(qmdrv_switch_set_agingtime(0, t), 0);
    qmdrv_journal_status s;
    ASSERT_EQ(qmdrv_switch_journal_get_status(&s), 0);
    const uint32_t n = s.entries;
    EXPECT_EQ(sim_journal::ring_text(), "# qmdrv_switch journal 1\n< " + std::to_string(n - 1) + " 0\n> " +
                                            std::to_string(n) + " set_agingtime unit=0 aging_time=103\n< " +
                                            std::to_string(n) + " 0\n");
    EXPECT_EQ(sim_journal::ring_text(1), "# qmdrv_switch journal 1\n< " + std::to_string(n) + " 0\n");
    // Fewer lines keep the latest ones, and so does coming back to three.
    ASSERT_EQ(qmdrv_switch_journal_ring(2), 0);
    const std::string two = "# qmdrv_switch journal 1\n> " + std::to_string(n) +
                            " set_agingtime unit=0 aging_time=103\n< " + std::to_string(n) + " 0\n";
    EXPECT_EQ(sim_journal::ring_text(), two);
    ASSERT_EQ(qmdrv_switch_journal_ring(3), 0);
    EXPECT_EQ(sim_journal::ring_text(), two);
    ASSERT_EQ(qmdrv_switch_journal_ring(0), 0);
    ASSERT_EQ(qmdrv_switch_set_agingtime(0, 104), 0);
    EXPECT_EQ(sim_journal::ring_text(), "# qmdrv_switch journal 1\n");
    // A line longer than a quarter of the ring is kept cut: its beginning,
    // between two names or values.
    ASSERT_EQ(qmdrv_switch_journal_ring(2), 0); /* 512 bytes */
    ASSERT_EQ(scenario::add_tunnels(scenario::four_tunnels()), 0);
    const std::vector<std::string> ring = lines_of(sim_journal::ring_text());
    ASSERT_EQ(ring.size(), 3u);
    ASSERT_EQ(ring[1].rfind(">", 0), 0u);
    ASSERT_GT(ring[1].size(), 9u);
    EXPECT_EQ(ring[1].substr(ring[1].size() - 9), " ...(cut)");
    // Takes the text between the entry's number and the 9 characters of the cut mark. What is left
    // must be the beginning of the same call in the running configuration, which is kept whole
    // there behind the 4 characters of the word api and its blank.
    const std::string kept = ring[1].substr(ring[1].find(" add_") + 1, ring[1].size() - 9 - ring[1].find(" add_") - 1);
    const std::vector<std::string> config = lines_of(sim_journal::running_config());
    ASSERT_FALSE(config.empty());
    const std::string &whole = config.back();
    EXPECT_EQ(whole.find("api " + kept), 0u) << whole << "\n" << ring[1];
    EXPECT_LT(kept.size() + 4, whole.size());
}

// The running configuration's entries live in chunks of the journal's own:
// services removed give their blocks back (the empty chunks beyond a few go
// back to the system), and services provisioned again reuse them and read
// as before.
TEST(JournalMemory, RemovedServicesGiveTheirBlocksBackAndProvisionedOnesReadTheSame) {
    ASSERT_EQ(scenario::start_card(), 0);
    const std::string at_start = sim_journal::running_config();
    const uint32_t chunks_at_start = g_switch_journal.chunk_count;
    // Adds 512 services, for 128 ONUs on each of four PONs, with six tunnels each. Tunnel ids
    // start at onu * 8, so ONU 1 has 8 to 13 and ONU 2 has 16 to 21 and none overlap. Failures are
    // counted and returned, because a fatal assertion cannot be used in a function that returns a
    // value.
    auto provision = [](uint16_t first_pon) {
        int bad = 0;
        svc_req::Quiet quiet;
        for (uint16_t pon = first_pon; pon < first_pon + 4; ++pon)
            for (uint16_t onu = 1; onu <= 128; ++onu) {
                std::vector<switch_transparent_elem> e;
                for (uint16_t k = 0; k < 6; ++k)
                    e.push_back(svc_req::elem(static_cast<uint16_t>(onu * 8 + k), static_cast<uint16_t>(100 + k)));
                bad += qmdrv_switch_add_transparent_service(0, pon, onu, e.data(), 6, 0, 0) != 0;
            }
        return bad;
    };
    auto remove = [](uint16_t first_pon) {
        int bad = 0;
        svc_req::Quiet quiet;
        for (uint16_t pon = first_pon; pon < first_pon + 4; ++pon)
            for (uint16_t onu = 1; onu <= 128; ++onu)
                bad += qmdrv_switch_del_transparent_service(0, pon, onu, 0) != 0;
        return bad;
    };
    ASSERT_EQ(provision(1), 0);
    const std::string provisioned = sim_journal::running_config();
    const uint32_t chunks = g_switch_journal.chunk_count;
    // Makes sure the run really spreads over several chunks; if everything fitted in one, the
    // checks on giving chunks back would prove nothing.
    EXPECT_GE(chunks, chunks_at_start + 2) << "the services take more than one chunk";
    ASSERT_EQ(remove(1), 0);
    EXPECT_EQ(sim_journal::running_config(), at_start);
    // One chunk more than at the start is tolerated, as the text of the configuration must be as
    // before but its memory need not be.
    EXPECT_LE(g_switch_journal.chunk_count, chunks_at_start + 1);
    EXPECT_LE(g_switch_journal.spare_count, std::max(4u, g_switch_journal.chunk_count));
    /* the same services again, and others beside them: the blocks and chunks freed serve them */
    ASSERT_EQ(provision(1), 0);
    EXPECT_EQ(sim_journal::running_config(), provisioned);
    // PONs 5 to 8 are added beside the first four, which are then removed and added once more. The
    // freed blocks now lie among blocks in use. The order of the calls differs from the first run,
    // so only the last call's text is looked for and not the whole configuration.
    ASSERT_EQ(provision(5), 0);
    ASSERT_EQ(remove(1), 0);
    ASSERT_EQ(provision(1), 0);
    const std::string both = sim_journal::running_config();
    EXPECT_NE(both.find(lines_of(provisioned).back()), std::string::npos);
    ASSERT_EQ(remove(5), 0);
    ASSERT_EQ(remove(1), 0);
    EXPECT_EQ(sim_journal::running_config(), at_start);
}

// An entry whose text is larger than the largest block keeps its text apart:
// it reads whole in the running configuration and in a new file's
// checkpoint, and a delete gives it back.  Calls of every size between keep
// their text as it was written.
TEST(JournalMemory, EntriesOfEverySizeReadWhole) {
    ASSERT_EQ(scenario::start_card(), 0);
    const std::string at_start = sim_journal::running_config();
    const std::string path = ::testing::TempDir() + "journal_sizes_" + std::to_string(getpid());
    // Tunnel ids start at onu * 70, which leaves room for the 64 tunnels of the largest request
    // without meeting those of the next ONU.
    auto provision = [](uint16_t onu, uint16_t tunnels) {
        std::vector<switch_transparent_elem> e;
        for (uint16_t k = 0; k < tunnels; ++k)
            e.push_back(svc_req::elem(static_cast<uint16_t>(onu * 70 + k), static_cast<uint16_t>(100 + k)));
        svc_req::Quiet quiet;
        return qmdrv_switch_add_transparent_service(0, 1, onu, e.data(), tunnels, 0, 0);
    };
    const uint16_t sizes[] = {1, 2, 5, 9, 17, 33, 64};
    for (uint16_t i = 0; i < std::size(sizes); ++i)
        ASSERT_EQ(provision(static_cast<uint16_t>(i + 1), sizes[i]), 0) << sizes[i] << " tunnels";
    const std::vector<std::string> config = lines_of(sim_journal::running_config());
    ASSERT_GE(config.size(), std::size(sizes));
    const std::string &largest = config.back();
    EXPECT_GT(largest.size(), 4096u) << "the largest call's text is larger than a block";
    // 7 * 70 + 63 is 553, the last tunnel of the seventh and largest request. Finding it shows
    // that the text was kept to its end.
    EXPECT_NE(largest.find("tunnel_id=" + std::to_string(7 * 70 + 63)), std::string::npos)
        << largest.substr(largest.size() - 200);
    // the file's checkpoint carries the same calls
    ASSERT_EQ(qmdrv_switch_journal_file(path.c_str(), 0, 1, QMDRV_JOURNAL_FLUSH_LINE), 0);
    ASSERT_EQ(qmdrv_switch_journal_file(nullptr, 0, 0, 0), 0);
    std::ifstream in(path);
    std::vector<std::string> checkpoint;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("= ", 0) == 0)
            checkpoint.push_back("api " + line.substr(2));
    std::remove(path.c_str());
    // The first two lines of the running configuration are its header and the count of calls; the
    // checkpoint's calls are compared with what follows.
    EXPECT_EQ(checkpoint, std::vector<std::string>(config.begin() + 2, config.end()));
    {
        svc_req::Quiet quiet;
        for (uint16_t i = 0; i < std::size(sizes); ++i)
            ASSERT_EQ(qmdrv_switch_del_transparent_service(0, 1, static_cast<uint16_t>(i + 1), 0), 0);
    }
    EXPECT_EQ(sim_journal::running_config(), at_start);
    // provisioned again in the other order, the blocks freed serve them and they read the same
    for (uint16_t i = std::size(sizes); i-- > 0;)
        ASSERT_EQ(provision(static_cast<uint16_t>(i + 1), sizes[i]), 0);
    std::vector<std::string> again = lines_of(sim_journal::running_config());
    std::vector<std::string> want = config;
    // The configuration follows the order in which the services were made, which is now reversed.
    // The calls are sorted before the comparison, while the two heading lines stay in front.
    std::sort(again.begin() + 2, again.end());
    std::sort(want.begin() + 2, want.end());
    EXPECT_EQ(again, want);
}

// The ring's count of bytes is brought down long before it would wrap, and
// the lines stay what they were.
TEST(JournalRing, KeepsItsLinesPastTwoGigabytes) {
    ASSERT_EQ(scenario::start_card(), 0);
    ASSERT_EQ(qmdrv_switch_journal_ring(5), 0); /* 1280 bytes */
    for (int32_t t : {111, 112})
        ASSERT_EQ(qmdrv_switch_set_agingtime(0, t), 0);
    switch_journal_state &s = g_switch_journal;
    // Moves the ring's position close to 2 GB without writing that much. The shift is a whole
    // multiple of the room, so each byte keeps its place in the buffer. With 1280 bytes and an end
    // of 300, the shift is 2147482880 and the new end is 468 bytes short of the limit, which the
    // calls that follow cross.
    const uint32_t shift = (0x80000000u - s.ring_end) / s.ring_room * s.ring_room;
    for (uint32_t i = 0; i < s.ring_held; ++i)
        s.lines[(s.ring_first + i) % QMDRV_JOURNAL_RING_MAX_LINES].start += shift;
    s.ring_end += shift;
    const std::string before = sim_journal::ring_text();
    for (int32_t t = 113; t < 140; ++t)
        ASSERT_EQ(qmdrv_switch_set_agingtime(0, t), 0);
    // Shows that the count was brought down on the way: 27 calls were more than enough to pass the
    // limit from where the shift had put it.
    EXPECT_LT(s.ring_end, 0x80000000u);
    const std::vector<std::string> ring = lines_of(sim_journal::ring_text());
    ASSERT_EQ(ring.size(), 6u);
    EXPECT_EQ(ring[4], "> " + std::to_string(s.seq) + " set_agingtime unit=0 aging_time=139");
    EXPECT_EQ(ring[5], "< " + std::to_string(s.seq) + " 0");
    EXPECT_NE(before.find("aging_time=112"), std::string::npos);
}

TEST(JournalFile, RotatesAndEachFileAloneRebuildsTheCard) {
    const std::string path = temp_path("rotated");
    for (const std::string &p : {path, path + ".1", path + ".2", path + ".3"})
        std::remove(p.c_str());
    {
        // A file from an earlier run already stands at the path. Opening the journal must move it
        // aside like a rotated one, and with two rotated files kept it has to be gone after at
        // least two more rotations.
        std::ofstream old(path);
        old << "the earlier run's journal\n";
    }
    std::string config;
    const std::string state = fault_sweep::in_child([&] {
        svc_req::Quiet quiet;
        // The limit of 4096 bytes is small enough for some 80 calls to fill several files.
        if (scenario::start_card() != 0 || qmdrv_switch_journal_file(path.c_str(), 4096, 2, 0) != 0)
            return std::string("failed");
        for (uint16_t onu = 1; onu <= 60; ++onu) {
            std::vector<switch_transparent_elem> e = {svc_req::elem(static_cast<uint16_t>(200 + onu), onu)};
            (void)qmdrv_switch_add_transparent_service(0, 2, onu, e.data(), 1, 0, 0);
            // Every third ONU removes the service of the one before it: ONU 3 deletes that of ONU
            // 2, and so on. 20 of 60 services go, so the checkpoints have to leave out calls that
            // were undone and are not merely a copy of all entries.
            if (onu % 3 == 0)
                (void)qmdrv_switch_del_transparent_service(0, 2, static_cast<uint16_t>(onu - 1), 0);
        }
        qmdrv_journal_status s;
        (void)qmdrv_switch_journal_get_status(&s);
        (void)qmdrv_switch_journal_file(nullptr, 0, 0, 0);
        // The child can hand back one string only, so the number of rotations stands on the first
        // line and the processor's state after it. The parent splits at the first newline.
        return std::to_string(s.rotations) + "\n" + npd_sim::dump_json(-1);
    });
    const size_t nl = state.find('\n');
    ASSERT_NE(nl, std::string::npos) << state;
    EXPECT_GE(std::stoi(state.substr(0, nl)), 2) << "the file was rotated";
    struct stat st {};
    EXPECT_EQ(stat((path + ".3").c_str(), &st), -1) << "two rotated files are kept, no more";
    // Each file: the header, its checkpoint, then lines up to the limit (a line past it at most).
    for (const std::string &p : {path, path + ".1", path + ".2"}) {
        const std::string text = read_file(p);
        EXPECT_EQ(text.rfind("# qmdrv_switch journal 1\n", 0), 0u) << p << ": " << text.substr(0, 80);
        size_t lines = 0;
        for (const std::string &l : lines_of(text))
            if (l[0] == '>' || l[0] == '<')
                lines += l.size() + 1;
        EXPECT_LE(lines, 4096u + 512u) << p;
    }
    EXPECT_EQ(read_file(path + ".2").find("the earlier run"), std::string::npos) << "given up by now";
    // The newest file starts with a checkpoint: replayed alone on a fresh card it gives the same state.
    const std::string newest = read_file(path);
    EXPECT_NE(newest.find("# checkpoint: the running configuration after entry "), std::string::npos);
    EXPECT_NE(newest.find("\n= add_transparent_service "), std::string::npos);
    // The replay runs in another child, so nothing of the first card is in the library when the
    // newest file is performed. The child answers with the first difference, if there is one, and
    // its state.
    const std::string replayed = fault_sweep::in_child([&] {
        svc_req::Quiet quiet;
        sim_journal::Journal j;
        std::string error;
        if (scenario::start_card() != 0 || !sim_journal::read_file(path, j, error))
            return std::string("failed: ") + error;
        const sim_journal::ReplayResult r = sim_journal::replay(j, {});
        return std::string(r.differences.empty() ? "" : r.differences[0].report()) + "\n" + npd_sim::dump_json(-1);
    });
    const size_t rnl = replayed.find('\n');
    EXPECT_EQ(replayed.substr(0, rnl), "");
    EXPECT_EQ(sim_journal::state_difference(state.substr(nl + 1), replayed.substr(rnl + 1)), "");
    for (const std::string &p : {path, path + ".1", path + ".2"})
        std::remove(p.c_str());
}

TEST(JournalFile, EachFlushPolicyHandsLinesOverWhenItSays) {
    ASSERT_EQ(scenario::start_card(), 0);
    const std::string path = temp_path("flush");
    for (uint32_t policy : {QMDRV_JOURNAL_FLUSH_BUFFERED, QMDRV_JOURNAL_FLUSH_LINE, QMDRV_JOURNAL_FLUSH_SYNC}) {
        SCOPED_TRACE(policy);
        std::remove(path.c_str());
        ASSERT_EQ(qmdrv_switch_journal_file(path.c_str(), 0, 1, policy), 0);
        // Each policy sets its own aging time, so a line left over from the round before cannot be
        // mistaken for this one.
        ASSERT_EQ(qmdrv_switch_set_agingtime(0, 250 + static_cast<int32_t>(policy)), 0);
        const std::string line = "set_agingtime unit=0 aging_time=" + std::to_string(250 + policy);
        // Read before the explicit flush, when only the buffered policy may still hold the line
        // back. After the flush it has to be there for all three.
        const bool there = read_file(path).find(line) != std::string::npos;
        EXPECT_EQ(there, policy != QMDRV_JOURNAL_FLUSH_BUFFERED);
        ASSERT_EQ(qmdrv_switch_journal_flush(), 0);
        EXPECT_NE(read_file(path).find(line), std::string::npos);
        ASSERT_EQ(qmdrv_switch_journal_file(nullptr, 0, 0, 0), 0);
    }
    std::remove(path.c_str());
    std::remove((path + ".1").c_str());
}

// What is buffered reaches the file when the process exits.
TEST(JournalFile, BufferedLinesAreHandedOverAtExit) {
    const std::string path = temp_path("at_exit");
    std::remove(path.c_str());
    // Empties the standard streams before the fork. Otherwise the child would inherit what the
    // parent still had buffered and print it a second time when std::exit flushes.
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        svc_req::Quiet quiet;
        const bool ok = scenario::start_card() == 0 &&
                        qmdrv_switch_journal_file(path.c_str(), 0, 1, QMDRV_JOURNAL_FLUSH_BUFFERED) == 0 &&
                        qmdrv_switch_set_agingtime(0, 277) == 0;
        // std::exit runs the exit handlers and flushes the streams, which _exit would not do. No
        // flush or close is asked for before it, so the line can reach the file only on this way
        // out.
        std::exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string text = read_file(path);
    EXPECT_NE(text.find("set_agingtime unit=0 aging_time=277\n"), std::string::npos) << text;
    std::remove(path.c_str());
}

TEST(JournalFile, AFileThatCannotBeWrittenIsClosedAndSaysSo) {
    ASSERT_EQ(scenario::start_card(), 0);
    // Four arguments outside their range: an empty path, a limit of 100 bytes, 100 rotated files
    // and a flush policy of 3. They are refused as parameters, unlike a path that is well formed
    // but cannot be opened.
    EXPECT_EQ(qmdrv_switch_journal_file("", 0, 0, 0), QMDRV_E_PARAM);
    EXPECT_EQ(qmdrv_switch_journal_file("x", 100, 0, 0), QMDRV_E_PARAM);
    EXPECT_EQ(qmdrv_switch_journal_file("x", 0, 100, 0), QMDRV_E_PARAM);
    EXPECT_EQ(qmdrv_switch_journal_file("x", 0, 0, 3), QMDRV_E_PARAM);
    int32_t rc = 0;
    std::string said;
    {
        ConsoleCapture cap;
        rc = qmdrv_switch_journal_file("/nonexistent-dir/journal", 0, 0, 0);
        said = cap.text();
    }
    EXPECT_EQ(rc, QMDRV_E_FAIL);
    EXPECT_EQ(said, "journal: /nonexistent-dir/journal cannot be written (No such file or directory); the journal "
                    "file is off\r\n");
    qmdrv_journal_status s;
    ASSERT_EQ(qmdrv_switch_journal_get_status(&s), 0);
    EXPECT_EQ(s.file_on, 0u);
    EXPECT_EQ(s.file_error, ENOENT);
    // A full disk: the file is closed at the first line it cannot take, the console hears of it once.
    struct stat device {};
    // Not every system has this device or lets the test write to it, so its absence skips the rest
    // and does not fail the test.
    if (stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode) || access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full device to stand for a full disk";
    {
        ConsoleCapture cap;
        rc = qmdrv_switch_journal_file("/dev/full", 0, 0, QMDRV_JOURNAL_FLUSH_LINE);
        // The failure already shows when the file is opened, since every line is flushed. The next
        // call must work as if there were no journal file and must not repeat the message.
        EXPECT_EQ(qmdrv_switch_set_agingtime(0, 300), 0) << "the calls go on";
        said = cap.text();
    }
    EXPECT_EQ(rc, QMDRV_E_FAIL);
    const std::string once =
        "journal: /dev/full cannot be written (No space left on device); the journal file is off\r\n";
    // The message stands at the very beginning, and a search from the second character on finds no
    // other.
    EXPECT_EQ(said.find(once), 0u) << said;
    EXPECT_EQ(said.find(once, 1), std::string::npos) << "said once: " << said;
    ASSERT_EQ(qmdrv_switch_journal_get_status(&s), 0);
    EXPECT_EQ(s.file_on, 0u);
    EXPECT_EQ(s.file_error, ENOSPC);
    struct stat st {};
    EXPECT_TRUE(stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) << "a device is never rotated";
}

// ------------------------------------------------------------ many threads

// Calls from many threads: each recorded once, every call line with its
// result, the numbers unique, the running configuration whole.
TEST(JournalThreads, EveryCallOfEveryThreadOnceWithItsResult) {
    ASSERT_EQ(scenario::start_card(), 0);
    const std::string path = temp_path("threads");
    std::remove(path.c_str());
    ASSERT_EQ(qmdrv_switch_journal_file(path.c_str(), 0, 1, QMDRV_JOURNAL_FLUSH_LINE), 0);
    // Each thread makes 3 calls a round and leaves out the delete in its last one, so the file
    // must hold 4 * (3 * 25 - 1) = 296 entries. The missing delete leaves one service of each
    // thread for the running configuration.
    constexpr int kThreads = 4, kRounds = 25;
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    {
        // Taken once around all threads, and the joins are inside the same block, so the console
        // stays quiet until the last thread is done.
        svc_req::Quiet quiet;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t, &bad] {
                const uint16_t onu = static_cast<uint16_t>(10 + t);
                for (int r = 0; r < kRounds; ++r) {
                    std::vector<switch_transparent_elem> e = {svc_req::elem(static_cast<uint16_t>(300 + t), 100)};
                    bad += qmdrv_switch_add_transparent_service(0, 3, onu, e.data(), 1, 0, 0) != 0;
                    // All threads set the same card-wide value, so they compete for one entry of
                    // the running configuration. Whichever came last, exactly one must remain.
                    bad += qmdrv_switch_set_agingtime(0, 300 + t) != 0;
                    if (r + 1 < kRounds)
                        bad += qmdrv_switch_del_transparent_service(0, 3, onu, 0) != 0;
                }
            });
        for (std::thread &th : threads)
            th.join();
    }
    EXPECT_EQ(bad.load(), 0);
    ASSERT_EQ(qmdrv_switch_journal_flush(), 0);
    sim_journal::Journal j;
    std::string error;
    ASSERT_TRUE(sim_journal::read_file(path, j, error)) << error;
    std::set<uint32_t> seqs;
    size_t calls = 0;
    for (const sim_journal::Call &c : j.calls) {
        // The calls of the checkpoint are no entries of their own and would spoil both the count
        // and the check for numbers that occur twice.
        if (c.from != sim_journal::Call::From::Entry)
            continue;
        ++calls;
        EXPECT_TRUE(seqs.insert(c.seq).second) << "entry " << c.seq << " twice";
        EXPECT_TRUE(c.returned) << c.text;
        EXPECT_EQ(c.result, 0) << c.text;
    }
    EXPECT_EQ(calls, static_cast<size_t>(kThreads * (3 * kRounds - 1)));
    // Each thread's last tunnels, and one aging time.
    const std::string config = sim_journal::running_config();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_NE(config.find("onu_id=" + std::to_string(10 + t) + " elements="), std::string::npos) << config;
    size_t aging = 0;
    for (const std::string &l : lines_of(config))
        aging += l.rfind("api set_agingtime ", 0) == 0;
    EXPECT_EQ(aging, 1u) << config;
    ASSERT_EQ(qmdrv_switch_journal_file(nullptr, 0, 0, 0), 0);
    std::remove(path.c_str());
}

// ------------------------------------------------------------ the running configuration

// A card as the comparison sees it: its running configuration, its
// processor state and its library's records, flows named by what they carry.
struct Picture {
    std::string config, state, records, journal, problems;
};

// The middle character is a control character, which JSON text always writes escaped, so the
// processor's state cannot contain the separator.
const char kSep[] = "\n\x1e\n";

// Joins the five parts in the order in which picture_from takes them apart; the two must be
// changed together. Flow ids are replaced by names made from the flows' content, because two cards
// that hold the same flows may have numbered them differently.
std::string picture_text(const std::string &problems) {
    const std::string json = npd_sim::dump_json(-1);
    const std::map<uint32_t, uint32_t> names = sim_journal::flow_names(json);
    const fault_sweep::FlowNames fn(names.begin(), names.end());
    return sim_journal::running_config() + kSep + json + kSep +
           fault_sweep::library_records(fault_sweep::Scope::All, &fn) + kSep + sim_journal::ring_text() + kSep +
           problems;
}

Picture picture_from(const std::string &text) {
    Picture p;
    std::string *part[] = {&p.config, &p.state, &p.records, &p.journal, &p.problems};
    // Cuts the text at each separator in turn. Only the last part may run to the end of the text.
    // If a separator is missing earlier, because the child died or answered only that the start
    // failed, the reason goes into problems, so that callers who check that field stop there.
    size_t at = 0;
    for (std::string *s : part) {
        const size_t end = text.find(kSep, at);
        *s = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end == std::string::npos) {
            if (s != &p.problems)
                p.problems = "the child's picture is cut: " + text.substr(0, 200);
            break;
        }
        at = end + sizeof kSep - 1;
    }
    return p;
}

// The running configuration's calls made on a started card: "" when every one answered 0.
std::string perform_config(const std::string &config) {
    // Goes on after a failure, so the report lists every line that did not read or did not answer
    // 0. The return value tells whether the line could be read and performed, the result what the
    // call itself answered.
    std::string problems;
    for (const std::string &line : lines_of(config)) {
        if (line.empty() || line[0] == '#')
            continue;
        char error[256] = {0};
        int32_t result = 0;
        if (qmdrv_switch_journal_perform(line.c_str(), &result, error, sizeof error) != 0)
            problems += "does not read: " + line + ": " + error + "\n";
        else if (result != 0)
            problems += "answered " + std::to_string(result) + ": " + line + "\n";
    }
    return problems;
}

// A card brought to a state by `build`, and a fresh card given only the
// first card's running configuration: the second card's calls all answer 0,
// and both hold the same (processor state and records, flows by content).
void expect_rebuilt_by_running_config(const std::function<void()> &build, Picture *first = nullptr) {
    // Each card lives in its own child process, and the only thing that passes from the first to
    // the second is the text of the running configuration. Output is silenced just for the calls;
    // the picture is taken after that block. A lock still held after the calls is reported as a
    // problem too.
    const Picture a = picture_from(fault_sweep::in_child([&] {
        {
            svc_req::Quiet quiet;
            if (scenario::start_card() != 0)
                return std::string("start-up failed");
            build();
        }
        return picture_text(bep_sim::locks_held() == 0 ? "" : "a lock is held");
    }));
    // Leaves only this helper when it fails, before the second card is built; the caller then goes
    // on with an empty picture.
    ASSERT_EQ(a.problems, "");
    const Picture b = picture_from(fault_sweep::in_child([&] {
        std::string problems;
        {
            svc_req::Quiet quiet;
            if (scenario::start_card() != 0)
                return std::string("start-up failed");
            problems = perform_config(a.config);
        }
        return picture_text(problems);
    }));
    EXPECT_EQ(b.problems, "") << "the running configuration as a script:\n" << a.config;
    const std::string difference = sim_journal::state_difference(a.state, b.state);
    EXPECT_EQ(difference, "") << "the calls:\n" << a.journal << "the running configuration:\n" << a.config;
    // With the environment variable set, both states are written out as indented JSON, so that an
    // ordinary file comparison can show where the cards differ.
    if (!difference.empty() && std::getenv("QMDRV_JOURNAL_KEEP_STATES") != nullptr) {
        std::ofstream(temp_path("state_a")) << nlohmann::json::parse(sim_journal::normalised_state(a.state)).dump(1);
        std::ofstream(temp_path("state_b")) << nlohmann::json::parse(sim_journal::normalised_state(b.state)).dump(1);
    }
    // Compares inside EXPECT_TRUE so that a failure prints the first differing line and not both
    // sets of records in full.
    EXPECT_TRUE(a.records == b.records) << fault_sweep::first_line_difference(a.records, b.records);
    if (first != nullptr)
        *first = a;
}

using namespace scenario;

// Counts only the lines that perform something; the heading lines start with another character.
size_t config_calls(const std::string &config) {
    size_t n = 0;
    for (const std::string &l : lines_of(config))
        n += l.rfind("api ", 0) == 0;
    return n;
}

std::vector<switch_vlan_xlate_profile> port_services() {
    return {translate(100, 1000), stack(kNone, 2000), range(10, 250, 3000), tag_untagged(500)};
}

// Makes 13 settings, the aging time twice. Results are ignored here because the comparison of the
// two cards is what judges them.
void qos_and_mac_settings() {
    (void)onu_shaper(20000);
    uint8_t weights[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    (void)qmdrv_switch_set_port_schedule_mode(kVolt, kPon, weights);
    (void)qmdrv_switch_set_trust_mode(0, 1);
    uint32_t map[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    (void)qmdrv_switch_port_vlan_priority_map_set(kPon, map);
    (void)qmdrv_switch_set_agingtime(0, 100);
    (void)qmdrv_switch_set_agingtime(0, 600);
    (void)qmdrv_switch_set_volt_mac_learn_limit(kVolt, 1000);
    (void)qmdrv_switch_set_onu_mac_learn_limit(kVolt, kPon, kOnuId, 64);
    (void)qmdrv_switch_set_transparent_flow_learn_flag(kVolt, kPon, kOnuId, 101, 0);
    (void)qmdrv_switch_l2_move_detect(0, 1, 0, 0, 0);
    switch_scvlan_t pair{400, 300};
    (void)qmdrv_switch_set_scvlan_forward_info(kVolt, kPon, kOnuId, 1, &pair);
    (void)qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index(kVolt, kPon, kOnuId, 2, 0, 0);
    switch_pktsuppress_t sup{1, 500};
    (void)qmdrv_switch_set_port_pktsuppress(0, 33, 0, &sup);
}

struct Built {
    const char *name;
    std::function<void()> build;
    size_t calls; // of its running configuration, the start-up's set_port_enable none here
};

// GoogleTest finds this by its argument and prints the state's name in a failure, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const Built &b, std::ostream *os) { *os << b.name; }

// Every service kind, settings, deletes, refused requests, injected
// failures and their undo.
const Built kBuilt[] = {
    {"transparent_tunnels", [] { (void)add_tunnels(four_tunnels()); }, 1},
    {"onu_services",
     [] {
         (void)add_tunnels(four_tunnels());
         (void)add_onu_services(onu_services());
     },
     2},
    {"onu_stacking_over_port_services",
     [] {
         (void)add_tunnels(four_tunnels());
         (void)add_port_services(port_services());
         (void)add_onu_services({on_tunnels(stack(100, 1500), {101})});
     },
     3},
    {"port_services",
     [] {
         (void)add_tunnels(four_tunnels());
         (void)add_port_services(port_services());
     },
     2},
    {"tunnels_under_port_services",
     [] {
         (void)add_port_services(port_services());
         (void)add_tunnels(four_tunnels());
     },
     2},
    {"private",
     [] {
         (void)add_tunnels(four_tunnels());
         (void)add_private();
     },
     2},
    {"multicast",
     [] {
         (void)join(4, 1001);
         (void)join(4, 1002);
         (void)join(5, 1001, 300);
     },
     3},
    {"acls",
     [] {
         (void)set_acl(dhcp_acl());
         (void)set_acl(ieee_vlan_acl(300));
         (void)set_acl(dhcp_acl());
     },
     3},
    {"ip_binding",
     [] {
         (void)add_tunnels(four_tunnels());
         (void)bind_two();
     },
     2},
    {"qos_and_mac_settings",
     [] {
         (void)add_tunnels(four_tunnels());
         // 13 calls are expected afterwards: the tunnels and the 13 settings make 14, and the
         // second aging time replaces the first.
         qos_and_mac_settings();
     },
     13},
    {"deletes",
     [] {
         (void)add_tunnels(four_tunnels());
         (void)add_port_services(port_services());
         (void)add_onu_services(onu_services());
         (void)add_private();
         (void)bind_two();
         (void)join(4, 1001);
         (void)set_acl(dhcp_acl());
         (void)del_onu_services();
         (void)del_port_services();
         (void)del_private();
         (void)unbind_all();
         (void)leave(4, 1001);
         (void)delete_acl(dhcp_acl());
     },
     // The join and the ACL go with their deletes; what acted with the port
     // services (the ONU's services, its private flows and binding on that
     // port) is kept with its deletes, for the fresh card to go the same way.
     9},
    {"everything_deleted",
     [] {
         (void)add_tunnels(four_tunnels());
         (void)add_onu_services(onu_services());
         (void)bind_two();
         (void)qmdrv_switch_set_transparent_flow_learn_flag(kVolt, kPon, kOnuId, 101, 0);
         (void)del_tunnels();
     },
     0},
    {"ids_handed_out_anew",
     [] {
         // ONU 1's two tunnels are removed before ONU 3 gets its own, so the library may give out
         // ids that were in use before. The fresh card never sees ONU 1 and may number things
         // otherwise, which is why the cards are compared by content. Left are the adds of ONU 2
         // and ONU 3 and one VLAN service.
         std::vector<switch_transparent_elem> a = {elem(10, 10), elem(11, 11)}, b = {elem(20, 20)}, c = {elem(30, 30)};
         (void)qmdrv_switch_add_transparent_service(0, 1, 1, a.data(), 2, 0, 0);
         (void)qmdrv_switch_add_transparent_service(0, 1, 2, b.data(), 1, 0, 0);
         (void)qmdrv_switch_del_transparent_service(0, 1, 1, 0);
         (void)qmdrv_switch_add_transparent_service(0, 1, 3, c.data(), 1, 0, 0);
         (void)qmdrv_switch_add_onu_vlan_service(0, 1,
                                                 svc_req::Request(3, {on_tunnels(translate(30, 300), {30})}).get());
     },
     3},
    {"refused_requests",
     [] {
         (void)add_tunnels(four_tunnels());
         // The four requests that follow use a PON of 17, a null request, a negative aging time
         // and PON 17 again. None may appear in the running configuration, so the tunnels stay its
         // only call.
         std::vector<switch_transparent_elem> e = four_tunnels();
         (void)qmdrv_switch_add_transparent_service(kVolt, 17, kOnuId, e.data(), 4, 0, 0);
         (void)qmdrv_switch_add_onu_vlan_service(kVolt, kPon, nullptr);
         (void)qmdrv_switch_set_agingtime(0, -5);
         (void)qmdrv_switch_add_port_into_multicast_group(kVolt, 17, 1001, kGroup, 100);
     },
     1},
    {"injected_failures_and_their_undo",
     [] {
         (void)add_tunnels(four_tunnels());
         npd_sim::fail_call("Npd_Api_Flow_SetUpVlanOperRule", npd_sim::kErrInjected, false, 1);
         (void)add_onu_services(onu_services());
         // The fault is cleared before the delete, so the undo itself runs unhindered. The same
         // pattern comes twice more, for ONU 7's tunnels and for the port services. What must
         // remain is the first add of tunnels and the last ONU service.
         npd_sim::clear_faults();
         (void)del_onu_services();
         npd_sim::fail_call("Npd_Api_Flow_AddFlow", npd_sim::kErrInjected, false, 2);
         std::vector<switch_transparent_elem> e = {elem(120, 120), elem(121, 121), elem(122, 122)};
         (void)qmdrv_switch_add_transparent_service(kVolt, kPon, 7, e.data(), 3, 0, 0);
         npd_sim::clear_faults();
         (void)qmdrv_switch_del_transparent_service(kVolt, kPon, 7, 0);
         npd_sim::fail_call("Npd_Api_Flow_AddFlowToVlan");
         (void)add_port_services(port_services());
         npd_sim::clear_faults();
         (void)del_port_services();
         (void)add_onu_services({on_tunnels(translate(100, 1100), {101})});
     },
     2},
};

class RunningConfig : public ::testing::TestWithParam<Built> {};

TEST_P(RunningConfig, RebuildsTheCardOnAFreshOne) {
    Picture a;
    expect_rebuilt_by_running_config(GetParam().build, &a);
    // A rebuilt card alone would also result from a configuration that still lists calls which
    // cancel out. The expected number catches those.
    EXPECT_EQ(config_calls(a.config), GetParam().calls) << a.config;
}

INSTANTIATE_TEST_SUITE_P(States, RunningConfig, ::testing::ValuesIn(kBuilt),
                         [](const ::testing::TestParamInfo<Built> &p) { return std::string(p.param.name); });

// Random requests over a small card (two PON ports, three ONUs each, a few
// tunnels and VLANs), some refused, some with a processor call failing and
// then undone by their inverse as a host does.
class Requests {
public:
    explicit Requests(uint32_t seed) : rng_(seed) {}

    void run(size_t steps) {
        for (size_t i = 0; i < steps; ++i)
            step();
    }

private:
    // All values come from small ranges, so that requests meet earlier ones often and repeat,
    // clash or delete what is there. VLANs are 100, 110, 120 or 130.
    uint32_t pick(uint32_t n) { return rng_() % n; }
    uint16_t pon() { return static_cast<uint16_t>(1 + pick(2)); }
    uint16_t onu() { return static_cast<uint16_t>(1 + pick(3)); }
    uint16_t vlan() { return static_cast<uint16_t>(100 + 10 * pick(4)); }
    // Each ONU has three tunnel ids of its own: ONU 2 uses 20 to 22. Different ONUs do not share
    // one.
    uint16_t tunnel(uint16_t o) { return static_cast<uint16_t>(o * 10 + pick(3)); }

    // Runs a request, a processor call failing now and then; a request whose
    // call failed is undone by its inverse, or (a delete, a setting) made
    // again, as a host does.  (Also when it answered 0: where the library
    // takes a failed step for done, the card is not what its calls say.)
    void request(const std::function<int32_t()> &r, const std::function<void()> &undo) {
        int fault = -1;
        uint32_t n = 0;
        qmdrv_journal_status s;
        (void)qmdrv_switch_journal_get_status(&s);
        // One request in five has its n-th processor call fail, n being 1 to 12. A request that
        // makes fewer calls than that runs through untouched, so the fault counts only if it was
        // hit.
        if (pick(100) < 20) {
            n = 1 + pick(12);
            fault = npd_sim::fail_nth(n);
        }
        (void)r();
        const bool hit = fault >= 0 && npd_sim::fault_hits(fault) > 0;
        // The request is the next thing recorded, so its entry gets the number after the one read
        // before it.
        if (hit)
            faults_[s.entries + 1] = n;
        // Comes before the undo, so that a fault that is still waiting cannot strike the undo
        // instead.
        npd_sim::clear_faults();
        // Without an inverse the request is made a second time. A request passed in here must
        // therefore be repeatable: it draws no random numbers itself and keeps its arguments
        // unchanged.
        if (hit)
            undo ? undo() : (void)r();
    }

    void step() {
        const uint16_t p = pon(), o = onu();
        // Twelve equally likely draws. Adding tunnels and adding ONU services take two each, so
        // that there is usually something for the other requests to act on; private services are
        // the default case.
        switch (pick(12)) {
        case 0:
        case 1: {
            std::vector<switch_transparent_elem> e;
            // One to three tunnels, their ids drawn independently, so a request may name the same
            // tunnel twice. One in three has no C-VLAN, one in four an S-VLAN, and the virtual
            // ports count up from 1.
            for (uint32_t k = 0, n = 1 + pick(3); k < n; ++k)
                e.push_back(elem(tunnel(o), pick(3) == 0 ? kNone : vlan(), pick(4) == 0 ? vlan() : kNone,
                                 static_cast<uint8_t>(1 + k)));
            request(
                [&] {
                    return qmdrv_switch_add_transparent_service(0, p, o, e.data(), static_cast<uint16_t>(e.size()), 0,
                                                                0);
                },
                [&] { (void)qmdrv_switch_del_transparent_service(0, p, o, 0); });
            break;
        }
        case 2:
            request([&] { return qmdrv_switch_del_transparent_service(0, p, o, 0); },
                    [&] { (void)qmdrv_switch_del_transparent_service(0, p, o, 0); });
            break;
        case 3:
        case 4: {
            // Drawn before the request is built, so that the request, its repetition and its undo
            // all speak of the same VLAN.
            const uint16_t v = vlan();
            std::vector<switch_vlan_xlate_profile> s;
            switch (pick(4)) {
            case 0:
                s = {on_tunnels(translate(v, static_cast<uint16_t>(v + 1000)), {tunnel(o)})};
                break;
            case 1:
                s = {on_tunnels(stack(pick(2) ? v : kNone, 2000), {tunnel(o)})};
                break;
            case 2:
                s = {on_tunnels(tag_untagged(static_cast<uint16_t>(v + 500)), {tunnel(o)})};
                break;
            default:
                // The range spans 20 VLANs upwards, so it takes in neighbours that other requests
                // draw: from 100 it also covers 110 and 120.
                s = {on_tunnels(range(v, static_cast<uint16_t>(v + 20), 3000), {tunnel(o)})};
                break;
            }
            // The temporary request lives until the call has returned, so the pointer from get()
            // stays valid for as long as the call runs. It is built anew if the call is repeated.
            request([&] { return qmdrv_switch_add_onu_vlan_service(0, p, svc_req::Request(o, s).get()); },
                    [&] { (void)qmdrv_switch_delete_onuqinq_service_by_onu(0, p, o); });
            break;
        }
        case 5:
            request([&] { return qmdrv_switch_delete_onuqinq_service_by_onu(0, p, o); },
                    [&] { (void)qmdrv_switch_delete_onuqinq_service_by_onu(0, p, o); });
            break;
        case 6: {
            const uint16_t v = vlan();
            std::vector<switch_vlan_xlate_profile> s = {pick(2) ? translate(v, static_cast<uint16_t>(v + 2000))
                                                                : stack(kNone, static_cast<uint16_t>(3000 + v))};
            request([&] { return qmdrv_switch_add_port_vlan_service(0, p, s.data(), 1); },
                    [&] { (void)qmdrv_switch_delete_oltqinq_service_by_port(0, p); });
            break;
        }
        case 7:
            request([&] { return qmdrv_switch_delete_oltqinq_service_by_port(0, p); },
                    [&] { (void)qmdrv_switch_delete_oltqinq_service_by_port(0, p); });
            break;
        case 8: {
            const uint16_t v = vlan();
            const uint32_t t = tunnel(o);
            // The join has a leave as its inverse. The leave has none and may well name a group
            // that the port did not join, which the library has to answer without the card and the
            // journal parting ways.
            if (pick(2))
                request([&] { return qmdrv_switch_add_port_into_multicast_group(0, p, t, kGroup, v); },
                        [&] { (void)qmdrv_switch_delete_port_from_multicast_group(0, p, t, kGroup, v); });
            else
                request([&] { return qmdrv_switch_delete_port_from_multicast_group(0, p, t, kGroup, v); }, nullptr);
            break;
        }
        case 9: {
            ip_addr_detail ip{};
            ip.ipv4_addr = 0x0A000000u + pick(50);
            ip.ipv4_mask_len = 32;
            const uint8_t veip = static_cast<uint8_t>(1 + pick(2));
            // Two in three draws bind an address, the others remove the bindings of that virtual
            // port, whether or not there are some.
            if (pick(3))
                request([&] { return qmdrv_switch_fdb_ip_addr_bind_by_veip_index(0, p, o, veip, &ip, 1); },
                        [&] { (void)qmdrv_switch_fdb_ipaddr_unbind_by_veip_index(0, p, o, veip); });
            else
                request([&] { return qmdrv_switch_fdb_ipaddr_unbind_by_veip_index(0, p, o, veip); }, nullptr);
            break;
        }
        case 10: {
            const uint16_t t = tunnel(o), flag = static_cast<uint16_t>(pick(2));
            request([&] { return qmdrv_switch_set_transparent_flow_learn_flag(0, p, o, t, flag); }, nullptr);
            break;
        }
        default: {
            const std::vector<switch_private_service> s = {{static_cast<uint16_t>(4000 + pick(3)), tunnel(o)}};
            if (pick(2))
                request(
                    [&] {
                        // The call gets a fresh copy each time, because it takes a pointer to data
                        // it could change and the request may be made again.
                        std::vector<switch_private_service> v = s;
                        return qmdrv_switch_add_onu_private_communicate_service(0, p, o, v.data(), 1);
                    },
                    [&] { (void)qmdrv_switch_del_onu_private_communicate_service(0, p, o); });
            else
                request([&] { return qmdrv_switch_del_onu_private_communicate_service(0, p, o); },
                        [&] { (void)qmdrv_switch_del_onu_private_communicate_service(0, p, o); });
            break;
        }
        }
    }

    std::mt19937 rng_;

public:
    // The entries whose call had its n-th processor call failed.
    std::map<uint32_t, uint32_t> faults_;
};

class RandomRequests : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RandomRequests, TheRunningConfigurationRebuildsTheCard) {
    const uint32_t seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The generator is created inside the function that runs in the child, so the seed alone
    // decides the 60 requests.
    expect_rebuilt_by_running_config([seed] { Requests(seed).run(60); });
}

// The upper bound is not included, so the seeds run from 1 to 32. The seed is in the test's name,
// which lets a single failing sequence be run on its own.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomRequests, ::testing::Range(1u, 33u),
                         [](const ::testing::TestParamInfo<uint32_t> &p) { return "seed" + std::to_string(p.param); });

// A small card's script in the simulator's shell: its running configuration,
// run as a script on a fresh simulator, succeeds and gives the same state.
TEST(RunningConfigScript, TheShellsScriptRebuildsTheCard) {
    const char *script[] = {
        "switch test vlanservice 1 2 17 100 200",
        "switch test vlanservice 2 5 30 300 400",
        "switch test vlanservice 4 1 20 100 200",
        "switch del vlanservice 4 1",
        "switch test onuqinq 0 4 1 2 20 100 200 2 300 0",
        "set switch multicast add volt 1 vlan 200 group_mac 01:00:5e:01:02:03 pon 1 tunnel 17",
    };
    // Runs a list of command lines on a new simulator in a child process and returns its picture.
    // Empty lines and comments are passed over, so the running configuration can be fed in as it
    // stands. A failed line is noted together with the session's output, and the rest still runs.
    auto on_the_simulator = [](const std::vector<std::string> &lines) {
        return fault_sweep::in_child([&] {
            std::string problems;
            {
                svc_req::Quiet quiet;
                if (!sim_start_card(true) || sim_install_commands() != 0)
                    return std::string("start-up failed");
                shell_sim::Session session;
                for (const std::string &l : lines)
                    if (!l.empty() && l[0] != '#' && session.run(l) != CMD_SUCCESS)
                        problems += "failed: " + l + "\n" + session.output();
            }
            return picture_text(problems);
        });
    };
    const Picture a = picture_from(on_the_simulator(std::vector<std::string>(std::begin(script), std::end(script))));
    ASSERT_EQ(a.problems, "");
    const std::vector<std::string> config = lines_of(a.config);
    // Ten lines are two headings and 8 calls: enabling the port, two for each of the first two
    // VLAN services (the tunnel and its translation), the tunnel left on PON 4, the stacking and
    // the multicast join.
    ASSERT_EQ(config.size(), 10u) << a.config;
    EXPECT_EQ(config[0], "# qmdrv_switch journal 1");
    EXPECT_EQ(config[1], "# running configuration: 8 calls");
    EXPECT_EQ(config[2], "api set_port_enable unit=0 port=33 enable=1");
    // The script made a tunnel and a translation on PON 4 and then deleted the service. The tunnel
    // is still there, directly followed by the next command's call and not by a translation.
    EXPECT_EQ(config[7].rfind("api add_transparent_service volt=0 pon_port=4 onu_id=1 ", 0), 0u)
        << "the translation of ONU 1 on PON 4, deleted, is gone";
    EXPECT_NE(config[8].find("vlan_action_num=2"), std::string::npos) << config[8];
    EXPECT_EQ(config[9],
              "api add_port_into_multicast_group volt=1 port_no=1 tunnel_id=17 mac=01:00:5e:01:02:03 vlan=200");
    const Picture b = picture_from(on_the_simulator(config));
    EXPECT_EQ(b.problems, "");
    EXPECT_EQ(sim_journal::state_difference(a.state, b.state), "");
    EXPECT_EQ(a.records, b.records) << fault_sweep::first_line_difference(a.records, b.records);
    // docs/journal.md shows the script and this running configuration.
    const std::string guide = read_file(QMDRV_SOURCE_DIR "/docs/journal.md");
    for (const char *l : script)
        EXPECT_NE(guide.find(std::string("\n") + l + "\n"), std::string::npos) << l;
    // The guide must contain the running configuration as one block, headings included, so any
    // change in the order or the text of the calls needs the guide changed as well.
    EXPECT_NE(guide.find("\n" + a.config), std::string::npos) << a.config;
}

// ------------------------------------------------------------ replay

struct Replayed {
    int status;
    std::string out;
};

// The simulator's replay in a process of its own: its exit status and what it printed.
Replayed replayed(const SimReplay &r) {
    // Standard output is redirected in a child, so the test program's own output stays where it
    // was. The stream is flushed before the file is read, or the end of the report would still be
    // in the buffer.
    const std::string out = fault_sweep::in_child([&] {
        const std::string path = temp_path("replay_out");
        int status;
        {
            fflush(stdout);
            FILE *f = std::freopen(path.c_str(), "w", stdout);
            (void)f;
            status = sim_replay(r);
            fflush(stdout);
        }
        return std::to_string(status) + "\n" + read_file(path);
    });
    // The first line is the exit status, the rest what was printed.
    const size_t nl = out.find('\n');
    return Replayed{std::atoi(out.substr(0, nl).c_str()), out.substr(nl + 1)};
}

TEST(Replay, StopsAtTheFirstDifferenceAndKeepGoingGoesOn) {
    const std::string path = temp_path("journal");
    {
        std::ofstream f(path);
        f << sim_journal::journal_text({{"set_agingtime unit=0 aging_time=100", 0},
                                        {"del_transparent_service volt=0 pon_port=17 onu_id=1 tunnel=0", 0},
                                        {"set_agingtime unit=0 aging_time=-3", 0},
                                        {"set_agingtime unit=0 aging_time=200", 0}});
    }
    Replayed r = replayed({path, "", false});
    // The tests show three statuses: 0 for a replay without a difference, 1 when something differs
    // and 2 for a journal that is refused, such as one of another format.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("replay: line 4 (del_transparent_service): answered -1, the card recorded 0\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("line 6"), std::string::npos) << "it stopped there: " << r.out;
    // The call that differs counts as made, so stopping at the second call gives 2 calls and 1
    // difference. With keep-going all 4 are made and 2 differ.
    EXPECT_NE(r.out.find("replay: 2 calls made on the started card, 0 skipped, 1 differ (stopped at the first; "
                         "--keep-going goes on)\n"),
              std::string::npos)
        << r.out;
    r = replayed({path, "", true});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("replay: line 6 (set_agingtime): answered -1, the card recorded 0\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("replay: 4 calls made on the started card, 0 skipped, 2 differ\n"), std::string::npos)
        << r.out;
    // A journal of a newer format is refused.
    {
        std::ofstream f(path);
        f << "# qmdrv_switch journal 2\n> 1 set_agingtime unit=0 aging_time=100\n< 1 0\n";
    }
    r = replayed({path, "", false});
    EXPECT_EQ(r.status, 2);
    std::remove(path.c_str());
}

// The journal of a golden trace's scenario, replayed: its call trace is the
// golden one; with one line of the trace altered the replay shows that line.
TEST(Replay, ItsTraceIsTheGoldenOneAndAnAlteredLineIsFound) {
    const std::string journal = temp_path("golden_journal");
    const std::string text = fault_sweep::in_child([] {
        svc_req::Quiet quiet;
        if (start_card() != 0)
            return std::string("start-up failed");
        // Remembers how many entries there were after the start, so that only the calls made by
        // the scenario go into the new journal. The replay brings up its own card first and must
        // not repeat anything from the start.
        qmdrv_journal_status s;
        (void)qmdrv_switch_journal_get_status(&s);
        (void)add_tunnels(four_tunnels());
        sim_journal::Journal j;
        std::string error;
        (void)sim_journal::parse(sim_journal::ring_text(), j, error);
        std::vector<std::pair<std::string, int32_t>> calls;
        for (const sim_journal::Call &c : j.calls)
            if (c.seq > s.entries)
                calls.emplace_back(c.text, c.result);
        return sim_journal::journal_text(calls);
    });
    {
        std::ofstream f(journal);
        f << text;
    }
    const std::string golden = QMDRV_GOLDEN_DIR "/transparent_add.trace";
    Replayed r = replayed({journal, golden, false});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("trace: no difference ("), std::string::npos) << r.out;
    // The 10th call altered.
    std::vector<std::string> lines = lines_of(read_file(golden));
    // The comparison below uses the calls before and after the altered one, so the trace must
    // reach beyond the tenth.
    ASSERT_GT(lines.size(), 12u);
    const std::string kept = lines[9];
    // Keeps the tenth call as it is up to its result and replaces just that, so the difference
    // lies in one value of one line.
    lines[9] = lines[9].substr(0, lines[9].rfind("= 0x")) + "= 0x703";
    const std::string altered = temp_path("altered.trace");
    {
        std::ofstream f(altered);
        for (const std::string &l : lines)
            f << l << "\n";
    }
    r = replayed({journal, altered, false});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("trace: the first difference is at call 10 ("), std::string::npos) << r.out;
    // The line with a minus is the one from the trace file, the one with a plus is what the replay
    // did. The calls 9 and 11 around them are shown unmarked, as both sides agree on them.
    EXPECT_NE(r.out.find("  9  " + lines[8] + "\n- 10  " + lines[9] + "\n+ 10  " + kept + "\n  11  " + lines[10]),
              std::string::npos)
        << r.out;
    std::remove(journal.c_str());
    std::remove(altered.c_str());
}

} // namespace
