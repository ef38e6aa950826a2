// Host command shell stand-in: command registration per node, sessions that
// write to a stream or collect into a string, and a line matcher for the
// command-string syntax of host_shell.h.
#include "shell_sim.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct vty {
    std::mutex mu;
    std::FILE *file = nullptr;  // null: collect into buf
    std::string buf;
    int node = HOST_SHELL_DEFAULT_NODE;
};

namespace {

constexpr uint32_t kRecordMagic = 0x48534345u;  // "HSCE"

// ------------------------------------------------------------ compiled form

enum class AtomKind { Keyword, Range, Variable };

struct Atom {
    AtomKind kind = AtomKind::Keyword;
    std::string text;   // keyword text, or the variable's name
    uint64_t lo = 0, hi = 0;
};

struct Token {
    enum Type { Single, Alternatives, Group } type = Single;
    std::vector<Atom> options;   // Single: one atom; Alternatives: each choice
    std::vector<Token> body;     // Group
    unsigned max_repeat = 1;     // Group
};

struct Command {
    cmd_element *rec = nullptr;
    std::vector<Token> tokens;
};

// Match ranks of one word; higher is better, 0 is no match.
enum Rank : int { kNoMatch = 0, kVariable = 1, kPrefix = 2, kRange = 3, kExact = 4 };

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_special(char c) { return c == '[' || c == ']' || c == '<' || c == '>' || c == '{' || c == '}' || c == '|'; }

void skip_blanks(const char *&p) {
    while (is_blank(*p))
        ++p;
}

// A bare word written in capitals (A.B.C.D, WORD) is a free argument.
bool is_capital_word(const std::string &w) {
    bool letter = false;
    for (char c : w) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            if (!std::isupper(static_cast<unsigned char>(c)))
                return false;
            letter = true;
        } else if (c != '.' && c != ':' && c != '_' && !std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return letter;
}

bool parse_number(const std::string &s, uint64_t &out) {
    if (s.empty() || s.size() > 19)
        return false;
    uint64_t v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    out = v;
    return true;
}

std::string trim(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b]))
        ++b;
    while (e > b && is_blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// <lo-hi> or <name>; p is past the '<'.
bool parse_angle(const char *&p, Atom &atom) {
    std::string content;
    while (*p != '\0' && *p != '>') {
        if (*p == '<')
            return false;
        content += *p++;
    }
    if (*p != '>')
        return false;
    ++p;
    content = trim(content);
    if (content.empty())
        return false;
    size_t dash = content.find('-', 1);
    uint64_t lo = 0, hi = 0;
    if (dash != std::string::npos && parse_number(content.substr(0, dash), lo) &&
        parse_number(content.substr(dash + 1), hi)) {
        if (lo > hi)
            return false;
        atom.kind = AtomKind::Range;
        atom.lo = lo;
        atom.hi = hi;
    } else {
        atom.kind = AtomKind::Variable;
    }
    atom.text = content;
    return true;
}

Atom word_atom(const std::string &w) {
    Atom a;
    a.kind = is_capital_word(w) ? AtomKind::Variable : AtomKind::Keyword;
    a.text = w;
    return a;
}

std::string read_word(const char *&p) {
    std::string w;
    while (*p != '\0' && !is_blank(*p) && !is_special(*p))
        w += *p++;
    return w;
}

// [a|b|<1-5>]; p is past the '['.
bool parse_alternatives(const char *&p, Token &tok) {
    tok.type = Token::Alternatives;
    for (;;) {
        skip_blanks(p);
        if (*p == '<') {
            ++p;
            Atom a;
            if (!parse_angle(p, a))
                return false;
            tok.options.push_back(a);
        } else if (*p != '|' && *p != ']') {
            std::string w = read_word(p);
            if (w.empty())
                return false;
            tok.options.push_back(word_atom(w));
        }
        skip_blanks(p);
        if (*p == '|') {
            ++p;
            continue;
        }
        if (*p == ']') {
            ++p;
            return !tok.options.empty();
        }
        return false;
    }
}

bool parse_sequence(const char *&p, char close, std::vector<Token> &out) {
    for (;;) {
        skip_blanks(p);
        if (*p == '\0')
            return close == '\0';
        if (close != '\0' && *p == close) {
            ++p;
            return true;
        }
        Token tok;
        if (*p == '[') {
            ++p;
            if (!parse_alternatives(p, tok))
                return false;
        } else if (*p == '<') {
            ++p;
            Atom a;
            if (!parse_angle(p, a))
                return false;
            tok.options.push_back(a);
        } else if (*p == '{') {
            ++p;
            tok.type = Token::Group;
            if (!parse_sequence(p, '}', tok.body) || tok.body.empty())
                return false;
            if (*p == '*') {
                ++p;
                std::string digits;
                while (std::isdigit(static_cast<unsigned char>(*p)))
                    digits += *p++;
                uint64_t n = 0;
                if (!parse_number(digits, n) || n < 1 || n > HOST_SHELL_ARGC_MAX)
                    return false;
                tok.max_repeat = static_cast<unsigned>(n);
            }
        } else if (is_special(*p)) {
            return false;
        } else {
            tok.options.push_back(word_atom(read_word(p)));
        }
        out.push_back(std::move(tok));
    }
}

unsigned count_tokens(const std::vector<Token> &seq) {
    unsigned n = 0;
    for (const Token &t : seq)
        n += t.type == Token::Group ? t.max_repeat * count_tokens(t.body) : 1;
    return n;
}

unsigned count_args(const std::vector<Token> &seq) {
    unsigned n = 0;
    for (const Token &t : seq) {
        if (t.type == Token::Group)
            n += t.max_repeat * count_args(t.body);
        else if (t.type == Token::Alternatives || t.options[0].kind != AtomKind::Keyword)
            ++n;
    }
    return n;
}

// ------------------------------------------------------------------ matching

Rank match_atom(const Atom &a, const std::string &w) {
    switch (a.kind) {
    case AtomKind::Keyword:
        if (w == a.text)
            return kExact;
        return a.text.compare(0, w.size(), w) == 0 ? kPrefix : kNoMatch;
    case AtomKind::Range: {
        uint64_t v = 0;
        return parse_number(w, v) && v >= a.lo && v <= a.hi ? kRange : kNoMatch;
    }
    case AtomKind::Variable:
        return kVariable;
    }
    return kNoMatch;
}

// Best match of a word against a token (not a group); arg is the word handed
// to the handler: the full alternative for a keyword choice, else the word.
Rank match_token(const Token &t, const std::string &w, std::string &arg, bool &is_arg) {
    if (t.type == Token::Single) {
        is_arg = t.options[0].kind != AtomKind::Keyword;
        arg = w;
        return match_atom(t.options[0], w);
    }
    is_arg = true;
    Rank best = kNoMatch;
    int ties = 0;
    for (const Atom &a : t.options) {
        Rank r = match_atom(a, w);
        if (r > best) {
            best = r;
            ties = 1;
            arg = a.kind == AtomKind::Keyword ? a.text : w;
        } else if (r == best && r != kNoMatch) {
            ++ties;
        }
    }
    // Two choices abbreviated by the same word: the word picks neither.
    if (best == kPrefix && ties > 1)
        return kNoMatch;
    return best;
}

struct Parse {
    std::vector<int> ranks;   // one per word
    std::vector<std::string> args;
};

class Matcher {
public:
    explicit Matcher(const std::vector<std::string> &words) : words_(words) {}

    // Best complete parse of the line by a command; false when none.
    bool run(const std::vector<Token> &tokens, Parse &best) {
        found_ = false;
        cur_ = Parse{};
        walk(tokens, 0, 0, [&](size_t w) {
            if (w != words_.size())
                return;
            if (!found_ || cur_.ranks > best_.ranks) {
                best_ = cur_;
                found_ = true;
            }
        });
        if (found_)
            best = best_;
        return found_;
    }
    bool incomplete() const { return incomplete_; }

private:
    using Done = std::function<void(size_t)>;

    void walk(const std::vector<Token> &seq, size_t i, size_t w, const Done &done) {
        if (i == seq.size()) {
            done(w);
            return;
        }
        const Token &t = seq[i];
        if (t.type == Token::Group) {
            repeat(seq, i, 0, w, done);
            return;
        }
        if (w == words_.size()) {
            incomplete_ = true;
            return;
        }
        std::string arg;
        bool is_arg = false;
        Rank r = match_token(t, words_[w], arg, is_arg);
        if (r == kNoMatch)
            return;
        cur_.ranks.push_back(r);
        if (is_arg)
            cur_.args.push_back(arg);
        walk(seq, i + 1, w + 1, done);
        cur_.ranks.pop_back();
        if (is_arg)
            cur_.args.pop_back();
    }

    // Group seq[i] given `count` times so far, next word w.
    void repeat(const std::vector<Token> &seq, size_t i, unsigned count, size_t w, const Done &done) {
        walk(seq, i + 1, w, done);
        const Token &g = seq[i];
        if (count >= g.max_repeat || w == words_.size())
            return;
        walk(g.body, 0, w, [&](size_t w2) {
            if (w2 > w)
                repeat(seq, i, count + 1, w2, done);
        });
    }

    const std::vector<std::string> &words_;
    Parse cur_, best_;
    bool found_ = false;
    bool incomplete_ = false;
};

// ------------------------------------------------------------------ registry

struct Registry {
    std::mutex mu;
    std::vector<std::unique_ptr<Command>> nodes[HOST_SHELL_NODE_NUM];
};

Registry &registry() {
    static Registry r;
    return r;
}

struct vty &console_session() {
    static struct vty *v = [] {
        auto *c = new struct vty;  // lives as long as the process
        c->file = stdout;
        return c;
    }();
    return *v;
}

bool valid_node(int node) { return node >= 0 && node < static_cast<int>(HOST_SHELL_NODE_NUM); }

int session_write(struct vty *v, const char *text, size_t len, bool through) {
    if (v == nullptr)
        v = &console_session();
    std::lock_guard<std::mutex> lock(v->mu);
    if (v->file == nullptr) {
        v->buf.append(text, len);
        return static_cast<int>(len);
    }
    size_t n = std::fwrite(text, 1, len, v->file);
    if (through || v->file == stdout)
        std::fflush(v->file);
    return n == len ? static_cast<int>(len) : -1;
}

int session_vprintf(struct vty *v, bool through, const char *format, va_list ap) {
    if (format == nullptr)
        return -1;
    char small[1024];
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, format, ap);
    if (n < 0) {
        va_end(copy);
        return -1;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        va_end(copy);
        return session_write(v, small, static_cast<size_t>(n), through);
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    return session_write(v, big.data(), static_cast<size_t>(n), through);
}

std::vector<std::string> split_words(const char *line) {
    std::vector<std::string> words;
    const char *p = line;
    for (;;) {
        skip_blanks(p);
        if (*p == '\0')
            break;
        std::string w;
        while (*p != '\0' && !is_blank(*p))
            w += *p++;
        words.push_back(std::move(w));
    }
    return words;
}

int process_line(struct vty *v, const char *line) {
    if (line == nullptr)
        return CMD_ERR_NO_MATCH;
    std::vector<std::string> words = split_words(line);
    if (words.empty())
        return CMD_SUCCESS;
    if (words.size() > HOST_SHELL_ARGC_MAX) {
        vty_out(v, "%% Too many words: %s\r\n", line);
        return CMD_ERR_EXEED_ARGC_MAX;
    }
    int node = HOST_SHELL_DEFAULT_NODE;
    if (v != nullptr) {
        std::lock_guard<std::mutex> lock(v->mu);
        node = v->node;
    }

    cmd_element *chosen = nullptr;
    Parse best;
    bool ambiguous = false, incomplete = false;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mu);
        for (const auto &cmd : r.nodes[node]) {
            Matcher m(words);
            Parse p;
            if (m.run(cmd->tokens, p)) {
                if (chosen == nullptr || p.ranks > best.ranks) {
                    chosen = cmd->rec;
                    best = std::move(p);
                    ambiguous = false;
                } else if (p.ranks == best.ranks) {
                    ambiguous = true;
                }
            } else if (m.incomplete()) {
                incomplete = true;
            }
        }
    }
    if (chosen == nullptr) {
        if (incomplete) {
            vty_out(v, "%% Command incomplete: %s\r\n", line);
            return CMD_ERR_INCOMPLETE;
        }
        vty_out(v, "%% Unknown command: %s\r\n", line);
        return CMD_ERR_NO_MATCH;
    }
    if (ambiguous) {
        vty_out(v, "%% Ambiguous command: %s\r\n", line);
        return CMD_ERR_AMBIGUOUS;
    }
    std::vector<const char *> argv;
    argv.reserve(best.args.size() + 1);
    for (const std::string &a : best.args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return chosen->func(chosen, v, static_cast<int>(best.args.size()), argv.data());
}

}  // namespace

