/*
 * Cold and warm start (qmdrv_switch_start.h) and the warm-start journal.
 *
 * The warm-start journal is the journal's lines (the call before it runs,
 * its result before it returns) written to a file of its own, never rotated,
 * started anew by a cold start, with the driver's answers a replay needs to
 * take the same decisions again, noted while each call runs:
 *
 *   ! <seq> <n> <code>          the n-th driver call of entry seq answered code (not 0)
 *   ? <seq> <n> <code> [<hex>]  the n-th driver call of entry seq was a read: its answer and what it returned
 *
 * Every line is handed to the operating system before the call goes on, so
 * that the end of the process loses nothing; a power cut restarts the
 * processor too, and with it the card cold.
 *
 * A warm stage 1 replays the journal's entries that returned, in the order
 * they returned, each through its exported function with the driver-call
 * shim holding its writes and giving its reads and refusals as noted
 * (switch_npd.cpp); the entries that did not return are then run again
 * against the processor, finishing what they had begun; then everything a
 * read of the driver can check is compared (switch_npd_expect.cpp), the
 * callbacks are handed to the driver and the tasks started.
 */
#include "switch_warm.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "card_services.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_journal.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "switch_journal.h"
#include "switch_npd_op.h"
#include "vro_port.h"

namespace {

/* One entry of a warm-start journal read back. */
struct Entry {
    uint32_t seq;
    const char *call; /* the call's text, NUL-terminated, in the journal's buffer */
    bool returned;
    int32_t result;
    uint32_t returned_at; /* its place among the results */
    uint32_t first_note, notes;
    uint32_t last_noted; /* the highest call index noted */
};

/* A note as read, with the entry it belongs to. */
struct Noted {
    uint32_t entry;
    switch_npd_note note;
};

/* The journal read by qmdrv_switch_set_start_mode, kept until the warm start is over. */
struct Read {
    char *text;
    Entry *entries;
    uint32_t nentries;
    Noted *noted;           /* sorted by entry, then call */
    switch_npd_note *notes; /* the same, without the entry */
    uint32_t nnotes;
    uint8_t *bytes; /* what the reads returned, decoded */
    uint32_t last_seq;
    size_t length;   /* bytes of whole lines */
    bool card_named; /* the journal names the card that wrote it */
    uint32_t slot, slave;
};

/*
 * The file of the warm-start journal.  Lines are copied into a shared
 * mapping of it: they are in the system's page cache at once, so that the
 * end of the process loses none, and no system call is made per line.  The
 * file grows by kFileGrow and is cut to its lines when closed; after a crash
 * it ends in zeros, which the reader takes as its end.  Where the file
 * system cannot map the file, each line is written with one write.
 */
struct WarmFile {
    bool open;
    int fd;
    char *map;
    size_t cap; /* bytes mapped (the file's size while mapped) */
    size_t end; /* bytes of lines */
};
constexpr size_t kFileGrow = 1u << 20;

struct Start {
    uint32_t mode; /* of the next stage 1 */
    bool journal;  /* the warm-start journal is written */
    WarmFile file;
    char path[QMDRV_START_PATH_MAX];
    int32_t file_error;
    Read read; /* a warm start's journal */
    qmdrv_start_report report;
    bool reading;    /* a warm start replays (no line of the replay is written) */
    bool init_held;  /* the journal's stage 1 replayed with the processor's initialisation held */
    bool init_run;   /* the journal's stage 1 had not returned: it ran again, initialising the processor */
    char line[4096]; /* the line the journal is writing */
    size_t line_held;
};

constexpr char kWarmComment[] = "# warm-start journal: every call since the cold start, with the driver's answers\n";
/* The card that writes the journal: "# card: slot <slot>, slave <0|1>". */
constexpr char kCardComment[] = "# card: slot ";

/* The card this process runs on, as the card's services say. */
void this_card(uint32_t &slot, uint32_t &slave) {
    uint32_t id = 0;
    if (qmdrv_kdrv_get_host_slave_id(&id) != 0)
        id = 0;
    slot = qmpon_main_get_slotno();
    slave = id != 0 ? 1u : 0u;
}

uint64_t monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

} // namespace

