/*
 * The journal's text form of the host's records (internal): one description
 * per record of qmdrv_switch_types.h that a recorded call takes (each field
 * with its name, offset, codec and count, held to the real layout by the
 * compiler), a growing text buffer, the writer and the reader of a record.
 *
 * The text of a record: {name=value,...}, fields in their order, a field
 * whose bytes are all zero left out; an array [v,v,...] up to its last
 * element that is not zero (an array whose valid elements another field
 * counts stops there); a VLAN tag as its VLAN alone when the rest is the
 * usual (TPID 0x8100, no priority), "none" for no VLAN, else a record; a
 * match value as the member its clause's field type names.  No blank
 * anywhere: a value is one word of a command line.  docs/journal.md has the
 * grammar.
 */
#ifndef SWITCH_JOURNAL_FORMAT_H
#define SWITCH_JOURNAL_FORMAT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "qmdrv_switch_types.h"

namespace swj {

/* ------------------------------------------------------------ descriptions */

enum class Codec : uint8_t {
    U8, /* decimal */
    U16,
    U32,
    I32,
    HEX16,  /* 0x8100 */
    HEX32,  /* flags: 0x8 */
    MAC,    /* 6 bytes: 00:10:94:00:00:01 */
    IPV4,   /* a 32-bit value in host order, dotted: 10.0.0.1 */
    IPV6,   /* 16 bytes in network order: eight groups, 2001:db8:0:0:0:0:0:1 */
    ENUM,   /* a name of the field's list, else a number */
    RECORD, /* a record of its own */
    TAG,    /* vlan_info */
    RULE,   /* switch_rule_field, the member its clause's field type names */
};

struct Record;

struct Field {
    const char *name;
    uint8_t name_length;
    uint32_t offset;
    uint32_t size;  /* bytes of one element */
    uint16_t count; /* elements; 1 for a single value; for a flexible array the most written */
    Codec codec;
    const Record *sub;        /* RECORD, TAG */
    const char *const *names; /* ENUM: by value; a null name prints the number */
    uint8_t nnames;
    uint32_t ref_offset; /* the counting field (arrays), the field type (RULE); UINT32_MAX none */
    uint8_t ref_size;    /* its width in bytes */
    bool flexible;       /* the elements follow the record */

