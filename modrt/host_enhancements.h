/* Host enhancements that plugins ask for (CRT look, image filtering, enhanced audio, rewind,
 * internal resolution) and the host's appliers for them. Until plugins post requests the
 * record holds none and the resolution plugin asks for nothing. */
#ifndef VDZ_MODRT_HOST_ENHANCEMENTS_H
#define VDZ_MODRT_HOST_ENHANCEMENTS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct PsxHostEnhRequests {
    int32_t crt_present;
    int32_t crt_screen_model;      /* -1 keeps */
    int32_t crt_scanlines;         /* -1 keeps, 0 off, 1 on */
    int32_t crt_scanline_strength; /* percent */
    int32_t image_present;
    int32_t image_antialiasing;   /* -1 keeps, 0 off, 1 on */
    int32_t image_texture_filter; /* -1 keeps */
    int32_t image_fmv_filter;     /* -1 keeps */
    int32_t audio_present;
    int32_t rewind_present;
    int32_t rewind_depth;
    int32_t rewind_interval;
    int32_t resolution_present;
    int32_t resolution_code; /* 0: the configured resolution */
} PsxHostEnhRequests;

typedef int (*PsxHostEnhApplier)(void);

PSX_EXPORT void psx_host_enh_requests(PsxHostEnhRequests* out);
PSX_EXPORT void psx_host_enh_set_live_applier(PsxHostEnhApplier applier);
PSX_EXPORT void psx_host_enh_set_resolution_applier(PsxHostEnhApplier applier);
/* Lines asked for by the internal-resolution plugin (120..8192), 0 for none. */
PSX_EXPORT int psx_mod_internal_resolution_request(void);
PSX_EXPORT void psx_mod_internal_resolution_reset(void);
/* Forgets the appliers and requests of the previous session. */
PSX_EXPORT void psx_host_enh_reset(void);

PSX_END_DECLS

#endif
