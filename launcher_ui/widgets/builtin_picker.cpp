// The launcher's own file and folder browser, for desktops without a dialog program. It
// lists its folder anew every frame, so what it shows never goes stale.
#include <imgui.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_switches.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "runtime_ui/launcher_theme.h"

namespace fs = std::filesystem;
using psx::switches::kLauncherSwitches;

namespace {

const char* T(const char* s) { return launcher_i18n_text(s); }

// Changes only A to Z. Other bytes, including those of UTF-8 names, pass through whatever the
// locale.
std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The size test comes first because the subtraction is unsigned and would wrap for a name shorter
// than the tail.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string file_name_of(const std::string& path) { return fs::path(path).filename().string(); }

// name and patterns already in ASCII lower case.
bool lowered_matches(const std::string& name, const std::vector<std::string>& patterns) {
    // No patterns means every name matches. Only a leading star is a wildcard: "*.cue" accepts
    // "game.cue" by its ending, while a pattern such as "game*.bin" is compared literally with the
    // whole name.
    if (patterns.empty()) return true;
    for (const std::string& p : patterns) {
        if (p.empty() || p == "*" || p == "*.*") return true;
        if (p.size() >= 2 && p[0] == '*') {
            if (ends_with(name, p.substr(1))) return true;
        } else if (name == p) {
            return true;
        }
    }
    return false;
}

// Lowers both sides for a single check. builtin_picker_list calls lowered_matches directly, so it
// lowers the patterns once per listing and not once per entry.
bool pattern_matches(const std::string& name, const std::vector<std::string>& patterns) {
    std::vector<std::string> lowered;
    for (const std::string& p : patterns) lowered.push_back(ascii_lower(p));
    return lowered_matches(ascii_lower(name), lowered);
}

void set_message(const char* text) { copy_str(g_picker.message, sizeof g_picker.message, text ? text : ""); }

// Finishing from a press: the popup closes first, then the callback runs.
void finish(const char* path, bool in_popup) {
    if (in_popup) ImGui::CloseCurrentPopup();
    builtin_picker_finish(path);
}

// A confirm's outcome: the path to finish with, or nothing (a message was set).
struct Outcome {
    bool done = false;
    // An own copy, because builtin_picker_finish resets g_picker before it calls back and a
    // pointer into its buffers would then show cleared text.
    std::string path;
};

bool folder_exists(const std::string& p) {
    // The error_code overload makes an unreadable path answer false where the plain one would
    // throw.
    std::error_code ec;
    return !p.empty() && fs::is_directory(fs::path(p), ec);
}

// The selected name and the message belong to the folder being left, so both are cleared.
void enter_folder(const std::string& dir) {
    copy_str(g_picker.directory, sizeof g_picker.directory, dir.c_str());
    g_picker.name[0] = 0;
    g_picker.message[0] = 0;
}

// Accepts a regular file that also matches the patterns, so a typed path is held to the same
// filter as the list.
Outcome confirm_open() {
    std::error_code ec;
    const std::string name = g_picker.name;
    if (!name.empty() && fs::is_regular_file(fs::path(name), ec) && builtin_picker_matches(name.c_str()))
        return {true, name};
    char msg[256];
    if (!g_picker.filter.empty())
        std::snprintf(msg, sizeof msg, T("Select an existing file matching: %s"), g_picker.filter.c_str());
    else
        std::snprintf(msg, sizeof msg, "%s", T("Select an existing file of the right type."));
    set_message(msg);
    return {};
}

// Checks the name, then the folder, then whether something would be replaced. Replacing takes two
// presses: the first arms the overwrite and shows a message, the second returns the path.
Outcome confirm_save() {
    fs::path p(g_picker.name);
    // A name ending in a slash has an empty filename part and is refused like an empty one.
    if (g_picker.name[0] == 0 || p.filename().empty()) {
        set_message(T("Type a file name to save as."));
        return {};
    }
    // A name without a root is taken relative to the shown folder: "card.bin" in "/data/saves"
    // becomes "/data/saves/card.bin". A rooted path is used as typed.
    if (!p.has_root_directory()) p = fs::path(g_picker.directory) / p;
    const fs::path parent = p.has_parent_path() ? p.parent_path() : fs::path(g_picker.directory);
    if (!folder_exists(parent.string())) {
        set_message(T("That folder does not exist."));
        return {};
    }
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as an
    // existing file.
    const bool exists = fs::exists(fs::symlink_status(p, ec)) && !ec;
    if (!exists) return {true, p.string()};
    // Tested before the armed flag, so a second press cannot get past it.
    if (g_picker.keep_existing) {
        set_message(T("That file already exists and will not be replaced. Type a new name."));
        return {};
    }
    if (g_picker.overwrite_armed) return {true, p.string()};
    g_picker.overwrite_armed = true;
    set_message(T("That file already exists. Press Overwrite to replace it."));
    return {};
}

Outcome confirm_folder() {
    if (folder_exists(g_picker.directory)) return {true, g_picker.directory};
    set_message(T("Open an existing folder first."));
    return {};
}

// Only works out the result and leaves finishing to the caller, because a popup has to be closed
// before the callback runs.
Outcome confirm_outcome() {
    if (g_picker.mode == kPickSave) return confirm_save();
    if (g_picker.mode == kPickFolder) return confirm_folder();
    return confirm_open();
}

} // namespace

