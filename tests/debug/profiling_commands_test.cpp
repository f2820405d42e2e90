// The profiling and trace commands over their owners' own recording paths: the phase
// sampler's samples, the guest cycle profile's samples, parity events, the fingerprint
// record, the recorded frame and the crossing probe; and the texts of the ring dumps once
// their rings have wrapped.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/debug_reply.h"
#include "debug/server/debug_server.h"
#include "debug/rings/device_trace.h"
#include "debug/rings/frame_history.h"
#include "debug/rings/frame_record.h"
#include "debug/timing/guest_cycle_profile.h"
#include "debug/server/output_path.h"
#include "debug/rings/parity_trace.h"
#include "debug/server/server_rings.h"
#include "debug/timing/phase_sampler.h"
#include "machine/clock/guest_clock.h"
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

// ---- the ring dumps' texts over rings filled past their capacity ----

// Sets the guest clock for a test and puts it back.
struct ClockAt {
    uint64_t saved = psx_cycle_count;
    ~ClockAt() { psx_cycle_count = saved; }
};

uint32_t parity_reads(void*, uint32_t addr) {
    switch (addr) {
    case 0x108u: return 0x80007000u;      // the kernel's pointer to the current thread's pointer
    case 0x80007000u: return 0x800A0000u; // the current thread
    case 0x80010000u: return 0x11111111u; // watch 0
    case 0x80010010u: return 0x22222222u; // watch 1
    default: return 0;
    }
}

// Every parity record the fill leaves in the window ends with these watch lists: watch 1 was
// last stored by 0x80040000 at cycle 5000 of frame 7 while thread 0x800A0000 ran.
const std::string kParityWatches =
    R"("w":["0x11111111","0x22222222","0x00000000","0x00000000","0x00000000","0x00000000"],)"
    R"("wwpc":["0x00000000","0x80040000","0x00000000","0x00000000","0x00000000","0x00000000"],)"
    R"("wwcy":[0,5000,0,0,0,0],"wwf":[0,7,0,0,0,0],)"
    R"("wwt":["0x00000000","0x800A0000","0x00000000","0x00000000","0x00000000","0x00000000"]})";

// Twice the ring and three: record i at cycle 1000 + i, pc 0x80010000 + 4 * (i % 16), target
// i, a changethread but for the last four (dispatch, dispatch, dispatch, yield).
struct DebugRingDumpsParity : ::testing::Test {
    static constexpr uint64_t kTotal = 2 * PSX_PARITY_RING + 3; // 262147
    ClockAt clock;
    uint64_t saved_frame = s_frame_count;
    void SetUp() override {
        const uint32_t watch[2] = {0x80010000u, 0x80010010u};
        parity_trace_config(0, 0, 0, 0, watch, 2);
        parity_trace_reset();
        parity_trace_arm(1);
        for (uint64_t i = 0; i < kTotal; ++i) {
            s_frame_count = 9;
            psx_cycle_count = 1000 + i;
            const uint32_t kind = i + 4 < kTotal ? 1 : i + 1 < kTotal ? 0 : 3;
            parity_trace_record(kind, 0x80010000u + 4 * static_cast<uint32_t>(i % 16), 0x80020000u, 0x801FFF00u,
                                static_cast<uint32_t>(i), parity_reads, nullptr);
            if (i == 0) {
                s_frame_count = 7;
                psx_cycle_count = 5000;
                parity_trace_note_write(0x80010010u, 4, 0x80040000u);
            }
        }
    }
    void TearDown() override {
        parity_trace_arm(0);
        parity_trace_reset();
        parity_trace_config(0, 0, 0, 0, nullptr, 0);
        s_frame_count = saved_frame;
    }
};

// One entry of the fill, its numbers as the reply writes them.
std::string parity_entry(const char* seq, const char* cycle, const char* reps, const char* kind, const char* pc,
                         const char* target) {
    return std::string(R"({"seq":)") + seq + R"(,"frame":9,"cycle":)" + cycle + R"(,"reps":)" + reps +
           R"(,"kind":")" + kind + R"(","cur_tcb":"0x800A0000","pc":")" + pc +
           R"(","ra":"0x80020000","sp":"0x801FFF00","epc":"0x00000000","state":"0x00000000","target":")" + target +
           "\"," + kParityWatches;
}

