/*
 * Plays songs through a small synthesiser of decaying partials followed by a reverb. play()
 * compiles a song to timed events and hands them over under the synth's lock; the output's thread
 * strikes and mixes them, then flags the end. The owner has to call tick() when nextWake() falls
 * due, since that is what pauses the output after a stop and moves on to the next song.
 */
#include "audio/MusicBox.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr double leadIn = 0.25;       // s between play and the first note
constexpr double watchInterval = 0.5; // s between end checks
constexpr double pauseDelay = 1.5;    // s from stop to pausing the output

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Partial {
    float ratio;
    float amp;
};

} // namespace

// ================================================================ Synthesiser

MusicBox::Synth::Synth() {
    // One entry more than a full period is filled, so interpolation from the last index can read
    // its neighbour without wrapping.
    for (int i = 0; i <= tableSize; ++i)
        table[static_cast<size_t>(i)] =
            std::sin(2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(tableSize));
}

void MusicBox::strike(Synth& s, float freq, float vel, float sr) {
    // A note without a pitch, strength or rate (NaN, infinity, a pitch at or below 0)
    // cannot sound; struck anyway it would fill the voice with NaN or step its phase
    // out of the sine table.
    if (!(freq > 0) || !std::isfinite(freq) || !std::isfinite(vel) || !(sr > 0) || !std::isfinite(sr)) return;
    int v = -1;
    for (int i = 0; i < voices; ++i)
        if (!s.live[static_cast<size_t>(i)]) {
            v = i;
            break;
        }
    // With every voice sounding, the one struck longest ago is cut off and reused.
    if (v < 0) {
        v = 0;
        for (int i = 1; i < voices; ++i)
            if (s.age[static_cast<size_t>(i)] > s.age[static_cast<size_t>(v)]) v = i;
    }

    // Higher notes die sooner: the decay time is 1.9 s at 523 Hz and about 1.39 s an octave above.
    const float tau = 1.9f * std::pow(523.0f / freq, 0.45f);
    // Partials near half the sample rate or beyond are muted, as they would alias. At 48000 the
    // limit is 21600 Hz, so the 11.4 partial drops out for notes from about 1895 Hz.
    const float limit = 0.45f * sr;
    // The second partial is slightly sharp of the first, so the two beat slowly, about 0.9 times a
    // second at 523 Hz.
    const float ratio[partials] = {1.0f, 1.0017f, 2.0f, 5.93f, 11.4f};
    const float amp[partials] = {vel, 0.3f * vel, 0.08f * vel, (freq > 1000.0f ? 0.14f : 0.2f) * vel,
                                 0.05f * vel};
    const float time[partials] = {tau, 0.9f * tau, 0.4f * tau, 0.2f, 0.06f};
    const float start[partials] = {0.0f, 0.25f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < partials; ++k) {
        const size_t j = static_cast<size_t>(partials * v + k);
        const float f = ratio[k] * freq;
        if (f >= limit) {
            s.inc[j] = 0;
            s.amp[j] = 0;
        } else {
            s.inc[j] = f / sr;
            s.amp[j] = amp[k];
        }
        // Multiplied in once per frame, this brings the partial to 1/e of its strength after
        // time[k] seconds.
        s.dec[j] = std::exp(-1.0f / (sr * time[k]));
        s.phase[j] = start[k];
    }
    s.age[static_cast<size_t>(v)] = 0;
    s.live[static_cast<size_t>(v)] = true;
}

bool MusicBox::Synth::render(float* out, int n, float sr) {
    // The output's thread must not wait for the main thread. A missed block is silent and leaves
    // frame where it was, so the song is delayed rather than losing notes.
    std::unique_lock<std::mutex> held(lock, std::try_to_lock);
    if (!held.owns_lock()) {
        std::fill(out, out + n, 0.0f);
        return false;
    }
    const float attack = 0.0018f * sr;
    const size_t count = events.size();
    for (int i = 0; i < n; ++i) {
        // next only moves forward, so events must be ordered by frame. Several due on one frame
        // are all struck before it is mixed.
        while (next < count && events[next].frame <= frame) {
            strike(*this, events[next].freq, events[next].vel, sr);
            ++next;
        }
        float sum = 0;
        for (int v = 0; v < voices; ++v) {
            const auto vi = static_cast<size_t>(v);
            if (!live[vi]) continue;
            float total = 0;
            for (int k = 0; k < partials; ++k) {
                const auto j = static_cast<size_t>(partials * v + k);
                const float x = phase[j] * static_cast<float>(tableSize);
                const int m = static_cast<int>(x);
                const float a = table[static_cast<size_t>(m)];
                const float s = a + (table[static_cast<size_t>(m) + 1] - a) * (x - static_cast<float>(m));
                total += s * amp[j];
                phase[j] += inc[j];
                // inc is below 0.45, so one subtraction is enough to wrap.
                if (phase[j] >= 1.0f) phase[j] -= 1.0f;
                amp[j] *= dec[j];
            }
            // A ramp of 1.8 ms, about 86 frames at 48000, keeps the strike from clicking.
            const float env = std::min(1.0f, static_cast<float>(age[vi]) / attack);
            age[vi] += 1;
            sum += total * env;
            // The first partial alone decides when the voice is free; if it was muted for its
            // pitch, the voice ends after one frame.
            if (amp[static_cast<size_t>(partials * v)] < 0.0002f) live[vi] = false;
        }
        // Gain closes 0.0004 of the gap per frame, a time constant of about 52 ms at 48000, so
        // stopping fades out well within pauseDelay.
        gain += (targetGain - gain) * 0.0004f;
        out[i] = std::tanh(sum * 0.22f * gain * volume);
        frame += 1;
    }
    if (next >= count && endFrame < frame) finished = true;
    return true;
}

