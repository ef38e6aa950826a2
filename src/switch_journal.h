/*
 * The journal (internal): the table of the calls it records, made from the
 * operation list (qmdrv_switch_ops.def), the host's calls
 * (qmdrv_switch_host_ops.def) and their rules (qmdrv_switch_journal.def);
 * the recording hook of the exported functions; and what the shell commands
 * read of it.  The public side is qmdrv_switch_journal.h.
 *
 * Recording: an exported function that changes state makes a
 * SwitchJournalCall before it runs and ends it with its result.  The
 * outermost call of a thread is recorded; calls made while it runs (the
 * library's own use of its API) are part of it.  The journal's lock is taken
 * only to append a line, and comes after every other lock of the library.
 */
#ifndef SWITCH_JOURNAL_H
#define SWITCH_JOURNAL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <type_traits>

#include "bep_os.h"
#include "qmdrv_switch_journal.h"
#include "qmdrv_switch_ops.h"
#include "qmdrv_switch_types.h"
#include "switch_journal_format.h"

/*
 * An entry of the running configuration named by its place: its chunk's
 * slot (the high 16 bits) and its offset in the chunk (the low 16); 0 is
 * none.  Four bytes instead of a pointer's eight on a 64-bit host.
 */
typedef uint32_t switch_journal_ref;

/*
 * One call of the running configuration (a list node, a block of the
 * journal's chunks).  What the call's table row gives (its key's length,
 * the size of its block) is not kept again: the entry is its links, its
 * order, what it is indexed under and its area, then its key and text.
 */
struct switch_journal_entry {
    switch_journal_ref prev, next;           /* in the order the calls returned */
    switch_journal_ref chain;                /* in its index bucket */
    switch_journal_ref area_prev, area_next; /* among the entries of its area */
    uint32_t order;                          /* when it was added: larger is later */
    uint16_t op;
    uint16_t tag;     /* what it is indexed under; kNoTag: not indexed */
    uint8_t flags;    /* SWITCH_JOURNAL_KEPT_WIPE, SWITCH_JOURNAL_TAKEN, SWITCH_JOURNAL_TEXT_APART */
    uint8_t area;     /* SWITCH_JOURNAL_AREA_* */
    uint8_t pon, onu; /* of its area */
    /* the call's key words (its row's key_words), then its text after its
     * name, compact (switch_journal_format.h) and NUL-terminated; with
     * SWITCH_JOURNAL_TEXT_APART, the address of its switch_journal_apart */
    uint32_t key[];
};
static_assert(sizeof(switch_journal_entry) == 32 && offsetof(switch_journal_entry, key) == 32,
              "an entry's header is 32 bytes on every target");

/* A delete kept (what it takes was touched by later calls). */
#define SWITCH_JOURNAL_KEPT_WIPE 0x1u
/* Taken by the delete being looked at. */
#define SWITCH_JOURNAL_TAKEN 0x2u
/* Its text is an allocation of its own (larger than the largest block). */
#define SWITCH_JOURNAL_TEXT_APART 0x4u

/*
 * The memory of the running configuration: its entries are blocks of
 * 64 KiB chunks of the journal's own, by size classes of 4 bytes.  A block
 * is taken from the free blocks of its class, else from the unused end of
 * the latest chunk; a chunk whose blocks are all free goes back to the
 * system.  The text of an entry larger than the largest class is an
 * allocation of its own, its block holding its address.  A chunk has a
 * slot of its own while it is mapped (what a reference names).
 */
#define SWITCH_JOURNAL_CHUNK_BYTES 65536u
#define SWITCH_JOURNAL_BLOCK_STEP 4u
#define SWITCH_JOURNAL_BLOCK_CLASSES 256u /* blocks of 4 to 1024 bytes */
#define SWITCH_JOURNAL_CHUNK_SLOTS 16384u /* 1 GiB of entries at most */

struct switch_journal_chunk {
    switch_journal_chunk *next; /* the chunk before it */
    uint32_t live;              /* its blocks in use */
    uint32_t end;               /* its bytes handed out, this header's among them */
    uint32_t slot;              /* its place in the slots */
};

/* The text of an entry kept apart; linked from the journal's state, so that
 * what the chunks hold is never the only way to reach it. */
struct switch_journal_apart {
    switch_journal_apart *prev, *next;
    char text[];
};

/* A free block of a size class (in the block's own bytes). */
struct switch_journal_free_block {
    switch_journal_ref next;
};

/*
 * What a call of the running configuration may act upon, so that a delete
 * is taken together with what it deletes only when nothing later touched
 * that: one ONU, a whole PON port (its port services, which reach every
 * ONU of it), everything (a setting whose reach is not known, a user ACL),
 * or nothing else (a setting of its own, a multicast membership).
 */
