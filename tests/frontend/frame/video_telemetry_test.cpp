// The present cadence the presenters' reports add up to, worked out by hand from the
// intervals fed in.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "debug/timing/video_telemetry.h"

namespace {

class VideoTelemetry : public ::testing::Test {
  protected:
    void SetUp() override { psx::debug::video_telemetry_reset(); }
    void TearDown() override { psx::debug::video_telemetry_reset(); }
    // Successful presents at the given times in microseconds.
    static void presents_at(std::initializer_list<uint64_t> times) {
        for (uint64_t t : times) psx_video_telemetry_present_at(1, t);
    }
};

TEST_F(VideoTelemetry, TheFirstPresentRecordsNoIntervalAndAFailureNone) {
    PsxVideoCadence c{};
    presents_at({1000});
    psx_video_telemetry_cadence(1000, 0, &c);
    EXPECT_EQ(c.valid, 1u);
    EXPECT_EQ(c.swaps, 0u);
    psx_video_telemetry_present_at(0, 5000);
    presents_at({2000});
    psx_video_telemetry_cadence(1000, 0, &c);
    EXPECT_EQ(c.swaps, 1u);
    EXPECT_EQ(c.max_us, 1000u) << "the failed present left the last time alone";
    PsxVideoTelemetry t{};
    psx_video_telemetry_snapshot(&t);
    EXPECT_EQ(t.presents, 2u);
    EXPECT_EQ(t.failed_presents, 1u);
}

// One second at 16667 us a frame: 60 presents, 59 intervals, none a hitch; one 40 ms gap
// among them is one hitch, the largest interval and pulls the rate down.
TEST_F(VideoTelemetry, ASecondOfSteadyPresentsAndOneHitch) {
    uint64_t t = 100000;
    for (int i = 0; i < 60; ++i, t += 16667) psx_video_telemetry_present_at(1, t);
    PsxVideoCadence c{};
    psx_video_telemetry_cadence(1000, 0, &c);
    EXPECT_EQ(c.swaps, 59u);
    EXPECT_EQ(c.hitches, 0u);
    EXPECT_EQ(c.p50_us, 16667u);
    EXPECT_EQ(c.max_us, 16667u);
    EXPECT_NEAR(c.fps, 1e6 / 16667.0, 1e-9);
    EXPECT_NEAR(c.span_ms, 59 * 16.667, 1e-9);

    psx_video_telemetry_present_at(1, t - 16667 + 40000);
    psx_video_telemetry_cadence(1000, 0, &c);
    // The window takes the newest intervals up to 1000 ms: the 40 ms one and 57 of 16667 us.
    EXPECT_EQ(c.swaps, 58u);
    EXPECT_EQ(c.hitches, 1u);
    EXPECT_EQ(c.max_us, 40000u);
    EXPECT_EQ(c.mean_us, (40000u + 57u * 16667u) / 58u);
}

// A reset request answers with the current figures, reads as valid and empty until the
// next present, which empties the ring; the first new interval comes with the one after.
TEST_F(VideoTelemetry, AResetTakesEffectAtTheNextPresent) {
    presents_at({0, 10000, 20000});
    PsxVideoCadence c{};
    psx_video_telemetry_cadence(0, 1, &c);
    EXPECT_EQ(c.swaps, 2u);
    psx_video_telemetry_cadence(0, 0, &c);
    EXPECT_EQ(c.valid, 1u);
    EXPECT_EQ(c.swaps, 0u);
    presents_at({30000});
    psx_video_telemetry_cadence(0, 0, &c);
    EXPECT_EQ(c.swaps, 0u);
    presents_at({45000});
    psx_video_telemetry_cadence(0, 0, &c);
    EXPECT_EQ(c.swaps, 1u);
    EXPECT_EQ(c.max_us, 15000u);
}

// The snapshot's fields in the order the performance command lays them out.
static_assert(offsetof(PsxVideoTelemetry, failed_presents) == 8);
static_assert(offsetof(PsxVideoTelemetry, valid) == 16);
static_assert(offsetof(PsxVideoTelemetry, kind) == 20 && offsetof(PsxVideoTelemetry, scale) == 24);
static_assert(offsetof(PsxVideoTelemetry, present_seen) == 28);
static_assert(offsetof(PsxVideoTelemetry, source_w) == 32 && offsetof(PsxVideoTelemetry, viewport_h) == 52);

TEST_F(VideoTelemetry, ASnapshotBeforeAnyCompositionIsNotValid) {
    PsxVideoTelemetry t{};
    t.valid = 7;
    psx_video_telemetry_snapshot(&t);
    EXPECT_EQ(t.valid, 0u);
    EXPECT_EQ(t.present_seen, 0u);
    psx_video_telemetry_present_at(0, 10);
    psx_video_telemetry_snapshot(&t);
    EXPECT_EQ(t.valid, 0u) << "a present is no composition";
    EXPECT_EQ(t.present_seen, 1u);
    EXPECT_EQ(t.failed_presents, 1u);
    psx_video_telemetry_compose(2, 3, 320, 240, 1280, 960, 1200, 900);
    psx_video_telemetry_snapshot(&t);
    EXPECT_EQ(t.valid, 1u);
    const uint32_t got[8] = {t.kind, t.scale, t.source_w, t.source_h, t.window_w, t.window_h, t.viewport_w, t.viewport_h};
    const uint32_t want[8] = {2, 3, 320, 240, 1280, 960, 1200, 900};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << i;
}

// One second of presents 16,667 us apart: 59 intervals, 60 frames a second, no hitch.
TEST_F(VideoTelemetry, SixtyPresentsOverOneSecond) {
    for (uint64_t i = 0; i < 60; ++i) psx_video_telemetry_present_at(1, 5000000 + i * 16667);
    PsxVideoCadence c{};
    psx_video_telemetry_cadence(1000, 0, &c);
    EXPECT_EQ(c.valid, 1u);
    EXPECT_EQ(c.swaps, 59u);
    EXPECT_NEAR(c.fps, 60.0, 0.1);
    EXPECT_EQ(c.hitches, 0u);
}

TEST_F(VideoTelemetry, TheCadenceAsJson) {
    presents_at({0, 20000, 40000});
    char text[512];
    const int n = psx_video_telemetry_cadence_json(1000, 0, text, sizeof text);
    EXPECT_EQ(std::string(text),
              "\"valid\":true,\"measurement\":\"host_api_completion\",\"swaps\":2,\"span_ms\":40.0,\"fps\":50.00,"
              "\"mean_us\":20000,\"p50_us\":20000,\"p95_us\":20000,\"p99_us\":20000,\"max_us\":20000,\"hitches\":0");
    EXPECT_EQ(n, int(std::strlen(text)));
}

} // namespace
