/* Security, Stat, Global and Equip families, and the steering of their state. */
#include <string.h>

#include "npd_internal.h"

using namespace npd_sim;
using namespace npd_sim::detail;

namespace npd_sim {

// Stores the simulated link state and reports a real change to the host. A port out of range is
// ignored, and repeating the current state sends no notification.
void set_link(uint32_t phy_port, uint32_t up) {
    bool changed = false;
    {
        std::lock_guard<std::recursive_mutex> g(mtx());
        if (phy_port < kPortNum) {
            // Any nonzero up counts as 1 before the comparison, so passing 5 for a port whose link
            // is already 1 is no change.
            changed = st().ports[phy_port].link != (up ? 1u : 0u);
            st().ports[phy_port].link = up ? 1 : 0;
        }
    }
    // The call is made after the guard above has gone out of scope, so this function does not hold
    // the state lock while the host's handler runs. Calling under the lock could deadlock a
    // handler that waits for another thread needing the state.
    if (changed)
        notify_link(phy_port, up ? 1 : 0);
}

// Replaces the value that Npd_Api_Equip_GetTemperature reports. It is signed and not
// range-checked, so readings below zero can be simulated.
void set_temperature(int32_t celsius) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    st().temperature = celsius;
}

// Appends one alarm to the queue that Npd_Api_Security_GetPfeAlarm empties from the front. With a
// null mac the address stays all zero.
void raise_pfe_alarm(const uint8_t mac[6], uint32_t flowid, uint32_t suppress) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    npd_pfe_alarm_t a;
    memset(&a, 0, sizeof a);
    if (mac)
        memcpy(a.mac, mac, 6);
    a.flowid = flowid;
    a.suppress = suppress;
    st().pfe_alarms.push_back(a);
}

// Overwrites the flow's eight counters with the given values; it does not add to them.
// Npd_Api_Stat_GetFlowStat then returns these values until they are set again or cleared.
uint32_t set_flow_counters(uint32_t flowid, const uint64_t counters[8]) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    if (!counters)
        return kErrNull;
    Flow *f = live_flow(flowid);
    // The range of flowid matters here just for the choice of error: out of range is kErrParam, in
    // range but without a live flow is kErrNotFound.
    if (!f)
        return flowid >= kFlowNum ? kErrParam : kErrNotFound;
    memcpy(f->counter, counters, sizeof f->counter);
    return kOk;
}

} // namespace npd_sim

