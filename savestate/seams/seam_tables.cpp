// The save-state layer's seam tables with their idle answers; the layers above fill them.
#include <stdio.h>

#include "savestate/seams/frontend.h"
#include "savestate/seams/mods.h"

namespace psx {
int seam_no_mount(int, char* reason, int reason_size) {
    if (reason && reason_size > 0) snprintf(reason, static_cast<size_t>(reason_size), "no host to mount the disc");
    return 0;
}
const char* seam_no_key_label(int, char* buf, size_t size) {
    if (buf && size) buf[0] = '\0';
    return buf;
}

// Constant-initialised, so the idle answers are in place before any dynamic initialiser elsewhere
// can call through the table or fill it.
constinit SavestateFrontendSeams savestate_frontend_seams;
int seam_snapshot_ready(void) { return 1; }
int seam_no_layout_cookie(uint32_t cookie) { return cookie == 0; }
// Having no records is a success: the null block leaves the caller nothing to free, and 0 is kept
// for a missing out pointer.
int seam_no_records(uint8_t** out_bytes, size_t* out_size) {
    if (!out_bytes || !out_size) return 0;
    *out_bytes = nullptr;
    *out_size = 0;
    return 1;
}
int seam_empty_records(const uint8_t*, size_t size) { return size == 0; }

constinit SavestateModsSeams savestate_mods_seams;
} // namespace psx
