// The warning boxes start-up shows the player. The platform layer installs the real box;
// tests install a recorder. With nothing installed the box is skipped (the same text is
// always on standard error too).
#pragma once

#include <string>

namespace psx::app {

using WarningBoxFn = void (*)(const char* title, const char* text);

// Installs fn (null removes it) and returns the one it replaces.
WarningBoxFn set_warning_box(WarningBoxFn fn);
void show_warning_box(const char* title, const char* text);

// Boxes that only inform (nothing went wrong) have a slot of their own, installed and
// skipped the same way.
WarningBoxFn set_information_box(WarningBoxFn fn);
void show_information_box(const char* title, const char* text);

// A file the player would pick in a dialog when none can be shown: says on standard error
// how to supply it with `option` on the command line.
void explain_unpromptable_file(const std::string& prompt, const char* option);

} // namespace psx::app