extern "C" {

/* Stage 1 ran to its end (qmdrv_vro40735_init.cpp). */
extern bool s_switch_started;

Start g_switch_warm;

} /* extern "C" */

namespace {

Start &st() { return g_switch_warm; }

/* ------------------------------------------------------------ writing */

bool file_open(WarmFile &f, const char *path, size_t keep) {
    f.fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | (keep == 0 ? O_TRUNC : 0), 0644);
    if (f.fd < 0)
        return false;
    f.open = true;
    f.end = keep;
    f.map = nullptr;
    f.cap = 0;
    return true;
}

/* Maps the file with room for `need` bytes of lines; false when it cannot be mapped. */
bool file_map(WarmFile &f, size_t need) {
    if (f.map != nullptr && need <= f.cap)
        return true;
    const size_t cap = (need / kFileGrow + 1u) * kFileGrow;
    if (ftruncate(f.fd, static_cast<off_t>(cap)) != 0)
        return false;
    if (f.map != nullptr)
        (void)munmap(f.map, f.cap);
    void *m = mmap(nullptr, cap, PROT_READ | PROT_WRITE, MAP_SHARED, f.fd, 0);
    f.map = m == MAP_FAILED ? nullptr : static_cast<char *>(m);
    f.cap = f.map != nullptr ? cap : 0;
    if (f.map == nullptr)
        (void)ftruncate(f.fd, static_cast<off_t>(f.end));
    return f.map != nullptr;
}

/* Appends one line's parts; false when the file cannot be written. */
bool file_write(WarmFile &f, const char *const *parts, const size_t *lengths, unsigned n) {
    size_t total = 0;
    for (unsigned i = 0; i < n; ++i)
        total += lengths[i];
    if (file_map(f, f.end + total)) {
        for (unsigned i = 0; i < n; ++i) {
            memcpy(f.map + f.end, parts[i], lengths[i]);
            f.end += lengths[i];
        }
        return true;
    }
    /* Not mappable here: the line in one write, at its place. */
    char line[1024];
    const char *p = parts[0];
    if (n > 1) {
        if (total > sizeof line)
            return false;
        size_t at = 0;
        for (unsigned i = 0; i < n; ++i) {
            memcpy(line + at, parts[i], lengths[i]);
            at += lengths[i];
        }
        p = line;
    }
    if (pwrite(f.fd, p, total, static_cast<off_t>(f.end)) != static_cast<ssize_t>(total))
        return false;
    f.end += total;
    return true;
}

/* Cuts the file to its lines and closes it. */
void file_close(WarmFile &f) {
    if (!f.open)
        return;
    if (f.map != nullptr)
        (void)munmap(f.map, f.cap);
    (void)ftruncate(f.fd, static_cast<off_t>(f.end));
    (void)close(f.fd);
    f = WarmFile{};
}

/* The file cannot be written any more: it is closed and nothing more is noted. */
void file_failed() {
    Start &s = st();
    s.file_error = errno != 0 ? errno : EIO;
    file_close(s.file);
    __atomic_store_n(&s.journal, false, __ATOMIC_RELAXED);
    switch_npd_set_mode(switch_npd_get_mode() & ~SWITCH_NPD_MODE_NOTE);
    switch_console("warm start: the journal %s cannot be written (%s); it is closed\r\n", s.path,
                   strerror(s.file_error));
}

/* Writes the parts of one line; with the journal's lock held. */
void file_put_parts(const char *const *parts, const size_t *lengths, unsigned n) {
    Start &s = st();
    if (!s.file.open)
        return;
    if (!file_write(s.file, parts, lengths, n))
        file_failed();
}

void file_put(const char *p, size_t n) { file_put_parts(&p, &n, 1); }

