/* Host enhancements that plugins ask for (CRT look, image filtering, enhanced audio, rewind,
 * internal resolution), the parsers of their option texts and the host's appliers. */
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
PSX_EXPORT void psx_host_enh_request_crt(int screen_kind, int scanlines, int strength);
PSX_EXPORT void psx_host_enh_request_image(int smoothing, int texture_filter, int movie_filter);
PSX_EXPORT void psx_host_enh_request_audio(void);
PSX_EXPORT void psx_host_enh_request_rewind(int depth, int interval);
PSX_EXPORT void psx_host_enh_request_resolution(int value);
PSX_EXPORT void psx_host_enh_set_live_applier(PsxHostEnhApplier applier);
PSX_EXPORT void psx_host_enh_set_resolution_applier(PsxHostEnhApplier applier);
/* 1 after calling the look applier; 0 when none is set. */
PSX_EXPORT int psx_host_enh_apply_live(void);
/* 1 when a resolution applier is set and succeeds. */
PSX_EXPORT int psx_host_enh_apply_resolution_live(void);
/* Lines asked for by a plugin: 0 clears, 120..8192 stored; 0 returned for anything else. */
PSX_EXPORT int psx_mod_set_internal_resolution(uint32_t lines);
/* Lines asked for by the internal-resolution plugin (120..8192), 0 for none. */
PSX_EXPORT int psx_mod_internal_resolution_request(void);
PSX_EXPORT void psx_mod_internal_resolution_reset(void);
/* Forgets the requests of the previous session; the appliers stay. */
PSX_EXPORT void psx_host_enh_reset(void);

/* Option texts to request values; unknown texts give the fallbacks noted. */
PSX_EXPORT int psx_host_enh_parse_screen_kind(const char* text);       /* -1 */
PSX_EXPORT int psx_host_enh_parse_tristate(const char* text);          /* -1 */
PSX_EXPORT int psx_host_enh_parse_strength(const char* text);          /* 50 */
PSX_EXPORT int psx_host_enh_parse_smoothing(const char* text);         /* -1 */
PSX_EXPORT int psx_host_enh_parse_texture_filter(const char* text);    /* -1 */
PSX_EXPORT int psx_host_enh_parse_fmv_filter(const char* text);        /* -1 */
PSX_EXPORT int psx_host_enh_parse_rewind_depth(const char* text);      /* 50 */
PSX_EXPORT int psx_host_enh_parse_rewind_interval(const char* text);   /* 15 */
PSX_EXPORT int psx_host_enh_parse_internal_resolution(const char* text); /* -104 */

PSX_END_DECLS

#endif
