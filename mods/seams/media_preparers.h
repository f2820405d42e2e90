// Media preparers: native code loaded at run time that derives a package's verified
// resources from media the player owns. prepare_resources calls them through this
// contract; the registry behind mod_find_media_preparer is the mod runtime's
// (modrt/plugins/media_preparers.cpp), where native code registers them.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "mods/mod_records.h"

namespace VAVAdadizV4 {

// A fraction (-1: unknown) and a message; false asks to cancel.
using ModPrepareProgress = std::function<bool(float fraction, const std::string& message)>;

// What one run of a preparer for one feature is given; read only.
struct ModPrepareContext {
    const ModPackage* package = nullptr; // the selected version
    std::string feature_id;
    std::filesystem::path disc_path;        // the disc image that will run
    std::filesystem::path cache_dir;        // where prepared files may go
    std::filesystem::path mods_root_parent;
    std::map<std::string, std::filesystem::path> inputs; // an unbound optional input has an empty path
    ModPrepareProgress progress;                          // may be empty
};

// Fills `outputs` (output resource id to the produced file) and returns true, or returns
// false with the reason in `error`. Both start empty.
using MediaPreparerFunction = std::function<bool(const ModPrepareContext& context,
                                                 std::map<std::string, std::filesystem::path>& outputs,
                                                 std::string& error)>;

struct MediaPreparer {
    MediaPreparerFunction primary;
    MediaPreparerFunction alternate; // may be empty
};

// The registered preparer of that id, or null. Read without a lock: registration must
// not overlap a preparation.
const MediaPreparer* mod_find_media_preparer(const std::string& id);

} // namespace VAVAdadizV4
