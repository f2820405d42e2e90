// The one local mouse policy of the process and the host glue that feeds it: the frame's
// window and liveness, every platform event first, and player 1's resolved pad.
// Emulator thread only.
#pragma once

#include <cstdint>

#include "frontend/input/mouse/local_mouse_policy.h"
#include "frontend/input/mouse/mouse_policy_records.h"
#include "platform/platform.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS
/* 1 when installed; 0 (with a line on standard error) for a null or malformed record or
 * while another policy is installed. */
PSX_EXPORT int psx_mod_set_local_mouse_policy(const DOZIzeMousePolicy* policy);
/* Keep the capture over a left release while aiming stays allowed (0 or 1). 1 when a
 * policy is installed. */
PSX_EXPORT int psx_mod_set_local_mouse_persistent_capture(int on);
/* Keep the capture through menus, pauses and other transitions, delivering nothing
 * meanwhile (0 or 1). 1 when a policy is installed. */
PSX_EXPORT int psx_mod_set_local_mouse_capture_across_transitions(int on);
PSX_END_DECLS

namespace psx::frontend {

// Once per host frame and pause-loop pass; live is whether mod input reaches the game.
void psx_local_mouse_begin(platform::Window* window, bool live);
// Every event the host takes from the queue goes here first; true consumes it.
bool psx_local_mouse_event(const platform::Event* event);
// Player 1's resolved pad; may overwrite the right stick.
void psx_local_mouse_pad(bool valid, bool analog, uint16_t buttons, uint8_t* rx, uint8_t* ry);
// Releases the capture; a menu, override or device refresh takes over.
void psx_local_mouse_reset();
// Forgets the policy (a new session, shutdown).
void psx_local_mouse_clear();
bool psx_local_mouse_installed();

// What the glue asks of the platform; tests put stand-ins in.
struct LocalMouseEnv {
    uint64_t (*now_ns)();
    bool (*window_focused)(const platform::Window* window); // keyboard focus, shown
    uint32_t (*window_id)(const platform::Window* window);
    uint32_t (*mouse_buttons)(); // bit n: button n + 1
    bool (*left_alt_held)();
    bool (*set_relative)(platform::Window* window, bool on);
};
LocalMouseEnv local_mouse_platform_env();
// Null puts the platform's back.
void set_local_mouse_env(const LocalMouseEnv* env);
psx::LocalMousePolicy& local_mouse_policy();

} // namespace psx::frontend
