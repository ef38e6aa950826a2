/*
 * Exported API wrappers.  Each one narrows the arguments its entry takes
 * narrower, calls its dispatch entry once and applies its result form.  The
 * wrappers keep no state and take no lock.
 */
#include "qmdrv_switch_api.h"

#include <type_traits>

#include "qmdrv_switch_dispatch.h"
#include "switch_common.h"

/*
 * Passes each argument as the entry's parameter type.  The only conversions
 * allowed are the narrowing of a 32-bit unsigned argument to the entry's 16-
 * or 8-bit parameter (keeping its low bits); every other argument must
 * already have the entry's type.
 */
template <typename To, typename From>
constexpr To switch_api_arg(From value)
{
    // The types must match exactly, const included, so a uint8_t pointer is refused where the
    // entry takes a const uint8_t pointer, and an int32_t is refused where it takes a uint32_t.
    // This turns two swapped arguments of different types into a compile error. Two swapped
    // uint32_t arguments still compile, so their order has to be checked by eye against the entry.
    static_assert(std::is_same_v<To, From> ||
                      (std::is_same_v<From, uint32_t> &&
                       (std::is_same_v<To, uint16_t> || std::is_same_v<To, uint8_t>)),
                  "wrapper argument must match its entry or narrow a uint32_t");
    // The narrowing is modulo the target's range: 70000 passed to a uint16_t parameter arrives as
    // 4464, and 0x1234 passed to a uint8_t parameter arrives as 0x34. The entry sees just the
    // narrowed value, so it cannot tell 70000 from 4464.
    return static_cast<To>(value);
}

// Params is deduced from the entry's signature and Args from the wrapper's arguments. With a
// single shared pack, deduction would conflict as soon as an entry takes a narrower type than its
// wrapper. Both templates stand before the extern "C" blocks because a template cannot have C
// linkage.
template <typename... Params, typename... Args>
inline int32_t switch_api_call(int32_t (*entry)(Params...), Args... args)
{
    // The call below expands both packs in step, so they must have the same length. The assertion
    // puts a forgotten or surplus argument into plain words at build time.
    static_assert(sizeof...(Params) == sizeof...(Args), "wrapper and entry differ in arity");
    // Params is given explicitly and From is deduced, so each argument is checked against the
    // parameter at its own position. The conversions have no side effects, so it does not matter
    // in which order they are evaluated.
    return entry(switch_api_arg<Params>(args)...);
}

extern "C" {

/* Form "message, -1": a failure is printed with the wrapper's name and line. */
int32_t switch_api_result_message(const char *func, int line, int32_t ret)
{
    // Any value other than SWITCH_OK counts as a failure, positive ones too. An entry that returns
    // 7 is printed with "ret = 7" while the caller gets -1, so the console text is the one place
    // where this form keeps the entry's own code.
    if (ret == SWITCH_OK)
        return SWITCH_OK;
    switch_console("%s%d, ret = %d \n", func, line, ret);
    return SWITCH_E_FAIL;
}

/* Form "-1": a failure becomes -1 silently. */
int32_t switch_api_result_fail(int32_t ret)
{
    // Same mapping as the message form, but the entry's own code is dropped without a trace. To
    // tell failures apart here, the entry or its own logging has to be consulted.
    return ret == SWITCH_OK ? SWITCH_OK : SWITCH_E_FAIL;
}

} /* extern "C" */

// This has to be a macro: __func__ and __LINE__ are taken where it is used and so name the
// exported wrapper. Inside a helper function they would name the helper each time. The argument
// list is used once in the expansion, so each argument is evaluated once, and it needs at least
// one argument after the entry.
#define SWITCH_API_MESSAGE(entry, ...) \
    switch_api_result_message(__func__, __LINE__, switch_api_call(entry, __VA_ARGS__))
// Used where a failure should reach the caller as -1 and leave the console quiet. Changing a
// wrapper from this form to the message form alters the console output but not the value returned.
#define SWITCH_API_FAIL(entry, ...) switch_api_result_fail(switch_api_call(entry, __VA_ARGS__))
// Hands the entry's result back untouched, so codes other than SWITCH_OK and -1 can reach the
// caller. Moving a wrapper from this form to one of the others would collapse those codes into -1.
#define SWITCH_API_RETURN(entry, ...) switch_api_call(entry, __VA_ARGS__)

