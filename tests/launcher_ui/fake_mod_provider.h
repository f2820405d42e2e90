// A mod provider over plain records for the mod screens' tests and benchmark: features with
// options and resources, packages, and a log of every change in call order.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "launcher/launcher_c_api.h"

namespace mods_test {

// One feature as the provider knows it. The record is copied out whole by feature_get, while
// options, resources and choices are reached through callbacks that look the feature up by its
// package id and feature id.
struct FakeFeature {
    OstrelLauncherCModFeature record{};
    std::vector<OstrelLauncherCModOption> options;
    std::vector<OstrelLauncherCModResource> resources;
    std::map<std::string, std::vector<OstrelLauncherCModChoice>> choices; // by option id
};

// Tests fill the vectors directly and hand over the table. The callbacks read the vectors when
// they are called, so a change made between two calls shows in the next answer.
struct FakeMods {
    std::vector<FakeFeature> features;
    std::vector<OstrelLauncherCModPackage> packages;
    std::vector<std::string> log;
    // Compared with the whole line, so "on pkg/feat" refuses that one change and lets "off
    // pkg/feat" through.
    std::string fail;  // a log line that fails instead of acting
    std::string error; // what error() answers
    std::vector<OstrelLauncherCModLoadFailure> failures; // answered once offer_load_failures ran
    // Value-initialised, so a callback that is not assigned stays null. The choice and load
    // failure entries start that way, which gives tests a provider without them.
    OstrelLauncherCModProvider table{};

    void offer_load_failures() {
        table.load_failure_count = [](void* c) { return static_cast<int>(self(c).failures.size()); };
        table.load_failure_get = [](void* c, int i, OstrelLauncherCModLoadFailure* out) {
            FakeMods& s = self(c);
            // Valid indices run from 0 to size - 1. Outside that range the answer is 0 and out is
            // left untouched, a rule the other indexed getters keep too.
            if (i < 0 || i >= static_cast<int>(s.failures.size())) return 0;
            *out = s.failures[static_cast<size_t>(i)];
            return 1;
        };
    }

    FakeMods() {
        // The lambdas capture nothing, as conversion to a plain C function pointer requires, so
        // this address is their way back to the object and must stay valid while the table is in
        // use.
        table.context = this;
        // The answer points into the error string itself, so assigning to error can invalidate a
        // pointer obtained earlier.
        table.error = [](void* c) { return self(c).error.c_str(); };
        table.feature_count = [](void* c) { return static_cast<int>(self(c).features.size()); };
        table.feature_get = [](void* c, int i, OstrelLauncherCModFeature* out) {
            FakeMods& s = self(c);
            if (i < 0 || i >= static_cast<int>(s.features.size())) return 0;
            *out = s.features[static_cast<size_t>(i)].record;
            return 1;
        };
        // With two options, indices 0 and 1 answer 1 and index 2 answers 0. An unknown feature
        // answers 0 from the first index on.
        table.feature_option_get = [](void* c, const char* pkg, const char* f, int i, OstrelLauncherCModOption* out) {
            FakeFeature* ff = self(c).find(pkg, f);
            if (!ff || i < 0 || i >= static_cast<int>(ff->options.size())) return 0;
            *out = ff->options[static_cast<size_t>(i)];
            return 1;
        };
        table.feature_enable = [](void* c, const char* pkg, const char* f, int on) {
            FakeMods& s = self(c);
            // A refusal returns before the record is touched. A call for an unknown feature is
            // still logged and answers 1.
            if (!s.act((on ? "on " : "off ") + std::string(pkg) + "/" + f)) return 0;
            if (FakeFeature* ff = s.find(pkg, f)) ff->record.enabled = on;
            return 1;
        };
        table.feature_set_option = [](void* c, const char* pkg, const char* f, const char* o, const char* v) {
            FakeMods& s = self(c);
            if (!s.act("set " + std::string(pkg) + "/" + f + "/" + o + "=" + v)) return 0;
            // The stored value is cut to the option's buffer with its terminator kept, while the
            // log line above holds the full text.
            if (FakeFeature* ff = s.find(pkg, f))
                for (OstrelLauncherCModOption& opt : ff->options)
                    if (std::strcmp(opt.id, o) == 0) std::snprintf(opt.value, sizeof opt.value, "%s", v);
            return 1;
        };
        table.feature_resource_count = [](void* c, const char* pkg, const char* f) {
            FakeFeature* ff = self(c).find(pkg, f);
            return ff ? static_cast<int>(ff->resources.size()) : 0;
        };
        table.feature_resource_get = [](void* c, const char* pkg, const char* f, int i,
                                        OstrelLauncherCModResource* out) {
            FakeFeature* ff = self(c).find(pkg, f);
            if (!ff || i < 0 || i >= static_cast<int>(ff->resources.size())) return 0;
            *out = ff->resources[static_cast<size_t>(i)];
            return 1;
        };
        table.feature_resource_set_path = [](void* c, const char* pkg, const char* f, const char* r, const char* path) {
            FakeMods& s = self(c);
            // The path is stored without a look at the disk, so tests can use paths that do not
            // exist.
            if (!s.act("path " + std::string(pkg) + "/" + f + "/" + r + "=" + path)) return 0;
            if (FakeFeature* ff = s.find(pkg, f))
                for (OstrelLauncherCModResource& res : ff->resources)
                    if (std::strcmp(res.id, r) == 0) std::snprintf(res.path, sizeof res.path, "%s", path);
            return 1;
        };
        table.package_count = [](void* c) { return static_cast<int>(self(c).packages.size()); };
        table.package_get = [](void* c, int i, OstrelLauncherCModPackage* out) {
            FakeMods& s = self(c);
            if (i < 0 || i >= static_cast<int>(s.packages.size())) return 0;
            *out = s.packages[static_cast<size_t>(i)];
            return 1;
        };
        table.remove = [](void* c, const char* pkg, const char* version) {
            FakeMods& s = self(c);
            // The version goes into the log line alone; the entry to erase is chosen by id.
            if (!s.act("remove " + std::string(pkg) + "@" + version)) return 0;
            // Erasing moves later packages down one index, so the loop stops at once. An id that
            // is not listed still answers 1.
            for (size_t i = 0; i < s.packages.size(); ++i)
                if (std::strcmp(s.packages[i].id, pkg) == 0) {
                    s.packages.erase(s.packages.begin() + static_cast<long>(i));
                    break;
                }
            return 1;
        };
    }
    // Answers feature_choice_get from each feature's choices (not offered until called).
    void offer_choices() {
        table.feature_choice_get = [](void* c, const char* pkg, const char* f, const char* o, int i,
                                      OstrelLauncherCModChoice* out) {
            FakeFeature* ff = self(c).find(pkg, f);
            if (!ff) return 0;
            // Uses find because operator[] would insert an empty list for an option that has no
            // choices.
            auto it = ff->choices.find(o);
            if (it == ff->choices.end() || i < 0 || i >= static_cast<int>(it->second.size())) return 0;
            *out = it->second[static_cast<size_t>(i)];
            return 1;
        };
    }
    // A copied table would still carry the first object's address as its context, so its callbacks
    // would read the wrong vectors.
    FakeMods(const FakeMods&) = delete;
    FakeMods& operator=(const FakeMods&) = delete;

