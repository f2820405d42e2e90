#include "codegen/loader/code_provider.h"

namespace {
// The overlay loader answers dispatch itself and needs no per-frame work.
const CodeProvider kOverlayLoader{"overlay_loader", nullptr};
} // namespace

extern "C" const CodeProvider* code_provider_active(void) { return &kOverlayLoader; }
