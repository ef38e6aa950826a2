// Requests as the host builds them for the service tests, the fuzz targets
// and the benchmarks: VLAN tags, transparent-service elements, VLAN
// translate profiles of every kind, ONU VLAN service requests; and a
// console kept quiet for a scope.
#ifndef QMDRV_TEST_SERVICE_REQUESTS_H
#define QMDRV_TEST_SERVICE_REQUESTS_H

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qmdrv_switch_types.h"

namespace svc_req {

constexpr uint16_t kNone = 65535;

inline vlan_info tag(uint16_t vid, uint16_t tpid = 0x8100) {
    vlan_info t{};
    t.tpid = tpid;
    t.cos = 255;
    t.vid = vid;
    return t;
}

// One tunnel of an ONU with its tags and interface; IPv4 anti-spoofing on.
inline switch_transparent_elem elem(uint16_t tunnel, uint16_t cvid = kNone, uint16_t svid = kNone, uint8_t veip = 1,
                                    uint8_t ip_spoof = 1) {
    switch_transparent_elem e{};
    e.veip_index = veip;
    e.in_cvlan = tag(cvid);
    e.in_svlan = tag(svid);
    e.tunnel_id = tunnel;
    e.ip_type = 0;
    e.ip_spoof_en = ip_spoof;
    return e;
}

// A service on the given tunnels (none: a port service) with nothing else set.
inline switch_vlan_xlate_profile blank(const std::vector<uint16_t> &tunnels = {}) {
    switch_vlan_xlate_profile p;
    std::memset(&p, 0, sizeof p);
    p.vlan_tunnel_num = static_cast<uint16_t>(tunnels.size());
    std::copy(tunnels.begin(), tunnels.end(), p.vlan_tunnel_id);
    return p;
}

// The same service on other tunnels.
inline switch_vlan_xlate_profile on_tunnels(switch_vlan_xlate_profile p, const std::vector<uint16_t> &tunnels) {
    p.vlan_tunnel_num = static_cast<uint16_t>(tunnels.size());
    std::copy(tunnels.begin(), tunnels.end(), p.vlan_tunnel_id);
    return p;
}

// Replaces C-VLAN cvid by ncvid (one tag in, one out).
inline switch_vlan_xlate_profile translate(uint16_t cvid, uint16_t ncvid, const std::vector<uint16_t> &tunnels = {}) {
    switch_vlan_xlate_profile p = blank(tunnels);
    p.vlan_action_num = 1;
    p.vlan_action[0] = {0x8100, 0x8100, cvid, ncvid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_REPLACE};
    return p;
}

// Stacks S-VLAN svid (TPID stpid) on C-VLAN cvid (kNone: on any C-VLAN).
inline switch_vlan_xlate_profile stack(uint16_t cvid, uint16_t svid, const std::vector<uint16_t> &tunnels = {},
                                       uint16_t stpid = 0x8100) {
    switch_vlan_xlate_profile p = blank(tunnels);
    p.vlan_action_num = 2;
    p.vlan_action[0] = {0x8100, 0x8100, cvid, kNone, 255, 255, {0, 0}, SWITCH_VLAN_CMD_TRANSPARENT};
    p.vlan_action[1] = {stpid, stpid, kNone, svid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_ADD};
    return p;
}

// Replaces C-VLAN cvid by ncvid and stacks S-VLAN svid (TPID stpid) on it.
inline switch_vlan_xlate_profile translate_and_stack(uint16_t cvid, uint16_t ncvid, uint16_t svid,
                                                     const std::vector<uint16_t> &tunnels = {},
                                                     uint16_t stpid = 0x8100) {
    switch_vlan_xlate_profile p = blank(tunnels);
    p.vlan_action_num = 2;
    p.vlan_action[0] = {0x8100, 0x8100, cvid, ncvid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_REPLACE};
    p.vlan_action[1] = {stpid, stpid, kNone, svid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_ADD};
    return p;
}

// Restricts a service to the VLANs lo..hi (clauses "at least", "at most").
inline void range_clauses(switch_vlan_xlate_profile &p, uint16_t lo, uint16_t hi) {
    p.up_clauses_num = 2;
    p.up_clauses[0].field_type = SWITCH_FIELD_SVLAN;
    p.up_clauses[0].field_op = SWITCH_OP_AT_LEAST;
    p.up_clauses[0].field_value.svlan = lo;
    p.up_clauses[1].field_type = SWITCH_FIELD_SVLAN;
    p.up_clauses[1].field_op = SWITCH_OP_AT_MOST;
    p.up_clauses[1].field_value.svlan = hi;
}

// Stacks S-VLAN svid on the C-VLANs lo..hi.
inline switch_vlan_xlate_profile range(uint16_t lo, uint16_t hi, uint16_t svid,
                                       const std::vector<uint16_t> &tunnels = {}) {
    switch_vlan_xlate_profile p = stack(kNone, svid, tunnels);
    range_clauses(p, lo, hi);
    return p;
}

// Tags untagged traffic with C-VLAN cvid.
inline switch_vlan_xlate_profile tag_untagged(uint16_t cvid, const std::vector<uint16_t> &tunnels = {}) {
    switch_vlan_xlate_profile p = blank(tunnels);
    p.vlan_action_num = 1;
    p.vlan_action[0] = {0x8100, 0x8100, kNone, cvid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_ADD};
    return p;
}

// The same, written into a profile the caller holds.
inline void replace_service(switch_vlan_xlate_profile &p, uint16_t cvid, uint16_t ncvid) { p = translate(cvid, ncvid); }
inline void stack_service(switch_vlan_xlate_profile &p, uint16_t cvid, uint16_t svid) { p = stack(cvid, svid); }

// An ONU VLAN service request of n services, laid out as the host lays it out.
class Request {
public:
    Request(uint16_t onu_id, size_t n)
        : buf_(offsetof(onu_vlan_service, services) + n * sizeof(switch_vlan_xlate_profile)) {
        get()->onu_id = onu_id;
        get()->onu_service_num = static_cast<uint16_t>(n);
    }
    Request(uint16_t onu_id, const std::vector<switch_vlan_xlate_profile> &services)
        : Request(onu_id, services.size()) {
        std::copy(services.begin(), services.end(), get()->services);
    }
    onu_vlan_service *get() { return reinterpret_cast<onu_vlan_service *>(buf_.data()); }
    switch_vlan_xlate_profile &operator[](size_t i) { return get()->services[i]; }

private:
    std::vector<uint8_t> buf_;
};

// Standard output to nowhere for the length of a scope.
class Quiet {
public:
    Quiet() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~Quiet() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    Quiet(const Quiet &) = delete;
    Quiet &operator=(const Quiet &) = delete;

private:
    int saved_;
};

} // namespace svc_req

#endif // QMDRV_TEST_SERVICE_REQUESTS_H
