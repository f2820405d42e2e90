/* Input route files: PSXRTI1 (one digital pad), PSXRTI2 (one DualShock pad) and PSXRTI3
 * (a container with typed extension entries), read into run-length steps and a metadata
 * record. Routes are shared between players, so every reader checks each field and stops at
 * the first failure with a short reason text; none of them prints anything. */
#ifndef VDZ_SAVESTATE_INPUT_ROUTE_FORMAT_H
#define VDZ_SAVESTATE_INPUT_ROUTE_FORMAT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum {
    INPUT_ROUTE_STEP_CAPACITY = 65536,
    /* A PSXRTI3 route with a capacity admission entry. Step tables given to the PSXRTI3
     * reader hold this many steps. */
    INPUT_ROUTE_STEP_CAPACITY_ADMITTED = 131072,
    INPUT_ROUTE_MAX_FRAMES = 1000000,
    INPUT_ROUTE_MAX_FRAMES_ADMITTED = 4000000,
    INPUT_ROUTE_MAX_MARKERS = 256,
    INPUT_ROUTE_MAX_CHECKPOINTS = 256,
    INPUT_ROUTE_MAX_EVENTS = 256,
    INPUT_ROUTE_MAX_DISCS = 8,
    INPUT_ROUTE_TEXT_FIELD = 128,
    INPUT_ROUTE_V1_V2_HEADER_BYTES = 24,
    INPUT_ROUTE_V3_HEADER_BYTES = 28,
    INPUT_ROUTE_CHECKPOINT_BYTES = 4144,
};

/* Extension tags. Bit 31 clear: mandatory; set: optional, except the 0x800001xx family. */
enum {
    INPUT_ROUTE_TAG_PORT_LAYOUT = 0x00000201u,
    INPUT_ROUTE_TAG_CONSOLE_EVENTS = 0x00000202u,
    INPUT_ROUTE_TAG_DISC_SET = 0x00000203u,
    INPUT_ROUTE_TAG_CAPACITY = 0x00000204u,
    INPUT_ROUTE_TAG_PIN = 0x80000101u,
    INPUT_ROUTE_TAG_DISC_SERIAL = 0x80000102u,
    INPUT_ROUTE_TAG_DISC_DIGEST = 0x80000103u,
    INPUT_ROUTE_TAG_BIOS_NAME = 0x80000104u,
    INPUT_ROUTE_TAG_BOOT_MODE = 0x80000105u,
    INPUT_ROUTE_TAG_MARKER = 0x80000110u,
    INPUT_ROUTE_TAG_CHECKPOINT = 0x80000111u,
};

typedef struct InputRouteStep {
    uint32_t count;
    uint16_t buttons; /* active-low: 0xFFFF is nothing pressed */
} InputRouteStep;

typedef struct InputRouteDualShockStep {
    uint32_t count;
    uint16_t buttons;
    uint8_t sticks[4]; /* file order s0..s3, 0x80 centre */
    uint8_t analog;    /* Analog button: 0 released, 1 pressed */
} InputRouteDualShockStep;

typedef struct InputRouteTwoPadStep {
    uint32_t count;
    uint16_t port1;
    uint16_t port2;
} InputRouteTwoPadStep;

typedef struct InputRouteConsoleEvent {
    uint32_t frame;
    uint8_t kind; /* 1 reset, 2 tray open, 3 tray close, 4 disc select */
    uint8_t disc; /* 1..disc count for kinds 3 and 4, else 0 */
    uint16_t reserved;
} InputRouteConsoleEvent;

typedef struct InputRouteDiscEntry {
    uint8_t kind; /* 1 cue sheet, 2 single image file */
    uint8_t reserved[3];
    uint8_t digest[32];
} InputRouteDiscEntry;

typedef struct InputRouteMarker {
    uint32_t frame;
    uint8_t kind; /* 1 menu, 2 gameplay */
    uint8_t reserved[3];
} InputRouteMarker;

typedef struct InputRouteCheckpoint {
    uint32_t frame;
    uint32_t reserved;
    uint64_t cycles;
    uint8_t ram_sha256[32]; /* the first 2 MiB of main RAM */
    uint64_t page_fnv[512]; /* FNV-1a 64 of each 4 KiB page of those 2 MiB */
} InputRouteCheckpoint;

typedef struct InputRouteMeta {
    uint32_t record_size;
    uint32_t frame_count;
    uint32_t step_count;
    int identity_present; /* all five identity entries seen */
    char pin[INPUT_ROUTE_TEXT_FIELD];
    char disc_serial[INPUT_ROUTE_TEXT_FIELD];
    char bios_name[INPUT_ROUTE_TEXT_FIELD];
    char boot_mode[INPUT_ROUTE_TEXT_FIELD];
    uint8_t disc_digest_kind;
    uint8_t disc_digest[32];
    uint32_t marker_count;
    InputRouteMarker markers[INPUT_ROUTE_MAX_MARKERS];
    uint32_t checkpoint_count;
    int capacity_admitted;
    uint32_t port_count; /* 0 without a port layout entry */
    uint8_t port1_device, port2_device; /* 0 none, 1 digital pad, 2 DualShock */
    uint32_t console_event_count;
    InputRouteConsoleEvent console_events[INPUT_ROUTE_MAX_EVENTS];
    uint32_t disc_count;
    InputRouteDiscEntry discs[INPUT_ROUTE_MAX_DISCS];
} InputRouteMeta;

/* Reads a PSXRTI3 route from the file's current position. meta is zeroed, and filled only on
 * success. Each step table may be null (a route needing it is refused) and holds
 * INPUT_ROUTE_STEP_CAPACITY_ADMITTED steps; the checkpoint table holds 256 records. Null on
 * success, else the reason text. */
PSX_EXPORT const char* input_route_v3_read_impl_capacity(FILE* file, InputRouteMeta* meta, InputRouteStep* digital,
                                                         InputRouteDualShockStep* dualshock,
                                                         InputRouteTwoPadStep* two_pad,
                                                         InputRouteCheckpoint* checkpoints);

/* Reads a PSXRTI2 route from the file's current position into up to 65,536 steps; the counts
 * are 0 after a failure. */
PSX_EXPORT const char* input_dualshock_route_read(FILE* file, InputRouteDualShockStep* steps, uint32_t* out_steps,
                                                  uint32_t* out_frames);

/* The record part, then the end-of-file check, into at most capacity steps. */
PSX_EXPORT const char* input_route_read_records_capacity(FILE* file, uint32_t frames, InputRouteStep* steps,
                                                         uint32_t* out_steps, uint32_t capacity);
PSX_EXPORT const char* input_dualshock_route_read_records_capacity(FILE* file, uint32_t frames,
                                                                   InputRouteDualShockStep* steps,
                                                                   uint32_t* out_steps, uint32_t capacity);
PSX_EXPORT const char* input_route_read_two_pad_records_capacity(FILE* file, uint32_t frames,
                                                                 InputRouteTwoPadStep* steps, uint32_t* out_steps,
                                                                 uint32_t capacity);

/* One identity text of length bytes into a 128-byte field. */
PSX_EXPORT const char* input_route_v3_text(FILE* file, uint32_t length, char field[INPUT_ROUTE_TEXT_FIELD]);

PSX_END_DECLS

#endif
