// Writing one store content to disk: the store's temporary file, the content-addressed
// history copy, the latest file (only ever moving forward) and the durable history log.
#pragma once

#include <cstdint>
#include <string>

namespace psx::capture {

// Writes text as the store with write sequence seq and commits it. The fingerprint, or 0
// when the store or its history copy could not be written.
uint64_t write_and_commit(const std::string& store_path, const std::string& text, uint64_t seq, const char* reason);

// Durable history configuration (the addendum next to the store, optional immutable copies).
bool configure_history(bool enabled, const char* immutable_dir, const char* game_id, const std::string& store_path);

// Tests: forget the latest committed sequence and the history state.
void commit_reset_for_tests();

} // namespace psx::capture
