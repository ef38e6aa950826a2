// API wrappers and their dispatch table: binding at load, result forms,
// one call of the wrapper's own entry, argument narrowing, the null
// out-pointer test and the no-op entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_dispatch.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_ops.h"
#include "qmdrv_switch_port.h"

namespace {

// How a wrapper answers when its dispatch entry returns something other than 0. kMessage prints
// one line with the result and returns -1, kFail returns -1 in silence, and kReturned hands the
// result on unchanged. A zero result must come back as 0 without output in all three forms, so
// ResultForms checks that case ahead of its switch.
enum Form { kMessage, kFail, kReturned };

// What a test entry saw, and what it answers.
struct ProbeState {
    // Counts the calls since the last reset. CallsOnlyItsOwnEntryOnce sets it back to 0 in all
    // probes before it tries the next row.
    int calls = 0;
    // The arguments of the latest call in to_word form. record replaces the whole list, so the
    // values of an earlier call are gone.
    std::vector<uint64_t> args;
    // What record returns to the wrapper. It is 0 until install_probes sets another value.
    int32_t result = 0;
};

template <typename T> uint64_t to_word(T v) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(v);
    else
        return static_cast<uint32_t>(v);
}

template <typename T> T from_word(uint64_t w) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(static_cast<uintptr_t>(w));
    else
        return static_cast<T>(w);
}

template <typename Fn> struct Sig;

template <typename... P> struct Sig<int32_t (*)(P...)> {
    static constexpr size_t arity = sizeof...(P);

    template <ProbeState *S> static int32_t record(P... p) {
        ++S->calls;
        S->args = {to_word(p)...};
        return S->result;
    }

    template <size_t... I>
    static int32_t invoke_with(int32_t (*fn)(P...), const uint64_t *a, std::index_sequence<I...>) {
        return fn(from_word<P>(a[I])...);
    }
    static int32_t invoke(int32_t (*fn)(P...), const uint64_t *a) {
        return invoke_with(fn, a, std::index_sequence_for<P...>{});
    }
    static std::vector<bool> pointers() { return {std::is_pointer_v<P>...}; }
    static std::vector<size_t> widths() { return {sizeof(P)...}; }
};

// One test entry per dispatch global.
template <auto *Global> struct Probe {
    using Fn = std::remove_pointer_t<decltype(Global)>;
    // One state per dispatch global, since each Global makes a separate class. Being static gives
    // it a fixed address, which is what lets it serve as a template argument for record.
    static inline ProbeState state;
    // Overwrites the real dispatch entry. The fixture's TearDown puts the saved pointer back, so
    // call this only from a test that runs under ApiWrappers.
    static void install() { *Global = &Sig<Fn>::template record<&state>; }
};

struct ApiRow {
    std::string name;     // the wrapper's name
    std::string dispatch; // its dispatch entry's name
    Form form;
    size_t args;                               // argument count of the API
    std::vector<std::pair<int, int>> narrowed; // 1-based position, width
    uintptr_t bound;                           // entry's value at load
    uintptr_t impl;                            // implementation it must hold
    std::vector<bool> pointer;                 // wrapper argument is a pointer
    std::vector<size_t> width;                 // wrapper argument size
    // Parameter count of the dispatch entry, kept apart from the wrapper's so that a mismatch
    // between the two shows.
    size_t entry_arity;
    // Calls the wrapper with one word per parameter, in order.
    std::function<int32_t(const uint64_t *)> call;
    // The state this row's entry records into once install has run. It also identifies the entry
    // when calls to other entries are counted.
    ProbeState *probe;
    std::function<void()> install;
    // Address of the dispatch global itself, seen as a void pointer slot so that all entries can
    // be saved and restored alike. This relies on function pointers having the size of void
    // pointers.
    void **global;
};

template <auto *Global, typename W, typename I>
ApiRow make_row(const char *name, const char *dispatch, W *wrapper, I *impl, Form form, size_t args,
                std::vector<std::pair<int, int>> narrowed) {
    using WS = Sig<W *>;
    using ES = Sig<std::remove_pointer_t<decltype(Global)>>;
    ApiRow r;
    r.name = name;
    r.dispatch = dispatch;
    r.form = form;
    r.args = args;
    r.narrowed = std::move(narrowed);
    r.bound = reinterpret_cast<uintptr_t>(*Global);
    r.impl = reinterpret_cast<uintptr_t>(impl);
    r.pointer = WS::pointers();
    r.width = WS::widths();
    r.entry_arity = ES::arity;
    r.call = [wrapper](const uint64_t *a) { return WS::invoke(wrapper, a); };
    r.probe = &Probe<Global>::state;
    r.install = &Probe<Global>::install;
    r.global = reinterpret_cast<void **>(Global);
    return r;
}

#define API_ROW(op, dispatch, impl, form, nargs, ...)                                                                  \
    make_row<&dispatch>("qmdrv_switch_" #op, #dispatch, &qmdrv_switch_##op, &switch_vro40735_##impl, form, nargs,      \
                        __VA_ARGS__)

