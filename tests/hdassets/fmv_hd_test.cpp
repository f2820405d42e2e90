// HD movie frames from sets the tests write: the list and index rules, the sample region,
// the search passes with their distances and early stops, timed sub-frames, fallback to an
// earlier frame, the delivered serial, the debug members and a restart after shutdown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hdassets/fmv_hd.h"
#include "hdassets/fmv_hd_index.h"
#include "image_fixture.h"
#include "platform/platform.h"
#include "support/process_threads.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using vdz_test::TempDir;

namespace {

// Sets or, with a null value, unsets a variable for one scope and puts the earlier state back
// afterwards. Nested instances for the same name unwind correctly because the inner one is
// destroyed first.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv runs, since the pointer from getenv may no longer
        // be valid after the change.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// The defaults form a valid index that a test then alters: one source frame with a single
// signature cell of 127, sampled from 16 rows. An offset of -1 asks for a centred sample, here
// rows 112 to 127 of 240.
struct IndexSpec {
    const char* magic = "FMVHD003";
    uint32_t frames = 1, sig_w = 1, sig_h = 1, per_frame = 1, rate_num = 0, rate_den = 1;
    uint32_t sample_w = 320, sample_h = 16, ref_w = 320, ref_h = 240;
    int32_t sample_x = -1, sample_y = -1, first_lba = 0, last_lba = 1000;
    std::vector<uint8_t> signatures{127};
    std::vector<uint32_t> lbas{0};
};

// Index fields are little-endian, so the low byte goes out first whatever the host's byte order.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Writes the fields in file order. The header is 8 + 12 x 4 = 56 bytes, and format 3 adds the LBA
// range to reach 64. The signatures follow, then in format 3 one LBA per source frame. Nothing
// checks the vectors against s.frames, so a test can write tables that are too short.
std::vector<uint8_t> index_bytes(const IndexSpec& s) {
    std::vector<uint8_t> out(s.magic, s.magic + 8);
    for (uint32_t v : {s.frames, s.sig_w, s.sig_h, s.per_frame, s.rate_num, s.rate_den, s.sample_w, s.sample_h,
                       s.ref_w, s.ref_h})
        put32(out, v);
    put32(out, static_cast<uint32_t>(s.sample_x));
    put32(out, static_cast<uint32_t>(s.sample_y));
    const bool v3 = std::strcmp(s.magic, "FMVHD003") == 0;
    if (v3) {
        put32(out, static_cast<uint32_t>(s.first_lba));
        put32(out, static_cast<uint32_t>(s.last_lba));
    }
    out.insert(out.end(), s.signatures.begin(), s.signatures.end());
    if (v3)
        for (uint32_t lba : s.lbas) put32(out, lba);
    return out;
}

bool parses(const IndexSpec& s, bool legacy = false) {
    FmvHdMovie movie;
    const std::vector<uint8_t> bytes = index_bytes(s);
    return fmv_hd_parse_index(bytes.data(), bytes.size(), legacy, movie);
}

// A 320 x 240 frame whose every pixel has grey g (brightness g by the 29/150/77 weights).
std::vector<uint32_t> grey_frame(uint8_t g) { return std::vector<uint32_t>(320 * 240, 0x010101u * g); }

// Grey bands of eight rows from row 104: rows 104..111 p, 112..119 q, 120..127 r, others 0.
// With a 16-row sample centred in 240 rows (rows 112..127), step 0 sees (q + r) / 2 and
// step -8 (rows 104..119) sees (p + q) / 2.
std::vector<uint32_t> banded_frame(uint8_t p, uint8_t q, uint8_t r) {
    std::vector<uint32_t> px(320 * 240, 0);
    // Only rows 104 to 127 differ from black, so samples moved to different steps average
    // different pairs of bands.
    for (int y = 104; y < 128; ++y) {
        const uint8_t g = y < 112 ? p : y < 120 ? q : r;
        for (int x = 0; x < 320; ++x) px[static_cast<size_t>(y) * 320 + x] = 0x010101u * g;
    }
    return px;
}

// Distinct solid colour of HD frame k, as RGBA bytes in memory.
uint32_t hd_colour(int k) { return 0xFF000000u | static_cast<uint32_t>(40 * (k + 1)) << 8 | static_cast<uint32_t>(k * 7); }

// Creates one movie folder: the index and HD frames numbered from 000000.png. With hd_frames 0
// there is nothing to deliver, which is enough for tests that only ask which source frame was
// recognised. Frames listed in broken exist as files but fail to decode.
void write_movie(const fs::path& folder, const IndexSpec& spec, int hd_frames, const std::vector<int>& broken = {}) {
    fs::create_directories(folder / "frames");
    vdz_test::write_bytes(folder / "index.bin", index_bytes(spec));
    for (int k = 0; k < hd_frames; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "%06d.png", k);
        bool bad = false;
        for (int b : broken) bad = bad || b == k;
        if (bad) {
            vdz_test::write_file(folder / "frames" / name, "not an image");
            continue;
        }
        std::vector<uint8_t> rgba(4 * 4 * 4);
        const uint32_t c = hd_colour(k);
        for (size_t i = 0; i < rgba.size(); i += 4) std::memcpy(&rgba[i], &c, 4);
        vdz_test::write_bytes(folder / "frames" / name, vdz_test::encode_png(4, 4, rgba));
    }
}

