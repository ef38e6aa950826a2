// The simulated card's program: options, start-up, the shell or a script.
#ifndef QMDRV_SIM_APP_H
#define QMDRV_SIM_APP_H

// Runs the simulator as its command line asks; the exit status (0, 1 when
// start-up or a script line failed, 2 for a bad option).
int qmdrv_sim_main(int argc, char **argv);

// Brings the card up as the program does before its shell: both start-up
// stages, then the host's part (the link notification passed to the
// library, the uplinks enabled, the relay of trapped frames registered, the
// processor's clock in real time); the report unless quiet.  True when all
// of it succeeded.  A warm start (a restart of the control process while the
// processor kept its state) rebuilds the library from the warm-start journal
// and leaves the uplinks as the journal has them.
bool sim_start_card(bool quiet, bool warm = false);

#endif
