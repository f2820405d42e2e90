// The renderer the player picks, the shader preset that needs the hardware renderer, the
// render pipeline switches and the internal resolution. The list comes from the title:
// ids with labels, labels alone, or the two built-in entries "Software" and "OpenGL".
#pragma once

struct LauncherModel;

bool launcher_model_renderer_offered(const LauncherModel* m);
int launcher_model_renderer_count(const LauncherModel* m);
const char* launcher_model_renderer_label(const LauncherModel* m);
const char* launcher_model_renderer_label_at(const LauncherModel* m, int i);
const char* launcher_model_renderer_id(const LauncherModel* m);
const char* launcher_model_renderer_note(const LauncherModel* m);
void launcher_model_set_renderer(LauncherModel* m, int i);
void launcher_model_set_renderer_id(LauncherModel* m, const char* id);
void launcher_model_toggle_renderer(LauncherModel* m);

// A non-empty preset moves the output to the hardware renderer, the second listed one.
void launcher_model_set_shader_path(LauncherModel* m, const char* path);
void launcher_model_clear_shader_path(LauncherModel* m);

bool launcher_model_render_pipeline_offered(const LauncherModel* m);
bool launcher_model_render_pipeline_children_enabled(const LauncherModel* m);

bool launcher_model_internal_resolution_offered(const LauncherModel* m);
int launcher_model_internal_resolution_count(const LauncherModel* m);
const char* launcher_model_internal_resolution_label_at(const LauncherModel* m, int i);
// -1 (and an empty label) when the stored value is not listed.
int launcher_model_internal_resolution_index(const LauncherModel* m);
const char* launcher_model_internal_resolution_label(const LauncherModel* m);
void launcher_model_set_internal_resolution(LauncherModel* m, int i);
const char* launcher_model_internal_resolution_note(const LauncherModel* m);
void launcher_model_apply_internal_resolution_settings(LauncherModel* m);
