/*
 * CPU packet path: start-up, the receive tasks and the handling of one
 * received packet, the receive-handler list, the dump filters, and the send
 * operation with the transmit task.
 */
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "npd_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vnetdev.h"
#include "vro_acl.h"
#include "vro_cpu.h"
#include "vro_services.h"

extern "C" {

// Moves packets between the processor's CPU channels, the registered handlers and the host's
// network stack. A semaphore per channel wakes its receive task, which reads a batch and passes
// each frame through source check, tag rewrite and handler list, all under the receive lock.
// Frames going out come from the virtual network device and leave through the send operation under
// the transmit lock. Start-up creates the locks and buffers before the tasks, which rely on them
// from their first packet.
bep_sll_t *g_switch_rx_handler_list = nullptr;

// One buffer per channel, because the two receive tasks fill theirs before taking the receive
// lock.
uint8_t g_rx_vro_pkt0[SWITCH_CPU_PKT_BUF_SIZE];
uint8_t g_rx_vro_pkt1[SWITCH_CPU_PKT_BUF_SIZE];
// Holds the frame after its tags are rewritten. Both receive tasks share it, so it is valid only
// while the receive lock is held, and a handler must not keep a pointer into it.
uint8_t g_rx_pkt[SWITCH_CPU_PKT_BUF_SIZE];
uint8_t g_tx_pkt[SWITCH_CPU_PKT_BUF_SIZE];

// Guards the handler list, the receive dump filter with its counter, and g_rx_pkt.
bep_sem_t g_switch_rx_lock = nullptr;
bep_sem_t g_switch_tx_lock = nullptr;
// Created empty, so a receive task sleeps until switch_vro_rx_handler_by_channel() gives its
// semaphore.
bep_sem_t g_sem_rx_channel0 = nullptr;
bep_sem_t g_sem_rx_channel1 = nullptr;

switch_cpu_debug_filter g_switch_rx_print_debug;
switch_cpu_debug_filter g_switch_tx_print_debug;
// Frames dumped since the filter was last set; dumping stops once it reaches the filter's count.
uint32_t g_switch_rx_conut = 0;
uint32_t g_switch_tx_conut = 0;

/* Set once the path is up; a second start-up changes nothing. */
uint8_t s_switch_cpu_started = 0;

/* ------------------------------------------------------------ helpers */

static inline uint16_t switch_cpu_be16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Only the two uplink ports count as the network side. Other ports give 0, even when they do not
// exist.
int32_t switch_pkt_is_from_nni(uint32_t port) {
    return (port == SWITCH_PPORT_UPLINK || port == SWITCH_PPORT_UPLINK2) ? 1 : 0;
}

uint32_t switch_get_tickcount(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds are built in 64 bits and then cut to 32, so the value starts again from 0 after
    // about 49.7 days of the monotonic clock. An unsigned difference of two readings stays right
    // across that.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// The output is set to 0 before the lookup, so a caller that ignores the return code, as the
// receive path does, still reads a defined value. A recorded veip of 0 counts as not found.
int32_t switch_vro40735_get_veip_index_by_flowid(uint32_t flowid, uint8_t *veip_index) {
    if (flowid >= SWITCH_FLOWID_POOL_NUM || veip_index == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_DEBUG_ERROR,
                      "[%s %d] FlowID(%u) Invalid or The Pointer of Veip Index is NULL. \r\n", flowid);
    *veip_index = 0;
    uint8_t veip = 0;
    if (!switch_vro_flowid_is_used(flowid) || switch_vro_get_flowid_veip_index(flowid, &veip) != SWITCH_OK || veip == 0)
        return SWITCH_E_NOT_FOUND;
    *veip_index = veip;
    return SWITCH_OK;
}

/* ------------------------------------------------------------ dump filters */

void switch_cpu_debug_struct_init(switch_cpu_debug_filter *filter) {
    if (filter == nullptr)
        return;
    memset(filter, 0, sizeof(*filter));
    // The VLAN in a frame is masked to 12 bits and is at most 4095, so 65535 matches no frame
    // until the caller sets a real id.
    filter->vlan = 65535;
}

// Copies the filter, so the caller's need not live on. Any enable value but 1, or a null filter,
// clears it; its count is then 0 and the receive path dumps nothing. Resetting the counter gives a
// new filter its full number of frames.
void switch_enable_rx_debug(const switch_cpu_debug_filter *filter, uint32_t enable) {
    SwitchLockGuard guard(g_switch_rx_lock);
    if (enable == 1 && filter != nullptr)
        g_switch_rx_print_debug = *filter;
    else
        memset(&g_switch_rx_print_debug, 0, sizeof(g_switch_rx_print_debug));
    g_switch_rx_conut = 0;
}

void switch_enable_tx_debug(const switch_cpu_debug_filter *filter, uint32_t enable) {
    SwitchLockGuard guard(g_switch_tx_lock);
    if (enable == 1 && filter != nullptr)
        g_switch_tx_print_debug = *filter;
    else
        memset(&g_switch_tx_print_debug, 0, sizeof(g_switch_tx_print_debug));
    g_switch_tx_conut = 0;
}

// One matching condition is enough: all, port, packet type or VLAN. *count is filled even when
// nothing matches. The VLAN test reads bytes 12 to 15, so a packet given here needs at least 16
// bytes.
int32_t switch_is_debug_rx_tx(uint32_t port, uint32_t ptype, const uint8_t *packet,
                              const switch_cpu_debug_filter *filter, uint8_t *count) {
    if (filter == nullptr || count == nullptr)
        return 0;
    *count = filter->count;
    if (filter->all == 1 || port == filter->port || ptype == filter->ptype)
        return 1;
    if (packet != nullptr && switch_cpu_be16(packet + 12) == 0x8100 &&
        (switch_cpu_be16(packet + 14) & 0x0FFFu) == filter->vlan)
        return 1;
    return 0;
}

void switch_vro_packet_dump(const uint8_t *packet, uint32_t length) {
    if (packet == nullptr)
        return;
    // Sixteen bytes take three characters each, 48 in all, which leaves room for the ending zero.
    // A frame of 20 bytes prints as a line of 16 and a line of 4.
    char line[16 * 3 + 8];
    for (uint32_t i = 0; i < length; i += 16) {
        size_t n = 0;
        for (uint32_t j = i; j < length && j < i + 16; ++j)
            n += static_cast<size_t>(snprintf(line + n, sizeof(line) - n, "%02x ", packet[j]));
        switch_console("%s\r\n", line);
    }
}

/* ------------------------------------------------------------ handlers */

int32_t switch_vro40735_reg_rx_handle(uint32_t, uint32_t priority, switch_rx_handler_t handler) {
    if (handler == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s][%d] Input error for hdl is NULL\n");
    // The node keeps the priority in one byte; a larger value would be cut, so that 256 would
    // become 0.
    if (priority > 0xFFu)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s][%d] Input error for priority %u\n", priority);
    /* The receive tasks walk the list under the same lock. */
    SwitchLockGuard guard(g_switch_rx_lock);
    // The list is made by the first registration. Until then the receive path finds a null list
    // and counts its frames as having no handler.
    if (g_switch_rx_handler_list == nullptr) {
        bep_sll_t *list = bep_sllCreate();
        if (list == nullptr)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s][%d] call bep_dllCreate failed!\n");
        bep_sllInit(list);
        g_switch_rx_handler_list = list;
    }
    bep_sll_t *list = g_switch_rx_handler_list;
    for (bep_sll_node_t *n = bep_sllGetFirst(list); n != nullptr; n = bep_sllGetNext(list, n, 0)) {
        // The cast relies on the list node being the first member of switch_rx_handler_node. A
        // handler registered twice stays once, with its first priority, and the call still
        // succeeds.
        if (reinterpret_cast<switch_rx_handler_node *>(n)->handler == handler) {
            SWITCH_SAY(SWITCH_ALWAYS, "[%s][%d] The input handler is already existed\n");
            return SWITCH_OK;
        }
    }
    auto *node = static_cast<switch_rx_handler_node *>(calloc(1, sizeof(switch_rx_handler_node)));
    if (node == nullptr)
        SWITCH_REFUSE(SWITCH_E_NOMEM, SWITCH_ALWAYS, "[%s][%d] call malloc %d failed!\n",
                      static_cast<int>(sizeof(switch_rx_handler_node)));
    node->priority = static_cast<uint8_t>(priority);
    node->handler = handler;
    /* Before the first node of lower priority: equal priorities keep their order. */
    for (bep_sll_node_t *n = bep_sllGetFirst(list); n != nullptr; n = bep_sllGetNext(list, n, 0)) {
        // With priorities 7, 5 and 3 in the list, a new 5 goes before the 3 and so after the old
        // 5. The receive path walks from the front, so higher numbers are asked first.
        if (reinterpret_cast<switch_rx_handler_node *>(n)->priority < node->priority) {
            bep_sllPutPrevious(list, n, &node->node);
            return SWITCH_OK;
        }
    }
    // Reached for an empty list, or when no node has a lower priority.
    bep_sllPutAtTail(list, &node->node);
    return SWITCH_OK;
}

