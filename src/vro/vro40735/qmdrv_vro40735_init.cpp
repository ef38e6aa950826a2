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
#include "switch_warm.h"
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

/* The default VS VLANs whose reference the start-up holds. */
bool s_switch_default_vlan_held[3];
/* Stage 1 ran to its end without a failure; a later stage 1 is refused. */
bool s_switch_started;
/* A stage 1 reached its trap rules: from then on the capture actions per VS
 * VLAN hold what those rules recorded, and a stage 1 run again keeps them. */
bool s_switch_traps_reached;

int32_t switch_vro40735_add_volt_default_vlan_and_tpid(void) {
    static constexpr uint32_t kDefaultVlans[] = {4089u, 4087u, 4091u};
    static constexpr uint32_t kTpidSlots[][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};

    /* The counts are zero at load; each default VS VLAN is referenced once
     * by the start-up, also when a failed start-up is run again. */
    for (uint32_t i = 0; i < 3u; ++i) {
        if (s_switch_default_vlan_held[i])
            continue;
        const int32_t ret = switch_vro_add_vsvlan(0, kDefaultVlans[i]);
        if (ret != SWITCH_OK)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
        s_switch_default_vlan_held[i] = true;
    }
    for (const auto &slot : kTpidSlots) {
        const uint32_t ret = Npd_Api_Global_SetDefaultTpId(slot[0], slot[1], SWITCH_DEFAULT_TPID);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int32_t>(ret));
    }
    return SWITCH_OK;
}

int32_t switch_vro40735_set_port_max_mtu(void) {
    for (uint16_t port = 1; port <= 16; ++port) {
        uint16_t phy = 0;
        if (switch_vro40735_logicport_to_physicalport(port, &phy) != SWITCH_OK)
            SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] port map failed!\n");
        const uint32_t ret = Npd_Api_Port_SetFrameMax(phy, SWITCH_MAX_FRAME_SIZE);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int32_t>(ret));
    }
    return SWITCH_OK;
}

/*
 * Steps 3-9 and 11 stop the sequence; the others go on, and the sequence
 * then answers -1 at its end.  Every step can be run again, so a start-up
 * that failed is run again in full; once one has run to its end without a
 * failure, a second is refused (it would find every table in use).
 */
int32_t qmdrv_switch_vro_init(void) {
    if (s_switch_started)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d] switch already started, stage 1 refused\r\n");
    (void)Fem_Api_Dfx_ErrRecord_Reg(0, &g_switch_err_record);

    switch_console("Npd_Api_Common_InitAll:enNpdProductType = %d \n", static_cast<int>(SWITCH_INIT_PRODUCT_TYPE));
    uint32_t ret = Npd_Api_Common_InitAll(&g_switch_npd_init_record);
    if (ret != 0) {
        switch_console("Npd_Api_Common_InitAll failed, error code is %d \n", static_cast<int32_t>(ret));
        return static_cast<int32_t>(ret);
    }

    int32_t result = SWITCH_OK;
    auto step = [&result](int32_t r) {
        if (r != SWITCH_OK)
            result = SWITCH_E_FAIL;
    };
    /* Run again before the trap rules: the default VS VLANs are created, as
     * the first time, before the capture actions are set up. */
    if (!s_switch_traps_reached) {
        switch_zero_table(g_acl_vs_vlan_action_flag, sizeof(g_acl_vs_vlan_action_flag));
        switch_zero_table(g_acl_action_mode, sizeof(g_acl_action_mode));
    }
    /* Both uplinks stay down until the host enables them. */
    step(switch_vro40735_set_port_enable(0, SWITCH_LPORT_UPLINK, 0));
    step(switch_vro_uplink_init());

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

    step(switch_vro_set_packet_to_cpu_channel());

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

    step(switch_vro40735_add_volt_default_vlan_and_tpid());
    step(switch_vro_set_agingtime(0, SWITCH_DEFAULT_AGING_TIME));
    step(linecard_get_mac_addr_from_backplane());
    if (!s_switch_traps_reached)
        step(switch_vro40735_init_vs_acl_vlan_action_flag());

    const int32_t services = qmdrv_switch_services_init();
    if (services != SWITCH_OK)
        SWITCH_REFUSE(services, SWITCH_ALWAYS, "[%s %d] call qmdrv_switch_services_init failed\n");

    step(switch_vro40735_set_port_max_mtu());
    step(switch_vro_fp_module_init(0));
    step(switch_vro_fdb_init(0));
    step(switch_vro_cpu_init(0));
    step(switch_vro_set_acl_for_4089(0, 1));
    step(switch_vro_set_acl_for_4087(0, 1));
    step(switch_vro_set_acl_for_4091(0, 1));
    step(switch_vro_set_acl_for_adp(0, 1));
    step(switch_vro_set_acl_for_special_packet());
    s_switch_traps_reached = true;
    step(switch_vro_vlan_service_init());
    step(switch_set_hqos_shaper_init());
    step(switch_vro40735_set_port_link(SWITCH_NNI_LINK_NORMAL));
    step(switch_vro40735_fdb_init());
    if (result == SWITCH_OK)
        s_switch_started = true;
    return result;
}

int32_t switch_vro40735_init(uint32_t, uint32_t stage) {
    switch (stage) {
    case 1:
        return switch_start_stage1();
    case 2:
        (void)switch_cli_cmd_init();
        switch_console("second stage over!\n");
        return SWITCH_OK;
    default:
        return SWITCH_OK;
    }
}

} /* extern "C" */
