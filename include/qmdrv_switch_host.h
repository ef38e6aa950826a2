/**
 * @file qmdrv_switch_host.h
 * @brief Run-time calls of the control process outside the dispatch table.
 *
 * Besides the API of qmdrv_switch_api.h, the control process owes the library
 * a few calls at run time, and may make a few more.  The log hook, the console
 * sink and the log level are set with the calls of qmdrv_switch_log.h; the
 * port conversions can be replaced with the registrations of
 * qmdrv_switch_port.h.  docs/integration.md lists every duty in order.
 *
 * **Must**: report every link change of an uplink (physical ports 52 and 48)
 * with switch_set_load_balance_port_link().  Nothing inside the library
 * watches the uplinks' links: without these reports the uplinks are never
 * aggregated and never fail over.
 *
 * @code
 * // In the control process's port-event handler:
 * void on_uplink_link_change(uint32_t phy_port, int up)
 * {
 *     uint32_t link = up ? 1u : 0u;
 *     if (switch_set_load_balance_port_link(phy_port, &link) != QMDRV_OK)
 *         report("uplink %u: link mode not applied", phy_port);
 * }
 * @endcode
 */
#ifndef QMDRV_SWITCH_HOST_H
#define QMDRV_SWITCH_HOST_H

#include <stdint.h>

#include "qmdrv_switch_result.h"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @brief Reports a link change of one uplink and applies the uplink link mode.
 *
 * Call it from the control process every time the link of physical port 52
 * or 48 goes up or down, after stage 1 of start-up.  It reads the other
 * uplink's link from the processor driver and decides, under the uplink lock:
 * - both up: the switch mode (0, 52), then both uplinks joined in one inner
 *   aggregation group (members 52, 53, 48, 49; traffic shared); the library
 *   records the uplinks as aggregated;
 * - only 52 up: the switch mode (1, 55), then the link mode "normal" on
 *   port 52 alone; only 48 up: the switch mode (1, 48), then the same;
 * - both down: nothing is programmed.
 *
 * Reports of other ports are accepted and change nothing.  With the `param`
 * debug flag the report is traced on the console.  Reentrant: two reports at
 * once end in the state of the later one.  May be called from any thread,
 * a receive handler included, but not from the log hook or the console sink.
 * @param port physical port of the uplink: 52 or 48 (another port: no effect).
 * @param[in] link points at the port's new link: 1 up, 0 down (4 bytes, read only).
 * @retval QMDRV_OK the decision is applied (or @p port is not an uplink).
 * @retval QMDRV_E_FAIL @p link is null ("para is error!" on the console), or a
 *         driver call failed (printed with its code); what was programmed before
 *         the failure stays.
 */
int32_t switch_set_load_balance_port_link(uint32_t port, uint32_t *link);

/**
 * @brief Reads both uplinks' links and applies the uplink link mode.
 *
 * The same decision as switch_set_load_balance_port_link(), from the links the
 * processor driver reports for ports 52 and 48.  For a control process that
 * learns of a link change without knowing which uplink changed, or that wants
 * to re-apply the mode (after stage 1, for instance).  Prints one line with the
 * tick count and the aggregation state on every call.
 * @retval QMDRV_OK the decision is applied.
 * @retval QMDRV_E_FAIL reading a link or a driver call failed.
 */
int32_t switch_set_nni_port_link_status(void);

/**
 * @brief Sets the MAC learning mode of the virtual-switch VLANs.
 *
 * Applies the mode to virtual-switch VLAN index 0, downstream first, then
 * upstream when the first succeeded.  Optional: the card runs with the
 * driver's default mode otherwise.
 * @param mode the driver's MAC mode value, passed through unchanged.
 * @retval QMDRV_OK both directions set.
 * @retval QMDRV_E_FAIL a driver call failed (printed with its code).
 */
int32_t switch_vro40735_set_mac_learning_mode(uint32_t mode);

/**
 * @brief Deletes the dynamically learnt MAC entries of one ONU.
 *
 * Flushes the dynamic entries of every flow of the ONU: its services (and the
 * sub-flows of its TLS services) and its private-communication flows.  For
 * the control process when an ONU goes away or moves.  Driver failures are
 * printed and the walk goes on.
 * @param volt virtual OLT 0-7 (validated; it does not select flows).
 * @param port_no PON port 1-16.
 * @param onu_id ONU 1-128.
 * @retval QMDRV_OK the arguments were valid and every flow was tried.
 * @retval QMDRV_E_PARAM @p volt, @p port_no or @p onu_id out of range.
 */
int32_t switch_vro40735_delete_onu_dynamic_fdb_entry(uint32_t volt, uint16_t port_no, uint16_t onu_id);

#ifdef __cplusplus
}
#endif

#endif /* QMDRV_SWITCH_HOST_H */
