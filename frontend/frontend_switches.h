// The host front end's environment variables, one table. Read once, on first use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

// Panel refresh in Hz that replaces the measured one; 0 (keep the measure) unless a
// positive number.
extern const psx::env::Switch<double> kHostRefreshHz;
// Highest refresh in Hz that replaces the measured one; 0 unless positive.
extern const psx::env::Switch<double> kHostRefreshMaxHz;
// Trust the driver's vsync even where it is known to misbehave.
extern const psx::env::Switch<bool> kTrustDriverVsync;
// Set by WSL in every process it starts.
extern const psx::env::Switch<bool> kWslInterop;
extern const psx::env::Switch<bool> kWslDistroName;
// Present at all: run the rumble step headless too, for its trace.
extern const psx::env::Switch<bool> kRumbleTrace;
// Set, not empty and not starting with '0': the rumble and force-feedback trace lines.
extern const psx::env::Switch<bool> kRumbleTraceLines;
// The runtime's reports. Raw texts where the report itself judges them and says why.
extern const psx::env::Switch<std::optional<std::string>> kOpenxrReadyFile;
extern const psx::env::Switch<std::optional<std::string>> kLoadSlot;
// Replays. Texts are raw (an empty text names nothing); numbers use atoll/strtoul.
extern const psx::env::Switch<std::optional<std::string>> kReplayFile;
extern const psx::env::Switch<std::optional<std::string>> kReplayRecordFile;
extern const psx::env::Switch<int64_t> kReplayRecordAt;     // -1 (never) when unset
extern const psx::env::Switch<int64_t> kReplayRecordFrames; // 0 (no limit) when unset
extern const psx::env::Switch<bool> kReplayExitAtEnd;       // exactly "1"
extern const psx::env::Switch<std::optional<std::string>> kReplayVerdict;
extern const psx::env::Switch<bool> kReplayFast;       // exactly "1"
extern const psx::env::Switch<bool> kReplayRecordBoot; // exactly "1"
extern const psx::env::Switch<uint32_t> kReplayTestInputSeed;
extern const psx::env::Switch<std::optional<std::string>> kReplayFrameTimes;
// '1' as the first character: a save-state load arms the post-load probe.
extern const psx::env::Switch<bool> kPostLoadProbeArm;
extern const psx::env::Switch<int32_t> kFrameReportMs; // atoi; negative gives 0 (off)
extern const psx::env::Switch<int64_t> kExitAfterMs;   // atoll; negative gives 0 (off)
extern const psx::env::Switch<bool> kRuntimePerfDiag;
extern const psx::env::Switch<std::optional<std::string>> kRuntimePerfDiagMs;
extern const psx::env::Switch<std::optional<std::string>> kBenchWindow;
extern const psx::env::Switch<bool> kFpsTelemetry;
extern const psx::env::Switch<bool> kNetplayTiming;
// Fast-forward speed: "max", "MAX" or "0" for unbounded, else 1 to 16; read at each use.
extern const psx::env::Switch<const char*> kFastForwardSpeed;
// "1" as the first character: blend each software-path picture with the one before.
extern const psx::env::Switch<bool> kFrameBlend;
// Netplay movie present divider, 1 to 8; anything else gives 2.
extern const psx::env::Switch<uint32_t> kNetFmvPresentDiv;

// The in-game menu: on unless set to a text starting with '0'.
extern const psx::env::Switch<bool> kOverlay;

} // namespace psx::switches
