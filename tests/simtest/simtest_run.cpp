// Running simulation sequences (simtest_run.h).
#include "simtest_run.h"

#include "qmdrv_switch_start.h"
#include "sim_restart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <sstream>

#include "bep_sim.h"
#include "card_sim.h"
#include "fault_sweep_support.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_journal.h"
#include "qmdrv_switch_log.h"
#include "sim_journal.h"
#include "simtest_frames.h"
#include "simtest_model.h"
#include "test_cpu_support.h"
#include "vnetdev_sim.h"

namespace simtest {

namespace {

// ------------------------------------------------------------ the console
// The library's console lines go nowhere (a run prints thousands); the
// last few are kept for a failure's report.
std::deque<std::string> s_console;
int32_t console_sink(const char *text) {
    // The oldest line goes before the new one comes, so the queue holds 24 at most. The sink
    // answers 0 for each line.
    if (s_console.size() >= 24)
        s_console.pop_front();
    s_console.emplace_back(text);
    return 0;
}

// Stage 1 of the card: on a fresh processor, the tasks asleep on a clock
// that does not move (deterministic runs) or on the real clock.
bool start_card(bool tasks) {
    (void)qmdrv_switch_console_init(console_sink);
    // The simulated processor and its companions are emptied before the library starts, so the
    // cold start meets no objects of an earlier card. restart_card leaves this out on purpose of
    // its check: a warm start must find the processor as it was.
    npd_sim::reset();
    card_sim_reset();
    vnetdev_sim::reset();
    if (!tasks) {
        (void)cpu_test::ManualClock::get();
        cpu_test::ManualClock::install();
    }
    set_tasks_running(tasks);
    /* The warm-start journal the restarts read (Op::Restart). */
    if (qmdrv_switch_set_start_mode(QMDRV_START_COLD, warm_journal().c_str()) != 0)
        return false;
    if (qmdrv_switch_init(0, 1) != 0)
        return false;
    register_rx_handler();
    return true;
}

} // namespace

// The path is fixed at the first call in a process and holds that process's id. run forks its
// reference cards before it starts its own card, so they reach this call on their own and get
// other paths.
const std::string &warm_journal() {
    static const std::string path = [] {
        const char *dir = std::getenv("TMPDIR");
        std::string p = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/simtest-" +
                        std::to_string(getpid()) + ".journal";
        // The exit handler is a lambda without captures, so it reaches the path through this
        // static. The static is constructed before the handler is registered, and so is destroyed
        // after the handler has run.
        static const std::string kept = p;
        std::atexit([] { (void)std::remove(kept.c_str()); });
        return p;
    }();
    return path;
}

// Ends the library and starts it again over the same simulated processor. It answers 0 when the
// warm start reports no differences and has written nothing, and -1 otherwise, so run treats it
// like any other step's answer.
int32_t restart_card() {
    std::string error;
    if (!sim_end_library(error))
        return -1;
    // Read after the library has ended, so writes made while ending are not charged to the warm
    // start.
    const uint64_t writes = sim_processor_writes();
    (void)qmdrv_switch_console_init(console_sink);
    if (qmdrv_switch_set_start_mode(QMDRV_START_WARM, warm_journal().c_str()) != 0 || qmdrv_switch_init(0, 1) != 0)
        return -1;
    register_rx_handler();
    qmdrv_start_report r{};
    (void)qmdrv_switch_get_start_report(&r);
    /* A warm start that writes to the processor, or finds it other than the
     * journal says, answers as a failure. */
    return r.differences == 0 && sim_processor_writes() == writes ? 0 : -1;
}

namespace {

// ------------------------------------------------------------ pipes
bool write_all(int fd, const std::string &s) {
    size_t done = 0;
    while (done < s.size()) {
        // A pipe may take less than it is offered, so the loop goes on from the first byte not yet
        // written.
        const ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string read_all(int fd) {
    std::string out;
    char buf[65536];
    // Reads until the end of the stream, which comes when the last copy of the pipe's write end is
    // closed. The caller must close its own copy first or it waits for ever.
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    return out;
}

bool read_exact(int fd, std::string &out, size_t n) {
    out.resize(n);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = read(fd, &out[done], n - done);
        if (r <= 0)
            return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

bool read_line(int fd, std::string &line) {
    line.clear();
    char c;
    for (;;) {
        // One byte at a time, so nothing behind the newline is taken from the pipe. The state's
        // text follows its length line, and read_exact must find it whole.
        const ssize_t r = read(fd, &c, 1);
        if (r <= 0)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
}

// Lines of a pipe read a buffer at a time (the reference card's commands
// come as a stream of short lines, and a running configuration as one long
// one: a read per byte would cost a system call each).
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    // Joins a line that is spread over several reads. With "S ab" and then "c\nQ\n" arriving, the
    // first call gives "S abc" and the second finds "Q" in the buffer without reading. Text
    // without a final newline at the end of the stream is not delivered as a line. As the buffer
    // reads ahead, nothing else may read from the same descriptor.
    bool next(std::string &line) {
        line.clear();
        for (;;) {
            const size_t nl = buf_.find('\n', at_);
            if (nl != std::string::npos) {
                line.append(buf_, at_, nl - at_);
                at_ = nl + 1;
                return true;
            }
            line.append(buf_, at_, std::string::npos);
            buf_.clear();
            at_ = 0;
            char chunk[65536];
            const ssize_t r = read(fd_, chunk, sizeof chunk);
            if (r <= 0)
                return false;
            buf_.assign(chunk, static_cast<size_t>(r));
        }
    }

private:
    int fd_;
    std::string buf_;
    size_t at_ = 0;
};

std::string escape(const std::string &s);
std::string unescape(const std::string &s);

// ------------------------------------------------------------ the reference card
// A fresh card in a process of its own that replays, fault-free, the steps
// that answered 0, and gives its state when asked.
class Reference {
public:
    bool start(bool tasks) {
        int to[2], from[2];
        if (pipe(to) != 0 || pipe(from) != 0)
            return false;
        // Text still in the buffer would be copied into the child and could be printed a second
        // time.
        std::fflush(stdout);
        pid_ = fork();
        if (pid_ < 0)
            return false;
        if (pid_ == 0) {
            // The child gives up its copies of the parent's ends; while it kept the write end of
            // its own input open, it could not see that input end.
            close(to[1]);
            close(from[0]);
            serve(to[0], from[1], tasks);
            // Leaves without the exit handlers and static destructors, which belong to the
            // parent's copy of the program.
            _exit(0);
        }
        close(to[0]);
        close(from[1]);
        to_ = to[1];
        from_ = from[0];
        return true;
    }
    void apply(const Step &s) {
        // The fault is removed from a copy, so the reference performs the step undisturbed. No
        // answer is awaited: the step is queued in the pipe, and its effect is seen at the next
        // request for the state.
        Step clean = s;
        clean.fault = 0;
        clean.fault_call.clear();
        (void)write_all(to_, "S " + format(clean) + "\n");
    }
    // Journal lines (a running configuration) for the card to perform.
    void perform(const std::string &lines) { (void)write_all(to_, "C " + escape(lines) + "\n"); }
    std::string state() {
        // The pipe keeps order, so the answer includes the steps sent before it. It comes as a
        // length, a newline and that many bytes, because the text itself has many lines. A broken
        // pipe gives a sentence that cannot match a real state and so ends up in the finding.
        if (!write_all(to_, "Q\n"))
            return "the reference card is gone";
        std::string len, text;
        if (!read_line(from_, len) || !read_exact(from_, text, std::stoul(len)))
            return "the reference card is gone";
        return text;
    }
    ~Reference() {
        if (pid_ > 0) {
            (void)write_all(to_, "X\n");
            // Closing the pipe ends the child's reading as well, and the wait collects it so that
            // it does not stay behind as a zombie.
            close(to_);
            close(from_);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

private:
    static void serve(int in, int out, bool tasks) {
        if (!start_card(tasks)) {
            (void)write_all(out, "0\n");
            return;
        }
        // Once set, this is kept: the remaining calls are skipped and a request for the state is
        // answered with "!" and the problem. run looks for that first character before it compares
        // states.
        std::string problem; /* a journal line that did not answer 0 */
        LineReader lines(in);
        for (std::string line; lines.next(line);) {
            if (line == "X")
                return;
            if (line == "Q") {
                const std::string st = problem.empty() ? comparable_state() : "!" + problem;
                (void)write_all(out, std::to_string(st.size()) + "\n" + st);
                continue;
            }
            if (line.rfind("C ", 0) == 0) {
                std::istringstream calls(unescape(line.substr(2)));
                for (std::string call; problem.empty() && std::getline(calls, call);) {
                    if (call.empty() || call[0] == '#')
                        continue;
                    char error[256] = {0};
                    int32_t result = 0;
                    if (qmdrv_switch_journal_perform(call.c_str(), &result, error, sizeof error) != 0)
                        problem = "does not read: " + call + ": " + error;
                    else if (result != 0)
                        problem = "answered " + std::to_string(result) + ": " + call;
                }
                continue;
            }
            Step s;
            // The step's answer is not sent back. If it differs from the answer on the card under
            // test, the two states are what shows it.
            if (line.size() > 2 && parse(line.substr(2), s))
                (void)execute(s);
        }
    }
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

// Frames, traps and restarts are left out of random fault injection; a step given by the caller
// keeps whatever fault it has.
bool may_fault(Op op) { return op != Op::FrameUp && op != Op::FrameDown && op != Op::Trap && op != Op::Restart; }

// The name of the call the processor failed, from its trace.
std::string injected_call() {
    const std::vector<std::string> names = fault_sweep::injected_calls();
    return names.empty() ? "?" : names.front();
}

// The place (from 1) of the injected call among the calls traced.
uint32_t injected_index() {
    // The position is that of the call within the step only because run clears the trace just
    // before the step. 0 means that no injected call was found.
    const std::vector<std::string> lines = npd_sim::trace_lines();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("[injected]") != std::string::npos)
            return static_cast<uint32_t>(i + 1);
    return 0;
}

// The calls the card's journal recorded so far (its last sequence number).
uint32_t journal_entries() {
    qmdrv_journal_status st{};
    return qmdrv_switch_journal_get_status(&st) == QMDRV_OK ? st.entries : 0;
}

// The ring's call and result lines of the calls recorded after `before`
// (none when the library started again since: a restart's own calls).
std::string journal_since(uint32_t before) {
    const uint32_t now = journal_entries();
    // Numbers start again when the library does, so a count that has not grown means there is
    // nothing of this step to read.
    if (now <= before)
        return "";
    sim_journal::Journal j;
    std::string error;
    // A call has one line for the call and one for its result, so three new calls need the last
    // six lines. The filter below then drops calls that came before or have no result yet.
    if (!sim_journal::parse(sim_journal::ring_text(2 * (now - before)), j, error))
        return "";
    std::string out;
    for (const sim_journal::Call &c : j.calls)
        if (c.from == sim_journal::Call::From::Entry && c.seq > before && c.returned)
            out += "> " + std::to_string(c.seq) + " " + c.text + "\n< " + std::to_string(c.seq) + " " +
                   std::to_string(c.result) + "\n";
    return out;
}

std::string escape(const std::string &s) {
    std::string o;
    // Puts a text of many lines on one line of the pipe's protocol. The byte 1 is reserved for
    // this: unescape turns each one into a newline.
    for (char c : s)
        o += c == '\n' ? '\x01' : c;
    return o;
}
std::string unescape(const std::string &s) {
    std::string o;
    for (char c : s)
        o += c == '\x01' ? '\n' : c;
    return o;
}

std::string serialize(const Result &r) {
    // One line per record, marked by its first letter. The K and J lines belong to the E line
    // before them, so the order must be kept. An empty name of a failed call is written as "-",
    // since the reader takes it as a word and would otherwise swallow the start of the step.
    std::ostringstream o;
    o << "R " << r.ok << " " << r.at << " " << r.faults_hit << " " << r.differential_checks << " " << r.trips << " "
      << r.seconds << "\n";
    o << "C " << r.finding.check << "\n";
    o << "W " << escape(r.finding.what) << "\n";
    for (const Executed &e : r.done) {
        o << "E " << e.rc << " " << e.hit << " " << (e.failed_call.empty() ? "-" : e.failed_call) << " "
          << format(e.step) << "\n";
        if (e.clean)
            o << "K " << e.clean_rc << " " << format(*e.clean) << "\n";
        if (!e.journal.empty() || e.failed_index != 0)
            o << "J " << e.failed_index << " " << escape(e.journal) << "\n";
    }
    return o.str();
}

Result deserialize(const std::string &text) {
    Result r;
    std::istringstream in(text);
    // Set by the R line, which serialize writes first. If it is missing, the child ended before it
    // could report, and the result becomes a crash with up to 2000 characters of whatever it did
    // write.
    bool header = false;
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 2)
            continue;
        const std::string body = line.substr(2);
        std::istringstream b(body);
        switch (line[0]) {
        case 'R':
            b >> r.ok >> r.at >> r.faults_hit >> r.differential_checks >> r.trips >> r.seconds;
            header = true;
            break;
        case 'C':
            r.finding.check = body;
            break;
        case 'W':
            r.finding.what = unescape(body);
            break;
        case 'E': {
            Executed e;
            int hit = 0;
            b >> e.rc >> hit >> e.failed_call;
            e.hit = hit != 0;
            if (e.failed_call == "-")
                e.failed_call.clear();
            std::string rest;
            std::getline(b, rest);
            // Reading a word stops in front of the space that follows it, so one space is removed
            // before the step is parsed.
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            (void)parse(rest, e.step);
            r.done.push_back(e);
            break;
        }
        case 'K': {
            // Without a step before it there is nothing to attach a clean-up to, so the line is
            // ignored.
            if (r.done.empty())
                break;
            int32_t rc = 0;
            b >> rc;
            std::string rest;
            std::getline(b, rest);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            Step s;
            if (parse(rest, s)) {
                r.done.back().clean = s;
                r.done.back().clean_rc = rc;
            }
            break;
        }
        case 'J': {
            if (r.done.empty())
                break;
            b >> r.done.back().failed_index;
            std::string rest;
            std::getline(b, rest);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            r.done.back().journal = unescape(rest);
            break;
        }
        default:
            break;
        }
    }
    if (!header) {
        r.ok = false;
        r.finding = {"crash", "the run ended without a result:\n" + text.substr(0, 2000)};
    }
    return r;
}

} // namespace

// Runs one sequence in this process: the given steps, or opt.steps generated ones when the list is
// empty. After a success the reference and the model take the step; after an injected failure the
// host's clean-up follows. The first finding ends the run. It uses the process's global simulators
// and library, which is why the functions below call it in a child.
Result run(uint64_t seed, const std::vector<Step> &given, const Options &opt) {
    const auto t0 = std::chrono::steady_clock::now();
    Result r;
    auto fail = [&r, &opt](size_t at, Finding f) {
        if (opt.verbose) {
            std::fprintf(stderr, "the library's last console lines:\n");
            for (const std::string &line : s_console)
                std::fprintf(stderr, "  | %s", line.c_str());
        }
        r.ok = false;
        r.at = at;
        r.finding = std::move(f);
    };
    /* The reference replays the steps that change state alone: its tasks
     * stay asleep. */
    Reference ref;
    /* A fresh card for the running configuration at the end. */
    Reference fresh;
    // With the tasks running no rebuild is made, and then the second reference card is not started
    // at all.
    const bool rebuild = opt.running_config && !opt.tasks;
    // The order matters: the references are forked before this process starts its card, so they do
    // not inherit a running library or its tasks.
    if (!ref.start(false) || (rebuild && !fresh.start(false)) || !start_card(opt.tasks)) {
        fail(0, {"start-up", "the card did not start"});
        return r;
    }
    note_started_card();

    Model model;
    Rng rng(seed);
    // For each kind of step, the number of processor calls its last run made; it bounds the choice
    // of the call to fail.
    std::map<Op, uint64_t> calls_seen;
    bool broken = false; /* the self-check's breakage was made */
    const size_t n = given.empty() ? opt.steps : given.size();
    for (size_t i = 0; i < n && r.ok; ++i) {
        Step s;
        if (given.empty()) {
            s = model.generate(rng, opt.tasks);
            /* With the tasks running, their calls could take a fault meant
             * for the step: those runs have none. */
            if (opt.faults > 0 && !opt.tasks && may_fault(s.op) && rng.chance(opt.faults)) {
                /* One of the calls the last step of its kind made (a step's
                 * calls are not known before it runs). */
                const uint64_t seen = calls_seen.count(s.op) ? calls_seen[s.op] : 8;
                // Calls are counted from 1, and 0 would mean no numbered fault. With 8 as the
                // guess for a kind not yet seen, the draw is made from 8 calls; the lower bound of
                // 1 keeps the range from being empty.
                s.fault = 1 + rng.below(static_cast<uint32_t>(std::max<uint64_t>(seen, 1)));
                s.clean_up = rng.chance(0.5) ? CleanUp::Retry : CleanUp::Inverse;
            }
        } else {
            s = given[i];
        }
        if (opt.verbose)
            std::fprintf(stderr, "%5zu: %s\n", i + 1, format(s).c_str());

        // The step, with its fault.
        Executed e;
        e.step = s;
        // Noted before the step runs, so that the journal's later entries can be told from the
        // earlier ones.
        const uint32_t entries_before = opt.journal ? journal_entries() : 0;
        int rule = -1;
        if (s.faulted()) {
            // Cleared and armed right before the step, so that the trace starts with the step's
            // first call. With the journal option the ring is much larger, because the failed
            // call's place is then needed and not just its name.
            npd_sim::trace_to_ring(opt.journal ? 65536 : 512);
            npd_sim::trace_clear();
            rule = s.fault != 0 ? npd_sim::fail_nth(s.fault)
                                : npd_sim::fail_call(s.fault_call, npd_sim::kErrInjected, false, s.fault_skip);
        }
        const uint64_t before = npd_sim::total_calls();
        e.rc = execute(s);
        const uint64_t made = npd_sim::total_calls() - before;
        std::string failed_call;
        if (rule >= 0) {
            // The hits are read before the rules are cleared, and the trace is read before it is
            // switched off. A rule that never fired leaves the step to be judged as a fault-free
            // one.
            e.hit = npd_sim::fault_hits(rule) > 0;
            npd_sim::clear_faults();
            if (e.hit) {
                failed_call = e.failed_call = injected_call();
                if (opt.journal)
                    e.failed_index = injected_index();
            }
            npd_sim::trace_off();
        }
        if (opt.verbose && e.hit)
            std::fprintf(stderr, "       (%s failed: %d)\n", failed_call.c_str(), e.rc);
        /* (A restart's own calls, the start-up's, are not the host's.) */
        if (opt.journal && s.op != Op::Restart)
            e.journal = journal_since(entries_before);
        // A step that made no calls, such as a refused one, does not overwrite the count; faults
        // for that kind would otherwise all go to the first call.
        if (made != 0)
            calls_seen[s.op] = made;
        r.faults_hit += e.hit ? 1 : 0;
        if (opt.breakage == Options::Break::ForgeSuccess && !broken && e.hit && e.rc != 0 && changes_state(s.op)) {
            broken = true;
            e.rc = 0; /* as if the library had answered success */
        }
        r.done.push_back(e);
        Executed &done = r.done.back();

        // The model predicts answers of undisturbed steps alone, so the answer is not judged when
        // a fault hit. The question must be put before the model takes the step, as the step
        // changes what is expected.
        if (!e.hit) {
            const std::optional<bool> want = model.expect_ok(s);
            if (want && *want != (e.rc == 0)) {
                fail(i + 1, {"answer", std::string("the step answered ") + std::to_string(e.rc) +
                                           ", the model expects " + (*want ? "success" : "a refusal")});
                break;
            }
        }
        if (e.rc == 0) {
            if (changes_state(s.op))
                ref.apply(s);
            model.apply(s);
            if (e.hit) {
                /* A failure answered as success must leave the state the step
                 * gives without the failure. */
                ++r.differential_checks;
                // The reference has just performed the step without the fault, so equal states
                // mean that the failed call did no lasting harm.
                const std::string want = ref.state(), have = comparable_state();
                if (want != have) {
                    fail(i + 1, {"forged success", failed_call +
                                                       " failed and the step answered 0, but the card "
                                                       "differs from the step's fault-free run:\n  " +
                                                       state_difference(want, have)});
                    break;
                }
            }
        } else if (e.hit) {
            // The failed step was not applied to the model, so the clean-up is worked out from the
            // state before it. A step that failed without a hit needs none: it was refused, and
            // the check below expects nothing to have changed.
            std::optional<Step> c = model.clean_up(s);
            if (opt.breakage == Options::Break::SkipCleanUp && !broken && c && changes_state(s.op)) {
                broken = true;
                c.reset();
            }
            if (c) {
                if (opt.verbose)
                    std::fprintf(stderr, "       then %s\n", format(*c).c_str());
                done.clean = c;
                const uint32_t entries_then = opt.journal ? journal_entries() : 0;
                done.clean_rc = execute(*c);
                if (opt.journal)
                    done.journal += journal_since(entries_then);
                const std::optional<bool> clean_ok = model.expect_ok(*c);
                if (clean_ok && *clean_ok != (done.clean_rc == 0)) {
                    fail(i + 1, {"clean-up", "after " + failed_call + " failed, the clean-up answered " +
                                                 std::to_string(done.clean_rc)});
                    break;
                }
                // A clean-up that succeeds is a step like any other and goes to both the reference
                // and the model. One that fails, where the model allows it, changes neither.
                if (done.clean_rc == 0) {
                    if (changes_state(c->op))
                        ref.apply(*c);
                    model.apply(*c);
                }
            }
        }

        // Runs after refused steps as well, since a refusal must leave the card as the model has
        // it.
        Finding f = check_after_step(model, opt.tasks);
        if (!f.empty()) {
            if (!failed_call.empty())
                f.what = "(after " + failed_call + " failed) " + f.what;
            fail(i + 1, f);
            break;
        }
        // The last step is left out because the comparison after the loop covers it. With an
        // interval of 10 and 30 steps, the loop compares after 10 and 20, and the final check
        // follows at 30.
        if (opt.diff_interval != 0 && (i + 1) % opt.diff_interval == 0 && i + 1 < n) {
            ++r.differential_checks;
            const std::string want = ref.state(), have = comparable_state();
            if (want != have) {
                fail(i + 1, {"differential", "a fresh card replaying the successful steps differs:\n  " +
                                                 state_difference(want, have)});
                break;
            }
        }
    }
    if (r.ok) {
        ++r.differential_checks;
        const std::string want = ref.state(), have = comparable_state();
        if (want != have)
            fail(n, {"differential",
                     "a fresh card replaying the successful steps differs:\n  " + state_difference(want, have)});
    }
    if (r.ok && rebuild) {
        /* What the card holds, provisioned afresh: its running configuration
         * on a fresh card (the link reports, events the configuration leaves
         * out, made first). */
        std::vector<Step> links;
        // Gathered in the order they were performed, clean-ups included, so the last report for a
        // port is the one that stands.
        for (const Executed &e : r.done) {
            if (e.step.op == Op::Link && e.rc == 0)
                links.push_back(e.step);
            if (e.clean && e.clean->op == Op::Link && e.clean_rc == 0)
                links.push_back(*e.clean);
        }
        for (const Step &l : links)
            fresh.apply(l);
        fresh.perform(sim_journal::running_config());
        const std::string want = fresh.state(), have = comparable_state();
        // This is tested before the states are compared, so that a call that failed is named and
        // not reported as a plain difference.
        if (!want.empty() && want[0] == '!')
            fail(n, {"running-config", "the running configuration does not rebuild the card: " + want.substr(1)});
        else if (want != have)
            fail(n, {"running-config",
                     "a fresh card given the running configuration differs:\n  " + state_difference(want, have)});
    }
    if (r.ok && opt.traffic) {
        /* Both uplinks up and enabled, as the host reports and sets them. */
        for (const auto &[op, port, value] :
             {std::tuple{Op::UplinkEnable, 0, 1}, std::tuple{Op::Link, 52, 1}, std::tuple{Op::Link, 48, 1}}) {
            Step s;
            s.op = op;
            s.port = static_cast<uint16_t>(port);
            s.value = static_cast<uint8_t>(value);
            if (execute(s) != 0) {
                fail(n, {"traffic", "the uplinks could not be brought up: " + format(s) + " failed"});
                break;
            }
            model.apply(s);
        }
    }
    if (r.ok && opt.traffic) {
        Finding f = check_traffic(model, &r.trips);
        if (!f.empty())
            fail(n, f);
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

Result run_in_child(uint64_t seed, const std::vector<Step> &given, const Options &opt) {
    int fds[2];
    if (pipe(fds) != 0) {
        Result r;
        r.ok = false;
        r.finding = {"crash", "pipe failed"};
        return r;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // The child gets its own copy of the global state, so a crash or a leftover of one run does
    // not touch the next. The result comes back as text through the pipe.
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Result r = run(seed, given, opt);
        (void)write_all(fds[1], serialize(r));
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    // Read to the end before waiting: a result larger than the pipe's buffer would block the
    // child, and waiting first would then never return.
    const std::string out = read_all(fds[0]);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Result r = deserialize(out);
    // An abnormal end overrides the result, even a complete one, because the child may have died
    // after it had written it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        r.ok = false;
        r.finding = {"crash", "the run ended abnormally (status " + std::to_string(status) + ")"};
    }
    return r;
}

// Runs the seeds in up to jobs children at a time, with 0 taken as 1. Results are stored under the
// seed's place in the list, so their order does not depend on which child ends first.
std::vector<Result> run_seeds(const std::vector<uint64_t> &seeds, const Options &opt, unsigned jobs) {
    struct Child {
        pid_t pid;
        int fd;
        size_t index;
        std::string out;
    };
    std::vector<Result> results(seeds.size());
    std::vector<Child> running;
    size_t next = 0;
    jobs = std::max(1u, jobs);
    std::fflush(stdout);
    std::fflush(stderr);
    while (next < seeds.size() || !running.empty()) {
        while (next < seeds.size() && running.size() < jobs) {
            int fds[2];
            if (pipe(fds) != 0)
                break;
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                // The child drops the read ends of its siblings, which it got with the fork. Their
                // write ends are already closed in the parent by then.
                for (const Child &c : running)
                    close(c.fd);
                const Result r = run(seeds[next], {}, opt);
                (void)write_all(fds[1], serialize(r));
                close(fds[1]);
                _exit(0);
            }
            close(fds[1]);
            running.push_back(Child{pid, fds[0], next, {}});
            ++next;
        }
        std::vector<pollfd> p;
        for (const Child &c : running)
            p.push_back(pollfd{c.fd, POLLIN, 0});
        // Waits without a time limit. When the call fails, for instance because a signal came, the
        // outer loop builds the list again.
        if (poll(p.data(), p.size(), -1) < 0)
            continue;
        // The poll list and the running children share their indexes. Going backwards keeps them
        // matched, since removing a child moves only those behind it, which have been dealt with.
        for (size_t i = p.size(); i-- > 0;) {
            if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            Child &c = running[i];
            char buf[65536];
            const ssize_t got = read(c.fd, buf, sizeof buf);
            // One read per turn and child; the others are served in between, and the rest is
            // picked up at the next poll. A read that brings nothing means the child has closed
            // its end.
            if (got > 0) {
                c.out.append(buf, static_cast<size_t>(got));
                continue;
            }
            close(c.fd);
            int status = 0;
            waitpid(c.pid, &status, 0);
            Result r = deserialize(c.out);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                r.ok = false;
                r.finding = {"crash", "the run ended abnormally (status " + std::to_string(status) + ")"};
            }
            results[c.index] = std::move(r);
            running.erase(running.begin() + static_cast<long>(i));
        }
    }
    return results;
}

// Moves a late finding back to the step that caused it, by running prefixes of the sequence in
// children. Other kinds of finding already name their step, and with fewer than two steps there is
// nothing to search.
void locate(Result &r, const Options &opt) {
    if (r.ok || (r.finding.check != "differential" && r.finding.check != "forged success") || r.at < 2)
        return;
    /* The shortest prefix after whose last step the fresh card differs
     * already: the step that made the difference. */
    Options o = opt;
    o.verbose = false;
    o.traffic = false;
    // With the interval off, a prefix is compared once, after its last step, which is the question
    // the search asks.
    o.diff_interval = 0;
    const std::vector<Step> all = steps_of(r);
    auto differs = [&](size_t k) {
        std::vector<Step> prefix(all.begin(), all.begin() + static_cast<long>(k));
        const Result p = run_in_child(0, prefix, o);
        // Just a differential finding counts as differing; a prefix that fails in another way is
        // treated like one that agrees.
        return !p.ok && p.finding.check == "differential" ? std::optional<Result>(p) : std::nullopt;
    };
    size_t lo = 0, hi = r.at - 1; /* the state after lo steps agrees (0: start-up) */
    std::optional<Result> found = differs(hi);
    if (!found)
        return; /* the difference came with the step itself: keep the finding */
    // Halves the range while the prefix of lo steps counts as agreeing and that of hi steps
    // differs. For a finding at step 100, hi starts at 99 and the first try is 49; if that agrees,
    // the next is 74. It ends when the two are neighbours, and hi is the step sought.
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (std::optional<Result> m = differs(mid)) {
            hi = mid;
            found = m;
        } else {
            lo = mid;
        }
    }
    r.at = hi;
    // The earlier finding's own first line is cut off: the search finds its newline, and 3 skips
    // that and the two spaces of indent.
    r.finding = {"differential", "a fresh card replaying the successful steps differs after step " +
                                     std::to_string(hi) + " (found at a later check):\n  " +
                                     found->finding.what.substr(found->finding.what.find('\n') + 3)};
    r.done.resize(hi);
}

// Clean-ups are not in the list. A replay works them out again from the model when the fault hits.
std::vector<Step> steps_of(const Result &r) {
    std::vector<Step> v;
    for (const Executed &e : r.done)
        v.push_back(e.step);
    return v;
}

std::string report(uint64_t seed, const Result &r) {
    std::ostringstream o;
    o << "seed " << seed << ": step " << r.at << " failed the " << r.finding.check << " check\n  " << r.finding.what
      << "\n  the steps (run them again with --sequence FILE):\n";
    for (size_t i = 0; i < r.done.size(); ++i) {
        const Executed &e = r.done[i];
        // The answer stands behind a "#", apart from the step's own text.
        o << "    " << i + 1 << ": " << format(e.step) << " # " << e.rc
          << (e.hit ? " (" + e.failed_call + " failed)" : "") << "\n";
        if (e.clean)
            o << "    then " << format(*e.clean) << " # " << e.clean_rc << "\n";
    }
    return o.str();
}

std::string journal_of(uint64_t seed, const Result &r, const Options &opt) {
    Options o = opt;
    o.verbose = false;
    o.journal = true;
    // The sequence is run again, because the journal's lines are kept only when the option is on.
    // The seed passed is 0 and is not used for drawing steps, as the steps are given. The header
    // above the entries still speaks of the first result, with its seed and check.
    const Result again = run_in_child(0, steps_of(r), o);
    std::vector<sim_journal::Entry> entries;
    entries.push_back({"",
                       0,
                       {"the simulation tester's steps (seed " + std::to_string(seed) + "), up to step " +
                            std::to_string(r.at) + ", which failed the " + r.finding.check + " check",
                        "replay: qmdrv_sim --replay FILE (each injected fault is failed again by its \"!\" line)"},
                       {}});
    for (size_t i = 0; i < again.done.size(); ++i) {
        const Executed &e = again.done[i];
        std::string head = "step " + std::to_string(i + 1) + ": " + format(e.step);
        // The number is the call's place within the step, from the trace of this second run. A
        // fault with no hit is noted in words so that the reader does not look for a failure.
        if (e.hit)
            head += "\nfault: processor call " + std::to_string(e.failed_index) + " of the step fails (" +
                    e.failed_call + ")";
        else if (e.step.faulted())
            head += "\nfault: none injected (the step made fewer calls)";
        if (e.step.op == Op::Link)
            head += "\n(the processor's link changed first, as sim link " + std::to_string(e.step.port) +
                    (e.step.value ? " up" : " down") + " does; the replay of the report alone leaves it as it is)";
        sim_journal::Journal calls;
        std::string error;
        (void)sim_journal::parse(e.journal, calls, error);
        // Some steps leave no call in the journal. They get an entry of comments alone, so the
        // numbering of the steps has no gaps.
        if (calls.calls.empty()) {
            entries.push_back({"",
                               0,
                               {head + "\n(no call of the library's journal: " +
                                (e.step.op == Op::Restart ? "on a desk, sim restart warm)"
                                                          : "a frame or a send through the data path)")},
                               {}});
            continue;
        }
        for (size_t k = 0; k < calls.calls.size(); ++k) {
            const sim_journal::Call &c = calls.calls[k];
            sim_journal::Entry entry{c.text, c.result, {}, {}};
            // The step's heading and its injected failure go to the first call recorded for the
            // step. When there was a clean-up, the last of several calls is marked as that.
            if (k == 0) {
                entry.comments.push_back(head);
                if (e.hit && e.failed_index != 0)
                    entry.driver_failures.emplace_back(e.failed_index, npd_sim::kErrInjected);
            } else if (e.clean && k + 1 == calls.calls.size()) {
                entry.comments.push_back("clean-up: " + format(*e.clean));
            }
            entries.push_back(std::move(entry));
        }
    }
    return sim_journal::journal_text(entries, {"the failure: " + r.finding.what});
}

// ------------------------------------------------------------ shrinking
namespace {

bool still_fails(const std::vector<Step> &steps, const Finding &finding, const Options &opt, uint32_t *runs) {
    if (runs)
        ++*runs;
    Options o = opt;
    o.verbose = false;
    const Result r = run_in_child(0, steps, o);
    // The name of the check must match, not its text: numbers in the message change as steps are
    // taken out, while another check would mean another failure.
    return !r.ok && r.finding.check == finding.check;
}

// Removes chunks of the list while the property holds: halves, quarters,
// ... and single entries until none can go.
template <typename T, typename Test> void reduce(std::vector<T> &v, Test test) {
    // Nine entries start with chunks of 4, then 2, then 1. A list of one entry starts at 1 and is
    // left as it is, because the empty candidate is not tried.
    size_t chunk = std::max<size_t>(1, v.size() / 2);
    for (;;) {
        bool removed = false;
        for (size_t at = 0; at < v.size();) {
            std::vector<T> candidate = v;
            candidate.erase(candidate.begin() + static_cast<long>(at),
                            candidate.begin() + static_cast<long>(std::min(v.size(), at + chunk)));
            // An empty candidate must not be tested: run takes an empty list as the order to
            // generate steps. After a removal the position stays, since the following entries have
            // moved up to it.
            if (!candidate.empty() && test(candidate)) {
                v = candidate;
                removed = true;
            } else {
                at += chunk;
            }
        }
        // Passes with single entries are repeated until one removes nothing, because taking out a
        // later entry can make an earlier one removable.
        if (chunk == 1 && !removed)
            return;
        if (chunk > 1)
            chunk /= 2;
    }
}

} // namespace

// Whole steps go first, which makes the later and finer trials shorter. Each trial is a complete
// run in a child, counted in runs when the caller gives a counter. The result still fails the same
// check as the finding, provided the steps passed in did.
std::vector<Step> shrink(const std::vector<Step> &steps, const Finding &finding, const Options &opt, uint32_t *runs) {
    std::vector<Step> v = steps;
    auto fails = [&](const std::vector<Step> &c) { return still_fails(c, finding, opt, runs); };
    reduce(v, fails);
    /* Then inside each step: fewer elements, services, addresses; no fault. */
    for (size_t i = 0; i < v.size(); ++i) {
        // Takes a pointer to one of the step's lists, so the same code serves lists of different
        // types. The list is a reference into v, so what reduce removes is gone from the step at
        // once, while the trials work on copies.
        auto inner = [&](auto member) {
            auto &list = v[i].*member;
            if (list.size() < 2)
                return;
            reduce(list, [&](const auto &candidate) {
                std::vector<Step> c = v;
                c[i].*member = candidate;
                return fails(c);
            });
        };
        inner(&Step::elems);
        inner(&Step::services);
        inner(&Step::addrs);
        inner(&Step::privates);
        // Tried last for the step: if the sequence fails without the fault, the fault had no part
        // in it and the shorter form is kept.
        if (v[i].faulted()) {
            std::vector<Step> c = v;
            c[i].fault = 0;
            c[i].fault_call.clear();
            if (fails(c))
                v = c;
        }
    }
    return v;
}

} // namespace simtest
