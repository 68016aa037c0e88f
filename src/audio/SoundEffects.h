// What the world asks of the firework sound effects. The world makes one on first
// need (through the factory it is given) and never destroys it.
#pragma once

struct SoundEffects {
    virtual ~SoundEffects() = default;

    // Switching on starts the output device (a failure is logged, the device stays
    // stopped); switching off pauses it and drops every queued and playing voice.
    virtual void setEnabled(bool on) = 0;
    virtual bool enabled() const = 0;

    // The screen strip launches and bursts are panned across: left edge, width, height.
    virtual void setSpan(float minX, float width, float height) = 0;

    virtual void launch(float x, float size) = 0;
    virtual void boom(float atX, float atY, float size, bool crackle) = 0;
    virtual void crackle(float x, int n) = 0;
};
