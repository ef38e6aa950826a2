// simtest: seeded simulation testing of the card (simtest.h).
//
//   simtest --seeds A-B --steps N [--faults P] [--jobs J] [--shrink]
//   simtest --seed S [--steps N] [--faults P] [--verbose] [--shrink]
//   simtest --sequence FILE [--verbose]      run the steps of a file (a failure's report)
//   simtest --selfcheck                      broken oracle inputs must be reported
// A failed run's steps are also written as a journal, simtest-SEED.journal
// in --journal-dir DIR (the working directory unless given), which
// `qmdrv_sim --replay` runs; the self-check's runs, which must fail, only
// with --journal-dir.
// Other options: --diff-interval K (steps between differential checks, 0
// only at the end), --no-traffic, --tasks (the card's tasks on the real clock).
// Exit status 0 when every run passed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simtest_run.h"

using namespace simtest;

namespace {

// Runs step sequences, drawn from seeds or read from a file, and turns their results into reports,
// journals and an exit status. main gathers the options into one Options that is handed to each
// run, then takes the first path asked for: the self-check, a sequence file or a range of seeds.
// On the last two paths locate is called on a Result before its verdict, counts and finding are
// read. The journal directory is kept in file-level variables because the three paths all end in
// write_journal. The exit status is 1 for a failed run and 2 for bad usage or an unreadable
// sequence.
int usage() {
    std::fprintf(stderr, "usage: simtest --seeds A-B | --seed S | --sequence FILE | --selfcheck\n"
                         "               [--steps N] [--faults P] [--jobs J] [--diff-interval K]\n"
                         "               [--no-traffic] [--tasks] [--verbose] [--shrink] [--journal-dir DIR]\n");
    return 2;
}

std::string s_journal_dir = ".";
// Only the self-check reads this flag: its failures are expected, so they leave no files behind
// unless a directory was asked for.
bool s_journal_dir_given = false;

// A failed run's steps as a journal, in a file named after the seed.
void write_journal(const std::string &name, uint64_t seed, const Result &r, const Options &opt) {
    const std::string path = s_journal_dir + "/simtest-" + name + ".journal";
    std::ofstream out(path);
    out << journal_of(seed, r, opt);
    // A failed open leaves the stream in a failed state, so this test covers it too. A journal
    // that cannot be written is mentioned in the output and does not change the exit status.
    if (out.good())
        std::fprintf(stdout, "  the steps as a journal: %s (qmdrv_sim --replay %s)\n", path.c_str(), path.c_str());
    else
        std::fprintf(stdout, "  the steps as a journal: cannot write %s\n", path.c_str());
}

void print_shrunk(const std::vector<Step> &steps, const Result &r, const Options &opt) {
    uint32_t runs = 0;
    std::fprintf(stdout, "shrinking %zu steps ...\n", steps.size());
    // Shows the line before the shrinking runs start, even when stdout is a pipe or a file and
    // therefore buffered.
    std::fflush(stdout);
    const std::vector<Step> small = shrink(steps, r.finding, opt, &runs);
    // shrink gives back only steps, so they are run once more to print the finding of the short
    // sequence and not that of the long one.
    const Result again = run_in_child(0, small, opt);
    std::fprintf(stdout, "shrunk to %zu steps in %u runs; it fails the %s check:\n  %s\n", small.size(), runs,
                 again.finding.check.c_str(), again.finding.what.c_str());
    for (const Step &s : small)
        std::fprintf(stdout, "    %s\n", format(s).c_str());
}

// The two breakages of the oracle's input must each be reported by some
// run among the first seeds with faults.
int selfcheck(Options opt) {
    // opt is a copy, so these values replace --faults and --steps for the self-check alone; the
    // other options stay as given.
    opt.faults = 0.3;
    opt.steps = 200;
    int status = 0;
    for (const auto &[breakage, name] : {std::pair{Options::Break::SkipCleanUp, "a skipped clean-up (inverse)"},
                                         std::pair{Options::Break::ForgeSuccess, "a forged success"}}) {
        opt.breakage = breakage;
        bool caught = false;
        // One failing run is enough, so the loop stops there. A breakage counts as missed only
        // when the 20 seeds all pass.
        for (uint64_t seed = 1; seed <= 20 && !caught; ++seed) {
            const Result r = run_in_child(seed, {}, opt);
            if (!r.ok) {
                caught = true;
                std::fprintf(stdout, "selfcheck: %s is reported (seed %llu, step %zu, the %s check):\n  %s\n", name,
                             static_cast<unsigned long long>(seed), r.at, r.finding.check.c_str(),
                             r.finding.what.substr(0, 400).c_str());
                if (s_journal_dir_given)
                    write_journal(std::string("selfcheck-") +
                                      (breakage == Options::Break::SkipCleanUp ? "skip-" : "forge-") +
                                      std::to_string(seed),
                                  seed, r, opt);
            }
        }
        if (!caught) {
            std::fprintf(stdout, "selfcheck: %s was NOT reported\n", name);
            status = 1;
        }
    }
    return status;
}

} // namespace

