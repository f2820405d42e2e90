// The CPU step boundary's own work under the cycle-timed GPU model: the per-instruction
// cycle step with its load-stall credits, the comparison captures written at frame returns
// and inside a cycle window (checked field by field), the published DMA read wait, and the
// malformed settings that stop the program.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/source/source_gpu_runtime.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/dma/dma.h"
#include "machine/dma/dma_source_model.h"
#include "machine/kernel/step_boundary.h"
#include "machine/memory/bus.h"
#include "savestate/routes/source_cpu_captures.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include "source_runtime_steps.h"

namespace {

namespace fs = std::filesystem;

// Most cases set environment variables, bring the model to a frame return with run_to_return, call
// cpu_boundary_inner with a prepared CPU state, and read the tab-separated files it leaves in a
// temporary folder. Settings take effect at the boundary, so they must be in place before the
// first call and be forgotten between tests. Others check the cycle step and the text parsers
// directly. Settings that abort the process are tried in child processes. A variable used by a new
// test belongs in this list, which is what gets unset around each capture test.
constexpr const char* kVars[] = {"PSX_INPUT_ROUTE_CAPTURE_DIR",    "PSX_SOURCE_CPU_RETURN_PROBE",
                                 "PSX_SOURCE_RAM_PAGE_PROBE",      "PSX_SOURCE_RAM_SNAPSHOT_FRAMES",
                                 "PSX_SOURCE_CPU_BOUNDARY_WINDOW", "PSX_SOURCE_CPU_MAX_FRAMES",
                                 "PSX_SOURCE_RAM_MAX_FRAMES",      "PSX_E_SURVEY",
                                 "PSX_TAS_SAVE_STATE_AT"};

// Unsetting the variables does not undo settings already taken from them, so the capture state is
// reset too, after the variables are gone.
void clear_vars() {
    for (const char* v : kVars) unsetenv(v);
    psx::savestate::source_cpu::reset_for_tests();
}

// Besides the GPU model this resets the step boundary and guest memory, on which the page hashes
// below depend. The init call comes last, on top of the cleared state.
void start_model() {
    psx::source_gpu::reset_for_tests();
    psx::step_boundary_reset_for_tests();
    psx_memory_reset();
    psx_cycles_reset_for_boot();
    psx_cycle_count = 0;
    g_psx_cpu_step_boundary_cb = nullptr;
    source_gpu_runtime_init();
}

using source_steps::run_to_return;

// Empty fields between tabs are kept, but a trailing tab adds no field, so a row ending in an
// empty column would count one short.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, '\t');) out.push_back(f);
    return out;
}

