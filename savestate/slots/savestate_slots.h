/* Save-state slots: 0..11 the menu's slots, 12 the quick slot, per BIOS, disc and mod
 * content. Requests are only recorded; savestate_poll carries them out at a safe point.
 * Emulator thread only. Int results: 1 success, 0 failure or nothing. */
#ifndef VDZ_SAVESTATE_SAVESTATE_SLOTS_H
#define VDZ_SAVESTATE_SAVESTATE_SLOTS_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "savestate/slots/savestate_paths.h"
#include "savestate/slots/savestate_setup.h" /* savestate_configure, savestate_request_load */

PSX_BEGIN_DECLS

enum {
    PSX_SAVESTATE_QUICK_SLOT = 12,
    PSX_SAVESTATE_THUMB_W = 128,
    PSX_SAVESTATE_THUMB_H = 96,
    PSX_SAVESTATE_THUMB_MAGIC = 0x48545350, /* "PSTH" */
    PSX_SAVESTATE_THUMB_BYTES = 12 + 128 * 96 * 4
};

/* Scopes. */
PSX_EXPORT void savestate_note_disc_mounted(int disc);
PSX_EXPORT const char* savestate_bios_token(void);
PSX_EXPORT uint32_t savestate_openbios_wordsum(void);
PSX_EXPORT int savestate_configured(void);

/* Files of a slot. */
PSX_EXPORT int savestate_slot_path(int slot, char* buffer, size_t size);
/* The "pst", "thumb" or "hdres" name of a slot on one disc (0: no disc token). */
PSX_EXPORT int savestate_slot_file_name(int slot, int disc, const char* ext, char* buffer, size_t size);
PSX_EXPORT int savestate_slot_disc(int slot);
PSX_EXPORT int savestate_slot_exists(int slot);
PSX_EXPORT int savestate_slot_mtime(int slot, time_t* out);
PSX_EXPORT void savestate_render_thumb(uint32_t* pixels);
PSX_EXPORT int savestate_capture_thumb(int slot);
/* The slot's thumbnail, only as 128 x 96 ARGB; 1 when read. */
PSX_EXPORT int savestate_read_thumb(int slot, uint32_t* pixels, int w, int h);
PSX_EXPORT int savestate_read_slot(int slot, uint8_t** out_data, size_t* out_size);
PSX_EXPORT int savestate_write_slot(int slot, const uint8_t* data, size_t size);
PSX_EXPORT int savestate_slot_compatible(int slot, char* message, size_t size);
PSX_EXPORT int savestate_write_hd_residency(int slot);
PSX_EXPORT void savestate_read_hd_residency(int slot);
PSX_EXPORT int state_file_header_ok(const char* path);

/* Requests. */
PSX_EXPORT int savestate_request_save(int slot);
PSX_EXPORT int savestate_request_save_protocol(int slot);
PSX_EXPORT int savestate_request_load_protocol(int slot);
PSX_EXPORT int savestate_request_load_blob_protocol(const uint8_t* data, size_t size);
PSX_EXPORT int savestate_request_load_blob_quiet(const uint8_t* data, size_t size);
/* The same; on_loaded runs right after the state is in place, before the guest resumes. */
PSX_EXPORT int savestate_request_load_blob_quiet_then(const uint8_t* data, size_t size, void (*on_loaded)(void));
PSX_EXPORT int savestate_request_anchor(void);
PSX_EXPORT int savestate_take_anchor(uint8_t** out_data, size_t* out_size);
PSX_EXPORT int savestate_pending(void);
PSX_EXPORT int savestate_take_load_completed(void);
PSX_EXPORT int savestate_take_load_failed(void);
PSX_EXPORT int savestate_take_save_failed(void);
PSX_EXPORT uint32_t savestate_last_save_pc(void);

/* Safe point. */
PSX_EXPORT int savestate_resume_pc_ok(uint32_t pc);
PSX_EXPORT uint32_t savestate_resolve_resume_pc(CPUState* cpu, uint32_t hint);
PSX_EXPORT double boot_state_mono_ms(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::savestate {
// Tests: forget configuration, scopes, requests and results; and the clock the deferral
// of a save reads (null: boot_state_mono_ms).
void savestate_slots_reset();
void savestate_slots_set_clock(double (*now_ms)());
} // namespace psx::savestate
#endif

#endif
