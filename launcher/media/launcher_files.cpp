// Whole-file reads and replacements for the launcher's accessory files: battery saves,
// patched ROMs and the patch inputs.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "config/file_replace.h"
#include "launcher/model/launcher_model.h"

namespace {
// Nothing the launcher reads whole (ROMs, patches, saves) comes near this; a larger file is
// a wrong choice, not something to allocate for.
constexpr size_t kMaxWholeFile = (size_t)1 << 30;
} // namespace

bool lm_read_whole_file(const char* path, uint8_t** out, size_t* size_out) {
    if (out) *out = nullptr;
    if (size_out) *size_out = 0;
    if (!path || !*path || !out || !size_out) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    struct stat st{};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        (uint64_t)st.st_size > kMaxWholeFile) {
        std::fclose(f);
        errno = EINVAL; // there, but not a file to read whole
        return false;
    }
    const size_t size = (size_t)st.st_size;
    auto* data = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!data) {
        std::fclose(f);
        errno = ENOMEM;
        return false;
    }
    const size_t got = std::fread(data, 1, size, f);
    // A file that changed size while read is not the file that was chosen.
    const bool whole = got == size && std::fgetc(f) == EOF && !std::ferror(f);
    std::fclose(f);
    if (!whole) {
        std::free(data);
        errno = EIO;
        return false;
    }
    *out = data;
    *size_out = size;
    return true;
}

const char* lm_path_extension(const char* path) {
    if (!path) return ".rom";
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    const char* dot = std::strrchr(name, '.');
    if (!dot || std::strlen(dot) > 12) return ".rom";
    return dot;
}

bool lm_copy_file(const char* from, const char* to) {
    if (!from || !*from || !to || !*to) return false;
    uint8_t* data = nullptr;
    size_t size = 0;
    if (!lm_read_whole_file(from, &data, &size)) return false;
    VAVAdadizV4::ReplaceFailure failure;
    const bool ok = VAVAdadizV4::replace_file_atomically(to, std::string_view((const char*)data, size), 0644, &failure);
    std::free(data);
    return ok;
}