// FNV-1a 64 as its authors define it; "a" is one of their published vectors.
uint64_t fnv1a64(const uint8_t* p, size_t n) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; ++i) {
        // The exclusive or comes before the multiplication; the other order is plain FNV-1 and
        // gives different hashes. The product wraps modulo 2^64, which is part of the algorithm.
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Sixteen upper-case digits with leading zeros, the form the page file uses: 0xAB becomes
// 00000000000000AB.
std::string hex16(uint64_t v) {
    char b[20];
    std::snprintf(b, sizeof b, "%016llX", static_cast<unsigned long long>(v));
    return b;
}

// ---- Cycle step ------------------------------------------------------------------------

TEST(SourceCycleStep, RegistersAnInstructionReadsOrWrites) {
    // Bit n of the mask stands for register n. In 0x00221821 the register fields hold 1, 2 and 3,
    // so the mask is 0xE. The rows also fix the exceptions: a load leaves out its target, and jal
    // names only the link register.
    const struct {
        const char* what;
        uint32_t word;
        uint32_t mask;
    } cases[] = {
        {"addu r3, r1, r2", 0x00221821u, (1u << 1) | (1u << 2) | (1u << 3)},
        {"jal", 0x0C004000u, 1u << 31},
        {"lw r2, 0(r4): the load's target is not a dependency", 0x8C820000u, 1u << 4},
        {"bltzal r5: r5 and the link", 0x04B00004u, (1u << 5) | (1u << 31)},
        {"jr r31: rs, and rd (r0 here) by the table", 0x03E00008u, (1u << 31) | 1u},
        {"lui r8: no register read", 0x3C088000u, 1u << 8},
        {"mfc0: none", 0x40086000u, 0u},
    };
    for (const auto& c : cases) EXPECT_EQ(psx_cyc_dep_res_mask_of(c.word), c.mask) << c.what;
}

TEST(SourceCycleStep, ALoadCreditOfTwoAbsorbsTwoStepsAndTheThirdCostsACycle) {
    psx_cycles_reset_for_boot();
    CPUState ctx{};
    psx_cpu_state_init(&ctx);
    // The selector names the entry that pays for the steps, so only the credit of register 5
    // counts here.
    ctx.ld_credit_sel = 5;
    ctx.ld_credit[5] = 2;
    std::vector<uint64_t> costs;
    for (int i = 0; i < 3; ++i) {
        // Cycles are gathered in a batch. Flushing before and after the step charges its cost to
        // this round and not to the next. The mask 0 names no register, so the credit goes 2, 1, 0
        // and only the third step costs a cycle.
        psx_cyc_batch_flush();
        const uint64_t before = psx_get_cycle_count();
        psx_cyc_step(&ctx, 0);
        psx_cyc_batch_flush();
        costs.push_back(psx_get_cycle_count() - before);
    }
    EXPECT_EQ(costs, (std::vector<uint64_t>{0, 0, 1}));

    // Reading the stalled register ends its stall: the next step costs its cycle.
    ctx.ld_credit[5] = 3;
    // Merely paying for a step would leave 2 of the 3. Naming register 5 in the mask drops the
    // whole credit at once.
    psx_cyc_step(&ctx, 1u << 5);
    EXPECT_EQ(ctx.ld_credit[5], 0u) << "the use cleared what was left";
}

// ---- Captures --------------------------------------------------------------------------

class SourceCaptures : public ::testing::Test {
  protected:
    vdz_test::TempDir dir;
    CPUState ctx{};
    void SetUp() override {
        clear_vars();
        // Has to follow clear_vars, which unsets this variable too.
        setenv("PSX_INPUT_ROUTE_CAPTURE_DIR", dir.path().c_str(), 1);
        psx_cpu_state_init(&ctx);
        start_model();
    }
    void TearDown() override {
        clear_vars();
        psx::source_gpu::reset_for_tests();
        psx::step_boundary_reset_for_tests();
        psx_cycle_count = 0;
    }
};

TEST_F(SourceCaptures, AReturnWritesTheCpuGpuDmaPipelineAndRamRows) {
    setenv("PSX_SOURCE_CPU_RETURN_PROBE", "1", 1);
    setenv("PSX_SOURCE_RAM_PAGE_PROBE", "1", 1);
    setenv("PSX_SOURCE_RAM_SNAPSHOT_FRAMES", "1", 1);
    // Written after SetUp, because start_model resets memory.
    psx_host_write_word(0x80001004u, 0xDEADBEEFu); // page 1 differs from the zero pages
    // Each register holds its own number in all four bytes, so a shifted column shows at once: r5
    // reads 05050505 and r31 reads 1F1F1F1F.
    for (uint32_t r = 0; r < 32; ++r) ctx.gpr[r] = r == 0 ? 0 : 0x01010101u * r;
    // The register and the pending load hold different values. 66666666 in the row can therefore
    // come only from the load, while 11111111 would mean that the stored register was printed.
    ctx.gpr[6] = 0x11111111u;
    ctx.load_delay_reg = 6; // its delay slot has run: the row shows the loaded value
    ctx.load_delay_value = 0x66666666u;
    ctx.load_delay_stage = 1;
    ctx.gpr[7] = 0x77u;
    ctx.hi = 0x12345678u;
    ctx.lo = 0x9ABCDEF0u;
    ctx.cop0[PSX_COP0_SR] = 0x40000401u;
    ctx.cop0[PSX_COP0_CAUSE] = 0x00000400u;
    ctx.cop0[PSX_COP0_EPC] = 0x80012340u;
    // Entry 32 lies beyond the 32 registers, so the credits take 33 bytes in the row.
    ctx.ld_credit[32] = 0xAB;
    ctx.ld_credit[3] = 4;
    // These four differ so that swapped columns are noticed: the row shows them as 3 for
    // read_absorb_which, 9 for read_fudge, 2 for ld_absorb and 32 for ld_which.
    ctx.ld_credit_sel = 3;
    ctx.ld_last_target = 9;
    ctx.ld_timing_credit = 2;
    ctx.ld_timing_target = 32;

    const uint64_t at = run_to_return();
    cpu_boundary_inner(&ctx, 0x80010000u, at);
    const std::string cycle = std::to_string(at);

    const auto cpu = vdz_test::read_lines(dir / "cpu-return.tsv");
    ASSERT_EQ(cpu.size(), 2u);
    std::string head = "frame\tpc\tcycle\tsr\tcause\tepc";
    for (int r = 0; r < 32; ++r) head += "\tr" + std::to_string(r);
    EXPECT_EQ(cpu[0], head);
    const auto row = fields(cpu[1]);
    // Six leading columns and 32 registers, with register r at index 6 + r.
    ASSERT_EQ(row.size(), 38u);
    EXPECT_EQ(row[0], "1");
    EXPECT_EQ(row[1], "80010000");
    EXPECT_EQ(row[2], cycle);
    EXPECT_EQ(row[3], "40000401");
    EXPECT_EQ(row[4], "00000400");
    EXPECT_EQ(row[5], "80012340");
    EXPECT_EQ(row[6], "00000000");
    EXPECT_EQ(row[6 + 5], "05050505");
    EXPECT_EQ(row[6 + 6], "66666666");
    EXPECT_EQ(row[6 + 7], "00000077");
    EXPECT_EQ(row[6 + 31], "1F1F1F1F");

    EXPECT_EQ(vdz_test::read_file(dir / "cpu-extended.tsv"), "frame\thi\tlo\n1\t12345678\t9ABCDEF0\n");

    // Two hex digits per entry put entry n at character 2n: entry 3 at 6, and entry 32 at 64, the
    // last pair of the 66.
    std::string credits(66, '0');
    credits.replace(2 * 3, 2, "04");
    credits.replace(2 * 32, 2, "AB");
    EXPECT_EQ(vdz_test::read_file(dir / "cpu-pipeline.tsv"),
              "frame\tread_fudge\tld_absorb\tld_which\tread_absorb_which\tread_absorb_hex\n1\t9\t2\t32\t3\t" + credits +
                  "\n");

    const auto dma = vdz_test::read_lines(dir / "dma-boundary.tsv");
    // A heading and one row for each of the seven DMA channels.
    ASSERT_EQ(dma.size(), 8u);
    EXPECT_EQ(dma[0], "frame\tcycle\tdpcr\tdicr\tchannel\tmadr\tbcr\tchcr\tactive\tremaining_words\tcycles_accum");
    for (int ch = 0; ch < 7; ++ch) {
        const auto f = fields(dma[1 + ch]);
        ASSERT_EQ(f.size(), 11u);
        EXPECT_EQ(f[0], "1");
        EXPECT_EQ(f[1], cycle);
        EXPECT_EQ(f[4], std::to_string(ch));
    }

    SourceServiceSide side{};
    source_gpu_runtime_copy(&side, nullptr);
    const auto gpu = vdz_test::read_lines(dir / "gpu-clock.tsv");
    ASSERT_EQ(gpu.size(), 2u);
    EXPECT_EQ(fields(gpu[0]).size(), 25u);
    EXPECT_EQ(fields(gpu[0])[24], "dma_direction");
    const auto g = fields(gpu[1]);
    ASSERT_EQ(g.size(), 25u);
    EXPECT_EQ(g[0], "1");
    EXPECT_EQ(g[1], cycle) << "the service stands at the boundary";
    EXPECT_EQ(g[10], std::to_string(side.raster.lines_per_frame));

    const uint8_t a = 'a';
    // Checks the helper against a known hash first, so that a slip in it is not mistaken for a
    // wrong capture.
    ASSERT_EQ(fnv1a64(&a, 1), 0xAF63DC4C8601EC8Cull);
    std::vector<uint8_t> page(4096, 0);
    const std::string zero_hash = hex16(fnv1a64(page.data(), page.size()));
    // The low byte of 0xDEADBEEF comes first. Offset 4 is what remains of 0x1004 after the 4096
    // bytes of page 0.
    page[4] = 0xEF; // the word at 0x1004, little-endian
    page[5] = 0xBE;
    page[6] = 0xAD;
    page[7] = 0xDE;
    const std::string page1_hash = hex16(fnv1a64(page.data(), page.size()));
    const auto ram = vdz_test::read_lines(dir / "ram-pages.tsv");
    // A format line, a heading and one row.
    ASSERT_EQ(ram.size(), 3u);
    EXPECT_EQ(ram[0], "# psx-ram-pages-v1 page_bytes=4096 ram_bytes=2097152 hash=fnv1a64");
    const auto cols = fields(ram[1]);
    // Two leading columns and 2097152 / 4096 = 512 pages. Page n is at index 2 + n, so the last,
    // page 511 at 0x1FF000, is at 513.
    ASSERT_EQ(cols.size(), 514u);
    EXPECT_EQ(cols[2], "000000");
    EXPECT_EQ(cols[3], "001000");
    EXPECT_EQ(cols[513], "1FF000");
    const auto hashes = fields(ram[2]);
    ASSERT_EQ(hashes.size(), 514u);
    EXPECT_EQ(hashes[0], "1");
    EXPECT_EQ(hashes[1], cycle);
    EXPECT_EQ(hashes[2], zero_hash);
    EXPECT_EQ(hashes[3], page1_hash);
    EXPECT_EQ(hashes[513], zero_hash);

    const std::string image = vdz_test::read_file(dir / "ram-frame-000001.bin");
    // The image is the whole 2 MiB of RAM, indexed by physical address: 0x80001004 is found at
    // 0x1004.
    ASSERT_EQ(image.size(), 2097152u);
    EXPECT_EQ(image.substr(0x1004, 4), "\xEF\xBE\xAD\xDE");

    // The next return adds one row to each file and no new RAM image.
    const uint64_t next = run_to_return();
    cpu_boundary_inner(&ctx, 0x80010040u, next);
    const auto cpu2 = vdz_test::read_lines(dir / "cpu-return.tsv");
    ASSERT_EQ(cpu2.size(), 3u);
    EXPECT_EQ(fields(cpu2[2])[0], "2");
    EXPECT_EQ(fields(cpu2[2])[1], "80010040");
    // Seven channel rows are added to the 8 lines already there. The page file grows by one row
    // only, as its format line and heading are not repeated.
    EXPECT_EQ(vdz_test::read_lines(dir / "dma-boundary.tsv").size(), 15u);
    EXPECT_EQ(vdz_test::read_lines(dir / "ram-pages.tsv").size(), 4u);
    EXPECT_FALSE(fs::exists(dir / "ram-frame-000002.bin"));
}

TEST_F(SourceCaptures, TheCycleWindowWritesEveryBoundaryInsideItAndThenEnds) {
    setenv("PSX_SOURCE_CPU_BOUNDARY_WINDOW", "100,103", 1);
    ctx.gpr[4] = 0x44u;
    // Both bounds belong to the window. Cycle 102 comes last on purpose: it lies inside the
    // bounds, but 104 has already closed the window and it must not be written.
    const uint64_t cycles[] = {99, 100, 101, 103, 104, 102};
    uint32_t pc = 0x80020000u;
    for (uint64_t c : cycles) {
        cpu_boundary_inner(&ctx, pc, c);
        // The address moves on for unwritten boundaries too, so the first row, at cycle 100, shows
        // 80020004 and not 80020000.
        pc += 4;
    }
    const auto lines = vdz_test::read_lines(dir / "cpu-boundary.tsv");
    ASSERT_EQ(lines.size(), 4u) << "cycles 100, 101 and 103; after 104 the window has ended";
    const auto head = fields(lines[0]);
    // Seven leading columns, 32 registers and 15 more. Register r is therefore at 7 + r, one
    // further than in the return file, and the last 15 columns run from 39 to 53.
    ASSERT_EQ(head.size(), 7u + 32u + 15u);
    EXPECT_EQ(head[39], "read_fudge");
    EXPECT_EQ(head[53], "slice_takes");
    const auto first = fields(lines[1]);
    ASSERT_EQ(first.size(), head.size());
    EXPECT_EQ(first[0], "80020004");
    EXPECT_EQ(first[1], "100");
    EXPECT_EQ(first[7 + 4], "00000044");
    EXPECT_EQ(fields(lines[3])[1], "103");
    EXPECT_FALSE(fs::exists(dir / "cpu-return.tsv")) << "no return probe without its switch";
}

TEST_F(SourceCaptures, ABoundaryPublishesTheDmaReadWait) {
    ASSERT_EQ(dma_cpu_read_wait_published(), 0u);
    ASSERT_EQ(dma_src_perturb("wait.live"), 1); // the live wait becomes 1
    EXPECT_EQ(dma_cpu_read_wait_published(), 0u) << "not before a boundary";
    cpu_boundary_inner(&ctx, 0x80010000u, psx_cycle_count);
    EXPECT_EQ(dma_cpu_read_wait_published(), 1u);
    EXPECT_EQ(dma_cpu_read_penalty, 1u);
    // A second perturbation turns the live wait back to 0, and the next boundary must publish that
    // as well: publishing follows the live value down as well as up.
    ASSERT_EQ(dma_src_perturb("wait.live"), 1);
    cpu_boundary_inner(&ctx, 0x80010004u, psx_cycle_count);
    EXPECT_EQ(dma_cpu_read_wait_published(), 0u);
}

TEST_F(SourceCaptures, TheSurveyCountsEachReturnAndNothingBetween) {
    setenv("PSX_E_SURVEY", "1", 1);
    // The counters are global and not part of the fixture, so the test clears them before use and
    // again at its end.
    g_e_survey = {};
    for (int i = 0; i < 2; ++i) {
        const uint64_t at = run_to_return();
        cpu_boundary_inner(&ctx, 0x80010000u, at);
        cpu_boundary_inner(&ctx, 0x80010004u, at); // no return pending here
    }
    EXPECT_EQ(g_e_survey.boundaries, 2u);
    EXPECT_EQ(g_e_survey.dma_ll_live, 0u) << "no DMA row runs";
    g_e_survey = {};
}

// Outside the dispatcher no instruction can be named to resume at: a listed return passes
// its save on, return after return, and nothing is written.
TEST_F(SourceCaptures, AListedSaveWithoutAResumableInstructionIsDeferred) {
    setenv("PSX_TAS_SAVE_STATE_AT", "1", 1);
    testing::internal::CaptureStderr();
    // The call to run_to_return is an argument, so the model reaches the return before the
    // boundary runs. Only return 1 is listed, yet all three report, because the save stays due
    // until it can be made.
    for (int i = 0; i < 3; ++i) cpu_boundary_inner(&ctx, 0x80010000u, run_to_return());
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("PSX_TAS_SAVE_STATE_AT");
    std::string want;
    for (int r = 1; r <= 3; ++r)
        want += "[tas-stateio] return " + std::to_string(r) +
                " has no represented instruction continuation; capture deferred to the next return\n";
    EXPECT_EQ(err, want);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(SourceCaptureSettings, ParsersTakeOnlyWellFormedTexts) {
    using namespace psx::savestate::source_cpu;
    // The parser judges the form only. Bounds in the wrong order pass here and stop the program at
    // the first boundary, as the fatal cases show.
    ASSERT_TRUE(parse_window("10,5"));
    // This window spans exactly a million cycles; the fatal case 0,1000001 is one more.
    EXPECT_EQ(parse_window("7,1000007")->last, 1000007u);
    for (const char* bad : {"", "10", "10,", ",5", "1 ,5", "-1,5", "a,b", "1,2,3"})
        EXPECT_FALSE(parse_window(bad)) << bad;
    // The second argument is the largest value allowed, and it is itself accepted.
    EXPECT_EQ(parse_limit("20000", 1000000), 20000u);
    EXPECT_EQ(parse_limit("1000000", 1000000), 1000000u);
    for (const char* bad : {"", "0", "1000001", "+5", "5 ", "0x10", "99999999999"})
        EXPECT_FALSE(parse_limit(bad, 1000000)) << bad;
    // The returns keep the order in which they were written. The other arguments are the highest
    // return, 10, and the most entries, 64.
    EXPECT_EQ(*parse_returns("3,1,2", 10, 64), (std::vector<uint32_t>{3, 1, 2}));
    for (const char* bad : {"", "1,,2", "1,1", "11", "0", "1,"}) EXPECT_FALSE(parse_returns(bad, 10, 64)) << bad;
    std::string many;
    // The numbers stay below the bound of 100, so only their count can be the reason for the
    // refusal.
    for (int i = 1; i <= 65; ++i) many += (i > 1 ? "," : "") + std::to_string(i);
    EXPECT_FALSE(parse_returns(many, 100, 64)) << "65 returns";
}

// ---- Settings that stop the program -----------------------------------------------------

vdz_test::ChildResult run_child_case(const std::string& name, const std::vector<std::string>& env) {
    return vdz_test::run_child(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=SourceCaptureChild.DISABLED_" + name},
        env);
}

// Two returns with whatever the environment asks for.
TEST(SourceCaptureChild, DISABLED_TwoReturns) {
    // A plain test without the fixture, whose SetUp would unset the very variables the parent
    // passes in.
    psx::savestate::source_cpu::reset_for_tests();
    start_model();
    CPUState ctx{};
    psx_cpu_state_init(&ctx);
    for (int i = 0; i < 2; ++i) cpu_boundary_inner(&ctx, 0x80010000u, run_to_return());
    std::printf("two returns\n");
}

TEST(SourceCaptureChild, DISABLED_OneBoundary) {
    psx::savestate::source_cpu::reset_for_tests();
    CPUState ctx{};
    psx_cpu_state_init(&ctx);
    // Cycle 50 lies inside the window 10 to 5000 of the run that must succeed, so that run has a
    // boundary to record. A bad window stops the program at this same call.
    cpu_boundary_inner(&ctx, 0x80010000u, 50);
    std::printf("one boundary\n");
}

TEST(SourceCaptureFatal, MalformedSettingsAndUnwritableFilesAbort) {
    vdz_test::TempDir dir;
    int n = 0;
    // A fresh capture folder for each run.
    const auto fresh = [&] {
        // A capture file that exists already is itself a reason to abort. Sharing a folder between
        // runs could make a case fail for that and not for the setting under test.
        const fs::path p = dir / ("run" + std::to_string(++n));
        fs::create_directory(p);
        return "PSX_INPUT_ROUTE_CAPTURE_DIR=" + p.string();
    };
    fs::create_directory(dir / "taken");
    vdz_test::write_file(dir / "taken" / "cpu-return.tsv", "keep");
    const struct {
        const char* what;
        const char* child;
        std::vector<std::string> env;
        // Text that must appear on stderr, so that an abort for some other reason does not pass
        // the case.
        const char* message;
    } cases[] = {
        {"a window whose first bound is not below the last",
         "OneBoundary",
         {fresh(), "PSX_SOURCE_CPU_BOUNDARY_WINDOW=10,5"},
         "PSX_SOURCE_CPU_BOUNDARY_WINDOW=10,5"},
        {"a window wider than a million cycles",
         "OneBoundary",
         {fresh(), "PSX_SOURCE_CPU_BOUNDARY_WINDOW=0,1000001"},
         "malformed setting"},
        {"a frame limit that is not decimal",
         "TwoReturns",
         {fresh(), "PSX_SOURCE_CPU_RETURN_PROBE=1", "PSX_SOURCE_CPU_MAX_FRAMES=0x10"},
         "PSX_SOURCE_CPU_MAX_FRAMES=0x10"},
        {"the second return beyond a limit of one",
         "TwoReturns",
         {fresh(), "PSX_SOURCE_CPU_RETURN_PROBE=1", "PSX_SOURCE_CPU_MAX_FRAMES=1"},
         "return 2 beyond the limit"},
        {"a repeated snapshot return",
         "TwoReturns",
         {fresh(), "PSX_SOURCE_RAM_PAGE_PROBE=1", "PSX_SOURCE_RAM_SNAPSHOT_FRAMES=2,2"},
         "PSX_SOURCE_RAM_SNAPSHOT_FRAMES"},
        {"a capture file that exists already",
         "TwoReturns",
         {"PSX_INPUT_ROUTE_CAPTURE_DIR=" + (dir / "taken").string(), "PSX_SOURCE_CPU_RETURN_PROBE=1"},
         "cannot create capture"},
        {"a missing capture folder",
         "TwoReturns",
         {"PSX_INPUT_ROUTE_CAPTURE_DIR=" + (dir / "absent").string(), "PSX_SOURCE_CPU_RETURN_PROBE=1"},
         "cannot create capture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const vdz_test::ChildResult r = run_child_case(c.child, c.env);
        EXPECT_EQ(r.term_signal, SIGABRT) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The abort must come before the existing file is touched.
    EXPECT_EQ(vdz_test::read_file(dir / "taken" / "cpu-return.tsv"), "keep");

    // The same children with sound settings run through.
    EXPECT_EQ(run_child_case("OneBoundary", {fresh(), "PSX_SOURCE_CPU_BOUNDARY_WINDOW=10,5000"}).exit_status, 0);
    const auto ok =
        run_child_case("TwoReturns", {fresh(), "PSX_SOURCE_CPU_RETURN_PROBE=1", "PSX_SOURCE_CPU_MAX_FRAMES=2"});
    EXPECT_EQ(ok.exit_status, 0) << ok.err;
    EXPECT_NE(ok.out.find("two returns"), std::string::npos);
}

} // namespace