void hex_of(char *out, const uint8_t *b, uint32_t n) {
    static const char kDigits[] = "0123456789abcdef";
    for (uint32_t i = 0; i < n; ++i) {
        out[2 * i] = kDigits[b[i] >> 4];
        out[2 * i + 1] = kDigits[b[i] & 15u];
    }
    out[2 * n] = '\0';
}

/* The driver's answers of the call being served, noted (switch_npd_op.sink). */
void note_answer(const switch_npd_op &op, uint32_t index, uint32_t code, const switch_npd_out *out, uint32_t nout) {
    char line[64 + 2 * SWITCH_NPD_NOTE_BYTES_MAX + 8];
    int n;
    if (out == nullptr) {
        n = snprintf(line, sizeof line, "! %u %u 0x%x\n", op.seq, index, code);
    } else {
        n = snprintf(line, sizeof line, "? %u %u 0x%x", op.seq, index, code);
        uint8_t buf[SWITCH_NPD_NOTE_BYTES_MAX];
        uint32_t bytes = 0;
        for (uint32_t i = 0; i < nout && bytes + out[i].bytes <= sizeof buf; ++i) {
            memcpy(buf + bytes, out[i].at, out[i].bytes);
            bytes += out[i].bytes;
        }
        if (bytes > 0) {
            line[n++] = ' ';
            hex_of(line + n, buf, bytes);
            n += static_cast<int>(2 * bytes);
        }
        line[n++] = '\n';
        line[n] = '\0';
    }
    SwitchLockGuard guard(switch_journal_lock());
    file_put(line, static_cast<size_t>(n));
}

/* The operation a thread serves while the warm-start journal is written. */
thread_local switch_npd_op t_op;
thread_local switch_npd_op *t_outer;

/* ------------------------------------------------------------ reading */

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

const char *skip_blanks(const char *p) {
    while (is_blank(*p))
        ++p;
    return p;
}

bool read_u32(const char *&p, uint32_t &out) {
    p = skip_blanks(p);
    char *end = nullptr;
    errno = 0;
    const unsigned long v = strtoul(p, &end, 0);
    if (end == p || errno != 0 || v > UINT32_MAX)
        return false;
    out = static_cast<uint32_t>(v);
    p = end;
    return true;
}

void free_read(Read &r) {
    free(r.text);
    free(r.entries);
    free(r.noted);
    free(r.notes);
    free(r.bytes);
    r = Read{};
}

Entry *find_entry(Read &r, uint32_t seq) {
    uint32_t lo = 0, hi = r.nentries;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2u;
        if (r.entries[mid].seq < seq)
            lo = mid + 1u;
        else
            hi = mid;
    }
    return lo < r.nentries && r.entries[lo].seq == seq ? &r.entries[lo] : nullptr;
}

/* The stage of an init entry, 0 for another call. */
uint32_t init_stage(const char *call) {
    if (strncmp(call, "init", 4) != 0 || !is_blank(call[4]))
        return 0;
    const char *s = strstr(call, "stage=");
    uint32_t stage = 0;
    const char *p = s != nullptr ? s + 6 : "";
    return read_u32(p, stage) ? stage : 0;
}

int note_order(const void *a, const void *b) {
    const auto *x = static_cast<const Noted *>(a), *y = static_cast<const Noted *>(b);
    if (x->entry != y->entry)
        return x->entry < y->entry ? -1 : 1;
    return x->note.index < y->note.index ? -1 : x->note.index > y->note.index ? 1 : 0;
}

/*
 * Reads a warm-start journal: its header, every entry with its result and
 * the driver's answers noted for it.  False, with the reason on the console,
 * for a file that cannot be read or is not a warm-start journal that begins
 * with a cold start.
 */
