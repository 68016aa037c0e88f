// Cost of the synthesisers as a share of one core in real time: one second of music
// with all 24 voices sounding and the hall reverb, and one second of a dense
// firework finale.
#include "audio/MusicBox.h"
#include "audio/Sfx.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr double rate = 48000;
constexpr int chunk = 512;

template <class F> double secondsFor(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double musicShare(int rounds) {
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        OfflineOutput* out = nullptr;
        MusicBox box(
            MusicBox::Options{offlineOutputs(rate, [&](OfflineOutput& o) { out = &o; }), nullptr, nullptr});
        box.play(0);
        {
            // Low notes ring longest: all 24 voices stay live for the whole second.
            std::lock_guard<std::mutex> g(box.synth.lock);
            box.synth.events.clear();
            box.synth.gain = 1;
            for (int v = 0; v < MusicBox::voices; ++v)
                MusicBox::strike(box.synth, 110.0f + 7.0f * v, 0.8f, rate);
        }
        const double s = secondsFor([&] {
            for (int done = 0; done < rate; done += chunk)
                out->pull(chunk);
        });
        std::lock_guard<std::mutex> g(box.synth.lock);
        int live = 0;
        for (bool l : box.synth.live)
            live += l;
        if (live != MusicBox::voices) std::fprintf(stderr, "bench_audio: only %d voices live\n", live);
        best = std::min(best, s);
    }
    return best;
}

double finaleShare(int rounds, size_t& voices) {
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        OfflineOutput* out = nullptr;
        Sfx sfx(Sfx::Options{offlineOutputs(rate, [&](OfflineOutput& o) { out = &o; }), nullptr});
        sfx.setEnabled(true);
        for (int i = 0; i < 16; ++i) {
            sfx.launch(90.0f * i, 1.5f);
            sfx.boom(90.0f * i, 100, 1.5f, true);
            sfx.crackle(90.0f * i, 12);
        }
        out->pull(chunk);
        {
            std::lock_guard<std::mutex> g(sfx.state.lock);
            voices = sfx.state.voices.size();
        }
        const double s = secondsFor([&] {
            for (int done = 0; done < rate; done += chunk)
                out->pull(chunk);
        });
        best = std::min(best, s);
    }
    return best;
}

} // namespace

int main() {
    const double music = musicShare(5);
    std::printf("music box, 24 voices + reverb: %.3f ms per second of sound = %.2f %% of one core\n",
                music * 1e3, music * 100);
    size_t voices = 0;
    const double finale = finaleShare(5, voices);
    std::printf("firework sounds, %zu voices: %.3f ms per second of sound = %.2f %% of one core\n", voices,
                finale * 1e3, finale * 100);
    return 0;
}
