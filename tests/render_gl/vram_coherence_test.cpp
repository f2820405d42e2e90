// Keeping the CPU copy, the 16-bit image and the high-resolution surface in step, on a real
// pipeline (Mesa llvmpipe over surfaceless EGL).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "gl_egl_driver.h"
#include "gpu/display_state.h"
#include "gpu/gpu_state.h"
#include "gpu/sw/sw_renderer.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/context/gl_state.h"
#include "machine/seams/frontend.h"
#include "render_gl/vram/present_dirty_tiles.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/vram/vram_coherence.h"
#include "render_gl/vram/vram_coherence_api.h"

namespace {

namespace g = psx::gl;

// Follows VRAM words between the emulator's buffer, the scaled surface that is drawn on and the
// 16-bit image that textures are sampled from. CPU writes are queued as upload rectangles;
// flush_cpu_upload sends them to the surface and notes them as upload packs, which reach the
// 16-bit image when something reads it. Areas waiting in s_pack_rect take the same step, and
// s_cpu_stale_rect marks what ensure_cpu must read back. This state is global, so tests without a
// pipeline clear it themselves, while the Coherence fixture starts and stops a real one. Many
// tests note the event log's length first and then count what was logged after it.
constexpr int kW = 1024, kH = 512;

// Parameterised cases are named after their description.
template <typename T>
std::string case_name(const ::testing::TestParamInfo<T>& info) {
    // GoogleTest accepts only letters, digits and underscores in these names, so "side by side"
    // becomes "side_by_side". Two descriptions that differ in punctuation alone would collide. The
    // cast matters because isalnum is undefined for negative char values.
    std::string name;
    for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Both corners are inclusive: {0, 0, 15, 15} is 16 by 16 words, and x1 below x0 means empty.
struct Rect {
    int x0, y0, x1, y1;
    bool operator==(const Rect&) const = default;
};

// Copies the waiting uploads in queue order without removing them, so a test can look and then go
// on.
std::vector<Rect> queued() {
    g::UploadRect list[g::kUploadListSize];
    const int n = g::upload_list(list);
    std::vector<Rect> out;
    for (int i = 0; i < n; ++i) out.push_back({list[i].x0, list[i].y0, list[i].x1, list[i].y1});
    return out;
}

// Empties the upload list, the pack rectangle, the stale rectangle and the movie band. Tests
// without a pipeline call it before and after, since leftovers would merge with the next test's
// rectangles.
void clear_pending() {
    g::upload_list_forget();
    g::s_pack_rect = g::VramRect{};
    g::s_cpu_stale = false;
    g::s_cpu_stale_rect = g::VramRect{};
    g::s_scanout_band = g::VramRect{};
}

// Events of one kind logged from index `from` on.
int events_of_kind(uint64_t from, uint8_t kind, GlCoherenceEvent* last = nullptr) {
    // Entries the log has already overwritten are skipped, so the count is complete only while
    // fewer than 65536 events have followed. When several match, last receives the newest.
    int n = 0;
    for (uint64_t i = from; i < gl_renderer_coh_total(); ++i) {
        GlCoherenceEvent e{};
        if (gl_renderer_coh_get(i, &e) && e.kind == kind) {
            ++n;
            if (last) *last = e;
        }
    }
    return n;
}

// The list, before the pipeline exists: merging is pure bookkeeping.
struct MergeCase {
    const char* what;
    std::vector<Rect> added;
    std::vector<Rect> left;
};
// Makes GoogleTest print the description in place of the raw bytes of the structure.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.what; }

class UploadListMerging : public ::testing::TestWithParam<MergeCase> {};

TEST_P(UploadListMerging, LeavesTheExpectedEntries) {
    // With a pipeline running, a full list would be flushed through GL, and these cases would no
    // longer test the list alone.
    ASSERT_FALSE(g::s_gl_ready);
    clear_pending();
    for (const Rect& r : GetParam().added) g::up_add(r.x0, r.y0, r.x1, r.y1);
    EXPECT_EQ(queued(), GetParam().left) << GetParam().what;
    clear_pending();
}

// Two entries merge when their union is itself a rectangle. {0,0,15,15} and {16,0,31,15} touch and
// share their rows, so they join. With a gap, column 16 would be sent without having been queued;
// with different rows, columns 0 to 15 of row 16 would be. Corners past the edge are cut to 1023
// and 511.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadListMerging,
    ::testing::Values(MergeCase{"side by side", {{0, 0, 15, 15}, {16, 0, 31, 15}}, {{0, 0, 31, 15}}},
                      MergeCase{"one above the other", {{0, 0, 15, 15}, {0, 16, 15, 31}}, {{0, 0, 15, 31}}},
                      MergeCase{"inside a queued one", {{0, 0, 15, 15}, {4, 4, 8, 8}}, {{0, 0, 15, 15}}},
                      MergeCase{"containing a queued one", {{4, 4, 8, 8}, {0, 0, 15, 15}}, {{0, 0, 15, 15}}},
                      MergeCase{"overlapping rows", {{0, 0, 15, 15}, {10, 0, 40, 15}}, {{0, 0, 40, 15}}},
                      MergeCase{
                          "a gap of one column", {{0, 0, 15, 15}, {17, 0, 31, 15}}, {{0, 0, 15, 15}, {17, 0, 31, 15}}},
                      MergeCase{"different rows", {{0, 0, 15, 15}, {16, 0, 31, 16}}, {{0, 0, 15, 15}, {16, 0, 31, 16}}},
                      MergeCase{"clamped at the edge", {{1000, 500, 1100, 600}}, {{1000, 500, 1023, 511}}},
                      MergeCase{"empty", {{5, 5, 4, 5}}, {}}),
    case_name<MergeCase>);

TEST(UploadList, SeventeenthRectangleBeforeThePipelineCollapsesToOneBound) {
    ASSERT_FALSE(g::s_gl_ready);
    clear_pending();
    // The steps of 40 and 20 keep the rectangles apart so that none merge. The last one, for i =
    // 15, is {600, 300, 603, 303}.
    for (int i = 0; i < 16; ++i) g::up_add(i * 40, i * 20, i * 40 + 3, i * 20 + 3);
    EXPECT_EQ(queued().size(), 16u);
    g::up_add(900, 100, 910, 110);
    // With nowhere to flush to, the list gives up precision but loses no area: the bound takes 910
    // from the new rectangle and 303 from the sixteenth.
    EXPECT_EQ(queued(), (std::vector<Rect>{{0, 0, 910, 303}}));
    clear_pending();
}

TEST(UploadList, TransfersWrapAtTheVramEdges) {
    clear_pending();
    // Transfers are given as position and size. 1000 + 48 runs 24 columns past the edge, so the
    // second piece covers columns 0 to 23.
    g::up_add_transfer(1000, 10, 48, 4);
    EXPECT_EQ(queued(), (std::vector<Rect>{{1000, 10, 1023, 13}, {0, 10, 23, 13}}));
    clear_pending();
    // This one crosses both edges: 12 rows fit below 500 and 8 wrap to the top, which gives four
    // pieces.
    g::up_add_transfer(1000, 500, 48, 20);
    EXPECT_EQ(queued(),
              (std::vector<Rect>{{1000, 500, 1023, 511}, {0, 500, 23, 511}, {1000, 0, 1023, 7}, {0, 0, 23, 7}}));
    clear_pending();
    g::up_add_transfer(-24, 0, 8, 1); // x -24 is column 1000
    EXPECT_EQ(queued(), (std::vector<Rect>{{1000, 0, 1007, 0}}));
    clear_pending();
    g::up_add_transfer(0, 0, 4000, 9000); // limited to the whole VRAM
    EXPECT_EQ(queued(), (std::vector<Rect>{{0, 0, 1023, 511}}));
    clear_pending();
    // A width of zero queues nothing, not even an empty entry.
    g::up_add_transfer(0, 0, 0, 10);
    EXPECT_TRUE(queued().empty());
}

struct SamplingCase {
    const char* what;
    Rect pending;
    // The page and CLUT positions are in VRAM words. Depth 0 is 4-bit, 1 is 8-bit and 2 is 15-bit.
    int page_x, page_y, depth, clut_x, clut_y;
    // Whether the waiting rectangle touches words the draw would read, so that it must be packed
    // before the draw.
    bool packs;
};
void PrintTo(const SamplingCase& c, std::ostream* os) { *os << c.what; }

class PackBeforeSampling : public ::testing::TestWithParam<SamplingCase> {};

TEST_P(PackBeforeSampling, Decides) {
    const SamplingCase& c = GetParam();
    clear_pending();
    g::pack_add(c.pending.x0, c.pending.y0, c.pending.x1, c.pending.y1);
    EXPECT_EQ(g::pack_needed_for_sampling(c.page_x, c.page_y, c.depth, c.clut_x, c.clut_y), c.packs) << c.what;
    clear_pending();
}

// A page is 256 texels wide, which takes 64, 128 or 256 words at 4, 8 or 15 bits. From column 512
// it ends at 575, 639 or 767, and it has 256 rows. The CLUT is 16 words at 4 bits and 256 at 8
// bits, so one at column 16 ends at 31 or 271. A 15-bit page at 960 ends at 1215 and continues in
// columns 0 to 191, which is why column 100 counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackBeforeSampling,
    ::testing::Values(
        // A 4-bit page at (512, 0) spans columns 512..575.
        SamplingCase{"4-bit, clean page, CLUT row pending", {0, 480, 1023, 480}, 512, 0, 0, 16, 480, true},
        SamplingCase{"4-bit, CLUT beside the pending columns", {0, 480, 15, 480}, 512, 0, 0, 16, 480, false},
        SamplingCase{"4-bit, page pending", {575, 255, 575, 255}, 512, 0, 0, 0, 480, true},
        SamplingCase{"4-bit, just right of the page", {576, 0, 600, 255}, 512, 0, 0, 0, 480, false},
        SamplingCase{"8-bit page is 128 wide", {639, 0, 639, 0}, 512, 0, 1, 0, 480, true},
        SamplingCase{"8-bit CLUT is 256 wide", {271, 480, 271, 480}, 0, 256, 1, 16, 480, true},
        SamplingCase{"15-bit never tests the CLUT", {0, 480, 1023, 480}, 512, 0, 2, 16, 480, false},
        SamplingCase{"15-bit page is 256 wide", {767, 100, 767, 100}, 512, 0, 2, 0, 0, true},
        SamplingCase{"a bank's page is not VRAM", {512, 0, 700, 255}, -1, 0, 2, 0, 0, false},
        SamplingCase{"a page past column 1023 wraps to 0", {100, 0, 100, 0}, 960, 0, 2, 0, 0, true},
        SamplingCase{"below the page", {512, 256, 1023, 511}, 512, 0, 2, 0, 0, false}),
    case_name<SamplingCase>);