    constexpr Field as(Codec c) const {
        Field f = *this;
        f.codec = c;
        if (c == Codec::MAC || c == Codec::IPV6) { /* a byte array is one value */
            f.size = size * count;
            f.count = 1;
        }
        return f;
    }
    constexpr Field enumerated(const char *const *n, uint8_t count_of_names) const {
        Field f = *this;
        f.codec = Codec::ENUM;
        f.names = n;
        f.nnames = count_of_names;
        return f;
    }
    constexpr Field counted_by(uint32_t offset_of_count, uint8_t width) const {
        Field f = *this;
        f.ref_offset = offset_of_count;
        f.ref_size = width;
        return f;
    }
    constexpr Field at_most(uint16_t n) const {
        Field f = *this;
        f.count = n;
        return f;
    }
};

struct Record {
    const char *name; /* the C type */
    uint32_t size;    /* bytes, a flexible array left out */
    const Field *fields;
    uint8_t nfields;
    bool scalar; /* one value of no name: written without braces */
    /* each field's name in the table of names (its index + 1; 0 until the table is made) */
    uint16_t *name_ids;
};

/* The description of a record type; defined for every type a recorded call takes. */
template <typename T> struct RecordOf;

template <typename M> struct MemberShape {
    using element = M;
    static constexpr uint16_t count = 1;
    static constexpr bool flexible = false;
};
template <typename E, size_t N> struct MemberShape<E[N]> {
    using element = E;
    static constexpr uint16_t count = static_cast<uint16_t>(N);
    static constexpr bool flexible = false;
};
template <typename E> struct MemberShape<E[]> {
    using element = E;
    static constexpr uint16_t count = 0;
    static constexpr bool flexible = true;
};

template <typename E> constexpr Codec codec_of() {
    if constexpr (std::is_same_v<E, uint8_t>)
        return Codec::U8;
    else if constexpr (std::is_same_v<E, uint16_t>)
        return Codec::U16;
    else if constexpr (std::is_same_v<E, uint32_t>)
        return Codec::U32;
    else if constexpr (std::is_same_v<E, int32_t>)
        return Codec::I32;
    else if constexpr (std::is_same_v<E, vlan_info>)
        return Codec::TAG;
    else if constexpr (std::is_same_v<E, switch_rule_field>)
        return Codec::RULE;
    else
        return Codec::RECORD;
}

template <typename E> constexpr const Record *record_ptr() {
    if constexpr (std::is_class_v<E> && !std::is_union_v<E>)
        return &RecordOf<E>::record;
    else
        return nullptr;
}

constexpr uint8_t length_of(const char *s) {
    uint8_t n = 0;
    while (s[n] != '\0')
        ++n;
    return n;
}

template <typename M> constexpr Field make_field(const char *name, uint32_t offset) {
    using S = MemberShape<M>;
    return Field{name,
                 length_of(name),
                 offset,
                 static_cast<uint32_t>(sizeof(typename S::element)),
                 S::count,
                 codec_of<typename S::element>(),
                 record_ptr<typename S::element>(),
                 nullptr,
                 0,
                 UINT32_MAX,
                 0,
                 S::flexible};
}

/* The fields cover the record's bytes in order, with neither gap nor overlap. */
constexpr bool tiles(const Field *fields, size_t n, uint32_t size) {
    uint32_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        if (fields[i].flexible)
            return i + 1 == n && fields[i].offset == size && at == size;
        if (fields[i].offset != at)
            return false;
        at += fields[i].size * fields[i].count;
    }
    return at == size;
}

/* A field of record T: its name and offset from the type, its codec and count from the member's type. */
#define SWJ_FIELD(T, m) ::swj::make_field<decltype(T::m)>(#m, static_cast<uint32_t>(offsetof(T, m)))
/* The field of T that counts the valid elements of an array. */
#define SWJ_COUNTED_BY(T, m) counted_by(static_cast<uint32_t>(offsetof(T, m)), static_cast<uint8_t>(sizeof(T::m)))

/* ------------------------------------------------------------ the records */

inline constexpr const char *kVlanCmdNames[] = {"add", "delete", "replace", "transparent"};
inline constexpr const char *kFieldOpNames[] = {nullptr, "equal", nullptr, "at_most", "at_least"};
inline constexpr const char *kFieldTypeNames[] = {"src_mac",
                                                  "dst_mac",
                                                  "ctpid",
                                                  "cvlan",
                                                  "ccos",
                                                  "stpid",
                                                  "svlan",
                                                  "scos",
                                                  "eth_type",
                                                  "protocol_type",
                                                  "src_ip",
                                                  "dst_ip",
                                                  "dscp",
                                                  "l4_srcport",
                                                  "l4_dstport",
                                                  "ttl",
                                                  "ipv6_traffic_class",
                                                  "ip_version",
                                                  "ipv6_flowlabel",
                                                  "ipv6_src",
                                                  "ipv6_dst",
                                                  "ipv6_src_prefix",
                                                  "ipv6_dst_prefix",
                                                  "ipv6_nextheader"};
static_assert(sizeof kFieldTypeNames / sizeof kFieldTypeNames[0] == SWITCH_FIELD_TYPE_MAX + 1);

/* The members of a match value, by field type. */
struct RuleMember {
    Codec codec;
    uint8_t size;
};
inline constexpr RuleMember kRuleMembers[] = {
    {Codec::MAC, 6}, {Codec::MAC, 6},   {Codec::HEX16, 2}, {Codec::U16, 2}, {Codec::U8, 1},   {Codec::HEX16, 2},
    {Codec::U16, 2}, {Codec::U8, 1},    {Codec::HEX16, 2}, {Codec::U8, 1},  {Codec::IPV4, 4}, {Codec::IPV4, 4},
    {Codec::U8, 1},  {Codec::U16, 2},   {Codec::U16, 2},   {Codec::U8, 1},  {Codec::U8, 1},   {Codec::U8, 1},
    {Codec::U32, 4}, {Codec::IPV6, 16}, {Codec::IPV6, 16}, {Codec::U8, 1},  {Codec::U8, 1},   {Codec::U8, 1}};
