// Key and mouse-button names and states as the platform spells them. Key codes follow the
// layout (what the key types), scan codes the physical position; both are the platform's
// own numbers, which the bindings files store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace psx::platform {

// Scan codes run 1..511; the keyboard state holds this many entries.
inline constexpr int kScancodeCount = 512;

// Modifier bits of keyboard_modifiers() and key events, both sides of each key.
inline constexpr uint16_t kModShift = 0x0003;
inline constexpr uint16_t kModCtrl = 0x00C0;
inline constexpr uint16_t kModAlt = 0x0300;

// The key code a name stands for; 0 when the platform knows no such key. The scan code of
// a name is scancode_from_name (platform_gamepad.h).
int32_t keycode_from_name(const char* name);
// The platform's name of a key code or scan code; empty when it has none.
std::string keycode_name(int32_t keycode);
std::string scancode_name(int scancode);

// A bindings value's two key names, split at the comma between them ("A, B"). The comma
// key is itself named ",", so a leading comma is that key, not an empty first name, and
// "X, ," binds it second; both names come back trimmed, empty when absent.
struct KeyNamePair {
    std::string_view first;
    std::string_view second;
};
KeyNamePair split_key_names(std::string_view value);

// Mouse buttons held now: bit n is button n + 1 (1 left, 2 middle, 3 right, 4 and 5 side).
uint32_t mouse_button_mask();

} // namespace psx::platform
