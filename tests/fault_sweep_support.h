// What the fault sweeps compare and check: a snapshot of the simulated
// processor and of the library's records, the first line where two
// snapshots differ, and the agreement of the two (every processor object
// has a record that can remove it, every record's object is there, every
// reference is held by a record).
#ifndef QMDRV_TEST_FAULT_SWEEP_SUPPORT_H
#define QMDRV_TEST_FAULT_SWEEP_SUPPORT_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "service_requests.h"

#include "bep_sim.h"
#include "npd_sim.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_acl.h"
#include "vro_cpu.h"
#include "vro_fdb.h"
#include "vro_mc.h"
#include "vro_port.h"
#include "vro_qos.h"
#include "vro_security.h"
#include "vro_services.h"

extern "C" {
extern bool s_switch_default_vlan_held[3];
extern bool s_switch_started;
extern uint32_t s_vsvlan_left[SWITCH_VSVLAN_NUM / 32u];
extern uint32_t s_fid_used_map[SWITCH_FID_RECORD_NUM / 32u];
extern uint8_t s_mc_flood_incomplete;
extern uint8_t s_mc_flood_pon_incomplete[16];
}

namespace fault_sweep {

// Sends the console to /dev/null while alive: a sweep prints thousands of
// failure lines.
using QuietConsole = svc_req::Quiet;

// Names of the calls the simulator failed, from its trace.
inline std::vector<std::string> injected_calls() {
    std::vector<std::string> names;
    for (const std::string &line : npd_sim::trace_lines()) {
        if (line.find("[injected]") == std::string::npos)
            continue;
        const size_t sp = line.find(' ');
        const size_t paren = line.find('(', sp);
        if (sp != std::string::npos && paren != std::string::npos)
            names.push_back(line.substr(sp + 1, paren - sp - 1));
    }
    return names;
}

// The locks held, with their holders and where they were taken.
inline std::string held_locks() {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    if (f == nullptr)
        return "";
    (void)bep_sim::report_held_locks(f);
    std::fclose(f);
    std::string s(buf, len);
    std::free(buf);
    return s;
}

// Two lower-case digits per byte in memory order, so the byte 0x5E gives "5e". The callers pass
// whole structures, so padding bytes become part of the text that is compared.
inline std::string hex(const void *p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    const auto *b = static_cast<const uint8_t *>(p);
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

// A VS VLAN left in the processor without a reference (read while the
// library is idle, without its lock).
inline bool left(uint32_t vs) { return (s_vsvlan_left[vs / 32u] >> (vs % 32u)) & 1u; }

// Calls f(i) for the index of every element of a table of n elements of
// `size` bytes whose bytes under mask (a pattern of one element, repeated
// through a 64-bit word) are not all zero; the table is read 8 bytes at a
// time, so that a large and mostly empty table costs little.
template <typename F> void each_marked(const void *table, size_t n, size_t size, uint64_t mask, F f) {
    const size_t per = 8 / size;
    const size_t words = n / per;
    for (size_t w = 0; w < words; ++w) {
        uint64_t v;
        std::memcpy(&v, static_cast<const uint8_t *>(table) + w * 8, 8);
        if ((v & mask) == 0)
            continue;
        for (size_t i = 0; i < per; ++i)
            f(w * per + i);
    }
}

// Bytes all zero, read 8 at a time.
inline bool all_zero_bytes(const void *p, size_t n) {
    const auto *b = static_cast<const uint8_t *>(p);
    uint64_t acc = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, b + i, 8);
        acc |= v;
    }
    for (; i < n; ++i)
        acc |= b[i];
    return acc == 0;
}

// The zero object has static storage, so its padding is zero as well and the byte comparison
// covers the whole object. It makes sense for plain data types without pointers to owned storage.
template <typename T> bool all_zero(const T &v) {
    static const T zero{};
    return std::memcmp(&v, &zero, sizeof(T)) == 0;
}

// What the snapshots and the checks look at: the whole card, or (for the
// start-up, which provisions nothing) all but the per-ONU and per-flow
// service tables, whose reading costs most.
enum class Scope { All, Card };

// Flow ids renamed for a comparison of two cards that handed out other ids
// for the same flows (their names by what they carry); an id without a name
// stays itself.
using FlowNames = std::map<uint32_t, uint32_t>;

