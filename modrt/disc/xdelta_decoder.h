// Runs the external VCDIFF decoder that builds a derived disc: no shell and no PATH search,
// argv "-f -n -d -s <source> <patch> <output>", waited for with a bound and a cancel check.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace VAVAdadizV4 {

enum class DecodeOutcome { ok, cannot_start, failed, timed_out, canceled };

struct DecoderWait {
    std::chrono::milliseconds limit = std::chrono::minutes(30);
    // Milliseconds on a steady clock; tests hand in one of their own.
    std::function<uint64_t()> now_ms;
    // Asked between checks; false cancels the decode.
    std::function<bool()> keep_going;
    // Waits between checks; tests make it return at once.
    std::function<void()> pause;
};

DecoderWait default_decoder_wait();

// How long a decode that writes `output_bytes` may run: a minute, and a second more for
// every whole 16 MiB, so a hung decoder cannot hold the start for long.
std::chrono::milliseconds decode_time_limit(uint64_t output_bytes);

// The decoder runs as the leader of a process group of its own. A child that does not end by
// itself (timeout, cancel) is killed with its whole group and reaped before this returns; a
// decoder that cannot be executed has failed (as a child whose exec failed would); only a
// process that cannot be created is a failure to start. The output file is the caller's to
// remove.
DecodeOutcome run_xdelta_decode(const std::filesystem::path& decoder, const std::filesystem::path& source,
                                const std::filesystem::path& patch, const std::filesystem::path& output,
                                const DecoderWait& wait = default_decoder_wait());

// The message a failed decode records: "cannot start trusted xdelta3 decoder",
// "Preparation canceled." or "trusted xdelta3 decoder failed".
const char* decode_failure_text(DecodeOutcome outcome);

} // namespace VAVAdadizV4
