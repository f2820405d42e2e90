// The controller device words of settings.toml ("none", "keyboard", "mouse", "guncon",
// "gamepad" or a particular gamepad's name) and the per-port input source the launcher
// shows for them.
#pragma once

#include <string>
#include <string_view>

namespace VAVAdadizV4 {

enum LauncherInputSource : int {
    kLauncherSourceNone = 0,
    kLauncherSourceKeyboard = 1,
    kLauncherSourceGamepad = 2,
    kLauncherSourceMouse = 3,
    kLauncherSourceGunCon = 4,
};

// Without white space (as isspace has it) at either end.
std::string trim_launcher_device(std::string_view device);
bool launcher_device_is_mouse(std::string_view device);
bool launcher_device_is_guncon(std::string_view device);

// A mouse or GunCon the port may not take shows as no device; any name the launcher
// does not know is a gamepad.
int launcher_source_from_device(std::string_view device, bool allow_mouse, bool allow_guncon);

// The device word for the source the launcher returns. A device the launcher could not
// show for the port (a mouse or GunCon where it is not offered) comes back as it was,
// and a particular gamepad's name survives while the port stays on gamepad.
std::string launcher_device_from_source(int source, std::string_view current, bool mouse_offered, bool guncon_offered);

} // namespace VAVAdadizV4
