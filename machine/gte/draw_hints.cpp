// Ordering-table hints of this title's wood batches, noted by its compiled code and read
// back by the renderer.
#include <initializer_list>

#include "machine/gte/gte_precision.h"

namespace {

// Tags are the 32-bit words whose little-endian bytes spell them.
constexpr uint32_t tag_of(const char (&t)[5]) {
    return (uint32_t)(uint8_t)t[0] | (uint32_t)(uint8_t)t[1] << 8 | (uint32_t)(uint8_t)t[2] << 16 |
           (uint32_t)(uint8_t)t[3] << 24;
}
constexpr uint32_t kCode = tag_of("CODE");
constexpr uint32_t kGlow = tag_of("GLOW");
constexpr uint32_t kBox = tag_of("BOX_");

struct DrawHints {
    uint32_t batch = 0, sibling = 0;
    uint32_t code = 0, glow = 0, box = 0;
};
DrawHints s_hints;

// Word-aligned addresses of 0x800F0000..0x800F7FFC only.
bool accepted(uint32_t addr) { return (addr & 0xFFFF8003u) == 0x800F0000u; }

} // namespace

extern "C" {

void psx_zb_note_wood_batch_ot(uint32_t addr) {
    if (accepted(addr)) s_hints.batch = addr;
}

void psx_zb_note_wood_batch_ot_tagged(uint32_t addr, uint32_t tag) {
    if (!accepted(addr)) return;
    s_hints.batch = addr;
    if (tag == kCode) s_hints.code = addr;
    if (tag == kGlow) s_hints.glow = addr;
    if (tag == kBox) s_hints.box = addr;
}

uint32_t psx_zb_wood_batch_ot(void) {
    for (uint32_t a : {s_hints.code, s_hints.glow, s_hints.box, s_hints.batch})
        if (a) return a;
    return 0;
}

void psx_zb_note_sibling_ot_hint(uint32_t addr) {
    if (accepted(addr)) s_hints.sibling = addr;
}

uint32_t psx_zb_sibling_ot_hint(void) { return s_hints.sibling; }

} // extern "C"