// Every wrapper of the API: name, entry, bound implementation, result form,
// argument count, narrowed positions.
const std::vector<ApiRow> &api_rows() {
    static const std::vector<ApiRow> rows = {
        API_ROW(set_acl, switch_set_acl_dispatch, set_acl, kMessage, 3, {}),
        API_ROW(delete_acl, switch_delete_acl_dispatch, delete_acl, kMessage, 3, {}),
        API_ROW(stat_on_mcast_enable, switch_stat_on_mcast_enable_dispatch, stat_on_mcast_enable, kMessage, 4,
                {{2, 16}, {4, 16}}),
        API_ROW(stat_on_mcast_disable, switch_stat_on_mcast_disable_dispatch, stat_on_mcast_disable, kMessage, 4,
                {{2, 16}, {4, 16}}),
        API_ROW(stat_on_mcast_get, switch_stat_on_mcast_get_dispatch, stat_on_mcast_get, kMessage, 5,
                {{2, 16}, {4, 16}}),
        API_ROW(stat_on_mcast_clear, switch_stat_on_mcast_clear_dispatch, stat_on_mcast_clear, kMessage, 4,
                {{2, 16}, {4, 16}}),
        API_ROW(set_acl_eoc_enable, switch_set_acl_eoc_enable_dispatch, set_acl_eoc_enable, kMessage, 2, {}),
        API_ROW(init, switch_init_dispatch, init, kMessage, 2, {}),
        API_ROW(set_mirror, switch_set_mirror_dispatch, set_mirror, kMessage, 5, {{3, 16}, {4, 16}, {5, 16}}),
        API_ROW(get_chip_info, switch_get_chip_info_dispatch, get_chip_info, kMessage, 3, {}),
        API_ROW(get_virtual_eth_name, switch_get_virtual_eth_name_dispatch, get_virtual_eth_name, kMessage, 3,
                {{2, 8}}),
        API_ROW(get_temperature, switch_get_temperature_dispatch, get_temperature, kFail, 2, {}),
        API_ROW(get_nni_port_capability, switch_get_nni_port_capability_dispatch, get_nni_port_capability, kFail, 2,
                {}),
        API_ROW(set_nni_port_capability, switch_set_nni_port_capability_dispatch, set_nni_port_capability, kFail, 3,
                {}),
        API_ROW(send_packet, switch_send_packet_dispatch, send_packet, kFail, 2, {}),
        API_ROW(reg_rx_handle, switch_reg_rx_handle_dispatch, reg_rx_handle, kMessage, 3, {}),
        API_ROW(set_voice_manage_mode, switch_set_voice_manage_mode_dispatch, set_voice_manage_mode, kMessage, 2, {}),
        API_ROW(set_manage_vlan_mode, switch_set_manage_vlan_mode_dispatch, set_manage_vlan_mode, kMessage, 2, {}),
        API_ROW(set_agingtime, switch_set_agingtime_dispatch, set_agingtime, kMessage, 2, {}),
        API_ROW(get_agingtime, switch_get_agingtime_dispatch, get_agingtime, kMessage, 2, {}),
        API_ROW(add_port_fdb_entry, switch_add_port_fdb_entry_dispatch, add_port_fdb_entry, kMessage, 3, {{2, 16}}),
        API_ROW(delete_port_fdb_entry, switch_delete_port_fdb_entry_dispatch, delete_port_fdb_entry, kMessage, 3,
                {{2, 16}}),
        API_ROW(flush_port_fdb_entries, switch_flush_port_fdb_entries_dispatch, flush_port_fdb_entries, kMessage, 2,
                {{2, 16}}),
        API_ROW(get_port_fdb_entries, switch_get_port_fdb_entries_dispatch, get_port_fdb_entries, kMessage, 5,
                {{2, 16}}),
        API_ROW(delete_port_dynamic_fdb_entry, switch_delete_port_dynamic_fdb_entry_dispatch,
                delete_port_dynamic_fdb_entry, kMessage, 2, {{2, 16}}),
        API_ROW(set_port_mac_learning_mode, switch_set_port_mac_learning_mode_dispatch, set_port_mac_learning_mode,
                kMessage, 3, {{2, 16}}),
        API_ROW(get_port_mac_learning_mode, switch_get_port_mac_learning_mode_dispatch, get_port_mac_learning_mode,
                kMessage, 3, {{2, 16}}),
        API_ROW(get_fdb_by_mac, switch_get_fdb_by_mac_dispatch, get_fdb_by_mac, kFail, 5, {}),
        API_ROW(get_fdb_by_vlan, switch_get_fdb_by_vlan_dispatch, get_fdb_by_vlan, kMessage, 5, {{2, 16}}),
        API_ROW(get_multicast_entries, switch_get_multicast_entries_dispatch, get_multicast_entries, kMessage, 4, {}),
        API_ROW(l2_move_detect, switch_l2_move_detect_dispatch, l2_move_detect, kMessage, 5, {}),
        API_ROW(get_l2_move_enable, switch_get_l2_move_enable_dispatch, get_l2_move_enable, kMessage, 2, {}),
        API_ROW(set_port_learn_limit, switch_set_port_learn_limit_dispatch, set_port_learn_limit, kMessage, 3, {}),
        API_ROW(set_volt_mac_learn_limit, switch_set_volt_mac_learn_limit_dispatch, set_volt_mac_learn_limit, kMessage,
                2, {}),
        API_ROW(set_onu_mac_learn_limit, switch_set_onu_mac_learn_limit_dispatch, set_onu_mac_learn_limit, kMessage, 4,
                {{2, 16}, {3, 16}}),
        API_ROW(set_scvlan_forward_info, switch_set_scvlan_forward_info_dispatch, set_scvlan_forward_info, kMessage, 5,
                {{2, 16}, {3, 16}, {4, 16}}),
        API_ROW(set_svlan_fwd_mode, switch_set_svlan_fwd_mode_dispatch, set_svlan_fwd_mode, kMessage, 3, {{2, 16}}),
        API_ROW(del_mac_by_vlanmac, switch_del_mac_by_vlanmac_dispatch, del_mac_by_vlanmac, kFail, 2, {{1, 16}}),
        API_ROW(fdb_ip_addr_bind_by_veip_index, switch_fdb_ip_addr_bind_by_veip_index_dispatch,
                fdb_ip_addr_bind_by_veip_index, kMessage, 6, {{2, 16}, {3, 16}, {4, 8}, {6, 16}}),
        API_ROW(fdb_single_ipaddr_unbind_by_veip_index, switch_fdb_single_ipaddr_unbind_by_veip_index_dispatch,
                fdb_single_ipaddr_unbind_by_veip_index, kMessage, 5, {{2, 16}, {3, 16}, {4, 8}}),
        API_ROW(fdb_ipaddr_unbind_by_veip_index, switch_fdb_ipaddr_unbind_by_veip_index_dispatch,
                fdb_ipaddr_unbind_by_veip_index, kMessage, 4, {{2, 16}, {3, 16}, {4, 8}}),
        API_ROW(fdb_ipaddr_unbind_veip_index_by_onu, switch_fdb_ipaddr_unbind_veip_index_by_onu_dispatch,
                fdb_ipaddr_unbind_veip_index_by_onu, kMessage, 3, {{2, 16}, {3, 16}}),
        API_ROW(fdb_set_ip_spoof_enable_by_veip_index, switch_fdb_set_ip_spoof_enable_by_veip_index_dispatch,
                fdb_set_ip_spoof_enable_by_veip_index, kMessage, 6, {{2, 16}, {3, 16}, {4, 8}, {6, 8}}),
        API_ROW(add_port_into_multicast_group, switch_add_port_into_multicast_group_dispatch,
                add_port_into_multicast_group, kMessage, 5, {{2, 16}, {5, 16}}),
        API_ROW(delete_port_from_multicast_group, switch_delete_port_from_multicast_group_dispatch,
                delete_port_from_multicast_group, kMessage, 5, {{2, 16}, {5, 16}}),
        API_ROW(set_mc_flood_by_vlan, switch_set_mc_flood_by_vlan_dispatch, set_mc_flood_by_vlan, kMessage, 4,
                {{3, 16}}),
        API_ROW(get_port_multicast_stats, switch_get_port_multicast_stats_dispatch, get_port_multicast_stats, kMessage,
                4, {{2, 16}}),
        API_ROW(multicast_set_stat_on_mcast_enable, switch_multicast_set_stat_on_mcast_enable_dispatch,
                multicast_set_stat_on_mcast_enable, kMessage, 6, {{2, 16}, {4, 16}, {6, 8}}),
        API_ROW(multicast_get_stat_on_mcast, switch_multicast_get_stat_on_mcast_dispatch, multicast_get_stat_on_mcast,
                kMessage, 6, {{2, 16}, {4, 16}}),
        API_ROW(set_port_ingress_ratelimit, switch_set_port_ingress_ratelimit_dispatch, set_port_ingress_ratelimit,
                kMessage, 5, {{2, 16}}),
        API_ROW(get_port_ingress_ratelimit, switch_get_port_ingress_ratelimit_dispatch, get_port_ingress_ratelimit,
                kMessage, 5, {{2, 16}}),
        API_ROW(set_port_egress_ratelimit, switch_set_port_egress_ratelimit_dispatch, set_port_egress_ratelimit,
                kMessage, 5, {{2, 16}}),
        API_ROW(get_port_egress_ratelimit, switch_get_port_egress_ratelimit_dispatch, get_port_egress_ratelimit,
                kMessage, 5, {{2, 16}}),
        API_ROW(set_port_pktsuppress, switch_set_port_pktsuppress_dispatch, set_port_pktsuppress, kMessage, 4,
                {{2, 16}}),
        API_ROW(get_port_pktsuppress, switch_get_port_pktsuppress_dispatch, get_port_pktsuppress, kMessage, 4,
                {{2, 16}}),
        API_ROW(get_port_statis, switch_get_port_statis_dispatch, get_port_statis, kMessage, 3, {{2, 16}}),
        API_ROW(clear_port_statis, switch_clear_port_statis_dispatch, clear_port_statis, kMessage, 2, {{2, 16}}),
        API_ROW(set_pon_port_isolation, switch_set_pon_port_isolation_dispatch, set_pon_port_isolation, kMessage, 2,
                {}),
        API_ROW(get_pon_port_isolation, switch_get_pon_port_isolation_dispatch, get_pon_port_isolation, kMessage, 2,
                {}),
        API_ROW(set_port_vlan_nonisolated, switch_set_port_vlan_nonisolated_dispatch, set_port_vlan_nonisolated,
                kMessage, 3, {}),
        API_ROW(set_port_enable, switch_set_port_enable_dispatch, set_port_enable, kMessage, 3, {{2, 16}}),
        API_ROW(get_port_enable, switch_get_port_enable_dispatch, get_port_enable, kFail, 3, {{2, 16}}),
        API_ROW(set_route_connect, switch_set_route_connect_dispatch, set_route_connect, kMessage, 5,
                {{3, 16}, {4, 16}}),
        API_ROW(logicport_to_physicalport, switch_logicport_to_physicalport_dispatch, logicport_to_physicalport,
                kMessage, 2, {{1, 16}}),
        API_ROW(physicalport_to_logicport, switch_physicalport_to_logicport_dispatch, physicalport_to_logicport,
                kMessage, 2, {{1, 16}}),
        API_ROW(set_port_schedule_mode, switch_set_port_schedule_mode_dispatch, set_port_schedule_mode, kMessage, 3,
                {{2, 16}}),
        API_ROW(get_port_schedule_mode, switch_get_port_schedule_mode_dispatch, get_port_schedule_mode, kMessage, 3,
                {{2, 16}}),
        API_ROW(set_trust_mode, switch_set_trust_mode_dispatch, set_trust_mode, kMessage, 2, {}),
        API_ROW(get_trust_mode, switch_get_trust_mode_dispatch, get_trust_mode, kMessage, 2, {}),
        API_ROW(set_onu_shaper, switch_set_onu_shaper_dispatch, set_onu_shaper, kFail, 6, {{2, 16}, {3, 16}}),
        API_ROW(get_port_queue_stats, switch_get_port_queue_stats_dispatch, get_port_queue_stats, kFail, 4,
                {{2, 16}, {3, 8}}),
        API_ROW(get_onu_queue_stats, switch_get_onu_queue_stats_dispatch, get_onu_queue_stats, kFail, 5,
                {{2, 16}, {3, 16}, {4, 8}}),
        API_ROW(get_onu_statis, switch_get_onu_statis, get_onu_statis, kMessage, 3, {{1, 16}, {2, 16}}),
        API_ROW(clear_onu_statis, switch_clear_onu_statis, clear_onu_statis, kMessage, 2, {{1, 16}, {2, 16}}),
        API_ROW(set_hqos_model, switch_set_hqos_model_dispatch, set_hqos_model, kMessage, 2, {}),
        API_ROW(get_hqos_model, switch_get_hqos_model_dispatch, get_hqos_model, kMessage, 2, {}),
        API_ROW(add_onu_transparent_service, switch_add_onu_transparent_service_dispatch, add_onu_transparent_service,
                kMessage, 3, {{2, 16}, {3, 16}}),
        API_ROW(delete_onu_transparent_service, switch_delete_onu_transparent_service_dispatch,
                delete_onu_transparent_service, kMessage, 3, {{2, 16}, {3, 16}}),
        API_ROW(add_onu_vlan_service, switch_add_onu_vlan_service_dispatch, add_onu_vlan_service, kMessage, 3,
                {{2, 16}}),
        API_ROW(delete_onu_vlan_service, switch_delete_onu_vlan_service_dispatch, delete_onu_vlan_service, kMessage, 3,
                {{2, 16}}),
        API_ROW(delete_onuqinq_service_by_onu, switch_delete_onuqinq_service_by_onu_dispatch,
                delete_onuqinq_service_by_onu, kMessage, 3, {{2, 16}, {3, 16}}),
        API_ROW(add_port_vlan_service, switch_add_port_vlan_service_dispatch, add_port_vlan_service, kMessage, 4,
                {{2, 16}}),
        API_ROW(delete_port_vlan_service, switch_delete_port_vlan_service_dispatch, delete_port_vlan_service, kMessage,
                3, {{2, 16}}),
        API_ROW(delete_oltqinq_service_by_port, switch_delete_oltqinq_service_by_port_dispatch,
                delete_oltqinq_service_by_port, kMessage, 2, {{2, 16}}),
        API_ROW(set_softvlan, switch_set_softvlan_dispatch, set_soft_vlan_enable, kMessage, 3, {}),
        API_ROW(set_vlan_tpid, switch_set_vlan_tpid_dispatch, set_vlan_tpid, kMessage, 4, {{3, 16}}),
        API_ROW(set_ponvolt_service, switch_set_ponvolt_service_dispatch, set_ponvolt_service, kFail, 3, {{1, 16}}),
        API_ROW(set_onuvolt_service, switch_set_onuvolt_service_dispatch, set_onuvolt_service, kFail, 4,
                {{1, 16}, {2, 16}}),
        API_ROW(add_transparent_service, switch_add_transparent_service_dispatch, add_transparent_service, kFail, 7,
                {{2, 16}, {3, 16}, {5, 16}, {6, 16}, {7, 16}}),
        API_ROW(del_transparent_service, switch_del_transparent_service_dispatch, del_transparent_service, kFail, 4,
                {{2, 16}, {3, 16}, {4, 16}}),
        API_ROW(add_onu_private_communicate_service, switch_add_onu_private_communicate_service_dispatch,
                add_onu_private_communicate_service, kFail, 5, {{2, 16}, {3, 16}, {5, 16}}),
        API_ROW(del_onu_private_communicate_service, switch_del_onu_private_communicate_service_dispatch,
                del_onu_private_communicate_service, kFail, 3, {{2, 16}, {3, 16}}),
        API_ROW(get_vlan_info_by_flow, switch_get_vlan_info_by_flow_dispatch, get_vlan_info_by_flow, kReturned, 6,
                {{2, 16}, {3, 16}, {4, 16}}),
        API_ROW(set_transparent_flow_learn_flag, switch_set_transparent_flow_learn_flag_dispatch,
                set_transparent_flow_learn_flag, kFail, 5, {{2, 16}, {3, 16}, {5, 16}}),
        API_ROW(port_vlan_priority_map_set, switch_port_vlan_priority_map_set_dispatch, port_vlan_priority_map_set,
                kMessage, 2, {}),
        API_ROW(port_vlan_priority_map_get, switch_port_vlan_priority_map_get_dispatch, port_vlan_priority_map_get,
                kMessage, 2, {}),
        API_ROW(set_tunnel_id_forward, switch_set_tunnel_id_forward_dispatch, set_tunnel_id_forward, kFail, 4,
                {{1, 16}, {2, 16}, {3, 16}, {4, 16}}),
        API_ROW(vlan_get_l2_smac_filter_enable, switch_vlan_get_l2_smac_filter_enable_dispatch,
                vlan_get_l2_smac_filter_enable, kReturned, 4, {{2, 16}}),
        API_ROW(vlan_set_l2_smac_filter_enable, switch_vlan_set_l2_smac_filter_enable_dispatch,
                vlan_set_l2_smac_filter_enable, kReturned, 4, {{2, 16}}),
        API_ROW(get_dn_vlan_info_by_flow, switch_get_dn_vlan_info_by_flow_dispatch, get_dn_vlan_info_by_flow, kReturned,
                5, {{2, 16}, {3, 16}, {4, 16}}),
    };
    return rows;
}

