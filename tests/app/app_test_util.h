// Small helpers of the start-up tests: argument vectors and environment changes that
// undo themselves.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app_test {

// An argv built from texts; argv()[0] is the program name.
class Argv {
  public:
    Argv(std::initializer_list<std::string> args) : texts_(args) {
        for (auto& t : texts_) ptrs_.push_back(t.data());
        ptrs_.push_back(nullptr);
    }
    Argv(const Argv&) = delete; // the pointers would still name the original's texts
    int argc() const { return (int)texts_.size(); }
    char** argv() { return ptrs_.data(); }

  private:
    std::vector<std::string> texts_;
    std::vector<char*> ptrs_;
};

// Sets or unsets variables for the object's lifetime.
class ScopedEnv {
  public:
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        save(name);
        ::unsetenv(name.c_str());
    }

  private:
    void save(const std::string& name) {
        const char* v = std::getenv(name.c_str());
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace app_test
