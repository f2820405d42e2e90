// Precise geometry must follow a vertex word the same way whether the guest code is
// interpreted or translated: RTPS, SWC2 of SXY2, then LW and SW of the word.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "codegen/abi/compiled_code_abi.h"
#include "codegen/bios/bios_registry.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/gte/gte_precision.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_queries.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"
#include "tools/guest/guest_abi.h"

namespace fs = std::filesystem;

namespace {

const std::string kExe = std::string(VDZ_GUEST_DIR) + "/pgxp_vertex.exe";
// The guest program writes its vertex word at GUEST_OUT_ADDR and the moved copy one word on. The
// checks look at the copy, because only it shows that the precise position followed LW and SW.
constexpr uint32_t kCopied = GUEST_OUT_ADDR + 4; // the word after LW and SW

// The slots below are plain functions with no argument for user data, so the library handles and
// the flush function they need live at file scope. The test sets them before any native code runs.
void* g_lib = nullptr;
void* g_companion = nullptr;
OverlayFlushCyclesFn g_flush = nullptr;
OverlayHostCallbacks g_table;

// Looks up the shard's function by its guest address: 0x80010000 becomes "func_80010000". The
// result is null where the shard exports no function for that address.
OverlayFunctionFn native_for(uint32_t pc) {
    char name[32];
    std::snprintf(name, sizeof name, "func_%08X", pc);
    return reinterpret_cast<OverlayFunctionFn>(dlsym(g_lib, name));
}

// The callback returns false where no native function exists, which leaves that address to the
// shared helper. After each native function the flush hands over the cycles still batched in the
// shard, so the clock is current before the next step.
void run_until(CPUState* ctx, uint32_t pc, uint32_t ret) {
    vdz_test::run_until(ctx, pc, ret, [](CPUState* c, uint32_t at) {
        OverlayFunctionFn fn = native_for(at);
        if (!fn) return false;
        fn(c);
        g_flush();
        return true;
    });
}
void slot_call(CPUState* ctx, uint32_t target, uint32_t ret) {
    run_until(ctx, target, ret);
    // A zero pc tells the compiled caller that the callee came back to ret. Any other pc is kept,
    // so that the caller can see that control went elsewhere.
    if (ctx->pc == ret) ctx->pc = 0;
}
void slot_check_at(CPUState* ctx, uint32_t pc) { psx_check_interrupts_at(ctx, pc); }
void slot_charge(uint32_t cycles) { psx_advance_cycles(cycles); }
void backend_dispatch(CPUState* ctx, uint32_t pc) { run_until(ctx, pc, vdz_test::handler_return_pc(*ctx, pc)); }
void backend_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t ret) { slot_call(ctx, pc, ret); }
const PsxBiosImageInfo kImage = {0, 0, 0, 0, 0, PSX_BIOS_SIZE, 0, 0, "", "pgxp-test-backend", 1};
const PsxBiosBackend kBackend = {&kImage, backend_dispatch, backend_dispatch_call, nullptr, 0, nullptr, 0, nullptr};

// x and y are 16.16 fixed point, so 245.2 is held as about 16069427, while z is a whole number.
// source is 0 when no precise position is found.
struct Vertex {
    int source;
    int32_t x, y;
    uint16_t z;
};

Vertex copied_vertex() {
    const uint32_t w = psx_read_word(kCopied);
    Vertex v{};
    // The query takes the word as well as its signed halves, x in the low one and y in the high
    // one: 0x008900F5 gives 245 and 137.
    v.source = pgxp_get_precise_vertex(kCopied, w, (int16_t)(w & 0xFFFF), (int16_t)(w >> 16), &v.x, &v.y, &v.z);
    return v;
}

// Geometry correction keeps PGXP on through the device bring-up the machine reset runs.
void reset_with_pgxp(CPUState* ctx, vdz_test::LoadedExe* exe) {
    vdz_test::reset_machine(ctx);
    pgxp_set_enabled(1);
    ASSERT_EQ(vdz_test::load_psx_exe(kExe, exe), "");
}

