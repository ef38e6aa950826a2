/*
 * Internal helpers shared by every area of the library: result codes, the
 * console trace conventions, OS-layer lock guards and table clearing.
 *
 * Lock order.  Every lock of the library is an OS-layer mutual-exclusion
 * lock that its holder may take again.  A thread that holds one of them
 * takes only locks that come later in this list (the OS-layer stand-in of
 * the development host stops a test that does otherwise):
 *
 *   1. g_switch_rx_lock        receive handling; the host's receive handlers
 *                              run under it and may call into the library
 *   2. g_switch_cli_lock       request buffers of the test commands
 *   3. g_switch_acl_lock       field-processor rule store
 *   4. g_switch_vlan_op_lock   service provisioning: flow ids, flow-in-FID
 *                              records, the ONU and port service tables
 *   5. g_switch_mac_op_lock    MAC table: SC-VLAN tables, IP bindings
 *   6. g_switch_mc_op_lock     multicast group table
 *   7. g_switch_mc_chip_op_lock  multicast groups in the processor
 *   8. g_switch_vs_vlan_op_lock  VS VLAN counts and their capture records
 *   9. g_switch_vlan_global_l2_smac_filter_enable_lock
 *  10. g_switch_mc_stats_lock  multicast statistics registrations
 *  11. g_switch_hqos_op_lock   ONU shapers
 *  12. g_switch_uplink_lock    uplink decision and link mode
 *  13. g_switch_tx_lock        sending (taken again by the one-packet send)
 *  14. g_switch_cpu_fdb_lock   CPU software FDB
 *  15. g_switch_journal_lock  the journal's sinks and running configuration
 *                             (switch_journal.h): taken only to write a line,
 *                             by any call, under any of the others
 *
 * Hold a lock only for the table it guards; never wait for a task or the
 * host while holding one, except the receive lock around the host's
 * handlers.  The receive tasks read a flow's VEIP byte without a lock (the
 * flow-id pool is read and written atomically, vro_services.h).
 */
#ifndef SWITCH_COMMON_H
#define SWITCH_COMMON_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "bep_os.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_result.h"

/* Results of the implementations: the public result codes. */
#define SWITCH_OK QMDRV_OK
#define SWITCH_E_FAIL QMDRV_E_FAIL
#define SWITCH_E_NOMEM QMDRV_E_NOMEM
#define SWITCH_E_PARAM QMDRV_E_PARAM
#define SWITCH_E_FULL QMDRV_E_FULL
#define SWITCH_E_NOT_FOUND QMDRV_E_NOT_FOUND
#define SWITCH_E_NPD_STEP QMDRV_E_NPD_STEP
#define SWITCH_E_ACL_NO_FWD QMDRV_E_ACL_NO_FWD
#define SWITCH_E_NO_TRANSPARENT QMDRV_E_NO_TRANSPARENT

/* The driver's answer for an object it does not have. */
#define SWITCH_NPD_NOT_FOUND 0x701u
/* The driver's answer for a creation of an object it has already. */
#define SWITCH_NPD_EXISTS 0x702u

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Console output of the library: every line it prints goes through here, to
 * the host's console sink (qmdrv_switch_console_init) when one is set, else
 * to standard output, flushed per call.
 */
int switch_console(const char *format, ...) __attribute__((format(printf, 1, 2)));
int switch_console_v(const char *format, va_list ap) __attribute__((format(printf, 1, 0)));

/*
 * The calling thread's console and log lines are left out while it is
 * quiet: a warm start replays calls that said their lines when they first
 * ran.  Sets the thread quiet or not and answers what it was.
 */
bool switch_console_set_quiet(bool quiet);
bool switch_console_is_quiet(void);

/*
 * Where a console line is said from: the function and the line that print
 * it, or those of the caller a helper prints it for (SWITCH_HERE).
 */
typedef struct switch_site {
    const char *func;
    int line;
} switch_site;

/*
 * Error report, when the error flag is set:
 *   "Error: <func> line,<line>\r\n" then the detail line.
 */
void switch_error_report(const char *func, int line, const char *format, ...) __attribute__((format(printf, 3, 4)));

/*
 * Parameter trace, when the param flag is set: "Task: ..." first when the
 * task flag is set too, then "Params: <func> line,<line>\r\n", then the
 * detail (omitted when format is null).
 */
void switch_param_trace(const char *func, int line, const char *format, ...) __attribute__((format(printf, 3, 4)));

