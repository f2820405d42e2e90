/* OpenBIOS, the project's own BIOS, as the bundled backend: its image is built into the
 * program. The ROM's reset code and the console primitive run natively; the kernel the
 * reset copies to low RAM runs through the dirty-RAM dispatch, one block at a time, so
 * the BIOS-call hook sees every entry at 0xA0, 0xB0, 0xC0 and the shell. */
#ifndef VDZ_CODEGEN_BIOS_OPENBIOS_BACKEND_H
#define VDZ_CODEGEN_BIOS_OPENBIOS_BACKEND_H

#include <stddef.h>
#include <stdint.h>

#include "codegen/bios/bios_registry.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern const PsxBiosBackend psx_openbios_backend;
/* Raised whenever the kernel changes what programs may rely on. */
PSX_EXPORT extern const uint32_t psx_openbios_version;

PSX_END_DECLS

#ifdef __cplusplus
#include <string>

namespace psx::openbios {

/* The built-in image (PSX_BIOS_SIZE bytes). */
const uint8_t* image();

/* Hands a PS-X EXE file to the BIOS for its next boot: the header goes to the kernel's
 * sideload slot, the image to its load address. The BIOS checks the header again before
 * it runs anything. Empty on success, else the reason nothing was placed. */
std::string sideload_exe(const uint8_t* file, size_t size);

} // namespace psx::openbios
#endif

#endif
