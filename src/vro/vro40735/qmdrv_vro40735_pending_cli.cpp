/*
 * Operations the command line calls whose areas have not landed yet.  Each
 * is a weak placeholder that reports success until its area lands; the
 * area's own definition replaces it.
 */
#include "switch_common.h"
#include "vro_cli.h"

extern "C" {

} /* extern "C" */
