// Settings kept between runs: QSettings' INI file, written through on every change.
//
// A damaged file is never lost. When some of its lines cannot be read (a stray quote,
// bytes that are not text), the file as it was is first copied beside itself
// (orvane.conf.broken, or .broken.1, .broken.2 ... when that name is taken by other
// bytes), then rewritten without those lines, so every key that did parse keeps its
// value; one line on stderr says which lines were lost and where the copy is. A file
// that cannot be read at all, or cannot be kept, is left untouched: the settings then
// live in memory for this run. Lines that carry no value (comments, notes) load
// without a word, but QSettings drops them when it writes: the file as it was is
// copied the same way before its first write, and one line says so.
//
// Only a file of this user's own is ever written: a regular file (or a link to one,
// as dotfile managers make them) that this user owns and may write (read-only means
// read-only, for root too). A link is followed only to a settings file: one whose
// lines are all settings, section headers, comments or blank. Any other file is read
// and never written; changes then last for this run.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "core/SettingsStore.h"

class QSettings;

class IniSettingsStore final : public SettingsStore {
public:
    // `file` empty: defaultFile().
    explicit IniSettingsStore(const std::string& file = {});

    // $XDG_CONFIG_HOME/orvane/orvane.conf (QSettings' own place for organisation and
    // application "orvane"); $HOME/.config when XDG_CONFIG_HOME is unset or relative;
    // the home folder of the password database when HOME is too. Empty when there is
    // no home at all: never a folder that other users share.
    static std::string defaultFile();
    ~IniSettingsStore() override;

    std::optional<std::string> read(std::string_view key) const override;
    // Stored and flushed to disk (temporary file, sync, rename) before returning. A
    // file that cannot be written is logged; the value still reads back in this run.
    void write(std::string_view key, std::string_view value) override;

    std::string fileName() const;

private:
    // Reads the file as it stands from now on.
    void open();
    // Keeps the lines of the file that could be read in memory, for this run only.
    void leaveAlone(const std::string& readable);
    // Whether the file may be written now; `why` says why not.
    bool mayWrite(std::string* why) const;
    // Before the first write over lines that the write would drop: the file as it
    // was is kept beside it. False when it cannot be kept.
    bool keepNotes();

    QString path_;
    std::unique_ptr<QSettings> s_;
    std::optional<std::map<std::string, std::string, std::less<>>> memory_;
    // Lines of the file that the next write drops, while no copy of them is kept.
    std::vector<int> unkept_;
};
