// A save state in slot 0 of the demo under OpenBIOS with a 128 x 96 thumbnail of one colour,
// in the folder the program saves to beside itself, so the launcher's START FROM card has
// something to show and start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/temp_dir.h"

namespace vdz_test {

inline void put_le32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// The state is only its header (magic, then the codegen hash at byte 16); the thumbnail is
// stored blue, green, red and a zero alpha.
inline void write_start_from_slot(const std::filesystem::path& tree, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> state;
    put_le32(state, 0x50535842u);
    for (int i = 0; i < 3; ++i) put_le32(state, 0);
    put_le32(state, 0x976CEF21u);
    state.resize(256, 0);
    std::vector<uint8_t> thumb;
    put_le32(thumb, 0x48545350u);
    put_le32(thumb, 128);
    put_le32(thumb, 96);
    for (int i = 0; i < 128 * 96; ++i) thumb.insert(thumb.end(), {b, g, r, 0});
    std::filesystem::create_directories(tree / "openbios");
    write_bytes(tree / "openbios/state_0A1B2C3D_slot00.pst", state);
    write_bytes(tree / "openbios/state_0A1B2C3D_slot00.thumb", thumb);
}

} // namespace vdz_test
