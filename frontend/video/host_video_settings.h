/* The video settings record that the in-game menu, the debug server and the live apply
 * exchange, and the comparisons that say what of a request can change live and what needs
 * a restart. */
#ifndef VDZ_FRONTEND_VIDEO_HOST_VIDEO_SETTINGS_H
#define VDZ_FRONTEND_VIDEO_HOST_VIDEO_SETTINGS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct PsxHostVideoSettings {
    int32_t fullscreen;          /* 0 windowed, 1 desktop fullscreen, 2 exclusive */
    int32_t frame_generation;    /* 0 or 1 */
    int32_t renderer;            /* 0 software, 1 OpenGL, 2 Vulkan */
    int32_t internal_resolution; /* resolution code; -2 when automatic */
    int32_t scale;               /* internal scale in force at start */
    int32_t render_thread;
    int32_t present_thread;
    int32_t supersample; /* thousandths, 1000..4000 */
} PsxHostVideoSettings;

enum {
    PSX_VIDEO_LIVE_FULLSCREEN = 0x01,
    PSX_VIDEO_LIVE_FRAME_GENERATION = 0x40,
    PSX_VIDEO_LIVE_RESOLUTION = 0x80,
};

enum {
    PSX_VIDEO_RESTART_RENDERER = 1,
    PSX_VIDEO_RESTART_SCALE = 2,
    PSX_VIDEO_RESTART_THREADS = 4,
    PSX_VIDEO_RESTART_NETPLAY = 8,
};

/* What differs that can change while the game runs; 0 when either record is null. */
PSX_EXPORT int psx_host_video_live_changes(const PsxHostVideoSettings* current, const PsxHostVideoSettings* requested);
/* What differs that needs a restart; 0 when either record is null. */
PSX_EXPORT int psx_host_video_restart_bits(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b);
/* As above; without live resolution changes (live_resolution 0) a resolution or
 * supersample difference needs a restart too. */
PSX_EXPORT int psx_host_video_restart_bits_backend(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b,
                                                   int live_resolution);

PSX_END_DECLS

#endif