// Runs the same program twice from a reset machine, first interpreted and then through the
// translated shard with its tracked copies bound. The interpreted run is checked against values
// worked out by hand and then serves as the reference for the native one.
TEST(PgxpGuestProgram, VertexMovedThroughMemoryKeepsItsPrecisePositionInterpretedAndNative) {
    CPUState ctx;
    vdz_test::LoadedExe exe;
    reset_with_pgxp(&ctx, &exe);
    vdz_test::run_guest(&ctx, exe.entry);
    ASSERT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC);
    const uint32_t word = psx_read_word(kCopied);
    ASSERT_EQ(word, psx_read_word(GUEST_OUT_ADDR));
    const Vertex interpreted = copied_vertex();
    // By hand: x = 160 + (102 + 40) * 300 / 500 = 245.2, y = 120 + (54 - 25) * 300 / 500 = 137.4,
    // depth 500; the integer word holds 245, 137.
    EXPECT_EQ(word, (137u << 16) | 245u);
    EXPECT_EQ(interpreted.source, 2);
    // The tolerance is far below the fraction that is being checked: a position rebuilt from the
    // integer word would be 245.0, off by 0.2, and would fail.
    EXPECT_NEAR(interpreted.x / 65536.0, 245.2, 0.002);
    EXPECT_NEAR(interpreted.y / 65536.0, 137.4, 0.002);
    EXPECT_EQ(interpreted.z, 500);

    // The program as the build translated it.
    const fs::path cache = fs::path(VDZ_PROGRAM_CACHES) / "pgxp-test" / "pgxp_vertex";
    fs::path so;
    // The name length of 20, ".so" included, picks the shard itself. Its companion shares the stem
    // but ends in ".pgxp.so", which makes it five characters longer.
    for (const auto& e : fs::recursive_directory_iterator(cache))
        if (e.is_regular_file() && e.path().extension() == ".so" && e.path().filename().string().size() == 20)
            so = e.path();
    ASSERT_FALSE(so.empty()) << "no shard under " << cache;
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of the run. RTLD_LOCAL
    // keeps the names of the two libraries apart, as both export overlay_tracked_id.
    g_lib = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(g_lib, nullptr) << dlerror();
    auto init = reinterpret_cast<OverlayInitFn>(dlsym(g_lib, "overlay_init"));
    g_flush = reinterpret_cast<OverlayFlushCyclesFn>(dlsym(g_lib, "overlay_flush_cycles"));
    ASSERT_TRUE(init && g_flush);
    g_table = OverlayHostCallbacks{};
    g_table.slot[OHC_DISPATCH_CALL] = reinterpret_cast<void*>(&slot_call);
    g_table.slot[OHC_CHECK_INTERRUPTS_AT] = reinterpret_cast<void*>(&slot_check_at);
    g_table.slot[OHC_CPU_CHARGE] = reinterpret_cast<void*>(&slot_charge);
    g_table.slot[OHC_RFE_MARK_ESCAPE] = reinterpret_cast<void*>(&psx_rfe_mark_escape);
    g_table.slot[OHC_GTE_PRECISION_STORE_WORD] = reinterpret_cast<void*>(&gte_precision_store_word);
    g_table.slot[OHC_PGXP_HOOKS] = const_cast<PgxpHookTable*>(&g_pgxp_hook_table);
    init(&g_table);
    // The entry must have native code, or the second run would not test the translation from its
    // first instruction.
    ASSERT_NE(native_for(exe.entry), nullptr);
    // The tracked copies, bound as the loader binds them: the companion takes the same table
    // and the shard's cycle batch, and each function's slot its tracked copy.
    const std::string companion = so.string().substr(0, so.string().size() - 3) + ".pgxp.so";
    g_companion = dlopen(companion.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(g_companion, nullptr) << dlerror();
    using IdFn = uint64_t (*)();
    using BatchFn = uint32_t* (*)();
    using CompanionInitFn = void (*)(const OverlayHostCallbacks*, uint32_t*);
    auto id = reinterpret_cast<IdFn>(dlsym(g_companion, "overlay_tracked_id"));
    auto own_id = reinterpret_cast<IdFn>(dlsym(g_lib, "overlay_tracked_id"));
    auto batch = reinterpret_cast<BatchFn>(dlsym(g_lib, "overlay_cycle_batch"));
    auto bind = reinterpret_cast<CompanionInitFn>(dlsym(g_companion, "overlay_companion_init"));
    ASSERT_TRUE(id && own_id && batch && bind);
    // Equal ids show that the companion belongs to this shard, before any of its functions are
    // bound.
    ASSERT_EQ(id(), own_id());
    bind(&g_table, batch());
    std::FILE* manifest = std::fopen((so.string().substr(0, so.string().size() - 3) + ".ranges").c_str(), "r");
    ASSERT_NE(manifest, nullptr);
    char line[128];
    int bound = 0;
    while (std::fgets(line, sizeof line, manifest)) {
        unsigned entry = 0;
        // Only the "F" lines of the manifest name functions: "F 80010000" leads to rd_tk_80010000
        // in the shard and rd_pgxp_80010000 in the companion.
        if (std::sscanf(line, "F %x", &entry) != 1) continue;
        char name[32];
        std::snprintf(name, sizeof name, "rd_tk_%08X", entry);
        // This symbol is a function pointer variable, so dlsym gives its address, and writing
        // through it redirects the function to its tracked copy.
        auto slot = reinterpret_cast<OverlayFunctionFn*>(dlsym(g_lib, name));
        std::snprintf(name, sizeof name, "rd_pgxp_%08X", entry);
        auto copy = reinterpret_cast<OverlayFunctionFn>(dlsym(g_companion, name));
        ASSERT_TRUE(slot && copy) << name;
        *slot = copy;
        ++bound;
    }
    std::fclose(manifest);
    ASSERT_GT(bound, 0);

    reset_with_pgxp(&ctx, &exe);
    // Without this check, a position left by the interpreted run could pass for one that the
    // native run produced.
    EXPECT_EQ(copied_vertex().source, 0) << "the reset left no shadow behind";
    psx_bios_register(&kBackend);
    psx_bios_activate(&kBackend);
    ctx.pc = exe.entry;
    // Register 31 is the return address, so the program's final return goes to the address that
    // the test support sets aside for it.
    ctx.gpr[31] = vdz_test::kGuestReturnAddress;
    psx_scheduler_run(&ctx);
    ASSERT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC);
    ASSERT_EQ(psx_read_word(kCopied), word);
    const Vertex native = copied_vertex();
    EXPECT_EQ(native.source, 2);
    // The comparison is exact here, with no tolerance: both ways of running must give the same
    // fixed-point bits.
    EXPECT_EQ(native.x, interpreted.x);
    EXPECT_EQ(native.y, interpreted.y);
    EXPECT_EQ(native.z, interpreted.z);

    dlclose(g_companion);
    dlclose(g_lib);
    g_companion = g_lib = nullptr;
    // The backend and the PGXP switch are process-wide, so both are put back for tests that run
    // later in the same process.
    vdz_test::activate_test_bios_backend();
    pgxp_set_enabled(0);
}

} // namespace
