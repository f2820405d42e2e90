// The "HDT1" tracking state, built byte by byte here: what is saved, what a load accepts,
// and that a refused blob leaves the live tracking as it was. The debug listing reads
// uploads that only a loaded state can lay over one another.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hdassets/hd_texture_pack_internal.h"
#include "pack_fixture.h"
#include "support/temp_dir.h"

namespace {

// One physical piece of an upload: x, y, w and h are VRAM words and lines, sx and sy the offset of
// its first word inside the upload. The members stand in the order the blob stores them, six
// 16-bit values, so one piece takes 12 bytes.
struct Frag {
    uint16_t x, y, w, h, sx, sy;
};
// The piece count is no member: Blob::upload writes it from frags.size(). A record is therefore 8
// + 4 + 2 + 2 + 4 = 20 bytes followed by 12 for each piece.
struct Up {
    uint64_t serial;
    uint32_t hash;
    uint16_t w, h;
    std::vector<Frag> frags;
};

// Writes the format field by field with shifts, so the bytes are little-endian whatever the host's
// byte order and no struct padding can slip in. The calls return the blob itself and can be
// chained.
class Blob {
  public:
    Blob& u16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    // The low half goes first: 0x31544448 comes out as 48 44 54 31, which reads "HDT1".
    Blob& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    Blob& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
    // The defaults give an acceptable header, so a test can spoil magic, version or reserved
    // alone. The length is 4 + 4 + 8 + 4 + 4 = 24 bytes.
    Blob& header(uint64_t next, uint32_t count, uint32_t magic = 0x31544448, uint32_t version = 1,
                 uint32_t reserved = 0) {
        return u32(magic).u32(version).u64(next).u32(count).u32(reserved);
    }
    Blob& upload(const Up& u) {
        u64(u.serial).u32(u.hash).u16(u.w).u16(u.h).u32(static_cast<uint32_t>(u.frags.size()));
        for (const Frag& f : u.frags) u16(f.x).u16(f.y).u16(f.w).u16(f.h).u16(f.sx).u16(f.sy);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// The upload count is taken from the list and cannot disagree with it. A blob whose counts lie
// about its bytes has to be put together from Blob calls instead.
std::vector<uint8_t> blob_of(uint64_t next, const std::vector<Up>& uploads) {
    Blob b;
    b.header(next, static_cast<uint32_t>(uploads.size()));
    for (const Up& u : uploads) b.upload(u);
    return b.bytes;
}

// Uploads 1..n of one word each, one per VRAM word along the first lines.
std::vector<Up> one_word_uploads(uint32_t n) {
    // Serials run from 1 to n, so the header's next serial must be at least n + 1. Index 1024
    // lands on (0, 1), the start of the second line, and no two uploads share a word.
    std::vector<Up> out;
    for (uint32_t i = 0; i < n; ++i)
        out.push_back({i + 1, i, 1, 1, {{static_cast<uint16_t>(i % 1024), static_cast<uint16_t>(i / 1024), 1, 1, 0, 0}}});
    return out;
}

class TrackingState : public ::testing::Test {
  protected:
    // The single image has hash 1, which the debug listing test relies on for its one "in_pack":1
    // entry. A failed ASSERT here keeps the test body from running with a null pack.
    void SetUp() override {
        vdz_test::write_png(dir_ / "00000001-index.png");
        pack_ = vdz_test::open_pack(dir_.path());
        ASSERT_TRUE(pack_);
    }
    HdTexturePack* pack() { return pack_.get(); }
    // The save hands over a buffer the caller has to release with free, hence the copy into a
    // vector. EXPECT is used because ASSERT cannot stand in a function that returns a value. The
    // pack is a parameter so that null can be saved too.
    std::vector<uint8_t> saved(const HdTexturePack* p) {
        uint8_t* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(hd_texture_pack_tracking_state_save(p, &data, &size), 1);
        std::vector<uint8_t> out(data, data + size);
        std::free(data);
        return out;
    }
    vdz_test::TempDir dir_;
    vdz_test::PackPtr pack_;
};

TEST_F(TrackingState, AnEmptyTrackingSavesTheHeaderAlone) {
    std::vector<uint16_t> words(64);
    // The same rectangle three times uses up serials 1 to 3. The reset drops the uploads but not
    // the counter, so the header expected below carries 4 and not 1.
    for (int i = 0; i < 3; ++i) hd_texture_pack_track_upload(pack(), 0, 0, 8, 8, words.data(), 64, nullptr);
    hd_texture_pack_reset_tracking(pack());
    EXPECT_EQ(saved(pack()), blob_of(4, {}));
    EXPECT_EQ(saved(pack()).size(), 24u);
    // A null pack saves like one that has tracked nothing: next serial 1 and no uploads.
    EXPECT_EQ(saved(nullptr), blob_of(1, {}));
    uint8_t* data = reinterpret_cast<uint8_t*>(&words);
    size_t size = 5;
    // Both outputs are required. The pack could be saved, as shown above, so the 0 comes from the
    // missing pointer alone.
    EXPECT_EQ(hd_texture_pack_tracking_state_save(pack(), nullptr, &size), 0);
    EXPECT_EQ(hd_texture_pack_tracking_state_save(pack(), &data, nullptr), 0);
}

TEST_F(TrackingState, SavedTrackingHasTheHandWorkedLayout) {
    std::vector<uint16_t> words(40 * 20, 0x0102);
    uint32_t hash = 0;
    ASSERT_EQ(hd_texture_pack_track_upload(pack(), 1000, 500, 40, 20, words.data(), words.size(), &hash), 1);
    const auto expected = blob_of(2, {{1, hash, 40, 20,
                                       {{1000, 500, 24, 12, 0, 0},
                                        {0, 500, 16, 12, 24, 0},
                                        {1000, 0, 24, 8, 0, 12},
                                        {0, 0, 16, 8, 24, 12}}}});
    // Checks the hand-built blob itself first: 24 + 20 + 48 = 92 bytes. A mismatch in the next
    // line then points at the save.
    ASSERT_EQ(expected.size(), 24u + 20 + 4 * 12);
    EXPECT_EQ(saved(pack()), expected);
}

TEST_F(TrackingState, ALoadedStateReplacesTheTrackingAndReadsBack) {
    const auto blob = blob_of(10, {{3, 0xAAAA, 32, 32, {{0, 0, 32, 10, 0, 0}, {0, 14, 32, 18, 0, 14}}},
                                   {7, 0xBBBB, 16, 16, {{512, 256, 16, 16, 0, 0}}}});
    EXPECT_EQ(hd_texture_pack_tracking_state_check(blob.data(), blob.size()), 1);
    ASSERT_EQ(hd_texture_pack_tracking_state_load(pack(), blob.data(), blob.size()), 1);
    // Equal bytes show that the load keeps serials, hashes, sizes and the order of the pieces.
    EXPECT_EQ(saved(pack()), blob);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack()), 2u);
    EXPECT_EQ(pack()->next_serial, 10u);
    // Bounds, cells and the serial map come from the pieces.
    EXPECT_EQ(pack()->uploads[0].bounds.h, 32u);
    // The map leads from a serial to its position in the uploads vector: serial 7 is the second
    // entry, position 1.
    EXPECT_EQ(pack()->index.serial_map.at(7), 1u);
    // The union reaches from column 0 of the first upload to 512 + 16 = 528 of the second.
    EXPECT_EQ(pack()->tracking_bounds.w, 528u);
    // With cells of 32 by 32 words, (512, 256) is the corner of column 16, row 8. The 16 by 16
    // piece fits in that one cell, and upload 3 is far away, so 7 stands there alone.
    EXPECT_EQ(pack()->index.cells[psx::hdpack::upload_index_cell(16, 8)], std::vector<uint64_t>{7});
    // The loaded tracking works on: a write removes the second upload, the next serial is 10.
    hd_texture_pack_invalidate(pack(), 500, 250, 64, 64);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack()), 1u);
    std::vector<uint16_t> words(4);
    ASSERT_EQ(hd_texture_pack_track_upload(pack(), 900, 0, 2, 2, words.data(), 4, nullptr), 1);
    EXPECT_EQ(pack()->uploads.back().serial, 10u);
    // A null pack accepts a good blob and changes nothing.
    EXPECT_EQ(hd_texture_pack_tracking_state_load(nullptr, blob.data(), blob.size()), 1);
}

