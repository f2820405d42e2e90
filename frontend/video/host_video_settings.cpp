/*
 * Compares two video settings records field by field and returns the differences as bits, kept
 * apart by whether they can be applied while the game runs.
 */
#include "frontend/video/host_video_settings.h"

extern "C" {

int psx_host_video_live_changes(const PsxHostVideoSettings* current, const PsxHostVideoSettings* requested) {
    if (!current || !requested) return 0;
    int bits = 0;
    if (current->fullscreen != requested->fullscreen) bits |= PSX_VIDEO_LIVE_FULLSCREEN;
    if (current->frame_generation != requested->frame_generation) bits |= PSX_VIDEO_LIVE_FRAME_GENERATION;
    // Resolution and supersample share one bit, because both feed the same internal scale.
    if (current->internal_resolution != requested->internal_resolution ||
        current->supersample != requested->supersample)
        bits |= PSX_VIDEO_LIVE_RESOLUTION;
    return bits;
}

int psx_host_video_restart_bits(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b) {
    if (!a || !b) return 0;
    int bits = 0;
    if (a->renderer != b->renderer) bits |= PSX_VIDEO_RESTART_RENDERER;
    if (a->scale != b->scale) bits |= PSX_VIDEO_RESTART_SCALE;
    if (a->render_thread != b->render_thread || a->present_thread != b->present_thread)
        bits |= PSX_VIDEO_RESTART_THREADS;
    return bits;
}

int psx_host_video_restart_bits_backend(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b,
                                        int live_resolution) {
    if (!a || !b) return 0;
    int bits = psx_host_video_restart_bits(a, b);
    // Widens the plain restart result. The scale bit may already be set by a differing start
    // scale, and setting it twice changes nothing; with live resolution the result equals the
    // plain one.
    if (!live_resolution && (a->internal_resolution != b->internal_resolution || a->supersample != b->supersample))
        bits |= PSX_VIDEO_RESTART_SCALE;
    return bits;
}
}
