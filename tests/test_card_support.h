// The whole card started for a test: the stand-ins at power-on, the
// OS-layer clock moving only when the test advances it, both start-up
// stages run with the console quiet.
#ifndef QMDRV_TEST_CARD_SUPPORT_H
#define QMDRV_TEST_CARD_SUPPORT_H

#include <gtest/gtest.h>

#include "card_sim.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "service_inputs.h"
#include "shell_sim.h"
#include "test_cpu_support.h"
#include "vnetdev_sim.h"

inline void start_card_on_manual_clock() {
    cpu_test::ManualClock::install();
    npd_sim::reset();
    card_sim_reset();
    vnetdev_sim::reset();
    shell_sim::reset();
    svc::Quiet quiet;
    ASSERT_EQ(qmdrv_switch_init(0, 1), 0);
    ASSERT_EQ(qmdrv_switch_init(0, 2), 0);
}

#endif
