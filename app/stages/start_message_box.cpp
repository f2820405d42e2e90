/*
 * Holds two separate slots for box functions, one for warnings and one for information. Showing a
 * box calls the installed function, or does nothing when the slot is empty. Each setter returns
 * the function it replaced, so a caller can put it back afterwards.
 */
#include "app/stages/start_message_box.h"

#include <cstdio>

#include "app/stages/startup_flags.h"

namespace psx::app {
namespace {
WarningBoxFn s_box = nullptr;
WarningBoxFn s_info_box = nullptr;
} // namespace

WarningBoxFn set_warning_box(WarningBoxFn fn) {
    WarningBoxFn previous = s_box;
    s_box = fn;
    return previous;
}

void show_warning_box(const char* title, const char* text) {
    // Null texts become empty strings, so an installed function never receives a null pointer.
    if (s_box) s_box(title ? title : "", text ? text : "");
}

WarningBoxFn set_information_box(WarningBoxFn fn) {
    WarningBoxFn previous = s_info_box;
    s_info_box = fn;
    return previous;
}

void show_information_box(const char* title, const char* text) {
    if (s_info_box) s_info_box(title ? title : "", text ? text : "");
}

// Prints only and returns nothing; the caller must still handle the missing file. A headless or
// hidden-window run gets a shorter text than one whose platform has no picker.
void explain_unpromptable_file(const std::string& prompt, const char* option) {
    if (g_headless || g_hidden_window)
        std::fprintf(stderr,
                     "vavadadiz: headless \u2014 cannot prompt for '%s'.\n  Supply it on the command line:  %s <path>  "
                     " (or set it in game.toml).\n",
                     prompt.c_str(), option);
    else
        std::fprintf(stderr,
                     "vavadadiz: no graphical file picker on this platform \u2014 '%s'\n  must be supplied on the "
                     "command line:  %s <path>\n  Example:  ./<game-exe> --game game.toml --bios "
                     "/path/to/SCPH1001.BIN --disc /path/to/game.cue\n  (or set the path in game.toml). See the "
                     "game's README, \"Building From Source\".\n",
                     prompt.c_str(), option);
}

} // namespace psx::app
