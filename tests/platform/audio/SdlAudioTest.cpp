// The synthesisers on a real SDL device. Machines without a sound card (CI, this
// one) get the dummy driver, whose callback thread runs in real time.
#include "audio/MusicBox.h"
#include "audio/Sfx.h"
#include "platform/audio/SdlAudioOutput.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

template <class F> bool waitFor(F&& done) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

int64_t clockOf(MusicBox& box) {
    std::lock_guard<std::mutex> g(box.synth.lock);
    return box.synth.frame;
}

int64_t clockOf(Sfx& sfx) {
    std::lock_guard<std::mutex> g(sfx.state.lock);
    return sfx.state.frame;
}

class SdlAudio : public testing::Test {
protected:
    void SetUp() override { installSdlAudioOutput(); }
    void TearDown() override {
        setAudioOutputFactory(nullptr);
        setSdlDefaultRateProbe(nullptr);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }

    // Stops the music and lets its delayed pause close the idle device.
    static void stopAndClose(MusicBox& box, double& now) {
        box.stop();
        now += 1.5;
        box.tick();
        ASSERT_EQ(sdlAudioDeviceRate(), 0) << "the device closes when nothing plays";
    }
};

TEST_F(SdlAudio, MusicPlaysAndStops) {
    double now = 0;
    MusicBox box(MusicBox::Options{{}, [&] { return now; }, nullptr});
    EXPECT_GT(box.sr(), 0);
    box.play(0);
    EXPECT_FALSE(sdlAudioDriver().empty());
    ASSERT_TRUE(box.outputRunning()) << "driver " << sdlAudioDriver();
    ASSERT_TRUE(waitFor([&] { return clockOf(box) > static_cast<int64_t>(box.sr() * 0.3); }))
        << "the device's thread renders";
    {
        std::lock_guard<std::mutex> g(box.synth.lock);
        EXPECT_GT(box.synth.next, 0u) << "the first notes were struck";
    }
    box.stop();
    now += 1.5;
    box.tick();
    EXPECT_FALSE(box.outputRunning());
    const int64_t stopped = clockOf(box);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(clockOf(box), stopped) << "no callbacks while paused";
}

TEST_F(SdlAudio, EffectsSwitchOnAndOffBesideTheMusic) {
    double now = 0;
    MusicBox box(MusicBox::Options{{}, [&] { return now; }, nullptr});
    Sfx sfx;
    EXPECT_EQ(sfx.sr(), box.sr()) << "one device, one rate";
    testing::internal::CaptureStderr();
    sfx.setEnabled(true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("sfx:"), std::string::npos) << err;
    ASSERT_TRUE(sfx.running());
    box.play(1);
    sfx.launch(700, 1);
    sfx.boom(700, 100, 1, true);
    ASSERT_TRUE(waitFor([&] { return clockOf(sfx) > 4800 && clockOf(box) > 4800; }));
    sfx.setEnabled(false);
    EXPECT_FALSE(sfx.running());
    const int64_t off = clockOf(sfx);
    const int64_t music = clockOf(box);
    ASSERT_TRUE(waitFor([&] { return clockOf(box) > music + 2400; })) << "the music goes on alone";
    EXPECT_EQ(clockOf(sfx), off);
    box.stop();
}

TEST_F(SdlAudio, TheDeviceKeepsTheRateTheSynthesisersWereMadeFor) {
    // The default device changes between plays (a headset plugged in): the device
    // must still run at the rate the synthesisers compute for, or every pitch and
    // tempo is off by the ratio.
    int reported = 44100;
    setSdlDefaultRateProbe([&] { return reported; });
    double now = 0;
    MusicBox box(MusicBox::Options{{}, [&] { return now; }, nullptr});
    const int made = static_cast<int>(box.sr());
    reported = made == 32000 ? 22050 : 32000;
    Sfx sfx;
    EXPECT_EQ(sfx.sr(), box.sr());
    box.play(0);
    EXPECT_EQ(sdlAudioDeviceRate(), made);
    stopAndClose(box, now);
    sfx.setEnabled(true);
    EXPECT_EQ(sdlAudioDeviceRate(), made);
    sfx.setEnabled(false);
}

TEST_F(SdlAudio, NoSoundCardCostsOneLineOfOurOwn) {
    // ALSA is asked for a device twice (each play looks for a real one again); on a
    // machine without a card libasound would print its own lines each time.
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    double now = 0;
    testing::internal::CaptureStderr();
    {
        MusicBox box(MusicBox::Options{{}, [&] { return now; }, nullptr});
        box.play(0);
        stopAndClose(box, now);
        box.play(1);
        stopAndClose(box, now);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    std::string alsa;
    int ours = 0;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("ALSA lib") != std::string::npos) alsa += line + "\n";
        ours += line.rfind("audio: ", 0) == 0;
    }
    EXPECT_EQ(alsa, "") << "libasound's own lines stay quiet";
    EXPECT_LE(ours, 1) << "at most the one line of ours (none when a card plays)\n" << err;
}

TEST_F(SdlAudio, AfterStandingInTheDummyGivesWayToARealDevice) {
    // SDL's disk driver is a real device that writes what it plays to a file; a
    // file it cannot create makes the device fail to open, as a busy card or a
    // sound server not yet running at login would.
    const auto dir = std::filesystem::temp_directory_path() / ("orvane-sdl-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto played = dir / "played.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir / "missing" / "played.raw").c_str(), 1);
    double now = 0;
    MusicBox box(MusicBox::Options{{}, [&] { return now; }, nullptr});
    box.play(0);
    EXPECT_EQ(sdlAudioDriver(), "dummy");
    stopAndClose(box, now);

    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    box.play(1);
    EXPECT_EQ(sdlAudioDriver(), "disk");
    EXPECT_EQ(sdlAudioDeviceRate(), static_cast<int>(box.sr()));
    const int64_t from = clockOf(box);
    EXPECT_TRUE(waitFor([&] { return clockOf(box) > from + 4800; })) << "the real device pulls the music";
    stopAndClose(box, now);
    EXPECT_GT(std::filesystem::file_size(played), 0u);
    std::filesystem::remove_all(dir);
}

} // namespace
