// Rules that every part of a manifest shares: the id rule, the web address rule, the
// SHA-256 text form, and the lowest format_version of each construct.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace VAVAdadizV4 {

inline constexpr std::int64_t kManifestFormatVersionMin = 1;
inline constexpr std::int64_t kManifestFormatVersionMax = 11;

// 1 to 96 bytes of a-z, 0-9, "-", "." and "_", neither first nor last byte ".".
bool valid_mod_id(const std::string& id);
// Begins with "https://" or "http://", byte for byte; the rest is not looked at.
bool valid_web_url(const std::string& url);
// Exactly 64 characters of 0-9 and a-f.
bool is_lowercase_sha256(const std::string& text);

// Every construct that a later format_version brought in.
enum class ManifestConstruct {
    replace_from,
    constraints,
    typed_encodings,
    requires_feature_constraint,
    sparse_fields,
    when_integer,
    overlay_when_feature,
    resources,
    plugins,
    feature_channel,
    requirements,
    verified_media,
    media_preparation,
    source_bindings,
    conditional_resources,
    resource_overlays,
    feature_vsync,
    host_only_plugins,
};

struct ManifestVersionGate {
    ManifestConstruct construct;
    std::uint32_t min_version;
    const char* message; // reported when an older manifest uses the construct
};

// One row per construct, in the order of ManifestConstruct.
std::span<const ManifestVersionGate> manifest_version_gates();
const ManifestVersionGate& manifest_version_gate(ManifestConstruct construct);

} // namespace VAVAdadizV4
