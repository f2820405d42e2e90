/* Calls back into the runtime by name, as compiled game code does. */
#include "codegen/bios/bios_registry.h"
#include "machine/core/checksums.h"

static const PsxBiosImageInfo probe_image = {0, 0, 0, 0, 0, 524288, 0x1234, 0, "", "probe-bios", 1};
static void probe_dispatch(CPUState* ctx, uint32_t pc) { ctx->gpr[2] = pc ^ 0xFFFFFFFFu; }
static const PsxBiosBackend probe_backend = {&probe_image, probe_dispatch, 0, 0, 0, 0, 0, 0};

uint32_t probe_crc_of_check_string(void) { return crc32_compute("123456789", 9); }

int probe_register_backend(void) { return psx_bios_register(&probe_backend); }
