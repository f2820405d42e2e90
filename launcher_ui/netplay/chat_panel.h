// A chat log with an input line and "Send", over a caller's chat source: the lobby room's
// chat and the lobby browser's server chat. Lines of ignored or blocked players are hidden.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/launcher_c_api.h"

struct LauncherModel;
struct LauncherTheme;
struct ImGuiInputTextCallbackData;

using ChatLine = OstrelLauncherCChatLine;

struct ChatPanelIo {
    void* context;
    int (*send)(void* context, const char* text); // 0 when sent
    int (*count)(void* context);
    int (*get)(void* context, int index, ChatLine* out); // non-zero when filled
};

// Draws the panel; input is the caller's 256-byte line, seen the sequence last scrolled to,
// focus a one-frame request for the input's keyboard focus. Returns the lines shown.
int draw_chat_panel(LauncherModel* m, const LauncherTheme* t, const ChatPanelIo* io, const char* id, const char* title,
                    const char* empty_text, const char* hint, const char* failure_text, char* input, int* seen,
                    uint8_t* focus);
// The input's edit callback: keeps the text in its display form with the cursor after the
// same characters.
int emoji_input_callback(ImGuiInputTextCallbackData* data);
// The plain text of a display-form text (each sprite code point back to its sequence);
// out holds 1,024 bytes and is always terminated.
void emoji_restore(const char* src, char* out);
