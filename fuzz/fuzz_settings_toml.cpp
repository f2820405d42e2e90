// settings.toml: the lenient reader, then the writer on what it read; a file
// the writer accepted must read back without a parse failure.
#include <cstdlib>

#include "config/user_settings.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::put("settings.toml", data, size);
    const VAVAdadizV4::UserSettings read = VAVAdadizV4::load_user_settings(path);
    if (read.parse_failed) return 0;
    const std::string out = fuzz::scratch() + "/written.toml";
    (void)VAVAdadizV4::save_user_settings(out, read);
    if (VAVAdadizV4::load_user_settings(out).parse_failed) std::abort();
    return 0;
}
