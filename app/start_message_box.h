// The warning boxes start-up shows the player. The platform layer installs the real box;
// tests install a recorder. With nothing installed the box is skipped (the same text is
// always on standard error too).
#pragma once

namespace psx::app {

using WarningBoxFn = void (*)(const char* title, const char* text);

// Installs fn (null removes it) and returns the one it replaces.
WarningBoxFn set_warning_box(WarningBoxFn fn);
void show_warning_box(const char* title, const char* text);

// Boxes that only inform (nothing went wrong) have a slot of their own, installed and
// skipped the same way.
WarningBoxFn set_information_box(WarningBoxFn fn);
void show_information_box(const char* title, const char* text);

} // namespace psx::app
