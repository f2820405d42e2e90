#include "render_gl/draw/gl_batch_policy.h"

namespace psx::gl {

BatchClass gl_batch_policy_lle(int semi_mode, bool check_mask, bool bank_batchable) {
    if (semi_mode < 0) return {-1, false};
    const int cls = (check_mask || semi_mode == 2) ? semi_mode : 4;
    return {cls, !bank_batchable};
}

BatchClass gl_batch_policy_hle(int semi_mode, bool check_mask, bool bank_batchable) {
    // The textured program blends modes 0, 1 and 3 per fragment, so they share a batch with
    // opaque primitives; subtraction and mask-checked drawing keep the per-mode passes.
    if (semi_mode == 2 || check_mask) return gl_batch_policy_lle(semi_mode, check_mask, bank_batchable);
    return {4, false};
}

BatchClass gl_batch_classify(int semi_mode, bool check_mask, bool bank_batchable) {
    return gl_batch_policy_hle(semi_mode, check_mask, bank_batchable);
}

const char* gl_batch_policy_name() { return "HLE"; }

} // namespace psx::gl
