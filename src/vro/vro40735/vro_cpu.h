/*
 * CPU packet path (internal): receive tasks and handlers, the send
 * operation, the CPU software FDB, the management modes and the VLAN
 * rewrites by flow.
 *
 * Locks: g_switch_rx_lock is held for the handling of one received packet,
 * g_switch_tx_lock by every send (taken again by the one-packet send).
 * g_switch_cpu_fdb_lock guards the software FDB and its index; it is taken
 * last, inside either of the two, and nothing is called while it is held.
 */
#ifndef VRO_CPU_H
#define VRO_CPU_H

#include <stdint.h>

#include "bep_os.h"
#include "npd_api.h"
#include "qmdrv_switch_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Node of the receive-handler list: the list's links, a priority, the handler. */
typedef struct switch_rx_handler_node {
    bep_sll_node_t node;
    uint8_t priority;
    switch_rx_handler_t handler;
} switch_rx_handler_node;

/* Receive handlers in descending priority; created on first registration. */
extern bep_sll_t *g_switch_rx_handler_list;

/* ------------------------------------------------------------ buffers */
#define SWITCH_CPU_PKT_BUF_SIZE 2500u /* every packet buffer of the path */
#define SWITCH_CPU_TX_HEADROOM 200u   /* the transmit task's frame starts here */
#define SWITCH_CPU_TX_MAX_LEN 2400u   /* longest frame of a send request */
#define SWITCH_CPU_MIN_FRAME 64u      /* shorter frames are padded */
#define SWITCH_CPU_ETH_HEADER_LEN 14u /* shorter frames are refused or dropped */
#define SWITCH_CPU_RX_BATCH 16u       /* packets taken per wake-up */
#define SWITCH_CPU_TASK_PRIORITY 90
#define SWITCH_CPU_TASK_OPTIONS 8
#define SWITCH_CPU_TASK_STACK 0x300000u
#define SWITCH_CPU_POLL_STACK 65535u
#define SWITCH_CPU_POLL_SECONDS 10u
#define SWITCH_CPU_VNETDEV_PRIORITY 10u

/* Management VLANs of the card. */
#define SWITCH_MANAGE_VLAN_VOICE 4087u
#define SWITCH_MANAGE_VLAN 4089u
#define SWITCH_MANAGE_VLAN_INBAND 4091u

extern uint8_t g_rx_vro_pkt0[SWITCH_CPU_PKT_BUF_SIZE];
extern uint8_t g_rx_vro_pkt1[SWITCH_CPU_PKT_BUF_SIZE];
extern uint8_t g_rx_pkt[SWITCH_CPU_PKT_BUF_SIZE];          /* receive rewrite */
extern uint8_t g_tx_pkt[SWITCH_CPU_PKT_BUF_SIZE];          /* transmit task */
extern uint8_t g_tx_vro_otag_pkt[SWITCH_CPU_PKT_BUF_SIZE]; /* copy of every sent frame */

extern bep_sem_t g_switch_rx_lock;
extern bep_sem_t g_switch_tx_lock;
extern bep_sem_t g_switch_cpu_fdb_lock;
extern bep_sem_t g_sem_rx_channel0;
extern bep_sem_t g_sem_rx_channel1;

/* ------------------------------------------------------------ debug filter */
/*
 * Dump filter of the receive or the transmit path (10 bytes).  A packet
 * matches when all is 1, or its port, its packet type (transmit: Ethernet
 * type) or its 802.1Q VLAN equals the filter's; at most count matching
 * packets are dumped.
 */
typedef struct switch_cpu_debug_filter {
    uint16_t vlan; /* 65535 none */
    uint16_t port;
    uint16_t ptype; /* packet type (receive) or Ethernet type (transmit) */
    uint8_t count;
    uint8_t all;
    uint8_t rsv[2];
} switch_cpu_debug_filter;

extern switch_cpu_debug_filter g_switch_rx_print_debug;
extern switch_cpu_debug_filter g_switch_tx_print_debug;
extern uint32_t g_switch_rx_conut;
extern uint32_t g_switch_tx_conut;

/* enable 1 copies the filter (null: cleared), 0 clears it; the dump counter restarts. */
void switch_enable_rx_debug(const switch_cpu_debug_filter *filter, uint32_t enable);
void switch_enable_tx_debug(const switch_cpu_debug_filter *filter, uint32_t enable);
/* Clears a filter and sets its VLAN to 65535. */
void switch_cpu_debug_struct_init(switch_cpu_debug_filter *filter);
/* 1 when the packet matches the filter (count written to *count), else 0.
 * packet holds at least 16 bytes, or is null (no VLAN match). */
