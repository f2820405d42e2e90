// Guest hooks as guest execution reaches them: function entries and filters, finishing,
// the game's own netplay hooks, instruction and memory-address hooks, guest functions and
// function replacements, and the host-output path of a netplay view plan.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/seams/mods.h"
#include "modrt/hooks/mod_counters.h"
#include "modrt/hooks/mod_guest_hooks.h"
#include "modrt/hooks/mod_guest_memory.h"
#include "modrt/plan/mod_runtime.h"
#include "modrt/plugins/plugin_activation.h"
#include "modrt/plugins/plugin_registry.h"
#include "modrt/plan/runtime_mods.h"
#include "support/mips_asm.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {
using namespace VAVAdadizV4;
using namespace mips;

constexpr uint32_t kFunc = 0x80040000u;
// Hooks are registered as plain function pointers or lambdas without captures, so they can only
// report through state at file level. SetUp clears the call log and the finish result for each
// test.
std::vector<std::string> s_calls;
CPUState* s_other_cpu = nullptr;
int s_finish_result = -1;

// An absent counter reads as 0, so a test can take a baseline before the first event. The loop is
// bounded by 128 as well as by n, so it stays inside the arrays even if n is larger.
uint64_t counter(const char* name) {
    const char* names[128];
    uint64_t values[128];
    const int n = psx_mod_counters_snapshot(names, values, nullptr, 128, nullptr);
    for (int i = 0; i < n && i < 128; ++i)
        if (std::string(names[i]) == name) return values[i];
    return 0;
}

// The plan is built by hand, with no packages on disk. Tests register their hooks under the plugin
// ids listed in it and then call activate(), which puts the plugin hooks into effect. The game's
// own netplay hooks need no activation.
struct Hooks : ::testing::Test {
    CPUState cpu{};
    void SetUp() override {
        vdz_test::reset_machine(&cpu);
        mod_clear_plugins_for_tests();
        game_netplay_hooks_clear_for_tests();
        // A value inherited from the shell or left by another test would let the game's hooks run
        // offline.
        unsetenv("PSX_GAME_FILTER_OFFLINE_PROBE");
        s_calls.clear();
        s_finish_result = -1;
        RuntimeMods& rt = runtime_mods();
        rt.initialised = true;
        rt.netplay_view_committed = false;
        rt.plan = ModResolution{};
        rt.plan.ok = true;
        // Each id has to equal the one a test registers under, since the id is what ties a
        // registered hook to the plan.
        for (const char* id : {"p.one", "p.two", "p.three"}) {
            ModResolution::Plugin p;
            p.plugin_id = id;
            p.package_id = "pkg";
            p.feature_id = "f";
            rt.plan.plugins.push_back(p);
        }
    }
    void TearDown() override {
        RuntimeMods& rt = runtime_mods();
        rt.plan = ModResolution{};
        rt.initialised = false;
        rt.netplay_view_committed = false;
        clear_active_plugin_tables();
        mod_clear_plugins_for_tests();
        game_netplay_hooks_clear_for_tests();
        unsetenv("PSX_GAME_FILTER_OFFLINE_PROBE");
    }
    // ASSERT leaves only this helper when it fails; the calling test goes on.
    void activate() { ASSERT_EQ(mod_runtime_activate_plugins(), 1); }
    // Sets the state at a function's entry: pc on its first instruction and the caller's return
    // address in r31. A handled function leaves pc at ra, a declined one leaves it at kFunc.
    void at_function(uint32_t ra = 0x80010020u) {
        cpu.pc = kFunc;
        cpu.gpr[31] = ra;
    }
};

void finishing_entry(CPUState* c, uint32_t) {
    s_calls.push_back("finish");
    s_finish_result = psx_mod_finish_function(c);
}
void passing_entry(CPUState*, uint32_t) { s_calls.push_back("pass"); }
// A filter takes the function over by returning 1. It does not move pc itself; the runtime makes
// the return to r31.
int taking_filter(CPUState*, uint32_t) {
    s_calls.push_back("filter");
    return 1;
}
void game_entry(CPUState*, uint32_t) { s_calls.push_back("game"); }
int game_filter(CPUState*, uint32_t) {
    s_calls.push_back("game filter");
    return 1;
}

