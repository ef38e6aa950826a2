// Port map between the host's logical ports and the network processor's
// physical ports, the registered conversions every area uses, the card's
// CPU MAC address, and the identifier checks shared by all areas.
#include <string.h>

#include "card_services.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"
#include "qmdrv_switch_types.h"
#include "switch_common.h"

// Organisation prefix of the CPU MAC address: the first three bytes, given
// by the build setting QMDRV_CPU_MAC_OUI (default 0x00,0x0E,0x5E).
#ifndef QMDRV_CPU_MAC_OUI
#define QMDRV_CPU_MAC_OUI 0x00, 0x0E, 0x5E
#endif

extern "C" int32_t switch_vro40735_multicast_group_init(void);

namespace {

constexpr uint32_t kLastPonPort = SWITCH_PON_PORT_NUM; // logical PON ports 1-16
constexpr uint32_t kOnuMin = 1;
constexpr uint32_t kOnuMax = SWITCH_ONU_NUM;
constexpr uint32_t kVoltMax = SWITCH_VOLT_NUM - 1;
constexpr uint32_t kVlanTagMax = 4095; // highest VLAN id a tag carries
constexpr uint32_t kXgePortMax = 7;
constexpr uint32_t kXgePhysicalBase = 16;
constexpr uint8_t kMacHostCard = 0x88;
constexpr uint8_t kMacSlaveCard = 0x99;
constexpr uint32_t kSlaveCardId = 1;

constexpr uint8_t kMacPrefix[3] = {QMDRV_CPU_MAC_OUI};
static_assert(sizeof(kMacPrefix) == 3, "QMDRV_CPU_MAC_OUI must name three bytes");

int32_t table_lookup(const uint16_t *table, uint32_t index, uint16_t *out) {
    if (out == nullptr || index >= SWITCH_PORT_MAP_SIZE || table[index] == SWITCH_PORT_UNMAPPED)
        return SWITCH_E_PARAM;
    *out = table[index];
    return SWITCH_OK;
}

int32_t convert(switch_port_convert_fn fn, uint16_t port, uint16_t *out) {
    if (out == nullptr || fn == nullptr)
        return SWITCH_E_PARAM;
    return fn(port, out) == 0 ? SWITCH_OK : SWITCH_E_PARAM;
}

} // namespace

extern "C" {

// Both tables read "unmapped" from load until the map is built, so no
// conversion succeeds against a map that does not exist yet.
#define SWITCH_UNMAPPED_4 0xFFFFu, 0xFFFFu, 0xFFFFu, 0xFFFFu
#define SWITCH_UNMAPPED_16 SWITCH_UNMAPPED_4, SWITCH_UNMAPPED_4, SWITCH_UNMAPPED_4, SWITCH_UNMAPPED_4
#define SWITCH_UNMAPPED_64 SWITCH_UNMAPPED_16, SWITCH_UNMAPPED_16, SWITCH_UNMAPPED_16, SWITCH_UNMAPPED_16
#define SWITCH_UNMAPPED_257 SWITCH_UNMAPPED_64, SWITCH_UNMAPPED_64, SWITCH_UNMAPPED_64, SWITCH_UNMAPPED_64, 0xFFFFu
uint16_t g_array_log2phy_port[SWITCH_PORT_MAP_SIZE] = {SWITCH_UNMAPPED_257};
uint16_t g_array_phy2log_port[SWITCH_PORT_MAP_SIZE] = {SWITCH_UNMAPPED_257};
switch_port_convert_fn g_func_logicport_to_physicalport = nullptr;
switch_port_convert_fn g_func_physicalport_to_logicport = nullptr;
const char *const g_qmdrv_switch_inf_mode[SWITCH_INF_MODE_NUM] = {
    "FE", "GE", "XAUI", "DR-XAUI", "HIG", "HIG2", "XFI", "SGMII", "40G-KR", "10G-KR",
};
uint8_t g_cpu_addr[6] = {};
uint8_t g_card_slot = 0;

} // extern "C"

namespace {

constexpr uint16_t kUnmappedRow[] = {SWITCH_UNMAPPED_257};
static_assert(sizeof(kUnmappedRow) == sizeof(g_array_log2phy_port), "one entry per port");

void map_port(uint32_t logical, uint32_t physical) {
    g_array_log2phy_port[logical] = static_cast<uint16_t>(physical);
    g_array_phy2log_port[physical] = static_cast<uint16_t>(logical);
}

} // namespace

