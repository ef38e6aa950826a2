// Host command shell stand-in: command registration per node, the shell's
// own commands (help, list, node, exit, end), sessions that write to a
// stream or collect into a string, running a line and answering what does
// not fit it, and the help and completion the readers offer.
#include "shell_sim.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell_internal.h"

struct vty {
    std::mutex mu;
    std::FILE *file = nullptr; // null: collect into buf
    std::string buf;
    std::string tail; // the last characters written, to see a handler's "Input error!"
    int node = HOST_SHELL_DEFAULT_NODE;
    // Set by cmd_exit at the top node and not cleared afterwards; the reader loops test it through
    // leaving() before each line.
    bool leaving = false;
};

using shell_sim::detail::Command;
using shell_sim::detail::HelpItem;
using shell_sim::detail::Match;
using shell_sim::detail::Word;

namespace {

constexpr uint32_t kRecordMagic = 0x48534345u; // "HSCE"
constexpr uint32_t kEveryNode = 0xFFFFu;       // shell word 1 of a command of every node
constexpr size_t kTailKeep = 32;
constexpr const char kInputError[] = "Input error!\r\n";
constexpr size_t kExpectedShown = 16; // choices listed after "Invalid input" at most

// ------------------------------------------------------------ registry

struct Registry {
    std::mutex mu;
    std::vector<std::unique_ptr<Command>> nodes[HOST_SHELL_NODE_NUM];
    std::vector<std::unique_ptr<Command>> builtin; // the shell's own
    std::vector<std::unique_ptr<Command>> global;  // install_global
};

// Declared ahead because the handlers below use the registry, while its definition needs the table
// that names those handlers.
Registry &registry();

struct vty &console_session() {
    static struct vty *v = [] {
        auto *c = new struct vty; // lives as long as the process
        c->file = stdout;
        return c;
    }();
    return *v;
}

struct vty *session_or_console(struct vty *v) {
    return v != nullptr ? v : &console_session();
}

bool valid_node(int node) { return node >= 0 && node < static_cast<int>(HOST_SHELL_NODE_NUM); }

// Gives null when the command string does not compile. The Command keeps the caller's record
// pointer, not a copy, so the record must live as long as it stays installed.
std::unique_ptr<Command> make_command(cmd_element *cmd) {
    auto c = std::make_unique<Command>();
    c->rec = cmd;
    if (!shell_sim::detail::compile(cmd->string, c->graph))
        return nullptr;
    c->help = shell_sim::detail::doc_lines(cmd->doc);
    return c;
}

// Call this before the push_back: index is the current list size, which is the position the
// command is about to take. With two commands already in the list, the new one gets index 2.
void fill_shell_words(cmd_element *cmd, uint32_t node, size_t index, const Command &c) {
    std::memset(cmd->shell, 0, sizeof cmd->shell);
    cmd->shell[0] = kRecordMagic;
    cmd->shell[1] = node;
    cmd->shell[2] = static_cast<uint32_t>(index);
    cmd->shell[3] = c.graph.tokens;
    cmd->shell[4] = c.graph.args;
}

// Compares record addresses, not command strings, so two records with the same text count as
// different commands.
bool holds(const std::vector<std::unique_ptr<Command>> &list, const cmd_element *cmd) {
    for (const auto &e : list)
        if (e->rec == cmd)
            return true;
    return false;
}

// Commands a line of the node is matched against: the node's, then those of every node.
std::vector<const Command *> commands_of(Registry &r, int node) {
    // The caller holds r.mu, and node must already be valid because it indexes the array
    // unchecked.
    std::vector<const Command *> out;
    for (const auto &c : r.nodes[node])
        out.push_back(c.get());
    for (const auto &c : r.builtin)
        out.push_back(c.get());
    for (const auto &c : r.global)
        out.push_back(c.get());
    return out;
}

// Copies the record pointers out so that callers can go on using them after the registry lock is
// released.
std::vector<const cmd_element *> records(const std::vector<std::unique_ptr<Command>> &list) {
    std::vector<const cmd_element *> out;
    for (const auto &e : list)
        out.push_back(e->rec);
    return out;
}

// ------------------------------------------------------------ sessions

int session_write(struct vty *v, const char *text, size_t len, bool through) {
    v = session_or_console(v);
    std::lock_guard<std::mutex> lock(v->mu);
    // The tail is kept for file and string sessions alike, across writes: a handler that prints
    // "Input error!" and then "\r\n" separately is still recognised. A single write of 40
    // characters leaves its last 32.
    v->tail.append(text, len);
    if (v->tail.size() > kTailKeep)
        v->tail.erase(0, v->tail.size() - kTailKeep);
    if (v->file == nullptr) {
        v->buf.append(text, len);
        return static_cast<int>(len);
    }
    size_t n = std::fwrite(text, 1, len, v->file);
    // Output to stdout is flushed on each write; other files are flushed only when through is set,
    // as vty_direct_out does.
    if (through || v->file == stdout)
        std::fflush(v->file);
    return n == len ? static_cast<int>(len) : -1;
}

int session_vprintf(struct vty *v, bool through, const char *format, va_list ap) {
    if (format == nullptr)
        return -1;
    char small[1024];
    va_list copy;
    // The first vsnprintf uses up ap, so a second pass over the arguments needs its own copy, and
    // each way out has to end that copy.
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, format, ap);
    if (n < 0) {
        va_end(copy);
        return -1;
    }
    // n leaves out the terminating null: 1023 characters still fit the small buffer, while 1024 go
    // to the heap.
    if (static_cast<size_t>(n) < sizeof small) {
        va_end(copy);
        return session_write(v, small, static_cast<size_t>(n), through);
    }
    // One byte more than n for the terminator that vsnprintf writes; the write below passes n, so
    // the null is not sent.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    return session_write(v, big.data(), static_cast<size_t>(n), through);
}