TEST_F(DebugRingDumpsParity, TheLastCountOldestFirst) {
    EXPECT_EQ(run_request(R"({"cmd":"parity_dump","id":5,"count":3})"),
              R"({"id":5,"ok":true,"total":262147,"armed":1,"frozen":0,"count":3,"entries":[)" +
                  parity_entry("262144", "263144", "1", "dispatch", "0x80010000", "0x00040000") + "," +
                  parity_entry("262145", "263145", "1", "dispatch", "0x80010004", "0x00040001") + "," +
                  parity_entry("262146", "263146", "1", "yield", "0x80010008", "0x00040002") + "],\"emitted\":3}\n");
}

TEST_F(DebugRingDumpsParity, TransitionsFoldOnlyInsideTheWindow) {
    // 262143 is a dispatch too but outside the last three: the run counts two.
    EXPECT_EQ(run_request(R"({"cmd":"parity_dump","id":6,"count":3,"transitions":1})"),
              R"({"id":6,"ok":true,"total":262147,"armed":1,"frozen":0,"count":3,"entries":[)" +
                  parity_entry("262145", "263145", "2", "dispatch", "0x80010004", "0x00040001") + "," +
                  parity_entry("262146", "263146", "1", "yield", "0x80010008", "0x00040002") + "],\"emitted\":2}\n");
}