TEST_F(Hooks, FinishingEntryHookHandlesTheFunctionAndStopsTheChain) {
    mod_register_function_entry_plugin("p.one", kFunc, finishing_entry);
    mod_register_function_entry_plugin("p.two", kFunc, passing_entry);
    // With the probe on, the game's hook would be allowed to run offline. Its absence from s_calls
    // is then due to the chain having stopped.
    setenv("PSX_GAME_FILTER_OFFLINE_PROBE", "1", 1);
    ASSERT_EQ(psx_game_register_netplay_function_entry(kFunc, game_entry), 1);
    activate();
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 3u) << "two plugin hooks and the game's";
    at_function(0x80012344u);
    EXPECT_EQ(psx_mod_function_entry(&cpu, kFunc), 1);
    EXPECT_EQ(s_finish_result, 1);
    EXPECT_EQ(cpu.pc, 0x80012344u);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"finish"}));
    EXPECT_EQ(psx_mod_function_entry_active(), 0) << "the entry depth is back";
}

TEST_F(Hooks, HookThatDoesNotFinishLeavesItToTheNextFilter) {
    mod_register_function_entry_plugin("p.one", kFunc, passing_entry);
    mod_register_function_filter_plugin("p.two", kFunc, taking_filter);
    activate();
    at_function(0x80012344u);
    // KSEG1 form of the KSEG0 address the hooks were registered at.
    EXPECT_EQ(psx_mod_function_entry(&cpu, kFunc | 0x20000000u), 1);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"pass", "filter"}));
    EXPECT_EQ(cpu.pc, 0x80012344u);

    // The hooks stay active but the log is emptied, so the last check sees only the call at kFunc
    // + 4, one instruction past the registered address.
    s_calls.clear();
    at_function();
    EXPECT_EQ(psx_mod_function_entry(&cpu, kFunc + 4), 0) << "no hook there";
    EXPECT_TRUE(s_calls.empty());
}

// Finishing needs two things: an entry hook must be running, and the CPU passed must be the one it
// was called for. Each part of the test breaks one of them and expects 0 with pc unmoved.
TEST_F(Hooks, FinishIsRefusedOutsideAnEntryHookOrForAnotherCpu) {
    static CPUState other{};
    s_other_cpu = &other;
    mod_register_function_entry_plugin("p.one", kFunc, [](CPUState*, uint32_t) {
        s_finish_result = psx_mod_finish_function(s_other_cpu);
    });
    mod_register_vblank_plugin("p.two", [] { s_calls.push_back(std::to_string(psx_mod_finish_function(s_other_cpu))); });
    const uint32_t word = addiu(8, 8, 1);
    // An instruction hook is tied to an address and the word expected there, so the word has to be
    // in guest memory first.
    psx_write_word(kFunc + 8, word);
    mod_register_instruction_plugin("p.two", kFunc + 8, word, [](CPUState* c, uint32_t) {
        s_calls.push_back("instruction " + std::to_string(psx_mod_finish_function(c)));
    });
    activate();
    at_function(0x80012344u);
    EXPECT_EQ(psx_mod_function_entry(&cpu, kFunc), 0);
    EXPECT_EQ(s_finish_result, 0) << "another CPU state";
    EXPECT_EQ(cpu.pc, kFunc);
    mod_runtime_on_vblank();
    // The second vblank passes the real CPU. It is still refused, which shows that the kind of
    // hook is the reason and not only the mismatched state.
    s_other_cpu = &cpu;
    mod_runtime_on_vblank();
    psx_mod_instruction(&cpu, kFunc + 8, word);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"0", "0", "instruction 0"}));
    EXPECT_EQ(psx_mod_finish_function(&cpu), 0) << "no hook running";
}

// Registration refuses a null hook and address 0. It accepts a repeat with 1 but keeps a single
// entry, so three accepted calls leave a count of two.
TEST_F(Hooks, GameNetplayHooksRunOfflineOnlyUnderTheExactProbe) {
    ASSERT_EQ(psx_game_register_netplay_function_entry(kFunc, game_entry), 1);
    ASSERT_EQ(psx_game_register_netplay_function_entry(kFunc, game_entry), 1);
    ASSERT_EQ(psx_game_register_netplay_function_filter(kFunc, game_filter), 1);
    EXPECT_EQ(psx_game_register_netplay_function_entry(kFunc, nullptr), 0);
    EXPECT_EQ(psx_game_register_netplay_function_filter(0, game_filter), 0);
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 2u) << "the repeated entry hook is kept once";
    // Only the exact text "1" turns the hooks on. "11" rules out a prefix match and "true" a
    // looser reading of the value.
    struct Case {
        const char* value;
        bool runs;
    } cases[] = {{nullptr, false}, {"1", true}, {"11", false}, {"true", false}, {"0", false}};
    for (const Case& c : cases) {
        if (c.value)
            setenv("PSX_GAME_FILTER_OFFLINE_PROBE", c.value, 1);
        else
            unsetenv("PSX_GAME_FILTER_OFFLINE_PROBE");
        // The hooks are cleared and registered again after the variable changes, so each case is
        // set up entirely under its own value.
        game_netplay_hooks_clear_for_tests();
        psx_game_register_netplay_function_entry(kFunc, game_entry);
        psx_game_register_netplay_function_filter(kFunc, game_filter);
        s_calls.clear();
        at_function(0x80015550u);
        const int handled = psx_mod_function_entry(&cpu, kFunc);
        // When the hooks run, the entry hook only logs its call and the filter after it returns 1.
        // That gives two log entries and a pc moved to the return address.
        EXPECT_EQ(handled, c.runs ? 1 : 0) << (c.value ? c.value : "unset");
        EXPECT_EQ(cpu.pc, c.runs ? 0x80015550u : kFunc);
        EXPECT_EQ(s_calls.size(), c.runs ? 2u : 0u);
    }
}