// Operations bound to an implementation that does nothing.
const std::set<std::string> kNoopOps = {
    "stat_on_mcast_enable",
    "stat_on_mcast_disable",
    "stat_on_mcast_get",
    "stat_on_mcast_clear",
    "set_mirror",
    "add_port_fdb_entry",
    "delete_port_fdb_entry",
    "set_port_mac_learning_mode",
    "get_port_mac_learning_mode",
    "get_fdb_by_vlan",
    "set_port_learn_limit",
    "set_port_ingress_ratelimit",
    "get_port_ingress_ratelimit",
    "get_port_statis",
    "clear_port_statis",
    "set_pon_port_isolation",
    "get_pon_port_isolation",
    "set_port_vlan_nonisolated",
    "set_route_connect",
    "get_port_queue_stats",
    "get_onu_queue_stats",
    "delete_onu_vlan_service",
    "delete_port_vlan_service",
    "set_softvlan",
};

// Entries bound to an implementation that does nothing although the table
// does not mark them no-op: the list's kind says so, for the journal.
const std::set<std::string> kAlsoDoingNothing = {"flush_port_fdb_entries", "get_port_multicast_stats", "set_vlan_tpid"};

int narrowed_width(const ApiRow &row, size_t pos) {
    for (const auto &[p, w] : row.narrowed)
        if (static_cast<size_t>(p) == pos + 1)
            return w;
    return 0;
}

