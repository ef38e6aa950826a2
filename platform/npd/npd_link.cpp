/* Link notification: the processor's driver tells the host when the link of
 * a port changes; set_link (npd_misc.cpp) is the simulated change. */
#include <atomic>

#include "npd_internal.h"

namespace {

std::atomic<npd_sim::LinkNotifyFn> s_link_notify{nullptr};

} // namespace

namespace npd_sim {

void set_link_notify(LinkNotifyFn fn) { s_link_notify.store(fn); }

namespace detail {

void notify_link(uint32_t phy_port, uint32_t up) {
    if (LinkNotifyFn fn = s_link_notify.load())
        fn(phy_port, up);
}

} // namespace detail

} // namespace npd_sim
