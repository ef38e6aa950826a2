// Steering and inspection of the virtual network device stand-in
// (library vnetdev_sim).  The stand-in plays the host's IP stack: frames the
// card hands up (virtualNetDevRecv) are kept for inspection, frames a test
// pushes are handed to whoever waits in virtualNetDevSend.
//
// Every function is thread safe.  The device's state is never destroyed, so
// tasks still blocked in it at process exit are harmless.
#ifndef VNETDEV_SIM_H
#define VNETDEV_SIM_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "vnetdev.h"

namespace vnetdev_sim {

constexpr uint16_t kDefaultManageVlan = 4091; // VLAN of vnetdev_default_vlan_add at power-on
constexpr uint32_t kFrameMax = 16384;         // largest frame accepted either way

struct Handler {
    uint32_t priority = 0;
    vnetdev_pkt_handler_t fn = nullptr;
};

// A frame handed to the IP stack.
struct Delivered {
    std::vector<uint8_t> raw;   // as the card passed it
    std::vector<uint8_t> frame; // after the Rx handlers (empty when dropped)
    bool dropped = false;       // an Rx handler dropped it
};

// Back to the power-on state: handlers, both queues and counters cleared,
// shut-down lifted, management VLAN back to the default.  Threads waiting in
// virtualNetDevSend keep waiting.
void reset();

// Registered handlers, in the order they run.
std::vector<Handler> rx_handlers();
std::vector<Handler> tx_handlers();

// ---- towards the IP stack
std::vector<Delivered> delivered();
size_t delivered_count();
// Waits (real time, up to timeout_ms) until at least n frames were delivered.
bool wait_delivered(size_t n, uint32_t timeout_ms);
void clear_delivered();

// Frames going up are handed, after the Rx handlers, to `sink` instead of
// being kept for delivered() (the simulator's TAP of the CPU path); frames a
// handler dropped are still kept.  Called outside the device's lock, from
// the thread that called virtualNetDevRecv.  Null keeps them again; stays
// across reset().
using DeliverSink = void (*)(const uint8_t *frame, size_t length);
void set_deliver_sink(DeliverSink sink);

// ---- from the IP stack
// Queues a frame for virtualNetDevSend; false for a null, empty or
// oversized frame.
bool push_to_card(const uint8_t *frame, size_t length);
size_t pending_to_card();
uint64_t taken_by_card(); // frames handed out by virtualNetDevSend
uint64_t send_failures(); // calls that answered non-zero
uint32_t send_waiters();  // threads blocked in virtualNetDevSend now
// Waits (real time, up to timeout_ms) until at least n threads are blocked
// in virtualNetDevSend with nothing queued for them.
bool wait_send_waiters(uint32_t n, uint32_t timeout_ms);

// Wakes every thread in virtualNetDevSend; they, and every later call until
// reset(), answer -1.
void shutdown();

// The host's process starts again (a simulated restart of the control
// process, after shutdown() let its tasks go): the handlers are forgotten
// and calls are served again; the frames waiting either way stay.
void restart();

// VLAN that vnetdev_default_vlan_add puts on untagged frames.
void set_manage_vlan(uint16_t vid);
uint16_t manage_vlan();

} // namespace vnetdev_sim

#endif // VNETDEV_SIM_H
