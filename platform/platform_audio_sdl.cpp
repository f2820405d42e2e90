/*
 * Plays sound through one SDL2 output device whose callback drains a byte ring. With a producer
 * installed, the callback tops the ring up on SDL's audio thread before draining it; without one,
 * callers append through psx_sdl_audio_queue. All calls work on the single s_audio, and its atomic
 * id doubles as the "stream is open" flag, so the device numbers callers pass are ignored. Once a
 * device exists, the ring and the scratch buffer are used under SDL's device lock, which the
 * callback already holds and DeviceLock takes for other threads.
 */
#include "platform/platform_audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kFeedChunk = 16384;
// Far beyond anything the pump keeps queued (it skips above 200 ms); an append past this
// fails rather than growing without bound.
constexpr size_t kQueueLimit = size_t{16} << 20;

// A growable ring of bytes. Touched only under the device's lock.
class ByteQueue {
  public:
    size_t size() const { return size_; }
    // The buffer keeps its capacity, so refilling after a clear needs no new allocation.
    void clear() { head_ = size_ = 0; }

    bool append(const uint8_t* data, size_t bytes) {
        if (bytes == 0) return true;
        // Subtracting from the limit cannot wrap, because size_ never passes kQueueLimit, whereas
        // adding bytes to size_ could.
        if (bytes > kQueueLimit - size_) return false;
        if (size_ + bytes > buf_.size() && !grow(size_ + bytes)) return false;
        // Bytes is at least 1 here and the room check has passed, so the buffer is not empty and
        // the modulo never divides by zero.
        size_t tail = (head_ + size_) % buf_.size();
        // Takes at most two passes: one up to the buffer's end, one from its start. With 100 bytes
        // of room before the end, an append of 250 copies 100, then 150.
        for (size_t done = 0; done < bytes;) {
            const size_t run = std::min(bytes - done, buf_.size() - tail);
            std::memcpy(buf_.data() + tail, data + done, run);
            done += run;
            tail = (tail + run) % buf_.size();
        }
        size_ += bytes;
        return true;
    }

    // Copies out the oldest bytes and returns how many there were, which may be fewer than asked.
    // An empty ring skips the loop, so a buffer that was never allocated is not indexed.
    size_t pop(uint8_t* out, size_t bytes) {
        const size_t n = std::min(bytes, size_);
        for (size_t done = 0; done < n;) {
            const size_t run = std::min(n - done, buf_.size() - head_);
            std::memcpy(out + done, buf_.data() + head_, run);
            done += run;
            head_ = (head_ + run) % buf_.size();
        }
        size_ -= n;
        if (size_ == 0) head_ = 0;
        return n;
    }

  private:
    // Starts at 65536 bytes and doubles until need fits, so 70000 gives 131072. Nothing changes if
    // the allocation fails: the old buffer and its contents stay in place.
    bool grow(size_t need) {
        size_t cap = std::max<size_t>(buf_.size(), 65536);
        while (cap < need) cap *= 2;
        std::vector<uint8_t> next;
        try {
            next.resize(cap);
        } catch (...) {
            return false;
        }
        const size_t n = size_;
        // Popping into the new buffer straightens a wrapped ring so that it starts at 0. It also
        // empties the counters, which is why n is saved first and put back after the swap.
        pop(next.data(), n);
        buf_.swap(next);
        head_ = 0;
        size_ = n;
        return true;
    }

    std::vector<uint8_t> buf_;
    size_t head_ = 0;
    size_t size_ = 0;
};

struct AudioDevice {
    // Also read by diagnostics on other threads (the queued size); SDL ignores stale ids.
    std::atomic<SDL_AudioDeviceID> id{0};
    PsxAudioProducer producer = nullptr;
    void* user = nullptr;
    uint8_t silence = 0;
    ByteQueue queue;
    uint8_t scratch[kFeedChunk];
};
AudioDevice s_audio;

// Runs on SDL's audio thread with the device locked. SDL2 hands over a buffer it has not
// cleared: every byte is written, short data padded with silence.
void device_callback(void*, Uint8* out, int len) {
    if (len <= 0) return;
    const size_t wanted = static_cast<size_t>(len);
    // Asks only for the shortfall: with 4096 bytes wanted and 1000 queued, the producer is asked
    // for 3096.
    if (s_audio.producer && s_audio.queue.size() < wanted)
        psx_sdl3_audio_feed(nullptr, static_cast<int32_t>(wanted - s_audio.queue.size()), len);
    const size_t got = s_audio.queue.pop(out, wanted);
    if (got < wanted) std::memset(out + got, s_audio.silence, wanted - got);
}

