// A mods root in a temporary folder, the runtime initialised over it with a disc identity
// that hashes whole files through OpenSSL (apart from the program's SHA-256), and packages
// put straight into the runtime's catalog.
#pragma once

#include <cstdint>
#include <filesystem>
#include <openssl/evp.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modrt/disc/disc_identity.h"
#include "modrt/hooks/mod_counters.h"
#include "modrt/plan/mod_runtime.h"
#include "modrt/plan/runtime_mods.h"
#include "support/temp_dir.h"

namespace modrt_test {

namespace fs = std::filesystem;
using namespace VAVAdadizV4;
using Bytes = std::vector<uint8_t>;

inline std::string sha256_hex(const Bytes& bytes) {
    uint8_t digest[32];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

inline Bytes slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }
inline Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Hashes the named file whole; "" for an empty path.
inline ModDiscIdentity file_identity() {
    ModDiscIdentity identity;
    identity.content_sha256 = [](const fs::path& image, std::string& digest, std::string* error) {
        digest.clear();
        if (image.empty()) return true;
        try {
            digest = sha256_hex(vdz_test::read_bytes(image));
            return true;
        } catch (const std::exception&) {
            if (error) *error = "cannot fingerprint image: " + image.string();
            return false;
        }
    };
    return identity;
}

inline uint64_t counter(const char* name) {
    const char* names[128];
    uint64_t values[128];
    const int n = psx_mod_counters_snapshot(names, values, nullptr, 128, nullptr);
    for (int i = 0; i < n && i < 128; ++i)
        if (std::string(names[i]) == name) return values[i];
    return 0;
}

// "<dir>/mods" beside a disc image of `sectors` 2352-byte sectors ("disc.bin": sync bytes,
// then a pattern no two nearby bytes share), with the runtime initialised over it for game "GAME".
struct RuntimeFixture {
    vdz_test::TempDir dir;
    fs::path mods = dir / "mods";
    fs::path disc = dir / "disc.bin";
    Bytes disc_bytes;

    explicit RuntimeFixture(int sectors = 4) {
        fs::create_directories(mods);
        disc_bytes.resize(size_t(sectors) * 2352);
        for (size_t i = 0; i < disc_bytes.size(); ++i) disc_bytes[i] = uint8_t((i * 7 + i / 251) & 0xFF);
        for (size_t s = 0; s < disc_bytes.size(); s += 2352) { // the sync pattern of a raw sector
            disc_bytes[s] = disc_bytes[s + 11] = 0;
            for (size_t k = 1; k < 11; ++k) disc_bytes[s + k] = 0xFF;
        }
        vdz_test::write_bytes(disc, disc_bytes);
        mod_runtime_set_disc_identity(file_identity());
        std::string error;
        EXPECT_TRUE(mod_runtime_initialize(mods, "GAME", 0x80010000u, "", error)) << error;
    }

    RuntimeMods& rt() { return runtime_mods(); }

    void add(const ModPackage& package) { rt().packages.catalog[package.id][package.version] = package; }
    // A legacy package's switch.
    void enable(const std::string& id) { rt().packages.selections[id].enabled = true; }

    bool commit(std::string& error, bool local = true) { return mod_runtime_commit(disc.string(), error, local); }
};

inline ModPackage package(const std::string& id, const std::string& feature = "f") {
    ModPackage p;
    p.id = id;
    p.version = "1.0.0";
    ModFeature f;
    f.id = feature;
    f.default_enabled = true;
    p.features.push_back(f);
    p.targets.push_back({"*", "", ""});
    return p;
}

// A legacy package (one implied feature, switched on) whose derived disc comes from `patch`.
inline ModPackage derived_disc_package(const std::string& id, const fs::path& patch, uint64_t output_size,
                                       const std::string& output_sha256) {
    ModPackage p = package(id, "legacy");
    p.features[0].legacy = true;
    ModDerivedDisc d;
    d.patch = patch;
    d.patch_sha256 = sha256_hex(vdz_test::read_bytes(patch));
    d.output_size = int64_t(output_size);
    d.output_sha256 = output_sha256;
    p.derived_discs.push_back(d);
    return p;
}

} // namespace modrt_test
