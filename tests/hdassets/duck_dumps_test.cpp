// Dump authoring of a DuckStation-layout pack: draws recorded per snapshot and palette, then
// written by the worker as PNG files named like replacements, read back with stb_image.
#define XXH_STATIC_LINKING_ONLY
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/stat.h>
#include <xxhash.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "duck_fixture.h"

using namespace duck_test;

namespace {

// Uploads in these tests start at word column 64 of row 0, while the palette sits in row 500,
// below the 256 rows of a texture page. Rewriting texels therefore leaves the palette, and with it
// the expected palette hash, unchanged.
constexpr uint16_t kPageX = 64, kPalX = 0, kPalY = 500;

// Splits each word low byte first, so 0x7C1F is hashed as 1F 7C whatever the byte order of the
// host. The hash is unseeded.
uint64_t xxh(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return XXH3_64bits(bytes.data(), bytes.size());
}

// Pads to sixteen upper-case digits, since the names are compared as text: 0x1A becomes
// 000000000000001A. The buffer holds those digits and the terminator.
std::string hex(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIX64, v);
    return buf;
}

// A folder that does not exist gives an empty list instead of an exception, so a test can ask for
// "nothing dumped" even if the folder was never made. Sorting is needed because directory
// iteration has no defined order.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

struct Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
};

// Four channels are requested whatever the file stores, so callers can index pixels in steps of 4.
// If decoding fails rgba stays empty, which is why the tests assert the size before they look at a
// pixel.
Pixels load(const fs::path& file) {
    Pixels p;
    int n = 0;
    unsigned char* data = stbi_load(file.string().c_str(), &p.w, &p.h, &n, 4);
    if (!data) return p;
    p.rgba.assign(data, data + size_t(p.w) * p.h * 4);
    stbi_image_free(data);
    return p;
}

// A test opens a pack, tracks an upload, offers draws and then flushes; only after the flush does
// it look in the dump folder. Page dumps are the exception and need no tracked upload.
class DuckDumps : public DuckPackTest {
  protected:
    fs::path dumps() const { return root() / "dumps"; }
    std::vector<uint16_t> palette() const {
        return std::vector<uint16_t>(vram_.begin() + kPalY * 1024 + kPalX, vram_.begin() + kPalY * 1024 + kPalX + 16);
    }
    // The draw starts at the page's corner and both limits are inclusive: draw(15, 15) samples 16
    // x 16 texels, which at four P4 texels a word is an area of 4 x 16 words.
    HdTextureDrawQuery draw(uint8_t u1, uint8_t v1) {
        return query(vram_, kPageX, 0, DUCK_TEXTURE_P4, 0, u1, 0, v1, kPalX, kPalY);
    }
    // Returns 1 when the draw added something to record, 0 when it did not and -1 when dumping is
    // refused. The buffer starts empty, so a message left over from an earlier call is
    // overwritten.
    int offer(const HdTextureDrawQuery& q, int semi = 0, std::string* message = nullptr) {
        char err[256] = "";
        const int r = duck_texture_pack_dump_draw(pack(), &q, semi, err, sizeof err);
        if (message) *message = err;
        return r;
    }
    int flush(std::string* message = nullptr) {
        char err[256] = "";
        const int r = duck_texture_pack_flush_dumps(pack(), err, sizeof err);
        if (message) *message = err;
        return r;
    }
    // The name a draw of the whole upload of w x 16 words at the page's corner should get:
    // its hash, the palette words 0..max-min and the indices its texels use.
    std::string expected_name(uint32_t words_wide, bool semi) {
        // Both limits start at the opposite end of the 4-bit range, so the first texel sets them
        // and later ones only widen them.
        uint32_t lo = 15, hi = 0;
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < words_wide * 4; ++x) {
                // Four texels share a word, the leftmost in the lowest bits: x = 6 reads bits 8 to
                // 11 of the second word.
                const uint32_t index = (at(kPageX + x / 4, y) >> (4 * (x % 4))) & 15;
                lo = std::min(lo, index);
                hi = std::max(hi, index);
            }
        std::vector<uint16_t> pal = palette();
        // The count comes from the range but the words are taken from entry 0, not from lo. With
        // indices 3 to 5 the hash covers words 0, 1 and 2.
        pal.resize(hi - lo + 1);
        // The source size is in words and the region in texels, so a 4-word upload gives
        // "4x16-0-0-16x16". The hashes are taken from VRAM as it is now, so a test must ask for
        // the name while VRAM holds what the draw will see.
        return "texupload-" + std::string(semi ? "ST" : "") + "P4-" + hex(hash(kPageX, 0, words_wide, 16)) + "-" +
               hex(xxh(pal)) + "-" + std::to_string(words_wide) + "x16-0-0-" + std::to_string(words_wide * 4) +
               "x16-P" + std::to_string(lo) + "-" + std::to_string(hi) + ".png";
    }
    // Scales 5 bits to 8 with rounding: 0 stays 0, 16 gives 4095 / 31 = 132 and 31 gives 255.
    static uint8_t widen(uint32_t v) { return static_cast<uint8_t>((v * 255 + 15) / 31); }
};