TEST(PackBeforeSampling, ARectangleUnitedWithoutTheFlagStillCounts) {
    clear_pending();
    // Goes straight into the rectangle, past pack_add, so the decision has to rest on the
    // rectangle itself. The 4-bit CLUT at (0, 480) covers exactly these 16 words.
    g::rect_add(&g::s_pack_rect, 0, 480, 15, 480); // as drawing's bookkeeping does
    EXPECT_TRUE(g::pack_needed_for_sampling(512, 0, 0, 0, 480));
    clear_pending();
}

TEST(PackBeforeSampling, NothingPendingNeverPacks) {
    clear_pending();
    EXPECT_FALSE(g::pack_needed_for_sampling(0, 0, 0, 0, 0));
}

TEST(CoherenceLog, KeepsTheLast65536Events) {
    const uint64_t start = gl_renderer_coh_total();
    // One event more than the log holds. x0 carries the low ten bits of i, so an entry can be
    // recognised when it is read back.
    for (int i = 0; i < 65537; ++i) g::coh_log(g::kCohPresent, i & 1023, 1, 2, 3);
    const uint64_t total = gl_renderer_coh_total();
    ASSERT_EQ(total, start + 65537);
    GlCoherenceEvent e{};
    EXPECT_EQ(gl_renderer_coh_get(total - 65537, &e), 0) << "overwritten";
    // The oldest entry still held is the one for i = 1, because i = 0 was overwritten by i =
    // 65536.
    ASSERT_EQ(gl_renderer_coh_get(total - 65536, &e), 1);
    EXPECT_EQ(e.kind, g::kCohPresent);
    EXPECT_EQ(e.x0, 1);
    ASSERT_EQ(gl_renderer_coh_get(total - 1, &e), 1);
    // 65536 & 1023 is 0, so the newest entry carries x0 = 0.
    EXPECT_EQ(e.x0, 65536 & 1023);
    EXPECT_EQ(e.y0, 1);
    EXPECT_EQ(e.x1, 2);
    EXPECT_EQ(e.y1, 3);
    // Indices run from 0 to the total minus one, and the total itself is not readable yet.
    EXPECT_EQ(gl_renderer_coh_get(total, &e), 0) << "not logged yet";
    EXPECT_EQ(gl_renderer_coh_get(total - 1, nullptr), 0);
}

TEST(CoherenceLog, EventsCarryTheLow32BitsOfTheFrameCount) {
    const uint64_t saved = s_frame_count;
    s_frame_count = 0x100000005ull;
    g::coh_log(g::kCohFill, 1, 2, 3, 4);
    // Restored before the assertions, so that a failure cannot leave later tests with a changed
    // frame count.
    s_frame_count = saved;
    GlCoherenceEvent e{};
    ASSERT_EQ(gl_renderer_coh_get(gl_renderer_coh_total() - 1, &e), 1);
    // 0x100000005 has 5 in its low 32 bits; the upper part is dropped.
    EXPECT_EQ(e.frame, 5u);
    EXPECT_EQ(e.kind, g::kCohFill);
}

// The result corners are compared only when the rectangle is expected to be valid, so the empty
// cases leave them at zero.
struct RectAddCase {
    const char* what;
    std::vector<Rect> added;
    bool valid;
    Rect result;
};
void PrintTo(const RectAddCase& c, std::ostream* os) { *os << c.what; }
class RectAdd : public ::testing::TestWithParam<RectAddCase> {};

