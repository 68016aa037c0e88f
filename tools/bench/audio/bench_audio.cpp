// Cost of the synthesisers as a share of one core in real time: one second of music
// with all 24 voices sounding and the hall reverb, and one second of a dense
// firework finale with all 64 of its voices sounding.
#include "audio/MusicBox.h"
#include "audio/Sfx.h"

#include <algorithm>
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

// A finale of 64 voices, all of them sounding through the whole timed second.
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
        int64_t from = 0;
        {
            // As queued they never all sound at once: every launch is over (0.9 s)
            // before the first boom is heard (1.3 s after its burst). Each keeps its
            // sound but starts now and lasts past the timed second.
            std::lock_guard<std::mutex> g(sfx.state.lock);
            from = sfx.state.frame;
            for (auto& v : sfx.state.pending) {
                v.start = from;
                v.len = std::max<int64_t>(v.len, static_cast<int64_t>(rate) + 2 * chunk);
            }
        }
        const double s = secondsFor([&] {
            for (int done = 0; done < rate; done += chunk)
                out->pull(chunk);
        });
        std::lock_guard<std::mutex> g(sfx.state.lock);
        voices = sfx.state.voices.size();
        const bool allThrough =
            voices == 64 && std::all_of(sfx.state.voices.begin(), sfx.state.voices.end(),
                                        [&](const Sfx::Voice& v) { return v.start <= from; });
        if (!allThrough)
            std::fprintf(stderr, "bench_audio: only %zu of 64 voices sounded throughout\n", voices);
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