TEST_F(DuckDumps, DrawnUploadIsDumpedThroughItsPalette) {
    open();
    ASSERT_EQ(track(kPageX, 0, 4, 16), 1);
    ASSERT_EQ(offer(draw(15, 15)), 1);
    EXPECT_EQ(offer(draw(15, 15)), 0) << "the same draw again adds nothing";
    DuckTexturePackInfo info{};
    duck_texture_pack_get_info(pack(), &info);
    EXPECT_EQ(info.pending_dump_sources, 1u);
    EXPECT_EQ(info.pending_usage_records, 1u);
    ASSERT_EQ(flush(), 1);
    const std::string name = expected_name(4, false);
    ASSERT_EQ(listing(dumps()), std::vector<std::string>{name});
    struct stat st {};
    ASSERT_EQ(::stat((dumps() / name).c_str(), &st), 0);
    // The mask drops the file type bits; what is left must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const Pixels p = load(dumps() / name);
    ASSERT_EQ(p.w, 16);
    ASSERT_EQ(p.h, 16);
    const std::vector<uint16_t> pal = palette();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The expected colour is looked up from VRAM and the palette again, independently of
            // the dump, with red in the low five bits, then green, then blue.
            const uint16_t c = pal[(at(kPageX + x / 4, y) >> (4 * (x % 4))) & 15];
            const uint8_t* px = &p.rgba[(size_t(y) * 16 + x) * 4];
            ASSERT_EQ(px[0], widen(c & 31)) << x << "," << y;
            ASSERT_EQ(px[1], widen((c >> 5) & 31));
            ASSERT_EQ(px[2], widen((c >> 10) & 31));
            // For an opaque draw only the whole word 0x0000 is transparent. Black with bit 15 set
            // is not zero and stays opaque.
            ASSERT_EQ(px[3], c == 0 ? 0 : 255);
        }
    // The flush turns the one record into one queued dump and releases it, so the usage count
    // falls back to 0.
    duck_texture_pack_get_info(pack(), &info);
    EXPECT_EQ(info.dumps_queued, 1u);
    EXPECT_EQ(info.pending_usage_records, 0u);
}

TEST_F(DuckDumps, NarrowUploadIsBelowTheThreshold) {
    open();
    // Three words are 12 texels across. The draw covers them all and is still recorded, and the
    // flush succeeds; the size only decides that no file is written, whereas 16 x 16 is written in
    // the test above.
    ASSERT_EQ(track(kPageX, 0, 3, 16), 1);
    ASSERT_EQ(offer(draw(11, 15)), 1);
    ASSERT_EQ(flush(), 1);
    EXPECT_TRUE(listing(dumps()).empty());
}

TEST_F(DuckDumps, ExistingFileIsLeftAlone) {
    open();
    const std::string name = expected_name(4, false);
    // The file is created after open(), so the pack cannot have seen it when it was created.
    // Meeting it later is no error: the flush still returns 1.
    fs::create_directories(dumps());
    vdz_test::write_file(dumps() / name, "made earlier");
    ASSERT_EQ(track(kPageX, 0, 4, 16), 1);
    ASSERT_EQ(offer(draw(15, 15)), 1);
    ASSERT_EQ(flush(), 1);
    EXPECT_EQ(vdz_test::read_file(dumps() / name), "made earlier");
    EXPECT_EQ(listing(dumps()), std::vector<std::string>{name}) << "no temporary left behind";
}

