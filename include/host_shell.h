/*
 * Host command shell as the switch driver library uses it: command records,
 * their registration and the session output calls.  The shell itself belongs
 * to the host process; the library only registers commands into it and
 * writes to the session a handler is given.
 */
#ifndef HOST_SHELL_H
#define HOST_SHELL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A command session of the shell.  Opaque to the library. */
struct vty;

struct cmd_element;

/*
 * Handler of a command: the record, the session it was typed in, and the
 * words of the line that matched the variable tokens of the command string
 * (alternatives, numeric ranges, free words), in order.
 */
typedef int (*cmd_func_t)(struct cmd_element *self, struct vty *vty, int argc, const char *argv[]);

/* Results of a handler and of a command line. */
#define CMD_SUCCESS 0
#define CMD_WARNING 2
#define CMD_ERR_NO_MATCH 3
#define CMD_ERR_AMBIGUOUS 4
#define CMD_ERR_INCOMPLETE 5
#define CMD_ERR_EXEED_ARGC_MAX 6

/* Nodes the library registers into. */
#define HOST_SHELL_NODE_FDB 13
#define HOST_SHELL_NODE_PORT_STATS 14
#define HOST_SHELL_NODE_SWITCH 16
#define HOST_SHELL_NODE_NUM 32
#define HOST_SHELL_DEFAULT_NODE HOST_SHELL_NODE_SWITCH

/* Most words one command line may have. */
#define HOST_SHELL_ARGC_MAX 64

/*
 * Command record (48 bytes on the card).  Syntax of the command string:
 * plain words are keywords; [a|b|c] one of the alternatives; <lo-hi> a
 * decimal number in the range; <name> any word; {...}*N a group that may be
 * given up to N times (N defaults to 1); blanks or line feeds separate
 * tokens.  The help string has one line per token, each ending in a line
 * feed.  The eight words belong to the shell and are filled at registration.
 */
struct cmd_element {
    const char *string; /* 0: command string */
    cmd_func_t func;    /* 4: handler */
    const char *doc;    /* 8: help string */
    uint32_t shell[8];  /* 12: filled by the shell */
    const char *name;   /* 44: the record's own name */
};

#if UINTPTR_MAX == 0xFFFFFFFFu
#ifdef __cplusplus
static_assert(sizeof(struct cmd_element) == 48, "command record is 48 bytes");
#else
_Static_assert(sizeof(struct cmd_element) == 48, "command record is 48 bytes");
#endif
#endif

/*
 * Registers a command into a node (0 to HOST_SHELL_NODE_NUM - 1).  Returns 0,
 * or -1 for a bad node, a record without string or handler, a command string
 * that cannot be read, or a record already registered.
 */
int install_element(int node, struct cmd_element *cmd);

/*
 * Formatted output to a session; a null session writes to standard output.
 * Returns the number of characters written, or -1.
 */
int vty_out(struct vty *vty, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* Like vty_out, but written through at once (not held back by the session). */
int vty_direct_out(struct vty *vty, const char *format, ...) __attribute__((format(printf, 2, 3)));

/*
 * Runs one command line in the session's node and returns the handler's
 * result, or CMD_ERR_* when no single command matches.  A null session runs
 * the line in HOST_SHELL_DEFAULT_NODE with output to standard output.
 */
int Hs_CLI_CmdProcString(struct vty *vty, const char *line);

#ifdef __cplusplus
}
#endif

#endif /* HOST_SHELL_H */
