// A picture of the library's own memory (its data and zero-initialised
// segments, every table it keeps), to tell whether a call changed anything
// in the library.  Only pages the process has touched are kept: a page that
// becomes present later must still read all zero to count as unchanged.
// The comparison reads the library's memory as plain bytes, past the
// sanitizers' guard zones and while the library's tasks may run, so it is
// not instrumented.
#ifndef QMDRV_TEST_LIBRARY_IMAGE_H
#define QMDRV_TEST_LIBRARY_IMAGE_H

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#define QMDRV_TEST_UNINSTRUMENTED __attribute__((no_sanitize("address", "thread", "undefined"), noinline))

class LibraryImage {
public:
    // A region excluded from the comparison (a scratch buffer, say).
    struct Range {
        uintptr_t begin;
        uintptr_t end;
    };

    // Takes the picture of every writable segment of the object whose file
    // name contains `object`.
    explicit LibraryImage(const char *object = "libqmdrv_switch.so") { take(object); }

    // Excludes the bytes of a global of the library, found by name.
    static Range global(const char *name, size_t size) {
        auto p = reinterpret_cast<uintptr_t>(dlsym(RTLD_DEFAULT, name));
        return Range{p, p == 0 ? 0 : p + size};
    }

    // Where the memory now differs from the picture: "" when it does not,
    // else the first differing byte as the global it lies in and the offset.
    std::string difference(const std::vector<Range> &excluded = {}) const {
        const uintptr_t bad = first_difference(excluded);
        return bad != 0 ? describe(bad) : "";
    }

    // The first byte that differs, 0 when none does.
    uintptr_t first_difference(const std::vector<Range> &excluded = {}) const {
        std::vector<Range> skip = excluded;
        for (const Segment &s : segments_)
            skip.push_back(s.got);
        for (const Segment &s : segments_) {
            std::vector<unsigned char> now = residency(s);
            for (size_t page = 0; page < now.size(); ++page) {
                const uintptr_t at = s.begin + page * page_size();
                const uintptr_t bad = compare_page(s, page, at, now[page] != 0, skip);
                if (bad != 0)
                    return bad;
            }
        }
        return 0;
    }

    // The byte at an address when the picture was taken (0 outside it).
    unsigned char byte_then(uintptr_t a) const {
        for (const Segment &s : segments_) {
            if (a < s.begin || a >= s.begin + s.pages * page_size())
                continue;
            const size_t slot = s.slot[(a - s.begin) / page_size()];
            return slot == SIZE_MAX ? 0 : s.copy[slot + (a - s.begin) % page_size()];
        }
        return 0;
    }

    // The lazily bound part of the global offset table: three reserved words
    // and one word per jump-slot relocation.
    static Range jump_slots(struct dl_phdr_info *info) {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr) &ph = info->dlpi_phdr[i];
            if (ph.p_type != PT_DYNAMIC)
                continue;
            uintptr_t pltgot = 0, relsz = 0, relent = sizeof(ElfW(Rela));
            for (auto *d = reinterpret_cast<const ElfW(Dyn) *>(info->dlpi_addr + ph.p_vaddr); d->d_tag != DT_NULL;
                 ++d) {
                if (d->d_tag == DT_PLTGOT)
                    pltgot = d->d_un.d_ptr;
                else if (d->d_tag == DT_PLTRELSZ)
                    relsz = d->d_un.d_val;
                else if (d->d_tag == DT_PLTREL)
                    relent = d->d_un.d_val == DT_REL ? sizeof(ElfW(Rel)) : sizeof(ElfW(Rela));
            }
            if (pltgot == 0)
                return Range{0, 0};
            /* The dynamic linker has relocated the entry to an address already. */
            if (pltgot < info->dlpi_addr)
                pltgot += info->dlpi_addr;
            return Range{pltgot, pltgot + (3 + relsz / relent) * sizeof(void *)};
        }
        return Range{0, 0};
    }

    size_t kept_bytes() const {
        size_t n = 0;
        for (const Segment &s : segments_)
            n += s.copy.size();
        return n;
    }

