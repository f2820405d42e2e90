/*
 * Keeps the chosen renderer in the settings block as two fields, an index and an id text, and
 * works on the model passed in without state of its own. Where the title lists ids, the text
 * decides: applying the settings looks it up and derives the index again, so the setters write
 * both. Without ids the index alone counts and is checked against the labels or the built-in pair.
 * The shader, pipeline and resolution functions lean on the same fields, with renderer index 1 as
 * the hardware renderer.
 */
#include "launcher/model/renderer_choice.h"

#include <algorithm>
#include <cstring>

#include "launcher/model/launcher_model.h"

namespace {

const char* const kBuiltinRenderers[2] = {"Software", "OpenGL"};

// Needs the pointer and a positive count, so a true result also means entry 0 can be read.
bool has_ids(const LauncherModel* m) { return m->renderer_ids && m->renderer_count > 0; }
bool has_labels(const LauncherModel* m) { return m->renderer_labels && m->renderer_count > 0; }

const char* text_or_empty(const char* s) { return s ? s : ""; }

// The caller must have checked has_ids and the range of i; a null entry is stored as an empty id.
void store_id(LauncherModel* m, int i) {
    copy_str(m->settings.Renderer, sizeof m->settings.Renderer, text_or_empty(m->renderer_ids[i]));
}

// The block's id field may come unterminated from a saved file: compared within its size.
int listed_id_index(const LauncherModel* m, const char* id, size_t size) {
    for (int i = 0; i < m->renderer_count; ++i) {
        const char* listed = m->renderer_ids[i];
        // The listed id must end within size, so its terminator takes part in the comparison and a
        // mere prefix cannot match. For "gl" with size 3, a listed "glx" has no terminator in
        // three characters and is passed over. With duplicates the first one wins.
        if (listed && strnlen(listed, size) < size && std::strncmp(listed, id, size) == 0) return i;
    }
    return -1;
}

} // namespace

bool launcher_model_renderer_offered(const LauncherModel* m) {
    // A list of ids that is present but empty withdraws the choice, while no list at all still
    // offers the labels or the built-in pair. A true result therefore guarantees a count of at
    // least 1.
    return m && m->renderer_offered && (!m->renderer_ids || m->renderer_count > 0);
}

int launcher_model_renderer_count(const LauncherModel* m) {
    if (!m) return 0;
    // An id list decides the count even when it is empty; labels are not consulted then.
    if (m->renderer_ids) return std::max(m->renderer_count, 0);
    return has_labels(m) ? m->renderer_count : 2;
}

// Falls back step by step: a non-empty label, then the id itself, then the profile's own pair of
// names or the built-in one.
const char* launcher_model_renderer_label_at(const LauncherModel* m, int i) {
    if (!m || i < 0 || i >= launcher_model_renderer_count(m)) return "";
    if (has_labels(m) && m->renderer_labels[i] && *m->renderer_labels[i]) return m->renderer_labels[i];
    if (has_ids(m)) return text_or_empty(m->renderer_ids[i]);
    if (i >= 2) return ""; // a listed label left empty
    const char* const* names = m->profile && m->profile->renderer_names ? m->profile->renderer_names : kBuiltinRenderers;
    return names[i];
}

const char* launcher_model_renderer_label(const LauncherModel* m) {
    return m ? launcher_model_renderer_label_at(m, m->settings.renderer_index) : "";
}

const char* launcher_model_renderer_id(const LauncherModel* m) { return m ? m->settings.Renderer : ""; }

const char* launcher_model_renderer_note(const LauncherModel* m) { return m ? text_or_empty(m->renderer_note) : ""; }

void launcher_model_set_renderer(LauncherModel* m, int i) {
    if (!launcher_model_renderer_offered(m)) return;
    // The offered check above keeps the upper bound at 0 or more, which std::clamp requires. With
    // two entries, 5 becomes 1 and -1 becomes 0.
    i = std::clamp(i, 0, launcher_model_renderer_count(m) - 1);
    m->settings.renderer_index = i;
    if (has_ids(m)) store_id(m, i);
}

void launcher_model_set_renderer_id(LauncherModel* m, const char* id) {
    if (!launcher_model_renderer_offered(m) || !id || !has_ids(m)) return;
    // The size includes the terminator, so only the whole id matches. An unknown id leaves the
    // current choice alone.
    const int i = listed_id_index(m, id, std::strlen(id) + 1);
    if (i >= 0) launcher_model_set_renderer(m, i);
}

