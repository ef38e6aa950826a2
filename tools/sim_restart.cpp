// A restart of the simulated card's control process (sim_restart.h).
//
// The control process ends: the processor forgets the library's callbacks
// (and waits for any still being made), the virtual network device lets the
// transmit task go, the OS layer stops every task the library spawned, the
// shell forgets the library's commands, and the library's memory is given
// back as at a process start (sim_library.h); the locks of the ended process
// no longer count as held.  Then the host starts the card again as at power
// on (sim_start_card), warm or cold.  The processor, its data path, the
// traffic generator and the TAP devices run on meanwhile.
//
// The state compared before and after: the processor's (its JSON, without
// the call counters and what traffic moves: counters, learnt addresses, the
// CPU queues, the links) and the library's (its memory, byte by byte, but
// for what belongs to the process rather than to the card: lock and list
// handles, packet buffers, traffic counters, the software FDB learnt from
// frames, console limits and settings, the journal's own bookkeeping; its
// field-processor rules and receive handlers, which live in list nodes,
// by what they hold).
#include "sim_restart.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bep_sim.h"
#include "library_image.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_host.h"
#include "qmdrv_switch_journal.h"
#include "shell_sim.h"
#include "sim_app.h"
#include "sim_commands.h"
#include "sim_journal.h"
#include "sim_library.h"
#include "sim_relay.h"
#include "vnetdev_sim.h"
#include "vro_acl.h"
#include "vro_cpu.h"

#if NPD_SIM_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

