/*
 * HQoS model, queue identifiers, shapers, rate limits and scheduling.
 *
 * Downstream traffic is queued per subscriber queue (SQ), which feeds a group
 * queue (GQ) shaped per ONU and mapped to its physical PON port.  In the
 * advanced model every ONU has its own queue; in the normal model all ONUs of
 * a PON port share the port's first queue.  Apart from the schedule weights
 * and the trust mode, everything here is programmed straight into the network
 * processor and not kept.
 */
#include <string.h>

#include "npd_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_port.h"
#include "switch_common.h"
#include "vro_qos.h"

extern "C" {
// One model per volt, but queue numbers are worked out from entry 0 alone. A model stored for
// another volt can be read back and has no influence on the queues.
uint32_t g_switch_hqos_model[SWITCH_VOLT_NUM];
// Held by switch_vro40735_set_onu_shaper over its several writes to the processor.
// switch_set_hqos_shaper_init creates it and so has to run first.
bep_sem_t g_switch_hqos_op_lock;
// The weights as the caller gave them, before they are scaled to percentages; the get method
// answers from here.
uint8_t g_switch_pri_weight[8];
// Kept only so that it can be read back; neither of the trust mode methods writes it to the
// processor.
uint32_t g_switch_trust_mode;
}

// Serves as both peak rate and peak burst of each group queue at start-up, until
// switch_vro40735_set_onu_shaper gives the ONU its own rate.
#define SWITCH_HQOS_ONU_SHAPER_INIT_RATE 10000000u
#define SWITCH_QOS_QUEUE_MAP_KIND 1u

