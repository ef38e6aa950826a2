/* HQoS model, queue identifiers, shapers and trust mode (internal). */
#ifndef VRO_QOS_H
#define VRO_QOS_H

#include <stdint.h>

#include "bep_os.h"
#include "npd_api.h"
#include "qmdrv_switch_types.h"
#include "switch_common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SWITCH_HQOS_MODEL_ADVANCED 0u
#define SWITCH_HQOS_MODEL_NORMAL 1u

extern uint32_t g_switch_hqos_model[SWITCH_VOLT_NUM];
extern bep_sem_t g_switch_hqos_op_lock;
extern uint8_t g_switch_pri_weight[8];
extern uint32_t g_switch_trust_mode;

/* onu: the internal ONU number 1-128. */
int32_t switch_get_sqid_by_onu(uint32_t pon_port, uint32_t onu, uint16_t *out);
int32_t switch_get_gqid_by_onu(uint32_t pon_port, uint32_t onu, uint16_t *out);
int32_t switch_get_phyport_by_onu_type(uint32_t pon_port, uint32_t onu_type, uint8_t *out);
int32_t switch_set_hqos_shaper_init(void);
int32_t switch_set_hqos_to_cpu_shaper_init(void);
int32_t switch_set_hqos_info_queue_depth(uint32_t queue_type, uint32_t port_type, uint32_t single_depth,
                                         uint32_t both_depth);
int32_t switch_set_hqos_queue_depth_init(void);
int32_t switch_set_hqos_onu_shaper_init(void);
int32_t switch_set_hqos_port_shaper_init(void);
/* Default burst of a rate: ((r >> 3) * 1000) / 2000 + 2048. */
uint32_t switch_default_burst(uint32_t rate);
int32_t switch_vro40735_set_sq_shaper(uint32_t volt, uint16_t pon_port, uint16_t onu_id, uint32_t a4,
                                      switch_rate_t *rate);
int32_t switch_vro40735_set_onu_queue_down_rate(uint32_t volt, uint16_t pon_port, uint16_t onu_id, uint8_t cos,
                                                switch_rate_t *rate);

/* Start-up queue-depth defaults and CPU queue shaper. */
typedef struct switch_hqos_queue_depth_default {
    uint32_t queue_type;
    uint32_t single_depth;
    uint32_t both_depth;
} switch_hqos_queue_depth_default;
#define SWITCH_HQOS_QUEUE_DEPTH_DEFAULT_NUM 7u
#define SWITCH_QOS_COS_NUM 8u
extern const switch_hqos_queue_depth_default g_switch_hqos_queue_depth_default[SWITCH_HQOS_QUEUE_DEPTH_DEFAULT_NUM];
extern const npd_shaper_t g_switch_hqos_cpu_shaper;

/* Internal ONU number of an ONU id 1-128 (1 gives 128), 0 for any other id. */
uint32_t switch_vro_qos_internal_onu(uint32_t onu_id);
/* 1 when the PON port is 1-16 and the internal ONU number 1-128. */
int32_t switch_vro_qos_check_queue(uint32_t pon_port, uint32_t onu);
/* Queue id of a checked (PON port, internal ONU) in volt 0's model. */
uint16_t switch_vro_hqos_queue_id(uint32_t pon_port, uint32_t onu);
/* Physical port of a logical port; prints "port map failed" (in the name of
 * func and line) and gives -4. */
int32_t switch_vro_qos_log2phy(uint32_t port, uint16_t *phy, const char *func, int line);

#ifdef __cplusplus
}

/* The same in the name of the caller at (SWITCH_HERE). */
inline int32_t switch_vro_qos_log2phy(uint32_t port, uint16_t *phy, switch_site at) {
    return switch_vro_qos_log2phy(port, phy, at.func, at.line);
}
#endif

#endif /* VRO_QOS_H */
