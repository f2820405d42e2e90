// Runs of the demo title watched frame by frame, each made once per test process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "demo/runner/demo_runner.h"

namespace demo_test {

namespace fs = std::filesystem;

// The run's frame budget, frame N: the title's set-up reads its data file and its card
// through the BIOS's file calls before its first frame.
inline constexpr int kFrames = 120;
// Pad 1's button goes down at the first VBlank that shows this title frame or a later one.
inline constexpr int kPressTitleFrame = 12;

enum class Disc { Cue, Chd };
// NativeMdecReference: native code with the MDEC's reference timing model selected;
// NativeBoundedModel: native code under the bounded-quad timing model (the cycle-timed GPU,
// the DMA's source-profile rows and the SPU's source voice model), as a compared run with a
// route and the NTSC raster selector selects it.
// NativeNoIdleSkip: native code with idle skip off, whatever the title's setting.
// NativeBiosModule: native code with the OpenBIOS translated into its module (kernel compiled
// too); only in builds that make the module.
enum class Code { Native, Interpreted, NativeMdecReference, NativeBoundedModel, NativeNoIdleSkip, NativeBiosModule };

struct Observed {
    vdz_demo::RunResult result;
    std::map<uint32_t, std::vector<uint8_t>> by_title_frame; // pictures by the title frame they show
    std::vector<uint32_t> origin_y;                          // display origin's row at each VBlank
    std::vector<int> title_frame_at;                         // title frame shown at each VBlank (0: none)
    std::vector<uint32_t> phase_at;                          // the title's phase word at each VBlank
    std::vector<uint32_t> frame_at;                          // the title's frames drawn at each VBlank
    std::vector<bool> mdec_at;                               // the MDEC decoded within the last frame
    int press_frame = 0;                                     // VBlank at which the button went down
    vdz_demo::Picture last;                                  // frame N
    std::vector<uint32_t> record;                            // the shown buffer's record at frame N
    std::vector<uint32_t> status;                            // status words at frame N
    std::vector<uint8_t> background_at;                      // 5-bit RGB of a background pixel per VBlank
    std::vector<uint8_t> card;                               // card1.mcd after the run
    std::vector<std::string> card_dir_files;
    bool entry_is_candidate = false;
    uint64_t title_idle_skips = 0; // idle-loop skips from the title's first frame on
    uint32_t last_idle_skip_pc = 0;
    uint32_t last_idle_skip_quantum = 0; // cycles of one pass of the loop last skipped
    // Every I/O register write of the run: how many, and a digest of each one's guest cycle,
    // address, value and width in order.
    uint64_t io_writes = 0, io_write_digest = 0;
    // The boot, from reset to the VBlank that first sees the title running.
    int boot_frames = 0;
    uint64_t boot_cycles = 0, boot_skipped_cycles = 0, boot_interpreted = 0, boot_io = 0;
};

const Observed& observed(Disc disc, Code code);

std::vector<uint8_t> read_file(const fs::path& p);

// 5-bit channels of the picture's pixel.
struct Rgb5 {
    int r, g, b;
    bool operator==(const Rgb5&) const = default;
};
Rgb5 pixel(const vdz_demo::Picture& p, int x, int y);
inline Rgb5 rgb5(uint32_t bgr24) {
    return {int((bgr24 & 0xFF) >> 3), int(((bgr24 >> 8) & 0xFF) >> 3), int(((bgr24 >> 16) & 0xFF) >> 3)};
}

} // namespace demo_test