TEST_P(RectAdd, UnitesClampedAndIgnoresEmpty) {
    g::VramRect r;
    for (const Rect& a : GetParam().added) g::rect_add(&r, a.x0, a.y0, a.x1, a.y1);
    EXPECT_EQ(r.valid, GetParam().valid) << GetParam().what;
    if (r.valid) {
        EXPECT_EQ(Rect({r.x0, r.y0, r.x1, r.y1}), GetParam().result) << GetParam().what;
    }
}

// Unlike the upload list, this keeps a single bound that also covers the space between its parts:
// {1,2,3,4} and {10,0,12,1} give {1,0,12,4}. A rectangle that starts at column 1024 must be
// dropped, not cut to a sliver at column 1023.
INSTANTIATE_TEST_SUITE_P(Cases, RectAdd,
                         ::testing::Values(RectAddCase{"one", {{1, 2, 3, 4}}, true, {1, 2, 3, 4}},
                                           RectAddCase{"union", {{1, 2, 3, 4}, {10, 0, 12, 1}}, true, {1, 0, 12, 4}},
                                           RectAddCase{"clamped", {{-5, -5, 2000, 900}}, true, {0, 0, 1023, 511}},
                                           RectAddCase{"empty ignored", {{5, 5, 4, 9}}, false, {}},
                                           RectAddCase{"outside ignored", {{1024, 0, 1100, 5}}, false, {}}),
                         case_name<RectAddCase>);

TEST(PresentDirtyTiles, MarkTheTilesARectangleTouches) {
    std::memset(g::s_present_dirty, 0, sizeof g::s_present_dirty);
    const uint64_t marks = g::s_present_dirty_marks;
    g::present_mark_tiles(16, 0, 31, 15);
    // Tiles are 16 by 16 words, with one 64-bit word per tile row and one bit per tile column.
    // Columns 16 to 31 are tile 1 and rows 0 to 15 are tile row 0.
    EXPECT_EQ(g::s_present_dirty[0], uint64_t{1} << 1);
    g::present_mark_tiles(1008, 500, 2000, 900);
    // 1008 / 16 = 63 and 500 / 16 = 31, the last tile of the last row; the part beyond VRAM is cut
    // off.
    EXPECT_EQ(g::s_present_dirty[31], uint64_t{1} << 63);
    g::present_mark_tiles(0, 32, 1023, 47);
    // Rows 32 to 47 lie within tile row 2, and the full width sets all 64 bits. Row 1 next to it
    // must stay clear.
    EXPECT_EQ(g::s_present_dirty[2], ~uint64_t{0});
    EXPECT_EQ(g::s_present_dirty[1], 0u);
    g::present_mark_tiles(10, 10, 5, 5); // empty: nothing
    // The counter goes up once per rectangle that marks something, however many tiles that is:
    // three calls count and the empty one does not.
    EXPECT_EQ(g::s_present_dirty_marks, marks + 3);
}

// A pipeline with the emulator's VRAM bound to a buffer of the test's.
class Coherence : public ::testing::Test {
  protected:
    // Brings the pipeline up at the given scale. The scale and the VRAM pointers are set before
    // the context is created, because initialisation already queues the whole VRAM for upload.
    void start(int scale) {
        ASSERT_TRUE(egl_test::install()) << egl_test::why();
        g::request_internal_scale(scale);
        gl_renderer_set_swap_interval(0);
        gl_renderer_set_cpu_auth_dual(0);
        vram_.assign(kW * kH, 0);
        // Both pointers name the same buffer here, and the software renderer gets it too, so CPU
        // code and uploads work on the same words.
        g::s_vram_main = g::s_vram_bound = vram_.data();
        sw_renderer_init(vram_.data());
        testing::internal::CaptureStdout();
        const int ok = gl_renderer_init_context(egl_test::window());
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, 1) << out;
    }
    void SetUp() override { start(1); }
    // The renderer is shut down before the VRAM pointers are cleared, and they must be cleared
    // because vram_ dies with the fixture. HD mode and display depth are reset as well, since some
    // tests change them.
    void TearDown() override {
        gl_renderer_shutdown();
        gl_renderer_set_cpu_auth_dual(0);
        g::s_vram_main = g::s_vram_bound = nullptr;
        g::s_hd_mode = false;
        psx::gpu::g_gpu.display_depth = 0;
        egl_test::uninstall();
    }
    void fill_pattern(uint32_t seed) {
        // The same seed gives the same words on each run, so a mismatch can be reproduced.
        std::mt19937 rng(seed);
        for (uint16_t& w : vram_) w = static_cast<uint16_t>(rng());
    }
    // Everything the GPU holds becomes the CPU copy's pattern.
    void send_all() {
        // Whatever a test changed in vram_ beforehand is sent along; anything changed later
        // differs from the GPU until it is queued.
        g::up_add(0, 0, kW - 1, kH - 1);
        g::flush_cpu_upload();
    }
    // Gives the CPU copy's word by reference. Writing through it queues nothing, so a test must
    // call up_add before the GPU can see the change.
    uint16_t& at(int x, int y) { return vram_[y * kW + x]; }
    std::vector<uint16_t> vram_;
};

// A new pipeline holds none of the emulator's VRAM yet, so the first flush has to send the whole
// of it. Tests that check later uploads therefore flush once first.
TEST_F(Coherence, StartsWithTheWholeVramQueued) {
    EXPECT_EQ(queued(), (std::vector<Rect>{{0, 0, 1023, 511}}));
    EXPECT_FALSE(g::s_pack_rect.valid);
    EXPECT_FALSE(g::s_cpu_stale);
}

TEST_F(Coherence, HostFrameFlushSendsTheQueuedUploads) {
    const uint64_t from = gl_renderer_coh_total();
    gl_renderer_flush_cpu_uploads();
    EXPECT_TRUE(queued().empty());
    GlCoherenceEvent e{};
    ASSERT_EQ(events_of_kind(from, g::kCohUpload, &e), 1);
    EXPECT_EQ(Rect({e.x0, e.y0, e.x1, e.y1}), Rect({0, 0, 1023, 511}));
}

TEST(CoherenceWithoutPipeline, HostFrameFlushKeepsTheQueue) {
    ASSERT_FALSE(g::s_gl_ready);
    clear_pending();
    g::up_add(0, 0, 7, 7);
    // With no GPU to send to, the entry has to stay queued; dropping it would lose the write.
    gl_renderer_flush_cpu_uploads();
    EXPECT_EQ(queued().size(), 1u);
    clear_pending();
}

// The counterpart of the collapsing list above: with a pipeline the sixteen entries are sent one
// by one, and the newcomer starts a fresh list at its exact size.
TEST_F(Coherence, SeventeenthRectangleWithThePipelineFlushesFirst) {
    g::flush_cpu_upload();
    const uint64_t from = gl_renderer_coh_total();
    for (int i = 0; i < 16; ++i) g::up_add(i * 40, 0, i * 40 + 3, 3);
    g::up_add(900, 100, 910, 110);
    EXPECT_EQ(events_of_kind(from, g::kCohUpload), 16);
    EXPECT_EQ(queued(), (std::vector<Rect>{{900, 100, 910, 110}}));
}