TEST_F(DuckDumps, ReducedPaletteRangeAndAlpha) {
    // Texels use indices 3, 4 and 5: 0x8000 (black, bit 15), 0x0000 and 0x7C1F.
    at(kPalX + 3, kPalY) = 0x8000;
    at(kPalX + 4, kPalY) = 0x0000;
    at(kPalX + 5, kPalY) = 0x7C1F;
    fill(kPageX, 0, 4, 16, [](uint32_t c, uint32_t r) {
        uint16_t w = 0;
        // The index depends on column plus row, so the pattern shifts by one texel per row and
        // every row holds all three indices. The first word has texels 3, 4, 5, 3 and is 0x3543.
        for (uint32_t k = 0; k < 4; ++k) w |= static_cast<uint16_t>((3 + (c * 4 + k + r) % 3) << (4 * k));
        return w;
    });
    struct Case {
        bool semi, force;
        uint8_t alpha_of_0x8000;
        const char* format;
    };
    // The same texels are dumped three ways. 0x8000 is opaque for an ordinary draw and gets alpha
    // 143 for a semi-transparent one. With alpha forced, the semi-transparent draw takes the plain
    // P4 name and every texel is opaque.
    for (const Case c : {Case{false, false, 255, "P4"}, Case{true, false, 143, "STP4"}, Case{true, true, 255, "P4"}}) {
        SCOPED_TRACE(std::string(c.format) + (c.force ? " forced" : ""));
        // The first and third runs produce the same P4 name, and an existing file is left alone,
        // so a leftover would be read in place of the new dump.
        fs::remove_all(dumps());
        open(c.force ? "DumpTextureForceAlphaChannel: true\n" : "ReducePaletteRange: true\n");
        ASSERT_EQ(track(kPageX, 0, 4, 16), 1);
        ASSERT_EQ(offer(draw(15, 15), c.semi ? 1 : 0), 1);
        ASSERT_EQ(flush(), 1);
        std::vector<uint16_t> pal = palette();
        pal.resize(3); // words 0..2, counted from entry 0
        const std::string name = "texupload-" + std::string(c.format) + "-" + hex(hash(kPageX, 0, 4, 16)) + "-" +
                                 hex(xxh(pal)) + "-4x16-0-0-16x16-P3-5.png";
        ASSERT_EQ(listing(dumps()), std::vector<std::string>{name});
        const Pixels p = load(dumps() / name);
        ASSERT_EQ(p.w, 16);
        for (int i = 0; i < 16 * 16; ++i) {
            // Rebuilds the fill pattern from the flat pixel number: i = 17 is column 1 of row 1,
            // giving 3 + 2 % 3 = 5.
            const uint32_t index = 3 + uint32_t(i % 16 + i / 16) % 3;
            const uint8_t alpha = p.rgba[size_t(i) * 4 + 3];
            // Forcing is tested first because it also overrides the transparent 0x0000 at index 4.
            const uint8_t want = c.force ? 255 : index == 3 ? c.alpha_of_0x8000 : index == 4 ? 0 : 255;
            ASSERT_EQ(alpha, want) << i;
        }
        std::remove((dumps() / name).c_str());
    }
}

TEST_F(DuckDumps, WiderDrawDumpsAgainAtTheCheckpoint) {
    open();
    // Eight words are 32 texels, so the first draw samples just the left half of the upload.
    ASSERT_EQ(track(kPageX, 0, 8, 16), 1);
    ASSERT_EQ(offer(draw(15, 15)), 1);
    char err[64] = "";
    // The checkpoint writes the 16-texel region but keeps the record. The wider draw then extends
    // it, so it counts as new and the flush writes a second file with the larger region.
    ASSERT_EQ(duck_texture_pack_checkpoint_dumps(pack(), err, sizeof err), 1);
    ASSERT_EQ(offer(draw(31, 15)), 1);
    ASSERT_EQ(flush(), 1);
    const std::vector<std::string> files = listing(dumps());
    ASSERT_EQ(files.size(), 2u);
    // Both names carry the full 8x16 source size and differ in the region. The order relies on
    // equal text up to there, after which "16x16" sorts before "32x16".
    EXPECT_NE(files[0].find("-8x16-0-0-16x16-"), std::string::npos) << files[0];
    EXPECT_NE(files[1].find("-8x16-0-0-32x16-"), std::string::npos) << files[1];
}

