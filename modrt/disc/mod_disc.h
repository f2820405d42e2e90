/* The disc as mods change it, for native plugins and the title's compiled code: data and
 * CD-audio appended behind the image, replaced files, and files read as the game sees them.
 * Appends and replacements are taken only while a plugin activates; every function zeroes
 * its outputs first and returns 1 on success, 0 on refusal. */
#ifndef VDZ_MODRT_MOD_DISC_H
#define VDZ_MODRT_MOD_DISC_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* One requested audio track: a slice of a resource (resource, offset, sectors of 2352
 * bytes; source_track 0), or with resource null an audio track of the image (source_track
 * from 1; offset and sectors 0). */
typedef struct DOZIzeCddaTrack {
    const char* resource;
    uint64_t offset;
    uint32_t sectors;
    uint32_t source_track;
} DOZIzeCddaTrack;

/* The prepared bytes of the calling plugin's resource. */
PSX_EXPORT int psx_mod_current_resource_bytes(const char* resource_id, const uint8_t** data, uint64_t* size);
/* Appends `sectors` stored sectors of 2336 bytes (subheader, user data, EDC/ECC) from the
 * resource at `offset` behind the disc; *start receives the first one's sector. */
PSX_EXPORT int psx_mod_append_disc_extent(const char* resource_id, uint64_t offset, uint32_t sectors,
                                          uint32_t* start);
/* Appends all the tracks or none; starts and counts receive each track's sectors. */
PSX_EXPORT int psx_mod_append_cdda_tracks(const DOZIzeCddaTrack* tracks, uint32_t count, uint32_t* starts,
                                          uint32_t* counts);

/* Gives the file at `path` (ISO 9660, "/" or "\", any case, no version needed) new contents
 * on appended sectors; *first_sector receives the first of them. */
PSX_EXPORT int psx_mod_replace_disc_file(const char* path, const uint8_t* data, uint32_t size, int* first_sector);
PSX_EXPORT int psx_mod_disc_file_extent(const char* path, int* first_sector, uint32_t* size);
/* Reads the whole file into buffer; with buffer null (and buffer_size 0) only *length is
 * set to its size. */
PSX_EXPORT int psx_mod_read_disc_file(const char* path, uint8_t* buffer, uint32_t buffer_size, uint32_t* length);
/* The host's roster index of the mounted disc; 0 on a single-disc title. */
PSX_EXPORT int psx_mod_mounted_disc(void);

PSX_END_DECLS

#ifdef __cplusplus
#include <memory>
#include <string>
#include <vector>

namespace PS1 {
class ISOReader;
}

namespace VAVAdadizV4 {

// While one is open on a thread, disc-file reads on that thread keep their image open
// between calls; the last one to close drops it.
class ModDiscReadSession {
  public:
    ModDiscReadSession();
    ~ModDiscReadSession();
    ModDiscReadSession(const ModDiscReadSession&) = delete;
    ModDiscReadSession& operator=(const ModDiscReadSession&) = delete;
};

// The reader to read `path` with: outside a session `own`, opened on it; inside one the
// thread's cached reader. Null when the image does not open.
PS1::ISOReader* mod_disc_read_reader(const std::string& path, PS1::ISOReader& own);

// Reads a file of the mounted disc in whole 2048-byte sectors (the bytes behind its end are
// the disc's). limit 0 means none. On failure *error (when given) is "<path>: <why>".
bool mod_runtime_read_disc_file_sectors(const std::string& path, uint32_t limit, std::vector<uint8_t>& bytes,
                                        uint32_t& first_sector, uint32_t& size, std::string* error);

} // namespace VAVAdadizV4
#endif

#endif
