// A native plugin library as a modder builds one: its constructor registers the plugin
// "vdz.test-mod", whose activation gives the demo's DATA.BIN 5,000 bytes of its own and
// whose VBlank callback says when the 60th VBlank came, and then what it reads back of a
// word it stored in the mod arena and of the display size. It also registers the media
// preparer "vdz.test-prep", whose two functions say which of them ran. Not product code.
#include <cstdint>
#include <cstdio>

#include "modrt/mod_disc.h"
#include "modrt/mod_guest_memory.h"
#include "modrt/media_preparers.h"
#include "modrt/plugin_registry.h"

namespace {

constexpr uint32_t kSize = 5000;
uint8_t s_data[kSize];
int s_vblanks = 0;

void activate() {
    for (uint32_t i = 0; i < kSize; ++i) s_data[i] = uint8_t(i * 13 + 7);
    int first = 0;
    if (!psx_mod_replace_disc_file("DATA.BIN", s_data, kSize, &first))
        std::fprintf(stderr, "test-mod: DATA.BIN not replaced\n");
    s_vblanks = 0;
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
}

} // namespace