// ------------------------------------------------------------- C interface

extern "C" int install_element(int node, struct cmd_element *cmd) {
    if (!valid_node(node) || cmd == nullptr || cmd->string == nullptr || cmd->func == nullptr) {
        std::fprintf(stderr, "install_element: bad node %d or record %p\n", node, static_cast<void *>(cmd));
        return -1;
    }
    auto c = std::make_unique<Command>();
    c->rec = cmd;
    const char *p = cmd->string;
    if (!parse_sequence(p, '\0', c->tokens) || c->tokens.empty()) {
        std::fprintf(stderr, "install_element: cannot read command \"%s\" (%s)\n", cmd->string,
                     cmd->name != nullptr ? cmd->name : "?");
        return -1;
    }
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    for (const auto &e : r.nodes[node]) {
        if (e->rec == cmd) {
            std::fprintf(stderr, "install_element: \"%s\" already in node %d\n", cmd->string, node);
            return -1;
        }
    }
    std::memset(cmd->shell, 0, sizeof cmd->shell);
    cmd->shell[0] = kRecordMagic;
    cmd->shell[1] = static_cast<uint32_t>(node);
    cmd->shell[2] = static_cast<uint32_t>(r.nodes[node].size());
    cmd->shell[3] = count_tokens(c->tokens);
    cmd->shell[4] = count_args(c->tokens);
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

struct vty *create_string_session(int node) {
    auto *v = new struct vty;
    v->node = valid_node(node) ? node : HOST_SHELL_DEFAULT_NODE;
    return v;
}

struct vty *create_file_session(std::FILE *out, int node) {
    struct vty *v = create_string_session(node);
    v->file = out;
    return v;
}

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

std::string take_output(struct vty *vty) {
    if (vty == nullptr)
        return {};
    std::lock_guard<std::mutex> lock(vty->mu);
    std::string out;
    out.swap(vty->buf);
    return out;
}

void clear_output(struct vty *vty) { (void)take_output(vty); }

int node(struct vty *vty) {
    if (vty == nullptr)
        return HOST_SHELL_DEFAULT_NODE;
    std::lock_guard<std::mutex> lock(vty->mu);
    return vty->node;
}

int set_node(struct vty *vty, int node) {
    if (vty == nullptr || !valid_node(node))
        return -1;
    std::lock_guard<std::mutex> lock(vty->mu);
    vty->node = node;
    return 0;
}

int run(struct vty *vty, const std::string &line) { return process_line(vty, line.c_str()); }

std::vector<const cmd_element *> installed(int node) {
    std::vector<const cmd_element *> out;
    if (!valid_node(node))
        return out;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    for (const auto &e : r.nodes[node])
        out.push_back(e->rec);
    return out;
}

std::vector<std::string> installed_strings(int node) {
    std::vector<std::string> out;
    for (const cmd_element *c : installed(node))
        out.emplace_back(c->string);
    return out;
}

void reset() {
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    for (auto &n : r.nodes)
        n.clear();
}

}  // namespace shell_sim
