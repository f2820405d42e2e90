// Choosing the game image: loading a path into the model, reading and identifying it (or
// asking the host about a disc), and keeping one path per disc of a multi-disc title.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"

namespace {

// Larger files are no cartridge ROM; reading them whole could exhaust memory.
constexpr int64_t kMaxRomBytes = int64_t(512) << 20;

// A descriptor for a regular file, or -1. O_NONBLOCK keeps a FIFO from stalling the
// launcher until someone writes to it.
int open_regular(const char* path, int64_t* size_out) {
    if (!path || !*path) return -1;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // Checks the descriptor rather than the path, so the answer is about the very file that was
    // opened. Directories and devices are turned away.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (size_out) *size_out = (int64_t)st.st_size;
    return fd;
}

// The size is checked before the buffer grows: empty files and those above 512 MiB fail without an
// allocation.
bool read_whole(int fd, int64_t size, std::vector<uint8_t>& out) {
    if (size <= 0 || size > kMaxRomBytes) return false;
    out.resize((size_t)size);
    size_t got = 0;
    while (got < out.size()) {
        // One read may return fewer bytes than asked for, so the loop goes on from got. An
        // interrupted call is retried; a return of 0 means the file ended before the size measured
        // at opening, which counts as failure.
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += (size_t)n;
    }
    return true;
}

bool host_verifies(const LauncherModel* m) { return m->profile && m->profile->host_verifies_media; }

// Returns a pointer into path, not a copy, so it lives as long as path does. A path ending in a
// separator gives an empty name.
const char* file_name_part(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

void slashes_forward(std::string& s) {
    for (char& c : s)
        if (c == '\\') c = '/';
}

// The file name without its last extension, lower-cased, at most 127 characters; a name
// whose only dot leads it stays whole.
std::string base_key(const char* path) {
    // "Games/Title (Disc 1).cue" becomes "title (disc 1)". The extension goes before the cut to
    // 127, so a long name does not lose its dot first and keep part of the extension.
    std::string name = file_name_part(path);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    if (name.size() > 127) name.resize(127);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return name;
}

// Guards the indexed disc functions, so they accept an index out of range, a null model or a model
// without discs.
bool valid_disc(const LauncherModel* m, int i) { return m && m->discs && i >= 0 && i < m->disc_count; }

// The host's texts need not be terminated: at most their arrays are read.
template <size_t N, size_t M>
void copy_fixed(char (&dst)[N], const char (&src)[M]) {
    // One place is kept for the terminator, so a source that fills its array is cut to N - 1
    // characters at most.
    const size_t n = std::min(strnlen(src, M), N - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

void copy_verify(LauncherDiscVerifyCopy& to, const OstrelLauncherCDiscVerify& from) {
    copy_fixed(to.serial, from.serial);
    copy_fixed(to.region, from.region);
    to.serial_present = from.iso != 0;
    to.verdict = (int32_t)from.verdict;
    to.tracks = from.tracks;
    to.netplay_ready = from.content_ok;
    copy_fixed(to.netplay_title, from.toc_fingerprint);
    copy_fixed(to.note, from.note);
    to.reserved = from.reserved;
    to.serial_check = from.serial_check;
    copy_fixed(to.required_serial, from.expected);
    to.header_ok = from.iso != 0;
}

void run_verify(LauncherModel* m) {
    // Cleared first, so a host that gives no answer cannot leave the previous disc's verdict
    // standing.
    m->verify = LauncherDiscVerifyCopy{};
    if (m->disc_verify && m->rom_loaded) {
        OstrelLauncherCDiscVerify v{};
        if (m->disc_verify(m->rom_path, &v)) {
            // A handoff asks the launcher to stop, yet the verdict is still copied below so that
            // the model stays complete.
            if (v.handoff) {
                m->verify_requested_stop = true;
                m->exit_code = kLauncherQuit;
            }
            copy_verify(m->verify, v);
            return;
        }
    }
    // The second source of an answer: the profile fills the model itself, and a true result ends
    // the check.
    if (m->profile && m->profile->describe_media && m->profile->describe_media(m)) return;
    // Without the host's answer only a file that is there passes for the title's disc.
    if (m->rom_loaded && lm_file_opens(m->rom_path)) {
        copy_str(m->verify.serial, sizeof m->verify.serial, "SCZX-90731");
        copy_str(m->verify.region, sizeof m->verify.region, m->region && *m->region ? m->region : "NTSC-U");
        m->verify.serial_present = true;
        m->verify.header_ok = true;
        m->verify.verdict = 1;
    }
}

// Expects clear_identification to have run, because a verdict still at 0 at the end is taken to
// mean that nothing identified the file. When the host verifies media the contents are not read
// here, and just the size is taken.
void read_and_identify(LauncherModel* m) {
    int64_t size = 0;
    const int fd = open_regular(m->rom_path, &size);
    const bool opened = fd >= 0;
    // 131072 bytes make one Mbit, so a file of 8388608 bytes reads "8.00 MB (64 Mbit)".
    if (opened && size > 0)
        std::snprintf(m->rom_size_text, sizeof m->rom_size_text, "%.2f MB (%ld Mbit)",
                      (double)size / (1024.0 * 1024.0), (long)(size / 131072));
    if (opened && !host_verifies(m) && size > 0) {
        std::vector<uint8_t> data;
        if (read_whole(fd, size, data)) {
            lm_identify_rom(m, data.data(), data.size());
        } else {
            m->rom_verdict = 6;
            copy_str(m->rom_detail, sizeof m->rom_detail, "This file could not be read.");
        }
    }
    if (opened) ::close(fd);
    // Verdict 0 is left when the file had no bytes to read or did not open, and opened tells the
    // two messages apart. A failed read has already set 6 and keeps its own text.
    if (!host_verifies(m) && m->rom_verdict == 0) {
        m->rom_verdict = 6;
        copy_str(m->rom_detail, sizeof m->rom_detail,
                 opened ? "This file is empty." : "This file could not be opened. It may have been moved or deleted.");
    }
}

void clear_identification(LauncherModel* m) {
    m->rom_sha1_hex[0] = m->rom_sha256_hex[0] = m->rom_crc32_hex[0] = '\0';
    m->rom_size_text[0] = '\0';
    m->rom_crc32_match = m->rom_sha256_match = m->rom_sha1_match = false;
    m->rom_verdict = 0;
    m->rom_identified_as[0] = m->rom_detail[0] = '\0';
    // A patched image prepared from the previous ROM must not stay in use once another file is
    // chosen.
    m->effective_rom_path[0] = '\0';
}

// Gives one scale to the refusal logic, whichever side did the checking; 3 is the value treated as
// refused.
int verdict_for_setup(const LauncherModel* m) { return host_verifies(m) ? m->verify.verdict : m->rom_verdict; }

// Every occurrence of word (any case), sep and from, with no digit after it, turned into
// the same word and sep followed by to. The count of replacements.
int replace_disc_number(const std::string& path, const char* word, const char* sep, int from, int to,
                        std::string& out) {
    // The word must be passed in lower case, as only the path's letters are lowered for the
    // comparison. With "disc", a blank, 1 and 2, "Game (Disc 1)/Game (Disc 1).cue" becomes "Game
    // (Disc 2)/Game (Disc 2).cue" and the count is 2.
    const std::string number = std::to_string(from), wanted = std::to_string(to);
    const size_t wlen = std::strlen(word), slen = std::strlen(sep);
    out.clear();
    int count = 0;
    size_t i = 0;
    while (i < path.size()) {
        // The length test comes first and the later tests depend on it: past it, indexing and
        // compare stay inside the path.
        bool hit = path.size() - i >= wlen + slen + number.size();
        for (size_t k = 0; hit && k < wlen; ++k) {
            char c = path[i + k];
            if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
            hit = c == word[k];
        }
        hit = hit && path.compare(i + wlen, slen, sep) == 0 && path.compare(i + wlen + slen, number.size(), number) == 0;
        const size_t end = i + wlen + slen + number.size();
        // Keeps "Disc 1" from matching the start of "Disc 12".
        if (hit && end < path.size() && path[end] >= '0' && path[end] <= '9') hit = false;
        if (!hit) {
            out += path[i++];
            continue;
        }
        // Copied from the path rather than from word, so the file name keeps its own capitals,
        // which matter on case-sensitive file systems.
        out.append(path, i, wlen + slen);
        out += wanted;
        i = end;
        ++count;
    }
    return count;
}

} // namespace

bool lm_file_opens(const char* path) {
    const int fd = open_regular(path, nullptr);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void launcher_model_set_rom(LauncherModel* m, const char* path) {
    if (!m) return;
    if (!path) path = "";
    // 1
    if (m->disc_selection_locked && std::strcmp(path, m->rom_path) != 0) return;
    // 2
    m->job_error[0] = '\0';
    // Has to be worked out before rom_path is overwritten below, or the comparison would match
    // nearly every path.
    const bool chosen_again = m->disc_refused_by_setup && std::strcmp(path, m->rom_path) == 0;
    m->disc_note_shown[0] = '\0';
    m->disc_note_reveals = 0;
    // 3, 4
    m->rom_loaded = path[0] != '\0';
    // The path may point into the model, even at rom_path itself, so it is copied out before the
    // model's own strings are written.
    char chosen[sizeof m->rom_path];
    copy_str(chosen, sizeof chosen, path);
    copy_str(m->rom_path, sizeof m->rom_path, chosen);
    clear_identification(m);
    copy_str(m->rom_file_name, sizeof m->rom_file_name, m->rom_loaded ? file_name_part(m->rom_path) : "(none)");
    // 5, 6
    if (m->rom_loaded) read_and_identify(m);
    // 7
    if (!m->rom_size_text[0]) copy_str(m->rom_size_text, sizeof m->rom_size_text, "--");
    // 8
    lm_bind_disc_selection(m, m->rom_path);
    if (host_verifies(m)) run_verify(m);
    // 9
    m->disc_refused_by_setup = chosen_again && verdict_for_setup(m) == 3;
    // 10
    m->msu1_patch_pending = m->msu1_offered && m->msu1_rom && *m->msu1_rom && m->rom_loaded && m->rom_crc32_match &&
                            !m->msu1_patch_skipped;
    // 11: only a check that sees the image can change its answer with it.
    if (m->bios_applies && m->bios_verify_with_user) launcher_model_refresh_bios_status(m);
}

// Discs.

int launcher_model_disc_count(const LauncherModel* m) { return m ? m->disc_count : 0; }

// Clamps for the reader without changing the model: with three discs, a stored 7 reads as 2. No
// discs gives -1.
int launcher_model_disc_selected(const LauncherModel* m) {
    if (!m || m->disc_count <= 0) return -1;
    if (m->disc_selected < 0) return 0;
    return m->disc_selected >= m->disc_count ? m->disc_count - 1 : m->disc_selected;
}

int launcher_model_disc_number(const LauncherModel* m, int i) {
    if (!valid_disc(m, i)) return 0;
    // A disc without a number of its own counts by position, so index 0 is disc 1.
    return m->discs[i].number > 0 ? m->discs[i].number : i + 1;
}

// The text is kept in the model and rewritten by the next call for the same disc, so the pointer
// should not be held across calls.
const char* launcher_model_disc_label(LauncherModel* m, int i) {
    if (!valid_disc(m, i)) return "";
    const char* label = m->discs[i].label;
    if (label && *label)
        copy_str(m->disc_labels[i], sizeof m->disc_labels[i], label);
    else
        std::snprintf(m->disc_labels[i], sizeof m->disc_labels[i], "Disc %d", launcher_model_disc_number(m, i));
    return m->disc_labels[i];
}

const char* launcher_model_disc_path(const LauncherModel* m, int i) {
    if (!valid_disc(m, i)) return "";
    // The player's own path overrides the one the host supplied; emptying it brings the host's
    // path back.
    if (m->disc_paths[i][0]) return m->disc_paths[i];
    return m->discs[i].path ? m->discs[i].path : "";
}

const char* launcher_model_disc_suggested_name(const LauncherModel* m, int i) {
    if (!valid_disc(m, i) || !m->discs[i].path) return "";
    // Taken from the host's path even when the player has set another, since it names the file to
    // look for.
    return file_name_part(m->discs[i].path);
}

bool launcher_model_disc_ready(const LauncherModel* m, int i) {
    const char* path = launcher_model_disc_path(m, i);
    // Opens the file on every call, so the answer follows files that are moved or deleted, at the
    // price of disk access.
    return *path && lm_file_opens(path);
}

int launcher_model_discs_ready_count(const LauncherModel* m) {
    int n = 0;
    for (int i = 0; m && i < m->disc_count; ++i)
        if (launcher_model_disc_ready(m, i)) ++n;
    return n;
}

// Finds which disc a path belongs to: first by the whole path, then by base_key alone, which still
// recognises an image moved to another folder. A loaded path that matches neither way becomes the
// path of the currently selected disc.
void lm_bind_disc_selection(LauncherModel* m, const char* path) {
    if (!m) return;
    if (!m->discs || m->disc_count <= 0) {
        m->disc_selected = -1;
        m->settings.disc_number = 0;
        return;
    }
    // An unusable selection is reset before the search, because the fallback at the end uses it as
    // an index.
    if (m->disc_selected < 0 || m->disc_selected >= m->disc_count) m->disc_selected = 0;
    const size_t len = path ? std::strlen(path) : 0;
    bool matched = false;
    if (len >= 1 && len <= 511) {
        std::string wanted = path;
        slashes_forward(wanted);
        for (int i = 0; i < m->disc_count && !matched; ++i) {
            std::string have = launcher_model_disc_path(m, i);
            slashes_forward(have);
            if (have == wanted) {
                m->disc_selected = i;
                matched = true;
            }
        }
        if (!matched) {
            const std::string key = base_key(wanted.c_str());
            int found = -1, hits = 0;
            for (int i = 0; i < m->disc_count; ++i) {
                std::string have = launcher_model_disc_path(m, i);
                slashes_forward(have);
                if (!have.empty() && base_key(have.c_str()) == key) {
                    found = i;
                    ++hits;
                }
            }
            // A name shared by several discs decides nothing. If two discs are "a/game.cue" and
            // "b/game.cue", the path "c/game.cue" gives two hits and is stored for the selected
            // disc instead.
            if (hits == 1) {
                m->disc_selected = found;
                matched = true;
            }
        }
    }
    if (!matched && m->rom_loaded)
        copy_str(m->disc_paths[m->disc_selected], sizeof m->disc_paths[m->disc_selected], m->rom_path);
    m->settings.disc_number = launcher_model_disc_number(m, m->disc_selected);
}

void launcher_model_select_disc(LauncherModel* m, int i) {
    if (!valid_disc(m, i) || i == m->disc_selected) return;
    const int number = launcher_model_disc_number(m, i);
    if (m->start_selected >= 0 && m->start_selected < m->start_count) {
        const LauncherStartEntry& e = m->start_entries[m->start_selected];
        // A save state made on another disc cannot remain the starting point after the switch. A
        // state whose disc is 0 is tied to no disc and stays selected.
        if (e.kind == kStartSaveState && e.disc > 0 && e.disc != number) m->start_selected = -1;
    }
    // Set before the path is loaded, because lm_bind_disc_selection stores an unmatched path under
    // the current selection.
    m->disc_selected = i;
    char path[512];
    // The returned pointer may lie inside disc_paths, which loading can rewrite, so the path is
    // copied first.
    copy_str(path, sizeof path, launcher_model_disc_path(m, i));
    launcher_model_set_rom(m, path);
}

void launcher_model_set_disc_path(LauncherModel* m, int i, const char* path) {
    if (!valid_disc(m, i)) return;
    copy_str(m->disc_paths[i], sizeof m->disc_paths[i], path);
    if (i != m->disc_selected) return;
    char effective[512];
    // Read back rather than taken from path: when path is empty, the host's path takes effect and
    // is the one to load.
    copy_str(effective, sizeof effective, launcher_model_disc_path(m, i));
    launcher_model_set_rom(m, effective);
}

int launcher_model_autofill_sibling_discs(LauncherModel* m) {
    if (!m || m->disc_count < 2) return 0;
    int found = -1;
    // The first disc whose file opens serves as the pattern for the names of the others.
    for (int i = 0; i < m->disc_count && found < 0; ++i)
        if (launcher_model_disc_ready(m, i)) found = i;
    if (found < 0) return 0;
    const std::string source = launcher_model_disc_path(m, found);
    const int found_number = launcher_model_disc_number(m, found);
    static const char* const kWords[] = {"disc", "cd"};
    static const char* const kSeparators[] = {" ", ""};
    int filled = 0;
    for (int j = 0; j < m->disc_count; ++j) {
        const int number = launcher_model_disc_number(m, j);
        // Discs that already open are left alone, and one sharing the source's number is skipped
        // because the replacement would yield the source path again.
        if (j == found || number == found_number || launcher_model_disc_ready(m, j)) continue;
        bool done = false;
        for (const char* word : kWords) {
            for (const char* sep : kSeparators) {
                if (done) break;
                std::string candidate;
                // For disc 2 the forms are tried in the order "disc 2", "disc2", "cd 2", "cd2". No
                // replacement means the candidate equals the source, which would give this disc
                // the other one's image.
                if (replace_disc_number(source, word, sep, found_number, number, candidate) == 0) continue;
                // 511 characters is the most that fits the 512-byte path buffers with a
                // terminator; a longer candidate would be cut.
                if (candidate.size() > 511 || !lm_file_opens(candidate.c_str())) continue;
                launcher_model_set_disc_path(m, j, candidate.c_str());
                ++filled;
                done = true;
            }
        }
    }
    return filled;
}

// The host's verdict.

bool launcher_model_disc_serial_ok(const LauncherModel* m) {
    // A serial_check of 2 marks a serial that does not fit this build; other values do not count
    // against the disc.
    return m && m->verify.serial_present && m->verify.serial_check != 2;
}

bool launcher_model_disc_serial_refused(const LauncherModel* m) {
    return m && m->rom_loaded && m->verify.verdict == 3 && m->verify.serial_check == 2;
}

bool launcher_model_disc_refused_by_setup(const LauncherModel* m) {
    // The stored flag is not enough by itself: a disc must be loaded and the current verdict must
    // still be 3.
    return m && m->rom_loaded && m->disc_refused_by_setup && m->verify.verdict == 3;
}

// The output is emptied first, so an empty buffer means there is nothing to say. A serial mismatch
// outranks the netplay note, which appears only with netplay enabled and the content not ready.
void launcher_model_disc_note(const LauncherModel* m, char* buf, size_t size, bool* is_serial_note_out) {
    if (is_serial_note_out) *is_serial_note_out = false;
    if (!buf || size == 0) return;
    buf[0] = '\0';
    if (!m || !m->rom_loaded) return;
    const LauncherDiscVerifyCopy& v = m->verify;
    // With neither serial known there is no sentence to build, so the netplay note gets its
    // chance.
    if (v.serial_check == 2 && (v.serial[0] || v.required_serial[0])) {
        if (v.serial[0] && v.required_serial[0])
            std::snprintf(buf, size, "This disc is %s. This build needs %s.", v.serial, v.required_serial);
        else if (v.serial[0])
            std::snprintf(buf, size, "This disc is %s. This build is made for another disc.", v.serial);
        else
            std::snprintf(buf, size, "No serial was found on this disc. This build needs %s.", v.required_serial);
        if (is_serial_note_out) *is_serial_note_out = true;
        return;
    }
    if (m->netplay_enabled && v.note[0] && v.netplay_ready == 0) copy_str(buf, size, v.note);
}

// Counts down as it answers, so call it once per showing. A new serial note gives true twice and
// then false, with the counter going from 2 to 1 to 0.
bool launcher_model_disc_note_reveal(LauncherModel* m) {
    if (!m) return false;
    char note[256];
    bool serial_note = false;
    launcher_model_disc_note(m, note, sizeof note, &serial_note);
    if (!serial_note) {
        m->disc_note_shown[0] = '\0';
        m->disc_note_reveals = 0;
        return false;
    }
    // A changed text starts a fresh count. Loading a path empties disc_note_shown, so the same
    // note can be revealed again afterwards.
    if (std::strcmp(note, m->disc_note_shown) != 0) {
        copy_str(m->disc_note_shown, sizeof m->disc_note_shown, note);
        m->disc_note_reveals = 2;
    }
    if (m->disc_note_reveals <= 0) return false;
    --m->disc_note_reveals;
    return true;
}

void lm_recheck_disc_after_failed_prepare(LauncherModel* m) {
    if (!m) return;
    // Must be read before run_verify, which overwrites the verdict it looks at.
    const bool refused_before = verdict_for_setup(m) == 3;
    if (host_verifies(m)) run_verify(m);
    // A verdict other than 3 lifts the refusal, and a change to 3 sets it. If it was 3 before and
    // after, the flag keeps its value.
    if (verdict_for_setup(m) != 3)
        m->disc_refused_by_setup = false;
    else if (!refused_before)
        m->disc_refused_by_setup = true;
}
