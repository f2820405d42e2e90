// Audit of the native mod plugins this program carries against the packages' manifests.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace VAVAdadizV4 {

struct ModPluginAudit {
    std::vector<std::string> undeclared; // registered here, declared by no manifest
    std::vector<std::string> declared;   // plugin ids the manifests declare
    std::vector<std::string> errors;     // one per folder or manifest that failed to read
    std::size_t manifests = 0;           // manifests read
};

ModPluginAudit mod_audit_registered_plugins(const std::vector<std::filesystem::path>& package_folders);
std::vector<std::string> mod_registered_plugin_ids();

} // namespace VAVAdadizV4
