// End-to-end check of the generator: every guest program is translated by the build,
// its shard is dlopened and run natively, and the result must equal both the host
// reference and the interpreter's register state.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/bios/bios_registry.h"
#include "codegen/abi/compiled_code_abi.h"
#include "guest_programs.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/clock/guest_clock.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "machine/core/checksums.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace fs = std::filesystem;

namespace {

// The shard under test and what happened while it ran.
struct Harness {
    // Open from the dlopen in the test until its closing dlclose; native_for looks names up in it,
    // so it must be set before any lookup.
    void* lib = nullptr;
    OverlayFlushCyclesFn flush = nullptr;
    uint64_t native_calls = 0;
    // Guest addresses for which the shard exports no function, in the order they were reached. The
    // test checks at the end that no translated entry is among them.
    std::vector<uint32_t> interpreted_pcs;
    uint64_t charged = 0;
    uint64_t polls = 0;
};
// Global because the callbacks below are plain function pointers with no argument to carry it. It
// outlives a single test, so each one replaces it before loading its shard.
Harness g_h;

// The shard exports each function under its guest address in eight uppercase hex digits:
// 0x8001000C becomes func_8001000C. A null result means the address was not translated.
OverlayFunctionFn native_for(uint32_t pc) {
    char name[32];
    std::snprintf(name, sizeof name, "func_%08X", pc);
    return reinterpret_cast<OverlayFunctionFn>(dlsym(g_h.lib, name));
}

// Translated functions run natively; the rest goes to the interpreter.
void run_until(CPUState* ctx, uint32_t pc, uint32_t ret) {
    vdz_test::run_until(ctx, pc, ret, [](CPUState* c, uint32_t at) {
        OverlayFunctionFn fn = native_for(at);
        if (!fn) {
            g_h.interpreted_pcs.push_back(at);
            return false;
        }
        ++g_h.native_calls;
        fn(c);
        // Runs after each native call, before the next address is looked up.
        g_h.flush();
        return true;
    });
}

// When the callee comes back to ret, pc is cleared to 0; if the run ended anywhere else, pc keeps
// that address, so the caller can tell the two apart.
void slot_call(CPUState* ctx, uint32_t target, uint32_t ret) {
    run_until(ctx, target, ret);
    if (ctx->pc == ret) ctx->pc = 0;
}
void slot_check(CPUState* ctx) {
    ++g_h.polls;
    psx_check_interrupts(ctx);
}
void slot_check_at(CPUState* ctx, uint32_t pc) {
    ++g_h.polls;
    psx_check_interrupts_at(ctx, pc);
}
// The count is only for the final check. Passing the cycles on to the guest clock is what keeps
// device-polling loops in step with the interpreted run.
void slot_charge(uint32_t cycles) {
    g_h.charged += cycles;
    psx_advance_cycles(cycles);
}

OverlayHostCallbacks g_table;

// A handler entered at the exception vector runs until it resumes the interrupted code:
// after the SYSCALL or BREAK for those, at EPC otherwise.
void backend_dispatch(CPUState* ctx, uint32_t pc) { run_until(ctx, pc, vdz_test::handler_return_pc(*ctx, pc)); }
void backend_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t ret) { slot_call(ctx, pc, ret); }

const PsxBiosImageInfo kImage = {0, 0, 0, 0, 0, PSX_BIOS_SIZE, 0, 0, "", "native-test-backend", 1};
const PsxBiosBackend kBackend = {&kImage, backend_dispatch, backend_dispatch_call, nullptr, 0, nullptr, 0, nullptr};

// Mailbox word 0 is the done magic, word 1 the result, and the extra outputs follow from word 2.
struct Snapshot {
    uint32_t gpr[32];
    uint32_t hi, lo;
    uint32_t mailbox[2 + GUEST_OUT_COUNT];
};

// Reads guest memory as it is now, so it has to be taken before the machine is reset for another
// run.
Snapshot snapshot(const CPUState& ctx) {
    Snapshot s{};
    std::memcpy(s.gpr, ctx.gpr, sizeof s.gpr);
    s.hi = ctx.hi;
    s.lo = ctx.lo;
    for (uint32_t i = 0; i < 2 + GUEST_OUT_COUNT; ++i) s.mailbox[i] = psx_read_word(GUEST_RESULT_ADDR + 4 * i);
    return s;
}

