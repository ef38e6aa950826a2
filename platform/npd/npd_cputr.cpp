/* Cputr and Pa families: CPU channels, trapped and sent frames, capture rules. */
#include <string.h>

#include <algorithm>

#include "npd_internal.h"

#if NPD_SIM_HAVE_PCAP
#include <pcap/pcap.h>
#endif

using namespace npd_sim;
using namespace npd_sim::detail;

namespace {

// Appends first and then trims from the front, so the newest kSentKeep items remain. Both the
// trapped and the sent history use it.
template <typename T> void keep_bounded(std::deque<T> &q, T &&item) {
    q.push_back(std::move(item));
    while (q.size() > kSentKeep)
        q.pop_front();
}

} // namespace

namespace npd_sim::detail {

// Runs under the simulator lock and does not call the channel's callback itself: it hands it back
// in *notify. The caller has to make the call after releasing the lock and then call
// callback_made. A refused frame changes nothing, not even the sequence number.
uint32_t queue_rx(uint32_t channel, const uint8_t *frame, uint32_t length, uint32_t ptype, uint32_t flowid,
                  uint32_t src_port, uint32_t gem_port, npd_pkt_notify_fn *notify) {
    *notify = nullptr;
    if (!frame)
        return kErrNull;
    if (channel >= kChannelNum || length == 0 || length > kFrameMax)
        return kErrParam;
    State &s = st();
    Channel &ch = s.channels[channel];
    if (ch.queue.size() >= kRxQueueMax)
        return kErrFull;
    RxPacket p;
    p.channel = channel;
    p.info.ptype = ptype;
    p.info.flowid = flowid;
    p.info.src_port = src_port;
    p.info.gem_port = gem_port;
    p.frame.assign(frame, frame + length);
    // Received and sent frames draw from the same sequence, which lets write_pcap merge the two
    // histories in order.
    p.seq = ++s.seq;
    p.time_us = now_us();
    // The copy for the driver's queue has to come before the move into the history, which leaves p
    // without its frame.
    ch.queue.push_back(p);
    keep_bounded(s.trapped, std::move(p));
    ++s.trapped_total;
    if (ch.notify) {
        ++ch.notified;
        *notify = ch.notify;
        // Counted while the lock is still held, so detach_library cannot miss a callback that is
        // about to be made.
        callback_taken();
    }
    return kOk;
}

} // namespace npd_sim::detail

