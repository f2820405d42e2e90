// HD movie frames: recognises the movie frame on display by its brightness signature and
// hands back a decoded frame of the prepared set. Six workers decode ahead into 32 slots so
// the presenter never waits; anything missing or broken simply leaves the game's frame.
// The workers are plain std::threads: SDL stays in the platform layer.
#include "hdassets/fmv_hd.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "hdassets/fmv_hd_index.h"
#include "hdassets/hdassets_switches.h"
#include "hdassets/texture_image.h"
#include "platform/platform.h"

namespace {

// At most this many movies are kept from the list; load_movies stops reading names once it has
// them.
constexpr int kMaxMovies = 16;
// Four more than kReadAhead, so besides the 28 frames being read ahead a few just shown can stay
// decoded for the lookup's search backwards.
constexpr int kSlots = 32;
constexpr int kWorkers = 6;
constexpr int kReadAhead = 28;
// Bytes of RGBA pixels that filled slots and running decodes may hold together, 268435456.
// Thirty-two slots of 1920 x 1080 need 32 x 8294400 = 265420800 and just fit; with larger frames
// some slots get no room.
constexpr uint64_t kDecodeBudget = uint64_t{256} << 20;
constexpr uint64_t kFrameMaxPixels = uint64_t{kTextureImageMaxSide} * kTextureImageMaxSide;
constexpr uint64_t kGuestHz = 33868800;
constexpr size_t kMaxPath = 1024;
// Both limits are mean brightness differences per signature cell, rounded down. The window pass
// can be looser because it compares a few neighbours of the last match, while the full pass has
// many more chances of a false hit and asks for a closer one.
constexpr uint32_t kWindowAccept = 14;
constexpr uint32_t kFullAccept = 9;
// A movie still above this after its first vertical step is dropped for the pass; at kSettledAt or
// below, the remaining steps are skipped.
constexpr uint32_t kGiveUpAbove = 27;
constexpr uint32_t kSettledAt = 4;
constexpr uint32_t kNoDistance = std::numeric_limits<uint32_t>::max();

// A slot goes from kQueued to kDecoding and ends as kReady or kFailed. Queued and decoding slots
// cannot be reused. A failed one keeps its frame number, so the same frame is not queued again
// until the slot is given to another.
enum SlotState : int { kEmpty = 0, kQueued = 1, kReady = 2, kFailed = 3, kDecoding = 4 };

struct Slot {
    int movie = -1;
    int frame = 0;
    int state = kEmpty;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    uint64_t last_use = 0;
    // This slot's share of State::decoded_bytes, set when the pixels arrive and given back on
    // reuse; it stays 0 for a failed slot.
    uint64_t bytes = 0;
};

struct Match {
    int movie = -1;
    int frame = -1;
};

// The mutex covers what the workers share with the lookup: slots, stop, decoded_bytes and stamp.
// The movie list is filled before the workers start and cleared after they are joined. The other
// fields are used without the lock, so the public functions count on not running at the same time
// as each other.
struct State {
    bool init = false;
    bool enabled = false;
    bool stop = false;
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::thread> workers;
    std::array<Slot, kSlots> slots;
    std::vector<FmvHdMovie> movies;
    uint64_t decoded_bytes = 0;
    uint64_t stamp = 0;
    std::vector<uint8_t> delivered;
    Match delivered_id;
    uint64_t serial = 0;
    Match last;
    // Guest cycle at which the current movie frame was first matched; sub_frame measures from
    // here.
    uint64_t anchor = 0;
    bool have_query = false;
    GpuFmvMovieContext query{};
    uint64_t queries = 0, hd_frames = 0, misses = 0;
    int last_w = 0, last_h = 0;
    uint32_t best_dist = kNoDistance;
    int best_frame = -1;
    FmvHdCellRows cell_rows; // reused by every search

