#include "modrt/mod_plugin_audit.h"

#include <system_error>

namespace VAVAdadizV4 {

// Manifests are not read yet: a folder only has to be readable to pass.
ModPluginAudit mod_audit_registered_plugins(const std::vector<std::filesystem::path>& package_folders) {
    ModPluginAudit audit;
    for (const auto& folder : package_folders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec))
            audit.errors.push_back(folder.string() + ": not a readable package folder");
    }
    for (const auto& id : mod_registered_plugin_ids()) audit.undeclared.push_back(id);
    return audit;
}

} // namespace VAVAdadizV4