// The library's records that stand for processor objects and references,
// one line each, in a fixed order; with names, every flow id by its name
// and the multicast groups without their slots.
inline std::string library_records(Scope scope = Scope::All, const FlowNames *names = nullptr) {
    auto name = [names](uint32_t id) -> uint32_t {
        if (names == nullptr)
            return id;
        const auto it = names->find(id);
        return it == names->end() ? id : 100000u + it->second;
    };
    std::ostringstream o;
    for (uint32_t p = 0; scope == Scope::All && p < SWITCH_PON_PORT_NUM; ++p) {
        const switch_port_resource &port = g_switch_port_resource[p];
        if (!all_zero(port))
            o << "port " << p + 1 << " " << hex(&port, sizeof port) << "\n";
        for (uint32_t n = 0; n < SWITCH_ONU_NUM; ++n) {
            const switch_onu_transparent_table &t = g_switch_onu_vlan_transparent[p][n];
            if (t.used || t.no_create)
                o << "onu " << p + 1 << "/" << n + 1 << " used " << int(t.used) << " no_create " << int(t.no_create)
                  << "\n";
            if (t.used)
                for (uint32_t e = 0; e < SWITCH_TUNNEL_NUM; ++e) {
                    if (!t.entry[e].used)
                        continue;
                    vlan_transparent entry = t.entry[e];
                    entry.flowid = static_cast<uint16_t>(name(entry.flowid));
                    for (switch_vlanrange_slot &s : entry.range_slot)
                        if (s.used)
                            s.flowid = static_cast<uint16_t>(name(s.flowid));
                    for (switch_tls_slot &s : entry.tls_slot)
                        if (s.used)
                            s.flowid = static_cast<uint16_t>(name(s.flowid));
                    o << "  entry " << e << " " << hex(&entry, sizeof entry) << "\n";
                }
            const switch_onu_tunnel_entry *list = g_switch_onu_transparent_tunnelid[p][n];
            if (t.used || list[0].used)
                for (uint32_t i = 0; i < SWITCH_TUNNEL_NUM; ++i)
                    if (list[i].used)
                        o << "  tunnel " << i << " " << list[i].tunnel_id << "\n";
            switch_onu_communicate_info ci = g_switch_onu_communicate_info[p][n];
            const switch_onu_communicate_tunnelid &ct = g_switch_onu_communicate_tunnelid[p][n];
            if (ci.enabled || ct.enabled) {
                switch_onu_communicate_info named = ci;
                for (switch_communicate_flow &f : named.flow)
                    if (f.used)
                        f.flowid = static_cast<uint16_t>(name(f.flowid));
                o << "private " << p + 1 << "/" << n + 1 << " " << hex(&named, sizeof named) << " "
                  << hex(&ct, sizeof ct) << "\n";
            }
            const switch_onu_vlan_resource &r = g_switch_onu_vlan_resource[p][n];
            if (r.valid)
                o << "onu service " << p + 1 << "/" << n + 1 << " " << hex(&r, sizeof r) << "\n";
            const switch_scvlan_info &sc = g_switch_scvlan_info[p][n];
            if (sc.count)
                o << "scvlan " << p + 1 << "/" << n + 1 << " " << hex(&sc, 6u + 4u * sc.count) << "\n";
        }
    }
    /* The lines of each flow, in the order of the flows' ids (or names). */
    std::map<uint32_t, std::string> per_flow;
    std::ostringstream f;
    for (uint32_t id = 0; id < SWITCH_FLOWID_NUM; ++id) {
        if (!switch_vro_flowid_is_used(id) && !g_switch_vs_vlan_flow[id].used)
            continue; /* nothing of it to write (a binding is looked at for allocated flows) */
        f.str(std::string());
        const uint32_t named = name(id);
        if (switch_vro_flowid_is_used(id))
            f << "flowid " << named << " veip " << int(s_flowid_resource[id].veip_index) << " flags "
              << int(s_flowid_resource[id].flags) << "\n";
        if (g_switch_vs_vlan_flow[id].used)
            f << "attached " << named << " " << int(g_switch_vs_vlan_flow[id].volt) << "/"
              << g_switch_vs_vlan_flow[id].vlan_id << (g_switch_vs_vlan_flow[id].incomplete ? " incomplete" : "")
              << "\n";
        /* Bindings are kept per flow: the rows of allocated flows. */
        bool bound = false;
        if (scope == Scope::All && switch_vro_flowid_is_used(id))
            for (const switch_security_ip_entry &e : g_switch_security_ip_info[id])
                bound = bound || e.used;
        if (bound)
            f << "ipbind " << named << " " << hex(g_switch_security_ip_info[id], sizeof g_switch_security_ip_info[id])
              << "\n";
        if (f.tellp() > 0)
            per_flow[named] += f.str();
    }
    for (const auto &[id, lines] : per_flow)
        o << lines;
    for (uint32_t v = 0; v < SWITCH_VSVLAN_NUM; ++v)
        if (g_switch_vs_vlan[v] != 0 || left(v))
            o << "vsvlan " << v << " count " << g_switch_vs_vlan[v] << " left " << left(v) << "\n";
    /* The flows of each VS VLAN; which record holds them, and their order,
     * only follow the order of the attachments. */
    std::map<uint32_t, std::multiset<uint32_t>> fid;
    for (uint32_t w = 0; w < SWITCH_FID_RECORD_NUM / 32u; ++w)
        for (uint32_t bits = s_fid_used_map[w]; bits != 0; bits &= bits - 1u) {
            const switch_fid_flow_info &r = g_switch_fid_flow_info[w * 32u + __builtin_ctz(bits)];
            if (r.used)
                for (uint32_t k = 0; k < r.vs_vlan_count; ++k)
                    fid[r.vs_vlanid].insert(name(r.flowid[k]));
        }
    for (const auto &[vs, ids] : fid) {
        o << "fid vs " << vs << ":";
        for (uint32_t id : ids)
            o << " " << id;
        o << "\n";
    }
    /* With names, the groups by what they hold: which slot a group took follows the order of the joins. */
    std::multiset<std::string> groups;
    for (uint32_t g = 0; g < SWITCH_MC_GROUP_NUM; ++g)
        if (g_vro_multicast_group[g].used)
            groups.insert((names == nullptr ? std::to_string(g) + " " : std::string()) +
                          hex(&g_vro_multicast_group[g], sizeof g_vro_multicast_group[g]));
    for (const std::string &g : groups)
        o << "mc group " << g << "\n";
    o << "mc flood " << g_switch_mc_flood_enable << " " << hex(g_switch_mc_flood_pon_enable, 64) << "\n";
    for (uint32_t v = 0; v < SWITCH_VOLT_NUM; ++v)
        for (uint32_t l = 0; l < SWITCH_VS_MAC_VLAN_NUM; ++l)
            if (g_switch_vs_mac_vlan[v][l])
                o << "fwd mode " << v << "/" << l << " " << g_switch_vs_mac_vlan[v][l] << "\n";
    for (uint32_t v = 0; v < SWITCH_VSVLAN_NUM; ++v)
        if (!all_zero(g_acl_vs_vlan_action_flag[v]))
            o << "capture flags " << v << " " << hex(&g_acl_vs_vlan_action_flag[v], 4) << "\n";
    o << "capture modes " << hex(g_acl_action_mode, SWITCH_ACL_ACTION_MODE_NUM) << "\n";
    /* The stored rules, whatever their order (each is stored once). */
    std::multiset<std::string> rules;
    if (g_switch_vro_fp_rule_list != nullptr)
        for (bep_sll_node_t *n = bep_sllGetFirst(g_switch_vro_fp_rule_list); n != nullptr;
             n = bep_sllGetNext(g_switch_vro_fp_rule_list, n, 0)) {
            const auto *node = reinterpret_cast<const switch_fp_rule_node *>(n);
            uint64_t h = 1469598103934665603ull; /* FNV-1a over the rule's bytes */
            const auto *b = reinterpret_cast<const uint8_t *>(&node->rule);
            for (size_t i = 0; i < sizeof node->rule; ++i)
                h = (h ^ b[i]) * 1099511628211ull;
            rules.insert(std::to_string(h) + " incomplete " + std::to_string(node->incomplete));
        }
    for (const std::string &r : rules)
        o << "rule " << r << "\n";
    o << "field mode " << g_switch_qinq_field_mode << " trust " << g_switch_trust_mode << " weights "
      << hex(g_switch_pri_weight, sizeof g_switch_pri_weight) << "\n";
    o << "uplink mode " << g_switch_switch_port_mode << " voice mode " << hex(&g_manage_mode, sizeof g_manage_mode)
      << " source-MAC filter " << g_switch_vlan_global_l2_smac_filter_enable << "\n";
    o << "started " << s_switch_started << " default vlans " << s_switch_default_vlan_held[0]
      << s_switch_default_vlan_held[1] << s_switch_default_vlan_held[2] << "\n";
    return o.str();
}

