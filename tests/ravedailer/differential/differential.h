// The compiled-against-interpreted differential check of random guest programs: one batch
// EXE holds many programs (see guestgen.py); each runs from the same start interpreted, then
// compiled through the runtime's own loader, and everything the two runs leave is compared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vdz_diff {

// A program of a batch: where it starts, where its initial registers lie, and for a fixed
// program the registers its run must end with (worked out by hand).
struct ProgramEntry {
    std::string name;
    uint32_t entry = 0;
    uint32_t regs = 0;
    std::vector<std::pair<int, uint32_t>> expect;
};

// The manifest guestgen writes beside a batch EXE ("name entry regs [rN=value ...]" per line).
std::vector<ProgramEntry> read_manifest(const std::filesystem::path& path, std::string* error);

// What a run leaves: the CPU context, the clock and its cost-model fields, and guest RAM.
struct EndState {
    uint32_t gpr[32] = {};
    uint32_t hi = 0, lo = 0;
    uint32_t cop0_sr = 0, cop0_cause = 0, cop0_epc = 0;
    uint32_t load_delay_reg = 0, load_delay_value = 0, load_delay_stage = 0;
    uint64_t cycles = 0;
    uint64_t muldiv_ready = 0, gte_ready = 0;
    uint8_t credit[33] = {};
    uint8_t credit_sel = 0, last_target = 0, timing_target = 0;
    uint32_t timing_credit = 0;
    std::vector<uint8_t> ram;
    uint32_t scratchpad[256] = {};
    uint64_t native_entries = 0; // compiled functions entered during the run
    std::string error;           // the run could not be made
};

// Opens the batch's shard cache with the runtime's loader (native execution on).
bool open_cache(const std::filesystem::path& cache_root, const std::string& game, std::string* error);
void close_cache();

// One run of a program from a fresh machine with the batch loaded; compiled runs go through
// the loader opened by open_cache, interpreted ones with native execution off.
EndState run_program(const std::filesystem::path& exe, const ProgramEntry& program, bool compiled);

// Every way the compiled run differs from the interpreted one, one line each; empty when equal.
std::vector<std::string> differences(const EndState& interpreted, const EndState& compiled);

} // namespace vdz_diff
