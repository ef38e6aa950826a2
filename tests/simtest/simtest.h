// Seeded simulation testing of the card: a generator of operation sequences
// through the exported API over a small universe (a few PON ports, ONUs,
// tunnels and VLANs, so that operations collide often), processor faults
// injected at random through the simulated processor, and an oracle after
// every step (no lock held, records and processor agreeing, a host-level
// model of what is provisioned, a fresh card replaying the successful
// steps, and at the end frames through the simulated data path).  Every run
// is a function of its seed; a failing one prints the seed, the step and
// the steps up to it, one line each, which --sequence runs again, and writes
// them as a journal that the simulator's replay runs (journal_of).
//
// The pieces:
//   simtest.h            steps, their text form, the random generator, the universe
//   simtest_step.cpp     the text form, and a step made into its API call
//   simtest_model.cpp    the host-level model: what is provisioned, the generator,
//                        clean-ups, expected results and traffic
//   simtest_oracle.cpp   the checks after a step, the differential check, traffic
//   simtest_run.cpp      one sequence in a worker with its reference card, many
//                        seeds, shrinking, the self-check
#ifndef QMDRV_SIMTEST_H
#define QMDRV_SIMTEST_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace simtest {

// ------------------------------------------------------------ random numbers
// xoshiro256** seeded by splitmix64: the only source of choices of a run.
class Rng {
public:
    explicit Rng(uint64_t seed) {
        for (uint64_t &w : s_) {
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            w = z ^ (z >> 31);
        }
    }
    uint64_t next() {
        const uint64_t result = rotl(s_[1] * 5, 7) * 9;
        const uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }
    // 0 .. n-1 (n > 0).
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }
    template <typename T> const T &pick(const std::vector<T> &v) { return v[below(static_cast<uint32_t>(v.size()))]; }

private:
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s_[4];
};

// ------------------------------------------------------------ steps
constexpr uint16_t kNone = 65535;

// One service of a port or an ONU request.
struct Service {
    enum Kind : uint8_t {
        Translate,      // C -> NC
        Stack,          // S stacked on C (C kNone: on any C-VLAN)
        TranslateStack, // C -> NC, S stacked on it
        Range,          // S stacked on the C-VLANs lo..hi
        Tag,            // untagged traffic gets C
        Tag2,           // untagged traffic gets C and S
        Replace2,       // C/S -> NC/NS
    } kind = Translate;
    uint16_t c = kNone, nc = kNone, s = kNone, ns = kNone, lo = 0, hi = 0;
    uint32_t up_cir = 0, dn_cir = 0; // rate limits, 0 none
    std::vector<uint16_t> tunnels;   // ONU services: the tunnels it is on
    bool operator==(const Service &o) const = default;
};

// One tunnel of a transparent-service request.
struct Element {
    uint16_t gem = 0;
    uint16_t c = kNone, s = kNone;
    uint8_t veip = 0, spoof = 0;
    bool operator==(const Element &o) const = default;
};

struct Address {
    uint32_t addr = 0, mask = 0;
    bool operator==(const Address &o) const = default;
};

struct Private {
    uint16_t vlan = 0, gem = 0;
    bool operator==(const Private &o) const = default;
};

