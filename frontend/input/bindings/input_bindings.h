// The player's gamepad bindings: input.ini beside the executable, its default text, the
// source grammar of a binding, the built-in map and the per-device maps keyed by GUID.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace psx::frontend {

struct PlayerInput;

// One host source of a binding. kind 1: gamepad button `index`; 2: axis `index` past the
// deadzone upwards; 3: past the deadzone downwards.
struct BindingSource {
    int32_t kind = 0;
    int32_t index = 0;
    bool operator==(const BindingSource&) const = default;
};

inline constexpr int32_t kSourceButton = 1;
inline constexpr int32_t kSourceAxisPositive = 2;
inline constexpr int32_t kSourceAxisNegative = 3;

// One console control: active while any of its sources is.
struct PsxButtonMap {
    uint16_t mask = 0; // bit of the active-low pad word; 0 for stick directions
    const char* name = "";
    std::vector<BindingSource> sources;
    uint16_t dpad_mask = 0; // left-stick directions: the D-pad bit they press in digital mode
};

inline constexpr int kButtonMapEntries = 24;
// Entries in the order of input.ini: up, down, left, right, cross, circle, square,
// triangle, l1, r1, l2, r2, l3, r3, start, select, ls_up/down/left/right, rs_up/down/left/right.
using ButtonMap = std::array<PsxButtonMap, kButtonMapEntries>;

inline constexpr int32_t kDefaultInputDeadzone = 3277;

extern ButtonMap g_default_map;
// Per-device maps by lower-case GUID text.
extern std::unordered_map<std::string, ButtonMap> g_guid_maps;
// Raw axis units, 0..32767.
extern int32_t g_input_deadzone;

// Rebuilds the three values above from input.ini in the executable's folder (written with
// the default text when missing), then loads the keyboard bindings.
void load_input_config(const char* argv0);
// Never fails: tokens that name nothing are dropped.
std::vector<BindingSource> parse_source_list(std::string_view value);
// Replaces the sources of the entry with exactly this name; nothing when there is none.
void apply_sources_to_map(ButtonMap& map, std::string_view name, std::string_view text);
// The player's GUID map, else the default map; valid until the next load_input_config.
const ButtonMap& controller_map_for(const PlayerInput& player);
std::string trim_copy(std::string_view text);
// Host hotkeys from config.ini beside the executable, else in the working folder, else
// the built-in ones.
void load_host_keymap(const char* argv0);

// The file written when input.ini is missing.
std::string_view default_input_ini();
// Writes the default text under a temporary name and gives it the final name only when no
// file holds it by then (one that appeared meanwhile is kept); true when this call created it.
bool write_default_input_ini(const std::filesystem::path& path);

} // namespace psx::frontend
