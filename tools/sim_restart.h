// A restart of the simulated card's control process: "sim restart warm" and
// "sim restart cold".  The library's tasks are stopped, its callbacks and
// shell commands removed and its memory given back as at a process start;
// then both start-up stages run again, warm (from the warm-start journal)
// or cold, and the host plays its part again.  The simulated processor, its
// data path, the traffic generator and the TAP devices keep running.
#ifndef QMDRV_SIM_RESTART_H
#define QMDRV_SIM_RESTART_H

#include <cstdint>
#include <string>

struct SimRestartResult {
    bool ok = false;          // the card came up again
    std::string error;        // else why not
    double ms = 0;            // from the first step of the restart to ready
    uint64_t writes = 0;      // processor writes made meanwhile (the processor's own counts)
    std::string difference;   // "" when the card's state equals its state before, else the first difference
    std::string line() const; // "restart warm: 3.1 ms, 0 processor writes, state equal"
    bool warm = false;
};

// Restarts the card; the lines the library prints meanwhile go to the
// console as usual.
SimRestartResult sim_restart(bool warm);

// The end of the control process, the first part of a restart: the
// library's callbacks forgotten by the processor, its tasks stopped, its
// commands removed from the shell, its memory as at a process start, its
// locks no longer counted.  False, with the reason, when it could not be.
bool sim_end_library(std::string &error);

// The processor's writes so far (its calls of the kinds INIT, SET, ADD and
// DEL of the call list), as it counted them.
uint64_t sim_processor_writes();

// The warm-start journal the simulated card keeps ("" for none): set before
// the first start-up (qmdrv_sim's --warm-journal, or a file of the
// simulator's own under $TMPDIR), started anew by every cold start.
void sim_set_warm_journal(const std::string &path);
const std::string &sim_warm_journal();

// True while a restart has the library down: the host's reports into it
// (the uplinks' link changes) wait until it is up again.
bool sim_library_down();
// A link change that came while the library was down, reported once it is up.
void sim_note_link_change(uint32_t phy_port, uint32_t up);

#endif