static_assert(sizeof kRuleMembers / sizeof kRuleMembers[0] == SWITCH_FIELD_TYPE_MAX + 1);
/* Each member as the union declares it: at offset 0, that wide. */
#define SWJ_MEMBER_IS(type, m)                                                                                         \
    (offsetof(switch_rule_field, m) == 0 && sizeof(switch_rule_field::m) == kRuleMembers[type].size)
static_assert(SWJ_MEMBER_IS(0, src_mac) && SWJ_MEMBER_IS(1, dst_mac) && SWJ_MEMBER_IS(2, ctpid) &&
                  SWJ_MEMBER_IS(3, cvlan) && SWJ_MEMBER_IS(4, ccos) && SWJ_MEMBER_IS(5, stpid) &&
                  SWJ_MEMBER_IS(6, svlan) && SWJ_MEMBER_IS(7, scos) && SWJ_MEMBER_IS(8, eth_type) &&
                  SWJ_MEMBER_IS(9, protocol_type) && SWJ_MEMBER_IS(10, src_ip) && SWJ_MEMBER_IS(11, dst_ip) &&
                  SWJ_MEMBER_IS(12, dscp) && SWJ_MEMBER_IS(13, l4_srcport) && SWJ_MEMBER_IS(14, l4_dstport) &&
                  SWJ_MEMBER_IS(15, ttl) && SWJ_MEMBER_IS(16, ipv6_traffic_class) && SWJ_MEMBER_IS(17, ip_version) &&
                  SWJ_MEMBER_IS(18, ipv6_flowlabel) && SWJ_MEMBER_IS(19, ipv6_src) && SWJ_MEMBER_IS(20, ipv6_dst) &&
                  SWJ_MEMBER_IS(21, ipv6_src_prefix) && SWJ_MEMBER_IS(22, ipv6_dst_prefix) &&
                  SWJ_MEMBER_IS(23, ipv6_nextheader),
              "the match value's members");
#undef SWJ_MEMBER_IS

