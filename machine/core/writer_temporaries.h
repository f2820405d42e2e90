// Temporary files named for their writer: "<target>.tmp.<pid>.<n>", created with O_EXCL, so
// two copies of the program (or two writers in one) never share one, and a later start can
// tell the leftovers of a writer that died (no process of that pid) from a live writer's.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace psx {

// Opens a new temporary file beside target for writing (O_WRONLY | O_CREAT | O_EXCL |
// O_CLOEXEC, with mode); its name goes to temporary. -1 with errno set when none could be made.
int open_writer_temporary(const std::filesystem::path& target, mode_t mode, std::filesystem::path& temporary);

// The writer's pid of a temporary's file name when it is "<stem>.tmp.<pid>" or
// "<stem>.tmp.<pid>.<n>" for the given stem (any stem when it is empty); 0 otherwise.
pid_t writer_temporary_pid(std::string_view file_name, std::string_view stem = {});

// The writer's pid of a temporary in the older "<stem>.<pid>.<n>.tmp" form (the capture
// store's writers used it); 0 otherwise.
pid_t older_writer_temporary_pid(std::string_view file_name, std::string_view stem);

// Which names a sweep takes: the current form, and the older one beside it where a store's
// writers once used it.
enum class TemporaryForms { current, current_and_older };

struct TemporarySweep {
    std::uint64_t files = 0;
    std::uintmax_t bytes = 0;
};

// Removes the regular files of folder whose names are temporaries of stem (any stem when it
// is empty) written by a process that no longer exists; a live process's, this process's
// and anything else stay. What was removed is added to sweep.
void remove_dead_writers_temporaries(const std::filesystem::path& folder, std::string_view stem,
                                     TemporarySweep& sweep, TemporaryForms forms = TemporaryForms::current);

// "N file(s), M bytes" for a start-up line.
std::string temporary_sweep_text(const TemporarySweep& sweep);

} // namespace psx
