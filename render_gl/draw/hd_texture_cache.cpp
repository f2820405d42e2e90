// HD texture mode and the GL cache of HD replacement textures.
#include "render_gl/draw/hd_texture_cache.h"

#include <cstring>

#include "gpu/seams/hdassets.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/vram/vram_coherence.h"

namespace psx::gl {

namespace {

constexpr GLenum kMaxAnisotropy = 0x84FE; // GL_TEXTURE_MAX_ANISOTROPY

// A slot is occupied exactly when texture is non-zero. The stamp comes from s_use_counter, so a
// smaller stamp means an older use, and bytes counts the full-size level only, not the mipmaps.
struct CacheEntry {
    uint64_t key_b;
    uint64_t key_a;
    uint64_t stamp;
    GLuint texture; // 0: free
    uint64_t bytes;
    int32_t width, height;
};

CacheEntry s_hd_gl_cache[kHdCacheEntries];
// Holds slot + 1, so a zeroed table means "no hint": the value 13 points at slot 12. A hint may be
// stale or belong to another key pair, so find() checks the keys before trusting it.
int16_t s_hd_gl_hint[kHdHintEntries];
// The sum of bytes over the occupied entries; insertion adds to it and drop_entry() subtracts.
uint64_t s_resident = 0;
uint64_t s_use_counter = 0;
// A switch to on that arrived during an open upload and is applied when that upload closes.
bool s_pending_on = false;
bool s_upload_open = false;
// The replacement the current textured draw holds, released after it is queued.
GpuHdTextureImage s_image{};

// Finds an occupied entry with both keys, through the hint first; -1 when none.
int find(uint64_t key_a, uint64_t key_b) {
    const int h = hd_hint_index(key_a, key_b);
    const int hinted = s_hd_gl_hint[h] - 1;
    if (hinted >= 0 && hinted < kHdCacheEntries) {
        const CacheEntry& e = s_hd_gl_cache[hinted];
        if (e.texture && e.key_a == key_a && e.key_b == key_b) return hinted;
    }
    for (int i = 0; i < kHdCacheEntries; ++i) {
        const CacheEntry& e = s_hd_gl_cache[i];
        if (e.texture && e.key_a == key_a && e.key_b == key_b) {
            // The scan repairs the hint, so the next lookup of this pair takes the short path
            // unless another pair claims the same hint slot.
            s_hd_gl_hint[h] = static_cast<int16_t>(i + 1);
            return i;
        }
    }
    return -1;
}

// Leaves the hint table alone: a hint to this slot now meets texture 0 and is rejected by find().
void drop_entry(CacheEntry& e) {
    if (gl.DeleteTextures) delete_tex(e.texture);
    s_resident -= e.bytes;
    e = CacheEntry{};
}

// The least recently used entry goes; false when nothing is left.
bool evict_one() {
    int oldest = -1;
    for (int i = 0; i < kHdCacheEntries; ++i)
        if (s_hd_gl_cache[i].texture && (oldest < 0 || s_hd_gl_cache[i].stamp < s_hd_gl_cache[oldest].stamp))
            oldest = i;
    if (oldest < 0) return false;
    // Queued draws may still sample it.
    flush_batches(kSiteHdTexture);
    // The batches go first because drawing them can add entries to the window queue, and those
    // entries carry HD texture names too.
    hiw_flush_queue();
    // The name has to be passed on before drop_entry() resets the entry to 0.
    batch_forget_texture(0, s_hd_gl_cache[oldest].texture);
    drop_entry(s_hd_gl_cache[oldest]);
    gpu_hd_textures_note_gl_cache(1);
    return true;
}

int first_free() {
    for (int i = 0; i < kHdCacheEntries; ++i)
        if (!s_hd_gl_cache[i].texture) return i;
    return -1;
}

// Finishes all queued drawing under the old mode before s_hd_mode changes. Without a ready context
// only the flags are set.
void set_mode_now(bool on) {
    if (s_gl_ready) {
        flush_batches(kSiteHdTexture);
        flush_cpu_upload();
        hiw_flush_queue();
        if (on) {
            ensure_cpu();
        } else {
            gl_renderer_restage_vram_after_savestate();
        }
    }
    s_hd_mode = on;
    s_cpu_stale = false;
    if (on) {
        s_bank_selected = 0;
        s_bank_live_clut = false;
    }
}

} // namespace

int hd_hint_index(uint64_t key_a, uint64_t key_b) {
    // The products wrap modulo 2^64. Shifting by 51 leaves 64 - 51 = 13 bits, so the index runs
    // from 0 to 8191 and fits kHdHintEntries exactly.
    const uint64_t mixed = ((key_b * 0x9E3779B97F4A7C15ull) ^ key_a) * 0xD6E8FEB86659FD93ull;
    return static_cast<int>(mixed >> 51);
}

GLuint hd_cache_use(uint64_t key_a, uint64_t key_b) {
    const int i = find(key_a, key_b);
    if (i < 0) return 0;
    // Stamping on each hit is what makes the eviction order least recently used rather than oldest
    // inserted.
    s_hd_gl_cache[i].stamp = ++s_use_counter;
    return s_hd_gl_cache[i].texture;
}

// Does not look for an existing entry with the same keys, so call it only after hd_cache_use() has
// returned 0, as hd_lookup_draw() does.
GLuint hd_cache_insert(const GpuHdTextureImage& image) {
    const int64_t w = image.width, h = image.height;
    // Rows must be tightly packed, for example 1024 bytes for a width of 256, because the upload
    // below sets the row length to 0.
    if (!image.pixels || w <= 0 || h <= 0 || image.row_bytes != w * 4) return 0;
    // An unknown limit caches nothing: a texture the GPU may refuse is not worth trying.
    if (s_gpu_max_dim <= 0 || w > s_gpu_max_dim || h > s_gpu_max_dim) return 0;
    const uint64_t bytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4u;
    const uint64_t budget = hd_gl_cache_budget();
    // Refused before any eviction; otherwise an oversized image would empty the cache and still
    // not fit.
    if (bytes > budget) return 0;
    int slot = first_free();
    // Evicts until there is both a free slot and enough budget. Either can be the one lacking:
    // many small textures use up the slots, a few large ones the bytes.
    while (slot < 0 || s_resident + bytes > budget) {
        if (!evict_one()) break;
        if (slot < 0) slot = first_free();
    }
    if (slot < 0 || s_resident + bytes > budget) return 0;

    // Clears older errors so that the check after the upload reports only this texture's.
    drain_gl_errors();
    GLuint tex = 0;
    gl.ActiveTexture(GL_TEXTURE2);
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (batch_anisotropy() > 1) gl.TexParameteri(GL_TEXTURE_2D, kMaxAnisotropy, batch_anisotropy());
    GLint row_length = 0, alignment = 4;
    // The unpack settings are global to the context, so they are saved here and put back after the
    // upload.
    gl.GetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
    gl.GenerateMipmap(GL_TEXTURE_2D);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    // On failure the slot is still free and the byte count unchanged, but entries evicted to make
    // room stay gone.
    if (gl.GetError() != GL_NO_ERROR) {
        delete_tex(tex);
        return 0;
    }
    CacheEntry& e = s_hd_gl_cache[slot];
    // The values follow the member order of CacheEntry, with key_b before key_a.
    e = {image.key_b, image.key_a, ++s_use_counter, tex, bytes, image.width, image.height};
    s_hd_gl_hint[hd_hint_index(image.key_a, image.key_b)] = static_cast<int16_t>(slot + 1);
    s_resident += bytes;
    gpu_hd_textures_note_gl_cache(0);
    return tex;
}

int hd_cache_entries() {
    int n = 0;
    for (const CacheEntry& e : s_hd_gl_cache) n += e.texture ? 1 : 0;
    return n;
}

uint64_t hd_cache_resident_bytes() { return s_resident; }

void hd_cache_release() {
    for (CacheEntry& e : s_hd_gl_cache)
        if (e.texture) drop_entry(e);
    // Dropping the entries does not clear the hints, so both tables are zeroed here.
    std::memset(s_hd_gl_cache, 0, sizeof s_hd_gl_cache);
    std::memset(s_hd_gl_hint, 0, sizeof s_hd_gl_hint);
    s_resident = 0;
    gpu_hd_textures_release_image(&s_image);
}

void hd_mode_note_upload_open(bool open) {
    // Only the change from open to closed applies a waiting switch. s_upload_open is updated
    // before the call, or the mode setter would see an open upload and defer again.
    const bool closed = s_upload_open && !open;
    s_upload_open = open;
    if (closed && s_pending_on) gl_renderer_set_hd_texture_mode(1);
}

bool hd_mode_switch_pending() { return s_pending_on; }
bool hd_mode_upload_open() { return s_upload_open; }

// On true, s_image stays held for the draw until release_hd_image() or the next lookup releases
// it. On false nothing is held and out is all zero.
bool hd_lookup_draw(uint16_t page, int clut_x, int clut_y, const int bounds[4], uint32_t window, bool semi,
                    HdDraw* out) {
    *out = HdDraw{};
    gpu_hd_textures_release_image(&s_image);
    const GpuHdTexelBox box{bounds[0], bounds[1], bounds[2], bounds[3]};
    if (!gpu_hd_textures_acquire_gl_draw(page, static_cast<uint16_t>(clut_x), static_cast<uint16_t>(clut_y), &box,
                                         window, semi ? 1 : 0, &s_image))
        return false;
    GLuint tex = hd_cache_use(s_image.key_a, s_image.key_b);
    // The pixels are uploaded only on a miss; a hit needs just the keys and the source rectangle.
    if (!tex) tex = hd_cache_insert(s_image);
    if (!tex) {
        gpu_hd_textures_release_image(&s_image);
        return false;
    }
    out->texture = tex;
    out->mode = s_image.mode;
    out->src_x = s_image.src_x;
    out->src_y = s_image.src_y;
    out->src_w = s_image.src_w;
    out->src_h = s_image.src_h;
    gpu_hd_textures_note_applied(1);
    return true;
}

void release_hd_image() { gpu_hd_textures_release_image(&s_image); }

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

uint64_t hd_gl_cache_budget(void) { return switches::kHdGlCacheBytes.get(); }

void gl_renderer_set_hd_texture_mode(int on) {
    gl_entry("set_hd_texture_mode");
    // The latest request wins: on during an upload sets the pending flag, and off before the
    // upload closes cancels it here.
    s_pending_on = false;
    const bool want = on != 0;
    if (want && s_upload_open && s_gl_ready) {
        s_pending_on = true;
        return;
    }
    if (want == s_hd_mode) return;
    set_mode_now(want);
}

void gl_renderer_clear_hd_texture_cache(void) {
    gl_entry("clear_hd_texture_cache");
    if (s_gl_ready) {
        flush_batches(kSiteHdTexture);
        hiw_flush_queue();
    }
    // The batch code is told while the entries still have their names, which the release then
    // resets.
    for (CacheEntry& e : s_hd_gl_cache)
        if (e.texture) batch_forget_texture(0, e.texture);
    hd_cache_release();
}

int gl_renderer_hd_texture_cached(uint64_t key_a, uint64_t key_b, int* width, int* height) {
    // Uses find() rather than hd_cache_use(), so asking does not make an entry look recently used.
    const int i = find(key_a, key_b);
    if (i < 0) return 0;
    if (width) *width = s_hd_gl_cache[i].width;
    if (height) *height = s_hd_gl_cache[i].height;
    return 1;
}

} // extern "C"