#define SWJ_N(a) static_cast<uint8_t>(sizeof(a) / sizeof((a)[0]))
/* The description of record T: its fields, held to cover every byte of it. */
#define SWJ_RECORD(T, scalar, ...)                                                                                     \
    template <> struct RecordOf<T> {                                                                                   \
        static constexpr Field fields[] = {__VA_ARGS__};                                                               \
        static_assert(tiles(fields, SWJ_N(fields), sizeof(T)), #T " is described field by field");                     \
        static inline uint16_t name_ids[SWJ_N(fields)] = {};                                                           \
        static constexpr Record record = {#T,      static_cast<uint32_t>(sizeof(T)), fields, SWJ_N(fields), scalar,    \
                                          name_ids};                                                                   \
    };

SWJ_RECORD(uint8_t, true, Field{"", 0, 0, 1, 1, Codec::U8, nullptr, nullptr, 0, UINT32_MAX, 0, false})
SWJ_RECORD(uint32_t, true, Field{"", 0, 0, 4, 1, Codec::U32, nullptr, nullptr, 0, UINT32_MAX, 0, false})
SWJ_RECORD(vlan_info, false, SWJ_FIELD(vlan_info, tpid).as(Codec::HEX16), SWJ_FIELD(vlan_info, cos),
           SWJ_FIELD(vlan_info, rsv), SWJ_FIELD(vlan_info, vid))
SWJ_RECORD(switch_rate_profile, false, SWJ_FIELD(switch_rate_profile, flag).as(Codec::HEX32),
           SWJ_FIELD(switch_rate_profile, cir), SWJ_FIELD(switch_rate_profile, cbs),
           SWJ_FIELD(switch_rate_profile, pir), SWJ_FIELD(switch_rate_profile, ebs))
SWJ_RECORD(switch_profile_t, false,
           SWJ_FIELD(switch_profile_t, field_type).enumerated(kFieldTypeNames, SWJ_N(kFieldTypeNames)),
           SWJ_FIELD(switch_profile_t, field_value).SWJ_COUNTED_BY(switch_profile_t, field_type),
           SWJ_FIELD(switch_profile_t, field_mask).SWJ_COUNTED_BY(switch_profile_t, field_type),
           SWJ_FIELD(switch_profile_t, field_op).enumerated(kFieldOpNames, SWJ_N(kFieldOpNames)))
SWJ_RECORD(switch_vlan_xlate_action, false, SWJ_FIELD(switch_vlan_xlate_action, tpid).as(Codec::HEX16),
           SWJ_FIELD(switch_vlan_xlate_action, new_tpid).as(Codec::HEX16), SWJ_FIELD(switch_vlan_xlate_action, vid),
           SWJ_FIELD(switch_vlan_xlate_action, new_vid), SWJ_FIELD(switch_vlan_xlate_action, cos),
           SWJ_FIELD(switch_vlan_xlate_action, new_cos), SWJ_FIELD(switch_vlan_xlate_action, rsv),
           SWJ_FIELD(switch_vlan_xlate_action, vlan_cmd).enumerated(kVlanCmdNames, SWJ_N(kVlanCmdNames)))
SWJ_RECORD(switch_ul_tunnel_list, false, SWJ_FIELD(switch_ul_tunnel_list, rsv),
           SWJ_FIELD(switch_ul_tunnel_list, ul_tunnel_num),
           SWJ_FIELD(switch_ul_tunnel_list, ul_tunnel_id).SWJ_COUNTED_BY(switch_ul_tunnel_list, ul_tunnel_num))
SWJ_RECORD(
    switch_vlan_xlate_profile, false, SWJ_FIELD(switch_vlan_xlate_profile, vlan_action_flag).as(Codec::HEX32),
    SWJ_FIELD(switch_vlan_xlate_profile, vlan_tunnel_num),
    SWJ_FIELD(switch_vlan_xlate_profile, vlan_tunnel_id).SWJ_COUNTED_BY(switch_vlan_xlate_profile, vlan_tunnel_num),
    SWJ_FIELD(switch_vlan_xlate_profile, ul_tunnel_list_num),
    SWJ_FIELD(switch_vlan_xlate_profile, ul_tunnel_list).SWJ_COUNTED_BY(switch_vlan_xlate_profile, ul_tunnel_list_num),
    SWJ_FIELD(switch_vlan_xlate_profile, vlan_action_num), SWJ_FIELD(switch_vlan_xlate_profile, up_clauses_num),
    SWJ_FIELD(switch_vlan_xlate_profile, dn_clauses_num), SWJ_FIELD(switch_vlan_xlate_profile, rsv),
    SWJ_FIELD(switch_vlan_xlate_profile, up_clauses), SWJ_FIELD(switch_vlan_xlate_profile, dn_clauses),
    SWJ_FIELD(switch_vlan_xlate_profile, up_rate), SWJ_FIELD(switch_vlan_xlate_profile, dn_rate),
    SWJ_FIELD(switch_vlan_xlate_profile, vlan_action))
SWJ_RECORD(
    onu_vlan_service, false, SWJ_FIELD(onu_vlan_service, onu_id), SWJ_FIELD(onu_vlan_service, onu_service_num),
    SWJ_FIELD(onu_vlan_service, up_rate), SWJ_FIELD(onu_vlan_service, dn_rate),
    SWJ_FIELD(onu_vlan_service, services).SWJ_COUNTED_BY(onu_vlan_service, onu_service_num).at_most(SWITCH_TUNNEL_NUM))
SWJ_RECORD(switch_transparent_elem, false, SWJ_FIELD(switch_transparent_elem, veip_index),
           SWJ_FIELD(switch_transparent_elem, rsv0), SWJ_FIELD(switch_transparent_elem, in_cvlan),
           SWJ_FIELD(switch_transparent_elem, in_svlan), SWJ_FIELD(switch_transparent_elem, tunnel_id),
           SWJ_FIELD(switch_transparent_elem, ip_type), SWJ_FIELD(switch_transparent_elem, rsv1),
           SWJ_FIELD(switch_transparent_elem, ip_spoof_en), SWJ_FIELD(switch_transparent_elem, rsv2))
SWJ_RECORD(switch_private_service, false, SWJ_FIELD(switch_private_service, vlan_id),
           SWJ_FIELD(switch_private_service, tunnel_id))
SWJ_RECORD(switch_scvlan_t, false, SWJ_FIELD(switch_scvlan_t, svlan), SWJ_FIELD(switch_scvlan_t, cvlan))
SWJ_RECORD(ip_addr_detail, false, SWJ_FIELD(ip_addr_detail, ip_type),
           SWJ_FIELD(ip_addr_detail, ipv4_addr).as(Codec::IPV4), SWJ_FIELD(ip_addr_detail, ipv4_mask_len),
           SWJ_FIELD(ip_addr_detail, ipv6_addr).as(Codec::IPV6), SWJ_FIELD(ip_addr_detail, ipv6_prefix_len))
SWJ_RECORD(switch_rate_t, false, SWJ_FIELD(switch_rate_t, cir), SWJ_FIELD(switch_rate_t, cbs),
           SWJ_FIELD(switch_rate_t, pir), SWJ_FIELD(switch_rate_t, ebs))
SWJ_RECORD(switch_acl_action, false, SWJ_FIELD(switch_acl_action, type),
           SWJ_FIELD(switch_acl_action, flags).as(Codec::HEX32), SWJ_FIELD(switch_acl_action, rsv),
           SWJ_FIELD(switch_acl_action, param))
SWJ_RECORD(acl_rule, false, SWJ_FIELD(acl_rule, clause_num), SWJ_FIELD(acl_rule, action_num), SWJ_FIELD(acl_rule, rsv),
           SWJ_FIELD(acl_rule, clauses), SWJ_FIELD(acl_rule, actions))
SWJ_RECORD(in_port_info, false, SWJ_FIELD(in_port_info, port_type), SWJ_FIELD(in_port_info, port))
SWJ_RECORD(switch_manage_mode_t, false, SWJ_FIELD(switch_manage_mode_t, mode), SWJ_FIELD(switch_manage_mode_t, word1),
           SWJ_FIELD(switch_manage_mode_t, word2))
SWJ_RECORD(switch_pktsuppress_t, false, SWJ_FIELD(switch_pktsuppress_t, enable), SWJ_FIELD(switch_pktsuppress_t, pps))
SWJ_RECORD(switch_port_capability_t, false, SWJ_FIELD(switch_port_capability_t, type),
           SWJ_FIELD(switch_port_capability_t, value))
#undef SWJ_RECORD

/* ------------------------------------------------------------ text */

/*
 * A text that grows: it starts in a buffer it is given and moves to the
 * heap when that is full.  When memory runs out it stops growing and says
 * so (failed()).
 *
 * A compact text writes each "name=" of a parameter or a field as one byte
 * of 0x80 and above (two, 0xFF and 1 to 255, past the first 127 names; a
 * compact text holds no NUL, so that it is kept NUL-terminated):
 * what the journal keeps in memory, a third of the size, and what expand()
 * makes the readable text of again.
 */
class Text {
public:
    Text(char *initial, size_t capacity, bool compact = false)
        : data_(initial), initial_(initial), capacity_(capacity), compact_(compact) {}
    ~Text();
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;

    void put(char c) {
        if (length_ + 1 < capacity_ || grow(1))
            data_[length_++] = c;
    }
    void put(const char *s, size_t n) {
        if (length_ + n < capacity_ || grow(n)) {
            memcpy(data_ + length_, s, n);
            length_ += n;
        }
    }
    void put(const char *s);
    /* "name=", or its byte in a compact text; id: its place in the table of names + 1, 0 when not known. */
    void name(uint16_t id, const char *s, uint8_t n);
    void name(const char *s, uint8_t n) {
        if (compact_)
            compact_name(s, n);
        else
            readable_name(s, n);
    }
    void u32(uint32_t v);
    void i32(int32_t v);
    void hex(uint32_t v, unsigned min_digits = 1); /* 0x... */
    void hex_digits(uint32_t v, unsigned digits);  /* no prefix, exactly digits */

    const char *c_str() {
        if (length_ < capacity_)
            data_[length_] = '\0';
        return data_;
    }
    size_t size() const { return length_; }
    /* The length of the readable text (the same as size() unless compact). */
    size_t readable_size() const { return length_ + expanded_; }
    bool compact() const { return compact_; }
    bool failed() const { return failed_; }
    void clear() {
        length_ = 0;
        expanded_ = 0;
    }

private:
    bool grow(size_t more);

    char *data_;
    char *initial_;
    size_t capacity_;
    size_t length_ = 0;
    size_t expanded_ = 0; /* what the names written as bytes add to the readable text */
    bool compact_;
    bool failed_ = false;
    void compact_name(const char *s, uint8_t n);
    void readable_name(const char *s, uint8_t n);
    void name_of(int32_t index, const char *s, uint8_t n);
};

/* Makes the table of names (once): the ids of names are read after it. */
void make_names();

/* The most names a compact text writes as bytes. */
constexpr size_t kCompactNamesMax = 127u + 255u;

/* The readable "name=" of a compact name's index ("" when there is none). */
const char *compact_name_text(uint32_t index, uint8_t *length);

/* Gives out(p, n) the readable text of compact bytes, piece by piece. */
template <typename Out> void expand_pieces(const char *p, size_t n, Out &&out) {
    size_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = static_cast<uint8_t>(p[i]);
        if (c < 0x80u)
            continue;
        if (i > run)
            out(p + run, i - run);
        uint32_t index = c - 0x80u;
        if (c == 0xFFu) {
            if (i + 1 >= n)
                return; /* cut inside a name */
            index = 126u + static_cast<uint8_t>(p[++i]);
        }
        uint8_t length = 0;
        const char *name = compact_name_text(index, &length);
        if (length > 0)
            out(name, length);
        run = i + 1;
    }
    if (run < n)
        out(p + run, n - run);
}

