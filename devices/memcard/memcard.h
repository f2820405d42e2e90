/* Memory-card images: two slots of 131,072-byte raw cards kept in memory, each bound to a
 * file ("card1.mcd", "card2.mcd" in the memory-card folder, or configured paths). A missing
 * file becomes a blank formatted card; a changed image is written back through a temporary
 * file, fsync and rename. An optional extension trailer follows the image in the file; a
 * codec registered by a mod plugin derives it from the image. */
#ifndef VDZ_DEVICES_MEMCARD_MEMCARD_H
#define VDZ_DEVICES_MEMCARD_MEMCARD_H

#include <stdint.h>

#include "machine/exported.h"

#define MEMCARD_IMAGE_BYTES 131072u
#define MEMCARD_FRAME_BYTES 128u
#define MEMCARD_FRAMES 1024u
/* Longest trailer a card file may carry after its image. */
#define MEMCARD_TRAILER_MAX 131072u
/* Longest slot path, in characters; a longer one is refused rather than cut. */
#define MEMCARD_PATH_MAX 511u

PSX_BEGIN_DECLS

typedef struct MemcardSlotConfig {
    const char* card1_path; /* may be null or empty: "<folder>/card1.mcd" */
    int32_t card1_enabled;
    const char* card2_path;
    int32_t card2_enabled;
} MemcardSlotConfig;

/* What the launcher shows of a card file without loading it. */
typedef struct MemcardSummary {
    int32_t file_opened;
    int32_t formatted; /* 131,072 bytes read and "MC" at the start */
    int32_t used_blocks;
    int32_t total_blocks; /* always 15 */
    uint8_t block_used[15];
    uint8_t reserved;
    int64_t mtime;
    int64_t size;
} MemcardSummary;

/* Codec of the extension trailer. decode: negative on failure. encode: the trailer length
 * written into out (at most capacity). */
typedef int (*MemcardTrailerDecode)(int slot, const uint8_t* image, const uint8_t* trailer, uint32_t length);
typedef int (*MemcardTrailerEncode)(int slot, const uint8_t* image, uint8_t* out, uint32_t capacity);

PSX_EXPORT int memcard_init_slots(const char* folder, const MemcardSlotConfig* config);
PSX_EXPORT int memcard_init(const char* folder);
PSX_EXPORT void memcard_ensure_dir(const char* path);
PSX_EXPORT void ensure_dir(const char* path);
PSX_EXPORT void memcard_format(uint8_t* image);
PSX_EXPORT int memcard_format_file(const char* path);

PSX_EXPORT int memcard_read_sector(int slot, int frame, uint8_t* out);
PSX_EXPORT int memcard_write_sector(int slot, int frame, const uint8_t* data);
PSX_EXPORT void memcard_flush(int slot);
PSX_EXPORT void memcard_flush_all(void);
/* 0 published, -1 write failure, -2 refused (trailer not safe to write). */
PSX_EXPORT int memcard_last_flush_result(int slot);
PSX_EXPORT int memcard_is_present(int slot);

PSX_EXPORT void memcard_set_extension_codec(MemcardTrailerDecode decode, MemcardTrailerEncode encode);
PSX_EXPORT int memcard_extension_codec_active(void);

PSX_EXPORT int memcard_summary_path(const char* path, MemcardSummary* out);
PSX_EXPORT int memcard_export_raw(int slot, uint8_t* out);
PSX_EXPORT int memcard_import_raw(int slot, const uint8_t* image);

/* Replays install their own two cards for their duration; nothing of them reaches disk. */
PSX_EXPORT int memcard_replay_supported(void);
PSX_EXPORT int memcard_replay_begin(const uint8_t* images, uint32_t present_mask);
PSX_EXPORT void memcard_replay_end(void);

PSX_EXPORT int memcard_rebind_dir(const char* folder);
PSX_EXPORT int memcard_rebind_paths(const char* path1, const char* path2);
PSX_EXPORT int memcard_rebind_path(int slot, const char* path);
PSX_EXPORT int memcard_reload_bound(void);

PSX_EXPORT int memcard_debug_info(int slot, const char** path, uint8_t* first_two, int* present, int* dirty);
PSX_EXPORT uint32_t memcard_debug_read_buffer(int slot, uint32_t offset, uint32_t size, uint8_t* out);

PSX_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(MemcardSummary) == 48, "the launcher reads the summary record as 48 bytes");
#endif

#endif
