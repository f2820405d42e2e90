// The registry of media preparers, filled by native code loaded at run time; nothing in
// the program registers one. No lock: registration must not overlap a preparation.
#pragma once

#include <string>

#include "machine/exported.h"
#include "mods/seams/media_preparers.h"

namespace VAVAdadizV4 {

// False, registering nothing, for an id outside the package id rule, an empty `primary`
// or an id already taken (the first registration stays).
PSX_EXPORT bool mod_register_media_preparer(const std::string& id, MediaPreparerFunction primary,
                                            MediaPreparerFunction alternate = {});

} // namespace VAVAdadizV4
