/* Multicast groups, members and flooding (internal). */
#ifndef VRO_MC_H
#define VRO_MC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int32_t switch_vro40735_multicast_group_init(void);

#ifdef __cplusplus
}
#endif

#endif /* VRO_MC_H */
