// Pieces the service tests share: VLAN tags, transparent elements, service
// descriptors of each kind, ONU VLAN service requests, and where the
// provisioning lock was last taken.
#ifndef TEST_SERVICE_SUPPORT_H
#define TEST_SERVICE_SUPPORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bep_sim.h"
#include "qmdrv_switch_types.h"
#include "vro_services.h"

namespace svc_test {

constexpr uint16_t kNone = 65535;

inline vlan_info tag(uint16_t vid, uint16_t tpid = 0x8100) {
    vlan_info t{};
    t.tpid = tpid;
    t.cos = 255;
    t.vid = vid;
    return t;
}

inline switch_transparent_elem elem(uint16_t tunnel, uint16_t cvid = kNone, uint16_t svid = kNone,
                                    uint8_t veip = 1, uint8_t ip_spoof = 1) {
    switch_transparent_elem e{};
    e.veip_index = veip;
    e.in_cvlan = tag(cvid);
    e.in_svlan = tag(svid);
    e.tunnel_id = tunnel;
    e.ip_type = 0;
    e.ip_spoof_en = ip_spoof;
    return e;
}

// A service on the given tunnels with nothing else set.
inline void blank(switch_vlan_xlate_profile &p, const std::vector<uint16_t> &tunnels = {}) {
    std::memset(&p, 0, sizeof p);
    p.vlan_tunnel_num = static_cast<uint16_t>(tunnels.size());
    std::copy(tunnels.begin(), tunnels.end(), p.vlan_tunnel_id);
}

// C-VLAN cvid becomes ncvid (one tag in, one out).
inline void translate(switch_vlan_xlate_profile &p, const std::vector<uint16_t> &tunnels, uint16_t cvid,
                      uint16_t ncvid) {
    blank(p, tunnels);
    p.vlan_action_num = 1;
    p.vlan_action[0] = {0x8100, 0x8100, cvid, ncvid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_REPLACE};
}

// S-VLAN svid (TPID stpid) stacked on C-VLAN cvid (kNone: on any C-VLAN).
inline void stack(switch_vlan_xlate_profile &p, const std::vector<uint16_t> &tunnels, uint16_t cvid,
                  uint16_t svid, uint16_t stpid = 0x8100) {
    blank(p, tunnels);
    p.vlan_action_num = 2;
    p.vlan_action[0] = {0x8100, 0x8100, cvid, kNone, 255, 255, {0, 0}, SWITCH_VLAN_CMD_TRANSPARENT};
    p.vlan_action[1] = {stpid, stpid, kNone, svid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_ADD};
}

// C-VLAN cvid becomes ncvid and S-VLAN svid (TPID stpid) is stacked on it.
inline void translate_and_stack(switch_vlan_xlate_profile &p, const std::vector<uint16_t> &tunnels, uint16_t cvid,
                                uint16_t ncvid, uint16_t svid, uint16_t stpid = 0x8100) {
    blank(p, tunnels);
    p.vlan_action_num = 2;
    p.vlan_action[0] = {0x8100, 0x8100, cvid, ncvid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_REPLACE};
    p.vlan_action[1] = {stpid, stpid, kNone, svid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_ADD};
}

// S-VLAN svid stacked on the C-VLANs lo..hi.
inline void range(switch_vlan_xlate_profile &p, const std::vector<uint16_t> &tunnels, uint16_t lo, uint16_t hi,
                  uint16_t svid) {
    stack(p, tunnels, kNone, svid);
    p.up_clauses_num = 2;
    p.up_clauses[0].field_type = SWITCH_FIELD_SVLAN;
    p.up_clauses[0].field_op = SWITCH_OP_AT_LEAST;
    p.up_clauses[0].field_value.svlan = lo;
    p.up_clauses[1].field_type = SWITCH_FIELD_SVLAN;
    p.up_clauses[1].field_op = SWITCH_OP_AT_MOST;
    p.up_clauses[1].field_value.svlan = hi;
}

// Untagged traffic gets C-VLAN cvid.
inline void untagged_tls(switch_vlan_xlate_profile &p, const std::vector<uint16_t> &tunnels, uint16_t cvid) {
    blank(p, tunnels);
    p.vlan_action_num = 1;
    p.vlan_action[0] = {0x8100, 0x8100, kNone, cvid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_ADD};
}

// An ONU VLAN service request of n services, laid out as the host lays it out.
class Request {
public:
    Request(uint16_t onu_id, size_t n)
        : buf_(offsetof(onu_vlan_service, services) + n * sizeof(switch_vlan_xlate_profile)) {
        get()->onu_id = onu_id;
        get()->onu_service_num = static_cast<uint16_t>(n);
    }
    onu_vlan_service *get() { return reinterpret_cast<onu_vlan_service *>(buf_.data()); }
    switch_vlan_xlate_profile &operator[](size_t i) { return get()->services[i]; }

private:
    std::vector<uint8_t> buf_;
};

// Where g_switch_vlan_op_lock was last taken ("" before the first take).
inline std::string last_vlan_op_take() {
    bep_sim::LockState st;
    if (!bep_sim::lock_state(g_switch_vlan_op_lock, &st) || st.last_take_file == nullptr)
        return "";
    return std::string(st.last_take_file) + ":" + std::to_string(st.last_take_line);
}

} // namespace svc_test

#endif // TEST_SERVICE_SUPPORT_H
