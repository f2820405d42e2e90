/*
 * Judges short manifest texts (ids, web addresses, hashes) and tells which format_version a
 * construct needs. The text checks look only at their argument and return a plain bool, leaving
 * the error wording to the caller. The version gates live in one constant table, indexed directly
 * by the enumeration value. A compile-time check ties the row order to the enumeration, so a
 * lookup needs no search.
 */
#include "mods/manifest_rules.h"

#include <array>
#include <string_view>

namespace VAVAdadizV4 {

namespace {

// A new construct needs a row at its own position in the enumeration and a larger array size.
// Raising the size without adding the row leaves a zeroed last row, which the check below refuses.
constexpr std::array<ManifestVersionGate, 18> kGates{{
    {ManifestConstruct::replace_from, 2, "replace_from requires format_version 2"},
    {ManifestConstruct::constraints, 3, "constraints require format_version 3"},
    {ManifestConstruct::typed_encodings, 3, "typed MIPS encodings and omit_when_default require format_version 3"},
    {ManifestConstruct::requires_feature_constraint, 4, "requires_feature constraints require format_version 4"},
    {ManifestConstruct::sparse_fields, 4, "sparse patch fields require format_version 4"},
    {ManifestConstruct::when_integer, 4, "when_integer requires format_version 4"},
    {ManifestConstruct::overlay_when_feature, 4, "overlay when_feature requires format_version 4"},
    {ManifestConstruct::resources, 5, "resources require format_version 5"},
    {ManifestConstruct::plugins, 5, "plugins require format_version 5"},
    {ManifestConstruct::feature_channel, 6, "per-feature channel requires format_version 6"},
    {ManifestConstruct::requirements, 7, "requirements require format_version 7"},
    {ManifestConstruct::verified_media, 8, "verified media requires format_version 8"},
    {ManifestConstruct::media_preparation, 9, "media preparation requires format_version 9 and a valid provider id"},
    {ManifestConstruct::source_bindings, 9, "source bindings require format_version 9"},
    {ManifestConstruct::conditional_resources, 10, "conditional resources require format_version 10"},
    {ManifestConstruct::resource_overlays, 10, "resource overlays require format_version 10"},
    {ManifestConstruct::feature_vsync, 11, "feature vsync requires format_version 11"},
    {ManifestConstruct::host_only_plugins, 11, "plugin netplay = \"host_only\" requires format_version 11"},
}};

// Exchanging the rows of resources (7) and plugins (8), for example, makes this false and stops
// the build.
constexpr bool rows_follow_the_enumeration() {
    for (std::size_t i = 0; i < kGates.size(); ++i)
        if (static_cast<std::size_t>(kGates[i].construct) != i) return false;
    return true;
}
static_assert(rows_follow_the_enumeration(), "one gate row per construct, in enumeration order");

} // namespace

bool valid_mod_id(const std::string& id) {
    if (id.empty() || id.size() > 96 || id.front() == '.' || id.back() == '.') return false;
    for (char c : id) {
        // Explicit ranges keep the result independent of the locale; bytes outside ASCII fail
        // whether char is signed or not.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool valid_web_url(const std::string& url) {
    const std::string_view u = url;
    return u.starts_with("https://") || u.starts_with("http://");
}

// Empty text fails, so a caller with an optional hash has to test for empty first.
bool is_lowercase_sha256(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::span<const ManifestVersionGate> manifest_version_gates() { return kGates; }

// The reference is into the constant table and stays valid for the whole run.
const ManifestVersionGate& manifest_version_gate(ManifestConstruct construct) {
    return kGates[static_cast<std::size_t>(construct)];
}

} // namespace VAVAdadizV4
