/*
 * Plays a semicolon-separated list of commands, one per step, by calling the model directly or by
 * pushing events into the platform's queue. Init copies and splits the text into one static record
 * that the steps then work through. A step first settles what earlier commands left behind, a key
 * to release and then frames to wait, before it takes the next command. A step without a model
 * stops at a command that needs one, which keeps the script's order while the model is busy.
 */
#include "launcher/platform/launcher_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/bindings/binding_capture.h"
#include "launcher/platform/launcher_gl.h"
#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/model/player_input.h"
#include "launcher/model/launcher_switches.h"
#include "platform/platform.h"
#include "platform/platform_events.h"
#include "platform/platform_gamepad.h"
#include "platform/platform_window.h"
#include "platform/png_writer.h"

namespace pf = psx::platform;
using psx::switches::kLauncherSwitches;

namespace {

constexpr int kMaxCommands = 64;
constexpr size_t kMaxScript = 2047;
constexpr int kEscapeKey = 27;

// The entries of commands are raw pointers into text, so text must not be changed or reassigned
// while they are in use. Init replaces the whole record for that reason.
struct Script {
    bool active = false;
    bool trace = false;
    std::string text; // the copy the commands point into
    std::vector<const char*> commands;
    int position = 0;
    int wait = 0;
    int pending_key = 0;
    // Holds typed text cut to 255 bytes, before the event's own, shorter limit applies.
    char text_buffer[256] = {};
};
Script s_script;

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

uint32_t window_id_of(const LauncherPlatform* p) { return p && p->window ? pf::window_id(p->window) : 0; }

void push_key(LauncherPlatform* p, int key, bool down) {
    const int scancode = pf::scancode_from_key(key);
    const uint32_t window = window_id_of(p);
    const bool result = pf::push_key_event(down, scancode, key, 0, window);
    if (s_script.trace)
        std::fprintf(stderr, "[zi1d482-trace] push key=%d scancode=%d down=%d window=%u result=%d\n", key, scancode,
                     down ? 1 : 0, window, result ? 1 : 0);
}

struct View {
    const char* name;
    int view;
};
constexpr View kViews[] = {{"dashboard", kViewDashboard}, {"settings", kViewSettings},
                           {"controller", kViewController}, {"assist_tools", kViewAssist},
                           {"credits", kViewCredits},        {"netplay_mode", kViewNetplayMode},
                           {"netplay", kViewNetplayLobbies}, {"lobby", kViewLobbyRoom}};

// A name missing from the table changes nothing and prints nothing.
void set_view(LauncherModel* m, const char* name) {
    for (const View& v : kViews) {
        if (std::strcmp(name, v.name) != 0) continue;
        // The browser asks for a fresh list when it opens.
        if (v.view == kViewNetplayLobbies) m->lobby_list_active = false;
        launcher_model_set_view(m, v.view);
        return;
    }
}

// The commands a busy model lets through: they touch only the window and the driver.
bool runs_without_model(const char* c) {
    // Every command of execute that takes a model must stay off this list; run without one, it
    // would be consumed and reported as unknown.
    return starts_with(c, "size:") || starts_with(c, "click:") || starts_with(c, "key:") ||
           starts_with(c, "text:") || starts_with(c, "wait:") || starts_with(c, "shot:") || std::strcmp(c, "quit") == 0;
}

void run_key(LauncherPlatform* p, const char* name) {
    // Only this exact lower-case spelling is handled here; other names go to the platform's
    // lookup, where 0 means unknown. An unknown key is reported and the script carries on.
    if (std::strcmp(name, "escape") == 0) {
        synth_key(p, kEscapeKey);
        return;
    }
    const int key = pf::key_from_name(name);
    if (key == 0) {
        std::fprintf(stderr, "[dbg] unknown key: %s\n", name);
        return;
    }
    synth_key(p, key);
}

void run_text(LauncherPlatform* p, const char* text) {
    copy_str(s_script.text_buffer, sizeof s_script.text_buffer, text);
    pf::Event e;
    e.kind = pf::EventKind::TextInput;
    e.window_id = window_id_of(p);
    // The platform's text event carries at most 31 bytes.
    copy_str(e.text, sizeof e.text, s_script.text_buffer);
    pf::push_event(e);
}

// Runs a consumed command; 1 for "quit".
int execute(LauncherPlatform* p, LauncherModel* m, const char* c) {
    // Numbers read with atoi turn into 0 when the text is not a number, so "tab:x" acts like
    // "tab:0". The branches that use the model also test it for null, and without one such a
    // command falls through to the unknown-command message.
    int a = 0, b = 0;
    float x = 0, y = 0;
    if (m && starts_with(c, "view:")) {
        set_view(m, c + 5);
    } else if (m && starts_with(c, "player:")) {
        const int n = std::atoi(c + 7);
        // Clamped to 0..7, so "player:9" selects 7 and "player:-1" selects 0.
        m->config_player = n < 0 ? 0 : n > 7 ? 7 : n;
    } else if (m && starts_with(c, "tab:")) {
        launcher_model_set_player_tab(m, std::atoi(c + 4));
    } else if (m && starts_with(c, "start:")) {
        launcher_model_select_start(m, std::atoi(c + 6));
    } else if (m && starts_with(c, "disc:")) {
        launcher_model_select_disc(m, std::atoi(c + 5));
    } else if (m && starts_with(c, "cardtab:")) {
        launcher_model_set_card_tab(m, std::atoi(c + 8));
    } else if (m && starts_with(c, "capbtn:")) {
        launcher_model_begin_capture(m, std::atoi(c + 7));
    } else if (m && starts_with(c, "cappad:")) {
        launcher_model_begin_pad_capture(m, std::atoi(c + 7));
    } else if (m && starts_with(c, "padbutton:")) {
        synth_pad_button(std::atoi(c + 10));
    } else if (m && starts_with(c, "padaxis:")) {
        // Both numbers are required; a malformed pair is dropped without a message.
        if (std::sscanf(c + 8, "%d,%d", &a, &b) == 2) synth_pad_axis(a, b);
    } else if (m && starts_with(c, "caphk:")) {
        launcher_model_begin_hk_capture(m, std::atoi(c + 6));
    } else if (starts_with(c, "size:")) {
        if (std::sscanf(c + 5, "%dx%d", &a, &b) == 2 && a > 0 && b > 0 && p && p->window) {
            pf::window_set_size(p->window, a, b);
            // Read again at once because the shot command takes its picture size from these
            // metrics.
            launcher_platform_refresh_metrics(p);
        }
    } else if (starts_with(c, "click:")) {
        if (std::sscanf(c + 6, "%f,%f", &x, &y) == 2) synth_click(p, x, y);
    } else if (starts_with(c, "key:")) {
        run_key(p, c + 4);
    } else if (starts_with(c, "text:")) {
        run_text(p, c + 5);
    } else if (starts_with(c, "wait:")) {
        // "wait:3" makes the next three steps idle, and the following command runs on the fourth.
        // Zero or a negative count does not wait.
        s_script.wait = std::atoi(c + 5);
    } else if (starts_with(c, "shot:")) {
        // Without a platform the size is 0 x 0, which the capture refuses.
        launcher_capture_png(c + 5, p ? p->pixel_width : 0, p ? p->pixel_height : 0);
    } else if (std::strcmp(c, "quit") == 0) {
        return 1;
    } else {
        std::fprintf(stderr, "[dbg] unknown command: %s\n", c);
    }
    return 0;
}

int step(LauncherPlatform* p, LauncherModel* m, bool with_model) {
    Script& s = s_script;
    if (!s.active) return 0;
    // The release takes a step of its own, so the key is seen held for a frame. It comes before
    // the exit-code test so that a key still goes up when the model is already ending.
    if (s.pending_key) {
        push_key(p, s.pending_key, false);
        s.pending_key = 0;
        return 0;
    }
    if (with_model && m && m->exit_code != 0) return 0;
    if (s.wait > 0) {
        --s.wait;
        return 0;
    }
    // The end is reported by the step after the last command, once its key release and waits are
    // done, and again by every later step that gets this far.
    if (s.position >= static_cast<int>(s.commands.size())) return 1;
    const char* c = s.commands[static_cast<size_t>(s.position)];
    // The position is not advanced, so the held-back command runs at the first step that has a
    // model.
    if (!with_model && !runs_without_model(c)) return 0;
    // Advancing first means a command that fails is still consumed and is not tried again.
    ++s.position;
    return execute(p, with_model ? m : nullptr, c);
}

} // namespace

