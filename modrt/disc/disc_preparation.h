// The disc side of a plan before it is installed: stock overlay ranges proven, the derived
// disc built once per plan fingerprint, texture packs validated; after it, the sector
// indexes the disc layer looks writes and overlays up in.
#pragma once

#include <filesystem>
#include <string>

#include "modrt/plan/runtime_mods.h"
#include "modrt/disc/xdelta_decoder.h"

namespace VAVAdadizV4 {

// Every overlay with an expected stock SHA-256 hashes to it on the measured disc. On failure
// rt.last_error says which.
bool verify_stock_overlays(RuntimeMods& rt, const ModResolution& plan);

// The plan's derived disc in mods/cache, built when missing; `path` is empty when the plan
// has none. The decoder runs under `wait`.
bool prepare_derived_disc(RuntimeMods& rt, const ModResolution& plan, std::filesystem::path& path,
                          const DecoderWait& wait);

// The file that holds the measured disc's bytes: a cue sheet's first FILE, else the path
// itself. Empty on failure, with rt.last_error set.
std::filesystem::path raw_image_path(RuntimeMods& rt);
// A cue sheet's first usable FILE entry beside it; empty with *error set when it has none.
std::filesystem::path cue_source_file(const std::filesystem::path& cue, std::string* error);

bool valid_cached_disc(const std::filesystem::path& file, const ModResolution::DerivedDisc& disc);

void build_disc_index(RuntimeMods& rt);

// The texture packs of one feature pass the HD texture validator; verdicts are cached per
// (game id, pack path) unless `force`.
bool texture_install_check(RuntimeMods& rt, const ModPackage& package, const std::string& feature,
                           std::string* error, bool force);
// The cached verdict on one pack folder for a texture game id, checked when missing.
bool texture_install_verdict(const std::string& texture_game_id, const std::string& path, std::string& message);
// Forgets every verdict, so the next read checks again.
void drop_texture_install_verdicts();
// The pack root a valid verdict accepted for this chosen folder (the folder itself, or a pack
// inside it): the folder the HD texture session must open. Empty when none was validated.
std::string validated_texture_pack_root(const std::string& chosen);

} // namespace VAVAdadizV4
