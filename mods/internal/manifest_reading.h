// What the parts of the manifest reader share: the three ways a key is read, the
// failure of a check, the format_version gates and the tables read after the package
// table. Private to mods/.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <toml.hpp>

#include "mods/manifest_rules.h"
#include "mods/mod_records.h"

namespace VAVAdadizV4 {

// A check of the reader failed; what() is the message that follows "<path>: ".
struct ManifestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Required: missing or of another type ends the reading with toml11's error.
template <class T>
T required_key(const toml::value& table, const std::string& key) {
    return toml::find<T>(table, key);
}

// Optional, strict: absent gives the fallback; present must hold the type.
template <class T>
T strict_key(const toml::value& table, const std::string& key, const T& fallback) {
    if (!table.contains(key)) return fallback;
    return toml::find<T>(table, key);
}

// Optional, lenient: absent or of another type gives the fallback. toml11 3.7's
// find_or swallows the type error itself (pinned by the manifest tests).
template <class T>
T lenient_key(const toml::value& table, const std::string& key, const T& fallback) {
    return T(toml::find_or(table, key, fallback));
}

// An entry of an array of tables that is something else ends the reading with toml11's
// type error. Each entry is checked as it is reached, so an earlier entry's own failure
// is the one reported.
inline const toml::value& table_entry(const toml::value& entry) {
    (void)entry.as_table();
    return entry;
}

// Throws the construct's message when the package's format_version predates it.
inline void require_format_version(const ModPackage& package, ManifestConstruct construct) {
    const ManifestVersionGate& gate = manifest_version_gate(construct);
    if (package.format_version < gate.min_version) throw ManifestError(gate.message);
}

// toml11 explains an error over several lines with a source excerpt; an error line of
// the mod system is one line. Trims every line, drops the blank and gutter-only ones,
// joins the rest with a blank and turns every run of blanks and control bytes into one.
std::string fold_to_one_line(std::string_view message);

// Fills `conditions` from the entry's when_option/when_value pair and its `when` table,
// each naming an option of `feature` among `options` with a value it accepts. Messages
// begin with `entry_name` ("resource", "patch", ...).
void read_conditions(const toml::value& entry, const std::vector<ModOption>& options, const std::string& feature,
                     ModConditions& conditions, std::string_view entry_name);

// Throws "<entry_name> has unknown field: <key>" for the first key, in byte order, that
// is not in `allowed`. A value that is not a table ends the reading with toml11's error.
void refuse_unknown_keys(const toml::value& table, std::initializer_list<std::string_view> allowed,
                         std::string_view message_head);

// The entries of an array-of-tables key, each checked to be a table as it is reached;
// empty when the key is absent.
const toml::array& entries_of(const toml::value& root, const std::string& key);

// True when the package names its features itself (the root has `feature`).
inline bool is_feature_style(const toml::value& root) { return root.contains("feature"); }

bool has_feature(const ModPackage& package, const std::string& id);

// Parts of step 10, in the order it runs them.
void read_features_options_resources(const toml::value& root, ModPackage& package);
void read_constraints_requirements(const toml::value& root, ModPackage& package);
void read_patches(const toml::value& root, ModPackage& package);
void read_overlays_plugins_derived_discs(const toml::value& root, ModPackage& package);

// The tables that follow the package table (step 10 of reading a manifest): features,
// options and resources, constraints and requirements, patches, then overlays, plugins,
// derived discs and the host-only check. Throws ManifestError or toml11's errors.
void read_feature_owned_tables(const toml::value& root, ModPackage& package);

} // namespace VAVAdadizV4
