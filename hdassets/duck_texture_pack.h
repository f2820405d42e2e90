/* The DuckStation-layout texture pack: a root with a "replacements" folder of images named
 * by the XXH3-64 hash of the VRAM they replace, a "dumps" folder and an optional
 * "config.yaml"; the key names both layouts share, and the record of which uploads still
 * stand in VRAM.
 *
 * Every pointer argument may be null; the call then returns its failure value. The index and
 * the configuration never change after creation; tracking calls come from one thread at a
 * time. */
#ifndef VDZ_HDASSETS_DUCK_TEXTURE_PACK_H
#define VDZ_HDASSETS_DUCK_TEXTURE_PACK_H

#include <stddef.h>
#include <stdint.h>

#include "hdassets/hd_texture_draw_query.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct DuckTexturePack DuckTexturePack;

enum { DUCK_TEXTURE_KIND_UPLOAD = 0, DUCK_TEXTURE_KIND_PAGE = 1 };
enum { DUCK_TEXTURE_P4 = 0, DUCK_TEXTURE_P8 = 1, DUCK_TEXTURE_C16 = 2 };

typedef struct DuckTextureKey {
    uint64_t texture_hash;
    uint64_t palette_hash; /* 0 for C16 */
    uint16_t source_width; /* VRAM words */
    uint16_t source_height;
    uint16_t offset_x; /* texels inside the source */
    uint16_t offset_y;
    uint16_t region_width; /* texels */
    uint16_t region_height;
    uint8_t source_kind;      /* DUCK_TEXTURE_KIND_* */
    uint8_t format;           /* DUCK_TEXTURE_P4, _P8, _C16 */
    uint8_t semi_transparent; /* "ST" in front of the format */
    uint8_t palette_first;
    uint8_t palette_last;
} DuckTextureKey;

typedef struct DuckTexturePackInfo {
    const char* root;
    const char* notes; /* notes, dump error and worker error joined by "; " */
    uint64_t replacements;
    uint64_t duplicates;
    uint64_t notes_count; /* also the notes past the text's cap */
    uint64_t dumps_queued;
    uint64_t pending_dump_sources;
    uint64_t pending_usage_records;
    uint64_t snapshot_bytes;
    uint64_t decoded_images;
    uint64_t decode_evictions;
    uint64_t decoded_bytes;
} DuckTexturePackInfo;

typedef struct DuckTexturePackConfig {
    uint16_t max_vram_write_splits;
    uint16_t max_vram_write_coalesce_width;
    uint16_t max_vram_write_coalesce_height;
    uint16_t dump_texture_width_threshold;
    uint16_t dump_texture_height_threshold;
    uint16_t dump_vram_write_width_threshold;
    uint16_t dump_vram_write_height_threshold;
    uint8_t dump_texture_pages;
    uint8_t dump_full_texture_pages;
    uint8_t dump_texture_force_alpha_channel;
    uint8_t dump_vram_write_force_alpha_channel;
    uint8_t dump_c16_textures;
    uint8_t reduce_palette_range;
    uint8_t convert_copies_to_writes;
    uint8_t replacement_scale_linear_filter;
} DuckTexturePackConfig;

/* One replacement that supplies part of a draw; positions are texels inside the draw's page. */
typedef struct DuckTextureMatch {
    DuckTextureKey key;
    uint64_t replacement; /* entry index + 1 */
    const char* path;     /* valid while the pack lives */
    int32_t origin_u, origin_v;
    uint16_t width, height; /* the replacement's texture size */
    int32_t covered_u, covered_v;
    uint16_t covered_width, covered_height;
} DuckTextureMatch;

/* Decoded pixels under a lease that keeps them alive until released. */
typedef struct DuckTexturePixels {
    const uint8_t* pixels; /* RGBA8 */
    uint32_t width;
    uint32_t height;
    uint32_t stride; /* bytes per row */
    void* lease;
} DuckTexturePixels;

typedef struct DuckTexturePreloadStats {
    uint32_t total; /* entries that are not duplicates */
    uint32_t resident;
    uint32_t over_cap;
    uint32_t not_loaded;
    uint32_t errors;
    uint32_t reserved;
    uint64_t resident_bytes;
} DuckTexturePreloadStats;

/* 1 with the key when name (an extension optional) is a valid texupload or texpage name. */
PSX_EXPORT int duck_texture_parse_name(const char* name, DuckTextureKey* key);
/* 1 when the key is valid and its whole name, without extension, fits buf. */
PSX_EXPORT int duck_texture_format_name(const DuckTextureKey* key, char* buf, size_t size);
/* XXH3-64 of the words as little-endian bytes; 0 above 524,288 words. */
PSX_EXPORT uint64_t duck_texture_hash_words_le(const uint16_t* words, size_t count);
/* XXH3-64 of a rectangle of the 1024 x 512 VRAM, rows top first; 0 when it is empty or
 * leaves VRAM. */
PSX_EXPORT uint64_t duck_texture_hash_rect(const uint16_t* vram, size_t vram_words, uint32_t x, uint32_t y,
                                           uint32_t width, uint32_t height);

