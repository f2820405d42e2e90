// The dispatch-statistics and function-filter commands run as the emulator thread runs
// them. (quit ends the process: it is tested on the real program.)
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "debug/server/debug_server.h"
#include "debug/rings/fn_filter.h"
#include "debug/server/server_rings.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"

namespace {

using psx::debug::run_request;

// Malformed text makes parse throw, which ends the calling test as a failure. The tests use this
// where single fields matter, and compare the raw string of run_request where key order, spacing
// and the closing newline count too.
nlohmann::json reply(const std::string& line) { return nlohmann::json::parse(run_request(line.c_str())); }

// The requests build on one another: the lo stored by id 2 must still be there when id 3 sends
// only hi.
TEST(FnFilterCommands, OnlyHiKeepsLoAndArms) {
    psx::debug::fn_filter_reset();
    // After the reset and this call the upper bound reads 0xFFFFFFFF, which the first reply shows
    // because that request names only lo.
    psx::debug::fn_filter_set(nullptr, nullptr);
    EXPECT_EQ(run_request("{\"cmd\":\"fn_filter\",\"id\":2,\"lo\":\"0x80010000\"}"),
              "{\"id\":2,\"ok\":true,\"lo\":\"0x80010000\",\"hi\":\"0xFFFFFFFF\",\"active\":1}\n");
    EXPECT_EQ(run_request("{\"cmd\":\"fn_filter\",\"id\":3,\"hi\":\"0x80100000\"}"),
              "{\"id\":3,\"ok\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80100000\",\"active\":1}\n");
    auto stats = reply("{\"cmd\":\"fn_stats\",\"id\":4}");
    EXPECT_EQ(stats["filter_lo"], "0x80010000");
    EXPECT_EQ(stats["filter_hi"], "0x80100000");
    EXPECT_EQ(stats["active"], 1);
    EXPECT_EQ(stats["entry_capacity"], 262144);
    // Disabling clears only the active flag. Both bounds stay stored, so a later fn_filter without
    // keys arms the old range again.
    EXPECT_EQ(run_request("{\"cmd\":\"fn_disable\",\"id\":5}"), "{\"id\":5,\"ok\":true,\"active\":0}\n");
    stats = reply("{\"cmd\":\"fn_stats\",\"id\":6}");
    EXPECT_EQ(stats["active"], 0);
    EXPECT_EQ(stats["filter_hi"], "0x80100000");
    // no key at all still arms, values as they were
    EXPECT_EQ(reply("{\"cmd\":\"fn_filter\",\"id\":7}")["active"], 1);
}

// A 0x prefix makes the text hexadecimal and plain digits are decimal, so "100" gives 100, that is
// 0x64. A bare JSON number reads the same as the quoted one, and a missing addr reads as 0.
TEST(DispatchCommands, CheckReadsItsAddressByStrtoul) {
    const struct {
        const char* args;
        const char* addr;
        // Address 0 is reported as found even while total is 0, so found alone does not show that
        // anything was dispatched.
        bool found;
    } cases[] = {
        {",\"addr\":\"0x80010000\"", "0x80010000", false},
        {"", "0x00000000", true},
        {",\"addr\":\"100\"", "0x00000064", false},
        {",\"addr\":100", "0x00000064", false},
    };
    for (const auto& c : cases) {
        const auto j = reply(std::string("{\"cmd\":\"dispatch_check\",\"id\":1") + c.args + "}");
        EXPECT_EQ(j["addr"], c.addr) << c.args;
        EXPECT_EQ(j["found"], c.found) << c.args;
        EXPECT_EQ(j["total"], 0) << c.args;
    }
    // count in the reply is the number of addresses returned, 0 here, not the 5 asked for. The
    // empty list still has a newline between its brackets.
    EXPECT_EQ(run_request("{\"cmd\":\"dispatch_tail\",\"id\":8,\"count\":5}"),
              "{\"id\":8,\"ok\":true,\"total\":0,\"count\":0,\"addrs\":[\n]}\n");
}

TEST(DispatchCommands, SegmentMissesSummaryAndTail) {
    // The miss log belongs to the whole process. It is emptied before, so that the exact totals
    // hold, and again at the end for whatever test runs next.
    psx_segment_miss_reset();
    // The first and third records share both addresses and differ in the other values, so they
    // fold into one summary row with count 2: total 3, unique 2.
    psx_segment_miss_record_kind(0x00012000, 0x80012000, 0x1, 0x2, 7, 0);
    psx_segment_miss_record_kind(0xA0001000, 0x80001000, 0x3, 0x4, 8, 1);
    psx_segment_miss_record_kind(0x00012000, 0x80012000, 0x5, 0x6, 9, 0);
    auto j = reply("{\"cmd\":\"segment_misses\",\"id\":1}");
    EXPECT_EQ(j["total"], 3);
    EXPECT_EQ(j["unique"], 2);
    ASSERT_EQ(j["summary"].size(), 2u);
    EXPECT_EQ(j["summary"][0]["pc"], "0x00012000");
    EXPECT_EQ(j["summary"][0]["count"], 2);
    EXPECT_EQ(j["summary"][1]["kind"], "bios");
    // A tail longer than the log is cut to what is there, 5 to 3. Entries run from oldest to
    // newest, so index 2 is the record made with frame 9.
    j = reply("{\"cmd\":\"segment_misses\",\"id\":2,\"tail\":5}");
    EXPECT_EQ(j["tail"], 3);
    ASSERT_EQ(j["entries"].size(), 3u);
    EXPECT_EQ(j["entries"][0]["seq"], 0);
    EXPECT_EQ(j["entries"][2]["frame"], 9);
    EXPECT_EQ(j["entries"][1]["home"], "0x80001000");
    const auto stats = reply("{\"cmd\":\"dispatch_stats\",\"id\":3}");
    EXPECT_EQ(stats["segment_miss_total"], 3);
    EXPECT_EQ(stats["segment_miss_unique"], 2);
    psx_segment_miss_reset();
}

TEST(FnRingCommands, EmptyResultsOfAFixedShape) {
    psx::debug::server_rings_allocate();
    // An absent seq_hi comes back as the total, 0. A seq_lo of 42 beyond it is echoed and gives an
    // empty window, not an error.
    EXPECT_EQ(run_request("{\"cmd\":\"fn_entry_dump\",\"id\":1,\"seq_lo\":42}"),
              "{\"id\":1,\"ok\":true,\"total\":0,\"oldest\":0,\"seq_lo\":42,\"seq_hi\":0,\"entries\":[],\"emitted\":0}\n");
    EXPECT_EQ(run_request("{\"cmd\":\"fn_entry_tail\",\"id\":2,\"count\":0}"),
              "{\"id\":2,\"ok\":true,\"total\":0,\"entries\":[],\"emitted\":0}\n");
    EXPECT_EQ(run_request("{\"cmd\":\"fn_exit_dump\",\"id\":3}"),
              "{\"id\":3,\"ok\":true,\"total\":0,\"oldest\":0,\"seq_lo\":0,\"seq_hi\":0,\"entries\":[],\"emitted\":0}\n");
    EXPECT_EQ(run_request("{\"cmd\":\"fn_clear\",\"id\":4}"), "{\"id\":4,\"ok\":true}\n");
    EXPECT_EQ(run_request("{\"cmd\":\"card_mgr_trace\",\"id\":5}"),
              "{\"id\":5,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[]}\n");
    EXPECT_EQ(run_request("{\"cmd\":\"card_mgr_clear\",\"id\":6}"), "{\"id\":6,\"ok\":true}\n");
}

} // namespace
