// The run-control, frame-history and memory commands through the command table, as a
// client's line reaches them, with the per-frame record called by the test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "debug/commands/commands_memory.h"
#include "debug/server/debug_server.h"
#include "debug/rings/dirty_break.h"
#include "debug/rings/frame_history.h"
#include "debug/rings/frame_record.h"
#include "debug/rings/probe_traces.h"
#include "debug/server/server_rings.h"
#include "machine/seams/debug.h"
#include "savestate/seams/debug.h"
#include "gpu/display_pixels.h"
#include "gpu/gpu_diagnostics.h"
#include "gpu/gpu_ports.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"
#include "support/test_bios_backend.h"

namespace {

using psx::debug::run_request;

// Sends JSON lines through run_request and compares the replies as text, so key order, number
// format and the closing newline are all fixed here. The fixture gives each test a reset machine
// with the display off, frame count 0 and its own CPU state registered. Tests then change memory,
// registers or GPU state directly, call debug_server_record_frame when they need frames, and ask
// for the result by command. Frames are numbered from 0, so the first recorded frame is frame 0.
std::string ask(const std::string& line) { return run_request(line.c_str()); }
// The text goes in without JSON escaping, so it must not hold quotes or backslashes.
std::string error_of(int id, const char* text) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n";
}
// The search goes on one character after each hit, so overlapping matches count too.
size_t count_of(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// Shared set-up for the command tests. The rings and the frame counter are global to the process,
// so they are reset for each test instead of relying on what the test before left.
class DebugMachineCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        gpu_reset_state(1);
        gpu_write_gp1(0x03000001u); // display off: the display ring keeps nothing
        psx::debug::server_rings_allocate();
        psx::debug::frame_history_reset();
        psx::debug::frame_record_reset();
        psx::debug::dirty_break_reset();
        // Recording takes its frame number from this counter and advances it.
        s_frame_count = 0;
        debug_server_set_cpu(&ctx);
    }
    void TearDown() override {
        // ctx dies with the fixture, so the server must not keep its address.
        debug_server_set_cpu(nullptr);
        psx::debug::frame_record_reset();
        psx::debug::probe_traces_reset();
    }
    CPUState ctx{};
};

TEST_F(DebugMachineCommands, RemovedRunControlAnswersItsFixedTexts) {
    const struct {
        const char* cmd;
        const char* text;
    } cases[] = {
        {"pause",
         "pause is removed; query a ring buffer (fn_entry_tail, wtrace_dump, gpu_frame_dump, etc.) instead of "
         "synthesizing a snapshot"},
        {"continue", "continue is removed (pause is removed; nothing to resume)"},
        {"step",
         "step is removed; query a ring buffer over the window of interest instead of advancing N frames "
         "synchronously"},
        {"run_to_frame",
         "run_to_frame is removed; use frame_range / read_frame_ram against the live frame ring buffer instead"},
    };
    // The id of the request comes back in the reply, so the same 4 stands on both sides.
    for (const auto& c : cases)
        EXPECT_EQ(ask(std::string("{\"cmd\":\"") + c.cmd + "\",\"id\":4}"), error_of(4, c.text));
}

TEST_F(DebugMachineCommands, BadArgumentsAreRefusedWithTheirTexts) {
    // A number of -1 answers like an absent one: slot -1 gives "missing slot", while slot 12 gives
    // the range error. "saver" shows that op is compared as a whole word, not by its beginning.
    const struct {
        const char* line;
        std::string reply;
    } cases[] = {
        {R"({"cmd":"savestate","id":2,"slot":12,"op":"save"})",
         "{\"id\":2,\"ok\":false,\"error\":\"slot 12 out of range (0..11)\"}\n"},
        {R"({"cmd":"savestate","id":2,"slot":3,"op":"saver"})", error_of(2, "op must be save|load")},
        {R"({"cmd":"savestate","id":2,"slot":-1,"op":"save"})", error_of(2, "missing slot")},
        {R"({"cmd":"savestate","id":2,"slot":3})", error_of(2, "missing op")},
        {R"({"cmd":"turbo","id":2,"enabled":-1})", error_of(2, "missing enabled")},
        {R"({"cmd":"read_ram","id":2})", error_of(2, "missing addr")},
        {R"({"cmd":"write_ram","id":2,"addr":"80000000"})", error_of(2, "missing val")},
        {R"({"cmd":"dirty_break_range","id":2,"lo":"80010000","hi":"80000000"})", error_of(2, "invalid range")},
        {R"({"cmd":"get_frame","id":2,"frame":-1})", error_of(2, "missing frame")},
        {R"({"cmd":"frame_range","id":2,"start":10})", error_of(2, "missing start/end")},
        {R"({"cmd":"mem_words","id":2})", error_of(2, "missing addr")},
        {R"({"cmd":"gpu_frame_dump","id":2,"frame":-1})", error_of(2, "missing frame")},
        {R"({"cmd":"set_snapshot","id":2,"slot":4,"addr":"80010000"})", error_of(2, "invalid slot (0-3)")},
    };
    for (const auto& c : cases) EXPECT_EQ(ask(c.line), c.reply) << c.line;
}

