// The launcher entry's files: "launcher-window.ini" beside config.ini, which keeps the
// window's logical size between runs, and the netplay hand-over's status file.
#pragma once

#include <string>

// 200 to 16384, both ends included.
bool launcher_window_size_valid(int v);
// The file's path in config.ini's folder; empty when there is none or the folder part is
// longer than 1004 characters.
std::string launcher_window_ini_path(const char* config_ini_path);
// True with both sizes when both lines are present and valid (a later line of a key wins).
bool launcher_window_ini_read(const char* path, int* width, int* height);
// Writes the three lines; false for sizes out of range or a file that cannot be written.
bool launcher_window_ini_write(const char* path, int width, int height);
// "<record>.status": {"ok":true} or {"ok":false,"why":"<reason>"}; nothing for an empty path.
void launcher_handoff_status(const char* record, int ok, const char* reason);
