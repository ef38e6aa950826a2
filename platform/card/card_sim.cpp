// Card services of the host on a development host: slot number and
// host/slave identity from the settings of card_sim.h, and the error record
// the driver registers.
#include "card_sim.h"

#include <string.h>

#include <atomic>
#include <mutex>

namespace {

constexpr uint8_t kDefaultSlot = 1;

std::atomic<uint8_t> g_slot{kDefaultSlot};
std::atomic<uint32_t> g_slave{0};

std::mutex g_record_lock;
const void *g_record = nullptr;
uint32_t g_record_unit = 0;
npd_err_record_t g_record_copy{};

} // namespace

extern "C" {

uint8_t qmpon_main_get_slotno(void) { return g_slot.load(std::memory_order_relaxed); }

int32_t qmdrv_kdrv_get_host_slave_id(uint32_t *id) {
    if (id == nullptr)
        return -1;
    *id = g_slave.load(std::memory_order_relaxed);
    return 0;
}

int32_t Fem_Api_Dfx_ErrRecord_Reg(uint32_t unit, const void *record) {
    if (record == nullptr)
        return -1;
    std::lock_guard<std::mutex> g(g_record_lock);
    g_record = record;
    g_record_unit = unit;
    // The caller may hand in a record of its stack: keep what it said.
    memcpy(&g_record_copy, record, sizeof(g_record_copy));
    return 0;
}

void card_sim_set_slot(uint8_t slot) { g_slot.store(slot, std::memory_order_relaxed); }

void card_sim_set_slave(int slave) { g_slave.store(slave != 0 ? 1u : 0u, std::memory_order_relaxed); }

const void *card_sim_err_record(void) {
    std::lock_guard<std::mutex> g(g_record_lock);
    return g_record;
}

uint32_t card_sim_err_record_unit(void) {
    std::lock_guard<std::mutex> g(g_record_lock);
    return g_record_unit;
}

int card_sim_err_record_copy(npd_err_record_t *out) {
    std::lock_guard<std::mutex> g(g_record_lock);
    if (out == nullptr || g_record == nullptr)
        return 0;
    *out = g_record_copy;
    return 1;
}

void card_sim_reset(void) {
    g_slot.store(kDefaultSlot, std::memory_order_relaxed);
    g_slave.store(0, std::memory_order_relaxed);
    std::lock_guard<std::mutex> g(g_record_lock);
    g_record = nullptr;
    g_record_unit = 0;
    g_record_copy = npd_err_record_t{};
}

} // extern "C"
