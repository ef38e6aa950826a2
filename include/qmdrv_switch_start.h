/**
 * @file qmdrv_switch_start.h
 * @brief Cold and warm start: stage 1 of start-up, with or without
 *        initialising the processor.
 *
 * A cold start (the default) initialises the network processor in stage 1
 * and builds every table of the library from nothing: the card forwards
 * nothing until the host has provisioned it again.
 *
 * A warm start follows a restart of the control process while the card's
 * processor kept running (a software upgrade, a crash of the process): stage
 * 1 neither initialises the processor nor reprograms what it holds.  It
 * rebuilds every table of the library by replaying the warm-start journal
 * that the library wrote while it ran, with each processor write the replay
 * makes held back instead of sent, checks what the processor's driver can
 * read back against what those writes stand for, finishes a call that the
 * end of the process interrupted, then hands the driver its callbacks,
 * starts its tasks and is ready.  Stage 2 is as always.  Traffic keeps
 * flowing through the processor all the while.
 *
 * The warm-start journal is a file of its own, started anew by every cold
 * start that names one and written before each call returns; it is never
 * rotated while the card runs.  docs/integration.md ("Restarting the control
 * process") says what the host does for a planned restart and after a crash,
 * what the warm start reads and checks, and what it cannot recover.
 *
 * @code
 * // Planned restart: the new process
 * qmdrv_switch_set_start_mode(QMDRV_START_WARM, "/var/lib/olt/switch.journal");
 * qmdrv_switch_init(0, 1);
 * qmdrv_switch_init(0, 2);
 * qmdrv_start_report report;
 * qmdrv_switch_get_start_report(&report);   // report.differences == 0
 * @endcode
 */
#ifndef QMDRV_SWITCH_START_H
#define QMDRV_SWITCH_START_H

#include <stdint.h>

#include "qmdrv_switch_result.h"

#ifdef __cplusplus
extern "C" {
#endif

/** @name Start modes
 * @{ */
#define QMDRV_START_COLD 0u /**< Stage 1 initialises the processor and builds every table anew. */
#define QMDRV_START_WARM                                                                                               \
    1u /**< Stage 1 rebuilds the library's tables from the warm-start journal, leaving the processor as it is. */
/** @} */

/** Room for a journal's file name, its NUL included. */
#define QMDRV_START_PATH_MAX 256u

/**
 * @brief Chooses how the next stage 1 starts and names the warm-start journal.
 *
 * Call it before stage 1 (qmdrv_switch_init() with stage 1); without a call
 * the start is cold and no warm-start journal is written.
 * - #QMDRV_START_COLD with @p journal: stage 1 initialises the processor as
 *   always and starts the warm-start journal anew in @p journal (an older
 *   file there is replaced); from then on every call that changes the
 *   card's state is written there, with the driver's answers a warm start
 *   needs, before it returns.  With a null @p journal no journal is kept.
 * - #QMDRV_START_WARM: @p journal (required) is read now; stage 1 then
 *   rebuilds the library from it and goes on writing it.
 * @param mode #QMDRV_START_COLD or #QMDRV_START_WARM.
 * @param journal the warm-start journal's file, or null (cold start only).
 * @retval QMDRV_OK the next stage 1 starts so.
 * @retval QMDRV_E_PARAM @p mode unknown, a warm start without @p journal,
 *         or @p journal empty or longer than #QMDRV_START_PATH_MAX - 1; nothing changes.
 * @retval QMDRV_E_FAIL stage 1 has run already, or the journal cannot be
 *         read (warm) or written (cold), is no file, is not a warm-start
 *         journal that begins with a cold start, is of a newer format, or is
 *         the journal of another card (its slot, host or slave) (the console
 *         says why); nothing changes, and a cold start may follow.
 */
int32_t qmdrv_switch_set_start_mode(uint32_t mode, const char *journal);

/**
 * What the last stage 1 did (qmdrv_switch_get_start_report()); 256 bytes.
 * Its mode is #QMDRV_START_COLD before any stage 1, and also after a warm
 * start whose journal's own cold stage 1 had not returned: that stage 1 ran
 * again in full and initialised the processor, and the host goes on as
 * after a cold start.
 */
typedef struct qmdrv_start_report {
    uint32_t mode;         /**< 0: #QMDRV_START_COLD or #QMDRV_START_WARM. */
    int32_t result;        /**< 4: what stage 1 answered. */
    uint32_t microseconds; /**< 8: stage 1's time, from its call to ready. */
    uint32_t calls;        /**< 12: warm: calls of the journal replayed. */
    uint32_t finished;     /**< 16: warm: calls the end of the process had interrupted, finished now. */
    uint32_t held;         /**< 20: warm: processor writes the replay held back. */
    uint32_t writes;       /**< 24: processor writes sent during stage 1 (warm: those of the calls finished). */
    uint32_t checked;      /**< 28: warm: what the driver's reads checked is in place (1), or was not checked (0). */
    uint32_t
        differences; /**< 32: warm: differences between the processor and the rebuilt tables, each on the console. */
    char first_difference
        [220]; /**< 36: warm: the first of them ("" when none): what was expected and what the processor holds. */
} qmdrv_start_report;

/**
 * @brief Reads what the last stage 1 did.
 * @param[out] out receives the report.
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_PARAM @p out is null.
 */
int32_t qmdrv_switch_get_start_report(qmdrv_start_report *out);

#ifdef __cplusplus
}
#endif

/** @cond */
#ifdef __cplusplus
static_assert(sizeof(qmdrv_start_report) == 256, "start report is 256 bytes");
#else
_Static_assert(sizeof(qmdrv_start_report) == 256, "start report is 256 bytes");
#endif
/** @endcond */

#endif /* QMDRV_SWITCH_START_H */