bool read_journal(const char *path, Read &r) {
    /* Opened without waiting, so that a pipe or a device at the path is refused rather than waited on. */
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        switch_console("warm start: %s cannot be read (%s)\r\n", path, strerror(errno));
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        switch_console("warm start: %s is not a file\r\n", path);
        (void)close(fd);
        return false;
    }
    FILE *f = fdopen(fd, "r");
    if (f == nullptr) {
        switch_console("warm start: %s cannot be read (%s)\r\n", path, strerror(errno));
        (void)close(fd);
        return false;
    }
    size_t size = 0, room = 65536;
    char *text = static_cast<char *>(malloc(room + 1));
    for (size_t got; text != nullptr && (got = fread(text + size, 1, room - size, f)) > 0;) {
        size += got;
        if (size == room) {
            char *bigger = static_cast<char *>(realloc(text, 2 * room + 1));
            if (bigger == nullptr) {
                free(text);
                text = nullptr;
                break;
            }
            text = bigger;
            room *= 2;
        }
    }
    fclose(f);
    if (text == nullptr) {
        switch_console("warm start: no memory to read %s\r\n", path);
        return false;
    }
    text[size] = '\0';
    /* The lines end at the first zero (a file cut short by the end of the
     * process is padded with zeros), and a last line without its line end
     * was never finished: its call never began. */
    size = strlen(text);
    while (size > 0 && text[size - 1] != '\n')
        --size;
    text[size] = '\0';
    r.text = text;
    r.length = size;

    /* Counts first, then the tables. */
    uint32_t lines = 1;
    for (size_t i = 0; i < size; ++i)
        lines += text[i] == '\n' ? 1u : 0u;
    r.entries = static_cast<Entry *>(calloc(lines, sizeof(Entry)));
    r.noted = static_cast<Noted *>(calloc(lines, sizeof(Noted)));
    r.notes = static_cast<switch_npd_note *>(calloc(lines, sizeof(switch_npd_note)));
    r.bytes = static_cast<uint8_t *>(malloc(size / 2u + 1u));
    if (r.entries == nullptr || r.noted == nullptr || r.notes == nullptr || r.bytes == nullptr) {
        switch_console("warm start: no memory to read %s\r\n", path);
        free_read(r);
        return false;
    }
    uint32_t bytes = 0, results = 0, line_no = 0;
    bool header = false;
    auto refuse = [&](const char *why) {
        switch_console("warm start: %s line %u: %s\r\n", path, line_no, why);
        free_read(r);
        return false;
    };
    for (char *p = text; *p != '\0';) {
        char *end = strchr(p, '\n');
        if (end != nullptr)
            *end = '\0';
        ++line_no;
        const char *q = skip_blanks(p);
        const char mark = *q;
        if (mark == '#') {
            const size_t hl = sizeof QMDRV_JOURNAL_HEADER - 1;
            if (strncmp(q, QMDRV_JOURNAL_HEADER, hl) == 0) {
                const char *v = q + hl;
                uint32_t format = 0;
                if (!read_u32(v, format) || format > QMDRV_JOURNAL_FORMAT)
                    return refuse("a journal of a newer format than this library reads");
                header = true;
            } else if (strncmp(q, kCardComment, sizeof kCardComment - 1) == 0) {
                const char *v = q + sizeof kCardComment - 1;
                const char *slave = strstr(v, ", slave ");
                const char *w = slave != nullptr ? slave + 8 : "";
                if (!read_u32(v, r.slot) || slave == nullptr || !read_u32(w, r.slave))
                    return refuse("a card line that does not read");
                r.card_named = true;
            }
        } else if (mark == '>') {
            ++q;
            Entry e{};
            if (!read_u32(q, e.seq))
                return refuse("a call without its number");
            if (r.nentries > 0 && e.seq <= r.entries[r.nentries - 1].seq)
                return refuse("calls out of order");
            e.call = skip_blanks(q);
            r.entries[r.nentries++] = e;
        } else if (mark == '<') {
            ++q;
            uint32_t seq = 0;
            if (!read_u32(q, seq))
                return refuse("a result without its number");
            Entry *e = find_entry(r, seq);
            q = skip_blanks(q);
            char *rend = nullptr;
            const long v = strtol(q, &rend, 10);
            if (e == nullptr || e->returned || rend == q)
                return refuse("a result of no call");
            e->returned = true;
            e->result = static_cast<int32_t>(v);
            e->returned_at = ++results;
        } else if (mark == '!' || mark == '?') {
            ++q;
            uint32_t seq = 0, index = 0, code = 0;
            if (!read_u32(q, seq) || !read_u32(q, index) || !read_u32(q, code))
                return refuse("an answer of the driver that does not read");
            Entry *e = find_entry(r, seq);
            if (e == nullptr)
                return refuse("an answer of the driver to no call");
            Noted &n = r.noted[r.nnotes++];
            n.entry = static_cast<uint32_t>(e - r.entries);
            n.note.index = index;
            n.note.code = code;
            n.note.data = r.bytes + bytes;
            q = skip_blanks(q);
            while (switch_hex_digit(q[0]) >= 0 && switch_hex_digit(q[1]) >= 0) {
                r.bytes[bytes++] = static_cast<uint8_t>(switch_hex_digit(q[0]) << 4 | switch_hex_digit(q[1]));
                ++n.note.bytes;
                q += 2;
            }
            if (index > e->last_noted)
                e->last_noted = index;
        } else if (mark != '\0' && mark != '=') {
            return refuse("a line that is no part of a journal");
        }
        if (end == nullptr)
            break;
        p = end + 1;
    }
    if (!header)
        return refuse("no journal header");
    if (r.nentries == 0 || init_stage(r.entries[0].call) != 1)
        return refuse("it does not begin with a cold start's stage 1");
    r.last_seq = r.entries[r.nentries - 1].seq;
    /* Each entry's notes together, in the order of its calls. */
    qsort(r.noted, r.nnotes, sizeof(Noted), note_order);
    for (uint32_t i = 0; i < r.nnotes; ++i) {
        r.notes[i] = r.noted[i].note;
        Entry &e = r.entries[r.noted[i].entry];
        if (e.notes++ == 0)
            e.first_note = i;
    }
    return true;
}

} // namespace

