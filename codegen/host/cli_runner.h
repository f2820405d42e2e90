// Runs the generator CLI as a child process and turns its JSON progress lines into
// launcher progress and short failure texts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "codegen/seams/launcher.h"

namespace codegen_host {

// The string value written as "key":"value" (nothing between), decoded: \uXXXX (with
// surrogate pairs; a malformed escape gives "?") to UTF-8, \b \f \n \r \t and control
// characters to a space, any other escaped character to itself. Stops at the closing
// quote, the end of the line, or before a character that would not fit. Present only when
// at least one byte was stored.
bool json_get_string(const char* line, const char* key, char* out, size_t capacity);
// The number after the first "pct" key and its colon; -1 when missing or not a number.
double json_get_pct(const char* line);

// Starts argv[0] (found on PATH) with standard output and error on one pipe, reads its
// lines, waits for it. 1 when it exits with status 0; otherwise 0 with the failure text in
// error. Sets last_exit_code (1 for a child ended by a signal) and refused_given_disc.
int run_cli_posix(const std::vector<std::string>& argv, OstrelLauncherProgressFn progress, void* user, char* error,
                  size_t error_size, const char* label);

} // namespace codegen_host
