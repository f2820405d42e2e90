// Gamepad bindings in input.ini, shared by the PS1, SNES and N64 profiles: one store per
// console, a base mapping and up to 16 per-pad profiles keyed by the pad's GUID text.
// Every change is written to the file at once. UI thread only.
#pragma once

#include <cstddef>

// A console's description of its pad buttons for the store.
struct OuiPadSpec {
    const char* const* keys;     // INI key of each button, in button order
    const char* const* defaults; // default source token of each button
    int count;                   // at most 24
    int cardinal_count;          // direction buttons the repair checks
    int default_deadzone;        // percent, for a new pad profile
    int key_width;               // key column when writing; 0 computes it
    const char* header;          // written at the top of a new file
    const char* const* legacy_probes; // null-terminated line prefixes a current file has, or null
    int first_cardinal;
};

constexpr int kOuiPadMaxButtons = 24;
constexpr int kOuiPadMaxProfiles = 16;
constexpr int kOuiPadMaxStores = 4;

extern const OuiPadSpec kPsxPadSpec;
extern const OuiPadSpec kSnesPadSpec;
extern const OuiPadSpec kN64PadSpec;

// A null path means "input.ini". Each call loads the store when it is not loaded for path.
void oui_pad_binds_init(const OuiPadSpec* spec, const char* path);
void oui_pad_binds_label(const OuiPadSpec* spec, const char* path, const char* guid, int button, char* out,
                         size_t size);
// kind 1: gamepad button index; 2: axis index, direction < 0 its negative half; else unbound.
void oui_pad_binds_set(const OuiPadSpec* spec, const char* path, const char* guid, int button, int kind, int index,
                       int direction);
void oui_pad_binds_reset(const OuiPadSpec* spec, const char* path, const char* guid);
void oui_pad_binds_remember(const OuiPadSpec* spec, const char* path, const char* guid, const char* name,
                            int deadzone);
void oui_pad_binds_save_profile(const OuiPadSpec* spec, const char* path, const char* guid, const char* name,
                                int custom, int deadzone);
void oui_pad_binds_rename(const OuiPadSpec* spec, const char* path, const char* guid, const char* name);
void oui_pad_binds_delete(const OuiPadSpec* spec, const char* path, const char* guid);
int oui_pad_binds_known_count(const OuiPadSpec* spec, const char* path);
int oui_pad_binds_known_at(const OuiPadSpec* spec, const char* path, int i, char* guid_out, size_t guid_size,
                           char* name_out, size_t name_size);
void oui_pad_binds_name(const OuiPadSpec* spec, const char* path, const char* guid, char* out, size_t size);
int oui_pad_binds_name_is_custom(const OuiPadSpec* spec, const char* path, const char* guid);
int oui_pad_binds_deadzone(const OuiPadSpec* spec, const char* path, const char* guid);
// out = the folder part of base (through its last "/") + file_name; file_name alone when
// base is null or has no "/"; empty for an empty file name.
void oui_pad_binds_sibling_path(const char* base, const char* file_name, char* out, size_t size);

// The PS1 and N64 stores: the same operations with their console's pad description.
void oui_psx_pad_binds_init(const char* path);
void oui_psx_pad_binds_label(const char* path, const char* guid, int button, char* out, size_t size);
void oui_psx_pad_binds_set(const char* path, const char* guid, int button, int kind, int index, int direction);
void oui_psx_pad_binds_reset(const char* path, const char* guid);
void oui_psx_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone);
void oui_psx_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone);
void oui_psx_pad_binds_rename(const char* path, const char* guid, const char* name);
void oui_psx_pad_binds_delete(const char* path, const char* guid);
int oui_psx_pad_binds_known_count(const char* path);
int oui_psx_pad_binds_known_at(const char* path, int i, char* guid_out, size_t guid_size, char* name_out,
                               size_t name_size);
void oui_psx_pad_binds_name(const char* path, const char* guid, char* out, size_t size);
int oui_psx_pad_binds_name_is_custom(const char* path, const char* guid);
int oui_psx_pad_binds_deadzone(const char* path, const char* guid);

void oui_n64_pad_binds_init(const char* path);
void oui_n64_pad_binds_source(const char* path, const char* guid, int button, char* out, size_t size);
void oui_n64_pad_binds_set(const char* path, const char* guid, int button, int kind, int index, int direction);
void oui_n64_pad_binds_reset(const char* path, const char* guid);
void oui_n64_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone);
void oui_n64_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone);
void oui_n64_pad_binds_rename(const char* path, const char* guid, const char* name);
void oui_n64_pad_binds_delete(const char* path, const char* guid);
int oui_n64_pad_binds_name_is_custom(const char* path, const char* guid);
// The input.ini beside the N64 keyboard bind file (input.cfg).
void oui_n64_pad_binds_path(const char* keybinds_path, char* out, size_t size);
int oui_n64_pad_binds_known_count(const char* path);
int oui_n64_pad_binds_known_at(const char* path, int i, char* guid_out, size_t guid_size, char* name_out,
                               size_t name_size);
void oui_n64_pad_binds_name(const char* path, const char* guid, char* out, size_t size);
int oui_n64_pad_binds_deadzone(const char* path, const char* guid);

// The SNES store: the same operations with the SNES pad description.
void oui_snes_pad_binds_init(const char* path);
void oui_snes_pad_binds_label(const char* path, const char* guid, int button, char* out, size_t size);
void oui_snes_pad_binds_set(const char* path, const char* guid, int button, int kind, int index, int direction);
void oui_snes_pad_binds_reset(const char* path, const char* guid);
void oui_snes_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone);
void oui_snes_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone);
void oui_snes_pad_binds_rename(const char* path, const char* guid, const char* name);
void oui_snes_pad_binds_delete(const char* path, const char* guid);
int oui_snes_pad_binds_known_count(const char* path);
int oui_snes_pad_binds_known_at(const char* path, int i, char* guid_out, size_t guid_size, char* name_out,
                                size_t name_size);
void oui_snes_pad_binds_name(const char* path, const char* guid, char* out, size_t size);
int oui_snes_pad_binds_name_is_custom(const char* path, const char* guid);
int oui_snes_pad_binds_deadzone(const char* path, const char* guid);
// The store index of the SNES controller screen's i-th button (Up, Down, Left, Right, A,
// B, X, Y, L, R, Start, Select); -1 outside 0..11.
int oui_snes_pad_binds_index_from_ui(int ui_index);
// The gamepad source name an older token ("DPadLeft", "l1", "rb", ...) stands for, any
// letter case; null for an unknown, empty or overlong token.
const char* oui_snes_pad_binds_legacy_token(const char* token);
