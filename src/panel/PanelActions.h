// The panel's four actions, built by the application shell (and by tools that show
// the panel without a running world, with callbacks that do nothing).
#pragma once

#include <functional>

struct PanelActions {
    std::function<void()> shake;
    std::function<void()> countdown;
    std::function<void()> nextTrack;
    std::function<void()> quit;
};
