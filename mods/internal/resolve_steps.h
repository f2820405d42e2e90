// The steps of resolve after the package checks, one file each: a package's patch writes,
// its derived discs, overlays, plugins and resources, and the checks over the whole plan.
// Private to mods/ and its tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "mods/donor_media.h"
#include "mods/mod_package_manager.h"
#include "mods/mod_resolution.h"

namespace VAVAdadizV4 {

using ActivePackages = std::map<std::string, const ModPackage*>;

// The effective selection of a package, or the empty one.
const ModSelection& selection_or_empty(const std::map<std::string, ModSelection>& selections,
                                       const std::string& package_id);

// The patches of a declarative package that apply under `selection`, as guarded writes in
// plan order. A patch whose value cannot be encoded gives one error and no write.
void append_patch_writes(const ModPackage& package, const ModSelection& selection,
                         std::vector<ModResolution::Write>& writes, std::vector<std::string>& errors);

// What one package of the plan loop adds besides its writes. `loader` is the package's
// own: verified bytes are loaded once while it is processed.
struct PackageContributions {
    const ModPackageManager& manager;
    const ActivePackages& active;
    const std::map<std::string, ModSelection>& selections;
    const ModPackage& package;
    const ModSelection& selection;
    ModResourceLoader& loader;
    bool skip_prepared_media;

    void derived_discs(ModResolution& plan) const;
    void overlays(ModResolution& plan) const;
    void plugins(ModResolution& plan) const;
    void resources(ModResolution& plan) const;
};

// The single derived-disc provider, plugin duplicates, the write shape, and colliding
// writes and overlays. Dropped items leave their lists; every problem is an error.
void check_whole_plan(ModResolution& plan);

} // namespace VAVAdadizV4
