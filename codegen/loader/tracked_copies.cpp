/*
 * Gives shards whose PGXP-tracked code lives in a separate companion library that companion,
 * building it in the background when it is absent or does not match. The loader notes each shard
 * it keeps, and tracked_ready_slow then moves that shard from Missing through Building to Bound or
 * Refused, answering whether its compiled code may run. Builds run one at a time on a worker
 * thread that shares s_build with the callers under its lock. The shard list itself has no lock
 * and is indexed by the loader's owner number, so it must be reset together with the loader's
 * tables.
 */
#include "codegen/loader/tracked_copies.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codegen/capture/background_stop.h"
#include "codegen/loader/group_child.h"
#include "codegen/loader/loader_internal.h"

extern char** environ;

namespace overlay_internal {

// Becomes 1 once a shard with separate tracked copies has been noted, and goes back to 0 only on
// reset.
int32_t tracked_split_any = 0;

namespace {

typedef uint32_t* (*CycleBatchFn)(void);
typedef uint64_t (*TrackedIdFn)(void);
typedef void (*CompanionInitFn)(const OverlayHostCallbacks* callbacks, uint32_t* cycle_batch);

// Missing leads to Bound, Building or Refused, and Building to Bound or Refused. The other states
// are final until the library list is reset.
enum class Tracked : uint8_t {
    Inside,   // no companion: the shard's functions carry what they need (or no hooks at all)
    Missing,  // not yet looked for
    Building, // its build was asked for
    Bound,
    Refused, // stays interpreted while PGXP is on
};

struct Library {
    Tracked state = Tracked::Inside;
    void* companion = nullptr; // ours (the shard's handle is the loader's)
    std::string path;
    uint32_t builds_seen = 0; // the builder's count of ended builds when this one was last looked at
};

// Indexed by owner, the same number that candidates and the loader's handle table use.
std::vector<Library> s_libs;
// Counts builds accepted into the queue, whatever their outcome.
uint64_t s_builds = 0;

// Needs a path of at least three characters ending in ".so", which the loader checks on admission:
// "a/b.so" gives "a/b.pgxp.so".
std::string companion_path_of(const std::string& so) { return so.substr(0, so.size() - 3) + ".pgxp.so"; }

bool regular_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---- The builder: one child at a time, on a thread of its own --------------------------------

enum class Build : uint8_t { Queued, Running, Done, Failed };

struct Builder {
    // Guards all the fields below except ended, which is atomic so that waiting shards can poll it
    // without the lock.
    std::mutex lock;
    std::condition_variable idle;
    std::vector<std::string> words;
    std::string working_dir;
    std::deque<std::string> queue;
    std::map<std::string, Build> results;
    std::thread thread;
    bool running = false; // the thread is working the queue
    bool stopping = false;
    // Process id of the running build, or 0 when there is none to signal.
    pid_t child = 0;
    // Ended builds: a shard waiting for its build looks at the results only when this moved,
    // not at every dispatch the interpreter makes meanwhile.
    std::atomic<uint32_t> ended{0};
};
Builder s_build;

// Runs one build; true when it exited 0. Its output goes nowhere: the companion is all it makes.
bool run_build(const std::vector<std::string>& argv, const std::string& cwd) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    // The pointers refer to the strings in argv, so argv must stay unchanged until the child has
    // been spawned.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = psx::group_child_spawn({args[0], argv[0].find('/') == std::string::npos, args.data(), environ,
                                              cwd.empty() ? nullptr : cwd.c_str(), -1});
    if (pid < 0) return false;
    {
        std::lock_guard<std::mutex> g(s_build.lock);
        s_build.child = pid;
        // Shutdown may have come after this build left the queue but before its pid was stored,
        // when there was nothing to signal. The build is stopped here instead, or shutdown would
        // wait for it to run its course. The negative pid addresses the whole process group.
        if (s_build.stopping) kill(-pid, SIGTERM);
    }
    int status = 0;
    // A signal can interrupt the wait without the child having ended, so only EINTR repeats it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    std::lock_guard<std::mutex> g(s_build.lock);
    s_build.child = 0;
    // A build ended by a signal has no exit code and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Holds the lock except while a build runs, so requests can be queued and results read meanwhile.
// It ends when the queue is empty, and build_request starts a new thread for later work.
void builder_loop() {
    std::unique_lock<std::mutex> g(s_build.lock);
    while (!s_build.queue.empty() && !s_build.stopping) {
        const std::string shard = s_build.queue.front();
        s_build.queue.pop_front();
        s_build.results[shard] = Build::Running;
        std::vector<std::string> argv;
        // Only a word that is exactly "{shard}" is replaced; "--in={shard}" would be passed on as
        // it is.
        for (const std::string& w : s_build.words) argv.push_back(w == "{shard}" ? shard : w);
        const std::string cwd = s_build.working_dir;
        g.unlock();
        const bool ok = run_build(argv, cwd);
        g.lock();
        s_build.results[shard] = ok ? Build::Done : Build::Failed;
        // Raised after the result is stored. The release pairs with the acquire in
        // tracked_ready_slow, and a reader that sees the new count finds the result in place.
        s_build.ended.fetch_add(1, std::memory_order_release);
    }
    s_build.running = false;
    s_build.idle.notify_all();
}

