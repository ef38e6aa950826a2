// The simulated card (see sim_app.cpp, and docs/simulator.md).
//
//   qmdrv_sim [--slot N] [--slave] [--trace FILE|-] [--json FILE]
//             [--script FILE] [--keep-going] [--batch] [--quiet]
//             [--journal FILE] [--replay FILE [--compare TRACE]]
//             [--reference FILE] [--help]
#include "sim_app.h"

int main(int argc, char **argv) { return qmdrv_sim_main(argc, argv); }
