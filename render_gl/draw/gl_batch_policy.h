// Which primitives share a textured batch.
#pragma once

namespace psx::gl {

// A textured primitive's batch class: -1 opaque, 0..3 its own semi-transparency mode, 4
// blended per fragment (dual-source) together with opaque ones. alone: drawn by itself.
struct BatchClass {
    int cls;
    bool alone;
};

// The policy in force.
BatchClass gl_batch_classify(int semi_mode, bool check_mask, bool bank_batchable);
// Low level: opaque -1; under check-mask or mode 2 its mode; else 4. A semi-transparent
// primitive is drawn alone unless the bank is batchable.
BatchClass gl_batch_policy_lle(int semi_mode, bool check_mask, bool bank_batchable);
// High level: mode 2 or check-mask as the low level; otherwise class 4, never alone.
BatchClass gl_batch_policy_hle(int semi_mode, bool check_mask, bool bank_batchable);
// The name of the policy in force, as the start-up line shows it.
const char* gl_batch_policy_name();

} // namespace psx::gl
