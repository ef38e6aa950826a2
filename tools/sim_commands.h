// The simulator's own shell commands ("sim ..."): one table, each row a
// command string, its help (one line per token, as the library's records
// have), a one-line summary and the handler.  Other source files of tools/
// add their commands with sim_add_commands, for example from a static
// initialiser:
//
//   const SimCommand kTraffic[] = {{"sim egress", "...\n...\n", "Frames that left", cmd_egress}, ...};
//   const bool s_traffic = (sim_add_commands(kTraffic), true);
//
// The commands reach the shell, in every node, when the simulator installs
// them (sim_install_commands); a handler answers CMD_SUCCESS, or writes an
// error to the session and answers CMD_WARNING.
#ifndef QMDRV_SIM_COMMANDS_H
#define QMDRV_SIM_COMMANDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host_shell.h"

struct SimCommand {
    const char *syntax;  // "sim link <0-255> [up|down]"
    const char *doc;     // one line per token, each ending in a line feed
    const char *summary; // one help line
    cmd_func_t handler;
};

// Adds rows to the table (before or after sim_install_commands: rows added
// later are installed at once).
void sim_add_commands(const SimCommand *rows, size_t n);
template <size_t N> void sim_add_commands(const SimCommand (&rows)[N]) { sim_add_commands(rows, N); }

// The table, in the order the rows were added.
std::vector<SimCommand> sim_commands();

// Installs every row into the shell (commands of every node); 0, or the
// number of rows the shell refused.
int sim_install_commands();

// For the handlers: writes "% message" and answers CMD_WARNING.
int sim_fail(struct vty *vty, const std::string &message);
// The answer of a command that did its work unless `why` says why not:
// "% why" and CMD_WARNING, or `done` and CMD_SUCCESS.
int sim_answer(struct vty *vty, const std::string &why, const std::string &done);
// A number the shell already checked against its range.
uint32_t sim_number(const char *text);

// Where "sim trace" sends the processor driver's call trace.
enum class SimTraceSink { Off, Ring, File, Stdout };
// The trace as the --trace option set it up: a file (started anew), "-" for
// standard output, or "" for none.  False when the file cannot be written.
bool sim_trace_start(const std::string &path);

// The link notification of the simulated processor, passed on to the
// library as the host does when an uplink's link changes.
void sim_link_changed(uint32_t phy_port, uint32_t up);

#endif
