// The last-run report built in this process: the reason's escaping, the CPU and peeks with
// and without a CPU record, the recent-function ring, and a directory it cannot write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "debug/rings/debug_hooks.h"
#include "debug/reports/guest_peeks.h"
#include "debug/reports/last_run_report.h"
#include "machine/core/post_mortem.h"
#include "machine/memory/bus.h"

namespace {

// Guest RAM of our own for one test, put back afterwards.
struct TestRam {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x200000);
    // These initialisers run before the constructor's body, so they still see the old globals.
    uint8_t* saved_ram = g_psx_ram;
    uint32_t saved_size = g_psx_ram_size, saved_mask = g_psx_ram_mask;
    CPUState* saved_cpu = debug_cpu_ptr;
    TestRam() {
        g_psx_ram = bytes.data();
        // The mask has to be the size less one, so that a masked address stays inside the vector.
        g_psx_ram_size = 0x200000;
        g_psx_ram_mask = 0x1FFFFF;
    }
    // The globals are put back before the vector frees its bytes, as members are destroyed after
    // this body. The CPU pointer is restored too, because a test may have aimed it at a local
    // CPUState.
    ~TestRam() {
        g_psx_ram = saved_ram;
        g_psx_ram_size = saved_size;
        g_psx_ram_mask = saved_mask;
        debug_cpu_ptr = saved_cpu;
    }
    // Stores the low byte first, as the guest does. The mask drops the segment bits, so 0x80012000
    // and 0x12000 name the same word.
    void word(uint32_t addr, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[(addr & 0x1FFFFF) + i] = static_cast<uint8_t>(value >> (8 * i));
    }
};

// Takes the text by its returned length and parses it at once, so malformed JSON fails the calling
// test too.
nlohmann::json report(const char* reason) {
    const char* text = nullptr;
    const size_t n = psx::debug::build_run_report(reason, &text);
    return nlohmann::json::parse(std::string(text, n));
}

TEST(LastRunReport, TheReasonIsEscapedAndAnEmptyOneIsUnknown) {
    TestRam ram;
    // The quotes and the backslash come back after parsing, while the line feed is dropped, which
    // joins x and next.
    EXPECT_EQ(report("bad \"thing\" at C:\\x\nnext")["reason"], "bad \"thing\" at C:\\xnext");
    EXPECT_EQ(report("")["reason"], "(unknown)");
    const char* text = nullptr;
    const size_t n = psx::debug::build_run_report("q\"", &text);
    // Looks at the raw text, since parsing would undo the escape under test.
    EXPECT_NE(std::string(text, n).find("\"reason\": \"q\\\"\","), std::string::npos);
}

TEST(LastRunReport, WithoutACpuTheRegistersAreNullAndThePeeksReadFromZero) {
    TestRam ram;
    debug_cpu_ptr = nullptr;
    const auto j = report("x");
    EXPECT_TRUE(j["cpu"].is_null());
    // Missing registers count as 0, and an address that low is not stepped back, so the peek
    // starts at 0 itself.
    EXPECT_EQ(j["ram_peeks"]["ra"]["addr"], "0x00000000");
    EXPECT_EQ(j["ram_peeks"]["ra"]["len"], 64);
    EXPECT_EQ(j["ram_peeks"]["s0"]["len"], 48);
    EXPECT_EQ(j["ram_peeks"]["jal_target"]["len"], 0);
    EXPECT_EQ(j["ram_peeks"]["jal_target"]["hex"], "");
    EXPECT_EQ(j["ram_peeks"]["overlay_80165000"]["len"], 64);
}