int32_t switch_is_debug_rx_tx(uint32_t port, uint32_t ptype, const uint8_t *packet,
                              const switch_cpu_debug_filter *filter, uint8_t *count);
/* Hex dump of a frame on the console. */
void switch_vro_packet_dump(const uint8_t *packet, uint32_t length);

/* ------------------------------------------------------------ dropped frames */
/*
 * Frames the CPU path dropped after taking them, by reason (one counter
 * each, read by "show stats_switch cputr").  A frame refused as bad input
 * (no frame, a length out of range, a channel that does not exist) is not
 * counted.
 */
enum switch_cpu_drop_reason {
    SWITCH_CPU_DROP_STALE = 0,  /* its source port or GEM port is not its flow's (the flow changed hands) */
    SWITCH_CPU_DROP_NO_FLOW,    /* its flow is gone */
    SWITCH_CPU_DROP_NO_MAPPING, /* its flow's tunnel has no GEM mapping */
    SWITCH_CPU_DROP_NO_PORT,    /* its port could not be converted, or is not a PON port */
    SWITCH_CPU_DROP_REWRITE,    /* its flow's upstream rule could not be applied */
    SWITCH_CPU_DROP_NO_HANDLER, /* no receive handler was registered */
    SWITCH_CPU_DROP_NOT_TAKEN,  /* no handler took it, and it is not for the IP stack */
    SWITCH_CPU_DROP_TX_RULE,    /* a send: its destination flow's rules could not be read or applied */
    SWITCH_CPU_DROP_NUM
};
extern uint32_t g_switch_cpu_drop_count[SWITCH_CPU_DROP_NUM];
/* Counts a dropped frame (any task). */
void switch_cpu_count_drop(uint32_t reason);
/* The count of a reason (0 for one that does not exist); clear sets them all to 0. */
uint32_t switch_cpu_drop_count(uint32_t reason);
void switch_cpu_clear_drops(void);
/* Name of a reason as the show command prints it, or null. */
const char *switch_cpu_drop_name(uint32_t reason);

/* ------------------------------------------------------------ receive */
int32_t switch_vro_cpu_init(uint32_t unit);
int32_t switch_create_rx_thread(void);
/* Notification callback given to the processor driver for both channels. */
void switch_vro_rx_handler_by_channel(uint32_t channel);
/* Handles one received packet under g_switch_rx_lock: 0 handled or given to
 * the IP stack, 1 consumed by a handler, negative when dropped.  Channels
 * are 0 and 1.  Its console lines are printed after the lock is released. */
int32_t switch_vro_rx_handle(uint32_t channel, uint8_t *packet, npd_pkt_info_t *info, uint32_t length);
/* True for the physical uplink ports 52 and 48. */
int32_t switch_pkt_is_from_nni(uint32_t port);
/* Milliseconds of the monotonic clock, 32 bits. */
uint32_t switch_get_tickcount(void);
/* Logical port of a packet from a PON port, through its flow: 0, -1, -4. */
int32_t switch_vro_rx_pon_logical_port(uint32_t flowid, uint16_t *logical);
/* The same for a received frame, which must also have come from its flow's
 * tunnel: the source port and GEM port of its packet information equal the
 * flow's GEM mapping.  0, -1 (dropped, *drop tells why) or -4 (no port
 * conversion, *drop SWITCH_CPU_DROP_NO_PORT). */
int32_t switch_vro_rx_pon_source(uint32_t flowid, uint32_t src_port, uint32_t gem_port, uint16_t *logical,
                                 uint32_t *drop);
/* Task entries: a receive task (first argument the channel), the poll, the transmit task. */
void switch_vro_rx_thread(uintptr_t channel, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6,
                          uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10);
void switch_vro_rx_polling_thread(uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6,
                                  uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10);
void switch_vro_tx_thread(uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6,
                          uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10);
/* veip index (1-16) of a pool flow: 0, -4 (flow >= 16368 or null out), -7 none. */
int32_t switch_vro40735_get_veip_index_by_flowid(uint32_t flowid, uint8_t *veip_index);

