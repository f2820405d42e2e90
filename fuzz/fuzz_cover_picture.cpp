// The downloaded-cover check over any file: the PNG header and the JPEG marker walk must
// stay inside the file, and an accepted picture must have sides in the usable range.
#include <cstdint>
#include <cstdlib>

#include "fuzz_common.h"
#include "launcher/media/cover_art.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::put("cover.jpg", data, size);
    int w = -1, h = -1;
    const int ok = launcher_cover_check_file(path.c_str(), &w, &h);
    if (ok && (w < 64 || w > 4096 || h < 64 || h > 4096)) std::abort();
    if (!ok && (w != 0 || h != 0)) std::abort();
    return 0;
}
