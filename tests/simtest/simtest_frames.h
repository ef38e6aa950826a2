// Frames of the simulation runs: the hosts' addresses, frames built and
// read back, the frame steps through the simulated data path and the CPU
// path, and a wait for the receive tasks to finish what was trapped.
#ifndef QMDRV_SIMTEST_FRAMES_H
#define QMDRV_SIMTEST_FRAMES_H

#include <array>
#include <cstdint>
#include <vector>

#include "npd_sim.h"

namespace simtest {

struct Step;

using Bytes = std::vector<uint8_t>;
using Mac = std::array<uint8_t, 6>;

constexpr uint16_t kEthData = 0x88B5; // no capture rule takes it
extern const Mac kServerMac;          // the host behind the uplink

// The address of a subscriber's host: by PON port, ONU, tunnel and host index.
Mac host_mac(uint16_t pon, uint16_t onu, uint16_t gem, uint8_t host);
Mac host_mac(const Step &s);

// Addresses, 0x8100 tags (outermost first), the type and 46 bytes of payload.
Bytes data_frame(const Mac &dst, const Mac &src, const std::vector<uint16_t> &tags, uint16_t type = kEthData,
                 uint8_t seed = 1);
// The VLANs of a frame's tags (outermost first; at most two), and whether
// what follows them is the payload data_frame put there with `seed`.
std::vector<uint16_t> frame_vlans(const Bytes &frame);
bool same_payload(const Bytes &frame, uint8_t seed);

// The physical port of a PON port (0xFFFF when it has none).
uint16_t pon_phy(uint16_t pon);

// What the last frame step let out of the processor, in order.
const std::vector<npd_sim::Egress> &last_egress();

// The frame steps and the send; 0, or -1 when the step could not be made.
int32_t run_frame_step(const Step &s);
int32_t send_step(const Step &s);

// Whether the card's tasks run on the real clock (the sends then also go
// through the host's IP stack and the transmit task).
void set_tasks_running(bool on);
bool tasks_running();

// Registers the host's receive handler (takes every frame) and counts what
// it is given.
void register_rx_handler();
uint64_t rx_handled();
// Until the receive tasks have taken every trapped frame and wait again.
bool wait_rx_idle();
// Until the transmit task has sent what the IP stack gave it and waits again.
bool wait_tx_idle();

} // namespace simtest

#endif // QMDRV_SIMTEST_FRAMES_H
