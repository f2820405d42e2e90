// The card is the one the runtime makes for a missing card file, and it reaches the
// player's path the way the runtime's cards do: whole, through a synced temporary file
// linked in without replacing anything.
#include "launcher/media/memcard_format_file.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "devices/memcard/card_file_publish.h"
#include "devices/memcard/memcard.h"

extern "C" int ostrelui_memcard_format_file(const char* path) {
    if (!path || !*path) return -1;
    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[MEMCARD_IMAGE_BYTES]);
    if (!image) return -1;
    memcard_format(image.get());
    const psx::memcard::PublishResult r =
        psx::memcard::publish_card_file(path, image.get(), nullptr, 0, psx::memcard::IfExists::Keep);
    if (r.outcome == psx::memcard::PublishOutcome::Published) return 0;
    std::fprintf(stderr, "[launcher] %s: no new memory card: %s (%s)\n", path, r.step, std::strerror(r.error));
    return -1;
}
