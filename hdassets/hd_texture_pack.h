/* The Beetle-style texture pack: a read-only folder of PNG files named by the CRC-32 of the
 * VRAM upload that brought a texture in and the hash of the palette it is drawn with, the
 * record of which uploads still lie intact in VRAM, and the per-draw matcher.
 *
 * Every pointer argument may be null; the call then returns its failure value without
 * touching memory. Entries never change after creation, so the entry queries need no lock;
 * tracking, invalidation, reset, listing, the "HDT1" state and matching share one pack's
 * upload record and must come from one thread at a time. */
#ifndef VDZ_HDASSETS_HD_TEXTURE_PACK_H
#define VDZ_HDASSETS_HD_TEXTURE_PACK_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "hdassets/hd_texture_draw_query.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct HdTexturePack HdTexturePack;

/* Palette hash of a replacement that applies under any palette ("index" in a file name). */
#define HD_TEXTURE_PALETTE_INDEX 0xFFFFFFFFu

typedef struct HdTexturePackInfo {
    const char* root;
    const char* replacement_dir;
    uint64_t png_file_count; /* every file that matched the name grammar, duplicates included */
    uint64_t usable_keys;    /* entries less the ambiguous ones */
    uint64_t ambiguous_key_count;
    uint64_t named_key_count; /* distinct keys in Hashes.ini */
} HdTexturePackInfo;

typedef struct HdTexturePackEntry {
    uint32_t texture_hash;
    uint32_t palette_hash;
    const char* path;
    const char* name; /* "" when Hashes.ini does not name it */
} HdTexturePackEntry;

typedef struct HdTextureMatch {
    uint32_t texture_hash;
    uint32_t palette_hash;
    const char* path;
    const char* name;
    uint64_t upload_serial;
    uint16_t upload_width;  /* words */
    uint16_t upload_height; /* lines */
    uint16_t source_x;      /* where the draw's (u min, v min) lies inside the upload */
    uint16_t source_y;
} HdTextureMatch;

/* Opens the pack at root (or VAVADADIZ_HD_TEXTURE_ROOT when root is null or empty): 1 with
 * the pack in *out_pack, else 0 with the reason in err. */
PSX_EXPORT int hd_texture_pack_create(const char* root, HdTexturePack** out_pack, char* err, size_t err_size);
PSX_EXPORT void hd_texture_pack_destroy(HdTexturePack* pack);
PSX_EXPORT void hd_texture_pack_get_info(const HdTexturePack* pack, HdTexturePackInfo* info);
/* -1 no pack, 0 no entry, 1 found (out filled), 2 ambiguous (out stays zeroed). */
PSX_EXPORT int hd_texture_pack_lookup(const HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_hash,
                                      HdTexturePackEntry* out);
/* Ties saved tracking and residency to the pack's set of keys; never 0 for a pack. */
PSX_EXPORT uint32_t hd_texture_pack_identity(const HdTexturePack* pack);
PSX_EXPORT bool hd_texture_pack_has_texture(const HdTexturePack* pack, uint32_t texture_hash);

/* CRC-32 of 16-bit words fed low byte first; 0 for no words. */
PSX_EXPORT uint32_t hd_texture_crc32_words_le(const uint16_t* words, size_t count);
/* Records a CPU-to-VRAM upload of w x h words at (x, y): 1 with its CRC-32 in *out_hash. */
PSX_EXPORT int hd_texture_pack_track_upload(HdTexturePack* pack, int x, int y, uint32_t w, uint32_t h,
                                            const uint16_t* words, size_t word_count, uint32_t* out_hash);
