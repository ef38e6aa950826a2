/**
 * @file qmdrv_switch_journal.h
 * @brief The journal: every call that changes the card's state, as a line of
 *        text, and the running configuration made from it.
 *
 * The library records every exported call that changes the card's state
 * (the CHANGE rows of the operation list, qmdrv_switch_ops.def, and the
 * host's calls of qmdrv_switch_host.h) as one line of text: the call's name
 * without the `qmdrv_switch_` prefix, its arguments by their parameter names
 * (records field by field, fields that are zero left out) and, once the call
 * returns, its result.  Calls the library makes of its own API while it
 * serves a call are part of that call and not recorded again.  A refused or
 * failed call is recorded with its result; queries, sends and the calls the
 * card keeps as no-ops are not recorded.  docs/journal.md gives the format
 * with examples.
 *
 * Every entry is two lines, tied by a sequence number: the call, written
 * before it runs, and its result, written before it returns to the caller:
 * @verbatim
 > 7 add_transparent_service volt=0 pon_port=1 onu_id=2 elements=[{in_cvlan=100,in_svlan=none,tunnel_id=17}] count=1 bcflag=0 ptag=0
 < 7 0
 @endverbatim
 * A call line without its result line is a call that did not return (the
 * process ended in it).
 *
 * The lines go to two sinks, each switched by a call below, by the shell
 * (`journal ...`) and by the simulator's option `--journal FILE`:
 * - the ring: the last lines in memory (on at load, the last
 *   #QMDRV_JOURNAL_RING_DEFAULT_LINES lines), read with
 *   qmdrv_switch_journal_read() or `show journal`;
 * - a file, with a size limit and rotation (FILE.1 ... FILE.n), flushed as
 *   the host chooses.  Each file starts with the format's header line and
 *   the running configuration of the moment (a checkpoint), so that one file
 *   alone rebuilds the card.
 *
 * Besides, the library keeps the running configuration: the calls that
 * succeeded, without those that later calls cancelled or replaced
 * (qmdrv_switch_journal_running_config(), `show running-config`).  Replayed
 * on a freshly started card it rebuilds the card's present state.
 *
 * Recording takes its own lock, only around writing a line, after every
 * lock of the library (src/switch_common.h); it allocates only temporary
 * buffers for long lines and one list node per call of the running
 * configuration.  Every call below may be made from any thread at any time,
 * before start-up too.
 */
#ifndef QMDRV_SWITCH_JOURNAL_H
#define QMDRV_SWITCH_JOURNAL_H

#include <stdint.h>

#include "qmdrv_switch_result.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The journal format this library writes and the newest it reads; the header line names it. */
#define QMDRV_JOURNAL_FORMAT 1u
/** The header line every journal starts with (followed by the format's number and a line feed). */
#define QMDRV_JOURNAL_HEADER "# qmdrv_switch journal "

/** @name The ring
 * @{ */
#define QMDRV_JOURNAL_RING_BYTES                                                                                       \
    262144u /**< Bytes the ring holds (a call's names kept as one byte each); the oldest lines give way. */
#define QMDRV_JOURNAL_RING_MAX_LINES 4096u    /**< The most lines the ring keeps. */
#define QMDRV_JOURNAL_RING_DEFAULT_LINES 256u /**< Lines the ring keeps from load. */
/** @} */

/** @name Flush policies of the file
 * @{ */
#define QMDRV_JOURNAL_FLUSH_BUFFERED                                                                                   \
    0u /**< Lines are collected (64 KiB) and written when the buffer is full, at a rotation, when the file is closed or flushed and when the process exits; a crash of the process loses what was collected. */
#define QMDRV_JOURNAL_FLUSH_LINE                                                                                       \
    1u /**< Every line is handed to the operating system before the call goes on: a crash of the process loses nothing. */
#define QMDRV_JOURNAL_FLUSH_SYNC                                                                                       \
    2u /**< Every line is handed over and synchronised to the storage (fsync): a power cut loses nothing. */
/** @} */

/** @name Defaults of the file
 * @{ */
#define QMDRV_JOURNAL_FILE_DEFAULT_BYTES 16777216u /**< Size at which the file is rotated, when 0 is given. */
#define QMDRV_JOURNAL_FILE_DEFAULT_FILES 3u        /**< Rotated files kept (FILE.1 ... FILE.3), when 0 is given. */
#define QMDRV_JOURNAL_FILE_MIN_BYTES 4096u         /**< The smallest size limit accepted. */
#define QMDRV_JOURNAL_FILE_MAX_FILES 99u           /**< The most rotated files kept. */
#define QMDRV_JOURNAL_PATH_MAX 256u                /**< Room for the file's name, its NUL included. */
/** @} */

