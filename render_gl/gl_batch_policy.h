// Which primitives share a textured batch.
#pragma once

namespace psx::gl {

// The name of the policy in force, as the start-up line shows it.
const char* gl_batch_policy_name();

} // namespace psx::gl
