// The service tests' forms of the requests of service_requests.h (a
// descriptor the test holds, its tunnels first), and where the provisioning
// lock was last taken.
#ifndef TEST_SERVICE_SUPPORT_H
#define TEST_SERVICE_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "bep_sim.h"
#include "service_requests.h"
#include "vro_services.h"

namespace svc_test {

using svc_req::elem;
using svc_req::kNone;
using svc_req::Request;
using svc_req::tag;

using Tunnels = std::vector<uint16_t>;

inline void blank(switch_vlan_xlate_profile &p, const Tunnels &tunnels = {}) { p = svc_req::blank(tunnels); }
inline void translate(switch_vlan_xlate_profile &p, const Tunnels &tunnels, uint16_t cvid, uint16_t ncvid) {
    p = svc_req::translate(cvid, ncvid, tunnels);
}
inline void stack(switch_vlan_xlate_profile &p, const Tunnels &tunnels, uint16_t cvid, uint16_t svid,
                  uint16_t stpid = 0x8100) {
    p = svc_req::stack(cvid, svid, tunnels, stpid);
}
inline void translate_and_stack(switch_vlan_xlate_profile &p, const Tunnels &tunnels, uint16_t cvid, uint16_t ncvid,
                                uint16_t svid, uint16_t stpid = 0x8100) {
    p = svc_req::translate_and_stack(cvid, ncvid, svid, tunnels, stpid);
}
inline void range(switch_vlan_xlate_profile &p, const Tunnels &tunnels, uint16_t lo, uint16_t hi, uint16_t svid) {
    p = svc_req::range(lo, hi, svid, tunnels);
}
inline void untagged_tls(switch_vlan_xlate_profile &p, const Tunnels &tunnels, uint16_t cvid) {
    p = svc_req::tag_untagged(cvid, tunnels);
}

// Where g_switch_vlan_op_lock was last taken ("" before the first take).
inline std::string last_vlan_op_take() {
    bep_sim::LockState st;
    if (!bep_sim::lock_state(g_switch_vlan_op_lock, &st) || st.last_take_file == nullptr)
        return "";
    return std::string(st.last_take_file) + ":" + std::to_string(st.last_take_line);
}

} // namespace svc_test

#endif // TEST_SERVICE_SUPPORT_H
