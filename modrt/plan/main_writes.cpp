// The plan's writes to the main executable: applied all or nothing when the executable's
// entry is first dispatched (the BIOS has loaded it by then), and again after every state
// load, which replaces guest RAM.
#include <cstdio>
#include <map>
#include <optional>

#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "modrt/plan/mod_runtime.h"
#include "modrt/plugins/plugin_activation.h"
#include "modrt/plugins/plugin_registry.h"
#include "modrt/plan/runtime_mods.h"

namespace VAVAdadizV4 {
namespace {

using Write = ModResolution::Write;

bool main_target(const Write& w) { return w.target == ModPatchTarget::main_exe; }

void write_span(uint32_t at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) psx_host_write_byte(at + uint32_t(i), bytes[i]);
    // Also for an empty span: the code cache hears of every write the plan makes.
    dirty_ram_mark_executable_range(at & 0x1FFFFFFFu, uint32_t(bytes.size()));
}

void apply_main_write(const Write& w) {
    const uint32_t base = uint32_t(w.address);
    if (w.fields.empty()) {
        write_span(base, w.replace);
        return;
    }
    for (const Write::Field& f : w.fields) write_span(base + uint32_t(f.offset), f.bytes);
}

// The first guarded byte that neither the stock executable nor the plan's own result
// explains, else nullopt. Without `applied` only the expected bytes pass.
std::optional<uint32_t> failed_guard(const ModResolution& plan, const std::map<uint32_t, uint8_t>* applied) {
    for (const Write& w : plan.writes) {
        if (!main_target(w)) continue;
        for (size_t i = 0; i < w.expected.size(); ++i) {
            const uint32_t at = uint32_t(w.address) + uint32_t(i);
            const uint8_t got = uint8_t(psx_read_byte(at));
            if (got == w.expected[i]) continue;
            if (applied) {
                const auto it = applied->find(at);
                if (it != applied->end() && it->second == got) continue;
            }
            return at;
        }
    }
    return std::nullopt;
}

// Every byte the plan's executable writes leave in RAM; a later write wins.
std::map<uint32_t, uint8_t> plan_bytes(const ModResolution& plan) {
    std::map<uint32_t, uint8_t> bytes;
    auto put = [&](uint32_t at, const std::vector<uint8_t>& span) {
        for (size_t i = 0; i < span.size(); ++i) bytes[at + uint32_t(i)] = span[i];
    };
    for (const Write& w : plan.writes) {
        if (!main_target(w)) continue;
        const uint32_t base = uint32_t(w.address);
        if (w.fields.empty()) put(base, w.replace);
        for (const Write::Field& f : w.fields) put(base + uint32_t(f.offset), f.bytes);
    }
    return bytes;
}

} // namespace
} // namespace VAVAdadizV4

using namespace VAVAdadizV4;

extern "C" {

void mod_runtime_on_dispatch(uint32_t pc) {
    RuntimeMods& rt = runtime_mods();
    if (!rt.initialised || rt.main_writes_done || (pc & 0x1FFFFFFFu) != rt.entry_pc) return;
    const ModResolution& plan = rt.plan;
    if (plan.writes.empty()) {
        rt.main_writes_done = true;
        return;
    }
    if (const auto at = failed_guard(plan, nullptr)) {
        std::fprintf(stderr,
                     "vavadadiz: mod plan %s rejected at 0x%08X (expected-byte guard failed; booting unmodified)\n",
                     plan.fingerprint.c_str(), *at);
        rt.main_writes_done = true;
        rt.main_writes_rejected = true;
        return;
    }
    for (const ModResolution::Write& w : plan.writes)
        if (main_target(w)) apply_main_write(w);
    rt.main_writes_done = true;
    std::printf("vavadadiz: applied mod plan %s\n", plan.fingerprint.c_str());
    std::fflush(stdout);
}

void mod_runtime_on_savestate_loaded(void) {
    RuntimeMods& rt = runtime_mods();
    if (!rt.initialised || !rt.plan.ok || rt.netplay_view_committed) return;
    const ModResolution& plan = rt.plan;
    // After a refusal at the entry the loaded executable may be the refused one: it is
    // checked as if the entry had not been reached.
    if (!rt.main_writes_done || rt.main_writes_rejected) {
        const std::map<uint32_t, uint8_t> applied = plan_bytes(plan);
        if (const auto at = failed_guard(plan, &applied)) {
            std::fprintf(stderr, "vavadadiz: mod plan %s rejected after savestate restore at 0x%08X (expected-byte "
                                 "guard failed)\n",
                         plan.fingerprint.c_str(), *at);
            return;
        }
    }
    bool wrote = false;
    for (const ModResolution::Write& w : plan.writes) {
        if (!main_target(w)) continue;
        apply_main_write(w);
        wrote = true;
    }
    rt.main_writes_done = true;
    rt.main_writes_rejected = false;
    for (const ModResolution::Plugin& plugin : plan.plugins)
        call_plugin(&plugin, nullptr, [&] { mod_invoke_savestate_plugin(plugin.plugin_id); });
    if (wrote) {
        std::printf("vavadadiz: reapplied mod plan %s after savestate restore\n", plan.fingerprint.c_str());
        std::fflush(stdout);
    }
}

} // extern "C"
