// Zeroing by dropping pages: every byte of the range reads zero afterwards, whether it lay on
// a whole page or on one the range only partly covers, and nothing outside the range changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "machine/core/zero_pages.h"

namespace {

struct Range {
    const char* name;
    size_t offset; // from a page boundary
    size_t bytes;
};

void PrintTo(const Range& r, std::ostream* os) { *os << r.name; }

class ZeroPages : public ::testing::TestWithParam<Range> {};

alignas(4096) uint8_t s_static[64 * 1024];

void check(uint8_t* base, size_t total, const Range& r) {
    std::memset(base, 0x5A, total);
    psx::zero_pages(base + r.offset, r.bytes);
    size_t wrong_inside = 0, wrong_outside = 0;
    for (size_t i = 0; i < total; ++i) {
        const bool inside = i >= r.offset && i < r.offset + r.bytes;
        if (inside && base[i] != 0) ++wrong_inside;
        if (!inside && base[i] != 0x5A) ++wrong_outside;
    }
    EXPECT_EQ(wrong_inside, 0u);
    EXPECT_EQ(wrong_outside, 0u);
    // The dropped pages can be written again.
    std::memset(base, 0x77, total);
    EXPECT_EQ(base[r.offset + r.bytes / 2], 0x77);
}

TEST_P(ZeroPages, OnTheHeap) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    ASSERT_LE(page, 16384u);
    constexpr size_t kTotal = 64 * 1024;
    void* p = nullptr;
    ASSERT_EQ(posix_memalign(&p, page, kTotal), 0);
    std::unique_ptr<void, decltype(&std::free)> hold(p, &std::free);
    check(static_cast<uint8_t*>(p), kTotal, GetParam());
}

TEST_P(ZeroPages, InStaticStorage) { check(s_static, sizeof s_static, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Ranges, ZeroPages,
                         ::testing::Values(Range{"whole_pages", 16384, 16384}, Range{"ragged_both_ends", 100, 40000},
                                           Range{"inside_one_page", 5000, 300}, Range{"one_byte", 9, 1},
                                           Range{"nothing", 7, 0}, Range{"to_the_end", 1, 64 * 1024 - 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
