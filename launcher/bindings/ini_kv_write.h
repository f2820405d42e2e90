// The launcher's one INI writer: config.ini, the bind files and their settings go through it.
#pragma once

// Sets key = value in the named section of the INI file at path, keeping every other line;
// a commented-out "# key = ..." of the section is switched back on in place, a missing
// section is appended. A null value writes an empty value. The file is replaced through a
// temporary name, so a failed write leaves the old file.
void launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value);
