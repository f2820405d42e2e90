/*
 * Drives the frame trace through its C functions and checks what comes back as records, JSON, CSV
 * and Chrome events. A record is opened, filled by the setters and committed, and the tests read
 * it back after the commit. The trace keeps its state outside the fixture, so SetUp configures and
 * resets it before each test. Time comes from a variable that the tests step by hand, which makes
 * ages and timestamps exact.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/core/env_switches.h"
#include "render_gl/passes/frame_trace.h"

namespace {

uint64_t g_now_ms = 0;
uint64_t test_clock() { return g_now_ms; }

class FrameTraceTest : public ::testing::Test {
  protected:
    // The variables must be in place before the configure call that reads them. With no capacity
    // variable the ring holds 2048 records, which the full-ring test relies on.
    void SetUp() override {
        unsetenv("PSX_FRAME_TRACE_CAP");
        setenv("PSX_FRAME_TRACE", "1", 1);
        psx_frame_trace_configure_from_env();
        psx_frame_trace_set_clock(test_clock);
        psx_frame_trace_reset();
        g_now_ms = 0;
    }
    // A capacity set by a test stays in the environment until the next SetUp clears it.
    void TearDown() override { unsetenv("PSX_FRAME_TRACE"); }

    // One committed record with some stage time, so it counts as telemetry.
    static void commit_one(uint32_t stage_us = 10) {
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_EQ(psx_frame_trace_open(), 1);
        psx_frame_trace_add(0, stage_us);
        psx_frame_trace_commit();
    }
    // Sizes the text with a null buffer, then writes it for real. The length leaves out the
    // terminator, hence n + 1 for the call and the resize that trims it. A max of 0 sets no limit:
    // a full ring lists all 2048 records.
    static std::string json(uint32_t max = 0) {
        const int n = psx_frame_trace_to_json(nullptr, 0, max);
        std::string s(static_cast<size_t>(n) + 1, '\0');
        EXPECT_EQ(psx_frame_trace_to_json(s.data(), n + 1, max), n);
        s.resize(static_cast<size_t>(n));
        return s;
    }
};

TEST_F(FrameTraceTest, CapacityFromTheEnvironment) {
    // 100 rounds up to the next power of two, 128; 100000 is held to 4096; 63 is below the
    // smallest size, 64, and ends at 2048; hexadecimal is accepted.
    const struct {
        const char* value;
        uint32_t capacity;
    } cases[] = {{"100", 128}, {"63", 2048}, {"100000", 4096}, {"64", 64}, {"0x400", 1024}, {"4096", 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("PSX_FRAME_TRACE_CAP", "2048", 1);
        psx_frame_trace_configure_from_env(); // start each case from the default
        setenv("PSX_FRAME_TRACE_CAP", c.value, 1);
        psx_frame_trace_configure_from_env();
        EXPECT_EQ(psx_frame_trace_capacity(), c.capacity);
    }
}

TEST_F(FrameTraceTest, FullRingDropsTheOldestAndListsTheNewest) {
    ASSERT_EQ(psx_frame_trace_capacity(), 2048u);
    // Sequence numbers start at 1, so 3000 commits into 2048 places drop 3000 - 2048 = 952 records
    // and leave 953 to 3000.
    for (int i = 0; i < 3000; ++i) commit_one();
    EXPECT_EQ(psx_frame_trace_committed(), 3000u);
    EXPECT_EQ(psx_frame_trace_dropped(), 952u);
    const std::string text = json();
    EXPECT_NE(text.find("\"dropped\":952"), std::string::npos);
    EXPECT_NE(text.find("{\"seq\":953,"), std::string::npos);
    EXPECT_EQ(text.find("{\"seq\":952,"), std::string::npos);
    EXPECT_NE(text.find("{\"seq\":3000,"), std::string::npos);
    std::vector<FrameTraceRecord> back(2048);
    ASSERT_EQ(psx_frame_trace_read(back.data(), 2048), 2048u);
    EXPECT_EQ(back.front().seq, 953u);
    EXPECT_EQ(back.back().seq, 3000u);
    // A smaller count selects the newest records but still returns them oldest first: 2998, 2999,
    // 3000.
    ASSERT_EQ(psx_frame_trace_read(back.data(), 3), 3u);
    EXPECT_EQ(back[0].seq, 2998u);
}

TEST_F(FrameTraceTest, PairAgeCountsFromTheLastPublishedOpen) {
    // The third age is 1080 - 1000 = 80, not 40, because the unpublished record at 1040 does not
    // move the starting point.
    const struct {
        uint64_t at_ms;
        bool published;
        uint64_t age;
    } steps[] = {{1000, true, 0}, {1040, false, 40}, {1080, false, 80}};
    for (const auto& s : steps) {
        g_now_ms = s.at_ms;
        ASSERT_EQ(psx_frame_trace_open(), 1);
        psx_frame_trace_add(1, 5);
        psx_frame_trace_result(s.published ? 1 : 0, s.published ? 7 : 0, -1, "");
        psx_frame_trace_commit();
    }
    FrameTraceRecord r[3];
    ASSERT_EQ(psx_frame_trace_read(r, 3), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r[i].pair_age_ms, steps[i].age) << i;
    EXPECT_EQ(r[0].flags & PSX_FT_PUBLISHED, PSX_FT_PUBLISHED);
    EXPECT_EQ(r[0].source, 1u);
    EXPECT_EQ(r[1].flags & PSX_FT_STALE, PSX_FT_STALE);
}

TEST_F(FrameTraceTest, OpenTimeNeverGoesBack) {
    g_now_ms = 500;
    commit_one();
    g_now_ms = 200; // a clock that stepped back
    commit_one();
    FrameTraceRecord r[2];
    ASSERT_EQ(psx_frame_trace_read(r, 2), 2u);
    // The second record keeps the 500 of the one before it instead of the clock's 200.
    EXPECT_EQ(r[1].open_ms, 500u);
}

TEST_F(FrameTraceTest, ShortBufferGetsThePrefixAndTheFullLength) {
    commit_one();
    const std::string whole = json();
    char small[10];
    // The filler leaves no zero byte in the buffer, so the string built from it ends after nine
    // characters only if the writer puts its terminator in the tenth byte.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(psx_frame_trace_to_json(small, sizeof small, 0), static_cast<int>(whole.size()));
    EXPECT_EQ(std::string(small), whole.substr(0, 9));
    // A real buffer with no room returns 0, unlike the null buffer, which asks for the length.
    EXPECT_EQ(psx_frame_trace_to_json(small, 0, 0), 0);
    EXPECT_EQ(psx_frame_trace_to_json(small, -1, 0), 0);
}

TEST_F(FrameTraceTest, NotesAreEscapedInJsonAndVerbatimInCsv) {
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_add(3, 1);
    psx_frame_trace_note("a\"b\nc\td");
    psx_frame_trace_commit();
    EXPECT_NE(json().find("\"note\":\"a\\\"b\\nc\\u0009d\""), std::string::npos) << json();
    const int n = psx_frame_trace_to_csv(nullptr, 0, 0);
    std::string csv(static_cast<size_t>(n) + 1, '\0');
    psx_frame_trace_to_csv(csv.data(), n + 1, 0);
    EXPECT_NE(csv.find(",\"a\"b\nc\td\"\n"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(csv.rfind("seq,open_ms,guest_frame", 0), 0u);
    EXPECT_NE(csv.find(",game_select,failure,note\n"), std::string::npos);
}

TEST_F(FrameTraceTest, ChromeEventsFollowEachOtherWithinARecord) {
    g_now_ms = 7;
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_add(2, 100);
    psx_frame_trace_add(5, 50);
    psx_frame_trace_commit();
    // The buffer has to hold the whole text, since the last check looks at its closing brackets.
    char buf[2048];
    psx_frame_trace_to_chrome_json(buf, sizeof buf, 0);
    const std::string text(buf);
    // The open time of 7 ms becomes 7000 microseconds; the next event starts where this one ends,
    // at 7000 + 100.
    EXPECT_NE(text.find("{\"name\":\"eye_begin_l\",\"ph\":\"X\",\"ts\":7000,\"dur\":100,"), std::string::npos) << text;
    EXPECT_NE(text.find(",{\"name\":\"eye_restore_l\",\"ph\":\"X\",\"ts\":7100,\"dur\":50,"), std::string::npos);
    EXPECT_EQ(text.rfind("{\"traceEvents\":[{", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 2), "]}");
}

TEST_F(FrameTraceTest, RecordsWithoutStageTimeCountAsMissingUnlessShed) {
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_commit();
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_attempt(3, 2, 30);
    psx_frame_trace_commit();
    FrameTraceRecord r[2];
    ASSERT_EQ(psx_frame_trace_read(r, 2), 2u);
    // The flags are compared whole: without a result call, neither record is marked stale.
    EXPECT_EQ(r[0].flags, static_cast<uint32_t>(PSX_FT_NO_TELEMETRY));
    EXPECT_EQ(r[1].flags, static_cast<uint32_t>(PSX_FT_SHED));
    EXPECT_EQ(psx_frame_trace_missing(), 1u);
}

TEST_F(FrameTraceTest, BadInputIsIgnoredCutOrSaturated) {
    ASSERT_EQ(psx_frame_trace_open(), 1);
    EXPECT_EQ(psx_frame_trace_open(), 0) << "a second open is refused";
    psx_frame_trace_add(29, 1000);
    psx_frame_trace_add(28, 0xFFFFFFF0u);
    // Times for one stage add up, and 0xFFFFFFF0 + 0x100 would wrap to 0xF0, so the sum stops at
    // 0xFFFFFFFF.
    psx_frame_trace_add(28, 0x100);
    psx_frame_trace_draw(2, 9, 9);
    psx_frame_trace_draw(1, 5, 3);
    psx_frame_trace_eye_cycles(7, 1);
    psx_frame_trace_gpu(10, 0xFFFFFFFFu);
    // Both arguments accumulate over the two calls: 10 + 6 gives the 16 texture bytes, and the
    // leak count, already at its maximum, stays there.
    psx_frame_trace_gpu(6, 5);
    psx_frame_trace_result(0, 0, -5, "a failure word longer than twenty-three");
    psx_frame_trace_commit();
    FrameTraceRecord r;
    ASSERT_EQ(psx_frame_trace_read(&r, 1), 1u);
    EXPECT_EQ(r.stages_us[28], 0xFFFFFFFFu);
    // Stage 29 is one past the last; its 1000 must not land in another slot.
    for (int s = 0; s < 28; ++s) EXPECT_EQ(r.stages_us[s], 0u) << s;
    EXPECT_EQ(r.prims_l, 0u);
    EXPECT_EQ(r.prims_r, 5u);
    EXPECT_EQ(r.prims, 5u);
    EXPECT_EQ(r.tex_prims, 3u);
    EXPECT_EQ(r.cycles_l + r.cycles_r, 0u);
    EXPECT_EQ(r.vram_leaks, 0xFFFFFFFFu);
    EXPECT_EQ(r.tex_bytes, 16u);
    EXPECT_EQ(r.eye_failed, -1);
    // The text is cut to 23 characters.
    EXPECT_EQ(std::string(r.failure), "a failure word longer t");
    EXPECT_EQ(r.flags, static_cast<uint32_t>(PSX_FT_STALE | PSX_FT_FAILED));
    EXPECT_STREQ(psx_frame_trace_stage_name(29), "?");
    EXPECT_STREQ(psx_frame_trace_stage_name(17), "pose_age");
    // Setters without an open record change nothing.
    psx_frame_trace_note("late");
    // With no record open, a commit adds nothing to the count.
    psx_frame_trace_commit();
    EXPECT_EQ(psx_frame_trace_committed(), 1u);
}

TEST_F(FrameTraceTest, FlagNamesJoinInBitOrderAndStopWhenFull) {
    // In ten bytes "stale" fits, but "stale|failed" needs 13 with its terminator, so the second
    // name is left out whole rather than cut.
    const struct {
        uint32_t flags;
        int size;
        const char* text;
    } cases[] = {
        {PSX_FT_PUBLISHED | PSX_FT_BASELINE_REUSED, 64, "published|baseline_reused"},
        {0x3FF, 256, "published|stale|shed|failed|xr_empty|scene|io|no_telemetry|baseline_reused|xr_repeat"},
        {PSX_FT_STALE | PSX_FT_FAILED, 10, "stale"},
        {0, 8, ""},
    };
    for (const auto& c : cases) {
        // The buffer starts uninitialised, so the case without flags also shows that an empty
        // string is written.
        char buf[256];
        psx_frame_trace_flag_names(c.flags, buf, c.size);
        EXPECT_STREQ(buf, c.text);
    }
}

TEST_F(FrameTraceTest, DisabledTraceRecordsNothing) {
    setenv("PSX_FRAME_TRACE", "0", 1);
    psx_frame_trace_configure_from_env();
    EXPECT_EQ(psx_frame_trace_enabled(), 0);
    EXPECT_EQ(psx_frame_trace_open(), 0);
    // Session details given while the trace is off are not kept, yet the JSON can still be
    // written.
    psx_frame_trace_session("runtime", 16666);
    EXPECT_NE(json().find("\"runtime\":\"\""), std::string::npos);
    psx_frame_trace_set_enabled(1);
    psx_frame_trace_session("gl \"rt\"", 16666);
    EXPECT_NE(json().find("\"runtime\":\"gl \\\"rt\\\"\",\"target_period_us\":16666"), std::string::npos);
}

} // namespace
