/*
 * Clears a buffer by writing its partial edge pages and dropping the whole pages between them.
 */
#include "machine/core/zero_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace psx {

void zero_pages(void* buffer, size_t bytes) {
    if (!buffer || bytes == 0) return;
    static const uintptr_t page = [] {
        const long n = sysconf(_SC_PAGESIZE);
        return n > 0 ? uintptr_t(n) : uintptr_t(4096);
    }();
    const uintptr_t lo = reinterpret_cast<uintptr_t>(buffer);
    const uintptr_t hi = lo + bytes;
    // Rounds the start up and the end down: with 4096-byte pages, 10000 bytes at 5000 give 8192
    // and 12288, so 3192 and 2712 edge bytes are written and one page is dropped.
    const uintptr_t first = (lo + page - 1) & ~(page - 1);
    const uintptr_t last = hi & ~(page - 1);
    // No whole page lies inside the range.
    if (first >= last) {
        std::memset(buffer, 0, bytes);
        return;
    }
    std::memset(buffer, 0, first - lo);
    std::memset(reinterpret_cast<void*>(last), 0, hi - last);
    // Where the system will not drop them the pages are written like the rest.
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0)
        std::memset(reinterpret_cast<void*>(first), 0, last - first);
}

} // namespace psx