// Upload, pack, read back: the CPU copy gets every word back, mask bit included.
class RoundTrip : public Coherence, public ::testing::WithParamInterface<int> {
  protected:
    // Replaces the fixture's scale of 1 with the test parameter, so the round trip also runs
    // through a surface with four pixels per word.
    void SetUp() override { start(GetParam()); }
};

TEST_P(RoundTrip, UploadThenPackThenReadbackGivesTheSameWords) {
    ASSERT_EQ(g::s_vram_scale, GetParam());
    fill_pattern(86);
    // Kept aside because the CPU copy is wiped before the readback.
    const std::vector<uint16_t> pattern = vram_;
    send_all();
    g::pack_add(0, 0, kW - 1, kH - 1);
    const uint64_t from = gl_renderer_coh_total();
    g::pack_flush();
    EXPECT_FALSE(g::s_pack_rect.valid);
    // With the buffer cleared, correct words can only have come from the GPU. Without this step
    // the comparison would pass even if nothing were read.
    std::fill(vram_.begin(), vram_.end(), 0);
    // ensure_cpu reads back just what is marked stale, so the whole area must be marked before the
    // call.
    g::cpu_stale_add(0, 0, kW - 1, kH - 1);
    g::ensure_cpu();
    EXPECT_FALSE(g::s_cpu_stale);
    GlCoherenceEvent e{};
    EXPECT_EQ(events_of_kind(from, g::kCohPack), 1);
    ASSERT_EQ(events_of_kind(from, g::kCohReadback, &e), 1);
    EXPECT_EQ(Rect({e.x0, e.y0, e.x1, e.y1}), Rect({0, 0, 1023, 511}));
    // Counts the wrong words and checks once, which avoids up to 524288 separate failure messages.
    int wrong = 0;
    for (size_t i = 0; i < vram_.size(); ++i) wrong += vram_[i] != pattern[i];
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, RoundTrip, ::testing::Values(1, 2));

TEST_F(Coherence, ReadbackCoversOnlyTheStaleRectangle) {
    fill_pattern(1);
    send_all();
    const std::vector<uint16_t> pattern = vram_;
    // The GPU now holds the pattern and the CPU copy this filler, so each word shows which side it
    // came from.
    std::fill(vram_.begin(), vram_.end(), 0x1234);
    g::cpu_stale_add(100, 200, 107, 203);
    g::ensure_cpu();
    // Checks the 8 by 4 rectangle and a ring one word wide around it, where an error of one in a
    // corner would show.
    for (int y = 199; y <= 204; ++y)
        for (int x = 99; x <= 108; ++x) {
            const bool in = x >= 100 && x <= 107 && y >= 200 && y <= 203;
            EXPECT_EQ(at(x, y), in ? pattern[y * kW + x] : 0x1234) << x << "," << y;
        }
}

TEST_F(Coherence, UploadCopiesMaskBitIntoStencilAndMarksTiles) {
    // Sends the initial full upload first; otherwise it would mark all tiles along with the one
    // being tested.
    g::flush_cpu_upload();
    std::memset(g::s_present_dirty, 0, sizeof g::s_present_dirty);
    at(20, 3) = 0x801F; // red with the mask bit
    at(21, 3) = 0x001F; // red without
    g::up_add(16, 0, 31, 15);
    g::flush_cpu_upload();
    EXPECT_EQ(g::s_present_dirty[0], uint64_t{1} << 1);
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, g::s_hr_fbo);
    // Preset to a value that is neither 0 nor 1, so a read that writes nothing cannot pass.
    uint8_t stencil[2] = {9, 9};
    // A row is two stencil bytes, and the alignment of 4 that is put back afterwards would pad it.
    g::gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g::gl.ReadPixels(20, 3, 2, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil);
    uint8_t rgba[8] = {};
    g::gl.ReadPixels(20, 3, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    g::gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(stencil[0], 1);
    EXPECT_EQ(stencil[1], 0);
    // 5-bit 31 is 248 in the surface; alpha holds the mask bit.
    EXPECT_EQ(rgba[0], 248);
    EXPECT_EQ(rgba[3], 255);
    EXPECT_EQ(rgba[4], 248);
    EXPECT_EQ(rgba[7], 0);
}

TEST_F(Coherence, FourBitDrawWhoseClutRowIsPendingPacksFirst) {
    send_all();
    g::pack_add(0, 480, 255, 480);
    const uint64_t from = gl_renderer_coh_total();
    g::flush_pack_if_sampling(512, 0, 2, 0, 480); // 15-bit: the CLUT is not sampled
    EXPECT_TRUE(g::s_pack_rect.valid);
    // At 4 bits the CLUT covers columns 0 to 15 of row 480, which meets the waiting row. The whole
    // rectangle up to column 255 is packed, not just the 16 words that are read.
    g::flush_pack_if_sampling(512, 0, 0, 0, 480);
    EXPECT_FALSE(g::s_pack_rect.valid);
    GlCoherenceEvent e{};
    ASSERT_EQ(events_of_kind(from, g::kCohPack, &e), 1);
    EXPECT_EQ(Rect({e.x0, e.y0, e.x1, e.y1}), Rect({0, 480, 255, 480}));
}

// Lists the uploads that are in the high-resolution surface but not yet in the 16-bit image,
// without packing them.
std::vector<Rect> upload_packs() {
    g::UploadRect list[g::kUploadPackListSize];
    const int n = g::upload_pack_list(list);
    std::vector<Rect> out;
    for (int i = 0; i < n; ++i) out.push_back({list[i].x0, list[i].y0, list[i].x1, list[i].y1});
    return out;
}

// The 16-bit image itself, as textured draws sample it.
std::vector<uint16_t> word_image(int x, int y, int w, int h) {
    // Reads raw words through the integer format, so no colour conversion can hide a wrong bit.
    // Alignment 2 fits 16-bit rows of odd width and goes back to 4 for other readers. It does not
    // pack first, so a caller sees the image as it stands.
    std::vector<uint16_t> out(static_cast<size_t>(w) * h);
    g::gl.BindFramebuffer(GL_READ_FRAMEBUFFER, g::s_vram_fbo);
    g::gl.PixelStorei(GL_PACK_ALIGNMENT, 2);
    g::gl.ReadPixels(x, y, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, out.data());
    g::gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    g::gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return out;
}

