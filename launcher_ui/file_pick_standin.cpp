// Stand-in for the screens' file requests, whose desktop-dialog-then-built-in-browser flow
// lands later: the desktop dialog alone, answered at once. The requests' own file replaces
// this one whole.
#include "launcher_ui/file_pick.h"

#include "launcher/launcher_file_pickers.h"

void ui_pick_file(const char* title, const char* const* patterns, int pattern_count, const char* filter,
                  UiPickDone done, void* user) {
    char path[1024] = {};
    const int picked = launcher_try_pick_file(title, patterns, pattern_count, filter, path, sizeof path);
    if (done) done(user, picked == 1 && path[0] ? path : nullptr);
}