namespace {

constexpr uint32_t kTaskStopMs = 5000;

std::mutex s_mu;
std::string s_warm_journal;
bool s_down = false;
std::map<uint32_t, uint32_t> s_links_changed; // reported while down: port -> link

// ------------------------------------------------------------ what is compared

// Globals of the library that belong to the process, not to the card.
struct Excluded {
    const char *name; // the global's name, or a part of it (starting with '*')
    const char *why;
};
const Excluded kExcluded[] = {
    {"*_lock", "lock handles: every process creates its own"},
    {"g_sem_rx_channel0", "wake-up semaphore of a receive task"},
    {"g_sem_rx_channel1", "wake-up semaphore of a receive task"},
    {"g_switch_rx_handler_list", "list handle (the handlers are compared by what they hold)"},
    {"g_switch_vro_fp_rule_list", "list handle (the rules are compared by what they hold)"},
    {"g_rx_pkt", "packet buffer"},
    {"g_rx_vro_pkt0", "packet buffer"},
    {"g_rx_vro_pkt1", "packet buffer"},
    {"g_tx_pkt", "packet buffer"},
    {"g_tx_vro_otag_pkt", "packet buffer"},
    {"g_switch_rx_conut", "frame counter"},
    {"g_switch_tx_conut", "frame counter"},
    {"g_switch_cpu_drop_count", "frame counters"},
    {"s_cpu_fdb_bucket", "software FDB, learnt from frames"},
    {"s_cpu_fdb_next", "software FDB, learnt from frames"},
    {"s_cpu_fdb_replace", "software FDB, learnt from frames"},
    {"g_vro_cpu_mac_group", "software FDB, learnt from frames"},
    {"g_vro_cpu_mac_index", "software FDB, learnt from frames"},
    {"*switch_line_limit_", "console line limits"},
    {"g_switch_debug_flags", "console settings of the process"},
    {"g_switch_log_level", "console settings of the process"},
    {"g_acl_severity_lvl", "console settings of the process"},
    {"g_switch_rx_print_debug", "console settings of the process"},
    {"g_switch_tx_print_debug", "console settings of the process"},
    {"g_func_switch_console", "the host's console sink, set again by the host"},
    {"g_func_switch_print", "the host's log hook, set again by the host"},
    {"s_cli_request", "request buffers of the test commands"},
    {"s_cli_perf_test", "state of the test commands"},
    {"*g_switch_journal", "the journal's own bookkeeping (its running configuration is compared)"},
    {"*swj::", "the journal's sinks and their buffers (its running configuration is compared)"},
    {"*guard variable for ", "a function-local static's guard: the process makes the static again on its first use"},
    {"*g_switch_warm", "the start's own bookkeeping"},
    {"*g_switch_npd_", "the driver-call shim's mode and counts"},
    {"*s_kept_", "callbacks and tasks a warm start kept"},
    {"t_console_hold", "thread-local"},
};

bool excluded_name(const std::string &name) {
    for (const Excluded &e : kExcluded) {
        if (e.name[0] == '*') {
            if (name.find(e.name + 1) != std::string::npos)
                return true;
        } else if (name == e.name) {
            return true;
        }
    }
    return false;
}

std::vector<LibraryImage::Range> excluded_ranges() {
    std::vector<LibraryImage::Range> out;
    for (const SimLibraryGlobal &g : sim_library_globals())
        if (excluded_name(g.name))
            out.push_back(LibraryImage::Range{g.begin, g.end});
    return out;
}

// The field-processor rules and the receive handlers, which live in list nodes.
std::vector<std::string> listed_records() {
    std::vector<std::string> out;
    std::multiset<std::string> rules;
    if (g_switch_vro_fp_rule_list != nullptr)
        for (bep_sll_node_t *n = bep_sllGetFirst(g_switch_vro_fp_rule_list); n != nullptr;
             n = bep_sllGetNext(g_switch_vro_fp_rule_list, n, 0)) {
            const auto *node = reinterpret_cast<const switch_fp_rule_node *>(n);
            std::string r(reinterpret_cast<const char *>(&node->rule), sizeof node->rule);
            r += " incomplete " + std::to_string(node->incomplete) + " owners " + std::to_string(node->owners);
            rules.insert(r);
        }
    size_t i = 0;
    for (const std::string &r : rules) {
        char text[64];
        std::snprintf(text, sizeof text, "field-processor rule %zu: ", i++);
        out.push_back(text + r);
    }
    if (g_switch_rx_handler_list != nullptr)
        for (bep_sll_node_t *n = bep_sllGetFirst(g_switch_rx_handler_list); n != nullptr;
             n = bep_sllGetNext(g_switch_rx_handler_list, n, 0)) {
            const auto *node = reinterpret_cast<const switch_rx_handler_node *>(n);
            char text[96];
            std::snprintf(text, sizeof text, "receive handler of priority %u at %p", node->priority,
                          reinterpret_cast<void *>(node->handler));
            out.push_back(text);
        }
    return out;
}

#if NPD_SIM_HAVE_JSON
// What traffic and the world move in the processor, left out of the comparison.
void drop_moving(nlohmann::json &j) {
    j.erase("calls");
    j.erase("mac_table");
    j.erase("temperature");
    if (j.contains("mac"))
        j["mac"].erase("pending_alarms");
    for (auto &f : j["flows"])
        f.erase("counters");
    for (auto &v : j["vsvlans"]) {
        v.erase("counters");
        v.erase("mac_count");
    }
    for (auto &p : j["ports"])
        p.erase("link");
    if (j.contains("cpu") && j["cpu"].contains("channels"))
        for (auto &c : j["cpu"]["channels"])
            for (const char *k : {"pending", "notified", "received", "resumed", "queued", "dropped"})
                c.erase(k);
    for (auto it = j.begin(); it != j.end();) {
        const std::string k = it.key();
        if (k == "sent" || k == "trapped" || k == "sent_total" || k == "trapped_total")
            it = j.erase(it);
        else
            ++it;
    }
}

#endif

struct Picture {
    std::optional<LibraryImage> memory;
    std::vector<std::string> listed;
    std::string config;
    std::string processor;
};

// The running configuration the journal keeps.
std::string running_config() {
    uint32_t length = 0;
    (void)qmdrv_switch_journal_running_config(nullptr, 0, &length);
    std::string text(length + 1, '\0');
    if (qmdrv_switch_journal_running_config(text.data(), length + 1, &length) != QMDRV_OK)
        return "";
    text.resize(length);
    return text;
}

std::string processor_state() {
#if NPD_SIM_HAVE_JSON
    nlohmann::json j = nlohmann::json::parse(npd_sim::dump_json(-1));
    drop_moving(j);
    return j.dump();
#else
    return "";
#endif
}

std::string difference(const Picture &before) {
#if NPD_SIM_HAVE_JSON
    const std::string now = processor_state();
    if (now != before.processor) {
        const std::string d = sim_journal::json_difference(before.processor, now, sim_journal::kBeforeAfter);
        return "processor " + (d.empty() ? std::string("state") : d);
    }
#endif
    const uintptr_t at = before.memory->first_difference(excluded_ranges());
    if (at != 0) {
        char bytes[64];
        std::snprintf(bytes, sizeof bytes, ": 0x%02x before, 0x%02x after", before.memory->byte_then(at),
                      *reinterpret_cast<const volatile unsigned char *>(at));
        return "library " + sim_library_where(at) + bytes;
    }
    const std::string config = running_config();
    if (config != before.config) {
        size_t same = 0;
        while (same < config.size() && same < before.config.size() && config[same] == before.config[same])
            ++same;
        const size_t line = before.config.rfind('\n', same == 0 ? 0 : same - 1);
        const size_t from = line == std::string::npos ? 0 : line + 1;
        return "running configuration from \"" + before.config.substr(from, 60) + "\" on";
    }
    const std::vector<std::string> listed = listed_records();
    for (size_t i = 0; i < std::max(listed.size(), before.listed.size()); ++i) {
        if (i >= listed.size())
            return "library: " + before.listed[i].substr(0, before.listed[i].find(':')) + " gone";
        if (i >= before.listed.size())
            return "library: " + listed[i].substr(0, listed[i].find(':')) + " more";
        if (listed[i] != before.listed[i])
            return "library: " + listed[i].substr(0, listed[i].find(':')) + " differs";
    }
    return "";
}

} // namespace