/**
 * @brief Switches the recording of calls off, or on again (on at load).
 *
 * Off, no call is recorded in the ring or the file and the running
 * configuration is not kept: from then on it is incomplete, and says so.
 * For a host that keeps its own record of what it configured, or to
 * measure what recording costs.
 * @param on 1 to record, 0 not to.
 * @retval QMDRV_OK done.
 * @retval QMDRV_E_PARAM @p on is neither 0 nor 1.
 * @retval QMDRV_E_FAIL @p on is 0 while a warm-start journal is written
 *         (qmdrv_switch_set_start_mode()): a warm start needs every call;
 *         recording stays on.
 */
int32_t qmdrv_switch_journal_recording(uint32_t on);

/**
 * @brief Switches the ring on with room for @p lines lines, or off.
 *
 * Fewer lines keep the latest of the lines it holds; more lines keep them
 * while they fit the room the ring has (256 bytes a line, up to 1024
 * lines), else it starts empty; switched off, it forgets them.
 * @param lines 1 to #QMDRV_JOURNAL_RING_MAX_LINES, or 0 for off.
 * @retval QMDRV_OK done.
 * @retval QMDRV_E_PARAM @p lines above #QMDRV_JOURNAL_RING_MAX_LINES; nothing changes.
 */
int32_t qmdrv_switch_journal_ring(uint32_t lines);

/**
 * @brief Switches the file sink on, or off.
 *
 * A file already there under @p path is kept as the first rotated file
 * (PATH.1, the older ones moving up, the oldest given up); the new file
 * starts with the header line and the running configuration of the moment.
 * When a line would take the file past @p max_bytes, the file is closed and
 * rotated and a new one started the same way (a line longer than the limit
 * is written whole).  A file that cannot be written any more (the disk
 * full, say) is closed; the status says why, and the console says so once.
 * Switching the file on again, or off, closes the file open before.
 * @param path the file; null switches the sink off.
 * @param max_bytes size limit; 0 for #QMDRV_JOURNAL_FILE_DEFAULT_BYTES, else at least #QMDRV_JOURNAL_FILE_MIN_BYTES.
 * @param files rotated files kept; 0 for #QMDRV_JOURNAL_FILE_DEFAULT_FILES, at most #QMDRV_JOURNAL_FILE_MAX_FILES.
 * @param flush QMDRV_JOURNAL_FLUSH_*.
 * @retval QMDRV_OK the file is open (or, with a null @p path, closed).
 * @retval QMDRV_E_PARAM @p path empty or longer than #QMDRV_JOURNAL_PATH_MAX - 5 characters, or a limit or policy out of range; nothing changes.
 * @retval QMDRV_E_FAIL the file cannot be opened or written; the sink is off.
 */
int32_t qmdrv_switch_journal_file(const char *path, uint32_t max_bytes, uint32_t files, uint32_t flush);

/**
 * @brief Hands what the file sink collected to the operating system now.
 * @retval QMDRV_OK done, or the file sink is off.
 * @retval QMDRV_E_FAIL the write failed; the sink is off.
 */
int32_t qmdrv_switch_journal_flush(void);

/** What the journal is doing (qmdrv_switch_journal_get_status()); 336 bytes. */
typedef struct qmdrv_journal_status {
    uint32_t format;       /**< 0: #QMDRV_JOURNAL_FORMAT. */
    uint32_t ring_lines;   /**< 4: lines the ring keeps; 0 off. */
    uint32_t ring_held;    /**< 8: lines it holds. */
    uint32_t file_on;      /**< 12: 1 while the file sink is on. */
    uint32_t flush;        /**< 16: its flush policy. */
    uint32_t max_bytes;    /**< 20: its size limit. */
    uint32_t files;        /**< 24: rotated files it keeps. */
    uint32_t file_bytes;   /**< 28: bytes in the current file. */
    uint32_t rotations;    /**< 32: rotations since the sink was switched on. */
    uint32_t entries;      /**< 36: calls recorded since load (the last sequence number). */
    uint32_t in_flight;    /**< 40: calls begun and not yet returned. */
    uint32_t config_calls; /**< 44: calls of the running configuration. */
    uint32_t config_bytes; /**< 48: their text, in bytes. */
    uint32_t
        lost; /**< 52: calls the running configuration could not keep (no memory, or not recording): it is incomplete. */
    int32_t file_error;                /**< 56: the error number that closed the file, else 0. */
    char path[QMDRV_JOURNAL_PATH_MAX]; /**< 60: the file's name, "" when off. */
    uint32_t recording;                /**< 316: 1 while calls are recorded (qmdrv_switch_journal_recording()). */
    uint32_t reserved[4];              /**< 320: 0. */
} qmdrv_journal_status;

