// Frames through the simulated card from the shell: "sim inject" puts a
// frame in at a PON port's GEM tunnel or at an uplink, "sim egress" prints
// what left, "sim pcap" records every frame in and out.  Ports are the
// card's logical ones (PON 1-16, uplinks 33 and 34).
//
// Everything that leaves the processor is taken from it by one pump: the
// sinks (the TAP devices) get each record first, then it is kept for
// "sim egress" (the newest kLogKeep records).
#ifndef QMDRV_SIM_TRAFFIC_H
#define QMDRV_SIM_TRAFFIC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "npd_sim.h"

// Hex digits of a frame, pairs optionally separated by ':' or '-'; false
// (out unchanged) for anything else or an odd number of digits.
bool sim_parse_hex(const std::string &text, std::vector<uint8_t> &out);
std::string sim_hex(const std::vector<uint8_t> &bytes);

// One line of "sim egress": where it left (logical ports, the physical one in
// brackets; a port without a logical one is shown as "phy N"), then the frame
// decoded: "uplink 33 [52]: src > dst, vlan 200 pri 0 (0x8100), ethertype ...,
// length 64", "pon 1 [0] gem 17 flow 0: ...", "cpu 0 (packet type 29, from
// pon 1 [0] gem 30): ...", "drop no-flow at pon 1 [0] gem 17: ...".
std::string sim_egress_line(const npd_sim::Egress &e);
// The same in hex, one line of "sim egress hex": "uplink 33 HEX",
// "pon 3 gem 17 HEX", "cpu 0 HEX", "drop <reason> HEX".
std::string sim_egress_hex_line(const npd_sim::Egress &e);

// Receives every record that left, in order, from the pump.  Called with
// the pump's lock held and the processor's lock free: it may inject frames
// only through another thread.
using SimEgressSink = void (*)(const npd_sim::Egress &e);
void sim_set_egress_sink(SimEgressSink sink);

// Takes what left the processor, hands it to the sink and keeps it for
// "sim egress".  Safe from any thread that does not hold the processor's lock.
void sim_egress_pump();

// What the pump kept since the last call, oldest first; `lost` (when given)
// the number of older records that were dropped.
std::vector<npd_sim::Egress> sim_take_egress_log(size_t *lost = nullptr);

constexpr size_t kLogKeep = 4096;

// Stops the traffic generator ("sim traffic start") when it runs, as the
// simulator does before it ends.
void sim_traffic_stop_all();

#endif
