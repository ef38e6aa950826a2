// The simulator's own commands: the processor's links and temperature, fault
// rules, the processor state (summary, one object, JSON to a file), the
// driver call trace and call counts.  Each command checks its words and
// answers an error (CMD_WARNING) when it cannot do what it was asked.
#include "sim_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "npd_sim.h"
#include "qmdrv_switch_port.h"
#include "shell_sim.h"
#include "sim_restart.h"
#include "vro_port.h"

#if NPD_SIM_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

namespace {

// ------------------------------------------------------------ table

struct Table {
    // Guards the three members below. install_row takes no lock itself and relies on its caller
    // holding this one.
    std::mutex mu;
    std::vector<SimCommand> rows;
    // A deque leaves its earlier elements where they are when push_back adds one. A vector would
    // move them as it grows, and the shell's pointers would then lead nowhere.
    std::deque<cmd_element> records; // the shell keeps pointers to them
    // Set once sim_install_commands has gone through the rows. From then on sim_add_commands hands
    // a new row to the shell at once, since no later pass would pick it up.
    bool installed = false;
};

// The table is made on the first call, so static initialisers in several source files can add rows
// whatever order they run in. It is never deleted and so outlasts static destructors too.
Table &table() {
    static Table *t = new Table; // lives as long as the process
    return *t;
}

// Needs t.mu held. The record goes into the deque first, because the address given to the shell
// has to be its final one. The answer is 0 or 1 so that a caller can add up the refusals; a
// refused record stays in the deque.
int install_row(Table &t, const SimCommand &row) {
    t.records.push_back(cmd_element{row.syntax, row.handler, row.doc, {}, row.syntax});
    return shell_sim::install_global(&t.records.back()) == 0 ? 0 : 1;
}

// ------------------------------------------------------------ helpers

int fail(struct vty *vty, const std::string &message) { return sim_fail(vty, message); }

// A whole decimal number, optionally negative, within lo-hi.
bool get_int(const char *text, long lo, long hi, long &out) {
    if (text == nullptr || *text == '\0')
        return false;
    // strtol reports an overflow through errno and never clears it, so a value left by an earlier
    // call would make a good number look bad.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    // The end pointer must have reached the end of the text: "12x" stops at the x and is refused.
    // With lo = -40, "-41" is refused as well. On a refusal out keeps its old value.
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

uint32_t number(const char *text) { return sim_number(text); }

const char *up_down(uint32_t link) { return link != 0 ? "up" : "down"; }

// A port the simulator does not have reads as down, which spares the callers a null check.
uint32_t port_link(uint32_t phy) {
    const npd_sim::Port *p = npd_sim::port(phy);
    return p != nullptr ? p->link : 0;
}

// ------------------------------------------------------------ link and temperature

std::mutex s_link_mu;
// The library's latest answer to a link change, and whether that change was of an uplink.
// sim_link_changed writes both and cmd_link reads them, under s_link_mu.
int32_t s_link_result = 0;
bool s_link_told = false;

int cmd_link(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 2)
        return fail(vty, "sim link needs a port and up or down");
    const uint32_t port = number(argv[0]);
    const uint32_t up = std::strcmp(argv[1], "up") == 0 ? 1 : 0;
    // A port already in the wanted state is left alone, so repeating the command does not make the
    // library decide about its uplinks again.
    if (port_link(port) == up) {
        vty_out(vty, "port %u link already %s\r\n", port, up_down(up));
        return CMD_SUCCESS;
    }
    {
        // Cleared before the change, so a true found afterwards comes from a notification that
        // arrived since. The block ends before set_link because sim_link_changed takes the same
        // mutex; a notification on this thread would otherwise deadlock.
        std::lock_guard<std::mutex> lock(s_link_mu);
        s_link_told = false;
    }
    npd_sim::set_link(port, up);
    vty_out(vty, "port %u link %s\r\n", port, up_down(up));
    int32_t result = 0;
    bool told = false;
    {
        std::lock_guard<std::mutex> lock(s_link_mu);
        result = s_link_result;
        told = s_link_told;
    }
    // The flag stays false for a port that is no uplink, and while the library is down. There is
    // then no decision to show and the command ends with the link line alone.
    if (!told)
        return CMD_SUCCESS;
    vty_out(vty, "uplinks: port 52 %s, port 48 %s; %s\r\n", up_down(port_link(SWITCH_PPORT_UPLINK)),
            up_down(port_link(SWITCH_PPORT_UPLINK2)), g_switch_switch_port_mode == 1 ? "aggregated" : "single");
    // The link has already changed at this point. The warning concerns the library's decision, and
    // the link is not put back.
    if (result != 0)
        return fail(vty, "the library's uplink decision failed, ret = " + std::to_string(result));
    return CMD_SUCCESS;
}

int cmd_temperature(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    long celsius = 0;
    // The shell passes this word without a range of its own, so get_int does the whole check, sign
    // and limits included. -40 and 150 themselves are accepted.
    if (argc != 1 || !get_int(argv[0], -40, 150, celsius))
        return fail(vty, "the temperature is a whole number of degrees from -40 to 150");
    npd_sim::set_temperature(static_cast<int32_t>(celsius));
    vty_out(vty, "chip temperature %ld C\r\n", celsius);
    return CMD_SUCCESS;
}

// ------------------------------------------------------------ faults

int cmd_fault_next(cmd_element *, struct vty *vty, int, const char *[]) {
    const int id = npd_sim::fail_nth(1);
    vty_out(vty, "the next processor call fails with 0x%x (rule %d)\r\n", npd_sim::kErrInjected, id);
    return CMD_SUCCESS;
}

int cmd_fault_call(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 1)
        return fail(vty, "sim fault call needs a function name");
    const std::vector<std::string> names = npd_sim::function_names();
    // A misspelt name is answered at once, before a rule is made for a call that might never come.
    if (std::find(names.begin(), names.end(), argv[0]) == names.end())
        return fail(vty, std::string("the processor driver has no call ") + argv[0] +
                             " (sim calls lists those made so far)");
    const int id = npd_sim::fail_call(argv[0]);
    vty_out(vty, "the next call of %s fails with 0x%x (rule %d)\r\n", argv[0], npd_sim::kErrInjected, id);
    return CMD_SUCCESS;
}

