// Option widgets of the mod screens: values travel as texts, edited in a copy and handed to
// the provider only when the player finished a change.
#include "launcher_ui/mods/mod_option_widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher_ui/screens/crt_background.h"
#include "launcher_ui/mods/mods_view.h"
#include "launcher_ui/widgets/settings_rows.h"
#include "platform/platform.h"

namespace {

const char* T(const char* s) { return launcher_i18n_text(s); }

ImVec4 col(const LauncherRgba& c) { return ImVec4(c.r, c.g, c.b, c.a); }

constexpr float kValueX = 260.0f;
constexpr float kValueW = 230.0f;

ModLinkOpener s_opener = nullptr;

bool platform_open(const char* url) { return psx::platform::open_url(url); }

// The label, then the cursor where a control goes; returns the control's width.
float label_layout(const char* label, float content) {
    // The content width counts only in this layout, where settings_fit_w works out the control's
    // width. Without the label column or its theme the control starts at x 260 and is 230 wide.
    if (g_settings_label_column && g_th) {
        const float w = settings_fit_w(label, g_th, content, false);
        row_label_right(label, g_th, w);
        return w;
    }
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(T(label));
    ImGui::SameLine(kValueX);
    return kValueW;
}

// The id a widget of that label gets here. Not GetID: that keeps the id alive, and the
// integer field's group would then miss that its own text field is the active item.
ImGuiID widget_id(const char* label) { return ImGui::GetCurrentWindow()->GetIDNoKeepAlive(label); }

// One text edit at a time: the buffer survives frames while its widget is in edit.
char s_text_edit[128];
// Id of the text field that owns s_text_edit, 0 when none does.
ImGuiID s_text_edit_id = 0;

// The number an integer field is editing, kept between frames, and the option text it was loaded
// from. A differing option text is the sign to load again.
struct ModIntegerEditState {
    int64_t value = 0;
    std::string seed;
};
std::unordered_map<ImGuiID, ModIntegerEditState> s_integer_states;

// Base-10 signed 64-bit; false on an empty text, trailing characters or a range error.
bool parse_i64(const char* text, int64_t* out) {
    if (!text || !*text) return false;
    // strtoll sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // The end test rejects "12x"; leading white space still passes because strtoll skips it.
    if (errno != 0 || end == text || *end != '\0') return false;
    *out = v;
    return true;
}

int64_t clamp_range(int64_t v, int64_t lo, int64_t hi) {
    if (v > hi) v = hi;
    if (v < lo) v = lo; // the minimum wins when the range is empty
    return v;
}

std::string lower(const char* s) {
    std::string out = s ? s : "";
    // tolower is undefined for negative values, which bytes above 127 can be as plain char; hence
    // the cast to unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

bool mod_link_url_openable(const char* url) {
    if (!url) return false;
    const std::string u = lower(url);
    auto begins = [&](const char* p) { return u.compare(0, std::strlen(p), p) == 0 && u.size() > std::strlen(p); };
    return begins("http://") || begins("https://");
}

void mod_link_set_opener(ModLinkOpener opener) { s_opener = opener; }

bool draw_mod_link(const char* label, const char* url, const LauncherTheme* t) {
    if (!mod_link_url_openable(url)) {
        ImGui::TextUnformatted(label);
        return false;
    }
    // The button's id comes from its label, so the URL is added to keep equal labels with
    // different targets apart.
    ImGui::PushID(url);
    const ImVec2 size = ImGui::CalcTextSize(label);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // ImGui asserts on a zero-sized button, so an empty label still gets a width of 1. The button
    // draws nothing itself; the text is painted at the position saved before it moved the cursor.
    const bool clicked = ImGui::InvisibleButton(label, ImVec2(size.x > 0 ? size.x : 1.0f, size.y));
    const bool hovered = ImGui::IsItemHovered();
    const ImU32 colour = t ? ImGui::GetColorU32(col(t->highlight)) : ImGui::GetColorU32(ImGuiCol_ButtonHovered);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddText(at, colour, label);
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        dl->AddLine(ImVec2(at.x, at.y + size.y - 1.0f), ImVec2(at.x + size.x, at.y + size.y - 1.0f), colour, 1.0f);
        ImGui::SetTooltip("%s", url);
    }
    ImGui::PopID();
    // The opener's own result is dropped: true means the click was passed on, not that a page
    // opened.
    if (!clicked) return false;
    (s_opener ? s_opener : platform_open)(url);
    return true;
}

bool mod_text_matches(const char* search, const OstrelLauncherCModPackage* package) {
    if (!search || !*search) return true;
    if (!package) return false;
    // The fields are joined by single spaces, so a search can also match across the end of one
    // field and the start of the next.
    const std::string hay = lower(
        (std::string(package->name) + " " + package->id + " " + package->author + " " + package->description).c_str());
    return hay.find(lower(search)) != std::string::npos;
}

// The pieces cover the whole text without gaps or overlaps. For "Ann and Bob" with link 0 named
// "Bob" they are 0..8 plain and 8..11 link 0; the end is exclusive.
std::vector<ModAuthorPiece> mod_author_pieces(const char* author, const OstrelLauncherCModAuthorLink* links,
                                              int count) {
    std::vector<ModAuthorPiece> out;
    if (!author) return out;
    const size_t len = std::strlen(author);
    // Only the first eight links are considered.
    if (count > 8) count = 8;
    size_t p = 0;
    while (p < len) {
        int best = -1;
        size_t best_at = 0;
        for (int i = 0; links && i < count; ++i) {
            // An empty name would match at p with length zero, and p would never advance. A name
            // without a URL stays plain text.
            if (!links[i].name[0] || !links[i].url[0]) continue;
            const char* hit = std::strstr(author + p, links[i].name);
            if (!hit) continue;
            const size_t at = static_cast<size_t>(hit - author);
            // The strict comparison keeps the lower index on a tie, even if its name is shorter:
            // with "Ann" before "Ann Lee", the text "Ann Lee" becomes a link on "Ann" and plain "
            // Lee".
            if (best < 0 || at < best_at) {
                best = i;
                best_at = at;
            }
        }
        if (best < 0) {
            out.push_back({p, len, -1});
            break;
        }
        if (best_at > p) out.push_back({p, best_at, -1});
        const size_t end = best_at + std::strlen(links[best].name);
        out.push_back({best_at, end, best});
        p = end;
    }
    return out;
}

void draw_linkified_mod_author(const char* author, const OstrelLauncherCModAuthorLink* links, int count,
                               const LauncherTheme* t) {
    if (!author || !*author) return;
    const ImVec4 dim = t ? col(t->text_dim) : ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
    ImGui::TextColored(dim, "%s", T("by: "));
    const std::vector<ModAuthorPiece> pieces = mod_author_pieces(author, links, count);
    for (const ModAuthorPiece& piece : pieces) {
        // Zero spacing joins the pieces into one unbroken line.
        ImGui::SameLine(0.0f, 0.0f);
        if (piece.link < 0) {
            ImGui::PushStyleColor(ImGuiCol_Text, dim);
            ImGui::TextUnformatted(author + piece.begin, author + piece.end);
            ImGui::PopStyleColor();
            continue;
        }
        // The same name can occur more than once in the text; the start offset gives each
        // occurrence its own id.
        ImGui::PushID(static_cast<int>(piece.begin));
        draw_mod_link(links[piece.link].name, links[piece.link].url, t);
        ImGui::PopID();
    }
}

bool draw_mod_text_option(const OstrelLauncherCModOption* option, char* value, size_t size) {
    const float w = label_layout(option->label, kValueW);
    const ImGuiID id = widget_id("##text");
    // A field not in edit shows the option's current value, cut to 127 bytes. The field in edit
    // skips this, or the old value would overwrite what the player types.
    if (s_text_edit_id != id) std::snprintf(s_text_edit, sizeof s_text_edit, "%s", option->value);
    ImGui::SetNextItemWidth(w);
    ImGui::InputText("##text", s_text_edit, sizeof s_text_edit);
    if (ImGui::IsItemActivated()) s_text_edit_id = id;
    bool done = false;
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        std::snprintf(value, size, "%s", s_text_edit);
        done = true;
    }
    // Released only after the text was copied out, so the next frame loads from the option again.
    // The id test leaves alone a claim that another field has made meanwhile.
    if (ImGui::IsItemDeactivated() && s_text_edit_id == id) s_text_edit_id = 0;
    return done;
}

