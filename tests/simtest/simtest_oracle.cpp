// The oracle of the simulation runs (simtest_oracle.h).
#include "simtest_oracle.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

#include "bep_sim.h"
#include "fault_sweep_support.h"
#include "npd_sim.h"
#include "simtest_frames.h"
#include "vro_acl.h"
#include "vro_mc.h"
#include "vro_security.h"
#include "vro_services.h"

namespace simtest {

namespace {

uint32_t s_trap_rules = 0;

// Rules of the store held by the given owner.
uint32_t rule_count(uint32_t owner) {
    uint32_t n = 0;
    if (g_switch_vro_fp_rule_list != nullptr)
        for (bep_sll_node_t *node = bep_sllGetFirst(g_switch_vro_fp_rule_list); node != nullptr;
             node = bep_sllGetNext(g_switch_vro_fp_rule_list, node, 0))
            n += (reinterpret_cast<const switch_fp_rule_node *>(node)->owners & owner) != 0 ? 1u : 0u;
    return n;
}

uint16_t internal_onu(uint16_t onu_id) { return onu_id == 1 ? 128 : static_cast<uint16_t>(onu_id - 1); }

const switch_onu_transparent_table &table_of(uint16_t pon, uint16_t onu_id) {
    return g_switch_onu_vlan_transparent[pon - 1][internal_onu(onu_id) - 1];
}

std::string tunnel_text(const MTunnel &t) {
    std::ostringstream o;
    o << "gem " << t.gem << " tags " << int(t.num) << " c " << t.c << " s " << t.s << " volt " << t.volt << " veip "
      << int(t.veip);
    return o.str();
}

// The transparent tables of the universe hold the model's tunnels, in order.
std::string check_tunnels(const Model &model) {
    for (uint16_t pon : universe().pons)
        for (uint16_t onu_id : universe().onus) {
            const MOnu *o = model.onu(pon, onu_id);
            std::vector<std::string> want, have;
            if (o != nullptr)
                for (const MTunnel &t : o->tunnels)
                    want.push_back(tunnel_text(t));
            const switch_onu_transparent_table &table = table_of(pon, onu_id);
            if (table.used)
                for (const vlan_transparent &e : table.entry) {
                    if (!e.used)
                        continue;
                    MTunnel t;
                    t.gem = e.tunnel_id;
                    t.num = e.in_vlan_num;
                    t.c = e.in_vlan_num >= 1 ? e.in_cvlan.vid : kNone;
                    t.s = e.in_vlan_num == 2 ? e.in_svlan.vid : kNone;
                    t.volt = e.volt;
                    t.veip = e.veip_index;
                    have.push_back(tunnel_text(t));
                }
            if (want != have) {
                std::string s =
                    "pon " + std::to_string(pon) + " onu " + std::to_string(onu_id) + ": the model's tunnels are";
                for (const std::string &w : want)
                    s += "\n      " + w;
                s += "\n    the transparent table holds";
                for (const std::string &h : have)
                    s += "\n      " + h;
                return s;
            }
        }
    return {};
}

// The processor's multicast groups are the model's, with its members' flows.
std::string check_groups(const Model &model) {
    auto lock = npd_sim::lock_state();
    const npd_sim::State &st = npd_sim::state();
    size_t want_groups = 0;
    for (const auto &[key, members] : model.groups()) {
        const auto [volt, vlan, group] = key;
        ++want_groups;
        const npd_sim::McGroup *g = npd_sim::mc_group(switch_vsvlan_index(volt, vlan), group_mac(group));
        if (g == nullptr)
            return "group " + std::to_string(group) + " of volt " + std::to_string(volt) + " VLAN " +
                   std::to_string(vlan) + " is not in the processor";
        std::set<uint16_t> want, have(g->members.begin(), g->members.end());
        for (const auto &m : members)
            want.insert(static_cast<uint16_t>(16367 + m.first));
        if (want != have)
            return "group " + std::to_string(group) + " of volt " + std::to_string(volt) + " VLAN " +
                   std::to_string(vlan) + ": members differ from the model's";
    }
    if (st.mc_groups.size() != want_groups)
        return "the processor holds " + std::to_string(st.mc_groups.size()) + " multicast groups, the model " +
               std::to_string(want_groups);
    return {};
}

// Each interface's bindings are on its flow, and no other flow has any.
std::string check_bindings(const Model &model) {
    std::map<uint32_t, std::set<std::pair<uint32_t, uint32_t>>> want, have;
    for (const auto &[key, o] : model.onus())
        for (const auto &[veip, addrs] : o.binds) {
            if (addrs.empty())
                continue;
            const switch_onu_transparent_table &table = table_of(key.first, key.second);
            uint32_t flow = UINT32_MAX;
            for (const vlan_transparent &e : table.entry)
                if (e.used && e.veip_index == veip) {
                    flow = e.flowid;
                    break;
                }
            if (flow == UINT32_MAX)
                return "pon " + std::to_string(key.first) + " onu " + std::to_string(key.second) + " veip " +
                       std::to_string(veip) + " has bindings but no flow";
            for (const Address &a : addrs)
                want[flow].insert({a.addr, a.mask});
        }
    auto lock = npd_sim::lock_state();
    const npd_sim::State &st = npd_sim::state();
    for (uint32_t id : st.flows.used())
        for (const npd_ipv4_bind_t &b : st.flows.get(id)->ipv4_binds)
            have[id].insert({b.addr, b.mask_len});
    if (want != have) {
        for (const auto &[flow, a] : have)
            if (want[flow] != a)
                return "flow " + std::to_string(flow) + " has " + std::to_string(a.size()) +
                       " IPv4 bindings, the model " + std::to_string(want[flow].size());
        return "a flow lacks the IPv4 bindings the model gives it";
    }
    return {};
}

// Uplinks: enabled as the model says, the links it reported, and the
// uplinks traffic may leave by.
std::string check_uplinks(const Model &model) {
    auto lock = npd_sim::lock_state();
    const npd_sim::State &st = npd_sim::state();
    for (uint16_t p : {52, 48}) {
        if (st.ports[p].enable != model.uplink_enabled())
            return "uplink " + std::to_string(p) + " is " + (st.ports[p].enable ? "enabled" : "disabled") +
                   ", the model says otherwise";
        if ((st.ports[p].link != 0) != model.link(p))
            return "uplink " + std::to_string(p) + " link differs from the model's";
    }
    std::vector<uint16_t> have;
    if (st.switch_mode_set && st.switch_mode_last == 1) {
        have.push_back(st.switch_mode_last_port == 48 ? 48 : 52);
    } else if (st.agg_set) {
        for (uint32_t i = 0; i < st.agg_group.member_num && i < 4; ++i) {
            const uint16_t p = static_cast<uint16_t>(st.agg_group.member[i].phy_port);
            if ((p == 52 || p == 48) && std::find(have.begin(), have.end(), p) == have.end())
                have.push_back(p);
        }
    }
    std::vector<uint16_t> want = model.uplinks();
    std::sort(want.begin(), want.end());
    std::sort(have.begin(), have.end());
    if (want != have)
        return "traffic may leave by " + std::to_string(have.size()) + " uplinks, the model says " +
               std::to_string(want.size());
    return {};
}

// No learnt address outlives its flow's place in its VS VLAN.
std::string check_learnt() {
    auto lock = npd_sim::lock_state();
    const npd_sim::State &st = npd_sim::state();
    for (const npd_sim::MacEntry &e : st.macs) {
        if (e.type != npd_sim::kMacTypeDynamic)
            continue;
        const npd_sim::VsVlan *v = st.vsvlans.get(e.vsvlan);
        if (v == nullptr || !v->exists)
            return "an address learnt in VS VLAN " + std::to_string(e.vsvlan) + ", which is gone";
        if (e.flowid == npd_sim::kNoFlow)
            continue;
        if (!v->members.count(static_cast<uint16_t>(e.flowid)))
            return "an address learnt on flow " + std::to_string(e.flowid) + " in VS VLAN " + std::to_string(e.vsvlan) +
                   ", which the flow has left";
    }
    return {};
}

std::string check_port_services(const Model &model) {
    for (uint16_t pon : universe().pons) {
        uint32_t used = 0;
        for (const switch_port_service_entry &s : g_switch_port_resource[pon - 1].service)
            used += s.used ? 1u : 0u;
        if (used != model.port_services(pon).size())
            return "pon " + std::to_string(pon) + " records " + std::to_string(used) + " port services, the model " +
                   std::to_string(model.port_services(pon).size());
    }
    return {};
}

} // namespace

void note_started_card() { s_trap_rules = rule_count(SWITCH_FP_OWNER_CARD); }

Finding check_after_step(const Model &model, bool tasks) {
    if ((tasks ? bep_sim::locks_held_by_caller() : bep_sim::locks_held()) != 0) {
        return {"lock", "a lock is held:\n" + fault_sweep::held_locks()};
    }
    const std::vector<std::string> problems = fault_sweep::disagreements(fault_sweep::Scope::All, &universe().pons);
    if (!problems.empty()) {
        std::string s;
        for (size_t i = 0; i < problems.size() && i < 6; ++i)
            s += (i ? "\n    " : "") + problems[i];
        return {"agreement", s};
    }
    for (std::string (*check)(const Model &) :
         {check_tunnels, check_groups, check_bindings, check_uplinks, check_port_services}) {
        std::string s = check(model);
        if (!s.empty())
            return {"model", s};
    }
    if (std::string s = check_learnt(); !s.empty())
        return {"learnt", s};
    if (rule_count(SWITCH_FP_OWNER_USER) != model.acls().size() || rule_count(SWITCH_FP_OWNER_CARD) != s_trap_rules)
        return {"model", "the rule store holds " + std::to_string(rule_count(SWITCH_FP_OWNER_USER)) +
                             " user ACLs and " + std::to_string(rule_count(SWITCH_FP_OWNER_CARD)) +
                             " of the card's rules; the model " + std::to_string(model.acls().size()) +
                             " ACLs, the start-up " + std::to_string(s_trap_rules) + " rules"};
    return {};
}

// ------------------------------------------------------------ the differential check
namespace {

// The processor's state without what traffic moves, without settings that
// are not in force, and in an order that does not follow the history of the
// calls.  Not in force: a capture of action 0 (what no capture does) or of
// a VS VLAN that is not there (its creation programs its captures anew), a
// to-CPU rate limit switched off (as none) and its rate value, a flow's rate values with its
// rate limit off, the TPID mode and priority policy of tags a flow does not
// add, the queue of a sub-index no flow has, the subscriber queue of a
// tunnel (its ONU's, set by the first range flow on it and kept).
nlohmann::json comparable_processor() {
    nlohmann::json j = nlohmann::json::parse(fault_sweep::processor_state());
    std::set<std::string> sub_idx;
    for (nlohmann::json &f : j["flows"]) {
        f.erase("counters");
        const uint32_t up_add = f.value("up_rule", nlohmann::json::object()).value("add", 0u);
        const uint32_t dn_add = f.value("dn_rule", nlohmann::json::object()).value("add", 0u);
        if (f.contains("tpid_mode")) {
            if (up_add < 2)
                f["tpid_mode"].erase("inner");
            if (up_add < 1)
                f["tpid_mode"].erase("outer");
            if (f["tpid_mode"].empty())
                f.erase("tpid_mode");
        }
        if (f.contains("pri_policy")) {
            if (up_add == 0)
                f["pri_policy"].erase("up");
            if (dn_add == 0)
                f["pri_policy"].erase("down");
            if (f["pri_policy"].empty())
                f.erase("pri_policy");
        }
        if (f.contains("car")) {
            for (const char *dir : {"up", "down"})
                if (f["car"].contains(dir) && !f["car"][dir].value("enable", false))
                    f["car"].erase(dir);
            if (f["car"].empty())
                f.erase("car");
        }
        if (f.contains("sub_idx"))
            sub_idx.insert(std::to_string(f["sub_idx"].get<uint32_t>()));
    }
    if (j.contains("qos") && j["qos"].contains("sub_idx_sq")) {
        nlohmann::json kept = nlohmann::json::object();
        for (const auto &[k, v] : j["qos"]["sub_idx_sq"].items())
            if (sub_idx.count(k))
                kept[k] = v;
        j["qos"]["sub_idx_sq"] = kept;
    }
    for (nlohmann::json &t : j["tunnels"])
        t.erase("sqid");
    std::set<uint32_t> vsvlans;
    for (const nlohmann::json &v : j["vsvlans"])
        if (v.value("exists", false))
            vsvlans.insert(v.value("index", 0u));
    nlohmann::json captures = nlohmann::json::array();
    for (nlohmann::json &c : j["captures"])
        if (c.value("action", 0u) != 0 && (c.value("scope", 0u) != 1 || vsvlans.count(c.value("vsvlan", 0u))))
            captures.push_back(c);
    j["captures"] = captures;
    if (j.contains("car") && j["car"].contains("to_cpu_rate")) {
        nlohmann::json kept = nlohmann::json::object();
        const nlohmann::json enable = j["car"].value("to_cpu_enable", nlohmann::json::object());
        for (const auto &[k, v] : j["car"]["to_cpu_rate"].items())
            if (enable.value(k, false))
                kept[k] = v;
        j["car"]["to_cpu_rate"] = kept;
    }
    if (j.contains("car") && j["car"].contains("to_cpu_enable")) {
        nlohmann::json on = nlohmann::json::object();
        for (const auto &[k, v] : j["car"]["to_cpu_enable"].items())
            if (v.is_boolean() && v.get<bool>())
                on[k] = true;
        j["car"]["to_cpu_enable"] = on;
    }
    for (nlohmann::json &v : j["vsvlans"]) {
        v.erase("counters");
        v.erase("mac_count");
    }
    nlohmann::json kept = nlohmann::json::array();
    for (nlohmann::json &e : j["mac_table"])
        if (e.value("type", 0u) != npd_sim::kMacTypeDynamic)
            kept.push_back(e);
    std::sort(kept.begin(), kept.end());
    j["mac_table"] = kept;
    j["mac"].erase("pending_alarms");
    if (j.contains("cpu")) {
        nlohmann::json cpu;
        if (j["cpu"].contains("ptype_channel"))
            cpu["ptype_channel"] = j["cpu"]["ptype_channel"];
        j["cpu"] = cpu;
    }
    for (nlohmann::json &g : j["mc_groups"])
        std::sort(g["members"].begin(), g["members"].end());
    std::sort(j["mc_groups"].begin(), j["mc_groups"].end());
    return j;
}

// A name for each service flow by what it carries (its rank among the
// flows' contents), so that two cards whose flows carry the same but took
// other ids compare equal: the ids a flow gets follow the order the
// allocator was asked in, which a failed request and its clean-up change.
constexpr uint16_t kNamed = 20000; // above every flow id

// What each flow is to the library's records (an entry's own flow, one of
// its TLS or range flows, a private flow): two flows that carry the same are
// told apart by it.
std::map<uint32_t, std::string> flow_roles() {
    std::map<uint32_t, std::string> role;
    for (uint16_t pon : universe().pons)
        for (uint16_t onu_id : universe().onus) {
            const std::string at = std::to_string(pon) + "/" + std::to_string(onu_id) + " ";
            const switch_onu_transparent_table &t = table_of(pon, onu_id);
            for (const vlan_transparent &e : t.entry) {
                if (!e.used)
                    continue;
                const std::string entry = at + std::to_string(e.tunnel_id) + " " + std::to_string(e.in_vlan_num) + ":" +
                                          std::to_string(e.in_cvlan.vid) + ":" + std::to_string(e.in_svlan.vid);
                role[e.flowid] += " own " + entry;
                for (const switch_tls_slot &r : e.tls_slot)
                    if (r.used && r.flowid != SWITCH_QINQ_NO_FLOW)
                        role[r.flowid] += " tls " + entry + " " + std::to_string(r.in_num) + ":" +
                                          std::to_string(r.in_cvid) + ":" + std::to_string(r.in_svid) + ">" +
                                          std::to_string(r.out_cvid) + ":" + std::to_string(r.out_svid);
                for (const switch_vlanrange_slot &r : e.range_slot)
                    if (r.used)
                        role[r.flowid] +=
                            " range " + entry + " " + std::to_string(r.vlanid_min) + "-" + std::to_string(r.vlanid_max);
            }
            const switch_onu_communicate_info &ci = g_switch_onu_communicate_info[pon - 1][internal_onu(onu_id) - 1];
            for (const switch_communicate_flow &f : ci.flow)
                if (f.used)
                    role[f.flowid] += " private " + at + std::to_string(f.vlan_id);
        }
    return role;
}

std::vector<uint16_t> flow_names(nlohmann::json &j) {
    std::vector<uint16_t> name(SWITCH_FLOWID_NUM);
    for (uint32_t i = 0; i < SWITCH_FLOWID_NUM; ++i)
        name[i] = static_cast<uint16_t>(i);
    const std::map<uint32_t, std::string> roles = flow_roles();
    std::vector<std::pair<std::string, uint32_t>> content;
    for (const nlohmann::json &f : j["flows"]) {
        const uint32_t id = f.value("id", 0u);
        if (id >= SWITCH_FLOWID_SERVICE_NUM)
            continue;
        nlohmann::json c = f;
        c.erase("id");
        auto r = roles.find(id);
        content.emplace_back(c.dump() + (r == roles.end() ? std::string() : r->second), id);
    }
    std::sort(content.begin(), content.end());
    for (size_t rank = 0; rank < content.size(); ++rank)
        name[content[rank].second] = static_cast<uint16_t>(kNamed + rank);
    auto rename = [&name](nlohmann::json &id) {
        const uint32_t v = id.get<uint32_t>();
        if (v < SWITCH_FLOWID_NUM)
            id = name[v];
    };
    for (nlohmann::json &f : j["flows"])
        rename(f["id"]);
    std::sort(j["flows"].begin(), j["flows"].end(),
              [](const nlohmann::json &a, const nlohmann::json &b) { return a["id"] < b["id"]; });
    for (nlohmann::json &v : j["vsvlans"])
        for (const char *list : {"members", "bc_members"}) {
            for (nlohmann::json &id : v[list])
                rename(id);
            std::sort(v[list].begin(), v[list].end());
        }
    for (nlohmann::json &e : j["scvlan"])
        rename(e["flowid"]);
    std::sort(j["scvlan"].begin(), j["scvlan"].end());
    return name;
}

} // namespace

std::string comparable_state() {
    nlohmann::json j = comparable_processor();
    const std::vector<uint16_t> names = flow_names(j);
    /* The records with the same names, line by line in order. */
    fault_sweep::FlowNames by_content;
    for (uint32_t id = 0; id < names.size(); ++id)
        if (names[id] != id)
            by_content[id] = names[id];
    std::istringstream in(fault_sweep::library_records(fault_sweep::Scope::All, &by_content));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("mc group ", 0) != 0)
            lines.push_back(line);
    /* A multicast group's record by what it holds: which record took it, and
     * the order its members joined in, follow the history of the requests. */
    for (uint32_t g = 0; g < SWITCH_MC_GROUP_NUM; ++g) {
        const switch_mc_group &rec = g_vro_multicast_group[g];
        if (!rec.used)
            continue;
        std::vector<std::pair<uint32_t, uint32_t>> members;
        for (uint32_t m = 0; m < rec.member_count && m < SWITCH_MC_MEMBER_NUM; ++m)
            members.emplace_back(rec.member[m].port_no, rec.member[m].tunnel_id);
        std::sort(members.begin(), members.end());
        std::string line = "mc group volt " + std::to_string(rec.volt) + " vlan " + std::to_string(rec.vlan) + " mac " +
                           fault_sweep::hex(rec.mac, 6) + " members";
        for (const auto &m : members)
            line += " " + std::to_string(m.first) + "/" + std::to_string(m.second);
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string records;
    for (const std::string &l : lines)
        records += l + "\n";
    return j.dump() + "\n" + records;
}

std::string state_difference(const std::string &expected, const std::string &got) {
    return fault_sweep::first_difference(fault_sweep::snapshot_from(expected), fault_sweep::snapshot_from(got));
}

} // namespace simtest
