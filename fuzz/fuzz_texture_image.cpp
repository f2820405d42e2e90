// Replacement image bytes of every shape through the image gate with a 64 MiB budget. A
// probe and a decode must agree; an accepted image must have the sides the probe read and
// exactly width x height x 4 bytes of pixels; a refused one must leave the image empty and
// say why.
#include <cstdlib>
#include <string>

#include "hdassets/texture_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kBudget = size_t{64} << 20;
    TextureImageProbe probe;
    std::string probe_error;
    const bool probed = texture_image_probe(data, size, kBudget, probe, probe_error);
    DecodedTextureImage image;
    std::string error;
    const bool decoded = texture_image_decode(data, size, kBudget, image, error);
    if (decoded) {
        if (!probed || !error.empty()) std::abort();
        if (image.width != probe.width || image.height != probe.height) std::abort();
        if (image.width < 1 || image.height < 1 || image.width > 8192 || image.height > 8192) std::abort();
        if (image.pixels.size() != size_t{image.width} * image.height * 4) std::abort();
        // Touch every byte so a short buffer shows.
        unsigned sum = 0;
        for (uint8_t b : image.pixels) sum += b;
        if (sum == 0xFFFFFFFFu) std::abort();
    } else {
        if (error.empty() || image.width || image.height || !image.pixels.empty()) std::abort();
        if (!probed && error != probe_error) std::abort();
    }
    return 0;
}
