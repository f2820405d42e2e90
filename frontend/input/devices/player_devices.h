// The local player: which host device drives console port 1 (keyboard, gamepad or wheel,
// PS1 Mouse, GunCon), opening and hot-plug recovery of the gamepad, the profile the
// serial port's port 1 gets, whether the pad's analog mode is live, and the stick bytes.
#pragma once

#include <cstdint>

#include "frontend/input/devices/jogcon_haptic.h"
#include "machine/exported.h"

namespace psx::platform {
struct Gamepad;
}

namespace psx::frontend {

inline constexpr int32_t kDeviceNone = 0;
inline constexpr int32_t kDeviceKeyboard = 1;
inline constexpr int32_t kDeviceGamepad = 2;
inline constexpr int32_t kDeviceMouse = 3;
inline constexpr int32_t kDeviceGuncon = 4;

inline constexpr int32_t kPadTypeAnalog = 1;
inline constexpr int32_t kPadTypeDigital = 2;
inline constexpr int32_t kPadTypeNegcon = 3;

inline constexpr int kGuidTextSize = 40; // 39 characters and the terminator

struct PlayerInput {
    int32_t device = kDeviceNone;
    char guid[kGuidTextSize] = {}; // wanted gamepad; empty: any. The open one's once opened.
    int32_t pad_type = kPadTypeAnalog;
    int32_t deadzone = 3277; // 1 or more overrides input.ini's
    platform::Gamepad* gamepad = nullptr;
    int32_t instance = -1;
    int32_t preferred_instance = -1; // tried first when opening
    uint8_t rumble_small = 0;
    uint8_t rumble_large = 0;
    bool rumble_sent = false;
    bool rumble_error_reported = false;
    bool is_wheel = false;
    JogconHaptic haptic;
    uint16_t ffb_state[2] = {};
    int32_t ffb_playing = 0;
    bool haptic_tried = false;
};

// Console port 1's player.
extern PlayerInput g_player;

// The serial-port profile refresh_player_devices applied last.
struct LastPadProfile {
    int32_t device = 0;
    int32_t pad_class = 0; // 1 pad, 2 wheel, 3 NeGcon
    int32_t instance = -1;
    bool live = false;
};
extern LastPadProfile g_last_profile;

// Device word of the settings: "", "none", "keyboard", "mouse", "guncon", "auto",
// "gamepad", "controller" (any case), or a gamepad GUID text.
void set_player_device(PlayerInput& player, const char* word, int32_t pad_type);
// Opens, keeps or closes the gamepad to match the player's device and GUID, then gives
// port 1 its profile.
void refresh_player_devices();
// Stops force feedback and rumble and closes the gamepad.
void close_player(PlayerInput& player);
// Pushes port device, connection and analog capability; returns the start mode
// (1 analog, 2 live or digital).
int assert_sio_pad_profile(int port, bool connected_by_default);
// 1 when the pad and the game own the analog/digital state (the console's ANALOG button).
int live_pad_mode(int port);
// Four stick bytes (left X, left Y, right X, right Y; 0x80 centred) of a player
// (1-based number, for the keyboard binds); negcon steers with the left X axis alone.
void pad_sticks_for(const PlayerInput& player, int player_number, uint8_t sticks[4], bool negcon);
int dev_any_input_enabled();
// Developer input: every connected gamepad's off-centre sticks over the four bytes.
void dev_any_controller_sticks(uint8_t sticks[4]);

// Back to process start (tests): the player closed and reset, profile and switch cleared.
void player_devices_reset();

} // namespace psx::frontend

PSX_BEGIN_DECLS
/* 1 when a gamepad name names a steering wheel. */
PSX_EXPORT int psx_controller_name_is_wheel(const char* name);
/* The local player's stick bytes for a mod; 1 when they came from a live source. */
PSX_EXPORT int psx_mod_read_local_pad_sticks(int remote, uint8_t out[4]);
PSX_EXPORT void psx_jogcon_ffb_set_player_enabled(int enabled);
PSX_EXPORT int psx_jogcon_ffb_player_enabled(void);
/* Synthetic host input for the debug server; 1 when queued. */
PSX_EXPORT int psx_debug_push_host_key(const char* key_name, int down, uint16_t modifiers);
PSX_EXPORT int psx_debug_push_host_button(const char* button_name, int down);
PSX_EXPORT int psx_debug_push_host_mouse(int wheel, float x, float y);
PSX_END_DECLS
