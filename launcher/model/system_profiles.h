// The consoles the launcher library serves: one static, read-only profile each, chosen
// once from the game info's system name.
#pragma once

#include <cstdint>

struct LauncherModel;

struct LauncherButton {
    const char* name;
    int32_t id;
};

struct LauncherPadType {
    int32_t mode;
    const char* label;
    int32_t buttons; // active button count
};

// Screen switch count: values only the screens read; [1] and [2] are the two layout values
// of the gamepad bind order.
constexpr int kLauncherScreenSwitches = 21;

struct LauncherSystemProfile {
    const char* id;
    const char* name;
    const char* ini_id; // null for none
    const char* media_noun;
    const LauncherButton* buttons;
    int32_t button_count;
    const char* pad_image;
    const char* pad_image_analog;
    const char* pad_image_digital;
    int32_t max_players;
    int32_t multitap_capable;
    int32_t card_slots;
    const LauncherPadType* pad_types;
    int32_t pad_type_count;
    const int32_t* gamepad_bind_order;
    int32_t bind_order_length;
    int32_t accessory_ports;  // pak ports are free of the pak limit
    int32_t tabbed_dashboard; // dashboard panels in player tabs
    int32_t card_tab_mode;
    int32_t card_tab_count;
    bool (*memcard_probe)(const LauncherModel* model, int card);
    int32_t screen_switches[kLauncherScreenSwitches];
    int32_t ws_cells;
    int32_t host_verifies_media; // the launcher neither reads nor hashes the media
    bool (*describe_media)(LauncherModel* model);
    int32_t key_mask;
    const char* const* dashboard_panels; // null-terminated
    const char* const* settings_panels;
    const char* const* config_panels;
    const char* const* screen_kinds; // null: the four built-in kinds
    int32_t screen_kind_count;
    const char* const* file_patterns;
    int32_t file_pattern_count;
    const char* filter_label; // null for none
    const char* const* renderer_names; // two texts, or null
    int32_t audio_card;
    const char* brand_image;
    const char* wordmark_image;
    int32_t start_from;
};

extern const LauncherSystemProfile kSystemProfilePsx;
extern const LauncherSystemProfile kSystemProfileSnes;
extern const LauncherSystemProfile kSystemProfileN64;
extern const LauncherSystemProfile kSystemProfileGenesis;
extern const LauncherSystemProfile kSystemProfileGba;
extern const LauncherSystemProfile kSystemProfileNes;
extern const LauncherSystemProfile kSystemProfileGbc;
extern const LauncherSystemProfile kSystemProfileGb;
extern const LauncherSystemProfile kSystemProfileNds;
extern const LauncherSystemProfile kSystemProfile_smsgg;
extern const LauncherSystemProfile kSystemProfile_vb;

// The four kinds a profile without its own list offers.
extern const char* const kBuiltinScreenKinds[4];

// ASCII case-insensitive equality; false when either is null.
bool lps_streq_ci(const char* a, const char* b);
// The profile whose system name matches, ignoring case; null for none (or an empty name).
const LauncherSystemProfile* launcher_system_profile_named(const char* system_name);
// The screen kinds of a profile and their count (the built-in four when it has none).
int launcher_profile_screen_kind_count(const LauncherSystemProfile* profile);