// The text field edits g_picker.directory in place, so only the message is left to update here.
void builtin_picker_commit_directory() {
    if (folder_exists(g_picker.directory))
        g_picker.message[0] = 0;
    else
        set_message(T("That folder does not exist or cannot be opened."));
}

void builtin_picker_up() {
    const std::string parent = fs::path(g_picker.directory).parent_path().string();
    // A relative path of one part, such as "roms", has no parent and stays as it is; at "/" the
    // parent is "/" again.
    if (!parent.empty()) enter_folder(parent);
}

void builtin_picker_home() {
    if (const auto home = kLauncherSwitches.home.get()) enter_folder(*home);
}

// The confirm for callers outside a popup. False means the picker is still open with a message
// set.
bool builtin_picker_confirm() {
    const Outcome o = confirm_outcome();
    if (o.done) builtin_picker_finish(o.path.c_str());
    return o.done;
}

bool builtin_picker_matches(const char* path) {
    return pattern_matches(file_name_of(path ? path : ""), g_picker.patterns);
}

// A null path reports a cancel. The path must not point into g_picker, whose buffers are reset
// before the callback sees it.
void builtin_picker_finish(const char* path) {
    PickCallback cb = std::move(g_picker.on_pick);
    // Reset before the call: the callback may open the next request.
    g_picker = BuiltinPickerState{};
    if (cb) cb(path);
}

// Fills out with folders first, then files, each sorted by lower-case name. Returns false, with
// out empty, when the folder cannot be opened; an empty folder returns true.
bool builtin_picker_list(const char* directory, int mode, std::vector<PickerEntry>* out) {
    out->clear();
    // Listed every frame: readdir's own entry types spare a status call per entry.
    DIR* d = opendir(directory && *directory ? directory : ".");
    if (!d) return false;
    std::vector<std::string> patterns;
    patterns.reserve(g_picker.patterns.size());
    for (const std::string& p : g_picker.patterns) patterns.push_back(ascii_lower(p));
    std::string base = directory && *directory ? directory : ".";
    if (base.back() != '/') base += '/';
    // Keeps the lower-case name beside the entry, so sorting does not convert it again for each
    // comparison.
    struct Keyed {
        PickerEntry entry;
        std::string key;
    };
    std::vector<Keyed> rows;
    while (const dirent* e = readdir(d)) {
        const char* n = e->d_name;
        // Skips "." and ".." only; other names that start with a dot are listed.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        std::string path = base + n;
        bool folder = e->d_type == DT_DIR;
        // A link is followed, so one that leads to a folder can be entered like a folder. Some
        // file systems report no type at all, and those entries need the same stat call.
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (stat(path.c_str(), &st) != 0) continue; // a broken link or an unreadable entry
            folder = S_ISDIR(st.st_mode);
        }
        std::string key = ascii_lower(n);
        // Folder mode keeps folders alone. The other modes keep every folder, so the user can
        // still navigate, and filter the rest by pattern.
        if (mode == kPickFolder ? !folder : !(folder || lowered_matches(key, patterns))) continue;
        rows.push_back({{std::move(path), folder}, std::move(key)});
    }
    closedir(d);
    std::sort(rows.begin(), rows.end(), [](const Keyed& a, const Keyed& b) {
        // Puts "Zeta" the folder above "alpha.bin" the file; names are compared only within the
        // same kind.
        if (a.entry.folder != b.entry.folder) return a.entry.folder;
        return a.key < b.key;
    });
    out->reserve(rows.size());
    for (Keyed& r : rows) out->push_back(std::move(r.entry));
    return true;
}

