// The order of a plan's lists and the canonical text whose SHA-256 names the plan: the
// derived-disc cache file, the isolated save scope and what netplay peers compare, so
// every byte of it is fixed. Shared inside mods/; pure functions that never throw.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mods/mod_records.h"
#include "mods/mod_resolution.h"

namespace VAVAdadizV4 {

// SHA-256 of the bytes as 64 lowercase hex characters.
std::string fingerprint_text(const std::string& bytes);
// Two lowercase hex characters per byte, no separators.
std::string hex_bytes(const std::vector<std::uint8_t>& bytes);
// The one-byte range at `address`, as "main_exe:0x1f0-0x1f1".
std::string byte_resource(ModPatchTarget target, std::uint64_t address);
// True only for the canonical decimal text of an int64: "0", or an optional "-" and a
// non-zero digit first; no "+", blanks or leading zeros. `out` is unusable after false.
bool parse_canonical_int64(const std::string& text, std::int64_t& out);

// One package's applicable entries, stably sorted by `order` (equal keys keep manifest
// order). Orders are never compared across packages.
void sort_by_plan_order(std::vector<const ModPatch*>& patches);
void sort_by_plan_order(std::vector<const ModOverlay*>& overlays);
void sort_by_plan_order(std::vector<const ModPlugin*>& plugins);
// A sparse write's fields by ascending offset, before the write joins the plan.
void sort_fields_by_offset(ModResolution::Write& write);

// The text that the fingerprint hashes, one line-feed-ended line each: the disc digest
// as given, then each package with a feature that is not host-only (id@version, its
// features' states and option values as `selections` has them, defaults where it has
// none), then the writes, overlays, derived discs, non-host-only plugins and resources
// of `plan`, in plan order.
std::string canonical_plan_text(const std::string& source_disc_sha256,
                                const std::map<std::string, ModSelection>& selections, const ModResolution& plan);

} // namespace VAVAdadizV4
