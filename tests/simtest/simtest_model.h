// The host-level model of a simulation run: what the successful steps have
// provisioned, kept from the steps alone (never from the library's tables),
// the generator of steps over it, the clean-up a host makes after a failed
// step, the answers it expects, and the traffic each live service carries.
#ifndef QMDRV_SIMTEST_MODEL_H
#define QMDRV_SIMTEST_MODEL_H

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "simtest.h"

namespace simtest {

// One tunnel entry of an ONU: the element's tags as kept (a lone S-tag is
// taken as the C-tag), its volt and interface.
struct MTunnel {
    uint16_t gem = 0;
    uint8_t num = 0; // tags: 0 untagged, 1 C, 2 C inside S
    uint16_t c = kNone, s = kNone;
    uint8_t veip = 0;
    uint8_t spoof = 0;
    uint32_t volt = 0;
    // The ONU services that took this tunnel, in the order they did: an ONU
    // service applies to the tunnels the ONU has when it is added.
    std::vector<Service> onu_services;
};

struct MOnu {
    std::vector<MTunnel> tunnels;  // in the order they were opened
    std::vector<Service> services; // ONU VLAN services, as requested
    std::vector<uint32_t> service_volts;
    std::vector<Private> privates;
    std::map<uint8_t, std::vector<Address>> binds; // by interface
    bool empty() const { return tunnels.empty() && services.empty() && privates.empty() && binds.empty(); }
};

struct MPortService {
    uint32_t volt = 0;
    Service svc;
};

using GroupKey = std::tuple<uint32_t, uint16_t, uint8_t>; // volt, VLAN, group

class Model {
public:
    Model();

    // The model after a step that answered 0.
    void apply(const Step &s);
    // The answer a fault-free step must give when the model can tell: true
    // success, false a refusal; nothing when either may be right.
    std::optional<bool> expect_ok(const Step &s) const;
    // The host's clean-up after the step failed: the inverse, or the same
    // delete again; nothing when nothing is to be cleaned up.
    std::optional<Step> clean_up(const Step &failed) const;

    // A new step from the generator: ops collide often, a few steps are
    // refused input, duplicates and deletes of what is absent.
    Step generate(Rng &rng, bool tasks) const;

    // ------------------------------------------------------------ reading
    const MOnu *onu(uint16_t pon, uint16_t onu) const;
    const std::map<std::pair<uint16_t, uint16_t>, MOnu> &onus() const { return onus_; }
    const std::vector<MPortService> &port_services(uint16_t pon) const;
    const std::map<GroupKey, std::vector<std::pair<uint16_t, uint16_t>>> &groups() const { return groups_; }
    const std::set<std::pair<uint8_t, uint8_t>> &acls() const { return acls_; }
    bool link(uint16_t port) const { return port == 52 ? link52_ : link48_; }
    // Uplinks frames from the ONUs may leave by (the last link decision).
    std::vector<uint16_t> uplinks() const;
    bool uplink_enabled() const { return uplink_enabled_; }
    // The tunnel a veip's bindings belong to: the first with that interface.
    const MTunnel *veip_tunnel(uint16_t pon, uint16_t onu, uint8_t veip) const;
    // Which ONU of the port holds a tunnel with its transparent service,
    // with its private-communication services (0 none).
    uint16_t tunnel_owner(uint16_t pon, uint16_t gem) const;
    uint16_t private_owner(uint16_t pon, uint16_t gem) const;
    // Tunnels that were opened and are closed now: (PON port, ONU, tunnel).
    const std::set<std::tuple<uint16_t, uint16_t, uint16_t>> &closed() const { return closed_; }
    // Whether an ONU service takes a tunnel entry when it is added.
    static bool onu_service_takes(const Service &svc, const MTunnel &t);

private:
    std::map<std::pair<uint16_t, uint16_t>, MOnu> onus_;
    std::map<uint16_t, std::vector<MPortService>> ports_;
    std::map<GroupKey, std::vector<std::pair<uint16_t, uint16_t>>> groups_;
    std::set<std::pair<uint8_t, uint8_t>> acls_; // (acl, port type)
    bool link52_ = false, link48_ = false;
    std::vector<uint16_t> uplinks_{52};
    bool uplink_enabled_ = false;
    std::set<std::tuple<uint16_t, uint16_t, uint16_t>> closed_;

    MOnu &onu_rw(uint16_t pon, uint16_t onu);
    Step gen_valid(Rng &rng, bool tasks) const;
};

// Tunnels of an ONU in the universe (the generator's pool).
std::vector<uint16_t> tunnel_pool(uint16_t pon, uint16_t onu);
// The volt of a PON port's requests.
uint32_t home_volt(uint16_t pon);

} // namespace simtest

#endif // QMDRV_SIMTEST_MODEL_H
