/**
 * @file qmdrv_switch_port.h
 * @brief Port map, port conversions and identifier checks.
 *
 * The host numbers ports logically: PON ports 1-16, the uplinks 33 and 34,
 * the CPU 0.  The network processor numbers them physically:
 *
 * | Logical port | Physical port |
 * |---|---|
 * | 0 (CPU) | 200 |
 * | 1-16 (PON ports) | 0-15 |
 * | 33 (uplink) | 52 |
 * | 34 (uplink) | 48 |
 *
 * Stage 1 of start-up builds the map and registers its two conversions; every
 * area of the library converts ports through the registered functions, so a
 * host may register its own (switch_register_log2phy_port(),
 * switch_register_phy2log_port()) after stage 1.
 */
#ifndef QMDRV_SWITCH_PORT_H
#define QMDRV_SWITCH_PORT_H

#include <stdint.h>

#include "qmdrv_switch_result.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SWITCH_PORT_MAP_SIZE 257u   /**< Entries of each port map table (ports 0-256). */
#define SWITCH_PORT_UNMAPPED 65535u /**< A map entry with no port. */
#define SWITCH_LPORT_CPU 0u         /**< Logical port of the CPU. */
#define SWITCH_LPORT_UPLINK 33u     /**< Logical port of the first uplink; port control takes it for both uplinks. */
#define SWITCH_LPORT_UPLINK2 34u    /**< Logical port of the second uplink. */
#define SWITCH_PPORT_CPU 200u       /**< Physical port of the CPU. */
#define SWITCH_PPORT_UPLINK 52u     /**< Physical port of the first uplink. */
#define SWITCH_PPORT_UPLINK2 48u    /**< Physical port of the second uplink. */
#define SWITCH_INF_MODE_NUM 10u     /**< Entries of g_qmdrv_switch_inf_mode. */

/**
 * @brief A port conversion.
 * @param port the port to convert (0-256).
 * @param[out] out receives the converted port (2 bytes).
 * @return 0 on success, non-zero when the port has no counterpart.
 */
typedef int32_t (*switch_port_convert_fn)(uint32_t port, uint16_t *out);

/** Logical to physical port; #SWITCH_PORT_UNMAPPED where there is none. Built by stage 1. */
extern uint16_t g_array_log2phy_port[SWITCH_PORT_MAP_SIZE];
/** Physical to logical port; #SWITCH_PORT_UNMAPPED where there is none. Built by stage 1. */
extern uint16_t g_array_phy2log_port[SWITCH_PORT_MAP_SIZE];
/** The registered logical-to-physical conversion; null until stage 1 (or the host) registers one. */
extern switch_port_convert_fn g_func_logicport_to_physicalport;
/** The registered physical-to-logical conversion; null until registered. */
extern switch_port_convert_fn g_func_physicalport_to_logicport;
/** Names of the processor's interface modes, by mode: "FE", "GE", "XAUI", "DR-XAUI", "HIG", "HIG2", "XFI", "SGMII", "40G-KR", "10G-KR". */
extern const char *const g_qmdrv_switch_inf_mode[SWITCH_INF_MODE_NUM];
/** The card's CPU MAC address, built by stage 1: the organisation prefix, 0x88 (0x99 on a slave card), the slot. */
extern uint8_t g_cpu_addr[6];
/** The card's slot number, as the card services report it at stage 1. */
extern uint8_t g_card_slot;

/** @brief Fills both port map tables (see the table above). @return #QMDRV_OK */
int32_t qmdrv_switch_vro_portmap_init(void);
/**
 * @brief Logical to physical port through the map.
 * @param logical logical port 0-256.
 * @param[out] out receives the physical port (2 bytes).
 * @retval QMDRV_OK converted.
 * @retval QMDRV_E_PARAM above 256 or unmapped.
 */
int32_t qmdrv_switch_vro_log2phy_port(uint32_t logical, uint16_t *out);
/**
 * @brief Physical to logical port through the map.
 * @param physical physical port 0-256.
 * @param[out] out receives the logical port (2 bytes).
 * @retval QMDRV_OK converted.
 * @retval QMDRV_E_PARAM above 256 or unmapped.
 */
int32_t qmdrv_switch_vro_phy2log_port(uint32_t physical, uint16_t *out);
/**
 * @brief Tests that a physical port is a PON port.
 * @param physical physical port.
 * @param[out] out receives @p physical itself when it is a PON port (2 bytes).
 * @retval QMDRV_OK a PON port (logical 1-16).
 * @retval QMDRV_E_PARAM not a PON port, or unmapped.
 */
int32_t qmdrv_switch_vro_phy2mange_port(uint32_t physical, uint16_t *out);
/**
 * @brief Registers the logical-to-physical conversion every area uses.
 * @param fn the conversion; stage 1 registers qmdrv_switch_vro_log2phy_port().
 * @retval QMDRV_OK registered.
 * @retval QMDRV_E_PARAM @p fn is null.
 */