/* Removes a written VRAM rectangle from every tracked upload. */
PSX_EXPORT void hd_texture_pack_invalidate(HdTexturePack* pack, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
/* Forgets every upload; serials keep counting. */
PSX_EXPORT void hd_texture_pack_reset_tracking(HdTexturePack* pack);
PSX_EXPORT size_t hd_texture_pack_tracking_upload_count(const HdTexturePack* pack);
/* The uploads under one VRAM position as comma-separated JSON objects, newest first;
 * returns how many were written whole. */
PSX_EXPORT uint32_t hd_texture_pack_debug_uploads_at(const HdTexturePack* pack, uint32_t x, uint32_t y, char* out,
                                                     size_t out_size);
/* The tracking as an "HDT1" blob from malloc (the caller frees it): 1, or 0 when it cannot be
 * written. */
PSX_EXPORT int hd_texture_pack_tracking_state_save(const HdTexturePack* pack, uint8_t** out_data, size_t* out_size);
/* 1 when the blob would be accepted by a load. */
PSX_EXPORT int hd_texture_pack_tracking_state_check(const uint8_t* data, size_t size);
/* Replaces the tracking with the blob's: 1 when accepted, 0 with the tracking untouched. */
PSX_EXPORT int hd_texture_pack_tracking_state_load(HdTexturePack* pack, const uint8_t* data, size_t size);

/* CRC-32 of the palette a draw uses (16 or 256 words, wrapping at the right edge of VRAM);
 * 0 for 15-bit draws. */
PSX_EXPORT uint32_t hd_texture_hash_clut(const uint16_t* vram, size_t vram_words, uint32_t palette_x,
                                         uint32_t palette_y, int mode);
/* -1 invalid input, 0 no replacement, 1 one replacement (out filled), 2 ambiguous. */
PSX_EXPORT int hd_texture_pack_match(const HdTexturePack* pack, const HdTextureDrawQuery* query, HdTextureMatch* out);
/* The same from the GPU's texture-page attribute word. */
PSX_EXPORT int hd_texture_pack_match_draw(const HdTexturePack* pack, uint32_t texpage, uint32_t palette_x,
                                          uint32_t palette_y, uint8_t u_min, uint8_t u_max, uint8_t v_min,
                                          uint8_t v_max, const uint16_t* vram, size_t vram_words,
                                          HdTextureMatch* out);

/* A decoded replacement handed to the drawing thread: RGBA8 rows stride bytes apart. The
 * lease keeps the pixels alive, even after the cache evicts them, until it is released. */
typedef struct HdTexturePixels {
    const uint8_t* pixels;
    uint32_t width;
    uint32_t height;
    uint32_t stride; /* width x 4 */
    void* lease;
} HdTexturePixels;

typedef struct HdTexturePreloadStats {
    int32_t usable;        /* entries that are not ambiguous */
    int32_t loaded;        /* usable entries resident as pinned images, earlier preloads included */
    int32_t over_cap;      /* images that did not fit under the cap */
    int32_t failed;        /* usable - loaded - over_cap */
    int32_t worker_errors; /* images whose processing threw */
    int32_t reserved;
    uint64_t bytes; /* every pinned image */
} HdTexturePreloadStats;

/* Sets the byte budget of images decoded on demand (64 MiB at creation) and evicts down to
 * it; 0 turns decoding on demand off. */
PSX_EXPORT void hd_texture_pack_set_decode_budget(HdTexturePack* pack, size_t bytes);
/* Never decodes on the caller's thread: 1 ready, 0 queued or pending (or the queue is full),
 * -1 no pack, an unknown or ambiguous key, a failed decode or decoding turned off. */
PSX_EXPORT int hd_texture_pack_request_decode(HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_hash);
/* 1 with a lease in out, 0 not ready, -1 no pack or out, a failed decode or no memory for
 * the lease. out is zeroed first. */
PSX_EXPORT int hd_texture_pack_acquire_decoded(HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_hash,
                                               HdTexturePixels* out);
/* Gives the lease back and zeroes the record; null and empty records are ignored. */
PSX_EXPORT void hd_texture_pixels_release(HdTexturePixels* pixels);
/* Decodes every usable entry on up to max_threads threads (the caller's among them) and pins
 * the images, all of them together within cap bytes: 1 when every usable entry is resident,
 * 0 when some are not, -1 when the images already pinned exceed the cap or the preload broke
 * off. stats (optional) is filled on every path that has a pack. */
PSX_EXPORT int hd_texture_pack_preload(HdTexturePack* pack, size_t cap, uint32_t max_threads,
                                       HdTexturePreloadStats* stats);

PSX_END_DECLS

#endif