// The lines of the operation list that the row of an operation spans: a
// wrapper's failure message prints one of them (the compiler picks the first
// or the last line of a row as the line of its expansion).
std::pair<int, int> row_lines(const std::string &wrapper) {
    const std::string op = wrapper.substr(std::strlen("qmdrv_switch_"));
    std::ifstream in(QMDRV_OPS_LIST);
    std::string text;
    int first = 0, depth = 0;
    for (int n = 1; std::getline(in, text); ++n) {
        if (first == 0 && text.rfind("SWITCH_API_OP(", 0) == 0 && text.find(", " + op + ",") != std::string::npos)
            first = n;
        if (first == 0)
            continue;
        for (char c : text)
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (depth == 0)
            return {first, n};
    }
    return {0, -1};
}

class ApiWrappers : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto &row : api_rows())
            saved_.push_back(*row.global);
    }
    void TearDown() override {
        for (size_t i = 0; i < api_rows().size(); ++i)
            *api_rows()[i].global = saved_[i];
    }
    static void install_probes(int32_t result) {
        for (const auto &row : api_rows()) {
            row.install();
            *row.probe = ProbeState{};
            row.probe->result = result;
        }
    }
    // Arguments a wrapper is called with: real addresses for pointers (room
    // for the largest record, which a wrapper that records its call reads)
    // and, for the other positions, values with bits set above bit 15 and
    // bit 7.
    std::vector<uint64_t> arguments(const ApiRow &row) {
        std::vector<uint64_t> a;
        for (size_t i = 0; i < row.pointer.size(); ++i)
            a.push_back(row.pointer[i] ? reinterpret_cast<uintptr_t>(buffer_.data() + i * kSlot)
                                       : uint64_t{0xA5C30000u + 0x3C00u + 0x11u * (i + 1)});
        return a;
    }

    static constexpr size_t kSlot = sizeof(switch_vlan_xlate_profile) + offsetof(onu_vlan_service, services);
    std::vector<void *> saved_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(kSlot * 8);
};