    // A run that ends without the renderer's shutdown (quit on a signal) still has its
    // workers: destroying a running std::thread would abort the exit.
    ~State() {
        {
            // Set under the lock, so a worker that has just found nothing to do cannot miss the
            // wake-up between its check and its sleep.
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        for (std::thread& t : workers)
            if (t.joinable()) t.join();
    }
};

State s;

// Without a last match the next lookup goes straight to the full pass, and without delivered_id
// the next delivery copies its pixels and raises the serial. Decoded slots and each movie's dy
// stay as they are.
void forget_match() {
    s.last = Match{};
    s.anchor = 0;
    s.delivered_id = Match{};
}

// Opening at the end makes tellg the file size, so an empty or oversized file is refused before
// memory is set aside for it.
bool read_file(const std::string& path, size_t max_bytes, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 1 || static_cast<uint64_t>(size) > max_bytes) return false;
    out.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

// A value of "0" turns the feature off, an unset or empty one means the default folder beside the
// program's base path. An empty result, also given for an overlong path, tells lazy_start to stay
// disabled.
std::string set_folder() {
    const std::optional<std::string> dir = psx::switches::kFmvHdDir.get();
    if (dir && *dir == "0") return {};
    std::string folder = dir && !dir->empty() ? *dir : psx::platform::base_path() + "fmv_hd";
    return folder.size() < kMaxPath ? folder : std::string();
}

// One bad movie is skipped and the rest still load. The position in s.movies is the movie number
// that slots and matches use, so the order must not change while workers run.
void load_movies(const std::string& folder) {
    std::vector<uint8_t> list;
    if (!read_file(folder + "/liste.txt", kFmvHdMaxIndexBytes, list)) return;
    const bool legacy = psx::switches::kFmvHdLegacy.get();
    size_t total = 0;
    for (const std::string& name : fmv_hd_parse_list({reinterpret_cast<const char*>(list.data()), list.size()})) {
        if (static_cast<int>(s.movies.size()) >= kMaxMovies) break;
        FmvHdMovie movie;
        movie.folder = folder + "/" + name;
        if (movie.folder.size() >= kMaxPath) continue;
        std::vector<uint8_t> index;
        if (!read_file(movie.folder + "/index.bin", kFmvHdMaxIndexBytes, index)) continue;
        if (!fmv_hd_parse_index(index.data(), index.size(), legacy, movie)) continue;
        // The byte limit for one index also holds for the sum of them. A movie that would exceed
        // it is passed over, yet a smaller one later in the list can still fit.
        if (total + movie.data_bytes() > kFmvHdMaxIndexBytes) continue;
        total += movie.data_bytes();
        s.movies.push_back(std::move(movie));
    }
}

// Caller holds the mutex.
Slot* slot_for(int movie, int frame, bool create) {
    // A hit counts as a use even when create is false, which keeps the frames around the one on
    // display from being reused first.
    for (Slot& slot : s.slots) {
        if (slot.movie == movie && slot.frame == frame) {
            slot.last_use = ++s.stamp;
            return &slot;
        }
    }
    if (!create) return nullptr;
    Slot* victim = nullptr;
    for (Slot& slot : s.slots) {
        // A worker is about to fill these or is filling them, so they keep their frame until it is
        // done.
        if (slot.state == kQueued || slot.state == kDecoding) continue;
        // Least recently used goes first; an untouched slot has last_use 0 and so precedes those
        // already used.
        if (!victim || slot.last_use < victim->last_use) victim = &slot;
    }
    // With every slot waiting or decoding the request is dropped; the next lookup asks again.
    if (!victim) return nullptr;
    s.decoded_bytes -= victim->bytes;
    victim->pixels = {};
    victim->width = victim->height = 0;
    victim->bytes = 0;
    victim->movie = movie;
    victim->frame = frame;
    victim->state = kQueued;
    victim->last_use = ++s.stamp;
    s.wake.notify_one();
    return victim;
}

// Frame 42 becomes /frames/000042.jpg if that file opens, otherwise the .png name. The latter is
// not checked here: if it is missing too, read_file fails and the slot ends as kFailed.
std::string frame_path(const std::string& folder, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frames/%06d.jpg", frame);
    std::string path = folder + name;
    if (std::ifstream(path, std::ios::binary)) return path;
    std::snprintf(name, sizeof name, "/frames/%06d.png", frame);
    return folder + name;
}

void worker() {
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        Slot* slot = nullptr;
        // The predicate runs under the lock and leaves the queued slot it found in slot, so after
        // the wait slot is set unless stop ended it.
        s.wake.wait(lock, [&] {
            if (s.stop) return true;
            for (Slot& candidate : s.slots)
                if (candidate.state == kQueued) return (slot = &candidate), true;
            return false;
        });
        if (s.stop) return;
        // Marked before the lock is released, so no second worker takes the slot and slot_for does
        // not hand it to another frame.
        slot->state = kDecoding;
        const int movie = slot->movie, frame = slot->frame;
        // Copied while locked; reading and decoding then run without the lock and do not hold up
        // the lookup.
        const std::string folder = s.movies[static_cast<size_t>(movie)].folder;
        lock.unlock();

        std::vector<uint8_t> file;
        TextureImageProbe probe;
        DecodedTextureImage image;
        std::string error;
        // A movie frame may be as large as its sides allow (8192 x 8192, the whole budget).
        bool ok = read_file(frame_path(folder, frame), kTextureImageMaxEncodedBytes, file) &&
                  texture_image_probe(file.data(), file.size(), kDecodeBudget, probe, error, kFrameMaxPixels);
        const uint64_t bytes = ok ? uint64_t{probe.width} * probe.height * 4 : 0;
        bool reserved = false;
        if (ok) {
            lock.lock();
            // The room is reserved from the probed size before decoding, so several workers cannot
            // overrun the budget together. Without room the frame is not decoded and ends as
            // kFailed.
            if (!s.stop && s.decoded_bytes + bytes <= kDecodeBudget) {
                s.decoded_bytes += bytes;
                reserved = true;
            }
            lock.unlock();
            // The reservation was computed from the probed sides, so an image that decodes to
            // others is rejected.
            ok = reserved && texture_image_decode(file.data(), file.size(), kDecodeBudget, image, error, kFrameMaxPixels) &&
                 image.width == probe.width && image.height == probe.height;
        }

        lock.lock();
        // The lock was released in between, so the slot must still hold the same job before it is
        // written; otherwise the reservation is returned and the result dropped.
        if (s.stop || slot->movie != movie || slot->frame != frame || slot->state != kDecoding) {
            if (reserved) s.decoded_bytes -= bytes;
            if (s.stop) return;
            continue;
        }
        if (ok) {
            slot->pixels = std::move(image.pixels);
            slot->width = static_cast<int>(image.width);
            slot->height = static_cast<int>(image.height);
            // The reservation now belongs to the slot, and slot_for subtracts it when the slot is
            // reused.
            slot->bytes = bytes;
            slot->state = kReady;
        } else {
            if (reserved) s.decoded_bytes -= bytes;
            slot->state = kFailed;
        }
    }
}

void lazy_start() {
    // Set before anything can fail, so a missing or empty set costs one attempt and not one per
    // lookup. Shutdown clears it again.
    s.init = true;
    const std::string folder = set_folder();
    if (folder.empty()) return;
    load_movies(folder);
    if (s.movies.empty()) return;
    for (Slot& slot : s.slots) slot = Slot{};
    try {
        for (int i = 0; i < kWorkers; ++i) {
            s.workers.emplace_back(worker);
            // Linux allows 15 characters and the terminator for a thread name.
            pthread_setname_np(s.workers.back().native_handle(), "psx-fmv-hd"); // named before anyone looks
        }
    } catch (const std::system_error&) {
        // Joins the workers that did start and clears the movies; it also clears init, which is
        // why init is set again afterwards.
        gpu_fmv_hd_shutdown();
        s.init = true; // not retried until the next shutdown
        return;
    }
    s.enabled = true;
}

// Best frame of one movie over the given vertical steps; false when it took no part.
struct MovieBest {
    uint32_t dist = kNoDistance;
    int frame = -1;
    int adjust = 0;
};

// Samples the picture at movie.dy plus each step and compares the signatures with frames first to
// last. The result's adjust is the whole vertical offset, not the step. dist stays kNoDistance if
// no region fits or no frame is eligible.
MovieBest search_movie(const FmvHdMovie& movie, const uint32_t* pixels, int width, int height, int visible_w,
                       int first, int last, const int* steps, int step_count) {
    MovieBest best;
    const size_t cells = static_cast<size_t>(movie.sig_w) * movie.sig_h;
    // Steps move the region only vertically: one pass over the rows they cover serves them all.
    FmvHdRegion regions[8];
    int step_of[8];
    int usable = 0;
    for (int i = 0; i < step_count; ++i)
        if (fmv_hd_sample_region(movie, visible_w, height, movie.dy + steps[i], regions[usable]))
            step_of[usable++] = steps[i];
    if (usable == 0) return best;
    fmv_hd_cell_rows(pixels, width, regions, usable, movie.sig_w, movie.sig_h, s.cell_rows);
    // Large enough because fmv_hd_parse_index refuses grids above 64 x 64.
    uint8_t sig[64 * 64];
    const int64_t delivered = s.query.delivered_lba;
    if (movie.lba_gated) {
        // The starts ascend strictly, so the delivered sector lies in one frame's span at most.
        if (delivered < 0) return best;
        // The last start at or before the delivered sector names the frame. With starts 100, 110,
        // 120 and sector 115, upper_bound finds 120 at position 2, so j is 1. Before the first
        // start j is -1, which leaves first above last and nothing to compare.
        const auto after = std::upper_bound(movie.frame_lbas.begin(), movie.frame_lbas.end(),
                                            static_cast<uint32_t>(delivered));
        const int j = static_cast<int>(after - movie.frame_lbas.begin()) - 1;
        first = std::max(first, j);
        last = std::min(last, j);
    }
    bool first_step = true;
    for (int i = 0; i < usable; ++i) {
        fmv_hd_signature_from_rows(s.cell_rows, regions[i], movie.sig_h, sig);
        // Starting from the best so far lets fmv_hd_nearest cut comparisons short, and a later
        // step must be strictly closer to win.
        uint32_t dist = best.dist;
        int frame = best.frame;
        if (first <= last) fmv_hd_nearest(sig, movie.signatures.data(), cells, first, last, dist, frame);
        if (dist < best.dist) best = MovieBest{dist, frame, movie.dy + step_of[i]};
        // The first usable step normally is the offset that matched before, so a poor result there
        // rules the movie out cheaply. It also ends the loop when no frame was eligible.
        if (first_step && best.dist > kGiveUpAbove) break;
        first_step = false;
        if (best.dist <= kSettledAt) break;
    }
    return best;
}

// One search pass over the given movies; the matched movie or -1.
int search_pass(const uint32_t* pixels, int width, int height, int visible_w, bool window, uint32_t accept,
                int* frame) {
    static constexpr int kWindowSteps[] = {0};
    // Offsets in the index's reference lines, relative to the movie's current dy and tried in this
    // order. With dy at 8 they test 8, 0, 16, -8, 24, 4 and 12.
    static constexpr int kFullSteps[] = {0, -8, 8, -16, 16, -4, 4};
    int matched = -1;
    uint32_t best_so_far = kNoDistance;
    MovieBest matched_best;
    const int count = static_cast<int>(s.movies.size());
    for (int mi = window ? s.last.movie : 0; mi < (window ? s.last.movie + 1 : count); ++mi) {
        FmvHdMovie& movie = s.movies[static_cast<size_t>(mi)];
        // A gated movie takes part only while the stream's start sector lies within its own range,
        // both ends included.
        if (movie.lba_gated && (s.query.setloc_lba < movie.first_lba || s.query.setloc_lba > movie.last_lba))
            continue;
        const int n = static_cast<int>(movie.frames);
        // From three frames back to sixteen ahead, cut to the movie: after frame 50 that is 47 to
        // 66.
        const int first = window ? std::max(s.last.frame - 3, 0) : 0;
        const int last = window ? std::min(s.last.frame + 16, n - 1) : n - 1;
        const MovieBest best = window ? search_movie(movie, pixels, width, height, visible_w, first, last,
                                                     kWindowSteps, 1)
                                      : search_movie(movie, pixels, width, height, visible_w, first, last,
                                                     kFullSteps, 7);
        // Kept for the debug output, whether or not the distance is accepted.
        if (best.dist < s.best_dist) {
            s.best_dist = best.dist;
            s.best_frame = best.frame;
        }
        if (best.dist <= accept && best.dist < best_so_far) {
            matched = mi;
            matched_best = best;
        }
        // A rejected distance is above accept, so it cannot keep a later acceptable movie from
        // winning. On equal distances the movie earlier in the list stays.
        best_so_far = std::min(best_so_far, best.dist);
    }
    if (matched >= 0) {
        // Remembered so the next window pass, which tries a single step, samples at the offset
        // that matched.
        s.movies[static_cast<size_t>(matched)].dy = matched_best.adjust;
        *frame = matched_best.frame;
    }
    return matched;
}

// Picks which of the per_frame prepared frames belongs to this moment of the movie frame.
int sub_frame(const FmvHdMovie& movie, uint64_t cycle) {
    if (movie.per_frame <= 1 || movie.rate_num == 0) return 0;
    // Whole-number arithmetic: the boundary at an exact tick must not fall to rounding.
    const unsigned __int128 elapsed = cycle >= s.anchor ? cycle - s.anchor : 0;
    // At two per movie frame and a rate of 15/1, the second begins 1128960 cycles after the
    // anchor: 1128960 x 15 x 2 / 33868800 = 1.
    const unsigned __int128 x = elapsed * movie.rate_num * movie.per_frame / (kGuestHz * std::max(movie.rate_den, 1u));
    // When the game holds a movie frame longer than its rate says, the last prepared frame of it
    // stays up.
    return x >= movie.per_frame ? static_cast<int>(movie.per_frame - 1) : static_cast<int>(x);
}

} // namespace

