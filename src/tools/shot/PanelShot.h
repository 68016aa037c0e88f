// Screenshots of the panel and the coach's capsule, drawn offscreen with the real
// views and the real settings, in the interface language the settings hold.
//
// It changes the settings it is given: the panel of each scene is drawn with that
// scene chosen, and at the end "snowing" is on and "sceneMode" is "auto". Scripts and
// tests run it with HOME and XDG_CONFIG_HOME pointed at a scratch folder.
#pragma once

#include <string>

class Settings;

namespace PanelShot {

// Writes into the existing folder `dir`, in this order: "panel_<scene>.png" for the
// nine scenes, "panel_auto.png", "coach_<scene>_<step>.png" for the lesson steps of
// fireworks, qixi and snow, and "coach_paused.png"; one line "<path> <width> <height>"
// on standard output per file. Answers 0 when all are written; otherwise one
// "orvane: " line on standard error and 1. Needs a QGuiApplication (offscreen will do).
int run(const std::string& dir, Settings& settings);

}  // namespace PanelShot
