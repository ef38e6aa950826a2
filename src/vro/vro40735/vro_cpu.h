/* CPU packet path (internal). */
#ifndef VRO_CPU_H
#define VRO_CPU_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int32_t switch_vro_cpu_init(uint32_t unit);
/* Notification callback given to the processor driver for both channels. */
void switch_vro_rx_handler_by_channel(uint32_t channel);

#ifdef __cplusplus
}
#endif

#endif /* VRO_CPU_H */
