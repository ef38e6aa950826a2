// Journals on the desk: reading a journal (or a running configuration)
// into its calls, replaying them on the simulated card against the results
// recorded, comparing the processor's call trace of the replay with a trace
// recorded on the card, and comparing two processor states by what they
// hold.  The simulator's --replay and --compare and "sim state compare" are
// made of these; tests and the simulation tester use them too.  The format
// is docs/journal.md's.
//
//   sim_journal::Journal j;
//   std::string error;
//   if (!sim_journal::read_file("card.journal", j, error)) ...
//   sim_journal::ReplayResult r = sim_journal::replay(j, {});
//   if (!r.differences.empty()) std::cout << r.differences[0].report();
#ifndef QMDRV_SIM_JOURNAL_H
#define QMDRV_SIM_JOURNAL_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sim_journal {

// One call of a journal.
struct Call {
    enum class From {
        Entry,      // "> seq call", with its result "< seq result" when the call returned
        Checkpoint, // "= call": the running configuration a file starts with (succeeded)
        Script,     // "api call": a line of a script or of a running configuration (meant to succeed)
    };
    From from = From::Script;
    size_t line = 0;      // its line in the text, from 1
    uint32_t seq = 0;     // an entry's number
    std::string text;     // the call: its name and arguments
    bool returned = true; // an entry whose result line is there; false: the call did not return on the card
    int32_t result = 0;   // what it answered (0 for a checkpoint or script line)
    // An entry's driver calls that failed on the card ("! seq n code" lines):
    // the n-th driver call of the entry (from 1) answered code.  The replay
    // makes the simulated processor fail the same calls again.
    std::vector<std::pair<uint32_t, uint32_t>> driver_failures;
    // The call's name.
    std::string name() const;
    // The card's start-up (init with stage 1).
    bool starts_the_card() const;
};

struct Journal {
    uint32_t format = 1;     // its header's format; a text without a header is a script of format 1
    std::vector<Call> calls; // in the order of their lines
};

// Reads the text of a journal: false, with the reason, for a format newer
// than this program reads or a line that is neither a call, a result, a
// comment nor blank.
bool parse(const std::string &text, Journal &out, std::string &error);
bool read_file(const std::string &path, Journal &out, std::string &error);

// A journal's text of calls and their results, numbered from 1 (what the
// simulation tester prints for a failing sequence).
std::string journal_text(const std::vector<std::pair<std::string, int32_t>> &calls);
// The same with, for each call, comment lines before it and the driver
// calls that failed in it ("! seq n code" lines, as a warm-start journal
// notes them).
struct Entry {
    std::string call;
    int32_t result = 0;
    std::vector<std::string> comments;                          // each a line of its own, "# " added
    std::vector<std::pair<uint32_t, uint32_t>> driver_failures; // (n, code)
};
std::string journal_text(const std::vector<Entry> &entries, const std::vector<std::string> &trailer);
// The journal the card's ring holds now, as text (qmdrv_switch_journal_read).
std::string ring_text(uint32_t last = 0);
// The card's running configuration (qmdrv_switch_journal_running_config).
std::string running_config();

// A call whose replay did not answer what the card recorded.
struct Difference {
    Call call;
    int32_t replayed = 0;
    std::string error;          // the line did not read (nothing was done)
    std::string report() const; // "line 12: add_onu_vlan_service answered -1, the card recorded 0"
};

struct ReplayOptions {
    bool keep_going = false;                       // go on after a difference
    std::function<void(const std::string &)> note; // told of each call skipped or not returned on the card
};

struct ReplayResult {
    size_t performed = 0;  // calls made
    size_t skipped = 0;    // calls a line cannot make (those given a function of the host)
    size_t unreturned = 0; // entries that did not return on the card (made all the same)
    std::vector<Difference> differences;
    bool stopped = false; // stopped at the first difference
};

// Makes the journal's calls on the card as it is, in order, each through
// its exported function, and compares each result with the recorded one.
// An entry's driver failures are injected into the simulated processor
// for that call alone.
ReplayResult replay(const Journal &journal, const ReplayOptions &options);

// The card must be started before the calls: they do not start it themselves.
bool needs_a_started_card(const Journal &journal);

// ------------------------------------------------------------ traces

// A call trace (the simulated processor's, "#seq name(args) = 0x..." per
// call, or a golden trace) without its sequence numbers and with the
// addresses of the caller's buffers written <ptr>.
std::vector<std::string> normalise_trace(const std::vector<std::string> &lines);
bool read_trace(const std::string &path, std::vector<std::string> &lines);

struct TraceComparison {
    bool equal = true;
    size_t line = 0;    // the first differing line, from 1
    std::string report; // what differs, with the lines around it
};
// Compares a recorded trace (expected) with the replay's (got), both normalised.
TraceComparison compare_traces(const std::vector<std::string> &expected, const std::vector<std::string> &got,
                               size_t context = 3);

// ------------------------------------------------------------ processor states

// What each flow is to the library's records (an entry's own flow, one of
// its TLS or range flows, a private flow), by id: two flows that carry the
// same are told apart by it when it is given.
using FlowRoles = std::map<uint32_t, std::string>;

// The simulated processor's state as JSON (npd_sim::dump_json), made
// comparable: the call counters left out, what is not in force and what
// traffic moves left out (docs/journal.md, "The same state"), flows
// identified by what they carry (their ids, and every reference to them,
// replaced by their rank in the order of their contents, and roles when
// given), so that two cards that hand out other flow ids for the same
// services compare equal.  `names`, when given, receives each flow's rank
// by its id (for the library's records, fault_sweep::library_records).
std::string normalised_state(const std::string &json, const FlowRoles *roles = nullptr,
                             std::map<uint32_t, uint32_t> *names = nullptr);
// "" when two states (JSON texts) are equal so; else the first difference,
// as a path and both values.
std::string state_difference(const std::string &expected_json, const std::string &got_json);

// The words a difference is told in: "200 expected, 100 found", "200 before,
// 100 after"; a value one side lacks is "not expected" / "not found".
struct DifferenceWords {
    const char *first;
    const char *second;
};
inline constexpr DifferenceWords kExpectedFound{"expected", "found"};
inline constexpr DifferenceWords kBeforeAfter{"before", "after"};
// "" when two JSON texts are equal as they stand; else the first place they
// differ, as a path and both values ("flows[3].up_rule.vlan1: 200 before,
// 100 after").  A text that is no JSON differs as a whole.
std::string json_difference(const std::string &first, const std::string &second,
                            DifferenceWords words = kExpectedFound);
// The name normalised_state gives each flow of a state: its id -> its rank.
std::map<uint32_t, uint32_t> flow_names(const std::string &json, const FlowRoles *roles = nullptr);

} // namespace sim_journal

#endif
