/*
 * Entries of an area not built yet (diagnostic command line).
 * Each reports success meanwhile; the area's own unit replaces this file.
 */
#include "switch_common.h"
#include "vro_cli.h"

extern "C" {

int32_t switch_cli_cmd_init(void)
{
    return SWITCH_OK; /* not built yet */
}

} /* extern "C" */
