/*
 * Checks how the interface language is picked: from a locale name, from environment variables, and
 * from an explicit choice that beats both. The environment is passed in as a lookup function, so
 * the cases run on a map and the process's own variables play no part. The explicit choice is
 * global state, which the last test clears again.
 */
#include "core/Lang.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

TEST(Lang, LocaleNamesMapToTheInterfaceLanguage) {
    const std::pair<const char*, Lang> cases[] = {
        {"zh_TW.UTF-8", Lang::hant}, {"zh-Hant", Lang::hant},  {"zh-Hant-TW", Lang::hant},
        {"zh_HK", Lang::hant},       {"zh_HK.UTF-8", Lang::hant}, {"zh_MO", Lang::hant},
        {"zh_CN.UTF-8", Lang::hans}, {"zh-Hans-CN", Lang::hans}, {"zh_SG", Lang::hans},
        {"zh", Lang::hans},          {"ja_JP.UTF-8", Lang::en},  {"en_US.UTF-8", Lang::en},
        {"C", Lang::en},             {"C.UTF-8", Lang::en},      {"POSIX", Lang::en},
        {"", Lang::en},
    };
    for (const auto& [locale, expected] : cases) EXPECT_EQ(lang::fromLocale(locale), expected) << locale;
}

namespace {
// fakeGetenv receives only a name, so the variables it searches live at namespace scope.
std::map<std::string, std::string> fakeEnv;
const char* fakeGetenv(const char* name) {
    auto it = fakeEnv.find(name);
    // Null for a missing name, like getenv, keeps an unset variable apart from one set to empty.
    return it == fakeEnv.end() ? nullptr : it->second.c_str();
}
} // namespace

TEST(Lang, EnvironmentPrecedenceFollowsGettext) {
    // LC_ALL, LC_MESSAGES and LANGUAGE each beat LANG. LANGUAGE is a colon-separated list, so
    // zh_HK:en gives hant; an empty LC_ALL counts as unset and leaves LANG to decide.
    struct Case {
        std::map<std::string, std::string> env;
        Lang expected;
    } cases[] = {
        {{}, Lang::en},
        {{{"LANG", "zh_TW.UTF-8"}}, Lang::hant},
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, Lang::hans},
        {{{"LANG", "zh_CN.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}}, Lang::en},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "zh_HK:en"}}, Lang::hant},
        // LANGUAGE is ignored under the C locale, as gettext does.
        {{{"LANG", "C"}, {"LANGUAGE", "zh_CN"}}, Lang::en},
        {{{"LC_ALL", ""}, {"LANG", "zh_SG.UTF-8"}}, Lang::hans},
    };
    for (const auto& c : cases) {
        fakeEnv = c.env;
        EXPECT_EQ(lang::fromEnvironment(fakeGetenv), c.expected);
    }
}

TEST(Lang, ChosenOverridesTheSystemAndPickFollows) {
    lang::setChosen(Lang::hant);
    EXPECT_STREQ(lang::pick("简", "繁", "en"), "繁");
    lang::setChosen(Lang::en);
    EXPECT_STREQ(lang::pick("简", "繁", "en"), "en");
    lang::setChosen(std::nullopt);
    EXPECT_EQ(lang::current(), lang::system());
    EXPECT_EQ(lang::fromRaw("system"), std::nullopt);
    EXPECT_EQ(lang::fromRaw("hans"), Lang::hans);
    EXPECT_EQ(lang::fromRaw("HANS"), std::nullopt);
}
