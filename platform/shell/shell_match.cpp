// Host-shell stand-in: matching a line against the commands of a node.
//
// The words are read one at a time through every command's slot graph.  Each
// word matches a slot with a rank (exact keyword > number in range > keyword
// abbreviation > free word).  Two passes run side by side:
//  - the narrowing pass keeps, after each word, only the places where that
//    word matched with the best rank of all; a word that then abbreviates
//    more than one keyword is ambiguous, whatever follows;
//  - the full pass keeps every place; the command run is the one whose
//    ranks, word by word, are best, and when nothing fits, the furthest word
//    any command reached tells where the line goes wrong.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shell_internal.h"

namespace shell_sim::detail {

namespace {

enum Rank : uint8_t { kNoMatch = 0, kVariable = 1, kPrefix = 2, kRange = 3, kExact = 4 };

Rank match_atom(const Atom &a, const std::string &w) {
    switch (a.kind) {
    case AtomKind::Keyword:
        if (w == a.text)
            return kExact;
        return a.text.compare(0, w.size(), w) == 0 ? kPrefix : kNoMatch;
    case AtomKind::Range: {
        uint64_t v = 0;
        return parse_decimal(w, v) && v >= a.lo && v <= a.hi ? kRange : kNoMatch;
    }
    case AtomKind::Variable:
        return kVariable;
    }
    return kNoMatch;
}

struct SlotMatch {
    Rank rank = kNoMatch;
    std::string arg;                  // the full keyword of a choice, else the word
    std::vector<std::string> abbrevs; // keywords the word abbreviates (rank kPrefix)
};

SlotMatch match_slot(const Slot &s, const std::string &w) {
    SlotMatch m;
    for (const Atom &a : s.atoms) {
        Rank r = match_atom(a, w);
        if (r == kPrefix)
            m.abbrevs.push_back(a.text);
        if (r > m.rank) {
            m.rank = r;
            m.arg = a.kind == AtomKind::Keyword && s.alternatives ? a.text : w;
        }
    }
    if (m.rank != kPrefix)
        m.abbrevs.clear();
    return m;
}

// A place in one command after some words, with the best way there.
struct Place {
    size_t command = 0;
    int slot = kEnd; // kEnd here: before the first word
    std::vector<uint8_t> ranks;
    std::vector<std::string> args;
    std::vector<std::string> abbrevs; // of the last word
};

const std::vector<int> &successors(const Command &c, const Place &p) {
    return p.slot == kEnd ? c.graph.start : c.graph.slots[static_cast<size_t>(p.slot)].next;
}

bool can_end(const Command &c, const Place &p) {
    if (p.slot == kEnd)
        return false;
    for (int n : successors(c, p))
        if (n == kEnd)
            return true;
    return false;
}

// How a pass keeps the places a word leads to.
enum class PassMode {
    Narrowing, // only those the word matched best; a word abbreviating several keywords there is noted
    Full,      // all, except those where the word abbreviates two choices of one slot
};

struct Pass {
    std::vector<std::vector<Place>> after; // after[i]: places once i words are read
    bool ambiguous = false;
    size_t ambiguous_word = 0;
    std::vector<std::string> choices;
};

std::vector<Place> step(const std::vector<const Command *> &commands, const std::vector<Place> &from,
                        const std::string &word) {
    std::vector<Place> out;
    std::map<std::pair<size_t, int>, size_t> index;
    for (const Place &p : from) {
        const Command &c = *commands[p.command];
        for (int n : successors(c, p)) {
            if (n == kEnd)
                continue;
            const Slot &s = c.graph.slots[static_cast<size_t>(n)];
            SlotMatch m = match_slot(s, word);
            if (m.rank == kNoMatch)
                continue;
            Place q;
            q.command = p.command;
            q.slot = n;
            q.ranks = p.ranks;
            q.ranks.push_back(m.rank);
            q.args = p.args;
            if (s.is_arg)
                q.args.push_back(m.arg);
            q.abbrevs = std::move(m.abbrevs);
            auto [it, fresh] = index.emplace(std::make_pair(p.command, n), out.size());
            if (fresh)
                out.push_back(std::move(q));
            else if (q.ranks > out[it->second].ranks)
                out[it->second] = std::move(q);
        }
    }
    return out;
}

// Keeps the places the word matched best; notes a word that abbreviates
// several keywords there.
void narrow(std::vector<Place> &places, Pass &pass, size_t word) {
    uint8_t best = kNoMatch;
    for (const Place &p : places)
        best = std::max(best, p.ranks.back());
    std::vector<Place> kept;
    std::set<std::string> abbrevs;
    for (Place &p : places) {
        if (p.ranks.back() != best)
            continue;
        abbrevs.insert(p.abbrevs.begin(), p.abbrevs.end());
        kept.push_back(std::move(p));
    }
    places = std::move(kept);
    if (best == kPrefix && abbrevs.size() > 1 && !pass.ambiguous) {
        pass.ambiguous = true;
        pass.ambiguous_word = word;
        pass.choices.assign(abbrevs.begin(), abbrevs.end());
    }
}

Pass run_pass(const std::vector<const Command *> &commands, const std::vector<std::string> &words, PassMode mode) {
    Pass pass;
    std::vector<Place> start;
    for (size_t i = 0; i < commands.size(); ++i) {
        Place p;
        p.command = i;
        start.push_back(std::move(p));
    }
    pass.after.push_back(std::move(start));
    for (size_t w = 0; w < words.size(); ++w) {
        std::vector<Place> next = step(commands, pass.after.back(), words[w]);
        if (mode == PassMode::Full) {
            // a word abbreviating two choices of one slot picks neither
            next.erase(std::remove_if(next.begin(), next.end(), [](const Place &p) { return p.abbrevs.size() > 1; }),
                       next.end());
        } else if (!next.empty()) {
            narrow(next, pass, w);
        }
        pass.after.push_back(std::move(next));
        if (pass.after.back().empty())
            break;
    }
    return pass;
}

// The places after every word, from the narrowing pass when it got there.
const std::vector<Place> *final_places(const Pass &narrowed, const Pass &full, size_t words) {
    if (narrowed.after.size() == words + 1 && !narrowed.after.back().empty())
        return &narrowed.after.back();
    if (full.after.size() == words + 1 && !full.after.back().empty())
        return &full.after.back();
    return nullptr;
}

void add_item(std::vector<HelpItem> &items, std::set<std::string> &seen, const Atom &a, const std::string &help) {
    std::string text = atom_text(a);
    if (seen.insert(text).second)
        items.push_back({std::move(text), help, a.kind == AtomKind::Keyword});
}

bool atom_fits_partial(const Atom &a, const std::string &partial) {
    if (partial.empty())
        return true;
    switch (a.kind) {
    case AtomKind::Keyword:
        return a.text.compare(0, partial.size(), partial) == 0;
    case AtomKind::Range: {
        uint64_t v = 0;
        return parse_decimal(partial, v); // more digits may still bring it into range
    }
    case AtomKind::Variable:
        return true;
    }
    return false;
}

// Keywords first, then numbers and free words, each in alphabetical order;
// <cr> last.
void sort_items(std::vector<HelpItem> &items) {
    auto order = [](const HelpItem &h) { return h.keyword ? 0 : 1; };
    std::stable_sort(items.begin(), items.end(), [&](const HelpItem &a, const HelpItem &b) {
        int oa = order(a), ob = order(b);
        return oa != ob ? oa < ob : a.text < b.text;
    });
}

std::vector<HelpItem> items_after(const std::vector<const Command *> &commands, const std::vector<Place> &places,
                                  const std::string &partial) {
    std::vector<HelpItem> items;
    std::set<std::string> seen;
    bool cr = false;
    for (const Place &p : places) {
        const Command &c = *commands[p.command];
        for (int n : successors(c, p)) {
            if (n == kEnd) {
                cr = true;
                continue;
            }
            const Slot &s = c.graph.slots[static_cast<size_t>(n)];
            const std::string help = s.doc < c.help.size() ? c.help[s.doc] : std::string();
            for (const Atom &a : s.atoms)
                if (atom_fits_partial(a, partial))
                    add_item(items, seen, a, help);
        }
    }
    sort_items(items);
    if (cr && partial.empty())
        items.push_back({"<cr>", "", false});
    return items;
}

// Why the words do not fit: the first word nothing takes, or the line ends early.
Match diagnose(const std::vector<const Command *> &commands, const Pass &full, size_t words) {
    Match m;
    const size_t reached = full.after.size() - 1 - (full.after.back().empty() ? 1 : 0);
    if (reached == words) {
        m.kind = Match::Incomplete;
        return m;
    }
    m.word = reached;
    m.kind = reached == 0 ? Match::Unknown : Match::Invalid;
    m.expected = items_after(commands, full.after[reached], "");
    return m;
}

} // namespace

Match match(const std::vector<const Command *> &commands, const std::vector<std::string> &words) {
    const Pass narrowed = run_pass(commands, words, PassMode::Narrowing);
    if (narrowed.ambiguous) {
        Match m;
        m.kind = Match::Ambiguous;
        m.word = narrowed.ambiguous_word;
        m.choices = narrowed.choices;
        return m;
    }
    const Pass full = run_pass(commands, words, PassMode::Full);
    // The best complete parse: from the narrowing pass, else from all.
    for (const Pass *pass : {&narrowed, &full}) {
        if (pass->after.size() != words.size() + 1)
            continue;
        const Place *best = nullptr;
        std::vector<const Place *> ties;
        for (const Place &p : pass->after.back()) {
            if (!can_end(*commands[p.command], p))
                continue;
            if (best == nullptr || p.ranks > best->ranks) {
                best = &p;
                ties.assign(1, &p);
            } else if (p.ranks == best->ranks && p.command != best->command) {
                ties.push_back(&p);
            }
        }
        if (best == nullptr)
            continue;
        Match m;
        if (ties.size() > 1) {
            m.kind = Match::Ambiguous;
            m.word = std::string::npos;
            for (const Place *t : ties)
                m.choices.push_back(normalize(commands[t->command]->rec->string));
            return m;
        }
        m.kind = Match::Ok;
        m.command = commands[best->command];
        m.args = best->args;
        return m;
    }
    return diagnose(commands, full, words.size());
}

std::vector<HelpItem> next_items(const std::vector<const Command *> &commands, const std::vector<std::string> &words,
                                 const std::string &partial, Match &error) {
    error = Match{};
    error.kind = Match::Ok;
    const Pass narrowed = run_pass(commands, words, PassMode::Narrowing);
    if (narrowed.ambiguous) {
        error.kind = Match::Ambiguous;
        error.word = narrowed.ambiguous_word;
        error.choices = narrowed.choices;
        return {};
    }
    const Pass full = run_pass(commands, words, PassMode::Full);
    const std::vector<Place> *places = final_places(narrowed, full, words.size());
    if (places == nullptr) {
        error = diagnose(commands, full, words.size());
        return {};
    }
    return items_after(commands, *places, partial);
}

} // namespace shell_sim::detail
