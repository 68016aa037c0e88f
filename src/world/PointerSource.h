// The pointer as the world polls it on every step.
#pragma once

struct PointerReading {
    float x = 0, y = 0;     // position in world points (origin top-left of the primary screen, y down)
    bool leftDown = false;  // the primary button is pressed
    bool altAlone = false;  // of Shift, Ctrl, Alt and Super exactly Alt is held (Caps/Num Lock ignored)
};

class PointerSource {
public:
    virtual ~PointerSource() = default;
    virtual PointerReading read() = 0;
};