TEST_F(TrackingState, RefusedBlobsLeaveTheTrackingAsItWas) {
    // A valid upload when the next serial is 2 or more. Cases built on it fail for what they add
    // or cut, not for the upload.
    const Up good{1, 5, 8, 8, {{0, 0, 8, 8, 0, 0}}};
    auto with_extra_byte = blob_of(2, {good});
    with_extra_byte.push_back(0);
    auto truncated = blob_of(2, {good});
    truncated.pop_back();
    auto header_cut = blob_of(2, {});
    header_cut.pop_back();
    // 257 * 1,020 + 5 is one piece above 262,144. Everything else stays in range: serials 1 to 258
    // lie below the next one, 300, no two pieces share a word, and the blob has about 3.2 million
    // bytes, well below the 8 MiB limit. So only the total can be the reason to refuse it.
    const std::vector<Up> too_many_fragments = [] {
        // 262,145 pieces in all: 257 uploads of 1,020 one-word pieces (one line each) and one more of 5.
        std::vector<Up> ups;
        for (uint32_t u = 0; u < 257; ++u) {
            Up up{u + 1, 0, 1024, 1, {}};
            for (uint16_t i = 0; i < 1020; ++i) up.frags.push_back({i, static_cast<uint16_t>(u), 1, 1, i, 0});
            ups.push_back(up);
        }
        Up last{258, 0, 8, 1, {}};
        for (uint16_t i = 0; i < 5; ++i) last.frags.push_back({i, 300, 1, 1, i, 0});
        ups.push_back(last);
        return ups;
    }();
    const struct {
        const char* what;
        std::vector<uint8_t> blob;
    } cases[] = {
        {"one extra byte", with_extra_byte},
        {"one byte short", truncated},
        {"header cut", header_cut},
        {"wrong magic", Blob().header(2, 0, 0x32544448).bytes},
        {"version 2", Blob().header(2, 0, 0x31544448, 2).bytes},
        {"reserved set", Blob().header(2, 0, 0x31544448, 1, 1).bytes},
        {"next serial 0", blob_of(0, {})},
        {"a repeated serial", blob_of(5, {good, {1, 6, 8, 8, {{16, 0, 8, 8, 0, 0}}}})},
        {"serial 0", blob_of(5, {{0, 6, 8, 8, {{16, 0, 8, 8, 0, 0}}}})},
        {"serial equal to the next", blob_of(1, {good})},
        {"overlapping pieces", blob_of(2, {{1, 5, 8, 8, {{0, 0, 8, 4, 0, 0}, {4, 3, 4, 4, 4, 3}}}})},
        {"no pieces", blob_of(2, {{1, 5, 8, 8, {}}})},
        {"width 0", blob_of(2, {{1, 5, 0, 8, {{0, 0, 1, 8, 0, 0}}}})},
        {"width 1025", blob_of(2, {{1, 5, 1025, 8, {{0, 0, 8, 8, 0, 0}}}})},
        {"height 513", blob_of(2, {{1, 5, 8, 513, {{0, 0, 8, 8, 0, 0}}}})},
        {"piece past the upload", blob_of(2, {{1, 5, 8, 8, {{0, 0, 8, 8, 1, 0}}}})},
        {"piece past VRAM", blob_of(2, {{1, 5, 8, 8, {{1020, 0, 8, 8, 0, 0}}}})},
        {"empty piece", blob_of(2, {{1, 5, 8, 8, {{0, 0, 0, 8, 0, 0}}}})},
        {"8193 uploads", blob_of(8194, one_word_uploads(8193))},
        {"262,145 pieces", blob_of(300, too_many_fragments)},
        {"count above the bytes", Blob().header(2, 1).u64(1).u32(5).u16(8).u16(8).u32(0xFFFFFFFF).bytes},
    };
    std::vector<uint16_t> words(64 * 64, 3);
    // The live tracking must hold something a bad load could damage: one whole upload and one that
    // wraps into four pieces.
    ASSERT_EQ(hd_texture_pack_track_upload(pack(), 64, 64, 64, 64, words.data(), words.size(), nullptr), 1);
    ASSERT_EQ(hd_texture_pack_track_upload(pack(), 1000, 500, 64, 64, words.data(), words.size(), nullptr), 1);
    const auto before = saved(pack());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The check and the load must give the same answer for the same bytes, since a caller may
        // ask the first before relying on the second.
        EXPECT_EQ(hd_texture_pack_tracking_state_check(c.blob.data(), c.blob.size()), 0);
        EXPECT_EQ(hd_texture_pack_tracking_state_load(pack(), c.blob.data(), c.blob.size()), 0);
        // Comparing after each blob, inside the loop, ties a change to the case that made it. The
        // saved bytes include the next serial, so a counter that moved would show as well.
        EXPECT_EQ(saved(pack()), before);
    }
    EXPECT_EQ(hd_texture_pack_tracking_state_check(nullptr, 24), 0);
    EXPECT_EQ(hd_texture_pack_tracking_state_load(pack(), nullptr, 24), 0);
    // Above 8 MiB, even when the rest would read.
    std::vector<uint8_t> huge((8u << 20) + 1);
    EXPECT_EQ(hd_texture_pack_tracking_state_check(huge.data(), huge.size()), 0);
}

