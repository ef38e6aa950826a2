/*
 * Virtual-switch VLANs: one reference count per (volt, VLAN); the VS VLAN is
 * created in the network processor, with its MAC modes, capture actions and
 * source-MAC filter, on the first reference and removed, after its learned
 * addresses are flushed, on the last.
 */
#include "npd_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_services.h"

extern "C" {

int32_t g_switch_vs_vlan[SWITCH_VSVLAN_NUM];
switch_vs_vlan_flow g_switch_vs_vlan_flow[SWITCH_FLOWID_NUM];
switch_vs_vlan_action_flag g_acl_vs_vlan_action_flag[SWITCH_VSVLAN_NUM];
uint8_t g_acl_action_mode[SWITCH_ACL_ACTION_MODE_NUM];
uint32_t g_switch_vlan_global_l2_smac_filter_enable;
/* Bit per VS VLAN in the processor that no reference holds (guarded by
 * g_switch_vs_vlan_op_lock). */
uint32_t s_vsvlan_left[SWITCH_VSVLAN_NUM / 32u];
/* How many bits of s_vsvlan_left are set: the drain below has nothing to
 * walk on every last release but the rare one after a refused delete. */
uint32_t s_vsvlan_left_num;

int32_t switch_vro40735_vlan_convert_volt_and_vlan_to_vsvlan(uint32_t volt, uint32_t vlan, uint16_t *vsvlan) {
    if (volt > 0xFFFFu || switch_check_volt_id(static_cast<uint16_t>(volt)) != 0 || vlan > 0xFFFFu ||
        !switch_check_vlan_valid(vlan) || vsvlan == nullptr) {
        SWITCH_SAY(SWITCH_DEBUG_ERROR, "[%s %d] Input Error. VoltID(%u) VlanID(%u) or Pointer of Vsvlan is NULL. \r\n",
                   volt, vlan);
        return SWITCH_E_PARAM;
    }
    *vsvlan = switch_vsvlan_index(volt, vlan);
    return SWITCH_OK;
}

/* Capture actions of a new VS VLAN; 0 or the first failure. */
int32_t switch_vro_vsvlan_set_captures(uint16_t vsvlan) {
    const switch_vs_vlan_action_flag &flag = g_acl_vs_vlan_action_flag[vsvlan];
    npd_capture_t cap{};
    cap.scope = 1;
    cap.vsvlan = vsvlan;

    cap.ptype = SWITCH_CAPTURE_ARP;
    cap.direction = 0;
    cap.action = flag.arp_up;
    uint32_t ret = Npd_Api_Pa_SetCapture(&cap);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d]Set Capture Failed. ret = 0x%x\r\n", ret);
    cap.direction = 1;
    cap.action = flag.arp_dn;
    ret = Npd_Api_Pa_SetCapture(&cap);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d]Set Capture Failed. ret = 0x%x\r\n", ret);
    cap.ptype = SWITCH_CAPTURE_IEEE_RSV;
    if (g_acl_action_mode[SWITCH_ACL_MODE_IEEE_UP] == 1) {
        cap.direction = 0;
        cap.action = flag.ieee_up;
        ret = Npd_Api_Pa_SetCapture(&cap);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d]Set Capture Failed. ret = 0x%x\r\n", ret);
    }
    if (g_acl_action_mode[SWITCH_ACL_MODE_IEEE_DN] == 1) {
        cap.direction = 1;
        cap.action = flag.ieee_dn;
        ret = Npd_Api_Pa_SetCapture(&cap);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d] Pa Set Capture Failed. ret = 0x%x\r\n", ret);
    }
    return SWITCH_OK;
}

/* The source-MAC filter of a VS VLAN from the global switch; 0 also when the
 * switch cannot be read (nothing to program then), -1 when the processor
 * refused it. */
int32_t switch_vro_vsvlan_set_smac_filter(uint32_t volt, uint32_t vlan, uint16_t vsvlan) {
    uint32_t enable = 0;
    if (switch_vro40735_vlan_get_l2_smac_filter_enable(SWITCH_SMAC_FILTER_MODE_GLOBAL, static_cast<uint16_t>(volt),
                                                       vlan, &enable) != SWITCH_OK)
        return SWITCH_OK;
    const uint32_t ret = Npd_Api_Vlan_SetL2SmacFilterEnable(vsvlan, enable == 1 ? 1u : 0u);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                      "[%s %d] call Npd_Api_Vlan_SetL2SmacFilterEnable(0x%x) failed with ret=0x%x\r\n", vsvlan, ret);
    return SWITCH_OK;
}

