/*
 * Draws a scrolling chat log with an input line, and converts text between plain form and a
 * display form in which an emoji sequence is a single sprite code point. Names and lines pass
 * through emoji_display before they are drawn. The edit callback rewrites the input into display
 * form as the user types, and submit turns it back with emoji_restore before the caller's send.
 * The input text, the last scrolled sequence and the focus request live with the caller, so they
 * must outlast the frame.
 */
#include "launcher_ui/netplay/chat_panel.h"

#include <imgui.h>

#include <cstring>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/net/moderation_list.h"
#include "launcher_ui/widgets/emoji_display.h"
#include "launcher_ui/netplay/netplay_actions.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "runtime_ui/launcher_theme.h"

namespace {

constexpr size_t kPlainSize = 1024;

// Trims spaces in place: leading skipped, trailing removed.
void trim_spaces(char* s) {
    // For "  hi " lead is 2 and n goes from 3 to 2, leaving "hi". A line of spaces ends with n = 0
    // and so becomes empty, which submit ignores.
    size_t lead = 0;
    while (s[lead] == ' ') ++lead;
    size_t n = std::strlen(s + lead);
    while (n > 0 && s[lead + n - 1] == ' ') --n;
    std::memmove(s, s + lead, n);
    s[n] = '\0';
}

// The input is cleared only when send returns 0. A failed line stays, trimmed, so the user can
// send it again, and failure_text goes to np_status if there is a model.
void submit(LauncherModel* m, const ChatPanelIo* io, char* input, const char* failure_text) {
    trim_spaces(input);
    if (!input[0] || !io->send) return;
    char plain[kPlainSize];
    emoji_restore(input, plain);
    if (io->send(io->context, plain) == 0)
        input[0] = '\0';
    else if (m)
        copy_str(m->np_status, sizeof m->np_status, failure_text);
}

} // namespace

void emoji_restore(const char* src, char* out) {
    out[0] = '\0';
    if (!src) return;
    const std::vector<EmojiSprite>& sprites = emoji_sprites();
    const size_t len = std::strlen(src);
    size_t q = 0;
    for (size_t p = 0; p < len;) {
        const unsigned char b = static_cast<unsigned char>(src[p]);
        size_t n = 1;
        if (b >= 0xF0 && b < 0xF8)
            n = 4;
        else if (b >= 0xE0 && b < 0xF0)
            n = 3;
        else if (b >= 0xC0 && b < 0xE0)
            n = 2;
        // A sequence cut off by the end of the string is copied byte by byte, which also keeps the
        // three-byte decode below inside src.
        if (p + n > len) n = 1;
        const char* piece = src + p;
        size_t piece_len = n;
        if (n == 3) {
            // This build's sprites sit at U+E000 + index (three bytes).
            const int32_t cp = ((b & 0x0F) << 12) | ((static_cast<unsigned char>(src[p + 1]) & 0x3F) << 6) |
                               (static_cast<unsigned char>(src[p + 2]) & 0x3F);
            // The bytes EE 80 85 decode to U+E005, index 5. A three-byte character outside the
            // sprite range, such as the euro sign, fails the test and is copied unchanged.
            const int64_t i = static_cast<int64_t>(cp) - kEmojiFirstCodePoint;
            if (i >= 0 && i < static_cast<int64_t>(sprites.size())) {
                piece = sprites[static_cast<size_t>(i)].text.c_str();
                piece_len = sprites[static_cast<size_t>(i)].text.size();
            }
        }
        // Stopping at the first piece that does not fit cuts the output between whole pieces and
        // leaves a byte for the terminator.
        if (q + piece_len > kPlainSize - 1) break;
        std::memcpy(out + q, piece, piece_len);
        q += piece_len;
        p += n;
    }
    out[q] = '\0';
}

