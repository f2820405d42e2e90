// File and folder requests of the screens: the desktop's own dialog first, the launcher's
// built-in browser when there is none or it failed to run. Callbacks get the chosen path,
// or null when the player cancelled (they must then change nothing).
#pragma once

#include <functional>
#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;

using PickCallback = std::function<void(const char* path)>;

enum PickKind : int { kPickOpen = 0, kPickSave = 1, kPickFolder = 2 };

// Owns its texts, patterns and callback; moved, never copied.
struct PickRequest {
    int kind = kPickOpen;
    std::string title; // empty: the kind's default
    std::vector<std::string> patterns;
    std::string filter;
    std::string start_path; // where the built-in browser starts; may be empty
    bool in_setup = false;  // the setup wizard hosts the browser in its own window
    bool keep_existing = false; // a save that never replaces a file (the caller creates it exclusively)
    PickCallback on_pick;

    PickRequest() = default;
    PickRequest(PickRequest&&) = default;
    PickRequest& operator=(PickRequest&&) = default;
    PickRequest(const PickRequest&) = delete;
    PickRequest& operator=(const PickRequest&) = delete;
};

// The one built-in browser of the launcher.
struct BuiltinPickerState {
    bool open = false;
    bool in_setup = false;
    bool focus_name = false;
    int mode = kPickOpen;
    char title[96] = "Select file";
    char directory[1024] = {};
    char name[1024] = {};
    char message[256] = {};
    bool overwrite_armed = false;
    bool keep_existing = false;
    std::vector<std::string> patterns;
    std::string filter;
    PickCallback on_pick;
};

extern BuiltinPickerState g_picker;
// A desktop dialog failed to run at least once in this launcher run.
extern bool picker_native_failed;

// An open-file request for a game file (no callback): title "Select game file" when
// empty; starts at the model's game image, else at OSTREL_DISC_HINT when it names a file.
PickRequest rom_pick_request(const LauncherModel* m, const char* title, const char* const* patterns, int count,
                             const char* filter, bool in_setup);
// The same request, whose pick becomes the model's game image, run at once.
void request_rom_picker(LauncherModel* m, const char* title, const char* const* patterns, int count, const char* filter,
                        bool in_setup);
void ui_pick_file(LauncherModel* m, const char* title, std::vector<std::string> patterns, const char* filter,
                  PickCallback on_pick);
// The older form of the screens that keep a C callback and a user word.
using UiPickDone = void (*)(void* user, const char* path);
void ui_pick_file(const char* title, const char* const* patterns, int pattern_count, const char* filter,
                  UiPickDone done, void* user);
void ui_pick_folder(LauncherModel* m, const char* title, PickCallback on_pick);
// Desktop dialog first; a result other than picked (1) or cancelled (0) goes to the browser.
void ui_pick(LauncherModel* m, PickRequest request);
// Opens the built-in browser for the request, dropping any request still open there.
void open_builtin_picker(const LauncherModel* m, PickRequest request);

// Whether the file name of path matches the browser's patterns (ASCII case-folded; only a
// leading "*" is a wildcard; no patterns match everything).
bool builtin_picker_matches(const char* path);
// The browser's controls: the typed folder committed, "Up", "Home", and the confirm button
// of the current mode (true when it finished the pick; else its refusal is the message).
void builtin_picker_commit_directory();
void builtin_picker_up();
void builtin_picker_home();
bool builtin_picker_confirm();
// Resets the browser, then calls the request's callback with path (null: cancelled).
void builtin_picker_finish(const char* path);

struct PickerEntry {
    std::string path;
    bool folder = false;
};
// The browser's listing of directory: folders first, then by case-folded name. Folder mode
// lists folders only; otherwise files must match the patterns. False when the folder
// cannot be opened.
bool builtin_picker_list(const char* directory, int mode, std::vector<PickerEntry>* out);
// The browser into the current window; in_popup closes the current popup on finishing.
void draw_builtin_rom_picker_contents(const LauncherTheme* t, bool in_popup);
