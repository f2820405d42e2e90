// The launcher's unattended driver: VAV_SCRIPT holds commands separated by ";" that the
// window loop runs one a frame, after drawing and before presenting. Injected input goes
// through the platform's event queue, so the screens see it as real input.
#pragma once

struct LauncherModel;
struct LauncherPlatform;

// The pad id synthetic pad events carry: no real pad has it.
inline constexpr int kLauncherScriptPadInstance = 42;

// Resets the driver and loads the script (at most 64 commands).
void launcher_debug_init();
int launcher_debug_active();
// One step with the model: 1 at the end of the script or on "quit" (the model's exit code
// becomes quit), else 0.
int launcher_debug_step(LauncherPlatform* platform, LauncherModel* model);
// One step while the model is busy: only input, size, wait, shot and quit commands run.
int launcher_debug_step_pending(LauncherPlatform* platform);

// The framebuffer's width x height pixels as a PNG at path, top row first; 1 on success.
int launcher_capture_png(const char* path, int width, int height);

void synth_key(LauncherPlatform* platform, int key);
void synth_click(LauncherPlatform* platform, float x, float y);
void synth_pad_button(int button);
void synth_pad_axis(int axis, int value);
