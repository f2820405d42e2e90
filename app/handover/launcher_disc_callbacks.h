// The launcher's questions about the disc field: a verdict on an image for its game card,
// and the conversion of a raw dump into a mountable image by the title's converter.
#pragma once

#include "launcher/launcher_c_api.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS
/* Zeroes and fills the record and leaves the disc note in the start report; 0 for a null
 * or empty path or a null record. */
PSX_EXPORT int ae_disc_verify(const char* disc_path, OstrelLauncherCDiscVerify* result);
/* Runs tools/prepare_disc.py on the dump; 1 with the prepared image's mount path in out,
 * else 0 with the reason in error when it has room. */
PSX_EXPORT int ae_prepare_disc(const char* source, char* out, int out_size, char* error, int error_size);
PSX_END_DECLS

#ifdef __cplusplus
struct StartupOptions;

namespace psx::app {

struct GameStartValues;

// The stem of the image pair the converter writes into its output folder.
inline constexpr const char* kPreparedDiscStem = "prepared_disc";

// --launcher-disc-check: verifies the chosen (or default) disc as the launcher would,
// prints one line and returns the exit status (0 when the disc is accepted).
int run_launcher_disc_check(const StartupOptions& opts, const GameStartValues& start);

} // namespace psx::app
#endif
