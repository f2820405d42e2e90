/* A shard for the kernel's A0 call handler that does nothing: were it run, every A0 call of
 * the BIOS and the game would return at once and nothing would boot. */
#include "codegen/abi/compiled_code_abi.h"

int32_t overlay_abi(void) { return OVERLAY_ABI_TAG; }
void overlay_init(const OverlayHostCallbacks* host) { (void)host; }
void overlay_flush_cycles(void) {}
void func_80000540(CPUState* ctx) { ctx->pc = 0; }
