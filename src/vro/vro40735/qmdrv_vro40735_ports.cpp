/*
 * Port control and uplink link modes.
 *
 * Only the uplink (logical port 33: physical ports 52 and 48) is controlled
 * on this card; requests for other ports succeed without effect.  When both
 * uplinks have link they are joined into one inner aggregation group of the
 * processor; when only one has link the processor is switched to it alone.
 */
#include "npd_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "switch_host_calls.h"
#include "vro_port.h"

extern "C" {

// Set to 1 only after switch_vro_uplink_decide has joined both uplinks, and to 0 when one or
// neither has link. A decision that fails partway leaves the former value, so this shows the last
// decision that was completed, not the last one tried.
uint16_t g_switch_switch_port_mode = 0;
// Serialises the uplink link decisions. The decision path takes it more than once in one task:
// switch_set_load_balance_port_link holds it while calling switch_vro_uplink_decide, which holds
// it while calling switch_vro40735_set_port_link. It must therefore stay a lock that its owner can
// take again; a plain binary one would block the task on itself.
bep_sem_t g_switch_uplink_lock = nullptr;
uint16_t g_switch_nni_port_mode = SWITCH_NNI_PORT_MODE_4;

/* ---------------------------------------------------------- port control */

int32_t switch_vro40735_set_port_enable(uint32_t, uint16_t port, uint32_t enable) {
    // Only the exact value 1 switches on; 2 or any other number switches off.
    const uint32_t on = enable == 1 ? 1u : 0u;
    SWITCH_SAY_PLAIN(SWITCH_AS_PARAMS, "port = %d, enable = %d\r\n", port, static_cast<int>(on));
    if (port != SWITCH_LPORT_UPLINK)
        return SWITCH_OK;
    // One logical uplink stands for two physical ports, so both are written, 48 before 52. A
    // refusal at the first returns at once and leaves the second as it was.
    static constexpr uint32_t kUplinks[] = {SWITCH_PPORT_UPLINK2, SWITCH_PPORT_UPLINK};
    for (uint32_t phy : kUplinks) {
        const uint32_t ret = Npd_Api_Port_SetPortEnable(phy, on);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int32_t>(ret));
    }
    return SWITCH_OK;
}

// Unlike the set method, this answers for any port that the registered conversion knows. The
// uplink converts to one physical port, 52, so the answer is that port's state and says nothing of
// 48.
int32_t switch_vro40735_get_port_enable(uint32_t, uint16_t port, uint32_t *out) {
    if (out == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input error!\n");
    uint16_t phy = 0;
    if (switch_vro40735_logicport_to_physicalport(port, &phy) != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] port map failed\n");
    // Starts at 2, which is neither on nor off, and the test below accepts only 1 as on. Should
    // the call succeed without storing a state, the port reads as off.
    uint32_t state = 2;
    const uint32_t ret = Npd_Api_Port_GetPortEnable(phy, &state);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d %d, ret = %d\r\n", phy, static_cast<int32_t>(ret));
    *out = state == 1 ? 1u : 0u;
    return SWITCH_OK;
}

// Turns the host's packet type into the processor's class by table: type 0 gives class 2, type 1
// gives 1, and type 2 gives 0. A larger type gives -1, which callers must test before they cast
// the class to unsigned.
int32_t switch_vro_pktsuppress_class(uint32_t packet_type) {
    static constexpr int32_t kClass[SWITCH_PKTSUPPRESS_TYPE_NUM] = {2, 1, 0};
    return packet_type < SWITCH_PKTSUPPRESS_TYPE_NUM ? kClass[packet_type] : -1;
}

// The limit is kept per packet class, and no port number reaches the processor. Ports other than
// the uplink leave before the packet type is checked, so a bad type is refused only for the
// uplink.
int32_t switch_vro40735_set_port_pktsuppress(uint32_t, uint16_t port, uint32_t packet_type,
                                             switch_pktsuppress_t *request) {
    if (request == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input error!\n");
    SWITCH_SAY_PLAIN(SWITCH_AS_PARAMS, "port = %d, packet_type = %d, enable = %d, pps = %d\r\n", port, packet_type,
                     request->enable, request->pps);
    if (port != SWITCH_LPORT_UPLINK)
        return SWITCH_OK;
    const int32_t pkt_class = switch_vro_pktsuppress_class(packet_type);
    if (pkt_class < 0)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_DEBUG_PARAM, "[%s %d] Input error for packet_type:%d\n", packet_type);
    const uint32_t cls = static_cast<uint32_t>(pkt_class);
    // The class is switched on first and given its rate second. If the rate is refused, the call
    // fails with the class already on; a caller that sees the failure has to send the request
    // again or switch the class off.
    if (request->enable == 1) {
        uint32_t ret = Npd_Api_Car_SetUnKnownPktCarEnable(cls, 1);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int32_t>(ret));
        ret = Npd_Api_Car_SetUnKnownPktCar(cls, request->pps);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int32_t>(ret));
    } else {
        // Switching off writes no rate, so request->pps has no effect here.
        const uint32_t ret = Npd_Api_Car_SetUnKnownPktCarEnable(cls, 0);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int32_t>(ret));
    }
    return SWITCH_OK;
}

