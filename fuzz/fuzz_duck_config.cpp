// Any bytes as a DuckStation-layout pack's config.yaml, beside one real replacement image an
// alias may name. The pack must still open (config.yaml is never fatal), keep its limits in
// range, count at least the notes it shows and take aliases only inside "replacements".
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_common.h"
#include "hdassets/duck_texture_pack.h"
#include "hdassets/duck_texture_pack_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = [] {
        const std::string r = fuzz::scratch() + "/pack";
        std::filesystem::create_directories(r + "/replacements/art");
        fuzz::put("pack/replacements/art/logo.png", reinterpret_cast<const uint8_t*>("x"), 1);
        return r;
    }();
    fuzz::put("pack/config.yaml", data, size);
    DuckTexturePack* pack = nullptr;
    char err[256];
    if (duck_texture_pack_create(root.c_str(), &pack, err, sizeof err) != 1) std::abort();
    DuckTexturePackInfo info;
    duck_texture_pack_get_info(pack, &info);
    const std::string notes = info.notes;
    if (!notes.empty() && info.notes_count == 0) std::abort();
    if (pack->hash_cache_capacity > 4096 || pack->snapshot_budget > (64u << 20) || pack->decode_budget > (64u << 20))
        std::abort();
    const std::string replacements = (std::filesystem::path(root) / "replacements").string() + "/";
    for (const auto& e : pack->entries)
        if (e.path.compare(0, replacements.size(), replacements) != 0 || e.path.find("/../") != std::string::npos)
            std::abort();
    if (info.replacements != pack->entries.size() || info.duplicates != 0) std::abort();
    duck_texture_pack_destroy(pack);
    return 0;
}
