// The crash trace's rings and the fatal freeze dump, written into a folder of the test's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "debug/reports/crash_rings.h"
#include "debug/server/debug_server.h"
#include "debug/rings/frame_history.h"
#include "debug/reports/freeze_detect.h"
#include "debug/server/server_rings.h"
#include "machine/seams/frontend.h"
#include "support/temp_dir.h"

namespace {

TEST(CrashRings, UnknownDispatchTargetsAreCountedOncePerAddress) {
    const uint64_t before = crash_trace_unknown_seq_get();
    const uint64_t distinct = psx_unknown_dispatch_unique();
    psx_unknown_dispatch_record(0x80123450, 0x00123450, 0x80010010, 1, 2);
    psx_unknown_dispatch_record(0xA0123450, 0x00123450, 0x80010020, 3, 4);
    EXPECT_EQ(crash_trace_unknown_seq_get(), before + 2);
    EXPECT_EQ(psx_unknown_dispatch_unique(), distinct + 1);
    const PsxUnknownDispatchEntry e = crash_trace_unknown_get(before + 1);
    EXPECT_EQ(e.seq, before + 1);
    EXPECT_EQ(e.target, 0xA0123450u);
    EXPECT_EQ(e.ra, 0x80010020u);
    EXPECT_EQ(crash_trace_dispatch_seq_get(), 0u);
    EXPECT_EQ(crash_trace_dispatch_ring_get(), nullptr);
}

TEST(CrashRings, BiosCallsAndTheirDistinctPairs) {
    psx::debug::crash_rings_reset();
    psx_bioscall_record(0xA0, 0x3F, 0xBFC01000, 1, 2, 3, 4, 0x80010000);
    psx_bioscall_record(0xB0, 0x3F, 0xBFC02000, 0, 0, 0, 0, 0x80010004);
    psx_bioscall_record(0xA0, 0x3F, 0xBFC01000, 5, 6, 7, 8, 0x80010008);
    EXPECT_EQ(crash_trace_bioscall_seq_get(), 3u);
    EXPECT_EQ(crash_trace_bioscall_unique(), 2u);
    EXPECT_EQ(crash_trace_bioscall_count(0xA0, 0x3F), 2u);
    EXPECT_EQ(crash_trace_bioscall_count(0xC0, 0x3F), 0u);
    const PsxBiosCallEntry e = crash_trace_bioscall_get(2);
    EXPECT_EQ(e.a3, 8u);
    EXPECT_EQ(e.ra, 0x80010008u);
}

TEST(CrashRings, TheCallEntryProfileIsFixed) {
    char buf[512];
    ASSERT_GT(ce_profile_json(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "{\"cur_frame\":4294967295,\"cur_entries\":0,\"cur_max_kb\":0,\"trip\":{\"frame\":0,\"kb\":0,"
                      "\"base\":\"0x0\",\"dealloc\":\"0x0\",\"sp\":\"0x0\"},\"frames\":[]}");
    char small[16];
    EXPECT_EQ(ce_profile_json(small, sizeof small), 0);
}

TEST(FatalFreezeDump, OneFileOnceWithTheFatalKindAndAnEmptyHeartbeatRing) {
    vdz_test::TempDir dir;
    vdz_test::ScopedCwd cwd(dir.path());
    psx::debug::freeze_dump_reset();
    freeze_heartbeat_fatal_dump("xyzzy first");
    freeze_heartbeat_fatal_dump("second");
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_EQ(name.rfind("psx_freeze_dump_psx-runtime_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 7), "_0.json") << name;
    const std::string text = vdz_test::read_file(files[0]);
    const auto j = nlohmann::json::parse(text);
    EXPECT_EQ(j["wedge_kind"], 4);
    EXPECT_EQ(j["wedge_kind_name"], "fatal");
    EXPECT_TRUE(j["heartbeat_ring"].empty());
    EXPECT_EQ(j["caps"]["frames"], 3600);
    EXPECT_EQ(j["cpu"]["gpr"].size(), 32u);
    EXPECT_TRUE(j["ram_peeks"].contains("overlay_80165000"));
    EXPECT_EQ(text.find("xyzzy"), std::string::npos) << "the reason is not written";
    psx::debug::freeze_dump_reset();
}

// The frame-history section: the last n frames as JSON, and in the fatal dump the newest
// frames its fixed area holds, with the file still whole.
TEST(FatalFreezeDump, TheFrameHistoryGivesTheNewestFramesAndTheDumpStaysWhole) {
    CPUState ctx{};
    psx::debug::server_rings_allocate();
    psx::debug::frame_history_reset();
    s_frame_count = 0;
    debug_server_set_cpu(&ctx);
    for (int i = 0; i < 5; ++i) {
        ctx.cop0[12] = 0x100u + static_cast<uint32_t>(i);
        debug_server_record_frame();
    }
    vdz_test::TempDir dir;
    const std::filesystem::path part = dir / "history.json";
    FILE* f = std::fopen(part.c_str(), "w");
    ASSERT_NE(f, nullptr);
    debug_server_freeze_dump_frame_history_json(f, 3);
    debug_server_freeze_dump_frame_history_json(nullptr, 3);
    std::fclose(f);
    const auto frames = nlohmann::json::parse(vdz_test::read_file(part));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0]["frame"], 2);
    EXPECT_EQ(frames[2]["frame"], 4);
    EXPECT_EQ(frames[2]["sr"], "0x00000104");
    EXPECT_EQ(frames[2]["disp"].size(), 5u);

    for (int i = 5; i < 36001; ++i) debug_server_record_frame();
    vdz_test::ScopedCwd cwd(dir.path());
    psx::debug::freeze_dump_reset();
    freeze_heartbeat_fatal_dump("history");
    std::string text;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("psx_freeze_dump_", 0) == 0) text = vdz_test::read_file(e.path());
    const auto j = nlohmann::json::parse(text);
    const auto& held = j["frame_history"];
    ASSERT_FALSE(held.empty());
    EXPECT_LT(held.size(), 3600u) << "the 64 KiB area holds fewer than the cap";
    EXPECT_EQ(held.back()["frame"], 36000);
    EXPECT_EQ(held.front()["frame"], 36001 - static_cast<int>(held.size()));
    EXPECT_EQ(j["cpu"]["gpr"].size(), 32u) << "what follows the section is still there";
    psx::debug::freeze_dump_reset();
    psx::debug::frame_history_reset();
    debug_server_set_cpu(nullptr);
    s_frame_count = 0;
}

} // namespace
