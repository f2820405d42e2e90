// The interpreter run report over hand-made PC tables: the hottest list, places, the split
// at game entry, and the fixed failures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "debug/reports/interp_report.h"
#include "machine/seams/debug.h"

namespace {

// Builds a small PC table by hand, wraps it in a report input and compares the JSON that
// psx_interp_report_json writes with totals worked out from the rows. The input points into the
// test's own vector, so that vector has to stay alive and keep its size until the report is made.
// The test for the time after game entry first runs the two preload functions, which move the
// counts so far into a snapshot; the report then subtracts that snapshot from the current
// counters.
PsxDirtyPcEntry entry(uint32_t pc, uint64_t hits, uint64_t entries = 1, uint64_t insns = 4) {
    PsxDirtyPcEntry e = {};
    e.pc = pc;
    e.dispatches = hits;
    e.distinct = entries;
    e.instructions = insns;
    return e;
}

// The floors cut the address space into kernel below 0x10000, text from there to 0x13000 and
// overlay from 0x13000 up. The vector is taken by non-const reference because the input keeps a
// raw pointer to its rows; a push_back after this call could leave that pointer dangling.
PsxInterpReportInput input_over(std::vector<PsxDirtyPcEntry>& table) {
    PsxInterpReportInput in = {};
    in.kernel_end = 0x10000;
    in.text_floor = 0x10000;
    in.overlay_floor = 0x13000;
    in.table = table.data();
    in.table_size = static_cast<uint32_t>(table.size());
    // Five different values, 100 to 104, so two counters swapped in the report would show. Index 0
    // comes out as blocks_run and index 1 as insns_run.
    for (int i = 0; i < 5; ++i) in.interpreter[i] = 100 + i;
    // Row 0 is reported as above_kernel and row 1 as kernel; the second index is the miss reason,
    // here 2 for stale_bytes and 0 for miss_cached.
    in.loader_misses[0][2] = 7;
    in.loader_misses[1][0] = 3;
    return in;
}

// Uses EXPECT because gtest's ASSERT macros need a void function. On failure n is -1, which would
// turn into a huge length, so it is replaced by 0 and the parse of the empty text then fails the
// test.
std::string report(const PsxInterpReportInput& in) {
    std::vector<char> buf(1 << 16);
    const int n = psx_interp_report_json(buf.data(), static_cast<int>(buf.size()), &in);
    EXPECT_GT(n, 0);
    return std::string(buf.data(), n > 0 ? n : 0);
}

TEST(InterpReport, TheHottestAreTheTopThirtyTwoWithEqualHitsLowerPcFirst) {
    std::vector<PsxDirtyPcEntry> table;
    // Hits rise with the address, 10 at 0x80012000 up to 49 at 0x8001209C, so the table order is
    // the reverse of the expected one and the report has to sort.
    for (uint32_t i = 0; i < 40; ++i) table.push_back(entry(0x80012000 + 4 * i, 10 + i));
    table.push_back(entry(0x80011004, 49)); // ties with the hottest (10 + 39), lower pc
    table.push_back(entry(0, 500));         // no pc: neither counted nor listed
    table.push_back(entry(0x80011000, 0));  // no hits
    const PsxInterpReportInput in = input_over(table);
    const auto j = nlohmann::json::parse(report(in));
    const auto& hot = j["per_address"]["hottest"];
    ASSERT_EQ(hot.size(), 32u);
    EXPECT_EQ(hot[0]["pc"], "0x80011004");
    EXPECT_EQ(hot[1]["pc"], "0x8001209C");
    EXPECT_EQ(hot[0]["hits"], 49);
    EXPECT_EQ(hot[31]["hits"], 19); // 41 hit entries; the 9 coldest (10..18) fall out
    EXPECT_EQ(hot[0]["place"], "text");
    // 43 rows went in; the one with pc 0 and the one without hits are left out, though the first
    // has the most hits of all.
    EXPECT_EQ(j["per_address"]["addresses"], 41);
    EXPECT_EQ(j["per_address"]["by_place"]["text"]["addresses"], 41);
    EXPECT_EQ(j["per_address"]["hottest_max"], 32);
}

TEST(InterpReport, BeforeGameEntryTheSplitIsZeroAndThePreloadIsTheCurrentState) {
    // Places go by the address without its segment bits: 0x80020000 counts as 0x20000, past the
    // overlay floor, and 0x500 is kernel. The overlay total is therefore 5 + 2 = 7.
    std::vector<PsxDirtyPcEntry> table = {entry(0xBFC00180, 5), entry(0x00000500, 3), entry(0x80020000, 2)};
    const PsxInterpReportInput in = input_over(table);
    const std::string text = report(in);
    const auto j = nlohmann::json::parse(text);
    // The input's preload is all zero, so no game entry has been recorded and the counters have
    // nothing to be split by.
    for (const char* k : {"blocks_run", "insns_run", "aborts", "guard_yields", "native_handoffs"})
        EXPECT_EQ(j["interpreter_after_game_entry"][k], 0) << k;
    EXPECT_EQ(j["per_address"]["preload"]["game_started"], 0);
    EXPECT_EQ(j["per_address"]["preload"]["addresses"], 0);
    EXPECT_EQ(j["per_address"]["preload"]["interpreter"], j["interpreter"]);
    EXPECT_EQ(j["loader_miss_preload"], j["loader_miss"]);
    EXPECT_EQ(j["loader_miss"]["above_kernel"]["stale_bytes"], 7);
    EXPECT_EQ(j["loader_miss"]["kernel"]["miss_cached"], 3);
    EXPECT_EQ(j["loader_miss_after_game_entry"]["above_kernel"]["stale_bytes"], 0);
    // 0x1FC00180 is outside RAM's text and overlay floors: an overlay place by the rule
    EXPECT_EQ(j["per_address"]["by_place"]["kernel"]["hits"], 3);
    EXPECT_EQ(j["per_address"]["by_place"]["overlay"]["hits"], 7);
    EXPECT_EQ(text.rfind("\n  }"), text.size() - 4) << "nests at the report's second level";
}

TEST(InterpReport, AfterGameEntryTheSnapshotSplitsTheCounters) {
    std::vector<PsxDirtyPcEntry> table = {entry(0x00000500, 30, 2), entry(0x80011000, 20, 1)};
    PsxPcTablePreload preload = {};
    // The second value, 400, is deliberately above the 101 that input_over reports, to reach the
    // case where the snapshot exceeds the current counter.
    const uint64_t counters[5] = {40, 400, 1, 2, 3};
    uint64_t misses[2][11] = {};
    misses[0][2] = 5;
    // The counters have to be stored before the close, since the close freezes the snapshot.
    psx_interp_preload_counters(&preload, counters, misses);
    // Adds the rows to the snapshot by place, using the same floors as input_over, and zeroes
    // their hits so that the table counts afresh from game entry.
    psx_interp_preload_close(table.data(), 2, 0x10000, 0x10000, 0x13000, 77, &preload);
    EXPECT_EQ(table[0].pc, 0x500u) << "the pc stays";
    EXPECT_EQ(table[0].dispatches, 0u);
    // a second counters call after the close changes nothing
    const uint64_t later[5] = {999, 999, 999, 999, 999};
    psx_interp_preload_counters(&preload, later, nullptr);
    // The kernel row stays at zero hits, so the report's own address count is 1 while the snapshot
    // keeps 2.
    table[1].dispatches = 4; // what the game ran since
    PsxInterpReportInput in = input_over(table);
    in.preload = preload;
    const auto j = nlohmann::json::parse(report(in));
    EXPECT_EQ(j["per_address"]["preload"]["game_started"], 1);
    EXPECT_EQ(j["per_address"]["preload"]["frame"], 77);
    EXPECT_EQ(j["per_address"]["preload"]["addresses"], 2);
    EXPECT_EQ(j["per_address"]["preload"]["by_place"]["kernel"]["hits"], 30);
    EXPECT_EQ(j["per_address"]["preload"]["by_place"]["text"]["entries"], 1);
    EXPECT_EQ(j["interpreter_after_game_entry"]["blocks_run"], 60);  // 100 - 40
    EXPECT_EQ(j["interpreter_after_game_entry"]["insns_run"], 0);    // 101 < 400: not smaller, so 0
    // 7 misses now less the 5 in the snapshot.
    EXPECT_EQ(j["loader_miss_after_game_entry"]["above_kernel"]["stale_bytes"], 2);
    EXPECT_EQ(j["loader_miss_preload"]["above_kernel"]["stale_bytes"], 5);
    EXPECT_EQ(j["per_address"]["addresses"], 1);
}

TEST(InterpReport, AnEmptyListAndTheFailures) {
    // Four zeroed rows: the table has a size but nothing to list.
    std::vector<PsxDirtyPcEntry> table(4);
    const PsxInterpReportInput in = input_over(table);
    const std::string text = report(in);
    EXPECT_NE(text.find("\"hottest\": []},"), std::string::npos) << text;
    // The old content shows that a report too long for the buffer leaves an empty string behind,
    // not a cut piece of JSON or the earlier text.
    char small[64] = "junk";
    EXPECT_EQ(psx_interp_report_json(small, sizeof small, &in), -1);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(psx_interp_report_json(small, 0, &in), -1);
    EXPECT_EQ(psx_interp_report_json(nullptr, 64, &in), -1);
    EXPECT_EQ(psx_interp_report_json(small, sizeof small, nullptr), -1);
}

TEST(InterpReport, AfterEntryRuleAndReasonNames) {
    EXPECT_EQ(psx_interp_after_entry(10, 4, 1), 6u);
    EXPECT_EQ(psx_interp_after_entry(10, 4, 0), 0u);
    // 3 - 4 would wrap around in unsigned arithmetic, so a counter below its snapshot gives 0. The
    // third argument tells whether the game has been entered; with 0 there is no difference to
    // report.
    EXPECT_EQ(psx_interp_after_entry(3, 4, 1), 0u);
    EXPECT_STREQ(psx_interp_miss_reason_name(0), "miss_cached");
    // Reasons run from 0 to 10, matching the 11 columns of the miss table; numbers on either side
    // get the fallback name.
    EXPECT_STREQ(psx_interp_miss_reason_name(10), "modified_text_load_bound");
    EXPECT_STREQ(psx_interp_miss_reason_name(11), "unknown");
    EXPECT_STREQ(psx_interp_miss_reason_name(-1), "unknown");
}

} // namespace
