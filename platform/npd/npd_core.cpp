/* Simulator core: the state, the call prologue, counters, fault rules and the trace. */
#include <fnmatch.h>
#include <thread>
#include <string.h>
#include <sys/time.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <unordered_map>

#include "npd_internal.h"

namespace npd_sim {
namespace detail {

// A name's position is its Fn value: name_index casts the index to Fn, while Call and finish index
// this array by the Fn. The order in npd_api_calls.def therefore has to agree with the enum.
const char *const kFnNames[kFnCount] = {
#define NPD_API_CALL(kind, n) #n,
#include "npd_api_calls.def"
#undef NPD_API_CALL
};

namespace {

// Sets the defaults that differ from a plain State. It runs on the first creation and again at the
// end of fresh_state, so a default added here holds after a reset and a power-on too.
void init_state(State &s) {
    s.ports.assign(kPortNum, Port{});
    s.volt_max_mac.fill(32000);
    for (uint32_t i = 0; i < NPD_QUEUE_NUM; ++i)
        s.qos.weight[i] = 1;
}

State *make_state() {
    auto *s = new State();
    init_state(*s);
    return s;
}

// Built once on first use and only read afterwards. call_count and fail_call use it to turn a name
// into its counter or rule bit.
const std::unordered_map<std::string, Fn> &name_index() {
    static const std::unordered_map<std::string, Fn> idx = [] {
        std::unordered_map<std::string, Fn> m;
        for (uint32_t i = 0; i < kFnCount; ++i)
            m.emplace(kFnNames[i], static_cast<Fn>(i));
        return m;
    }();
    return idx;
}

// Needs the simulator lock. Mode 1 keeps the newest ring_cap lines: with a capacity of 2, a third
// line pushes out the first. Mode 2 flushes after each line, so the file is complete up to the
// last call even if the process ends abruptly.
void trace_write(Control &c, std::string &&line) {
    if (c.trace_mode == 1) {
        c.ring.push_back(std::move(line));
        while (c.ring.size() > c.ring_cap)
            c.ring.pop_front();
    } else if (c.trace_mode == 2 && c.trace_file) {
        fputs(line.c_str(), c.trace_file);
        fputc('\n', c.trace_file);
        fflush(c.trace_file);
    }
}

// A code of 0 becomes kErrInjected, since 0 would make an injected failure look like success. Ids
// keep rising after clear_faults, so an old id does not hit a newer rule; reset() restarts them.
int add_rule(FaultRule r, uint32_t code, bool persistent, uint64_t skip) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    Control &c = ctl();
    r.id = c.next_rule++;
    r.code = code ? code : kErrInjected;
    r.persistent = persistent;
    r.skip = skip;
    c.faults.push_back(r);
    return r.id;
}

/* Threads a crash rule stopped (never destroyed: they wait in it when the
 * process exits), and callbacks on their way to the host. */
struct Crashes {
    std::mutex lock;
    std::condition_variable cv;
    uint32_t crashed = 0;
};
Crashes &crashes() {
    static auto *c = new Crashes;
    return *c;
}
// Counts CPU channel callbacks between being taken under the lock and having returned. Each
// callback_taken needs exactly one callback_made, or detach_library spins for ever.
std::atomic<uint32_t> g_callbacks{0};

/* The end of a thread a crash rule stopped: it waits for ever. */
[[noreturn]] void crash_here() {
    Crashes &c = crashes();
    // Uses its own lock, not the simulator's. The wait below releases it, so further threads can
    // crash and wait_crashed can read the count.
    std::unique_lock<std::mutex> g(c.lock);
    ++c.crashed;
    c.cv.notify_all();
    for (;;)
        c.cv.wait(g);
}

} // namespace

void callback_taken() { g_callbacks.fetch_add(1, std::memory_order_acq_rel); }
void callback_made() { g_callbacks.fetch_sub(1, std::memory_order_acq_rel); }

// Recursive because locked code calls functions that lock again, such as maybe_sweep calling
// run_aging.
std::recursive_mutex &mtx() {
    static std::recursive_mutex m;
    return m;
}

State &st() {
    static State *s = make_state();
    return *s;
}

Control &ctl() {
    static Control c;
    return c;
}

// Wall-clock time, which can repeat or step back. Code that needs an order uses a sequence number
// or corrects the stamp, as record() does in the data path.
uint64_t now_us() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec);
}