private:
    struct Segment {
        uintptr_t base;  // load address of the object
        Range got;       // the jump slots the dynamic linker fills on first call
        uintptr_t begin; // page-aligned
        size_t pages;
        std::vector<unsigned char> resident; // per page, when taken
        std::vector<size_t> slot;            // page -> offset in copy, or SIZE_MAX
        std::vector<unsigned char> copy;     // the resident pages
    };

    // An address as the global it lies in and the offset into it.
    static std::string describe(uintptr_t a) {
        Dl_info info{};
        char text[160];
        if (dladdr(reinterpret_cast<void *>(a), &info) != 0 && info.dli_sname != nullptr)
            std::snprintf(text, sizeof text, "%s+%#lx", info.dli_sname,
                          static_cast<unsigned long>(a - reinterpret_cast<uintptr_t>(info.dli_saddr)));
        else
            std::snprintf(text, sizeof text, "address %#lx", static_cast<unsigned long>(a));
        return text;
    }

    static size_t page_size() {
        static const size_t p = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        return p;
    }

    static std::vector<unsigned char> residency(const Segment &s) {
        std::vector<unsigned char> v(s.pages, 0);
        if (mincore(reinterpret_cast<void *>(s.begin), s.pages * page_size(), v.data()) != 0)
            v.assign(s.pages, 1);
        for (auto &b : v)
            b &= 1u;
        return v;
    }

    QMDRV_TEST_UNINSTRUMENTED static void copy_bytes(unsigned char *to, uintptr_t from, size_t n) {
        const volatile unsigned char *p = reinterpret_cast<const volatile unsigned char *>(from);
        for (size_t i = 0; i < n; ++i)
            to[i] = p[i];
    }

    static bool excluded_at(uintptr_t a, const std::vector<Range> &excluded) {
        for (const Range &r : excluded)
            if (a >= r.begin && a < r.end)
                return true;
        return false;
    }

    // First changed address of a page, or 0.
    QMDRV_TEST_UNINSTRUMENTED static uintptr_t compare_page(const Segment &s, size_t page, uintptr_t at, bool present,
                                                            const std::vector<Range> &excluded) {
        const size_t n = page_size();
        const volatile unsigned char *p = reinterpret_cast<const volatile unsigned char *>(at);
        const size_t slot = s.slot[page];
        if (slot == SIZE_MAX) {
            if (!present)
                return 0;
            for (size_t i = 0; i < n; ++i)
                if (p[i] != 0 && !excluded_at(at + i, excluded))
                    return at + i;
            return 0;
        }
        const unsigned char *was = s.copy.data() + slot;
        for (size_t i = 0; i < n; ++i)
            if (p[i] != was[i] && !excluded_at(at + i, excluded))
                return at + i;
        return 0;
    }

    struct Query {
        const char *object;
        std::vector<Segment> *out;
    };

    static int collect(struct dl_phdr_info *info, size_t, void *data) {
        auto *q = static_cast<Query *>(data);
        if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, q->object) == nullptr)
            return 0;
        const uintptr_t page = page_size();
        const Range got = jump_slots(info);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr) &ph = info->dlpi_phdr[i];
            if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) == 0)
                continue;
            const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
            Segment s;
            s.base = info->dlpi_addr;
            s.got = got;
            s.begin = start & ~(page - 1);
            const uintptr_t end = (start + ph.p_memsz + page - 1) & ~(page - 1);
            s.pages = (end - s.begin) / page;
            q->out->push_back(std::move(s));
        }
        return 1;
    }

    void take(const char *object) {
        Query q{object, &segments_};
        dl_iterate_phdr(collect, &q);
        for (Segment &s : segments_) {
            s.resident = residency(s);
            s.slot.assign(s.pages, SIZE_MAX);
            size_t kept = 0;
            for (size_t i = 0; i < s.pages; ++i)
                kept += s.resident[i];
            s.copy.resize(kept * page_size());
            size_t at = 0;
            for (size_t i = 0; i < s.pages; ++i) {
                if (!s.resident[i])
                    continue;
                s.slot[i] = at;
                copy_bytes(s.copy.data() + at, s.begin + i * page_size(), page_size());
                at += page_size();
            }
        }
    }

    std::vector<Segment> segments_;
};

#endif
