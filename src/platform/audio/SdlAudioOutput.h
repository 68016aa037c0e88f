// Sound devices over SDL2. One output device is shared by every synthesiser: each
// output is a source mixed into it, rendered only while that output runs, and the
// device itself pauses when no source runs. (A raw ALSA device takes one opener;
// one stream works the same on ALSA, PulseAudio and PipeWire.) With no sound
// device, SDL's dummy driver stands in, so the callbacks still run in real time.
#pragma once

#include "audio/AudioOutput.h"

#include <functional>
#include <memory>
#include <string>

// Makes an output on the shared SDL device.
std::unique_ptr<AudioOutput> makeSdlAudioOutput(int channels, RenderFn render);

// Makes every new synthesiser use SDL devices. Main thread, at start.
void installSdlAudioOutput();

// The SDL driver in use ("alsa", "pulseaudio", "dummy", ...); empty before the first
// output or when none could be opened.
std::string sdlAudioDriver();

// The rate the device is open at; 0 while it is closed.
int sdlAudioDeviceRate();

// Where the first opening learns the default device's rate (0: none reported); by
// default SDL's report. A machine whose default device cannot change (tests) puts
// its own here. Empty restores SDL's.
void setSdlDefaultRateProbe(std::function<int()> probe);
