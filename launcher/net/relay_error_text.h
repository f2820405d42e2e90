// The sentence the lobby shows when a match carried through the host cannot start.
#pragma once

// Null for a missing, empty or unknown code. The flag tells a guest without any
// connection yet from one that cannot reach the host's port.
const char* launcher_model_relay_error_text(const char* code, int flag);