void launcher_debug_init() {
    Script& s = s_script;
    // Resetting before the switch is looked at leaves the driver inactive when there is no script.
    s = Script{};
    const auto script = kLauncherSwitches.script.get();
    if (!script || script->empty()) return;
    s.trace = kLauncherSwitches.settings_actions_trace.get();
    s.text = script->substr(0, kMaxScript);
    // Split in place: each command points into the one copy.
    char* base = s.text.data();
    const size_t n = s.text.size();
    size_t start = 0;
    // The loop runs to i == n so that the closing zero ends the last command as a semicolon would.
    // "view:settings; quit" gives "view:settings" and "quit". Empty pieces are dropped and leading
    // blanks skipped, but trailing blanks stay, so "quit " is not recognised as quit.
    for (size_t i = 0; i <= n && static_cast<int>(s.commands.size()) < kMaxCommands; ++i) {
        if (i < n && base[i] != ';') continue;
        base[i] = '\0';
        char* command = base + start;
        while (*command == ' ' || *command == '\t') ++command;
        if (*command) s.commands.push_back(command);
        start = i + 1;
    }
    s.active = !s.commands.empty();
    if (s.active) std::fprintf(stderr, "[dbg] script: %d commands\n", static_cast<int>(s.commands.size()));
}

int launcher_debug_active() { return s_script.active ? 1 : 0; }