/* ------------------------------------------------------------ dropped frames */

uint32_t g_switch_cpu_drop_count[SWITCH_CPU_DROP_NUM];

namespace {

// Indexed by the drop reason, so the names must keep the order of the SWITCH_CPU_DROP values.
constexpr const char *s_switch_cpu_drop_names[SWITCH_CPU_DROP_NUM] = {
    "stale", "no flow", "no gem mapping", "no port", "rewrite", "no handler", "not taken", "send rule",
};

} // namespace

// The count is atomic because reading and clearing take no lock. A reason out of range is ignored,
// which lets callers start from SWITCH_CPU_DROP_NUM as "none yet".
void switch_cpu_count_drop(uint32_t reason) {
    if (reason < SWITCH_CPU_DROP_NUM)
        __atomic_fetch_add(&g_switch_cpu_drop_count[reason], 1u, __ATOMIC_RELAXED);
}

uint32_t switch_cpu_drop_count(uint32_t reason) {
    return reason < SWITCH_CPU_DROP_NUM ? __atomic_load_n(&g_switch_cpu_drop_count[reason], __ATOMIC_RELAXED) : 0u;
}

// Clears the counters one after another, so a drop counted meanwhile may or may not survive.
void switch_cpu_clear_drops(void) {
    for (uint32_t &c : g_switch_cpu_drop_count)
        __atomic_store_n(&c, 0u, __ATOMIC_RELAXED);
}

