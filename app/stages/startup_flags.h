/* Process-wide start-up flags: written while the command line and environment are read,
 * read by the stages that build and run the game and by the host front end. */
#ifndef VDZ_APP_STARTUP_FLAGS_H
#define VDZ_APP_STARTUP_FLAGS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern uint8_t g_headless;          /* no window, no launcher, no message boxes */
PSX_EXPORT extern uint8_t g_hidden_gl_context; /* renders through a hidden OpenGL context */
PSX_EXPORT extern uint8_t g_hidden_window;
PSX_EXPORT extern uint8_t g_launcher_runs; /* the launcher decision as it stands */
PSX_EXPORT extern uint8_t g_replay_fast;

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::app {
// The replay and replay-verdict files named on the command line, or null.
extern const char* g_replay_file;
extern const char* g_replay_verdict_file;
// The process's arguments as it was started, kept for a relaunch.
extern int g_process_argc;
extern char** g_process_argv;
} // namespace psx::app
#endif

#endif
