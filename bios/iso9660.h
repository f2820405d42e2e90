/* ISO 9660 file look-up and SYSTEM.CNF reading for the disc boot (host-testable). */
#ifndef OPENBIOS_ISO9660_H
#define OPENBIOS_ISO9660_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads one 2048-byte sector; nonzero on success. */
typedef int (*IsoReadFn)(void* ctx, uint32_t lba, unsigned char* sector);

/* Finds path ("cdrom:\\DIR\\NAME.EXT;1", "cdrom:NAME", "\\NAME"; either slash) on the
 * disc; names compare without case and without the ";1" version when the path has none.
 * 0 with lba and size set, else a short reason. */
const char* k_iso_find(IsoReadFn read, void* ctx, unsigned char* sector, const char* path, uint32_t* lba,
                       uint32_t* size);

typedef struct SystemCnf {
    char boot[128];
    uint32_t tcbs, events, stack; /* 0 when the file leaves them out */
} SystemCnf;

/* Parses SYSTEM.CNF text of len bytes: "KEY = value" lines, keys BOOT, TCB, EVENT and
 * STACK (numbers in hexadecimal). 0 on success, else a short reason. */
const char* k_parse_system_cnf(const char* text, uint32_t len, SystemCnf* out);

#ifdef __cplusplus
}
#endif
#endif
