// The last 65,536 coherence events, for the debug server.
#include <cstdint>

#include "machine/seams/frontend.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/vram/vram_coherence.h"
#include "render_gl/vram/vram_coherence_api.h"

namespace psx::gl {
namespace {

constexpr uint64_t kRingSize = 65536;
GlCoherenceEvent s_ring[kRingSize];
uint64_t s_total = 0;

} // namespace

// The slot is the running total modulo 65,536, so event 65,536 overwrites event 0. The total
// itself does not restart.
void coh_log(uint8_t kind, int x0, int y0, int x1, int y1) {
    GlCoherenceEvent& e = s_ring[s_total % kRingSize];
    e.frame = static_cast<uint32_t>(s_frame_count);
    e.kind = kind;
    e.x0 = static_cast<int16_t>(x0);
    e.y0 = static_cast<int16_t>(y0);
    e.x1 = static_cast<int16_t>(x1);
    e.y1 = static_cast<int16_t>(y1);
    ++s_total;
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

uint64_t gl_renderer_coh_total(void) {
    gl_entry("coh_total");
    return s_total;
}

int gl_renderer_coh_get(uint64_t index, GlCoherenceEvent* out) {
    gl_entry("coh_get");
    // The index counts from the first event logged, not from the oldest kept: after 70,000 events,
    // indices 4,464 to 69,999 can be read and older ones return 0.
    if (!out || index >= s_total || s_total - index > kRingSize) return 0;
    *out = s_ring[index % kRingSize];
    return 1;
}

} // extern "C"
