// Zeroing a large private buffer by giving its whole pages back to the system: pages that
// were never written cost nothing, and the others read as zero when next touched.
#pragma once

#include <cstddef>

namespace psx {

// Zeroes [buffer, buffer + bytes). Bytes on pages the range only partly covers are written;
// whole pages are dropped, so the buffer must be private memory (heap, static storage or a
// private anonymous mapping), never a shared or file mapping.
void zero_pages(void* buffer, size_t bytes);

} // namespace psx
