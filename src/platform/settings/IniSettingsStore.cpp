#include "platform/settings/IniSettingsStore.h"

#include <QDir>
#include <QSettings>
#include <syslog.h>

#include <cstdio>
#include <cstdlib>

namespace {

QString defaultFile() {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    QString base;
    if (xdg && xdg[0] == '/') base = QString::fromLocal8Bit(xdg);
    else if (home && home[0] == '/') base = QString::fromLocal8Bit(home) + "/.config";
    else base = QDir::tempPath();  // no home at all: this run's settings only
    return base + "/orvane/orvane.conf";
}

QString keyOf(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

}  // namespace

IniSettingsStore::IniSettingsStore(const std::string& file)
    : s_(std::make_unique<QSettings>(file.empty() ? defaultFile() : QString::fromStdString(file),
                                     QSettings::IniFormat)) {
    if (s_->status() != QSettings::NoError) {
        std::fprintf(stderr, "orvane: settings file %s could not be read; defaults apply\n",
                     s_->fileName().toLocal8Bit().constData());
    }
}

IniSettingsStore::~IniSettingsStore() = default;

std::string IniSettingsStore::fileName() const { return s_->fileName().toStdString(); }

std::optional<std::string> IniSettingsStore::read(std::string_view key) const {
    QVariant v = s_->value(keyOf(key));
    if (!v.isValid()) return std::nullopt;
    // A value written by hand as a list ("a, b") comes back as a list: not ours.
    if (!v.canConvert<QString>() || v.typeId() == QMetaType::QStringList) return std::nullopt;
    return v.toString().toStdString();
}

void IniSettingsStore::write(std::string_view key, std::string_view value) {
    s_->setValue(keyOf(key), QString::fromUtf8(value.data(), qsizetype(value.size())));
    s_->sync();
    if (s_->status() == QSettings::AccessError) {
        std::string what = "settings file " + fileName() + " cannot be written";
        std::fprintf(stderr, "orvane: %s\n", what.c_str());
        syslog(LOG_WARNING, "%s", what.c_str());
    }
}
