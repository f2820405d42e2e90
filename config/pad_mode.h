#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace VAVAdadizV4 {

inline constexpr std::int32_t kPadModeAnalog = 1;
inline constexpr std::int32_t kPadModeDigital = 2;
inline constexpr std::int32_t kPadModeNegcon = 3;

// game.toml's reading: "analog", "digital", else the fallback; "hybrid" is
// refused with a runtime error because only a game-owned mod may choose it.
std::int32_t pad_mode_from_string(const std::string& word, std::int32_t fallback);

// settings.toml's reading: also knows "negcon", reads "hybrid" as analog.
std::int32_t pad_mode_from_settings_string(const std::string& word, std::int32_t fallback);

const char* pad_mode_to_string(std::int32_t code);

// Sets `key = true|false` in the first [controller] table of a game.toml,
// keeping every other line as it was. The file is replaced through a
// temporary file and a rename. False when nothing was written; `error`
// (optional) then says why.
bool upsert_game_toml_controller_bool(const std::filesystem::path& path, const std::string& key, bool value,
                                      std::string* error = nullptr);

} // namespace VAVAdadizV4