bool draw_mod_integer_option(const OstrelLauncherCModOption* option, char* value, size_t size) {
    const float w = label_layout(option->label, kValueW);
    const int64_t lo = option->minimum, hi = option->maximum;
    int64_t parsed = lo;
    // Text that is not a number starts the field at the minimum.
    if (!parse_i64(option->value, &parsed)) parsed = lo;
    const ImGuiID id = widget_id("##integer");
    ModIntegerEditState& st = s_integer_states[id];
    // Loads only when the option's text has changed since the last load; doing it each frame would
    // undo the edit in progress. After a refused change the option still holds its old text, which
    // differs from the seed set below, so the field falls back to it.
    if (st.seed != option->value) {
        st.value = clamp_range(parsed, lo, hi);
        st.seed = option->value;
    }
    // Zero and negative steps become 1, which also keeps the modulo below from dividing by zero.
    const int64_t step = option->step < 2 ? 1 : option->step;
    ImGui::SetNextItemWidth(w);
    const bool changed = ImGui::InputScalar("##integer", ImGuiDataType_S64, &st.value, &step, nullptr, nullptr, 0);
    // A number still being typed, or a step button still held, is not finished until it is let go.
    // A change reported while the field is not active counts at once.
    const bool finished = ImGui::IsItemDeactivatedAfterEdit() || (changed && !ImGui::IsItemActive());
    if (!finished) return false;
    // InputScalar itself does not limit what is typed, so the range is applied here.
    int64_t v = clamp_range(st.value, lo, hi);
    // Unsigned arithmetic, because the distance between two signed 64-bit values can overflow
    // int64_t. With minimum -10 and step 4, the value -3 lies 7 above the minimum, 7 % 4 is 3, and
    // the result is -6.
    const uint64_t off = static_cast<uint64_t>(v) - static_cast<uint64_t>(lo);
    v = static_cast<int64_t>(static_cast<uint64_t>(v) - off % static_cast<uint64_t>(step));
    st.value = v;
    std::snprintf(value, size, "%lld", static_cast<long long>(v));
    // Marks the new text as already loaded, so the field is not reset if the option comes back
    // with this value.
    st.seed = value;
    return true;
}

