/* The last-run report, "psx_last_run_report.json": why and where the run ended, written at
 * every process end, crash signal and fatal halt. */
#ifndef VDZ_DEBUG_LAST_RUN_REPORT_H
#define VDZ_DEBUG_LAST_RUN_REPORT_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Filled by compiled code, never by the runtime: the last 64 functions entered (slot k mod
 * 64), how many ever were, and the function a recursion guard stopped in. */
PSX_EXPORT extern uint32_t g_psx_recent_fn[64];
PSX_EXPORT extern uint32_t g_psx_recent_fn_i;
PSX_EXPORT extern uint32_t g_psx_recursion_func;

/* Builds the report and replaces the file; 0 when it could not be written. */
PSX_EXPORT int psx_crash_trace_dump(const char* reason);
/* From now on no report is written: this run was refused because another copy runs from the
 * same folder, and the report there is that copy's. */
PSX_EXPORT void psx_run_report_leave_to_other_copy(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::debug {

// What the report reads from the layers above it, filled by start-up. A null producer
// leaves its value null (or out, for the stack profile).
struct RunReportSources {
    size_t (*start_refusal_json)(char* buffer, size_t size) = nullptr;
    size_t (*launcher_status_json)(char* buffer, size_t size) = nullptr;
    size_t (*disc_warning_json)(char* buffer, size_t size) = nullptr;
    int (*stack_profile_json)(char* buffer, size_t size) = nullptr;
    const unsigned* present_slow_count = nullptr;
    const int* present_vsync_disabled = nullptr;
    const char* build = nullptr; // the program's build identity
};
void set_run_report_sources(const RunReportSources& sources);
const RunReportSources& run_report_sources();

// The report written from a crash signal: the producers that take locks are left out.
int crash_trace_dump_from_signal(const char* reason);
// The report text as the file would hold it (tests); the length, 0 when nothing was built.
size_t build_run_report(const char* reason, const char** text);

} // namespace psx::debug
#endif

#endif
