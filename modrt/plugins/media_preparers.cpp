/*
 * Keeps a primary and an optional alternate function per id in a map built on first use. The
 * alternate is not checked, so a lookup may return an entry where it is empty; found pointers
 * survive later registrations.
 */
#include "modrt/plugins/media_preparers.h"

#include <map>
#include <utility>

#include "mods/manifest_rules.h"

namespace VAVAdadizV4 {
namespace {

std::map<std::string, MediaPreparer>& registry() {
    static std::map<std::string, MediaPreparer> preparers;
    return preparers;
}

} // namespace

bool mod_register_media_preparer(const std::string& id, MediaPreparerFunction primary,
                                 MediaPreparerFunction alternate) {
    if (!valid_mod_id(id) || !primary) return false;
    return registry().try_emplace(id, MediaPreparer{std::move(primary), std::move(alternate)}).second;
}

const MediaPreparer* mod_find_media_preparer(const std::string& id) {
    const auto found = registry().find(id);
    return found == registry().end() ? nullptr : &found->second;
}

} // namespace VAVAdadizV4
