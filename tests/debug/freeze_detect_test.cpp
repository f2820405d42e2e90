// The wedge classifier, the window's function diversity, the distinct set, the dump
// policy and the dump's file name, against hand-worked windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debug/rings/debug_hooks.h"
#include "debug/reports/freeze_detect.h"

namespace {

// The defaults hold the position and both state words still, so a row that names only the two
// counters describes a machine whose registers look frozen. A row overrides one of them to show
// that a single change is enough to clear a stuck loop.
PsxProgressSample sample(uint64_t first, uint64_t second, uint64_t position = 0x80010000, uint32_t a = 1,
                         uint32_t b = 2) {
    return {first, second, position, a, b};
}

TEST(WedgeClassify, HandWorkedWindows) {
    // Rows run from the cheapest verdict to the dearest. The advance of 5 took 50 of the second
    // counter, only 10 per unit, so it is the small advance that makes it a crawl and not the
    // rate. In the stuck loop rows a diversity of 0 or 3 confirms the loop, while 9 or a negative
    // value, meaning no usable answer, does not.
    const struct {
        const char* what;
        std::vector<PsxProgressSample> window;
        int diversity;
        int kind;
    } cases[] = {
        {"no samples", {}, 0, PSX_WEDGE_NONE},
        {"one sample", {sample(5, 0)}, 0, PSX_WEDGE_NONE},
        {"first counter equal", {sample(7, 0), sample(7, 100)}, 0, PSX_WEDGE_STALLED},
        {"first counter went back", {sample(9, 0), sample(3, 100)}, 0, PSX_WEDGE_STALLED},
        {"advance of 5", {sample(100, 0), sample(105, 50)}, 0, PSX_WEDGE_CRAWLING},
        // 10 units, 300,000 of the second: 30,000 per unit.
        {"30,000 per unit", {sample(100, 0), sample(110, 300000)}, 0, PSX_WEDGE_SPINNING},
        // exactly 20,000 per unit is not over the limit
        {"20,000 per unit", {sample(100, 0), sample(110, 200000)}, 0, PSX_WEDGE_STUCK_LOOP},
        {"same words, diversity 3", {sample(100, 0), sample(150, 10), sample(200, 20)}, 3, PSX_WEDGE_STUCK_LOOP},
        {"same words, diversity 9", {sample(100, 0), sample(150, 10), sample(200, 20)}, 9, PSX_WEDGE_NONE},
        {"same words, diversity -2", {sample(100, 0), sample(200, 20)}, -2, PSX_WEDGE_NONE},
        {"position moved", {sample(100, 0), sample(200, 20, 0x80020000)}, 3, PSX_WEDGE_NONE},
        {"state word B moved", {sample(100, 0), sample(200, 20, 0x80010000, 1, 3)}, 3, PSX_WEDGE_NONE},
    };
    // The empty vector may hand over a null pointer, so a count of 0 has to be settled before any
    // sample is read.
    for (const auto& c : cases)
        EXPECT_EQ(freeze_wedge_classify(c.window.data(), static_cast<uint32_t>(c.window.size()), c.diversity, nullptr),
                  c.kind)
            << c.what;
}

// The predicate lambda captures nothing, as it must to convert to a plain function pointer, so it
// passes its arguments back to the test through these variables.
uint32_t s_span = 0, s_samples = 0;
int s_diversity = 0;

TEST(WedgeClassify, TheProgressPredicateSeesTheSpanAndCanClearAStuckLoop) {
    const PsxProgressSample window[] = {sample(100, 0), sample(130, 10), sample(140, 20)};
    // Returning 1 tells the classifier that the window did make progress, which overrides a stuck
    // loop verdict.
    auto progressed = [](uint32_t span, uint32_t samples, int diversity) {
        s_span = span;
        s_samples = samples;
        s_diversity = diversity;
        return 1;
    };
    EXPECT_EQ(freeze_wedge_classify(window, 3, 4, progressed), PSX_WEDGE_NONE);
    EXPECT_EQ(s_span, 41u); // advance 40, plus 1
    EXPECT_EQ(s_samples, 3u);
    EXPECT_EQ(s_diversity, 4);
    // The same window and diversity with a predicate that answers 0 keeps the verdict, so the
    // predicate alone made the difference above.
    EXPECT_EQ(freeze_wedge_classify(window, 3, 4, [](uint32_t, uint32_t, int) { return 0; }), PSX_WEDGE_STUCK_LOOP);
}

std::vector<std::pair<uint32_t, bool>> s_window; // value, skipped

// Stands in for a ring reader. A return of 0 means the index holds nothing and leaves both outputs
// unwritten; a skipped sample still returns 1 and is marked through skip.
int fetch(uint32_t index, uint32_t* value, int* skip) {
    if (index >= s_window.size()) return 0;
    *value = s_window[index].first;
    *skip = s_window[index].second;
    return 1;
}

TEST(WindowDiversity, CountsDistinctDeliveredValuesUpToNine) {
    s_window.clear();
    for (uint32_t i = 0; i < 12; ++i) s_window.push_back({0x80010000 + 4 * i, false});
    // Twelve different values are delivered, yet the answer stops at nine, which reads as "more
    // than eight".
    EXPECT_EQ(freeze_window_fn_diversity(0, 12, 0, fetch), 9);
    // the floor lifts the start; repeats and skipped samples do not count
    s_window = {{1, false}, {2, false}, {2, false}, {3, true}, {1, false}};
    // Index 3 is skipped and the second 2 and the last 1 are repeats, which leaves 1 and 2.
    EXPECT_EQ(freeze_window_fn_diversity(0, 5, 0, fetch), 2);
    EXPECT_EQ(freeze_window_fn_diversity(0, 5, 2, fetch), 2); // 2 and 1
    // nothing deliverable, or an empty window
    s_window = {{1, true}, {2, true}};
    // The result is -1 and not 0, so that "nothing to judge" cannot be taken for very low
    // diversity.
    EXPECT_EQ(freeze_window_fn_diversity(0, 2, 0, fetch), -1);
    EXPECT_EQ(freeze_window_fn_diversity(0, 0, 0, fetch), -1);
    // A floor equal to the end lifts the start past every index, so the window is empty although
    // its bounds are not equal.
    EXPECT_EQ(freeze_window_fn_diversity(0, 10, 10, fetch), -1);
}

TEST(DistinctSet, ReportsMoreThanEight) {
    PsxDistinctSet set = {};
    for (uint32_t v = 1; v <= 8; ++v) EXPECT_EQ(freeze_distinct_add(&set, v), 0) << v;
    // A value already held neither raises the count nor reports overflow, even with eight values
    // in the set.
    EXPECT_EQ(freeze_distinct_add(&set, 3), 0);
    EXPECT_EQ(set.count, 8u);
    EXPECT_EQ(freeze_distinct_add(&set, 9), 1);
    EXPECT_EQ(freeze_distinct_add(&set, 10), 1);
    // The count stays at nine after the tenth value, so it tells only that the limit was passed
    // and not by how much.
    EXPECT_EQ(set.count, 9u);
}

TEST(DumpPolicy, TheFirstWedgeDumpsAndItsClassIsThenDone) {
    PsxDumpPolicy p = {};
    // A return of 1 is a grant: the kind stays pending until the caller records whether the dump
    // was written, which is why each grant here is followed by a record call.
    EXPECT_EQ(freeze_dump_policy_observe(&p, PSX_WEDGE_SPINNING, 0), 1);
    EXPECT_EQ(p.pending_kind, 2u);
    freeze_dump_policy_record_result(&p, 1);
    EXPECT_EQ(p.dumps_written, 1u);
    EXPECT_EQ(p.pending_kind, 0u);
    // still in the episode: later kinds 2 and 3 give nothing
    EXPECT_EQ(freeze_dump_policy_observe(&p, PSX_WEDGE_SPINNING, 0), 0);
    EXPECT_EQ(freeze_dump_policy_observe(&p, PSX_WEDGE_CRAWLING, 0), 0);
    // the episode closes after 20 healthy ticks; the class is done, so the next is suppressed
    for (int i = 0; i < 20; ++i) freeze_dump_policy_observe(&p, PSX_WEDGE_NONE, 0);
    EXPECT_EQ(p.episode_active, 0u);
    // Crawling is refused because of the earlier spinning dump: the two kinds share one class. The
    // refusal is counted, unlike the repeats inside the first episode.
    EXPECT_EQ(freeze_dump_policy_observe(&p, PSX_WEDGE_CRAWLING, 0), 0);
    EXPECT_EQ(p.dumps_suppressed, 1u);
    // 600 healthy ticks in a row re-arm the class once
    for (int i = 0; i < 600; ++i) freeze_dump_policy_observe(&p, PSX_WEDGE_NONE, 0);
    EXPECT_EQ(p.rearmed_other, 1u);
    EXPECT_EQ(freeze_dump_policy_observe(&p, PSX_WEDGE_SPINNING, 0), 1);
    freeze_dump_policy_record_result(&p, 1);
    // More healthy ticks than the 600 that re-armed the class before, so the refusal below comes
    // from the single re-arm being used up and not from too short a wait.
    for (int i = 0; i < 620; ++i) freeze_dump_policy_observe(&p, PSX_WEDGE_NONE, 0);
    EXPECT_EQ(freeze_dump_policy_observe(&p, PSX_WEDGE_SPINNING, 0), 0) << "re-armed only once";
}

TEST(DumpPolicy, AStallInsideAnotherEpisodeIsGrantedAndThreeFailuresEndClassOne) {
    PsxDumpPolicy p = {};
    EXPECT_EQ(freeze_dump_policy_observe(&p, PSX_WEDGE_CRAWLING, 0), 1);
    freeze_dump_policy_record_result(&p, 1);
    // A stall has a class of its own, so it is granted although the crawling episode is open and
    // already dumped, and it takes the episode over.
    EXPECT_EQ(freeze_dump_policy_observe(&p, PSX_WEDGE_STALLED, 0), 1);
    EXPECT_EQ(p.episode_kind, 1u);
    freeze_dump_policy_record_result(&p, 0); // a failure closes the episode
    EXPECT_EQ(p.episode_active, 0u);
    // No healthy ticks are needed here, because the failure closed the episode and the next stall
    // can retry at once.
    EXPECT_EQ(freeze_dump_policy_observe(&p, PSX_WEDGE_STALLED, 0), 1);
    freeze_dump_policy_record_result(&p, 0);
    EXPECT_EQ(p.done_class1, 0u);
    EXPECT_EQ(freeze_dump_policy_observe(&p, PSX_WEDGE_STALLED, 0), 1);
    freeze_dump_policy_record_result(&p, 0);
    EXPECT_EQ(p.failures_class1, 3u);
    // The third failure marks the class done without a dump, which bounds the retries when the
    // file cannot be written.
    EXPECT_EQ(p.done_class1, 1u);
    EXPECT_EQ(p.dumps_failed, 3u);
    EXPECT_EQ(freeze_dump_policy_observe(&p, PSX_WEDGE_STALLED, 0), 0);
}

TEST(DumpPolicy, PausedObservationsAndOtherKindsChangeNothing) {
    PsxDumpPolicy p = {};
    const PsxDumpPolicy before = p;
    for (int kind : {0, 1, 2, 3, 5}) EXPECT_EQ(freeze_dump_policy_observe(&p, kind, 1), 0);
    EXPECT_EQ(freeze_dump_policy_observe(&p, PSX_WEDGE_FATAL, 0), 0);
    EXPECT_EQ(freeze_dump_policy_observe(&p, 17, 0), 0);
    // Comparing the whole struct also covers counters that the test does not name.
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    EXPECT_EQ(freeze_dump_policy_observe(nullptr, 2, 0), 0);
    freeze_dump_policy_record_result(&p, 1); // nothing pending
    EXPECT_EQ(p.dumps_written, 0u);
}

TEST(FreezeDumpPath, FitsOrNothing) {
    char path[128];
    ASSERT_EQ(freeze_dump_format_path(path, sizeof path, "psx-runtime", 1700000000, 0), 1);
    EXPECT_STREQ(path, "psx_freeze_dump_psx-runtime_1700000000_0.json");
    const std::string long_name(100, 'b'); // 16 + 100 + 1 + 10 + 3 + 5 bytes: over 128
    EXPECT_EQ(freeze_dump_format_path(path, sizeof path, long_name.c_str(), 1700000000, 0), 0);
    // A path that does not fit leaves an empty string, not a cut name, and also wipes the path
    // from the earlier call.
    EXPECT_STREQ(path, "");
    EXPECT_EQ(freeze_dump_format_path(path, sizeof path, nullptr, 1, 0), 0);
    EXPECT_EQ(freeze_dump_format_path(nullptr, 128, "x", 1, 0), 0);
}

} // namespace

namespace {

TEST(FreezeHeartbeat, TheBackendNameKeepsThirtyOneCharactersAndIgnoresEmpty) {
    freeze_heartbeat_start(std::string(40, 'n').c_str());
    EXPECT_EQ(std::string(freeze_heartbeat_name()), std::string(31, 'n'));
    freeze_heartbeat_start("");
    freeze_heartbeat_start(nullptr);
    EXPECT_EQ(std::string(freeze_heartbeat_name()), std::string(31, 'n'));
    // A shorter name replaces the longer one completely, with no leftover characters from the 31
    // before it.
    freeze_heartbeat_start("psx-runtime");
    EXPECT_STREQ(freeze_heartbeat_name(), "psx-runtime");
}

} // namespace