/* Bytes past the end of the readable text that expand_into() may write over. */
constexpr size_t kExpandSlack = 32;
/*
 * Writes the readable text of compact bytes to out, which has room for
 * that text and kExpandSlack bytes more (written over, not part of it);
 * answers the readable text's length.  The same text as expand_pieces(),
 * made a word of plain bytes and a name at a time.
 */
size_t expand_into(const char *p, size_t n, char *out);

/* The length of the readable text of compact bytes. */
size_t readable_length(const char *p, size_t n);

/* The most compact bytes of p, at most `most`, that end between names. */
size_t compact_cut(const char *p, size_t n, size_t most);

/* Bytes all zero. */
bool all_zero(const uint8_t *p, size_t n);

/* The elements of an array field that are valid: its count, or fewer when another field counts them. */
uint32_t valid_elements(const Field &f, const uint8_t *record);

/*
 * Writes a record: {field=value,...}, or the value alone for a scalar
 * record.  A flexible array's elements follow the record, as many as its
 * counting field says (at most the field's count).
 */
void write_record(Text &t, const Record &r, const uint8_t *record);

/* ------------------------------------------------------------ reading */

/* Memory of a line being read: every block is freed with the arena. */
class Arena {
public:
    Arena() = default;
    ~Arena();
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;
    /* n zero bytes, aligned for any record; null when memory ran out. */
    void *alloc(size_t n);

private:
    struct Block {
        Block *next;
        size_t pad;
    };
    Block *blocks_ = nullptr;
};

