/*
 * Replaces guest functions with native handlers, kept in one fixed table that a single dispatch
 * hook searches by physical address. Adding an entry does not arm the hook: func_override_install
 * has to run afterwards, and it sets the hook only if the table holds something. On a match the
 * hook compares the guard words with guest memory, marks the function as current and runs its
 * handler, which may run the replaced function through func_override_call_original. Registrations
 * made by mods take another path: they are only recorded in a list here, not put in the table.
 */
#include "modrt/hooks/func_override.h"

#include <cstdio>
#include <cstring>

#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/bios_dispatch.h"
#include "machine/memory/bus.h"
#include "machine/seams/codegen.h"
#include "machine/seams/mods.h"
#include "modrt/plugins/plugin_registry.h"

namespace {

// Cleared with memset and moved by assignment, so it must stay trivially copyable. The context
// pointer is borrowed and has to outlive the entry.
struct OverrideEntry {
    char name[64];
    uint32_t address;
    PsxFuncOverrideHandler handler;
    PsxFuncOverrideInvoker invoker;
    const void* context;
    uint64_t hits;
    uint64_t guard_misses;
    uint32_t words[4];
    uint32_t word_count;
    // Nonzero marks the entries that func_override_reset_package_armed drops.
    uint32_t package;
    // Only a positive value is charged; 0 and -1 both add nothing.
    int32_t cycles;
};

struct OverrideTable {
    OverrideEntry entries[PSX_FUNC_OVERRIDE_CAPACITY];
    int count = 0;
    uint32_t current = 0;      // the overridden function whose handler runs
    uint32_t pass_through = 0; // the next call to it runs the function itself
};
OverrideTable s_table;

int add_entry(const char* name, uint32_t address, PsxFuncOverrideHandler handler, const uint32_t* words,
              uint32_t word_count, int32_t cycles, uint32_t package) {
    if (s_table.count >= PSX_FUNC_OVERRIDE_CAPACITY) return PSX_FUNC_OVERRIDE_FULL;
    // Drops the segment bits, so 0x80012340 and 0xA0012340 both become 0x00012340 and count as the
    // same function in the duplicate check.
    const uint32_t physical = address & 0x1FFFFFFFu;
    if (physical == 0) return PSX_FUNC_OVERRIDE_INVALID;
    for (int i = 0; i < s_table.count; ++i)
        if (s_table.entries[i].address == physical) return PSX_FUNC_OVERRIDE_TAKEN;
    OverrideEntry& e = s_table.entries[s_table.count];
    std::memset(&e, 0, sizeof e);
    if (name) std::snprintf(e.name, sizeof e.name, "%s", name);
    e.address = physical;
    e.handler = handler;
    for (uint32_t i = 0; i < word_count; ++i) e.words[i] = words[i];
    e.word_count = word_count;
    e.package = package;
    e.cycles = cycles;
    ++s_table.count;
    return PSX_FUNC_OVERRIDE_ADDED;
}

// Guard words are optional here, while func_override_add_guarded insists on at least one.
bool package_args_ok(PsxFuncOverrideHandler handler, const uint32_t* words, uint32_t word_count, int32_t cycles) {
    return handler && cycles >= -1 && word_count <= 4 && (word_count == 0 || words);
}

// Returns 0 to let the guest function run and 1 when the handler has replaced it. The target must
// already be a physical address, as it is compared unmasked.
int override_hook(CPUState* cpu, uint32_t target) {
    OverrideEntry* e = nullptr;
    for (int i = 0; i < s_table.count; ++i)
        if (s_table.entries[i].address == target) {
            e = &s_table.entries[i];
            break;
        }
    if (!e) return 0;
    if (target == s_table.pass_through) {
        // Good for one call only: the next call to this function meets its handler again.
        s_table.pass_through = 0;
        return 0;
    }
    const uint32_t start = target | 0x80000000u;
    // Compared on every call, so the handler stays out when other code has been loaded at the same
    // address.
    for (uint32_t j = 0; j < e->word_count; ++j)
        if (psx_peek_word_untraced(start + 4 * j) != e->words[j]) {
            ++e->guard_misses;
            return 0;
        }
    ++e->hits;
    // Handlers can nest: if one calls guest code that reaches another overridden function, the
    // outer one must be current again afterwards for its own call to the original.
    const uint32_t outer = s_table.current;
    s_table.current = target;
    const int handled = e->invoker ? e->invoker(cpu, e->handler, e->context) : e->handler(cpu);
    s_table.current = outer;
    // A handler that declines has already counted as a hit, but no cycles are charged and the
    // guest function runs.
    if (!handled) return 0;
    // Charged the way a compiled block charges: the pending batch folds in first.
    if (e->cycles > 0) psx_advance_cycles(static_cast<uint32_t>(e->cycles));
    return 1;
}

} // namespace

namespace VAVAdadizV4 {
std::vector<FunctionOverridePlugin>& recorded_function_overrides() {
    static std::vector<FunctionOverridePlugin> records;
    return records;
}

void func_override_clear_for_tests() {
    s_table.count = 0;
    s_table.current = 0;
    s_table.pass_through = 0;
    recorded_function_overrides().clear();
    g_psx_func_override_hook = nullptr;
}
} // namespace VAVAdadizV4