// The last argument is the effective address so far and the result is the new one, so several
// hooks on one instruction can build on each other.
uint32_t add_four(const CPUState*, uint32_t, uint32_t, uint32_t e) { return e + 4; }
uint32_t add_two(const CPUState*, uint32_t, uint32_t, uint32_t e) { return e + 2; }
uint32_t add_one(const CPUState*, uint32_t, uint32_t, uint32_t e) { return e + 1; }
uint32_t add_sixteen(const CPUState*, uint32_t, uint32_t, uint32_t e) { return e + 16; }

TEST_F(Hooks, MemoryAddressHooksChainAndMisalignedResultsAreCounted) {
    const uint32_t load_word = lw(8, 0, 9), load_byte = lbu(8, 0, 9);
    psx_write_word(kFunc, load_word);
    psx_write_word(kFunc + 4, load_byte);
    mod_register_memory_address_plugin("p.one", kFunc, load_word, add_four);
    mod_register_memory_address_plugin("p.two", kFunc, load_word, add_two);
    mod_register_memory_address_plugin("p.three", kFunc, load_word, add_sixteen);
    mod_register_memory_address_plugin("p.one", kFunc + 4, load_byte, add_one);
    activate();
    // The counter runs on for the whole process, so the checks compare against this starting
    // value.
    const uint64_t bad = counter("mod.memory_address.bad_alignment");
    // +4 accepted, +2 refused on a word load, +16 applied to what the first produced.
    EXPECT_EQ(psx_mod_memory_address(&cpu, kFunc, load_word, 0x80100000u), 0x80100014u);
    EXPECT_EQ(psx_mod_memory_address(&cpu, kFunc + 4, load_byte, 0x80100000u), 0x80100000u) << "+1 on a byte load";
    // The two refusals are the +2 on the word load, which would give 0x80100006, and the +1 on the
    // byte load, which is refused although a byte access needs no alignment.
    EXPECT_EQ(counter("mod.memory_address.bad_alignment"), bad + 2);
    // A registered word that is not the one executing: the hook stays out.
    EXPECT_EQ(psx_mod_memory_address(&cpu, kFunc, lw(8, 4, 9), 0x80100000u), 0x80100000u);
    // Memory no longer holding the registered word: likewise.
    psx_write_word(kFunc, nop());
    EXPECT_EQ(psx_mod_memory_address(&cpu, kFunc, load_word, 0x80100000u), 0x80100000u);
    // An unchanged count shows the hooks were not called at all in the last two cases, since
    // add_two would have added another refusal.
    EXPECT_EQ(counter("mod.memory_address.bad_alignment"), bad + 2);
}

// The interpreter asks the hook for every load it executes.
TEST_F(Hooks, InterpretedLoadFollowsTheMemoryAddressHook) {
    // Loads v0 from the address in a0. The NOP after it fills the load delay slot, so v0 has
    // settled before the return.
    const uint32_t load = lw(2, 0, 4);
    const uint32_t code[] = {load, nop(), jr(31), nop()};
    for (size_t i = 0; i < std::size(code); ++i) psx_write_word(kFunc + 4 * i, code[i]);
    dirty_ram_mark_executable_range(kFunc, 0x100);
    // Neighbouring words with different values reveal which address was read: unhooked the load
    // gives 0x11111111, moved by 4 it gives 0x22222222.
    psx_write_word(0x80100000u, 0x11111111u);
    psx_write_word(0x80100004u, 0x22222222u);
    mod_register_memory_address_plugin("p.one", kFunc, load, add_four);
    activate();
    cpu.gpr[4] = 0x80100000u;
    cpu.gpr[29] = 0x801FFF00u;
    vdz_test::run_guest(&cpu, kFunc);
    EXPECT_EQ(cpu.gpr[2], 0x22222222u);
}

