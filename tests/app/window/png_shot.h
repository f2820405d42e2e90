// A picture the program or a test saved as PNG, read back as 8-bit RGB for pixel checks.
#pragma once

#include <stb/stb_image.h>

#include <cstddef>
#include <filesystem>

namespace vdz_test {

class PngShot {
public:
    explicit PngShot(const std::filesystem::path& path) {
        int n = 0;
        px_ = stbi_load(path.c_str(), &w, &h, &n, 3);
    }
    ~PngShot() { stbi_image_free(px_); }
    PngShot(const PngShot&) = delete;
    PngShot& operator=(const PngShot&) = delete;

    bool loaded() const { return px_ != nullptr; }
    // The pixel's red, green and blue.
    const unsigned char* at(int x, int y) const {
        return px_ + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
    }

    int w = 0, h = 0;

private:
    unsigned char* px_ = nullptr;
};

} // namespace vdz_test