/*
 * Where a line is read, and the first error: "column C: <path>: <what>".
 * The path names the parameter, then the fields and elements inside.
 */
class Reader {
public:
    Reader(const char *line, const char *start, char *error, size_t error_size)
        : line_(line), p_(start), error_(error), error_size_(error_size) {}

    const char *p() const { return p_; }
    void skip(size_t n) { p_ += n; }
    void set(const char *p) { p_ = p; }
    bool failed() const { return failed_; }
    /* Records the first error at the reading place; false. */
    bool fail(const char *what);
    bool fail_at(const char *at, const char *what);

    /* The path of what is read, for the errors. */
    void push_name(const char *name);
    void push_index(uint32_t i);
    size_t mark() const { return path_length_; }
    void pop(size_t mark) {
        path_length_ = mark;
        path_[path_length_] = '\0';
    }

    bool eat(char c) {
        if (*p_ != c)
            return false;
        ++p_;
        return true;
    }
    /* The end of a value: ',', '}', ']', a blank or the end of the line. */
    static bool at_end_of_value(char c) { return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\0'; }

    /* Reads a name (letters, digits, _) into out; false when there is none. */
    bool name(char *out, size_t size);
    /* An unsigned number (decimal, or hexadecimal after 0x) up to max. */
    bool number(uint64_t max, uint32_t *out);
    bool signed_number(int32_t *out);

private:
    const char *line_;
    const char *p_;
    char *error_;
    size_t error_size_;
    bool failed_ = false;
    char path_[192] = {0};
    size_t path_length_ = 0;
};

/*
 * Reads a record written by write_record into `record` (zeroed, r.size
 * bytes), or for a record with a flexible array a new record from the arena
 * with room for max(its count, the elements given) of them; *out is the
 * record read.  `most_flexible` bounds the flexible elements.
 */
bool read_record(Reader &rd, Arena &arena, const Record &r, uint8_t **out, uint32_t most_flexible);
/* The same into a record already there (no flexible array). */
bool read_record_into(Reader &rd, Arena &arena, const Record &r, uint8_t *record);
/*
 * Room for the elements of a list, made in the arena as they are read (zero
 * bytes), so that a list of a few elements does not take room for the most
 * it may have.
 */
struct Room {
    Room(uint32_t element_size, uint32_t most_elements) : size(element_size), most(most_elements) {}
    /* Element i (room made for it, the elements before it kept); null when memory ran out. */
    uint8_t *at(Arena &arena, uint32_t i);