TEST_F(Hooks, InstructionHookMovingThePcHaltsWithItsReason) {
    const uint32_t word = addiu(8, 8, 1);
    psx_write_word(kFunc, word);
    mod_register_instruction_plugin("p.one", kFunc, word, [](CPUState* c, uint32_t) { c->pc += 4; });
    activate();
    // The directory change happens in the child process that EXPECT_EXIT starts, so anything the
    // halt writes to the working directory lands here and the test's own directory is unaffected.
    const vdz_test::TempDir dir;
    EXPECT_EXIT(
        {
            std::filesystem::current_path(dir.path());
            cpu.pc = kFunc;
            psx_mod_instruction(&cpu, kFunc, word);
        },
        ::testing::ExitedWithCode(1), "instruction hook of plugin p.one changed the program counter at 0x80040000");
}

// The first call passes a word with immediate 2 and is ignored, although memory still holds the
// registered one. The hook's write to r0 has to be undone afterwards, because guest code relies on
// r0 reading as zero.
TEST_F(Hooks, InstructionHookRunsOnlyOnItsWordAndKeepsR0) {
    const uint32_t word = addiu(8, 8, 1);
    psx_write_word(kFunc, word);
    mod_register_instruction_plugin("p.one", kFunc, word, [](CPUState* c, uint32_t a) {
        s_calls.push_back("hook " + std::to_string(a == kFunc));
        c->gpr[0] = 5;
    });
    activate();
    cpu.pc = kFunc;
    psx_mod_instruction(&cpu, kFunc, addiu(8, 8, 2));
    EXPECT_TRUE(s_calls.empty());
    psx_mod_instruction(&cpu, kFunc | 0x20000000u, word);
    // The hook is found through the KSEG1 address but receives that address unchanged, 0xA0040000.
    // It therefore differs from kFunc and the hook logs 0.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"hook 0"}));
    EXPECT_EQ(cpu.gpr[0], 0u);
}

// The hook sets only v0; the dispatcher does the return by moving pc to r31.
TEST_F(Hooks, GuestFunctionsInTheWindowReturnToTheCaller) {
    mod_register_guest_function_plugin("p.one", 0x0F000010u, [](CPUState* c, uint32_t) { c->gpr[2] = 42; });
    activate();
    cpu.gpr[31] = 0x80010008u;
    EXPECT_EQ(psx_mod_dispatch_guest_function(&cpu, 0x8F000010u), 1);
    EXPECT_EQ(cpu.gpr[2], 42u);
    EXPECT_EQ(cpu.pc, 0x80010008u);
    EXPECT_EQ(psx_mod_dispatch_guest_function(&cpu, 0x0F000014u), 0);
    // Masking this address to its low 29 bits would also give 0x0F000010. It lies outside KUSEG,
    // KSEG0 and KSEG1, though, so it must not match.
    EXPECT_EQ(psx_mod_dispatch_guest_function(&cpu, 0xCF000010u), 0);
}

// Logs the nesting depth from inside, so the test can see that a running replacement counts as an
// active entry hook.
int replacement_seven(CPUState* c, uint32_t) {
    c->gpr[2] = 7;
    s_calls.push_back(std::to_string(psx_mod_function_entry_active()));
    return 1;
}
int declining_replacement(CPUState*, uint32_t) { return 0; }

// The table holds 64 entries and takes effect without activation. A null handler removes an entry
// and succeeds even when there is none, and the freed slot can be used again at once.
TEST_F(Hooks, FunctionReplacementTable) {
    EXPECT_EQ(psx_mod_set_function_replacement(kFunc + 2, replacement_seven), 0) << "unaligned";
    EXPECT_EQ(psx_mod_set_function_replacement(0, replacement_seven), 0);
    EXPECT_EQ(psx_mod_set_function_replacement(kFunc, nullptr), 1) << "removing an absent one";
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(psx_mod_set_function_replacement(0x80100000u + 4 * i, declining_replacement), 1) << i;
    EXPECT_EQ(psx_mod_set_function_replacement(kFunc, replacement_seven), 0) << "the 65th";
    EXPECT_EQ(psx_mod_set_function_replacement(0x80100000u, nullptr), 1);
    EXPECT_EQ(psx_mod_set_function_replacement(kFunc, replacement_seven), 1) << "room again";
    at_function(0x80016660u);
    EXPECT_EQ(psx_mod_try_function_replacement(&cpu, kFunc | 0x20000000u), 1);
    EXPECT_EQ(cpu.pc, 0x80016660u);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"1"})) << "active while it runs";
    EXPECT_EQ(psx_mod_function_entry_active(), 0);
    at_function();
    // This is the second of the 64 fillers, still registered. Its handler returns 0, so the call
    // counts as not replaced and pc stays at the function.
    EXPECT_EQ(psx_mod_try_function_replacement(&cpu, 0x80100004u), 0) << "declined: the function runs";
    EXPECT_EQ(cpu.pc, kFunc);
    psx_mod_clear_function_replacements();
    EXPECT_EQ(psx_mod_try_function_replacement(&cpu, kFunc), 0);
}