extern "C" {

/* acl family */

int32_t qmdrv_switch_set_acl(uint32_t unit, in_port_info *port_info, acl_rule *rule)
{
    // The message form covers the acl family. Both pointers are handed on as they come, null
    // included, so what a null means here is decided by the entry.
    return SWITCH_API_MESSAGE(switch_set_acl_dispatch, unit, port_info, rule);
}

int32_t qmdrv_switch_delete_acl(uint32_t unit, in_port_info *port_info, acl_rule *rule)
{
    return SWITCH_API_MESSAGE(switch_delete_acl_dispatch, unit, port_info, rule);
}

int32_t qmdrv_switch_stat_on_mcast_enable(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4)
{
    return SWITCH_API_MESSAGE(switch_stat_on_mcast_enable_dispatch, a1, a2, a3, a4);
}

int32_t qmdrv_switch_stat_on_mcast_disable(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4)
{
    return SWITCH_API_MESSAGE(switch_stat_on_mcast_disable_dispatch, a1, a2, a3, a4);
}

// The result goes through an untyped pointer. A pointer to any non-const object converts to it
// silently at the caller, and the type check sees just void *, so the compiler cannot tell whether
// the buffer has the layout the entry fills in.
int32_t qmdrv_switch_stat_on_mcast_get(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, void *out)
{
    return SWITCH_API_MESSAGE(switch_stat_on_mcast_get_dispatch, a1, a2, a3, a4, out);
}

int32_t qmdrv_switch_stat_on_mcast_clear(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4)
{
    return SWITCH_API_MESSAGE(switch_stat_on_mcast_clear_dispatch, a1, a2, a3, a4);
}

int32_t qmdrv_switch_set_acl_eoc_enable(uint32_t enable, uint32_t a2)
{
    return SWITCH_API_MESSAGE(switch_set_acl_eoc_enable_dispatch, enable, a2);
}

/* common family */

int32_t qmdrv_switch_init(uint32_t unit, uint32_t stage)
{
    return SWITCH_API_MESSAGE(switch_init_dispatch, unit, stage);
}

int32_t qmdrv_switch_set_mirror(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5)
{
    return SWITCH_API_MESSAGE(switch_set_mirror_dispatch, a1, a2, a3, a4, a5);
}

int32_t qmdrv_switch_get_chip_info(uint32_t unit, uint8_t *a, uint8_t *b)
{
    return SWITCH_API_MESSAGE(switch_get_chip_info_dispatch, unit, a, b);
}

// No buffer size travels with the name pointer, so the caller has to provide room for whatever the
// entry writes, its terminator included.
int32_t qmdrv_switch_get_virtual_eth_name(uint32_t unit, uint32_t index, char *name)
{
    return SWITCH_API_MESSAGE(switch_get_virtual_eth_name_dispatch, unit, index, name);
}

// The reading comes back through the signed out pointer and the return value carries the status
// alone, so a reading of -1 cannot be mistaken for a failure.
int32_t qmdrv_switch_get_temperature(uint32_t unit, int32_t *out)
{
    return SWITCH_API_FAIL(switch_get_temperature_dispatch, unit, out);
}

int32_t qmdrv_switch_get_nni_port_capability(uint32_t unit, switch_port_capability_t *entry)
{
    // This is the one wrapper that tests an argument itself. A null entry is reported and answered
    // with SWITCH_E_PARAM before the dispatch entry is called, and that code skips the result
    // form, so callers can see it besides SWITCH_OK and -1.
    if (entry == nullptr) {
        switch_console("[%s %d] Input error!\n", __func__, __LINE__);
        return SWITCH_E_PARAM;
    }
    return SWITCH_API_FAIL(switch_get_nni_port_capability_dispatch, unit, entry);
}

// Takes an array with its count, whereas the getter above fills a single record. The count is not
// compared with anything here, so it must not exceed the number of records behind the pointer.
int32_t qmdrv_switch_set_nni_port_capability(uint32_t unit, switch_port_capability_t *entries, uint32_t count)
{
    return SWITCH_API_FAIL(switch_set_nni_port_capability_dispatch, unit, entries, count);
}

/* cpu family */

int32_t qmdrv_switch_send_packet(uint32_t unit, tx_info *request)
{
    return SWITCH_API_FAIL(switch_send_packet_dispatch, unit, request);
}

// The handler's type must equal the entry's parameter type exactly. If the callback signature
// changes, wrapper and entry have to change together or the build stops at the type check.
int32_t qmdrv_switch_reg_rx_handle(uint32_t unit, uint32_t priority, switch_rx_handler_t handler)
{
    return SWITCH_API_MESSAGE(switch_reg_rx_handle_dispatch, unit, priority, handler);
}

int32_t qmdrv_switch_set_voice_manage_mode(uint32_t unit, switch_manage_mode_t *mode)
{
    return SWITCH_API_MESSAGE(switch_set_voice_manage_mode_dispatch, unit, mode);
}

int32_t qmdrv_switch_set_manage_vlan_mode(uint32_t unit, uint32_t mode)
{
    return SWITCH_API_MESSAGE(switch_set_manage_vlan_mode_dispatch, unit, mode);
}

/* fdb family */

int32_t qmdrv_switch_set_agingtime(uint32_t unit, int32_t aging_time)
{
    return SWITCH_API_MESSAGE(switch_set_agingtime_dispatch, unit, aging_time);
}

int32_t qmdrv_switch_get_agingtime(uint32_t unit, int32_t *out)
{
    return SWITCH_API_MESSAGE(switch_get_agingtime_dispatch, unit, out);
}

int32_t qmdrv_switch_add_port_fdb_entry(uint32_t unit, uint32_t port, switch_fdb_entry_t *entry)
{
    return SWITCH_API_MESSAGE(switch_add_port_fdb_entry_dispatch, unit, port, entry);
}

int32_t qmdrv_switch_delete_port_fdb_entry(uint32_t unit, uint32_t port, switch_fdb_entry_t *entry)
{
    return SWITCH_API_MESSAGE(switch_delete_port_fdb_entry_dispatch, unit, port, entry);
}

int32_t qmdrv_switch_flush_port_fdb_entries(uint32_t unit, uint32_t port)
{
    return SWITCH_API_MESSAGE(switch_flush_port_fdb_entries_dispatch, unit, port);
}

// max_size is passed by value and count by pointer, so the capacity goes in and the number can
// come back separately. The array must have room for max_size records. If the entry takes the
// capacity as 16 bits, 65536 would arrive as 0.
int32_t qmdrv_switch_get_port_fdb_entries(uint32_t volt, uint32_t port_no, uint32_t max_size, uint32_t *count,
                                          switch_fdb_entry_t *entries)
{
    return SWITCH_API_MESSAGE(switch_get_port_fdb_entries_dispatch, volt, port_no, max_size, count, entries);
}

int32_t qmdrv_switch_delete_port_dynamic_fdb_entry(uint32_t volt, uint32_t port_no)
{
    return SWITCH_API_MESSAGE(switch_delete_port_dynamic_fdb_entry_dispatch, volt, port_no);
}

int32_t qmdrv_switch_set_port_mac_learning_mode(uint32_t unit, uint32_t port, uint32_t mode)
{
    return SWITCH_API_MESSAGE(switch_set_port_mac_learning_mode_dispatch, unit, port, mode);
}

int32_t qmdrv_switch_get_port_mac_learning_mode(uint32_t unit, uint32_t port, uint32_t *mode)
{
    return SWITCH_API_MESSAGE(switch_get_port_mac_learning_mode_dispatch, unit, port, mode);
}

// Fails silently, while the lookup by VLAN below prints its failures. Both give the caller -1, so
// an unsuccessful lookup by address is visible in the return value alone.
int32_t qmdrv_switch_get_fdb_by_mac(uint32_t unit, const uint8_t *mac, uint32_t max_size, uint32_t *count,
                                    switch_fdb_entry_t *entries)
{
    return SWITCH_API_FAIL(switch_get_fdb_by_mac_dispatch, unit, mac, max_size, count, entries);
}

int32_t qmdrv_switch_get_fdb_by_vlan(uint32_t unit, uint32_t vlan, uint32_t max_size, uint32_t *count,
                                     switch_fdb_entry_t *entries)
{
    return SWITCH_API_MESSAGE(switch_get_fdb_by_vlan_dispatch, unit, vlan, max_size, count, entries);
}

int32_t qmdrv_switch_get_multicast_entries(uint32_t volt, uint32_t max_size, uint32_t *count,
                                           switch_mc_entry_t *entries)
{
    return SWITCH_API_MESSAGE(switch_get_multicast_entries_dispatch, volt, max_size, count, entries);
}

int32_t qmdrv_switch_l2_move_detect(uint32_t unit, uint32_t detect_enable, uint32_t drop_flag, uint32_t a4, uint32_t a5)
{
    return SWITCH_API_MESSAGE(switch_l2_move_detect_dispatch, unit, detect_enable, drop_flag, a4, a5);
}

int32_t qmdrv_switch_get_l2_move_enable(uint32_t volt_id, uint32_t *enable)
{
    return SWITCH_API_MESSAGE(switch_get_l2_move_enable_dispatch, volt_id, enable);
}

int32_t qmdrv_switch_set_port_learn_limit(uint32_t a1, uint32_t a2, uint32_t a3)
{
    return SWITCH_API_MESSAGE(switch_set_port_learn_limit_dispatch, a1, a2, a3);
}

// The limit is signed, as it is in the per-ONU variant below, while the per-port variant above
// takes unsigned values. A signed limit must reach an int32_t parameter, so these wrappers cannot
// be pointed at an entry that takes an unsigned limit.
int32_t qmdrv_switch_set_volt_mac_learn_limit(uint32_t volt, int32_t limit)
{
    return SWITCH_API_MESSAGE(switch_set_volt_mac_learn_limit_dispatch, volt, limit);
}

int32_t qmdrv_switch_set_onu_mac_learn_limit(uint32_t volt, uint32_t port_no, uint32_t onu_id, int32_t num)
{
    return SWITCH_API_MESSAGE(switch_set_onu_mac_learn_limit_dispatch, volt, port_no, onu_id, num);
}

// The count stands before the list here, while the address binding further down takes the list
// first and the count last. A mix-up of the two is caught at build time, because one is a pointer
// and the other an integer.
int32_t qmdrv_switch_set_scvlan_forward_info(uint32_t volt, uint32_t port_no, uint32_t onu_id, uint32_t scvlan_count,
                                             switch_scvlan_t *list)
{
    return SWITCH_API_MESSAGE(switch_set_scvlan_forward_info_dispatch, volt, port_no, onu_id, scvlan_count, list);
}

int32_t qmdrv_switch_set_svlan_fwd_mode(uint32_t volt, uint32_t vlan, uint32_t mode)
{
    return SWITCH_API_MESSAGE(switch_set_svlan_fwd_mode_dispatch, volt, vlan, mode);
}

// Has no unit or volt argument: the VLAN and the address are the complete key. A failure is
// silent, unlike most deletions in this family.
int32_t qmdrv_switch_del_mac_by_vlanmac(uint32_t vlan, const uint8_t *mac)
{
    return SWITCH_API_FAIL(switch_del_mac_by_vlanmac_dispatch, vlan, mac);
}

int32_t qmdrv_switch_fdb_ip_addr_bind_by_veip_index(uint32_t volt, uint32_t port_no, uint32_t onu_id,
                                                    uint32_t veip_index, ip_addr_detail *list, uint32_t num)
{
    return SWITCH_API_MESSAGE(switch_fdb_ip_addr_bind_by_veip_index_dispatch, volt, port_no, onu_id, veip_index, list, num);
}

// Takes one address record. The two unbind calls that follow drop a key each: first the record,
// leaving a veip index, then the index too, leaving just the ONU. Choosing the wrong one therefore
// changes how much the request covers.
int32_t qmdrv_switch_fdb_single_ipaddr_unbind_by_veip_index(uint32_t volt, uint32_t port_no, uint32_t onu_id,
                                                            uint32_t veip_index, ip_addr_detail *record)
{
    return SWITCH_API_MESSAGE(switch_fdb_single_ipaddr_unbind_by_veip_index_dispatch, volt, port_no, onu_id, veip_index, record);
}

int32_t qmdrv_switch_fdb_ipaddr_unbind_by_veip_index(uint32_t volt, uint32_t port_no, uint32_t onu_id,
                                                     uint32_t veip_index)
{
    return SWITCH_API_MESSAGE(switch_fdb_ipaddr_unbind_by_veip_index_dispatch, volt, port_no, onu_id, veip_index);
}

int32_t qmdrv_switch_fdb_ipaddr_unbind_veip_index_by_onu(uint32_t volt, uint32_t port_no, uint32_t onu_id)
{
    return SWITCH_API_MESSAGE(switch_fdb_ipaddr_unbind_veip_index_by_onu_dispatch, volt, port_no, onu_id);
}

// Six arguments, all uint32_t, so the compiler notices no swap among them. The type comes before
// the switch: ip_type, then enable.
int32_t qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index(uint32_t volt, uint32_t port_no, uint32_t onu_id,
                                                           uint32_t veip_index, uint32_t ip_type, uint32_t enable)
{
    return SWITCH_API_MESSAGE(switch_fdb_set_ip_spoof_enable_by_veip_index_dispatch, volt, port_no, onu_id, veip_index, ip_type, enable);
}

/* mc family */

int32_t qmdrv_switch_add_port_into_multicast_group(uint32_t volt, uint32_t port_no, uint32_t tunnel_id,
                                                   const uint8_t *mac, uint32_t vlan)
{
    return SWITCH_API_MESSAGE(switch_add_port_into_multicast_group_dispatch, volt, port_no, tunnel_id, mac, vlan);
}

// Takes the same arguments in the same order as the call that adds the port, so a caller can undo
// an addition by repeating its values.
int32_t qmdrv_switch_delete_port_from_multicast_group(uint32_t volt, uint32_t port_no, uint32_t tunnel_id,
                                                      const uint8_t *mac, uint32_t vlan)
{
    return SWITCH_API_MESSAGE(switch_delete_port_from_multicast_group_dispatch, volt, port_no, tunnel_id, mac, vlan);
}

int32_t qmdrv_switch_set_mc_flood_by_vlan(uint32_t unit, uint32_t mode, uint32_t vlan, uint32_t tunnel_id)
{
    return SWITCH_API_MESSAGE(switch_set_mc_flood_by_vlan_dispatch, unit, mode, vlan, tunnel_id);
}

int32_t qmdrv_switch_get_port_multicast_stats(uint32_t a1, uint32_t port_no, uint32_t a3, void *out)
{
    return SWITCH_API_MESSAGE(switch_get_port_multicast_stats_dispatch, a1, port_no, a3, out);
}

// The VLAN stands before the port here and the address comes near the end, while the group
// membership calls above take the port second and the VLAN last. The integers share one type, so
// copying an argument list between the two groups compiles with the values in the wrong places.
int32_t qmdrv_switch_multicast_set_stat_on_mcast_enable(uint32_t volt, uint32_t vlan, uint32_t port_no, uint32_t kind,
                                                        const uint8_t *mac, uint32_t enable)
{
    return SWITCH_API_MESSAGE(switch_multicast_set_stat_on_mcast_enable_dispatch, volt, vlan, port_no, kind, mac, enable);
}

int32_t qmdrv_switch_multicast_get_stat_on_mcast(uint32_t volt, uint32_t vlan, uint32_t port_no, uint32_t kind,
                                                 const uint8_t *mac, void *out)
{
    return SWITCH_API_MESSAGE(switch_multicast_get_stat_on_mcast_dispatch, volt, vlan, port_no, kind, mac, out);
}

/* port family */

int32_t qmdrv_switch_set_port_ingress_ratelimit(uint32_t a1, uint32_t port_no, uint32_t a3, uint32_t rate,
                                                uint32_t burst)
{
    return SWITCH_API_MESSAGE(switch_set_port_ingress_ratelimit_dispatch, a1, port_no, a3, rate, burst);
}

// Rate and burst come back through two separate pointers of the same type, so swapping them
// compiles and exchanges the two results.
int32_t qmdrv_switch_get_port_ingress_ratelimit(uint32_t a1, uint32_t port_no, uint32_t a3, uint32_t *rate,
                                                uint32_t *burst)
{
    return SWITCH_API_MESSAGE(switch_get_port_ingress_ratelimit_dispatch, a1, port_no, a3, rate, burst);
}

int32_t qmdrv_switch_set_port_egress_ratelimit(uint32_t a1, uint32_t port_no, uint32_t a3, uint32_t rate,
                                               uint32_t burst)
{
    return SWITCH_API_MESSAGE(switch_set_port_egress_ratelimit_dispatch, a1, port_no, a3, rate, burst);
}

int32_t qmdrv_switch_get_port_egress_ratelimit(uint32_t a1, uint32_t port_no, uint32_t a3, uint32_t *rate,
                                               uint32_t *burst)
{
    return SWITCH_API_MESSAGE(switch_get_port_egress_ratelimit_dispatch, a1, port_no, a3, rate, burst);
}

int32_t qmdrv_switch_set_port_pktsuppress(uint32_t unit, uint32_t port, uint32_t packet_type,
                                          switch_pktsuppress_t *request)
{
    return SWITCH_API_MESSAGE(switch_set_port_pktsuppress_dispatch, unit, port, packet_type, request);
}

int32_t qmdrv_switch_get_port_pktsuppress(uint32_t unit, uint32_t port, uint32_t packet_type, switch_pktsuppress_t *out)
{
    return SWITCH_API_MESSAGE(switch_get_port_pktsuppress_dispatch, unit, port, packet_type, out);
}

int32_t qmdrv_switch_get_port_statis(uint32_t unit, uint32_t port, void *out)
{
    return SWITCH_API_MESSAGE(switch_get_port_statis_dispatch, unit, port, out);
}

int32_t qmdrv_switch_clear_port_statis(uint32_t unit, uint32_t port)
{
    return SWITCH_API_MESSAGE(switch_clear_port_statis_dispatch, unit, port);
}

int32_t qmdrv_switch_set_pon_port_isolation(uint32_t unit, uint32_t enable)
{
    return SWITCH_API_MESSAGE(switch_set_pon_port_isolation_dispatch, unit, enable);
}

int32_t qmdrv_switch_get_pon_port_isolation(uint32_t unit, uint32_t *enable)
{
    return SWITCH_API_MESSAGE(switch_get_pon_port_isolation_dispatch, unit, enable);
}

int32_t qmdrv_switch_set_port_vlan_nonisolated(uint32_t a1, uint32_t a2, uint32_t a3)
{
    return SWITCH_API_MESSAGE(switch_set_port_vlan_nonisolated_dispatch, a1, a2, a3);
}

int32_t qmdrv_switch_set_port_enable(uint32_t unit, uint32_t port, uint32_t enable)
{
    return SWITCH_API_MESSAGE(switch_set_port_enable_dispatch, unit, port, enable);
}

// Reading the state fails silently although setting it prints, so code that polls a port through
// this call adds nothing to the console from this wrapper.
int32_t qmdrv_switch_get_port_enable(uint32_t unit, uint32_t port, uint32_t *out)
{
    return SWITCH_API_FAIL(switch_get_port_enable_dispatch, unit, port, out);
}

int32_t qmdrv_switch_set_route_connect(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5)
{
    return SWITCH_API_MESSAGE(switch_set_route_connect_dispatch, a1, a2, a3, a4, a5);
}

// The port number goes in as 32 bits but comes back as 16, so the caller needs a uint16_t
// variable. The address of a uint32_t is rejected by the compiler. The reverse mapping below has
// the same shape, so the name alone tells the direction.
int32_t qmdrv_switch_logicport_to_physicalport(uint32_t port, uint16_t *out)
{
    return SWITCH_API_MESSAGE(switch_logicport_to_physicalport_dispatch, port, out);
}

int32_t qmdrv_switch_physicalport_to_logicport(uint32_t port, uint16_t *out)
{
    return SWITCH_API_MESSAGE(switch_physicalport_to_logicport_dispatch, port, out);
}

/* qos family */

int32_t qmdrv_switch_set_port_schedule_mode(uint32_t volt, uint32_t port_no, uint8_t *sched_weight)
{
    return SWITCH_API_MESSAGE(switch_set_port_schedule_mode_dispatch, volt, port_no, sched_weight);
}

int32_t qmdrv_switch_get_port_schedule_mode(uint32_t volt, uint32_t port_no, uint8_t *out)
{
    return SWITCH_API_MESSAGE(switch_get_port_schedule_mode_dispatch, volt, port_no, out);
}

int32_t qmdrv_switch_set_trust_mode(uint32_t a1, uint32_t mode)
{
    return SWITCH_API_MESSAGE(switch_set_trust_mode_dispatch, a1, mode);
}

int32_t qmdrv_switch_get_trust_mode(uint32_t a1, uint32_t *out)
{
    return SWITCH_API_MESSAGE(switch_get_trust_mode_dispatch, a1, out);
}

int32_t qmdrv_switch_set_onu_shaper(uint32_t volt, uint32_t pon_port, uint32_t onu_id, uint32_t onu_type, uint32_t a5,
                                    switch_rate_t *dn_rate)
{
    return SWITCH_API_FAIL(switch_set_onu_shaper_dispatch, volt, pon_port, onu_id, onu_type, a5, dn_rate);
}

int32_t qmdrv_switch_get_port_queue_stats(uint32_t a1, uint32_t port_no, uint32_t queue, void *out)
{
    return SWITCH_API_FAIL(switch_get_port_queue_stats_dispatch, a1, port_no, queue, out);
}

int32_t qmdrv_switch_get_onu_queue_stats(uint32_t a1, uint32_t port_no, uint32_t onu_id, uint32_t queue, void *out)
{
    return SWITCH_API_FAIL(switch_get_onu_queue_stats_dispatch, a1, port_no, onu_id, queue, out);
}

// Calls an entry without the _dispatch suffix of its neighbours, as the clear call below does, and
// takes no volt: port and ONU are the complete key.
int32_t qmdrv_switch_get_onu_statis(uint32_t pon_port, uint32_t onu_id, switch_onu_statis_t *out)
{
    return SWITCH_API_MESSAGE(switch_get_onu_statis, pon_port, onu_id, out);
}

int32_t qmdrv_switch_clear_onu_statis(uint32_t pon_port, uint32_t onu_id)
{
    return SWITCH_API_MESSAGE(switch_clear_onu_statis, pon_port, onu_id);
}

int32_t qmdrv_switch_set_hqos_model(uint32_t volt, uint32_t model)
{
    return SWITCH_API_MESSAGE(switch_set_hqos_model_dispatch, volt, model);
}

int32_t qmdrv_switch_get_hqos_model(uint32_t volt, uint32_t *out)
{
    return SWITCH_API_MESSAGE(switch_get_hqos_model_dispatch, volt, out);
}

/* services family */

int32_t qmdrv_switch_add_onu_transparent_service(uint32_t volt, uint32_t pon_port, uint32_t tunnel)
{
    return SWITCH_API_MESSAGE(switch_add_onu_transparent_service_dispatch, volt, pon_port, tunnel);
}

int32_t qmdrv_switch_delete_onu_transparent_service(uint32_t volt, uint32_t pon_port, uint32_t tunnel)
{
    return SWITCH_API_MESSAGE(switch_delete_onu_transparent_service_dispatch, volt, pon_port, tunnel);
}

int32_t qmdrv_switch_add_onu_vlan_service(uint32_t volt, uint32_t pon_port, onu_vlan_service *request)
{
    return SWITCH_API_MESSAGE(switch_add_onu_vlan_service_dispatch, volt, pon_port, request);
}

int32_t qmdrv_switch_delete_onu_vlan_service(uint32_t volt, uint32_t pon_port, onu_vlan_service *request)
{
    return SWITCH_API_MESSAGE(switch_delete_onu_vlan_service_dispatch, volt, pon_port, request);
}

int32_t qmdrv_switch_delete_onuqinq_service_by_onu(uint32_t volt, uint32_t pon_port, uint32_t onu_id)
{
    return SWITCH_API_MESSAGE(switch_delete_onuqinq_service_by_onu_dispatch, volt, pon_port, onu_id);
}

// Takes an array with a count, while the matching delete takes the same pointer type without one.
// A caller that added several services in one call cannot hand the same count to the delete.
int32_t qmdrv_switch_add_port_vlan_service(uint32_t volt, uint32_t pon_port, switch_vlan_xlate_profile *services,
                                           uint32_t count)
{
    return SWITCH_API_MESSAGE(switch_add_port_vlan_service_dispatch, volt, pon_port, services, count);
}

int32_t qmdrv_switch_delete_port_vlan_service(uint32_t volt, uint32_t pon_port, switch_vlan_xlate_profile *services)
{
    return SWITCH_API_MESSAGE(switch_delete_port_vlan_service_dispatch, volt, pon_port, services);
}

int32_t qmdrv_switch_delete_oltqinq_service_by_port(uint32_t volt, uint32_t pon_port)
{
    return SWITCH_API_MESSAGE(switch_delete_oltqinq_service_by_port_dispatch, volt, pon_port);
}

int32_t qmdrv_switch_set_softvlan(uint32_t a1, uint32_t a2, uint32_t a3)
{
    return SWITCH_API_MESSAGE(switch_set_softvlan_dispatch, a1, a2, a3);
}

int32_t qmdrv_switch_set_vlan_tpid(uint32_t a1, uint32_t a2, uint32_t tpid, uint32_t a4)
{
    return SWITCH_API_MESSAGE(switch_set_vlan_tpid_dispatch, a1, a2, tpid, a4);
}

// The volt comes last here and in the ONU variant below, whereas the other service calls that take
// one put it first. All values are uint32_t, so the usual order would compile and address the
// wrong port.
int32_t qmdrv_switch_set_ponvolt_service(uint32_t pon_port, uint32_t value, uint32_t volt)
{
    return SWITCH_API_FAIL(switch_set_ponvolt_service_dispatch, pon_port, value, volt);
}

int32_t qmdrv_switch_set_onuvolt_service(uint32_t pon_port, uint32_t onu_id, uint32_t value, uint32_t volt)
{
    return SWITCH_API_FAIL(switch_set_onuvolt_service_dispatch, pon_port, onu_id, value, volt);
}

// The count belongs to the elements pointer just before it. The two values after it share its
// type, so only their position separates count, bcflag and ptag.
int32_t qmdrv_switch_add_transparent_service(uint32_t volt, uint32_t pon_port, uint32_t onu_id,
                                             switch_transparent_elem *elements, uint32_t count, uint32_t bcflag,
                                             uint32_t ptag)
{
    return SWITCH_API_FAIL(switch_add_transparent_service_dispatch, volt, pon_port, onu_id, elements, count, bcflag, ptag);
}

int32_t qmdrv_switch_del_transparent_service(uint32_t volt, uint32_t pon_port, uint32_t onu_id, uint32_t tunnel)
{
    return SWITCH_API_FAIL(switch_del_transparent_service_dispatch, volt, pon_port, onu_id, tunnel);
}

int32_t qmdrv_switch_add_onu_private_communicate_service(uint32_t volt, uint32_t pon_port, uint32_t onu_id,
                                                         switch_private_service *services, uint32_t count)
{
    return SWITCH_API_FAIL(switch_add_onu_private_communicate_service_dispatch, volt, pon_port, onu_id, services, count);
}

// Takes no list, unlike the call that adds the services, so a caller cannot pick out a single one:
// the request names the ONU as a whole.
int32_t qmdrv_switch_del_onu_private_communicate_service(uint32_t volt, uint32_t pon_port, uint32_t onu_id)
{
    return SWITCH_API_FAIL(switch_del_onu_private_communicate_service_dispatch, volt, pon_port, onu_id);
}

int32_t qmdrv_switch_get_vlan_info_by_flow(uint32_t volt, uint32_t pon_port, uint32_t onu_id, uint32_t tunnel,
                                           void *out1, void *out2)
{
    // The entry's code is returned as it is and nothing is printed, so callers should compare with
    // SWITCH_OK and not test for -1. The downstream variant near the end of this family works the
    // same way, with one output buffer in place of two.
    return SWITCH_API_RETURN(switch_get_vlan_info_by_flow_dispatch, volt, pon_port, onu_id, tunnel, out1, out2);
}

int32_t qmdrv_switch_set_transparent_flow_learn_flag(uint32_t volt, uint32_t pon_port, uint32_t onu_id, uint32_t a4,
                                                     uint32_t flag)
{
    return SWITCH_API_FAIL(switch_set_transparent_flow_learn_flag_dispatch, volt, pon_port, onu_id, a4, flag);
}

int32_t qmdrv_switch_port_vlan_priority_map_set(uint32_t port, uint32_t *map)
{
    return SWITCH_API_MESSAGE(switch_port_vlan_priority_map_set_dispatch, port, map);
}

int32_t qmdrv_switch_port_vlan_priority_map_get(uint32_t port, uint32_t *out)
{
    return SWITCH_API_MESSAGE(switch_port_vlan_priority_map_get_dispatch, port, out);
}

int32_t qmdrv_switch_set_tunnel_id_forward(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4)
{
    return SWITCH_API_FAIL(switch_set_tunnel_id_forward_dispatch, a1, a2, a3, a4);
}

// The mode comes first and the volt second, in the getter and the setter alike. Both return the
// entry's code unchanged, and they differ in the last argument: a pointer to read into here, a
// plain value in the setter.
int32_t qmdrv_switch_vlan_get_l2_smac_filter_enable(uint32_t mode, uint32_t volt, uint32_t vlan, uint32_t *enable)
{
    return SWITCH_API_RETURN(switch_vlan_get_l2_smac_filter_enable_dispatch, mode, volt, vlan, enable);
}

int32_t qmdrv_switch_vlan_set_l2_smac_filter_enable(uint32_t mode, uint32_t volt, uint32_t vlan, uint32_t enable)
{
    return SWITCH_API_RETURN(switch_vlan_set_l2_smac_filter_enable_dispatch, mode, volt, vlan, enable);
}

int32_t qmdrv_switch_get_dn_vlan_info_by_flow(uint32_t volt, uint32_t pon_port, uint32_t onu_id, uint32_t tunnel,
                                              void *out)
{
    return SWITCH_API_RETURN(switch_get_dn_vlan_info_by_flow_dispatch, volt, pon_port, onu_id, tunnel, out);
}

/* Kept for the host's use. */

int32_t qmdrv_switch_vro_field_filter(void)
{
    // No entry is called, so SWITCH_OK says nothing about the hardware. This and the two functions
    // after it keep their exported names available to a host that links against or looks up these
    // symbols.
    return SWITCH_OK;
}

int32_t qmdrv_switch_vro_field_filter_type(void)
{
    return SWITCH_OK;
}

int32_t qmdrv_switch_vro_onu_service_init(void)
{
    return SWITCH_OK;
}

} /* extern "C" */
