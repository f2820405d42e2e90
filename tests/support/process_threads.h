// The process's own threads as the kernel lists them.
#pragma once

#include <cstddef>
#include <string>

namespace vdz_test {

// Threads now listed, all or only those with this name.
size_t process_threads(const std::string& name = {});

// The count once it reaches want, or the count after a few seconds if it never does.
// A joined thread stays listed for a moment: the join returns when it stops running,
// before the kernel has put it away.
size_t process_threads_settled_at(size_t want, const std::string& name = {});

} // namespace vdz_test
