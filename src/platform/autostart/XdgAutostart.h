// Launch at login as the desktop's autostart entry: $XDG_CONFIG_HOME/autostart/orvane.desktop.
#pragma once

#include <cstdint>
#include <string>

#include "core/SettingsStore.h"

class XdgAutostart final : public LoginItem {
public:
    // `configHome` empty: $XDG_CONFIG_HOME when absolute, else $HOME/.config.
    // `executable` empty: this process's (/proc/self/exe, or the file that replaced it).
    explicit XdgAutostart(std::string configHome = {}, std::string executable = {});

    // The entry exists and is neither Hidden=true nor X-GNOME-Autostart-enabled=false.
    bool enabled() const override;
    // Writes the entry (atomically: a temporary file renamed over it) or removes it.
    // A failure is logged; enabled() then tells what is really there.
    void setEnabled(bool on) override;

    const std::string& path() const { return path_; }

    // The Exec= value for a program path: quoted as a desktop entry argument when it
    // holds reserved characters, then escaped as a desktop entry string.
    static std::string execValue(const std::string& program);
    // Whether a path can stand in an entry at all: the file is UTF-8 text, and of the
    // control characters only tab, newline and carriage return have escapes.
    static bool fitsEntry(const std::string& program);

private:
    std::string path_;
    std::string executable_;
};
