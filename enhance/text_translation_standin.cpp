// Stand-in for text translation: every hook the rest of the program calls is here and
// inert, so that live code calls them unconditionally. The function-entry hook counts
// what it is given, which is what a translator starts from.
#include "enhance/text_translation.h"

#include "enhance/widescreen.h"
#include "gpu/seams/enhance.h"
#include "machine/seams/enhance.h"

namespace {
struct DispatchNotes {
    uint64_t count = 0;
    uint32_t last_pc = 0;
};
DispatchNotes s_notes;
} // namespace

namespace psx::text_xlate {
uint64_t dispatch_count() { return s_notes.count; }
uint32_t last_dispatch_pc() { return s_notes.last_pc; }
} // namespace psx::text_xlate

extern "C" {

void text_xlate_on_dispatch(CPUState*, uint32_t pc) {
    ++s_notes.count;
    s_notes.last_pc = pc;
}

void text_xlate_vram_upload(int, int, int, int) {}

void text_xlate_init(const char*, const char*) {}

} // extern "C"
