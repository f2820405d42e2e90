/* Native BIOS modules: a player's BIOS image translated once into a shared library beside
 * the program, found in the module cache or built there, loaded, checked and registered as
 * a BIOS backend. */
#ifndef VDZ_CODEGEN_BIOS_BIOS_MODULE_H
#define VDZ_CODEGEN_BIOS_BIOS_MODULE_H

#include <stddef.h>
#include <stdint.h>

#include "codegen/bios/bios_module_abi.h"
#include "codegen/bios/bios_registry.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef void (*PsxBiosModuleProgressFn)(void* context, const char* text, float fraction);

PSX_EXPORT const PsxBiosBackend* psx_bios_module_acquire(const char* bios_path, const char* root, int build_allowed,
                                                         char* msg, size_t msg_size);
PSX_EXPORT const PsxBiosBackend* psx_bios_module_load(const char* module_path, char* msg, size_t msg_size);
PSX_EXPORT int psx_bios_module_is_cached(const char* bios_path, const char* root);
PSX_EXPORT int psx_bios_module_cache_path(const char* root, const char* stem, uint32_t crc32, char* buf, size_t size);
PSX_EXPORT const char* psx_bios_module_known_id(uint32_t crc32, uint32_t size);
PSX_EXPORT int psx_bios_module_supported(const char* root);
PSX_EXPORT void psx_bios_module_set_progress(PsxBiosModuleProgressFn fn, void* context);
PSX_EXPORT const char* psx_bios_module_last_message(void);

/* Toolchain presence for background compiles: gcc, cc or clang on PATH (computed once). */
PSX_EXPORT bool autocompile_toolchain_available(void);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>

namespace psx {
/* Another image the module code accepts as known (tests only: the shipped list is fixed). */
void bios_module_add_known_image_for_tests(const char* stem, const char* display_name, uint32_t crc32);
void bios_module_clear_test_images();
/* Forgets the cached toolchain presence (tests change PATH). */
void autocompile_toolchain_reset_for_tests();
} // namespace psx
#endif

#endif
