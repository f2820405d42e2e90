// What the renderer asks of the mod texture banks.
#include <atomic>

#include "render_gl/seams/mods.h"

namespace {
std::atomic<int> s_bank_batching{0};
} // namespace

extern "C" {

void psx_mod_set_texture_bank_batching(int on) { s_bank_batching.store(on != 0); }

int mod_texture_bank_batchable(int bank_selected, int check_mask, int semi_mode) {
    const bool batchable_mode = semi_mode == 0 || semi_mode == 1 || semi_mode == 3;
    return !check_mask && batchable_mode && bank_selected && s_bank_batching.load() ? 1 : 0;
}

} // extern "C"
