/* The whole modelled state as JSON. */
#include <stdio.h>

#include <algorithm>

#include "npd_internal.h"

#if NPD_SIM_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

namespace npd_sim {

using namespace detail;

#if NPD_SIM_HAVE_JSON
namespace {

using json = nlohmann::json;

json j_mac(const uint8_t *m) {
    char b[24];
    snprintf(b, sizeof b, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return b;
}
json j_rule(const npd_vlan_oper_t &r) {
    return {{"rm", r.rm_rule}, {"add", r.add_rule}, {"vlan1", r.vlan1}, {"vlan2", r.vlan2}};
}
json j_pri(const npd_pri_policy_t &p) {
    return {{"pri", {p.pri[0], p.pri[1], p.pri[2]}}, {"mode", p.mode}, {"src1", p.src1}, {"src2", p.src2}};
}
json j_shaper(const npd_shaper_t &s) { return {{"cir", s.cir}, {"cbs", s.cbs}, {"pir", s.pir}, {"pbs", s.pbs}}; }
json j_car(const npd_car_t &c) { return {{"cir", c.cir}, {"pir", c.pir}, {"cbs", c.cbs}, {"ebs", c.ebs}}; }
json j_mapping(const npd_port_mapping_t &m) {
    return {{"mng_port", m.mng_port},
            {"tunnel", m.tunnel},
            {"flow_type", m.flow_type},
            {"vlan1", m.vlan1},
            {"vlan2", m.vlan2},
            {"untag", m.untag},
            {"range", m.range_lo != 0 || m.range_hi != 0}};
}
template <typename Set> json sorted(const Set &s) {
    std::vector<typename Set::value_type> v(s.begin(), s.end());
    std::sort(v.begin(), v.end());
    return v;
}

json j_flow(uint32_t id, const Flow &f) {
    json j = {{"id", id}, {"exists", f.exists}};
    if (f.multicast)
        j["multicast"] = {{"phy_port", f.mc_phy_port}, {"gem_port", f.mc_gem_port}, {"sub_idx", f.mc_sub_idx}};
    if (f.exists && !f.multicast)
        j["record"] = {{"mng_port", f.record.mng_port},  {"tunnel", f.record.tunnel}, {"flow_type", f.record.flow_type},
                       {"vlan1", f.record.vlan1},        {"vlan2", f.record.vlan2},   {"untag", f.record.untag},
                       {"range", f.record.range_lo != 0}};
    if (f.mapped)
        j["mapping"] = j_mapping(f.mapping);
    if (f.max_mac_set)
        j["max_mac"] = f.max_mac;
    if (f.up_rule_set)
        j["up_rule"] = j_rule(f.up_rule);
    if (f.dn_rule_set)
        j["dn_rule"] = j_rule(f.dn_rule);
    for (int d = 0; d < 2; ++d) {
        const char *dir = d ? "down" : "up";
        if (f.pri_set[d])
            j["pri_policy"][dir] = j_pri(f.pri[d]);
        if (f.car_enable[d] || f.car_set[d])
            j["car"][dir] = {{"enable", f.car_enable[d]}, {"rate", j_car(f.car[d])}};
    }
    if (f.tpid_set[0])
        j["tpid_mode"]["outer"] = f.tpid_mode[0];
    if (f.tpid_set[1])
        j["tpid_mode"]["inner"] = f.tpid_mode[1];
    if (f.sub_idx_set)
        j["sub_idx"] = f.sub_idx;
    if (f.fwd_mode_set)
        j["up_fwd_mode"] = f.fwd_mode;
    if (f.ip_bind[0] || f.ip_bind[1])
        j["ip_bind"] = {{"ipv4", f.ip_bind[0]}, {"ipv6", f.ip_bind[1]}};
    for (const npd_ipv4_bind_t &b : f.ipv4_binds)
        j["ipv4_binds"].push_back({{"addr", b.addr}, {"mask_len", b.mask_len}});
    if (!f.vsvlans.empty())
        j["vsvlans"] = sorted(f.vsvlans);
    if (!f.bc_vsvlans.empty())
        j["bc_vsvlans"] = sorted(f.bc_vsvlans);
    bool counted = false;
    for (uint64_t c : f.counter)
        counted = counted || c != 0;
    if (counted)
        j["counters"] = {{"up_frames", f.counter[0]},    {"down_frames", f.counter[1]}, {"up_dropped", f.counter[2]},
                         {"down_dropped", f.counter[3]}, {"up_bytes", f.counter[4]},    {"down_bytes", f.counter[5]},
                         {"counter_6", f.counter[6]},    {"counter_7", f.counter[7]}};
    return j;
}

json build() {
    const State &s = st();
    const Control &c = ctl();
    json j;
    j["initialised"] = s.initialised;
    if (s.initialised) {
        const npd_init_record_t &r = s.init_record;
        j["init_record"] = {{"product_type", r.product_type}, {"pon_port_num", r.pon_port_num},
                            {"onu_per_pon", r.onu_per_pon},   {"dev_num", r.dev_num},
                            {"uplink_mode", r.uplink_mode},   {"volt_num", r.volt_num}};
    }
    j["hooks"] = {{"watchdog", s.watchdog_hook != nullptr},
                  {"protect_switch", s.protect_switch_hook != nullptr},
                  {"print", s.print_callbacks.print1 != nullptr}};
    j["flows"] = json::array();
    std::vector<uint32_t> ids = s.flows.used();
    std::sort(ids.begin(), ids.end());
    for (uint32_t i : ids)
        if (const Flow &f = *s.flows.get(i); f.exists || f.mapped)
            j["flows"].push_back(j_flow(i, f));
    j["vsvlans"] = json::array();
    std::vector<uint32_t> rows = s.vsvlans.used();
    std::sort(rows.begin(), rows.end());
    for (uint32_t i : rows) {
        const VsVlan &v = *s.vsvlans.get(i);
        bool touched = v.up_mac_mode || v.dn_mac_mode || v.smac_filter || !v.unknown_policy.empty();
        if (!v.exists && !touched)
            continue;
        json o = {{"index", i},
                  {"volt", i >> 12},
                  {"vlan", i & 0xFFF},
                  {"exists", v.exists},
                  {"up_mac_mode", v.up_mac_mode},
                  {"dn_mac_mode", v.dn_mac_mode},
                  {"smac_filter", v.smac_filter},
                  {"members", sorted(v.members)},
                  {"bc_members", sorted(v.bc_members)},
                  {"mac_count", v.mac_count}};
        for (const auto &[kind, pol] : v.unknown_policy)
            o["unknown_policy"][std::to_string(kind)] = pol;
        if (v.counter[0] || v.counter[1] || v.counter[2] || v.counter[3])
            o["counters"] = {{"up_frames", v.counter[0]},
                             {"down_frames", v.counter[1]},
                             {"up_bytes", v.counter[2]},
                             {"down_bytes", v.counter[3]}};
        j["vsvlans"].push_back(o);
    }
    std::vector<const Tunnel *> tuns;
    for (const auto &[k, t] : s.tunnels)
        tuns.push_back(&t);
    std::sort(tuns.begin(), tuns.end(), [](const Tunnel *a, const Tunnel *b) {
        return tunnel_key(a->port, a->tunnel) < tunnel_key(b->port, b->tunnel);
    });
    j["tunnels"] = json::array();
    for (const Tunnel *t : tuns) {
        json o = {{"port", t->port}, {"tunnel", t->tunnel}, {"link_port", t->link}};
        if (t->gem)
            o["gem"] = {{"level", t->gem_map.level}, {"pon_port", t->pon_port}, {"gem_port", t->gem_port}};
        if (t->sub_idx_set)
            o["sqid"] = t->sqid;
        if (t->encap_set)
            o["egress_encap"] = {{"onu", t->encap.onu}, {"tunnel", t->encap.tunnel}};
        j["tunnels"].push_back(o);
    }
    j["mac_table"] = json::array();
    for (const MacEntry &e : s.macs)
        j["mac_table"].push_back({{"type", e.type},
                                  {"vsvlan", e.vsvlan},
                                  {"mac", j_mac(e.mac)},
                                  {"flowid", e.flowid},
                                  {"port", e.port},
                                  {"flag", e.flag}});
    j["scvlan"] = json::array();
    for (const auto &[k, e] : s.scvlan)
        j["scvlan"].push_back(
            {{"vsvlan", e.vsvlan}, {"cvlan", e.cvlan}, {"phy_port", e.phy_port}, {"flowid", e.flowid}});
    j["mac"] = {{"age_enable", s.age_enable}, {"age_seconds", s.age_seconds},
                {"age_mode", s.age_mode},     {"volt_max_mac", s.volt_max_mac},
                {"anti_spoof", s.mac_spoof},  {"pending_alarms", s.pfe_alarms.size()}};
    j["mc_groups"] = json::array();
    for (const auto &[k, g] : s.mc_groups)
        j["mc_groups"].push_back({{"vsvlan", g.key.vsvlan}, {"mac", j_mac(g.key.mac)}, {"members", g.members}});
    j["captures"] = json::array();
    for (const auto &[k, cap] : s.captures)
        j["captures"].push_back({{"ptype", cap.ptype},
                                 {"direction", cap.direction},
                                 {"scope", cap.scope},
                                 {"vsvlan", cap.vsvlan},
                                 {"action", cap.action}});
    j["ring_check_type"] = s.ring_check_type;
    json q;
    for (uint32_t i = 0; i < kCpuQueueNum; ++i)
        if (s.qos.cpu_shaper_set[i])
            q["cpu_shaper"][std::to_string(i)] = j_shaper(s.qos.cpu_shaper[i]);
    for (const auto &[k, d] : s.qos.queue_depth)
        q["queue_depth"].push_back({{"queue_type", k.first},
                                    {"port_type", k.second},
                                    {"single", std::vector<uint32_t>(d.single_depth, d.single_depth + 8)},
                                    {"both", std::vector<uint32_t>(d.both_depth, d.both_depth + 8)}});
    for (const auto &[k, v] : s.qos.subscriber_map)
        q["subscriber_map"][std::to_string(k)] = v;
    for (const auto &[k, v] : s.qos.subscriber_shaper)
        q["subscriber_shaper"][std::to_string(k)] = j_shaper(v.shaper);
    for (const auto &[k, v] : s.qos.onu_shaper)
        q["onu_shaper"][std::to_string(k)] = j_shaper(v.shaper);
    for (const auto &[k, v] : s.qos.onu_map)
        q["onu_map"][std::to_string(k)] = v;
    for (const auto &[k, v] : s.qos.sq_queue_shaper)
        q["sq_queue_shaper"][std::to_string(k >> 3) + "/" + std::to_string(k & 7)] = j_shaper(v);
    for (const auto &[k, v] : s.qos.sub_idx_sq)
        q["sub_idx_sq"][std::to_string(k)] = v;
    q["weight"] = s.qos.weight;
    for (const auto &[k, v] : s.qos.queue_map)
        q["queue_map"][std::to_string(k)] = v;
    j["qos"] = q;
    json car;
    for (const auto &[k, v] : s.car.to_cpu_enable)
        car["to_cpu_enable"][std::to_string(k)] = v;
    for (const auto &[k, v] : s.car.to_cpu_rate)
        car["to_cpu_rate"][std::to_string(k)] = v;
    for (const auto &[k, v] : s.car.unknown_enable)
        car["unknown_enable"][std::to_string(k)] = v;
    for (const auto &[k, v] : s.car.unknown_rate)
        car["unknown_rate"][std::to_string(k)] = v;
    j["car"] = car;
    j["global"] = {
        {"default_tpid", {{s.default_tpid[0][0], s.default_tpid[0][1]}, {s.default_tpid[1][0], s.default_tpid[1][1]}}},
        {"stacking_inner_tpid", s.stacking_inner_tpid},
        {"stacking_outer_tpid", s.stacking_outer_tpid},
        {"local_mac", s.local_mac_set ? j_mac(s.local_mac) : json(nullptr)}};
    const Port def;
    j["ports"] = json::array();
    for (uint32_t i = 0; i < kPortNum; ++i) {
        const Port &p = s.ports[i];
        if (p.enable == def.enable && p.frame_max == def.frame_max && p.link == def.link && !p.shaper_set)
            continue;
        json o = {{"port", i}, {"enable", p.enable}, {"frame_max", p.frame_max}, {"link", p.link}};
        if (p.shaper_set)
            o["shaper"] = j_shaper(p.shaper);
        j["ports"].push_back(o);
    }
    for (const auto &[p, m] : s.switch_mode)
        j["switch_mode"][std::to_string(p)] = m;
    if (s.agg_set) {
        std::vector<uint32_t> members;
        for (uint32_t i = 0; i < s.agg_group.member_num && i < 4; ++i)
            members.push_back(s.agg_group.member[i].phy_port);
        j["agg_group"] = {{"members", members}, {"non_trunk", s.agg_group.non_trunk}};
    }
    j["temperature"] = s.temperature;
    json cpu;
    for (uint32_t t = 0; t < kPtypeNum; ++t)
        if (s.ptype_channel[t])
            cpu["ptype_channel"][std::to_string(t)] = s.ptype_channel[t] - 1;
    for (uint32_t ch = 0; ch < kChannelNum; ++ch) {
        const Channel &c2 = s.channels[ch];
        cpu["channels"].push_back({{"notify", c2.notify != nullptr},
                                   {"pending", c2.queue.size()},
                                   {"notified", c2.notified},
                                   {"received", c2.received},
                                   {"resumed", c2.resumed}});
    }
    cpu["trapped_total"] = s.trapped_total;
    cpu["sent_total"] = s.sent_total;
    j["cpu"] = cpu;
    json calls = json::object();
    for (uint32_t i = 0; i < kFnCount; ++i)
        if (c.counts[i])
            calls[kFnNames[i]] = c.counts[i];
    j["calls"] = {{"total", c.total}, {"by_name", calls}, {"injected_faults", c.injected}};
    j["null_mode"] = c.null_mode;
    return j;
}

} // namespace
#endif

// Lets a caller tell the "{}" of a build without the JSON library from a real dump.
bool json_available() { return NPD_SIM_HAVE_JSON != 0; }

std::string dump_json(int indent) {
#if NPD_SIM_HAVE_JSON
    // Held for the whole walk so that the dump is one consistent moment. The mutex is recursive,
    // so a thread that already holds it may call this.
    std::lock_guard<std::recursive_mutex> g(mtx());
    return build().dump(indent);
#else
    (void)indent;
    return "{}";
#endif
}

bool dump_json_file(const std::string &path) {
    // The text is complete before the file is opened, so the lock taken by dump_json is not held
    // during file output.
    std::string text = dump_json(2);
    // Mode "w" empties an existing file, so a failed write leaves the previous dump lost.
    FILE *f = fopen(path.c_str(), "w");
    if (!f)
        return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts because buffered data may fail to reach the disk only then.
    ok = fclose(f) == 0 && ok;
    return ok;
}

} // namespace npd_sim
