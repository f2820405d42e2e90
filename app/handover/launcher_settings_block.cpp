/*
 * Translates between the player's settings record and the flat C block that the launcher window
 * edits. Small paired converters handle values the two sides express differently, such as dead
 * zones, vsync, aspect and fast-forward speed. Seeding writes the record into the block, a second
 * seeding builds the block for restoring defaults, and reading back validates the edited block
 * into the record. Both directions must be given the same context, because the block holds a
 * language index whose meaning comes from the context's list.
 */
#include "app/handover/launcher_settings_block.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <system_error>

#include "app/handover/launcher_device_source.h"
#include "app/stages/run_settings.h"
#include "app/settings/runtime_paths.h"
#include "frontend/audio/host_volume.h"

namespace fs = std::filesystem;
using VAVAdadizV4::UserSettings;

namespace psx::app {

// Widths below 640 give 1 and widths from 1280 give 4; between them whole multiples of 320 count,
// so 640 gives 2 and 1279 gives 3.
int32_t window_scale_for_width(int32_t w) {
    if (w < 640) return 1;
    if (w < 1280) return w / 320;
    return 4;
}

// Rounds to the nearest percent by adding half the divisor: 8000 gives (800000 + 16383) / 32767 =
// 24. The 64-bit product keeps large inputs from overflowing.
int32_t deadzone_percent(int32_t deadzone) { return (int32_t)((int64_t{deadzone} * 100 + 16383) / 32767); }
// Rounds down, so 24 percent gives 7864, and deadzone_percent turns 7864 into 24 again. A
// percentage therefore survives repeated trips, while a raw value such as 8000 settles on 7864
// after the first.
int32_t deadzone_from_percent(int32_t percent) { return (int32_t)(int64_t{percent} * 32767 / 100); }

// Must stay the inverse of vsync_from_launcher. Values outside -1, 0 and 2 share code 1, which
// reads back as 1.
int32_t launcher_vsync_code(int32_t vsync) {
    switch (vsync) {
        case -1: return 3;
        case 0: return 2;
        case 2: return 4;
        default: return 1;
    }
}

// An unknown code gives no value, so the caller keeps the vsync already in the record.
std::optional<int32_t> vsync_from_launcher(int32_t code) {
    switch (code) {
        case 1: return 1;
        case 2: return 0;
        case 3: return -1;
        case 4: return 2;
        default: return std::nullopt;
    }
}

// Only exact pairs are recognised. Any other ratio becomes code 0, which aspect_from_launcher
// returns as 4:3, so 16:10 would come back as 4:3.
int32_t launcher_display_aspect(int32_t w, int32_t h) {
    if (w == 21 && h == 9) return 2;
    if (w == 16 && h == 9) return 1;
    return 0;
}

void aspect_from_launcher(int32_t code, int32_t& w, int32_t& h) {
    if (code == 2) {
        w = 21;
        h = 9;
    } else if (code == 1) {
        w = 16;
        h = 9;
    } else {
        w = 4;
        h = 3;
    }
}

// Falls back to 1 for a negative index, for one beyond the offered list, and for 0 unless the
// settings asked for it. A stored 2 thus stays 2 with Vulkan on offer and becomes 1 without it.
int32_t launcher_renderer(int32_t renderer, bool offer_vulkan, bool renderer_from_settings) {
    const int32_t top = offer_vulkan ? 2 : 1;
    if (renderer < 0 || renderer > top || (renderer == 0 && !renderer_from_settings)) return 1;
    return renderer;
}

// Rounded, not truncated, because a decimal speed times ten may land just below the whole number;
// 2.5 becomes 25.
int32_t fast_forward_tenths(double speed) { return (int32_t)std::lround(speed * 10.0); }

double fast_forward_from_tenths(int32_t tenths) { return rounded_fast_forward_speed(tenths / 10.0); }

// Stops at the terminator or at the field's end, so a completely filled field without a terminator
// is still read within bounds.
std::string block_text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Clears the field first, so no tail of a longer earlier text remains, and copies at most size - 1
// bytes, so the last byte stays zero. The size must be at least 1.
void put_block_text(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

namespace {

// Empty text and the three general words mean any gamepad; only other text is put in the block as
// a GUID.
bool names_particular_gamepad(const std::string& device) {
    return !device.empty() && device != "auto" && device != "gamepad" && device != "controller";
}

// A path that does not exist is returned as typed, so the player's text is not lost; an existing
// one comes back canonical, or absolute if that fails.
std::string resolved_or_text(const std::string& text, const std::string& program_path) {
    const fs::path p = anchor_on_exe_dir(program_path.c_str(), text);
    std::error_code ec;
    if (!fs::exists(p, ec)) return text;
    fs::path c = fs::canonical(p, ec);
    if (ec) c = fs::absolute(p, ec);
    return c.string();
}

} // namespace

void seed_settings_block(OstrelLauncherCSettings& b, const UserSettings& rec, const BlockContext& ctx) {
    auto* words = reinterpret_cast<unsigned char*>(&b);
    // The first four words are seeded below anyway; the last keeps the record-from-boot switch.
    const size_t first = offsetof(OstrelLauncherCSettings, LinearFiltering);
    const size_t last = offsetof(OstrelLauncherCSettings, record_replay);
    // Clears by position in the struct, from LinearFiltering up to but not including
    // record_replay. A field moved outside that range is no longer reset, and optional texts such
    // as the BIOS path rely on this clearing when the record has none.
    std::memset(words + first, 0, last - first);
    b.record_replay = (int32_t)ctx.record_from_boot;

    const GameTitleState& title = *ctx.title;
    b.OutputMethod = 2;
    b.WindowScale = window_scale_for_width(rec.window_width);
    b.Fullscreen = rec.fullscreen;
    b.IgnoreAspectRatio = 0;
    // Only an exact 16:9 switches the widescreen fields on; 21:9 is carried by DisplayAspect
    // alone.
    const bool wide = rec.aspect_ratio_w == 16 && rec.aspect_ratio_h == 9;
    b.widescreen = wide ? 1 : 0;
    b.widescreen_hack = wide ? 1 : 0;
    b.EnableAudio = 1;
    b.AudioFreq = 44100;
    b.Volume = psx::frontend::host_volume_get();
    const std::string device = rec.pad_device[0];
    b.input_source[0] = VAVAdadizV4::launcher_source_from_device(device, true, true);
    // The GUID is filled in only for a named gamepad. Left empty, it lets read_back_settings_block
    // keep the current general device text.
    if (b.input_source[0] == VAVAdadizV4::kLauncherSourceGamepad) {
        const std::string trimmed = VAVAdadizV4::trim_launcher_device(device);
        if (names_particular_gamepad(trimmed)) put_block_text(b.input_guid[0], sizeof b.input_guid[0], trimmed);
    }
    b.deadzone[0] = deadzone_percent(rec.deadzone);
    b.SkipLauncher = rec.skip_launcher ? 1 : 0;
    b.Msu1Enabled = 0;
    // Taken from the context and not from the record, so a default block shows the run's
    // controller mode too.
    b.pad_mode[0] = ctx.controller_mode;
    b.DisplayAspect = launcher_display_aspect(rec.aspect_ratio_w, rec.aspect_ratio_h);
    b.window_width = rec.window_width;
    b.renderer_index = launcher_renderer(rec.renderer, title.offer_vulkan, ctx.renderer_from_settings);
    b.frame_interp = rec.frame_interpolation ? 1 : 0;
    b.interp_fps = rec.frame_interpolation_fps;
    b.skip_fmv = rec.auto_skip_fmv ? 1 : 0;
    b.turbo_loads = rec.turbo_loads ? 1 : 0;
    // Index 0 stands if the record's language is not in the list, so the first language is then
    // the one shown and read back.
    b.language_index = 0;
    for (size_t i = 0; i < ctx.language_codes.size(); ++i)
        if (ctx.language_codes[i] == rec.language) {
            b.language_index = (int32_t)i;
            break;
        }
    if (rec.has_bios_path) put_block_text(b.bios_path, sizeof b.bios_path, rec.bios_path.string());
    const fs::path folder(ctx.state_dir);
    put_block_text(b.memcard_path[0], sizeof b.memcard_path[0],
                   rec.has_memcard_card1 ? rec.memcard_card1.string() : (folder / "card1.mcd").string());
    put_block_text(b.memcard_path[1], sizeof b.memcard_path[1],
                   rec.has_memcard_card2 ? rec.memcard_card2.string() : (folder / "card2.mcd").string());
    // Disabled is -1, not 0; the read-back takes only values above 0 as inserted.
    b.memcard_inserted[0] = rec.memcard_enable1 ? 1 : -1;
    b.memcard_inserted[1] = rec.memcard_enable2 ? 1 : -1;
    put_block_text(b.np_display_name, sizeof b.np_display_name, rec.has_player_name ? rec.player_name : "");
    b.multitap_on = rec.multitap ? 1 : 0;
    b.multitap_analog = rec.multitap_analog ? 1 : 0;
    b.ff_speed = fast_forward_tenths(rec.fast_forward_speed);
    // Each pad is validated on the way out and again on the way back, so a value the title does
    // not accept is neither shown nor kept as it is.
    b.assist_pads[kRewindPad] = valid_hotkey_pad(rec.rewind_pad, kRewindPad, title);
    b.assist_pads[kSaveStateMenuPad] = valid_hotkey_pad(rec.save_state_menu_pad, kSaveStateMenuPad, title);
    b.assist_pads[kFastForwardPad] = valid_hotkey_pad(rec.fast_forward_pad, kFastForwardPad, title);
    b.assist_pads[kFastForwardTogglePad] = valid_hotkey_pad(rec.fast_forward_toggle_pad, kFastForwardTogglePad, title);
    b.VSync = launcher_vsync_code(rec.vsync);
    b.disc_number = rec.disc_selected;
    b.render_thread = rec.render_thread ? 1 : 0;
    b.present_thread = rec.present_thread ? 1 : 0;
    b.frame_generation = rec.frame_generation ? 1 : 0;
    b.ff_toggle_mode = rec.fast_forward_toggle ? 1 : 0;
}

void seed_default_settings_block(OstrelLauncherCSettings& defaults, const OstrelLauncherCSettings& current,
                                 const BlockContext& ctx) {
    // The whole block is cleared here because seed_settings_block leaves out part of it, and stale
    // bytes would otherwise end up among the defaults.
    std::memset(&defaults, 0, sizeof defaults);
    seed_settings_block(defaults, UserSettings{}, ctx);
    // From here on the player's own files, name, patch data and netplay state replace the
    // defaults, so a restore resets options without losing them. current must already be seeded
    // and its BIOS path settled.
    std::memcpy(defaults.bios_path, current.bios_path, sizeof defaults.bios_path);
    std::memcpy(defaults.memcard_path, current.memcard_path, sizeof defaults.memcard_path);
    std::memcpy(defaults.memcard_inserted, current.memcard_inserted, sizeof defaults.memcard_inserted);
    std::memcpy(defaults.hd_pack_dir, current.hd_pack_dir, sizeof defaults.hd_pack_dir);
    std::memcpy(defaults.np_display_name, current.np_display_name, sizeof defaults.np_display_name);
    std::memcpy(defaults.rom_patch_path, current.rom_patch_path, sizeof defaults.rom_patch_path);
    std::memcpy(defaults.patched_rom_path, current.patched_rom_path, sizeof defaults.patched_rom_path);
    std::memcpy(defaults.patch_identity, current.patch_identity, sizeof defaults.patch_identity);
    std::memcpy(defaults.patch_identity_tail, current.patch_identity_tail, sizeof defaults.patch_identity_tail);
    defaults.netplay_launch = current.netplay_launch;
    std::memcpy(defaults.netplay_scratch, current.netplay_scratch, sizeof defaults.netplay_scratch);
    defaults.rom_patch_enabled = current.rom_patch_enabled;
    defaults.disc_number = current.disc_number;
    defaults.record_replay = current.record_replay;
}

// Overwrites the record with the edited block and leaves fields the block does not carry as they
// were. The result is the index of the claimed gamepad, or nothing when no instance was claimed.
// Apart from the record it also sets the host volume at once, so that change does not wait for a
// later apply step.
std::optional<int32_t> read_back_settings_block(const OstrelLauncherCSettings& b, UserSettings& rec,
                                                const BlockContext& ctx) {
    const GameTitleState& title = *ctx.title;
    const std::string name = block_text(b.np_display_name, sizeof b.np_display_name);
    // An emptied name field does not erase the stored name.
    if (!name.empty()) {
        rec.player_name = name;
        rec.has_player_name = true;
    }
    // A disc number means something only with two or more discs, and 0 or less means none was
    // picked.
    if (ctx.roster_size >= 2 && b.disc_number > 0) {
        rec.disc_selected = b.disc_number;
        rec.has_disc_selected = true;
    }

    rec.fullscreen = b.Fullscreen;
    rec.has_fullscreen = true;
    // Clamped to 0 through 100 before it reaches the host: -5 becomes 0 and 130 becomes 100.
    const int32_t volume = b.Volume < 0 ? 0 : b.Volume > 100 ? 100 : b.Volume;
    psx::frontend::host_volume_set(volume);

    const std::string current = rec.pad_device[0];
    std::string device;
    if (b.input_source[0] == VAVAdadizV4::kLauncherSourceKeyboard) {
        device = "keyboard";
    } else if (b.input_source[0] == VAVAdadizV4::kLauncherSourceGamepad) {
        const std::string guid = block_text(b.input_guid[0], sizeof b.input_guid[0]);
        // A GUID from the window comes first. Without one, a current device that is already some
        // gamepad is kept with its exact text, and only a change from another kind of device
        // writes the general word.
        if (!guid.empty())
            device = guid;
        else if (VAVAdadizV4::launcher_source_from_device(current, true, true) == VAVAdadizV4::kLauncherSourceGamepad)
            device = current;
        else
            device = "gamepad";
    } else {
        device = VAVAdadizV4::launcher_device_from_source(b.input_source[0], current, true, true);
    }
    rec.pad_device[0] = device;
    rec.has_pad_device[0] = true;

    // The window has one dead zone value, which goes to both the general setting and player one's.
    const int32_t dz = deadzone_from_percent(b.deadzone[0]);
    rec.deadzone = dz;
    rec.has_deadzone = true;
    rec.pad_deadzone[0] = dz;
    rec.has_pad_deadzone[0] = true;

    rec.skip_launcher = b.SkipLauncher != 0;
    rec.has_skip_launcher = true;

    const bool locked = title.runtime.lock_mode;
    // A locked title overrides the block: its own player one mode, or 1 if it defines none,
    // whatever the window sent.
    rec.pad_mode[0] = locked ? (title.runtime.has_pad_modes ? title.runtime.p1_mode : 1) : b.pad_mode[0];
    rec.has_pad_mode[0] = true;

    aspect_from_launcher(b.DisplayAspect, rec.aspect_ratio_w, rec.aspect_ratio_h);
    rec.has_aspect_ratio = true;
    rec.window_width = b.window_width;
    rec.has_window_width = true;
    rec.renderer = b.renderer_index;
    rec.has_renderer = true;
    rec.frame_interpolation = b.frame_interp != 0;
    rec.has_frame_interpolation = true;
    rec.frame_interpolation_fps = b.interp_fps;
    rec.has_frame_interpolation_fps = true;
    // Kept for this run only; neither is ever saved.
    rec.auto_skip_fmv = b.skip_fmv != 0;
    rec.turbo_loads = b.turbo_loads != 0;

    // The index is checked on both sides before use; out of range, the record's language stays.
    if (b.language_index >= 0 && (size_t)b.language_index < ctx.language_codes.size()) {
        rec.language = ctx.language_codes[(size_t)b.language_index];
        rec.has_language = true;
    }

    const std::string bios = block_text(b.bios_path, sizeof b.bios_path);
    // Without an offered choice or with an empty path the BIOS is cleared, not kept, and
    // adopt_bios_and_disc then takes the bundled fallback.
    if (ctx.bios_choice_offered && !bios.empty()) {
        rec.bios_path = resolved_or_text(bios, ctx.program_path);
        rec.has_bios_path = true;
    } else {
        rec.bios_path.clear();
        rec.has_bios_path = false;
    }
    const std::string card1 = block_text(b.memcard_path[0], sizeof b.memcard_path[0]);
    const std::string card2 = block_text(b.memcard_path[1], sizeof b.memcard_path[1]);
    // An empty card path keeps the earlier one; taking a card out is expressed by memcard_inserted
    // instead.
    if (!card1.empty()) {
        rec.memcard_card1 = card1;
        rec.has_memcard_card1 = true;
    }
    if (!card2.empty()) {
        rec.memcard_card2 = card2;
        rec.has_memcard_card2 = true;
    }
    rec.memcard_enable1 = b.memcard_inserted[0] > 0;
    rec.has_memcard_enable1 = true;
    rec.memcard_enable2 = b.memcard_inserted[1] > 0;
    rec.has_memcard_enable2 = true;

    rec.multitap = b.multitap_on != 0;
    rec.has_multitap = true;
    // Analog counts only with the multitap on, so switching the multitap off also clears it.
    rec.multitap_analog = rec.multitap && b.multitap_analog != 0;
    rec.has_multitap_analog = true;

    rec.fast_forward_speed = fast_forward_from_tenths(b.ff_speed);
    rec.has_fast_forward_speed = true;
    rec.rewind_pad = valid_hotkey_pad(b.assist_pads[kRewindPad], kRewindPad, title);
    rec.save_state_menu_pad = valid_hotkey_pad(b.assist_pads[kSaveStateMenuPad], kSaveStateMenuPad, title);
    rec.fast_forward_pad = valid_hotkey_pad(b.assist_pads[kFastForwardPad], kFastForwardPad, title);
    rec.fast_forward_toggle_pad = valid_hotkey_pad(b.assist_pads[kFastForwardTogglePad], kFastForwardTogglePad, title);
    rec.has_rewind_pad = rec.has_save_state_menu_pad = rec.has_fast_forward_pad = rec.has_fast_forward_toggle_pad =
        true;
    if (const auto v = vsync_from_launcher(b.VSync)) {
        rec.vsync = *v;
        rec.has_vsync = true;
    }
    rec.render_thread = b.render_thread != 0;
    rec.has_render_thread = true;
    rec.present_thread = b.present_thread != 0;
    rec.has_present_thread = true;
    rec.frame_generation = b.frame_generation != 0;
    rec.has_frame_generation = true;
    rec.fast_forward_toggle = b.ff_toggle_mode != 0;
    rec.has_fast_forward_mode = true;

    // The launcher keeps the claimed instance plus one; 0 leaves the choice to the GUID.
    if (b.input_source[0] == VAVAdadizV4::kLauncherSourceGamepad && b.input_pad_id[0] > 0) return b.input_pad_id[0] - 1;
    return std::nullopt;
}

} // namespace psx::app
