// The demo title run headless, as a player's machine would run it but without a window:
// the machine and devices brought up in start-up's order, OpenBIOS booting the disc
// through the drive, memory cards in a folder of the caller's, and a VBlank callback in
// place of the host frame that scripts pad 1, keeps the SPU's output and stops the run
// after a frame budget.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vdz_demo {

struct RunOptions {
    std::filesystem::path disc;     // cue, CHD or ISO
    std::filesystem::path card_dir; // card1.mcd and card2.mcd live here
    int frames = 60;                // the run stops at this VBlank
    // Buttons held on pad 1 (active high, the pad's bit order) from the VBlank of frame f on.
    std::function<uint16_t(int frame)> pad1;
    // Called at every VBlank with its frame number (1 first), before the guest sees it.
    std::function<void(int frame)> on_frame;
    // Compiled code: the shard cache and game id the loader serves; empty runs interpreted.
    std::filesystem::path shard_cache;
    std::string game_id;
    uint32_t config_hash = 0; // of the game.toml the shards were generated with
    bool idle_skip = true;
    // OpenBIOS as a native module built by the generator's BIOS mode; empty: the bundled
    // backend, whose kernel runs interpreted.
    std::filesystem::path bios_module;
    // The cycle-timed GPU model starts after the serial port, as start-up does under the
    // bounded-quad comparison profile (its variables are the caller's to set).
    bool source_gpu_runtime = false;
};

struct RunResult {
    int frames = 0;                       // VBlanks seen
    bool title_running = false;           // the title finished its set-up
    std::string failure;                  // empty when the title ran to the budget
    std::string tty;                      // what the BIOS and the title printed
    std::vector<int16_t> spu;             // SPU output kept, interleaved stereo at 44.1 kHz
    uint64_t spu_frames_before_title = 0; // output frames kept before the title was running
    std::vector<int16_t> cd_input;        // what the drive pushed into the SPU's CD input
    uint64_t native_entries = 0;
};

// One run on a fresh machine. Not reentrant: the machine is the process's.
RunResult run(const RunOptions& options);

// The title's status word i (demo_layout.h) as the guest left it.
uint32_t status_word(uint32_t i);

// The displayed picture of the current frame as 8-bit RGB rows (width x height x 3).
struct Picture {
    uint32_t vram_x = 0, vram_y = 0, width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
Picture displayed_picture();

} // namespace vdz_demo
