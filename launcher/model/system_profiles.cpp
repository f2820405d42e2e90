// The eleven console profiles as data.
#include "launcher/model/system_profiles.h"

#include <cstddef>

namespace {

// In each of these button tables the numbers run from 0 without gaps, in list order, so an entry's
// number is also its position. Keep that when adding a button: the bind orders below use the same
// range of numbers.
constexpr LauncherButton kPsxButtons[] = {
    {"Up", 0},           {"Down", 1},           {"Left", 2},           {"Right", 3},
    {"Triangle", 4},     {"Circle", 5},         {"Cross", 6},          {"Square", 7},
    {"L1", 8},           {"L2", 9},             {"R1", 10},            {"R2", 11},
    {"L3", 12},          {"R3", 13},            {"Start", 14},         {"Select", 15},
    {"L-Stick Up", 16},  {"L-Stick Down", 17},  {"L-Stick Left", 18},  {"L-Stick Right", 19},
    {"R-Stick Up", 20},  {"R-Stick Down", 21},  {"R-Stick Left", 22},  {"R-Stick Right", 23},
};
// SNES, NDS and the Master System share one list.
constexpr LauncherButton kTwelveButtons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
    {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11},
};
constexpr LauncherButton kN64Buttons[] = {
    {"A", 0},         {"B", 1},          {"Z", 2},           {"Start", 3},       {"D-Pad Up", 4},
    {"D-Pad Down", 5}, {"D-Pad Left", 6}, {"D-Pad Right", 7}, {"L", 8},           {"R", 9},
    {"C-Up", 10},     {"C-Down", 11},    {"C-Left", 12},     {"C-Right", 13},    {"Stick Up", 14},
    {"Stick Down", 15}, {"Stick Left", 16}, {"Stick Right", 17},
};
// The first eight entries, up to Start, match the count of the 3-button pad in kGenesisPadTypes.
// X, Y, Z and Mode have to stay at the end, or that count would cover the wrong buttons.
constexpr LauncherButton kGenesisButtons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},  {"B", 5},
    {"C", 6},  {"Start", 7}, {"X", 8},   {"Y", 9},     {"Z", 10}, {"Mode", 11},
};
constexpr LauncherButton kGbaButtons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},
    {"B", 5},  {"L", 6},    {"R", 7},    {"Start", 8}, {"Select", 9},
};
// NES, Game Boy Color and Game Boy.
constexpr LauncherButton kEightButtons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4}, {"B", 5}, {"Start", 6}, {"Select", 7},
};
// The two direction pads are told apart by the first word, so "Left Right" is the right direction
// on the left pad.
constexpr LauncherButton kVbButtons[] = {
    {"Left Up", 0},  {"Left Down", 1},  {"Left Left", 2},  {"Left Right", 3}, {"Right Up", 4},
    {"Right Down", 5}, {"Right Left", 6}, {"Right Right", 7}, {"A", 8},        {"B", 9},
    {"L", 10},       {"R", 11},         {"Start", 12},     {"Select", 13},
};

// The last number matches the full length of kPsxButtons for both types. Mode 2, analog, has no
// entry of its own here.
constexpr LauncherPadType kPsxPadTypes[] = {{1, "Auto", 24}, {3, "NeGcon", 24}};
// The counts go with kGenesisButtons: 8 reaches Start and 12 takes in the whole list.
constexpr LauncherPadType kGenesisPadTypes[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};

// The plain order 0 to 11, as long as kTwelveButtons. Of the three profiles that share that list,
// only the SNES one passes a bind order.
constexpr int32_t kSnesGamepadBindOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// A permutation of the 18 numbers in kN64Buttons, each used once: the D-pad (4 to 7), then A, B, Z
// and Start, the stick, the C buttons, and L and R last. A new N64 button needs a place here too.
constexpr int32_t kN64GamepadBindOrder[] = {4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 10, 11, 12, 13, 8, 9};