/*
 * Console lines that a flood of packets could repeat (the packet paths and
 * the listings of their tables): each message is printed at most once a
 * second.  One limit per message, a static at the place that prints it; a
 * line within a second of the last one printed is left out and counted, and
 * the next one printed ends with " (<n> lines left out)" before its line end.
 * Safe to call from every task at once.
 */
typedef struct switch_console_limit {
    uint32_t stamp;    /* monotonic millisecond of the last line printed, 0 before the first */
    uint32_t left_out; /* lines left out since */
} switch_console_limit;

/*
 * Prints one line of a message through its limit: the number of characters
 * printed (or held back, below), 0 when the line was left out, -1 for a null
 * limit or format.
 */
int switch_console_limited(switch_console_limit *limit, const char *format, ...) __attribute__((format(printf, 2, 3)));

/*
 * How switch_say says a line: always, when one of the debug flags (bits
 * 0-15) is set, or as the error report or the parameter trace (each under
 * its flag, after its header line naming the function and line).
 */
#define SWITCH_ALWAYS 0u
#define SWITCH_AS_ERROR 0x10000u
#define SWITCH_AS_PARAMS 0x20000u

/*
 * Says a line from function func at line (the site the headers of the error
 * report and the parameter trace name).  Use it through the SWITCH_SAY
 * macros below, which supply the site.
 */
