#include "codegen/bios/bios_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "codegen/bios/known_bios.h"
#include "codegen/host/host_switches.h"
#include "codegen/loader/overlay_loader.h"
#include "machine/core/checksums.h"

extern char** environ;

namespace {

constexpr uint32_t kModuleAbi = PSX_BIOS_MODULE_ABI;
constexpr uint32_t kCodegenHash = OVERLAY_CODEGEN_HASH;
constexpr int kFlavor = 0;
constexpr uint32_t kImageSize = 0x80000u;
constexpr size_t kMaxIdentifiable = 0x800000u;
constexpr size_t kCachePathLimit = 1400;
constexpr size_t kMkdirLimit = 1200;
constexpr size_t kCommandLimit = 6143;
constexpr size_t kProgressTextMax = 199;

struct TestImage {
    std::string stem, display;
    uint32_t crc32;
};

struct ModuleState {
    char last[512] = "";
    PsxBiosModuleProgressFn progress = nullptr;
    void* progress_ctx = nullptr;
    std::vector<TestImage> test_images;
    int toolchain = -1; // autocompile toolchain presence: -1 not yet looked for
};
ModuleState s_mod;
std::mutex s_acquire; // start-up and the launcher's job thread both acquire

void log_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void log_line(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(s_mod.last, sizeof s_mod.last, fmt, ap);
    va_end(ap);
    std::printf("psx_bios_module: %s\n", s_mod.last);
    std::fflush(stdout);
}

void progress(const char* text, float fraction) {
    if (s_mod.progress) s_mod.progress(s_mod.progress_ctx, text, fraction);
}

// The message goes to the caller's buffer and the log; the result is always null.
const PsxBiosBackend* fail(char* msg, size_t size, const std::string& text) {
    if (msg && size) std::snprintf(msg, size, "%s", text.c_str());
    log_line("%s", text.c_str());
    return nullptr;
}

bool regular_file(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// CRC-32 and size of the whole file; false when it cannot be identified.
// Toolchain files may be links (the staged python is the system's).
bool file_present(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool identify(const char* path, uint32_t* crc, uint32_t* size) {
    if (!path) return false;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    std::vector<uint8_t> data;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && (size_t)st.st_size <= kMaxIdentifiable;
    if (ok) {
        data.resize((size_t)st.st_size);
        size_t got = 0;
        while (got < data.size()) {
            const ssize_t n = read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += (size_t)n;
        }
        ok = got == data.size();
    }
    close(fd);
    if (!ok) return false;
    *crc = crc32_compute(data.data(), data.size());
    *size = (uint32_t)data.size();
    return true;
}

const char* known_stem(uint32_t crc, uint32_t size) {
    if (size != kImageSize) return nullptr;
    for (const PsxKnownBiosImage& k : psx_known_bios_images)
        if (k.crc32 == crc && k.size == size) return k.stem;
    for (const TestImage& t : s_mod.test_images)
        if (t.crc32 == crc) return t.stem.c_str();
    return nullptr;
}

const PsxBiosBackend* registered_for(uint32_t crc) {
    for (int i = 0; i < psx_bios_registry_seeded_count(); ++i) {
        const PsxBiosBackend* b = psx_bios_registry[i];
        if (b && b->image && b->image->crc32 == crc && b->image->size == kImageSize) return b;
    }
    return nullptr;
}

struct Toolchain {
    std::string dir, python, script, generator, tcc, gcc;
    bool use_tcc = false;
};

std::string first_line_trimmed(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return "";
    char buf[4096];
    std::string line = std::fgets(buf, sizeof buf, f) ? buf : "";
    std::fclose(f);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

bool probe_toolchain(const char* root, Toolchain* tc) {
    if (!root) return false;
    tc->dir = std::string(root) + "/overlay_toolchain";
    tc->python = tc->dir + "/python/bin/python3";
    tc->script = tc->dir + "/bios_module_build.py";
    tc->generator = tc->dir + "/vavadadiz-bios";
    if (!file_present(tc->python) || !file_present(tc->script) || !file_present(tc->generator)) return false;
    const std::string tcc = tc->dir + "/tcc/tcc";
    tc->tcc = file_present(tcc) ? tcc : "";
    const std::string named = first_line_trimmed(tc->dir + "/compiler.txt");
    tc->gcc = (!named.empty() && file_present(named)) ? named : "";
    if (!tc->gcc.empty() || autocompile_toolchain_available()) {
        tc->use_tcc = false;
        return true;
    }
    tc->use_tcc = true;
    return !tc->tcc.empty();
}

bool make_parent_dirs(const std::string& path) {
    if (path.size() >= kMkdirLimit) return true; // left alone, as the Part says
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        const std::string dir = path.substr(0, i);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Runs the builder from its argument vector with its standard output on a pipe; each line
// is echoed and, unless empty or an "opcode 0x2F" note, turned into progress. The exit
// status, or -1 when it did not start or ended by a signal.
int run_builder(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // The child gets the descriptors named above and nothing else of this process's.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    FILE* in = fdopen(fds[0], "r");
    char* line = nullptr;
    size_t cap = 0;
    while (in && getline(&line, &cap, in) >= 0) {
        std::fputs(line, stdout);
        const char* p = line;
        while (*p == ' ') ++p;
        std::string text(p);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.empty() || text.find("opcode 0x2F") != std::string::npos) continue;
        if (text.size() > kProgressTextMax) text.resize(kProgressTextMax);
        if (text.rfind("dump:", 0) == 0)
            progress(text.c_str(), 0.05f);
        else if (text.rfind("emit:", 0) == 0)
            progress("Ravedailing your BIOS image\xE2\x80\xA6", 0.15f);
        else if (text.rfind("compile:", 0) == 0)
            progress("Compiling the BIOS backend (this is the long step)\xE2\x80\xA6", 0.3f);
        else if (text.rfind("self-check:", 0) == 0)
            progress("Checking the built backend\xE2\x80\xA6", 0.9f);
        else if (text.rfind("PSX_BIOS_MODULE_PUBLISHED", 0) == 0)
            progress("BIOS backend ready.", 1.0f);
        else
            progress(text.c_str(), -1.0f);
    }
    std::fflush(stdout);
    std::free(line);
    if (in)
        std::fclose(in);
    else
        close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds the module for the image; empty on success, else the message.
std::string build_module(const char* bios_path, const Toolchain& tc, const char* stem, const std::string& out) {
    // The line the builder runs, as a shell would read it: logged, and bounded as always.
    const std::string compiler = tc.use_tcc ? "tcc" : "gcc";
    std::vector<std::string> argv = {
        tc.python,    tc.script, "--dump", bios_path,  "--toolchain", tc.dir,       "--stem",
        stem,         "--out",   out,      "--flavor", "0",           "--arch-abi", overlay_loader_arch_abi(),
        "--compiler", compiler};
    if (tc.use_tcc) {
        argv.push_back("--tcc");
        argv.push_back(tc.tcc);
    } else if (!tc.gcc.empty()) {
        argv.push_back("--gcc");
        argv.push_back(tc.gcc);
    }
    const auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
    std::string line = quoted(tc.python) + " " + quoted(tc.script) + " --dump " + quoted(bios_path) + " --toolchain " +
                       quoted(tc.dir) + " --stem " + stem + " --out " + quoted(out) + " --flavor 0 --arch-abi " +
                       overlay_loader_arch_abi() + " --compiler " + compiler;
    if (tc.use_tcc)
        line += " --tcc " + quoted(tc.tcc);
    else if (!tc.gcc.empty())
        line += " --gcc " + quoted(tc.gcc);
    if (line.size() > kCommandLimit) return "build command too long";

    log_line("building %s backend from %s with %s (one-time; this can take a while)", stem, bios_path,
             compiler.c_str());
    progress("Starting the BIOS build\xE2\x80\xA6", 0.02f);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    const int status = run_builder(argv);
    if (status != 0) return "bios_module_build.py exited " + std::to_string(status) + " (see log above)";
    if (!regular_file(out)) return "builder reported success but wrote no module";
    return "";
}

} // namespace

namespace psx {
void bios_module_add_known_image_for_tests(const char* stem, const char* display_name, uint32_t crc32) {
    s_mod.test_images.push_back({stem, display_name, crc32});
}
void bios_module_clear_test_images() { s_mod.test_images.clear(); }
void autocompile_toolchain_reset_for_tests() { s_mod.toolchain = -1; }
} // namespace psx

extern "C" {

bool autocompile_toolchain_available(void) {
    if (s_mod.toolchain >= 0) return s_mod.toolchain != 0;
    int found = 0;
    const char* path = codegen_host::env::path();
    std::string all = path ? path : "";
    size_t start = 0;
    while (!found && start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        const std::string dir = all.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir.size() >= 480) continue;
        for (const char* name : {"gcc", "cc", "clang"}) {
            const std::string candidate = dir + "/" + name;
            const int fd = open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            close(fd);
            found = 1;
            break;
        }
    }
    s_mod.toolchain = found;
    return found != 0;
}

const char* psx_bios_module_known_id(uint32_t crc32, uint32_t size) {
    if (size != kImageSize) return nullptr;
    for (const PsxKnownBiosImage& k : psx_known_bios_images)
        if (k.crc32 == crc32 && k.size == size) return k.display_name;
    for (const TestImage& t : s_mod.test_images)
        if (t.crc32 == crc32) return t.display.c_str();
    return nullptr;
}

int psx_bios_module_cache_path(const char* root, const char* stem, uint32_t crc32, char* buf, size_t size) {
    if (!root || !stem || !buf || !size) return 0;
    char path[kCachePathLimit + 64];
    const int n = std::snprintf(path, sizeof path, "%s/cache/bios/%s/bm%d_%08x_f%d/%s_%08X.so", root,
                                overlay_loader_arch_abi(), (int)kModuleAbi, kCodegenHash, kFlavor, stem, crc32);
    if (n < 0 || (size_t)n >= kCachePathLimit || (size_t)n >= size) return 0;
    std::memcpy(buf, path, (size_t)n + 1);
    return 1;
}

const PsxBiosBackend* psx_bios_module_load(const char* module_path, char* msg, size_t msg_size) {
    if (!module_path || !regular_file(module_path)) return fail(msg, msg_size, "module file missing");
    void* h = dlopen(module_path, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        return fail(msg, msg_size, e ? e : "unknown dlopen error");
    }
    auto abi = reinterpret_cast<uint32_t (*)(void)>(dlsym(h, "psx_bios_module_abi"));
    auto hash = reinterpret_cast<uint32_t (*)(void)>(dlsym(h, "psx_bios_module_codegen_hash"));
    auto init = reinterpret_cast<int (*)(const OverlayHostCallbacks*, PsxBiosModuleCallbacks*)>(
        dlsym(h, "psx_bios_module_init"));
    auto backend_of = reinterpret_cast<const PsxBiosBackend* (*)(void)>(dlsym(h, "psx_bios_module_backend"));
    char text[128];
    std::string why;
    const PsxBiosBackend* b = nullptr;
    if (!abi || !hash || !init || !backend_of) {
        why = "not a BIOS module (exports missing)";
    } else if (abi() != kModuleAbi) {
        std::snprintf(text, sizeof text, "ABI tag %08x != host %08x", abi(), kModuleAbi);
        why = text;
    } else if (hash() != kCodegenHash) {
        std::snprintf(text, sizeof text, "codegen hash %08x != host %08x", hash(), kCodegenHash);
        why = text;
    } else {
        // The module keeps the table for the life of the process.
        auto* cb = new PsxBiosModuleCallbacks;
        psx_bios_module_fill_callbacks(cb);
        if (!init(overlay_loader_callbacks(), cb)) {
            delete cb;
            why = "module init refused the callback tables";
        } else {
            b = backend_of();
            if (!b || !b->image || !b->dispatch || !b->dispatch_call)
                why = "module descriptor incomplete";
            else if (!psx_bios_register(b))
                why = "backend registry full";
        }
    }
    if (!why.empty()) {
        dlclose(h);
        return fail(msg, msg_size, why);
    }
    log_line("loaded %s (%s, CRC %08X)", module_path, b->image->image_id ? b->image->image_id : "?", b->image->crc32);
    return b;
}

int psx_bios_module_is_cached(const char* bios_path, const char* root) {
    uint32_t crc = 0, size = 0;
    if (!identify(bios_path, &crc, &size)) return 0;
    const char* stem = known_stem(crc, size);
    char path[kCachePathLimit];
    return stem && psx_bios_module_cache_path(root, stem, crc, path, sizeof path) && regular_file(path);
}

int psx_bios_module_supported(const char* root) {
    Toolchain tc;
    return psx_bios_bundled() != nullptr && probe_toolchain(root, &tc);
}

void psx_bios_module_set_progress(PsxBiosModuleProgressFn fn, void* context) {
    s_mod.progress = fn;
    s_mod.progress_ctx = context;
}

const char* psx_bios_module_last_message(void) { return s_mod.last; }

const PsxBiosBackend* psx_bios_module_acquire(const char* bios_path, const char* root, int build_allowed, char* msg,
                                              size_t msg_size) {
    std::lock_guard<std::mutex> one_at_a_time(s_acquire);
    if (!psx_bios_bundled()) return fail(msg, msg_size, "no bundled backend (setup host)");
    uint32_t crc = 0, size = 0;
    if (!identify(bios_path, &crc, &size)) return fail(msg, msg_size, "cannot read the BIOS file");
    const char* stem = known_stem(crc, size);
    if (!stem) return fail(msg, msg_size, "no shipped profile matches this image (size/CRC)");
    if (const PsxBiosBackend* b = registered_for(crc)) return b;
    char path[kCachePathLimit];
    if (!psx_bios_module_cache_path(root, stem, crc, path, sizeof path))
        return fail(msg, msg_size, "cache path too long");
    if (regular_file(path)) {
        char why[512];
        if (const PsxBiosBackend* b = psx_bios_module_load(path, why, sizeof why)) return b;
        log_line("cached module %s rejected: %s (rebuilding)", path, why);
        unlink(path);
    }
    if (!build_allowed) return fail(msg, msg_size, "not built yet");
    Toolchain tc;
    if (!probe_toolchain(root, &tc))
        return fail(msg, msg_size, "no overlay toolchain beside the executable (or no compiler)");
    if (!make_parent_dirs(path)) return fail(msg, msg_size, std::string("cannot create the folders of ") + path);
    const std::string built = build_module(bios_path, tc, stem, path);
    if (!built.empty()) return fail(msg, msg_size, built);
    char why[512];
    if (const PsxBiosBackend* b = psx_bios_module_load(path, why, sizeof why)) return b;
    return fail(msg, msg_size, std::string("freshly built module rejected: ") + why);
}

} // extern "C"
