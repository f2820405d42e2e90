/*
 * Collects the plugin ids declared by readable manifests under the given roots, then reports which
 * registered ids are missing from that set. Problems become error lines and the audit goes on, so
 * one bad manifest or folder does not end it.
 */
#include "modrt/plugins/mod_plugin_audit.h"

#include <set>
#include <system_error>

#include "mods/mod_package_manager.h"

namespace VAVAdadizV4 {
namespace fs = std::filesystem;

namespace {
void audit_manifest(const fs::path& path, std::set<std::string>& declared, ModPluginAudit& audit) {
    ModPackage package;
    std::string error;
    // A manifest that fails to read declares nothing, so its plugins can show up as undeclared as
    // well.
    if (!ModPackageManager::read_manifest(path, package, &error)) {
        audit.manifest_errors.push_back(path.string() + ": " + error);
        return;
    }
    ++audit.manifests;
    for (const auto& plugin : package.plugins) declared.insert(plugin.id);
}
} // namespace

ModPluginAudit mod_audit_registered_plugins(const std::vector<fs::path>& roots) {
    ModPluginAudit audit;
    std::set<std::string> declared;
    for (const auto& root : roots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) {
            audit.manifest_errors.push_back(root.string() + ": not a directory");
            continue;
        }
        fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
        const fs::recursive_directory_iterator end;
        // Construction and increment report through ec instead of throwing; either failure ends
        // this root's walk, keeps the ids found so far and adds one line below.
        while (!ec && it != end) {
            std::error_code status_ec;
            if (it->path().filename() == "manifest.toml" && fs::is_regular_file(it->path(), status_ec))
                audit_manifest(it->path(), declared, audit);
            it.increment(ec);
        }
        if (ec) audit.manifest_errors.push_back(root.string() + ": " + ec.message());
    }
    audit.declared_ids.assign(declared.begin(), declared.end());
    for (const auto& id : mod_registered_plugin_ids())
        if (!declared.count(id)) audit.undeclared_ids.push_back(id);
    return audit;
}

} // namespace VAVAdadizV4
