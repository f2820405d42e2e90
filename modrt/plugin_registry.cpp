/*
 * Keeps one process-wide map from plugin id to callback, built on first use, which registration
 * fills and the two queries read. The map is sorted by key, which gives the id list its order.
 */
#include "modrt/plugin_registry.h"

#include <map>

#include "modrt/mod_plugin_audit.h"
#include "mods/manifest_rules.h"

namespace VAVAdadizV4 {
namespace {

struct RegisteredPlugin {
    ModPluginCallback vblank = nullptr;

    bool has_anything() const { return vblank != nullptr; }
};

std::map<std::string, RegisteredPlugin>& registry() {
    static std::map<std::string, RegisteredPlugin> plugins;
    return plugins;
}

} // namespace

bool mod_register_vblank_plugin(const std::string& id, ModPluginCallback callback) {
    if (!valid_mod_id(id) || !callback) return false;
    // The arguments are checked first because operator[] creates a record for an id it does not
    // hold yet.
    RegisteredPlugin& plugin = registry()[id];
    if (plugin.vblank) return false;
    plugin.vblank = callback;
    return true;
}

bool mod_plugin_registered(const std::string& id) {
    const auto found = registry().find(id);
    return found != registry().end() && found->second.has_anything();
}

std::vector<std::string> mod_registered_plugin_ids() {
    std::vector<std::string> ids;
    for (const auto& [id, plugin] : registry())
        if (plugin.has_anything()) ids.push_back(id);
    return ids;
}

void mod_clear_plugins_for_tests() { registry().clear(); }

} // namespace VAVAdadizV4