int cmd_fault_clear(cmd_element *, struct vty *vty, int, const char *[]) {
    npd_sim::clear_faults();
    vty_out(vty, "fault rules cleared; %llu failures injected so far\r\n",
            static_cast<unsigned long long>(npd_sim::injected_total()));
    return CMD_SUCCESS;
}

// ------------------------------------------------------------ trace

struct TraceState {
    std::mutex mu;
    // Where the trace goes now, as against configured, which is where it goes when switched on.
    // Switching off resets this one and leaves the other.
    SimTraceSink sink = SimTraceSink::Off;
    SimTraceSink configured = SimTraceSink::Ring; // where "sim trace on" sends it
    // Has a meaning when configured is File; for the ring and standard output it stays empty.
    std::string file;
};

TraceState &trace_state() {
    static TraceState *t = new TraceState; // lives as long as the process
    return *t;
}

const char *kStdoutPath = "/dev/stdout";

// Opens the sink and records nothing: the callers hold the trace mutex and set t.sink after a
// true. The ring branch answers true in each case, so a failure can come from the two file sinks
// alone.
bool open_trace(SimTraceSink sink, const std::string &file) {
    if (sink == SimTraceSink::Ring) {
        npd_sim::trace_to_ring(4096);
        return true;
    }
    return npd_sim::trace_to_file(sink == SimTraceSink::Stdout ? kStdoutPath : file);
}

// Reads the whole file but holds at most n lines after each step: with n = 2 and lines a, b, c the
// deque ends as b, c. A file that cannot be opened gives an empty list, not an error.
std::vector<std::string> file_tail(const std::string &path, size_t n) {
    std::ifstream in(path);
    std::deque<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
        if (lines.size() > n)
            lines.pop_front();
    }
    return {lines.begin(), lines.end()};
}

