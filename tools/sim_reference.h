// The command reference of the simulated card's shell (docs/commands.md).
#ifndef QMDRV_SIM_REFERENCE_H
#define QMDRV_SIM_REFERENCE_H

#include <string>

// Markdown of every command the shell holds: the library's per node, the
// shell's own and the simulator's.
std::string sim_command_reference();

#endif
