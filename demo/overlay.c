/* The camera overlay: code the title loads from its disc at boot, as a game loads the code of
 * each of its parts, and calls every frame through the table of entries it begins with. Linked
 * on its own at DEMO_OVERLAY_ADDR; the sine table stays the title's, handed over by address,
 * so the overlay is code alone. */
#include <stdint.h>

#include "demo_layout.h"

static int16_t fx_mul(int32_t a, int32_t b) { return (int16_t)((a * b) >> 12); }

/* Rotation about y by the frame's angle, then a fixed tilt about x: Rx(b) * Ry(a), 4.12. */
static void overlay_camera(uint32_t frame, int16_t rot[9], const int16_t* sine) {
    const int32_t sa = sine[(frame * 3u) & 255u], ca = sine[(frame * 3u + 64u) & 255u];
    const int32_t sb = sine[24], cb = sine[24 + 64];
    rot[0] = (int16_t)ca;
    rot[1] = 0;
    rot[2] = (int16_t)sa;
    rot[3] = fx_mul(sb, sa);
    rot[4] = (int16_t)cb;
    rot[5] = (int16_t)-fx_mul(sb, ca);
    rot[6] = (int16_t)-fx_mul(cb, sa);
    rot[7] = (int16_t)sb;
    rot[8] = fx_mul(cb, ca);
}

/* The ordering-table slot of a face at this average depth: the nearest and farthest two are
 * the screen clear's and the flat picture's. */
static uint32_t overlay_face_slot(int32_t depth, uint32_t slots) {
    uint32_t slot = (uint32_t)depth;
    if (slot < 1) slot = 1;
    if (slot > slots - 2) slot = slots - 2;
    return slot;
}

__attribute__((section(".overlay.entries"), used)) const struct DemoOverlayEntries demo_overlay_entries = {
    overlay_camera,
    overlay_face_slot,
};