// Takes finished text, not a format, so a % in it is written as it stands; vty_out needs %% for
// the same character.
void out(struct vty *v, const std::string &text) { session_write(v, text.data(), text.size(), false); }

int session_node(struct vty *v) {
    v = session_or_console(v);
    std::lock_guard<std::mutex> lock(v->mu);
    return v->node;
}

// Does no range check, yet the node later indexes the registry's array, so callers must pass a
// valid one.
void set_session_node(struct vty *v, int node) {
    v = session_or_console(v);
    std::lock_guard<std::mutex> lock(v->mu);
    v->node = node;
}

// ------------------------------------------------------------ answers

// The line as typed, on one line, so that a caret can point into it.
std::string flat(const char *line) {
    std::string s = line;
    // Each character is replaced by exactly one blank, tabs included, so word offsets into the
    // original line still fit the flattened one.
    for (char &c : s)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Joins at most the first most entries and marks a cut: a, b, c with a limit of 2 gives "a b ...".
std::string join(const std::vector<std::string> &v, size_t most = SIZE_MAX) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < most; ++i)
        s += (i ? " " : "") + v[i];
    if (v.size() > most)
        s += " ...";
    return s;
}

// A single expected item is shown with its help text; several are only named, the first 16 of
// them, and an empty list prints nothing.
void report_expected(struct vty *v, const std::vector<HelpItem> &expected) {
    if (expected.empty())
        return;
    if (expected.size() == 1) {
        const HelpItem &e = expected[0];
        if (e.text == "<cr>")
            out(v, "% Expected the end of the line\r\n");
        else
            out(v, "% Expected " + e.text + (e.help.empty() ? "" : ": " + e.help) + "\r\n");
        return;
    }
    std::vector<std::string> texts;
    for (const HelpItem &e : expected)
        texts.push_back(e.text);
    out(v, "% Expected one of: " + join(texts, kExpectedShown) + "\r\n");
}

// Tells why a line does not run; returns the result of the line.
int report(struct vty *v, const char *line, const std::vector<Word> &words, const Match &m) {
    switch (m.kind) {
    case Match::Ok:
        return CMD_SUCCESS;
    case Match::Unknown:
        out(v, "% Unknown command: " + flat(line) + "\r\n");
        return CMD_ERR_NO_MATCH;
    case Match::Incomplete:
        out(v, "% Command incomplete.\r\n");
        return CMD_ERR_INCOMPLETE;
    case Match::Ambiguous:
        out(v, "% Ambiguous command: " + flat(line) + "\r\n");
        // When m.word indexes a typed word, that word is quoted with its choices on one line. An
        // index past the words means no single word is to blame, so each choice gets a line of its
        // own.
        if (m.word < words.size()) {
            out(v, "%   \"" + words[m.word].text + "\" may be: " + join(m.choices) + "\r\n");
        } else {
            for (const std::string &c : m.choices)
                out(v, "%   " + c + "\r\n");
        }
        return CMD_ERR_AMBIGUOUS;
    case Match::Invalid:
        break;
    }
    out(v, "% Invalid input detected at '^' marker.\r\n");
    out(v, "  " + flat(line) + "\r\n");
    // An index past the last word puts the caret after the end of the line as typed. Both lines
    // start with the same two blanks, so a word at offset 5 has seven blanks before its caret.
    const size_t at = m.word < words.size() ? words[m.word].offset : std::strlen(line);
    out(v, "  " + std::string(at, ' ') + "^\r\n");
    report_expected(v, m.expected);
    return CMD_ERR_NO_MATCH;
}

