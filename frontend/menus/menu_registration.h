/* Registrations that let outside code replace the in-game menu and supply disc
 * operations. Set and read on the emulator thread. */
#ifndef VDZ_FRONTEND_MENU_REGISTRATION_H
#define VDZ_FRONTEND_MENU_REGISTRATION_H

#include "frontend/menus/menu_provider.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Registers a provider (null removes it) and returns 1; a table of another version is
 * refused with 0 and the registered provider stays. */
PSX_EXPORT int psx_menu_set_provider(const PsxMenuProvider* provider);
/* The registered provider, or null; preferred to the built-in menu. */
PSX_EXPORT const PsxMenuProvider* psx_menu_provider(void);

/* The disc operations record, stored and handed back as given. */
PSX_EXPORT void psx_menu_set_disc_ops(const void* ops);
PSX_EXPORT const void* psx_menu_disc_ops(void);

PSX_END_DECLS

#endif