#define SWITCH_JOURNAL_AREA_NONE 0u
#define SWITCH_JOURNAL_AREA_ONU 1u
#define SWITCH_JOURNAL_AREA_PON 2u
#define SWITCH_JOURNAL_AREA_ALL 3u

/* The entries of one area, in the order they were added. */
struct switch_journal_area {
    switch_journal_ref first, last;
};

#define SWITCH_JOURNAL_BUCKETS 4096u

/* A line of the ring: where it starts (counting every byte ever written) and how long it is. */
struct switch_journal_ring_line {
    uint32_t start;
    uint32_t length;   /* compact */
    uint32_t readable; /* of its readable text */
};

/*
 * What the journal keeps, under g_switch_journal_lock.  The ring's bytes
 * are g_switch_journal_ring.  (A refused call is recorded by design: the
 * bad-input test leaves these out of the library memory it compares.)
 */
struct switch_journal_state {
    bool not_recording;  /* qmdrv_switch_journal_recording(0) */
    bool config_stopped; /* the running configuration missed calls while not recording */
    uint32_t seq;        /* the last entry's number */
    uint32_t in_flight;  /* calls begun and not returned */
    /* the ring */
    bool ring_chosen;    /* the host chose ring_lines; until then the ring keeps the default */
    uint32_t ring_lines; /* lines it keeps; 0 off */
    uint32_t ring_room;  /* bytes of g_switch_journal_ring in use */
    uint32_t ring_first; /* index in `lines` of the oldest line */
    uint32_t ring_held;  /* lines held */
    uint32_t ring_end;   /* bytes written so far, in all */
    switch_journal_ring_line lines[QMDRV_JOURNAL_RING_MAX_LINES];
    /* the file */
    bool file_on;
    int file_fd;
    uint32_t file_held; /* bytes in its buffer */
    char path[QMDRV_JOURNAL_PATH_MAX];
    uint32_t max_bytes, files, flush;
    uint32_t file_bytes, rotations;
    uint32_t start_bytes; /* of the current file's header and checkpoint */
    int32_t file_error;
    bool error_reported;
    /* the running configuration */
    switch_journal_ref first, last;
    uint32_t config_calls, config_bytes, lost;
    uint32_t order; /* the last entry's */
    switch_journal_ref buckets[SWITCH_JOURNAL_BUCKETS];
    switch_journal_area onu_areas[SWITCH_PON_PORT_NUM][SWITCH_ONU_NUM];
    switch_journal_area pon_areas[SWITCH_PON_PORT_NUM];
    switch_journal_area all_area;
    uint32_t onu_touched[SWITCH_PON_PORT_NUM]; /* the latest order added to an ONU area of each PON port */
    /* the running configuration's memory */
    switch_journal_chunk *chunks;       /* the latest first */
    switch_journal_chunk *spare_chunks; /* empty, kept for the next entries */
    switch_journal_ref free_blocks[SWITCH_JOURNAL_BLOCK_CLASSES];
    uint32_t chunk_count, spare_count;
    switch_journal_apart *apart;                             /* the texts kept apart */
    uint32_t slots_used;                                     /* slots below it were taken at some time */
    switch_journal_chunk *slots[SWITCH_JOURNAL_CHUNK_SLOTS]; /* the chunk of each slot; null free */
};

extern "C" {
/* Guards the sinks and the running configuration; last in the lock order. */
extern bep_sem_t g_switch_journal_lock;
extern switch_journal_state g_switch_journal;
extern char g_switch_journal_ring[QMDRV_JOURNAL_RING_BYTES];
}

