// The launch timing ring: ordering, wrap-around, labels, parents and the C accessors.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "machine/core/launch_timing.h"

using VAVAdadizV4::HostLaunchTimingRing;
using VAVAdadizV4::HostLaunchTimingScope;

namespace {

// Runs 300 scopes through a ring that holds 256, so records 1 to 44 are overwritten and 45 to 300
// remain.
TEST(LaunchTiming, RingKeepsTheLast256OldestFirst) {
    auto ring = std::make_unique<HostLaunchTimingRing>();
    // The declaration is the whole loop body, so each scope is destroyed, and its record written,
    // before the next one opens.
    for (int i = 0; i < 300; ++i) HostLaunchTimingScope scope(HOST_LAUNCH_COMMIT, "pkg", nullptr, *ring);
    uint64_t total = 0, overwritten = 0;
    // Larger than the ring on purpose: the 256 returned is then the ring's own limit and not the
    // caller's capacity.
    std::vector<HostLaunchTimingRecord> out(300);
    EXPECT_EQ(ring->snapshot(out.data(), out.size(), &total, &overwritten), 256u);
    EXPECT_EQ(total, 300u);
    EXPECT_EQ(overwritten, 44u);
    EXPECT_EQ(out[0].seq, 45u);
    EXPECT_EQ(out[255].seq, 300u);
    // Scopes that do not nest end in the order they opened.
    EXPECT_EQ(out[0].scope_id, 45u);

    // Totals only.
    total = 0;
    // A null buffer copies nothing even with a capacity of 10, yet the total is still filled in;
    // it was zeroed above so that the 300 can only come from this call.
    EXPECT_EQ(ring->snapshot(nullptr, 10, &total, nullptr), 0u);
    EXPECT_EQ(total, 300u);
}

TEST(LaunchTiming, SnapshotOfAShortRingReturnsWhatThereIs) {
    HostLaunchTimingRing ring;
    for (int i = 0; i < 3; ++i) HostLaunchTimingScope scope(HOST_LAUNCH_RESOLVE, nullptr, nullptr, ring);
    HostLaunchTimingRecord out[10];
    // Starts at a value that cannot be right, which proves snapshot writes the 0 itself when
    // nothing was lost.
    uint64_t overwritten = 99;
    ASSERT_EQ(ring.snapshot(out, 10, nullptr, &overwritten), 3u);
    EXPECT_EQ(overwritten, 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i].seq, (uint64_t)i + 1);
    // Two of three wanted: the two most recent.
    ASSERT_EQ(ring.snapshot(out, 2, nullptr, nullptr), 2u);
    EXPECT_EQ(out[0].seq, 2u);
    EXPECT_EQ(out[1].seq, 3u);
}

TEST(LaunchTiming, LabelsAreCutAt63Characters) {
    HostLaunchTimingRing ring;
    // One label exactly at the limit and one a single character over it.
    const std::string l63(63, 'a'), l64(64, 'b');
    { HostLaunchTimingScope s(HOST_LAUNCH_COMMIT, l63.c_str(), "feat", ring); }
    { HostLaunchTimingScope s(HOST_LAUNCH_COMMIT, "pkg", l64.c_str(), ring); }
    { HostLaunchTimingScope s(HOST_LAUNCH_COMMIT, nullptr, nullptr, ring); }
    HostLaunchTimingRecord out[3];
    ASSERT_EQ(ring.snapshot(out, 3, nullptr, nullptr), 3u);
    EXPECT_EQ(std::string(out[0].package), l63);
    EXPECT_EQ(std::string(out[0].feature), "feat");
    // The flag means characters were lost: 63 fit whole and leave it at 0, while 64 are cut to 63
    // and set it.
    EXPECT_EQ(out[0].labels_truncated, 0u);
    EXPECT_EQ(std::string(out[1].feature), std::string(63, 'b'));
    EXPECT_EQ(out[1].labels_truncated, 1u);
    // A null label is stored as an empty string and does not count as cut.
    EXPECT_EQ(out[2].package[0], '\0');
    EXPECT_EQ(out[2].labels_truncated, 0u);
    // NUL-filled: nothing of an earlier record survives in the field.
    for (size_t i = 3; i < sizeof out[1].package; ++i) EXPECT_EQ(out[1].package[i], 0) << i;
}

