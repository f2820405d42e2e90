// The GL HD-texture cache: decoded replacement images as mipmapped GL textures, found by
// their two keys through a hint table, evicted least-recently-used within a budget.
#pragma once

#include <cstdint>

#include <GL/glcorearb.h>

#include "hdassets/hd_textures.h"

namespace psx::gl {

inline constexpr int kHdCacheEntries = 4096;
inline constexpr int kHdHintEntries = 8192;

// The hint slot of a key pair: the top 13 bits of the mixed keys.
int hd_hint_index(uint64_t key_a, uint64_t key_b);
// The cached texture of a key pair (stamped as just used), or 0.
GLuint hd_cache_use(uint64_t key_a, uint64_t key_b);
// Caches a decoded replacement, evicting the least recently used entries to make room;
// its texture, or 0 when the image is refused (no pixels, a row length other than width*4,
// a side beyond the GPU limit, larger than the budget) or GL fails.
GLuint hd_cache_insert(const GpuHdTextureImage& image);
// Entries in use and the bytes they hold.
int hd_cache_entries();
uint64_t hd_cache_resident_bytes();
// Deletes every cached texture (with a context) and empties the tables.
void hd_cache_release();

// HD texture mode: while an upload the render thread recorded is open, switching on waits
// for it to close.
void hd_mode_note_upload_open(bool open);
bool hd_mode_switch_pending();
// Whether a recorded VRAM upload is open.
bool hd_mode_upload_open();

} // namespace psx::gl

#include "machine/exported.h"

PSX_BEGIN_DECLS
PSX_EXPORT void gl_renderer_set_hd_texture_mode(int on);
PSX_EXPORT void gl_renderer_clear_hd_texture_cache(void);
PSX_EXPORT int gl_renderer_hd_texture_cached(uint64_t key_a, uint64_t key_b, int* width, int* height);
PSX_EXPORT uint64_t hd_gl_cache_budget(void);
PSX_EXPORT void gl_renderer_forget_texture_bank_range(int first, int count);
PSX_END_DECLS
