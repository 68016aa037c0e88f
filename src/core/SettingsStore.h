// Where settings live between runs: a flat map of keys to text values.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<std::string> read(std::string_view key) const = 0;
    // Must be durable when it returns: a crash right after loses nothing.
    virtual void write(std::string_view key, std::string_view value) = 0;
};

// Kept in memory only: tests, films and tools that must not touch the user's file.
class MemorySettingsStore final : public SettingsStore {
public:
    std::optional<std::string> read(std::string_view key) const override {
        auto it = values_.find(std::string(key));
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    void write(std::string_view key, std::string_view value) override { values_[std::string(key)] = value; }

private:
    std::map<std::string, std::string> values_;
};

// Switching the program on at login; the desktop's autostart entry on Linux.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool enabled() const = 0;
    // Failures are the item's own business: the status reads back whatever it is.
    virtual void setEnabled(bool on) = 0;
};
