/* Diagnostic command line (internal). */
#ifndef VRO_CLI_H
#define VRO_CLI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the diagnostic commands with the host shell (start-up stage 2); 0. */
int32_t switch_cli_cmd_init(void);

#ifdef __cplusplus
}
#endif

#endif /* VRO_CLI_H */