// The text typed so far as complete words and the word being typed.
struct Typed {
    std::vector<Word> words;
    std::string partial;
};

// Whether the text ends in a blank decides what is still open: "show sw" gives the word "show" and
// the partial "sw", while "show sw " gives both words and an empty partial.
Typed split_typed(const std::string &typed) {
    Typed t;
    t.words = shell_sim::detail::split_words(typed.c_str());
    // isspace is undefined for negative values other than EOF, so the character is made unsigned
    // first; bytes above 127 may be negative as plain char.
    const bool open_word = !typed.empty() && !std::isspace(static_cast<unsigned char>(typed.back()));
    if (open_word && !t.words.empty()) {
        t.partial = t.words.back().text;
        t.words.pop_back();
    }
    return t;
}

std::vector<std::string> texts(const std::vector<Word> &words) {
    std::vector<std::string> v;
    for (const Word &w : words)
        v.push_back(w.text);
    return v;
}

// Holds the registry lock for the whole lookup, with session_node taking the session lock inside
// it. error tells the caller whether the complete words fitted.
std::vector<HelpItem> items_for(struct vty *v, const Typed &t, Match &error) {
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    return shell_sim::detail::next_items(commands_of(r, session_node(v)), texts(t.words), t.partial, error);
}

// ------------------------------------------------------------ the shell's own commands

int cmd_help(cmd_element *, struct vty *v, int, const char *[]) {
    out(v, "Help may be asked for anywhere on a line:\r\n"
           "  ?        after a blank: the words that may come next, each with its meaning;\r\n"
           "           <cr> means the line is complete and Enter runs it\r\n"
           "  word?    the words that begin with \"word\"\r\n"
           "  Tab      completes a word when one fits, lists them when several do\r\n"
           "Words may be shortened while they stay unique: \"sh sw temp\" is \"show switch\r\n"
           "temperature\".  \"list\" prints every command of this node; \"node fdb\" and\r\n"
           "\"node port_stats\" enter the other nodes, \"exit\" and \"end\" come back.\r\n"
           "Ctrl-C cancels the line, Ctrl-D leaves; with line editing, Up and Down recall\r\n"
           "earlier lines and ? answers as it is typed (without it, end the line with ?).\r\n");
    return CMD_SUCCESS;
}

// Collects the records under the registry lock and prints after releasing it, so slow output does
// not hold up other users of the registry. The mutex is not recursive, so this works only because
// process_line has let go of it before calling a handler.
int cmd_list(cmd_element *, struct vty *v, int, const char *[]) {
    std::vector<const cmd_element *> node_cmds, every;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mu);
        node_cmds = records(r.nodes[session_node(v)]);
        for (const auto *list : {&r.builtin, &r.global})
            for (const auto &c : *list)
                every.push_back(c->rec);
    }
    for (const cmd_element *c : node_cmds)
        out(v, "  " + shell_sim::syntax(c) + "\r\n");
    out(v, "Commands of every node:\r\n");
    for (const cmd_element *c : every)
        out(v, "  " + shell_sim::syntax(c) + "\r\n");
    return CMD_SUCCESS;
}

// Takes the node name from argv[0] and looks it up in named_nodes(). A name not found there leaves
// the session where it is and gives CMD_WARNING.
int cmd_node(cmd_element *, struct vty *v, int argc, const char *argv[]) {
    if (argc < 1 || argv == nullptr || argv[0] == nullptr)
        return CMD_WARNING;
    for (const shell_sim::NodeInfo &n : shell_sim::named_nodes()) {
        if (std::strcmp(argv[0], n.name) == 0) {
            set_session_node(v, n.node);
            return CMD_SUCCESS;
        }
    }
    out(v, std::string("% No node ") + argv[0] + "\r\n");
    return CMD_WARNING;
}