namespace npd_sim {

uint32_t inject_packet(uint32_t channel, const uint8_t *frame, uint32_t length, uint32_t ptype, uint32_t flowid,
                       uint32_t src_port, uint32_t gem_port) {
    npd_pkt_notify_fn notify;
    uint32_t rc;
    {
        std::lock_guard<std::recursive_mutex> g(mtx());
        rc = queue_rx(channel, frame, length, ptype, flowid, src_port, gem_port, &notify);
    }
    // Outside the lock, so the callback can fetch the frame with Npd_Api_Cputr_ReceivePkt from
    // whatever thread it wakes.
    if (rc == kOk && notify) {
        notify(channel);
        callback_made();
    }
    return rc;
}

uint32_t trap_packet(uint32_t ptype, const uint8_t *frame, uint32_t length, uint32_t flowid, uint32_t src_port,
                     uint32_t gem_port) {
    uint32_t channel;
    {
        std::lock_guard<std::recursive_mutex> g(mtx());
        if (ptype >= kPtypeNum)
            return kErrParam;
        // The map stores channel + 1, so 0 means no channel. Channel 0 is stored as 1 and comes
        // back as 0 below.
        if (st().ptype_channel[ptype] == 0)
            return kErrNotFound;
        channel = st().ptype_channel[ptype] - 1;
    }
    // Called after the lock is released; holding it here would make inject_packet run the callback
    // under the lock.
    return inject_packet(channel, frame, length, ptype, flowid, src_port, gem_port);
}

size_t rx_pending(uint32_t channel) {
    std::lock_guard<std::recursive_mutex> g(mtx());
    return channel < kChannelNum ? st().channels[channel].queue.size() : 0;
}

// The reference is not protected by a lock. Hold lock_state() while walking it, as new sends add
// and remove items.
const std::deque<SentPacket> &sent() { return st().sent; }

void clear_sent() {
    std::lock_guard<std::recursive_mutex> g(mtx());
    st().sent.clear();
}

bool pcap_available() { return NPD_SIM_HAVE_PCAP != 0; }

bool write_pcap(const std::string &path, PcapDir dir) {
#if NPD_SIM_HAVE_PCAP
    struct Rec {
        uint64_t seq, time_us;
        const std::vector<uint8_t> *frame;
    };
    // Held until the file is written, because recs only points at frames inside the two histories.
    std::lock_guard<std::recursive_mutex> g(mtx());
    std::vector<Rec> recs;
    if (dir != PcapDir::FromCpu)
        for (const RxPacket &p : st().trapped)
            recs.push_back({p.seq, p.time_us, &p.frame});
    if (dir != PcapDir::ToCpu)
        for (const SentPacket &p : st().sent)
            recs.push_back({p.seq, p.time_us, &p.frame});
    // Sorted by sequence and not by time, since two frames can share a microsecond and the wall
    // clock can step back.
    std::sort(recs.begin(), recs.end(), [](const Rec &a, const Rec &b) { return a.seq < b.seq; });
    pcap_t *pd = pcap_open_dead(DLT_EN10MB, static_cast<int>(kFrameMax));
    if (!pd)
        return false;
    pcap_dumper_t *d = pcap_dump_open(pd, path.c_str());
    if (!d) {
        pcap_close(pd);
        return false;
    }
    for (const Rec &r : recs) {
        struct pcap_pkthdr h;
        memset(&h, 0, sizeof h);
        // Splits microseconds into the two header fields: 2500000 becomes 2 s and 500000 us.
        h.ts.tv_sec = static_cast<time_t>(r.time_us / 1000000u);
        h.ts.tv_usec = static_cast<suseconds_t>(r.time_us % 1000000u);
        h.caplen = h.len = static_cast<bpf_u_int32>(r.frame->size());
        pcap_dump(reinterpret_cast<u_char *>(d), &h, r.frame->data());
    }
    pcap_dump_close(d);
    pcap_close(pd);
    return true;
#else
    (void)path;
    (void)dir;
    return false;
#endif
}

} // namespace npd_sim

