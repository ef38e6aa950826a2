// The simulated card: the switch driver library loaded against the stand-ins
// of the processor driver, the OS layer, the card services and the host
// shell.  It checks its options, brings the card up through the library's
// two start-up stages, plays the host's part (the uplinks enabled, the relay
// of trapped frames, the processor's clock in real time), prints what
// happened, and then runs the host shell interactively, or a script, with
// the library's diagnostic commands and the simulator's own (sim ...).
#include "sim_app.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "card_sim.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_journal.h"
#include "qmdrv_switch_port.h"
#include "qmdrv_switch_start.h"
#include "shell_sim.h"
#include "sim_commands.h"
#include "sim_reference.h"
#include "sim_relay.h"
#include "sim_restart.h"
#include "sim_replay.h"
#include "sim_tap.h"
#include "sim_traffic.h"
#include "vro_cli.h"

namespace {

struct Options {
    int slot = 1;
    bool slave = false;
    bool batch = false;
    bool quiet = false;
    bool keep_going = false;
    bool help = false;
    std::string trace;
    std::string json;
    std::string script;
    std::string reference;
    std::string journal;
    std::string warm_journal;
    std::string replay;
    std::string compare;
    bool version = false;
};

const char kUsage[] = "usage: qmdrv_sim [options]\n"
                      "  --slot N          slot number the card reports, 0-255 (default 1)\n"
                      "  --slave           the card is the slave card (default: the host card)\n"
                      "  --trace FILE      write the processor driver's call trace to FILE, started\n"
                      "                    anew (\"-\": to standard output, among the other output)\n"
                      "  --json FILE       write the processor state as JSON to FILE after start-up\n"
                      "  --script FILE     run the command lines of FILE instead of the interactive\n"
                      "                    shell (standard input that is not a terminal is run the\n"
                      "                    same way)\n"
                      "  --keep-going      in a script, go on after a failing line; in a replay, after\n"
                      "                    a call whose result differs\n"
                      "  --journal FILE    record the journal of the calls that change the card's\n"
                      "                    state into FILE from the start (each line written at once;\n"
                      "                    a FILE there already is kept as FILE.1)\n"
                      "  --warm-journal FILE  keep the warm-start journal in FILE (started anew by\n"
                      "                    the start-up; sim restart warm reads it); without it a\n"
                      "                    file of the simulator's own in $TMPDIR, removed at the end\n"
                      "  --replay FILE     replay a journal (or a running configuration): start the\n"
                      "                    card unless the journal does, make its calls and stop at\n"
                      "                    the first whose result differs from the recorded one;\n"
                      "                    then run --script FILE if given, else exit\n"
                      "  --compare TRACE   with --replay: compare the processor call trace of the\n"
                      "                    replay with TRACE (a --trace file or a golden trace) and\n"
                      "                    report the first difference\n"
                      "  --batch           start up, print the report and exit without the shell\n"
                      "  --quiet           leave out the start-up report\n"
                      "  --reference FILE  write the command reference (Markdown) to FILE and exit\n"
                      "  --version         print the simulator's and the library's versions and exit\n"
                      "  --help            this text\n"
                      "Exit status: 0; 1 when start-up or a script line failed, or a replay differed;\n"
                      "2 for a bad option or a journal that cannot be read.\n"
                      "In the shell: ? lists what may come next, help explains, sim help lists the\n"
                      "simulator's own commands.\n";

/*
 * The library's version is that of the file the dynamic linker loaded: its
 * name after ".so." once the links are resolved (libqmdrv_switch.so.1.0.0).
 */
int print_version() {
    std::printf("qmdrv_sim %s\n", QMDRV_SIM_VERSION);
    Dl_info info{};
    char path[PATH_MAX];
    const char *version = nullptr;
    if (dladdr(reinterpret_cast<void *>(&qmdrv_switch_init), &info) != 0 && info.dli_fname != nullptr &&
        realpath(info.dli_fname, path) != nullptr) {
        const char *so = std::strstr(path, ".so.");
        version = so != nullptr ? so + 4 : nullptr;
    }
    if (version != nullptr)
        std::printf("libqmdrv_switch %s (%s)\n", version, path);
    else
        std::printf("libqmdrv_switch: version unknown\n");
    return 0;
}

// Writes to standard error and returns 2, so a caller can report and leave in one statement. Later
// stages use it as well as parse: a script or trace file that cannot be opened after parsing also
// ends the run with 2.
int refuse(const std::string &message) {
    std::fprintf(stderr, "qmdrv_sim: %s\n", message.c_str());
    return 2;
}

// Tries the file by opening it in append mode: existing content stays as it is, but a missing file
// is created empty. On failure errno still comes from fopen, and parse puts its text into the
// message.
bool can_write(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "a");
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

bool get_slot(const std::string &text, int &out) {
    // At most three digits reach atoi, so it cannot overflow and a sign never gets through. "007"
    // gives 7, "256" passes this test but fails the next one, and "-1" fails here on the minus.
    // The output is written only on success, so the default slot survives a refusal.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int v = std::atoi(text.c_str());
    if (v > 255)
        return false;
    out = v;
    return true;
}

// 0 when the options are good, else the exit status (message written).
int parse(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return !out.empty();
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--slot") {
            if (!value(v))
                return refuse("--slot needs a number from 0 to 255");
            if (!get_slot(v, o.slot))
                return refuse("--slot " + v + ": the slot is a number from 0 to 255");
        } else if (a == "--slave") {
            o.slave = true;
        } else if (a == "--trace") {
            if (!value(o.trace))
                return refuse("--trace needs a file name, or - for standard output");
            if (o.trace != "-" && !can_write(o.trace))
                return refuse("--trace " + o.trace + ": cannot write the file (" + std::strerror(errno) + ")");
        } else if (a == "--json") {
            if (!value(o.json))
                return refuse("--json needs a file name");
            if (!can_write(o.json))
                return refuse("--json " + o.json + ": cannot write the file (" + std::strerror(errno) + ")");
        } else if (a == "--script") {
            if (!value(o.script))
                return refuse("--script needs a file name");
            if (access(o.script.c_str(), R_OK) != 0)
                return refuse("--script " + o.script + ": cannot read the file (" + std::strerror(errno) + ")");
        } else if (a == "--reference") {
            if (!value(o.reference))
                return refuse("--reference needs a file name");
            if (!can_write(o.reference))
                return refuse("--reference " + o.reference + ": cannot write the file (" + std::strerror(errno) + ")");
        } else if (a == "--warm-journal") {
            if (!value(o.warm_journal))
                return refuse("--warm-journal needs a file name");
            if (!can_write(o.warm_journal))
                return refuse("--warm-journal " + o.warm_journal + ": cannot write the file (" + std::strerror(errno) +
                              ")");
        } else if (a == "--journal") {
            if (!value(o.journal))
                return refuse("--journal needs a file name");
            if (!can_write(o.journal))
                return refuse("--journal " + o.journal + ": cannot write the file (" + std::strerror(errno) + ")");
        } else if (a == "--replay") {
            if (!value(o.replay))
                return refuse("--replay needs a file name");
            if (access(o.replay.c_str(), R_OK) != 0)
                return refuse("--replay " + o.replay + ": cannot read the file (" + std::strerror(errno) + ")");
        } else if (a == "--compare") {
            if (!value(o.compare))
                return refuse("--compare needs a file name");
            if (access(o.compare.c_str(), R_OK) != 0)
                return refuse("--compare " + o.compare + ": cannot read the file (" + std::strerror(errno) + ")");
        } else if (a == "--keep-going") {
            o.keep_going = true;
        } else if (a == "--batch") {
            o.batch = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else {
            return refuse("unknown option " + a + " (--help lists the options)");
        }
    }
    if (!o.compare.empty() && o.replay.empty())
        return refuse("--compare goes with --replay");
    return 0;
}

