/*
 * Console output, the error and parameter trace conventions, and table
 * clearing shared by every area of the library.
 */
#include "switch_common.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

/* Tables below this size are simply written. */
#define SWITCH_ZERO_TABLE_MEMSET_MAX (64u * 1024u)

extern "C" {
size_t switch_zero_table_page_size(void);
int switch_zero_table_dontneed_works(void);
int switch_zero_table_find_segment(struct dl_phdr_info *info, size_t size, void *data);
uintptr_t switch_zero_table_first_anonymous(uintptr_t addr);
}

struct switch_zero_table_query {
    uintptr_t addr;
    uintptr_t end; /* first address past the file-backed pages of its segment */
};

extern "C" size_t switch_zero_table_page_size(void) {
    static const size_t size = [] {
        long s = sysconf(_SC_PAGESIZE);
        return s > 0 ? static_cast<size_t>(s) : static_cast<size_t>(4096);
    }();
    return size;
}

/*
 * Whether giving pages back really makes them read zero here (some
 * emulators accept the advice and ignore it).  Probed once on a scratch
 * mapping.
 */
extern "C" int switch_zero_table_dontneed_works(void) {
    static const bool works = [] {
        const size_t page = switch_zero_table_page_size();
        void *p = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return false;
        auto *b = static_cast<volatile unsigned char *>(p);
        b[0] = 0xA5;
        b[page - 1] = 0x5A;
        bool ok = madvise(p, page, MADV_DONTNEED) == 0 && b[0] == 0 && b[page - 1] == 0;
        munmap(p, page);
        return ok;
    }();
    return works ? 1 : 0;
}

extern "C" int switch_zero_table_find_segment(struct dl_phdr_info *info, size_t, void *data) {
    auto *q = static_cast<switch_zero_table_query *>(data);
    const uintptr_t page = switch_zero_table_page_size();
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        const uintptr_t seg = info->dlpi_addr + ph.p_vaddr;
        if (q->addr < seg || q->addr >= seg + ph.p_memsz)
            continue;
        q->end = (seg + ph.p_filesz + page - 1) & ~(page - 1);
        return 1;
    }
    return 0;
}

/*
 * Pages of a loaded object's segment up to the end of its file contents are
 * mapped from the file: given back they would read the file again, not zero.
 * Returns the first address from which pages at addr may be given back.
 */
extern "C" uintptr_t switch_zero_table_first_anonymous(uintptr_t addr) {
    switch_zero_table_query q{addr, 0};
    dl_iterate_phdr(switch_zero_table_find_segment, &q);
    return q.end > addr ? q.end : addr;
}

extern "C" {
switch_print_hook_t g_func_switch_console = nullptr;
}

extern "C" int32_t qmdrv_switch_console_init(switch_print_hook_t hook) {
    if (hook == nullptr)
        return SWITCH_E_FAIL;
    __atomic_store_n(&g_func_switch_console, hook, __ATOMIC_RELEASE);
    return SWITCH_OK;
}

/*
 * One console write: to the host's sink when one is set, as one text per
 * write, else to standard output (flushed per write).  A text longer than
 * the stack buffer is formatted again into a temporary buffer of its size.
 */
namespace {
thread_local bool t_console_quiet = false;
} // namespace

extern "C" bool switch_console_set_quiet(bool quiet) {
    const bool was = t_console_quiet;
    t_console_quiet = quiet;
    return was;
}

extern "C" bool switch_console_is_quiet(void) { return t_console_quiet; }