// ================================================================ Playback

MusicBox::MusicBox() : MusicBox(Options{}) {}

MusicBox::MusicBox(Options options) : options_(std::move(options)) {
    if (!options_.clock) options_.clock = steadySeconds;
    // The output keeps this object's address, but rendering begins only with start() in play(),
    // when reverb_ exists.
    RenderFn fn = [this](float* const* buffers, int count, int n) { render(buffers, count, n); };
    output_ = options_.output ? options_.output(2, std::move(fn)) : makeAudioOutput(2, std::move(fn));
    const double rate = output_ ? output_->sampleRate() : 0;
    sr_ = rate > 0 ? rate : 48000;
    reverb_ = std::make_unique<Reverb>(sr_);
}

MusicBox::~MusicBox() {
    // The output's thread must be done with us before the members go.
    if (output_) output_->pause();
    output_.reset();
}

void MusicBox::render(float* const* buffers, int count, int n) {
    if (count < 1 || !buffers[0] || n <= 0) return;
    float* out = buffers[0];
    synth.render(out, n, static_cast<float>(sr_));
    // The hall keeps ringing through a busy callback's silence.
    reverb_->process(out, out, count > 1 ? buffers[1] : nullptr, n);
    for (int c = 2; c < count; ++c)
        if (buffers[c]) std::copy(out, out + n, buffers[c]);
}

void MusicBox::play(int track) {
    const int count = static_cast<int>(songs().size());
    // Wraps both ways: with 10 songs, track -1 gives 9 and track 10 gives 0.
    current_ = ((track % count) + count) % count;
    // Compiled before the lock is taken, to keep the render thread's silent blocks few.
    Compiled c = compile(songs()[static_cast<size_t>(current_)]);
    for (const auto& issue : c.issues)
        std::fprintf(stderr, "music box: %s: %s\n",
                     std::string(songs()[static_cast<size_t>(current_)].title(Lang::en)).c_str(),
                     issue.text().c_str());
    {
        std::lock_guard<std::mutex> held(synth.lock);
        // frame belongs to the render thread, so it is read under the lock. At 48000 the first
        // note is 12000 frames ahead.
        const int64_t start = synth.frame + static_cast<int64_t>(sr_ * leadIn);
        for (auto& e : c.events)
            e.frame += start;
        synth.events.swap(c.events); // the old list is freed after the unlock
        synth.next = 0;
        synth.endFrame = start + c.end;
        synth.finished = false;
        synth.targetGain = 1;
    }
    if (output_ && !output_->running()) {
        std::string ignored;
        output_->start(&ignored);
    }
    playing_ = true;
    nextCheck_ = options_.clock() + watchInterval;
}

void MusicBox::stop() {
    playing_ = false;
    nextCheck_.reset();
    // Takes the old events out, so they are freed after the unlock.
    std::vector<Event> old;
    {
        std::lock_guard<std::mutex> held(synth.lock);
        synth.targetGain = 0;
        synth.events.swap(old);
        synth.next = 0;
    }
    // A later play() leaves this entry in place; tick() then drops it without pausing.
    pauseAt_.push_back(options_.clock() + pauseDelay);
}

void MusicBox::setVolume(float volume) {
    // The clamp below would turn NaN into 0 and mute the music.
    if (std::isnan(volume)) return;
    std::lock_guard<std::mutex> held(synth.lock);
    synth.volume = std::min(1.0f, std::max(0.0f, volume));
}

double MusicBox::nextWake() const {
    // Infinity means that nothing is due.
    double t = std::numeric_limits<double>::infinity();
    if (nextCheck_) t = *nextCheck_;
    for (double p : pauseAt_)
        t = std::min(t, p);
    return t;
}

void MusicBox::tick() {
    const double now = options_.clock();
    // Delayed pauses, each as its own stop left it.
    for (size_t i = 0; i < pauseAt_.size();) {
        if (pauseAt_[i] <= now) {
            pauseAt_.erase(pauseAt_.begin() + static_cast<std::ptrdiff_t>(i));
            if (!playing_ && output_) output_->pause();
        } else {
            ++i;
        }
    }
    if (nextCheck_ && *nextCheck_ <= now) {
        // A repeating timer that fell behind fires once, not once per missed beat.
        double next = *nextCheck_ + watchInterval;
        // A check due at 10.0 but run at 12.3 is next due at 12.8; run at 10.1, it keeps the beat
        // at 10.5.
        if (next <= now) next = now + watchInterval;
        nextCheck_ = next;
        checkEnd();
    }
}

void MusicBox::checkEnd() {
    if (!playing_) return;
    bool finished;
    {
        // Only the flag is copied under the lock, because play() below takes the same mutex and
        // would deadlock.
        std::lock_guard<std::mutex> held(synth.lock);
        finished = synth.finished;
    }
    if (!finished) return;
    const int next = (current_ + 1) % static_cast<int>(songs().size());
    play(next);
    // Reported only for automatic advances; a direct play() does not call it.
    if (onTrackChange) onTrackChange(next);
}
