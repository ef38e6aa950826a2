// The simulator's replay of a journal (qmdrv_sim --replay FILE
// [--keep-going] [--compare TRACE]) and its command "sim state compare".
#ifndef QMDRV_SIM_REPLAY_H
#define QMDRV_SIM_REPLAY_H

#include <string>

struct SimReplay {
    std::string journal; // the journal, or a running configuration
    std::string trace;   // a trace recorded on the card (golden-trace format), "" for none
    bool keep_going = false;
};

// Replays the journal on the card, starting the card first unless the
// journal starts it, and reports on standard output each call whose result
// differs from the recorded one (stopping at the first unless keep_going)
// and, with a trace, the first difference of the processor's call trace.
// Exit status: 0 when everything agrees, 1 when something differs, 2 when
// the journal or the trace cannot be read (a newer journal format among
// them; the reason on standard error).
int sim_replay(const SimReplay &replay);

#endif
