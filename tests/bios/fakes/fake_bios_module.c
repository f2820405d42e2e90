/* A hand-written BIOS module for the loader's refusals: FAKE_ABI sets its ABI tag,
 * FAKE_NO_DISPATCH_CALL leaves its backend without dispatch_call, FAKE_INIT_REFUSES makes
 * its init refuse the tables, FAKE_NO_BACKEND_EXPORT drops one of the four exports. */
#include "codegen/bios/bios_module_abi.h"

#ifndef FAKE_ABI
#define FAKE_ABI 2
#endif

static void fake_dispatch(CPUState* ctx, uint32_t pc) {
    (void)ctx;
    (void)pc;
}
__attribute__((unused)) static void fake_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t ret) {
    (void)ctx;
    (void)pc;
    (void)ret;
}

static const PsxBiosImageInfo fake_image = {0, 0, 0, 0, 0, 0x80000u, 0x12345678u, 0, "", "fake", 0};
__attribute__((unused)) static const PsxBiosBackend fake_backend = {&fake_image,
                                                                    fake_dispatch,
#ifdef FAKE_NO_DISPATCH_CALL
                                                                    0,
#else
                                                                    fake_dispatch_call,
#endif
                                                                    0,
                                                                    0,
                                                                    0,
                                                                    0,
                                                                    0};

__attribute__((visibility("default"))) uint32_t psx_bios_module_abi(void) { return FAKE_ABI; }
__attribute__((visibility("default"))) uint32_t psx_bios_module_codegen_hash(void) { return OVERLAY_CODEGEN_HASH; }
__attribute__((visibility("default"))) int psx_bios_module_init(const OverlayHostCallbacks* host,
                                                                const PsxBiosModuleCallbacks* cb) {
    (void)host;
#ifdef FAKE_INIT_REFUSES
    (void)cb;
    return 0;
#else
    return cb && cb->size == PSX_BIOS_MODULE_CALLBACKS_SIZE;
#endif
}
#ifndef FAKE_NO_BACKEND_EXPORT
__attribute__((visibility("default"))) const PsxBiosBackend* psx_bios_module_backend(void) { return &fake_backend; }
#endif
