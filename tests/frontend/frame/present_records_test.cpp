/*
 * Checks what is kept about presented frames: two fixed-size history rings, a single pending
 * screenshot request, and the JSON text for stack samples and display timing. The rings are read
 * by a running index that never wraps, so an index already overwritten or not yet written is
 * refused. All this state belongs to the process, and the expected totals count from zero, so the
 * fixture starts each test with a fresh session. The writers are held to their buffer size by
 * marker bytes placed behind it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "frame_test_support.h"
#include "devices/spu/spu_shadow.h"
#include "gpu/video_timing.h"

namespace {

using namespace psx::frontend;

class PresentRecords : public ::testing::Test {
  protected:
    void SetUp() override { frame_test::fresh_session(false); }
    void TearDown() override { frame_test::fresh_session(true); }
};

TEST_F(PresentRecords, ThePresentRingHoldsTheLast4096) {
    // The index goes in as the picture width, so a record read back tells which commit it came
    // from.
    for (int i = 0; i < 5000; ++i) present_ring_commit(1, 320, 240, i);
    EXPECT_EQ(present_ring_total(), 5000u);
    PresentRecord r{};
    // 5000 commits less 4096 slots leaves 904 as the oldest index still held; 903 has been
    // overwritten.
    EXPECT_EQ(present_ring_get(903, &r), 0);
    ASSERT_EQ(present_ring_get(904, &r), 1);
    EXPECT_EQ(r.picture_width, 904);
    ASSERT_EQ(present_ring_get(4999, &r), 1);
    EXPECT_EQ(r.picture_width, 4999);
    EXPECT_EQ(present_ring_get(5000, &r), 0); // not written yet
    // Pins the record's layout: a new or wider field that changes the size must be a deliberate
    // choice.
    EXPECT_EQ(sizeof(PresentRecord), 28u);
}

TEST_F(PresentRecords, TheLoadTransitionRingHoldsTheLast512) {
    for (uint32_t i = 0; i < 600; ++i) {
        LoadTransitionRecord t{};
        t.frame = i;
        load_transition_push(&t);
    }
    LoadTransitionRecord t{};
    // 600 pushes less 512 slots: 88 is the oldest left.
    EXPECT_EQ(load_transition_get(87, &t), 0);
    ASSERT_EQ(load_transition_get(88, &t), 1);
    EXPECT_EQ(t.frame, 88u);
    EXPECT_EQ(load_transition_get(600, &t), 0);
}

TEST_F(PresentRecords, ASecondShotRequestReplacesTheFirstAndATakeEmptiesIt) {
    ASSERT_EQ(present_shot_request("/tmp/first.png"), 1);
    ASSERT_EQ(present_shot_request("/tmp/second.png"), 1);
    char path[64];
    ASSERT_EQ(present_shot_take(path, sizeof path), 1);
    EXPECT_STREQ(path, "/tmp/second.png");
    EXPECT_EQ(present_shot_take(path, sizeof path), 0);
}

TEST_F(PresentRecords, ShotRequestsThatCannotBeMetAreRefused) {
    const std::string long_path(512, 'a');
    EXPECT_EQ(present_shot_request(nullptr), 0);
    EXPECT_EQ(present_shot_request(""), 0);
    EXPECT_EQ(psx_video_telemetry_capture(long_path.c_str(), 0), 0);
    // One character fewer is accepted, so 511 characters is the longest path a capture takes; 512
    // is refused, not cut.
    EXPECT_EQ(psx_video_telemetry_capture(long_path.substr(1).c_str(), 0), 1);
    psx::startup::session_values().headless = true;
    EXPECT_EQ(present_shot_request("/tmp/x.png"), 0);
    // Headless is switched off again so that the next refusal is down to the presenter alone.
    psx::startup::session_values().headless = false;
    psx::startup::session_values().vk_presenter = true;
    EXPECT_EQ(present_shot_request("/tmp/x.png"), 0);
}

TEST_F(PresentRecords, ALongShotPathIsKeptTo511Characters) {
    const std::string long_path(600, 'b');
    // Unlike a telemetry capture, a shot request accepts a path that is too long and shortens it.
    ASSERT_EQ(present_shot_request(long_path.c_str()), 1);
    char path[1024];
    ASSERT_EQ(present_shot_take(path, sizeof path), 1);
    EXPECT_EQ(std::strlen(path), 511u);
}

TEST_F(PresentRecords, TakingIntoNoRoomLeavesTheShotPending) {
    ASSERT_EQ(present_shot_request("/tmp/shot.png"), 1);
    char small[5];
    EXPECT_EQ(present_shot_take(nullptr, 10), 0);
    EXPECT_EQ(present_shot_take(small, 0), 0);
    EXPECT_EQ(present_shot_take(small, -1), 0);
    // Five bytes hold four characters and the terminator, so the path is cut to "/tmp". The
    // request survived the three refused takes before it.
    ASSERT_EQ(present_shot_take(small, sizeof small), 1);
    EXPECT_STREQ(small, "/tmp");
}

TEST_F(PresentRecords, AFinishedShotCountsAndReportsItsResult) {
    // Any nonzero result reads back as 1, and the sequence number also counts failed shots.
    present_shot_done(5);
    EXPECT_EQ(present_shot_seq(), 1u);
    EXPECT_EQ(present_shot_ok(), 1);
    present_shot_done(0);
    EXPECT_EQ(present_shot_seq(), 2u);
    EXPECT_EQ(present_shot_ok(), 0);
}

constexpr const char* kFreshStackProfile =
    "{\"now\":{\"f\":0,\"kb\":0},\"max_kb\":0,\"stride\":128,\"count\":0,\"samples\":[]}";

TEST_F(PresentRecords, AFreshStackProfileHasNoSamples) {
    char json[256];
    EXPECT_EQ(stack_profile_json(json, sizeof json), static_cast<int>(std::strlen(kFreshStackProfile)));
    EXPECT_STREQ(json, kFreshStackProfile);
}

// The writers never go past size: a guard of marker bytes behind the given size stays.
struct Guarded {
    char bytes[4096];
    Guarded() { std::memset(bytes, 0x5A, sizeof bytes); }
    bool untouched_from(size_t at) const {
        for (size_t i = at; i < sizeof bytes; ++i)
            if (bytes[i] != 0x5A) return false;
        return true;
    }
};

TEST_F(PresentRecords, AShortBufferGetsATerminatedCutAndTheFullLength) {
    // The stride is 128 frames, and 1000 / 128 gives 7 whole strides, hence the count of 7 below.
    for (uint64_t f = 1; f <= 1000; ++f) stack_profile_note_frame(f);
    for (size_t size : {1u, 10u, 20u, 47u, 48u, 60u}) {
        Guarded g;
        const int n = stack_profile_json(g.bytes, size);
        // As with snprintf, a return value at or above the size tells the caller that the text was
        // cut.
        EXPECT_GT(n, static_cast<int>(size)) << size;
        EXPECT_EQ(std::strlen(g.bytes), size - 1) << size;
        EXPECT_TRUE(g.untouched_from(size)) << size;
    }
    // Samples go in only while 48 characters stay free for the closing text.
    const char* without_samples =
        "{\"now\":{\"f\":1000,\"kb\":0},\"max_kb\":0,\"stride\":128,\"count\":7,\"samples\":[]}";
    Guarded g;
    // The text without samples is 72 characters, 70 of them before the closing brackets. A
    // 100-byte buffer has only 30 left at that point, under the 48 needed, so no sample goes in
    // and the returned length covers none.
    EXPECT_EQ(stack_profile_json(g.bytes, 100), static_cast<int>(std::strlen(without_samples)));
    EXPECT_STREQ(g.bytes, without_samples);
    Guarded none;
    // Size 0 leaves no room even for a terminator: nothing is written, but the length is still
    // reported.
    EXPECT_EQ(stack_profile_json(none.bytes, 0), static_cast<int>(std::strlen(without_samples)));
    EXPECT_TRUE(none.untouched_from(0));
}

TEST_F(PresentRecords, TheTimingJsonOfAFreshNtscSession) {
    psx_video_timing_set_pal(0);
    spu_shadow_reset(); // as boot leaves it: unity gain
    char json[4096];
    const int n = psx_display_timing_json(json, sizeof json);
    // No swap yet: timing not measured, the 64 gap buckets empty.
    std::string swaps = "\"measured\":0,\"gap_ms\":[0";
    for (int i = 1; i < 64; ++i) swaps += ",0";
    swaps += "]";
    EXPECT_EQ(std::string(json),
              "\"pal\":0,\"guest_hz\":59.940000,\"pacer_hz\":59.940000,\"host_hz\":0.000,"
              "\"vsync_requested\":1,\"swap_requested\":0,\"vsync_owns_clock\":0,\"fast_forward\":0,"
              "\"spu_hq_enabled\":0,\"spu_hq_proven\":0,\"spu_hq_reverts\":0,\"spu_hq_correlation\":0.000000,"
              "\"spu_hq_level_ratio\":0.000000,\"spu_hq_gain\":1.000000,\"fast_forward_target\":4.0,"
              "\"fast_forward_toggle_mode\":0,\"swaps\":{" +
                  swaps + "}");
    EXPECT_EQ(n, static_cast<int>(std::strlen(json)));
    // The writer gives bare members for a caller to place inside its own object, so braces are
    // added before parsing.
    const auto parsed = nlohmann::json::parse("{" + std::string(json) + "}");
    EXPECT_EQ(parsed["pal"], 0);

    for (size_t size : {1u, 16u, 200u}) {
        Guarded g;
        // The length returned is the same for every size here, so a caller can measure first and
        // allocate after.
        EXPECT_EQ(psx_display_timing_json(g.bytes, size), n) << size;
        EXPECT_EQ(std::strlen(g.bytes), size - 1) << size;
        EXPECT_TRUE(g.untouched_from(size)) << size;
    }
}

// The widescreen view a present record copies, as a test sets it.
PresentWsView g_ws_view;
void fake_ws_view(PresentWsView* out) { *out = g_ws_view; }

TEST_F(PresentRecords, ARecordCopiesTheWidescreenViewClampedToItsFields) {
    struct Case {
        const char* what;
        PresentWsView view;
        uint32_t frame;
        int32_t since_tag;
        uint16_t nw_extra, gte, ovh;
        uint8_t veto;
    };
    PresentWsView plain;
    plain.cur_frame = 1000;
    plain.last_tag_frame = 990;
    plain.game_mode = 1;
    plain.present_native_43 = 1;
    plain.nw_extra = 64;
    plain.gte_verts = 1234;
    plain.ovh_prims = 56;
    plain.backdrop_veto = true;
    PresentWsView big = plain;
    big.cur_frame = 0x1'0000'0005ull;   // the record keeps the low 32 bits
    big.last_tag_frame = 0;             // 4,294,967,301 frames ago does not fit
    big.nw_extra = -8;                  // negative reads 0
    big.gte_verts = 70000;              // saturated
    // Exactly the largest 16-bit value: it must pass unchanged, next to 70000, which is held at
    // the same 65535.
    big.ovh_prims = 65535;
    big.backdrop_veto = false;
    PresentWsView ahead = plain;
    ahead.last_tag_frame = 1010; // a tag ahead of the frame counts back
    const Case cases[] = {
        {"plain", plain, 1000, 10, 64, 1234, 56, 1},
        {"beyond the fields", big, 5, 0x7FFFFFFF, 0, 65535, 65535, 0},
        {"a tag ahead", ahead, 1000, -10, 64, 1234, 56, 1},
    };
    set_present_ws_view_source(fake_ws_view);
    for (const Case& c : cases) {
        // Set before the commit, because the record takes its copy of the view during that call.
        g_ws_view = c.view;
        const PresentRecord* r = present_ring_commit(2, 320, 240, 384);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->frame, c.frame) << c.what;
        EXPECT_EQ(r->display_width, 320) << c.what;
        EXPECT_EQ(r->lines, 240) << c.what;
        EXPECT_EQ(r->picture_width, 384) << c.what;
        EXPECT_EQ(r->kind, 2) << c.what;
        EXPECT_EQ(r->fallback, 0) << c.what;
        EXPECT_EQ(r->game_mode, 1) << c.what;
        EXPECT_EQ(r->native_43, 1) << c.what;
        EXPECT_EQ(r->frames_since_tag, c.since_tag) << c.what;
        EXPECT_EQ(r->nw_extra, c.nw_extra) << c.what;
        EXPECT_EQ(r->gte_verts, c.gte) << c.what;
        EXPECT_EQ(r->ovh_prims, c.ovh) << c.what;
        EXPECT_EQ(r->backdrop_veto, c.veto) << c.what;
    }
}

} // namespace
