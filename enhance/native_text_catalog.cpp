// The native-text catalog: translators' JSON files of messages keyed by ID. A file is
// taken whole or not at all, so a broken file never leaves half a catalog behind.
#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "enhance/native_text.h"

namespace VAVAdadizV4 {
namespace {

using nlohmann::json;

// A catalog is three levels deep; a file nested far deeper is hostile, and building its
// tree would cost far more memory than its size.
constexpr int kMaxNesting = 200;

struct TooDeep {};

json parse_catalog(const std::string& text) {
    const json::parser_callback_t limit = [](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= kMaxNesting)
            throw TooDeep{};
        return true;
    };
    return json::parse(text, limit, /*allow_exceptions=*/true, /*ignore_comments=*/false);
}

// A member of another kind reads as the empty string.
const std::string& string_member(const json& object, const char* key) {
    static const std::string empty;
    if (!object.is_object()) return empty;
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ref<const std::string&>() : empty;
}

// The number's integer part, compared without converting an out-of-range double.
bool schema_is_one(const json& root) {
    const auto it = root.find("schema");
    if (it == root.end()) return false;
    if (it->is_number_unsigned()) return it->get<uint64_t>() == 1;
    if (it->is_number_integer()) return it->get<int64_t>() == 1;
    if (it->is_number_float()) {
        const double v = it->get<double>();
        return v >= 1.0 && v < 2.0;
    }
    return false;
}

bool is_lower_hex_digest(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace

bool NativeTextCatalog::load(const std::string& json_text, const std::string& language, std::string& error) {
    entries_.clear();
    error.clear();
    if (json_text.size() > kNativeTextCatalogMaxBytes) {
        error = "Translation catalog exceeds 8 MiB";
        return false;
    }
    json root;
    try {
        root = parse_catalog(json_text);
    } catch (const TooDeep&) {
        error = "Translation catalog nests deeper than 200 levels";
        return false;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    const std::string& file_language = string_member(root, "language");
    const auto entries = root.is_object() ? root.find("entries") : root.end();
    if (!root.is_object() || !schema_is_one(root) || file_language.empty() ||
        (!language.empty() && file_language != language) || entries == root.end() || !entries->is_array()) {
        error = "Expected native-text schema 1 and the selected language";
        return false;
    }
    std::map<std::string, NativeTextEntry> loaded;
    std::vector<uint32_t> scratch;
    for (const json& element : *entries) {
        NativeTextEntry e{string_member(element, "id"), string_member(element, "original"),
                          string_member(element, "translation"), string_member(element, "source_sha256")};
        // An empty translation is allowed, but only when it is given as a string.
        const auto translation = element.is_object() ? element.find("translation") : element.end();
        const bool translation_is_string = translation != element.end() && translation->is_string();
        if (!element.is_object() || e.id.empty() || e.id.size() > 160 || e.original.empty() || !translation_is_string ||
            loaded.count(e.id)) {
            error = "Invalid or duplicate translation ID: " + e.id;
            return false;
        }
        if (!is_lower_hex_digest(e.source_sha256)) {
            error = "Missing source SHA-256: " + e.id;
            return false;
        }
        for (const std::string* text : {&e.original, &e.translation}) {
            std::string why;
            if (!native_text_utf8(*text, scratch, why)) {
                error = e.id + ": " + why;
                return false;
            }
        }
        std::string id = e.id;
        loaded.emplace(std::move(id), std::move(e));
    }
    entries_ = std::move(loaded);
    return true;
}

const NativeTextEntry* NativeTextCatalog::find(const std::string& id) const {
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

} // namespace VAVAdadizV4
