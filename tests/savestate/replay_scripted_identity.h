// The identity and product text of the scripted machine the replay session tests record on.
#pragma once

#include <cstdio>
#include <cstring>

#include "savestate/routes/input_route_format.h"

namespace replay_test {

inline int scripted_identity(InputRouteMeta* m, char*, size_t) {
    *m = InputRouteMeta{};
    std::strcpy(m->pin, "0123456789abcdef0123456789abcdef01234567");
    std::strcpy(m->disc_serial, "SLUS_000.01");
    std::strcpy(m->bios_name, "scph1001");
    std::strcpy(m->boot_mode, "hle");
    m->disc_digest_kind = 2;
    m->disc_digest[0] = 0xAB;
    return 1;
}

inline void scripted_product(char* buffer, size_t size) { std::snprintf(buffer, size, "platform=linux-x86_64\n"); }

} // namespace replay_test