void switch_say(uint32_t how, const char *func, int line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

/* True when any of the given debug flags is set. */
static inline int switch_debug_on(uint32_t flags) { return (g_switch_debug_flags & flags) != 0; }

/* The value of a hexadecimal digit ('0'-'9', 'a'-'f', 'A'-'F'), else -1. */
static inline int32_t switch_hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/*
 * Clears a table.  Large tables are handed back to the kernel as zero pages
 * instead of being written, so clearing costs no resident memory.
 */
void switch_zero_table(void *table, size_t size);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#define SWITCH_HERE (switch_site{__func__, __LINE__})
#endif

/*
 * The one way the library reports.  A line is said as how says
 * (SWITCH_ALWAYS, debug flags, SWITCH_AS_ERROR, SWITCH_AS_PARAMS), and the
 * function and line it is said from are supplied here, never passed by hand:
 *   SWITCH_SAY(how, format, ...)        a line whose format begins with them,
 *                                       in the form its message has ("[%s %d] ",
 *                                       "%s:%d, ", "%s%d, ", "[%s:%d] ")
 *   SWITCH_SAY_PLAIN(how, format, ...)  a line that does not name them (the
 *                                       headers of the error report and the
 *                                       parameter trace still do)
 *   SWITCH_SAY_AT(at, how, format, ...) as SWITCH_SAY, for the caller a helper
 *                                       works for (a switch_site)
 *   SWITCH_SAY_LIMITED(format, ...)     at most once a second (switch_console_limited)
 *   SWITCH_LOG_AT(level, format, ...)   to the levelled log
 * A refusal - bad input, or a step that failed - says its line and returns
 * its code: SWITCH_REFUSE(code, how, format, ...), SWITCH_REFUSE_PLAIN and
 * SWITCH_REFUSE_AT in the forms above.
 */
#define SWITCH_SAY(how, format, ...) SWITCH_SAY_AT(SWITCH_HERE, how, format __VA_OPT__(, ) __VA_ARGS__)
#define SWITCH_SAY_AT(at, how, format, ...)                                                                            \
    switch_say(how, (at).func, (at).line, format, (at).func, (at).line __VA_OPT__(, ) __VA_ARGS__)
#define SWITCH_SAY_PLAIN(how, format, ...) switch_say(how, __func__, __LINE__, format __VA_OPT__(, ) __VA_ARGS__)
#define SWITCH_SAY_LIMITED(format, ...) SWITCH_SAY_LIMITED_AT(SWITCH_HERE, format __VA_OPT__(, ) __VA_ARGS__)
#define SWITCH_SAY_LIMITED_AT(at, format, ...)                                                                         \
    SWITCH_CONSOLE_LIMITED(format, (at).func, (at).line __VA_OPT__(, ) __VA_ARGS__)
#define SWITCH_LOG_AT(level, format, ...) qmdrv_switch_log(level, format, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define SWITCH_REFUSE(code, how, format, ...)                                                                          \
    SWITCH_REFUSE_AT(SWITCH_HERE, code, how, format __VA_OPT__(, ) __VA_ARGS__)
#define SWITCH_REFUSE_PLAIN(code, how, format, ...)                                                                    \
    do {                                                                                                               \
        SWITCH_SAY_PLAIN(how, format __VA_OPT__(, ) __VA_ARGS__);                                                      \
        return code;                                                                                                   \
    } while (0)
#define SWITCH_REFUSE_AT(at, code, how, format, ...)                                                                   \
    do {                                                                                                               \
        SWITCH_SAY_AT(at, how, format __VA_OPT__(, ) __VA_ARGS__);                                                     \
        return code;                                                                                                   \
    } while (0)

#define SWITCH_ERROR_REPORT(...) switch_error_report(__func__, __LINE__, __VA_ARGS__)
#define SWITCH_PARAM_TRACE(...) switch_param_trace(__func__, __LINE__, __VA_ARGS__)
/* A line printed at most once a second (switch_console_limited), its limit
 * kept at the place it is printed from. */
#define SWITCH_CONSOLE_LIMITED(...)                                                                                    \
    do {                                                                                                               \
        static switch_console_limit switch_line_limit_;                                                                \
        (void)switch_console_limited(&switch_line_limit_, __VA_ARGS__);                                                \
    } while (0)
/* Console trace guarded by debug flags. */
#define SWITCH_TRACE(flags, ...)                                                                                       \
    do {                                                                                                               \
        if (switch_debug_on(flags))                                                                                    \
            switch_console(__VA_ARGS__);                                                                               \
    } while (0)

#ifdef __cplusplus
/* Holds an OS-layer mutual-exclusion lock for a scope. */
class SwitchLockGuard {
public:
    explicit SwitchLockGuard(bep_sem_t sem, const char *file = __builtin_FILE(), int line = __builtin_LINE())
        : sem_(sem), file_(file) {
        if (sem_ != nullptr)
            bep_semTakeEx(sem_, BEP_WAIT_FOREVER, file_, static_cast<uint32_t>(line));
    }
    ~SwitchLockGuard() {
        if (sem_ != nullptr)
            bep_semGiveEx(sem_, file_, static_cast<uint32_t>(__LINE__));
    }
    SwitchLockGuard(const SwitchLockGuard &) = delete;
    SwitchLockGuard &operator=(const SwitchLockGuard &) = delete;

private:
    bep_sem_t sem_;
    const char *file_;
};

/*
 * Holds back the limited lines (switch_console_limited) of the thread that
 * creates it until it goes out of scope: made before a lock is taken, it
 * prints what was said under the lock once the lock is released, so that a
 * slow console never slows the holder down.  A hold made while another is
 * alive on the thread leaves the lines to that one.
 */
class SwitchConsoleHold {
public:
    SwitchConsoleHold();
    ~SwitchConsoleHold();
    SwitchConsoleHold(const SwitchConsoleHold &) = delete;
    SwitchConsoleHold &operator=(const SwitchConsoleHold &) = delete;

    /* Keeps a line to print later; false when it does not fit. */
    bool keep(const char *line, size_t length);

private:
    static constexpr size_t kRoom = 512;
    bool outer_;
    size_t used_;
    char text_[kRoom];
};

/*
 * The Begin and End traces of an operation, under its debug flags: the
 * Begin line when made, the End line when the operation returns, however it
 * returns (a refusal after the Begin included), both naming the same
 * request: "------Begin: <what>------\r\n" and "------End: <what>------\r\n".
 * Made before the operation takes its lock, its End comes after the lock
 * is released.
 */
class SwitchBeginEnd {
public:
    SwitchBeginEnd(uint32_t flags, const char *format, ...) __attribute__((format(printf, 3, 4)));
    ~SwitchBeginEnd();
    SwitchBeginEnd(const SwitchBeginEnd &) = delete;
    SwitchBeginEnd &operator=(const SwitchBeginEnd &) = delete;

private:
    bool on_;
    char what_[112];
};

/*
 * The result of a run of steps that goes on after a failure (the steps of
 * programming a flow, the walks of the service operations over their
 * entries): every step is taken, and the result is 0 when all of them
 * succeeded, else the code of the first that failed.  An operation whose
 * result is 0 or -1 answers any failure as -1 (fail_code).
 */
class SwitchSteps {
public:
    /* Notes the result of one step and hands it back. */
    int32_t operator()(int32_t rv) {
        if (rv != SWITCH_OK && code_ == SWITCH_OK)
            code_ = rv;
        return rv;
    }
    int32_t code() const { return code_; }
    bool failed() const { return code_ != SWITCH_OK; }
    /* 0, or -1 when a step failed. */
    int32_t fail_code() const { return failed() ? SWITCH_E_FAIL : SWITCH_OK; }

private:
    int32_t code_ = SWITCH_OK;
};
#endif

#endif /* SWITCH_COMMON_H */