TEST_F(ApiWrappers, TableMatchesTheApi) {
    ASSERT_EQ(api_rows().size(), 100u);
    std::set<std::string> names, entries;
    for (const auto &row : api_rows()) {
        SCOPED_TRACE(row.name);
        names.insert(row.name);
        entries.insert(row.dispatch);
        EXPECT_EQ(row.pointer.size(), row.args);
        EXPECT_EQ(row.entry_arity, row.args);
        EXPECT_EQ(row.bound, row.impl) << "entry not bound to its implementation at load";
        for (const auto &[pos, width] : row.narrowed)
            EXPECT_EQ(row.width[static_cast<size_t>(pos - 1)], 4u) << "narrowed position " << pos;
    }
    EXPECT_EQ(names.size(), 100u);
    EXPECT_EQ(entries.size(), 100u);
}

TEST_F(ApiWrappers, ResultForms) {
    for (int32_t result : {5, -7, 0}) {
        install_probes(result);
        for (const auto &row : api_rows()) {
            SCOPED_TRACE(row.name + " result " + std::to_string(result));
            auto a = arguments(row);
            ConsoleCapture cap;
            int32_t ret = row.call(a.data());
            std::string out = cap.text();
            cap.restore();
            if (result == 0) {
                EXPECT_EQ(ret, 0);
                EXPECT_EQ(out, "");
                continue;
            }
            switch (row.form) {
            case kMessage: {
                EXPECT_EQ(ret, -1);
                std::smatch m;
                std::regex line("^" + row.name + "([0-9]+), ret = " + std::to_string(result) + " \n$");
                ASSERT_TRUE(std::regex_match(out, m, line)) << "console: [" << out << "]";
                const auto [first, last] = row_lines(row.name);
                const int printed = std::stoi(m[1].str());
                EXPECT_TRUE(printed >= first && printed <= last)
                    << "line " << printed << " is not in the operation's row, lines " << first << "-" << last;
                break;
            }
            case kFail:
                EXPECT_EQ(ret, -1);
                EXPECT_EQ(out, "");
                break;
            case kReturned:
                EXPECT_EQ(ret, result);
                EXPECT_EQ(out, "");
                break;
            }
        }
    }
}

