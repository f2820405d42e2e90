/*
 * Finds a guest program by name and yields the result and output words it should produce, from its
 * host function if it has one, otherwise from the constant tables.
 */
#include <cstring>
#include <string_view>

#include "guest_programs.h"

extern "C" {
// One buffer serves each host run, so two must not overlap.
uint32_t vdz_guest_host_out[GUEST_OUT_COUNT];
}

const GuestProgramInfo* vdz_find_guest_program(const char* name) {
    for (size_t i = 0; i < kGuestProgramCount; ++i)
        if (std::strcmp(kGuestPrograms[i].name, name) == 0) return &kGuestPrograms[i];
    return nullptr;
}

uint32_t vdz_guest_reference_result(const GuestProgramInfo& program, uint32_t out[GUEST_OUT_COUNT]) {
    std::memset(out, 0, GUEST_OUT_COUNT * sizeof(uint32_t));
    if (program.host_reference) {
        // Same start state as the guest: crt0 clears the outputs first.
        std::memset(vdz_guest_host_out, 0, sizeof vdz_guest_host_out);
        uint32_t result = program.host_reference();
        std::memcpy(out, vdz_guest_host_out, sizeof vdz_guest_host_out);
        return result;
    }
    for (const GuestExpectedOut& e : kGuestExpectedOuts) {
        // Compares text, not pointers, because e.name is a string_view.
        if (e.name == program.name) {
            // e.count must not exceed GUEST_OUT_COUNT; later words stay zero.
            std::memcpy(out, e.words, e.count * sizeof(uint32_t));
            break;
        }
    }
    return program.expected;
}
