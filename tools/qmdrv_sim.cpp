// The simulated card: the switch driver library loaded against the stand-ins
// of the processor driver, the OS layer, the card services and the host
// shell.  It brings the card up through the library's two start-up stages,
// prints what happened, and then offers the host shell with the library's
// diagnostic commands.
//
//   qmdrv_sim [--slot N] [--slave] [--trace FILE] [--json FILE] [--batch]
//
// In the shell, lines go to the commands the library registered; lines
// starting with "sim " are the simulator's own (sim help).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "card_sim.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "shell_sim.h"

namespace {

struct Options {
    int slot = 1;
    bool slave = false;
    bool batch = false;
    std::string trace;
    std::string json;
};

void usage() {
    std::printf(
        "usage: qmdrv_sim [--slot N] [--slave] [--trace FILE] [--json FILE] [--batch]\n"
        "  --slot N      slot number the card reports (default 1)\n"
        "  --slave       the card is the slave card (default host)\n"
        "  --trace FILE  write the processor driver's call trace to FILE\n"
        "  --json FILE   write the processor state as JSON after start-up\n"
        "  --batch       start up, print and exit without the shell\n");
}

bool parse(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](std::string &out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--slot" && next(v)) {
            o.slot = std::atoi(v.c_str());
        } else if (a == "--slave") {
            o.slave = true;
        } else if (a == "--trace" && next(v)) {
            o.trace = v;
        } else if (a == "--json" && next(v)) {
            o.json = v;
        } else if (a == "--batch") {
            o.batch = true;
        } else {
            usage();
            return false;
        }
    }
    return true;
}

void step(const char *name, int32_t rc) {
    std::printf("  %-44s %s (%d)\n", name, rc == 0 ? "ok" : "FAILED", rc);
}

void start_up() {
    std::printf("Starting the card's switch (stage 1):\n");
    step("qmdrv_switch_init(0, 1)", qmdrv_switch_init(0, 1));
    std::printf("\nRegistering the diagnostic commands (stage 2):\n");
    const int32_t rc = qmdrv_switch_init(0, 2);
    std::printf("\n"); // the stage's own message has no line end
    step("qmdrv_switch_init(0, 2)", rc);
    std::printf("\nCPU MAC address: ");
    for (int i = 0; i < 6; ++i)
        std::printf("%02x%s", g_cpu_addr[i], i < 5 ? ":" : "\n");
    std::printf("Processor driver: %llu calls, %u flows, %u VS VLANs\n",
                static_cast<unsigned long long>(npd_sim::total_calls()), npd_sim::flow_count(),
                npd_sim::vsvlan_count());
    for (const auto &[name, n] : npd_sim::call_counts())
        std::printf("  %-44s %llu\n", name.c_str(), static_cast<unsigned long long>(n));
    std::printf("Diagnostic commands registered: %zu\n",
                shell_sim::installed(HOST_SHELL_NODE_SWITCH).size() + shell_sim::installed(HOST_SHELL_NODE_FDB).size() +
                    shell_sim::installed(HOST_SHELL_NODE_PORT_STATS).size());
}

void sim_command(const std::string &line) {
    std::string cmd = line.substr(4);
    if (cmd == "state") {
        std::printf("%s\n", npd_sim::dump_json().c_str());
    } else if (cmd == "calls") {
        for (const auto &[name, n] : npd_sim::call_counts())
            std::printf("  %-44s %llu\n", name.c_str(), static_cast<unsigned long long>(n));
    } else if (cmd.rfind("link ", 0) == 0) {
        unsigned port = 0, up = 0;
        if (std::sscanf(cmd.c_str() + 5, "%u %u", &port, &up) == 2)
            npd_sim::set_link(port, up);
        else
            std::printf("usage: sim link <physical port> <0|1>\n");
    } else if (cmd.rfind("temperature ", 0) == 0) {
        npd_sim::set_temperature(std::atoi(cmd.c_str() + 12));
    } else {
        std::printf("sim state                  processor state as JSON\n"
                    "sim calls                  driver calls made so far\n"
                    "sim link <port> <0|1>      set a physical port's link\n"
                    "sim temperature <celsius>  set the chip temperature\n"
                    "exit                       leave\n");
    }
}

void shell_loop() {
    struct vty *vty = shell_sim::create_file_session(stdout);
    bool tty = isatty(STDIN_FILENO) != 0;
    std::string line;
    for (;;) {
        if (tty) {
            std::printf("card# ");
            std::fflush(stdout);
        }
        if (!std::getline(std::cin, line))
            break;
        if (line == "exit" || line == "quit")
            break;
        if (line.empty())
            continue;
        if (line.rfind("sim", 0) == 0 && (line.size() == 3 || line[3] == ' '))
            sim_command(line.size() == 3 ? std::string("sim help") : line);
        else
            shell_sim::run(vty, line);
        std::fflush(stdout);
    }
    shell_sim::destroy_session(vty);
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, o))
        return 2;
    card_sim_set_slot(static_cast<uint8_t>(o.slot));
    card_sim_set_slave(o.slave ? 1 : 0);
    if (!o.trace.empty() && !npd_sim::trace_to_file(o.trace))
        std::fprintf(stderr, "cannot write the trace to %s\n", o.trace.c_str());

    start_up();
    if (!o.json.empty() && !npd_sim::dump_json_file(o.json))
        std::fprintf(stderr, "cannot write %s\n", o.json.c_str());
    if (o.batch)
        return 0;
    std::printf("\nHost shell (sim help for the simulator's own commands, exit to leave).\n");
    shell_loop();
    return 0;
}
