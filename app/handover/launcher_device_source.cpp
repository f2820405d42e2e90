/*
 * Translates between the device words kept in the settings and the numeric sources the launcher
 * shows, in both directions. Words are compared trimmed and in lower case, while a gamepad's own
 * name keeps its case on the way back.
 */
#include "app/handover/launcher_device_source.h"

#include <cctype>

namespace VAVAdadizV4 {

namespace {

// The cast matters: isspace is undefined for negative char values, which bytes above 127 can be.
bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string folded(std::string_view device) {
    std::string text = trim_launcher_device(device);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::string trim_launcher_device(std::string_view device) {
    while (!device.empty() && space(device.front())) device.remove_prefix(1);
    while (!device.empty() && space(device.back())) device.remove_suffix(1);
    return std::string(device);
}

bool launcher_device_is_mouse(std::string_view device) { return folded(device) == "mouse"; }
bool launcher_device_is_guncon(std::string_view device) { return folded(device) == "guncon"; }

int launcher_source_from_device(std::string_view device, bool allow_mouse, bool allow_guncon) {
    const std::string word = folded(device);
    if (word.empty() || word == "none") return kLauncherSourceNone;
    if (word == "mouse") return allow_mouse ? kLauncherSourceMouse : kLauncherSourceNone;
    if (word == "guncon") return allow_guncon ? kLauncherSourceGunCon : kLauncherSourceNone;
    if (word == "keyboard") return kLauncherSourceKeyboard;
    return kLauncherSourceGamepad;
}

// With current " My Pad ", source 2 returns "My Pad"; with current "keyboard" it returns
// "gamepad".
std::string launcher_device_from_source(int source, std::string_view current, bool mouse_offered, bool guncon_offered) {
    if (source == kLauncherSourceMouse && mouse_offered) return "mouse";
    if (source == kLauncherSourceGunCon && guncon_offered) return "guncon";
    if (source == kLauncherSourceKeyboard) return "keyboard";
    if (source > 0 && source != kLauncherSourceMouse && source != kLauncherSourceGunCon) {
        // Passing false twice makes mouse and guncon read as no device, so only real gamepad words
        // survive.
        if (launcher_source_from_device(current, false, false) == kLauncherSourceGamepad)
            return trim_launcher_device(current);
        return "gamepad";
    }
    // Source 0 may just mean the port could not show the device, so an unoffered "Mouse" comes
    // back as "mouse" and is not lost.
    if (!mouse_offered && launcher_device_is_mouse(current)) return "mouse";
    if (!guncon_offered && launcher_device_is_guncon(current)) return "guncon";
    return "none";
}

} // namespace VAVAdadizV4
