// The host's part on the CPU path: a receive handler that gives every frame
// the card's trap rules sent to the CPU back to the library's transmit path,
// toward where it was going, so that trapped traffic crosses the card by the
// card's own road (CPU path included).  Frames for the card's own address are
// left to the card's IP stack; broadcasts go on and to the stack.
#ifndef QMDRV_SIM_RELAY_H
#define QMDRV_SIM_RELAY_H

#include <cstdint>

// Registers the handler with the library (once) and switches the relay on.
// 0, or the library's answer when it refused the handler.
int32_t sim_relay_start();

struct SimRelayCounts {
    uint64_t relayed = 0;  // sent on
    uint64_t to_stack = 0; // left to the card's IP stack (broadcasts are counted here too)
    uint64_t failed = 0;   // the send failed, or the frame is longer than a send takes
};
SimRelayCounts sim_relay_counts();
// The library was restarted: it forgot the handler, which the next
// sim_relay_start registers again.
void sim_relay_library_restarted();
void sim_relay_set(bool on);
bool sim_relay_on();

#endif