namespace {

/* ------------------------------------------------------------ the warm start */

struct Differences {
    uint32_t count;
    qmdrv_start_report *report;
};

void tell_difference(const char *line, void *context) {
    auto *d = static_cast<Differences *>(context);
    if (d->count++ == 0)
        snprintf(d->report->first_difference, sizeof d->report->first_difference, "%s", line);
    if (d->count <= 20u)
        switch_console("warm start: %s\r\n", line);
}

enum class Replayed { Done, Skipped, Unread };

/* Performs one entry's call with its noted answers. */
Replayed replay_entry(const Entry &e, uint32_t mode, int32_t *result) {
    Read &r = st().read;
    switch_npd_op op{};
    op.seq = e.seq;
    op.notes = e.notes != 0 ? r.notes + e.first_note : nullptr;
    op.nnotes = e.notes;
    if ((mode & SWITCH_NPD_MODE_FINISH) != 0) {
        op.sink = (mode & SWITCH_NPD_MODE_NOTE) != 0 ? note_answer : nullptr;
        op.noted_upto = e.last_noted;
    }
    switch_npd_set_mode(mode);
    switch_npd_op *outer = switch_npd_op_enter(&op);
    /* A call replayed with the writes held said its lines when it first ran;
     * a call finished now runs against the processor and says its own. */
    const bool was_quiet = switch_console_set_quiet((mode & SWITCH_NPD_MODE_HOLD) != 0 || switch_console_is_quiet());
    char error[160] = "";
    const int32_t ret = switch_journal_replay(e.call, result, error, sizeof error);
    (void)switch_console_set_quiet(was_quiet);
    switch_npd_op_leave(outer);
    if (ret == 1)
        return Replayed::Skipped; /* the host hands its functions over again itself */
    if (ret != SWITCH_OK) {
        switch_console("warm start: call %u does not read: %s\r\n", e.seq, error);
        return Replayed::Unread;
    }
    return Replayed::Done;
}

int compare_returned(const void *a, const void *b) {
    const Entry *x = *static_cast<const Entry *const *>(a), *y = *static_cast<const Entry *const *>(b);
    return x->returned_at < y->returned_at ? -1 : x->returned_at > y->returned_at ? 1 : 0;
}

/*
 * The warm stage 1: the journal's calls replayed with the processor's writes
 * held, the calls that had not returned finished, everything the driver can
 * read back compared, then the callbacks and tasks.  Runs inside the host's
 * stage-1 call, on its thread; nothing else calls the library meanwhile.
 */
int32_t warm_start(qmdrv_start_report &rep) {
    Start &s = st();
    Read &r = s.read;
    const uint32_t note = s.journal ? SWITCH_NPD_MODE_NOTE : 0u;
    Differences diff{0, &rep};
    int32_t result = SWITCH_OK;
    if (!switch_npd_expect_begin()) {
        switch_console("warm start: no memory for the state of the processor\r\n");
        free_read(r);
        return SWITCH_E_FAIL;
    }
    const Entry **order = static_cast<const Entry **>(calloc(r.nentries + 1u, sizeof(Entry *)));
    if (order == nullptr) {
        switch_npd_expect_end();
        free_read(r);
        return SWITCH_E_FAIL;
    }
    uint32_t returned = 0;
    for (uint32_t i = 0; i < r.nentries; ++i)
        if (r.entries[i].returned)
            order[returned++] = &r.entries[i];
    qsort(order, returned, sizeof(Entry *), compare_returned);

    /* Port conversions of the host's own, registered before this stage 1 as
     * it registers them after a cold one: the replayed start-up registers the
     * library's, and the host's are put back before the calls that used them. */
    const switch_port_convert_fn host_l2p = g_func_logicport_to_physicalport;
    const switch_port_convert_fn host_p2l = g_func_physicalport_to_logicport;
    auto host_conversions = [&] {
        if (host_l2p != nullptr)
            (void)switch_register_log2phy_port(host_l2p);
        if (host_p2l != nullptr)
            (void)switch_register_phy2log_port(host_p2l);
    };

    __atomic_store_n(&s.reading, true, __ATOMIC_RELAXED);
    for (uint32_t i = 0; i < returned; ++i) {
        const Entry &e = *order[i];
        const uint32_t stage = init_stage(e.call);
        /* a later stage 1 is a warm start's own; stage 2 is the host's to make */
        if ((stage == 1 && s_switch_started) || stage > 1)
            continue;
        int32_t got = 0;
        const Replayed done = replay_entry(e, SWITCH_NPD_MODE_HOLD | SWITCH_NPD_MODE_COUNT, &got);
        if (done != Replayed::Done) {
            if (done == Replayed::Unread)
                result = SWITCH_E_FAIL;
            continue;
        }
        ++rep.calls;
        if (stage == 1) {
            s.init_held = true;
            host_conversions();
        }
        if (got != e.result) {
            char line[200];
            snprintf(line, sizeof line, "call %u (%.60s...) answered %d, the journal says %d", e.seq, e.call, got,
                     e.result);
            tell_difference(line, &diff);
        }
    }
    /* What the end of the process interrupted, finished against the processor as it was left. */
    for (uint32_t i = 0; i < r.nentries; ++i) {
        const Entry &e = r.entries[i];
        if (e.returned || init_stage(e.call) > 1)
            continue;
        if (init_stage(e.call) == 1 && s_switch_started)
            continue;
        int32_t got = 0;
        const Replayed done = replay_entry(e, SWITCH_NPD_MODE_FINISH | SWITCH_NPD_MODE_COUNT | note, &got);
        if (done != Replayed::Done) {
            if (done == Replayed::Unread)
                result = SWITCH_E_FAIL;
            continue;
        }
        ++rep.finished;
        if (init_stage(e.call) == 1) {
            s.init_run = true;
            host_conversions();
        }
        char line[32];
        const int n = snprintf(line, sizeof line, "< %u %d\n", e.seq, got);
        SwitchLockGuard guard(switch_journal_lock());
        file_put(line, static_cast<size_t>(n));
    }
    __atomic_store_n(&s.reading, false, __ATOMIC_RELAXED);
    free(order);
    if (!s_switch_started) {
        switch_console("warm start: the journal's stage 1 did not start the card\r\n");
        result = SWITCH_E_FAIL;
    }
    switch_npd_set_mode(SWITCH_NPD_MODE_COUNT);
    rep.checked = 1;
    (void)switch_npd_verify(tell_difference, &diff);
    switch_npd_expect_end();
    if (switch_npd_release() != 0)
        result = SWITCH_E_FAIL;
    rep.held = g_switch_npd_counts.held;
    rep.writes = g_switch_npd_counts.sent;
    rep.differences = diff.count;
    if (diff.count > 20u)
        switch_console("warm start: %u differences in all\r\n", diff.count);
    switch_npd_set_mode(note);
    free_read(r);
    return result;
}

bool open_journal(const char *path, size_t keep) {
    Start &s = st();
    if (!file_open(s.file, path, keep)) {
        switch_console("warm start: %s cannot be written (%s)\r\n", path, strerror(errno));
        return false;
    }
    s.file_error = 0;
    snprintf(s.path, sizeof s.path, "%s", path);
    return true;
}

/* What a warm start did, on the console. */
void say_warm_start(const Start &s, const qmdrv_start_report &rep) {
    if (s.init_run)
        switch_console("warm start: %s: the cold start it began with had not returned: it ran again and initialised "
                       "the processor\r\n",
                       s.path);
    else if (s.init_held)
        switch_console("warm start: %s: Npd_Api_Common_InitAll held, the processor keeps its state\r\n", s.path);
    switch_console("warm start: calls replayed %u, processor writes held %u; interrupted calls finished %u, "
                   "processor writes sent %u\r\n",
                   rep.calls, rep.held, rep.finished, rep.writes);
    const uint32_t ms = rep.microseconds / 1000u, frac = rep.microseconds % 1000u / 100u;
    if (rep.result == SWITCH_OK && rep.differences == 0)
        switch_console("warm start: what the driver reads back agrees with the journal; ready in %u.%u ms\r\n", ms,
                       frac);
    else if (rep.result == SWITCH_OK)
        switch_console("warm start: %u differences with the processor; ready in %u.%u ms\r\n", rep.differences, ms,
                       frac);
    else
        switch_console("warm start: failed (%d), %u differences with the processor, after %u.%u ms\r\n", rep.result,
                       rep.differences, ms, frac);
}

} // namespace