    static FakeMods& self(void* c) { return *static_cast<FakeMods*>(c); }
    // The line is added before the comparison, so refused attempts appear in the log as well.
    bool act(const std::string& line) {
        log.push_back(line);
        return line != fail;
    }
    // Both ids must match, since two packages may use the same feature id. The pointer leads into
    // the vector and lasts until features grows.
    FakeFeature* find(const char* pkg, const char* f) {
        for (FakeFeature& ff : features)
            if (std::strcmp(ff.record.package_id, pkg) == 0 && std::strcmp(ff.record.id, f) == 0) return &ff;
        return nullptr;
    }

    // A null name falls back to the id. The reference is meant for filling in the rest, but the
    // next add_feature may move the elements, so finish with one feature before adding another.
    FakeFeature& add_feature(const char* pkg, const char* id, const char* name = nullptr, const char* group = "") {
        FakeFeature ff;
        std::snprintf(ff.record.package_id, sizeof ff.record.package_id, "%s", pkg);
        std::snprintf(ff.record.id, sizeof ff.record.id, "%s", id);
        std::snprintf(ff.record.name, sizeof ff.record.name, "%s", name ? name : id);
        std::snprintf(ff.record.group, sizeof ff.record.group, "%s", group);
        features.push_back(ff);
        return features.back();
    }
    OstrelLauncherCModPackage& add_package(const char* id, const char* name) {
        OstrelLauncherCModPackage p{};
        std::snprintf(p.id, sizeof p.id, "%s", id);
        std::snprintf(p.name, sizeof p.name, "%s", name);
        std::snprintf(p.version, sizeof p.version, "1.0.0");
        p.removable = 1;
        packages.push_back(p);
        return packages.back();
    }
};

// The id doubles as the label, so a test can look for the same text on screen. Fields that are not
// set here stay zero.
inline OstrelLauncherCModOption option(const char* id, int kind, const char* value) {
    OstrelLauncherCModOption o{};
    std::snprintf(o.id, sizeof o.id, "%s", id);
    std::snprintf(o.label, sizeof o.label, "%s", id);
    std::snprintf(o.value, sizeof o.value, "%s", value);
    o.kind = kind;
    return o;
}

inline OstrelLauncherCModResource resource(const char* id, const char* label, const char* path, bool required = true) {
    OstrelLauncherCModResource r{};
    std::snprintf(r.id, sizeof r.id, "%s", id);
    std::snprintf(r.label, sizeof r.label, "%s", label);
    std::snprintf(r.path, sizeof r.path, "%s", path);
    r.required = required ? 1 : 0;
    return r;
}

} // namespace mods_test
