// What VRAM coherence asks of the renderer parts around it: the deferred draw queue and the
// high-resolution windows, frame-generation replay, the render thread's record mode and the
// present path's memory of what it showed.
#pragma once

#include <cstdint>

#include <GL/glcorearb.h>

namespace psx::gl {

// Replays the deferred draw queue so that queued batches land before their target is read
// or changed.
void hiw_flush_queue();
// One high-resolution window: native columns x0 .. x0 + width - 1, all 512 rows, drawn at
// s_scale into fbo (colour texture tex).
struct HiwWindowView {
    int x0 = 0;
    int width = 0;
    GLuint fbo = 0;
    GLuint tex = 0;
};
// The windows in use, in window mode; fills at most max views.
int hiw_windows(HiwWindowView* out, int max);
// Clears a rectangle (native pixels) of the windows to a colour with alpha 0 and stencil 0.
void hiw_clear_rect(int x, int y, int w, int h, float r, float g, float b);

// Whether frame generation is replaying recorded drawing (packs wait until it ends).
bool fg_replay_running();

// Whether backend operations are being recorded for the render thread; a recorded peek is
// carried out there later. False when the ring refused the record.
bool rt_record_mode();
bool rt_record_fbo_peek(int x, int y, int width, int height, uint16_t* out);

// The present path forgets what it showed: stereo off, published pairs' stamps dropped, last
// present kind -1, the next 8 presents forced, hold image cleared, temporal blending reset.
void present_state_invalidate();

} // namespace psx::gl
