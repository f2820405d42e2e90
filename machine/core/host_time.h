/* Host clocks and waits; safe to call from any thread. */
#ifndef VDZ_MACHINE_CORE_HOST_TIME_H
#define VDZ_MACHINE_CORE_HOST_TIME_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT uint64_t psx_host_mono_ms(void);
PSX_EXPORT void psx_host_sleep_micros(uint32_t us);
PSX_EXPORT void psx_host_sleep_ms(uint32_t ms);
/* High-resolution counter in ticks of psx_host_perf_frequency() (the monotonic clock). */
PSX_EXPORT uint64_t psx_host_perf_counter(void);
PSX_EXPORT uint64_t psx_host_perf_frequency(void);
PSX_EXPORT uint32_t psx_host_deadline_sleep_us(uint64_t now, uint64_t deadline, uint64_t frequency, uint64_t max_ticks);
PSX_EXPORT uint64_t psx_host_wait_until(uint64_t deadline, uint64_t frequency, uint64_t max_ticks);
PSX_EXPORT int psx_build_idle_wait_configure(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The sleep primitive behind the waits; tests replace it to observe requests. */
using HostSleepFn = void (*)(uint64_t micros);
HostSleepFn host_sleep_set_impl(HostSleepFn fn);
} // namespace psx
#endif

#endif