// The conversion runs first only to refuse ports that do not exist in the map; its result is not
// used further. A mapped port other than the uplink then reports the limit as off, in line with
// the set method, which writes nothing for it.
int32_t switch_vro40735_get_port_pktsuppress(uint32_t, uint16_t port, uint32_t packet_type, switch_pktsuppress_t *out) {
    if (out == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input error!\n");
    uint16_t phy = 0;
    if (switch_vro40735_logicport_to_physicalport(port, &phy) != SWITCH_OK)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] port map failed\n");
    if (port != SWITCH_LPORT_UPLINK) {
        // Only enable is written on this path; pps keeps what the caller had in it.
        out->enable = 0;
        return SWITCH_OK;
    }
    const int32_t pkt_class = switch_vro_pktsuppress_class(packet_type);
    if (pkt_class < 0)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_AS_PARAMS, "[%s %d] Input error for packet_type:%d\n", packet_type);
    const uint32_t cls = static_cast<uint32_t>(pkt_class);
    uint32_t on = 0;
    uint32_t ret = Npd_Api_Car_GetUnKnownPktCarEnable(cls, &on);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int32_t>(ret));
    // The rate is read only when the class is on. When it is off, pps is reported as 0 and not as
    // a rate the processor may still hold.
    if (on == 0) {
        out->enable = 0;
        out->pps = 0;
    } else if (on == 1) {
        uint32_t rate = 0;
        ret = Npd_Api_Car_GetUnKnownPktCar(cls, &rate);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int32_t>(ret));
        out->enable = 1;
        out->pps = rate;
    }
    SWITCH_SAY_PLAIN(SWITCH_AS_PARAMS, "port = %d, packet_type = %d, enable = %d, pps = %d\r\n", port, packet_type,
                     out->enable, out->pps);
    return SWITCH_OK;
}

// Reads into a local first, so *out changes only when the processor has answered.
int32_t switch_vro40735_get_temperature(uint32_t, int32_t *out) {
    if (out == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input error!\n");
    int32_t value = 0;
    const uint32_t ret = Npd_Api_Equip_GetTemperature(&value);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int32_t>(ret));
    *out = value;
    return SWITCH_OK;
}

// Both answers are fixed at 1 and come from no register. The two pointers are checked together, so
// either both values are written or neither is.
int32_t switch_vro40735_get_chip_info(uint32_t, uint8_t *a, uint8_t *b) {
    if (a == nullptr || b == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input error!\n");
    *a = 1;
    *b = 1;
    return SWITCH_OK;
}

// Accepts the setting without effect, so that common code can call it on this card without a
// special case.
int32_t switch_vro40735_set_vlan_tpid(uint32_t, uint32_t, uint16_t, uint32_t) { return SWITCH_OK; }

/* Callers preset the rates they want when the card has none: nothing is written. */
int32_t switch_vro40735_get_softvlan_patch_rate(uint32_t, uint32_t *, uint32_t *) { return SWITCH_OK; }

int32_t switch_vro40735_set_softvlan_patch_rate(uint32_t, uint32_t, uint32_t) { return SWITCH_OK; }

int32_t switch_vro40735_set_port_speed(uint32_t, uint16_t, uint32_t) { return SWITCH_OK; }

// Reports success but leaves the speed unwritten. A caller has to preset its variable, as what it
// reads afterwards is its own value.
int32_t switch_vro40735_get_port_speed(uint32_t, uint16_t, uint32_t *) { return SWITCH_OK; }

/* ------------------------------------------------------- uplink link modes */

void switch_vro_build_agg_group(npd_agg_group_t *group, const uint32_t ports[4], uint32_t non_trunk) {
    *group = npd_agg_group_t{};
    // The group is handed over with four enabled members whatever the number of real ports. A
    // caller with fewer ports repeats one, as switch_vro40735_set_port_link does, and has to fill
    // all four entries of ports.
    group->member_num = 4;
    group->non_trunk = non_trunk;
    for (uint32_t i = 0; i < 4; ++i) {
        group->member[i].rsv = 0;
        group->member[i].phy_port = ports[i];
        group->member_en[i] = 1;
    }
}

// The first argument is passed through as the mode of the processor's port switch: the joined
// state uses 0 here, while the single-uplink branches of switch_vro_uplink_decide make the same
// call with 1.
int32_t switch_set_switch_uplink_mode(uint32_t unit) {
    const uint32_t ret = Npd_Api_Port_SetSwitchMode(unit, SWITCH_PPORT_UPLINK);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int32_t>(ret));
    return SWITCH_OK;
}