TEST_F(DebugMachineCommands, TurboTakesEnabledThenOn) {
    // The -1 in enabled counts as absent, so "on" decides, and its 5 is reduced to 1.
    EXPECT_EQ(ask(R"({"cmd":"turbo","id":1,"enabled":-1,"on":5})"), "{\"id\":1,\"ok\":true,\"enabled\":1}\n");
    EXPECT_EQ(ask(R"({"cmd":"turbo_state","id":1})"), "{\"id\":1,\"ok\":true,\"enabled\":1}\n");
    // This also leaves turbo off; TearDown does not touch it.
    EXPECT_EQ(ask(R"({"cmd":"turbo","id":1,"enabled":0})"), "{\"id\":1,\"ok\":true,\"enabled\":0}\n");
}

TEST_F(DebugMachineCommands, RamIsReadAndWrittenThroughTheBus) {
    EXPECT_EQ(ask(R"({"cmd":"write_ram","id":1,"addr":"80001000","val":"1A5"})"), "{\"id\":1,\"ok\":true}\n");
    EXPECT_EQ(psx_read_byte(0x80001000u), 0xA5u) << "the low byte of val";
    // Little-endian memory puts AA at 0x80001004 and BB at 0x80001005. Six bytes from 0x80001000
    // are therefore the a5 written above, three zeros left by the reset, then aa and bb.
    psx_write_word(0x80001004u, 0xDDCCBBAAu);
    EXPECT_EQ(ask(R"({"cmd":"read_ram","id":1,"addr":"80001000","len":6})"),
              "{\"id\":1,\"ok\":true,\"addr\":\"0x80001000\",\"len\":6,\"hex\":\"a5000000aabb\"}\n");
    // A length of 0 is raised to 1 instead of being refused.
    EXPECT_NE(ask(R"({"cmd":"read_ram","id":1,"addr":"80001000","len":0})").find("\"len\":1,"), std::string::npos);
    // A length beyond memory is cut to the RAM size, and the reply still carries it all in a
    // single hex string.
    const std::string all = ask(R"({"cmd":"read_ram","id":1,"addr":"80000000","len":99999999})");
    EXPECT_NE(all.find("\"len\":" + std::to_string(g_psx_ram_size) + ","), std::string::npos);
    EXPECT_EQ(count_of(all, "\"hex\":\""), 1u);
    // 7 is the length of the hex key with its colon and opening quote, 3 that of the closing
    // quote, brace and newline. What is left must be two digits for each byte.
    EXPECT_EQ(all.size() - all.find("\"hex\":\"") - 7 - 3, size_t{g_psx_ram_size} * 2);
}

TEST_F(DebugMachineCommands, RegistersComeFromTheRegisteredCpu) {
    // Register i holds 0x1000 + i, so a shifted or missing entry would show: register 31 must
    // print as 0x0000101F. Register 0 is printed as stored, not forced to zero.
    for (int i = 0; i < 32; ++i) ctx.gpr[i] = 0x1000u + i;
    ctx.pc = 0x80012340u;
    const std::string r = ask(R"({"cmd":"get_registers","id":9})");
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(r.rfind("{\"id\":9,\"ok\":true,\"frame\":0,\"gpr\":[\"0x00001000\",", 0), 0u) << r;
    EXPECT_NE(r.find("\"0x0000101F\"],\"hi\":"), std::string::npos) << r;
    EXPECT_NE(r.find("\"pc\":\"0x80012340\"}"), std::string::npos) << r;
    debug_server_set_cpu(nullptr);
    EXPECT_EQ(ask(R"({"cmd":"get_registers","id":9})"), error_of(9, "no cpu"));
}

