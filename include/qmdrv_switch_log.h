/**
 * @file qmdrv_switch_log.h
 * @brief Levelled log, console sink and debug flags of the switch driver library.
 *
 * The library tells what it does on two channels:
 * - the **console**: failures and traces of every operation, the start-up
 *   lines and the API wrappers' failure messages.  Each line starts with the
 *   function name and line that printed it; most are guarded by the debug
 *   flags (#SWITCH_DEBUG_ERROR is on at load).  The console is standard
 *   output unless the host sets a sink with qmdrv_switch_console_init();
 * - the **log**: a levelled channel (off at load) that carries the dumps of
 *   service descriptors and the network-processor driver's own failure
 *   reports.  It goes to the host's print hook (qmdrv_switch_log_init()), or
 *   to the console without one.
 *
 * The output of the diagnostic commands goes to the command session that ran
 * them (the host shell's vty_out()), on neither channel.
 *
 * Both hooks are called from whichever thread prints: the host's callers,
 * the library's receive, transmit and MAC-move tasks and the driver's print
 * callbacks, possibly at the same time and with any of the library's locks
 * held.  A hook must be safe to call from several threads, must not block
 * for long, and must not call back into the library (no API call, no log or
 * console output of its own through the library).
 *
 * @code
 * static int32_t to_syslog(const char *text) { syslog(LOG_INFO, "%s", text); return 0; }
 *
 * qmdrv_switch_log_init(to_syslog);        // log texts
 * qmdrv_switch_console_init(to_syslog);    // console lines
 * qmdrv_switch_log_set_level(SWITCH_LOG_WARN);
 * @endcode
 */
#ifndef QMDRV_SWITCH_LOG_H
#define QMDRV_SWITCH_LOG_H

#include <stdint.h>

#include "qmdrv_switch_result.h"

