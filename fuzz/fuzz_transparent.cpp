// Fuzz target: the transparent service elements of an ONU as the host could
// pass them (any count, tags, tunnels, interface and IP-binding bytes), on a
// port with port services or without, added and then deleted.  Refused or
// built, the delete must leave the card as it was.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

int fuzz_transparent(const uint8_t *data, size_t size) {
    fuzz::start_card();
    fuzz::Input in(data, size);
    const uint8_t volt = in.take<uint8_t>();
    const uint8_t pon = in.take<uint8_t>();
    const uint8_t onu = in.take<uint8_t>();
    const uint16_t ptag = in.take<uint16_t>();
    std::vector<uint8_t> bytes = in.rest();
    // Mostly the ports the card has services on, now and then any value.
    const uint32_t v = volt % 9u;
    const uint32_t p = (pon & 0x80u) ? pon % 18u : (pon & 1u) ? 6u : 1u;
    uint32_t o = (onu & 0x80u) ? onu % 131u : 4u + onu % 4u;
    if ((p == 1 && o == 2) || (p == 6 && o == 3))
        o = 4; // the ONUs the card starts with are not the input's to delete
    const uint32_t count = static_cast<uint32_t>(bytes.size() / sizeof(switch_transparent_elem));
    std::vector<switch_transparent_elem> elems(count == 0 ? 1 : count);
    if (count != 0)
        std::memcpy(elems.data(), bytes.data(), count * sizeof(switch_transparent_elem));

    fuzz::Quiet quiet;
    const fuzz::Footprint before = fuzz::footprint();
    (void)qmdrv_switch_add_transparent_service(v, p, o, elems.data(), count, 0, ptag);
    (void)qmdrv_switch_del_transparent_service(v, p, o, 0);
    fuzz::expect_footprint(before, "transparent service added and deleted");
    return 0;
}

QMDRV_FUZZ_ENTRY(fuzz_transparent)