/* 1 with the pack in *out_pack, else 0 with the reason in err. Problems that do not stop the
 * pack from opening are its notes. */
PSX_EXPORT int duck_texture_pack_create(const char* root, DuckTexturePack** out_pack, char* err, size_t err_size);
PSX_EXPORT void duck_texture_pack_destroy(DuckTexturePack* pack);
PSX_EXPORT void duck_texture_pack_get_info(DuckTexturePack* pack, DuckTexturePackInfo* out);
PSX_EXPORT void duck_texture_pack_get_config(const DuckTexturePack* pack, DuckTexturePackConfig* out);
PSX_EXPORT int duck_texture_pack_linear_filter(const DuckTexturePack* pack);
/* Moves on whenever tracking changes; 0 for no pack. */
PSX_EXPORT uint64_t duck_texture_pack_revision(const DuckTexturePack* pack);

/* A CPU-to-VRAM upload, reported with the whole VRAM after it: 1 when tracked. */
PSX_EXPORT int duck_texture_pack_track_upload(DuckTexturePack* pack, uint32_t x, uint32_t y, uint32_t width,
                                              uint32_t height, const uint16_t* vram, size_t vram_words);
/* VRAM under the rectangle (wrapping at the edges) was overwritten. */
PSX_EXPORT void duck_texture_pack_invalidate(DuckTexturePack* pack, uint32_t x, uint32_t y, uint32_t width,
                                             uint32_t height);
/* Before a VRAM-to-VRAM copy: 1 when duck_texture_pack_end_copy must follow it. */
PSX_EXPORT int duck_texture_pack_begin_copy(DuckTexturePack* pack, uint32_t src_x, uint32_t src_y, uint32_t dst_x,
                                            uint32_t dst_y, uint32_t width, uint32_t height, const uint16_t* vram,
                                            size_t vram_words);
PSX_EXPORT int duck_texture_pack_end_copy(DuckTexturePack* pack, const uint16_t* vram, size_t vram_words);
PSX_EXPORT void duck_texture_pack_reset_tracking(DuckTexturePack* pack);
/* Makes dst track what src tracks: 1, or 0 with dst unchanged. */
PSX_EXPORT int duck_texture_pack_copy_tracking(DuckTexturePack* dst, const DuckTexturePack* src);

/* The replacements that supply the draw, up to capacity (64 are enough): 1 with the ordered
 * matches, 0 for none or an invalid query, 2 when a duplicated replacement is involved, -1 for
 * an exceeded budget, too many matches or too little room. */
PSX_EXPORT int duck_texture_pack_match_parts(DuckTexturePack* pack, const HdTextureDrawQuery* query,
                                             int semi_transparent, DuckTextureMatch* out, size_t capacity,
                                             size_t* out_count);
/* The one match that covers the whole draw: 1, 0 for none, 2 for several, or the parts'
 * failure. */
PSX_EXPORT int duck_texture_pack_match(DuckTexturePack* pack, const HdTextureDrawQuery* query, DuckTextureMatch* out);
PSX_EXPORT int duck_texture_pack_match_draw(DuckTexturePack* pack, const HdTextureDrawQuery* query,
                                            int semi_transparent, DuckTextureMatch* out);

/* 1 when ready, 0 while queued (the first call queues it), -1 when it failed or never can. */
PSX_EXPORT int duck_texture_pack_request_decode(DuckTexturePack* pack, uint64_t replacement);
PSX_EXPORT int duck_texture_pack_acquire_decoded(DuckTexturePack* pack, uint64_t replacement, DuckTexturePixels* out);
PSX_EXPORT void duck_texture_pixels_release(DuckTexturePixels* pixels);
PSX_EXPORT void duck_texture_pack_set_decode_budget(DuckTexturePack* pack, uint64_t bytes);
/* Decodes every replacement up front and pins it: 1 when all are pinned, 0 when some are
 * not, -1 when cap is below the bytes pinned already. */
PSX_EXPORT int duck_texture_pack_preload(DuckTexturePack* pack, uint64_t cap, int max_threads,
                                         DuckTexturePreloadStats* stats);

/* Offers a drawn texture for dumping: 1 when it added or widened a usage record, 0 when not,
 * -1 with the reason in err once dumping has failed. */
PSX_EXPORT int duck_texture_pack_dump_draw(DuckTexturePack* pack, const HdTextureDrawQuery* query,
                                           int semi_transparent, char* err, size_t err_size);
PSX_EXPORT int duck_texture_pack_checkpoint_dumps(DuckTexturePack* pack, char* err, size_t err_size);
/* Every pending usage written to disk: 1, or -1 with the reason. */
PSX_EXPORT int duck_texture_pack_flush_dumps(DuckTexturePack* pack, char* err, size_t err_size);
/* Flushes, then starts a fresh dump history and clears the dump errors. */
PSX_EXPORT void duck_texture_pack_reset_dump(DuckTexturePack* pack);

PSX_END_DECLS

#endif
