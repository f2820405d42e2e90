// Compiled code never outlives the bytes it was compiled from. Program A runs with its
// compiled code, then program B is written over it, without a reset, by one of the ways
// RAM changes outside the CPU's stores; B's run must be the interpreted run of B: the
// same result, registers and cycles. Every ordered pair of the benchmark table's programs,
// for each way of writing; the programs' caches are generated once per build.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "codegen/bios/openbios_backend.h"
#include "codegen/loader/overlay_loader.h"
#include "guest_programs.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/dma/dma.h"
#include "machine/dma/dma_ports.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/le_bytes.h"
#include "support/test_bios_backend.h"

namespace {

namespace fs = std::filesystem;

// The programs of bench_native_vs_interpreted's table.
constexpr const char* kPrograms[] = {"cpu_mix_O2", "arith_O2", "memory_O2", "recursion_O2", "sort_O2", "crc_O2"};

struct Exe {
    std::vector<uint8_t> file;
    uint32_t entry = 0, load = 0, size = 0;
    std::vector<uint32_t> words() const { // the image, padded to whole words
        std::vector<uint32_t> w((size + 3) / 4, 0);
        std::memcpy(w.data(), file.data() + 2048, size);
        return w;
    }
};

Exe read_exe(const GuestProgramInfo& prog) {
    std::ifstream in(prog.exe_path, std::ios::binary);
    Exe e;
    e.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (e.file.size() < 2048) return e;
    e.entry = psx::le::get32(&e.file[0x10]);
    e.load = psx::le::get32(&e.file[0x18]);
    e.size = psx::le::get32(&e.file[0x1C]);
    return e;
}

struct Outcome {
    uint32_t mailbox[2 + GUEST_OUT_COUNT];
    uint32_t gpr[32];
    uint32_t hi, lo;
    uint64_t cycles;
};

uint64_t native_entries() {
    uint64_t n = 0;
    overlay_loader_get_counters(nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr);
    return n;
}

// A run of the program at entry on the machine as it is: the clock and the CPU start over.
Outcome run_from(CPUState& ctx, uint32_t entry) {
    vdz_test::restart_keeping_ram(&ctx);
    vdz_test::run_guest(&ctx, entry);
    Outcome o{};
    for (uint32_t i = 0; i < 2 + GUEST_OUT_COUNT; ++i) o.mailbox[i] = psx_read_word(GUEST_RESULT_ADDR + 4 * i);
    std::memcpy(o.gpr, ctx.gpr, sizeof o.gpr);
    o.hi = ctx.hi;
    o.lo = ctx.lo;
    o.cycles = psx_get_cycle_count();
    return o;
}

// The program's own result and extra outputs, as its host build computes them.
void expect_reference_result(const GuestProgramInfo& prog, const Outcome& o) {
    ASSERT_EQ(o.mailbox[0], GUEST_DONE_MAGIC) << prog.name << " did not finish";
    uint32_t out[GUEST_OUT_COUNT] = {};
    EXPECT_EQ(o.mailbox[1], vdz_guest_reference_result(prog, out)) << prog.name;
    EXPECT_EQ(std::memcmp(o.mailbox + 2, out, sizeof out), 0) << prog.name << ": extra outputs differ";
}

// B interpreted on a fresh machine, once per process.
const Outcome& interpreted(const GuestProgramInfo& prog) {
    static std::map<std::string, Outcome> runs;
    auto it = runs.find(prog.name);
    if (it != runs.end()) return it->second;
    psx::overlay_loader_reset_for_tests();
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    vdz_test::LoadedExe exe;
    EXPECT_EQ(vdz_test::load_psx_exe(prog.exe_path, &exe), "");
    return runs[prog.name] = run_from(ctx, exe.entry);
}

// ---- The ways B reaches RAM ----

constexpr uint32_t kDpcr = 0x1F8010F0u;
constexpr uint32_t madr(int ch) { return 0x1F801080u + 16u * ch; }

// What a stand-in device hands the DMA: B's words, in order.
struct Feed {
    std::vector<uint32_t> words;
    size_t next = 0;
    bool left() const { return next < words.size(); }
    uint32_t take() { return left() ? words[next++] : 0u; }
} g_feed;

// One transfer of n words into RAM at the load address on a channel; an asynchronous one is
// advanced until the channel stops.
void dma_into_ram(int ch, uint32_t to, uint32_t n, uint32_t bcr, uint32_t chcr) {
    ASSERT_LE(n, 0xFFFFu);
    dma_write(kDpcr, 0x0FEDCBA9u); // every channel enabled
    dma_write(madr(ch), to);
    dma_write(madr(ch) + 4, bcr);
    dma_write(madr(ch) + 8, chcr);
    for (int guard = 0; guard < 100000 && (dma_channels_busy_mask() & (1u << ch)); ++guard) dma_advance(1024);
    EXPECT_EQ(dma_channels_busy_mask() & (1u << ch), 0u) << "channel " << ch << " never finished";
    EXPECT_FALSE(g_feed.left()) << "channel " << ch << " left words behind";
}

using WriteFn = void (*)(const Exe& b);

void by_production_exe_load(const Exe& b) {
    EXPECT_EQ(psx::openbios::sideload_exe(b.file.data(), b.file.size()), "");
}

void by_gpu_dma(const Exe& b) {
    g_feed = {b.words()};
    psx::DmaGpuPort port{};
    port.read_gpuread = [] { return g_feed.take(); };
    port.queue_has_space = [] { return 1; };
    psx::dma_attach_gpu(&port);
    const uint32_t n = (uint32_t)g_feed.words.size();
    dma_into_ram(2, b.load, n, (n << 16) | 1u, 0x01000200u); // VRAM to RAM, blocks of one word
}

void by_cdrom_dma(const Exe& b) {
    g_feed = {b.words()};
    psx::DmaCdromPort port{};
    port.ready = [] { return g_feed.left() ? 1 : 0; };
    port.read_word = [] { return g_feed.take(); };
    port.sector_word_count = [] { return 512u; };
    port.setloc_lba = [] { return (int32_t)-1; };
    psx::dma_attach_cdrom(&port);
    const uint32_t n = (uint32_t)g_feed.words.size();
    dma_into_ram(3, b.load, n, n, 0x11000000u);
}

void by_spu_dma(const Exe& b) {
    g_feed = {b.words()};
    psx::DmaSpuPort port{};
    port.read_word = [] { return g_feed.take(); };
    psx::dma_attach_spu(&port);
    const uint32_t n = (uint32_t)g_feed.words.size();
    dma_into_ram(4, b.load, n, (n << 16) | 1u, 0x01000200u);
}

void by_mdec_out_dma(const Exe& b) {
    g_feed = {b.words()};
    psx::DmaMdecPort port{};
    port.out_ready = [] { return g_feed.left() ? 1 : 0; };
    port.out_word = [] { return g_feed.take(); };
    psx::dma_attach_mdec(&port);
    const uint32_t n = (uint32_t)g_feed.words.size();
    dma_into_ram(1, b.load, n, (n << 16) | 1u, 0x01000200u);
}

void by_host_cdrom_load(const Exe& b) {
    const std::vector<uint32_t> w = b.words();
    EXPECT_EQ(dma_host_cdrom_write(b.load, w.data(), (uint32_t)(w.size() * 4), -1), 1);
}

void by_host_stores(const Exe& b) {
    const std::vector<uint32_t> w = b.words();
    for (size_t i = 0; i < w.size(); ++i) psx_host_write_word(b.load + 4u * (uint32_t)i, w[i]);
}

struct WritePath {
    const char* name;
    WriteFn write;
};
void PrintTo(const WritePath& p, std::ostream* os) { *os << p.name; }

const WritePath kPaths[] = {
    {"ProductionExeLoad", by_production_exe_load}, {"GpuToRamDma", by_gpu_dma},
    {"CdromDma", by_cdrom_dma},                    {"SpuToRamDma", by_spu_dma},
    {"MdecOutDma", by_mdec_out_dma},               {"HostCdromLoad", by_host_cdrom_load},
    {"HostStores", by_host_stores},
};

fs::path cache_of(const char* program) { return fs::path(VDZ_PAIR_CACHES) / program; }

class StaleCompiledCode : public ::testing::TestWithParam<WritePath> {};

TEST_P(StaleCompiledCode, ProgramWrittenOverACompiledOneRunsAsInterpreted) {
    const WritePath& path = GetParam();
    for (const char* a_name : kPrograms) {
        for (const char* b_name : kPrograms) {
            SCOPED_TRACE(std::string(a_name) + " then " + b_name);
            const GuestProgramInfo* a = vdz_find_guest_program(a_name);
            const GuestProgramInfo* b = vdz_find_guest_program(b_name);
            ASSERT_TRUE(a && b);
            const Outcome& want = interpreted(*b);
            expect_reference_result(*b, want);
            const Exe b_exe = read_exe(*b);
            ASSERT_GT(b_exe.size, 0u);

            // A, compiled.
            psx::overlay_loader_reset_for_tests();
            ASSERT_EQ(overlay_loader_init(cache_of(a_name).c_str(), "pair-table", 0), 1);
            CPUState ctx;
            vdz_test::reset_machine(&ctx);
            vdz_test::LoadedExe a_exe;
            ASSERT_EQ(vdz_test::load_psx_exe(a->exe_path, &a_exe), "");
            const uint64_t before_a = native_entries();
            expect_reference_result(*a, run_from(ctx, a_exe.entry));
            ASSERT_GT(native_entries(), before_a) << a_name << " ran nothing natively";

            // B over it: code the way a title loads it, so dispatch may run it.
            dirty_ram_mark_executable_range(b_exe.load, b_exe.size);
            path.write(b_exe);
            const uint64_t before_b = native_entries();
            const Outcome got = run_from(ctx, b_exe.entry);
            if (a == b) {
                EXPECT_GT(native_entries(), before_b) << "the same bytes again run natively again";
            }
            psx::overlay_loader_reset_for_tests();

            expect_reference_result(*b, got);
            EXPECT_EQ(std::memcmp(got.mailbox, want.mailbox, sizeof got.mailbox), 0) << "mailbox differs";
            EXPECT_EQ(std::memcmp(got.gpr, want.gpr, sizeof got.gpr), 0) << "registers differ";
            EXPECT_EQ(got.hi, want.hi);
            EXPECT_EQ(got.lo, want.lo);
            EXPECT_EQ(got.cycles, want.cycles);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPair, StaleCompiledCode, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
