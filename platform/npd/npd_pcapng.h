/*
 * A pcapng file of the data path's frames: one section, one Ethernet
 * interface per named port (described when first used), each packet with
 * its direction and an optional comment.  Written by hand so that it needs
 * no library and works on every build.
 */
#ifndef NPD_PCAPNG_H
#define NPD_PCAPNG_H

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>

namespace npd_sim::detail {

class PcapNg {
public:
    PcapNg() = default;
    ~PcapNg() { close(); }
    PcapNg(const PcapNg &) = delete;
    PcapNg &operator=(const PcapNg &) = delete;

    bool open(const std::string &path);
    void close();
    bool is_open() const { return file_ != nullptr; }
    /* One packet on the interface called iface; ts_us in microseconds. */
    void packet(const std::string &iface, bool inbound, uint64_t ts_us, const uint8_t *data, size_t len,
                const std::string &comment);

private:
    uint32_t interface_id(const std::string &name);
    FILE *file_ = nullptr;
    std::map<std::string, uint32_t> ifaces_;
};

} // namespace npd_sim::detail

#endif /* NPD_PCAPNG_H */