const char *switch_cpu_drop_name(uint32_t reason) {
    return reason < SWITCH_CPU_DROP_NUM ? s_switch_cpu_drop_names[reason] : nullptr;
}

/* ------------------------------------------------------------ one packet */

namespace {

/*
 * The logical port of a flow's tunnel.  With from set, the frame's own
 * source port and GEM port (from[0], from[1]) must be the tunnel's mapping:
 * a frame trapped before its flow went to another tunnel is not the new
 * owner's.  0, -1 or -4, with the reason in *drop.
 */
int32_t rx_pon_place(uint32_t flowid, const uint32_t *from, uint16_t *logical, uint32_t *drop, switch_site at) {
    npd_flow_info_t finfo{};
    // The id is tested first, so a number outside the flow table never reaches the driver.
    if (flowid >= SWITCH_FLOWID_NUM || Npd_Api_Flow_GetFlowInfo(flowid, &finfo) != 0) {
        SWITCH_SAY_LIMITED_AT(at, "[%s %d] Npd_Api_Flow_GetFlowInfo is error!\n");
        *drop = SWITCH_CPU_DROP_NO_FLOW;
        return SWITCH_E_FAIL;
    }
    // The flow gives a port and sub-port, and this second lookup turns them into the physical port
    // and GEM port that a received frame carries.
    npd_gemport_query_t query{};
    query.port = finfo.port;
    query.sub_port = finfo.sub_port;
    npd_gemport_result_t result{};
    if (Npd_Api_Port_GetGemportMapping(0, &query, &result) != 0) {
        SWITCH_SAY_LIMITED_AT(at, "[%s %d] Npd_Api_Port_GetGemportMapping is error!\n");
        *drop = SWITCH_CPU_DROP_NO_MAPPING;
        return SWITCH_E_FAIL;
    }
    // Both parts must match: a frame from port 3, GEM 120 is dropped as stale if the flow now maps
    // to port 3, GEM 121.
    if (from != nullptr && (result.phy_port != from[0] || result.gem_port != from[1])) {
        *drop = SWITCH_CPU_DROP_STALE;
        return SWITCH_E_FAIL;
    }
    // Copied once, so the test and the call use the same function pointer.
    switch_port_convert_fn convert = g_func_physicalport_to_logicport;
    if (convert == nullptr || convert(result.phy_port, logical) != 0) {
        *drop = SWITCH_CPU_DROP_NO_PORT;
        return SWITCH_E_PARAM;
    }
    return SWITCH_OK;
}

} // namespace

