// A hostile header must not make the image gate allocate its claimed pixels. This binary
// counts the largest single allocation while a check is armed: through the sanitizer's
// allocation hook under ASan or TSan, else by taking malloc, calloc and realloc over from
// glibc (operator new and the shared stb_image library reach them too).
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hdassets/texture_image.h"
#include "image_fixture.h"

namespace {
std::atomic<bool> g_armed{false};
std::atomic<size_t> g_largest{0};

void note(size_t size) {
    if (!g_armed.load(std::memory_order_relaxed)) return;
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's own hook (declared in its allocator_interface.h, which g++ does
// not install).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
namespace {
void on_malloc(const volatile void*, size_t size) { note(size); }
void on_free(const volatile void*) {}
const int g_hooked = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
} // namespace
#else
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t size) {
    note(size);
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    note(n * size);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    note(size);
    return __libc_realloc(p, size);
}
}
#endif

namespace {

size_t largest_allocation_while(const std::function<void()>& fn) {
    g_largest = 0;
    g_armed = true;
    fn();
    g_armed = false;
    return g_largest.load();
}

// The PNG's IHDR rewritten to claim w x h, its CRC made right again.
std::vector<uint8_t> png_claiming(std::vector<uint8_t> png, uint32_t w, uint32_t h) {
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    }
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

} // namespace

TEST(TextureImageAllocation, TheCounterSeesADecodesPixels) {
    const auto png = vdz_test::encode_png(256, 256, vdz_test::pattern_rgba(256, 256));
    DecodedTextureImage image;
    std::string error;
    bool ok = false;
    const size_t largest =
        largest_allocation_while([&] { ok = texture_image_decode(png.data(), png.size(), 64u << 20, image, error); });
    ASSERT_TRUE(ok) << error;
    EXPECT_GE(largest, size_t{256} * 256 * 4);
}

TEST(TextureImageAllocation, ACutPngClaimingEightThousandSquareAllocatesNoPixels) {
    auto png = png_claiming(vdz_test::encode_png(64, 64, vdz_test::pattern_rgba(64, 64)), 8000, 8000);
    png.resize(png.size() / 2);
    DecodedTextureImage image;
    std::string error;
    bool ok = true;
    const size_t largest =
        largest_allocation_while([&] { ok = texture_image_decode(png.data(), png.size(), 64u << 20, image, error); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "texture image exceeds decoded RGBA budget (maximum 64 MiB)");
    EXPECT_LT(largest, size_t{1} << 20) << "8000 x 8000 RGBA is " << size_t{8000} * 8000 * 4 << " bytes";
    EXPECT_TRUE(image.pixels.empty());
}

TEST(TextureImageAllocation, ADeflateBombAllocatesNoMoreThanItsHeaderDeclares) {
    // 16 x 16 declared, 256 MiB of rows in the data: stb_image alone would grow its buffer
    // to hold them all.
    const auto png = vdz_test::png_with_raw_rows(16, 16, std::vector<uint8_t>(size_t{256} << 20));
    ASSERT_LT(png.size(), size_t{1} << 20);
    DecodedTextureImage image;
    std::string error;
    bool ok = true;
    const size_t largest =
        largest_allocation_while([&] { ok = texture_image_decode(png.data(), png.size(), 64u << 20, image, error); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "malformed PNG/JPEG texture image payload");
    EXPECT_LT(largest, size_t{1} << 20);
}

TEST(TextureImageAllocation, AChunkLongerThanTheFileAllocatesNothingOfItsLength) {
    // A real 8 x 8 PNG whose image-data chunk claims 1 GiB: stb_image alone would make room
    // for the whole chunk before finding the file too short.
    auto png = vdz_test::encode_png(8, 8, vdz_test::pattern_rgba(8, 8));
    ASSERT_EQ(std::memcmp(png.data() + 37, "IDAT", 4), 0);
    const uint8_t gib[4] = {0x40, 0x00, 0x00, 0x00};
    std::memcpy(png.data() + 33, gib, 4);
    DecodedTextureImage image;
    std::string error;
    bool ok = true;
    const size_t largest =
        largest_allocation_while([&] { ok = texture_image_decode(png.data(), png.size(), 64u << 20, image, error); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "malformed PNG/JPEG texture image payload");
    EXPECT_LT(largest, size_t{1} << 20);
}
