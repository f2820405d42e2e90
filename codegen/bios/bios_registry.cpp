#include "codegen/bios/bios_registry.h"

#include <cstring>

#include "codegen/bios/openbios_backend.h"
#include "machine/cpu/dispatch/bios_dispatch.h"
#include "machine/kernel/bios_hle.h"
#include "machine/memory/dirty_pages.h"

extern "C" {

const PsxBiosBackend* psx_bios_registry[PSX_BIOS_REGISTRY_CAPACITY];
int psx_bios_registry_count = 0;
// OpenBIOS comes with the program; every other backend comes from a module.
const PsxBiosBackend* const psx_bios_builtin_registry[1] = {&psx_openbios_backend};
const int psx_bios_builtin_registry_count = 1;
const PsxBiosBackend* psx_bios_active = nullptr;

} // extern "C"

namespace {

bool s_seeded = false;

// What each backend said about its dispatch_call; backends live as long as the program.
struct PlainCall {
    const PsxBiosBackend* backend;
    PsxBiosPlainCallFn plain;
};
PlainCall s_plain_calls[PSX_BIOS_REGISTRY_CAPACITY * 2];

void seed() {
    if (s_seeded) return;
    s_seeded = true;
    for (int i = 0; i < psx_bios_builtin_registry_count; ++i) {
        const PsxBiosBackend* b = psx_bios_builtin_registry[i];
        if (b && psx_bios_registry_count < PSX_BIOS_REGISTRY_CAPACITY) psx_bios_registry[psx_bios_registry_count++] = b;
    }
}

struct RegistryCtor {
    RegistryCtor() { seed(); }
} psx_bios_registry_ctor;

} // namespace

namespace psx {
void bios_registry_reset_for_tests(bool seed_builtin) {
    std::memset(psx_bios_registry, 0, sizeof psx_bios_registry);
    psx_bios_registry_count = 0;
    s_seeded = !seed_builtin;
    psx_bios_active = nullptr;
    bios_entries = {};
    std::memset(&psx_bios_image, 0, sizeof psx_bios_image);
    psx_bios_kernel_bodies = nullptr;
    psx_bios_kernel_body_count = 0;
    psx_bios_kernel_patch_ranges = nullptr;
    psx_bios_kernel_patch_range_count = 0;
    psx_kernel_bless_reset_for_boot();
}
} // namespace psx

extern "C" {

int psx_bios_register(const PsxBiosBackend* backend) {
    seed();
    if (!backend || !backend->image) return 0;
    for (int i = 0; i < psx_bios_registry_count; ++i)
        if (psx_bios_registry[i] == backend) return 1;
    if (psx_bios_registry_count >= PSX_BIOS_REGISTRY_CAPACITY) return 0;
    psx_bios_registry[psx_bios_registry_count++] = backend;
    return 1;
}

int psx_bios_registry_seeded_count(void) {
    seed();
    return psx_bios_registry_count;
}

const PsxBiosBackend* psx_bios_find(const char* image_id) {
    seed();
    if (!image_id) return nullptr;
    for (int i = 0; i < psx_bios_registry_count; ++i) {
        const PsxBiosBackend* b = psx_bios_registry[i];
        if (b && b->image && b->image->image_id && std::strcmp(b->image->image_id, image_id) == 0) return b;
    }
    return nullptr;
}

const PsxBiosBackend* psx_bios_bundled(void) {
    seed();
    for (int i = 0; i < psx_bios_registry_count; ++i) {
        const PsxBiosBackend* b = psx_bios_registry[i];
        if (b && b->image && b->image->bundled) return b;
    }
    return nullptr;
}

int psx_bios_has_selectable(void) {
    seed();
    for (int i = 0; i < psx_bios_registry_count; ++i) {
        const PsxBiosBackend* b = psx_bios_registry[i];
        if (b && b->image && !b->image->bundled) return 1;
    }
    return 0;
}

int psx_bios_activate(const PsxBiosBackend* backend) {
    if (!backend || !backend->image) return 0;
    psx::codegen_fill_machine_seams();
    psx_bios_active = backend;
    psx::bios_entries = {backend->dispatch, backend->dispatch_call};
    psx_bios_image = *backend->image;
    psx_bios_kernel_bodies = backend->kernel_bodies;
    psx_bios_kernel_body_count = backend->kernel_body_count;
    psx_bios_kernel_patch_ranges = backend->kernel_patch_ranges;
    psx_bios_kernel_patch_range_count = backend->kernel_patch_range_count;
    // Blessings and the bless window belong to the previous image.
    psx_kernel_bless_reset_for_boot();
    psx_bios_hle_configure(0, 0);
    return 1;
}

int psx_bios_is_entry(uint32_t pc) {
    const PsxBiosBackend* b = psx_bios_active;
    return (b && b->is_entry) ? b->is_entry(pc) : 0;
}

void psx_bios_set_plain_call(const PsxBiosBackend* backend, PsxBiosPlainCallFn plain) {
    for (auto& p : s_plain_calls)
        if (p.backend == backend || !p.backend) {
            p = {backend, plain};
            return;
        }
}

int psx_bios_call_is_plain(uint32_t pc) {
    const PsxBiosBackend* b = psx_bios_active;
    if (!b) return 0;
    for (const auto& p : s_plain_calls)
        if (p.backend == b) return p.plain ? p.plain(pc) : 0;
    return 0;
}

} // extern "C"