// Asks only where the flow leads now. With no frame to compare there is no stale check, and the
// drop reason is thrown away.
int32_t switch_vro_rx_pon_logical_port(uint32_t flowid, uint16_t *logical) {
    uint32_t drop = 0;
    return rx_pon_place(flowid, nullptr, logical, &drop, SWITCH_HERE);
}

int32_t switch_vro_rx_pon_source(uint32_t flowid, uint32_t src_port, uint32_t gem_port, uint16_t *logical,
                                 uint32_t *drop) {
    const uint32_t from[2] = {src_port, gem_port};
    return rx_pon_place(flowid, from, logical, drop, SWITCH_HERE);
}

static inline int switch_vro_is_manage_vlan(uint32_t vlan) {
    return vlan == SWITCH_MANAGE_VLAN || vlan == SWITCH_MANAGE_VLAN_VOICE || vlan == SWITCH_MANAGE_VLAN_INBAND;
}

// Returns 1 when a handler took the frame, SWITCH_OK when it went to the IP stack and an error
// otherwise. The steps run from source to learning, rewrite and handlers, and each failed step
// ends the handling.
int32_t switch_vro_rx_handle(uint32_t channel, uint8_t *packet, npd_pkt_info_t *info, uint32_t length) {
    if (packet == nullptr || info == nullptr || channel > 1u)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d] para is error!\n");
    /* A frame shorter than its Ethernet header has no address to learn or hand on. */
    if (length < SWITCH_CPU_ETH_HEADER_LEN || length > SWITCH_CPU_PKT_BUF_SIZE)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_DEBUG_RX, "[%s %d] frame of %u bytes dropped\r\n", length);
    /* What the handling says is printed once the receive lock is released. */
    SwitchConsoleHold console;
    // The guard is declared after the console hold, so it is destroyed first; that order is what
    // lets the held text come out after the lock is free.
    SwitchLockGuard guard(g_switch_rx_lock);

    /* The header; a frame without a tag leaves its last two bytes zero. */
    uint8_t hdr[16] = {0};
    // A frame of 14 bytes fills only 14 of the 16, and the zeroed rest keeps the VLAN read within
    // the array.
    memcpy(hdr, packet, length < sizeof(hdr) ? length : sizeof(hdr));
    const uint16_t ethtype = switch_cpu_be16(hdr + 12);
    const uint32_t vlan = ethtype == 0x8100 ? (switch_cpu_be16(hdr + 14) & 0x0FFFu) : 0;
    // The four fields are cut to 16 bits here, so the later casts to uint16_t lose nothing.
    const uint32_t src_port = info->src_port & 0xFFFFu;
    const uint32_t gem_port = info->gem_port & 0xFFFFu;
    const uint32_t flowid = info->flowid & 0xFFFFu;
    const uint32_t ptype = info->ptype & 0xFFFFu;
    uint8_t veip = 0;
    /* Frames from the uplinks come without a flow of the pool: nothing to
     * look up (and nothing to report for every such frame). */
    if (flowid < SWITCH_FLOWID_POOL_NUM)
        (void)switch_vro40735_get_veip_index_by_flowid(flowid, &veip);

    bool dumped = false;
    if (switch_debug_on(SWITCH_DEBUG_RX)) {
        uint8_t count = 0;
        // A match alone is not enough: with a count of 10, the eleventh matching frame is no
        // longer dumped.
        if (switch_is_debug_rx_tx(src_port, ptype, hdr, &g_switch_rx_print_debug, &count) &&
            count > g_switch_rx_conut) {
            SWITCH_SAY(SWITCH_ALWAYS,
                       "\r\n [%s %d]:rx old data! tick = %d, vsid = %d, channelid =%d, length =%d,ptype = %d, "
                       "ethtype = %0x, vid = %d, port = %d, gemport id = %d, flowid = %d\r\n",
                       static_cast<int>(switch_get_tickcount()), veip, static_cast<int>(channel),
                       static_cast<int>(length), static_cast<int>(ptype), ethtype, static_cast<int>(vlan),
                       static_cast<int>(src_port), static_cast<int>(gem_port), static_cast<int>(flowid));
            switch_vro_packet_dump(packet, length);
            ++g_switch_rx_conut;
            // Makes the rewritten frame print as well, without taking a second one from the count.
            dumped = true;
        }
    }

    /* Where the packet came from. */
    const bool from_pon =
        !switch_pkt_is_from_nni(src_port) &&
        !(channel == 1 && src_port >= 48 && vlan != SWITCH_MANAGE_VLAN && vlan != SWITCH_MANAGE_VLAN_VOICE);
    // This default serves frames that are not from a PON port. Those are uplink frames, and
    // channel 1 frames from port 48 up unless their VLAN is the management or voice one; the rest
    // must prove their source below.
    uint16_t logical = SWITCH_LPORT_UPLINK;
    if (from_pon) {
        // PON ports are 0 to 23 here. A higher number that was not taken as an uplink has no
        // logical port and is counted as such.
        if (src_port > 23) {
            switch_cpu_count_drop(SWITCH_CPU_DROP_NO_PORT);
            return SWITCH_E_FAIL;
        }
        // Starts as a value that switch_cpu_count_drop() ignores, so a failure that sets no reason
        // is not counted under a wrong one.
        uint32_t drop = SWITCH_CPU_DROP_NUM;
        int32_t rc = switch_vro_rx_pon_source(flowid, src_port, gem_port, &logical, &drop);
        if (rc != SWITCH_OK) {
            switch_cpu_count_drop(drop);
            return rc;
        }
    }

    // Learns the source address, bytes 6 to 11 of the header. It stands after the source check so
    // that a stale frame does not put the address on the wrong flow.
    if (switch_vro_is_manage_vlan(vlan))
        (void)switch_cpu_create_sw_fdb_entry(static_cast<uint16_t>(vlan), hdr + 6, static_cast<uint16_t>(src_port),
                                             static_cast<uint16_t>(flowid), static_cast<uint16_t>(gem_port));

    uint8_t *offered = packet;
    uint32_t offered_length = length;
    // Frames from ports below 48 have their tags rewritten by flow, and the result is read from
    // g_rx_pkt. Frames from higher ports are offered as they came.
    if (src_port < 48) {
        if (length > 0xFFFFu)
            return SWITCH_E_FAIL;
        uint32_t new_length = 0;
        if (switch_cpu_modify_rx_packet_vlan_by_flowid(flowid, gem_port, packet, static_cast<uint16_t>(length),
                                                       &new_length) != SWITCH_OK) {
            switch_cpu_count_drop(SWITCH_CPU_DROP_REWRITE);
            return SWITCH_E_FAIL;
        }
        if (dumped) {
            SWITCH_SAY(SWITCH_ALWAYS, "[%s %d]: rx new data!\n");
            switch_vro_packet_dump(g_rx_pkt, new_length);
        }
        offered = g_rx_pkt;
        offered_length = new_length;
    }

    bep_sll_t *list = g_switch_rx_handler_list;
    if (list == nullptr) {
        SWITCH_SAY_LIMITED("[%s %d] g_switch_rx_handler_list is error!\n");
        switch_cpu_count_drop(SWITCH_CPU_DROP_NO_HANDLER);
        return SWITCH_E_FAIL;
    }
    // The first handler that returns 1 ends the walk, so the others never see the frame. All of
    // them run with the receive lock held, so a slow one also holds up the other channel.
    for (bep_sll_node_t *n = bep_sllGetFirst(list); n != nullptr; n = bep_sllGetNext(list, n, 0)) {
        switch_rx_handler_node *h = reinterpret_cast<switch_rx_handler_node *>(n);
        if (h->handler != nullptr && h->handler(0, logical, offered, offered_length, info) == 1)
            return 1;
    }
    // Comes after the handlers, so they can take a management frame before the IP stack does. The
    // stack gets the receive buffer with its original length, not the rewritten copy.
    if (switch_vro_is_manage_vlan(vlan)) {
        uint32_t up_length = length;
        (void)switch_packet_send2_ipstack(packet, &up_length);
        return SWITCH_OK;
    }
    switch_cpu_count_drop(SWITCH_CPU_DROP_NOT_TAKEN);
    return SWITCH_E_FAIL;
}