extern "C" {

/* CPU queue shaper loaded at start-up. */
const npd_shaper_t g_switch_hqos_cpu_shaper = {2000, 2173, 5000, 2360};

/* Queue depths loaded at start-up, in this order (port type 0). */
const switch_hqos_queue_depth_default g_switch_hqos_queue_depth_default[SWITCH_HQOS_QUEUE_DEPTH_DEFAULT_NUM] = {
    {0, 64, 1024}, {1, 256, 1024}, {3, 32, 1024}, {2, 64, 2048}, {4, 512, 65535}, {5, 64, 2048}, {6, 512, 2048},
};

// Turns the host's ONU id into the internal number: 1 becomes 128, 2 becomes 1, and 128 becomes
// 127. An id out of range becomes 0, which switch_vro_qos_check_queue refuses, so callers can
// convert first and check once afterwards.
uint32_t switch_vro_qos_internal_onu(uint32_t onu_id) {
    if (onu_id < 1 || onu_id > SWITCH_ONU_NUM)
        return 0;
    return onu_id == 1 ? SWITCH_ONU_NUM : onu_id - 1;
}

// Answers true or false, not a status code: non-zero means valid. The ONU range 1-128 is the same
// for host ids and internal numbers, so the check fits either, but it cannot tell which of them it
// was given.
int32_t switch_vro_qos_check_queue(uint32_t pon_port, uint32_t onu) {
    return pon_port >= 1 && pon_port <= SWITCH_PON_PORT_NUM && onu >= 1 && onu <= SWITCH_ONU_NUM;
}

// Every PON port owns 128 consecutive queues. Port 3 starts at (3 - 1) * 128 = 256; with internal
// ONU 5 the advanced model gives 256 + 5 - 1 = 260, and the normal model gives 256 for every ONU.
// Both arguments must have been checked, since port 0 or ONU 0 would wrap below zero. The largest
// result, port 16 with ONU 128, is 2047.
uint16_t switch_vro_hqos_queue_id(uint32_t pon_port, uint32_t onu) {
    uint32_t base = (pon_port - 1) << 7;
    return static_cast<uint16_t>(g_switch_hqos_model[0] == SWITCH_HQOS_MODEL_NORMAL ? base : base + onu - 1);
}

// Wraps the registered port conversion and prints a refusal with the function and line of the
// caller, which come in through SWITCH_HERE. The conversion has to be registered before any method
// here that needs a physical port; until then every port is refused.
int32_t switch_vro_qos_log2phy(uint32_t port, uint16_t *phy, const char *func, int line) {
    if (switch_vro40735_logicport_to_physicalport(static_cast<uint16_t>(port), phy) != SWITCH_OK) {
        switch_console("[%s %d] port map failed\n", func, line);
        return SWITCH_E_PARAM;
    }
    return SWITCH_OK;
}

/* Default burst of a rate: ((r >> 3) * 1000) / 2000 + 2048.  The product is
 * taken in 64 bits: in 32 bits it wraps for rates from 34359744 up and gives
 * large rates a burst far below their due (100000000 would get 1957080). */
uint32_t switch_default_burst(uint32_t rate) {
    // For a rate of 1000000 the steps are 125000, then 125000000, then 62500, and the result is
    // 64548. A rate below 8 shifts to 0 and gets the bare 2048. Even the largest 32-bit rate gives
    // about 268 million, so the cast back to 32 bits loses nothing.
    return static_cast<uint32_t>((static_cast<uint64_t>(rate >> 3) * 1000u) / 2000u) + 2048u;
}

/* ------------------------------------------------------------ HQoS model */

int32_t switch_vro40735_set_hqos_model(uint32_t volt, uint32_t model) {
    // A model is only stored here. Queue numbers follow it from the next calculation on, but the
    // queue maps and shapers already in the processor stay as the former model placed them until
    // they are written again. The model is therefore best chosen before
    // switch_set_hqos_onu_shaper_init runs.
    if (model != SWITCH_HQOS_MODEL_ADVANCED && model != SWITCH_HQOS_MODEL_NORMAL) {
        switch_console(" Input Param Error! model = %d \r\n", model);
        return SWITCH_E_PARAM;
    }
    if (volt >= SWITCH_VOLT_NUM) {
        switch_console(" Input Param Error! volt id = %d \r\n", volt);
        return SWITCH_E_PARAM;
    }
    g_switch_hqos_model[volt] = model;
    return SWITCH_OK;
}

int32_t switch_vro40735_get_hqos_model(uint32_t volt, uint32_t *out) {
    // Both conditions are tested before *out is touched, so a refused call leaves the caller's
    // value alone.
    if (volt >= SWITCH_VOLT_NUM || out == nullptr) {
        switch_console(" Input Param Error! volt id=%d model=%p\r\n", volt, static_cast<void *>(out));
        return SWITCH_E_PARAM;
    }
    *out = g_switch_hqos_model[volt];
    return SWITCH_OK;
}

/* ------------------------------------------------------------- queue ids */

int32_t switch_get_sqid_by_onu(uint32_t pon_port, uint32_t onu, uint16_t *out) {
    if (out == nullptr || !switch_vro_qos_check_queue(pon_port, onu))
        SWITCH_REFUSE_PLAIN(SWITCH_E_PARAM, SWITCH_AS_ERROR, "pon_port=%d, onu=%d, out=%p\r\n", pon_port, onu,
                            static_cast<void *>(out));
    // The model only chooses the wording of the trace; the number itself comes from the shared
    // formula below.
    if (g_switch_hqos_model[0] == SWITCH_HQOS_MODEL_NORMAL)
        SWITCH_SAY_PLAIN(SWITCH_AS_PARAMS, "\r\n normal sqid_port: %d, sw_onuid: %d \r\n", pon_port, onu);
    else
        SWITCH_SAY_PLAIN(SWITCH_AS_PARAMS, "\r\n advanced sqid_port: %d, sw_onuid: %d \r\n", pon_port, onu);
    *out = switch_vro_hqos_queue_id(pon_port, onu);
    return SWITCH_OK;
}

// Uses the same formula as the subscriber queue, so for one ONU both numbers are equal and the two
// queue levels map one to one. Expects the internal ONU number as well.
int32_t switch_get_gqid_by_onu(uint32_t pon_port, uint32_t onu, uint16_t *out) {
    if (out == nullptr || !switch_vro_qos_check_queue(pon_port, onu))
        SWITCH_REFUSE_PLAIN(SWITCH_E_PARAM, SWITCH_AS_ERROR, "pon_port=%d, onu=%d, out=%p\r\n", pon_port, onu,
                            static_cast<void *>(out));
    *out = switch_vro_hqos_queue_id(pon_port, onu);
    return SWITCH_OK;
}

// The result is narrowed to a byte. PON ports 1-16 convert to physical ports 0-15 and fit; this
// method does not check that the port is a PON port, so the caller has to.
int32_t switch_get_phyport_by_onu_type(uint32_t pon_port, uint32_t onu_type, uint8_t *out) {
    (void)onu_type; /* 1G1G, 1G10G and 10G10G ONUs share the port */
    if (out == nullptr)
        return SWITCH_E_PARAM;
    uint16_t phy = 0;
    if (switch_vro_qos_log2phy(pon_port, &phy, SWITCH_HERE) != SWITCH_OK)
        return SWITCH_E_PARAM;
    *out = static_cast<uint8_t>(phy);
    return SWITCH_OK;
}

/* --------------------------------------------------------- start-up inits */

int32_t switch_set_hqos_to_cpu_shaper_init(void) {
    for (uint32_t queue = 0; queue < NPD_QUEUE_NUM; queue++) {
        // A new copy for each queue, because the call takes a pointer that is not const. The
        // shared default stays untouched, and each queue starts from the same values.
        npd_shaper_t shaper = g_switch_hqos_cpu_shaper;
        uint32_t ret = Npd_Api_Qos_SetCpuShaper(queue, &shaper);
        if (ret != 0)
            SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    }
    return SWITCH_OK;
}

// Gives all queues of one queue type and port type the same pair of depths, since the processor
// takes the whole set of queues in one call.
int32_t switch_set_hqos_info_queue_depth(uint32_t queue_type, uint32_t port_type, uint32_t single_depth,
                                         uint32_t both_depth) {
    npd_queue_depth_key_t key = {queue_type, port_type};
    npd_queue_depth_t depth;
    for (uint32_t i = 0; i < NPD_QUEUE_NUM; i++) {
        depth.single_depth[i] = single_depth;
        depth.both_depth[i] = both_depth;
    }
    uint32_t ret = Npd_Api_Qos_SetQueueInitDepth(&key, &depth);
    if (ret != 0) {
        // The first message carries the refused values, so that the failing entry of the start-up
        // table can be recognised when several are loaded in a row.
        SWITCH_SAY(SWITCH_ALWAYS,
                   "%s:%d, ret = %d, qos_queue_type =%d,qos_port_type = %d,singledepth=%d,bothdepth=%d \r\n", ret,
                   queue_type, port_type, single_depth, both_depth);
        SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
        return SWITCH_E_FAIL;
    }
    return SWITCH_OK;
}

/* Every default is loaded; -1 when one was refused. */
int32_t switch_set_hqos_queue_depth_init(void) {
    int32_t result = SWITCH_OK;
    for (const switch_hqos_queue_depth_default &d : g_switch_hqos_queue_depth_default)
        if (switch_set_hqos_info_queue_depth(d.queue_type, 0, d.single_depth, d.both_depth) != SWITCH_OK)
            result = SWITCH_E_FAIL;
    return result;
}

/* The CPU shapers, the queue depths and the lock: every part is set up, and
 * -1 reports one that failed. */
int32_t switch_set_hqos_shaper_init(void) {
    int32_t result = SWITCH_OK;
    if (switch_set_hqos_to_cpu_shaper_init() != SWITCH_OK)
        result = SWITCH_E_FAIL;
    if (switch_set_hqos_queue_depth_init() != SWITCH_OK)
        result = SWITCH_E_FAIL;
    // A lock that exists is kept, which makes a second start-up harmless to a task holding it.
    // Failing to create it gives -1 even when the shapers and depths were loaded.
    if (g_switch_hqos_op_lock == nullptr) {
        g_switch_hqos_op_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
        if (g_switch_hqos_op_lock == nullptr) {
            switch_console("semMCreate g_switch_hqos_op_lock failed!\r");
            return SWITCH_E_FAIL;
        }
    }
    return result;
}

// Gives every ONU of every PON port a working path before any service is set: subscriber queue to
// group queue, a start-up shaper, then group queue to physical port. It stops at the first
// refusal, leaving the ports before it programmed. The port map must already be registered.
int32_t switch_set_hqos_onu_shaper_init(void) {
    for (uint32_t port = 1; port <= SWITCH_PON_PORT_NUM; port++) {
        // Counts internal ONU numbers, so no conversion is needed. In the normal model all 128
        // passes for a port produce the same queue, and the same values are written to it again:
        // for port 2 that is queue 128 each time.
        for (uint32_t onu = 1; onu <= SWITCH_ONU_NUM; onu++) {
            uint16_t sqid = switch_vro_hqos_queue_id(port, onu);
            uint16_t gqid = switch_vro_hqos_queue_id(port, onu);
            uint32_t ret = Npd_Api_Qos_SetSubscriberMap(sqid, gqid);
            if (ret != 0)
                SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
            // The committed rate and burst are 0, and only the peak pair carries the start-up
            // value.
            npd_shaper_t shaper = {0, 0, SWITCH_HQOS_ONU_SHAPER_INIT_RATE, SWITCH_HQOS_ONU_SHAPER_INIT_RATE};
            npd_shaper_opt_t opt = {{0, 0}};
            ret = Npd_Api_Qos_SetOnuShaper(gqid, &shaper, &opt);
            if (ret != 0) {
                SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, port = %d, onuid = %d, gqid = %d\r\n", port, onu, gqid);
                SWITCH_SAY(SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
                return SWITCH_E_FAIL;
            }
            uint16_t phy = 0;
            if (switch_vro_qos_log2phy(port, &phy, SWITCH_HERE) != SWITCH_OK)
                return SWITCH_E_PARAM;
            ret = Npd_Api_Qos_SetOnuMap(gqid, phy);
            if (ret != 0)
                SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
        }
    }
    return SWITCH_OK;
}

int32_t switch_set_hqos_port_shaper_init(void) {
    for (uint32_t port = 1; port <= SWITCH_PON_PORT_NUM; port++) {
        uint16_t phy = 0;
        if (switch_vro_qos_log2phy(port, &phy, SWITCH_HERE) != SWITCH_OK)
            return SWITCH_E_PARAM;
    }
    return SWITCH_OK;
}

/* ------------------------------------------------------------ scheduling */

int32_t switch_vro40735_set_port_schedule_mode(uint32_t volt, uint16_t port_no, uint8_t *sched_weight) {
    if (sched_weight == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] NULL Pointer Param!\r\n");

    uint32_t sum = 0;
    // Starts past the end as a mark for no weight found; it is used only when the sum is non-zero,
    // and by then it names a real queue.
    uint32_t last = NPD_QUEUE_NUM; /* last queue with a non-zero weight */
    for (uint32_t i = 0; i < NPD_QUEUE_NUM; i++) {
        SWITCH_SAY(SWITCH_AS_PARAMS, "[%s %d] volt_id = %d, port_no=%d, sched_weight[%d] = %d \r\n", volt, port_no, i,
                   sched_weight[i]);
        sum += sched_weight[i];
        if (sched_weight[i] != 0)
            last = i;
    }
    SWITCH_SAY(SWITCH_AS_PARAMS, "[%s %d] total weight = %d \r\n", sum);

    uint8_t table[NPD_QUEUE_NUM] = {0};
    // With all weights zero the table stays all zero, which selects SP mode. It also keeps the
    // division below away from a zero sum.
    if (sum == 0) {
        for (uint32_t i = 0; i < NPD_QUEUE_NUM; i++)
            SWITCH_SAY(SWITCH_DEBUG_PARAM, "[%s %d] SP mode, weight[%d] = %d \r\n", i, table[i]);
    } else {
        uint32_t given = 0;
        for (uint32_t i = 0; i < NPD_QUEUE_NUM; i++) {
            if (sched_weight[i] == 0) {
                table[i] = 0;
            } else {
                // Integer division rounds down, so the shares alone may fall short of 100. Weights
                // 1, 1, 1 and five zeros have the sum 3 and give 33 each, 99 in all.
                table[i] = static_cast<uint8_t>(sched_weight[i] * 100u / sum);
                if (i == last) {
                    SWITCH_SAY(SWITCH_DEBUG_PARAM, "[%s %d] non-sp mode, weight[%d] = %d \r\n", i, table[i]);
                    // The last weighted queue takes what is left instead of its own share, here
                    // 100 - 66 = 34. A single weighted queue gets the full 100. The trace line
                    // just above still shows the value before this step.
                    table[i] = static_cast<uint8_t>(100u - given);
                }
                given += table[i];
            }
            SWITCH_SAY(SWITCH_DEBUG_PARAM, "[%s %d] non-sp mode, weight[%d] = %d \r\n", i, table[i]);
        }
    }

    // Keeps the request and not the percentages, so weights 1, 1, 1 read back as 1, 1, 1 and not
    // as 33, 33, 34.
    memcpy(g_switch_pri_weight, sched_weight, sizeof(g_switch_pri_weight));
    uint32_t ret = Npd_Api_Qos_SetQueueWeight(table);
    if (ret != 0) {
        if (sum == 0)
            SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] SP mode set queue weight failed! ret = %d \r\n", ret);
        else
            SWITCH_SAY(SWITCH_ALWAYS, "[%s %d] None SP mode set queue weight failed! ret = %d \r\n", ret);
        return SWITCH_E_FAIL;
    }
    return SWITCH_OK;
}

// The answer is the stored request. The processor's own weights are read for the log, yet a
// refused read fails the call and leaves out unwritten. The caller provides room for eight bytes.
int32_t switch_vro40735_get_port_schedule_mode(uint32_t volt, uint16_t port_no, uint8_t *out) {
    (void)volt;
    (void)port_no;
    if (out == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] NULL Pointer Param!\r\n");
    uint32_t hw[NPD_QUEUE_NUM] = {0};
    uint32_t ret = Npd_Api_Qos_GetQueueWeight(hw);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "[%s %d] get queue weight failed! ret = %d \r\n", ret);
    SWITCH_LOG_AT(SWITCH_LOG_INFO, "[%s %d]: The hardware WEIGHT: %d %d %d %d %d %d %d %d\r\n", hw[0], hw[1], hw[2],
                  hw[3], hw[4], hw[5], hw[6], hw[7]);
    memcpy(out, g_switch_pri_weight, sizeof(g_switch_pri_weight));
    return SWITCH_OK;
}