int32_t switch_vro_uplink_init(void) {
    // Created once and then kept, so a repeated start-up does not replace a lock that another task
    // may be holding.
    if (g_switch_uplink_lock == nullptr)
        g_switch_uplink_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
    if (g_switch_uplink_lock == nullptr) {
        switch_console("semMCreate g_switch_uplink_lock failed!\r");
        return SWITCH_E_FAIL;
    }
    return SWITCH_OK;
}

// Writes the inner group with port 52 in all four places, which leaves no second port in it. The
// mode affects only the non_trunk mark; a mode above the maximum is refused before the lock is
// taken.
int32_t switch_vro40735_set_port_link(uint32_t mode) {
    if (mode > SWITCH_NNI_LINK_MODE_MAX)
        return SWITCH_E_FAIL;
    SwitchLockGuard guard(g_switch_uplink_lock);
    static constexpr uint32_t kPorts[4] = {SWITCH_PPORT_UPLINK, SWITCH_PPORT_UPLINK, SWITCH_PPORT_UPLINK,
                                           SWITCH_PPORT_UPLINK};
    // Normal and gold mode mark the group as no trunk; the remaining modes leave it a trunk.
    const uint32_t non_trunk = (mode == SWITCH_NNI_LINK_NORMAL || mode == SWITCH_NNI_LINK_GOLD) ? 1u : 0u;
    npd_agg_group_t group;
    switch_vro_build_agg_group(&group, kPorts, non_trunk);
    const uint32_t ret = Npd_Api_Port_SetInnerAggGroup(&group);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int32_t>(ret));
    return SWITCH_OK;
}

// Takes the link states of ports 52 and 48, in that order, as 1 for up and 0 for down, and brings
// the processor to match. Both callers already hold the lock and it is taken again here, so a
// direct call is serialised too.
int32_t switch_vro_uplink_decide(uint32_t link52, uint32_t link48) {
    SwitchLockGuard guard(g_switch_uplink_lock);
    // With no link there is nothing to switch to: only the recorded mode changes, and the
    // processor keeps its last setting until a link returns.
    if (link52 == 0 && link48 == 0) {
        g_switch_switch_port_mode = 0;
        return SWITCH_OK;
    }
    /* Every step's failure is answered: the processor would otherwise keep
     * the uplinks of the decision before while the host is told it is done. */
    if (link52 == 1 && link48 == 1) {
        // Joining takes two steps, first the switch mode and then the group. The recorded mode
        // becomes 1 only when both have succeeded.
        if (switch_set_switch_uplink_mode(0) != SWITCH_OK)
            return SWITCH_E_FAIL;
        // Each uplink brings two neighbouring physical ports into the group: 52 and 53, then 48
        // and 49.
        static constexpr uint32_t kPorts[4] = {SWITCH_PPORT_UPLINK, SWITCH_PPORT_UPLINK + 1, SWITCH_PPORT_UPLINK2,
                                               SWITCH_PPORT_UPLINK2 + 1};
        npd_agg_group_t group;
        switch_vro_build_agg_group(&group, kPorts, 0);
        const uint32_t ret = Npd_Api_Port_SetInnerAggGroup(&group);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int32_t>(ret));
        g_switch_switch_port_mode = 1;
        return SWITCH_OK;
    }
    uint32_t ret = 0;
    if (link52 == 1 && link48 == 0)
        ret = Npd_Api_Port_SetSwitchMode(1, 55);
    else if (link52 == 0 && link48 == 1)
        ret = Npd_Api_Port_SetSwitchMode(1, SWITCH_PPORT_UPLINK2);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int32_t>(ret));
    // Overwrites the group, so that the four members of an earlier joined state do not stay in
    // force after one uplink is lost.
    if (switch_vro40735_set_port_link(SWITCH_NNI_LINK_NORMAL) != SWITCH_OK)
        return SWITCH_E_FAIL;
    g_switch_switch_port_mode = 0;
    return SWITCH_OK;
}