// Shows that the second step of an upload is put off until a draw reads the area. Between the
// flush and that draw, the surface is up to date and the 16-bit image is not.
TEST_F(Coherence, UploadedWordsReachTheImageWhenADrawSamplesThem) {
    g::flush_cpu_upload();
    // Also clears the pack left by the first full upload, which would otherwise overlap every page
    // tested below.
    g::upload_packs_flush();
    fill_pattern(31);
    for (int y = 8; y < 24; ++y)
        for (int x = 96; x < 112; ++x) at(x, y) = static_cast<uint16_t>((x * 0x0421 + y * 0x1234) | (x & 1) << 15);
    at(5, 480) = 0x83E0; // a CLUT entry, mask bit set
    g::up_add(96, 8, 111, 23);
    g::up_add(0, 480, 15, 480);
    const uint64_t done = g::upload_packs_done();
    g::flush_cpu_upload();
    EXPECT_EQ(upload_packs(), (std::vector<Rect>{{96, 8, 111, 23}, {0, 480, 15, 480}}));
    EXPECT_EQ(g::upload_packs_done(), done) << "nothing read the image yet";

    g::flush_pack_if_sampling(512, 0, 2, 0, 480); // 15-bit page beside both
    EXPECT_EQ(upload_packs().size(), 2u);
    g::flush_pack_if_sampling(64, 0, 2, 0, 0); // columns 64..319 hold the first rectangle
    // The draw touched only the first rectangle, yet the CLUT row went too, so the count rises by
    // two.
    EXPECT_EQ(g::upload_packs_done(), done + 2) << "every pending rectangle is packed at once";
    EXPECT_TRUE(upload_packs().empty());
    const std::vector<uint16_t> words = word_image(96, 8, 16, 16);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) wrong += words[y * 16 + x] != at(96 + x, 8 + y);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(word_image(5, 480, 1, 1)[0], 0x83E0);

    // A 4-bit draw reads its CLUT row.
    at(6, 480) = 0x7C00;
    // A single changed word is enough. The 4-bit page at column 512 does not contain it, so it is
    // the CLUT row that triggers the pack.
    g::up_add(6, 480, 6, 480);
    g::flush_cpu_upload();
    g::flush_pack_if_sampling(512, 0, 0, 0, 480);
    EXPECT_TRUE(upload_packs().empty());
    EXPECT_EQ(word_image(6, 480, 1, 1)[0], 0x7C00);
}

TEST_F(Coherence, AFullListOfUploadPacksIsPackedBeforeTheNextJoinsIt) {
    g::flush_cpu_upload();
    g::upload_packs_flush();
    fill_pattern(32);
    const uint64_t done = g::upload_packs_done();
    // Flushing after each rectangle makes each one a separate waiting pack. The list holds
    // sixteen, so the seventeenth forces the earlier ones out first.
    for (int i = 0; i < 17; ++i) {
        g::up_add(i * 40, 100, i * 40 + 7, 107);
        g::flush_cpu_upload();
    }
    EXPECT_EQ(g::upload_packs_done(), done + 16);
    // The seventeenth has i = 16, so it starts at column 640 and is the only one left waiting.
    EXPECT_EQ(upload_packs(), (std::vector<Rect>{{640, 100, 647, 107}}));
    // Column 600 belongs to i = 15, the last of the sixteen already packed. Column 647 below
    // belongs to the one that waits for pack_flush.
    EXPECT_EQ(word_image(600, 100, 1, 1)[0], at(600, 100));
    g::pack_flush();
    EXPECT_TRUE(upload_packs().empty());
    EXPECT_EQ(word_image(647, 107, 1, 1)[0], at(647, 107));
}

TEST_F(Coherence, FboPeekReturnsTheWords) {
    fill_pattern(7);
    const uint64_t from = gl_renderer_coh_total();
    std::vector<uint16_t> out(30 * 5, 0);
    // Nothing is flushed beforehand: the peek has to send the queued upload and bring the 16-bit
    // image up to date itself. 1000 + 24 ends exactly at the right edge, which is still allowed.
    ASSERT_EQ(gl_renderer_fbo_peek(1000, 300, 24, 5, out.data()), 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 24; ++x) EXPECT_EQ(out[y * 24 + x], at(1000 + x, 300 + y)) << x << "," << y;
    GlCoherenceEvent e{};
    ASSERT_EQ(events_of_kind(from, g::kCohPeek, &e), 1);
    EXPECT_EQ(Rect({e.x0, e.y0, e.x1, e.y1}), Rect({1000, 300, 1023, 304}));
    EXPECT_EQ(gl_renderer_fbo_peek_deferred(0, 0, 1, 1, out.data()), 1);
    EXPECT_EQ(out[0], at(0, 0));
}

struct PeekRect {
    int x, y, w, h;
};
void PrintTo(const PeekRect& r, std::ostream* os) { *os << r.x << "," << r.y << " " << r.w << "x" << r.h; }
class FboPeekOutside : public Coherence, public ::testing::WithParamInterface<PeekRect> {};

TEST_P(FboPeekOutside, ReturnsZeroAndLeavesTheBuffer) {
    const PeekRect r = GetParam();
    std::vector<uint16_t> out(4096, 0xBEEF);
    const uint64_t from = gl_renderer_coh_total();
    EXPECT_EQ(gl_renderer_fbo_peek(r.x, r.y, r.w, r.h, out.data()), 0);
    // The deferred form follows the same limits and must not write to the buffer either.
    EXPECT_EQ(gl_renderer_fbo_peek_deferred(r.x, r.y, r.w, r.h, out.data()), 0);
    EXPECT_EQ(out[0], 0xBEEF);
    EXPECT_EQ(events_of_kind(from, g::kCohPeek), 0);
}

// A rectangle must lie wholly inside VRAM, and nothing is clamped here: 1021 + 4 and 509 + 4 each
// pass the edge by one. Zero and negative sizes are refused too.
INSTANTIATE_TEST_SUITE_P(Cases, FboPeekOutside,
                         ::testing::Values(PeekRect{-1, 0, 4, 4}, PeekRect{0, -1, 4, 4}, PeekRect{1021, 0, 4, 4},
                                           PeekRect{0, 509, 4, 4}, PeekRect{0, 0, 0, 4}, PeekRect{0, 0, 4, -2},
                                           PeekRect{2000, 0, 1, 1}));

TEST_F(Coherence, VramDiffOfEqualCopiesFindsNothing) {
    fill_pattern(3);
    // Starts at a wrong value, so the check for 0 shows that the count is written even when
    // nothing differs.
    uint64_t count = 99;
    int32_t rect[4] = {};
    int32_t pos[16] = {};
    uint16_t val[16] = {};
    const uint64_t from = gl_renderer_coh_total();
    // The result is one more than the number of samples stored, so 1 means that the comparison ran
    // and found nothing.
    EXPECT_EQ(gl_renderer_vram_diff(&count, rect, pos, val), 1);
    EXPECT_EQ(count, 0u);
    // With no difference the bounds are inside out, the low corner past VRAM and the high corner
    // at -1. A caller has to look at the count before using them.
    EXPECT_EQ(Rect({rect[0], rect[1], rect[2], rect[3]}), Rect({1024, 512, -1, -1}));
    GlCoherenceEvent e{};
    ASSERT_EQ(events_of_kind(from, g::kCohDiff, &e), 1);
    EXPECT_EQ(Rect({e.x0, e.y0, e.x1, e.y1}), Rect({0, 0, 1023, 511}));
}

