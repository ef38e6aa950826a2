// Services of one ONU from the simulator's shell, built the way the card's
// control process builds them, through the exported API: "sim service pon
// P onu N gem G vlan V" opens the ONU's GEM tunnel for the UNI's C-VLAN V
// (its transparent flow), "... translate T" adds the ONU VLAN service that
// translates V to T, "... translate T svlan S" one that also stacks S-VLAN
// S (TPID 0x88a8) over it; "sim service remove pon P onu N" takes the ONU's
// VLAN services and its tunnels down again.  Volt 0; IP anti-spoofing off,
// so that a DHCP client behind the ONU may use the address it is given.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qmdrv_switch_api.h"
#include "sim_commands.h"
#include "switch_common.h"
#include "vro_qos.h"
#include "vro_services.h"

namespace {

// Every library call of these commands names this one, except the tunnel removals, which take the
// volt stored with each tunnel.
constexpr uint32_t kVolt = 0;
constexpr uint16_t kStackTpid = 0x88A8;
constexpr uint16_t kTagTpid = 0x8100;

// Zero-initialised, so a field not set here stays 0. With SWITCH_VLAN_NONE as vid it describes a
// flow without that tag.
vlan_info tag(uint16_t vid, uint16_t tpid = kTagTpid) {
    vlan_info t{};
    t.tpid = tpid;
    t.cos = SWITCH_COS_NONE;
    t.vid = vid;
    return t;
}

// The TPID is the same before and after, so a replace changes the VLAN id alone. Neither the
// matched nor the new priority is given.
switch_vlan_xlate_action action(uint16_t tpid, uint16_t vid, uint16_t new_vid, uint32_t cmd) {
    switch_vlan_xlate_action a{};
    a.tpid = tpid;
    a.new_tpid = tpid;
    a.vid = vid;
    a.new_vid = new_vid;
    a.cos = SWITCH_COS_NONE;
    a.new_cos = SWITCH_COS_NONE;
    a.vlan_cmd = cmd;
    return a;
}

// The ONU VLAN service of one tunnel: vid translated to new_vid, and svid stacked over it when given.
std::string add_service(uint32_t pon, uint32_t onu, uint16_t gem, uint16_t vid, uint16_t new_vid, uint16_t svid) {
    // The structure ends in an array of profiles, so the buffer is its head up to services plus
    // room for exactly one profile. The () zeroes it, which leaves the fields not filled below at
    // 0.
    const size_t size = offsetof(onu_vlan_service, services) + sizeof(switch_vlan_xlate_profile);
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size]());
    onu_vlan_service *r = reinterpret_cast<onu_vlan_service *>(buf.get());
    r->onu_id = static_cast<uint16_t>(onu);
    // Must agree with the single profile the buffer has room for.
    r->onu_service_num = 1;
    switch_vlan_xlate_profile &p = r->services[0];
    p.vlan_tunnel_num = 1;
    p.vlan_tunnel_id[0] = gem;
    // An svid of 0 means none was given; the commands accept VLANs from 1, so 0 is free for that.
    p.vlan_action_num = svid != 0 ? 2 : 1;
    p.vlan_action[0] = action(kTagTpid, vid, new_vid, SWITCH_VLAN_CMD_REPLACE);
    // With VLAN 100, translation 200 and S-VLAN 300, the first action replaces 100 by 200 under
    // TPID 0x8100 and this second one adds 300 under 0x88A8.
    if (svid != 0)
        p.vlan_action[1] = action(kStackTpid, SWITCH_VLAN_NONE, svid, SWITCH_VLAN_CMD_ADD);
    // The answer becomes text for sim_answer: "" for 0, else the call and its number. The buffer
    // is freed on return.
    const int32_t ret = qmdrv_switch_add_onu_vlan_service(kVolt, pon, r);
    return ret == 0 ? "" : "qmdrv_switch_add_onu_vlan_service answered " + std::to_string(ret);
}

// Handles all three "sim service pon" forms. The handler gets the command's variable words, so
// their number tells the form: 4 opens the tunnel, 5 also translates, 6 also stacks an S-VLAN.
int cmd_service(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc < 4 || argc > 6)
        return sim_fail(vty, "sim service needs a PON port, an ONU, a GEM tunnel and the UNI's VLAN");
    const uint32_t pon = sim_number(argv[0]), onu = sim_number(argv[1]);
    const uint16_t gem = static_cast<uint16_t>(sim_number(argv[2])), vid = static_cast<uint16_t>(sim_number(argv[3]));
    // 0 stands for a word that was not typed and is tested for below, which works because the
    // command's range starts at 1.
    const uint16_t new_vid = argc >= 5 ? static_cast<uint16_t>(sim_number(argv[4])) : 0;
    const uint16_t svid = argc >= 6 ? static_cast<uint16_t>(sim_number(argv[5])) : 0;
    switch_transparent_elem e{};
    e.veip_index = 1;
    e.in_cvlan = tag(vid);
    // The flow is described by its C-VLAN alone; no S-VLAN belongs to it.
    e.in_svlan = tag(SWITCH_VLAN_NONE);
    e.tunnel_id = gem;
    e.ip_spoof_en = 0;
    const int32_t ret = qmdrv_switch_add_transparent_service(kVolt, pon, onu, &e, 1, 0, 0);
    std::string where = "pon " + std::to_string(pon) + " onu " + std::to_string(onu) + " gem " + std::to_string(gem);
    if (ret != 0)
        return sim_fail(vty, where + ": qmdrv_switch_add_transparent_service answered " + std::to_string(ret));
    // The short form ends here, with the tunnel open and no VLAN service added.
    if (new_vid == 0)
        return sim_answer(vty, "", where + ": C-VLAN " + std::to_string(vid) + " passes unchanged");
    std::string done = where + ": C-VLAN " + std::to_string(vid) + " translated to " + std::to_string(new_vid);
    if (svid != 0)
        done += ", S-VLAN " + std::to_string(svid) + " (TPID 0x88a8) stacked over it";
    return sim_answer(vty, add_service(pon, onu, gem, vid, new_vid, svid), done);
}

