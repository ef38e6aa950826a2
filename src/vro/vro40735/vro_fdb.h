/* MAC table: aging, learning, queries, SC-VLAN forwarding (internal). */
#ifndef VRO_FDB_H
#define VRO_FDB_H

#include <stdint.h>

#include "bep_os.h"
#include "npd_api.h"
#include "qmdrv_switch_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Guards the ONU learning-limit walk, the SC-VLAN tables and the IP-binding table. */
extern bep_sem_t g_switch_mac_op_lock;

int32_t switch_vro_set_agingtime(uint32_t unit, int32_t aging_time);
int32_t switch_vro_fdb_init(uint32_t unit);
int32_t switch_vro40735_fdb_init(void);

/* ------------------------------------------------------- learning */
#define SWITCH_MAC_LEARN_LIMIT_MAX 32000 /* limits below 0 or above it become it */
#define SWITCH_AGING_TIME_DEFAULT 80     /* seconds, set at card start-up */

/* The MAC-move detection task. */
#define SWITCH_L2MOVE_TASK_NAME "tNPD_l2moveDet"
#define SWITCH_L2MOVE_TASK_PRIORITY 248
#define SWITCH_L2MOVE_TASK_OPTIONS 8
#define SWITCH_L2MOVE_TASK_STACK 3145728u
#define SWITCH_L2MOVE_POLL_SECONDS 30

/* Applied to virtual-switch VLAN index 0: downstream, then upstream. 0 or -1. */
int32_t switch_vro40735_set_mac_learning_mode(uint32_t mode);
/* Accepted and doing nothing. */
int32_t switch_vro40735_set_onu_mac_learning_limit(uint32_t volt, uint16_t port_no, uint16_t onu_id, int32_t num);
int32_t switch_vro_set_port_learn(uint32_t unit, uint32_t port, uint32_t enable);

/* ------------------------------------------------------- queries */
#define SWITCH_FDB_PAGE_MAX 40u /* entries per MAC-table page */
#define SWITCH_FDB_PAUSE_MS 99u /* a walk yields one tick after this long */

/* The port listing with the multicast kind included (for the command line). */
int32_t switch_vro40735_get_port_all_fdb_entries(uint32_t volt, uint16_t port_no, uint32_t max_size, uint32_t *count,
                                                 switch_fdb_entry_t *entries);
/* The entries of one VLAN of a volt, on every port (for the command line;
 * the dispatched VLAN query does nothing).  0, -1, or -4 for a null pointer,
 * volt 8 or more or a VLAN outside 1-4095. */
int32_t switch_vro40735_get_vlan_fdb_entries(uint32_t volt, uint16_t vlan, uint32_t max_size, uint32_t *count,
                                             switch_fdb_entry_t *entries);
/* Dynamic entries of every flow of one ONU: every flow is flushed; 0, -1 when
 * the processor refused a flush, -4 for bad arguments. */
int32_t switch_vro40735_delete_onu_dynamic_fdb_entry(uint32_t volt, uint16_t port_no, uint16_t onu_id);
/* "mac = ..., vlan=..." on the console; -4 for a null entry. */
int32_t switch_vro40735_dump_l2_entry(const switch_fdb_entry_t *entry);
/* Accepted and doing nothing. */
int32_t switch_vro40735_dump_multicast_entries(uint32_t volt);
int32_t switch_vro40735_dump_port_fdb(uint32_t volt, uint16_t port_no);

/* ------------------------------------------------------- MAC move */
/* Source address of the report frame's template (exported, not read). */
extern uint8_t g_loop_move_mac[6];

#define SWITCH_L2MOVE_FRAME_LEN 132u
#define SWITCH_L2MOVE_INFO_LEN 24u

/* Body of the detection task: polls every 30 seconds until the switch
 * state cannot be read. */
void switch_l2_move_detect(void);
/* The task entry spawned by switch_vro40735_fdb_init (calls the body). */
void switch_l2_move_detect_task(uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6,
                                uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10);
/* One poll of the task, without its sleep: reads the switch and, when on,
 * the alarm (into *alarm) and reports it to the receive handlers.  0 to go
 * on, -1 when the switch state cannot be read (the task ends). */
int32_t switch_vro_l2_move_detect_poll(npd_pfe_alarm_t *alarm);

/* ------------------------------------------------------- SC-VLAN forwarding */
#define SWITCH_SCVLAN_PAIR_NUM 144u
#define SWITCH_VS_MAC_VLAN_NUM 4096u

/* Pairs installed for one ONU. */
typedef struct switch_scvlan_info {
    uint32_t volt;                                /* 0: volt of the last installation */
    uint16_t count;                               /* 4: valid entries of pair, 0-144 */
    switch_scvlan_t pair[SWITCH_SCVLAN_PAIR_NUM]; /* 6 */
} switch_scvlan_info;

/* Forwarding mode (0 or 1) per volt and VLAN. */
extern uint16_t g_switch_vs_mac_vlan[SWITCH_VOLT_NUM][SWITCH_VS_MAC_VLAN_NUM];
/* Indexed [PON port - 1][internal ONU number - 1]. */
extern switch_scvlan_info g_switch_scvlan_info[SWITCH_PON_PORT_NUM][SWITCH_ONU_NUM];

/* Removes what switch_vro40735_set_scvlan_forward_info installed: 0, -1 or -4. */
int32_t switch_vro40735_delete_scvlan_forward_info(uint32_t volt, uint16_t port_no, uint16_t onu_id);
/* enable 1 adds the flows recorded for the VS VLAN back to it, 0 removes
 * them: 0, -1 on the first processor failure, -4 for another enable. */
int32_t switch_vro_unband_flow_in_fid(uint16_t vs_vlan, uint32_t enable);
/* *flag = 1 when flows are recorded for the VS VLAN, else 0: 0, -4 for a null flag. */
int32_t switch_vro_check_flow_in_fid(uint16_t vs_vlan, uint32_t *flag);

#ifdef __cplusplus
}
#endif

#endif /* VRO_FDB_H */