/* MAC modes, captures and filter of a VS VLAN that has just come into use. */
int32_t switch_vro_vsvlan_program(uint32_t volt, uint32_t vlan, uint16_t vsvlan) {
    uint32_t ret = Npd_Api_Vlan_SetVlanDnMacMode(vsvlan, 0);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                      "[%s:%d] call Npd_Api_Vlan_SetVlanDnMacMode(0x%x,0x%x) failed with ret=0x%x\r\n", vsvlan, 0u,
                      ret);
    ret = Npd_Api_Vlan_SetVlanUpMacMode(vsvlan, 0);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                      "[%s:%d] call Npd_Api_Vlan_SetVlanUpMacMode(0x%x,0x%x) failed with ret=0x%x\r\n", vsvlan, 0u,
                      ret);
    if (switch_vro_vsvlan_set_captures(vsvlan) != SWITCH_OK)
        return SWITCH_E_FAIL;
    return switch_vro_vsvlan_set_smac_filter(volt, vlan, vsvlan);
}

bool switch_vro_vsvlan_left(uint16_t vsvlan) { return (s_vsvlan_left[vsvlan / 32u] >> (vsvlan % 32u)) & 1u; }

void switch_vro_vsvlan_set_left(uint16_t vsvlan, bool left) {
    const uint32_t bit = 1u << (vsvlan % 32u);
    uint32_t &word = s_vsvlan_left[vsvlan / 32u];
    if (left == ((word & bit) != 0))
        return;
    if (left) {
        word |= bit;
        ++s_vsvlan_left_num;
    } else {
        word &= ~bit;
        --s_vsvlan_left_num;
    }
}

int32_t switch_vro_vsvlan_left_in_processor(uint32_t vsvlan) {
    if (vsvlan >= SWITCH_VSVLAN_NUM)
        return 0;
    SwitchLockGuard guard(g_switch_vs_vlan_op_lock);
    return switch_vro_vsvlan_left(static_cast<uint16_t>(vsvlan)) ? 1 : 0;
}

/*
 * A reference is taken only when the VS VLAN is in the processor with every
 * setting: a creation that fails part way takes the VS VLAN out again, and
 * when even that is refused the VS VLAN is remembered as left in the
 * processor, to be taken back by its next reference.  So a failure never
 * hands the caller a reference, and a count never stands for a VS VLAN that
 * is only half there.
 */
int32_t switch_vro_add_vsvlan(uint32_t volt, uint32_t vlan) {
    if (volt >= SWITCH_VOLT_NUM || vlan >= 4096u)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s:%d] Input error for volt_id=%d vid =%d\r\n", volt, vlan);
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] volt_id=%d vlanid=%d\r\n", volt, vlan);
    const uint16_t vsvlan = switch_vsvlan_index(volt, vlan);
    SwitchLockGuard guard(g_switch_vs_vlan_op_lock);

    int32_t &count = g_switch_vs_vlan[vsvlan];
    if (count > 0) {
        if (switch_vro_vsvlan_set_smac_filter(volt, vlan, vsvlan) != SWITCH_OK)
            return SWITCH_E_FAIL;
        ++count;
    } else {
        if (!switch_vro_vsvlan_left(vsvlan)) {
            const uint32_t ret = Npd_Api_Vlan_AddVsVlan(vsvlan);
            if (ret != 0)
                SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS,
                              "[%s:%d] call Npd_Api_Vlan_AddVsVlan(0x%x) failed with ret=0x%x\r\n", vsvlan, ret);
        }
        if (switch_vro_vsvlan_program(volt, vlan, vsvlan) != SWITCH_OK) {
            const uint32_t ret = Npd_Api_Vlan_DelVsVlan(vsvlan);
            if (ret != 0)
                SWITCH_SAY(SWITCH_ALWAYS, "[%s:%d] call Npd_Api_Vlan_DelVsVlan(0x%x) failed with ret=0x%x\r\n", vsvlan,
                           ret);
            switch_vro_vsvlan_set_left(vsvlan, ret != 0);
            count = 0;
            return SWITCH_E_FAIL;
        }
        switch_vro_vsvlan_set_left(vsvlan, false);
        count = 1;
    }
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] volt_id=%d vlanid=%d count=%d\r\n", volt, vlan, count);
    return SWITCH_OK;
}