/* ------------------------------------------------------ port rate limit */

int32_t switch_vro40735_set_port_egress_ratelimit(uint32_t a1, uint16_t port_no, uint32_t a3, uint32_t rate,
                                                  uint32_t burst) {
    (void)a1;
    (void)a3;
    SWITCH_SAY(SWITCH_ALWAYS, "%s:%d rate=%d,burst=%d\r\n", rate, burst);
    uint16_t phy = 0;
    if (switch_vro_qos_log2phy(port_no, &phy, SWITCH_HERE) != SWITCH_OK)
        return SWITCH_E_PARAM;

    // A burst of 0 asks for the default one: rate 1000000 then gets 64548.
    uint32_t b = burst != 0 ? burst : switch_default_burst(rate);
    // Committed and peak pair are equal, which leaves a single limit.
    npd_shaper_t shaper = {rate, b, rate, b};
    // Rate 0 means no limit. It has to go through the clear call, since writing a shaper with rate
    // 0 would ask for a port limited to nothing.
    if (rate != 0) {
        uint32_t ret = Npd_Api_Qos_SetPortShaper(phy, &shaper);
        if (ret != 0) {
            SWITCH_LOG_AT(SWITCH_LOG_ERROR, "[%s %d] call Npd_Api_Qos_SetPortShaper failed with errCode:0x%x\n", ret);
            return SWITCH_E_FAIL;
        }
    } else {
        uint32_t ret = Npd_Api_Qos_ClearPortShaper(phy);
        if (ret != 0) {
            SWITCH_LOG_AT(SWITCH_LOG_ERROR, "[%s %d] call Npd_Api_Qos_ClearPortShaper failed with errCode:0x%x\n", ret);
            return SWITCH_E_FAIL;
        }
    }
    return SWITCH_OK;
}

