// A settings store over a map the test keeps: the test sees what a Settings object
// wrote, and a second Settings over the same map is the program started again.
#pragma once

#include "core/SettingsStore.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::test {

struct SharedSettingsStore final : SettingsStore {
    std::map<std::string, std::string>* values;
    explicit SharedSettingsStore(std::map<std::string, std::string>* v) : values(v) {}
    std::optional<std::string> read(std::string_view key) const override {
        auto it = values->find(std::string(key));
        return it == values->end() ? std::nullopt : std::optional(it->second);
    }
    void write(std::string_view key, std::string_view value) override { (*values)[std::string(key)] = value; }
};

}  // namespace orvane::test
