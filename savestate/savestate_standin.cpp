// Stand-in for the determinism self-check and the state file's product digests: the
// self-check never runs. The save-state subsystem replaces this file as a whole.
#include <cstddef>
#include <cstdint>

#include "machine/seams/savestate.h"
#include "savestate/savestate_services.h"
#include "savestate/savestate_setup.h"
#include "savestate/selfcheck.h"

extern "C" {

// The per-block polls the machine runs.
int psx_selfcheck_enabled(void) { return 0; }
void psx_selfcheck_poll(CPUState*, uint32_t) {}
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