// Processor writes by the call list's kinds, as the processor counted them.
uint64_t sim_processor_writes() {
    static const std::set<std::string> writes = [] {
        std::set<std::string> s;
#define NPD_API_CALL(kind, name)                                                                                       \
    if (std::strcmp(#kind, "INIT") == 0 || std::strcmp(#kind, "SET") == 0 || std::strcmp(#kind, "ADD") == 0 ||         \
        std::strcmp(#kind, "DEL") == 0)                                                                                \
        s.insert(#name);
#include "npd_api_calls.def"
#undef NPD_API_CALL
        return s;
    }();
    uint64_t n = 0;
    for (const auto &[name, count] : npd_sim::call_counts())
        if (writes.count(name) != 0)
            n += count;
    return n;
}

namespace {

void set_down(bool down) {
    std::lock_guard<std::mutex> g(s_mu);
    s_down = down;
}

} // namespace

std::string SimRestartResult::line() const {
    char head[128];
    std::snprintf(head, sizeof head, "restart %s: %.1f ms, %llu processor writes, ", warm ? "warm" : "cold", ms,
                  static_cast<unsigned long long>(writes));
    return head + (difference.empty() ? std::string("state equal") : "state differs: " + difference);
}

void sim_set_warm_journal(const std::string &path) {
    std::lock_guard<std::mutex> g(s_mu);
    s_warm_journal = path;
}

const std::string &sim_warm_journal() { return s_warm_journal; }

bool sim_library_down() {
    std::lock_guard<std::mutex> g(s_mu);
    return s_down;
}

void sim_note_link_change(uint32_t phy_port, uint32_t up) {
    std::lock_guard<std::mutex> g(s_mu);
    s_links_changed[phy_port] = up;
}

bool sim_end_library(std::string &error) {
    npd_sim::detach_library();
    vnetdev_sim::shutdown();
    if (!bep_sim::stop_tasks(kTaskStopMs)) {
        error = "a task of the library did not stop";
        return false;
    }
    shell_sim::forget_node_commands();
    if (!sim_library_reset(error))
        return false;
    bep_sim::forget_locks();
    vnetdev_sim::restart();
    sim_relay_library_restarted();
    return true;
}

SimRestartResult sim_restart(bool warm) {
    SimRestartResult r;
    r.warm = warm;
    auto start = std::chrono::steady_clock::now();
    const uint64_t writes_before = sim_processor_writes();
    const std::string processor_before = processor_state();
    start = std::chrono::steady_clock::now();
    set_down(true);

    // The process ends; the picture of the library is taken once its tasks stand still.
    Picture before;
    bool ended = false;
    {
        npd_sim::detach_library();
        vnetdev_sim::shutdown();
        ended = bep_sim::stop_tasks(kTaskStopMs);
        if (ended) {
            /* the pictures for the comparison are no part of the restart's time */
            const auto pictures = std::chrono::steady_clock::now();
            before.memory.emplace();
            before.listed = listed_records();
            before.config = running_config();
            before.processor = processor_before;
            start += std::chrono::steady_clock::now() - pictures;
            ended = sim_end_library(r.error);
        } else {
            r.error = "a task of the library did not stop";
        }
    }
    if (!ended) {
        set_down(false);
        return r;
    }

    // A new process starts the card.
    r.ok = sim_start_card(true, warm);
    std::map<uint32_t, uint32_t> links;
    {
        std::lock_guard<std::mutex> g(s_mu);
        s_down = false;
        links.swap(s_links_changed);
    }
    // The host reports what changed on the uplinks while it was away.
    for (const auto &[port, up] : links)
        sim_link_changed(port, up);
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    r.writes = sim_processor_writes() - writes_before;
    if (!r.ok)
        r.error = "the start-up failed";
    r.difference = difference(before);
    return r;
}

namespace {

int cmd_restart(struct vty *vty, bool warm) {
    const SimRestartResult r = sim_restart(warm);
    if (!r.ok)
        return sim_fail(vty, "restart " + std::string(warm ? "warm" : "cold") + ": " + r.error);
    vty_out(vty, "%s\r\n", r.line().c_str());
    return CMD_SUCCESS;
}

int cmd_restart_warm(cmd_element *, struct vty *vty, int, const char *[]) { return cmd_restart(vty, true); }
int cmd_restart_cold(cmd_element *, struct vty *vty, int, const char *[]) { return cmd_restart(vty, false); }

#define SIM_DOC "Commands of the simulated card\n"
const SimCommand kRestart[] = {
    {"sim restart warm",
     SIM_DOC "Restart the control process: the library's tasks stop, its memory is as at a process start, "
             "the processor runs on\nWarm start: the library rebuilds its tables from its journal and writes "
             "nothing to the processor\n",
     "restart the control process, warm start (no frame lost)", cmd_restart_warm},
    {"sim restart cold",
     SIM_DOC "Restart the control process: the library's tasks stop, its memory is as at a process start, "
             "the processor runs on\nCold start: the processor is initialised again and the card starts empty\n",
     "restart the control process, cold start (the card starts empty)", cmd_restart_cold},
};
#undef SIM_DOC

const bool s_commands = (sim_add_commands(kRestart), true);

} // namespace
