// Start-up and footprint: the wall time of the two start-up stages, the
// resident memory after them, the address space the library reserves for its
// static tables (the sizes of its .data and .bss), and the resident memory
// each fully provisioned ONU adds (2048 of them, the processor answering at
// once so that only the library's own memory grows), then what stays after
// their removal.
//
// Resident memory is read from /proc/self/statm for the process and from
// /proc/self/pagemap for the library's own segments (code, data and static
// tables) and for each large static table.  Every figure comes from one pass in a fresh process: run the
// program again for another sample.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_card.h"

namespace {

uint64_t page_size() { return static_cast<uint64_t>(sysconf(_SC_PAGESIZE)); }

// Resident bytes of the whole process.
uint64_t process_resident() {
    unsigned long size = 0, resident = 0;
    FILE *f = fopen("/proc/self/statm", "r");
    if (f == nullptr)
        return 0;
    if (fscanf(f, "%lu %lu", &size, &resident) != 2)
        resident = 0;
    fclose(f);
    return resident * page_size();
}

// The library file and its loaded segments.
struct Segment {
    uintptr_t first, second; // [start, end), page aligned
    bool writable;
};
struct Library {
    std::string path;
    std::vector<Segment> segments;
};

int find_library(struct dl_phdr_info *info, size_t, void *data) {
    auto *lib = static_cast<Library *>(data);
    if (info->dlpi_name == nullptr || lib->path != info->dlpi_name)
        return 0;
    const uintptr_t page = page_size();
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        const uintptr_t start = (info->dlpi_addr + ph.p_vaddr) & ~(page - 1);
        const uintptr_t end = (info->dlpi_addr + ph.p_vaddr + ph.p_memsz + page - 1) & ~(page - 1);
        lib->segments.push_back({start, end, (ph.p_flags & PF_W) != 0});
    }
    return 1;
}

const Library &library() {
    static const Library lib = [] {
        Library l;
        Dl_info info{};
        if (dladdr(reinterpret_cast<void *>(&qmdrv_switch_init), &info) != 0 && info.dli_fname != nullptr)
            l.path = info.dli_fname;
        dl_iterate_phdr(find_library, &l);
        return l;
    }();
    return lib;
}

// The section headers and the section-name table of the library's file.
struct ElfFile {
    FILE *f = nullptr;
    std::vector<ElfW(Shdr)> sections;
    std::vector<char> names;

    explicit ElfFile(const std::string &path) : f(fopen(path.c_str(), "rb")) {
        ElfW(Ehdr) eh{};
        if (f == nullptr || fread(&eh, sizeof eh, 1, f) != 1 || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
            eh.e_shentsize != sizeof(ElfW(Shdr)))
            return;
        sections.resize(eh.e_shnum);
        if (fseek(f, static_cast<long>(eh.e_shoff), SEEK_SET) != 0 ||
            fread(sections.data(), sizeof(ElfW(Shdr)), sections.size(), f) != sections.size() ||
            eh.e_shstrndx >= sections.size()) {
            sections.clear();
            return;
        }
        names = read(sections[eh.e_shstrndx]);
    }
    ~ElfFile() {
        if (f != nullptr)
            fclose(f);
    }
    ElfFile(const ElfFile &) = delete;
    ElfFile &operator=(const ElfFile &) = delete;

    // A section's contents, with a terminating zero byte.
    std::vector<char> read(const ElfW(Shdr) & s) const {
        std::vector<char> v(s.sh_size + 1, '\0');
        if (fseek(f, static_cast<long>(s.sh_offset), SEEK_SET) != 0 || fread(v.data(), 1, s.sh_size, f) != s.sh_size)
            v.assign(1, '\0');
        return v;
    }
    std::string name(const ElfW(Shdr) & s) const { return s.sh_name < names.size() ? names.data() + s.sh_name : ""; }
};

constexpr double kKiB = 1024.0;

// A static table of the library: its name, where it is loaded and its size.
struct Table {
    std::string name;
    uintptr_t addr;
    uint64_t size;
};

// The library's static tables of at least min_size bytes (from its symbol table).
std::vector<Table> large_tables(uint64_t min_size) {
    std::vector<Table> out;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&qmdrv_switch_init), &info) == 0)
        return out;
    const ElfFile elf(library().path);
    for (const ElfW(Shdr) & s : elf.sections) {
        if (s.sh_type != SHT_SYMTAB || s.sh_link >= elf.sections.size())
            continue;
        const std::vector<char> syms = elf.read(s), names = elf.read(elf.sections[s.sh_link]);
        for (size_t off = 0; off + sizeof(ElfW(Sym)) <= s.sh_size; off += sizeof(ElfW(Sym))) {
            ElfW(Sym) sym{};
            memcpy(&sym, syms.data() + off, sizeof sym);
            if ((sym.st_info & 0xF) != STT_OBJECT || sym.st_size < min_size || sym.st_name >= names.size())
                continue;
            out.push_back(
                {names.data() + sym.st_name, reinterpret_cast<uintptr_t>(info.dli_fbase) + sym.st_value, sym.st_size});
        }
    }
    return out;
}

