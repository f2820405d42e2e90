// Any text as a DuckStation-layout replacement file name. A name the parser takes must
// format back, and the formatted name must parse to the same key: the two agree on every
// key either of them accepts.
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <string>

#include "hdassets/duck_texture_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    DuckTextureKey key;
    std::memset(&key, 0xA5, sizeof key);
    const DuckTextureKey untouched = key;
    if (!duck_texture_parse_name(name.c_str(), &key)) {
        if (std::memcmp(&key, &untouched, sizeof key) != 0) std::abort();
        return 0;
    }
    char formatted[192];
    if (duck_texture_format_name(&key, formatted, sizeof formatted) != 1) std::abort();
    DuckTextureKey again{};
    if (duck_texture_parse_name(formatted, &again) != 1) std::abort();
    if (std::memcmp(&key, &again, offsetof(DuckTextureKey, palette_last) + 1) != 0) std::abort();
    return 0;
}
