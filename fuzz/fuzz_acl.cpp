// Fuzz target: a user ACL record and its port information as the host could
// pass them (any counts, clauses, masks, actions, port types), installed and
// deleted again.  Whatever is installed must be deleted by the same record.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "vro_acl.h"

int fuzz_acl(const uint8_t *data, size_t size) {
    fuzz::start_card();
    fuzz::Input in(data, size);
    in_port_info port = in.take<in_port_info>();
    acl_rule rule = in.take<acl_rule>();

    fuzz::Quiet quiet;
    const uint32_t rules = switch_vro_fp_rule_count();
    (void)qmdrv_switch_set_acl(0, &port, &rule);
    (void)qmdrv_switch_delete_acl(0, &port, &rule);
    if (switch_vro_fp_rule_count() != rules) {
        std::fprintf(stderr, "ACL installed and deleted: %u rules -> %u\n", rules, switch_vro_fp_rule_count());
        std::abort();
    }
    return 0;
}

QMDRV_FUZZ_ENTRY(fuzz_acl)
