// Service requests as the host builds them (tags, transparent elements,
// translate profiles), and a console kept quiet for a scope: shared by the
// bad-input table, the stress test and the fuzz targets.
#ifndef QMDRV_TEST_SERVICE_INPUTS_H
#define QMDRV_TEST_SERVICE_INPUTS_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qmdrv_switch_types.h"

namespace svc {

constexpr uint16_t kNone = 65535;

inline vlan_info tag(uint16_t vid) {
    vlan_info t{};
    t.tpid = 0x8100;
    t.cos = 255;
    t.vid = vid;
    return t;
}

// One tunnel of an ONU with its tags, interface and IPv4 anti-spoofing on.
inline switch_transparent_elem elem(uint16_t tunnel, uint16_t cvid = kNone, uint16_t svid = kNone,
                                    uint8_t veip = 1) {
    switch_transparent_elem e{};
    e.veip_index = veip;
    e.in_cvlan = tag(cvid);
    e.in_svlan = tag(svid);
    e.tunnel_id = tunnel;
    e.ip_type = 0;
    e.ip_spoof_en = 1;
    return e;
}

// Stacks S-VLAN svid on C-VLAN cvid (kNone: on every C-VLAN).
inline void stack_service(switch_vlan_xlate_profile &p, uint16_t cvid, uint16_t svid) {
    std::memset(&p, 0, sizeof p);
    p.vlan_action_num = 2;
    p.vlan_action[0] = {0x8100, 0x8100, cvid, kNone, 255, 255, {0, 0}, SWITCH_VLAN_CMD_TRANSPARENT};
    p.vlan_action[1] = {0x8100, 0x8100, kNone, svid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_ADD};
}

// Replaces C-VLAN cvid by ncvid.
inline void replace_service(switch_vlan_xlate_profile &p, uint16_t cvid, uint16_t ncvid) {
    std::memset(&p, 0, sizeof p);
    p.vlan_action_num = 1;
    p.vlan_action[0] = {0x8100, 0x8100, cvid, ncvid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_REPLACE};
}

// Restricts a service to the S-VLAN range lo..hi (clauses "at least", "at most").
inline void range_clauses(switch_vlan_xlate_profile &p, uint16_t lo, uint16_t hi) {
    p.up_clauses_num = 2;
    p.up_clauses[0].field_type = SWITCH_FIELD_SVLAN;
    p.up_clauses[0].field_op = SWITCH_OP_AT_LEAST;
    p.up_clauses[0].field_value.svlan = lo;
    p.up_clauses[1].field_type = SWITCH_FIELD_SVLAN;
    p.up_clauses[1].field_op = SWITCH_OP_AT_MOST;
    p.up_clauses[1].field_value.svlan = hi;
}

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

} // namespace svc

#endif
