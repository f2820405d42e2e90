// moderation.ini of any shape: every entry read has a non-empty id of at most 39 bytes and
// a level of 1 or 2, the blocked list measures what it writes, and what is saved reads
// back to as many entries.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "launcher/net/moderation_list.h"

namespace {

std::string snapshot() {
    std::string all;
    for (int i = 0; i < ostrel_moderation_count(); ++i) {
        char id[MODERATION_ID_BYTES], name[MODERATION_NAME_BYTES];
        int level = 0;
        if (!ostrel_moderation_get(i, id, sizeof id, name, sizeof name, &level)) std::abort();
        if (!id[0] || std::strlen(id) > 39 || (level != 1 && level != 2)) std::abort();
        all += std::string(id) + '\n' + name + '\n' + char('0' + level);
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("moderation.ini", data, size);
    ostrel_moderation_load(fuzz::scratch().c_str());
    if (ostrel_moderation_count() > MODERATION_MAX_ENTRIES) std::abort();
    snapshot();
    const int count = ostrel_moderation_count();
    static char list[MODERATION_MAX_ENTRIES * MODERATION_ID_BYTES];
    const int length = ostrel_moderation_blocked_list(list, sizeof list);
    if (length < 0 || (size_t)length != std::strlen(list)) std::abort();
    if (ostrel_moderation_save() != 0) std::abort();
    ostrel_moderation_load(fuzz::scratch().c_str());
    // Saving regroups entries by level and trims cut names, so only the count must agree.
    snapshot();
    if (ostrel_moderation_count() != count) std::abort();
    return 0;
}
