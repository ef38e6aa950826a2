/* Port map, port conversions and identifier checks. */
#ifndef QMDRV_SWITCH_PORT_H
#define QMDRV_SWITCH_PORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the port numbering of the switch code: two tables of 257 uint16_t entries, one per
   direction, two conversion hooks held as function pointers, and the conversion, setup and check
   functions around them. The logical/physical conversions return an int32_t status and deliver the
   port through out, so a status cannot be mistaken for a port number. The tables accept indices 0
   to 256, so a wider port number needs a bound check before it is used as an index. */
#define SWITCH_PORT_MAP_SIZE 257u
/* Largest uint16_t value: it fits a table entry, yet lies beyond the last index 256. */
#define SWITCH_PORT_UNMAPPED 65535u
#define SWITCH_LPORT_CPU 0u
#define SWITCH_LPORT_UPLINK 33u
#define SWITCH_LPORT_UPLINK2 34u
#define SWITCH_PPORT_CPU 200u
#define SWITCH_PPORT_UPLINK 52u
#define SWITCH_PPORT_UPLINK2 48u
#define SWITCH_INF_MODE_NUM 10u

typedef int32_t (*switch_port_convert_fn)(uint32_t port, uint16_t *out);

extern uint16_t g_array_log2phy_port[SWITCH_PORT_MAP_SIZE];
extern uint16_t g_array_phy2log_port[SWITCH_PORT_MAP_SIZE];
extern switch_port_convert_fn g_func_logicport_to_physicalport;
extern switch_port_convert_fn g_func_physicalport_to_logicport;
extern const char *const g_qmdrv_switch_inf_mode[SWITCH_INF_MODE_NUM];
extern uint8_t g_cpu_addr[6];
extern uint8_t g_card_slot;

int32_t qmdrv_switch_vro_portmap_init(void);
int32_t qmdrv_switch_vro_log2phy_port(uint32_t logical, uint16_t *out);
int32_t qmdrv_switch_vro_phy2log_port(uint32_t physical, uint16_t *out);
int32_t qmdrv_switch_vro_phy2mange_port(uint32_t physical, uint16_t *out);
int32_t switch_register_log2phy_port(switch_port_convert_fn fn);
int32_t switch_register_phy2log_port(switch_port_convert_fn fn);
/* Takes a uint16_t port where switch_port_convert_fn takes uint32_t, so its address does not match
   the hook type without a wrapper. */
int32_t switch_vro40735_logicport_to_physicalport(uint16_t port, uint16_t *out);
int32_t switch_vro40735_physicalport_to_logicport(uint16_t port, uint16_t *out);
int32_t switch_vro40735_logicport_and_port_type_to_physicalport(uint16_t port, uint32_t type, uint16_t *out);
int32_t qmdrv_switch_kpra_vro_init(void);
int32_t qmdrv_switch_services_init(void);
int32_t qmdrv_switch_kpra_config_init(void);
int32_t qmdrv_switch_kpra_services_init(void);
int32_t qmdrv_switch_vro_config_init(void);
int32_t linecard_get_mac_addr_from_backplane(void);
int32_t get_default_mac_addr(uint8_t *out);
uint32_t switch_get_xge_port(uint32_t number);
int32_t switch_check_volt_id(uint16_t volt);
int32_t switch_check_onu_id(uint32_t onu);
int32_t switch_check_vlan_valid(uint32_t vlan);
/* 1 when the VLAN id can be programmed as a tag (1-4095), else 0. */
int32_t switch_check_vlan_tag(uint32_t vlan);
int32_t switch_vro40735_get_switch_internal_onuid(uint32_t onu, uint16_t *out);

#ifdef __cplusplus
}
#endif

#endif /* QMDRV_SWITCH_PORT_H */