// Test and change happen under one lock. From the fdb node the first exit returns to the top node,
// and a second one sets leaving.
int cmd_exit(cmd_element *, struct vty *v, int, const char *[]) {
    struct vty *s = session_or_console(v);
    std::lock_guard<std::mutex> lock(s->mu);
    if (s->node == HOST_SHELL_DEFAULT_NODE)
        s->leaving = true;
    else
        s->node = HOST_SHELL_DEFAULT_NODE;
    return CMD_SUCCESS;
}

int cmd_end(cmd_element *, struct vty *v, int, const char *[]) {
    set_session_node(v, HOST_SHELL_DEFAULT_NODE);
    return CMD_SUCCESS;
}

cmd_element s_builtin_records[] = {
    {"help", cmd_help, "How to get help\n", {}, "shell_help_cmd"},
    {"list", cmd_list, "Every command of this node\n", {}, "shell_list_cmd"},
    {"node [fdb|port_stats|switch]",
     cmd_node,
     "Enter a node\n"
     "fdb: MAC table displays (node 13), port_stats: per-port counters (node 14), switch: the top node (16)\n",
     {},
     "shell_node_cmd"},
    {"exit", cmd_exit, "Back to the top node; at the top node, leave the shell\n", {}, "shell_exit_cmd"},
    {"end", cmd_end, "Back to the top node\n", {}, "shell_end_cmd"},
};

Registry &registry() {
    static Registry *r = [] {
        auto *reg = new Registry; // lives as long as the process
        for (cmd_element &rec : s_builtin_records) {
            auto c = make_command(&rec);
            fill_shell_words(&rec, kEveryNode, reg->builtin.size(), *c);
            reg->builtin.push_back(std::move(c));
        }
        return reg;
    }();
    return *r;
}

// ------------------------------------------------------------ running a line

int process_line(struct vty *v, const char *line) {
    if (line == nullptr)
        return CMD_ERR_NO_MATCH;
    const std::vector<Word> words = shell_sim::detail::split_words(line);
    // A blank line counts as success, so pressing Enter alone reports nothing.
    if (words.empty())
        return CMD_SUCCESS;
    if (words.size() > HOST_SHELL_ARGC_MAX) {
        vty_out(v, "%% Too many words: %s\r\n", line);
        return CMD_ERR_EXEED_ARGC_MAX;
    }
    Match m;
    std::string syntax;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mu);
        m = shell_sim::detail::match(commands_of(r, session_node(v)), texts(words));
        // The syntax text is made while the lock is held and kept as a copy, ready for use after
        // the handler returns.
        if (m.kind == Match::Ok)
            syntax = shell_sim::detail::normalize(m.command->rec->string);
    }
    if (m.kind != Match::Ok)
        return report(v, line, words, m);

    cmd_element *chosen = m.command->rec;
    // The pointers borrow the strings in m.args, so they last only as long as m does; a handler
    // that needs an argument later must copy it. Two arguments give argc 2 and three entries, the
    // last one null.
    std::vector<const char *> argv;
    argv.reserve(m.args.size() + 1);
    for (const std::string &a : m.args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    struct vty *s = session_or_console(v);
    {
        std::lock_guard<std::mutex> lock(s->mu);
        // Emptied before the call, so an "Input error!" left by an earlier command is not taken
        // for this handler's.
        s->tail.clear();
    }
    // No lock may be held here: handlers print through vty_out, which locks the session, and
    // cmd_list locks the registry. The handler gets v as passed in, which is null for the console
    // default.
    const int result = chosen->func(chosen, v, static_cast<int>(m.args.size()), argv.data());
    // The syntax line is added only when the handler returned CMD_WARNING and its output also
    // ended in exactly the input error text; a warning with other wording stands alone.
    if (result == CMD_WARNING) {
        bool input_error = false;
        {
            std::lock_guard<std::mutex> lock(s->mu);
            // sizeof counts the terminating null, so one is taken off to leave the 14 visible and
            // line-end characters.
            const size_t n = sizeof kInputError - 1;
            input_error = s->tail.size() >= n && s->tail.compare(s->tail.size() - n, n, kInputError) == 0;
        }
        if (input_error)
            out(v, "% Syntax: " + syntax + "\r\n");
    }
    return result;
}

} // namespace

// ------------------------------------------------------------- C interface