std::string debug_json() {
    char buf[1024];
    gpu_fmv_hd_debug_json(buf, sizeof buf);
    return buf;
}

// The feature keeps global state and reads its environment and set on the first lookup after a
// shutdown. Hence the shutdown before each test, and the one in TearDown, which runs before the
// members are destroyed, so the workers are gone before the temporary folder is.
class FmvHd : public ::testing::Test {
  protected:
    void SetUp() override { gpu_fmv_hd_shutdown(); }
    void TearDown() override { gpu_fmv_hd_shutdown(); }

    // Writes every movie with the same HD frames and lists them in the given order. It must run
    // before the first lookup, which is what loads the set.
    void use_set(const std::vector<std::pair<std::string, IndexSpec>>& movies, int hd_frames = 0,
                 const std::vector<int>& broken = {}) {
        std::string list;
        for (const auto& [name, spec] : movies) {
            write_movie(dir_.path() / name, spec, hd_frames, broken);
            list += name + "\n";
        }
        vdz_test::write_file(dir_ / "liste.txt", list);
    }

    int lookup(const std::vector<uint32_t>& px, GpuFmvHdFrame* out = nullptr) {
        GpuFmvHdFrame local{};
        return gpu_fmv_hd_lookup(px.data(), 320, 240, 320, &query_, out ? out : &local);
    }

    // Looks up until the delivered colour is the wanted one; the workers decode meanwhile.
    bool delivered_colour(const std::vector<uint32_t>& px, uint32_t want, GpuFmvHdFrame* out) {
        for (int i = 0; i < 200000; ++i) {
            // A result of 1 is not enough, because an earlier HD frame may be delivered while the
            // wanted one is still decoding. The limit on attempts turns a frame that never comes
            // into a failure instead of a hang.
            if (lookup(px, out) == 1) {
                uint32_t got = 0;
                std::memcpy(&got, out->rgba, 4);
                if (got == want) return true;
            }
            std::this_thread::yield();
        }
        return false;
    }

    // Must be declared before env_, whose initialiser reads this folder's path.
    TempDir dir_;
    ScopedEnv env_{"PSX_FMV_HD_DIR", dir_.path().c_str()};
    GpuFmvMovieContext query_{1000, 1, 0, 1, 0, 0, 0};
};

} // namespace

// The input mixes line ends: CR LF, LF and bare CR. If a bare CR did not end a line, "b" would be
// part of the "x/y" line and be dropped with it. Names with a slash, backslash or colon, and the
// names "." and "..", are refused because they could lead outside the set's folder.
TEST(FmvHdList, DropsCommentsAndNamesThatLeaveTheSet) {
    const std::vector<std::string> want{"movie01", "b"};
    EXPECT_EQ(fmv_hd_parse_list("../other\r\nc:x\n#movie\n\nmovie01\r\n.\n..\na\\b\nx/y\r\rb"), want);
}

TEST(FmvHdIndex, FieldLimits) {
    struct Case {
        const char* what;
        void (*edit)(IndexSpec&);
        bool ok;
    };
    // Each case changes a valid index so that one rule decides. The 64 and 65 wide grids get
    // matching signatures, so the width and not the file length is judged. In "signatures cut
    // short" two frames need 64 + 2 + 8 = 74 bytes and the file has 73.
    const Case cases[] = {
        {"valid", [](IndexSpec&) {}, true},
        {"no frames", [](IndexSpec& s) { s.frames = 0; }, false},
        {"grid 64 wide", [](IndexSpec& s) { s.sig_w = 64; s.signatures.assign(64, 1); }, true},
        {"grid 65 wide", [](IndexSpec& s) { s.sig_w = 65; s.signatures.assign(65, 1); }, false},
        {"grid 0 high", [](IndexSpec& s) { s.sig_h = 0; }, false},
        {"m 0", [](IndexSpec& s) { s.per_frame = 0; }, false},
        {"m 2^30", [](IndexSpec& s) { s.per_frame = 1u << 30; }, false},
        {"n x m too large", [](IndexSpec& s) {
             // 3 x 715,827,872 = 2,147,483,616, which is 32 below 2^31: the product is refused
             // although it would still fit a signed 32-bit integer.
             s.frames = 3; s.per_frame = 715827872; s.signatures.assign(3, 1); s.lbas = {0, 1, 2}; }, false},
        {"sample width 8193", [](IndexSpec& s) { s.sample_w = 8193; }, false},
        {"reference height 8193", [](IndexSpec& s) { s.ref_h = 8193; }, false},
        {"sample x -2", [](IndexSpec& s) { s.sample_x = -2; }, false},
        {"sample y 8193", [](IndexSpec& s) { s.sample_y = 8193; }, false},
        {"first LBA negative", [](IndexSpec& s) { s.first_lba = -1; }, false},
        {"last LBA before first", [](IndexSpec& s) { s.first_lba = 10; s.last_lba = 9; }, false},
        {"signatures cut short", [](IndexSpec& s) { s.frames = 2; s.lbas = {0, 1}; }, false},
        {"LBA table cut short", [](IndexSpec& s) { s.lbas.clear(); }, false},
        {"LBAs ascending", [](IndexSpec& s) { s.frames = 2; s.signatures = {1, 2}; s.lbas = {5, 6}; }, true},
        {"two equal LBAs", [](IndexSpec& s) { s.frames = 2; s.signatures = {1, 2}; s.lbas = {5, 5}; }, false},
        {"LBA above 2^30", [](IndexSpec& s) { s.lbas = {(1u << 30) + 1}; }, false},
        {"unknown magic", [](IndexSpec& s) { s.magic = "FMVHD004"; }, false},
    };
    for (const Case& c : cases) {
        IndexSpec spec;
        c.edit(spec);
        EXPECT_EQ(parses(spec), c.ok) << c.what;
    }
}

