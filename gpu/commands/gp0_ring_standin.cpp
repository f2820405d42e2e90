// Stand-in for the GP0 command ring: nothing is recorded, so it is empty, holds no frame
// and cannot be frozen. The ring replaces this file as a whole.
#include "gpu/gpu_diagnostics.h"

extern "C" {

uint64_t gpu_gp0_ring_total(void) { return 0; }
uint32_t gpu_gp0_ring_capacity(void) { return 0; }
uint32_t gpu_gp0_ring_max_words(void) { return 12; }
void gpu_gp0_ring_set_frozen(int) {}
int gpu_gp0_ring_dump_frame(uint32_t, void*, uint32_t) { return 0; }
void gpu_gp0_ring_frame_span(uint32_t* first, uint32_t* last) {
    if (first) *first = 0;
    if (last) *last = 0;
}

} // extern "C"