int cmd_trace_on(cmd_element *, struct vty *vty, int, const char *[]) {
    TraceState &t = trace_state();
    std::lock_guard<std::mutex> lock(t.mu);
    // On a failure t.sink is left as it was, so "sim state" does not report a trace that never
    // started.
    if (!open_trace(t.configured, t.file))
        return fail(vty, "cannot write the trace to " + t.file);
    t.sink = t.configured;
    vty_out(vty, "call trace on (%s)\r\n",
            t.sink == SimTraceSink::Ring     ? "sim trace last N shows it"
            : t.sink == SimTraceSink::Stdout ? "standard output"
                                             : t.file.c_str());
    return CMD_SUCCESS;
}

int cmd_trace_off(cmd_element *, struct vty *vty, int, const char *[]) {
    TraceState &t = trace_state();
    std::lock_guard<std::mutex> lock(t.mu);
    npd_sim::trace_off();
    // configured and file are kept, so a later "sim trace on" goes back to the same place.
    t.sink = SimTraceSink::Off;
    vty_out(vty, "call trace off\r\n");
    return CMD_SUCCESS;
}

int cmd_trace_last(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 1)
        return fail(vty, "sim trace last needs a number of lines");
    const size_t n = number(argv[0]);
    std::vector<std::string> lines;
    {
        TraceState &t = trace_state();
        std::lock_guard<std::mutex> lock(t.mu);
        // What went to standard output is not kept anywhere this command could read it back from.
        if (t.sink == SimTraceSink::Stdout)
            return fail(vty, "the trace goes to standard output");
        if (t.sink == SimTraceSink::File) {
            lines = file_tail(t.file, n);
        } else {
            lines = npd_sim::trace_lines();
            // An Off sink alone is no error: lines still held in memory after "sim trace off" are
            // shown. The command refuses only when there are none.
            if (lines.empty() && t.sink == SimTraceSink::Off)
                return fail(vty, "the call trace is off (sim trace on)");
            if (lines.size() > n)
                lines.erase(lines.begin(), lines.end() - static_cast<long>(n));
        }
    }
    for (const std::string &l : lines)
        vty_out(vty, "%s\r\n", l.c_str());
    return CMD_SUCCESS;
}

int cmd_calls(cmd_element *, struct vty *vty, int, const char *[]) {
    for (const auto &[name, n] : npd_sim::call_counts())
        vty_out(vty, "  %-44s %llu\r\n", name.c_str(), static_cast<unsigned long long>(n));
    vty_out(vty, "  %-44s %llu\r\n", "total", static_cast<unsigned long long>(npd_sim::total_calls()));
    return CMD_SUCCESS;
}

// ------------------------------------------------------------ state

