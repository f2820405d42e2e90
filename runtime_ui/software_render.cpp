// The settings menu drawn in software: backdrop, panel, header, rows, footer, status, toast.
// Everything scales with one integer factor taken from the buffer height.
#include "runtime_ui/software_render.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "runtime_ui/argb_draw.h"
#include "runtime_ui/launcher_theme.h"
#include "runtime_ui/menu_internal.h"

namespace psx::runtime_ui {
namespace {

// Paints the open menu from back to front into the caller's buffer: the picture is darkened, the
// panel filled, then come header, rows, footer and status, with the toast last so that it lies
// over them. A closed menu leaves only a visible toast to draw. The layout is worked out again
// from the buffer size on each call, and rows are fetched one at a time through the view
// functions, so the section list and a page share one path. The status countdown is the only thing
// changed in the menu record.
constexpr const char* kDefaultHint = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
constexpr const char* kFolderHint = "ENTER OPEN  ESC BACK";
// The title uses up one of these lines, so a titled toast shows at most seven lines of its body.
constexpr int kToastMaxLines = 8;

uint8_t channel(float f) {
    // The negated test also sends NaN to 0, which a plain f <= 0 would let through to the cast.
    // Values in between are cut, not rounded: 0.5 gives 127.
    if (!(f > 0.0f)) return 0;
    if (f >= 1.0f) return 255;
    return (uint8_t)(f * 255.0f);
}

uint32_t rgb_of(const LauncherRgba& c) {
    // The theme's alpha is dropped, as opacity goes to rect separately. Red 1.0, green 0.5 and
    // blue 0 give 0xFF7F00.
    return ((uint32_t)channel(c.r) << 16) | ((uint32_t)channel(c.g) << 8) | channel(c.b);
}

struct Palette {
    uint32_t fill;      // panel and toast
    uint32_t selection; // bar under the selected row
    uint32_t rule;
    uint32_t highlight; // outline, title, selected value, status, toast title
    uint32_t text;      // selected label, toast body
    uint32_t dim;       // everything else
};

Palette palette_for(const char* theme_name) {
    const LauncherTheme t = launcher_theme_by_name(theme_name);
    // Filled by position: the six members share one type, so a swapped pair would still compile.
    return Palette{rgb_of(t.panel),     rgb_of(t.control_hover), rgb_of(t.border),
                   rgb_of(t.highlight), rgb_of(t.text),          rgb_of(t.text_dim)};
}

// Whole factors only: 480 lines give 2, 447 still give 1, and small buffers stay at 1 instead of
// falling to 0.
int scale_for(int height) { return height < 224 ? 1 : height / 224; }

// Darkening d: the formula below the default dim (which gives 130), then on to full black
// at 1.0 so that the strongest setting blacks the picture out as its name promises.
int backdrop_darkening(float dim) {
    constexpr double kDefault = (double)(150.0f / 255.0f);
    if (!(dim > 0.0f)) return 0;
    if (dim >= 1.0f) return 255;
    // A dim of 0.5 lands on the lower slope and gives 110; 0.8 lands on the upper one and gives
    // 194.
    double d = (double)dim <= kDefault ? (double)dim * 130.0 / kDefault
                                       : 130.0 + ((double)dim - kDefault) * 125.0 / (1.0 - kDefault);
    return std::min(255, (int)d);
}

// Breadcrumb of a page inside a folder: "Section > Folder > ...", at most 255 characters.
void breadcrumb(const OstrelRuntimeUi* ui, char (&out)[256]) {
    char base[256];
    page_base(ui, base, sizeof base);
    size_t n = 0;
    // Both loops stop one short of the end to leave room for the terminator, because a slash grows
    // to three characters. A long path can therefore end inside a separator.
    for (const char* p = base; *p && n < sizeof out - 1; ++p) {
        if (*p == '/') {
            for (const char* s = " > "; *s && n < sizeof out - 1; ++s) out[n++] = *s;
        } else {
            out[n++] = *p;
        }
    }
    out[n] = '\0';
}

void draw_right_aligned(const Canvas& c, int right, int min_x, int y, int scale, uint32_t rgb, const char* text) {
    // Text too wide for the space starts at min_x, so it loses its end rather than its beginning.
    const int x = std::max(right - text_width(text, scale), min_x);
    draw_text(c, x, y, scale, rgb, text, right);
}

} // namespace

void render_toast_argb(const OstrelRuntimeUi* ui, uint32_t* pixels, int width, int height, int pitch, int scale) {
    const Canvas c{pixels, width, height, pitch};
    const char* lines[kToastMaxLines];
    size_t lengths[kToastMaxLines];
    int count = 0;
    const bool titled = ui->toast_title[0] != '\0';
    if (titled) {
        lines[count] = ui->toast_title;
        lengths[count++] = std::strlen(ui->toast_title);
    }
    // An empty line between two newlines is kept, but a newline at the very end adds no line.
    for (const char* p = ui->toast_body; *p && count < kToastMaxLines;) {
        const char* end = std::strchr(p, '\n');
        const size_t length = end ? (size_t)(end - p) : std::strlen(p);
        // Points into the menu's own text, where a line has no terminator of its own; hence the
        // separate lengths.
        lines[count] = p;
        lengths[count++] = length;
        if (!end) break;
        p = end + 1;
    }
    if (count == 0) return;

    char line[OSTREL_RUNTIME_UI_TOAST_BODY_SIZE];
    int widest = 0;
    for (int i = 0; i < count; ++i) {
        copy_cut_span(line, sizeof line, lines[i], lengths[i]);
        widest = std::max(widest, text_width(line, scale));
    }
    const Palette pal = palette_for(ui->desc.theme);
    const int box_w = std::min(widest + 8 * scale, width - 2 * scale);
    const int box_x = (width - box_w) / 2;
    const int box_y = 4 * scale;
    // Two lines at scale 2 give 9 * 2 * 2 + 6 * 2 = 48 pixels.
    const int box_h = 9 * scale * count + 6 * scale;
    rect(c, box_x, box_y, box_w, box_h, pal.fill, (int)(ui->backdrop_opacity * 230.0f));
    outline(c, box_x, box_y, box_w, box_h, std::max(1, scale / 2), pal.highlight);
    for (int i = 0; i < count; ++i) {
        copy_cut_span(line, sizeof line, lines[i], lengths[i]);
        const uint32_t colour = (titled && i == 0) ? pal.highlight : pal.text;
        draw_text(c, box_x + 4 * scale, 8 * scale + i * 9 * scale, scale, colour, line, box_x + box_w - 4 * scale);
    }
}

} // namespace psx::runtime_ui

