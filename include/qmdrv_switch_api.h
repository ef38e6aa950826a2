/**
 * @file qmdrv_switch_api.h
 * @brief Exported API of the switch driver library.
 *
 * The card's control process drives the switch only through these calls.
 * Each is a thin wrapper: it cuts the arguments its implementation takes
 * narrower to their low 16 or 8 bits (the implementation's declaration in
 * qmdrv_switch_impl.h shows the width), calls one entry of the dispatch table
 * (qmdrv_switch_dispatch.h) once and reduces the result:
 * - most calls answer #QMDRV_OK, or #QMDRV_E_FAIL after printing
 *   "<function><line>, ret = <implementation's result> \n" on the console;
 * - the calls whose reference says "silent" answer #QMDRV_E_FAIL on a failure
 *   without that line;
 * - the calls whose reference says "as returned" answer the implementation's
 *   own code;
 * - qmdrv_switch_get_nni_port_capability() answers #QMDRV_E_PARAM itself for
 *   a null out-pointer.
 *
 * The "Fails when" lines of each call say what makes its implementation fail
 * (the result the wrapper reduces).  The wrappers keep no state and take no
 * lock; every call may be made from any thread after stage 1 of start-up
 * (qmdrv_switch_init()), except the log and console set-up of
 * qmdrv_switch_log.h, which may come first.  Calls that the card does not
 * support answer #QMDRV_E_FAIL and, with the `error` debug flag, print
 * "[<function> <line>] not supported"; calls that the card keeps as no-ops
 * say "Does nothing on this card; answers 0."
 *
 * Identifiers: volt (virtual OLT) 0-7; PON port 1-16 (logical); ONU 1-128 on
 * its PON port; GEM tunnel 0-4095; VLAN 1-4095, with 65535 (and 0) meaning
 * none or any where a record says so; veip_index (ONU interface) 1-16.
 * Records are those of qmdrv_switch_types.h, little-endian, with the offsets
 * asserted there; the library keeps no pointer into a record after a call.
 *
 * @section api_example_transparent Example: open an ONU's tunnels transparently
 * ONU 2 of PON port 1 has GEM tunnel 17 carrying C-VLAN 100 and tunnel 18
 * carrying untagged traffic.  Each tunnel gets a flow that passes its tags
 * unchanged; the ONU's VLAN services later re-program these flows.
 * @code
 * switch_transparent_elem tunnels[2];
 * memset(tunnels, 0, sizeof tunnels);
 * tunnels[0].veip_index = 1;                 // ONU interface 1
 * tunnels[0].in_cvlan = (vlan_info){0x8100, 255, 0, 100};
 * tunnels[0].in_svlan = (vlan_info){0x8100, 255, 0, SWITCH_VLAN_NONE};
 * tunnels[0].tunnel_id = 17;
 * tunnels[1] = tunnels[0];
 * tunnels[1].in_cvlan.vid = SWITCH_VLAN_NONE; // untagged
 * tunnels[1].tunnel_id = 18;
 * if (qmdrv_switch_add_transparent_service(0, 1, 2, tunnels, 2, 0, 0) != QMDRV_OK)
 *     report("tunnels of ONU 2 not opened");
 * ...
 * qmdrv_switch_del_transparent_service(0, 1, 2, 0);  // closes every tunnel of ONU 2
 * @endcode
 *
 * @section api_example_translate Example: a C-VLAN translation as an ONU VLAN service
 * On tunnel 17 of ONU 2, C-VLAN 100 becomes VLAN 200 upstream (and 200 becomes
 * 100 downstream).  The request is a header and onu_service_num services laid
 * out one after the other, so it is allocated with its services:
 * @code
 * size_t size = offsetof(onu_vlan_service, services) + 1 * sizeof(switch_vlan_xlate_profile);
 * onu_vlan_service *request = calloc(1, size);
 * switch_vlan_xlate_profile *s = &request->services[0];
 * request->onu_id = 2;
 * request->onu_service_num = 1;
 * s->vlan_tunnel_num = 1;
 * s->vlan_tunnel_id[0] = 17;
 * s->vlan_action_num = 1;
 * s->vlan_action[0] = (switch_vlan_xlate_action){
 *     .tpid = 0x8100, .new_tpid = 0x8100, .vid = 100, .new_vid = 200,
 *     .cos = SWITCH_COS_NONE, .new_cos = SWITCH_COS_NONE, .vlan_cmd = SWITCH_VLAN_CMD_REPLACE};
 * int32_t ret = qmdrv_switch_add_onu_vlan_service(0, 1, request);
 * free(request);
 * if (ret != QMDRV_OK)
 *     report("translation refused");
 * ...
 * qmdrv_switch_delete_onuqinq_service_by_onu(0, 1, 2);  // back to pass-through
 * @endcode
 *
 * @section api_example_stack Example: an S-VLAN stacking as an ONU VLAN service
 * On tunnel 17 of ONU 2, S-VLAN 1000 (TPID 0x88A8) is pushed over C-VLAN 100,
 * which passes unchanged: action 0 is the inner tag, action 1 the outer one.
 * @code
 * s->vlan_action_num = 2;
 * s->vlan_action[0] = (switch_vlan_xlate_action){
 *     .tpid = 0x8100, .new_tpid = 0x8100, .vid = 100, .new_vid = SWITCH_VLAN_NONE,
 *     .cos = SWITCH_COS_NONE, .new_cos = SWITCH_COS_NONE, .vlan_cmd = SWITCH_VLAN_CMD_TRANSPARENT};
 * s->vlan_action[1] = (switch_vlan_xlate_action){
 *     .tpid = 0x88A8, .new_tpid = 0x88A8, .vid = SWITCH_VLAN_NONE, .new_vid = 1000,
 *     .cos = SWITCH_COS_NONE, .new_cos = SWITCH_COS_NONE, .vlan_cmd = SWITCH_VLAN_CMD_ADD};
 * ret = qmdrv_switch_add_onu_vlan_service(0, 1, request);
 * @endcode
 * With .vid = SWITCH_VLAN_NONE in action 0 the S-VLAN is stacked on any C-VLAN
 * of the tunnel; with up_clauses "at least" and "at most" on SWITCH_FIELD_CVLAN
 * it is stacked on a range of C-VLANs.
 *
 * @section api_example_mc Example: a multicast join and leave
 * Tunnel 4000 of PON port 3 joins group 01:00:5e:01:02:03 in VLAN 300 of volt 0:
 * @code
 * static const uint8_t group[6] = {0x01, 0x00, 0x5e, 0x01, 0x02, 0x03};
 * if (qmdrv_switch_add_port_into_multicast_group(0, 3, 4000, group, 300) != QMDRV_OK)
 *     report("join refused");
 * ...
 * qmdrv_switch_delete_port_from_multicast_group(0, 3, 4000, group, 300);
 * @endcode
 */
#ifndef QMDRV_SWITCH_API_H
#define QMDRV_SWITCH_API_H

#include <stdint.h>

