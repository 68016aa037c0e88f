/*
 * Chooses which output a synthesiser gets: the installed factory's, or one that refuses to start.
 * It also holds the output that renders only when its owner pulls.
 */
#include "audio/AudioOutput.h"

#include <algorithm>

namespace {

AudioOutputFactory& installed() {
    // Built on first use, so it exists even when a static initialiser elsewhere installs a
    // factory.
    static AudioOutputFactory factory;
    return factory;
}

} // namespace

void setAudioOutputFactory(AudioOutputFactory factory) {
    installed() = std::move(factory);
}

std::unique_ptr<AudioOutput> makeAudioOutput(int channels, RenderFn render) {
    if (installed()) return installed()(channels, std::move(render));
    return std::make_unique<NoDeviceOutput>();
}

bool NoDeviceOutput::start(std::string* error) {
    if (error) *error = "no audio output device";
    return false;
}

OfflineOutput::OfflineOutput(int channels, RenderFn render, double sampleRate)
    : render_(std::move(render)), rate_(sampleRate), buffers_(static_cast<size_t>(std::max(0, channels))),
      pointers_(buffers_.size()) {}

bool OfflineOutput::start(std::string* error) {
    // Failed starts count too.
    ++starts_;
    if (!failure_.empty()) {
        if (error) *error = failure_;
        return false;
    }
    running_ = true;
    return true;
}

void OfflineOutput::pull(int n) {
    n = std::max(0, n);
    for (size_t c = 0; c < buffers_.size(); ++c) {
        // Assigning clears old samples and may move the storage, so the pointers are taken afresh
        // on each pull.
        buffers_[c].assign(static_cast<size_t>(n), 0.0f);
        pointers_[c] = buffers_[c].data();
    }
    if (running_ && render_) render_(pointers_.data(), static_cast<int>(pointers_.size()), n);
}

AudioOutputFactory offlineOutputs(double sampleRate, std::function<void(OfflineOutput&)> made) {
    return [sampleRate, made = std::move(made)](int channels, RenderFn render) {
        auto out = std::make_unique<OfflineOutput>(channels, std::move(render), sampleRate);
        // The caller gets a reference before ownership passes on; it is valid only while the
        // output's owner keeps it.
        if (made) made(*out);
        return std::unique_ptr<AudioOutput>(std::move(out));
    };
}
