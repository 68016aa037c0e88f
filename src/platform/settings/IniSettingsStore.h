// Settings kept between runs: QSettings' INI file, written through on every change.
#pragma once

#include <memory>
#include <string>

#include "core/SettingsStore.h"

class QSettings;

class IniSettingsStore final : public SettingsStore {
public:
    // `file` empty: $XDG_CONFIG_HOME/orvane/orvane.conf (QSettings' own place for
    // organisation and application "orvane"; $HOME/.config when XDG_CONFIG_HOME is
    // unset or relative).
    explicit IniSettingsStore(const std::string& file = {});
    ~IniSettingsStore() override;

    std::optional<std::string> read(std::string_view key) const override;
    // Stored and flushed to disk (temporary file, sync, rename) before returning. A
    // file that cannot be written is logged; the value still reads back in this run.
    void write(std::string_view key, std::string_view value) override;

    std::string fileName() const;

private:
    std::unique_ptr<QSettings> s_;
};
