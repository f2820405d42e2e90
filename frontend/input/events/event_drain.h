// The host's events between guest frames: the drain that turns hotkeys, gamepad hot-plug
// and window closing into actions (drain_host_events, frame_steps.h), the sink and draw
// hook through which an attached menu provider sees events and draws, and the planned
// exits they lead to.
#pragma once

#include <cstdint>

namespace psx::platform {
struct Event;
}

namespace psx::frontend {

// The attached menu provider's input sink: nonzero when the event is consumed. Menu keys
// open or close the menu and are always consumed.
int ovl_sink(const platform::Event* event, void* user);
// Forwards to the attached provider's draw.
void ovl_draw(int width, int height, void* user);

// Whether the player's live input reaches the game this frame, for a pad word (0 or more:
// a route forces the pad).
bool local_mouse_live(int32_t pad_word);

// A menu key (OpenLauncher or RuntimeMenu) and a quick-state key (QuickSave or QuickLoad)
// for one key-down event.
bool is_menu_key(const platform::Event& event);
bool is_quick_state_key(const platform::Event& event);
// The message shown when one key is bound to both.
void show_hotkey_conflict();

// Records the origin, lets start-up shut down, and ends the process through host_exit.
[[noreturn]] void host_planned_exit(const char* origin, int code);

// The window's events while a netplay barrier waits, each through the host's input sink
// first: the ending a quit ("sdl_window_close") or Escape ("netplay_barrier_escape") asks
// for, else null. A gamepad added or removed refreshes the player's devices.
const char* netplay_barrier_drain_events();

void event_drain_reset(); // tests: latches back to process start

} // namespace psx::frontend