TEST_F(TrackingState, TheLimitsThemselvesAreAccepted) {
    // The highest serial is 8192 and the next one 8193, the smallest next serial this list allows.
    // Together with the refused 8193 uploads it fixes the limit from both sides.
    const auto most = blob_of(8193, one_word_uploads(8192));
    EXPECT_EQ(hd_texture_pack_tracking_state_check(most.data(), most.size()), 1);
    ASSERT_EQ(hd_texture_pack_tracking_state_load(pack(), most.data(), most.size()), 1);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack()), 8192u);
    EXPECT_EQ(saved(pack()), most);
    // Pieces that touch without sharing a word.
    const auto touching = blob_of(2, {{1, 5, 8, 8, {{0, 0, 8, 4, 0, 0}, {0, 4, 8, 4, 0, 4}}}});
    EXPECT_EQ(hd_texture_pack_tracking_state_check(touching.data(), touching.size()), 1);
}

TEST_F(TrackingState, TrackingTheStateCannotHoldIsNotSaved) {
    // More uploads than a state may carry: saving refuses rather than write a blob no load takes.
    const auto most = blob_of(8193, one_word_uploads(8192));
    ASSERT_EQ(hd_texture_pack_tracking_state_load(pack(), most.data(), most.size()), 1);
    std::vector<uint16_t> word(1);
    ASSERT_EQ(hd_texture_pack_track_upload(pack(), 0, 100, 1, 1, word.data(), 1, nullptr), 1);
    ASSERT_EQ(hd_texture_pack_tracking_upload_count(pack()), 8193u);
    // Both outputs start with values that are not empty, so the checks below prove that a refused
    // save clears them. A caller can then pass the pointer to free without harm.
    uint8_t* data = reinterpret_cast<uint8_t*>(&word);
    size_t size = 9;
    EXPECT_EQ(hd_texture_pack_tracking_state_save(pack(), &data, &size), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
}

// A loaded state may bring the serial counter to its end. An upload then can get no serial
// of its own; what it overwrote must still be lost to the older uploads.
TEST_F(TrackingState, AnUploadPastTheLastSerialStillOverwrites) {
    // The largest loadable counter: the upload's serial only has to be below it.
    const auto blob = blob_of(UINT64_MAX, {{UINT64_MAX - 1, 5, 16, 16, {{0, 0, 16, 16, 0, 0}}}});
    ASSERT_EQ(hd_texture_pack_tracking_state_load(pack(), blob.data(), blob.size()), 1);
    std::vector<uint16_t> words(64);
    uint32_t hash = 9;
    // The return value 0 and the zero hash say the upload is not tracked, yet its 8 by 8 words are
    // cut out of the older one, because VRAM has changed all the same.
    EXPECT_EQ(hd_texture_pack_track_upload(pack(), 0, 0, 8, 8, words.data(), words.size(), &hash), 0);
    EXPECT_EQ(hash, 0u);
    ASSERT_EQ(hd_texture_pack_tracking_upload_count(pack()), 1u);
    const auto& u = pack()->uploads[0];
    EXPECT_EQ(u.serial, UINT64_MAX - 1);
    EXPECT_EQ(u.fragments.size(), 2u); // (0, 8, 16, 8) and (8, 0, 8, 8)
    // The counter stays at its end. Wrapping round would make it 0, which a load refuses.
    EXPECT_EQ(pack()->next_serial, UINT64_MAX);
    // The tracking can still be saved in this condition, now with two pieces in its one record.
    EXPECT_EQ(saved(pack()).size(), 24u + 20 + 2 * 12);
}

TEST_F(TrackingState, TheDebugListingNamesTheNewestFirst) {
    // Three uploads over (21, 22), laid over one another as only a loaded state can.
    const auto blob = blob_of(4, {{1, 0xABCD, 8, 8, {{16, 16, 8, 8, 0, 0}}},
                                  {2, 0x12345678, 4, 4, {{40, 40, 2, 2, 0, 0}, {20, 20, 4, 4, 0, 0}}},
                                  {3, 1, 64, 64, {{0, 0, 64, 64, 0, 0}}}});
    ASSERT_EQ(hd_texture_pack_tracking_state_load(pack(), blob.data(), blob.size()), 1);
    // Hash 1 is the image that SetUp wrote, hence "in_pack":1 here and 0 for the other two. Hashes
    // are printed as eight lowercase hex digits, so 0xABCD becomes "0000abcd".
    const std::string first = R"({"serial":3,"hash":"00000001","w":64,"h":64,"rect":[0,0,64,64],"src":[0,0],"in_pack":1})";
    const std::string second =
        R"({"serial":2,"hash":"12345678","w":4,"h":4,"rect":[20,20,4,4],"src":[0,0],"in_pack":0})";
    const std::string third = R"({"serial":1,"hash":"0000abcd","w":8,"h":8,"rect":[16,16,8,8],"src":[0,0],"in_pack":0})";
    char out[512];
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(pack(), 21, 22, out, sizeof out), 3u);
    EXPECT_EQ(std::string(out), first + "," + second + "," + third);
    // Too small for the second object: it is cut at the end of the buffer and not counted.
    std::vector<char> small(first.size() + 10, 'x');
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(pack(), 21, 22, small.data(), small.size()), 1u);
    EXPECT_EQ(std::string(small.data()), (first + "," + second).substr(0, small.size() - 1));
    // Exactly the first object and its terminator.
    std::vector<char> exact(first.size() + 1);
    // The point still has three uploads, but the result counts the objects written in full, not
    // those found.
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(pack(), 21, 22, exact.data(), exact.size()), 1u);
    EXPECT_EQ(std::string(exact.data()), first);
    // A point that no piece covers gives an empty text, so the earlier listing must be gone from
    // the buffer.
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(pack(), 1000, 500, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(nullptr, 1, 1, out, sizeof out), 0u);
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(pack(), 21, 22, nullptr, 100), 0u);
    out[0] = 'x';
    // With size 0 there is no room even for the terminator, so the first byte must keep its 'x'.
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(pack(), 21, 22, out, 0), 0u);
    EXPECT_EQ(out[0], 'x');
}

} // namespace