void step(const char *name, int32_t rc) { std::printf("  %-44s %s (%d)\n", name, rc == 0 ? "ok" : "FAILED", rc); }

// Sums the per-node lists, so a command listed in two nodes counts twice. start_up calls it before
// run_shell installs the sim commands, so those are not in the figure.
size_t commands_registered() {
    size_t n = 0;
    for (const shell_sim::NodeInfo &i : shell_sim::named_nodes())
        n += shell_sim::installed(i.node).size();
    return n;
}

} // namespace

// Runs both stages and plays the host's part; true when all of it succeeded.
bool sim_start_card(bool quiet, bool warm) {
    npd_sim::set_link_notify(sim_link_changed);
    if (!quiet)
        std::printf("Starting the card's switch (stage 1%s):\n", warm ? ", warm start" : "");
    const std::string &journal = sim_warm_journal();
    const int32_t rc0 = qmdrv_switch_set_start_mode(warm ? QMDRV_START_WARM : QMDRV_START_COLD,
                                                    journal.empty() ? nullptr : journal.c_str());
    if (rc0 != 0 && warm)
        return false;
    const int32_t rc1 = qmdrv_switch_init(0, 1);
    if (!quiet) {
        step("qmdrv_switch_init(0, 1)", rc1);
        std::printf("\nRegistering the diagnostic commands (stage 2):\n");
    }
    std::fflush(stdout);
    const int32_t rc2 = qmdrv_switch_init(0, 2);
    std::printf("\n"); // the stage's own message has no line end
    // The host's part: it enables the uplinks (after a warm start they are as
    // the card kept them; a warm start that had to initialise the processor
    // reports a cold one) and takes what the card traps.
    qmdrv_start_report started{};
    (void)qmdrv_switch_get_start_report(&started);
    const bool kept = warm && started.mode == QMDRV_START_WARM;
    const int32_t rc3 = kept ? 0 : qmdrv_switch_set_port_enable(0, SWITCH_LPORT_UPLINK, 1);
    const int32_t rc4 = sim_relay_start();
    npd_sim::use_real_clock(true);
    if (!quiet) {
        step("qmdrv_switch_init(0, 2)", rc2);
        std::printf("\nThe host's part:\n");
        step("qmdrv_switch_set_port_enable(0, 33, 1)", rc3);
        step("qmdrv_switch_reg_rx_handle(0, 100, relay)", rc4);
        std::printf("\nCPU MAC address: ");
        for (int i = 0; i < 6; ++i)
            std::printf("%02x%s", g_cpu_addr[i], i < 5 ? ":" : "\n");
        std::printf("Processor driver: %llu calls, %u flows, %u VS VLANs\n",
                    static_cast<unsigned long long>(npd_sim::total_calls()), npd_sim::flow_count(),
                    npd_sim::vsvlan_count());
        for (const auto &[name, n] : npd_sim::call_counts())
            std::printf("  %-44s %llu\n", name.c_str(), static_cast<unsigned long long>(n));
        std::printf("Diagnostic commands registered: %zu (", commands_registered());
        bool first = true;
        for (const shell_sim::NodeInfo &i : shell_sim::named_nodes()) {
            std::printf("%s%zu in %s", first ? "" : ", ", shell_sim::installed(i.node).size(), i.name);
            first = false;
        }
        std::printf(")\n");
    }
    std::fflush(stdout);
    return rc1 == 0 && rc2 == 0 && rc3 == 0 && rc4 == 0;
}