// Holds the device lock for a scope. The id is copied once, so the unlock goes to the same device
// as the lock even if s_audio.id changes in between; without a stream it locks nothing and open()
// is false.
class DeviceLock {
  public:
    DeviceLock() : id_(s_audio.id) {
        if (id_) SDL_LockAudioDevice(id_);
    }
    ~DeviceLock() {
        if (id_) SDL_UnlockAudioDevice(id_);
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    bool open() const { return id_ != 0; }

  private:
    SDL_AudioDeviceID id_;
};

} // namespace

extern "C" {

uint32_t psx_sdl_audio_open(const PsxAudioRequest* request, PsxAudioRequest* obtained) {
    if (!request || s_audio.id) return 0;
    SDL_AudioSpec want{};
    want.freq = request->frequency;
    want.format = static_cast<SDL_AudioFormat>(request->format);
    want.channels = request->channels;
    want.samples = request->samples;
    want.callback = device_callback;
    SDL_AudioSpec have{};
    // Set before the device exists, so the callback can never meet a half-installed producer, and
    // no lock is needed yet.
    s_audio.producer = request->producer;
    s_audio.user = request->user;
    s_audio.queue.clear();
    // No format changes: SDL converts to the device's own format behind the callback.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // A failed open removes the producer again, leaving the state as it was with no stream.
    if (id == 0) {
        s_audio.producer = nullptr;
        s_audio.user = nullptr;
        return 0;
    }
    s_audio.silence = have.silence;
    s_audio.id = id;
    if (obtained) {
        *obtained = PsxAudioRequest{};
        obtained->frequency = request->frequency;
        obtained->format = request->format;
        obtained->channels = request->channels;
        obtained->samples = request->samples;
    }
    return id;
}

int psx_sdl_audio_resume(void) {
    const SDL_AudioDeviceID id = s_audio.id;
    if (!id) return -1;
    SDL_PauseAudioDevice(id, 0);
    return 0;
}

void psx_sdl_audio_set_paused(uint32_t, int paused) {
    if (const SDL_AudioDeviceID id = s_audio.id) SDL_PauseAudioDevice(id, paused ? 1 : 0);
}

int psx_sdl_audio_is_paused(void) {
    const SDL_AudioDeviceID id = s_audio.id;
    return id && SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PAUSED ? 1 : 0;
}

void psx_sdl_audio_close(void) {
    // The id goes to zero first, so calls that start from now on see no stream. Producer and queue
    // are cleared only after the close has ended the callback thread, which could otherwise still
    // be using them.
    const SDL_AudioDeviceID id = s_audio.id.exchange(0);
    if (id) SDL_CloseAudioDevice(id); // joins the device's thread
    s_audio.producer = nullptr;
    s_audio.user = nullptr;
    s_audio.queue.clear();
}

void psx_sdl_audio_clear(void) {
    const DeviceLock lock;
    if (lock.open()) s_audio.queue.clear();
}

uint32_t psx_sdl_audio_queued_size(void) {
    const DeviceLock lock;
    return lock.open() ? static_cast<uint32_t>(s_audio.queue.size()) : 0;
}

int psx_sdl_audio_queue(uint32_t, const void* data, uint32_t bytes) {
    const DeviceLock lock;
    // A null pointer is accepted when bytes is 0; that append succeeds and does nothing.
    if (!lock.open() || (!data && bytes)) return -1;
    return s_audio.queue.append(static_cast<const uint8_t*>(data), bytes) ? 0 : -1;
}

void psx_sdl_audio_lock(uint32_t) {
    if (const SDL_AudioDeviceID id = s_audio.id) SDL_LockAudioDevice(id);
}

void psx_sdl_audio_unlock(uint32_t) {
    if (const SDL_AudioDeviceID id = s_audio.id) SDL_UnlockAudioDevice(id);
}

// Every chunk passes through the shared scratch buffer, which is why the lock must be held. A
// request for 40000 bytes becomes chunks of 16384, 16384 and 7232.
void psx_sdl3_audio_feed(void*, int32_t additional_bytes, int32_t) {
    while (s_audio.producer && additional_bytes > 0) {
        const int32_t chunk = std::min(additional_bytes, kFeedChunk);
        s_audio.producer(s_audio.user, s_audio.scratch, chunk);
        // A full queue ends the loop; the chunk just produced is dropped.
        if (!s_audio.queue.append(s_audio.scratch, static_cast<size_t>(chunk))) break;
        additional_bytes -= chunk;
    }
}

} // extern "C"

namespace psx::platform {

bool audio_start() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }

void audio_stop() {
    psx_sdl_audio_close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace psx::platform
