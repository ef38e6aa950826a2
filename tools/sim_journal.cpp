// Journals on the desk (sim_journal.h): reading, replaying, comparing
// traces and processor states.
#include "sim_journal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "npd_sim.h"
#include "qmdrv_switch_journal.h"

#if NPD_SIM_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

namespace sim_journal {

namespace {

// The carriage return counts as blank, so a journal with Windows line ends parses like one
// without.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Text of blanks alone gives "": the first loop runs b up to e, and the second then has nothing to
// do.
std::string trim(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// "<digits> rest": the number and the rest; false when it does not start so.
bool number_then(const std::string &s, uint32_t &n, std::string &rest) {
    size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    // Ten digits are enough for the largest 32-bit number, 4294967295. From "12 init stage=1" come
    // n = 12 and rest = "init stage=1". The rest may be empty, and callers that need more text
    // test for it.
    if (i == 0 || i > 10)
        return false;
    n = static_cast<uint32_t>(std::strtoul(s.substr(0, i).c_str(), nullptr, 10));
    rest = trim(s.substr(i));
    return true;
}

bool integer(const std::string &s, int32_t &out) {
    if (s.empty())
        return false;
    char *end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // The whole text has to be a number that fits the 32-bit result; a trailing letter or a value
    // such as 3000000000 is refused and out is left alone.
    if (*end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

} // namespace

// The first word of the call. A text without a blank is all name.
std::string Call::name() const {
    size_t e = 0;
    while (e < text.size() && !blank(text[e]))
        ++e;
    return text.substr(0, e);
}

bool Call::starts_the_card() const {
    // The added blanks make the search match whole words, also at the end of the text: "init
    // stage=1" is found, "init stage=10" is not.
    return name() == "init" && (" " + text + " ").find(" stage=1 ") != std::string::npos;
}

// Works line by line and picks the kind from the first character. An entry is added when its ">"
// line is met, and later "!" and "<" lines find it again by number. On an error out holds what was
// read up to that line, so a caller should not use it.
bool parse(const std::string &text, Journal &out, std::string &error) {
    out = Journal{};
    /* A warm-start journal the end of its process cut short ends in zeros. */
    std::istringstream in(text.substr(0, text.find('\0')));
    // Maps an entry's number to its index in out.calls. A pointer would not do, as the vector
    // moves its elements when it grows. If a number comes twice, later lines belong to the newer
    // entry.
    std::map<uint32_t, size_t> open; // entries waiting for their result
    const std::string header = QMDRV_JOURNAL_HEADER;
    bool first = true;
    size_t n = 0;
    for (std::string raw; std::getline(in, raw);) {
        // Counts blank and comment lines as well, so the number in a message is the one an editor
        // shows.
        ++n;
        const std::string line = trim(raw);
        // Only the first line with text can be the header. Any other first line falls through and
        // is read as ordinary content, so a script may do without a header and out.format keeps
        // its default.
        if (first && !line.empty()) {
            first = false;
            if (line.rfind(trim(header), 0) == 0) {
                uint32_t format = 0;
                std::string rest;
                if (!number_then(trim(line.substr(trim(header).size())), format, rest) || !rest.empty()) {
                    error = "line " + std::to_string(n) + ": a journal header without its format's number";
                    return false;
                }
                // Older formats are accepted. A newer one is refused outright, as its lines could
                // mean something this parser does not know.
                if (format > QMDRV_JOURNAL_FORMAT) {
                    error = "the journal is of format " + std::to_string(format) + ", newer than this program reads (" +
                            std::to_string(QMDRV_JOURNAL_FORMAT) + "): replay it with a newer simulator";
                    return false;
                }
                out.format = format;
                continue;
            }
        }
        if (line.empty() || line[0] == '#')
            continue;
        Call c;
        c.line = n;
        std::string rest;
        // The marker needs a blank after it. ">5 init" or a lone ">" passes by all the branches
        // and ends in the error at the bottom.
        if (line[0] == '>' && line.size() > 1 && blank(line[1])) {
            if (!number_then(trim(line.substr(1)), c.seq, rest) || rest.empty()) {
                error = "line " + std::to_string(n) + ": an entry \"> number call\" is expected";
                return false;
            }
            c.from = Call::From::Entry;
            c.text = rest;
            // Stays false unless a "<" line with the same number follows. replay takes such an
            // entry as a call that never came back and has no result to compare.
            c.returned = false;
            // Taken before the push_back, when the size is still the index the new entry will get.
            open[c.seq] = out.calls.size();
            out.calls.push_back(std::move(c));
        } else if (line[0] == '<' && line.size() > 1 && blank(line[1])) {
            uint32_t seq = 0;
            int32_t result = 0;
            if (!number_then(trim(line.substr(1)), seq, rest) || !integer(rest, result)) {
                error = "line " + std::to_string(n) + ": a result \"< number result\" is expected";
                return false;
            }
            auto it = open.find(seq);
            if (it == open.end())
                continue; // the result of a call of an earlier file (a rotation in the call)
            out.calls[it->second].returned = true;
            out.calls[it->second].result = result;
            // Closing the entry makes a second result for the same number find nothing and be
            // passed over, as a result without an entry is.
            open.erase(it);
        } else if (line[0] == '=' && line.size() > 1 && blank(line[1])) {
            // A checkpoint has neither a number nor a result line, so it keeps the default result
            // of a Call, and replay compares against that.
            c.from = Call::From::Checkpoint;
            c.text = trim(line.substr(1));
            out.calls.push_back(std::move(c));
        } else if (line[0] == '!' && line.size() > 1 && blank(line[1])) {
            /* A driver call of an entry that failed: the replay fails it again. */
            uint32_t seq = 0, index = 0;
            std::string after_seq, code_text;
            // Three numbers after the mark: "! 7 2 0x10" says that in entry 7 the second driver
            // call answered 16. Calls count from 1, so an index of 0 is refused.
            if (!number_then(trim(line.substr(1)), seq, after_seq) || !number_then(after_seq, index, code_text) ||
                index == 0) {
                error = "line " + std::to_string(n) + ": a driver's answer \"! number call code\" is expected";
                return false;
            }
            char *end = nullptr;
            // Base 0 accepts the "0x" form that journal_text writes and plain decimal too. Code 0
            // is refused below, since it would not describe a failure.
            const unsigned long code = std::strtoul(code_text.c_str(), &end, 0);
            if (code_text.empty() || *end != '\0' || code == 0 || code > UINT32_MAX) {
                error = "line " + std::to_string(n) + ": a driver's answer needs a code other than 0";
                return false;
            }
            // The line must stand between its entry and that entry's result, because the result
            // closes the entry. Without an open entry the failure is dropped, as a stray result
            // is.
            auto it = open.find(seq);
            if (it != open.end())
                out.calls[it->second].driver_failures.emplace_back(index, static_cast<uint32_t>(code));
        } else if (line[0] == '?' && line.size() > 1 && blank(line[1])) {
            continue; // a read's answer of a warm-start journal: on the desk the processor answers itself
        } else if (line.rfind("api", 0) == 0 && line.size() > 3 && blank(line[3])) {
            // A line written by hand, "api" and then the call. Like a checkpoint it has no result
            // of its own and is compared with the default.
            c.from = Call::From::Script;
            c.text = trim(line.substr(3));
            out.calls.push_back(std::move(c));
        } else {
            error = "line " + std::to_string(n) + ": neither a call (> n, =, api), a result (< n) nor a comment (#)";
            return false;
        }
    }
    // Entries still open here are no error; they keep returned = false.
    return true;
}

bool read_file(const std::string &path, Journal &out, std::string &error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), out, error);
}

// For callers with nothing but calls and results: each pair becomes an entry without comments or
// driver failures.
std::string journal_text(const std::vector<std::pair<std::string, int32_t>> &calls) {
    std::vector<Entry> entries;
    entries.reserve(calls.size());
    for (const auto &[call, result] : calls)
        entries.push_back(Entry{call, result, {}, {}});
    return journal_text(entries, {});
}

// Writes what parse reads back. An entry's lines come in the order ">", "!", "<", because parse
// drops a failure that follows the result.
std::string journal_text(const std::vector<Entry> &entries, const std::vector<std::string> &trailer) {
    std::string t = QMDRV_JOURNAL_HEADER + std::to_string(QMDRV_JOURNAL_FORMAT) + "\n";
    // Each line of a comment gets its own "# ", otherwise the second line of a longer text would
    // be read as a call and refused.
    auto comment = [&t](const std::string &c) {
        std::istringstream lines(c);
        for (std::string l; std::getline(lines, l);)
            t += "# " + l + "\n";
    };
    uint32_t seq = 0;
    for (const Entry &e : entries) {
        for (const std::string &c : e.comments)
            comment(c);
        if (e.call.empty())
            continue; // comments alone
        // Numbers go to calls alone: with a comment-only entry between two calls, these are still
        // 1 and 2.
        const std::string n = std::to_string(++seq);
        t += "> " + n + " " + e.call + "\n";
        for (const auto &[index, code] : e.driver_failures) {
            // Room for "0x", eight hex digits and the closing zero, 11 characters in all.
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%x", code);
            t += "! " + n + " " + std::to_string(index) + " " + hex + "\n";
        }
        t += "< " + n + " " + std::to_string(e.result) + "\n";
    }
    for (const std::string &c : trailer)
        comment(c);
    return t;
}

namespace {

// Asks for the length with no buffer, then reads into one of that size. The journal may grow
// between the two calls, so there are 64 bytes to spare and up to four tries. If none succeeds the
// answer is "", which a caller cannot tell from an empty text.
template <typename Read> std::string read_text(Read read) {
    for (int tries = 0; tries < 4; ++tries) {
        uint32_t need = 0;
        (void)read(nullptr, 0, &need);
        std::string text(need + 64u, '\0');
        uint32_t length = 0;
        if (read(text.data(), static_cast<uint32_t>(text.size()), &length) == QMDRV_OK) {
            // Cuts off the spare zeros, leaving just what the library reported as written.
            text.resize(length);
            return text;
        }
    }
    return "";
}

} // namespace

std::string ring_text(uint32_t last) {
    return read_text(
        [last](char *out, uint32_t size, uint32_t *n) { return qmdrv_switch_journal_read(last, out, size, n); });
}

std::string running_config() { return read_text(qmdrv_switch_journal_running_config); }

// A non-empty error means the call was never carried out, so no answers are compared. Otherwise
// the wording depends on whether the expected result was recorded or is the default of a
// checkpoint or script line.
std::string Difference::report() const {
    std::string where = "line " + std::to_string(call.line) + " (" + call.name() + ")";
    if (!error.empty())
        return where + ": the line does not read: " + error;
    const char *what = call.from == Call::From::Entry ? "the card recorded " : "it is meant to answer ";
    return where + ": answered " + std::to_string(replayed) + ", " + what + std::to_string(call.result);
}

bool needs_a_started_card(const Journal &journal) {
    // An empty journal counts as needing a started card; the test for it also keeps front() from
    // being called on an empty vector.
    return journal.calls.empty() || !journal.calls.front().starts_the_card();
}

// Performs the calls in the journal's order against the simulated processor and sorts each into
// one outcome: skipped, unreturned, equal or different. Only a difference can end the run early.
ReplayResult replay(const Journal &journal, const ReplayOptions &options) {
    ReplayResult r;
    for (const Call &c : journal.calls) {
        char error[256] = {0};
        int32_t result = 0;
        // The rules are set before the call and count from the next driver call on: index 2 fails
        // the second one this entry makes. Their ids are not needed, since all rules are cleared
        // together.
        for (const auto &[index, code] : c.driver_failures)
            (void)npd_sim::fail_nth(index, code);
        const int32_t rc = qmdrv_switch_journal_perform(c.text.c_str(), &result, error, sizeof error);
        // A rule the call did not reach would otherwise strike a later entry. This clears all
        // fault rules, including those set by hand with "sim fault".
        if (!c.driver_failures.empty())
            npd_sim::clear_faults();
        // The case is recognised by words in the library's error text, so the two must be changed
        // together. If they stop matching, such calls are reported as differences.
        if (rc != QMDRV_OK && std::strstr(error, "function of the host") != nullptr) {
            ++r.skipped;
            if (options.note)
                options.note("line " + std::to_string(c.line) + " (" + c.name() +
                             "): skipped, it hands the library a function of the host");
            continue;
        }
        if (rc != QMDRV_OK) {
            // The call gave no answer, so the 0 is a filler; report looks at the error first and
            // does not print it.
            r.differences.push_back(Difference{c, 0, error});
        } else {
            ++r.performed;
            // Counted as performed too, so unreturned is a part of performed and not a separate
            // sum.
            if (c.from == Call::From::Entry && !c.returned) {
                ++r.unreturned;
                if (options.note)
                    options.note("line " + std::to_string(c.line) + " (" + c.name() +
                                 "): the call did not return on the card; replayed, it answered " +
                                 std::to_string(result));
                continue;
            }
            if (result == c.result)
                continue;
            r.differences.push_back(Difference{c, result, ""});
        }
        if (!options.keep_going) {
            // Tells the caller that calls after this one were not tried, even if the difference
            // was at the last line.
            r.stopped = true;
            break;
        }
    }
    return r;
}

// ------------------------------------------------------------ traces

std::vector<std::string> normalise_trace(const std::vector<std::string> &lines) {
    // Takes off the running number and hides addresses, both of which change from run to run. "#12
    // f(info=0x7f10, id=0x3)" becomes "f(info=<ptr>, id=0x3)". Only the parameter names listed are
    // masked, so other hex values still count as differences. The expressions are static because
    // building them is costly.
    static const std::regex seq("^#[0-9]+ ");
    static const std::regex ptr("\\b(notify|buffer|info|frame|rule|policy|present|count|members|enable|alarm|stat|"
                                "celsius|hook|link|result|opt|sqid|weight|shaper|map|rate|mode|seconds|header|"
                                "entries|out)=0x[0-9a-f]+");
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string &l : lines) {
        std::string t = trim(l);
        // Blank lines are dropped, so call numbers in a comparison count kept lines, not lines of
        // the file.
        if (t.empty())
            continue;
        out.push_back(std::regex_replace(std::regex_replace(t, seq, ""), ptr, "$1=<ptr>"));
    }
    return out;
}

bool read_trace(const std::string &path, std::vector<std::string> &lines) {
    std::ifstream in(path);
    // On a failure lines is left as the caller passed it; it is emptied only once the file is
    // open.
    if (!in)
        return false;
    lines.clear();
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return true;
}

TraceComparison compare_traces(const std::vector<std::string> &expected, const std::vector<std::string> &got,
                               size_t context) {
    TraceComparison c;
    const std::vector<std::string> a = normalise_trace(expected), b = normalise_trace(got);
    size_t i = 0;
    // Walks to the first unequal pair, or to the end of the shorter trace. Both ends reached
    // together means equal; one alone means that the other trace has calls left over.
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size() && i == b.size()) {
        c.report = "trace: no difference (" + std::to_string(a.size()) + " calls)";
        return c;
    }
    c.equal = false;
    // Counted from 1, as are the numbers in the report, while i counts from 0.
    c.line = i + 1;
    std::ostringstream o;
    o << "trace: the first difference is at call " << c.line << " (" << a.size() << " calls recorded, " << b.size()
      << " replayed):\n";
    // The test keeps the unsigned subtraction from wrapping: with i = 1 and a context of 3 the
    // loop starts at 0. The lines before the difference are the same in both traces, so one copy
    // is enough.
    for (size_t k = i > context ? i - context : 0; k < i; ++k)
        o << "  " << k + 1 << "  " << a[k] << "\n";
    o << "- " << c.line << "  " << (i < a.size() ? a[i] : "<end of the recorded trace>") << "\n";
    o << "+ " << c.line << "  " << (i < b.size() ? b[i] : "<end of the replayed trace>") << "\n";
    // What follows is taken from the recorded trace alone, as it shows what the card did next.
    for (size_t k = i + 1; k < i + 1 + context && k < a.size(); ++k)
        o << "  " << k + 1 << "  " << a[k] << "\n";
    c.report = o.str();
    return c;
}

