// Lookups and reads inside a Mode-2 donor's canonical bytes. The input is the volume from
// sector 16 on (2336 bytes a sector); the system area before it is supplied here and a
// partial last sector is padded, so short inputs still reach the directory walk.
#include <cstdint>
#include <vector>

#include "mods/mode2_disc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kSector = VAVAdadizV4::ModMode2Disc::kSectorBytes;
    std::vector<uint8_t> view(16 * kSector, 0);
    view.insert(view.end(), data, data + size);
    view.resize((view.size() + kSector - 1) / kSector * kSector, 0);
    // An exact-size copy, so the sanitizer sees any read past the end.
    const std::vector<uint8_t> exact(view);
    const VAVAdadizV4::ModMode2Disc disc{exact.data(), exact.size()};
    std::vector<uint8_t> out;
    for (const char* path : {"SYSTEM.CNF", "/system.cnf", "MOVIE/INTRO.STR", "MOVIE\\INTRO.STR", "A/B/C/D.DAT",
                             "SLUS_000.01", "", "MOVIE"}) {
        uint32_t first = 0, bytes = 0;
        (void)disc.find(path, first, bytes);
        (void)disc.read(path, out);
    }
    return 0;
}
