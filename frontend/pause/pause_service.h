// The host pause service: between frames, on the emulator thread, it carries out what the
// attached in-game menu asked for from its own threads (a disc change, a pause, video and
// mod settings, reloaded bindings, leaving the game). host_pause_service is declared with
// the frame's steps (frame_steps.h).
#pragma once

namespace psx::frontend {

// Whether the menu's request currently holds a host pause.
bool menu_pause_held();
// Lets go of the menu's host pause when it holds one.
void release_menu_pause();

void pause_service_reset(); // tests

} // namespace psx::frontend
