/* Replay files (.zuridi): a PSXRTI3 container whose own entries carry the anchor state or the
 * power-on start with its memory cards, the settings text, the state digests, the product
 * text, a thumbnail and a display name. Replays are shared between players: the reader
 * checks every length before it reads or allocates, and the writer removes any file that
 * does not read back as written. */
#ifndef VDZ_SAVESTATE_REPLAY_FILE_H
#define VDZ_SAVESTATE_REPLAY_FILE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "machine/exported.h"
#include "savestate/routes/input_route_format.h"

PSX_BEGIN_DECLS

enum {
    REPLAY_TAG_ANCHOR = 0x00000301u,
    REPLAY_TAG_SETTINGS = 0x00000302u,
    REPLAY_TAG_DIGESTS = 0x00000303u,
    REPLAY_TAG_POWER_ON = 0x00000306u,
    REPLAY_TAG_CARDS = 0x00000307u,
    REPLAY_TAG_THUMBNAIL = 0x80000304u,
    REPLAY_TAG_NAME = 0x80000305u,
    REPLAY_TAG_PRODUCT = 0x80000308u,
};

enum {
    REPLAY_SETTINGS_MAX = 4096,
    REPLAY_NAME_MAX = 96,
    REPLAY_PRODUCT_MAX = 1024,
    REPLAY_THUMBNAIL_MAX = 262148, /* 4 + 4 x 256 x 256 */
    REPLAY_CARD_BYTES = 131072,
    REPLAY_THUMB_W = 128,
    REPLAY_THUMB_H = 96,
};

/* Four digest parts of the machine at one frame. */
typedef struct ReplayStateDigest {
    uint32_t core, av, aux, ext;
} ReplayStateDigest;

typedef struct ReplayDigestEntry {
    uint32_t frame;
    ReplayStateDigest digest;
} ReplayDigestEntry;

typedef struct ReplayMarker {
    uint32_t frame;
    uint32_t kind; /* 1 menu, 2 gameplay, 3 END */
} ReplayMarker;

/* What a replay holds beyond the route metadata. Offsets count from where the read began. */
typedef struct ReplayFileInfo {
    int anchor_present;
    uint64_t anchor_offset;
    uint32_t anchor_length;
    uint32_t settings_length;
    char settings[REPLAY_SETTINGS_MAX + 1];
    uint32_t digest_count;
    uint32_t digest_length;
    uint64_t digest_offset;             /* of the count word */
    uint32_t thumb_width, thumb_height; /* 0 when absent */
    uint64_t thumb_offset;              /* of the first pixel */
    char name[REPLAY_NAME_MAX + 1];
    int power_on;
    int cards_present;
    uint32_t card_mask;
    uint64_t cards_offset; /* of the first image */
    char product[REPLAY_PRODUCT_MAX + 1];
} ReplayFileInfo;

/* One entry: tag and length little-endian, the payload, zero padding to 4 bytes. */
PSX_EXPORT int input_route_v3_put_entry(FILE* file, uint32_t tag, const void* payload, uint32_t length);

/* Reads a replay from the file's current position. steps holds 65,536 steps, markers and
 * checkpoints 256 each; meta and info are zeroed and filled only on success. Null on
 * success, else the reason text; nothing is printed. */
PSX_EXPORT const char* input_route_v3_read_ex(FILE* file, InputRouteMeta* meta, InputRouteDualShockStep* steps,
                                              ReplayMarker* markers, InputRouteCheckpoint* checkpoints,
                                              ReplayFileInfo* info);

PSX_END_DECLS

#ifdef __cplusplus
#include <ctime>
#include <string>
#include <vector>

namespace psx::savestate {

struct ReplayFrameInput {
    uint16_t buttons = 0xFFFF; // active-low
    uint8_t sticks[4] = {0x80, 0x80, 0x80, 0x80};
};

// What a finished recording holds when it is written.
struct ReplayRecording {
    InputRouteMeta identity{};                // pin, serial, BIOS name, boot mode, disc digest
    const ReplayFrameInput* inputs = nullptr; // frame_count entries
    uint32_t frame_count = 0;
    uint32_t marker_count = 0; // the recording's markers beside the END one
    uint32_t checkpoint_count = 0;
    std::vector<uint8_t> anchor; // empty for a power-on recording
    bool power_on = false;
    uint32_t card_mask = 0;
    const uint8_t* card_images = nullptr; // card 1 then card 2, 131,072 bytes each
    std::string product;
    std::string settings;
    std::vector<ReplayDigestEntry> digests;
    std::vector<uint32_t> thumbnail; // 128 x 96 ARGB, or empty
    std::string title;               // empty: "Replay"
    int frame_rate = 60;
    time_t started = 0;
    uint64_t end_cycles = 0;
    const uint8_t* end_ram = nullptr; // the first 2 MiB of RAM after the last frame
};

// "<title> · m:ss · YYYY-MM-DD HH:MM" in local time, at most 96 bytes, the title cut on a
// character boundary when it must be.
std::string replay_display_name(const std::string& title, uint32_t frames, int frame_rate, time_t started);

// Writes a new file at path and reads it back; null on success, else the reason, and then
// no file is left.
const char* write_recording(const ReplayRecording& recording, const char* path);

// What the verdict file reports of one playback.
struct ReplayVerdict {
    const char* result = "incomplete"; // incomplete, in_sync, diverged, stopped_by_input, failed
    uint64_t frames_played = 0;
    uint64_t frames_total = 0;
    bool diverged = false;
    uint64_t first_divergence_frame = 0;
    std::string divergence_parts;
    uint64_t digests_checked = 0;
    bool reached_end = false;
    uint64_t end_cycle = 0;
    uint64_t recorded_end_cycle = 0;
    uint64_t differing_ram_pages = 0;
    std::string recorded_build, player_build;
    std::string recorded_exe_sha256, player_exe_sha256;
    std::string recorded_platform, player_platform;
    std::string recorded_codegen, player_codegen;
    bool cross_platform = false;
    bool power_on = false;
    std::string replay;
};

// The verdict JSON text; write_verdict puts it at path (nothing when the path is empty or
// cannot be written).
std::string verdict_text(const ReplayVerdict& verdict, const char* reason);
void write_verdict(const char* path, const ReplayVerdict& verdict, const char* reason);

} // namespace psx::savestate
#endif

#endif
