// Identity facts live under one lock that the prefetch thread holds for a whole hash, so an
// identity request during a hash waits for it and then finds the digest cached. A disc
// change cancels the running hash first: it stops within one 1 MiB read.
#include "savestate/replay/replay_identity.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "machine/core/checksums.h"
#include "savestate/replay/disc_digest.h"
#include "savestate/replay/disc_digest_cache.h"
#include "savestate/routes/input_route_session.h"

namespace {

constexpr size_t kSerialMax = 127;
constexpr size_t kDiscPathMax = 4095;
constexpr size_t kBiosNameMax = 127;
constexpr const char* kZeroPin = "0000000000000000000000000000000000000000";

// `digest_kind` and `digest` mean something only while `digest_valid` is set. Whoever changes
// `disc_path` must clear that flag, or the old disc's digest would be handed out for the new one.
struct Facts {
    std::string serial, disc_path, bios_name;
    bool digest_valid = false;
    uint8_t digest_kind = 0;
    uint8_t digest[32] = {};
};

std::mutex s_lock;
Facts s_facts;                // under s_lock
// Kept apart from s_facts so that it can be read without s_lock, which a running hash may hold for
// a long time.
std::string s_mounted_serial; // the emulator thread's
char s_pin[41] = "0000000000000000000000000000000000000000";

std::mutex s_thread_mutex; // the thread object; starts and joins come from one thread in practice
std::thread s_prefetch;

// Reads at most `max` bytes, so longer text is cut; null gives an empty string.
std::string cut(const char* text, size_t max) { return text ? std::string(text, strnlen(text, max)) : std::string(); }

void copy_text(char (&field)[INPUT_ROUTE_TEXT_FIELD], const std::string& text) {
    std::snprintf(field, sizeof field, "%s", text.c_str());
}

void prefetch_body() {
    pthread_setname_np(pthread_self(), "psx-digest");
    // Held across both steps, since both functions expect the caller to own the lock. The mutex is
    // not recursive, so neither may take it again.
    std::lock_guard<std::mutex> lock(s_lock);
    // A failure is ignored here: nothing is cached, and the next request tries again and returns
    // the reason.
    replay_identity_prefetch_disc_digest();
    replay_product_hash_locked();
}

} // namespace

namespace psx::savestate {
std::mutex& replay_identity_lock() { return s_lock; }

// "/x/SCPH1001.BIN" -> "SCPH1001"; a name whose only dot leads it (".bios") keeps it.
std::string bios_base_name(const char* path) {
    if (!path) return {};
    std::string name(path);
    const size_t slash = name.find_last_of("/\\");
    // The folder goes first. Otherwise, in "/v1.0/SCPH", the last dot would be the folder's and
    // the name would be lost.
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    if (name.size() > kBiosNameMax) name.resize(kBiosNameMax);
    return name;
}
} // namespace psx::savestate