extern "C" {

int32_t qmdrv_switch_vro_portmap_init(void) {
    memcpy(g_array_log2phy_port, kUnmappedRow, sizeof(kUnmappedRow));
    memcpy(g_array_phy2log_port, kUnmappedRow, sizeof(kUnmappedRow));
    map_port(SWITCH_LPORT_CPU, SWITCH_PPORT_CPU);
    for (uint32_t port = 1; port <= kLastPonPort; port++)
        map_port(port, port - 1);
    map_port(SWITCH_LPORT_UPLINK, SWITCH_PPORT_UPLINK);
    map_port(SWITCH_LPORT_UPLINK2, SWITCH_PPORT_UPLINK2);
    return SWITCH_OK;
}

int32_t qmdrv_switch_vro_log2phy_port(uint32_t logical, uint16_t *out) {
    return table_lookup(g_array_log2phy_port, logical, out);
}

int32_t qmdrv_switch_vro_phy2log_port(uint32_t physical, uint16_t *out) {
    return table_lookup(g_array_phy2log_port, physical, out);
}

// Succeeds only for the physical port of a PON port, which it hands back
// unchanged.
int32_t qmdrv_switch_vro_phy2mange_port(uint32_t physical, uint16_t *out) {
    uint16_t logical = 0;
    if (out == nullptr || qmdrv_switch_vro_phy2log_port(physical, &logical) != SWITCH_OK || logical == 0 ||
        logical > kLastPonPort)
        return SWITCH_E_PARAM;
    *out = static_cast<uint16_t>(physical);
    return SWITCH_OK;
}

int32_t switch_register_log2phy_port(switch_port_convert_fn fn) {
    if (fn == nullptr)
        return SWITCH_E_PARAM;
    g_func_logicport_to_physicalport = fn;
    return SWITCH_OK;
}

int32_t switch_register_phy2log_port(switch_port_convert_fn fn) {
    if (fn == nullptr)
        return SWITCH_E_PARAM;
    g_func_physicalport_to_logicport = fn;
    return SWITCH_OK;
}

int32_t switch_vro40735_logicport_to_physicalport(uint16_t port, uint16_t *out) {
    return convert(g_func_logicport_to_physicalport, port, out);
}

int32_t switch_vro40735_physicalport_to_logicport(uint16_t port, uint16_t *out) {
    return convert(g_func_physicalport_to_logicport, port, out);
}

int32_t switch_vro40735_logicport_and_port_type_to_physicalport(uint16_t port, uint32_t type, uint16_t *out) {
    (void)type;
    return convert(g_func_logicport_to_physicalport, port, out);
}

int32_t qmdrv_switch_kpra_vro_init(void) {
    qmdrv_switch_vro_portmap_init();
    int32_t ret = switch_register_log2phy_port(qmdrv_switch_vro_log2phy_port);
    if (ret != SWITCH_OK)
        SWITCH_REFUSE(ret, SWITCH_ALWAYS, "[%s %d] register logicport to physicalport function failed\n");
    ret = switch_register_phy2log_port(qmdrv_switch_vro_phy2log_port);
    if (ret != SWITCH_OK)
        SWITCH_REFUSE(ret, SWITCH_ALWAYS, "[%s %d] register physicalport to logicport function failed\n");
    // A multicast start-up failure fails the card set-up.
    return switch_vro40735_multicast_group_init();
}

int32_t qmdrv_switch_services_init(void) { return qmdrv_switch_kpra_vro_init(); }

int32_t qmdrv_switch_kpra_config_init(void) { return SWITCH_OK; }

int32_t qmdrv_switch_kpra_services_init(void) { return SWITCH_OK; }

int32_t qmdrv_switch_vro_config_init(void) { return SWITCH_OK; }

// CPU MAC address: the organisation prefix, a zero byte, the card marker
// (0x88 on the host card, 0x99 on the slave card), then the slot number.
int32_t linecard_get_mac_addr_from_backplane(void) {
    uint32_t id = 0;
    if (qmdrv_kdrv_get_host_slave_id(&id) != 0)
        id = 0;
    uint8_t slot = qmpon_main_get_slotno();
    g_card_slot = slot;
    g_cpu_addr[0] = kMacPrefix[0];
    g_cpu_addr[1] = kMacPrefix[1];
    g_cpu_addr[2] = kMacPrefix[2];
    g_cpu_addr[3] = 0x00;
    g_cpu_addr[4] = id == kSlaveCardId ? kMacSlaveCard : kMacHostCard;
    g_cpu_addr[5] = slot;
    return SWITCH_OK;
}

int32_t get_default_mac_addr(uint8_t *out) {
    if (out == nullptr)
        return SWITCH_E_PARAM;
    memcpy(out, g_cpu_addr, sizeof(g_cpu_addr));
    return SWITCH_OK;
}

uint32_t switch_get_xge_port(uint32_t number) {
    if (number > kXgePortMax) {
        switch_console("switch_get_xge_port failed, error port_no is %d \n", static_cast<int>(number));
        return 0;
    }
    return kXgePhysicalBase + number;
}

int32_t switch_check_volt_id(uint16_t volt) { return volt <= kVoltMax ? SWITCH_OK : SWITCH_E_FAIL; }

int32_t switch_check_onu_id(uint32_t onu) {
    if (onu >= kOnuMin && onu <= kOnuMax)
        return SWITCH_OK;
    switch_console("Onu_ID(%d) is Invalid. The Valid Onu_ID Range is %d to %d \r\n", static_cast<int>(onu),
                   static_cast<int>(kOnuMin), static_cast<int>(kOnuMax));
    return SWITCH_E_FAIL;
}

int32_t switch_check_vlan_valid(uint32_t vlan) {
    uint32_t v = vlan & 0xFFFFu;
    return v >= 1 && v <= 65534 ? 1 : 0;
}

// A VLAN id that goes into a tag: 1-4095.
int32_t switch_check_vlan_tag(uint32_t vlan) { return vlan >= 1 && vlan <= kVlanTagMax ? 1 : 0; }

// ONU 1 is internal number 128, ONU n (2-128) is n - 1.
int32_t switch_vro40735_get_switch_internal_onuid(uint32_t onu, uint16_t *out) {
    if (onu < kOnuMin || onu > kOnuMax)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS,
                      "[%s %d] Input Error. In OnuID(%d) is Invalid SW_OnuID Addr = %x \r\n", static_cast<int>(onu),
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(out)));
    if (out == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] outer onu id(0x%x) is Null \r\n",
                      static_cast<unsigned>(onu));
    *out = static_cast<uint16_t>(onu == kOnuMin ? kOnuMax : onu - 1);
    return SWITCH_OK;
}

} // extern "C"
