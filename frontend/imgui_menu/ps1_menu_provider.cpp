/*
 * Lays a settings and disc menu over a running game: host events become model inputs, the model's
 * callbacks read and change one shared state record, and an open model is rendered with Dear
 * ImGui. Outer entry points take the mutex and call inner functions that expect it held; it is not
 * recursive, so inner code must not call back into those entry points. Attaching comes first,
 * since events, inputs and drawing do nothing without a model. Edited settings go to the host at
 * once, but a restart it asks for waits until the menu closes. OpenGL objects are made at the
 * first draw of an open menu.
 */
#include "frontend/imgui_menu/ps1_menu_provider.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/imgui_menu/imgui_menu_renderer.h"
#include "frontend/menus/menu_host.h"
#include "platform/platform.h"
#include "platform/platform_gl.h"
#include "platform/platform_keys.h"
#include "platform/platform_window.h"
#include "runtime_ui/standard_menu.h"

namespace oui_psx {
namespace {

namespace platform = psx::platform;

// SDL's game-controller button numbers (platform_gamepad.h).
enum PadButton : int {
    kPadSouth = 0,
    kPadEast = 1,
    kPadBack = 4,
    kPadLeftStick = 7,
    kPadUp = 11,
    kPadDown = 12,
    kPadLeft = 13,
    kPadRight = 14,
};
// Bits 4 and 7 give 0x90. Both must be down, so gamepad_event compares the masked buttons with
// this whole value instead of testing for non-zero.
constexpr uint32_t kChord = (1u << kPadBack) | (1u << kPadLeftStick);

// The 3.3 core context the host draws with; 1.86 would pick 3.0's GLSL otherwise.
constexpr const char* kGlslVersion = "#version 330 core";
constexpr float kFontPixels = 18.0f;

// Not const, because p_attach writes the disc row's max before the model is built. The ids are the
// keys the cb_ functions compare with, so renaming one here without changing them leaves its row
// without a value or an effect.
OstrelRuntimeUiItem g_extra_items[] = {
    {"graphics.render_thread", "Graphics", "Render thread", "Use a second CPU thread; restarts when this menu closes.",
     OSTREL_RUNTIME_UI_ITEM_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
    {"media.disc", "Disc", "Selected disc", "Choose a disc, then Insert disc and resume.", OSTREL_RUNTIME_UI_ITEM_RANGE,
     1, 1, 1, nullptr, 0, nullptr},
    {"media.insert", "Disc", "Insert disc and resume", "Change the disc while the game keeps running.",
     OSTREL_RUNTIME_UI_ITEM_ACTION, 0, 0, 0, nullptr, 0, nullptr},
};
// Index of the "media.disc" row above; it has to follow if the rows are reordered.
constexpr size_t kDiscItem = 1;

struct State {
    OstrelRuntimeUi* model = nullptr;
    // Borrowed from p_attach until p_detach clears it, so the host's table must outlive the
    // attachment.
    const PsxMenuHost* host = nullptr;
    // A working copy: on_open refreshes it from the host, cb_set edits one field, and apply_video
    // sends the whole struct back.
    PsxHostVideoSettings video{};
    char subtitle[96] = {};
    char status[160] = {};
    bool in_model = false;       // a model call is running (its callbacks may set a status)
    bool status_pending = false; // shown again once the model's own "Saved" is written
    bool pause_in_menu = true;
    // True while a pause that this menu asked for and the host granted is outstanding. A resume is
    // sent just in that case, so a refused request is not followed by an unmatched set_paused(0).
    bool pause_held = false;
    int selected_disc = 1;
    // The low three bits of the last accepted video_apply result; non-zero makes on_close ask for
    // exit 2.
    int restart_bits = 0;
    // Bit n is set while button n is down. It is kept up to date with the menu closed too, or the
    // opening chord could not be seen.
    uint32_t pad_buttons = 0;
    platform::Window* window = nullptr;
    float display_scale = 1.0f;
    ImGuiContext* imgui = nullptr;
    bool backend_ready = false;
    // 0 until a frame has been drawn, and again after the OpenGL objects are released.
    uint64_t last_counter = 0;
    float atlas_scale = 0.0f;
    int atlas_builds = 0;
    float ui_scale = 0.0f;
};
State g;

bool is_id(const OstrelRuntimeUiItem* item, const char* id) { return item->id && std::strcmp(item->id, id) == 0; }

// A missing host or callback counts as no discs, so callers need no null checks of their own.
int disc_count() { return g.host && g.host->disc_count ? g.host->disc_count() : 0; }
bool netplay() { return g.host && g.host->netplay_active && g.host->netplay_active() != 0; }

// A negative result means the change has to wait and leaves restart_bits alone. Otherwise the bits
// are replaced, not merged: a result of 4 stores 4 and announces the restart, and a later 0
// cancels it. The host's answer therefore has to cover all changes still outstanding, not just the
// latest.
void apply_video() {
    if (!g.host || !g.host->video_apply) return;
    const int result = g.host->video_apply(&g.video);
    if (result < 0) {
        status("Applies after the match");
        return;
    }
    g.restart_bits = result & 7;
    if (g.restart_bits) status("Applies with a quick restart when you close the menu");
}

// Brings the pause in line with the option while the menu is up: switching it on asks for a pause
// unless one is held, switching it off gives back a held one.
void apply_pause() {
    if (!g.host || !g.host->set_paused) return;
    if (g.pause_in_menu && g.model && g.model->open) {
        if (!g.pause_held) g.pause_held = g.host->set_paused(1) != 0;
    } else if (g.pause_held) {
        g.host->set_paused(0);
        g.pause_held = false;
    }
}

// Runs inside cb_action, so a model call is already under way. Going through set_open would nest
// model_call, whose inner end would clear in_model while the outer call still runs.
void close_menu() { ostrel_runtime_ui_close(g.model); }

// Relies on cb_action having checked the host. With 3 discs, choices 1 to 3 pass the range test; a
// choice outside it, netplay, a missing callback or an empty path falls through to the messages at
// the end.
void insert_disc() {
    const PsxMenuHost* h = g.host;
    if (!netplay() && g.selected_disc >= 1 && h->disc_count && g.selected_disc <= h->disc_count() && h->disc_path &&
        h->disc_insert) {
        const char* path = h->disc_path(g.selected_disc);
        if (path && path[0]) {
            const int result = h->disc_insert(g.selected_disc);
            if (result == 0)
                close_menu();
            else if (result == 3)
                status("Disc changes are unavailable in this game mode.");
            else
                status("That disc could not be inserted.");
            // Returns even after a failed insert, so the specific message is not overwritten by
            // the general ones below.
            return;
        }
    }
    if (h->disc_count && h->disc_count() != 0)
        status("No valid disc is selected, or disc changes are unavailable.");
    else
        status("No disc roster is configured for this game.");
}

// Answers from State rather than the host, so rows show what on_open read plus the edits made
// since. An unknown id returns 0 and leaves *out untouched.
int cb_get(void*, const OstrelRuntimeUiItem* item, int* out) {
    if (!item || !out) return 0;
    if (is_id(item, "display.fullscreen"))
        *out = g.video.fullscreen;
    else if (is_id(item, "graphics.render_thread"))
        *out = g.video.render_thread;
    else if (is_id(item, "system.pause_in_menu"))
        *out = g.pause_in_menu ? 1 : 0;
    else if (is_id(item, "media.disc"))
        *out = g.selected_disc;
    else
        return 0;
    return 1;
}

// Returns 1 for an accepted value and 0 for a refused one or an unknown id. Video and pause
// changes take effect before it returns, so their status messages arrive while the model call is
// still running.
int cb_set(void*, const OstrelRuntimeUiItem* item, int value) {
    if (!item) return 0;
    if (is_id(item, "display.fullscreen")) {
        g.video.fullscreen = value;
        apply_video();
        return 1;
    }
    if (is_id(item, "graphics.render_thread")) {
        g.video.render_thread = value != 0;
        apply_video();
        return 1;
    }
    if (is_id(item, "system.pause_in_menu")) {
        g.pause_in_menu = value != 0;
        apply_pause();
        return 1;
    }
    if (is_id(item, "media.disc")) {
        // Choosing a disc just records the number; insert_disc does the change. With 2 discs, 0
        // and 3 are refused; with no roster the count is 0 and every value is refused.
        if (value < 1 || value > disc_count()) return 0;
        g.selected_disc = value;
        return 1;
    }
    return 0;
}

int cb_action(void*, const OstrelRuntimeUiItem* item) {
    if (!item || !g.host) return 0;
    if (is_id(item, "system.resume")) {
        close_menu();
    } else if (is_id(item, "system.return_to_launcher") || is_id(item, "system.quit")) {
        // Closing comes first so that on_close gives back the pause and sends any owed exit 2. The
        // request for 0 (quit) or 1 (launcher) then follows as the later one.
        close_menu();
        if (g.host->request_exit) g.host->request_exit(is_id(item, "system.quit") ? 0 : 1);
    } else if (is_id(item, "media.insert")) {
        insert_disc();
    }
    // Never "Done": each action either closes the menu or explains itself.
    return 0;
}

// Both disc rows need a roster and no netplay, and the insert row also needs the host's callback.
// insert_disc tests these conditions again and does not rely on the row being disabled.
int cb_enabled(void*, const OstrelRuntimeUiItem* item) {
    if (!item) return 1;
    if (is_id(item, "media.disc")) return disc_count() >= 1 && !netplay();
    if (is_id(item, "media.insert")) return disc_count() >= 1 && !netplay() && g.host && g.host->disc_insert;
    return 1;
}

void on_open() {
    const PsxMenuHost* h = g.host;
    ostrel_runtime_ui_enter_section(g.model, 0);
    ostrel_runtime_ui_leave_section(g.model);
    // Settings may have changed since the menu was last open. Without this refresh the next edit
    // would send the stale fields back along with the changed one. A host without video_get leaves
    // the earlier copy in place.
    if (h->video_get) h->video_get(&g.video);
    g.restart_bits = 0;
    const int mounted = h->disc_mounted ? h->disc_mounted() : 0;
    // Disc numbers start at 1, so a mounted value of 0 selects disc 1 and stays within the row's
    // range.
    g.selected_disc = h->disc_mounted ? std::max(1, mounted) : 1;
    if (disc_count() >= 1)
        std::snprintf(g.subtitle, sizeof g.subtitle, "Mounted: Disc %d", mounted);
    else
        std::snprintf(g.subtitle, sizeof g.subtitle, "No disc roster configured");
    g.pause_held = false;
    if (g.pause_in_menu && h->set_paused) {
        // Netplay refuses the pause: the game runs on under the menu.
        if (h->set_paused(1) != 0)
            g.pause_held = true;
        else
            status("Online: the game keeps running");
    }
}

// Gives the pause back before asking for the restart. Both flags are cleared here, so a second
// close sends neither request again.
void on_close() {
    const PsxMenuHost* h = g.host;
    if (g.pause_held && h->set_paused) h->set_paused(0);
    g.pause_held = false;
    if (g.restart_bits) {
        g.restart_bits = 0;
        if (h->request_exit) h->request_exit(2);
    }
}

// on_open and on_close use the host without testing it and depend on this check.
void cb_visibility(void*, int open) {
    if (!g.host) return;
    if (open)
        on_open();
    else
        on_close();
}

// The model writes "Saved" after an accepted change; an owner message given during that
// change must stay the one shown.
void settle_status() {
    if (!g.status_pending) return;
    g.status_pending = false;
    if (g.model) ostrel_runtime_ui_set_status(g.model, g.status);
}

// Marks the time the model is running, so that status() knows its text may be overwritten, and
// puts that text back afterwards. Do not nest it: the inner call would clear in_model and settle
// the status too early.
template <typename Call>
void model_call(Call call) {
    g.in_model = true;
    call();
    g.in_model = false;
    settle_status();
}

void press(OstrelRuntimeUiInput in, bool repeat) {
    model_call([&] { ostrel_runtime_ui_handle_input(g.model, in, 1, repeat ? 1 : 0); });
}

void set_open(bool open) {
    if (!g.model) return;
    model_call([&] {
        if (open)
            ostrel_runtime_ui_open(g.model);
        else
            ostrel_runtime_ui_close(g.model);
    });
}

void toggle() {
    if (g.model) set_open(!ostrel_runtime_ui_is_open(g.model));
}

// The five flagged rows come from the standard menu. Their ids, such as "display.fullscreen" and
// "system.quit", are not in g_extra_items, yet the callbacks here handle them as well. A null
// result makes p_attach fail.
OstrelRuntimeUi* build_menu() {
    OstrelRuntimeUiStandardDesc d{};
    d.desc.title = "Game menu";
    d.desc.subtitle = g.subtitle;
    d.desc.get = cb_get;
    d.desc.set = cb_set;
    d.desc.action = cb_action;
    d.desc.enabled = cb_enabled;
    d.desc.visibility = cb_visibility;
    d.desc.theme = "psx";
    d.desc.accept_label = "Enter / Cross";
    d.desc.back_label = "Esc / Circle";
    d.item_flags = OSTREL_RUNTIME_UI_STD_FULLSCREEN | OSTREL_RUNTIME_UI_STD_RESUME |
                   OSTREL_RUNTIME_UI_STD_RETURN_TO_LAUNCHER | OSTREL_RUNTIME_UI_STD_QUIT |
                   OSTREL_RUNTIME_UI_STD_PAUSE_IN_MENU;
    d.extra_items = g_extra_items;
    d.extra_count = sizeof g_extra_items / sizeof g_extra_items[0];
    return ostrel_runtime_ui_create_standard(&d);
}

struct Keys {
    int32_t f10, l, backspace, escape, enter, space, keypad_enter, up, down, left, right;
};

// The names are looked up once, on the first key event, and the codes are kept from then on.
const Keys& keys() {
    static const Keys k{platform::keycode_from_name("F10"),          platform::keycode_from_name("L"),
                        platform::keycode_from_name("Backspace"),    platform::keycode_from_name("Escape"),
                        platform::keycode_from_name("Return"),       platform::keycode_from_name("Space"),
                        platform::keycode_from_name("Keypad Enter"), platform::keycode_from_name("Up"),
                        platform::keycode_from_name("Down"),         platform::keycode_from_name("Left"),
                        platform::keycode_from_name("Right")};
    return k;
}

// No window, or a density that is zero, negative, infinite or not a number, gives 1, so
// draw_locked can use the value unchecked.
void refresh_display_scale() {
    const double d = g.window ? platform::window_pixel_density(g.window) : 1.0;
    g.display_scale = (std::isfinite(d) && d > 0.0) ? static_cast<float>(d) : 1.0f;
}

// Returns 1 when the menu takes the event and 0 when it is left to the game.
int gamepad_event(const platform::Event& e) {
    const bool down = e.kind == platform::EventKind::GamepadButtonDown;
    // Shifting a 32-bit value by 32 or more is undefined, so a button outside 0 to 31 gets an
    // empty bit and does not alter the mask.
    const uint32_t bit = (e.button >= 0 && e.button < 32) ? (1u << e.button) : 0u;
    const uint32_t before = g.pad_buttons;
    if (down)
        g.pad_buttons |= bit;
    else
        g.pad_buttons &= ~bit;
    // Fires on the press that completes the chord. Holding 4 and then pressing 7 takes the mask
    // from 0x10 to 0x90 and toggles; pressing 0 after that finds 0x90 already in the earlier mask,
    // so the menu does not flip again.
    if (down && (g.pad_buttons & kChord) == kChord && (before & kChord) != kChord) {
        toggle();
        return 1;
    }
    if (!ostrel_runtime_ui_is_open(g.model)) return 0;
    if (!down) return 1;
    switch (e.button) {
        case kPadSouth: press(OSTREL_RUNTIME_UI_INPUT_CONFIRM, false); break;
        case kPadEast: press(OSTREL_RUNTIME_UI_INPUT_BACK, false); break;
        case kPadUp: press(OSTREL_RUNTIME_UI_INPUT_UP, false); break;
        case kPadDown: press(OSTREL_RUNTIME_UI_INPUT_DOWN, false); break;
        case kPadLeft: press(OSTREL_RUNTIME_UI_INPUT_LEFT, false); break;
        case kPadRight: press(OSTREL_RUNTIME_UI_INPUT_RIGHT, false); break;
        default: break;
    }
    return 1;
}

int key_event(const platform::Event& e) {
    const Keys& k = keys();
    // Tested before the open check so that these keys can also open the menu. Repeats are left
    // out, or holding F10 would open and close it over and over.
    if (!e.repeat && (e.key == k.f10 || (e.key == k.l && (e.modifiers & platform::kModCtrl) != 0))) {
        toggle();
        return 1;
    }
    if (!ostrel_runtime_ui_is_open(g.model)) return 0;
    const int32_t key = e.key;
    if (key == k.backspace || key == k.escape)
        press(OSTREL_RUNTIME_UI_INPUT_BACK, e.repeat);
    else if (key == k.enter || key == k.space || key == k.keypad_enter)
        press(OSTREL_RUNTIME_UI_INPUT_CONFIRM, e.repeat);
    else if (key == k.up)
        press(OSTREL_RUNTIME_UI_INPUT_UP, e.repeat);
    else if (key == k.down)
        press(OSTREL_RUNTIME_UI_INPUT_DOWN, e.repeat);
    else if (key == k.left)
        press(OSTREL_RUNTIME_UI_INPUT_LEFT, e.repeat);
    else if (key == k.right)
        press(OSTREL_RUNTIME_UI_INPUT_RIGHT, e.repeat);
    // While the menu is open, keys without a meaning here are taken too and do not reach the game.
    return 1;
}

void setup_imgui_io() {
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep Dear ImGui from writing its settings and log files into the working
    // directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // The text field reads these through io.KeysDown; the keys themselves stay with the model.
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
}

// Rasterised at the UI scale and shown at 1/s, so sizes stay in display units.
void rebuild_font(float s) {
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    ImFontConfig config;
    config.SizePixels = kFontPixels * s;
    io.Fonts->AddFontDefault(&config);
    io.Fonts->Build();
    // At s = 1.5 the 18-unit font is rasterised at 27 pixels and scaled by 0.667, so layout still
    // sees 18 units. The framebuffer scale of 1.5 then brings it back to 27 pixels on screen.
    io.FontGlobalScale = 1.0f / s;
    // NewFrame makes the device objects, the font texture with them, again.
    ImGui_ImplOpenGL3_DestroyDeviceObjects();
    g.atlas_scale = s;
    ++g.atlas_builds;
}

void draw_locked(int width, int height) {
    if (!g.model || width < 1 || height < 1 || !ostrel_runtime_ui_is_open(g.model)) return;
    // The host may have an ImGui context of its own, so each way out from here on puts this one
    // back.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    if (!g.imgui) {
        g.imgui = ImGui::CreateContext();
        ImGui::SetCurrentContext(g.imgui);
        setup_imgui_io();
    }
    ImGui::SetCurrentContext(g.imgui);
    if (!g.backend_ready) {
        // Without the host's context current there is nothing to initialise against; try
        // again next frame.
        if (!platform::gl_has_current_context() || !ImGui_ImplOpenGL3_Init(kGlslVersion)) {
            ImGui::SetCurrentContext(previous);
            return;
        }
        g.backend_ready = true;
    }

    const float d = g.display_scale;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The wanted scale is the larger of the display density and the fit to 1280x720, capped by the
    // fit to 640x480. At 1920x1080 and density 1 the caps are 2.25 and the wish 1.5, giving
    // 1280x720 units. At 320x240 and density 2 the cap of 0.5 wins, so 640x480 units remain. The
    // floor of 0.1 keeps the divisions below sound.
    const float s =
        std::max(0.1f, std::min(std::min(w / 640.0f, h / 480.0f), std::max(d, std::min(w / 1280.0f, h / 720.0f))));
    g.ui_scale = s;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(w / s, h / s);
    io.DisplayFramebufferScale = ImVec2(s, s);
    // Has to happen before the NewFrame calls: the backend's one makes the destroyed texture
    // again, and the font atlas must not change during a frame. The tolerance avoids rebuilding
    // over rounding noise.
    if (io.Fonts->Fonts.Size == 0 || std::fabs(g.atlas_scale - s) > 0.001f) rebuild_font(s);

    // The menu is driven by keys and pads only.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    const uint64_t now = platform::perf_counter();
    const uint64_t frequency = platform::perf_frequency();
    // Dear ImGui needs a positive step after its first frame, so a first draw or a counter that
    // has not advanced counts as 1/60 second.
    io.DeltaTime = (g.last_counter != 0 && now > g.last_counter && frequency != 0)
                       ? static_cast<float>(static_cast<double>(now - g.last_counter) / static_cast<double>(frequency))
                       : 1.0f / 60.0f;
    g.last_counter = now;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    model_call([] { psx::imgui_menu::render_menu(g.model, g.status); });
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    ImGui::SetCurrentContext(previous);
}

void release_gl_locked() {
    if (!g.imgui) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(g.imgui);
    // The backend keeps its data in the current ImGui context, so it is shut down before that
    // context is destroyed.
    if (g.backend_ready) ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(g.imgui);
    // If the menu's own context was the current one, that pointer is now dangling, so null is set
    // instead.
    ImGui::SetCurrentContext(previous == g.imgui ? nullptr : previous);
    g.imgui = nullptr;
    g.backend_ready = false;
    g.last_counter = 0;
    g.atlas_scale = 0.0f;
}

// PsxMenuProvider operations.
int p_attach(void*, void* window, void*, const PsxMenuHost* host) {
    std::lock_guard<std::mutex> hold(lock());
    if (!host || host->version != 1) return 0;
    g.window = static_cast<platform::Window*>(window);
    refresh_display_scale();
    g.host = host;
    if (g.model) {
        ostrel_runtime_ui_destroy(g.model);
        g.model = nullptr;
    }
    const int discs = disc_count();
    // Has to precede build_menu, which passes the table on. Counts of 0 and 1 both give a max of
    // 1, so it does not fall below the row's minimum; 3 discs give 3.
    g_extra_items[kDiscItem].max = discs < 2 ? 1 : discs;
    g.model = build_menu();
    if (!g.model) {
        g.host = nullptr;
        return 0;
    }
    return 1;
}

int p_event(void*, const void* event) { return sdl_event(static_cast<const platform::Event*>(event)); }

int p_is_open(void*) {
    std::lock_guard<std::mutex> hold(lock());
    return g.model ? ostrel_runtime_ui_is_open(g.model) : 0;
}

void p_set_open(void*, int open) {
    std::lock_guard<std::mutex> hold(lock());
    set_open(open != 0);
}

void p_draw(void*, int width, int height) { draw(width, height); }

void p_detach(void*) {
    // Takes the mutex itself, so it must run before the guard below; locking a std::mutex twice on
    // one thread is undefined.
    release_gl();
    std::lock_guard<std::mutex> hold(lock());
    if (g.model) {
        // Closing runs the closing steps, a restart the menu still owes included.
        set_open(false);
        ostrel_runtime_ui_destroy(g.model);
    }
    g.model = nullptr;
    // Cleared after the closing above, because on_close still calls the host to resume or restart.
    g.host = nullptr;
    g.pause_held = false;
    g.pad_buttons = 0;
    g.status_pending = false;
}

const PsxMenuProvider kProvider{
    PSX_MENU_PROVIDER_VERSION, "ostrel-ui", nullptr, p_attach, p_event, p_is_open, p_set_open, p_draw, p_detach,
};

} // namespace

std::mutex& lock() {
    static std::mutex m;
    return m;
}

// Takes no lock, and p_attach and p_detach may destroy the model, so hold lock() for as long as
// the pointer is used.
OstrelRuntimeUi* model() { return g.model; }

void input(int in) {
    if (!g.model) return;
    if (in == OSTREL_RUNTIME_UI_INPUT_MENU)
        toggle();
    else
        press(static_cast<OstrelRuntimeUiInput>(in), false);
}

void set_window(platform::Window* window) {
    g.window = window;
    refresh_display_scale();
}

int sdl_event(const platform::Event* event) {
    if (!event) return 0;
    std::lock_guard<std::mutex> hold(lock());
    const platform::EventKind kind = event->kind;
    // Handled before the model check, so the scale stays current with nothing attached. These
    // events still return 0 and go on to the host.
    if (kind == platform::EventKind::WindowResized || kind == platform::EventKind::WindowDisplayChanged)
        refresh_display_scale();
    if (!g.model) return 0;
    // Pad and key presses are passed on even with the menu closed, since they may open it and
    // pad_buttons has to follow each change.
    switch (kind) {
        case platform::EventKind::GamepadButtonDown:
        case platform::EventKind::GamepadButtonUp: return gamepad_event(*event);
        case platform::EventKind::KeyDown: return key_event(*event);
        default: break;
    }
    // An open menu also takes the remaining input kinds, though it does nothing with them, so they
    // do not act on the game beneath. Other events are left to the host.
    if (!ostrel_runtime_ui_is_open(g.model)) return 0;
    switch (kind) {
        case platform::EventKind::KeyUp:
        case platform::EventKind::TextInput:
        case platform::EventKind::MouseButtonDown:
        case platform::EventKind::MouseButtonUp:
        case platform::EventKind::MouseWheel:
        case platform::EventKind::GamepadAxisMotion: return 1;
        default: return 0;
    }
}

void draw(int width, int height) {
    std::lock_guard<std::mutex> hold(lock());
    draw_locked(width, height);
}

void release_gl() {
    std::lock_guard<std::mutex> hold(lock());
    release_gl_locked();
}

void status(const char* text) {
    std::snprintf(g.status, sizeof g.status, "%s", text ? text : "");
    // Outside a model call the text is written once, now. Inside one it is also marked for
    // settle_status, which writes it again after the model's own message. Text beyond 159 bytes is
    // cut.
    g.status_pending = g.in_model;
    if (g.model) ostrel_runtime_ui_set_status(g.model, g.status);
}

std::string status_line() {
    std::lock_guard<std::mutex> hold(lock());
    // A frame count of 0 means the model has no message showing, even if g.status still holds old
    // text.
    if (!g.model || g.model->status_frames == 0) return {};
    return psx::imgui_menu::status_line(g.model, g.status);
}

DrawState draw_state() {
    std::lock_guard<std::mutex> hold(lock());
    return DrawState{g.imgui, g.backend_ready, g.atlas_scale, g.atlas_builds, g.display_scale, g.ui_scale};
}

} // namespace oui_psx

extern "C" {

const PsxMenuProvider* ostrel_ui_psx_menu_provider(void) { return &oui_psx::kProvider; }

// Takes the lock that input() expects its caller to hold.
void ostrel_ui_psx_menu_input(int input) {
    std::lock_guard<std::mutex> hold(oui_psx::lock());
    oui_psx::input(input);
}
}