int main(int argc, char **argv) {
    Options opt;
    uint64_t first = 0, last = 0;
    bool seeds = false, shrinking = false, check_self = false;
    std::string sequence;
    unsigned jobs = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read it as an option.
        // A missing value gives an empty string, which the number parsers below turn into 0.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--seeds") {
            const std::string v = value();
            // "5-9" gives first 5 and last 9, since strtoull stops at the dash; "7" has no dash
            // and gives 7 to 7.
            const size_t dash = v.find('-');
            first = std::strtoull(v.c_str(), nullptr, 10);
            last = dash == std::string::npos ? first : std::strtoull(v.c_str() + dash + 1, nullptr, 10);
            seeds = true;
        } else if (a == "--seed") {
            first = last = std::strtoull(value().c_str(), nullptr, 10);
            seeds = true;
        } else if (a == "--steps") {
            opt.steps = static_cast<uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (a == "--faults") {
            opt.faults = std::strtod(value().c_str(), nullptr);
        } else if (a == "--jobs") {
            jobs = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (a == "--diff-interval") {
            opt.diff_interval = static_cast<uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (a == "--no-traffic") {
            opt.traffic = false;
        } else if (a == "--tasks") {
            opt.tasks = true;
        } else if (a == "--verbose") {
            opt.verbose = true;
        } else if (a == "--shrink") {
            shrinking = true;
        } else if (a == "--sequence") {
            sequence = value();
        } else if (a == "--journal-dir") {
            s_journal_dir = value();
            s_journal_dir_given = true;
        } else if (a == "--selfcheck") {
            check_self = true;
        } else {
            return usage();
        }
    }
    // Tested after the whole command line has been read, so --journal-dir counts wherever it
    // stands.
    if (check_self)
        return selfcheck(opt);

    if (!sequence.empty()) {
        std::ifstream in(sequence);
        if (!in) {
            std::fprintf(stderr, "simtest: cannot read %s\n", sequence.c_str());
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::vector<Step> steps;
        std::string error;
        if (!parse_sequence(text.str(), steps, &error)) {
            std::fprintf(stderr, "simtest: %s: %s\n", sequence.c_str(), error.c_str());
            return 2;
        }
        // The steps come from the file, so 0 is passed where a seed is expected, here and to
        // report and write_journal below.
        Result r = opt.verbose ? run(0, steps, opt) : run_in_child(0, steps, opt);
        locate(r, opt);
        if (r.ok) {
            std::fprintf(stdout, "simtest: %zu steps passed\n", steps.size());
            return 0;
        }
        std::fputs(report(0, r).c_str(), stdout);
        write_journal("sequence", 0, r, opt);
        if (shrinking)
            print_shrunk(steps_of(r), r, opt);
        return 1;
    }
    // Also reached when no mode was given. A reversed range such as 9-5 is refused here instead of
    // passing as a run over no seeds.
    if (!seeds || last < first)
        return usage();

    std::vector<uint64_t> list;
    for (uint64_t s = first; s <= last; ++s)
        list.push_back(s);
    std::vector<Result> results;
    // Only a single verbose seed runs directly in this process; a range goes through run_seeds
    // even with --verbose.
    if (opt.verbose && list.size() == 1)
        results.push_back(run(first, {}, opt));
    else
        results = run_seeds(list, opt, jobs);

    uint64_t steps = 0, hits = 0, diffs = 0, trips = 0, failed = 0;
    double seconds = 0;
    const Result *first_failure = nullptr;
    uint64_t failing_seed = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        Result &r = results[i];
        // results[i] must belong to list[i]: the report and the journal's name take the seed from
        // the list.
        locate(r, opt);
        steps += r.done.size();
        hits += r.faults_hit;
        diffs += r.differential_checks;
        trips += r.trips;
        // A sum over the runs, not the time from start to finish; the steps/s of the summary
        // divides by it.
        seconds += r.seconds;
        if (!r.ok) {
            ++failed;
            std::fputs(report(list[i], r).c_str(), stdout);
            write_journal(std::to_string(list[i]), list[i], r, opt);
            // Only the first failure in seed order is shrunk. The pointer stays valid because
            // results does not change after this loop begins.
            if (first_failure == nullptr) {
                first_failure = &r;
                failing_seed = list[i];
            }
        }
    }
    std::fprintf(stdout,
                 "simtest: %zu seeds, %llu steps (%llu failures injected), %llu differential checks, %llu traffic "
                 "trips, %.1f s of runs (%.0f steps/s): %s\n",
                 results.size(), static_cast<unsigned long long>(steps), static_cast<unsigned long long>(hits),
                 static_cast<unsigned long long>(diffs), static_cast<unsigned long long>(trips), seconds,
                 seconds > 0 ? static_cast<double>(steps) / seconds : 0.0,
                 failed == 0 ? "all passed" : (std::to_string(failed) + " failed").c_str());
    if (first_failure != nullptr && shrinking) {
        std::fprintf(stdout, "seed %llu:\n", static_cast<unsigned long long>(failing_seed));
        print_shrunk(steps_of(*first_failure), *first_failure, opt);
    }
    return failed == 0 ? 0 : 1;
}