const char *trace_text(SimTraceSink s) {
    switch (s) {
    case SimTraceSink::Off:
        return "off";
    case SimTraceSink::Ring:
        return "on (ring)";
    case SimTraceSink::File:
        return "on (file)";
    case SimTraceSink::Stdout:
        return "on (standard output)";
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so a
    // compiler can warn when a new sink lacks its case.
    return "?";
}

int cmd_state(cmd_element *, struct vty *vty, int, const char *[]) {
    SimTraceSink sink;
    {
        // The sink is copied and the trace mutex released before the state lock is taken, so this
        // command never holds both and adds no lock order to respect.
        TraceState &t = trace_state();
        std::lock_guard<std::mutex> lock(t.mu);
        sink = t.sink;
    }
    // Held until the summary is written, so that the figures read from the state belong to the
    // same moment.
    auto lock = npd_sim::lock_state();
    const npd_sim::State &s = npd_sim::state();
    vty_out(vty, "processor: %s, %llu calls, %llu failures injected\r\n",
            s.initialised ? "initialised" : "not initialised", static_cast<unsigned long long>(npd_sim::total_calls()),
            static_cast<unsigned long long>(npd_sim::injected_total()));
    vty_out(vty, "flows %u, VS VLANs %u, tunnels %zu, MAC entries %u, multicast groups %u\r\n", npd_sim::flow_count(),
            npd_sim::vsvlan_count(), s.tunnels.size(), npd_sim::mac_count(), npd_sim::mc_group_count());
    vty_out(vty, "uplinks: port 52 link %s, port 48 link %s; library: %s\r\n", up_down(port_link(SWITCH_PPORT_UPLINK)),
            up_down(port_link(SWITCH_PPORT_UPLINK2)), g_switch_switch_port_mode == 1 ? "aggregated" : "single");
    vty_out(vty, "CPU frames: %llu trapped, %llu sent\r\n", static_cast<unsigned long long>(s.trapped_total),
            static_cast<unsigned long long>(s.sent_total));
    vty_out(vty, "temperature %d C, call trace %s\r\n", s.temperature, trace_text(sink));
    return CMD_SUCCESS;
}

#if NPD_SIM_HAVE_JSON
// The object of one section of the state dump whose key field has a value.
int show_object(struct vty *vty, const char *section, const char *key, uint32_t value, const std::string &what) {
    const nlohmann::json dump = nlohmann::json::parse(npd_sim::dump_json(0));
    for (const auto &o : dump.value(section, nlohmann::json::array())) {
        // An object without the key counts as UINT32_MAX, far above the ids and indexes the
        // commands can ask for, so it never matches. The first match ends the search.
        if (o.value(key, UINT32_MAX) == value) {
            vty_out(vty, "%s\r\n", o.dump(2).c_str());
            return CMD_SUCCESS;
        }
    }
    return fail(vty, what + " is not in the processor");
}
#else
// Same signature as the JSON version, so the flow and VS VLAN commands need no #if of their own.
int show_object(struct vty *vty, const char *, const char *, uint32_t, const std::string &) {
    return fail(vty, "the state as JSON is not built in (nlohmann-json was not found)");
}
#endif

int cmd_state_flow(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 1)
        return fail(vty, "sim state flow needs a flow id");
    const uint32_t id = number(argv[0]);
    return show_object(vty, "flows", "id", id, "flow " + std::to_string(id));
}

int cmd_state_vsvlan(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 2)
        return fail(vty, "sim state vsvlan needs a volt and a VLAN");
    const uint32_t volt = number(argv[0]), vlan = number(argv[1]);
    // The index is the volt above twelve bits of VLAN: volt 3, VLAN 100 gives 3 * 4096 + 100 =
    // 12388. The shell's limit of 4095 keeps the VLAN from running into the volt's bits.
    return show_object(vty, "vsvlans", "index", (volt << 12) | vlan,
                       "VS VLAN of volt " + std::to_string(volt) + " VLAN " + std::to_string(vlan));
}

int cmd_state_port(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 1)
        return fail(vty, "sim state port needs a physical port");
    const uint32_t phy = number(argv[0]);
    // p points into the processor's state, so the lock has to last until the final field has been
    // read.
    auto lock = npd_sim::lock_state();
    const npd_sim::Port *p = npd_sim::port(phy);
    if (p == nullptr)
        return fail(vty, "no physical port " + std::to_string(phy));
    vty_out(vty, "port %u: %s, link %s, frame max %u", phy, p->enable ? "enabled" : "disabled", up_down(p->link),
            p->frame_max);
    if (p->shaper_set)
        vty_out(vty, ", shaper cir %u pir %u", p->shaper.cir, p->shaper.pir);
    const auto &modes = npd_sim::state().switch_mode;
    // Looked up with find, so asking about a port does not add an entry to the state. A port
    // without one prints no switch mode.
    if (auto it = modes.find(phy); it != modes.end())
        vty_out(vty, ", switch mode %u", it->second);
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

