/*
 * Gives the config tests scratch folders, whole-file reads and writes, and small executable images
 * made from a few header fields. A test usually creates a TempDir, joins names to it and passes
 * the paths to the write helpers, which create parent folders on the way. Images from make_exe
 * reach the disk through write_bytes. The writers throw on failure, while read_file gives an empty
 * string for a file it cannot open.
 */
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace config_test {

namespace fs = std::filesystem;

// A fresh folder under the system temp dir, removed with its contents.
class TempDir {
  public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string.
        std::string tmpl = (fs::temp_directory_path() / "vdz-config-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        // Resolves links in the temp path, so tests can compare it with resolved paths.
        path_ = fs::canonical(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        // Restores the owner's rights first, in case a test took them away. The error_code forms
        // keep the destructor from throwing.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    // A copy would delete the folder a second time, while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& rel) const { return path_ / rel; }

  private:
    fs::path path_;
};

inline void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

inline void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PS-X EXE built in memory: 2048-byte header and `size` image bytes.
struct ExeSpec {
    std::uint32_t entry = 0x80010000;
    std::uint32_t load = 0x80010000;
    std::uint32_t size = 0x800;
    std::uint32_t bss = 0;
    std::uint32_t bss_size = 0;
    std::uint32_t stack = 0x801FFF00;
    std::string magic = "PS-X EXE";
    std::uint8_t fill = 0;
};

inline void put32(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v) {
    // Lowest byte first: 0x80010000 is stored as 00 00 01 80.
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::vector<std::uint8_t> make_exe(const ExeSpec& s) {
    // Widened before adding, so a huge size cannot wrap in 32 bits. The header is zeroed next,
    // leaving the fill in the image only.
    std::vector<std::uint8_t> b(0x800 + std::size_t{s.size}, s.fill);
    std::fill(b.begin(), b.begin() + 0x800, 0);
    for (std::size_t i = 0; i < 8 && i < s.magic.size(); ++i) b[i] = static_cast<std::uint8_t>(s.magic[i]);
    put32(b, 0x10, s.entry);
    put32(b, 0x18, s.load);
    put32(b, 0x1C, s.size);
    put32(b, 0x28, s.bss);
    put32(b, 0x2C, s.bss_size);
    put32(b, 0x38, s.stack);
    return b;
}

} // namespace config_test
