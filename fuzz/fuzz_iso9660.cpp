// ISO9660 lookup over a cooked image whose sectors from 16 on are the input.
#include <vector>

#include "devices/disc/iso_reader.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The 32768 zero bytes put the input's first byte at the start of sector 16.
    std::vector<uint8_t> image(16 * 2048, 0);
    image.insert(image.end(), data, data + size);
    const std::string path = fuzz::put("image.iso", image.data(), image.size());
    PS1::ISOReader r;
    if (!r.Open(path)) return 0;
    std::vector<uint8_t> buf(64 * 1024);
    // Results are ignored: these spellings vary case, separator, leading slash and depth, and end
    // with an empty path.
    for (const char* p : {"SYSTEM.CNF", "/system.cnf", "MOVIE/INTRO.STR", "MOVIE\\INTRO.STR", "A/B/C.DAT", ""})
        (void)r.ReadFile(p, buf.data(), buf.size());
    const std::vector<PS1::ISOFileEntry> root = r.ListFiles("");
    // Names the image itself supplies go back into the lookups, for at most eight entries an
    // input.
    for (size_t i = 0; i < root.size() && i < 8; ++i) {
        const PS1::ISOFileEntry& e = root[i];
        if (e.directory) (void)r.ListFiles(e.name);
        (void)r.GetFileSize(e.name);
        (void)r.ReadFile(e.name, buf.data(), 4096);
    }
    return 0;
}
