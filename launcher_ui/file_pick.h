// File requests of the screens: a title, the accepted patterns and their filter text; the
// callback gets the chosen path, or null when the player cancelled (it must then change
// nothing).
#pragma once

using UiPickDone = void (*)(void* user, const char* path);

void ui_pick_file(const char* title, const char* const* patterns, int pattern_count, const char* filter,
                  UiPickDone done, void* user);
