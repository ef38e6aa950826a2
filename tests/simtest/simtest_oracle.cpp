// The oracle of the simulation runs (simtest_oracle.h).
#include "simtest_oracle.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

#include "bep_sim.h"
#include "fault_sweep_support.h"
#include "npd_sim.h"
#include "sim_journal.h"
#include "simtest_frames.h"
#include "vro_acl.h"
#include "vro_mc.h"
#include "vro_security.h"
#include "vro_services.h"

namespace simtest {

namespace {

// Number of card-owned rules in the store right after start-up, read once by note_started_card.
// check_after_step compares the present count with it, so a rule of the card's own that a step
// adds or drops shows up as a difference.
uint32_t s_trap_rules = 0;

// Rules of the store held by the given owner.
uint32_t rule_count(uint32_t owner) {
    uint32_t n = 0;
    // A store with no list counts as 0 rules. The owners field is tested as a bit mask, so a rule
    // held by two owners is counted under both of them.
    if (g_switch_vro_fp_rule_list != nullptr)
        for (bep_sll_node_t *node = bep_sllGetFirst(g_switch_vro_fp_rule_list); node != nullptr;
             node = bep_sllGetNext(g_switch_vro_fp_rule_list, node, 0))
            n += (reinterpret_cast<const switch_fp_rule_node *>(node)->owners & owner) != 0 ? 1u : 0u;
    return n;
}

// Maps the ONU numbers of the API to the library's own order: 1 becomes 128, 2 becomes 1, 128
// becomes 127. The result still counts from 1, so users of it subtract one more to index an array.
uint16_t internal_onu(uint16_t onu_id) { return onu_id == 1 ? 128 : static_cast<uint16_t>(onu_id - 1); }

// Both indexes start at 0 here: PON port 1, ONU 1 reads element [0][127], and ONU 2 of the same
// port reads [0][0]. The reference is to the library's live table, not to a copy.
const switch_onu_transparent_table &table_of(uint16_t pon, uint16_t onu_id) {
    return g_switch_onu_vlan_transparent[pon - 1][internal_onu(onu_id) - 1];
}

std::string tunnel_text(const MTunnel &t) {
    // This text is both the comparison key and what a failure prints. A field left out of it, such
    // as spoof or the ONU services, is therefore not compared by check_tunnels.
    std::ostringstream o;
    o << "gem " << t.gem << " tags " << int(t.num) << " c " << t.c << " s " << t.s << " volt " << t.volt << " veip "
      << int(t.veip);
    return o.str();
}

// The transparent tables of the universe hold the model's tunnels, in order.
std::string check_tunnels(const Model &model) {
    for (uint16_t pon : universe().pons)
        for (uint16_t onu_id : universe().onus) {
            // A null here leaves the wanted list empty, so the ONU passes when its table has no
            // used entry and fails when one is left over.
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
                    // A VLAN id counts only as far as the entry's number of tags reaches; the rest
                    // is set to kNone. An entry with one tag gives its C-tag and kNone for the
                    // S-tag, whatever the S-tag field still holds.
                    t.c = e.in_vlan_num >= 1 ? e.in_cvlan.vid : kNone;
                    t.s = e.in_vlan_num == 2 ? e.in_svlan.vid : kNone;
                    t.volt = e.volt;
                    t.veip = e.veip_index;
                    have.push_back(tunnel_text(t));
                }
            // The lists are compared as sequences, so the right tunnels in the wrong order fail
            // too. Order matters because an interface's bindings belong to the first tunnel that
            // has the interface.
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
        // The model's key is turned into the processor's: the VS VLAN index of volt and VLAN, and
        // the group's MAC address. The pointer found is used while the state lock is held.
        const npd_sim::McGroup *g = npd_sim::mc_group(switch_vsvlan_index(volt, vlan), group_mac(group));
        if (g == nullptr)
            return "group " + std::to_string(group) + " of volt " + std::to_string(volt) + " VLAN " +
                   std::to_string(vlan) + " is not in the processor";
        std::set<uint16_t> want, have(g->members.begin(), g->members.end());
        // Just the first number of a member pair goes into its flow, so 1 gives flow 16368.
        // Members that share it fall together in the set, and the order of joining plays no part.
        for (const auto &m : members)
            want.insert(static_cast<uint16_t>(16367 + m.first));
        if (want != have)
            return "group " + std::to_string(group) + " of volt " + std::to_string(volt) + " VLAN " +
                   std::to_string(vlan) + ": members differ from the model's";
    }
    // The loop above shows that the model's groups are in the processor; comparing the totals
    // catches a group the processor holds and the model does not.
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
            // An interface whose address list has become empty needs no flow, so it must not reach
            // the search below, which reports a missing one.
            if (addrs.empty())
                continue;
            const switch_onu_transparent_table &table = table_of(key.first, key.second);
            uint32_t flow = UINT32_MAX;
            // The first used entry with this interface supplies the flow, the same choice the
            // model makes for the tunnel that owns an interface's bindings.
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
    // A flow gets a key in this map when it has at least one binding, and the wanted map is filled
    // the same way. Flows without bindings are then absent from both, and the maps can be compared
    // whole.
    for (uint32_t id : st.flows.used())
        for (const npd_ipv4_bind_t &b : st.flows.get(id)->ipv4_binds)
            have[id].insert({b.addr, b.mask_len});
    if (want != have) {
        // This pass finds flows whose bindings are too many or different. Looking up a flow the
        // model does not know adds an empty set, so the message counts 0 for it. If no flow
        // differs here, what remains is a wanted flow with no bindings at all, reported below.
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
    // A switch mode of 1 names a single port and takes precedence over the aggregation group. Port
    // 48 is taken as it is, and another value is read as 52. Otherwise the group's first four
    // members at most are looked at, and ports other than the two uplinks and repeats are dropped.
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
    // The order of the uplinks carries no meaning in this check, so both lists are sorted before
    // they are compared.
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
    // The processor's state is checked against itself here, with no model involved. Entries that
    // are not dynamic are passed over, and an entry without a flow needs just its VS VLAN to
    // exist.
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
        // The number of used records is compared, not what they contain.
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

// Must run after the card has started and before the first step; rules of the card added later
// would otherwise become part of the baseline.
void note_started_card() { s_trap_rules = rule_count(SWITCH_FP_OWNER_CARD); }

// Returns the first finding and stops there. Held locks are looked at before the other checks,
// several of which take the processor's state lock themselves.
Finding check_after_step(const Model &model, bool tasks) {
    if ((tasks ? bep_sim::locks_held_by_caller() : bep_sim::locks_held()) != 0) {
        return {"lock", "a lock is held:\n" + fault_sweep::held_locks()};
    }
    const std::vector<std::string> problems = fault_sweep::disagreements(fault_sweep::Scope::All, &universe().pons);
    if (!problems.empty()) {
        std::string s;
        // Six disagreements at most go into the report, as one broken object can cause many.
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
    // The counts stand in for the rules: one user rule for each ACL of the model, and as many card
    // rules as at start-up. The rules' contents are not compared here.
    if (rule_count(SWITCH_FP_OWNER_USER) != model.acls().size() || rule_count(SWITCH_FP_OWNER_CARD) != s_trap_rules)
        return {"model", "the rule store holds " + std::to_string(rule_count(SWITCH_FP_OWNER_USER)) +
                             " user ACLs and " + std::to_string(rule_count(SWITCH_FP_OWNER_CARD)) +
                             " of the card's rules; the model " + std::to_string(model.acls().size()) +
                             " ACLs, the start-up " + std::to_string(s_trap_rules) + " rules"};
    return {};
}

// ------------------------------------------------------------ the differential check
namespace {

// What each flow is to the library's records (an entry's own flow, one of
// its TLS or range flows, a private flow): two flows that carry the same are
// told apart by it.
sim_journal::FlowRoles flow_roles() {
    sim_journal::FlowRoles role;
    for (uint16_t pon : universe().pons)
        for (uint16_t onu_id : universe().onus) {
            const std::string at = std::to_string(pon) + "/" + std::to_string(onu_id) + " ";
            const switch_onu_transparent_table &t = table_of(pon, onu_id);
            for (const vlan_transparent &e : t.entry) {
                if (!e.used)
                    continue;
                // Names an entry by place, tunnel and tags, not by its slot in the table. Tunnel
                // 1000 of PON port 1, ONU 2 with C-tag 10 inside S-tag 20 reads "1/2 1000
                // 2:10:20".
                const std::string entry = at + std::to_string(e.tunnel_id) + " " + std::to_string(e.in_vlan_num) + ":" +
                                          std::to_string(e.in_cvlan.vid) + ":" + std::to_string(e.in_svlan.vid);
                // Roles are appended, not assigned, so a flow that appears in several records
                // keeps them all in its text.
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

} // namespace

std::string comparable_state() {
    /* The processor as the journal's replay compares it, each flow named by
     * what it carries and what it is to the records; the records with the
     * same names, line by line in order. */
    const sim_journal::FlowRoles roles = flow_roles();
    std::map<uint32_t, uint32_t> names;
    // The processor's text has to be made first: this call fills the names that the library's
    // records are then written with. Flow numbers may differ between two cards, but a flow keeps
    // the same name on both sides.
    const std::string processor = sim_journal::normalised_state(fault_sweep::processor_state(), &roles, &names);
    const fault_sweep::FlowNames by_content(names.begin(), names.end());
    std::istringstream in(fault_sweep::library_records(fault_sweep::Scope::All, &by_content));
    std::vector<std::string> lines;
    // The lines for multicast groups are dropped here because the loop below writes them again
    // without their place in the table.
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
        // Sorted members make two cards equal when the same ones joined in a different order.
        std::sort(members.begin(), members.end());
        std::string line = "mc group volt " + std::to_string(rec.volt) + " vlan " + std::to_string(rec.vlan) + " mac " +
                           fault_sweep::hex(rec.mac, 6) + " members";
        for (const auto &m : members)
            line += " " + std::to_string(m.first) + "/" + std::to_string(m.second);
        lines.push_back(line);
    }
    // Sorting takes away the order the records were listed in, so two cards that filled their
    // tables differently can still give the same text.
    std::sort(lines.begin(), lines.end());
    std::string records;
    for (const std::string &l : lines)
        records += l + "\n";
    return processor + "\n" + records;
}

// Both arguments must be texts from comparable_state; they are split back into snapshots so that
// the difference names a place and not an offset in the text.
std::string state_difference(const std::string &expected, const std::string &got) {
    return fault_sweep::first_difference(fault_sweep::snapshot_from(expected), fault_sweep::snapshot_from(got));
}

} // namespace simtest
