// Fuzz target: a line typed in the host shell, through the shell's public
// entry point (matcher and nodes are the shell's) into the library's
// handlers and their argument parsers, and through those parsers directly.
// Nothing may crash or read past the line, whatever it holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host_shell.h"
#include "shell_sim.h"
#include "vro_cli.h"

namespace {

constexpr size_t kLineMax = 256;

void parsers(const char *text) {
    uint8_t mac[6];
    uint32_t word = 0;
    uint32_t v6[4];
    std::vector<char> part(SWITCH_CLI_IPV6_WORD_MAX + 1); // exactly what the parser may write
    uint32_t used = 0;
    (void)str_to_ui(text);
    (void)str_to_mac(text, mac);
    (void)_StringToHex(&word, text);
    (void)_StringToHexMac(mac, text);
    (void)_IpStringToAddr(&word, text);
    (void)_IpV6StringToAddr(text, v6);
    (void)_stringcut(text, part.data(), &used);
    for (const char *c = text; *c != '\0'; ++c)
        (void)(char_to_val(*c) + _CvtCharToNum(*c));
}

} // namespace

int fuzz_shell_line(const uint8_t *data, size_t size) {
    static struct vty *session = [] {
        fuzz::start_card();
        return shell_sim::create_string_session();
    }();
    if (size == 0)
        return 0;
    // The first byte picks the node; the rest is the line, cut at a line end.
    const int nodes[3] = {HOST_SHELL_NODE_SWITCH, HOST_SHELL_NODE_FDB, HOST_SHELL_NODE_PORT_STATS};
    std::string line(reinterpret_cast<const char *>(data + 1), size - 1 < kLineMax ? size - 1 : kLineMax);
    const size_t end = line.find_first_of(std::string("\0\r\n", 3));
    if (end != std::string::npos)
        line.resize(end);

    fuzz::Quiet quiet;
    parsers(line.c_str());
    (void)shell_sim::set_node(session, nodes[data[0] % 3]);
    (void)Hs_CLI_CmdProcString(session, line.c_str());
    shell_sim::clear_output(session);
    return 0;
}

QMDRV_FUZZ_ENTRY(fuzz_shell_line)