TEST(FmvHdIndex, SizeLimitsAndTheOlderFormat) {
    std::vector<uint8_t> bytes = index_bytes(IndexSpec{});
    FmvHdMovie movie;
    EXPECT_FALSE(fmv_hd_parse_index(bytes.data(), 63, false, movie)); // format 3 needs 64
    bytes.resize((size_t{64} << 20) + 1);
    EXPECT_FALSE(fmv_hd_parse_index(bytes.data(), bytes.size(), false, movie));
    // Exactly 64 MiB is accepted, and the zero bytes after the LBA table are no reason to refuse
    // the index.
    bytes.resize(size_t{64} << 20);
    EXPECT_TRUE(fmv_hd_parse_index(bytes.data(), bytes.size(), false, movie));

    IndexSpec v2;
    v2.magic = "FMVHD002";
    // The older format is read only when the caller allows it; the same bytes fail without the
    // flag.
    EXPECT_FALSE(parses(v2, false));
    EXPECT_TRUE(parses(v2, true));
    const std::vector<uint8_t> v2_bytes = index_bytes(v2);
    // Without the LBA range the header takes 56 bytes, so 55 is one too few.
    EXPECT_FALSE(fmv_hd_parse_index(v2_bytes.data(), 55, true, movie));
}

TEST(FmvHdRegion, CentredSampleAndAdjustments) {
    FmvHdMovie m;
    m.sample_w = 160;
    m.sample_h = 200;
    m.ref_w = 320;
    m.ref_h = 240;
    FmvHdRegion r;
    ASSERT_TRUE(fmv_hd_sample_region(m, 320, 240, 0, r));
    // Centred: (240 - 200) / 2 = 20 rows above the sample and (320 - 160) / 2 = 80 columns to its
    // left.
    EXPECT_EQ(r.y, 20);
    EXPECT_EQ(r.h, 200);
    EXPECT_EQ(r.x, 80);
    EXPECT_EQ(r.w, 160);
    ASSERT_TRUE(fmv_hd_sample_region(m, 640, 480, 0, r)); // reference units scale with the frame
    EXPECT_EQ(r.y, 40);
    EXPECT_EQ(r.h, 400);
    ASSERT_TRUE(fmv_hd_sample_region(m, 320, 240, -16, r));
    EXPECT_EQ(r.y, 4);
    // 20 - 21 puts the top at -1, and the next line's 20 + 21 + 200 = 241 passes row 240. A
    // vertical step that leaves the frame is refused, not moved back inside, so the search can
    // skip it.
    EXPECT_FALSE(fmv_hd_sample_region(m, 320, 240, -21, r)); // top above the frame
    EXPECT_FALSE(fmv_hd_sample_region(m, 320, 240, 21, r));  // bottom below it
    m.sample_x = 200;                                        // would pass the right edge
    // Sideways the sample is moved instead of refused: 200 + 160 = 360 passes column 320, so x
    // becomes 320 - 160 = 160.
    ASSERT_TRUE(fmv_hd_sample_region(m, 320, 240, 0, r));
    EXPECT_EQ(r.x, 160);
}

