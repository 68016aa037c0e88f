// Every user setting, observable and written through to the store at once.
//
// The world, the residents and the scenes read what they need on every step
// (`settings.amount()`); the application shell and the panel subscribe.
#pragma once

#include "core/SceneID.h"
#include "core/Setting.h"
#include "core/SettingsStore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Settings {
public:
    // Loads every value from the store; a missing, garbled or non-finite value loads
    // its default and an out-of-range number is clamped into its range (a melody
    // index that does not fit an int loads its default).
    explicit Settings(std::unique_ptr<SettingsStore> store, std::unique_ptr<LoginItem> loginItem = nullptr);
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The program's settings. Until install() is called it is kept in memory with the
    // defaults, so tools and tests never touch the user's file by accident.
    static Settings& shared();
    static void install(std::unique_ptr<Settings> settings);

    Signal objectWillChange;  // fires before any value changes

    Setting<bool> snowing;          // "snowing", true: the scene runs
    Setting<double> amount;         // "amount", 0.45: falling material, 0..1
    Setting<double> wind;           // "wind", 0.12: -1..1
    Setting<bool> windowSnow;       // "windowSnow", true: material settles on windows
    Setting<bool> snowmen;          // "snowmen", true: the residents are on
    Setting<bool> lights;           // "lights", true: the panel's string of lights
    Setting<bool> music;            // "music", false: the music box plays
    Setting<double> volume;         // "volume", 0.55: 0..1
    Setting<int64_t> track;         // "track", 0: melody index (wrapped by the music box)
    Setting<std::string> sceneMode; // "sceneMode", "auto" or a scene identifier
    Setting<bool> sound;            // "sound", false: firework sounds
    Setting<std::string> language;  // "language", "system", "hans", "hant" or "en"

    // The coach's record of one scene's lesson, kept across runs.
    struct CoachRecord {
        Setting<int64_t> shown;  // "coach.<scene>.shown", 0: lessons started, never below 0
        Setting<bool> done;      // "coach.<scene>.done", false: the lesson was completed
    };
    CoachRecord& coach(SceneID scene) { return coach_[size_t(SceneID::Value(scene))]; }
    // "coach." + the scene's identifier + "." + name ("shown" or "done").
    static std::string coachKey(SceneID scene, std::string_view name);

    // The scene to show now: the calendar's in "auto" mode, else the named scene,
    // snow when the name is unknown. Computed at every read.
    SceneID chosenScene() const;

    bool launchAtLogin() const;
    void setLaunchAtLogin(bool on);

    SettingsStore& store() { return *store_; }

private:
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<LoginItem> loginItem_;
    Subscription languageFollower_;
    std::vector<CoachRecord> coach_;  // one per scene, in SceneID order
};
