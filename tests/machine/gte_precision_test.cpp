// The GTE's precision and correction layer: display aspect, field of view and far
// geometry on real projections, the correction table's timeline, the post-effect
// projection across threads, the field-of-view file and the draw hints.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "machine/cpu/cpu_state.h"
#include "machine/gte/gte.h"
#include "machine/gte/gte_precision.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_queries.h"
#include "machine/gte/postfx_projection.h"
#include "support/temp_dir.h"

namespace {

int answer_no() { return 0; }
int answer_yes() { return 1; }

// Only ctx belongs to a test. The aspect, field of view, dome, correction and PGXP switches take
// no context and outlive it, so a test that changes another such setting must have it put back
// here.
class Precision : public ::testing::Test {
  protected:
    CPUState ctx{};
    void SetUp() override {
        psx::gte::present_native_43_for_tests(answer_no); // widescreen presents wide
        gte_set_display_aspect(0, 0);
        gte_set_fov_scale(0, 0);
        gte_ws_set_suppress(0);
        gte_ws_set_far_threshold(900);
        gte_ws_set_dome_expand(0, 0, 0);
        pgxp_set_enabled(1);
    }
    void TearDown() override {
        psx::gte::present_native_43_for_tests(nullptr);
        psx::gte::netplay_for_tests(nullptr);
        gte_set_display_aspect(0, 0);
        gte_set_fov_scale(0, 0);
        gte_ws_set_suppress(0);
        gte_ws_set_dome_expand(0, 0, 0);
        gte_geometry_correction_set(0);
        gte_postfx_projection_enable(0);
        pgxp_set_enabled(0);
    }
    // Identity rotation, no translation or offsets, plane H; one RTPS of (vx, vy, vz).
    uint32_t rtps(int16_t vx, int16_t vy, int16_t vz, uint32_t h = 256) {
        // Registers 0, 2 and 4 carry RT11, RT22 and RT33 in their low halves. 0x1000 is 1.0 in the
        // 4.12 format, so with sf set IR1 to IR3 come out equal to the vertex.
        for (unsigned r : {0u, 2u, 4u}) gte_write_ctrl(&ctx, r, 0x1000);
        for (unsigned r : {1u, 3u, 5u, 6u, 7u, 24u, 25u}) gte_write_ctrl(&ctx, r, 0);
        gte_write_ctrl(&ctx, 26, h);
        gte_write_data(&ctx, 0, (uint16_t)vx | (uint32_t)(uint16_t)vy << 16);
        gte_write_data(&ctx, 1, (uint32_t)(int32_t)vz);
        psx_hle_gte_execute(&ctx, 0x0180001); // RTPS, sf
        return gte_read_data(&ctx, 14);
    }
    // The precise X (16.16) PGXP received for the last projection.
    int32_t precise_x() {
        int32_t x = 0;
        EXPECT_EQ(pgxp_get_gte_sxy(2, &x, nullptr), 1);
        return x;
    }
};

// H 256 over SZ3 512 divides exactly: the screen X is IR1 / 2.
TEST_F(Precision, DisplayAspectNarrowsXByThreeQuartersWhilePresentedWide) {
    EXPECT_EQ(rtps(800, 40, 512) & 0xFFFF, 400u);
    gte_set_display_aspect(16, 9); // 48:36, reduced to 4:3
    // The whole word is compared to show that Y keeps its value: 40 * 256 / 512 = 20, while X goes
    // from 400 to 400 * 3 / 4 = 300.
    EXPECT_EQ(rtps(800, 40, 512), (20u << 16) | 300u);
    psx::gte::present_native_43_for_tests(answer_yes);
    EXPECT_EQ(rtps(800, 40, 512) & 0xFFFF, 400u) << "native 4:3 is not narrowed";
}

TEST_F(Precision, FarGeometryGoesToTheDomeBranch) {
    gte_set_display_aspect(16, 9);
    gte_ws_set_suppress(1);
    gte_ws_set_dome_expand(1, 16, 9);
    // SZ3 899 is near: narrowed by 3/4.
    rtps(600, 0, 899);
    // Read in 16.16 because 600 * 256 / 899 is about 170.86 pixels, and whole pixels are too
    // coarse to tell an exact 3/4 from a near miss.
    const int32_t near_narrowed = precise_x();
    gte_set_display_aspect(0, 0);
    rtps(600, 0, 899);
    const int32_t near_plain = precise_x();
    EXPECT_EQ(near_narrowed, (int32_t)((int64_t)near_plain * 3 / 4));
    // SZ3 900 is far: widened by 48/36 instead.
    gte_set_display_aspect(16, 9);
    rtps(600, 0, 900);
    const int32_t far_wide = precise_x();
    // The reference at the same depth needs suppression, dome and aspect all off. It is about
    // 170.67 pixels, and 48/36 of that is about 227.56.
    gte_ws_set_suppress(0);
    gte_ws_set_dome_expand(0, 0, 0);
    gte_set_display_aspect(0, 0);
    rtps(600, 0, 900);
    EXPECT_EQ(far_wide, (int32_t)((int64_t)precise_x() * 48 / 36));
}

// The dome factor is width * 3 over height * 4. For 16:9 that is 48/36, but for 4:3 it is 12/12,
// so depth 1000, although beyond the threshold, projects as with the dome off.
TEST_F(Precision, DomeExpansionNoWiderThanFourThirdsStaysOneToOne) {
    gte_ws_set_dome_expand(1, 4, 3);
    rtps(600, 0, 1000);
    const int32_t x = precise_x();
    gte_ws_set_dome_expand(0, 0, 0);
    rtps(600, 0, 1000);
    EXPECT_EQ(x, precise_x());
}

// The division is in integers, so 170.67 becomes 170. Under netplay H passes through unchanged,
// and the two calls inside one capture show that the warning is printed once, not per call.
TEST_F(Precision, FieldOfViewScalesTheProjectionPlaneExceptUnderNetplay) {
    gte_set_fov_scale(1000, 1500);
    EXPECT_EQ(psx::gte::effective_h(0x100), 170u); // 256 * 1000 / 1500
    psx::gte::netplay_for_tests(answer_yes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx::gte::effective_h(0x100), 0x100u);
    EXPECT_EQ(psx::gte::effective_h(0x100), 0x100u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "vavadadiz: fov_scale ignored while netplay is active\n");
}

TEST_F(Precision, CellWrittenTwiceWithDifferentPositionsIsAConflict) {
    gte_geometry_correction_set(1);
    // The cell is keyed by the packed whole-pixel position, while the stored coordinates are
    // 16.16: 10 + 5/65536 and 10 + 9/65536 both belong to pixel 10.
    const uint32_t sxy = (20u << 16) | 10u;
    psx::gte::correction_store(sxy, (10 << 16) + 5, 20 << 16);
    int32_t x = 0, y = 0;
    EXPECT_EQ(gte_geometry_correction_lookup(sxy, &x, &y), 1);
    EXPECT_EQ(x, (10 << 16) + 5);
    psx::gte::correction_store(sxy, (10 << 16) + 9, 20 << 16);
    // With two different positions in one cell there is no single answer, so the lookup returns 0
    // instead of the later value. It still counts as a lookup, but not as a hit.
    EXPECT_EQ(gte_geometry_correction_lookup(sxy, &x, &y), 0);
    uint64_t lookups = 0, hits = 0, stale = 0, conflicts = 0;
    gte_geometry_correction_stats(&lookups, &hits, &stale, &conflicts);
    EXPECT_EQ(lookups, 2u);
    EXPECT_EQ(hits, 1u);
    EXPECT_EQ(conflicts, 1u);
}

TEST_F(Precision, GenerationWrapClearsTheTableAndRestartsAtOne) {
    gte_geometry_correction_set(1);
    psx::gte::correction_set_generation_for_tests(1);
    const uint32_t sxy = (3u << 16) | 4u;
    psx::gte::correction_store(sxy, 4 << 16, 3 << 16); // written in generation 1
    // The next invalidation steps past the largest 32-bit value. Restarting at 1 would make the
    // cell stamped 1 look current again, so the table has to be emptied at the wrap.
    psx::gte::correction_set_generation_for_tests(0xFFFFFFFFu);
    gte_precision_timeline_invalidate();
    EXPECT_EQ(psx::gte::correction_generation(), 1u);
    EXPECT_EQ(gte_geometry_correction_lookup(sxy, nullptr, nullptr), 0) << "the old cell must not come back";
}

TEST_F(Precision, RollbackRestoresTheCellAndTheGeneration) {
    gte_geometry_correction_set(1);
    const uint32_t sxy = (7u << 16) | 8u;
    psx::gte::correction_store(sxy, (8 << 16) + 1, 7 << 16);
    const uint32_t g = psx::gte::correction_generation();
    gte_precision_checkpoint_begin();
    // Three changes to one cell check that rollback returns to the +1 held at the checkpoint, not
    // to an intermediate value. Conflict state must be undone too, since a conflicted cell makes
    // the lookup return 0.
    for (int i = 2; i <= 4; ++i) psx::gte::correction_store(sxy, (8 << 16) + i, 7 << 16);
    gte_precision_timeline_invalidate();
    gte_precision_checkpoint_rollback();
    EXPECT_EQ(psx::gte::correction_generation(), g);
    int32_t x = 0;
    EXPECT_EQ(gte_geometry_correction_lookup(sxy, &x, nullptr), 1);
    EXPECT_EQ(x, (8 << 16) + 1);
}

TEST_F(Precision, PostEffectProjectionAppearsWithTheNextProjection) {
    GtePostfxProjection p{};
    rtps(10, 10, 500);
    EXPECT_EQ(gte_postfx_projection_read(&p), 0) << "disabled";
    gte_postfx_projection_enable(1);
    EXPECT_EQ(gte_postfx_projection_read(&p), 0) << "nothing published since the switch";
    gte_write_ctrl(&ctx, 24, 5 << 16);
    // H 300 differs from the default 256 of the projection made before the switch, so p.h shows
    // which of the two was published.
    rtps(10, 10, 500, 300);
    ASSERT_EQ(gte_postfx_projection_read(&p), 1);
    EXPECT_EQ(p.h, 300u);
}

TEST_F(Precision, ReaderThreadNeverSeesAMixedRecord) {
    gte_postfx_projection_enable(1);
    // Each record keeps ofx = 3 * h and ofy = -h, this first one included. As h differs between
    // publishes, fields taken from two records break the relation.
    psx::gte::postfx_publish(1, 3, -1);
    std::atomic<bool> done{false};
    std::atomic<uint64_t> reads{0}, mixed{0};
    std::thread reader([&] {
        GtePostfxProjection p{};
        while (!done.load(std::memory_order_acquire)) {
            if (!gte_postfx_projection_read(&p)) continue;
            reads.fetch_add(1, std::memory_order_relaxed);
            if (p.ofx != (int32_t)p.h * 3 || p.ofy != -(int32_t)p.h) mixed.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // The second condition keeps publishing until the reader has had a successful read, so a
    // thread that starts late cannot leave the test with nothing checked.
    for (uint32_t h = 2; h < 200000 || reads.load() == 0; ++h) psx::gte::postfx_publish(h, (int32_t)h * 3, -(int32_t)h);
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_GT(reads.load(), 0u);
    EXPECT_EQ(mixed.load(), 0u);
}

struct FovCase {
    const char* name;
    const char* text; // null: no file
    double scale;
    const char* message; // null: silent
};

TEST(ProjectionScaleFile, ReadsTheVideoScaleOrFallsBackToOne) {
    const FovCase cases[] = {
        {"integer", "[video]\nfov_scale = 2\n", 2.0, nullptr},
        {"float", "[video]\nfov_scale = 1.25\n", 1.25, nullptr},
        {"no key", "[video]\nother = 1\n", 1.0, nullptr},
        {"no table", "title = \"x\"\n", 1.0, nullptr},
        {"zero", "[video]\nfov_scale = 0\n", 1.0, "must be > 0 and <= 8"},
        {"nine", "[video]\nfov_scale = 9\n", 1.0, "must be > 0 and <= 8"},
        {"text", "[video]\nfov_scale = \"wide\"\n", 1.0, "must be a number"},
        {"video not a table", "video = 3\n", 1.0, "[video] is not a table"},
        {"malformed", "[video\nfov_scale = \n", 1.0, ""},
        {"missing file", nullptr, 1.0, ""},
    };
    vdz_test::TempDir tmp;
    for (const FovCase& c : cases) {
        const std::string path = (tmp.path() / (std::string(c.name) + ".toml")).string();
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the loader opens the file.
        if (c.text) std::ofstream(path) << c.text;
        testing::internal::CaptureStderr();
        EXPECT_DOUBLE_EQ(psx_projection_scale_load_config(path.c_str()), c.scale) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        if (!c.message) {
            EXPECT_EQ(err, "") << c.name;
        } else {
            EXPECT_EQ(err.rfind("vavadadiz: [video] fov_scale ignored (", 0), 0u) << c.name << ": " << err;
            EXPECT_NE(err.find(std::string(c.message) + "); using 1.0 (faithful)\n"), std::string::npos)
                << c.name << ": " << err;
        }
    }
}

TEST(DrawHints, OnlyWordAlignedAddressesOfTheBatchWindowAreNoted) {
    psx_zb_note_wood_batch_ot(0x800F1234u);
    EXPECT_EQ(psx_zb_wood_batch_ot(), 0x800F1234u);
    // A refused address leaves the earlier hint as it was rather than clearing it.
    psx_zb_note_wood_batch_ot(0x800F8000u); // bit 15 set
    psx_zb_note_wood_batch_ot(0x800F1236u); // not word aligned
    EXPECT_EQ(psx_zb_wood_batch_ot(), 0x800F1234u);
    psx_zb_note_wood_batch_ot_tagged(0x800F0100u, 0x574F4C47u); // "GLOW"
    psx_zb_note_wood_batch_ot(0x800F0200u);
    EXPECT_EQ(psx_zb_wood_batch_ot(), 0x800F0100u) << "a tagged address wins over the plain one";
    // 0x800F7FFC is the last aligned word with bit 15 clear, the upper edge of the window.
    psx_zb_note_sibling_ot_hint(0x800F7FFCu);
    EXPECT_EQ(psx_zb_sibling_ot_hint(), 0x800F7FFCu);
}

} // namespace
