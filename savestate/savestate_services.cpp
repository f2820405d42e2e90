#include "savestate/savestate_services.h"

#include <cstring>

#include "devices/seams/savestate.h"

namespace {
uint32_t s_disc_scope = 0; // the roster disc whose slots saves go to; 0: single disc
int s_title_blocked = 0;
} // namespace

// Polls answer "nothing requested" until save states, rewind and routes are wired in.
extern "C" {

volatile int g_psx_savestate_pending = 0;

int cpu_state_wire_read(CPUState* ctx, const uint8_t* data, size_t size) {
    return psx_cpu_section_read(ctx, data, size);
}

int boot_state_save(CPUState*, uint32_t, uint32_t, const char*) { return 0; }
void savestate_set_title_blocked(int blocked) { s_title_blocked = blocked ? 1 : 0; }
int savestate_title_blocked(void) { return s_title_blocked; }

void savestate_get_integrity(uint32_t* a, uint32_t* b) {
    if (a) *a = 0;
    if (b) *b = 0;
}
void boot_state_trigger_capture(CPUState*) {}

void input_route_observer_boundary(void) {}
int input_route_observer_checkpoint_active(void) { return 0; }
int input_route_observer_checkpoint_save(const char*, uint64_t) { return 0; }
uint64_t input_route_observer_terminal_frame(void) { return 0; }

void psx_rewind_poll(CPUState*, uint32_t) {}
int psx_selfcheck_enabled(void) { return 0; }
void psx_selfcheck_poll(CPUState*, uint32_t) {}
void savestate_poll(CPUState*, uint32_t) {}
void savestate_set_disc_scope(int disc) { s_disc_scope = disc > 0 ? (uint32_t)disc : 0; }
uint32_t savestate_disc_scope(void) { return s_disc_scope; }

uint32_t psx_text_source_mismatch(const uint8_t*, uint32_t, uint32_t, const uint32_t*, uint32_t, uint32_t, uint32_t,
                                  uint32_t*, uint32_t, uint32_t*) {
    return 0;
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

} // extern "C"