TEST_F(DebugMachineCommands, HistoryHolds36000FramesAndAnswersRanges) {
    EXPECT_EQ(ask(R"({"cmd":"history","id":1})"), "{\"id\":1,\"ok\":true,\"count\":0,\"oldest\":0,\"newest\":0}\n");
    // Records frames 0 to 36000, one more than the ring holds, so frame 0 drops out. The count in
    // the reply is the number recorded, 36001, not the number still held.
    for (int i = 0; i < 36001; ++i) {
        // Tags each frame with its own number, so a reply shows which frame it was really read
        // from.
        ctx.gpr[1] = static_cast<uint32_t>(i);
        debug_server_record_frame();
    }
    EXPECT_EQ(s_frame_count, 36001u);
    EXPECT_EQ(ask(R"({"cmd":"history","id":1})"),
              "{\"id\":1,\"ok\":true,\"count\":36001,\"oldest\":1,\"newest\":36000}\n");
    EXPECT_EQ(ask(R"({"cmd":"get_frame","id":1,"frame":0})"), error_of(1, "frame not in buffer"));
    // 36001 is the number the next frame will get; nothing is recorded under it yet.
    EXPECT_EQ(ask(R"({"cmd":"get_frame","id":1,"frame":36001})"), error_of(1, "frame not in buffer"));
    const std::string one = ask(R"({"cmd":"get_frame","id":1,"frame":1})");
    EXPECT_EQ(one.rfind("{\"id\":1,\"ok\":true,\"frame\":1,\"verify_pass\":-1,\"diff_count\":0,", 0), 0u) << one;
    EXPECT_NE(one.find("\"gpr\":[\"0x00000000\",\"0x00000001\","), std::string::npos) << "frame 1's r1" << one;
    EXPECT_NE(one.find("\"last_func\":\"(no tracking)\""), std::string::npos);

    // Both ends are included: 10 to 209 is exactly 200 frames, the most one request may ask for.
    const std::string range = ask(R"({"cmd":"frame_range","id":1,"start":10,"end":209})");
    EXPECT_EQ(count_of(range, "{\"frame\":"), 200u);
    EXPECT_EQ(ask(R"({"cmd":"frame_range","id":1,"start":10,"end":210})"), error_of(1, "max 200 frames per request"));
    // A reversed range is an empty answer, not an error.
    EXPECT_EQ(ask(R"({"cmd":"frame_range","id":1,"start":20,"end":10})"), "{\"id\":1,\"ok\":true,\"frames\":[]}\n");
    // A frame that is no longer held keeps its place as null, so entries stay lined up with their
    // frame numbers. 18 is the length of the id and ok part before the list.
    EXPECT_EQ(ask(R"({"cmd":"frame_timeseries","id":1,"start":0,"end":1})").find("\"ts\":[null,{\"f\":1,"), 18u);
    EXPECT_EQ(ask(R"({"cmd":"first_failure","id":1})"),
              "{\"id\":1,\"ok\":true,\"frame\":-1,\"message\":\"no failures found\"}\n");
}

TEST_F(DebugMachineCommands, DirtyBreakFiresOncePerArming) {
    EXPECT_EQ(ask(R"({"cmd":"dirty_break_range","id":1,"lo":"80010000","hi":"80020000"})"),
              "{\"id\":1,\"ok\":true,\"active\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80020000\"}\n");
    // By the MIPS calling convention r31 is the return address and r4 the first argument; the hit
    // reports them as ra and a0.
    ctx.gpr[31] = 0x80001234u;
    ctx.gpr[4] = 7;
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80020000u, &ctx), 0) << "hi is excluded";
    // The low end is included. This hit also disarms the range, which is why the same address
    // gives 0 on the next call.
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010000u, &ctx), 1);
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010000u, &ctx), 0);
    const std::string st = ask(R"({"cmd":"dirty_break_state","id":1})");
    EXPECT_NE(st.find("\"active\":false,"), std::string::npos) << st;
    EXPECT_NE(st.find("\"hits\":1,\"target\":\"0x80010000\",\"ra\":\"0x80001234\",\"a0\":\"0x00000007\""),
              std::string::npos)
        << st;
    // Although the call returned 1, the state does not report a pause.
    EXPECT_NE(st.find("\"paused\":false}"), std::string::npos);
}

