// Host-shell stand-in: reading command strings.  A string is parsed into
// tokens (keywords, [a|b] alternatives, <lo-hi> ranges, <name> and
// capital-word variables, {...}*N optional groups) and compiled into a graph
// of word slots in which each group is unrolled into N optional copies.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "shell_internal.h"

namespace shell_sim::detail {

namespace {

struct Token {
    enum Type { Single, Alternatives, Group } type = Single;
    std::vector<Atom> options; // Single: one atom; Alternatives: each choice
    std::vector<Token> body;   // Group
    unsigned max_repeat = 1;   // Group
    unsigned doc = 0;          // line of the help string (not for a group)
};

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
    // Without a letter the word stays a keyword: "10.1" gives false here, A.B.C.D gives true.
    return letter;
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
    // The search starts at 1 so that a leading dash is not taken as the separator. "1-16" splits
    // into 1 and 16 and becomes a range; in "port-id" the left part is not a number, so the whole
    // content becomes a variable name.
    size_t dash = content.find('-', 1);
    uint64_t lo = 0, hi = 0;
    if (dash != std::string::npos && parse_decimal(content.substr(0, dash), lo) &&
        parse_decimal(content.substr(dash + 1), hi)) {
        // A reversed range such as <9-3> makes the whole string invalid; it does not fall back to
        // a variable.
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

// Stops in front of a blank or special character without consuming it, so "a[b|c]" reads as a word
// followed by alternatives. At a special character the result is empty and p does not move, so
// callers have to rule that case out.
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
            // Empty at the end of the string or at [, {, } or >, so an unclosed bracket and a
            // nested list or group fail here.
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
            // Empty choices are skipped, not refused: "[a||b]" yields two options. At least one
            // must remain.
            return !tok.options.empty();
        }
        return false;
    }
}

