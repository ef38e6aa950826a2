/*
 * Simulated network-processor driver (library npd_sim).
 *
 * Resolves every Npd_Api_* call of npd_api.h on a development host and keeps
 * the state those calls create, the way the processor's driver would: flows,
 * VS VLANs, GEM tunnels, the MAC table, multicast groups, QoS, CPU channels;
 * frames injected at the PON ports and the uplinks go through a data path
 * built from that state.  Tests, tools and the simulator program read and
 * steer it through this C++ interface (namespace npd_sim).
 *
 * Thread safety: every driver call and every function below takes one
 * process-wide lock.  Pointers and references returned by the queries point
 * into the live state: read them while nothing else changes the model (in a
 * test, between driver calls), or hold lock_state() around the reading.
 * They stay valid until reset(); an object's pointer stays valid while the
 * object exists.
 *
 * Driver codes (every call answers 0 on success):
 *   0x701 not found          0x706 driver not initialised (set_require_init)
 *   0x702 already exists     0x707 nothing to receive
 *   0x703 bad parameter      0x708 caller's buffer too small
 *   0x704 table full         0x709 object in use
 *   0x705 null pointer       0x7FF injected fault (default code)
 */
#ifndef NPD_SIM_H
#define NPD_SIM_H

#include <stdint.h>
#include <stdlib.h>

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "npd_api.h"

