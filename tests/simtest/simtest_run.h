// Running simulation sequences: one sequence (generated from a seed, or
// given) in a process of its own with its reference card, many seeds in
// parallel, shrinking a failing sequence, and the oracle's self-check.
#ifndef QMDRV_SIMTEST_RUN_H
#define QMDRV_SIMTEST_RUN_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simtest.h"
#include "simtest_oracle.h"

namespace simtest {

// The warm-start journal of this process's card, and a warm restart of the
// card from it (the step restart): 0 when it came up writing nothing to the
// processor and finding it as the journal says.
const std::string &warm_journal();
int32_t restart_card();

struct Options {
    uint32_t steps = 500;
    double faults = 0.0;          // probability per step of a failing processor call
    uint32_t diff_interval = 100; // steps between differential checks (0: only at the end)
    bool traffic = true;          // the traffic check at the end
    bool running_config = true;   // at the end, a fresh card given the running configuration compares equal
    bool tasks = false;           // the card's tasks run on the real clock (thread-sanitizer runs)
    bool verbose = false;         // every step on standard error as it runs
    bool journal = false;         // keep each step's journal lines (Executed::journal)
    // Deliberately broken oracle inputs (--selfcheck): the clean-up of the
    // first failed step left out, or the first failed step answered as a success.
    enum class Break { None, SkipCleanUp, ForgeSuccess } breakage = Break::None;
};

// One step as it ran.
struct Executed {
    Step step;
    int32_t rc = 0;
    bool hit = false;        // its fault was injected
    std::string failed_call; // the call that failed
    std::optional<Step> clean;
    int32_t clean_rc = 0;
    // With Options::journal: the lines the card's journal recorded for the
    // step and its clean-up, and the place (from 1) of the failed one among
    // the step's processor calls.
    std::string journal;
    uint32_t failed_index = 0;
};

struct Result {
    bool ok = true;
    Finding finding;
    size_t at = 0; // the step (1-based) after which the finding was made
    std::vector<Executed> done;
    uint64_t faults_hit = 0;
    uint64_t differential_checks = 0;
    uint32_t trips = 0; // traffic trips of the end check
    double seconds = 0;
};

// Runs one sequence in this process, which must not have started a card
// yet: the seed's steps (given empty) or the given ones.
Result run(uint64_t seed, const std::vector<Step> &given, const Options &opt);

// The same in a child process: the result as run() gives it.
Result run_in_child(uint64_t seed, const std::vector<Step> &given, const Options &opt);

// Runs of many seeds, `jobs` processes at a time; the results in the seeds' order.
std::vector<Result> run_seeds(const std::vector<uint64_t> &seeds, const Options &opt, unsigned jobs);

// For a difference found at a later check, the step that made it: the
// shortest prefix of the steps after which a fresh card differs already.
void locate(Result &r, const Options &opt);

// A report of a failed run: the seed, the step, the finding and the steps
// up to it (each with its answer and clean-up), which parse_sequence reads.
std::string report(uint64_t seed, const Result &r);

// The steps of a failed run as a journal that `qmdrv_sim --replay` runs:
// the calls the card's journal recorded for them (run again with
// Options::journal), each step and clean-up named in a comment, the steps
// that make no call (frames, restarts) as comments, and each injected fault
// as a comment and as the journal's driver-failure line, which the replay
// injects again.
std::string journal_of(uint64_t seed, const Result &r, const Options &opt);

// A shorter sequence that fails the same check (delta debugging over the
// steps, then over the lists inside them).
std::vector<Step> shrink(const std::vector<Step> &steps, const Finding &finding, const Options &opt,
                         uint32_t *runs = nullptr);

// The steps of a run up to its finding, as a sequence to run again.
std::vector<Step> steps_of(const Result &r);

} // namespace simtest

#endif // QMDRV_SIMTEST_RUN_H
