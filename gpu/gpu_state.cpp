/*
 * Defines the storage of the shared GPU record and of VRAM, 1024 x 512 16-bit pixels, plus two
 * small helpers.
 */
#include "gpu/gpu_state.h"

#include <cstdio>

#include "gpu/gpu_ports.h"
#include "machine/core/fatal_halt.h"

namespace psx::gpu {

GpuState g_gpu;

void fatal_command(const char* format, uint32_t command, uint32_t word) {
    char msg[96];
    std::snprintf(msg, sizeof msg, format, command, word);
    psx_fatal_halt(msg);
}

bool in_start_list(uint32_t x) {
    // Entries at or past start_list_count are ignored, so stale ones never match.
    for (uint32_t i = 0; i < g_gpu.start_list_count; ++i)
        if (g_gpu.start_list[i] == x) return true;
    return false;
}

} // namespace psx::gpu

extern "C" {
uint16_t vram[psx::gpu::kVramWidth * psx::gpu::kVramHeight];
}
