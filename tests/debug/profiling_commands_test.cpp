// The profiling and trace commands over their owners' own recording paths: the phase
// sampler's samples, the guest cycle profile's samples, parity events, the fingerprint
// record, the recorded frame and the crossing probe.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/debug_reply.h"
#include "debug/server/debug_server.h"
#include "debug/rings/frame_record.h"
#include "debug/timing/guest_cycle_profile.h"
#include "debug/server/output_path.h"
#include "debug/rings/parity_trace.h"
#include "debug/timing/phase_sampler.h"
#include "machine/core/host_time.h"
#include "machine/cpu/trace/crossing_probe.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/kernel/idle_skip.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"
#include "support/temp_dir.h"

namespace {

using psx::debug::run_request;

using vdz_test::reply;

struct GcpRing : ::testing::Test {
    vdz_test::TempDir dir;
    void SetUp() override {
        psx::debug::guest_cycle_profile_clear();
        psx::debug::output_folder_set(dir.path());
        const uint32_t saved = g_psx_last_fn_entry;
        const uint64_t saved_frame = s_frame_count;
        // function entries 0x80011000 (weights 1 + 2 + 4) and 0x80012000 (weight 3), frames 0..3
        const struct {
            uint32_t fn, weight;
        } samples[] = {{0x80011000u, 1}, {0x80012000u, 3}, {0x80011000u, 2}, {0x80011000u, 4}};
        for (size_t i = 0; i < std::size(samples); ++i) {
            s_frame_count = i;
            g_psx_last_fn_entry = samples[i].fn;
            psx::debug::guest_cycle_profile_sample(1000 * (i + 1), samples[i].weight);
        }
        g_psx_last_fn_entry = saved;
        s_frame_count = saved_frame;
    }
    void TearDown() override { psx::debug::guest_cycle_profile_clear(); }
};

TEST_F(GcpRing, EmptyPathAndNoKeyIsTheHeadAlone) {
    const auto j = reply(R"({"cmd":"gcp_ring","id":1,"path":""})");
    EXPECT_EQ(j.size(), 9u) << j; // id, ok and the seven head members
    EXPECT_EQ(j["total"], 4);
    EXPECT_EQ(j["capacity"], 524288);
    EXPECT_EQ(j["oldest_frame"], 0);
    EXPECT_EQ(j["newest_frame"], 3);
    EXPECT_EQ(j["oldest_cycle"], 1000);
    EXPECT_EQ(j["newest_cycle"], 4000);
}

TEST_F(GcpRing, AnyOtherKeyLetterAggregatesByFunctionEntry) {
    auto j = reply(R"({"cmd":"gcp_ring","id":2,"key":"x"})");
    EXPECT_EQ(j["key"], "x");
    EXPECT_EQ(j["rows"], 4);
    EXPECT_EQ(j["weight"], 10);
    EXPECT_EQ(j["drops"], 0);
    ASSERT_EQ(j["top"].size(), 2u) << j;
    EXPECT_EQ(j["top"][0]["addr"], "0x80011000");
    EXPECT_EQ(j["top"][0]["weight"], 7);
    EXPECT_DOUBLE_EQ(j["top"][0]["share"].get<double>(), 0.7);
    EXPECT_EQ(j["top"][1]["addr"], "0x80012000");
    // a frame window: frames 1..2 only
    j = reply(R"({"cmd":"gcp_ring","id":3,"key":"fn","frame_lo":1,"frame_hi":2,"top":1})");
    EXPECT_EQ(j["rows"], 2);
    EXPECT_EQ(j["weight"], 5);
    ASSERT_EQ(j["top"].size(), 1u);
    EXPECT_EQ(j["top"][0]["addr"], "0x80012000");
}

TEST_F(GcpRing, CsvGoesIntoTheOutputFolderOnly) {
    auto j = reply(R"({"cmd":"gcp_ring","id":4,"path":"prof/gcp.csv","frame_lo":1})");
    EXPECT_EQ(j["rows"], 3) << j;
    EXPECT_EQ(j["weight"], 9);
    std::ifstream in(dir / "prof" / "gcp.csv");
    std::string header, row;
    ASSERT_TRUE(std::getline(in, header));
    EXPECT_EQ(header, "seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp");
    int rows = 0;
    while (std::getline(in, row)) ++rows;
    EXPECT_EQ(rows, 3);

    const std::string outside = (dir.path().parent_path() / "gcp_escape.csv").string();
    for (const std::string& path : {std::string("../gcp_escape.csv"), outside}) {
        j = reply("{\"cmd\":\"gcp_ring\",\"id\":5,\"path\":\"" + path + "\"}");
        EXPECT_EQ(j["ok"], false) << path;
        EXPECT_EQ(j["error"], "path outside the debug output folder") << path;
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST(ParityCommands, TransitionsFoldRunsOfEqualDispatches) {
    parity_trace_reset();
    parity_trace_config(0, 0, 0, 0, nullptr, 0);
    parity_trace_arm(1);
    const auto read = [](void*, uint32_t) -> uint32_t { return 0; };
    for (int i = 0; i < 10; ++i) parity_trace_record(0, 0x80010000u, 0x80020000u, 0x801FFF00u, 0, read, nullptr);
    parity_trace_record(1, 0x80010100u, 0x80020000u, 0x801FFF00u, 0, read, nullptr);
    auto j = reply(R"({"cmd":"parity_dump","id":1,"transitions":1})");
    EXPECT_EQ(j["count"], 11);
    ASSERT_EQ(j["emitted"], 2) << j;
    EXPECT_EQ(j["entries"][0]["reps"], 10);
    EXPECT_EQ(j["entries"][0]["seq"], 9); // the last of the ten
    EXPECT_EQ(j["entries"][0]["kind"], "dispatch");
    EXPECT_EQ(j["entries"][0]["w"].size(), 6u);
    EXPECT_EQ(j["entries"][1]["reps"], 1);
    j = reply(R"({"cmd":"parity_dump","id":2,"count":3})");
    EXPECT_EQ(j["emitted"], 3);
    EXPECT_EQ(j["entries"][0]["seq"], 8);

    j = reply(R"({"cmd":"parity_ctl","id":3,"reset":1,"arm":0})");
    EXPECT_EQ(j["total"], 0);
    EXPECT_EQ(j["armed"], 0);
    j = reply(R"({"cmd":"parity_ctl","id":4,"arm":2})");
    EXPECT_EQ(j["armed"], 0) << "a value outside 0 and 1 changes nothing";
}

TEST(FrameRecordCommands, FingerprintArmAndRecordFrameDisarm) {
    EXPECT_EQ(run_request(R"({"cmd":"frame_fingerprint","id":7,"reset_on_load":1})"), "{\"id\":7,\"ok\":true,\"armed\":1}\n");
    psx::debug::frame_record_arm(12);
    auto j = reply(R"({"cmd":"record_frame","id":8,"frame":-5})");
    EXPECT_EQ(j["armed_frame"], -1);
    EXPECT_EQ(psx::debug::frame_record().count, 0u);
    EXPECT_TRUE(psx::debug::frame_record().accesses.empty());
    j = reply(R"({"cmd":"record_frame_dump","id":9})");
    EXPECT_EQ(j["frame"], -1);
    EXPECT_EQ(j["total"], 0);
    EXPECT_EQ(j["entries"].size(), 0u);
    EXPECT_EQ(reply(R"({"cmd":"record_frame","id":10,"frame":30})")["armed_frame"], 30);
    psx::debug::frame_record_reset();
}

TEST(CrossingProbeCommands, EmptyWatchListCarriesTheNote) {
    psx::crossing_probe_reset_for_tests();
    auto j = reply(R"({"cmd":"xprobe_watch","id":1})");
    EXPECT_EQ(j["count"], 0);
    EXPECT_EQ(j["watching"], nlohmann::json::array());
    EXPECT_EQ(j["note"], "no targets watched - the xprobe watched dump will be empty regardless of what the game calls; "
                         "pass targets=0x... to watch");
    j = reply(R"({"cmd":"xprobe_watch","id":2,"targets":"0x80010000,0x80020000"})");
    EXPECT_EQ(j["count"], 2);
    EXPECT_EQ(j["watching"], nlohmann::json({"0x00010000", "0x00020000"})); // kept physical
    EXPECT_FALSE(j.contains("note"));
    psx::crossing_probe_reset_for_tests();
}

TEST(ShortcutCommands, OutOfSetValuesLeaveTheSwitchAlone) {
    const int32_t saved = g_idle_skip_enabled;
    EXPECT_EQ(reply(R"({"cmd":"idle_skip","id":1,"enable":1})")["enabled"], 1);
    EXPECT_EQ(reply(R"({"cmd":"idle_skip","id":2,"enable":2})")["enabled"], 1);
    EXPECT_EQ(reply(R"({"cmd":"idle_skip","id":3,"enable":0})")["enabled"], 0);
    g_idle_skip_enabled = saved;
    const auto ce = reply(R"({"cmd":"ce_profile","id":4})");
    EXPECT_EQ(ce["ce"]["cur_frame"], 4294967295u);
    EXPECT_EQ(ce["ce"]["frames"], nlohmann::json::array());
}

} // namespace
