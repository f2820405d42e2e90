// A fake menu owner: values, texts and enabled state keyed by item id, with call records.
#ifndef VDZ_TESTS_FRONTEND_MENU_OWNER_H
#define VDZ_TESTS_FRONTEND_MENU_OWNER_H

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime_ui/runtime_ui.h"

namespace menu_test {

// Backs a runtime UI with plain maps and sets that a test fills in beforehand and reads
// afterwards. desc() passes the object's own address as the user pointer, and the static callbacks
// cast it back, so state lives in each Owner and none is global. Callbacks answer 1 for success
// and 0 for refusal, which the flags and sets here let a test force.
struct Owner {
    std::map<std::string, int> values;
    std::map<std::string, std::string> texts;
    std::set<std::string> disabled;
    std::set<std::string> unreadable;
    bool refuse_set = false;
    bool action_succeeds = true;
    int changed = 0;
    int set_calls = 0;
    std::vector<std::string> actions;
    std::vector<int> visibility;

    static Owner& of(void* user) { return *static_cast<Owner*>(user); }
    // A null item and an item with a null id both give the empty key, so they share one entry in
    // every map and set.
    static std::string id(const OstrelRuntimeUiItem* item) { return item && item->id ? item->id : ""; }

    static int get(void* user, const OstrelRuntimeUiItem* item, int* out) {
        Owner& o = of(user);
        // Returns before writing, so *out keeps the caller's value. A readable id with no entry
        // yet reads as 0, and operator[] adds that entry to values.
        if (o.unreadable.count(id(item))) return 0;
        *out = o.values[id(item)];
        return 1;
    }
    static int set(void* user, const OstrelRuntimeUiItem* item, int value) {
        Owner& o = of(user);
        // Counted before the refusal check, so a refused set still raises set_calls while values
        // stays as it was.
        o.set_calls++;
        if (o.refuse_set) return 0;
        o.values[id(item)] = value;
        return 1;
    }
    static int action(void* user, const OstrelRuntimeUiItem* item) {
        Owner& o = of(user);
        // Recorded even when action_succeeds is false; repeated ids stay in call order.
        o.actions.push_back(id(item));
        return o.action_succeeds ? 1 : 0;
    }
    static int enabled(void* user, const OstrelRuntimeUiItem* item) {
        return of(user).disabled.count(id(item)) ? 0 : 1;
    }
    static void on_changed(void* user) { of(user).changed++; }
    static void on_visibility(void* user, int open) { of(user).visibility.push_back(open); }
    static int get_text(void* user, const OstrelRuntimeUiItem* item, char* buf, size_t cap) {
        Owner& o = of(user);
        auto it = o.texts.find(id(item));
        if (it == o.texts.end()) return 0;
        std::strncpy(buf, it->second.c_str(), cap);
        return 1;
    }
    static int set_text(void* user, const OstrelRuntimeUiItem* item, const char* text) {
        of(user).texts[id(item)] = text;
        return 1;
    }

    // The result points at this Owner and at the caller's items array, so both must stay in place
    // while callbacks can arrive through it.
    OstrelRuntimeUiDesc desc(const OstrelRuntimeUiItem* items, size_t count) {
        OstrelRuntimeUiDesc d{};
        d.title = "Settings";
        d.items = items;
        d.item_count = count;
        d.user = this;
        d.get = &Owner::get;
        d.set = &Owner::set;
        d.action = &Owner::action;
        d.enabled = &Owner::enabled;
        d.changed = &Owner::on_changed;
        d.visibility = &Owner::on_visibility;
        d.get_text = &Owner::get_text;
        d.set_text = &Owner::set_text;
        d.theme = "psx";
        return d;
    }
};

struct UiDeleter {
    void operator()(OstrelRuntimeUi* ui) const { ostrel_runtime_ui_destroy(ui); }
};
using UiPtr = std::unique_ptr<OstrelRuntimeUi, UiDeleter>;

// Only the pointers are stored, so the strings must outlive the item. The defaults describe a
// toggle running 0 to 1 in steps of 1.
inline OstrelRuntimeUiItem item(const char* id, const char* page, const char* label,
                                uint32_t kind = OSTREL_RUNTIME_UI_ITEM_TOGGLE, int min = 0, int max = 1, int step = 1) {
    OstrelRuntimeUiItem it{};
    it.id = id;
    it.page = page;
    it.label = label;
    it.kind = kind;
    it.min = min;
    it.max = max;
    it.step = step;
    return it;
}

// The current view as "item:<label>" and "folder:<name>" / "section:<name>" texts.
inline std::vector<std::string> view_rows(const OstrelRuntimeUi* ui) {
    std::vector<std::string> rows;
    OstrelRuntimeUiRow row;
    for (size_t i = 0; i < ostrel_runtime_ui_view_row_count(ui); ++i) {
        // A row that can't be fetched ends the list early, so the result may be shorter than the
        // row count.
        if (!ostrel_runtime_ui_view_row(ui, i, &row)) break;
        // Outside a section each row counts as a section, whatever row.item holds; inside one, a
        // null row.item marks a folder.
        if (!ui->in_section)
            rows.push_back(std::string("section:") + row.label);
        else
            rows.push_back(std::string(row.item ? "item:" : "folder:") + row.label);
    }
    return rows;
}

inline void press(OstrelRuntimeUi* ui, OstrelRuntimeUiInput input, int times = 1) {
    // Each press is one call with 1 and no following call with 0; a times of 0 or less sends
    // nothing.
    for (int i = 0; i < times; ++i) ostrel_runtime_ui_handle_input(ui, input, 1, 0);
}

} // namespace menu_test

#endif
