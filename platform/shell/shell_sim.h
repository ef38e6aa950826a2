// Steering and inspection interface of the host-shell stand-in, for tests
// and the simulated card.  The C interface the library uses is host_shell.h.
//
// Nodes: node 16 is the top node; nodes 13 (fdb) and 14 (port_stats) are
// entered with "node fdb" / "node port_stats", left with "exit" (back to the
// top) or "end".  The shell's own commands (help, list, node, exit, end) and
// those added with install_global are accepted in every node.
#ifndef SHELL_SIM_H
#define SHELL_SIM_H

#include <cstdio>
#include <string>
#include <vector>

#include "host_shell.h"

namespace shell_sim {

// A session that collects its output into a string buffer.
struct vty *create_string_session(int node = HOST_SHELL_DEFAULT_NODE);
// A session that writes to a stream (not closed by the session).
struct vty *create_file_session(std::FILE *out, int node = HOST_SHELL_DEFAULT_NODE);
void destroy_session(struct vty *vty);

// Output collected by a string session so far (empty for a stream session).
std::string output(struct vty *vty);
// Returns the collected output and empties the buffer.
std::string take_output(struct vty *vty);
void clear_output(struct vty *vty);

// Node the session's lines run in; set_node returns -1 for a bad node.
int node(struct vty *vty);
int set_node(struct vty *vty, int node);
// True once "exit" was given at the top node (the session asks to end).
bool leaving(struct vty *vty);
// The prompt of the session's node: base#, or base(name)# in another node.
std::string prompt(struct vty *vty, const std::string &base);

// A named node of the shell.
struct NodeInfo {
    int node;
    const char *name;
    const char *what;
};
const std::vector<NodeInfo> &named_nodes();

// Runs one command line (same as Hs_CLI_CmdProcString).
int run(struct vty *vty, const std::string &line);
// The record a line would run in the session's node, without running it
// (null when the line does not name exactly one command).
const cmd_element *resolve(struct vty *vty, const std::string &line);

// Writes to the session what may follow the text typed so far, as "?"
// typed at its end shows it: the words that may come next with their help
// ("<cr>" when the line is complete), or, after a partial word, the words
// it may become.
void help(struct vty *vty, const std::string &typed);
// Keywords a partial word at the end of the typed text may become.
struct Completion {
    std::string partial;            // the word being completed ("" after a blank)
    std::vector<std::string> words; // sorted, unique
};
Completion complete(struct vty *vty, const std::string &typed);

// Registers a command into every node (the simulator's own commands).
// Returns 0, or -1 as install_element does.
int install_global(struct cmd_element *cmd);

// Records installed into a node, in registration order.
std::vector<const cmd_element *> installed(int node);
// Their command strings, in registration order.
std::vector<std::string> installed_strings(int node);
// The shell's own commands, and those added with install_global.
std::vector<const cmd_element *> shell_commands();
std::vector<const cmd_element *> installed_global();
// Forgets every installed command (their records become free to register
// again); the shell's own commands stay.
void reset();
// Forgets the commands installed into the nodes (install_element: those of
// the library), keeping those of every node (install_global).  A command
// may call it while it runs.
void forget_node_commands();

// Display form of a command string as users type it (keywords, <values>,
// {a|b} a choice, [...] optional, [...]... repeatable), and its help lines.
std::string syntax(const cmd_element *cmd);
std::string syntax(const char *string);
std::vector<std::string> help_lines(const cmd_element *cmd);
// The tokens of a command string in the order of its help lines, as
// displayed ({a|b}, <1-16>, keyword; groups left out).
std::vector<std::string> tokens(const cmd_element *cmd);

// ------------------------------------------------------------ line readers

struct ReaderOptions {
    std::string prompt_base = "card";
    std::string history_file; // interactive: kept between runs ("" none)
    int history_size = 1000;  // lines kept
    bool keep_going = false;  // script: go on after a failing line
};

struct ScriptResult {
    unsigned run = 0;          // lines run
    unsigned failed = 0;       // of them, failed
    unsigned first_failed = 0; // its line number (1-based), 0 when none failed
    bool stopped = false;      // stopped at a failing line
};

// Runs the lines of `in` in the session: each is written after the prompt,
// blank lines and lines starting with # are skipped, a line ending in "?"
// shows help; a line fails when its result is not CMD_SUCCESS, and the
// script stops at the first failing line unless keep_going.  "exit" at
// the top node ends it.
ScriptResult run_script(struct vty *vty, std::FILE *in, const ReaderOptions &options);

// Reads lines from the terminal until "exit" at the top node or end of input.
// With line editing (where libedit is built in): history, arrow keys, Tab
// completion, "?" help as the key is typed, Ctrl-C cancels the line, Ctrl-D
// leaves.  Without: a plain line reader, where a line ending in "?" gives
// the same help.
void run_interactive(struct vty *vty, const ReaderOptions &options);
// True when line editing is built in.
bool line_editing_built();

// A string session for the length of a scope.
class Session {
public:
    explicit Session(int node = HOST_SHELL_DEFAULT_NODE) : vty_(create_string_session(node)) {}
    ~Session() { destroy_session(vty_); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    struct vty *vty() const {
        return vty_;
    }
    int run(const std::string &line) { return shell_sim::run(vty_, line); }
    std::string output() const { return shell_sim::output(vty_); }
    std::string take() { return take_output(vty_); }
    void clear() { clear_output(vty_); }

private:
    struct vty *vty_;
};

} // namespace shell_sim

#endif
