// The switch driver library's memory as at a process start (sim_library.h).
//
// At load, before main, the file-backed part of the library's writable
// segment is copied (its .data, relocated, and the zero bytes of .bss that
// share its last page), and the pages of the rest that something wrote
// before main (the sanitizers' constructors).  A reset copies it back, past
// the part the dynamic linker made read-only after relocation and past the
// jump slots it binds on first call, maps fresh zero pages over the rest of
// the segment and puts the pages written before main back.
// The copies read and write the library's memory as plain bytes, past the
// sanitizers' guard zones around its globals.
#include "sim_library.h"

#include "library_image.h"

#include <cxxabi.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr const char *kLibrary = "libqmdrv_switch.so";

#define SIM_UNINSTRUMENTED __attribute__((no_sanitize("address", "thread", "undefined"), noinline))

SIM_UNINSTRUMENTED void copy_bytes(uintptr_t to, uintptr_t from, size_t n) {
    auto *d = reinterpret_cast<volatile unsigned char *>(to);
    const auto *s = reinterpret_cast<const volatile unsigned char *>(from);
    for (size_t i = 0; i < n; ++i)
        d[i] = s[i];
}

SIM_UNINSTRUMENTED void zero_bytes(uintptr_t to, size_t n) {
    auto *d = reinterpret_cast<volatile unsigned char *>(to);
    for (size_t i = 0; i < n; ++i)
        d[i] = 0;
}

uintptr_t page_size() {
    static const uintptr_t p = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return p;
}
uintptr_t page_down(uintptr_t a) { return a & ~(page_size() - 1); }
uintptr_t page_up(uintptr_t a) { return page_down(a + page_size() - 1); }

struct Range {
    uintptr_t begin = 0, end = 0;
};

struct Image {
    bool taken = false;
    std::string path;                // the library's file
    uintptr_t base = 0;              // its load address
    Range segment;                   // the writable segment, [p_vaddr, p_vaddr + p_memsz)
    uintptr_t file_end = 0;          // p_vaddr + p_filesz
    Range read_only;                 // made read-only after relocation
    Range jump_slots;                // bound on first call
    std::vector<unsigned char> data; // [segment.begin, page_up(file_end)) at load
    // The pages of the zero-initialised part something wrote before main
    // (the sanitizers' constructors do): where, and what they held.
    std::vector<uintptr_t> written_pages;
    std::vector<unsigned char> written;
};

Image &image() {
    static Image *i = new Image; // lives as long as the process
    return *i;
}

int find_library(struct dl_phdr_info *info, size_t, void *data) {
    auto *img = static_cast<Image *>(data);
    if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, kLibrary) == nullptr)
        return 0;
    img->path = info->dlpi_name;
    img->base = info->dlpi_addr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_W) != 0) {
            img->segment = Range{start, start + ph.p_memsz};
            img->file_end = start + ph.p_filesz;
        } else if (ph.p_type == PT_GNU_RELRO) {
            /* the dynamic linker protects whole pages, rounded down at both ends */
            img->read_only = Range{page_down(start), page_down(start + ph.p_memsz)};
        }
    }
    const LibraryImage::Range slots = LibraryImage::jump_slots(info);
    img->jump_slots = Range{slots.begin, slots.end};
    return 1;
}

// Taken before main: nothing has called into the library yet.
const bool s_taken = [] {
    Image &img = image();
    dl_iterate_phdr(find_library, &img);
    if (img.segment.begin == 0)
        return false;
    const uintptr_t from = img.segment.begin, to = page_up(img.file_end);
    img.data.resize(to - from);
    copy_bytes(reinterpret_cast<uintptr_t>(img.data.data()), from, to - from);
    const uintptr_t zero_end = page_up(img.segment.end);
    if (zero_end > to) {
        std::vector<unsigned char> resident((zero_end - to) / page_size(), 0);
        if (mincore(reinterpret_cast<void *>(to), zero_end - to, resident.data()) == 0)
            for (size_t p = 0; p < resident.size(); ++p)
                if ((resident[p] & 1u) != 0) {
                    const uintptr_t at = to + p * page_size();
                    img.written_pages.push_back(at);
                    img.written.resize(img.written.size() + page_size());
                    copy_bytes(reinterpret_cast<uintptr_t>(img.written.data()) + img.written.size() - page_size(), at,
                               page_size());
                }
    }
    img.taken = true;
    return true;
}();

// Under the leak checker: the heap blocks the library's memory points to
// would be freed with the process a restart stands for; the words that may
// point to them are kept as a root, so that they are not reported as leaks.
void keep_heap_reachable() {
#if defined(__SANITIZE_ADDRESS__)
    static std::mutex mu;
    static auto *kept = new std::vector<std::unique_ptr<std::vector<uintptr_t>>>;
    const Image &img = image();
    auto words = std::make_unique<std::vector<uintptr_t>>();
    const uintptr_t begin = page_up(img.segment.begin), end = page_up(img.segment.end);
    const size_t pages = (end - begin) / page_size();
    std::vector<unsigned char> resident(pages, 1);
    (void)mincore(reinterpret_cast<void *>(begin), end - begin, resident.data());
    for (size_t p = 0; p < pages; ++p) {
        if ((resident[p] & 1u) == 0)
            continue;
        const uintptr_t at = begin + p * page_size();
        uintptr_t page[4096 / sizeof(uintptr_t)];
        const size_t n = std::min<size_t>(page_size(), sizeof page);
        copy_bytes(reinterpret_cast<uintptr_t>(page), at, n);
        for (size_t w = 0; w < n / sizeof(uintptr_t); ++w)
            if (sizeof(uintptr_t) > 4 && (page[w] >> 32) != 0)
                words->push_back(page[w]);
    }
    if (words->empty())
        return;
    __lsan_register_root_region(words->data(), words->size() * sizeof(uintptr_t));
    std::lock_guard<std::mutex> g(mu);
    kept->push_back(std::move(words));
#endif
}