// Pages of [addr, addr + size) that are resident: with own_only, those that
// hold memory of their own (written pages of data and tables, not the shared
// zero page a read of an untouched page maps, nor file pages others share).
uint64_t resident_bytes(uintptr_t addr, uint64_t size, bool own_only = true) {
    const int pagemap = open("/proc/self/pagemap", O_RDONLY);
    if (pagemap < 0)
        return 0;
    const uint64_t page = page_size();
    uint64_t n = 0;
    for (uintptr_t p = addr & ~(page - 1); p < addr + size; p += page) {
        uint64_t v = 0;
        if (pread(pagemap, &v, sizeof v, static_cast<off_t>(p / page * sizeof v)) == sizeof v && ((v >> 63) & 1) != 0 &&
            (!own_only || ((v >> 56) & 1) != 0))
            ++n;
    }
    close(pagemap);
    return n * page;
}

// Resident bytes of the library: its code and read-only data as mapped, its
// data and static tables as far as written.
uint64_t library_resident() {
    uint64_t n = 0;
    for (const auto &seg : library().segments)
        n += resident_bytes(seg.first, seg.second - seg.first, seg.writable);
    return n;
}

// The two start-up stages in this fresh process, and what is resident then.
void BM_StartUp(benchmark::State &state) {
    for (auto _ : state) {
        const bench::StartUp &up = bench::card_up();
        if (up.stage1 != 0 || up.stage2 != 0) {
            state.SkipWithError("start-up failed");
            return;
        }
        state.SetIterationTime(static_cast<double>(up.stage1_ns + up.stage2_ns) / 1e9);
        state.counters["stage1_ms"] = static_cast<double>(up.stage1_ns) / 1e6;
        state.counters["stage2_ms"] = static_cast<double>(up.stage2_ns) / 1e6;
    }
    state.counters["resident_kb"] = static_cast<double>(process_resident()) / kKiB;
    state.counters["library_resident_kb"] = static_cast<double>(library_resident()) / kKiB;
    const ElfFile elf(library().path);
    uint64_t data = 0, bss = 0;
    for (const ElfW(Shdr) & s : elf.sections) {
        const std::string name = elf.name(s);
        if (name == ".bss")
            bss += s.sh_size;
        else if (name == ".data" || name == ".data.rel.ro")
            data += s.sh_size;
    }
    state.counters["reserved_data_kb"] = static_cast<double>(data) / kKiB;
    state.counters["reserved_bss_kb"] = static_cast<double>(bss) / kKiB;
}
BENCHMARK(BM_StartUp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Resident memory added by the fully provisioned ONUs of a whole card, and
// what stays after they are removed.
void BM_ResidentPerOnu(benchmark::State &state) {
    bench::card_up();
    for (auto _ : state) {
        npd_sim::set_null_mode(true);
        const uint64_t p0 = process_resident(), l0 = library_resident();
        int bad = bench::provision(bench::kCardOnus);
        const uint64_t p1 = process_resident(), l1 = library_resident();
        const std::vector<Table> tables = large_tables(512 * 1024);
        std::vector<uint64_t> table_resident;
        for (const Table &t : tables)
            table_resident.push_back(resident_bytes(t.addr, t.size));
        bad += bench::unprovision(bench::kCardOnus);
        const uint64_t p2 = process_resident(), l2 = library_resident();
        npd_sim::set_null_mode(false);
        if (bad != 0) {
            state.SkipWithError((std::to_string(bad) + " requests refused").c_str());
            return;
        }
        auto per_onu_kb = [](uint64_t a, uint64_t b) {
            return b > a ? static_cast<double>(b - a) / kKiB / bench::kCardOnus : 0.0;
        };
        state.counters["per_onu_kb"] = per_onu_kb(p0, p1);
        state.counters["library_per_onu_kb"] = per_onu_kb(l0, l1);
        state.counters["provisioned_resident_kb"] = static_cast<double>(p1) / kKiB;
        state.counters["removed_resident_kb"] = static_cast<double>(p2) / kKiB;
        state.counters["removed_library_kb"] = static_cast<double>(l2) / kKiB;
        for (size_t i = 0; i < tables.size(); ++i) {
            state.counters["reserved_kb." + tables[i].name] = static_cast<double>(tables[i].size) / kKiB;
            state.counters["resident_kb." + tables[i].name] = static_cast<double>(table_resident[i]) / kKiB;
        }
    }
}
BENCHMARK(BM_ResidentPerOnu)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
