/*
 * Internal helpers shared by every area of the library: result codes, the
 * console trace conventions, OS-layer lock guards and table clearing.
 */
#ifndef SWITCH_COMMON_H
#define SWITCH_COMMON_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "bep_os.h"
#include "qmdrv_switch_log.h"

/* Results of the implementations. */
#define SWITCH_OK 0
#define SWITCH_E_FAIL (-1)
#define SWITCH_E_NOMEM (-2)
#define SWITCH_E_PARAM (-4)
#define SWITCH_E_FULL (-6)
#define SWITCH_E_NOT_FOUND (-7)
#define SWITCH_E_NPD_STEP (-11)
#define SWITCH_E_ACL_NO_FWD (-12)
#define SWITCH_E_NO_TRANSPARENT (-14)

/* The driver's answer for an object it does not have. */
#define SWITCH_NPD_NOT_FOUND 0x701u

#ifdef __cplusplus
extern "C" {
#endif

/* Console output of the library (standard output, flushed per call). */
int switch_console(const char *format, ...) __attribute__((format(printf, 1, 2)));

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

/* True when any of the given debug flags is set. */
static inline int switch_debug_on(uint32_t flags) { return (g_switch_debug_flags & flags) != 0; }

/*
 * Clears a table.  Large tables are handed back to the kernel as zero pages
 * instead of being written, so clearing costs no resident memory.
 */
void switch_zero_table(void *table, size_t size);

#ifdef __cplusplus
}
#endif

#define SWITCH_ERROR_REPORT(...) switch_error_report(__func__, __LINE__, __VA_ARGS__)
#define SWITCH_PARAM_TRACE(...) switch_param_trace(__func__, __LINE__, __VA_ARGS__)
/* Console trace guarded by debug flags. */
#define SWITCH_TRACE(flags, ...)              \
    do {                                      \
        if (switch_debug_on(flags))           \
            switch_console(__VA_ARGS__);      \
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
#endif

#endif /* SWITCH_COMMON_H */