// Holds the simulator lock from here until the destructor, so driver calls run one at a time. The
// result is decided in a fixed order: fault rules, then the missing initialisation, then null
// mode; the first that applies sets skip_ and the code in forced_.
Call::Call(Fn fn) : fn_(fn), lock_(mtx()) {
    Control &c = ctl();
    ++c.counts[static_cast<uint32_t>(fn)];
    // The running total also serves as the generation number by which the data path notices that
    // its cached flows are out of date.
    seq_ = ++c.total;
    trace_ = c.trace_mode != 0;
    if (!c.faults.empty()) {
        bool fired = false;
        bool crash = false;
        for (FaultRule &r : c.faults) {
            if (!r.active || !r.match.test(static_cast<uint32_t>(fn)))
                continue;
            if (r.one_thread && !pthread_equal(r.thread, pthread_self()))
                continue;
            // Calls that match use up the skip count, even when an earlier rule has already fired.
            // For example fail_nth(3) stores a skip of 2: calls one and two count it down, call
            // three fires.
            if (r.skip > 0) {
                --r.skip;
                continue;
            }
            // The first rule in the list that is due decides the code. Later ones that are due
            // stay armed for the next matching call.
            if (fired)
                continue;
            fired = true;
            ++r.hits;
            ++c.injected;
            if (!r.persistent)
                r.active = false;
            skip_ = true;
            forced_ = r.code;
            why_ = " [injected]";
            crash = r.crash;
        }
        // A crashed call does not reach finish(), so its trace line is written here. The lock must
        // go before the endless wait, or every other thread would block on its next call.
        if (crash) {
            if (trace_)
                trace_write(c, "#" + std::to_string(seq_) + " " + kFnNames[static_cast<uint32_t>(fn)] + " [crash]");
            lock_.unlock();
            crash_here();
        }
    }
    // InitAll is let through, or it too would be refused while the flag is still down.
    if (!skip_ && c.require_init && fn != Fn::Npd_Api_Common_InitAll && !st().initialised) {
        skip_ = true;
        forced_ = kErrNotInit;
    }
    if (!skip_ && c.null_mode) {
        skip_ = true;
        forced_ = 0;
        why_ = " [null]";
    }
}

// The lock is released before the callbacks run, so a callback can make driver calls, or wait for
// a thread that does, without a deadlock. callback_made follows the return, which is what
// detach_library waits for.
Call::~Call() {
    if (lock_.owns_lock())
        lock_.unlock();
    if (notify_) {
        notify_(notify_channel_);
        callback_made();
    }
    if (egress_notify_)
        egress_notify_();
}

void Call::args(const char *fmt, ...) {
    // Longer argument text is cut at 1023 characters.
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    args_ = buf;
}

// Passes ret through unchanged. With tracing on it writes a line such as "#12 Name(args) = 0x0",
// followed by the note of an injected or null result.
uint32_t Call::finish(uint32_t ret) {
    if (trace_) {
        char head[64];
        snprintf(head, sizeof head, "#%llu ", static_cast<unsigned long long>(seq_));
        std::string line = head;
        line += kFnNames[static_cast<uint32_t>(fn_)];
        line += '(';
        line += args_;
        char tail[48];
        snprintf(tail, sizeof tail, ") = 0x%x", ret);
        line += tail;
        if (why_)
            line += why_;
        trace_write(ctl(), std::move(line));
    }
    return ret;
}

// A tunnel record lives as long as one of its four properties is set. Call this after clearing one
// of them; a tunnel that does not exist is ignored.
void drop_tunnel_if_empty(uint32_t port, uint32_t tunnel) {
    auto it = st().tunnels.find(tunnel_key(port, tunnel));
    if (it == st().tunnels.end())
        return;
    const Tunnel &t = it->second;
    if (!t.gem && !t.link && !t.sub_idx_set && !t.encap_set)
        st().tunnels.erase(it);
}

uint32_t flow_pon_port(const Flow &f, bool *found) {
    *found = false;
    if (f.multicast && !f.mapped) {
        *found = true;
        return f.mc_phy_port;
    }
    // The port mapping outranks the flow's own record. If that tunnel has no GEM port, the
    // management port is returned with *found false, so callers must test *found before taking the
    // result for a PON port.
    uint32_t port = f.mapped ? f.mapping.mng_port : f.record.mng_port;
    uint32_t tun = f.mapped ? f.mapping.tunnel : f.record.tunnel;
    if (const Tunnel *t = find_tunnel(port, tun); t && t->gem) {
        *found = true;
        return t->pon_port;
    }
    return port;
}

} // namespace detail

using namespace detail;

// The low 16 bits of the VS VLAN sit above the 48 address bits, filling the 64-bit key exactly. VS
// VLAN 5 with 00:11:22:33:44:55 gives 0x0005001122334455.
uint64_t mac_key(uint32_t vsvlan, const uint8_t mac[6]) {
    uint64_t k = vsvlan & 0xFFFFu;
    for (int i = 0; i < 6; ++i)
        k = (k << 8) | mac[i];
    return k;
}