int emoji_input_callback(ImGuiInputTextCallbackData* data) {
    if (!data || data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    char plain[kPlainSize], shown[kPlainSize];
    emoji_restore(data->Buf, plain);
    emoji_display(plain, shown, sizeof shown);
    const size_t shown_len = std::strlen(shown);
    // Text already in display form needs no rewrite, and a result too long for the input buffer is
    // dropped, leaving the text as typed.
    if (std::strcmp(shown, data->Buf) == 0 || shown_len + 1 > static_cast<size_t>(data->BufSize)) return 0;
    char before[kPlainSize];
    // Converting just the text before the cursor gives the new byte offset: a four-byte emoji that
    // becomes a three-byte sprite moves the cursor back by one.
    const size_t cut = std::min<size_t>(static_cast<size_t>(std::max(data->CursorPos, 0)), kPlainSize - 1);
    std::memcpy(before, data->Buf, cut);
    before[cut] = '\0';
    char before_plain[kPlainSize], before_shown[kPlainSize];
    emoji_restore(before, before_plain);
    emoji_display(before_plain, before_shown, sizeof before_shown);
    const int cursor = static_cast<int>(std::strlen(before_shown));
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, shown);
    // Set last, because DeleteChars and InsertChars move the cursor themselves.
    data->CursorPos = data->SelectionStart = data->SelectionEnd = cursor;
    return 0;
}

int draw_chat_panel(LauncherModel* m, const LauncherTheme* th, const ChatPanelIo* io, const char* id, const char* title,
                    const char* empty_text, const char* hint, const char* failure_text, char* input, int* seen,
                    uint8_t* focus) {
    if (!th || !io || !input) return 0;
    const LauncherTheme& t = *th;
    int shown_lines = 0;
    ImGui::PushID(id);
    ImGui::TextColored(theme_vec4(t.highlight), "%s", title ? title : "");
    ImGui::Spacing();
    const int count = io->count ? io->count(io->context) : 0;
    const float log_h = std::max(ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeight() - 10.0f, 80.0f);
    ImGui::BeginChild("##chat_log", ImVec2(ImGui::GetContentRegionAvail().x, log_h), true);
    ImGui::PushTextWrapPos(0.0f);
    int last_seq = 0;
    if (count <= 0) {
        ImGui::TextColored(theme_vec4(t.text_dim), "%s", empty_text ? empty_text : "");
    } else {
        for (int i = 0; i < count; ++i) {
            ChatLine line{};
            if (!io->get || !io->get(io->context, i, &line)) continue;
            // Taken before the ignore test, so a hidden line still counts as the newest sequence.
            last_seq = line.sequence;
            char text[640];
            if (line.notice) {
                emoji_display(line.text, text, sizeof text);
                ImGui::TextColored(theme_vec4(t.text_dim), "%s", text);
                ++shown_lines;
                continue;
            }
            if (!line.mine && line.account_id[0] && ostrel_moderation_is_ignored(line.account_id)) continue;
            char name[128];
            emoji_display(line.author[0] ? line.author : "?", name, sizeof name);
            ImGui::PushID(i);
            ImGui::TextColored(theme_vec4(line.mine ? t.good : t.accent), "%s", name);
            if (!line.mine) np_player_menu(m, th, line.account_id, line.author, line.message_id);
            ImGui::SameLine(0.0f, 6.0f);
            emoji_display(line.text, text, sizeof text);
            ImGui::TextUnformatted(text);
            ImGui::PopID();
            ++shown_lines;
        }
    }
    // Scrolling only on a new sequence lets the user read older lines between messages. It has to
    // happen before EndChild, while the log is the current window.
    if (seen && last_seq != *seen) {
        ImGui::SetScrollHereY(1.0f);
        *seen = last_seq;
    }
    ImGui::PopTextWrapPos();
    ImGui::EndChild();

    // The 80 left free are the 8 gap and the 72 wide button.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 80.0f);
    if (focus && *focus == 1) {
        ImGui::SetKeyboardFocusHere();
        *focus = 0;
    }
    const bool entered = ImGui::InputTextWithHint(
        "##chat_edit", hint ? hint : "", input, 256,
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit, emoji_input_callback);
    // Enter takes the focus away from the field, so it is requested back for the next frame.
    if (entered && focus) *focus = 1;
    ImGui::SameLine(0.0f, 8.0f);
    const bool sent = ImGui::Button(launcher_i18n_text("Send"), ImVec2(72.0f, 0.0f));
    if (entered || sent) submit(m, io, input, failure_text ? failure_text : "");
    ImGui::PopID();
    return shown_lines;
}
