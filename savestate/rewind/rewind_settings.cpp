/*
 * Keeps the player's values apart from the values in force. The first rewind_settings call copies
 * the player's values, lays the environment switches over them and latches the result. After that
 * the switches are not merged again until a reset, and the setters write to both copies.
 */
#include "savestate/rewind/rewind_settings.h"

#include <algorithm>
#include <cstdlib>

#include "savestate/slots/savestate_switches.h"

namespace psx::savestate {

namespace {

constexpr uint32_t kIntervals[] = {1, 4, 8, 12, 15};
constexpr uint32_t kDepths[] = {50, 100, 150, 200};

// Values outside the list land on its nearest end. An interval of 10 is 2 away from both 8 and 12
// and gives 8; a depth of 75 gives 50, 76 gives 100.
template <size_t N>
uint32_t nearest(const uint32_t (&steps)[N], int value) {
    uint32_t best = steps[0];
    long best_gap = std::labs(static_cast<long>(value) - static_cast<long>(best));
    for (uint32_t s : steps) {
        const long gap = std::labs(static_cast<long>(value) - static_cast<long>(s));
        if (gap < best_gap) best = s, best_gap = gap; // steps ascend: a tie keeps the smaller
    }
    return best;
}

struct Settings {
    RewindSettings player;
    RewindSettings in_force;
    bool latched = false;
};
Settings s_settings;

RewindSettings latch() {
    RewindSettings r = s_settings.player;
    if (const auto on = switches::kRewind.get()) r.enabled = *on;
    if (const auto n = switches::kRewindInterval.get()) {
        const int v = *n;
        // 0 and 1 both mean every frame, while a negative or large value becomes 60, which then
        // snaps to 15. The player's setter differs: there 0 gives 15.
        r.interval = rewind_snap_interval(v <= 1 && v >= 0 ? 1 : (v > 60 || v < 0) ? 60 : v);
    }
    if (const auto n = switches::kRewindFmvInterval.get())
        r.fmv_interval = static_cast<uint32_t>(std::clamp(*n, 1, 16));
    if (const auto n = switches::kRewindDepth.get()) r.depth = rewind_snap_depth(std::clamp(*n, 4, 200));
    return r;
}

} // namespace

uint32_t rewind_snap_interval(int frames) { return nearest(kIntervals, frames); }
uint32_t rewind_snap_depth(int depth) { return nearest(kDepths, depth); }

const RewindSettings& rewind_settings() {
    if (!s_settings.latched) {
        s_settings.in_force = latch();
        s_settings.latched = true;
    }
    return s_settings.in_force;
}

void rewind_settings_disable() {
    // Latch first: otherwise the next rewind_settings call would latch afresh and overwrite the
    // false set here.
    rewind_settings();
    s_settings.in_force.enabled = false;
}

void rewind_settings_reset() {
    s_settings = Settings{};
    switches::kRewind.reset();
    switches::kRewindInterval.reset();
    switches::kRewindFmvInterval.reset();
    switches::kRewindDepth.reset();
}

} // namespace psx::savestate

using psx::savestate::s_settings;

extern "C" {

void psx_rewind_set_enabled(int enabled) {
    s_settings.player.enabled = enabled != 0;
    // Only the presence of the switch is tested, so one that says off also keeps the player's flag
    // from taking effect.
    if (s_settings.latched && !psx::switches::kRewind.get()) s_settings.in_force.enabled = enabled != 0;
}

void psx_rewind_set_depth(int depth) {
    s_settings.player.depth = depth > 0 ? psx::savestate::rewind_snap_depth(depth) : 50;
    if (s_settings.latched) s_settings.in_force.depth = s_settings.player.depth;
}

void psx_rewind_set_interval(int frames) {
    s_settings.player.interval = frames > 0 ? psx::savestate::rewind_snap_interval(frames) : 15;
    if (s_settings.latched) s_settings.in_force.interval = s_settings.player.interval;
}

} // extern "C"
