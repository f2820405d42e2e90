// Stand-in for save-state slots, rewind and the determinism self-check: the
// polls find nothing requested, no slot holds a state, rewind keeps no history and the
// self-check never runs. The save-state subsystem replaces this file as a whole.
#include <cstddef>
#include <cstdint>

#include "machine/seams/savestate.h"
#include "savestate/rewind.h"
#include "savestate/savestate_paths.h"
#include "savestate/savestate_services.h"
#include "savestate/savestate_setup.h"
#include "savestate/savestate_slots.h"
#include "savestate/selfcheck.h"

extern "C" {

// The per-block polls the machine runs.
void savestate_poll(CPUState*, uint32_t) {}
void psx_rewind_poll(CPUState*, uint32_t) {}
int psx_selfcheck_enabled(void) { return 0; }
void psx_selfcheck_poll(CPUState*, uint32_t) {}
uint32_t psx_text_source_mismatch(const uint8_t*, uint32_t, uint32_t, const uint32_t*, uint32_t, uint32_t, uint32_t,
                                  uint32_t*, uint32_t, uint32_t*) {
    return 0;
}

// The state file's digests.
void savestate_get_integrity(uint32_t* a, uint32_t* b) {
    if (a) *a = 0;
    if (b) *b = 0;
}
void source_stateio_config_digest_hex(char* out, size_t out_size) {
    if (out && out_size) out[0] = '\0';
}
int source_stateio_exe_sha256(char* out, size_t out_size) {
    if (out && out_size) out[0] = '\0';
    return 0;
}
int source_stateio_route_sha256(char* out, size_t out_size) {
    if (out && out_size) out[0] = '\0';
    return 0;
}

// Slots and their folders.
int savestate_request_save(int) { return 0; }
int savestate_slot_exists(int) { return 0; }
int savestate_slot_mtime(int, time_t*) { return 0; }
int savestate_read_thumb(int, uint32_t*, int, int) { return 0; }
const char* savestate_root_dir(void) { return ""; }
const char* savestate_dir(void) { return ""; }

// Rewind.
int psx_rewind_is_open(void) { return 0; }
void psx_rewind_note_frame(void) {}
void psx_rewind_present_tick(uint64_t) {}
void psx_rewind_toggle(void) {}
int psx_rewind_discard_history(void) { return 0; }
void psx_rewind_nav_held(int, int, int, int, uint64_t) {}
int psx_rewind_overlay_image(const uint32_t**, int*, int*) { return 0; }
float psx_rewind_slide(void) { return 0.0f; }

// The determinism self-check.
void psx_selfcheck_init(CPUState*, uint32_t, uint32_t) {}
int psx_selfcheck_input_locked(void) { return 0; }
int psx_selfcheck_resim_active(void) { return 0; }
int psx_selfcheck_replay_input(void) { return 0; }
void psx_selfcheck_finish_frame(int) {}
void psx_selfcheck_flush_load(void) {}
int psx_selfcheck_mash_override(uint16_t*) { return 0; }
void psx_selfcheck_note_pad(int, uint16_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}

} // extern "C"