namespace {

// Builds the reference without starting the card: only the two command registrations run, since
// the text describes commands and not state. Both must come before sim_command_reference. Their
// results are ignored, and a file error gives 2.
int write_reference(const std::string &path) {
    (void)switch_cli_cmd_init();
    (void)sim_install_commands();
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return refuse("--reference " + path + ": cannot write the file");
    const std::string md = sim_command_reference();
    const bool ok = std::fwrite(md.data(), 1, md.size(), f) == md.size();
    // fclose stands first in the test so that the file is closed even after a short write. Its
    // result matters too, because buffered text may reach the disk only at this point and fail
    // there.
    if (std::fclose(f) != 0 || !ok)
        return refuse("--reference " + path + ": writing failed");
    return 0;
}

// With HOME set to /root this gives /root/.qmdrv_sim_history. It gives an empty name when HOME is
// unset or empty, rather than a path at the root of the file system.
std::string history_file() {
    const char *home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return "";
    return std::string(home) + "/.qmdrv_sim_history";
}

// The warm-start journal of the run: the one given, else a file of the
// simulator's own, removed at the end.
class WarmJournal {
public:
    explicit WarmJournal(const std::string &given) {
        if (!given.empty()) {
            sim_set_warm_journal(given);
            return;
        }
        static unsigned runs = 0;
        const char *dir = std::getenv("TMPDIR");
        own_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/qmdrv_sim-" + std::to_string(getpid()) +
               "-" + std::to_string(++runs) + ".journal";
        sim_set_warm_journal(own_);
    }
    ~WarmJournal() {
        if (!own_.empty())
            (void)std::remove(own_.c_str());
        sim_set_warm_journal("");
    }
    WarmJournal(const WarmJournal &) = delete;
    WarmJournal &operator=(const WarmJournal &) = delete;

private:
    std::string own_;
};

int run_shell(const Options &o) {
    // Done after start-up, so the library's commands are registered first. A refused command
    // brings only a warning; the shell still runs with the others and the exit status does not
    // change.
    if (sim_install_commands() != 0)
        std::fprintf(stderr, "qmdrv_sim: the shell refused some of the simulator's commands\n");
    struct vty *vty = shell_sim::create_file_session(stdout);
    shell_sim::ReaderOptions ro;
    ro.keep_going = o.keep_going;
    int status = 0;
    // A script file wins over a terminal. Without one, piped or redirected input is run as a
    // script, so a failing line can set the exit status; an interactive session returns 0 whatever
    // its commands answered.
    const bool from_terminal = o.script.empty() && isatty(STDIN_FILENO) != 0;
    if (from_terminal) {
        if (!o.quiet)
            std::printf("\nHost shell: ? lists what may come next, Tab completes, help explains,\n"
                        "sim help lists the simulator's own commands, exit leaves.\n");
        ro.history_file = history_file();
        shell_sim::run_interactive(vty, ro);
    } else {
        // parse only tested that the script was readable, so opening it can still fail here, for
        // example when it was removed meanwhile. The session already exists by then and has to be
        // destroyed on this path too.
        std::FILE *in = o.script.empty() ? stdin : std::fopen(o.script.c_str(), "r");
        if (in == nullptr) {
            shell_sim::destroy_session(vty);
            return refuse("--script " + o.script + ": cannot read the file");
        }
        const shell_sim::ScriptResult r = shell_sim::run_script(vty, in, ro);
        // Standard input was not opened here, so it is left open; only the script file belongs to
        // this function.
        if (in != stdin)
            std::fclose(in);
        // Tells a script cut short at its first failure from one that ran on with --keep-going and
        // had failures. Either way the status below depends on the failed count, so running on
        // does not turn a failure into success.
        if (r.stopped)
            std::fprintf(stderr, "qmdrv_sim: stopped at line %u, which failed (--keep-going runs on)\n",
                         r.first_failed);
        else if (r.failed > 0)
            std::fprintf(stderr, "qmdrv_sim: %u of %u lines failed, the first at line %u\n", r.failed, r.run,
                         r.first_failed);
        status = r.failed > 0 ? 1 : 0;
    }
    shell_sim::destroy_session(vty);
    return status;
}

} // namespace

