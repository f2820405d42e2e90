// The launcher's window loop on Dear ImGui: set-up, images, fonts and style, the frame
// order, event and capture delivery, the "Preparing game" modal and the end of the run.
#pragma once

#include <string>

#include "launcher/platform/launcher_platform.h"
#include "launcher/seams/launcher_ui.h"

struct LauncherModel;

// The full path of a launcher asset: absolute paths (also "C:\..." forms) stay as they
// are with "\" turned into "/"; relative ones get the program's folder in front.
std::string asset(const char* relative);
// The same with the base folder given (empty: none), for tests.
std::string asset_under(const std::string& base, const char* relative);

// The main screen (header, view body, footer, dialogs) for the logical width.
void draw_ui(LauncherModel* m, const LauncherTheme* theme, float logical_width);

// The header's brand picture, or with wordmark set its second picture (id 0: none).
const LauncherTexture* launcher_header_texture(bool wordmark);

// The game's box art (the fetched cover once there), and the verdict icons: 0 ok, 1 warn,
// 2 bad, 3 none (null for other indexes).
const LauncherTexture* launcher_box_art_texture();
const LauncherTexture* launcher_verdict_texture(int which);
// Replaces the box-art texture by the downloaded cover when one is there.
void cover_show(LauncherModel* m);
// The launcher's file of that name in the model's user folder.
std::string user_file(const LauncherModel* m, const char* name);

// Whether a gamepad button press outside captures turned pad navigation on in this run.
bool launcher_pad_nav_used();

// Which loader a pad picture's TGA header asks for: true for 32 bits per pixel (plain),
// false for anything else or a header shorter than 18 bytes (colour key 24).
bool pad_image_is_32bit(const char* path);

// The pad pictures loaded for the run: 0 plain, 1 analog, 2 digital; the zero texture
// when not loaded.
LauncherTexture launcher_pad_texture(int which);
// The Transfer Pak pictures loaded for the run: 0 the empty cartridge, 1..4 the red, blue,
// yellow and green ones, 5 the empty pak; the zero texture when not loaded.
LauncherTexture launcher_pak_texture(int which);
// The memory-card picture loaded for the run; the zero texture when not loaded.
LauncherTexture launcher_memcard_texture();
