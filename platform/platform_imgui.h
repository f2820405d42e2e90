// Dear ImGui on a platform window: the toolkit's SDL and OpenGL 3 backends, which only the
// platform layer may run because they speak SDL. The launcher's window loop takes events
// with wait_event and hands the ones ImGui should see to imgui_feed_last_event.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct ImDrawData;

namespace psx::platform {

struct GlContext;

// Waits at most timeout_ms for an event and takes it; false when none came.
bool wait_event(Event* out, int timeout_ms);

// The backends on the window and its current context ("#version 330" shaders). False when
// either refuses; nothing is left set up then.
bool imgui_backends_init(Window* window, GlContext* context);
void imgui_backends_shutdown();
// The renderer's half of a new frame (before the window's), then the window's half:
// display size, time, mouse and keyboard state from the window.
void imgui_renderer_new_frame();
void imgui_window_new_frame();
void imgui_render(ImDrawData* data);
// The font atlas texture, made again after the atlas changed.
void imgui_fonts_texture_rebuild();
// Gives ImGui the event last taken by poll_event or wait_event, with mouse positions
// divided by pixel_ratio when it is not 1. ImGui 1.86 keeps key state, not key events: a
// key goes down or up at most once a frame, and an event that would change it again is held
// back, with every event after it, for the next frame; no tap is lost and the order is kept.
void imgui_feed_last_event(float pixel_ratio);
// Starts a frame's events: gives ImGui the events held back in earlier frames, up to the
// next one that changes a key a second time.
void imgui_feed_held_events();
// Whether a press of the key (SDL scan code) reached ImGui since the frame's events began.
bool imgui_key_went_down(int scancode);
// The pointer over the window in window coordinates from the desktop-wide pointer, where
// the video driver's own window positions are unreliable for scaled windows; false on
// other drivers or without keyboard focus.
bool imgui_global_pointer(const Window* window, float pixel_ratio, float* x, float* y);

} // namespace psx::platform