extern "C" int install_element(int node, struct cmd_element *cmd) {
    if (!valid_node(node) || cmd == nullptr || cmd->string == nullptr || cmd->func == nullptr) {
        std::fprintf(stderr, "install_element: bad node %d or record %p\n", node, static_cast<void *>(cmd));
        return -1;
    }
    // Compiled before the lock is taken, so a string that cannot be read changes neither the
    // registry nor the record.
    auto c = make_command(cmd);
    if (!c) {
        std::fprintf(stderr, "install_element: cannot read command \"%s\" (%s)\n", cmd->string,
                     cmd->name != nullptr ? cmd->name : "?");
        return -1;
    }
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    // Looks in this node only. A record may sit in several nodes, and its shell words then
    // describe the latest installation.
    if (holds(r.nodes[node], cmd)) {
        std::fprintf(stderr, "install_element: \"%s\" already in node %d\n", cmd->string, node);
        return -1;
    }
    fill_shell_words(cmd, static_cast<uint32_t>(node), r.nodes[node].size(), *c);
    r.nodes[node].push_back(std::move(c));
    return 0;
}

extern "C" int vty_out(struct vty *vty, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = session_vprintf(vty, false, format, ap);
    va_end(ap);
    return n;
}

// Differs from vty_out only for sessions on a file other than stdout, where it flushes after the
// write.
extern "C" int vty_direct_out(struct vty *vty, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = session_vprintf(vty, true, format, ap);
    va_end(ap);
    return n;
}

extern "C" int Hs_CLI_CmdProcString(struct vty *vty, const char *line) { return process_line(vty, line); }

// ------------------------------------------------------------ steering API

