// The host's one audio playback stream. The device's callback serves a byte queue of our
// own: in pull mode the queue is topped up from the producer on the device's thread, in
// push mode the emulator thread appends to it. Nothing here includes SDL.
#pragma once

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

// Signed 16-bit little-endian samples, the only format the front end asks for.
enum { PSX_AUDIO_S16LSB = 0x8010 };

// Fills `bytes` bytes of `buffer` on the device's thread, under the stream's lock.
typedef void (*PsxAudioProducer)(void* user, uint8_t* buffer, int32_t bytes);

typedef struct PsxAudioRequest {
    int32_t frequency;
    int32_t format;
    uint8_t channels;
    uint16_t samples;          // frames per device period
    PsxAudioProducer producer; // null: push mode
    void* user;
} PsxAudioRequest;

// The stream's device id (nonzero), or 0 when the request is null, a stream is already
// open, or the device failed. SDL converts to the device's own format behind the queue. The device starts paused.
// `obtained` receives the request's frequency, format, channels and samples (other fields zero).
PSX_EXPORT uint32_t psx_sdl_audio_open(const PsxAudioRequest* request, PsxAudioRequest* obtained);
// 0 on success, -1 without a stream.
PSX_EXPORT int psx_sdl_audio_resume(void);
PSX_EXPORT void psx_sdl_audio_set_paused(uint32_t device, int paused);
// 1 while the stream is open and paused.
PSX_EXPORT int psx_sdl_audio_is_paused(void);
// Stops the device (no callback runs after this returns) and forgets the producer.
PSX_EXPORT void psx_sdl_audio_close(void);
PSX_EXPORT void psx_sdl_audio_clear(void);
// Bytes waiting in the queue; 0 without a stream.
PSX_EXPORT uint32_t psx_sdl_audio_queued_size(void);
// Appends to the queue; 0 on success, -1 without a stream or on bad arguments.
PSX_EXPORT int psx_sdl_audio_queue(uint32_t device, const void* data, uint32_t bytes);
// The lock the device's callback runs under; recursive. No effect without a stream.
PSX_EXPORT void psx_sdl_audio_lock(uint32_t device);
PSX_EXPORT void psx_sdl_audio_unlock(uint32_t device);
// The data request handler: while a producer is installed and more bytes are wanted, asks
// it for chunks of at most 16384 bytes and appends them to the queue. The caller holds
// the stream's lock. `user` is ignored.
PSX_EXPORT void psx_sdl3_audio_feed(void* user, int32_t additional_bytes, int32_t total_bytes);

PSX_END_DECLS

namespace psx::platform {

// Starts the platform's audio subsystem; false when no audio driver could start.
bool audio_start();
// Closes the stream when open, then stops the audio subsystem.
void audio_stop();

} // namespace psx::platform
