/*
 * Loads every setting from the store's text and pairs it with a writer that puts new values back
 * as text under the same key. The read helpers turn bad text into the default, so the constructor
 * ends up with usable values whatever the store holds. All settings share one change signal; once
 * they exist, the constructor starts the language follower and builds the coach's records. One
 * instance sits in a slot that shared() fills with in-memory defaults and install() replaces.
 */
#include "core/Settings.h"

#include "core/Lang.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Stored values are text; anything that does not read back cleanly loads the default.
bool readBool(const SettingsStore& store, std::string_view key, bool fallback) {
    const auto v = store.read(key);
    if (!v) return fallback;
    if (*v == "true" || *v == "1") return true;
    if (*v == "false" || *v == "0") return false;
    return fallback;
}

double readDouble(const SettingsStore& store, std::string_view key, double fallback, double lo, double hi) {
    const auto v = store.read(key);
    if (!v) return fallback;
    double x = 0;
    const char* end = v->data() + v->size();
    const auto [ptr, ec] = std::from_chars(v->data(), end, x);
    // The number must fill the whole text: "0.5x" stops early and loads the default. from_chars
    // also accepts "inf" and "nan", which the clamp below would turn into a bound (NaN into lo),
    // so they are refused here.
    if (ec != std::errc() || ptr != end || !std::isfinite(x)) return fallback;
    return std::min(hi, std::max(lo, x));
}

// An index that does not fit an int loads the default: its readers step it by one
// and hand it on as an int, which must not overflow.
int64_t readIndex(const SettingsStore& store, std::string_view key, int64_t fallback) {
    const auto v = store.read(key);
    if (!v) return fallback;
    int64_t x = 0;
    const char* end = v->data() + v->size();
    const auto [ptr, ec] = std::from_chars(v->data(), end, x);
    if (ec != std::errc() || ptr != end) return fallback;
    if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max()) return fallback;
    return x;
}

// A count that does not read, or does not fit an int, loads the default; below 0 it is 0.
int64_t readCount(const SettingsStore& store, std::string_view key, int64_t fallback) {
    const int64_t x = readIndex(store, key, fallback);
    return std::max<int64_t>(0, x);
}

std::string readString(const SettingsStore& store, std::string_view key, std::string fallback) {
    auto v = store.read(key);
    return v ? *v : fallback;
}

std::string formatDouble(double v) {
    char buf[64];
    // Without a precision, to_chars writes the shortest text that from_chars reads back to the
    // same double, whatever the locale: 0.45 is stored as "0.45".
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, ptr) : std::string("nan");
}

std::unique_ptr<Settings>& sharedSlot() {
    static std::unique_ptr<Settings> slot;
    return slot;
}

} // namespace

// Expands to a Setting's three constructor arguments. The value is read through the parameter
// store because the member store_ is not built yet; the writer uses store_ because it runs only on
// a later set(). The writer captures this, so the object must stay at its address.
#define ORVANE_BOOL(key, def) readBool(*store, key, def), [this](const bool& v) { store_->write(key, v ? "true" : "false"); }, &objectWillChange
// lo and hi bound only the value loaded, so a stored "7" with the range 0 to 1 loads as 1; set()
// keeps and writes what it is given.
#define ORVANE_DOUBLE(key, def, lo, hi) readDouble(*store, key, def, lo, hi), [this](const double& v) { store_->write(key, formatDouble(v)); }, &objectWillChange

// Members are built in the order the class declares them, and store_ comes after the settings, so
// the parameter still owns the store while they read from it.
Settings::Settings(std::unique_ptr<SettingsStore> store, std::unique_ptr<LoginItem> loginItem)
    : snowing(ORVANE_BOOL("snowing", true)),
      amount(ORVANE_DOUBLE("amount", 0.45, 0.0, 1.0)),
      wind(ORVANE_DOUBLE("wind", 0.12, -1.0, 1.0)),
      windowSnow(ORVANE_BOOL("windowSnow", true)),
      snowmen(ORVANE_BOOL("snowmen", true)),
      lights(ORVANE_BOOL("lights", true)),
      music(ORVANE_BOOL("music", false)),
      volume(ORVANE_DOUBLE("volume", 0.55, 0.0, 1.0)),
      track(readIndex(*store, "track", 0), [this](const int64_t& v) { store_->write("track", std::to_string(v)); },
            &objectWillChange),
      sceneMode(readString(*store, "sceneMode", "auto"), [this](const std::string& v) { store_->write("sceneMode", v); },
                &objectWillChange),
      sound(ORVANE_BOOL("sound", false)),
      language(readString(*store, "language", "system"), [this](const std::string& v) { store_->write("language", v); },
               &objectWillChange),
      store_(std::move(store)),
      loginItem_(std::move(loginItem)) {
    // Subscribing delivers the current value first, so this also sets the language now.
    languageFollower_ = language.subscribe([](const std::string& raw) { lang::setChosen(lang::fromRaw(raw)); });

    // coach() indexes this vector by the scene's value, so the records must follow the order of
    // allCases with none left out. The parameter store is empty by now, hence *store_ in the
    // reads.
    coach_.reserve(SceneID::allCases.size());
    for (SceneID scene : SceneID::allCases) {
        const std::string shownKey = coachKey(scene, "shown"), doneKey = coachKey(scene, "done");
        coach_.push_back(CoachRecord{
            Setting<int64_t>(readCount(*store_, shownKey, 0),
                             [this, shownKey](const int64_t& v) { store_->write(shownKey, std::to_string(v)); },
                             &objectWillChange),
            Setting<bool>(readBool(*store_, doneKey, false),
                          [this, doneKey](const bool& v) { store_->write(doneKey, v ? "true" : "false"); },
                          &objectWillChange)});
    }
}

// Loading, writing and Coach::key all build their keys here. Changing the format would leave
// records already stored unread.
std::string Settings::coachKey(SceneID scene, std::string_view name) {
    std::string key = "coach.";
    key += scene.rawValue();
    key += '.';
    key += name;
    return key;
}

#undef ORVANE_BOOL
#undef ORVANE_DOUBLE

Settings& Settings::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<Settings>(std::make_unique<MemorySettingsStore>());
    return *slot;
}

// The assignment destroys the Settings held before, so references taken from shared() earlier
// dangle: install first, then hand them out. After installing null, the next shared() builds the
// in-memory defaults again.
void Settings::install(std::unique_ptr<Settings> settings) { sharedSlot() = std::move(settings); }

// In "auto" mode the result follows the date without a set(), so no subscriber hears of the
// change; callers have to ask again, as Coach::tick does.
SceneID Settings::chosenScene() const {
    if (sceneMode() == "auto") return SceneID::forDate(SceneID::today());
    return SceneID::fromRaw(sceneMode()).value_or(SceneID::snow);
}

bool Settings::launchAtLogin() const { return loginItem_ && loginItem_->enabled(); }

// The signal comes after the change here, unlike in Setting::set, so a listener that reads
// launchAtLogin() at once gets the item's new status. It also fires when there is no login item.
void Settings::setLaunchAtLogin(bool on) {
    if (loginItem_) loginItem_->setEnabled(on);
    objectWillChange.notify();
}