// Reports the peak pair, which equals the committed one for a limit set by the method above. A
// limit set with burst 0 reads back with the default burst that was worked out for it, not with 0.
int32_t switch_vro40735_get_port_egress_ratelimit(uint32_t a1, uint16_t port_no, uint32_t a3, uint32_t *rate,
                                                  uint32_t *burst) {
    (void)a1;
    (void)a3;
    if (rate == nullptr || burst == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] NULL Pointer Param!\r\n");
    uint16_t phy = 0;
    if (switch_vro_qos_log2phy(port_no, &phy, SWITCH_HERE) != SWITCH_OK)
        return SWITCH_E_PARAM;
    npd_shaper_t shaper;
    // Zeroed first, so that a field the call does not fill reads as 0 and not as stack contents.
    memset(&shaper, 0, sizeof(shaper));
    uint32_t ret = Npd_Api_Qos_GetPortShaper(phy, &shaper);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    *rate = shaper.pir;
    *burst = shaper.pbs;
    return SWITCH_OK;
}

/* ------------------------------------------------------------ trust mode */

int32_t switch_vro40735_set_trust_mode(uint32_t a1, uint32_t mode) {
    (void)a1;
    // Modes 0 and 1 are kept as they are and everything above becomes 2. Nothing is refused, so a
    // caller that passes 7 reads back 2.
    g_switch_trust_mode = mode <= 1 ? mode : 2;
    return SWITCH_OK;
}

