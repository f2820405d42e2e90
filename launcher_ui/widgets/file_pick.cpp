// File requests of the screens: one dispatch that tries the desktop dialog and falls back
// to the built-in browser, and the requests for the game file.
#include "launcher_ui/widgets/file_pick.h"

#include <filesystem>
#include <system_error>

#include "launcher/platform/launcher_file_pickers.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_switches.h"

namespace fs = std::filesystem;
using psx::switches::kLauncherSwitches;

BuiltinPickerState g_picker;
bool picker_native_failed = false;

namespace {

// The error_code overload makes an unreadable path count as false instead of throwing.
bool is_regular_file(const char* path) {
    std::error_code ec;
    return path && *path && fs::is_regular_file(fs::path(path), ec);
}

bool is_folder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(fs::path(path), ec);
}

template <size_t N>
void copy_field(char (&dst)[N], const std::string& src) {
    copy_str(dst, N, src.c_str());
}

// Empty when the working directory cannot be determined.
std::string current_folder() {
    std::error_code ec;
    const fs::path p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

// The first existing start location of the request, in the documented order.
std::string start_location(const LauncherModel* m, const PickRequest& r) {
    // The result may be a file or a folder; open_builtin_picker splits a file into its parent
    // folder and the name field.
    std::error_code ec;
    if (!r.start_path.empty()) {
        const fs::path p(r.start_path);
        if (fs::is_regular_file(p, ec) || fs::is_directory(p, ec)) return r.start_path;
    }
    if (m && m->rom_path[0] && is_regular_file(m->rom_path)) return m->rom_path;
    if (const auto app = kLauncherSwitches.appimage_path.get()) {
        // /opt/apps/x.AppImage gives /opt/apps. A bare file name has an empty parent and falls
        // through to the home folder.
        const fs::path parent = fs::path(*app).parent_path();
        if (!parent.empty() && fs::exists(parent, ec)) return parent.string();
    }
    // Returned without an existence check; open_builtin_picker replaces it with the current folder
    // if it is not a directory.
    if (const auto home = kLauncherSwitches.home.get()) return *home;
    return current_folder();
}

} // namespace

PickRequest rom_pick_request(const LauncherModel* m, const char* title, const char* const* patterns, int count,
                             const char* filter, bool in_setup) {
    PickRequest r;
    r.kind = kPickOpen;
    r.title = title && *title ? title : "Select game file";
    for (int i = 0; patterns && i < count; ++i)
        if (patterns[i]) r.patterns.emplace_back(patterns[i]);
    if (filter) r.filter = filter;
    // The model's image wins over the hint. When neither names an existing file, start_path stays
    // empty and start_location chooses for the built-in browser.
    if (m && m->rom_path[0] && is_regular_file(m->rom_path))
        r.start_path = m->rom_path;
    else if (const auto hint = kLauncherSwitches.disc_hint.get(); hint && is_regular_file(hint->c_str()))
        r.start_path = *hint;
    r.in_setup = in_setup;
    return r;
}

void request_rom_picker(LauncherModel* m, const char* title, const char* const* patterns, int count, const char* filter,
                        bool in_setup) {
    PickRequest r = rom_pick_request(m, title, patterns, count, filter, in_setup);
    // The model is captured as a raw pointer and the built-in browser keeps the callback after
    // this function returns, so the model must outlive the open request.
    r.on_pick = [m](const char* path) {
        if (path) launcher_model_set_rom(m, path);
    };
    ui_pick(m, std::move(r));
}

void ui_pick_file(LauncherModel* m, const char* title, std::vector<std::string> patterns, const char* filter,
                  PickCallback on_pick) {
    PickRequest r;
    r.kind = kPickOpen;
    if (title) r.title = title;
    if (filter) r.filter = filter;
    r.patterns = std::move(patterns);
    r.on_pick = std::move(on_pick);
    ui_pick(m, std::move(r));
}