extern "C" {

int gpu_fmv_hd_lookup(const uint32_t* pixels, int width, int height, int active_width,
                      const GpuFmvMovieContext* movie_ctx, GpuFmvHdFrame* out) {
    if (!out || !pixels || width < 1 || width > 16384 || height < 1 || height > 16384) return 0;
    if (!s.init) lazy_start();
    if (!s.enabled) return 0;
    const GpuFmvMovieContext q = movie_ctx ? *movie_ctx : GpuFmvMovieContext{};
    // A loaded state, another stream or a counter running backwards means playback jumped, so the
    // neighbourhood of the last match no longer says anything.
    if (s.have_query && (q.savestate_loads != s.query.savestate_loads ||
                         q.stream_generation != s.query.stream_generation || q.cycles < s.query.cycles ||
                         q.frame < s.query.frame))
        forget_match();
    // Compared in the low 32 bits, so a wrap of the counter still reads as a change.
    const bool new_decode = !s.have_query || static_cast<uint32_t>(q.mdec_decodes) !=
                                                 static_cast<uint32_t>(s.query.mdec_decodes);
    s.query = q;
    s.have_query = true;
    ++s.queries;
    s.last_w = width;
    s.last_h = height;
    s.best_dist = kNoDistance;
    s.best_frame = -1;
    const int visible_w = active_width >= 1 && active_width <= width ? active_width : width;

    int frame = -1;
    int movie = s.last.movie >= 0 ? search_pass(pixels, width, height, visible_w, true, kWindowAccept, &frame) : -1;
    // The stricter pass over the whole set runs when there is no last match or its neighbourhood
    // failed.
    if (movie < 0) movie = search_pass(pixels, width, height, visible_w, false, kFullAccept, &frame);
    if (movie < 0) {
        ++s.misses;
        forget_match();
        return 0;
    }
    // A fresh decode restarts the timing even if the same frame number matched, as happens with
    // still pictures.
    if (movie != s.last.movie || frame != s.last.frame || new_decode) {
        s.last = Match{movie, frame};
        s.anchor = q.cycles;
        s.delivered_id = Match{};
    }
    const FmvHdMovie& m = s.movies[static_cast<size_t>(movie)];
    const int64_t total = static_cast<int64_t>(m.frames) * m.per_frame;
    // Prepared frames are numbered through the movie: frame 10 at two per frame, second half, is
    // 21.
    const int64_t number = static_cast<int64_t>(frame) * m.per_frame + sub_frame(m, q.cycles);

    // Held to the end, so the slot chosen below keeps its pixels until they are copied.
    std::lock_guard<std::mutex> lock(s.mutex);
    if (number < total) {
        const int64_t end = std::min<int64_t>(number + kReadAhead, total);
        // Queues the frame due now and up to 27 after it; those already present are only marked as
        // used.
        for (int64_t f = number; f < end; ++f) slot_for(movie, static_cast<int>(f), true);
    }
    const Slot* ready = nullptr;
    // If the due frame is not ready, a slightly older one is better than dropping to the game's
    // picture. At two per movie frame this looks at the due frame and the four before it, without
    // queueing them.
    for (int64_t f = number, steps = 0; f >= 0 && steps <= 2 * static_cast<int64_t>(m.per_frame); --f, ++steps) {
        const Slot* slot = slot_for(movie, static_cast<int>(f), false);
        if (slot && slot->state == kReady) {
            ready = slot;
            break;
        }
    }
    if (!ready) return 0;
    if (!(ready->movie == s.delivered_id.movie && ready->frame == s.delivered_id.frame) || s.delivered.empty()) {
        const size_t bytes = static_cast<size_t>(ready->width) * static_cast<size_t>(ready->height) * 4;
        // The buffer grows but does not shrink, so width and height, not its size, say how much of
        // it counts.
        if (s.delivered.size() < bytes) {
            try {
                s.delivered.resize(bytes);
            } catch (const std::bad_alloc&) {
                return 0;
            }
        }
        // The caller gets a copy because the slot may be reused by a later lookup. The pointer
        // holds until another frame is delivered or shutdown runs.
        std::copy(ready->pixels.begin(), ready->pixels.end(), s.delivered.begin());
        s.delivered_id = Match{ready->movie, ready->frame};
        ++s.serial;
    }
    out->rgba = s.delivered.data();
    out->width = ready->width;
    out->height = ready->height;
    out->serial = s.serial;
    ++s.hd_frames;
    return 1;
}

void gpu_fmv_hd_reset_tracking(void) { forget_match(); }

// The workers must be joined before slots and movies are cleared, since they use both, and stop
// may be reset only after that, or one could go on waiting. The hd_frames, queries and misses
// counters are kept.
void gpu_fmv_hd_shutdown(void) {
    s.enabled = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stop = true;
    }
    s.wake.notify_all();
    for (std::thread& t : s.workers) t.join();
    s.workers.clear();
    for (Slot& slot : s.slots) slot = Slot{};
    s.movies.clear();
    s.movies.shrink_to_fit();
    s.delivered = {};
    s.decoded_bytes = 0;
    s.serial = 0;
    s.stamp = 0;
    forget_match();
    s.have_query = false;
    s.query = GpuFmvMovieContext{};
    s.stop = false;
    s.init = false;
}

