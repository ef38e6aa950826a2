// The oracle of the simulation runs: what is checked after every step, the
// state the differential check compares, and the traffic check at the end.
#ifndef QMDRV_SIMTEST_ORACLE_H
#define QMDRV_SIMTEST_ORACLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "simtest_model.h"

namespace simtest {

// One finding: which check (the shrinker keeps a sequence that fails the
// same one) and what it found.
struct Finding {
    std::string check; // "lock", "agreement", "model", "answer", "forged success", "differential", "traffic", ...
    std::string what;
    bool empty() const { return check.empty(); }
};

// The checks after a step (and its clean-up): no lock held (with the card's
// tasks running, by the caller: a task may hold one at any time), the
// records and the processor agree, and what the model says is provisioned is.
Finding check_after_step(const Model &model, bool tasks = false);

// The state a fresh card replaying the successful steps must reach: the
// processor's objects as the journal's replay compares them
// (sim_journal::normalised_state, flows named by content and by their role
// in the records) and the library's records with the same names - one text.
std::string comparable_state();
// Where two such states differ first (readable).
std::string state_difference(const std::string &expected, const std::string &got);

// Frames both ways for every live service the model holds, and frames on
// every tunnel that was closed: each must take the road the model gives
// (simtest_traffic.cpp).  `checked` counts the frames sent.
Finding check_traffic(const Model &model, uint32_t *checked);

// The start-up's rule store size (the trap rules), read once after start-up.
void note_started_card();

} // namespace simtest

#endif // QMDRV_SIMTEST_ORACLE_H
