// What the parts of the manifest reader share: the three ways a key is read, the
// failure of a check, the format_version gates and the tables read after the package
// table. Private to mods/.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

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

// The tables that follow the package table (step 10 of reading a manifest): features,
// options and resources, constraints and requirements, patches, then overlays, plugins,
// derived discs and the host-only check. Throws ManifestError or toml11's errors.
void read_feature_owned_tables(const toml::value& root, ModPackage& package);

} // namespace VAVAdadizV4