namespace swj {

/* ------------------------------------------------------------ the table */

enum class Role : uint8_t { U32, I32, N16, N8, U16, IN, IN_N, OUT, OUT_N, MAC, FN };

struct Param {
    const char *name;
    Role role;
    const Record *record; /* IN, IN_N: what the pointer reaches */
    const char *count;    /* IN_N: a number, or the parameter that counts the records */
    int8_t count_param;   /* that parameter's index, -1 for a number */
    uint16_t count_fixed; /* the number */
    uint16_t most;        /* the most records written and read */
    bool has_record;      /* record is set (known to the compiler without comparing addresses) */
};

enum class Rule : uint8_t { START, CALLBACK, EVENT, KEEP, SET, ITEM, ITEM_SET, WIPE };

/* Groups of what the card holds (qmdrv_switch_journal.def). */
namespace groups {
constexpr uint8_t TRANSPARENT = 1u << 0;
constexpr uint8_t ONU_SERVICE = 1u << 1;
constexpr uint8_t ONU_SETTING = 1u << 2;
constexpr uint8_t IP_BIND = 1u << 3;
constexpr uint8_t PRIVATE = 1u << 4;
constexpr uint8_t PORT_SERVICE = 1u << 5;
constexpr uint8_t MC_MEMBER = 1u << 6;
constexpr uint8_t ACL = 1u << 7;
} // namespace groups
constexpr unsigned kGroupNum = 8;

/* One part of a call's key. */
struct KeyPart {
    enum Kind : uint8_t { VALUE, FIELD, RECORD, MAC } kind;
    uint8_t param;
    uint16_t offset; /* FIELD */
    uint8_t size;    /* FIELD */
};
constexpr unsigned kKeyPartsMax = 6;
constexpr unsigned kKeyWordsMax = 8;

struct Op {
    const char *name; /* without the qmdrv_switch_ prefix */
    const char *family;
    const Param *params;
    uint8_t nparams;
    Rule rule;
    uint8_t groups;
    KeyPart key[kKeyPartsMax];
    uint8_t nkey;
    uint8_t key_words;
    int32_t (*perform)(const uintptr_t *words); /* the exported function, with the words as its arguments */
};

/* Every recorded call: the operation list's CHANGE rows in order, then the host's calls. */
const Op &op(uint16_t index);
uint16_t op_count();
/* The call of a name; -1 when none. */
int32_t find_op(const char *name, size_t length);

/* The index of each recorded call in the table: SWJ_OP_<op>. */
enum OpIndex : uint16_t {
#define SWITCH_API_OP(family, op, form, kind, dispatch, impl, params) SWJ_OP_INDEX_##kind(op)
#define SWJ_OP_INDEX_CHANGE(op) SWJ_OP_##op,
#define SWJ_OP_INDEX_QUERY(op)
#define SWJ_OP_INDEX_SEND(op)
#define SWJ_OP_INDEX_NOOP(op)
#include "qmdrv_switch_ops.def"
#undef SWITCH_API_OP
#define SWITCH_HOST_OP(family, name, kind, params) SWJ_OP_##name,
#define SWITCH_HOST_OP0(family, name, kind) SWJ_OP_##name,
#include "qmdrv_switch_host_ops.def"
#undef SWITCH_HOST_OP
#undef SWITCH_HOST_OP0
    SWJ_OP_COUNT
};

/* ------------------------------------------------------------ text of a call */

/* The call with its arguments as the journal writes it: "<name> p=v p=v ...". */
void write_call(Text &t, const Op &o, const uintptr_t *words);
/* The help of one parameter, for the shell: "volt=N, a number", "elements=[{...},...]: count of them". */
void describe_param(Text &t, const Param &p);
/* Reads a call written as a journal line into its entry and its arguments
 * as words (8; the records in the arena); false with the reason. */
bool read_line(const char *line, uint16_t *op, uintptr_t *words, Arena &arena, char *error, size_t error_size);

} // namespace swj

/* ------------------------------------------------------------ the hook */

/*
 * One call of an exported function that changes state: constructed before
 * the call runs (the call's line is written), ended with its result (the
 * result's line, and the running configuration brought up to date).
 */
class SwitchJournalCall {
public:
    SwitchJournalCall(uint16_t op, const uintptr_t *words);
    ~SwitchJournalCall();
    SwitchJournalCall(const SwitchJournalCall &) = delete;
    SwitchJournalCall &operator=(const SwitchJournalCall &) = delete;
    /* Records the result; answers it. */
    int32_t done(int32_t result);

private:
    uint16_t op_;
    bool recorded_ = false;
    bool replayed_ = false; /* a call a warm start replays: into the running configuration only */
    uint32_t seq_ = 0;
    uint32_t key_[swj::kKeyWordsMax] = {0};
    swj::Text *text_ = nullptr; /* the call's line, in text_storage_ (the outermost call only) */
    alignas(swj::Text) unsigned char text_storage_[sizeof(swj::Text)];
};

/* ---- for the warm start (switch_warm.cpp) */

extern "C" {
/* The journal's lock (last in the lock order). */
bep_sem_t switch_journal_lock(void);
/* The next call is numbered after last_seq at least (a warm start goes on with its journal). */
void switch_journal_continue(uint32_t last_seq);
/*
 * Performs a call of a journal line again for a warm start: through its
 * exported function, as a call of its own (into the running configuration
 * when it succeeds) but writing no line.  QMDRV_OK done (its result at
 * result), 1 not done: the call hands over a function of the host,
 * QMDRV_E_PARAM the line does not read (the reason at error).
 */
int32_t switch_journal_replay(const char *line, int32_t *result, char *error, uint32_t error_size);
}

/* A parameter as a word of the hook: a value or a pointer. */
template <typename T> inline uintptr_t switch_journal_word(T v) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(v);
    else
        return static_cast<uintptr_t>(static_cast<uint32_t>(v));
}

#endif /* SWITCH_JOURNAL_H */
