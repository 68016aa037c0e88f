// The interface language. Every user-visible text exists in Simplified Chinese,
// Traditional Chinese and English and is chosen inline with `pick`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class Lang { hans, hant, en };

namespace lang {

std::string_view rawValue(Lang l);
// "hans", "hant", "en"; anything else (including "system") gives none.
std::optional<Lang> fromRaw(std::string_view raw);

// The language the user chose, or none to follow the system. Written by Settings.
std::optional<Lang> chosen();
void setChosen(std::optional<Lang> l);

// The system's language, read once from the locale environment.
Lang system();
// chosen() when set, else system().
Lang current();
inline bool isChinese() { return current() != Lang::en; }

// One locale or language tag (zh_TW.UTF-8, zh-Hant-TW, zh_HK, zh-SG, en_US, C, POSIX, "")
// as the interface language it asks for.
Lang fromLocale(std::string_view locale);
// The first language the environment asks for: LANGUAGE's first entry (unless the
// locale is C/POSIX, where gettext ignores it), then LC_ALL, LC_MESSAGES, LANG.
Lang fromEnvironment(const char* (*getenv)(const char*));

// Chooses among the three variants by the current language.
inline const char* pick(const char* hans, const char* hant, const char* en) {
    switch (current()) {
    case Lang::hans: return hans;
    case Lang::hant: return hant;
    case Lang::en: break;
    }
    return en;
}

} // namespace lang
