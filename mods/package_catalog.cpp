// The catalog of package versions on disk: "bundled" and "installed" under the mods root,
// a legacy "packages" folder moved into "installed", and developer-channel content kept out.
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "mods/mod_package_manager.h"

namespace VAVAdadizV4 {

namespace fs = std::filesystem;

namespace {

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Calls `visit` with each folder directly inside `folder` (a link to a folder counts), in
// listing order, until it returns false. False when a visit stopped the walk, or with
// `listing` set when the listing could not be opened or stepped through.
bool each_folder(const fs::path& folder, std::error_code& listing, const std::function<bool(const fs::path&)>& visit) {
    listing.clear();
    fs::directory_iterator it(folder, listing);
    const fs::directory_iterator end;
    while (!listing && it != end) {
        std::error_code type_error; // a dangling link is no folder
        if (it->is_directory(type_error) && !visit(it->path())) return false;
        it.increment(listing);
    }
    return !listing;
}

} // namespace

ModPackageManager::ModPackageManager(fs::path root_path) : root(std::move(root_path)) {}

void ModPackageManager::set_root(const fs::path& new_root) {
    root = new_root;
    catalog.clear();
    selections.clear();
    sources.clear();
    generated_resource_defaults.clear();
}

fs::path ModPackageManager::installed_root() const { return root / "installed"; }

bool ModPackageManager::scan(std::string* error) {
    catalog.clear();
    ignored_manifests.clear();
    load_failures.clear();
    migrate_legacy_root();
    if (!scan_root(root / "bundled", ModPackageOrigin::bundled, error)) return false;
    return scan_root(installed_root(), ModPackageOrigin::installed, error);
}

bool ModPackageManager::scan_root(const fs::path& folder, ModPackageOrigin origin, std::string* error) {
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (status.type() == fs::file_type::not_found || ec) return true;

    const auto take_version = [&](const fs::path& id_folder, const fs::path& version_folder) {
        const fs::path manifest = version_folder / "manifest.toml";
        std::error_code missing;
        if (fs::symlink_status(manifest, missing).type() == fs::file_type::not_found) return true;
        ModPackage package;
        std::string why;
        const auto refuse = [&](std::string line) {
            // The line begins with the manifest's path; the reason is what follows it.
            const std::string lead = manifest.string() + ": ";
            std::string reason = line.rfind(lead, 0) == 0 ? line.substr(lead.size()) : line;
            load_failures.push_back({version_folder.string(), std::move(reason)});
            ignored_manifests.push_back(std::move(line));
            return true;
        };
        if (!read_manifest(manifest, package, &why)) return refuse(std::move(why));
        if (id_folder.filename().native() != package.id || version_folder.filename().native() != package.version)
            return refuse(manifest.string() + ": package path does not match manifest id/version");
        if (!strip_developer_features(package)) return true;
        package.origin = origin;
        const std::string id = package.id, version = package.version;
        catalog[id][version] = std::move(package);
        return true;
    };

    std::error_code listing;
    const bool whole = each_folder(folder, listing, [&](const fs::path& id_folder) {
        return each_folder(id_folder, listing,
                           [&](const fs::path& version_folder) { return take_version(id_folder, version_folder); });
    });
    if (!whole) return fail(error, "cannot scan packages: " + listing.message());
    return true;
}

void ModPackageManager::migrate_legacy_root() {
    const fs::path legacy = root / "packages";
    std::error_code ec;
    const fs::file_status status = fs::status(legacy, ec);
    if (status.type() == fs::file_type::not_found || ec) return;
    const fs::path installed = installed_root();

    // False when the version is still only in the legacy folder.
    const auto migrate_version = [&](const fs::path& version_folder, const fs::path& id, const fs::path& version) {
        std::error_code ignored;
        std::error_code check;
        // A check that cannot tell counts as a failure: a copy must not be deleted on a guess.
        const bool bundled = fs::exists(root / "bundled" / id / version, check);
        if (check) return false;
        const fs::path target = installed / id / version;
        const bool taken = bundled || fs::exists(target, check);
        if (check) return false;
        if (taken) {
            fs::remove_all(version_folder, ignored);
            return true;
        }
        fs::create_directories(target.parent_path(), check);
        if (check) return false;
        fs::rename(version_folder, target, check);
        if (!check) return true;
        fs::copy(version_folder, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, check);
        if (check) {
            // A partial copy would pass for a migrated version next time, and the legacy
            // copy, the only whole one, would be deleted.
            fs::remove_all(target, ignored);
            return false;
        }
        fs::remove_all(version_folder, ignored);
        return true;
    };

    int failed = 0;
    bool every_listing = true;
    std::error_code listing;
    const bool legacy_listed = each_folder(legacy, listing, [&](const fs::path& id_folder) {
        std::error_code inner;
        if (!each_folder(id_folder, inner, [&](const fs::path& version_folder) {
                if (!migrate_version(version_folder, id_folder.filename(), version_folder.filename())) ++failed;
                return true;
            }))
            every_listing = false;
        return true;
    });
    if (!legacy_listed) every_listing = false;

    if (failed == 0 && every_listing) {
        fs::remove_all(legacy, ec);
        return;
    }
    ignored_manifests.push_back(legacy.string() + ": could not migrate " + std::to_string(failed) +
                                " package version(s) to " + installed.string() + "; the old catalog was left in place");
}

bool strip_developer_features(ModPackage& package) {
    std::set<std::string> developer;
    for (const ModFeature& feature : package.features)
        if (feature.channel == ModChannel::developer) developer.insert(feature.id);
    if (!developer.empty()) {
        const auto owned = [&](const auto& entry) { return developer.contains(entry.feature); };
        std::erase_if(package.features, [&](const ModFeature& feature) { return developer.contains(feature.id); });
        std::erase_if(package.options, owned);
        std::erase_if(package.constraints, owned);
        std::erase_if(package.requirements, owned);
        std::erase_if(package.patches, owned);
        std::erase_if(package.overlays, owned);
        std::erase_if(package.plugins, owned);
        std::erase_if(package.resources, owned);
    }
    return !package.features.empty();
}

} // namespace VAVAdadizV4