TEST_F(Coherence, VramDiffCountsAndBoundsPokedWords) {
    fill_pattern(4);
    send_all();
    // Three pokes in the CPU copy only.
    const uint16_t before = at(5, 7);
    at(5, 7) ^= 0x0001;
    at(900, 2) ^= 0x8000;
    at(40, 400) ^= 0x7C00;
    uint64_t count = 0;
    int32_t rect[4] = {};
    int32_t pos[16] = {};
    uint16_t val[16] = {};
    EXPECT_EQ(gl_renderer_vram_diff(&count, rect, pos, val), 2) << "one sample: the first difference";
    EXPECT_EQ(count, 3u);
    // The bounds take each limit separately: column 5 from the first poke, row 2 and column 900
    // from the second, row 400 from the third. No single poke lies on all four sides.
    EXPECT_EQ(Rect({rect[0], rect[1], rect[2], rect[3]}), Rect({5, 2, 900, 400}));
    // Row by row, the first difference is (900, 2).
    EXPECT_EQ(pos[0], 900);
    EXPECT_EQ(pos[1], 2);
    // Each sample stores two words, the GPU's and then the CPU's; their XOR is the bit that was
    // flipped.
    EXPECT_EQ(val[0] ^ val[1], 0x8000);
    EXPECT_EQ(val[1], at(900, 2));
    (void)before;

    // 2000 differences: samples at the 1st and the 978th, then 1955th.
    send_all();
    for (int i = 0; i < 2000; ++i) at(i % 1000, 100 + i / 1000) ^= 0x0421;
    // Three samples plus one. They lie 977 differences apart, at indices 0, 977 and 1954.
    EXPECT_EQ(gl_renderer_vram_diff(&count, rect, pos, val), 4);
    EXPECT_EQ(count, 2000u);
    // Index 977 is still in row 100. Index 1954 is 1000 + 954, so it lies in row 101 at column
    // 954.
    EXPECT_EQ(pos[2], 977);
    EXPECT_EQ(pos[3], 100);
    EXPECT_EQ(pos[4], 954);
    EXPECT_EQ(pos[5], 101);
}

TEST_F(Coherence, DiagReportsPendingWork) {
    g::flush_cpu_upload();
    g::up_add(10, 20, 30, 40);
    g::up_add(100, 200, 110, 210);
    g::pack_add(1, 2, 3, 4);
    g::cpu_stale_add(0, 0, 1, 1);
    int stale = 0;
    GlUploadSummary up{};
    GlPackSummary pack{};
    gl_renderer_diag(&stale, &up, &pack);
    EXPECT_EQ(stale, 1);
    EXPECT_EQ(up.count, 2);
    // The summary gives one bound around both queued rectangles, including the space between them
    // that is not queued.
    EXPECT_EQ(Rect({up.x0, up.y0, up.x1, up.y1}), Rect({10, 20, 110, 210}));
    EXPECT_EQ(pack.pending, 1);
    EXPECT_EQ(Rect({pack.x0, pack.y0, pack.x1, pack.y1}), Rect({1, 2, 3, 4}));
    // A caller may leave out any of the three outputs.
    gl_renderer_diag(nullptr, nullptr, nullptr);
}

// In dual mode the CPU copy is the one that counts, so a sync forgets the stale mark and must not
// overwrite it with GPU contents.
TEST_F(Coherence, DualModeSyncDoesNotReadTheGpuBack) {
    gl_renderer_set_cpu_auth_dual(1);
    EXPECT_TRUE(g::s_cpu_auth_dual);
    g::cpu_stale_add(0, 0, 99, 99);
    // Written by the CPU alone and never queued, so a readback would replace it.
    at(5, 5) = 0x4321;
    const uint64_t from = gl_renderer_coh_total();
    gl_renderer_sync_cpu();
    EXPECT_EQ(events_of_kind(from, g::kCohReadback), 0);
    EXPECT_FALSE(g::s_cpu_stale);
    EXPECT_EQ(at(5, 5), 0x4321);

    // Without dual mode the same request reads back.
    gl_renderer_set_cpu_auth_dual(0);
    g::cpu_stale_add(0, 0, 99, 99);
    gl_renderer_sync_cpu();
    // Counted from the same starting index as before, so a total of one also confirms that the
    // dual mode sync added none.
    EXPECT_EQ(events_of_kind(from, g::kCohReadback), 1);
}

// The mark was made under the other rule. If it survived the switch, a later readback could
// overwrite words the CPU copy now owns.
TEST_F(Coherence, SwitchingDualOnForgetsTheStaleRectangle) {
    g::cpu_stale_add(0, 0, 9, 9);
    gl_renderer_set_cpu_auth_dual(1);
    EXPECT_FALSE(g::s_cpu_stale);
    EXPECT_FALSE(g::s_cpu_stale_rect.valid);
}

// The console shows a 320x240 24-bit picture from VRAM (0, 0): 480 words a line.
void show_display(bool depth24) {
    auto& gpu = psx::gpu::g_gpu;
    gpu.display_area_x = 0;
    gpu.display_area_y = 0;
    gpu.hres2 = 0;
    gpu.hres1 = 1;
    // Both display ranges are left empty; gpu_get_display_info still reports 320 by 240, as the
    // first movie test asserts.
    gpu.h_display_x1 = gpu.h_display_x2 = 0;
    gpu.v_display_y1 = gpu.v_display_y2 = 0;
    gpu.vres = 0;
    gpu.video_mode = 0;
    // Changes the registers and nothing else. The renderer takes notice when depth24_upload_policy
    // or a call that applies it runs.
    gpu.display_depth = depth24 ? 1 : 0;
}

TEST_F(Coherence, MovieFrameUploadIntoA24BitDisplayIsNotQueued) {
    show_display(true);
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    ASSERT_EQ(d.width, 320u);
    ASSERT_EQ(d.height, 240u);
    g::flush_cpu_upload();
    g::depth24_upload_policy();
    ASSERT_TRUE(g::s_depth24_active);
    // False means that the transfer was not queued. The surfaces cannot show packed 24-bit pixels,
    // so the picture stays with the CPU copy.
    EXPECT_FALSE(g::cpu_transfer_queue(0, 0, 320, 240));
    EXPECT_TRUE(queued().empty());
    ASSERT_TRUE(g::s_scanout_band.valid);
    // The band covers the whole picture, not just the 320 words transferred: 320 pixels of 3 bytes
    // are 960 bytes, or 480 words a line.
    EXPECT_EQ(Rect({g::s_scanout_band.x0, g::s_scanout_band.y0, g::s_scanout_band.x1, g::s_scanout_band.y1}),
              Rect({0, 0, 479, 239}));
    // A texture far from the picture still goes to the GPU.
    EXPECT_TRUE(g::cpu_transfer_queue(600, 300, 64, 64));
    EXPECT_EQ(queued(), (std::vector<Rect>{{600, 300, 663, 363}}));
}

// The control for the test above: the same transfer is queued when the display is 15-bit, so the
// decision depends on the depth and not on the position.
TEST_F(Coherence, TheSameUploadInto15BitIsQueued) {
    show_display(false);
    g::flush_cpu_upload();
    g::depth24_upload_policy();
    EXPECT_FALSE(g::s_depth24_active);
    EXPECT_TRUE(g::cpu_transfer_queue(0, 0, 320, 240));
    EXPECT_EQ(queued(), (std::vector<Rect>{{0, 0, 319, 239}}));
    EXPECT_FALSE(g::s_scanout_band.valid);
}

