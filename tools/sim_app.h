// The simulated card's program: options, start-up, the shell or a script.
#ifndef QMDRV_SIM_APP_H
#define QMDRV_SIM_APP_H

// Runs the simulator as its command line asks; the exit status (0, 1 when
// start-up or a script line failed, 2 for a bad option).
int qmdrv_sim_main(int argc, char **argv);

#endif
