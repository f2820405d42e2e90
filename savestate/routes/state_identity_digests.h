/* Digests that tie a state saved for a tool-assisted run to its set-up: file SHA-256 values
 * as 64 lower-case hex digits, the executable's and the route's hash, a content binding for
 * files named by settings, and the configuration digest over the PSX_ environment with its
 * accepted older variants. Every digest returns 0 and leaves an empty text on failure.
 * Output buffers hold at least 65 bytes. */
#ifndef VDZ_SAVESTATE_STATE_IDENTITY_DIGESTS_H
#define VDZ_SAVESTATE_STATE_IDENTITY_DIGESTS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum { SOURCE_STATEIO_HEX = 65 };

PSX_EXPORT int source_stateio_file_sha256(const char* path, char out[SOURCE_STATEIO_HEX]);
/* The running program's own file ("/proc/self/exe"); kept after the first success. */
PSX_EXPORT int source_stateio_exe_sha256(char out[SOURCE_STATEIO_HEX]);
/* The file PSX_INPUT_ROUTE_FILE names; kept after the first success. */
PSX_EXPORT int source_stateio_route_sha256(char out[SOURCE_STATEIO_HEX]);
/* "content:<sha256>:<size>"; kept for the last path. */
PSX_EXPORT int source_stateio_content_binding(const char* path, char* out, size_t capacity);
PSX_EXPORT int source_stateio_config_digest_hex(char out[SOURCE_STATEIO_HEX]);
PSX_EXPORT int source_stateio_config_digest_legacy_hex(char out[SOURCE_STATEIO_HEX]);
PSX_EXPORT int source_stateio_config_digest_spu_keyoff_legacy_hex(char out[SOURCE_STATEIO_HEX], int legacy_clock);
/* Whether hex is one of the accepted digests; variant 0 current, 1 legacy clock, 2 SPU
 * key-off, 3 both. */
PSX_EXPORT int source_stateio_config_digest_accepts(const char* hex, int* out_variant);

PSX_END_DECLS

#endif