/* ------------------------------------------------------------ tasks */

void switch_vro_rx_thread(uintptr_t channel, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                          uintptr_t, uintptr_t, uintptr_t) {
    // Every argument but 0 means channel 1, so the task cannot pick a buffer of one channel and a
    // semaphore of the other.
    const uint32_t ch = channel == 0 ? 0u : 1u;
    uint8_t *buffer = ch == 0 ? g_rx_vro_pkt0 : g_rx_vro_pkt1;
    // Read once at the start of the task, which is why the semaphore must exist before the task is
    // spawned.
    bep_sem_t sem = ch == 0 ? g_sem_rx_channel0 : g_sem_rx_channel1;
    for (;;) {
        bep_semTakeEx(sem, BEP_WAIT_FOREVER, __FILE__, __LINE__);
        // At most one batch is read per wake-up, and it ends early when the channel has no more.
        // The receive interrupt is resumed afterwards in both cases.
        for (uint32_t i = 0; i < SWITCH_CPU_RX_BATCH; ++i) {
            // Goes in as the room in the buffer and comes back as the frame's length, so it is set
            // anew for each packet.
            uint32_t length = SWITCH_CPU_PKT_BUF_SIZE;
            npd_pkt_info_t info{};
            // Clears what the frame before left, so that a short frame is not followed by old
            // bytes.
            memset(buffer, 0, SWITCH_CPU_PKT_BUF_SIZE);
            if (Npd_Api_Cputr_ReceivePkt(ch, buffer, &info, &length) != 0)
                break;
            if (length > SWITCH_CPU_PKT_BUF_SIZE)
                length = SWITCH_CPU_PKT_BUF_SIZE;
            (void)switch_vro_rx_handle(ch, buffer, &info, length);
        }
        (void)Npd_Api_Cputr_RxIntrResume(ch);
    }
}

