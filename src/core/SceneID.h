// The nine seasonal scenes: identities stored in the settings, names and guides in
// three languages, and the calendar rules that pick one for a date.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a scene's panel and coach say about it, in the current language.
struct SceneGuide {
    enum class Gesture { hold, click, drag, rest, calendar };
    struct Tip {
        Gesture gesture;
        std::string text;
        friend bool operator==(const Tip&, const Tip&) = default;
    };

    std::string when;                // the part of the year the scene belongs to
    std::optional<std::string> hold; // what holding Alt does; absent for snow and countdown
    std::string click;               // what a click while holding Alt does
    std::vector<Tip> more;           // further tips
    std::string residents;           // the name of the scene's residents

    // hold (when present), click, then the further tips.
    std::vector<Tip> tips() const;
};

class SceneID {
public:
    enum Value : uint8_t { snow, countdown, lunarNewYear, sakura, rain, qixi, fireworks, midAutumn, autumn };

    // The falling material of a scene and the labels of its controls.
    class Fall {
    public:
        enum Value : uint8_t { none, snow, petals, leaves, rain };
        struct Amount {
            std::string name;  // the slider's name
            std::string low;   // symbol at the low end
            std::string high;  // symbol at the high end
        };
        constexpr Fall(Value v) : v_(v) {}
        constexpr operator Value() const { return v_; }
        std::optional<Amount> amount() const;  // none for `none`
        std::string pileName() const;
        std::string shakeName() const;

    private:
        Value v_;
    };

    constexpr SceneID(Value v = snow) : v_(v) {}
    constexpr operator Value() const { return v_; }

    static const std::array<SceneID, 9> allCases;

    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    // Exact, case-sensitive match of a stored identifier.
    static std::optional<SceneID> fromRaw(std::string_view raw);

    std::string name() const;
    bool hasSnowmen() const { return v_ == snow || v_ == countdown; }
    bool hasLights() const { return hasSnowmen(); }
    bool hasCarols() const { return hasSnowmen(); }
    Fall fall() const;
    SceneGuide guide() const;

    // The scene the calendar asks for on a (local) date.
    static SceneID forDate(std::chrono::year_month_day date);
    // Today's date in the local time zone.
    static std::chrono::year_month_day today();
    // The 13th day of the first Chinese month onward (not in a leap month).
    static bool isLanternFestival(std::chrono::year_month_day date);
    // 25 to 31 October.
    static bool isHalloween(std::chrono::year_month_day date);

private:
    Value v_;
};