struct ManifestRecord {
    uint32_t entry = 0, crc = 0;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
};

// Numbers are hex without a prefix. "F 80010000 1234ABCD" opens a record with entry and CRC, and a
// following "R 80010000 40" gives it a range of 64 bytes. An R before the first F and lines with
// other tags are ignored; a file that can't be opened gives an empty list, which the test rejects.
std::vector<ManifestRecord> read_manifest(const fs::path& p) {
    std::vector<ManifestRecord> out;
    std::ifstream in(p);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        if (tag == "F") {
            ManifestRecord r;
            ls >> std::hex >> r.entry >> r.crc;
            out.push_back(r);
        } else if (tag == "R" && !out.empty()) {
            uint32_t s = 0, n = 0;
            ls >> std::hex >> s >> n;
            out.back().ranges.emplace_back(s, n);
        }
    }
    return out;
}

// Takes the first .so whose name is 20 characters long, extension included, and gives an empty
// path if there is none. A root that doesn't exist throws instead.
fs::path find_shard(const fs::path& root) {
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".so" && e.path().filename().string().size() == 20)
            return e.path();
    return {};
}

class NativeProgram : public ::testing::TestWithParam<GuestProgramInfo> {};

TEST_P(NativeProgram, TranslatedCodeMatchesReferenceAndInterpreter) {
    const GuestProgramInfo& prog = GetParam();
    // This harness calls the library straight, without the loader that notices code rewritten.
    if (std::strcmp(prog.name, "store_runs") == 0) GTEST_SKIP() << "rewrites its own compiled code";

    // Interpreted run first: the register state native code must reproduce.
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(prog.exe_path, &exe), "");
    vdz_test::run_guest(&ctx, exe.entry);
    ASSERT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC) << "interpreted run did not finish";
    // Copied out now because the native run reuses both ctx and guest memory.
    const Snapshot interpreted = snapshot(ctx);

    // The program as the build translated it.
    const fs::path cache = fs::path(VDZ_PROGRAM_CACHES) / "ravedailer-test" / prog.name;
    const fs::path so = find_shard(cache);
    ASSERT_FALSE(so.empty()) << "no shard under " << cache;
    EXPECT_NE(so.string().find("/ravedailer-test/gcc/linux-x86_64/cg19_976cef21_gc00000000_f0/"), std::string::npos)
        << so;
    fs::path ranges = so;
    ranges.replace_extension(".ranges");
    const std::vector<ManifestRecord> records = read_manifest(ranges);
    ASSERT_FALSE(records.empty());

    g_h = Harness{};
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of the guest run.
    // RTLD_LOCAL keeps the func_ names, which other shards may share, out of the global scope.
    g_h.lib = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(g_h.lib, nullptr) << dlerror();
    auto abi = reinterpret_cast<OverlayAbiFn>(dlsym(g_h.lib, "overlay_abi"));
    auto init = reinterpret_cast<OverlayInitFn>(dlsym(g_h.lib, "overlay_init"));
    g_h.flush = reinterpret_cast<OverlayFlushCyclesFn>(dlsym(g_h.lib, "overlay_flush_cycles"));
    ASSERT_TRUE(abi && init && g_h.flush);
    EXPECT_EQ(abi(), OVERLAY_ABI_TAG);
    EXPECT_EQ(dlsym(g_h.lib, "overlay_pair_id"), nullptr) << "the manifest has no P record";
    for (const ManifestRecord& r : records) EXPECT_NE(native_for(r.entry), nullptr) << std::hex << r.entry;
    ASSERT_NE(native_for(exe.entry), nullptr);

    // Slots not filled below stay null. The table is complete before init receives its address.
    g_table = OverlayHostCallbacks{};
    g_table.slot[OHC_DISPATCH_CALL] = reinterpret_cast<void*>(&slot_call);
    g_table.slot[OHC_CHECK_INTERRUPTS] = reinterpret_cast<void*>(&slot_check);
    g_table.slot[OHC_CHECK_INTERRUPTS_AT] = reinterpret_cast<void*>(&slot_check_at);
    g_table.slot[OHC_CPU_CHARGE] = reinterpret_cast<void*>(&slot_charge);
    g_table.slot[OHC_RFE_MARK_ESCAPE] = reinterpret_cast<void*>(&psx_rfe_mark_escape);
    init(&g_table);

    // Native run on a fresh machine through the scheduler, with this test's backend.
    vdz_test::reset_machine(&ctx);
    // Loaded again so that the CRC check and the native run start from the program's original
    // bytes, not from what the interpreted run left.
    ASSERT_EQ(vdz_test::load_psx_exe(prog.exe_path, &exe), "");
    // Joins the bytes of a record's ranges in manifest order and takes one CRC over them all. The
    // mask turns a guest address into a RAM offset: with 2 MB of RAM, 0x80010000 becomes 0x10000.
    // This must come before the run, which may change memory.
    for (const ManifestRecord& r : records) {
        std::vector<uint8_t> bytes;
        for (auto [start, len] : r.ranges)
            for (uint32_t a = start; a < start + len; ++a) bytes.push_back(g_psx_ram[a & g_psx_ram_mask]);
        EXPECT_EQ(crc32_compute(bytes.data(), bytes.size()), r.crc) << "manifest CRC of " << std::hex << r.entry;
    }
    psx_bios_register(&kBackend);
    psx_bios_activate(&kBackend);
    ctx.pc = exe.entry;
    // Register 31 is the MIPS return address, so the program's final return goes to this address.
    ctx.gpr[31] = vdz_test::kGuestReturnAddress;
    psx_scheduler_run(&ctx);
    const Snapshot native = snapshot(ctx);

    ASSERT_EQ(native.mailbox[0], GUEST_DONE_MAGIC) << "native run did not finish";
    uint32_t expected_out[GUEST_OUT_COUNT] = {};
    const uint32_t expected = vdz_guest_reference_result(prog, expected_out);
    EXPECT_EQ(native.mailbox[1], expected);
    for (uint32_t i = 0; i < GUEST_OUT_COUNT; ++i)
        EXPECT_EQ(native.mailbox[2 + i], expected_out[i]) << "extra output " << i;
    EXPECT_EQ(std::memcmp(native.mailbox, interpreted.mailbox, sizeof native.mailbox), 0);
    // Device-polling programs too: both paths charge the same cycles, so their loops run
    // the same number of times.
    for (int r = 0; r < 32; ++r) EXPECT_EQ(native.gpr[r], interpreted.gpr[r]) << "register " << r;
    EXPECT_EQ(native.hi, interpreted.hi);
    EXPECT_EQ(native.lo, interpreted.lo);
    // A load still pending here would not show in the register comparison above.
    EXPECT_EQ(ctx.load_delay_reg, 0u);

    // Without this, a run that was interpreted from start to finish would pass every comparison
    // above.
    EXPECT_GT(g_h.native_calls, 0u);
    for (uint32_t pc : g_h.interpreted_pcs)
        for (const ManifestRecord& r : records) EXPECT_NE(pc, r.entry) << "translated function interpreted";
    // A handler installed at the exception vector is reached only through it, interpreted.
    if (std::strcmp(prog.name, "exceptions") != 0 && std::strcmp(prog.name, "timer_irq") != 0 &&
        std::strncmp(prog.name, "vblank_", 7) != 0) {
        // The message indexes the first element safely, since it is only evaluated when the list
        // is not empty.
        EXPECT_TRUE(g_h.interpreted_pcs.empty()) << "first interpreted pc " << std::hex << g_h.interpreted_pcs[0];
    }
    EXPECT_GT(g_h.charged, 0u) << "cycles reach the clock";
    EXPECT_GT(g_h.polls, 0u) << "interrupt polls after calls";

    dlclose(g_h.lib);
    g_h.lib = nullptr;
    // The next program begins with an interpreted run, which expects the test backend rather than
    // kBackend.
    vdz_test::activate_test_bios_backend();
}

// Program names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Built, NativeProgram, ::testing::ValuesIn(kGuestPrograms, kGuestPrograms + kGuestProgramCount),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