#include "qmdrv_switch_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** @name Log levels
 * A text is logged when its level is not above the threshold set with
 * qmdrv_switch_log_set_level().
 * @{ */
#define SWITCH_LOG_NONE 0u  /**< Nothing is logged (the threshold at load). */
#define SWITCH_LOG_ERROR 1u /**< Errors. */
#define SWITCH_LOG_WARN 2u  /**< Warnings, and the driver's failure reports. */
#define SWITCH_LOG_INFO 3u  /**< Information: the descriptor dumps. */
/** @} */
/** Size of the log's format buffer: a text of this many characters or more is dropped whole. */
#define SWITCH_LOG_BUF_SIZE 1024u

/** @name Debug flags
 * Bit i is the flag named switch_debug_names[i]; the shell's
 * `debug <name> on|off` switches them (switch_debug_control()).
 * @{ */
#define SWITCH_DEBUG_ERROR 0x0001u    /**< "error": failure reports (on at load). */
#define SWITCH_DEBUG_WARN 0x0002u     /**< "warn": warnings. */
#define SWITCH_DEBUG_RX 0x0004u       /**< "rx": the CPU receive path. */
#define SWITCH_DEBUG_TX 0x0008u       /**< "tx": the CPU transmit path. */
#define SWITCH_DEBUG_PARAM 0x0010u    /**< "param": parameter traces of the operations. */
#define SWITCH_DEBUG_PORT 0x0020u     /**< "port": port control. */
#define SWITCH_DEBUG_MAC 0x0040u      /**< "mac": the MAC table. */
#define SWITCH_DEBUG_UPBAK 0x0080u    /**< "upbak": uplink back-up. */
#define SWITCH_DEBUG_TASK 0x0100u     /**< "task": with "param", a task line before each parameter trace. */
#define SWITCH_DEBUG_VERBOSE 0x0200u  /**< "verbose": more detail where an area offers it. */
#define SWITCH_DEBUG_L2MOVE 0x0400u   /**< "l2move": MAC-move detection. */
#define SWITCH_DEBUG_MC 0x0800u       /**< "mc": multicast. */
#define SWITCH_DEBUG_ACL 0x1000u      /**< "acl": field-processor rules and ACLs. */
#define SWITCH_DEBUG_VLAN 0x2000u     /**< "vlan": service provisioning. */
#define SWITCH_DEBUG_SOFTVLAN 0x4000u /**< "softvlan": the CPU software FDB. */
#define SWITCH_DEBUG_SDKERROR 0x8000u /**< "sdkerror": driver errors. */
/** @} */
/** Number of debug flags (and of switch_debug_names). */
#define SWITCH_DEBUG_FLAG_NUM 16u

/**
 * @brief A printer of the host: the log hook or the console sink.
 * @param text one formatted text, NUL-terminated; the library's buffer,
 *             valid only during the call.
 * @return whatever the host likes; the library passes it back as the result
 *         of the print and never tests it.
 */
typedef int32_t (*switch_print_hook_t)(const char *text);

/** Log threshold, one of SWITCH_LOG_NONE..SWITCH_LOG_INFO; #SWITCH_LOG_NONE at load. Set it with qmdrv_switch_log_set_level(). */
extern uint32_t g_switch_log_level;
/** The host's log hook; null at load. Set it with qmdrv_switch_log_init(). */
extern switch_print_hook_t g_func_switch_print;
/** The host's console sink; null at load (the console is then standard output). Set it with qmdrv_switch_console_init(). */
extern switch_print_hook_t g_func_switch_console;
/** The debug flags (SWITCH_DEBUG_*); #SWITCH_DEBUG_ERROR at load. */
extern uint32_t g_switch_debug_flags;
/** Names of the debug flags in bit order: "error", "warn", "rx", "tx", "param", "port", "mac", "upbak", "task", "verbose", "l2move", "mc", "acl", "vlan", "softvlan", "sdkerror". */
extern const char *const switch_debug_names[SWITCH_DEBUG_FLAG_NUM];

/**
 * @brief Sets the host's log hook.
 *
 * From then on every logged text goes to the hook instead of the console.
 * May be called at any time, before stage 1 of start-up to see its reports.
 * @param hook the printer; null is refused.
 * @retval QMDRV_OK the hook is set.
 * @retval QMDRV_E_FAIL @p hook is null; the hook set before stays.
 */
int32_t qmdrv_switch_log_init(switch_print_hook_t hook);

/**
 * @brief Sets the host's console sink.
 *
 * From then on every line the library prints on the console goes to the sink
 * instead of standard output: failure reports and traces, the start-up lines,
 * the API wrappers' failure messages, and the log's texts when no log hook is
 * set.  The sink gets one call per console write, with its text exactly as it
 * would appear on standard output (line ends included; a few traces of the
 * diagnostic areas write a line in parts).  Without a sink the console is
 * standard output, flushed after every write.  May be called at any time,
 * before stage 1 to take its lines too.
 * @param hook the printer; null is refused.
 * @retval QMDRV_OK the sink is set.
 * @retval QMDRV_E_FAIL @p hook is null; the sink set before stays.
 */
int32_t qmdrv_switch_console_init(switch_print_hook_t hook);

/**
 * @brief Sets the log threshold.
 * @param level #SWITCH_LOG_NONE (0) to #SWITCH_LOG_INFO (3).
 * @retval QMDRV_OK the threshold is set.
 * @retval QMDRV_E_FAIL @p level is above 3; the threshold stays.
 */
int32_t qmdrv_switch_log_set_level(uint32_t level);

/**
 * @brief Reads the log threshold.
 * @param[out] level receives the threshold (0-3); 4 bytes.
 * @retval QMDRV_OK @p level written.
 * @retval QMDRV_E_FAIL @p level is null.
 */
int32_t qmdrv_switch_log_get_level(uint32_t *level);

/**
 * @brief Logs one text.
 *
 * Does nothing when @p level is 0 or above the threshold.  Otherwise formats
 * the arguments (printf conventions) into a buffer of #SWITCH_LOG_BUF_SIZE
 * bytes; a text that is empty or does not fit is dropped whole.  The text
 * goes to the log hook, or without one to the console followed by a newline.
 * @param level SWITCH_LOG_ERROR..SWITCH_LOG_INFO.
 * @param format printf format.
 * @return @p level when filtered; -1 when dropped or @p format is null; else
 *         the hook's result, or the console write's.
 */
int32_t qmdrv_switch_log(uint32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));

