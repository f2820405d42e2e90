// The DuckStation-layout pack worker: decodes on request into a budgeted cache with leases,
// preloading into pinned entries, and the PNG files it writes for dumps.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "duck_fixture.h"
#include "image_fixture.h"

using namespace duck_test;

namespace {

// PNG keeps chunk lengths, CRCs and the Adler-32 sum most significant byte first. The shifted
// bytes are widened to uint32_t beforehand, because a byte of 128 or more promoted to int would
// overflow when shifted by 24.
uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

class DuckWorker : public DuckPackTest {
  protected:
    // A C16 texupload name whose texture hash is n: the content never has to match VRAM.
    static std::string image_name(uint64_t n, const char* ext = ".png") {
        return name_of(key(DUCK_TEXTURE_KIND_UPLOAD, DUCK_TEXTURE_C16, n, 0, 64, 64, 0, 0, 64, 64)) + ext;
    }
    // Repeats the request until the answer is no longer 0 (still pending) and returns it: 1 for
    // ready, -1 for failed. If settle gives up, r is still 0 and the expectation has already
    // failed.
    int wait_ready(uint64_t replacement) {
        int r = 0;
        EXPECT_TRUE(settle([&] { return (r = duck_texture_pack_request_decode(pack(), replacement)) != 0; }));
        return r;
    }
    DuckTexturePackInfo info() {
        DuckTexturePackInfo out{};
        duck_texture_pack_get_info(pack(), &out);
        return out;
    }
};

TEST_F(DuckWorker, RequestQueuesThenHandsOutPixelsUnderALease) {
    const std::vector<uint8_t> rgba = vdz_test::pattern_rgba(24, 10, 3);
    put_bytes(image_name(1), vdz_test::encode_png(24, 10, rgba));
    put_file(image_name(2), "");
    open();
    // A first request only queues, so even the file that cannot be decoded answers 0 here; its
    // failure shows after a worker has tried it.
    EXPECT_EQ(duck_texture_pack_request_decode(pack(), 1), 0);
    EXPECT_EQ(duck_texture_pack_request_decode(pack(), 2), 0);
    ASSERT_EQ(wait_ready(1), 1);
    EXPECT_EQ(wait_ready(2), -1) << "an empty file fails once tried";
    DuckTexturePixels px{};
    ASSERT_EQ(duck_texture_pack_acquire_decoded(pack(), 1, &px), 1);
    EXPECT_EQ(px.width, 24u);
    EXPECT_EQ(px.height, 10u);
    // The stride is in bytes: 24 pixels of 4 bytes make 96, with no padding between rows, which is
    // why one memcmp can cover the whole image.
    EXPECT_EQ(px.stride, 24u * 4);
    EXPECT_EQ(std::memcmp(px.pixels, rgba.data(), rgba.size()), 0);
    EXPECT_EQ(duck_texture_pack_acquire_decoded(pack(), 2, nullptr), -1);
    DuckTexturePixels failed{};
    EXPECT_EQ(duck_texture_pack_acquire_decoded(pack(), 2, &failed), -1);
    // The failed image adds to neither counter: what remains is one image of 24 x 10 x 4 = 960
    // bytes.
    EXPECT_EQ(info().decoded_images, 1u);
    EXPECT_EQ(info().decoded_bytes, 24u * 10 * 4);

    // Budget 0 evicts it; the lease still reads, and new requests are refused.
    duck_texture_pack_set_decode_budget(pack(), 0);
    // The bytes leave the count at once although a lease still holds them, so decoded_bytes tells
    // what is cached, not what is allocated.
    EXPECT_EQ(info().decoded_bytes, 0u);
    EXPECT_EQ(info().decode_evictions, 1u);
    EXPECT_EQ(std::memcmp(px.pixels, rgba.data(), rgba.size()), 0);
    EXPECT_EQ(duck_texture_pack_request_decode(pack(), 1), -1);
    // Releasing clears px.lease, and the second release below relies on that to do nothing. The
    // pixels must not be read after this call.
    duck_texture_pixels_release(&px);
    EXPECT_EQ(px.lease, nullptr);
    duck_texture_pixels_release(&px);
    EXPECT_EQ(duck_texture_pack_request_decode(pack(), 0), -1);
    EXPECT_EQ(duck_texture_pack_request_decode(pack(), 3), -1);
    EXPECT_EQ(duck_texture_pack_request_decode(nullptr, 1), -1);
}

// The sizes sit around the 4 MiB budget: 512 x 512 x 4 is 1 MiB, 1024 x 1024 x 4 is exactly 4 MiB,
// and 1025 x 1024 x 4 is 4,096 bytes more. Image 3 therefore fits only once both small ones are
// gone, and image 4 would not fit even in an empty cache.
TEST_F(DuckWorker, BudgetEvictsOlderImagesForOneThatFits) {
    put_bytes(image_name(1), vdz_test::encode_flat_png(512, 512));
    put_bytes(image_name(2), vdz_test::encode_flat_png(512, 512));
    put_bytes(image_name(3), vdz_test::encode_flat_png(1024, 1024));
    put_bytes(image_name(4), vdz_test::encode_flat_png(1025, 1024));
    open();
    duck_texture_pack_set_decode_budget(pack(), 4u << 20);
    for (uint64_t r : {1, 2}) {
        duck_texture_pack_request_decode(pack(), r);
        // Each small image has to be ready before going on, or the eviction count of 2 further
        // down would depend on worker timing.
        ASSERT_EQ(wait_ready(r), 1);
    }
    EXPECT_EQ(info().decoded_bytes, 2u << 20);
    duck_texture_pack_request_decode(pack(), 3);
    ASSERT_EQ(wait_ready(3), 1);
    EXPECT_EQ(info().decoded_bytes, 4u << 20);
    EXPECT_EQ(info().decode_evictions, 2u);
    DuckTexturePixels px{};
    // An evicted image answers 0, not -1: it is absent, which is different from having failed.
    EXPECT_EQ(duck_texture_pack_acquire_decoded(pack(), 1, &px), 0) << "evicted";
    duck_texture_pack_request_decode(pack(), 4);
    EXPECT_EQ(wait_ready(4), -1);
}

TEST_F(DuckWorker, PreloadPinsEveryImageWithinTheCap) {
    for (uint64_t n = 1; n <= 3; ++n) put_bytes(image_name(n), vdz_test::encode_png(8, 8, vdz_test::pattern_rgba(8, 8, n)));
    // A second file of the first name: neither counted nor loaded.
    put_bytes(image_name(1, ".webp"), vdz_test::encode_png(8, 8, vdz_test::pattern_rgba(8, 8, 9)));
    open();
    DuckTexturePreloadStats st{};
    EXPECT_EQ(duck_texture_pack_preload(pack(), 0, 4, &st), 0);
    EXPECT_EQ(st.total, 2u);
    EXPECT_EQ(st.resident, 0u);
    EXPECT_EQ(st.over_cap, 2u);
    EXPECT_EQ(st.not_loaded, 0u);

    // One decoded on demand first: preloading pins it and it leaves the decoded bytes.
    duck_texture_pack_request_decode(pack(), 2);
    ASSERT_EQ(wait_ready(2), 1);
    EXPECT_EQ(info().decoded_bytes, 256u);
    EXPECT_EQ(duck_texture_pack_preload(pack(), 1 << 20, 4, &st), 1);
    EXPECT_EQ(st.total, 2u);
    EXPECT_EQ(st.resident, 2u);
    EXPECT_EQ(st.resident_bytes, 512u);
    EXPECT_EQ(info().decoded_bytes, 0u);
    // This counter grows with finished decodes, so an unchanged value after the next preload shows
    // that the pinned entries were reused.
    const uint64_t decoded = info().decoded_images;
    EXPECT_EQ(duck_texture_pack_preload(pack(), 1 << 20, 4, &st), 1);
    EXPECT_EQ(st.resident, 2u);
    EXPECT_EQ(info().decoded_images, decoded) << "nothing decoded twice";
    // Pinned images outlive a budget of 0.
    duck_texture_pack_set_decode_budget(pack(), 0);
    EXPECT_EQ(duck_texture_pack_request_decode(pack(), 2), 1);
    EXPECT_EQ(duck_texture_pack_preload(pack(), 100, 4, &st), -1);
    EXPECT_EQ(st.total, 2u);
    EXPECT_EQ(st.resident, 2u);
    EXPECT_EQ(st.resident_bytes, 512u);
    EXPECT_EQ(duck_texture_pack_preload(nullptr, 0, 1, &st), -1);
}

// Every file lands in exactly one group: the three PNGs of 4 x 4 x 4 = 64 bytes exceed the cap of
// 0, while the unreadable one counts as not loaded instead of over the cap. 3 + 1 + 0 resident
// gives the total of 4.
TEST_F(DuckWorker, PreloadOfThreeOverACapOfZero) {
    for (uint64_t n = 1; n <= 3; ++n) put_bytes(image_name(n), vdz_test::encode_png(4, 4, vdz_test::pattern_rgba(4, 4, n)));
    put_file(image_name(4, ".jpg"), "not an image");
    open();
    DuckTexturePreloadStats st{};
    EXPECT_EQ(duck_texture_pack_preload(pack(), 0, 2, &st), 0);
    EXPECT_EQ(st.total, 4u);
    EXPECT_EQ(st.over_cap, 3u);
    EXPECT_EQ(st.not_loaded, 1u);
    EXPECT_EQ(st.resident, 0u);
}

TEST(DuckPng, StoredBlocksWithChecksums) {
    struct Case {
        uint32_t width, height;
        size_t blocks;
    };
    // 1 x 1: 5 filtered bytes. 200 x 100: 100 rows of 801 bytes, 80,100 bytes in two blocks.
    for (const Case c : {Case{1, 1, 1}, Case{200, 100, 2}, Case{128, 128, 2}}) {
        psx::duckpack::Image image;
        image.width = c.width;
        image.height = c.height;
        image.pixels = vdz_test::pattern_rgba(static_cast<int>(c.width), static_cast<int>(c.height), 5);
        const std::vector<uint8_t> png = psx::duckpack::png_bytes(image);
        const uint8_t signature[] = {137, 80, 78, 71, 13, 10, 26, 10};
        ASSERT_EQ(std::memcmp(png.data(), signature, 8), 0);
        std::vector<std::string> types;
        std::vector<uint8_t> idat;
        // A chunk is length, type, data and CRC, 12 bytes besides the data, so the walk goes on
        // while at least an empty chunk still fits.
        for (size_t at = 8; at + 12 <= png.size();) {
            const uint32_t len = be32(&png[at]);
            const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
            types.push_back(type);
            // The CRC covers the type and the data but not the length field, hence the start at +
            // 4 and the size len + 4.
            EXPECT_EQ(be32(&png[at + 8 + len]), crc32(0, &png[at + 4], len + 4)) << type;
            if (type == "IDAT") idat.assign(png.begin() + static_cast<long>(at + 8), png.begin() + static_cast<long>(at + 8 + len));
            at += 12 + len;
        }
        EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        ASSERT_GE(idat.size(), 2u);
        // The two zlib header bytes: deflate with a 32 KiB window, and a second byte that makes
        // 0x7801 a multiple of 31, as zlib requires.
        EXPECT_EQ(idat[0], 0x78);
        EXPECT_EQ(idat[1], 0x01);
        std::vector<uint8_t> raw;
        size_t at = 2, blocks = 0;
        for (bool last = false; !last;) {
            ASSERT_LT(at + 5, idat.size());
            // Bit 0 marks the final block and the two bits above it are 0 for a stored block, so
            // the whole byte can only be 0 or 1.
            last = idat[at] == 1;
            EXPECT_TRUE(idat[at] == 0 || idat[at] == 1);
            // Deflate writes the length low byte first, unlike the PNG fields, and follows it with
            // its complement as a check.
            const uint16_t n = static_cast<uint16_t>(idat[at + 1] | idat[at + 2] << 8);
            const uint16_t nn = static_cast<uint16_t>(idat[at + 3] | idat[at + 4] << 8);
            EXPECT_EQ(static_cast<uint16_t>(~n), nn);
            raw.insert(raw.end(), idat.begin() + static_cast<long>(at + 5), idat.begin() + static_cast<long>(at + 5 + n));
            at += 5 + n;
            ++blocks;
        }
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(raw.size(), (size_t{c.width} * 4 + 1) * c.height);
        EXPECT_EQ(at + 4, idat.size());
        // Adler-32 is taken over the uncompressed rows, filter bytes included, and ends the
        // stream; the size check above proves that nothing follows it.
        EXPECT_EQ(be32(&idat[at]), adler32(1, raw.data(), static_cast<uInt>(raw.size())));
        if (c.width == 1) {
            EXPECT_EQ(idat.size(), 2u + 5 + 5 + 4);
            // The leading 0 is the row's filter type, none, so the pixel bytes follow unchanged.
            EXPECT_EQ(raw, (std::vector<uint8_t>{0, image.pixels[0], image.pixels[1], image.pixels[2], image.pixels[3]}));
        }
    }
}

} // namespace