// ------------------------------------------------------------ processor states

#if NPD_SIM_HAVE_JSON
namespace {

using json = nlohmann::json;

// A flow's content: all of it but its id, then what it is to the
// library's records when that is given.
std::string flow_content(const json &f, const FlowRoles *roles) {
    // Works on a copy because the id has to go: it depends on the order in which flows were made.
    // The JSON library keeps an object's keys sorted, so equal content gives equal text.
    json c = f;
    c.erase("id");
    std::string key = c.dump();
    if (roles != nullptr) {
        auto it = roles->find(f.value("id", 0u));
        // The role tells apart flows whose settings are the same. It is looked up by the id in f,
        // as c no longer has one.
        if (it != roles->end())
            key += it->second;
    }
    return key;
}

// Flows ranked by content (ties by id): (content, id) in rank order.
std::vector<std::pair<std::string, uint32_t>> flow_order(const json &j, const FlowRoles *roles) {
    std::vector<std::pair<std::string, uint32_t>> order;
    for (const json &f : j.value("flows", json::array()))
        order.emplace_back(flow_content(f, roles), f.value("id", 0u));
    // Pairs sort by content first and id second. If flow 9 has content "a" and flow 4 content "b",
    // flow 9 ranks 0 and flow 4 ranks 1.
    std::sort(order.begin(), order.end());
    return order;
}

// Keeps of an object only the members whose value is true.
json only_true(const json &o) {
    // Members that are false or not boolean are left out, so a switch that is off equals one that
    // was never set.
    json kept = json::object();
    for (const auto &[k, v] : o.items())
        if (v.is_boolean() && v.get<bool>())
            kept[k] = true;
    return kept;
}

// Leaves out what the processor keeps that is not in force, so that a card
// that came to its state by other calls compares equal: the settings of VS
// VLANs that are not there (their capture rules, the rows themselves), a
// global capture rule that forwards (as no rule does), a rate limit of a
// packet type to the CPU, of an unknown-packet class or of a flow that is
// off (and its values), the queue of a flow sub-index no flow has and of a
// tunnel (the data path uses neither), and of a flow the TPIDs and
// priorities of the tags its rules do not add.  And what traffic moves:
// counters, learnt addresses, pending MAC-move alarms, the CPU's queues.
void drop_what_is_not_in_force(json &j) {
    // Filled by the first loop and read by the capture loop, so the VS VLANs have to be handled
    // first.
    std::set<uint32_t> present;
    json vsvlans = json::array();
    for (json &v : j.value("vsvlans", json::array())) {
        if (!v.value("exists", false))
            continue;
        present.insert(v.value("index", 0u));
        v.erase("counters");
        v.erase("mac_count");
        vsvlans.push_back(v);
    }
    j["vsvlans"] = vsvlans;
    json captures = json::array();
    for (const json &c : j.value("captures", json::array())) {
        // Scope 1 ties a rule to one VS VLAN, and it stays only while that VLAN is present. Rules
        // of other scopes need just an action other than 0.
        const bool vsvlan = c.value("scope", 0u) == 1u;
        /* a global rule of action 0 forwards, as no rule does */
        if (c.value("action", 0u) != 0u && (!vsvlan || present.count(c.value("vsvlan", 0u)) != 0))
            captures.push_back(c);
    }
    j["captures"] = captures;
    if (j.contains("car")) {
        json &car = j["car"];
        for (const char *kind : {"to_cpu", "unknown"}) {
            const std::string on = std::string(kind) + "_enable", rate = std::string(kind) + "_rate";
            const json enabled = only_true(car.value(on, json::object()));
            // A rate is kept only where its switch is on: with {"3": true, "5": false} the rate of
            // 3 stays and that of 5 goes.
            const json all_rates = car.value(rate, json::object());
            json rates = json::object();
            for (const auto &[type, value] : all_rates.items())
                if (enabled.contains(type))
                    rates[type] = value;
            car[on] = enabled;
            car[rate] = rates;
        }
    }
    // Held as text because the keys of a JSON object, which they are compared with below, are
    // text.
    std::set<std::string> sub_indexes;
    for (const json &f : j.value("flows", json::array()))
        if (f.contains("sub_idx"))
            sub_indexes.insert(std::to_string(f["sub_idx"].get<uint32_t>()));
    if (j.contains("qos") && j["qos"].contains("sub_idx_sq")) {
        json kept = json::object();
        for (const auto &[index, sq] : j["qos"]["sub_idx_sq"].items())
            if (sub_indexes.count(index) != 0)
                kept[index] = sq;
        j["qos"]["sub_idx_sq"] = kept;
    }
    for (json &t : j["tunnels"])
        t.erase("sqid");
    for (json &f : j["flows"]) {
        f.erase("counters");
        // The number of tags the rule adds; without a rule it counts as 0. With 1 the outer TPID
        // stays and the inner one goes, with 2 both stay.
        const int up = f.value("up_rule", json::object()).value("add", 0);
        const int down = f.value("dn_rule", json::object()).value("add", 0);
        if (f.contains("tpid_mode")) {
            if (up < 2)
                f["tpid_mode"].erase("inner");
            if (up < 1)
                f["tpid_mode"].erase("outer");
            // An object emptied here is removed altogether, or it would differ from a flow that
            // never had one. The priorities and rate limits below are treated the same way.
            if (f["tpid_mode"].empty())
                f.erase("tpid_mode");
        }
        if (f.contains("pri_policy")) {
            if (up < 1)
                f["pri_policy"].erase("up");
            if (down < 1)
                f["pri_policy"].erase("down");
            if (f["pri_policy"].empty())
                f.erase("pri_policy");
        }
        if (f.contains("car")) {
            // Each direction is judged alone: a flow limited upstream only keeps "up" and loses
            // "down".
            for (const char *dir : {"up", "down"})
                if (f["car"].contains(dir) && !f["car"][dir].value("enable", false))
                    f["car"].erase(dir);
            if (f["car"].empty())
                f.erase("car");
        }
    }
    json macs = json::array();
    for (const json &m : j.value("mac_table", json::array()))
        if (m.value("type", 0u) != npd_sim::kMacTypeDynamic)
            macs.push_back(m);
    j["mac_table"] = macs;
    if (j.contains("mac"))
        j["mac"].erase("pending_alarms");
    if (j.contains("cpu")) {
        // Built anew from the one member worth comparing, so whatever else the processor keeps
        // about its CPU port drops out without being named.
        json cpu = json::object();
        if (j["cpu"].contains("ptype_channel"))
            cpu["ptype_channel"] = j["cpu"]["ptype_channel"];
        j["cpu"] = cpu;
    }
}

// Makes two states comparable when their flows got different ids. What is not in force goes first,
// because the ranks come from flow content and leftovers would shift them. Then ranks replace ids,
// and lists are sorted last, since their order depends on the new names.
json normalised(const std::string &text, const FlowRoles *roles, std::map<uint32_t, uint32_t> *names) {
    json j = json::parse(text, nullptr, false);
    // Text that does not parse gives a null value, which state_difference tests for; no exception
    // is thrown.
    if (j.is_discarded())
        return json();
    j.erase("calls");
    drop_what_is_not_in_force(j);
    // The rank stands for the id everywhere.
    const std::vector<std::pair<std::string, uint32_t>> order = flow_order(j, roles);
    std::map<uint32_t, uint32_t> rank;
    for (size_t i = 0; i < order.size(); ++i)
        rank[order[i].second] = static_cast<uint32_t>(i);
    // Turns an id into text such as "flow 3", which cannot be mistaken for a plain number. An id
    // no flow has stays a number, so a dangling reference still shows up as a difference.
    auto renamed = [&rank](const json &id) -> json {
        if (!id.is_number_unsigned())
            return id;
        auto it = rank.find(id.get<uint32_t>());
        return it != rank.end() ? json("flow " + std::to_string(it->second)) : id;
    };
    auto renamed_list = [&](json &list) {
        // A member that was absent has become null through operator[] and is left as it is.
        if (!list.is_array())
            return;
        for (json &id : list)
            id = renamed(id);
        std::sort(list.begin(), list.end());
    };
    if (j.contains("flows")) {
        // The pointers lead into j["flows"], so each flow is copied out before that array is
        // replaced below.
        std::map<uint32_t, const json *> by_id;
        for (const json &f : j["flows"])
            by_id[f.value("id", 0u)] = &f;
        json flows = json::array();
        for (const auto &[content, id] : order) {
            json f = *by_id[id];
            f["id"] = renamed(json(id));
            flows.push_back(std::move(f));
        }
        j["flows"] = flows;
    }
    for (json &v : j["vsvlans"]) {
        renamed_list(v["members"]);
        renamed_list(v["bc_members"]);
    }
    /* Lists whose order follows the history of the calls, by what they hold. */
    for (const char *list : {"mac_table", "scvlan"}) {
        for (json &m : j[list])
            m["flowid"] = renamed(m["flowid"]);
        std::sort(j[list].begin(), j[list].end());
    }
    // Members are renamed before the groups are sorted, because the sort compares whole groups,
    // members included.
    for (json &g : j["mc_groups"])
        renamed_list(g["members"]);
    std::sort(j["mc_groups"].begin(), j["mc_groups"].end());
    // Moved out at the very end, as renamed refers to this map. The caller gets each original id
    // with its rank.
    if (names != nullptr)
        *names = std::move(rank);
    return j;
}

// Goes down both values together and answers at the first difference with its path, such as
// "flows[2].car.up"; "" means equal. Recursive calls pass the path so far in at, and the words w
// say which side is which.
std::string first_difference(const json &a, const json &b, const std::string &at, DifferenceWords w) {
    const std::string first = std::string(" ") + w.first, second = std::string(" ") + w.second;
    const std::string not_first = std::string("not ") + w.first, not_second = std::string("not ") + w.second;
    // Values of different types are reported whole, without going into them. Past this line both
    // are objects, both are arrays, or they are equal.
    if (a.type() != b.type() || (!a.is_object() && !a.is_array() && a != b))
        return (at.empty() ? "the value" : at) + ": " + a.dump() + first + ", " + b.dump() + second;
    if (a.is_array()) {
        // Runs to the end of the longer array, so a missing or extra element is reported by its
        // index.
        for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
            const std::string path = at + "[" + std::to_string(i) + "]";
            if (i >= a.size())
                return path + ": " + not_first + ", " + b[i].dump() + second;
            if (i >= b.size())
                return path + ": " + a[i].dump() + first + ", " + not_second;
            std::string d = first_difference(a[i], b[i], path, w);
            if (!d.empty())
                return d;
        }
        return "";
    }
    if (a.is_object()) {
        // The first pass covers all keys of a, shared ones included. The second therefore looks
        // only for keys that b alone has.
        for (auto it = a.begin(); it != a.end(); ++it) {
            const std::string path = at.empty() ? it.key() : at + "." + it.key();
            if (!b.contains(it.key()))
                return path + ": " + it.value().dump() + first + ", " + not_second;
            std::string d = first_difference(it.value(), b[it.key()], path, w);
            if (!d.empty())
                return d;
        }
        for (auto it = b.begin(); it != b.end(); ++it)
            if (!a.contains(it.key()))
                return (at.empty() ? it.key() : at + "." + it.key()) + ": " + not_first + ", " + it.value().dump() +
                       second;
    }
    return "";
}

} // namespace