void draw_mod_feature_option(LauncherModel* m, const OstrelLauncherCModFeature* feature,
                             const OstrelLauncherCModOption* option) {
    if (!option) return;
    // The widgets below use fixed labels such as "##text", so the option id is what separates
    // their ids and edit states. Features that share an option id need a further id scope from the
    // caller.
    ImGui::PushID(option->id);
    char value[128];
    std::snprintf(value, sizeof value, "%s", option->value);
    const bool disabled = option->disabled != 0;
    if (disabled) ImGui::BeginDisabled();
    OstrelLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    bool changed = false;
    switch (option->kind) {
        case OSTREL_LAUNCHER_OPTION_TEXT: changed = draw_mod_text_option(option, value, sizeof value); break;
        case OSTREL_LAUNCHER_OPTION_CHOICE: {
            const float w = label_layout(option->label, kValueW);
            // Clears the struct first, so a failed fetch leaves no texts from the previous choice.
            // A missing provider, call or feature counts as a failed fetch.
            auto fetch = [&](int i, OstrelLauncherCModChoice* c) {
                std::memset(c, 0, sizeof *c);
                return p && p->feature_choice_get && feature &&
                       p->feature_choice_get(p->context, feature->package_id, feature->id, option->id, i, c) != 0;
            };
            // The raw value is shown when no choice matches it.
            std::string preview = option->value;
            OstrelLauncherCModChoice c;
            for (int i = 0; i < option->choice_count; ++i)
                if (fetch(i, &c) && std::strcmp(c.value, option->value) == 0) {
                    preview = c.label[0] ? c.label : c.value;
                    break;
                }
            ImGui::SetNextItemWidth(w);
            if (ImGui::BeginCombo("##choice", preview.c_str())) {
                for (int i = 0; i < option->choice_count; ++i) {
                    if (!fetch(i, &c)) continue;
                    ImGui::PushID(i);
                    const bool selected = std::strcmp(c.value, option->value) == 0;
                    // Picking the choice that is already set also counts as a change and goes to
                    // the provider.
                    if (ImGui::Selectable(c.label, selected)) {
                        std::snprintf(value, sizeof value, "%s", c.value);
                        changed = true;
                    }
                    if (selected) ImGui::SetItemDefaultFocus();
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            break;
        }
        case OSTREL_LAUNCHER_OPTION_BOOLEAN: {
            // Only the exact text "true" is on; anything else, such as "1" or "TRUE", shows as
            // off.
            bool on = std::strcmp(option->value, "true") == 0;
            bool clicked;
            if (g_settings_label_column && g_th) {
                row_label_right(option->label, g_th, ImGui::GetFrameHeight());
                clicked = ImGui::Checkbox("##boolean", &on);
            } else {
                clicked = ImGui::Checkbox(T(option->label), &on);
            }
            if (clicked) {
                std::snprintf(value, sizeof value, "%s", on ? "true" : "false");
                changed = true;
            }
            break;
        }
        // Any kind not handled above is edited as an integer.
        default: changed = draw_mod_integer_option(option, value, sizeof value); break;
    }
    // Refers to the last item drawn, so it has to come before anything else is submitted. The flag
    // lets a disabled option still show its description.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    if (disabled) ImGui::EndDisabled();
    if (hovered && option->description[0]) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(420.0f);
        ImGui::TextUnformatted(option->description);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    // Without a model the widget is drawn but its change is dropped. The option itself is not
    // written here; the new value shows once the caller passes an option that carries it.
    if (!disabled && changed && m) {
        const bool ok = p && p->feature_set_option && feature &&
                        p->feature_set_option(p->context, feature->package_id, feature->id, option->id, value) != 0;
        if (!ok) mod_note_error(m);
        mod_refresh_bios(m);
    }
    ImGui::PopID();
}