TEST(FmvHdSignature, CellsAverageWeightedBrightness) {
    // 4 x 2 pixels, grid 2 x 1: left cell pure blue and pure red, right cell white and black.
    const uint32_t px[8] = {0x0000FF, 0xFF0000, 0xFFFFFF, 0x000000, 0x0000FF, 0xFF0000, 0xFFFFFF, 0x000000};
    uint8_t sig[2];
    fmv_hd_signature(px, 4, FmvHdRegion{0, 0, 4, 2}, 2, 1, sig);
    EXPECT_EQ(sig[0], (28 + 76) / 2); // blue 255*29>>8 = 28, red 255*77>>8 = 76
    EXPECT_EQ(sig[1], (255 + 0) / 2);
    const uint8_t a[4] = {10, 20, 30, 40}, b[4] = {13, 20, 20, 40};
    EXPECT_EQ(fmv_hd_distance(a, b, 4), 3u);    // (3 + 0 + 10 + 0) / 4
    EXPECT_EQ(fmv_hd_distance(a, b, 4, 4), 3u); // closer than the bound: the exact value
    EXPECT_EQ(fmv_hd_distance(a, b, 4, 3), 3u); // not closer: the bound itself
    std::vector<uint8_t> x(4096, 200), y(4096, 0);
    y[4095] = 200;
    // The sum is 819,000 and 819,000 / 4096 is 199.95, so the division rounds down.
    EXPECT_EQ(fmv_hd_distance(x.data(), y.data(), 4096), 199u); // 4095 x 200 / 4096
    EXPECT_EQ(fmv_hd_distance(x.data(), y.data(), 4096, 50), 50u);
    std::vector<uint8_t> u(40, 9), v(40, 0); // a whole block of 32 and a tail of 8
    v[39] = 9;
    EXPECT_EQ(fmv_hd_distance(u.data(), v.data(), 40), 8u);    // 39 x 9 / 40
    // The bound is compared with the sum, not with the rounded average: 351 is below 9 x 40 = 360
    // but not below 8 x 40 = 320, so the next line returns its bound. Both happen to be 8.
    EXPECT_EQ(fmv_hd_distance(u.data(), v.data(), 40, 9), 8u); // 351 is still below 9 x 40
    EXPECT_EQ(fmv_hd_distance(u.data(), v.data(), 40, 8), 8u); // not closer than 8
}

TEST(FmvHdSignature, DistanceOfEveryLengthThroughTheWideBlocks) {
    // Lengths 1..200 take every mix of 64-byte blocks, a 32-byte block and a byte tail. All
    // bytes 3 apart except the last, 245 apart: the sum is 3 (n - 1) + 245.
    for (size_t n = 1; n <= 200; ++n) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> a(n, 10), b(n, 13);
        EXPECT_EQ(fmv_hd_distance(a.data(), b.data(), n), 3u);
        // The odd byte sits at the very end, so a block or tail loop that stopped early would miss
        // it and give a smaller distance.
        b[n - 1] = 255;
        const uint64_t sum = 3 * (n - 1) + 245;
        EXPECT_EQ(fmv_hd_distance(a.data(), b.data(), n), sum / n);
        // Bound 50 is reached up to n = 5 (257 >= 250), never from n = 6 on (260 < 300).
        EXPECT_EQ(fmv_hd_distance(a.data(), b.data(), n, 50), n <= 5 ? 50u : sum / n);
    }
}

TEST_F(FmvHd, ZeroSwitchesTheFeatureOff) {
    use_set({{"movie01", IndexSpec{}}}, 1);
    // This has to come before the first lookup, because the variable is read then. The set on disk
    // is valid, so the 0 alone is what keeps it from loading.
    ScopedEnv off("PSX_FMV_HD_DIR", "0");
    EXPECT_EQ(lookup(grey_frame(127)), 0);
    EXPECT_NE(debug_json().find("\"init\":1,\"enabled\":0,\"movies\":0,"), std::string::npos);
}

TEST_F(FmvHd, UnsetReadsTheSetBesideTheProgram) {
    // This folder lies outside the temporary one, so the test clears it itself: before, in case an
    // earlier run left something, and after.
    const fs::path beside = fs::path(psx::platform::base_path()) / "fmv_hd";
    fs::remove_all(beside);
    write_movie(beside / "movie01", IndexSpec{}, 1);
    vdz_test::write_file(beside / "liste.txt", "movie01\n");
    ScopedEnv unset("PSX_FMV_HD_DIR", nullptr);
    GpuFmvHdFrame out{};
    const bool shown = delivered_colour(grey_frame(127), hd_colour(0), &out);
    // The workers are stopped before their files are deleted, and the result is checked only after
    // the cleanup so that a failure leaves no folder behind for other tests.
    gpu_fmv_hd_shutdown();
    fs::remove_all(beside);
    EXPECT_TRUE(shown);
}