int qmdrv_sim_main(int argc, char **argv) {
    Options o;
    if (int status = parse(argc, argv, o); status != 0)
        return status;
    if (o.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (o.version)
        return print_version();
    if (!o.reference.empty())
        return write_reference(o.reference);

    card_sim_set_slot(static_cast<uint8_t>(o.slot));
    card_sim_set_slave(o.slave ? 1 : 0);
    if (!sim_trace_start(o.trace))
        return refuse("--trace " + o.trace + ": cannot write the trace");
    if (!o.journal.empty() && qmdrv_switch_journal_file(o.journal.c_str(), 0, 0, QMDRV_JOURNAL_FLUSH_LINE) != QMDRV_OK)
        return refuse("--journal " + o.journal + ": cannot write the journal");
    const WarmJournal warm(o.warm_journal);

    if (!o.replay.empty()) {
        SimReplay r;
        r.journal = o.replay;
        r.trace = o.compare;
        r.keep_going = o.keep_going;
        const int replayed = sim_replay(r);
        if (replayed == 2 || o.script.empty())
            return replayed;
        const int shell_status = run_shell(o);
        sim_tap_remove_all();
        return replayed != 0 ? replayed : shell_status;
    }

    int status = sim_start_card(o.quiet) ? 0 : 1;
    if (status != 0)
        std::fprintf(stderr, "qmdrv_sim: start-up failed\n");
    if (!o.json.empty() && !npd_sim::dump_json_file(o.json)) {
        std::fprintf(stderr, "qmdrv_sim: cannot write the state to %s%s\n", o.json.c_str(),
                     npd_sim::json_available() ? "" : " (JSON support is not built in)");
        status = 1;
    }
    if (o.batch)
        return status;
    const int shell_status = run_shell(o);
    sim_traffic_stop_all();
    sim_tap_remove_all();
    return status != 0 ? status : shell_status;
}