namespace detail {

/* The state at power-on; the index tables of the two big tables are kept, only their rows freed. */
void fresh_state(State &s) {
    s.flows.clear();
    s.vsvlans.clear();
    Rows<Flow, kFlowNum> flows = std::move(s.flows);
    Rows<VsVlan, kVsVlanNum> vsvlans = std::move(s.vsvlans);
    s = State();
    s.flows = std::move(flows);
    s.vsvlans = std::move(vsvlans);
    // Has to come after the assignment above, which wiped the non-zero defaults.
    init_state(s);
}

// Restarts the simulated chip while its surroundings stay: links, temperature, registered
// callbacks and running totals are saved around fresh_state, and everything else in the state is
// lost. The caller must hold the lock.
void power_on_objects() {
    State &s = st();
    std::vector<uint32_t> links;
    for (const Port &p : s.ports)
        links.push_back(p.link);
    const int32_t temperature = s.temperature;
    const npd_watchdog_hook_t watchdog = s.watchdog_hook;
    const npd_protect_switch_hook_t protect = s.protect_switch_hook;
    const npd_err_record_t print = s.print_callbacks;
    std::array<npd_pkt_notify_fn, kChannelNum> notify{};
    for (uint32_t c = 0; c < kChannelNum; ++c)
        notify[c] = s.channels[c].notify;
    const uint64_t sent_total = s.sent_total, trapped_total = s.trapped_total, seq = s.seq;
    fresh_state(s);
    for (size_t i = 0; i < links.size() && i < s.ports.size(); ++i)
        s.ports[i].link = links[i];
    s.temperature = temperature;
    s.watchdog_hook = watchdog;
    s.protect_switch_hook = protect;
    s.print_callbacks = print;
    for (uint32_t c = 0; c < kChannelNum; ++c)
        s.channels[c].notify = notify[c];
    s.sent_total = sent_total;
    s.trapped_total = trapped_total;
    s.seq = seq;
    // The data path's indexes and cached flows were derived from the old state and have to go with
    // it.
    dp_power_on();
}

} // namespace detail

void reset() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    fresh_state(st());
    dp_reset();
    Control &c = ctl();
    // Closed before Control() overwrites the only pointer to the file.
    if (c.trace_file)
        fclose(c.trace_file);
    c = Control();
}

void set_null_mode(bool on) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    ctl().null_mode = on;
}

bool null_mode() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    return ctl().null_mode;
}

void set_require_init(bool on) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    ctl().require_init = on;
}

std::unique_lock<std::recursive_mutex> lock_state() { return std::unique_lock<std::recursive_mutex>(mtx()); }

// Hands out a reference without locking. Keep the result of lock_state() alive while reading
// through it.
const State &state() { return st(); }

uint64_t call_count(const std::string &name) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    auto it = name_index().find(name);
    return it == name_index().end() ? 0 : ctl().counts[static_cast<uint32_t>(it->second)];
}

uint64_t total_calls() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    return ctl().total;
}

std::map<std::string, uint64_t> call_counts() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    std::map<std::string, uint64_t> m;
    for (uint32_t i = 0; i < kFnCount; ++i)
        if (ctl().counts[i])
            m[kFnNames[i]] = ctl().counts[i];
    return m;
}

std::vector<std::string> function_names() { return std::vector<std::string>(kFnNames, kFnNames + kFnCount); }

/* ---------------------------------------------------------------- faults */
int fail_nth(uint64_t n, uint32_t code, bool persistent) {
    FaultRule r;
    // Matches every function, so n counts driver calls from now on, starting at 1; 0 is treated
    // like 1.
    r.match.set();
    return add_rule(r, code, persistent, n > 0 ? n - 1 : 0);
}

int fail_call(const std::string &name, uint32_t code, bool persistent, uint64_t skip) {
    FaultRule r;
    auto it = name_index().find(name);
    // An unknown name leaves the match empty: the rule still gets an id but does not fire.
    if (it != name_index().end())
        r.match.set(static_cast<uint32_t>(it->second));
    return add_rule(r, code, persistent, skip);
}

int fail_pattern(const std::string &glob, uint32_t code, bool persistent, uint64_t skip) {
    FaultRule r;
    for (uint32_t i = 0; i < kFnCount; ++i)
        if (fnmatch(glob.c_str(), kFnNames[i], 0) == 0)
            r.match.set(i);
    return add_rule(r, code, persistent, skip);
}

int crash_nth(uint64_t n, bool this_thread) {
    FaultRule r;
    r.match.set();
    r.crash = true;
    r.one_thread = this_thread;
    // With this_thread set, calls of other threads neither fire the rule nor use up its count.
    r.thread = pthread_self();
    return add_rule(r, kErrInjected, false, n > 0 ? n - 1 : 0);
}