// A netplay view plan outside a local-view pass: a host-output plugin's hook runs on a copy
// that peeks and drops stores; filters are not called and the function always runs.
uint32_t s_seen_status = 1, s_seen_half = 0, s_seen_copy_read = 0;
// Starts at 1 so that the 0 seen later can only come from the refused allocation.
uint32_t s_alloc = 1;
int s_scope = 0;
void host_output_entry(CPUState* c, uint32_t) {
    s_scope = psx_mod_host_output_scope();
    s_seen_status = psx_mod_read_word(0x1F801814u);
    s_seen_half = psx_mod_read_half(0x80100003u);
    s_seen_copy_read = c->read_word(0x80100000u);
    // Stores by both routes, the plugin interface here and the CPU state's own write function
    // below. Each has to be dropped separately, since blocking one would not stop the other.
    psx_mod_write_word(0x80100000u, 0xDEADBEEFu);
    c->write_word(0x80100000u, 0xDEADBEEFu);
    s_alloc = psx_mod_alloc_guest_memory(16, 4);
    // Goes to the copied registers only; the test later finds the real v0 still 0.
    c->gpr[2] = 99;
    s_finish_result = psx_mod_finish_function(c);
}

TEST_F(Hooks, HostOutputHooksRunOnACopyThatCannotChangeTheMachine) {
    // Only p.one is marked as host output. p.two keeps the default, which the last part of the
    // test uses for contrast.
    runtime_mods().plan.plugins[0].netplay_host_output = true;
    mod_register_function_entry_plugin("p.one", kFunc, host_output_entry);
    mod_register_function_filter_plugin("p.one", kFunc, taking_filter);
    activate();
    psx_write_word(0x80100000u, 0xAABBCCDDu);
    // Read before the view is committed, as a baseline: the register is nonzero here, so the 0 the
    // hook sees comes from the scope and not from an idle GPU.
    const uint32_t status = psx_mod_read_word(0x1F801814u);
    EXPECT_NE(status, 0u) << "outside a scope the GPU status register reads through the bus";
    EXPECT_EQ(psx_mod_host_output_scope(), 0);
    runtime_mods().netplay_view_committed = true;
    at_function(0x80012344u);
    // The result is 0 although the hook tried to finish and a filter that would return 1 is
    // registered, so the guest function still runs as it would without plugins.
    EXPECT_EQ(psx_mod_function_entry(&cpu, kFunc), 0);
    EXPECT_EQ(s_scope, 1);
    EXPECT_EQ(s_seen_status, 0u) << "I/O cannot be peeked";
    EXPECT_EQ(s_seen_half, 0xAABBu) << "address & 3 = 3: bits 16-31";
    EXPECT_EQ(s_seen_copy_read, 0xAABBCCDDu);
    EXPECT_EQ(s_alloc, 0u);
    EXPECT_EQ(s_finish_result, 0);
    EXPECT_EQ(psx_read_word(0x80100000u), 0xAABBCCDDu) << "both stores vanished";
    EXPECT_EQ(cpu.gpr[2], 0u);
    EXPECT_EQ(cpu.pc, kFunc);
    EXPECT_TRUE(s_calls.empty()) << "the filter is not called";
    EXPECT_EQ(psx_mod_host_output_scope(), 0);
    // The plugin's own stores outside a hook are blocked too under a view plan.
    mod_register_activation_plugin("p.one", [] { psx_mod_write_word(0x80100000u, 1); });
    // The same kind of store from a plugin not marked as host output goes through, so 0x80100004
    // ends up as 2 while p.one's target keeps its old word.
    mod_register_activation_plugin("p.two", [] { psx_mod_write_word(0x80100004u, 2); });
    activate();
    EXPECT_EQ(psx_read_word(0x80100000u), 0xAABBCCDDu);
    EXPECT_EQ(psx_read_word(0x80100004u), 2u);
}

} // namespace
