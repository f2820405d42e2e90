// game_options.toml: every failure must be an exception, never a fault.
#include <exception>

#include "config/game_options.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::put("game_options.toml", data, size);
    try {
        (void)VAVAdadizV4::load_game_options(path);
    } catch (const std::exception&) {}
    return 0;
}
