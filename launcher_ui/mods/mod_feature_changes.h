// Switching one mod feature on or off, walking the player through the files a newly
// enabled feature requires, storing a chosen file or folder, and folder URLs for the
// desktop's opener. Messages go to the model's mod_status.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_c_api.h"

struct LauncherModel;

// List order of features: group, feature name, package id, feature id (byte order).
bool mod_feature_less(const OstrelLauncherCModFeature& a, const OstrelLauncherCModFeature& b);
// Switches the feature through the provider; after switching on, asks for its first
// required file without a path. The BIOS status is refreshed in every case.
void change_mod_feature(LauncherModel* m, const OstrelLauncherCModFeature* feature, bool enabled);
// Opens one picker for the first required resource without a path at or after start; each
// stored pick moves on to the next, a cancel ends the chain with a message.
void prompt_missing_mod_resources(LauncherModel* m, const char* package_id, const char* feature_id, int start);

// Called after a resource pick: path is null when cancelled; applied when stored.
using ModResourceDone = std::function<void(const char* path, bool applied)>;
// Opens the file or folder picker the resource asks for and stores the pick.
void pick_mod_feature_resource(LauncherModel* m, const char* package_id, const char* feature_id,
                               const OstrelLauncherCModResource* resource, ModResourceDone done);
// The resource's comma-separated patterns, empty pieces dropped.
std::vector<std::string> mod_resource_patterns(const char* patterns);
// Whether the resource names a folder (kind "directory" or "folder").
bool mod_resource_is_folder(const OstrelLauncherCModResource* resource);

// True with the file: URL when path names an existing folder; false with the reason
// otherwise. Never throws.
bool launcher_directory_url(const char* path, std::string* url, std::string* error);
