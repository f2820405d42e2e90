// Stand-in for texture-pack restaging and validation: no texture pack is ever loaded, so
// there is no tracking to rebuild or keep in a save state and no pack counts as installed.
// The HD asset code replaces this file as a whole.
#include "hdassets/hd_textures.h"

#include <cstdio>

extern "C" void gpu_hd_textures_restage(void) {}
extern "C" void gpu_hd_textures_suppress_dumps(int) {}
extern "C" int gpu_hd_textures_residency_save(void** out, size_t* out_size) {
    if (out) *out = nullptr;
    if (out_size) *out_size = 0;
    return 0;
}
extern "C" int gpu_hd_textures_residency_load(const void*, size_t) { return 0; }
extern "C" int gpu_hd_textures_validate_install(const char*, const char*, char* out_path, size_t out_path_size,
                                                char* message, size_t message_size) {
    if (out_path && out_path_size) out_path[0] = '\0';
    if (message && message_size)
        std::snprintf(message, message_size, "%s", "Not installed - HD texture packs are not in this build");
    return 0;
}
