/* Cover pictures for a disc: serial texts normalised to "ABCD-12345", the picture check a
 * downloaded file must pass, the download through the system's curl tool, and one
 * background fetch per process whose result the game panel polls. */
#ifndef VDZ_LAUNCHER_COVER_ART_H
#define VDZ_LAUNCHER_COVER_ART_H

#include <stdbool.h>
#include <stddef.h>
#include <stdio.h>

#include "machine/exported.h"

/* A normalised serial with its terminator. */
#define LAUNCHER_COVER_SERIAL_BYTES 11u
/* Destinations this long or longer are refused. */
#define LAUNCHER_COVER_DEST_MAX 1024u
#define LAUNCHER_COVER_URL_MAX 160u
#define LAUNCHER_COVER_MIN_BYTES 1024L
#define LAUNCHER_COVER_MAX_BYTES 8388608L
#define LAUNCHER_COVER_MIN_SIDE 64
#define LAUNCHER_COVER_MAX_SIDE 4096

/* Fetch results. */
enum {
    LAUNCHER_COVER_FETCH_OK = 0,
    LAUNCHER_COVER_FETCH_NOT_FOUND = 1,
    LAUNCHER_COVER_FETCH_FAILED = 2,
    LAUNCHER_COVER_FETCH_NO_TOOL = 3,
};

/* Result codes of a fetch (texts from launcher_cover_state_text). */
enum {
    LAUNCHER_COVER_FETCHING = 1,
    LAUNCHER_COVER_SAVED = 2,
    LAUNCHER_COVER_NOT_AT_SOURCE = 3,
    LAUNCHER_COVER_NO_NETWORK = 4,
    LAUNCHER_COVER_NOT_A_PICTURE = 5,
    LAUNCHER_COVER_NO_SERIAL = 6,
    LAUNCHER_COVER_NO_TOOL = 7,
    LAUNCHER_COVER_NOT_SAVED = 8,
};

/* Downloads url into out_path; one of the fetch results. */
typedef int (*LauncherCoverFetchFn)(void* context, const char* url, const char* out_path);

PSX_BEGIN_DECLS

/* 1 with out (at least 11 bytes) holding the serial of text, else 0 (out emptied). */
PSX_EXPORT int launcher_cover_serial(const char* text, char* out);
/* 1 with the cover URL of text's serial in out, else 0 with out empty. */
PSX_EXPORT int launcher_cover_url(const char* text, char* out, size_t size);
/* 1 when path is a PNG or JPEG picture of a usable size (width and height handed out),
 * else 0 with the outs 0. */
PSX_EXPORT int launcher_cover_check_file(const char* path, int* width, int* height);
/* The frame size of a baseline, extended or progressive JPEG of file_size bytes open in
 * file: 1, else 0. */
PSX_EXPORT int cover_jpeg_size(FILE* file, long file_size, int* width, int* height);
PSX_EXPORT bool launcher_cover_tool_available(void);
/* Downloads an allowed URL with "/usr/bin/curl"; one of the fetch results. */
PSX_EXPORT int launcher_cover_fetch_curl(void* context, const char* url, const char* out_path);
/* Tries the distinct serials of texts in order until one cover is saved at dest;
 * fetch null means curl. serial_out (at least 11 bytes, may be null) gets the serial that
 * succeeded. A result code. */
PSX_EXPORT int launcher_cover_fetch_sync(const char* const* texts, int count, const char* dest,
                                         LauncherCoverFetchFn fetch, void* context, char* serial_out);
/* Starts the background fetch: 1, or 0 when refused or one is running. */
PSX_EXPORT int launcher_cover_job_start(const char* const* texts, int count, const char* dest,
                                        LauncherCoverFetchFn fetch, void* context);
/* 0 idle, 1 running, else the finished job's result code (serial_out, at least 11 bytes,
 * gets its serial). */
PSX_EXPORT int launcher_cover_job_poll(char* serial_out);
/* The finished flag, cleared by the call. */
PSX_EXPORT int launcher_cover_job_take_finished(void);
/* The text of a result code, "" for other codes. */
PSX_EXPORT const char* launcher_cover_state_text(int code);

PSX_END_DECLS

#endif
