// Stand-in for the state file's product digests and the text-source check. The
// save-state subsystem replaces this file as a whole.
#include <cstddef>
#include <cstdint>

#include "machine/seams/savestate.h"
#include "savestate/savestate_services.h"
#include "savestate/savestate_setup.h"

extern "C" {

// The per-block polls the machine runs.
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


} // extern "C"
