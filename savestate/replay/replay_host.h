/* The replay host services: the replay session's only way to the machine, the devices, the
 * settings and the memory cards. All run on the emulator thread; the identity and product
 * texts are built under the identity lock, which the digest prefetch thread shares. */
#ifndef VDZ_SAVESTATE_REPLAY_HOST_H
#define VDZ_SAVESTATE_REPLAY_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"
#include "savestate/routes/input_route_format.h"
#include "savestate/replay/replay_file.h"

PSX_BEGIN_DECLS

/* Prints "replay_osd: " and the text, then shows it for ms milliseconds. */
PSX_EXPORT void replay_host_osd(const char* text, int ms);
/* 1 when a recording may start, else 0 with the first reason that applies. */
PSX_EXPORT int replay_host_can_record(char* reason, size_t size);

PSX_EXPORT int replay_host_identity(InputRouteMeta* record, char* reason, size_t size);
/* "exe_sha256=...", "codegen=...", "bios_crc32=...", "renderer=...", "platform=..." and,
 * for a recording test run with a seed, "input_seed=...", each line ending in a line feed. */
PSX_EXPORT void replay_host_product(char* buffer, size_t size);
/* "VAVAdadiz" when the project names no title. */
PSX_EXPORT const char* replay_host_game_title(void);
PSX_EXPORT int replay_host_frame_rate(void);
/* The mounted disc's boot serial; "replay" when none. */
PSX_EXPORT const char* replay_host_disc_serial(void);

PSX_EXPORT int replay_host_request_anchor(void);
/* 0 pending, negative failed, positive ready: *out (malloc'd) and *size pass to the caller. */
PSX_EXPORT int replay_host_take_anchor(uint8_t** out, size_t* size);
PSX_EXPORT int replay_host_load_anchor(const uint8_t* data, size_t size);
/* 1 loaded, -1 failed, 0 pending. */
PSX_EXPORT int replay_host_take_load_result(void);
PSX_EXPORT int replay_host_at_power_on(void);
PSX_EXPORT void replay_host_power_on_begin(void);
/* Whether the compiled-code replay hold is taken. */
PSX_EXPORT int replay_host_pinned(void);

PSX_EXPORT const uint8_t* replay_host_ram(void);
PSX_EXPORT uint64_t replay_host_cycle(void);
PSX_EXPORT int replay_host_state_digest(ReplayStateDigest* out);
/* 128 x 96 ARGB. */
PSX_EXPORT int replay_host_thumb(uint32_t* pixels);

PSX_EXPORT void replay_host_settings_capture(char* buffer, size_t size);
PSX_EXPORT void replay_host_settings_apply(const char* text, char* differences, size_t size);
PSX_EXPORT void replay_settings_apply_text(const char* text, char* differences, size_t size);
PSX_EXPORT void replay_host_settings_restore(void);
/* The committed mod plan's fingerprint as replays carry it; "none" without one. */
PSX_EXPORT void replay_mods_fingerprint(char* buffer, size_t size);

/* From the slot-0 path ".../state_<id>_slotNN...": the folder and "replay_<id>". */
PSX_EXPORT int replay_host_slot_base(char* dir, size_t dir_size, char* base, size_t base_size);
PSX_EXPORT const char* replay_host_export_dir(void);

/* buffer: 2 x 131,072 bytes. */
PSX_EXPORT int replay_host_cards_capture(uint8_t* buffer, uint32_t* mask);
PSX_EXPORT int replay_host_cards_install(const uint8_t* buffer, uint32_t mask);
PSX_EXPORT void replay_host_cards_restore(void);

/* What start-up and the frame host tell the services. */
PSX_EXPORT void replay_host_set_game_title(const char* title);
/* The program file and the BIOS image whose hashes the product text carries. */
PSX_EXPORT void replay_host_set_product_files(const char* exe_path, const char* bios_path);
/* The frame host's frame number: -1 at a session's set-up, then 0, 1, ... each VBlank. */
PSX_EXPORT void replay_host_note_frame(int64_t frame);
/* The run was started to record a replay (a record file or a boot recording by switch). */
PSX_EXPORT void replay_host_set_record_run(int on);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>
namespace psx::savestate {

// Settings of the host above the services that a replay carries; the front end fills them.
struct ReplayHostSettings {
    int (*turbo_loads)() = nullptr;
    void (*set_turbo_loads)(int on) = nullptr;
    int (*turbo_load_wall)() = nullptr;
    void (*set_turbo_load_wall)(int value) = nullptr;
    int (*auto_skip_fmv)() = nullptr;
    void (*set_auto_skip_fmv)(int on) = nullptr;
    std::string (*mods_fingerprint)() = nullptr; // the committed plan's raw fingerprint
};
void replay_host_set_settings(const ReplayHostSettings& settings);

// The platform token the cross-platform check compares.
inline constexpr const char* kReplayPlatform = "linux-x86_64";

// The folder of the slot-0 path and "replay_" with what lies between "state_" and the last
// "_slot" of its name; false for a name that has not that shape.
bool replay_slot_base_of(const std::string& slot0, std::string& dir, std::string& base);

// Tests: the services as after start-up, environment switches read again.
void replay_host_reset();

} // namespace psx::savestate
#endif

#endif