void switch_vro_rx_polling_thread(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                  uintptr_t, uintptr_t, uintptr_t) {
    for (;;) {
        // The clock rate is in ticks per second, so the product is the poll time in ticks. The
        // wake-ups let frames be read even if no interrupt announced them.
        bep_taskDelayEx(SWITCH_CPU_POLL_SECONDS * static_cast<uint32_t>(bep_sysClkRateGetEx()));
        switch_vro_rx_handler_by_channel(0);
        switch_vro_rx_handler_by_channel(1);
    }
}

void switch_vro_rx_handler_by_channel(uint32_t channel) {
    // Other channel numbers, and a channel whose semaphore is not created yet, are ignored.
    bep_sem_t sem = channel == 0 ? g_sem_rx_channel0 : channel == 1 ? g_sem_rx_channel1 : nullptr;
    if (sem != nullptr)
        bep_semGiveEx(sem, __FILE__, __LINE__);
}

int32_t switch_create_rx_thread(void) {
    // Semaphore first, then the task that waits on it, for each channel. The polling task comes
    // last because it gives both.
    g_sem_rx_channel0 = bep_semBCreateEx(BEP_SEM_Q_PRIORITY, BEP_SEM_EMPTY, __FILE__, __LINE__);
    if (g_sem_rx_channel0 == nullptr) {
        switch_console("g_sem_rx_channel0 alloc fail");
        return SWITCH_E_FAIL;
    }
    if (bep_taskSpawnEx("tNPD_Rx0", SWITCH_CPU_TASK_PRIORITY, SWITCH_CPU_TASK_OPTIONS, SWITCH_CPU_TASK_STACK,
                        switch_vro_rx_thread, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) == -1) {
        switch_console("Rx thread channel0 fail");
        return SWITCH_E_FAIL;
    }
    g_sem_rx_channel1 = bep_semBCreateEx(BEP_SEM_Q_PRIORITY, BEP_SEM_EMPTY, __FILE__, __LINE__);
    if (g_sem_rx_channel1 == nullptr) {
        switch_console("g_sem_rx_channel1 alloc fail");
        return SWITCH_E_FAIL;
    }
    if (bep_taskSpawnEx("tNPD_Rx1", SWITCH_CPU_TASK_PRIORITY, SWITCH_CPU_TASK_OPTIONS, SWITCH_CPU_TASK_STACK,
                        switch_vro_rx_thread, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0) == -1) {
        switch_console("Rx thread channel1 fail");
        return SWITCH_E_FAIL;
    }
    if (bep_taskSpawnEx("tNPD_Rx_Polling", SWITCH_CPU_TASK_PRIORITY, SWITCH_CPU_TASK_OPTIONS, SWITCH_CPU_POLL_STACK,
                        switch_vro_rx_polling_thread, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) == -1) {
        switch_console("tNPD_Rx_Polling fail");
        return SWITCH_E_FAIL;
    }
    return SWITCH_OK;
}

/* ------------------------------------------------------------ transmit */

int32_t switch_packet_send2_ipstack(uint8_t *packet, uint32_t *length) {
    (void)virtualNetDevRecv(packet, length);
    return SWITCH_OK;
}

int32_t switch_cpu_send_packet_inter_port_alloc(uint32_t) { return SWITCH_OK; }

