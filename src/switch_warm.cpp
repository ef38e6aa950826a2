/*
 * Cold and warm start (qmdrv_switch_start.h).
 */
#include "switch_warm.h"

#include <string.h>
#include <time.h>

#include "switch_common.h"
#include "switch_npd_op.h"
#include "vro_port.h"

namespace {

struct Start {
    uint32_t mode;
    bool journal;
    char path[QMDRV_START_PATH_MAX];
    qmdrv_start_report report;
};

uint64_t monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

} // namespace

extern "C" {

/* Stage 1 ran to its end (qmdrv_vro40735_init.cpp). */
extern bool s_switch_started;

Start g_switch_warm;

int32_t qmdrv_switch_set_start_mode(uint32_t mode, const char *journal) {
    if (mode != QMDRV_START_COLD && mode != QMDRV_START_WARM)
        return SWITCH_E_PARAM;
    if (journal != nullptr && (journal[0] == '\0' || strlen(journal) >= QMDRV_START_PATH_MAX))
        return SWITCH_E_PARAM;
    if (mode == QMDRV_START_WARM && journal == nullptr)
        return SWITCH_E_PARAM;
    if (s_switch_started) {
        switch_console("[%s %d] the card is started: a start mode is chosen before stage 1\r\n", __func__, __LINE__);
        return SWITCH_E_FAIL;
    }
    if (journal != nullptr) {
        switch_console("[%s %d] the warm-start journal is not available in this build\r\n", __func__, __LINE__);
        return SWITCH_E_FAIL;
    }
    g_switch_warm.mode = mode;
    return SWITCH_OK;
}

int32_t qmdrv_switch_get_start_report(qmdrv_start_report *out) {
    if (out == nullptr)
        return SWITCH_E_PARAM;
    *out = g_switch_warm.report;
    return SWITCH_OK;
}

int32_t switch_start_stage1(void) {
    const uint64_t start = monotonic_us();
    qmdrv_start_report &r = g_switch_warm.report;
    memset(&r, 0, sizeof r);
    r.mode = QMDRV_START_COLD;
    r.result = qmdrv_switch_vro_init();
    const uint64_t us = monotonic_us() - start;
    r.microseconds = us > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(us);
    return r.result;
}

} /* extern "C" */
