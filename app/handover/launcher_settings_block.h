// The launcher's settings block: seeded from the player's settings record before the
// window opens and read back into it afterwards, one conversion per field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/game_config_apply.h"
#include "config/user_settings.h"
#include "launcher/launcher_c_api.h"

namespace psx::app {

// Conversions of the block's fields.
int32_t window_scale_for_width(int32_t width);
int32_t deadzone_percent(int32_t deadzone);               // axis units to percent, rounded
int32_t deadzone_from_percent(int32_t percent);           // percent to axis units
int32_t launcher_vsync_code(int32_t vsync);               // the player's vsync to the block's code
std::optional<int32_t> vsync_from_launcher(int32_t code); // none: leave the setting
int32_t launcher_display_aspect(int32_t w, int32_t h);
void aspect_from_launcher(int32_t code, int32_t& w, int32_t& h);
int32_t launcher_renderer(int32_t renderer, bool offer_vulkan, bool renderer_from_settings);
int32_t fast_forward_tenths(double speed);
double fast_forward_from_tenths(int32_t tenths);
// A fixed-size text of the block, up to its size or its first NUL.
std::string block_text(const char* field, size_t size);
void put_block_text(char* field, size_t size, const std::string& text);

// What the seeding and the read-back need beyond the record.
struct BlockContext {
    const GameTitleState* title = nullptr;
    std::vector<std::string> language_codes; // the title's language list, in order
    int32_t controller_mode = 1;             // the session's
    std::string state_dir;                   // the memory-card folder
    uint32_t record_from_boot = 0;
    bool renderer_from_settings = false;
    bool bios_choice_offered = false;
    std::string program_path; // argv[0]; BIOS texts are resolved against its folder
    size_t roster_size = 0;
};

// The block from the record: zeroed from its fifth word (the last word keeps the
// record-from-boot switch), then every field seeded.
void seed_settings_block(OstrelLauncherCSettings& block, const VAVAdadizV4::UserSettings& rec, const BlockContext& ctx);

// The block that "Restore Defaults" copies: seeded from a record of default settings, with
// the player's files (BIOS, memory cards, disc number, patched image, HD pack folder), the
// netplay name and the netplay hand-over taken from the current block.
void seed_default_settings_block(OstrelLauncherCSettings& defaults, const OstrelLauncherCSettings& current,
                                 const BlockContext& ctx);

// The player's choices from the block into the record (outcomes play and closed).
// Returns the launcher's gamepad index for player 1 when its source is a gamepad.
std::optional<int32_t> read_back_settings_block(const OstrelLauncherCSettings& block, VAVAdadizV4::UserSettings& rec,
                                                const BlockContext& ctx);

} // namespace psx::app