TEST_F(DuckDumps, FolderThatCannotBeMadeStopsDumping) {
    // A plain file takes the folder's name, so creating the directory has to fail.
    vdz_test::write_file(root() / "dumps", "a file where the folder should be");
    open();
    ASSERT_EQ(track(kPageX, 0, 4, 16), 1);
    ASSERT_EQ(offer(draw(15, 15)), 1);
    std::string message;
    EXPECT_EQ(flush(&message), -1);
    EXPECT_EQ(message.rfind("cannot create texture dump directory: ", 0), 0u) << message;
    std::string offered;
    // The failure sticks: a later draw is refused at once with the very message the flush gave,
    // and the notes hold it too.
    EXPECT_EQ(offer(draw(15, 15), 0, &offered), -1);
    EXPECT_EQ(offered, message);
    DuckTexturePackInfo info{};
    duck_texture_pack_get_info(pack(), &info);
    EXPECT_NE(std::string(info.notes).find("cannot create texture dump directory: "), std::string::npos);
    // Once the folder can be made, a reset lets dumping go on; the lost dump is recorded anew.
    fs::remove(root() / "dumps");
    // The reset also drops what was recorded, so the same draw has to be offered again and returns
    // 1 instead of 0.
    duck_texture_pack_reset_dump(pack());
    EXPECT_EQ(offer(draw(15, 15)), 1);
    EXPECT_EQ(flush(), 1);
    EXPECT_EQ(listing(dumps()).size(), 1u);
}

TEST_F(DuckDumps, PageDumpsPerPaletteAndC16) {
    struct Case {
        const char* yaml;
        uint8_t mode;
        size_t page_sources;
    };
    // Two palettes over one P4 page make two page sources, as each gives a different picture. C16
    // texels hold their colours directly, so both draws share one source.
    for (const Case c : {Case{"DumpTexturePages: true\n", DUCK_TEXTURE_P4, 2},
                         Case{"DumpTexturePages: true\nDumpC16Textures: true\n", DUCK_TEXTURE_C16, 1}}) {
        open(c.yaml);
        for (uint16_t pal_x : {0, 16}) {
            const HdTextureDrawQuery q = query(vram_, kPageX, 0, c.mode, 0, 31, 0, 31, pal_x, kPalY);
            // C16 has no palette: the second draw is the first again.
            ASSERT_EQ(offer(q), pal_x == 0 || c.mode != DUCK_TEXTURE_C16 ? 1 : 0) << c.yaml;
        }
        EXPECT_EQ(pack()->page_sources.size(), c.page_sources) << c.yaml;
        ASSERT_EQ(flush(), 1);
    }
    // The folder is not emptied between the two runs, so the count is their sum: two P4 pages and
    // one C16 page. Only names that begin with the prefix add 1.
    size_t pages = 0;
    for (const std::string& f : listing(dumps())) pages += f.rfind("texpage-", 0) == 0;
    EXPECT_EQ(pages, 3u);
    // Without the C16 switch a C16 draw is not recorded.
    open("DumpTexturePages: true\n");
    EXPECT_EQ(offer(query(vram_, kPageX, 0, DUCK_TEXTURE_C16, 0, 31, 0, 31)), 0);
}

TEST_F(DuckDumps, EveryTwoHundredFiftySixthOfferMayCheckpoint) {
    open();
    ASSERT_EQ(track(kPageX, 0, 4, 16), 1);
    // With the deadline already reached, the number of offers is all that holds the checkpoint
    // back.
    pack()->next_checkpoint = std::chrono::steady_clock::now(); // as if a second had passed
    DuckTexturePackInfo info{};
    // Only the first offer adds a record, but repeats count towards the 256 as well, hence the
    // check for 0 or more.
    for (int i = 1; i <= 256; ++i) {
        ASSERT_GE(offer(draw(15, 15)), 0);
        duck_texture_pack_get_info(pack(), &info);
        ASSERT_EQ(info.dumps_queued, i == 256 ? 1u : 0u) << i;
    }
    EXPECT_EQ(info.pending_dump_sources, 0u);
    EXPECT_EQ(pack()->uploads.front().source->usage.size(), 1u) << "a checkpoint keeps the record";
    // The next checkpoint waits a second: the 512th offer does not write again.
    ASSERT_EQ(offer(draw(15, 15), 1), 1);
    // The semi-transparent draw was offer 257, so these 255 repeats end exactly at the 512th.
    for (int i = 258; i <= 512; ++i) ASSERT_EQ(offer(draw(15, 15)), 0);
    duck_texture_pack_get_info(pack(), &info);
    EXPECT_EQ(info.dumps_queued, 1u);
    // A flush waits for neither the count nor the deadline. The opaque record was written at the
    // checkpoint and is not queued again, so the total rises by one, to 2.
    ASSERT_EQ(flush(), 1);
    duck_texture_pack_get_info(pack(), &info);
    EXPECT_EQ(info.dumps_queued, 2u) << "the semi-transparent record";
}

