/*
 * Changes the player's display, sound, loading and rewind settings inside the LauncherModel and
 * supplies the texts shown for them. A change made on a null model does nothing, and an option
 * with an offered flag changes only while that flag is set. Cycle functions bring a stored value
 * that is off their list back onto it. Labels come from constant tables, from lists in the model
 * or from a per-thread buffer that the same function overwrites on its next call.
 * launcher_model_each_cycle_label pairs a cycle with its label to list an option's choices without
 * changing the real model.
 */
#include "launcher/model/display_settings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "launcher/model/launcher_model.h"

namespace {

constexpr int32_t kWindowWidths[] = {960, 1280, 1600, 1920};
constexpr int32_t kInterpFpsTable[] = {0, 90, 120, 144, 165, 240};
constexpr int32_t kFreqTable[] = {32040, 32000, 44100, 48000};
constexpr int32_t kRewindDepths[] = {50, 100, 150, 200};
constexpr int32_t kRewindIntervals[] = {1, 4, 8, 12, 15, 30};
const char* const kAspectNames[] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
const char* const kWindowModeNames[] = {"Off", "Borderless", "Exclusive"};
// Indexed by the aa_mode value itself, so the values between the cycle's stops 0, 2, 4 and 8 have
// a text too.
const char* const kAaLabels[] = {"Off", "On", "2x", "On", "4x", "On", "On", "On", "8x"};
const char* const kFmvFilterLabels[] = {"Nearest", "Bilinear", "Sharp"};
const char* const kVsyncLabels[] = {"Off", "Adaptive", "VRR"};

constexpr int kMaxCycleLabels = 64;
constexpr size_t kCycleLabelKept = 64; // 63 characters compared

template <size_t N>
int index_in(const int32_t (&table)[N], int32_t v) {
    const auto* it = std::find(std::begin(table), std::end(table), v);
    return it == std::end(table) ? -1 : (int)(it - std::begin(table));
}

// The value after v in table, wrapping; unlisted values go to fallback.
template <size_t N>
int32_t next_in(const int32_t (&table)[N], int32_t v, int32_t fallback) {
    const int i = index_in(table, v);
    // The modulo wraps the last entry to the first: in kInterpFpsTable 165 leads to 240 and 240 to
    // 0.
    return i < 0 ? fallback : table[(size_t)(i + 1) % N];
}

// One buffer per label function and thread: a label stays valid until that function runs again.
template <typename Tag>
const char* formatted(const char* fmt, int a, int b = 0) {
    // Each Tag type gets its own buffer. Callers declare a local struct Tag, which is a different
    // type in each function, so two different labels can be shown together without overwriting
    // each other.
    thread_local char buf[128];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

void flip(int32_t& v) { v = v ? 0 : 1; }

bool windowed(const LauncherModel* m) { return m->settings.Fullscreen == 0; }
// A stored adaptive_view counts only while the option is offered, so a setting carried over from
// elsewhere has no effect here.
bool adaptive_on(const LauncherModel* m) { return m->adaptive_view_offered && m->settings.adaptive_view; }
bool has_aspect_list(const LauncherModel* m) { return m->aspect_labels && m->aspect_count > 0; }

const char* list_entry(const char* const* list, int count, int i) {
    if (!list || count <= 0) return "";
    // An index outside the list shows the nearest entry instead of reading past the array.
    const char* s = list[std::clamp(i, 0, count - 1)];
    return s ? s : "";
}

void cycle_in_list(int32_t& v, int count) {
    // With three entries the value goes 0, 1, 2, 0. A negative value or one past the end also
    // lands on 0, and an empty list leaves it alone.
    if (count > 0) v = v < 0 || v + 1 >= count ? 0 : v + 1;
}

// Mask bit 1 (value 2) offers 16:9, bit 2 (value 4) 21:9.
bool mask_allows(int32_t mask, int kind) { return kind == 0 || (kind == 1 && (mask & 2)) || (kind == 2 && (mask & 4)); }

// The last step of the view cycle. DisplayAspect keeps its value when adaptive view goes on;
// launcher_model_cycle_view_mode resets it on the way out.
void adaptive_on_else_native(LauncherModel* m) {
    if (m->adaptive_view_offered)
        m->settings.adaptive_view = 1;
    else
        m->settings.DisplayAspect = 0;
}

void cycle_view_by_mask(LauncherModel* m) {
    int32_t& aspect = m->settings.DisplayAspect;
    if (aspect < 0) {
        aspect = 0;
        return;
    }
    // Searches only upward from the present aspect. With mask 4 the 16:9 entry is skipped, so 0
    // goes to 2, and from 2 the loop finds nothing and the cycle goes on to adaptive view or
    // native.
    for (int kind = aspect + 1; kind <= 2; ++kind)
        if (mask_allows(m->aspect_mask, kind)) {
            aspect = kind;
            return;
        }
    adaptive_on_else_native(m);
}

} // namespace

// Steps from 1 to 6 and back to 1. The scale belongs to a window, so outside windowed mode the
// setting stays as it is.
void launcher_model_cycle_scale(LauncherModel* m) {
    if (!m || !windowed(m)) return;
    int32_t& s = m->settings.WindowScale;
    s = s < 1 || s > 5 ? 1 : s + 1;
}

void launcher_model_set_scale(LauncherModel* m, int s) {
    if (m && windowed(m)) m->settings.WindowScale = std::clamp(s, 1, 6);
}

const char* launcher_model_scale_label(const LauncherModel* m) {
    struct Tag;
    return formatted<Tag>("%dx", m ? std::max(m->settings.WindowScale, 1) : 1);
}

void launcher_model_toggle_filter(LauncherModel* m) {
    if (!m) return;
    flip(m->settings.LinearFiltering);
    // Linear and sharp scaling exclude each other, so turning linear on clears sharp.
    if (m->settings.LinearFiltering && m->sharp_filter_offered) m->settings.sharp_scaling = 0;
}

// Two flags hold three choices. If both are set, linear is tested first here and in the label, so
// what is shown and what the next step does agree.
void launcher_model_cycle_scaling_filter(LauncherModel* m) {
    if (!m || !m->sharp_filter_offered) return;
    OstrelLauncherCSettings& s = m->settings;
    if (s.LinearFiltering) { // Linear -> Sharp fractional
        s.LinearFiltering = 0;
        s.sharp_scaling = 1;
    } else if (s.sharp_scaling) { // Sharp fractional -> Nearest
        s.sharp_scaling = 0;
    } else { // Nearest -> Linear
        s.LinearFiltering = 1;
    }
}

const char* launcher_model_scaling_filter_label(const LauncherModel* m) {
    if (!m) return "Nearest";
    if (m->settings.LinearFiltering) return "Linear";
    return m->settings.sharp_scaling ? "Sharp fractional" : "Nearest";
}

void launcher_model_toggle_affine_filter(LauncherModel* m) {
    if (m && m->affine_offered) flip(m->settings.affine_filter);
}

void launcher_model_toggle_frame_blend(LauncherModel* m) {
    if (m && m->frame_blend_offered) flip(m->settings.FrameBlend);
}

void launcher_model_toggle_record_replay(LauncherModel* m) {
    if (!m || !m->replays_offered) return;
    flip(m->settings.record_replay);
    // A recording starts from power-on, not from a saved state or another replay.
    if (m->settings.record_replay) m->start_selected = -1;
}

// Clamps instead of refusing: 7 becomes 4 and -1 becomes 0.
void launcher_model_set_run_ahead(LauncherModel* m, int n) {
    if (m && m->run_ahead_offered) m->settings.RunAhead = std::clamp(n, 0, 4);
}

void launcher_model_toggle_widescreen(LauncherModel* m) {
    if (m && m->widescreen_offered) flip(m->settings.widescreen);
}

void launcher_model_toggle_adaptive_view(LauncherModel* m) {
    if (m && m->adaptive_view_offered) flip(m->settings.adaptive_view);
}

// Walks through the views by the first scheme the model has: the host's aspect list, the aspect
// mask or the plain widescreen flag. Adaptive view, where offered, is the stop after the last
// aspect, and leaving it returns to the start of that scheme.
void launcher_model_cycle_view_mode(LauncherModel* m) {
    if (!m) return;
    OstrelLauncherCSettings& s = m->settings;
    const bool list = has_aspect_list(m);
    if (adaptive_on(m)) {
        s.adaptive_view = 0;
        // Clears the setting that the active scheme reads, so the step after adaptive view is the
        // first aspect and not the one chosen before.
        if (list || m->aspect_mask)
            s.DisplayAspect = 0;
        else
            s.widescreen = 0;
        return;
    }
    if (list) {
        if (s.DisplayAspect < -1 || s.DisplayAspect + 1 >= m->aspect_count)
            adaptive_on_else_native(m);
        else
            s.DisplayAspect = std::max(s.DisplayAspect + 1, 0);
    } else if (m->aspect_mask) {
        cycle_view_by_mask(m);
    } else if (m->widescreen_offered && !s.widescreen) {
        s.widescreen = 1;
    } else {
        // With both options offered the order is native, 16:9, adaptive, native. Widescreen is
        // cleared so that leaving adaptive view shows native.
        s.widescreen = 0;
        if (m->adaptive_view_offered) s.adaptive_view = 1;
    }
}

// Tests the schemes in the same order as launcher_model_cycle_view_mode; a change to one needs the
// same change in the other, or the text no longer fits the step.
const char* launcher_model_view_mode_label(const LauncherModel* m) {
    if (!m) return "Native";
    if (adaptive_on(m)) return "Adaptive";
    if (has_aspect_list(m)) return list_entry(m->aspect_labels, m->aspect_count, m->settings.DisplayAspect);
    if (m->aspect_mask) return kAspectNames[std::clamp(m->settings.DisplayAspect, 0, 2)];
    return m->settings.widescreen ? "16:9 fixed" : "Native";
}

const char* launcher_model_aspect_label(const LauncherModel* m) {
    if (!m) return kAspectNames[0];
    if (has_aspect_list(m)) return list_entry(m->aspect_labels, m->aspect_count, m->settings.DisplayAspect);
    return kAspectNames[std::clamp(m->settings.DisplayAspect, 0, 2)];
}

bool launcher_model_aspect_offered(const LauncherModel* m, int kind) {
    return m && kind >= 0 && kind <= 2 && mask_allows(m->aspect_mask, kind);
}

void launcher_model_cycle_aspect(LauncherModel* m) {
    // With adaptive view set, the aspect can be changed only in windowed mode.
    if (!m || (m->settings.adaptive_view && !windowed(m))) return;
    int32_t& aspect = m->settings.DisplayAspect;
    if (has_aspect_list(m)) {
        cycle_in_list(aspect, m->aspect_count);
    } else if (m->aspect_mask) {
        const int from = std::clamp(aspect, 0, 2);
        // Unlike the view cycle, this one wraps and never turns adaptive view on. 4:3 is always
        // allowed, so three steps are sure to find an entry: with mask 4 the order is 0, 2, 0.
        for (int step = 1; step <= 3; ++step) {
            const int kind = (from + step) % 3;
            if (mask_allows(m->aspect_mask, kind)) {
                aspect = kind;
                return;
            }
        }
    }
}

void launcher_model_cycle_display_layout(LauncherModel* m) {
    if (m && m->display_layouts) cycle_in_list(m->settings.display_layout, m->display_layout_count);
}

const char* launcher_model_display_layout_label(const LauncherModel* m) {
    if (!m || !m->display_layouts || m->display_layout_count <= 0) return "Default";
    return list_entry(m->display_layouts, m->display_layout_count, m->settings.display_layout);
}

void launcher_model_ws_cells_delta(LauncherModel* m, int d) {
    if (!m || !m->profile || !m->profile->ws_cells) return;
    // A stored 0 stands for the default of 8, as in the label, so one step up from 0 gives 9.
    const int32_t cells = m->settings.ws_cells ? m->settings.ws_cells : 8;
    // The sum is taken in 64 bits, so a large d cannot overflow before the clamp.
    m->settings.ws_cells = (int32_t)std::clamp<int64_t>((int64_t)cells + d, 1, 16);
}

const char* launcher_model_ws_cells_label(const LauncherModel* m) {
    struct Tag;
    return formatted<Tag>("%d cells", m && m->settings.ws_cells ? m->settings.ws_cells : 8);
}

void launcher_model_cycle_freq(LauncherModel* m) {
    if (!m) return;
    // Any rate off the list rejoins it at 32000.
    m->settings.AudioFreq = next_in(kFreqTable, m->settings.AudioFreq, 32000);
}

const char* launcher_model_freq_label(const LauncherModel* m) {
    struct Tag;
    return formatted<Tag>("%d Hz", m ? m->settings.AudioFreq : 0);
}

void launcher_model_volume_delta(LauncherModel* m, int d) {
    // Widened for the same reason as the cell count: the clamp to 0 to 100 must see the true sum.
    if (m) m->settings.Volume = (int32_t)std::clamp<int64_t>((int64_t)m->settings.Volume + d, 0, 100);
}

void launcher_model_cycle_window_size(LauncherModel* m) {
    // An unset width is shown as 960, and the fallback 1280 is the entry after it, so the first
    // press moves one step on from what the player saw.
    if (m && m->window_size_offered) m->settings.window_width = next_in(kWindowWidths, m->settings.window_width, 1280);
}

const char* launcher_model_window_size_label(const LauncherModel* m) {
    struct Tag;
    const int32_t w = m && m->settings.window_width > 0 ? m->settings.window_width : 960;
    const int32_t aspect = m ? m->settings.DisplayAspect : 0;
    // The height follows from the width and the aspect, rounded down: 1280 at 16:9 gives 720, and
    // 1920 at 21:9 gives 822. An aspect of 0 or less counts as 4:3.
    const int64_t h = aspect <= 0 ? (int64_t)w * 3 / 4 : aspect == 1 ? (int64_t)w * 9 / 16 : (int64_t)w * 9 / 21;
    return formatted<Tag>("%d \xC3\x97 %d", w, (int)h);
}

void launcher_model_set_vsync(LauncherModel* m, int v) {
    if (m && m->vsync_offered && v >= 1 && v <= 3) m->settings.VSync = v;
}

void launcher_model_cycle_vsync(LauncherModel* m) {
    if (!m || !m->vsync_offered) return;
    int32_t& v = m->settings.VSync;
    // Value 1 is on, 2 off, 3 adaptive and 4 VRR. The last is part of the cycle only where
    // lm_serves_psx holds; elsewhere 3 goes back to 1.
    const int32_t last = lm_serves_psx(m) ? 4 : 3;
    v = v < 1 || v >= last ? 1 : v + 1;
}

void launcher_model_toggle_vsync(LauncherModel* m) {
    // A plain on and off switch: adaptive and VRR both go to off, and off goes to on, so the
    // earlier mode is not restored.
    if (m && m->vsync_offered) m->settings.VSync = m->settings.VSync == 2 ? 1 : 2;
}

const char* launcher_model_vsync_label(const LauncherModel* m) {
    const int32_t v = m ? m->settings.VSync : 1;
    return v >= 2 && v <= 4 ? kVsyncLabels[v - 2] : "On";
}

// Asks the mod provider for the first enabled feature that demands VSync off and returns its name,
// or its id when the name is empty. The text stays valid until the next call on the same thread;
// null means that no feature forces it.
const char* launcher_model_vsync_forced_off_by(const LauncherModel* m) {
    const OstrelLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    if (!p || !p->feature_count || !p->feature_get) return nullptr;
    const int count = p->feature_count(p->context);
    auto feature = std::make_unique<OstrelLauncherCModFeature>();
    for (int i = 0; i < count; ++i) {
        *feature = OstrelLauncherCModFeature{};
        // A feature the provider cannot deliver is passed over, and the search goes on with the
        // next.
        if (!p->feature_get(p->context, i, feature.get())) continue;
        if (!feature->enabled || !feature->vsync_off) continue;
        // The provider cuts its texts, but a provider that fills the whole array is not trusted.
        feature->name[sizeof feature->name - 1] = '\0';
        feature->id[sizeof feature->id - 1] = '\0';
        thread_local char name[128];
        std::snprintf(name, sizeof name, "%s", feature->name[0] ? feature->name : feature->id);
        return name;
    }
    return nullptr;
}

void launcher_model_cycle_supersampling(LauncherModel* m) {
    if (!m) return;
    int32_t& s = m->settings.supersampling;
    // Goes 1, 2, 3, 4 and back to 1; values outside that range also restart at 1.
    s = s < 1 || s >= 4 ? 1 : s + 1;
}

const char* launcher_model_supersampling_label(const LauncherModel* m) {
    struct Tag;
    return formatted<Tag>("%dx", m ? std::max(m->settings.supersampling, 1) : 1);
}

void launcher_model_cycle_aa(LauncherModel* m) {
    if (!m) return;
    int32_t& aa = m->settings.aa_mode;
    // The stops are 0, 2, 4, 8 and 0 again. A value between them moves up to the next stop, so 3
    // becomes 4 and 5 becomes 8.
    aa = aa < 0 || aa >= 8 ? 0 : aa < 2 ? 2 : aa < 4 ? 4 : 8;
}

const char* launcher_model_aa_label(const LauncherModel* m) {
    const int32_t aa = m ? m->settings.aa_mode : 0;
    return aa >= 0 && aa <= 8 ? kAaLabels[aa] : "On";
}

void launcher_model_toggle_texture_filter(LauncherModel* m) {
    if (!m || !m->texture_filter_offered) return;
    int32_t& f = m->settings.texture_filter;
    // Without a list from the host the setting is a plain flag. With one it holds a value from the
    // list, not an index.
    if (!m->texture_filter_values) {
        flip(f);
        return;
    }
    const int32_t* begin = m->texture_filter_values;
    const int32_t* end = begin + m->texture_filter_count;
    const int32_t* it = std::find(begin, end, f);
    // The last value and one that is not listed both go to the first.
    f = it == end || it + 1 == end ? *begin : *(it + 1);
}

const char* launcher_model_texture_filter_label(const LauncherModel* m) {
    if (!m) return "Nearest";
    if (!m->texture_filter_values) return m->settings.texture_filter ? "Bilinear" : "Nearest";
    const int32_t* begin = m->texture_filter_values;
    const int32_t* it = std::find(begin, begin + m->texture_filter_count, m->settings.texture_filter);
    // An unlisted value shows the first name, the same value that
    // launcher_model_normalize_texture_filter would replace it with.
    const int i = it == begin + m->texture_filter_count ? 0 : (int)(it - begin);
    return list_entry(m->texture_filter_names, m->texture_filter_count, i);
}

// Turns a value into one the present choices know: a listed value stays, an unlisted one becomes
// the first, and without a list all but 0 becomes 1.
int launcher_model_normalize_texture_filter(const LauncherModel* m, int v) {
    if (!m || !m->texture_filter_values) return v ? 1 : 0;
    const int32_t* begin = m->texture_filter_values;
    const int32_t* end = begin + m->texture_filter_count;
    return std::find(begin, end, v) != end ? v : *begin;
}

void launcher_model_cycle_fmv_filter(LauncherModel* m) {
    if (!m || !m->fmv_filter_offered) return;
    int32_t& f = m->settings.fmv_filter;
    f = f < 1 || f >= 4 ? 1 : f + 1;
}

const char* launcher_model_fmv_filter_label(const LauncherModel* m) {
    const int32_t f = m ? m->settings.fmv_filter : 4;
    // Values outside 1 to 4 read as Bicubic, like 4 itself, and the cycle sends them to 1 just as
    // it does 4.
    return f >= 1 && f <= 3 ? kFmvFilterLabels[f - 1] : "Bicubic";
}

int launcher_model_screen_kind_count(const LauncherModel* m) {
    return launcher_profile_screen_kind_count(m ? m->profile : nullptr);
}

const char* launcher_model_screen_kind_name(const LauncherModel* m, int i) {
    const int n = launcher_model_screen_kind_count(m);
    // The names come from the profile when it has its own and from the built-in list otherwise.
    // The count is worked out from the same profile, so the two must stay in step.
    const char* const* names = m && m->profile && m->profile->screen_kinds ? m->profile->screen_kinds : kBuiltinScreenKinds;
    return list_entry(names, n, i);
}

void launcher_model_set_screen_kind(LauncherModel* m, int i) {
    if (m && m->screen_kind_offered) m->settings.screen_kind = std::clamp(i, 0, launcher_model_screen_kind_count(m) - 1);
}

void launcher_model_cycle_screen_kind(LauncherModel* m) {
    if (m && m->screen_kind_offered) cycle_in_list(m->settings.screen_kind, launcher_model_screen_kind_count(m));
}

const char* launcher_model_screen_kind_label(const LauncherModel* m) {
    return launcher_model_screen_kind_name(m, m ? m->settings.screen_kind : 0);
}

void launcher_model_toggle_scanlines(LauncherModel* m) {
    if (!m || !m->scanlines_offered) return;
    flip(m->settings.scanlines_enabled);
    // Scanlines at strength 0 would be on without being seen, so turning them on raises 0 to 50. A
    // strength chosen earlier is kept.
    if (m->settings.scanlines_enabled && m->settings.scanline_strength == 0) m->settings.scanline_strength = 50;
}

void launcher_model_set_scanline_strength_pct(LauncherModel* m, int p) {
    if (m && m->scanlines_offered) m->settings.scanline_strength = std::clamp(p, 1, 100);
}

int launcher_model_scanline_strength_pct(const LauncherModel* m) {
    // Reports 50 for a stored value outside 1 to 100 and leaves the setting itself unchanged.
    if (!m || m->settings.scanline_strength < 1 || m->settings.scanline_strength > 100) return 50;
    return m->settings.scanline_strength;
}

void launcher_model_toggle_frame_interp(LauncherModel* m) {
    if (m && m->interpolation_offered) flip(m->settings.frame_interp);
}

void launcher_model_cycle_interp_fps(LauncherModel* m) {
    // 0 follows the display's refresh rate and is the first stop; from there the cycle goes to 90.
    if (m && m->interpolation_offered) m->settings.interp_fps = next_in(kInterpFpsTable, m->settings.interp_fps, 90);
}

const char* launcher_model_interp_fps_label(const LauncherModel* m) {
    struct Tag;
    const int32_t fps = m ? m->settings.interp_fps : 0;
    return fps == 0 ? "Display refresh" : formatted<Tag>("%d fps", fps);
}

void launcher_model_toggle_spu_hq(LauncherModel* m) {
    if (m) flip(m->settings.spu_hq);
}

void launcher_model_toggle_skip_fmv(LauncherModel* m) {
    if (m) flip(m->settings.skip_fmv);
}

void launcher_model_toggle_turbo_loads(LauncherModel* m) {
    if (m) flip(m->settings.turbo_loads);
}

void launcher_model_toggle_rewind_enabled(LauncherModel* m) {
    if (m && m->rewind_offered) flip(m->settings.rewind_enabled);
}

void launcher_model_cycle_rewind_depth(LauncherModel* m) {
    if (!m || !m->rewind_offered) return;
    // The fallback continues from what the label shows: an unlisted depth reads as 50, and the
    // next press gives 100.
    m->settings.rewind_depth = next_in(kRewindDepths, m->settings.rewind_depth, 100);
}

const char* launcher_model_rewind_depth_label(const LauncherModel* m) {
    struct Tag;
    const int32_t d = m ? m->settings.rewind_depth : 50;
    return formatted<Tag>("%d", index_in(kRewindDepths, d) < 0 ? 50 : d);
}

void launcher_model_cycle_rewind_interval(LauncherModel* m) {
    // Likewise an unlisted interval reads as 15, and 30 is the entry that follows it.
    if (m && m->rewind_offered) m->settings.rewind_interval = next_in(kRewindIntervals, m->settings.rewind_interval, 30);
}

const char* launcher_model_rewind_interval_label(const LauncherModel* m) {
    struct Tag;
    const int32_t i = m ? m->settings.rewind_interval : 15;
    return formatted<Tag>("%d", index_in(kRewindIntervals, i) < 0 ? 15 : i);
}

void launcher_model_cycle_fullscreen(LauncherModel* m) {
    if (!m) return;
    int32_t& f = m->settings.Fullscreen;
    // Goes off, borderless, exclusive and back to off, with values out of range returning to off.
    f = f < 0 || f >= 2 ? 0 : f + 1;
}

const char* launcher_model_fullscreen_label(const LauncherModel* m) {
    return kWindowModeNames[std::clamp(m ? m->settings.Fullscreen : 0, 0, 2)];
}

void launcher_model_set_fullscreen(LauncherModel* m, int mode) {
    if (m) m->settings.Fullscreen = std::clamp(mode, 0, 2);
}

void launcher_model_toggle_fullscreen(LauncherModel* m) {
    // Leaves either fullscreen mode for the window but always comes back to borderless, so
    // exclusive is not remembered.
    if (m) m->settings.Fullscreen = m->settings.Fullscreen == 0 ? 1 : 0;
}

void launcher_model_cycle_language(LauncherModel* m) {
    if (m && m->languages) cycle_in_list(m->settings.language_index, m->language_count);
}

const char* launcher_model_language_label(const LauncherModel* m) {
    return m ? list_entry(m->languages, m->language_count, m->settings.language_index) : "";
}

// Steps through an option from its present value, passing each label to emit, and returns how many
// different ones it met. At scale 3 in a window it gives 3x to 6x, then 1x and 2x, and returns 6.
// In fullscreen that cycle does nothing, so the second label repeats and the result is 1.
int launcher_model_each_cycle_label(const LauncherModel* m, LauncherCycleFn cycle, LauncherLabelFn label,
                                    LauncherEmitFn emit, void* user) {
    if (!m || !cycle || !label) return 0;
    // The model is large; the scratch copy goes on the heap.
    auto scratch = std::make_unique<LauncherModel>(*m);
    auto seen = std::make_unique<std::array<char[kCycleLabelKept], kMaxCycleLabels>>();
    int count = 0;
    while (count < kMaxCycleLabels) {
        const char* text = label(scratch.get());
        char kept[kCycleLabelKept];
        copy_str(kept, sizeof kept, text);
        // Compares with all earlier labels, not just the first, because a cycle that starts on an
        // unlisted value may never return to it.
        for (int i = 0; i < count; ++i)
            if (std::strcmp((*seen)[(size_t)i], kept) == 0) return count;
        std::memcpy((*seen)[(size_t)count], kept, sizeof kept);
        ++count;
        // The text may sit in a buffer that the next label call overwrites, so emit has to copy
        // what it wants to keep. A null emit just counts.
        if (emit) emit(text ? text : "", user);
        cycle(scratch.get());
    }
    return count;
}

// Returns how far to scroll: negative is up, positive down, 0 when the row and its margin are
// already in view. With the view from 100 to 500 and a margin of 10, a row from 90 to 130 gives
// -20, and one from 480 to 520 gives 30.
float launcher_model_scroll_into_view(float top, float bottom, float view_top, float view_bottom, float margin) {
    if (top - margin < view_top) return top - margin - view_top;
    if (bottom + margin > view_bottom) {
        const float down = bottom + margin - view_bottom;
        // Never push the row's top out of the view to show its bottom.
        return std::min(down, std::max(top - margin - view_top, 0.0f));
    }
    return 0.0f;
}
