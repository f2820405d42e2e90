/* The player's private list of lobby accounts whose chat is hidden ("ignored") or who are
 * not to be met at all ("blocked"), kept in "moderation.ini" in the launcher's folder and
 * keyed by the lobby service's opaque account id. UI thread only. */
#ifndef VDZ_LAUNCHER_MODERATION_LIST_H
#define VDZ_LAUNCHER_MODERATION_LIST_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

#define MODERATION_MAX_ENTRIES 512
#define MODERATION_ID_BYTES 40
#define MODERATION_NAME_BYTES 64

enum { MODERATION_NONE = 0, MODERATION_IGNORED = 1, MODERATION_BLOCKED = 2 };

typedef struct ModerationEntry {
    char account_id[MODERATION_ID_BYTES];
    char display_name[MODERATION_NAME_BYTES]; /* a label only, never matched */
    int32_t level;
} ModerationEntry;

PSX_BEGIN_DECLS

/* Resets the list and reads "<dir>/moderation.ini" (dir null or empty: "."); a missing
 * file is an empty list. Returns the number of entries read. */
PSX_EXPORT int ostrel_moderation_load(const char* dir);
/* Rewrites the file whole: 0, or -1 before a load or when it cannot be written (the old
 * file then stays as it was). */
PSX_EXPORT int ostrel_moderation_save(void);
PSX_EXPORT int ostrel_moderation_level(const char* account_id);
PSX_EXPORT int ostrel_moderation_is_ignored(const char* account_id);
PSX_EXPORT int ostrel_moderation_is_blocked(const char* account_id);
/* Sets the level of an id (0 removes it) and saves; the save's result, 0 when nothing
 * changed, -1 when the list is full or the level is not 0, 1 or 2. */
PSX_EXPORT int ostrel_moderation_set(const char* account_id, const char* display_name, int level);
PSX_EXPORT int ostrel_moderation_count(void);
PSX_EXPORT int ostrel_moderation_get(int index, char* id, size_t id_size, char* name, size_t name_size, int* level);
/* The blocked ids joined with ";": the whole length; buf gets the longest whole prefix of
 * ids that fits. */
PSX_EXPORT int ostrel_moderation_blocked_list(char* buf, size_t size);

PSX_END_DECLS

#endif
