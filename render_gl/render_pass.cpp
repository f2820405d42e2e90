#include "render_gl/render_pass.h"

#include <cstring>

#include "machine/seams/render.h"

namespace {
int (*s_read_gate)(uint32_t, uint32_t) = nullptr; // stood in by tests
} // namespace

void psx::render_pass_placeholder_read_gate_for_tests(int (*allowed)(uint32_t, uint32_t)) { s_read_gate = allowed; }

// No pass ever runs until render passes are built; the store path still applies
// RAM and scratchpad stores and refuses the rest, so a stray call cannot corrupt state.
extern "C" {

uint32_t g_psx_render_pass_active = 0;

int render_pass_mmio_read_allowed(uint32_t phys, uint32_t width) { return s_read_gate ? s_read_gate(phys, width) : 1; }

int render_pass_store_to(const RenderPassStoreContext* ctx, uint32_t addr, uint32_t value, uint32_t width) {
    if (!ctx || addr >= 0xC0000000u) return 5;
    if (ctx->isolated_cache) return -1;
    uint32_t p = addr & 0x1FFFFFFFu;
    if (p + width <= ctx->ram_size) {
        std::memcpy(ctx->ram + p, &value, width);
        return -1;
    }
    if ((p & 0x1FFFFC00u) == 0x1F800000u) {
        std::memcpy(ctx->scratchpad + (p & 0x3FF), &value, width);
        return -1;
    }
    return 5;
}

} // extern "C"