/**
 * @brief Switches debug flags on or off.
 * @param flags SWITCH_DEBUG_* bits to change.
 * @param on non-zero sets them, 0 clears them.
 */
void switch_debug_control(uint32_t flags, uint32_t on);

/**
 * @brief The flag of a debug flag name.
 * @param name one of switch_debug_names, compared as a whole string.
 * @return the flag's bit, or 0 for a null, empty or unknown name.
 */
uint32_t switch_debug_name_to_flags(const char *name);

/**
 * @brief Lists the debug flags that are set.
 *
 * Prints their names in bit order, each followed by a blank, and ends the
 * line with "\r\n".
 * @param session a command session of the host shell (struct vty *), or null
 *                for the console.
 */
void switch_debug_show(void *session);

/**
 * @name Print callbacks of the network-processor driver
 * Handed to the driver in the error record at stage 1.  Each logs a report
 * of a failed driver call at #SWITCH_LOG_WARN: "[File]", "[Line]" and
 * "[Ret]" lines, then the further words as "[ulongN]".
 * @{
 */
/** @brief Report with no further word. @param file driver source file @param line its line @param ret the driver's code */
void switch_sdk_print1(const char *file, uint32_t line, uint32_t ret);
/** @brief Report with one further word. @param file driver source file @param line its line @param ret the driver's code @param u2 word 2 */
void switch_sdk_print2(const char *file, uint32_t line, uint32_t ret, uint32_t u2);
/** @brief Report with two further words. @param file driver source file @param line its line @param ret the driver's code @param u2 word 2 @param u3 word 3 */
void switch_sdk_print3(const char *file, uint32_t line, uint32_t ret, uint32_t u2, uint32_t u3);
/** @brief Report with three further words. @param file driver source file @param line its line @param ret the driver's code @param u2 word 2 @param u3 word 3 @param u4 word 4 */
void switch_sdk_print4(const char *file, uint32_t line, uint32_t ret, uint32_t u2, uint32_t u3, uint32_t u4);
/**
 * @brief Report with eight further words.
 * @param file driver source file @param line its line @param ret the driver's code
 * @param u2 word 2 @param u3 word 3 @param u4 word 4 @param u5 word 5
 * @param u6 word 6 @param u7 word 7 @param u8 word 8 @param u9 word 9
 */
void switch_sdk_print5(const char *file, uint32_t line, uint32_t ret, uint32_t u2, uint32_t u3, uint32_t u4,
                       uint32_t u5, uint32_t u6, uint32_t u7, uint32_t u8, uint32_t u9);
/** @} */

/**
 * @name Descriptor dumps
 * Log the host's records field by field at #SWITCH_LOG_INFO (nothing below
 * that threshold, nothing for a null pointer).  Counts are bounded by the
 * arrays they describe.
 * @{
 */
/** @brief Dumps one match value. @param field_type SWITCH_FIELD_* (0-23; another writes nothing) @param value the value */
void qmdrv_switch_rule_field_log(uint32_t field_type, const switch_rule_field *value);
/** @brief Dumps a rate profile. @param rate the profile */
void qmdrv_switch_rate_profile_log(const switch_rate_profile *rate);
/** @brief Dumps clauses. @param clauses the first clause @param count number of clauses */
void qmdrv_switch_profile_log(const switch_profile_t *clauses, uint32_t count);
/** @brief Dumps translate actions. @param actions the first action @param count number of actions */
void qmdrv_switch_vlan_xlate_action_log(const switch_vlan_xlate_action *actions, uint32_t count);
/** @brief Dumps services. @param services the first service @param count number of services */
void qmdrv_switch_vlan_xlate_profile_log(const switch_vlan_xlate_profile *services, uint32_t count);
/** @brief Dumps an ONU VLAN service request with all its services. @param request the request */
void qmdrv_switch_onu_vlan_service_log(const onu_vlan_service *request);
/** @} */

#ifdef __cplusplus
}
#endif

#endif /* QMDRV_SWITCH_LOG_H */