// The processor's state as compact JSON without its call counters (the
// dump's keys are in order, so equal states give equal texts).
inline std::string processor_state() {
    std::string j = npd_sim::dump_json(-1);
    // The counters have to go because a failed and undone request makes calls without changing the
    // state, and the comparison would then never be equal.
    const size_t at = j.find("\"calls\":{");
    if (at == std::string::npos)
        return j;
    // Starts at the opening brace of the counters and adds 1 for each opening and takes off 1 for
    // each closing brace. The depth returns to 0 at the matching brace, so nested objects are
    // passed over. Braces in strings would be counted as well, so the key names must have none.
    size_t end = j.find('{', at);
    for (int depth = 0; end < j.size(); ++end) {
        depth += j[end] == '{' ? 1 : j[end] == '}' ? -1 : 0;
        if (depth == 0)
            break;
    }
    // The comma behind the object goes with it when another member follows. Otherwise
    // {"calls":{...},"x":1} would become {,"x":1}, which first_difference() could not parse.
    if (end + 1 < j.size() && j[end + 1] == ',')
        ++end;
    return j.erase(at, end + 1 - at);
}

// Both halves are plain text, so a snapshot owns its contents and stays valid while the library
// and the processor go on changing. Equality needs both halves to match.
struct Snapshot {
    std::string processor; /* compact JSON */
    std::string records;
    bool operator==(const Snapshot &o) const { return processor == o.processor && records == o.records; }
    bool operator!=(const Snapshot &o) const { return !(*this == o); }
};

