// The "Setup progress" window shown in place of the setup wizard while a launcher job runs.
#pragma once

#include <cstddef>

struct LauncherModel;
struct LauncherTheme;

// Draws the modal for this frame; reads the model only.
void draw_setup_progress_modal(LauncherModel* m, const LauncherTheme* t);

// The status as shown: "Working…" when empty, copied into at most 259 bytes, then cut to the
// longest prefix that with "…" fits two lines at wrap_width (current ImGui font). A cut
// never ends inside a UTF-8 character.
void setup_progress_fit_status(const char* status, float wrap_width, char* out, size_t size);
// Whether the status is drawn in the warning colour (the tests are case-sensitive).
bool setup_progress_status_alarm(const char* status);
// The heading: the job's title, else the prepare button's label, else "Setup".
const char* setup_progress_heading(const LauncherModel* m);