// ------------------------------------------------------------ the symbol table

std::vector<SimLibraryGlobal> read_globals(const Image &img) {
    std::vector<SimLibraryGlobal> out;
    std::FILE *f = std::fopen(img.path.c_str(), "rb");
    if (f == nullptr)
        return out;
    std::vector<unsigned char> file;
    unsigned char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        file.insert(file.end(), buf, buf + n);
    std::fclose(f);
    if (file.size() < sizeof(ElfW(Ehdr)))
        return out;
    const auto *eh = reinterpret_cast<const ElfW(Ehdr) *>(file.data());
    if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_shoff == 0 ||
        eh->e_shoff + eh->e_shnum * sizeof(ElfW(Shdr)) > file.size())
        return out;
    const auto *sh = reinterpret_cast<const ElfW(Shdr) *>(file.data() + eh->e_shoff);
    auto pick = [&](uint32_t type) -> const ElfW(Shdr) * {
        for (uint32_t i = 0; i < eh->e_shnum; ++i)
            if (sh[i].sh_type == type && sh[i].sh_link < eh->e_shnum)
                return &sh[i];
        return nullptr;
    };
    const ElfW(Shdr) *symtab = pick(SHT_SYMTAB);
    if (symtab == nullptr)
        symtab = pick(SHT_DYNSYM);
    if (symtab == nullptr || symtab->sh_offset + symtab->sh_size > file.size())
        return out;
    const ElfW(Shdr) &strtab = sh[symtab->sh_link];
    if (strtab.sh_offset + strtab.sh_size > file.size())
        return out;
    const auto *syms = reinterpret_cast<const ElfW(Sym) *>(file.data() + symtab->sh_offset);
    const size_t count = symtab->sh_size / sizeof(ElfW(Sym));
    const char *names = reinterpret_cast<const char *>(file.data() + strtab.sh_offset);
    for (size_t i = 0; i < count; ++i) {
        const ElfW(Sym) &s = syms[i];
        if (ELF32_ST_TYPE(s.st_info) != STT_OBJECT || s.st_size == 0 || s.st_name >= strtab.sh_size)
            continue;
        SimLibraryGlobal g;
        const char *mangled = names + s.st_name;
        int status = 0;
        char *d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        g.name = status == 0 && d != nullptr ? d : mangled;
        std::free(d);
        g.begin = img.base + s.st_value;
        g.end = g.begin + s.st_size;
        out.push_back(std::move(g));
    }
    std::sort(out.begin(), out.end(),
              [](const SimLibraryGlobal &a, const SimLibraryGlobal &b) { return a.begin < b.begin; });
    return out;
}

} // namespace

bool sim_library_image_taken() { return s_taken && image().taken; }

bool sim_library_reset(std::string &error) {
    const Image &img = image();
    if (!sim_library_image_taken()) {
        error = "the library's load-time image was not taken";
        return false;
    }
    keep_heap_reachable();
    /* The file-backed part, page by page past what relocation made read-only. */
    const uintptr_t copy_end = page_up(img.file_end);
    for (uintptr_t page = page_down(img.segment.begin); page < copy_end; page += page_size()) {
        if (page >= img.read_only.begin && page < img.read_only.end)
            continue;
        const uintptr_t from = std::max(page, img.segment.begin), to = std::min(page + page_size(), copy_end);
        const uintptr_t saved = reinterpret_cast<uintptr_t>(img.data.data()) - img.segment.begin;
        /* all of it but the jump slots the dynamic linker bound */
        const uintptr_t cut_begin = std::clamp(img.jump_slots.begin, from, to);
        const uintptr_t cut_end = std::clamp(img.jump_slots.end, cut_begin, to);
        copy_bytes(from, saved + from, cut_begin - from);
        copy_bytes(cut_end, saved + cut_end, to - cut_end);
    }
    /* The zero-initialised rest: fresh zero pages. */
    const uintptr_t zero_end = page_up(img.segment.end);
    if (zero_end > copy_end) {
        void *p = mmap(reinterpret_cast<void *>(copy_end), zero_end - copy_end, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (p == MAP_FAILED) {
            /* A system that refuses: write the zeros (this makes every page resident). */
            zero_bytes(copy_end, zero_end - copy_end);
        }
        for (size_t i = 0; i < img.written_pages.size(); ++i)
            copy_bytes(img.written_pages[i], reinterpret_cast<uintptr_t>(img.written.data()) + i * page_size(),
                       page_size());
    }
    return true;
}

const std::vector<SimLibraryGlobal> &sim_library_globals() {
    static const std::vector<SimLibraryGlobal> *g = new std::vector<SimLibraryGlobal>(read_globals(image()));
    return *g;
}

std::string sim_library_where(uintptr_t address) {
    const std::vector<SimLibraryGlobal> &all = sim_library_globals();
    auto it = std::upper_bound(all.begin(), all.end(), address,
                               [](uintptr_t a, const SimLibraryGlobal &g) { return a < g.begin; });
    char text[512];
    if (it != all.begin() && address < std::prev(it)->end) {
        const SimLibraryGlobal &g = *std::prev(it);
        std::snprintf(text, sizeof text, "%s+0x%lx (byte %lu of %lu)", g.name.c_str(),
                      static_cast<unsigned long>(address - g.begin), static_cast<unsigned long>(address - g.begin),
                      static_cast<unsigned long>(g.end - g.begin));
    } else {
        std::snprintf(text, sizeof text, "address 0x%lx of the library", static_cast<unsigned long>(address));
    }
    return text;
}
