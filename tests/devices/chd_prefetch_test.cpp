// Hunks decoded ahead on worker threads during sequential reads: the reader
// hands out the bytes, errors and counts of a read that decodes each hunk
// where it is asked for, and no worker outlives the image.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "chd_writer.h"
#include "devices/chd/chd_file.h"
#include "disc_fixtures.h"
#include "support/process_threads.h"

using namespace disc_test;
using namespace vdz::chd;
using vdz_test::process_threads;
using vdz_test::process_threads_settled_at;

namespace {

bool same_stats(const chd_stats& a, const chd_stats& b) {
    return a.hunks_uncompressed == b.hunks_uncompressed && a.hunks_zero == b.hunks_zero &&
           a.hunks_cdlz == b.hunks_cdlz && a.hunks_cdzl == b.hunks_cdzl && a.hunks_cdzs == b.hunks_cdzs &&
           a.hunks_cdfl == b.hunks_cdfl && a.hunks_zlib == b.hunks_zlib && a.hunks_lzma == b.hunks_lzma &&
           a.hunks_zstd == b.hunks_zstd && a.hunks_huff == b.hunks_huff && a.hunks_flac == b.hunks_flac &&
           a.hunks_self == b.hunks_self && a.hunks_parent == b.hunks_parent &&
           a.hunks_parent_split == b.hunks_parent_split && a.frames_ecc_rebuilt == b.frames_ecc_rebuilt;
}

struct Reading {
    std::vector<Bytes> hunks;        // empty where the read failed
    std::vector<chd_error> results;
    chd_stats stats;
};

// Reads the hunks in `order` from a fresh open of p, by copy or, with view, in
// the file's own buffer.
Reading read_in(const fs::path& p, const std::vector<uint32_t>& order, bool view = false) {
    Reading r;
    chd_file* f = nullptr;
    EXPECT_EQ(chd_open(p.c_str(), CHD_OPEN_READ, nullptr, &f), CHDERR_NONE);
    if (!f) return r;
    const chd_header* h = chd_get_header(f);
    r.hunks.resize(h->totalhunks);
    r.results.resize(h->totalhunks, CHDERR_NONE);
    Bytes buf(h->hunkbytes);
    for (uint32_t i : order) {
        if (view) {
            const uint8_t* data = nullptr;
            const chd_error err = chd_read_view(f, i, &data);
            r.results[i] = err;
            EXPECT_EQ(data != nullptr, err == CHDERR_NONE) << "hunk " << i;
            r.hunks[i] = data ? Bytes(data, data + h->hunkbytes) : Bytes{};
            continue;
        }
        const chd_error err = chd_read(f, i, buf.data());
        r.results[i] = err;
        r.hunks[i] = err == CHDERR_NONE ? buf : Bytes{};
    }
    chd_get_stats(f, &r.stats);
    chd_close(f);
    return r;
}

uint32_t hunk_count(const fs::path& p) {
    chd_file* f = nullptr;
    if (chd_open(p.c_str(), CHD_OPEN_READ, nullptr, &f) != CHDERR_NONE) return 0;
    const uint32_t n = chd_get_header(f)->totalhunks;
    chd_close(f);
    return n;
}

// Backwards: no two reads in a row, so every hunk is decoded where it is asked for.
std::vector<uint32_t> backwards(uint32_t n) {
    std::vector<uint32_t> v;
    for (uint32_t i = n; i-- > 0;) v.push_back(i);
    return v;
}

} // namespace

