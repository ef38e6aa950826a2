/* pcapng writer of the data path (section header, interface and enhanced packet blocks). */
#include "npd_pcapng.h"

#include <string.h>

#include <vector>

namespace npd_sim::detail {

namespace {

// The bytes of this type read the same in both directions, so a reader recognises the section
// header before it knows the file's byte order.
constexpr uint32_t kBlockShb = 0x0A0D0D0A;
constexpr uint32_t kBlockIdb = 1;
constexpr uint32_t kBlockEpb = 6;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint16_t kLinkEthernet = 1;
constexpr uint16_t kOptEnd = 0;
constexpr uint16_t kOptComment = 1;
constexpr uint16_t kOptIfName = 2;
// The same code as kOptIfName is no clash, because option codes above the common ones are defined
// per block type.
constexpr uint16_t kOptEpbFlags = 2;
constexpr uint32_t kFlagInbound = 1;
constexpr uint32_t kFlagOutbound = 2;
constexpr uint32_t kSnapLen = 65535;

/* A block body in host byte order (pcapng readers follow the byte-order magic). */
class Block {
public:
    void u16(uint16_t v) { raw(&v, 2); }
    void u32(uint32_t v) { raw(&v, 4); }
    void raw(const void *p, size_t n) {
        const auto *b = static_cast<const uint8_t *>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    // Fills with zeros up to a multiple of four: a body of 5 bytes gains 3, one of 8 gains none.
    void pad() {
        while (bytes_.size() % 4)
            bytes_.push_back(0);
    }
    // The length field holds the unpadded size, so a reader can drop the padding. An empty value
    // writes no option at all, which is how packets without a comment are handled.
    void option(uint16_t code, const void *p, size_t n) {
        if (n == 0)
            return;
        u16(code);
        u16(static_cast<uint16_t>(n));
        raw(p, n);
        pad();
    }
    void end_options() {
        u16(kOptEnd);
        u16(0);
    }
    /* Type, total length, body, total length. */
    bool write(FILE *f, uint32_t type) const {
        // The 12 bytes are the type and the two copies of the length. The section header has a
        // 16-byte body, so its total is 28.
        const uint32_t total = static_cast<uint32_t>(bytes_.size() + 12);
        return fwrite(&type, 4, 1, f) == 1 && fwrite(&total, 4, 1, f) == 1 &&
               (bytes_.empty() || fwrite(bytes_.data(), bytes_.size(), 1, f) == 1) && fwrite(&total, 4, 1, f) == 1;
    }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace

bool PcapNg::open(const std::string &path) {
    // Closing first also forgets the interface ids, which belong to one file and start again from
    // 0.
    close();
    file_ = fopen(path.c_str(), "wb");
    if (!file_)
        return false;
    Block shb;
    shb.u32(kByteOrderMagic);
    shb.u16(1); /* version 1.0 */
    shb.u16(0);
    // A section length of -1 means unspecified, so the header need not be rewritten as packets are
    // added.
    const int64_t unknown_length = -1;
    shb.raw(&unknown_length, 8);
    if (!shb.write(file_, kBlockShb)) {
        close();
        return false;
    }
    fflush(file_);
    return true;
}

void PcapNg::close() {
    if (file_)
        fclose(file_);
    file_ = nullptr;
    ifaces_.clear();
}

// Expects an open file. An interface's id is its position among the interface blocks, so exactly
// one block goes out per new name, and the id is the map's size before insertion.
uint32_t PcapNg::interface_id(const std::string &name) {
    auto it = ifaces_.find(name);
    if (it != ifaces_.end())
        return it->second;
    Block idb;
    idb.u16(kLinkEthernet);
    idb.u16(0);
    idb.u32(kSnapLen);
    idb.option(kOptIfName, name.data(), name.size());
    idb.end_options();
    idb.write(file_, kBlockIdb);
    const uint32_t id = static_cast<uint32_t>(ifaces_.size());
    ifaces_.emplace(name, id);
    return id;
}

void PcapNg::packet(const std::string &iface, bool inbound, uint64_t ts_us, const uint8_t *data, size_t len,
                    const std::string &comment) {
    if (!file_)
        return;
    const uint32_t id = interface_id(iface);
    // A frame of 70000 bytes is stored as 65535, while the length field below still records 70000.
    const size_t cap = len < kSnapLen ? len : kSnapLen;
    Block epb;
    epb.u32(id);
    // High half first. No resolution option is written for the interface, so readers assume
    // microseconds, which matches ts_us.
    epb.u32(static_cast<uint32_t>(ts_us >> 32));
    epb.u32(static_cast<uint32_t>(ts_us));
    epb.u32(static_cast<uint32_t>(cap));
    epb.u32(static_cast<uint32_t>(len));
    epb.raw(data, cap);
    // Options must start on a four-byte boundary, so the frame data is padded first.
    epb.pad();
    const uint32_t flags = inbound ? kFlagInbound : kFlagOutbound;
    epb.option(kOptEpbFlags, &flags, 4);
    epb.option(kOptComment, comment.data(), comment.size());
    epb.end_options();
    epb.write(file_, kBlockEpb);
    fflush(file_);
}

} // namespace npd_sim::detail