int32_t switch_vro40735_get_trust_mode(uint32_t a1, uint32_t *out) {
    (void)a1;
    if (out == nullptr)
        return SWITCH_E_PARAM;
    *out = g_switch_trust_mode;
    return SWITCH_OK;
}

/* --------------------------------------------------------------- shapers */

int32_t switch_vro40735_set_sq_shaper(uint32_t volt, uint16_t pon_port, uint16_t onu_id, uint32_t a4,
                                      switch_rate_t *rate) {
    (void)volt;
    (void)a4;
    // Converted before the check, so that a bad id arrives there as 0 and is refused.
    uint32_t onu = switch_vro_qos_internal_onu(onu_id);
    if (rate == nullptr || !switch_vro_qos_check_queue(pon_port, onu))
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "%s:%d, pon_port = %d, onu_id = %d, rate = %p: invalid\r\n",
                      pon_port, onu_id, static_cast<void *>(rate));
    npd_shaper_t shaper = {rate->cir, rate->cbs, rate->pir, switch_default_burst(rate->pir)};
    npd_shaper_opt_t opt = {{0, 0}};
    // The status of the queue number call is dropped because its arguments have just passed the
    // same check.
    uint16_t sqid = 0;
    (void)switch_get_sqid_by_onu(pon_port, onu, &sqid);
    uint32_t ret = Npd_Api_Qos_SetSubscriberShaper(sqid, &shaper, &opt);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    return SWITCH_OK;
}

