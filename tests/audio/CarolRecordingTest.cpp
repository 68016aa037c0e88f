// Records every carol, rendered offline from play to the moment the box moves on,
// into WAV files a person can listen to ($ORVANE_TEST_OUTPUT, else a temp folder).
#include "AudioTestSupport.h"
#include "audio/MusicBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

// An empty variable counts as unset. Folders that already exist are fine, but one that cannot be
// created throws, which fails the test.
std::filesystem::path outputFolder() {
    const char* env = std::getenv("ORVANE_TEST_OUTPUT");
    std::filesystem::path dir = env && *env ? std::filesystem::path(env)
                                            : std::filesystem::temp_directory_path() / "orvane-test-output";
    std::filesystem::create_directories(dir / "audio");
    return dir / "audio";
}

TEST(Carols, EachRecordsToItsEndAndHandsOverToTheNext) {
    constexpr double rate = 48000;
    constexpr int chunk = 1024;
    const auto dir = outputFolder();
    for (int track = 0; track < 4; ++track) {
        const auto& song = MusicBox::songs()[static_cast<size_t>(track)];
        SCOPED_TRACE(std::string(song.title(Lang::en)));
        double now = 0;
        // Filled in through the callback given to offlineOutputs, and needed before the first
        // pull. It and the clock are declared before the box because the box's callbacks refer to
        // them.
        OfflineOutput* out = nullptr;
        MusicBox box(MusicBox::Options{offlineOutputs(rate, [&](OfflineOutput& o) { out = &o; }),
                                       [&] { return now; }, nullptr});
        int handedTo = -1;
        box.onTrackChange = [&](int i) { handedTo = i; };
        box.play(track);
        std::vector<float> left, right;
        left.reserve(static_cast<size_t>(100 * rate));
        right.reserve(static_cast<size_t>(100 * rate));
        double energy = 0;
        float peak = 0;
        // The 120 s of simulated time is a backstop: if the box never moves on, handedTo stays -1
        // and the check below fails instead of the loop hanging.
        while (handedTo < 0 && now < 120) {
            out->pull(chunk);
            for (int i = 0; i < chunk; ++i) {
                const float l = out->channel(0)[static_cast<size_t>(i)];
                const float r = out->channel(1)[static_cast<size_t>(i)];
                left.push_back(l);
                right.push_back(r);
                // Mean of the two channels' squares, so the root of energy over frames is the RMS
                // level.
                energy += 0.5 * (l * l + r * r);
                peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
            }
            // The clock moves by exactly the sound rendered, 1024 / 48000 or about 21.3 ms, so the
            // box's timers keep step with the audio.
            now += chunk / rate;
            box.tick();
        }
        EXPECT_EQ(handedTo, (track + 1) % 4);
        EXPECT_LE(peak, 1.0f);
        EXPECT_GT(std::sqrt(energy / static_cast<double>(left.size())), 0.02) << "audible";

        std::string name = std::string(song.title(Lang::en));
        for (char& c : name)
            c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto path = dir / ("carol-" + std::to_string(track) + "-" + name + ".wav");
        ASSERT_TRUE(writeWav(path.string(), left, right, static_cast<int>(rate))) << path;
        // A 44-byte header, then 4 bytes a frame: two 16-bit channels.
        EXPECT_EQ(std::filesystem::file_size(path), 44 + left.size() * 4);
    }
}

} // namespace