int32_t switch_cpu_log2phy(uint32_t logical, uint16_t *physical) {
    // A conversion function not yet installed and one that fails give the same error, so callers
    // need only one test.
    switch_port_convert_fn convert = g_func_logicport_to_physicalport;
    if (convert == nullptr || convert(logical, physical) != 0)
        return SWITCH_E_PARAM;
    return SWITCH_OK;
}

int32_t switch_cpu_frame_too_short(const uint8_t *frame, uint32_t length) {
    if (frame == nullptr || length < SWITCH_CPU_ETH_HEADER_LEN)
        return 1;
    const bool tagged = switch_cpu_be16(frame + 12) == 0x8100;
    // A tagged frame needs four bytes more than the plain header: with a 14-byte header, 17 bytes
    // with type 0x8100 are too short and 18 are enough.
    return tagged && length < SWITCH_CPU_ETH_HEADER_LEN + 4u ? 1 : 0;
}

int32_t switch_cpu_tx_port_exists(uint32_t phy_port) {
    // The uplinks need no conversion. Any other port exists only if it converts to a logical port
    // from 1 to SWITCH_PON_PORT_NUM; the 16-bit limit is tested before the conversion is called.
    if (switch_pkt_is_from_nni(phy_port))
        return 1;
    uint16_t logical = 0;
    switch_port_convert_fn convert = g_func_physicalport_to_logicport;
    return phy_port <= 0xFFFFu && convert != nullptr && convert(phy_port, &logical) == 0 && logical >= 1 &&
                   logical <= SWITCH_PON_PORT_NUM
               ? 1
               : 0;
}

int32_t switch_vro40735_send_packet(uint32_t unit, tx_info *request) {
    if (request == nullptr) {
        switch_console("Null pointer tx_info!");
        return SWITCH_E_PARAM;
    }
    /* Less than an Ethernet header has no destination to find or tag to restore. */
    if (g_func_logicport_to_physicalport == nullptr || request->length > SWITCH_CPU_TX_MAX_LEN ||
        switch_cpu_frame_too_short(request->pkt, request->length))
        return SWITCH_E_PARAM;
    // Only the low two bits select the mode, so 5 acts as 1. Modes 0 and 2 send nothing and report
    // success.
    const uint32_t mode = request->mode & 0x3u;
    if (mode == 1 && (request->dest_kind < 1 || request->dest_kind > 5))
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_DEBUG_TX, "[%s %d] unknown destination kind %u\r\n", request->dest_kind);

    // Taken after the checks on the request, so a refused one does not wait for a send in
    // progress. The guard frees it on each return below.
    SwitchLockGuard guard(g_switch_tx_lock);
    uint16_t physical = 0;
    int32_t rv = SWITCH_OK;
    switch (mode) {
    case 3:
        // The transmit task sends this way. No destination is looked up here, and the physical
        // port is passed as 0.
        return switch_vro40735_tx_port(unit, 3, 0, request);
    case 1:
        // Kind 1 sends to one logical port, kind 2 to ports 1 to 4, kinds 3 and 5 to the uplink,
        // and kind 4 to ports 1 to 4 and then the uplink.
        switch (request->dest_kind) {
        case 1:
            if (switch_cpu_log2phy(request->port_no, &physical) != SWITCH_OK)
                return SWITCH_E_PARAM;
            return switch_vro40735_tx_port(unit, 1, physical, request);
        case 2:
        case 4:
            for (uint32_t port = 1; port <= 4; ++port) {
                if (switch_cpu_log2phy(port, &physical) != SWITCH_OK)
                    return SWITCH_E_PARAM;
                rv = switch_vro40735_tx_port(unit, 1, physical, request);
            }
            if (request->dest_kind == 4)
                rv += switch_vro40735_tx_port(unit, 1, SWITCH_PPORT_UPLINK, request);
            return rv;
        case 3:
        case 5:
            return switch_vro40735_tx_port(unit, 1, SWITCH_PPORT_UPLINK, request);
        default:
            return SWITCH_E_PARAM;
        }
    default:
        return SWITCH_OK;
    }
}

