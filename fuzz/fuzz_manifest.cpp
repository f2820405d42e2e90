// manifest.toml: the whole reader, in a package folder that holds one overlay payload
// ("p.bin", the bytes "abc") and one derived-disc patch ("d.vcdiff"), so mutations reach
// the payload and patch checks too. A refusal must be one line that starts with the
// path; an accepted package must hold what the reader promises resolve.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_common.h"
#include "mods/manifest_queries.h"
#include "mods/mod_package_manager.h"

namespace {

using namespace VAVAdadizV4;

// Works on the path text alone and does not consult the disk. Normalising matters: for folder /m,
// the file /m/a/../../x is first a/../../x, which starts harmlessly with a, and only then becomes
// ../x and is refused.
bool inside(const std::filesystem::path& folder, const std::filesystem::path& file) {
    const std::filesystem::path relative = file.lexically_relative(folder).lexically_normal();
    // The empty test must come first, since an empty path has no first element to read.
    return !relative.empty() && *relative.begin() != ".." && !relative.is_absolute();
}

// Each entry must name a feature declared in the same package.
template <class Entry>
void check_features(const ModPackage& p, const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
        bool found = false;
        for (const ModFeature& f : p.features) found = found || f.id == e.feature;
        if (!found) std::abort();
    }
}

void check_accepted(const ModPackage& p, const std::filesystem::path& folder) {
    if (p.features.empty() || p.targets.empty()) std::abort();
    if (p.format_version < 1 || p.format_version > 11) std::abort();
    check_features(p, p.options);
    check_features(p, p.resources);
    check_features(p, p.patches);
    check_features(p, p.overlays);
    check_features(p, p.plugins);
    check_features(p, p.requirements);
    for (const ModOption& o : p.options)
        if (!valid_option_value(o, o.default_value)) std::abort();
    for (const ModPatch& q : p.patches) {
        if (q.expected.empty() || q.address < 0) std::abort();
        // An empty replacement is allowed; any other must be as long as the bytes it stands in
        // for.
        if (!q.replace.empty() && q.replace.size() != q.expected.size()) std::abort();
        const auto length = static_cast<std::int64_t>(q.expected.size());
        // The end may equal 2^32: address 0xFFFFFFFC with 4 bytes passes, with 5 it aborts.
        if (q.target == ModPatchTarget::main_exe && q.address + length > (std::int64_t{1} << 32)) std::abort();
        // A disc patch may not cross a sector: at offset 2350 of a 2352-byte raw sector, 2 bytes
        // fit and 3 do not. User data follows the same rule with 2048.
        if (q.target == ModPatchTarget::disc_raw && q.address % 2352 + length > 2352) std::abort();
        if (q.target == ModPatchTarget::disc_user && q.address % 2048 + length > 2048) std::abort();
        for (const ModPatchField& f : q.fields)
            if (f.offset < 0 || f.offset >= length) std::abort();
    }
    for (const ModOverlay& o : p.overlays) {
        if (o.size < 1 || o.offset < 0) std::abort();
        // The file is checked only when the overlay names no resource.
        if (o.resource.empty() && !inside(folder, o.file)) std::abort();
    }
    for (const ModDerivedDisc& d : p.derived_discs)
        if (!inside(folder, d.patch) || d.output_size < 1) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser runs once per process, so both files are written before the first
    // manifest is read and then serve all later inputs.
    static const bool payloads = [] {
        const std::string abc = "abc", vcd = "VCD";
        fuzz::put("p.bin", reinterpret_cast<const uint8_t*>(abc.data()), abc.size());
        fuzz::put("d.vcdiff", reinterpret_cast<const uint8_t*>(vcd.data()), vcd.size());
        return true;
    }();
    (void)payloads;
    const std::string path = fuzz::put("manifest.toml", data, size);
    ModPackage package;
    std::string error;
    bool ok = false;
    try {
        ok = ModPackageManager::read_manifest(path, package, &error);
    } catch (...) {
        std::abort(); // the reader promises never to throw
    }
    if (!ok) {
        const std::string prefix = path + ": ";
        // An empty message fails the prefix comparison as well, so a refusal without a reason also
        // aborts.
        if (error.compare(0, prefix.size(), prefix) != 0 || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    check_accepted(package, fuzz::scratch());
    return 0;
}
