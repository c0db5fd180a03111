// Environment variables set for one test and put back as they were afterwards.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace quarvel::testing {

// Changes environment variables of the process and undoes the changes in its destructor. Set notes
// a name's old value in saved_ the first time it touches that name, and the destructor walks
// saved_ to set or unset each one; Get only reads. Copying is off, since two objects would both
// restore the same names.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    // Sets `name`, or unsets it when `value` is empty.
    void Set(const std::string& name, const std::optional<std::string>& value) {
        // After Set("A", "1") and Set("A", "2") the map still holds what A was before both calls;
        // nullopt stands for a variable that was not set.
        if (saved_.count(name) == 0) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

    static std::optional<std::string> Get(const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace quarvel::testing