void switch_vro_tx_thread(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                          uintptr_t, uintptr_t) {
    for (;;) {
        memset(g_tx_pkt, 0, sizeof(g_tx_pkt));
        // The frame starts after some free bytes, so that something can be put before it without
        // moving it.
        uint8_t *start = g_tx_pkt + SWITCH_CPU_TX_HEADROOM;
        uint32_t length = SWITCH_CPU_PKT_BUF_SIZE - SWITCH_CPU_TX_HEADROOM;
        // Start and length go by address because the call may change both; the values it leaves
        // are checked next.
        int32_t rv = virtualNetDevSend(g_tx_pkt, SWITCH_CPU_PKT_BUF_SIZE, &start, &length);
        // The start is tested before the length, because the room left is the distance from start
        // to the buffer's end and makes sense only for a start inside it.
        if (rv != 0 || start < g_tx_pkt || start > g_tx_pkt + SWITCH_CPU_PKT_BUF_SIZE ||
            length > static_cast<uint32_t>(g_tx_pkt + SWITCH_CPU_PKT_BUF_SIZE - start)) {
            // Only negative results are reported. A positive one just waits a tick and tries
            // again.
            if (rv < 0)
                SWITCH_SAY_PLAIN(SWITCH_DEBUG_TX, "read packt fail, rv = %d,!!!!!!!\n", static_cast<int>(rv));
            /* A device that keeps failing must not make the task spin. */
            bep_taskDelayEx(1);
            continue;
        }
        tx_info request;
        // Zeroed first, so the fields not set below do not carry stack contents into the send.
        memset(&request, 0, sizeof(request));
        request.mode = 3;
        request.pkt = start;
        request.length = length;
        (void)switch_vro40735_send_packet(0, &request);
    }
}

// One task only: g_tx_pkt is filled outside the transmit lock, so a second task would overwrite
// the frame of the first.
int32_t switch_create_tx_thread(void) {
    if (bep_taskSpawnEx("tNPD_Tx", SWITCH_CPU_TASK_PRIORITY, SWITCH_CPU_TASK_OPTIONS, SWITCH_CPU_TASK_STACK,
                        switch_vro_tx_thread, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) == -1) {
        switch_console("Tx thread fail");
        return SWITCH_E_FAIL;
    }
    return SWITCH_OK;
}

/* ------------------------------------------------------------ start-up */

int32_t switch_vro_cpu_init(uint32_t) {
    if (s_switch_cpu_started)
        return SWITCH_OK;
    // Each lock is created only if it is missing, so a start-up repeated after a failure keeps the
    // ones already made.
    if (g_switch_tx_lock == nullptr) {
        g_switch_tx_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
        if (g_switch_tx_lock == nullptr) {
            switch_console("semMCreate g_switch_tx_lock failed!\r");
            return SWITCH_E_FAIL;
        }
    }
    if (g_switch_rx_lock == nullptr) {
        g_switch_rx_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
        if (g_switch_rx_lock == nullptr) {
            switch_console("semMCreate g_switch_rx_lock failed!\r");
            return SWITCH_E_FAIL;
        }
    }
    if (g_switch_acl_lock == nullptr) {
        g_switch_acl_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
        if (g_switch_acl_lock == nullptr) {
            switch_console("semMCreate g_switch_acl_lock failed!\r");
            return SWITCH_E_FAIL;
        }
    }
    if (g_switch_cpu_fdb_lock == nullptr) {
        g_switch_cpu_fdb_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
        if (g_switch_cpu_fdb_lock == nullptr) {
            switch_console("semMCreate g_switch_cpu_fdb_lock failed!\r");
            return SWITCH_E_FAIL;
        }
    }
    // From here on all four locks exist. Buffers, the address table and the device's tag handlers
    // are made ready before the tasks start, since a packet can arrive as soon as they run.
    switch_zero_table(g_rx_vro_pkt0, sizeof(g_rx_vro_pkt0));
    switch_zero_table(g_rx_vro_pkt1, sizeof(g_rx_vro_pkt1));
    switch_zero_table(g_rx_pkt, sizeof(g_rx_pkt));
    switch_zero_table(g_tx_pkt, sizeof(g_tx_pkt));
    switch_cpu_fdb_clear();

    (void)virtualNetDevPktHandlerRxAdd(SWITCH_CPU_VNETDEV_PRIORITY, vnetdev_default_vlan_remove);
    (void)virtualNetDevPktHandlerTxAdd(SWITCH_CPU_VNETDEV_PRIORITY, vnetdev_default_vlan_add);

    s_switch_cpu_started = 1;
    (void)switch_create_rx_thread();
    (void)switch_create_tx_thread();
    return SWITCH_OK;
}

} /* extern "C" */