bool parse_sequence(const char *&p, char close, std::vector<Token> &out) {
    for (;;) {
        skip_blanks(p);
        // The end of the string closes only the top level, where close is '\0'; inside a group it
        // means a missing brace.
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
            // The star must touch the brace: in "{a} *3" the "*3" is read as a keyword of its own.
            if (*p == '*') {
                ++p;
                std::string digits;
                while (std::isdigit(static_cast<unsigned char>(*p)))
                    digits += *p++;
                uint64_t n = 0;
                // "{a}*" fails too, since parse_decimal refuses an empty string. The upper bound
                // matters because build makes that many copies of the body.
                if (!parse_decimal(digits, n) || n < 1 || n > HOST_SHELL_ARGC_MAX)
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

// Help lines in string order; a group's body is described once.
void number_docs(std::vector<Token> &seq, unsigned &line) {
    for (Token &t : seq) {
        if (t.type == Token::Group)
            number_docs(t.body, line);
        else
            t.doc = line++;
    }
}

// Counts with each group repeated to its maximum: "set {name WORD}*2 end" gives 1 + 2 * 2 + 1 = 6.
unsigned count_tokens(const std::vector<Token> &seq) {
    unsigned n = 0;
    for (const Token &t : seq)
        n += t.type == Token::Group ? t.max_repeat * count_tokens(t.body) : 1;
    return n;
}

// Same maximum for arguments; "set {name WORD}*2 end" gives 2. The test must agree with is_arg in
// build: a list of alternatives counts even when its choices are keywords.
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

// Duplicates arise when a group's body is itself optional, because its start set then already
// contains what follows the group.
void add_unique(std::vector<int> &to, const std::vector<int> &from) {
    for (int s : from) {
        bool seen = false;
        for (int t : to)
            seen = seen || t == s;
        if (!seen)
            to.push_back(s);
    }
}

// Adds the slots of seq to g, each followed by what comes after it, and
// returns the slots the sequence may begin with given `follow`, the slots
// after the sequence (an optional part lets `follow` show through).
std::vector<int> build(const std::vector<Token> &seq, std::vector<int> follow, Graph &g) {
    // Works from the last token to the first, so the successors of a slot exist before the slot is
    // made. Links are indexes and stay valid while g.slots grows.
    for (size_t k = seq.size(); k-- > 0;) {
        const Token &t = seq[k];
        if (t.type == Token::Group) {
            // copy c may be followed by copy c + 1 or by what follows the group
            const std::vector<int> after = follow;
            std::vector<int> optional = after;
            // The last copy is built first. For "{a}*2 b", b is slot 0, the last a is slot 1 with
            // next {0}, the first a is slot 2 with next {1, 0}, and the sequence may begin with
            // {2, 0}.
            for (unsigned c = 0; c < t.max_repeat; ++c) {
                std::vector<int> first = build(t.body, optional, g);
                add_unique(first, after);
                optional = first;
            }
            follow = optional;
            continue;
        }
        Slot s;
        s.atoms = t.options;
        s.alternatives = t.type == Token::Alternatives;
        s.is_arg = s.alternatives || t.options[0].kind != AtomKind::Keyword;
        s.doc = t.doc;
        s.next = follow;
        g.slots.push_back(std::move(s));
        // A token outside a group cannot be left out, so it hides what comes after it and becomes
        // the only possible start.
        follow = {static_cast<int>(g.slots.size() - 1)};
    }
    return follow;
}

// A word as users read it: a keyword or <value>; a choice {a|b} (a choice
// of one is the word itself).
std::string word_text(const Token &t) {
    if (t.options.size() == 1)
        return atom_text(t.options[0]);
    std::string s = "{";
    for (size_t i = 0; i < t.options.size(); ++i)
        s += (i ? "|" : "") + atom_text(t.options[i]);
    return s + "}";
}

void display(const std::vector<Token> &seq, std::vector<std::string> &out) {
    for (const Token &t : seq) {
        if (t.type == Token::Group)
            display(t.body, out);
        else
            out.push_back(word_text(t));
    }
}

// The syntax as users type it: an optional group is [...], one that may be
// given several times [...]... .
std::string user_syntax(const std::vector<Token> &seq) {
    std::string s;
    for (const Token &t : seq) {
        if (!s.empty())
            s += ' ';
        if (t.type == Token::Group)
            s += "[" + user_syntax(t.body) + "]" + (t.max_repeat > 1 ? "..." : "");
        else
            s += word_text(t);
    }
    return s;
}

} // namespace

bool parse_decimal(const std::string &s, uint64_t &out) {
    // At most 19 digits, leading zeros included: 9999999999999999999 still fits in 64 bits, so the
    // loop cannot overflow.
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

bool display_tokens(const char *string, std::vector<std::string> &out) {
    std::vector<Token> tokens;
    const char *p = string;
    if (string == nullptr || !parse_sequence(p, '\0', tokens) || tokens.empty())
        return false;
    out.clear();
    display(tokens, out);
    return true;
}

bool compile(const char *string, Graph &out) {
    if (string == nullptr)
        return false;
    std::vector<Token> tokens;
    const char *p = string;
    if (!parse_sequence(p, '\0', tokens) || tokens.empty())
        return false;
    unsigned line = 0;
    number_docs(tokens, line);
    Graph g;
    g.tokens = count_tokens(tokens);
    g.args = count_args(tokens);
    // kEnd marks where a line may stop. For a string that is just "{a}" it shows through, and
    // start holds kEnd as well.
    g.start = build(tokens, {kEnd}, g);
    out = std::move(g);
    return true;
}

std::string normalize(const char *string) {
    std::vector<Token> tokens;
    const char *p = string;
    if (string != nullptr && parse_sequence(p, '\0', tokens) && !tokens.empty())
        return user_syntax(tokens);
    // Not readable: the string with its blanks collapsed.
    std::string out;
    bool blank = false;
    for (const char *c = string; c != nullptr && *c != '\0'; ++c) {
        if (is_blank(*c)) {
            blank = true;
            continue;
        }
        const char prev = out.empty() ? '\0' : out.back();
        const bool joins = prev == '[' || prev == '|' || *c == ']' || *c == '|';
        if (blank && !out.empty() && !joins)
            out += ' ';
        blank = false;
        out += *c;
    }
    return out;
}

std::vector<std::string> doc_lines(const char *doc) {
    std::vector<std::string> lines;
    std::string cur;
    for (const char *p = doc; p != nullptr && *p != '\0'; ++p) {
        if (*p == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else if (*p != '\r') {
            cur += *p;
        }
    }
    // Text after the last newline still counts as a line, while a final newline adds none. Empty
    // lines in the middle are kept, so later lines keep their index.
    if (!cur.empty())
        lines.push_back(cur);
    return lines;
}

std::string atom_text(const Atom &a) {
    // A variable written as <WORD> is shown as plain WORD; ranges and lower-case variables get
    // their brackets back.
    if (a.kind == AtomKind::Keyword || (a.kind == AtomKind::Variable && is_capital_word(a.text)))
        return a.text;
    return "<" + a.text + ">";
}

// Splits at blanks only, so brackets stay part of a word. The offset is the byte position within
// line, which must not be null.
std::vector<Word> split_words(const char *line) {
    std::vector<Word> words;
    const char *p = line;
    for (;;) {
        skip_blanks(p);
        if (*p == '\0')
            break;
        Word w;
        w.offset = static_cast<size_t>(p - line);
        while (*p != '\0' && !is_blank(*p))
            w.text += *p++;
        words.push_back(std::move(w));
    }
    return words;
}

} // namespace shell_sim::detail
