// BIOS images and registry entries for the BIOS choice tests. No retail image is used:
// an image gets the CRC-32 a test wants by solving for its last four bytes, and entries
// are registered as plain records. zlib computes every CRC-32 here, not the runtime.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/stages/start_message_box.h"
#include "codegen/bios/bios_registry.h"
#include "support/temp_dir.h"

namespace bios_test {

constexpr size_t kImageSize = 524288;

inline uint32_t zlib_crc(const std::vector<uint8_t>& bytes) {
    return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

// An image of the given size whose CRC-32 is want. The CRC of the image as a function of
// its last four bytes x is affine over GF(2): crc(x) = crc(0) ^ M x, with M invertible, so
// M x = want ^ crc(0) has one solution, found by elimination on M's columns.
inline std::vector<uint8_t> image_with_crc(uint32_t want, uint8_t seed = 1, size_t size = kImageSize) {
    std::vector<uint8_t> img(size);
    for (size_t i = 0; i + 4 < size; ++i) img[i] = static_cast<uint8_t>(i * 131u + seed * 7u + (i >> 11));
    const uLong prefix = crc32(0L, img.data(), static_cast<uInt>(size - 4));
    const auto tail_crc = [prefix](uint32_t x) {
        const uint8_t b[4] = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
        return static_cast<uint32_t>(crc32(prefix, b, 4));
    };
    const uint32_t base = tail_crc(0);
    struct Row {
        uint32_t v = 0, combo = 0;
    } basis[32];
    for (int k = 0; k < 32; ++k) {
        Row r{tail_crc(1u << k) ^ base, 1u << k};
        for (int bit = 31; bit >= 0 && r.v; --bit) {
            if (!((r.v >> bit) & 1u)) continue;
            if (!basis[bit].v) {
                basis[bit] = r;
                break;
            }
            r.v ^= basis[bit].v;
            r.combo ^= basis[bit].combo;
        }
    }
    uint32_t rest = want ^ base, x = 0;
    for (int bit = 31; bit >= 0; --bit) {
        if (!((rest >> bit) & 1u)) continue;
        if (!basis[bit].v) throw std::runtime_error("CRC system without a solution");
        rest ^= basis[bit].v;
        x ^= basis[bit].combo;
    }
    for (int i = 0; i < 4; ++i) img[size - 4 + i] = static_cast<uint8_t>(x >> (8 * i));
    if (zlib_crc(img) != want) throw std::runtime_error("forged CRC does not hold");
    return img;
}

inline std::filesystem::path write_image(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(p.parent_path());
    vdz_test::write_bytes(p, bytes);
    return p;
}

// A registry entry as a BIOS module or the build's own BIOS would describe itself.
struct Entry {
    PsxBiosImageInfo image{};
    PsxBiosBackend backend{};
    Entry(const char* name, uint32_t crc, bool builtin = false, uint32_t size = kImageSize) {
        image.image_id = name;
        image.size = size;
        image.crc32 = crc;
        image.bundled = builtin ? 1 : 0;
        backend.image = &image;
    }
    Entry(const Entry&) = delete;
};

// Records the boxes start-up would show, information and warning apart.
struct Boxes {
    static inline std::vector<std::pair<std::string, std::string>> warnings, information;
    static void warn(const char* t, const char* m) { warnings.emplace_back(t, m); }
    static void inform(const char* t, const char* m) { information.emplace_back(t, m); }

    Boxes() {
        warnings.clear();
        information.clear();
        prev_warn_ = psx::app::set_warning_box(&warn);
        prev_info_ = psx::app::set_information_box(&inform);
    }
    ~Boxes() {
        psx::app::set_warning_box(prev_warn_);
        psx::app::set_information_box(prev_info_);
    }
    Boxes(const Boxes&) = delete;

  private:
    psx::app::WarningBoxFn prev_warn_ = nullptr, prev_info_ = nullptr;
};

// A BIOS-module toolchain beside a program folder that module support accepts (the
// builder itself is given by the test); the compiler is the one on PATH.
inline std::filesystem::path fake_toolchain(const std::filesystem::path& root, const std::string& builder,
                                            const std::string& python) {
    const std::filesystem::path tc = root / "overlay_toolchain";
    std::filesystem::create_directories(tc / "python/bin");
    std::filesystem::create_symlink(python, tc / "python/bin/python3");
    vdz_test::write_file(tc / "bios_module_build.py", builder);
    vdz_test::write_file(tc / "vavadadiz-bios", "");
    return tc;
}

} // namespace bios_test