TEST(LaunchTiming, NestedScopesNameTheirParentOnTheSameThreadOnly) {
    HostLaunchTimingRing ring;
    uint64_t outer_id = 0;
    {
        HostLaunchTimingScope outer(HOST_LAUNCH_OVERLAY_JOIN, "outer", nullptr, ring);
        // Read while the scope is open, because its record reaches the ring only when it ends.
        outer_id = outer.record().scope_id;
        {
            HostLaunchTimingScope inner(HOST_LAUNCH_OVERLAY_VERIFY, "inner", nullptr, ring);
            // Only the inner scope is marked, so the checks below also show that a child's success
            // does not carry over to its parent.
            inner.mark_ok();
        }
        // Joined while the outer scope is still open, so the missing parent comes from the other
        // thread and not from the outer scope having ended.
        std::thread([&] { HostLaunchTimingScope other(HOST_LAUNCH_DISC_HASH, "thread", nullptr, ring); }).join();
        // A scope of another ring does not count as a parent.
        HostLaunchTimingRing elsewhere;
        { HostLaunchTimingScope foreign(HOST_LAUNCH_COMMIT, "foreign", nullptr, elsewhere); }
        HostLaunchTimingRecord f;
        ASSERT_EQ(elsewhere.snapshot(&f, 1, nullptr, nullptr), 1u);
        EXPECT_EQ(f.parent_id, 0u);
    }
    { HostLaunchTimingScope after(HOST_LAUNCH_COMMIT, "after", nullptr, ring); }
    HostLaunchTimingRecord out[4];
    // The order is inner, thread, outer, after; the foreign record went to the other ring.
    ASSERT_EQ(ring.snapshot(out, 4, nullptr, nullptr), 4u);
    // Children end before their parent.
    EXPECT_STREQ(out[0].package, "inner");
    EXPECT_EQ(out[0].parent_id, outer_id);
    EXPECT_EQ(out[0].ok, 1u);
    EXPECT_EQ(out[0].stage, HOST_LAUNCH_OVERLAY_VERIFY);
    EXPECT_STREQ(out[1].package, "thread");
    EXPECT_EQ(out[1].parent_id, 0u);
    EXPECT_STREQ(out[2].package, "outer");
    EXPECT_EQ(out[2].ok, 0u);
    EXPECT_EQ(out[2].parent_id, 0u);
    // The inner scope ran wholly inside the outer one; equality is allowed because both may round
    // to the same microsecond count.
    EXPECT_GE(out[2].duration_us, out[0].duration_us);
    // The link went back to nothing when the outer scope ended.
    EXPECT_STREQ(out[3].package, "after");
    EXPECT_EQ(out[3].parent_id, 0u);
}

TEST(LaunchTiming, StageNames) {
    // Stages are given as plain numbers, so renumbering the enum fails here; 16 and -1 lie just
    // outside the named range.
    const struct {
        int stage;
        const char* name;
    } cases[] = {{0, "provider_commit"},          {1, "runtime_commit"}, {3, "disc_hash"}, {12, "overlay_join"},
                 {15, "provider_netplay_commit"}, {16, "unknown"},       {-1, "unknown"}};
    for (const auto& c : cases) EXPECT_STREQ(host_launch_timing_stage_name(c.stage), c.name) << c.stage;
}

TEST(LaunchTiming, ProcessRingThroughTheCInterface) {
    // The process ring may already hold records from earlier code in this process, so the test
    // compares against a starting total rather than a fixed count.
    uint64_t before = 0;
    host_launch_timing_snapshot(nullptr, 0, &before, nullptr);
    { HostLaunchTimingScope scope(HOST_LAUNCH_RUNTIME_COMMIT, "process"); }
    HostLaunchTimingRecord last;
    uint64_t total = 0;
    // With room for one record the newest is returned, which is why its seq must equal the total.
    ASSERT_EQ(host_launch_timing_snapshot(&last, 1, &total, nullptr), 1u);
    EXPECT_EQ(total, before + 1);
    EXPECT_EQ(last.seq, total);
    EXPECT_STREQ(last.package, "process");
}

} // namespace
