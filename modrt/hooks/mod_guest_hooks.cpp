// Where guest execution reaches plugin code: function entries, single instructions, the
// addresses of loads and stores, the guest-function window, the game's own netplay hooks
// and the function replacement table.
#include "modrt/hooks/mod_guest_hooks.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "machine/core/fatal_halt.h"
#include "machine/memory/bus.h"
#include "machine/seams/mods.h"
#include "machine/seams/netplay.h"
#include "modrt/hooks/func_override.h"
#include "modrt/hooks/mod_counters.h"
#include "modrt/plan/mod_runtime.h"
#include "modrt/plan/modrt_switches.h"
#include "modrt/plugins/plugin_activation.h"
#include "render_gl/passes/render_transaction.h"
#include "render_gl/seams/mod_guest.h"

namespace VAVAdadizV4 {
namespace {

// Drops the segment bits, so 0x80010000 and 0xA0010000 both give the key 0x00010000 used for table
// lookups.
constexpr uint32_t kPhysical = 0x1FFFFFFFu;
constexpr int kReplacementSlots = 64;

struct Replacement {
    uint32_t address = 0;
    PsxModFunctionReplacement fn = nullptr;
};

// The depths count nested calls in progress: replacements, entry hooks and host output calls. They
// are raised before plugin code is entered and put back afterwards, so nesting works.
struct HookState {
    std::vector<ActiveFunctionEntryHook> game_hooks; // the game's own; kept for the process
    Replacement replacements[kReplacementSlots];
    int replacement_count = 0;
    uint32_t replacement_depth = 0;
    uint32_t entry_depth = 0;
    int host_output_depth = 0;
};
HookState s_hooks;

// 4096 bits over hashed word addresses: a clear bit means no instruction hook there, so
// the per-instruction and per-access checks skip the table search. Hashed so that hooks
// close together do not shadow code that sits at the same offsets elsewhere.
uint64_t s_instruction_filter[64];
// The multiplication wraps at 32 bits and the shift keeps the top 12 bits, giving a bit number
// from 0 to 4095. Segment and byte offset are masked off first, so all aliases of a word share one
// bit.
uint32_t filter_bit(uint32_t address) { return (((address & 0x1FFFFFFCu) >> 2) * 2654435761u) >> 20; }
bool maybe_hooked(uint32_t address) {
    const uint32_t bit = filter_bit(address);
    // Bit 130 is bit 2 of element 2 (130 >> 6 = 2, 130 & 63 = 2). A set bit may come from another
    // address with the same hash, so callers still search the table.
    return (s_instruction_filter[bit >> 6] >> (bit & 63u)) & 1u;
}

// Needs a table sorted by address. It returns the first of several entries with the same address,
// or the place where one would be, so callers must compare the address and can then walk on
// through the equal entries.
template <typename Table> auto first_at(const Table& table, uint32_t key) {
    return std::lower_bound(table.begin(), table.end(), key,
                            [](const auto& e, uint32_t k) { return e.address < k; });
}

// A netplay view plan outside a local-view pass: hooks only produce host output.
bool view_plan_outside_local_pass() {
    return runtime_mods().netplay_view_committed && !psx_mod_local_view_scope();
}

void drop_word(uint32_t, uint32_t) {}

int game_netplay_function_entry(CPUState* cpu, uint32_t address) {
    if (s_hooks.game_hooks.empty()) return 0;
    // Outside a netplay session these hooks run only when the offline probe switch is on.
    if (!psx_netplay_active() && !psx::switches::kGameFilterOfflineProbe.get()) return 0;
    const uint32_t k = address & kPhysical;
    for (auto it = first_at(s_hooks.game_hooks, k); it != s_hooks.game_hooks.end() && it->address == k; ++it) {
        if (it->entry) it->entry(cpu, address);
        if (it->filter && it->filter(cpu, address)) {
            // A filter that returns nonzero ends the guest function: execution goes on at the
            // return address in register 31, and later hooks at this address are skipped.
            cpu->pc = cpu->gpr[31];
            return 1;
        }
    }
    return 0;
}

// Runs the entry hooks of host output plugins on a copy of the CPU whose reads are peeks and whose
// writes do nothing, so register changes and stores made through it do not reach the guest.
// Filters are not called, as they could end the function. The game's own hooks then run on the
// real CPU.
int host_output_entry(CPUState* cpu, uint32_t address) {
    RuntimeMods& rt = runtime_mods();
    const auto& table = active_plugin_tables().function_entry;
    const uint32_t k = address & kPhysical;
    for (auto it = first_at(table, k); it != table.end() && it->address == k; ++it) {
        if (!it->entry || !it->plugin || !it->plugin->netplay_host_output) continue;
        CPUState copy = *cpu;
        copy.read_word = ho_peek_word;
        copy.read_half = ho_peek_half;
        copy.read_byte = ho_peek_byte;
        copy.write_word = drop_word;
        copy.write_half = drop_word;
        copy.write_byte = drop_word;
        const int depth = s_hooks.host_output_depth;
        struct Lower {
            int depth;
            // A destructor puts the depth back on every way out of the loop body, including an
            // exception.
            ~Lower() { s_hooks.host_output_depth = depth; }
        } lower{depth};
        // While this is above 0 under a committed view, psx_mod_write_* calls are dropped and
        // psx_mod_finish_function refuses, which covers plugins that bypass the copied CPU.
        ++s_hooks.host_output_depth;
        call_plugin(it->plugin, &copy, [&] {
            it->entry(&copy, address);
            // A finish request has no meaning on a copy, so it is cleared before it can be taken
            // for one on the real CPU.
            rt.finish_requested = false;
        });
    }
    return game_netplay_function_entry(cpu, address);
}

int register_game_netplay_hook(uint32_t address, PsxGameNetplayEntry entry, PsxGameNetplayFilter filter) {
    if (address == 0 || (!entry && !filter)) return 0;
    const uint32_t k = address & kPhysical;
    // Registering the same hook twice succeeds without adding it, so it does not run twice per
    // call.
    for (const auto& h : s_hooks.game_hooks)
        if (h.address == k && h.entry == entry && h.filter == filter) return 1;
    s_hooks.game_hooks.push_back({k, entry, filter, nullptr});
    // first_at needs this order; the stable sort keeps hooks at one address in the order they were
    // registered.
    std::stable_sort(s_hooks.game_hooks.begin(), s_hooks.game_hooks.end(),
                     [](const auto& a, const auto& b) { return a.address < b.address; });
    update_function_entry_count();
    return 1;
}

// The hook may run only while the instruction it was registered for is still there.
bool word_still_there(uint32_t address, uint32_t word) { return psx_mod_read_word(address) == word; }

[[noreturn]] void halt_for_moved_pc(const ActiveInstructionHook& hook, uint32_t address) {
    static char reason[256];
    std::snprintf(reason, sizeof reason, "instruction hook of plugin %s changed the program counter at 0x%08X",
                  hook.plugin ? hook.plugin->plugin_id.c_str() : "?", address);
    psx_fatal_halt(reason);
}

} // namespace

uint32_t& mod_entry_depth() { return s_hooks.entry_depth; }
int& mod_host_output_depth() { return s_hooks.host_output_depth; }

// psx_mod_function_entry returns at once when this sum is 0, so it must be refreshed whenever
// either table changes size.
void update_function_entry_count() {
    g_psx_mod_function_entry_hooks =
        static_cast<uint32_t>(active_plugin_tables().function_entry.size() + s_hooks.game_hooks.size());
}

// Must run after each change to the instruction table. A hook whose bit is missing would be passed
// over without a search. The filter is rebuilt from zero because a bit may be shared by several
// hooks and cannot simply be cleared with one of them.
void instruction_hooks_changed() {
    for (uint64_t& w : s_instruction_filter) w = 0;
    for (const auto& hook : active_plugin_tables().instructions) {
        const uint32_t bit = filter_bit(hook.address);
        s_instruction_filter[bit >> 6] |= uint64_t(1) << (bit & 63u);
    }
}

void game_netplay_hooks_clear_for_tests() {
    s_hooks.game_hooks.clear();
    psx::switches::kGameFilterOfflineProbe.reset();
    update_function_entry_count();
}

} // namespace VAVAdadizV4

