// Turning a loosely named BIOS image into an existing file, matching a file against the
// build's BIOS backends, the retail image a first run may find near the program, and the
// text that lists what this build accepts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "codegen/bios/bios_registry.h"

// The BIOS file a player's text names: the path itself when it exists, a file of the
// same model beside it, else looked for from the executable's folder upwards. Empty for
// a null or empty text; a relative path nothing was found for comes back unchanged.
std::filesystem::path resolve_bios_path(const char* text, const char* argv0);

// The first registered backend whose image has the file's size and CRC-32, or null.
// The size is reported once the file is open, the CRC-32 once it was read whole; a file
// that cannot be opened (or is no regular file) reports neither.
const PsxBiosBackend* bios_backend_for_file(const std::filesystem::path& path, uint32_t* crc_out = nullptr,
                                            uint64_t* size_out = nullptr);

// "SCPH-1001 (512 KB), ..." for the images a player may choose, with the retail images a
// native module can be built for; "(this build ships its own BIOS)" when there are none.
std::string bios_accepted_images();

// A retail image lying near the executable that this build can use, looked for on a
// first run; empty when there is none.
std::filesystem::path discover_retail_bios_near(const char* argv0);

// The executable's folder as the last runtime BIOS choice recorded it (empty before);
// BIOS module support is asked for this folder.
const std::filesystem::path& bios_runtime_folder();
void record_bios_runtime_folder(const std::filesystem::path& folder);
