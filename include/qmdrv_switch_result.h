/**
 * @file qmdrv_switch_result.h
 * @brief Result codes of the switch driver library.
 *
 * Every exported function that answers a result returns a signed 32-bit
 * value: #QMDRV_OK (0) on success, one of the negative codes below on
 * failure.  The exported API wrappers (qmdrv_switch_api.h) reduce every
 * failure of their implementation to #QMDRV_E_FAIL, except the few that
 * answer #QMDRV_E_PARAM themselves or pass the implementation's own code
 * (each says so in its reference).  The chip implementations
 * (qmdrv_switch_impl.h) and the entry points outside the dispatch table
 * (qmdrv_switch_host.h, qmdrv_switch_log.h, qmdrv_switch_port.h) answer the
 * codes below directly.  Start-up passes the processor driver's own
 * non-zero code through where the driver refused a step.
 *
 * Test a result against these names, never against a bare number:
 * @code
 * int32_t ret = qmdrv_switch_add_onu_vlan_service(0, 1, request);
 * if (ret != QMDRV_OK)
 *     report("ONU VLAN service refused: %d", ret);
 * @endcode
 */
#ifndef QMDRV_SWITCH_RESULT_H
#define QMDRV_SWITCH_RESULT_H

/** Success. */
#define QMDRV_OK 0
/** General failure, or a failure of the network-processor driver; also every failure an API wrapper reduces. */
#define QMDRV_E_FAIL (-1)
/** A list node or temporary buffer could not be allocated (receive handler registration, field-processor rules). */
#define QMDRV_E_NOMEM (-2)
/** Invalid argument: an identifier out of range, a null pointer, or a port that does not convert. */
#define QMDRV_E_PARAM (-4)
/** No free entry: a table or the flow-identifier pool is full. */
#define QMDRV_E_FULL (-6)
/** The object asked for is not there (a flow, a group member, a rule, a binding). */
#define QMDRV_E_NOT_FOUND (-7)
/** A network-processor step failed after the input was accepted (IP binding, anti-spoofing). */
#define QMDRV_E_NPD_STEP (-11)
/** A user ACL without a forwarding action. */
#define QMDRV_E_ACL_NO_FWD (-12)
/** No transparent entry of the ONU carries the tunnel named. */
#define QMDRV_E_NO_TRANSPARENT (-14)

#endif /* QMDRV_SWITCH_RESULT_H */