// Handles a link change reported for one port. *link is taken as that port's new state, and only
// the other uplink is asked for its own. A change on a port that is no uplink is logged and then
// answered with success.
int32_t SwitchHostCall::switch_set_load_balance_port_link(uint32_t port, uint32_t *link) {
    if (link == nullptr)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, para is error!\r\n");
    /* The other link is read and the decision taken in one hold, so that two
     * link changes reported at once end in the state of the later one. */
    SwitchLockGuard guard(g_switch_uplink_lock);
    SWITCH_SAY(
        SWITCH_AS_PARAMS, "%s:%d, port link status change: tick = %d, port = %d, link = %d, port mode = %d. \r\n",
        static_cast<int>(bep_tickGetEx()), static_cast<int>(port), static_cast<int>(*link), g_switch_switch_port_mode);
    if (port != SWITCH_PPORT_UPLINK && port != SWITCH_PPORT_UPLINK2)
        return SWITCH_OK;
    // The partner of 52 is 48 and the reverse.
    const uint32_t other = port == SWITCH_PPORT_UPLINK ? SWITCH_PPORT_UPLINK2 : SWITCH_PPORT_UPLINK;
    uint32_t other_link = 0;
    const uint32_t ret = Npd_Api_Port_GetLinkStatus(other, &other_link);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int32_t>(ret));
    // The decision expects the state of 52 first, so the reported and the read value change places
    // with the port. If 48 is reported up while 52 is down, the call is made with 0 and 1.
    return port == SWITCH_PPORT_UPLINK ? switch_vro_uplink_decide(*link, other_link)
                                       : switch_vro_uplink_decide(other_link, *link);
}

// Takes no reported state: both links are read from the processor under one hold of the lock and
// then decided. It can be called at any time to bring the uplinks in line with the real links.
int32_t SwitchHostCall::switch_set_nni_port_link_status(void) {
    SwitchLockGuard guard(g_switch_uplink_lock);
    /* A flapping uplink reports changes faster than a console can carry. */
    SWITCH_SAY_LIMITED("%s:%d, port link status change: tick = %d,  port mode = %d. \r\n",
                       static_cast<int>(bep_tickGetEx()), g_switch_switch_port_mode);
    uint32_t link52 = 0;
    uint32_t link48 = 0;
    uint32_t ret = Npd_Api_Port_GetLinkStatus(SWITCH_PPORT_UPLINK, &link52);
    // Without both states no decision is taken, and the uplinks stay as they were.
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int32_t>(ret));
    ret = Npd_Api_Port_GetLinkStatus(SWITCH_PPORT_UPLINK2, &link48);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", static_cast<int32_t>(ret));
    return switch_vro_uplink_decide(link52, link48);
}

int32_t switch_vro40735_set_nni_port_capability(uint32_t, switch_port_capability_t *entries, uint32_t count) {
    if (entries == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input error!\n");
    // Entries of other types are passed over, and the first NNI mode entry ends the scan, so a
    // later one of the same type is not looked at. A list without one, or an empty list, succeeds.
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].type != SWITCH_PORT_CAP_NNI_MODE)
            continue;
        const uint32_t value = entries[i].value;
        if (value != SWITCH_NNI_PORT_MODE_4 && value != SWITCH_NNI_PORT_MODE_8)
            return SWITCH_E_PARAM;
        if (g_switch_nni_port_mode != SWITCH_NNI_PORT_MODE_4) {
            g_switch_nni_port_mode = SWITCH_NNI_PORT_MODE_4;
            (void)switch_vro40735_set_port_link(SWITCH_NNI_LINK_NORMAL);
        }
        return SWITCH_OK;
    }
    return SWITCH_OK;
}

// The caller's type field is overwritten, not read: whatever was asked, the answer is the NNI
// mode. A stored value other than mode 8 is reported as mode 4.
int32_t switch_vro40735_get_nni_port_capability(uint32_t, switch_port_capability_t *entry) {
    if (entry == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input error!\n");
    entry->type = SWITCH_PORT_CAP_NNI_MODE;
    entry->value = g_switch_nni_port_mode == SWITCH_NNI_PORT_MODE_8 ? SWITCH_NNI_PORT_MODE_8 : SWITCH_NNI_PORT_MODE_4;
    return SWITCH_OK;
}

int32_t switch_vro40735_switch_master(void) { return SWITCH_OK; }

} /* extern "C" */