// These panel lists go into the profiles as bare pointers without a count, so the closing nullptr
// is the only mark of their end. Leaving it out would send a reader past the array.
const char* const kPsxDashboard[] = {"game", "controller", "save", nullptr};
const char* const kGameController[] = {"game", "controller", nullptr};
const char* const kN64Dashboard[] = {"game", "controller", "tpak", nullptr};
const char* const kNdsDashboard[] = {"game", "controller", "identity", nullptr};
const char* const kPsxSettings[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
const char* const kVideoAudioHotkeys[] = {"video", "audio", "hotkeys", nullptr};
const char* const kVideoAudio[] = {"video", "audio", nullptr};
const char* const kGbaSettings[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
const char* const kVideoAudioSystem[] = {"video", "audio", "system", nullptr};
const char* const kNdsSettings[] = {"video", "audio", "input", nullptr};
// Shared by all eleven profiles, so a change here reaches every console.
const char* const kConfigPanels[] = {"controller_config", nullptr};

// Counted lists, so they need no closing nullptr. The stored screen kind is limited to 0 up to the
// count less one, here 0 to 4, and reordering the names would change what a saved number selects.
const char* const kGbaScreenKinds[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
const char* const kGbScreenKinds[] = {"DMG",           "Game Boy Pocket", "Game Boy Light",
                                      "Black & White", "Amber (Phosphor)", "Super Game Boy",
                                      "Super Game Boy (No Border)"};

// The pattern lists are counted as well. They overlap between consoles: "*.bin" stands in the PS1,
// Genesis, GBA and Virtual Boy lists, so an extension alone does not identify the system.
const char* const kPsxPatterns[] = {"*.cue", "*.bin", "*.car", "*.chd"};
const char* const kSnesPatterns[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
const char* const kN64Patterns[] = {"*.z64", "*.n64", "*.v64"};
const char* const kGenesisPatterns[] = {"*.bin", "*.md", "*.gen", "*.smd"};
const char* const kGbaPatterns[] = {"*.gba", "*.agb", "*.bin"};
const char* const kNesPatterns[] = {"*.nes"};
const char* const kGbPatterns[] = {"*.gb", "*.gbc", "*.sgb"};
const char* const kNdsPatterns[] = {"*.nds", "*.srl"};
const char* const kVbPatterns[] = {"*.vb", "*.vboy", "*.bin"};

// launcher_model_renderer_label_at reads entries 0 and 1 of this list without a count, so it must
// hold at least two names. They replace the built-in pair only where the title gives neither
// labels nor ids.
const char* const kNesRendererNames[] = {"Accelerated", "Software"};

// Takes the length from the array's type, so a count cannot drift from its list, and a plain
// pointer or nullptr does not compile.
template <typename T, size_t N>
constexpr int32_t count_of(const T (&)[N]) {
    return (int32_t)N;
}

// Folds A to Z only, independent of the locale; other characters, including bytes above 127, pass
// unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

} // namespace

// The names for profiles without a list of their own. The fallback of 4 in
// launcher_profile_screen_kind_count has to match this length.
const char* const kBuiltinScreenKinds[4] = {"Raw", "CRT", "Composite", "Trinitron"};

// Each use fills two neighbouring fields, a pointer and its count. LP_NONE fills the same two for
// an absent list, so the fields after it keep their places.
#define LP_LIST(a) a, count_of(a)
#define LP_NONE nullptr, 0

// The profiles are initialised by position, so a field added to the struct or moved within it must
// be changed in all eleven at the same place; a value that slips by one may still compile. This is
// the only profile with three pad pictures, and the only one whose medium is "Disc".
const LauncherSystemProfile kSystemProfilePsx = {
    "psx", "PLAYSTATION", "psx", "Disc", LP_LIST(kPsxButtons), "pad.tga", "pad_analog.tga", "pad_digital.tga",
    8, 1, 2, LP_LIST(kPsxPadTypes), LP_NONE, 0, 1, 2, 2, nullptr,
    {0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0},
    0, 1, nullptr, 134202257, kPsxDashboard, kPsxSettings, kConfigPanels, LP_NONE, LP_LIST(kPsxPatterns),
    "PlayStation disc image (.cue .bin .car .chd)", nullptr, 1, "brand_psx.tga", nullptr, 1};

// Uses the general pad picture and has neither a brand nor a wordmark picture, so those fields are
// null.
const LauncherSystemProfile kSystemProfileSnes = {
    "snes", "SUPER NINTENDO", nullptr, "ROM", LP_LIST(kTwelveButtons), "pad.tga", nullptr, nullptr,
    2, 0, 1, LP_NONE, LP_LIST(kSnesGamepadBindOrder), 0, 0, 1, 1, nullptr,
    {1, 3, 4, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    0, 0, nullptr, 51199, kGameController, kVideoAudioHotkeys, kConfigPanels, LP_NONE, LP_LIST(kSnesPatterns),
    "SNES ROM (.sfc .smc .fig .swc)", nullptr, 0, nullptr, nullptr, 0};

// The only profile with a wordmark picture; its brand picture is null.
const LauncherSystemProfile kSystemProfileN64 = {
    "n64", "NINTENDO 64", "n64", "ROM", LP_LIST(kN64Buttons), "pad_n64.tga", nullptr, nullptr,
    4, 0, 1, LP_NONE, LP_LIST(kN64GamepadBindOrder), 1, 0, 1, 1, nullptr,
    {1, 3, 6, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
    0, 0, nullptr, 0, kN64Dashboard, kVideoAudio, kConfigPanels, LP_NONE, LP_LIST(kN64Patterns),
    "N64 ROM (.z64 .n64 .v64)", nullptr, 0, nullptr, "wordmark_n64.tga", 0};

const LauncherSystemProfile kSystemProfileGenesis = {
    "genesis", "SEGA GENESIS", "genesis", "ROM", LP_LIST(kGenesisButtons), "pad_genesis.tga", nullptr, nullptr,
    4, 1, 1, LP_LIST(kGenesisPadTypes), LP_NONE, 0, 0, 1, 1, nullptr,
    {1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    1, 0, nullptr, 0, kGameController, kVideoAudio, kConfigPanels, LP_NONE, LP_LIST(kGenesisPatterns),
    "Sega Genesis ROM (.bin/.md/.gen/.smd)", nullptr, 0, "brand_genesis.tga", nullptr, 0};

// Brings its own five screen kinds, so the built-in four do not apply.
const LauncherSystemProfile kSystemProfileGba = {
    "gba", "GAME BOY ADVANCE", "gba", "ROM", LP_LIST(kGbaButtons), "pad_gba.tga", nullptr, nullptr,
    1, 0, 0, LP_NONE, LP_NONE, 0, 0, 1, 1, nullptr,
    {0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    0, 0, nullptr, 1013, kGameController, kGbaSettings, kConfigPanels, LP_LIST(kGbaScreenKinds),
    LP_LIST(kGbaPatterns), "Game Boy Advance ROM (.gba)", nullptr, 0, nullptr, nullptr, 0};

// The only profile with its own renderer names, so index 0 reads "Accelerated" here where other
// consoles show "Software".
const LauncherSystemProfile kSystemProfileNes = {
    "nes", "NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM", LP_LIST(kEightButtons), "pad_nes.tga", nullptr, nullptr,
    4, 0, 0, LP_NONE, LP_NONE, 0, 0, 1, 1, nullptr,
    {0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    0, 0, nullptr, 0, kGameController, kVideoAudioSystem, kConfigPanels, LP_NONE, LP_LIST(kNesPatterns),
    "NES ROM (.nes)", kNesRendererNames, 1, "brand_nes.tga", nullptr, 0};

const LauncherSystemProfile kSystemProfileGbc = {
    "gbc", "GAME BOY COLOR", "gbc", "ROM", LP_LIST(kEightButtons), "pad_gbc.tga", nullptr, nullptr,
    1, 0, 2, LP_NONE, LP_NONE, 0, 0, 1, 1, nullptr,
    {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    0, 0, nullptr, 0, kGameController, kVideoAudioSystem, kConfigPanels, LP_LIST(kGbScreenKinds),
    LP_LIST(kGbPatterns), "Game Boy Color ROM (.gbc/.gb)", nullptr, 0, "brand_gbc.tga", nullptr, 0};

// Differs from the Game Boy Color profile only in its names, its pictures and the file
// description; the button, panel, pattern and screen kind lists are the same, so a change to one
// usually belongs in both.
const LauncherSystemProfile kSystemProfileGb = {
    "gb", "GAME BOY", "gb", "ROM", LP_LIST(kEightButtons), "pad_gb.tga", nullptr, nullptr,
    1, 0, 2, LP_NONE, LP_NONE, 0, 0, 1, 1, nullptr,
    {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    0, 0, nullptr, 0, kGameController, kVideoAudioSystem, kConfigPanels, LP_LIST(kGbScreenKinds),
    LP_LIST(kGbPatterns), "Game Boy ROM (.gb/.gbc)", nullptr, 0, "brand_gb.tga", nullptr, 0};

const LauncherSystemProfile kSystemProfileNds = {
    "nds", "NINTENDO DS", "nds", "ROM", LP_LIST(kTwelveButtons), "pad_nds.tga", nullptr, nullptr,
    1, 0, 0, LP_NONE, LP_NONE, 0, 0, 0, 0, nullptr,
    {0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
    0, 0, nullptr, 0, kNdsDashboard, kNdsSettings, kConfigPanels, LP_NONE, LP_LIST(kNdsPatterns),
    "Nintendo DS ROM (.nds .srl)", nullptr, 1, "brand_nds.tga", nullptr, 0};

// Has no file patterns, and its file description is null to go with that; code that reads either
// must allow for it.
const LauncherSystemProfile kSystemProfile_smsgg = {
    "smsgg", "MASTER SYSTEM", nullptr, "ROM", LP_LIST(kTwelveButtons), "pad.tga", nullptr, nullptr,
    2, 0, 0, LP_NONE, LP_NONE, 0, 0, 0, 0, nullptr,
    {0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    0, 0, nullptr, 2047, kGameController, kVideoAudioHotkeys, kConfigPanels, LP_NONE, LP_NONE,
    nullptr, nullptr, 0, nullptr, nullptr, 0};

const LauncherSystemProfile kSystemProfile_vb = {
    "vb", "VIRTUAL BOY", nullptr, "ROM", LP_LIST(kVbButtons), "pad.tga", nullptr, nullptr,
    4, 0, 1, LP_NONE, LP_NONE, 0, 0, 1, 1, nullptr,
    {1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    0, 0, nullptr, 2047, kGameController, kVideoAudioHotkeys, kConfigPanels, LP_NONE, LP_LIST(kVbPatterns),
    "Virtual Boy ROM (.vb .vboy .bin)", nullptr, 0, nullptr, nullptr, 0};

#undef LP_LIST
#undef LP_NONE

// A null string equals nothing, not even another null.
bool lps_streq_ci(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    // The loop ends at the shorter string's terminator, so the two are equal only if both end
    // here. "GAME BOY" against "GAME BOY COLOR" stops at a terminator and a space and gives false.
    return *a == *b;
}

const LauncherSystemProfile* launcher_system_profile_named(const char* system_name) {
    struct Name {
        const char* name;
        const LauncherSystemProfile* profile;
    };
    // Holds the display name of each profile plus further names for the Genesis and the NES. Short
    // ids are not listed, so "psx" finds nothing. Because whole names are compared, the order of
    // entries does not matter as long as no name appears twice.
    static const Name kNames[] = {
        {"PLAYSTATION", &kSystemProfilePsx},
        {"SUPER NINTENDO", &kSystemProfileSnes},
        {"NINTENDO 64", &kSystemProfileN64},
        {"GENESIS", &kSystemProfileGenesis},
        {"SEGA GENESIS", &kSystemProfileGenesis},
        {"GAME BOY ADVANCE", &kSystemProfileGba},
        {"NINTENDO ENTERTAINMENT SYSTEM", &kSystemProfileNes},
        {"NINTENDO", &kSystemProfileNes},
        {"FAMICOM", &kSystemProfileNes},
        {"FAMICOM DISK SYSTEM", &kSystemProfileNes},
        {"GAME BOY COLOR", &kSystemProfileGbc},
        {"GAME BOY", &kSystemProfileGb},
        {"NINTENDO DS", &kSystemProfileNds},
        {"MASTER SYSTEM", &kSystemProfile_smsgg},
        {"VIRTUAL BOY", &kSystemProfile_vb},
    };
    if (!system_name || !*system_name) return nullptr;
    for (const Name& n : kNames)
        if (lps_streq_ci(system_name, n.name)) return n.profile;
    // An unknown name gives null like an empty one, so callers must be ready for no profile.
    return nullptr;
}

int launcher_profile_screen_kind_count(const LauncherSystemProfile* profile) {
    // Never less than 1, which launcher_model_normalise_settings needs for its upper bound of
    // count less one. The Game Boy profiles give 7, the GBA 5, and a null profile or one without a
    // list 4.
    return profile && profile->screen_kinds && profile->screen_kind_count > 0 ? profile->screen_kind_count : 4;
}