// The halves are read one after the other, not under a common lock. Nothing may change the library
// or the processor in between, or the snapshot would mix two states.
inline Snapshot snapshot(Scope scope = Scope::All) { return Snapshot{processor_state(), library_records(scope)}; }

// A snapshot as one line of processor state and the records' lines, and back.
inline std::string snapshot_text(const Snapshot &s) { return s.processor + "\n" + s.records; }
inline Snapshot snapshot_from(const std::string &text) {
    const size_t nl = text.find('\n');
    return Snapshot{text.substr(0, nl), text.substr(nl + 1)};
}

// Runs fn in a child process and gives back what it returned; the child
// ends without running the process's exit handlers (the card's tasks are
// still running in it).
inline std::string in_child(const std::function<std::string()> &fn) {
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        close(fds[0]);
        const std::string out = fn();
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out += "\nthe child ended abnormally (status " + std::to_string(status) + ")";
    return out;
}

// "line N: expected ... / got ..." for the first line where two texts differ.
inline std::string first_line_difference(const std::string &expected, const std::string &got) {
    std::istringstream a(expected), b(got);
    std::string la, lb;
    for (size_t line = 1;; ++line) {
        const bool ha = static_cast<bool>(std::getline(a, la));
        const bool hb = static_cast<bool>(std::getline(b, lb));
        if (!ha && !hb)
            return "no difference";
        if (!ha || !hb || la != lb)
            return "line " + std::to_string(line) + ":\n  expected: " + (ha ? la : "<end>") +
                   "\n  got:      " + (hb ? lb : "<end>");
    }
}

