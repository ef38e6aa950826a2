/*
 * A minimal control process of the line card, as the firmware team writes
 * one: it takes the library's log and console into its own printers, starts
 * the switch in its two stages, opens an ONU's GEM tunnel transparently,
 * translates the ONU's C-VLAN, reports an uplink link change, and removes
 * what it added.  Every result is checked against its name.
 *
 * On the card it links with the card's platform; on a development host with
 * the stand-ins of the simulator package (see README.md).
 */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qmdrv_switch_api.h"
#include "qmdrv_switch_host.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_result.h"
#include "qmdrv_switch_types.h"

/* PON port 1, ONU 2, GEM tunnel 17: C-VLAN 100 is carried as VLAN 200. */
#define VOLT 0u
#define PON_PORT 1u
#define ONU 2u
#define TUNNEL 17u
#define CVLAN 100u
#define NEW_CVLAN 200u

static int failures;

/* Each step's result against the one it must be. */
static void check(const char *step, int32_t got, int32_t want, const char *want_name) {
    if (got == want) {
        printf("control process: %-44s %s\n", step, want_name);
        return;
    }
    printf("control process: %-44s answered %d, not %s\n", step, (int)got, want_name);
    failures++;
}

/*
 * The library's printers.  They may be called from any of its threads, with
 * its locks held: they only write, and never call back into the library.
 */
static int32_t switch_log(const char *text) {
    fprintf(stdout, "switch log: %s\n", text);
    return 0;
}

static int32_t switch_console_line(const char *text) {
    fprintf(stdout, "switch console: %s", text);
    return 0;
}

/* Frames the processor sends to the CPU: none is consumed here. */
static int32_t on_frame(uint32_t unit, uint32_t logical_port, uint8_t *packet, uint32_t length, void *info) {
    (void)unit;
    (void)logical_port;
    (void)packet;
    (void)length;
    (void)info;
    return 0;
}

/* One ONU VLAN service: C-VLAN cvlan on the tunnel becomes new_cvlan. */
static onu_vlan_service *translation(uint16_t onu, uint16_t tunnel, uint16_t cvlan, uint16_t new_cvlan) {
    onu_vlan_service *request = calloc(1, offsetof(onu_vlan_service, services) + sizeof(switch_vlan_xlate_profile));
    switch_vlan_xlate_profile *s;
    if (request == NULL)
        return NULL;
    request->onu_id = onu;
    request->onu_service_num = 1;
    s = &request->services[0];
    s->vlan_tunnel_num = 1;
    s->vlan_tunnel_id[0] = tunnel;
    s->vlan_action_num = 1;
    s->vlan_action[0].tpid = 0x8100;
    s->vlan_action[0].new_tpid = 0x8100;
    s->vlan_action[0].vid = cvlan;
    s->vlan_action[0].new_vid = new_cvlan;
    s->vlan_action[0].cos = SWITCH_COS_NONE;
    s->vlan_action[0].new_cos = SWITCH_COS_NONE;
    s->vlan_action[0].vlan_cmd = SWITCH_VLAN_CMD_REPLACE;
    return request;
}

int main(void) {
    switch_transparent_elem tunnel;
    onu_vlan_service *request;
    uint32_t link_up = 1;
    uint32_t level = 0;

    /* 1. The printers first, so that start-up's own lines reach them. */
    check("log hook", qmdrv_switch_log_init(switch_log), QMDRV_OK, "QMDRV_OK");
    check("console sink", qmdrv_switch_console_init(switch_console_line), QMDRV_OK, "QMDRV_OK");
    check("log level warn", qmdrv_switch_log_set_level(SWITCH_LOG_WARN), QMDRV_OK, "QMDRV_OK");
    check("log level read back",
          qmdrv_switch_log_get_level(&level) == QMDRV_OK && level == SWITCH_LOG_WARN ? QMDRV_OK : QMDRV_E_FAIL,
          QMDRV_OK, "QMDRV_OK");

    /* 2. Stage 1 once; a second is refused. */
    check("start-up stage 1", qmdrv_switch_init(0, 1), QMDRV_OK, "QMDRV_OK");
    check("start-up stage 1 again is refused", qmdrv_switch_init(0, 1), QMDRV_E_FAIL, "QMDRV_E_FAIL");

    /* 3. Receive handlers before traffic flows, then stage 2 once the shell exists. */
    check("receive handler", qmdrv_switch_reg_rx_handle(0, 10, on_frame), QMDRV_OK, "QMDRV_OK");
    check("start-up stage 2", qmdrv_switch_init(0, 2), QMDRV_OK, "QMDRV_OK");

    /* 4. Ready for traffic: the uplinks on, and their link reported. */
    check("uplinks enabled", qmdrv_switch_set_port_enable(0, 33, 1), QMDRV_OK, "QMDRV_OK");
    check("uplink 52 link up", switch_set_load_balance_port_link(52, &link_up), QMDRV_OK, "QMDRV_OK");

    /* 5. The ONU's tunnel, transparent; then its C-VLAN translated. */
    memset(&tunnel, 0, sizeof tunnel);
    tunnel.veip_index = 1;
    tunnel.in_cvlan.tpid = 0x8100;
    tunnel.in_cvlan.cos = SWITCH_COS_NONE;
    tunnel.in_cvlan.vid = CVLAN;
    tunnel.in_svlan.tpid = 0x8100;
    tunnel.in_svlan.cos = SWITCH_COS_NONE;
    tunnel.in_svlan.vid = SWITCH_VLAN_NONE;
    tunnel.tunnel_id = TUNNEL;
    check("transparent service", qmdrv_switch_add_transparent_service(VOLT, PON_PORT, ONU, &tunnel, 1, 0, 0), QMDRV_OK,
          "QMDRV_OK");
    request = translation(ONU, TUNNEL, CVLAN, NEW_CVLAN);
    if (request == NULL) {
        printf("control process: no memory\n");
        return 1;
    }
    check("ONU VLAN translation", qmdrv_switch_add_onu_vlan_service(VOLT, PON_PORT, request), QMDRV_OK, "QMDRV_OK");
    /* A request the card refuses: PON port 0 does not exist. */
    check("ONU VLAN service on PON port 0 is refused", qmdrv_switch_add_onu_vlan_service(VOLT, 0, request),
          QMDRV_E_FAIL, "QMDRV_E_FAIL");
    free(request);

    /* 6. Uplink 52 goes down: the library switches the uplinks over. */
    link_up = 0;
    check("uplink 52 link down", switch_set_load_balance_port_link(52, &link_up), QMDRV_OK, "QMDRV_OK");

    /* 7. What was added goes again: the services, then the tunnel. */
    check("ONU VLAN services removed", qmdrv_switch_delete_onuqinq_service_by_onu(VOLT, PON_PORT, ONU), QMDRV_OK,
          "QMDRV_OK");
    check("transparent service removed", qmdrv_switch_del_transparent_service(VOLT, PON_PORT, ONU, TUNNEL), QMDRV_OK,
          "QMDRV_OK");

    printf("control process: %s\n", failures == 0 ? "every step answered as expected" : "FAILED");
    return failures == 0 ? 0 : 1;
}
