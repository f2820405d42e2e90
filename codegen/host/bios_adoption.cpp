/*
 * Decides which BIOS path Generate receives and remembers a path it had to search for.
 * resolve_bios_arg takes the staged path first, then the first bios.cfg line that names an
 * existing file, and only with no bios.cfg and no earlier decision does it search around the
 * project and the product executable. Configured paths are checked for existence alone, while
 * searched files must match the known image by size and CRC. A result of the search goes into the
 * shared host state and into side files, which later calls consult before searching.
 */
#include "codegen/host/bios_adoption.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "codegen/bios/known_bios.h"
#include "codegen/host/host_state.h"
#include "codegen/host/host_text.h"
#include "machine/core/checksums.h"

namespace codegen_host {
namespace {

constexpr size_t kRetailBiosBytes = 524288;
// Tried in this order at each level of search_from; the empty entry stands for the level's own
// directory.
const char* const kSearchSubdirs[] = {"bios", "", "system", "firmware", "vavadadiz/bios", "vavadadiz-v4/bios"};
const char* const kSearchNames[] = {"SCPH1001.BIN", "scph1001.bin", "SCPH-1001.BIN", "scph-1001.bin"};

// The three bios.cfg side files, in the order they are consulted.
int bios_cfg_paths(char paths[3][1100]) {
    const CodegenHostState& s = host_state();
    int n = 0;
    // n grows only when a path was built, so a slot whose join failed is reused by the next one.
    if (s.project_root[0] && join_path(paths[n], 1100, s.project_root, "bios.cfg")) ++n;
    char product_dir[1100];
    if (s.product_exe[0] && dir_of(product_dir, sizeof product_dir, s.product_exe) &&
        join_path(paths[n], 1100, product_dir, "bios.cfg"))
        ++n;
    copy_text(paths[n++], 1100, "bios.cfg");
    return n;
}

bool search_from(const char* start, char* found, size_t cap) {
    char dir[1100];
    if (!copy_text(dir, start)) return false;
    // Climbs through at most six directories: from /a/b it tries /a/b, /a and /. Each level tests
    // up to 6 * 4 = 24 candidates.
    for (int level = 0; level < 6 && dir[0]; ++level) {
        for (const char* sub : kSearchSubdirs) {
            char subdir[1100], candidate[1200];
            const char* base = dir;
            if (*sub) {
                if (!join_path(subdir, dir, sub)) continue;
                base = subdir;
            }
            for (const char* name : kSearchNames)
                if (join_path(candidate, base, name) && is_retail_bios_image(candidate))
                    return real_path(found, cap, candidate) || copy_text(found, cap, candidate);
        }
        if (std::strcmp(dir, "/") == 0) return false;
        char up[1100];
        if (!dir_of(up, sizeof up, dir) || std::strcmp(up, dir) == 0) return false;
        std::memcpy(dir, up, sizeof dir);
    }
    return false;
}

} // namespace

bool absolutize_existing_file(char* out, size_t cap, const char* path) {
    if (!path || !*path) return false;
    const CodegenHostState& s = host_state();
    char candidate[1400];
    bool found = copy_text(candidate, path) && is_regular_file(candidate);
    // An absolute path gets no second try. Each attempt overwrites candidate and the chain stops
    // at the first hit, so candidate ends up holding the path that was found.
    if (!found && path[0] != '/') {
        char product_dir[1100];
        found = (s.project_root[0] && join_path(candidate, s.project_root, path) && is_regular_file(candidate)) ||
                (s.product_exe[0] && dir_of(product_dir, sizeof product_dir, s.product_exe) &&
                 join_path(candidate, product_dir, path) && is_regular_file(candidate));
    }
    if (!found) return false;
    return real_path(out, cap, candidate) || copy_text(out, cap, candidate);
}

bool is_retail_bios_image(const char* path) {
    struct stat st;
    // The size test comes first so that the full read and checksum are spent only on files that
    // can still match.
    if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || (size_t)st.st_size != kRetailBiosBytes) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::vector<unsigned char> image(kRetailBiosBytes);
    bool whole = std::fread(image.data(), 1, image.size(), f) == image.size();
    std::fclose(f);
    return whole && crc32_compute(image.data(), image.size()) == PSX_SCPH1001_CRC32;
}

bool resolve_bios_arg(char* out, size_t cap) {
    CodegenHostState& s = host_state();
    if (cap) out[0] = '\0';
    char resolved[1100];
    if (s.staged_bios[0] && absolutize_existing_file(resolved, sizeof resolved, s.staged_bios)) {
        copy_text(s.staged_bios, resolved);
        return copy_text(out, cap, resolved);
    }

    char cfgs[3][1100];
    int n = bios_cfg_paths(cfgs);
    bool any_cfg = false;
    for (int i = 0; i < n; ++i) {
        // Noted before the file is read, so an empty or unreadable bios.cfg also prevents the
        // search below.
        if (is_regular_file(cfgs[i])) any_cfg = true;
        char line[1100];
        if (!read_first_line(cfgs[i], line, sizeof line)) continue;
        trim_trailing(line, " \t\r\n");
        if (line[0] && absolutize_existing_file(resolved, sizeof resolved, line)) return copy_text(out, cap, resolved);
    }
    // An existing but unusable bios.cfg is the player's choice: no search behind its back.
    if (s.bios_decided || any_cfg) return false;

    char product_dir[1100];
    const char* starts[2] = {s.project_root[0] ? s.project_root : nullptr, nullptr};
    if (s.product_exe[0] && dir_of(product_dir, sizeof product_dir, s.product_exe)) starts[1] = product_dir;
    for (const char* start : starts) {
        if (!start || !search_from(start, resolved, sizeof resolved)) continue;
        // Staged before anything is written: if this copy fails, no side file names the image.
        if (!copy_text(s.staged_bios, resolved)) return false;
        char path[1100];
        // The write results are ignored, so the adoption holds for this run even where a directory
        // is read-only.
        if (s.project_root[0] && join_path(path, s.project_root, "bios.cfg")) write_line_file(path, resolved);
        write_line_file("bios.cfg", resolved);
        write_sidecar_near_exe(s.product_exe, "bios.cfg", resolved);
        std::fprintf(stderr, "vavadadiz-codegen: setup adopted retail BIOS %s\n", resolved);
        return copy_text(out, cap, resolved);
    }
    return false;
}

} // namespace codegen_host
