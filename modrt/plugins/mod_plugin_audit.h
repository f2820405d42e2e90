// Audit of the native mod plugins registered in this process against the packages'
// manifests: a plugin no manifest declares can never run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace VAVAdadizV4 {

struct ModPluginAudit {
    std::vector<std::string> undeclared_ids;  // registered, declared by no manifest read, in id order
    std::vector<std::string> declared_ids;    // sorted, without repeats
    std::vector<std::string> manifest_errors; // one line per problem, in the order met
    std::uint64_t manifests = 0;              // manifests read successfully
};

// Walks each root for "manifest.toml" files; filesystem problems become error lines.
ModPluginAudit mod_audit_registered_plugins(const std::vector<std::filesystem::path>& roots);
std::vector<std::string> mod_registered_plugin_ids();

} // namespace VAVAdadizV4