using namespace VAVAdadizV4;

extern "C" {

// Returns 1 when a hook has taken the place of the function, with pc already set to the return
// address; 0 lets the function run. Plugin hooks come first in table order, and the first that
// finishes the function stops the rest, including the game's own hooks.
int psx_mod_function_entry(CPUState* cpu, uint32_t address) {
    if (!cpu || g_psx_mod_function_entry_hooks == 0) return 0;
    const auto& table = active_plugin_tables().function_entry;
    const uint32_t k = address & kPhysical;
    auto it = first_at(table, k);
    // Most functions have no hook of any kind: nothing more to ask.
    if ((it == table.end() || it->address != k) && s_hooks.game_hooks.empty()) return 0;
    if (view_plan_outside_local_pass()) return host_output_entry(cpu, address);
    RuntimeMods& rt = runtime_mods();
    for (; it != table.end() && it->address == k; ++it) {
        const bool handled = call_plugin(it->plugin, cpu, [&] {
            ++s_hooks.entry_depth; // the context restore puts the saved depth back
            bool done = false;
            if (it->entry) {
                it->entry(cpu, address);
                // The entry callback returns nothing, so it reports a finished function through
                // this flag, set by psx_mod_finish_function. The filter is then not asked.
                done = rt.finish_requested;
            }
            if (!done && it->filter) done = it->filter(cpu, address) != 0;
            return done;
        });
        if (handled) {
            cpu->pc = cpu->gpr[31];
            return 1;
        }
    }
    return game_netplay_function_entry(cpu, address);
}

int psx_mod_finish_function(CPUState* cpu) {
    RuntimeMods& rt = runtime_mods();
    if (s_hooks.host_output_depth > 0 && rt.netplay_view_committed) return 0;
    // Only the CPU of the plugin call in progress is accepted; a copy or a pointer kept from
    // elsewhere is refused.
    if (!cpu || !rt.current_plugin || cpu != rt.current_cpu) return 0;
    rt.finish_requested = true;
    return 1;
}

int psx_mod_function_entry_active(void) {
    return s_hooks.entry_depth > 0 || s_hooks.replacement_depth > 0 || func_override_active() ? 1 : 0;
}

int psx_game_register_netplay_function_entry(uint32_t address, PsxGameNetplayEntry entry) {
    return entry ? register_game_netplay_hook(address, entry, nullptr) : 0;
}

int psx_game_register_netplay_function_filter(uint32_t address, PsxGameNetplayFilter filter) {
    return filter ? register_game_netplay_hook(address, nullptr, filter) : 0;
}

void psx_mod_instruction(CPUState* cpu, uint32_t address, uint32_t word) {
    // Addresses from 0xC0000000 up must go before masking: 0xC0010000 would become 0x00010000 and
    // match a RAM hook. The remaining tests run from cheap to dearer, since this is called per
    // instruction.
    if (address >= 0xC0000000u || !cpu || g_psx_mod_instruction_hooks == 0 || !maybe_hooked(address)) return;
    const auto& table = active_plugin_tables().instructions;
    const uint32_t k = address & kPhysical;
    auto it = first_at(table, k);
    // Most instructions have no hook: the search comes before the plan test.
    if (it == table.end() || it->address != k || view_plan_outside_local_pass()) return;
    for (; it != table.end() && it->address == k; ++it) {
        // The executed word must match the registered one, and memory is read again because an
        // earlier hook in this loop may have overwritten the instruction.
        if (!it->instruction || it->word != word || !word_still_there(address, word)) continue;
        const uint32_t pc = cpu->pc;
        call_plugin(it->plugin, nullptr, [&] { it->instruction(cpu, address); });
        // Instruction hooks may change registers but not the flow of control; a moved pc halts
        // instead of continuing at the wrong place.
        if (cpu->pc != pc) halt_for_moved_pc(*it, address);
        // Register 0 reads as zero on MIPS, so a value written there by the hook is removed.
        cpu->gpr[0] = 0;
    }
}

// Lets hooks redirect a load or store. Each hook gets the address left by the one before, and the
// final one is returned; with no hook the input comes back unchanged.
uint32_t psx_mod_memory_address(const CPUState* cpu, uint32_t address, uint32_t word, uint32_t effective) {
    if (address >= 0xC0000000u || !cpu || g_psx_mod_instruction_hooks == 0 || !maybe_hooked(address))
        return effective;
    const auto& table = active_plugin_tables().instructions;
    const uint32_t k = address & kPhysical;
    auto it = first_at(table, k);
    if (it == table.end() || it->address != k || view_plan_outside_local_pass()) return effective;
    for (; it != table.end() && it->address == k; ++it) {
        if (!it->memory_address || it->word != word || !word_still_there(address, word)) continue;
        const uint32_t r =
            call_plugin(it->plugin, nullptr, [&] { return it->memory_address(cpu, address, word, effective); });
        // The low two bits must stay, as they decide alignment and the byte within the word. For
        // 0x80010002, an answer of 0x80020002 is accepted, while 0x80020000 differs in bit 1 and
        // is counted and ignored.
        if (((r ^ effective) & 3u) != 0) {
            psx_mod_counter_add("mod.memory_address.bad_alignment", 1);
            continue;
        }
        effective = r;
    }
    return effective;
}

int psx_mod_dispatch_guest_function(CPUState* cpu, uint32_t address) {
    if (address >= 0xC0000000u || !cpu || g_psx_mod_guest_functions == 0) return 0;
    if (view_plan_outside_local_pass()) return 0;
    const auto& table = active_plugin_tables().guest_functions;
    const uint32_t k = address & kPhysical;
    // Only the first entry at the address is used: the plugin's function is the whole body here,
    // not an observer.
    const auto it = first_at(table, k);
    if (it == table.end() || it->address != k || !it->entry) return 0;
    call_plugin(it->plugin, cpu, [&] { it->entry(cpu, address); });
    // Register 31 is read after the call, so a value changed by the entry decides where execution
    // goes on.
    cpu->pc = cpu->gpr[31];
    return 1;
}

// A null fn removes the replacement, and removing one that does not exist also returns 1. 0 means
// a zero or unaligned address, or a full table; an existing entry can be changed even when all 64
// slots are taken.
int psx_mod_set_function_replacement(uint32_t address, PsxModFunctionReplacement fn) {
    if (address == 0 || (address & 3u) != 0) return 0;
    const uint32_t k = address & 0x1FFFFFFCu;
    int& n = s_hooks.replacement_count;
    for (int i = 0; i < n; ++i) {
        if (s_hooks.replacements[i].address != k) continue;
        if (fn) {
            s_hooks.replacements[i].fn = fn;
        } else {
            // The last entry fills the gap, so the used slots stay contiguous but their order
            // changes. Removing index 0 of 3 moves entry 2 to slot 0, clears slot 2 and leaves a
            // count of 2.
            s_hooks.replacements[i] = s_hooks.replacements[n - 1];
            s_hooks.replacements[--n] = Replacement{};
            g_psx_mod_function_replacements = static_cast<uint32_t>(n);
        }
        return 1;
    }
    if (!fn) return 1;
    if (n == kReplacementSlots) return 0;
    s_hooks.replacements[n++] = Replacement{k, fn};
    g_psx_mod_function_replacements = static_cast<uint32_t>(n);
    return 1;
}

int psx_mod_try_function_replacement(CPUState* cpu, uint32_t address) {
    if (!cpu || s_hooks.replacement_count == 0) return 0;
    const uint32_t k = address & kPhysical;
    for (int i = 0; i < s_hooks.replacement_count; ++i) {
        if (s_hooks.replacements[i].address != k) continue;
        // Saved before the call, so a replacement that makes guest calls and overwrites register
        // 31 still returns to its caller.
        const uint32_t ra = cpu->gpr[31];
        const uint32_t depth = s_hooks.replacement_depth;
        struct Restore {
            uint32_t depth;
            ~Restore() { s_hooks.replacement_depth = depth; }
        } restore{depth};
        ++s_hooks.replacement_depth;
        // A replacement that returns 0 declines: pc is left alone and the original function can
        // run. Restore lowers the depth on this path too.
        if (s_hooks.replacements[i].fn(cpu, address) == 0) return 0;
        cpu->pc = ra;
        return 1;
    }
    return 0;
}

void psx_mod_clear_function_replacements(void) {
    for (Replacement& r : s_hooks.replacements) r = Replacement{};
    s_hooks.replacement_count = 0;
    g_psx_mod_function_replacements = 0;
}
uint32_t psx_mod_function_replacement_depth(void) { return s_hooks.replacement_depth; }
// Sets the depth outright; the value should be one read earlier through
// psx_mod_function_replacement_depth, as psx_mod_function_entry_active relies on it.
void psx_mod_function_replacement_restore_depth(uint32_t depth) { s_hooks.replacement_depth = depth; }

} // extern "C"
