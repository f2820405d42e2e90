// The registry of built-in resolvers, filled by native code loaded at run time; nothing in
// the program registers one. No lock: registration must not overlap a resolve.
#pragma once

#include <string>

#include "machine/exported.h"
#include "mods/seams/resolve_registries.h"

namespace VAVAdadizV4 {

// False, registering nothing, for an id outside the package id rule, an empty resolver or
// an id already taken (the first registration stays).
PSX_EXPORT bool mod_register_builtin_resolver(const std::string& id, ModBuiltinResolver resolver);
void mod_clear_builtin_resolvers_for_tests();

} // namespace VAVAdadizV4
