// The one owner of the player's mod packages: the catalog of package versions under the
// mods root, the player's choices and their state file. Operations return a boolean and
// write an optional error text (the last argument) only when they fail. The manager takes
// no lock: one thread at a time.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "mods/mod_records.h"
#include "machine/exported.h"
#include "mods/mod_resolution.h"
#include "mods/seams/media_preparers.h"

namespace VAVAdadizV4 {

// Package versions of one id, by version text.
using ModVersions = std::map<std::string, ModPackage>;
// (package id, feature id, resource id).
using ModResourceKey = std::tuple<std::string, std::string, std::string>;

class ModPackageManager {
  public:
    // Generated default path of a feature resource.
    std::map<ModResourceKey, std::filesystem::path> generated_resource_defaults;
    std::filesystem::path root;
    // What the last scan could not take in, one line each; the caller reports them.
    std::vector<std::string> ignored_manifests;
    // The package folders among those that did not load, each with its reason, for the
    // launcher's list of packages the player has to mend.
    struct LoadFailure {
        std::string folder;
        std::string reason;
    };
    std::vector<LoadFailure> load_failures;
    std::map<std::string, ModVersions> catalog; // an id is present only with a version
    std::map<std::string, ModSelection> selections;
    std::map<std::string, bool> quick_mods; // "<package id>/<feature id>"
    std::map<std::string, std::filesystem::path> sources;
    // The state file that the last load_state failed on, while it is there: the next save
    // to that path first sets it aside, so the part of it read into memory never takes its
    // place. Empty after a good load and after that save (const towards the choices).
    mutable std::filesystem::path unreadable_state;

    explicit ModPackageManager(std::filesystem::path root);

    // Reads and validates one manifest.toml into `package`. On failure `*error` (when given)
    // is one line: the path as passed, ": ", the message. A file that does not parse leaves
    // `package` untouched; any later failure leaves it half filled, for the caller to drop.
    // Never throws.
    static bool read_manifest(const std::filesystem::path& path, ModPackage& package, std::string* error = nullptr);

    // Catalog. set_root empties the catalog, the selections, the source bindings and the
    // generated defaults; the quick-mod flags stay.
    void set_root(const std::filesystem::path& new_root);
    std::filesystem::path installed_root() const;
    // Rebuilds the catalog: migrates a legacy "packages" folder, then reads "bundled" and
    // "installed" (an installed version replaces a bundled one of the same id and version).
    // A manifest that does not read, or does not match its folders, is left out with a line
    // in ignored_manifests; only a folder listing that fails makes it fail ("cannot scan
    // packages: ...").
    bool scan(std::string* error = nullptr);
    bool scan_root(const std::filesystem::path& folder, ModPackageOrigin origin, std::string* error = nullptr);
    // Moves "packages"/id/version into "installed"; failures go to ignored_manifests.
    void migrate_legacy_root();

    // Installs the package version a ZIP archive holds as installed/<id>/<version> and
    // files it in the catalog at once; the choices stay as they are. A failure leaves the
    // catalog and the installed folder as they were, and no staging folder behind it.
    bool install_archive(const std::filesystem::path& archive, std::string* package_id = nullptr,
                         std::string* version = nullptr, std::string* error = nullptr);

    // Selected versions: the named version, or the highest installed one by semantic
    // order. The pointers live until the catalog changes.
    const ModPackage* selected_package(const std::string& package_id) const;
    const ModFeature* selected_feature(const std::string& package_id, const std::string& feature_id) const;
    // Ids of selections with no version in the catalog at all, in id order.
    std::vector<std::string> dormant_selections() const;

    // The selection state file, root/"state.toml", published through "state.toml.tmp".
    // load_state replaces selections, quick_mods and sources; a missing file is an empty
    // state. Failures read "<state file>: <reason>".
    bool save_state(std::string* error = nullptr) const;
    bool load_state(std::string* error = nullptr);
    bool quick_visible(const std::string& package_id, const std::string& feature_id) const;
    // Records the flag and saves; on failure the flags are as they were.
    bool set_quick_visible(const std::string& package_id, const std::string& feature_id, bool visible,
                           std::string* error = nullptr);