// Sets up the group queue of one ONU in three writes: its physical port, its shaper, then the
// subscriber queue that feeds it. Only the peak rate of dn_rate is used; the other fields are just
// traced. A refusal partway leaves the earlier writes in place, and repeating the whole call is
// enough to complete them, as each write depends only on the arguments and the model.
int32_t switch_vro40735_set_onu_shaper(uint32_t volt, uint16_t pon_port, uint16_t onu_id, uint32_t onu_type,
                                       uint32_t a5, switch_rate_t *dn_rate) {
    (void)a5;
    // Must stay ahead of the trace lines, which read the fields of dn_rate.
    if (dn_rate == nullptr)
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] NULL Pointer Param!\r\n");
    SWITCH_SAY(SWITCH_AS_PARAMS, "[%s %d]: volt_id = %d,port_no=%d, onu_id= %d\n", volt, pon_port, onu_id);
    SWITCH_SAY(SWITCH_AS_PARAMS, "[%s %d]: dn_rate->cbs= %d\n", dn_rate->cbs);
    SWITCH_SAY(SWITCH_AS_PARAMS, "[%s %d]: dn_rate->cir= %d\n", dn_rate->cir);
    SWITCH_SAY(SWITCH_AS_PARAMS, "[%s %d]: dn_rate->pir= %d\n", dn_rate->pir);
    SWITCH_SAY(SWITCH_AS_PARAMS, "[%s %d]: dn_rate->ebs= %d\n", dn_rate->ebs);

    // Held until the method returns, on every path, so that two requests for the same queue cannot
    // mix their three writes.
    SwitchLockGuard guard(g_switch_hqos_op_lock);
    uint32_t onu = switch_vro_qos_internal_onu(onu_id);
    if (!switch_vro_qos_check_queue(pon_port, onu))
        SWITCH_REFUSE(SWITCH_E_PARAM, SWITCH_ALWAYS, "[%s %d] Input error! pon_port = %d, onu_id = %d\r\n", pon_port,
                      onu_id);
    uint8_t phy = 0;
    if (switch_get_phyport_by_onu_type(pon_port, onu_type, &phy) != SWITCH_OK)
        return SWITCH_E_PARAM;
    uint16_t gqid = 0;
    (void)switch_get_gqid_by_onu(pon_port, onu, &gqid);

    uint32_t ret = Npd_Api_Qos_SetOnuMap(gqid, phy);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);

    uint32_t burst = switch_default_burst(dn_rate->pir);
    // One rate and one burst fill both pairs, unlike the start-up shaper, whose committed pair is
    // 0.
    npd_shaper_t shaper = {dn_rate->pir, burst, dn_rate->pir, burst};
    npd_shaper_opt_t opt = {{0, 0}};
    ret = Npd_Api_Qos_SetOnuShaper(gqid, &shaper, &opt);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);

    uint16_t sqid = 0;
    (void)switch_get_sqid_by_onu(pon_port, onu, &sqid);
    // In the normal model this links the port's shared first queue to itself as group queue, the
    // same link for whichever ONU is named.
    ret = Npd_Api_Qos_SetSubscriberMap(sqid, gqid);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    return SWITCH_OK;
}