/**
 * @brief Reads what the journal is doing.
 * @param[out] out receives the status.
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_PARAM @p out is null.
 */
int32_t qmdrv_switch_journal_get_status(qmdrv_journal_status *out);

/**
 * @brief Copies the last lines of the ring, as a journal: the header line,
 *        then the lines, each ending in a line feed, then a NUL.
 * @param last how many of the latest lines; 0 for all the ring holds.
 * @param[out] out room for the text; may be null when @p size is 0.
 * @param size bytes at @p out.
 * @param[out] length receives the length the whole text needs, without its NUL; may be null.
 * @retval QMDRV_OK the text is at @p out.
 * @retval QMDRV_E_FULL @p size is too small (nothing written; @p length says what is needed).
 * @retval QMDRV_E_PARAM @p out null with a non-zero @p size.
 */
int32_t qmdrv_switch_journal_read(uint32_t last, char *out, uint32_t size, uint32_t *length);

/**
 * @brief Copies the running configuration: the header line, a comment line,
 *        then one `api <call>` line per call, each ending in a line feed,
 *        then a NUL.
 *
 * The calls that succeeded since load, in the order they returned, without
 * those a later call cancelled or replaced and without start-up, callbacks
 * and events (docs/journal.md).  The text is a script of the shell: run on
 * a freshly started card it rebuilds the card's present state (the flow ids
 * may differ where fewer calls hand out others).
 * @param[out] out room for the text; may be null when @p size is 0.
 * @param size bytes at @p out.
 * @param[out] length receives the length the whole text needs, without its NUL; may be null.
 * @retval QMDRV_OK the text is at @p out.
 * @retval QMDRV_E_FULL @p size is too small (nothing written; @p length says what is needed).
 * @retval QMDRV_E_PARAM @p out null with a non-zero @p size.
 */
int32_t qmdrv_switch_journal_running_config(char *out, uint32_t size, uint32_t *length);

/**
 * @brief Performs one call written as a journal line.
 *
 * The line is a call as the journal writes it, with or without what comes
 * before the call's name in the journal ("api ", "> 7 ", "= "): its name and
 * every parameter as name=value.  It is read whole first; a line that does
 * not read performs nothing.  Then the call is made through its exported
 * function, so that it is recorded like any other call.
 * @param line the line (NUL-terminated).
 * @param[out] result receives the call's result; may be null.
 * @param[out] error receives, when the line does not read, the reason: the
 *             column (from 1), the field and what is wrong; may be null.
 * @param error_size bytes at @p error.
 * @retval QMDRV_OK the call was made (its result is at @p result).
 * @retval QMDRV_E_PARAM the line does not read, or names a call that takes a
 *         callback of the host; nothing was done.
 */
int32_t qmdrv_switch_journal_perform(const char *line, int32_t *result, char *error, uint32_t error_size);

/**
 * @brief Reads one journal line without performing it, and writes it back
 *        the way the journal writes it.
 * @param line the line, as for qmdrv_switch_journal_perform().
 * @param[out] out room for the call's text (its name and arguments, no
 *             prefix), NUL-terminated; may be null when @p size is 0.
 * @param size bytes at @p out.
 * @param[out] length receives the length the text needs, without its NUL; may be null.
 * @param[out] error receives the reason when the line does not read; may be null.
 * @param error_size bytes at @p error.
 * @retval QMDRV_OK the line reads; its text is at @p out.
 * @retval QMDRV_E_FULL the line reads but @p size is too small (@p length says what is needed).
 * @retval QMDRV_E_PARAM the line does not read.
 */
int32_t qmdrv_switch_journal_check(const char *line, char *out, uint32_t size, uint32_t *length, char *error,
                                   uint32_t error_size);

#ifdef __cplusplus
}
#endif

/** @cond */
#ifdef __cplusplus
static_assert(sizeof(qmdrv_journal_status) == 336, "journal status is 336 bytes");
#else
_Static_assert(sizeof(qmdrv_journal_status) == 336, "journal status is 336 bytes");
#endif
/** @endcond */

#endif /* QMDRV_SWITCH_JOURNAL_H */