// Queues a build; false when there is no builder.
bool build_request(const std::string& shard) {
    std::lock_guard<std::mutex> g(s_build.lock);
    // An empty command means that no generator was configured.
    if (s_build.words.empty() || s_build.stopping || psx::codegen_background_stopped()) return false;
    s_build.results[shard] = Build::Queued;
    s_build.queue.push_back(shard);
    if (!s_build.running) {
        // Joining under the lock cannot deadlock: running is cleared in the last locked section of
        // the thread, so it needs the lock no more. The join is required because assigning over a
        // joinable std::thread terminates the program.
        if (s_build.thread.joinable()) s_build.thread.join(); // finished its queue
        psx::codegen_background_thread_starting();
        s_build.running = true;
        s_build.thread = std::thread(builder_loop);
    }
    return true;
}

Build build_result(const std::string& shard) {
    std::lock_guard<std::mutex> g(s_build.lock);
    auto it = s_build.results.find(shard);
    // An unknown shard reads as Failed, so its caller refuses it and does not wait for a build
    // that will not come.
    return it == s_build.results.end() ? Build::Failed : it->second;
}

// ---- Binding ---------------------------------------------------------------------------------

enum class Bind { Bound, Absent, Stale };

// Binds completely or not at all: all symbols are found before the first slot is written, so a
// failure can close the companion with no pointer into it left behind. Stale covers a file that
// does not open as well as one that does not match.
Bind bind(int owner) {
    Library& lib = s_libs[owner];
    const std::string comp = companion_path_of(lib.path);
    if (!regular_file(comp)) return Bind::Absent;
    char err[256];
    void* h = library_open(comp.c_str(), err, sizeof err);
    if (!h) {
        msg("companion %s did not open: %s", comp.c_str(), err);
        return Bind::Stale;
    }
    auto abi = (OverlayAbiFn)dlsym(h, "overlay_abi");
    auto id = (TrackedIdFn)dlsym(h, "overlay_tracked_id");
    auto init = (CompanionInitFn)dlsym(h, "overlay_companion_init");
    void* const shard = libraries().handle[owner];
    auto own_id = (TrackedIdFn)dlsym(shard, "overlay_tracked_id");
    auto batch = (CycleBatchFn)dlsym(shard, "overlay_cycle_batch");
    // Both libraries must report the same tracked id, which ties the companion to this very shard
    // and not just to its file name.
    if (!abi || abi() != OVERLAY_ABI_TAG || !id || !own_id || id() != own_id() || !init || !batch) {
        msg("companion %s does not match its shard", comp.c_str());
        dlclose(h);
        return Bind::Stale;
    }
    // Every registered function of the shard: its slot and its tracked copy.
    CandidateTable& ct = candidates();
    std::vector<std::pair<int, OverlayFunctionFn>> copies;
    std::vector<OverlayFunctionFn*> slots;
    for (int ci = 0; ci < ct.count; ++ci) {
        if (ct.rows[ci].owner != owner) continue;
        char name[32];
        // The loader stored segment and address apart; joined again they give the name in the
        // exports, such as rd_tk_80012340 in the shard and rd_pgxp_80012340 in the companion.
        const uint32_t entry = ct.rows[ci].segment | ct.rows[ci].entry;
        snprintf(name, sizeof name, "rd_tk_%08X", entry);
        // This symbol is a variable holding a function pointer, so dlsym yields the address to
        // write to. The lookup in the companion yields the function itself.
        auto slot = (OverlayFunctionFn*)dlsym(shard, name);
        snprintf(name, sizeof name, "rd_pgxp_%08X", entry);
        auto copy = (OverlayFunctionFn)dlsym(h, name);
        if (!slot || !copy) {
            msg("companion %s lacks %s", comp.c_str(), name);
            dlclose(h);
            return Bind::Stale;
        }
        slots.push_back(slot);
        copies.emplace_back(ci, copy);
    }
    // The companion is initialised before any slot leads to it, and is handed the pointer returned
    // by the shard's own overlay_cycle_batch.
    init(host_callbacks(), batch());
    for (size_t k = 0; k < slots.size(); ++k) {
        *slots[k] = copies[k].second;
        ct.rows[copies[k].first].tracked = copies[k].second;
    }
    // From here the handle belongs to the library entry, and tracked_reset closes it.
    lib.companion = h;
    msg("bound the PGXP-tracked copies of %s (%zu functions)", lib.path.c_str(), slots.size());
    std::printf("vavadadiz: precise geometry: compiled code of %s now runs its tracked copies\n", lib.path.c_str());
    std::fflush(stdout);
    return Bind::Bound;
}

void refuse(Library& lib, const char* why) {
    lib.state = Tracked::Refused;
    msg("%s: %s; its code runs interpreted while PGXP is on", lib.path.c_str(), why);
    std::printf("vavadadiz: precise geometry: %s: %s; its code runs interpreted while PGXP is on\n", lib.path.c_str(),
                why);
    std::fflush(stdout);
}