int launcher_debug_step(LauncherPlatform* platform, LauncherModel* model) {
    const int end = step(platform, model, true);
    if (end && model) model->exit_code = kLauncherQuit;
    return end;
}

int launcher_debug_step_pending(LauncherPlatform* platform) { return step(platform, nullptr, false); }

// Sends only the press; the release is left to a later step of an active script. One key is
// remembered, so call this at most once between steps.
void synth_key(LauncherPlatform* platform, int key) {
    push_key(platform, key, true);
    s_script.pending_key = key;
}

void synth_click(LauncherPlatform* platform, float x, float y) {
    const uint32_t window = window_id_of(platform);
    // A hidden window leaves the real pointer alone; the pushed events carry the position in
    // either case.
    if (platform && platform->window && !pf::window_hidden(platform->window))
        pf::mouse_warp_in_window(platform->window, x, y);
    // The motion goes first so that whatever is under the pointer is already tracked when the
    // press arrives.
    pf::push_mouse_motion_event(window, x, y);
    pf::push_mouse_button_event(window, 1, true, x, y);
    pf::push_mouse_button_event(window, 1, false, x, y);
}

void synth_pad_button(int button) {
    if (button < 0 || button > 31) return;
    pf::push_gamepad_button_event(kLauncherScriptPadInstance, button, true);
    pf::push_gamepad_button_event(kLauncherScriptPadInstance, button, false);
}

void synth_pad_axis(int axis, int value) {
    // The value range is exactly that of int16_t, so the cast below cannot change the number.
    if (axis < 0 || axis > 5 || value < -32768 || value > 32767) return;
    pf::push_gamepad_axis_event(kLauncherScriptPadInstance, axis, static_cast<int16_t>(value));
}

int launcher_capture_png(const char* path, int width, int height) {
    if (width < 1 || height < 1 || !path) return 0;
    const LauncherGl* gl = launcher_gl();
    if (!gl) return 0;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    std::vector<uint8_t> rgba;
    try {
        rgba.resize(w * h * 4);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Byte alignment keeps the rows free of padding, which the tightly sized buffer relies on.
    gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // RGB in place, then the bottom-up rows turned over.
    for (size_t i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c) rgba[i * 3 + static_cast<size_t>(c)] = rgba[i * 4 + static_cast<size_t>(c)];
    // Packing front to back in the same buffer works because a source byte never lies before its
    // target: pixel 2 moves from bytes 8..10 to 6..8, and byte 8 has been read by then.
    const size_t stride = w * 3;
    std::vector<uint8_t> row(stride);
    // The height is at least 1 here, so h - 1 cannot wrap. The middle row of an odd height stays
    // where it is.
    for (size_t top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
        std::memcpy(row.data(), &rgba[top * stride], stride);
        std::memcpy(&rgba[top * stride], &rgba[bottom * stride], stride);
        std::memcpy(&rgba[bottom * stride], row.data(), stride);
    }
    if (!pf::png_write_rgb(path, rgba.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                           nullptr)) {
        std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path);
        return 0;
    }
    std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
    return 1;
}