TEST_F(FmvHd, ListedFolderLoadsItsIndexAndTheOlderFormatNeedsExactlyOne) {
    // Of these lines only movie01 survives. The folder "other" exists with a valid index, so a
    // count of one movie at the end also shows that it was not picked up.
    vdz_test::write_file(dir_ / "liste.txt", "../other\nc:x\n#movie\nmovie01\n");
    IndexSpec v2;
    v2.magic = "FMVHD002";
    write_movie(dir_.path() / "movie01", v2, 1);
    write_movie(dir_.path() / "other", IndexSpec{}, 1);
    // Only the exact text "1" allows the older format; a trailing space or "true" does not.
    for (const char* value : {"1 ", "true", "0"}) {
        ScopedEnv legacy("PSX_FMV_HD_LEGACY", value);
        EXPECT_EQ(lookup(grey_frame(127)), 0) << value;
        EXPECT_NE(debug_json().find("\"enabled\":0,\"movies\":0,"), std::string::npos) << value;
        // The variable is read again only after a shutdown, so without this the later values would
        // have no effect.
        gpu_fmv_hd_shutdown();
    }
    ScopedEnv legacy("PSX_FMV_HD_LEGACY", "1");
    lookup(grey_frame(127));
    EXPECT_NE(debug_json().find("\"enabled\":1,\"movies\":1,"), std::string::npos);
}

TEST_F(FmvHd, BadIndexesAreLeftOut) {
    IndexSpec equal_lbas;
    equal_lbas.frames = 2;
    equal_lbas.signatures = {127, 127};
    equal_lbas.lbas = {3, 3};
    write_movie(dir_.path() / "equal", equal_lbas, 0);
    write_movie(dir_.path() / "good", IndexSpec{}, 0);
    fs::create_directories(dir_.path() / "short");
    vdz_test::write_file(dir_.path() / "short" / "index.bin", std::string(63, 'F'));
    fs::create_directories(dir_.path() / "huge");
    // Starts with a complete valid index, so only the size of 64 MiB plus one byte can be the
    // reason to refuse it.
    std::vector<uint8_t> huge = index_bytes(IndexSpec{});
    huge.resize((size_t{64} << 20) + 1);
    vdz_test::write_bytes(dir_.path() / "huge" / "index.bin", huge);
    // The good movie comes last, which shows that a bad or missing one before it is skipped and
    // does not end the loading.
    vdz_test::write_file(dir_ / "liste.txt", "equal\nshort\nhuge\nmissing\ngood\n");
    lookup(grey_frame(0));
    EXPECT_NE(debug_json().find("\"enabled\":1,\"movies\":1,"), std::string::npos);
}

TEST_F(FmvHd, MissingOrEmptyListLeavesTheFeatureOff) {
    EXPECT_EQ(lookup(grey_frame(127)), 0);
    EXPECT_NE(debug_json().find("\"init\":1,\"enabled\":0,"), std::string::npos);
    gpu_fmv_hd_shutdown();
    vdz_test::write_file(dir_ / "liste.txt", "");
    EXPECT_EQ(lookup(grey_frame(127)), 0);
    EXPECT_NE(debug_json().find("\"init\":1,\"enabled\":0,"), std::string::npos);
}

TEST_F(FmvHd, OfSeventeenMoviesTheFirstSixteenLoad) {
    std::vector<std::pair<std::string, IndexSpec>> movies;
    for (int i = 0; i < 17; ++i) {
        IndexSpec spec;
        // Signatures lie 10 apart: 5, 15, up to 155 for movie 15 and 165 for movie 16. Had the
        // last one been loaded, the distance for grey 165 would be 0 instead of 10.
        spec.signatures = {static_cast<uint8_t>(10 * i + 5)};
        movies.emplace_back("movie" + std::to_string(i), spec);
    }
    use_set(movies);
    EXPECT_EQ(lookup(grey_frame(165)), 0); // the seventeenth movie's frame
    EXPECT_NE(debug_json().find("\"movies\":16,"), std::string::npos);
    EXPECT_NE(debug_json().find("\"last_best_dist\":10,"), std::string::npos); // nearest: movie 15 at 155
}

// The order of the lookups matters. With no match yet only the full pass runs, which accepts 9 but
// not 10. Once matched, the window pass accepts up to 14. A miss drops the match, so the 14 that
// was accepted before is refused at the end.
TEST_F(FmvHd, AcceptanceDistancesOfTheTwoPasses) {
    use_set({{"movie01", IndexSpec{}}}, 1);
    GpuFmvHdFrame out{};
    EXPECT_EQ(lookup(grey_frame(127 + 10)), 0); // full pass: 10 is too far
    ASSERT_TRUE(delivered_colour(grey_frame(127 + 9), hd_colour(0), &out));
    EXPECT_EQ(lookup(grey_frame(127 + 14)), 1); // window pass near the last match
    EXPECT_EQ(lookup(grey_frame(127 + 15)), 0); // neither pass
    EXPECT_EQ(lookup(grey_frame(127 + 14)), 0); // the miss forgot the match: full pass only
}

