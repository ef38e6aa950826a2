/* CPU packet path (internal). */
#ifndef VRO_CPU_H
#define VRO_CPU_H

#include <stdint.h>

#include "bep_os.h"
#include "qmdrv_switch_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Node of the receive-handler list: the list's links, a priority, the handler. */
typedef struct switch_rx_handler_node {
    bep_sll_node_t node;
    uint8_t priority;
    switch_rx_handler_t handler;
} switch_rx_handler_node;

/* Receive handlers in descending priority; created on first registration. */
extern bep_sll_t *g_switch_rx_handler_list;

int32_t switch_vro_cpu_init(uint32_t unit);
/* Notification callback given to the processor driver for both channels. */
void switch_vro_rx_handler_by_channel(uint32_t channel);

#ifdef __cplusplus
}
#endif

#endif /* VRO_CPU_H */
