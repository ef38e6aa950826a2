// The command reference (docs/commands.md), written from the commands the
// shell holds once the library registered its table and the simulator its
// own: every command with its node, syntax and the help of each word.
#include "sim_reference.h"

#include <cctype>
#include <string>
#include <vector>

#include "sim_commands.h"
#include "shell_sim.h"

namespace {

// Text inside a code span of a table cell.
std::string cell_code(const std::string &s) {
    std::string out = "`";
    for (char c : s) {
        // A bare bar ends a Markdown table cell even inside a code span, so the token [on|off] is
        // written as [on\|off].
        if (c == '|')
            out += "\\|";
        else
            out += c;
    }
    return out + "`";
}

void add_words(std::string &md, const cmd_element *c) {
    const std::vector<std::string> tokens = shell_sim::tokens(c);
    const std::vector<std::string> help = shell_sim::help_lines(c);
    md += "| Word | Help |\n|---|---|\n";
    // The tokens decide the number of rows: with three tokens and two help lines the third row
    // gets an empty help cell, and help lines past the last token are dropped.
    for (size_t i = 0; i < tokens.size(); ++i)
        md += "| " + cell_code(tokens[i]) + " | " + (i < help.size() ? help[i] : std::string()) + " |\n";
    md += "\n";
}

void add_command(std::string &md, const cmd_element *c, const std::string &note) {
    // The syntax goes in without cell_code, because a bar has no special meaning in a heading and
    // an escape would show.
    md += "### `" + shell_sim::syntax(c) + "`\n\n";
    if (!note.empty())
        md += note + "\n\n";
    add_words(md, c);
}

// Looks the node up by number among the named ones; a number that is not there gives an empty
// prompt. A node named x gives card(x)#, while the default node's name is left out.
std::string prompt_of(int node) {
    for (const shell_sim::NodeInfo &n : shell_sim::named_nodes())
        if (n.node == node)
            return node == HOST_SHELL_DEFAULT_NODE ? "card#" : std::string("card(") + n.name + ")#";
    return "";
}

} // namespace

// Nothing is sorted here: nodes and commands come in the order shell_sim and sim_commands give
// them, so a change of that order changes the text too. Commands registered after the call are
// missing from it.
std::string sim_command_reference() {
    std::string md = "# Command reference\n\n"
                     "Every command of the simulated card's shell, with its node, its syntax\n"
                     "and the help of each word, as the shell shows them with `?`. This file is\n"
                     "generated from the command table:\n\n"
                     "```sh\n./build/host/tools/qmdrv_sim --reference docs/commands.md\n```\n\n"
                     "rewrites it, and a test (`SimReference.MatchesTheCommandTable`) fails when\n"
                     "the two differ. How to use the shell (help, completion, nodes, scripts):\n"
                     "[the simulator guide](simulator.md).\n\n"
                     "Syntax, as it is typed: plain words are keywords, which may be shortened\n"
                     "while they stay unique; `{a|b}` is one of the words; `<1-16>` a decimal\n"
                     "number in the range; `<name>` or a word in capitals any word; `[...]` an\n"
                     "optional part, `[...]...` one that may be given several times (the help\n"
                     "says how often).\n\n"
                     "## Nodes\n\n"
                     "| Node | Name | Prompt | Enter with | Commands |\n|---|---|---|---|---|\n";
    for (const shell_sim::NodeInfo &n : shell_sim::named_nodes()) {
        const std::string enter = n.node == HOST_SHELL_DEFAULT_NODE ? "(start), `end`, `exit`"
                                                                    : std::string("`node ") + n.name + "`";
        // The count covers what is installed in this node alone, without the commands that every
        // node accepts.
        md += "| " + std::to_string(n.node) + " | " + n.name + " | `" + prompt_of(n.node) + "` | " + enter + " | " +
              std::to_string(shell_sim::installed(n.node).size()) + " |\n";
    }
    md += "\nThe shell's own commands and the simulator's `sim` commands are accepted in\nevery node.\n\n";

    for (const shell_sim::NodeInfo &n : shell_sim::named_nodes()) {
        md += "## Node " + std::to_string(n.node) + " (" + n.name + "): " + n.what + "\n\n";
        // A record may have no name; building a std::string from a null pointer is undefined,
        // hence the question mark.
        for (const cmd_element *c : shell_sim::installed(n.node))
            add_command(md, c, std::string("Record `") + (c->name != nullptr ? c->name : "?") + "`.");
    }
    md += "## The shell's own commands (every node)\n\n";
    for (const cmd_element *c : shell_sim::shell_commands())
        add_command(md, c, "");
    md += "## The simulator's commands (every node)\n\n";
    // The outer loop follows the simulator's own list, which holds the summaries, and the inner
    // one finds the installed element for its syntax. An entry without a match is left out
    // silently.
    for (const SimCommand &s : sim_commands()) {
        for (const cmd_element *c : shell_sim::installed_global()) {
            if (c->string == s.syntax) {
                std::string summary = s.summary;
                // The empty test protects summary[0], and the cast keeps a negative char away from
                // toupper, where it would be undefined. The summary "switch the relay" comes out
                // as "Switch the relay."
                if (!summary.empty())
                    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
                add_command(md, c, summary + ".");
            }
        }
    }
    return md;
}