int cmd_state_json(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 1)
        return fail(vty, "sim state json needs a file name");
    // Asked before writing, so the user can tell a simulator built without JSON from a file that
    // cannot be written.
    if (!npd_sim::json_available())
        return fail(vty, "the state as JSON is not built in (nlohmann-json was not found)");
    if (!npd_sim::dump_json_file(argv[0]))
        return fail(vty, std::string("cannot write ") + argv[0]);
    vty_out(vty, "processor state written to %s\r\n", argv[0]);
    return CMD_SUCCESS;
}

// Declared ahead because the table names it, while its body lists the table and comes after it.
int cmd_help(cmd_element *, struct vty *vty, int, const char *[]);

// Joined by the compiler to the literal after it, this supplies the help line of the first token,
// "sim". The rest of a row's doc needs one line for each further token: "sim link <0-255>
// [up|down]" has four tokens and four lines.
#define SIM_DOC "Commands of the simulated card\n"
const SimCommand kSimCommands[] = {
    {"sim help", SIM_DOC "List the simulator's commands\n", "the simulator's commands", cmd_help},
    {"sim link <0-255> [up|down]", SIM_DOC "Link of a physical port\nPhysical port (uplinks 52 and 48)\nUp or down\n",
     "set a port's link; the library hears of it as from the processor", cmd_link},
    {"sim temperature <celsius>", SIM_DOC "Chip temperature\nDegrees Celsius, -40 to 150\n", "set the chip temperature",
     cmd_temperature},
    {"sim fault next", SIM_DOC "Processor call failures\nThe next call, whatever it is\n",
     "fail the next processor call", cmd_fault_next},
    {"sim fault call <name>", SIM_DOC "Processor call failures\nThe next call of one function\nFunction, Npd_Api_...\n",
     "fail the next call of one processor function", cmd_fault_call},
    {"sim fault clear", SIM_DOC "Processor call failures\nClear every fault rule\n", "clear every fault rule",
     cmd_fault_clear},
    {"sim state", SIM_DOC "Processor state\n", "summary of the processor state", cmd_state},
    {"sim state flow <0-16383>", SIM_DOC "Processor state\nOne flow\nFlow id\n", "one flow, as JSON", cmd_state_flow},
    {"sim state vsvlan <0-7> <0-4095>", SIM_DOC "Processor state\nOne VS VLAN\nVolt id\nVLAN id\n",
     "one VS VLAN, as JSON", cmd_state_vsvlan},
    {"sim state port <0-255>", SIM_DOC "Processor state\nOne physical port\nPhysical port\n", "one physical port",
     cmd_state_port},
    {"sim state json <file>", SIM_DOC "Processor state\nThe whole state as JSON\nFile to write\n",
     "the whole processor state as JSON into a file", cmd_state_json},
    {"sim trace on", SIM_DOC "Processor driver call trace\nStart tracing\n",
     "trace the processor driver calls (to the --trace file, else kept in memory)", cmd_trace_on},
    {"sim trace off", SIM_DOC "Processor driver call trace\nStop tracing\n", "stop the call trace", cmd_trace_off},
    {"sim trace last <1-100000>", SIM_DOC "Processor driver call trace\nThe latest calls\nNumber of calls\n",
     "the latest calls of the trace", cmd_trace_last},
    {"sim calls", SIM_DOC "Processor driver calls made so far, by function\n", "processor driver calls by function",
     cmd_calls},
};
#undef SIM_DOC

// The comma expression adds the rows during static initialisation; the bool exists to give that
// call a place to run.
const bool s_own_commands = (sim_add_commands(kSimCommands), true);

// One column of syntax, one of summaries; a syntax longer than the column
// has its summary on the next line, in the column.
int cmd_help(cmd_element *, struct vty *vty, int, const char *[]) {
    constexpr size_t kColumn = 40;
    // sim_commands returns a copy, so the table's mutex is not held while the session is written
    // to.
    for (const SimCommand &c : sim_commands()) {
        const std::string syntax = shell_sim::syntax(c.syntax);
        if (syntax.size() <= kColumn)
            vty_out(vty, "  %-*s  %s\r\n", static_cast<int>(kColumn), syntax.c_str(), c.summary);
        else
            vty_out(vty, "  %s\r\n  %-*s  %s\r\n", syntax.c_str(), static_cast<int>(kColumn), "", c.summary);
    }
    return CMD_SUCCESS;
}

} // namespace

