// Delta CHDs: the input holds a parent image and a child image (a 4-byte
// little-endian length of the parent, the parent, then the child). The child
// is opened over the parent and every hunk read.
#include <cstring>
#include <vector>

#include "devices/chd/chd_file.h"
#include "fuzz_common.h"

using namespace vdz::chd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t parent_len = 0;
    std::memcpy(&parent_len, data, 4);
    if (parent_len > size - 4) return 0;
    const std::string parent_path = fuzz::put("parent.chd", data + 4, parent_len);
    const std::string child_path = fuzz::put("child.chd", data + 4 + parent_len, size - 4 - parent_len);

    chd_file* parent = nullptr;
    if (chd_open(parent_path.c_str(), CHD_OPEN_READ, nullptr, &parent) != CHDERR_NONE) return 0;
    chd_file* child = nullptr;
    if (chd_open(child_path.c_str(), CHD_OPEN_READ, parent, &child) == CHDERR_NONE) {
        const chd_header* h = chd_get_header(child);
        std::vector<uint8_t> hunk(h->hunkbytes);
        for (uint32_t i = 0; i < h->totalhunks && i < 256; ++i) (void)chd_read(child, i, hunk.data());
        chd_close(child);
    }
    chd_close(parent);
    return 0;
}
