/* Start-up services other subsystems call back into. */
#ifndef VDZ_APP_STARTUP_SERVICES_H
#define VDZ_APP_STARTUP_SERVICES_H

#include <stdint.h>

#include "app/stages/start_refusal.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* RAM reader of the guest cycle-scale gates: size bytes at (addr mod RAM size), little-endian. */
PSX_EXPORT uint32_t gcs_gate_read_ram(uint32_t addr, uint32_t size);

PSX_END_DECLS

#endif
