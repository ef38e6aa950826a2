// Virtual network device stand-in: handler lists, the frames going up to the
// IP stack and the frames waiting to go down to the card.
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "vnetdev.h"
#include "vnetdev_sim.h"

namespace {

// Frames move in two directions through one shared Device. virtualNetDevRecv runs the receive
// handlers on a copy of a frame and then records it or passes it to the sink; push_to_card queues
// frames that virtualNetDevSend waits for, copies into the caller's buffer and runs through the
// transmit handlers. The device's mutex guards its state, while the sink is a separate atomic.
// Handlers run with the mutex released, because vnetdev_default_vlan_add locks it itself. shutdown
// ends the waiting, and reset makes the device usable again.
constexpr uint32_t kAddrBytes = 12; // destination and source MAC
constexpr uint32_t kTagBytes = 4;

struct Device {
    std::mutex lock;
    std::condition_variable to_card_cv;   // a frame was pushed, or shut-down
    std::condition_variable delivered_cv; // a frame went up
    std::condition_variable waiters_cv;   // a sender started waiting
    // Both lists are kept with the highest priority first, which is the order the handlers run in.
    std::vector<vnetdev_sim::Handler> rx, tx;
    std::vector<vnetdev_sim::Delivered> delivered;
    std::deque<std::vector<uint8_t>> to_card;
    // Counted as a frame leaves the queue, before the size and handler checks, so one frame can
    // count both here and in failures.
    uint64_t taken = 0;
    uint64_t failures = 0;
    uint32_t waiting = 0;
    bool down = false;
    uint16_t manage_vlan = vnetdev_sim::kDefaultManageVlan;
};

std::atomic<vnetdev_sim::DeliverSink> s_sink{nullptr};

// Never destroyed: tasks may still wait in it when the process exits.
Device &dev() {
    static Device *d = new Device;
    return *d;
}

void insert_by_priority(std::vector<vnetdev_sim::Handler> &list, uint32_t priority, vnetdev_pkt_handler_t fn) {
    auto it = list.begin();
    // Passing over equal priorities keeps them in registration order: adding 10 to {10, 5} puts
    // the new handler second.
    while (it != list.end() && it->priority >= priority)
        ++it;
    list.insert(it, vnetdev_sim::Handler{priority, fn});
}

// Runs the handlers on a frame of a buffer; false when one drops it.
bool run_handlers(const std::vector<vnetdev_sim::Handler> &list, uint8_t *buffer, uint8_t **packet, uint32_t *length) {
    for (const auto &h : list) {
        uint32_t headroom = static_cast<uint32_t>(*packet - buffer);
        if (h.fn(packet, length, headroom) != 0)
            return false;
    }
    return true;
}

uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

} // namespace

