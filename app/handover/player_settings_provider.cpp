/*
 * Shows the player settings to the launcher as two extra features appended to a wrapped mod table.
 * Callbacks that name the settings package answer from the setting rows and the shared provider
 * state; other packages go to the wrapped table with the same ctx. The callbacks reach that table
 * through one static provider, so an install has to come before any of them runs. A set checks the
 * value, re-reads the file, changes one setting, saves, and only then updates the value on
 * display. A refused set leaves its reason in the shared state, where the error callback finds it.
 */
#include "app/handover/player_settings_provider.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/player_setting_values.h"
#include "config/player_settings.h"
#include "config/player_settings_baseline.h"
#include "config/toml_text.h"
#include "config/user_settings.h"

namespace VAVAdadizV4 {

namespace {

// Goes into the diagnostic text of both features, so it is shown without anything having failed.
constexpr const char* kNotice =
    "Saved immediately. Applies on the next game launch; command-line and environment overrides still win.";
constexpr const char* kInvalidValue = "That setting value is not valid.";
constexpr const char* kFileInvalid = "Settings file changed and is invalid. Fix it before saving.";
constexpr const char* kSaveFailed = "Could not save settings.toml.";

struct Provider {
    // Borrowed, not owned: it has to stay valid for as long as the launcher may call the wrapper.
    OstrelLauncherCModProvider* mod = nullptr; // the table being wrapped
    // Copied whole, so operations that the install does not replace still lead straight to the
    // mod's own functions.
    OstrelLauncherCModProvider table{};        // the copy the launcher gets
};
Provider s_provider;

struct Feature {
    const char* id;
    const char* name;
    const char* group;
};
// The order sets the index after the mod's features, and the callbacks add a literal 2 for the
// length: a new entry needs both changed.
constexpr Feature kFeatures[] = {
    {"general", "Startup and input preferences", "General"},
    {"display", "Advanced graphics", "Display"},
};

// N comes from the array itself, so a longer text is cut to N-1 characters and still ends in NUL.
// Passing the text through "%s" keeps a percent sign in it from being read as a format.
template <std::size_t N>
void put(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

// A null package id is not ours and goes on to the mod table.
bool is_package(const char* package_id) { return package_id && std::strcmp(package_id, kPlayerSettingsPackage) == 0; }

// "" for anything but the two features; no row has that group.
const char* group_of_feature(const char* feature_id) {
    if (!feature_id) return "";
    for (const Feature& f : kFeatures)
        if (std::strcmp(feature_id, f.id) == 0) return f.group;
    return "";
}

// A page lists its dedicated-field settings first, then its extra settings, each in
// table order.
std::vector<const PlayerSettingSpec*> rows_of_group(const char* group) {
    std::vector<const PlayerSettingSpec*> rows;
    for (const PlayerSettingSpec& row : kExistingPlayerSettings)
        if (std::strcmp(row.group, group) == 0) rows.push_back(&row);
    for (const PlayerSettingSpec& row : kExtraPlayerSettings)
        if (std::strcmp(row.group, group) == 0) rows.push_back(&row);
    return rows;
}

// Each non-empty suffix starts with a space because it is appended directly after the full stop of
// the description.
const char* description_suffix(const PlayerSettingSpec& row, const std::string& id) {
    if (id == "video.fast_boot")
        return " Skips the boot animation only; kernel initialization and executable loading still run.";
    if (id == "video.bios_hle")
        return " Computes supported BIOS kernel services in the host; this is separate from skipping the animation.";
    if (id == "memcard.dir") return " Explicit per-card paths still take precedence.";
    if (row.kind == PlayerSettingKind::Resolution) return " Use native,720p,1080p,4k,display,1x-32x or a fixed height.";
    return "";
}

// Returns 0, the callbacks' failure value, so a caller can store the reason and leave in one
// statement.
int fail(const char* text) {
    player_settings_provider_state().error_text = text;
    return 0;
}

// A settings error hides the mod's own until the next set clears it. The pointer refers to the
// shared string, so it holds only until that text changes. The mod's error operation is optional,
// hence the test.
const char* player_settings_error(void* ctx) {
    const std::string& error = player_settings_provider_state().error_text;
    if (!error.empty()) return error.c_str();
    if (s_provider.mod->error) return s_provider.mod->error(ctx);
    return "";
}

int player_settings_count(void* ctx) { return s_provider.mod->feature_count(ctx) + 2; }

// The mod's features keep their indexes and ours follow. With 3 mod features, index 3 is
// "general", 4 is "display" and 5 returns 0. The base is asked for on each call, so a changed mod
// count shifts ours along with it.
int player_settings_feature(void* ctx, int index, OstrelLauncherCModFeature* out) {
    const int base = s_provider.mod->feature_count(ctx);
    if (index < base) return s_provider.mod->feature_get(ctx, index, out);
    if (!out || index >= base + 2) return 0;
    const Feature& f = kFeatures[index - base];
    std::memset(out, 0, sizeof *out);
    put(out->id, f.id);
    put(out->package_id, kPlayerSettingsPackage);
    put(out->name, f.name);
    put(out->group, f.group);
    put(out->diagnostic, kNotice);
    out->enabled = 1;
    // Counted with the same row list that the option callback indexes, so each index below this
    // count has an option.
    out->option_count = static_cast<std::int32_t>(rows_of_group(f.group).size());
    return 1;
}

void fill_option(const PlayerSettingSpec& row, OstrelLauncherCModOption* out) {
    const std::string id = player_setting_id(row);
    std::memset(out, 0, sizeof *out);
    put(out->id, id.c_str());
    put(out->label, row.label);
    put(out->group, row.group);
    put(out->value, player_settings_provider_state().values[id].c_str());
    std::snprintf(out->description, sizeof out->description,
                  "Saved to [%s] %s. Applies next launch. Explicit command-line/environment overrides win.%s",
                  row.section, row.key, description_suffix(row, id));
    switch (row.kind) {
        case PlayerSettingKind::Bool: out->kind = OSTREL_LAUNCHER_OPTION_BOOLEAN; break;
        case PlayerSettingKind::Choice:
            out->kind = OSTREL_LAUNCHER_OPTION_CHOICE;
            out->choice_count = 1;
            // One choice more than there are commas: "a,b,c" has two commas and gives 3.
            for (const char* c = row.choices; *c; ++c) out->choice_count += *c == ',';
            break;
        case PlayerSettingKind::Int:
            out->kind = OSTREL_LAUNCHER_OPTION_INTEGER;
            out->minimum = static_cast<std::int64_t>(row.min);
            out->maximum = static_cast<std::int64_t>(row.max);
            out->step = 1;
            break;
        // Resolution settings land here too: they are edited as free text and checked only when
        // set.
        default: out->kind = OSTREL_LAUNCHER_OPTION_TEXT; break;
    }
}

int player_settings_option(void* ctx, const char* package_id, const char* feature_id, int index,
                           OstrelLauncherCModOption* out) {
    if (!is_package(package_id)) return s_provider.mod->feature_option_get(ctx, package_id, feature_id, index, out);
    const std::vector<const PlayerSettingSpec*> rows = rows_of_group(group_of_feature(feature_id));
    // The negative test comes first because the cast to an unsigned type would otherwise turn -1
    // into a huge index.
    if (!out || index < 0 || static_cast<std::size_t>(index) >= rows.size()) return 0;
    fill_option(*rows[static_cast<std::size_t>(index)], out);
    return 1;
}

int player_settings_choice(void* ctx, const char* package_id, const char* feature_id, const char* option_id, int index,
                           OstrelLauncherCModChoice* out) {
    if (!is_package(package_id)) {
        // The install does not demand this operation from the mod, so it may be null; the other
        // forwarded ones are called untested.
        if (!s_provider.mod->feature_choice_get) return 0;
        return s_provider.mod->feature_choice_get(ctx, package_id, feature_id, option_id, index, out);
    }
    if (!option_id || !out || index < 0) return 0;
    const PlayerSettingSpec* row = player_setting_named(option_id);
    if (!row || row->kind != PlayerSettingKind::Choice) return 0;
    const char* begin = row->choices;
    // Skips one comma per index. For "a,b,c", index 1 starts at "b" and ends at the second comma;
    // index 2 has no comma after it and runs to the end of the string; index 3 finds no third
    // comma and returns 0.
    for (int i = 0; i < index; ++i) {
        begin = std::strchr(begin, ',');
        if (!begin) return 0;
        ++begin;
    }
    const char* end = std::strchr(begin, ',');
    const std::string choice(begin, end ? static_cast<std::size_t>(end - begin) : std::strlen(begin));
    std::memset(out, 0, sizeof *out);
    put(out->value, choice.c_str());
    put(out->label, choice.c_str());
    return 1;
}

// The two features can be switched on but never off.
int player_settings_enable(void* ctx, const char* package_id, const char* feature_id, int enabled) {
    if (!is_package(package_id)) return s_provider.mod->feature_enable(ctx, package_id, feature_id, enabled);
    return enabled != 0 ? 1 : 0;
}

// Re-reads the file so that hand edits made while the launcher runs survive; what the
// record does not hold (comments, unknown keys) is not written back.
int player_settings_set(void* ctx, const char* package_id, const char* feature_id, const char* option_id,
                        const char* value) {
    PlayerSettingsProviderState& state = player_settings_provider_state();
    // Cleared before the package is looked at, so an old settings error cannot mask one the mod
    // reports for this call.
    state.error_text.clear();
    if (!is_package(package_id))
        return s_provider.mod->feature_set_option(ctx, package_id, feature_id, option_id, value);
    if (!option_id || !value) return fail(kInvalidValue);
    const PlayerSettingSpec* row = player_setting_named(option_id);
    // The setting has to belong to the page it is set from. An unknown feature has the group "",
    // which matches no row, so it is refused here as well.
    if (!row || std::strcmp(row->group, group_of_feature(feature_id)) != 0) return fail(kInvalidValue);
    const std::string text = value;
    if (!player_setting_valid(*row, text)) return fail(kInvalidValue);
    // TOML cannot carry it: the writer would drop it after replacing the file.
    if (find_invalid_utf8(text) != std::string::npos) return fail(kInvalidValue);

    UserSettings saved = load_user_settings(state.settings_path);
    // Stops before the save, which would otherwise replace the player's damaged but repairable
    // file with what little was read from it.
    if (saved.parse_failed) return fail(kFileInvalid);
    player_setting_typed_set(saved, option_id, text);
    if (!save_user_settings(state.settings_path, saved)) return fail(kSaveFailed);
    // Reached only after a successful save, so after a failure the launcher still shows the
    // earlier value.
    state.values[option_id] = text;
    return 1;
}

// Lists exactly the operations the wrapper calls without a test. The error and choice operations
// may be missing, since their callbacks check for null.
bool wrappable(const OstrelLauncherCModProvider* mod) {
    return mod && mod->feature_count && mod->feature_get && mod->feature_option_get && mod->feature_set_option &&
           mod->feature_enable;
}

} // namespace

// The mod must not be the table returned by an earlier call, or the wrapper would forward to
// itself without end. The copy comes before the replacements, which it would otherwise overwrite.
// A later install refills the same static table, so a pointer already handed out then serves the
// new mod.
OstrelLauncherCModProvider* player_settings_provider_install(OstrelLauncherCModProvider* mod) {
    if (!wrappable(mod)) return mod;
    s_provider.mod = mod;
    s_provider.table = *mod;
    s_provider.table.error = player_settings_error;
    s_provider.table.feature_count = player_settings_count;
    s_provider.table.feature_get = player_settings_feature;
    s_provider.table.feature_option_get = player_settings_option;
    s_provider.table.feature_choice_get = player_settings_choice;
    s_provider.table.feature_enable = player_settings_enable;
    s_provider.table.feature_set_option = player_settings_set;
    return &s_provider.table;
}

OstrelLauncherCModProvider* player_settings_provider_install() {
    return player_settings_provider_install(mod_runtime_launcher_provider());
}

} // namespace VAVAdadizV4
