// The product identity text: which program, code generator, BIOS, renderer and platform a
// replay was recorded with, so that playback can tell a cross-platform run. The hashes are
// taken once per program and BIOS file, usually ahead by the digest prefetch thread.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "codegen/loader/overlay_loader.h"
#include "gpu/renderer.h"
#include "machine/core/checksums.h"
#include "savestate/replay/replay_host_state.h"
#include "savestate/replay/replay_identity.h"
#include "savestate/slots/savestate_switches.h"

namespace {

constexpr size_t kPiece = 1u << 20;

struct ProductHashes {
    std::string exe_path, bios_path;
    bool computed = false;
    std::string exe_sha256; // empty when the file could not be read to its end
    uint32_t bios_crc = 0;
    bool bios_complete = false;
};
ProductHashes s_hashes; // under the identity lock

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Feeds the file to `take` in 1 MiB pieces; true when it was read to its end.
template <typename Take>
bool read_pieces(const std::string& path, Take take) {
    if (path.empty()) return false;
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kPiece]);
    for (;;) {
        const size_t n = std::fread(buf.get(), 1, kPiece, f.get());
        if (n) take(buf.get(), n);
        if (n < kPiece) return !std::ferror(f.get()) && std::feof(f.get());
    }
}

const char* renderer_name() {
    switch (gr_backend()) {
        case GR_BACKEND_VULKAN: return "vulkan";
        case GR_BACKEND_OPENGL: return "opengl";
        default: return "software";
    }
}

} // namespace

namespace psx::savestate {
void replay_host_state_reset_product() {
    std::lock_guard<std::mutex> lock(replay_identity_lock());
    s_hashes = ProductHashes{};
}
} // namespace psx::savestate

extern "C" {

void replay_host_set_product_files(const char* exe_path, const char* bios_path) {
    std::lock_guard<std::mutex> lock(psx::savestate::replay_identity_lock());
    const std::string exe = exe_path ? exe_path : "", bios = bios_path ? bios_path : "";
    if (exe != s_hashes.exe_path) {
        s_hashes.exe_path = exe;
        s_hashes.exe_sha256.clear();
        s_hashes.computed = false;
    }
    if (bios != s_hashes.bios_path) {
        s_hashes.bios_path = bios;
        s_hashes.bios_crc = 0;
        s_hashes.bios_complete = false;
        s_hashes.computed = false;
    }
}

void replay_product_hash_locked(void) {
    if (s_hashes.computed) return;
    s_hashes.exe_sha256 =
        s_hashes.exe_path.empty() ? std::string() : psx::sha256_file_hex(s_hashes.exe_path).value_or(std::string());
    uint32_t crc = 0xFFFFFFFFu;
    s_hashes.bios_complete =
        read_pieces(s_hashes.bios_path, [&](const uint8_t* p, size_t n) { crc = crc32_update(crc, p, n); });
    s_hashes.bios_crc = s_hashes.bios_complete ? ~crc : 0;
    s_hashes.computed = true;
}

void replay_host_product(char* buffer, size_t size) {
    if (!buffer || !size) return;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(psx::savestate::replay_identity_lock());
        replay_product_hash_locked();
        if (!s_hashes.exe_sha256.empty()) text += "exe_sha256=" + s_hashes.exe_sha256 + "\n";
        char line[64];
        std::snprintf(line, sizeof line, "codegen=%08x\n", overlay_loader_codegen_hash());
        text += line;
        if (s_hashes.bios_complete) {
            std::snprintf(line, sizeof line, "bios_crc32=%08x\n", s_hashes.bios_crc);
            text += line;
        }
    }
    text += std::string("renderer=") + renderer_name() + "\n";
    text += std::string("platform=") + psx::savestate::kReplayPlatform + "\n";
    const std::optional<unsigned long> seed = psx::switches::kReplayInputSeed.get();
    if (seed && psx::savestate::replay_host_record_run()) {
        char line[64];
        std::snprintf(line, sizeof line, "input_seed=%lu\n", *seed);
        text += line;
    }
    std::snprintf(buffer, size, "%s", text.c_str());
}

} // extern "C"
