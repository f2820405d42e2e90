// Controller device words of settings.toml and the launcher's per-port input sources.
#include <gtest/gtest.h>

#include <string>

#include "app/handover/launcher_device_source.h"

namespace {

using namespace VAVAdadizV4;

// Runs tables of cases through the functions that turn a device word into the launcher's source
// number and back. Words are trimmed and compared without case: keyboard is 1, mouse 3, guncon 4,
// and an empty word or none is 0. Mouse and guncon fall to 0 on a port that does not allow them.
// Other words count as a gamepad's name, so mouse2 gives 2.
TEST(LauncherDeviceSource, SourceFromDevice) {
    const struct {
        const char* device;
        bool allow_mouse;
        bool allow_guncon;
        int source;
    } cases[] = {
        {" Keyboard ", false, false, 1},
        {"\tkeyboard\n", true, true, 1},
        {"MOUSE", false, true, 0},
        {"MOUSE", true, false, 3},
        {"guncon", true, false, 0},
        {" GunCon", false, true, 4},
        {"8BitDo Pro 2", false, false, 2},
        {"gamepad", true, true, 2},
        {"", true, true, 0},
        {"   ", true, true, 0},
        {"None", true, true, 0},
        {"mouse2", true, true, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launcher_source_from_device(c.device, c.allow_mouse, c.allow_guncon), c.source)
            << "'" << c.device << "' mouse " << c.allow_mouse << " guncon " << c.allow_guncon;
}

// The current word is needed because a number cannot carry everything. Source 0 keeps mouse where
// the port was not offered one, but becomes none where it was, since the player could then have
// chosen it. Likewise source 3 without a mouse on offer keeps only a word that already says mouse.
TEST(LauncherDeviceSource, DeviceFromSource) {
    const struct {
        int source;
        const char* current;
        bool mouse_offered;
        bool guncon_offered;
        const char* device;
    } cases[] = {
        // A device the launcher cannot show for the port survives its round trip.
        {0, "mouse", false, true, "mouse"},
        {0, "mouse", true, true, "none"},
        {0, " GunCon ", true, false, "guncon"},
        {0, "guncon", true, true, "none"},
        {0, "keyboard", false, false, "none"},
        {3, "keyboard", true, false, "mouse"},
        {3, "mouse", false, false, "mouse"},
        {3, "keyboard", false, false, "none"},
        {4, "none", false, true, "guncon"},
        {4, "none", false, false, "none"},
        {1, "mouse", true, true, "keyboard"},
        // A particular gamepad keeps its name while the port stays on gamepad.
        {2, "  8BitDo Pro 2 ", false, false, "8BitDo Pro 2"},
        {2, "keyboard", false, false, "gamepad"},
        {2, "mouse", true, true, "gamepad"},
        {2, "", true, true, "gamepad"},
        {7, "Xbox Controller", false, false, "Xbox Controller"},
        {-1, "mouse", false, false, "mouse"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launcher_device_from_source(c.source, c.current, c.mouse_offered, c.guncon_offered), c.device)
            << c.source << " '" << c.current << "' mouse " << c.mouse_offered << " guncon " << c.guncon_offered;
}

// Trimming removes whitespace at both ends and keeps the space inside Pad 1. The kind checks match
// the whole trimmed word, so mouse pad is no mouse.
TEST(LauncherDeviceSource, TrimAndKinds) {
    EXPECT_EQ(trim_launcher_device(" \t\v\f\r\nPad 1 \n"), "Pad 1");
    EXPECT_EQ(trim_launcher_device(""), "");
    EXPECT_TRUE(launcher_device_is_mouse(" Mouse\t"));
    EXPECT_FALSE(launcher_device_is_mouse("mouse pad"));
    EXPECT_TRUE(launcher_device_is_guncon("GUNCON"));
    EXPECT_FALSE(launcher_device_is_guncon("mouse"));
}

} // namespace
