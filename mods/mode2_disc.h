// Files of the ISO 9660 volume inside a verified "psx-mode2" donor: its canonical bytes,
// 2336 per sector (subheader, then user data). A view only; the caller keeps the bytes
// alive. Malformed structures, extents outside the view and Form 2 sectors give false.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/exported.h"

namespace VAVAdadizV4 {

struct ModMode2Disc {
    static constexpr std::uint64_t kSectorBytes = 2336;
    // Largest directory or file looked at.
    static constexpr std::uint32_t kMaxExtentBytes = 16u << 20;

    const std::uint8_t* data = nullptr; // null: no donor
    std::uint64_t size = 0;

    // "system.cnf", "/SYSTEM.CNF" or "MOVIE\\INTRO.STR": case-blind, the version
    // suffix of the record ignored; "." and ".." are refused, not resolved. Both outputs
    // are 0 unless it succeeds.
    PSX_EXPORT bool find(const std::string& path, std::uint32_t& first_sector, std::uint32_t& byte_size) const;
    // The whole file; `out` is empty unless it succeeds.
    PSX_EXPORT bool read(const std::string& path, std::vector<std::uint8_t>& out) const;
};

} // namespace VAVAdadizV4
