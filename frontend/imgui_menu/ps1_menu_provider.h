/* The PS1 runtime's built-in "Game menu": a menu provider that builds the standard menu with
 * the render-thread switch and the disc items, applies its values through the host's
 * callbacks, maps keys and pad buttons to menu inputs and draws with Dear ImGui on the
 * host's OpenGL context. One mutex guards everything below. */
#ifndef VDZ_FRONTEND_IMGUI_MENU_PS1_MENU_PROVIDER_H
#define VDZ_FRONTEND_IMGUI_MENU_PS1_MENU_PROVIDER_H

#include "frontend/menus/menu_provider.h"
#include "runtime_ui/runtime_ui.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The provider table ("ostrel-ui", version 1). */
PSX_EXPORT const PsxMenuProvider* ostrel_ui_psx_menu_provider(void);
/* Input 0 toggles the menu; any other is pressed once into the menu. Nothing unattached. */
PSX_EXPORT void ostrel_ui_psx_menu_input(int input);

PSX_END_DECLS

#ifdef __cplusplus
#include <mutex>
#include <string>

namespace psx::platform {
struct Event;
struct Window;
} // namespace psx::platform

namespace oui_psx {

// As ostrel_ui_psx_menu_input, for callers that hold the lock.
void input(int input);
std::mutex& lock();
OstrelRuntimeUi* model();
// Remembers the window and takes its display scale (drawable pixels per window point).
void set_window(psx::platform::Window* window);
// 1 when the event belongs to the menu.
int sdl_event(const psx::platform::Event* event);
// Draws the open menu into the current framebuffer of the current OpenGL context.
void draw(int width, int height);
// Drops the menu's OpenGL objects and ImGui context; needs the context they were made in.
void release_gl();
// Shows an owner message in the status line; for callers that hold the lock.
void status(const char* text);
// The status line as the menu draws it; empty when none is set.
std::string status_line();

// What drawing keeps, for tests and diagnostics.
struct DrawState {
    void* imgui_context = nullptr;
    bool backend_ready = false;
    float atlas_scale = 0.0f; // the UI scale the font was rasterised for; 0 before any
    int atlas_builds = 0;
    float display_scale = 1.0f;
    float ui_scale = 0.0f; // of the last drawn frame
};
DrawState draw_state();

} // namespace oui_psx
#endif

#endif
