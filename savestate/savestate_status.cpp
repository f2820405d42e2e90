/*
 * Fills a status record with defaults, all zero except a last slot of -1, and prints such a record
 * as a JSON fragment; nothing is kept between calls.
 */
#include "savestate/savestate_status.h"

#include <cstdio>

extern "C" {

void savestate_get_status(SavestateStatus* out) {
    if (!out) return;
    *out = SavestateStatus{};
    out->last_slot = -1;
}

int savestate_status_json(char* buffer, size_t size) {
    SavestateStatus s;
    savestate_get_status(&s);
    return std::snprintf(
        buffer, size, "\"generation\":%llu,\"pending\":%d,\"last_ok\":%d,\"last_is_load\":%d,\"last_slot\":%d",
        static_cast<unsigned long long>(s.generation), s.pending, s.last_ok, s.last_is_load, s.last_slot);
}
}
