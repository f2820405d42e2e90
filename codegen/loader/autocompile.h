/* Background compile of captured code: an outside command run through the shell (or our
 * own command as an argument vector) in its own process group, its output read on a watcher thread, the loader
 * rescanned when it ends, with back-off after failed runs. */
#ifndef VDZ_CODEGEN_LOADER_AUTOCOMPILE_H
#define VDZ_CODEGEN_LOADER_AUTOCOMPILE_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void autocompile_set_cache_paths(const char* cache_dir, const char* captures_path);
PSX_EXPORT void autocompile_configure(const char* command, const char* working_dir);
PSX_EXPORT int autocompile_check_toolchain_hash(const char* toolchain_dir, uint32_t expected_hash);
PSX_EXPORT int autocompile_configured(void);
PSX_EXPORT int autocompile_request(void);
PSX_EXPORT void autocompile_poll_main(void);
PSX_EXPORT void autocompile_shutdown(void);
PSX_EXPORT void autocompile_set_degraded(const char* format, ...) __attribute__((format(printf, 1, 2)));
PSX_EXPORT const char* autocompile_degraded_reason(void);
PSX_EXPORT int autocompile_status_json(char* buffer, size_t size);
PSX_EXPORT int autocompile_report_json(char* buffer, size_t size);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>
#include <vector>

namespace psx {
/* Our own compile command: run as exactly these words (the first a program path, or a name
 * looked up in PATH), never through the shell, so no path can be read as shell syntax. */
void autocompile_configure_program(const std::vector<std::string>& words, const char* working_dir);
/* Monotonic milliseconds for the retry times (tests step it by hand). */
void autocompile_set_clock(uint64_t (*now_ms)());
/* Waits for the running child's watcher to finish (the run is then collected by the poll). */
void autocompile_wait_for_tests();
/* The retry time, 0 when none. */
uint64_t autocompile_retry_at_for_tests();
void autocompile_reset_for_tests();
} // namespace psx
#endif

#endif