TEST_F(Coherence, LeavingTheMovieClearsItsBandOnTheGpu) {
    fill_pattern(9);
    send_all();
    show_display(true);
    g::depth24_upload_policy();
    // The transfer stays off the GPU, so the surface still holds the old pattern where the movie
    // was shown.
    g::cpu_transfer_queue(0, 0, 320, 240);
    show_display(false);
    g::depth24_upload_policy();
    EXPECT_FALSE(g::s_depth24_active);
    EXPECT_FALSE(g::s_scanout_band.valid);
    // The GPU's band was cleared while the CPU copy still holds movie data, so the CPU copy counts
    // as outdated until ensure_cpu runs.
    EXPECT_TRUE(g::s_cpu_stale);
    const std::vector<uint16_t> pattern = vram_;
    g::ensure_cpu();
    // The band comes back cleared; the rest is untouched.
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(479, 239), 0);
    // The first word to the right of the band, and below it the first row under it: both show that
    // the clearing stopped at 479 and 239.
    EXPECT_EQ(at(480, 0), pattern[480]);
    EXPECT_EQ(at(0, 240), pattern[240 * kW]);
}

TEST_F(Coherence, UploadsPendingWhenAMovieStartsStillReachTheGpu) {
    show_display(false);
    g::depth24_upload_policy();
    g::flush_cpu_upload();
    at(700, 400) = 0x7FFF;
    // Queued while the display is 15-bit and deliberately not flushed, so it is still waiting when
    // the depth changes.
    g::up_add(700, 400, 700, 400);
    show_display(true);
    g::depth24_upload_policy();
    show_display(false);
    uint16_t word = 0;
    g::s_depth24_active = false; // as after the movie, without clearing its band
    // The word lies outside the 480 by 240 picture. Starting a movie may hold back the picture's
    // own uploads but not lose others.
    ASSERT_EQ(gl_renderer_fbo_peek(700, 400, 1, 1, &word), 1);
    EXPECT_EQ(word, 0x7FFF);
}

TEST_F(Coherence, RestageMakesTheGpuCopiesTheLoadedOne) {
    fill_pattern(5);
    send_all();
    fill_pattern(6); // a save state loaded over it
    // Queued before the restage, which has to leave the list empty because it sends the whole VRAM
    // anyway.
    g::up_add(3, 3, 4, 4);
    gl_renderer_restage_vram_after_savestate();
    EXPECT_TRUE(queued().empty());
    uint64_t count = 1;
    int32_t rect[4] = {};
    // The sample arrays may be null; the count and the bounds are still filled in.
    EXPECT_EQ(gl_renderer_vram_diff(&count, rect, nullptr, nullptr), 1);
    EXPECT_EQ(count, 0u);
}

TEST_F(Coherence, RestageWhileA24BitPictureIsShownKeepsItCpuOwned) {
    show_display(true);
    // No separate policy call is made here: the restage itself must notice the 24-bit display and
    // set up the band again.
    gl_renderer_restage_vram_after_savestate();
    EXPECT_TRUE(g::s_depth24_active);
    ASSERT_TRUE(g::s_scanout_band.valid);
    EXPECT_EQ(Rect({g::s_scanout_band.x0, g::s_scanout_band.y0, g::s_scanout_band.x1, g::s_scanout_band.y1}),
              Rect({0, 0, 479, 239}));
}

// HD texture mode: the CPU copy rules, and a pack re-sends it to the 16-bit image, through a
// pixel-unpack buffer by default or straight from host memory with PSX_GL_PBO_UPLOAD=0.
class HdModePack : public Coherence, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        // A null parameter stands for the variable being unset, which tests the default.
        if (GetParam())
            setenv("PSX_GL_PBO_UPLOAD", GetParam(), 1);
        else
            unsetenv("PSX_GL_PBO_UPLOAD");
        // The switch remembers its value, so it must be reset after the environment changes and
        // before the pipeline starts.
        g::switches::kPboUpload.reset();
        Coherence::SetUp();
    }
    void TearDown() override {
        Coherence::TearDown();
        unsetenv("PSX_GL_PBO_UPLOAD");
        // Forgets this case's setting once the variable is gone, so later tests read the default
        // again.
        g::switches::kPboUpload.reset();
    }
};

TEST_P(HdModePack, ResendsTheCpuCopyToThe16BitImage) {
    g::flush_cpu_upload();
    g::s_hd_mode = true;
    // No up_add follows, so the words can reach the 16-bit image only by the pack sending the CPU
    // copy again.
    fill_pattern(21); // written by the software rasteriser only
    std::vector<uint16_t> out(64 * 8);
    ASSERT_EQ(gl_renderer_fbo_peek(960, 500, 64, 8, out.data()), 1);
    int wrong = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x) wrong += out[y * 64 + x] != at(960 + x, 500 + y);
    EXPECT_EQ(wrong, 0);
    // The null test comes first because the next one reads the string. Unset and "1" create the
    // unpack buffer, and "0" leaves it at 0.
    EXPECT_EQ(g::s_upload_pbo != 0, GetParam() == nullptr || GetParam()[0] != '0');
    // And nothing is ever read back over it.
    g::cpu_stale_add(0, 0, 9, 9);
    const uint64_t from = gl_renderer_coh_total();
    gl_renderer_sync_cpu();
    // The stale mark was set, but in this mode it must not lead to a readback, which would replace
    // the software rasteriser's words.
    EXPECT_EQ(events_of_kind(from, g::kCohReadback), 0);
}

INSTANTIATE_TEST_SUITE_P(Switch, HdModePack, ::testing::Values(nullptr, "1", "0"));

TEST_F(Coherence, PerfDiagCountsFlushesRectanglesAndPixels) {
    setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
    g::switches::kPerfDiag.reset();
    // Sends the initial full upload before the counters are reset, so that its 524288 words stay
    // out of the figures.
    g::flush_cpu_upload();
    g::upload_stats_reset();
    g::up_add(0, 0, 15, 15);
    g::up_add(100, 100, 109, 101);
    g::flush_cpu_upload();
    // Copied before the switch is turned off and before the second reset.
    const g::UploadStats st = g::upload_stats();
    unsetenv("PSX_RUNTIME_PERF_DIAG");
    g::switches::kPerfDiag.reset();
    EXPECT_EQ(st.flushes, 1u);
    EXPECT_EQ(st.rects, 2u);
    // Both corners count: 16 * 16 = 256, and columns 100 to 109 by rows 100 to 101 make 20.
    EXPECT_EQ(st.pixels, 256u + 20u);
    // Off: nothing is kept.
    g::upload_stats_reset();
    g::up_add(0, 0, 15, 15);
    g::flush_cpu_upload();
    EXPECT_EQ(g::upload_stats().flushes, 0u);
}

TEST_F(Coherence, InvalidatePresentMarksEveryTile) {
    std::memset(g::s_present_dirty, 0, sizeof g::s_present_dirty);
    gl_renderer_invalidate_present();
    for (uint64_t row : g::s_present_dirty) EXPECT_EQ(row, ~uint64_t{0});
}

