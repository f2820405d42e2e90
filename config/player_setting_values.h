#pragma once
// Reading and writing one player setting of a UserSettings record as text,
// whether it lives in a dedicated field or among the extra settings.
#include <string>
#include <string_view>

#include "config/user_settings.h"

namespace VAVAdadizV4 {

// False when the record holds no value for the setting.
bool player_setting_typed_get(const UserSettings& settings, std::string_view id, std::string& out);

// Stores without checking; callers run player_setting_valid first.
void player_setting_typed_set(UserSettings& settings, std::string_view id, const std::string& value);

// Seventeen significant digits, so a stored number reads back to the same bits.
std::string player_setting_text(double value);
std::string player_setting_text(float value);
std::string player_setting_text(int value);

} // namespace VAVAdadizV4
