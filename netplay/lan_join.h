/* The checks of a LAN join message: lines separated by line feeds, the seventh the
 * sender's version and the eighth its game. Pure functions: no state, no socket. */
#ifndef VDZ_NETPLAY_LAN_JOIN_H
#define VDZ_NETPLAY_LAN_JOIN_H

#include <stddef.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The version line into out, unprintable bytes as '?'. Returns the sixth line feed; null
 * (and "") when there is none; the message itself when out is null or size 0. */
PSX_EXPORT const char* netplay_lan_join_version(const char* message, char* out, size_t size);
/* The game line likewise, keeping UTF-8; returns the seventh line feed. */
PSX_EXPORT const char* netplay_lan_join_game(const char* message, char* out, size_t size);
/* Trimmed and equal; an empty version reads "dev". */
PSX_EXPORT int netplay_lan_version_ok(const char* a, const char* b);
/* Trimmed, equal and not empty. */
PSX_EXPORT int netplay_lan_game_ok(const char* a, const char* b);

PSX_END_DECLS

#endif