extern "C" {

int func_override_add(const char* name, uint32_t address, PsxFuncOverrideHandler handler, int32_t cycles) {
    if (!handler || cycles < -1) return PSX_FUNC_OVERRIDE_INVALID;
    return add_entry(name, address, handler, nullptr, 0, cycles, 0);
}

int func_override_add_guarded(const char* name, uint32_t address, PsxFuncOverrideHandler handler,
                              const uint32_t* words, uint32_t word_count, int32_t cycles) {
    if (!handler || cycles < -1 || word_count < 1 || word_count > 4 || !words) return PSX_FUNC_OVERRIDE_INVALID;
    return add_entry(name, address, handler, words, word_count, cycles, 0);
}

int func_override_add_package(const char* name, uint32_t address, PsxFuncOverrideHandler handler,
                              const uint32_t* words, uint32_t word_count, int32_t cycles) {
    if (!package_args_ok(handler, words, word_count, cycles)) return PSX_FUNC_OVERRIDE_INVALID;
    return add_entry(name, address, handler, words, word_count, cycles, 1);
}

int func_override_add_package_scoped(const char* name, uint32_t address, PsxFuncOverrideHandler handler,
                                     const uint32_t* words, uint32_t word_count, int32_t cycles,
                                     PsxFuncOverrideInvoker invoker, const void* context) {
    if (!invoker || !context || !package_args_ok(handler, words, word_count, cycles)) return PSX_FUNC_OVERRIDE_INVALID;
    const int r = add_entry(name, address, handler, words, word_count, cycles, 1);
    // Only after a successful add is the last entry the new one; otherwise these lines would
    // change somebody else's.
    if (r == PSX_FUNC_OVERRIDE_ADDED) {
        s_table.entries[s_table.count - 1].invoker = invoker;
        s_table.entries[s_table.count - 1].context = context;
    }
    return r;
}

// With an empty table the hook is null. Call this again after adding entries.
void func_override_install(void) { g_psx_func_override_hook = s_table.count > 0 ? override_hook : nullptr; }

int func_override_reset_package_armed(void) {
    int kept = 0;
    // Compacts in place and keeps the order; kept never passes i, so no entry is overwritten
    // before it has been looked at.
    for (int i = 0; i < s_table.count; ++i)
        if (!s_table.entries[i].package) s_table.entries[kept++] = s_table.entries[i];
    const int dropped = s_table.count - kept;
    s_table.count = kept;
    if (dropped > 0) {
        s_table.current = 0;
        s_table.pass_through = 0;
        func_override_install();
    }
    return dropped;
}

int func_override_active(void) { return s_table.current != 0 ? 1 : 0; }

void func_override_guest_call(CPUState* cpu, uint32_t target, uint32_t return_address) {
    if (!cpu) return;
    // The return address register is put back, so the handler's own way back to its guest caller
    // survives the nested call.
    const uint32_t saved_ra = cpu->gpr[31];
    cpu->gpr[31] = return_address;
    psx_dispatch_call(cpu, target, return_address);
    cpu->gpr[31] = saved_ra;
}

// Does nothing outside a handler, where no function is current.
void func_override_call_original(CPUState* cpu) {
    if (!cpu || s_table.current == 0) return;
    // The dispatch enters the function without passing the hook, so no pass-through is
    // armed: one armed here would let the function's own first call to itself through.
    const uint32_t saved_pass = s_table.pass_through;
    s_table.pass_through = 0;
    const uint32_t saved_ra = cpu->gpr[31];
    // The function returns to its original caller's address, which is still in the register; the
    // top bit turns the stored physical address back into a KSEG0 one.
    psx_dispatch_call(cpu, s_table.current | 0x80000000u, saved_ra);
    cpu->gpr[31] = saved_ra;
    s_table.pass_through = saved_pass;
}

int func_override_count(void) { return s_table.count; }

int func_override_get_ex(int index, char* name, int name_size, uint32_t* address, uint64_t* hits,
                         uint64_t* guard_misses, int* word_count, int* cycles) {
    if (index < 0 || index >= s_table.count) return 0;
    const OverrideEntry& e = s_table.entries[index];
    if (name && name_size > 0) std::snprintf(name, static_cast<size_t>(name_size), "%s", e.name);
    if (address) *address = e.address;
    if (hits) *hits = e.hits;
    if (guard_misses) *guard_misses = e.guard_misses;
    if (word_count) *word_count = static_cast<int>(e.word_count);
    if (cycles) *cycles = e.cycles;
    return 1;
}

int func_override_get(int index, char* name, int name_size, uint32_t* address, uint64_t* hits) {
    return func_override_get_ex(index, name, name_size, address, hits, nullptr, nullptr, nullptr);
}

int psx_mod_register_function_override(const char* name, uint32_t address, PsxFuncOverrideHandler handler,
                                       const uint32_t* words, uint32_t word_count, int32_t cycles) {
    if (!name || !*name || (address & 0x1FFFFFFFu) == 0 || (address & 3u) != 0 || !handler || word_count > 4 ||
        (word_count > 0 && !words) || cycles < -1)
        return 0;
    const std::string full = name;
    std::string plugin_id = full;
    // The plugin id is the part before the first colon: "pack:jump" gives "pack", and a name
    // without a colon is used whole. ":jump" and "pack:" are refused.
    if (const auto colon = full.find(':'); colon != std::string::npos) {
        if (colon == 0 || colon + 1 == full.size()) return 0;
        plugin_id = full.substr(0, colon);
    }
    auto& records = VAVAdadizV4::recorded_function_overrides();
    // Only the same name at the same address is a duplicate; one name may cover several addresses.
    for (const auto& r : records)
        if (r.name == full && r.address == address) return 0;
    VAVAdadizV4::FunctionOverridePlugin record;
    record.name = full;
    record.plugin_id = plugin_id;
    record.address = address;
    record.handler = handler;
    for (uint32_t i = 0; i < word_count; ++i) record.words[i] = words[i];
    record.word_count = word_count;
    record.cycles = cycles;
    records.push_back(record);
    (void)VAVAdadizV4::mod_register_function_override_marker(plugin_id);
    return 1;
}

} // extern "C"
