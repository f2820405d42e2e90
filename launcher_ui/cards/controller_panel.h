// The dashboard's controller panel (panel_controller_draw, declared with the panels): one
// player's pad picture, input source, pad type, "Configure" and connection state, and the
// widgets only it uses.
#pragma once

#include <cstddef>

struct LauncherModel;
struct LauncherTheme;
struct LauncherPadDevice;

// The connected gamepads the window loop polled this frame (the panel keeps at most
// kControllerPanelHostPads).
constexpr int kControllerPanelHostPads = 64;
void controller_panel_set_host_pads(const LauncherPadDevice* devices, int count);
// The list set last; returns its count.
int controller_panel_host_pads(const LauncherPadDevice** out);

// The combo "##padtype" of the player's pad type (player 0-based).
void pad_mode_combo(LauncherModel* m, int player, float width, bool enabled, bool show_value);
// The same choice as a row of buttons.
void pad_mode_selector(LauncherModel* m, const LauncherTheme* t, int player, float width);

// The entries of an open input-source combo. Mode 0: an ordinary seat; 1: player 1 of the
// single-player PS1 setup (picks through the primary-source operation); 2: the pad seat
// beside a PS1 Mouse (no pointer entries).
enum SourceListMode { kSourceListSeat = 0, kSourceListPrimary = 1, kSourceListPairPad = 2 };
void draw_source_selectables(LauncherModel* m, int player, int mode);

// The card's caption: "PLAYER n", or for player 1 in netplay the local seat and "NETPLAY".
void controller_panel_eyebrow(const LauncherModel* m, int player, char* out, size_t size);

// The local player's seat in a netplay room; 0 when it cannot be told.
int np_guess_local_seat(const LauncherModel* m);