extern "C" {

/* -------------------------------------------------------------- Security */
uint32_t Npd_Api_Security_SetIPBindSwitch(npd_flow_key_t key, uint32_t ip_type, uint32_t enable) {
    NPD_CALL(Npd_Api_Security_SetIPBindSwitch, "key={%u,%u} ip_type=%u enable=%u", key.rsv, key.flowid, ip_type,
             enable);
    // ip_type indexes the two-way ip_bind switch below, so it has to be 0 or 1 before the flow is
    // touched.
    if (key.flowid >= kFlowNum || ip_type > 1 || enable > 1)
        NPD_RET(kErrParam);
    Flow *f = live_flow(key.flowid);
    if (!f) /* switching off on a flow that is gone leaves nothing to do */
        NPD_RET(enable ? kErrNotFound : kOk);
    f->ip_bind[ip_type] = enable == 1;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Security_GetIPBindSwitch(npd_flow_key_t key, uint32_t ip_type, uint32_t *enable) {
    NPD_CALL(Npd_Api_Security_GetIPBindSwitch, "key={%u,%u} ip_type=%u enable=%s", key.rsv, key.flowid, ip_type,
             d_ptr(enable).c_str());
    if (!enable)
        NPD_RET(kErrNull);
    if (key.flowid >= kFlowNum || ip_type > 1)
        NPD_RET(kErrParam);
    const Flow *f = live_flow(key.flowid);
    if (!f)
        NPD_RET(kErrNotFound);
    *enable = f->ip_bind[ip_type] ? 1 : 0;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Security_AddIPv4Bind(npd_flow_key_t key, const npd_ipv4_bind_t *bind) {
    NPD_CALL(Npd_Api_Security_AddIPv4Bind, "key={%u,%u} bind={0x%08x/%u}", key.rsv, key.flowid, bind ? bind->addr : 0,
             bind ? bind->mask_len : 0);
    if (!bind)
        NPD_RET(kErrNull);
    // Accepts prefix lengths 1 to 32. A length of 0 is refused, as it would cover the whole
    // address space.
    if (key.flowid >= kFlowNum || bind->mask_len == 0 || bind->mask_len > 32)
        NPD_RET(kErrParam);
    Flow *f = live_flow(key.flowid);
    if (!f)
        NPD_RET(kErrNotFound);
    // Address and length are compared as given, without applying the mask, so two binds that
    // differ just in host bits are separate entries. An exact repeat succeeds without using
    // another slot, even when the list is full.
    for (const npd_ipv4_bind_t &b : f->ipv4_binds)
        if (b.addr == bind->addr && b.mask_len == bind->mask_len)
            NPD_RET(kOk);
    if (f->ipv4_binds.size() >= kIpBindMax)
        NPD_RET(kErrFull);
    f->ipv4_binds.push_back(*bind);
    NPD_RET(kOk);
}

uint32_t Npd_Api_Security_DelIPv4Bind(npd_flow_key_t key, const npd_ipv4_bind_t *bind) {
    NPD_CALL(Npd_Api_Security_DelIPv4Bind, "key={%u,%u} bind={0x%08x/%u}", key.rsv, key.flowid, bind ? bind->addr : 0,
             bind ? bind->mask_len : 0);
    if (!bind)
        NPD_RET(kErrNull);
    // mask_len is not checked here. A length that AddIPv4Bind would refuse finds no match and ends
    // in kErrNotFound.
    if (key.flowid >= kFlowNum)
        NPD_RET(kErrParam);
    Flow *f = live_flow(key.flowid);
    if (!f)
        NPD_RET(kErrNotFound);
    for (size_t i = 0; i < f->ipv4_binds.size(); ++i)
        if (f->ipv4_binds[i].addr == bind->addr && f->ipv4_binds[i].mask_len == bind->mask_len) {
            // The erase shifts the later entries down, so the function returns at once and does
            // not go on with the old index.
            f->ipv4_binds.erase(f->ipv4_binds.begin() + static_cast<long>(i));
            NPD_RET(kOk);
        }
    NPD_RET(kErrNotFound);
}

uint32_t Npd_Api_Security_ClearIPBind(npd_flow_key_t key) {
    NPD_CALL(Npd_Api_Security_ClearIPBind, "key={%u,%u}", key.rsv, key.flowid);
    if (key.flowid >= kFlowNum)
        NPD_RET(kErrParam);
    // Clearing a flow that is not live still succeeds, as there is nothing left to remove. The
    // ip_bind switches keep their values; this empties the list of addresses alone.
    if (Flow *f = live_flow(key.flowid))
        f->ipv4_binds.clear();
    NPD_RET(kOk);
}

uint32_t Npd_Api_Security_SetMacSpfSwitch(uint32_t enable) {
    NPD_CALL(Npd_Api_Security_SetMacSpfSwitch, "enable=%u", enable);
    if (enable > 1)
        NPD_RET(kErrParam);
    st().mac_spoof = enable == 1;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Security_GetMacSpfSwitch(uint32_t *enable) {
    NPD_CALL(Npd_Api_Security_GetMacSpfSwitch, "enable=%s", d_ptr(enable).c_str());
    if (!enable)
        NPD_RET(kErrNull);
    *enable = st().mac_spoof ? 1 : 0;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Security_GetPfeAlarm(npd_pfe_alarm_t *alarm) {
    NPD_CALL(Npd_Api_Security_GetPfeAlarm, "alarm=%s", d_ptr(alarm).c_str());
    if (!alarm)
        NPD_RET(kErrNull);
    // Reading consumes: each call hands out the oldest alarm and removes it. An empty queue also
    // returns kOk, so a caller draining the queue stops at the all-zero address, not at an error
    // code.
    auto &q = st().pfe_alarms;
    if (q.empty()) {
        memset(alarm, 0, sizeof *alarm); /* no alarm: an all-zero address */
    } else {
        *alarm = q.front();
        q.pop_front();
    }
    NPD_RET(kOk);
}

/* ------------------------------------------------------------------ Stat */
uint32_t Npd_Api_Stat_GetFlowStat(uint32_t flowid, npd_flow_stat_t *stat) {
    NPD_CALL(Npd_Api_Stat_GetFlowStat, "flowid=%u stat=%s", flowid, d_ptr(stat).c_str());
    if (!stat)
        NPD_RET(kErrNull);
    if (flowid >= kFlowNum)
        NPD_RET(kErrParam);
    const Flow *f = live_flow(flowid);
    if (!f)
        NPD_RET(kErrNotFound);
    // Each 64-bit counter is split into two 32-bit halves; 0x0000000100000002 gives hi 1 and lo 2.
    // Reading does not reset the counters, which is left to ClearFlowStat.
    for (int i = 0; i < 8; ++i) {
        stat->counter[i].hi = static_cast<uint32_t>(f->counter[i] >> 32);
        stat->counter[i].lo = static_cast<uint32_t>(f->counter[i]);
    }
    NPD_RET(kOk);
}

uint32_t Npd_Api_Stat_ClearFlowStat(uint32_t flowid) {
    NPD_CALL(Npd_Api_Stat_ClearFlowStat, "flowid=%u", flowid);
    if (flowid >= kFlowNum)
        NPD_RET(kErrParam);
    Flow *f = live_flow(flowid);
    if (!f)
        NPD_RET(kErrNotFound);
    memset(f->counter, 0, sizeof f->counter);
    NPD_RET(kOk);
}

/* ---------------------------------------------------------------- Global */
uint32_t Npd_Api_Global_SetDefaultTpId(uint32_t a, uint32_t b, uint32_t tpid) {
    NPD_CALL(Npd_Api_Global_SetDefaultTpId, "a=%u b=%u tpid=0x%x", a, b, tpid);
    // a and b select one entry of a two-by-two table, and tpid is held to the 16 bits that the
    // field has in an Ethernet tag.
    if (a > 1 || b > 1 || tpid > 0xFFFF)
        NPD_RET(kErrParam);
    st().default_tpid[a][b] = tpid;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Global_SetLocalMac(const uint8_t mac[6]) {
    NPD_CALL(Npd_Api_Global_SetLocalMac, "mac=%s", d_mac(mac).c_str());
    if (!mac)
        NPD_RET(kErrNull);
    if (mac[0] & 1u) /* a group address cannot be the card's own */
        NPD_RET(kErrParam);
    memcpy(st().local_mac, mac, 6);
    // The flag records that the host has supplied an address, which the six bytes alone cannot
    // show.
    st().local_mac_set = true;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Global_SetVsMaxMacNum(uint32_t volt, uint32_t limit) {
    NPD_CALL(Npd_Api_Global_SetVsMaxMacNum, "volt=%u limit=%u", volt, limit);
    // volt is an index and must stay below kVoltNum, while limit is a count whose bounds, 0 and
    // 65535, are both accepted.
    if (volt >= kVoltNum || limit > 65535)
        NPD_RET(kErrParam);
    st().volt_max_mac[volt] = limit;
    NPD_RET(kOk);
}

/* ----------------------------------------------------------------- Equip */
uint32_t Npd_Api_Equip_GetTemperature(int32_t *celsius) {
    NPD_CALL(Npd_Api_Equip_GetTemperature, "celsius=%s", d_ptr(celsius).c_str());
    if (!celsius)
        NPD_RET(kErrNull);
    *celsius = st().temperature;
    NPD_RET(kOk);
}

} // extern "C"
