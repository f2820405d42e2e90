// The shard libraries a cache holds in one tier of one game, as the generator lays them out:
// not the build's copy among the sources, nor a companion of PGXP-tracked copies.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vdz_test {

// Those whose file name starts with prefix (a load address, say), in no particular order.
inline std::vector<std::filesystem::path> shard_libraries(const std::filesystem::path& cache, const std::string& game,
                                                          const std::string& tier, const std::string& prefix = "") {
    std::vector<std::filesystem::path> found;
    const std::filesystem::path dir = cache / game / tier;
    if (!std::filesystem::is_directory(dir)) return found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && e.path().extension() == ".so" &&
            e.path().parent_path().parent_path().filename() != "src" && name.find(".pgxp") == std::string::npos &&
            name.rfind(prefix, 0) == 0)
            found.push_back(e.path());
    }
    return found;
}

} // namespace vdz_test