// chdman's default codecs (deflate or LZMA for data, FLAC for audio) and the
// big-hunk layout, read front to back, in runs broken by jumps back and
// forward, and in runs that stop short: bytes and counts of every hunk equal
// those of a read that never runs in order.
TEST(ChdDecodeAhead, SequentialRunsGiveTheBytesAndCountsOfSingleReads) {
    struct Case {
        const char* name;
        const char* codec;
        uint32_t hunk_bytes;
    } cases[] = {{"default", "", 0}, {"cdfl", "cdfl", 0}, {"big_hunks", "", 2448 * 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = make_chd(discs().cue, std::string("ahead_") + c.name + ".chd", c.codec, c.hunk_bytes);
        const uint32_t n = hunk_count(p);
        ASSERT_GT(n, 12u);
        const Reading single = read_in(p, backwards(n));
        std::vector<uint32_t> forward(n);
        for (uint32_t i = 0; i < n; ++i) forward[i] = i;
        std::vector<uint32_t> broken;
        for (uint32_t i = 0; i < n / 2; ++i) broken.push_back(i);
        for (uint32_t i = 2; i < n; ++i) broken.push_back(i); // back to near the start, while workers run ahead
        for (uint32_t i = n / 3; i < n / 3 + 3; ++i) broken.push_back(i);
        for (uint32_t i = 0; i < n; i += 5) broken.push_back(i); // strides: nothing queued is used
        for (const bool view : {false, true}) {
            SCOPED_TRACE(view ? "in the file's buffer" : "by copy");
            for (const auto& order : {forward, broken}) {
                const Reading got = read_in(p, order, view);
                for (uint32_t i = 0; i < n; ++i) {
                    ASSERT_EQ(got.results[i], CHDERR_NONE) << "hunk " << i;
                    ASSERT_EQ(got.hunks[i], single.hunks[i]) << "hunk " << i;
                }
            }
            // Every hunk once each way, so the counts must agree.
            EXPECT_TRUE(same_stats(read_in(p, forward, view).stats, single.stats));
        }
    }
}

// A hunk given out in the file's buffer keeps its bytes while reads by copy run
// on and the workers decode past it, until the next read into that buffer; a
// failed read into it gives no buffer.
TEST(ChdDecodeAhead, HunkInTheFilesBufferHoldsUntilTheNextSuchRead) {
    const fs::path p = make_chd(discs().cue, "ahead_view.chd", "", 0);
    const uint32_t n = hunk_count(p);
    ASSERT_GT(n, 12u);
    const Reading single = read_in(p, backwards(n));
    chd_file* f = nullptr;
    ASSERT_EQ(chd_open(p.c_str(), CHD_OPEN_READ, nullptr, &f), CHDERR_NONE);
    const chd_header* h = chd_get_header(f);
    const uint8_t* first = nullptr;
    ASSERT_EQ(chd_read_view(f, 0, &first), CHDERR_NONE);
    const uint8_t* second = nullptr;
    ASSERT_EQ(chd_read_view(f, 1, &second), CHDERR_NONE); // in order: the workers start
    Bytes buf(h->hunkbytes);
    for (uint32_t i = 2; i < n; ++i) ASSERT_EQ(chd_read(f, i, buf.data()), CHDERR_NONE) << i;
    EXPECT_EQ(Bytes(second, second + h->hunkbytes), single.hunks[1]);
    const uint8_t* out = reinterpret_cast<const uint8_t*>(&buf);
    EXPECT_EQ(chd_read_view(f, n, &out), CHDERR_HUNK_OUT_OF_RANGE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(chd_read_view(f, 0, nullptr), CHDERR_INVALID_PARAMETER);
    EXPECT_EQ(chd_read_view(nullptr, 0, &out), CHDERR_INVALID_PARAMETER);
    chd_close(f);
}

// A hunk whose stored bytes are damaged, met by a worker in the middle of a
// run: that hunk fails as it does when read alone, and those around it read.
TEST(ChdDecodeAhead, DamagedHunkInARunFailsAloneWithItsError) {
    const DiscSet& d = discs();
    const Bytes bin = read_bytes(d.pressed_bin);
    const uint32_t sectors = uint32_t(bin.size() / 2352);
    const std::vector<ChdTrackSpec> tracks = {{"MODE2_RAW", sectors, 0, "MODE1"}};
    const Bytes frames = chd_frames_from_bin(bin, tracks);
    const fs::path good = scratch_dir() / "ahead_good.chd";
    const fs::path bad = scratch_dir() / "ahead_bad.chd";
    for (ChdCodec codec : {ChdCodec::Cdzl, ChdCodec::Cdzs}) {
        write_cd_chd(good, frames, tracks, {codec, 8, nullptr});
        write_cd_chd(bad, frames, tracks, {codec, 8, [](uint32_t hunk, Bytes& packed) {
                                               if (hunk == 9 && packed.size() > 20) packed[packed.size() / 2] ^= 0x5A;
                                           }});
        const uint32_t n = hunk_count(good);
        ASSERT_GT(n, 20u);
        std::vector<uint32_t> forward(n);
        for (uint32_t i = 0; i < n; ++i) forward[i] = i;
        const Reading want = read_in(good, forward);
        const Reading alone = read_in(bad, backwards(n));
        const Reading run = read_in(bad, forward);
        ASSERT_NE(alone.results[9], CHDERR_NONE);
        EXPECT_EQ(run.results[9], alone.results[9]);
        for (uint32_t i = 0; i < n; ++i) {
            if (i == 9) continue;
            ASSERT_EQ(run.results[i], CHDERR_NONE) << "hunk " << i;
            ASSERT_EQ(run.hunks[i], want.hunks[i]) << "hunk " << i;
        }
        EXPECT_TRUE(same_stats(run.stats, alone.stats));
    }
}

// The workers start with the first run and are gone once the image is closed,
// also when it closes while they are decoding.
TEST(ChdDecodeAhead, WorkersEndWithTheImage) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: nothing is decoded ahead";
    const fs::path p = make_chd(discs().cue, "ahead_threads.chd", "");
    const size_t before = process_threads();
    for (uint32_t stop_after : {3u, 1000u}) {
        chd_file* f = nullptr;
        ASSERT_EQ(chd_open(p.c_str(), CHD_OPEN_READ, nullptr, &f), CHDERR_NONE);
        const chd_header* h = chd_get_header(f);
        Bytes buf(h->hunkbytes);
        EXPECT_EQ(process_threads_settled_at(before), before) << "no workers before a run";
        for (uint32_t i = 0; i < h->totalhunks && i < stop_after; ++i) ASSERT_EQ(chd_read(f, i, buf.data()), CHDERR_NONE);
        EXPECT_GT(process_threads(), before) << "a run starts the workers";
        chd_close(f);
        EXPECT_EQ(process_threads_settled_at(before), before) << "closed after " << stop_after << " hunks";
    }
}