// Works in three steps: note what the ONU has under the table lock, delete its VLAN services, then
// delete its tunnels one by one.
int cmd_service_remove(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 2)
        return sim_fail(vty, "sim service remove needs a PON port and an ONU");
    const uint32_t pon = sim_number(argv[0]), onu = sim_number(argv[1]);
    struct Tunnel {
        uint32_t volt;
        uint16_t gem;
    };
    // A copy of the tunnels, since the deletions below change the table they are read from.
    std::vector<Tunnel> tunnels;
    bool services = false;
    {
        // The tables count from 0 while PON ports and internal ONU numbers count from 1, hence
        // both subtractions.
        const uint32_t index = switch_vro_qos_internal_onu(onu) - 1;
        // Held only for the reading; the block ends before the first deletion call.
        SwitchLockGuard guard(g_switch_vlan_op_lock);
        const switch_onu_transparent_table &t = g_switch_onu_vlan_transparent[pon - 1][index];
        for (uint32_t i = 0; i < switch_onu_entry_end(t); ++i)
            if (t.entry[i].used != 0)
                tunnels.push_back({t.entry[i].volt, t.entry[i].tunnel_id});
        // One used entry is enough to know, as a single call below deletes all of the ONU's
        // services.
        for (const switch_onu_service_entry &s : g_switch_onu_vlan_resource[pon - 1][index].service)
            services = services || s.used != 0;
    }
    const std::string where = "pon " + std::to_string(pon) + " onu " + std::to_string(onu);
    if (tunnels.empty() && !services)
        return sim_fail(vty, where + " has no tunnels and no services");
    // Services go before the tunnels they refer to. A failure returns with the tunnels untouched,
    // so the command can be given again.
    if (services) {
        const int32_t ret = qmdrv_switch_delete_onuqinq_service_by_onu(kVolt, pon, onu);
        if (ret != 0)
            return sim_fail(vty,
                            where + ": qmdrv_switch_delete_onuqinq_service_by_onu answered " + std::to_string(ret));
    }
    // The first refusal ends the loop. Tunnels already deleted stay deleted, and another run
    // starts from what the table then holds.
    for (const Tunnel &t : tunnels) {
        const int32_t ret = qmdrv_switch_del_transparent_service(t.volt, pon, onu, t.gem);
        if (ret != 0)
            return sim_fail(vty, where + " gem " + std::to_string(t.gem) +
                                     ": qmdrv_switch_del_transparent_service answered " + std::to_string(ret));
    }
    // The count is that of the copy, for example "pon 1 onu 5: its VLAN services and 2 tunnels
    // removed".
    return sim_answer(vty, "",
                      where + ": " + (services ? "its VLAN services and " : "") + std::to_string(tunnels.size()) +
                          " tunnels removed");
}

#define SIM_DOC "Commands of the simulated card\n"
// The help has one line for each word of the command, in order: ten lines for the ten words of the
// shortest form. A word added to a command needs its line here too.
#define SERVICE_DOC                                                                                                    \
    SIM_DOC "An ONU's service, built as the control process builds it\nPON port\nPON port number (1-16)\nONU\n"        \
            "ONU id (1-128)\nGEM tunnel\nGEM tunnel id\nThe UNI's C-VLAN\nVLAN id\n"
const SimCommand kService[] = {
    {"sim service pon <1-16> onu <1-128> gem <0-4095> vlan <1-4094>", SERVICE_DOC,
     "open an ONU's GEM tunnel for a C-VLAN, passed unchanged", cmd_service},
    {"sim service pon <1-16> onu <1-128> gem <0-4095> vlan <1-4094> translate <1-4094>",
     SERVICE_DOC "Translated to\nVLAN id\n", "the same, the C-VLAN translated", cmd_service},
    {"sim service pon <1-16> onu <1-128> gem <0-4095> vlan <1-4094> translate <1-4094> svlan <1-4094>",
     SERVICE_DOC "Translated to\nVLAN id\nWith an S-VLAN stacked over it (TPID 0x88a8)\nVLAN id\n",
     "the same, with an S-VLAN stacked over the C-VLAN", cmd_service},
    {"sim service remove pon <1-16> onu <1-128>",
     SIM_DOC "An ONU's service, built as the control process builds it\nRemove the ONU's services and tunnels\n"
             "PON port\nPON port number (1-16)\nONU\nONU id (1-128)\n",
     "remove an ONU's VLAN services and tunnels", cmd_service_remove},
};
#undef SERVICE_DOC
#undef SIM_DOC

// Registers the commands while the program's static objects are initialised; the comma expression
// only gives the constant a value. It must stay below kService, which it passes on.
[[maybe_unused]] const bool s_service = (sim_add_commands(kService), true);

} // namespace
