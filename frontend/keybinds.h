/* Keyboard bindings (keybinds.ini): where the file lives and what the held keys give.
 * So far the path only; the bindings themselves arrive with the keyboard's own module. */
#ifndef VDZ_FRONTEND_KEYBINDS_H
#define VDZ_FRONTEND_KEYBINDS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Sets the keybinds.ini path from a folder or file path (null or empty: the working
 * folder) and loads the bindings from it; returns the count of printed characters. */
PSX_EXPORT int psx_keybinds_init(const char* path);
/* The stick bytes held keyboard binds give player (1-based); 0x80 centred. */
PSX_EXPORT void psx_keybinds_sticks(const uint8_t* keys, int player, uint8_t sticks[4]);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::frontend {
/* The path psx_keybinds_init settled on; "keybinds.ini" until it runs. */
const char* keybinds_ini_path();
} // namespace psx::frontend
#endif

#endif