// Limits one class of service within an ONU's subscriber queue, a level below
// switch_vro40735_set_sq_shaper.
int32_t switch_vro40735_set_onu_queue_down_rate(uint32_t volt, uint16_t pon_port, uint16_t onu_id, uint8_t cos,
                                                switch_rate_t *rate) {
    if (rate == nullptr) {
        SWITCH_LOG_AT(SWITCH_LOG_ERROR, "[%s %d] Input error!\n");
        return SWITCH_E_PARAM;
    }
    SWITCH_LOG_AT(SWITCH_LOG_INFO, "[%s %d] volt_id:%d port_no:%d onu_id:%d cos:%d cbs:%d cir:%d pir:%d ebs:%d\n", volt,
                  pon_port, onu_id, cos, rate->cbs, rate->cir, rate->pir, rate->ebs);
    // The host's id is checked here directly, before conversion. That is enough, because every id
    // from 1 to 128 converts to a number in the same range.
    if (!switch_vro_qos_check_queue(pon_port, onu_id) || cos >= SWITCH_QOS_COS_NUM) {
        SWITCH_LOG_AT(SWITCH_LOG_ERROR, "[%s %d] Input error!\n");
        return SWITCH_E_PARAM;
    }
    // Here ebs serves as the burst for both pairs, with 0 asking for the default; cir and cbs are
    // only logged.
    uint32_t b = rate->ebs != 0 ? rate->ebs : switch_default_burst(rate->pir);
    npd_shaper_t shaper = {rate->pir, b, rate->pir, b};
    uint16_t sqid = 0;
    (void)switch_get_sqid_by_onu(pon_port, switch_vro_qos_internal_onu(onu_id), &sqid);
    // As with the port limit, a peak rate of 0 removes the shaper instead of writing one.
    if (rate->pir != 0) {
        uint32_t ret = Npd_Api_Qos_SetSQQueueShaper(sqid, cos, &shaper);
        if (ret != 0) {
            SWITCH_LOG_AT(SWITCH_LOG_ERROR, "[%s %d] call Npd_Api_Qos_SetSQQueueShaper failed with errCode:0x%x\n",
                          ret);
            return SWITCH_E_FAIL;
        }
    } else {
        uint32_t ret = Npd_Api_Qos_ClearSQQueueShaper(sqid, cos);
        if (ret != 0) {
            SWITCH_LOG_AT(SWITCH_LOG_ERROR, "[%s %d] call Npd_Api_Qos_ClearSQQueueShaper failed with errCode:0x%x\n",
                          ret);
            return SWITCH_E_FAIL;
        }
    }
    return SWITCH_OK;
}