namespace npd_sim {

/* ------------------------------------------------------------ codes */
enum : uint32_t {
    kOk = 0,
    kErrNotFound = 0x701,
    kErrExists = 0x702,
    kErrParam = 0x703,
    kErrFull = 0x704,
    kErrNull = 0x705,
    kErrNotInit = 0x706,
    kErrEmpty = 0x707,
    kErrTooSmall = 0x708,
    kErrBusy = 0x709,
    kErrInjected = 0x7FF,
};

/* ------------------------------------------------------------ sizes */
constexpr uint32_t kUnitNum = 1;       /* unit 0 only */
constexpr uint32_t kFlowNum = 16384;   /* flow ids 0-16383 */
constexpr uint32_t kVsVlanNum = 32768; /* VS VLAN index: volt << 12 | VLAN */
constexpr uint32_t kPortNum = 256;     /* physical ports 0-255 */
constexpr uint32_t kPonPortNum = 16;   /* PON physical ports 0-15 */
constexpr uint32_t kTunnelNum = 4096;  /* GEM tunnels 0-4095 */
constexpr uint32_t kSqNum = 4096;      /* subscriber queues */
constexpr uint32_t kGqNum = 4096;      /* group (ONU) queues */
constexpr uint32_t kSubIdxNum = 4096;  /* flow sub-indexes */
constexpr uint32_t kCosNum = 8;
constexpr uint32_t kPtypeNum = 2048; /* packet types (downstream types are type + 512) */
constexpr uint32_t kChannelNum = 2;  /* CPU channels */
constexpr uint32_t kCpuQueueNum = 8;
constexpr uint32_t kVoltNum = 8;
constexpr uint32_t kPktClassNum = 3;     /* unknown-packet classes 0-2 */
constexpr uint32_t kMacTableMax = 65536; /* MAC-table entries */
constexpr uint32_t kMcGroupMax = 4096;
constexpr uint32_t kMcMemberMax = 64;  /* member flows per group */
constexpr uint32_t kIpBindMax = 256;   /* IPv4 bindings per flow */
constexpr uint32_t kRxQueueMax = 1024; /* frames waiting per channel */
constexpr uint32_t kFrameMax = 16384;  /* largest frame sent or trapped */
constexpr uint32_t kSentKeep = 65536;  /* sent frames kept (oldest dropped) */
constexpr uint32_t kMacTypeDynamic = 1;
constexpr uint32_t kMacTypeMc = NPD_MAC_TYPE_MC;
constexpr uint32_t kMcQueueSqBase = 3072; /* multicast SQ of PON port p is 3072 + p */
constexpr int32_t kDefaultTemperature = 45;

/* ------------------------------------------------------------ state */
/* One flow id.  A port mapping may exist before the flow itself
 * (the library maps the flow, then creates it). */
struct Flow {
    /* Moved by the data path: 0 frames received from the PON, 1 frames sent
     * to the PON, 2 received frames dropped, 3 frames for the PON dropped,
     * 4 octets received, 5 octets sent; 6 and 7 are not used.  First, in a
     * cache line of their own: the data path writes them with every frame. */
    alignas(64) uint64_t counter[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    bool exists = false;
    bool multicast = false; /* created by Npd_Api_Flow_McFlowInit */
    npd_flow_record_t record{};
    bool mapped = false; /* port mapping present */
    npd_port_mapping_t mapping{};
    bool max_mac_set = false;
    uint32_t max_mac = 0;
    bool up_rule_set = false, dn_rule_set = false;
    npd_vlan_oper_t up_rule{}, dn_rule{};
    bool pri_set[2] = {false, false}; /* index: direction 0 up, 1 down */
    npd_pri_policy_t pri[2]{};
    bool tpid_set[2] = {false, false}; /* index: tag 0 outer (S), 1 inner (C) */
    uint32_t tpid_mode[2] = {0, 0};
    bool sub_idx_set = false;
    uint32_t sub_idx = 0;
    bool car_enable[2] = {false, false};
    bool car_set[2] = {false, false};
    npd_car_t car[2]{};
    bool fwd_mode_set = false;
    uint32_t fwd_mode = 0;
    bool ip_bind[2] = {false, false}; /* index: ip type 0 IPv4, 1 IPv6 */
    std::vector<npd_ipv4_bind_t> ipv4_binds;
    uint32_t mc_phy_port = 0, mc_gem_port = 0, mc_sub_idx = 0;
    std::unordered_set<uint16_t> vsvlans;    /* VS VLANs the flow is a member of */
    std::unordered_set<uint16_t> bc_vsvlans; /* broadcast lists it is on */
    std::unordered_set<uint64_t> mc_groups;  /* multicast groups it is a member of (mc_key) */
    uint32_t mac_count = 0;                  /* dynamic MAC entries on the flow */
    uint64_t map_seq = 0;                    /* when its port mapping was added: the newer mapping of a key wins */
};

struct VsVlan {
    bool exists = false;
    uint32_t up_mac_mode = 0, dn_mac_mode = 0;
    bool smac_filter = false;
    std::map<uint32_t, uint32_t> unknown_policy; /* kind -> policy */
    std::unordered_set<uint16_t> members;        /* flows */
    std::unordered_set<uint16_t> bc_members;     /* broadcast list */
    uint32_t mac_count = 0;                      /* dynamic MAC entries */
    uint32_t mc_groups = 0;                      /* multicast groups in it */
    /* Moved by the data path: 0 frames upstream, 1 frames downstream, 2 and 3 their octets. */
    uint64_t counter[4] = {0, 0, 0, 0};
};

/* A (management port, adjusted tunnel) of the GEM-port and link-port calls. */
struct Tunnel {
    uint32_t port = 0, tunnel = 0;
    bool gem = false;
    npd_gemport_map_t gem_map{};
    uint32_t pon_port = 0, gem_port = 0; /* pair[level - 1] of the mapping */
    bool link = false;                   /* link port (physical port, tunnel) added */
    bool sub_idx_set = false;
    uint32_t sqid = 0;
    bool encap_set = false;
    npd_egress_encap_t encap{};
};

struct MacEntry {
    uint32_t type = kMacTypeDynamic; /* kMacTypeDynamic or kMacTypeMc */
    uint16_t vsvlan = 0;
    uint8_t mac[6] = {0, 0, 0, 0, 0, 0};
    uint32_t flowid = 0;
    uint32_t port = 0; /* physical port the address was seen on */
    uint32_t flag = 0;
    uint64_t learnt_ms = 0; /* model clock when learnt, and when last seen (aging) */
    uint64_t seen_ms = 0;
};

struct ScVlanEntry {
    uint16_t vsvlan = 0;
    uint32_t cvlan = 0;
    uint32_t phy_port = 0;
    uint32_t flowid = 0;
};

struct McGroup {
    npd_mc_key_t key{};
    std::vector<uint16_t> members; /* flows, in the order they were added */
};

struct CaptureRule {
    npd_capture_t rule{};
};

struct Port {
    bool enable = true;
    uint32_t frame_max = 1522;
    uint32_t link = 0;
    bool shaper_set = false;
    npd_shaper_t shaper{};
};

struct Shaper {
    npd_shaper_t shaper{};
    npd_shaper_opt_t opt{};
};

struct Qos {
    std::array<bool, kCpuQueueNum> cpu_shaper_set{};
    std::array<npd_shaper_t, kCpuQueueNum> cpu_shaper{};
    std::map<std::pair<uint32_t, uint32_t>, npd_queue_depth_t> queue_depth; /* (queue type, port type) */
    std::unordered_map<uint32_t, uint32_t> subscriber_map;                  /* sqid -> gqid */
    std::unordered_map<uint32_t, Shaper> subscriber_shaper;                 /* sqid */
    std::unordered_map<uint32_t, Shaper> onu_shaper;                        /* gqid */
    std::unordered_map<uint32_t, uint32_t> onu_map;                         /* gqid -> physical port */
    std::unordered_map<uint32_t, npd_shaper_t> sq_queue_shaper;             /* sqid << 3 | cos */
    std::unordered_map<uint32_t, uint32_t> sub_idx_sq; /* sub-index -> sqid (Npd_Api_Flow_SetSqID) */
    std::array<uint8_t, NPD_QUEUE_NUM> weight{};
    std::map<uint32_t, std::array<uint8_t, NPD_QUEUE_NUM>> queue_map; /* kind -> map */
};

struct Car {
    std::map<uint32_t, bool> to_cpu_enable; /* packet type */
    std::map<uint32_t, uint32_t> to_cpu_rate;
    std::map<uint32_t, bool> unknown_enable; /* packet class */
    std::map<uint32_t, uint32_t> unknown_rate;
};

struct RxPacket {
    uint32_t channel = 0;
    npd_pkt_info_t info{};
    std::vector<uint8_t> frame;
    uint64_t seq = 0;
    uint64_t time_us = 0; /* wall clock when trapped */
};

struct SentPacket {
    uint32_t unit = 0;
    npd_send_param_t param{};
    std::vector<uint8_t> frame;
    uint64_t seq = 0;
    uint64_t time_us = 0;
};

struct Channel {
    npd_pkt_notify_fn notify = nullptr;
    std::deque<RxPacket> queue;
    uint64_t notified = 0; /* callbacks made */
    uint64_t resumed = 0;  /* Npd_Api_Cputr_RxIntrResume calls */
    uint64_t received = 0; /* frames handed out by Npd_Api_Cputr_ReceivePkt */
};

/* A table indexed by id whose rows are allocated on first use, so that an
 * unused table costs nothing to create or reset.  Lookups are direct. */
template <typename T, uint32_t N> class Rows {
public:
    Rows() = default;
    ~Rows() {
        clear();
        std::free(rows_);
    }
    Rows(const Rows &) = delete;
    Rows &operator=(const Rows &) = delete;
    Rows(Rows &&o) noexcept : rows_(o.rows_), used_(std::move(o.used_)) {
        o.rows_ = nullptr;
        o.used_.clear();
    }
    Rows &operator=(Rows &&o) noexcept {
        if (this != &o) {
            clear();
            std::free(rows_);
            rows_ = o.rows_;
            used_ = std::move(o.used_);
            o.rows_ = nullptr;
            o.used_.clear();
        }
        return *this;
    }
    T *get(uint32_t i) { return (rows_ && i < N) ? rows_[i] : nullptr; }
    const T *get(uint32_t i) const { return (rows_ && i < N) ? rows_[i] : nullptr; }
    /* The row, allocated when first asked for; i must be below N. */
    T &row(uint32_t i) {
        if (!rows_) {
            rows_ = static_cast<T **>(std::calloc(N, sizeof(T *)));
            if (!rows_)
                throw std::bad_alloc();
        }
        if (!rows_[i]) {
            rows_[i] = new T();
            used_.push_back(i);
        }
        return *rows_[i];
    }
    /* Indexes of the allocated rows, in the order they were first used. */
    const std::vector<uint32_t> &used() const { return used_; }
    /* Frees every row; the index table is kept for reuse. */
    void clear() {
        if (rows_)
            for (uint32_t i : used_) {
                delete rows_[i];
                rows_[i] = nullptr;
            }
        used_.clear();
    }
    static constexpr uint32_t size() { return N; }

private:
    T **rows_ = nullptr;
    std::vector<uint32_t> used_;
};

struct State {
    /* common */
    bool initialised = false;
    bool new_process = false; /* detach_library: the next Npd_Api_Common_InitAll starts the objects afresh */
    npd_init_record_t init_record{};
    npd_watchdog_hook_t watchdog_hook = nullptr;
    npd_protect_switch_hook_t protect_switch_hook = nullptr;
    npd_err_record_t print_callbacks{};
    /* objects */
    Rows<Flow, kFlowNum> flows;
    Rows<VsVlan, kVsVlanNum> vsvlans;
    std::unordered_map<uint32_t, Tunnel> tunnels;                               /* key tunnel_key(port, tunnel) */
    std::unordered_map<uint32_t, std::unordered_set<uint16_t>> flows_by_tunnel; /* port mappings */
    /* MAC table: dense list (paging order) and index by mac_key(vsvlan, mac) */
    std::vector<MacEntry> macs;
    std::unordered_map<uint64_t, uint32_t> mac_index;
    /* dynamic entries by flow and by VS VLAN, for the flushes */
    std::unordered_map<uint32_t, std::unordered_set<uint64_t>> macs_by_flow;
    std::unordered_map<uint32_t, std::unordered_set<uint64_t>> macs_by_vsvlan;
    std::unordered_map<uint32_t, ScVlanEntry> scvlan; /* key vsvlan << 16 | cvlan */
    uint32_t age_enable = 1;
    uint32_t age_seconds = 300;
    uint32_t age_mode = 0;
    std::array<uint32_t, kVoltNum> volt_max_mac{};   /* learning limit per volt */
    std::array<uint32_t, kVoltNum> volt_mac_count{}; /* dynamic entries per volt */
    bool mac_spoof = false;
    uint32_t mac_page_overcount = 0; /* added to the count of every MAC-table page header */
    std::deque<npd_pfe_alarm_t> pfe_alarms;
    /* multicast: group key id = vsvlan << 48 | MAC */
    std::unordered_map<uint64_t, McGroup> mc_groups;
    /* packet actions */
    std::map<std::array<uint32_t, 4>, npd_capture_t> captures; /* (ptype, direction, scope, vsvlan) */
    uint32_t ring_check_type = 0;
    /* security */
    /* QoS, CAR */
    Qos qos;
    Car car;
    /* global */
    uint32_t default_tpid[2][2] = {{0x8100, 0x8100}, {0x8100, 0x8100}};
    uint32_t stacking_inner_tpid = 0x8100, stacking_outer_tpid = 0x88A8;
    uint8_t local_mac[6] = {0, 0, 0, 0, 0, 0};
    bool local_mac_set = false;
    /* ports */
    std::vector<Port> ports;                  /* kPortNum */
    std::map<uint32_t, uint32_t> switch_mode; /* port -> mode */
    bool switch_mode_set = false;             /* the last Npd_Api_Port_SetSwitchMode */
    uint32_t switch_mode_last = 0, switch_mode_last_port = 0;
    bool agg_set = false;
    npd_agg_group_t agg_group{};
    int32_t temperature = kDefaultTemperature;
    /* CPU path */
    std::array<uint32_t, kPtypeNum> ptype_channel{}; /* channel + 1, 0 unmapped */
    std::array<Channel, kChannelNum> channels;
    std::deque<RxPacket> trapped; /* every frame trapped, for pcap (bounded like sent) */
    std::deque<SentPacket> sent;
    uint64_t sent_total = 0;
    uint64_t trapped_total = 0;
    uint64_t seq = 0;
};

/* Keys of the state maps. */
inline uint32_t tunnel_key(uint32_t port, uint32_t tunnel) { return (port << 12) | (tunnel & 0xFFFu); }
uint64_t mac_key(uint32_t vsvlan, const uint8_t mac[6]);
inline uint64_t mc_key(uint32_t vsvlan, const uint8_t mac[6]) { return mac_key(vsvlan, mac); }

/* ------------------------------------------------------------ control */
/* Back to the power-on state: every object, counter, fault rule, queue and
 * the trace ring are cleared; null mode and the trace are switched off. */
void reset();

/* Null mode: every call is counted and traced and answers 0, keeping no
 * state and writing no output. */
void set_null_mode(bool on);
bool null_mode();

/* When on, every call but Npd_Api_Common_InitAll answers 0x706 until the
 * driver is initialised.  Off at power-on. */
void set_require_init(bool on);

/* The lock every call takes; hold it to read a consistent picture. */
std::unique_lock<std::recursive_mutex> lock_state();
const State &state();

/* ------------------------------------------------------------ queries */
const Flow *flow(uint32_t flowid);                             /* null when neither created nor mapped */
const VsVlan *vsvlan(uint32_t index);                          /* null when absent */
const VsVlan &vsvlan_row(uint32_t index);                      /* the row with its attributes, present or not */
const Tunnel *tunnel(uint32_t port, uint32_t tunnel);          /* GEM/link-port record at (port, adjusted tunnel) */
const Tunnel *gem_mapping(uint32_t mng_port, uint32_t tunnel); /* null unless a GEM mapping is there */
bool link_port(uint32_t phy_port, uint32_t tunnel);
std::vector<uint16_t> flows_on_tunnel(uint32_t mng_port, uint32_t tunnel); /* flows mapped there */
uint32_t flow_count();                                                     /* created flows */
uint32_t vsvlan_count();                                                   /* present VS VLANs */
const MacEntry *mac_entry(uint32_t vsvlan, const uint8_t mac[6]);
uint32_t mac_count();
const ScVlanEntry *scvlan_entry(uint32_t vsvlan, uint32_t cvlan);
const McGroup *mc_group(uint32_t vsvlan, const uint8_t mac[6]);
uint32_t mc_group_count();
/* Capture action programmed for (type, direction, scope, VS VLAN), or -1. */
int capture_action(uint32_t ptype, uint32_t direction, uint32_t scope, uint32_t vsvlan);
int ptype_channel(uint32_t ptype); /* -1 when unmapped */
const Port *port(uint32_t phy_port);
const Qos &qos();
const Car &car();
const Channel *channel(uint32_t ch);
const std::deque<SentPacket> &sent();
void clear_sent();

/* Calls made since reset, per function name ("Npd_Api_Flow_AddFlow"), and in all. */
uint64_t call_count(const std::string &name);
uint64_t total_calls();
std::map<std::string, uint64_t> call_counts(); /* names with a non-zero count */
std::vector<std::string> function_names();     /* every call the driver has */

/* ------------------------------------------------------------ steering */
void set_link(uint32_t phy_port, uint32_t up);
/* Link notification, as the processor's driver tells the host that a port's
 * link changed: set_link calls it (outside the simulator's lock) when the
 * link of the port changes.  Stays registered across reset(); null removes it. */
using LinkNotifyFn = void (*)(uint32_t phy_port, uint32_t up);
void set_link_notify(LinkNotifyFn fn);
void set_temperature(int32_t celsius);
/* Queue a MAC-move alarm for Npd_Api_Security_GetPfeAlarm. */
void raise_pfe_alarm(const uint8_t mac[6], uint32_t flowid, uint32_t suppress = 0);
/* Learn a dynamic entry in a present VS VLAN on an existing flow.  The port
 * defaults (UINT32_MAX) to the PON port of the flow's GEM mapping.  Returns a
 * driver code (0x701 VS VLAN or flow absent, 0x704 table full or the limit of
 * the flow or of the volt reached). */
uint32_t add_mac(uint32_t vsvlan, const uint8_t mac[6], uint32_t flowid, uint32_t port = UINT32_MAX, uint32_t flag = 0);
/* A multicast-kind entry (type 5); no flow needed. */
uint32_t add_mc_mac(uint32_t vsvlan, const uint8_t mac[6], uint32_t flag = 1, uint32_t flowid = 0);
/* A misbehaving driver: every following Npd_Api_Mac_GetUcMacTable header
 * reports `extra` entries more than the page holds (0 restores). */
void set_mac_page_overcount(uint32_t extra);
uint32_t set_flow_counters(uint32_t flowid, const uint64_t counters[8]);
/* The library's process has ended: every callback it handed over (the CPU
 * channels' notifications, the watch-dog and protect-switch hooks, the print
 * callbacks) is forgotten, and this returns once none is still being made.
 * The processor and its data path go on as they are; the first
 * Npd_Api_Common_InitAll of the next process (a cold start) brings every
 * object back to power-on, keeping the links, the temperature, the data
 * path's clock and what waits for take_egress. */
void detach_library();
/* Call the hooks the library registered; false when none is registered. */
bool call_watchdog_hook(uint32_t value, uint32_t *result = nullptr);
bool call_protect_switch_hook(uint32_t *result = nullptr);
/* Print callbacks of the error record (the card's error-record registration
 * hands them here); report_failure calls print1 when set. */
void set_print_callbacks(const npd_err_record_t *record);
bool report_failure(const char *file, uint32_t line, uint32_t ret);

/* ------------------------------------------------------------ faults */
/* Each rule matches a set of calls, lets `skip` matching calls pass, then
 * fails the next with `code` (never 0: 0 means 0x7FF); a rule that is not
 * persistent is spent after one failure, a persistent one fails every
 * matching call until cleared.  Returns the rule id. */
int fail_nth(uint64_t n, uint32_t code = kErrInjected, bool persistent = false); /* n-th call from now, n >= 1 */
int fail_call(const std::string &name, uint32_t code = kErrInjected, bool persistent = false, uint64_t skip = 0);
int fail_pattern(const std::string &glob, uint32_t code = kErrInjected, bool persistent = false, uint64_t skip = 0);
/* A crash of the processor's user: the n-th call from now (n >= 1; with
 * this_thread, the n-th of the calling thread) does not run, and the thread
 * that made it never returns from it (it waits for ever, as if its process
 * had ended there, with whatever it held).  The state stays as the calls
 * before left it.  crashed() counts the threads so stopped. */
int crash_nth(uint64_t n, bool this_thread = false);
uint32_t crashed();
bool wait_crashed(uint32_t n, uint32_t timeout_ms);
void clear_fault(int id);
void clear_faults();
uint64_t fault_hits(int id); /* failures this rule has caused */
uint64_t injected_total();   /* failures injected since reset */

/* ------------------------------------------------------------ trace */
/* One line per call: "#<seq> <name>(<decoded arguments>) = 0x<result>". */
void trace_to_ring(size_t capacity = 4096);  /* on, into an in-memory ring */
bool trace_to_file(const std::string &path); /* on, appended to a file */
void trace_off();
bool tracing();
std::vector<std::string> trace_lines(); /* the ring, oldest first */
void trace_clear();

/* ------------------------------------------------------------ JSON */
/* The whole state (objects that differ from power-on), as JSON text. */
std::string dump_json(int indent = 2);
bool dump_json_file(const std::string &path);
bool json_available();

/* ------------------------------------------------------------ CPU packets */
/* Trap a frame to a channel as the processor would: queue it and call the
 * channel's notification callback.  Returns 0, 0x703 (bad channel or
 * length), 0x705 (null frame) or 0x704 (queue full). */
uint32_t inject_packet(uint32_t channel, const uint8_t *frame, uint32_t length, uint32_t ptype, uint32_t flowid,
                       uint32_t src_port, uint32_t gem_port);
/* The same on the channel the packet type is mapped to (0x701 when unmapped). */
uint32_t trap_packet(uint32_t ptype, const uint8_t *frame, uint32_t length, uint32_t flowid, uint32_t src_port,
                     uint32_t gem_port);
size_t rx_pending(uint32_t channel);

enum class PcapDir { ToCpu, FromCpu, Both };
/* Writes the frames trapped to the CPU and/or sent by it as a pcap file
 * (Ethernet).  False when pcap support is not built in or the file fails. */
bool write_pcap(const std::string &path, PcapDir dir = PcapDir::Both);
bool pcap_available();

/* ------------------------------------------------------------ data path */
/* Frames through the modelled processor, built only from the state the
 * driver calls created (platform/npd/README.md, "Data path"). */
constexpr uint32_t kNoFlow = 0xFFFF;    /* no flow: a frame from or to an uplink */
constexpr uint32_t kEgressKeep = 65536; /* frames kept until take_egress (oldest dropped) */

/* One frame that left the processor, or was dropped. */
struct Egress {
    enum Kind { Uplink, Pon, Cpu, Drop } kind = Drop;
    uint32_t port = 0;   /* physical port it left on; Cpu: where it came in; Drop: where it was */
    uint32_t tunnel = 0; /* Pon: GEM tunnel; Cpu: CPU channel; Drop: GEM tunnel of a PON port */
    std::string reason;  /* Drop: why (README, "Drop reasons") */
    std::vector<uint8_t> frame;
    uint32_t flowid = kNoFlow; /* Pon: the flow it left through; Cpu, Drop: the flow it came on */
    uint32_t ptype = 0;        /* Cpu: packet type reported with it */
};

/* A frame arriving from an ONU on a GEM tunnel of a physical PON port. */
void inject_upstream(uint32_t pon_phy, uint32_t tunnel, const uint8_t *frame, size_t len);
/* A frame arriving on an uplink (physical port 52 or 48). */
void inject_downstream(uint32_t uplink_phy, const uint8_t *frame, size_t len);
/* Every frame that left (or was dropped) since the last call, in order:
 * injected frames, frames the driver sent (Npd_Api_Cputr_SendPkt) and
 * frames trapped to a CPU channel. */
std::vector<Egress> take_egress();
size_t egress_pending();
/* Told, once the simulator's lock is released, that records were added to
 * what take_egress returns (by an injected frame or a driver send), so that
 * a reader can wait for them instead of polling.  Stays registered across
 * reset(); null removes it. */
using EgressNotifyFn = void (*)();
void set_egress_notify(EgressNotifyFn fn);
/* Frames dropped since reset (or clear_drop_counts), per reason. */
std::map<std::string, uint64_t> drop_counts();
void clear_drop_counts();
/* One line on a frame as the data path parses it (tags by the TPIDs it
 * knows): "src > dst, vlan 200 pri 0 (0x8100), ethertype IPv4 (0x0800), length 64". */
std::string frame_summary(const uint8_t *frame, size_t len);

/* One decision the data path took for a frame, and the record that made it. */
struct ExplainStep {
    std::string step;   /* "ingress", "GEM mapping", "classify", "VLAN rule", "FDB", ... */
    std::string detail; /* what was decided */
    std::string record; /* the record (mapping, rule, entry, port) that decided it */
};
struct Explanation {
    std::vector<ExplainStep> steps;
    std::vector<Egress> egress; /* what would leave, and the drops, in order */
};
/* The way of a frame through the data path, step by step, as inject_upstream
 * or inject_downstream would take it, without sending it: the same code runs
 * with a step log, and changes nothing (no counter, MAC entry, rate limit,
 * CPU queue, capture or egress record). */
Explanation explain_upstream(uint32_t pon_phy, uint32_t tunnel, const uint8_t *frame, size_t len);
Explanation explain_downstream(uint32_t uplink_phy, const uint8_t *frame, size_t len);

/* The card's numbers of its physical ports (PON 1-16, uplinks 33 and 34),
 * for the capture's interface names ("pon-1", "uplink-33") and the
 * explanations ("pon 1 [0]"): fn(phy) gives the number, UINT32_MAX for
 * none.  Without one (null) the physical numbers are used.  Stays across
 * reset(). */
using PortNumberFn = uint32_t (*)(uint32_t phy_port);
void set_port_numbers(PortNumberFn fn);

/* The model clock (milliseconds) that aging and rate limits follow.  At
 * reset it stands at 0 and moves only by advance_clock; use_real_clock(true)
 * makes it follow the host's monotonic clock from its current reading. */
uint64_t clock_ms();
void advance_clock(uint64_t ms); /* also ages the MAC table; ignored on the real clock */
void use_real_clock(bool on);
/* Removes the dynamic MAC entries whose aging time has passed (the data
 * path does it by itself at most once a model second). */
void run_aging();

/* Records every frame in and out of the data path, from now on, in a pcapng
 * file: one interface per port ("pon-3", "uplink-52", "cpu", "drop"; the
 * card's numbers when set_port_numbers gave them), the GEM tunnel, CPU
 * channel or drop reason in each packet's comment, time stamps of the
 * host's real-time clock.  False when the file cannot be opened (an
 * earlier capture is closed first). */
bool capture_start(const std::string &path);
void capture_stop();
bool capturing();

} // namespace npd_sim

#endif /* NPD_SIM_H */