    uint32_t size; /* bytes of an element */
    uint32_t most; /* elements a list may give */
    uint8_t *data = nullptr;
    uint32_t capacity = 0; /* elements there is room for */
    uint32_t given = 0;    /* elements read */
};
/* A list [r,r,...] of records (or of values, for a scalar record), at most room.most of them. */
bool read_list(Reader &rd, Arena &arena, const Record &r, Room &room);
/* A MAC address aa:bb:cc:dd:ee:ff into six bytes. */
bool read_mac(Reader &rd, uint8_t *mac);

/* Writes n records (values, for a scalar record) as [r,r,...], up to the last that is not zero. */
void write_list(Text &t, const Record &r, const uint8_t *records, uint32_t n);
/* Writes six bytes as aa:bb:cc:dd:ee:ff. */
void write_mac(Text &t, const uint8_t *mac);

/* Help text of a record: its fields as {a,b,c} (scalars: their codec's name). */
void describe_record(Text &t, const Record &r);

/* The descriptions of the host's records, for the tests. */
const Record *const *all_records(size_t *n);
/* The names of the recorded calls' parameters (the journal's table gives them), and
 * where to note each one's place in the table of names (its index + 1). */
size_t count_of_parameter_names();
const char *parameter_name(size_t i);
uint16_t *parameter_name_id(size_t i);

} // namespace swj

#endif /* SWITCH_JOURNAL_FORMAT_H */
