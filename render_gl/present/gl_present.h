// The present path's internals: the picture rectangle, the one quad every present draws, the
// present state the five presents share, the dirty-tile bookkeeping and the hold image.
#pragma once

#include <cstdint>

#include <GL/glcorearb.h>

namespace psx::gl {

// Present kinds, as the present record and the last present keep them.
enum PresentKind : int {
    kPresentNone = -1,
    kPresentVram = 0,
    kPresentWide = 1,
    kPresentCpu = 2,
    kPresentBlank = 3,
    kPresentBlended = 4,
    kPresentPair = 5,
};

struct PresentState {
    int countdown = 0; // presents that must draw even when nothing changed
    int last_kind = kPresentNone;
    int last_x = 0, last_y = 0, last_w = 0, last_h = 0;
    uint64_t drawn = 0, skipped = 0, stereo = 0;
    // The picture rectangle of the last present (after the local-pair adjustment).
    int view_x = 0, view_y = 0, view_w = 0, view_h = 0;
    bool native_surface_wanted = false;
};
extern PresentState s_pres;

struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
};
// The picture fitted into a W x H window at an:ad (fit43: 4:3), centred; divisions truncate.
PictureRect picture_rect(int win_w, int win_h, int an, int ad, bool fit43);

// One textured rectangle of the source (in source units; the texture measures tex_w x tex_h
// units at `scale` pixels a unit) into the window rectangle dx, dy, dw, dh (GL window
// coordinates) with the present program.
void present_target_quad(GLuint texture, float sx, float sy, float sw, float sh, bool linear, int dx, int dy,
                         float tex_w, float tex_h, int dw, int dh, bool vram_source, bool apply_gamma, int scale);

// Inclusive VRAM corners; set marks (and counts a mark), clear forgets.
void present_dirty_rect(int x0, int y0, int x1, int y1, bool set);

// Notes a present in the ring (and the telemetry, post effects and local pair it leads to).
void pres_record(int kind, int x, int y, int w, int h, int vx, int vy, int vw, int vh);

// Local-pair mode: the window rectangle shown twice in an 8:3 box, which becomes the
// viewport; nothing otherwise.
void local_pair_present_shared(int* x, int* y, int* w, int* h);

// The window's drawable in pixels; false without a context or window area.
bool present_window_size(int* w, int* h);

// The hold image: the back buffer copied after each drawing present.
void hold_capture_drawable();
void hold_clear();

// A post-gamma change: everything redraws twice and the hold image is dropped.
void present_state_gamma_changed();

// The present's own GL objects go with the context.
void present_release_objects();

} // namespace psx::gl