TEST_F(ApiWrappers, CallsOnlyItsOwnEntryOnce) {
    install_probes(0);
    for (const auto &row : api_rows()) {
        SCOPED_TRACE(row.name);
        for (const auto &other : api_rows())
            other.probe->calls = 0;
        auto a = arguments(row);
        row.call(a.data());
        int others = 0;
        for (const auto &other : api_rows())
            if (other.probe != row.probe)
                others += other.probe->calls;
        EXPECT_EQ(row.probe->calls, 1);
        EXPECT_EQ(others, 0);
    }
}

TEST_F(ApiWrappers, NarrowsOnlyTheNarrowedPositions) {
    install_probes(0);
    for (const auto &row : api_rows()) {
        SCOPED_TRACE(row.name);
        auto a = arguments(row);
        row.call(a.data());
        ASSERT_EQ(row.probe->args.size(), a.size());
        for (size_t i = 0; i < a.size(); ++i) {
            int width = narrowed_width(row, i);
            uint64_t expect = width == 16 ? (a[i] & 0xFFFFu) : width == 8 ? (a[i] & 0xFFu) : a[i];
            EXPECT_EQ(row.probe->args[i], expect) << "position " << i + 1 << " width " << width;
        }
    }
}

TEST_F(ApiWrappers, NniCapabilityRefusesNullOutPointer) {
    install_probes(0);
    ProbeState &probe = Probe<&switch_get_nni_port_capability_dispatch>::state;
    ConsoleCapture cap;
    EXPECT_EQ(qmdrv_switch_get_nni_port_capability(0, nullptr), -4);
    std::string out = cap.text();
    cap.restore();
    EXPECT_EQ(probe.calls, 0);
    EXPECT_TRUE(std::regex_match(out, std::regex("^\\[qmdrv_switch_get_nni_port_capability [0-9]+\\] Input error!\n$")))
        << out;

    switch_port_capability_t cap_entry{};
    EXPECT_EQ(qmdrv_switch_get_nni_port_capability(0, &cap_entry), 0);
    EXPECT_EQ(probe.calls, 1);
}

