// The save-state layer's seam tables with their idle answers; the layers above fill them.
#include <stdio.h>

#include "savestate/seams/frontend.h"

namespace psx {
int seam_no_mount(int, char* reason, int reason_size) {
    if (reason && reason_size > 0) snprintf(reason, static_cast<size_t>(reason_size), "no host to mount the disc");
    return 0;
}
const char* seam_no_key_label(int, char* buf, size_t size) {
    if (buf && size) buf[0] = '\0';
    return buf;
}

constinit SavestateFrontendSeams savestate_frontend_seams;
} // namespace psx
