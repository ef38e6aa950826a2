// Host-shell stand-in, inside: the compiled form of a command string (a
// graph of word slots), the matcher over the commands of a node, and the
// registry the C interface and the readers share.
#ifndef SHELL_INTERNAL_H
#define SHELL_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host_shell.h"

namespace shell_sim::detail {

// ------------------------------------------------------------ syntax graph

enum class AtomKind { Keyword, Range, Variable };

// One word form: a keyword, a decimal range <lo-hi>, or a free word
// (<name>, or a bare word in capitals such as A.B.C.D).
struct Atom {
    AtomKind kind = AtomKind::Keyword;
    std::string text; // keyword text, or the variable as written (<name>, A.B.C.D)
    uint64_t lo = 0, hi = 0;
};

constexpr int kEnd = -1; // in Slot::next: the command may end here

// One word of a command: a single atom or a choice of alternatives.  An
// optional group {...}*N is unrolled into N optional copies of its slots.
struct Slot {
    std::vector<Atom> atoms;
    bool alternatives = false;
    bool is_arg = false;   // the word is handed to the handler
    unsigned doc = 0;      // line of the help string (copies of a group share it)
    std::vector<int> next; // slots that may follow, kEnd when the command may end
};

struct Graph {
    std::vector<Slot> slots;
    std::vector<int> start; // slots the first word may fill
    unsigned tokens = 0;    // tokens of the string, group repeats counted out
    unsigned args = 0;      // words handed to the handler at most
};

// A decimal number of at most 19 digits (nothing else); false otherwise.
bool parse_decimal(const std::string &s, uint64_t &out);

// Compiles a command string; false when it cannot be read.
bool compile(const char *string, Graph &out);

// The tokens of a command string in help-line order, as displayed
// ({a|b}, <1-16>, keyword); the braces of a group are left out.
bool display_tokens(const char *string, std::vector<std::string> &out);
// Display form of a command string, as users type it: keywords, <values>,
// a choice {a|b}, an optional part [...] (repeatable: [...]...).  A string
// that cannot be read is shown with its blanks collapsed.
std::string normalize(const char *string);
// Lines of a help string (without their line feeds).
std::vector<std::string> doc_lines(const char *doc);
// Display form of an atom: the keyword, <lo-hi>, <name>.
std::string atom_text(const Atom &a);

// ------------------------------------------------------------ matching

struct Command {
    cmd_element *rec = nullptr;
    Graph graph;
    std::vector<std::string> help; // doc lines
};

// A word of a line and where it starts.
struct Word {
    std::string text;
    size_t offset = 0;
};
std::vector<Word> split_words(const char *line);

// One thing that may come next, with its help text.
struct HelpItem {
    std::string text; // keyword, <1-16>, <portno>, <cr>
    std::string help;
    bool keyword = false;
};

struct Match {
    enum Kind { Ok, Unknown, Invalid, Ambiguous, Incomplete } kind = Unknown;
    const Command *command = nullptr; // Ok
    std::vector<std::string> args;    // Ok
    size_t word = 0;                  // Invalid, Ambiguous: the offending word (npos: the whole line)
    std::vector<HelpItem> expected;   // Invalid: what would have fitted there
    std::vector<std::string> choices; // Ambiguous: keywords the word abbreviates, or the commands
};

// Matches complete words against the commands (in the order given, which
// decides the help text of a keyword several commands share).
Match match(const std::vector<const Command *> &commands, const std::vector<std::string> &words);

// What may follow the complete words, narrowed to the partial word when it
// is not empty; `error` is set (kind other than Ok) when the words
// themselves do not fit.
std::vector<HelpItem> next_items(const std::vector<const Command *> &commands, const std::vector<std::string> &words,
                                 const std::string &partial, Match &error);

} // namespace shell_sim::detail

#endif
