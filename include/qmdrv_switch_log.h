/* Levelled log and debug flags of the switch driver library. */
#ifndef QMDRV_SWITCH_LOG_H
#define QMDRV_SWITCH_LOG_H

#include <stdint.h>

#include "qmdrv_switch_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Log levels. */
#define SWITCH_LOG_NONE 0u
#define SWITCH_LOG_ERROR 1u
#define SWITCH_LOG_WARN 2u
#define SWITCH_LOG_INFO 3u
#define SWITCH_LOG_BUF_SIZE 1024u

/* Debug flags: bit i is the flag of switch_debug_names[i]. */
#define SWITCH_DEBUG_ERROR 0x0001u
/* Each flag is a single bit, so flags combine with a bitwise OR: error and warn together are
   0x0003. */
#define SWITCH_DEBUG_WARN 0x0002u
#define SWITCH_DEBUG_RX 0x0004u
#define SWITCH_DEBUG_TX 0x0008u
#define SWITCH_DEBUG_PARAM 0x0010u
#define SWITCH_DEBUG_PORT 0x0020u
#define SWITCH_DEBUG_MAC 0x0040u
#define SWITCH_DEBUG_UPBAK 0x0080u
#define SWITCH_DEBUG_TASK 0x0100u
#define SWITCH_DEBUG_VERBOSE 0x0200u
#define SWITCH_DEBUG_L2MOVE 0x0400u
#define SWITCH_DEBUG_MC 0x0800u
#define SWITCH_DEBUG_ACL 0x1000u
#define SWITCH_DEBUG_VLAN 0x2000u
#define SWITCH_DEBUG_SOFTVLAN 0x4000u
#define SWITCH_DEBUG_SDKERROR 0x8000u
/* The highest flag, 0x8000, is bit 15, hence 16 names. SWITCH_DEBUG_ACL, 0x1000, is bit 12 and so
   uses switch_debug_names[12]. A new flag needs a larger count and a name at the matching index. */
#define SWITCH_DEBUG_FLAG_NUM 16u

/* The hook receives one string and no arguments, so an implementation that forwards to printf
   should pass it through "%s" and not as the format. */
typedef int32_t (*switch_print_hook_t)(const char *text);

extern uint32_t g_switch_log_level;
extern switch_print_hook_t g_func_switch_print;
extern uint32_t g_switch_debug_flags;
extern const char *const switch_debug_names[SWITCH_DEBUG_FLAG_NUM];

int32_t qmdrv_switch_log_init(switch_print_hook_t hook);
int32_t qmdrv_switch_log_set_level(uint32_t level);
int32_t qmdrv_switch_log_get_level(uint32_t *level);
/* The attribute makes the compiler check the arguments from the third on against the format in the
   second. */
int32_t qmdrv_switch_log(uint32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));

void switch_debug_control(uint32_t flags, uint32_t on);
/* The result is a mask of the same type that switch_debug_control takes, so it can be passed on
   directly. */
uint32_t switch_debug_name_to_flags(const char *name);
/* session: a command session of the host shell, or null for the console. */
void switch_debug_show(void *session);

/* SDK print callbacks handed to the network-processor driver. */
void switch_sdk_print1(const char *file, uint32_t line, uint32_t ret);
void switch_sdk_print2(const char *file, uint32_t line, uint32_t ret, uint32_t u2);
void switch_sdk_print3(const char *file, uint32_t line, uint32_t ret, uint32_t u2, uint32_t u3);
void switch_sdk_print4(const char *file, uint32_t line, uint32_t ret, uint32_t u2, uint32_t u3, uint32_t u4);
/* The suffix is not a value count here: nine values follow line, while print4 takes four. */
void switch_sdk_print5(const char *file, uint32_t line, uint32_t ret, uint32_t u2, uint32_t u3, uint32_t u4,
                       uint32_t u5, uint32_t u6, uint32_t u7, uint32_t u8, uint32_t u9);

/* Descriptor dumps (level 3). */
void qmdrv_switch_rule_field_log(uint32_t field_type, const switch_rule_field *value);
void qmdrv_switch_rate_profile_log(const switch_rate_profile *rate);
void qmdrv_switch_profile_log(const switch_profile_t *clauses, uint32_t count);
void qmdrv_switch_vlan_xlate_action_log(const switch_vlan_xlate_action *actions, uint32_t count);
void qmdrv_switch_vlan_xlate_profile_log(const switch_vlan_xlate_profile *services, uint32_t count);
void qmdrv_switch_onu_vlan_service_log(const onu_vlan_service *request);

#ifdef __cplusplus
}
#endif

#endif /* QMDRV_SWITCH_LOG_H */