extern "C" {

int32_t qmdrv_switch_set_start_mode(uint32_t mode, const char *journal) {
    if (mode != QMDRV_START_COLD && mode != QMDRV_START_WARM)
        return SWITCH_E_PARAM;
    if (journal != nullptr && (journal[0] == '\0' || strlen(journal) >= QMDRV_START_PATH_MAX))
        return SWITCH_E_PARAM;
    if (mode == QMDRV_START_WARM && journal == nullptr)
        return SWITCH_E_PARAM;
    Start &s = st();
    if (s_switch_started) {
        switch_console("[%s %d] the card is started: a start mode is chosen before stage 1\r\n", __func__, __LINE__);
        return SWITCH_E_FAIL;
    }
    Read read{};
    if (mode == QMDRV_START_WARM && !read_journal(journal, read))
        return SWITCH_E_FAIL;
    uint32_t slot = 0, slave = 0;
    this_card(slot, slave);
    if (mode == QMDRV_START_WARM && read.card_named && (read.slot != slot || read.slave != slave)) {
        switch_console("warm start: %s is the journal of the %s card in slot %u; this is the %s card in slot %u\r\n",
                       journal, read.slave != 0 ? "slave" : "host", read.slot, slave != 0 ? "slave" : "host", slot);
        free_read(read);
        return SWITCH_E_FAIL;
    }
    SwitchLockGuard guard(switch_journal_lock());
    file_close(s.file);
    __atomic_store_n(&s.journal, false, __ATOMIC_RELAXED);
    free_read(s.read);
    if (journal != nullptr) {
        if (!open_journal(journal, mode == QMDRV_START_WARM ? read.length : 0)) {
            free_read(read);
            return SWITCH_E_FAIL;
        }
        __atomic_store_n(&s.journal, true, __ATOMIC_RELAXED);
        if (mode == QMDRV_START_COLD) {
            char header[64];
            const int n = snprintf(header, sizeof header, "%s%u\n", QMDRV_JOURNAL_HEADER, QMDRV_JOURNAL_FORMAT);
            file_put(header, static_cast<size_t>(n));
            file_put(kWarmComment, sizeof kWarmComment - 1);
            char card[64];
            const int m = snprintf(card, sizeof card, "%s%u, slave %u\n", kCardComment, slot, slave);
            file_put(card, static_cast<size_t>(m));
        } else {
            /* the calls from now on go on from the journal's numbers */
            switch_journal_continue(read.last_seq);
        }
    }
    s.read = read;
    s.mode = mode;
    switch_npd_set_mode(s.journal ? SWITCH_NPD_MODE_NOTE : 0u);
    return s.journal || journal == nullptr ? SWITCH_OK : SWITCH_E_FAIL;
}

int32_t qmdrv_switch_get_start_report(qmdrv_start_report *out) {
    if (out == nullptr)
        return SWITCH_E_PARAM;
    *out = st().report;
    return SWITCH_OK;
}

int32_t switch_start_stage1(void) {
    Start &s = st();
    /* The journal's own stage 1, replayed or finished by a warm start: its steps only. */
    if (__atomic_load_n(&s.reading, __ATOMIC_RELAXED))
        return qmdrv_switch_vro_init();
    const uint64_t start = monotonic_us();
    qmdrv_start_report rep{};
    g_switch_npd_counts = switch_npd_counts{};
    const bool warm = s.mode == QMDRV_START_WARM && !s_switch_started;
    if (warm) {
        rep.mode = QMDRV_START_WARM;
        s.mode = QMDRV_START_COLD; /* the journal's own stage 1 runs the steps */
        s.init_held = s.init_run = false;
        rep.result = warm_start(rep);
    } else {
        rep.mode = QMDRV_START_COLD;
        rep.result = qmdrv_switch_vro_init();
        rep.writes = 0;
    }
    /* A journal whose cold stage 1 had not returned: that stage 1 ran again
     * in full and initialised the processor, so the start was a cold one
     * and the host goes on as after one. */
    if (warm && s.init_run)
        rep.mode = QMDRV_START_COLD;
    const uint64_t us = monotonic_us() - start;
    rep.microseconds = us > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(us);
    s.report = rep;
    if (warm)
        say_warm_start(s, rep);
    return rep.result;
}

/* ------------------------------------------------------------ the journal's side */

bool switch_warm_journal_wanted(void) {
    const Start &s = st();
    return __atomic_load_n(&s.journal, __ATOMIC_RELAXED) && !__atomic_load_n(&s.reading, __ATOMIC_RELAXED);
}

bool switch_warm_journal_kept(void) { return __atomic_load_n(&st().journal, __ATOMIC_RELAXED); }

void switch_warm_journal_part(const char *p, size_t n) {
    Start &s = st();
    while (n > 0) {
        if (s.line_held == sizeof s.line) { /* a long line: its first part now */
            file_put(s.line, s.line_held);
            s.line_held = 0;
        }
        const size_t take = n < sizeof s.line - s.line_held ? n : sizeof s.line - s.line_held;
        memcpy(s.line + s.line_held, p, take);
        s.line_held += take;
        p += take;
        n -= take;
    }
}

void switch_warm_journal_end(void) {
    Start &s = st();
    file_put(s.line, s.line_held);
    s.line_held = 0;
}

void switch_warm_call_begin(uint32_t seq) {
    if (!switch_warm_journal_wanted())
        return;
    t_op = switch_npd_op{};
    t_op.seq = seq;
    t_op.sink = note_answer;
    t_outer = switch_npd_op_enter(&t_op);
}

void switch_warm_call_end(void) {
    if (switch_npd_op_current() == &t_op)
        switch_npd_op_leave(t_outer);
}

} /* extern "C" */