using namespace psx::runtime_ui;

extern "C" void ostrel_runtime_ui_render_argb8888(OstrelRuntimeUi* ui, uint32_t* pixels, int width, int height,
                                                  int pitch) {
    // The product is taken in 64 bits because four times a large width would overflow an int.
    if (!ui || !pixels || width < 1 || height < 1 || pitch < 4 || (int64_t)pitch < 4 * (int64_t)width || pitch % 4 != 0)
        return;
    const Canvas c{pixels, width, height, pitch};
    const int s = scale_for(height);
    const bool toast = ostrel_runtime_ui_toast_visible(ui) != 0;
    // Leaving here does not touch the status count, so it does not run down while the menu is
    // closed.
    if (!ui->open) {
        if (toast) render_toast_argb(ui, pixels, width, height, pitch, s);
        return;
    }

    const Palette pal = palette_for(ui->desc.theme);
    darken(c, backdrop_darkening(ui->backdrop_dim));

    // Panel.
    const int panel_w = std::min(244 * s, width - 12 * s);
    // A 320 x 224 buffer gets a panel 244 wide starting at 38, with its text between 46 and 274.
    const int x0 = (width - panel_w) / 2;
    const int inner_left = x0 + 8 * s;
    const int inner_right = x0 + panel_w - 8 * s;
    rect(c, x0, 6 * s, panel_w, height - 12 * s, pal.fill, (int)(ui->backdrop_opacity * 238.0f));
    outline(c, x0, 6 * s, panel_w, height - 12 * s, s, pal.highlight);

    // Header, wrapping the right-hand text onto its own line when both do not fit.
    const char* title = ui->desc.title ? ui->desc.title : "Settings";
    char crumb[256];
    const char* right_text = ui->desc.subtitle;
    if (ui->in_section && ui->folder_path[0]) {
        breadcrumb(ui, crumb);
        right_text = crumb;
    }
    const int glyphs = (text_width(title, 1) + text_width(right_text, 1)) / 6;
    // In a 244-pixel panel at scale 1, 37 glyphs need 226 of the 228 pixels and fit; 38 need 232,
    // so the right-hand text, the rule and the rows all move down by 10.
    const int e = glyphs * 6 * s + 4 * s > panel_w - 16 * s ? 10 * s : 0;
    draw_text(c, inner_left, 14 * s, s, pal.highlight, title, inner_right);
    if (right_text) draw_right_aligned(c, inner_right, inner_left, 14 * s + e, s, pal.dim, right_text);
    rect(c, inner_left, 30 * s + e, panel_w - 16 * s, s, pal.rule, 255);

    // Rows; past the first screenful the selection is always the last visible row.
    const int y1 = 38 * s + e;
    const int pitch_y = 15 * s;
    // At 224 lines this is (224 - 34 - 38) / 15 = 10 rows, or 9 under a wrapped header. The
    // minimum of 1 also keeps a negative result from becoming a huge size_t.
    const size_t visible = (size_t)std::max(1, (height - 34 * s - y1) / pitch_y);
    const size_t count = ostrel_runtime_ui_view_row_count(ui);
    const size_t selected = ostrel_runtime_ui_view_selected_row(ui);
    // With 10 rows visible and row 12 selected, the list starts at row 3. The comparison comes
    // first because the unsigned subtraction would wrap.
    const size_t first = selected < visible ? 0 : selected - visible + 1;
    OstrelRuntimeUiRow row;
    bool selected_folder = false;
    const OstrelRuntimeUiItem* selected_item = nullptr;
    for (size_t i = first; i < count && i < first + visible; ++i) {
        if (!ostrel_runtime_ui_view_row(ui, i, &row)) break;
        const int y = y1 + (int)(i - first) * pitch_y;
        const bool is_selected = i == selected;
        if (is_selected) {
            rect(c, x0 + 4 * s, y - 3 * s, panel_w - 8 * s, 15 * s, pal.selection, 255);
            selected_item = row.item;
            // Rows of the section list have no item either, so in_section is needed to tell a
            // folder from a section.
            selected_folder = ui->in_section && !row.item;
        }
        if (!row.item) {
            draw_text(c, inner_left, y, s, is_selected ? pal.text : pal.dim, row.label, x0 + panel_w - 20 * s);
            draw_text(c, x0 + panel_w - 13 * s, y, s, is_selected ? pal.highlight : pal.dim, ">", inner_right);
            continue;
        }
        // A disabled row still gets the selection bar, but its text stays dim.
        const bool lit = is_selected && row.enabled;
        // The value is placed first because the label has to end 8 scaled pixels before it.
        const int value_x = inner_right - text_width(row.value, s);
        draw_text(c, value_x, y, s, lit ? pal.highlight : pal.dim, row.value, inner_right);
        draw_text(c, inner_left, y, s, lit ? pal.text : pal.dim, row.label, value_x - 8 * s);
    }

    // Footer.
    rect(c, inner_left, height - 38 * s, panel_w - 16 * s, s, pal.rule, 255);
    const char* hint = kDefaultHint;
    if (ui->in_section) {
        if (selected_item && selected_item->description && selected_item->description[0])
            hint = selected_item->description;
        else if (selected_folder)
            hint = kFolderHint;
    }
    draw_text(c, inner_left, height - 31 * s, s, pal.dim, hint, inner_right);

    if (ui->status_frames != 0) {
        // INT32_MIN lifts the left limit: a long status stays aligned on the right and runs out to
        // the left.
        draw_right_aligned(c, inner_right, INT32_MIN, height - 18 * s, s, pal.highlight, ui->status_text);
        ui->status_frames--;
    }
    if (toast) render_toast_argb(ui, pixels, width, height, pitch, s);
}