// Draws one frame of the browser and acts on its buttons. in_popup says whether finishing also has
// to close the surrounding popup.
void draw_builtin_rom_picker_contents(const LauncherTheme* t, bool in_popup) {
    const LauncherTheme& th = *t;
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(th.accent));
    ImGui::TextUnformatted(T(g_picker.title));
    ImGui::PopStyleColor();
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(th.text_dim));
    ImGui::TextUnformatted(T("Built-in browser (no desktop file-picker service required)"));
    if (!g_picker.filter.empty()) ImGui::Text(T("Showing: %s"), g_picker.filter.c_str());
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(T("Folder"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(500.0f);
    if (ImGui::InputText("##builtin_picker_directory", g_picker.directory, sizeof g_picker.directory,
                         ImGuiInputTextFlags_EnterReturnsTrue))
        builtin_picker_commit_directory();

    if (ImGui::Button(T("Up"), ImVec2(82.0f, 30.0f))) builtin_picker_up();
    ImGui::SameLine();
    if (ImGui::Button(T("Home"), ImVec2(82.0f, 30.0f))) builtin_picker_home();

    std::vector<PickerEntry> entries;
    // An existing message is kept, so a more specific one from this frame is not replaced.
    if (!builtin_picker_list(g_picker.directory, g_picker.mode, &entries) && !g_picker.message[0])
        set_message(T("Unable to open this folder."));

    ImGui::BeginChild("##builtin_picker_entries", ImVec2(0.0f, 300.0f), true);
    // The click is remembered and carried out after the loop, since enter_folder clears the name
    // that the remaining rows compare against.
    std::string go_into;
    for (const PickerEntry& e : entries) {
        const std::string name = file_name_of(e.path);
        // ImGui shows only the text before "##" but hashes the whole label, so the path gives each
        // row a unique id.
        const std::string label = (e.folder ? std::string("[Folder] ") + name : name) + "##" + e.path;
        const bool selected = !e.folder && e.path == g_picker.name;
        if (ImGui::Selectable(label.c_str(), selected)) {
            if (e.folder) {
                go_into = e.path;
            } else {
                copy_str(g_picker.name, sizeof g_picker.name, e.path.c_str());
                g_picker.message[0] = 0;
            }
        }
    }
    ImGui::EndChild();
    if (!go_into.empty()) enter_folder(go_into);

    if (g_picker.mode != kPickFolder) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(T(g_picker.mode == kPickSave ? "Save as" : "File"));
        ImGui::SameLine();
        // The request is used once, or the field would take the focus back every frame. It has to
        // precede the field because it targets the next widget.
        if (g_picker.focus_name) {
            ImGui::SetKeyboardFocusHere(0);
            g_picker.focus_name = false;
        }
        ImGui::SetNextItemWidth(-1.0f);
        if (ImGui::InputText("##builtin_picker_selected", g_picker.name, sizeof g_picker.name))
            g_picker.overwrite_armed = false;
    }
    if (g_picker.message[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(th.warn));
        ImGui::TextWrapped("%s", g_picker.message);
        ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    const int mode = g_picker.mode;
    const char* confirm = mode == kPickFolder ? "Use this folder"
                          : mode == kPickSave ? (g_picker.overwrite_armed ? "Overwrite" : "Save here")
                                              : "Use selected file";
    // The label changes when arming; the id stays so the press is not lost.
    const std::string confirm_id = std::string(T(confirm)) + "###builtin_picker_confirm";
    if (ImGui::Button(confirm_id.c_str(), ImVec2(180.0f, 34.0f))) {
        const Outcome o = confirm_outcome();
        if (o.done) finish(o.path.c_str(), in_popup);
        // Leaves at once: finishing resets g_picker, and the callback may already have filled it
        // with a new request that Cancel would then end.
        return;
    }
    ImGui::SameLine();
    if (ImGui::Button(T("Cancel"), ImVec2(110.0f, 34.0f))) finish(nullptr, in_popup);
}
