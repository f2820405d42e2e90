// Which 4 KiB pages of a loaded executable's text differ from the page checksums recorded
// for it: those pages are foreign, and compiled code must not be trusted there.
#include <cstdint>

#include "machine/core/checksums.h"
#include "machine/seams/savestate.h"

namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kPagesPerWord = 32;
// KSEG0/KSEG1 and physical addresses name the same RAM page.
constexpr uint32_t kPhysical = 0x1FFFFFFFu;

struct Marker {
    uint32_t* bitmap;
    uint32_t words;
    uint32_t* first_page;
    uint32_t marked = 0;

    void mark(uint32_t address) {
        const uint32_t page = (address & kPhysical) / kPage;
        const uint32_t word = page / kPagesPerWord, bit = 1u << (page % kPagesPerWord);
        if (word >= words || (bitmap[word] & bit)) return;
        bitmap[word] |= bit;
        if (marked++ == 0 && first_page) *first_page = address & ~(kPage - 1);
    }
};

} // namespace

extern "C" uint32_t psx_text_source_mismatch(const uint8_t* image, uint32_t image_addr, uint32_t image_len,
                                             const uint32_t* checksums, uint32_t checksum_count, uint32_t table_addr,
                                             uint32_t table_len, uint32_t* page_bitmap, uint32_t bitmap_words,
                                             uint32_t* first_page) {
    if (first_page) *first_page = 0;
    if (!image || !image_len || !page_bitmap || !bitmap_words || !checksums || !checksum_count || !table_len) return 0;
    Marker m{page_bitmap, bitmap_words, first_page};
    if (image_addr != table_addr) {
        const uint64_t end = uint64_t(image_addr) + image_len;
        for (uint64_t a = image_addr & ~uint64_t(kPage - 1); a < end; a += kPage) m.mark(uint32_t(a));
        return m.marked;
    }
    uint32_t offset = 0; // from the table's (and the image's) start
    for (uint32_t k = 0; k < checksum_count && offset < table_len; ++k) {
        const uint32_t address = table_addr + offset;
        const uint32_t to_boundary = kPage - (address % kPage);
        const uint32_t length = to_boundary < table_len - offset ? to_boundary : table_len - offset;
        const bool past_image = uint64_t(offset) + length > image_len;
        if (past_image || crc32_compute(image + offset, length) != checksums[k]) m.mark(address);
        offset += length;
    }
    return m.marked;
}