void launcher_model_toggle_renderer(LauncherModel* m) {
    if (!launcher_model_renderer_offered(m)) return;
    int32_t& index = m->settings.renderer_index;
    if (has_ids(m) || has_labels(m)) {
        // Steps through the list and wraps: with three entries 2 goes to 0. An index outside the
        // list also restarts at 0.
        index = index < 0 || index + 1 >= m->renderer_count ? 0 : index + 1;
        if (has_ids(m)) store_id(m, index);
    } else {
        index = index == 0 ? 1 : 0;
    }
}

void launcher_model_apply_renderer_settings(LauncherModel* m) {
    if (!m) return;
    int32_t& index = m->settings.renderer_index;
    if (has_ids(m)) {
        // The stored text wins over the stored index. An unlisted id gives -1, raised to 0, and
        // the text is then rewritten to match entry 0.
        index = std::max(listed_id_index(m, m->settings.Renderer, sizeof m->settings.Renderer), 0);
        store_id(m, index);
    } else if (has_labels(m)) {
        // With labels alone a valid index is kept. Otherwise the first label containing "OpenGL"
        // is taken, or entry 0 if there is none.
        if (index >= 0 && index < m->renderer_count) return;
        index = 0;
        for (int i = 0; i < m->renderer_count; ++i)
            if (m->renderer_labels[i] && std::strstr(m->renderer_labels[i], "OpenGL")) {
                index = i;
                break;
            }
    } else {
        index = index ? 1 : 0;
    }
}

void launcher_model_set_shader_path(LauncherModel* m, const char* path) {
    if (!m || !m->shader_offered) return;
    copy_str(m->settings.Shader, sizeof m->settings.Shader, path);
    if (!m->settings.Shader[0]) return;
    // A preset runs only on the hardware renderer.
    m->settings.OutputMethod = 2;
    // Index and id text must change together, since applying the settings later derives the index
    // from the text when ids are listed.
    m->settings.renderer_index = 1;
    copy_str(m->settings.Renderer, sizeof m->settings.Renderer,
             m->renderer_ids && m->renderer_count >= 2 ? m->renderer_ids[1] : "");
}

void launcher_model_clear_shader_path(LauncherModel* m) {
    // Removes only the path; the renderer and output method that the preset selected stay as they
    // are.
    if (m) m->settings.Shader[0] = '\0';
}

bool launcher_model_render_pipeline_offered(const LauncherModel* m) {
    return m && m->render_pipeline_offered && m->settings.renderer_index == 1;
}

bool launcher_model_render_pipeline_children_enabled(const LauncherModel* m) {
    // The dependent switches need both the pipeline on offer, which includes renderer index 1, and
    // its thread switched on.
    return launcher_model_render_pipeline_offered(m) && m->settings.render_thread;
}

bool launcher_model_internal_resolution_offered(const LauncherModel* m) {
    return m && m->internal_resolution_offered && m->internal_resolution_count > 0;
}

int launcher_model_internal_resolution_count(const LauncherModel* m) {
    return m && m->internal_resolution_values ? m->internal_resolution_count : 0;
}

const char* launcher_model_internal_resolution_label_at(const LauncherModel* m, int i) {
    // A null model counts as 0 entries, so this test returns before m is read.
    if (i < 0 || i >= launcher_model_internal_resolution_count(m)) return "";
    return text_or_empty(m->internal_resolution_labels[i]);
}

int launcher_model_internal_resolution_index(const LauncherModel* m) {
    const int n = launcher_model_internal_resolution_count(m);
    for (int i = 0; i < n; ++i)
        if (m->internal_resolution_values[i] == m->settings.internal_resolution) return i;
    return -1;
}

const char* launcher_model_internal_resolution_label(const LauncherModel* m) {
    return launcher_model_internal_resolution_label_at(m, launcher_model_internal_resolution_index(m));
}

void launcher_model_set_internal_resolution(LauncherModel* m, int i) {
    if (!launcher_model_internal_resolution_offered(m) || i < 0 || i >= m->internal_resolution_count) return;
    // Stores the listed value, not its position, so a saved choice survives a reordered list.
    m->settings.internal_resolution = m->internal_resolution_values[i];
}

const char* launcher_model_internal_resolution_note(const LauncherModel* m) {
    return m ? text_or_empty(m->internal_resolution_note) : "";
}

void launcher_model_apply_internal_resolution_settings(LauncherModel* m) {
    // Replaces an unlisted value with the first one. It goes by the list alone and does not ask
    // whether the option is offered.
    if (launcher_model_internal_resolution_count(m) > 0 && launcher_model_internal_resolution_index(m) < 0)
        m->settings.internal_resolution = m->internal_resolution_values[0];
}
