/*
 * The journal's text form of the host's records: the descriptions of the
 * records, and their writer and reader (switch_journal_format.h).
 */
#include "switch_journal_format.h"

#include <stdlib.h>
#include <string.h>

#include "switch_common.h"

namespace swj {

// names() walks this list in order after the parameter names, so a record's place here also
// decides the indices its field names get, and with them which names take one byte in a compact
// text. Records reached through a field's `sub` are walked too.
const Record *const *all_records(size_t *n) {
    static const Record *const kAll[] = {&RecordOf<vlan_info>::record,
                                         &RecordOf<switch_rate_profile>::record,
                                         &RecordOf<switch_profile_t>::record,
                                         &RecordOf<switch_vlan_xlate_action>::record,
                                         &RecordOf<switch_ul_tunnel_list>::record,
                                         &RecordOf<switch_vlan_xlate_profile>::record,
                                         &RecordOf<onu_vlan_service>::record,
                                         &RecordOf<switch_transparent_elem>::record,
                                         &RecordOf<switch_private_service>::record,
                                         &RecordOf<switch_scvlan_t>::record,
                                         &RecordOf<ip_addr_detail>::record,
                                         &RecordOf<switch_rate_t>::record,
                                         &RecordOf<switch_acl_action>::record,
                                         &RecordOf<acl_rule>::record,
                                         &RecordOf<in_port_info>::record,
                                         &RecordOf<switch_manage_mode_t>::record,
                                         &RecordOf<switch_pktsuppress_t>::record,
                                         &RecordOf<switch_port_capability_t>::record};
    *n = sizeof kAll / sizeof kAll[0];
    return kAll;
}

/* ------------------------------------------------------------ text */

Text::~Text() {
    // data_ belongs to the heap once grow() has replaced the starting buffer, which is not freed
    // here.
    if (data_ != initial_)
        free(data_);
}

// Doubles the capacity until the text, `more` bytes and a closing NUL fit: with capacity 64,
// length 60 and 10 more, 71 bytes are needed and 128 are taken. A failed allocation is remembered
// in failed_, so later calls return false at once and the text written so far stays as it was.
bool Text::grow(size_t more) {
    if (failed_)
        return false;
    size_t want = capacity_ * 2;
    while (want < length_ + more + 1)
        want *= 2;
    char *p = static_cast<char *>(malloc(want));
    if (p == nullptr) {
        failed_ = true;
        return false;
    }
    // Just the written bytes move; the copy has no NUL after them yet.
    memcpy(p, data_, length_);
    if (data_ != initial_)
        free(data_);
    data_ = p;
    capacity_ = want;
    return true;
}

void Text::put(const char *s) { put(s, strlen(s)); }

namespace {
/* "00" to "99" */
constexpr struct Pairs {
    char d[200];
    constexpr Pairs() : d() {
        // The two characters of i stand at 2 * i: 42 puts '4' at d[84] and '2' at d[85].
        for (int i = 0; i < 100; ++i) {
            d[2 * i] = static_cast<char>('0' + i / 10);
            d[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
} kPairs;

// Counts four digits for each division by 10000, then the rest by comparison. 1234567 becomes 123
// after one round with n at 5, and the two comparisons that hold make it 7.
unsigned decimal_digits(uint32_t v) {
    unsigned n = 1;
    for (; v >= 10000u; v /= 10000u)
        n += 4;
    return n + (v >= 10u) + (v >= 100u) + (v >= 1000u);
}
} // namespace

// The number of digits is worked out first, so the digits can be written straight into the buffer
// from the right, with no scratch copy to reverse.
void Text::u32(uint32_t v) {
    if (v < 10u) {
        put(static_cast<char>('0' + v));
        return;
    }
    /* the digits written in place, from the last */
    const unsigned digits = decimal_digits(v);
    // The comparison is >= and not >, which keeps a byte free for the closing NUL. When the buffer
    // cannot grow, nothing of the number is written.
    if (length_ + digits >= capacity_ && !grow(digits))
        return;
    char *at = data_ + length_ + digits;
    // Takes two digits a round from kPairs: 12345 writes 45, then 23, and leaves 1 for the single
    // digit below.
    while (v >= 100u) {
        const uint32_t r = v % 100u;
        v /= 100u;
        at -= 2;
        at[0] = kPairs.d[2 * r];
        at[1] = kPairs.d[2 * r + 1];
    }
    // One or two leading digits are left here; a remainder such as 7 must not go through kPairs,
    // which would write "07" one byte before the place counted for it.
    if (v >= 10u) {
        at[-2] = kPairs.d[2 * v];
        at[-1] = kPairs.d[2 * v + 1];
    } else {
        at[-1] = static_cast<char>('0' + v);
    }
    length_ += digits;
}

void Text::i32(int32_t v) {
    if (v < 0) {
        put('-');
        // Negated as unsigned, since -(-2147483648) does not fit an int32_t; here it gives
        // 2147483648 as it should.
        u32(static_cast<uint32_t>(0) - static_cast<uint32_t>(v));
    } else {
        u32(static_cast<uint32_t>(v));
    }
}

// Writes exactly `digits` digits, the highest first, with leading zeros. `digits` must be at most
// 8, the size of the local buffer.
void Text::hex_digits(uint32_t v, unsigned digits) {
    static const char kDigits[] = "0123456789abcdef";
    char out[8];
    for (unsigned i = 0; i < digits; ++i)
        out[i] = kDigits[(v >> (4u * (digits - 1u - i))) & 0xFu];
    put(out, digits);
}

void Text::hex(uint32_t v, unsigned min_digits) {
    unsigned digits = 1;
    // The limit of 8 comes first in the test because a shift of a 32-bit value by 32 is undefined.
    // 0x1A0 stops at 3 digits.
    while (digits < 8 && (v >> (4u * digits)) != 0)
        ++digits;
    // min_digits pads with zeros on the left and never shortens the number; it is bound by the
    // same limit of 8 as hex_digits.
    if (digits < min_digits)
        digits = min_digits;
    put("0x", 2);
    hex_digits(v, digits);
}

/* ------------------------------------------------------------ the names of a compact text */

namespace {

/* Every name a line writes before '=': the parameters of the recorded calls
 * (the journal's table gives them), the fields of the records, the members
 * of a match value; each once, by its text, kept as "name=". */
constexpr size_t kNameSlots = 1024;
// Bytes for all the "name=" texts together; offsets up to this size fit the 16-bit `start` and
// `used`.
constexpr size_t kNameText = 16384;

// One table seen in two ways: by index (start and length into `text`), which is what a compact
// text stores, and by the address of a name's string, which spares comparing text on the usual
// lookup. It is filled once by names() and not changed after that, so an index keeps its meaning
// for the life of the process.
struct Names {
    uint16_t start[kCompactNamesMax];
    // One byte wide, so a name with its '=' can be 255 bytes at most; add_name refuses longer
    // ones.
    uint8_t length[kCompactNamesMax]; /* with its '=' */
    uint16_t count;
    uint16_t used;
    // The slack lets a block copy that starts at the last name run past its end and still stay
    // inside the array.
    char text[kNameText + kExpandSlack]; /* a name is copied kExpandSlack bytes at a time */
    /* by the address of a name's text: its index + 1 */
    const char *slot_name[kNameSlots];
    uint16_t slot_index[kNameSlots];
};

// Hashes the pointer and not the characters: the same name held at two addresses can fall in two
// slots. The shift keeps the top ten bits of the product, 0 to 1023, which covers the 1024 slots.
uint32_t slot_of(const char *p) {
    const uint64_t v = reinterpret_cast<uintptr_t>(p);
    return static_cast<uint32_t>((v * 0x9E3779B97F4A7C15ull) >> 54) % kNameSlots;
}

/* Adds a name; answers its index + 1 (0: none). */
uint16_t add_name(Names &n, const char *s) {
    // A missing or empty name gets 0, the id that Text::name takes as "look it up by its text".
    if (s == nullptr || s[0] == '\0')
        return 0;
    const size_t len = strlen(s);
    uint16_t index = n.count;
    // Looks for the same text under an earlier index, so that records sharing a field name share
    // one index. The stored length counts the '=', hence len + 1.
    for (uint16_t i = 0; i < n.count; ++i)
        if (n.length[i] == len + 1 && memcmp(n.text + n.start[i], s, len) == 0)
            index = i;
    if (index == n.count) {
        // A name that finds no room is not an error: it gets id 0 and is written out in full.
        if (n.count >= kCompactNamesMax || len + 1 > 255 || n.used + len + 1 > kNameText)
            return 0;
        n.start[n.count] = n.used;
        n.length[n.count] = static_cast<uint8_t>(len + 1);
        memcpy(n.text + n.used, s, len);
        n.text[n.used + len] = '=';
        n.used = static_cast<uint16_t>(n.used + len + 1);
        ++n.count;
    }
    // Notes this address for the index with linear probing. An address already there ends the
    // search. If all slots were taken the address would go unnoted, and name_index would still
    // find the name by its text.
    for (uint32_t k = slot_of(s), tries = 0; tries < kNameSlots; k = (k + 1) % kNameSlots, ++tries) {
        if (n.slot_name[k] == s)
            break;
        if (n.slot_name[k] == nullptr) {
            n.slot_name[k] = s;
            n.slot_index[k] = static_cast<uint16_t>(index + 1);
            break;
        }
    }
    return static_cast<uint16_t>(index + 1);
}

// Fills name_ids, which write_record reads by field number, and goes down into the records of the
// fields. A record used in several places is simply done again with the same ids. The descent has
// no guard against a record that contains itself.
void add_record(Names &n, const Record &r) {
    for (uint8_t i = 0; i < r.nfields; ++i) {
        r.name_ids[i] = add_name(n, r.fields[i].name);
        if (r.fields[i].sub != nullptr)
            add_record(n, *r.fields[i].sub);
    }
}

// Builds the table on the first call; the language makes the initialization of a local static
// happen once even with several threads. The build also writes the ids of the parameters and of
// the record fields, so a caller must come through here before it reads such an id.
const Names &names() {
    static const Names *built = [] {
        // Static storage starts as zeros, which is what add_name needs: no names, no bytes used,
        // and null in the address slots.
        static Names n;
        size_t count = 0;
        // The parameters come first and so get the lowest indices; the first 127 names of the
        // table take a single byte in a compact text.
        for (size_t i = 0; i < count_of_parameter_names(); ++i)
            *parameter_name_id(i) = add_name(n, parameter_name(i));
        const Record *const *all = all_records(&count);
        for (size_t i = 0; i < count; ++i)
            add_record(n, *all[i]);
        // No ids are kept for the match members or "raw"; name_index finds them by address or
        // text. add_name skips null entries.
        for (const char *m : kFieldTypeNames)
            add_name(n, m);
        add_name(n, "raw");
        return &n;
    }();
    return *built;
}

/* The index of a name (by the address of its text, else by its text); -1 when it has none. */
int32_t name_index(const char *s, uint8_t length) {
    const Names &n = names();
    // Nothing is ever removed from the slots, so the first null slot proves the address was not
    // noted.
    for (uint32_t k = slot_of(s), tries = 0; tries < kNameSlots; k = (k + 1) % kNameSlots, ++tries) {
        if (n.slot_name[k] == s)
            return n.slot_index[k] - 1;
        if (n.slot_name[k] == nullptr)
            break;
    }
    // The slower way, for a name whose text lies at another address than those noted, such as one
    // copied from a line or a second copy of a literal.
    for (uint16_t i = 0; i < n.count; ++i)
        if (n.length[i] == length + 1u && memcmp(n.text + n.start[i], s, length) == 0)
            return i;
    return -1;
}

} // namespace

void Text::name(uint16_t id, const char *s, uint8_t n) {
    // Unsigned wrap makes one test do for two: id 0 becomes 4294967295 and fails, and ids 1 to 127
    // pass.
    if (compact_ && id - 1u < 127u) {
        /* its byte (the id was read after the table was made: write_record, write_call) */
        put(static_cast<char>(0x80u + id - 1u));
        // expanded_ counts how much longer the readable text is than the compact one. A name of n
        // characters reads as n + 1 bytes with its '=' and took one byte here, a difference of n.
        expanded_ += n;
        return;
    }
    (void)names(); /* the ids are noted as the table is made */
    // An id of 0 may have been read before the table was made, or belong to a name the table did
    // not take; both are settled by looking up the text.
    if (id == 0)
        name(s, n);
    else
        name_of(id - 1, s, n);
}

// Has the table built at a moment of the caller's choosing; later calls find it made.
void make_names() { (void)names(); }

// Which form comes out is decided by compact_ in name_of, not by this method's name; readable_name
// takes the same path.
void Text::compact_name(const char *s, uint8_t n) { name_of(name_index(s, n), s, n); }

// Writes the name with index i, or in full when i is negative. In a compact text it becomes one
// byte, 0x80 to 0xFE, for indices 0 to 126, or 0xFF and a second byte for higher ones. expand_into
// undoes exactly this coding, so the two must change together.
void Text::name_of(int32_t i, const char *s, uint8_t n) {
    if (!compact_) {
        // A name that with its '=' is longer than one block cannot use the single fixed-size copy
        // below.
        if (i < 0 || n + 1u > kExpandSlack) {
            put(s, n);
            put('=');
            return;
        }
        /* "name=" from the table, copied as a whole block of it */
        if (length_ + kExpandSlack >= capacity_ && !grow(kExpandSlack))
            return;
        const Names &d = names();
        // Copies a fixed number of bytes, of which length_ then counts the name and its '=' alone;
        // what follows is leftover that the next write covers. This is why room for the full block
        // was asked for.
        memcpy(data_ + length_, d.text + d.start[i], kExpandSlack);
        length_ += d.length[i];
        return;
    }
    if (i < 0) {
        put(s, n);
        put('=');
    } else if (i < 127) {
        // Index 0 gives 0x80 and 126 gives 0xFE; 0xFF stays free to announce the two-byte form.
        put(static_cast<char>(0x80 + i));
        expanded_ += n;
    } else {
        put(static_cast<char>(0xFF));
        put(static_cast<char>(i - 126)); /* 1 to 255: a compact text holds no NUL */
        // The readable form has n + 1 bytes and two were written, so the difference is n - 1.
        expanded_ += n - 1u;
    }
}

void Text::readable_name(const char *s, uint8_t n) { name_of(name_index(s, n), s, n); }

// Turns compact text into readable text and answers its length; no NUL is added. `out` needs room
// for the readable length and for the slack of the block copies, which write past the end of the
// name they place.
size_t expand_into(const char *p, size_t n, char *out) {
    const Names &d = names();
    const char *const end = p + n;
    char *to = out;
    while (p < end) {
        /* eight plain bytes at a time while there are eight */
        if (end - p >= 8) {
            uint64_t w;
            // memcpy and not a cast, because p can stand at any alignment.
            memcpy(&w, p, 8);
            // Bytes of 0x80 and above have their top bit set, so one test tells whether any of the
            // eight starts a name.
            if ((w & 0x8080808080808080ull) == 0) {
                memcpy(to, &w, 8);
                p += 8;
                to += 8;
                continue;
            }
        }
        const uint8_t c = static_cast<uint8_t>(*p++);
        if (c < 0x80u) {
            *to++ = static_cast<char>(c);
            continue;
        }
        uint32_t index = c - 0x80u;
        if (c == 0xFFu) {
            if (p >= end)
                break; /* cut inside a name */
            // The reverse of name_of's i - 126: the bytes 0xFF 0x01 mean index 127.
            index = 126u + static_cast<uint8_t>(*p++);
        }
        // An index the table does not have adds nothing to the output.
        if (index >= d.count)
            continue;
        const uint8_t length = d.length[index];
        const char *name = d.text + d.start[index];
        // Whole blocks again: the last one may copy bytes beyond the name, and `to` then moves by
        // the true length so that they are overwritten.
        for (uint32_t k = 0; k < length; k += kExpandSlack)
            memcpy(to + k, name + k, kExpandSlack);
        to += length;
    }
    return static_cast<size_t>(to - out);
}

// The text answered lies inside the table and is not NUL-terminated after the name: use *length,
// which counts the '='. An unknown index gives an empty text of length 0.
const char *compact_name_text(uint32_t index, uint8_t *length) {
    const Names &d = names();
    if (index >= d.count) {
        *length = 0;
        return "";
    }
    *length = d.length[index];
    return d.text + d.start[index];
}

// Measures without writing, by adding up the pieces expand_pieces hands over, so that a buffer can
// be sized beforehand.
size_t readable_length(const char *p, size_t n) {
    size_t done = 0;
    expand_pieces(p, n, [&done](const char *, size_t m) { done += m; });
    return done;
}

// Answers the longest length up to `most` that does not split a two-byte name: with 0xFF at offset
// 4 and `most` 5, the cut is at 4.
size_t compact_cut(const char *p, size_t n, size_t most) {
    if (n <= most)
        return n;
    // Walks from the start because looking back from the cut would be ambiguous: the second byte
    // of a name can be 0xFF itself.
    size_t i = 0;
    while (i < most) {
        const size_t step = static_cast<uint8_t>(p[i]) == 0xFFu ? 2u : 1u;
        if (i + step > most)
            break;
        i += step;
    }
    return i;
}

// An empty range counts as zero. write_value relies on this for a match member that fills the
// whole value and leaves no bytes after it.
bool all_zero(const uint8_t *p, size_t n) {
    /* word by word where it can: records are mostly zero */
    while (n > 0 && (reinterpret_cast<uintptr_t>(p) & 7u) != 0) {
        if (*p != 0)
            return false;
        ++p;
        --n;
    }
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        memcpy(&w, p, 8);
        if (w != 0)
            return false;
    }
    for (; n > 0; ++p, --n)
        if (*p != 0)
            return false;
    return true;
}

void write_mac(Text &t, const uint8_t *m) {
    for (unsigned i = 0; i < 6; ++i) {
        if (i != 0)
            t.put(':');
        t.hex_digits(m[i], 2);
    }
}

namespace {

// Reads an unsigned value in the host's byte order from any alignment. Sizes other than 1 and 2
// read four bytes, so the memory at p must hold them.
inline uint32_t load(const uint8_t *p, size_t size) {
    switch (size) {
    case 1:
        return *p;
    case 2: {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    default: {
        uint32_t v;
        memcpy(&v, p, 4);
        return v;
    }
    }
}

// The counterpart of load. It cuts v to the size without a word, so the readers check the range
// first, with max_of.
void store(uint8_t *p, size_t size, uint32_t v) {
    if (size == 1) {
        *p = static_cast<uint8_t>(v);
    } else if (size == 2) {
        const uint16_t w = static_cast<uint16_t>(v);
        memcpy(p, &w, 2);
    } else {
        memcpy(p, &v, 4);
    }
}

void write_ipv4(Text &t, uint32_t a) {
    for (int i = 3; i >= 0; --i) {
        t.u32((a >> (8 * i)) & 0xFFu);
        if (i != 0)
            t.put('.');
    }
}

// Writes all eight groups and does not shorten a run of zeros to "::", because read_ipv6 asks for
// eight. The bytes are taken in the order they lie: 00 1f gives the group "1f".
void write_ipv6(Text &t, const uint8_t *a) {
    for (unsigned i = 0; i < 8; ++i) {
        if (i != 0)
            t.put(':');
        const uint32_t g = static_cast<uint32_t>(a[2 * i]) << 8 | a[2 * i + 1];
        unsigned digits = g > 0xFFFu ? 4 : g > 0xFFu ? 3 : g > 0xFu ? 2 : 1;
        t.hex_digits(g, digits);
    }
}

void write_scalar(Text &t, Codec c, const uint8_t *p, size_t size) {
    switch (c) {
    case Codec::U8:
    case Codec::U16:
    case Codec::U32:
        t.u32(load(p, size));
        break;
    case Codec::I32:
        t.i32(static_cast<int32_t>(load(p, 4)));
        break;
    case Codec::HEX16:
    case Codec::HEX32:
        t.hex(load(p, size));
        break;
    case Codec::MAC:
        write_mac(t, p);
        break;
    case Codec::IPV4:
        write_ipv4(t, load(p, 4));
        break;
    case Codec::IPV6:
        write_ipv6(t, p);
        break;
    // The other codecs need the field or its record to be written and are handled in write_value.
    default:
        break;
    }
}

/* A VLAN tag: its VID alone, or none, when the rest is the usual; else the record (at p). */
void write_tag(Text &t, const vlan_info &tag, const uint8_t *p) {
    // These are the values read_value fills in for a bare VID or "none". Change one side alone and
    // a tag would read back different from what was written.
    if (tag.tpid == 0x8100u && tag.cos == SWITCH_COS_NONE && tag.rsv == 0) {
        if (tag.vid == SWITCH_VLAN_NONE)
            t.put("none", 4);
        else
            t.u32(tag.vid);
    } else {
        // Any other tag is spelled out as a record, since a bare VID would lose its differing
        // tpid, cos or rsv.
        write_record(t, RecordOf<vlan_info>::record, p);
    }
}

// `p` is the value itself and `record` the start of the record around it, needed for a match
// value, whose type stands in another field.
void write_value(Text &t, const Field &f, const uint8_t *record, const uint8_t *p) {
    switch (f.codec) {
    case Codec::ENUM: {
        const uint32_t v = load(p, f.size);
        // A value without a name is written as a number, which read_value takes for an ENUM as
        // well, so it is not lost.
        if (v < f.nnames && f.names[v] != nullptr)
            t.put(f.names[v]);
        else
            t.u32(v);
        break;
    }
    case Codec::RECORD:
        write_record(t, *f.sub, p);
        break;
    case Codec::TAG: {
        vlan_info tag;
        memcpy(&tag, p, sizeof tag);
        write_tag(t, tag, p);
        break;
    }
    case Codec::RULE: {
        // For a RULE field, ref_offset and ref_size name the field holding the type and not a
        // count of elements.
        const uint32_t type = load(record + f.ref_offset, f.ref_size);
        t.put('{');
        // The named form shows just the bytes of the type's member. It is used when the rest of
        // the value is zero; otherwise the raw form below keeps every byte.
        if (type <= SWITCH_FIELD_TYPE_MAX &&
            all_zero(p + kRuleMembers[type].size, sizeof(switch_rule_field) - kRuleMembers[type].size)) {
            t.name(kFieldTypeNames[type], length_of(kFieldTypeNames[type]));
            write_scalar(t, kRuleMembers[type].codec, p, kRuleMembers[type].size);
        } else {
            t.name("raw", 3);
            t.put("0x", 2);
            for (size_t i = 0; i < sizeof(switch_rule_field); ++i)
                t.hex_digits(p[i], 2);
        }
        t.put('}');
        break;
    }
    default:
        write_scalar(t, f.codec, p, f.size);
        break;
    }
}

// The elements of a flexible array begin right behind the fixed part, at r.size; any other field
// has its own offset.
const uint8_t *field_bytes(const Record &r, const Field &f, const uint8_t *record) {
    return f.flexible ? record + r.size : record + f.offset;
}

} // namespace

// Tells how many elements of an array hold data: the record's own count, but not more than the
// array has. With f.count 8, a count of 200 gives 8, which keeps the writer inside the array.
uint32_t valid_elements(const Field &f, const uint8_t *record) {
    // UINT32_MAX marks an array nothing counts. A RULE field's reference is its type, which must
    // not be taken for a count.
    if (f.ref_offset == UINT32_MAX || f.codec == Codec::RULE)
        return f.count;
    const uint32_t n = load(record + f.ref_offset, f.ref_size);
    return n < f.count ? n : f.count;
}

// Leaves out fields that are zero, which keeps lines short and loses nothing, because the reader
// fills memory that starts as zeros. A scalar record is written as its bare value, without braces.
void write_record(Text &t, const Record &r, const uint8_t *record) {
    if (r.scalar) {
        write_value(t, r.fields[0], record, record);
        return;
    }
    (void)names(); /* before the fields' ids are read */
    t.put('{');
    bool first = true;
    for (uint8_t i = 0; i < r.nfields; ++i) {
        const Field &f = r.fields[i];
        if (f.count == 1 && !f.flexible && f.size <= 4) {
            /* a single value (most fields): its bytes as one number */
            const uint8_t *p = record + f.offset;
            const uint32_t v = load(p, f.size);
            // Zero is left out whatever the codec, so an ENUM of value 0 does not appear by its
            // name.
            if (v == 0)
                continue;
            if (!first)
                t.put(',');
            first = false;
            t.name(r.name_ids[i], f.name, f.name_length);
            switch (f.codec) {
            case Codec::U8:
            case Codec::U16:
            case Codec::U32:
                t.u32(v);
                break;
            case Codec::HEX16:
            case Codec::HEX32:
                t.hex(v);
                break;
            default:
                write_value(t, f, record, p);
                break;
            }
            continue;
        }
        if (f.codec == Codec::TAG && f.count == 1 && !f.flexible) {
            /* a VLAN tag (most of the rest) */
            vlan_info tag;
            memcpy(&tag, record + f.offset, sizeof tag);
            // Left out only when all four parts are zero. An untagged "none" carries tpid 0x8100
            // and is therefore written, which keeps the two apart on reading.
            if (tag.tpid == 0 && tag.cos == 0 && tag.rsv == 0 && tag.vid == 0)
                continue;
            if (!first)
                t.put(',');
            first = false;
            t.name(r.name_ids[i], f.name, f.name_length);
            write_tag(t, tag, record + f.offset);
            continue;
        }
        // Compares the raw count before valid_elements would lower it to f.count, so that the
        // elements are not touched in this case.
        if (f.flexible && load(record + f.ref_offset, f.ref_size) > f.count) {
            /* more elements than the call takes: it refuses them unread, and so does the journal */
            if (!first)
                t.put(',');
            first = false;
            t.put(f.name);
            t.put("=unread", 7);
            continue;
        }
        // From here on come arrays, flexible arrays and single values larger than four bytes.
        const uint8_t *p = field_bytes(r, f, record);
        const uint32_t n = valid_elements(f, record);
        if (n == 0 || all_zero(p, static_cast<size_t>(f.size) * n))
            continue;
        if (!first)
            t.put(',');
        first = false;
        t.name(r.name_ids[i], f.name, f.name_length);
        if (f.count == 1 && !f.flexible) {
            write_value(t, f, record, p);
            continue;
        }
        // Zero elements at the end are dropped, those in between are kept because position
        // matters: 5,0,7,0,0 is written [5,0,7].
        uint32_t last = n;
        while (last > 0 && all_zero(p + static_cast<size_t>(f.size) * (last - 1), f.size))
            --last;
        t.put('[');
        for (uint32_t k = 0; k < last; ++k) {
            if (k != 0)
                t.put(',');
            write_value(t, f, record, p + static_cast<size_t>(f.size) * k);
        }
        t.put(']');
    }
    t.put('}');
}

/* ------------------------------------------------------------ reading */

Arena::~Arena() {
    // Frees every block at once; records read into the arena, and the pointers inside them, end
    // with it.
    while (blocks_ != nullptr) {
        Block *next = blocks_->next;
        free(blocks_);
        blocks_ = next;
    }
}

// Answers zeroed memory that lives as long as the arena, or null. The link to the previous block
// sits in front, with its size rounded up to a multiple of 16 so that the header does not spoil
// the alignment of what follows.
void *Arena::alloc(size_t n) {
    constexpr size_t kHead = (sizeof(Block) + 15u) & ~static_cast<size_t>(15u);
    // The zeros of calloc matter: the reader writes only the fields a line names, and the others
    // must read as 0.
    auto *b = static_cast<Block *>(calloc(1, kHead + (n == 0 ? 1 : n)));
    if (b == nullptr)
        return nullptr;
    b->next = blocks_;
    blocks_ = b;
    return reinterpret_cast<uint8_t *>(b) + kHead;
}

// Records the first error and always answers false, so that callers can return its result
// directly. Outer readers may report again on the way out; the first and most exact reason stays.
bool Reader::fail_at(const char *at, const char *what) {
    if (failed_)
        return false;
    failed_ = true;
    if (error_ != nullptr && error_size_ > 0) {
        Text t(error_, error_size_);
        t.put("column ");
        // Columns count from 1, from the start of the line.
        t.u32(static_cast<uint32_t>(at - line_) + 1u);
        t.put(": ");
        if (path_length_ > 0) {
            t.put(path_, path_length_);
            t.put(": ");
        }
        t.put(what);
        /* the error buffer does not grow: what does not fit is cut */
        const size_t n = t.size() < error_size_ ? t.size() : error_size_ - 1;
        // The message was built in the caller's buffer unless it outgrew it and moved to the heap;
        // then as much as fits is copied back.
        if (t.c_str() != error_)
            memcpy(error_, t.c_str(), n);
        error_[n] = '\0';
    }
    return false;
}

bool Reader::fail(const char *what) { return fail_at(p_, what); }

// Adds a field to the path shown in errors, with a '.' between parts: field a, element 2, field b
// reads "a[2].b". A path too long for its buffer is cut. The caller takes a mark() before and pops
// back to it after the value has been read.
void Reader::push_name(const char *name) {
    const size_t n = strlen(name);
    size_t at = path_length_;
    if (at > 0 && at + 1 < sizeof path_)
        path_[at++] = '.';
    for (size_t i = 0; i < n && at + 1 < sizeof path_; ++i)
        path_[at++] = name[i];
    path_[at] = '\0';
    path_length_ = at;
}

void Reader::push_index(uint32_t i) {
    char b[16];
    Text t(b, sizeof b);
    t.put('[');
    t.u32(i);
    t.put(']');
    size_t at = path_length_;
    for (size_t k = 0; k < t.size() && at + 1 < sizeof path_; ++k)
        path_[at++] = t.c_str()[k];
    path_[at] = '\0';
    path_length_ = at;
}

// Moves on only when a name was read. An empty name answers false without an error, so the caller
// can say what was expected there; a name too long for `out` reports its own.
bool Reader::name(char *out, size_t size) {
    size_t n = 0;
    const char *s = p_;
    while ((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || (*s >= '0' && *s <= '9') || *s == '_') {
        if (n + 1 >= size)
            return fail("name too long");
        out[n++] = *s++;
    }
    out[n] = '\0';
    if (n == 0)
        return false;
    p_ = s;
    return true;
}

// Reads decimal, or hexadecimal after 0x, up to max. A leading zero does not mean octal: 010 is
// ten. The position moves only on success.
bool Reader::number(uint64_t max, uint32_t *out) {
    const char *s = p_;
    uint64_t v = 0;
    unsigned base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    const char *digits = s;
    for (;; ++s) {
        const int d = switch_hex_digit(*s);
        if (d < 0 || static_cast<unsigned>(d) >= base)
            break;
        v = v * base + static_cast<unsigned>(d);
        // Checked after each digit, so v stays within 32 bits before the next multiplication and
        // the 64-bit sum cannot overflow, however long the number.
        if (v > max) {
            char b[64];
            Text m(b, sizeof b);
            m.put("a number up to ");
            m.u32(static_cast<uint32_t>(max));
            m.put(" is expected");
            return fail(m.c_str());
        }
    }
    // Refuses "0x" without digits and a number that runs into other characters, such as 12ab.
    if (s == digits || !at_end_of_value(*s))
        return fail("a number is expected");
    p_ = s;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool Reader::signed_number(int32_t *out) {
    const bool negative = *p_ == '-';
    if (negative)
        ++p_;
    uint32_t v = 0;
    // The limit for a negative number is one higher, so that -2147483648 is taken while 2147483648
    // is refused.
    if (!number(negative ? 0x80000000ull : 0x7FFFFFFFull, &v))
        return false;
    *out = negative ? static_cast<int32_t>(0u - v) : static_cast<int32_t>(v);
    return true;
}

namespace {

// The largest value a field of this size holds: 255 for one byte, 65535 for two. Four bytes and
// more share the 32-bit limit of Reader::number.
uint64_t max_of(size_t size) { return size >= 4 ? 0xFFFFFFFFull : (1ull << (8 * size)) - 1; }

} // namespace

bool read_mac(Reader &rd, uint8_t *m) {
    const char *s = rd.p();
    for (unsigned i = 0; i < 6; ++i) {
        const int hi = switch_hex_digit(s[0]), lo = switch_hex_digit(s[1]);
        if (hi < 0 || lo < 0 || (i < 5 && s[2] != ':'))
            return rd.fail("a MAC address aa:bb:cc:dd:ee:ff is expected");
        m[i] = static_cast<uint8_t>(hi << 4 | lo);
        // Steps over two digits and the ':', or over the digits alone after the last byte.
        s += i < 5 ? 3 : 2;
    }
    if (!Reader::at_end_of_value(*s))
        return rd.fail("a MAC address aa:bb:cc:dd:ee:ff is expected");
    rd.set(s);
    return true;
}

namespace {

bool read_ipv4(Reader &rd, uint32_t *out) {
    const char *s = rd.p();
    uint32_t a = 0;
    for (unsigned i = 0; i < 4; ++i) {
        uint32_t part = 0;
        unsigned digits = 0;
        // Four digits at most are taken, which is enough to see that a part such as 1234 is above
        // 255 and too few to overflow.
        while (*s >= '0' && *s <= '9' && digits < 4) {
            part = part * 10 + static_cast<uint32_t>(*s++ - '0');
            ++digits;
        }
        // The last test also steps over the '.'; it does not run after the fourth part, where the
        // end of the value is checked instead.
        if (digits == 0 || part > 255 || (i < 3 && *s++ != '.'))
            return rd.fail("an IPv4 address a.b.c.d is expected");
        a = a << 8 | part;
    }
    if (!Reader::at_end_of_value(*s))
        return rd.fail("an IPv4 address a.b.c.d is expected");
    rd.set(s);
    *out = a;
    return true;
}

bool read_ipv6(Reader &rd, uint8_t *out) {
    const char *s = rd.p();
    for (unsigned i = 0; i < 8; ++i) {
        uint32_t g = 0;
        unsigned digits = 0;
        // Reads up to five digits so that a group of five is noticed and refused, not split. A
        // group needs at least one digit, so "::" is refused too.
        for (int d; digits < 5 && (d = switch_hex_digit(*s)) >= 0; ++s, ++digits)
            g = g << 4 | static_cast<uint32_t>(d);
        if (digits == 0 || digits > 4 || (i < 7 && *s++ != ':'))
            return rd.fail("an IPv6 address of eight groups a:b:c:d:e:f:g:h is expected");
        out[2 * i] = static_cast<uint8_t>(g >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(g);
    }
    if (!Reader::at_end_of_value(*s))
        return rd.fail("an IPv6 address of eight groups a:b:c:d:e:f:g:h is expected");
    rd.set(s);
    return true;
}

bool read_scalar(Reader &rd, Codec c, uint8_t *p, size_t size) {
    uint32_t v = 0;
    switch (c) {
    case Codec::I32: {
        int32_t s = 0;
        if (!rd.signed_number(&s))
            return false;
        store(p, 4, static_cast<uint32_t>(s));
        return true;
    }
    case Codec::MAC:
        return read_mac(rd, p);
    case Codec::IPV4:
        if (!read_ipv4(rd, &v))
            return false;
        store(p, 4, v);
        return true;
    case Codec::IPV6:
        return read_ipv6(rd, p);
    // Decimal and HEX codecs read alike, as number takes both forms; the field's size sets the
    // limit.
    default:
        if (!rd.number(max_of(size), &v))
            return false;
        store(p, size, v);
        return true;
    }
}

bool read_value(Reader &rd, Arena &arena, const Field &f, uint8_t *record, uint8_t *p);

bool read_rule(Reader &rd, uint8_t *p) {
    if (!rd.eat('{'))
        return rd.fail("a match value {member=value} is expected");
    // An empty {} writes nothing and leaves the bytes at p as they were.
    if (rd.eat('}'))
        return true;
    for (;;) {
        const char *at = rd.p();
        char name[32];
        if (!rd.name(name, sizeof name))
            return rd.fail("a member of the match value is expected");
        if (!rd.eat('='))
            return rd.fail("'=' is expected");
        if (strcmp(name, "raw") == 0) {
            const char *s = rd.p();
            if (s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
                return rd.fail("raw bytes 0x... are expected");
            s += 2;
            uint8_t bytes[sizeof(switch_rule_field)] = {0};
            size_t n = 0;
            // Stops at the size of the value; a digit beyond it then fails the end check. Fewer
            // bytes are allowed and the rest become zero.
            while (switch_hex_digit(s[0]) >= 0 && switch_hex_digit(s[1]) >= 0 && n < sizeof bytes) {
                bytes[n++] = static_cast<uint8_t>(switch_hex_digit(s[0]) << 4 | switch_hex_digit(s[1]));
                s += 2;
            }
            if (!Reader::at_end_of_value(*s))
                return rd.fail("at most 16 raw bytes, two hexadecimal digits each, are expected");
            memcpy(p, bytes, sizeof bytes);
            rd.set(s);
        } else {
            // The member's name in the line chooses the codec here; the record's type field is not
            // looked at. Every member is stored from the start of p, so a later one in the same
            // braces overwrites an earlier one.
            unsigned type = 0;
            while (type <= SWITCH_FIELD_TYPE_MAX && strcmp(kFieldTypeNames[type], name) != 0)
                ++type;
            if (type > SWITCH_FIELD_TYPE_MAX)
                return rd.fail_at(at, "no such member of a match value");
            if (!read_scalar(rd, kRuleMembers[type].codec, p, kRuleMembers[type].size))
                return false;
        }
        if (rd.eat('}'))
            return true;
        if (!rd.eat(','))
            return rd.fail("',' or '}' is expected");
    }
}

bool read_value(Reader &rd, Arena &arena, const Field &f, uint8_t *record, uint8_t *p) {
    switch (f.codec) {
    case Codec::ENUM: {
        const char *s = rd.p();
        // A small letter or '_' starts a name; anything else is read as a number, the form
        // write_value uses for values without a name.
        if ((*s >= 'a' && *s <= 'z') || *s == '_') {
            char name[32];
            if (!rd.name(name, sizeof name))
                return false;
            for (uint32_t v = 0; v < f.nnames; ++v) {
                if (f.names[v] != nullptr && strcmp(f.names[v], name) == 0) {
                    store(p, f.size, v);
                    return true;
                }
            }
            return rd.fail_at(s, "not one of the names this field takes");
        }
        uint32_t v = 0;
        if (!rd.number(max_of(f.size), &v))
            return false;
        store(p, f.size, v);
        return true;
    }
    case Codec::RECORD:
        return read_record_into(rd, arena, *f.sub, p);
    case Codec::TAG: {
        const char *s = rd.p();
        // In the record form, parts not given stay zero; the usual values below apply only to the
        // short forms.
        if (*s == '{')
            return read_record_into(rd, arena, RecordOf<vlan_info>::record, p);
        vlan_info tag{0x8100u, SWITCH_COS_NONE, 0, SWITCH_VLAN_NONE};
        // The end check keeps a longer word that begins with "none" from passing.
        if (strncmp(s, "none", 4) == 0 && Reader::at_end_of_value(s[4])) {
            rd.skip(4);
        } else {
            uint32_t v = 0;
            // Looked at before number, so that the error lists the forms a tag can take.
            if (*s < '0' || *s > '9')
                return rd.fail_at(s, "a VLAN tag is expected: its VLAN id, none, or {tpid=..,cos=..,vid=..}");
            if (!rd.number(0xFFFFu, &v))
                return false;
            tag.vid = static_cast<uint16_t>(v);
        }
        memcpy(p, &tag, sizeof tag);
        return true;
    }
    case Codec::RULE:
        (void)record;
        return read_rule(rd, p);
    default:
        return read_scalar(rd, f.codec, p, f.size);
    }
}

/* Reads [e,e,...], at most `room` elements, each by read_one(i); *given the elements read. */
template <typename ReadOne> bool read_elements(Reader &rd, uint32_t room, uint32_t *given, ReadOne read_one) {
    if (!rd.eat('['))
        return rd.fail("a list [...] is expected");
    *given = 0;
    if (rd.eat(']'))
        return true;
    for (uint32_t i = 0;; ++i) {
        // Tested before an element is read, so nothing is written past the room. An empty list
        // passes above even when the room is 0.
        if (i >= room) {
            char b[64];
            Text t(b, sizeof b);
            t.put("at most ");
            t.u32(room);
            t.put(" elements");
            return rd.fail(t.c_str());
        }
        // The index is put on the error path for the time of one element: an error inside it names
        // the element, and the pop restores the path for the next.
        const size_t mark = rd.mark();
        rd.push_index(i);
        if (!read_one(i))
            return false;
        rd.pop(mark);
        *given = i + 1;
        if (rd.eat(']'))
            return true;
        if (!rd.eat(','))
            return rd.fail("',' or ']' is expected");
    }
}

/* Reads [v,v,...] into room for `room` elements; *given the elements read. */
bool read_array(Reader &rd, Arena &arena, const Field &f, uint8_t *record, uint8_t *p, uint32_t room, uint32_t *given) {
    return read_elements(rd, room, given, [&](uint32_t i) {
        return read_value(rd, arena, f, record, p + static_cast<size_t>(f.size) * i);
    });
}

/* Reads [v,v,...] into room made as the elements come. */
bool read_growing(Reader &rd, Arena &arena, const Field &f, uint8_t *record, Room &room) {
    return read_elements(rd, room.most, &room.given, [&](uint32_t i) {
        // Asked anew for each element because a growing room moves its data; a pointer from an
        // earlier round may lead to the old copy.
        uint8_t *at = room.at(arena, i);
        return at != nullptr ? read_value(rd, arena, f, record, at) : rd.fail("out of memory");
    });
}

const Field *find_field(const Record &r, const char *name, uint8_t *index) {
    for (uint8_t i = 0; i < r.nfields; ++i) {
        if (strcmp(r.fields[i].name, name) == 0) {
            *index = i;
            return &r.fields[i];
        }
    }
    return nullptr;
}

/*
 * The fields of a record up to its '}'.  A flexible array's elements go to
 * *flex (room made as they are read, at most flex->most), their number to
 * flex->given.
 */
bool read_fields(Reader &rd, Arena &arena, const Record &r, uint8_t *record, Room *flex) {
    if (!rd.eat('{'))
        return rd.fail("a record {field=value,...} is expected");
    if (rd.eat('}'))
        return true;
    // One bit for each field by its index, so a record can have up to 64 fields. The fields may
    // come in any order.
    uint64_t seen = 0;
    for (;;) {
        const char *at = rd.p();
        char name[40];
        if (!rd.name(name, sizeof name))
            return rd.fail("a field name is expected");
        uint8_t index = 0;
        const Field *f = find_field(r, name, &index);
        if (f == nullptr) {
            char b[96];
            Text t(b, sizeof b);
            t.put("no field ");
            t.put(name);
            t.put(" in ");
            t.put(r.name);
            return rd.fail_at(at, t.c_str());
        }
        if ((seen >> index) & 1u)
            return rd.fail_at(at, "a field given twice");
        seen |= 1ull << index;
        if (!rd.eat('='))
            return rd.fail("'=' is expected");
        const size_t mark = rd.mark();
        rd.push_name(f->name);
        if (f->flexible) {
            // Elements have nowhere to go when the record is nested or part of a list, where
            // read_record_into passes no room.
            if (flex == nullptr)
                return rd.fail("no room for these elements");
            if (strncmp(rd.p(), "unread", 6) == 0 && Reader::at_end_of_value(rd.p()[6]))
                rd.skip(6); /* as many as the record counts, zero */
            else if (!read_growing(rd, arena, *f, record, *flex))
                return false;
        } else if (f->count > 1) {
            uint32_t given = 0;
            if (!read_array(rd, arena, *f, record, record + f->offset, f->count, &given))
                return false;
        } else if (!read_value(rd, arena, *f, record, record + f->offset)) {
            return false;
        }
        rd.pop(mark);
        if (rd.eat('}'))
            return true;
        if (!rd.eat(','))
            return rd.fail("',' or '}' is expected");
    }
}

// Looks at the last field alone, as C allows a flexible array only at the end of a struct.
const Field *flexible_field(const Record &r) {
    return r.nfields > 0 && r.fields[r.nfields - 1].flexible ? &r.fields[r.nfields - 1] : nullptr;
}

} // namespace

// Expects zeroed memory at `record`, since fields the line leaves out are not written. A flexible
// array's elements are refused here; read_record makes room for them.
bool read_record_into(Reader &rd, Arena &arena, const Record &r, uint8_t *record) {
    if (r.scalar)
        return read_value(rd, arena, r.fields[0], record, record);
    return read_fields(rd, arena, r, record, nullptr);
}

bool read_record(Reader &rd, Arena &arena, const Record &r, uint8_t **out, uint32_t most_flexible) {
    const Field *flex = flexible_field(r);
    if (flex == nullptr) {
        uint8_t *record = static_cast<uint8_t *>(arena.alloc(r.size));
        if (record == nullptr)
            return rd.fail("out of memory");
        *out = record;
        // *out is set before the fields are read, so after a false it may point to a record filled
        // in part.
        return read_record_into(rd, arena, r, record);
    }
    /* The header first, the elements aside; then the record with room for all of them. */
    uint8_t *header = static_cast<uint8_t *>(arena.alloc(r.size));
    if (header == nullptr)
        return rd.fail("out of memory");
    const char *start = rd.p();
    // The size of the whole record is known only at its '}', as the count and the elements can
    // come in either order.
    Room elements(flex->size, most_flexible);
    if (!read_fields(rd, arena, r, header, &elements))
        return false;
    const uint32_t given = elements.given;
    uint32_t n = load(header + flex->ref_offset, flex->ref_size);
    // Checked before the allocation, so a large count in a line cannot ask for a large block.
    if (n > most_flexible) {
        char b[96];
        Text t(b, sizeof b);
        t.put("counts ");
        t.u32(n);
        t.put(" elements of ");
        t.put(flex->name);
        t.put("; a line gives at most ");
        t.u32(most_flexible);
        return rd.fail_at(start, t.c_str());
    }
    // Takes the larger of the two numbers. A count of 4 with one element given leaves three zero
    // elements, which restores those the writer dropped; a count of 2 with three given makes room
    // for three and leaves the count field at 2.
    if (given > n)
        n = given;
    uint8_t *record = static_cast<uint8_t *>(arena.alloc(r.size + static_cast<size_t>(flex->size) * n));
    if (record == nullptr)
        return rd.fail("out of memory");
    memcpy(record, header, r.size);
    if (given > 0)
        memcpy(record + r.size, elements.data, static_cast<size_t>(flex->size) * given);
    *out = record;
    return true;
}

// Drops zero records at the end as write_record does for arrays; with n 0, or nothing but zeros,
// it writes "[]". The number of records is not in the text. The records must lie r.size bytes
// apart.
void write_list(Text &t, const Record &r, const uint8_t *records, uint32_t n) {
    uint32_t last = n;
    while (last > 0 && all_zero(records + static_cast<size_t>(r.size) * (last - 1), r.size))
        --last;
    t.put('[');
    for (uint32_t k = 0; k < last; ++k) {
        if (k != 0)
            t.put(',');
        write_record(t, r, records + static_cast<size_t>(r.size) * k);
    }
    t.put(']');
}

// The records end up one after another in room.data, and room.given tells how many the list had.
bool read_list(Reader &rd, Arena &arena, const Record &r, Room &room) {
    return read_elements(rd, room.most, &room.given, [&](uint32_t i) {
        uint8_t *at = room.at(arena, i);
        return at != nullptr ? read_record_into(rd, arena, r, at) : rd.fail("out of memory");
    });
}

// Answers the place of element i, growing the room when needed; null when memory runs out. The new
// block is zero beyond the copied elements, as the record readers expect.
uint8_t *Room::at(Arena &arena, uint32_t i) {
    if (i >= capacity) {
        /* doubled each time: what a list gives is seldom more than a few elements */
        uint32_t more = capacity < 4u ? 4u : capacity * 2u;
        // The capacity goes 4, 8, 16 and so on but stops at `most`: with `most` 10 it goes 4, 8,
        // 10.
        if (more > most)
            more = most;
        if (more <= i)
            more = i + 1u;
        auto *p = static_cast<uint8_t *>(arena.alloc(static_cast<size_t>(size) * more));
        if (p == nullptr)
            return nullptr;
        // The old block is not freed; it stays in the arena until that ends.
        if (capacity > 0)
            memcpy(p, data, static_cast<size_t>(size) * capacity);
        data = p;
        capacity = more;
    }
    return data + static_cast<size_t>(size) * i;
}

void describe_record(Text &t, const Record &r) {
    if (r.scalar) {
        t.put("N");
        return;
    }
    t.put('{');
    bool first = true;
    for (uint8_t i = 0; i < r.nfields; ++i) {
        const Field &f = r.fields[i];
        // Leaves out fields whose name begins with rsv; read_fields would still accept them in a
        // line.
        if (strncmp(f.name, "rsv", 3) == 0)
            continue;
        if (!first)
            t.put(',');
        first = false;
        t.put(f.name);
    }
    t.put('}');
}

} // namespace swj