#include "qmdrv_switch_result.h"
#include "qmdrv_switch_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** @name acl family
 * @{ */

/**
 * @brief Installs a user ACL: a field-processor rule built from the ACL's clauses and actions.
 *
 * Clauses with operator #SWITCH_OP_EQUAL become the rule's qualifiers (MAC
 * addresses, IPv4/IPv6 addresses, VLANs, Ethernet type, IP protocol, L4 ports,
 * TTL, traffic class, flow label).  The first enabled action of type 1 gives
 * the mode (its first parameter: 0 drop, 1 to the uplink, 2 and 4 to the CPU,
 * 3 copy to the CPU, 5 permit); an enabled action of type 0 adds a meter whose
 * first parameter is the committed rate.  The same ACL installed twice is
 * installed once.  Delete it with qmdrv_switch_delete_acl() and the same
 * records.
 * @param unit unit, 0.
 * @param[in] port_info where the rule applies: port type 0 any port, 1 one logical port (@c port), 2 upstream, 3 downstream, 4 EOC, 6 its own; read only.
 * @param[in] rule the ACL (clause_num up to 8 clauses, action_num up to 8 actions); read only.
 * @retval QMDRV_OK installed (or already installed).
 * @retval QMDRV_E_FAIL with the wrapper's line: a null record (-4), no enabled forwarding action (-12), a port that does not convert (-4), or the processor refused the rule (-1).
 */
int32_t qmdrv_switch_set_acl(uint32_t unit, in_port_info *port_info, acl_rule *rule);
/**
 * @brief Deletes a user ACL installed by qmdrv_switch_set_acl() with the same records.
 * @param unit unit, 0.
 * @param[in] port_info as given to qmdrv_switch_set_acl().
 * @param[in] rule as given to qmdrv_switch_set_acl().
 * @retval QMDRV_OK deleted.
 * @retval QMDRV_E_FAIL with the wrapper's line: a null record, no forwarding action, or the rule was not there / could not be deleted.
 */
int32_t qmdrv_switch_delete_acl(uint32_t unit, in_port_info *port_info, acl_rule *rule);
/** @brief Multicast statistics switch: does nothing on this card; answers 0. @param unused_1 not read @param unused_2 not read @param unused_3 not read @param unused_4 not read @return #QMDRV_OK */
int32_t qmdrv_switch_stat_on_mcast_enable(uint32_t unused_1, uint32_t unused_2, uint32_t unused_3, uint32_t unused_4);
/** @brief Multicast statistics switch: does nothing on this card; answers 0. @param unused_1 not read @param unused_2 not read @param unused_3 not read @param unused_4 not read @return #QMDRV_OK */
int32_t qmdrv_switch_stat_on_mcast_disable(uint32_t unused_1, uint32_t unused_2, uint32_t unused_3, uint32_t unused_4);
/** @brief Multicast statistics read: does nothing on this card; answers 0 and writes nothing. @param unused_1 not read @param unused_2 not read @param unused_3 not read @param unused_4 not read @param out not written @return #QMDRV_OK */
int32_t qmdrv_switch_stat_on_mcast_get(uint32_t unused_1, uint32_t unused_2, uint32_t unused_3, uint32_t unused_4,
                                       void *out);
/** @brief Multicast statistics clear: does nothing on this card; answers 0. @param unused_1 not read @param unused_2 not read @param unused_3 not read @param unused_4 not read @return #QMDRV_OK */
int32_t qmdrv_switch_stat_on_mcast_clear(uint32_t unused_1, uint32_t unused_2, uint32_t unused_3, uint32_t unused_4);
/**
 * @brief Switches the EOC trap rule.
 *
 * 1 installs the rule that sends frames of Ethernet type 0x88B7 to the CPU;
 * 0 removes it and installs the ADP rules again.
 * @param enable 1 on, 0 off.
 * @param unused_2 not read.
 * @retval QMDRV_OK done.
 * @retval QMDRV_E_FAIL with the wrapper's line: another @p enable, or a rule could not be installed.
 */
int32_t qmdrv_switch_set_acl_eoc_enable(uint32_t enable, uint32_t unused_2);
/** @} */

/** @name common family
 * @{ */

/**
 * @brief Starts the card's switch, in two stages.
 *
 * Stage 1 brings up the network processor and every area of the library:
 * the driver's initialisation, the callbacks given to the driver, the to-CPU
 * channel map, the default VS VLANs 4089, 4087 and 4091 and TPID 0x88A8,
 * aging time 80 s, the port map, the field-processor rules and trap rules,
 * the MAC table, the CPU packet path with its five tasks, the flow-identifier
 * pool, the QoS defaults and the uplink link mode; both uplinks stay disabled
 * until qmdrv_switch_set_port_enable(0, 33, 1).  It prints
 * "Npd_Api_Common_InitAll:enNpdProductType = 10 \n" first.  A stage 1 that
 * failed may be run again; once one has run to its end, another is refused.
 * Stage 2, once the host shell exists, registers the diagnostic commands and
 * prints "second stage over!\n"; it works before stage 1 too.
 * @param unit unit, 0.
 * @param stage 1 or 2; any other stage does nothing and answers 0.
 * @retval QMDRV_OK the stage completed.
 * @retval QMDRV_E_FAIL with the wrapper's line ("qmdrv_switch_init<line>, ret = <code>"): a driver step refused (its code is printed), a step failed, or stage 1 already ran to its end ("switch already started, stage 1 refused").
 */
int32_t qmdrv_switch_init(uint32_t unit, uint32_t stage);
/** @brief Port mirroring: does nothing on this card; answers 0. @param unused_1 not read @param unused_2 not read @param unused_3 not read @param unused_4 not read @param unused_5 not read @return #QMDRV_OK */
int32_t qmdrv_switch_set_mirror(uint32_t unused_1, uint32_t unused_2, uint32_t unused_3, uint32_t unused_4,
                                uint32_t unused_5);
/**
 * @brief Chip information: writes 1 to both bytes.
 * @param unit unit, not read.
 * @param[out] out_first receives 1 (1 byte).
 * @param[out] out_second receives 1 (1 byte).
 * @return #QMDRV_OK
 */
int32_t qmdrv_switch_get_chip_info(uint32_t unit, uint8_t *out_first, uint8_t *out_second);
/**
 * @brief Name of a virtual Ethernet device: this card has none, the buffer is left as it is.
 * @param unit unit, not read.
 * @param index device index (low 8 bits), not read.
 * @param name the caller's buffer, not written.
 * @retval QMDRV_OK @p name given.
 * @retval QMDRV_E_FAIL with the wrapper's line: @p name is null.
 */
int32_t qmdrv_switch_get_virtual_eth_name(uint32_t unit, uint32_t index, char *name);
/**
 * @brief The chip's temperature (silent).
 * @param unit unit, not read.
 * @param[out] out receives degrees Celsius (4 bytes).
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_FAIL the driver could not read it (printed).
 */
int32_t qmdrv_switch_get_temperature(uint32_t unit, int32_t *out);
/**
 * @brief Reads the NNI port capability (silent).
 * @param unit unit, not read.
 * @param[out] entry receives type 3 (NNI port mode) and its value, 4 on this card (8 bytes).
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_PARAM @p entry is null ("[<function> <line>] Input error!"), answered by the wrapper itself.
 */
int32_t qmdrv_switch_get_nni_port_capability(uint32_t unit, switch_port_capability_t *entry);
/**
 * @brief Sets the NNI port capability (silent).
 *
 * The first entry of type 3 (NNI port mode) is taken; the mode is 4 on this
 * card, so a valid request changes nothing.
 * @param unit unit, not read.
 * @param[in] entries @p count capability entries (8 bytes each), read only.
 * @param count number of entries.
 * @retval QMDRV_OK no type-3 entry, or its value is 4 or 8.
 * @retval QMDRV_E_FAIL @p entries null, or a type-3 value other than 4 and 8.
 */
int32_t qmdrv_switch_set_nni_port_capability(uint32_t unit, switch_port_capability_t *entries, uint32_t count);
/** @} */

/** @name cpu family
 * @{ */

/**
 * @brief Sends one frame from the CPU (silent).
 *
 * Mode 3 lets the library find the destination: by the frame's destination
 * MAC and VLAN in the CPU software FDB, else in the MAC table; on a PON flow
 * the flow's downstream VLAN rule and priority are applied to the frame; an
 * unknown destination is flooded.  Mode 1 sends by destination kind: 1 the
 * logical port @c port_no, 2 PON ports 1-4, 3 and 5 the uplink, 4 PON ports
 * 1-4 and the uplink.
 * @param unit unit, 0.
 * @param[in] request the send request (mode, dest_kind, port_no, pkt, length at most 2400); read only, the frame is copied.
 * @retval QMDRV_OK sent.
 * @retval QMDRV_E_FAIL @p request null, no port conversion registered, length above 2400, a port that does not convert, or the driver refused the frame.
 */
int32_t qmdrv_switch_send_packet(uint32_t unit, tx_info *request);
/**
 * @brief Registers a handler of received frames.
 *
 * Handlers are called in descending priority (equal priorities in
 * registration order) for every frame the processor sends to the CPU and for
 * every MAC-move report; the first that answers 1 consumes the frame.  A
 * handler already registered is kept once.  Register handlers after stage 1
 * (which creates the receive lock that registration takes), best before
 * traffic flows.  A handler runs in a receive task with the receive lock
 * held; it may call the API (a send, for instance) but must not block, and
 * must not register handlers.
 * @param unit unit, 0.
 * @param priority 0-255; higher first.
 * @param handler the handler; see ::switch_rx_handler_t.
 * @retval QMDRV_OK registered (or already registered).
 * @retval QMDRV_E_FAIL with the wrapper's line: @p handler null or @p priority above 255 (-4), the list could not be created (-1), no memory for the node (-2).
 */
int32_t qmdrv_switch_reg_rx_handle(uint32_t unit, uint32_t priority, switch_rx_handler_t handler);
/**
 * @brief Sets the voice management mode.
 *
 * Mode 1 installs the trap rules of VLAN 4087; 0 only records the mode.  The
 * same mode again changes nothing.
 * @param unit unit, not read.
 * @param[in] mode the record: mode 0 or 1 and two words kept with it; read only.
 * @retval QMDRV_OK set (or unchanged).
 * @retval QMDRV_E_FAIL with the wrapper's line: @p mode null or its mode not 0 or 1 (-4), or the trap rules failed
 *         (the mode is then not taken: the same call again installs them).
 */
int32_t qmdrv_switch_set_voice_manage_mode(uint32_t unit, switch_manage_mode_t *mode);
/**
 * @brief Sets the management VLAN mode: 1 installs, 0 removes the trap rules of VLAN 4089.
 * @param unit unit, not read.
 * @param mode 0 or 1; another mode changes nothing and answers 0.
 * @retval QMDRV_OK done.
 * @retval QMDRV_E_FAIL with the wrapper's line: the trap rules failed.
 */
int32_t qmdrv_switch_set_manage_vlan_mode(uint32_t unit, uint32_t mode);
/** @} */

/** @name fdb family
 * @{ */

/**
 * @brief Sets the MAC aging time; prints "time=<seconds>" on every call.
 * @param unit unit, not read.
 * @param aging_time seconds; 0 switches aging off (the shell documents 0-3600; not range-checked).
 * @retval QMDRV_OK set.
 * @retval QMDRV_E_FAIL with the wrapper's line: the driver refused (its code).
 */
int32_t qmdrv_switch_set_agingtime(uint32_t unit, int32_t aging_time);
/**
 * @brief Reads the MAC aging time from the processor.
 * @param unit unit, not read.
 * @param[out] out receives the seconds (4 bytes).
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_FAIL with the wrapper's line: the driver refused.
 */
int32_t qmdrv_switch_get_agingtime(uint32_t unit, int32_t *out);
/** @brief Static port FDB entry: does nothing on this card; answers 0. @param unit not read @param port not read @param entry not read @return #QMDRV_OK */
int32_t qmdrv_switch_add_port_fdb_entry(uint32_t unit, uint32_t port, switch_fdb_entry_t *entry);
/** @brief Static port FDB entry removal: does nothing on this card; answers 0. @param unit not read @param port not read @param entry not read @return #QMDRV_OK */
int32_t qmdrv_switch_delete_port_fdb_entry(uint32_t unit, uint32_t port, switch_fdb_entry_t *entry);
/** @brief Port FDB flush: does nothing on this card; answers 0 (qmdrv_switch_delete_port_dynamic_fdb_entry() flushes a PON port). @param unit not read @param port not read @return #QMDRV_OK */
int32_t qmdrv_switch_flush_port_fdb_entries(uint32_t unit, uint32_t port);
/**
 * @brief Lists the unicast MAC entries learnt on a logical port in a volt.
 *
 * Reads the processor's MAC table page by page (yielding a tick every 99 ms
 * of walking) and fills @p entries with the entries whose flow is on the port
 * in the volt, multicast-kind entries left out.
 * @param volt virtual OLT 0-7.
 * @param port_no logical port (low 16 bits).
 * @param max_size capacity of @p entries; at most that many table entries are examined.
 * @param[out] count receives the number of records written (4 bytes).
 * @param[out] entries at least @p max_size records of 24 bytes; all fields but port_type are written.
 * @retval QMDRV_OK listed (possibly none).
 * @retval QMDRV_E_FAIL with the wrapper's line: a null pointer (-4), or no port conversion registered (-1; the entries found so far stay counted).
 */
int32_t qmdrv_switch_get_port_fdb_entries(uint32_t volt, uint32_t port_no, uint32_t max_size, uint32_t *count,
                                          switch_fdb_entry_t *entries);
/**
 * @brief Deletes the dynamic MAC entries of a PON port: every ONU's flows and the port's private-communication flows of the volt.
 * @param volt virtual OLT 0-7.
 * @param port_no PON port 1-16 (low 16 bits).
 * @retval QMDRV_OK every flow was tried (driver failures are printed).
 * @retval QMDRV_E_FAIL with the wrapper's line: volt or port out of range.
 */
int32_t qmdrv_switch_delete_port_dynamic_fdb_entry(uint32_t volt, uint32_t port_no);
/** @brief Port learning mode: does nothing on this card; answers 0. @param unit not read @param port not read @param mode not read @return #QMDRV_OK */
int32_t qmdrv_switch_set_port_mac_learning_mode(uint32_t unit, uint32_t port, uint32_t mode);
/** @brief Port learning mode read: does nothing on this card; answers 0 and leaves @p mode untouched. @param unit not read @param port not read @param mode not written @return #QMDRV_OK */
int32_t qmdrv_switch_get_port_mac_learning_mode(uint32_t unit, uint32_t port, uint32_t *mode);
/**
 * @brief Finds a MAC address in the MAC table, in any volt and on any port (silent).
 * @param unit unit, not read.
 * @param[in] mac the address, 6 bytes in network order.
 * @param max_size capacity of @p entries.
 * @param[out] count receives the number of records written (4 bytes).
 * @param[out] entries at least @p max_size records of 24 bytes; vid, mac, port_no, tunnel_id, o_cvlan, o_svlan are written (zero the array first).
 * @retval QMDRV_OK searched (possibly nothing found).
 * @retval QMDRV_E_FAIL a null pointer.
 */
int32_t qmdrv_switch_get_fdb_by_mac(uint32_t unit, const uint8_t *mac, uint32_t max_size, uint32_t *count,
                                    switch_fdb_entry_t *entries);
/** @brief MAC listing by VLAN: does nothing on this card; answers 0 and leaves @p count untouched. @param unit not read @param vlan not read @param max_size not read @param count not written @param entries not written @return #QMDRV_OK */
int32_t qmdrv_switch_get_fdb_by_vlan(uint32_t unit, uint32_t vlan, uint32_t max_size, uint32_t *count,
                                     switch_fdb_entry_t *entries);
/**
 * @brief Lists the multicast addresses (01:00:5E:...) of the MAC table in a volt.
 * @param volt virtual OLT 0-7.
 * @param max_size capacity of @p entries.
 * @param[out] count receives the number of records written (4 bytes).
 * @param[out] entries at least @p max_size records of 144 bytes; only vid and mac are written.
 * @retval QMDRV_OK listed.
 * @retval QMDRV_E_FAIL with the wrapper's line: a null pointer.
 */
int32_t qmdrv_switch_get_multicast_entries(uint32_t volt, uint32_t max_size, uint32_t *count,
                                           switch_mc_entry_t *entries);
/**
 * @brief Switches MAC-move (anti-spoofing) detection; on at start-up.
 * @param unit unit, not read.
 * @param detect_enable 1 on, 0 off.
 * @param drop_flag 0 or 1, checked and not used otherwise.
 * @param unused_4 not read.
 * @param unused_5 not read.
 * @retval QMDRV_OK set.
 * @retval QMDRV_E_FAIL with the wrapper's line: a value other than 0 and 1, or the driver refused.
 */
int32_t qmdrv_switch_l2_move_detect(uint32_t unit, uint32_t detect_enable, uint32_t drop_flag, uint32_t unused_4,
                                    uint32_t unused_5);
/**
 * @brief Reads whether MAC-move detection is on (the state is global; the volt is only checked).
 * @param volt_id virtual OLT 0-7.
 * @param[out] enable receives 1 on, 0 off (4 bytes).
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_FAIL with the wrapper's line: volt out of range, @p enable null, or the driver refused.
 */
int32_t qmdrv_switch_get_l2_move_enable(uint32_t volt_id, uint32_t *enable);
/** @brief Port learning limit: does nothing on this card; answers 0. @param unused_1 not read @param unused_2 not read @param unused_3 not read @return #QMDRV_OK */
int32_t qmdrv_switch_set_port_learn_limit(uint32_t unused_1, uint32_t unused_2, uint32_t unused_3);
/**
 * @brief Limits the MAC addresses learnt in a volt (32000 at start-up).
 * @param volt virtual OLT (passed to the driver unchecked).
 * @param limit 0-32000; a value below 0 or above 32000 is taken as 32000.
 * @retval QMDRV_OK set.
 * @retval QMDRV_E_FAIL with the wrapper's line: the driver refused (logged at level 1).
 */
int32_t qmdrv_switch_set_volt_mac_learn_limit(uint32_t volt, int32_t limit);
/**
 * @brief Gives every flow of an ONU's services the same MAC learning limit.
 * @param volt virtual OLT, traced only.
 * @param port_no PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @param num 0-32000; a value below 0 or above 32000 is taken as 32000.
 * @retval QMDRV_OK every flow was given the limit (a flow the driver does not have has nothing to limit).
 * @retval QMDRV_E_FAIL with the wrapper's line: port or ONU out of range, the port does not convert, or the driver
 *         refused a flow's limit (traced; the other flows are still given theirs).
 */
int32_t qmdrv_switch_set_onu_mac_learn_limit(uint32_t volt, uint32_t port_no, uint32_t onu_id, int32_t num);
/**
 * @brief Installs an ONU's (S-VLAN, C-VLAN) forwarding pairs, replacing the ONU's previous ones.
 *
 * For each pair, every flow of the ONU whose upstream output is that pair
 * gets a static MAC-table entry keyed by the pair, so that downstream traffic
 * of the pair is forwarded to the flow.  Used with
 * qmdrv_switch_set_svlan_fwd_mode() mode 1 on the S-VLAN.
 * @param volt virtual OLT 0-7.
 * @param port_no PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @param scvlan_count number of pairs, at most 144 (low 16 bits).
 * @param[in] list @p scvlan_count pairs of 4 bytes; read only.
 * @retval QMDRV_OK installed.
 * @retval QMDRV_E_FAIL with the wrapper's line: an identifier or the count out of range, the port does not convert, or the driver refused.
 */
int32_t qmdrv_switch_set_scvlan_forward_info(uint32_t volt, uint32_t port_no, uint32_t onu_id, uint32_t scvlan_count,
                                             switch_scvlan_t *list);
/**
 * @brief Sets the forwarding mode of an S-VLAN's VS VLAN: 0 by MAC learning, 1 by the SC-VLAN pairs.
 * @param volt virtual OLT 0-7.
 * @param vlan S-VLAN below 4096 (low 16 bits).
 * @param mode 0 or 1.
 * @retval QMDRV_OK set (or already so).
 * @retval QMDRV_E_FAIL with the wrapper's line: an argument out of range (-4), or the VS VLAN could not be created (-1).
 */
int32_t qmdrv_switch_set_svlan_fwd_mode(uint32_t volt, uint32_t vlan, uint32_t mode);
/**
 * @brief Deletes one MAC-table entry by VLAN and address (silent).
 * @param vlan VS VLAN index or VLAN of the entry (low 16 bits), passed to the driver.
 * @param[in] mac the address, 6 bytes.
 * @retval QMDRV_OK deleted.
 * @retval QMDRV_E_FAIL the driver refused (no such entry).
 */
int32_t qmdrv_switch_del_mac_by_vlanmac(uint32_t vlan, const uint8_t *mac);
/**
 * @brief Binds permitted IP source addresses to an ONU interface's flow.
 * @param volt virtual OLT 0-7.
 * @param port_no PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @param veip_index ONU interface 1-16 (low 8 bits).
 * @param[in] list @p num address records of 32 bytes; IPv4 addresses in host byte order, mask length 1-32; read only.
 * @param num 1-8 (low 16 bits); at most 8 bindings per flow, a duplicate is refused.
 * @retval QMDRV_OK bound.
 * @retval QMDRV_E_FAIL with the wrapper's line: bad input (-4), or a later step failed (-11): no service on the interface, a full row, a duplicate, or the driver refused.
 */
int32_t qmdrv_switch_fdb_ip_addr_bind_by_veip_index(uint32_t volt, uint32_t port_no, uint32_t onu_id,
                                                    uint32_t veip_index, ip_addr_detail *list, uint32_t num);
/**
 * @brief Removes one IP binding of an ONU interface.
 * @param volt virtual OLT 0-7.
 * @param port_no PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @param veip_index ONU interface 1-16 (low 8 bits).
 * @param[in] record the binding as it was bound (32 bytes); read only.
 * @retval QMDRV_OK removed.
 * @retval QMDRV_E_FAIL with the wrapper's line: bad input (-4) or a later failure (-11).
 */
int32_t qmdrv_switch_fdb_single_ipaddr_unbind_by_veip_index(uint32_t volt, uint32_t port_no, uint32_t onu_id,
                                                            uint32_t veip_index, ip_addr_detail *record);
/**
 * @brief Removes every IP binding of an ONU interface.
 * @param volt virtual OLT 0-7.
 * @param port_no PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @param veip_index ONU interface 1-16 (low 8 bits).
 * @retval QMDRV_OK removed.
 * @retval QMDRV_E_FAIL with the wrapper's line: bad input (-4) or a later failure (-11).
 */
int32_t qmdrv_switch_fdb_ipaddr_unbind_by_veip_index(uint32_t volt, uint32_t port_no, uint32_t onu_id,
                                                     uint32_t veip_index);
/**
 * @brief Removes every IP binding of every service flow of an ONU.
 * @param volt virtual OLT 0-7.
 * @param port_no PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @retval QMDRV_OK removed.
 * @retval QMDRV_E_FAIL with the wrapper's line: bad input (-4) or a later failure (-11).
 */
int32_t qmdrv_switch_fdb_ipaddr_unbind_veip_index_by_onu(uint32_t volt, uint32_t port_no, uint32_t onu_id);
/**
 * @brief Switches the IP source check (anti-spoofing) of an ONU interface's flow.
 * @param volt virtual OLT 0-7.
 * @param port_no PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @param veip_index ONU interface 1-16 (low 8 bits).
 * @param ip_type 0 IPv4, 1 IPv6.
 * @param enable 1 on, 0 off (low 8 bits).
 * @retval QMDRV_OK set.
 * @retval QMDRV_E_FAIL with the wrapper's line: bad input (-4) or a later failure (-11).
 */
int32_t qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index(uint32_t volt, uint32_t port_no, uint32_t onu_id,
                                                           uint32_t veip_index, uint32_t ip_type, uint32_t enable);
/** @} */

/** @name mc family
 * @{ */

/**
 * @brief Joins a GEM tunnel of a PON port to a multicast group.
 *
 * The group (volt, VLAN, MAC) is created in the processor with its first
 * member; the PON port's multicast flow carries it.  See the example at the
 * top of this file.
 * @param volt virtual OLT 0-7.
 * @param port_no PON port 1-16 (low 16 bits).
 * @param tunnel_id the multicast GEM tunnel of the port, 0-4095.
 * @param[in] mac the group's MAC address, 6 bytes (01:00:5E:...).
 * @param vlan the multicast VLAN 1-4095 (low 16 bits).
 * @retval QMDRV_OK joined (or already a member).
 * @retval QMDRV_E_FAIL with the wrapper's line: bad input (-4), a full table, or the driver refused (-1).
 */
int32_t qmdrv_switch_add_port_into_multicast_group(uint32_t volt, uint32_t port_no, uint32_t tunnel_id,
                                                   const uint8_t *mac, uint32_t vlan);
/**
 * @brief Takes a GEM tunnel of a PON port out of a multicast group; the group goes with its last member.
 * @param volt virtual OLT 0-7.
 * @param port_no PON port 1-16 (low 16 bits).
 * @param tunnel_id the tunnel given at the join.
 * @param[in] mac the group's MAC address, 6 bytes.
 * @param vlan the multicast VLAN (low 16 bits).
 * @retval QMDRV_OK left.
 * @retval QMDRV_E_FAIL with the wrapper's line: bad input (-4), not a member, or the driver refused (-1).
 */
int32_t qmdrv_switch_delete_port_from_multicast_group(uint32_t volt, uint32_t port_no, uint32_t tunnel_id,
                                                      const uint8_t *mac, uint32_t vlan);
/**
 * @brief Floods unknown multicast of a VLAN to every PON port (test mode), or stops it.
 * @param unit unit, not read.
 * @param mode 2 flooding off (the state at load); any other value floods.
 * @param vlan the VLAN 1-4095 (low 16 bits).
 * @param tunnel_id the GEM tunnel of the flood flows, 0-4095.
 * @retval QMDRV_OK set (or already so).
 * @retval QMDRV_E_FAIL with the wrapper's line: VLAN or tunnel out of range, or the driver refused a step (every
 *         step is still tried and the mode is kept; either mode asked again then runs anew and completes it).
 */
int32_t qmdrv_switch_set_mc_flood_by_vlan(uint32_t unit, uint32_t mode, uint32_t vlan, uint32_t tunnel_id);
/** @brief Per-port multicast statistics: does nothing on this card; answers 0 and writes nothing. @param unused_1 not read @param port_no not read @param unused_3 not read @param out not written @return #QMDRV_OK */
int32_t qmdrv_switch_get_port_multicast_stats(uint32_t unused_1, uint32_t port_no, uint32_t unused_3, void *out);
/**
 * @brief Switches the statistics registration of a multicast group at the uplink.
 * @param volt virtual OLT 0-7.
 * @param vlan the group's VLAN (low 16 bits).
 * @param port_no logical port: 33 or 34 (the uplink) registers; a PON port 1-16 is accepted and changes nothing.
 * @param kind not read (low 16 bits).
 * @param[in] mac the group's MAC address, 6 bytes.
 * @param enable non-zero on, 0 off (low 8 bits).
 * @retval QMDRV_OK set.
 * @retval QMDRV_E_FAIL with the wrapper's line: bad input (-4) or no such group (-7).
 */
int32_t qmdrv_switch_multicast_set_stat_on_mcast_enable(uint32_t volt, uint32_t vlan, uint32_t port_no, uint32_t kind,
                                                        const uint8_t *mac, uint32_t enable);
/**
 * @brief Reads the statistics registration of a multicast group at the uplink.
 * @param volt virtual OLT 0-7.
 * @param vlan the group's VLAN (low 16 bits).
 * @param port_no logical port 33 or 34; a PON port 1-16 is accepted and writes nothing.
 * @param kind not read (low 16 bits).
 * @param[in] mac the group's MAC address, 6 bytes.
 * @param[out] out receives 1 registered, 0 not (1 byte).
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_FAIL with the wrapper's line: bad input (-4) or no such group (-7).
 */
int32_t qmdrv_switch_multicast_get_stat_on_mcast(uint32_t volt, uint32_t vlan, uint32_t port_no, uint32_t kind,
                                                 const uint8_t *mac, void *out);
/** @} */

/** @name port family
 * @{ */

/** @brief Port ingress rate limit: does nothing on this card; answers 0. @param unused_1 not read @param port_no not read @param unused_3 not read @param rate not read @param burst not read @return #QMDRV_OK */
int32_t qmdrv_switch_set_port_ingress_ratelimit(uint32_t unused_1, uint32_t port_no, uint32_t unused_3, uint32_t rate,
                                                uint32_t burst);
/** @brief Port ingress rate limit read: does nothing on this card; answers 0 and writes nothing. @param unused_1 not read @param port_no not read @param unused_3 not read @param rate not written @param burst not written @return #QMDRV_OK */
int32_t qmdrv_switch_get_port_ingress_ratelimit(uint32_t unused_1, uint32_t port_no, uint32_t unused_3, uint32_t *rate,
                                                uint32_t *burst);
/**
 * @brief Sets a port's egress rate (shaper); prints "rate=..,burst=.." on every call.
 * @param unused_1 not read.
 * @param port_no logical port (low 16 bits).
 * @param unused_3 not read.
 * @param rate the driver's rate unit; 0 removes the limit.
 * @param burst burst size; 0 lets the library derive it from the rate.
 * @retval QMDRV_OK set.
 * @retval QMDRV_E_FAIL with the wrapper's line: the port does not convert (-4), or the driver refused (-1, logged at level 1).
 */
int32_t qmdrv_switch_set_port_egress_ratelimit(uint32_t unused_1, uint32_t port_no, uint32_t unused_3, uint32_t rate,
                                               uint32_t burst);
/**
 * @brief Reads a port's egress rate back from the processor.
 * @param unused_1 not read.
 * @param port_no logical port (low 16 bits).
 * @param unused_3 not read.
 * @param[out] rate receives the peak rate (4 bytes).
 * @param[out] burst receives the peak burst (4 bytes).
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_FAIL with the wrapper's line: the port does not convert, or the driver refused.
 */
int32_t qmdrv_switch_get_port_egress_ratelimit(uint32_t unused_1, uint32_t port_no, uint32_t unused_3, uint32_t *rate,
                                               uint32_t *burst);
/**
 * @brief Unknown-packet suppression of the uplink (logical port 33; other ports are accepted and change nothing).
 * @param unit unit, not read.
 * @param port logical port (low 16 bits).
 * @param packet_type 0, 1 or 2, each one of the processor's unknown-packet classes.
 * @param[in] request enable 1 on (anything else off) and the rate in packets per second; read only.
 * @retval QMDRV_OK set.
 * @retval QMDRV_E_FAIL with the wrapper's line: @p request null or an unknown packet type (-4), or the driver refused (-1).
 */
int32_t qmdrv_switch_set_port_pktsuppress(uint32_t unit, uint32_t port, uint32_t packet_type,
                                          switch_pktsuppress_t *request);
/**
 * @brief Reads the unknown-packet suppression of the uplink.
 * @param unit unit, not read.
 * @param port logical port (low 16 bits); another port than 33 reads "off".
 * @param packet_type 0, 1 or 2.
 * @param[out] out receives enable (1 or 0) and the rate (8 bytes).
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_FAIL with the wrapper's line: the port does not convert or an unknown packet type (-4), or the driver refused (-1).
 */
int32_t qmdrv_switch_get_port_pktsuppress(uint32_t unit, uint32_t port, uint32_t packet_type,
                                          switch_pktsuppress_t *out);
/** @brief Port statistics: does nothing on this card; answers 0 and writes nothing (qmdrv_switch_get_onu_statis() counts an ONU). @param unit not read @param port not read @param out not written @return #QMDRV_OK */
int32_t qmdrv_switch_get_port_statis(uint32_t unit, uint32_t port, void *out);
/** @brief Port statistics clear: does nothing on this card; answers 0. @param unit not read @param port not read @return #QMDRV_OK */
int32_t qmdrv_switch_clear_port_statis(uint32_t unit, uint32_t port);
/** @brief PON port isolation: does nothing on this card; answers 0. @param unit not read @param enable not read @return #QMDRV_OK */
int32_t qmdrv_switch_set_pon_port_isolation(uint32_t unit, uint32_t enable);
/** @brief PON port isolation read: does nothing on this card; answers 0 and writes nothing. @param unit not read @param enable not written @return #QMDRV_OK */
int32_t qmdrv_switch_get_pon_port_isolation(uint32_t unit, uint32_t *enable);
/** @brief Non-isolated VLAN of a port: does nothing on this card; answers 0. @param unused_1 not read @param unused_2 not read @param unused_3 not read @return #QMDRV_OK */
int32_t qmdrv_switch_set_port_vlan_nonisolated(uint32_t unused_1, uint32_t unused_2, uint32_t unused_3);
/**
 * @brief Enables or disables the uplinks (both physical ports 48 and 52).
 *
 * Both are disabled at stage 1; enable them when the control process is
 * ready for traffic.  Other ports are accepted and change nothing.
 * @param unit unit, not read.
 * @param port logical port 33 (low 16 bits).
 * @param enable 1 enables; any other value disables.
 * @retval QMDRV_OK set.
 * @retval QMDRV_E_FAIL with the wrapper's line: the driver refused.
 */
int32_t qmdrv_switch_set_port_enable(uint32_t unit, uint32_t port, uint32_t enable);
/**
 * @brief Reads whether a port is enabled (silent).
 * @param unit unit, not read.
 * @param port logical port (low 16 bits).
 * @param[out] out receives 1 enabled, 0 not (4 bytes).
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_FAIL the port does not convert, or the driver refused.
 */
int32_t qmdrv_switch_get_port_enable(uint32_t unit, uint32_t port, uint32_t *out);
/** @brief Route connection: does nothing on this card; answers 0. @param unused_1 not read @param unused_2 not read @param unused_3 not read @param unused_4 not read @param unused_5 not read @return #QMDRV_OK */
int32_t qmdrv_switch_set_route_connect(uint32_t unused_1, uint32_t unused_2, uint32_t unused_3, uint32_t unused_4,
                                       uint32_t unused_5);
/**
 * @brief Logical to physical port through the registered conversion (see qmdrv_switch_port.h).
 * @param port logical port (low 16 bits).
 * @param[out] out receives the physical port (2 bytes).
 * @retval QMDRV_OK converted.
 * @retval QMDRV_E_FAIL with the wrapper's line: @p out null, no conversion registered, or the port does not convert.
 */
int32_t qmdrv_switch_logicport_to_physicalport(uint32_t port, uint16_t *out);
/**
 * @brief Physical to logical port through the registered conversion.
 * @param port physical port (low 16 bits).
 * @param[out] out receives the logical port (2 bytes).
 * @retval QMDRV_OK converted.
 * @retval QMDRV_E_FAIL with the wrapper's line: @p out null, no conversion registered, or the port does not convert.
 */
int32_t qmdrv_switch_physicalport_to_logicport(uint32_t port, uint16_t *out);
/** @} */

/** @name qos family
 * @{ */

/**
 * @brief Sets the scheduling weights of the eight queues.
 *
 * All weights 0: strict priority for every queue.  Otherwise each queue with
 * a non-zero weight gets its share of 100 percent (the last one the rest),
 * and a queue of weight 0 is scheduled by strict priority.
 * @param volt virtual OLT, traced only.
 * @param port_no port (low 16 bits), traced only.
 * @param[in] sched_weight eight weights, one byte each, queue 0 first; read only.
 * @retval QMDRV_OK set.
 * @retval QMDRV_E_FAIL with the wrapper's line: @p sched_weight null (-4), or the driver refused (-1).
 */
int32_t qmdrv_switch_set_port_schedule_mode(uint32_t volt, uint32_t port_no, uint8_t *sched_weight);
/**
 * @brief Reads the scheduling weights as last set.
 * @param volt virtual OLT, not read.
 * @param port_no port (low 16 bits), not read.
 * @param[out] out receives the eight weights (8 bytes).
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_FAIL with the wrapper's line: @p out null, or the driver could not read its weights.
 */
int32_t qmdrv_switch_get_port_schedule_mode(uint32_t volt, uint32_t port_no, uint8_t *out);
/**
 * @brief Sets the trust mode that flows built later take their priority policy from: 0, 1, or 2 for any other value.
 * @param unused_1 not read.
 * @param mode the mode.
 * @return #QMDRV_OK
 */
int32_t qmdrv_switch_set_trust_mode(uint32_t unused_1, uint32_t mode);
/**
 * @brief Reads the trust mode.
 * @param unused_1 not read.
 * @param[out] out receives 0, 1 or 2 (4 bytes).
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_FAIL with the wrapper's line: @p out null.
 */
int32_t qmdrv_switch_get_trust_mode(uint32_t unused_1, uint32_t *out);
/**
 * @brief Shapes an ONU's downstream traffic (silent).
 *
 * Maps the ONU's group queue to its PON port, shapes it at the peak rate and
 * maps the ONU's subscriber queue to it, under the QoS lock.  Steps done
 * before a failure stay programmed.
 * @param volt virtual OLT, traced only.
 * @param pon_port PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @param onu_type ONU type 0-2, from which the PON port's physical port is taken.
 * @param unused_5 not read.
 * @param[in] dn_rate the rate record; pir is used, cir, cbs and ebs are only traced; read only.
 * @retval QMDRV_OK shaped.
 * @retval QMDRV_E_FAIL bad input, the port does not convert, or the driver refused.
 */
int32_t qmdrv_switch_set_onu_shaper(uint32_t volt, uint32_t pon_port, uint32_t onu_id, uint32_t onu_type,
                                    uint32_t unused_5, switch_rate_t *dn_rate);
/** @brief Port queue statistics: does nothing on this card; answers 0 and writes nothing. @param unused_1 not read @param port_no not read @param queue not read @param out not written @return #QMDRV_OK */
int32_t qmdrv_switch_get_port_queue_stats(uint32_t unused_1, uint32_t port_no, uint32_t queue, void *out);
/** @brief ONU queue statistics: does nothing on this card; answers 0 and writes nothing. @param unused_1 not read @param port_no not read @param onu_id not read @param queue not read @param out not written @return #QMDRV_OK */
int32_t qmdrv_switch_get_onu_queue_stats(uint32_t unused_1, uint32_t port_no, uint32_t onu_id, uint32_t queue,
                                         void *out);
/**
 * @brief Reads an ONU's traffic counters: the sum over every flow that carries the ONU's traffic.
 * @param pon_port PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @param[out] out the 280-byte record, zeroed first; counters #SWITCH_STATIS_RX_OCTETS, #SWITCH_STATIS_RX_FRAMES, #SWITCH_STATIS_RX_DROPPED, #SWITCH_STATIS_TX_OCTETS, #SWITCH_STATIS_TX_FRAMES and #SWITCH_STATIS_TX_DROPPED are written.
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_FAIL with the wrapper's line: bad input, or the driver refused a flow's counters.
 */
int32_t qmdrv_switch_get_onu_statis(uint32_t pon_port, uint32_t onu_id, switch_onu_statis_t *out);
/**
 * @brief Clears an ONU's traffic counters.
 * @param pon_port PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @retval QMDRV_OK cleared.
 * @retval QMDRV_E_FAIL with the wrapper's line: bad input, or the driver refused to clear a flow's counters (the
 *         other flows are cleared all the same).
 */
int32_t qmdrv_switch_clear_onu_statis(uint32_t pon_port, uint32_t onu_id);
/**
 * @brief Sets a volt's HQoS model: 0 advanced (one queue per ONU), 1 normal (one queue per PON port); only volt 0's is consulted.
 * @param volt virtual OLT 0-7.
 * @param model 0 or 1.
 * @retval QMDRV_OK stored.
 * @retval QMDRV_E_FAIL with the wrapper's line: volt or model out of range.
 */
int32_t qmdrv_switch_set_hqos_model(uint32_t volt, uint32_t model);
/**
 * @brief Reads a volt's HQoS model.
 * @param volt virtual OLT 0-7.
 * @param[out] out receives 0 or 1 (4 bytes).
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_FAIL with the wrapper's line: volt out of range or @p out null.
 */
int32_t qmdrv_switch_get_hqos_model(uint32_t volt, uint32_t *out);
/** @} */

/** @name services family
 * @{ */

/**
 * @brief Not supported on this card: a tunnel is made transparent by qmdrv_switch_add_transparent_service() with the ONU's other tunnels.
 * @param volt virtual OLT.
 * @param pon_port PON port (low 16 bits).
 * @param tunnel GEM tunnel (low 16 bits).
 * @retval QMDRV_E_FAIL always, with the wrapper's line.
 */
int32_t qmdrv_switch_add_onu_transparent_service(uint32_t volt, uint32_t pon_port, uint32_t tunnel);
/**
 * @brief Not supported on this card: qmdrv_switch_del_transparent_service() closes an ONU's tunnels.
 * @param volt virtual OLT.
 * @param pon_port PON port (low 16 bits).
 * @param tunnel GEM tunnel (low 16 bits).
 * @retval QMDRV_E_FAIL always, with the wrapper's line.
 */
int32_t qmdrv_switch_delete_onu_transparent_service(uint32_t volt, uint32_t pon_port, uint32_t tunnel);
/**
 * @brief Provisions an ONU's VLAN services on its transparent tunnels.
 *
 * Each service of the request (translation, stacking on a C-VLAN, on any
 * C-VLAN or on a C-VLAN range, tagging of untagged traffic) is analysed; the
 * matching transparent flows of its tunnels are re-programmed with the new
 * VLAN operation rule, rate limits, queue and forwarding VLAN, or extra QinQ
 * flows are built on the tunnel; the request is recorded as the ONU's service
 * record, replacing the previous one.  Rates above the limits
 * (#SWITCH_RATE_MAX, #SWITCH_BURST_MAX) are written back clamped into the
 * request's per-service rate profiles.  Add the ONU's tunnels first with
 * qmdrv_switch_add_transparent_service(); remove the services with
 * qmdrv_switch_delete_onuqinq_service_by_onu().  See the examples at the top of
 * this file.
 * @param volt virtual OLT 0-7.
 * @param pon_port PON port 1-16 (low 16 bits).
 * @param[in,out] request the header (onu_id 1-128, onu_service_num) and onu_service_num services laid out after it; the tunnel counts of all services sum to at most 144; written back only with clamped rates.
 * @retval QMDRV_OK provisioned.
 * @retval QMDRV_E_FAIL with the wrapper's line: bad input (-4), a VLAN operation this card cannot build ("vlan operation not support"), no free flow identifier, or the driver refused a step (-1).
 */
int32_t qmdrv_switch_add_onu_vlan_service(uint32_t volt, uint32_t pon_port, onu_vlan_service *request);
/** @brief Per-service delete: does nothing on this card; answers 0 (qmdrv_switch_delete_onuqinq_service_by_onu() removes an ONU's services). @param volt not read @param pon_port not read @param request not read @return #QMDRV_OK */
int32_t qmdrv_switch_delete_onu_vlan_service(uint32_t volt, uint32_t pon_port, onu_vlan_service *request);
/**
 * @brief Removes every VLAN service of an ONU: its transparent flows get their pass-through rule (or the port service's translation) back, the extra QinQ flows go.
 * @param volt virtual OLT 0-7.
 * @param pon_port PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @retval QMDRV_OK removed (also when the ONU had none).
 * @retval QMDRV_E_FAIL with the wrapper's line: bad input (-4), or a step failed (-1).
 */
int32_t qmdrv_switch_delete_onuqinq_service_by_onu(uint32_t volt, uint32_t pon_port, uint32_t onu_id);
/**
 * @brief Provisions VLAN services for a whole PON port (every ONU's tunnels that match them, and those opened later).
 *
 * The services are recorded as the port's service table; the transparent
 * flows they cover are re-programmed, and QinQ flows are built for them.
 * Remove them with qmdrv_switch_delete_oltqinq_service_by_port().
 * @param volt virtual OLT 0-7.
 * @param pon_port PON port 1-16 (low 16 bits).
 * @param[in] services @p count services of 42744 bytes each, contiguous; read only.
 * @param count 1-48.
 * @retval QMDRV_OK provisioned.
 * @retval QMDRV_E_FAIL with the wrapper's line: refused input (-4), a VLAN operation that cannot be derived (-1), or a failed build step.
 */
int32_t qmdrv_switch_add_port_vlan_service(uint32_t volt, uint32_t pon_port, switch_vlan_xlate_profile *services,
                                           uint32_t count);
/** @brief Per-service port delete: does nothing on this card; answers 0 (qmdrv_switch_delete_oltqinq_service_by_port() removes a port's services). @param volt not read @param pon_port not read @param services not read @return #QMDRV_OK */
int32_t qmdrv_switch_delete_port_vlan_service(uint32_t volt, uint32_t pon_port, switch_vlan_xlate_profile *services);
/**
 * @brief Removes every VLAN service of a PON port.
 * @param volt virtual OLT 0-7.
 * @param pon_port PON port 1-16 (low 16 bits).
 * @retval QMDRV_OK removed.
 * @retval QMDRV_E_FAIL with the wrapper's line: bad port (-1) or the port does not convert (-4).
 */
int32_t qmdrv_switch_delete_oltqinq_service_by_port(uint32_t volt, uint32_t pon_port);
/** @brief Soft VLAN: does nothing on this card; answers 0. @param unused_1 not read @param unused_2 not read @param unused_3 not read @return #QMDRV_OK */
int32_t qmdrv_switch_set_softvlan(uint32_t unused_1, uint32_t unused_2, uint32_t unused_3);
/** @brief VLAN TPID: does nothing on this card; answers 0 (flows take their TPIDs from the services). @param unused_1 not read @param unused_2 not read @param tpid not read (low 16 bits) @param unused_4 not read @return #QMDRV_OK */
int32_t qmdrv_switch_set_vlan_tpid(uint32_t unused_1, uint32_t unused_2, uint32_t tpid, uint32_t unused_4);
/**
 * @brief qmdrv_switch_set_onuvolt_service() for ONUs 1-128 of a PON port, their results ignored (silent).
 * @param pon_port PON port 1-16 (low 16 bits).
 * @param value carried, not read.
 * @param volt virtual OLT.
 * @retval QMDRV_OK done.
 * @retval QMDRV_E_FAIL bad port.
 */
int32_t qmdrv_switch_set_ponvolt_service(uint32_t pon_port, uint32_t value, uint32_t volt);
/**
 * @brief Attaches an ONU's service flows to the VS VLANs of a volt (silent); every attachment is tried.
 * @param pon_port PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @param value carried, not read.
 * @param volt virtual OLT 0-7.
 * @retval QMDRV_OK done.
 * @retval QMDRV_E_FAIL bad input or a port that does not convert, or an attachment was refused.
 */
int32_t qmdrv_switch_set_onuvolt_service(uint32_t pon_port, uint32_t onu_id, uint32_t value, uint32_t volt);
/**
 * @brief Opens an ONU's GEM tunnels: one pass-through flow per tunnel (silent).
 *
 * For each element a flow identifier is allocated and a flow created on the
 * PON port and tunnel, matching the element's tags (none, a C-tag, or both
 * tags), attached to its VS VLAN, given a queue and recorded in the ONU's
 * transparent table.  A tunnel already covered by a port VLAN service gets
 * that service's translation.  An element already recorded with the same tags
 * is skipped; an element with veip_index above 16 is skipped.  With
 * veip_index set and ip_type/ip_spoof_en 0 or 1, the flow's IP source check is
 * switched.  See the example at the top of this file.
 * @param volt virtual OLT 0-7.
 * @param pon_port PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @param[in] elements @p count elements of 24 bytes; read only.
 * @param count 0-144 (low 16 bits).
 * @param bcflag traced only (low 16 bits).
 * @param ptag copied into every flow's creation record (low 16 bits).
 * @retval QMDRV_OK opened.
 * @retval QMDRV_E_FAIL bad input, the port does not convert, a tunnel that another ONU of the PON port carries (the
 * request is refused whole, nothing changed: a tunnel belongs to one ONU of its port), no free flow identifier, or the
 * driver refused (the flows made before stay).
 */
int32_t qmdrv_switch_add_transparent_service(uint32_t volt, uint32_t pon_port, uint32_t onu_id,
                                             switch_transparent_elem *elements, uint32_t count, uint32_t bcflag,
                                             uint32_t ptag);
/**
 * @brief Closes every tunnel of an ONU (silent): unbinds its IP addresses, removes its VLAN services, deletes its transparent flows and frees their identifiers.
 * @param volt virtual OLT 0-7.
 * @param pon_port PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @param tunnel not read: every tunnel of the ONU is closed (low 16 bits).
 * @retval QMDRV_OK closed.
 * @retval QMDRV_E_FAIL bad input, or a step failed.
 */
int32_t qmdrv_switch_del_transparent_service(uint32_t volt, uint32_t pon_port, uint32_t onu_id, uint32_t tunnel);
/**
 * @brief Adds an ONU's private-communication services: a flow per (VLAN, tunnel) for ONU-to-ONU management traffic (silent).
 * @param volt virtual OLT 0-7.
 * @param pon_port PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @param[in] services @p count pairs of VLAN 1-4094 and tunnel 0-4095; read only.
 * @param count number of services (low 16 bits).
 * @retval QMDRV_OK added.
 * @retval QMDRV_E_FAIL bad input, no free flow identifier, or the driver refused.
 */
int32_t qmdrv_switch_add_onu_private_communicate_service(uint32_t volt, uint32_t pon_port, uint32_t onu_id,
                                                         switch_private_service *services, uint32_t count);
/**
 * @brief Removes an ONU's private-communication flows (silent).
 * @param volt virtual OLT 0-7.
 * @param pon_port PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @retval QMDRV_OK removed.
 * @retval QMDRV_E_FAIL bad input, or the driver refused.
 */
int32_t qmdrv_switch_del_onu_private_communicate_service(uint32_t volt, uint32_t pon_port, uint32_t onu_id);
/**
 * @brief Not supported on this card (as returned): no record of a flow's VLAN information is agreed with the host.
 * @param volt virtual OLT. @param pon_port PON port (low 16 bits). @param onu_id ONU (low 16 bits). @param tunnel GEM tunnel (low 16 bits).
 * @param out1 not written. @param out2 not written.
 * @retval QMDRV_E_FAIL always.
 */
int32_t qmdrv_switch_get_vlan_info_by_flow(uint32_t volt, uint32_t pon_port, uint32_t onu_id, uint32_t tunnel,
                                           void *out1, void *out2);
/**
 * @brief Switches MAC learning on the flows of one ONU tunnel (its transparent flows and the QinQ flows on it; silent).
 *
 * 0 learns nothing; 1 learns again up to the 32000 addresses every flow is
 * created with, so a limit set before by qmdrv_switch_set_onu_mac_learn_limit()
 * must be set again.
 * @param volt virtual OLT 0-7.
 * @param pon_port PON port 1-16 (low 16 bits).
 * @param onu_id ONU 1-128 (low 16 bits).
 * @param tunnel GEM tunnel 0-4095.
 * @param flag 0 or 1 (low 16 bits).
 * @retval QMDRV_OK set.
 * @retval QMDRV_E_FAIL bad input, or the driver refused.
 */
int32_t qmdrv_switch_set_transparent_flow_learn_flag(uint32_t volt, uint32_t pon_port, uint32_t onu_id, uint32_t tunnel,
                                                     uint32_t flag);
/**
 * @brief Sets the priority-to-queue map of the packet priorities 0-7.
 * @param port logical port, traced only.
 * @param[in] map eight queue numbers (8 x 4 bytes, low 8 bits used), priority 0 first; null changes nothing.
 * @retval QMDRV_OK set.
 * @retval QMDRV_E_FAIL with the wrapper's line: the driver refused.
 */
int32_t qmdrv_switch_port_vlan_priority_map_set(uint32_t port, uint32_t *map);
/**
 * @brief Reads the priority-to-queue map back from the processor.
 * @param port logical port, traced only.
 * @param[out] out receives eight queue numbers (8 x 4 bytes); null reads nothing.
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_FAIL with the wrapper's line: the driver refused.
 */
int32_t qmdrv_switch_port_vlan_priority_map_get(uint32_t port, uint32_t *out);
/**
 * @brief Not supported on this card (silent): no forwarding by tunnel id.
 * @param unused_1 not read. @param unused_2 not read. @param unused_3 not read. @param unused_4 not read.
 * @retval QMDRV_E_FAIL always.
 */
int32_t qmdrv_switch_set_tunnel_id_forward(uint32_t unused_1, uint32_t unused_2, uint32_t unused_3, uint32_t unused_4);
/**
 * @brief Reads the global source-MAC filter switch (as returned).
 * @param mode 1 (global); the only mode of this card.
 * @param volt virtual OLT 0-7, or 255 (low 16 bits); checked only.
 * @param vlan VLAN, checked only (4096-65534 refused).
 * @param[out] enable receives 1 on, 0 off (4 bytes).
 * @retval QMDRV_OK written.
 * @retval QMDRV_E_PARAM bad input, another mode, or @p enable null.
 */
int32_t qmdrv_switch_vlan_get_l2_smac_filter_enable(uint32_t mode, uint32_t volt, uint32_t vlan, uint32_t *enable);
/**
 * @brief Sets the global source-MAC filter switch and programs it on every VS VLAN (as returned).
 * @param mode 1 (global).
 * @param volt virtual OLT 0-7, or 255 (low 16 bits); checked only.
 * @param vlan VLAN, checked only.
 * @param enable 1 on, 0 off.
 * @retval QMDRV_OK set on every VS VLAN.
 * @retval QMDRV_E_PARAM bad input.
 * @retval QMDRV_E_FAIL the driver refused a VS VLAN (the others are still programmed).
 */
int32_t qmdrv_switch_vlan_set_l2_smac_filter_enable(uint32_t mode, uint32_t volt, uint32_t vlan, uint32_t enable);
/**
 * @brief Not supported on this card (as returned).
 * @param volt virtual OLT. @param pon_port PON port (low 16 bits). @param onu_id ONU (low 16 bits). @param tunnel GEM tunnel (low 16 bits).
 * @param out not written.
 * @retval QMDRV_E_FAIL always.
 */
int32_t qmdrv_switch_get_dn_vlan_info_by_flow(uint32_t volt, uint32_t pon_port, uint32_t onu_id, uint32_t tunnel,
                                              void *out);
/** @} */

/** @name Kept for the host's use
 * @{ */
/** @brief Does nothing on this card; answers 0. @return #QMDRV_OK */
int32_t qmdrv_switch_vro_field_filter(void);
/** @brief Does nothing on this card; answers 0. @return #QMDRV_OK */
int32_t qmdrv_switch_vro_field_filter_type(void);
/** @brief Does nothing on this card; answers 0. @return #QMDRV_OK */
int32_t qmdrv_switch_vro_onu_service_init(void);
/** @} */

#ifdef __cplusplus
}
#endif

#endif /* QMDRV_SWITCH_API_H */
