/*
 * Records at most one hovered card and emits changed() only when the mark moves, so repeated or
 * late events stay silent.
 */
#include "panel/PanelHover.h"

PanelHover& PanelHover::shared() {
    static PanelHover* hover = new PanelHover; // lives as long as the process
    return *hover;
}

void PanelHover::enter(SceneID scene) {
    if (card_ == scene) return;
    card_ = scene;
    Q_EMIT changed();
}

void PanelHover::leave(SceneID scene) {
    if (card_ != scene) return;
    card_.reset();
    Q_EMIT changed();
}