namespace shell_sim {

// A node out of range falls back to the default rather than failing. The caller owns the session
// and frees it with destroy_session.
struct vty *create_string_session(int node) {
    auto *v = new struct vty;
    v->node = valid_node(node) ? node : HOST_SHELL_DEFAULT_NODE;
    return v;
}

// The stream stays the caller's to close, since destroy_session does not touch it. A null out_file
// leaves a session that collects into its string.
struct vty *create_file_session(std::FILE *out_file, int node) {
    struct vty *v = create_string_session(node);
    v->file = out_file;
    return v;
}

// The console session is shared and must outlast its users, so asking to destroy it does nothing;
// null is harmless to delete.
void destroy_session(struct vty *vty) {
    if (vty != &console_session())
        delete vty;
}

std::string output(struct vty *vty) {
    if (vty == nullptr)
        return {};
    std::lock_guard<std::mutex> lock(vty->mu);
    return vty->buf;
}

// Swaps the buffer out under the lock, so text written by another thread lands either in this
// result or in the next one, never in neither.
std::string take_output(struct vty *vty) {
    if (vty == nullptr)
        return {};
    std::lock_guard<std::mutex> lock(vty->mu);
    std::string text;
    text.swap(vty->buf);
    return text;
}

void clear_output(struct vty *vty) { (void)take_output(vty); }

int node(struct vty *vty) { return session_node(vty); }

// Null is refused here instead of standing for the console, unlike in node() and leaving().
int set_node(struct vty *vty, int node) {
    if (vty == nullptr || !valid_node(node))
        return -1;
    set_session_node(vty, node);
    return 0;
}

bool leaving(struct vty *vty) {
    struct vty *s = session_or_console(vty);
    std::lock_guard<std::mutex> lock(s->mu);
    return s->leaving;
}

// Read by both cmd_node and prompt. A node added here must also be added to the choices in the
// "node [...]" command string, or it cannot be entered by typing its name.
const std::vector<NodeInfo> &named_nodes() {
    static const std::vector<NodeInfo> nodes = {
        {HOST_SHELL_NODE_SWITCH, "switch", "the switch commands, the top node"},
        {HOST_SHELL_NODE_FDB, "fdb", "MAC table displays"},
        {HOST_SHELL_NODE_PORT_STATS, "port_stats", "per-port counters"},
    };
    return nodes;
}

// With base "sw" the default node shows "sw# ", the fdb node "sw(fdb)# ", and a node without a
// name "sw(node N)# " with its number. The default is tested first, so its own name is not shown.
std::string prompt(struct vty *vty, const std::string &base) {
    const int n = session_node(vty);
    if (n == HOST_SHELL_DEFAULT_NODE)
        return base + "# ";
    for (const NodeInfo &i : named_nodes())
        if (i.node == n)
            return base + "(" + i.name + ")# ";
    return base + "(node " + std::to_string(n) + ")# ";
}

int run(struct vty *vty, const std::string &line) { return process_line(vty, line.c_str()); }

// Matches a line as process_line does but runs and prints nothing; blank, overlong and unmatched
// lines all give null.
const cmd_element *resolve(struct vty *vty, const std::string &line) {
    const std::vector<Word> words = detail::split_words(line.c_str());
    if (words.empty() || words.size() > HOST_SHELL_ARGC_MAX)
        return nullptr;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    Match m = detail::match(commands_of(r, session_node(vty)), texts(words));
    return m.kind == Match::Ok ? m.command->rec : nullptr;
}

void help(struct vty *vty, const std::string &typed) {
    const Typed t = split_typed(typed);
    Match error;
    const std::vector<HelpItem> items = items_for(vty, t, error);
    if (error.kind != Match::Ok) {
        report(vty, typed.c_str(), t.words, error);
        return;
    }
    if (items.empty()) {
        out(vty, "% There is no matched command.\r\n");
        return;
    }
    // The help column follows the longest item but is capped at 24. With items of 4, 10 and 40
    // characters the width is 24: the first is padded by 20 blanks, and the longest simply runs
    // over, with two blanks before its help.
    size_t width = 0;
    for (const HelpItem &i : items)
        width = std::max(width, std::min<size_t>(i.text.size(), 24));
    for (const HelpItem &i : items) {
        std::string text = i.text;
        if (!i.help.empty())
            text += std::string(text.size() < width ? width - text.size() : 0, ' ') + "  " + i.help;
        out(vty, "  " + text + "\r\n");
    }
}

// Offers only items marked as keywords, so entries such as <cr> are not inserted by Tab. The error
// is dropped on purpose here, as nothing is printed. The partial goes back too, so the reader can
// insert just the rest: "te" completed to "temperature" adds "mperature".
Completion complete(struct vty *vty, const std::string &typed) {
    const Typed t = split_typed(typed);
    Completion c;
    c.partial = t.partial;
    Match error;
    for (const HelpItem &i : items_for(vty, t, error))
        if (i.keyword)
            c.words.push_back(i.text);
    std::sort(c.words.begin(), c.words.end());
    return c;
}

// The command joins the lists of every node through commands_of. A second installation of the same
// record is refused without a message, and the check does not look into the node lists.
int install_global(struct cmd_element *cmd) {
    if (cmd == nullptr || cmd->string == nullptr || cmd->func == nullptr)
        return -1;
    auto c = make_command(cmd);
    if (!c) {
        std::fprintf(stderr, "install_global: cannot read command \"%s\"\n", cmd->string);
        return -1;
    }
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    if (holds(r.global, cmd))
        return -1;
    fill_shell_words(cmd, kEveryNode, r.global.size(), *c);
    r.global.push_back(std::move(c));
    return 0;
}

std::vector<const cmd_element *> installed(int node) {
    if (!valid_node(node))
        return {};
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    return records(r.nodes[node]);
}

std::vector<std::string> installed_strings(int node) {
    std::vector<std::string> strings;
    for (const cmd_element *c : installed(node))
        strings.emplace_back(c->string);
    return strings;
}

std::vector<const cmd_element *> shell_commands() {
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    return records(r.builtin);
}

std::vector<const cmd_element *> installed_global() {
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    return records(r.global);
}

void forget_node_commands() {
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    for (auto &n : r.nodes)
        n.clear();
}

// Leaves the built-in commands alone, because registry() fills them only once and could not bring
// them back. The caller's records are not freed and can be installed again.
void reset() {
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    for (auto &n : r.nodes)
        n.clear();
    r.global.clear();
}

std::string syntax(const cmd_element *cmd) { return cmd != nullptr ? detail::normalize(cmd->string) : std::string(); }

std::string syntax(const char *string) { return detail::normalize(string); }

std::vector<std::string> tokens(const cmd_element *cmd) {
    std::vector<std::string> out;
    // Whatever a failed display_tokens left in the list is dropped, so callers get either the full
    // list or an empty one.
    if (cmd == nullptr || !detail::display_tokens(cmd->string, out))
        out.clear();
    return out;
}

std::vector<std::string> help_lines(const cmd_element *cmd) {
    return cmd != nullptr ? detail::doc_lines(cmd->doc) : std::vector<std::string>{};
}

} // namespace shell_sim
