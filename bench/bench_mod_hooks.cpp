// Guest calls through the function-override hook: an interpreted loop of 1,000 calls with
// no override, with 128 overrides none of which matches, and with a matching guarded one.
// Goal: 128 non-matching entries keep at least half the call rate of none.
// The same loop with 64 plugin entry hooks, and with 64 instruction hooks, at other
// addresses. Goal: entry hooks keep at least 0.8 times the rate of none.
#include <benchmark/benchmark.h>

#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/bus.h"
#include "machine/seams/mods.h"
#include "modrt/hooks/func_override.h"
#include "modrt/plugins/plugin_activation.h"
#include "modrt/plugins/plugin_registry.h"
#include "modrt/plan/runtime_mods.h"
#include "support/mips_asm.h"
#include "support/test_bios_backend.h"

using namespace mips;

namespace {

constexpr uint32_t kMain = 0x80030000u;
constexpr uint32_t kFunc = 0x80030100u;
constexpr int kCalls = 1000;

int handled(CPUState*) { return 1; }

void load_loop(CPUState* ctx) {
    vdz_test::reset_machine(ctx);
    const uint32_t main_code[] = {or_(18, 31, 0), addiu(17, 0, kCalls), jal(kFunc),   nop(),
                                  addiu(17, 17, -1), bne(17, 0, -4),    nop(),        or_(31, 18, 0),
                                  jr(31),           nop()};
    const uint32_t func_code[] = {jr(31), nop()};
    for (size_t i = 0; i < std::size(main_code); ++i) psx_write_word(kMain + 4 * i, main_code[i]);
    for (size_t i = 0; i < std::size(func_code); ++i) psx_write_word(kFunc + 4 * i, func_code[i]);
    dirty_ram_mark_executable_range(kMain, 0x200);
    ctx->gpr[29] = 0x801FFF00u;
}

void run_loop(benchmark::State& state) {
    CPUState ctx;
    load_loop(&ctx);
    for (auto _ : state) vdz_test::run_guest(&ctx, kMain);
    state.SetItemsProcessed(state.iterations() * kCalls);
    VAVAdadizV4::func_override_clear_for_tests();
}

void BM_CallsWithoutOverride(benchmark::State& state) {
    VAVAdadizV4::func_override_clear_for_tests();
    run_loop(state);
}
BENCHMARK(BM_CallsWithoutOverride);

void BM_CallsPast128Overrides(benchmark::State& state) {
    VAVAdadizV4::func_override_clear_for_tests();
    for (uint32_t i = 0; i < 128; ++i) func_override_add("other", 0x80100000u + 4 * i, handled, 0);
    func_override_install();
    run_loop(state);
}
BENCHMARK(BM_CallsPast128Overrides);

void BM_CallsTakenByAGuardedOverride(benchmark::State& state) {
    VAVAdadizV4::func_override_clear_for_tests();
    const uint32_t words[2] = {jr(31), nop()};
    func_override_add_guarded("f", kFunc, handled, words, 2, 0);
    func_override_install();
    run_loop(state);
}
BENCHMARK(BM_CallsTakenByAGuardedOverride);

// A committed plan with one plugin whose hooks lie at addresses the loop never reaches.
template <typename Register> void run_with_plugin_hooks(benchmark::State& state, Register add_hooks) {
    using namespace VAVAdadizV4;
    VAVAdadizV4::func_override_clear_for_tests();
    mod_clear_plugins_for_tests();
    RuntimeMods& rt = runtime_mods();
    rt.initialised = true;
    rt.plan = ModResolution{};
    rt.plan.ok = true;
    ModResolution::Plugin plugin;
    plugin.plugin_id = "bench.hooks";
    rt.plan.plugins.push_back(plugin);
    add_hooks();
    mod_runtime_activate_plugins();
    run_loop(state);
    rt.plan = ModResolution{};
    rt.initialised = false;
    clear_active_plugin_tables();
    mod_clear_plugins_for_tests();
}

void elsewhere(CPUState*, uint32_t) {}

void BM_InterpretedWithoutHooks(benchmark::State& state) {
    run_with_plugin_hooks(state, [] {});
}
BENCHMARK(BM_InterpretedWithoutHooks);

void BM_InterpretedWith64EntryHooks(benchmark::State& state) {
    run_with_plugin_hooks(state, [] {
        for (uint32_t i = 0; i < 64; ++i)
            VAVAdadizV4::mod_register_function_entry_plugin("bench.hooks", 0x80100000u + 16 * i, elsewhere);
    });
}
BENCHMARK(BM_InterpretedWith64EntryHooks);

void BM_InterpretedWith64InstructionHooks(benchmark::State& state) {
    run_with_plugin_hooks(state, [] {
        for (uint32_t i = 0; i < 64; ++i)
            VAVAdadizV4::mod_register_instruction_plugin("bench.hooks", 0x80100000u + 16 * i, nop(), elsewhere);
    });
}
BENCHMARK(BM_InterpretedWith64InstructionHooks);

} // namespace
