// The synthesisers on a real SDL device. Machines without a sound card (CI, this
// one) get the dummy driver, whose callback thread runs in real time.
#include "audio/MusicBox.h"
#include "audio/Sfx.h"
#include "platform/audio/SdlAudioOutput.h"

#include <gtest/gtest.h>

#include <chrono>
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
    void TearDown() override { setAudioOutputFactory(nullptr); }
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

} // namespace