/* ----------------------------------------------------------- priority map */

int32_t switch_vro40735_port_vlan_priority_map_set(uint32_t port, uint32_t *map) {
    /* Nothing to program is no success; a queue past the eighth would be cut to another queue. */
    bool valid = map != nullptr;
    // Stops at the first bad entry, and with a null map the loop does not start, so the pointer is
    // not read. The check covers the whole map before the first write.
    for (uint32_t i = 0; valid && i < NPD_QUEUE_NUM; i++)
        valid = map[i] < NPD_QUEUE_NUM;
    if (!valid) {
        SWITCH_LOG_AT(SWITCH_LOG_ERROR, "[%s %d] Input error!\n");
        return SWITCH_E_PARAM;
    }
    // The caller's 32-bit entries are packed into the bytes that the processor call takes; the
    // check above ensures that the cast loses nothing. The index is the packet priority and the
    // value its queue.
    uint8_t table[NPD_QUEUE_NUM];
    for (uint32_t i = 0; i < NPD_QUEUE_NUM; i++) {
        table[i] = static_cast<uint8_t>(map[i]);
        SWITCH_LOG_AT(SWITCH_LOG_INFO, "[%s %d] LOG_PORT:%d PKT_PRI:%d QUEUE:%d\r\n", port, i, table[i]);
    }
    // The port is not passed on and appears only in the log, so the map written for one port also
    // replaces the one set for another.
    uint32_t ret = Npd_Api_Qos_SetQueueMap(SWITCH_QOS_QUEUE_MAP_KIND, table);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    return SWITCH_OK;
}

// Reads the map back from the processor and widens it for the caller, who must have room for eight
// 32-bit entries. out is filled only after the read has succeeded.
int32_t switch_vro40735_port_vlan_priority_map_get(uint32_t port, uint32_t *out) {
    if (out == nullptr) {
        SWITCH_LOG_AT(SWITCH_LOG_ERROR, "[%s %d] Input error!\n");
        return SWITCH_E_PARAM;
    }
    uint8_t table[NPD_QUEUE_NUM] = {0};
    uint32_t ret = Npd_Api_Qos_GetQueueMap(SWITCH_QOS_QUEUE_MAP_KIND, table);
    if (ret != 0)
        SWITCH_REFUSE(SWITCH_E_FAIL, SWITCH_ALWAYS, "%s:%d, ret = %d\r\n", ret);
    for (uint32_t i = 0; i < NPD_QUEUE_NUM; i++) {
        out[i] = table[i];
        SWITCH_LOG_AT(SWITCH_LOG_INFO, "[%s %d] LOG_PORT:%d PKT_PRI:%d QUEUE:%d\r\n", port, i, table[i]);
    }
    return SWITCH_OK;
}

} // extern "C"