// Where two snapshots differ first: the processor's state as JSON patch
// operations from the expected state to the one found (path and value), or
// the first differing line of the library's records.
inline std::string first_difference(const Snapshot &expected, const Snapshot &got) {
    // A differing processor state is reported first and alone; the records are compared when the
    // processor's texts are equal.
    if (expected.processor != got.processor) {
        /* Per top-level part, so that a list's shifted elements stay readable:
         * the part, and the elements only one side has. */
        const nlohmann::json want = nlohmann::json::parse(expected.processor);
        const nlohmann::json have = nlohmann::json::parse(got.processor);
        std::string s = "processor:";
        for (const auto &[key, value] : want.items()) {
            // The key is looked up before it is used, because operator[] on a constant object must
            // not be given an absent key. A part absent from the found state is compared as null.
            // The conditional makes a temporary, which the reference keeps alive for this pass.
            const nlohmann::json &other = have.contains(key) ? have[key] : nlohmann::json();
            if (value == other)
                continue;
            s += "\n    " + key + ":";
            // Elements are matched by value wherever they stand: [1,2,3] against [1,3] reports
            // just 2 as expected, where a comparison by position would also report the shifted 3.
            // A pure change of order or of repetition prints the part's name with no elements
            // below it.
            if (value.is_array() && other.is_array()) {
                for (const nlohmann::json &e : value)
                    if (std::find(other.begin(), other.end(), e) == other.end())
                        s += "\n      only expected: " + e.dump();
                for (const nlohmann::json &e : other)
                    if (std::find(value.begin(), value.end(), e) == value.end())
                        s += "\n      only found:    " + e.dump();
            } else {
                // At most three operations are printed for a part, so that one broken object does
                // not fill the console.
                const nlohmann::json patch = nlohmann::json::diff(value, other);
                for (size_t i = 0; i < patch.size() && i < 3; ++i)
                    s += "\n      " + patch[i].dump();
            }
        }
        return s;
    }
    return "records " + first_line_difference(expected.records, got.records);
}

// Maps through the hook that the library itself holds. The result code is ignored: 0xFFFF comes
// back when no hook is set or when the hook leaves the value alone.
inline uint16_t phy_of(uint32_t pon_port) {
    uint16_t phy = 0xFFFF;
    if (g_func_logicport_to_physicalport != nullptr)
        (void)g_func_logicport_to_physicalport(pon_port, &phy);
    return phy;
}

// Processor key (port, tunnel) of a tunnel of a PON port, for the GEM and
// the link-port pieces.
inline std::set<uint32_t> tunnel_keys(uint32_t pon_port, uint32_t tunnel) {
    const uint16_t phy = phy_of(pon_port);
    // Starts as the physical port, so it keeps that value if the conversion does not write it. The
    // tunnel number is adjusted once and used with both ports; when the two ports are equal, the
    // set holds a single key.
    uint16_t mng = phy;
    (void)qmdrv_switch_vro_phy2mange_port(phy, &mng);
    const uint32_t adj = switch_vro_adjust_tunnel(mng, phy, tunnel);
    return {npd_sim::tunnel_key(mng, adj), npd_sim::tunnel_key(phy, adj)};
}