// The no-op entries as loaded: success whatever the arguments, nothing
// written through their pointers, nothing printed.
TEST_F(ApiWrappers, NoopEntriesSucceedAndTouchNothing) {
    size_t seen = 0;
    for (const auto &row : api_rows()) {
        const std::string op = row.name.substr(std::strlen("qmdrv_switch_"));
        if (kNoopOps.count(op) == 0 && kAlsoDoingNothing.count(op) == 0)
            continue;
        SCOPED_TRACE(row.name);
        ++seen;
        auto a = arguments(row);
        std::fill(buffer_.begin(), buffer_.end(), 0x5A);
        ConsoleCapture cap;
        EXPECT_EQ(row.call(a.data()), 0);
        EXPECT_EQ(cap.text(), "");
        cap.restore();
        for (unsigned char b : buffer_)
            ASSERT_EQ(b, 0x5A);
    }
    EXPECT_EQ(seen, kNoopOps.size() + kAlsoDoingNothing.size());
}

TEST(ApiNoop, DeleteVlanServicesLeaveTheRequestAlone) {
    onu_vlan_service onu{};
    onu.onu_id = 5;
    switch_vlan_xlate_profile port{};
    port.vlan_tunnel_num = 3;
    onu_vlan_service onu_copy = onu;
    switch_vlan_xlate_profile port_copy = port;
    npd_sim::reset();

    ConsoleCapture cap;
    EXPECT_EQ(qmdrv_switch_delete_onu_vlan_service(0, 1, &onu), 0);
    EXPECT_EQ(qmdrv_switch_delete_port_vlan_service(0, 1, &port), 0);
    EXPECT_EQ(qmdrv_switch_delete_onu_vlan_service(9, 0x10011, nullptr), 0);
    EXPECT_EQ(qmdrv_switch_delete_port_vlan_service(9, 0x10011, nullptr), 0);
    EXPECT_EQ(cap.text(), "");
    cap.restore();
    EXPECT_EQ(std::memcmp(&onu, &onu_copy, sizeof onu), 0);
    EXPECT_EQ(std::memcmp(&port, &port_copy, sizeof port), 0);
    EXPECT_EQ(npd_sim::total_calls(), 0u);
}

// ---------------------------------------------------------------- the list
// The operation list (qmdrv_switch_ops.def) as data, and the public header's
// own declarations, read from its text: the header is written by hand, so
// nothing but this compares the parameter names of the two.

struct ListParam {
    std::string role, public_type, impl_type, name, count;
};

struct ListRow {
    std::string family, op, form, kind, dispatch, impl;
    std::vector<ListParam> params;
};

