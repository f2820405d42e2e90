// Manifests as tables of rows: each row's text is written to manifest.toml in a folder of
// its own (with any payload files beside it) and read back; a refused row must report
// exactly "<path>: <message>" on one line.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mods/mod_package_manager.h"
#include "support/temp_dir.h"

namespace mods_test {

// A refusal worded by toml11, not by the reader.
inline const std::string kTomlError = "<toml>";

// Lowercase SHA-256 texts: of "abc" (FIPS 180-2, appendix B.1) and a made-up disc digest.
inline const std::string kSha256Abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
inline const std::string kDiscSha(64, 'd');

// The package table at `version` with `root_keys` (lines of root keys), one target (with
// an exact disc digest when asked) and then `tables`.
inline std::string manifest(int version, const std::string& tables, const std::string& root_keys = "",
                            bool disc_digest = false) {
    std::string text = "format_version = " + std::to_string(version) +
                       "\nid = \"pkg\"\nversion = \"1.0.0\"\nname = \"Package\"\nauthor = \"Someone\"\n"
                       "description = \"Does things\"\n" + root_keys;
    text += "[[target]]\ngame_id = \"SLUS-00001\"\n";
    if (disc_digest) text += "disc_sha256 = \"" + kDiscSha + "\"\n";
    return text + tables;
}

// One feature "f" (and a second, "g"), for feature-style rows.
inline const std::string kFeatureF = "[[feature]]\nid = \"f\"\nname = \"F\"\n";
inline const std::string kFeatureG = "[[feature]]\nid = \"g\"\nname = \"G\"\n";

struct PayloadFile {
    std::string name; // relative to the package folder; a name ending in "/" makes a folder
    std::string bytes;
};

struct ManifestRow {
    std::string name;
    std::string text;
    // The message after "<path>: "; empty: accepted; kTomlError: toml11's. "{dir}" stands
    // for the row's package folder.
    std::string error;
    std::function<void(const VAVAdadizV4::ModPackage&)> check = nullptr;
    std::vector<PayloadFile> files = {};
};

inline void run_rows(const std::vector<ManifestRow>& rows) {
    namespace fs = std::filesystem;
    vdz_test::TempDir dir;
    int n = 0;
    for (const ManifestRow& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = dir / ("row" + std::to_string(n++));
        fs::create_directories(folder);
        for (const PayloadFile& file : row.files) {
            if (!file.name.empty() && file.name.back() == '/')
                fs::create_directories(folder / file.name);
            else
                vdz_test::write_file(folder / file.name, file.bytes);
        }
        const fs::path path = folder / "manifest.toml";
        vdz_test::write_file(path, row.text);
        VAVAdadizV4::ModPackage package;
        std::string error;
        bool ok = false;
        ASSERT_NO_THROW(ok = VAVAdadizV4::ModPackageManager::read_manifest(path, package, &error));
        if (row.error.empty()) {
            EXPECT_TRUE(ok) << error;
            EXPECT_TRUE(error.empty());
            EXPECT_EQ(package.directory, folder);
            if (ok && row.check) row.check(package);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        if (row.error == kTomlError) {
            const std::string prefix = path.string() + ": ";
            ASSERT_GT(error.size(), prefix.size()) << error;
            EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
        } else {
            std::string want = row.error;
            if (const auto at = want.find("{dir}"); at != std::string::npos) want.replace(at, 5, folder.string());
            EXPECT_EQ(error, path.string() + ": " + want);
        }
    }
}

} // namespace mods_test
