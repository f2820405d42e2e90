/* The identity a replay is bound to: the disc (serial, image path and digest), the BIOS
 * name, the boot mode and the build pin. The disc digest is computed ahead on one background
 * thread whenever a disc is mounted, so that recording does not wait for it. */
#ifndef VDZ_SAVESTATE_REPLAY_IDENTITY_H
#define VDZ_SAVESTATE_REPLAY_IDENTITY_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"
#include "savestate/routes/input_route_format.h"

PSX_BEGIN_DECLS

/* The session's disc serial (127 characters), disc image path (4095) and the BIOS file's name
 * without folder or extension (127). Clears the cached disc digest. Under the identity lock. */
PSX_EXPORT void replay_identity_set_product(const char* serial, const char* disc_path, const char* bios_path);
/* The same for another mounted disc; the BIOS name stays. Under the identity lock. */
PSX_EXPORT void replay_identity_set_disc(const char* serial, const char* disc_path);
/* The mounted disc's digest (cached once computed): null, or the reason text. Under the
 * identity lock. */
PSX_EXPORT const char* replay_disc_digest(uint8_t* out_kind, uint8_t out_digest[32]);
/* Computes the disc digest to fill the cache; nonzero on success. Under the identity lock. */
PSX_EXPORT int replay_identity_prefetch_disc_digest(void);
/* Fills the identity entries of record (zeroed first); 0 with the reason in the buffer when
 * the identity is incomplete or the disc cannot be hashed. Under the identity lock. */
PSX_EXPORT int replay_identity_identity(InputRouteMeta* record, int bios_calls_native, int boot_shell_skipped,
                                        char* reason, size_t reason_size);
/* "hle", "hle-calls", "hle-boot" or "lle". */
PSX_EXPORT const char* replay_identity_boot_mode(int bios_calls_native, int boot_shell_skipped);
/* A disc change: stops and joins a running prefetch, sets the replay's and the route
 * session's disc, then starts a new prefetch. Takes the identity lock itself. */
PSX_EXPORT void replay_identity_follow_disc(const char* serial, const char* disc_path);
/* The serial of the disc mounted last (start-up or a disc change); empty when none. */
PSX_EXPORT const char* replay_identity_mounted_serial(void);
/* The build's source revision: 40 lower-case hex digits, anything else reads as 40 zeros. */
PSX_EXPORT void replay_identity_set_build_pin(const char* pin);
PSX_EXPORT const char* replay_identity_build_pin(void);

/* Joins a previous prefetch, then starts one; the first start joins it again at exit. */
PSX_EXPORT void replay_digest_prefetch_start(void);
/* Sets the cancel flag and joins the prefetch. The flag stays set: a caller that goes on
 * hashing clears it (disc_digest_cache_cancel (0)). */
PSX_EXPORT void replay_digest_thread_join(void);

/* The executable's and BIOS's hashes of the replay host services, which the prefetch computes
 * ahead under the identity lock. */
PSX_EXPORT void replay_product_hash_locked(void);

PSX_END_DECLS

#ifdef __cplusplus
#include <mutex>
#include <string>
namespace psx::savestate {
/* The BIOS file's name without folder or extension, up to 127 characters. */
std::string bios_base_name(const char* path);
/* The identity lock: shared by the identity, the replay host services, the route session's
 * disc and the prefetch thread. */
std::mutex& replay_identity_lock();
} // namespace psx::savestate
#endif

#endif
