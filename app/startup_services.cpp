#include "app/startup_services.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/app_switches.h"
#include "machine/memory/bus.h"

namespace {
char s_bios_note[320];
char s_disc_note[320];
char s_refusal_reason[64];

// Folder paths are personal: keep only the file name of anything that looks like a path.
void strip_folders(const char* in, char* out, size_t cap) {
    std::string s = in ? in : "";
    std::string r;
    size_t i = 0;
    while (i < s.size()) {
        size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        std::string word = s.substr(start, i - start);
        size_t slash = word.find_last_of("/\\");
        if (slash != std::string::npos && slash + 1 < word.size()) word = word.substr(slash + 1);
        r += word;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) r += s[i++];
    }
    std::snprintf(out, cap, "%.*s", 319, r.c_str());
}
} // namespace

extern "C" {

uint32_t gcs_gate_read_ram(uint32_t addr, uint32_t size) {
    if (size == 0 || !g_psx_ram || g_psx_ram_size == 0) return 0;
    uint32_t v = 0;
    for (uint32_t i = 0; i < size && i < 4; ++i) v |= (uint32_t)g_psx_ram[(addr + i) % g_psx_ram_size] << (8 * i);
    return v;
}

void psx_start_note_launcher(const char* kind, const char* text) {
    if (!kind) return;
    if (std::strcmp(kind, "bios") == 0)
        strip_folders(text, s_bios_note, sizeof s_bios_note);
    else if (std::strcmp(kind, "disc") == 0)
        strip_folders(text, s_disc_note, sizeof s_disc_note);
}

const char* psx_start_launcher_note(const char* kind) {
    if (kind && std::strcmp(kind, "bios") == 0) return s_bios_note;
    if (kind && std::strcmp(kind, "disc") == 0) return s_disc_note;
    return "";
}

} // extern "C"

std::filesystem::path exe_dir_from_argv(const char* argv0) {
    if (const char* appimage = psx::app::kAppSwitches.appimage.get())
        return std::filesystem::path(appimage).parent_path();
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = '\0';
        return std::filesystem::path(buf).parent_path();
    }
    std::error_code ec;
    auto p = std::filesystem::absolute(argv0 ? argv0 : ".", ec);
    return p.parent_path();
}

void refuse_start(const char* reason, const char* title, const char* text) {
    std::snprintf(s_refusal_reason, sizeof s_refusal_reason, "%s", reason ? reason : "");
    std::fprintf(stderr, "vavadadiz: ERROR: %s: %s\n", title ? title : "Game could not start", text ? text : "");
}

const char* last_start_refusal_reason() { return s_refusal_reason; }

namespace VAVAdadizV4 {

uint64_t HostLaunchTimingRing::next_seq() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seq_++;
}

void HostLaunchTimingRing::record(HostLaunchTimingEntry entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[written_ % kCapacity] = std::move(entry);
    ++written_;
}

std::vector<HostLaunchTimingEntry> HostLaunchTimingRing::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<HostLaunchTimingEntry> out;
    uint64_t first = written_ > kCapacity ? written_ - kCapacity : 0;
    for (uint64_t i = first; i < written_; ++i) out.push_back(entries_[i % kCapacity]);
    return out;
}

HostLaunchTimingRing& host_launch_timing_ring() {
    static HostLaunchTimingRing ring;
    return ring;
}

HostLaunchTimingScope::HostLaunchTimingScope(int stage, std::string label, std::string detail,
                                             HostLaunchTimingRing& ring)
    : ring_(ring),
      seq_(ring.next_seq()),
      stage_(stage),
      label_(std::move(label)),
      detail_(std::move(detail)),
      start_(std::chrono::steady_clock::now()) {}

HostLaunchTimingScope::~HostLaunchTimingScope() {
    auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_);
    ring_.record({seq_, stage_, std::move(label_), std::move(detail_), elapsed.count()});
}

} // namespace VAVAdadizV4