extern "C" {

int32_t virtualNetDevPktHandlerRxAdd(uint32_t priority, vnetdev_pkt_handler_t handler) {
    if (handler == nullptr)
        return -1;
    std::lock_guard<std::mutex> g(dev().lock);
    insert_by_priority(dev().rx, priority, handler);
    return 0;
}

int32_t virtualNetDevPktHandlerTxAdd(uint32_t priority, vnetdev_pkt_handler_t handler) {
    if (handler == nullptr)
        return -1;
    std::lock_guard<std::mutex> g(dev().lock);
    insert_by_priority(dev().tx, priority, handler);
    return 0;
}

int32_t virtualNetDevRecv(uint8_t *packet, uint32_t *length) {
    if (packet == nullptr || length == nullptr || *length == 0 || *length > vnetdev_sim::kFrameMax)
        return -1;
    Device &d = dev();
    std::vector<vnetdev_sim::Handler> rx;
    {
        std::lock_guard<std::mutex> g(d.lock);
        // The list is copied so that the handlers can run without the lock; one that takes it
        // would otherwise deadlock.
        rx = d.rx;
    }
    vnetdev_sim::Delivered item;
    item.raw.assign(packet, packet + *length);
    // The handlers work on a copy with some headroom, as a socket buffer would.
    std::vector<uint8_t> work(64 + *length);
    memcpy(work.data() + 64, packet, *length);
    uint8_t *start = work.data() + 64;
    uint32_t len = *length;
    // Handlers may change both start and length, so the result must still lie inside the work
    // buffer before it is copied out. A result outside it is recorded as dropped.
    if (run_handlers(rx, work.data(), &start, &len) && start >= work.data() &&
        len <= static_cast<size_t>(work.data() + work.size() - start))
        item.frame.assign(start, start + len);
    else
        item.dropped = true;
    // With a sink set, a passed frame is neither recorded nor signalled to wait_delivered. Dropped
    // frames are recorded either way, and the caller gets 0 for them too.
    if (const vnetdev_sim::DeliverSink sink = s_sink.load(); sink != nullptr && !item.dropped) {
        sink(item.frame.data(), item.frame.size());
        return 0;
    }
    {
        std::lock_guard<std::mutex> g(d.lock);
        d.delivered.push_back(std::move(item));
    }
    d.delivered_cv.notify_all();
    return 0;
}

int32_t virtualNetDevSend(uint8_t *buffer, uint32_t size, uint8_t **packet, uint32_t *length) {
    Device &d = dev();
    if (buffer == nullptr || packet == nullptr || length == nullptr || *packet < buffer || *packet > buffer + size ||
        *length > static_cast<uint32_t>(buffer + size - *packet)) {
        std::lock_guard<std::mutex> g(d.lock);
        ++d.failures;
        return -1;
    }
    std::vector<uint8_t> frame;
    std::vector<vnetdev_sim::Handler> tx;
    {
        std::unique_lock<std::mutex> g(d.lock);
        ++d.waiting;
        d.waiters_cv.notify_all();
        d.to_card_cv.wait(g, [&d] { return d.down || !d.to_card.empty(); });
        --d.waiting;
        if (d.down) {
            ++d.failures;
            return -1;
        }
        frame = std::move(d.to_card.front());
        d.to_card.pop_front();
        ++d.taken;
        tx = d.tx;
    }
    if (frame.size() > *length) {
        std::lock_guard<std::mutex> g(d.lock);
        ++d.failures;
        return -2;
    }
    uint8_t *start = *packet;
    uint32_t len = static_cast<uint32_t>(frame.size());
    memcpy(start, frame.data(), len);
    uint32_t room = *length; // from the original start
    uint8_t *limit = *packet + room;
    if (!run_handlers(tx, buffer, &start, &len) || start < buffer || start > limit ||
        len > static_cast<uint32_t>(limit - start)) {
        std::lock_guard<std::mutex> g(d.lock);
        ++d.failures;
        return -3;
    }
    *packet = start;
    *length = len;
    return 0;
}

int32_t vnetdev_default_vlan_remove(uint8_t **packet, uint32_t *length, uint32_t) {
    if (packet == nullptr || *packet == nullptr || length == nullptr || *length < kAddrBytes)
        return -1;
    uint8_t *p = *packet;
    // Untagged frames, and those too short to hold a whole tag, pass unchanged.
    if (*length < kAddrBytes + kTagBytes || be16(p + kAddrBytes) != 0x8100)
        return 0;
    // Moves the addresses up over the tag; source and destination overlap by 8 bytes, hence
    // memmove. A 64-byte frame becomes 60 bytes starting 4 bytes later.
    memmove(p + kTagBytes, p, kAddrBytes);
    *packet = p + kTagBytes;
    *length -= kTagBytes;
    return 0;
}

int32_t vnetdev_default_vlan_add(uint8_t **packet, uint32_t *length, uint32_t headroom) {
    if (packet == nullptr || *packet == nullptr || length == nullptr || *length < kAddrBytes)
        return -1;
    uint8_t *p = *packet;
    // A frame that already carries a tag keeps it and does not get a second one.
    if (*length >= kAddrBytes + 2 && be16(p + kAddrBytes) == 0x8100)
        return 0;
    // The tag grows the frame downwards, so 4 free bytes are needed in front. The -1 makes
    // run_handlers drop the frame.
    if (headroom < kTagBytes)
        return -1;
    uint16_t vid;
    {
        std::lock_guard<std::mutex> g(dev().lock);
        vid = dev().manage_vlan;
    }
    uint8_t *n = p - kTagBytes;
    memmove(n, p, kAddrBytes);
    n[12] = 0x81;
    n[13] = 0x00;
    // Only the low 4 bits of this byte belong to the VLAN id; the priority bits above them stay
    // zero. Id 0x123 is written as 01 23.
    n[14] = static_cast<uint8_t>((vid >> 8) & 0x0F);
    n[15] = static_cast<uint8_t>(vid & 0xFF);
    *packet = n;
    *length += kTagBytes;
    return 0;
}

} // extern "C"