void gpu_fmv_hd_stats(uint64_t* hd_frames, uint64_t* queries, uint64_t* misses) {
    if (hd_frames) *hd_frames = s.hd_frames;
    if (queries) *queries = s.queries;
    if (misses) *misses = s.misses;
}

int gpu_fmv_hd_debug_json(char* buffer, size_t size) {
    // Forgetting the match at shutdown keeps this index from pointing into the cleared movie list.
    const int dy = s.last.movie >= 0 ? s.movies[static_cast<size_t>(s.last.movie)].dy : 0;
    return std::snprintf(
        buffer, size,
        "\"init\":%d,\"enabled\":%d,\"movies\":%d,\"queries\":%llu,\"hd_frames\":%llu,\"misses\":%llu,"
        "\"last_src\":[%d,%d],\"last_best_dist\":%u,\"last_best_frame\":%d,\"cur_src\":%d,\"dy\":%d,"
        "\"guest_cycle\":%llu,\"epoch\":%llu,\"stream_generation\":%llu,\"stream_lba\":%d,\"delivered_lba\":%d,"
        "\"decode_serial\":%u",
        s.init ? 1 : 0, s.enabled ? 1 : 0, static_cast<int>(s.movies.size()),
        static_cast<unsigned long long>(s.queries), static_cast<unsigned long long>(s.hd_frames),
        static_cast<unsigned long long>(s.misses), s.last_w, s.last_h, s.best_dist, s.best_frame, s.last.frame, dy,
        static_cast<unsigned long long>(s.query.cycles), static_cast<unsigned long long>(s.query.savestate_loads),
        static_cast<unsigned long long>(static_cast<uint32_t>(s.query.stream_generation)), s.query.setloc_lba,
        s.query.delivered_lba, static_cast<unsigned>(s.query.mdec_decodes));
}

} // extern "C"
