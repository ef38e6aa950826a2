/* Inner pieces of the simulated network processor shared by its units. */
#ifndef NPD_INTERNAL_H
#define NPD_INTERNAL_H

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>

#include <bitset>
#include <mutex>
#include <string>
#include <vector>

#include "npd_sim.h"

namespace npd_sim::detail {

enum class Fn : uint32_t {
#define NPD_API_CALL(kind, n) n,
#include "npd_api_calls.def"
#undef NPD_API_CALL
    Count
};
constexpr uint32_t kFnCount = static_cast<uint32_t>(Fn::Count);
extern const char *const kFnNames[kFnCount];

struct FaultRule {
    int id = 0;
    std::bitset<kFnCount> match;
    uint64_t skip = 0;
    uint32_t code = kErrInjected;
    bool persistent = false;
    bool crash = false;      /* the call does not run and its thread never returns */
    bool one_thread = false; /* only the calls of `thread` count */
    pthread_t thread{};
    bool active = true;
    uint64_t hits = 0;
};

/* Controls that are not part of the modelled processor. */
struct Control {
    bool null_mode = false;
    bool require_init = false;
    std::array<uint64_t, kFnCount> counts{};
    uint64_t total = 0;
    std::vector<FaultRule> faults;
    int next_rule = 1;
    uint64_t injected = 0;
    int trace_mode = 0; /* 0 off, 1 ring, 2 file */
    size_t ring_cap = 4096;
    std::deque<std::string> ring;
    FILE *trace_file = nullptr;
};

/* Callbacks into the host (the channels' notifications) taken under the lock
 * to be made once it is released: counted from then until made, so that
 * detach_library can wait for them. */
void callback_taken();
void callback_made();

State &st(); /* the modelled state; callers hold the lock */

Control &ctl();
std::recursive_mutex &mtx();
uint64_t now_us();

/* The uniform prologue and epilogue of every driver call: takes the lock,
 * counts the call, consults the fault rules, the init requirement and null
 * mode, and writes the trace line with the result. */
class Call {
public:
    explicit Call(Fn fn);
    ~Call();
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;
    bool tracing() const { return trace_; }
    void args(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    bool skip() const { return skip_; }
    uint32_t forced() const { return forced_; }
    uint32_t finish(uint32_t ret);
    /* Calls a notification callback once the lock is released. */
    void notify_after(npd_pkt_notify_fn fn, uint32_t channel) {
        if (notify_ == nullptr)
            callback_taken();
        notify_ = fn;
        notify_channel_ = channel;
    }
    /* Tells the egress reader, once the lock is released (null: nobody to tell). */
    void egress_notify_after(EgressNotifyFn fn) { egress_notify_ = fn; }

private:
    Fn fn_;
    bool trace_ = false;
    bool skip_ = false;
    const char *why_ = nullptr;
    uint32_t forced_ = 0;
    uint64_t seq_ = 0;
    std::unique_lock<std::recursive_mutex> lock_;
    std::string args_;
    npd_pkt_notify_fn notify_ = nullptr;
    uint32_t notify_channel_ = 0;
    EgressNotifyFn egress_notify_ = nullptr;
};

#define NPD_CALL(ID, ...)                                                                                              \
    ::npd_sim::detail::Call call_(::npd_sim::detail::Fn::ID);                                                          \
    if (call_.tracing())                                                                                               \
        call_.args(__VA_ARGS__);                                                                                       \
    if (call_.skip())                                                                                                  \
    return call_.finish(call_.forced())

#define NPD_RET(code) return call_.finish(code)

/* Object helpers (lock held). */
inline Flow *live_flow(uint32_t id) {
    Flow *f = st().flows.get(id);
    return (f && f->exists) ? f : nullptr;
}
inline VsVlan *live_vsvlan(uint32_t idx) {
    VsVlan *v = st().vsvlans.get(idx);
    return (v && v->exists) ? v : nullptr;
}
inline Tunnel *find_tunnel(uint32_t port, uint32_t tunnel) {
    auto it = st().tunnels.find(tunnel_key(port, tunnel));
    return it == st().tunnels.end() ? nullptr : &it->second;
}
void drop_tunnel_if_empty(uint32_t port, uint32_t tunnel);
/* Removes the flow's dynamic MAC entries / one VS VLAN's, returns the count. */
uint32_t flush_macs_of_flow(uint32_t flowid);
uint32_t flush_macs_of_vsvlan(uint32_t vsvlan);
void remove_mac_at(uint32_t pos);
/* Takes the flow out of every VS VLAN and multicast group. */
void detach_flow_everywhere(uint32_t flowid);
uint32_t flow_pon_port(const Flow &f, bool *found);
/* Appends an entry of a type whose key is not in the table, learnt now; returns its position. */
uint32_t insert_new_mac(uint32_t type, uint32_t vsvlan, const uint8_t mac[6], uint32_t flowid, uint32_t port,
                        uint32_t flag = 0);
/* Which learning limit a new entry of (vsvlan, flow f or null) would pass:
 * the entry it replaces, if any, is `known`. */
enum class LearnLimit { Ok, Flow, Volt, Table };
LearnLimit learn_limit(uint32_t vsvlan, const Flow *f, uint32_t flowid, const MacEntry *known);

/* Queues a frame trapped to a CPU channel; *notify is the callback to make
 * once the lock is released (null for none). */
uint32_t queue_rx(uint32_t channel, const uint8_t *frame, uint32_t length, uint32_t ptype, uint32_t flowid,
                  uint32_t src_port, uint32_t gem_port, npd_pkt_notify_fn *notify);

/* Data path (npd_datapath.cpp), lock held: the calls that change what it
 * classifies and forwards by tell it so, and the driver's sends go through it. */
void dp_reset();
void dp_power_on(); /* the objects went back to power-on: what was built from them goes (clock, frames, counts stay) */
/* A processor a new process initialises: its objects as at power-on; links, temperature, callbacks, the data
 * path's clock, frames and drop counts stay (lock held). */
void power_on_objects();
void dp_drop_notices();               /* the CPU callbacks not yet made are not made */
void dp_tunnel_changed(uint32_t key); /* flows or port mappings of a (management port, tunnel) */
void dp_gem_mapped(uint32_t pon_port, uint32_t gem_port, uint32_t key);
void dp_gem_unmapped(uint32_t pon_port, uint32_t gem_port, uint32_t key);
void dp_mc_sub_idx(uint32_t sub_idx); /* a multicast sub-index (Npd_Api_Flow_McFlowInit) */
void dp_cpu_send(const npd_send_param_t &param, const uint8_t *frame, uint32_t length);
/* The egress notification to make once the lock is released, when records
 * were added since the last call; null otherwise (lock held). */
EgressNotifyFn dp_egress_notice();
uint64_t dp_now_ms();

/* Decoders for the trace. */
std::string d_mac(const uint8_t *mac);
std::string d_gemmap(const npd_gemport_map_t *m);
std::string d_portmap(const npd_port_mapping_t *m);
std::string d_flowrec(const npd_flow_record_t *r);
std::string d_rule(const npd_vlan_oper_t *r);
std::string d_pri(const npd_pri_policy_t *p);
std::string d_car(const npd_car_t *c);
std::string d_capture(const npd_capture_t *c);
std::string d_mckey(const npd_mc_key_t *k);
std::string d_shaper(const npd_shaper_t *s);
std::string d_send(const npd_send_param_t *p);
std::string d_agg(const npd_agg_group_t *g);
std::string d_init(const npd_init_record_t *r);
std::string d_bytes8(const uint8_t *b);
std::string d_ptr(const void *p);

/* Tells the registered link notification of a changed link (npd_link.cpp). */
void notify_link(uint32_t phy_port, uint32_t up);

} // namespace npd_sim::detail

#endif /* NPD_INTERNAL_H */
