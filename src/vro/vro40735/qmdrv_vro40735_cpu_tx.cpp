/*
 * CPU packet path: the one-packet send (destination choice and the send
 * record handed to the processor) and the VLAN rewrites of a frame by the
 * rule of its flow, downstream for sending and upstream for receiving.
 */
#include <string.h>

#include "npd_api.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_cpu.h"
#include "vro_services.h"

extern "C" {

// Chooses how a frame from the CPU leaves the switch and fits its VLAN tags to the flow it takes.
// switch_vro40735_tx_port copies the frame into this buffer, looks its destination MAC up in the
// software FDB and then in the processor's own table, and hands the result to switch_cpu_tx_send,
// which fills the send record. The buffer is shared between sends, so g_switch_tx_lock is held
// from the copy until the driver call has returned. The receive rewrite is separate: it builds its
// frame in g_rx_pkt and takes no lock, so its caller must keep other users out of that buffer.
uint8_t g_tx_vro_otag_pkt[SWITCH_CPU_PKT_BUF_SIZE];

static inline uint16_t switch_cpu_tx_be16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Writes the four bytes in network order whatever the CPU's byte order: type 0x8100 with control
// 0xA064 becomes 81 00 A0 64, which is priority 5 and VLAN 100.
static inline void switch_cpu_put_tag(uint8_t *p, uint16_t type, uint16_t control) {
    p[0] = static_cast<uint8_t>(type >> 8);
    p[1] = static_cast<uint8_t>(type);
    p[2] = static_cast<uint8_t>(control >> 8);
    p[3] = static_cast<uint8_t>(control);
}

/* Bytes a rule's strip or add count stands for (0-2 tags). */
static inline uint32_t switch_cpu_tag_bytes(uint32_t count) { return count == 1 ? 4u : count == 2 ? 8u : 0u; }

/* ------------------------------------------------------------ rewrites */

int32_t switch_cpu_modify_tx_packet_vlan_by_flowid(uint32_t flowid, const uint8_t *frame, uint32_t length, uint8_t *out,
                                                   uint32_t *out_length) {
    if (frame == nullptr || out == nullptr || out_length == nullptr)
        return SWITCH_E_FAIL;
    npd_vlan_oper_t rule;
    memset(&rule, 0, sizeof(rule));
    if (Npd_Api_Flow_GetDnVlanOperRule(flowid, &rule) != 0) {
        SWITCH_SAY_LIMITED("[%s %d] Npd_Api_Flow_GetDnVlanOperRule is error!\n");
        return SWITCH_E_FAIL;
    }
    npd_pri_policy_t policy;
    memset(&policy, 0, sizeof(policy));
    if (Npd_Api_Flow_GetFlowPriPolicy(flowid, SWITCH_FLOW_DIR_DN, &policy) != 0) {
        SWITCH_SAY_LIMITED("[%s %d] Npd_Api_Flow_GetFlowPriPolicy is error!\n");
        return SWITCH_E_FAIL;
    }
    const uint32_t added = switch_cpu_tag_bytes(rule.add_rule);
    const uint32_t removed = switch_cpu_tag_bytes(rule.rm_rule);
    if (length < 12 + removed || 12 + added + (length - 12 - removed) > SWITCH_CPU_PKT_BUF_SIZE) {
        SWITCH_SAY_LIMITED("[%s %d] frame of %u bytes does not fit the rule of flow %u, dropped\n", length, flowid);
        return SWITCH_E_FAIL;
    }
    /* Priorities first: the frame's own tags are read before out is written. */
    uint16_t outer_pri = 0, inner_pri = 0;
    if (policy.src1 == 4)
        outer_pri = static_cast<uint16_t>(policy.pri[0] * 8192u);
    else if (policy.src1 == 1 && length >= 16)
        outer_pri = static_cast<uint16_t>(switch_cpu_tx_be16(frame + 14) & 0xF000u);
    if (policy.src2 == 4)
        inner_pri = static_cast<uint16_t>(policy.pri[1] * 8192u);
    else if (policy.src2 == 1 && length >= 20)
        inner_pri = static_cast<uint16_t>(switch_cpu_tx_be16(frame + 18) & 0xF000u);

    memmove(out + 12 + added, frame + 12 + removed, length - 12 - removed);
    memmove(out, frame, 12);
    if (added >= 4)
        switch_cpu_put_tag(out + 12, 0x8100, static_cast<uint16_t>((rule.vlan1 & 0x0FFFu) | outer_pri));
    if (added == 8)
        switch_cpu_put_tag(out + 16, 0x8100, static_cast<uint16_t>((rule.vlan2 & 0x0FFFu) | inner_pri));
    *out_length = length + added - removed;
    return SWITCH_OK;
}

int32_t switch_cpu_modify_rx_packet_vlan_by_flowid(uint32_t flowid, uint32_t gem_port, const uint8_t *frame,
                                                   uint16_t length, uint32_t *out_length) {
    if (frame == nullptr || out_length == nullptr)
        return SWITCH_E_FAIL;
    npd_vlan_oper_t rule;
    memset(&rule, 0, sizeof(rule));
    if (Npd_Api_Flow_GetUpVlanOperRule(flowid, &rule) != 0) {
        SWITCH_SAY_LIMITED("[%s %d] Npd_Api_Flow_GetUpVlanOperRule is error!\n");
        return SWITCH_E_FAIL;
    }
    /* The GEM tag, then the rule's tags; the frame follows past the tags it strips. */
    const uint32_t added = switch_cpu_tag_bytes(rule.add_rule);
    const uint32_t skip = 12 + switch_cpu_tag_bytes(rule.rm_rule);
    if (length < skip) {
        SWITCH_SAY_LIMITED("[%s %d] frame of %u bytes too short for the rule of flow %u, dropped\n",
                           static_cast<unsigned>(length), flowid);
        return SWITCH_E_FAIL;
    }
    const uint32_t total = 16 + added + (length - skip);
    if (total > SWITCH_CPU_PKT_BUF_SIZE) {
        SWITCH_SAY_LIMITED("[%s %d] frame of %u bytes too long for the receive buffer, dropped\n",
                           static_cast<unsigned>(length));
        return SWITCH_E_FAIL;
    }
    memmove(g_rx_pkt + 16 + added, frame + skip, length - skip);
    memmove(g_rx_pkt, frame, 12);
    switch_cpu_put_tag(g_rx_pkt + 12, 0x9200, static_cast<uint16_t>(gem_port));
    if (added >= 4)
        switch_cpu_put_tag(g_rx_pkt + 16, 0x8100, rule.vlan1);
    if (added == 8)
        switch_cpu_put_tag(g_rx_pkt + 20, 0x8100, rule.vlan2);
    *out_length = total;
    return SWITCH_OK;
}

/* ------------------------------------------------------------ one send */

/* Hands one frame to the processor; 0, or -1 after logging the driver's code. */
int32_t switch_cpu_tx_send(const char *func, int line, uint32_t mode, uint32_t flowid, uint32_t phy_port,
                           uint32_t tunnel, const uint8_t *frame, uint32_t length) {
    npd_send_param_t param;
    memset(&param, 0, sizeof(param));
    param.mode = mode;
    if (mode == NPD_SEND_BY_FLOW) {
        param.flowid = flowid;
    } else {
        param.phy_port = phy_port;
        if (mode == NPD_SEND_TO_GEM) {
            param.tunnel = tunnel;
            param.bc_tunnel = (tunnel == 4094 || tunnel == 4095) ? 1u : 0u;
        }
    }
    uint32_t len = length;
    uint32_t rc = Npd_Api_Cputr_SendPkt(0, &param, frame, &len);
    if (rc != 0) {
        qmdrv_switch_log(SWITCH_LOG_ERROR, "[%s %d] call Npd_Api_Cputr_SendPkt ret:%d failed!\n", func, line,
                         static_cast<int>(rc));
        return SWITCH_E_FAIL;
    }
    return SWITCH_OK;
}

#define SWITCH_CPU_SEND(mode, flow, port, tunnel, frame, length)                                                       \
    switch_cpu_tx_send(__func__, __LINE__, (mode), (flow), (port), (tunnel), (frame), (length))

int32_t switch_vro40735_tx_port(uint32_t volt, uint32_t type, uint32_t phy_port, tx_info *request) {
    if (request == nullptr || request->pkt == nullptr || request->length > SWITCH_CPU_TX_MAX_LEN ||
        switch_cpu_frame_too_short(request->pkt, request->length))
        return SWITCH_E_FAIL;
    /* The volt names the VS VLAN looked up; a port no frame can reach is refused. */
    if (volt >= SWITCH_VOLT_NUM || (type == 1 && !switch_cpu_tx_port_exists(phy_port)))
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_DEBUG_TX, "[%s %d] Input error for volt=%u type=%u phy_port=%u\r\n", volt,
                      type, phy_port);
    SwitchLockGuard guard(g_switch_tx_lock);

    /* The copy: every send goes out of it, padded to the shortest frame. */
    uint8_t *copy = g_tx_vro_otag_pkt;
    memset(copy, 0, SWITCH_CPU_PKT_BUF_SIZE);
    const uint32_t given_length = request->length;
    memcpy(copy, request->pkt, given_length);
    const uint32_t length = given_length < SWITCH_CPU_MIN_FRAME ? SWITCH_CPU_MIN_FRAME : given_length;

    const uint32_t pck_vid = switch_cpu_tx_be16(copy + 12) == 0x8100 ? (switch_cpu_tx_be16(copy + 14) & 0x0FFFu) : 0;
    const uint16_t vs_vlan = static_cast<uint16_t>(((volt & 0xFFu) << 12) + pck_vid);
    uint8_t dmac[6];
    memcpy(dmac, copy, sizeof(dmac));

    bool traced = false;
    if (switch_debug_on(SWITCH_DEBUG_TX)) {
        uint8_t count = 0;
        if (switch_is_debug_rx_tx(65535, 255, copy, &g_switch_tx_print_debug, &count) && count > g_switch_tx_conut) {
            traced = true;
            SWITCH_SAY(SWITCH_ALWAYS,
                       "[%s, %d], tick = %d, volt_id =%d, length = %d, port type = %d, port = %d, vlan = %d,"
                       "tunnelid = %d, flow_type = %d, pck_vid = %d, down_type = %d,tunnelid= %d,vs_vlanid = %d\r\n",
                       static_cast<int>(switch_get_tickcount()), static_cast<int>(volt), static_cast<int>(length),
                       static_cast<int>(type), static_cast<int>(phy_port), static_cast<int>(request->vlan),
                       static_cast<int>(request->tunnel_id), static_cast<int>(request->dest_kind),
                       static_cast<int>(pck_vid), static_cast<int>(request->down_type),
                       static_cast<int>(request->tunnel_id), static_cast<int>(vs_vlan));
            switch_vro_packet_dump(copy, length);
            ++g_switch_tx_conut;
        }
    }

    uint16_t port = 0, flowid = 0, gem = 0;
    if (type == 3) {
        bool found = switch_cpu_search_sw_fdb_entry(static_cast<uint16_t>(pck_vid), dmac, &port, &flowid, &gem) ==
                         SWITCH_OK ||
                     switch_search_sw_fdb_entry_bysdk(vs_vlan, dmac, &port, &flowid) == SWITCH_OK;
        if (found && switch_pkt_is_from_nni(port)) {
            if (traced)
                SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, !!!!!!!!!!!!!!!!!!!!!!!!!!, port_no = %d \n", port);
            return SWITCH_CPU_SEND(NPD_SEND_TO_PORT, 0, port, 0, copy, length);
        }
        if (found) {
            if (traced)
                SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, !!!!!!!!!!!!!!!!!!!!!!!!!!, flowid = %d,\n", flowid);
            uint32_t new_length = 0;
            if (switch_cpu_modify_tx_packet_vlan_by_flowid(flowid, request->pkt, given_length, copy, &new_length) !=
                SWITCH_OK) {
                switch_cpu_count_drop(SWITCH_CPU_DROP_TX_RULE);
                return SWITCH_E_FAIL;
            }
            if (new_length < SWITCH_CPU_MIN_FRAME) {
                memset(copy + new_length, 0, SWITCH_CPU_MIN_FRAME - new_length);
                new_length = SWITCH_CPU_MIN_FRAME;
            }
            return SWITCH_CPU_SEND(NPD_SEND_BY_FLOW, flowid, 0, 0, copy, new_length);
        }
        if (traced)
            SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, !!!!!!!!!!!!!!!!!!!!!!!!!, unknow pkt flood! \n");
        if (SWITCH_CPU_SEND(NPD_SEND_TO_PORT, 0, SWITCH_PPORT_UPLINK, 0, copy, length) != SWITCH_OK)
            return SWITCH_E_FAIL;
        for (uint32_t logical = 1; logical <= SWITCH_PON_LOGIC_PORT_NUM; ++logical) {
            uint16_t physical = 0;
            if (switch_cpu_log2phy(logical, &physical) != SWITCH_OK) {
                SWITCH_LOG_AT(SWITCH_LOG_ERROR, "[%s %d] port map failed\n");
                continue;
            }
            /* The frame as given: the copy holds it unchanged (and padded). */
            if (SWITCH_CPU_SEND(NPD_SEND_TO_GEM, 0, physical, 4094, copy, length) != SWITCH_OK)
                return SWITCH_E_FAIL;
        }
        return SWITCH_OK;
    }
    if (type == 1) {
        if (switch_pkt_is_from_nni(phy_port))
            return SWITCH_CPU_SEND(NPD_SEND_TO_PORT, 0, phy_port, 0, copy, length);
        bool found = switch_cpu_search_sw_fdb_entry(static_cast<uint16_t>(pck_vid), dmac, &port, &flowid, &gem) ==
                         SWITCH_OK ||
                     switch_search_sw_fdb_entry_bysdk(vs_vlan, dmac, &port, &flowid) == SWITCH_OK;
        if (found) {
            SWITCH_SAY(SWITCH_DEBUG_TX,
                       "[%s, %d],port type = %d,port_no = %d,vlan = %d,flowid=%d,tunnelid =%d,flow_type=%d,"
                       "                        pck_vid=%d,gemport_id = %d\r\n",
                       static_cast<int>(type), static_cast<int>(phy_port), static_cast<int>(request->vlan),
                       static_cast<int>(flowid), static_cast<int>(request->tunnel_id),
                       static_cast<int>(request->dest_kind), static_cast<int>(pck_vid), static_cast<int>(gem));
            if (traced)
                SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, !!!!!!!!!!!!!!!!!!!!!!!!!!, flowid = %d\n", flowid);
            return SWITCH_CPU_SEND(NPD_SEND_BY_FLOW, flowid, 0, 0, copy, length);
        }
        return SWITCH_CPU_SEND(NPD_SEND_TO_GEM, 0, phy_port, request->tunnel_id, copy, length);
    }
    return SWITCH_OK;
}

} /* extern "C" */
