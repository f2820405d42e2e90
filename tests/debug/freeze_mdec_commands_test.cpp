// The freeze check, the machine core's diagnostic rings and the MDEC and FMV state
// commands, over the rings as the machine core leaves them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "support/debug_reply.h"
#include "debug/server/debug_server.h"
#include "frontend/session/mod_presentation.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"

namespace {

using psx::debug::run_request;

using vdz_test::reply;

TEST(FreezeCommands, WindowClampAndCaptureFrame) {
    const struct {
        long long asked;
        int reported;
    } windows[] = {{0, 1}, {1000000, 65536}, {300, 300}};
    // A window out of range is pulled to the nearest limit and answered, not refused, and the
    // reply reports the size really used.
    for (const auto& c : windows) {
        const auto j = reply("{\"cmd\":\"freeze_check\",\"id\":1,\"window\":" + std::to_string(c.asked) + "}");
        EXPECT_EQ(j["window"], c.reported) << c.asked;
        EXPECT_EQ(j["hist"], nlohmann::json::array());
        EXPECT_EQ(j["fn_entry_total"], 0);
    }
    // Leaving the window out gives 256, which differs from asking for 0, since that gives 1.
    EXPECT_EQ(reply(R"({"cmd":"freeze_check","id":2})")["window"], 256);

    // The frozen flag is worked out against this global frame counter, so the test sets it to 50
    // and puts it back at the end. Frame 40 is then already passed and frame 60 is not.
    const uint64_t saved = s_frame_count;
    s_frame_count = 50;
    auto j = reply(R"({"cmd":"capture_freeze","id":3,"frame":40})");
    EXPECT_EQ(j["freeze_frame"], 40);
    EXPECT_EQ(j["frozen"], 1);
    j = reply(R"({"cmd":"capture_freeze","id":4,"frame":-5})");
    EXPECT_EQ(j["freeze_frame"], 40) << "a negative frame keeps the stored one";
    j = reply(R"({"cmd":"capture_freeze","id":5,"frame":60})");
    EXPECT_EQ(j["frozen"], 0) << "a frame still ahead";
    // Frame 0 switches the freeze off: it lies behind frame 50 as 40 did, yet frozen is 0. It also
    // leaves no freeze behind for later tests.
    j = reply(R"({"cmd":"capture_freeze","id":6,"frame":0})");
    EXPECT_EQ(j["freeze_frame"], 0);
    EXPECT_EQ(j["frozen"], 0);
    s_frame_count = saved;
}

TEST(FreezeCommands, WatchedWordRingKeepsTheLast32) {
    psx_memory_reset();
    // The sequence counts for the whole process, so the total is checked as a difference from this
    // value.
    const uint64_t before = g_d44_seq;
    for (uint32_t i = 1; i <= 40; ++i) psx_write_word(0x80079D44u, i);
    const auto j = reply(R"({"cmd":"d44_ring","id":1})");
    EXPECT_EQ(j["total"], before + 40);
    ASSERT_EQ(j["entries"].size(), 32u) << j;
    // Of the 40 writes the first 8 are overwritten, so the oldest entry left is the write of 9
    // over 8.
    EXPECT_EQ(j["entries"][0]["new"], 9);
    EXPECT_EQ(j["entries"][0]["old"], 8);
    EXPECT_EQ(j["entries"][31]["new"], 40);
    EXPECT_EQ(j["entries"][31]["seq"], j["entries"][0]["seq"].get<uint64_t>() + 31);
}

// Fills the interrupt ring by hand with sequences 0 to 4 in slots 0 to 4, frames 10 to 14 and
// addresses 4 apart. The global sequence starts at 0 so that slot and sequence agree, and is
// restored afterwards.
struct IrqRing : ::testing::Test {
    uint64_t saved_seq = 0;
    void SetUp() override {
        saved_seq = g_irqctx_seq;
        g_irqctx_seq = 0;
        for (uint32_t k = 0; k < 5; ++k) {
            IrqContextRecord& r = g_irqctx_ring[k];
            r = IrqContextRecord{};
            r.seq = k;
            r.frame = 10 + k;
            // All bits set in the unsigned field must come out of the command as -1, not as
            // 4294967295.
            r.dma_depth = static_cast<uint32_t>(-1);
            r.epc = 0x80010000u + 4 * k;
            ++g_irqctx_seq;
        }
    }
    void TearDown() override { g_irqctx_seq = saved_seq; }
};

TEST_F(IrqRing, CountAndFrameWindow) {
    // A count of 0 is raised to 1 and gives the newest record: sequence 4, at 0x80010000 + 4 * 4 =
    // 0x80010010.
    auto j = reply(R"({"cmd":"irqctx_ring","id":1,"count":0})");
    ASSERT_EQ(j["emitted"], 1) << j;
    EXPECT_EQ(j["entries"][0]["seq"], 4);
    EXPECT_EQ(j["entries"][0]["real_epc"], "0x80010010");
    EXPECT_EQ(j["entries"][0]["dma_depth"], -1);
    j = reply(R"({"cmd":"irqctx_ring","id":2,"frame_lo":100})");
    EXPECT_EQ(j["emitted"], 0);
    // The total counts what was recorded and ignores the frame filter, so it stays 5 when nothing
    // is emitted.
    EXPECT_EQ(j["total"], 5);
    EXPECT_EQ(j["entries"].size(), 0u);
    // Both frame bounds are inclusive, so 11 to 12 gives two records.
    j = reply(R"({"cmd":"irqctx_ring","id":3,"frame_lo":11,"frame_hi":12})");
    ASSERT_EQ(j["emitted"], 2);
    EXPECT_EQ(j["entries"][0]["frame"], 11);
    const auto stats = reply(R"({"cmd":"irq_exc_stats","id":4})");
    EXPECT_EQ(stats["deliveries"], 5);
    EXPECT_EQ(stats["src"].size(), 12u);
    EXPECT_TRUE(stats["src"]["lightpen"].contains("cyc"));
}

TEST(FreezeCommands, EmptyRingsAndDispatchTailSequence) {
    const uint64_t saved = g_disp_tail_seq;
    g_disp_tail_seq = 0;
    auto j = reply(R"({"cmd":"disp_ring","id":1})");
    EXPECT_EQ(j["total"], 0);
    EXPECT_EQ(j["entries"], nlohmann::json::array());
    g_disp_tail_seq = 130; // two records overwritten
    // Each record carries its slot number as the cycle, which shows which slot the command read
    // for a given sequence.
    for (uint32_t i = 0; i < PSX_DISP_TAIL_SIZE; ++i) g_disp_tail[i] = PsxDispTailEntry{i, 0x80010000u + i, 0, 0};
    // The last three of 130 records are 127, 128 and 129. With 128 slots, record 129 wraps to slot
    // 1, hence the cycle of 1 below.
    j = reply(R"({"cmd":"disp_ring","id":2,"count":3})");
    ASSERT_EQ(j["entries"].size(), 3u);
    EXPECT_EQ(j["entries"][0]["seq"], 127);
    EXPECT_EQ(j["entries"][0]["cycle"], 127); // record 127 sits in slot 127
    EXPECT_EQ(j["entries"][2]["seq"], 129);
    EXPECT_EQ(j["entries"][2]["cycle"], 1);
    g_disp_tail_seq = saved;
    j = reply(R"({"cmd":"dma_hold_ring","id":3,"count":10000})");
    // What this ring holds depends on earlier activity, so only the upper limit and the agreement
    // with emitted are checked.
    EXPECT_LE(j["entries"].size(), 4096u);
    EXPECT_EQ(j["emitted"], j["entries"].size());
}

TEST(MdecCommands, EmptyTraceAndItsWindow) {
    // Comparing the raw text also fixes the field order and the closing newline, which a parsed
    // reply would not show.
    EXPECT_EQ(run_request(R"({"cmd":"mdec_trace","id":1})"),
              "{\"id\":1,\"ok\":true,\"total\":0,\"oldest\":0,\"seq_lo\":0,\"seq_hi\":0,\"entries\":[],\"emitted\":0}\n");
    // The sequence bound may be sent as a quoted number, and it is echoed even though the trace is
    // empty.
    const auto j = reply(R"({"cmd":"mdec_trace","id":2,"seq_lo":"5"})");
    EXPECT_EQ(j["seq_lo"], 5);
    EXPECT_EQ(j["seq_hi"], 0);
    EXPECT_EQ(run_request(R"({"cmd":"mdec_trace_clear","id":3})"), "{\"id\":3,\"ok\":true}\n");
    const auto s = reply(R"({"cmd":"mdec_state","id":4})");
    EXPECT_EQ(s.size(), 24u) << s; // id, ok, the 21 fields and the trace total
    EXPECT_EQ(s["trace_total"], 0);
}

TEST(MdecCommands, FmvConfigPathIsEscaped) {
    psx::frontend::set_projection_config(psx::frontend::ProjectionConfig{});
    EXPECT_EQ(reply(R"({"cmd":"fmv_state","id":1})")["config_path"], "(null)");
    psx::frontend::ProjectionConfig c;
    c.config_path = "dir/a\"b\tc\\d.toml";
    psx::frontend::set_projection_config(c);
    const std::string text = run_request(R"({"cmd":"fmv_state","id":2})");
    EXPECT_NE(text.find(R"("config_path":"dir/a\"b\u0009c\\d.toml")"), std::string::npos) << text;
    EXPECT_EQ(nlohmann::json::parse(text)["config_path"], c.config_path);
    // A path longer than the 1,024-byte area is cut before an escape that would not fit.
    c.config_path = std::string(1022, 'x') + "\"";
    psx::frontend::set_projection_config(c);
    // The quote needs two bytes once escaped, and 1,022 + 2 would take up all 1,024, so the whole
    // escape is dropped. Half an escape would leave a lone backslash and break the JSON.
    EXPECT_EQ(reply(R"({"cmd":"fmv_state","id":3})")["config_path"], std::string(1022, 'x'));
    psx::frontend::set_projection_config(psx::frontend::ProjectionConfig{});
}

} // namespace
