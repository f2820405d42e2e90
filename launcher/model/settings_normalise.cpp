// Keeping the settings block inside what the title offers: the rules applied when the
// launcher opens, restoring the title's defaults, and the skip-launcher confirmation.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/model/player_input.h"
#include "launcher/model/renderer_choice.h"

namespace {

bool one_of(int32_t v, std::initializer_list<int32_t> allowed) {
    return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

bool in_list(int32_t v, const int32_t* values, int32_t count) {
    // A null list contains nothing, so callers test for the list first when a missing one should
    // leave the value alone.
    return values && std::find(values, values + count, v) != values + count;
}

// An empty list gives 0, because std::clamp needs its upper bound at or above the lower one. With
// three entries, 7 becomes 2.
int32_t clamp_into(int32_t v, int32_t count) { return count > 0 ? std::clamp(v, 0, count - 1) : 0; }

int32_t as_bool(int32_t v) { return v ? 1 : 0; }

// Unlisted values go to the default, not to the nearest step: a depth of 120 becomes 50.
void normalise_rewind(OstrelLauncherCSettings& s) {
    if (!one_of(s.rewind_depth, {50, 100, 150, 200})) s.rewind_depth = 50;
    if (!one_of(s.rewind_interval, {1, 4, 8, 12, 15, 30})) s.rewind_interval = 15;
}

// Without a title list: 0 4:3, 1 16:9 (mask bit 1), 2 21:9 (mask bit 2).
int32_t aspect_within_mask(int32_t v, int32_t mask) {
    // Clamping comes first, then a ratio the mask lacks steps down to one it has: 2 with mask 2
    // becomes 1, and 1 with mask 4 becomes 0.
    v = std::clamp(v, 0, 2);
    const bool wide = mask & 2, ultra = mask & 4;
    if (v == 2 && !ultra) return wide ? 1 : 0;
    if (v == 1 && !wide) return 0;
    return v;
}

// Resets the whole mouse group, including the switch, both inversions and the three bindings.
void reset_mouse(OstrelLauncherCSettings& s) {
    s.kb_mouse = 1;
    s.mouse_sensitivity = 0.06f;
    s.mouse_invert_x = 0;
    s.mouse_invert_y = 1;
    s.mouse_bind[0] = 0;
    s.mouse_bind[1] = 2;
    s.mouse_bind[2] = -1;
}

} // namespace

// Changes the block in place. Many rules run only if the title offers the option, so the stored
// value of an option not offered is often left as it was.
void launcher_model_normalise_settings(LauncherModel* m) {
    if (!m) return;
    OstrelLauncherCSettings& s = m->settings;
    // 1, 2
    if (s.netplay_view < 0 || s.netplay_view >= m->netplay_option_count) s.netplay_view = 0;
    normalise_rewind(s);
    // 3: a prepared image belongs to the run that prepared it.
    if (!m->rom_patch_offered) {
        s.rom_patch_enabled = 0;
        std::memset(s.rom_patch_path, 0, sizeof s.rom_patch_path);
    } else {
        // A patch counts as enabled only with a path; a path without the switch is kept for later.
        s.rom_patch_enabled = s.rom_patch_enabled && s.rom_patch_path[0] ? 1 : 0;
    }
    // Cleared whether or not patches are offered, so nothing prepared earlier carries over.
    std::memset(s.patched_rom_path, 0, sizeof s.patched_rom_path);
    std::memset(s.patch_identity, 0, sizeof s.patch_identity);
    std::memset(s.patch_identity_tail, 0, sizeof s.patch_identity_tail);
    // 4
    s.ff_toggle_mode = as_bool(s.ff_toggle_mode);
    s.record_replay = m->replays_offered && s.record_replay > 0 ? 1 : 0;
    // 5
    if (s.ff_speed <= 0) s.ff_speed = m->ff_speed_min;
    // Relies on the title's minimum not exceeding its maximum, as std::clamp requires.
    s.ff_speed = std::clamp(s.ff_speed, m->ff_speed_min, m->ff_speed_max);
    // 6
    if (m->sharp_filter_offered) {
        s.LinearFiltering = as_bool(s.LinearFiltering);
        // Linear filtering is settled first because it wins: if both are set, sharp scaling is
        // turned off.
        s.sharp_scaling = !s.LinearFiltering && s.sharp_scaling ? 1 : 0;
    }
    if (m->frame_blend_offered) s.FrameBlend = as_bool(s.FrameBlend);
    if (m->run_ahead_offered) s.RunAhead = std::clamp(s.RunAhead, 0, 4);
    // 7
    if (!m->adaptive_view_offered) s.adaptive_view = 0;
    for (int32_t& inserted : s.memcard_inserted) inserted = inserted < 0 ? 0 : 1;
    // 8
    if (m->aspect_labels)
        s.DisplayAspect = clamp_into(s.DisplayAspect, m->aspect_count);
    else if (m->aspect_mask)
        s.DisplayAspect = aspect_within_mask(s.DisplayAspect, m->aspect_mask);
    // 9
    s.display_layout = m->display_layouts ? clamp_into(s.display_layout, m->display_layout_count) : 0;
    if (m->window_size_offered && !one_of(s.window_width, {960, 1280, 1600, 1920})) s.window_width = 960;
    // 10
    if (m->internal_resolution_offered) {
        s.supersampling = std::clamp(s.supersampling, 1, 4);
        if (m->internal_resolution_values &&
            !in_list(s.internal_resolution, m->internal_resolution_values, m->internal_resolution_count))
            s.internal_resolution = m->internal_resolution_values[0];
    }
    // 11
    if (m->screen_kind_offered)
        s.screen_kind = std::clamp(s.screen_kind, 0, launcher_profile_screen_kind_count(m->profile) - 1);
    if (m->texture_filter_offered) {
        if (m->texture_filter_values) {
            // With a value list the setting holds one of the listed values; without one it is a
            // plain 0 or 1.
            if (!in_list(s.texture_filter, m->texture_filter_values, m->texture_filter_count))
                s.texture_filter = m->texture_filter_values[0];
        } else {
            s.texture_filter = as_bool(s.texture_filter);
        }
    }
    // 12
    if (m->fmv_filter_offered && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
    // Runs without asking whether the renderer is offered, so the index and id text agree in
    // either case.
    launcher_model_apply_renderer_settings(m);
    if (m->interpolation_offered && !one_of(s.interp_fps, {0, 90, 120, 144, 165, 240})) s.interp_fps = 0;
    if (m->vsync_offered && (s.VSync < 1 || s.VSync > 4)) s.VSync = 1;
    // 13
    if (m->languages) s.language_index = clamp_into(s.language_index, m->language_count);
    if (m->deadzone_offered) {
        // Rounds down to a step of 5 and then limits: 37 becomes 35, and 63 becomes 60 and then
        // 50. Player 0's value is written to both players, so player 1's own is dropped.
        const int32_t dz = std::clamp(s.deadzone[0] / 5 * 5, 0, 50);
        s.deadzone[0] = s.deadzone[1] = dz;
    }
    // 14
    if (m->mouse_offered) {
        // Written as a negated test so that NaN is caught along with zero and negative values.
        // Such a sensitivity resets the whole mouse group, whereas a positive one is only limited:
        // 0.8 becomes 0.5.
        if (!(s.mouse_sensitivity > 0.0f))
            reset_mouse(s);
        else
            s.mouse_sensitivity = std::clamp(s.mouse_sensitivity, 0.01f, 0.5f);
    }
    if (m->gyro_offered)
        s.gyro_sensitivity = s.gyro_sensitivity > 0.0f ? std::clamp(s.gyro_sensitivity, 0.25f, 4.0f) : 1.0f;
    // 15
    if (m->profile && m->profile->ws_cells) {
        // Must come before the clamp, which would otherwise turn 0 into 1 instead of the default
        // 8.
        if (s.ws_cells == 0) s.ws_cells = 8;
        s.ws_cells = std::clamp(s.ws_cells, 1, 16);
    }
}

void launcher_model_init_options(LauncherModel* m) {
    if (!m) return;
    launcher_model_init_pad_modes(m);
    launcher_model_apply_internal_resolution_settings(m);
}

bool launcher_model_can_restore_defaults(const LauncherModel* m) { return m && m->defaults_present; }

void launcher_model_request_restore_defaults(LauncherModel* m) {
    // Only raises the question; the settings change in launcher_model_restore_defaults.
    if (m && m->defaults_present) m->restore_confirm = true;
}

void launcher_model_cancel_restore_defaults(LauncherModel* m) {
    if (m) m->restore_confirm = false;
}

void launcher_model_restore_defaults(LauncherModel* m) {
    if (!m || !m->defaults_present) return;
    // The last word, record replay, is the player's choice for the next run, not a setting.
    std::memcpy(&m->settings, &m->defaults, offsetof(OstrelLauncherCSettings, record_replay));
    // The title's defaults are copied as they stand, and only rewind and run-ahead are checked
    // again here. Run-ahead is limited even if the title does not offer it.
    normalise_rewind(m->settings);
    m->settings.RunAhead = std::clamp(m->settings.RunAhead, 0, 4);
    m->restore_confirm = false;
}

// Switching the skip off takes effect at once; switching it on waits for
// launcher_model_skip_confirm, and until then the setting stays 0.
void launcher_model_request_skip_toggle(LauncherModel* m) {
    if (!m) return;
    if (m->settings.SkipLauncher)
        m->settings.SkipLauncher = 0;
    else
        m->skip_confirm = true;
}

void launcher_model_skip_confirm(LauncherModel* m) {
    if (!m) return;
    m->settings.SkipLauncher = 1;
    m->skip_confirm = false;
}

void launcher_model_skip_cancel(LauncherModel* m) {
    if (m) m->skip_confirm = false;
}