extern "C" int switch_console_v(const char *format, va_list ap) {
    if (format == nullptr)
        return -1;
    if (t_console_quiet)
        return 0;
    const switch_print_hook_t sink = __atomic_load_n(&g_func_switch_console, __ATOMIC_ACQUIRE);
    if (sink == nullptr) {
        const int n = std::vprintf(format, ap);
        std::fflush(stdout);
        return n;
    }
    char text[SWITCH_LOG_BUF_SIZE];
    va_list again;
    va_copy(again, ap);
    const int len = std::vsnprintf(text, sizeof text, format, ap);
    int ret = len;
    if (len > 0 && static_cast<size_t>(len) < sizeof text) {
        ret = sink(text);
    } else if (len > 0) {
        char *big = static_cast<char *>(std::malloc(static_cast<size_t>(len) + 1));
        if (big != nullptr) {
            std::vsnprintf(big, static_cast<size_t>(len) + 1, format, again);
            ret = sink(big);
            std::free(big);
        } else {
            ret = sink(text); /* cut to the stack buffer rather than lost */
        }
    }
    va_end(again);
    return ret;
}

extern "C" int switch_console(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    const int n = switch_console_v(format, ap);
    va_end(ap);
    return n;
}

extern "C" void switch_error_report(const char *func, int line, const char *format, ...) {
    if (!switch_debug_on(SWITCH_DEBUG_ERROR))
        return;
    switch_console("%s%s line,%d\r\n", "Error: ", func != nullptr ? func : "", line);
    if (format == nullptr)
        return;
    va_list ap;
    va_start(ap, format);
    (void)switch_console_v(format, ap);
    va_end(ap);
}

extern "C" void switch_say(uint32_t how, const char *func, int line, const char *format, ...) {
    const uint32_t flags = how & 0xFFFFu;
    if ((how & SWITCH_AS_ERROR) != 0 && !switch_debug_on(SWITCH_DEBUG_ERROR))
        return;
    if ((how & SWITCH_AS_PARAMS) != 0 && !switch_debug_on(SWITCH_DEBUG_PARAM))
        return;
    if (flags != 0 && !switch_debug_on(flags))
        return;
    va_list ap;
    va_start(ap, format);
    if ((how & (SWITCH_AS_ERROR | SWITCH_AS_PARAMS)) != 0) {
        if ((how & SWITCH_AS_PARAMS) != 0 && switch_debug_on(SWITCH_DEBUG_TASK))
            switch_console("Task: %s\r\n", "!!!NOTE!!! No taskName systemc function");
        switch_console("%s%s line,%d\r\n",
                       (how & SWITCH_AS_ERROR) != 0 ? "Error: " : "Params: ", func != nullptr ? func : "", line);
    }
    (void)switch_console_v(format, ap);
    va_end(ap);
}

SwitchBeginEnd::SwitchBeginEnd(uint32_t flags, const char *format, ...) : on_(switch_debug_on(flags)), what_{} {
    if (!on_)
        return;
    va_list ap;
    va_start(ap, format);
    (void)vsnprintf(what_, sizeof what_, format, ap);
    va_end(ap);
    switch_console("------Begin: %s------\r\n", what_);
}

SwitchBeginEnd::~SwitchBeginEnd() {
    if (on_)
        switch_console("------End: %s------\r\n", what_);
}

extern "C" void switch_param_trace(const char *func, int line, const char *format, ...) {
    if (!switch_debug_on(SWITCH_DEBUG_PARAM))
        return;
    if (switch_debug_on(SWITCH_DEBUG_TASK))
        switch_console("Task: %s\r\n", "!!!NOTE!!! No taskName systemc function");
    switch_console("%s%s line,%d\r\n", "Params: ", func != nullptr ? func : "", line);
    if (format == nullptr)
        return;
    va_list ap;
    va_start(ap, format);
    (void)switch_console_v(format, ap);
    va_end(ap);
}