extern "C" {

void replay_identity_set_product(const char* serial, const char* disc_path, const char* bios_path) {
    s_facts.serial = cut(serial, kSerialMax);
    s_facts.disc_path = cut(disc_path, kDiscPathMax);
    s_facts.bios_name = psx::savestate::bios_base_name(bios_path);
    s_facts.digest_valid = false;
    s_mounted_serial = s_facts.serial;
}

void replay_identity_set_disc(const char* serial, const char* disc_path) {
    s_facts.serial = cut(serial, kSerialMax);
    s_facts.disc_path = cut(disc_path, kDiscPathMax);
    s_facts.digest_valid = false;
}

// Serves the cached digest or computes it now, which can take as long as reading the image. The
// result is built in locals and copied into s_facts only on success, so a failed or cancelled hash
// leaves neither a half-filled cache nor changed outputs. Either output may be null.
const char* replay_disc_digest(uint8_t* out_kind, uint8_t out_digest[32]) {
    if (!s_facts.digest_valid) {
        if (s_facts.disc_path.empty()) return "no disc is mounted";
        uint8_t kind = 0, digest[32];
        if (const char* reason =
                input_route_disc_digest(s_facts.disc_path.c_str(), disc_digest_cache_sha256, &kind, digest))
            return reason;
        s_facts.digest_kind = kind;
        std::memcpy(s_facts.digest, digest, 32);
        s_facts.digest_valid = true;
    }
    if (out_kind) *out_kind = s_facts.digest_kind;
    if (out_digest) std::memcpy(out_digest, s_facts.digest, 32);
    return nullptr;
}

int replay_identity_prefetch_disc_digest(void) { return replay_disc_digest(nullptr, nullptr) == nullptr; }

const char* replay_identity_boot_mode(int bios_calls_native, int boot_shell_skipped) {
    if (bios_calls_native) return boot_shell_skipped ? "hle" : "hle-calls";
    return boot_shell_skipped ? "hle-boot" : "lle";
}

int replay_identity_identity(InputRouteMeta* record, int bios_calls_native, int boot_shell_skipped, char* reason,
                             size_t reason_size) {
    // Returns 0 so that each refusal can store its text and leave in one statement.
    auto refuse = [&](const char* text) {
        if (reason && reason_size) std::snprintf(reason, reason_size, "%s", text);
        return 0;
    };
    if (!record) return refuse("no identity record");
    // Every later refusal therefore leaves a zeroed record with identity_present at 0; that field
    // is set only once the digest is known.
    std::memset(record, 0, sizeof *record);
    if (s_facts.serial.empty() || s_facts.bios_name.empty())
        return refuse("a disc with a boot serial and a BIOS file are required");
    uint8_t kind = 0, digest[32];
    if (const char* why = replay_disc_digest(&kind, digest)) return refuse(why);
    record->identity_present = 1;
    copy_text(record->pin, s_pin);
    copy_text(record->disc_serial, s_facts.serial);
    copy_text(record->bios_name, s_facts.bios_name);
    copy_text(record->boot_mode, replay_identity_boot_mode(bios_calls_native, boot_shell_skipped));
    record->disc_digest_kind = kind;
    std::memcpy(record->disc_digest, digest, 32);
    if (reason && reason_size) reason[0] = '\0';
    return 1;
}

void replay_identity_set_build_pin(const char* pin) {
    // The length check comes first, so the loop stays inside the string. One bad character, an
    // upper-case 'A' included, rejects the whole pin.
    bool ok = pin && std::strlen(pin) == 40;
    for (int i = 0; ok && i < 40; ++i) ok = (pin[i] >= '0' && pin[i] <= '9') || (pin[i] >= 'a' && pin[i] <= 'f');
    std::snprintf(s_pin, sizeof s_pin, "%s", ok ? pin : kZeroPin);
}

const char* replay_identity_build_pin(void) { return s_pin; }

// The pointer is valid only until the next disc change or set_product call.
const char* replay_identity_mounted_serial(void) { return s_mounted_serial.c_str(); }

// The flag is raised before the join; the other way round, the caller would wait for the whole
// hash. Do not call this with the identity lock held: the thread may be waiting for that lock, and
// the join would never return. With no thread running, it only sets the flag.
void replay_digest_thread_join(void) {
    disc_digest_cache_cancel(1);
    std::lock_guard<std::mutex> guard(s_thread_mutex);
    if (s_prefetch.joinable()) s_prefetch.join();
}

void replay_digest_prefetch_start(void) {
    static bool exit_join_registered = false;
    // The thread hashes the program through the crypto library, possibly while the process
    // exits: the library must not tear itself down before the join below has run.
    psx::crypto_init();
    std::lock_guard<std::mutex> guard(s_thread_mutex);
    // Assigning over a std::thread that is still joinable ends the process, so the old one is
    // joined first.
    if (s_prefetch.joinable()) s_prefetch.join();
    s_prefetch = std::thread(prefetch_body);
    if (!exit_join_registered) {
        // Exit handlers run in reverse order of registration, so this join, registered after
        // crypto_init, comes before teardown that was registered there. It also runs before
        // s_prefetch is destroyed, which must not happen while the thread is joinable.
        std::atexit(replay_digest_thread_join);
        exit_join_registered = true;
    }
}

void replay_identity_follow_disc(const char* serial, const char* disc_path) {
    // Must come before the lock is taken below, since the prefetch needs that lock to finish.
    replay_digest_thread_join();
    // Cleared only after the join, so the old hash cannot miss the cancel, and before the new
    // prefetch, which would otherwise be cancelled from the start.
    disc_digest_cache_cancel(0);
    {
        // One lock covers both updates, so no holder of it sees the replay and the route session
        // on different discs.
        std::lock_guard<std::mutex> lock(s_lock);
        replay_identity_set_disc(serial, disc_path);
        input_route_session_set_disc(serial, disc_path);
    }
    s_mounted_serial = cut(serial, kSerialMax);
    replay_digest_prefetch_start();
}

} // extern "C"