TEST_F(FmvHd, FullPassEarlyStops) {
    use_set({{"movie01", IndexSpec{}}}, 1);
    struct Case {
        uint8_t p, q, r;
        int found;
        const char* dy;
        const char* best;
    };
    // Against a signature of 127 the step 0 distances are 127, 27, 4 and 5, while step -8 would
    // match exactly in every case. A hopeless first step ends the search, 4 is good enough to
    // stop, and 5, although close enough to be accepted, still lets a better step win.
    const Case cases[] = {
        {255, 0, 0, 0, nullptr, "\"last_best_dist\":127,"}, // 127 after step 0: -8 (exact) never tried
        {154, 100, 100, 1, "\"dy\":-8,", "\"last_best_dist\":0,"}, // 27 after step 0: goes on
        {131, 123, 123, 1, "\"dy\":0,", "\"last_best_dist\":4,"},  // 4 settles at once
        {132, 122, 122, 1, "\"dy\":-8,", "\"last_best_dist\":0,"}, // 5 does not
    };
    for (const Case& c : cases) {
        // Drops the previous case's match, so each frame goes through the full pass and not the
        // window pass.
        gpu_fmv_hd_shutdown();
        lookup(banded_frame(c.p, c.q, c.r));
        const std::string json = debug_json();
        EXPECT_NE(json.find(c.best), std::string::npos) << json;
        // cur_src tells which source frame was recognised, whether or not its HD frame has been
        // decoded yet.
        EXPECT_NE(json.find(c.found ? "\"cur_src\":0," : "\"cur_src\":-1,"), std::string::npos) << json;
        if (c.dy) {
            EXPECT_NE(json.find(c.dy), std::string::npos) << json;
        }
    }
}

// Two positions decide. The stream's start must lie in the movie's range of 100 to 200, and the
// delivered sector selects the source frame: 120 belongs to frame 0, which starts at 100, and 160
// to frame 1, which starts at 150. A perfect picture match does not override either.
TEST_F(FmvHd, LbaGating) {
    IndexSpec spec;
    spec.frames = 2;
    spec.signatures = {127, 60};
    spec.first_lba = 100;
    spec.last_lba = 200;
    spec.lbas = {100, 150};
    use_set({{"movie01", spec}});
    struct Case {
        int32_t stream, delivered;
        uint8_t grey;
        const char* cur;
    };
    const Case cases[] = {
        {50, 120, 127, "\"cur_src\":-1,"},  // stream outside the movie
        {100, 120, 127, "\"cur_src\":0,"},
        {100, 120, 60, "\"cur_src\":-1,"},  // frame 1 starts at 150
        {100, 160, 60, "\"cur_src\":1,"},
        {100, 160, 127, "\"cur_src\":-1,"}, // frame 0 ended at 150
    };
    for (const Case& c : cases) {
        gpu_fmv_hd_shutdown();
        query_.setloc_lba = c.stream;
        query_.delivered_lba = c.delivered;
        lookup(grey_frame(c.grey));
        EXPECT_NE(debug_json().find(c.cur), std::string::npos) << c.stream << " " << c.delivered << " " << int{c.grey};
    }
}

// Two HD frames per source frame at 15 a second make 30 a second, so each lasts 1,128,960 cycles:
// 30 times that is 33,868,800, the PlayStation's CPU clock. Time counts from the match at cycle
// 1000.
TEST_F(FmvHd, TimedSubFramesAndSerial) {
    IndexSpec spec;
    spec.frames = 2;
    spec.signatures = {127, 60};
    spec.lbas = {0, 1};
    spec.per_frame = 2;
    spec.rate_num = 15;
    spec.rate_den = 1;
    use_set({{"movie01", spec}}, 4);
    GpuFmvHdFrame out{};
    query_.delivered_lba = 1;
    const std::vector<uint32_t> second = grey_frame(60);
    ASSERT_TRUE(delivered_colour(second, hd_colour(2), &out)); // source 1 -> HD 2
    const uint64_t serial = out.serial;
    EXPECT_EQ(lookup(second, &out), 1);
    EXPECT_EQ(out.serial, serial); // same pixels, same serial
    // One cycle before the boundary, so the first sub-frame must still be shown.
    query_.cycles = 1000 + 1128959;
    EXPECT_EQ(lookup(second, &out), 1);
    uint32_t got = 0;
    std::memcpy(&got, out.rgba, 4);
    EXPECT_EQ(got, hd_colour(2));
    query_.cycles = 1000 + 1128960;
    ASSERT_TRUE(delivered_colour(second, hd_colour(3), &out));
    // Exactly one more: lookups that still delivered HD 2 while HD 3 was decoding did not raise
    // the serial.
    EXPECT_EQ(out.serial, serial + 1);
    EXPECT_EQ(out.width, 4);
    // 40 periods after the match the index is held at the second sub-frame instead of running on
    // past this source frame.
    query_.cycles = 1000 + 40 * 1128960; // stays on the last sub-frame
    EXPECT_EQ(lookup(second, &out), 1);
    std::memcpy(&got, out.rgba, 4);
    EXPECT_EQ(got, hd_colour(3));
    EXPECT_EQ(out.serial, serial + 1);
}