/* Deletes the VS VLANs left in the processor (other than skip) once more;
 * 0, or -1 when the processor still refuses one.  Lock held. */
int32_t switch_vro_vsvlan_drain_left(uint16_t skip) {
    int32_t result = SWITCH_OK;
    for (uint32_t w = 0; s_vsvlan_left_num != 0 && w < SWITCH_VSVLAN_NUM / 32u; ++w) {
        for (uint32_t bits = s_vsvlan_left[w]; bits != 0; bits &= bits - 1u) {
            const uint16_t vs = static_cast<uint16_t>(w * 32u + static_cast<uint32_t>(__builtin_ctz(bits)));
            if (vs == skip || g_switch_vs_vlan[vs] > 0)
                continue;
            (void)Npd_Api_Mac_DelDynamicMacByVlan(vs);
            const uint32_t ret = Npd_Api_Vlan_DelVsVlan(vs);
            if (ret != 0) {
                SWITCH_SAY(SWITCH_ALWAYS, "[%s:%d] call Npd_Api_Vlan_DelVsVlan(0x%x) failed with ret=0x%x\r\n", vs,
                           ret);
                result = SWITCH_E_FAIL;
                continue;
            }
            switch_vro_vsvlan_set_left(vs, false);
        }
    }
    return result;
}

int32_t switch_vro_release_left_vsvlans(void) {
    SwitchLockGuard guard(g_switch_vs_vlan_op_lock);
    return s_vsvlan_left_num == 0 ? SWITCH_OK : switch_vro_vsvlan_drain_left(0xFFFFu);
}

/*
 * The reference is given back on every path.  When the processor refuses to
 * delete the VS VLAN its count still drops to 0 and the VS VLAN is
 * remembered as left in the processor: its next reference takes it back, or
 * the next last release of any VS VLAN deletes it again.
 */
int32_t switch_vro_del_vsvlan(uint32_t volt, uint32_t vlan) {
    if (volt >= SWITCH_VOLT_NUM || vlan >= 4096u)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s:%d] Input error for volt_id=%d vid =%d\r\n", volt, vlan);
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] volt_id=%d vlanid=%d\r\n", volt, vlan);
    const uint16_t vsvlan = switch_vsvlan_index(volt, vlan);
    SwitchLockGuard guard(g_switch_vs_vlan_op_lock);

    int32_t &count = g_switch_vs_vlan[vsvlan];
    if (count < 1) {
        if (count != 0)
            count = 0;
        return SWITCH_OK;
    }
    --count;
    if (count >= 1) {
        SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] volt_id=%d vlanid=%d count=%d\r\n", volt, vlan, count);
        return SWITCH_OK;
    }

    if (vlan == SWITCH_VSVLAN_KEEP_VLAN) {
        SWITCH_SAY(SWITCH_ALWAYS, "[%s:%d] system want to delete vlan=4089, but ignore this op!\r\n");
    } else {
        uint32_t ret = Npd_Api_Mac_DelDynamicMacByVlan(vsvlan);
        if (ret != 0)
            SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s:%d] call Npd_Api_Mac_DelDynamicMacByVlan(%d) failed with ret=0x%x\r\n",
                       vsvlan, ret);
        ret = Npd_Api_Vlan_DelVsVlan(vsvlan);
        if (ret != 0) {
            switch_vro_vsvlan_set_left(vsvlan, true);
            SWITCH_SAY(SWITCH_ALWAYS, "[%s:%d] call Npd_Api_Vlan_DelVsVlan(0x%x) failed with ret=0x%x\r\n", vsvlan,
                       ret);
            return SWITCH_E_FAIL;
        }
    }
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] volt_id=%d vlanid=%d count=%d\r\n", volt, vlan, count);
    return switch_vro_vsvlan_drain_left(vsvlan);
}

int32_t switch_vro_get_vsvlan(uint32_t volt, uint32_t vlan, uint32_t *count) {
    if (volt >= SWITCH_VOLT_NUM || vlan >= 4096u || count == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s:%d] Input error for volt_id=%d vid =%d count=%p\r\n", volt,
                      vlan, static_cast<void *>(count));
    const uint16_t vsvlan = switch_vsvlan_index(volt, vlan);
    {
        SwitchLockGuard guard(g_switch_vs_vlan_op_lock);
        const int32_t c = g_switch_vs_vlan[vsvlan];
        *count = c > 0 ? static_cast<uint32_t>(c) : 0u;
    }
    SWITCH_SAY(SWITCH_DEBUG_VLAN, "[%s %d] volt_id=%d vlanid=%d count=%d\r\n", volt, vlan, *count);
    return SWITCH_OK;
}

