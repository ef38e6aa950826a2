// Linux TAP devices on the simulated card, so that real programs send and
// receive its traffic: a TAP on an uplink is the network behind it (or, with
// VLANs, a host on an access port of those VLANs: the tags are added toward
// the card and removed from what leaves it), a TAP on an ONU's GEM tunnel is
// a host behind that ONU's UNI (the ONU adds the UNI's tags going up and
// removes them coming down), the TAP of the CPU path is the
// card's own IP stack (the host's virtual network device).  One thread moves
// the frames: what the kernel sends on a TAP goes into the card, what leaves
// the card at the TAP's port is written to it.  Needs /dev/net/tun and the
// right to create TAP devices (root).
#ifndef QMDRV_SIM_TAP_H
#define QMDRV_SIM_TAP_H

#include <cstdint>
#include <string>
#include <vector>

struct SimTapInfo {
    enum Kind { Uplink, Onu, Cpu } kind = Uplink;
    std::string name;
    uint32_t port = 0;           // logical: uplink 33/34, PON 1-16 (Onu); 0 for Cpu
    uint32_t gem = 0;            // Onu: GEM tunnel
    std::vector<uint16_t> vlans; // the VLANs the TAP's side does not see, outermost first (none: all of them)
    uint64_t in = 0;             // frames the TAP gave the card
    uint64_t out = 0;            // frames the card gave the TAP
    uint64_t dropped = 0;        // for the TAP's port but without its VLANs, or not written
    bool gone = false;           // the device went away (its network namespace was deleted)
};

// Each answers "" on success or the reason it could not (nothing changed).
std::string sim_tap_uplink(const std::string &name, uint32_t logical, const std::vector<uint16_t> &vlans = {});
std::string sim_tap_onu(const std::string &name, uint32_t pon, uint32_t gem, const std::vector<uint16_t> &vlans);
std::string sim_tap_cpu(const std::string &name);
std::string sim_tap_remove(const std::string &name);
void sim_tap_remove_all();
std::vector<SimTapInfo> sim_taps();

#endif