TEST_F(FmvHd, BrokenFrameFallsBackToAnEarlierOne) {
    IndexSpec spec;
    spec.frames = 2;
    spec.signatures = {127, 60};
    spec.lbas = {0, 1};
    spec.per_frame = 2;
    use_set({{"movie01", spec}}, 4, {2, 3});
    GpuFmvHdFrame out{};
    // Source 1 starts at HD 1 x 2 = 2, which is broken like HD 3, so the nearest earlier frame is
    // HD 1. Source frame 0 is matched first, as in normal playback.
    ASSERT_TRUE(delivered_colour(grey_frame(127), hd_colour(0), &out)); // the movie plays from its start
    query_.delivered_lba = 1;
    ++query_.mdec_decodes;
    ASSERT_TRUE(delivered_colour(grey_frame(60), hd_colour(1), &out)); // HD 2 broken: HD 1 shown
    // The fallback has to hold: once HD 1 is shown, repeated lookups must not drop to nothing or
    // slip back to HD 0.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(lookup(grey_frame(60), &out), 1);
        uint32_t got = 0;
        std::memcpy(&got, out.rgba, 4);
        ASSERT_EQ(got, hd_colour(1));
    }
}

// Frame files that are named pipes: a worker that opens one waits there until a writer
// comes, so the frame stays undecoded for as long as the test wants. Releasing gives each
// waiting worker an empty read (the frame then fails) so that shutdown can join it.
class StuckFrames {
  public:
    // Replaces any file at the path by a pipe. The assertion only leaves this function, and a pipe
    // that could not be made is not recorded for release.
    void add(const fs::path& path) {
        fs::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        paths_.push_back(path);
    }
    ~StuckFrames() {
        for (const fs::path& path : paths_) {
            for (long attempt = 0; attempt < 50000000; ++attempt) {
                // Opening a pipe for writing without blocking fails while no reader has it open,
                // so the loop can retry instead of hanging. Once it succeeds, the close gives the
                // worker its end of file.
                const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    break;
                }
                std::this_thread::yield(); // no reader yet: its worker has not reached it
            }
        }
    }

  private:
    std::vector<fs::path> paths_;
};

TEST_F(FmvHd, StillDecodingFramesFallBackAtMostTwoMBack) {
    // Three source frames of two HD frames each at 15 a second; only HD 0 can ever decode.
    IndexSpec spec;
    spec.frames = 3;
    spec.signatures = {127, 60, 20};
    spec.lbas = {0, 1, 2};
    spec.per_frame = 2;
    spec.rate_num = 15;
    use_set({{"movie01", spec}}, 1);
    // A local of the test body, so it is destroyed before TearDown. The pipes are released first
    // and the shutdown there can then join the workers; the other order would wait forever.
    StuckFrames stuck;
    for (int k = 1; k < 6; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "%06d.png", k);
        stuck.add(dir_.path() / "movie01" / "frames" / name);
    }
    GpuFmvHdFrame out{};
    ASSERT_TRUE(delivered_colour(grey_frame(127), hd_colour(0), &out)); // queues HD 0 to 5
    struct Case {
        uint8_t grey;
        int32_t delivered_lba;
        uint64_t after_match; // guest cycles since the source frame was matched
        int want;             // colour of the HD frame shown, -1 none
        const char* why;
    };
    // The wanted frame is source x 2, plus 1 after one period of 1,128,960 cycles. A fallback may
    // lie up to 2 x per_frame = 4 frames back, so HD 4 can still show HD 0 while HD 5 cannot.
    const Case cases[] = {
        {60, 1, 0, 0, "HD 2 wanted, HD 1 stuck: HD 0 two back"},
        {60, 1, 1128960, 0, "HD 3 wanted: HD 0 three back"},
        {20, 2, 0, 0, "HD 4 wanted: HD 0 four back, the furthest allowed"},
        {20, 2, 1128960, -1, "HD 5 wanted: HD 0 five back is too far"},
    };
    uint64_t cycles = 1000;
    for (const Case& c : cases) {
        cycles += 10 * 1128960;
        ++query_.mdec_decodes; // a new decoded frame: the match's time starts here
        query_.delivered_lba = c.delivered_lba;
        query_.cycles = cycles;
        lookup(grey_frame(c.grey), &out); // anchors the match at these cycles
        query_.cycles = cycles + c.after_match;
        // Cleared so that pixels from the anchoring lookup cannot be taken for this one's result.
        out = GpuFmvHdFrame{};
        const int shown = lookup(grey_frame(c.grey), &out);
        ASSERT_EQ(shown, c.want >= 0 ? 1 : 0) << c.why;
        // The LBA table is 0, 1, 2, so the delivered sector equals the source frame's index.
        EXPECT_NE(debug_json().find("\"cur_src\":" + std::to_string(c.delivered_lba) + ","), std::string::npos)
            << c.why; // recognised either way
        if (shown) {
            uint32_t got = 0;
            std::memcpy(&got, out.rgba, 4);
            EXPECT_EQ(got, hd_colour(c.want)) << c.why;
        }
    }
}

