/*
 * A small host program, written as the card's control process starts the
 * library: it registers a log hook and a receive handler, runs both
 * start-up stages and asks the library and the shell a few things.
 * tools/package-check.sh builds it against the installed development
 * package (with pkg-config, with CMake, as C and as C++) and runs it with
 * the stand-ins of the simulator package in place of the card's platform.
 */
#include <stdio.h>
#include <string.h>

#include "qmdrv_switch_api.h"
#include "qmdrv_switch_dispatch.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "qmdrv_switch_types.h"

#include "bep_os.h"
#include "card_services.h"
#include "host_shell.h"
#include "npd_api.h"
#include "vnetdev.h"

static int failures;

static void expect(int ok, const char *what) {
    printf("%-52s %s\n", what, ok ? "ok" : "FAILED");
    if (!ok)
        failures++;
}

static int32_t log_lines;

static int32_t print_hook(const char *text) {
    (void)text;
    return ++log_lines;
}

static int32_t rx_handler(uint32_t unit, uint32_t logical_port, uint8_t *packet, uint32_t length, void *info) {
    (void)unit;
    (void)logical_port;
    (void)packet;
    (void)length;
    (void)info;
    return 0;
}

int main(void) {
    uint16_t phy = 0xFFFF;
    int32_t aging = 0;
    int32_t one_log_line;

    expect(qmdrv_switch_log_init(print_hook) == 0, "log hook registered");
    expect(qmdrv_switch_log_set_level(SWITCH_LOG_INFO) == 0, "log level set to info");
    one_log_line = qmdrv_switch_log(SWITCH_LOG_ERROR, "host program %d", 1) == 1 && log_lines == 1;
    expect(one_log_line, "a log line reaches the hook");
    expect(qmdrv_switch_init(0, 1) == 0, "start-up stage 1");
    expect(qmdrv_switch_reg_rx_handle(0, 5, rx_handler) == 0, "receive handler registered");
    expect(qmdrv_switch_init(0, 2) == 0, "start-up stage 2 (commands registered)");
    expect(qmdrv_switch_logicport_to_physicalport(16, &phy) == 0 && phy == 15, "PON port 16 is physical port 15");
    expect(qmdrv_switch_get_agingtime(0, &aging) == 0 && aging == 80, "aging time is 80 s after start-up");
    expect(switch_init_dispatch == switch_vro40735_init, "dispatch table bound to this chip");
    expect(Hs_CLI_CmdProcString(NULL, "show switch aging_time") == CMD_SUCCESS,
           "a diagnostic command runs in the shell");

    printf("host program: %s\n", failures == 0 ? "all checks passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}