/* ------------------------------------------------------------ transmit */
int32_t switch_packet_send2_ipstack(uint8_t *packet, uint32_t *length);
int32_t switch_create_tx_thread(void);
int32_t switch_cpu_send_packet_inter_port_alloc(uint32_t value);
/* Logical to physical port with the registered conversion: 0, or -4. */
int32_t switch_cpu_log2phy(uint32_t logical, uint16_t *physical);
/* True for a frame too short to send: less than its addresses and type, or
 * a tagged frame (type 0x8100 at byte 12) without a type after its tag. */
int32_t switch_cpu_frame_too_short(const uint8_t *frame, uint32_t length);
/* True for a physical port a frame can be sent to: an uplink, or the
 * physical port of a PON port (registered conversion). */
int32_t switch_cpu_tx_port_exists(uint32_t phy_port);
/* Hands one frame to the processor (send mode 3 flow, 5 port, 6 port and
 * tunnel); 0, or -1 with the driver's code logged under func and line. */
int32_t switch_cpu_tx_send(const char *func, int line, uint32_t mode, uint32_t flowid, uint32_t phy_port,
                           uint32_t tunnel, const uint8_t *frame, uint32_t length);
/* One send: type 3 finds the destination, type 1 sends to the physical port.
 * 0 or -1; -4 for a volt of 8 or more, or (type 1) a port no frame can be
 * sent to. */
int32_t switch_vro40735_tx_port(uint32_t volt, uint32_t type, uint32_t phy_port, tx_info *request);
/* Downstream rewrite for a flow into out (SWITCH_CPU_PKT_BUF_SIZE bytes that
 * already hold a copy of the frame).  0 or -1. */
int32_t switch_cpu_modify_tx_packet_vlan_by_flowid(uint32_t flowid, const uint8_t *frame, uint32_t length, uint8_t *out,
                                                   uint32_t *out_length);
/* Upstream rewrite for a flow into g_rx_pkt, a tag carrying the GEM port in
 * front.  0, or -1 (driver failure, or a frame too short for the rule or too
 * long for the buffer: dropped). */
int32_t switch_cpu_modify_rx_packet_vlan_by_flowid(uint32_t flowid, uint32_t gem_port, const uint8_t *frame,
                                                   uint16_t length, uint32_t *out_length);

/* ------------------------------------------------------------ software FDB */
#define SWITCH_CPU_FDB_NUM 8192u

typedef struct switch_cpu_mac_entry {
    uint8_t used;
    uint8_t mac[6];
    uint8_t rsv;
    uint16_t port; /* physical port of reception */
    uint16_t flowid;
    uint16_t vlan;
    uint16_t gem_port;
} switch_cpu_mac_entry;

extern switch_cpu_mac_entry g_vro_cpu_mac_group[SWITCH_CPU_FDB_NUM];
extern uint16_t g_vro_cpu_mac_index; /* entries handed out, at most SWITCH_CPU_FDB_NUM */

/* Clears the table, its index and the count. */
void switch_cpu_fdb_clear(void);
/* 0 with the entry's index, -7 not found, -1 null pointer. */
int32_t switch_cpu_get_fdb_entry(uint16_t vlan, const uint8_t *mac, uint16_t *index);
/* Writes the count and moves it on (it stops at the table's size); 0, -1 null. */
int32_t switch_cpu_get_fdb_alloc_inex(uint16_t *index);
/* Records where an address was seen; 0, -1 null address. */
int32_t switch_cpu_create_sw_fdb_entry(uint16_t vlan, const uint8_t *mac, uint16_t port, uint16_t flowid,
                                       uint16_t gem_port);
/* 0 with the entry's port, flow and GEM port; -7 unknown (nothing written); -1 null. */
int32_t switch_cpu_search_sw_fdb_entry(uint16_t vlan, const uint8_t *mac, uint16_t *port, uint16_t *flowid,
                                       uint16_t *gem_port);
/* Asks the processor's MAC table: 0 with port and flow, -1 otherwise. */
int32_t switch_search_sw_fdb_entry_bysdk(uint16_t vsvlan, const uint8_t *mac, uint16_t *port, uint16_t *flowid);
int32_t switch_vro40735_show_cpu_soft_fdb(void);

/* ------------------------------------------------------------ management modes */
extern switch_manage_mode_t g_manage_mode;

#ifdef __cplusplus
}
#endif

#endif /* VRO_CPU_H */
