// The switch driver library's own memory in the simulated card: its
// writable segments as the process loaded them, given back by a restart
// ("sim restart"), and the names of its globals from its symbol table, to
// say where two pictures of it differ.
#ifndef QMDRV_SIM_LIBRARY_H
#define QMDRV_SIM_LIBRARY_H

#include <cstdint>
#include <string>
#include <vector>

// The load-time image is taken by a static initialiser of the simulator,
// before main and before any call into the library; false when it could not
// be (the library is not loaded, or its file cannot be read).
bool sim_library_image_taken();

// Gives the library its memory as at a process start: the file-backed part
// of its data segment copied back from the load-time image (its read-only
// part after relocation and its lazily bound jump slots left as they are),
// the zero-initialised part handed back as fresh zero pages.  Nothing of the
// library may run meanwhile (its tasks stopped, no callback into it, no call
// of its API).  False, with the reason, when it could not be done.
bool sim_library_reset(std::string &error);

// A global of the library: its name (demangled) and its bytes.
struct SimLibraryGlobal {
    std::string name;
    uintptr_t begin = 0, end = 0;
};
// Every global of the library with a size, from its symbol table (its
// dynamic symbols when the file has no symbol table), by address.
const std::vector<SimLibraryGlobal> &sim_library_globals();
// Where an address lies: "name+0x12 (byte 18 of 64)", or "address 0x...".
std::string sim_library_where(uintptr_t address);

#endif
