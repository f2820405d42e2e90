// Stand-in for texture-pack restaging: no texture pack is ever loaded, so there is no
// tracking to rebuild or keep in a save state. The HD asset code replaces this file as a whole.
#include "hdassets/hd_textures.h"

extern "C" void gpu_hd_textures_restage(void) {}
extern "C" void gpu_hd_textures_suppress_dumps(int) {}
extern "C" int gpu_hd_textures_residency_save(void** out, size_t* out_size) {
    if (out) *out = nullptr;
    if (out_size) *out_size = 0;
    return 0;
}
extern "C" int gpu_hd_textures_residency_load(const void*, size_t) { return 0; }
