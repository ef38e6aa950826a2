// The simulator's replay of a journal, and "sim state compare" (sim_replay.h).
#include "sim_replay.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "npd_sim.h"
#include "sim_app.h"
#include "sim_commands.h"
#include "sim_journal.h"

namespace {

// Trace lines kept for the comparison: a whole card's provisioning.
constexpr size_t kTraceLines = size_t{1} << 22;

// Returns the exit status, so that a caller can report and leave in one statement. Standard error
// keeps the reason apart from the replay's report on standard output.
int cant(const std::string &what) {
    std::fprintf(stderr, "qmdrv_sim: %s\n", what.c_str());
    return 2;
}

int cmd_state_compare(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 1)
        return sim_fail(vty, "sim state compare needs the file of a state (sim state json FILE)");
    std::ifstream in(argv[0]);
    if (!in)
        return sim_fail(vty, std::string("cannot read ") + argv[0]);
    // An empty file opens without error and is compared as empty text.
    std::stringstream ss;
    ss << in.rdbuf();
    // The saved state goes first and the live one second; an empty result means that they agree.
    const std::string d = sim_journal::state_difference(ss.str(), npd_sim::dump_json(-1));
    return sim_answer(vty, d.empty() ? "" : "state differs: " + d, "state equal");
}

#define SIM_DOC "Commands of the simulated card\n"
const SimCommand kReplayCommands[] = {
    {"sim state compare <file>",
     SIM_DOC "Processor state\nCompare with a state written before, flows by what they carry (call counters aside)\n"
             "File of the state (sim state json)\n",
     "compare the processor state with one written by sim state json", cmd_state_compare},
};
#undef SIM_DOC

// Registers the command during static initialisation; the comma expression only gives the constant
// a value.
const bool s_replay_commands = (sim_add_commands(kReplayCommands), true);

} // namespace

int sim_replay(const SimReplay &r) {
    (void)s_replay_commands;
    sim_journal::Journal journal;
    std::string error;
    if (!sim_journal::read_file(r.journal, journal, error))
        return cant("--replay " + r.journal + ": " + error);
    std::vector<std::string> kept;
    // Both files are read before the card is touched, so an unreadable one ends the run with
    // status 2 and nothing started.
    if (!r.trace.empty() && !sim_journal::read_trace(r.trace, kept))
        return cant("--compare " + r.trace + ": cannot read the trace");
    const bool start = sim_journal::needs_a_started_card(journal);
    if (start && !sim_start_card(true))
        return cant("start-up failed");
    if (!start)
        npd_sim::set_link_notify(sim_link_changed); // the host's part, as at a start-up
    // Recording begins after sim_start_card, so its calls stay out of the comparison; when the
    // journal itself starts the card, those start-up calls are part of the trace.
    if (!r.trace.empty()) {
        npd_sim::trace_to_ring(kTraceLines);
        npd_sim::trace_clear();
    }
    sim_journal::ReplayOptions options;
    options.keep_going = r.keep_going;
    options.note = [](const std::string &note) { std::printf("replay: %s\n", note.c_str()); };
    const sim_journal::ReplayResult result = sim_journal::replay(journal, options);
    for (const sim_journal::Difference &d : result.differences)
        std::printf("replay: %s\n", d.report().c_str());
    std::printf("replay: %zu calls made%s, %zu skipped, %zu differ%s\n", result.performed,
                start ? " on the started card" : "", result.skipped, result.differences.size(),
                result.stopped ? " (stopped at the first; --keep-going goes on)" : "");
    // A replay that stopped early still has its trace compared, over the calls made up to then, so
    // one cause can be reported twice.
    bool same = result.differences.empty();
    if (!r.trace.empty()) {
        const std::vector<std::string> got = npd_sim::trace_lines();
        npd_sim::trace_off();
        const sim_journal::TraceComparison c = sim_journal::compare_traces(kept, got);
        // Adds the line end only where a report lacks one; an empty report prints nothing.
        std::printf("%s%s", c.report.c_str(), c.report.empty() || c.report.back() == '\n' ? "" : "\n");
        same = same && c.equal;
    }
    std::fflush(stdout);
    return same ? 0 : 1;
}
