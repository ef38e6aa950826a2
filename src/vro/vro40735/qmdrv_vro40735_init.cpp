/*
 * Card start-up.  Stage 1 brings up the network processor and every area of
 * the library in a fixed order; stage 2, once the host shell exists,
 * registers the diagnostic commands.
 */
#include "card_services.h"
#include "npd_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_acl.h"
#include "vro_cli.h"
#include "vro_cpu.h"
#include "vro_fdb.h"
#include "vro_port.h"
#include "vro_qos.h"
#include "vro_services.h"

extern "C" {

/* Initialisation record: every byte zero except the fields set here. */
constinit const npd_init_record_t g_switch_npd_init_record = {
    SWITCH_INIT_PRODUCT_TYPE, /* 0: product type */
    {},                       /* 4 */
    16,                       /* 25: PON ports */
    128,                      /* 26: ONUs per PON port */
    1,                        /* 28: devices */
    {},                       /* 29 */
    1,                        /* 32: uplink mode */
    0,                        /* 36 */
    SWITCH_VOLT_NUM,          /* 40: virtual OLTs */
    {},                       /* 44 */
};

/* Print functions of the driver's failure reports, then the end word. */
constinit const npd_err_record_t g_switch_err_record = {
    switch_sdk_print1, switch_sdk_print2, switch_sdk_print3, switch_sdk_print4, switch_sdk_print5, 0,
};

constinit const uint16_t g_switch_cpu_channel0_ptype[SWITCH_CPU_CHANNEL0_PTYPE_NUM] = {541, 29, 545, 33, 56, 568};

constinit const switch_ptype_range g_switch_cpu_channel1_ptype[SWITCH_CPU_CHANNEL1_RANGE_NUM] = {
    {0, 28}, {30, 32}, {57, 58}, {193, 200}, {512, 540}, {542, 544}, {569, 570}, {706, 717}, {719, 722},
};

uint32_t switch_vro_watch_dog(uint32_t value) { return value; }

uint32_t switch_vro_port_protect_switch(void) { return 0; }

int32_t switch_vro_set_packet_to_cpu_channel(void) {
    bool failed = false;
    for (uint16_t ptype : g_switch_cpu_channel0_ptype)
        failed |= Npd_Api_Cputr_SetToCpuChannelID(ptype, 0, 0) != 0;
    for (const switch_ptype_range &range : g_switch_cpu_channel1_ptype)
        for (uint32_t ptype = range.first; ptype <= range.last; ++ptype)
            failed |= Npd_Api_Cputr_SetToCpuChannelID(ptype, 0, 1) != 0;
    if (failed) {
        switch_console("vro set pkt to cpu channel id failed!");
        return SWITCH_E_FAIL;
    }
    return SWITCH_OK;
}

int32_t switch_vro40735_add_volt_default_vlan_and_tpid(void) {
    static constexpr uint32_t kDefaultVlans[] = {4089u, 4087u, 4091u};
    static constexpr uint32_t kTpidSlots[][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};

    switch_zero_table(g_switch_vs_vlan, sizeof(g_switch_vs_vlan));
    for (uint32_t vlan : kDefaultVlans) {
        const int32_t ret = switch_vro_add_vsvlan(0, vlan);
        if (ret != SWITCH_OK) {
            switch_console("%s:%d, ret = %d\r\n", __func__, __LINE__, ret);
            return SWITCH_E_FAIL;
        }
    }
    for (const auto &slot : kTpidSlots) {
        const uint32_t ret = Npd_Api_Global_SetDefaultTpId(slot[0], slot[1], SWITCH_DEFAULT_TPID);
        if (ret != 0) {
            switch_console("%s:%d, ret = %d\r\n", __func__, __LINE__, static_cast<int32_t>(ret));
            return SWITCH_E_FAIL;
        }
    }
    return SWITCH_OK;
}

int32_t switch_vro40735_set_port_max_mtu(void) {
    for (uint16_t port = 1; port <= 16; ++port) {
        uint16_t phy = 0;
        if (switch_vro40735_logicport_to_physicalport(port, &phy) != SWITCH_OK) {
            switch_console("[%s %d] port map failed!\n", __func__, __LINE__);
            return SWITCH_E_PARAM;
        }
        const uint32_t ret = Npd_Api_Port_SetFrameMax(phy, SWITCH_MAX_FRAME_SIZE);
        if (ret != 0) {
            switch_console("%s:%d, ret = %d\r\n", __func__, __LINE__, static_cast<int32_t>(ret));
            return SWITCH_E_FAIL;
        }
    }
    return SWITCH_OK;
}

int32_t qmdrv_switch_vro_init(void) {
    (void)Fem_Api_Dfx_ErrRecord_Reg(0, &g_switch_err_record);

    switch_console("Npd_Api_Common_InitAll:enNpdProductType = %d \n", static_cast<int>(SWITCH_INIT_PRODUCT_TYPE));
    uint32_t ret = Npd_Api_Common_InitAll(&g_switch_npd_init_record);
    if (ret != 0) {
        switch_console("Npd_Api_Common_InitAll failed, error code is %d \n", static_cast<int32_t>(ret));
        return static_cast<int32_t>(ret);
    }

    /* Both uplinks stay down until the host enables them. */
    (void)switch_vro40735_set_port_enable(0, SWITCH_LPORT_UPLINK, 0);
    (void)switch_vro_uplink_init();

    ret = Npd_GLB_ClearWatchDogHook(switch_vro_watch_dog);
    if (ret != 0) {
        switch_console("qmdrv_switch_vro_init clear watch dog hook failed, error code is %d \n",
                       static_cast<int32_t>(ret));
        return static_cast<int32_t>(ret);
    }
    ret = Npd_Api_Port_RegisterProtectSwitchHook(switch_vro_port_protect_switch);
    if (ret != 0) {
        switch_console("switch_vro_port_protect_switch failed, error code is %d \n", static_cast<int32_t>(ret));
        return static_cast<int32_t>(ret);
    }

    (void)switch_vro_set_packet_to_cpu_channel();

    ret = Npd_Api_Cputr_PacketNotifyReg(0, switch_vro_rx_handler_by_channel);
    if (ret != 0) {
        switch_console("qmdrv_switch_vro_init set channel0 failed, error code is %d \n", static_cast<int32_t>(ret));
        return static_cast<int32_t>(ret);
    }
    ret = Npd_Api_Cputr_PacketNotifyReg(1, switch_vro_rx_handler_by_channel);
    if (ret != 0) {
        switch_console("qmdrv_switch_vro_init set channel1 failed, error code is %d \n", static_cast<int32_t>(ret));
        return static_cast<int32_t>(ret);
    }

    (void)switch_vro40735_add_volt_default_vlan_and_tpid();
    (void)switch_vro_set_agingtime(0, SWITCH_DEFAULT_AGING_TIME);
    (void)linecard_get_mac_addr_from_backplane();
    (void)switch_vro40735_init_vs_acl_vlan_action_flag();

    const int32_t services = qmdrv_switch_services_init();
    if (services != SWITCH_OK) {
        switch_console("[%s %d] call qmdrv_switch_services_init failed\n", __func__, __LINE__);
        return services;
    }

    (void)switch_vro40735_set_port_max_mtu();
    (void)switch_vro_fp_module_init(0);
    (void)switch_vro_fdb_init(0);
    (void)switch_vro_cpu_init(0);
    (void)switch_vro_set_acl_for_4089(0, 1);
    (void)switch_vro_set_acl_for_4087(0, 1);
    (void)switch_vro_set_acl_for_4091(0, 1);
    (void)switch_vro_set_acl_for_adp(0, 1);
    (void)switch_vro_set_acl_for_special_packet();
    (void)switch_vro_vlan_service_init();
    (void)switch_set_hqos_shaper_init();
    (void)switch_vro40735_set_port_link(SWITCH_NNI_LINK_NORMAL);
    (void)switch_vro40735_fdb_init();
    return SWITCH_OK;
}

int32_t switch_vro40735_init(uint32_t, uint32_t stage) {
    switch (stage) {
    case 1:
        return qmdrv_switch_vro_init();
    case 2:
        (void)switch_cli_cmd_init();
        switch_console("second stage over!");
        return SWITCH_OK;
    default:
        return SWITCH_OK;
    }
}

} /* extern "C" */
