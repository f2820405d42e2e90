/*
 * Defines the switches by pairing each variable name with a parser that turns its raw text, null
 * when unset, into a typed value. Parsers that return an optional keep "not given" apart from a
 * real value, so a caller can fall back to another setting; the bool parsers turn absence into
 * false. Only the input seed names its own read time here.
 */
#include "savestate/slots/savestate_switches.h"

#include <cstdlib>

namespace psx::switches {

namespace {

// Only the first character counts: "0" and "01" are off, while "1", "no" and "off" are all on.
std::optional<bool> set_flag(const char* t) {
    if (!t || !*t) return std::nullopt;
    return t[0] != '0';
}

std::optional<int> set_number(const char* t) {
    if (!t || !*t) return std::nullopt;
    return std::atoi(t);
}

bool starts_1(const char* t) { return t && t[0] == '1'; }
// An empty value or "0" still counts as present.
bool present(const char* t) { return t != nullptr; }

std::optional<unsigned long> seed_number(const char* t) {
    if (!t || !*t) return std::nullopt;
    return std::strtoul(t, nullptr, 10);
}

} // namespace

const env::Switch<std::optional<bool>> kRewind{"PSX_REWIND", set_flag};
const env::Switch<std::optional<int>> kRewindInterval{"PSX_REWIND_INTERVAL", set_number};
const env::Switch<std::optional<int>> kRewindFmvInterval{"PSX_REWIND_FMV_INTERVAL", set_number};
const env::Switch<std::optional<int>> kRewindDepth{"PSX_REWIND_DEPTH", set_number};

const env::Switch<bool> kReplayNoOverlayPin{"PSX_REPLAY_NO_OVERLAY_PIN", starts_1};
const env::Switch<bool> kReplayNoDigests{"PSX_REPLAY_NO_DIGESTS", starts_1};
const env::Switch<bool> kReplayDigestParts{"PSX_REPLAY_DIGEST_PARTS", starts_1};
const env::Switch<bool> kReplayLoadSlotSet{"PSX_LOAD_SLOT", present};
const env::Switch<std::optional<unsigned long>> kReplayInputSeed{"PSX_REPLAY_TEST_INPUT_SEED", seed_number,
                                                                 env::ReadAt::EachUse};

} // namespace psx::switches
