/* Named text commands plugins register and the debug server runs. */
#ifndef VDZ_MODRT_MOD_COMMANDS_H
#define VDZ_MODRT_MOD_COMMANDS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef int (*PsxModCommand)(const char* args, char* reply, int reply_size);

/* Up to 16 names of 1 to 63 characters; registering a name again replaces its callback. */
PSX_EXPORT int psx_mod_register_command(const char* name, PsxModCommand command);
/* The command's result with its reply always terminated; -1 for an unknown name or no
 * reply buffer. */
PSX_EXPORT int psx_mod_run_command(const char* name, const char* args, char* reply, int reply_size);

PSX_END_DECLS

#ifdef __cplusplus
namespace VAVAdadizV4 {
void mod_commands_clear_for_tests();
}
#endif

#endif