TEST_F(DuckDumps, HistoryForgetsItsOldestNameAfter8192) {
    open();
    const std::string first = expected_name(4, false);
    auto& history = *pack()->dump_history;
    // The queue gives the order of forgetting and the set answers lookups, so a name must go into
    // both to be found and later dropped.
    auto remember = [&](const std::string& n) {
        history.order.push_back(n);
        history.names.insert(n);
    };
    // The history holds names without ".png", so the last four characters are cut. Being first in,
    // this name is the oldest.
    remember(first.substr(0, first.size() - 4));
    // With the name above, these 8191 fill the history to exactly 8192, so nothing has been pushed
    // out yet.
    for (int i = 1; i < 8192; ++i) remember("texupload-C16-" + std::to_string(i));
    ASSERT_EQ(track(kPageX, 0, 4, 16), 1);
    ASSERT_EQ(offer(draw(15, 15)), 1);
    ASSERT_EQ(flush(), 1);
    EXPECT_TRUE(listing(dumps()).empty()) << "dumped before, as far as the history knows";
    // Another name pushes the oldest out; the first is then written once more.
    ASSERT_EQ(track(kPageX + 8, 0, 4, 16), 1);
    // The second upload starts 8 words to the right, which is u = 8 * 4 = 32 in the same page.
    ASSERT_EQ(offer(query(vram_, kPageX, 0, DUCK_TEXTURE_P4, 32, 47, 0, 15, kPalX, kPalY)), 1);
    ASSERT_EQ(flush(), 1);
    ASSERT_EQ(offer(draw(15, 15)), 1);
    ASSERT_EQ(flush(), 1);
    // Each new name displaced one old name, so the size stays at the limit.
    EXPECT_EQ(history.order.size(), 8192u);
    const std::vector<std::string> files = listing(dumps());
    EXPECT_EQ(files.size(), 2u);
    EXPECT_NE(std::find(files.begin(), files.end(), first), files.end());
}

TEST_F(DuckDumps, RecordBudgetExhaustedWhenNothingCanBeFinalized) {
    open();
    ASSERT_EQ(track(kPageX, 0, 4, 16), 1);
    // The counter is raised by hand while no source has a record, so there is nothing the pack
    // could finalize to make room and the offer must fail.
    pack()->usage_records = 8192; // held elsewhere, as far as this pack can tell
    std::string message;
    EXPECT_EQ(offer(draw(15, 15), 0, &message), -1);
    EXPECT_EQ(message, "palette record budget exhausted");
    // Back to the true value, as the refused offer recorded nothing.
    pack()->usage_records = 0;
}

TEST_F(DuckDumps, PaletteAtTheRowEndAndUnusablePalettes) {
    open();
    ASSERT_EQ(track(kPageX, 0, 4, 16), 1);
    EXPECT_EQ(offer(query(vram_, kPageX, 0, DUCK_TEXTURE_P4, 0, 15, 0, 15, 1000, kPalY)), 0);
    // The P4 palette at x 1000 would fit in the row but does not start on a multiple of 16, so it
    // is ignored. A P8 palette at 1008 has 1024 - 1008 = 16 entries left before the row ends, and
    // is recorded with those.
    ASSERT_EQ(offer(query(vram_, kPageX, 0, DUCK_TEXTURE_P8, 0, 7, 0, 15, 1008, kPalY)), 1);
    const auto& usage = pack()->uploads.front().source->usage;
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0].palette_count, 16u);
    EXPECT_EQ(duck_texture_pack_dump_draw(nullptr, nullptr, 0, nullptr, 0), -1);
}

} // namespace