namespace vnetdev_sim {

// The waiting count is left alone because blocked senders take themselves off it, and the sink
// stays set. After shutdown, let send_waiters reach 0 first: a sender that wakes to find down
// cleared goes on waiting.
void reset() {
    Device &d = dev();
    std::lock_guard<std::mutex> g(d.lock);
    d.rx.clear();
    d.tx.clear();
    d.delivered.clear();
    d.to_card.clear();
    d.taken = 0;
    d.failures = 0;
    d.down = false;
    d.manage_vlan = kDefaultManageVlan;
}

std::vector<Handler> rx_handlers() {
    std::lock_guard<std::mutex> g(dev().lock);
    return dev().rx;
}

std::vector<Handler> tx_handlers() {
    std::lock_guard<std::mutex> g(dev().lock);
    return dev().tx;
}

std::vector<Delivered> delivered() {
    std::lock_guard<std::mutex> g(dev().lock);
    return dev().delivered;
}

size_t delivered_count() {
    std::lock_guard<std::mutex> g(dev().lock);
    return dev().delivered.size();
}

// Counts the frames recorded since the last clear, so it returns at once when n are already there.
// False means the time ran out.
bool wait_delivered(size_t n, uint32_t timeout_ms) {
    Device &d = dev();
    std::unique_lock<std::mutex> g(d.lock);
    return d.delivered_cv.wait_for(g, std::chrono::milliseconds(timeout_ms),
                                   [&d, n] { return d.delivered.size() >= n; });
}

void clear_delivered() {
    std::lock_guard<std::mutex> g(dev().lock);
    dev().delivered.clear();
}

bool push_to_card(const uint8_t *frame, size_t length) {
    if (frame == nullptr || length == 0 || length > kFrameMax)
        return false;
    Device &d = dev();
    {
        std::lock_guard<std::mutex> g(d.lock);
        d.to_card.emplace_back(frame, frame + length);
    }
    // One frame can serve one sender, so waking one is enough.
    d.to_card_cv.notify_one();
    return true;
}

size_t pending_to_card() {
    std::lock_guard<std::mutex> g(dev().lock);
    return dev().to_card.size();
}

uint64_t taken_by_card() {
    std::lock_guard<std::mutex> g(dev().lock);
    return dev().taken;
}

uint64_t send_failures() {
    std::lock_guard<std::mutex> g(dev().lock);
    return dev().failures;
}

uint32_t send_waiters() {
    std::lock_guard<std::mutex> g(dev().lock);
    return dev().waiting;
}

bool wait_send_waiters(uint32_t n, uint32_t timeout_ms) {
    Device &d = dev();
    std::unique_lock<std::mutex> g(d.lock);
    // The queue must be empty as well: a sender that was woken but has not run yet still counts as
    // waiting while its frame is queued.
    return d.waiters_cv.wait_for(g, std::chrono::milliseconds(timeout_ms),
                                 [&d, n] { return d.waiting >= n && d.to_card.empty(); });
}

void shutdown() {
    Device &d = dev();
    {
        std::lock_guard<std::mutex> g(d.lock);
        d.down = true;
    }
    // Every blocked sender has to see the flag, so all are woken. Later sends fail at once until
    // reset.
    d.to_card_cv.notify_all();
}

void restart() {
    Device &d = dev();
    std::lock_guard<std::mutex> g(d.lock);
    d.rx.clear();
    d.tx.clear();
    d.down = false;
}

// A null sink goes back to recording the frames.
void set_deliver_sink(DeliverSink sink) { s_sink.store(sink); }

void set_manage_vlan(uint16_t vid) {
    std::lock_guard<std::mutex> g(dev().lock);
    // Cut to the 12 bits a VLAN id has: 0x1064 is stored as 0x064.
    dev().manage_vlan = static_cast<uint16_t>(vid & 0x0FFF);
}

uint16_t manage_vlan() {
    std::lock_guard<std::mutex> g(dev().lock);
    return dev().manage_vlan;
}

} // namespace vnetdev_sim