// Text that is not JSON comes out as "null".
std::string normalised_state(const std::string &text, const FlowRoles *roles, std::map<uint32_t, uint32_t> *names) {
    return normalised(text, roles, names).dump();
}

std::map<uint32_t, uint32_t> flow_names(const std::string &text, const FlowRoles *roles) {
    std::map<uint32_t, uint32_t> names;
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded())
        return names;
    // Ranks the flows as they stand, with nothing dropped first. The ranks can therefore differ
    // from those normalised_state gives for the same text, and the two should not be mixed.
    const std::vector<std::pair<std::string, uint32_t>> order = flow_order(j, roles);
    for (size_t i = 0; i < order.size(); ++i)
        names[order[i].second] = static_cast<uint32_t>(i);
    return names;
}

std::string state_difference(const std::string &expected_json, const std::string &got_json) {
    // No roles are given, so flows with the same settings are ranked by id alone.
    const json a = normalised(expected_json, nullptr, nullptr), b = normalised(got_json, nullptr, nullptr);
    if (a.is_null() || b.is_null())
        return a.is_null() ? "the expected state is no JSON" : "the state found is no JSON";
    return first_difference(a, b, "", kExpectedFound);
}

// Compares the values as they are: no ids renamed, nothing dropped. If either text is not JSON,
// the texts themselves are compared.
std::string json_difference(const std::string &first, const std::string &second, DifferenceWords words) {
    const json a = json::parse(first, nullptr, false), b = json::parse(second, nullptr, false);
    if (a.is_discarded() || b.is_discarded())
        return first == second ? "" : "the texts differ (not JSON)";
    return first_difference(a, b, "", words);
}
#else
// Without JSON the text goes back unchanged and names is not touched, so a caller should start
// with an empty map.
std::string normalised_state(const std::string &text, const FlowRoles *, std::map<uint32_t, uint32_t> *) {
    return text;
}
std::map<uint32_t, uint32_t> flow_names(const std::string &, const FlowRoles *) { return {}; }
// Compares the raw text, so states that differ only in flow ids or in order count as different
// here.
std::string state_difference(const std::string &expected_json, const std::string &got_json) {
    return expected_json == got_json ? "" : "the states differ (JSON support is not built in to tell where)";
}
std::string json_difference(const std::string &first, const std::string &second, DifferenceWords) {
    return first == second ? "" : "the texts differ (JSON support is not built in to tell where)";
}
#endif

} // namespace sim_journal
