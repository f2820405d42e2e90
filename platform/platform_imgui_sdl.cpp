/*
 * Runs ImGui's SDL and OpenGL backends and paces the key events they receive. A frame begins with
 * imgui_feed_held_events, which clears the per-frame key records and drains the queue as far as it
 * can; newly taken events then go through imgui_feed_last_event, which either processes them or
 * appends them to that queue. The ready flags turn frame, render and feed calls into no-ops while
 * the backends are not set up.
 */
#include "platform/platform_imgui.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <bitset>
#include <cstring>
#include <deque>

#include "platform/platform_gl.h"
#include "platform/sdl_window.h"

namespace psx::platform {

namespace {
bool s_sdl_ready = false;
bool s_gl_ready = false;

// ImGui sees each key's state once a frame: a key may go down or up once per frame, and
// an event that would change it again waits, with every event after it, for a later frame.
std::bitset<SDL_NUM_SCANCODES> s_changed_this_frame;
// Presses only, a subset of s_changed_this_frame; imgui_key_went_down reads it.
std::bitset<SDL_NUM_SCANCODES> s_down_this_frame;
std::deque<SDL_Event> s_held;

// The scan code of a real press or release, or -1 for other events, auto-repeats and codes out of
// range. Repeats do not change the key's state, so they never cause holding by themselves.
int key_of(const SDL_Event& e) {
    if ((e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) || e.key.repeat) return -1;
    const int code = e.key.keysym.scancode;
    return code >= 0 && code < SDL_NUM_SCANCODES ? code : -1;
}

bool changes_a_key_again(const SDL_Event& e) {
    const int code = key_of(e);
    return code >= 0 && s_changed_this_frame.test(static_cast<size_t>(code));
}

void process(const SDL_Event& e) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return;
    // The backend reads the modifiers as they are now, after later events were queued; the
    // event's own modifiers are the ones that went with this key.
    ImGuiIO& io = ImGui::GetIO();
    const Uint16 mod = e.key.keysym.mod;
    io.KeyShift = (mod & KMOD_SHIFT) != 0;
    io.KeyCtrl = (mod & KMOD_CTRL) != 0;
    io.KeyAlt = (mod & KMOD_ALT) != 0;
    io.KeySuper = (mod & KMOD_GUI) != 0;
    const int code = key_of(e);
    // A repeat has still refreshed the modifiers above, but does not count as a change.
    if (code < 0) return;
    s_changed_this_frame.set(static_cast<size_t>(code));
    if (e.type == SDL_KEYDOWN) s_down_this_frame.set(static_cast<size_t>(code));
}
} // namespace

bool imgui_backends_init(Window* window, GlContext* context) {
    if (!window || !window->sdl) return false;
    s_sdl_ready = ImGui_ImplSDL2_InitForOpenGL(window->sdl, gl_context_handle(context));
    if (!s_sdl_ready) return false;
    s_gl_ready = ImGui_ImplOpenGL3_Init("#version 330");
    // The SDL half is already up here and must be undone, so that a failed start leaves both flags
    // false.
    if (!s_gl_ready) {
        ImGui_ImplSDL2_Shutdown();
        s_sdl_ready = false;
        return false;
    }
    return true;
}

void imgui_backends_shutdown() {
    if (s_gl_ready) ImGui_ImplOpenGL3_Shutdown();
    if (s_sdl_ready) ImGui_ImplSDL2_Shutdown();
    s_gl_ready = s_sdl_ready = false;
    // Events left over from this session must not reach ImGui after a later init.
    s_held.clear();
    s_changed_this_frame.reset();
    s_down_this_frame.reset();
}

void imgui_renderer_new_frame() {
    if (s_gl_ready) ImGui_ImplOpenGL3_NewFrame();
}

void imgui_window_new_frame() {
    if (s_sdl_ready) ImGui_ImplSDL2_NewFrame();
}

void imgui_render(ImDrawData* data) {
    if (s_gl_ready && data) ImGui_ImplOpenGL3_RenderDrawData(data);
}

void imgui_fonts_texture_rebuild() {
    if (!s_gl_ready) return;
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
}

void imgui_feed_last_event(float pixel_ratio) {
    if (!s_sdl_ready) return;
    SDL_Event e = last_taken_event();
    // A zero or negative ratio means no scaling. Otherwise results are cut toward zero: at ratio
    // 2, x = 301 becomes 150.
    if (pixel_ratio > 0.0f && pixel_ratio != 1.0f) {
        const auto scaled = [pixel_ratio](Sint32 v) { return static_cast<Sint32>(static_cast<float>(v) / pixel_ratio); };
        switch (e.type) {
            case SDL_MOUSEMOTION:
                e.motion.x = scaled(e.motion.x);
                e.motion.y = scaled(e.motion.y);
                e.motion.xrel = scaled(e.motion.xrel);
                e.motion.yrel = scaled(e.motion.yrel);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                e.button.x = scaled(e.button.x);
                e.button.y = scaled(e.button.y);
                break;
            default: break;
        }
    }
    // Once anything is held, later events must queue behind it, even mouse events. With A down, A
    // up, A down and a click in one frame, the first passes and the other three wait.
    if (!s_held.empty() || changes_a_key_again(e)) s_held.push_back(e);
    else process(e);
}

void imgui_feed_held_events() {
    // Cleared before draining, or keys changed last frame would still block their held events.
    s_changed_this_frame.reset();
    s_down_this_frame.reset();
    if (!s_sdl_ready) {
        s_held.clear();
        return;
    }
    // Stops at the first repeated change. With A up, A down and a click held, this frame gets A
    // up; the next gets A down and the click.
    while (!s_held.empty() && !changes_a_key_again(s_held.front())) {
        const SDL_Event e = s_held.front();
        s_held.pop_front();
        process(e);
    }
}

// The answer holds until the next imgui_feed_held_events, so ask after the frame's events were
// fed.
bool imgui_key_went_down(int scancode) {
    return scancode >= 0 && scancode < SDL_NUM_SCANCODES && s_down_this_frame.test(static_cast<size_t>(scancode));
}

bool imgui_global_pointer(const Window* window, float pixel_ratio, float* x, float* y) {
    if (!window || !window->sdl || !x || !y) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    static const char* const kDrivers[] = {"windows", "cocoa", "x11", "DIVE", "VMAN"};
    bool listed = false;
    for (const char* d : kDrivers) listed = listed || std::strcmp(driver, d) == 0;
    // Without focus the desktop pointer may belong to another program's window.
    if (!listed || SDL_GetKeyboardFocus() != window->sdl) return false;
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(window->sdl, &wx, &wy);
    // With the pointer at 500, the window at 100 and ratio 2, the result is 200. It may be
    // negative when the pointer is left of or above the window.
    const float ratio = pixel_ratio > 0.0f ? pixel_ratio : 1.0f;
    *x = static_cast<float>(gx - wx) / ratio;
    *y = static_cast<float>(gy - wy) / ratio;
    return true;
}

} // namespace psx::platform