TEST_F(DebugMachineCommands, FrameRamIsServedFromTheSnapshotRegions) {
    constexpr uint32_t A = 0x80010000u;
    // Byte i holds i, so the hex digits in a reply give the offset they came from.
    for (uint32_t i = 0; i < 128; ++i) psx_write_byte(A + i, i);
    EXPECT_EQ(ask(R"({"cmd":"read_frame_ram","id":1,"frame":0,"addr":"80010000"})"),
              error_of(1, "frame not in buffer"));
    // The region must be set before the frame is recorded, because its bytes are copied at that
    // moment.
    EXPECT_EQ(ask(R"({"cmd":"set_snapshot","id":1,"slot":0,"addr":"0x80010000"})"),
              "{\"id\":1,\"ok\":true,\"slot\":0,\"addr\":\"0x80010000\"}\n");
    debug_server_record_frame();
    for (uint32_t i = 0; i < 128; ++i) psx_write_byte(A + i, 0xEE); // later frames do not change frame 0
    // The region is 128 bytes, 0x80010000 to 0x8001007F. One byte at its end is served, but two
    // would run past it, and such a request is refused, not shortened. A length of 0 is again
    // raised to 1.
    const struct {
        const char* line;
        std::string reply;
    } cases[] = {
        {R"({"cmd":"read_frame_ram","id":1,"frame":0,"addr":"8001007F","len":1})",
         "{\"id\":1,\"ok\":true,\"frame\":0,\"addr\":\"0x8001007F\",\"len\":1,\"hex\":\"7f\"}\n"},
        {R"({"cmd":"read_frame_ram","id":1,"frame":0,"addr":"8001007F","len":2})",
         error_of(1, "address not in any snapshot region for this frame")},
        {R"({"cmd":"read_frame_ram","id":1,"frame":0,"addr":"0","len":1})",
         error_of(1, "address not in any snapshot region for this frame")},
        {R"({"cmd":"read_frame_ram","id":1,"frame":0,"addr":"80010002","len":0})",
         "{\"id\":1,\"ok\":true,\"frame\":0,\"addr\":\"0x80010002\",\"len\":1,\"hex\":\"02\"}\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ask(c.line), c.reply) << c.line;
    // From the start of the region a length of 500 is cut to 128, which still fits.
    const std::string whole = ask(R"({"cmd":"read_frame_ram","id":1,"frame":0,"addr":"80010000","len":500})");
    EXPECT_NE(whole.find("\"len\":128,\"hex\":\"000102"), std::string::npos) << whole;
    EXPECT_NE(whole.find("7e7f\"}"), std::string::npos) << whole;
    // With frame 0 already recorded, 36001 more leave frames 2 to 36001 in the ring, so the copy
    // of frame 0 is gone too.
    for (int i = 0; i < 36001; ++i) debug_server_record_frame();
    EXPECT_EQ(ask(R"({"cmd":"read_frame_ram","id":1,"frame":0,"addr":"80010000"})"),
              error_of(1, "frame not in buffer"));
}

TEST_F(DebugMachineCommands, MemoryWordsAndVramPeekClampTheirSizes) {
    const std::string words = ask(R"({"cmd":"mem_words","id":1,"addr":"80000000","count":1000})");
    EXPECT_EQ(count_of(words, "\"0x"), 257u) << "the address and 256 words";
    // A negative count becomes 1: the address and one word.
    EXPECT_EQ(count_of(ask(R"({"cmd":"mem_words","id":1,"addr":"80000000","count":-4})"), "\"0x"), 2u);
    uint16_t* vram = gpu_get_vram();
    // VRAM is 1024 pixels of 16 bits to a line, hence 5 * 1024 + x. 1020 is 0x3FC, so the four
    // pixels hold 0x7FFC to 0x7FFF.
    for (int x = 1020; x < 1024; ++x) vram[5 * 1024 + x] = static_cast<uint16_t>(0x7C00 + x);
    const std::string peek = ask(R"({"cmd":"vram_peek","id":1,"x":1020,"y":5,"w":8})");
    // Eight pixels from x = 1020 run four past the right edge, and those come back as zeros. Each
    // pixel is printed as a number, high digits first, unlike the byte order of read_ram.
    EXPECT_EQ(
        peek,
        "{\"id\":1,\"ok\":true,\"x\":1020,\"y\":5,\"w\":8,\"h\":1,\"hex\":\"7ffc7ffd7ffe7fff0000000000000000\"}\n");
    EXPECT_NE(ask(R"({"cmd":"vram_peek","id":1,"w":500})").find("\"w\":128,"), std::string::npos);
}

// Stands in for the number of overrides; the command asks for each entry through listed.
int two() { return 2; }
// Fills in entry i through the out parameters: entry 0 is guarded and has credit -1, the other is
// unguarded with credit 12, so one reply covers both forms.
int listed(int i, char* id, int size, uint32_t* addr, uint64_t* calls, uint64_t* misses, int* guards, int* credit) {
    std::snprintf(id, static_cast<size_t>(size), "%s", i ? "plain" : "self.credit");
    *addr = 0x80012345u;
    *calls = 3;
    *misses = 1;
    *guards = i ? 0 : 2;
    *credit = i ? 12 : -1;
    return 1;
}

TEST_F(DebugMachineCommands, FunctionOverridesListTheirCredit) {
    EXPECT_EQ(ask(R"({"cmd":"func_override","id":1})"), "{\"id\":1,\"ok\":true,\"count\":0,\"overrides\":[]}\n");
    const psx::debug::FuncOverrideSource two_overrides{two, listed};
    psx::debug::set_func_override_source(&two_overrides);
    // Addresses are printed physical, 0x80012345 as 0x00012345, and a credit of -1 is printed as
    // "self" instead of a number.
    EXPECT_EQ(
        ask(R"({"cmd":"func_override","id":1})"),
        "{\"id\":1,\"ok\":true,\"count\":2,\"overrides\":["
        "{\"id\":\"self.credit\",\"addr\":\"0x00012345\",\"calls\":3,\"guard_misses\":1,\"guarded\":2,"
        "\"credit\":\"self\"},"
        "{\"id\":\"plain\",\"addr\":\"0x00012345\",\"calls\":3,\"guard_misses\":1,\"guarded\":0,\"credit\":12}]}\n");
    // two_overrides lives on this test's stack, so the server must let go of its address before
    // the test returns.
    psx::debug::set_func_override_source(nullptr);
}

TEST_F(DebugMachineCommands, GpuHistoryOverTheGpusRecords) {
    // A frame without GPU records gives an empty list, not an error.
    EXPECT_EQ(ask(R"({"cmd":"gpu_frame_dump","id":1,"frame":5})"),
              "{\"id\":1,\"ok\":true,\"frame\":5,\"count\":0,\"max_words\":12,\"entries\":[]}\n");
    EXPECT_EQ(ask(R"({"cmd":"gpu_ring_stats","id":1})"),
              "{\"id\":1,\"ok\":true,\"total\":0,\"capacity\":0,\"max_words\":12,\"oldest_frame\":0,"
              "\"newest_frame\":0}\n");
    gpu_init();
    // The history keeps the first 128 uploads since start; other tests of this process may
    // have made some already.
    const int before = gpu_get_a0_count();
    // With 128 already used, entry 127 would belong to an earlier test and the x worked out below
    // would be wrong.
    ASSERT_LT(before, 128);
    const int ops_before = gpu_get_opcode_count(0xA0);
    // Each upload is four words: command, position, size and data. Two 16-bit pixels fill exactly
    // one data word, so the next command starts cleanly.
    for (uint32_t i = 0; i < 130; ++i) {
        gpu_write_gp0(0xA0000000u);
        gpu_write_gp0(i);           // x = i, y = 0
        gpu_write_gp0(0x00010002u); // 2 x 1
        gpu_write_gp0(0x11110000u + i);
    }
    const std::string a0 = ask(R"({"cmd":"a0_history","id":1})");
    EXPECT_NE(a0.find("\"count\":128,"), std::string::npos) << a0.substr(0, 200);
    EXPECT_EQ(count_of(a0, "{\"i\":"), 128u);
    // Entry 127 is this loop's upload number 127 - before, and its x equals that number. With 3
    // earlier uploads it would be x = 124.
    const std::string last = "{\"i\":127,\"x\":" + std::to_string(127 - before) + ",\"y\":0,\"w\":2,\"h\":1,";
    EXPECT_NE(a0.find(last), std::string::npos) << "the first 128 stay";
    EXPECT_EQ(a0.find("{\"i\":128,"), std::string::npos);
    const std::string ops = ask(R"({"cmd":"gpu_opcodes","id":1})");
    // The opcode counter goes on after the history is full, so all 130 uploads are counted.
    EXPECT_NE(ops.find("\"0xA0\":" + std::to_string(ops_before + 130)), std::string::npos) << ops;
}

TEST_F(DebugMachineCommands, DisplayRingKeepsTheLast64DisplayedFrames) {
    EXPECT_EQ(ask(R"({"cmd":"display_ring_get","id":1,"frame":0,"path":"x.png"})"),
              error_of(1, "display ring not started"));
    gpu_write_gp1(0x03000000u); // display on, 320 x 240 from the reset mode
    gpu_write_gp1(0x08000001u);
    // Frames 0 to 134 are displayed and the last 64 are kept, 71 to 134, so 70 is the newest one
    // lost.
    for (int i = 0; i <= 134; ++i) debug_server_record_frame();
    EXPECT_EQ(ask(R"({"cmd":"display_ring_get","id":1,"frame":70,"path":"x.png"})"),
              error_of(1, "frame not in display ring"));
    // Frame 70 is not held either, yet the missing path is reported, so the path is checked first.
    EXPECT_EQ(ask(R"({"cmd":"display_ring_get","id":1,"frame":70})"), error_of(1, "missing path"));
    EXPECT_EQ(ask(R"({"cmd":"display_ring_stats","id":1})"),
              "{\"id\":1,\"ok\":true,\"capacity\":64,\"valid\":64,\"oldest_frame\":71,\"newest_frame\":134}\n");
    gpu_write_gp1(0x03000001u);
}

TEST_F(DebugMachineCommands, ACycleWatchWithLimitOneRecordsOneHitAndDisarms) {
    psx::debug::cycle_watch_arm(0x80012000u, 0, 1);
    // The cycle watch is fed by the same call as the dirty break, with no dirty-break range armed
    // here.
    debug_server_dirty_break_maybe_pause(0x80012000u, &ctx);
    // The watch reached its limit on the first hit, so this matching address must not raise the
    // count to 2.
    debug_server_dirty_break_maybe_pause(0xA0012000u, nullptr); // the same physical address, again
    EXPECT_FALSE(psx::debug::cycle_watch().armed);
    EXPECT_EQ(psx::debug::cycle_watch().hit_count, 1u);
    EXPECT_EQ(psx::debug::cycle_watch_hits()[0].phys, 0x00012000u);
}

TEST_F(DebugMachineCommands, WatchedReadsOfTheRecordedFrameAreDumped) {
    psx::debug::frame_record_arm(0);
    psx::debug::frame_record_watch_reads(0x100, 0x200);
    // Setting a range while a frame is armed raises this flag.
    ASSERT_EQ(g_ram_read_watch_active, 1u);
    debug_server_trace_ram_read_watch(0x104, 0xCAFEu);
    debug_server_trace_ram_read_watch(0x200, 1); // hi excluded
    // Only frame 0 was armed, so moving the counter on puts the next read outside the recording
    // although its address is in range.
    s_frame_count = 1;
    debug_server_trace_ram_read_watch(0x108, 2); // not the recorded frame
    std::FILE* f = std::tmpfile();
    const uint32_t watched[] = {0x104};
    ASSERT_EQ(debug_server_dump_watched_writes(f, watched, 1), 1);
    // The dump leaves the file position at the end of its text, so ftell gives the length; it has
    // to be taken before the rewind.
    std::string text(static_cast<size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    ASSERT_EQ(std::fread(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
    // Compared only up to the cycle, whose value depends on the clock. Of the three reads
    // reported, one is counted.
    EXPECT_EQ(text.substr(0, text.find("\"cycle\":")),
              "{\"kind\":\"coverage\",\"total_writes\":0,\"retained_writes\":0}\n"
              "{\"kind\":\"recorded_frame_coverage\",\"frame\":0,\"count\":1,\"overflow\":0}\n"
              "{\"kind\":\"recorded_read\",\"i\":0,\"frame\":0,");
    // The dump prints decimal: 260 is 0x104 and 51966 is 0xCAFE.
    EXPECT_NE(text.find("\"addr\":260,\"new\":51966,\"pc\":0,\"ra\":0}\n"), std::string::npos) << text;
    // The list has one element, so the count of 33 has to be refused before the list is read. The
    // new file is kept in f so that it can be closed.
    EXPECT_EQ(debug_server_dump_watched_writes(f = std::tmpfile(), watched, 33), 0) << "more than 32 addresses";
    std::fclose(f);
}

} // namespace