    // What is in force: the stored choices with every cross-package feature requirement
    // followed. Lists that are given are appended to: the features switched on that way,
    // and one diagnostic (and its message) per requirement that cannot be met.
    std::map<std::string, ModSelection> effective_selections(
        std::vector<ModResolution::ImplicitFeature>* implicit = nullptr,
        std::vector<ModResolution::Diagnostic>* diagnostics = nullptr,
        std::vector<std::string>* errors = nullptr) const;
    // Read from the stored choices; the requirement walk does not count, except in
    // feature_implicitly_enabled (on only through another package's requirement).
    bool feature_enabled(const std::string& package_id, const std::string& feature_id) const;
    bool feature_implicitly_enabled(const std::string& package_id, const std::string& feature_id) const;
    std::string feature_option_value(const std::string& package_id, const std::string& feature_id,
                                     const std::string& option_id) const;
    // The same, read from the choices that `resolution` was resolved from.
    std::string feature_option_value(const ModResolution& resolution, const std::string& package_id,
                                     const std::string& feature_id, const std::string& option_id) const;

    // Editing the choices. Each change is checked against the selected version; a change
    // that a feature requirement or constraint refuses leaves the choices as they were
    // (an empty selection made for an untouched package stays). Nothing is saved here.
    // set_enabled and set_option are for legacy versions; feature-style ones go per feature.
    bool set_enabled(const std::string& package_id, bool enabled, std::string* error = nullptr);
    bool select_version(const std::string& package_id, const std::string& version, std::string* error = nullptr);
    bool set_option(const std::string& package_id, const std::string& option_id, const std::string& value,
                    std::string* error = nullptr);
    // Switching on brings what the feature requires; switching off (or a new value) turns
    // off what no longer has what it requires.
    bool set_feature_enabled(const std::string& package_id, const std::string& feature_id, bool enabled,
                             std::string* error = nullptr);
    bool set_feature_option(const std::string& package_id, const std::string& feature_id,
                            const std::string& option_id, const std::string& value, std::string* error = nullptr);
    // Binds an existing file or folder (as the resource's format asks) as given; a resource
    // with a shared source binds the source, for every resource that names it.
    bool set_feature_resource_path(const std::string& package_id, const std::string& feature_id,
                                   const std::string& resource_id, const std::filesystem::path& path,
                                   std::string* error = nullptr);
    // Records root joined with `relative` (plain elements only) made absolute; the folder
    // need not exist.
    bool set_generated_feature_resource_default(const std::string& package_id, const std::string& feature_id,
                                                const std::string& resource_id,
                                                const std::filesystem::path& relative,
                                                std::string* error = nullptr);
    std::filesystem::path generated_resource_default(const std::string& package_id, const std::string& feature_id,
                                                     const std::string& resource_id) const;

    // Whether a resource's conditions hold in the stored choices, and which file or folder
    // it uses: the player's binding (or the shared source's), the package's own default
    // when it stays inside the package folder, or the generated default. Never an error:
    // false or an empty path.
    bool feature_resource_active(const std::string& package_id, const std::string& feature_id,
                                 const std::string& resource_id) const;
    std::filesystem::path feature_resource_path(const std::string& package_id, const std::string& feature_id,
                                                const std::string& resource_id) const;

    // Deletes an installed version's folder and its catalog entry, unless it is bundled, in
    // use, or needed by an active package. The selections stay as they are.
    bool remove_version(const std::string& package_id, const std::string& version, std::string* error = nullptr);

    // The plan for one game image (texts compared byte for byte with the packages'
    // targets), or with ok false the reasons none can be made: every problem in the
    // packages or the choices is one text in `errors`, never an exception. A built-in
    // resolver's exception reaches the caller. With skip_prepared_media, packages that
    // name a media preparer add no resources and no overlays cut from one (a preview
    // before their media are prepared).
    ModResolution resolve(const std::string& game_id, const std::string& exe_sha256, const std::string& disc_sha256,
                          bool skip_prepared_media) const;

    // Runs the registered preparer of every selected package aimed at `game_id`, once per
    // feature that is on, and binds what each produced to its declared, verified output,
    // as the player's choice. All or nothing: on failure the choices stay as they were
    // (files a preparer wrote stay too). Saves nothing.
    PSX_EXPORT bool prepare_resources(const std::string& game_id, const std::filesystem::path& disc_path,
                                      const std::filesystem::path& cache_dir, std::string* error = nullptr,
                                      bool use_alternate = false, const ModPrepareProgress& progress = {});
    // Whether the stored choices need the whole disc image's SHA-256 before they resolve:
    // a package with a feature on builds a derived disc, or is aimed only at exact images.
    PSX_EXPORT bool needs_disc_digest(const std::string& game_id, const std::string& exe_sha256) const;
};

// Takes the developer-channel features out of a package with everything they own; false
// when no feature is left.
bool strip_developer_features(ModPackage& package);

// True for a version with exactly one feature, the implied "legacy" one.
bool is_legacy_version(const ModPackage& package);

} // namespace VAVAdadizV4
