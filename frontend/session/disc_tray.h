/* The disc tray: the one way the host changes discs while the game runs. It selects a disc
 * of the title's roster in the emulated drive (or cycles the lid on the current one),
 * refuses changes during netplay, drops the rewind history after a change, tells start-up
 * about the new disc and logs every request for the debug server. Emulator thread only. */
#pragma once

#include <stdint.h>

#include "frontend/menus/game_menu.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Results of psx_disc_tray_cycle. */
enum {
    PSX_DISC_TRAY_OK = 0,
    PSX_DISC_TRAY_NO_ROSTER = 1,
    PSX_DISC_TRAY_OUT_OF_RANGE = 2,
    PSX_DISC_TRAY_NETPLAY = 3,
    PSX_DISC_TRAY_OPEN_FAILED = 4,
};

/* Who asked for a change. */
enum {
    PSX_DISC_ORIGIN_MENU = 1,
    PSX_DISC_ORIGIN_HOTKEY_REINSERT = 2,
    PSX_DISC_ORIGIN_DEBUG_SELECT = 3,
    PSX_DISC_ORIGIN_DEBUG_REINSERT = 4,
    PSX_DISC_ORIGIN_DEBUG_MENU = 5,
    PSX_DISC_ORIGIN_AUTO = 6,
};

enum { PSX_DISC_TRAY_LOG_SIZE = 32 };

typedef struct PsxDiscTrayLogEntry {
    uint64_t sequence; /* entries written before this one */
    uint64_t cycles;   /* guest cycle count at the request */
    int32_t origin;
    int32_t requested; /* 0: reinsert the current disc */
    int32_t before;
    int32_t after;
    int32_t result;
    int32_t discarded; /* rewind snapshots dropped */
} PsxDiscTrayLogEntry;

/* Called after a successful change to another disc, with the disc (1-based) and its path. */
typedef void (*PsxDiscTrayHostHook)(void* user, int disc, const char* path);

PSX_EXPORT void psx_disc_tray_reset_session(void);
/* A null hook removes it (and its user pointer). */
PSX_EXPORT void psx_disc_tray_set_host_hook(PsxDiscTrayHostHook hook, void* user);
PSX_EXPORT int psx_disc_tray_disc_count(void);
/* 0 without a roster or without a disc in the drive. */
PSX_EXPORT int psx_disc_tray_mounted_disc(void);
PSX_EXPORT const char* psx_disc_tray_disc_path(int disc);
/* Disc 0 cycles the lid on the current disc. Answers a result code; every call is logged. */
PSX_EXPORT int psx_disc_tray_cycle(int disc, int origin);
/* The mods' disc request of this VBlank: -1 when nothing was done, else the change's result. */
PSX_EXPORT int psx_disc_tray_auto_poll(int requested, int active);
PSX_EXPORT const char* psx_disc_tray_result_name(int result);
PSX_EXPORT const char* psx_disc_tray_origin_name(int origin);
/* The log ring (entry n at n mod 32) through out, which may be null; answers the count. */
PSX_EXPORT uint64_t psx_disc_tray_log(const PsxDiscTrayLogEntry** out);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::frontend {

using DiscTrayHostHook = ::PsxDiscTrayHostHook;
using ::psx_disc_tray_auto_poll;
using ::psx_disc_tray_reset_session;
using ::psx_disc_tray_set_host_hook;

// Runs the installed hook; false when none is installed.
bool disc_tray_run_host_hook(int disc, const char* path);

// What the tray calls outside the front end; each starts as the real one.
struct DiscTrayNeighbours {
    int (*roster_count)();
    const char* (*roster_path)(int disc);
    int (*selected)();
    int (*select)(int disc); // nonzero when the image was loaded
    void (*reinsert)();
    int (*netplay_active)();
    int (*rewind_discard_history)();
    uint64_t (*cycle_count)();
    void (*note_slots_changed)();
};
DiscTrayNeighbours& disc_tray_neighbours();

void disc_tray_reset(); // tests: log, auto-poll memory, hook, neighbours

} // namespace psx::frontend
#endif