int32_t switch_register_log2phy_port(switch_port_convert_fn fn);
/**
 * @brief Registers the physical-to-logical conversion every area uses.
 * @param fn the conversion; stage 1 registers qmdrv_switch_vro_phy2log_port().
 * @retval QMDRV_OK registered.
 * @retval QMDRV_E_PARAM @p fn is null.
 */
int32_t switch_register_phy2log_port(switch_port_convert_fn fn);
/**
 * @brief Logical to physical port through the registered conversion (bound to qmdrv_switch_logicport_to_physicalport()).
 * @param port logical port (low 16 bits).
 * @param[out] out receives the physical port (2 bytes).
 * @retval QMDRV_OK converted.
 * @retval QMDRV_E_PARAM @p out null, no conversion registered, or the port does not convert.
 */
int32_t switch_vro40735_logicport_to_physicalport(uint16_t port, uint16_t *out);
/**
 * @brief Physical to logical port through the registered conversion (bound to qmdrv_switch_physicalport_to_logicport()).
 * @param port physical port (low 16 bits).
 * @param[out] out receives the logical port (2 bytes).
 * @retval QMDRV_OK converted.
 * @retval QMDRV_E_PARAM @p out null, no conversion registered, or the port does not convert.
 */
int32_t switch_vro40735_physicalport_to_logicport(uint16_t port, uint16_t *out);
/**
 * @brief Logical to physical port; the port type does not change the result.
 * @param port logical port.
 * @param type port type, not used.
 * @param[out] out receives the physical port (2 bytes).
 * @retval QMDRV_OK converted.
 * @retval QMDRV_E_PARAM as switch_vro40735_logicport_to_physicalport().
 */
int32_t switch_vro40735_logicport_and_port_type_to_physicalport(uint16_t port, uint32_t type, uint16_t *out);
/**
 * @brief Card set-up of the port map: builds the map, registers both conversions, sets up the multicast tables.
 *
 * Called by stage 1 (through qmdrv_switch_services_init()); not for the host.
 * @retval QMDRV_OK done.
 * @retval QMDRV_E_PARAM a registration failed.
 */
int32_t qmdrv_switch_kpra_vro_init(void);
/** @brief Calls qmdrv_switch_kpra_vro_init() and answers its result; stage 1 calls it. @return as qmdrv_switch_kpra_vro_init() */
int32_t qmdrv_switch_services_init(void);
/** @brief Does nothing on this card; answers 0. @return #QMDRV_OK */
int32_t qmdrv_switch_kpra_config_init(void);
/** @brief Does nothing on this card; answers 0. @return #QMDRV_OK */
int32_t qmdrv_switch_kpra_services_init(void);
/** @brief Does nothing on this card; answers 0. @return #QMDRV_OK */
int32_t qmdrv_switch_vro_config_init(void);
/** @brief Builds g_cpu_addr and g_card_slot from the card services; stage 1 calls it. @return #QMDRV_OK */
int32_t linecard_get_mac_addr_from_backplane(void);
/**
 * @brief Copies the card's CPU MAC address.
 * @param[out] out receives the six bytes of g_cpu_addr.
 * @return #QMDRV_OK
 */
int32_t get_default_mac_addr(uint8_t *out);
/**
 * @brief Physical port of an XGE port.
 * @param number XGE port 0-7.
 * @return physical port 16-23; 0 (and a console line) for a number above 7.
 */
uint32_t switch_get_xge_port(uint32_t number);
/**
 * @brief Checks a virtual OLT.
 * @param volt virtual OLT.
 * @retval QMDRV_OK 0-7.
 * @retval QMDRV_E_FAIL out of range.
 */
int32_t switch_check_volt_id(uint16_t volt);
/**
 * @brief Checks an ONU id.
 * @param onu ONU id.
 * @retval QMDRV_OK 1-128.
 * @retval QMDRV_E_FAIL out of range (a console line says so).
 */
int32_t switch_check_onu_id(uint32_t onu);
/**
 * @brief Whether a VLAN id is valid: its low 16 bits are 1-65534 (0 and 65535 mean none or any).
 * @param vlan VLAN id.
 * @return 1 valid, 0 not.
 */
int32_t switch_check_vlan_valid(uint32_t vlan);
/**
 * @brief Whether a VLAN id can be programmed as a tag.
 * @param vlan VLAN id.
 * @return 1 for 1-4095, else 0.
 */
int32_t switch_check_vlan_tag(uint32_t vlan);
/**
 * @brief The library's internal number of an ONU: ONU 1 is 128, ONU n (2-128) is n - 1.
 * @param onu ONU id 1-128.
 * @param[out] out receives the internal number (2 bytes).
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_PARAM @p onu out of range or @p out null (a console line says which).
 */
int32_t switch_vro40735_get_switch_internal_onuid(uint32_t onu, uint16_t *out);

#ifdef __cplusplus
}
#endif

#endif /* QMDRV_SWITCH_PORT_H */