int32_t qmdrv_switch_vro40735_get_vsvlan_used_info(uint32_t volt, uint32_t vlan, uint8_t *used) {
    if (volt >= SWITCH_VOLT_NUM || vlan >= 4096u || used == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_DEBUG_ERROR,
                      "[%s %d] Input Param Err! VoltID:%u VlanID:%u or p_Used is Null \r\n", volt, vlan);
    SwitchLockGuard guard(g_switch_vlan_op_lock);
    /* Multicast groups change the counts without the provisioning lock. */
    SwitchLockGuard counts(g_switch_vs_vlan_op_lock);
    *used = g_switch_vs_vlan[switch_vsvlan_index(volt, vlan)] >= 1 ? 1 : 0;
    return SWITCH_OK;
}

int32_t switch_vro40735_init_vs_acl_vlan_action_flag(void) {
    switch_zero_table(g_acl_vs_vlan_action_flag, sizeof(g_acl_vs_vlan_action_flag));
    switch_zero_table(g_acl_action_mode, sizeof(g_acl_action_mode));
    g_acl_action_mode[SWITCH_ACL_MODE_IEEE_UP] = 1;
    g_acl_action_mode[SWITCH_ACL_MODE_IEEE_DN] = 1;
    return SWITCH_OK;
}

/* ------------------------------------------------ source-MAC filter switch */

/* Shared input test of the filter switches: volt 0-7 or 255, VLAN not 4096-65534. */
bool switch_vro_smac_filter_args_ok(uint16_t volt, uint32_t vlan) {
    if (volt >= SWITCH_VOLT_NUM && volt != 255u)
        return false;
    return !(vlan >= 4096u && vlan <= 65534u);
}

int32_t switch_vro40735_vlan_get_l2_smac_filter_enable(uint32_t mode, uint16_t volt, uint32_t vlan, uint32_t *enable) {
    if (!switch_vro_smac_filter_args_ok(volt, vlan))
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS,
                      "[%s %d] In Param Invalid. Mode:%d VoltID:%d Vlan:%d Enable Addr:0x%x \r\n", mode, volt, vlan,
                      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(enable)));
    if (mode != SWITCH_SMAC_FILTER_MODE_GLOBAL || enable == nullptr)
        return SWITCH_E_PARAM;
    uint32_t saved;
    {
        SwitchLockGuard guard(g_switch_vlan_global_l2_smac_filter_enable_lock);
        saved = g_switch_vlan_global_l2_smac_filter_enable;
    }
    if (saved != 0 && saved != 1)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Saved Enable Param Error:%d \r\n", saved);
    *enable = saved;
    return SWITCH_OK;
}

/*
 * Global switch (mode 1): stored, then programmed on every VS VLAN that
 * exists, so existing and new VS VLANs agree.  0, -4 for bad input, -1 when
 * the processor refused a VS VLAN (the others are still programmed).
 */
int32_t switch_vro40735_vlan_set_l2_smac_filter_enable(uint32_t mode, uint16_t volt, uint32_t vlan, uint32_t enable) {
    if (!switch_vro_smac_filter_args_ok(volt, vlan) || mode != SWITCH_SMAC_FILTER_MODE_GLOBAL || enable > 1u)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS,
                      "[%s %d] In Param Invalid. Mode:%d VoltID:%d Vlan:%d Enable:%d \r\n", mode, volt, vlan, enable);
    SwitchLockGuard vs_guard(g_switch_vs_vlan_op_lock);
    {
        SwitchLockGuard guard(g_switch_vlan_global_l2_smac_filter_enable_lock);
        g_switch_vlan_global_l2_smac_filter_enable = enable;
    }
    int32_t result = SWITCH_OK;
    for (uint32_t v = 0; v < SWITCH_VSVLAN_NUM; ++v) {
        if (g_switch_vs_vlan[v] < 1)
            continue;
        const uint32_t ret = Npd_Api_Vlan_SetL2SmacFilterEnable(v, enable);
        if (ret != 0) {
            SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
            result = SWITCH_E_FAIL;
        }
    }
    return result;
}

} /* extern "C" */
