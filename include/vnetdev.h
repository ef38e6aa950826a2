/*
 * Virtual network device of the host: the path between the card's CPU
 * packet handling and the host's IP stack.  The host process supplies these
 * functions; on a development host the stand-in in platform/vnetdev does.
 */
#ifndef VNETDEV_H
#define VNETDEV_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Frame handler of the device.  *packet points at an Ethernet frame of
 * *length bytes with `headroom` writable bytes in front of it.  A handler
 * may rewrite the frame in place and move *packet back by at most headroom
 * bytes (or forward); it updates *packet and *length.  0 passes the frame
 * on, any other value drops it.
 */
typedef int32_t (*vnetdev_pkt_handler_t)(uint8_t **packet, uint32_t *length, uint32_t headroom);

/*
 * Handlers run on every frame going up to the IP stack (Rx) or coming down
 * from it (Tx), in descending priority; a handler of equal priority runs
 * after the ones registered before it.  0, or -1 for a null handler.
 */
int32_t virtualNetDevPktHandlerRxAdd(uint32_t priority, vnetdev_pkt_handler_t handler);
int32_t virtualNetDevPktHandlerTxAdd(uint32_t priority, vnetdev_pkt_handler_t handler);

/*
 * Hands a frame received by the card to the host's IP stack.  The device
 * copies the frame; the caller's buffer is not changed.  0, or -1 for a null
 * pointer or an empty or oversized frame.
 */
int32_t virtualNetDevRecv(uint8_t *packet, uint32_t *length);

/*
 * Waits until the IP stack has a frame for the card and fills the caller's
 * buffer with it.  buffer/size: the whole buffer.  On entry *packet points
 * into the buffer where the frame is to start and *length is the room from
 * there; the bytes between buffer and *packet are headroom the Tx handlers
 * may use to grow the frame at its front.  On success (0) *packet and
 * *length describe the frame, which lies within the buffer.  -1: bad
 * arguments or the device was shut down; -2: the frame did not fit (it is
 * dropped); -3: a Tx handler dropped the frame.
 */
int32_t virtualNetDevSend(uint8_t *buffer, uint32_t size, uint8_t **packet, uint32_t *length);

/*
 * The host's default VLAN handlers (vnetdev_pkt_handler_t).
 * vnetdev_default_vlan_remove: a frame carrying an 802.1Q tag (type 0x8100
 *   at byte 12) loses that tag in place: the two addresses move four bytes
 *   forward and the frame starts four bytes later.  Other frames pass as
 *   they are.
 * vnetdev_default_vlan_add: an untagged frame gets the tag of the host's
 *   management VLAN (priority 0) after its addresses, in place: the
 *   addresses move four bytes back into the headroom.  A frame that is
 *   already tagged passes as it is; one without four bytes of headroom is
 *   dropped.
 * Both drop (non-zero) a null frame or one shorter than its addresses.
 */
int32_t vnetdev_default_vlan_add(uint8_t **packet, uint32_t *length, uint32_t headroom);
int32_t vnetdev_default_vlan_remove(uint8_t **packet, uint32_t *length, uint32_t headroom);

#ifdef __cplusplus
}
#endif

#endif /* VNETDEV_H */