TEST_F(DebugRingDumpsParity, TheWholeRingStopsOnceTheReplyPassesItsArea) {
    // The window is 131075..262146; its changethread entries are 510 bytes after an 80-byte
    // head, so the entry that takes the reply past 12,580,864 bytes is the 24,620th (seq
    // 155694), the last written.
    const std::string text = run_request(R"({"cmd":"parity_dump","id":7})");
    const std::string head = R"({"id":7,"ok":true,"total":262147,"armed":1,"frozen":0,"count":131072,"entries":[)";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text.substr(0, 200);
    EXPECT_EQ(text.size(), 12580899u + std::string("],\"emitted\":24620}\n").size());
    const std::string first = parity_entry("131075", "132075", "1", "changethread", "0x8001000C", "0x00020003");
    EXPECT_EQ(first.size(), 510u);
    EXPECT_EQ(text.compare(head.size(), first.size(), first), 0);
    const std::string last =
        parity_entry("155694", "156694", "1", "changethread", "0x80010038", "0x0002602E") + "],\"emitted\":24620}\n";
    ASSERT_GT(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// Twice the ring and three events, event i at cycle 10,000,000 + i in frame 3: the cdrom
// line with detail 7, but for the last four (vblank 1, spu 2, cdrom 3, line 12 with 4).
struct DebugRingDumpsDevice : ::testing::Test {
    static constexpr uint64_t kTotal = 2 * uint64_t{PSX_DEVICE_TRACE_RING} + 3; // 2097155
    ClockAt clock;
    uint64_t saved_frame = s_frame_count;
    void SetUp() override {
        device_trace_reset();
        device_trace_arm(1);
        s_frame_count = 3;
        const uint32_t last_lines[4] = {0, 9, 2, 12};
        for (uint64_t i = 0; i < kTotal; ++i) {
            psx_cycle_count = 10000000 + i;
            const uint64_t from_end = kTotal - i; // 1 for the newest
            if (from_end > 4)
                device_trace_note(2, 7);
            else
                device_trace_note(last_lines[4 - from_end], static_cast<uint32_t>(5 - from_end));
        }
    }
    void TearDown() override {
        device_trace_arm(0);
        device_trace_reset();
        s_frame_count = saved_frame;
    }
};

TEST_F(DebugRingDumpsDevice, TheLastCountOldestFirstThenTheFilters) {
    const std::string all[4] = {
        R"({"seq":2097151,"cycle":12097151,"frame":3,"srcn":0,"src":"vblank","detail":1})",
        R"({"seq":2097152,"cycle":12097152,"frame":3,"srcn":9,"src":"spu","detail":2})",
        R"({"seq":2097153,"cycle":12097153,"frame":3,"srcn":2,"src":"cdrom","detail":3})",
        R"({"seq":2097154,"cycle":12097154,"frame":3,"srcn":12,"src":"?","detail":4})",
    };
    const auto reply_of = [](int id, int count, const std::string& items, int emitted) {
        return "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"total\":2097155,\"armed\":1,\"count\":" +
               std::to_string(count) + ",\"events\":[" + items + "],\"emitted\":" + std::to_string(emitted) + "}\n";
    };
    EXPECT_EQ(run_request(R"({"cmd":"devtrace_dump","id":3,"count":4})"),
              reply_of(3, 4, all[0] + "," + all[1] + "," + all[2] + "," + all[3], 4));
    // The filters apply to the last count, not to the ring: one cdrom event of four.
    EXPECT_EQ(run_request(R"({"cmd":"devtrace_dump","id":4,"count":4,"src":2})"), reply_of(4, 4, all[2], 1));
    EXPECT_EQ(run_request(R"({"cmd":"devtrace_dump","id":5,"count":4,"cyc_lo":"0xB89680"})"),
              reply_of(5, 4, all[1] + "," + all[2] + "," + all[3], 3));
    // cyc_hi is exclusive.
    EXPECT_EQ(run_request(R"({"cmd":"devtrace_dump","id":6,"count":4,"cyc_lo":"12097152","cyc_hi":"12097154"})"),
              reply_of(6, 4, all[1] + "," + all[2], 2));
    // Older events pass the window's filter but are not in the last two.
    EXPECT_EQ(run_request(R"({"cmd":"devtrace_dump","id":7,"count":2,"cyc_hi":"12097153"})"), reply_of(7, 2, "", 0));
}

TEST_F(DebugRingDumpsDevice, TheWholeRingStopsOnceTheReplyPassesItsArea) {
    // The window is 1048579..2097154 (76-byte entries after a 70-byte head): the entry that
    // takes the reply past 12,582,656 bytes is the 163,411th (seq 1211989), the last written.
    const std::string text = run_request(R"({"cmd":"devtrace_dump","id":7,"count":1048576})");
    const std::string head = R"({"id":7,"ok":true,"total":2097155,"armed":1,"count":1048576,"events":[)";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text.substr(0, 200);
    EXPECT_EQ(text.size(), 12582735u + 1u);
    const std::string first = R"({"seq":1048579,"cycle":11048579,"frame":3,"srcn":2,"src":"cdrom","detail":7},)";
    EXPECT_EQ(text.compare(head.size(), first.size(), first), 0);
    const std::string last =
        R"(,{"seq":1211989,"cycle":11211989,"frame":3,"srcn":2,"src":"cdrom","detail":7}],"emitted":163411})"
        "\n";
    ASSERT_GT(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// The fingerprint ring over 32,771 recorded frames: entry n holds frame n at cycle 100 * n,
// its words the reset words (the run changes them nowhere).
TEST(DebugRingDumpsFingerprint, OldestFirstAfterTheWrapWithTheFrameWindow) {
    ClockAt clock;
    CPUState ctx{};
    psx::debug::server_rings_allocate();
    psx::debug::frame_history_reset();
    s_frame_count = 0;
    debug_server_set_cpu(&ctx);
    for (uint64_t f = 0; f < uint64_t{psx::debug::kFingerprintRing} + 3; ++f) {
        psx_cycle_count = 100 * (f + 1);
        debug_server_record_frame();
    }
    const auto entry = [](unsigned frame) {
        return "{\"frame\":" + std::to_string(frame) +
               R"(,"wr":"0x14650fb0739d0383","pc":"0x14650fb0739d0383","wc":0,"ws":"0x0000000000000000",)"
               R"("mmio":"0x14650fb0739d0383","mc":0,"sp":"0x14650fb0739d0383","sc":0,"qc":0,"cyc":)" +
               std::to_string(100 * frame) + "}";
    };
    const std::string head = R"(,"ok":true,"total":32771,"available":32768,"entries":[)";
    // Frames 1 to 3 were overwritten: the oldest held is 4.
    EXPECT_EQ(run_request(R"({"cmd":"frame_fingerprint","id":1,"count":2})"),
              "{\"id\":1" + head + entry(4) + "," + entry(5) + "]}\n");
    EXPECT_EQ(run_request(R"({"cmd":"frame_fingerprint","id":2,"frame_lo":32770})"),
              "{\"id\":2" + head + entry(32770) + "," + entry(32771) + "]}\n");
    EXPECT_EQ(run_request(R"({"cmd":"frame_fingerprint","id":3,"frame_lo":100,"frame_hi":102,"count":2})"),
              "{\"id\":3" + head + entry(100) + "," + entry(101) + "]}\n");
    psx::debug::frame_history_reset();
    debug_server_set_cpu(nullptr);
    s_frame_count = 0;
}

} // namespace
