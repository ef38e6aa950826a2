/* MAC table: aging, learning, queries, SC-VLAN forwarding (internal). */
#ifndef VRO_FDB_H
#define VRO_FDB_H

#include <stdint.h>

#include "bep_os.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Guards the ONU learning-limit walk, the SC-VLAN tables and the IP-binding table. */
extern bep_sem_t g_switch_mac_op_lock;

int32_t switch_vro_set_agingtime(uint32_t unit, int32_t aging_time);
int32_t switch_vro_fdb_init(uint32_t unit);
int32_t switch_vro40735_fdb_init(void);

#ifdef __cplusplus
}
#endif

#endif /* VRO_FDB_H */
