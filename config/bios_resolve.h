#pragma once
#include <filesystem>
#include <string>

namespace VAVAdadizV4 {

// Stem of the file name, cut after its last '-', upper-cased:
// "openbios-scph1001.bin" and "SCPH1001.BIN" both give "SCPH1001".
std::string bios_model_token(const std::filesystem::path& file);

// A .bin or .rom file (any case) whose model token equals `token`.
bool bios_name_matches(const std::filesystem::path& file, const std::string& token);

// A loosely named BIOS image turned into an existing file: the path itself
// when it names one, else a file of the same model in its folder or in the
// "bios" folder inside it; the path unchanged when nothing matches.
std::filesystem::path resolve_bios_rom(const std::filesystem::path& path);

} // namespace VAVAdadizV4