extern "C" void switch_zero_table(void *table, size_t size) {
    if (table == nullptr || size == 0)
        return;
    auto *base = static_cast<unsigned char *>(table);
    const size_t page = switch_zero_table_page_size();
    if (size < SWITCH_ZERO_TABLE_MEMSET_MAX || size < 2 * page) {
        std::memset(base, 0, size);
        return;
    }
    /* Whole pages inside the table; the partial head and tail are written. */
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    uintptr_t first = (start + page - 1) & ~(static_cast<uintptr_t>(page) - 1);
    if (!switch_zero_table_dontneed_works()) {
        std::memset(base, 0, size);
        return;
    }
    first = switch_zero_table_first_anonymous(first);
    const uintptr_t last = (start + size) & ~(static_cast<uintptr_t>(page) - 1);
    if (last <= first) {
        std::memset(base, 0, size);
        return;
    }
    const size_t head = first - start;
    const size_t middle = last - first;
    const size_t tail = start + size - last;
    if (madvise(reinterpret_cast<void *>(first), middle, MADV_DONTNEED) != 0) {
        std::memset(base, 0, size);
        return;
    }
    if (head != 0)
        std::memset(base, 0, head);
    if (tail != 0)
        std::memset(reinterpret_cast<void *>(last), 0, tail);
}

/* ------------------------------------------------------------ limited lines */

namespace {

/* The hold that collects this thread's limited lines, if any. */
thread_local SwitchConsoleHold *t_console_hold = nullptr;

/* Longest limited line; longer ones are cut. */
constexpr size_t kLimitedLineMax = 256;

/* A second of the console, in milliseconds of the monotonic clock. */
constexpr uint32_t kLimitedLineEveryMs = 1000u;

uint32_t console_now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

/*
 * Whether a line of the message may be printed now: the first one, and then
 * one a second (of the wall clock: the console's own pace).  *left_out gets
 * the lines left out since the last printed.
 */
bool console_limit_pass(switch_console_limit *limit, uint32_t *left_out) {
    const uint32_t now = console_now_ms();
    const uint32_t second = kLimitedLineEveryMs;
    uint32_t stamp = __atomic_load_n(&limit->stamp, __ATOMIC_ACQUIRE);
    const uint32_t mine = now != 0 ? now : 1u; /* 0 stands for "never printed" */
    if ((stamp != 0 && now - stamp < second) ||
        !__atomic_compare_exchange_n(&limit->stamp, &stamp, mine, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        __atomic_fetch_add(&limit->left_out, 1u, __ATOMIC_RELAXED);
        return false;
    }
    *left_out = __atomic_exchange_n(&limit->left_out, 0u, __ATOMIC_RELAXED);
    return true;
}

} // namespace

SwitchConsoleHold::SwitchConsoleHold() : outer_(t_console_hold == nullptr), used_(0) {
    text_[0] = '\0';
    if (outer_)
        t_console_hold = this;
}

SwitchConsoleHold::~SwitchConsoleHold() {
    if (!outer_)
        return;
    t_console_hold = nullptr;
    if (used_ != 0)
        switch_console("%s", text_);
}

bool SwitchConsoleHold::keep(const char *line, size_t length) {
    if (length >= kRoom - used_)
        return false;
    std::memcpy(text_ + used_, line, length);
    used_ += length;
    text_[used_] = '\0';
    return true;
}

extern "C" int switch_console_limited(switch_console_limit *limit, const char *format, ...) {
    if (limit == nullptr || format == nullptr)
        return -1;
    uint32_t left_out = 0;
    if (!console_limit_pass(limit, &left_out))
        return 0;
    char line[kLimitedLineMax];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (n < 0)
        return -1;
    size_t length = std::strlen(line);
    if (left_out != 0) {
        /* The count goes before the line's own end. */
        size_t body = length;
        while (body > 0 && (line[body - 1] == '\n' || line[body - 1] == '\r'))
            --body;
        char end[4] = {0, 0, 0, 0};
        std::memcpy(end, line + body, length - body < sizeof end - 1 ? length - body : sizeof end - 1);
        const int m = std::snprintf(line + body, sizeof line - body, " (%u lines left out)%s", left_out, end);
        length = m < 0 ? body : std::strlen(line);
    }
    SwitchConsoleHold *hold = t_console_hold;
    if (hold == nullptr)
        return switch_console("%s", line);
    if (hold->keep(line, length))
        return static_cast<int>(length);
    /* No room left: this line is counted with the next one printed. */
    __atomic_fetch_add(&limit->left_out, left_out + 1u, __ATOMIC_RELAXED);
    return 0;
}
