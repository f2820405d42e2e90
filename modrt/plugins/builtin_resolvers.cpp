/*
 * Keeps resolvers by id in one map that is built on first use, so registration works even from a
 * library's constructor. Lookups return a pointer into a map node: later registrations leave it
 * valid, clearing does not.
 */
#include "modrt/plugins/builtin_resolvers.h"

#include <map>
#include <utility>

#include "mods/manifest_rules.h"

namespace VAVAdadizV4 {
namespace {

std::map<std::string, ModBuiltinResolver>& registry() {
    static std::map<std::string, ModBuiltinResolver> resolvers;
    return resolvers;
}

} // namespace

bool mod_register_builtin_resolver(const std::string& id, ModBuiltinResolver resolver) {
    if (!valid_mod_id(id) || !resolver) return false;
    return registry().try_emplace(id, std::move(resolver)).second;
}

void mod_clear_builtin_resolvers_for_tests() { registry().clear(); }

const ModBuiltinResolver* mod_find_builtin_resolver(const std::string& id) {
    const auto found = registry().find(id);
    return found == registry().end() ? nullptr : &found->second;
}

} // namespace VAVAdadizV4