// Where the processor and the library's records disagree; empty when they
// agree.  pons, when given, names the only PON ports that hold services (a
// run over a few ports reads just their tables).
inline std::vector<std::string> disagreements(Scope scope = Scope::All, const std::vector<uint16_t> *pons = nullptr) {
    std::vector<std::string> out;
    auto problem = [&out](const std::string &s) { out.push_back(s); };
    auto lock = npd_sim::lock_state();
    const npd_sim::State &st = npd_sim::state();
    /* The allocated bit of a pool entry (bit 0 of its word). */
    auto allocated = [](uint32_t id) { return (s_flowid_resource[id].word & 1u) != 0; };

    // Flows the records stand for (by whom: an index into owners), and tunnels.
    std::vector<int32_t> by(SWITCH_FLOWID_NUM, -1);
    std::vector<std::string> owners;
    std::vector<uint32_t> noted; /* the ids with an owner */
    std::set<uint32_t> tunnels;
    auto note_flow = [&by, &owners, &noted](uint32_t id, const std::string &who) {
        if (id < SWITCH_FLOWID_NUM && by[id] < 0) {
            by[id] = static_cast<int32_t>(owners.size());
            owners.push_back(who);
            noted.push_back(id);
        }
    };
    std::vector<uint16_t> ports;
    if (scope == Scope::All) {
        if (pons != nullptr)
            ports = *pons;
        else
            for (uint16_t p = 1; p <= SWITCH_PON_PORT_NUM; ++p)
                ports.push_back(p);
    }
    for (uint32_t p : ports)
        for (uint32_t n = 1; n <= SWITCH_ONU_NUM; ++n) {
            const switch_onu_transparent_table &t = g_switch_onu_vlan_transparent[p - 1][n - 1];
            const switch_onu_tunnel_entry *list = g_switch_onu_transparent_tunnelid[p - 1][n - 1];
            const switch_onu_communicate_info &ci = g_switch_onu_communicate_info[p - 1][n - 1];
            const switch_onu_communicate_tunnelid &ct = g_switch_onu_communicate_tunnelid[p - 1][n - 1];
            each_marked(list, SWITCH_TUNNEL_NUM, sizeof *list, 0x000000FF000000FFull, [&](size_t i) {
                if (list[i].used)
                    for (uint32_t k : tunnel_keys(p, list[i].tunnel_id))
                        tunnels.insert(k);
            });
            if (!t.used && !ci.enabled && !ct.enabled)
                continue;
            const std::string onu = std::to_string(p) + "/" + std::to_string(n);
            if (t.used)
                for (const vlan_transparent &e : t.entry) {
                    if (!e.used)
                        continue;
                    note_flow(e.flowid, "entry of " + onu);
                    for (uint32_t k : tunnel_keys(p, e.tunnel_id))
                        tunnels.insert(k);
                    for (const switch_vlanrange_slot &s : e.range_slot)
                        if (s.used)
                            note_flow(s.flowid, "range slot of " + onu);
                    for (const switch_tls_slot &s : e.tls_slot)
                        if (s.used && s.flowid != SWITCH_QINQ_NO_FLOW)
                            note_flow(s.flowid, "TLS slot of " + onu);
                }
            if (!ci.enabled && !ct.enabled)
                continue;
            for (uint32_t k = 0; k < SWITCH_COMMUNICATE_NUM; ++k) {
                if (ci.flow[k].used)
                    note_flow(ci.flow[k].flowid, "private flow of " + onu);
                if (ct.tunnel[k].used)
                    for (uint32_t key : tunnel_keys(p, ct.tunnel[k].tunnel_id))
                        tunnels.insert(key);
            }
        }

    // The multicast GEM port of every PON port: the flood flows map it, and
    // turning flooding off leaves the mapping (other flows may share it).
    for (uint16_t p = 1; p <= SWITCH_PON_PORT_NUM; ++p)
        for (uint32_t k : tunnel_keys(p, SWITCH_MC_GEM_PORT))
            tunnels.insert(k);

    // Every processor flow has a record, every record's flow is there.  A
    // flood operation left incomplete may leave its pieces of either mode.
    const bool flooding = g_switch_mc_flood_enable != SWITCH_MC_FLOOD_OFF || s_mc_flood_incomplete;
    auto port_flooding = [](uint32_t port) {
        return g_switch_mc_flood_pon_enable[port - 1u] != SWITCH_MC_FLOOD_OFF || s_mc_flood_pon_incomplete[port - 1u];
    };
    bool any_flooding = flooding;
    for (uint32_t p = 1; p <= SWITCH_PON_PORT_NUM; ++p)
        any_flooding = any_flooding || port_flooding(p);
    for (uint32_t id : st.flows.used()) {
        const npd_sim::Flow &f = *st.flows.get(id);
        if (!f.exists && !f.mapped)
            continue;
        if (id >= SWITCH_FLOWID_POOL_NUM) {
            /* The multicast flow of a port flooded alone has its mapping. */
            if (!f.multicast || (f.mapped && !port_flooding(id - SWITCH_MC_FLOW_BASE)))
                problem("multicast flow " + std::to_string(id) + " is not the start-up's");
            continue;
        }
        if (id >= SWITCH_FLOWID_SERVICE_NUM) {
            if (!flooding)
                problem("flood flow " + std::to_string(id) + " while flooding is off");
            continue;
        }
        if (by[id] < 0)
            problem("flow " + std::to_string(id) + " in the processor without a record");
    }
    /* The allocated ids (the used bit is bit 0 of each entry's first word). */
    std::vector<uint32_t> allocated_ids;
    each_marked(s_flowid_resource, SWITCH_FLOWID_NUM, sizeof s_flowid_resource[0], 0x0000000100000001ull,
                [&](size_t id) {
                    if (allocated(static_cast<uint32_t>(id)))
                        allocated_ids.push_back(static_cast<uint32_t>(id));
                });
    for (uint32_t id : allocated_ids)
        if (id < SWITCH_FLOWID_SERVICE_NUM && by[id] < 0)
            problem("flow id " + std::to_string(id) + " allocated without a record");
    std::sort(noted.begin(), noted.end()); /* in the order of the ids */
    for (uint32_t id : noted) {
        const std::string &who = owners[static_cast<size_t>(by[id])];
        if (!allocated(id)) {
            problem(who + " names flow " + std::to_string(id) + " whose id is free");
            continue;
        }
        const npd_sim::Flow *f = st.flows.get(id);
        if (!switch_vro_flowid_incomplete(id) && (f == nullptr || !f->exists))
            problem(who + " names flow " + std::to_string(id) + " that is not in the processor");
    }

    // Tunnels.
    for (const auto &[key, t] : st.tunnels)
        if ((t.gem || t.link) && !tunnels.count(key))
            problem("tunnel " + std::to_string(t.port) + "/" + std::to_string(t.tunnel) +
                    " in the processor without a record");

    // VS VLAN references: the attachments, the multicast groups, the
    // start-up's default VLANs and forwarding mode 1.
    std::vector<int32_t> refs(SWITCH_VSVLAN_NUM, 0);
    std::vector<uint32_t> looked; /* VS VLANs with a reference, a count, or in the processor */
    auto reference = [&refs, &looked](uint32_t vs) {
        if (refs[vs]++ == 0)
            looked.push_back(vs);
    };
    for (uint32_t id = 0; id < SWITCH_FLOWID_NUM; ++id) {
        if (id % 8u == 0 && id + 8u <= SWITCH_FLOWID_NUM &&
            all_zero_bytes(&g_switch_vs_vlan_flow[id], 8 * sizeof g_switch_vs_vlan_flow[0])) {
            id += 7u; /* eight records of nothing */
            continue;
        }
        const switch_vs_vlan_flow &a = g_switch_vs_vlan_flow[id];
        if (!a.used)
            continue;
        const uint16_t vs = switch_vsvlan_index(a.volt, a.vlan_id);
        reference(vs);
        const npd_sim::Flow *f = st.flows.get(id);
        /* Flooding its VLAN takes a flow out of its VS VLAN, recorded (or
         * half out, while the flood operation is incomplete). */
        const bool flooded_out = any_flooding && f != nullptr;
        if ((f == nullptr || !f->vsvlans.count(vs)) && !flooded_out)
            problem("flow " + std::to_string(id) + " recorded in VS VLAN " + std::to_string(vs) +
                    " but not its member");
        const switch_fid_flow_info *rec = switch_vro_find_flow_in_fid(vs);
        bool listed = false;
        for (uint32_t i = 0; rec != nullptr && i < rec->vs_vlan_count; ++i)
            listed = listed || rec->flowid[i] == id;
        if (!listed)
            problem("flow " + std::to_string(id) + " attached to VS VLAN " + std::to_string(vs) +
                    " but not in its flow list");
    }
    for (uint32_t id : st.flows.used()) {
        if (id >= SWITCH_FLOWID_SERVICE_NUM)
            continue;
        const npd_sim::Flow &f = *st.flows.get(id);
        const switch_vs_vlan_flow &a = g_switch_vs_vlan_flow[id];
        std::set<uint16_t> in(f.vsvlans.begin(), f.vsvlans.end());
        in.insert(f.bc_vsvlans.begin(), f.bc_vsvlans.end());
        for (uint16_t vs : in)
            if (!a.used || switch_vsvlan_index(a.volt, a.vlan_id) != vs)
                problem("flow " + std::to_string(id) + " is in VS VLAN " + std::to_string(vs) +
                        " without an attachment record");
    }
    for (uint32_t g = 0; g < SWITCH_MC_GROUP_NUM; ++g)
        if (g_vro_multicast_group[g].used)
            reference(switch_vsvlan_index(g_vro_multicast_group[g].volt, g_vro_multicast_group[g].vlan));
    const uint32_t defaults[] = {4089, 4087, 4091};
    for (uint32_t i = 0; i < 3; ++i)
        if (s_switch_default_vlan_held[i])
            reference(switch_vsvlan_index(0, defaults[i]));
    each_marked(g_switch_vs_mac_vlan, SWITCH_VOLT_NUM * SWITCH_VS_MAC_VLAN_NUM, sizeof g_switch_vs_mac_vlan[0][0],
                ~0ull, [&](size_t i) {
                    const uint32_t v = static_cast<uint32_t>(i / SWITCH_VS_MAC_VLAN_NUM);
                    const uint32_t l = static_cast<uint32_t>(i % SWITCH_VS_MAC_VLAN_NUM);
                    if (g_switch_vs_mac_vlan[v][l] == 1u)
                        reference(switch_vsvlan_index(v, l));
                });
    std::vector<uint8_t> present_in(SWITCH_VSVLAN_NUM, 0);
    for (uint32_t vs : st.vsvlans.used()) {
        present_in[vs] = st.vsvlans.get(vs)->exists ? 1 : 0;
        looked.push_back(vs);
    }
    each_marked(g_switch_vs_vlan, SWITCH_VSVLAN_NUM, sizeof g_switch_vs_vlan[0], ~0ull,
                [&](size_t vs) { looked.push_back(static_cast<uint32_t>(vs)); });
    each_marked(s_vsvlan_left, SWITCH_VSVLAN_NUM / 32u, sizeof s_vsvlan_left[0], ~0ull, [&](size_t w) {
        for (uint32_t b = 0; b < 32u; ++b)
            looked.push_back(static_cast<uint32_t>(w * 32u + b));
    });
    std::sort(looked.begin(), looked.end());
    looked.erase(std::unique(looked.begin(), looked.end()), looked.end());
    for (uint32_t vs : looked) {
        const int32_t count = g_switch_vs_vlan[vs];
        const int32_t want = refs[vs];
        const bool present = present_in[vs] != 0;
        if (count == 0 && want == 0 && !present && !left(vs))
            continue;
        if (count != want)
            problem("VS VLAN " + std::to_string(vs) + " count " + std::to_string(count) + " for " +
                    std::to_string(want) + " references");
        const bool is_left = left(vs);
        if (count >= 1 && !present)
            problem("VS VLAN " + std::to_string(vs) + " counted but not in the processor");
        if (present && count < 1 && !is_left && (vs & 0xFFFu) != SWITCH_VSVLAN_KEEP_VLAN)
            problem("VS VLAN " + std::to_string(vs) + " in the processor without a reference");
        if (is_left && !present)
            problem("VS VLAN " + std::to_string(vs) + " recorded as left in the processor but absent");
    }

    // Multicast groups and their member flows.
    std::set<uint64_t> groups;
    for (uint32_t g = 0; g < SWITCH_MC_GROUP_NUM; ++g) {
        const switch_mc_group &rec = g_vro_multicast_group[g];
        if (!rec.used)
            continue;
        const uint16_t vs = switch_vsvlan_index(rec.volt, rec.vlan);
        groups.insert(npd_sim::mc_key(vs, rec.mac));
        const npd_sim::McGroup *hw = npd_sim::mc_group(vs, rec.mac);
        if (hw == nullptr) {
            problem("multicast group record " + std::to_string(g) + " not in the processor");
            continue;
        }
        std::set<uint16_t> want, have(hw->members.begin(), hw->members.end());
        for (uint32_t m = 0; m < rec.member_count; ++m)
            want.insert(static_cast<uint16_t>(SWITCH_MC_FLOW_BASE + rec.member[m].port_no));
        if (want != have || have.size() != hw->members.size())
            problem("multicast group record " + std::to_string(g) + " members differ from the processor's");
    }
    for (const auto &[key, g] : st.mc_groups)
        if (!groups.count(key))
            problem("multicast group " + std::to_string(g.key.vsvlan) + " in the processor without a record");

    // IP bindings.
    std::map<uint32_t, std::set<std::pair<uint32_t, uint32_t>>> bound, programmed;
    for (uint32_t id : allocated_ids)
        if (scope == Scope::All && id < SWITCH_IP_BIND_FLOW_NUM)
            for (const switch_security_ip_entry &e : g_switch_security_ip_info[id])
                if (e.used)
                    bound[id].insert({e.ipv4_addr, e.mask_len});
    for (uint32_t id : st.flows.used())
        for (const npd_ipv4_bind_t &b : st.flows.get(id)->ipv4_binds)
            programmed[id].insert({b.addr, b.mask_len});
    if (bound != programmed)
        problem("IP bindings differ from the processor's");
    return out;
}

} // namespace fault_sweep

#endif // QMDRV_TEST_FAULT_SWEEP_SUPPORT_H
