// The first-run setup wizard: build tools, BIOS, the game's disc images and the jobs that
// turn a disc into a playable build. It keeps no state: each frame decides from the model.
#pragma once

struct LauncherModel;
struct LauncherTheme;

enum SetupConsoleClass : int {
    kSetupPlayStation = 0,
    kSetupGameBoyAdvance = 1,
    kSetupSuperNintendo = 2,
    kSetupOtherConsole = 3,
};

// Draws the wizard (or the progress modal while a job runs) for this frame.
void draw_setup_wizard_modal(LauncherModel* m, const LauncherTheme* t);

// The console class of a system name (ASCII case ignored; null or empty: other).
SetupConsoleClass setup_console_class(const char* system_name);
// The "Open redumper" link; opens the tool's web page through the platform layer.
void setup_url_link();
// The address the link opens; only http(s) addresses are ever handed to the platform.
const char* setup_redumper_url();
bool setup_url_allowed(const char* url);
