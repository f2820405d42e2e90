// What the renderer asks of the mod texture banks.
#include "modrt/mod_texture_banks.h"

#include <atomic>

#include "render_gl/seams/mods.h"

namespace {
std::atomic<int> s_bank_batching{0};
psx::modrt::TextureBankResolver s_resolver = nullptr;
bool s_resolving = false;
} // namespace

void psx::modrt::set_texture_bank_resolver(TextureBankResolver resolver) { s_resolver = resolver; }

extern "C" {

void psx_mod_set_texture_bank_batching(int on) { s_bank_batching.store(on != 0); }

int mod_texture_bank_batchable(int bank_selected, int check_mask, int semi_mode) {
    const bool batchable_mode = semi_mode == 0 || semi_mode == 1 || semi_mode == 3;
    return !check_mask && batchable_mode && bank_selected && s_bank_batching.load() ? 1 : 0;
}

const uint16_t* mod_texture_bank_pixels(uint32_t bank, int* width, int* height) {
    if (bank == 0 || !width || !height || !s_resolver || s_resolving) return nullptr;
    // A resolver that asks for a bank again gets nothing rather than recursing.
    s_resolving = true;
    int w = 0, h = 0;
    const uint16_t* pixels = s_resolver(bank, &w, &h);
    s_resolving = false;
    if (!pixels || w < 1 || h < 1) return nullptr;
    *width = w;
    *height = h;
    return pixels;
}

} // extern "C"
