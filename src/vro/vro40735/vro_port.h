/*
 * Card start-up, uplink control and uplink link modes (internal).
 *
 * Start-up (stage 1) brings up the network processor and every area of the
 * library in a fixed order; the port control entries switch the uplink and
 * its unknown-packet limits; the link-mode operations decide, from the
 * links of the two uplinks (physical ports 52 and 48), whether they are
 * aggregated or one of them carries the traffic alone.
 */
#ifndef VRO_PORT_H
#define VRO_PORT_H

#include <stdint.h>

#include "bep_os.h"
#include "npd_api.h"
#include "qmdrv_switch_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------ start-up */
#define SWITCH_INIT_PRODUCT_TYPE 10u
#define SWITCH_MAX_FRAME_SIZE 32700u
#define SWITCH_DEFAULT_TPID 0x88A8u
#define SWITCH_DEFAULT_AGING_TIME 80

/* Records handed to the processor driver and to the card at start-up; they
 * stay valid for the whole process. */
extern const npd_init_record_t g_switch_npd_init_record;
extern const npd_err_record_t g_switch_err_record;

/* To-CPU channel map: the channel-0 packet types in programming order, then
 * the channel-1 packet types as inclusive ranges in ascending order. */
typedef struct switch_ptype_range {
    uint16_t first;
    uint16_t last;
} switch_ptype_range;

#define SWITCH_CPU_CHANNEL0_PTYPE_NUM 6u
#define SWITCH_CPU_CHANNEL1_RANGE_NUM 9u
extern const uint16_t g_switch_cpu_channel0_ptype[SWITCH_CPU_CHANNEL0_PTYPE_NUM];
extern const switch_ptype_range g_switch_cpu_channel1_ptype[SWITCH_CPU_CHANNEL1_RANGE_NUM];

/* Stage 1 of start-up: 0, or the code of the step that failed. */
int32_t qmdrv_switch_vro_init(void);
/* Maps every packet type of the channel map; 0, or -1 when any call failed
 * (no call is skipped). */
int32_t switch_vro_set_packet_to_cpu_channel(void);
/* Default VS VLANs 4089, 4087, 4091 of volt 0 and the default TPIDs; 0 or -1. */
int32_t switch_vro40735_add_volt_default_vlan_and_tpid(void);
/* Maximum frame size of the PON ports; 0, -4 (port map) or -1. */
int32_t switch_vro40735_set_port_max_mtu(void);
/* Hooks given to the processor driver. */
uint32_t switch_vro_watch_dog(uint32_t value);
uint32_t switch_vro_port_protect_switch(void);

/* ---------------------------------------------------------- port control */
#define SWITCH_PKTSUPPRESS_TYPE_NUM 3u

/* Unknown-packet class of an API packet type (0 -> 2, 1 -> 1, 2 -> 0); -1
 * for any other type. */
int32_t switch_vro_pktsuppress_class(uint32_t packet_type);

/* Entries without function on this card: they succeed and write nothing. */
int32_t switch_vro40735_get_softvlan_patch_rate(uint32_t unit, uint32_t *first, uint32_t *second);
int32_t switch_vro40735_set_softvlan_patch_rate(uint32_t unit, uint32_t first, uint32_t second);
int32_t switch_vro40735_set_port_speed(uint32_t unit, uint16_t port, uint32_t speed);
int32_t switch_vro40735_get_port_speed(uint32_t unit, uint16_t port, uint32_t *speed);

/* ------------------------------------------------------- uplink link modes */
#define SWITCH_NNI_LINK_NORMAL 0u
#define SWITCH_NNI_LINK_GOLD 1u
#define SWITCH_NNI_LINK_TRUNK_NORMAL 2u
#define SWITCH_NNI_LINK_TRUNK_GOLD 3u
#define SWITCH_NNI_LINK_80G 4u
#define SWITCH_NNI_LINK_TRUNK_80G 5u
#define SWITCH_NNI_LINK_100G 6u
#define SWITCH_NNI_LINK_TRUNK_100G 7u
#define SWITCH_NNI_LINK_MODE_MAX SWITCH_NNI_LINK_TRUNK_GOLD /* highest mode this card accepts */

#define SWITCH_PORT_CAP_NNI_MODE 3u /* capability type: NNI port mode */
#define SWITCH_NNI_PORT_MODE_4 4u
#define SWITCH_NNI_PORT_MODE_8 8u

/* 1 while the two uplinks are aggregated, 0 otherwise. */
extern uint16_t g_switch_switch_port_mode;
/* Guards the uplink decision (links read, processor programmed, mode kept)
 * and the link mode; created at start-up by switch_vro_uplink_init. */
extern bep_sem_t g_switch_uplink_lock;
/* NNI port mode of the capability entries: 4 (or 8). */
extern uint16_t g_switch_nni_port_mode;

/* Aggregation record (cleared first): four members on the given physical
 * ports, each enabled, with the non-trunk flag. */
void switch_vro_build_agg_group(npd_agg_group_t *group, const uint32_t ports[4], uint32_t non_trunk);
/* Npd_Api_Port_SetSwitchMode(unit, 52); 0 or -1. */
int32_t switch_set_switch_uplink_mode(uint32_t unit);
/* NNI link mode 0-3 (above 3: -1, nothing called); 0 or -1. */
int32_t switch_vro40735_set_port_link(uint32_t mode);
/* Uplink decision from the links of port 52 and of port 48; 0 or -1 (a
 * failed call leaves g_switch_switch_port_mode unchanged). */
int32_t switch_vro_uplink_decide(uint32_t link52, uint32_t link48);
/* Creates g_switch_uplink_lock (once); 0, or -1 when it cannot be created. */
int32_t switch_vro_uplink_init(void);
/* Host entries: the link of an uplink changed / re-read both links. */
int32_t switch_set_load_balance_port_link(uint32_t port, uint32_t *link);
int32_t switch_set_nni_port_link_status(void);
int32_t switch_vro40735_switch_master(void);

#ifdef __cplusplus
}
#endif

#endif /* VRO_PORT_H */
