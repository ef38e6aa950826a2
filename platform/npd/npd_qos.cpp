/* Qos and Car families: shapers, queue maps and weights, rate limits. */
#include <string.h>

#include "npd_internal.h"

using namespace npd_sim;
using namespace npd_sim::detail;

namespace {
// Inclusive upper limit for cir and pir in Npd_Api_Car_SetFlowCar.
constexpr uint32_t kRateMax = 100000000u;
// Inclusive upper limit for cbs and ebs in the same call.
constexpr uint32_t kBurstMax = 128000000u;
} // namespace

extern "C" {

/* ------------------------------------------------------------------- Qos */
uint32_t Npd_Api_Qos_SetCpuShaper(uint32_t queue, const npd_shaper_t *shaper) {
    NPD_CALL(Npd_Api_Qos_SetCpuShaper, "queue=%u shaper=%s", queue, d_shaper(shaper).c_str());
    if (!shaper)
        NPD_RET(kErrNull);
    if (queue >= kCpuQueueNum)
        NPD_RET(kErrParam);
    // The flag tells a queue that was given a shaper from one that never was, since the shaper's
    // values alone cannot show that.
    st().qos.cpu_shaper_set[queue] = true;
    st().qos.cpu_shaper[queue] = *shaper;
    NPD_RET(kOk);
}

// Keeps one depth record for each (queue_type, port_type) pair, both from 0 to 15, and a later
// call for the same pair replaces it. The trace shows only element 0 of each depth array, but the
// whole record is stored.
uint32_t Npd_Api_Qos_SetQueueInitDepth(const npd_queue_depth_key_t *key, const npd_queue_depth_t *depth) {
    NPD_CALL(Npd_Api_Qos_SetQueueInitDepth, "key={queue_type=%u port_type=%u} depth={single=%u both=%u}",
             key ? key->queue_type : 0, key ? key->port_type : 0, depth ? depth->single_depth[0] : 0,
             depth ? depth->both_depth[0] : 0);
    if (!key || !depth)
        NPD_RET(kErrNull);
    if (key->queue_type > 15 || key->port_type > 15)
        NPD_RET(kErrParam);
    st().qos.queue_depth[{key->queue_type, key->port_type}] = *depth;
    NPD_RET(kOk);
}

// First link of the chain from sqid to gqid to PON port; Npd_Api_Qos_SetOnuMap sets the second.
// Neither call looks at the other's table, so they may come in either order, and mapping an sqid
// again moves it to the new gqid.
uint32_t Npd_Api_Qos_SetSubscriberMap(uint32_t sqid, uint32_t gqid) {
    NPD_CALL(Npd_Api_Qos_SetSubscriberMap, "sqid=%u gqid=%u", sqid, gqid);
    if (sqid >= kSqNum || gqid >= kGqNum)
        NPD_RET(kErrParam);
    st().qos.subscriber_map[sqid] = gqid;
    NPD_RET(kOk);
}

// Stores the shaper and its options together as one value, so both pointers are required and a new
// call replaces both. The sqid need not have been mapped to a gqid.
uint32_t Npd_Api_Qos_SetSubscriberShaper(uint32_t sqid, const npd_shaper_t *shaper, const npd_shaper_opt_t *opt) {
    NPD_CALL(Npd_Api_Qos_SetSubscriberShaper, "sqid=%u shaper=%s opt=%s", sqid, d_shaper(shaper).c_str(),
             d_ptr(opt).c_str());
    if (!shaper || !opt)
        NPD_RET(kErrNull);
    if (sqid >= kSqNum)
        NPD_RET(kErrParam);
    st().qos.subscriber_shaper[sqid] = Shaper{*shaper, *opt};
    NPD_RET(kOk);
}

// Same scheme as Npd_Api_Qos_SetSubscriberShaper, one level up: the key is the gqid, with its own
// table and its own range.
uint32_t Npd_Api_Qos_SetOnuShaper(uint32_t gqid, const npd_shaper_t *shaper, const npd_shaper_opt_t *opt) {
    NPD_CALL(Npd_Api_Qos_SetOnuShaper, "gqid=%u shaper=%s opt=%s", gqid, d_shaper(shaper).c_str(), d_ptr(opt).c_str());
    if (!shaper || !opt)
        NPD_RET(kErrNull);
    if (gqid >= kGqNum)
        NPD_RET(kErrParam);
    st().qos.onu_shaper[gqid] = Shaper{*shaper, *opt};
    NPD_RET(kOk);
}

// Only PON ports are valid targets, hence the kPonPortNum limit, where Npd_Api_Qos_SetPortShaper
// accepts ports up to kPortNum.
uint32_t Npd_Api_Qos_SetOnuMap(uint32_t gqid, uint32_t phy_port) {
    NPD_CALL(Npd_Api_Qos_SetOnuMap, "gqid=%u phy_port=%u", gqid, phy_port);
    if (gqid >= kGqNum || phy_port >= kPonPortNum)
        NPD_RET(kErrParam);
    st().qos.onu_map[gqid] = phy_port;
    NPD_RET(kOk);
}

// The number is computed, not looked up: each PON port owns the sqid at kMcQueueSqBase plus its
// port number, so port 3 gets base + 3. Nothing has to be configured before this call.
uint32_t Npd_Api_Qos_GetMcQueueSQID(uint32_t phy_port, uint32_t *sqid) {
    NPD_CALL(Npd_Api_Qos_GetMcQueueSQID, "phy_port=%u sqid=%s", phy_port, d_ptr(sqid).c_str());
    if (!sqid)
        NPD_RET(kErrNull);
    if (phy_port >= kPonPortNum)
        NPD_RET(kErrParam);
    *sqid = kMcQueueSqBase + phy_port;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Qos_SetQueueWeight(const uint8_t weight[NPD_QUEUE_NUM]) {
    NPD_CALL(Npd_Api_Qos_SetQueueWeight, "weight=%s", d_bytes8(weight).c_str());
    if (!weight)
        NPD_RET(kErrNull);
    // The weights are taken as they are, with no range check; the caller must supply NPD_QUEUE_NUM
    // bytes.
    memcpy(st().qos.weight.data(), weight, NPD_QUEUE_NUM);
    NPD_RET(kOk);
}

// The caller's array has 32-bit elements, while Npd_Api_Qos_SetQueueWeight takes bytes.
uint32_t Npd_Api_Qos_GetQueueWeight(uint32_t weight[NPD_QUEUE_NUM]) {
    NPD_CALL(Npd_Api_Qos_GetQueueWeight, "weight=%s", d_ptr(weight).c_str());
    if (!weight)
        NPD_RET(kErrNull);
    // Each byte is widened on its own; a memcpy would pack several weights into one element.
    for (uint32_t i = 0; i < NPD_QUEUE_NUM; ++i)
        weight[i] = st().qos.weight[i];
    NPD_RET(kOk);
}

// The shaper lives in the port's record, beside its enable flag and frame size, and not in the qos
// state.
uint32_t Npd_Api_Qos_SetPortShaper(uint32_t phy_port, const npd_shaper_t *shaper) {
    NPD_CALL(Npd_Api_Qos_SetPortShaper, "phy_port=%u shaper=%s", phy_port, d_shaper(shaper).c_str());
    if (!shaper)
        NPD_RET(kErrNull);
    if (phy_port >= kPortNum)
        NPD_RET(kErrParam);
    st().ports[phy_port].shaper_set = true;
    st().ports[phy_port].shaper = *shaper;
    NPD_RET(kOk);
}

// Clears the values as well as the flag, so that Npd_Api_Qos_GetPortShaper then reads a zeroed
// shaper. Clearing a port that has no shaper succeeds.
uint32_t Npd_Api_Qos_ClearPortShaper(uint32_t phy_port) {
    NPD_CALL(Npd_Api_Qos_ClearPortShaper, "phy_port=%u", phy_port);
    if (phy_port >= kPortNum)
        NPD_RET(kErrParam);
    st().ports[phy_port].shaper_set = false;
    st().ports[phy_port].shaper = npd_shaper_t{};
    NPD_RET(kOk);
}

// Does not look at shaper_set: a cleared port returns kOk with a zeroed shaper, and the caller
// cannot tell that from a shaper set to zeros.
uint32_t Npd_Api_Qos_GetPortShaper(uint32_t phy_port, npd_shaper_t *shaper) {
    NPD_CALL(Npd_Api_Qos_GetPortShaper, "phy_port=%u shaper=%s", phy_port, d_ptr(shaper).c_str());
    if (!shaper)
        NPD_RET(kErrNull);
    if (phy_port >= kPortNum)
        NPD_RET(kErrParam);
    *shaper = st().ports[phy_port].shaper;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Qos_SetSQQueueShaper(uint32_t sqid, uint32_t cos, const npd_shaper_t *shaper) {
    NPD_CALL(Npd_Api_Qos_SetSQQueueShaper, "sqid=%u cos=%u shaper=%s", sqid, cos, d_shaper(shaper).c_str());
    if (!shaper)
        NPD_RET(kErrNull);
    if (sqid >= kSqNum || cos >= kCosNum)
        NPD_RET(kErrParam);
    // The key holds cos in its low three bits and sqid above them: sqid 5 and cos 3 give (5 << 3)
    // | 3 = 43. Keys stay distinct as long as cos is below 8, and Npd_Api_Qos_ClearSQQueueShaper
    // must build the key in the same way.
    st().qos.sq_queue_shaper[(sqid << 3) | cos] = *shaper;
    NPD_RET(kOk);
}

// Removes the entry altogether instead of zeroing it, and succeeds when there was none.
uint32_t Npd_Api_Qos_ClearSQQueueShaper(uint32_t sqid, uint32_t cos) {
    NPD_CALL(Npd_Api_Qos_ClearSQQueueShaper, "sqid=%u cos=%u", sqid, cos);
    if (sqid >= kSqNum || cos >= kCosNum)
        NPD_RET(kErrParam);
    st().qos.sq_queue_shaper.erase((sqid << 3) | cos);
    NPD_RET(kOk);
}

// Stores one map of priority to queue for each kind from 0 to 7.
uint32_t Npd_Api_Qos_SetQueueMap(uint32_t kind, const uint8_t map[NPD_QUEUE_NUM]) {
    NPD_CALL(Npd_Api_Qos_SetQueueMap, "kind=%u map=%s", kind, d_bytes8(map).c_str());
    if (!map)
        NPD_RET(kErrNull);
    if (kind > 7)
        NPD_RET(kErrParam);
    // All entries are checked before anything is stored, so one bad queue number leaves the
    // earlier map of this kind whole.
    for (uint32_t i = 0; i < NPD_QUEUE_NUM; ++i)
        if (map[i] >= NPD_QUEUE_NUM)
            NPD_RET(kErrParam);
    // The caller's array arrives as a plain pointer and cannot be assigned to the table's
    // std::array, hence the local copy.
    std::array<uint8_t, NPD_QUEUE_NUM> m;
    memcpy(m.data(), map, NPD_QUEUE_NUM);
    st().qos.queue_map[kind] = m;
    NPD_RET(kOk);
}

// Returns the stored map, or the power-on map for a kind that was never set. It uses find so that
// reading does not create an entry, which would then pass for a configured map.
uint32_t Npd_Api_Qos_GetQueueMap(uint32_t kind, uint8_t map[NPD_QUEUE_NUM]) {
    NPD_CALL(Npd_Api_Qos_GetQueueMap, "kind=%u map=%s", kind, d_ptr(map).c_str());
    if (!map)
        NPD_RET(kErrNull);
    if (kind > 7)
        NPD_RET(kErrParam);
    auto it = st().qos.queue_map.find(kind);
    for (uint32_t i = 0; i < NPD_QUEUE_NUM; ++i) /* power-on map: priority i to queue i */
        map[i] = it == st().qos.queue_map.end() ? static_cast<uint8_t>(i) : it->second[i];
    NPD_RET(kOk);
}

/* ------------------------------------------------------------------- Car */
uint32_t Npd_Api_Car_SetFlowCarEnable(uint32_t flowid, uint32_t direction, uint32_t enable) {
    NPD_CALL(Npd_Api_Car_SetFlowCarEnable, "flowid=%u direction=%u enable=%u", flowid, direction, enable);
    if (flowid >= kFlowNum || direction > 1 || enable > 1)
        NPD_RET(kErrParam);
    // The range check above comes first, so an impossible flowid gives kErrParam and a valid one
    // without a live flow gives kErrNotFound.
    Flow *f = live_flow(flowid);
    if (!f)
        NPD_RET(kErrNotFound);
    f->car_enable[direction] = enable == 1;
    NPD_RET(kOk);
}

// Sets the rates and burst sizes for one direction, 0 or 1, without enabling them. A value equal
// to its limit is still accepted, and the parameters are judged before the flow is looked up.
uint32_t Npd_Api_Car_SetFlowCar(uint32_t flowid, uint32_t direction, const npd_car_t *car) {
    NPD_CALL(Npd_Api_Car_SetFlowCar, "flowid=%u direction=%u car=%s", flowid, direction, d_car(car).c_str());
    if (!car)
        NPD_RET(kErrNull);
    if (flowid >= kFlowNum || direction > 1 || car->cir > kRateMax || car->pir > kRateMax || car->cbs > kBurstMax ||
        car->ebs > kBurstMax)
        NPD_RET(kErrParam);
    Flow *f = live_flow(flowid);
    if (!f)
        NPD_RET(kErrNotFound);
    f->car_set[direction] = true;
    f->car[direction] = *car;
    NPD_RET(kOk);
}

// The enable flag and the rate of a packet type are kept apart, so disabling the limit and
// enabling it again keeps the rate set by Npd_Api_Car_SetToCpuPtypeCar.
uint32_t Npd_Api_Car_SetToCpuPtypeCarEnable(uint32_t ptype, uint32_t enable) {
    NPD_CALL(Npd_Api_Car_SetToCpuPtypeCarEnable, "ptype=%u enable=%u", ptype, enable);
    if (ptype >= kPtypeNum || enable > 1)
        NPD_RET(kErrParam);
    st().car.to_cpu_enable[ptype] = enable == 1;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Car_SetToCpuPtypeCar(uint32_t ptype, uint32_t rate) {
    NPD_CALL(Npd_Api_Car_SetToCpuPtypeCar, "ptype=%u rate=%u", ptype, rate);
    if (ptype >= kPtypeNum)
        NPD_RET(kErrParam);
    st().car.to_cpu_rate[ptype] = rate;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Car_SetUnKnownPktCarEnable(uint32_t pkt_class, uint32_t enable) {
    NPD_CALL(Npd_Api_Car_SetUnKnownPktCarEnable, "class=%u enable=%u", pkt_class, enable);
    if (pkt_class >= kPktClassNum || enable > 1)
        NPD_RET(kErrParam);
    st().car.unknown_enable[pkt_class] = enable == 1;
    NPD_RET(kOk);
}

// Stores the rate only; Npd_Api_Car_SetUnKnownPktCarEnable decides whether the class is limited.
uint32_t Npd_Api_Car_SetUnKnownPktCar(uint32_t pkt_class, uint32_t rate) {
    NPD_CALL(Npd_Api_Car_SetUnKnownPktCar, "class=%u rate=%u", pkt_class, rate);
    if (pkt_class >= kPktClassNum)
        NPD_RET(kErrParam);
    st().car.unknown_rate[pkt_class] = rate;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Car_GetUnKnownPktCarEnable(uint32_t pkt_class, uint32_t *enable) {
    NPD_CALL(Npd_Api_Car_GetUnKnownPktCarEnable, "class=%u enable=%s", pkt_class, d_ptr(enable).c_str());
    if (!enable)
        NPD_RET(kErrNull);
    if (pkt_class >= kPktClassNum)
        NPD_RET(kErrParam);
    // A class that was never set reads as disabled, and find keeps the query from adding an entry
    // for it.
    auto it = st().car.unknown_enable.find(pkt_class);
    *enable = (it != st().car.unknown_enable.end() && it->second) ? 1 : 0;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Car_GetUnKnownPktCar(uint32_t pkt_class, uint32_t *rate) {
    NPD_CALL(Npd_Api_Car_GetUnKnownPktCar, "class=%u rate=%s", pkt_class, d_ptr(rate).c_str());
    if (!rate)
        NPD_RET(kErrNull);
    if (pkt_class >= kPktClassNum)
        NPD_RET(kErrParam);
    // A class without a stored rate reads as 0, the same answer as for a rate explicitly set to 0.
    auto it = st().car.unknown_rate.find(pkt_class);
    *rate = it == st().car.unknown_rate.end() ? 0 : it->second;
    NPD_RET(kOk);
}

} // extern "C"
