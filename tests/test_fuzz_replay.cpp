// Replays every fuzz target over its seed corpus (fuzz/corpus/<name>) and
// over inputs generated from the seeds (cut short, bytes flipped, runs of
// 0x00 or 0xFF, random tails), so that every test build, with the
// sanitizers and on the ARM target, runs what the fuzzers run.  A target
// stops the process on a finding; here each input must simply come back.
// Directories read with 64-bit offsets and inode numbers, also on the
// 32-bit target (whose tests read the host's file system).
#define _FILE_OFFSET_BITS 64
#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "qmdrv_switch_types.h"

int fuzz_service_descriptor(const uint8_t *data, size_t size);
int fuzz_transparent(const uint8_t *data, size_t size);
int fuzz_acl(const uint8_t *data, size_t size);
int fuzz_rx_frame(const uint8_t *data, size_t size);
int fuzz_send(const uint8_t *data, size_t size);
int fuzz_shell_line(const uint8_t *data, size_t size);

namespace {

struct Target {
    const char *name;
    int (*fn)(const uint8_t *, size_t);
};

const Target kTargets[] = {
    {"service_descriptor", fuzz_service_descriptor},
    {"transparent", fuzz_transparent},
    {"acl", fuzz_acl},
    {"rx_frame", fuzz_rx_frame},
    {"send", fuzz_send},
    {"shell_line", fuzz_shell_line},
};

std::vector<std::vector<uint8_t>> seeds(const std::string &name) {
    std::vector<std::vector<uint8_t>> out;
    const std::string dir = std::string(QMDRV_FUZZ_CORPUS) + "/" + name;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return out;
    std::vector<std::string> files;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            files.push_back(dir + "/" + e->d_name);
    closedir(d);
    std::sort(files.begin(), files.end());
    for (const std::string &f : files) {
        std::ifstream in(f, std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, Seeds) {
    const auto corpus = seeds(GetParam().name);
    ASSERT_FALSE(corpus.empty()) << "no seeds for " << GetParam().name;
    for (const auto &s : corpus)
        EXPECT_EQ(GetParam().fn(s.data(), s.size()), 0);
}

TEST_P(FuzzReplay, GeneratedFromTheSeeds) {
    const auto corpus = seeds(GetParam().name);
    ASSERT_FALSE(corpus.empty());
    std::mt19937 rng(20240611u);
    for (int round = 0; round < 240; ++round) {
        std::vector<uint8_t> in = corpus[static_cast<size_t>(round) % corpus.size()];
        switch (round % 4) {
        case 0: // cut short
            in.resize(in.empty() ? 0 : rng() % in.size());
            break;
        case 1: // bytes flipped
            for (int i = 0; i < 4 && !in.empty(); ++i)
                in[rng() % in.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 2: { // a run of 0x00 or 0xFF
            if (in.empty())
                break;
            const size_t at = rng() % in.size();
            const size_t n = std::min<size_t>(in.size() - at, 1 + rng() % 16);
            std::memset(in.data() + at, (rng() & 1) ? 0xFF : 0x00, n);
            break;
        }
        default: // a random tail
            for (uint32_t i = rng() % 64; i > 0; --i)
                in.push_back(static_cast<uint8_t>(rng()));
            break;
        }
        EXPECT_EQ(GetParam().fn(in.data(), in.size()), 0) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target> &i) { return std::string(i.param.name); });

constexpr size_t kRecord = offsetof(onu_vlan_service, services) + sizeof(switch_vlan_xlate_profile);

TEST(FuzzReplayDescriptor, DescriptorsWithEveryCountAtItsMaximum) {
    std::vector<uint8_t> buf(kRecord, 0xFF);
    EXPECT_EQ(0, fuzz_service_descriptor(buf.data(), buf.size()));
    std::memset(buf.data(), 0, buf.size());
    auto *req = reinterpret_cast<onu_vlan_service *>(buf.data());
    switch_vlan_xlate_profile &s = req->services[0];
    s.vlan_action_flag = SWITCH_UL_TUNNEL_MERGE;
    s.ul_tunnel_list_num = 0xFFFF;
    for (auto &l : s.ul_tunnel_list)
        l.ul_tunnel_num = 143;
    s.vlan_tunnel_num = 0xFFFF;
    s.vlan_action_num = 2;
    s.up_clauses_num = s.dn_clauses_num = 0xFFFF;
    for (auto &c : s.up_clauses) {
        c.field_type = SWITCH_FIELD_SVLAN;
        c.field_op = SWITCH_OP_AT_LEAST;
    }
    EXPECT_EQ(0, fuzz_service_descriptor(buf.data(), buf.size()));
}

TEST(FuzzReplayDescriptor, PseudoRandomDescriptors) {
    std::mt19937 rng(12345);
    std::vector<uint8_t> buf(kRecord);
    for (int round = 0; round < 300; ++round) {
        for (auto &b : buf)
            b = static_cast<uint8_t>(rng());
        // Keep some counts small so the deeper paths run too.
        auto *req = reinterpret_cast<onu_vlan_service *>(buf.data());
        switch_vlan_xlate_profile &s = req->services[0];
        if (round % 2 == 0) {
            s.vlan_action_num = static_cast<uint16_t>(1 + rng() % 2);
            s.up_clauses_num = static_cast<uint16_t>(rng() % 5);
            s.ul_tunnel_list_num = static_cast<uint16_t>(rng() % 4);
            for (auto &a : s.vlan_action)
                a.vlan_cmd = rng() % 4;
        }
        size_t size = round % 3 == 0 ? rng() % kRecord : kRecord;
        EXPECT_EQ(0, fuzz_service_descriptor(buf.data(), size));
    }
}

} // namespace
