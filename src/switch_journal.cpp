/*
 * The journal: the table of the calls it records, the recording hook of the
 * exported functions, the ring and the file it writes to, the running
 * configuration, and the reading and performing of a line
 * (qmdrv_switch_journal.h; docs/journal.md).
 */
#include "switch_journal.h"
#include "switch_warm.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <new>
#include <type_traits>
#include <utility>

#include "qmdrv_switch_api.h"
#include "qmdrv_switch_host.h"
#include "switch_common.h"

namespace swj {

/* ------------------------------------------------------------ the table */

/* Reached only when a row of the lists is wrong: the table does not build
 * (a call of a function that is not constexpr, named for what is wrong). */
void a_recorded_call_has_no_rule_in_qmdrv_switch_journal_def();
void a_rule_key_names_no_parameter_or_field_of_its_call();
void a_rule_key_field_is_no_number();
void a_counted_parameter_has_no_most_in_qmdrv_switch_journal_def();
void a_key_is_too_long();
void a_key_is_shorter_than_its_group_needs();

namespace {

constexpr bool same(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}
constexpr bool same_n(const char *a, size_t n, const char *b) {
    for (size_t i = 0; i < n; ++i)
        if (b[i] == '\0' || a[i] != b[i])
            return false;
    return b[n] == '\0';
}

struct RuleSpec {
    const char *op;
    Rule rule;
    uint8_t groups;
    const char *keys;
};
struct CountSpec {
    const char *op;
    const char *param;
    uint16_t most;
};

using namespace groups;
constexpr RuleSpec kRules[] = {
#define SWITCH_JOURNAL_RULE(op, rule, groups, keys) {#op, Rule::rule, static_cast<uint8_t>(groups), keys},
#define SWITCH_JOURNAL_COUNT(op, param, most)
#include "qmdrv_switch_journal.def"
#undef SWITCH_JOURNAL_RULE
#undef SWITCH_JOURNAL_COUNT
};
constexpr CountSpec kCounts[] = {
#define SWITCH_JOURNAL_RULE(op, rule, groups, keys)
#define SWITCH_JOURNAL_COUNT(op, param, most) {#op, #param, most},
#include "qmdrv_switch_journal.def"
#undef SWITCH_JOURNAL_RULE
#undef SWITCH_JOURNAL_COUNT
};

/* The words of a group's key that pick its index bucket. */
constexpr uint8_t scope_words(uint8_t group_bit) {
    switch (group_bit) {
    case PORT_SERVICE:
        return 1;
    case MC_MEMBER:
        return 6;
    case ACL:
        return 4;
    default:
        return 2;
    }
}

template <typename P> constexpr bool param_has_record() {
    if constexpr (std::is_pointer_v<P>) {
        using T = std::remove_cv_t<std::remove_pointer_t<P>>;
        return requires { RecordOf<T>::record; };
    } else {
        return false;
    }
}
template <typename P> constexpr const Record *param_record() {
    if constexpr (param_has_record<P>())
        return &RecordOf<std::remove_cv_t<std::remove_pointer_t<P>>>::record;
    else
        return nullptr;
}

constexpr bool is_number(const char *s) {
    if (*s == '\0')
        return false;
    for (; *s != '\0'; ++s)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}
constexpr uint16_t number_of(const char *s) {
    uint32_t v = 0;
    for (; *s != '\0'; ++s)
        v = v * 10u + static_cast<uint32_t>(*s - '0');
    return static_cast<uint16_t>(v);
}

constexpr Param make_param(const char *name, Role role, const Record *record, const char *count, bool has_record) {
    return Param{name, role, record, count, -1, 0, 0, has_record};
}

/* The counts of a call's parameters, resolved against its other parameters and the COUNT rows. */
template <size_t N> constexpr std::array<Param, N> resolve_params(const char *op, std::array<Param, N> ps) {
    for (Param &p : ps) {
        if (p.role != Role::IN_N && p.role != Role::OUT_N)
            continue;
        if (is_number(p.count)) {
            p.count_fixed = number_of(p.count);
            p.most = p.count_fixed;
            continue;
        }
        for (size_t i = 0; i < N; ++i)
            if (same(ps[i].name, p.count))
                p.count_param = static_cast<int8_t>(i);
        bool found = false;
        for (const CountSpec &c : kCounts) {
            if (same(c.op, op) && same(c.param, p.name)) {
                p.most = c.most;
                found = true;
            }
        }
        if (!found || p.count_param < 0)
            a_counted_parameter_has_no_most_in_qmdrv_switch_journal_def();
    }
    return ps;
}

constexpr uint8_t words_of(const KeyPart &k) { return k.kind == KeyPart::RECORD || k.kind == KeyPart::MAC ? 2 : 1; }

/* A call's entry: its rule and key from qmdrv_switch_journal.def. */
constexpr Op make_op(const char *name, const char *family, const Param *ps, uint8_t n,
                     int32_t (*perform)(const uintptr_t *)) {
    Op o{name, family, ps, n, Rule::KEEP, 0, {}, 0, 0, perform};
    const RuleSpec *r = nullptr;
    for (const RuleSpec &s : kRules)
        if (same(s.op, name))
            r = &s;
    if (r == nullptr)
        a_recorded_call_has_no_rule_in_qmdrv_switch_journal_def();
    o.rule = r->rule;
    o.groups = r->groups;
    for (const char *k = r->keys; *k != '\0';) {
        while (*k == ' ')
            ++k;
        const char *end = k;
        while (*end != '\0' && *end != ' ')
            ++end;
        const char *dot = k;
        while (dot < end && *dot != '.')
            ++dot;
        if (o.nkey >= kKeyPartsMax)
            a_key_is_too_long();
        int found = -1;
        for (uint8_t i = 0; i < n; ++i)
            if (same_n(k, static_cast<size_t>(dot - k), ps[i].name))
                found = i;
        if (found < 0)
            a_rule_key_names_no_parameter_or_field_of_its_call();
        KeyPart part{KeyPart::VALUE, static_cast<uint8_t>(found), 0, 0};
        const Param &p = ps[found];
        if (dot < end) {
            if (p.role != Role::IN || !p.has_record)
                a_rule_key_names_no_parameter_or_field_of_its_call();
            int field = -1; /* by index: addresses do not compare in a constant expression everywhere */
            for (uint8_t i = 0; i < p.record->nfields; ++i)
                if (same_n(dot + 1, static_cast<size_t>(end - dot - 1), p.record->fields[i].name))
                    field = i;
            if (field < 0)
                a_rule_key_names_no_parameter_or_field_of_its_call();
            const Field *f = &p.record->fields[field];
            if (f->count != 1 || f->size > 4 || f->codec == Codec::RECORD || f->codec == Codec::TAG)
                a_rule_key_field_is_no_number();
            part = KeyPart{KeyPart::FIELD, static_cast<uint8_t>(found), static_cast<uint16_t>(f->offset),
                           static_cast<uint8_t>(f->size)};
        } else if (p.role == Role::IN || p.role == Role::IN_N) {
            part.kind = KeyPart::RECORD;
        } else if (p.role == Role::MAC) {
            part.kind = KeyPart::MAC;
        }
        o.key[o.nkey++] = part;
        o.key_words = static_cast<uint8_t>(o.key_words + words_of(part));
        k = end;
    }
    if (o.key_words > kKeyWordsMax)
        a_key_is_too_long();
    for (unsigned g = 0; g < kGroupNum; ++g)
        if (((o.groups >> g) & 1u) != 0 && o.key_words < scope_words(static_cast<uint8_t>(1u << g)))
            a_key_is_shorter_than_its_group_needs();
    return o;
}

/* The exported function called with words as its arguments. */
template <typename T> T from_word(uintptr_t w) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(w);
    else
        return static_cast<T>(static_cast<uint32_t>(w));
}
template <typename... P, size_t... I>
int32_t call_with(int32_t (*fn)(P...), const uintptr_t *w, std::index_sequence<I...>) {
    return fn(from_word<P>(w[I])...);
}
template <typename... P> int32_t call_words(int32_t (*fn)(P...), const uintptr_t *w) {
    return call_with(fn, w, std::index_sequence_for<P...>{});
}
template <auto Fn> int32_t perform_words(const uintptr_t *w) {
    (void)w;
    return call_words(Fn, w);
}

/* The parameters of every recorded call. */
#define SWJ_PARAM(role, public_type, impl_type, name, count)                                                           \
    make_param(#name, Role::role, param_record<public_type>(), #count, param_has_record<public_type>())
#define SWITCH_API_OP(family, op, form, kind, dispatch, impl, params) SWJ_PARAMS_##kind(op, params)
#define SWJ_PARAMS_CHANGE(op, params)                                                                                  \
    constexpr auto kParams_##op = resolve_params(#op, std::array{SWITCH_API_PARAMS(SWJ_PARAM, params)});
#define SWJ_PARAMS_QUERY(op, params)
#define SWJ_PARAMS_SEND(op, params)
#define SWJ_PARAMS_NOOP(op, params)
#include "qmdrv_switch_ops.def"
#undef SWITCH_API_OP
#define SWITCH_HOST_OP(family, name, kind, params)                                                                     \
    constexpr auto kParams_##name = resolve_params(#name, std::array{SWITCH_API_PARAMS(SWJ_PARAM, params)});
#define SWITCH_HOST_OP0(family, name, kind)
#include "qmdrv_switch_host_ops.def"
#undef SWITCH_HOST_OP
#undef SWITCH_HOST_OP0

constexpr Op kOps[] = {
#define SWITCH_API_OP(family, op, form, kind, dispatch, impl, params) SWJ_ENTRY_##kind(family, op)
#define SWJ_ENTRY_CHANGE(family, op)                                                                                   \
    make_op(#op, #family, kParams_##op.data(), static_cast<uint8_t>(kParams_##op.size()),                              \
            &perform_words<&qmdrv_switch_##op>),
#define SWJ_ENTRY_QUERY(family, op)
#define SWJ_ENTRY_SEND(family, op)
#define SWJ_ENTRY_NOOP(family, op)
#include "qmdrv_switch_ops.def"
#undef SWITCH_API_OP
#define SWITCH_HOST_OP(family, name, kind, params)                                                                     \
    make_op(#name, #family, kParams_##name.data(), static_cast<uint8_t>(kParams_##name.size()),                        \
            &perform_words<&::name>),
#define SWITCH_HOST_OP0(family, name, kind) make_op(#name, #family, nullptr, 0, &perform_words<&::name>),
#include "qmdrv_switch_host_ops.def"
#undef SWITCH_HOST_OP
#undef SWITCH_HOST_OP0
};
static_assert(sizeof kOps / sizeof kOps[0] == SWJ_OP_COUNT, "one entry per recorded call");
static_assert(sizeof kRules / sizeof kRules[0] == SWJ_OP_COUNT,
              "qmdrv_switch_journal.def has one rule per recorded call, and none for another call");

constexpr size_t counted_params() {
    size_t n = 0;
    for (const Op &o : kOps)
        for (uint8_t i = 0; i < o.nparams; ++i)
            n += o.params[i].role == Role::IN_N && o.params[i].count_param >= 0 ? 1u : 0u;
    return n;
}
static_assert(sizeof kCounts / sizeof kCounts[0] == counted_params(),
              "qmdrv_switch_journal.def has one COUNT row per counted parameter of a recorded call");

} // namespace

const Op &op(uint16_t index) { return kOps[index]; }

namespace {
constexpr size_t parameters_in_all() {
    size_t n = 0;
    for (const Op &o : kOps)
        n += o.nparams;
    return n;
}
} // namespace

size_t count_of_parameter_names() { return parameters_in_all(); }

const char *parameter_name(size_t i) {
    for (const Op &o : kOps) {
        if (i < o.nparams)
            return o.params[i].name;
        i -= o.nparams;
    }
    return nullptr;
}

namespace {
/* Each parameter's place in the table of names + 1, in the order of parameter_name(). */
uint16_t s_parameter_name_ids[parameters_in_all()];
/* Where a call's parameters start among them. */
constexpr std::array<uint16_t, SWJ_OP_COUNT> kFirstParameter = [] {
    std::array<uint16_t, SWJ_OP_COUNT> a{};
    uint16_t n = 0;
    for (size_t i = 0; i < SWJ_OP_COUNT; ++i) {
        a[i] = n;
        n = static_cast<uint16_t>(n + kOps[i].nparams);
    }
    return a;
}();
} // namespace

uint16_t *parameter_name_id(size_t i) { return &s_parameter_name_ids[i]; }
uint16_t op_count() { return SWJ_OP_COUNT; }

int32_t find_op(const char *name, size_t length) {
    for (uint16_t i = 0; i < SWJ_OP_COUNT; ++i)
        if (same_n(name, length, kOps[i].name))
            return i;
    return -1;
}

} // namespace swj

/* ------------------------------------------------------------ state */

extern "C" {
bep_sem_t g_switch_journal_lock = nullptr;
switch_journal_state g_switch_journal;
char g_switch_journal_ring[QMDRV_JOURNAL_RING_BYTES];
}

namespace swj {

namespace {

switch_journal_state &st() { return g_switch_journal; }

/* The lock, created by the first call that needs it (calls come before start-up too). */
bep_sem_t journal_lock() {
    bep_sem_t s = __atomic_load_n(&g_switch_journal_lock, __ATOMIC_ACQUIRE);
    if (s != nullptr)
        return s;
    static const bep_sem_t created = [] {
        bep_sem_t c = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
        __atomic_store_n(&g_switch_journal_lock, c, __ATOMIC_RELEASE);
        return c;
    }();
    return created;
}

/* Bytes of the ring a number of lines may use: 256 a line (their text compact), at most the whole ring. */
uint32_t ring_room_for(uint32_t lines) {
    const uint64_t room = static_cast<uint64_t>(lines) * 256u;
    return room > QMDRV_JOURNAL_RING_BYTES ? QMDRV_JOURNAL_RING_BYTES : static_cast<uint32_t>(room);
}

uint32_t ring_lines() { return st().ring_chosen ? st().ring_lines : QMDRV_JOURNAL_RING_DEFAULT_LINES; }

/* A piece of a line: plain text, or compact (readable longer than n). */
struct Piece {
    const char *p;
    size_t n;
    size_t readable;
};

/* ------------------------------------------------------------ the ring */

/*
 * The ring keeps lines as they are given (a call's text compact) and each
 * line in one run of its bytes: a line that would pass the ring's end
 * starts again at its beginning.
 */
void ring_append(const Piece *pieces, unsigned n) {
    switch_journal_state &s = st();
    const uint32_t lines = ring_lines();
    if (lines == 0)
        return;
    if (s.ring_room == 0)
        s.ring_room = ring_room_for(lines);
    size_t length = 0;
    for (unsigned i = 0; i < n; ++i)
        length += pieces[i].n;
    /* A line longer than a quarter of the ring is kept cut, its end marked. */
    static const char kCut[] = " ...(cut)\n";
    const size_t most = s.ring_room / 4u;
    const bool cut = length > most;
    size_t keep[4] = {0, 0, 0, 0};
    size_t readable = 0;
    size_t left = cut ? most - (sizeof kCut - 1) : length;
    for (unsigned i = 0; i < n && i < 4; ++i) {
        const Piece &piece = pieces[i];
        keep[i] = piece.n <= left ? piece.n : piece.readable != piece.n ? compact_cut(piece.p, piece.n, left) : left;
        readable += keep[i] == piece.n          ? piece.readable
                    : piece.readable != piece.n ? readable_length(piece.p, keep[i])
                                                : keep[i];
        left -= keep[i];
    }
    if (cut)
        readable += sizeof kCut - 1;
    const uint32_t total = static_cast<uint32_t>((cut ? most : length) - left);
    const uint32_t at = s.ring_end % s.ring_room;
    const uint32_t pad = at + total > s.ring_room ? s.ring_room - at : 0u;
    while (s.ring_held > 0 &&
           (s.ring_held >= lines || s.ring_end + pad - s.lines[s.ring_first].start + total > s.ring_room)) {
        s.ring_first = (s.ring_first + 1u) % QMDRV_JOURNAL_RING_MAX_LINES;
        --s.ring_held;
    }
    s.ring_end += pad;
    if (s.ring_end > 0x80000000u) {
        /* the count of bytes brought down by whole rings, long before it would wrap */
        const uint32_t base = s.ring_held > 0 ? s.lines[s.ring_first].start : s.ring_end;
        const uint32_t k = base / s.ring_room * s.ring_room;
        for (uint32_t i = 0; i < s.ring_held; ++i)
            s.lines[(s.ring_first + i) % QMDRV_JOURNAL_RING_MAX_LINES].start -= k;
        s.ring_end -= k;
    }
    const uint32_t start = s.ring_end;
    char *to = g_switch_journal_ring + start % s.ring_room;
    for (unsigned i = 0; i < n && i < 4; ++i) {
        memcpy(to, pieces[i].p, keep[i]);
        to += keep[i];
    }
    if (cut)
        memcpy(to, kCut, sizeof kCut - 1);
    s.ring_end += total;
    const uint32_t slot = (s.ring_first + s.ring_held) % QMDRV_JOURNAL_RING_MAX_LINES;
    s.lines[slot] = switch_journal_ring_line{start, total, static_cast<uint32_t>(readable)};
    ++s.ring_held;
}

/* Copies the last `last` lines (0: all), readable, to out, or counts them when out is null. */
size_t ring_copy(uint32_t last, char *out) {
    const switch_journal_state &s = st();
    const uint32_t n = last == 0 || last > s.ring_held ? s.ring_held : last;
    size_t done = 0;
    for (uint32_t k = s.ring_held - n; k < s.ring_held; ++k) {
        const switch_journal_ring_line &l = s.lines[(s.ring_first + k) % QMDRV_JOURNAL_RING_MAX_LINES];
        if (out == nullptr) {
            done += l.readable;
            continue;
        }
        expand_pieces(g_switch_journal_ring + l.start % s.ring_room, l.length, [&](const char *p, size_t m) {
            memcpy(out + done, p, m);
            done += m;
        });
    }
    return done;
}

/* ------------------------------------------------------------ the entries' memory */

constexpr size_t kChunkHead = (sizeof(switch_journal_chunk) + SWITCH_JOURNAL_BLOCK_STEP - 1u) &
                              ~static_cast<size_t>(SWITCH_JOURNAL_BLOCK_STEP - 1u);
constexpr size_t kLargestBlock = SWITCH_JOURNAL_BLOCK_CLASSES * SWITCH_JOURNAL_BLOCK_STEP;
static_assert(alignof(switch_journal_entry) <= SWITCH_JOURNAL_BLOCK_STEP, "a block holds an entry aligned");
static_assert(alignof(switch_journal_free_block) <= SWITCH_JOURNAL_BLOCK_STEP, "a block holds a free block aligned");
static_assert(kLargestBlock + kChunkHead <= SWITCH_JOURNAL_CHUNK_BYTES, "a chunk holds the largest block");
static_assert(SWITCH_JOURNAL_CHUNK_BYTES == 0x10000u, "a reference's low 16 bits are an offset in a chunk");
static_assert(SWITCH_JOURNAL_CHUNK_SLOTS <= 0x10000u, "a reference's high 16 bits are a slot");
static_assert(kChunkHead > 0, "no block starts a chunk: no reference is 0");

#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23; /* Linux 5.14 on; an earlier kernel refuses it */
#endif

switch_journal_chunk *chunk_of(const void *block) {
    return reinterpret_cast<switch_journal_chunk *>(reinterpret_cast<uintptr_t>(block) &
                                                    ~static_cast<uintptr_t>(SWITCH_JOURNAL_CHUNK_BYTES - 1u));
}

/* The block a reference names. */
void *block_at(switch_journal_ref r) {
    return reinterpret_cast<char *>(st().slots[r >> 16]) + (r & (SWITCH_JOURNAL_CHUNK_BYTES - 1u));
}

switch_journal_entry *at(switch_journal_ref r) {
    return r == 0 ? nullptr : static_cast<switch_journal_entry *>(block_at(r));
}

switch_journal_ref ref_of(const void *block) {
    if (block == nullptr)
        return 0;
    const switch_journal_chunk *c = chunk_of(block);
    return c->slot << 16 | static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(c));
}

/* The words of an entry's key: its call's. */
unsigned key_words_of(const switch_journal_entry &e) { return kOps[e.op].key_words; }

/* The call's text of an entry after its name (compact, NUL-terminated). */
const char *entry_text(const switch_journal_entry &e) {
    const char *body = reinterpret_cast<const char *>(e.key + key_words_of(e));
    if ((e.flags & SWITCH_JOURNAL_TEXT_APART) == 0)
        return body;
    const switch_journal_apart *apart = nullptr;
    memcpy(&apart, body, sizeof apart);
    return apart->text;
}

/* The length of the readable text of an entry's whole call. */
size_t entry_readable(const switch_journal_entry &e) {
    const char *text = entry_text(e);
    return strlen(kOps[e.op].name) + readable_length(text, strlen(text));
}

/* The bytes of an entry's block: its header, key and text (or the text's address). */
size_t entry_bytes(uint16_t op, size_t text_length, bool apart) {
    const size_t n = offsetof(switch_journal_entry, key) + kOps[op].key_words * sizeof(uint32_t) +
                     (apart ? sizeof(switch_journal_apart *) : text_length + 1u);
    return (n + SWITCH_JOURNAL_BLOCK_STEP - 1u) & ~static_cast<size_t>(SWITCH_JOURNAL_BLOCK_STEP - 1u);
}

/* Empty chunks kept for the next entries, at least. */
constexpr uint32_t kSpareChunks = 4;

/* A free slot for a chunk; false when every slot is taken. */
bool slot_for(switch_journal_chunk *c) {
    switch_journal_state &s = st();
    uint32_t slot = 0;
    while (slot < s.slots_used && s.slots[slot] != nullptr)
        ++slot;
    if (slot == SWITCH_JOURNAL_CHUNK_SLOTS)
        return false;
    if (slot == s.slots_used)
        ++s.slots_used;
    s.slots[slot] = c;
    c->slot = slot;
    return true;
}

/* A chunk of the system, aligned to its size (its blocks find it so), its pages given at once. */
switch_journal_chunk *chunk_new() {
    switch_journal_state &s = st();
    if (switch_journal_chunk *spare = s.spare_chunks) {
        s.spare_chunks = spare->next;
        --s.spare_count;
        spare->next = s.chunks;
        s.chunks = spare;
        ++s.chunk_count;
        return spare;
    }
    const size_t size = SWITCH_JOURNAL_CHUNK_BYTES;
    void *p = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (at + size - 1u) & ~static_cast<uintptr_t>(size - 1u);
    if (aligned > at)
        (void)munmap(p, aligned - at);
    if (aligned + size < at + 2 * size)
        (void)munmap(reinterpret_cast<void *>(aligned + size), at + 2 * size - (aligned + size));
    auto *c = reinterpret_cast<switch_journal_chunk *>(aligned);
    if (!slot_for(c)) {
        (void)munmap(c, size);
        return nullptr;
    }
    /* the pages at once: one call instead of a fault for each as the chunk fills
     * (a system without the call faults them in as they are written) */
    (void)madvise(reinterpret_cast<void *>(aligned), size, kPopulateWrite);
    c->next = st().chunks;
    c->live = 0;
    c->end = kChunkHead;
    st().chunks = c;
    ++st().chunk_count;
    return c;
}

/* Room for an entry of n bytes (a multiple of the step, at most the largest block); null when memory ran out. */
switch_journal_entry *entry_alloc(size_t bytes) {
    switch_journal_state &s = st();
    const uint32_t cls = static_cast<uint32_t>(bytes / SWITCH_JOURNAL_BLOCK_STEP - 1u);
    void *p = nullptr;
    if (s.free_blocks[cls] != 0) {
        p = block_at(s.free_blocks[cls]);
        s.free_blocks[cls] = static_cast<switch_journal_free_block *>(p)->next;
    } else {
        switch_journal_chunk *c = s.chunks;
        if (c == nullptr || c->end + bytes > SWITCH_JOURNAL_CHUNK_BYTES)
            c = chunk_new();
        if (c == nullptr)
            return nullptr;
        p = reinterpret_cast<char *>(c) + c->end;
        c->end += static_cast<uint32_t>(bytes);
    }
    ++chunk_of(p)->live;
    return static_cast<switch_journal_entry *>(p);
}

/* A chunk none of whose blocks is in use: its free blocks leave their lists,
 * and it is kept for the next entries while the empty ones kept are no more
 * than those in use (and a few), else it goes back to the system. */
void chunk_empty(switch_journal_chunk *c) {
    switch_journal_state &s = st();
    for (switch_journal_ref &list : s.free_blocks)
        for (switch_journal_ref *b = &list; *b != 0;) {
            auto *block = static_cast<switch_journal_free_block *>(block_at(*b));
            if (*b >> 16 == c->slot)
                *b = block->next;
            else
                b = &block->next;
        }
    c->end = kChunkHead;
    if (s.chunks == c)
        return;
    for (switch_journal_chunk **p = &s.chunks; *p != nullptr; p = &(*p)->next)
        if (*p == c) {
            *p = c->next;
            break;
        }
    --s.chunk_count;
    if (s.spare_count < kSpareChunks || s.spare_count < s.chunk_count) {
        c->next = s.spare_chunks;
        s.spare_chunks = c;
        ++s.spare_count;
        return;
    }
    s.slots[c->slot] = nullptr;
    (void)munmap(c, SWITCH_JOURNAL_CHUNK_BYTES);
}

void entry_free(switch_journal_entry *e) {
    switch_journal_state &s = st();
    const char *text = entry_text(*e);
    const bool apart = (e->flags & SWITCH_JOURNAL_TEXT_APART) != 0;
    const size_t bytes = entry_bytes(e->op, strlen(text), apart);
    if (apart) {
        switch_journal_apart *a = nullptr;
        memcpy(&a, e->key + key_words_of(*e), sizeof a);
        if (a->prev != nullptr)
            a->prev->next = a->next;
        else
            s.apart = a->next;
        if (a->next != nullptr)
            a->next->prev = a->prev;
        free(a);
    }
    const uint32_t cls = static_cast<uint32_t>(bytes / SWITCH_JOURNAL_BLOCK_STEP - 1u);
    auto *b = reinterpret_cast<switch_journal_free_block *>(e);
    b->next = s.free_blocks[cls];
    s.free_blocks[cls] = ref_of(b);
    switch_journal_chunk *c = chunk_of(b);
    if (--c->live == 0)
        chunk_empty(c);
}

/* Frees the entries of a list linked by their `next`. */
void free_entries(switch_journal_entry *e) {
    while (e != nullptr) {
        switch_journal_entry *next = at(e->next);
        entry_free(e);
        e = next;
    }
}

/* A new entry of a call: its key and its text after its name (length bytes, no NUL
 * within); null when memory ran out. */
switch_journal_entry *entry_new(uint16_t op, const uint32_t *key, const char *text, size_t length) {
    const size_t inline_bytes = entry_bytes(op, length, false);
    const bool apart = inline_bytes > kLargestBlock;
    switch_journal_apart *body = nullptr;
    if (apart) {
        body = static_cast<switch_journal_apart *>(malloc(sizeof(switch_journal_apart) + length + 1u));
        if (body == nullptr)
            return nullptr;
    }
    switch_journal_entry *e = entry_alloc(apart ? entry_bytes(op, length, true) : inline_bytes);
    if (e == nullptr) {
        free(body);
        return nullptr;
    }
    memset(e, 0, offsetof(switch_journal_entry, key));
    e->op = op;
    const unsigned words = kOps[op].key_words;
    memcpy(e->key, key, words * sizeof key[0]);
    char *to = reinterpret_cast<char *>(e->key + words);
    if (apart) {
        e->flags = SWITCH_JOURNAL_TEXT_APART;
        memcpy(to, &body, sizeof body);
        switch_journal_state &s = st();
        body->prev = nullptr;
        body->next = s.apart;
        if (s.apart != nullptr)
            s.apart->prev = body;
        s.apart = body;
        to = body->text;
    }
    memcpy(to, text, length);
    to[length] = '\0';
    return e;
}

/* ------------------------------------------------------------ the running configuration */

constexpr uint16_t kNoTag = 0xFFFFu;
constexpr uint16_t kSetTag = 0x100u; /* + op: a setting */

uint32_t bucket_of(uint16_t tag, const uint32_t *key, unsigned words) {
    uint32_t h = 2166136261u ^ tag;
    h *= 16777619u;
    for (unsigned i = 0; i < words; ++i) {
        for (unsigned b = 0; b < 4; ++b) {
            h ^= (key[i] >> (8 * b)) & 0xFFu;
            h *= 16777619u;
        }
    }
    return h % SWITCH_JOURNAL_BUCKETS;
}

unsigned group_index(uint8_t bit) {
    unsigned g = 0;
    while (g < kGroupNum && (bit >> g) != 1u)
        ++g;
    return g;
}

void index_entry(switch_journal_entry *e, uint16_t tag, unsigned scope) {
    e->tag = tag;
    if (tag == kNoTag)
        return;
    const uint32_t b = bucket_of(tag, e->key, scope);
    e->chain = st().buckets[b];
    st().buckets[b] = ref_of(e);
}

/* The bucket an indexed entry is in: a setting's by its whole key, an item's by its group's scope. */
uint32_t bucket_of_entry(const switch_journal_entry &e) {
    const unsigned scope = e.tag >= kSetTag ? key_words_of(e) : scope_words(static_cast<uint8_t>(1u << e.tag));
    return bucket_of(e.tag, e.key, scope);
}

switch_journal_area *area_list(const switch_journal_entry &e) {
    switch_journal_state &s = st();
    switch (e.area) {
    case SWITCH_JOURNAL_AREA_ONU:
        return &s.onu_areas[e.pon - 1u][e.onu - 1u];
    case SWITCH_JOURNAL_AREA_PON:
        return &s.pon_areas[e.pon - 1u];
    case SWITCH_JOURNAL_AREA_ALL:
        return &s.all_area;
    default:
        return nullptr;
    }
}

/* The area of a call: its groups and the PON port and ONU its key gives. */
void set_area(switch_journal_entry &e, const Op &o, const uint32_t *key) {
    e.area = SWITCH_JOURNAL_AREA_NONE;
    if (o.rule == Rule::KEEP) {
        e.area = SWITCH_JOURNAL_AREA_ALL;
        return;
    }
    if (o.rule == Rule::SET || o.groups == 0 || (o.groups & (MC_MEMBER | ACL)) != 0)
        return;
    const bool port = (o.groups & PORT_SERVICE) != 0;
    if (key[0] < 1u || key[0] > SWITCH_PON_PORT_NUM || (!port && (key[1] < 1u || key[1] > SWITCH_ONU_NUM))) {
        e.area = SWITCH_JOURNAL_AREA_ALL; /* no PON port or ONU of the card: whatever it reaches */
        return;
    }
    e.area = port ? SWITCH_JOURNAL_AREA_PON : SWITCH_JOURNAL_AREA_ONU;
    e.pon = static_cast<uint8_t>(key[0]);
    e.onu = static_cast<uint8_t>(port ? 0u : key[1]);
}

/* Adds an entry at the end; readable: the length of its call's readable text. */
void append_entry(switch_journal_entry *e, size_t readable) {
    switch_journal_state &s = st();
    const switch_journal_ref r = ref_of(e);
    e->order = ++s.order;
    if (switch_journal_area *a = area_list(*e)) {
        e->area_prev = a->last;
        e->area_next = 0;
        if (a->last != 0)
            at(a->last)->area_next = r;
        else
            a->first = r;
        a->last = r;
        if (e->area == SWITCH_JOURNAL_AREA_ONU)
            s.onu_touched[e->pon - 1u] = e->order;
    }
    e->prev = s.last;
    e->next = 0;
    if (s.last != 0)
        at(s.last)->next = r;
    else
        s.first = r;
    s.last = r;
    ++s.config_calls;
    s.config_bytes += static_cast<uint32_t>(readable);
}

/* Takes an entry out; it goes to the list `removed` (freed once the lock is released). */
void remove_entry(switch_journal_entry *e, switch_journal_entry **removed) {
    switch_journal_state &s = st();
    const switch_journal_ref r = ref_of(e);
    if (e->prev != 0)
        at(e->prev)->next = e->next;
    else
        s.first = e->next;
    if (e->next != 0)
        at(e->next)->prev = e->prev;
    else
        s.last = e->prev;
    if (e->tag != kNoTag) {
        for (switch_journal_ref *p = &s.buckets[bucket_of_entry(*e)]; *p != 0; p = &at(*p)->chain) {
            if (*p == r) {
                *p = e->chain;
                break;
            }
        }
    }
    if (switch_journal_area *a = area_list(*e)) {
        if (e->area_prev != 0)
            at(e->area_prev)->area_next = e->area_next;
        else
            a->first = e->area_next;
        if (e->area_next != 0)
            at(e->area_next)->area_prev = e->area_prev;
        else
            a->last = e->area_prev;
    }
    --s.config_calls;
    s.config_bytes -= static_cast<uint32_t>(entry_readable(*e));
    e->next = ref_of(*removed);
    *removed = e;
}

/* Removes the entries of a bucket that match. */
template <typename Match>
void remove_matching(uint16_t tag, const uint32_t *key, unsigned scope, Match match, switch_journal_entry **removed) {
    const uint32_t b = bucket_of(tag, key, scope);
    switch_journal_entry *e = at(st().buckets[b]);
    while (e != nullptr) {
        switch_journal_entry *next = at(e->chain);
        if (e->tag == tag && match(*e))
            remove_entry(e, removed);
        e = next;
    }
}

uint32_t last_order(const switch_journal_area &a) { return a.last != 0 ? at(a.last)->order : 0u; }

/* Of an ONU, the groups each group's calls act together with (the transparent flows carry the rest). */
constexpr uint8_t kActsWith[kGroupNum] = {
    TRANSPARENT | ONU_SERVICE | ONU_SETTING | IP_BIND | PRIVATE, /* TRANSPARENT */
    TRANSPARENT | ONU_SERVICE | ONU_SETTING,                     /* ONU_SERVICE */
    TRANSPARENT | ONU_SERVICE | ONU_SETTING | IP_BIND,           /* ONU_SETTING */
    TRANSPARENT | ONU_SETTING | IP_BIND,                         /* IP_BIND */
    TRANSPARENT | PRIVATE,                                       /* PRIVATE */
    0xFFu,                                                       /* PORT_SERVICE */
    MC_MEMBER,                                                   /* MC_MEMBER */
    ACL,                                                         /* ACL */
};

/* An entry a delete of these groups has to reckon with: one of a group they act together with, or any other call. */
bool acts_with(const switch_journal_entry &x, uint8_t groups) {
    return x.tag >= kGroupNum || (kActsWith[x.tag] & groups) != 0;
}

/* Every entry of the list from its end back to `first` that acts with the delete's groups is one it takes. */
template <typename Prev>
bool only_taken_since(const switch_journal_entry *last, uint32_t first, uint8_t groups, Prev prev) {
    for (const switch_journal_entry *x = last; x != nullptr && x->order > first; x = prev(x))
        if ((x->flags & SWITCH_JOURNAL_TAKEN) == 0 && acts_with(*x, groups))
            return false;
    return true;
}

/*
 * Whether a delete may go with what it takes, the first of which was added
 * at `first`: nothing added since in its area, or in an area that reaches
 * into it, but what it takes; and for an ONU, no port service on its PON
 * port at all (the delete gives the ONU's tunnels back to the port's
 * services, which a fresh card that never had the ONU's services does not
 * do the same way).  Otherwise the delete is kept with what it takes, and
 * the fresh card goes the same way.
 */
bool wipe_may_go(const switch_journal_entry &w, uint8_t groups, uint32_t first) {
    const switch_journal_state &s = st();
    auto area_prev = [](const switch_journal_entry *x) { return at(x->area_prev); };
    switch (w.area) {
    case SWITCH_JOURNAL_AREA_ONU:
        return only_taken_since(at(s.onu_areas[w.pon - 1u][w.onu - 1u].last), first, groups, area_prev) &&
               s.pon_areas[w.pon - 1u].last == 0 && last_order(s.all_area) < first;
    case SWITCH_JOURNAL_AREA_PON:
        return only_taken_since(at(s.pon_areas[w.pon - 1u].last), first, 0xFFu, area_prev) &&
               s.onu_touched[w.pon - 1u] < first && last_order(s.all_area) < first;
    case SWITCH_JOURNAL_AREA_ALL:
        return only_taken_since(at(s.last), first, 0xFFu, [](const switch_journal_entry *x) { return at(x->prev); });
    default:
        return last_order(s.all_area) < first;
    }
}

/* What a delete takes, noted while it is looked at: in place, or in a
 * temporary buffer when it takes more. */
class Taken {
public:
    Taken() = default;
    ~Taken() {
        if (all_ != local_)
            free(all_);
    }
    Taken(const Taken &) = delete;
    Taken &operator=(const Taken &) = delete;
    /* false when there was no memory for it */
    bool add(switch_journal_entry *e) {
        if (n_ == room_) {
            const size_t room = room_ * 2u;
            auto **more = static_cast<switch_journal_entry **>(malloc(room * sizeof(switch_journal_entry *)));
            if (more == nullptr)
                return false;
            memcpy(more, all_, n_ * sizeof *more);
            if (all_ != local_)
                free(all_);
            all_ = more;
            room_ = room;
        }
        all_[n_++] = e;
        return true;
    }
    size_t size() const { return n_; }
    switch_journal_entry *operator[](size_t i) const { return all_[i]; }

private:
    switch_journal_entry *local_[64];
    switch_journal_entry **all_ = local_;
    size_t n_ = 0, room_ = 64;
};

/* A delete: what it takes goes with it, or, when later calls touched that, it is kept. */
void update_wipe(const Op &o, const uint32_t *key, switch_journal_entry *w, size_t readable,
                 switch_journal_entry **removed) {
    const unsigned words = o.key_words;
    Taken taken;
    bool noted = true; /* every one of them noted (else the delete is kept, which is always right) */
    uint32_t first = UINT32_MAX;
    for (unsigned g = 0; g < kGroupNum; ++g) {
        const uint8_t bit = static_cast<uint8_t>(1u << g);
        if ((o.groups & bit) == 0)
            continue;
        for (switch_journal_entry *x = at(st().buckets[bucket_of(static_cast<uint16_t>(g), key, scope_words(bit))]);
             x != nullptr; x = at(x->chain)) {
            if (x->tag != g || (x->flags & SWITCH_JOURNAL_KEPT_WIPE) != 0 || key_words_of(*x) < words ||
                memcmp(x->key, key, words * sizeof key[0]) != 0)
                continue;
            noted = noted && taken.add(x);
            x->flags |= SWITCH_JOURNAL_TAKEN;
            if (x->order < first)
                first = x->order;
        }
    }
    switch_journal_entry probe{};
    if (w == nullptr) {
        set_area(probe, o, key);
        w = &probe;
    } else {
        set_area(*w, o, key);
    }
    /* Nothing to take: nothing for it to do on a fresh card either. */
    const bool go = first == UINT32_MAX || (noted && wipe_may_go(*w, o.groups, first));
    if (!noted) {
        /* the marks of those not noted are cleared by a look at the buckets again */
        for (unsigned g = 0; g < kGroupNum; ++g)
            if ((o.groups >> g) & 1u)
                for (switch_journal_entry *x = at(st().buckets[bucket_of(static_cast<uint16_t>(g), key,
                                                                         scope_words(static_cast<uint8_t>(1u << g)))]);
                     x != nullptr; x = at(x->chain))
                    x->flags &= static_cast<uint8_t>(~SWITCH_JOURNAL_TAKEN);
    }
    for (size_t i = 0; i < taken.size(); ++i) {
        switch_journal_entry *x = taken[i];
        x->flags &= static_cast<uint8_t>(~SWITCH_JOURNAL_TAKEN);
        if (go)
            remove_entry(x, removed);
    }
    if (w == &probe)
        return;
    if (go) {
        w->next = ref_of(*removed);
        *removed = w;
        return;
    }
    w->flags |= SWITCH_JOURNAL_KEPT_WIPE;
    append_entry(w, readable);
    index_entry(w, kNoTag, 0);
}

/* Brings the running configuration up to date with a call that succeeded (readable: the length of
 * its readable text). */
void update_config(uint16_t index, const uint32_t *key, switch_journal_entry *e, size_t readable,
                   switch_journal_entry **removed) {
    const Op &o = kOps[index];
    const unsigned words = o.key_words;
    auto same_key = [&](const switch_journal_entry &x) {
        return x.op == index && memcmp(x.key, key, words * sizeof key[0]) == 0;
    };
    /* e is null when there was no memory for it: what it replaces goes all the same */
    if (e != nullptr)
        set_area(*e, o, key);
    switch (o.rule) {
    case Rule::KEEP:
        if (e != nullptr) {
            append_entry(e, readable);
            index_entry(e, kNoTag, 0);
        }
        break;
    case Rule::SET: {
        const uint16_t tag = static_cast<uint16_t>(kSetTag + index);
        remove_matching(tag, key, words, same_key, removed);
        if (e != nullptr) {
            append_entry(e, readable);
            index_entry(e, tag, words);
        }
        break;
    }
    case Rule::ITEM:
    case Rule::ITEM_SET: {
        const uint16_t tag = static_cast<uint16_t>(group_index(o.groups));
        const unsigned scope = scope_words(o.groups);
        if (o.rule == Rule::ITEM_SET)
            remove_matching(tag, key, scope, same_key, removed);
        if (e != nullptr) {
            append_entry(e, readable);
            index_entry(e, tag, scope);
        }
        break;
    }
    case Rule::WIPE:
        update_wipe(o, key, e, readable, removed);
        break;
    default:
        break;
    }
}

/* Calls the running configuration may keep (a delete, when what it takes was touched since). */
bool stored(Rule r) {
    return r == Rule::KEEP || r == Rule::SET || r == Rule::ITEM || r == Rule::ITEM_SET || r == Rule::WIPE;
}

/* The running configuration's text; out null counts it. */
size_t config_copy(char *out) {
    size_t done = 0;
    auto put = [&](const char *p, size_t n) {
        if (out != nullptr)
            memcpy(out + done, p, n);
        done += n;
    };
    char head[160];
    Text t(head, sizeof head);
    t.put(QMDRV_JOURNAL_HEADER);
    t.u32(QMDRV_JOURNAL_FORMAT);
    t.put("\n# running configuration: ");
    t.u32(st().config_calls);
    t.put(st().config_calls == 1 ? " call" : " calls");
    if (st().lost != 0) {
        t.put(", incomplete: ");
        t.u32(st().lost);
        t.put(" calls could not be kept (no memory)");
    }
    if (__atomic_load_n(&st().config_stopped, __ATOMIC_RELAXED))
        t.put(", incomplete: calls were made while the journal was not recording");
    t.put('\n');
    put(t.c_str(), t.size());
    for (const switch_journal_entry *e = at(st().first); e != nullptr; e = at(e->next)) {
        put("api ", 4);
        if (out == nullptr) {
            done += entry_readable(*e);
        } else {
            put(kOps[e->op].name, strlen(kOps[e->op].name));
            const char *text = entry_text(*e);
            expand_pieces(text, strlen(text), put);
        }
        put("\n", 1);
    }
    return done;
}

/* ------------------------------------------------------------ the file */

/* The file's buffer: handed over when full, and after each line under the line and sync policies. */
constexpr size_t kFileBuffer = 65536;
char s_file_buffer[kFileBuffer + kExpandSlack]; /* text is made readable here, kExpandSlack written past it */

/* Hands the buffer over, and synchronises under the sync policy. */
bool file_flush(bool sync) {
    switch_journal_state &s = st();
    if (!s.file_on)
        return true;
    const char *p = s_file_buffer;
    size_t left = s.file_held;
    while (left > 0) {
        struct iovec v = {const_cast<char *>(p), left};
        const ssize_t w = writev(s.file_fd, &v, 1);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = EIO;
            return false;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    s.file_held = 0;
    return !sync || fsync(s.file_fd) == 0;
}

bool file_write(const char *p, size_t n) {
    switch_journal_state &s = st();
    if (!s.file_on)
        return false;
    s.file_bytes += static_cast<uint32_t>(n);
    while (n > 0) {
        if (s.file_held == kFileBuffer && !file_flush(false))
            return false;
        const size_t room = kFileBuffer - s.file_held;
        const size_t m = n < room ? n : room;
        memcpy(s_file_buffer + s.file_held, p, m);
        s.file_held += static_cast<uint32_t>(m);
        p += m;
        n -= m;
    }
    return true;
}

/* A piece, readable. */
bool file_put(const Piece &piece) {
    switch_journal_state &s = st();
    if (piece.readable == piece.n)
        return file_write(piece.p, piece.n);
    if (piece.readable <= kFileBuffer) {
        /* made readable in the buffer at once */
        if (s.file_held + piece.readable > kFileBuffer && !file_flush(false))
            return false;
        (void)expand_into(piece.p, piece.n, s_file_buffer + s.file_held);
        s.file_held += static_cast<uint32_t>(piece.readable);
        s.file_bytes += static_cast<uint32_t>(piece.readable);
        return true;
    }
    bool ok = true;
    expand_pieces(piece.p, piece.n, [&ok](const char *p, size_t m) { ok = ok && file_write(p, m); });
    return ok;
}

void file_close() {
    switch_journal_state &s = st();
    if (s.file_on)
        (void)close(s.file_fd);
    s.file_on = false;
    s.file_held = 0;
}

/* The file stops after an error; the console hears of it once the lock is released. */
void file_failed() {
    switch_journal_state &s = st();
    s.file_error = errno != 0 ? errno : EIO;
    file_close();
}

/* The header line and the running configuration as a checkpoint. */
bool file_start() {
    switch_journal_state &s = st();
    char head[160];
    Text t(head, sizeof head);
    t.put(QMDRV_JOURNAL_HEADER);
    t.u32(QMDRV_JOURNAL_FORMAT);
    t.put('\n');
    if (s.first != 0) {
        t.put("# checkpoint: the running configuration after entry ");
        t.u32(s.seq);
        t.put(", ");
        t.u32(s.config_calls);
        t.put(s.config_calls == 1 ? " call\n" : " calls\n");
    }
    if (!file_write(t.c_str(), t.size()))
        return false;
    for (const switch_journal_entry *e = at(s.first); e != nullptr; e = at(e->next)) {
        const char *name = kOps[e->op].name;
        const size_t name_length = strlen(name);
        const char *text = entry_text(*e);
        const size_t length = strlen(text);
        if (!file_write("= ", 2) || !file_write(name, name_length) ||
            !file_put(Piece{text, length, readable_length(text, length)}) || !file_write("\n", 1))
            return false;
    }
    s.start_bytes = s.file_bytes;
    return file_flush(s.flush == QMDRV_JOURNAL_FLUSH_SYNC);
}

/* What is buffered goes to the file when the process exits. */
void file_flush_at_exit() {
    SwitchLockGuard guard(journal_lock());
    if (st().file_on && !file_flush(false))
        file_failed();
}

/* path.1 ... path.n move up one, the oldest given up; the file becomes path.1.
 * Only a regular file moves: a device or a pipe is written on as it is. */
void file_shift(const char *path, uint32_t files) {
    struct stat st_path;
    if (stat(path, &st_path) != 0 || !S_ISREG(st_path.st_mode))
        return;
    char from[QMDRV_JOURNAL_PATH_MAX + 8], to[QMDRV_JOURNAL_PATH_MAX + 8];
    for (uint32_t k = files; k >= 1; --k) {
        if (k == 1)
            snprintf(from, sizeof from, "%s", path);
        else
            snprintf(from, sizeof from, "%s.%u", path, k - 1);
        snprintf(to, sizeof to, "%s.%u", path, k);
        (void)rename(from, to);
    }
}

bool file_open() {
    switch_journal_state &s = st();
    errno = 0;
    const int fd = open(s.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    static const bool at_exit = atexit(file_flush_at_exit) == 0;
    (void)at_exit;
    s.file_fd = fd;
    s.file_on = true;
    s.file_held = 0;
    s.file_bytes = 0;
    return file_start();
}

void file_rotate() {
    switch_journal_state &s = st();
    if (!file_flush(false)) {
        file_failed();
        return;
    }
    file_close();
    file_shift(s.path, s.files);
    ++s.rotations;
    if (!file_open())
        file_failed();
}

/* The bytes of the current file's lines after its header and checkpoint. */
uint32_t lines_bytes() { return st().file_bytes - st().start_bytes; }

/* A line to the file, rotated once its lines reached the limit and no call runs (or an eighth past it). */
void file_append(const Piece *pieces, unsigned n) {
    switch_journal_state &s = st();
    if (!s.file_on)
        return;
    if (lines_bytes() >= s.max_bytes + s.max_bytes / 8u)
        file_rotate();
    for (unsigned i = 0; i < n && s.file_on; ++i)
        if (!file_put(pieces[i]))
            file_failed();
    if (s.file_on && s.flush != QMDRV_JOURNAL_FLUSH_BUFFERED && !file_flush(s.flush == QMDRV_JOURNAL_FLUSH_SYNC))
        file_failed();
}

void file_rotate_if_quiet() {
    switch_journal_state &s = st();
    if (s.file_on && s.in_flight == 0 && lines_bytes() >= s.max_bytes)
        file_rotate();
}

/* Says once on the console why the file stopped (called without the lock). */
void report_file_error(int32_t error, const char *path) {
    switch_console("journal: %s cannot be written (%s); the journal file is off\r\n", path, strerror(error));
}

/* ------------------------------------------------------------ a line */

void append_line(const Piece *pieces, unsigned n) {
    ring_append(pieces, n);
    file_append(pieces, n);
    /* The warm-start journal takes the readable line too. */
    if (switch_warm_journal_wanted()) {
        for (unsigned i = 0; i < n; ++i) {
            char readable[1024 + kExpandSlack];
            if (pieces[i].readable == pieces[i].n)
                switch_warm_journal_part(pieces[i].p, pieces[i].n);
            else if (pieces[i].readable <= 1024)
                switch_warm_journal_part(readable, expand_into(pieces[i].p, pieces[i].n, readable));
            else
                expand_pieces(pieces[i].p, pieces[i].n, switch_warm_journal_part);
        }
        switch_warm_journal_end();
    }
}

/* "> seq " or "< seq " */
size_t line_prefix(char *out, char mark, uint32_t seq) {
    Text t(out, 16);
    t.put(mark);
    t.put(' ');
    t.u32(seq);
    t.put(' ');
    return t.size();
}

/* The key words of a call. */
void call_key(const Op &o, const uintptr_t *words, uint32_t *key) {
    unsigned k = 0;
    for (uint8_t i = 0; i < o.nkey; ++i) {
        const KeyPart &part = o.key[i];
        const Param &p = o.params[part.param];
        const uintptr_t w = words[part.param];
        switch (part.kind) {
        case KeyPart::VALUE: {
            uint32_t v = static_cast<uint32_t>(w);
            if (p.role == Role::N16)
                v &= 0xFFFFu;
            else if (p.role == Role::N8)
                v &= 0xFFu;
            key[k++] = v;
            break;
        }
        case KeyPart::FIELD: {
            uint32_t v = 0;
            if (w != 0)
                memcpy(&v, reinterpret_cast<const uint8_t *>(w) + part.offset, part.size);
            key[k++] = v;
            break;
        }
        case KeyPart::MAC: {
            uint8_t m[8] = {0};
            if (w != 0)
                memcpy(m, reinterpret_cast<const uint8_t *>(w), 6);
            memcpy(&key[k], m, 8);
            k += 2;
            break;
        }
        case KeyPart::RECORD: {
            uint64_t h = 14695981039346656037ull;
            if (w != 0 && p.record != nullptr) {
                const auto *b = reinterpret_cast<const uint8_t *>(w);
                for (uint32_t j = 0; j < p.record->size; ++j)
                    h = (h ^ b[j]) * 1099511628211ull;
            }
            key[k++] = static_cast<uint32_t>(h);
            key[k++] = static_cast<uint32_t>(h >> 32);
            break;
        }
        }
    }
}

} // namespace

/* ------------------------------------------------------------ text of a call */

namespace {

uint32_t count_of(const Op &o, const Param &p, const uintptr_t *words) {
    if (p.count_param < 0)
        return p.count_fixed;
    const Param &c = o.params[p.count_param];
    uint32_t n = static_cast<uint32_t>(words[p.count_param]);
    if (c.role == Role::N16 || c.role == Role::U16)
        n &= 0xFFFFu;
    else if (c.role == Role::N8)
        n &= 0xFFu;
    return n;
}

void write_pointer(Text &t, uintptr_t w) {
    t.put("0x", 2);
    const uint64_t v = w;
    bool started = false;
    for (int shift = 60; shift >= 0; shift -= 4) {
        const uint32_t d = static_cast<uint32_t>((v >> shift) & 0xFu);
        if (d != 0 || started || shift == 0) {
            t.hex_digits(d, 1);
            started = true;
        }
    }
}

} // namespace

void write_call(Text &t, const Op &o, const uintptr_t *words) {
    make_names(); /* before the parameters' ids are read */
    t.put(o.name);
    const uint16_t *ids = s_parameter_name_ids + kFirstParameter[static_cast<size_t>(&o - kOps)];
    for (uint8_t i = 0; i < o.nparams; ++i) {
        const Param &p = o.params[i];
        const uintptr_t w = words[i];
        t.put(' ');
        t.name(ids[i], p.name, length_of(p.name));
        switch (p.role) {
        case Role::I32:
            t.i32(static_cast<int32_t>(static_cast<uint32_t>(w)));
            break;
        case Role::MAC:
            if (w == 0)
                t.put("null", 4);
            else
                write_mac(t, reinterpret_cast<const uint8_t *>(w));
            break;
        case Role::IN:
            if (w == 0)
                t.put("null", 4);
            else
                write_record(t, *p.record, reinterpret_cast<const uint8_t *>(w));
            break;
        case Role::IN_N: {
            if (w == 0) {
                t.put("null", 4);
                break;
            }
            /* More records than the call takes: it refuses them unread, and so does the journal. */
            const uint32_t n = count_of(o, p, words);
            if (n > p.most)
                t.put("unread", 6);
            else
                write_list(t, *p.record, reinterpret_cast<const uint8_t *>(w), n);
            break;
        }
        case Role::FN:
        case Role::OUT:
        case Role::OUT_N:
            write_pointer(t, w);
            break;
        default:
            t.u32(static_cast<uint32_t>(w));
            break;
        }
    }
}

void describe_param(Text &t, const Param &p) {
    t.put(p.name);
    t.put('=');
    switch (p.role) {
    case Role::I32:
        t.put("N, a signed number");
        break;
    case Role::U16:
        t.put("N, a 16-bit number");
        break;
    case Role::MAC:
        t.put("aa:bb:cc:dd:ee:ff");
        break;
    case Role::IN:
        describe_record(t, *p.record);
        t.put(", or null");
        break;
    case Role::IN_N:
        t.put('[');
        describe_record(t, *p.record);
        t.put(",...]: ");
        t.put(p.count);
        if (p.count_param >= 0) {
            t.put(" of them (at most ");
            t.u32(p.most);
            t.put(")");
        } else {
            t.put(" of them");
        }
        t.put(", or null");
        break;
    case Role::FN:
        t.put("a function of the host");
        break;
    default:
        t.put("N, a number");
        break;
    }
}

} // namespace swj

/* ------------------------------------------------------------ the hook */

namespace {
constexpr size_t kLineBuffer = 2048;
thread_local char t_line[kLineBuffer];
thread_local unsigned t_depth = 0;
/* The depth of a call a warm start replays (switch_journal_replay): it goes
 * into the running configuration as the call it was, and writes no line. */
thread_local unsigned t_replay_depth = UINT_MAX;
} // namespace

SwitchJournalCall::SwitchJournalCall(uint16_t op, const uintptr_t *words) : op_(op) {
    const unsigned depth = t_depth++;
    replayed_ = depth == t_replay_depth;
    if (depth != 0 && !replayed_)
        return;
    if (__atomic_load_n(&g_switch_journal.not_recording, __ATOMIC_RELAXED)) {
        if (swj::op(op).rule != swj::Rule::START && swj::op(op).rule != swj::Rule::CALLBACK &&
            swj::op(op).rule != swj::Rule::EVENT)
            __atomic_store_n(&g_switch_journal.config_stopped, true, __ATOMIC_RELAXED);
        return;
    }
    using namespace swj;
    const Op &o = kOps[op];
    text_ = new (text_storage_) Text(t_line, kLineBuffer, true);
    write_call(*text_, o, words);
    if (o.nkey > 0)
        call_key(o, words, key_);
    recorded_ = true;
    if (replayed_)
        return;
    char prefix[16];
    {
        SwitchLockGuard guard(journal_lock());
        switch_journal_state &s = st();
        seq_ = ++s.seq;
        ++s.in_flight;
        const size_t n = line_prefix(prefix, '>', seq_);
        const Piece pieces[] = {{prefix, n, n}, {text_->c_str(), text_->size(), text_->readable_size()}, {"\n", 1, 1}};
        append_line(pieces, 3);
    }
    switch_warm_call_begin(seq_);
}

int32_t SwitchJournalCall::done(int32_t result) {
    if (!recorded_)
        return result;
    if (!replayed_)
        switch_warm_call_end();
    using namespace swj;
    const Op &o = kOps[op_];
    /* The entry keeps the call's text after its name: the name is the call's. */
    const size_t name_length = strlen(o.name);
    const bool keep = result == 0 && stored(o.rule);
    char prefix[16];
    char number[16];
    Text r(number, sizeof number);
    r.i32(result);
    r.put('\n');
    switch_journal_entry *removed = nullptr;
    int32_t file_error = 0;
    char path[QMDRV_JOURNAL_PATH_MAX];
    {
        SwitchLockGuard guard(journal_lock());
        switch_journal_state &s = st();
        if (!replayed_) {
            const size_t n = line_prefix(prefix, '<', seq_);
            const Piece pieces[] = {{prefix, n, n}, {r.c_str(), r.size(), r.size()}};
            append_line(pieces, 2);
            --s.in_flight;
        }
        switch_journal_entry *entry = nullptr;
        if (keep) {
            const size_t length = text_->size() - name_length;
            const char *from = text_->c_str() + name_length;
            /* the entry's text ends at its NUL (a compact text has none within) */
            if (!text_->failed() && memchr(from, '\0', length) == nullptr)
                entry = entry_new(op_, key_, from, length);
            if (entry == nullptr)
                ++s.lost;
        }
        if (result == 0)
            update_config(op_, key_, entry, text_->readable_size(), &removed);
        free_entries(removed);
        file_rotate_if_quiet();
        if (s.file_error != 0 && !s.error_reported) {
            s.error_reported = true;
            file_error = s.file_error;
            memcpy(path, s.path, sizeof path);
        }
    }
    if (file_error != 0)
        swj::report_file_error(file_error, path);
    recorded_ = false;
    return result;
}

SwitchJournalCall::~SwitchJournalCall() {
    if (recorded_ && !replayed_)
        switch_warm_call_end();
    if (text_ != nullptr)
        text_->~Text();
    --t_depth;
}

bep_sem_t switch_journal_lock(void) { return swj::journal_lock(); }

void switch_journal_continue(uint32_t last_seq) {
    SwitchLockGuard guard(swj::journal_lock());
    if (g_switch_journal.seq < last_seq)
        g_switch_journal.seq = last_seq;
}

/* ------------------------------------------------------------ reading a line */

namespace swj {

namespace {

/* The most services of an ONU VLAN service request a line may give. */
constexpr uint32_t kMostServices = 256;
/* The most bytes of records a line may give to one parameter. */
constexpr size_t kMostListBytes = 16u << 20;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/* Past what comes before a call's name in a journal ("api ", "> 7 ", "= ") and the blanks. */
const char *call_start(const char *p) {
    while (is_blank(*p))
        ++p;
    if (strncmp(p, "api", 3) == 0 && is_blank(p[3]))
        p += 3;
    else if ((p[0] == '>' || p[0] == '=') && is_blank(p[1])) {
        ++p;
        while (is_blank(*p))
            ++p;
        const char *q = p;
        while (*q >= '0' && *q <= '9')
            ++q;
        if (q > p && is_blank(*q))
            p = q;
    }
    while (is_blank(*p))
        ++p;
    return p;
}

struct ReadCall {
    uint16_t op = 0;
    uintptr_t words[8] = {0};
};

bool read_param_value(Reader &rd, Arena &arena, const Op &o, uint8_t i, ReadCall &c, uint32_t *given,
                      uint32_t *room_of) {
    const Param &p = o.params[i];
    const char *at = rd.p();
    const bool null = strncmp(at, "null", 4) == 0 && (at[4] == '\0' || is_blank(at[4]));
    switch (p.role) {
    case Role::U32:
    case Role::N16:
    case Role::N8: {
        uint32_t v = 0;
        if (!rd.number(0xFFFFFFFFull, &v))
            return false;
        c.words[i] = v;
        return true;
    }
    case Role::U16: {
        uint32_t v = 0;
        if (!rd.number(0xFFFFull, &v))
            return false;
        c.words[i] = v;
        return true;
    }
    case Role::I32: {
        int32_t v = 0;
        if (!rd.signed_number(&v))
            return false;
        c.words[i] = static_cast<uint32_t>(v);
        return true;
    }
    case Role::MAC: {
        if (null) {
            rd.skip(4);
            return true;
        }
        auto *m = static_cast<uint8_t *>(arena.alloc(6));
        if (m == nullptr)
            return rd.fail("out of memory");
        if (!read_mac(rd, m))
            return false;
        c.words[i] = reinterpret_cast<uintptr_t>(m);
        return true;
    }
    case Role::IN: {
        if (null) {
            rd.skip(4);
            return true;
        }
        uint8_t *r = nullptr;
        if (!read_record(rd, arena, *p.record, &r, kMostServices))
            return false;
        c.words[i] = reinterpret_cast<uintptr_t>(r);
        return true;
    }
    case Role::IN_N: {
        if (null) {
            rd.skip(4);
            return true;
        }
        if (strncmp(at, "unread", 6) == 0 && (at[6] == '\0' || is_blank(at[6]))) {
            /* records the call did not read, more than it takes: room for them, zero */
            rd.skip(6);
            *given = UINT32_MAX;
            return true;
        }
        Room room(p.record->size, p.most);
        if (!read_list(rd, arena, *p.record, room))
            return false;
        /* an empty list still points at records (none of them read) */
        uint8_t *records = room.data != nullptr ? room.data : room.at(arena, 0);
        if (records == nullptr)
            return rd.fail("out of memory");
        *given = room.given;
        *room_of = room.capacity;
        c.words[i] = reinterpret_cast<uintptr_t>(records);
        return true;
    }
    case Role::FN:
        return rd.fail_at(at, "is a function of the host: a line cannot give it, and the call is not performed");
    default:
        return rd.fail_at(at, "is written by the call: no recorded call has it");
    }
}

/*
 * Reads a call.  Every parameter is given once, as name=value, separated by
 * blanks; a list's records get room for as many as its count says.
 */
bool read_call(const char *line, ReadCall &c, Arena &arena, char *error, size_t error_size) {
    const char *p = call_start(line);
    const char *name = p;
    while (*p != '\0' && !is_blank(*p))
        ++p;
    Reader rd(line, name, error, error_size);
    const int32_t index = find_op(name, static_cast<size_t>(p - name));
    if (index < 0)
        return rd.fail(name == p ? "a call's name is expected" : "no recorded call of that name (api ? lists them)");
    c.op = static_cast<uint16_t>(index);
    const Op &o = kOps[index];
    rd.set(p);
    uint32_t seen = 0;
    uint32_t given[8] = {0};
    uint32_t room[8] = {0}; /* records a list has room for */
    const char *value_at[8] = {nullptr};
    for (;;) {
        const char *s = rd.p();
        while (is_blank(*s))
            ++s;
        rd.set(s);
        if (*s == '\0')
            break;
        char pname[40];
        if (!rd.name(pname, sizeof pname))
            return rd.fail("a parameter name=value is expected");
        uint8_t i = 0;
        while (i < o.nparams && strcmp(o.params[i].name, pname) != 0)
            ++i;
        if (i == o.nparams) {
            char b[96];
            Text t(b, sizeof b);
            t.put("no parameter ");
            t.put(pname);
            t.put(" of ");
            t.put(o.name);
            return rd.fail_at(s, t.c_str());
        }
        if ((seen >> i) & 1u)
            return rd.fail_at(s, "a parameter given twice");
        seen |= 1u << i;
        if (!rd.eat('='))
            return rd.fail("'=' is expected");
        const size_t mark = rd.mark();
        rd.push_name(pname);
        value_at[i] = rd.p();
        if (!read_param_value(rd, arena, o, i, c, &given[i], &room[i]))
            return false;
        if (*rd.p() != '\0' && !is_blank(*rd.p()))
            return rd.fail("a blank is expected after the value");
        rd.pop(mark);
    }
    for (uint8_t i = 0; i < o.nparams; ++i) {
        if ((seen >> i) & 1u)
            continue;
        char b[96];
        Text t(b, sizeof b);
        t.put("the parameter ");
        t.put(o.params[i].name);
        t.put(" is missing");
        return rd.fail(t.c_str());
    }
    /* A list gets room for as many records as its count says, the ones not given zero. */
    for (uint8_t i = 0; i < o.nparams; ++i) {
        const Param &p2 = o.params[i];
        if (p2.role != Role::IN_N || (c.words[i] == 0 && given[i] != UINT32_MAX))
            continue;
        const uint32_t count = count_of(o, p2, c.words);
        if (given[i] == UINT32_MAX) {
            if (count <= p2.most) {
                char b[128];
                Text t(b, sizeof b);
                t.put(p2.name);
                t.put(": unread stands for more records than the call takes; ");
                t.put(p2.count);
                t.put(" says ");
                t.u32(count);
                return rd.fail_at(value_at[i], t.c_str());
            }
            given[i] = 0;
        }
        if (given[i] > count) {
            char b[128];
            Text t(b, sizeof b);
            t.put(p2.name);
            t.put(": ");
            t.u32(given[i]);
            t.put(" records given, ");
            t.put(p2.count);
            t.put(" says ");
            t.u32(count);
            return rd.fail_at(value_at[i], t.c_str());
        }
        if (count > given[i] && count > room[i]) {
            if (count > p2.most && static_cast<uint64_t>(count) * p2.record->size > kMostListBytes) {
                char b[128];
                Text t(b, sizeof b);
                t.put(p2.name);
                t.put(": ");
                t.put(p2.count);
                t.put(" says ");
                t.u32(count);
                t.put(", more records than a line can have room for");
                return rd.fail_at(value_at[i], t.c_str());
            }
            auto *records = static_cast<uint8_t *>(arena.alloc(static_cast<size_t>(count) * p2.record->size));
            if (records == nullptr)
                return rd.fail_at(value_at[i], "out of memory");
            if (given[i] > 0)
                memcpy(records, reinterpret_cast<const void *>(c.words[i]),
                       static_cast<size_t>(given[i]) * p2.record->size);
            c.words[i] = reinterpret_cast<uintptr_t>(records);
        }
    }
    return true;
}

} // namespace

bool read_line(const char *line, uint16_t *op, uintptr_t *words, Arena &arena, char *error, size_t error_size) {
    ReadCall c;
    if (!read_call(line, c, arena, error, error_size))
        return false;
    *op = c.op;
    memcpy(words, c.words, sizeof c.words);
    return true;
}

namespace {

void copy_error(char *error, uint32_t size, const char *text) {
    if (error == nullptr || size == 0)
        return;
    snprintf(error, size, "%s", text);
}

} // namespace

} // namespace swj

/* ------------------------------------------------------------ the C interface */

extern "C" {

int32_t qmdrv_switch_journal_recording(uint32_t on) {
    if (on > 1u)
        return QMDRV_E_PARAM;
    if (on == 0u && switch_warm_journal_kept()) {
        switch_console("journal: a warm-start journal is written and needs every call: recording stays on\r\n");
        return QMDRV_E_FAIL;
    }
    SwitchLockGuard guard(swj::journal_lock());
    __atomic_store_n(&swj::st().not_recording, on == 0u, __ATOMIC_RELAXED);
    return QMDRV_OK;
}

int32_t qmdrv_switch_journal_ring(uint32_t lines) {
    if (lines > QMDRV_JOURNAL_RING_MAX_LINES)
        return QMDRV_E_PARAM;
    SwitchLockGuard guard(swj::journal_lock());
    switch_journal_state &s = swj::st();
    /* Fewer lines keep the room and the latest lines; more room than the
     * ring has starts it anew (its lines wrap within the room they had). */
    const uint32_t room = swj::ring_room_for(lines);
    if (lines == 0 || room > s.ring_room) {
        s.ring_first = 0;
        s.ring_held = 0;
        s.ring_end = 0;
        s.ring_room = room;
    }
    while (s.ring_held > lines) {
        s.ring_first = (s.ring_first + 1u) % QMDRV_JOURNAL_RING_MAX_LINES;
        --s.ring_held;
    }
    s.ring_lines = lines;
    s.ring_chosen = true;
    return QMDRV_OK;
}

int32_t qmdrv_switch_journal_file(const char *path, uint32_t max_bytes, uint32_t files, uint32_t flush) {
    if (path != nullptr && (path[0] == '\0' || strlen(path) > QMDRV_JOURNAL_PATH_MAX - 5u ||
                            (max_bytes != 0 && max_bytes < QMDRV_JOURNAL_FILE_MIN_BYTES) ||
                            files > QMDRV_JOURNAL_FILE_MAX_FILES || flush > QMDRV_JOURNAL_FLUSH_SYNC))
        return QMDRV_E_PARAM;
    int32_t result = QMDRV_OK;
    int32_t error = 0;
    char failed_path[QMDRV_JOURNAL_PATH_MAX] = {0};
    {
        SwitchLockGuard guard(swj::journal_lock());
        switch_journal_state &s = swj::st();
        if (s.file_on) {
            if (!swj::file_flush(s.flush == QMDRV_JOURNAL_FLUSH_SYNC))
                result = QMDRV_E_FAIL;
            swj::file_close();
        }
        s.file_error = 0;
        s.error_reported = false;
        s.rotations = 0;
        s.file_bytes = 0;
        if (path == nullptr) {
            s.path[0] = '\0';
            return result;
        }
        snprintf(s.path, sizeof s.path, "%s", path);
        s.max_bytes = max_bytes != 0 ? max_bytes : QMDRV_JOURNAL_FILE_DEFAULT_BYTES;
        s.files = files != 0 ? files : QMDRV_JOURNAL_FILE_DEFAULT_FILES;
        s.flush = flush;
        swj::file_shift(s.path, s.files);
        if (!swj::file_open()) {
            swj::file_failed();
            s.error_reported = true;
            error = s.file_error;
            memcpy(failed_path, s.path, sizeof failed_path);
            result = QMDRV_E_FAIL;
        }
    }
    if (error != 0)
        swj::report_file_error(error, failed_path);
    return result;
}

int32_t qmdrv_switch_journal_flush(void) {
    SwitchLockGuard guard(swj::journal_lock());
    switch_journal_state &s = swj::st();
    if (!s.file_on)
        return QMDRV_OK;
    if (!swj::file_flush(s.flush == QMDRV_JOURNAL_FLUSH_SYNC)) {
        swj::file_failed();
        return QMDRV_E_FAIL;
    }
    return QMDRV_OK;
}

int32_t qmdrv_switch_journal_get_status(qmdrv_journal_status *out) {
    if (out == nullptr)
        return QMDRV_E_PARAM;
    memset(out, 0, sizeof *out);
    SwitchLockGuard guard(swj::journal_lock());
    const switch_journal_state &s = swj::st();
    out->format = QMDRV_JOURNAL_FORMAT;
    out->ring_lines = swj::ring_lines();
    out->ring_held = s.ring_held;
    out->file_on = s.file_on ? 1u : 0u;
    out->flush = s.flush;
    out->max_bytes = s.max_bytes;
    out->files = s.files;
    out->file_bytes = s.file_bytes;
    out->rotations = s.rotations;
    out->entries = s.seq;
    out->in_flight = s.in_flight;
    out->config_calls = s.config_calls;
    out->config_bytes = s.config_bytes;
    out->lost = s.lost;
    out->file_error = s.file_error;
    out->recording = __atomic_load_n(&s.not_recording, __ATOMIC_RELAXED) ? 0u : 1u;
    if (__atomic_load_n(&s.config_stopped, __ATOMIC_RELAXED) && out->lost == 0)
        out->lost = 1;
    if (s.file_on || s.file_error != 0)
        memcpy(out->path, s.path, sizeof out->path);
    return QMDRV_OK;
}

int32_t qmdrv_switch_journal_read(uint32_t last, char *out, uint32_t size, uint32_t *length) {
    if (out == nullptr && size != 0)
        return QMDRV_E_PARAM;
    char head[64];
    swj::Text t(head, sizeof head);
    t.put(QMDRV_JOURNAL_HEADER);
    t.u32(QMDRV_JOURNAL_FORMAT);
    t.put('\n');
    SwitchLockGuard guard(swj::journal_lock());
    const size_t need = t.size() + swj::ring_copy(last, nullptr);
    if (length != nullptr)
        *length = static_cast<uint32_t>(need);
    if (need + 1 > size)
        return QMDRV_E_FULL;
    memcpy(out, t.c_str(), t.size());
    (void)swj::ring_copy(last, out + t.size());
    out[need] = '\0';
    return QMDRV_OK;
}

int32_t qmdrv_switch_journal_running_config(char *out, uint32_t size, uint32_t *length) {
    if (out == nullptr && size != 0)
        return QMDRV_E_PARAM;
    SwitchLockGuard guard(swj::journal_lock());
    const size_t need = swj::config_copy(nullptr);
    if (length != nullptr)
        *length = static_cast<uint32_t>(need);
    if (need + 1 > size)
        return QMDRV_E_FULL;
    (void)swj::config_copy(out);
    out[need] = '\0';
    return QMDRV_OK;
}

int32_t qmdrv_switch_journal_perform(const char *line, int32_t *result, char *error, uint32_t error_size) {
    if (line == nullptr) {
        swj::copy_error(error, error_size, "no line");
        return QMDRV_E_PARAM;
    }
    swj::Arena arena;
    swj::ReadCall c;
    if (!swj::read_call(line, c, arena, error, error_size))
        return QMDRV_E_PARAM;
    const int32_t r = swj::kOps[c.op].perform(c.words);
    if (result != nullptr)
        *result = r;
    return QMDRV_OK;
}

int32_t switch_journal_replay(const char *line, int32_t *result, char *error, uint32_t error_size) {
    if (line == nullptr)
        return QMDRV_E_PARAM;
    size_t length = 0;
    while (line[length] != '\0' && line[length] != ' ' && line[length] != '\t')
        ++length;
    const int32_t op = swj::find_op(line, length);
    if (op >= 0 && swj::kOps[op].rule == swj::Rule::CALLBACK)
        return 1; /* the host hands its functions over again itself */
    swj::Arena arena;
    swj::ReadCall c;
    if (!swj::read_call(line, c, arena, error, error_size))
        return QMDRV_E_PARAM;
    const unsigned outer = t_replay_depth;
    t_replay_depth = t_depth;
    const int32_t r = swj::kOps[c.op].perform(c.words);
    t_replay_depth = outer;
    if (result != nullptr)
        *result = r;
    return QMDRV_OK;
}

int32_t qmdrv_switch_journal_check(const char *line, char *out, uint32_t size, uint32_t *length, char *error,
                                   uint32_t error_size) {
    if (line == nullptr) {
        swj::copy_error(error, error_size, "no line");
        return QMDRV_E_PARAM;
    }
    if (out == nullptr && size != 0)
        return QMDRV_E_PARAM;
    swj::Arena arena;
    swj::ReadCall c;
    if (!swj::read_call(line, c, arena, error, error_size))
        return QMDRV_E_PARAM;
    char initial[512];
    swj::Text t(initial, sizeof initial);
    swj::write_call(t, swj::kOps[c.op], c.words);
    if (t.failed()) {
        swj::copy_error(error, error_size, "out of memory");
        return QMDRV_E_PARAM;
    }
    if (length != nullptr)
        *length = static_cast<uint32_t>(t.size());
    if (t.size() + 1 > size)
        return QMDRV_E_FULL;
    memcpy(out, t.c_str(), t.size());
    out[t.size()] = '\0';
    return QMDRV_OK;
}

} /* extern "C" */