uint32_t crashed() {
    std::lock_guard<std::mutex> g(crashes().lock);
    return crashes().crashed;
}

bool wait_crashed(uint32_t n, uint32_t timeout_ms) {
    Crashes &c = crashes();
    std::unique_lock<std::mutex> g(c.lock);
    // Returns at once when n threads have already stopped. The count is not cleared by reset(), so
    // n is the total since the process started.
    return c.cv.wait_for(g, std::chrono::milliseconds(timeout_ms), [&c, n] { return c.crashed >= n; });
}

// Call it without the simulator lock and not from a CPU channel callback: it waits until every
// taken callback has returned, and a callback waiting for itself or for the lock would not finish.
void detach_library() {
    {
        std::lock_guard<std::recursive_mutex> g(mtx());
        State &s = st();
        for (Channel &ch : s.channels)
            ch.notify = nullptr;
        s.watchdog_hook = nullptr;
        s.protect_switch_hook = nullptr;
        s.print_callbacks = npd_err_record_t{};
        s.new_process = true;
        dp_drop_notices();
    }
    /* Callbacks taken before are made outside the lock: wait for them. */
    while (g_callbacks.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

// Switches the rule off but keeps it in the list, so fault_hits still answers for it. clear_faults
// removes the rules, after which the hits read 0.
void clear_fault(int id) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    for (FaultRule &r : ctl().faults)
        if (r.id == id)
            r.active = false;
}

void clear_faults() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    ctl().faults.clear();
}

uint64_t fault_hits(int id) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    for (const FaultRule &r : ctl().faults)
        if (r.id == id)
            return r.hits;
    return 0;
}

uint64_t injected_total() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    return ctl().injected;
}

/* ---------------------------------------------------------------- trace */
void trace_to_ring(size_t capacity) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    Control &c = ctl();
    if (c.trace_file) {
        fclose(c.trace_file);
        c.trace_file = nullptr;
    }
    // A capacity of 0 is raised to 1. Lines already in the ring stay, as far as they fit.
    c.ring_cap = capacity ? capacity : 1;
    while (c.ring.size() > c.ring_cap)
        c.ring.pop_front();
    c.trace_mode = 1;
}

bool trace_to_file(const std::string &path) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    Control &c = ctl();
    // The new file is opened before the old one is closed, so a failed open leaves the current
    // trace running. Text is appended to an existing file.
    FILE *f = fopen(path.c_str(), "a");
    if (!f)
        return false;
    if (c.trace_file)
        fclose(c.trace_file);
    c.trace_file = f;
    c.trace_mode = 2;
    return true;
}

void trace_off() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    Control &c = ctl();
    if (c.trace_file) {
        fclose(c.trace_file);
        c.trace_file = nullptr;
    }
    c.trace_mode = 0;
}

bool tracing() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    return ctl().trace_mode != 0;
}

std::vector<std::string> trace_lines() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    return std::vector<std::string>(ctl().ring.begin(), ctl().ring.end());
}

void trace_clear() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    ctl().ring.clear();
}

/* ---------------------------------------------------------------- hooks */
bool call_watchdog_hook(uint32_t value, uint32_t *result) {
    // The pointer is copied under the lock and called without it, so the hook can make driver
    // calls from other threads too. False means that no hook is registered and *result is
    // untouched.
    npd_watchdog_hook_t h;
    {
        std::lock_guard<std::recursive_mutex> g(mtx());
        h = st().watchdog_hook;
    }
    if (!h)
        return false;
    uint32_t r = h(value);
    if (result)
        *result = r;
    return true;
}

bool call_protect_switch_hook(uint32_t *result) {
    npd_protect_switch_hook_t h;
    {
        std::lock_guard<std::recursive_mutex> g(mtx());
        h = st().protect_switch_hook;
    }
    if (!h)
        return false;
    uint32_t r = h();
    if (result)
        *result = r;
    return true;
}

void set_print_callbacks(const npd_err_record_t *record) {
    // The record is copied, so the caller's may go away; null removes the callbacks.
    std::lock_guard<std::recursive_mutex> g(mtx());
    if (record)
        st().print_callbacks = *record;
    else
        st().print_callbacks = npd_err_record_t{};
}

bool report_failure(const char *file, uint32_t line, uint32_t ret) {
    npd_print1_fn p;
    {
        std::lock_guard<std::recursive_mutex> g(mtx());
        p = st().print_callbacks.print1;
    }
    if (!p)
        return false;
    p(file, line, ret);
    return true;
}

} // namespace npd_sim
