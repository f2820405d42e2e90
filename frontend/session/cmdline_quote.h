/* Windows-style command lines: each argument quoted so that the Microsoft C runtime's
 * splitting gives it back unchanged. */
#ifndef VDZ_FRONTEND_CMDLINE_QUOTE_H
#define VDZ_FRONTEND_CMDLINE_QUOTE_H

#include <stddef.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Writes the quoted form of `arg` (null counts as empty) into `out`, cut at `cap` and
 * always terminated when `cap` is above 0; a null `out` only measures. Returns the full
 * quoted length without the terminator. */
PSX_EXPORT size_t psx_win_cmdline_quote(const char* arg, char* out, size_t cap);
/* The quoted arguments separated by single spaces, in a new buffer released with free();
 * "" for argc <= 0; null when memory runs out. */
PSX_EXPORT char* psx_win_cmdline_join(int argc, const char* const* argv);

PSX_END_DECLS

#endif
