// Shared by the capture store's modules: the configuration, the snapshots the writer
// threads own, and the live evidence the interpreter and dispatcher keep.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace psx::capture {

constexpr uint32_t kBitmapBytes = 0x800000 / 4 / 8;

// Owned copies: the writers never touch live emulator state.
struct Snapshot {
    std::vector<uint8_t> ram;
    std::vector<uint8_t> dispatch;
    std::vector<uint8_t> segments[3];
    std::vector<uint8_t> executed;
    std::vector<uint32_t> pages;
    uint32_t page_words = 0;
    uint32_t overlay_floor = 0;
    uint64_t seq = 0;
    uint64_t fingerprint = 0;
    uint32_t tries = 0;
    uint64_t not_before_frame = 0;
};

struct Config {
    std::string store_path = "overlay_captures.json";
    bool enabled = false;
    bool game_started = false;
};
Config& config();

// The next write sequence number (snapshots and direct writes share it).
uint64_t next_sequence();

// Snapshot of [first, end) with the pages widened by one on each side; null on failure.
std::unique_ptr<Snapshot> snapshot_create(uint32_t first, uint32_t end);
// Writes and commits a snapshot; its fingerprint or 0.
uint64_t snapshot_write(Snapshot& snap, const char* reason);
// Clears the executed, dispatch and segment bits of [first, end) and its executed pages.
void clear_evidence(uint32_t first, uint32_t end);

// Hands a snapshot to the preserve writer; false when it could not be queued.
bool preserve_enqueue(std::unique_ptr<Snapshot>& snap);

// Tests: the autocapture's own state.
void autocapture_reset();

} // namespace psx::capture

namespace psx::capture {
// Quit the preserve writer once its queue is drained, and report what happened.
void preserve_shutdown();
} // namespace psx::capture
