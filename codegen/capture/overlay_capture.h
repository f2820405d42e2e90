/* Capture of code the game loads at run time, so that it can be compiled natively: the
 * CD-ROM load list, the preserve queue for code about to be overwritten, and the store
 * "overlay_captures.json" with its history. The DMA entries are declared in the
 * machine's seam. */
#ifndef VDZ_CODEGEN_CAPTURE_OVERLAY_CAPTURE_H
#define VDZ_CODEGEN_CAPTURE_OVERLAY_CAPTURE_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/codegen.h"

PSX_BEGIN_DECLS

/* Null or empty means "overlay_captures.json" in the working directory; 0 for a path of
 * 768 bytes or more. */
PSX_EXPORT int overlay_capture_set_path(const char* path);
PSX_EXPORT void overlay_capture_init(const char* dir);
PSX_EXPORT void overlay_capture_set_out_dir(const char* dir);
PSX_EXPORT void overlay_capture_set_enabled(int enabled);
PSX_EXPORT void overlay_capture_configure_history(int enabled, const char* immutable_dir, const char* game_id);
PSX_EXPORT const char* overlay_capture_path(void);

PSX_EXPORT uint32_t overlay_capture_count(void);
PSX_EXPORT uint32_t overlay_capture_get_region_crc(uint32_t address, uint32_t size);
PSX_EXPORT int overlay_capture_queue_report_json(char* buffer, size_t size);

/* Writes the store from live RAM now; the fingerprint or 0. */
PSX_EXPORT uint64_t overlay_capture_write_current(const char* reason, uint32_t first, uint32_t end, int widen);
/* Shutdown or a debug request: the whole of RAM. */
PSX_EXPORT void overlay_capture_write_json(void);
/* Shutdown: the autocapture's pending snapshot goes to the queue, the queue drains. */
PSX_EXPORT void overlay_capture_wait_pending(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Everything back to a fresh process (threads joined, lists and counters cleared). */
void overlay_capture_reset_for_tests();
/* Keeps the preserve writer from taking snapshots until released (or shutdown). */
void overlay_capture_hold_preserve_writer_for_tests(bool hold);
} // namespace psx
#endif

#endif
