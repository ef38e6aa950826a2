/* Field-processor rule store, trap rules and user ACLs (internal). */
#ifndef VRO_ACL_H
#define VRO_ACL_H

#include <stdint.h>

#include "bep_os.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Guards the rule list and its programming; created by the CPU start-up. */
extern bep_sem_t g_switch_acl_lock;

int32_t switch_vro_fp_module_init(uint32_t unit);
int32_t switch_vro_set_acl_for_4087(uint32_t unit, uint32_t enable);
int32_t switch_vro_set_acl_for_4089(uint32_t unit, uint32_t enable);
int32_t switch_vro_set_acl_for_4091(uint32_t unit, uint32_t enable);
int32_t switch_vro_set_acl_for_adp(uint32_t unit, uint32_t enable);
int32_t switch_vro_set_acl_for_special_packet(void);

#ifdef __cplusplus
}
#endif

#endif /* VRO_ACL_H */
