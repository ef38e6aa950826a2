// Requests as the host builds them for the service tests: VLAN tags,
// transparent-service elements and VLAN translate profiles.
#ifndef QMDRV_TEST_SERVICE_REQUESTS_H
#define QMDRV_TEST_SERVICE_REQUESTS_H

#include <cstring>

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

inline switch_transparent_elem elem(uint16_t tunnel, uint16_t cvid = kNone, uint16_t svid = kNone, uint8_t veip = 1) {
    switch_transparent_elem e{};
    e.veip_index = veip;
    e.in_cvlan = tag(cvid);
    e.in_svlan = tag(svid);
    e.tunnel_id = tunnel;
    e.ip_type = 0;
    e.ip_spoof_en = 1;
    return e;
}

// Replaces C-VLAN cvid by ncvid (one tag in, one out).
inline switch_vlan_xlate_profile translate(uint16_t cvid, uint16_t ncvid) {
    switch_vlan_xlate_profile p;
    std::memset(&p, 0, sizeof p);
    p.vlan_action_num = 1;
    p.vlan_action[0] = {0x8100, 0x8100, cvid, ncvid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_REPLACE};
    return p;
}

// Stacks S-VLAN svid on C-VLAN cvid (one tag in, two out); kNone: any C-VLAN.
inline switch_vlan_xlate_profile stack(uint16_t cvid, uint16_t svid) {
    switch_vlan_xlate_profile p;
    std::memset(&p, 0, sizeof p);
    p.vlan_action_num = 2;
    p.vlan_action[0] = {0x8100, 0x8100, cvid, kNone, 255, 255, {0, 0}, SWITCH_VLAN_CMD_TRANSPARENT};
    p.vlan_action[1] = {0x8100, 0x8100, kNone, svid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_ADD};
    return p;
}

// Stacks S-VLAN svid on the C-VLANs lo..hi.
inline switch_vlan_xlate_profile range(uint16_t lo, uint16_t hi, uint16_t svid) {
    switch_vlan_xlate_profile p = stack(kNone, svid);
    p.up_clauses_num = 2;
    p.up_clauses[0].field_type = SWITCH_FIELD_SVLAN;
    p.up_clauses[0].field_op = SWITCH_OP_AT_LEAST;
    p.up_clauses[0].field_value.svlan = lo;
    p.up_clauses[1].field_type = SWITCH_FIELD_SVLAN;
    p.up_clauses[1].field_op = SWITCH_OP_AT_MOST;
    p.up_clauses[1].field_value.svlan = hi;
    return p;
}

// Tags untagged traffic with C-VLAN cvid.
inline switch_vlan_xlate_profile tag_untagged(uint16_t cvid) {
    switch_vlan_xlate_profile p;
    std::memset(&p, 0, sizeof p);
    p.vlan_action_num = 1;
    p.vlan_action[0] = {0x8100, 0x8100, kNone, cvid, 255, 255, {0, 0}, SWITCH_VLAN_CMD_ADD};
    return p;
}

} // namespace svc_req

#endif // QMDRV_TEST_SERVICE_REQUESTS_H
