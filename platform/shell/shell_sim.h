// Steering and inspection interface of the host-shell stand-in, for tests
// and the simulated card.  The C interface the library uses is host_shell.h.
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

// Runs one command line (same as Hs_CLI_CmdProcString).
int run(struct vty *vty, const std::string &line);

// Records installed into a node, in registration order.
std::vector<const cmd_element *> installed(int node);
// Their command strings, in registration order.
std::vector<std::string> installed_strings(int node);
// Forgets every installed command (their records become free to register again).
void reset();

// A string session for the length of a scope.
class Session {
public:
    explicit Session(int node = HOST_SHELL_DEFAULT_NODE) : vty_(create_string_session(node)) {}
    ~Session() { destroy_session(vty_); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    struct vty *vty() const { return vty_; }
    int run(const std::string &line) { return shell_sim::run(vty_, line); }
    std::string output() const { return shell_sim::output(vty_); }
    std::string take() { return take_output(vty_); }
    void clear() { clear_output(vty_); }

private:
    struct vty *vty_;
};

}  // namespace shell_sim

#endif
