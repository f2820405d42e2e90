// Stand-in for rewind and the state file's product digests: rewind keeps no history. The
// save-state subsystem replaces this file as a whole.
#include <cstddef>
#include <cstdint>

#include "machine/seams/savestate.h"
#include "savestate/rewind.h"
#include "savestate/savestate_services.h"
#include "savestate/savestate_setup.h"

extern "C" {

// The per-block polls the machine runs.
void psx_rewind_poll(CPUState*, uint32_t) {}
uint32_t psx_text_source_mismatch(const uint8_t*, uint32_t, uint32_t, const uint32_t*, uint32_t, uint32_t, uint32_t,
                                  uint32_t*, uint32_t, uint32_t*) {
    return 0;
}

// The state file's digests.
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

// Rewind.
int psx_rewind_is_open(void) { return 0; }
void psx_rewind_note_frame(void) {}
void psx_rewind_present_tick(uint64_t) {}
void psx_rewind_toggle(void) {}
int psx_rewind_discard_history(void) { return 0; }
void psx_rewind_nav_held(int, int, int, int, uint64_t) {}
int psx_rewind_overlay_image(const uint32_t**, int*, int*) { return 0; }
float psx_rewind_slide(void) { return 0.0f; }

} // extern "C"
