/*
 * Decides which language the interface uses. An explicit choice wins; otherwise the locale
 * variables are reduced to one tag, and its prefix selects the language. The choice is a plain
 * variable without a lock, so setChosen must not run while another thread asks for current().
 */
#include "core/Lang.h"

#include <cstdlib>

namespace lang {
namespace {
std::optional<Lang> chosenLang;

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The part of a locale name that names the language: "zh_TW.UTF-8@x" -> "zh-TW".
std::string normalised(std::string_view locale) {
    std::string tag(locale.substr(0, locale.find_first_of(".@")));
    for (char& c : tag)
        if (c == '_') c = '-';
    return tag;
}

// An empty variable counts as unset, so the search moves on to the next one.
const char* nonEmpty(const char* v) { return v && *v ? v : nullptr; }
} // namespace

std::string_view rawValue(Lang l) {
    switch (l) {
    case Lang::hans: return "hans";
    case Lang::hant: return "hant";
    case Lang::en: break;
    }
    return "en";
}

std::optional<Lang> fromRaw(std::string_view raw) {
    if (raw == "hans") return Lang::hans;
    if (raw == "hant") return Lang::hant;
    if (raw == "en") return Lang::en;
    return std::nullopt;
}

std::optional<Lang> chosen() { return chosenLang; }
void setChosen(std::optional<Lang> l) { chosenLang = l; }

Lang fromLocale(std::string_view locale) {
    const std::string tag = normalised(locale);
    // The traditional tags must be tried before the bare "zh", which would match them too:
    // "zh_TW.UTF-8" gives hant, "zh_SG" falls through to hans.
    for (std::string_view traditional : {"zh-Hant", "zh-HK", "zh-TW", "zh-MO"})
        if (startsWith(tag, traditional)) return Lang::hant;
    if (startsWith(tag, "zh")) return Lang::hans;
    return Lang::en;
}

Lang fromEnvironment(const char* (*getenv)(const char*)) {
    const char* locale = nonEmpty(getenv("LC_ALL"));
    if (!locale) locale = nonEmpty(getenv("LC_MESSAGES"));
    if (!locale) locale = nonEmpty(getenv("LANG"));
    const std::string_view loc = locale ? locale : "";
    const bool plain = loc.empty() || loc == "C" || loc == "POSIX" || startsWith(loc, "C.");
    if (const char* list = nonEmpty(getenv("LANGUAGE")); list && !plain) {
        // "zh_TW:en" yields "zh_TW"; a list starting with ':' yields an empty entry and the locale
        // decides.
        const std::string_view first = std::string_view(list).substr(0, std::string_view(list).find(':'));
        if (!first.empty()) return fromLocale(first);
    }
    return fromLocale(loc);
}

Lang system() {
    static const Lang value = fromEnvironment([](const char* name) -> const char* { return std::getenv(name); });
    return value;
}

Lang current() { return chosenLang ? *chosenLang : system(); }

} // namespace lang
