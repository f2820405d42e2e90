// Chat text of any bytes through the emoji scanner: every sequence found lies inside the
// text, after the start, and is an element (or a joined chain of them); scanning ends.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "launcher/emoji/emoji.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy: a read past the length is a heap overflow.
    std::vector<char> text(data, data + size);
    size_t from = 0, start = 0, len = 0;
    while (ostrel_emoji_scan(text.data(), size, from, &start, &len)) {
        if (start < from || len == 0 || start + len > size) std::abort();
        const size_t first = scan_element(reinterpret_cast<const uint8_t*>(text.data()) + start, size - start);
        if (first == 0 || first > len) std::abort();
        from = start + len;
    }
    for (size_t i = 0; i < size; ++i) {
        uint32_t cp = 0;
        const size_t used = utf8_decode(data + i, size - i, &cp);
        if (used == 0 || used > 4 || used > size - i) std::abort();
    }
    return 0;
}