extern "C" {

/* ----------------------------------------------------------------- Cputr */
uint32_t Npd_Api_Cputr_SetToCpuChannelID(uint32_t ptype, uint32_t unit, uint32_t channel) {
    // The unit is range-checked but not stored: one map serves all units.
    NPD_CALL(Npd_Api_Cputr_SetToCpuChannelID, "ptype=%u unit=%u channel=%u", ptype, unit, channel);
    if (ptype >= kPtypeNum || unit >= kUnitNum || channel >= kChannelNum)
        NPD_RET(kErrParam);
    st().ptype_channel[ptype] = channel + 1;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Cputr_PacketNotifyReg(uint32_t channel, npd_pkt_notify_fn notify) {
    NPD_CALL(Npd_Api_Cputr_PacketNotifyReg, "channel=%u notify=%s", channel,
             d_ptr(reinterpret_cast<const void *>(notify)).c_str());
    // Null is refused, so this call can replace a callback but not remove one. Registering raises
    // nothing for frames already queued; RxIntrResume does that.
    if (!notify)
        NPD_RET(kErrNull);
    if (channel >= kChannelNum)
        NPD_RET(kErrParam);
    st().channels[channel].notify = notify;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Cputr_ReceivePkt(uint32_t channel, uint8_t *buffer, npd_pkt_info_t *info, uint32_t *length) {
    NPD_CALL(Npd_Api_Cputr_ReceivePkt, "channel=%u buffer=%s info=%s length=%u", channel, d_ptr(buffer).c_str(),
             d_ptr(info).c_str(), length ? *length : 0);
    // *length works both ways: the buffer size on entry, the frame size on success.
    if (!buffer || !info || !length)
        NPD_RET(kErrNull);
    if (channel >= kChannelNum)
        NPD_RET(kErrParam);
    Channel &ch = st().channels[channel];
    if (ch.queue.empty())
        NPD_RET(kErrEmpty);
    const RxPacket &p = ch.queue.front();
    // The frame stays queued and *length unchanged, so the driver can retry with a larger buffer.
    // A 64-byte frame read with a length of 60 fails here.
    if (*length < p.frame.size())
        NPD_RET(kErrTooSmall);
    memcpy(buffer, p.frame.data(), p.frame.size());
    *info = p.info;
    *length = static_cast<uint32_t>(p.frame.size());
    // Last, because p refers to the element being removed.
    ch.queue.pop_front();
    ++ch.received;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Cputr_RxIntrResume(uint32_t channel) {
    NPD_CALL(Npd_Api_Cputr_RxIntrResume, "channel=%u", channel);
    if (channel >= kChannelNum)
        NPD_RET(kErrParam);
    Channel &ch = st().channels[channel];
    ++ch.resumed;
    /* Frames still waiting raise the interrupt again. */
    if (!ch.queue.empty() && ch.notify) {
        ++ch.notified;
        // Left to the destructor of the call, which makes the callback after unlocking.
        call_.notify_after(ch.notify, channel);
    }
    NPD_RET(kOk);
}

uint32_t Npd_Api_Cputr_SendPkt(uint32_t unit, const npd_send_param_t *param, const uint8_t *frame, uint32_t *length) {
    NPD_CALL(Npd_Api_Cputr_SendPkt, "unit=%u param=%s frame=%s length=%u", unit, d_send(param).c_str(),
             d_ptr(frame).c_str(), length ? *length : 0);
    if (!param || !frame || !length)
        NPD_RET(kErrNull);
    if (unit >= kUnitNum || *length == 0 || *length > kFrameMax)
        NPD_RET(kErrParam);
    // Each mode's fields are checked before anything is recorded. dp_cpu_send relies on this: it
    // indexes the port table with phy_port in the GEM mode without checking it again.
    switch (param->mode) {
    case NPD_SEND_BY_FLOW:
        if (param->flowid >= kFlowNum)
            NPD_RET(kErrParam);
        if (!live_flow(param->flowid))
            NPD_RET(kErrNotFound);
        break;
    case NPD_SEND_TO_PORT:
        if (param->phy_port >= kPortNum)
            NPD_RET(kErrParam);
        break;
    case NPD_SEND_TO_GEM:
        if (param->phy_port >= kPonPortNum || param->tunnel >= kTunnelNum || param->bc_tunnel > 1)
            NPD_RET(kErrParam);
        break;
    default:
        NPD_RET(kErrParam);
    }
    State &s = st();
    SentPacket p;
    p.unit = unit;
    p.param = *param;
    p.frame.assign(frame, frame + *length);
    p.seq = ++s.seq;
    p.time_us = now_us();
    // The history takes the frame as handed over, whether or not the data path then drops it. The
    // driver gets kOk in both cases; a drop shows up only in the data path's records.
    keep_bounded(s.sent, std::move(p));
    ++s.sent_total;
    dp_cpu_send(*param, frame, *length);
    call_.egress_notify_after(dp_egress_notice());
    NPD_RET(kOk);
}

/* -------------------------------------------------------------------- Pa */
uint32_t Npd_Api_Pa_SetCapture(const npd_capture_t *capture) {
    NPD_CALL(Npd_Api_Pa_SetCapture, "capture=%s", d_capture(capture).c_str());
    if (!capture)
        NPD_RET(kErrNull);
    if (capture->ptype >= kPtypeNum || capture->direction > 3 || capture->scope > 1 || capture->action > 3 ||
        (capture->scope == 1 && capture->vsvlan >= kVsVlanNum))
        NPD_RET(kErrParam);
    // A global rule has no VS VLAN, so 0 is stored in its place. Setting it twice with different
    // leftovers in vsvlan then replaces one entry, and capture_action finds it under (type,
    // direction, 0, 0).
    uint32_t vs = capture->scope == 1 ? capture->vsvlan : 0;
    npd_capture_t c = *capture;
    c.vsvlan = vs;
    st().captures[{capture->ptype, capture->direction, capture->scope, vs}] = c;
    NPD_RET(kOk);
}

uint32_t Npd_Api_Pa_SetRingCheckType(uint32_t ether_type) {
    NPD_CALL(Npd_Api_Pa_SetRingCheckType, "ether_type=0x%x", ether_type);
    // An Ethernet type has 16 bits. The stored value is passed to packet_types when a frame's
    // types are worked out.
    if (ether_type > 0xFFFF)
        NPD_RET(kErrParam);
    st().ring_check_type = ether_type;
    NPD_RET(kOk);
}

} // extern "C"