// The kinds of step.  A new kind is one row of kOps (simtest_step.cpp) with
// its generator, model and clean-up in simtest_model.cpp.
enum class Op : uint8_t {
    AddTunnels,   // qmdrv_switch_add_transparent_service
    DelTunnels,   // qmdrv_switch_del_transparent_service
    AddPort,      // qmdrv_switch_add_port_vlan_service
    DelPort,      // qmdrv_switch_delete_oltqinq_service_by_port
    AddOnu,       // qmdrv_switch_add_onu_vlan_service
    DelOnu,       // qmdrv_switch_delete_onuqinq_service_by_onu
    AddPrivate,   // qmdrv_switch_add_onu_private_communicate_service
    DelPrivate,   // qmdrv_switch_del_onu_private_communicate_service
    Join,         // qmdrv_switch_add_port_into_multicast_group
    Leave,        // qmdrv_switch_delete_port_from_multicast_group
    Bind,         // qmdrv_switch_fdb_ip_addr_bind_by_veip_index
    UnbindOne,    // qmdrv_switch_fdb_single_ipaddr_unbind_by_veip_index
    UnbindVeip,   // qmdrv_switch_fdb_ipaddr_unbind_by_veip_index
    UnbindOnu,    // qmdrv_switch_fdb_ipaddr_unbind_veip_index_by_onu
    Spoof,        // qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index
    SetAcl,       // qmdrv_switch_set_acl
    DelAcl,       // qmdrv_switch_delete_acl
    FlushPort,    // qmdrv_switch_delete_port_dynamic_fdb_entry
    DelMac,       // qmdrv_switch_del_mac_by_vlanmac
    FrameUp,      // a frame from an ONU through the data path (learns its source)
    FrameDown,    // a frame from the uplink
    Trap,         // a frame for the CPU: the receive path and its handlers
    Send,         // qmdrv_switch_send_packet
    Link,         // an uplink's link changes: switch_set_load_balance_port_link
    UplinkEnable, // qmdrv_switch_set_port_enable of the uplink
    Restart,      // a warm restart: joins once the warm start exists (refused until then)
    ScVlan,       // qmdrv_switch_set_scvlan_forward_info: the ONU's (S-VLAN, C-VLAN) pairs, in tags
    OnuLearn,     // qmdrv_switch_set_onu_mac_learn_limit
    VoltLearn,    // qmdrv_switch_set_volt_mac_learn_limit
    OnuShaper,    // qmdrv_switch_set_onu_shaper: type in value, the peak rate in amount
};

// How the host cleans up after a failed step.
enum class CleanUp : uint8_t { Inverse, Retry };

struct Step {
    Op op = Op::AddTunnels;
    uint32_t volt = 0;
    uint16_t pon = 1, onu = 1;
    // Requests.
    std::vector<Element> elems;
    std::vector<Service> services;
    std::vector<Private> privates;
    std::vector<Address> addrs;
    uint16_t gem = 0;  // multicast tunnel; frames: the tunnel
    uint16_t port = 0; // Link, FrameDown: the uplink (physical port 52 or 48)
    uint16_t vlan = 0; // multicast, MAC, frames: the VLAN
    uint8_t group = 0; // multicast group (kGroups), MAC (host index)
    uint8_t veip = 0;
    uint8_t acl = 0; // index of kAcls
    uint8_t port_type = 0;
    uint8_t value = 0; // Link: up; UplinkEnable: enable; Spoof: enable; Send: mode
    uint8_t ip_type = 0;
    std::vector<uint16_t> tags; // frames: outermost first; ScVlan: S-VLAN, C-VLAN of each pair
    uint32_t amount = 0;        // a learning limit, a shaper's rate
    // The fault: the fault-th processor call of the step fails (0: none);
    // or, with fault_call, the (fault_skip + 1)-th call of that name (the
    // form of the regression sequences: it stays put when the number of
    // calls before it changes).
    uint32_t fault = 0;
    std::string fault_call;
    uint32_t fault_skip = 0;
    bool faulted() const { return fault != 0 || !fault_call.empty(); }
    CleanUp clean_up = CleanUp::Inverse;
    bool operator==(const Step &o) const = default;
};

// A step as one line, and back (false, with a message, for a bad line).
std::string format(const Step &s);
bool parse(const std::string &line, Step &out, std::string *error = nullptr);
// Lines that are empty or start with '#' are skipped.
bool parse_sequence(const std::string &text, std::vector<Step> &out, std::string *error = nullptr);
const char *op_name(Op op);
// Whether a step changes what is provisioned (the reference card replays
// those that answered 0), and whether it is a delete (cleaned up by a retry).
bool changes_state(Op op);
bool is_delete(Op op);

// A step made into its API call: the answer.
int32_t execute(const Step &s);

// ------------------------------------------------------------ the universe
struct Universe {
    std::vector<uint16_t> pons{1, 2, 3};
    std::vector<uint32_t> volts{0, 1, 2};
    std::vector<uint16_t> onus{1, 2, 7};
};
const Universe &universe();

// Multicast group addresses (Step::group) and the ACLs (Step::acl).
constexpr int kGroupNum = 2;
const uint8_t *group_mac(uint8_t index);
constexpr int kAclNum = 6;
const char *acl_name(uint8_t index);

} // namespace simtest

#endif // QMDRV_SIMTEST_H