void ask_for_build(Library& lib) {
    // Read before the request is queued. Read afterwards, it could already include this very
    // build, and the shard would go on waiting for a change that had passed.
    lib.builds_seen = s_build.ended.load(std::memory_order_acquire);
    if (build_request(lib.path)) {
        lib.state = Tracked::Building;
        ++s_builds;
        std::printf(
            "vavadadiz: precise geometry: compiling the tracked copies of %s in the background; its code "
            "runs interpreted until then\n",
            lib.path.c_str());
        std::fflush(stdout);
    } else {
        refuse(lib, "no generator to compile its tracked copies");
    }
}

} // namespace

// Call it after the loader has stored the shard's handle, since the lookups below go through that
// row.
void tracked_note_library(int owner, const char* path) {
    if (owner < 0) return;
    if ((size_t)owner >= s_libs.size()) s_libs.resize(owner + 1);
    Library& lib = s_libs[owner];
    // An owner row can be noted again, so any earlier state is replaced.
    lib = Library{};
    lib.path = path;
    void* const shard = libraries().handle[owner];
    // Both exports are needed for a companion to bind; a shard lacking either stays Inside and is
    // ready at once.
    if (dlsym(shard, "overlay_tracked_id") && dlsym(shard, "overlay_cycle_batch")) {
        lib.state = Tracked::Missing;
        tracked_split_any = 1;
    }
}

bool tracked_ready_slow(int owner) {
    // An owner that was never noted has no tracked copies to wait for.
    if (owner < 0 || (size_t)owner >= s_libs.size()) return true;
    Library& lib = s_libs[owner];
    switch (lib.state) {
        case Tracked::Inside:
        case Tracked::Bound: return true;
        case Tracked::Refused: return false;
        case Tracked::Missing:
            switch (bind(owner)) {
                case Bind::Bound: lib.state = Tracked::Bound; return true;
                case Bind::Stale: // built from other sources: built again, once
                case Bind::Absent: ask_for_build(lib); return false;
            }
            return false;
        case Tracked::Building: {
            const uint32_t ended = s_build.ended.load(std::memory_order_acquire);
            // With builds_seen at 3, a move to 4 may be another shard's build. The result then
            // still reads Queued or Running, 4 is remembered, and the next look waits for 5.
            if (ended == lib.builds_seen) return false;
            lib.builds_seen = ended;
            switch (build_result(lib.path)) {
                case Build::Queued:
                case Build::Running: return false;
                case Build::Failed: refuse(lib, "its tracked copies did not compile"); return false;
                case Build::Done: break;
            }
            // A fresh build that still does not bind is refused and not requested again, which
            // keeps a mismatch from causing endless rebuilds.
            if (bind(owner) == Bind::Bound) {
                lib.state = Tracked::Bound;
                return true;
            }
            refuse(lib, "its companion library does not match it");
            return false;
        }
    }
    return false;
}

// Closes the companions only; the shards are closed by the loader after this. The builder is left
// alone, so queued builds carry on.
void tracked_reset() {
    for (Library& lib : s_libs)
        if (lib.companion) dlclose(lib.companion);
    s_libs.clear();
    s_builds = 0;
    tracked_split_any = 0;
}

} // namespace overlay_internal

using namespace overlay_internal;

namespace psx {
// Each build copies these settings when it starts, so a change reaches builds still in the queue
// but not the one running.
void overlay_tracked_build_configure(const std::vector<std::string>& words, const std::string& working_dir) {
    std::lock_guard<std::mutex> g(s_build.lock);
    s_build.words = words;
    s_build.working_dir = working_dir;
}

void overlay_tracked_build_wait() {
    std::unique_lock<std::mutex> g(s_build.lock);
    // Returns at once when no build was ever started, as running is then false.
    s_build.idle.wait(g, [] { return !s_build.running; });
}
} // namespace psx

extern "C" {

void overlay_loader_tracked_counts(OverlayTrackedCounts* out) {
    if (!out) return;
    *out = OverlayTrackedCounts{};
    for (const Library& lib : s_libs) {
        // Shards that need no companion are left out. One still Missing counts in split alone, so
        // split can exceed the sum of the other three.
        if (lib.state == Tracked::Inside) continue;
        ++out->split;
        out->bound += lib.state == Tracked::Bound;
        out->building += lib.state == Tracked::Building;
        out->refused += lib.state == Tracked::Refused;
    }
    out->builds = s_builds;
}

// Drops the queued builds, signals the running one and waits for the thread to end. Clearing the
// flags at the end lets a later request start a new thread.
void overlay_tracked_build_shutdown(void) {
    std::thread t;
    {
        std::lock_guard<std::mutex> g(s_build.lock);
        s_build.stopping = true;
        s_build.queue.clear();
        if (s_build.child > 0) kill(-s_build.child, SIGTERM);
        // The thread is moved out under the lock but joined without it, because the builder needs
        // the lock to record its last result and finish.
        t = std::move(s_build.thread);
    }
    if (t.joinable()) t.join();
    std::lock_guard<std::mutex> g(s_build.lock);
    s_build.stopping = false;
    s_build.running = false;
}

} // extern "C"