TEST(LastRunReport, TheCpuAndThePeeksAroundItsRegisters) {
    TestRam ram;
    CPUState cpu = {};
    for (int r = 0; r < 32; ++r) cpu.gpr[r] = 0x100u * r;
    // On MIPS a JAL returns past its delay slot, to the call's address plus 8; the report goes
    // back those 8 bytes to find the call word.
    cpu.gpr[31] = 0x80012008;                 // returns past a JAL at 0x80012000
    cpu.gpr[16] = 0x8;                        // s0 below 16: no step back
    cpu.cop0[12] = 0x401;                     // IEc and IM2
    // Opcode 3 is JAL, and its low 26 bits hold the target divided by 4. The top four bits come
    // from the call's own region, so 0x13400 becomes 0x80013400.
    ram.word(0x12000, (3u << 26) | (0x00013400 >> 2));
    // The ra peek starts 32 bytes before the return address, at 0x80011FE8, so this word fills its
    // first four bytes and prints in memory order as d4c3b2a1.
    ram.word(0x12008 - 32, 0xA1B2C3D4);
    debug_cpu_ptr = &cpu;
    const auto j = report("x");
    ASSERT_TRUE(j["cpu"].is_object());
    EXPECT_EQ(j["cpu"]["gpr"].size(), 32u);
    EXPECT_EQ(j["cpu"]["gpr"][5], "0x00000500");
    EXPECT_EQ(j["cpu"]["iec"], 1);
    EXPECT_EQ(j["cpu"]["im2"], 1);
    EXPECT_EQ(j["ram_peeks"]["ra"]["addr"], "0x80011FE8");
    EXPECT_EQ(j["ram_peeks"]["ra"]["hex"].get<std::string>().substr(0, 8), "d4c3b2a1");
    EXPECT_EQ(j["ram_peeks"]["s0"]["addr"], "0x00000008");
    EXPECT_EQ(j["ram_peeks"]["jal_target"]["addr"], "0x80013400");
    EXPECT_EQ(j["ram_peeks"]["jal_target"]["len"], 64);
    // a call word that is no J or JAL gives the empty peek
    ram.word(0x12000, 0x03E00008); // jr ra
    EXPECT_EQ(report("x")["ram_peeks"]["jal_target"]["len"], 0);
}

TEST(LastRunReport, APeekIsCutAtTheEndOfRam) {
    TestRam ram;
    EXPECT_EQ(psx::debug::guest_peek_span(0x80000000u + 0x200000 - 10, 64).len, 10u);
    EXPECT_EQ(psx::debug::guest_peek_span(0x1F801000u, 64).len, 0u); // I/O: nothing
    // The scratchpad is 1 KiB from 0x1F800000, so 16 bytes remain after offset 0x3F0; without a
    // scratchpad pointer the peek is empty.
    EXPECT_EQ(psx::debug::guest_peek_span(0x1F8003F0u, 64).len, memory_get_scratchpad_ptr() ? 16u : 0u);
}

TEST(LastRunReport, RecentFunctionsListTheLastSixtyFourOldestFirst) {
    TestRam ram;
    // Entries 64 to 69 overwrite slots 0 to 5, which leaves k = 6 as the oldest. The index global
    // counts all calls and is not a slot number, hence 70 below.
    for (uint32_t k = 0; k < 70; ++k) g_psx_recent_fn[k % 64] = 0x80010000 + 4 * k;
    g_psx_recent_fn_i = 70;
    const auto j = report("x");
    // Reset ahead of the checks, so that a failing ASSERT cannot leave the count set for later
    // tests.
    g_psx_recent_fn_i = 0;
    EXPECT_EQ(j["recent_fn"]["total"], 70);
    EXPECT_EQ(j["recent_fn"]["count"], 64);
    ASSERT_EQ(j["recent_fn"]["addrs"].size(), 64u);
    EXPECT_EQ(j["recent_fn"]["addrs"][0], "0x80010018"); // k = 6
    EXPECT_EQ(j["recent_fn"]["addrs"][63], "0x80010114"); // k = 69
}

TEST(LastRunReport, AnUnwritableDirectoryGetsNoReport) {
    // The working directory belongs to the whole process. The check between the two chdir calls is
    // an EXPECT, so a failure there still reaches the way back.
    const auto here = std::filesystem::current_path();
    ASSERT_EQ(::chdir("/proc"), 0); // not even root creates files here
    EXPECT_EQ(psx_crash_trace_dump("x"), 0);
    ASSERT_EQ(::chdir(here.c_str()), 0);
}

} // namespace
