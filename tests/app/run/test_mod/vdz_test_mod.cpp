// A native plugin library as a modder builds one: its constructor registers the plugin
// "vdz.test-mod", whose activation gives the demo's DATA.BIN 5,000 bytes of its own and
// whose VBlank callback says when the 60th VBlank came, and then what it reads back of a
// word it stored in the mod arena and of the display size. It also registers the media
// preparer "vdz.test-prep", whose two functions say which of them ran. Given VDZ_TEST_MOD_HOOKS
// (the demo's hooked function entry, the function it overrides, the hooked instruction and that
// instruction's word, in hexadecimal, comma-separated) it also hooks those and says at the
// 120th VBlank what each saw. Not product code.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "machine/cpu/cpu_state.h"
#include "modrt/hooks/func_override.h"
#include "modrt/disc/mod_disc.h"
#include "modrt/hooks/mod_guest_memory.h"
#include "modrt/plugins/media_preparers.h"
#include "modrt/plugins/plugin_registry.h"

namespace {

constexpr uint32_t kSize = 5000;
uint8_t s_data[kSize];
int s_vblanks = 0;

// What the hooks saw.
struct Hooks {
    uint32_t word = 0; // the hooked instruction
    uint32_t entries = 0, overrides = 0, sites = 0;
    uint32_t step = 0; // the instruction's rt operand as the hook last saw it
};
Hooks s_hooks;

void on_entry(CPUState*, uint32_t) { ++s_hooks.entries; }
// The step function answers 3 in place of its own 1.
int on_call(CPUState* cpu) {
    ++s_hooks.overrides;
    cpu->gpr[2] = 3;
    return 1;
}
void on_site(CPUState* cpu, uint32_t) {
    ++s_hooks.sites;
    s_hooks.step = cpu->gpr[(s_hooks.word >> 16) & 31];
}

void activate() {
    for (uint32_t i = 0; i < kSize; ++i) s_data[i] = uint8_t(i * 13 + 7);
    int first = 0;
    if (!psx_mod_replace_disc_file("DATA.BIN", s_data, kSize, &first))
        std::fprintf(stderr, "test-mod: DATA.BIN not replaced\n");
    s_vblanks = 0;
    s_hooks.entries = s_hooks.overrides = s_hooks.sites = 0;
}

void vblank() {
    if (++s_vblanks == 60) {
        std::fprintf(stderr, "test-mod: vblank 60\n");
        const uint32_t word = psx_mod_alloc_guest_memory(16, 16);
        psx_mod_write_word(word, 0x12345678u);
        psx_mod_write_byte(word + 1, 0xAB);
        std::fprintf(stderr, "test-mod: arena %s word %08x display %ux%u\n", word ? "gave" : "refused",
                     psx_mod_read_word(word), psx_mod_display_width(), psx_mod_display_height());
        std::fflush(stderr);
    }
    if (s_vblanks == 120 && s_hooks.word) {
        std::fprintf(stderr, "test-mod: hooks at vblank 120: entry %u override %u site %u step %u\n", s_hooks.entries,
                     s_hooks.overrides, s_hooks.sites, s_hooks.step);
        std::fflush(stderr);
    }
}

void register_hooks(const char* spec) {
    unsigned entry = 0, callee = 0, site = 0, word = 0;
    if (std::sscanf(spec, "%x,%x,%x,%x", &entry, &callee, &site, &word) != 4) {
        std::fprintf(stderr, "test-mod: VDZ_TEST_MOD_HOOKS not understood: %s\n", spec);
        return;
    }
    s_hooks.word = word;
    psx_mod_register_function_entry_plugin("vdz.test-mod", entry, on_entry);
    psx_mod_register_function_override("vdz.test-mod:step", callee, on_call, nullptr, 0, 0);
    psx_mod_register_instruction_plugin("vdz.test-mod", site, word, on_site);
}

bool prepare_said(const char* which, const VAVAdadizV4::ModPrepareContext& context) {
    std::fprintf(stderr, "test-mod: preparer %s ran for %s/%s\n", which, context.package->id.c_str(),
                 context.feature_id.c_str());
    std::fflush(stderr);
    return true;
}

__attribute__((constructor)) void register_test_mod() {
    VAVAdadizV4::mod_register_media_preparer(
        "vdz.test-prep",
        [](const VAVAdadizV4::ModPrepareContext& c, std::map<std::string, std::filesystem::path>&, std::string&) {
            return prepare_said("main", c);
        },
        [](const VAVAdadizV4::ModPrepareContext& c, std::map<std::string, std::filesystem::path>&, std::string&) {
            return prepare_said("alternate", c);
        });
    psx_mod_register_activation_plugin("vdz.test-mod", activate);
    psx_mod_register_vblank_plugin("vdz.test-mod", vblank);
    if (const char* spec = std::getenv("VDZ_TEST_MOD_HOOKS")) register_hooks(spec);
}

} // namespace