// Passes no model on, so the built-in browser cannot start at the model's game image. The pointers
// in patterns are copied into strings and need not outlive the call, but user must stay valid
// until done has run.
void ui_pick_file(const char* title, const char* const* patterns, int pattern_count, const char* filter,
                  UiPickDone done, void* user) {
    std::vector<std::string> list;
    for (int i = 0; patterns && i < pattern_count; ++i)
        if (patterns[i]) list.emplace_back(patterns[i]);
    // Stays empty when done is null; ui_pick tests for that before calling it.
    PickCallback cb;
    if (done) cb = [done, user](const char* path) { done(user, path); };
    ui_pick_file(nullptr, title, std::move(list), filter, std::move(cb));
}

void ui_pick_folder(LauncherModel* m, const char* title, PickCallback on_pick) {
    PickRequest r;
    r.kind = kPickFolder;
    if (title) r.title = title;
    r.on_pick = std::move(on_pick);
    ui_pick(m, std::move(r));
}

// With a desktop dialog the callback runs before this returns; with the built-in browser it is
// only stored in g_picker. Callers must cope with both orders.
void ui_pick(LauncherModel* m, PickRequest request) {
    if (launcher_native_file_picker_available()) {
        // These pointers borrow from request.patterns, so request must not be moved until the
        // dialog calls are over.
        std::vector<const char*> pats;
        for (const std::string& p : request.patterns) pats.push_back(p.c_str());
        const char* filter = request.filter.empty() ? nullptr : request.filter.c_str();
        const char* title = request.title.empty() ? nullptr : request.title.c_str();
        char path[512] = {};
        // Stays -1 for an unknown kind, which then goes to the built-in browser like a failed
        // dialog.
        int result = -1;
        const int n = static_cast<int>(pats.size());
        // Only the folder dialog receives start_path; the open and save dialogs are called without
        // a start location.
        if (request.kind == kPickFolder)
            result = launcher_try_pick_folder_in(
                title, request.start_path.empty() ? nullptr : request.start_path.c_str(), path, sizeof path);
        else if (request.kind == kPickSave)
            result = launcher_try_pick_save_file(title, pats.data(), n, filter, path, sizeof path);
        else if (request.kind == kPickOpen)
            result = launcher_try_pick_file(title, pats.data(), n, filter, path, sizeof path);
        if (result == 0 || result == 1) {
            // path is a local buffer, so a callback that keeps the choice must copy the text.
            if (request.on_pick) request.on_pick(result == 1 ? path : nullptr);
            return;
        }
        picker_native_failed = true;
    }
    open_builtin_picker(m, std::move(request));
}

void open_builtin_picker(const LauncherModel* m, PickRequest request) {
    // Replacing the whole state also discards the callback of a request still open, without
    // calling it.
    g_picker = BuiltinPickerState{};
    g_picker.open = true;
    g_picker.mode = request.kind;
    g_picker.in_setup = request.in_setup;
    g_picker.keep_existing = request.keep_existing;
    // Patterns, filter and callback are moved out here, while title and start_path stay in request
    // because they are read further down.
    g_picker.patterns = std::move(request.patterns);
    g_picker.filter = std::move(request.filter);
    g_picker.on_pick = std::move(request.on_pick);
    const char* fallback = request.kind == kPickFolder ? "Select folder"
                           : request.kind == kPickSave ? "Save file"
                                                       : "Select file";
    copy_field(g_picker.title, request.title.empty() ? std::string(fallback) : request.title);

    std::string location = start_location(m, request);
    std::error_code ec;
    if (!location.empty() && fs::is_regular_file(fs::path(location), ec)) {
        // Must run before location is cut to its parent: for /games/a.bin the name field gets the
        // full path and the directory field gets /games. A folder request leaves the name empty.
        if (request.kind != kPickFolder) copy_field(g_picker.name, location);
        location = fs::path(location).parent_path().string();
    }
    // Catches an empty location and a home folder that does not exist.
    if (!is_folder(location)) location = current_folder();
    copy_field(g_picker.directory, location);
    g_picker.focus_name = true;
}
