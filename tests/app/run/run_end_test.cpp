// The exit trace's text for hand-made contexts and function-trace rings.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/stages/run_end.h"
#include "machine/kernel/scheduler.h"
#include "netplay/netplay_match.h"
#include "startup/session_values.h"
#include "support/temp_dir.h"

namespace {

// A guest word is its own address plus one, so every stack line says where it was read.
uint32_t address_plus_one(uint32_t addr) { return addr + 1; }

// Closing the stream flushes it and settles the final values of data and size, so the string is
// built only afterwards. The buffer comes from open_memstream and is the caller's to free.
std::string trace_text(const CPUState& cpu, uint64_t seq, const PsxFntraceEntry* ring) {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    psx::app::write_exit_trace(f, cpu, seq, ring);
    std::fclose(f);
    std::string text(data, size);
    std::free(data);
    return text;
}

// Cuts at each newline and drops it. Text after the last newline would be left out, so the line
// counts below hold for a trace that ends with one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        out.push_back(text.substr(at, nl - at));
    return out;
}

TEST(ExitTrace, EmptyTraceAndTheStackBelowAnUnalignedSp) {
    CPUState cpu{};
    cpu.pc = 0x80010000;
    cpu.gpr[31] = 0x80012344;
    cpu.gpr[29] = 0x801FFF03; // cleared to ...00, minus 64: ...C0
    cpu.read_word = address_plus_one;
    // With no call recorded the tail is an empty list, so a null ring will do here.
    const std::string text = trace_text(cpu, 0, nullptr);
    // final_sp keeps the raw value with its low bits. Only the start of the stack window is
    // aligned.
    std::string want =
        "{\n  \"final_pc\": \"0x80010000\",\n  \"final_ra\": \"0x80012344\",\n  \"final_sp\": "
        "\"0x801FFF03\",\n  \"fntrace_seq\": 0,\n  \"tail\": [\n  ],\n  \"stack\": [\n";
    // The 40 words run from 0x801FFEC0 to 0x801FFF5C: 64 bytes below the aligned stack pointer up
    // to 92 above it.
    for (uint32_t i = 0; i < 40; ++i) {
        char line[96];
        const uint32_t addr = 0x801FFEC0u + 4 * i;
        std::snprintf(line, sizeof line, "    {\"addr\":\"0x%08X\",\"val\":\"0x%08X\"}%s\n", addr, addr + 1,
                      i < 39 ? "," : "");
        want += line;
    }
    want += "  ]\n}\n";
    EXPECT_EQ(text, want);
}

TEST(ExitTrace, TheLast128CallsOldestFirst) {
    // The ring has its full size because a call's slot is its sequence number masked to that size.
    // The 300 calls here stay below it, so slot and number agree.
    std::vector<PsxFntraceEntry> ring(PSX_FNTRACE_RING_SIZE);
    const uint64_t seq = 300;
    for (uint64_t n = 0; n < seq; ++n)
        ring[n] = {static_cast<uint32_t>(n / 10),
                   0x80000000u + static_cast<uint32_t>(n),
                   0x1000u + uint32_t(n),
                   0xA0u + uint32_t(n),
                   0xA1u + uint32_t(n),
                   0,
                   0,
                   0,
                   0x801F0000u - uint32_t(n)};
    CPUState cpu{};
    cpu.gpr[29] = 0x100;
    cpu.read_word = address_plus_one;
    const std::vector<std::string> lines = lines_of(trace_text(cpu, seq, ring.data()));
    // Six lines lead up to the tail's first row (index 6), then come 128 calls, two lines that
    // close the tail and open the stack, 40 words and two closing lines.
    ASSERT_EQ(lines.size(), 6u + 128u + 2u + 40u + 2u);
    EXPECT_EQ(lines[4], "  \"fntrace_seq\": 300,");
    // The first row is call 300 - 128 = 172, or 0xAC: frame 172 / 10 = 17, a0 0xA0 + 0xAC = 0x14C,
    // sp 0x801F0000 - 0xAC.
    EXPECT_EQ(lines[6],
              "    {\"seq\":172,\"frame\":17,\"target\":\"0x800000AC\",\"ra\":\"0x000010AC\",\"sp\":"
              "\"0x801EFF54\",\"a0\":\"0x0000014C\",\"a1\":\"0x0000014D\"},");
    // Call 299 is the newest and the last row, 6 + 127 = 133, so it ends without a comma.
    EXPECT_EQ(lines[133],
              "    {\"seq\":299,\"frame\":29,\"target\":\"0x8000012B\",\"ra\":\"0x0000112B\",\"sp\":"
              "\"0x801EFED5\",\"a0\":\"0x000001CB\",\"a1\":\"0x000001CC\"}");
    EXPECT_EQ(lines[134], "  ],");
    EXPECT_EQ(lines[136], "    {\"addr\":\"0x000000C0\",\"val\":\"0x000000C1\"},") << "(0x100 & ~3) - 64";
}

