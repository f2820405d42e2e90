// The readers take paths, so each input is written to a file in a private
// scratch folder first. The folder lives under the current directory
// (scripts/fuzz.sh runs each target inside a run folder that it removes) and
// is removed again when the target ends normally.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

inline const std::string& scratch() {
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::current_path() / "vdz-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    static const bool cleanup = [] {
        return std::atexit([] {
                   std::error_code ec;
                   std::filesystem::remove_all(scratch(), ec);
               }) == 0;
    }();
    (void)cleanup;
    return dir;
}

inline std::string put(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = scratch() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

} // namespace fuzz