void sim_add_commands(const SimCommand *rows, size_t n) {
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.mu);
    for (size_t i = 0; i < n; ++i) {
        // Copies the row's pointers, not its strings. These must therefore live as long as the
        // table does, as string literals do.
        t.rows.push_back(rows[i]);
        if (t.installed)
            (void)install_row(t, rows[i]);
    }
}

int sim_fail(struct vty *vty, const std::string &message) {
    vty_out(vty, "%% %s\r\n", message.c_str());
    return CMD_WARNING;
}

// An empty why means success, so a handler can pass on the text a helper returned without testing
// it first.
int sim_answer(struct vty *vty, const std::string &why, const std::string &done) {
    if (!why.empty())
        return sim_fail(vty, why);
    vty_out(vty, "%s\r\n", done.c_str());
    return CMD_SUCCESS;
}

// Nothing is checked here: the text must not be null, and a word that is no number gives 0. Base
// 10 is fixed, so "010" is 10.
uint32_t sim_number(const char *text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); }

std::vector<SimCommand> sim_commands() {
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.mu);
    return t.rows;
}

int sim_install_commands() {
    (void)s_own_commands;
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.mu);
    int refused = 0;
    // A second call installs nothing and answers 0, so the shell does not get a row twice.
    if (!t.installed) {
        for (const SimCommand &row : t.rows)
            refused += install_row(t, row);
        t.installed = true;
    }
    return refused;
}

bool sim_trace_start(const std::string &path) {
    TraceState &t = trace_state();
    std::lock_guard<std::mutex> lock(t.mu);
    // No option leaves configured at the ring, which is where a later "sim trace on" will send the
    // calls.
    if (path.empty())
        return true;
    if (path == "-") {
        // Calls and output in the order they happen, in a file as on a terminal.
        std::fflush(stdout);
        // The trace opens /dev/stdout by its path, which for a redirected file can mean a second
        // file position. Append mode makes the program's own output go to the current end, not
        // over lines of the trace. If the flags cannot be read, the start goes on without it.
        const int flags = fcntl(STDOUT_FILENO, F_GETFL);
        if (flags >= 0)
            (void)fcntl(STDOUT_FILENO, F_SETFL, flags | O_APPEND);
        // Line buffering even when the output is a file; full buffering would hold the program's
        // lines back while the trace's lines went ahead.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        t.configured = SimTraceSink::Stdout;
    } else {
        // Opening with "w" empties the file and shows that it can be written before any setting
        // changes. It is closed again because the driver opens it by path.
        std::FILE *f = std::fopen(path.c_str(), "w"); // a new file
        if (f == nullptr)
            return false;
        std::fclose(f);
        t.configured = SimTraceSink::File;
        t.file = path;
    }
    if (!open_trace(t.configured, t.file))
        return false;
    // Set last, so a sink that failed to open is not reported as running.
    t.sink = t.configured;
    return true;
}

void sim_link_changed(uint32_t phy_port, uint32_t up) {
    if (sim_library_down()) { /* the host tells the library once it is up again */
        sim_note_link_change(phy_port, up);
        return;
    }
    uint32_t link = up;
    // The library is called without s_link_mu, which covers just the storing of its answer. It
    // takes the link state by pointer, hence the local copy.
    const int32_t result = switch_set_load_balance_port_link(phy_port, &link);
    std::lock_guard<std::mutex> lock(s_link_mu);
    s_link_result = result;
    // The library hears of the change for any port, but cmd_link prints the uplink lines only for
    // the two uplinks.
    s_link_told = phy_port == SWITCH_PPORT_UPLINK || phy_port == SWITCH_PPORT_UPLINK2;
}