TEST(ExitTrace, FewerCallsThanTheTailAndARingThatWrapped) {
    std::vector<PsxFntraceEntry> ring(PSX_FNTRACE_RING_SIZE);
    // Sequence numbers past the ring's size sit at their number masked with 0x3FFFFF.
    const uint64_t seq = 0x400002;
    // The next call would be 0x400002, so the newest two, 0x400000 and 0x400001, have wrapped to
    // slots 0 and 1, while 0x3FFFFF still fills the last slot.
    ring[0] = {7, 0x11, 0, 0, 0, 0, 0, 0, 0};
    ring[1] = {8, 0x22, 0, 0, 0, 0, 0, 0, 0};
    ring[0x3FFFFF] = {6, 0x33, 0, 0, 0, 0, 0, 0, 0};
    CPUState cpu{};
    cpu.read_word = address_plus_one;
    const std::vector<std::string> lines = lines_of(trace_text(cpu, seq, ring.data()));
    // The tail starts at 4194306 - 128 = 4194178, so row 125 is call 4194303, the last one before
    // the wrap. The printed number is the full sequence, not the slot.
    EXPECT_EQ(lines[6 + 125],
              "    {\"seq\":4194303,\"frame\":6,\"target\":\"0x00000033\",\"ra\":\"0x00000000\",\"sp\":"
              "\"0x00000000\",\"a0\":\"0x00000000\",\"a1\":\"0x00000000\"},");
    EXPECT_EQ(lines[6 + 127],
              "    {\"seq\":4194305,\"frame\":8,\"target\":\"0x00000022\",\"ra\":\"0x00000000\",\"sp\":"
              "\"0x00000000\",\"a0\":\"0x00000000\",\"a1\":\"0x00000000\"}");

    // Three calls: three entries, the first call first.
    ring[0] = {1, 0xA, 0, 0, 0, 0, 0, 0, 0};
    ring[2] = {3, 0xC, 0, 0, 0, 0, 0, 0, 0};
    // With fewer than 128 calls the tail has to start at 0. An unsigned 3 - 128 would wrap to a
    // huge number.
    const std::vector<std::string> three = lines_of(trace_text(cpu, 3, ring.data()));
    EXPECT_EQ(three[6],
              "    {\"seq\":0,\"frame\":1,\"target\":\"0x0000000A\",\"ra\":\"0x00000000\",\"sp\":"
              "\"0x00000000\",\"a0\":\"0x00000000\",\"a1\":\"0x00000000\"},");
    EXPECT_EQ(three[8],
              "    {\"seq\":2,\"frame\":3,\"target\":\"0x0000000C\",\"ra\":\"0x00000000\",\"sp\":"
              "\"0x00000000\",\"a0\":\"0x00000000\",\"a1\":\"0x00000000\"}");
    // The list closes right after the third row, with no padding up to 128.
    EXPECT_EQ(three[9], "  ],");
}

// A match launched from the lobby whose start failed goes back there: the run is skipped,
// no exit trace is written, the lobby request is answered and the status is 0.
TEST(KeepLobbyEnd, AFailedStartReturnsToTheLobbyWithoutTheExitTrace) {
    vdz_test::TempDir dir;
    // The trace's name is relative, so the working directory decides where it would land. Declared
    // after dir, this scope ends before the folder's does.
    vdz_test::ScopedCwd cwd(dir.path());
    psx::startup::session_values().keep_lobby = true;
    testing::internal::CaptureStdout();
    netplay_soft_exit("netplay_start_failed");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "vavadadiz: netplay ended (netplay_start_failed) \u2014 returning to lobby\n");
    // This has to stop the test, because without the request run_and_end would start running the
    // guest.
    ASSERT_TRUE(psx_return_to_lobby_requested());

    CPUState cpu{};
    cpu.pc = 0xBFC00000u; // never run: the run stage sees the request first
    EXPECT_EQ(psx::app::run_and_end(cpu), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "psx_zad_exit_trace.json"));
    EXPECT_FALSE(psx_return_to_lobby_requested()) << "the tear-down answers the request";
    // An untouched pc shows that no guest code ran.
    EXPECT_EQ(cpu.pc, 0xBFC00000u);
    // The session values are shared by the whole process, so keep_lobby must not stay set for
    // later tests.
    psx::startup::session_values_reset();
}

} // namespace