TEST_F(FmvHd, DebugMembersAndRestartAfterShutdown) {
    use_set({{"movie01", IndexSpec{}}}, 1);
    GpuFmvHdFrame out{};
    while (lookup(grey_frame(127), &out) != 1) std::this_thread::yield();
    const std::string json = debug_json();
    EXPECT_NE(json.find("\"init\":1,\"enabled\":1,\"movies\":1,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"hd_frames\":1"), std::string::npos) << json;
    EXPECT_NE(json.find("\"last_src\":[320,240]"), std::string::npos) << json;
    EXPECT_EQ(vdz_test::process_threads("psx-fmv-hd"), 6u);
    gpu_fmv_hd_shutdown();
    // Waits for the count to settle, since a thread that has ended may be listed for a moment
    // longer.
    EXPECT_EQ(vdz_test::process_threads_settled_at(0, "psx-fmv-hd"), 0u);
    EXPECT_NE(debug_json().find("\"init\":0,\"enabled\":0,\"movies\":0,"), std::string::npos);
    // Shutdown is not final: the next lookup reads the environment and the set again.
    lookup(grey_frame(127));
    EXPECT_NE(debug_json().find("\"init\":1,\"enabled\":1,\"movies\":1,"), std::string::npos);
}

TEST(FmvHdSignature, OnePassOverTheRowsGivesEveryStepsSignature) {
    // Uneven sizes, so cells differ in width and height; the plain per-region signature above
    // is the expectation.
    std::vector<uint32_t> px(301 * 233);
    // Neighbouring pixels get widely different values, so a row or column counted in the wrong
    // cell would change the averages.
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>(i * 2654435761u);
    FmvHdMovie m;
    m.sample_w = 250;
    m.sample_h = 150;
    m.ref_w = 301;
    m.ref_h = 233;
    m.sample_x = 7;
    FmvHdRegion regions[3];
    ASSERT_TRUE(fmv_hd_sample_region(m, 301, 233, -16, regions[0]));
    ASSERT_TRUE(fmv_hd_sample_region(m, 301, 233, 4, regions[1]));
    ASSERT_TRUE(fmv_hd_sample_region(m, 301, 233, 16, regions[2]));
    FmvHdCellRows rows;
    // The regions differ only in their vertical step, so they share the same columns. Brightness
    // is summed per row and cell column once, and each region's signature is then built from the
    // rows it covers. Neither 250 / 13 nor 150 / 11 is whole, which makes the cells uneven.
    fmv_hd_cell_rows(px.data(), 301, regions, 3, 13, 11, rows);
    for (const FmvHdRegion& r : regions) {
        uint8_t want[13 * 11], got[13 * 11];
        fmv_hd_signature(px.data(), 301, r, 13, 11, want);
        fmv_hd_signature_from_rows(rows, r, 11, got);
        EXPECT_EQ(std::memcmp(want, got, sizeof want), 0) << r.y;
    }
}

// A movie frame above 16.7 megapixels (4200 x 4100, 67 MiB of RGBA8): frames may use every
// size their sides allow within the decode budget, so it is delivered whole.
TEST_F(FmvHd, AFrameAboveSixteenMegapixelsIsDelivered) {
    IndexSpec spec;
    spec.frames = 1;
    spec.signatures = {127};
    spec.lbas = {0};
    use_set({{"movie01", spec}}, 1);
    const uint32_t c = hd_colour(0); // bytes R, G, B, A in memory
    // The encoder takes R in the highest byte while hd_colour has it in the lowest, so the bytes
    // are reversed: 0xFF002800 becomes 0x002800FF.
    const uint32_t rgba = (c & 0xFFu) << 24 | ((c >> 8) & 0xFFu) << 16 | ((c >> 16) & 0xFFu) << 8 | (c >> 24);
    // Replaces the 4 x 4 frame that use_set wrote, and must do so before the first lookup starts
    // the workers.
    vdz_test::write_bytes(dir_.path() / "movie01" / "frames" / "000000.png", vdz_test::encode_flat_png(4200, 4100, rgba));
    GpuFmvHdFrame out{};
    bool delivered = false;
    // Sleeps between attempts instead of yielding, which gives a decode of this size at least 20
    // seconds.
    for (int i = 0; i < 20000 && !delivered; ++i) {
        delivered = lookup(grey_frame(127), &out) == 1;
        if (!delivered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(delivered) << debug_json();
    EXPECT_EQ(out.width, 4200);
    EXPECT_EQ(out.height, 4100);
    uint32_t first = 0, last = 0;
    std::memcpy(&first, out.rgba, 4);
    // The last pixel starts at byte (17,220,000 - 1) x 4 = 68,879,996, so checking it as well as
    // the first shows that the picture was not cut short.
    std::memcpy(&last, out.rgba + (size_t(4200) * 4100 - 1) * 4, 4);
    EXPECT_EQ(first, c);
    EXPECT_EQ(last, c);
}
