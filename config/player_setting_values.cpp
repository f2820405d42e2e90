/*
 * Moves one setting between its typed home in UserSettings and plain text. Both directions try the
 * same chain: flags, then numbers, then the memory-card folder, then the extra_settings map under
 * the full id. A dedicated field is paired with a has flag, which reading requires and writing
 * sets. An id that no dedicated field claims goes into the map as it is.
 */
#include "config/player_setting_values.h"

#include <cstdlib>
#include <sstream>
#include <type_traits>

namespace VAVAdadizV4 {

namespace {

const char* flag_text(bool v) { return v ? "true" : "false"; }

// One lookup for both the reading and the writing side.
template <typename Record, typename Flag = std::conditional_t<std::is_const_v<Record>, const bool, bool>>
Flag* bool_field(Record& s, std::string_view id, Flag*& has) {
    // The comma operator points has at the presence flag before the value's address is returned,
    // so after a non-null result both pointers are usable.
    if (id == "video.fast_boot") return has = &s.has_fast_boot, &s.fast_boot;
    if (id == "video.bios_hle") return has = &s.has_bios_hle, &s.bios_hle;
    if (id == "video.low_latency_input") return has = &s.has_low_latency_input, &s.low_latency_input;
    if (id == "controller.mouse_capture") return has = &s.has_mouse_capture, &s.mouse_capture;
    return nullptr;
}

template <typename Record, typename Flag = std::conditional_t<std::is_const_v<Record>, const bool, bool>,
          typename Value = std::conditional_t<std::is_const_v<Record>, const double, double>>
Value* double_field(Record& s, std::string_view id, Flag*& has) {
    if (id == "video.fov_scale") return has = &s.has_fov_scale, &s.fov_scale;
    if (id == "controller.mouse_sensitivity") return has = &s.has_mouse_sensitivity, &s.mouse_sensitivity;
    return nullptr;
}

} // namespace

bool player_setting_typed_get(const UserSettings& settings, std::string_view id, std::string& out) {
    const bool* has = nullptr;
    if (const bool* v = bool_field(settings, id, has); v && *has) {
        out = flag_text(*v);
        return true;
    }
    if (const double* v = double_field(settings, id, has); v && *has) {
        out = player_setting_text(*v);
        return true;
    }
    if (id == "memcard.dir" && settings.has_memcard_dir) {
        out = settings.memcard_dir.native();
        return true;
    }
    // A dedicated field whose has flag is false also arrives here, so the map then decides whether
    // there is a value.
    const auto it = settings.extra_settings.find(std::string(id));
    if (it == settings.extra_settings.end()) return false;
    out = it->second;
    return true;
}

void player_setting_typed_set(UserSettings& settings, std::string_view id, const std::string& value) {
    bool* has = nullptr;
    // Any text other than "true" stores false, and the field counts as present either way.
    if (bool* v = bool_field(settings, id, has)) {
        *has = true;
        *v = value == "true";
        return;
    }
    if (double* v = double_field(settings, id, has)) {
        *has = true;
        *v = std::strtod(value.c_str(), nullptr);
        return;
    }
    if (id == "memcard.dir") {
        settings.has_memcard_dir = true;
        settings.memcard_dir = std::filesystem::path(value);
        return;
    }
    settings.extra_settings[std::string(id)] = value;
}

std::string player_setting_text(double value) {
    std::ostringstream out;
    // Short decimals may come out long: 0.1 becomes 0.10000000000000001, while 1.5 stays 1.5.
    out.precision(17);
    out << value;
    return out.str();
}

// Widening is exact, so the text shows what the float really holds: 0.1f gives
// 0.10000000149011612.
std::string player_setting_text(float value) { return player_setting_text(static_cast<double>(value)); }

std::string player_setting_text(int value) { return std::to_string(value); }

} // namespace VAVAdadizV4
