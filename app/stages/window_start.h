// The third stage of a game session: the audio device, the game window, the presentation
// context (OpenGL, Vulkan, or the SDL software present path when neither can be made), the
// staging buffer and present texture, and last the host frame as the GPU's VBlank callback.
// Headless runs skip the window; a hidden-OpenGL run opens a hidden window only to prove
// that the OpenGL path works, and ends when it does not.
#pragma once

#include "app/stages/session_admission.h"
#include "platform/platform.h"

namespace psx::app {

// What the stage opened, for the run's end to tear down.
struct WindowStage {
    bool gl_context = false; // the OpenGL renderer's context was made here
    bool vk_context = false; // the Vulkan renderer's context was made here
    bool audio_opened = false;
    bool resampler_allocated = false;
    bool software_present = false; // pictures go through the window's 2D renderer
    int logical_width = 0;         // of the 2D renderer's letterboxed presentation
    platform::Window* window = nullptr;
    platform::Window* hidden_window = nullptr; // the hidden OpenGL validation window
};
const WindowStage& window_stage();

// The stage, after the machine start. -1 to go on (the host frame now runs at every guest
// VBlank); otherwise the exit status (1), after the reason is printed and, for a window or
// picture that cannot be made, the start refusal `video_init` is recorded.
int window_start_run(SessionSetup& s);

// The run's end: shuts down a renderer whose context is active, destroys the present
// texture, the 2D renderer, the game window and the hidden validation window, and forgets
// them. Audio is closed by the audio output's own stop.
void window_stage_release();

} // namespace psx::app