TEST_F(Coherence, ReadDisplayGivesOpaqueArgbOfTheUploadedPixels) {
    fill_pattern(11);
    send_all();
    std::vector<uint32_t> out(320 * 240, 0);
    int w = 0, h = 0;
    // The stride is in bytes and the capacity in pixels. On success the result is the number of
    // pixels written.
    ASSERT_EQ(gl_read_display_argb(8, 16, 320, 240, out.data(), 320 * 4, 320 * 240, &w, &h), 320 * 240);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    int wrong = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            // Red is in the low five bits and moves to bits 16 to 23, each channel shifted up by
            // 3: 0x001F gives 0xFFF80000. Bit 15 is ignored, so alpha is 255 with or without the
            // mask bit.
            const uint16_t v = at(8 + x, 16 + y);
            const uint32_t want =
                0xFF000000u | ((v & 31u) << 3) << 16 | (((v >> 5) & 31u) << 3) << 8 | (((v >> 10) & 31u) << 3);
            wrong += out[y * 320 + x] != want;
        }
    EXPECT_EQ(wrong, 0);
}

struct ReadCase {
    const char* what;
    // The stride is in bytes, while the capacity is in pixels.
    int x, y, w, h, stride, capacity;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }
class ReadDisplayRefuses : public Coherence, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadDisplayRefuses, ReturnsZero) {
    const ReadCase& c = GetParam();
    std::vector<uint32_t> out(700 * 500, 0xABCDEF01u);
    EXPECT_EQ(gl_read_display_argb(c.x, c.y, c.w, c.h, out.data(), c.stride, c.capacity, nullptr, nullptr), 0)
        << c.what;
    // Refusal must come before writing starts, so the caller's buffer keeps its contents.
    EXPECT_EQ(out[0], 0xABCDEF01u);
}

// A 320 by 240 read needs 76800 pixels and a stride of at least 1280 bytes that is a multiple of
// 4. A stride of 1400 is valid but spreads the rows 350 pixels apart, so the last row would end
// past a capacity of 76800. 800 + 320 passes the right edge of VRAM.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadDisplayRefuses,
    ::testing::Values(ReadCase{"capacity one short", 0, 0, 320, 240, 1280, 320 * 240 - 1},
                      ReadCase{"stride below the width", 0, 0, 320, 240, 1276, 700 * 500},
                      ReadCase{"stride not a multiple of 4", 0, 0, 320, 240, 1282, 700 * 500},
                      ReadCase{"wide stride, capacity of tight rows", 0, 0, 320, 240, 1400, 320 * 240},
                      ReadCase{"outside VRAM", 800, 0, 320, 240, 1280, 700 * 500},
                      ReadCase{"negative x", -1, 0, 8, 8, 32, 64}, ReadCase{"zero height", 0, 0, 8, 0, 32, 64}),
    case_name<ReadCase>);

TEST_F(Coherence, ReadDisplayWithoutABufferReturnsZero) {
    EXPECT_EQ(gl_read_display_argb(0, 0, 8, 8, nullptr, 32, 64, nullptr, nullptr), 0);
    EXPECT_EQ(gl_renderer_capture_display_hires(nullptr, 32, 0, 0, 8, 8), 0);
}

class ReadDisplayAt2x : public Coherence {
  protected:
    void SetUp() override { start(2); }
};

TEST_F(ReadDisplayAt2x, NeedsFourTimesThePixels) {
    ASSERT_EQ(g::s_scale, 2);
    fill_pattern(12);
    send_all();
    std::vector<uint32_t> out(640 * 480, 0);
    // The area is given in native pixels but the output is at scale 2, so 640 * 480 pixels and a
    // stride of 2560 bytes are needed. One pixel or one stride step less is refused.
    EXPECT_EQ(gl_read_display_argb(0, 0, 320, 240, out.data(), 2560, 640 * 480 - 1, nullptr, nullptr), 0);
    EXPECT_EQ(gl_read_display_argb(0, 0, 320, 240, out.data(), 2556, 640 * 480, nullptr, nullptr), 0);
    int w = 0, h = 0;
    ASSERT_EQ(gl_read_display_argb(0, 0, 320, 240, out.data(), 2560, 640 * 480, &w, &h), 640 * 480);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // Each native pixel becomes a 2x2 block.
    const uint16_t v = at(3, 5);
    const uint32_t want =
        0xFF000000u | ((v & 31u) << 3) << 16 | (((v >> 5) & 31u) << 3) << 8 | (((v >> 10) & 31u) << 3);
    // Native (3, 5) covers columns 6 and 7 of rows 10 and 11; the two checks take opposite corners
    // of that block.
    EXPECT_EQ(out[10 * 640 + 6], want);
    EXPECT_EQ(out[11 * 640 + 7], want);
}

// The debug server's high-resolution read: rows of width x S pixels, so the caller gives
// only the capacity.
TEST_F(ReadDisplayAt2x, TheHighResolutionReadTakesRowsOfTheScaledWidth) {
    fill_pattern(13);
    send_all();
    std::vector<uint32_t> out(640 * 480, 0);
    int w = 0, h = 0;
    // The capacity counts scaled pixels here too, so one short of 307200 is refused.
    EXPECT_EQ(gl_renderer_read_display_hires(0, 0, 320, 240, out.data(), 640 * 480 - 1, &w, &h), 0);
    EXPECT_EQ(gl_renderer_read_display_hires(0, 0, 0, 240, out.data(), 640 * 480, &w, &h), 0);
    ASSERT_EQ(gl_renderer_read_display_hires(0, 0, 320, 240, out.data(), 640 * 480, &w, &h), 640 * 480);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    const uint16_t v = at(300, 200);
    const uint32_t want =
        0xFF000000u | ((v & 31u) << 3) << 16 | (((v >> 5) & 31u) << 3) << 8 | (((v >> 10) & 31u) << 3);
    // Native (300, 200) starts at column 600 of row 400. A point far from the origin would show a
    // wrong row length, because the error adds up with each row.
    EXPECT_EQ(out[400 * 640 + 600], want);
    EXPECT_EQ(out[401 * 640 + 601], want);
}

TEST_F(Coherence, CaptureOfA24BitDisplayComesFromTheCpuCopy) {
    show_display(true);
    // In 24-bit mode a pixel takes three bytes, low byte first, so these words put 0x11, 0x22 and
    // 0x33 into the first pixel.
    at(0, 0) = 0x2211;
    at(1, 0) = 0x0033;
    // The two buffers start with different values, so they can be equal only if both were written.
    std::vector<uint32_t> out(320 * 240, 0), soft(320 * 240, 1);
    const int n = gl_renderer_capture_display_hires(out.data(), 320 * 4, 0, 0, 320, 240);
    // The capture applied the depth policy by itself, since the test changed nothing but the
    // display registers.
    EXPECT_TRUE(g::s_depth24_active);
    // The GPU surfaces cannot hold 24-bit pixels: the software conversion answers.
    EXPECT_EQ(n, sw_render_display_hires(soft.data(), 320 * 4, 0, 0, 320, 240));
    EXPECT_GT(n, 0);
    EXPECT_EQ(out, soft);
}

} // namespace