#define LIST_PARAM(role, public_type, impl_type, name, count)                                                          \
    ListParam { #role, #public_type, #impl_type, #name, #count }
#define SWITCH_API_OP(family, op, form, kind, dispatch, impl, params)                                                  \
    ListRow{#family, #op, #form, #kind, #dispatch, #impl, {SWITCH_API_PARAMS(LIST_PARAM, params)}},
const std::vector<ListRow> kList = {
#include "qmdrv_switch_ops.def"
};
#undef SWITCH_API_OP
#undef LIST_PARAM

// "const uint8_t*", "const  uint8_t *" -> "const uint8_t *".
std::string normal_type(const std::string &type) {
    std::string spaced = std::regex_replace(type, std::regex("\\s*\\*\\s*"), " *");
    spaced = std::regex_replace(spaced, std::regex("\\s+"), " ");
    return std::regex_replace(spaced, std::regex("^ | $"), "");
}

struct HeaderDecl {
    std::string name;
    std::vector<std::pair<std::string, std::string>> params; // type, name
};

// The function declarations of the public header, in order, with comments
// and line breaks taken out.
std::vector<HeaderDecl> header_decls() {
    std::ifstream in(QMDRV_API_HEADER);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text = std::regex_replace(text, std::regex("/\\*[^*]*\\*+([^/*][^*]*\\*+)*/"), " ");
    text = std::regex_replace(text, std::regex("//[^\n]*"), " ");
    std::vector<HeaderDecl> decls;
    const std::regex decl("int32_t\\s+(qmdrv_switch_\\w+)\\s*\\(([^()]*)\\)\\s*;");
    for (std::sregex_iterator it(text.begin(), text.end(), decl), end; it != end; ++it) {
        HeaderDecl d{(*it)[1].str(), {}};
        const std::string list = (*it)[2].str();
        const std::regex param("([^,]*[^,\\w])(\\w+)\\s*(,|$)");
        if (normal_type(list) != "void")
            for (std::sregex_iterator p(list.begin(), list.end(), param); p != end && p->length() > 0; ++p)
                d.params.emplace_back(normal_type((*p)[1].str()), (*p)[2].str());
        decls.push_back(std::move(d));
    }
    return decls;
}

// The functions of the header that are no operation of the table.
const std::set<std::string> kNotOperations = {"qmdrv_switch_vro_field_filter", "qmdrv_switch_vro_field_filter_type",
                                              "qmdrv_switch_vro_onu_service_init"};

TEST(ApiList, AgreesWithThePublicHeader) {
    const auto decls = header_decls();
    ASSERT_EQ(kList.size(), 100u);
    std::vector<std::string> header_order, list_order;
    for (const auto &d : decls)
        if (kNotOperations.count(d.name) == 0)
            header_order.push_back(d.name);
    for (const auto &row : kList) {
        SCOPED_TRACE(row.op);
        list_order.push_back("qmdrv_switch_" + row.op);
        auto d = std::find_if(decls.begin(), decls.end(),
                              [&](const HeaderDecl &h) { return h.name == "qmdrv_switch_" + row.op; });
        ASSERT_NE(d, decls.end()) << "the header does not declare it";
        ASSERT_EQ(d->params.size(), row.params.size());
        for (size_t i = 0; i < row.params.size(); ++i) {
            EXPECT_EQ(d->params[i].first, normal_type(row.params[i].public_type)) << "type of parameter " << i + 1;
            EXPECT_EQ(d->params[i].second, row.params[i].name) << "name of parameter " << i + 1;
        }
    }
    // Every other function of the header is an operation, in the list's order.
    EXPECT_EQ(header_order, list_order);
}

// What the journal and the shell read from a row: a count names another
// parameter of the row (a value) or is a number; pointers and values have
// the roles of pointers and values.
TEST(ApiList, RolesAreConsistent) {
    const std::set<std::string> values = {"U32", "I32", "N16", "N8"};
    const std::set<std::string> pointers = {"IN", "IN_N", "OUT", "OUT_N", "MAC"};
    for (const auto &row : kList) {
        SCOPED_TRACE(row.op);
        std::set<std::string> names;
        for (const auto &p : row.params) {
            SCOPED_TRACE(p.name);
            EXPECT_TRUE(names.insert(p.name).second) << "parameter named twice";
            const bool pointer = normal_type(p.public_type).back() == '*';
            if (values.count(p.role) != 0) {
                EXPECT_FALSE(pointer);
            } else if (pointers.count(p.role) != 0) {
                EXPECT_TRUE(pointer);
            } else {
                EXPECT_EQ(p.role, "FN");
            }
            if (p.role != "IN_N" && p.role != "OUT_N")
                continue;
            const bool number = std::regex_match(p.count, std::regex("[1-9][0-9]*"));
            const auto counter = std::find_if(row.params.begin(), row.params.end(),
                                              [&](const ListParam &q) { return q.name == p.count; });
            EXPECT_TRUE(number || (counter != row.params.end() && values.count(counter->role) != 0))
                << "count " << p.count;
        }
    }
}

// The kind column: the no-op rows are exactly the operations bound to an
// implementation that does nothing; a query has somewhere to answer.
TEST(ApiList, KindsMatchTheOperations) {
    const std::set<std::string> kinds = {"QUERY", "CHANGE", "SEND", "NOOP"};
    std::set<std::string> noop;
    for (const auto &row : kList) {
        SCOPED_TRACE(row.op);
        EXPECT_EQ(kinds.count(row.kind), 1u) << row.kind;
        if (row.kind == "NOOP")
            noop.insert(row.op);
        if (row.kind == "QUERY") {
            EXPECT_TRUE(std::any_of(row.params.begin(), row.params.end(),
                                    [](const ListParam &p) { return p.role == "OUT" || p.role == "OUT_N"; }));
        }
    }
    std::set<std::string> nothing = kNoopOps;
    nothing.insert(kAlsoDoingNothing.begin(), kAlsoDoingNothing.end());
    EXPECT_EQ(noop, nothing);
}

TEST(ApiNoop, HostKeptFunctionsReturnZero) {
    EXPECT_EQ(qmdrv_switch_vro_field_filter(), 0);
    EXPECT_EQ(qmdrv_switch_vro_field_filter_type(), 0);
    EXPECT_EQ(qmdrv_switch_vro_onu_service_init(), 0);
}

TEST(ApiReservedAreas, ZeroAtLoad) {
    static_assert(sizeof qmpJumpTableEntryBegin_0 == 8192 && sizeof qmpJumpTableEntryBegin_1 == 8192);
    for (const uint8_t *area : {qmpJumpTableEntryBegin_0, qmpJumpTableEntryBegin_1})
        for (size_t i = 0; i < 8192; ++i)
            ASSERT_EQ(area[i], 0) << i;
    EXPECT_EQ(qmpJumpTableEntryEnd_0[0], 0);
    EXPECT_EQ(qmpJumpTableEntryEnd_1[0], 0);
}

} // namespace
